/*
 * Lets the user choose the toolbar background colour in a pop-up panel that a combo box opens, by
 * preset swatches, a light/dark choice and three sliders. The colour is kept in the active toolbar
 * settings, not in the controls: ControlChange writes it there at once, and UpdateControls and the
 * painting code read it back. Applying it to the program is a separate, delayed step: a change
 * sets PendingApply, and the panel's timer, the closing of the pop-up or the destruction of the
 * panel then calls ApplyPending. Esc and loss of focus in the panel's controls are passed up to
 * the pop-up, which hides and is used again at the next opening.
 */
#include "dialogs/options/GUIColor.h"

#include <algorithm>

#include "commands/CommandBar.h"
#include "commands/Toolbars.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Resample.h"
#include "platform/Keyboard.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace dialogs {

const TClass TColPaintBoxClass{"TColPaintBox", &TPaintBoxClass, &CreateComponent<TColPaintBox>, {}, {}, {}};
const TClass TGUIColorPalComboBoxClass{"TGUIColorPalComboBox", &TComboBoxClass,
                                       &CreateComponent<TGUIColorPalComboBox>, {}, {}, {}};

namespace {

constexpr UINT_PTR kApplyTimer = 1;
constexpr unsigned kApplyPeriod = 10;
constexpr unsigned long long kSettleTime = 200;
constexpr COLORREF kRed = 0x0000FF;


// Component 0 is the lowest byte, which is red in a COLORREF; component 1 of 0x00C08040 is 0x80.
int Part(std::uint32_t color, int component) { return static_cast<int>((color >> (8 * component)) & 0xFF); }

// Clears one byte and puts the clamped value in its place: 0x112233 with component 1 and value 300
// gives 0x11FF33.
std::uint32_t WithPart(std::uint32_t color, int component, int value) {
    const int shift = 8 * component;
    return (color & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << shift);
}

// The drop-down a control of the panel lives in.
TGUIColorPalForm* DropDownOf(TControl* control) {
    // The search starts at the control itself and climbs through the parents; null means it is not
    // inside a drop-down, and its messages then take their normal way.
    for (TControl* c = control; c; c = c->Parent())
        if (auto* form = dynamic_cast<TGUIColorPalForm*>(c))
            return form;
    return nullptr;
}

// Lost focus and Esc of the panel's own controls go to the drop-down.
bool HandPopupMessage(TControl* control, TMessage& message) {
    TGUIColorPalForm* form = DropDownOf(control);
    if (!form)
        return false;
    // Esc is consumed here, so the control's own handler does not see it.
    if (message.Msg == WM_KEYDOWN && message.WParam == VK_ESCAPE) {
        form->Close();
        return true;
    }
    // The pop-up is told which window gets the focus, but the result stays false because the
    // control must still process its own loss of focus.
    if (message.Msg == WM_KILLFOCUS)
        form->FocusLeft(reinterpret_cast<HWND>(message.WParam));
    return false;
}

}  // namespace

// The mask drops the top byte, so colours compare equal by their three parts alone.
std::uint32_t CurrentChromeColor() { return commands::GetToolbarManager().ActiveSettings().BackgroundColor & 0xFFFFFF; }

void SetChromeColor(std::uint32_t color) {
    commands::TToolbarSettings& layout = commands::GetToolbarManager().ActiveSettings();
    layout.BackgroundColor = color & 0xFFFFFF;
    // This stores the colour and marks the settings as changed; the toolbars follow when
    // ApplyPending calls ApplyChromeChange.
    layout.Modified = true;
}

void PaintChromeSwatch(TCanvas& canvas, const RECT& rect, std::uint32_t color, bool hovered, bool current) {
    const bool dark = commands::IsDarkColor(color);
    // The fill is the effective toolbar colour, while the dark test above uses the stored colour.
    canvas.Brush()->SetColor(static_cast<TColor>(commands::GetEffectiveToolbarColor(color)));
    canvas.FillRect(rect);
    // Four nested one-pixel frames give a border four pixels thick. The early return makes the
    // current mark win over the hover frame.
    if (current) {
        canvas.Brush()->SetColor(static_cast<TColor>(kRed));
        for (int n = 0; n < 4; ++n)
            canvas.FrameRect(RECT{rect.left + n, rect.top + n, rect.right - n, rect.bottom - n});
        return;
    }
    // When not hovered, the frame is light grey on dark colours and mid grey on light ones, so
    // that it stands out from the fill.
    canvas.Brush()->SetColor(static_cast<TColor>(hovered ? kRed : dark ? 0xF0F0F0 : 0xA0A0A0));
    canvas.FrameRect(rect);
}

// ---- TColPaintBox, the panel's radio buttons and sliders

void TColPaintBox::ControlProc(TMessage& message) {
    if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
        // The flag is kept for PaintSwatch, which picks the frame from it; the message still goes
        // on to the base class.
        Hovered = message.Msg == CM_MOUSEENTER;
        Invalidate();
    }
    TPaintBox::ControlProc(message);
}

void TGUIRadioButton::ControlProc(TMessage& message) {
    if (HandPopupMessage(this, message))
        return;
    TRadioButton::ControlProc(message);
}

void TGUITrackBar::ControlProc(TMessage& message) {
    if (HandPopupMessage(this, message))
        return;
    TTrackBar::ControlProc(message);
}

// ---- TGUIColorPal

TGUIColorPal::TGUIColorPal(TComponent* owner) : TCustomControl(owner) {
    const int side = ScaleForUi(232), margin = ScaleForUi(12), swatch = ScaleForUi(24);
    SetBounds(0, 0, side, side);
    auto change = [this](TObject* sender) { ControlChange(sender); };
    auto radio = [&](const char* caption, int top) {
        auto* button = new TGUIRadioButton(this);
        button->SetText(caption);
        button->Font.SetStyle(fsBold);
        button->SetBounds(margin, top, ScaleForUi(60), ScaleForUi(20));
        button->SetParent(this);
        button->OnClick = change;
        return button;
    };
    LightBtn = radio("Light", ScaleForUi(60));
    DarkBtn = radio("Dark", side - ScaleForUi(60) - ScaleForUi(20));

    // The slider box: three columns of 35 with equal gaps, under their headings.
    const int boxLeft = ScaleForUi(80), boxWidth = ScaleForUi(140), boxHeight = ScaleForUi(136);
    // Unscaled, the box starts at (232 - 136) / 2 = 48. Three columns take 105 of the 140 pixels,
    // and the remaining 35 divided by 4 gives gaps of 8. Paint repeats the box numbers, so both
    // places must change together.
    const int boxTop = (side - boxHeight) / 2, column = ScaleForUi(35), gap = (boxWidth - 3 * column) / 4;
    for (int i = 0; i < 3; ++i) {
        auto* slider = new TGUITrackBar(this);
        // Component ties the slider to a byte of the colour: ControlChange replaces just that
        // byte.
        slider->Component = i;
        slider->SetOrientation(trVertical);
        slider->SetBounds(boxLeft + gap + i * (column + gap), boxTop + ScaleForUi(22), column, boxHeight - ScaleForUi(28));
        slider->SetParent(this);
        slider->OnChange = change;
        Sliders[static_cast<std::size_t>(i)] = slider;
    }

    // Seven light swatches along the top, seven dark ones along the bottom.
    const int step = swatch + (side - 2 * margin - 7 * swatch) / 6;
    for (int i = 0; i < 14; ++i) {
        auto* box = new TColPaintBox(this);
        box->Color = i < 7 ? kLightChromePresets[static_cast<std::size_t>(i)]
                           : kDarkChromePresets[static_cast<std::size_t>(i - 7)];
        // Positions count back from the right edge, so the rounding remainder ends up on the left.
        // Unscaled, the step is 24 + 40 / 6 = 30: the last swatch of a row is at 196 and the first
        // at 196 - 180 = 16.
        const int left = side - margin - swatch - (6 - i % 7) * step;
        box->SetBounds(left, i < 7 ? margin : side - margin - swatch, swatch, swatch);
        box->SetParent(this);
        box->OnClick = change;
        box->OnPaint = [this, box](TObject*) { PaintSwatch(box); };
        Swatches[static_cast<std::size_t>(i)] = box;
    }
    PreviewSwatch = new TColPaintBox(this);
    const int previewSide = boxLeft - ScaleForUi(24);
    // The preview has no OnClick: it shows the current colour and cannot be chosen.
    PreviewSwatch->SetBounds(margin, (side - previewSide) / 2, previewSide, previewSide);
    PreviewSwatch->SetParent(this);
    PreviewSwatch->OnPaint = [this](TObject*) { PaintSwatch(PreviewSwatch); };
}

// A change still waiting for the timer is applied here instead of being lost with the panel.
TGUIColorPal::~TGUIColorPal() { ApplyPending(); }

void TGUIColorPal::UpdateControls() {
    // While this is false ControlChange returns at once, so setting the buttons and sliders below
    // is not taken for input by the user.
    ready_ = false;
    const std::uint32_t color = CurrentChromeColor();
    // The current colour is also remembered for its own tone, so the Light and Dark buttons can go
    // back to the last colour of each kind.
    const bool dark = commands::IsDarkColor(color);
    (dark ? DarkColor : LightColor) = color;
    DarkBtn->SetChecked(dark);
    LightBtn->SetChecked(!dark);
    for (int i = 0; i < 7; ++i) Swatches[static_cast<std::size_t>(i)]->Invalidate();
    // The sliders run upwards: each holds its part negated.
    for (int i = 0; i < 3; ++i) {
        TGUITrackBar* slider = Sliders[static_cast<std::size_t>(i)];
        // The top of a vertical track bar is its minimum, so negated values put the brighter end
        // at the top: a part of 200 becomes position -200. Dark colours use parts from 32 to 80,
        // light ones from 160 to 255.
        if (dark)
            slider->SetParams(-Part(color, i), -80, -32);
        else
            slider->SetParams(-Part(color, i), -255, -160);
        // The spacing follows the range: 48 / 3 and 95 / 6 both give about 16 intervals.
        slider->SetFrequency(dark ? 3 : 6);
    }
    for (int i = 7; i < 14; ++i) Swatches[static_cast<std::size_t>(i)]->Invalidate();
    PreviewSwatch->Invalidate();
    ready_ = true;
}

// One handler serves the radio buttons, swatches and sliders. It starts from the current colour
// and lets the sender replace all of it or, for a slider, one part.
void TGUIColorPal::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    const std::uint32_t current = CurrentChromeColor();
    std::uint32_t color = current;
    if (sender == LightBtn)
        color = LightColor;
    else if (sender == DarkBtn)
        color = DarkColor;
    for (TColPaintBox* swatch : Swatches)
        if (sender == swatch)
            color = swatch->Color;
    // Zero makes a click due at the next timer tick. A slider stores the present time instead, so
    // each move starts the wait of 200 ms again.
    LastMove = 0;
    for (TGUITrackBar* slider : Sliders)
        if (sender == slider) {
            // The position is negative, so negating it again gives the part: -(-200) = 200.
            color = WithPart(color, slider->Component, -slider->Position());
            LastMove = GetTickCount64();
        }
    // Choosing the colour already in use schedules nothing new, but LastMove has been set by now,
    // so a slider change still waiting becomes due after such a click.
    if (color == current)
        return;
    // The order matters: UpdateControls reads the stored colour, and it also swaps the slider
    // ranges when the new colour crosses between light and dark.
    SetChromeColor(color);
    UpdateControls();
    PendingApply = true;
}

void TGUIColorPal::TimerTick() {
    if (PendingApply && GetTickCount64() - LastMove > kSettleTime)
        ApplyPending();
}

void TGUIColorPal::ApplyPending() {
    if (!PendingApply)
        return;
    // The flag is cleared first, so a call that comes back here while the change is being applied
    // finds nothing to do.
    PendingApply = false;
    commands::ApplyChromeChange();
    if (OnChange)
        OnChange();
}

void TGUIColorPal::Paint(HDC) {
    const RECT area = ClientArea();
    Canvas.Brush()->SetColor(GetSysColor(COLOR_BTNFACE));
    Canvas.FillRect(area);
    Canvas.Brush()->SetColor(GetSysColor(COLOR_3DDKSHADOW));
    Canvas.FrameRect(area);
    // The slider box and its headings.
    const int side = Width(), boxLeft = ScaleForUi(80), boxWidth = ScaleForUi(140), boxHeight = ScaleForUi(136);
    // Must give the same box as the constructor, which placed the sliders inside it.
    const int boxTop = (side - boxHeight) / 2;
    Canvas.Brush()->SetColor(GetSysColor(COLOR_BTNSHADOW));
    Canvas.FrameRect(RECT{boxLeft, boxTop, boxLeft + boxWidth, boxTop + boxHeight});
    Canvas.Font()->Assign(&Font);
    Canvas.Font()->SetSize(10);
    Canvas.Font()->SetStyle(fsBold);
    Canvas.Font()->SetColor(GetSysColor(COLOR_BTNTEXT));
    // A clear brush keeps the text from painting a background behind the letters.
    Canvas.Brush()->SetStyle(bsClear);
    static const char* const kHeadings[] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        const TGUITrackBar* slider = Sliders[static_cast<std::size_t>(i)];
        // Each heading is centred over its slider from the slider's real bounds, so it follows if
        // the columns move.
        const int x = slider->Left() + (slider->Width() - Canvas.TextWidth(kHeadings[i])) / 2;
        Canvas.TextOut(x, boxTop + ScaleForUi(4), kHeadings[i]);
    }
}

void TGUIColorPal::PaintSwatch(TColPaintBox* swatch) {
    const bool preview = swatch == PreviewSwatch;
    const std::uint32_t color = preview ? CurrentChromeColor() : swatch->Color;
    const RECT rect = swatch->ClientArea();
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    // The swatch is composed off screen and copied in one step, which avoids flicker; the minimum
    // of 1 keeps the bitmap from having an empty size.
    picture.SetSize(std::max(1, static_cast<int>(rect.right)), std::max(1, static_cast<int>(rect.bottom)));
    // The preview gets neither the hover frame nor the current mark, though its colour is by
    // definition the current one.
    PaintChromeSwatch(*picture.GetCanvas(), rect, color, !preview && swatch->Hovered,
                      !preview && color == CurrentChromeColor());
    swatch->Canvas.Draw(0, 0, &picture);
}

void TGUIColorPal::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_CREATE:
        TCustomControl::ControlProc(message);
        // The timer belongs to the window, so it is set after the base class has handled the
        // creation, and again whenever the window is created anew.
        SetTimer(Handle(), kApplyTimer, kApplyPeriod, nullptr);
        timer_ = true;
        return;
    case WM_TIMER:
        if (message.WParam == kApplyTimer) {
            TimerTick();
            return;
        }
        break;
    case WM_DESTROY:
        // Applied and stopped before the base class handles the message, while the window handle
        // can still be used.
        ApplyPending();
        if (timer_)
            KillTimer(Handle(), kApplyTimer);
        timer_ = false;
        break;
    default:
        break;
    }
    TCustomControl::ControlProc(message);
}

// ---- TGUIColorPalForm

TGUIColorPalForm::TGUIColorPalForm(TGUIColorPalComboBox* combo) : TForm(nullptr), Combo(combo) {
    SetBorderStyle(bsNone);
    FormStyle = fsStayOnTop;
    Palette = new TGUIColorPal(this);
    Palette->SetParent(this);
    // The form has no border, so fitting the client area to the panel makes the panel the whole
    // visible pop-up.
    SetClientWidth(Palette->Width());
    SetClientHeight(Palette->Height());
}

// Used for Esc: unlike FocusLeft, it gives the focus back to the combo box. Hiding comes first, so
// the loss of focus that follows finds the form no longer visible and FocusLeft returns early.
void TGUIColorPalForm::Close() {
    Hide();
    KeepCaptionActive = false;
    Palette->ApplyPending();
    if (Combo && Combo->HasWindow() && Combo->IsFocusable())
        Combo->TakeFocus();
    if (Combo)
        Combo->Invalidate();
}

void TGUIColorPalForm::FocusLeft(HWND to) {
    if (!Visible || !HasWindow())
        return;
    // Focus moving between the pop-up and its own children keeps it open. A null window, meaning
    // that no window of this thread gets the focus, closes it.
    if (to && (to == Handle() || IsChild(Handle(), to)))
        return;
    // The focus has already gone elsewhere, so it is not pulled back to the combo box.
    Hide();
    KeepCaptionActive = false;
    Palette->ApplyPending();
    if (Combo)
        Combo->Invalidate();
}

void TGUIColorPalForm::FillCreateParams(TCreateParams& params) {
    TForm::FillCreateParams(params);
    // The style is replaced, not extended, so window styles chosen by the base class do not
    // survive; the extended and class styles below are added to.
    params.Style = WS_POPUP | WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    params.ClassStyle |= CS_DROPSHADOW;
}

void TGUIColorPalForm::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_MOUSEACTIVATE:
        // A mouse click works on the panel without activating the pop-up.
        message.Result = MA_NOACTIVATE;
        return;
    case WM_NCACTIVATE:
        // Forces the active look of the frame even when the window is being deactivated.
        message.WParam = TRUE;
        break;
    case WM_KEYDOWN:
        if (message.WParam == VK_ESCAPE) {
            Close();
            return;
        }
        break;
    case WM_KILLFOCUS:
        // The base class finishes with the message before FocusLeft may hide the form.
        TForm::ControlProc(message);
        FocusLeft(reinterpret_cast<HWND>(message.WParam));
        return;
    default:
        break;
    }
    TForm::ControlProc(message);
}

// ---- TGUIColorPalComboBox

TGUIColorPalComboBox::TGUIColorPalComboBox(TComponent* owner) : TComboBox(owner) {
    SetStyle(csOwnerDrawFixed);
    DropDownForm = new TGUIColorPalForm(this);
    DropDownForm->Palette->OnChange = [this]() { Invalidate(); };
}

TGUIColorPalComboBox::~TGUIColorPalComboBox() {
    // Destroying the combo box with the pop-up open goes past Close and FocusLeft, so the caption
    // flag is cleared here.
    if (DropDownForm->Visible)
        KeepCaptionActive = false;
    // The form was created without an owner, so it is deleted here. Its panel may still apply a
    // change and call OnChange, which uses this combo box; that works because the deletion happens
    // inside this destructor.
    delete DropDownForm;
}

void TGUIColorPalComboBox::Loaded() {
    TComboBox::Loaded();
    // Set again because loading the form may have brought in another style, and DrawEditArea
    // depends on owner drawing.
    SetStyle(csOwnerDrawFixed);
}

void TGUIColorPalComboBox::OpenPalette() {
    const POINT origin = ClientToScreenPoint(POINT{0, 0});
    int top = origin.y + Height();
    const int height = DropDownForm->Height();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The pop-up goes above the combo box when it would pass the bottom of the work area. With the
    // combo box at 1000, 24 high, a pop-up of 232 and a bottom of 1040, 1024 + 232 is too far, so
    // the top becomes 768. If the monitor query fails, it stays below.
    if (GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST), &monitor) &&
        top + height > monitor.rcWork.bottom)
        top = origin.y - height;
    DropDownForm->SetBounds(origin.x, top, DropDownForm->Width(), height);
    // The form is kept between openings, so the controls must take up the colour stored now.
    DropDownForm->Palette->UpdateControls();
    // The dialog under the pop-up keeps its active caption while the pop-up is open.
    KeepCaptionActive = true;
    DropDownForm->Show();
    SetWindowPos(DropDownForm->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(DropDownForm->Handle());
    if (HasWindow()) {
        // Posted, not sent, so the combo box leaves its own drop-down state after the message now
        // being handled has finished.
        PostMessageW(Handle(), WM_CANCELMODE, 0, 0);
        Invalidate();
    }
}

void TGUIColorPalComboBox::DropDown() {
    TComboBox::DropDown();
    OpenPalette();
}

void TGUIColorPalComboBox::ControlProc(TMessage& message) {
    if (message.Msg == CN_DRAWITEM) {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        // Just the edit area is drawn here; other items go on to the base class.
        if (item.itemState & ODS_COMBOBOXEDIT) {
            DrawEditArea(item.hDC, item.rcItem, (item.itemState & ODS_FOCUS) != 0);
            return;
        }
    }
    TComboBox::ControlProc(message);
    // Sent after the base handler, when the new window exists.
    if (message.Msg == WM_CREATE || message.Msg == CM_RECREATEWND)
        SendMessageW(Handle(), CB_SETDROPPEDWIDTH, 0, 0);
}

void TGUIColorPalComboBox::DrawEditArea(HDC dc, const RECT& rect, bool focused) {
    // The canvas borrows the device context of the draw message and must let go of it at the end,
    // since it is not valid afterwards.
    Canvas.SetHandle(dc);
    Canvas.Brush()->SetColor(Color);
    Canvas.FillRect(rect);
    // The frame lies one pixel inside the area and the colour fill two, so the frame stays visible
    // around the swatch.
    RECT frame{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    Canvas.Brush()->SetColor(GetSysColor(COLOR_BTNSHADOW));
    Canvas.FrameRect(frame);
    Canvas.Brush()->SetColor(static_cast<TColor>(commands::GetEffectiveToolbarColor(CurrentChromeColor())));
    Canvas.FillRect(RECT{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2});
    // While the pop-up is open the focus is there, so the combo box still draws itself as focused.
    if (focused || DropDownForm->Visible)
        Canvas.DrawFocusRect(rect);
    Canvas.SetHandle(nullptr);
}

// Makes the class known by name, so that a form's resource can create the combo box; call it
// before loading such a form.
void RegisterGUIColorControls() { RegisterClass(TGUIColorPalComboBoxClass); }

}  // namespace dialogs
