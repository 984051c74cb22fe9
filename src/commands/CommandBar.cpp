/*
 * Lays out, paints and runs toolbars made of command buttons and boxes, each with an optional
 * overflow bar that drops down, a banner below it and long hints. Populate turns a command list
 * into child controls at the places LayoutCommandBar computes and passes what does not fit to the
 * overflow bar; UpdateStates refreshes them later. A 50 ms timer, paced by NeedsTick, drives
 * TrackHover (Expand and Collapse) and CheckExtHint. The bars share one banner, one hint window
 * and one DropDownOwner, so a bar or button being destroyed has to release them. While
 * customising, drag handlers edit the toolbar's command list and ask for a rebuild.
 */
#include "commands/CommandBar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "commands/CommandBarComboBox.h"
#include "commands/CommandPorts.h"
#include "commands/CustomizeToolbars.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarDragging.h"
#include "commands/ToolbarGalleries.h"
#include "commands/Toolbars.h"
#include "docwindow/Ruler.h"
#include "framework/App.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/Dragging.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/RichViewer.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

// ---- Command bars -----------------------------------------------------------------------------

namespace commands {

namespace {

CommandBarPort defaultPort;
// Borrowed, not owned; while it is null, CommandBarEnvironment answers with defaultPort.
CommandBarPort* port = nullptr;

// One set for the whole program: the state says which bar owns the banner and which the long hint,
// so each of them can belong to only one bar at a time.
struct Popups {
    CommandBarPopups state;
    std::unique_ptr<TCustomControl> hintWindow;
    TRichViewer* viewer = nullptr;
    HWND banner = nullptr;
};
// The pop-ups live until the program ends; they are never destroyed after the platform shut down.
Popups& PopupState() {
    static auto* popups = new Popups;
    return *popups;
}

// Position 0 is the top. For the side positions the code treats 1 as the left edge, with the
// overflow coming out to the right, and other values as the right edge.
bool AtTop() { return ToolbarSettings().Position() == 0; }
bool BannersOn() { return GetToolbarManager().ActiveSettings().ToolbarBanners; }
bool Classic() { return ToolbarSettings().style == 1; }

// The right and bottom edges are exclusive, so a point on the border between two touching
// rectangles belongs to just one of them.
bool ContainsPoint(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The elapsed time between two ticks of a counter that wraps at 2^31.
std::uint32_t Since(std::uint32_t from, std::uint32_t now) { return (now - from) & 0x7FFFFFFFu; }

// A tick is never 0 once started: 0 means none.
std::uint32_t StartTick(std::uint32_t now) { return now ? now : 1; }

// The bars that have a window, for pacing their timers together.
std::vector<TCommandBar*>& LiveBars() {
    // Kept in step by WM_CREATE, WM_DESTROY and the destructor. The vector is never freed, so a
    // bar destroyed late in the program's exit can still remove itself.
    static auto* bars = new std::vector<TCommandBar*>;
    return *bars;
}

// A box fails the cast and so is never a separator, whatever its command.
bool IsSeparatorControl(const TControl* control) {
    const auto* button = dynamic_cast<const TCommandBarButton*>(control);
    return button && button->Command() == kSeparatorCommand;
}


}  // namespace

// While true, Render gives disabled buttons the enabled look.
bool StartupPainting = false;
// Compared with ToolbarIndex() to find the toolbar being edited; -1 means none is selected.
int SelectedToolbar = -1;
// The button whose menu is open. It doubles as a liveness check: code that frees a button must
// clear it here, because DropDownButtonMenu looks at it after the menu closes before touching the
// button again.
TCommandBarButton* DropDownOwner = nullptr;

bool CommandBarPort::PopupMenuShown() const { return PopupMenuLoopActive(); }

bool CommandBarPort::StyleListChanged() const { return (CommandManager().flags & CommandFlag::StylesChanged) != 0; }
// Clears this one bit and leaves the manager's other flags as they are.
void CommandBarPort::ClearStyleListChanged() { CommandManager().flags &= ~std::uint32_t{CommandFlag::StylesChanged}; }

// Cut to 31 bits to match Since. For example, from 0x7FFFFFF0 to 0x10 the masked difference is
// 0x20, so 32 ms are counted across the wrap.
std::uint32_t CommandBarPort::Tick() const { return static_cast<std::uint32_t>(GetTickCount()) & 0x7FFFFFFFu; }

POINT CommandBarPort::CursorPos() const {
    // Zeroed first, so a failed GetCursorPos gives (0, 0) and not garbage.
    POINT p{};
    GetCursorPos(&p);
    return p;
}

// The size of the primary screen, with its origin at (0, 0).
RECT CommandBarPort::MonitorRect() const { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Looked up on each call, so a newly set port takes effect with the next question asked.
CommandBarPort& CommandBarEnvironment() { return port ? *port : defaultPort; }
// The caller keeps ownership and must keep the port alive until it sets another one; null goes
// back to the default port.
void SetCommandBarEnvironment(CommandBarPort* newPort) { port = newPort; }
QUILLORA_SERVICE_PORT(SetCommandBarEnvironment, port != nullptr);

// ---- Populate's arithmetic

BarLayout LayoutCommandBar(const std::vector<CommandId>& list, int start, const BarLayoutParams& p,
                           const std::function<int(CommandId)>& boxWidth) {
    // A greedy walk over the list: each round places one entry, moves to the next row, or stops.
    // Only positions are computed here; Populate creates the controls.
    BarLayout out;
    const int count = static_cast<int>(list.size());
    // An overflow bar below a top toolbar starts flush with its upper edge, since it continues the
    // bar above. CommandBarHeight uses the same lead, and the two have to agree or the last row is
    // cut off.
    const int firstRow = p.isOverflowBar && p.toolbarsAtTop ? 0 : ButtonGap + 1;
    // x == 1 also serves as the mark of an empty row, tested below.
    int x = 1, row = 0, i = std::max(0, start);
    bool stopped = false;
    while (i < count) {
        const CommandId e = list[static_cast<std::size_t>(i)];
        // A 0 entry ends the list early, and what follows it is neither placed nor sent to the
        // overflow.
        if (e == 0)
            break;
        // A forced new row that takes no room and produces no item.
        if (e == -2) {
            x = 1;
            ++row;
            ++i;
            continue;
        }
        // Without a boxWidth callback a box counts as zero wide. The palette shows a split command
        // as one plain button, so there it gets no arrow room.
        int w;
        if (IsBoxCommand(e))
            w = boxWidth ? boxWidth(e) : 0;
        else if (e == kSeparatorCommand)
            w = ArrowPartWidth;
        else if (!p.palette && IsSplitButtonCommand(e))
            w = ButtonExtent + ArrowPartWidth;
        else
            w = ButtonExtent;
        // The fit test counts a gap on both sides, but x later advances by only one of them, so
        // neighbours share a gap. The first button's left edge is 1 + ButtonGap and the second's 1
        // + ButtonExtent + 2 * ButtonGap, which leaves exactly ButtonGap between them.
        w += 2 * ButtonGap;
        // The first entry of a row is placed however wide it is; otherwise an entry wider than the
        // bar could never be placed in any row. A single row without an overflow keeps its items
        // even past the width, because they have nowhere else to go.
        const bool placed = x == 1 || x + w < p.width || (!p.hasOverflow && !p.isOverflowBar && p.rows == 1) ||
                            (p.customizable && e == kRowBreakCommand);
        if (placed) {
            // The stored rectangle is the control itself, so the gaps added for the fit test are
            // taken off again. The list index goes along because dragging edits the list by index.
            out.items.push_back({i, e, x + ButtonGap, firstRow + row * (ButtonExtent + ButtonGap), w - 2 * ButtonGap});
            x += w - ButtonGap;
            ++i;
            // A placed row break falls through to the row change below. On the last row this ends
            // the layout with i already past the break, so the overflow starts with the entry
            // after it.
            if (e != kRowBreakCommand)
                continue;
        }
        // With rows set to INT_MAX, as Populate does for the overflow bar, this test always
        // succeeds and the layout runs to the end of the list.
        if (row + 1 < p.rows) {
            x = 1;
            ++row;
            continue;
        }
        stopped = true;
        // The index of the first entry that was not placed. Without an overflow the rest of the
        // list is simply not shown.
        if (p.hasOverflow)
            out.overflowStart = i;
        break;
    }
    // Lets Populate tell "everything fitted" from "some entries were left over", so that it can
    // empty an overflow bar filled by an earlier, narrower layout.
    out.emptyOverflow = !stopped;
    // Nothing consumed counts as no row at all: an empty list gives 0 rows, while a single placed
    // button gives 1.
    out.rowsUsed = i > start ? row + 1 : row;
    return out;
}

// Each row is a button and the gap below it, with one closing pixel. An ordinary bar of two rows
// is ButtonGap + 1 + 2 * (ButtonExtent + ButtonGap) + 1 high. An overflow bar with no rows is 0
// high, and OverflowPlace and Paint take that height as "nothing in it".
int CommandBarHeight(int rows, bool overflowBar, bool toolbarsAtTop) {
    const int lead = overflowBar && (toolbarsAtTop || rows == 0) ? 0 : ButtonGap + 1;
    return lead + rows * (ButtonExtent + ButtonGap) + (rows > 0 ? 1 : 0);
}

// ---- Shading

void ShadePixel(const ShadeParams& s, int x, int y, int& r, int& g, int& b) {
    // A selected document's button gets a hatched band along its edges with a solid line in it;
    // inside the band, as on every other button, the check state marks.
    const int border = MarkBorderWidth;
    const bool inBorder = x < border || y < border || x >= s.width - border || y >= s.height - border;
    bool marked;
    // The solid line lies one pixel in from each edge; the rest of the band is diagonal stripes
    // three pixels wide. Below, check state 1 marks the whole face and state 2 alternate
    // diagonals, so a mixed state looks half pressed.
    if (s.selectedDocument && inBorder)
        marked = x == 1 || y == 1 || x == s.width - 2 || y == s.height - 2 || (x + y) % 6 < 3;
    else
        marked = s.downState == 1 || (s.downState == 2 && (x + y) % 4 < 2);
    // Tenths of the way to white. At brightness 0 an enabled button has L = 4 and a disabled one
    // 7, so disabled pictures come out paler; a higher brightness setting lowers L.
    const int L = (s.enabledLook ? 0 : 3) - s.brightness + 4;
    int lift = 0;
    // Must be taken from the original colours, before the lightening below changes them. For an
    // enabled black pixel at L = 4 the lift is 765 / 4 * 10 / 10 = 191, for a white one 0, so dark
    // strokes turn light on dark chrome. The lift is added only at the very end.
    if (s.dark) {
        lift = (765 - (r + g + b)) / ((s.enabledLook ? 0 : 8) + 4) * 10 / (L + 6) + (marked ? 48 : 0);
        if (s.unsavedDocument)
            lift /= 2;
    }
    // With L = 4 a channel of 155 becomes 155 + 4 * 100 / 10 = 195; 255 stays 255.
    auto lighten = [L](int& c) { c = c + L * (255 - c) / 10; };
    lighten(r);
    lighten(g);
    lighten(b);
    // Moves the pixel into light blue: white becomes (200, 223, 247), and a channel of 102 in red
    // becomes 200 - 306 / 3 = 98. The disabled look is about a tenth darker, and the clamp keeps
    // dark pixels from going below 0.
    if (marked) {
        const int k = s.enabledLook ? 0 : 1;
        r = std::max(0, 200 - (510 - 2 * r) / 3 - 20 * k);
        g = std::max(0, 223 - (510 - 2 * g) / 3 - 23 * k);
        b = std::max(0, 247 - (510 - 2 * b) / 3 - 25 * k);
    }
    // The strength of the tint follows the pixel's own brightness: white takes the full darkness
    // and black none, so the background is coloured and the strokes keep their contrast.
    const double o = s.tint.darkness * (r + g + b) / 765.0;
    // The average is pulled at least a third of the way to white. With no tint an average of 120
    // becomes 120 + 135 / 3 = 165.
    if (!s.enabledLook) {
        const int third = (r + g + b) / 3;
        const int grey = static_cast<int>(third + (255 - third) / (3 - o));
        r = g = b = grey;
    }
    // A frameless button has no border to show hover or press, so its colours do it. Pressed, 200
    // becomes 200 - (100 ^ 127) = 173 while 255 stays 255; hovered, 200 becomes 222.
    if (s.frameless && s.hotLook && s.enabledLook) {
        auto adjust = [&s](int& c) {
            c = s.pressed ? std::max(0, c - ((c / 2) ^ 127)) : std::min(255, c * 10 / 9);
        };
        adjust(r);
        adjust(g);
        adjust(b);
    }
    // A plain blend: at o = 0.25 a channel of 200 with a tint of 100 becomes 25 + 150 = 175. o was
    // fixed before the greying, so the steps between do not change the strength.
    auto tint = [o](int& c, int t) { c = static_cast<int>(o * t + (1 - o) * c); };
    tint(r, s.tint.red);
    tint(g, s.tint.green);
    tint(b, s.tint.blue);
    // Comes after the tint, so the tint does not weaken the lift; the sum is capped at 255 because
    // Render stores each channel in one byte.
    if (s.dark) {
        r = std::min(255, r + lift);
        g = std::min(255, g + lift);
        b = std::min(255, b + lift);
    }
}

// Positions are laid out on a 24-unit picture and scaled to IconSize. At an IconSize of 24, a
// picture 24 wide on a button 28 wide gives c = 2 and the rectangle 4, 20, 24, 24. The horizontal
// margin c is used vertically too, which fits a square button with a square picture.
RECT ColorIndicatorRect(int buttonWidth, int imageWidth) {
    const int s = IconSize;
    const int c = (buttonWidth - imageWidth) / 2;
    auto scaled = [s](int n) { return static_cast<int>(std::lround(s * n / 24.0)); };
    return {scaled(2) + c, scaled(18) + c, scaled(22) + c, scaled(22) + c};
}

COLORREF ColorIndicatorPixel(std::uint32_t color, int x, int y) {
    // This one value is drawn as a diagonal hatch of white and light blue, not as a colour. For
    // other values the top byte is dropped.
    if (color == 0x80000000u)
        return (x + y) % 4 >= 2 ? 0xFFFFFF : RGB(200, 223, 247);
    return static_cast<COLORREF>(color & 0xFFFFFF);
}

// ---- Banner and long hint arithmetic

std::string GetBannerText(int toolbar, bool customizing, const CommandBarPort::Counts& c) {
    // An index outside the categories gives an empty name, not an access past the table.
    std::string name = toolbar >= 0 && toolbar < kCategoryCount ? Category(toolbar).name : "";
    // While customising, or with no document, the counts are not looked at. Populate relies on
    // this when it measures the plain name with empty counts.
    if (customizing || !c.documentOpen)
        return name;
    // Fills in the first %d only. The format must contain one, since replacing at a position that
    // was not found throws.
    auto with = [](const char* format, int n) {
        std::string out = format;
        const std::size_t at = out.find("%d");
        out.replace(at, 2, std::to_string(n));
        return out;
    };
    // A count is shown only from 2 upwards; a single object keeps the plain category name. The \r
    // in a text is a line break, which BannerWide turns into \n.
    switch (toolbar) {
        case 11:
            return c.hyperlinks > 1 ? with("Hyperlinks (%d)", c.hyperlinks) : name;
        case 16:
            return c.bulletedOutline ? "Bulleted\rOutline List" : name;
        case 17:
            return c.numberedOutline ? "Numbered\rOutline List" : name;
        case 20:
            return c.pictures > 1 ? with("Pictures (%d)", c.pictures) : name;
        case 21:
            return c.lines > 1 ? with("Horizontal\rLines (%d)", c.lines) : name;
        case 22:
            return c.footnotes > 1 ? with("Footnotes (%d)", c.footnotes) : name;
        case 23:
            return c.endnotes > 1 ? with("Endnotes (%d)", c.endnotes) : name;
        case 24:
            // The inner call fills the first %d and leaves the second for the outer one: 2
            // footnotes and 3 endnotes give "Footnotes (2) &" above "Endnotes (3)".
            return with(with("Footnotes (%d) &\rEndnotes (%d)", c.footnotes).c_str(), c.endnotes);
        case 28:
            return c.dropCaps > 1 ? with("Drop Caps (%d)", c.dropCaps) : name;
        default:
            return name;
    }
}

int NarrowHintWidth(const std::function<int(int width)>& lineCount) {
    // Starts from the line count at 300 and narrows in steps of 5 as long as the text needs no
    // extra line. If it still fits at 240 but not at 235, the answer is 240. The last step goes
    // from 105 to 100, so the result lies between 100 and 300. The last width tried may not be the
    // one returned, so a callback that changes a control has to be run again with the result.
    int width = 300;
    const int lines = lineCount(width);
    while (width >= 105) {
        if (lineCount(width - 5) > lines)
            break;
        width -= 5;
    }
    return width;
}

RECT PlaceBanner(const RECT& anchor, SIZE text, const RECT& monitor) {
    // Hangs below the anchor, with 12 pixels of width and 8 of height around the text, and is
    // never narrower than the anchor. For an anchor from 900 to 1000, a text 150 wide and a
    // monitor ending at 1024, the right edge of 1062 is 38 too far, so the banner moves to
    // 862..1024.
    RECT r{anchor.left, anchor.bottom, anchor.left + text.cx + 12, anchor.bottom + text.cy + 8};
    r.right = std::max(r.right, anchor.right);
    if (r.right > monitor.right) {
        const int excess = r.right - monitor.right;
        r.left -= excess;
        r.right -= excess;
    }
    // Done last, so a banner wider than the monitor keeps its left end visible.
    r.left = std::max(r.left, monitor.left);
    return r;
}

const CommandBarPopups& CommandBarPopupState() { return PopupState().state; }

void PickForCustomizing(TCommandBar& bar) {
    // Does nothing outside customising or on a fixed bar, so callers can pass on a click without
    // checking first.
    if (CustomizeMode && bar.Customizable)
        CommandManager().SelectCustomizedToolbar(&bar);
}

// ---- Buttons

const TClass TCommandBarButtonClass{"TCommandBarButton", &TGraphicControlClass, nullptr, {}, {}, {}};
const TClass TCommandBarClass{"TCommandBar", &TCustomControlClass, nullptr, {}, {}, {}};
const TClass TCommandBarBandClass{"TCommandBarBand", &TCustomControlClass, nullptr, {}, {}, {}};

// Buttons freeze their hot state while this is true, and the hover and hint timers neither open an
// overflow nor show a long hint.
bool IsMenuOrDropDownActive() {
    const CommandBarPort& env = CommandBarEnvironment();
    return env.PopupMenuShown() || env.ColorPaletteShown() || env.FocusedBoxDroppedDown() || env.MainMenuFocused();
}

TCommandBarButton::TCommandBarButton(TComponent* owner) : TGraphicControl(owner) {
    // A square picture by default; Populate narrows ImageWidth for separators and arrow parts.
    ImageWidth = ImageHeight = IconSize;
    HasFrame = true;
    Cursor = 1;
}

// Needs a button with a menu, which the caller checks. The owner is set before Popup so that the
// button is painted as open while the menu is up.
void DropDownButtonMenu(TCommandBarButton* button) {
    button->Hot = true;
    button->DropDownMenu->InvokingControl = button;
    DropDownOwner = button;
    // The menu's corner goes to the button's lower left corner, in screen coordinates.
    const POINT at = button->ClientToScreenPoint({0, button->Height()});
    button->DropDownMenu->Popup(at.x, at.y);
    // The menu has closed: its frame goes, and the button is hot only while the pointer is still
    // on it. A command chosen in the menu may have rebuilt the bars; a button freed so cleared
    // the owner, so the button is touched only while it is still the owner.
    if (DropDownOwner != button)
        return;
    DropDownOwner = nullptr;
    button->Hot = button->CursorOver();
    button->Invalidate();
    // Render frames both halves of a split button while either one's menu is open, so the other
    // half has to be repainted too.
    if (button->Partner)
        button->Partner->Invalidate();
}

// Accepts null, since a button without an arrow part has no partner to pass. It repaints only on a
// change; a mixed state 2 becomes a plain 0 or 1.
void SetButtonDown(TCommandBarButton* button, bool down) {
    if (!button || button->DownState == (down ? 1 : 0))
        return;
    button->DownState = down ? 1 : 0;
    button->Invalidate();
}

TCommandBar* TCommandBarButton::ParentBar() const { return dynamic_cast<TCommandBar*>(Parent()); }

// Asks for the pointer's position now, because Hot is not updated while a menu or drop-down is
// open and may be stale afterwards.
bool TCommandBarButton::CursorOver() const {
    if (!Parent())
        return false;
    const POINT at = ScreenToClientPoint(CommandBarEnvironment().CursorPos());
    return at.x >= 0 && at.y >= 0 && at.x < Width() && at.y < Height();
}

void TCommandBarButton::ControlProc(TMessage& message) {
    switch (message.Msg) {
        case CM_MOUSEENTER:
            // An open menu keeps the buttons as they were, so the one that opened it stays
            // highlighted while the pointer crosses others.
            if (!IsMenuOrDropDownActive()) {
                Hot = true;
                if (TCommandBar* bar = ParentBar(); bar && !IsArrowPart)
                    bar->StartHintTimer(this);
                Invalidate();
            }
            break;
        case CM_MOUSELEAVE:
            // Skipped while a menu is open; DropDownButtonMenu sets Hot afresh once its menu
            // closes.
            if (!IsMenuOrDropDownActive()) {
                Hot = false;
                if (TCommandBar* bar = ParentBar())
                    bar->CancelExtHint();
                Invalidate();
            }
            break;
        default:
            break;
    }
    TGraphicControl::ControlProc(message);
}

void TCommandBarButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // The second press of a double click does not arm the button, so it is not drawn pressed and
    // opens no menu.
    if (button == mbLeft && !(shift & ssDouble)) {
        MouseArmed = true;
        Invalidate();
        if (TCommandBar* bar = ParentBar())
            bar->CancelExtHint();
    }
}

void TCommandBarButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    Invalidate();
    // The pointer may have left the button while it was held down, and a release outside must not
    // open the menu.
    const bool over = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (MouseArmed && DropDownMenu && over) {
        // While customising, a menu button only reports its click, so the menu stays shut.
        if (CustomizeMode) {
            if (OnClick)
                OnClick(this);
        } else {
            CaptureMouse(false);
            if (App)
                App->HideHintWindow();
            // Cleared before the menu opens, because this button may be freed while the menu is
            // up. For the same reason the method returns straight afterwards without touching a
            // member or calling the base class.
            MouseArmed = false;
            DropDownButtonMenu(this);
            return;
        }
    } else if (!DropDownMenu && over && CommandBarEnvironment().AppActive()) {
        // MouseDown cancelled the long hint's wait; a button still under the pointer starts it
        // over.
        if (TCommandBar* bar = ParentBar())
            bar->StartHintTimer(this);
    }
    MouseArmed = false;
    TGraphicControl::MouseUp(button, shift, x, y);
}

// Builds the face in three passes: the picture copied onto white, ShadePixel over each pixel, then
// the colour indicator and frames on top, so that these keep their exact colours.
void TCommandBarButton::Render(TBitmap& bitmap) {
    const int w = std::max(1, Width()), h = std::max(1, Height());
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    std::vector<std::uint8_t*> rows;
    bitmap.GetScanLines(rows);
    // Three bytes per pixel, as the format is pf24bit; white is what ShadePixel then turns into
    // the button's background.
    for (std::uint8_t* row : rows)
        std::memset(row, 0xFF, static_cast<std::size_t>(w) * 3);
    const CommandId id = Command();
    // These two commands keep their disabled look while customising, when other buttons are drawn
    // as enabled.
    const bool scrollButton = id == 151120 || id == 151121;
    const bool enabledLook = Enabled || StartupPainting || (CustomizeMode && !scrollButton);
    // Hot alone is not enough, as it can be out of date after a menu; the pointer must really be
    // there and the program active.
    const bool hotLook = Hot && CursorOver() && CommandBarEnvironment().AppActive();
    const int left = (w - ImageWidth) / 2, top = (h - ImageHeight) / 2;
    // A button with its own glyph painter gets only a shaded background here; Paint lets the
    // painter draw afterwards.
    if (!OnPaintGlyph) {
        TBitmap* strip = ToolbarImageStrip();
        // Index 0 means no picture: Populate turns a negative index into 0.
        if (strip && ImageIndex > 0 && strip->GetWidth() > 0) {
            std::vector<std::uint8_t*> from;
            strip->GetScanLines(from);
            // A narrow picture (an arrow part, a separator) is the middle of its square cell, where
            // the drop-down arrow and the separator line are drawn.
            const int skip = std::max(0, (IconSize - ImageWidth) / 2);
            for (int y = 0; y < ImageHeight && y < strip->GetHeight() && top + y < h; ++y)
                for (int x = 0; x < ImageWidth && left + x < w; ++x) {
                    // The strip is a row of cells IconSize wide. With cells of 24, index 3 and a
                    // picture 10 wide, skip is 7 and the first column copied is 3 * 24 + 7 = 79.
                    // Columns beyond the strip or the button are left out.
                    const int sx = ImageIndex * IconSize + skip + x;
                    if (top + y < 0 || left + x < 0 || sx >= strip->GetWidth())
                        continue;
                    std::memcpy(rows[static_cast<std::size_t>(top + y)] + static_cast<std::ptrdiff_t>(left + x) * 3,
                                from[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(sx) * 3, 3);
                }
        }
    }
    ShadeParams s;
    s.enabledLook = enabledLook;
    s.hotLook = hotLook;
    s.dark = DarkChrome;
    s.brightness = GetToolbarManager().ActiveSettings().IconBrightness;
    s.downState = DownState;
    s.tint = BarTint;
    s.frameless = !HasFrame;
    s.pressed = MouseArmed;
    s.selectedDocument = DocumentSelected;
    s.unsavedDocument = DocumentUnsaved;
    s.width = w;
    s.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = rows[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(x) * 3;
            // The bitmap stores blue, green, red in that order, while ShadePixel takes red first.
            int b = px[0], g = px[1], r = px[2];
            ShadePixel(s, x, y, r, g, b);
            px[0] = static_cast<std::uint8_t>(b);
            px[1] = static_cast<std::uint8_t>(g);
            px[2] = static_cast<std::uint8_t>(r);
        }
    // Points outside the bitmap are ignored, so the indicator and the frames can be drawn without
    // clipping them on small buttons.
    auto put = [&](int x, int y, COLORREF c) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        std::uint8_t* px = rows[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(x) * 3;
        px[0] = GetBValue(c);
        px[1] = GetGValue(c);
        px[2] = GetRValue(c);
    };
    // A rectangle one pixel thick, that many pixels in from the edge.
    auto frame = [&](int inset, COLORREF c) {
        for (int x = inset; x < w - inset; ++x) {
            put(x, inset, c);
            put(x, h - 1 - inset, c);
        }
        for (int y = inset; y < h - inset; ++y) {
            put(inset, y, c);
            put(w - 1 - inset, y, c);
        }
    };
    const CommandBarPort& env = CommandBarEnvironment();
    // The colour bar belongs to the main half of these two buttons and is left out when the button
    // looks disabled or the toolbar is being customised.
    if ((id == 704 || id == 705) && !IsArrowPart && enabledLook && !CustomizeMode) {
        std::uint32_t color = env.IndicatorColor(id);
        // This value is not drawn itself: the port supplies the actual colour to show in its
        // place.
        if (color == 0xFF000000u)
            color = env.AutomaticColor(id);
        const RECT bar = ColorIndicatorRect(w, ImageWidth);
        for (int y = bar.top; y < bar.bottom; ++y)
            for (int x = bar.left; x < bar.right; ++x)
                put(x, y, ColorIndicatorPixel(color, x, y));
        // A light grey outline just outside the bar, so that a pale colour still stands out. The
        // horizontal lines run one pixel past both ends and cover the corners.
        for (int x = bar.left - 1; x <= bar.right; ++x) {
            put(x, bar.top - 1, 0xE2E2E2);
            put(x, bar.bottom, 0xE2E2E2);
        }
        for (int y = bar.top; y < bar.bottom; ++y) {
            put(bar.left - 1, y, 0xE2E2E2);
            put(bar.right, y, 0xE2E2E2);
        }
    }
    bool brushMark = false;
    // A double red frame (a COLORREF keeps red in the low byte) on commands the format brush
    // applies to. brushMark stops the idle frame below from painting over its outer line; a
    // pressed or hot frame still replaces it.
    if (!IsArrowPart && !CustomizeMode && Shell().MouseMode() == MouseMode::FormatBrush && IsFormatBrushCommand(id)) {
        frame(0, 0x0000FF);
        frame(1, 0x0000FF);
        brushMark = true;
    }
    if (HasFrame) {
        // Opening the menu of either half frames both, so a split button reads as one.
        const bool menuOpen = (DropDownOwner == this) || (Partner && DropDownOwner == Partner);
        const bool pressed = MouseArmed && CursorOver();
        if (pressed || menuOpen) {
            frame(0, 0x8B0000);  // dark blue
            if (pressed && hotLook)
                frame(1, ChromeShadowColor);
        } else if (enabledLook && (hotLook || DocumentListShown) && !MouseCaptor()) {
            // Not drawn while a control has captured the mouse, so a drag across the bar does not
            // light up the buttons it passes.
            frame(0, HotFrameColor);
        } else if (brushMark) {
        } else {
            // The idle frame has the bar's own background colour, so the button has no visible
            // edge unless it is always framed.
            frame(0, AlwaysFramed ? 0xB0B0B0 : BarBackground);
        }
    }
}

// The band a bar or button of the band sits in, null for one floating or elsewhere.
TControl* BandAround(TControl* control) {
    for (TControl* at = control ? control->Parent() : nullptr; at; at = at->Parent())
        if (dynamic_cast<TCommandBarBand*>(at))
            return at;
    return nullptr;
}

void TCommandBarButton::Paint(HDC dc) {
    // Drawn off screen and copied in one go, which avoids flicker.
    TBitmap bitmap;
    Render(bitmap);
    if (OnPaintGlyph) {
        // The owner draws the picture over the shaded background.
        TCanvas* canvas = bitmap.GetCanvas();
        OnPaintGlyph(PaintGlyphData, this, canvas->GetHandle());
    }
    BitBlt(dc, 0, 0, Width(), Height(), bitmap.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    // Goes straight to the window's device context after the copy, which would otherwise cover it.
    if (AttentionFlags() & AttentionFlag::ToolBand)
        DrawAttentionFrame(BandAround(this), this, dc);
}


// ---- The banner and the long-hint windows

namespace {

// The system's window-caption font, which the banner uses; made once.
HFONT CaptionFont() {
    // Windows checks cbSize, so it must be set before the call. If the call fails or names no
    // font, the stock GUI font is used. The font is kept until the program ends, so callers must
    // not delete it.
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
            metrics.lfCaptionFont.lfFaceName[0])
            return CreateFontIndirectW(&metrics.lfCaptionFont);
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

// A pop-up that never takes the activation; the banner paints its text, the hint holds the viewer.
class TPopupPanel : public TCustomControl {
public:
    // The kind is fixed here because FillCreateParams reads it when the window is made.
    explicit TPopupPanel(bool banner) : TCustomControl(nullptr), banner_(banner) {}
    void ShowAt(const RECT& r) {
        SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        EnsureWindow();
        // Child windows are created and shown first, so the panel appears with its contents.
        // SW_SHOWNA and SWP_NOACTIVATE leave the focus where it was.
        for (TWinControl* child : WindowedChildren()) {
            child->EnsureWindow();
            ShowWindow(child->Handle(), SW_SHOWNA);
        }
        SetWindowPos(Handle(), HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        // The text may have changed while the size did not, and then the move alone would repaint
        // nothing.
        InvalidateRect(Handle(), nullptr, TRUE);
    }
    void HideWindow() {
        // Hiding a panel that was never shown must not create a window.
        if (HasWindow())
            ShowWindow(Handle(), SW_HIDE);
    }

protected:
    void FillCreateParams(TCreateParams& params) override {
        TCustomControl::FillCreateParams(params);
        params.Style = WS_POPUP | (banner_ ? 0 : WS_BORDER);
        params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
        params.ClassStyle |= CS_SAVEBITS | (banner_ ? 0 : CS_DROPSHADOW);
        // As the owner of a pop-up, the main window keeps the hint above itself and hides it when
        // minimised.
        if (!banner_ && App && App->MainWindowForm && App->MainWindowForm->HasWindow())
            params.WndParent = App->MainWindowForm->Handle();  // the long hint belongs to the main window
    }
    void ControlProc(TMessage& message) override {
        if (message.Msg == WM_MOUSEACTIVATE) {
            // A click leaves the focus in the document.
            message.Result = MA_NOACTIVATE;
            return;
        }
        if (banner_ && message.Msg == WM_LBUTTONDOWN) {
            // A click on the banner goes to the bar it belongs to.
            if (TCommandBar* owner = PopupState().state.bannerOwner) {
                // Selects the toolbar first, then runs the bar's click hook with the bar itself as
                // sender, not a button, so a hook has to be ready for either.
                PickForCustomizing(*owner);
                if (owner->OnButtonClick)
                    owner->OnButtonClick(owner);
            }
            return;
        }
        TCustomControl::ControlProc(message);
    }
    void Paint(HDC dc) override {
        if (!banner_)
            return;
        const COLORREF background =
            GetToolbarManager().ActiveSettings().BackgroundColor == 0xC0C0C0 ? 0xE0E0E0 : 0xF0F0F0;
        RECT r{0, 0, Width(), Height()};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        HBRUSH gray = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        // The upper edge is left out because the banner normally continues the overflow bar above
        // it. It is drawn only on a side toolbar whose overflow is empty, where nothing above
        // closes the box.
        RECT left{0, 0, 1, r.bottom}, right{r.right - 1, 0, r.right, r.bottom}, bottom{0, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &left, gray);
        FillRect(dc, &right, gray);
        FillRect(dc, &bottom, gray);
        TCommandBar* owner = PopupState().state.bannerOwner;
        if (!AtTop() && owner && (!owner->OverflowBar || owner->OverflowBar->ChildCount() == 0)) {
            RECT top{0, 0, r.right, 1};
            FillRect(dc, &top, gray);
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        HGDIOBJ old = SelectObject(dc, CaptionFont());
        // Four pixels down, half of the 8 that PlaceBanner adds to the text's height.
        RECT text{0, 4, r.right, r.bottom};
        const std::u16string& t = PopupState().state.bannerText;
        // Must use the same font and wrapping flags as MeasureBanner, or the text would not fit
        // the box. DT_NOPREFIX keeps the & of the combined notes banner from being read as a
        // shortcut mark.
        DrawTextW(dc, t.data(), static_cast<int>(t.size()), &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
    }

private:
    bool banner_;
};

// Empty until a bar first expands with banners on, so callers test it before use.
std::unique_ptr<TPopupPanel>& BannerWindow() {
    static auto* window = new std::unique_ptr<TPopupPanel>;
    return *window;
}

std::u16string BannerWide(const std::string& text) {
    std::u16string wide = Utf8ToWide(text);
    // The texts separate lines with \r; DrawTextW gets \n.
    for (char16_t& c : wide)
        if (c == u'\r')
            c = u'\n';
    return wide;
}

// The banner text's size when wrapped within the monitor's width.
SIZE MeasureBanner(const std::u16string& text, const RECT& monitor) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, CaptionFont());
    // The monitor's width is only the limit: DT_CALCRECT draws nothing and shrinks the rectangle
    // to what the text needs.
    RECT r{0, 0, monitor.right - monitor.left, 0};
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_CENTER);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

// ---- The overflow form

namespace {

// The borderless form an expanded bar drops down: a click never activates it, and an activation
// that happens anyway hands the focus back to the bar it belongs to.
class TExtCommandBarForm : public TForm {
public:
    // The owner pointer stays valid because the bar itself holds the form and destroys it in its
    // own destructor.
    explicit TExtCommandBarForm(TCommandBar* owner) : TForm(nullptr), owner_(owner) { SetBorderStyle(bsNone); }

protected:
    void FillCreateParams(TCreateParams& params) override {
        TForm::FillCreateParams(params);
        params.Style = WS_POPUP | WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    }
    void ControlProc(TMessage& message) override {
        if (message.Msg == WM_MOUSEACTIVATE) {
            message.Result = MA_NOACTIVATE;
            return;
        }
        if (message.Msg == WM_ACTIVATE && LOWORD(message.WParam) != WA_INACTIVE) {
            if (owner_ && owner_->HasWindow())
                SetFocus(owner_->Handle());
            message.Result = 0;
            return;
        }
        TForm::ControlProc(message);
    }

private:
    TCommandBar* owner_;
};

}  // namespace

// ---- The bar

TCommandBar::TCommandBar(TComponent* owner) : TCustomControl(owner) { NoErase = true; }

// First takes the bar out of what other bars can reach (the timer list, the hint, the banner, the
// menu owner), then frees the controls. Otherwise a later tick or a closing menu would use a dead
// bar.
TCommandBar::~TCommandBar() {
    std::erase(LiveBars(), this);
    Popups& popups = PopupState();
    if (popups.state.hintOwner == this)
        CancelExtHint();
    if (popups.state.bannerOwner == this) {
        popups.state.bannerOwner = nullptr;
        popups.state.bannerShown = false;
        if (BannerWindow())
            BannerWindow()->HideWindow();
    }
    // Tells DropDownButtonMenu, which may still be waiting for its menu to close, that its button
    // is gone.
    if (DropDownOwner && DropDownOwner->Parent() == this)
        DropDownOwner = nullptr;
    ClearChildren();
    // The overflow bar goes before the form that is its parent window.
    overflowBar_.reset();
    overflowForm_.reset();
}

void TCommandBar::FillCreateParams(TCreateParams& params) {
    TCustomControl::FillCreateParams(params);
    // Without these styles a change of size does not invalidate the whole window, only what is
    // newly uncovered.
    params.ClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

namespace {

// The resize line of a side bar's rows: a band 2 pixels high across the bar at ResizeLineY
// (screen).
void InvertRowResizeLine(TCommandBar& bar) {
    // Inverting the same place twice restores the screen. ResizeLineY must therefore not change
    // between drawing the line and erasing it.
    const RECT r = bar.ScreenRect();
    InvertScreenRect(RECT{r.left, bar.ResizeLineY, r.right, bar.ResizeLineY + 2});
}

void EndRowResizing(TCommandBar& bar) {
    // May be called when no resize is running, as the double click and cancel cases do; a second
    // inversion would leave a line on the screen.
    if (!bar.RowResizing)
        return;
    InvertRowResizeLine(bar);
    bar.RowResizing = false;
}

// The grip's mouse messages; true when the message was the grip's.
bool RowGripMessage(TCommandBar& bar, TMessage& message) {
    // Taken as signed: with the mouse captured the pointer can be above or left of the bar, where
    // the coordinates are negative.
    const int x = static_cast<short>(LOWORD(message.LParam)), y = static_cast<short>(HIWORD(message.LParam));
    const int top = bar.ScreenRect().top;
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        if (bar.RowResizing) {
            // The line is drawn at top + ButtonGap + rows * (ButtonExtent + ButtonGap) - 2, so
            // adding 2 and removing top gives back the height that belongs to the row count shown
            // now.
            const int current = RowsAtGrip(bar.ResizeLineY - top + 2, 0);
            const int wanted = RowsAtGrip(y, bar.ResizeGrabOffset);
            if (wanted != current) {
                // Erase at the old place, move, draw at the new one; any other order leaves a line
                // behind. The line moves only in whole rows.
                InvertRowResizeLine(bar);
                bar.ResizeLineY = top + ButtonGap + wanted * (ButtonExtent + ButtonGap) - 2;
                InvertRowResizeLine(bar);
            }
            return true;
        }
        // The up-and-down pointer over the grip.
        if (!MouseCaptor())
            bar.Cursor = OnToolbarRowGrip(bar, x, y) ? 3 : 0;
        // The move is not used up, so ControlProc still starts the timer and the base class sees
        // the message.
        return false;
    case WM_LBUTTONDOWN:
        if (!OnToolbarRowGrip(bar, x, y))
            return false;
        // How far above the line's starting place the bar was grabbed: a press at y = Height() - 3
        // gives 0. Without it the row count could change before the pointer has moved.
        bar.ResizeGrabOffset = bar.Height() - y - 3;
        bar.ResizeLineY = top + bar.Height() - 3;
        InvertRowResizeLine(bar);
        CaptureMouseWithEsc(&bar);
        bar.RowResizing = true;
        return true;
    case WM_LBUTTONUP: {
        if (!bar.RowResizing)
            return false;
        const int rows = RowsAtGrip(bar.ResizeLineY - top + 2, 0);
        // The line is erased and RowResizing cleared before the capture is released, so a cancel
        // message arriving then finds nothing left to undo.
        EndRowResizing(bar);
        if (MouseCaptor() == &bar)
            SetMouseCaptor(nullptr);
        SetToolbarRowsFromBar(bar.Tag, rows);
        return true;
    }
    case WM_LBUTTONDBLCLK:
        if (!OnToolbarRowGrip(bar, x, y))
            return false;
        EndRowResizing(bar);
        // A double click passes 0 instead of a counted number of rows.
        SetToolbarRowsFromBar(bar.Tag, 0);
        return true;
    case WM_CANCELMODE:
        // Erases the line and leaves the row count as it was; the base class gets the message too.
        EndRowResizing(bar);
        return false;
    default:
        return false;
    }
}

}  // namespace

void TCommandBar::ControlProc(TMessage& message) {
    // Row resizing while a side toolbar is customised.
    if (RowResizing || CanResizeToolbarRows(*this)) {
        // RowResizing is part of the condition so that a resize under way is still followed to its
        // end if the bar stops allowing new ones.
        if (RowGripMessage(*this, message))
            return;
    } else if (Cursor == 3) {
        // Takes back the resize pointer that RowGripMessage set, once rows can no longer be
        // resized.
        Cursor = 0;
    }
    switch (message.Msg) {
        case WM_CREATE:
            // The timer waits for the pointer: hover, overflow and hints all begin with it.
            ticking_ = false;
            // Only bars with a window are listed, as a timer needs one. Removing a bar twice, here
            // and in the destructor, does no harm.
            LiveBars().push_back(this);
            break;
        case WM_DESTROY:
            // While the window still exists: SetTicking does nothing without one.
            SetTicking(false);
            std::erase(LiveBars(), this);
            break;
        case WM_MOUSEMOVE:
            // Tick decides on its first beat whether there is anything to watch.
            SetTicking(true);
            break;
        case WM_TIMER:
            // After each beat the timer is kept or stopped by what the bar still waits for. A bar
            // left at rest costs nothing until the pointer moves over it again.
            if (message.WParam == 1) {
                Tick();
                PaceTick();
                return;
            }
            break;
        case WM_ERASEBKGND:
            // Reported as erased because Paint fills the whole client area itself; erasing as well
            // would flicker.
            message.Result = 1;
            return;
        case WM_LBUTTONDOWN:
            PickForCustomizing(*this);
            // A click on the bar's free space opens its overflow at once; the buttons, drawn
            // on the bar, get their own clicks through here too.
            if (HasOverflow && !Expanded && !CustomizeMode && OverflowBar) {
                const RECT bar = ScreenRect();
                const POINT screen{bar.left + static_cast<short>(LOWORD(message.LParam)),
                                   bar.top + static_cast<short>(HIWORD(message.LParam))};
                if (!CursorOnItem(screen))
                    Expand();
            }
            break;
        default:
            break;
    }
    TCustomControl::ControlProc(message);
}

void TCommandBar::Tick() {
    // Hover comes first: if it collapses the bar, the hint and its wait are cancelled, and
    // CheckExtHint then finds nothing to do.
    TrackHover();
    CheckExtHint();
}

bool TCommandBar::NeedsTick() const {
    // An overflow bar passes its hint to its owner, so only the owner's timer has to run for it.
    if (!IsOverflowBar && (HintStartTick || IsShowingExtHint()))
        return true;
    if (!HasOverflow)
        return false;
    // While customising, the selected toolbar shows its overflow and every other one hides it.
    if (CustomizeMode)
        return Expanded != (Customizable && ToolbarIndex() == SelectedToolbar);
    // An expanded bar is watched for the pointer leaving. A collapsed one is watched only while
    // one of the two waits is running; the next mouse move starts the timer for anything new.
    return Expanded || ExpandTick || CollapseTick;
}

void TCommandBar::SetTicking(bool on) {
    // Does nothing when the state is already right, since setting the same timer again would
    // restart its 50 ms, and frequent calls could hold off the beat.
    if (on == ticking_ || !HasWindow())
        return;
    ticking_ = on;
    if (on)
        SetTimer(Handle(), 1, 50, nullptr);
    else
        KillTimer(Handle(), 1);
}

void TCommandBar::PaceTick() { SetTicking(NeedsTick()); }

void PaceCommandBarTicks() {
    // Works on a copy, so a change to the list during the loop cannot invalidate the iteration.
    for (TCommandBar* bar : std::vector<TCommandBar*>(LiveBars()))
        bar->PaceTick();
}

RECT TCommandBar::ScreenRect() const {
    const POINT origin = ClientToScreenPoint({0, 0});
    return {origin.x, origin.y, origin.x + Width(), origin.y + Height()};
}

bool TCommandBar::IsCursorInside(int inset) const {
    const RECT r = ScreenRect();
    const POINT p = CommandBarEnvironment().CursorPos();
    // The right side gives up one pixel more than the left: for a bar from 100 to 200 and an inset
    // of 2, x counts as inside from 102 to 196.
    return p.x >= r.left + inset && p.x < r.right - inset - 1 && p.y >= r.top + inset && p.y < r.bottom - inset;
}

// The classic toolbar goes without a banner, but only in the classic style.
bool TCommandBar::HasBanner() const { return !(ToolbarIndex() == kClassicToolbar && Classic()); }

// A button knows its command; a box may be a foreign control made by CreateBox, so its command is
// kept in boxes_. Anything else gives 0.
CommandId TCommandBar::CommandOf(const TControl* control) const {
    if (const auto* button = dynamic_cast<const TCommandBarButton*>(control))
        return button->Command();
    for (const auto& [box, id] : boxes_)
        if (box == control)
            return id;
    return 0;
}

TControl* TCommandBar::FindCommandControl(CommandId id) const {
    for (const auto& child : owned_)
        if (CommandOf(child.get()) == id) {
            const auto* button = dynamic_cast<const TCommandBarButton*>(child.get());
            // An arrow part carries the same command as its button, and callers want the button.
            if (!button || !button->IsArrowPart)
                return child.get();
        }
    return nullptr;
}

// Clears the pointers into the children before freeing them: the hint's control, the menu owner
// and the boxes_ list all point at controls owned by owned_.
void TCommandBar::ClearChildren() {
    if (HintControl) {
        HintControl = nullptr;
        HintStartTick = 0;
    }
    for (const auto& child : owned_)
        if (DropDownOwner == child.get())
            DropDownOwner = nullptr;
    boxes_.clear();
    while (!owned_.empty()) {
        // Taken off the bar before it is destroyed, so the bar's child list never holds a dead
        // control.
        owned_.back()->SetParent(nullptr);
        owned_.pop_back();
    }
}

// ---- Editing the selected toolbar by dragging while customising

namespace {

// A null bar means the dragged thing is not a toolbar item. listIndex is the place in the
// toolbar's command list, not among the child controls.
struct DragItem {
    TCommandBar* bar = nullptr;
    int listIndex = -1;
    CommandId id = 0;
};

DragItem DragItemOf(TObject* source) {
    DragItem out;
    if (auto* button = dynamic_cast<TCommandBarButton*>(source)) {
        out = {dynamic_cast<TCommandBar*>(button->Parent()), button->ListIndex, button->Command()};
    } else if (auto* box = dynamic_cast<TCommandBarComboBox*>(source)) {
        out = {dynamic_cast<TCommandBar*>(box->Parent()), box->ListIndex, box->Command()};
    }
    return out;
}

// The bar that holds the toolbar: an overflow bar's owner, else the bar itself.
TCommandBar* ToolbarBarOf(TCommandBar* bar) { return bar && bar->OwnerBar ? bar->OwnerBar : bar; }

bool InsideBarOnScreen(TCommandBar* bar, POINT screen) {
    if (!bar || !bar->HasWindow() || !IsWindowVisible(bar->Handle()))
        return false;
    RECT rect{};
    GetWindowRect(bar->Handle(), &rect);
    return PtInRect(&rect, screen) != FALSE;
}

// Whether a point on the screen lies on the bar an item was dragged from, its overflow bar or
// (for an overflow bar) its owner bar.
bool InsideSourceBars(TCommandBar* bar, POINT screen) {
    TCommandBar* owner = ToolbarBarOf(bar);
    return InsideBarOnScreen(bar, screen) || InsideBarOnScreen(owner, screen) ||
           (owner && InsideBarOnScreen(owner->OverflowBar, screen));
}

constexpr int kDragTextCursor = 8, kDragRemoveCursor = 40;

// The dragged button or box: the pointer shows whether a drop adds or moves it, is refused, or
// (off its toolbar) takes it away.
class TCommandBarDragObject : public TDragControlObject {
public:
    using TDragControlObject::TDragControlObject;
    int DragCursorFor(bool accepted, int x, int y) override {
        if (accepted)
            return kDragTextCursor;
        const DragItem item = DragItemOf(Control);
        // The remove pointer shows only where letting go would really remove the item. A palette
        // item belongs to no toolbar, and a refused spot on the item's own bars leaves it where it
        // is.
        if (!item.bar || item.bar->IsPalette || InsideSourceBars(item.bar, POINT{x, y}))
            return kNoDropCursor;
        return kDragRemoveCursor;
    }
};
std::unique_ptr<TCommandBarDragObject> dragObject;  // one drag at a time; replaced by the next

// A dragged button (with its other part) shows pressed while it is carried, a dragged box in the
// highlight colours; let go, the box takes the window colours until its bar is filled again.
void MarkDragSource(TObject* source, bool on) {
    // Both halves of a split button change together; SetButtonDown accepts a missing partner.
    if (auto* button = dynamic_cast<TCommandBarButton*>(source)) {
        SetButtonDown(button, on);
        SetButtonDown(button->Partner, on);
    } else if (auto* box = dynamic_cast<TCommandBarComboBox*>(source)) {
        box->SetColor(static_cast<TColor>(GetSysColor(on ? COLOR_HIGHLIGHT : COLOR_WINDOW)));
        box->Font.SetColor(static_cast<TColor>(GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
    }
}

// The insertion mark: drawn inverted on a copy of the bar's picture taken when it first shows,
// so that moving it never leaves traces; hidden by repainting the bar.
struct DropMark {
    // Null while no mark is shown. The rectangle is in the bar's client coordinates.
    TCommandBar* bar = nullptr;
    std::unique_ptr<TBitmap> snapshot;
    RECT shown{};
};
DropMark& CurrentDropMark() {
    static DropMark mark;
    return mark;
}

void HideDropMark() {
    DropMark& mark = CurrentDropMark();
    // The mark's state is cleared before the repaint, which runs at once, so a paint handler
    // already sees it as gone.
    TCommandBar* bar = std::exchange(mark.bar, nullptr);
    mark.snapshot.reset();
    if (bar && bar->HasWindow())
        RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void ShowDropMark(TCommandBar* bar, const DropPosition& at) {
    DropMark& mark = CurrentDropMark();
    // The snapshot belongs to one bar; moving to another drops it and repaints the old bar.
    if (mark.bar != bar)
        HideDropMark();
    if (!bar->HasWindow())
        return;
    const int w = bar->Width(), h = bar->Height();
    const RECT wanted{at.x, at.y, at.x + 2, at.y + ButtonExtent};
    // The mark is already there; drawing it again on each mouse move would only cost time.
    if (mark.bar == bar && EqualRect(&mark.shown, &wanted))
        return;
    HDC dc = GetDC(bar->Handle());
    // Taken before the mark is first drawn, so the picture is free of it; later positions start
    // from this copy.
    if (!mark.snapshot) {
        mark.snapshot = std::make_unique<TBitmap>();
        mark.snapshot->SetPixelFormat(pf24bit);
        mark.snapshot->SetSize(w, h);
        BitBlt(mark.snapshot->GetCanvas()->GetHandle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    }
    // Put together off screen, then copied whole, so the old mark goes and the new one appears in
    // one step.
    TBitmap image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(w, h);
    HDC imageDc = image.GetCanvas()->GetHandle();
    BitBlt(imageDc, 0, 0, w, h, mark.snapshot->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    InvertRect(imageDc, &wanted);
    BitBlt(dc, 0, 0, w, h, imageDc, 0, 0, SRCCOPY);
    ReleaseDC(bar->Handle(), dc);
    mark.bar = bar;
    mark.shown = wanted;
}

}  // namespace

DropPosition TCommandBar::DropPositionAt(int x, int y) const {
    // Lists the items in child order, each with the list index a drop after it would take.
    std::vector<DropCandidate> items;
    for (const auto& child : owned_) {
        const auto* button = dynamic_cast<const TCommandBarButton*>(child.get());
        const auto* box = dynamic_cast<const TCommandBarComboBox*>(child.get());
        if ((!button && !box) || (button && button->IsArrowPart))
            continue;
        RECT rect{child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height()};
        // A split button counts as one target: its arrow part is skipped above and its width added
        // here.
        if (button && button->HasArrowPart)
            rect.right += ArrowPartWidth;
        // The previous item's "next" is this item's index, which need not be one higher, since
        // entries such as a forced new row have no control. Items at 0, 1 and 3 get 1, 3 and
        // kDropAtEnd.
        if (!items.empty())
            items.back().nextListIndex = button ? button->ListIndex : box->ListIndex;
        items.push_back({rect, button ? button->ListIndex : box->ListIndex, kDropAtEnd});
    }
    // Stays -1 when the overflow is empty; otherwise it is where this bar's part of the list ends.
    int overflowFirst = -1;
    if (OverflowHasItems()) {
        const TControl* first = OverflowBar->owned_.front().get();
        if (const auto* button = dynamic_cast<const TCommandBarButton*>(first))
            overflowFirst = button->ListIndex;
        else if (const auto* box = dynamic_cast<const TCommandBarComboBox*>(first))
            overflowFirst = box->ListIndex;
    }
    return FindDropPosition(items, {Width(), Height()}, RowsUsed, x, y, overflowFirst);
}

// Makes the four drag handlers and copies them to the bar and its items, as a drag may pass over
// either. They check the mode on each call, so they can stay attached outside customising.
void TCommandBar::WireDragging(bool sources) {
    // Where a drag over (x, y) of the sender (the bar or one of its items) would drop, and
    // whether it may.
    auto evaluate = [this](TObject* sender, TObject* source, int x, int y, DragItem& item, DropPosition& at) {
        TCommandBar* owner = ToolbarBarOf(this);
        if (!CustomizeMode || !owner || !owner->Customizable || owner->ToolbarIndex() != SelectedToolbar)
            return false;
        item = DragItemOf(source);
        if (!item.bar)
            return false;
        // The position is relative to whatever the pointer is over: 4 inside a child whose Left is
        // 50 is 54 on the bar. The bar's own coordinates need no change.
        if (auto* control = dynamic_cast<TControl*>(sender); control && control != this) {
            x += control->Left();
            y += control->Top();
        }
        at = DropPositionAt(x, y);
        if (at.index < 0)
            return false;
        // A palette item is being added, so it has no old place to compare with.
        if (item.bar->IsPalette)
            return true;
        // An existing item can only be moved within its own toolbar, between the bar and its
        // overflow; both lead to the same owner.
        if (ToolbarBarOf(item.bar) != owner)
            return false;
        const int length = static_cast<int>(GetToolbarCommands(owner->ToolbarIndex()).size());
        return DropAllowed(item.listIndex, at.index, length);
    };
    auto over = [this, evaluate](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
        DragItem item;
        DropPosition at;
        accept = evaluate(sender, source, x, y, item, at);
        // On a refusal or a leave the mark is hidden only if it is on this bar, so leaving one bar
        // cannot wipe the mark another has just shown.
        if (accept && state != dsDragLeave)
            ShowDropMark(this, at);
        else if (CurrentDropMark().bar == this)
            HideDropMark();
    };
    auto drop = [this, evaluate](TObject* sender, TObject* source, int x, int y) {
        DragItem item;
        DropPosition at;
        // Hidden before the list is edited, while the bar still matches the snapshot.
        if (CurrentDropMark().bar == this)
            HideDropMark();
        // Checked again at the drop itself, which also yields the final index.
        if (!evaluate(sender, source, x, y, item, at))
            return;
        DropOnToolbar(GetToolbarManager().ActiveSettings(), ToolbarBarOf(this)->ToolbarIndex(), item.id,
                      item.bar->IsPalette, item.listIndex, at.index);
        // The rebuild is only requested: done here it would destroy the very control whose handler
        // is running.
        MarkToolbarRebuildPending();
    };
    // An item let go outside its toolbar (not with Escape) leaves the toolbar.
    auto started = [](TObject* sender, TDragObject*& object) {
        if (auto* control = dynamic_cast<TControl*>(sender)) {
            // Replaces, and so frees, the object of the previous drag, which is over by now.
            dragObject = std::make_unique<TCommandBarDragObject>(control);
            object = dragObject.get();
            MarkDragSource(sender, true);
        }
    };
    auto ended = [](TObject* sender, TObject* target, int, int) {
        MarkDragSource(sender, false);
        HideDropMark();
        // A target took the item and its drop handler has already edited the list.
        if (target)
            return;
        const DragItem item = DragItemOf(sender);
        TCommandBar* owner = ToolbarBarOf(item.bar);
        if (!owner || item.bar->IsPalette || !CustomizeMode || owner->ToolbarIndex() != SelectedToolbar)
            return;
        // A negative key state means Escape is held down: the drag was cancelled, so the item
        // stays.
        if (GetKeyState(VK_ESCAPE) < 0)
            return;
        POINT cursor{};
        GetCursorPos(&cursor);
        // Let go over its own toolbar but not accepted, as on its old place: the item stays.
        if (InsideBarOnScreen(owner, cursor) || InsideBarOnScreen(owner->OverflowBar, cursor))
            return;
        RemoveFromToolbar(GetToolbarManager().ActiveSettings(), owner->ToolbarIndex(), item.listIndex);
        MarkToolbarRebuildPending();
    };
    OnDragOver = over;
    OnDragDrop = drop;
    for (const auto& child : owned_) {
        child->OnDragOver = over;
        child->OnDragDrop = drop;
        if (sources) {
            child->OnStartDrag = started;
            child->OnEndDrag = ended;
        }
    }
}

bool TCommandBar::OverflowHasItems() const { return OverflowBar && !OverflowBar->owned_.empty(); }

// Rebuilds the bar from list, beginning at start. Bit 1 of flags keeps the present bounds and bit
// 2 marks the palette; rows may be INT_MAX for as many as needed. The old controls are destroyed,
// so no pointer to a child may be kept across this call.
void TCommandBar::Populate(const std::vector<CommandId>& list, int start, int flags, int toolbar, int rows, int width) {
    // Before the children go, since a visible hint belongs to one of them.
    CancelExtHint();
    ClearChildren();
    const bool palette = (flags & 2) != 0;
    const bool autoDrag = (Customizable && CustomizeMode && toolbar == SelectedToolbar) || palette;
    const TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    CommandBarPort& env = CommandBarEnvironment();
    // A toolbar of the band gives its buttons extended hints when the layout's advanced tooltips
    // are on (never Help's), so its short hints then leave the hot key to the extended one.
    if (dynamic_cast<TCommandBarBand*>(Parent()))
        ExtendedHints = layout.AdvancedTooltips && toolbar != kHelpToolbar;

    // Created on first need and then reused. OverflowForm and OverflowBar are plain pointers to
    // what overflowForm_ and overflowBar_ own.
    if (HasOverflow && !OverflowForm) {
        overflowForm_ = std::make_unique<TExtCommandBarForm>(this);
        overflowForm_->SetHostWindow(env.BandWindow());
        OverflowForm = overflowForm_.get();
        overflowBar_ = std::make_unique<TCommandBar>(nullptr);
        OverflowBar = overflowBar_.get();
        OverflowBar->IsOverflowBar = true;
        OverflowBar->OwnerBar = this;
        OverflowBar->SetParent(OverflowForm);
    }
    if (OverflowBar) {
        // Copied on each fill, because these settings may have changed since the overflow bar was
        // made.
        OverflowBar->Tag = Tag;
        OverflowBar->Customizable = Customizable;
        OverflowBar->OnButtonClick = OnButtonClick;
        OverflowBar->BoxWidth = BoxWidth;
        OverflowBar->CreateBox = CreateBox;
        // Bits as Paint reads them: 1 left, 2 right, 4 top, 8 bottom. The bottom line is added
        // only when no banner follows to close the box.
        int sides = AtTop() ? 3 : 7;
        if (!layout.ToolbarBanners || !HasBanner())
            sides |= 8;
        OverflowBar->BorderSides = sides;
        OverflowBar->ExtendedHints = ExtendedHints;
    }

    BarLayoutParams params;
    params.hasOverflow = HasOverflow;
    params.isOverflowBar = IsOverflowBar;
    params.customizable = Customizable;
    params.palette = palette;
    params.toolbarsAtTop = AtTop();
    params.rows = rows;
    params.width = width;
    auto boxWidth = [&](CommandId id) {
        if (palette) {
            // The palette shows a box by its caption.
            const std::u16string caption = Utf8ToWide(CommandManager().GetCommandHint(id, 0));
            HDC dc = GetDC(nullptr);
            SIZE size{};
            GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &size);
            ReleaseDC(nullptr, dc);
            // The caption with room for a drop-down arrow as wide as a scroll bar, and 10 pixels
            // more.
            return static_cast<int>(size.cx) + GetSystemMetrics(SM_CXVSCROLL) + 10;
        }
        // A caller's own measure takes precedence over the layout's widths.
        if (BoxWidth)
            return BoxWidth(id);
        return GetComboWidth(layout, toolbar, id);
    };
    const BarLayout placed = LayoutCommandBar(list, start, params, boxWidth);

    auto click = [this](TObject* sender) {
        // A hook replaces running the command altogether, so its owner decides what a click does.
        if (OnButtonClick) {
            OnButtonClick(sender);
            return;
        }
        const auto* button = dynamic_cast<TCommandBarButton*>(sender);
        // A menu button drops its menu down itself as the button comes up: running its command
        // too would drop the menu a second time once the first one closed.
        if (button && !(button->DropDownMenu && !CustomizeMode))
            CommandManager().ExecuteCommand(button->Command());
    };
    // The colour buttons' drop-downs (and the whole underline-colour and cell-shading buttons)
    // open the colour palette, except while customising.
    auto paletteClick = [this, click](TObject* sender) {
        auto* button = dynamic_cast<TCommandBarButton*>(sender);
        // Here the palette stays shut: the arrow part does nothing, and the main part acts as an
        // ordinary click.
        if (CustomizeMode || OnButtonClick || !button) {
            if (button && !button->IsArrowPart)
                click(sender);
            return;
        }
        ShowColorPalette(button);
    };
    for (const BarItemPlace& item : placed.items) {
        const CommandId id = item.id;
        // No control is made, but the room LayoutCommandBar gave it stays empty on the bar.
        if (id == -1)
            continue;
        if (IsBoxCommand(id)) {
            TControl* box = nullptr;
            if (CreateBox) {
                box = CreateBox(this, id);
            } else {
                const bool nameOnly = (Customizable && CustomizeMode) || palette;
                box = CreateCommandBarComboBox(this, id, item.listIndex, nameOnly);
            }
            // A box the callback declines to make is left out; the items after it keep their
            // places.
            if (!box)
                continue;
            // The bar takes ownership at once, so the box is freed with the other children.
            owned_.emplace_back(box);
            box->SetParent(this);
            if (auto* combo = dynamic_cast<TCommandBarComboBox*>(box)) {
                // Centred in its row at its natural height.
                const int height = combo->Height();
                // A box exactly ButtonExtent high lands on item.top; one 2 pixels higher starts 1
                // pixel above it, and so stays centred on the buttons beside it.
                const int top = item.top + (ButtonExtent + 2 * ButtonGap - height) / 2 - ButtonGap;
                combo->SetBounds(item.left, top, item.width, height);
                // A box that shows only its name has no document value to fetch.
                if (!combo->NameOnly)
                    UpdateToolbarBox(*combo);
            } else {
                box->SetBounds(item.left, item.top, item.width, ButtonExtent);
            }
            box->SetAutoDrag(autoDrag ? 1 : 0);
            // A windowed box gets its clicks itself and the bar never sees them, so taking the
            // focus is what selects the toolbar.
            if (auto* windowed = dynamic_cast<TWinControl*>(box); windowed && Customizable)
                windowed->OnEnter = [this](TObject*) { PickForCustomizing(*this); };
            boxes_.emplace_back(box, id);
            continue;
        }
        auto* button = new TCommandBarButton(nullptr);
        owned_.emplace_back(button);
        button->SetParent(this);
        button->Tag = id;
        button->ListIndex = item.listIndex;
        // No picture is stored as 0, which Render does not draw.
        button->ImageIndex = std::max(0, GetCommandImageIndex(id));
        button->LayoutLeft = item.left;
        button->SetAutoDrag(autoDrag ? 1 : 0);
        const bool split = !palette && IsSplitButtonCommand(id);
        if (id == kSeparatorCommand) {
            button->SetBounds(item.left, item.top, ArrowPartWidth, ButtonExtent);
            button->ImageWidth = ArrowGlyphWidth;
            // A separator explains itself only while it can be dragged about.
            if (CustomizeMode)
                button->Hint = CommandManager().GetCommandHint(id, ExtendedHints ? 0 : 1);
        } else {
            button->SetBounds(item.left, item.top, ButtonExtent, ButtonExtent);
            button->Hint = CommandManager().GetCommandHint(id, ExtendedHints ? 0 : 1);
        }
        // For these two commands the whole button opens the palette, not just an arrow part.
        button->OnClick = id == 12150 || id == 16180 ? TNotifyEvent(paletteClick) : TNotifyEvent(click);
        button->OnHintShow = [this](TMessage& message) {
            // While the long hint is up the answer is 1; otherwise the short hint is only moved
            // clear of the overflow.
            message.Result = IsShowingExtHint() ? 1 : 0;
            if (!message.Result)
                KeepHintBesideOverflow(*reinterpret_cast<THintInfo*>(message.LParam));
        };
        // False asks for the menu of the whole button; the arrow part of a split button asks with
        // true.
        if (IsMenuButtonCommand(id))
            button->DropDownMenu = env.DropDownMenuFor(id, false);
        if (split) {
            auto* arrow = new TCommandBarButton(nullptr);
            owned_.emplace_back(arrow);
            arrow->SetParent(this);
            arrow->Tag = id;
            // Both halves share the list index, so dragging either moves the one entry they stand
            // for.
            arrow->ListIndex = item.listIndex;
            arrow->ImageIndex = std::max(0, GetCommandImageIndex(151130));
            arrow->ImageWidth = ArrowGlyphWidth;
            arrow->IsArrowPart = true;
            arrow->LayoutLeft = item.left + ButtonExtent;
            arrow->SetBounds(item.left + ButtonExtent, item.top, ArrowPartWidth, ButtonExtent);
            arrow->Hint = button->Hint;
            arrow->OnHintShow = button->OnHintShow;
            arrow->SetAutoDrag(autoDrag ? 1 : 0);
            arrow->DropDownMenu = env.DropDownMenuFor(id, true);
            if (id == 704 || id == 705)
                arrow->OnClick = paletteClick;
            // The two halves know each other so that they are framed, pressed and repainted
            // together; both live in owned_ and are freed together.
            arrow->Partner = button;
            button->Partner = arrow;
            button->HasArrowPart = true;
        }
    }

    if (placed.overflowStart >= 0 && OverflowBar) {
        const int overflowWidth = AtTop() ? width : GetDefaultToolbarWidth(layout, toolbar);
        // The same list, taken up at the first entry that did not fit. With unlimited rows the
        // second bar can place the rest.
        OverflowBar->Populate(list, placed.overflowStart, 0, toolbar, INT_MAX, overflowWidth);
        if (!AtTop()) {
            // On a side toolbar the overflow shrinks to its rightmost item, but not below the
            // width of its banner's plain name plus 30. Only the width is reduced; the rows stay
            // as they were laid out.
            int right = 0;
            for (const auto& child : OverflowBar->owned_)
                right = std::max(right, child->Left() + child->Width());
            int narrowed = right + ButtonGap + 1;
            if (layout.ToolbarBanners) {
                const RECT monitor = env.MonitorRect();
                narrowed = std::max(narrowed,
                                    static_cast<int>(MeasureBanner(BannerWide(GetBannerText(toolbar, true, {})), monitor).cx) + 30);
            }
            if (narrowed < OverflowBar->Width())
                OverflowBar->SetBounds(OverflowBar->Left(), OverflowBar->Top(), narrowed, OverflowBar->Height());
        }
    } else if (placed.emptyOverflow && OverflowBar && !OverflowBar->owned_.empty() && toolbar != kDocumentBarToolbar) {
        // Everything fits now, so items left from an earlier fill are removed. With an empty list
        // the bar's height becomes 0.
        OverflowBar->Populate({}, 0, 0, toolbar, INT_MAX, OverflowBar->Width());
    }

    RowsUsed = placed.rowsUsed;
    if (!(flags & 1)) {
        // A bar with a set number of rows keeps that height even if fewer are used; an unlimited
        // or overflow bar takes just what it needs.
        const int n = rows == INT_MAX || IsOverflowBar ? RowsUsed : rows;
        SetBounds(Left(), Top(), width, CommandBarHeight(n, IsOverflowBar, AtTop()));
    }
    // A toolbar the user may edit, and the palette of Customize Toolbars, take part in editing by
    // dragging; the handlers do nothing unless the toolbar is selected while customising.
    if (Customizable || palette)
        WireDragging(true);
}

// Brings the existing controls in line with the program's state without rebuilding them, changing
// and repainting only buttons that differ.
void TCommandBar::UpdateStates() {
    TCommandManager& manager = CommandManager();
    CommandBarPort& env = CommandBarEnvironment();
    for (const auto& child : owned_) {
        const CommandId id = CommandOf(child.get());
        if (auto* button = dynamic_cast<TCommandBarButton*>(child.get())) {
            // While customising, buttons count as enabled so that they can be handled whatever the
            // document allows.
            bool enabled = manager.IsCommandEnabled(id) || CustomizeMode;
            std::uint8_t down = 0;
            if (button->IsArrowPart) {
                // An arrow part has no check state of its own and keeps what SetButtonDown gave
                // it.
                down = button->DownState;
                // This command's arrow stays usable even when its main button is disabled.
                if (id == 1260)
                    enabled = true;
            } else if (!CustomizeMode) {
                const std::uint8_t state = manager.GetCommandCheckState(id);
                // 1 is on and 2 mixed, which ShadePixel draws hatched; any other state counts as
                // off.
                down = state == 1 ? 1 : state == 2 ? 2 : 0;
            }
            if (enabled != button->Enabled || down != button->DownState) {
                button->Enabled = enabled;
                button->DownState = down;
                button->Invalidate();
            }
            // The hint is rebuilt each time from its base text, so the name of the step does not
            // pile up on the one before.
            if (id == 3840 || id == 3860) {
                std::string hint = manager.GetCommandHint(id, ExtendedHints ? 0 : 1);
                if (enabled && !CustomizeMode) {
                    const std::string name = env.UndoName(id == 3860);
                    if (!name.empty())
                        hint += " " + name;
                }
                button->Hint = hint;
            }
            if (id == kRowBreakCommand) {
                button->Visible = CustomizeMode;
                // The break uses what is left of its row, at most a button's width: on a bar 200
                // wide, a break at 190 becomes 7 wide. It never goes below 0.
                const int room = std::max(0, std::min(ButtonExtent, Width() - button->Left() - 3));
                button->SetBounds(button->Left(), button->Top(), room, button->Height());
            }
        } else if (id >= 200000 && id <= 300000) {
            // Null for a box made by CreateBox; such boxes are asked about and refreshed through
            // the port.
            auto* combo = dynamic_cast<TCommandBarComboBox*>(child.get());
            const bool focused = combo ? combo->HasFocus() : env.BoxFocused(child.get());
            const bool dropped = combo ? combo->HasWindow() && combo->GetDroppedDown() : env.BoxDroppedDown(child.get());
            // A changed style list must reach the style box even while it is dropped down, but not
            // while it has the focus.
            const bool styleRefresh = id == 209050 && env.StyleListChanged() && !focused;
            // A box in use is left alone, so an update does not overwrite what is being typed or
            // chosen.
            if ((!focused && !dropped) || styleRefresh) {
                child->SetEnabled(manager.IsCommandEnabled(id) || CustomizeMode);
                if (!CustomizeMode) {
                    if (combo)
                        UpdateToolbarBox(*combo);
                    else
                        env.RefreshBox(child.get(), id);
                }
            }
        }
    }
    if (HasWindow())
        Update();
    // The overflow bar is kept up to date even while hidden, so it is right when it appears.
    if (OverflowBar)
        OverflowBar->UpdateStates();
}

bool TCommandBar::OwnDropDownOpen() const {
    const CommandBarPort& env = CommandBarEnvironment();
    // Covers the items of the bar and of its overflow; the second pointer is null on a bar without
    // one.
    for (const TCommandBar* bar : {this, static_cast<const TCommandBar*>(OverflowBar)}) {
        if (!bar)
            continue;
        for (const auto& child : bar->owned_) {
            if (DropDownOwner == child.get())
                return true;
            for (const auto& [box, id] : bar->boxes_)
                if (box == child.get()) {
                    auto* combo = dynamic_cast<TCommandBarComboBox*>(box);
                    if (combo ? combo->HasWindow() && combo->GetDroppedDown() : env.BoxDroppedDown(box))
                        return true;
                }
        }
    }
    return false;
}

void TCommandBar::TrackHover() {
    if (!HasOverflow)
        return;
    CommandBarPort& env = CommandBarEnvironment();
    // Nothing may stay dropped down when the bar is hidden, a modal window disables the main one
    // or the program is in the background.
    if (!Visible || !env.MainWindowEnabled() || !env.AppActive()) {
        Collapse();
        return;
    }
    if (CustomizeMode) {
        // While customising the pointer has no say: the selected toolbar is open and the others
        // are closed, without a wait.
        if (Customizable && ToolbarIndex() == SelectedToolbar) {
            if (!Expanded)
                Expand();
        } else if (Expanded) {
            Collapse();
        }
        return;
    }
    const std::uint32_t now = env.Tick();
    const POINT cursor = env.CursorPos();
    const CommandBarPopups& popups = PopupState().state;
    // The sensitive area is the bar itself and, once expanded, also its overflow and banner, so
    // moving from one to the other does not close them.
    bool on = ContainsPoint(ScreenRect(), cursor);
    if (!on && Expanded) {
        if (OverflowBar && ContainsPoint(OverflowBar->ScreenRect(), cursor))
            on = true;
        else if (popups.bannerOwner == this && popups.bannerShown && ContainsPoint(popups.bannerArea, cursor))
            on = true;
    }
    if (!on) {
        // An open list or menu of this bar may reach outside it; the overflow must not vanish from
        // under it.
        if (OwnDropDownOpen())
            return;
        if (!Expanded) {
            // Leaving before the wait is over starts it afresh next time.
            ExpandTick = 0;
            return;
        }
        TControl* captor = MouseCaptor();
        // A button held down or a drag under way postpones the closing.
        if (captor)
            return;
        if (OverflowForm && OverflowForm->HasWindow()) {
            HWND focus = GetFocus();
            // Someone is working in a box on the overflow, even with the pointer elsewhere.
            if (focus && (focus == OverflowForm->Handle() || IsChild(OverflowForm->Handle(), focus)))
                return;
        }
        if (IsMenuOrDropDownActive()) {
            // A menu that is not this bar's own has opened, so there is no grace period.
            Collapse();
            return;
        }
        // The first beat outside only starts the clock. Started at 1000, the bar closes on the
        // first beat at 1201 or later, so brushing past the edge does not close it.
        if (!CollapseTick)
            CollapseTick = StartTick(now);
        else if (Since(CollapseTick, now) >= 201)
            Collapse();
        return;
    }
    // Coming back in time calls off the closing.
    CollapseTick = 0;
    if (Expanded || !IsCursorInside(ButtonGap))
        return;
    // Resting on a button shows its hint; the overflow would cover it. Only the bar's free
    // space (or a click on it) brings the overflow out, or, on a bar its buttons fill, any rest.
    if (CursorOnItem(cursor) && HasFreeSpace()) {
        ExpandTick = 0;
        return;
    }
    if (!ExpandTick) {
        ExpandTick = StartTick(now);
        return;
    }
    // Half a second of rest opens the overflow. If a menu, a capture or a busy document holds it
    // back, the clock keeps running and the bar opens on the first beat after that ends.
    if (Since(ExpandTick, now) >= 501 && !IsMenuOrDropDownActive() && !MouseCaptor() && !env.ActiveDocumentBusy())
        Expand();
}

// Collects the horizontal span of the visible items row by row, then sweeps each row from left to
// right looking for a gap.
bool TCommandBar::HasFreeSpace() const {
    const int pitch = std::max(ButtonExtent + ButtonGap, 1);
    // Undoes CommandBarHeight for an ordinary bar: ButtonGap + 2 plus n * pitch gives back n. At
    // least one row is assumed, so the clamp below has a valid range.
    const int rows = std::max(1, (Height() - ButtonGap - 2) / pitch);
    std::vector<std::vector<std::pair<int, int>>> spans(static_cast<std::size_t>(rows));
    for (const TControl* child : Children()) {
        if (!child->Visible)
            continue;
        const RECT r = child->BoundsRect();
        // The row comes from the item's vertical centre, so a box slightly higher or lower than
        // the buttons still falls in their row.
        const int row = std::clamp(((r.top + r.bottom) / 2 - ButtonGap - 1) / pitch, 0, rows - 1);
        spans[static_cast<std::size_t>(row)].emplace_back(r.left, r.right);
    }
    const int inner = Width() - ButtonGap - 1;
    for (auto& row : spans) {
        std::sort(row.begin(), row.end());
        int end = ButtonGap;
        for (const auto& [left, right] : row) {
            // A gap of 2 pixels or more counts: an item ending at 40 and the next starting at 42
            // leave free space.
            if (left - end >= 2)
                return true;  // the gap between two items
            // The larger value is kept, so overlapping items do not count as a gap.
            end = std::max(end, right);
        }
        // At the end of a row at least half a button must be free, as a smaller remainder is hard
        // to point at.
        if (inner - end >= ButtonExtent / 2)
            return true;
    }
    return false;
}

bool TCommandBar::CursorOnItem(POINT screen) const {
    const RECT bar = ScreenRect();
    // To the bar's own coordinates, in which the children's bounds are given.
    const POINT at{screen.x - bar.left, screen.y - bar.top};
    for (const TControl* child : Children())
        if (child->Visible && ContainsPoint(child->BoundsRect(), at))
            return true;
    return false;
}

// Also called on a bar that is already expanded, to place the overflow and the banner again;
// RefreshBanner relies on that.
void TCommandBar::Expand() {
    if (!OverflowBar)
        return;
    // Set before PaceTick, which asks NeedsTick and would otherwise leave the timer off.
    Expanded = true;
    // A click expands without a hover: the timer watches for the pointer leaving.
    PaceTick();
    const bool banners = BannersOn();
    Popups& popups = PopupState();
    if (banners) {
        // There is only one banner, so the bar that has it closes first.
        if (popups.state.bannerOwner && popups.state.bannerOwner != this)
            popups.state.bannerOwner->Collapse();
        if (!BannerWindow())
            BannerWindow() = std::make_unique<TPopupPanel>(true);
    }
    OverflowBar->RightAligned = RightAligned;
    if (AtTop() && HasWindow()) {
        // The lowest three pixels are repainted because Paint drops the bottom line, or the
        // customising frame there, while the overflow hangs below.
        RECT bottom{0, Height() - 3, Width(), Height()};
        InvalidateRect(Handle(), &bottom, FALSE);
    }
    const CommandBarPort& env = CommandBarEnvironment();
    const std::u16string bannerText = BannerWide(GetBannerText(ToolbarIndex(), CustomizeMode, env.SelectionCounts()));
    const RECT place = OverflowPlace(bannerText);
    const POINT at{place.left, place.top};
    const int width = place.right - place.left, overflowHeight = place.bottom - place.top;
    OverflowForm->SetBounds(at.x, at.y, width, overflowHeight);
    OverflowBar->SetBounds(0, 0, width, overflowHeight);
    OverflowBar->SetVisible(true);
    OverflowForm->EnsureWindow();
    OverflowBar->EnsureWindow();
    ShowWindow(OverflowBar->Handle(), SW_SHOWNA);
    // Shown without the activation a form takes when it shows.
    SetWindowPos(OverflowForm->Handle(), nullptr, at.x, at.y, width, overflowHeight,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    if (banners) {
        // Owner and text go in first: ShowBanner measures the stored text, and the banner's
        // painting looks at its owner.
        popups.state.bannerOwner = this;
        popups.state.bannerText = bannerText;
        ShowBanner({at.x, at.y, at.x + width, at.y + overflowHeight});
    }
    ExpandTick = CollapseTick = 0;
}

// Where the overflow goes on the screen. At the top it is as wide as the bar; at the side it keeps
// its own width or, when empty, the banner's text width plus 50.
RECT TCommandBar::OverflowPlace(const std::u16string& bannerText) const {
    const bool banners = BannersOn();
    const RECT monitor = CommandBarEnvironment().MonitorRect();
    const int overflowHeight = OverflowBar->Height();
    int width;
    if (AtTop())
        width = Width();
    else if (overflowHeight > 0)
        width = OverflowBar->Width();
    else
        width = banners ? static_cast<int>(MeasureBanner(bannerText, monitor).cx) + 50 : OverflowBar->Width();
    POINT at = ClientToScreenPoint({0, 0});
    if (AtTop()) {
        // The document bar's overflow moves up by one pixel, so it overlaps the bar's last line.
        at.y += Height() - (ToolbarIndex() == kDocumentBarToolbar && overflowHeight > 0 ? 1 : 0);
    } else {
        // Either way the overflow overlaps the bar by one pixel, so no gap opens between them;
        // beside a bar on the right it grows to the left.
        if (ToolbarSettings().Position() == 1)
            at.x += Width() - 1;
        else
            at.x += 1 - width;
        // Moves up to stay on the screen: on a monitor ending at 1080 an overflow 400 high with
        // banners on starts at 620 at the latest.
        at.y = std::min(static_cast<int>(at.y), static_cast<int>(monitor.bottom) - overflowHeight - 30 - (banners ? 30 : 0));
    }
    return {at.x, at.y, at.x + width, at.y + overflowHeight};
}

void TCommandBar::KeepHintBesideOverflow(THintInfo& info) const {
    // Where the overflow comes out over the buttons (a bar without free space, or one already
    // expanded), a tip starting left of its right edge and above its bottom would lie partly
    // under it: the tip goes beside it.
    if (!HasOverflow || !OverflowBar || (!Expanded && HasFreeSpace()))
        return;
    const RECT overflow = OverflowPlace(u"");
    // Only the horizontal place changes, to 2 pixels right of where the overflow is or would be.
    if (info.Position.x < overflow.right && info.Position.y < overflow.bottom)
        info.Position.x = overflow.right + 2;
}

void TCommandBar::ShowBanner(const RECT& formRect) {
    Popups& popups = PopupState();
    const RECT monitor = CommandBarEnvironment().MonitorRect();
    popups.state.bannerArea = PlaceBanner(formRect, MeasureBanner(popups.state.bannerText, monitor), monitor);
    // A bar without a banner of its own still takes over the shared window and hides it, so
    // another toolbar's text cannot stay on the screen.
    popups.state.bannerShown = HasBanner();
    if (!BannerWindow())
        return;
    if (popups.state.bannerShown)
        BannerWindow()->ShowAt(popups.state.bannerArea);
    else
        BannerWindow()->HideWindow();
}

void TCommandBar::RaiseOverflowForm() {
    if (!Expanded || !OverflowForm || !OverflowForm->HasWindow())
        return;
    // Only the stacking order changes, without taking the focus. The banner is shown again
    // afterwards so that it stays above the form.
    SetWindowPos(OverflowForm->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const CommandBarPopups& popups = PopupState().state;
    if (popups.bannerOwner == this && popups.bannerShown && BannerWindow())
        BannerWindow()->ShowAt(popups.bannerArea);
}

void TCommandBar::Collapse() {
    // Calling this on a closed bar is harmless and still cancels the hint and both waits, which
    // TrackHover relies on when the program loses the foreground.
    if (Expanded) {
        Popups& popups = PopupState();
        // Another bar may have taken the banner meanwhile; then it must stay.
        if (popups.state.bannerOwner == this) {
            if (BannerWindow())
                BannerWindow()->HideWindow();
            popups.state.bannerOwner = nullptr;
            popups.state.bannerShown = false;
        }
        if (OverflowForm && OverflowForm->HasWindow())
            ShowWindow(OverflowForm->Handle(), SW_HIDE);
        Expanded = false;
        if (AtTop() && HasWindow()) {
            RECT bottom{0, Height() - 3, Width(), Height()};
            // Brings back the bottom line that Paint left out while expanded.
            InvalidateRect(Handle(), &bottom, FALSE);
        }
    }
    CancelExtHint();
    ExpandTick = CollapseTick = 0;
}

// ---- Extended hints

void TCommandBar::StartHintTimer(TControl* control) {
    // An overflow bar's hint is kept by its owner, whose timer does the waiting.
    TCommandBar* bar = IsOverflowBar && OwnerBar ? OwnerBar : this;
    if (!bar->ExtendedHints || MouseCaptor())
        return;
    // A separator has nothing to explain except while customising.
    if (IsSeparatorControl(control) && !CustomizeMode)
        return;
    bar->HintControl = control;
    bar->HintCommand = CommandOf(control);
    bar->HintStartTick = StartTick(CommandBarEnvironment().Tick());
    // Starts the timer now that there is something to wait for.
    bar->PaceTick();
}

bool TCommandBar::IsShowingExtHint() const {
    const TCommandBar* bar = IsOverflowBar && OwnerBar ? OwnerBar : this;
    const CommandBarPopups& popups = PopupState().state;
    return popups.hintShown && popups.hintOwner == bar;
}

void TCommandBar::CancelExtHint() {
    TCommandBar* bar = IsOverflowBar && OwnerBar ? OwnerBar : this;
    // The wait is dropped even when no hint is showing; the window is hidden only if the hint on
    // it is this bar's.
    bar->HintStartTick = 0;
    Popups& popups = PopupState();
    if (popups.state.hintShown && popups.state.hintOwner == bar) {
        if (popups.hintWindow)
            static_cast<TPopupPanel*>(popups.hintWindow.get())->HideWindow();
        popups.state.hintShown = false;
        popups.state.hintOwner = nullptr;
        popups.state.hintHelpTopic = 0;
        // The help topic is withdrawn together with the hint it belonged to.
        if (HotKeyManagerExists())
            HotKeyManager().tooltipHelpId = 0;
    }
}

void TCommandBar::CheckExtHint() {
    if (IsOverflowBar)
        return;
    CommandBarPort& env = CommandBarEnvironment();
    if (IsShowingExtHint()) {
        bool over = false;
        // A control without a parent cannot be under the pointer, so its hint goes.
        if (HintControl && HintControl->Parent()) {
            const POINT p = HintControl->ScreenToClientPoint(env.CursorPos());
            over = p.x >= 0 && p.y >= 0 && p.x < HintControl->Width() && p.y < HintControl->Height();
        }
        if (!over)
            CancelExtHint();
        return;
    }
    if (HintStartTick == 0)
        return;
    // Opening a menu ends the wait for good; the pointer has to enter a button again.
    if (IsMenuOrDropDownActive()) {
        CancelExtHint();
        return;
    }
    // More than three seconds after the pointer settled. If the program is inactive or the mouse
    // captured, the hint stays due and appears once that is over.
    if (Since(HintStartTick, env.Tick()) > 3000 && env.AppActive() && !MouseCaptor())
        ShowExtHint();
}

void TCommandBar::ShowExtHint() {
    Popups& popups = PopupState();
    // The short hint gives way to the long one.
    if (App)
        App->HideHintWindow();
    // Built at the first long hint and shared by the bars after that; the viewer is created with
    // the panel as its owner.
    if (!popups.hintWindow) {
        popups.hintWindow = std::make_unique<TPopupPanel>(false);
        popups.viewer = new TRichViewer(popups.hintWindow.get());
        popups.viewer->SetParent(popups.hintWindow.get());
    }
    // The shared window changes hands, so the previous owner gives up its hint properly first.
    if (popups.state.hintOwner && popups.state.hintOwner != this)
        popups.state.hintOwner->CancelExtHint();
    int topic = 0;
    const std::u16string text = Utf8ToWide(CommandManager().GetCommandExtHint(HintCommand, topic));
    TRichViewer* viewer = popups.viewer;
    // Wraps the text at the given width and counts its lines. It changes the viewer itself, so the
    // viewer keeps the last width tried.
    auto lines = [viewer, &text](int width) {
        viewer->SetBounds(0, 0, width, viewer->Height());
        viewer->SetText(text);
        return viewer->LineCount();
    };
    const int width = NarrowHintWidth(lines);
    // The search may have ended on a width one step too narrow; this wraps the text again at the
    // chosen one before its height is taken.
    lines(width);
    const int height = 2 * viewer->Padding + viewer->LineCount() * viewer->LineHeight;
    viewer->SetBounds(0, 0, width, height);
    popups.state.hintHelpTopic = topic;
    if (HotKeyManagerExists())
        HotKeyManager().tooltipHelpId = topic;
    popups.state.hintOwner = this;
    PlaceExtHint(width, height);
    popups.state.hintShown = true;
    static_cast<TPopupPanel*>(popups.hintWindow.get())->ShowAt(popups.state.hintArea);
}

// A hint for a side toolbar stands beside the bar; otherwise it goes below the bar, or above it
// where the screen ends. The aim in both cases is to keep clear of the overflow and the banner.
void TCommandBar::PlaceExtHint(int width, int height) {
    CommandBarPort& env = CommandBarEnvironment();
    const RECT m = env.MonitorRect();
    const RECT bar = ScreenRect();
    const POINT cursor = env.CursorPos();
    const CommandBarPopups& popups = PopupState().state;
    const bool banners = BannersOn();
    const bool ownBanner = popups.bannerOwner == this && popups.bannerShown;
    RECT form{};
    if (OverflowBar)
        form = OverflowBar->ScreenRect();
    int x, y;
    if (HasOverflow && !IsPalette && !AtTop()) {
        x = ToolbarSettings().Position() == 1 ? bar.right + 3 : bar.left - width - 3;
        const bool othersToolbar = CustomizeMode && SelectedToolbar != ToolbarIndex();
        if ((banners || OverflowHasItems()) && !othersToolbar) {
            // Below whatever hangs lowest, or above the overflow when fewer than 30 pixels would
            // be left at the bottom.
            y = (ownBanner ? popups.bannerArea.bottom : form.bottom) + 3;
            if (y + height > m.bottom - 30)
                y = form.top - height - 3;
        } else {
            // Nothing drops down here that could be covered, so the hint stays level with the
            // pointer.
            y = std::min(static_cast<int>(cursor.y), static_cast<int>(m.bottom) - height - 30);
        }
    } else {
        const bool classic = ToolbarIndex() == kClassicToolbar && Classic();
        if (classic || (HasOverflow && !banners && !OverflowHasItems())) {
            x = cursor.x;
        } else {
            int across = Width();
            // A banner can be wider than its bar; the hint starts to the right of the wider one.
            if (Expanded && ownBanner)
                across = std::max(across, static_cast<int>(popups.bannerArea.right - popups.bannerArea.left));
            x = bar.left + 2 + across;
        }
        // No room on the right, so it goes to the left of the bar; the clamp to the monitor's left
        // edge below has the last word.
        if (x + width > m.right)
            x = bar.left - width - 2;
        y = bar.top;
        if (!IsPalette)
            y += Height() + 3;
        if (classic && Expanded)
            y += form.bottom - form.top;
        x = std::max(x, static_cast<int>(m.left));
        // For a bar 30 high at 900 on a monitor ending at 1080, a hint 200 high would start at 933
        // and end at 1133, past 1050, so it goes above the bar at 697.
        if (y + height > m.bottom - 30)
            y = bar.top - height - 3;
    }
    PopupState().state.hintArea = {x, y, x + width, y + height};
}

// ---- Painting

void TCommandBar::Paint(HDC dc) {
    const int w = Width(), h = Height();
    RECT all{0, 0, w, h};
    // Stock brushes stand in while the chrome brushes are not set; either kind stays with its
    // owner and is not deleted here.
    FillRect(dc, &all, BarBackgroundBrush ? BarBackgroundBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH border = ChromeBorderBrush ? ChromeBorderBrush : static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    auto fill = [dc](int l, int t, int r, int b, HBRUSH brush) {
        RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
    };
    auto fillColor = [&](int l, int t, int r, int b, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        fill(l, t, r, b, brush);
        DeleteObject(brush);
    };
    const bool top = AtTop();
    const bool overflowSomething = OverflowBar && (OverflowBar->Height() > 0 || BannersOn());
    if (BorderSides & 1)
        fill(0, 0, 1, h, border);
    if (BorderSides & 2)
        fill(w - 1, 0, w, h, border);
    // A bar at the top whose overflow or banner is out has no bottom line, so the two look like
    // one surface.
    if ((BorderSides & 8) && !(top && HasBanner() && Expanded && overflowSomething))
        fill(0, h - 1, w, h, border);
    // A three-pixel stripe marks a context toolbar on its outer edge: the upper edge at the top,
    // the left edge on the left, the right edge otherwise.
    if (IsContextToolbar && !CustomizeMode) {
        if (top)
            fillColor(0, 0, w, 3, 0x9080FF);
        else if (ToolbarSettings().Position() == 1)
            fillColor(0, 0, 3, h, 0x9080FF);
        else
            fillColor(w - 3, 0, w, h, 0x9080FF);
        if (!top && (BorderSides & 4))
            fill(0, 0, w, 1, border);
    }
    if (CustomizeMode && Customizable && ToolbarIndex() == SelectedToolbar) {
        // COLORREF order, with red in the low byte.
        const COLORREF blue = 0xFF0000, red = 0x0000FF;
        if (IsOverflowBar) {
            fillColor(0, 0, w, 2, blue);
            fillColor(0, h - 2, w, h, blue);
            fillColor(0, 0, 2, h, blue);
            fillColor(w - 2, 0, w, h, blue);
        } else if (top) {
            // One end is red, the right one or, on a right-aligned bar, the left; the Help toolbar
            // is framed in blue only.
            const bool help = ToolbarIndex() == kHelpToolbar;
            const COLORREF leftColor = RightAligned && !help ? red : blue;
            const COLORREF rightColor = RightAligned || help ? blue : red;
            fillColor(0, 0, 2, h, leftColor);
            fillColor(w - 2, 0, w, h, rightColor);
            fillColor(0, 0, w, 2, blue);
            // Left open while the overflow is out, since that bar draws its own frame below.
            if (!(Expanded && OverflowHasItems()))
                fillColor(0, h - 2, w, h, blue);
        } else {
            const bool left = ToolbarSettings().Position() == 1;
            fillColor(0, 0, w, 2, blue);
            fillColor(0, h - 2, w, h, red);
            fillColor(0, 0, 2, h, left ? blue : red);
            fillColor(w - 2, 0, w, h, left ? red : blue);
        }
    }
    // Buttons get their red format brush frame in Render. Boxes paint themselves, so the bar draws
    // the frame around them, two pixels outside their bounds.
    if (Shell().MouseMode() == MouseMode::FormatBrush && !CustomizeMode)
        for (const auto& [box, id] : boxes_)
            if (IsFormatBrushCommand(id)) {
                const RECT r = box->BoundsRect();
                fillColor(r.left - 2, r.top - 2, r.right + 2, r.top, 0x0000FF);
                fillColor(r.left - 2, r.bottom, r.right + 2, r.bottom + 2, 0x0000FF);
                fillColor(r.left - 2, r.top, r.left, r.bottom, 0x0000FF);
                fillColor(r.right, r.top, r.right + 2, r.bottom, 0x0000FF);
            }
    if (AttentionFlags() & AttentionFlag::ToolBand)
        DrawAttentionFrame(BandAround(this), this, dc);
}

void TCommandBarBand::RefreshBanner() {
    const CommandBarPopups& popups = PopupState().state;
    if (!BannersOn() || !popups.bannerOwner)
        return;
    // The text is worked out from the current selection, as Expand does it, so comparing it with
    // the stored one is enough to see a change.
    const std::u16string text = BannerWide(
        GetBannerText(popups.bannerOwner->ToolbarIndex(), CustomizeMode, CommandBarEnvironment().SelectionCounts()));
    if (text == popups.bannerText)
        return;
    // A new text may need another width and place, so the open bar is expanded again, not just
    // repainted.
    for (TCommandBar* bar : Bars)
        if (bar->Expanded)
            bar->Expand();
}

}  // namespace commands
