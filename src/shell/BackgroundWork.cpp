// Background layout and middle-button scrolling.
#include "shell/BackgroundWork.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "docwindow/DocForm.h"
#include "editing/fields/FieldUpdate.h"
#include "layout/Pagination.h"
#include "model/Document.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "platform/ServicePorts.h"
#include "platform/User.h"

namespace {

// Documents whose next background step lays them out afresh from the cursor (by serial number).
std::set<std::uint32_t>& RelayoutRequests() {
    // Holds serial numbers, not pointers, so an entry cannot dangle once its document is gone, and
    // repeated requests merge into one.
    static std::set<std::uint32_t> requests;
    return requests;
}

}  // namespace

bool InputOrPaintWaiting() {
    // Keys and mouse events the back end has read but not yet handed to the queue count too.
    return (GetQueueStatus(QS_INPUT | QS_PAINT) & 0xFFFF) != 0;
}

// Does at most one kind of work per call: a requested relayout, else a slice of pagination, else
// the field refresh. True reports layout progress; the field refresh returns false.
bool BackgroundLayoutStep(model::TDoc& document, std::uint64_t quietMs, bool busy) {
    if (busy)
        return false;
    // erase tests and uses up the request at once. A busy call returns before this, so the request
    // waits for a later step; the quiet time does not delay it.
    if (RelayoutRequests().erase(document.serialNumber)) {
        // Built afresh around the cursor; the pages follow in the next steps.
        document.DiscardLayout();
        document.pagination.repaginationPending = 1;
        model::DocPosition at = document.cursor;
        // The old layout is gone, so the cursor's surroundings are laid out before PlaceCursor
        // runs. The call gets a copy, which leaves document.cursor alone.
        document.EnsurePositionLaidOut(at, false);
        document.PushFlag(model::DocSwitch::NoScrollToCaret);
        document.PushFlagCleared(model::DocSwitch::UpdateCaretOnScroll);
        document.PlaceCursor(document.cursor, 0);
        // Matches the two pushes above; the count must change with them.
        document.PopFlags(2);
        document.Repaint();
        return true;
    }
    if (!document.PaginatedToEnd() && !document.pagination.backgroundCapped) {
        if (quietMs < kLayoutQuietMs)
            return false;
        const int before = document.pages.Count();
        layout::PaginateInBackground(document, layout::kBackgroundSliceMs, layout::kBackgroundPagesPerCall,
                                     &InputOrPaintWaiting);
        // A slice cut short before the page count changes returns false, unless the end or the cap
        // was reached.
        return document.pages.Count() != before || document.PaginatedToEnd() ||
               document.pagination.backgroundCapped;
    }
    if (document.PaginatedToEnd() && quietMs >= kFieldRefreshQuietMs)
        editing::RefreshPageDependentFields(document, false);
    return false;
}

// Ignores quiet time and busy state, so it can be true while BackgroundLayoutStep still returns
// false.
bool BackgroundLayoutHasWork(const model::TDoc& document) {
    return RelayoutAtCursorRequested(document) ||
           (!document.PaginatedToEnd() && !document.pagination.backgroundCapped) ||
           editing::PageDependentFieldsPending(document);
}

namespace {

void (*overusedWordsPreloader)() = nullptr;

}  // namespace

void SetOverusedWordsPreloader(void (*preload)()) { overusedWordsPreloader = preload; }
QUILLORA_SERVICE_PORT(SetOverusedWordsPreloader, overusedWordsPreloader != nullptr);

bool PreloadOverusedWordsStep(std::uint64_t quietMs) {
    if (!overusedWordsPreloader || quietMs < kOverusedWordsPreloadQuietMs ||
        !(Options().EditFlags & option_bits::kEditVivirUded) || GetOptionsHolder().OverusedWordsRequested())
        return false;
    overusedWordsPreloader();
    return true;
}

int MiddleButtonScrollDelta(int offset) {
    if (std::abs(offset) <= 16)
        return 0;
    // Integer division widens the dead zone: offsets 17 to 19 still give 0, 20 gives 1 and -50
    // gives -2.
    return offset * 5 / 100;  // truncated towards zero
}

POINT MiddleButtonScrollStep(POINT pointer, POINT anchor) {
    return POINT{MiddleButtonScrollDelta(pointer.x - anchor.x), MiddleButtonScrollDelta(pointer.y - anchor.y)};
}

bool ActiveDocumentInMouseDrag() {
    const docwindow::TDocForm* form = docwindow::ActiveDocForm();
    return form && (form->Flags & docwindow::kMouseDragMask) != 0;
}

std::u16string PageCountText(const model::TDoc& document) {
    const bool paginated = document.PaginatedToEnd();
    if (document.pagination.backgroundCapped || (!paginated && document.pages.Count() > layout::kBackgroundPageCap))
        return u"1000+ ";
    int pages = paginated ? document.pages.Count() : document.pagination.completePageCount;
    // While pagination runs, the larger count is shown: with completePageCount 12 and 5 pages laid
    // out, the text is "12".
    if (!paginated)
        pages = std::max(pages, document.pages.Count());
    std::u16string text;
    // An empty count still shows as "1". The digits are ASCII, so each char can be widened
    // directly.
    for (char c : std::to_string(std::max(1, pages)))
        text += static_cast<char16_t>(c);
    return text;
}

void RequestRelayoutAtCursor(model::TDoc& document) { RelayoutRequests().insert(document.serialNumber); }

bool RelayoutAtCursorRequested(const model::TDoc& document) {
    return RelayoutRequests().count(document.serialNumber) != 0;
}
