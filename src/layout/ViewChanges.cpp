#include "layout/ViewChanges.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "platform/User.h"

namespace layout {

namespace {

// Lines are compared across the page's whole width: list numbers, borders, change bars and line
// numbers paint beside the text, and descenders and spelling marks below the line's own height.
constexpr int kLineSlopAbove = 2, kLineSlopBelow = 4;
// Box borders and frames paint a few pixels around a box's edge.
constexpr int kBorderSlop = 4;

// A line's offset is left out: the lines after a typed character keep their text and breaks
// but move along the paragraph, and they paint as before.
auto ItemKey(const ViewLayoutSnapshot::Item& item) {
    return std::make_tuple(item.rect.top, item.rect.left, item.rect.bottom, item.rect.right, item.paragraph,
                           item.charCount, item.content, item.kind);
}

// Everything a line paints from besides its rectangle: its stretch of the paragraph's stream
// (characters and their formatting tags), the state it starts in, its character positions,
// metrics and flags.
std::uint64_t LineContent(const TLine& line) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const TMemory& stream = line.Par->Stream();
    if (line.StreamOffset >= 0 && line.StreamLength > 0 && line.StreamOffset + line.StreamLength <= stream.Size())
        mix(stream.Data() + line.StreamOffset, static_cast<std::size_t>(line.StreamLength));
    if (line.Positions)
        for (int i = 0; i <= line.CharCount; ++i) {
            const std::int32_t x = line.X(i);
            mix(&x, sizeof x);
        }
    // Flags that only say what painting has cached are left out.
    const std::uint16_t flags = line.Flags & ~(LineFlag::Painting | LineFlag::ScreenWidthsValid);
    const std::uint16_t flags2 = line.Flags2 & ~kAlignedLine;
    // Its place in twips too: a line that moved by less than a pixel rounds to the same
    // rectangle, but its baseline may round to another row.
    const std::int32_t fields[] = {line.StartState, line.Width,      line.SegmentLeft, line.Ascent,
                                   line.TextAscent, line.Descent,    flags,            flags2,
                                   line.LineNumber, line.Top,        line.Height,      line.ScreenLeft,
                                   line.SpaceBefore, line.SpaceAfter};
    mix(fields, sizeof fields);
    return hash;
}

bool ItemBefore(const ViewLayoutSnapshot::Item& a, const ViewLayoutSnapshot::Item& b) { return ItemKey(a) < ItemKey(b); }

void CollectBox(model::TDoc& document, const TBox& box, int x, int y, const RECT& page,
                std::vector<ViewLayoutSnapshot::Item>& items) {
    const int width = box.ScreenBounds.right - box.ScreenBounds.left;
    const int height = box.ScreenBounds.bottom - box.ScreenBounds.top;
    items.push_back({RECT{x, y, x + width, y + height}, nullptr, 0, box.BoxFlags ^ (std::uint32_t{box.Kind} << 24)});
    const int lineTop = y + box.ScreenInsets.top;
    for (int i = 0; i < box.LineCount(); ++i) {
        const TLine* line = box.LineAt(i);
        if (!line)
            continue;
        const int top = lineTop + document.TwipsToPixelsY(line->Top);
        const int bottom = lineTop + document.TwipsToPixelsY(line->Top + GetLineShownHeight(*line));
        // The spelling marks under a line's words reach about half a line below it.
        const int below = std::max(kLineSlopBelow, (bottom - top) * 2 / 3);
        items.push_back({RECT{page.left, top - kLineSlopAbove, page.right, bottom + below}, line->Par,
                         line->CharCount, 0, line->Par ? LineContent(*line) : 0});
    }
    for (int i = 0; i < box.Count(); ++i) {
        const TBox* sub = box.SubBox(i);
        CollectBox(document, *sub, x + sub->ScreenBounds.left, y + sub->ScreenBounds.top, page, items);
    }
}

}  // namespace

ViewLayoutSnapshot SnapshotVisibleLayout(model::TDoc& document) {
    ViewLayoutSnapshot snapshot;
    if (!VisiblePageRange(document, snapshot.firstPage, snapshot.lastPage) ||
        snapshot.lastPage >= document.pages.Count())
        return snapshot;
    for (int i = snapshot.firstPage; i <= snapshot.lastPage; ++i) {
        const TPage& page = *document.pages.GetAs<TPage>(i);
        // Floating shapes wrap and anchor by rules of their own: their pages are painted whole.
        if (page.Shapes && page.Shapes->Count() > 0)
            return snapshot;
        snapshot.pageRects.push_back(page.ScreenBounds);
        CollectBox(document, page, page.ScreenBounds.left, page.ScreenBounds.top, page.ScreenBounds, snapshot.items);
    }
    std::sort(snapshot.items.begin(), snapshot.items.end(), ItemBefore);
    snapshot.valid = true;
    return snapshot;
}

namespace {

struct RememberedLayout {
    const model::TDoc* document = nullptr;
    std::int32_t operation = 0;
    ViewLayoutSnapshot snapshot;
};

RememberedLayout& Remembered() {
    static RememberedLayout remembered;
    return remembered;
}

}  // namespace

void RememberViewLayout(model::TDoc& document, std::int32_t operation) {
    Remembered() = RememberedLayout{&document, operation, SnapshotVisibleLayout(document)};
}

ViewLayoutSnapshot TakeViewLayout(const model::TDoc& document, std::int32_t operation) {
    RememberedLayout taken = std::move(Remembered());
    Remembered() = RememberedLayout{};
    if (taken.document != &document || taken.operation != operation)
        return ViewLayoutSnapshot{};
    return std::move(taken.snapshot);
}

void ForgetViewLayout() { Remembered() = RememberedLayout{}; }

bool ChangedViewRects(const ViewLayoutSnapshot& before, const ViewLayoutSnapshot& after, std::vector<RECT>& rects,
                      bool scrolled) {
    rects.clear();
    // Pages built or released out of view change nothing shown: a line that moves a page break
    // releases the pages after the re-laid ones for the background to build again.
    if (!before.valid || !after.valid)
        return false;
    // The pages both show; without a scroll they are all the pages of either.
    const int first = std::max(before.firstPage, after.firstPage), last = std::min(before.lastPage, after.lastPage);
    if (first > last || (!scrolled && (before.firstPage != after.firstPage || before.lastPage != after.lastPage)))
        return false;
    const auto pagesOf = [first, last](const ViewLayoutSnapshot& s) {
        return std::make_pair(s.pageRects.begin() + (first - s.firstPage), s.pageRects.begin() + (last - s.firstPage + 1));
    };
    const auto [b0, b1] = pagesOf(before);
    const auto [a0, a1] = pagesOf(after);
    if (!std::equal(b0, b1, a0, a1, [](const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }))
        return false;
    std::vector<ViewLayoutSnapshot::Item> gone, added;
    std::set_difference(before.items.begin(), before.items.end(), after.items.begin(), after.items.end(),
                        std::back_inserter(gone), ItemBefore);
    std::set_difference(after.items.begin(), after.items.end(), before.items.begin(), before.items.end(),
                        std::back_inserter(added), ItemBefore);
    // A box that only grew or shrank at its bottom (the block holding a paragraph that gained
    // a line) paints again the band between its two bottoms, its bottom border included; its
    // lines tell for themselves whether they changed.
    std::vector<bool> matched(added.size(), false);
    for (const auto& old : gone) {
        bool resized = false;
        for (std::size_t i = 0; !old.paragraph && !resized && i < added.size(); ++i) {
            const auto& now = added[i];
            if (matched[i] || now.paragraph || now.kind != old.kind || now.rect.left != old.rect.left ||
                now.rect.top != old.rect.top || now.rect.right != old.rect.right)
                continue;
            matched[i] = resized = true;
            rects.push_back(RECT{old.rect.left - kBorderSlop, std::min(old.rect.bottom, now.rect.bottom) - kBorderSlop,
                                 old.rect.right + kBorderSlop, std::max(old.rect.bottom, now.rect.bottom) + kBorderSlop});
        }
        if (!resized)
            rects.push_back(old.rect);
    }
    for (std::size_t i = 0; i < added.size(); ++i)
        if (!matched[i])
            rects.push_back(added[i].rect);
    return true;
}

void RepaintViewRects(model::TDoc& document, const std::vector<RECT>& rects) {
    if (document.Switch(model::DocSwitch::NoRepaint))
        return;
    HWND window = nullptr;
    RECT area{};
    if (!model::GetDocumentServices().GetTextArea(document, window, area) || !window) {
        document.Repaint();
        return;
    }
    if (rects.empty())
        return;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (RECT r : rects) {
        OffsetRect(&r, area.left - document.scroll.x, area.top - document.scroll.y);
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    // The view paints through the update region a window paint would give it.
    HRGN outer = document.updateRegion;
    document.updateRegion = region;
    document.PaintView(nullptr, nullptr);
    document.updateRegion = outer;
    DeleteObject(region);
    if (!document.caret.rulerUpdatesSuspended)
        model::GetDocumentServices().UpdateRulers(document, false);
}

}  // namespace layout
