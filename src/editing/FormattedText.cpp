/*
 * Puts text into a document and keeps what surrounds it consistent, largely as steps of the undo
 * history. Plain text, in bytes or UTF-16, is first turned by PlainTextBlock into a block of
 * stream bytes with tags; InsertFormattedBlock then splits the block into paragraphs, inserts them
 * and settles spaces, link addresses, drop caps and note order. Text is read through WideCopy,
 * which leaves streams untouched, because a change outside an operation would break exact undo.
 * Font lookup, language options and the drop cap check come from replaceable services.
 */
#include "editing/FormattedText.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "editing/EditingEntry.h"
#include "editing/ObjectTags.h"
#include "editing/SubOperations.h"
#include "editing/SwapOperations.h"
#include "editing/fields/FieldIndex.h"
#include "editing/sections/SectionOperations.h"
#include "framework/CodePages.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"
#include "platform/ServicePorts.h"
#include "platform/core/Ascii.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TPar;

namespace {

DropCapValidator dropCapValidator = nullptr;

// The pieces of a block between its paragraph ends, each with the format its end carries.
struct BlockPiece {
    std::string stream;
    bool hasFormat = false;
    model::ParFormat format{};
};

std::vector<BlockPiece> FormattedTextSplitBlock(const std::string& block) {
    constexpr int kFormatSize = static_cast<int>(sizeof(model::ParFormat));
    // One piece stands ready from the start, so n paragraph ends give n + 1 pieces: "ab", an end
    // and "cd" make two. The last piece joins the text that follows the insertion point and has no
    // format of its own.
    std::vector<BlockPiece> pieces(1);
    const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
    const int size = static_cast<int>(block.size());
    for (int pos = 0; pos < size;) {
        if (data[pos] == 0) {
            // A cut-off or damaged tag would corrupt the paragraph: it is left out.
            if (size - pos < model::kTagSize || data[pos + model::kTagSize - 1] != 1)
                break;
            pieces.back().stream.append(block, static_cast<std::size_t>(pos), model::kTagSize);
            pos += model::kTagSize;
        } else if (data[pos] == kBlockParagraphEnd) {
            ++pos;
            // A format belongs to the piece its end closes and is taken only when all its bytes
            // are present; copying a shorter one would read past the block.
            if (pos < size && data[pos] == kBlockParagraphFormat && size - pos - 1 >= kFormatSize) {
                std::copy_n(data + pos + 1, kFormatSize, pieces.back().format.bytes);
                pieces.back().hasFormat = true;
                pos += 1 + kFormatSize;
            }
            pieces.emplace_back();
        } else if (data[pos] == kBlockParagraphFormat) {
            pos += std::min(1 + kFormatSize, size - pos);  // a format not after an end is dropped
        } else {
            pieces.back().stream += static_cast<char>(data[pos++]);
        }
    }
    return pieces;
}

// The tags of all attribute slots in force at a stream position; unset slots hold the program's
// default format, which every paragraph starts from.
std::string AllAttributeTags(const TDoc& document, const TPar& paragraph, int streamPosition) {
    const AttributeState state = AttributeStateAt(paragraph, streamPosition);
    TMemory tags;
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        model::AppendParagraphTag(tags, slot,
                                  static_cast<std::uint32_t>(state.present[slot] ? state.value[slot]
                                                                                  : model::DefaultCharFormat()[slot]));
    return std::string(tags.View());
}

void ClearPostActionSelection(TDoc& document, const DocPosition& at) {
    model::TCompoundFragment* selection = document.GetPostActions().selection;
    selection->SetSingleRange(at.paragraph, at.offset, at.paragraph, at.offset);
}

void CheckDropCaps(TDoc& document, int first, int second) {
    if (!dropCapValidator)
        return;
    if (first >= 0 && first < document.ParagraphCount())
        dropCapValidator(document, first);
    // The index is tested against the paragraph count after the first call has run, and a
    // paragraph named twice is checked once.
    if (second != first && second >= 0 && second < document.ParagraphCount())
        dropCapValidator(document, second);
}

// A hyperlink that shows its own address; typing inside it keeps the two in step.
struct SelfShownLink {
    model::TField* field;
    std::u16string shown;
};

std::u16string RangeText(TDoc& document, const DocRange& range);

// Finds the links that hold position, both edges included: for a link over offsets 3 to 10,
// positions 3 and 10 count. The result has to be taken before the insertion, since afterwards the
// text no longer equals the address and the link would not be recognised.
std::vector<SelfShownLink> SelfShownLinksAt(TDoc& document, const DocPosition& position) {
    std::vector<SelfShownLink> links;
    std::vector<model::TField*> near;
    GetObjectsNearRange(document, DocRange{position, position}, near);
    for (model::TField* field : near) {
        if (field->kind != model::FieldKind::Field || field->fieldCode != model::FieldCode::Hyperlink)
            continue;
        DocRange range;
        if (!GetFieldRange(document, *field, range) || range.start.paragraph != range.end.paragraph ||
            model::IsRangeEmpty(range) || range.start.paragraph != position.paragraph ||
            position.offset < range.start.offset || position.offset > range.end.offset)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(field->instruction, address, bookmark);
        if (!bookmark.empty())
            address += u"#" + bookmark;
        if (RangeText(document, range) == address &&
            std::none_of(links.begin(), links.end(), [&](const SelfShownLink& l) { return l.field == field; }))
            links.push_back({field, address});
    }
    return links;
}

// Compares each link's text with what it showed before the change and writes the new text back as
// its target. Text "site#part" gives address "site" and bookmark "part"; without a # the whole
// text is the address. Links whose text did not change get no operation.
void FollowLinkTexts(TDoc& document, const std::vector<SelfShownLink>& links) {
    for (const SelfShownLink& link : links) {
        DocRange range;
        if (!GetFieldRange(document, *link.field, range) || range.start.paragraph != range.end.paragraph)
            continue;
        const std::u16string text = RangeText(document, range);
        if (text == link.shown)
            continue;
        std::u16string address, bookmark, tip;
        model::ParseHyperlinkArgs(link.field->instruction, address, bookmark, &tip);
        // A tip follows the text only if it repeated the old one; a tip with other wording is
        // kept.
        if (tip == link.shown)
            tip = text;
        const std::size_t hash = text.find(u'#');
        address = text.substr(0, hash);
        bookmark = hash == std::u16string::npos ? std::u16string() : text.substr(hash + 1);
        (new TChangeFieldPropsOperation(link.field, model::FieldCode::Hyperlink,
                                        model::BuildFieldHyperlink(address, bookmark, tip)))
            ->Execute(document);
    }
}

// Normalises paragraphs as an undoable step. Reading formats normalises a stream in place; done
// here, inside the operation, the inserted text is already in that form, so no later read
// changes bytes that undo and redo have to give back.
class TNormalizeParsOperation : public TSubOperation {
public:
    // Null when every paragraph is normalised already.
    static TNormalizeParsOperation* Make(TDoc& document, int first, int last) {
        // Normalises each paragraph as a trial and puts the old bytes back at once, so the real
        // change happens in Redo when the operation is executed. Only paragraphs whose bytes
        // differ are kept, with their old stream.
        auto operation = std::make_unique<TNormalizeParsOperation>();
        for (int p = std::max(first, 0); p <= last && p < document.ParagraphCount(); ++p) {
            TPar& paragraph = *document.Paragraph(p);
            std::string before(paragraph.Stream().View());
            model::NormalizeParagraphStream(paragraph);
            if (paragraph.Stream().View() != before) {
                paragraph.SetStream(before.data(), static_cast<int>(before.size()));
                operation->saved_.push_back({p, std::move(before)});
            }
        }
        return operation->saved_.empty() ? nullptr : operation.release();
    }
    bool ChangesOnlyStreamOf(int paragraph) const override {
        return std::all_of(saved_.begin(), saved_.end(), [&](const auto& saved) { return saved.first == paragraph; });
    }
    // Exchanges kept and current streams, so a second call brings the first state back; Redo
    // relies on that after its first run.
    void Undo(TDoc& document) override {
        for (auto& [index, stream] : saved_) {
            if (index >= document.ParagraphCount())
                continue;
            TPar& paragraph = *document.Paragraph(index);
            std::string current(paragraph.Stream().View());
            paragraph.SetStream(stream.data(), static_cast<int>(stream.size()));
            paragraph.StreamChanged();
            stream = std::move(current);
        }
    }
    void Redo(TDoc& document) override {
        if (!normalized_) {
            // The first application normalises; from then on the streams are swapped.
            normalized_ = true;
            for (auto& [index, stream] : saved_) {
                TPar& paragraph = *document.Paragraph(index);
                // Make put the old bytes back without this call, so it comes before the stream is
                // normalised again.
                paragraph.StreamChanged();
                model::NormalizeParagraphStream(paragraph);
            }
            return;
        }
        Undo(document);
    }

private:
    std::vector<std::pair<int, std::string>> saved_;
    bool normalized_ = false;
};

}  // namespace

// Null turns the check off: CheckDropCaps then returns at once.
void SetDropCapValidator(DropCapValidator validator) { dropCapValidator = validator; }
QUILLORA_SERVICE_PORT(SetDropCapValidator, dropCapValidator != nullptr);

// Call it before the text changes and give the result to KeepLinkAddressesInStep afterwards. A
// link that fills exactly the given range is not watched, nor is one that is empty or runs over
// several paragraphs.
LinkAddressWatch WatchSelfShownLinks(TDoc& document, const DocRange& range) {
    LinkAddressWatch watch;
    std::vector<model::TField*> near;
    GetObjectsNearRange(document, range, near);
    for (model::TField* field : near) {
        DocRange own;
        if (field->kind != model::FieldKind::Field || field->fieldCode != model::FieldCode::Hyperlink ||
            !GetFieldRange(document, *field, own) || own.start.paragraph != own.end.paragraph ||
            model::RangesEqual(own, range) || model::IsRangeEmpty(own))
            continue;
        DocRange overlap;
        if (!model::IntersectRanges(&overlap, own, range) && !model::RangeTouchesPosition(range.start, own))
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(field->instruction, address, bookmark);
        if (!bookmark.empty())
            address += u"#" + bookmark;
        if (RangeText(document, own) == address)
            watch.links.emplace_back(field, address);
    }
    return watch;
}

void KeepLinkAddressesInStep(TDoc& document, const LinkAddressWatch& watch) {
    std::vector<SelfShownLink> links;
    for (const auto& [field, shown] : watch.links)
        links.push_back({field, shown});
    FollowLinkTexts(document, links);
}

// --- InsertFormattedBlock --------------------------------------------------------------------

void InsertFormattedBlock(TDoc& document, std::string block, const DocPosition& position, int paragraphEnds,
                          std::uint8_t story, int flags) {
    // The count of paragraph ends and the story are known from the block and the position.
    (void)paragraphEnds;
    (void)story;
    // The order below matters: links are noted and object tags lifted before the insertion,
    // spacing and link addresses settled after it, and streams normalised before the selection is
    // set, because selecting reads formats.
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return;
    TPar& target = *document.Paragraph(position.paragraph);
    // The last character is the paragraph end mark, so the text goes in before it at the latest:
    // with length 6, offset 9 becomes 5, and length 0 gives 0.
    const int offset = std::clamp(position.offset, 0, std::max(0, target.Length() - 1));
    const DocPosition start{position.paragraph, offset, 0, 0};
    const bool callerLifts = document.Switch(InsertTempFlag::TagsLiftedByCaller);

    std::vector<BlockPiece> pieces = FormattedTextSplitBlock(block);
    // Only a block without paragraph ends can stay inside a link that is followed, since links
    // spread over several paragraphs are passed over.
    const std::vector<SelfShownLink> links =
        pieces.size() == 1 ? SelfShownLinksAt(document, start) : std::vector<SelfShownLink>{};
    // Lifting here and RestoreObjectTags below form a pair, so both are skipped when the caller
    // has lifted the tags itself.
    if (!callerLifts) {
        FlagPush blockLift(document, LiftFlag::BlockInsertion, pieces.size() > 1);
        // Replace mode: the start tags of fields and links standing here go after the new text,
        // while a note, header or footer story, locked range or drop cap opening here keeps it.
        DocRange here{start, start};
        LiftObjectTags(document, here, true);
    }
    // Without these tags the text after the insertion point would take on the last format in the
    // block. The state has to be read from target now, while offset still points to that text.
    if (!(flags & InsertFlag::FormatRestored))
        pieces.back().stream += AllAttributeTags(document, target, CharStartPosition(target, offset));

    std::vector<TInsDelOperation::BlockParagraph> paragraphs;
    paragraphs.reserve(pieces.size());
    // A piece without its own format takes the target's; the last piece always does, as no
    // paragraph end closes it.
    for (BlockPiece& piece : pieces)
        paragraphs.push_back({std::move(piece.stream), piece.hasFormat ? piece.format : target.format});
    auto* operation = new TInsDelOperation(start.paragraph, start.offset, std::move(paragraphs));
    // Filing hands the operation to the history, which frees it when no operation is open:
    // read where the block ended before that.
    operation->Redo(document);
    const DocPosition end{operation->EndParagraph(), operation->EndOffset(), 0, 0};
    document.AddSubOperation(operation);
    ClearPostActionSelection(document, end);

    DocPosition cursor = end;
    if (!callerLifts)
        RestoreObjectTags(document, end, end);
    SmartSpacingResult after, before;
    bool atStart = false;
    // Spaces are settled at the end first, because a change there leaves start.offset valid, while
    // one at the start would move the end.
    if (flags & InsertFlag::SmartSpacing) {
        after = ApplySmartSpacing(document, end);
        // False when the spacing at the end removed all that was inserted: start 5, end 8 and 3
        // removed gives 5 < 5. The start is then the same place and needs no second pass.
        atStart = start.paragraph != end.paragraph || start.offset < end.offset - after.removedBefore;
        if (atStart)
            before = ApplySmartSpacing(document, start);
        // The cursor goes behind a space added after the text. With end 12, one space removed
        // before it gives 11; when the start lies in the same paragraph, a space added there moves
        // it to 12.
        cursor.offset = end.offset - after.removedBefore + after.added;
        if (start.paragraph == end.paragraph)
            cursor.offset += before.added - before.removedBefore - before.removedAfter;
    }
    FollowLinkTexts(document, links);
    // Before anything reads formats (selecting does), which would normalise outside the history.
    if (TNormalizeParsOperation* normalize = TNormalizeParsOperation::Make(document, start.paragraph, end.paragraph))
        normalize->Execute(document);
    if (flags & InsertFlag::SmartSpacing) {
        document.cursor = cursor;
        // The selection holds the inserted text without the spaces added around it, hence the
        // shift by before.added and the subtraction of after.added.
        if (flags & InsertFlag::SelectInserted) {
            if (atStart)
                document.SetSelection(start.paragraph, start.offset + before.added - before.removedBefore, 0,
                                      cursor.offset - after.added, cursor.paragraph);
            else
                document.SetSelection(cursor.paragraph, cursor.offset, 0, cursor.offset, cursor.paragraph);
        }
    } else {
        document.cursor = cursor;
        if (flags & InsertFlag::SelectInserted)
            document.SetSelection(start.paragraph, start.offset, 0, end.offset, end.paragraph);
    }
    // The inserted text stays selected once the operation ends.
    if (flags & InsertFlag::SelectInserted)
        document.GetPostActions().selection->Assign(*document.selection);
    document.GetPostActions().cursor = document.cursor;
    document.GetPostActions().cursor.line = 0;
    CheckDropCaps(document, start.paragraph, document.cursor.paragraph);
    // The insertion can bring in note references or change their order, so the bodies are sorted
    // once the other steps are done.
    SortNoteStories(document);
}

// --- fonts ----------------------------------------------------------------------------------

namespace {

bool Contains(const std::vector<char16_t>& list, char16_t c) { return std::find(list.begin(), list.end(), c) != list.end(); }

// Answers from the program's font manager; without one no font is known.
class FontManagerChoices : public FontChoiceServices {
public:
    // For an installed font the name comes from the family table, else from the document font's
    // own record. An index outside the font list gives an empty name, which callers treat as
    // unknown.
    std::u16string FamilyOfDocFont(std::int32_t index) override {
        model::TFontManager* fonts = model::FontManager;
        if (!fonts || index < 0 || index >= static_cast<std::int32_t>(fonts->DocFonts().size()))
            return {};
        const model::TRegFont& font = fonts->DocFont(index);
        const auto& families = fonts->Families();
        if (font.installed && font.familyIndex >= 0 && font.familyIndex < static_cast<std::int32_t>(families.size()))
            return families[static_cast<std::size_t>(font.familyIndex)].name;
        return font.name;
    }
    std::int32_t DocFontFor(std::u16string_view family, std::int32_t charset) override {
        return model::FontManager ? model::FontManager->FindOrAddDocFont(family, charset, false) : -1;
    }
    bool FontHasChar(std::u16string_view family, char16_t c) override {
        const std::int32_t index = DocFontFor(family, 1);
        // An index of 0 or more proves that a font manager exists, so it is used without another
        // test.
        return index >= 0 && Contains(model::FontManager->FontCoverage(index), c);
    }
    bool IsInstalled(std::u16string_view family) override {
        return model::FontManager && model::FontManager->FindInstalledFamily(family) >= 0;
    }
    std::vector<std::u16string> PreferredFonts() override {
        return model::FontManager ? model::FontManager->FavouriteFonts() : std::vector<std::u16string>{};
    }
    std::vector<std::u16string> InstalledFamilies() override {
        std::vector<std::u16string> names;
        if (model::FontManager)
            for (const model::TFontFamily& family : model::FontManager->Families())
                names.push_back(family.name);
        return names;
    }
};

FontManagerChoices defaultFontChoices;
FontChoiceServices* fontChoices = &defaultFontChoices;

constexpr const char16_t* kFallbackFonts[] = {u"Arial", u"Times New Roman", u"Verdana", u"Tahoma",
                                              u"Microsoft Sans Serif", u"Georgia", u"Cambria", u"Calibri",
                                              u"Arial Unicode MS"};

}  // namespace

// Only the pointer is kept, so the services have to live as long as they are set. The fallback
// means fontChoices is never null and can be used unchecked.
void SetFontChoiceServices(FontChoiceServices* services) { fontChoices = services ? services : &defaultFontChoices; }

FontChoiceServices& CurrentFontChoiceServices() { return *fontChoices; }

// Looks for a family with the character, nearest choice first: the given font, fonts used in the
// document from its last paragraph backwards, the preferred fonts, the fixed list, then the
// installed families. An empty result means that none has it, and InsertPlainText then leaves the
// font as it is.
std::u16string FindFontForText(TDoc& document, char16_t character, std::int32_t fontIndex) {
    FontChoiceServices& fonts = *fontChoices;
    std::vector<std::u16string> tried;
    // A family that failed once is not asked again, however many tags or lists name it.
    auto fits = [&](const std::u16string& family) {
        if (family.empty() || std::find(tried.begin(), tried.end(), family) != tried.end())
            return false;
        tried.push_back(family);
        return fonts.FontHasChar(family, character);
    };
    if (std::u16string given = fonts.FamilyOfDocFont(fontIndex); fits(given))
        return given;
    std::u16string found;
    for (int p = document.ParagraphCount() - 1; p >= 0 && found.empty(); --p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::CharSlot::Font) {
                std::u16string family = fonts.FamilyOfDocFont(static_cast<std::int32_t>(value));
                if (fits(family))
                    found = std::move(family);
            }
            return found.empty();
        });
    if (!found.empty())
        return found;
    for (const std::u16string& family : fonts.PreferredFonts())
        if (fonts.IsInstalled(family) && fits(family))
            return family;
    for (const char16_t* name : kFallbackFonts)
        if (fonts.IsInstalled(name) && fits(name))
            return name;
    for (const std::u16string& family : fonts.InstalledFamilies())
        if (fits(family))
            return family;
    return {};
}

// --- InsertPlainText -------------------------------------------------------------------------

namespace {

constexpr UINT kNoCodePage = 0;
// Single-byte ANSI pages, the Western one first: a converted character is one stream byte.
constexpr UINT kAnsiCodePages[] = {1252, 1250, 1251, 1253, 1254, 1257, 1255, 1256, 1258, 874};

// The round trip rejects substitutes: a character the page lacks may come out as ?, which converts
// back to ? and not to the character.
bool ConvertsBack(char16_t c, UINT codePage) {
    const std::u16string one(1, c);
    const std::string bytes = WideToAnsiCP(one, codePage);
    return bytes.size() == 1 && AnsiToWideCP(bytes, codePage) == one;
}

// Code pages never change, so each answer is kept: large pastes ask about every character.
bool InCodePage(char16_t c, UINT codePage) {
    constexpr std::size_t kPages = std::size(kAnsiCodePages);
    // One byte per page and character, 10 times 65,536 in all: -1 is not asked yet, 0 no and 1
    // yes. The table lives until the program ends and is shared by all calls.
    static std::vector<std::int8_t> known(kPages * 0x10000, -1);
    const std::size_t page = static_cast<std::size_t>(
        std::find(std::begin(kAnsiCodePages), std::end(kAnsiCodePages), codePage) - std::begin(kAnsiCodePages));
    if (page == kPages)
        return ConvertsBack(c, codePage);
    std::int8_t& answer = known[page * 0x10000 + c];
    if (answer < 0)
        answer = ConvertsBack(c, codePage) ? 1 : 0;
    return answer == 1;
}

UINT CodePageOfChar(char16_t c) {
    if (c < 0x80)
        return kAnsiCodePages[0];
    for (UINT codePage : kAnsiCodePages)
        if (InCodePage(c, codePage))
            return codePage;
    return kNoCodePage;
}

bool IsNeutral(char16_t c) { return c < 0x80 || model::SpecialCharCodeOf(c, true) != 0; }

// A run of UTF-16 text in one code page (kNoCodePage: kept as UTF-16 units).
struct CodePageRun {
    std::size_t end;
    UINT codePage;
};

// Keeps runs as long as possible. Neutral characters stay in the open run, and a text that begins
// with them opens in the Western page. "ab" followed by a Cyrillic letter gives one run ending at
// 2 in page 1252 and one ending at 3 in page 1251.
std::vector<CodePageRun> SplitByCodePage(std::u16string_view text) {
    std::vector<CodePageRun> runs;
    UINT current = kNoCodePage;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsNeutral(c) && open)
            continue;
        // The current page is asked before CodePageOfChar: é after ő stays in 1250, though the
        // search alone would answer 1252.
        if (open && current != kNoCodePage && InCodePage(c, current))
            continue;
        const UINT page = IsNeutral(c) ? kAnsiCodePages[0] : CodePageOfChar(c);
        if (open && page == current)
            continue;
        if (open)
            runs.push_back({i, current});
        current = page;
        open = true;
    }
    if (open)
        runs.push_back({text.size(), current});
    return runs;
}

// The format a state stands for: unset slots hold the program's default, as at a paragraph's start.
model::CharFormat StateFormat(const TDoc& document, const AttributeState& state) {
    model::CharFormat format = model::DefaultCharFormat();
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (state.present[slot])
            format[slot] = state.value[slot];
    return format;
}

// The format typing at position takes: that of the character before it, or the typing format
// the user set at the cursor.
model::CharFormat InsertionFormat(TDoc& document, TPar& paragraph, const DocPosition& position) {
    // At offset 0 there is no character before, so the format the first one starts with is used.
    const int at = position.offset > 0 ? CharEndPosition(paragraph, position.offset)
                                       : CharStartPosition(paragraph, 0);
    model::CharFormat format = StateFormat(document, AttributeStateAt(paragraph, at));
    // Right after a note mark, a symbol or a hyperlink the text does not go on in the object's
    // own look (raised, in the symbol font, blue and underlined): the slots the reading rules
    // take from outside the object are taken from there here too.
    bool objectEndsHere = false;
    if (position.offset > 0 && !document.Switch(model::DocSwitch::RawCharAttrs))
        model::ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t) {
            objectEndsHere |= chars == position.offset && type == model::TagType::ObjectEnd;
            return chars <= position.offset;
        });
    if (objectEndsHere) {
        model::CharFormat raw{}, outside{};
        document.GetCharAttrsInParagraph(position.paragraph, position.offset, outside);
        // The format is read once with the reading rules and once raw. Slots in which the two
        // differ are those the rules take from outside the object, and only these are copied over.
        // The flag has to be popped again, or later reads would be raw as well.
        document.PushFlag(model::DocSwitch::RawCharAttrs);
        document.GetCharAttrsInParagraph(position.paragraph, position.offset, raw);
        document.PopFlag();
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (outside[slot] != raw[slot])
                format[slot] = outside[slot];
    }
    // The typing format belongs to one spot: it counts only while position, cursor and
    // typingFormatAt agree. Slots left at kMixed were not set and keep the value found above.
    if (document.Switch(TempFlag::TypingFormatChanged) && model::PositionsEqual(position, document.cursor) &&
        model::PositionsEqual(position, document.typingFormatAt))
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (document.typingFormat[slot] != model::kMixed)
                format[slot] = document.typingFormat[slot];
    return format;
}

// Collects one insertion as a stream block and hands it over in Finish, which is called once after
// all the input. working_ mirrors the format in force at the end of block_, so tags need to be
// written only where something changes; code that changes one of the two has to change the other
// with it.
class PlainTextBlock {
public:
    PlainTextBlock(TDoc& document, TPar& paragraph, const DocPosition& position, int flags)
        : document_(document), paragraph_(paragraph), position_(position),
          inTable_(model::GetParFormatAttr(paragraph.format, model::ParAttr::InTable) != 0 &&
                   !(flags & InsertFlag::OutsideTable)),
          working_(InsertionFormat(document, paragraph, position)) {
        model::AppendCharAttrTags(block_, working_);
    }

    void Tag(int type, std::uint32_t value) {
        model::AppendParagraphTag(block_, type, value);
        hasText_ = true;
    }
    void Byte(std::uint8_t b) {
        block_.AppendByte(b);
        hasText_ = true;
    }
    // Appends without setting hasText_, so a font change alone is not taken for text and Finish
    // inserts nothing. A negative index, the answer of a failed lookup, keeps the present font.
    void SetFont(std::int32_t index) {
        if (index < 0 || index == working_[model::CharSlot::Font])
            return;
        working_[model::CharSlot::Font] = index;
        model::AppendParagraphTag(block_, model::CharSlot::Font, static_cast<std::uint32_t>(index));
    }
    // Writes the end mark as a character of the paragraph and then the byte at which the block is
    // split. The next paragraph starts from the program's default format, so the slots of working_
    // that differ from it are set again.
    void ParagraphEnd() {
        Tag(model::TagType::Special, model::CharCode::ParagraphEnd);
        block_.AppendByte(static_cast<std::uint8_t>(kBlockParagraphEnd));
        ++paragraphEnds_;
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (working_[slot] != model::DefaultCharFormat()[slot])
                model::AppendParagraphTag(block_, slot, static_cast<std::uint32_t>(working_[slot]));
    }
    // Control input: true when the unit was taken as a special character or dropped.
    bool Control(char16_t c, bool wide) {
        int code = model::SpecialCharCodeOf(c, wide);
        // Control units without a special code are dropped: below 32 the answer is true though
        // nothing was written.
        if (code == 0)
            return c < 32;
        if (inTable_ && (code == model::CharCode::PageBreak || code == model::CharCode::ColumnBreak))
            code = model::CharCode::LineBreak;
        Tag(model::TagType::Special, static_cast<std::uint32_t>(code));
        return true;
    }
    bool InTable() const { return inTable_; }
    void SectionBreak(int kind);

    model::CharFormat& Working() { return working_; }
    TDoc& Document() { return document_; }

    void Finish(int flags) {
        TPar& paragraph = paragraph_;
        // The tags for the text after the insertion point are added here, and only for slots that
        // differ from working_. FormatRestored then tells InsertFormattedBlock not to add its full
        // set as well.
        const AttributeState after = AttributeStateAt(paragraph, CharStartPosition(paragraph, position_.offset));
        const model::CharFormat following = StateFormat(document_, after);
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (working_[slot] != following[slot])
                model::AppendParagraphTag(block_, slot, static_cast<std::uint32_t>(following[slot]));
        if (!hasText_) {
            document_.GetPostActions().cursor = document_.cursor;
            return;
        }
        InsertFormattedBlock(document_, std::string(block_.View()), position_, paragraphEnds_,
                             static_cast<std::uint8_t>(document_.GetStoryOfParagraph(position_.paragraph)),
                             flags | InsertFlag::FormatRestored);
    }

private:
    TDoc& document_;
    TPar& paragraph_;
    DocPosition position_;
    bool inTable_;
    model::CharFormat working_;
    TMemory block_;
    int paragraphEnds_ = 0;
    bool hasText_ = false;
    bool headerLinksMoved_ = false;
};

// A break that starts a new section: the new section takes the text before the break and copies
// the section at the position; the first break of a call takes over its header/footer links.
void PlainTextBlock::SectionBreak(int kind) {
    // Runs while the input is still being read, so the section is added before Finish inserts the
    // text with its break tag. Without a section at the position the break is dropped.
    model::TSection* current = document_.GetSectionOfParagraph(position_.paragraph);
    if (!current)
        return;
    auto* section = new model::TSection(&document_);
    section->AssignFormat(*current);
    section->format.breakKind = static_cast<decltype(section->format.breakKind)>(kind);
    // Inserting at the index of current puts the new section right before it. Further breaks of
    // the call land between the earlier ones and current, so the sections keep the order of the
    // text.
    int at = 0;
    while (at < document_.SectionCount() && document_.Section(at) != current)
        ++at;
    document_.InsertSection(at, section);
    document_.SetSwitch(SubOpFlag::SectionRangesStale, true);
    if (!headerLinksMoved_) {
        headerLinksMoved_ = true;
        std::uint32_t links[model::HeaderSlot::Count];
        std::copy(std::begin(current->headerFooter), std::end(current->headerFooter), links);
        const std::uint32_t none[model::HeaderSlot::Count] = {};
        (new TChangeSectHeadersOperation(section, links))->Execute(document_);
        (new TChangeSectHeadersOperation(current, none))->Execute(document_);
    }
    Tag(model::TagType::SectionBreak, section->Handle());
    block_.AppendByte(static_cast<std::uint8_t>(kBlockParagraphEnd));
    ++paragraphEnds_;
    model::AppendCharAttrTags(block_, working_);
}

template <typename Unit>
bool IsLineEnd(Unit c) {
    return c == 13 || c == 10;
}

// Scans units [i, ...) for line ends, special characters and section breaks common to both
// widths; returns the number of units taken, 0 when the unit is ordinary text.
template <typename Text>
std::size_t TakeControl(PlainTextBlock& out, const Text& text, std::size_t i, bool wide) {
    // The detour over the unsigned type keeps bytes above 127 in range: 0x96 in a signed char
    // would otherwise widen to 0xFF96.
    const auto c = static_cast<char16_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
    if (IsLineEnd(c)) {
        out.ParagraphEnd();
        // Two different line end units in a row count as one end, so 13 10 takes 2 units, while 13
        // 13 makes two ends.
        return i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != text[i] ? 2 : 1;
    }
    // Unit 12, a 0 and a kind form a section break and are taken together. In a table, or without
    // the 0, the 12 goes to Control like other special characters.
    if (c == 12 && !out.InTable() && i + 2 < text.size() && text[i + 1] == 0) {
        out.SectionBreak(static_cast<std::uint8_t>(text[i + 2]));
        return 3;
    }
    return out.Control(c, wide) ? 1 : 0;
}

}  // namespace

// Changes the codes kept for special characters back into input units that InsertPlainText reads.
// Each byte is replaced by one byte, so length and offsets stay the same.
std::string PlainCodesToInput(std::string_view codes) {
    std::string input(codes);
    for (char& c : input) {
        switch (static_cast<std::uint8_t>(c)) {
        case model::CharCode::ColumnBreak: c = 15; break;
        case model::CharCode::LineBreak: c = 11; break;
        case model::CharCode::PageBreak: c = 12; break;
        case model::CharCode::NonBreakingSpace: c = static_cast<char>(160); break;
        case model::CharCode::NonBreakingHyphen: c = 16; break;
        case model::CharCode::EmDash: c = static_cast<char>(151); break;
        case model::CharCode::EnDash: c = static_cast<char>(150); break;
        case model::CharCode::OptionalHyphen: c = 31; break;
        case model::CharCode::EnSpace: case model::CharCode::EmSpace: case model::CharCode::QuarterEmSpace: c = ' '; break;
        default: break;
        }
    }
    return input;
}

void InsertPlainText(TDoc& document, std::string_view text, const DocPosition& position, int flags) {
    if (flags & InsertFlag::Utf16) {
        // The bytes are copied instead of being read in place, since text need not be aligned for
        // 16-bit units. An odd last byte is left out: 7 bytes give 3 units.
        std::u16string wide(text.size() / 2, u'\0');
        std::memcpy(wide.data(), text.data(), wide.size() * 2);
        InsertPlainText(document, std::u16string_view(wide), position, flags);
        return;
    }
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return;
    PlainTextBlock out(document, *document.Paragraph(position.paragraph), position, flags);
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t taken = TakeControl(out, text, i, false)) {
            i += taken;
            continue;
        }
        // Bytes go in unconverted; WideCopy later reads them in the code page of the font in
        // force.
        out.Byte(static_cast<std::uint8_t>(text[i++]));
    }
    out.Finish(flags);
}

void InsertPlainText(TDoc& document, std::u16string_view text, const DocPosition& position, int flags) {
    flags &= ~InsertFlag::Utf16;
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return;
    FontChoiceServices& fonts = *fontChoices;
    PlainTextBlock out(document, *document.Paragraph(position.paragraph), position, flags);
    // Keeps the family and changes only the character set, so that the bytes of the run are read
    // in the page they were converted to.
    auto selectRunFont = [&](UINT codePage) {
        if (codePage == kNoCodePage)
            return;
        const std::u16string family = fonts.FamilyOfDocFont(out.Working()[model::CharSlot::Font]);
        if (!family.empty())
            out.SetFont(fonts.DocFontFor(family, static_cast<std::int32_t>(CharsetOfCodePage(codePage))));
    };
    // Fonts are asked once per font and character in a call.
    std::unordered_map<std::uint64_t, bool> fits;
    std::unordered_map<std::uint64_t, std::u16string> found;
    auto hasChar = [&](std::int32_t font, char16_t c) {
        // Font index above, character in the low 16 bits: font 3 with A, 0x41, gives 0x30041. The
        // cast to 32 bits unsigned first keeps a negative index from filling the upper half.
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(font)) << 16) | c;
        auto it = fits.find(key);
        if (it == fits.end())
            it = fits.emplace(key, fonts.FontHasChar(fonts.FamilyOfDocFont(font), c)).first;
        return it->second;
    };
    const std::vector<CodePageRun> runs = SplitByCodePage(text);
    if (!runs.empty())
        selectRunFont(runs.front().codePage);
    // i is shared by the runs, because TakeControl may step past run.end when a section break's
    // kind lies in the next run; that run then starts after it.
    std::size_t i = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const CodePageRun& run = runs[r];
        const std::int32_t charset = run.codePage == kNoCodePage ? 1 : static_cast<std::int32_t>(CharsetOfCodePage(run.codePage));
        while (i < run.end) {
            if (const std::size_t taken = TakeControl(out, text, i, true)) {
                i += taken;
                continue;
            }
            const char16_t c = text[i++];
            const std::int32_t working = out.Working()[model::CharSlot::Font];
            // A run without a code page goes to the search each time, which tries the working font
            // first. The answer is kept, an empty one too. SetFont then changes the working font,
            // so the characters after this one are tested against the new font.
            if (run.codePage == kNoCodePage || !hasChar(working, c)) {
                const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(working)) << 16) | c;
                auto known = found.find(key);
                if (known == found.end())
                    known = found.emplace(key, FindFontForText(document, c, working)).first;
                const std::u16string& family = known->second;
                if (!family.empty())
                    out.SetFont(fonts.DocFontFor(family, charset));
            }
            // A Wide tag holds one unit, so a surrogate pair takes two tags. Otherwise exactly one
            // byte is written, ? if need be, so each unit of text stays one character of the
            // paragraph.
            if (run.codePage == kNoCodePage) {
                out.Tag(model::TagType::Wide, c);
            } else {
                const std::string bytes = WideToAnsiCP(std::u16string(1, c), run.codePage);
                out.Byte(bytes.size() == 1 ? static_cast<std::uint8_t>(bytes[0]) : static_cast<std::uint8_t>('?'));
            }
        }
        if (r + 1 < runs.size())
            selectRunFont(runs[r + 1].codePage);
    }
    out.Finish(flags);
}

// --- smart spacing ----------------------------------------------------------------------------

namespace {

AutoCorrectLangOptionsLookup langOptionsLookup = nullptr;

constexpr char16_t kOpenDouble = u'\u201C', kCloseDouble = u'\u201D';
constexpr char16_t kOpenSingle = u'\u2018', kCloseSingle = u'\u2019';
constexpr char16_t kTimeSeparator = u':';

bool In(const std::u16string& set, char16_t c) { return set.find(c) != std::u16string::npos; }
bool FormattedTextIsSpaceCode(char16_t c) {
    return c == 32 || c == model::CharCode::NonBreakingSpace || c == model::CharCode::EnSpace ||
           c == model::CharCode::EmSpace || c == model::CharCode::QuarterEmSpace;
}

// The paragraph's characters as UTF-16, one unit per plain-text character, read without
// normalising the stream (that would change bytes outside the undo history).
std::u16string WideCopy(const TPar& paragraph) {
    std::u16string wide;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    // Bytes have a meaning only in the code page of the font in force, so the walk follows the
    // font tags from the default font on.
    std::int32_t font = model::DefaultCharFormat()[model::CharSlot::Font];
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            std::u16string run =
                AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length)),
                             model::ParagraphCodePage(font));
            // A double-byte page can give fewer units than bytes; filling up with ? keeps the
            // index in wide equal to the character offset.
            run.resize(static_cast<std::size_t>(length), u'?');
            wide += run;
        } else if (length == model::kTagSize) {
            // Font tags add no unit, Wide tags add the one they hold. For other character tags the
            // code is read from the plain text at wide.size(), which works only because the copy
            // has one unit per character so far.
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            if (type == model::CharSlot::Font)
                font = static_cast<std::int32_t>(value);
            else if (type == model::TagType::Wide)
                wide += static_cast<char16_t>(value);
            else if (model::TagInSet(model::kCharacterTags, type))
                wide += static_cast<char16_t>(paragraph.PlainText().Data()[wide.size()]);
        }
        pos += length;
    }
    return wide;
}

// Reads from the start paragraph alone, so callers check first that the range stays in one
// paragraph. Offsets outside the text are brought in, and a reversed range gives an empty text.
std::u16string RangeText(TDoc& document, const DocRange& range) {
    const std::u16string text = WideCopy(*document.Paragraph(range.start.paragraph));
    const int from = std::clamp(range.start.offset, 0, static_cast<int>(text.size()));
    const int to = std::clamp(range.end.offset, from, static_cast<int>(text.size()));
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// chars is the number of characters before the tag, so tags that stand right at offset match. Past
// it the walk stops, as later tags have higher counts.
bool ObjectTagAt(const TPar& paragraph, int offset) {
    bool found = false;
    model::ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t) {
        if (chars > offset)
            return false;
        found = found || (chars == offset && (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd));
        return !found;
    });
    return found;
}

// The spacing classes of a position in text c (the last unit is the paragraph end mark).
class SpacingReader {
public:
    // The text is held by reference and has to outlive the reader; the options are a copy, because
    // the sets are changed below.
    SpacingReader(const std::u16string& c, AutoCorrectLangOptions options) : c_(c), o_(std::move(options)) {
        // The quote style decides which curly quotes open and which close.
        for (std::u16string* set : {&o_.sl, &o_.sr}) {
            // Style 2 makes the curly quote U+201C a closer: with U+201C in sl and U+201D in sr,
            // sl loses it and sr ends up with both. Style 3 exchanges the two angle quotes in both
            // sets.
            if (o_.quotes == 2) {
                const bool closes = In(*set, kCloseDouble);
                std::erase(*set, kOpenDouble);
                if (closes)
                    *set += kOpenDouble;
            } else if (o_.quotes == 3) {
                for (char16_t& ch : *set)
                    ch = ch == u'\u00AB' ? u'\u00BB' : ch == u'\u00BB' ? u'\u00AB' : ch;
            }
        }
    }

    SpacingClasses Classify(int i) const {
        // Entries 0 and 1 are the classes before and after the position; 2, 3 and 4 tell whether
        // the character at i is an opener, a closer or neither. At the end mark the class after is
        // Closing, so ApplySmartSpacing adds no space there and removes those standing before it.
        SpacingClasses out{};
        out[0] = ClassBefore(i);
        const bool atEnd = i >= Length() - 1;
        out[1] = atEnd ? SpacingClass::Closing : ClassAfter(i);
        out[2] = !atEnd && In(o_.sl, c_[static_cast<std::size_t>(i)]);
        out[3] = atEnd || In(o_.sr, c_[static_cast<std::size_t>(i)]);
        out[4] = !out[2] && !out[3];
        return out;
    }
    int Length() const { return static_cast<int>(c_.size()); }
    char16_t At(int i) const { return i >= 0 && i < Length() ? c_[static_cast<std::size_t>(i)] : 0; }
    const AutoCorrectLangOptions& Options() const { return o_; }

private:
    // A straight quote opens when nothing, a space or an opening character stands before it.
    char16_t ReadQuote(char16_t q, int before) const {
        if (q == kOpenSingle)
            return kOpenDouble;
        if (q == kCloseSingle)
            return kCloseDouble;
        if (q != u'"' && q != u'\'')
            return q;
        // In say "hi" the first quote has a space before it and opens, the second follows a letter
        // and closes.
        const char16_t p = At(before);
        const bool opens = before < 0 || FormattedTextIsSpaceCode(p) ||
                           (In(o_.sl, p) && p != u'"' && p != u'\'' && !In(o_.quoteMarked, p));
        return opens ? kOpenDouble : kCloseDouble;
    }
    // A character listed in both sets counts as an opener when it stands before the position and
    // as a closer when it stands after it; openerFirst tells which side is asked.
    std::uint8_t ByClass(char16_t ch, bool openerFirst) const {
        const bool opens = In(o_.sl, ch), closes = In(o_.sr, ch);
        if (openerFirst)
            return opens ? SpacingClass::Opening : closes ? SpacingClass::Closing : SpacingClass::Word;
        return closes ? SpacingClass::Closing : opens ? SpacingClass::Opening : SpacingClass::Word;
    }
    std::uint8_t ClassBefore(int i) const {
        // Nothing stands before the paragraph's start, and Opening keeps a space from being added
        // there.
        if (i <= 0)
            return SpacingClass::Opening;
        const char16_t ch = At(i - 1);
        if (FormattedTextIsSpaceCode(ch))
            return SpacingClass::Space;
        // In 12:30 the position after the colon, i = 3, has digits on both sides of the colon;
        // Opening keeps the time together. ClassAfter answers Closing at i = 2 for the same
        // reason.
        if (i >= 2 && i < Length() && platform::IsAsciiDigit(At(i - 2)) && ch == kTimeSeparator && platform::IsAsciiDigit(At(i)))
            return SpacingClass::Opening;
        std::uint8_t kind = ByClass(ReadQuote(ch, i - 2), true);
        // An opening character inside a word opens nothing.
        if (kind == SpacingClass::Opening && i >= 2 && !FormattedTextIsSpaceCode(At(i - 2)) && At(i - 2) >= 32 &&
            !In(o_.sl, At(i - 2)) && !In(o_.sr, At(i - 2)))
            kind = SpacingClass::Word;
        return kind;
    }
    std::uint8_t ClassAfter(int i) const {
        const char16_t ch = At(i);
        if (i >= 1 && platform::IsAsciiDigit(At(i - 1)) && ch == kTimeSeparator && platform::IsAsciiDigit(At(i + 1)))
            return SpacingClass::Closing;
        if (FormattedTextIsSpaceCode(ch))
            return SpacingClass::Space;
        return ByClass(ReadQuote(ch, i - 1), false);
    }

    const std::u16string& c_;
    AutoCorrectLangOptions o_;
};

}  // namespace

void SetAutoCorrectLangOptionsLookup(AutoCorrectLangOptionsLookup lookup) { langOptionsLookup = lookup; }
QUILLORA_SERVICE_PORT(SetAutoCorrectLangOptionsLookup, langOptionsLookup != nullptr);

AutoCorrectLangOptions GetAutoCorrectLangOptions(TDoc& document, LANGID language) {
    // Without a lookup each language gets the same openers and closers; the other fields keep the
    // defaults of the struct.
    if (langOptionsLookup)
        return langOptionsLookup(document, language);
    AutoCorrectLangOptions options;
    options.sl = u"([{\u201C\u2018\u00AB\u00BF\u00A1";
    options.sr = u")]}.,;:!?\u201D\u2019\u00BB%";
    return options;
}

namespace {

AutoCorrectLangOptions OptionsAt(TDoc& document, const TPar& paragraph, int offset) {
    const AttributeState state = AttributeStateAt(paragraph, CharStartPosition(paragraph, offset));
    const int slot = model::CharSlot::Language;
    const std::int32_t language = state.present[slot] ? state.value[slot] : model::DefaultCharFormat()[slot];
    return GetAutoCorrectLangOptions(document, static_cast<LANGID>(language));
}

}  // namespace

SpacingClasses ClassifySpacingAt(TDoc& document, int paragraph, int offset, const AutoCorrectLangOptions* options) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return {};
    const TPar& par = *document.Paragraph(paragraph);
    const std::u16string text = WideCopy(par);
    return SpacingReader(text, options ? *options : OptionsAt(document, par, offset)).Classify(offset);
}

// Adds or removes ordinary spaces around position and reports how many, counted apart for each
// side, so the caller can correct its offsets. A result of zeros means the text was left alone.
SmartSpacingResult ApplySmartSpacing(TDoc& document, const DocPosition& position) {
    SmartSpacingResult result;
    FlagPush running(document, InsertTempFlag::SmartSpacingRunning);
    document.GetPostActions().cursor = position;
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return result;
    const TPar& par = *document.Paragraph(position.paragraph);
    const std::u16string text = WideCopy(par);
    const SpacingReader reader(text, OptionsAt(document, par, position.offset));
    const int i = std::clamp(position.offset, 0, std::max(0, reader.Length() - 1));
    const SpacingClasses here = reader.Classify(i);
    const auto wordOrClosing = [](std::uint8_t k) { return k == SpacingClass::Closing || k == SpacingClass::Word; };
    const auto wordOrOpening = [](std::uint8_t k) { return k == SpacingClass::Opening || k == SpacingClass::Word; };
    // Two words with no space between them get one, as when bar is put right after foo. A closer
    // before or an opener after counts the same, while nothing is added after an opener or before
    // a closer.
    if (wordOrClosing(here[0]) && wordOrOpening(here[1])) {
        // At an object's start or end tag nothing is added, as the space could fall on either side
        // of it.
        if (ObjectTagAt(par, i))
            return result;
        (new TInsDelOperation(position.paragraph, i, {{" ", {}}}))->Execute(document);
        result.added = 1;
        return result;
    }
    int first = i, last = i;  // the spaces around the position: [first, last)
    // Only code 32 is counted; non-breaking and fixed-width spaces end the stretch and are not
    // removed.
    while (first > 0 && reader.At(first - 1) == 32)
        --first;
    while (last < reader.Length() - 1 && reader.At(last) == 32)
        ++last;
    const int before = i - first, after = last - i;
    const bool twoSpaces = reader.Options().twoSentenceSpaces;
    const auto endsSentence = [&](int at) { return at >= 0 && In(reader.Options().sentenceEnds, reader.At(at)); };
    if (wordOrClosing(reader.Classify(first)[0]) && wordOrOpening(reader.Classify(last)[1])) {
        // One space stays between the two words.
        if (before == 0) {
            // Two spaces after the end of a sentence are left when the language asks for them;
            // otherwise one space stays, so 3 lose 2.
            if (!(after == 2 && twoSpaces && endsSentence(i - 1)))
                result.removedAfter = std::max(0, after - 1);
        } else if (before == 2 && after == 0 && twoSpaces && endsSentence(first - 1)) {
            // two spaces after a sentence stay
        } else {
            // The space that stays is one of those before the position: with 2 before and 1 after,
            // 1 and 1 are removed and one is left.
            result.removedBefore = before - 1;
            result.removedAfter = after;
        }
    } else {
        // After an opener, before a closer and at the paragraph's edges all the spaces go.
        result.removedBefore = before;
        result.removedAfter = after;
    }
    bool objectTags = false;
    for (int at = first; at <= last && !objectTags; ++at)
        objectTags = ObjectTagAt(par, at);
    if (result.removedBefore + result.removedAfter == 0 || objectTags) {
        // The counts are cleared so that the caller does not shift its offsets for spaces that are
        // still there.
        result = {};
        return result;
    }
    (new TInsDelOperation(position.paragraph, i - result.removedBefore, position.paragraph, i + result.removedAfter))
        ->Execute(document);
    return result;
}

// --- note bodies ------------------------------------------------------------------------------

void SortNoteStories(TDoc& document) {
    if (document.Switch(InsertTempFlag::NoteSortSuspended) || FieldIndexOf(document).deletionDepth > 0)
        return;
    for (int story : {model::Story::Footnotes, model::Story::Endnotes}) {
        struct Body {
            DocRange reference;
            int first, count;
        };
        // Reads the bodies anew from the document; those without a linked reference, or whose
        // ranges cannot be found, are passed over.
        auto collect = [&] {
            std::vector<Body> bodies;
            for (std::uint32_t handle : document.GetNoteBodies(story)) {
                model::TField* body = model::FieldFromHandle(handle);
                DocRange range, reference;
                if (!body || !body->linked || !GetFieldRange(document, *body, range) ||
                    !GetFieldRange(document, *body->linked, reference))
                    continue;
                int last = range.end.paragraph;
                // A range that ends at offset 0 takes nothing from its last paragraph: from
                // paragraph 10 to paragraph 12, offset 0, the body has paragraphs 10 and 11, so
                // count is 2.
                if (range.end.offset == 0 && last > range.start.paragraph)
                    --last;
                bodies.push_back({reference, range.start.paragraph, last - range.start.paragraph + 1});
            }
            return bodies;
        };
        std::vector<Body> bodies = collect();
        if (bodies.size() < 2)
            continue;
        // Each pass puts the next body in reference order in its place; at most one move each.
        for (std::size_t placed = 0; placed < bodies.size(); ++placed) {
            // The bodies are taken to stand one after the other from the front one on. With that
            // at paragraph 20 and two placed bodies of 2 and 1 paragraphs, the next belongs at 23.
            int target = bodies.front().first;
            for (std::size_t k = 0; k < placed; ++k)
                target += bodies[k].count;
            auto next = std::min_element(bodies.begin() + static_cast<std::ptrdiff_t>(placed), bodies.end(),
                                         [](const Body& a, const Body& b) {
                                             return model::ComparePositions(a.reference.start, b.reference.start) < 0;
                                         });
            if (next->first != target) {
                (new TMoveParsOperation(next->first, next->count, target))->Execute(document);
                // A move shifts paragraph indices, so all ranges are read again. If the number of
                // bodies differs, the places worked out so far no longer hold and the sorting
                // ends.
                std::vector<Body> moved = collect();
                if (moved.size() != bodies.size())
                    return;
                bodies = std::move(moved);
                // Bodies stand in paragraph order again; the first `placed` are the sorted ones.
                std::sort(bodies.begin(), bodies.end(), [](const Body& a, const Body& b) { return a.first < b.first; });
            } else if (next != bodies.begin() + static_cast<std::ptrdiff_t>(placed)) {
                // The body stands at its place already and only the list has it elsewhere, so the
                // list is put right without an operation.
                std::iter_swap(next, bodies.begin() + static_cast<std::ptrdiff_t>(placed));
            }
        }
    }
}

}  // namespace editing
