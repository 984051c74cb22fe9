/*
 * Keeps a document's sections: their page setups, columns and paragraph ranges, and the way new
 * section formatting is applied to a selection. Changing the section list or inserting a break
 * only raises a stale switch; the next lookup walks the main text for break characters, hands out
 * the ranges, sorts a second list for binary search and derives the page metrics. Lookups by
 * paragraph therefore come first in most paths, and page setup questions go on from there to the
 * section that begins the page. Applying formatting inserts the breaks that are needed, then hands
 * a range to the installed editing service.
 */
#include "model/Section.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/graphics/Graphics.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// Stays null until a lookup is installed; GetSectionOfPage answers with the first section until
// then.
PageSectionLookup pageSectionLookup = nullptr;
// The document-object unit answers unless a lookup is installed in its place.
NoteReferenceLookup noteReferenceLookup = NoteReferenceParagraph;
// Gives the text range of a document object; GetSectionOfParagraph uses it to tell whether a
// paragraph belongs to the header or footer being edited.
ObjectRangeLookup objectRangeLookup = DocObjectRange;

// Stands in a 32-bit field on which the compared sections or setups disagree. Byte fields use 0x80
// for the same purpose.
constexpr std::int32_t kMixed32 = static_cast<std::int32_t>(0x80000000u);
// Page limits in twips, 1440 to the inch: a page side runs from 1 to 22 inches, and the margins
// must leave at least 180 twips (an eighth of an inch) of text.
constexpr int kMinPageSize = 1440;
constexpr int kMaxPageSize = 31680;
constexpr int kMinTextExtent = 180;

int SectionClamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Twips to screen pixels at 100 %, rounded half up.
int ScreenPixels(int twips) {
    // The product is formed in 64 bits so that a large length times the resolution cannot
    // overflow. At 96 pixels per inch, 100 twips give 9600 / 1440 = 6 with remainder 960, which is
    // at least 720, so the result is 7.
    const int ppi = ScreenPpi();
    const std::int64_t product = static_cast<std::int64_t>(twips) * ppi;
    std::int64_t quotient = product / 1440;
    if (product % 1440 >= 720)
        ++quotient;
    return static_cast<int>(quotient);
}

// In these two view modes a note paragraph is assigned to the section of the last main paragraph
// instead of the one that holds its reference.
bool InDraftView(const TDoc& document) { return document.viewMode == 1 || document.viewMode == 2; }

}  // namespace

void SetPageSectionLookup(PageSectionLookup lookup) { pageSectionLookup = lookup; }
QUILLORA_SERVICE_PORT(SetPageSectionLookup, pageSectionLookup != nullptr);
// Null puts the built-in lookup back instead of leaving none.
void SetNoteReferenceLookup(NoteReferenceLookup lookup) {
    noteReferenceLookup = lookup ? lookup : NoteReferenceParagraph;
}
void SetObjectRangeLookup(ObjectRangeLookup lookup) { objectRangeLookup = lookup ? lookup : DocObjectRange; }

// Sets US Letter, 8.5 by 11 inches, with one-inch margins. textWidth is 12240 - 2 * 1440 = 9360
// and has to be changed along with the page width or side margins here; the pixel and zoomed
// fields are filled later by RecomputePageMetrics.
void InitPageSetup(PageSetup& setup) {
    setup = PageSetup{};
    setup.pageWidth = 12240;
    setup.pageHeight = 15840;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 1440;
    setup.headerDistance = setup.footerDistance = 720;
    setup.textWidth = 9360;
    setup.firstLineNumber = 1;
}

namespace {

// Visits each 32-bit and each byte field of two page setups side by side.
template <typename Visit32, typename Visit8>
void ForEachPageSetupField(PageSetup& a, const PageSetup& b, Visit32 visit32, Visit8 visit8) {
    using Field32 = std::int32_t PageSetup::*;
    using Field8 = std::uint8_t PageSetup::*;
    // Clearing and comparing setups both run over these two tables, so a field added to PageSetup
    // takes part only once it is listed here under its width.
    static constexpr Field32 k32[] = {
        &PageSetup::pageWidth, &PageSetup::pageHeight, &PageSetup::textHeight, &PageSetup::leftMargin,
        &PageSetup::rightMargin, &PageSetup::topMargin, &PageSetup::bottomMargin, &PageSetup::headerDistance,
        &PageSetup::footerDistance, &PageSetup::pixelPageWidth, &PageSetup::pixelPageHeight,
        &PageSetup::pixelLeftMargin, &PageSetup::pixelRightMargin, &PageSetup::pixelTopMargin,
        &PageSetup::pixelBottomMargin, &PageSetup::zoomedPageWidth, &PageSetup::zoomedPageHeight,
        &PageSetup::zoomedLeftMargin, &PageSetup::zoomedRightMargin, &PageSetup::zoomedTopMargin,
        &PageSetup::zoomedBottomMargin, &PageSetup::textWidth, &PageSetup::lineNumberInterval,
        &PageSetup::lineNumberDistance, &PageSetup::firstLineNumber};
    static constexpr Field8 k8[] = {&PageSetup::orientation, &PageSetup::mirrorMargins, &PageSetup::oddAndEven,
                                    &PageSetup::firstPage, &PageSetup::noEndnotesHere, &PageSetup::lineNumberRestart};
    for (Field32 field : k32)
        visit32(a.*field, b.*field);
    for (Field8 field : k8)
        visit8(a.*field, b.*field);
}

}  // namespace

// The setup is passed as both sides because the visitor needs two; the second value is ignored and
// each listed field becomes mixed.
void ClearPageSetup(PageSetup& setup) {
    ForEachPageSetupField(
        setup, setup, [](std::int32_t& field, std::int32_t) { field = kMixed32; },
        [](std::uint8_t& field, std::uint8_t) { field = 0x80; });
}

// Folds one more setup into a running result. A field that is already mixed stays mixed, whatever
// the next setup holds: 12240 against 11900 gives kMixed32, and a later 12240 still differs from
// that. The derived pixel and zoomed fields are compared as well.
void MixDifferingPageSetup(PageSetup& setup, const PageSetup& other) {
    ForEachPageSetupField(
        setup, other, [](std::int32_t& field, std::int32_t value) { if (field != value) field = kMixed32; },
        [](std::uint8_t& field, std::uint8_t value) { if (field != value) field = 0x80; });
}

// Works in a fixed order, since each limit rests on values already clamped: page size first, then
// left and top margins, then right and bottom from what those leave. With a page width of 1440, a
// left margin of 2000 becomes 1260 and the right margin 0. textWidth is not updated here.
void ClampPageSetup(PageSetup& setup) {
    setup.pageWidth = SectionClamp(setup.pageWidth, kMinPageSize, kMaxPageSize);
    setup.pageHeight = SectionClamp(setup.pageHeight, kMinPageSize, kMaxPageSize);
    setup.leftMargin = SectionClamp(setup.leftMargin, 0, setup.pageWidth - kMinTextExtent);
    setup.rightMargin = SectionClamp(setup.rightMargin, 0, setup.pageWidth - kMinTextExtent - setup.leftMargin);
    setup.topMargin = SectionClamp(setup.topMargin, 0, setup.pageHeight - kMinTextExtent);
    setup.bottomMargin = SectionClamp(setup.bottomMargin, 0, setup.pageHeight - kMinTextExtent - setup.topMargin);
    // Headers and footers may stand at most 40 % of the page height from the edge, rounded: 15840
    // gives 6336.
    const int maxDistance = (setup.pageHeight * 40 + 50) / 100;
    setup.headerDistance = SectionClamp(setup.headerDistance, 0, maxDistance);
    setup.footerDistance = SectionClamp(setup.footerDistance, 0, maxDistance);
}

// Computes one column in twips from the left edge of the text. x and width describe the text
// itself, while left and right reach half-way into the neighbouring gaps. A column outside the
// layout leaves a default-initialised result.
void GetColumnGeometry(const SectionFormat& format, const PageSetup& setup, int column, ColumnGeometry& out) {
    out = ColumnGeometry{};
    // The guard below lets through only columns from 0 to count - 1, so count is at least 1 when
    // it is used as a divisor.
    const int count = format.columnCount;
    if (column < 0 || column >= kMaxColumns || column >= count)
        return;
    std::uint32_t gapBefore = 0;
    if (format.equalWidths) {
        // In 64 bits and within any page's reach: the setup may not have been clamped yet.
        constexpr std::int64_t kReach = 1 << 22;
        // Together the gaps may take at most seven tenths of the text width, so wide spacing
        // cannot squeeze the columns out. For 9360 twips, three columns and a spacing of 720, the
        // cap is 6552 / 2 = 3276, the gap stays 720, each width is (9360 - 1440) / 3 = 2640 and
        // column 1 starts at 3360.
        const std::int64_t textWidth = setup.textWidth;
        const std::int64_t gap =
            count > 1 ? std::clamp<std::int64_t>(std::min<std::int64_t>(format.spacing, textWidth * 7 / 10 / (count - 1)), 0, kReach) : 0;
        const std::int64_t width = std::clamp<std::int64_t>((textWidth - (count - 1) * gap) / count, 0, kReach);
        out.x = static_cast<std::int32_t>(column * (width + gap));
        out.width = static_cast<std::int32_t>(width);
        out.gap = static_cast<std::int32_t>(gap);
        gapBefore = static_cast<std::uint32_t>(gap);
    } else {
        // Unequal columns take their stored widths as they are; x is the sum of the widths and
        // spaces before the column. FitColumnWidths is what brings those widths in line with the
        // page.
        const ColumnRecord& record = format.columns[column];
        out.width = record.width;
        out.gap = record.spaceAfter;
        for (int i = 0; i < column; ++i)
            out.x += format.columns[i].width + format.columns[i].spaceAfter;
        if (column > 0)
            gapBefore = static_cast<std::uint32_t>(format.columns[column - 1].spaceAfter);
    }
    // Half of each adjoining gap is added, but nothing at the outer edges of the first and last
    // columns. In the example of three columns with a gap of 720, column 0 reaches to 2640 + 360 =
    // 3000, which is where column 1 begins with 3360 - 360.
    out.left = out.x;
    out.right = out.x + out.width;
    if (column > 0)
        out.left -= static_cast<std::int32_t>(gapBefore / 2);
    if (column < count - 1)
        out.right += static_cast<std::int32_t>(static_cast<std::uint32_t>(out.gap) / 2);
}

// Scales unequal widths in proportion so that they and the unchanged spaces fill the text width.
// Widths 3000 and 6000 with a space of 720 on 9360 twips leave 8640 for the columns, giving 2880
// and 5760. The setup must have a current textWidth.
void FitColumnWidths(SectionFormat& format, const PageSetup& setup) {
    if (format.columnCount < 2 || format.equalWidths)
        return;
    const int count = std::min<int>(format.columnCount, kMaxColumns);
    std::int64_t widths = 0, spaces = 0;
    for (int i = 0; i < count; ++i) {
        // The space after the last column is left out, as no column follows it.
        widths += format.columns[i].width;
        if (i < count - 1)
            spaces += format.columns[i].spaceAfter;
    }
    // Without any width to scale (or with nothing left for the columns) there is no fit; a zero
    // total would divide by zero and a negative target would give negative widths.
    const std::int64_t available = setup.textWidth - spaces;
    // Columns that already fill the text width stay exactly as they are, and the upper bound keeps
    // the cast of the total to int below from losing value.
    if (widths <= 0 || widths > INT32_MAX || widths + spaces == setup.textWidth || available < 0)
        return;
    for (int i = 0; i < count; ++i)
        format.columns[i].width = MulDiv(format.columns[i].width, static_cast<int>(available), static_cast<int>(widths));
}

NoteSettings DefaultFootnoteSettings() { return NoteSettings{1, 0, 1, 0}; }

// The column records keep their defaults, because with equalWidths set GetColumnGeometry derives
// the widths from the count, the spacing and the text width.
SectionFormat EqualColumnLayout(int count, int spacing) {
    SectionFormat format;
    format.columnCount = count;
    format.equalWidths = 1;
    format.spacing = spacing;
    return format;
}

// The widths are taken as given and need not add up to the text width; FitColumnWidths can scale
// them once the page is known.
SectionFormat TwoColumnLayout(int first, int second, int spacing) {
    SectionFormat format;
    format.columnCount = 2;
    format.equalWidths = 0;
    format.spacing = spacing;
    format.columns[0].width = first;
    format.columns[0].spaceAfter = spacing;
    format.columns[1].width = second;
    return format;
}

// Prefers the stored width and falls back to page width less side margins when none has been
// computed yet; that fallback is never negative.
int PageTextWidth(const PageSetup& page) {
    if (page.textWidth > 0)
        return page.textWidth;
    return std::max(0, page.pageWidth - page.leftMargin - page.rightMargin);
}
NoteSettings DefaultEndnoteSettings() { return NoteSettings{3, 2, 1, 0}; }

// The texts are indexed by the ApplyTo value, so their order must follow those constants. A choice
// outside the table yields an empty string.
const char* ApplyToText(int choice) {
    static const char* const texts[] = {"Whole document", "This point forward", "Selected text", "This section",
                                        "Selected sections"};
    return choice >= 0 && choice <= ApplyTo::SelectedSections ? texts[choice] : "";
}

// ---------------------------------------------------------------------------------------------

TSection::TSection(TDoc* document)
    : document_(document), handle_(RegisterModelObject(ModelObjectKind::Section, this)) {}

// Gives up only the handle. The document's two section lists are not touched here.
TSection::~TSection() { UnregisterModelObject(handle_); }

// Resets the formatting alone; the owning document, the handle, the index and the paragraph range
// keep their values.
void TSection::Init() {
    format = SectionFormat{};
    InitPageSetup(pageSetup);
    pageNumberFormat = 0;
    pageNumberStart = -1;
    footnotes = DefaultFootnoteSettings();
    endnotes = DefaultEndnoteSettings();
}

// Copies formatting but not identity: document, handle, index and paragraph range remain this
// section's own. The derived pixel and zoomed fields of the page setup come along as they stood in
// the other section.
void TSection::AssignFormat(const TSection& other) {
    format = other.format;
    pageSetup = other.pageSetup;
    pageNumberFormat = other.pageNumberFormat;
    pageNumberStart = other.pageNumberStart;
    footnotes = other.footnotes;
    endnotes = other.endnotes;
}

// Tells whether the position lies behind the section or exactly at the end of its last paragraph.
// With lastParagraph 7, (8, 0) and the end of paragraph 7 qualify, an earlier offset in 7 does
// not. The stored range is read without a rebuild, so it has to be current.
bool TSection::EndsBefore(const DocPosition& position) const {
    if (lastParagraph < position.paragraph)
        return true;
    // The switch moves the end test one paragraph up. An empty section can have lastParagraph -1,
    // which is why the bounds are checked before ParLength is asked.
    int last = lastParagraph;
    if (document_ && document_->Switch(DocSwitch::SectionEndsBeforeLast))
        --last;
    return position.paragraph == last && document_ && last >= 0 && last < document_->ParagraphCount() &&
           position.offset == document_->ParLength(last);
}

// Columns are laid out on the page setup of the section that begins the page, as a section after a
// continuous break shares that page. Without a document the section's own setup serves.
void TSection::GetColumnGeometry(int column, ColumnGeometry& out) const {
    const TSection* setupSection = document_ ? document_->GetPageSetupSection(firstParagraph) : this;
    model::GetColumnGeometry(format, (setupSection ? setupSection : this)->pageSetup, column, out);
}

// --- the document's sections -----------------------------------------------------------------

void TDoc::InsertSection(int index, TSection* section) {
    // Both lists must hold the same sections; the order of the sorted one is restored by the
    // rebuild that the stale switch brings about.
    sections_.Insert(index, section);
    sortedSections_.Add(section);
    WriteSwitch(DocSwitch::SectionRangesStale, true);
}

// Places the section before the last one, so that the section taking the text after the last break
// stays last: with three sections it goes in at index 2. Its columns are marked stale too, because
// their widths have to be fitted to the page they now stand on.
void TDoc::AdoptSection(TSection* section) {
    section->document_ = this;
    sections_.Insert(std::max(sections_.Count() - 1, 0), section);
    sortedSections_.Add(section);
    WriteSwitch(DocSwitch::SectionRangesStale, true);
    WriteSwitch(DocSwitch::SectionColumnsStale, true);
}

// Refuses a section that is not listed and the only remaining one, since lookups fall back on the
// first or last section and need one to exist.
bool TDoc::DetachSection(TSection* section) {
    const int at = sections_.IndexOf(section);
    if (at < 0 || sections_.Count() < 2)
        return false;
    sections_.Delete(at);
    sortedSections_.Remove(section);
    WriteSwitch(DocSwitch::SectionRangesStale, true);
    return true;
}

void TDoc::SortSections() {
    sortedSections_.Assign(sections_);
    // Empty ranges sort before the range that starts at the same paragraph, so the binary
    // search never steps past it.
    sortedSections_.Sort([](TList::Item a, TList::Item b) {
        const auto* sa = static_cast<TSection*>(a);
        const auto* sb = static_cast<TSection*>(b);
        // For example, an empty range 5 to 4 comes before 5 to 9: a search for paragraph 5 that
        // meets the empty one moves right and finds the other. In the opposite order it would move
        // away from it.
        if (sa->firstParagraph != sb->firstParagraph)
            return sa->firstParagraph < sb->firstParagraph ? -1 : 1;
        return sa->lastParagraph < sb->lastParagraph ? -1 : (sa->lastParagraph > sb->lastParagraph ? 1 : 0);
    });
}

// Recomputes which paragraphs each section covers, and returns at once when nothing is stale. Code
// that adds or removes a break has to raise SectionRangesStale, or the old ranges stay in use.
void TDoc::RebuildSectionRanges() {
    if (!Switch(DocSwitch::SectionRangesStale))
        return;
    const int mainEnd = GetStoryEnd(Story::Main);
    if (sections_.Count() >= 2) {
        // The list follows the text: sections in the order their breaks are met, then sections
        // no break names (left empty), then the one that takes the text after the last break.
        // Sections handed over from another document find their place this way.
        std::vector<TSection*> ordered;
        int first = 0;
        for (int i = 0; i <= mainEnd; ++i) {
            const TPar* paragraph = Paragraph(i);
            // A section break counts only as the last character of a paragraph, and the size test
            // protects the index for an empty one.
            const TMemory& plain = paragraph->PlainText();
            if (plain.Size() == 0 || plain.Data()[plain.Size() - 1] != CharCode::SectionBreak)
                continue;
            TSection* section = paragraph->GetSectionMark();
            // A break naming another document's section, a section named twice, or none still
            // ends a range.
            if (section && section->Document() == this &&
                std::find(ordered.begin(), ordered.end(), section) == ordered.end()) {
                // With breaks ending paragraphs 3 and 7 and a main text up to paragraph 12, the
                // first two sections get 0 to 3 and 4 to 7, and the remaining one gets 8 to 12.
                section->firstParagraph = first;
                section->lastParagraph = i;
                ordered.push_back(section);
            }
            first = i + 1;
        }
        std::vector<TSection*> unnamed;
        for (int i = 0; i < sections_.Count(); ++i)
            if (std::find(ordered.begin(), ordered.end(), Section(i)) == ordered.end())
                unnamed.push_back(Section(i));
        // The last unnamed section in list order takes the text after the last break, which is why
        // AdoptSection keeps it at the end.
        TSection* rest = unnamed.empty() ? nullptr : unnamed.back();
        if (rest)
            unnamed.pop_back();
        for (TSection* orphan : unnamed) {
            // A last paragraph one below the first marks an empty range, which no paragraph index
            // can match.
            orphan->firstParagraph = first;
            orphan->lastParagraph = first - 1;
            ordered.push_back(orphan);
        }
        if (rest) {
            rest->firstParagraph = first;
            rest->lastParagraph = mainEnd;
            ordered.push_back(rest);
        } else {
            // Every section was named by a break here, so the list is not empty and the last named
            // section also covers the text behind its break.
            ordered.back()->lastParagraph = mainEnd;
        }
        // ordered holds the same sections as the list, only rearranged, so writing them back in
        // place loses none. index mirrors the list position.
        for (int i = 0; i < static_cast<int>(ordered.size()); ++i) {
            ordered[i]->index = i;
            sections_.Put(i, ordered[i]);
        }
    } else if (sections_.Count() == 1) {
        TSection* only = Section(0);
        only->firstParagraph = 0;
        only->lastParagraph = mainEnd;
        only->index = 0;
    }
    // Sorting copies the list, so it follows the reordering above; the metrics also need the new
    // order, as they look at the preceding section's break.
    SortSections();
    WriteSwitch(DocSwitch::SectionRangesStale, false);
    RecomputePageMetrics();
}

// Finds the section of a paragraph in any story. Stale ranges and column widths are settled first,
// then a note paragraph is replaced by a main text paragraph that stands for it, and a binary
// search over the sorted ranges gives the answer.
TSection* TDoc::GetSectionOfParagraph(int index) {
    RebuildSectionRanges();
    if (Switch(DocSwitch::SectionColumnsStale)) {
        // The metrics are recomputed before fitting because FitColumnWidths relies on textWidth.
        WriteSwitch(DocSwitch::SectionColumnsStale, false);
        RecomputePageMetrics();
        for (int i = 0; i < sections_.Count(); ++i) {
            // Walks back to the section that begins the page. GetPageSetupSection does the same
            // but calls this method, so the walk is done directly here.
            int setup = i;
            while (setup > 0 && Section(setup - 1)->format.breakKind == SectionBreakKind::Continuous)
                --setup;
            FitColumnWidths(Section(i)->format, Section(setup)->pageSetup);
        }
    }
    const int lastMain = GetStoryEnd(Story::Main);
    const int story = GetStoryOfParagraph(index);
    auto referenceParagraph = [&](int paragraph) {
        // A note whose reference is not found, or lies outside the main text, counts as belonging
        // to the last main paragraph.
        const int reference = noteReferenceLookup ? noteReferenceLookup(*this, paragraph) : -1;
        return reference >= 0 && reference <= lastMain ? reference : lastMain;
    };
    if (story == Story::Footnotes) {
        index = InDraftView(*this) ? lastMain : referenceParagraph(index);
    } else if (story == Story::Endnotes) {
        // The first section's endnote position decides for the whole document.
        const bool atEnd = Section(0)->endnotes.position == 3 || InDraftView(*this);
        index = atEnd ? lastMain : referenceParagraph(index);
    } else if (story == Story::HeadersFooters && editedHeaderFooter && editedHeaderFooterPage >= 0) {
        // Only the story being edited follows the page; other headers and footers fall through.
        DocRange edited;
        DocPosition start;
        MakeDocPosition(index, 0, start);
        if (objectRangeLookup && objectRangeLookup(*this, editedHeaderFooter, edited) &&
            RangeTouchesPosition(start, edited))
            return GetSectionOfPage(editedHeaderFooterPage);
    }
    int low = 0, high = sortedSections_.Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        TSection* section = sortedSections_.GetAs<TSection>(mid);
        if (index < section->firstParagraph)
            high = mid - 1;
        else if (index > section->lastParagraph)
            low = mid + 1;
        else
            return section;
    }
    // Reached by paragraphs that no range covers, such as those of headers and footers that are
    // not being edited.
    return Section(sections_.Count() - 1);
}

// A section's breakKind describes the break at its end, so the preceding section tells how this
// one begins. If sections 1 and 2 end in continuous breaks and section 0 does not, a paragraph of
// section 3 gets the setup of section 1.
TSection* TDoc::GetPageSetupSection(int index) {
    TSection* section = GetSectionOfParagraph(index);
    int at = sections_.IndexOf(section);
    while (at > 0 && Section(at - 1)->format.breakKind == SectionBreakKind::Continuous)
        --at;
    return at >= 0 ? Section(at) : section;
}

// The page is clamped to the existing pages; with no pages, no lookup or no answer, the first
// section is returned.
TSection* TDoc::GetSectionOfPage(int page) {
    if (pages.Count() == 0 || !pageSectionLookup)
        return Section(0);
    TSection* section = pageSectionLookup(*this, std::clamp(page, 0, pages.Count() - 1));
    return section ? section : Section(0);
}

void TDoc::GetCursorPageSetup(PageSetup& out) { out = GetPageSetupSection(cursor.paragraph)->pageSetup; }

void TDoc::GetMaxPageMetrics(MaxPageMetrics& out) {
    // A pending rebuild also renews the maxima, so it has to run before they are copied.
    RebuildSectionRanges();
    out = maxPageMetrics;
}

// Derives the text extent, screen pixel and zoomed values of each section from its twips, then the
// largest page measures of the document. It reads the list order and so expects the sections to be
// in text order.
void TDoc::RecomputePageMetrics() {
    MaxPageMetrics max;
    for (int i = 0; i < sections_.Count(); ++i) {
        PageSetup& s = Section(i)->pageSetup;
        s.textWidth = s.pageWidth - s.leftMargin - s.rightMargin;
        s.pixelPageWidth = ScreenPixels(s.pageWidth);
        s.pixelPageHeight = ScreenPixels(s.pageHeight);
        s.pixelLeftMargin = ScreenPixels(s.leftMargin);
        s.pixelRightMargin = ScreenPixels(s.rightMargin);
        s.pixelTopMargin = ScreenPixels(s.topMargin);
        s.pixelBottomMargin = ScreenPixels(s.bottomMargin);
        // Measured in screen pixels, whereas textWidth is in twips. The maximum below therefore
        // works from the page height and margins instead of this field.
        s.textHeight = s.pixelPageHeight - s.pixelTopMargin - s.pixelBottomMargin;
        s.zoomedPageWidth = TwipsToPixelsX(s.pageWidth);
        s.zoomedPageHeight = TwipsToPixelsY(s.pageHeight);
        // The zoomed margins start from the 100 % pixels set above; side margins use the effective
        // zoom, top and bottom margins the plain one.
        s.zoomedLeftMargin = ApplyEffectiveZoom(s.pixelLeftMargin);
        s.zoomedRightMargin = ApplyEffectiveZoom(s.pixelRightMargin);
        s.zoomedTopMargin = ApplyZoom(s.pixelTopMargin);
        s.zoomedBottomMargin = ApplyZoom(s.pixelBottomMargin);
        // Only sections that start a page bring their own page size.
        if (i > 0 && Section(i - 1)->format.breakKind == SectionBreakKind::Continuous)
            continue;
        // Each maximum is taken by itself and may come from a different section: a page of 12240
        // by 15840 and one of 15840 by 12240 together give 15840 by 15840.
        max.pageWidth = std::max(max.pageWidth, s.pageWidth);
        max.pageHeight = std::max(max.pageHeight, s.pageHeight);
        max.textWidth = std::max(max.textWidth, s.textWidth);
        max.textHeight = std::max(max.textHeight, s.pageHeight - s.topMargin - s.bottomMargin);
    }
    max.pixelPageWidth = TwipsToPixelsX(max.pageWidth);
    max.pixelPageHeight = TwipsToPixelsY(max.pageHeight);
    max.pixelTextWidth = TwipsToPixelsX(max.textWidth);
    max.pixelTextHeight = TwipsToPixelsY(max.textHeight);
    maxPageMetrics = max;
}

// Returns the section of the range's start, then the following ones that begin no later than its
// end paragraph. With sections 0 to 3, 4 to 7 and 8 to 12, a range from paragraph 2 to 8 yields
// all three, even if it ends at offset 0 of paragraph 8.
std::vector<TSection*> TDoc::GetSectionsOfRange(const DocRange& range) {
    std::vector<TSection*> result;
    TSection* section = GetSectionOfParagraph(range.start.paragraph);
    result.push_back(section);
    const int end = std::min(range.end.paragraph, GetStoryEnd(Story::Main));
    // The test for at > 0 ends the loop at once when the section is not in the list, since IndexOf
    // then gives -1.
    for (int at = sections_.IndexOf(section) + 1; at > 0 && at < sections_.Count(); ++at) {
        TSection* next = Section(at);
        if (next->firstParagraph > end)
            break;
        result.push_back(next);
    }
    return result;
}

// Several ranges may touch the same section; it is listed once, at its first appearance.
std::vector<TSection*> TDoc::GetSectionsOfFragment(const TCompoundFragment& fragment) {
    std::vector<TSection*> result;
    for (int i = 0; i < fragment.Count(); ++i)
        for (TSection* section : GetSectionsOfRange(fragment.GetRange(i)))
            if (std::find(result.begin(), result.end(), section) == result.end())
                result.push_back(section);
    return result;
}

// Widens a range to whole groups of sections joined by continuous breaks: back to the section that
// begins the page, and forward for as long as a section's own break is continuous.
void TDoc::ExpandRangeToPageGroups(const DocRange& range, DocRange& out) {
    out = range;
    const TSection* first = GetPageSetupSection(range.start.paragraph);
    MakeDocPosition(first->firstParagraph, 0, out.start);
    TSection* section = GetSectionOfParagraph(range.end.paragraph);
    for (int at = sections_.IndexOf(section); at >= 0 && at < sections_.Count() - 1 &&
                                              Section(at)->format.breakKind == SectionBreakKind::Continuous;)
        section = Section(++at);
    const int last = std::min(section->lastParagraph, ParagraphCount() - 1);
    MakeDocPosition(last, ParLength(last), out.end);
}

// Starts from the first touched section and marks what the others disagree on. A mixed columnCount
// also stands for differing column records; the fields not compared here, such as spacing, keep
// the first section's value.
void TDoc::GetSelectedSectionFormat(SectionFormat& out) {
    if (!HasSelection()) {
        out = GetSectionOfParagraph(cursor.paragraph)->format;
        return;
    }
    const std::vector<TSection*> touched = GetSectionsOfFragment(*selection);
    out = touched.front()->format;
    for (const TSection* other : touched) {
        const SectionFormat& f = other->format;
        if (f.columnCount != out.columnCount ||
            std::memcmp(f.columns, out.columns, sizeof(out.columns)) != 0)
            out.columnCount = kMixed32;
        if (f.lineBetween != out.lineBetween)
            out.lineBetween = kMixed32;
        if (f.equalWidths != out.equalWidths)
            out.equalWidths = kMixed32;
    }
}

bool TDoc::HasSelection() const { return !IsFragmentEmpty(selection); }

// Appends the choices that make sense for the cursor or selection, when a list is given, and
// returns the first of them whose bit is set in allowed, or -1. With a cursor inside the text of a
// document of several sections and only ThisPointForward and WholeDocument allowed, ThisSection is
// listed but ThisPointForward is returned.
int TDoc::GetApplyToChoices(std::vector<ApplyToChoice>* choices, unsigned allowed) {
    int chosen = -1;
    auto add = [&](int choice) {
        if (choices)
            choices->push_back({ApplyToText(choice), choice});
        if (chosen < 0 && ((allowed >> choice) & 1u))
            chosen = choice;
    };
    const int mainEnd = GetStoryEnd(Story::Main);
    if (HasSelection()) {
        const std::size_t touched = GetSectionsOfFragment(*selection).size();
        // Selected text across several sections may still be offered, but no longer be the
        // preselected choice.
        if (touched > 1)
            allowed &= ~(1u << ApplyTo::SelectedText);
        const DocRange& last = selection->Last();
        if (last.end.paragraph <= mainEnd) {
            const DocRange& only = selection->GetRange(0);
            // A selection of the whole main text gets no entry of its own, because WholeDocument
            // already covers it.
            const bool wholeDocument = selection->Count() == 1 && only.start.paragraph == 0 && only.start.offset == 0 &&
                                       only.end.paragraph == mainEnd && only.end.offset >= ParLength(mainEnd);
            if (!wholeDocument)
                add(ApplyTo::SelectedText);
        }
        if (SectionCount() > 1)
            add(touched == 1 ? ApplyTo::ThisSection : ApplyTo::SelectedSections);
    } else {
        if (SectionCount() > 1)
            add(ApplyTo::ThisSection);
        // At the very start of the document this choice would mean the same as the whole document,
        // and outside the main text there is no point to go on from.
        if (cursor.paragraph <= mainEnd && (cursor.paragraph != 0 || cursor.offset != 0))
            add(ApplyTo::ThisPointForward);
    }
    // Added last, so it is returned only when no earlier choice was allowed.
    add(ApplyTo::WholeDocument);
    return chosen;
}

}  // namespace model

// --- applying section formatting -------------------------------------------------------------

namespace model {

namespace {

// While this is null, ApplySectionFormatting changes nothing and returns false.
SectionEditing* sectionEditing = nullptr;

// The inserted form of a continuous section break.
constexpr std::string_view kSectionBreakText("\x0c\0\0", 3);

// Only differences in page size, orientation, margins, header and footer distances or firstPage
// require a new page; line numbering, for instance, can change without one.
bool NeedsNewPage(const PageSetup& a, const PageSetup& b) {
    return a.pageWidth != b.pageWidth || a.pageHeight != b.pageHeight || a.orientation != b.orientation ||
           a.leftMargin != b.leftMargin || a.rightMargin != b.rightMargin || a.topMargin != b.topMargin ||
           a.bottomMargin != b.bottomMargin || a.headerDistance != b.headerDistance ||
           a.footerDistance != b.footerDistance || a.firstPage != b.firstPage;
}

const char* OperationName(int kind) {
    switch (kind) {
    case SectionFormatting::Format: return "format sections";
    case SectionFormatting::Notes: return "footnotes/endnotes";
    default: return "change page settings";
    }
}

}  // namespace

void SetSectionEditing(SectionEditing* editing) { sectionEditing = editing; }
QUILLORA_SERVICE_PORT(SetSectionEditing, sectionEditing != nullptr);
SectionEditing* GetSectionEditing() { return sectionEditing; }

// Turns the choice into target ranges, inserting section breaks where a target does not already
// begin or end a section, and passes each to the editing service according to the record's kind.
// An explicit range takes precedence over applyTo and gets no breaks. The result is that of
// EndOperation.
bool TDoc::ApplySectionFormatting(int applyTo, const DocRange* range, const SectionFormattingRecord& record) {
    SectionEditing* editing = sectionEditing;
    if (!editing)
        return false;
    editing->BeginOperation(*this, OperationName(record.kind));
    // Works on a copy, since the ranges are widened below and the selection itself should not move
    // with them. The copy is released at the end.
    TCompoundFragment* ranges = CloneFragment(*selection);
    if (range == nullptr && applyTo == ApplyTo::SelectedText) {
        // Breaks cannot split a table row: ends inside a table take in the whole row, and a
        // range stays inside the story it starts in.
        for (int i = 0; i < ranges->Count(); ++i) {
            DocRange& r = ranges->GetRange(i);
            DocRange row;
            if (IsInTable(r.start.paragraph)) {
                GetRowRange(r.start.paragraph, row);
                r.start = row.start;
            }
            if (IsInTable(r.end.paragraph)) {
                GetRowRange(r.end.paragraph, row);
                r.end = row.end;
            }
            const int storyEnd = GetStoryEnd(GetStoryOfParagraph(r.start.paragraph));
            if (r.end.paragraph > storyEnd)
                MakeDocPosition(storyEnd, ParLength(storyEnd), r.end);
        }
        // Widened rows can now overlap or touch; each break pair must be inserted once.
        ConstrainFragment(*ranges);
    }
    // Choices that do not depend on the selected ranges are applied once.
    const bool perRange = range == nullptr && (applyTo == ApplyTo::SelectedText || applyTo == ApplyTo::SelectedSections);
    const int count = perRange ? ranges->Count() : 1;

    auto insertBreak = [&](const DocPosition& at) {
        PushFlag(DocSwitch::KeepInsertFormat);
        const DocPosition after = editing->InsertPlainText(*this, kSectionBreakText, at);
        PopFlag();
        // The new break divides a section, so the ranges must be rebuilt before the next lookup,
        // including the startsSection test that may follow directly.
        WriteSwitch(DocSwitch::SectionRangesStale, true);
        return after;
    };
    auto startsSection = [&](const DocPosition& at) {
        return at.offset == 0 && GetSectionOfParagraph(at.paragraph)->firstParagraph == at.paragraph;
    };
    auto endsSection = [&](const DocPosition& at) {
        const TSection* section = GetSectionOfParagraph(at.paragraph);
        // The end counts both before and after the paragraph's last character, so a range that
        // stops just short of an existing break does not get a second one.
        return section->lastParagraph == at.paragraph && at.offset >= ParLength(at.paragraph) - 1;
    };
    auto mainTextRange = [&](const DocPosition& from) {
        // Asked anew on each call, because an inserted break can have moved the end of the main
        // text.
        const int last = GetStoryEnd(Story::Main);
        DocRange out;
        MakeDocRange(from.paragraph, from.offset, last, ParLength(last), out);
        return out;
    };

    // Runs from the last range to the first, so breaks inserted for one range do not shift the
    // paragraphs of those still to come.
    for (int i = count - 1; i >= 0; --i) {
        DocRange target;
        if (range) {
            target = *range;
        } else {
            switch (applyTo) {
            case ApplyTo::WholeDocument:
                target = mainTextRange(DocPosition{});
                break;
            case ApplyTo::ThisPointForward: {
                DocPosition from = cursor;
                // A break cannot stand inside a table row, so the new section begins with the row
                // that holds the cursor.
                if (IsInTable(from.paragraph)) {
                    DocRange row;
                    GetRowRange(from.paragraph, row);
                    from = row.start;
                }
                if (!startsSection(from))
                    from = insertBreak(from);
                target = mainTextRange(from);
                break;
            }
            case ApplyTo::SelectedText: {
                target = ranges->GetRange(i);
                // The break after the range goes first, so the range's start stays where it is.
                if (!endsSection(target.end))
                    insertBreak(target.end);
                if (!startsSection(target.start)) {
                    const DocPosition after = insertBreak(target.start);
                    // Carries the target past the inserted break. For (5, 10) to (5, 30) with the
                    // text going on at (6, 0), the end becomes (6, 20); an end at (7, 4) only
                    // moves to (8, 4), as its offset counts from a different paragraph.
                    const int moved = after.paragraph - target.start.paragraph;
                    if (target.end.paragraph == target.start.paragraph)
                        target.end.offset -= target.start.offset;
                    target.end.paragraph += moved;
                    target.start = after;
                }
                break;
            }
            case ApplyTo::ThisSection: {
                // A collapsed range is enough, since GetSectionsOfRange finds the one section that
                // holds it.
                const int first = GetSectionOfParagraph(cursor.paragraph)->firstParagraph;
                MakeCollapsedRange(first, 0, target);
                break;
            }
            default:
                target = ranges->GetRange(i);
                break;
            }
        }

        switch (record.kind) {
        case SectionFormatting::Format:
            editing->FormatSections(*this, target, record.format);
            break;
        case SectionFormatting::Notes:
            editing->ChangeNoteSettings(*this, target, record.footnotes, record.endnotes);
            break;
        default: {
            bool newPage = false;
            // One touched section that differs is enough, and the check precedes the change
            // because afterwards the setups would no longer show a difference.
            for (const TSection* section : GetSectionsOfRange(target))
                newPage = newPage || NeedsNewPage(section->pageSetup, record.setup);
            if (newPage) {
                // A different page needs a page break on both sides of the range.
                const int before = target.start.paragraph - 1;
                if (before >= 0) {
                    const TSection* previous = GetSectionOfParagraph(before);
                    // The preceding break matters only if it ends directly before the target; a
                    // continuous one there would leave both setups on one page.
                    if (previous->lastParagraph == before && previous->format.breakKind == SectionBreakKind::Continuous)
                        editing->ChangeSectionBreak(*this, before, SectionBreakKind::NextPage);
                }
                const TSection* last = GetSectionOfParagraph(target.end.paragraph);
                // The last section is left out because no section follows it on the same page.
                if (last != Section(SectionCount() - 1) && last->format.breakKind == SectionBreakKind::Continuous)
                    editing->ChangeSectionBreak(*this, last->lastParagraph, SectionBreakKind::NextPage);
            }
            editing->ChangePageSettings(*this, record.setup, target);
            break;
        }
        }
    }
    ReleaseFragment(ranges);
    // Closes the operation opened at the start; an early return added between the two would leave
    // it open and the copied ranges unreleased.
    return editing->EndOperation(*this);
}

}  // namespace model
