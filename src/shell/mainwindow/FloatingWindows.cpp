// The floating toolbar: its command lists, its window and the placement of the floating windows.
#include "shell/mainwindow/FloatingWindows.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/ScrollBarEx.h"
#include "platform/User.h"
#include "shell/documents/DocDisp.h"

namespace {

// Each command list ends with a 0 or a new-row marker splits it. Here 7 commands, the marker, 6
// commands and the closing 0 fill 15 of the 16 places; the last is zero-initialised. A longer list
// must still fit its 0 into the array.
constexpr TFloatingToolbarKind kKinds[] = {
    {37900,
     u"Select object",
     {4230, 4232, 4236, 4238, 4240, 4242, 4234, kFloatingToolbarNewRow, 4231, 4235, 4237, 4239, 4241, 4233, 0}},
};

}  // namespace

// A kind outside the table, negative ones included, falls back to entry 0, so the reference is
// valid for every input and stays so, as the table is static.
const TFloatingToolbarKind& FloatingToolbarKind(int kind) {
    return kKinds[kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kind : 0];
}

// Starts with one empty row, so commands before the first marker have somewhere to go and the
// result holds at least one row. For kind 0 it gives two rows, of 7 and 6 commands.
std::vector<std::vector<int>> FloatingToolbarRows(int kind) {
    std::vector<std::vector<int>> rows(1);
    for (std::uint32_t command : FloatingToolbarKind(kind).commands) {
        if (command == 0)
            break;
        // The marker is tested before the cast to int, so it never ends up in a row as a command.
        if (command == kFloatingToolbarNewRow)
            rows.emplace_back();
        else
            rows.back().push_back(static_cast<int>(command));
    }
    return rows;
}

// The widest row sets the width. With 24-pixel buttons and a gap of 2, the rows of 7 and 6 give 2
// + 2 + 7 * 26 = 186 by 2 * 26 + 2 + 2 = 56. The constructor steps its bars down by the same
// button plus gap, so the two must change together.
SIZE FloatingToolbarClientSize(int kind, int buttonSize, int gap) {
    const std::vector<std::vector<int>> rows = FloatingToolbarRows(kind);
    std::size_t widest = 0;
    for (const std::vector<int>& row : rows)
        widest = std::max(widest, row.size());
    const int count = static_cast<int>(rows.size());
    return SIZE{gap + 2 + static_cast<int>(widest) * (buttonSize + gap), count * (buttonSize + gap) + gap + 2};
}

// For a work area ending at 1040, a window 80 high and a menu height of 20, the lowest top is 1040
// - 80 - 20 - 5 = 935. A browse button at 1000 then gives 935, one at 600 gives 600.
POINT SelectObjectToolbarPosition(const RECT& browseButton, SIZE window, const RECT& workArea, int menuHeight) {
    const int lowest = workArea.bottom - window.cy - menuHeight - 5;
    return POINT{browseButton.right - window.cx, std::min<int>(browseButton.top, lowest)};
}

// An odd difference would leave half a pixel on each side of the glyph. For 39 and 30 the
// remainder is 1, so the side becomes 40 and the glyph has 5 pixels all round; 26 and 20 stay as
// they are.
int FullPreviewButtonSize(int button, int glyph) { return button + (button - glyph) % 2; }

// The size never shrinks, only the place moves. An item from 1900 to 1950 before a work area
// ending at 1920 gives left 1899 and width 52; 1951 is past the edge, so left becomes 1920 - 52 =
// 1868.
RECT FullPreviewBounds(const RECT& item, const RECT& workArea) {
    int left = item.left - 1, top = item.top - 1;
    const int width = item.right - item.left + 2, height = item.bottom - item.top + 2;
    if (left + width > workArea.right)
        left = std::max<int>(workArea.left, workArea.right - width);
    // Tested after the right edge, because an item may also begin left of the work area without
    // ever reaching its right side.
    if (left < workArea.left)
        left = workArea.left;
    if (top + height > workArea.bottom)
        top = std::max<int>(workArea.top, workArea.bottom - height);
    if (top < workArea.top)
        top = workArea.top;
    return RECT{left, top, left + width, top + height};
}

// --- the floating toolbar ----------------------------------------------------------------------

const TClass TFloatingToolbarClass{"TFloatingToolbar", &TFormExClass, nullptr, {}, {}, {}};

namespace {

// Set by the constructor for kind 0 and cleared by the destructor, so it does not dangle when the
// owner frees the form.
TFloatingToolbar* selectObjectToolbar = nullptr;

RECT WorkAreaOf(const RECT& near) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first. On failure the whole primary
    // screen stands in for the work area.
    info.cbSize = sizeof info;
    POINT centre{(near.left + near.right) / 2, (near.top + near.bottom) / 2};
    if (GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return work;
}

}  // namespace

TFloatingToolbar::TFloatingToolbar(TComponent* owner, int kind) : TFormEx(owner), kind_(kind) {
    const TFloatingToolbarKind& table = FloatingToolbarKind(kind);
    Caption = table.caption;
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetHelpTopic(table.helpContext);
    const int extent = commands::ButtonExtent, gap = commands::ButtonGap;
    const SIZE client = FloatingToolbarClientSize(kind, extent, gap);
    SetClientWidth(client.cx);
    SetClientHeight(client.cy);
    // The bars start one pixel below the gap and each takes a button plus a gap, so the last one
    // ends a pixel above the client's bottom edge.
    int top = gap + 1;
    for (const std::vector<int>& row : FloatingToolbarRows(kind)) {
        auto* bar = new commands::TCommandBar(this);
        bar->SetParent(this);
        bar->OnButtonClick = [this](TObject* sender) {
            const auto* button = dynamic_cast<commands::TCommandBarButton*>(sender);
            if (!button)
                return;
            // The command is read first, then the toolbar hides, and only then does the command
            // run, so it finds the browse button already released and the toolbar out of the way.
            const commands::CommandId id = button->Command();
            HideToolbar();
            commands::CommandManager().ExecuteCommand(id);
        };
        bar->SetBounds(0, top, client.cx, extent + gap);
        bar->Populate(std::vector<commands::CommandId>(row.begin(), row.end()), 0, 0, 0, 1, client.cx);
        bars_.push_back(bar);
        top += extent + gap;
    }
    if (kind == 0)
        selectObjectToolbar = this;
}

TFloatingToolbar::~TFloatingToolbar() {
    if (selectObjectToolbar == this)
        selectObjectToolbar = nullptr;
}

// place_ has to be stored before SetWindowPos: the WM_WINDOWPOSCHANGING handler overwrites the
// requested position with it while a document is open, and an old value would send the window back
// to its former place.
void TFloatingToolbar::ShowAt(POINT at) {
    place_ = at;
    EnsureWindow();
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    for (commands::TCommandBar* bar : bars_) {
        bar->EnsureWindow();
        ShowWindow(bar->Handle(), SW_SHOWNA);
    }
    SetWindowPos(Handle(), HWND_TOPMOST, at.x, at.y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateStates();
}

// Only the ShowWindow call depends on the window being visible. The release of the browse button
// and OnHidden run on every call, so a handler must bear being called again for a toolbar that is
// already hidden. Which document opened the toolbar is not remembered, so the scroll bars of all
// open documents are searched for the held part.
void TFloatingToolbar::HideToolbar() {
    if (HasWindow() && IsWindowVisible(Handle()))
        ShowWindow(Handle(), SW_HIDE);
    // The browse button that opened it comes up again.
    if (kind_ == 0 && DocDispatcherExists())
        for (model::TDoc* document : DocDispatcher().Documents())
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
                if (form->VertScrollBar && form->VertScrollBar->HeldPart() == sbpExtra2)
                    form->VertScrollBar->SetHeldPart(sbpNone);
    if (OnHidden)
        OnHidden();
}

void TFloatingToolbar::UpdateStates() {
    for (commands::TCommandBar* bar : bars_)
        bar->UpdateStates();
}

void TFloatingToolbar::MouseDownOn(HWND window) {
    if (!HasWindow() || !IsWindowVisible(Handle()))
        return;
    // A press on the toolbar or one of its child windows must leave it showing, or the bar would
    // be gone before the click could reach its button.
    if (window != Handle() && !IsChild(Handle(), window))
        HideToolbar();
}

void TFloatingToolbar::ControlProc(TMessage& message) {
    switch (message.Msg) {
        case WM_MOUSEACTIVATE:
            // The press is still delivered to the window under the mouse; only the activation is
            // refused, so the document window keeps it.
            message.Result = MA_NOACTIVATE;
            return;
        case WM_NCACTIVATE:
            message.WParam = TRUE;  // the caption always shows as active
            break;
        case WM_ACTIVATE:
            if (LOWORD(message.WParam) == WA_INACTIVE)
                HideToolbar();
            break;
        case WM_KILLFOCUS:
            HideToolbar();
            break;
        // Any move is redirected to place_, including dragging by the caption. Requests with
        // SWP_NOMOVE carry no position to correct, and with no document open the window may move.
        case WM_WINDOWPOSCHANGING:
            // It keeps its place beside the browse button while a document is open.
            if (auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
                pos && !(pos->flags & SWP_NOMOVE) && DocDispatcherExists() && !DocDispatcher().Documents().empty()) {
                pos->x = place_.x;
                pos->y = place_.y;
            }
            break;
        case WM_CLOSE:
            // Closing only hides: returning without the inherited handling keeps the form for the
            // next showing.
            HideToolbar();
            message.Result = 0;
            return;
        default:
            break;
    }
    TFormEx::ControlProc(message);
}

TFloatingToolbar* SelectObjectToolbar() { return selectObjectToolbar; }

void DestroySelectObjectToolbar() { delete selectObjectToolbar; }

// Presses on captions and borders arrive as the WM_NC messages, so they are tested too. This only
// looks at the message and does not swallow it; the press still goes on to its window.
void FloatingWindowsMessage(const MSG& message) {
    if (!selectObjectToolbar)
        return;
    if (message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN || message.message == WM_MBUTTONDOWN ||
        message.message == WM_NCLBUTTONDOWN || message.message == WM_NCRBUTTONDOWN)
        selectObjectToolbar->MouseDownOn(message.hwnd);
}

bool ShowSelectObjectToolbar() {
    docwindow::TDocForm* window = docwindow::ActiveDocForm();
    if (!window || !window->VertScrollBar || !window->VertScrollBar->HasWindow())
        return false;
    RECT button = window->VertScrollBar->PartRect(sbpExtra2);
    // Maps two points, the rectangle's top-left and bottom-right corners, from the scroll bar's
    // client area to the screen.
    MapWindowPoints(window->VertScrollBar->Handle(), nullptr, reinterpret_cast<POINT*>(&button), 2);
    // The result of new is not stored here, because the constructor enters the form in
    // selectObjectToolbar, which is dereferenced just below.
    if (!selectObjectToolbar)
        new TFloatingToolbar(App ? static_cast<TComponent*>(App->MainWindowForm) : nullptr, 0);
    TFloatingToolbar& toolbar = *selectObjectToolbar;
    // The window must exist before its frame is measured, since the placement needs the outer size
    // with caption and border, not the client size.
    toolbar.EnsureWindow();
    RECT frame{};
    GetWindowRect(toolbar.Handle(), &frame);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    toolbar.ShowAt(SelectObjectToolbarPosition(button, size, WorkAreaOf(button), GetSystemMetrics(SM_CYMENU)));
    // The button that opened it stays down while it shows.
    window->VertScrollBar->SetHeldPart(sbpExtra2);
    return true;
}

// --- hover previews ------------------------------------------------------------------------------

const TClass TFullListPreviewButtonFormClass{"TFullListPreviewButtonForm", &TFormClass, nullptr, {}, {}, {}};
const TClass TFullListPreviewFormClass{"TFullListPreviewForm", &TFormClass, nullptr, {}, {}, {}};

namespace {

constexpr commands::CommandId kFullPreviewGlyph = 1000000024;
// Not owned: a provider has to be removed before it is destroyed. The order of registration
// decides which one is asked first.
std::vector<THoverPreviewProvider*> previewProviders;
TFullListPreviewButtonForm* previewButton = nullptr;
TFullListPreviewForm* previewWindow = nullptr;

void FrameClient(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &client, frame);
}

// A form without controls of its own paints its client area itself.
template <typename Form>
void PaintOwnClient(Form& form, TMessage& message) {
    // A device context passed in WParam is painted on directly. Otherwise BeginPaint and EndPaint
    // are needed to validate the update region; without them Windows would keep sending WM_PAINT.
    if (auto given = reinterpret_cast<HDC>(message.WParam)) {
        form.PaintClient(given);
    } else {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(form.Handle(), &paint);
        form.PaintClient(dc);
        EndPaint(form.Handle(), &paint);
    }
    message.Result = 0;
}

bool Showing(TForm* form) { return form && form->HasWindow() && IsWindowVisible(form->Handle()); }

}  // namespace

void AddHoverPreviewProvider(THoverPreviewProvider* provider) {
    if (provider && std::find(previewProviders.begin(), previewProviders.end(), provider) == previewProviders.end())
        previewProviders.push_back(provider);
}

void RemoveHoverPreviewProvider(THoverPreviewProvider* provider) {
    previewProviders.erase(std::remove(previewProviders.begin(), previewProviders.end(), provider),
                           previewProviders.end());
    // The button must let go of the provider as well, or a later click would open a preview
    // through a pointer no longer registered.
    if (previewButton && previewButton->Provider == provider) {
        previewButton->HideButton();
        previewButton->Provider = nullptr;
    }
}

TFullListPreviewButtonForm::TFullListPreviewButtonForm(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsNone);
    // 26 pixels at 96 dots per inch, odd or even like the 20-pixel glyph, so that the glyph
    // sits centred to the pixel.
    const int size = FullPreviewButtonSize(ScaleToScreenDpi(26), ScaleToScreenDpi(20));
    SetClientWidth(size);
    SetClientHeight(size);
    bar_ = new commands::TCommandBar(this);
    bar_->SetParent(this);
    // The bar leaves one pixel free on every side, where PaintClient draws the frame.
    bar_->SetBounds(1, 1, size - 2, size - 2);
    bar_->OnButtonClick = [this](TObject*) { OpenPreview(); };
    bar_->Populate({kFullPreviewGlyph}, 0, 0, 0, 1, size - 2);
    if (TControl* button = bar_->FindCommandControl(kFullPreviewGlyph))
        button->Hint = "Full preview";
    previewButton = this;
}

TFullListPreviewButtonForm::~TFullListPreviewButtonForm() {
    if (previewButton == this)
        previewButton = nullptr;
}

void TFullListPreviewButtonForm::ShowAt(POINT at) {
    EnsureWindow();
    bar_->EnsureWindow();
    ShowWindow(bar_->Handle(), SW_SHOWNA);
    SetWindowPos(Handle(), HWND_TOPMOST, at.x, at.y, Width(), Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void TFullListPreviewButtonForm::HideButton() {
    if (Showing(this))
        ShowWindow(Handle(), SW_HIDE);
}

void TFullListPreviewButtonForm::OpenPreview() {
    HideButton();
    // A click without a provider, or while a preview is open, only hides the button. The new form
    // enters itself in previewWindow, which keeps HoverPreviewIdle from showing the button over
    // it.
    if (!Provider || previewWindow)
        return;
    auto* window = new TFullListPreviewForm(App ? static_cast<TComponent*>(App->MainWindowForm) : nullptr, *Provider);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const POINT centre{(Item.left + Item.right) / 2, (Item.top + Item.bottom) / 2};
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info))
        work = info.rcWork;
    const RECT bounds = FullPreviewBounds(Item, work);
    window->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    window->Show();
    UpdateWindow(window->Handle());
}

void TFullListPreviewButtonForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_MOUSEACTIVATE) {
        message.Result = MA_NOACTIVATE;
        return;
    }
    if (message.Msg == WM_PAINT) {
        PaintOwnClient(*this, message);  // the frame around the bar
        return;
    }
    TForm::ControlProc(message);
}

void TFullListPreviewButtonForm::PaintClient(HDC dc) {
    FrameClient(Handle(), dc);
}

// The form keeps a reference to the provider for its painting, so the provider must outlive it.
TFullListPreviewForm::TFullListPreviewForm(TComponent* owner, THoverPreviewProvider& provider)
    : TForm(owner), provider_(provider) {
    SetBorderStyle(bsNone);
    previewWindow = this;
}

TFullListPreviewForm::~TFullListPreviewForm() {
    if (previewWindow == this)
        previewWindow = nullptr;
}

void TFullListPreviewForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_PAINT) {
        PaintOwnClient(*this, message);
        return;
    }
    const bool lost = (message.Msg == WM_ACTIVATE && LOWORD(message.WParam) == WA_INACTIVE) ||
                      message.Msg == WM_KILLFOCUS;
    TForm::ControlProc(message);
    // Hiding the window can bring another loss of activation or focus into this handler;
    // releasing_ is set first so that the form is queued for freeing just once. previewWindow is
    // cleared here, so a new preview may open before this one is freed, and the destructor's
    // comparison then leaves the newer pointer alone.
    if (lost && !releasing_) {
        releasing_ = true;
        if (previewWindow == this)
            previewWindow = nullptr;  // the idle handler may show the button again
        ShowWindow(Handle(), SW_HIDE);
        FreeLater();
    }
}

void TFullListPreviewForm::PaintClient(HDC dc) {
    RECT client{};
    GetClientRect(Handle(), &client);
    // The provider gets the client area less the one-pixel border, and the frame is drawn last so
    // that it covers anything painted over the edge.
    RECT inside{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    provider_.PaintPreview(dc, inside);
    FrameClient(Handle(), dc);
}

// The order of the tests matters: an open preview comes first, then a pointer resting on the
// button, then the providers. The first provider that contains the window under the pointer and
// makes an offer wins; one that declines leaves the next to be asked.
void HoverPreviewIdle(POINT cursor) {
    if (previewProviders.empty() && !Showing(previewButton))
        return;
    if (previewWindow) {
        if (previewButton)
            previewButton->HideButton();
        return;
    }
    HWND under = WindowFromPoint(cursor);
    if (previewButton && Showing(previewButton) &&
        (under == previewButton->Handle() || IsChild(previewButton->Handle(), under)))
        return;  // the pointer went from the item to the button
    for (THoverPreviewProvider* provider : previewProviders) {
        HWND control = provider->Control();
        if (!control || !under || (under != control && !IsChild(control, under)))
            continue;
        POINT at{};
        RECT item{};
        if (!provider->Offer(cursor, at, item))
            continue;
        if (!previewButton)
            new TFullListPreviewButtonForm(App ? static_cast<TComponent*>(App->MainWindowForm) : nullptr);
        // Provider and item are replaced together at each offer, so a click opens the preview of
        // the item the button currently stands beside.
        previewButton->Provider = provider;
        previewButton->Item = item;
        previewButton->ShowAt(at);
        return;
    }
    if (previewButton)
        previewButton->HideButton();
}

TFullListPreviewButtonForm* FullPreviewButton() { return previewButton; }
TFullListPreviewForm* FullPreviewWindow() { return previewWindow; }

// Deleting null does nothing, and the destructors clear both pointers, so this may be called again
// or before either window was made.
void DestroyHoverPreviewWindows() {
    delete previewWindow;
    delete previewButton;
}
