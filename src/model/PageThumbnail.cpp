/*
 * Paints a reduced page, or two facing pages, into an off-screen bitmap and copies it to the
 * canvas in one step. DrawPageThumbnail chooses the scale and the page rectangles; for each page
 * Painter lays out the envelope or the text blocks, which go down through Block and Lines to Fill.
 * Painter sees the setup by reference, so the margins swapped between the two pages take effect
 * without building a second one.
 */
#include "model/PageThumbnail.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "model/Colors.h"
#include "model/Section.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace model {

namespace {

constexpr std::uint8_t kMixedByte = 0x80;
constexpr int kPageGap = 5;  // pixels between facing pages

// Keeps references to the setup and the envelope, so it must not outlive them. The scale is in
// page units per pixel and must be above zero, since it divides throughout.
struct Painter {
    HDC dc;
    const PageSetup& setup;  // the margins as drawn for the current page
    const SectionFormat* format;
    const PageNumberMark* pageNumber;
    int applyTo;
    int flags;
    const EnvelopeThumbnail& envelope;
    int scale;

    // FillRect leaves out the right and bottom edges, so a line one pixel high is passed as y and
    // y + 1.
    void Fill(int left, int top, int right, int bottom, int element) const {
        const RECT r{left, top, right, bottom};
        ::FillRect(dc, &r, ColorManager().ActivePalette()[element].GetBrush());
    }

    void Lines(const RECT& block, int left, int width, bool marked) const {
        // Marked text of a given section format is drawn as full lines; other text gets paragraph
        // ends.
        const bool paragraphs = !(marked && format);
        for (int dy = 0; block.top + dy < block.bottom; dy += 2) {
            int length = width;
            // Lines lie at every second pixel, so every third one (dy = 4, 10, 16) is 6 pixels
            // shorter, like the last line of a paragraph.
            if (paragraphs && dy % 6 == 4)
                length = std::max(1, length - 6);
            Fill(left, block.top + dy, left + length, block.top + dy + 1, marked ? ceAutoText : ceRulerBackground);
        }
    }

    void Block(const RECT& block, bool marked) const {
        if (format && format->columnCount != 1 && marked) {
            PageSetup columns = setup;
            // The column geometry must follow the margins as drawn, so the text width is worked
            // out afresh in a copy instead of taken from the setup.
            columns.textWidth = setup.pageWidth - setup.leftMargin - setup.rightMargin;
            const int count = std::min(format->columnCount, kMaxColumns);
            for (int i = 0; i < count; ++i) {
                ColumnGeometry g;
                GetColumnGeometry(*format, columns, i, g);
                // MulDiv rounds to the nearest pixel where plain division cuts off: 55 at scale 20
                // gives 3, not 2.
                Lines(block, MulDiv(g.x, 1, scale) + block.left, MulDiv(g.width, 1, scale), true);
                // The line is drawn at a column's left side, so the first column has none.
                if (format->lineBetween == 1 && i > 0) {
                    const int x = g.left / scale + block.left;
                    const int height = block.bottom - block.top;
                    // Ends the rule level with the last text line. Text rows are even offsets, so
                    // for a height of 10 the last is 8 and the rule covers 9 pixels; a height of 9
                    // is covered in full.
                    Fill(x, block.top, x + 1, block.top + height - (height % 2 == 0 ? 1 : 0), ceAutoText);
                }
            }
            return;
        }
        Lines(block, block.left, block.right - block.left, marked);
    }

    void Page(const RECT& page, int alignment) const {
        const auto [L, T, R, B] = page;
        Fill(L, T, R, B, cePageBackground);
        const std::int32_t W = setup.pageWidth, H = setup.pageHeight;
        if (flags & ThumbnailFlag::Envelope) {
            const int w = R - L, h = B - T;
            if (!envelope.omitReturnAddress) {
                // One line every two pixels over a seventh of the height: 70 pixels give offsets 0
                // to 10, six lines.
                for (int i = 0; i <= h / 7; i += 2) {
                    // Positions are in ten-thousandths of the envelope: 500 on a width of 200
                    // pixels is 10.
                    const int x = MulDiv(w, envelope.returnLeft, 10000) + L + 1;
                    const int y = MulDiv(h, envelope.returnTop, 10000) + T + i + 1;
                    Fill(x, y, std::min(R, x + w / 4), y + 1, ceAutoText);
                }
            }
            // The delivery address is taller, wider and more loosely spaced than the return
            // address, and min cuts its lines at the paper's edge.
            for (int i = 0; i <= h / 3; i += 3) {
                const int x = MulDiv(w, envelope.deliveryLeft, 10000) + L + 1;
                const int y = MulDiv(h, envelope.deliveryTop, 10000) + T + i + 1;
                Fill(x, y, std::min(R, x + w / 2), y + 1, ceAutoText);
            }
            // The stamp is a square sized from both dimensions: 200 by 120 pixels give a side of
            // 20, set 10 from the right edge and 6 from the top.
            const int side = (w + h) / 16;
            const int right = R - w / 20, top = T + h / 20;
            // With a mixed column count there is no one layout to show, so the text area stays
            // blank; the page number and frame are still drawn.
            Fill(right - side, top, right, top + side, ceAutoText);
        } else if (!format || format->columnCount != kMixed) {
            const int a = (H - setup.topMargin - setup.bottomMargin) / scale;
            const int left = setup.leftMargin / scale + L;
            const int right = (W - setup.rightMargin) / scale + L;
            const int top = setup.topMargin / scale + T;
            struct Rows {
                int y, height;
                bool marked;
            };
            Rows rows[3];
            int count = 0;
            switch (applyTo) {
                case ApplyTo::ThisPointForward:
                    // Offsets and heights are in pixels of the text height a, with a gap of 2
                    // between blocks. For a = 100 the unmarked block covers 0 to 22 and the marked
                    // one 24 to 100.
                    rows[count++] = {0, a / 5 + 2, false};
                    rows[count++] = {a / 5 + 4, 4 * a / 5 - 4, true};
                    break;
                case ApplyTo::SelectedText:
                case ApplyTo::ThisSection:
                case ApplyTo::SelectedSections:
                    // For a = 100 the blocks cover 0 to 22, 24 to 76 and 78 to 100, the marked
                    // part in the middle.
                    rows[count++] = {0, a / 5 + 2, false};
                    rows[count++] = {a / 5 + 4, 3 * a / 5 - 8, true};
                    rows[count++] = {4 * a / 5 - 2, a / 5 + 2, false};
                    break;
                default:
                    rows[count++] = {0, a, true};
                    break;
            }
            for (int i = 0; i < count; ++i)
                Block(RECT{left, top + rows[i].y, right, top + rows[i].y + rows[i].height}, rows[i].marked);
        }
        if (!(flags & ThumbnailFlag::Envelope) && pageNumber) {
            int x;
            if (alignment == 0)
                x = setup.leftMargin / scale + L;
            else if (alignment == 1)
                x = (R - L - (setup.leftMargin + setup.rightMargin) / scale - 1) / 2 + L + setup.leftMargin / scale;
            else
                x = R - setup.rightMargin / scale - 2;
            // Centres the mark, 3 pixels high, in its margin: a bottom margin of 23 pixels gives B
            // - 13, leaving 10 pixels on either side.
            const int y = pageNumber->position == 1 ? B - (setup.bottomMargin / scale - 3) / 2 - 3
                                                    : T + (setup.topMargin / scale - 3) / 2;
            Fill(x, y, x + 2, y + 3, ceAutoText);
        }
        if (flags & ThumbnailFlag::Frame) {
            // Lies one pixel outside the paper, so the border covers nothing drawn on it.
            const RECT frame{L - 1, T - 1, R + 1, B + 1};
            ::FrameRect(dc, &frame, ColorManager().ActivePalette()[cePageBorder].GetBrush());
        }
    }
};

// The page-number alignment as drawn: inside and outside resolve by the side of the page.
int ResolveAlignment(const PageNumberMark* mark, bool rightHandPage) {
    if (!mark)
        return 0;
    // Inside is the binding edge: the left of a right-hand page, the right of a left-hand one.
    if (mark->alignment == 3)
        return rightHandPage ? 0 : 2;
    if (mark->alignment == 4)
        return rightHandPage ? 2 : 0;
    return mark->alignment;
}

}  // namespace

void DrawPageThumbnail(TCanvas& canvas, const RECT& rect, const PageSetup& pageSetup, const SectionFormat* format,
                       const PageNumberMark* pageNumber, int applyTo, int flags, const EnvelopeThumbnail& envelope) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    PageSetup setup = pageSetup;
    // A given section format turns facing pages off, so one page is drawn whatever the setup says.
    const std::uint8_t mirror = format ? 0 : setup.mirrorMargins;
    const int m = mirror ? 1 : 0;

    TBitmap bitmap;
    bitmap.SetSize(width, height);
    TCanvas* surface = bitmap.GetCanvas();
    // Taking over the canvas's brush makes the area around the page match its surroundings.
    surface->SetBrush(canvas.Brush());
    surface->FillRect(RECT{0, 0, width, height});

    const std::int32_t W = setup.pageWidth, H = setup.pageHeight;
    // Mixed values are markers, not sizes, and have to be ruled out before the scale is worked out
    // from them.
    const bool mixed = W == kMixed || H == kMixed || setup.leftMargin == kMixed || setup.rightMargin == kMixed ||
                       setup.topMargin == kMixed || setup.bottomMargin == kMixed || mirror == kMixedByte;
    // Too small a rectangle, or a page without size, shows only the brush.
    const int across = width - kPageGap * m - 20, down = height - 20;
    if (!mixed && across > 0 && down > 0 && W > 0 && H > 0) {
        // The tighter direction decides. A page of 12000 by 16000 in a 120 by 100 rectangle has
        // 100 by 80 pixels to fill: max(1, 120, 200) = 200 gives 60 by 80. The width is doubled in
        // 64 bits for facing pages.
        const int scale = std::max({1, static_cast<int>((static_cast<std::int64_t>(W) * (1 + m)) / across), H / down});
        const int pageWidth = W / scale, pageHeight = H / scale;
        const int spread = static_cast<int>((static_cast<std::int64_t>(W) * (1 + m)) / scale) + kPageGap * m;
        RECT page{(width - spread) / 2, (height - pageHeight) / 2, 0, 0};
        page.right = page.left + pageWidth;
        page.bottom = page.top + pageHeight;
        Painter painter{surface->GetHandle(), setup, format, pageNumber, applyTo, flags, envelope, scale};
        if (m) {
            // The left-hand page mirrors the margins. They must be swapped back before the second
            // page, which uses them as given.
            std::swap(setup.leftMargin, setup.rightMargin);
            painter.Page(page, ResolveAlignment(pageNumber, false));
            std::swap(setup.leftMargin, setup.rightMargin);
            page.left = page.right + kPageGap;
            page.right = page.left + pageWidth;
            painter.Page(page, ResolveAlignment(pageNumber, true));
        } else {
            // A single page counts as a left-hand one, so "inside" puts the number on the right.
            painter.Page(page, ResolveAlignment(pageNumber, false));
        }
    }
    // Runs even when no page was drawn, so the rectangle is then filled with the brush alone.
    canvas.CopyRect(rect, surface, RECT{0, 0, width, height});
}

}  // namespace model
