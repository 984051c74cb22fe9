// The document bar and its buttons.
#include "shell/mainwindow/DocBar.h"

#include <algorithm>
#include <cstring>

#include "commands/Command.h"
#include "commands/Toolbars.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/DragDrop.h"
#include "platform/GdiText.h"
#include "platform/Shell.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

const TClass TDocBarClass{"TDocBar", &TCustomControlClass, nullptr};
const TClass TDocBarButtonClass{"TDocBarButton", &commands::TCommandBarButtonClass, nullptr};

namespace {

// Picture ids of the toolbar strip: the four arrows and the close glyph.
constexpr int kSpecialImage = 1000000022;
constexpr int kBackArrowImage = 151120, kForwardArrowImage = 151121, kUpArrowImage = 151122,
              kDownArrowImage = 151123, kCloseImage = 1000000000;
// The command of the bar as a whole, and the "Activate document" command of "More...".
constexpr int kDocBarCommand = 6100, kMoreCommand = 90100;
// Commands the buttons run.
constexpr int kSaveCommand = 180, kDocBarCloseCommand = 140;
// Cursors of the application's list.
constexpr int kArrowCursor = 1, kSizeNSCursor = 3, kNoCursor = 7, kDragTextCursor = 8, kDragRemoveCursor = 40;
constexpr int kSizeWECursor = 2;
// A drag starts after this many pixels; a release this far off the bar closes.
constexpr int kDragThreshold = 4, kCloseDistance = 10;

// Converts a length meant for 96 dpi to the screen's dpi, rounding to the nearest pixel: at 144
// dpi, 10 becomes 15. The dpi is read once per process, and 96 stands in when it cannot be read.
int Scale(int pixels) {
    static const int dpi = [] {
        HDC dc = GetDC(nullptr);
        const int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ReleaseDC(nullptr, dc);
        return value > 0 ? value : 96;
    }();
    return MulDiv(pixels, dpi, 96);
}

RECT Rect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

void SetCursorIndex(int index) {
    if (App)
        if (HCURSOR cursor = App->CursorHandle(index))
            SetCursor(cursor);
}

// The horizontal computation; the turned layout runs it with the sides exchanged.
TDocBarLayout ArrangeRows(int rows, int width, int count, int active, int first, bool ensure, const TDocBarMetrics& m) {
    // Works in two modes. If all buttons fit at the default width, they are widened to fill the
    // rows and nothing scrolls; otherwise arrows take both ends and a window of buttons starting
    // at first is shown. The result depends on the arguments alone, so it can be computed without
    // a bar.
    TDocBarLayout out;
    const int P = m.padding, H = m.rowHeight, R = std::clamp(rows, 1, 5), W = width, N = count;
    out.extent = 2 * P + 1 + R * H;
    out.buttons.assign(static_cast<std::size_t>(std::max(N, 0)), RECT{});
    if (N <= 0)
        return out;
    // The count rounded up to whole columns: 7 buttons in 3 rows need 9 slots, which makes 3
    // columns.
    const int slots = std::max(R, (N + R - 1) / R * R);
    const int inner = W - 2 * P;
    int perRow = 1, buttonWidth = m.defaultButtonWidth, visible = N;
    // Compares the columns at default width with the inner width, multiplied out by the rows to
    // avoid a division; long long keeps the products from overflowing.
    if (static_cast<long long>(slots) * m.defaultButtonWidth < static_cast<long long>(inner) * R) {
        buttonWidth = std::min(m.largestButtonWidth, inner / std::max(1, slots / R));
        perRow = std::max(1, std::min(N, inner / std::max(1, buttonWidth)));
        // With more than one row in use, the buttons are stretched again to fill the row, which
        // may take them past largestButtonWidth: 3 buttons in 2 rows, 500 pixels inside and a
        // largest width of 200 give 2 per row at 250.
        if (perRow < N)
            buttonWidth = inner / perRow;
        first = 0;
    } else {
        const int room = W - 2 * (P + m.arrowSize);
        // True when the columns at default width would fill three bar widths or more. With one
        // row, padding 2 and a default of 100, 18 buttons in a bar 600 wide give 1804 / 600 = 3,
        // so narrow buttons are used. The test W > 0 guards the division.
        const bool narrow = W > 0 && (slots / R * m.defaultButtonWidth + 2 * P) / W >= 3;
        perRow = std::max(1, room / (narrow ? m.narrowButtonWidth : m.defaultButtonWidth));
        visible = std::min(N, R * perRow);
        perRow = std::max(1, visible / R);
        buttonWidth = std::max(1, room / perRow);
        // Keeps the window inside the list, for instance after buttons were removed: with 20
        // buttons and 8 visible, first is at most 12.
        first = std::clamp(first, 0, std::max(0, N - visible));
        // Scrolls by the least that brings the active button into view. With 8 visible from 0,
        // active button 11 moves first to 4, so that 4 to 11 are shown.
        if (ensure && active >= 0) {
            if (active < first)
                first = active;
            else if (active >= first + visible)
                first = active - visible + 1;
        }
        out.arrows = true;
        out.back = Rect(P, P + 1, m.arrowSize, R * H);
        out.forward = Rect(W - P - m.arrowSize, P + 1, m.arrowSize, R * H);
        out.backEnabled = first > 0;
        out.forwardEnabled = first + visible < N;
    }
    out.perRow = perRow;
    out.buttonWidth = buttonWidth;
    out.firstVisible = first;
    out.visibleCount = visible;
    // Whole rows left over go above the buttons, which therefore sit in the lowest rows. Four
    // buttons in 2 rows with 1000 pixels inside, a default width of 100 and a largest of 200 all
    // fit in one row; (2 * 4 - 4) / 4 = 1 row stays empty.
    out.emptyRows = std::max(0, R * perRow - N) / perRow;
    // Buttons outside the window keep the empty rectangle they were given at the start; Arrange
    // and HitTest take an empty rectangle to mean a hidden button.
    for (int i = first; i < std::min(N, first + visible); ++i) {
        const int k = i - first;
        const int x = (out.arrows ? m.arrowSize : 0) + P + (k % perRow) * buttonWidth;
        const int y = P + 1 + (k / perRow + out.emptyRows) * H;
        out.buttons[static_cast<std::size_t>(i)] = Rect(x, y, buttonWidth, H);
    }
    return out;
}

// Exchanges x and y, then shifts sideways by dx: (2, 3, 102, 23) becomes (3, 2, 23, 102) with dx
// 0. What ran along the row now runs down the bar.
RECT Turned(const RECT& r, int dx) { return RECT{r.top + dx, r.left, r.bottom + dx, r.right}; }

}  // namespace

const TDocBarMetrics& DocBarMetrics() {
    // Scaled once and then shared by all bars. The list names each field to be scaled, so a new
    // length in the structure has to be added here or it stays at its 96 dpi value.
    static const TDocBarMetrics metrics = [] {
        TDocBarMetrics m;
        for (int* value : {&m.rowHeight, &m.padding, &m.minBarSize, &m.defaultButtonWidth, &m.narrowButtonWidth,
                           &m.largestButtonWidth, &m.embeddedButtonWidth, &m.arrowSize, &m.captionMargin,
                           &m.minSlotWidth, &m.closeSize, &m.iconSize})
            *value = Scale(*value);
        return m;
    }();
    return metrics;
}

// The number of buttons one page holds: all rows together at the top and bottom, a single run of
// perRow buttons in the other positions.
int TDocBarLayout::Page(int position, int rows) const {
    if (position == kDocBarTop || position == kDocBarBottom)
        return std::max(1, rows) * std::max(1, perRow);
    return std::max(1, perRow);
}

// Picks one of three computations. Top and bottom use the row layout as it is, a side bar with
// turned buttons uses it with width and height exchanged, and a side bar with upright buttons gets
// a list of its own. The bar reads the result only through the rectangles and flags, so it need
// not know which one ran.
TDocBarLayout ArrangeDocBar(const TDocBarLayoutRequest& q, const TDocBarMetrics& m) {
    const bool side = q.position == kDocBarLeft || q.position == kDocBarRight;
    if (!side) {
        return ArrangeRows(q.rows, q.width, q.count, q.active, q.firstVisible, q.ensureActiveVisible, m);
    }
    if (!q.verticalButtons) {
        // The height is passed as the width, so the rows run down the bar; the rectangles come
        // back lying flat and are turned below.
        TDocBarLayout out = ArrangeRows(q.rows, q.height, q.count, q.active, q.firstVisible, q.ensureActiveVisible, m);
        const int dx = q.position == kDocBarRight ? 1 : 0;
        out.rotated = true;
        for (RECT& r : out.buttons)
            if (r.right > r.left)
                r = Turned(r, dx);
        out.back = Turned(out.back, 0);
        out.forward = Turned(out.forward, 0);
        return out;
    }
    // The vertical list.
    TDocBarLayout out;
    const int P = m.padding, H = m.rowHeight, N = q.count, W = q.width, Hb = q.height;
    out.extent = W;
    out.buttons.assign(static_cast<std::size_t>(std::max(N, 0)), RECT{});
    int first = q.firstVisible;
    int upHeight = 0;
    // Tests whether the whole list fits without arrows. With padding 2, rows of 20 and a height of
    // 200, nine buttons need 185 and fit, while ten need 205 and bring in the arrows.
    if (N * H + P + 1 + P < Hb) {
        out.perRow = std::max(1, (Hb - (P + 1) - P) / H);
        first = 0;
    } else {
        const int room = Hb - (P + 1) - 2 * m.arrowSize - P;
        out.perRow = std::max(1, room / H);
        first = std::clamp(first, 0, std::max(0, N - out.perRow));
        if (q.ensureActiveVisible && q.active >= 0) {
            if (q.active < first)
                first = q.active;
            else if (q.active >= first + out.perRow)
                first = q.active - out.perRow + 1;
        }
        // Pixels that do not make up a whole row are shared between the two arrows. With height
        // 200, padding 2, rows of 20 and arrows of 16, room is 163 and holds 8 rows; the 3 spare
        // pixels make the upper arrow 17 high, and the lower one starts at 179 and is 19 high.
        upHeight = (std::max(0, room) % H) / 2 + m.arrowSize;
        out.arrows = true;
        out.back = Rect(P, P + 1, W - 2 * P, upHeight);
        out.forward = Rect(P, upHeight + P + out.perRow * H, W - 2 * P, std::max(0, Hb - (upHeight + P + out.perRow * H) - P));
        out.backEnabled = first > 0;
        out.forwardEnabled = first + out.perRow < N;
    }
    out.firstVisible = first;
    out.visibleCount = std::min(N - first, out.perRow);
    // One pixel less at the left position, where Paint draws a line down the bar's right edge.
    out.buttonWidth = W - 2 * P - (q.position == kDocBarLeft ? 1 : 0);
    for (int i = first; i < first + out.visibleCount; ++i)
        out.buttons[static_cast<std::size_t>(i)] = Rect(P, upHeight + P + (i - first) * H, out.buttonWidth, H);
    return out;
}

namespace {

// The rectangle of a button slot: rows of perRow buttons, each row H high with pad between.
RECT DocBarSlotRect(const TEmbeddedDocBarLayout& layout, int slot, int pad, int H) {
    // Slots begin two pixels before the padding, which is why the callers divide width - 2 * pad +
    // 4. With width 300, pad 3 and 2 per row, buttons are 149 wide; slot 1 runs from 150 to 299,
    // leaving one pixel free at either end.
    const int x = (slot % layout.perRow) * layout.buttonWidth + pad - 2;
    const int y = (slot / layout.perRow) * (H + pad);
    return Rect(x, y, layout.buttonWidth, H);
}

}  // namespace

TEmbeddedDocBarLayout ArrangeEmbeddedDocBar(int width, int height, int count, const TDocBarMetrics& m,
                                            bool overflowBar) {
    TEmbeddedDocBarLayout out;
    const int pad = m.padding, H = m.rowHeight;
    out.perRow = std::max(1, width / std::max(1, m.embeddedButtonWidth));
    // The last row needs no padding below it, so one pad is added to the height before dividing:
    // 48 pixels hold two rows of 22 with 4 between them, as 52 / 26 = 2.
    out.rows = std::max(1, (height + pad) / (H + pad));
    out.buttonWidth = std::max(1, (width - 2 * pad + 4) / out.perRow);
    const int slots = out.perRow * out.rows;
    if (overflowBar) {
        out.shown = std::min(count, slots);
    } else {
        // Without an overflow bar the last slot is given up for "More..." as soon as not
        // everything fits. With 8 slots, 8 documents are all shown, but 10 documents show 7 and
        // put "More..." in slot 7, counted from 0.
        out.shown = count > slots ? slots - 1 : count;
        out.moreSlot = count > slots ? slots - 1 : -1;
    }
    out.buttons.assign(static_cast<std::size_t>(std::max(count, 0)), RECT{});
    auto place = [&](int slot) { return DocBarSlotRect(out, slot, pad, H); };
    for (int i = 0; i < out.shown; ++i)
        out.buttons[static_cast<std::size_t>(i)] = place(i);
    if (out.moreSlot >= 0)
        out.more = place(out.moreSlot);
    out.height = height;
    return out;
}

TEmbeddedDocBarLayout ArrangeDocBarOverflow(int width, int perRow, int count, int maxRows, const TDocBarMetrics& m) {
    // Unlike the embedded layout, this one is not fitted into a given height: it takes the rows it
    // needs, up to maxRows, and reports the height that results.
    TEmbeddedDocBarLayout out;
    const int pad = m.padding, H = m.rowHeight;
    out.perRow = std::max(1, perRow);
    out.buttonWidth = std::max(1, (width - 2 * pad + 4) / out.perRow);
    const int capacity = std::max(1, maxRows) * out.perRow;
    out.shown = std::clamp(count, 0, capacity);
    out.rows = (out.shown + out.perRow - 1) / out.perRow;
    out.buttons.assign(static_cast<std::size_t>(std::max(count, 0)), RECT{});
    auto place = [&](int slot) { return DocBarSlotRect(out, slot, pad, H); };
    for (int i = 0; i < out.shown; ++i)
        out.buttons[static_cast<std::size_t>(i)] = place(i);
    if (count > capacity) {
        // "More..." comes on top of maxRows. It is needed only when the rows are full, so its slot
        // is the first of a new row: 8 documents at 3 per row and 2 rows show 6, put "More..." in
        // slot 6 and end with 3 rows.
        out.moreSlot = out.rows * out.perRow;
        out.more = place(out.moreSlot);
        ++out.rows;
    }
    // Each row counts with its padding here, the last one too; no rows give height 0.
    out.height = out.rows > 0 ? out.rows * (H + pad) : 0;
    return out;
}

int DocBarOverflowRows(int screenHeight, const TDocBarMetrics& m) {
    // As many rows as fit in half the screen height, within 1 to 15: a screen 600 high with rows
    // of 22 and padding 4 gives 300 / 26 = 11.
    return std::clamp(screenHeight / 2 / std::max(1, m.rowHeight + m.padding), 1, 15);
}

int ScrollDocBar(const TDocBarLayout& layout, int position, int rows, int count, int direction) {
    const int page = layout.Page(position, rows);
    // One button less than a page, so that a button of the old view stays visible as a point of
    // reference. With 20 buttons and a page of 8, the start goes from 0 to 7 and then to 12, where
    // the clamp stops it.
    const int step = std::max(1, page - 1);
    return std::clamp(layout.firstVisible + direction * step, 0, std::max(0, count - page));
}

int DocBarRowsForExtent(int extent, const TDocBarMetrics& m) {
    // Turns a bar's thickness back into rows, dropping a started row: with padding 2 and rows of
    // 20, a thickness of 45 gives 41 / 20 = 2.
    return std::clamp((extent - 2 * m.padding) / std::max(1, m.rowHeight), 1, 5);
}

// ---- The host's defaults

std::vector<model::TDoc*> TDocBarHost::Documents() {
    // The defaults that reach for the dispatcher check first that it exists, so a bar can be built
    // and arranged before there is one or after it is gone.
    return DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
}
model::TDoc* TDocBarHost::ActiveDocument() { return docwindow::ActiveDocument(); }
void TDocBarHost::Activate(model::TDoc& document) {
    if (DocDispatcherExists())
        DocDispatcher().Activate(document, false);
}
void TDocBarHost::RunCommand(int command) { commands::CommandManager().ExecuteCommand(command); }
std::vector<model::TDoc*>& TDocBarHost::Selection() {
    // The caller gets a reference it may write to, so without a dispatcher it needs an object that
    // outlives the call.
    static std::vector<model::TDoc*> none;
    return DocDispatcherExists() ? DocDispatcher().selectedDocuments : none;
}
void TDocBarHost::MoveDocument(model::TDoc& document, int index) {
    if (DocDispatcherExists())
        DocDispatcher().MoveDocument(&document, index);
}
void TDocBarHost::SortDocumentsByName() {
    if (DocDispatcherExists())
        DocDispatcher().SortDocumentsByName();
}
void TDocBarHost::QueueMessage(const std::string& text) { ::QueueMessage(text, 2, 4); }
bool TDocBarHost::DropAllowed() { return (Options().EditFlags & 0x1) != 0; }
bool TDocBarHost::Customizing() { return commands::CustomizeMode; }
void TDocBarHost::SelectCustomizedBar(TDocBar& bar) {
    // The bar stands for toolbar 31 when embedded in the band, else for itself.
    commands::CommandManager().SelectCustomizedToolbar(bar.Parent() && bar.Position == kDocBarEmbedded
                                                           ? static_cast<TComponent*>(bar.Parent())
                                                           : static_cast<TComponent*>(&bar));
}
model::TDoc* TDocBarHost::SpecialDocument() {
    if (DocDispatcherExists())
        for (model::TDoc* document : DocDispatcher().Documents())
            if (document->Switch(model::DocSwitch::VodediDaru))
                return document;
    return nullptr;
}

// ---- The drop target

class TDocBar::DropTarget : public IDropTarget {
public:
    explicit DropTarget(TDocBar& bar) : bar_(bar) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied because refs_ no longer exists once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override {
        // The effect carries data both ways: on entry the effects the source allows, on return the
        // one the bar chose.
        if (effect)
            *effect = bar_.DragEnter(keyState, *effect);
        return S_OK;
    }
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override {
        // OLE gives the point in screen coordinates, while the bar compares it with the bounds of
        // its buttons.
        POINT client = bar_.ScreenToClientPoint(point);
        if (effect)
            *effect = bar_.DragOver(keyState, client, *effect);
        return S_OK;
    }
    HRESULT DragLeave() override {
        bar_.DragLeave();
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        bool files = false;
        if (data) {
            // The data object is only asked whether it could supply a file list; nothing is
            // fetched from it.
            FORMATETC format;
            format.cfFormat = CF_HDROP;
            files = data->QueryGetData(&format) == S_OK;
        }
        const DWORD result = bar_.Drop(files);
        if (effect)
            *effect = result;
        return S_OK;
    }

private:
    // The target does not own the bar. KillWindow and the bar's destructor withdraw the
    // registration and give up their reference, so this reference must not be used beyond the
    // bar's life.
    TDocBar& bar_;
    // Starts at 1 for the bar's own pointer, so no AddRef follows the creation; RegisterDragDrop
    // takes a further reference that RevokeDragDrop gives back.
    ULONG refs_ = 1;
};

// ---- The buttons

TDocBarButton::TDocBarButton(TDocBar& bar, model::TDoc* document, const std::u16string& path)
    : commands::TCommandBarButton(&bar), bar_(bar), document_(document), path_(path) {
    const TDocBarMetrics& m = DocBarMetrics();
    SetBounds(0, 0, m.defaultButtonWidth, m.rowHeight);
    ImageIndex = 0;
    OnPaintGlyph = [](void* data, commands::TCommandBarButton* button, HDC dc) {
        static_cast<TDocBarButton*>(button)->PaintContent(dc);
    };
    std::u16string name = path;
    if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
        name.erase(0, slash + 1);
    // A dot in first place does not start an extension: "report.rtf" becomes "report", but ".rtf"
    // stays whole.
    if (!bar.ShowExtensions)
        if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0)
            name.erase(dot);
    // A first caption taken from this path alone. AddButton replaces it when the caller has
    // compared the names of all documents.
    captionText_ = name;
    shown_ = name;
}

TDocBarButton::~TDocBarButton() {
    // The bar keeps a bare pointer to the hovered button and follows it in CheckHover and
    // CloseClicked, so a dying button has to take itself out.
    if (bar_.hovered_ == this)
        bar_.hovered_ = nullptr;
}

void TDocBarButton::SetFixedCaption(const std::u16string& caption) {
    captionText_ = caption;
    shown_ = caption;
    // No button width equals -1, so the next FitCaption measures again even at the same width.
    fittedWidth_ = -1;
}

void TDocBarButton::UpdateIcon() {
    special_.reset();
    if (document_ && document_ == bar_.Host().SpecialDocument()) {
        // The Vodedi Daru shows its own picture from the toolbar strip, brought to the icon
        // size: the strip's pictures follow the toolbar button size.
        TBitmap glyph;
        commands::GetCommandGlyph(kSpecialImage, &glyph);
        const int size = DocBarMetrics().iconSize;
        special_.reset(TBitmap::CreateResized(&glyph, size, size, true));
        icon_ = nullptr;
    } else {
        // The icon belongs to the bar's cache and must not be destroyed here; special_ is the
        // button's own.
        icon_ = document_ ? bar_.IconFor(path_) : nullptr;
    }
    // On a turned button the caption runs along the height. The fit is forced because the caption
    // may have changed while the width did not.
    FitCaption(bar_.Rotated() ? Height() : Width(), true);
}

void TDocBarButton::RefreshIcon() {
    UpdateIcon();
    Invalidate();
}

void TDocBarButton::FitCaption(int width, bool force) {
    // Arrange calls this for each visible button, so measuring is skipped while the width stays
    // the same.
    if (!force && width == fittedWidth_)
        return;
    fittedWidth_ = width;
    const int room = width - DocBarMetrics().captionMargin;
    HDC dc = GetDC(nullptr);
    // Must be the font PaintContent draws with, or the measured widths would not match the drawn
    // text.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    auto measure = [dc](const std::u16string& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    // Starts again from the full caption, so a button that has grown gets back the letters it had
    // lost.
    shown_ = captionText_;
    if (measure(shown_) > room) {
        // Drops one UTF-16 unit at a time from the end until the rest and the dots fit together.
        // If not even the dots fit, keep reaches 0 and the caption is "..." alone.
        std::size_t keep = captionText_.size();
        while (keep > 0 && measure(captionText_.substr(0, keep) + u"...") > room)
            --keep;
        shown_ = captionText_.substr(0, keep) + u"...";
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    Invalidate();
}

void TDocBarButton::PaintContent(HDC dc) {
    const TDocBarMetrics& m = DocBarMetrics();
    const bool turned = bar_.Rotated();
    const int across = turned ? Width() : Height();
    const int along = turned ? Height() : Width();
    // Centres the icon across the button. With a row height of 22 and an icon of 16 the margin is
    // 3, and the text starts at 16 + 2 * 3 = 22.
    const int margin = std::max(0, (across - m.iconSize) / 2);
    // Turned buttons are drawn upright in a bitmap first, then copied a quarter turn round.
    TBitmap upright;
    HDC target = dc;
    if (turned) {
        upright.SetPixelFormat(pf24bit);
        upright.SetSize(along, across);
        target = upright.GetCanvas()->GetHandle();
        RECT all{0, 0, along, across};
        // Every pixel of the bitmap is copied to the button later, so it needs the bar's
        // background before anything is drawn on it.
        HBRUSH brush = CreateSolidBrush(commands::BarBackground);
        FillRect(target, &all, brush);
        DeleteObject(brush);
    }
    HGDIOBJ old = SelectObject(target, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(target, TRANSPARENT);
    const bool modified = document_ && document_->Modified();
    SetTextColor(target, modified ? commands::ChromeGrayTextColor : commands::ChromeTextColor);
    RECT text{m.iconSize + 2 * margin, 0, along, across};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // A button without a document, such as "More...", has no icon, so its text is centred over the
    // whole length.
    if (!document_) {
        text.left = 0;
        format |= DT_CENTER;
    }
    DrawTextW(target, shown_.c_str(), static_cast<int>(shown_.size()), &text, format);
    SelectObject(target, old);
    if (document_ && special_ && special_->GetWidth() > 0)
        BitBlt(target, margin, margin, std::min(m.iconSize, special_->GetWidth()),
               std::min(m.iconSize, special_->GetHeight()), special_->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    else if (document_ && icon_)
        DrawIcon(target, margin, margin, icon_);
    if (turned) {
        // A quarter turn: the upright text reads from bottom to top at the left edge.
        std::vector<std::uint8_t*> from;
        upright.GetScanLines(from);
        for (int y = 0; y < along; ++y)
            for (int x = 0; x < across; ++x) {
                // The button's x picks the row of the upright picture and its y picks the column,
                // counted from the far end. With a length of 100, the bottom line y = 99 reads
                // column 0, where the text begins, and y = 0 reads column 99. The 24-bit pixels
                // are stored as blue, green, red.
                const std::uint8_t* px = from[static_cast<std::size_t>(x)] + static_cast<std::ptrdiff_t>(along - 1 - y) * 3;
                SetPixel(dc, x, y, RGB(px[2], px[1], px[0]));
            }
    }
    DrawAttentionFrameIf(AttentionFlag::DocumentBar, &bar_, this, dc);
}

void TDocBarButton::DblClick() {
    if (document_)
        bar_.Host().RunCommand(kSaveCommand);
}

void TDocBarButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The right button calls off a running drag, and the press goes no further, so the base class
    // does not treat it as a click.
    if (button == mbRight && dragging_) {
        EndDrag();
        return;
    }
    commands::TCommandBarButton::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    // While toolbars are being customized, a press selects the whole bar and starts neither a
    // click nor a drag.
    if (bar_.Host().Customizing()) {
        bar_.Host().SelectCustomizedBar(bar_);
        return;
    }
    press_ = POINT{x, y};
    // The second press of a double click does not count as pressed, so its release does not
    // activate the document again and no drag can grow out of it.
    pressed_ = !(shift & ssDouble);
}

void TDocBarButton::EndDrag() {
    // Callers need not know whether a drag is running; outside one this does nothing.
    if (!dragging_)
        return;
    dragging_ = false;
    bar_.HideMark();
    CaptureMouse(false);
    bar_.Invalidate();
    SetCursorIndex(kArrowCursor);
}

void TDocBarButton::ControlProc(TMessage& message) {
    if (message.Msg == WM_CANCELMODE || message.Msg == CM_MOUSELEAVE) {
        // When the mouse leaves, it may just have moved onto the close cross lying over this
        // button. CheckHover therefore looks at the cursor's position before it ends the hover.
        if (message.Msg == WM_CANCELMODE)
            EndDrag();
        else if (!dragging_ && bar_.hovered_ == this && !pressed_)
            bar_.CheckHover();
    }
    commands::TCommandBarButton::ControlProc(message);
}

void TDocBarButton::MouseMove(TShiftState shift, int x, int y) {
    commands::TCommandBarButton::MouseMove(shift, x, y);
    if (!document_ || bar_.Host().Customizing())
        return;
    // The event's position is relative to the button, while hit tests work in the bar's
    // coordinates.
    const POINT inBar{x + Left(), y + Top()};
    if (dragging_) {
        // The insertion point in this bar or, embedded, in its twin.
        const POINT screen = bar_.ClientToScreenPoint(inBar);
        // During a drag this only shows where the button would land, by the mark and the cursor;
        // the move itself is made in MouseUp, which runs the same hit test again.
        const TDocBar::TwinHit hit = bar_.HitTestBoth(screen);
        bar_.HideMark();
        if (bar_.twin_)
            bar_.twin_->HideMark();
        if (!hit.bar) {
            // Off both bars the cursor tells what a release would do: beyond the close distance it
            // closes the document, nearer it does nothing.
            SetCursorIndex(bar_.FarFromBoth(screen) ? kDragRemoveCursor : kNoCursor);
            return;
        }
        // Both numbers are places in the whole document list, so they can be compared across the
        // bars. If the main bar holds 6 buttons, gap 2 of the overflow bar is place 8.
        const int own = bar_.FirstDocumentIndex() + bar_.IndexOfDoc(document_);
        const int target = hit.bar->FirstDocumentIndex() + hit.at.index;
        // The gaps on either side of the dragged button would leave the order as it is, and a
        // sorted bar allows no order of its own; no mark is shown in these cases.
        if (bar_.SortButtons || target == own || target == own + 1) {
            SetCursorIndex(kNoCursor);
            return;
        }
        hit.bar->ShowMark(hit.at);
        SetCursorIndex(kDragTextCursor);
        return;
    }
    // The mouse has to move more than the threshold in one direction, so a slight tremor during a
    // click does not become a drag.
    if (pressed_ && (shift & ssLeft) &&
        (std::abs(x - press_.x) > kDragThreshold || std::abs(y - press_.y) > kDragThreshold)) {
        dragging_ = true;
        CaptureMouse(true);
    }
    if (shift & ssLeft) {
        // With the left button held down, no button counts as hovered, which hides the close
        // cross.
        bar_.HoverButton(nullptr);
        return;
    }
    bar_.HoverButton(this);
}

void TDocBarButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button != mbLeft) {
        commands::TCommandBarButton::MouseUp(button, shift, x, y);
        return;
    }
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (!document_) {
        commands::TCommandBarButton::MouseUp(button, shift, x, y);
        // "More..." acts on release, and only when that release is still inside the button.
        if (wasPressed && x >= 0 && y >= 0 && x < Width() && y < Height() && OnClick)
            OnClick(this);
        return;
    }
    if (bar_.Host().Customizing()) {
        commands::TCommandBarButton::MouseUp(button, shift, x, y);
        return;
    }
    // The host and the document are held in locals, so the calls further down do not need this
    // button's members to reach them.
    TDocBarHost& host = bar_.Host();
    model::TDoc* document = document_;
    if (dragging_) {
        const POINT screen = bar_.ClientToScreenPoint(POINT{x + Left(), y + Top()});
        EndDrag();
        MouseArmed = false;
        const TDocBar::TwinHit hit = bar_.HitTestBoth(screen);
        if (hit.bar) {
            const int index = bar_.IndexOfDoc(document);
            const int own = bar_.FirstDocumentIndex() + index;
            const int place = hit.bar->FirstDocumentIndex() + hit.at.index;
            if (bar_.SortButtons || place == own || place == own + 1 || index < 0)
                return;
            // The document may have been closed while the drag was running, so the pointer is
            // looked up in the current list before it is used.
            const std::vector<model::TDoc*> documents = host.Documents();
            if (std::find(documents.begin(), documents.end(), document) == documents.end())
                return;
            // The document list and the bars hold the same order.
            const int target = place > own ? place - 1 : place;
            // place counts the gaps with the dragged button still in its spot. Once it is taken
            // out, later places move down by one: dragging A in A B C D to place 3 gives target 2
            // and the order B C A D.
            host.MoveDocument(*document, target);
            TDocBar* main = bar_.isOverflow_ ? bar_.twin_ : &bar_;
            if (main && main->Position == kDocBarEmbedded && main->twin_ && main->twin_->ButtonCount() > 0) {
                // Between the slot and its overflow bar: both are built again at the next refresh.
                host.MarkRebuild();
            } else {
                TDocBarButton* self = this;
                // Moves the pointer within the list instead of rebuilding the bar. A rebuild
                // deletes the buttons, and this button's own handler is still running.
                bar_.buttons_.erase(bar_.buttons_.begin() + index);
                bar_.buttons_.insert(bar_.buttons_.begin() + target, self);
                bar_.activeIndex_ = bar_.IndexOfDoc(host.ActiveDocument());
                bar_.Arrange(false);
            }
            host.MarkWindowList();
            host.InvalidateUI();
            return;
        }
        if (bar_.FarFromBoth(screen)) {
            // The command carries no document, so the dragged one is made active before the close
            // command runs.
            host.Activate(*document);
            host.RunCommand(kDocBarCloseCommand);
        }
        return;
    }
    if (wasPressed && (shift & (ssShift | ssCtrl))) {
        std::vector<model::TDoc*>& selection = host.Selection();
        const std::vector<model::TDoc*> documents = host.Documents();
        model::TDoc* active = host.ActiveDocument();
        auto selected = [&](model::TDoc* d) { return std::find(selection.begin(), selection.end(), d) != selection.end(); };
        if (shift & ssShift) {
            const auto a = std::find(documents.begin(), documents.end(), active);
            const auto b = std::find(documents.begin(), documents.end(), document);
            // Shift adds the documents from the active one to the clicked one in list order. min
            // and max make the direction irrelevant, and documents already selected are not added
            // twice.
            if (a != documents.end() && b != documents.end())
                for (auto it = std::min(a, b); it <= std::max(a, b); ++it)
                    if (!selected(*it))
                        selection.push_back(*it);
        } else {
            // The first Ctrl click takes the active document along: with A active, a Ctrl click on
            // B selects A and B.
            if (selection.empty() && active)
                selection.push_back(active);
            if (selected(document))
                std::erase(selection, document);
            else
                selection.push_back(document);
        }
        // One selected document counts as no selection. A second Ctrl click on B leaves only A, so
        // the list is emptied.
        if (selection.size() == 1)
            selection.clear();
        host.MarkRebuild();
        host.InvalidateUI();
        // The buttons of this bar show the new selection at once; those of the other bar follow
        // with the rebuild requested above.
        for (TDocBarButton* b : bar_.buttons_) {
            b->DocumentSelected = b->document_ && selected(b->document_);
            b->Invalidate();
        }
    }
    commands::TCommandBarButton::MouseUp(button, shift, x, y);
    // A release outside the button calls the click off, so the document is not activated.
    if (wasPressed && x >= 0 && y >= 0 && x < Width() && y < Height())
        host.Activate(*document);
}

// ---- The bar

TDocBar::TDocBar(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetAlign(alBottom);
    const TDocBarMetrics& m = DocBarMetrics();
    auto makeArrow = [this](int image, int direction) {
        auto* arrow = new commands::TCommandBarButton(this);
        arrow->SetParent(this);
        arrow->Tag = image;
        // A negative picture index is raised to 0 rather than passed on.
        arrow->ImageIndex = std::max(0, commands::GetCommandImageIndex(image));
        arrow->SetVisible(false);
        arrow->OnClick = [this, direction](TObject*) { ScrollBy(direction); };
        return arrow;
    };
    back_ = makeArrow(kBackArrowImage, -1);
    forward_ = makeArrow(kForwardArrowImage, 1);
    close_ = new commands::TCommandBarButton(this);
    close_->SetParent(this);
    close_->Tag = kCloseImage;
    close_->Hint = "Close";
    close_->ImageIndex = std::max(0, commands::GetCommandImageIndex(kCloseImage));
    close_->ImageWidth = close_->ImageHeight = m.closeSize;
    close_->SetBounds(0, 0, m.closeSize, m.closeSize);
    close_->SetVisible(false);
    close_->OnPaintGlyph = [](void*, commands::TCommandBarButton* button, HDC dc) {
        // The close glyph: a small cross.
        HPEN pen = CreatePen(PS_SOLID, 1, commands::ChromeTextColor);
        HGDIOBJ old = SelectObject(dc, pen);
        const int w = button->Width(), h = button->Height();
        // Each stroke is drawn twice, one pixel apart, which makes it two pixels wide.
        for (int d = 0; d < 2; ++d) {
            MoveToEx(dc, 3 + d, 3, nullptr);
            LineTo(dc, w - 3 + d, h - 3);
            MoveToEx(dc, w - 4 + d, 3, nullptr);
            LineTo(dc, 2 + d, h - 3);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    close_->OnClick = [this](TObject*) { CloseClicked(); };
}

TDocBar::~TDocBar() {
    hovered_ = nullptr;
    // Whichever of the two goes first, the other forgets it.
    if (twin_ && twin_->twin_ == this)
        twin_->twin_ = nullptr;
    twin_ = nullptr;
    // Once this destructor runs, a virtual call from the base class no longer reaches
    // TDocBar::KillWindow, so a registration that is still open has to be undone here.
    if (dropTarget_) {
        if (HasWindow())
            RevokeDragDrop(Handle());
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    // The cache owns the icons and the buttons hold only copies of the handles. An entry can be
    // null when loading gave no icon.
    for (auto& [extension, icon] : icons_)
        if (icon)
            DestroyIcon(icon);
}

const char* TDocBar::DropRefusedText() {
    return "You cannot drop an item onto a document button.\r\rBut if you drag the item over a document button "
           "without releasing the mouse button for about a second, the corresponding document window will be "
           "activated and you can then drag the item into the document window.";
}

void TDocBar::MakeWindow(TCreateParams& params) {
    TCustomControl::MakeWindow(params);
    // The registration belongs to one window handle, so it is made anew each time a window is
    // made; the check on dropTarget_ prevents a second one for the same window.
    if (HasWindow() && !dropTarget_) {
        dropTarget_ = new DropTarget(*this);
        RegisterDragDrop(Handle(), dropTarget_);
    }
}

void TDocBar::KillWindow() {
    // Has to happen before the base class destroys the window, because RevokeDragDrop needs a
    // valid handle.
    if (HasWindow() && dropTarget_) {
        RevokeDragDrop(Handle());
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    TCustomControl::KillWindow();
}

HICON TDocBar::IconFor(const std::u16string& path) {
    std::u16string name = path;
    if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string::npos)
        name.erase(0, slash + 1);
    std::u16string extension;
    if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0)
        extension = name.substr(dot);
    // Only the letters A to Z are folded, so ".RTF" and ".rtf" share one cache entry.
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    auto found = icons_.find(extension);
    if (found != icons_.end())
        return found->second;
    // The type comes from the name alone: no file is needed, even for untitled documents.
    std::u16string name16 = u"x" + (extension.empty() ? std::u16string(u".rtf") : extension);
    for (char16_t& c : name16)
        if (c >= 0x80)
            c = u'_';
    HICON icon = docwindow::LoadDocumentTypeIcon(name16, DocBarMetrics().iconSize);
    // A failed load is stored as well, so the same extension is not looked up again for each
    // button.
    icons_[extension] = icon;
    return icon;
}

void TDocBar::ClearButtons() {
    // Hides the close cross and drops the hovered pointer while its button still exists.
    // activeIndex_ is left as it was, so callers set it again after filling the bar.
    HoverButton(nullptr);
    for (TDocBarButton* button : buttons_)
        delete button;
    buttons_.clear();
}

std::vector<std::u16string> DocBarCaptions(const std::vector<std::u16string>& paths, bool showExtensions) {
    auto fileName = [](const std::u16string& path) {
        const std::size_t slash = path.find_last_of(u"/\\");
        return slash == std::u16string::npos ? path : path.substr(slash + 1);
    };
    auto withoutExtension = [](const std::u16string& name) {
        const std::size_t dot = name.rfind(u'.');
        return dot != std::u16string::npos && dot > 0 ? name.substr(0, dot) : name;
    };
    std::vector<std::u16string> names, captions;
    std::map<std::u16string, int> uses;
    // The uses of each caption must be fully counted before any is replaced. "letter.rtf" and
    // "letter.txt" both shorten to "letter" and so get their full names back; two files called
    // "letter.rtf" in different folders keep equal captions.
    for (const std::u16string& path : paths) {
        names.push_back(fileName(path));
        captions.push_back(showExtensions ? names.back() : withoutExtension(names.back()));
        ++uses[captions.back()];
    }
    if (!showExtensions)
        for (std::size_t i = 0; i < captions.size(); ++i)
            if (uses[captions[i]] > 1)
                captions[i] = names[i];
    return captions;
}

TDocBarButton* TDocBar::AddButton(const std::u16string& path, model::TDoc* document, const std::u16string* caption) {
    auto* button = new TDocBarButton(*this, document, path);
    // Comes before UpdateIcon, which fits the caption to the button's width.
    if (caption) {
        button->captionText_ = *caption;
        button->shown_ = *caption;
    }
    button->SetParent(this);
    button->Hint = WideToUtf8(path);
    button->UpdateIcon();
    buttons_.push_back(button);
    return button;
}

void TDocBar::RemoveButton(int index) {
    if (index < 0 || index >= ButtonCount())
        return;
    TDocBarButton* button = buttons_[static_cast<std::size_t>(index)];
    // Done before the button is deleted, so that the close cross lying over it disappears too.
    if (hovered_ == button)
        HoverButton(nullptr);
    buttons_.erase(buttons_.begin() + index);
    delete button;
    // Keeps the index on the same button: with 4 active, removing 2 makes it 3, and removing 4
    // itself leaves no active button. The remaining buttons are not moved here; the caller has to
    // arrange the bar.
    if (activeIndex_ == index)
        activeIndex_ = -1;
    else if (activeIndex_ > index)
        --activeIndex_;
}

int TDocBar::IndexOfDoc(const model::TDoc* document) const {
    if (!document)
        return -1;
    for (int i = ButtonCount() - 1; i >= 0; --i)
        if (buttons_[static_cast<std::size_t>(i)]->Document() == document)
            return i;
    return -1;
}

TDocBarButton* TDocBar::FindButton(const model::TDoc* document) const {
    const int index = IndexOfDoc(document);
    if (index >= 0)
        return buttons_[static_cast<std::size_t>(index)];
    // Only the main bar goes on to search its overflow bar, so the two do not call each other in a
    // circle.
    if (twin_ && !isOverflow_)
        if (const int inTwin = twin_->IndexOfDoc(document); inTwin >= 0)
            return twin_->buttons_[static_cast<std::size_t>(inTwin)];
    return nullptr;
}

// The overflow bar continues the document list where the main bar stops, so its first place equals
// the main bar's button count.
int TDocBar::FirstDocumentIndex() const { return isOverflow_ && twin_ ? twin_->ButtonCount() : 0; }

bool TDocBar::RemoveDocument(const model::TDoc* document) {
    if (isOverflow_ && twin_)
        return twin_->RemoveDocument(document);
    // Read before the removal: taking out the overflow bar's last button would bring its count to
    // 0, and the rebuild would not be requested.
    const bool withTwin = Position == kDocBarEmbedded && twin_ && twin_->ButtonCount() > 0;
    bool removed = false;
    if (const int index = IndexOfDoc(document); index >= 0) {
        RemoveButton(index);
        removed = true;
    } else if (twin_) {
        if (const int inTwin = twin_->IndexOfDoc(document); inTwin >= 0) {
            twin_->RemoveButton(inTwin);
            removed = true;
        }
    }
    if (!removed)
        return false;
    // The overflow bar's documents move up a place: the next rebuild lays both bars out again.
    if (withTwin)
        Host().MarkRebuild();
    Arrange(false);
    return true;
}

TWinControl* TDocBar::FindOverflowPanel() const {
    // A panel that was set explicitly wins; otherwise the toolbar the bar sits in supplies one if
    // it has an overflow. With another kind of parent the cast gives null, and so does this
    // method.
    if (OverflowPanel)
        return OverflowPanel;
    auto* slot = dynamic_cast<commands::TCommandBar*>(Parent());
    return slot && slot->HasOverflow ? slot->OverflowBar : nullptr;
}

std::vector<std::u16string> TDocBar::CaptionsOf(const std::vector<model::TDoc*>& documents) const {
    std::vector<std::u16string> paths;
    for (const model::TDoc* document : documents)
        paths.push_back(document->fileName);
    return DocBarCaptions(paths, ShowExtensions);
}

void TDocBar::Rebuild() {
    // The main bar alone fills both bars, so a call on the overflow bar is passed on to it.
    if (isOverflow_ && twin_) {
        twin_->Rebuild();
        return;
    }
    TDocBarHost& host = Host();
    // Sorting changes the host's own list, so it has to come before Documents() is read.
    if (SortButtons)
        host.SortDocumentsByName();
    ClearButtons();
    const std::vector<model::TDoc*>& selection = host.Selection();
    const std::vector<model::TDoc*> documents = host.Documents();
    const int count = static_cast<int>(documents.size());
    // Without a panel the bar takes all documents, and ArrangeEmbedded shows "More..." for those
    // that do not fit. With a panel, 10 documents and 6 slots put documents 0 to 5 here and pass 6
    // to 9 on.
    int here = count, perRow = 1;
    TWinControl* panel = Position == kDocBarEmbedded ? FindOverflowPanel() : nullptr;
    if (panel) {
        // The slot holds what its rows hold; the overflow bar takes the rest.
        const TEmbeddedDocBarLayout e = ArrangeEmbeddedDocBar(Width(), Height(), count, DocBarMetrics(), true);
        here = e.shown;
        perRow = e.perRow;
    }
    // Built from all documents at once, so equal names are told apart even when one stands in the
    // slot and the other in the overflow bar.
    const std::vector<std::u16string> captions = CaptionsOf(documents);
    for (int i = 0; i < here; ++i) {
        model::TDoc* document = documents[static_cast<std::size_t>(i)];
        TDocBarButton* button = AddButton(document->fileName, document, &captions[static_cast<std::size_t>(i)]);
        button->DocumentSelected = std::find(selection.begin(), selection.end(), document) != selection.end();
    }
    activeIndex_ = IndexOfDoc(host.ActiveDocument());
    if (panel && here < count)
        RebuildOverflow(documents, here, perRow);
    else
        CollapseTwin();
    Arrange(true);
    Invalidate();
}

void TDocBar::RebuildOverflow(const std::vector<model::TDoc*>& documents, int from, int perRow) {
    TWinControl* panel = FindOverflowPanel();
    if (!panel)
        return;
    if (!twin_) {
        // Made once and then reused for later overflows. The two bars point at each other, and
        // isOverflow_ tells them apart where a call must go one way only.
        twin_ = new TDocBar(this);
        twin_->isOverflow_ = true;
        twin_->twin_ = this;
        twin_->SetAlign(alNone);
    }
    TDocBar& twin = *twin_;
    // The overflow bar is a bar in its own right, so it needs the settings of the main bar to look
    // and act the same.
    twin.Position = kDocBarEmbedded;
    twin.ShowExtensions = ShowExtensions;
    twin.SortButtons = SortButtons;
    if (twin.Parent() != panel)
        twin.SetParent(panel);
    twin.SetContextMenu(GetContextMenu());
    twin.ClearButtons();
    const int remaining = static_cast<int>(documents.size()) - from;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const bool atSide = commands::ToolbarSettings().Position() != 0;
    int width = Width(), per = perRow;
    // Docked at a side in a narrow slot with many documents left over: twice as wide.
    if (atSide && Width() < screenWidth / 3 && remaining >= 2 * from) {
        width *= 2;
        per *= 2;
    }
    // Kept so that ArrangeEmbedded can repeat this layout later. The count covers all remaining
    // documents and may exceed the buttons made: 50 left over at 2 per row and 15 rows give 30
    // buttons and "More...".
    twin.overflowPerRow_ = per;
    twin.overflowCount_ = remaining;
    twin.overflowRows_ = DocBarOverflowRows(screenHeight);
    const TEmbeddedDocBarLayout o = ArrangeDocBarOverflow(width, per, remaining, twin.overflowRows_);
    const std::vector<model::TDoc*>& selection = Host().Selection();
    const std::vector<std::u16string> captions = CaptionsOf(documents);
    for (int i = 0; i < o.shown; ++i) {
        model::TDoc* document = documents[static_cast<std::size_t>(from + i)];
        TDocBarButton* button =
            twin.AddButton(document->fileName, document, &captions[static_cast<std::size_t>(from + i)]);
        button->DocumentSelected = std::find(selection.begin(), selection.end(), document) != selection.end();
    }
    twin.activeIndex_ = twin.IndexOfDoc(Host().ActiveDocument());
    const int top = atSide ? 3 : 0;
    twin.SetBounds(3, top, width, o.height);
    // The panel around it: 6 pixels wider, as high as the bar and the band's frame.
    panel->SetBounds(panel->Left(), panel->Top(), width + 6, top + o.height + 3);
    twin.SetVisible(true);
    // The panel drops down without making its children's windows: the bar makes its own once
    // the panel has one (here or at the next idle check).
    if (panel->HasWindow())
        twin.EnsureWindow();
    twin.Arrange(false);
    twin.Invalidate();
}

void TDocBar::CollapseTwin() {
    if (!twin_)
        return;
    // The overflow bar itself is kept for later and only emptied and hidden. Its count must go
    // back to 0, because ArrangeEmbedded adds it to the main bar's buttons to get the number of
    // documents.
    twin_->ClearButtons();
    twin_->overflowCount_ = 0;
    if (twin_->more_)
        twin_->more_->SetVisible(false);
    twin_->SetBounds(twin_->Left(), twin_->Top(), twin_->Width(), 0);
    twin_->SetVisible(false);
    if (TWinControl* panel = twin_->Parent())
        panel->SetBounds(panel->Left(), panel->Top(), panel->Width(), 0);
}

int TDocBar::WantedExtent() const {
    const TDocBarMetrics& m = DocBarMetrics();
    if ((Position == kDocBarLeft || Position == kDocBarRight) && VerticalButtons)
        return ListWidth;
    // The same formula as the extent in ArrangeRows, needed here before the bar has its size.
    return 2 * m.padding + 1 + std::clamp(Rows, 1, 5) * m.rowHeight;
}

void TDocBar::Arrange(bool ensureActiveVisible) {
    // The overflow bar is let through with height 0, which is the height CollapseTwin leaves it
    // with.
    if (Width() < 1 || (Height() < 1 && !isOverflow_))
        return;
    if (Position == kDocBarEmbedded) {
        ArrangeEmbedded();
        return;
    }
    // "More..." belongs to the embedded form and could still be showing from there.
    if (more_)
        more_->SetVisible(false);
    TDocBarLayoutRequest q;
    q.position = Position;
    q.verticalButtons = VerticalButtons;
    q.rows = Rows;
    q.width = Width();
    q.height = Height();
    q.count = ButtonCount();
    q.active = activeIndex_;
    q.firstVisible = firstVisible_;
    q.ensureActiveVisible = ensureActiveVisible;
    layout_ = ArrangeDocBar(q);
    // The layout may have moved the start to keep it in range or to show the active button;
    // storing it makes the next scroll begin from what is really shown.
    firstVisible_ = layout_.firstVisible;
    const bool side = Position == kDocBarLeft || Position == kDocBarRight;
    back_->ImageIndex = std::max(0, commands::GetCommandImageIndex(side ? kUpArrowImage : kBackArrowImage));
    forward_->ImageIndex = std::max(0, commands::GetCommandImageIndex(side ? kDownArrowImage : kForwardArrowImage));
    back_->SetVisible(layout_.arrows);
    forward_->SetVisible(layout_.arrows);
    if (layout_.arrows) {
        const RECT& b = layout_.back;
        const RECT& f = layout_.forward;
        back_->SetBounds(b.left, b.top, b.right - b.left, b.bottom - b.top);
        forward_->SetBounds(f.left, f.top, f.right - f.left, f.bottom - f.top);
        back_->SetEnabled(layout_.backEnabled);
        forward_->SetEnabled(layout_.forwardEnabled);
    }
    for (int i = 0; i < ButtonCount(); ++i) {
        TDocBarButton* button = buttons_[static_cast<std::size_t>(i)];
        const RECT& r = layout_.buttons[static_cast<std::size_t>(i)];
        const bool shown = r.right > r.left;
        if (shown) {
            button->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
            // A turned button's caption has the height as its room.
            button->FitCaption(Rotated() ? r.bottom - r.top : r.right - r.left, false);
        }
        button->SetVisible(shown);
        button->DownState = i == activeIndex_ ? 1 : 0;
        button->DocumentUnsaved = button->Document() && button->Document()->Modified();
        button->Invalidate();
    }
    // A button scrolled out of view must not stay hovered, or its close cross would be left
    // floating on the bar.
    if (hovered_ && !hovered_->Visible)
        HoverButton(nullptr);
}

void TDocBar::ArrangeEmbedded() {
    const bool withPanel = !isOverflow_ && FindOverflowPanel();
    TEmbeddedDocBarLayout e;
    if (isOverflow_) {
        // Repeats the layout with the numbers RebuildOverflow stored, since the overflow bar's own
        // buttons do not tell how many documents were left over.
        e = ArrangeDocBarOverflow(Width(), overflowPerRow_, overflowCount_, overflowRows_);
    } else {
        // All documents of both bars together. With 6 here and 4 in the overflow bar, the layout
        // is computed for 10; if a wider slot now holds 8, this differs from the 6 buttons present
        // and a rebuild is requested.
        const int held = ButtonCount() + (twin_ ? twin_->overflowCount_ : 0);
        e = ArrangeEmbeddedDocBar(Width(), Height(), withPanel ? held : ButtonCount(), DocBarMetrics(), withPanel);
        // The slot now holds a different number of documents: both bars are built again.
        if (withPanel && e.shown != ButtonCount())
            Host().MarkRebuild();
    }
    back_->SetVisible(false);
    forward_->SetVisible(false);
    layout_ = TDocBarLayout{};
    layout_.perRow = e.perRow;
    layout_.buttonWidth = e.buttonWidth;
    layout_.visibleCount = std::min(e.shown, ButtonCount());
    layout_.buttons.assign(static_cast<std::size_t>(ButtonCount()), RECT{});
    // The embedded form does not scroll, so a start left over from another position is cleared.
    firstVisible_ = 0;
    for (int i = 0; i < ButtonCount(); ++i) {
        TDocBarButton* button = buttons_[static_cast<std::size_t>(i)];
        // The layout was made for a stored count that may differ from the buttons present, so a
        // button beyond its end is hidden instead of being read out of range.
        const RECT r = i < static_cast<int>(e.buttons.size()) ? e.buttons[static_cast<std::size_t>(i)] : RECT{};
        layout_.buttons[static_cast<std::size_t>(i)] = r;
        const bool shown = r.right > r.left;
        if (shown) {
            button->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
            button->FitCaption(r.right - r.left, false);
        }
        button->SetVisible(shown);
        button->DownState = i == activeIndex_ ? 1 : 0;
        button->DocumentUnsaved = button->Document() && button->Document()->Modified();
        button->Invalidate();
    }
    if (e.moreSlot >= 0) {
        // Made when first needed and then kept. It is not part of buttons_, so the button count
        // and the places of the documents do not include it.
        if (!more_) {
            more_ = new TDocBarButton(*this, nullptr, std::u16string());
            more_->SetParent(this);
            more_->SetFixedCaption(u"More...");
            more_->Tag = kMoreCommand;
            more_->OnClick = [this](TObject*) { Host().RunCommand(kMoreCommand); };
        }
        more_->SetBounds(e.more.left, e.more.top, e.more.right - e.more.left, e.more.bottom - e.more.top);
        more_->FitCaption(e.more.right - e.more.left, true);
        more_->SetVisible(true);
    } else if (more_) {
        more_->SetVisible(false);
    }
    if (hovered_ && !hovered_->Visible)
        HoverButton(nullptr);
}

void TDocBar::SetActiveDocument(model::TDoc* document, bool ensureVisible) {
    // The overflow bar is told first. In the bar that does not hold the document the index becomes
    // -1, which releases a button that was down there.
    if (twin_ && !isOverflow_ && twin_->ButtonCount() > 0)
        twin_->SetActiveDocument(document, false);
    const int index = IndexOfDoc(document);
    if (index == activeIndex_ && !ensureVisible) {
        // Typing into the active document or saving it changes only the buttons' unsaved look.
        for (TDocBarButton* button : buttons_) {
            const bool unsaved = button->Document() && button->Document()->Modified();
            if (button->DocumentUnsaved != unsaved) {
                button->DocumentUnsaved = unsaved;
                button->Invalidate();
            }
        }
        return;
    }
    activeIndex_ = index;
    Arrange(ensureVisible);
}

void TDocBar::ScrollBy(int direction) {
    // Arranged without bringing the active button into view, as that could undo the scrolling at
    // once.
    firstVisible_ = ScrollDocBar(layout_, Position, Rows, ButtonCount(), direction);
    Arrange(false);
}

TDocBarInsertion TDocBar::HitTest(int x, int y) const {
    // Finds the gap for a dragged button, from 0 before the first to one past the last visible,
    // and where its mark goes. A point outside the bar leaves inside unset. The test uses the
    // rectangles of the last layout, so the bar must have been arranged since buttons were added.
    TDocBarInsertion out;
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return out;
    out.inside = true;
    const bool vertical = Position == kDocBarLeft || Position == kDocBarRight;
    out.horizontalMark = vertical;
    int last = -1;
    for (int i = 0; i < ButtonCount(); ++i) {
        const RECT& r = layout_.buttons[static_cast<std::size_t>(i)];
        if (r.right <= r.left)
            continue;
        last = i;
        const bool inRow = vertical ? (x >= r.left && x < r.right) : (y >= r.top && y < r.bottom);
        const bool inSpan = vertical ? (y >= r.top && y < r.bottom) : (x >= r.left && x < r.right);
        if (inRow && inSpan) {
            // The half of the button decides the side. On button i from 100 to 200, a point at 149
            // gives gap i and one at 150 gives gap i + 1.
            const bool before = vertical ? y < (r.top + r.bottom) / 2 : x < (r.left + r.right) / 2;
            out.index = before ? i : i + 1;
            if (vertical) {
                out.markX = r.left;
                out.markY = before ? r.top : r.bottom;
                out.markLength = r.right - r.left;
            } else {
                out.markX = before ? r.left : r.right;
                out.markY = r.top;
                out.markLength = r.bottom - r.top;
            }
            return out;
        }
    }
    // Past the last button: the end.
    out.index = last >= 0 ? last + 1 : 0;
    if (last >= 0) {
        const RECT& r = layout_.buttons[static_cast<std::size_t>(last)];
        out.markX = vertical ? r.left : r.right;
        out.markY = vertical ? r.bottom : r.top;
        out.markLength = vertical ? r.right - r.left : r.bottom - r.top;
    }
    return out;
}

TDocBar::TwinHit TDocBar::HitTestBoth(POINT screen) const {
    TwinHit hit;
    auto test = [&](const TDocBar* bar) {
        // A collapsed overflow bar is hidden and has height 0, so it cannot be hit; without a
        // window there are no client coordinates to convert to.
        if (!bar || !bar->Visible || !bar->HasWindow() || bar->Height() < 1)
            return false;
        const POINT p = bar->ScreenToClientPoint(screen);
        const TDocBarInsertion at = bar->HitTest(p.x, p.y);
        if (!at.inside)
            return false;
        hit.bar = const_cast<TDocBar*>(bar);
        hit.at = at;
        return true;
    };
    // The bar that asks is tried first, then its counterpart, but only when embedded. If neither
    // is hit, hit.bar stays null and callers take that as off the bars.
    if (!test(this) && Position == kDocBarEmbedded)
        test(twin_);
    return hit;
}

bool TDocBar::FarFromBoth(POINT screen) const {
    for (const TDocBar* bar : {static_cast<const TDocBar*>(this), static_cast<const TDocBar*>(twin_)}) {
        if (!bar || (bar != this && (!bar->Visible || bar->Height() < 1)))
            continue;
        const POINT p = bar->ScreenToClientPoint(screen);
        // Within 10 pixels of either bar still counts as near: x = -10 is near, -11 is far. This
        // keeps a release that just misses the bar from closing the document.
        if (p.x >= -kCloseDistance && p.y >= -kCloseDistance && p.x <= bar->Width() + kCloseDistance &&
            p.y <= bar->Height() + kCloseDistance)
            return false;
    }
    return true;
}

void TDocBar::ShowMark(const TDocBarInsertion& at) {
    HideMark();
    if (!HasWindow())
        return;
    mark_ = at;
    markShown_ = true;
    HDC dc = GetDC(Handle());
    if (at.horizontalMark) {
        // The mark is a line two pixels thick with a crossbar at each end. It is inverted straight
        // onto the window, so drawing the same shape again takes it away.
        PatBlt(dc, at.markX, at.markY - 1, at.markLength, 2, DSTINVERT);
        PatBlt(dc, at.markX, at.markY - 3, 2, 6, DSTINVERT);
        PatBlt(dc, at.markX + at.markLength - 2, at.markY - 3, 2, 6, DSTINVERT);
    } else {
        PatBlt(dc, at.markX - 1, at.markY, 2, at.markLength, DSTINVERT);
        PatBlt(dc, at.markX - 3, at.markY - 2, 6, 2, DSTINVERT);
        PatBlt(dc, at.markX - 3, at.markY + at.markLength, 6, 2, DSTINVERT);
    }
    ReleaseDC(Handle(), dc);
}

void TDocBar::HideMark() {
    if (!markShown_)
        return;
    // Must be cleared before ShowMark, which calls HideMark first; with the flag still set the two
    // would call each other without end. ShowMark sets it again, hence the second clearing below.
    markShown_ = false;
    // Inverting again restores what was under the mark.
    const TDocBarInsertion at = mark_;
    ShowMark(at);
    markShown_ = false;
}

void TDocBar::HoverButton(TDocBarButton* button) {
    if (hovered_ == button)
        return;
    if (hovered_)
        hovered_->Invalidate();
    hovered_ = button;
    // Buttons without a document cannot be closed, so they do not count as hovered and get no
    // cross.
    if (!button || !button->Document()) {
        close_->SetVisible(false);
        hovered_ = button && button->Document() ? button : nullptr;
        return;
    }
    const TDocBarMetrics& m = DocBarMetrics();
    // One cross serves all buttons and is moved to the upper right corner of the hovered one, two
    // pixels in from the edges; on a turned button it goes to the lower right corner.
    int x = button->Left() + button->Width() - 2 - m.closeSize;
    int y = button->Top() + 2;
    if (Rotated())
        y = button->Top() + button->Height() - 2 - m.closeSize;
    close_->SetBounds(x, y, m.closeSize, m.closeSize);
    close_->SetVisible(true);
    // The cross and the buttons are children of the same bar, so without this the button would
    // cover it.
    close_->MoveToFront();
    close_->Invalidate();
}

void TDocBar::CheckHover() {
    if (twin_ && !isOverflow_) {
        // The panel makes its window when it first drops down; the bar in it follows.
        if (twin_->Visible && !twin_->HasWindow() && twin_->Parent() && twin_->Parent()->HasWindow())
            twin_->EnsureWindow();
        twin_->CheckHover();
    }
    if (!hovered_)
        return;
    // Asks for the cursor's real position, because a leave message does not tell where the mouse
    // went.
    POINT at{};
    GetCursorPos(&at);
    const POINT inButton = hovered_->ScreenToClientPoint(at);
    const POINT inClose = close_->ScreenToClientPoint(at);
    // Being over the cross counts as being over its button; otherwise the cross would vanish just
    // as the mouse reached it.
    const bool overClose = close_->Visible && inClose.x >= 0 && inClose.y >= 0 && inClose.x < close_->Width() &&
                           inClose.y < close_->Height();
    if (!overClose && (inButton.x < 0 || inButton.y < 0 || inButton.x >= hovered_->Width() ||
                       inButton.y >= hovered_->Height()))
        HoverButton(nullptr);
}

void TDocBar::CloseClicked() {
    // Taken before hovered_ is cleared, as it is what tells which document the cross belongs to.
    TDocBarButton* button = hovered_;
    close_->SetVisible(false);
    hovered_ = nullptr;
    if (!button || !button->Document())
        return;
    TDocBarHost& host = Host();
    // The close command works without being given a document, so one in the background is
    // activated first.
    if (button->Document() != host.ActiveDocument()) {
        button->SetVisible(false);
        host.Activate(*button->Document());
    }
    host.RunCommand(kDocBarCloseCommand);
}

bool TDocBar::OnSizer(int x, int y) const {
    // The strip is two pixels wide and lies on the edge that faces away from the docked side. The
    // embedded bar has none.
    switch (Position) {
        case kDocBarTop: return y >= Height() - 2;
        case kDocBarBottom: return y < 2;
        case kDocBarLeft: return x >= Width() - 2;
        case kDocBarRight: return x < 2;
        default: return false;
    }
}

void TDocBar::ApplyResize(int x, int y) {
    const TDocBarMetrics& m = DocBarMetrics();
    int distance = 0;
    switch (Position) {
        case kDocBarTop: distance = y; break;
        // Measured from the docked edge, so dragging outward makes the bar thicker. At the bottom,
        // with height 45 and the mouse 20 pixels above the bar, y is -20 and the distance 65; with
        // padding 2 and rows of 20 that makes 3 rows.
        case kDocBarBottom: distance = Height() - y; break;
        case kDocBarLeft: distance = x; break;
        case kDocBarRight: distance = Width() - x; break;
        default: return;
    }
    if ((Position == kDocBarLeft || Position == kDocBarRight) && VerticalButtons) {
        const int screen = GetSystemMetrics(SM_CXSCREEN);
        // The upper limit is a third of the screen but at least minBarSize, because std::clamp
        // needs its lower bound not to exceed the upper one.
        const int width = std::clamp(distance, m.minBarSize, std::max(m.minBarSize, screen / 3));
        if (width != ListWidth) {
            ListWidth = width;
            // Only the wish is stored and reported; the bar's bounds are not changed here.
            if (OnResized)
                OnResized(Rows, ListWidth);
        }
        return;
    }
    const int rows = DocBarRowsForExtent(distance, m);
    // The thickness moves in whole rows, so the listener is told only when another row count is
    // reached and not for each mouse move.
    if (rows != Rows) {
        Rows = rows;
        if (OnResized)
            OnResized(Rows, ListWidth);
    }
}

void TDocBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    if (Host().Customizing()) {
        Host().SelectCustomizedBar(*this);
        return;
    }
    // The second press of a double click starts no resizing, since DblClick runs the bar's command
    // on the same strip. The start values are noted so that WM_CANCELMODE can bring them back.
    if (OnSizer(x, y) && !(shift & ssDouble)) {
        resizing_ = true;
        resizeStartRows_ = Rows;
        resizeStartWidth_ = ListWidth;
        CaptureMouseWithEsc(this);
    }
}

void TDocBar::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (resizing_) {
        ApplyResize(x, y);
        return;
    }
    if (OnSizer(x, y))
        SetCursorIndex(Horizontal() ? kSizeNSCursor : kSizeWECursor);
    // A move over the bar itself means the mouse may have left the hovered button.
    if (hovered_)
        CheckHover();
}

void TDocBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (resizing_) {
        resizing_ = false;
        CaptureMouse(false);
    }
}

void TDocBar::DblClick() {
    // The event brings no position, so the cursor is asked where it is.
    POINT at{};
    GetCursorPos(&at);
    const POINT p = ScreenToClientPoint(at);
    if (OnSizer(p.x, p.y))
        Host().RunCommand(kDocBarCommand);
}

void TDocBar::ControlProc(TMessage& message) {
    if (message.Msg == WM_CANCELMODE && resizing_) {
        resizing_ = false;
        // Calls the resizing off by restoring the values from MouseDown; the listener is told only
        // if something had changed.
        if (Rows != resizeStartRows_ || ListWidth != resizeStartWidth_) {
            Rows = resizeStartRows_;
            ListWidth = resizeStartWidth_;
            if (OnResized)
                OnResized(Rows, ListWidth);
        }
    }
    if (message.Msg == WM_SIZE) {
        // The base class handles the message first, so that Arrange works with the new size.
        TCustomControl::ControlProc(message);
        Arrange(false);
        return;
    }
    TCustomControl::ControlProc(message);
}

void TDocBar::Paint(HDC dc) {
    RECT client{0, 0, Width(), Height()};
    FillRect(dc, &client, commands::BarBackgroundBrush ? commands::BarBackgroundBrush : GetSysColorBrush(COLOR_BTNFACE));
    // The embedded bar gets no border lines, only the background and the attention frame.
    if (Position == kDocBarEmbedded) {
        DrawAttentionFrameIf(AttentionFlag::DocumentBar, this, this, dc);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, commands::ChromeShadowColor);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, Width(), 0);
    if (Left() > 0) {
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 0, Height());
    }
    if (Position == kDocBarLeft) {
        MoveToEx(dc, Width() - 1, 0, nullptr);
        LineTo(dc, Width() - 1, Height());
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    DrawAttentionFrameIf(AttentionFlag::DocumentBar, this, this, dc);
}

DWORD TDocBar::EffectFor(DWORD keyState, DWORD allowed) const {
    // The order of the tests matters: after this one at least one of copy and move is allowed, so
    // the last line can fall back to move.
    if (!(allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE)))
        return DROPEFFECT_NONE;
    const bool ctrlAlone = (keyState & MK_CONTROL) && !(keyState & MK_SHIFT);
    // Move is preferred. Ctrl without Shift asks for a copy, but if the source allows only a move,
    // the result is still a move.
    if ((allowed & DROPEFFECT_MOVE) && !ctrlAlone)
        return DROPEFFECT_MOVE;
    return (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DWORD TDocBar::DragEnter(DWORD keyState, DWORD allowed) {
    if (!Host().DropAllowed())
        return DROPEFFECT_NONE;
    return EffectFor(keyState, allowed);
}

DWORD TDocBar::DragOver(DWORD keyState, POINT client, DWORD allowed) {
    auto documentAt = [](const TDocBar& bar, POINT p) -> model::TDoc* {
        for (TDocBarButton* button : bar.buttons_)
            if (button->Visible && button->Document() && p.x >= button->Left() && p.y >= button->Top() &&
                p.x < button->Left() + button->Width() && p.y < button->Top() + button->Height())
                return button->Document();
        return nullptr;
    };
    model::TDoc* under = documentAt(*this, client);
    // Embedded, the buttons of the twin count too while it is shown.
    if (!under && twin_ && twin_->Visible && twin_->HasWindow() && HasWindow())
        under = documentAt(*twin_, twin_->ScreenToClientPoint(ClientToScreenPoint(client)));
    // The timer is touched only when another document comes under the mouse. DragOver is called
    // again and again, and starting the timer each time would keep it from running out.
    if (under != dragHover_) {
        Host().StopDragHoverTimer();
        dragHover_ = under;
        // The active document needs no timer, as its window is already in front.
        if (under && under != Host().ActiveDocument())
            Host().StartDragHoverTimer(under);
    }
    if (!under || !Host().DropAllowed())
        return DROPEFFECT_NONE;
    return EffectFor(keyState, allowed);
}

void TDocBar::DragLeave() {
    Host().StopDragHoverTimer();
    dragHover_ = nullptr;
}

DWORD TDocBar::Drop(bool holdsFiles) {
    Host().StopDragHoverTimer();
    dragHover_ = nullptr;
    if (!holdsFiles)
        Host().QueueMessage(DropRefusedText());
    // Tells the source that nothing was taken, so a source that offered a move does not remove its
    // data.
    return DROPEFFECT_NONE;
}
