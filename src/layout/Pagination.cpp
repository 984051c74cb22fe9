#include "layout/Pagination.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/graphics/Graphics.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/ViewArrange.h"
#include "model/DocObjects.h"
#include "model/HeadersFooters.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "platform/ServicePorts.h"

namespace layout {
namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TSection;

PageFieldUpdater fieldUpdater = nullptr;
PagesChangedHook pagesChanged = nullptr;
int rulerMarkerSize = 9;
bool rulerMarkerSizeGiven = false;  // the program sized the markers for its screen
constexpr int kPaginationSwitchPageFields = 33;  // fields evaluate for one page
// A section's first and last page before pagination reached it.
constexpr std::int32_t kNoSectionPage = -1;

// Rewrites the page-dependent fields of a header or footer story for the page.
void UpdatePageFields(TDoc& doc, TPage& page, std::uint32_t object) {
    if (!fieldUpdater)
        return;
    doc.PushFlag(kPaginationSwitchPageFields);
    fieldUpdater(doc, object, page.PageNumber + 1, page.Section);
    doc.PopFlag();
}

// Whether a page whose text starts at start is the first page of the section.
bool StartsSection(const DocPosition& start, const TSection& section) {
    return start.paragraph < section.firstParagraph ||
           (start.paragraph == section.firstParagraph && start.offset == 0);
}

// The left and right margins of the laid-out page, by the number it shows.
void PageMargins(TPage& page, const model::PageSetup& setup, std::int32_t& left, std::int32_t& right) {
    GetPageMargins(setup, setup.mirrorMargins ? ShownPageNumber(*page.Doc, page.PageNumber) : 1, left, right);
}

// Where the main text stands at the end of a page. Kept with the page so that pagination can
// go on from any page: a table part ending inside a row has no line that would tell.
class TPageFlow : public TObject {
public:
    DocPosition next{};     // the first main-text position not yet placed
    int lastMainPage = -1;  // the page holding the main text placed last
    bool pageBreak = false;  // that text ended with a page break
    std::uint64_t inputs = 0;  // LayoutInputs of the document when the page was built
};

struct FlowState {
    DocPosition next{};
    int lastMainPage = -1;
    bool pageBreak = false;
};

TPageFlow& FlowOf(TPage& page) {
    auto* flow = dynamic_cast<TPageFlow*>(page.Extra);
    if (!flow) {
        delete page.Extra;
        flow = new TPageFlow();
        page.Extra = flow;
    }
    return *flow;
}

FlowState SaveFlow(TPage& page) {
    const TPageFlow& flow = FlowOf(page);
    return FlowState{flow.next, flow.lastMainPage, flow.pageBreak};
}

void RestoreFlow(TPage& page, const FlowState& state) {
    TPageFlow& flow = FlowOf(page);
    flow.next = state.next;
    flow.lastMainPage = state.lastMainPage;
    flow.pageBreak = state.pageBreak;
}

int MainLast(const TDoc& doc) { return doc.GetStoryEnd(model::Story::Main); }

DocPosition MainEnd(const TDoc& doc) { return DocPosition{MainLast(doc) + 1, 0, 0, 0}; }

bool Before(const DocPosition& a, const DocPosition& b) {
    return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset < b.offset);
}

bool EndsWithSectionBreak(const TDoc& doc, int paragraph) {
    if (paragraph < 0 || paragraph >= doc.ParagraphCount())
        return false;
    const model::TPar& par = *doc.Paragraph(paragraph);
    return par.Length() > 0 && par.CharAt(par.Length() - 1) == model::CharCode::SectionBreak;
}

// The section whose break stands right before position, null when position does not follow one.
TSection* SectionEndedBefore(TDoc& doc, const DocPosition& position) {
    const int previous = position.paragraph - 1;
    if (position.offset != 0 || previous < 0 || previous > MainLast(doc) || !EndsWithSectionBreak(doc, previous))
        return nullptr;
    return doc.GetSectionOfParagraph(previous);
}

bool NotesEmpty(const model::TCompoundFragment* fragment) {
    if (!fragment)
        return true;
    for (int i = 0; i < fragment->Count(); ++i)
        if (!RangeEmpty(fragment->GetRange(i)))
            return false;
    return true;
}

bool NotesPending(const TPage& page) { return !NotesEmpty(page.Footnotes) || !NotesEmpty(page.Endnotes); }

bool HoldsLines(const TBox& box) { return FindFirstLineInAreas(box, 0) != nullptr; }

TBox* FindArea(TBox& column, std::uint8_t kind) {
    for (int i = 0; i < column.Count(); ++i)
        if (column.SubBox(i)->AreaKind == kind)
            return column.SubBox(i);
    return nullptr;
}

TBox* LastSectionBlock(TPage& page) {
    for (int i = page.Count() - 1; i >= 0; --i)
        if (page.SubBox(i)->BoxFlags & BoxFlag::SectionBlock)
            return page.SubBox(i);
    return nullptr;
}

void AppendNoteRange(model::TCompoundFragment*& fragment, const DocRange& range) {
    if (RangeEmpty(range))
        return;
    if (!fragment)
        fragment = model::AcquireFragment();
    if (NotesEmpty(fragment))
        model::ResetFragment(*fragment), fragment->GetRange(0) = range;
    else
        model::InsertFragmentRange(*fragment, fragment->Count(), range);
}

// The main-text paragraph of a note body's reference mark, -1 when unknown.
int NoteReference(TDoc& doc, std::uint32_t body, const DocRange& bodyRange) {
    const model::TField* field = model::FieldFromHandle(body);
    DocRange mark{};
    if (field && field->linked && model::DocObjectRange(doc, field->linked->Handle(), mark))
        return mark.start.paragraph;
    return model::NoteReferenceParagraph(doc, bodyRange.start.paragraph);
}

// Appends to the page's endnotes those whose reference lies in main paragraphs first..last.
void CollectEndnotes(TDoc& doc, TPage& page, int first, int last) {
    for (const std::uint32_t body : doc.GetNoteBodies(model::Story::Endnotes)) {
        DocRange range{};
        if (!model::DocObjectRange(doc, body, range))
            continue;
        const int reference = NoteReference(doc, body, range);
        if (reference >= first && reference <= last)
            AppendNoteRange(page.Endnotes, range);
    }
}

void AddWholeStory(TDoc& doc, int story, model::TCompoundFragment*& fragment) {
    if (doc.StoryCount(story) == 0)
        return;
    const int first = doc.GetStoryStart(story);
    AppendNoteRange(fragment, DocRange{{first, 0, 0, 0}, {doc.GetStoryEnd(story) + 1, 0, 0, 0}});
}

int EndnotePosition(TDoc& doc) { return doc.SectionCount() > 0 ? doc.Section(0)->endnotes.position : 3; }

// The endnotes a section shows at its end: its own and those of the sections right before it
// that pass theirs on. A section that passes its own on shows none unless it ends the text.
void CollectSectionEndnotes(TDoc& doc, TPage& page, TSection& section) {
    if (section.pageSetup.noEndnotesHere && section.lastParagraph < MainLast(doc))
        return;
    int first = section.firstParagraph;
    for (int k = section.index - 1; k >= 0 && doc.Section(k)->pageSetup.noEndnotesHere; --k)
        first = doc.Section(k)->firstParagraph;
    CollectEndnotes(doc, page, first, section.lastParagraph);
}

// A footnote of the section stands on the page. Footnotes go onto the page of the line that
// refers to them, so the section's main lines on the page tell.
bool HoldsFootnoteOfSection(const TBox& box, const TSection& section) {
    if (box.AreaKind == AreaKind::Main) {
        for (int i = 0; i < box.LineCount(); ++i) {
            const TLine* line = box.LineAt(i);
            if (line && line->FootnoteRef && line->Par && line->Par->index >= section.firstParagraph &&
                line->Par->index <= section.lastParagraph)
                return true;
        }
    }
    for (int i = 0; i < box.Count(); ++i)
        if (HoldsFootnoteOfSection(*box.SubBox(i), section))
            return true;
    return false;
}

TBox* AddColumn(TPage& page, TBox& block, const TSection& section, int index, bool pageLayout) {
    TBox* column = AddLayoutBox(block, BoxKind::Box);
    column->BoxFlags = BoxFlag::Column;
    const std::int32_t width = page.Width();
    column->Bounds = RECT{0, 0, width, 0};
    if (!pageLayout) {
        std::int32_t gap = 0, widest = 0;
        page.Doc->GetLayoutExtent(gap, widest);
        column->Insets.left = column->Insets.right = gap;
        return column;
    }
    const model::TSection* setupSection = page.Section ? page.Section : &section;
    std::int32_t left = 0, right = 0;
    PageMargins(page, setupSection->pageSetup, left, right);
    const int count = std::min(section.format.columnCount, model::kMaxColumns);
    if (count < 2) {
        column->Insets.left = left;
        column->Insets.right = right;
        return column;
    }
    column->ColumnIndex = static_cast<std::uint8_t>(index);
    model::ColumnGeometry geometry;
    model::GetColumnGeometry(section.format, setupSection->pageSetup, index, geometry);
    const std::int32_t textLeft = left + geometry.x, textRight = left + geometry.x + geometry.width;
    column->Bounds.left = index == 0 ? 0 : left + geometry.left;
    column->Bounds.right = index == count - 1 ? width : left + geometry.right;
    column->Insets.left = textLeft - column->Bounds.left;
    column->Insets.right = std::max(0, column->Bounds.right - textRight);
    return column;
}

// The page's note numbers at the start of a section block.
void CarryNoteNumbers(TDoc& doc, TPage& page, const TSection& section, bool sectionJustBegan) {
    const TPageFlow& flow = FlowOf(page);
    TPage* previous = flow.lastMainPage >= 0 ? GetPage(doc, flow.lastMainPage) : nullptr;
    if (!previous) {
        if (doc.SectionCount() > 0) {
            page.NextFootnote = doc.Section(0)->footnotes.startNumber;
            page.NextEndnote = doc.Section(0)->endnotes.startNumber;
        }
        return;
    }
    if (previous != &page) {
        page.NextFootnote = previous->NextFootnote;
        page.NextEndnote = previous->NextEndnote;
    }
    if (doc.viewMode != 0)
        return;
    if ((section.footnotes.restart == 1 && sectionJustBegan) || (section.footnotes.restart == 2 && previous != &page))
        page.NextFootnote = section.footnotes.startNumber;
    if (section.endnotes.restart == 1 && sectionJustBegan)
        page.NextEndnote = section.endnotes.startNumber;
}

// Notes to the column's foot: with footnotes at the bottom of the page they go last and the
// box above them takes the free height; otherwise footnotes come before endnotes.
void ArrangeColumn(TBox& column, const TSection& section, bool pageLayout) {
    bool fromBottom = false;
    TBox* footnotes = pageLayout ? FindArea(column, AreaKind::Footnotes) : nullptr;
    TBox* endnotes = pageLayout ? FindArea(column, AreaKind::Endnotes) : nullptr;
    if (footnotes) {
        column.Remove(footnotes);
        if (endnotes)
            column.Remove(endnotes);
        if (section.footnotes.position == 1) {
            if (endnotes)
                column.Add(endnotes);
            column.Add(footnotes);
            const int at = column.IndexOf(footnotes);
            const std::int32_t free = column.Height() - column.Insets.top - column.Insets.bottom - column.SubBoxesHeight();
            if (at > 0 && free > 0)
                column.SubBox(at - 1)->Bounds.bottom += free;
            fromBottom = at == 0;
        } else {
            column.Add(footnotes);
            if (endnotes)
                column.Add(endnotes);
        }
    } else if (endnotes) {
        column.Remove(endnotes);
        column.Add(endnotes);
    }
    if (fromBottom)
        AlignBoxContentBottom(column);
    else
        AlignBoxContentTop(column);
    for (int i = 0; i < column.Count(); ++i)
        if (column.SubBox(i)->BoxFlags & BoxFlag::PageArea)
            AlignBoxContentTop(*column.SubBox(i));
}

void FinishSectionBlock(TPage& page, TBox& block, const TSection& section, int result) {
    TDoc& doc = *page.Doc;
    const bool pageLayout = doc.viewMode == 0;
    const bool whiteSpaceShown = !model::GetDocumentServices().HideWhiteSpace();
    if (pageLayout && ((result == PageBlockResult::PageDone && whiteSpaceShown) || doc.printPreview || IsDocumentLaidOut(doc))) {
        std::int32_t granted = 0;
        GrowBox(&page, &block, page.Height(), true, granted);
    }
    block.Limit = block.Height();
    for (int i = 0; i < block.Count(); ++i) {
        TBox& column = *block.SubBox(i);
        column.Bounds.bottom = column.Bounds.top + block.Height();
        ArrangeColumn(column, section, pageLayout);
    }
    block.Limit = kUnlimitedBottom;
    // The line between columns runs down to the lowest text; Reserved keeps its length.
    block.Reserved = 0;
    if (block.Count() > 1 && section.format.lineBetween) {
        std::int32_t length = 0;
        for (int i = 0; i < block.Count(); ++i) {
            const TBox& column = *block.SubBox(i);
            if (column.Count() > 0)
                length = std::max(length, column.SubBox(column.Count() - 1)->Bounds.bottom - column.Reserved);
        }
        block.Reserved = static_cast<std::int16_t>(std::min<std::int32_t>(length, INT16_MAX));
    }
}

// A little room below each column's last text block; the column's Reserved keeps how much.
void GrowLastTextBlocks(TBox& block) {
    for (int i = 0; i < block.Count(); ++i) {
        TBox& column = *block.SubBox(i);
        column.Reserved = 0;
        TBox* area = column.Count() > 0 ? column.SubBox(column.Count() - 1) : nullptr;
        if (!area || !(area->BoxFlags & BoxFlag::PageArea) || area->Count() == 0)
            continue;
        std::int32_t granted = 0;
        GrowBox(area, area->SubBox(area->Count() - 1), kTextBlockSlack, true, granted);
        column.Reserved = static_cast<std::int16_t>(granted);
    }
}

// Moves the page's floating shapes anchored in the object's story down by dy twips.
void MoveStoryShapes(TPage& page, std::uint32_t object, std::int32_t dy) {
    DocRange range{};
    if (!page.Shapes || !model::DocObjectRange(*page.Doc, object, range))
        return;
    for (int i = 0; i < page.Shapes->Count(); ++i) {
        auto* shape = page.Shapes->GetAs<model::TShape>(i);
        const model::TPar* anchor = shape ? shape->anchorParagraph : nullptr;
        if (!anchor || anchor->index < range.start.paragraph || !Before(DocPosition{anchor->index, 0, 0, 0}, range.end))
            continue;
        shape->rect.top += dy;
        shape->rect.bottom += dy;
    }
}

// The header (kind 0) or footer (kind 1) of the page, laid out to measure it; the lines are
// laid out again when the page is painted.
void LayoutPageHeaderFooter(TPage& page, std::uint32_t object, bool footer) {
    TDoc& doc = *page.Doc;
    const model::PageSetup& setup = page.Section->pageSetup;
    UpdatePageFields(doc, page, object);
    const std::int32_t height = page.Height();
    std::int32_t left = 0, right = 0;
    PageMargins(page, setup, left, right);
    TBox* box = AddLayoutBox(page, BoxKind::Box);
    box->BoxFlags = BoxFlag::PageArea | (footer ? static_cast<std::uint32_t>(BoxFlag::FooterArea) : 0u);
    box->AreaKind = AreaKind::HeaderFooter;
    box->Insets.left = left;
    box->Insets.right = right;
    box->Limit = std::max(0, (height - setup.headerDistance - setup.footerDistance) / 3);
    const std::int32_t top = footer ? height - setup.bottomMargin : setup.headerDistance;
    box->Bounds = RECT{0, top, page.Width(), top};
    if (footer)
        page.FooterObject = object, page.FooterBox = box;
    else
        page.HeaderObject = object, page.HeaderBox = box;
    LayoutHeaderFooter(page, object);
    if (!footer) {
        box->Bounds.bottom = std::max(box->Bounds.bottom, setup.topMargin);
    } else {
        const std::int32_t lowest = height - setup.footerDistance;
        if (box->Bounds.bottom > lowest) {
            const std::int32_t d = box->Bounds.bottom - lowest;
            box->Bounds.top -= d;
            box->Bounds.bottom -= d;
            // The footer's floating shapes go up with it, so the page paints and hits them
            // where the footer now stands.
            MoveStoryShapes(page, object, -d);
        } else {
            box->Bounds.bottom = lowest;
        }
    }
    ReleaseSubBoxes(*box);
}

void LayoutHeadersFooters(TPage& page, bool sectionStartsHere) {
    TDoc& doc = *page.Doc;
    TSection& section = *page.Section;
    int headerSlot = 0, footerSlot = 0;
    PageHeaderFooterSlots(section, ShownPageNumber(doc, page.PageNumber), sectionStartsHere, headerSlot, footerSlot);
    const std::uint32_t header = InheritedHeaderFooter(doc, section, headerSlot);
    const std::uint32_t footer = InheritedHeaderFooter(doc, section, footerSlot);
    // Header and footer grow against the page's whole height.
    page.Insets.top = page.Insets.bottom = 0;
    if (header)
        LayoutPageHeaderFooter(page, header, false);
    if (footer)
        LayoutPageHeaderFooter(page, footer, true);
    page.Insets.top = page.HeaderBox ? section.pageSetup.headerDistance : section.pageSetup.topMargin;
    page.Insets.bottom = page.FooterBox ? section.pageSetup.footerDistance : section.pageSetup.bottomMargin;
}

// A page that received no body keeps no header or footer.
void DropLoneHeaderFooter(TPage& page) {
    for (int i = 0; i < page.Count(); ++i)
        if (page.SubBox(i)->AreaKind != AreaKind::HeaderFooter)
            return;
    ReleaseSubBoxes(page);
    page.HeaderBox = page.FooterBox = nullptr;
    page.HeaderObject = page.FooterObject = 0;
}

void BuildPage(TDoc& doc, TPage& page) {
    const bool pageLayout = doc.viewMode == 0;
    const TPageFlow& flow = FlowOf(page);
    const bool pending = NotesPending(page);
    int paragraph = flow.next.paragraph;
    if (pending && SectionEndedBefore(doc, flow.next))
        --paragraph;
    paragraph = std::clamp(paragraph, 0, MainLast(doc));
    TSection* section = doc.GetPageSetupSection(paragraph);
    page.Section = section;
    if (pageLayout) {
        const model::PageSetup& setup = section->pageSetup;
        page.Bounds = RECT{0, 0, setup.pageWidth, setup.pageHeight};
        page.Limit = page.Height();
        const bool startsHere = StartsSection(flow.next, *section);
        if (!doc.pagination.withoutHeadersFooters) {
            LayoutHeadersFooters(page, startsHere);
        } else {
            page.Insets.top = setup.topMargin;
            page.Insets.bottom = setup.bottomMargin;
        }
    } else {
        std::int32_t gap = 0, widest = 0;
        doc.GetLayoutExtent(gap, widest);
        page.Bounds = RECT{0, 0, 2 * gap + widest, doc.HasPositionedShapes() ? kDraftPageHeightWithShapes : kDraftPageHeight};
        page.Insets = RECT{};
    }
    page.Limit = page.Height();
    // Every further block starts a section, so there are never more blocks than sections.
    for (int blocks = 0; LayoutPageBlock(page) == PageBlockResult::SectionEnded && blocks <= doc.SectionCount(); ++blocks) {
    }
    DropLoneHeaderFooter(page);
    UpdateBoxScreenRects(page);
}

// What a page changed in the flow: the main position and the pending notes.
struct Progress {
    DocPosition next{};
    int footnoteRanges = 0, endnoteRanges = 0;
    DocPosition footnote{}, endnote{};
    bool operator==(const Progress& other) const {
        return next.paragraph == other.next.paragraph && next.offset == other.next.offset &&
               footnoteRanges == other.footnoteRanges && endnoteRanges == other.endnoteRanges &&
               footnote.paragraph == other.footnote.paragraph && footnote.offset == other.footnote.offset &&
               endnote.paragraph == other.endnote.paragraph && endnote.offset == other.endnote.offset;
    }
};

Progress ProgressOf(TPage& page) {
    Progress progress;
    progress.next = FlowOf(page).next;
    if (!NotesEmpty(page.Footnotes))
        progress.footnoteRanges = page.Footnotes->Count(), progress.footnote = page.Footnotes->GetRange(0).start;
    if (!NotesEmpty(page.Endnotes))
        progress.endnoteRanges = page.Endnotes->Count(), progress.endnote = page.Endnotes->GetRange(0).start;
    return progress;
}

// A fingerprint of what every page's layout depends on beside its own paragraphs' lines: the
// paragraph count (positions are paragraph numbers) and each section's range and settings. A page
// built under other inputs is never kept by TPageTail. Raw bytes of the settings are hashed, so
// a change that leaves every value alone may still count as a change: that only costs a rebuild.
std::uint64_t LayoutInputs(TDoc& doc) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    const int paragraphs = doc.ParagraphCount();
    mix(&paragraphs, sizeof paragraphs);
    for (int i = 0; i < doc.SectionCount(); ++i) {
        const TSection& section = *doc.Section(i);
        const void* address = &section;
        mix(&address, sizeof address);
        mix(&section.firstParagraph, sizeof section.firstParagraph);
        mix(&section.lastParagraph, sizeof section.lastParagraph);
        mix(&section.format, sizeof section.format);
        mix(&section.pageSetup, sizeof section.pageSetup);
        mix(section.headerFooter, sizeof section.headerFooter);
        mix(&section.pageNumberFormat, sizeof section.pageNumberFormat);
        mix(&section.pageNumberStart, sizeof section.pageNumberStart);
        mix(&section.footnotes, sizeof section.footnotes);
        mix(&section.endnotes, sizeof section.endnotes);
    }
    return hash;
}

// Whether every line slot in the box tree still holds a line placed there of a paragraph still
// laid out as it was: a paragraph laid out again or deleted since leaves an empty slot (its lines
// were released), a line placed elsewhere since has left its old slot empty too
// (TBox::PlaceLine), and an edited paragraph whose lines wait to be built again is no longer
// marked laid out.
bool LinesIntact(const TBox& box) {
    if (box.Lines)
        for (int i = 0; i < box.Lines->Count(); ++i) {
            const TLine* line = box.LineAt(i);
            if (!line || line->Box != &box || !line->Par || !(line->Par->flags & model::ParFlag::LaidOut))
                return false;
        }
    for (int i = 0; i < box.Count(); ++i)
        if (!LinesIntact(*box.SubBox(i)))
            return false;
    return true;
}

void NoteSectionPages(TDoc& document, TPage& page);

// The pages from the first one laid out again to the end, taken out of the document while their
// replacements are built. A keystroke that leaves its paragraph's height alone changes nothing
// past its page, yet laying out again used to release every page below it (a quarter of a
// second of a 500-page document's pages at page 250) and have the background build them all
// again. Each old page is released once its replacement is built; when a new page ends where
// its old one ended, with the same notes pending, and the old pages after it were built from the
// same inputs with all their lines untouched, those pages are the layout the document would get
// and go back into the document as they are.
class TPageTail {
public:
    TPageTail(TDoc& doc, int first, bool mayKeep) : doc_(doc), first_(first), mayKeep_(mayKeep) {
        for (int i = first; i < doc.pages.Count(); ++i) {
            TPage* page = doc.pages.GetAs<TPage>(i);
            old_.push_back(page);
            ends_.push_back(End{ProgressOf(*page), SaveFlow(*page), page->NextFootnote, page->NextEndnote,
                                page->Section});
        }
        for (int i = doc.pages.Count() - 1; i >= first; --i)
            doc.pages.Delete(i);
    }
    ~TPageTail() { ReleaseFrom(0); }
    // What the new pages are built from (LayoutInputs, once the sections know their ranges).
    void SetInputs(std::uint64_t inputs) { inputs_ = inputs; }
    TPageTail(const TPageTail&) = delete;
    TPageTail& operator=(const TPageTail&) = delete;

    // After the page at index was built: keeps the old pages after it when they still hold, else
    // releases the old page at that index. True when the old pages went back.
    bool Built(int index, TPage& page) {
        const int at = index - first_;
        if (at < 0 || at >= static_cast<int>(old_.size()))
            return false;
        if (mayKeep_ && Holds(at, page)) {
            Release(at);
            for (std::size_t k = static_cast<std::size_t>(at) + 1; k < old_.size(); ++k) {
                doc_.pages.Add(old_[k]);
                NoteSectionPages(doc_, *old_[k]);
                old_[k] = nullptr;
            }
            return true;
        }
        Release(at);
        return false;
    }

private:
    struct End {
        Progress progress;
        FlowState flow;
        std::int32_t nextFootnote, nextEndnote;
        TSection* section;
    };

    bool Holds(int at, TPage& page) {
        const End& end = ends_[static_cast<std::size_t>(at)];
        const FlowState flow = SaveFlow(page);
        if (!(ProgressOf(page) == end.progress) || flow.lastMainPage != end.flow.lastMainPage ||
            flow.pageBreak != end.flow.pageBreak || page.NextFootnote != end.nextFootnote ||
            page.NextEndnote != end.nextEndnote || page.Section != end.section)
            return false;
        for (std::size_t k = static_cast<std::size_t>(at) + 1; k < old_.size(); ++k)
            if (!old_[k] || FlowOf(*old_[k]).inputs != inputs_ || !LinesIntact(*old_[k]))
                return false;
        return true;
    }
    void Release(int at) {
        if (TPage*& page = old_[static_cast<std::size_t>(at)]) {
            ReleaseLayoutBox(page);
            page = nullptr;
        }
    }
    void ReleaseFrom(int at) {
        for (int k = static_cast<int>(old_.size()) - 1; k >= at; --k)
            Release(k);
    }

    TDoc& doc_;
    int first_;
    std::uint64_t inputs_ = 0;
    bool mayKeep_;
    std::vector<TPage*> old_;
    std::vector<End> ends_;
};

void FreePagesFrom(TDoc& doc, int first) {
    for (int i = doc.pages.Count() - 1; i >= first; --i) {
        ReleaseLayoutBox(doc.pages.GetAs<TPage>(i));
        doc.pages.Delete(i);
    }
}

model::TCompoundFragment* Clone(const model::TCompoundFragment* fragment) {
    return NotesEmpty(fragment) ? nullptr : model::CloneFragment(*fragment);
}

// The header or footer story being edited, kept as it was while every page's header and footer
// rewrite their page-dependent fields in place.
class TEditedStory {
public:
    explicit TEditedStory(TDoc& doc) : doc_(doc) {
        DocRange range{};
        if (!doc.editedHeaderFooter || !model::DocObjectRange(doc, doc.editedHeaderFooter, range))
            return;
        first_ = range.start.paragraph;
        const int last = std::min(range.end.offset > 0 ? range.end.paragraph : range.end.paragraph - 1,
                                  doc.GetStoryEnd(model::Story::HeadersFooters));
        for (int p = first_; p >= 0 && p <= last; ++p)
            streams_.emplace_back(doc.Paragraph(p)->Stream().View());
    }
    ~TEditedStory() {
        // A stream a field rewrote goes back, and its paragraph is laid out again.
        for (int i = 0; i < static_cast<int>(streams_.size()) && first_ + i < doc_.ParagraphCount(); ++i) {
            model::TPar& par = *doc_.Paragraph(first_ + i);
            if (par.Stream().View() == streams_[i])
                continue;
            par.SetStream(streams_[i].data(), static_cast<int>(streams_[i].size()));
            par.Reformat(false, 0);
        }
    }
    TEditedStory(const TEditedStory&) = delete;
    TEditedStory& operator=(const TEditedStory&) = delete;

private:
    TDoc& doc_;
    int first_ = -1;
    std::vector<std::string> streams_;
};

// The area of the page that shows the object; null when the page shows it in neither.
TBox* AreaShowing(TPage& page, std::uint32_t object) {
    if (!object)
        return nullptr;
    return object == page.HeaderObject ? page.HeaderBox : object == page.FooterObject ? page.FooterBox : nullptr;
}

// The story being edited, laid out in the area of the page it is edited on (with withFields,
// its page-dependent fields first rewritten for that page). Pagination only measured it there,
// and painting leaves that one area as it stands.
void KeepEditedStoryLaidOut(TDoc& doc, int index, std::uint32_t object, bool withFields) {
    TPage* page = GetPage(doc, index);
    if (!page || !AreaShowing(*page, object))
        return;
    if (withFields)
        UpdatePageFields(doc, *page, object);
    LayoutHeaderFooter(*page, object);
}

void EditedHeaderFooterHook(TDoc& doc, int index, std::uint32_t object, bool edited) {
    if (!edited) {
        if (TPage* page = GetPage(doc, index))
            if (TBox* area = AreaShowing(*page, object))
                ReleaseSubBoxes(*area);
        return;
    }
    // Object 0 asks only for the page to be laid out.
    if (index >= doc.pages.Count() && !doc.PaginatedToEnd())
        doc.Paginate(doc.pages.Count(), index + 1);
    KeepEditedStoryLaidOut(doc, index, object, true);
}

bool PageHeaderFooterHook(TDoc& doc, int index, std::uint32_t& header, std::uint32_t& footer) {
    TPage* page = GetPage(doc, index);
    if (!page)
        return false;
    header = page->HeaderObject;
    footer = page->FooterObject;
    return true;
}

}  // namespace

TPage* GetPage(TDoc& document, int index) {
    return index >= 0 && index < document.pages.Count() ? document.pages.GetAs<TPage>(index) : nullptr;
}

void GetPageMargins(const model::PageSetup& setup, int shownNumber, std::int32_t& left, std::int32_t& right) {
    left = setup.leftMargin;
    right = setup.rightMargin;
    if (setup.mirrorMargins && !(shownNumber & 1))
        std::swap(left, right);
}

namespace {

// Where the page's main text starts: where the page before it stopped.
DocPosition PageStart(TDoc& document, int pageIndex) {
    TPage* before = GetPage(document, pageIndex - 1);
    return before ? FlowOf(*before).next : DocPosition{};
}

}  // namespace

int ShownPageNumber(TDoc& document, int pageIndex) {
    const TPage* page = GetPage(document, pageIndex);
    if (!page || !page->Section)
        return pageIndex + 1;
    for (int s = page->Section->index; s >= 0; --s) {
        const TSection* section = document.Section(s);
        if (!section || section->pageNumberStart < 0)
            continue;
        // The page the section starts on: back from this page while the page starts after it.
        const DocPosition start{section->firstParagraph, 0, 0, 0};
        int first = pageIndex;
        while (first > 0 && Before(start, PageStart(document, first)))
            --first;
        return pageIndex - first + section->pageNumberStart;
    }
    return pageIndex + 1;
}

bool PageStartsItsSection(TDoc& document, int pageIndex) {
    const TPage* page = GetPage(document, pageIndex);
    if (!page || !page->Section)
        return false;
    return StartsSection(PageStart(document, pageIndex), *page->Section);
}

void PageHeaderFooterSlots(const TSection& section, int shownNumber, bool sectionStartsHere, int& header, int& footer) {
    using model::HeaderSlot::FirstFooter;
    using model::HeaderSlot::FirstHeader;
    if (section.pageSetup.firstPage && sectionStartsHere) {
        header = FirstHeader;
        footer = FirstFooter;
    } else if (section.pageSetup.oddAndEven) {
        header = (shownNumber & 1) ? model::HeaderSlot::Header : model::HeaderSlot::EvenHeader;
        footer = header | 2;
    } else {
        header = model::HeaderSlot::Header;
        footer = model::HeaderSlot::Footer;
    }
}

std::uint32_t InheritedHeaderFooter(TDoc& document, const TSection& section, int slot) {
    if (slot < 0 || slot >= model::HeaderSlot::Count)
        return 0;
    if (section.headerFooter[slot])
        return section.headerFooter[slot];
    for (int k = section.index - 1; k >= 0; --k) {
        const bool startsPage = k == 0 || document.Section(k - 1)->format.breakKind != model::SectionBreakKind::Continuous;
        if (startsPage && document.Section(k)->headerFooter[slot])
            return document.Section(k)->headerFooter[slot];
    }
    return 0;
}

bool TBalancingSearch::NextHeight(std::int32_t& height) const {
    if (lo_ >= hi_)
        return false;
    height = lo_ + (hi_ - lo_) / 2;
    return height > 0 && height != hi_;
}

void TBalancingSearch::Report(std::int32_t height, int result) {
    if (result == PageBlockResult::SectionEnded) {
        hi_ = height;
        retries_ = 0;
    } else if (result == PageBlockResult::PageDone || ++retries_ >= kMaxBalancingRetries) {
        lo_ = height + 1;
        retries_ = 0;
    }
}

bool LayoutNoteArea(TPage& page, TBox& column, int kind) {
    model::TCompoundFragment*& fragment = kind == 1 ? page.Footnotes : page.Endnotes;
    if (NotesEmpty(fragment))
        return true;
    TDoc& doc = *page.Doc;
    const int depth = SaveCheckpointAt(&page);
    TBox* area = GetPageArea(&column, kind == 1 ? AreaKind::Footnotes : AreaKind::Endnotes);
    const int story = kind == 1 ? model::Story::Footnotes : model::Story::Endnotes;
    if (!HoldsLines(*area) && area->Insets.top < kNoteSeparatorTwips &&
        (doc.viewMode == 0 || fragment->GetRange(0).start.paragraph == doc.GetStoryStart(story))) {
        std::int32_t granted = 0;
        if (!GrowBox(area->Parent, area, kNoteSeparatorTwips - area->Insets.top, false, granted)) {
            RollBackToCheckpoint(&page, depth);
            return false;
        }
        area->Insets.top = kNoteSeparatorTwips;
    }
    bool placed = false;
    while (!NotesEmpty(fragment)) {
        DocRange range = fragment->GetRange(0);
        if (RangeEmpty(range)) {
            model::DeleteFragmentRange(*fragment, 0);
            continue;
        }
        const int result = LayoutBox(*area, range);
        if (result & LayoutResult::NothingPlaced)
            break;
        placed = true;
        if (!RangeEmpty(range)) {
            fragment->GetRange(0) = range;  // the area is full
            break;
        }
        if (fragment->Count() > 1)
            model::DeleteFragmentRange(*fragment, 0);
        else
            model::ResetFragment(*fragment);
    }
    if (placed)
        DropCheckpointsTo(&page, depth);
    else
        RollBackToCheckpoint(&page, depth);
    return NotesEmpty(fragment);
}

namespace {

// Whether the page, about to start section after ended's odd- or even-page break, stays blank:
// the break asks for an odd or even page number and the page would show the other kind. A
// section restarting its numbering shows its start number wherever it begins, so no blank page
// can change that number and none is left.
bool NeedsBlankPage(TDoc& doc, const TPage& page, const TSection& ended, const TSection& section) {
    const std::uint8_t kind = ended.format.breakKind;
    if (kind != model::SectionBreakKind::OddPage && kind != model::SectionBreakKind::EvenPage)
        return false;
    if (section.pageNumberStart >= 0)
        return false;
    const int shown = page.PageNumber > 0 ? ShownPageNumber(doc, page.PageNumber - 1) + 1 : 1;
    return (kind == model::SectionBreakKind::OddPage) != ((shown & 1) != 0);
}

}  // namespace

int LayoutSectionBlock(TPage& page, std::int32_t maxHeight) {
    TDoc& doc = *page.Doc;
    const bool pageLayout = doc.viewMode == 0;
    TPageFlow& flow = FlowOf(page);
    const DocPosition end = MainEnd(doc);

    std::int32_t top = page.Insets.top;
    for (int i = 0; i < page.Count(); ++i) {
        const TBox& sub = *page.SubBox(i);
        if ((sub.BoxFlags & BoxFlag::SectionBlock) || &sub == page.HeaderBox)
            top = std::max(top, sub.Bounds.bottom);
    }
    TBox* block = NewLayoutBox(&page, BoxKind::Box);
    // The footer stays the page's last box.
    const bool footerLast = page.FooterBox && page.Count() > 0 && page.SubBox(page.Count() - 1) == page.FooterBox;
    page.Insert(footerLast ? page.Count() - 1 : page.Count(), block);
    block->BoxFlags = BoxFlag::SectionBlock;
    block->Bounds = RECT{0, top, page.Width(), top};
    block->Limit = maxHeight;

    TSection* section = nullptr;
    int columns = 1;
    bool sectionBreak = false, stopMain = false;
    for (int i = 0; i < columns; ++i) {
        TSection* ended = SectionEndedBefore(doc, flow.next);
        if (i == 0) {
            section = doc.GetSectionOfParagraph(std::clamp(flow.next.paragraph, 0, MainLast(doc)));
            columns = pageLayout ? std::clamp(section->format.columnCount, 1, model::kMaxColumns) : 1;
            CarryNoteNumbers(doc, page, *section, ended != nullptr);
        }
        TBox* column = AddColumn(page, *block, *section, i, pageLayout);
        bool pending = !LayoutNoteArea(page, *column, 1);
        if (!pending && (!pageLayout || ended || !Before(flow.next, end)))
            pending = !LayoutNoteArea(page, *column, 2);
        if (pageLayout && !pending && ended && i == 0 && NeedsBlankPage(doc, page, *ended, *section))
            break;  // the page stays blank
        if (stopMain) {
            if (!pending)
                break;
            continue;
        }
        DocRange range{flow.next, end};
        if (!RangeEmpty(range)) {
            const int depth = SaveCheckpointAt(&page);
            const int result = LayoutBoxInPasses(*GetPageArea(column, AreaKind::Main), range);
            if (result & LayoutResult::NewPass) {
                DropCheckpointsTo(&page, depth);
                return PageBlockResult::Restart;
            }
            if ((result & LayoutResult::NothingPlaced) && !(result & LayoutResult::Breaks)) {
                RollBackToCheckpoint(&page, depth);
            } else {
                DropCheckpointsTo(&page, depth);
                flow.next = range.start;
                flow.lastMainPage = page.PageNumber;
                flow.pageBreak = (result & LayoutResult::PageBreak) != 0;
                stopMain = (result & (LayoutResult::PageBreak | LayoutResult::SectionBreak)) != 0;
                if (result & LayoutResult::SectionBreak) {
                    sectionBreak = true;
                    TSection* closed = doc.GetSectionOfParagraph(std::max(0, flow.next.paragraph - 1));
                    if (pageLayout && EndnotePosition(doc) == 0 && closed) {
                        CollectSectionEndnotes(doc, page, *closed);
                        LayoutNoteArea(page, *column, 2);
                    }
                }
                if (RangeEmpty(range)) {
                    // The whole main story is placed: the notes that wait for its end follow.
                    if (!pageLayout) {
                        AddWholeStory(doc, model::Story::Endnotes, page.Endnotes);
                    } else if (EndnotePosition(doc) == 3) {
                        CollectEndnotes(doc, page, 0, MainLast(doc));
                    } else if (EndnotePosition(doc) == 0 && !sectionBreak) {
                        CollectSectionEndnotes(doc, page, *doc.GetSectionOfParagraph(MainLast(doc)));
                    }
                    LayoutNoteArea(page, *column, 2);
                }
            }
        }
        // A full column hands on to the next one.
        pending = NotesPending(page);
        if (!Before(flow.next, end) && !pending)
            break;
        if (stopMain && !pending)
            break;
    }

    GrowLastTextBlocks(*block);
    const bool pending = NotesPending(page);
    if (!sectionBreak || !section)
        return PageBlockResult::PageDone;
    section->bottomFootnotesMark = 0;
    if (section->format.breakKind != model::SectionBreakKind::Continuous || flow.pageBreak || pending || !HoldsLines(*block))
        return PageBlockResult::PageDone;
    // Footnotes of different sections never share a page when they stand at its bottom.
    if (pageLayout && section->footnotes.position == 1 && HoldsFootnoteOfSection(page, *section)) {
        section->bottomFootnotesMark = 1;
        return PageBlockResult::PageDone;
    }
    if (section->lastParagraph >= MainLast(doc))
        return PageBlockResult::PageDone;
    return PageBlockResult::SectionEnded;
}

int LayoutPageBlock(TPage& page) {
    TDoc& doc = *page.Doc;
    const bool pageLayout = doc.viewMode == 0;
    const FlowState start = SaveFlow(page);
    const int depth = SaveCheckpointAt(&page);
    auto layout = [&](std::int32_t maxHeight) {
        int result = PageBlockResult::Restart;
        for (int tries = 0; tries <= kMaxBlockRestarts && result == PageBlockResult::Restart; ++tries) {
            if (tries > 0) {
                RestoreCheckpoint(page);
                RestoreFlow(page, start);
            }
            result = LayoutSectionBlock(page, maxHeight);
        }
        return result;
    };
    int result = layout(kUnlimitedBottom);
    TSection* section = doc.GetSectionOfParagraph(std::clamp(start.next.paragraph, 0, MainLast(doc)));
    if (result == PageBlockResult::SectionEnded && pageLayout && section->format.columnCount >= 2) {
        // The lowest block height at which the section still ends on this page.
        TBox* block = LastSectionBlock(page);
        TBalancingSearch search(block ? block->Height() : 1);
        doc.pagination.balancingColumns = 1;
        for (std::int32_t height = 0; search.NextHeight(height);) {
            RestoreCheckpoint(page);
            RestoreFlow(page, start);
            search.Report(height, LayoutSectionBlock(page, height));
        }
        doc.pagination.balancingColumns = 0;
        RestoreCheckpoint(page);
        RestoreFlow(page, start);
        result = layout(search.Height());
    }
    if (result == PageBlockResult::Restart) {
        // A block that kept restarting is given up; its text goes to the next page.
        RestoreCheckpoint(page);
        RestoreFlow(page, start);
        result = PageBlockResult::PageDone;
    }
    TBox* block = LastSectionBlock(page);
    if (block) {
        if (!HoldsLines(*block)) {
            // An empty block is taken back; the notes it may have collected go with it.
            RestoreCheckpoint(page);
            RestoreFlow(page, start);
        } else {
            FinishSectionBlock(page, *block, *section, result);
        }
    }
    DropCheckpointsTo(&page, depth);
    return result;
}

namespace {

// Takes the page, just built, into the page range (TSection::firstPage, lastPage) of every
// section whose text it holds; a page holding no main text (a blank page before an odd or even
// section start, a page of notes) goes to the section whose text came last.
void NoteSectionPages(TDoc& document, TPage& page) {
    const int index = page.PageNumber;
    const DocPosition start = PageStart(document, index);
    const DocPosition next = FlowOf(page).next;
    auto sectionBefore = [&](const DocPosition& at) {
        const int paragraph = at.offset > 0 ? at.paragraph : at.paragraph - 1;
        return document.GetSectionOfParagraph(std::clamp(paragraph, 0, MainLast(document)));
    };
    TSection* first = Before(start, next)
                          ? document.GetSectionOfParagraph(std::clamp(start.paragraph, 0, MainLast(document)))
                          : sectionBefore(start);
    TSection* last = Before(start, next) ? sectionBefore(next) : first;
    if (!first || !last)
        return;
    for (int s = first->index; s <= last->index; ++s) {
        TSection& section = *document.Section(s);
        if (section.firstPage == kNoSectionPage)
            section.firstPage = index;
        section.lastPage = std::max(section.lastPage, index);
    }
}

}  // namespace

bool IsDocumentLaidOut(TDoc& document) {
    TPage* last = GetPage(document, document.pages.Count() - 1);
    if (!last)
        return false;
    return !Before(FlowOf(*last).next, MainEnd(document)) && !NotesPending(*last);
}

bool PaginateInBackground(TDoc& document, int budgetMs, int pagesPerCall, bool (*inputWaiting)()) {
    if (document.PaginatedToEnd() || document.pagination.backgroundCapped)
        return false;
    if (document.viewMode != 0 && document.HasPositionedShapes())
        pagesPerCall = 1;
    pagesPerCall = std::max(1, pagesPerCall);
    const auto start = std::chrono::steady_clock::now();
    do {
        const int count = document.pages.Count();
        if (count >= kBackgroundPageCap) {
            document.pagination.backgroundCapped = 1;
            return false;
        }
        document.Paginate(count, std::min(count + pagesPerCall, kBackgroundPageCap) - 1);
    } while (!document.PaginatedToEnd() &&
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds(budgetMs) &&
             !(inputWaiting && inputWaiting()));
    if (!document.PaginatedToEnd() && document.pages.Count() >= kBackgroundPageCap)
        document.pagination.backgroundCapped = 1;
    return !document.PaginatedToEnd() && !document.pagination.backgroundCapped;
}

void SetPageFieldUpdater(PageFieldUpdater updater) { fieldUpdater = updater; }
QUILLORA_SERVICE_PORT(SetPageFieldUpdater, fieldUpdater != nullptr);
void SetPagesChangedHook(PagesChangedHook hook) { pagesChanged = hook; }
QUILLORA_SERVICE_PORT(SetPagesChangedHook, pagesChanged != nullptr);
void SetRulerMarkerSize(int pixels) {
    rulerMarkerSize = std::max(9, pixels | 1);
    rulerMarkerSizeGiven = true;
}
QUILLORA_SERVICE_PORT(SetRulerMarkerSize, rulerMarkerSizeGiven);

void InstallPaginationHooks() {
    InstallBoxHooks();
    model::SetPageHeaderFooterLookup(&PageHeaderFooterHook);
    model::SetEditedHeaderFooterLayout(&EditedHeaderFooterHook);
}

}  // namespace layout

namespace model {

void TDoc::Paginate(int firstPage, int neededCount) {
    using namespace layout;
    BeginEdit(this);
    struct EditScope {
        ~EditScope() { TDoc::EndEdit(); }
    } scope;
    const bool withHeaders = viewMode == 0 && !pagination.withoutHeadersFooters;
    std::optional<TEditedStory> edited;
    if (withHeaders && editedHeaderFooter)
        edited.emplace(*this);
    firstPage = std::clamp(firstPage, 0, pages.Count());
    // Header editing rewrites the story on every page, and floating shapes move with text on other
    // pages: then the pages below are never taken as they are.
    TPageTail tail(*this, firstPage, !edited && !HasPositionedShapes());
    SetSwitch(DocSwitch::PaginatedToEnd, false);
    pagination.backgroundCapped = 0;
    RebuildSectionRanges();
    const std::uint64_t inputs = LayoutInputs(*this);
    tail.SetInputs(inputs);
    // The sections' page ranges start again from the pages kept (sections may have come and
    // gone since they were laid out).
    for (int s = 0; s < SectionCount(); ++s)
        Section(s)->firstPage = Section(s)->lastPage = kNoSectionPage;
    for (int p = 0; p < firstPage; ++p)
        NoteSectionPages(*this, *GetPage(*this, p));

    // Lines of pages out of view give their positions back, to be measured again when read;
    // those of the pages shown and the page either side keep them, as do the pages laid out for
    // printing, which reads every line at once.
    int shownFirst = -1, shownLast = -1;
    const bool shown = window && VisiblePageRange(*this, shownFirst, shownLast);
    const bool keepPositions = Switch(DocSwitch::PrinterDrawing);

    // Pages that move nothing on: one may be a blank page before an odd or even section start,
    // a second in a row means the text left cannot be placed at all.
    int idle = 0;
    for (;;) {
        if (IsDocumentLaidOut(*this)) {
            SetSwitch(DocSwitch::PaginatedToEnd, true);
            pagination.repaginationPending = 0;
            if (viewMode == 0)
                pagination.printLayoutPageCount = pages.Count();
            break;
        }
        if (neededCount < pages.Count())
            break;
        TPage* previous = GetPage(*this, pages.Count() - 1);
        TPage* page = NewLayoutPage(*this);
        page->PageNumber = pages.Count();
        Progress before{};
        if (previous) {
            before = ProgressOf(*previous);
            RestoreFlow(*page, SaveFlow(*previous));
            page->Footnotes = Clone(previous->Footnotes);
            page->Endnotes = Clone(previous->Endnotes);
            page->NextFootnote = previous->NextFootnote;
            page->NextEndnote = previous->NextEndnote;
        }
        pages.Add(page);
        BuildPage(*this, *page);
        if (!keepPositions && !(shown && page->PageNumber >= shownFirst - 1 && page->PageNumber <= shownLast + 1))
            DropBoxPositions(*page);
        FlowOf(*page).inputs = inputs;
        NoteSectionPages(*this, *page);
        if (tail.Built(page->PageNumber, *page))
            continue;
        idle = ProgressOf(*page) == before ? idle + 1 : 0;
        if (idle >= 2) {
            // Nothing can be placed any more: the idle pages go and pagination ends here.
            FreePagesFrom(*this, std::max(1, pages.Count() - idle));
            SetSwitch(DocSwitch::PaginatedToEnd, true);
            break;
        }
    }
    edited.reset();
    // The edited story keeps its text as it was; its lines go back to its page.
    if (withHeaders && editedHeaderFooter)
        KeepEditedStoryLaidOut(*this, editedHeaderFooterPage, editedHeaderFooter, false);
    if (window)
        GetDocumentServices().PageCountChanged(*this);
    if (layout::pagesChanged)
        layout::pagesChanged(*this);
    if (PaginatedToEnd()) {
        pagination.completePageCount = pages.Count();
        pagination.startedLate = firstPage > 0;
    }
}

void TDoc::CompletePagination() {
    if (!PaginatedToEnd())
        Paginate(pages.Count(), INT_MAX);
}

void TDoc::ResetPageLayout() {
    RebuildSectionRanges();
    RecomputePageMetrics();
    ClearPages();
}

void TDoc::GetLayoutExtent(std::int32_t& gap, std::int32_t& widest) {
    const int ppi = ScreenPpi();
    gap = ScaleForUi(layout::rulerMarkerSize / 2 + 24) * 1440 / ppi;
    if (viewMode == 2) {
        HWND view = nullptr;
        RECT area{};
        if (GetDocumentServices().GetTextArea(*this, view, area)) {
            // The window's width at the current zoom: zoomed in, fewer twips fit in it.
            widest = std::max(0, (area.right - area.left) * 1440 / std::max(1, ZoomedPpiX()) - 2 * gap);
            return;
        }
    }
    MaxPageMetrics metrics;
    GetMaxPageMetrics(metrics);
    widest = metrics.textWidth;
    // Tables and shapes wider than the text widen the Draft View pages.
    for (int p = 0, last = GetStoryEnd(Story::Main); p <= last; ++p) {
        const TTableRow* row = IsRowEndParagraph(p) ? GetRowProps(p) : nullptr;
        if (!row || row->CellCount() == 0 || row->record.cells[row->CellCount() - 1].right == kEdgeNotComputed)
            continue;
        const std::int32_t right = row->record.cells[row->CellCount() - 1].right;
        widest = std::max(widest, row->record.left < 0 ? right - row->record.left : right);
    }
    for (int i = 0; i < shapes.Count(); ++i) {
        const auto* shape = LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(shapes.GetInt(i)), ModelObjectKind::Shape);
        if (!shape)
            continue;
        const TShapeProps& props = shape->Props();
        widest = std::max(widest, props.wrapMode != wmInline ? props.rect.right - props.rect.left
                                                             : props.naturalWidth * props.scaleX / 100);
    }
}

}  // namespace model
