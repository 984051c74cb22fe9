// Work the main window does in small steps from its timers, so that long documents never block
// the user: laying out pages in the background, and scrolling while the middle mouse button is
// held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace model {
class TDoc;
}

// The user must have been quiet this long before background pages are built, and again before
// the page-dependent fields are refreshed.
inline constexpr std::uint64_t kLayoutQuietMs = 300;
inline constexpr std::uint64_t kFieldRefreshQuietMs = 5000;

// One tick of background layout for a document: nothing while it is busy (a mouse drag);
// pages are built for at most 50 ms, 5 per pass, after 300 ms of quiet, never beyond 1,000
// pages; after 5 s of quiet a complete document's page-dependent fields are refreshed. True
// when the interface is to be refreshed (pages were built, or the page cap was reached).
// A requested re-layout at the cursor comes first, whatever the quiet time: every line and
// page is dropped, the cursor's paragraph laid out and the cursor placed again without
// scrolling.
bool BackgroundLayoutStep(model::TDoc& document, std::uint64_t quietMs, bool busy);
// True while a key, a mouse event or a paint waits for this thread: a background slice ends.
bool InputOrPaintWaiting();
// Whether the steps above still have something to do for the document, now or once the user
// is quiet: a requested re-layout, pages to build (below the page cap), or page-dependent
// fields to refresh. The main window's layout timer runs only while this holds, so that an
// idle program sleeps.
bool BackgroundLayoutHasWork(const model::TDoc& document);
// Asks the document's next background layout step to lay it out afresh from the cursor (a
// document not shown waits until it is).
void RequestRelayoutAtCursor(model::TDoc& document);
bool RelayoutAtCursorRequested(const model::TDoc& document);

// The English overused-words data loaded ahead of need (by proofing, installed at start-up; none
// by default): the idle handler asks once the user has been quiet for 5 s, while word
// completion is on (it groups its candidates with that data) and no overused-words data has
// been asked for yet. True when the loader ran.
inline constexpr std::uint64_t kOverusedWordsPreloadQuietMs = 5000;
void SetOverusedWordsPreloader(void (*preload)());
bool PreloadOverusedWordsStep(std::uint64_t quietMs);

// Middle-button scrolling: the pixels one tick scrolls for the pointer's offset from the anchor
// along one axis (nothing within 16 pixels, else 5 % of the offset towards it).
int MiddleButtonScrollDelta(int offset);
POINT MiddleButtonScrollStep(POINT pointer, POINT anchor);

// The active document's window is in a mouse drag (background work waits for it to end).
bool ActiveDocumentInMouseDrag();

// The page count the status bar shows: "1000+ " once background layout stopped at its page
// limit or is still running past it, else the count laid out (the remembered larger one while
// the document is laid out again), at least 1.
std::u16string PageCountText(const model::TDoc& document);
