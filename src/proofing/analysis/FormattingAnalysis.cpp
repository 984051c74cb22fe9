// The formatting analysis of a document's ranges (TDoc::BuildRevealedFormatting) and the search
// for fragments formatted like the selection (commands 17000-17002).
#include "proofing/analysis/FormattingAnalysis.h"

#include <algorithm>
#include <unordered_map>

#include "editing/Bookmarks.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "shell/MessageBoxes.h"

namespace proofing {

using namespace model;

namespace {

// The special characters the analysis lists.
bool IsListedSpecial(int code) {
    return code == 3 || (code >= 6 && code <= 15) || (code >= 18 && code <= 20) || code == kRevealedFloatingShape;
}

// The lowest font-table index of the font's family, so that entries of one family count once.
std::int32_t FamilyKeyOf(std::int32_t font) {
    if (!model::FontManager || font < 0 || font >= static_cast<std::int32_t>(model::FontManager->DocFonts().size()))
        return font;
    const TRegFont& entry = model::FontManager->DocFont(font);
    for (std::int32_t i = 0; i < font; ++i) {
        const TRegFont& other = model::FontManager->DocFont(i);
        if (entry.familyIndex >= 0 ? other.familyIndex == entry.familyIndex : other.fontKey == entry.fontKey)
            return i;
    }
    return font;
}

bool IsParagraphAttributeRecorded(int n) {
    return n == ParAttr::LeftIndent || n == ParAttr::LineSpacing || (n >= 4 && n <= 17) || n == 22 || n == 23;
}

class Analyser {
public:
    Analyser(TDoc& document, FormattingAnalysis& analysis)
        : doc_(document), analysis_(analysis), switches_(RevealFormattingSwitches()) {}

    void Range(const DocRange& range) {
        const int last = std::min(range.end.paragraph, doc_.ParagraphCount() - 1);
        for (int p = std::max(0, range.start.paragraph); p <= last; ++p) {
            const int start = p == range.start.paragraph ? range.start.offset : 0;
            const int end = p == range.end.paragraph ? std::min(range.end.offset, doc_.ParLength(p)) : doc_.ParLength(p);
            Part(p, start, end);
        }
    }

private:
    // A row-end paragraph lets the entries that reached the end of the paragraph before it run on.
    void RunOnOverRowEnd(int p) {
        if (p == 0)
            return;
        for (int l = 0; l < 2; ++l) {
            TRevealedFormatting& list = analysis_.lists[l];
            for (TCompoundFragment* ranges : list.ValueRanges) {
                DocRange& lastRange = ranges->Last();
                if (lastRange.end.paragraph == p - 1 && lastRange.end.offset == doc_.ParLength(p - 1))
                    MakeDocPosition(p, doc_.ParLength(p), lastRange.end);
            }
        }
    }

    void Part(int p, int start, int end) {
        if (doc_.IsRowEndParagraph(p)) {
            RunOnOverRowEnd(p);
            return;
        }
        if (doc_.IsInCoveredMergedCell(p) || start >= end)
            return;
        TPar& paragraph = *doc_.Paragraph(p);
        const std::int32_t style = GetParFormatAttr(paragraph.format, ParAttr::Style);
        if (switches_.directOnly && (!styleKnown_ || style != style_)) {
            styleChar_ = DefaultCharFormat();
            styleParFormat_ = DefaultParFormat();
            if (TStyle* s = paragraph.GetStyle())
                ResolveStyleFormatting(*s, &styleChar_, &styleParFormat_, 0);
            styleKnown_ = true;
        }
        style_ = style;
        RecordParagraph(p, start, end, paragraph);
        RecordCharacters(p, start, end, paragraph);
    }

    void RecordParagraph(int p, int start, int end, const TPar& paragraph) {
        ParFormat format = paragraph.format;
        if (switches_.directOnly)
            for (int n = 0; n < ParAttr::Count; ++n)
                if (GetParFormatAttr(format, n) == GetParFormatAttr(styleParFormat_, n))
                    SetParFormatAttr(format, n, kMixed);
        for (int n = 0; n < ParAttr::Count; ++n) {
            if (!IsParagraphAttributeRecorded(n) || IsParFormatAttrMixed(format, n))
                continue;
            std::int32_t extra = 0;
            bool hasExtra = false;
            if (n == ParAttr::LeftIndent || n == ParAttr::LineSpacing) {
                hasExtra = true;
                extra = GetParFormatAttr(paragraph.format, n == ParAttr::LeftIndent ? ParAttr::FirstIndent
                                                                                    : ParAttr::LineSpacingMultiple);
            }
            Record(RevealedList::Paragraph, n, GetParFormatAttr(format, n), p, start, end, hasExtra, extra);
        }
    }

    void RecordCharacters(int p, int start, int end, TPar& paragraph) {
        CharFormat running{};
        doc_.GetCharAttrsInParagraph(p, start, running);
        const std::uint8_t* data = paragraph.Stream().Data();
        const int size = paragraph.Stream().Size();
        int chars = 0;
        int recordedTo = start;
        for (int pos = 0; pos < size && chars <= end;) {
            const int length = StreamItemLength(data, pos, size);
            if (data[pos] != 0) {
                chars += length;
            } else if (length == kTagSize) {
                const int type = data[pos + 1];
                const std::uint32_t value = TagValueAt(data, pos);
                if (type <= TagType::LastAttribute) {
                    if (chars >= start && chars < end) {
                        if (chars > recordedTo) {
                            RecordRun(p, recordedTo, chars, running, paragraph);
                            recordedTo = chars;
                        }
                    }
                    if (chars < end)
                        running[type] = static_cast<std::int32_t>(value);
                } else if (TagInSet(kCharacterTags, type)) {
                    if (chars >= start && chars < end) {
                        int code = -1;
                        if (type == TagType::Special)
                            code = static_cast<int>(value & 0xFF);
                        else if (type == TagType::SectionBreak)
                            code = 3;
                        else if (type == TagType::Shape)
                            code = IsFloating(value) ? kRevealedFloatingShape : 10;
                        if (IsListedSpecial(code))
                            Record(RevealedList::Special, code, code, p, chars, chars + 1, false, 0);
                    }
                    ++chars;
                }
            }
            pos += length;
        }
        if (end > recordedTo)
            RecordRun(p, recordedTo, end, running, paragraph);
    }

    static bool IsFloating(std::uint32_t handle) {
        TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
        return shape && shape->Props().wrapMode != wmInline;
    }

    void RecordRun(int p, int start, int end, const CharFormat& running, const TPar& paragraph) {
        CharFormat format = (switches_.wholeText || doc_.HasSelection()) ? running : doc_.typingFormat;
        if (switches_.directOnly)
            for (int slot = 0; slot < CharSlot::Count; ++slot)
                if (format[slot] == styleChar_[slot])
                    format[slot] = kMixed;
        for (int slot = 0; slot < CharSlot::Count; ++slot) {
            if (slot == CharSlot::CharStyle || format[slot] == kMixed)
                continue;
            const std::int32_t key = slot == CharSlot::Font ? FamilyKey(format[slot]) : format[slot];
            Record(RevealedList::Character, slot, key, p, start, end, false, 0);
        }
    }

    std::int32_t FamilyKey(std::int32_t font) {
        auto known = families_.find(font);
        if (known != families_.end())
            return known->second;
        return families_[font] = FamilyKeyOf(font);
    }

    // The paragraph an entry's last range stands for: the one before a row-end paragraph.
    int EntryParagraph(const TCompoundFragment& ranges) const {
        int p = ranges.Last().end.paragraph;
        if (p > 0 && doc_.IsRowEndParagraph(p))
            --p;
        return p;
    }

    bool EntryFits(int list, int entry, int type, int p, bool hasExtra, std::int32_t extra) const {
        const TCompoundFragment& ranges = *analysis_.lists[list].ValueRanges[entry];
        if (hasExtra) {
            const TPar& first = *doc_.Paragraph(ranges.GetRange(0).start.paragraph);
            const int n = type == ParAttr::LeftIndent ? ParAttr::FirstIndent : ParAttr::LineSpacingMultiple;
            if (GetParFormatAttr(first.format, n) != extra)
                return false;
        }
        if (switches_.directOnly && list != RevealedList::Special &&
            !(list == RevealedList::Character && type == CharSlot::Language)) {
            const TPar& other = *doc_.Paragraph(EntryParagraph(ranges));
            if (GetParFormatAttr(other.format, ParAttr::Style) != GetParFormatAttr(doc_.Paragraph(p)->format, ParAttr::Style))
                return false;
        }
        return true;
    }

    void Record(int list, int type, std::int32_t key, int p, int start, int end, bool hasExtra, std::int32_t extra) {
        TRevealedFormatting& values = analysis_.lists[list];
        std::vector<int>& candidates = index_[list][(static_cast<std::uint64_t>(static_cast<std::uint32_t>(type)) << 32) |
                                                    static_cast<std::uint32_t>(key)];
        int entry = -1;
        for (int candidate : candidates)
            if (EntryFits(list, candidate, type, p, hasExtra, extra)) {
                entry = candidate;
                break;
            }
        if (entry < 0) {
            TCompoundFragment* ranges = AcquireFragment();
            ranges->SetSingleRange(p, start, p, end);
            values.ValueTypes.push_back(type);
            values.ValueKeys.push_back(key);
            values.ValueRanges.push_back(ranges);
            candidates.push_back(values.Count() - 1);
            return;
        }
        TCompoundFragment& ranges = *values.ValueRanges[entry];
        DocRange& last = ranges.Last();
        bool continues = false;
        if (list != RevealedList::Special) {
            if (last.end.paragraph == p && start <= last.end.offset &&
                (last.start.paragraph < p || end >= last.start.offset)) {
                continues = true;
            } else if (start == 0 && p > 0 && doc_.GetStoryOfParagraph(p) == doc_.GetStoryOfParagraph(last.end.paragraph)) {
                const int before = p - 1;
                if (last.end.paragraph == before && last.end.offset == doc_.ParLength(before))
                    continues = true;
                else if (before > 0 && doc_.IsRowEndParagraph(before) && last.end.paragraph == before - 1 &&
                         last.end.offset == doc_.ParLength(before - 1))
                    continues = true;
            }
        }
        if (continues) {
            if (last.end.paragraph < p || end > last.end.offset)
                MakeDocPosition(p, end, last.end);
            return;
        }
        DocRange added{};
        MakeDocPosition(p, start, added.start);
        MakeDocPosition(p, end, added.end);
        InsertFragmentRange(ranges, ranges.Count(), added);
    }

    TDoc& doc_;
    FormattingAnalysis& analysis_;
    const RevealSwitches& switches_;
    bool styleKnown_ = false;
    std::int32_t style_ = -1;
    CharFormat styleChar_{};
    ParFormat styleParFormat_{};
    std::unordered_map<std::int32_t, std::int32_t> families_;
    std::unordered_map<std::uint64_t, std::vector<int>> index_[RevealedList::Count];
};

void CollectObjects(TDoc& document, const DocRange& range, std::vector<std::uint32_t>& out) {
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(0, range.start.paragraph); p <= last; ++p) {
        const int start = p == range.start.paragraph ? range.start.offset : 0;
        const int end = p == range.end.paragraph ? range.end.offset : document.ParLength(p);
        std::vector<std::pair<std::uint32_t, int>> opened;  // started in the paragraph at or before end
        ForEachParagraphTag(*document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type == TagType::ObjectStart) {
                if (chars <= end)
                    opened.push_back({value, chars});
            } else if (type == TagType::ObjectEnd) {
                auto it = std::find_if(opened.begin(), opened.end(), [&](const auto& o) { return o.first == value; });
                if (it != opened.end()) {
                    if (chars >= start)
                        out.push_back(value);
                    opened.erase(it);
                } else if (chars >= start) {
                    out.push_back(value);  // started in an earlier paragraph
                }
            }
            return true;
        });
        for (const auto& o : opened)
            out.push_back(o.first);  // goes on past the paragraph
    }
}

bool BookmarkMissing(TDoc& document, const std::u16string& name) {
    return !name.empty() && !editing::FindBookmark(document, name);
}

}  // namespace

void AnalyseFormatting(TDoc& document, const TCompoundFragment& fragment) {
    FormattingAnalysis& analysis = document.revealedFormatting;
    if (analysis.analysedFragment && analysis.analysedFragment->Equals(fragment))
        return;
    for (TRevealedFormatting& list : analysis.lists)
        list.Clear();
    analysis.analysedTables.clear();
    analysis.analysedFields.clear();
    analysis.analysedShapes.clear();
    analysis.brokenRefFields.clear();
    {
        FlagPush raw(document, DocSwitch::RawCharAttrs);
        Analyser analyser(document, analysis);
        for (int i = 0; i < fragment.Count(); ++i)
            analyser.Range(fragment.GetRange(i));
    }
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
        for (int p = std::max(0, range.start.paragraph); p <= last; ++p) {
            if (!document.IsInTable(p))
                continue;
            DocRange table{};
            document.GetTableRange(p, table);
            const bool known = std::any_of(analysis.analysedTables.begin(), analysis.analysedTables.end(),
                                           [&](const DocRange& t) { return t.start.paragraph == table.start.paragraph; });
            if (!known)
                analysis.analysedTables.push_back(table);
            p = std::max(p, table.end.paragraph);
        }
        CollectObjects(document, range, analysis.analysedFields);
    }
    std::sort(analysis.analysedFields.begin(), analysis.analysedFields.end());
    analysis.analysedFields.erase(std::unique(analysis.analysedFields.begin(), analysis.analysedFields.end()),
                                  analysis.analysedFields.end());
    document.CollectAnchoredShapes(fragment, analysis.analysedShapes);
    for (std::uint32_t handle : analysis.analysedFields) {
        TField* field = FieldFromHandle(handle);
        if (!field || field->kind != FieldKind::Field)
            continue;
        std::u16string bookmark, address;
        if (field->fieldCode == FieldCode::PageRef)
            ParsePageRefArgs(field->instruction, nullptr, nullptr, bookmark);
        else if (field->fieldCode == FieldCode::NoteRef)
            ParseNoteRefArgs(field->instruction, nullptr, nullptr, bookmark);
        else if (field->fieldCode == FieldCode::Hyperlink)
            ParseHyperlinkArgs(field->instruction, address, bookmark);
        if (address.empty() && BookmarkMissing(document, bookmark))
            analysis.brokenRefFields.push_back(handle);
    }
    if (analysis.analysedFragment)
        ReleaseFragment(analysis.analysedFragment);
    analysis.analysedFragment = CloneFragment(fragment);
}

}  // namespace proofing

void model::TDoc::BuildRevealedFormatting(const TCompoundFragment& fragment) {
    proofing::AnalyseFormatting(*this, fragment);
}

namespace proofing {

namespace {

// The entry of a list for type and value; for left indent and line spacing also the extra
// value at the entry's first paragraph. Null when none.
const TCompoundFragment* EntryRanges(TDoc& document, int list, int type, std::int32_t key, bool hasExtra,
                                     std::int32_t extra) {
    const TRevealedFormatting& values = document.revealedFormatting.lists[list];
    for (int i = 0; i < values.Count(); ++i) {
        if (values.ValueTypes[i] != type || values.ValueKeys[i] != key)
            continue;
        if (hasExtra) {
            const TPar& first = *document.Paragraph(values.ValueRanges[i]->GetRange(0).start.paragraph);
            const int n = type == ParAttr::LeftIndent ? ParAttr::FirstIndent : ParAttr::LineSpacingMultiple;
            if (GetParFormatAttr(first.format, n) != extra)
                continue;
        }
        return values.ValueRanges[i];
    }
    return nullptr;
}

// Cuts result down to the ranges of an entry: what lies outside them within the text goes.
void CutTo(TCompoundFragment& result, const TCompoundFragment& entry, const TCompoundFragment& text) {
    TCompoundFragment* outside = CloneFragment(text);
    outside->Subtract(entry);
    if (!IsFragmentEmpty(outside))
        result.Subtract(*outside);
    ReleaseFragment(outside);
}

bool IsEmptyResult(const TCompoundFragment& fragment) {
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& r = fragment.GetRange(i);
        if (r.start.paragraph != r.end.paragraph || r.start.offset != r.end.offset)
            return false;
    }
    return true;
}

// A range ending at a paragraph's start ends at the end of the one before; a range starting at
// a paragraph's end starts at the next one; empty ranges go.
void CleanUp(TDoc& document, TCompoundFragment& fragment) {
    TCompoundFragment* cleaned = AcquireFragment();
    cleaned->SetCount(0);
    for (int i = 0; i < fragment.Count(); ++i) {
        DocRange r = fragment.GetRange(i);
        if (r.end.offset == 0 && r.end.paragraph > r.start.paragraph)
            MakeDocPosition(r.end.paragraph - 1, document.ParLength(r.end.paragraph - 1), r.end);
        if (r.start.paragraph < r.end.paragraph && r.start.offset >= document.ParLength(r.start.paragraph))
            MakeDocPosition(r.start.paragraph + 1, 0, r.start);
        if (r.start.paragraph > r.end.paragraph ||
            (r.start.paragraph == r.end.paragraph && r.start.offset >= r.end.offset))
            continue;
        InsertFragmentRange(*cleaned, cleaned->Count(), r);
    }
    fragment.Assign(*cleaned);
    ReleaseFragment(cleaned);
}

const char kNoneFound[] = "The document contains no fragments formatted similarly to the current selection.";

}  // namespace

SimilarFormattingResult SelectSimilarFormatting(TDoc& document, bool byCharacter, bool byParagraph) {
    SimilarFormattingResult outcome;
    outcome.message = kNoneFound;
    TCompoundFragment* text = AcquireFragment();
    document.GetTextStoriesFragment(*text);
    RevealSwitches& switches = RevealFormattingSwitches();
    const RevealSwitches saved = switches;
    switches.wholeText = true;
    switches.directOnly = false;
    document.revealedFormatting.Forget();
    AnalyseFormatting(document, *text);
    switches = saved;
    document.revealedFormatting.Forget();

    const bool selected = document.HasSelection();
    TCompoundFragment* result = nullptr;
    bool ended = false;
    auto cut = [&](const TCompoundFragment* entry) {
        if (ended)
            return;
        if (!result) {
            if (!entry) {
                ended = true;
                return;
            }
            result = CloneFragment(*entry);
        } else if (entry) {
            CutTo(*result, *entry, *text);
        }
        if (IsEmptyResult(*result))
            ended = true;
    };
    if (byCharacter) {
        CharFormat current{};
        if (selected)
            document.GetFragmentCharAttrs(*document.selection, current);
        else
            document.GetCharAttrsAt(document.cursor, current);
        for (int slot = CharSlot::Kerning; slot >= 0 && !ended; --slot) {
            if (slot == CharSlot::CharStyle || current[slot] == kMixed)
                continue;
            std::int32_t key = current[slot];
            if (slot == CharSlot::Font)
                key = FamilyKeyOf(current[slot]);  // as the analysis keys fonts
            cut(EntryRanges(document, RevealedList::Character, slot, key, false, 0));
        }
    }
    if (byParagraph && !ended) {
        ParFormat current{};
        if (selected)
            document.GetFragmentParFormat(*document.selection, current);
        else
            current = document.Paragraph(std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1))->format;
        for (int n = ParAttr::Count - 1; n >= 0 && !ended; --n) {
            if (n == ParAttr::FirstIndent || n == ParAttr::LineSpacingMultiple || n == ParAttr::Style ||
                (n >= ParAttr::List && n <= ParAttr::Collapsed) || IsParFormatAttrMixed(current, n))
                continue;
            const bool hasExtra = n == ParAttr::LeftIndent || n == ParAttr::LineSpacing;
            const std::int32_t extra =
                hasExtra ? GetParFormatAttr(current, n == ParAttr::LeftIndent ? ParAttr::FirstIndent
                                                                              : ParAttr::LineSpacingMultiple)
                         : 0;
            cut(EntryRanges(document, RevealedList::Paragraph, n, GetParFormatAttr(current, n), hasExtra, extra));
        }
    }
    ReleaseFragment(text);
    if (!result || ended) {
        if (result)
            ReleaseFragment(result);
        return outcome;
    }
    CleanUp(document, *result);
    document.ConstrainFragment(*result);
    TCompoundFragment* reference = nullptr;
    if (selected) {
        reference = CloneFragment(*document.selection);
    } else {
        reference = AcquireFragment();
        const int p = std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1);
        if (byParagraph && !byCharacter)
            reference->SetSingleRange(p, 0, p, document.ParLength(p));
        else
            reference->SetSingleRange(p, document.cursor.offset, p, document.cursor.offset);
    }
    document.ConstrainFragment(*reference);
    const bool same = result->Equals(*reference);
    ReleaseFragment(reference);
    if (IsEmptyResult(*result) || same) {
        ReleaseFragment(result);
        return outcome;
    }
    const DocRange first = result->GetRange(0);
    const DocRange last = result->Last();
    document.SetSelection(first.start.paragraph, first.start.offset, 0, last.end.offset, last.end.paragraph);
    document.selection->Assign(*result);
    document.SelectionChanged();
    document.cursor.paragraph = first.start.paragraph;
    document.cursor.offset = first.start.offset;
    outcome.count = result->Count();
    outcome.message = std::to_string(outcome.count) + " similarly formatted fragment(s) found.";
    ReleaseFragment(result);
    return outcome;
}

void FindSimilarFormatting(TDoc& document, bool byCharacter, bool byParagraph) {
    const SimilarFormattingResult outcome = SelectSimilarFormatting(document, byCharacter, byParagraph);
    if (outcome.count > 0 && document.window) {
        if (document.IsSelectionOffScreen())
            document.ScrollToCaret(1);
        document.Repaint();
    }
    ShowInfoMessage(outcome.message);
}

}  // namespace proofing
