/*
 * Offers a palette of colour buttons, the combo box that drops it down, and the dialog that edits
 * the user's colours. The palette holds one current value, and Rebuild makes its buttons from the
 * options' colour list, the special entries and that value. A click sets the value and fires
 * OnChange, on which the combo box hides the drop-down, repaints and tells its own listener. The
 * options' colour list is the shared state: its first entry stands for the automatic colour and is
 * skipped wherever colours are listed. Code that changes that list or the special entries must
 * call Rebuild for the buttons to follow.
 */
#include "dialogs/options/EditColPal.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <memory>

#include "commands/HotKeys.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Format.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Resample.h"
#include "framework/base/Utils.h"
#include "model/Colors.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/OwnerDraw.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TColorPalClass{"TColorPal", &TCustomControlClass, nullptr, {}, {}, {}};
const TClass TColorPalComboBoxClass{"TColorPalComboBox", &TComboBoxClass, &CreateComponent<TColorPalComboBox>,
                                    {}, {}, {}};

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The text of a key bound to the colour command of the palette (704 highlight, 705 font colour)
// with this colour as its value; empty when none is.
std::string ColorKeyText(int command, std::uint32_t color) {
    // Other commands have no colour list of keys, and without a key manager there is nothing to
    // look up.
    if ((command != 704 && command != 705) || !commands::HotKeyManagerExists())
        return {};
    commands::TVarCommand_Param value;
    value.number = static_cast<std::int32_t>(color);
    int line = -1;
    const int list = command == 704 ? commands::kHighlightColors : commands::kFontColors;
    const commands::HotKeyCode code = commands::HotKeyManager().FindValueKeyByValue(list, value, line);
    return code == 0 ? std::string() : commands::THotKeyManager::KeyText(code);
}

// The palette colours: the user palette without its automatic entry.
std::vector<std::uint32_t> PaletteColors() {
    // The first entry is skipped by position, whatever its value, so a list of one entry gives no
    // colours.
    const std::vector<std::uint32_t>& all = Options().ColPal;
    if (all.size() <= 1)
        return {};
    return std::vector<std::uint32_t>(all.begin() + 1, all.end());
}

// The automatic colour is resolved at each call, so it follows the active palette. Other values
// lose their top byte, because a COLORREF keeps red, green and blue in the low 24 bits.
COLORREF ShownColor(std::uint32_t value) {
    if (value == kAutoColorValue)
        return model::ColorManager().ActivePalette().Color(model::ceAutoText);
    return value & 0xFFFFFF;
}

void FillSwatch(TCanvas& canvas, const RECT& square, COLORREF color) {
    canvas.Brush()->SetColor(GetSysColor(COLOR_BTNSHADOW));
    canvas.FrameRect(square);
    // The inner fill is one pixel smaller on each side, so the frame stays visible.
    RECT inner = square;
    InflateRect(&inner, -1, -1);
    canvas.Brush()->SetColor(color);
    canvas.FillRect(inner);
}

// The width of a label's text in its font, measured on the screen so that a palette not yet
// shown measures the same.
int LabelTextWidth(TLabel& label) {
    const std::u16string text = label.GetTextW();
    HDC dc = GetDC(nullptr);
    // The label's font is only lent to the screen DC. The old font must go back in before the DC
    // is released.
    HGDIOBJ old = SelectObject(dc, label.Font.GetHandle());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

}  // namespace

// ---- TColorPal -----------------------------------------------------------------------------

TColorPal::TColorPal(TComponent* owner) : TCustomControl(owner) {
    // The separator, the label and the add button are made once and only moved, shown or hidden by
    // Rebuild. The colour buttons are replaced each time.
    Separator = new TBevel(this);
    Separator->SetParent(this);
    Separator->SetShape(bsTopLine);
    Separator->SetVisible(false);
    CustomLbl = new TLabel(this);
    CustomLbl->SetParent(this);
    CustomLbl->SetTextW(u"Custom color:");
    CustomLbl->SetVisible(false);
    AddBtn = new TSpeedButton(this);
    AddBtn->SetParent(this);
    AddBtn->SetFlat(true);
    AddBtn->DropDownArrow = false;
    AddBtn->Hint = "Permanently add the custom color to the color palette for later use";
    AddBtn->OnDrawGlyph = [this](TObject*, const RECT& rect, POINT offsets) {
        // An odd width gives the arrow a single-pixel tip on its centre line.
        int a = ScaleToScreenDpi(7);
        if (a % 2 == 0)
            ++a;
        const int h = a / 2 + 1;
        const int left = (rect.left + rect.right - a) / 2 + offsets.x;
        const int top = (rect.top + rect.bottom - h) / 2 + offsets.y;
        AddBtn->Canvas.Brush()->SetColor(GetSysColor(COLOR_BTNTEXT));
        // Draws an upward triangle row by row, each row two pixels wider than the one above. For a
        // = 7 there are h = 4 rows of 1, 3, 5 and 7 pixels.
        for (int r = 0; r < h; ++r)
            AddBtn->Canvas.FillRect({left + a / 2 - r, top + r, left + a / 2 + r + 1, top + r + 1});
        return 0;
    };
    AddBtn->OnClick = [this](TObject*) { AddCustomColorClick(); };
    AddBtn->SetVisible(false);
}

TColorPal::~TColorPal() = default;

// The custom slot appears only for a value that no other button can show. A mixed value is no
// colour at all, and a value found in the palette or in a visible special entry already has its
// button. A hidden special entry does not count.
bool TColorPal::CustomSlotShown() const {
    if (Value == kMixedColorValue)
        return false;
    const std::vector<std::uint32_t> colors = PaletteColors();
    if (std::find(colors.begin(), colors.end(), Value) != colors.end())
        return false;
    for (int k = 0; k < 2; ++k)
        if (SpecialShown[k] && SpecialValue[k] == Value)
            return false;
    return true;
}

// The mixed value doubles as the answer for a button that carries no colour.
std::uint32_t TColorPal::ButtonValue(const TSpeedButton* button) const {
    for (const auto& [b, v] : values_)
        if (b == button)
            return v;
    return kMixedColorValue;
}

// Makes a button that picks a colour. It goes into two lists: values_ links it to its colour for
// clicks and the pressed state, and made_ marks it for deletion at the next Rebuild.
TSpeedButton* TColorPal::MakeButton(int left, int top, int width, int height, std::uint32_t value) {
    auto* button = new TSpeedButton(this);
    button->SetParent(this);
    button->SetFlat(true);
    button->SetBounds(left, top, width, height);
    button->OnClick = [this, button](TObject*) { ColorButtonClick(button); };
    values_.emplace_back(button, value);
    made_.push_back(button);
    return button;
}

// Lays the palette out from top to bottom: special entries, rows of eight colours, the optional
// custom row, then the two command buttons. The size is computed before any button is made because
// the bottom row is placed from the height. With u = 21, one special entry, 40 colours and no
// custom slot, the width is 8 * 21 + 14 = 182 and the height 25 + 105 + 25 + 14 = 169.
void TColorPal::Rebuild() {
    const int u = ScaleForUi(21);
    const std::vector<std::uint32_t> colors = PaletteColors();
    const int n = static_cast<int>(colors.size());
    // Rounds up, so a started row counts in full: 40 colours take 5 rows and 41 take 6.
    const int rows = (n + 7) / 8;
    int shown = 0;
    for (bool s : SpecialShown)
        shown += s ? 1 : 0;
    const int c = CustomSlotShown() ? 1 : 0;
    const int width = 8 * u + 14;
    // A custom slot adds one row plus 2 * u / 3 for the gap with the separator. With u = 21 that
    // is 21 + 14 = 35 more pixels.
    const int height = shown * (u + 4) + (rows + c) * u + c * (2 * u / 3) + (u + 4) + 14;
    SetBounds(Left(), Top(), width, height);

    // The old buttons go first, and then every list and pointer that names them is cleared, so
    // that nothing can reach a deleted button.
    for (TSpeedButton* old : made_)
        delete old;
    made_.clear();
    values_.clear();
    ColorButtons.clear();
    SpecialButton[0] = SpecialButton[1] = nullptr;
    MoreBtn = CustomizeBtn = nullptr;

    // Counts the visible entries, so a hidden first entry leaves no gap above the second.
    int k = 0;
    for (int entry = 0; entry < 2; ++entry) {
        if (!SpecialShown[entry])
            continue;
        TSpeedButton* button = MakeButton(7, 7 + k * (u + 4), 8 * u, u + 4, SpecialValue[entry]);
        SpecialButton[entry] = button;
        // The handler captures the entry's index and reads colour and caption when it paints, so
        // later changes to them show at the next repaint.
        button->OnDrawGlyph = [this, entry, button](TObject*, const RECT& rect, POINT) {
            TCanvas& canvas = button->Canvas;
            const int e = GetSystemMetrics(SM_CXEDGE);
            RECT frame = button->ClientArea();
            InflateRect(&frame, -e, -e);
            canvas.Brush()->SetColor(GetSysColor(COLOR_BTNSHADOW));
            canvas.FrameRect(frame);
            RECT inner = frame;
            InflateRect(&inner, -1, -1);
            // The swatch is a square as high as the frame's inside less an edge above and below.
            // The caption is centred in the space to its right.
            const int side = (inner.bottom - inner.top) - 2 * e;
            const RECT swatch{inner.left + e, inner.top + e, inner.left + e + side, inner.top + e + side};
            // The "any colour" entry has no single colour to show, so it gets its caption without
            // a swatch.
            if (SpecialColor[entry] != kAnyColorValue)
                FillSwatch(canvas, swatch, ShownColor(SpecialColor[entry]));
            canvas.Brush()->SetStyle(bsClear);
            canvas.Font()->SetColor(GetSysColor(COLOR_BTNTEXT));
            const std::u16string& text = SpecialCaption[entry];
            const int left = swatch.right, right = inner.right;
            const int x = left + (right - left - canvas.TextWidthW(text)) / 2;
            const int y = (inner.top + inner.bottom - canvas.TextHeight()) / 2;
            canvas.TextOutW(x, y, text);
            (void)rect;
            return 0;
        };
        button->Hint = entry == 0 && SpecialCaption[entry] == u"Auto" ? "Auto" : "";
        // Only the first special entry is looked up for a key. A key found replaces the whole
        // hint, while the colour buttons below show the name with the key in brackets.
        if (entry == 0) {
            const std::string key = ColorKeyText(CommandId, SpecialValue[0]);
            if (!key.empty())
                button->Hint = key;
        }
        ++k;
    }
    // Gives a button its swatch and hint. The colour comes from ButtonValue, so the button must
    // already be in values_, which MakeButton sees to.
    auto paintColor = [this](TSpeedButton* button) {
        button->OnDrawGlyph = [this, button](TObject*, const RECT&, POINT) {
            const int side = ScaleForUi(15);
            const RECT area = button->ClientArea();
            const int left = (area.left + area.right - side) / 2, top = (area.top + area.bottom - side) / 2;
            FillSwatch(button->Canvas, {left, top, left + side, top + side}, ShownColor(ButtonValue(button)));
            return 0;
        };
        button->Hint = model::TColorManager::GetColorName(ButtonValue(button));
        const std::string key = ColorKeyText(CommandId, ButtonValue(button));
        if (!key.empty())
            button->Hint = FormatArgs("%s (%s)", button->Hint, key);
    };
    for (int i = 0; i < n; ++i) {
        // i % 8 is the column and i / 8 the row. With u = 21 and one special entry, colour 10 is
        // in column 2 of row 1, at left 7 + 42 = 49 and top 7 + 25 + 21 = 53.
        TSpeedButton* button =
            MakeButton(7 + (i % 8) * u, 7 + shown * (u + 4) + (i / 8) * u, u, u, colors[static_cast<std::size_t>(i)]);
        paintColor(button);
        ColorButtons.push_back(button);
    }
    const int labelWidth = LabelTextWidth(*CustomLbl);
    if (c) {
        // Rounds the label's width plus its margins up to whole columns, so the slot lines up with
        // the colours above. With u = 21 and a label of 70 pixels, (70 + 14 + 20) / 21 = 4
        // columns, and the slot starts at 7 + 84 = 91.
        const int slotLeft = 7 + (labelWidth + 14 + u - 1) / u * u;
        // Half a button of space stays free above the slot, and the separator is set into that
        // gap.
        const int slotTop = 7 + shown * (u + 4) + ((n - 1) / 8 + 1) * u + u / 2;
        TSpeedButton* slot = MakeButton(slotLeft, slotTop, u, u, Value);
        paintColor(slot);
        ColorButtons.push_back(slot);
        Separator->SetBounds(7, slotTop - u / 4 - 1, width - 14, 2);
        CustomLbl->SetBounds(14, slotTop + (u - 14) / 2, labelWidth, 14);
        AddBtn->SetBounds(slotLeft + u, slotTop, u, u);
    }
    Separator->SetVisible(c == 1);
    CustomLbl->SetVisible(c == 1);
    AddBtn->SetVisible(c == 1);

    const int half = (width - 14) / 2;
    // The two command buttons are made by hand and not by MakeButton: they carry no colour and
    // must stay out of values_, or a click would set a value.
    MoreBtn = new TSpeedButton(this);
    MoreBtn->SetParent(this);
    MoreBtn->SetFlat(true);
    MoreBtn->SetTextW(u"More Colors...");
    MoreBtn->SetBounds(7, height - (u + 4) - 7, half, u + 4);
    MoreBtn->OnClick = [this](TObject*) { MoreColorsClick(); };
    made_.push_back(MoreBtn);
    CustomizeBtn = new TSpeedButton(this);
    CustomizeBtn->SetParent(this);
    CustomizeBtn->SetFlat(true);
    CustomizeBtn->SetTextW(u"Customize...");
    CustomizeBtn->SetBounds(half + 7, height - (u + 4) - 7, half, u + 4);
    CustomizeBtn->OnClick = [this](TObject*) { CustomizeClick(); };
    made_.push_back(CustomizeBtn);

    // The new buttons start without a pressed state, so it is set again from the value.
    UpdateButtonStates();
    // The owning form takes its size from the palette here, so the call comes after the bounds are
    // final.
    if (OnResize)
        OnResize(this);
}

void TColorPal::UpdateButtonStates() {
    for (const auto& [button, value] : values_)
        button->SetDown(value == Value);
}

// Leaves the buttons in place, so a custom slot stays visible after another colour is picked,
// until the next Rebuild.
void TColorPal::ColorButtonClick(TSpeedButton* button) {
    Value = ButtonValue(button);
    UpdateButtonStates();
    if (OnChange)
        OnChange(this);
}

void TColorPal::AddCustomColorClick() {
    // The slot may still be on screen after a palette colour was clicked. The test uses the
    // current value, so a colour that is already there is not added twice.
    if (!CustomSlotShown())
        return;
    Options().ColPal.push_back(Value);
    // With the automatic entry in front, the added colour now has a place in the grid, so the
    // custom row disappears.
    Rebuild();
    if (OnPaletteChanged)
        OnPaletteChanged(this);
}

void TColorPal::MoreColorsClick() {
    TColorDialog dialog(nullptr);
    dialog.Color = static_cast<TColor>(Options().MoreCols);
    const bool ok = dialog.Execute();
    // Done on Cancel too, because the colour dialog took the focus in either case.
    if (OnRestoreFocus)
        OnRestoreFocus(this);
    if (!ok)
        return;
    Options().MoreCols = static_cast<std::int32_t>(dialog.Color);
    // The colour becomes the current value without joining the palette. If no button shows it yet,
    // Rebuild gives it the custom slot, from which it can be added for good.
    Value = static_cast<std::uint32_t>(dialog.Color) & 0xFFFFFF;
    Rebuild();
    if (OnChange)
        OnChange(this);
    // A palette can also stand without a combo box.
    if (ComboBox)
        ComboBox->Invalidate();
}

void TColorPal::CustomizeClick() {
    EditCustomColors();
    // Runs after Cancel as well, since the result of the editor is not reported here.
    Rebuild();
    if (OnRestoreFocus)
        OnRestoreFocus(this);
    if (OnPaletteChanged)
        OnPaletteChanged(this);
}

void TColorPal::Paint(HDC) {
    Canvas.Brush()->SetColor(GetSysColor(COLOR_BTNFACE));
    const RECT area = ClientArea();
    Canvas.FillRect(area);
    Canvas.Brush()->SetColor(GetSysColor(COLOR_3DDKSHADOW));
    Canvas.FrameRect(area);
}

// ---- TColorPalForm -------------------------------------------------------------------------

TColorPalForm::TColorPalForm(TComponent* owner) : TForm(owner) {
    // A borderless window that stays on top and is exactly as large as its palette. It listens to
    // the palette's resize event, so each Rebuild also resizes the window.
    SetBorderStyle(bsNone);
    FormStyle = fsStayOnTop;
    Palette = new TColorPal(this);
    Palette->SetParent(this);
    Palette->OnResize = [this](TColorPal*) { FitToPalette(); };
    Palette->OnRestoreFocus = [this](TColorPal*) { RestoreOwnerFocus(); };
}

void TColorPalForm::FitToPalette() {
    Palette->MoveTo(0, 0);
    SetClientWidth(Palette->Width());
    SetClientHeight(Palette->Height());
}

void TColorPalForm::RestoreOwnerFocus() {
    // The owning dialog first; a gallery of no dialog gives the focus back to where typing goes
    // on: the active document's window, else the main window.
    auto take = [](TWinControl* control) {
        // A control without a window, or one that can't take the focus, is passed over, and the
        // next candidate gets its turn.
        if (!control || !control->HasWindow() || !control->IsFocusable())
            return false;
        control->TakeFocus();
        return true;
    };
    if (take(dynamic_cast<TWinControl*>(OwnerComponent)) || take(docwindow::ActiveDocForm()))
        return;
    take(App ? App->MainWindowForm : nullptr);
}

void TColorPalForm::FillCreateParams(TCreateParams& params) {
    TForm::FillCreateParams(params);
    // The style is replaced, not extended, so nothing of a normal form's frame remains. The
    // extended and class styles are only added to.
    params.Style = WS_POPUP | WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    params.ClassStyle |= CS_DROPSHADOW;
}

void TColorPalForm::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE:
        // A click on the palette must not activate it, or the window beneath would lose its
        // activation.
        m.Result = MA_NOACTIVATE;
        return;
    case WM_NCACTIVATE:
        // The frame is always treated as active, whatever Windows passes in.
        m.WParam = TRUE;
        break;
    case WM_KEYDOWN:
        if (m.WParam == VK_ESCAPE) {
            Hide();
            return;
        }
        break;
    case WM_KILLFOCUS:
        // The base class handles the loss of focus before the window is hidden. Hiding is what
        // closes the drop-down when the user clicks elsewhere.
        TForm::ControlProc(m);
        Hide();
        return;
    default: break;
    }
    TForm::ControlProc(m);
}

// ---- TColorPalComboBox ---------------------------------------------------------------------

TColorPalComboBox::TColorPalComboBox(TComponent* owner) : TComboBox(owner) {
    SetStyle(csOwnerDrawFixed);
    // Created without an owner, so the combo box must delete it itself. OwnerComponent is set by
    // hand to the combo box's owner, which gives the focus a place to return to.
    DropDownForm = new TColorPalForm(nullptr);
    DropDownForm->OwnerComponent = owner;
    Palette = DropDownForm->Palette;
    Palette->ComboBox = this;
    Palette->OnChange = [this](TColorPal*) { PaletteChange(); };
}

TColorPalComboBox::~TColorPalComboBox() { delete DropDownForm; }

void TColorPalComboBox::Loaded() {
    TComboBox::Loaded();
    // Set again after loading, so that a style from the form's resource does not turn off the
    // custom drawing.
    SetStyle(csOwnerDrawFixed);
}

std::uint32_t TColorPalComboBox::Value() const { return Palette->Value; }

// Sets the value from code without firing OnChange. A custom slot for it appears when the palette
// is next opened, since only Rebuild makes one.
void TColorPalComboBox::SetValue(std::uint32_t value) {
    Palette->Value = value;
    Palette->UpdateButtonStates();
    Invalidate();
}

void TColorPalComboBox::PaletteChange() {
    // Hidden before the listener is told, so that the drop-down is gone if the listener opens a
    // window of its own.
    DropDownForm->Hide();
    Invalidate();
    if (OnChange)
        OnChange(this);
}

void TColorPalComboBox::OpenPalette() {
    POINT origin = HasWindow() ? ClientOrigin() : POINT{0, 0};
    // Only the position matters here: the Rebuild that follows resizes the form through the
    // palette's resize event.
    DropDownForm->SetBounds(origin.x, origin.y + Height(), DropDownForm->Width(), DropDownForm->Height());
    Palette->Rebuild();
    // The dialog under the drop-down keeps its active caption while the drop-down shows.
    KeepCaptionActive = true;
    DropDownForm->Show();
    KeepCaptionActive = false;
    // Posted and not sent, so the box ends its own drop-down state only after the current
    // notification has been handled.
    if (HasWindow())
        PostMessageW(Handle(), WM_CANCELMODE, 0, 0);
}

void TColorPalComboBox::MakeWindow(TCreateParams& params) {
    TComboBox::MakeWindow(params);
    // The box's own list is never wanted: it keeps the native width rather than one measured
    // from items it does not have.
    if (HasWindow())
        SendMessageW(Handle(), CB_SETDROPPEDWIDTH, 0, 0);
}

void TColorPalComboBox::ControlProc(TMessage& m) {
    if (m.Msg == CN_DRAWITEM) {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
        // Only the closed box's edit area is drawn here; anything else goes to the base class.
        if (item.itemState & ODS_COMBOBOXEDIT) {
            DrawEditArea(item.hDC, item.rcItem, (item.itemState & ODS_FOCUS) != 0);
            return;
        }
    }
    TComboBox::ControlProc(m);
}

void TColorPalComboBox::DropDown() {
    // The palette opens in place of the list; the list's own sizing is left out.
    OpenPalette();
}

// Paints the closed box in one of three ways. A special entry gets a square swatch and its
// caption, a plain colour a bar across the box, and a mixed value without a special entry just the
// background. In a box 100 wide and 20 high the square runs from 1 to 19, the bar from 1 to 98,
// and the caption starts at 1 + 18 + 7 = 26.
void TColorPalComboBox::DrawEditArea(HDC dc, const RECT& rect, bool focused) {
    Canvas.SetHandle(dc);
    Canvas.Brush()->SetColor(GetSysColor(COLOR_WINDOW));
    Canvas.FillRect(rect);
    const std::uint32_t value = Palette->Value;
    int special = -1;
    // The first matching entry wins when both have the same value.
    for (int k = 0; k < 2; ++k)
        if (special < 0 && Palette->SpecialShown[k] && Palette->SpecialValue[k] == value)
            special = k;
    if (value != kMixedColorValue || special >= 0) {
        const int side = (rect.bottom - rect.top) - 2;
        RECT square{rect.left + 1, rect.top + 1, rect.left + 1 + side, rect.top + 1 + side};
        // "Any colour" without a matching special entry has nothing to fill, but can still get the
        // focus frame below.
        if (value != kAnyColorValue || special >= 0) {
            COLORREF fill = special >= 0 ? ShownColor(Palette->SpecialColor[special]) : value & 0xFFFFFF;
            if (special < 0)
                square.right = rect.right - 2;
            if (special < 0 || Palette->SpecialColor[special] != kAnyColorValue)
                FillSwatch(Canvas, square, fill);
        }
        if (special >= 0) {
            Canvas.Brush()->SetStyle(bsClear);
            Canvas.Font()->Assign(&Font);
            Canvas.Font()->SetColor(GetSysColor(COLOR_WINDOWTEXT));
            Canvas.TextOutW(rect.left + 1 + side + 7, (rect.top + rect.bottom - Canvas.TextHeight()) / 2,
                            Palette->SpecialCaption[special]);
        }
        // The frame also stays while the palette is open, when the focus may have moved to it.
        if (focused || DropDownForm->Visible)
            Canvas.DrawFocusRect(rect);
    }
    // The DC belongs to the draw message, so the canvas must let go of it before returning.
    Canvas.SetHandle(nullptr);
}

void RegisterColorPalControls() { RegisterClass(TColorPalComboBoxClass); }

}  // namespace dialogs

// ---- Customize Colors ----------------------------------------------------------------------

namespace dialogs {

// The editor for the user's colours. It works on its own list, Colors, whose order is the order of
// the rows, and each change to the list ends in Fill, which rebuilds the rows and the button
// states.
const TClass TEditColPalFrmClass{"TEditColPalFrm", &TStdDlgFormClass, &CreateComponent<TEditColPalFrm>, {}, {}, {}};

void TEditColPalFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    auto button = [this](const char* name) { return dynamic_cast<TButton*>(FindComponent(this, name)); };
    NewBtn = button("NewBtn");
    EditBtn = button("EditBtn");
    DelBtn = button("DelBtn");
    UpBtn = button("UpBtn");
    DownBtn = button("DownBtn");
    RestoreBtn = button("RestoreBtn");
    // The handlers below use these controls without further checks, so none is attached unless all
    // are there.
    if (!LstBx || !NewBtn || !EditBtn || !DelBtn || !UpBtn || !DownBtn || !RestoreBtn)
        return;
    LstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        if (index < 0 || index >= static_cast<int>(Colors.size()))
            return;
        TCanvas& canvas = LstBx->Canvas;
        canvas.FillRect(rect);
        const int side = (rect.bottom - rect.top) - 2;
        const RECT square{rect.left + 1, rect.top + 1, rect.left + 1 + side, rect.top + 1 + side};
        // The brush arrives with the row's own background colour. It is saved around the swatch
        // and put back before the text is drawn.
        const COLORREF keep = canvas.Brush()->Color();
        canvas.Brush()->SetColor(ShownColor(Colors[static_cast<std::size_t>(index)]));
        canvas.FillRect(square);
        canvas.Brush()->SetColor(0);
        canvas.FrameRect(square);
        canvas.Brush()->SetColor(keep);
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOutW(rect.left + (rect.bottom - rect.top) + 7, (rect.top + rect.bottom - canvas.TextHeight()) / 2,
                        LstBx->Items.GetWide(index));
    };
    LstBx->OnClick = [this](TObject*) { UpdateButtons(); };
    LstBx->OnDblClick = [this](TObject*) { EditClick(); };
    NewBtn->OnClick = [this](TObject*) { NewClick(); };
    EditBtn->OnClick = [this](TObject*) { EditClick(); };
    DelBtn->OnClick = [this](TObject*) {
        const int at = LstBx->GetItemIndex();
        if (at < 0)
            return;
        Colors.erase(Colors.begin() + at);
        // Selects the row that moved up into the gap, or the new last row. Deleting row 4 of 5
        // selects row 3; deleting the only row gives -1, no selection.
        Fill(std::min(at, static_cast<int>(Colors.size()) - 1));
    };
    UpBtn->OnClick = [this](TObject*) { Move(-1); };
    DownBtn->OnClick = [this](TObject*) { Move(1); };
    RestoreBtn->OnClick = [this](TObject*) {
        // Restores the built-in colours in this dialog's list only; Cancel still discards them.
        Colors = BuiltInPalette();
        Fill(0);
    };
}

// Rebuilds all rows from Colors and selects one. The caller passes a row that is valid after its
// change; an empty list overrides it with no selection.
void TEditColPalFrm::Fill(int selected) {
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    for (std::uint32_t color : Colors)
        LstBx->Items.AddWide(Wide(model::TColorManager::GetColorName(color)));
    LstBx->Items.EndUpdate();
    LstBx->SetItemIndex(Colors.empty() ? -1 : selected);
    UpdateButtons();
}

void TEditColPalFrm::UpdateButtons() {
    const int count = static_cast<int>(Colors.size());
    const int at = LstBx->GetItemIndex();
    EditBtn->SetEnabled(count > 0);
    DelBtn->SetEnabled(count > 0);
    UpBtn->SetEnabled(count > 0 && at > 0);
    DownBtn->SetEnabled(count > 0 && at >= 0 && at < count - 1);
}

// Swaps the selected colour with its neighbour and keeps it selected. A move past either end does
// nothing.
void TEditColPalFrm::Move(int by) {
    const int at = LstBx->GetItemIndex();
    const int to = at + by;
    if (at < 0 || to < 0 || to >= static_cast<int>(Colors.size()))
        return;
    std::swap(Colors[static_cast<std::size_t>(at)], Colors[static_cast<std::size_t>(to)]);
    Fill(to);
}

void TEditColPalFrm::NewClick() {
    TColorDialog dialog(nullptr);
    if (!dialog.Execute())
        return;
    const std::uint32_t color = static_cast<std::uint32_t>(dialog.Color) & 0xFFFFFF;
    auto found = std::find(Colors.begin(), Colors.end(), color);
    // Computed before the push, which may invalidate the iterator. For a new colour the distance
    // is the old size, which is the index it is about to get: 5 in a list of five. A colour
    // already present is only selected.
    int at = static_cast<int>(found - Colors.begin());
    if (found == Colors.end())
        Colors.push_back(color);
    Fill(at);
}

void TEditColPalFrm::EditClick() {
    const int at = LstBx->GetItemIndex();
    if (at < 0)
        return;
    TColorDialog dialog(nullptr);
    // The dialog opens on the present colour, so the user adjusts it instead of starting afresh.
    dialog.Color = static_cast<TColor>(Colors[static_cast<std::size_t>(at)]);
    if (!dialog.Execute())
        return;
    Colors[static_cast<std::size_t>(at)] = static_cast<std::uint32_t>(dialog.Color) & 0xFFFFFF;
    Fill(at);
}

void EditCustomColors() {
    RegisterFormatDialogControls();
    RegisterClass(TEditColPalFrmClass);
    std::unique_ptr<TEditColPalFrm> form(CreateForm<TEditColPalFrm>(nullptr));
    if (!form->LstBx)
        return;
    // A copy without the automatic entry, so the user can neither move nor delete that one here.
    form->Colors = PaletteColors();
    form->Fill(0);
    if (form->RunModal() != mrOk)
        return;
    std::vector<std::uint32_t>& palette = Options().ColPal;
    // The automatic entry goes back to the front, where PaletteColors expects to skip it. Two
    // edited colours therefore make a list of three.
    palette.assign(1, kAutoColorValue);
    palette.insert(palette.end(), form->Colors.begin(), form->Colors.end());
}

}  // namespace dialogs
