/*
 * Turns a document's formatting into one marked-up string with numbered links, and keeps per
 * document what those links stand for. BuildFormattingReport creates a Report, which writes either
 * the comparison of two fragments or the sections on fonts, paragraphs, styles, language and
 * objects, taken from the document's formatting analysis. Text ranges behind links go into a table
 * in the document's RevealDocState, and the text carries just a packed index that LookupRevealLink
 * resolves later. The uniform formats, compared formats and unused styles land in one
 * RevealReportValues shared by all documents, so it describes the report built last. A changed
 * link table forces a second pass, so that text and table agree.
 */
#include "panels/RevealReport.h"

#include <algorithm>
#include <unordered_map>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "editing/fields/FieldIndex.h"
#include "editing/UndoHistory.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocAnalysis.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatDescription.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "framework/base/Consts.h"
#include "shell/Languages.h"
#include "shell/settings/Options.h"

namespace panels {

using namespace model;

namespace {

// The map is keyed by address, so entries must go when documents close; ForgetRevealStates does
// that. References to entries survive later insertions, as unordered_map guarantees, which lets a
// Report hold its state by reference while it builds.
std::unordered_map<const TDoc*, RevealDocState>& States() {
    static std::unordered_map<const TDoc*, RevealDocState> states;
    return states;
}

// A link argument packs the table's generation above a 20-bit index. With generation 3 and index 5
// it is 3 * 1048576 + 5 = 3145733.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The highest generation, 2047, fills 11 bits. Together with the 20 index bits that makes 31, so
// an argument never turns negative and LookupRevealLink can reject negative values outright.
constexpr std::uint32_t kGenerations = 2047;

// Indexed by the number GetRevealScope returns, 0 to 4; kLowerNouns must keep the same order.
constexpr const char* kNouns[5] = {"The document", "The active header", "The active footer", "The selection",
                                   "The text at current cursor position"};
constexpr const char* kLowerNouns[5] = {"the document", "the active header", "the active footer", "the selection",
                                        "the text at current cursor position"};
// The index is a section's number everywhere: the bit in expanded_, the id of the heading's link
// and the case in WriteReport. Sections 0 to 4 are written in a row, while 5 and 7 appear inside
// the objects section and 6 inside the styles section.
constexpr const char* kSectionTitles[kRevealSectionCount] = {
    "Font formatting", "Paragraph formatting", "Styles", "Language", "Objects and special characters", "Fields",
    "Unused styles", "Broken bookmark links"};
// The value type under which the analysis lists each object kind, row for row with kObjectLabels.
// A zero means that the row is not looked up among the special characters but filled from tables,
// shapes, fields or, for horizontal lines, split off the inline pictures.
constexpr int kObjectCodes[kRevealObjectKinds] = {3, 6, 8, 7, 9, 11, 12, 13, 14, 19, 18, 20, 15, 10, 0, 0, 0, 0, 0, 0, 0};
constexpr const char* kObjectLabels[kRevealObjectKinds] = {
    "section breaks", "column breaks", "page breaks", "line breaks", "tab characters", "nonbreaking spaces",
    "nonbreaking hyphens", "long dashes", "short dashes", "Em spaces", "En spaces", "thin spaces",
    "optional hyphens", "inline pictures", "floating pictures", "horizontal lines", "tables",
    "footnote references", "endnote references", "hyperlinks", "drop caps"};

const char kNbsp[] = "\xC2\xA0";

// The report's pictures in the box's shared glyph strip: 14 spellchecker available (check mark),
// 15 remove direct formatting (cross), 16 edit (ellipsis), 17 delete (cross), 18 include into
// the style (arrow up), 19 expand (plus), 20 collapse (minus).
int GlyphOf(int picture) {
    switch (picture) {
        case 14: return 0;
        case 15: return 1;
        case 16: return 11;
        case 17: return 1;
        case 18: return 2;
        case 19: return 6;
        case 20: return 7;
        default: return picture;
    }
}

// Copies the ranges out, so the result stays usable after the fragment is released.
std::vector<DocRange> RangesOf(const TCompoundFragment& fragment) {
    std::vector<DocRange> out;
    for (int i = 0; i < fragment.Count(); ++i)
        out.push_back(fragment.GetRange(i));
    return out;
}

bool SameRange(const DocRange& a, const DocRange& b) {
    return a.start.paragraph == b.start.paragraph && a.start.offset == b.start.offset &&
           a.end.paragraph == b.end.paragraph && a.end.offset == b.end.offset;
}

bool SameRanges(const std::vector<DocRange>& a, const std::vector<DocRange>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameRange(a[i], b[i]))
            return false;
    return true;
}

// The ranges as the analysis records text: a range that ends at a paragraph's start ends at the
// end of the paragraph before, one that starts at a paragraph's end starts at the next, and
// empty ranges go.
std::vector<DocRange> Normalised(TDoc& document, const TCompoundFragment& fragment) {
    // The caller's fragment is const and Normalize works in place, hence the clone, which is
    // released before the return.
    TCompoundFragment* copy = CloneFragment(fragment);
    copy->Normalize();
    std::vector<DocRange> out;
    for (DocRange r : RangesOf(*copy)) {
        // A loop rather than one step because the paragraph before may be empty. A range from 2:5
        // to 4:0 with paragraph 3 empty first ends at 3:0 and then at the end of paragraph 2.
        while (r.end.offset == 0 && r.end.paragraph > r.start.paragraph)
            MakeDocPosition(r.end.paragraph - 1, document.ParLength(r.end.paragraph - 1), r.end);
        // The mirror case at the start: 2:end to 5:3 becomes 3:0 to 5:3, and empty paragraphs
        // after it are stepped over as well.
        while (r.start.paragraph < r.end.paragraph && r.start.offset >= document.ParLength(r.start.paragraph))
            MakeDocPosition(r.start.paragraph + 1, 0, r.start);
        if (ComparePositions(r.start, r.end) >= 0)
            continue;
        // Moving the ends can make neighbours touch, so overlapping or touching ranges are joined,
        // which relies on the ranges being in document order. The end is moved only forwards,
        // otherwise a range contained in the one before would shorten it. A range ending at a
        // paragraph's end and one starting the next paragraph are different positions and stay
        // apart here.
        if (!out.empty() && ComparePositions(out.back().end, r.start) >= 0) {
            if (ComparePositions(r.end, out.back().end) > 0)
                out.back().end = r.end;
            continue;
        }
        out.push_back(r);
    }
    ReleaseFragment(copy);
    return out;
}

// Compares the text covered rather than the raw positions: a selection that runs to 5:0 equals an
// analysed range that stops at the end of paragraph 4.
bool SameFragments(TDoc& document, const TCompoundFragment& a, const TCompoundFragment& b) {
    return SameRanges(Normalised(document, a), Normalised(document, b));
}

// An unknown index, or no font manager at all, counts as installed, so that FontNote prints no
// warning about a font it could not even name.
bool FontInstalled(std::int32_t font) {
    if (!model::FontManager || font < 0 || font >= static_cast<std::int32_t>(model::FontManager->DocFonts().size()))
        return true;
    return model::FontManager->DocFont(font).installed;
}

std::u16string FontName(std::int32_t font) {
    if (!model::FontManager || font < 0 || font >= static_cast<std::int32_t>(model::FontManager->DocFonts().size()))
        return {};
    return model::FontManager->DocFont(font).name;
}

// Callers that want one half of the text pass an all-mixed format for the other half. Mixed
// attributes are the ones left out of the description, which is why the sections set an attribute
// to kMixed to keep it from being mentioned.
std::string Describe(const CharFormat& cf, const ParFormat& pf, unsigned flags) {
    std::string text;
    DescribeFormatting(cf, pf, ", ", text, flags);
    return text;
}

// The paragraph number is clamped, so a stale cursor or range end still yields a style. The
// document must have at least one paragraph, since the clamp needs an upper bound that is not
// below zero.
int StyleOfParagraph(TDoc& document, int p) {
    p = std::clamp(p, 0, document.ParagraphCount() - 1);
    return GetParFormatAttr(document.Paragraph(p)->format, ParAttr::Style);
}

// The paragraph an entry stands for: where its first range ends, or the one before a row end.
int EntryParagraph(TDoc& document, const TCompoundFragment& ranges) {
    int p = ranges.GetRange(0).end.paragraph;
    if (p > 0 && document.IsRowEndParagraph(p))
        --p;
    return p;
}

// The builder of one report.
class Report {
public:
    // The options are read once here, so one report is consistent in itself. values_ refers to the
    // shared RevealValues, and building therefore overwrites what the previous report left there.
    Report(TDoc& document, RevealDocState& state, int scope)
        : doc_(document), state_(state), scope_(scope), values_(RevealValues()) {
        const std::uint32_t flags = Options().GeneralFlags;
        wholeScope_ = (flags & kRevealWholeScopeFlag) != 0;
        directOnly_ = (flags & kRevealDirectOnlyFlag) != 0;
        expanded_ = Options().CBCats[1];
    }

    // Comparison states 1 and 2 wait for the first and second fragment, 3 shows the result, and
    // anything else gives the ordinary report. A selection of nothing but row ends has no text to
    // analyse, which matters only when the scope is not the whole text. Use a Report for one
    // Build: out_ and links are appended to and not reset.
    std::string Build() {
        switch (state_.comparison) {
            case 1: case 2: WaitingText(); break;
            case 3: ComparisonText(); break;
            default:
                if (wholeScope_ || !doc_.IsSelectionOnlyRowEnds())
                    ReportText();
                else
                    out_ += "\x0F" "The formatting information is unavailable because " + std::string(commands::ReasonText(8)) + ".";
                break;
        }
        return out_;
    }

    // Targets in the order of first use. The position in this vector is the index inside a link's
    // argument, so entries must not be reordered or removed once Target has handed one out.
    std::vector<RevealLinkTarget> links;

private:
    // ---- markup
    void LF() { out_ += '\r'; }
    // These codes have no separate off form. WaitingText, for example, writes the same character
    // before and after the words it marks, so a missing second call lets the effect run on into
    // the text that follows.
    void B() { out_ += '\x0C'; }
    void Grey() { out_ += '\x0F'; }
    void Ind() { out_ += '\x14'; }
    void Ind2() { out_ += '\x15'; }
    void Centre() { out_ += '\x16'; }
    // A colour is a decimal number between two equal marks; the empty pair written by BgDefault
    // and ColDefault goes back to the default.
    void Bg(COLORREF c) { out_ += "\x10" + std::to_string(c) + "\x10"; }
    void BgDefault() { out_ += "\x10\x10"; }
    void Col(COLORREF c) { out_ += "\x0E" + std::to_string(c) + "\x0E"; }
    void ColDefault() { out_ += "\x0E\x0E"; }
    void Img(int picture) { out_ += "\x12" + std::to_string(GlyphOf(picture)) + "\x12"; }
    // A link opens with \x01\x02, its id, optionally a colon and the argument, then \x03, and a
    // single \x01 closes it. Open(200, 3145733) gives 200:3145733 between the marks. The number is
    // joined at run time because digits placed directly after a hex escape in a literal would be
    // read as part of it.
    void Open(int id) { out_ += "\x01\x02" + std::to_string(id) + "\x03"; }
    void Open(int id, std::int32_t arg) { out_ += "\x01\x02" + std::to_string(id) + ":" + std::to_string(arg) + "\x03"; }
    // The key names a group of ranges in state_.expandedGroups. It travels in the link as text,
    // between two \x04 marks, because link arguments change with each generation while a group has
    // to stay recognisable from one report to the next.
    void OpenKey(int id, std::int32_t arg, const std::string& key) {
        Open(id, arg);
        out_ += "\x04" + key + "\x04";
    }
    void Close() { out_ += '\x01'; }
    void Link(int id, const std::string& text) {
        Open(id);
        out_ += text;
        Close();
    }
    // The nonbreaking space keeps the picture on the same line as the words it belongs to. The key
    // is empty, as these buttons are identified by id and argument alone.
    void Button(int id, std::int32_t arg, int image) {
        out_ += kNbsp;
        OpenKey(id, arg, {});
        Img(image);
        Close();
    }
    // One bit per section: the value 5, binary 101, shows sections 0 and 2 and leaves the rest
    // collapsed.
    bool Expanded(int section) const { return (expanded_ >> section) & 1; }

    // ---- link table
    std::int32_t Target(std::vector<DocRange> ranges, std::uint32_t shape = 0) {
        // Equal targets share one entry, so the several links and buttons on one fragment carry
        // the same argument. The argument uses the state's present generation, which is out of
        // date if the table turns out to have changed; BuildFormattingReport then builds the text
        // again.
        RevealLinkTarget target{std::move(ranges), shape};
        for (std::size_t i = 0; i < links.size(); ++i)
            if (links[i] == target)
                return RevealLinkArgument(state_, static_cast<int>(i));
        links.push_back(std::move(target));
        return RevealLinkArgument(state_, static_cast<int>(links.size()) - 1);
    }
    std::int32_t Target(const TCompoundFragment& fragment) { return Target(RangesOf(fragment)); }
    std::int32_t Target(const DocRange& range) { return Target(std::vector<DocRange>{range}); }

    // The key has to be the one later given to GroupExpander for the same fragment, so that the
    // count and the expander button speak of the same group.
    void CountLink(const TCompoundFragment& fragment, const std::string& key) {
        const int n = fragment.Count();
        OpenKey(200, Target(fragment), key);
        B();
        out_ += std::to_string(n);
        B();
        out_ += n == 1 ? " fragment" : " fragments";
        Close();
    }

    // ---- pieces
    void SectionHeading(int n) {
        // The link's id is the section number itself, without an argument. The title is also
        // wrapped in \x05 marks that carry the number, and the colon appears only when something
        // follows below it.
        Open(n);
        out_ += Expanded(n) ? '\x06' : '\x07';
        Close();
        B();
        out_ += "\x05\x02" + std::to_string(n) + "\x03" + kSectionTitles[n];
        if (Expanded(n))
            out_ += ":";
        B();
        out_ += '\x05';
    }

    // Writes nothing for a single range, since there is nothing to unfold. Otherwise it adds an
    // expand button (7000) or a collapse button (7001) and, when open, one numbered link per
    // range. perRange is the id of an edit button for each range, 0 for none; 9000 and 10100 also
    // bring a button that removes the formatting from that range. lineEnd asks for a closing line
    // break.
    void GroupExpander(const TCompoundFragment& fragment, const std::string& key, int perRange, bool lineEnd) {
        if (fragment.Count() <= 1)
            return;
        // The open groups live in the document's state and not in the Report, so they stay open
        // when the report is rebuilt.
        const bool open = std::find(state_.expandedGroups.begin(), state_.expandedGroups.end(), key) !=
                          state_.expandedGroups.end();
        out_ += kNbsp;
        OpenKey(open ? 7001 : 7000, 0, key);
        Img(open ? 20 : 19);
        Close();
        if (!open) {
            if (lineEnd)
                LF();
            return;
        }
        out_ += ":";
        LF();
        for (int i = 0; i < fragment.Count(); ++i) {
            const DocRange& r = fragment.GetRange(i);
            LF();
            out_ += "      ";
            Open(8000, Target(r));
            out_ += "#";
            B();
            out_ += std::to_string(i + 1);
            B();
            Close();
            if (perRange != 0)
                Button(perRange, Target(r), 16);
            if (perRange == 9000 && buttonsP_)
                Button(10000, Target(r), 15);
            if (perRange == 10100 && buttonsP_)
                Button(10200, Target(r), 15);
        }
        if (lineEnd)
            LF();
    }

    // When the font is the sole attribute described, the text before the note is just the font, so
    // the short wording is enough. With other attributes present the note has to name the font it
    // means. The loop skips slot 0, which it takes to be the font.
    void FontNote(const CharFormat& c) {
        if (c[CharSlot::Font] == kMixed || FontInstalled(c[CharSlot::Font]))
            return;
        bool only = true;
        for (int s = 1; s < CharSlot::Count; ++s)
            if (c[s] != kMixed)
                only = false;
        out_ += " ";
        Col(commands::ChromeWarningColor);
        if (only)
            out_ += "(unavailable on this system)";
        else
            out_ += "(the \"" + WideToUtf8(FontName(c[CharSlot::Font])) + "\" font is unavailable on this system)";
        ColDefault();
    }

    void SpellcheckerMark(int language) {
        if (proofing::SpellcheckManagerExists() &&
            proofing::SpellcheckManager().HasSpellchecker(static_cast<DWORD>(language))) {
            Img(14);
            out_ += kNbsp;
        }
    }

    // ---- comparison
    void WaitingText() {
        // State 1 has no fragment yet; state 2 already holds compared[0], which is offered as a
        // link so that the user can find it again.
        if (state_.comparison == 1) {
            LF();
            out_ += "Please select the ";
            B();
            out_ += "first fragment";
            B();
            out_ += " in the document whose formatting you would like to compare, then click the ";
        } else {
            LF();
            out_ += "The ";
            Open(200, Target(state_.compared[0]));
            out_ += "first selection fragment";
            Close();
            out_ += " has been recorded.";
            LF();
            LF();
            out_ += "Please select the ";
            B();
            out_ += "second fragment";
            B();
            out_ += " in the document whose formatting you would like to compare to the previously selected fragment, "
                    "then click the ";
        }
        B();
        out_ += "OK";
        B();
        out_ += " button below.";
        LF();
        LF();
        out_ += "Or click the ";
        B();
        out_ += "Cancel";
        B();
        out_ += " button below to cancel comparing formatting.";
        LF();
        LF();
        LF();
        Centre();
        LF();
        B();
        // OK becomes a link only while there is a selection with real text in it; otherwise the
        // same words are written grey and cannot be clicked. The text thus depends on the
        // selection and has to be rebuilt when the selection changes.
        if (doc_.HasSelection() && !doc_.IsSelectionOnlyRowEnds()) {
            Link(20000, "[    OK    ]");
        } else {
            Grey();
            out_ += "[    OK    ]";
            Grey();
        }
        out_ += "       ";
        Link(20001, "[  Cancel  ]");
        Centre();
        B();
        LF();
        LF();
    }

    void FragmentLink(int which, const std::string& text) {
        Open(200, Target(state_.compared[which]));
        out_ += text;
        B();
        out_ += "#" + std::to_string(which + 1);
        B();
        Close();
    }

    void ComparisonText() {
        // The formats are read from the document again at each build, from the ranges kept in
        // state_.compared, so formatting applied by the page itself shows up in the next text.
        for (int i = 0; i < 2; ++i) {
            TCompoundFragment* f = AcquireFragment();
            f->SetCount(0);
            for (const DocRange& r : state_.compared[i])
                InsertFragmentRange(*f, f->Count(), r);
            // The attribute queries below need at least one range, so an empty record is replaced
            // by the empty range at the document's start.
            if (f->Count() == 0)
                f->SetSingleRange(0, 0, 0, 0);
            doc_.GetFragmentCharAttrs(*f, values_.comparedChar[i]);
            doc_.GetFragmentParFormat(*f, values_.comparedPar[i]);
            ReleaseFragment(f);
            // Character style, language and the paragraph attributes from List to Collapsed do not
            // take part in the comparison. Setting them to kMixed on both sides makes them equal
            // and keeps them out of the descriptions. HasMixedCharAttrs and HasMixedParAttrs skip
            // the same attributes, and a change here must be made there too.
            values_.comparedChar[i][CharSlot::CharStyle] = kMixed;
            values_.comparedChar[i][CharSlot::Language] = kMixed;
            for (int n = ParAttr::List; n <= ParAttr::Collapsed; ++n)
                SetParFormatAttr(values_.comparedPar[i], n, kMixed);
        }
        const CharFormat* c = values_.comparedChar;
        const ParFormat* p = values_.comparedPar;
        bool charsEqual = true;
        for (int s = 0; s < CharSlot::Count; ++s)
            charsEqual = charsEqual && c[0][s] == c[1][s];
        // Comparing the bytes of the paragraph formats works because the ignored attributes were
        // overwritten with the same value on both sides just above.
        if (charsEqual && std::equal(std::begin(p[0].bytes), std::end(p[0].bytes), std::begin(p[1].bytes))) {
            LF();
            out_ += "The selected ";
            FragmentLink(0, std::string("fragment") + kNbsp);
            out_ += " and ";
            FragmentLink(1, std::string("fragment") + kNbsp);
            out_ += " are identically formatted.";
        } else {
            LF();
            B();
            out_ += "Formatting differences:";
            B();
            // Each side is described by what differs from the other. If both are bold, one at 12
            // points and the other at 14, bold is blanked out on both sides and only the two sizes
            // are mentioned.
            for (int i = 0; i < 2; ++i) {
                const int j = 1 - i;
                CharFormat dc = c[i];
                ParFormat dp = p[i];
                for (int s = 0; s < CharSlot::Count; ++s)
                    if (dc[s] == c[j][s])
                        dc[s] = kMixed;
                for (int n = 0; n < ParAttr::Count; ++n)
                    if (GetParFormatAttr(dp, n) == GetParFormatAttr(p[j], n))
                        SetParFormatAttr(dp, n, kMixed);
                const std::string chars = Describe(dc, AllMixedParFormat(), 14);
                const std::string pars = Describe(AllMixedCharFormat(), dp, 14);
                std::string style;
                if (!IsParFormatAttrMixed(dp, ParAttr::Style))
                    style = WideToUtf8(RevealStyleName(doc_, GetParFormatAttr(dp, ParAttr::Style)));
                // Reached when the attributes that differ are all mixed on this side: there is no
                // single value to name or to apply to the other fragment.
                if (chars.empty() && pars.empty() && style.empty())
                    continue;
                LF();
                LF();
                out_ += "The ";
                FragmentLink(i, "fragment ");
                out_ += " is formatted with ";
                const std::int32_t arg = Target(state_.compared[i]);
                bool first = true;
                auto part = [&](int id, const std::string& text) {
                    if (!first)
                        out_ += ", ";
                    first = false;
                    Open(id, arg);
                    out_ += text;
                    Close();
                };
                if (!chars.empty())
                    part(5000, chars);
                if (!pars.empty())
                    part(6350, pars);
                if (!style.empty())
                    part(70, "the \"" + style + "\" style");
                out_ += ".";
                Ind2();
                LF();
                LF();
                // The argument is the number of the source fragment, 1 or 2, and not an index into
                // the link table, so it must not go through LookupRevealLink.
                Open(20005, i + 1);
                B();
                out_ += "Apply the above formatting to the fragment #" + std::to_string(j + 1) + ".";
                B();
                Close();
                Ind2();
            }
            // Asked of the full formats c and p, not of the reduced dc and dp, where kMixed can
            // also mean that both sides agree.
            const bool mixed0 = HasMixedCharAttrs(c[0]) || HasMixedParAttrs(p[0]);
            const bool mixed1 = HasMixedCharAttrs(c[1]) || HasMixedParAttrs(p[1]);
            if (mixed0 && mixed1) {
                LF();
                LF();
                out_ += "Note that both selected fragments include differently formatted subfragments.";
            } else if (mixed0 || mixed1) {
                LF();
                LF();
                out_ += "Note that the selected ";
                FragmentLink(mixed0 ? 0 : 1, std::string("fragment") + kNbsp);
                out_ += " includes differently formatted subfragments.";
            }
        }
        Centre();
        LF();
        LF();
        LF();
        LF();
        B();
        Link(20001, "[  Close  ]");
        B();
        Centre();
        LF();
        LF();
    }

    // ---- the report proper
    void ReportText() {
        // analysed_ is acquired here and released at the end, so the section methods may use it
        // only while WriteReport runs.
        analysed_ = RevealAnalysedFragment(doc_);
        RevealSwitches& switches = RevealFormattingSwitches();
        switches.directOnly = directOnly_;
        switches.wholeText = wholeScope_;
        // Bit 0 is the direct-only switch and bit 1 the whole-text switch, so both together give
        // 3.
        const std::uint32_t switchBits = (directOnly_ ? 1u : 0u) | (wholeScope_ ? 2u : 0u);
        const std::uint64_t edits = editing::EditStateKey(doc_);
        // Earlier analysis results are dropped when the document was edited or a switch changed
        // since they were made. A mere change of the analysed fragment does not drop them, and the
        // second pass of BuildFormattingReport finds both keys unchanged. The switches have to be
        // set and stale results forgotten before BuildRevealedFormatting runs.
        if (state_.analysedEdits != edits || state_.analysedSwitches != switchBits) {
            doc_.revealedFormatting.Forget();
            state_.analysedEdits = edits;
            state_.analysedSwitches = switchBits;
        }
        doc_.BuildRevealedFormatting(*analysed_);
        LF();
        Open(50);
        out_ += directOnly_ ? '\x09' : '\x08';
        Close();
        out_ += "Report only direct formatting (i.e. the formatting that doesn't match the formatting of the "
                "corresponding paragraph styles)";
        WriteReport();
        ReleaseFragment(analysed_);
        analysed_ = nullptr;
    }

    const TRevealedFormatting& List(int n) const { return doc_.revealedFormatting.lists[n]; }

    void WriteReport() {
        // Both formats start all mixed and receive just those values whose ranges cover the entire
        // analysed text. If all of it is bold and half of it red, bold is entered and the colour
        // stays mixed. The sections must come after this, since they read these formats.
        values_.uniformChar = AllMixedCharFormat();
        values_.uniformPar = AllMixedParFormat();
        const TRevealedFormatting& chars = List(RevealedList::Character);
        for (int i = 0; i < chars.Count(); ++i)
            if (SameFragments(doc_, *chars.ValueRanges[i], *analysed_))
                values_.uniformChar[chars.ValueTypes[i]] = chars.ValueKeys[i];
        const TRevealedFormatting& pars = List(RevealedList::Paragraph);
        for (int i = 0; i < pars.Count(); ++i)
            if (SameFragments(doc_, *pars.ValueRanges[i], *analysed_))
                SetParAttrWithExtra(values_.uniformPar, pars, i);
        // Computed once for the whole report: the direct-only blocks of both formatting sections
        // and the styles section walk this list.
        used_ = CollectUsedStyles(doc_, RangesOf(*analysed_), true);
        for (int n = 0; n <= 4; ++n) {
            if (!out_.empty())
                LF();
            LF();
            out_ += '\x11';
            LF();
            SectionHeading(n);
            // The method of a collapsed section does not run, so the state it would fill, such as
            // state_.objects, stays as an earlier build left it.
            if (!Expanded(n))
                continue;
            LF();
            switch (n) {
                case 0: FormattingSection(false); break;
                case 1: FormattingSection(true); break;
                case 2: StylesSection(); break;
                case 3: LanguageSection(); break;
                default: ObjectsSection(); break;
            }
        }
        LF();
        LF();
    }

    // Attribute n of entry i, with the first-line indent or line-spacing rule of its first paragraph.
    void SetParAttrWithExtra(ParFormat& format, const TRevealedFormatting& pars, int i) {
        const int n = pars.ValueTypes[i];
        SetParFormatAttr(format, n, pars.ValueKeys[i]);
        if (n == ParAttr::LeftIndent || n == ParAttr::LineSpacing) {
            const int extra = n == ParAttr::LeftIndent ? ParAttr::FirstIndent : ParAttr::LineSpacingMultiple;
            // An entry may span several paragraphs, and the accompanying value is taken from the
            // first. The clamp guards against a position past the last paragraph.
            const int p = std::clamp(pars.ValueRanges[i]->GetRange(0).start.paragraph, 0, doc_.ParagraphCount() - 1);
            CopyParFormatAttr(format, extra, doc_.Paragraph(p)->format);
        }
    }

    // The fragment of the paragraphs of a style within the analysed text.
    TCompoundFragment* StyleFragment(int style) {
        // The caller has to release the result. It is empty when the analysed text touches
        // paragraphs of this style without covering any of their text, and StylesSection has a
        // wording for that.
        TCompoundFragment* f = AcquireFragment();
        f->SetCount(0);
        for (int i = 0; i < analysed_->Count(); ++i) {
            const DocRange& r = analysed_->GetRange(i);
            const int last = std::min(r.end.paragraph, doc_.ParagraphCount() - 1);
            for (int p = std::max(0, r.start.paragraph); p <= last; ++p) {
                if (doc_.IsRowEndParagraph(p) || doc_.IsInCoveredMergedCell(p) || StyleOfParagraph(doc_, p) != style)
                    continue;
                const int start = p == r.start.paragraph ? r.start.offset : 0;
                const int end = p == r.end.paragraph ? std::min(r.end.offset, doc_.ParLength(p)) : doc_.ParLength(p);
                // Empty pieces are dropped, except a piece at offset 0 within a range of several
                // paragraphs. An empty paragraph in the middle of the text is thereby kept and
                // does not split the run around it.
                if (start >= end && !(start == 0 && end == 0 && r.start.paragraph != r.end.paragraph))
                    continue;
                // Consecutive paragraphs of the style grow into one range, so the count shows runs
                // and not paragraphs: paragraph 3 with 10 characters and paragraph 4 with 7 become
                // 3:0 to 4:7, one fragment.
                if (f->Count() > 0) {
                    DocRange& prev = f->Last();
                    // Row-end paragraphs were skipped above and would look like a gap, so the
                    // search for the paragraph before steps back over them. The story test then
                    // prevents joining the end of one story to the start of the next.
                    int q = p - 1;
                    while (q > prev.end.paragraph && doc_.IsRowEndParagraph(q))
                        --q;
                    if (start == 0 && prev.end.paragraph == q && prev.end.offset == doc_.ParLength(q) &&
                        doc_.GetStoryOfParagraph(q) == doc_.GetStoryOfParagraph(p)) {
                        MakeDocPosition(p, end, prev.end);
                        continue;
                    }
                }
                DocRange added{};
                MakeDocPosition(p, start, added.start);
                MakeDocPosition(p, end, added.end);
                InsertFragmentRange(*f, f->Count(), added);
            }
        }
        return f;
    }

    // Sections 0 and 1.
    void FormattingSection(bool paragraphs) {
        // One method writes both the font and the paragraph section. Without direct-only it first
        // names what the entire text has in common and then lists the values that cover part of
        // it. With direct-only it writes one block per used paragraph style. At the cursor the
        // block holds plain descriptions without links or buttons.
        const int listIndex = paragraphs ? RevealedList::Paragraph : RevealedList::Character;
        const TRevealedFormatting& list = List(listIndex);
        const char* noun = kNouns[scope_];
        bool uniformLine = false;
        if (!directOnly_) {
            std::string desc;
            if (!paragraphs) {
                // Values equal to the default are not worth a mention, so they are set to mixed in
                // a copy. The loop starts at slot 2, which means slots 0 and 1 are named even at
                // their default; paragraph attributes 2, 3 and 5 are exempt in the same way.
                // Language is blanked because it has its own section, as the paragraph style has.
                CharFormat u = values_.uniformChar;
                const CharFormat& d = DefaultCharFormat();
                for (int s = 2; s <= 21; ++s)
                    if (u[s] == d[s])
                        u[s] = kMixed;
                u[CharSlot::Language] = kMixed;
                desc = Describe(u, AllMixedParFormat(), 12);
                if (!desc.empty()) {
                    LF();
                    out_ += std::string(noun) + " is formatted with ";
                    Link(4900, desc);
                    FontNote(u);
                    out_ += ".";
                    uniformLine = true;
                }
            } else {
                ParFormat u = values_.uniformPar;
                const ParFormat& d = DefaultParFormat();
                for (int n = 0; n < ParAttr::Count; ++n)
                    if (n != 2 && n != 3 && n != 5 && GetParFormatAttr(u, n) == GetParFormatAttr(d, n))
                        SetParFormatAttr(u, n, kMixed);
                SetParFormatAttr(u, ParAttr::Style, kMixed);
                desc = Describe(AllMixedCharFormat(), u, 12);
                if (!desc.empty()) {
                    LF();
                    out_ += std::string(noun) + " is formatted with ";
                    Link(6250, desc);
                    out_ += ".";
                    uniformLine = true;
                }
            }
        }
        // Buttons that change formatting need real text to act on, so they appear for the whole
        // scope or a selection but not at a bare cursor. Without direct-only both flags are false
        // and the plain "includes:" list is written.
        buttonsP_ = directOnly_ && (wholeScope_ || doc_.HasSelection());
        const bool atCursor = directOnly_ && !(wholeScope_ || doc_.HasSelection());
        // Without direct-only there is no division by style, and one dummy entry with style -1
        // makes the loop run exactly once.
        std::vector<std::pair<std::u16string, int>> iterations;
        if (directOnly_)
            iterations = used_;
        else
            iterations.push_back({u"", -1});
        const int excluded = paragraphs ? static_cast<int>(ParAttr::Style) : static_cast<int>(CharSlot::Language);
        int k = 0;
        for (const auto& [styleName, s] : iterations) {
            const std::string name = WideToUtf8(styleName);
            std::vector<int> g;
            for (int i = 0; i < list.Count(); ++i) {
                if (list.ValueTypes[i] == excluded || (!paragraphs && list.ValueTypes[i] == CharSlot::CharStyle))
                    continue;
                // With direct-only an entry belongs to the style of the paragraph where its first
                // range ends. Otherwise entries that cover the entire analysed text are left out
                // here, because the uniform formats already hold them.
                if (directOnly_ ? StyleOfParagraph(doc_, EntryParagraph(doc_, *list.ValueRanges[i])) == s
                                : !SameFragments(doc_, *list.ValueRanges[i], *analysed_))
                    g.push_back(i);
            }
            // Sorting by attribute and then by value puts equal attributes next to each other,
            // which the banding below depends on. Fonts are compared by name because their key is
            // merely an index into the font table.
            std::stable_sort(g.begin(), g.end(), [&](int a, int b) {
                const int ta = list.ValueTypes[a], tb = list.ValueTypes[b];
                if (ta != tb)
                    return ta < tb;
                if (!paragraphs && ta == CharSlot::Font)
                    return CompareTextW(FontName(list.ValueKeys[a]), FontName(list.ValueKeys[b])) < 0;
                return list.ValueKeys[a] < list.ValueKeys[b];
            });
            // Skipped before k is counted, so k is the number of blocks actually written, and k ==
            // 0 after the loop means that no direct formatting was found.
            if (g.empty())
                continue;
            if (uniformLine)
                LF();
            const int styleLink = paragraphs ? 63 : 62;
            TCompoundFragment* f = nullptr;
            if (buttonsP_) {
                if (k > 0)
                    LF();
                f = StyleFragment(s);
                CharFormat a = AllMixedCharFormat();
                ParFormat ap = AllMixedParFormat();
                bool any = false;
                // The predicate also collects. Entries that cover all the text of the style's
                // paragraphs leave g and are gathered in a or ap, to be reported as one
                // description under "entirely formatted"; what stays in g is the partial
                // formatting listed afterwards.
                std::erase_if(g, [&](int i) {
                    if (!SameFragments(doc_, *list.ValueRanges[i], *f))
                        return false;
                    if (paragraphs)
                        SetParAttrWithExtra(ap, list, i);
                    else
                        a[list.ValueTypes[i]] = list.ValueKeys[i];
                    any = true;
                    return true;
                });
                const std::int32_t fArg = Target(*f);
                LF();
                Bg(GetAlternateRowColour());
                LF();
                out_ += "The ";
                B();
                Open(styleLink, s);
                out_ += name;
                Close();
                B();
                out_ += " ";
                Open(10500, fArg);
                out_ += "paragraphs";
                Close();
                if (!any) {
                    out_ += " include fragments with direct formatting:";
                    LF();
                    LF();
                    Bg(commands::BarBackground);
                    Ind();
                } else {
                    out_ += " are ";
                    Col(commands::ChromeWarningColor);
                    out_ += "entirely formatted";
                    ColDefault();
                    out_ += " with the following direct formatting:";
                    LF();
                    LF();
                    Bg(commands::BarBackground);
                    Ind();
                    LF();
                    Open(paragraphs ? 6400 : 5100, fArg);
                    out_ += paragraphs ? Describe(AllMixedCharFormat(), ap, 14) : Describe(a, AllMixedParFormat(), 14);
                    Close();
                    if (!paragraphs)
                        FontNote(a);
                    Button(paragraphs ? 6100 : 6000, fArg, 15);
                    Button(paragraphs ? 6220 : 6200, fArg, 18);
                    Ind();
                    if (!g.empty()) {
                        LF();
                        LF();
                        out_ += "The ";
                        B();
                        out_ += name;
                        B();
                        out_ += " paragraphs are also partially formatted with the following direct formatting:";
                        LF();
                        Ind();
                    }
                }
            } else if (atCursor) {
                LF();
                out_ += "There is the following direct formatting at current cursor position:";
                LF();
                LF();
            } else {
                LF();
                out_ += std::string(noun) + " includes:";
                LF();
            }
            int block = 0;
            for (std::size_t i = 0; i < g.size(); ++i) {
                if (i > 0) {
                    // In the plain list a new attribute starts a new background band, alternating
                    // from the second attribute on: alternate colour for block 0, bar colour for
                    // block 1 and so on. Looking at g[i - 1] is valid because groups there have
                    // exactly one entry.
                    if (directOnly_ || list.ValueTypes[g[i]] == list.ValueTypes[g[i - 1]]) {
                        LF();
                    } else {
                        LF();
                        LF();
                        Bg(block % 2 == 0 ? GetAlternateRowColour() : commands::BarBackground);
                        ++block;
                    }
                }
                const TCompoundFragment& groupFragment = *list.ValueRanges[g[i]];
                std::size_t groupEnd = i + 1;
                // Attributes lying on exactly the same text are reported together. Each match is
                // rotated to the end of the group without disturbing the order of the others: if
                // the third of A, B, C, D matches A, the order becomes A, C, B, D and groupEnd is
                // 2. groupFragment refers to the analysis list and not to g, so it stays valid
                // through the rotation.
                if (directOnly_) {
                    for (std::size_t m = i + 1; m < g.size(); ++m)
                        if (SameFragments(doc_, *list.ValueRanges[g[m]], groupFragment)) {
                            std::rotate(g.begin() + static_cast<std::ptrdiff_t>(groupEnd), g.begin() + static_cast<std::ptrdiff_t>(m),
                                        g.begin() + static_cast<std::ptrdiff_t>(m) + 1);
                            ++groupEnd;
                        }
                }
                CharFormat c = AllMixedCharFormat();
                ParFormat cp = AllMixedParFormat();
                for (std::size_t m = i; m < groupEnd; ++m) {
                    if (paragraphs)
                        SetParAttrWithExtra(cp, list, g[m]);
                    else
                        c[list.ValueTypes[g[m]]] = list.ValueKeys[g[m]];
                }
                const std::string desc = paragraphs ? Describe(AllMixedCharFormat(), cp, 14) : Describe(c, AllMixedParFormat(), 14);
                // The style's name is part of the key with direct-only, so that the same
                // formatting found under two styles can be expanded separately.
                const std::string key = std::string(paragraphs ? "par/" : "font/") + desc + "/" + (directOnly_ ? name : "");
                const std::int32_t arg = Target(groupFragment);
                if (!atCursor) {
                    LF();
                    CountLink(groupFragment, key);
                    out_ += " formatted with ";
                    Link(paragraphs ? 6350 : 5000, arg, desc);
                    if (!paragraphs)
                        FontNote(c);
                } else {
                    out_ += desc;
                    if (!paragraphs)
                        FontNote(c);
                    out_ += ".";
                }
                if (buttonsP_) {
                    Button(paragraphs ? 6100 : 6000, arg, 15);
                    Button(paragraphs ? 6220 : 6200, arg, 18);
                }
                GroupExpander(groupFragment, key, paragraphs ? 10100 : 9000, false);
                // Together with the loop's own increment this continues at the first entry after
                // the group.
                i = groupEnd - 1;
            }
            if (buttonsP_)
                Ind();
            if (f)
                ReleaseFragment(f);
            ++k;
        }
        if (directOnly_ && k == 0) {
            Grey();
            LF();
            if (paragraphs)
                out_ += std::string("No direct paragraph formatting. The paragraph formatting of ") + kLowerNouns[scope_] +
                        " completely corresponds to the paragraph formatting of the associated paragraph style(s).";
            else
                out_ += std::string("No direct font formatting. The font formatting of ") + kLowerNouns[scope_] +
                        " completely corresponds to the font formatting of the associated paragraph style(s).";
            Grey();
        }
        BgDefault();
    }

    void Link(int id, std::int32_t arg, const std::string& text) {
        Open(id, arg);
        out_ += text;
        Close();
    }

    void StylesSection() {
        if (wholeScope_ || doc_.HasSelection()) {
            LF();
            out_ += std::string(kNouns[scope_]) + " includes:";
            LF();
            bool first = true;
            for (const auto& [styleName, s] : used_) {
                if (!first)
                    LF();
                first = false;
                // Links with a fragment, like 70, take a table argument, while 60 takes the
                // style's index. The two kinds of number must not be swapped between ids.
                TCompoundFragment* f = StyleFragment(s);
                const std::string key = "style/" + std::to_string(s);
                LF();
                if (f->Count() > 0) {
                    CountLink(*f, key);
                    out_ += " formatted with the ";
                    Open(70, Target(*f));
                } else {
                    // The style's only paragraph is touched at its very start: no text to name.
                    out_ += "Formatted with the ";
                    Open(60, s);
                }
                B();
                out_ += WideToUtf8(styleName);
                B();
                Close();
                out_ += " style";
                GroupExpander(*f, key, 71, false);
                ReleaseFragment(f);
            }
        } else {
            // At a cursor there is no fragment to count, so the style of the cursor's paragraph is
            // named alone.
            const int s = StyleOfParagraph(doc_, doc_.cursor.paragraph);
            LF();
            out_ += "The text at the current cursor position is formatted with the ";
            B();
            Link(60, s, WideToUtf8(RevealStyleName(doc_, s)));
            B();
            out_ += " style.";
        }
        // Unused styles are determined for the entire document, whatever the scope of the report
        // is.
        UnusedStyles();
    }

    void UnusedStyles() {
        // The zeroed start makes this one range from 0:0 to the end of the last paragraph. The
        // method needs a style list, as it dereferences the pointer below.
        std::vector<DocRange> all;
        if (doc_.ParagraphCount() > 0) {
            DocRange r{};
            MakeDocPosition(doc_.ParagraphCount() - 1, doc_.ParLength(doc_.ParagraphCount() - 1), r.end);
            all.push_back(r);
        }
        auto unused = CollectUsedStyles(doc_, all, false);
        const TStyleList& styles = *doc_.styleList;
        // A style another (kept) style is based on stays.
        std::vector<bool> listed(static_cast<std::size_t>(styles.Count()), false);
        for (const auto& u : unused)
            listed[static_cast<std::size_t>(u.second)] = true;
        // Chains are followed from kept styles only. If style 3 is used and based on 2, which is
        // based on 1, both 1 and 2 leave the list; if 5 is based on 4 and neither is used, both
        // stay listed. Character styles are not reported by CollectUsedStyles, so they count as
        // kept and protect their bases too.
        std::vector<bool> base(listed.size(), false);
        for (int i = 0; i < styles.Count(); ++i) {
            if (listed[static_cast<std::size_t>(i)])
                continue;
            std::vector<std::int32_t> chain;
            CollectBasedOnChain(styles, i, chain);
            for (std::int32_t b : chain)
                if (b >= 0 && b < styles.Count() && b != i)
                    base[static_cast<std::size_t>(b)] = true;
        }
        std::erase_if(unused, [&](const auto& u) { return base[static_cast<std::size_t>(u.second)]; });
        // Stored before the early returns, so the shared values hold the current list even when it
        // is empty or its section is collapsed.
        values_.unusedStyles = unused;
        if (unused.empty())
            return;
        LF();
        LF();
        out_ += "   ";
        SectionHeading(6);
        if (!Expanded(6))
            return;
        LF();
        Ind2();
        for (const auto& [name, u] : unused) {
            LF();
            B();
            Link(61, u, WideToUtf8(name));
            B();
            // Style 0 is listed but gets no delete button, and the link for deleting all is left
            // out when style 0 is the only one listed.
            if (u != 0)
                Button(65, u, 17);
        }
        if (!(unused.size() == 1 && unused[0].second == 0)) {
            LF();
            LF();
            Link(66, "Delete all unused styles");
        }
        Ind2();
    }

    void LanguageSection() {
        const std::int32_t uniform = values_.uniformChar[CharSlot::Language];
        // A mixed value here means that no language covers the whole analysed text, so the
        // languages are listed one by one, ordered by name. If the analysis found none at all, the
        // section stays empty below its heading.
        if (uniform == kMixed) {
            const TRevealedFormatting& chars = List(RevealedList::Character);
            std::vector<std::pair<std::string, int>> langs;
            for (int i = 0; i < chars.Count(); ++i)
                if (chars.ValueTypes[i] == CharSlot::Language)
                    langs.push_back({LanguageName(chars.ValueKeys[i]), i});
            std::stable_sort(langs.begin(), langs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            if (langs.empty())
                return;
            LF();
            out_ += std::string(kNouns[scope_]) + " includes:";
            LF();
            bool first = true;
            for (const auto& [name, i] : langs) {
                if (!first)
                    LF();
                first = false;
                const TCompoundFragment& f = *chars.ValueRanges[i];
                const std::string key = "lang/" + name;
                LF();
                CountLink(f, key);
                out_ += " associated with the ";
                Open(12000, Target(f));
                SpellcheckerMark(chars.ValueKeys[i]);
                out_ += name;
                Close();
                out_ += " language";
                GroupExpander(f, key, 13000, false);
            }
        } else {
            LF();
            out_ += std::string(kNouns[scope_]) + " is marked as belonging to the ";
            Open(11000);
            SpellcheckerMark(uniform);
            out_ += LanguageName(uniform);
            Close();
            out_ += " language.";
        }
    }

    static std::string LanguageName(int language) {
        std::string name = WideToUtf8(GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language)));
        std::string out;
        // Spaces become nonbreaking ones so that a language name of several words is not split
        // across two lines.
        for (char ch : name) {
            if (ch == ' ')
                out += kNbsp;
            else
                out += ch;
        }
        return out;
    }

    void ObjectLine(int id, const std::string& label, int count) {
        LF();
        out_ += "   ";
        Open(id);
        out_ += label + ": ";
        B();
        out_ += std::to_string(count);
        B();
        Close();
    }

    // Fields whose range cannot be determined are left out, so the result may be shorter than the
    // list passed in.
    std::vector<DocRange> ObjectRanges(const std::vector<TField*>& objects) {
        std::vector<DocRange> out;
        for (TField* object : objects) {
            DocRange r{};
            if (editing::GetFieldRange(doc_, *object, r))
                out.push_back(r);
        }
        return out;
    }

    // The fragment belongs to the caller, which has to release it.
    TCompoundFragment* FragmentOf(const std::vector<DocRange>& ranges) {
        TCompoundFragment* f = AcquireFragment();
        f->SetCount(0);
        for (const DocRange& r : ranges)
            InsertFragmentRange(*f, f->Count(), r);
        return f;
    }

    void Expander(const std::vector<DocRange>& ranges, const std::string& key) {
        TCompoundFragment* f = FragmentOf(ranges);
        GroupExpander(*f, key, 0, true);
        ReleaseFragment(f);
    }

    // Whether the character at the position is a horizontal rule.
    bool IsHorizontalRuleAt(int p, int offset) {
        if (p < 0 || p >= doc_.ParagraphCount())
            return false;
        bool rule = false;
        // The callback returns true while the tag may still come and false once it is past the
        // offset or the shape there has been examined. Stopping at the first tag beyond the offset
        // relies on tags being in text order. A handle that resolves to no shape leaves the answer
        // false.
        ForEachParagraphTag(*doc_.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (chars > offset)
                return false;
            if (chars == offset && type == TagType::Shape) {
                const TShape* shape = LookupModelObjectAs<TShape>(value, ModelObjectKind::Shape);
                rule = shape && shape->IsHorizontalRule();
                return false;
            }
            return true;
        });
        return rule;
    }

    void ObjectsSection() {
        // LookupLinkFragment answers from these lists when a link is used, so they are emptied
        // first and describe this build alone.
        for (auto& o : state_.objects)
            o.clear();
        state_.objectCache.clear();
        state_.brokenLinks.clear();
        bool found = false;
        const TRevealedFormatting& specials = List(RevealedList::Special);
        const FormattingAnalysis& analysis = doc_.revealedFormatting;
        for (int j = 0; j < kRevealObjectKinds; ++j) {
            if (kObjectCodes[j] == 0)
                continue;
            for (int i = 0; i < specials.Count(); ++i)
                if (specials.ValueTypes[i] == kObjectCodes[j]) {
                    state_.objects[static_cast<std::size_t>(j)] = RangesOf(*specials.ValueRanges[i]);
                    found = true;
                    break;
                }
        }
        // Horizontal rules are inline shapes of their own row.
        {
            auto& inlineShapes = state_.objects[13];
            auto& rules = state_.objects[15];
            // Rules arrive among the inline pictures and are moved from row 13 to row 15 before
            // any row is counted, so that they do not appear in both.
            std::erase_if(inlineShapes, [&](const DocRange& r) {
                if (!IsHorizontalRuleAt(r.start.paragraph, r.start.offset))
                    return false;
                rules.push_back(r);
                return true;
            });
        }
        if (!analysis.analysedTables.empty()) {
            state_.objects[16] = analysis.analysedTables;
            found = true;
        }
        for (int j = 0; j < kRevealObjectKinds; ++j) {
            const auto& ranges = state_.objects[static_cast<std::size_t>(j)];
            if (!ranges.empty()) {
                ObjectLine(1000 + j, kObjectLabels[j], static_cast<int>(ranges.size()));
                Expander(ranges, "obj/" + std::to_string(j));
            }
            // Floating pictures follow the inline ones but are known by shape handle and not by
            // text range. Row 14 of state_.objects therefore stays empty, the line has its own id
            // 4100, and the expander is written out here because GroupExpander works on ranges.
            if (j == 13 && !analysis.analysedShapes.empty()) {
                const int n = static_cast<int>(analysis.analysedShapes.size());
                ObjectLine(4100, kObjectLabels[14], n);
                if (n > 1) {
                    const bool open = std::find(state_.expandedGroups.begin(), state_.expandedGroups.end(),
                                                std::string("shapes")) != state_.expandedGroups.end();
                    out_ += kNbsp;
                    OpenKey(open ? 7001 : 7000, 0, "shapes");
                    Img(open ? 20 : 19);
                    Close();
                    if (open) {
                        out_ += ":";
                        LF();
                        for (int k = 0; k < n; ++k) {
                            LF();
                            out_ += "      ";
                            // With no ranges, the shape handle alone distinguishes the target;
                            // without it the links of all floating pictures would share one table
                            // entry.
                            Open(4101, Target({}, analysis.analysedShapes[static_cast<std::size_t>(k)]));
                            out_ += "#";
                            B();
                            out_ += std::to_string(k + 1);
                            B();
                            Close();
                        }
                    }
                }
                LF();
                found = true;
            }
        }
        // Document objects: notes, drop caps, hyperlinks and the other fields.
        std::vector<TField*> footnotes, endnotes, dropCaps;
        std::vector<std::pair<int, std::vector<TField*>>> fields;
        // A handle that no longer resolves to a field is skipped. Ordinary fields are grouped by
        // field code, in the order in which the codes first turn up.
        for (std::uint32_t handle : analysis.analysedFields) {
            TField* field = FieldFromHandle(handle);
            if (!field)
                continue;
            if (field->kind == FieldKind::NoteReference) {
                (field->endnote ? endnotes : footnotes).push_back(field);
            } else if (field->kind == FieldKind::DropCap) {
                dropCaps.push_back(field);
            } else if (field->kind == FieldKind::Field) {
                auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& e) { return e.first == field->fieldCode; });
                if (it == fields.end())
                    fields.push_back({field->fieldCode, {field}});
                else
                    it->second.push_back(field);
            }
        }
        auto noteLine = [&](int index, const std::vector<TField*>& objects) {
            if (objects.empty())
                return;
            std::vector<DocRange> ranges = ObjectRanges(objects);
            // Rows 17, 18 and 20 of state_.objects are not filled; their ranges go into the cache
            // under the link's id, and LookupLinkFragment looks these three ids up there.
            state_.objectCache.push_back({1000 + index, ranges});
            ObjectLine(1000 + index, kObjectLabels[index], static_cast<int>(objects.size()));
            if (objects.size() > 1)
                Expander(ranges, "obj/" + std::to_string(index));
            found = true;
        };
        noteLine(17, footnotes);
        noteLine(18, endnotes);
        noteLine(20, dropCaps);
        auto hyperlinks = std::find_if(fields.begin(), fields.end(), [](const auto& e) { return e.first == FieldCode::Hyperlink; });
        if (hyperlinks != fields.end()) {
            std::vector<DocRange> ranges = ObjectRanges(hyperlinks->second);
            state_.objectCache.push_back({3000 + FieldCode::Hyperlink, ranges});
            ObjectLine(3000 + FieldCode::Hyperlink, kObjectLabels[19], static_cast<int>(hyperlinks->second.size()));
            if (hyperlinks->second.size() > 1)
                Expander(ranges, "hlinks");
            found = true;
            // Hyperlinks have their own line, so they are taken out before the remaining fields
            // are listed. This has to be the last use of the iterator.
            fields.erase(hyperlinks);
        }
        if (!fields.empty()) {
            // Sorted by type name; the code after the tab gives types with the same name a fixed
            // order. The second member is the position in fields, which itself is not reordered.
            std::vector<std::pair<std::string, int>> lines;
            for (std::size_t i = 0; i < fields.size(); ++i)
                lines.push_back({std::string(FieldTypeName(fields[i].first)) + "\t" + std::to_string(fields[i].first),
                                 static_cast<int>(i)});
            std::sort(lines.begin(), lines.end());
            if (found)
                LF();
            LF();
            out_ += "   ";
            SectionHeading(5);
            if (Expanded(5)) {
                LF();
                Ind2();
                for (const auto& line : lines) {
                    const auto& [code, objects] = fields[static_cast<std::size_t>(line.second)];
                    std::vector<DocRange> ranges = ObjectRanges(objects);
                    state_.objectCache.push_back({3000 + code, ranges});
                    ObjectLine(3000 + code, std::string(FieldTypeName(code)), static_cast<int>(objects.size()));
                    // ObjectLine indents with three spaces; field lines sit under their heading.
                    if (objects.size() > 1)
                        Expander(ranges, "fld/" + std::to_string(code));
                }
                Ind2();
            }
            found = true;
        }
        if (found) {
            if (!analysis.brokenRefFields.empty()) {
                LF();
                LF();
                out_ += "   ";
                Col(commands::ChromeWarningColor);
                SectionHeading(7);
                if (Expanded(7)) {
                    LF();
                    Ind();
                    int n = 0;
                    for (std::uint32_t handle : analysis.brokenRefFields) {
                        TField* field = FieldFromHandle(handle);
                        DocRange r{};
                        if (!field || !editing::GetFieldRange(doc_, *field, r))
                            continue;
                        // The range is kept and numbered only after it was found, so the numbers
                        // run without gaps and link #n corresponds to entry n - 1 of brokenLinks.
                        state_.brokenLinks.push_back(r);
                        LF();
                        out_ += "      ";
                        Open(8000, Target(r));
                        out_ += "#";
                        B();
                        out_ += std::to_string(++n);
                        B();
                        Close();
                    }
                }
            }
        } else {
            Grey();
            LF();
            out_ += std::string(kNouns[scope_]) + " contains no objects or special characters.";
            Grey();
        }
    }

    TDoc& doc_;
    RevealDocState& state_;
    int scope_;
    RevealReportValues& values_;
    bool wholeScope_ = false;
    bool directOnly_ = false;
    // Set by FormattingSection and read by GroupExpander. It keeps its last value during the later
    // sections, which is harmless to them because they pass none of the ids that test it.
    bool buttonsP_ = false;
    std::uint8_t expanded_ = 255;
    std::string out_;
    TCompoundFragment* analysed_ = nullptr;
    std::vector<std::pair<std::u16string, int>> used_;
};

}  // namespace

// Compares exact positions, without normalising as SameFragments does: two links share an entry
// only if they select precisely the same ranges.
bool RevealLinkTarget::operator==(const RevealLinkTarget& other) const {
    return shape == other.shape && SameRanges(ranges, other.ranges);
}

// Creates a default state on the first call for a document. The lookups below use find instead, so
// that merely asking about a link adds no entry.
RevealDocState& RevealStateOf(const TDoc& document) { return States()[&document]; }

// Without this, a new document allocated at the address of a closed one would take over its links,
// open groups and comparison.
void ForgetRevealStates(const std::vector<TDoc*>& open) {
    std::erase_if(States(), [&](const auto& entry) { return std::find(open.begin(), open.end(), entry.first) == open.end(); });
}

// One object for the whole program, not one per document: it holds what the latest build wrote,
// and the next build of any document replaces it.
RevealReportValues& RevealValues() {
    static RevealReportValues values;
    return values;
}

// Returns the index into kNouns: 0 document, 1 header, 2 footer, 3 selection, 4 cursor. Of a
// section's six header and footer slots, 2, 3 and 5 are footers. If the edited one is found in no
// section, it counts as a header.
int GetRevealScope(TDoc& document) {
    if (Options().GeneralFlags & kRevealWholeScopeFlag) {
        if (!document.editedHeaderFooter)
            return 0;
        for (int i = 0; i < document.SectionCount(); ++i) {
            const TSection& section = *document.Section(i);
            for (int k = 0; k < 6; ++k)
                if (section.headerFooter[k] == document.editedHeaderFooter)
                    return k == 2 || k == 3 || k == 5 ? 2 : 1;
        }
        return 1;
    }
    return document.HasSelection() ? 3 : 4;
}

namespace {

// The main text and the notes without what collapsed headings hide; when that is all of them,
// the main text's start.
void WholeTextScope(TDoc& document, TCompoundFragment& fragment) {
    document.GetTextStoriesFragment(fragment);
    document.RemoveHiddenRanges(fragment);
    if (fragment.Count() == 0)
        fragment.SetSingleRange(0, 0, 0, 0);
}

}  // namespace

// The caller releases the returned fragment. With the whole scope it is the header or footer being
// edited, or the whole text when none is edited or its range cannot be found.
TCompoundFragment* RevealAnalysedFragment(TDoc& document) {
    TCompoundFragment* fragment = AcquireFragment();
    if (Options().GeneralFlags & kRevealWholeScopeFlag) {
        TField* edited = document.editedHeaderFooter ? FieldFromHandle(document.editedHeaderFooter) : nullptr;
        DocRange range{};
        if (edited && editing::GetFieldRange(document, *edited, range))
            fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
        else
            WholeTextScope(document, *fragment);
    } else if (document.HasSelection()) {
        fragment->Assign(*document.selection);
    } else {
        const int p = std::clamp(document.cursor.paragraph, 0, std::max(0, document.ParagraphCount() - 1));
        const int length = document.ParagraphCount() > 0 ? document.ParLength(p) : 0;
        const int at = std::clamp(document.cursor.offset, 0, length);
        // At a cursor the characters on both sides are analysed: offset 5 of 10 gives 4 to 6,
        // offset 0 gives 0 to 1, and an empty paragraph gives the empty range at 0. The range does
        // not leave the paragraph.
        fragment->SetSingleRange(p, std::max(0, at - 1), p, std::min(length, at + 1));
    }
    return fragment;
}

// The inverse of the unpacking in LookupRevealLink; both have to change together. The mask keeps
// an index from spilling into the generation bits.
std::int32_t RevealLinkArgument(const RevealDocState& state, int index) {
    return static_cast<std::int32_t>((state.generation << kIndexBits) | (static_cast<std::uint32_t>(index) & kIndexMask));
}

// Returns null for a document without state, for a negative argument, for an index outside the
// table and for an argument from another generation, so a link from an earlier text leads nowhere
// instead of to the wrong range. The pointer points into the state's table and must not be kept
// across the next build.
const RevealLinkTarget* LookupRevealLink(const TDoc& document, std::int32_t argument) {
    auto it = States().find(&document);
    if (it == States().end() || argument < 0)
        return nullptr;
    const RevealDocState& state = it->second;
    const std::uint32_t value = static_cast<std::uint32_t>(argument);
    const std::uint32_t index = value & kIndexMask;
    if ((value >> kIndexBits) != state.generation || index >= state.links.size())
        return nullptr;
    return &state.links[index];
}

// Resolves the object links that carry no argument, by id alone. Ids from 3000 are field codes
// plus 3000 and, like 1017, 1018 and 1020, come from the cache; the other ids from 1000 are rows
// of state.objects. A row without ranges gives null, so callers need not test for an empty list.
const std::vector<DocRange>* LookupLinkFragment(const TDoc& document, int id) {
    auto it = States().find(&document);
    if (it == States().end())
        return nullptr;
    const RevealDocState& state = it->second;
    if ((id >= 3000 && id <= 4000) || id == 1017 || id == 1018 || id == 1020) {
        for (const auto& [linkId, ranges] : state.objectCache)
            if (linkId == id)
                return &ranges;
        return nullptr;
    }
    if (id >= 1000 && id < 1000 + kRevealObjectKinds) {
        const auto& ranges = state.objects[static_cast<std::size_t>(id - 1000)];
        return ranges.empty() ? nullptr : &ranges;
    }
    return nullptr;
}

std::string BuildFormattingReport(TDoc& document, int scope) {
    RevealDocState& state = RevealStateOf(document);
    // An edit, undo or redo since the comparison state was set (other than the page's own) ends the
    // comparison.
    if (state.comparison != 0 && editing::EditStateKey(document) != state.comparisonEdits)
        state.comparison = 0;
    std::string text;
    // The text carries the table's generation: a table that changed gets the next one, and the
    // text is written again with it, so that links of an earlier text are not found.
    for (int pass = 0; pass < 2; ++pass) {
        // If the links equal the stored table, the first pass is enough and arguments stay as they
        // were. Otherwise the new table is stored, the generation goes up, say from 5 to 6, and
        // the second pass writes the same links with generation 6.
        Report report(document, state, scope);
        text = report.Build();
        if (report.links == state.links)
            break;
        state.links = std::move(report.links);
        // Runs from 1 to 2047 and then starts at 1 again: 2047 % 2047 + 1 is 1. Zero is never
        // produced here.
        state.generation = state.generation % kGenerations + 1;
    }
    return text;
}

// An index outside the list, or a document without a style list, gives an empty name. The display
// name wins over the base name when there is one.
std::u16string RevealStyleName(TDoc& document, int style) {
    if (!document.styleList || style < 0 || style >= document.styleList->Count())
        return {};
    const TStyle& s = (*document.styleList)[style];
    return s.displayName.empty() ? s.baseName : s.displayName;
}

std::vector<std::pair<std::u16string, int>> CollectUsedStyles(TDoc& document, const std::vector<DocRange>& ranges,
                                                              bool used) {
    // With used set the result is the paragraph styles found in the ranges, otherwise the ones not
    // found there. Character styles appear in neither case. Without a style list the count is 0
    // and the result is empty.
    const int count = document.styleList ? document.styleList->Count() : 0;
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    for (const DocRange& r : ranges) {
        const int last = std::min(r.end.paragraph, document.ParagraphCount() - 1);
        for (int p = std::max(0, r.start.paragraph); p <= last; ++p) {
            // Row-end paragraphs and cells covered by a merge are passed over, as in
            // StyleFragment, so that a style found nowhere else does not count as used.
            if (document.IsRowEndParagraph(p) || document.IsInCoveredMergedCell(p))
                continue;
            const int s = StyleOfParagraph(document, p);
            if (s >= 0 && s < count)
                seen[static_cast<std::size_t>(s)] = true;
        }
    }
    std::vector<std::pair<std::u16string, int>> out;
    for (int s = 0; s < count; ++s)
        if (seen[static_cast<std::size_t>(s)] == used && !(*document.styleList)[s].characterStyle)
            out.push_back({RevealStyleName(document, s), s});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return CompareTextW(a.first, b.first) < 0; });
    return out;
}

// Builds two temporary fragments because the comparison works on fragments. Like SameFragments it
// ignores empty ranges and differences at paragraph boundaries, unlike the exact comparison of
// link targets.
bool SameRevealRanges(TDoc& document, const std::vector<DocRange>& a, const std::vector<DocRange>& b) {
    TCompoundFragment* x = AcquireFragment();
    TCompoundFragment* y = AcquireFragment();
    x->SetCount(0);
    y->SetCount(0);
    for (const DocRange& r : a)
        InsertFragmentRange(*x, x->Count(), r);
    for (const DocRange& r : b)
        InsertFragmentRange(*y, y->Count(), r);
    const bool same = SameFragments(document, *x, *y);
    ReleaseFragment(x);
    ReleaseFragment(y);
    return same;
}

bool HasMixedCharAttrs(const CharFormat& format) {
    // Character style and language are excepted because ComparisonText sets them to kMixed itself;
    // counting them would report differently formatted parts in every comparison.
    for (int s = 0; s < CharSlot::Count; ++s)
        if (s != CharSlot::CharStyle && s != CharSlot::Language && format[s] == kMixed)
            return true;
    return false;
}

bool HasMixedParAttrs(const ParFormat& format) {
    // Skips the attributes from List to Collapsed for the same reason, both ends included.
    for (int n = 0; n < ParAttr::Count; ++n)
        if ((n < ParAttr::List || n > ParAttr::Collapsed) && IsParFormatAttrMixed(format, n))
            return true;
    return false;
}

}  // namespace panels
