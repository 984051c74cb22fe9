/*
 * Implements the shared behaviour of dialogs and tool windows on top of TForm, and reaches the
 * higher subsystems through one replaceable services object. TFormEx routes window messages:
 * showing the form creates its "Help" button, resizing places it again, and a cancelled close is
 * replayed as a click on the Cancel button. TStdDlgForm builds its button row in the constructor
 * and again once the resource has been read, and its click handler can withdraw an OK. The smaller
 * forms adjust window creation or react to single messages before or after TForm handles them.
 */
#include "framework/forms/BaseForms.h"

#include <algorithm>
#include <cstdlib>

#include "framework/controls/ComCtrls.h"
#include "framework/controls/Panels.h"
#include "framework/base/Utils.h"
#include "platform/ServicePorts.h"

namespace {

TBaseFormServices g_baseFormsDefaultServices;
// Never null, because SetBaseFormServices puts the default object back when given nil; callers can
// use the reference without a check.
TBaseFormServices* g_baseFormsServices = &g_baseFormsDefaultServices;

// Searches depth first in child order: a page control nested inside the first panel is found
// before one that is a later sibling of that panel.
TPageControl* FirstPageControl(TWinControl* parent) {
    for (TWinControl* child : parent->WindowedChildren()) {
        if (auto* pages = dynamic_cast<TPageControl*>(child))
            return pages;
        if (TPageControl* found = FirstPageControl(child))
            return found;
    }
    return nullptr;
}

}  // namespace

TBaseFormServices& BaseFormServices() {
    return *g_baseFormsServices;
}

void SetBaseFormServices(TBaseFormServices* services) {
    g_baseFormsServices = services ? services : &g_baseFormsDefaultServices;
}
// The condition holds once something other than the default object is installed.
QUILLORA_SERVICE_PORT(SetBaseFormServices, g_baseFormsServices != &g_baseFormsDefaultServices);

// Each descriptor names its parent class and a factory; the parent must match the C++ base class,
// as TShadowedForm hangs from TForm and not from TFormEx.
const TClass TFormExClass{"TFormEx", &TFormClass, &CreateComponent<TFormEx>, {}, {}, {}};
const TClass TStdDlgFormClass{"TStdDlgForm", &TFormExClass, &CreateComponent<TStdDlgForm>, {}, {}, {}};
const TClass TFloatingNonModalFormClass{"TFloatingNonModalForm", &TFormExClass,
                                        &CreateComponent<TFloatingNonModalForm>, {}, {}, {}};
const TClass TShadowedFormClass{"TShadowedForm", &TFormClass, &CreateComponent<TShadowedForm>, {}, {}, {}};
const TClass TPopupStayOnTopFormClass{"TPopupStayOnTopForm", &TShadowedFormClass,
                                      &CreateComponent<TPopupStayOnTopForm>, {}, {}, {}};
const TClass TCommandFormClass{"TCommandForm", &TFormClass, &CreateComponent<TCommandForm>, {}, {}, {}};

void RegisterFormClasses() {
    for (const TClass* cls : {&TFormClass, &TFormExClass, &TStdDlgFormClass, &TFloatingNonModalFormClass,
                              &TShadowedFormClass, &TPopupStayOnTopFormClass, &TCommandFormClass, &TDlgButtonClass})
        RegisterClass(*cls);
}

// Zero stands both for the first page and for no page control or no active page, so the result can
// be added to a help topic without a test.
int ActivePageOfForm(TWinControl* form) {
    TPageControl* pages = FirstPageControl(form);
    if (!pages || !pages->ActivePage())
        return 0;
    return pages->ActivePage()->GetPageIndex();
}

// ---- TFormEx

TFormEx::TFormEx(TComponent* owner) : TForm(owner) {
    // The check is installed as an ordinary event handler, so assigning another OnCloseQuery to
    // the form replaces it.
    OnCloseQuery = [this](TObject* sender, bool& canClose) { CancelCheck(sender, canClose); };
    BaseFormServices().AddEntropy(reinterpret_cast<std::uintptr_t>(this));
}

void TFormEx::SetHelpTopic(int topic) {
    helpTopic_ = topic;
    // Only adds the icon: going back to topic 0 leaves the border icons as they are.
    if (topic != 0)
        SetBorderIcons(BorderIcons() | biHelp);
}

void TFormEx::ShowFormHelp() {
    // Pages have consecutive topics: with topic 100 and the third page active (index 2), topic 102
    // is shown.
    if (helpTopic_)
        BaseFormServices().ShowHelpTopic(helpTopic_ + ActivePageOfForm(this));
}

namespace {

// The buttons that close a dialog (a modal result, Cancel or the default) among the form's own
// children, visible ones only.
bool ClosesTheDialog(const TControl* control, const TButton* except) {
    const auto* button = dynamic_cast<const TButton*>(control);
    return button && button != except && button->Visible && (button->ModalResult != 0 || button->Cancel || button->Default());
}

// Inside the client area and a few pixels clear of every other control.
bool PlaceIsFree(const TForm* form, const RECT& place, const TControl* except) {
    // The place itself must lie within the client area; the clearance added below may reach past
    // the edge, as it is only tested against other controls.
    if (place.left < 0 || place.top < 0 || place.right > form->ClientWidth() || place.bottom > form->ClientHeight())
        return false;
    RECT clear = place;
    InflateRect(&clear, ScaleForUi(4), ScaleForUi(2));
    for (const TControl* child : form->Children()) {
        // Bevels are skipped because a frame or line drawn behind the row does not stand in the
        // button's way.
        if (child == except || !child->Visible || dynamic_cast<const TBevel*>(child))
            continue;
        RECT bounds = child->BoundsRect(), both{};
        if (IntersectRect(&both, &bounds, &clear))
            return false;
    }
    return true;
}

}  // namespace

// Runs on showing and on every resize, so it works from the current bounds each time. It finds the
// lowest closing button, measures the row around it, then tries in turn the left margin, the place
// just left of the row, a narrow button there, and at last a new line at the bottom. Without a
// visible closing button the "Help" button is hidden.
void TFormEx::PlaceHelpButton() {
    if (!helpButton_)
        return;
    const TControl* lowest = nullptr;
    for (const TControl* child : Children())
        if (ClosesTheDialog(child, helpButton_) && (!lowest || child->Top() + child->Height() > lowest->Top() + lowest->Height()))
            lowest = child;
    if (!lowest) {
        helpButton_->SetVisible(false);
        return;
    }
    // The row: the closing buttons level with the lowest one.
    int rowLeft = lowest->Left(), rowRight = lowest->Left() + lowest->Width(), gap = ScaleForUi(6);
    // Tops within two pixels count as one row. The gap copies the spacing between neighbouring
    // buttons, held between 4 and 6 units: at scale 1 a spacing of 5 gives 5, 2 gives 4 and 10
    // gives 6.
    for (const TControl* child : Children())
        if (ClosesTheDialog(child, helpButton_) && std::abs(child->Top() - lowest->Top()) <= 2) {
            if (child->Left() + child->Width() < rowLeft)
                gap = std::min(gap, std::max(ScaleForUi(4), rowLeft - child->Left() - child->Width()));
            rowLeft = std::min(rowLeft, child->Left());
            rowRight = std::max(rowRight, child->Left() + child->Width());
        }
    // As wide as a plain button, even beside a wide closing button.
    const int width = std::min(lowest->Width(), ScaleForUi(75)), height = lowest->Height(), top = lowest->Top();
    // The left margin mirrors the row's distance from the right edge, capped by the row's top and
    // at least 8 units. With a client width of 400, a row ending at 388 and a top of 250 it is 12.
    const int margin = std::max(ScaleForUi(8), std::min(ClientWidth() - rowRight, top));
    if (!grown_) {
        // With a row starting at 200, a gap of 6 and a width of 75, the second place is 119. The
        // minimum keeps the first place from ever lying to the right of it.
        for (const int left : {std::min(margin, rowLeft - gap - width), rowLeft - gap - width}) {
            const RECT place{left, top, left + width, top + height};
            if (PlaceIsFree(this, place, helpButton_)) {
                helpButton_->SetBounds(left, top, width, height);
                helpButton_->SetVisible(true);
                return;
            }
        }
        int bottom = 0;
        for (const TControl* child : Children())
            if (child != helpButton_ && child->Visible)
                bottom = std::max(bottom, child->Top() + child->Height());
        // A dialog that a line of its own would push past the work area (one as tall as the
        // screen allows) takes a button just wide enough for its caption in the row instead.
        RECT work{};
        // The height a line of its own would add. With controls ending at 270, a gap of 6, a
        // height of 25, a bottom margin of 8 and a client height of 280, that is 29.
        const int growth = bottom + gap + height + ScaleForUi(8) - ClientHeight();
        if (growth > 0 && SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) &&
            Height() + growth > work.bottom - work.top) {
            // The canvas needs the button's own font before it measures the caption; another font
            // would give a wrong width.
            Canvas.SetFont(&helpButton_->Font);
            const int narrow = Canvas.TextWidth(helpButton_->Text()) + 2 * ScaleForUi(6);
            const int left = rowLeft - gap - narrow;
            if (narrow < width && PlaceIsFree(this, RECT{left, top, left + narrow, top + height}, helpButton_)) {
                helpButton_->SetBounds(left, top, narrow, height);
                helpButton_->SetVisible(true);
                return;
            }
        }
        // A row with no room to spare: the button goes below everything, on a line of its own
        // (added once; then it keeps to the bottom as the dialog's size changes).
        grown_ = true;
        helpButton_->SetBounds(margin, bottom + gap, width, height);
        // It grows upwards: a dialog placed by its bottom edge (or near the screen's) keeps it.
        const int before = ClientHeight();
        SetClientHeight(bottom + gap + height + ScaleForUi(8));
        RECT area{};
        // Moves the top up by the height actually gained, so the bottom edge stays put; the next
        // line stops it at the top of the work area.
        const int top = Top() - (ClientHeight() - before);
        SetTop(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) ? std::max<int>(area.top, top) : top);
    }
    // Reached right after growing and on each later call once grown_ is set; the place follows the
    // client height, not the other controls.
    helpButton_->SetBounds(margin, ClientHeight() - ScaleForUi(8) - height, width, height);
    helpButton_->SetVisible(true);
}

// Stops at the first edit that refuses, so the user is told about one problem at a time. It goes
// through owned components, not child windows, so edits inside panels count if the form owns them.
bool TFormEx::ValidateAll() {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* edit = dynamic_cast<IValidatingEdit*>(Components(i)); edit && !edit->ValidateContent())
            return false;
    return true;
}

// Acts only when the form is closing with mrCancel. The last owned button row with a Cancel button
// decides, and the search ends there. If Cancel was not what was clicked, its click is run now, so
// that its handler runs however the form is closed. A handler that sets ModalResult to mrNone
// keeps the form open.
void TFormEx::CancelCheck(TObject* sender, bool& canClose) {
    if (ModalResult != mrCancel)
        return;
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        auto* row = dynamic_cast<TDlgButtons*>(Components(i));
        if (!row || !row->Button(dbCancel))
            continue;
        if (row->LastClicked != dbCancel)
            row->Button(dbCancel)->Click();
        // The click is used up: the next way of closing asks the Cancel handler again.
        row->LastClicked = dbNone;
        if (ModalResult == mrNone)
            canClose = false;
        return;
    }
}

void TFormEx::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_HELP:
        ShowFormHelp();
        m.Result = 1;
        return;
    case WM_SIZE:
        // The base goes first, so that the button is placed after the form has dealt with its new
        // size.
        TForm::ControlProc(m);
        PlaceHelpButton();
        return;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // the comparison.
        if ((m.WParam & 0xFFF0) == SC_CONTEXTHELP) {
            Deliver(WM_HELP);
            m.Result = 0;
            return;
        }
        break;
    case CM_SHOWINGCHANGED:
        // Made once, at the first showing with a topic set; a topic set later takes effect at the
        // next showing. The button starts invisible, so it does not appear before a place is
        // found.
        if (helpTopic_ && !helpButton_ && m.WParam) {
            helpButton_ = new TButton(this);
            helpButton_->SetText("Help");
            helpButton_->SetVisible(false);
            helpButton_->OnClick = [this](TObject*) { ShowFormHelp(); };
            helpButton_->SetParent(this);
            FitFontsToForm(this, helpButton_);
            PlaceHelpButton();
        }
        TForm::ControlProc(m);
        // Where the form's own showing moved its buttons.
        if (m.WParam)
            PlaceHelpButton();
        // Sets the focus and accelerator cues from the last input: hidden after the mouse, shown
        // after the keyboard. It needs a window to send to.
        if (HasWindow())
            SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
        return;
    default:
        break;
    }
    TForm::ControlProc(m);
}

// ---- TStdDlgForm

TStdDlgForm::TStdDlgForm(TComponent* owner) : TFormEx(owner) {
    ButtonRow = new TDlgButtons(this);
    ButtonRow->OnButtonClick = [this](TDlgButton* button, std::uint8_t) { DlgButtonClick(button); };
    // The row's measures are scaled in place, so this may happen only once per row; CreateButtons
    // comes last because it uses the scaled values.
    ButtonRow->ButtonWidth = ScaleForUi(ButtonRow->ButtonWidth);
    ButtonRow->ButtonHeight = ScaleForUi(ButtonRow->ButtonHeight);
    ButtonRow->RightMargin = ScaleForUi(ButtonRow->RightMargin);
    ButtonRow->BottomMargin = ScaleForUi(ButtonRow->BottomMargin);
    ButtonRow->ButtonSpacing = ScaleForUi(ButtonRow->ButtonSpacing);
    ButtonRow->CreateButtons();
}

void TStdDlgForm::ResourcesRead() {
    // The base reads the resource first; the fitting and the new buttons depend on the size that
    // gives the form.
    TFormEx::ResourcesRead();
    // A form shrunk to fit the work area gets a button row in proportion.
    for (int* size : {&ButtonRow->ButtonWidth, &ButtonRow->ButtonHeight, &ButtonRow->RightMargin,
                      &ButtonRow->BottomMargin, &ButtonRow->ButtonSpacing})
        *size = FitToForm(this, *size);
    ButtonRow->CreateButtons();
}

// A sender that is no TDlgButton, nil included, counts as OK. For the OK button itself, OkAccepted
// is asked only while the result is still mrOk, and a refusal resets it to mrNone so that the
// modal dialog stays open.
void TStdDlgForm::DlgButtonClick(TObject* button) {
    auto* pressed = dynamic_cast<TDlgButton*>(button);
    if (!pressed)
        ModalResult = mrOk;
    else if (pressed->Kind == dbOk && ModalResult == mrOk && !OkAccepted())
        ModalResult = mrNone;
}

// ---- TFloatingNonModalForm

void TFloatingNonModalForm::ShowFloating(bool show) {
    if (HasWindow() && IsWindowVisible(Handle()))
        return;
    // Placed once only: later calls leave the form where the user moved it. With show false the
    // form is placed but stays hidden.
    if (!Placed) {
        BaseFormServices().PlaceFormNearBottom(this, Placement);
        Placed = 1;
    }
    if (show)
        Show();
}

// ---- Shadows and pop-ups

void TShadowedForm::FillCreateParams(TCreateParams& params) {
    TForm::FillCreateParams(params);
    // Both styles belong to the window class and not to the window, hence a class name of its own:
    // under a shared name, other windows would get the shadow too or this one would miss it.
    params.ClassStyle |= CS_DROPSHADOW | CS_SAVEBITS;
    params.ClassName = u"TQShadowedForm";
}

void TPopupStayOnTopForm::ControlProc(TMessage& m) {
    // FreeLater and not delete, since the object is still needed for the base call that follows.
    if (m.Msg == WM_ACTIVATE && LOWORD(m.WParam) == WA_INACTIVE)
        FreeLater();
    TShadowedForm::ControlProc(m);
    if (m.Msg == WM_CANCELMODE)
        FreeLater();
}

// ---- TCommandForm

void TCommandForm::ControlProc(TMessage& m) {
    if (m.Msg == WM_CUT || m.Msg == WM_COPY || m.Msg == WM_PASTE || m.Msg == WM_CLEAR)
        BaseFormServices().HandleClipboardMessage(m);
    TForm::ControlProc(m);
}

// ---- Running

bool RunModalForm(const TClass& formClass) {
    // The form has no owner, so it must be deleted here on both ways out; the result is copied
    // before that. A class that gives no form counts as not accepted.
    TForm* form = CreateForm(formClass, nullptr);
    if (!form)
        return false;
    int result = 0;
    try {
        result = form->RunModal();
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    return result == mrOk;
}
