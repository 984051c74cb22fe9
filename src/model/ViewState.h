// The view state a document keeps beside its text: pages arranged on the canvas, the caret and
// repaint requests, the temporary highlight, the occurrences of the selected word and the split
// view. The layout engine fills and uses these; they are plain records here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CaretBitmap.h"
#include "model/DocPosition.h"
#include "platform/Types.h"

class TServiceBitmap;

namespace model {

class TCompoundFragment;

// Pages placed on the view's canvas, in pixels at the zoom (the layout engine fills it).
struct PageArrangement {
    std::int32_t pagesPerRow = 1;
    bool twoPageSpread = false;  // Two Pages in Print Layout: page 1 alone on the right
    SIZE canvas{};
    std::vector<std::int32_t> rowTops;
    std::int32_t lastRow = -1;
    std::vector<RECT> pageRectCache;  // page indexes from the first one not built yet
    std::int32_t suspended = 0;       // arrangement waits while above 0
    SIZE paintViewSize{};             // painting into a bitmap of this size instead of a window
    bool sizeChanged = false;         // the canvas width changed while painting into a bitmap
    bool paintDirectly = false;       // printing and previews: no off-screen bitmap, no overlays
    bool singlePage = false;          // the view shows only its first visible page
};

// The caret and the repaint request of a document (layout engine, CaretScrolling.cpp).
struct CaretState {
    POINT position{};  // canvas pixels, hot spot applied
    CaretMetrics metrics{};
    std::uint32_t repaintDue = 0;  // tick count; 0 means at the next idle pass
    bool repaintPending = false;
    bool updatesSuspended = false;
    bool scrollSuspended = false;
    bool rulerUpdatesSuspended = false;
    bool keepShape = false;
    bool keepContext = false;      // cursor movements keep a third of the window as context
    bool horizontalSlack = false;  // scroll with 20 % slack sideways
    bool typingFormatLocked = false;
    bool active = false;           // this document's window has the focus
    bool overwrite = false;        // overtype mode: the caret takes the overwrite look
    std::int32_t fontAscent = 0, fontDescent = 0;  // of the caret's font, pixels at the zoom
    std::int32_t trackedRow = static_cast<std::int32_t>(0x80000000u);
    std::uint32_t editedShape = 0;  // the floating shape whose wrap points are being edited
    // Where dragged text would land: the caret's box in canvas pixels, drawn by every view paint
    // while dropShown holds.
    RECT drop{};
    bool dropShown = false;
    // The caret left standing while another window has the keyboard, drawn the same way.
    RECT inactive{};
    bool inactiveShown = false;
};

// A found or referenced fragment shown as the selection for a while, blinking.
struct TemporaryHighlight {
    std::uint8_t state = 0;  // 0 off, 1 started, 2-6 blinking phases
    TCompoundFragment* fragment = nullptr;  // from the pool while a highlight runs
    DocPosition savedCursor{};
    TCompoundFragment* savedSelection = nullptr;  // from the pool while a highlight runs
    POINT savedScroll{};
    bool savedSpecialSymbols = false;
    bool showSpecialSymbols = false;
    bool shown = false;
    bool suspended = false;
    std::uint32_t lastStep = 0;  // tick count
    TemporaryHighlight() = default;
    ~TemporaryHighlight();
    TemporaryHighlight(const TemporaryHighlight&) = delete;
    TemporaryHighlight& operator=(const TemporaryHighlight&) = delete;
};

namespace OccurrenceSearch {
enum : std::int32_t { None = -1, Finished = -2 };
}

// The occurrences of the selected word, searched in the background and overlaid.
struct WordOccurrences {
    std::int32_t state = OccurrenceSearch::None;  // or the next paragraph to search
    TCompoundFragment* found = nullptr;           // from the pool, made on first use
    std::u16string text;
    std::uint32_t lastBatch = 0;
    std::uint32_t firstBatch = 0x80000000u;  // not started
    std::int32_t progress = 0;
    DocRange savedSelection{};  // the selected word while the occurrences are painted
    bool swapped = false;
    bool suspended = false;
    WordOccurrences() = default;
    ~WordOccurrences();
    WordOccurrences(const WordOccurrences&) = delete;
    WordOccurrences& operator=(const WordOccurrences&) = delete;
};

// One pane's view of a split document.
struct SplitPaneData {
    TCompoundFragment* selection = nullptr;  // from the pool, owned by the record
    DocPosition cursor{};
    POINT scroll{};
    std::int32_t zoom = 100;
    std::uint8_t pageLayoutMode = 0;
    std::uint8_t viewMode = 0;
};

struct SplitViewState {
    bool on = false;
    bool vertical = false;       // orientation taken from the settings when switched on
    bool activeSecond = false;   // the active pane is the second (right or lower) one
    bool renderPending = false;
    std::int32_t position = 5000;  // hundredths of a percent
    SplitPaneData inactive;
    std::unique_ptr<TServiceBitmap> paneBitmap;  // the inactive pane's picture, made on first use
    SplitViewState();
    ~SplitViewState();
    SplitViewState(const SplitViewState&) = delete;
    SplitViewState& operator=(const SplitViewState&) = delete;
};

}  // namespace model
