// Pagination: turning the laid-out main story into the document's pages, section block by
// section block, with headers and footers, columns (balanced before a continuous break), note
// areas and the blank pages odd and even section starts need. The TDoc methods Paginate,
// CompletePagination, ResetPageLayout and GetLayoutExtent are defined here too.
#pragma once

#include <cstdint>

#include "layout/Boxes.h"

namespace layout {

namespace PageBlockResult {
enum : int { SectionEnded = 0, PageDone = 1, Restart = 2 };
}  // namespace PageBlockResult

// Draft View page heights with and without positioned shapes.
inline constexpr std::int32_t kDraftPageHeightWithShapes = 31680;
inline constexpr std::int32_t kDraftPageHeight = 4 * kDraftPageHeightWithShapes;
// A balancing try that keeps asking for a restart is given up after this many repeats of one
// height, and the search goes on as if that height were too low.
inline constexpr int kMaxBalancingRetries = 4;
// Restarts of one section block (a floating shape moved) before its last layout is kept.
inline constexpr int kMaxBlockRestarts = 8;
// How much a column's last text block may grow below its text.
inline constexpr std::int32_t kTextBlockSlack = 48;
// Background pagination runs after this long without keyboard or mouse input, for at most a
// slice of this long per idle pass, and stops at the cap.
inline constexpr int kBackgroundIdleMs = 300;
inline constexpr int kBackgroundSliceMs = 50;
inline constexpr int kBackgroundPageCap = 1000;
inline constexpr int kBackgroundPagesPerCall = 5;

// The binary search over block heights that balances a section's columns: the lowest height
// at which the section still ends in the block. A height whose tries keep asking for a restart
// counts as too low once it was tried kMaxBalancingRetries times, so the search always ends.
class TBalancingSearch {
public:
    explicit TBalancingSearch(std::int32_t height) : hi_(height) {}
    // False when the search is over; else the height to try next.
    bool NextHeight(std::int32_t& height) const;
    // The PageBlockResult of a try at the last height NextHeight gave.
    void Report(std::int32_t height, int result);
    std::int32_t Height() const { return hi_; }

private:
    std::int32_t lo_ = 1;
    std::int32_t hi_;
    int retries_ = 0;
};

TPage* GetPage(model::TDoc& document, int index);
// Left and right margins of a page showing shownNumber: mirrored margins swap them on pages
// showing an even number (left-hand pages).
void GetPageMargins(const model::PageSetup& setup, int shownNumber, std::int32_t& left, std::int32_t& right);
// The header and footer slots (model::HeaderSlot) of a page of section: the first-page slots
// while the section starts on this page, else by the parity of the number the page shows.
void PageHeaderFooterSlots(const model::TSection& section, int shownNumber, bool sectionStartsHere, int& header,
                           int& footer);
// The number a laid-out page shows: counted on from the nearest section at or before the page's
// own that restarts page numbering, else the page's index + 1.
int ShownPageNumber(model::TDoc& document, int pageIndex);
// Whether the section whose page setup the laid-out page takes starts on that page.
bool PageStartsItsSection(model::TDoc& document, int pageIndex);
// The object of slot in section or, when it has none, in the nearest earlier page-starting
// section that has one; 0 when none does.
std::uint32_t InheritedHeaderFooter(model::TDoc& document, const model::TSection& section, int slot);

// One section block of the page's flow: PageBlockResult. maxHeight limits the block's height.
int LayoutSectionBlock(TPage& page, std::int32_t maxHeight);
// A section block with its columns balanced when the section ends on the page; PageBlockResult.
int LayoutPageBlock(TPage& page);
// Places what is pending of the page's footnotes (kind 1) or endnotes (kind 2) into the
// column's area of that kind; true when nothing remains pending.
bool LayoutNoteArea(TPage& page, TBox& column, int kind);

// The main story is placed to its end and no note text is pending on the last page.
bool IsDocumentLaidOut(model::TDoc& document);

// One slice of background pagination: up to pagesPerCall more pages per call, repeated while
// budgetMs milliseconds last and `inputWaiting` (when given) answers false, so that a key or a
// paint waiting for the thread ends the slice after the pages in hand. Stops at the page cap
// (setting backgroundCapped). True while pages remain to be built.
bool PaginateInBackground(model::TDoc& document, int budgetMs = kBackgroundSliceMs,
                          int pagesPerCall = kBackgroundPagesPerCall, bool (*inputWaiting)() = nullptr);

// Rewrites the page-dependent fields of a header or footer story for the page (its number is
// page index + 1) before the story is laid out; installed by the field engine.
using PageFieldUpdater = void (*)(model::TDoc& document, std::uint32_t object, int pageNumber,
                                  model::TSection* section);
void SetPageFieldUpdater(PageFieldUpdater updater);
// Called after every pagination run: the view arranges the pages. Installed by the view.
using PagesChangedHook = void (*)(model::TDoc& document);
void SetPagesChangedHook(PagesChangedHook hook);
// The size of the ruler's markers in pixels (odd, at least 9), which sets the Draft View gap.
void SetRulerMarkerSize(int pixels);

// Installs the box hooks and the page header/footer lookup.
void InstallPaginationHooks();

}  // namespace layout
