/*
 * Implements top-level, dialog and MDI forms over Windows windows, from reading their resources to
 * closing them. A form is constructed, filled by ReadResources, scaled from its design text height
 * to the screen's, and gets its window when it is first needed. ControlProc then receives the
 * messages and leads to the showing, focus, menu and closing code, much of which runs through
 * messages the form sends itself. The forms share the application's form list, activated form and
 * modal stack, and a focus counter that tells code whether a handler moved the focus while a
 * message was being sent.
 */
#include "framework/forms/Forms.h"

#include <algorithm>
#include <vector>

#include "framework/App.h"
#include "framework/base/Utils.h"
#include "framework/Dragging.h"
#include "framework/forms/FormReader.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/TextScaling.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/Threads.h"

// Raised by RecordFocus at each focus move. Code that sends a message compares it before and after
// to learn whether a handler moved the focus; RunModal puts the old value back at its end.
std::uint32_t FocusChangeCount = 0;
// While false, ControlProc swallows WM_ACTIVATE, WM_SETFOCUS and WM_KILLFOCUS, so the focus can
// pass without the forms reacting.
bool FocusMovesFollowed = true;
// In pixels; 0 means not measured yet.
int ScreenTextHeight = 0;
// While true, forms are told to draw their captions as active even when they lose activation.
bool KeepCaptionActive = false;
// Called by RunModal when no message is queued; returning true ends the modal run with mrCancel.
std::function<bool(TForm* form)> ModalIdleHook;

namespace {

// The ordinals are cast straight to the enum types below, so the order of the names here and in
// the next two tables must match the enum or bit order, and the counts must match the tables.
const char* const kFormStyleNames[] = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
const TEnumInfo FormStyleEnum{kFormStyleNames, 4};
const char* const kBorderStyleNames[] = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const TEnumInfo BorderStyleEnum{kBorderStyleNames, 6};
const char* const kBorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
const TEnumInfo BorderIconEnum{kBorderIconNames, 4};

TPropInfo FormOrdinal(const char* name, TTypeKind kind, const TEnumInfo* type, int width,
                      std::int32_t (*get)(TObject*, int), void (*set)(TObject*, std::int32_t, int)) {
    TPropInfo prop{name, kind};
    prop.Width = width;
    prop.Signed = kind == TTypeKind::Integer;
    prop.Enum = type;
    prop.GetOrd = get;
    prop.SetOrd = set;
    return prop;
}

// Windows' class style that aligns the window on a byte boundary; no effect here, kept for the record.
constexpr UINT kByteAlignWindow = 0x2000;

TForm* AsForm(TObject* o) { return static_cast<TForm*>(o); }

// Borders, style and client sizes go through setters because a change may have to rebuild or
// resize the window; plain fields are bound directly.
const TPropInfo kFormProps[] = {
    ObjectField<&TForm::ActiveControl>("ActiveControl"),
    FormOrdinal("BorderIcons", TTypeKind::Set, &BorderIconEnum, 1,
                [](TObject* o, int) -> std::int32_t { return AsForm(o)->BorderIcons(); },
                [](TObject* o, std::int32_t v, int) { AsForm(o)->SetBorderIcons(static_cast<TBorderIcons>(v)); }),
    FormOrdinal("BorderStyle", TTypeKind::Enumeration, &BorderStyleEnum, 1,
                [](TObject* o, int) -> std::int32_t { return AsForm(o)->BorderStyle(); },
                [](TObject* o, std::int32_t v, int) { AsForm(o)->SetBorderStyle(static_cast<TFormBorderStyle>(v)); }),
    FormOrdinal("FormStyle", TTypeKind::Enumeration, &FormStyleEnum, 1,
                [](TObject* o, int) -> std::int32_t { return AsForm(o)->FormStyle; },
                [](TObject* o, std::int32_t v, int) { AsForm(o)->SetFormStyle(static_cast<TFormStyle>(v)); }),
    FormOrdinal("ClientWidth", TTypeKind::Integer, nullptr, 4,
                [](TObject* o, int) -> std::int32_t { return AsForm(o)->ClientWidth(); },
                [](TObject* o, std::int32_t v, int) { AsForm(o)->SetClientWidth(v); }),
    FormOrdinal("ClientHeight", TTypeKind::Integer, nullptr, 4,
                [](TObject* o, int) -> std::int32_t { return AsForm(o)->ClientHeight(); },
                [](TObject* o, std::int32_t v, int) { AsForm(o)->SetClientHeight(v); }),
    OrdinalField<&TForm::KeyPreview>("KeyPreview", TTypeKind::Enumeration, &BooleanEnum),
    NotifyEventField<&TForm::OnActivate>("OnActivate"),
    control_props::Event<&TForm::OnClose>("OnClose"),
    control_props::Event<&TForm::OnCloseQuery>("OnCloseQuery"),
    NotifyEventField<&TForm::OnDeactivate>("OnDeactivate"),
};

TComponent* NewForm(TComponent* owner) {
    return new TForm(owner);
}

}  // namespace

const TClass TFormClass{"TForm", &TScrollingWinControlClass, NewForm, kFormProps, {}, {}};

// ---- TForm

TForm::TForm(TComponent* owner) : TScrollingWinControl(owner) {
    SetBounds(0, 0, 320, 240);
    ControlTraits = ctContainer | ctCaptureMouse | ctClicks | ctDoubleClicks;
    Visible = false;
    InheritColor = false;
    // Just the default window colour is replaced; a colour already set to something else stays.
    if (Color == clWindow) {
        Color = clBtnFace;
        Brush.SetColor(Color);  // the form erases in its own colour
    }
    SetRangeFromContent(false);
    if (App) {
        // New forms go to the front. RecordFocus moves a form there too, so the list runs from the
        // most recently focused or created form to the oldest.
        App->FormList.Insert(0, this);
        App->SyncAppWindowVisibility();
    }
}

// The application's pointers to the form go first, so that messages sent while its controls and
// window are destroyed don't lead back to it.
TForm::~TForm() {
    if (App) {
        App->ModalStack.Remove(this);
        if (App->ActivatedForm == this)
            App->ActivatedForm = nullptr;
        if (App->FocusedForm == this)
            App->FocusedForm = nullptr;
    }
    if (Menu) {
        Menu->SetWindow(nullptr);
        Menu = nullptr;
    }
    if (HasWindow() && FormStyle != fsMDIChild && IsWindowVisible(Handle()))
        ShowWindow(Handle(), SW_HIDE);
    // The owned controls go while the form is still a form to them.
    DestroyComponents();
    DestroyWindowTree();
    // Freed after the windows are gone, because the MDI client area calls the thunk until its last
    // message.
    if (clientThunk_) {
        platform::FreeWindowProcThunk(clientThunk_);
        clientThunk_ = nullptr;
    }
    // The form owns its own icon; the application's, which Icon falls back to, is left alone.
    if (FormIcon)
        DestroyIcon(FormIcon);
    if (App) {
        App->FormList.Remove(this);
        App->SyncAppWindowVisibility();
        if (App->FormList.Count() == 0 && App->HintWindow)
            App->HintWindow->DropWindow();  // made again with the next tip
    }
}

// Three holds cover the reading: ffBeingCreated postpones Show, cfReading makes the client sizes
// wait as pending values, and the alignment is held until the controls have their scaled bounds.
// On an exception the holds are undone before it is passed on.
bool TForm::ReadResources() {
    FormFlags |= ffBeingCreated;
    ControlFlags |= cfReading;
    HoldAligning();
    bool found = false;
    try {
        found = LoadFormResource(this, &TFormClass);
    } catch (...) {
        ControlFlags &= ~cfReading;
        FormFlags &= ~ffBeingCreated;
        ReleaseAligning();
        throw;
    }
    if (ScreenTextHeight == 0) {
        // Measured once, on the first form read, with the font read for it.
        Canvas.SetFont(&Font);
        const int height = ScalingTextHeight(Font.GetHandle());
        // 13 is the text height that the sizes in the resources are scaled from, so the fallback
        // leaves the form at its design size.
        ScreenTextHeight = height > 0 ? height : 13;
    }
    ControlFlags &= ~cfReading;
    ScaleFormToScreen(this, ScreenTextHeight);
    ReleaseAligning();
    // Runs while ffBeingCreated is still set, so a Show called from it is postponed as well.
    ResourcesRead();
    FormFlags &= ~ffBeingCreated;
    // A Show asked for during the reading is carried out now, once the form is complete and
    // scaled.
    if (FormFlags & ffAskedVisible) {
        FormFlags &= ~ffAskedVisible;
        Show();
    }
    return found;
}

namespace {

// Labels, check boxes and radio buttons fit themselves to their captions when loaded, in the
// screen's font, and spin buttons take the scroll bar's width at the screen's resolution:
// scaling their loaded bounds would scale those sizes a second time, so they fit again once
// scaled, keeping their scaled places.
void FitToScreenAgain(TWinControl* parent) {
    // The walk uses a copy of the list, so a change to the children during it can't upset the
    // loop.
    for (TControl* child : std::vector<TControl*>(parent->Children())) {
        if (auto* label = dynamic_cast<TLabel*>(child))
            label->AdjustBounds();
        else if (auto* box = dynamic_cast<TCheckRadBox*>(child))
            box->AdjustBounds();
        else if (auto* spin = dynamic_cast<TUpDownEdit*>(child))
            spin->PlaceUpDown();
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
            FitToScreenAgain(windowed);
    }
}

}  // namespace

namespace {

// Shrinking a form scales every font in it by the same ratio, in pixels, so the text keeps to
// the scaled controls.
void ScaleFontsBy(TControl* control, int numerator, int denominator) {
    // The sign of the height is kept: with the ratio 12 to 16, a height of -16 becomes -12.
    control->Font.SetHeight(MulDiv(control->Font.Height(), numerator, denominator));
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        for (TControl* child : std::vector<TControl*>(windowed->Children()))
            ScaleFontsBy(child, numerator, denominator);
}

// The text height a fixed-size form is scaled at: the screen's, or less when the form would
// then not fit in the work area with its frame. Never below a legible 10 pixels.
int FittingTextHeight(TForm* form, int textHeight) {
    const TFormBorderStyle border = form->BorderStyle();
    const bool fixedSize = border == bsDialog || border == bsSingle || border == bsToolWindow;
    // Just fixed borders are fitted. Sizeable, borderless and MDI forms keep the screen's text
    // height, as does a height that is already 10 or less.
    if (!fixedSize || form->FormStyle == fsMDIChild || form->FormStyle == fsMDIForm || textHeight <= 10)
        return textHeight;
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || area.right <= area.left || area.bottom <= area.top)
        return textHeight;
    RECT frame{0, 0, 0, 0};
    // Adjusting an empty rectangle leaves the thickness of the frame and caption, which is taken
    // off the work area to give the room for the client area.
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
    const int roomWidth = area.right - area.left - (frame.right - frame.left);
    const int roomHeight = area.bottom - area.top - (frame.bottom - frame.top);
    // A size read from the resource is still in design units here and counts before the bounds,
    // which may not match it yet.
    const int width = (form->ScaleMarks & 4) && form->PendingClientWidth > 0 ? form->PendingClientWidth : form->Width();
    const int height =
        (form->ScaleMarks & 8) && form->PendingClientHeight > 0 ? form->PendingClientHeight : form->Height();
    int fitting = textHeight;
    // Rounded down so that the result fits: a design width of 800 at text height 16 needs 985
    // pixels; with room for 900 the height becomes 900 * 13 / 800 = 14, which needs 862.
    if (width > 0 && MulDiv(width, textHeight, 13) > roomWidth)
        fitting = std::min(fitting, roomWidth * 13 / width);
    if (height > 0 && MulDiv(height, textHeight, 13) > roomHeight)
        fitting = std::min(fitting, roomHeight * 13 / height);
    return std::max(fitting, 10);
}

}  // namespace

void ScaleFormToScreen(TForm* form, int textHeight) {
    form->ControlFlags |= cfReading;
    // The screen's own text height is kept beside the fitted one: bounds follow the fitted height,
    // fonts are first brought to the screen's and then shrunk by the ratio of the two.
    const int screenHeight = textHeight;
    if (textHeight > 0)
        textHeight = FittingTextHeight(form, textHeight);
    // Fitting the work area may bring the text height back to the design's 13 while the screen's
    // is larger: the fonts still shrink and the form still records its fit.
    if (textHeight > 0 && (textHeight != 13 || screenHeight != textHeight)) {
        // At text height 16 a control 130 pixels wide becomes 160. The children are walked over a
        // copy of the list.
        form->RescaleBars(textHeight, 13);
        for (TControl* child : std::vector<TControl*>(form->Children()))
            child->RescaleBy(textHeight, 13);
        // Bits 4 and 8 of ScaleMarks say that a client width or height was given while reading.
        // Without the bit, a pending size is not scaled.
        if (form->ScaleMarks & 4)
            form->PendingClientWidth = MulDiv(form->PendingClientWidth, textHeight, 13);
        if (form->ScaleMarks & 8)
            form->PendingClientHeight = MulDiv(form->PendingClientHeight, textHeight, 13);
        // Font sizes are points, which the screen's resolution already made larger: they
        // take only what the text height adds beyond the resolution (a larger interface font).
        const int ppi = ScreenPpi();
        // At 96 pixels per inch and text height 16, a size of 10 becomes 12. At 192 and 26 both
        // products are 2496, so the resolution explains the whole difference and the size stays.
        if (screenHeight * 96 != 13 * ppi)
            form->Font.SetSize(MulDiv(form->Font.Size(), screenHeight * 96, 13 * ppi));
        // A form shrunk to fit the work area takes its text down with its controls.
        if (textHeight < screenHeight) {
            ScaleFontsBy(form, textHeight, screenHeight);
            // Recorded so that sizes and fonts of controls added later can be shrunk by the same
            // ratio through FitToForm and FitFontsToForm.
            form->FitNumerator = textHeight;
            form->FitDenominator = screenHeight;
        }
        FitToScreenAgain(form);
    }
    // Must be cleared before the client sizes are applied: while it is set, SetClientWidth and
    // SetClientHeight store the value and return without touching the bounds.
    form->ControlFlags &= ~cfReading;
    form->ScaleMarks = 0;
    if (form->PendingClientWidth > 0)
        form->SetClientWidth(form->PendingClientWidth);
    if (form->PendingClientHeight > 0)
        form->SetClientHeight(form->PendingClientHeight);
}

// Equal terms mean that the form was not shrunk, and the size comes back unchanged, as it does
// without a form. Shrunk from 16 to 14, a size of 80 becomes 70.
int FitToForm(const TForm* form, int size) {
    return form && form->FitNumerator != form->FitDenominator
               ? MulDiv(size, form->FitNumerator, form->FitDenominator)
               : size;
}

// Two steps: the design size is first scaled for the interface, then shrunk as the form was.
int ScaleForForm(const TForm* form, int designSize) {
    return FitToForm(form, ScaleForUi(designSize));
}

// Meant to be applied once to a control: a second call would shrink its fonts, and those of its
// children, again.
void FitFontsToForm(const TForm* form, TControl* control) {
    if (form && control && form->FitNumerator != form->FitDenominator)
        ScaleFontsBy(control, form->FitNumerator, form->FitDenominator);
}

// The resources are read after the constructor has returned, when the whole object exists for them
// to fill. A class without a Create function gives null.
TForm* CreateForm(const TClass& formClass, TComponent* owner) {
    auto* form = dynamic_cast<TForm*>(formClass.Create ? formClass.Create(owner) : nullptr);
    if (form)
        form->ReadResources();
    return form;
}

void TForm::RescaleBy(int numerator, int denominator) {
    if (numerator == denominator)
        return;
    HoldAligning();
    RescaleBars(numerator, denominator);
    for (TControl* child : std::vector<TControl*>(Children()))
        child->RescaleBy(numerator, denominator);
    // Both sizes are taken before either is set, so that setting the width can't change the height
    // that gets scaled.
    int width = MulDiv(ClientWidth(), numerator, denominator);
    int height = MulDiv(ClientHeight(), numerator, denominator);
    SetClientWidth(width);
    SetClientHeight(height);
    Font.SetSize(MulDiv(Font.Size(), numerator, denominator));
    ReleaseAligning();
}

void TForm::Loaded() {
    TScrollingWinControl::Loaded();
    // A control that is itself visible and enabled is kept even if IsFocusable denies it at this
    // moment; it is dropped when it fails both tests.
    if (ActiveControl && !ActiveControl->IsFocusable() && !(ActiveControl->Visible && ActiveControl->Enabled))
        ActiveControl = nullptr;
    // A label directly followed by a windowed control that is no label focuses that control.
    for (int i = ComponentCount() - 2; i >= 0; --i) {
        auto* label = dynamic_cast<TLabel*>(Components(i));
        // A label that already names its control keeps it. The pairing follows the order of the
        // form's components, not their places on the screen.
        if (!label || label->FocusControl())
            continue;
        auto* next = dynamic_cast<TWinControl*>(Components(i + 1));
        if (next && !dynamic_cast<TLabel*>(next))
            label->SetFocusControl(next);
    }
}

// Clears the pointers to a component that is going away, so that menu, activation and focus code
// don't use it afterwards. The menu is also taken off the window.
void TForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation != TOperation::Remove)
        return;
    if (component == Menu) {
        Menu = nullptr;
        if (HasWindow() && FormStyle != fsMDIChild)
            ::SetMenu(Handle(), nullptr);
    }
    if (component == ActiveControl)
        ActiveControl = nullptr;
    if (component == FocusedChild)
        FocusedChild = nullptr;
}

// ---- Properties

void TForm::SetActiveControl(TWinControl* control) {
    ActiveControl = control;
    // While loading, or when the form is not active, the control is just remembered; activation
    // gives it the focus later.
    if (!(ComponentState & csLoading) && Active)
        SetWindowFocus();
}

void TForm::SetBorderIcons(TBorderIcons value) {
    if (value == borderIcons_)
        return;
    borderIcons_ = value;
    // The icons and the border become window styles in FillCreateParams, so a change needs a new
    // window. While loading, the value is just stored.
    if (HasWindow() && !(ComponentState & csLoading))
        RecreateWindow();
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    SetRangeFromContent(value == bsSizeable || value == bsSizeToolWin);
    if (HasWindow() && !(ComponentState & csLoading))
        RecreateWindow();
}

void TForm::SetFormStyle(TFormStyle value) {
    if (value == FormStyle)
        return;
    // The old window goes while FormStyle still has the value it was made with, because the
    // WM_DESTROY handling tests the style.
    DestroyWindowTree();
    FormStyle = value;
    // An MDI document is marked visible by its style alone, so the last step shows it at once
    // unless the form is still being created.
    if (value == fsMDIChild)
        Visible = true;
    if (value == fsMDIForm && Color == clBtnFace) {
        Color = clSystemColor | COLOR_APPWORKSPACE;
        Brush.SetColor(Color);
    }
    if (Visible && !(FormFlags & ffBeingCreated))
        Show();
}

// Without a window there is no frame to subtract, so a pending size answers first and the full
// width serves as the fallback.
int TForm::ClientWidth() const {
    if (HasWindow()) {
        RECT r = ClientArea();
        return r.right - r.left;
    }
    return PendingClientWidth > 0 ? PendingClientWidth : Width();
}

int TForm::ClientHeight() const {
    if (HasWindow()) {
        RECT r = ClientArea();
        return r.bottom - r.top;
    }
    return PendingClientHeight > 0 ? PendingClientHeight : Height();
}

void TForm::SetClientWidth(int value) {
    // The sizes in a resource are design sizes; the mark tells ScaleFormToScreen to scale this one
    // and apply it at the end.
    if (ControlFlags & cfReading) {
        PendingClientWidth = value;
        ScaleMarks |= 4;
        return;
    }
    if (!HasWindow()) {
        // Without a window there is no frame yet: the bounds follow when the window is made.
        PendingClientWidth = value;
        SetBounds(Left(), Top(), value, Height());
        return;
    }
    // Keeps the frame's share: a width of 320 with 304 inside and a new value of 400 gives 416.
    // The pending value is then cleared so that ClientWidth and a later window don't fall back on
    // it.
    SetBounds(Left(), Top(), Width() - ClientWidth() + value, Height());
    PendingClientWidth = 0;
}

void TForm::SetClientHeight(int value) {
    // Works as SetClientWidth does, with bit 8 as the mark.
    if (ControlFlags & cfReading) {
        PendingClientHeight = value;
        ScaleMarks |= 8;
        return;
    }
    if (!HasWindow()) {
        PendingClientHeight = value;
        SetBounds(Left(), Top(), Width(), value);
        return;
    }
    SetBounds(Left(), Top(), Width(), Height() - ClientHeight() + value);
    PendingClientHeight = 0;
}

HICON TForm::Icon() const {
    if (FormIcon)
        return FormIcon;
    return App ? App->Icon : nullptr;
}

// ---- Window

void TForm::FillCreateParams(TCreateParams& params) {
    TScrollingWinControl::FillCreateParams(params);
    if (!Caption.empty())
        params.Caption = Caption;
    params.ClassName = u"TQForm";
    params.ClassStyle = CS_DBLCLKS;
    params.Background = nullptr;
    // A form without a parent is owned by the application's window instead, and loses the styles
    // that belong to a child control.
    if (!parent_) {
        params.WndParent = App ? App->Handle : nullptr;
        params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
    }
    // Copies, narrowed below to what the border allows, while the properties keep the values that
    // were set.
    TFormBorderStyle border = borderStyle_;
    TBorderIcons icons = borderIcons_;
    // A document window needs a frame with a caption, so no border and a dialog border are treated
    // as sizeable.
    if (FormStyle == fsMDIChild && (border == bsNone || border == bsDialog))
        border = bsSizeable;
    switch (border) {
    case bsNone:
        if (!parent_)
            params.Style |= WS_POPUP;
        icons = 0;
        break;
    case bsSingle:
    case bsToolWindow:
        params.Style |= WS_CAPTION;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        params.Style |= WS_POPUP | WS_CAPTION;
        params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        params.ClassStyle = CS_DBLCLKS | CS_SAVEBITS | kByteAlignWindow;
        params.ClassName = u"TQDialogForm";
        icons &= biSystemMenu | biHelp;
        break;
    }
    if (border == bsToolWindow || border == bsSizeToolWin) {
        params.ExStyle |= WS_EX_TOOLWINDOW;
        icons &= biSystemMenu;
    }
    if (border == bsDialog || border == bsToolWindow || border == bsSizeToolWin) {
        // Dialogs and tool windows get no minimize or maximize box, so a remembered state is
        // dropped and they open in normal size.
        ShowState = 0;
    } else {
        // A document window without a system menu gets neither box.
        if (FormStyle != fsMDIChild || (icons & biSystemMenu)) {
            if (icons & biMinimize)
                params.Style |= WS_MINIMIZEBOX;
            if (icons & biMaximize)
                params.Style |= WS_MAXIMIZEBOX;
        }
        // ShowState is 0 for normal, 1 for minimized and 2 for maximized; it makes a rebuilt
        // window come up in the state the old one had.
        if (ShowState == 1)
            params.Style |= WS_MINIMIZE;
        else if (ShowState == 2)
            params.Style |= WS_MAXIMIZE;
    }
    if (icons & biSystemMenu)
        params.Style |= WS_SYSMENU;
    if (icons & biHelp)
        params.ExStyle |= WS_EX_CONTEXTHELP;
    if (FormStyle == fsMDIChild) {
        params.ClassName = u"TQMdiChild";
        params.WindowClass.lpfnWndProc = DefMDIChildProcW;
        params.ExStyle |= WS_EX_MDICHILD;
    }
    if (FormStyle == fsMDIForm)
        params.ClassName = u"TQMdiFrame";
}

void TForm::MakeWindow(TCreateParams& params) {
    TForm* frame = App ? App->MainWindowForm : nullptr;
    // A document window must be made by the frame's client area, which then manages it. If there
    // is no such area, the form takes the ordinary path.
    if (FormStyle == fsMDIChild && frame && frame != this && frame->ClientHandle) {
        MDICREATESTRUCTW mcs;
        mcs.szClass = params.ClassName.c_str();
        mcs.szTitle = params.Caption.c_str();
        mcs.x = params.X;
        mcs.y = params.Y;
        mcs.cx = params.Width;
        mcs.cy = params.Height;
        mcs.style = params.Style;
        mcs.lParam = reinterpret_cast<LPARAM>(params.CreateParam);
        SendMessageW(frame->ClientHandle, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
        FormFlags |= ffMdiCreated;
    } else {
        TScrollingWinControl::MakeWindow(params);
    }
    // The steps below need the new window; handle_ is checked here rather than the answer to the
    // creation message.
    if (!handle_)
        return;
    // A client size asked for before there was a frame to measure.
    if (PendingClientWidth > 0)
        SetClientWidth(PendingClientWidth);
    if (PendingClientHeight > 0)
        SetClientHeight(PendingClientHeight);
    SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(borderStyle_ == bsDialog ? nullptr : Icon()));
    // The client area has to exist before AttachMenu, whose last step hands it the frame's menu.
    if (FormStyle == fsMDIForm && !ClientHandle)
        CreateMdiClient();
    if (FormStyle == fsStayOnTop)
        SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    AttachMenu();
    AdjustSystemMenu();
}

void TForm::AdjustSystemMenu() {
    if (borderStyle_ == bsNone || !(borderIcons_ & biSystemMenu) || FormStyle == fsMDIChild)
        return;
    // With FALSE Windows gives the window its own copy of the system menu, so the changes affect
    // this form alone.
    HMENU menu = GetSystemMenu(handle_, FALSE);
    if (!menu)
        return;
    if (borderStyle_ == bsDialog) {
        // Entries are deleted from the end by position: removing 5 first would move the entry at 7
        // down to 6.
        DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
        DeleteMenu(menu, 7, MF_BYPOSITION);
        DeleteMenu(menu, 5, MF_BYPOSITION);
        for (UINT command : {SC_MAXIMIZE, SC_MINIMIZE, SC_SIZE, SC_RESTORE})
            DeleteMenu(menu, command, MF_BYCOMMAND);
    } else {
        if (!(borderIcons_ & biMinimize))
            EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
        if (!(borderIcons_ & biMaximize))
            EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    }
}

// A minimized window has no useful client rectangle, so it is worked out from the form's bounds
// less the frame that its current styles give.
RECT TForm::ClientArea() const {
    if (!handle_ || !IsIconic(handle_))
        return TScrollingWinControl::ClientArea();
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE)), Menu != nullptr,
                       static_cast<DWORD>(GetWindowLongW(handle_, GWL_EXSTYLE)));
    return {0, 0, Width() - (frame.right - frame.left), Height() - (frame.bottom - frame.top)};
}

void TForm::CreateMdiClient() {
    RECT client{};
    GetClientRect(handle_, &client);
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = nullptr;
    // Document windows are numbered from here upward, so the frame's menu commands must have lower
    // ids.
    ccs.idFirstChild = 0xFF00;
    ClientHandle = CreateWindowExW(WS_EX_CLIENTEDGE, u"MDICLIENT", nullptr,
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
                                       MDIS_ALLCHILDSTYLES,
                                   0, 0, client.right, client.bottom, handle_, nullptr, nullptr, &ccs);
    if (!ClientHandle)
        return;
    // The original procedure is saved before it is replaced, since ClientWindowProc passes
    // messages on to it. The thunk is made once and used again when the client area is rebuilt.
    clientProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(ClientHandle, GWLP_WNDPROC));
    if (!clientThunk_)
        clientThunk_ = platform::NewWindowProcThunk(
            [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return ClientWindowProc(hwnd, msg, wParam, lParam); });
    SetWindowLongPtrW(ClientHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(clientThunk_));
    if (Menu)
        UpdateMdiMenu();
}

LRESULT TForm::ClientWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The empty document area is filled with the form's colour; returning 1 tells Windows that the
    // erasing is done.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(ResolveColor(Color));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    // Forgotten at the window's last message, so the MDI methods find no client area and
    // MakeWindow can make a new one.
    if (msg == WM_NCDESTROY && hwnd == ClientHandle)
        ClientHandle = nullptr;
    // The document area has the focus when no document window is left; it has no keys of its
    // own, so they go to the frame, whose hot keys still work (a new document, Open ...).
    if (msg == WM_KEYDOWN && handle_)
        return SendMessageW(handle_, msg, wParam, lParam);
    LRESULT result = CallWindowProcW(clientProc_, hwnd, msg, wParam, lParam);
    // HTTRANSPARENT lets mouse messages over the empty area pass to the frame beneath it.
    if (msg == WM_NCHITTEST && result == HTCLIENT)
        result = HTTRANSPARENT;
    return result;
}

void TForm::AlignChildren(TControl* moving, RECT& rect) {
    TScrollingWinControl::AlignChildren(moving, rect);
    // The client area takes what the aligned controls left over, and stays at the bottom so that
    // the frame's controls lie above it.
    if (ClientHandle && FormStyle == fsMDIForm)
        SetWindowPos(ClientHandle, HWND_BOTTOM, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOCOPYBITS);
}

void TForm::DefaultHandling(TMessage& m) {
    if (FormStyle == fsMDIForm && ClientHandle && handle_) {
        // DefFrameProcW would answer WM_SIZE by stretching the client area over the whole frame,
        // across the aligned controls; AlignChildren places it instead.
        m.Result = m.Msg == WM_SIZE ? DefWindowProcW(handle_, m.Msg, m.WParam, m.LParam)
                                    : DefFrameProcW(handle_, ClientHandle, m.Msg, m.WParam, m.LParam);
        return;
    }
    TScrollingWinControl::DefaultHandling(m);
}

void TForm::PaintOnDC(HDC dc) {
    // The canvas borrows the device context for OnPaint and gives it up before the base class
    // paints, so whatever the base class draws lies over the handler's drawing.
    Canvas.SetHandle(dc);
    if (OnPaint)
        OnPaint(this);
    Canvas.SetHandle(nullptr);
    TScrollingWinControl::PaintOnDC(dc);
}

// ---- Menus

void TForm::SetMenu(TMainMenu* menu) {
    if (Menu && Menu != menu) {
        Menu->SetWindow(nullptr);
        if (HasWindow() && FormStyle != fsMDIChild)
            ::SetMenu(Handle(), nullptr);
    }
    Menu = menu;
    // Asks to be told when the menu is destroyed; Notification then clears the pointer.
    if (menu)
        menu->FreeNotification(this);
    AttachMenu();
}

// Brings the window's menu into line with Menu. It runs after the window is made, when the menu is
// set and on CM_MENUCHANGED, and it sets the bar only if the handle differs. A dialog shows no
// menu bar, and a document window's menu is not put on that window.
void TForm::AttachMenu() {
    if (!HasWindow())
        return;
    if (Menu && borderStyle_ != bsDialog) {
        if (FormStyle != fsMDIChild) {
            HMENU handle = Menu->Handle();
            if (GetMenu(Handle()) != handle)
                ::SetMenu(Handle(), handle);
            Menu->SetWindow(Handle());
        }
    } else if (FormStyle != fsMDIChild && GetMenu(Handle())) {
        ::SetMenu(Handle(), nullptr);
    }
    UpdateMdiMenu();
}

void TForm::UpdateMdiMenu() {
    if (FormStyle != fsMDIForm || !ClientHandle || !HasWindow())
        return;
    HMENU handle = Menu && borderStyle_ != bsDialog ? Menu->Handle() : nullptr;
    HMENU before = GetMenu(Handle());
    // An MDI frame's menu goes through the client area, so that Windows can keep the buttons of a
    // maximized document in it. The message doesn't redraw the bar, hence the DrawMenuBar below
    // when the menu has changed.
    SendMessageW(ClientHandle, WM_MDISETMENU, reinterpret_cast<WPARAM>(handle), 0);
    if (before != handle)
        DrawMenuBar(Handle());
}

// ---- MDI

TForm* TForm::CurrentMdiChild() const {
    if (FormStyle != fsMDIForm || !ClientHandle)
        return nullptr;
    auto active = reinterpret_cast<HWND>(SendMessageW(ClientHandle, WM_MDIGETACTIVE, 0, 0));
    return dynamic_cast<TForm*>(ControlOfWindow(active));
}

int TForm::CountMdiChildren() const {
    if (FormStyle != fsMDIForm || !App)
        return 0;
    int count = 0;
    // Documents are counted in the application's form list, whether or not they have a window yet.
    for (int i = 0; i < App->FormList.Count(); ++i)
        if (App->FormList.GetAs<TForm>(i)->FormStyle == fsMDIChild)
            ++count;
    return count;
}

// The index follows the form list, which RecordFocus reorders: 0 is the document nearest the
// front, and an index may mean another document after a focus change.
TForm* TForm::MdiChildByIndex(int index) const {
    if (FormStyle != fsMDIForm || !App)
        return nullptr;
    for (int i = 0; i < App->FormList.Count(); ++i) {
        auto* form = App->FormList.GetAs<TForm>(i);
        // The index is lowered for document windows alone, since the first test stops the others.
        if (form->FormStyle == fsMDIChild && index-- == 0)
            return form;
    }
    return nullptr;
}

// The active document gets the first chance at the palette. In the foreground the walk stops once
// one has realized it; in the background the rest are asked too.
bool TForm::PaletteChanged(bool foreground) {
    bool realized = false;
    if (FormStyle == fsMDIForm) {
        TForm* active = CurrentMdiChild();
        if (active)
            realized = active->PaletteChanged(foreground);
        for (int i = 0; i < CountMdiChildren() && !(foreground && realized); ++i)
            if (TForm* child = MdiChildByIndex(i); child != active)
                realized = child->PaletteChanged(foreground) || realized;
    }
    if (foreground && realized)
        return true;
    return TScrollingWinControl::PaletteChanged(foreground) || realized;
}

void TForm::Tile(bool horizontal) {
    if (ClientHandle)
        SendMessageW(ClientHandle, WM_MDITILE, horizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
}

void TForm::Cascade() {
    if (ClientHandle)
        SendMessageW(ClientHandle, WM_MDICASCADE, 0, 0);
}

void TForm::ArrangeIcons() {
    if (ClientHandle)
        SendMessageW(ClientHandle, WM_MDIICONARRANGE, 0, 0);
}

void TForm::NextMdiChild(bool previous) {
    if (ClientHandle)
        SendMessageW(ClientHandle, WM_MDINEXT, 0, previous ? 1 : 0);
}

// ---- Timers

void TForm::StartTimer(UINT_PTR id, UINT interval) {
    // Makes the window if there is none. Without a callback the timer arrives as WM_TIMER
    // messages.
    SetTimer(EnsuredHandle(), id, interval, nullptr);
}

void TForm::StopTimer(UINT_PTR id) {
    if (HasWindow())
        KillTimer(Handle(), id);
}

// ---- State and showing

TWindowState TForm::WindowState() const {
    // Before there is a window the remembered state answers; afterwards the window itself does.
    if (!HasWindow())
        return static_cast<TWindowState>(ShowState);
    if (IsIconic(Handle()))
        return wsMinimized;
    return IsZoomed(Handle()) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    // SetShowState acts on a window that is on the screen; the call below covers one that exists
    // but is hidden.
    SetShowState(state);
    if (HasWindow() && !IsWindowVisible(Handle()))
        ShowWindow(Handle(), state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

void TForm::SetShowState(std::uint8_t state) {
    // The WM_SIZE handling writes ShowState itself, so a state the user has already brought about
    // is not applied again.
    if (state == ShowState)
        return;
    ShowState = state;
    if (HasWindow() && Visible && IsWindowVisible(Handle()))
        ShowWindow(Handle(), state == 1 ? SW_MINIMIZE : state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void TForm::Show() {
    // During ReadResources the wish is just noted, since the form would otherwise appear half read
    // and unscaled; ReadResources calls Show again at its end.
    if (FormFlags & ffBeingCreated) {
        FormFlags |= ffAskedVisible;
        return;
    }
    Visible = true;
    EnsureWindow();
    if (!HasWindow())
        return;
    ShowWindowedChildren();
    // The actual showing happens in ShowingChanged, which ControlProc calls for this message.
    Deliver(CM_SHOWINGCHANGED, 1);
    if (FormStyle != fsMDIChild)
        SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::Hide() {
    Visible = false;
    if (HasWindow())
        Deliver(CM_SHOWINGCHANGED, 0);
}

void TForm::ShowingChanged(TMessage& m) {
    FormFlags |= ffShowingChange;
    bool showing = m.WParam != 0;
    HWND hwnd = Handle();
    if (showing) {
        if (FormStyle == fsMDIChild) {
            RECT r;
            GetWindowRect(hwnd, &r);
            // The default MDI procedure is told the size directly, before the window is shown.
            DefMDIChildProcW(hwnd, WM_SIZE, ShowState == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED,
                             MAKELPARAM(r.right - r.left, r.bottom - r.top));
            if (ShowState == 2)
                ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            else
                ShowWindow(hwnd, SW_SHOW);
            // cfQuietShow shows the document without activating it.
            if (ShowState != 2 && !(ControlFlags & cfQuietShow))
                SendMessageW(hwnd, WM_CHILDACTIVATE, 0, 0);
            // The window procedure's own WM_SIZE follows the default handling's.
            Deliver(WM_SIZE, ShowState == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(ClientWidth(), ClientHeight()));
        } else {
            if ((FormFlags & ffCentre) && !(FormFlags & ffKeepPosition)) {
                int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
                int x = (sw - Width()) / 2, y = (sh - Height()) / 2;
                // Centred on the screen, but wholly inside the work area when it fits there:
                // its caption and its buttons stay reachable.
                RECT area{};
                if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) && area.right > area.left) {
                    // The upper bound is kept from falling below the lower one, as std::clamp
                    // requires. A form wider than the work area therefore starts at its left edge;
                    // a 400-pixel form on a 1920-pixel screen starts at 760.
                    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - Width()));
                    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - Height()));
                }
                SetBounds(x, y, Width(), Height());
            }
            // Centring is used up by one showing, so a form shown again stays where the user moved
            // it.
            FormFlags &= ~ffCentre;
            if (TopMostWhenShown)
                SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
            else if (!(ControlFlags & cfQuietShow))
                ShowWindow(hwnd, ShowState == 1 ? SW_SHOWMINNOACTIVE : ShowState == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        }
    } else if (FormFlags & ffModal) {
        // Hidden without activating another window, because RunModal decides which window comes
        // next.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    } else if (GetActiveWindow() == hwnd && !IsIconic(hwnd)) {
        // When the active form hides, Windows might pick a window of another program; hiding it
        // without activation and choosing one of this thread's own windows prevents that.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        if (HWND next = FindFocusableWindow(hwnd))
            SetActiveWindow(next);
    } else {
        ShowWindow(hwnd, SW_HIDE);
    }
    if (App)
        App->SyncAppWindowVisibility();
    FormFlags &= ~ffShowingChange;
}

// ---- Closing

bool TForm::MayClose() {
    // The frame asks its documents first. One refusal ends the question, and the frame's own
    // OnCloseQuery is then not called.
    if (FormStyle == fsMDIForm)
        for (int i = 0; i < CountMdiChildren(); ++i)
            if (TForm* child = MdiChildByIndex(i); child && !child->MayClose())
                return false;
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose)
        OnClose(this, action);
}

void TForm::Close() {
    // A modal form isn't closed here: the result makes the loop in RunModal go through
    // ModalCloseCheck, where the handlers are asked.
    if (FormFlags & ffModal) {
        ModalResult = mrCancel;
        return;
    }
    if (!MayClose())
        return;
    // The proposal that OnClose may change: an ordinary form hides, a document is minimized if it
    // has that box and otherwise stays open.
    TCloseAction action = caNone;
    if (FormStyle != fsMDIChild)
        action = caHide;
    else if (borderIcons_ & biMinimize)
        action = caMinimize;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form ends the program, whichever action other than caNone was chosen.
    if (App && App->MainWindowForm == this) {
        PostQuitMessage(0);
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: FreeLater(); break;
    default: break;
    }
}

// The caller may still be running inside one of the form's methods, so the deletion waits for a
// posted message. The flag keeps a second message from being posted and reaching a form that is
// already deleted.
void TForm::FreeLater() {
    if (releasePosted_)
        return;
    releasePosted_ = true;
    PostMessageW(EnsuredHandle(), CM_RELEASE, 0, 0);
}

// ---- Modal run

namespace {

// The first button with Default set, depth first from the last child.
TWinControl* FindDefaultButton(TWinControl* parent) {
    const auto& children = parent->WindowedChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* button = dynamic_cast<TButton*>(*it); button && button->Default())
            return button;
        if (TWinControl* found = FindDefaultButton(*it))
            return found;
    }
    return nullptr;
}

}  // namespace

// Decides whether a result that was set may end the modal run. A refusal, caNone or an exception
// puts mrNone back, which keeps the loop in RunModal going. With caFree the form is deleted later
// by message, since RunModal still uses it.
void TForm::ModalCloseCheck() {
    try {
        if (MayClose()) {
            TCloseAction action = caHide;
            DoClose(action);
            if (action == caFree)
                FreeLater();
            else if (action == caNone)
                ModalResult = mrNone;
        } else {
            ModalResult = mrNone;
        }
    } catch (...) {
        ModalResult = mrNone;
        if (App)
            App->ReportException(this);
    }
}

int TForm::RunModal() {
    BOOL snap = FALSE;
    SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0);
    AbortDragging();
    // A window holding the mouse would keep getting its messages while the modal form is up, so it
    // is told to cancel and the capture is released.
    if (HWND captor = GetCapture()) {
        SendMessageW(captor, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    static std::uint32_t runs = 0;
    ModalRunId = ++runs;
    FormFlags |= ffModal | ffCentre;
    HWND activeBefore = GetActiveWindow();
    std::uint32_t focusCount = FocusChangeCount;
    if (App) {
        // The form activated before, possibly null, is kept on the stack so that nested modal runs
        // unwind in order.
        App->ModalStack.Insert(0, App->ActivatedForm);
        App->ActivatedForm = this;
    }
    TDisabledWindow* disabled = nullptr;
    // Puts everything back on leaving, also after an exception. It holds references to disabled
    // and activeBefore because both are still changed after it is built.
    struct Restore {
        TForm* form;
        TDisabledWindow*& disabled;
        HWND& activeBefore;
        std::uint32_t focusCount;
        ~Restore() {
            // The windows are enabled before the former one is activated, so that it can take
            // input at once.
            ReenableWindows(disabled);
            if (App) {
                App->ActivatedForm = App->ModalStack.Count() > 0 ? App->ModalStack.GetAs<TForm>(0) : nullptr;
                if (App->ModalStack.Count() > 0)
                    App->ModalStack.Delete(0);
            }
            if (activeBefore && IsWindow(activeBefore))
                SetActiveWindow(activeBefore);
            // Focus moves inside the modal form are hidden from callers that compare the count
            // around this call.
            FocusChangeCount = focusCount;
            form->FormFlags &= ~ffModal;
        }
    } restore{this, disabled, activeBefore, focusCount};
    // The form's window is made first so that it can be left out of the disabling.
    disabled = DisableThreadWindows(EnsuredHandle());
    Show();
    SetActiveWindow(Handle());
    SendMessageW(Handle(), CM_ACTIVATE, 0, 0);
    // A result left from an earlier run would end the loop after its first message.
    ModalResult = mrNone;
    // Follows the Windows mouse setting that moves the pointer to a dialog's default button; the
    // point is the middle of the button.
    if (snap)
        if (TWinControl* button = FindDefaultButton(this); button && button->HasWindow()) {
            RECT r;
            GetWindowRect(button->Handle(), &r);
            SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
    if (!App)
        return ModalResult;
    do {
        if (!ModalIdleHook) {
            App->HandleOneMessage();
        } else if (!App->TakeQueuedMessage()) {
            // The copy keeps the function alive if the hook replaces or clears ModalIdleHook while
            // it runs.
            std::function<bool(TForm*)> hook = ModalIdleHook;
            if (hook(this)) {
                ModalResult = mrCancel;
                break;
            }
        }
        // When the program is ending, the form closes without asking its handlers.
        if (App->Terminated)
            ModalResult = mrCancel;
        else if (ModalResult != mrNone)
            ModalCloseCheck();
    } while (ModalResult == mrNone);
    SendMessageW(Handle(), CM_DEACTIVATE, 0, 0);
    // If another window has become active by now, the former one is not brought back over it.
    if (GetActiveWindow() != Handle())
        activeBefore = nullptr;
    Hide();
    return ModalResult;
}

// ---- Focus and activation

bool TForm::RecordFocus(TWinControl* control) {
    // Records a focus move and sends the exit and enter messages that belong to it. Handlers may
    // move the focus again, which calls this method anew; the outer call then returns false and
    // leaves the rest to the newer move.
    ++FocusChangeCount;
    ActiveControl = control == this ? nullptr : control;
    if (App) {
        App->FocusedControl = control;
        App->FocusedForm = this;
        App->FormList.Remove(this);
        App->FormList.Insert(0, this);
    }
    // A nested call for the same control records the focus and stops, so that its messages are not
    // sent twice.
    if (control->ControlFlags & cfFocusing)
        return false;
    control->ControlFlags |= cfFocusing;
    struct Clear {
        TWinControl* control;
        ~Clear() { control->ControlFlags &= ~cfFocusing; }
    } clear{control};
    // Taken after this move was counted, so a higher value later means that a handler moved the
    // focus.
    std::uint32_t count = FocusChangeCount;
    if (App && App->ActivatedForm != this) {
        if (TForm* old = App->ActivatedForm) {
            // Cleared while the old form is told, so that it no longer counts as activated when
            // its handlers run.
            App->ActivatedForm = nullptr;
            if (old->HasWindow())
                SendKeepingFocus(old->Handle(), CM_DEACTIVATE);
        }
        App->ActivatedForm = this;
        SendKeepingFocus(Handle(), CM_ACTIVATE);
        if (FocusChangeCount != count)
            return false;
    }
    TWinControl* from = FocusedChild ? FocusedChild : this;
    FocusedChild = from;
    // Climbs from the old control to the first ancestor that holds the new one, sending CM_EXIT on
    // the way. From an edit on panel A to a button on panel B, the edit and then A are left, and
    // the form is where the climb stops.
    while (FocusedChild && !FocusedChild->Contains(control) && FocusedChild != control) {
        if (FocusedChild->HasWindow() && !SendKeepingFocus(FocusedChild->Handle(), CM_EXIT))
            return false;
        FocusedChild = FocusedChild == this ? nullptr : FocusedChild->Parent();
    }
    if (!FocusedChild)
        FocusedChild = this;
    // Goes down one level per round and sends CM_ENTER: in the same example B comes first and then
    // the button.
    while (FocusedChild != control) {
        TWinControl* next = control;
        while (next->Parent() && next->Parent() != FocusedChild)
            next = next->Parent();
        // The control isn't beneath this form's tree; stopping here keeps the loop from running
        // forever.
        if (next->Parent() != FocusedChild)
            break;
        // Moved on before the message is sent, so that a focus move made by the handler starts
        // from the right place.
        FocusedChild = next;
        if (next->HasWindow() && !SendKeepingFocus(next->Handle(), CM_ENTER))
            return false;
    }
    // Buttons follow the focus with their default frame.
    Deliver(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

void TForm::SetWindowFocus() {
    TWinControl* target = ActiveControl ? ActiveControl : this;
    if (!target->EnsuredHandle())
        return;
    SetFocus(target->Handle());
    // A handler may have sent the focus elsewhere during SetFocus, so the control is told just
    // when it really has it.
    if (GetFocus() == target->Handle())
        target->Deliver(CM_FOCUSSET);
}

void TForm::FocusOn(TWinControl* control) {
    if (!control || (control != this && !Contains(control)))
        return;
    // Remembered even if the form is hidden or disabled; the focus then goes there when the form
    // is activated.
    ActiveControl = control == this ? nullptr : control;
    if (HasWindow() && IsWindowVisible(Handle()) && IsWindowEnabled(Handle()))
        SetWindowFocus();
}

void TForm::TakeFocus() {
    if (!Active && IsFocusable())
        SetWindowFocus();
}

// Moves FocusedChild up to the parent of the departing control, so that the next focus change
// doesn't send exit messages to a control that is gone. With alsoFocused this covers a focused
// control inside it as well.
void TForm::ControlRemoving(TWinControl* control, bool alsoFocused) {
    if (alsoFocused && FocusedChild && control->Contains(FocusedChild))
        FocusedChild = control->Parent();
    if (FocusedChild == control)
        FocusedChild = control->Parent();
    if (ActiveControl && (ActiveControl == control || control->Contains(ActiveControl)))
        ActiveControl = nullptr;
}

void TForm::CancelModesFor(TControl* control) {
    // The frame hands the request to its current document, where the focus is.
    if (FormStyle == fsMDIForm) {
        if (TForm* child = CurrentMdiChild())
            child->CancelModesFor(control);
        return;
    }
    if (Active && ActiveControl)
        ActiveControl->Deliver(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(control));
}

void TForm::Activate() {
    Active = true;
    if (OnActivate)
        OnActivate(this);
}

void TForm::Deactivate() {
    if (OnDeactivate)
        OnDeactivate(this);
}

// Tab without Ctrl moves through the form, and Shift turns it back. The arrows move among the
// children of the same parent and count as handled even when there is nowhere to go. Other keys,
// and anything pressed with Alt, are offered to the children.
void TForm::DialogKey(TMessage& m) {
    TShiftState shift = KeyDataToShift(m.LParam);
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shiftDown = GetKeyState(VK_SHIFT) < 0;
    if (!(shift & ssAlt) && GetKeyState(VK_MENU) >= 0) {
        switch (m.WParam) {
        case VK_TAB:
            if (!ctrl) {
                FocusNext(ActiveControl, !shiftDown, true);
                m.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (ActiveControl && ActiveControl->Parent()) {
                bool forward = m.WParam == VK_RIGHT || m.WParam == VK_DOWN;
                TWinControl* parent = ActiveControl->Parent();
                if (TWinControl* next = parent->NextInTabOrder(ActiveControl, forward, false, false, false))
                    next->TakeFocus();
                m.Result = 1;
                return;
            }
            break;
        default:
            break;
        }
    }
    OfferToChildren(m);
}

// ---- Messages

void TForm::ControlProc(TMessage& m) {
    // A case that returns has finished with the message; one that breaks goes on to the base class
    // at the end.
    switch (m.Msg) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!FocusMovesFollowed)
            return;
        // The form's own window rarely keeps the focus: a frame passes it to the current document,
        // another form to its active control.
        if (m.Msg == WM_SETFOCUS) {
            if (FormStyle == fsMDIForm) {
                if (TForm* child = CurrentMdiChild(); child && child->HasWindow()) {
                    SetFocus(child->Handle());
                    return;
                }
            } else if (ActiveControl && ActiveControl != this && ActiveControl->HasWindow()) {
                SetFocus(ActiveControl->Handle());
                return;
            }
        }
        if (m.Msg == WM_ACTIVATE && FormStyle != fsMDIForm) {
            Active = LOWORD(m.WParam) != WA_INACTIVE;
            if (Active) {
                // The first choice is made when nothing is remembered, so a form that is activated
                // again returns to the control it had.
                if (!ActiveControl)
                    ActiveControl = NextInTabOrder(nullptr, true, true, false, true);
                // A form without edits starts on its first tab stop: a dialog of check boxes
                // and buttons must still take Return and Esc.
                if (!ActiveControl)
                    ActiveControl = NextInTabOrder(nullptr, true, false, false, true);
                SetWindowFocus();
            }
            m.Result = 0;
            return;
        }
        TScrollingWinControl::ControlProc(m);
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Active = false;
        Deactivate();
        return;
    case CM_DIALOGKEY:
        DialogKey(m);
        return;
    case CM_SHOWINGCHANGED:
        if (handle_)
            ShowingChanged(m);
        return;
    case CM_RELEASE:
        // Nothing here may touch the form after this line, hence the immediate return.
        delete this;
        return;
    case CM_MENUCHANGED:
        AttachMenu();
        return;
    case CM_COLORCHANGED:
        Canvas.Brush()->SetColor(Color);
        TScrollingWinControl::ControlProc(m);
        return;
    case CM_FONTCHANGED:
        Canvas.SetFont(&Font);
        TScrollingWinControl::ControlProc(m);
        return;
    case CM_APPSYSCOMMAND:
        // A form with its own menu answers 0 and keeps the command; otherwise the original
        // message, which LParam points to, is passed to the application's window.
        if (Menu && FormStyle != fsMDIChild) {
            m.Result = 0;
            return;
        }
        CancelModesFor(nullptr);
        if (App && App->Handle) {
            auto* msg = reinterpret_cast<TMessage*>(m.LParam);
            m.Result = msg && SendMessageW(App->Handle, CM_APPSYSCOMMAND, msg->WParam, msg->LParam) != 0 ? 1 : 0;
        }
        return;
    case WM_CLOSE:
        Close();
        m.Result = 0;
        return;
    case WM_QUERYENDSESSION:
        // Windows ends the session if the answer is 1, so an OnCloseQuery that refuses can hold it
        // back.
        m.Result = MayClose() ? 1 : 0;
        return;
    case WM_NCACTIVATE:
        // Windows draws an active caption for a nonzero value.
        if (KeepCaptionActive)
            m.WParam = 1;
        break;
    case WM_COMMAND:
        // A zero LParam means a menu or accelerator command; a control would send its window
        // handle there.
        if (m.LParam == 0 && Menu && Menu->ClickById(LOWORD(m.WParam))) {
            m.Result = 0;
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        if (Menu && Menu->ClickSubmenuOwner(reinterpret_cast<HMENU>(m.WParam))) {
            m.Result = 0;
            return;
        }
        break;
    case WM_MENUCHAR:
        if (Menu && Menu->OwnsMenu(reinterpret_cast<HMENU>(m.LParam))) {
            m.Result = Menu->MenuChar(static_cast<char16_t>(LOWORD(m.WParam)), reinterpret_cast<HMENU>(m.LParam));
            return;
        }
        break;
    case WM_DRAWITEM:
        // For owner drawing, a zero WParam means that the message comes from a menu. Messages from
        // controls go to the base class.
        if (Menu && m.WParam == 0) {
            const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            if (draw.CtlType == ODT_MENU && DrawMenuItemMessage(Menu, draw, true)) {
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_MEASUREITEM:
        if (Menu && m.WParam == 0) {
            auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
            if (measure.CtlType == ODT_MENU && MeasureMenuItemMessage(Menu, measure, true)) {
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_ENTERMENULOOP:
        CancelModesFor(nullptr);
        break;
    case WM_SYSCOMMAND:
        CancelModesFor(nullptr);
        // Windows uses the low four bits of the command itself, so they are masked off. Minimizing
        // the main form minimizes the whole application instead.
        if ((m.WParam & 0xFFF0) == SC_MINIMIZE && App && App->MainWindowForm == this) {
            App->MinimizeApp();
            m.Result = 0;
            return;
        }
        break;
    case WM_SHOWWINDOW:
        // Remembers the state when the owner is minimized: 1 normal, 2 minimized, 3 maximized.
        // When the owner opens again the window returns to that state, and 0 marks that nothing is
        // remembered.
        if (m.LParam == SW_PARENTCLOSING) {
            StateBeforeHiding = IsIconic(handle_) ? 2 : IsZoomed(handle_) ? 3 : 1;
        } else if (m.LParam == SW_PARENTOPENING && StateBeforeHiding) {
            ShowWindow(handle_, StateBeforeHiding == 2 ? SW_SHOWMINNOACTIVE
                                : StateBeforeHiding == 3 ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNOACTIVATE);
            StateBeforeHiding = 0;
            m.Result = 0;
            return;
        }
        break;
    case WM_SIZE:
        // ShowState follows what really happened to the window, including changes made by the
        // user, so a rebuilt window gets the same state.
        TScrollingWinControl::ControlProc(m);
        if (m.WParam == SIZE_RESTORED)
            ShowState = 0;
        else if (m.WParam == SIZE_MINIMIZED)
            ShowState = 1;
        else if (m.WParam == SIZE_MAXIMIZED)
            ShowState = 2;
        return;
    case WM_PAINT:
        // A minimized form draws its icon instead of its contents. BeginPaint and EndPaint are
        // still needed, as they mark the area as painted.
        if (handle_ && IsIconic(handle_)) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(handle_, &ps);
            if (HICON icon = Icon())
                DrawIcon(dc, 0, 0, icon);
            EndPaint(handle_, &ps);
            return;
        }
        break;
    case WM_DESTROY:
        // The window lets go of the icon before the form or the application destroys it.
        if (handle_)
            SendMessageW(handle_, WM_SETICON, ICON_BIG, 0);
        if (Menu && FormStyle != fsMDIChild)
            Menu->SetWindow(nullptr);
        break;
    default:
        break;
    }
    TScrollingWinControl::ControlProc(m);
}

// ---- The thread's windows

namespace {

struct DisableWalk {
    HWND except;
    TDisabledWindow* list;
};

BOOL DisableOne(HWND hwnd, LPARAM lParam) {
    auto* walk = reinterpret_cast<DisableWalk*>(lParam);
    // Windows that are already disabled are not listed, so they stay disabled when the list is
    // undone. This lets modal runs nest.
    if (hwnd != walk->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        walk->list = new TDisabledWindow{walk->list, hwnd};
        EnableWindow(hwnd, FALSE);
    }
    return TRUE;
}

struct FocusableWalk {
    HWND except;
    HWND plain = nullptr;
    HWND topMost = nullptr;
};

// The first ordinary window ends the search. A topmost one is just kept as a second choice, and
// the application's own window is passed over.
BOOL ConsiderFocusable(HWND hwnd, LPARAM lParam) {
    auto* walk = reinterpret_cast<FocusableWalk*>(lParam);
    if (hwnd == walk->except || (App && hwnd == App->Handle) || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        return TRUE;
    if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        if (!walk->topMost)
            walk->topMost = hwnd;
        return TRUE;
    }
    walk->plain = hwnd;
    return FALSE;
}

}  // namespace

// Covers the top-level windows of the calling thread. The caller owns the list and must pass it to
// ReenableWindows, which frees it.
TDisabledWindow* DisableThreadWindows(HWND except) {
    DisableWalk walk{except, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&walk));
    return walk.list;
}

void ReenableWindows(TDisabledWindow* list) {
    while (list) {
        TDisabledWindow* next = list->Next;
        // A window may have been destroyed during the modal run.
        if (IsWindow(list->Window))
            EnableWindow(list->Window, TRUE);
        delete list;
        list = next;
    }
}

// Gives null when the thread has no other visible and enabled window.
HWND FindFocusableWindow(HWND except) {
    FocusableWalk walk{except};
    EnumThreadWindows(GetCurrentThreadId(), ConsiderFocusable, reinterpret_cast<LPARAM>(&walk));
    return walk.plain ? walk.plain : walk.topMost;
}

// Returns false when a handler moved the focus during the message; RecordFocus then gives up its
// own, older move.
bool SendKeepingFocus(HWND hwnd, UINT msg) {
    std::uint32_t before = FocusChangeCount;
    SendMessageW(hwnd, msg, 0, 0);
    return FocusChangeCount == before;
}

bool IsAppActive() {
    HWND active = GetActiveWindow();
    return active && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId();
}
