// The small picture of a page that the page-format, columns, page-number and envelope dialogs
// and the columns drop-down show: paper, text area, columns, page-number mark, facing pages and
// the envelope's address blocks and stamp.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TCanvas;

namespace model {

struct PageSetup;
struct SectionFormat;

// Where the insert-page-numbers dialog puts the number.
struct PageNumberMark {
    std::uint8_t position = 1;   // 0 top of page, 1 bottom of page
    std::uint8_t alignment = 1;  // 0 left, 1 centre, 2 right, 3 inside, 4 outside
};

// What the envelope dialog hands over: the positions in hundredths of a percent of the
// envelope's width and height.
struct EnvelopeThumbnail {
    bool omitReturnAddress = false;
    int returnLeft = 0;
    int returnTop = 0;
    int deliveryLeft = 0;
    int deliveryTop = 0;
};

namespace ThumbnailFlag {
enum : int { Frame = 1, Envelope = 2 };
}  // namespace ThumbnailFlag

// Draws into rect of the canvas. The setup may hold the mixed values of a dialog that edits
// several sections; then only the canvas's brush fills the rectangle, as it does for a
// rectangle of 20 pixels or less either way. applyTo is the dialogs' apply-to choice.
void DrawPageThumbnail(TCanvas& canvas, const RECT& rect, const PageSetup& setup, const SectionFormat* format,
                       const PageNumberMark* pageNumber, int applyTo, int flags,
                       const EnvelopeThumbnail& envelope = {});

}  // namespace model
