// Forms on the headless back end: scaling after reading, modal runs (nesting, quitting,
// refusals, exceptions), closing, dialog keys and the MDI frame with its client and children.
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>
#include <string>

#include "../AppFixture.h"
#include "../ScreenPpiScope.h"
#include "platform/gdi/DeviceContext.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "platform/Menus.h"
#include "framework/testing/DialogDriver.h"

namespace app_tests {
namespace {

// Fixture for forms tested against the main form and application object that AppTest sets up. Most
// tests build a form in code with NewDialog and AddEdit, then show it or run it modally. IdleSteps
// supplies the callbacks that act from inside a modal run, where the test body itself is blocked
// until RunModal returns.
class FormsTest : public AppTest {
protected:
    // The form has no owner, so the caller must delete it. Most tests put it in a unique_ptr
    // straight away.
    TForm* NewDialog(const char16_t* caption = u"Dialog") {
        auto* form = new TForm(nullptr);
        form->Caption = caption;
        form->SetBounds(60, 60, 300, 200);
        return form;
    }
    // The form is both owner and parent, and the tests never delete the returned edit themselves.
    // Successive calls give the tab order that the focus tests rely on.
    TEdit* AddEdit(TForm* form, int top, const char* name) {
        auto* edit = new TEdit(form);
        edit->SetName(name);
        edit->SetBounds(10, top, 100, 24);
        edit->SetParent(form);
        return edit;
    }
    // Removes the quit message as well as finding it, so a loop over several cases starts each one
    // with none pending.
    bool QuitPosted() {
        MSG msg;
        return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    }
};

TEST_F(FormsTest, ReadingAtAnotherTextHeightScalesBoundsPendingClientSizeAndFont) {
    // The form is designed for a text height of 13. At 16 every length grows by 16/13: 13 becomes
    // 16, 65 becomes 80, 260 becomes 320, and a font size of 8 gives 9.8, rounded to 10. At 13
    // nothing changes.
    struct Case {
        int height;
        RECT child;
        int clientWidth, clientHeight, fontSize;
    } cases[] = {{16, {16, 32, 16 + 80, 32 + 32}, 320, 160, 10}, {13, {13, 26, 13 + 65, 26 + 26}, 260, 130, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TForm form(nullptr);
        form.Font.SetSize(8);
        auto* edit = new TWinControl(&form);
        edit->SetBounds(13, 26, 65, 26);
        edit->SetParent(&form);
        // Set before the client size, so that the size is taken as it would be during reading and
        // is still pending when the form is scaled.
        form.ControlFlags |= cfReading;
        form.SetClientWidth(260);
        form.SetClientHeight(130);
        ScaleFormToScreen(&form, c.height);
        RECT r = edit->BoundsRect();
        EXPECT_EQ(r.left, c.child.left);
        EXPECT_EQ(r.top, c.child.top);
        EXPECT_EQ(r.right, c.child.right);
        EXPECT_EQ(r.bottom, c.child.bottom);
        // The client size is compared only after this, because a pending size takes effect when
        // the form gets its window.
        form.Show();
        EXPECT_EQ(form.ClientWidth(), c.clientWidth);
        EXPECT_EQ(form.ClientHeight(), c.clientHeight);
        EXPECT_EQ(form.Font.Size(), c.fontSize);
        EXPECT_EQ(form.ScaleMarks, 0);
    }
}

// A dialog scaled for a high-resolution screen keeps that scale when it fits the work area and
// is scaled down as a whole (controls, client size and fonts) when it would not, so its lowest
// controls stay on screen; shown, it lies wholly inside the work area.
TEST_F(FormsTest, AFormTooLargeForTheWorkAreaIsScaledDownToFitAndPlacedInIt) {
    ScreenPpiScope ppi(192);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
    // Adjusting an empty rectangle leaves just the caption and borders, so this is the height a
    // window needs beyond its client area.
    const int frameHeight = frame.bottom - frame.top;
    // Text height 26 against the design's 13 doubles the 400 by 300 client area to 800 by 600.
    // That fits on 1400 by 900, is too high for 520 and too wide for 600.
    struct Case {
        int screenWidth, screenHeight;
        bool shrunk;
    } cases[] = {{1400, 900, false},
                 {1400, 520, true},
                 {600, 900, true},
                 // 310 pixels of room for a 300-pixel design: fitted back to exactly the design's 13.
                 {1400, frameHeight + 310, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenHeight);
        // Must come before the form is scaled, since the available room decides whether it is
        // shrunk.
        platform::gdi::SetScreenSize(c.screenWidth, c.screenHeight);
        TForm form(nullptr);
        form.Font.SetSize(8);
        auto* bottom = new TWinControl(&form);
        // Ends at 390 of 400 across and 296 of 300 down, so any mismatch between the control's
        // scale and the form's pushes it out of the client area.
        bottom->SetBounds(200, 270, 190, 26);
        bottom->SetParent(&form);
        auto* label = new TWinControl(&form);
        // A font of its own shows that controls' fonts are shrunk too, and not only the form's.
        label->Font.SetSize(12);
        label->SetBounds(10, 10, 100, 20);
        label->SetParent(&form);
        form.ControlFlags |= cfReading;
        form.SetClientWidth(400);
        form.SetClientHeight(300);
        ScaleFormToScreen(&form, 26);
        // Asks for centring, so that Show has to choose a position from the final, possibly
        // shrunken size.
        form.FormFlags |= ffCentre;
        form.Show();

        RECT window{};
        GetWindowRect(form.Handle(), &window);
        EXPECT_GE(window.left, 0);
        EXPECT_GE(window.top, 0);
        EXPECT_LE(window.right, c.screenWidth);
        EXPECT_LE(window.bottom, c.screenHeight);
        RECT b = bottom->BoundsRect();
        EXPECT_LE(b.bottom, form.ClientHeight());
        EXPECT_LE(b.right, form.ClientWidth());
        if (!c.shrunk) {
            // The full factor of two: 300 becomes 600 and 270 becomes 540. The font sizes stay at
            // 8 and 12 because they are in points, and the doubled resolution already doubles
            // their pixels.
            EXPECT_EQ(form.ClientHeight(), 600);
            EXPECT_EQ(b.top, 540);
            EXPECT_EQ(form.Font.Size(), 8);
            EXPECT_EQ(label->Font.Size(), 12);
            continue;
        }
        EXPECT_LT(form.ClientHeight(), 600);
        // Everything shrinks by one ratio: the bottom control keeps its place in the client area
        // and the text gets smaller with it, down to a legible size.
        EXPECT_NEAR(b.top * 300, 270 * form.ClientHeight(), 300 * 2);
        // Compares left/width with 200/400 by cross-multiplying, which avoids fractions. The
        // tolerance of 400 * 2 allows the control to be two pixels off.
        EXPECT_NEAR(b.left * 400, 200 * form.ClientWidth(), 400 * 2);
        // Measured against the unshrunken 600. In the last case the client height comes back to
        // 300, so the ratio is 0.5.
        const double ratio = form.ClientHeight() / 600.0;
        // The height is negative for a character height in pixels, hence the sign. Size 8 at 192
        // pixels per inch is 21 in integer arithmetic; at a ratio of 0.5 about 10.5 is expected,
        // give or take one.
        EXPECT_NEAR(-form.Font.Height(), 8 * 192 / 72 * ratio, 1.0);
        EXPECT_NEAR(-label->Font.Height(), 12 * 192 / 72 * ratio, 1.0);
        // Controls added later (the button row) shrink by the same ratio.
        EXPECT_NEAR(FitToForm(&form, 600), form.ClientHeight(), 2);
        // A floor for the shrinking: the client height the design would have at a text height of
        // 10, which is 230.
        EXPECT_GE(form.ClientHeight(), 300 * 10 / 13);
    }
    // The simulated screen size outlasts the form, so it is put back for the tests that follow.
    // The checks above are all EXPECTs, so a failed one still lets the test get here.
    platform::gdi::SetScreenSize(1024, 768);
}

// Spin buttons are a scroll bar wide at the screen's resolution already: scaling the form keeps
// them beside their scaled edit and as high as it, without scaling their width a second time.
TEST_F(FormsTest, ScalingAFormKeepsSpinButtonsAScrollBarWideBesideTheirEdit) {
    TForm form(nullptr);
    form.Font.SetSize(8);
    auto* edit = new TUpDownEdit(&form);
    edit->SetBounds(20, 10, 80, 21);
    edit->SetParent(&form);
    // Places the buttons before scaling, so that the scaling has an existing position to adjust.
    edit->PlaceUpDown();
    form.ControlFlags |= cfReading;
    ScaleFormToScreen(&form, 26);
    RECT r = edit->UpDown()->BoundsRect();
    // The edit's left edge and width double to 40 and 160, and the buttons start one pixel after
    // its right edge, at 201.
    EXPECT_EQ(r.left, 40 + 160 + 1);
    EXPECT_EQ(r.top, 20);
    // The system metric itself and not twice its value: this width must not take part in the
    // scaling.
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(r.bottom - r.top, edit->Height());
}

// An edit fits its height to its font once its window is made, and may be moved later: its spin
// buttons stay beside it and as high as it.
TEST_F(FormsTest, SpinButtonsFollowTheirEditWhenItsWindowFitsItsHeightAndWhenItMoves) {
    TForm form(nullptr);
    auto* edit = new TUpDownEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(20, 10, 80, 60);  // no font's height
    edit->PlaceUpDown();
    // Confirms the starting point: the buttons have the edit's odd height, so a later change can
    // only come from following it.
    ASSERT_EQ(edit->UpDown()->Height(), 60);
    form.Show();
    ASSERT_NE(edit->Height(), 60) << "the edit keeps its height: nothing to follow";
    EXPECT_EQ(edit->UpDown()->Height(), edit->Height());
    EXPECT_EQ(edit->UpDown()->Top(), 10);
    // Moves and widens the edit while its window exists. The buttons should land at 30 + 90 + 1 =
    // 121 without another call to PlaceUpDown.
    edit->SetBounds(30, 40, 90, edit->Height());
    EXPECT_EQ(edit->UpDown()->Left(), 30 + 90 + 1);
    EXPECT_EQ(edit->UpDown()->Top(), 40);
}

// The class of the test form resource "ResourcedDialog".
extern const TClass TResourcedDialogClass;
class TResourcedDialog : public TStdDlgForm {
public:
    using TStdDlgForm::TStdDlgForm;
    // Returns the record defined just below; the extern declaration above lets this body name it
    // first.
    const TClass* ClassType() const override { return &TResourcedDialogClass; }
};
// Names the parent's record, so that the class counts as a standard dialog, and the function that
// creates an instance.
const TClass TResourcedDialogClass{"TResourcedDialog", &TStdDlgFormClass, &CreateComponent<TResourcedDialog>, {}, {}, {}};

TEST_F(FormsTest, AFormIsReadFromItsResourceScaledAndGetsItsButtonRowAfterwards) {
    // Comes before CreateForm, because the resource contains a label and an edit that have to be
    // created while it is read.
    RegisterStdControls();
    int saved = ScreenTextHeight;
    // A global, changed only for the creation of the form. It is restored before the first check,
    // so that a failing ASSERT cannot leave it changed for other tests.
    ScreenTextHeight = 16;
    std::unique_ptr<TResourcedDialog> dialog(CreateForm<TResourcedDialog>(nullptr));
    ScreenTextHeight = saved;
    EXPECT_EQ(dialog->BorderStyle(), bsSingle);
    EXPECT_EQ(dialog->BorderIcons(), biSystemMenu);
    EXPECT_TRUE(dialog->KeyPreview);
    EXPECT_EQ(dialog->ClientWidth(), 320);
    EXPECT_EQ(dialog->ClientHeight(), 160);
    auto* label = dynamic_cast<TLabel*>(FindComponent(dialog.get(), "NameLabel"));
    auto* edit = dynamic_cast<TEdit*>(FindComponent(dialog.get(), "NameEdit"));
    ASSERT_TRUE(label && edit);
    EXPECT_EQ(label->FocusControl(), edit);
    // The offsets 82 and 30 are taken from the scaled client size of 320 by 160. A row added
    // before the scaling would have been scaled along with the other controls.
    EXPECT_EQ(dialog->ButtonRow->Button(dbCancel)->Left(), 320 - 82);
    EXPECT_EQ(dialog->ButtonRow->Button(dbCancel)->Top(), 160 - 30);
    EXPECT_FALSE(dialog->FormFlags & ffBeingCreated);
    dialog->Show();
    // Showing the form must not scale it a second time or lose the size set during reading.
    EXPECT_EQ(dialog->ClientWidth(), 320);
    EXPECT_TRUE(GetWindowLongW(dialog->Handle(), GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(GetWindowLongW(dialog->Handle(), GWL_STYLE) & WS_MAXIMIZEBOX);
}

TEST_F(FormsTest, ALabelDirectlyBeforeAWindowedControlFocusesItAfterLoading) {
    TForm form(nullptr);
    auto* first = new TLabel(&form);
    auto* second = new TLabel(&form);
    auto* edit = new TEdit(&form);
    auto* taken = new TLabel(&form);
    auto* other = new TEdit(&form);
    taken->SetFocusControl(other);
    auto* last = new TEdit(&form);
    // Called by hand, since nothing is read from a resource here. The order in which the
    // components were created above decides which one follows which label.
    form.Loaded();
    EXPECT_EQ(first->FocusControl(), nullptr);  // followed by a label
    EXPECT_EQ(second->FocusControl(), edit);
    EXPECT_EQ(taken->FocusControl(), other);  // kept
    (void)last;
}

TEST_F(FormsTest, NestedRunsRestoreTheOuterFormAndEnableTheWindowsAgain) {
    std::unique_ptr<TForm> outer(NewDialog(u"Outer")), inner(NewDialog(u"Inner"));
    TForm* activatedInInner = nullptr;
    TForm* activatedAfterInner = nullptr;
    bool mainDisabledInside = false;
    int innerResult = 0;
    // The first step runs in the outer form's loop and starts the inner run from there. The second
    // step therefore runs in the inner loop, and its result ends that run before the first step
    // continues.
    IdleSteps steps({[&](TForm*) {
                         mainDisabledInside = !IsWindowEnabled(main->Handle());
                         innerResult = inner->RunModal();
                         activatedAfterInner = app->ActivatedForm;
                         // Set only after the inner run has returned, so the outer form is still
                         // running when its activation is recorded.
                         outer->ModalResult = mrOk;
                     },
                     [&](TForm*) {
                         activatedInInner = app->ActivatedForm;
                         // During the inner run the outer form must be disabled just like the main
                         // window.
                         EXPECT_FALSE(IsWindowEnabled(outer->Handle()));
                         inner->ModalResult = 7;
                     }});
    // Remembered before the run, because the form active at that time must be the active one again
    // at the end.
    TForm* before = app->ActivatedForm;
    EXPECT_EQ(outer->RunModal(), mrOk);
    EXPECT_EQ(innerResult, 7);
    EXPECT_TRUE(mainDisabledInside);
    EXPECT_EQ(activatedInInner, inner.get());
    EXPECT_EQ(activatedAfterInner, outer.get());
    EXPECT_EQ(app->ActivatedForm, before);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_FALSE(IsWindowVisible(outer->Handle()));
    EXPECT_FALSE(outer->IsModal());
}

// A modal form takes the keys from its first paint on: the focus is on its first tab stop
// before it is first drawn, and the main window behind it, disabled, still repaints.
TEST_F(FormsTest, AModalFormHasItsFirstTabStopFocusedBeforeItsFirstPaint) {
    struct PaintWatch : TForm {
        using TForm::TForm;
        // Starts at -1 and not at null, because GetFocus returns null when no window has the
        // focus. That result must stay distinguishable from never having been painted.
        HWND focusAtFirstPaint = reinterpret_cast<HWND>(-1);
        void ControlProc(TMessage& m) override {
            // Records only the first paint, and does so before the base class draws anything.
            if (m.Msg == WM_PAINT && focusAtFirstPaint == reinterpret_cast<HWND>(-1))
                focusAtFirstPaint = GetFocus();
            TForm::ControlProc(m);
        }
    };
    // The typed pointer is kept beside the owning one, since the recorded focus is a field of this
    // local class.
    auto* dialog = new PaintWatch(nullptr);
    std::unique_ptr<TForm> owned(dialog);
    dialog->SetBounds(60, 60, 300, 200);
    TEdit* first = AddEdit(dialog, 10, "First");
    AddEdit(dialog, 40, "Second");
    bool mainPainted = false;
    // The repaint is requested in one step and looked for in the next, so the modal loop has a
    // chance to deliver it in between.
    IdleSteps steps({[&](TForm*) {
                         // Drops earlier paints, so that only one made while the dialog is running
                         // counts.
                         main->Log.clear();
                         InvalidateRect(main->Handle(), nullptr, TRUE);
                     },
                     [&](TForm*) {
                         mainPainted = main->Got(WM_PAINT);
                         dialog->ModalResult = mrOk;
                     }});
    EXPECT_EQ(dialog->RunModal(), mrOk);
    ASSERT_NE(dialog->focusAtFirstPaint, reinterpret_cast<HWND>(-1)) << "the form was never painted";
    EXPECT_EQ(dialog->focusAtFirstPaint, first->Handle());
    EXPECT_TRUE(mainPainted);
}

TEST_F(FormsTest, QuitInsideARunCancelsItAndTerminates) {
    std::unique_ptr<TForm> form(NewDialog());
    // Posted from inside the run, so the modal loop itself takes the quit message and has to pass
    // it on as Terminated.
    IdleSteps steps({[](TForm*) { PostQuitMessage(0); }});
    EXPECT_EQ(form->RunModal(), mrCancel);
    EXPECT_TRUE(app->Terminated);
    // Reset so that the teardown finds the application as it was before the run.
    app->Terminated = false;
}

TEST_F(FormsTest, RefusalsAndErrorsOfTheClosingCheckKeepTheRunGoing) {
    std::unique_ptr<TForm> form(NewDialog());
    int asked = 0;
    // The first question is refused, the second throws and the third is left to pass, so the run
    // needs three attempts to close.
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
        ++asked;
        if (asked == 1)
            canClose = false;
        if (asked == 2)
            throw Exception("check failed");
    };
    std::vector<std::string> reported;
    // Rethrows the stored error to get at its message. The handler only receives a pointer to the
    // exception, whose type is not known until it is caught.
    app->ExceptionHandler = [&](TObject*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            reported.push_back(e.Message);
        }
    };
    // The form must still be visible at each attempt, and the result is set anew each time, as an
    // unsuccessful attempt does not end the run.
    auto setResult = [](TForm* f) {
        EXPECT_TRUE(IsWindowVisible(f->Handle()));
        f->ModalResult = mrOk;
    };
    // One step for each closing question; with fewer, the run would never get its third attempt.
    IdleSteps steps({setResult, setResult, setResult});
    EXPECT_EQ(form->RunModal(), mrOk);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(reported, std::vector<std::string>{"check failed"});
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
}

TEST_F(FormsTest, AnErrorLeavingTheRunStillRestoresTheWindows) {
    std::unique_ptr<TForm> form(NewDialog());
    TForm* before = app->ActivatedForm;
    // Thrown from an idle step and not from the closing check, so it leaves through RunModal,
    // which must undo its changes on the way out.
    IdleSteps steps({[](TForm*) { throw std::runtime_error("out"); }});
    EXPECT_THROW(form->RunModal(), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(app->ActivatedForm, before);
    // The run must also have taken its own entry off the stack, not just enabled the windows
    // again.
    EXPECT_EQ(app->ModalStack.Count(), 0);
}

TEST_F(FormsTest, ClosingTheMainWindowQuitsOnlyWhenOnCloseLeavesAnAction) {
    // Hiding and freeing both end the program, caNone keeps it going, and a refused query does so
    // whatever the action would have been.
    struct Case {
        bool refuse;
        TCloseAction action;
        bool quits;
    } cases[] = {{false, caHide, true}, {false, caNone, false}, {true, caHide, false}, {false, caFree, true}};
    for (const Case& c : cases) {
        main->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = !c.refuse; };
        main->OnClose = [&](TObject*, TCloseAction& action) { action = c.action; };
        SendMessageW(main->Handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(QuitPosted(), c.quits);
        // Whichever action is given, the main window itself stays on screen; closing it only posts
        // the quit message.
        EXPECT_TRUE(IsWindowVisible(main->Handle()));
    }
    // The handlers refer to the loop variable, which no longer exists, while the main form lives
    // on into the teardown.
    main->OnClose = nullptr;
    main->OnCloseQuery = nullptr;
}

TEST_F(FormsTest, ClosingAnotherFormFollowsItsAction) {
    std::unique_ptr<TForm> form(NewDialog());
    form->Show();
    // With no OnClose handler a form that is not the main one is hidden, and its window still
    // exists for the next check.
    form->Close();
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    bool freed = false;
    struct Watched : TForm {
        using TForm::TForm;
        bool* freed = nullptr;
        ~Watched() override { *freed = true; }
    };
    // Held by a raw pointer because the form deletes itself; a unique_ptr would delete it a second
    // time.
    auto* watched = new Watched(nullptr);
    watched->freed = &freed;
    watched->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    watched->Show();
    watched->Close();
    EXPECT_FALSE(freed);  // later, through the queue
    app->DrainMessages();
    EXPECT_TRUE(freed);
}

TEST_F(FormsTest, ShowingAFormBuiltInCodeGivesItsVisibleControlsTheirWindows) {
    std::unique_ptr<TForm> form(NewDialog());
    auto* edit = AddEdit(form.get(), 10, "Edit");
    auto* panel = new TPanel(form.get());
    panel->SetBounds(10, 40, 200, 60);
    panel->SetParent(form.get());
    // Owned by the form but placed in the panel, so its window must be made two levels down and
    // not only for the form's direct children.
    auto* inner = new TButton(form.get());
    inner->SetBounds(5, 5, 80, 24);
    inner->SetParent(panel);
    auto* hidden = new TButton(form.get());
    // Cleared before there is any window, so the form has to respect it when it makes the windows
    // of its controls.
    hidden->Visible = false;
    hidden->SetBounds(10, 110, 80, 24);
    hidden->SetParent(form.get());
    // Without this the checks after Show would prove nothing, since the windows might have existed
    // before.
    ASSERT_FALSE(edit->HasWindow());
    form->Show();
    for (TWinControl* control : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(panel),
                                 static_cast<TWinControl*>(inner)}) {
        ASSERT_TRUE(control->HasWindow()) << typeid(*control).name();
        EXPECT_TRUE(IsWindowVisible(control->Handle())) << typeid(*control).name();
    }
    // Either outcome is accepted for a hidden control, no window at all or one that is not
    // visible.
    EXPECT_FALSE(hidden->HasWindow() && IsWindowVisible(hidden->Handle()));
}

TEST_F(FormsTest, TabAndArrowsMoveTheFocusButCtrlTabDoesNot) {
    std::unique_ptr<TForm> form(NewDialog());
    auto* a = AddEdit(form.get(), 10, "A");
    auto* b = AddEdit(form.get(), 40, "B");
    auto* c = AddEdit(form.get(), 70, "C");
    form->Show();
    form->FocusOn(a);
    app->DrainMessages();
    testing_support::FormDriver keys(form.get());
    // Starting on A, Tab goes to B and C, and Shift+Tab back to B. Ctrl+Tab and then Up leave the
    // focus on B, and the last Shift+Tab reaches A.
    struct Step {
        BYTE vk;
        bool shift, ctrl;
        TEdit* focused;
    } steps[] = {{VK_TAB, false, false, b}, {VK_TAB, false, false, c}, {VK_TAB, true, false, b},
                 {VK_TAB, false, true, b},  {VK_UP, false, false, b},  {VK_TAB, true, false, a}};
    for (const Step& s : steps) {
        keys.PressKey(s.vk, s.shift, s.ctrl);
        // Checks the real keyboard focus as well as the form's own record of it, since the two
        // could drift apart.
        EXPECT_TRUE(s.focused->HasFocus()) << s.focused->Name();
        EXPECT_EQ(form->ActiveControl, s.focused);
    }
}

// A dialog of check boxes and buttons starts on its first tab stop, so that Return reaches the
// default button; with an edit, the edit comes first.
TEST_F(FormsTest, ActivationFocusesAnEditElseTheFirstTabStop) {
    for (bool withEdit : {false, true}) {
        std::unique_ptr<TForm> form(NewDialog());
        auto* box = new TCheckBox(form.get());
        box->SetBounds(10, 10, 100, 20);
        box->SetParent(form.get());
        auto* button = new TButton(form.get());
        button->SetBounds(10, 40, 80, 24);
        button->SetParent(form.get());
        // Added last and placed lowest, so it can only get the focus for being an edit and not for
        // coming first.
        TEdit* edit = withEdit ? AddEdit(form.get(), 70, "E") : nullptr;
        form->Show();
        // Sent directly, so that the form's activation handling runs whatever the window system
        // did on Show.
        SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        app->DrainMessages();
        EXPECT_EQ(form->ActiveControl, withEdit ? static_cast<TWinControl*>(edit) : box) << withEdit;
    }
}

TEST_F(FormsTest, ArrowsMoveAmongSiblingsWithoutTabStops) {
    std::unique_ptr<TForm> form(NewDialog());
    auto* first = new TRadioButton(form.get());
    first->SetBounds(10, 10, 100, 20);
    first->SetParent(form.get());
    auto* second = new TRadioButton(form.get());
    second->SetBounds(10, 40, 100, 20);
    second->SetParent(form.get());
    form->Show();
    form->FocusOn(first);
    app->DrainMessages();
    // Down moves from the first radio button to its sibling, unlike Up in an edit, which leaves
    // the focus where it is.
    testing_support::FormDriver(form.get()).PressKey(VK_DOWN);
    EXPECT_EQ(form->ActiveControl, second);
}

TEST_F(FormsTest, FocusMovesRecordActivationExitAndEnter) {
    std::unique_ptr<TForm> form(NewDialog());
    auto* a = AddEdit(form.get(), 10, "A");
    auto* b = AddEdit(form.get(), 40, "B");
    std::vector<std::string> events;
    // Only these three events are noted. Entering A has no handler, so the list stays the same
    // however often A is entered.
    form->OnActivate = [&](TObject*) { events.push_back("activate"); };
    a->OnExit = [&](TObject*) { events.push_back("exit A"); };
    b->OnEnter = [&](TObject*) { events.push_back("enter B"); };
    form->Show();
    form->FocusOn(a);
    app->DrainMessages();
    // The control losing the focus must hear of it before the one gaining it, which the order of
    // the last two events shows.
    form->FocusOn(b);
    app->DrainMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "exit A", "enter B"}));
    EXPECT_EQ(app->FocusedForm, form.get());
    EXPECT_EQ(app->FocusedControl, b);
    EXPECT_EQ(app->ActivatedForm, form.get());
}

TEST_F(FormsTest, TheSystemMenuFollowsTheBorderStyleAndIcons) {
    std::unique_ptr<TForm> dialog(NewDialog());
    // Makes the window without showing it. FALSE returns the window's own copy of the menu; TRUE
    // would reset it to the standard one.
    HMENU menu = GetSystemMenu(dialog->EnsuredHandle(), FALSE);
    ASSERT_NE(menu, nullptr);
    for (UINT command : {SC_MAXIMIZE, SC_MINIMIZE, SC_SIZE, SC_RESTORE})
        EXPECT_EQ(GetMenuState(menu, command, MF_BYCOMMAND), UINT(-1)) << command;
    // GetMenuState returns -1 for a command that is not in the menu, so here Close must still be
    // there while the four above are gone.
    EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), UINT(-1));

    std::unique_ptr<TForm> single(NewDialog());
    single->SetBorderStyle(bsSingle);
    single->SetBorderIcons(biSystemMenu | biMinimize);
    menu = GetSystemMenu(single->EnsuredHandle(), FALSE);
    // With a single border, the maximise command is greyed instead of being removed as it is for a
    // dialog.
    EXPECT_TRUE(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
    // This also shows that the item exists, since the -1 for a missing one has every bit set.
    EXPECT_FALSE(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetWindowLongW(single->Handle(), GWL_STYLE) & WS_MINIMIZEBOX);
}

TEST_F(FormsTest, FormsEraseInTheButtonFaceAndAFrameInTheWorkspaceColour) {
    TForm* dialog = NewDialog();
    dialog->Show();
    auto* frame = new TForm(nullptr);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(0, 0, 200, 150);
    frame->Show();
    app->DrainMessages();
    // The frame's client area is its MDI client, which erases with the frame's brush.
    for (auto [window, color] :
         {std::pair{dialog->Handle(), COLOR_BTNFACE}, std::pair{frame->ClientHandle, COLOR_APPWORKSPACE}}) {
        // Forces the erasing at once, so the pixel read next is freshly painted and not left over
        // from an earlier state.
        RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(window);
        EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(color)) << color;
        ReleaseDC(window, dc);
    }
    delete frame;
    delete dialog;
}

// Adds an MDI frame that stands in for the main form as the application's main window. Children
// are not given a frame; they find it through the application, so it has to be in place before a
// test creates any.
class MdiTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        frame = new SpyForm(nullptr);
        frame->SetFormStyle(fsMDIForm);
        frame->SetBorderStyle(bsSizeable);
        frame->SetBounds(0, 0, 600, 400);
        // Set before the frame is shown, so that it already counts as the main window when its own
        // window and client are made.
        app->MainWindowForm = frame;
        frame->Show();
        app->DrainMessages();
    }
    void TearDown() override {
        // Put back before the frame is deleted, so that the application never points at a deleted
        // form.
        app->MainWindowForm = main;
        delete frame;
        FormsTest::TearDown();
    }
    SpyForm* frame = nullptr;
};

TEST_F(MdiTest, ChildrenAreMadeThroughTheClientCountedAndFound) {
    ASSERT_NE(frame->ClientHandle, nullptr);
    auto* first = new SpyForm(nullptr);
    first->SetFormStyle(fsMDIChild);
    auto* second = new SpyForm(nullptr);
    second->SetFormStyle(fsMDIChild);
    app->DrainMessages();
    // The parent is the MDI client inside the frame, not the frame itself.
    EXPECT_EQ(GetParent(first->Handle()), frame->ClientHandle);
    EXPECT_TRUE(first->FormFlags & ffMdiCreated);
    EXPECT_EQ(frame->CountMdiChildren(), 2);
    EXPECT_EQ(frame->CurrentMdiChild(), second);
    // Activates the older child through the client, as a user's click would, so that deleting the
    // other one next leaves a current child.
    SendMessageW(frame->ClientHandle, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->Handle()), 0);
    EXPECT_EQ(frame->CurrentMdiChild(), first);
    delete second;
    EXPECT_EQ(frame->CountMdiChildren(), 1);
    // Indexes count the children that remain, so the survivor is found at 0.
    EXPECT_EQ(frame->MdiChildByIndex(0), first);
    delete first;
    EXPECT_EQ(frame->CountMdiChildren(), 0);
}

TEST_F(MdiTest, AMaximisedChildIsToldSoWhenShown) {
    auto* child = new SpyForm(nullptr);
    // Set before the form becomes a child. Show is never called here, so the state must already be
    // known when the child's window is made.
    child->ShowState = 2;
    child->SetFormStyle(fsMDIChild);
    app->DrainMessages();
    bool maximized = false;
    // Searches the child's own log: being maximised is not enough, the form must also have
    // received the size message that says so.
    for (const TMessage& m : child->Log)
        if (m.Msg == WM_SIZE && m.WParam == SIZE_MAXIMIZED)
            maximized = true;
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(child->Handle()));
    delete child;
}

TEST_F(MdiTest, TheClientIsTransparentToHitTestsWhereItsAreaWouldBeHit) {
    RECT r;
    GetWindowRect(frame->ClientHandle, &r);
    // The hit test takes screen coordinates, so the middle comes from the window rectangle.
    LRESULT hit = SendMessageW(frame->ClientHandle, WM_NCHITTEST, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(hit, HTTRANSPARENT);
}

TEST_F(MdiTest, ClosingTheFrameAsksEveryChild) {
    auto* child = new SpyForm(nullptr);
    child->SetFormStyle(fsMDIChild);
    child->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    // The frame has no query of its own here, so the refusal can only come from the child. Once
    // the child's handler is removed, the frame may close.
    EXPECT_FALSE(frame->MayClose());
    child->OnCloseQuery = nullptr;
    EXPECT_TRUE(frame->MayClose());
    delete child;
}

// Notes the order in which palettes are asked for; realizes one when told to.
template <typename Base>
class PaletteSpy : public Base {
public:
    using Base::Base;
    // Shared by all spies of a test, so that their calls form one sequence. It must be set before
    // any palette message arrives, as PaletteChanged uses it unchecked.
    std::vector<std::string>* Order = nullptr;
    std::string Name;
    bool Realizes = false;

protected:
    // The result tells the caller whether a palette was realized, which can end the round of
    // questions.
    bool PaletteChanged(bool foreground) override {
        Order->push_back(Name);
        return Realizes;
    }
};

TEST_F(MdiTest, PalettesAreAskedOfTheActiveChildFirstThenTheOthersThenTheControls) {
    std::vector<std::string> order;
    auto makeChild = [&](const char* name) {
        auto* child = new PaletteSpy<TForm>(nullptr);
        child->Order = &order;
        child->Name = name;
        child->SetFormStyle(fsMDIChild);
        return child;
    };
    auto* older = makeChild("older");
    auto* active = makeChild("active");
    // A control without a window of its own, so it hears of palettes only through the frame.
    auto* control = new PaletteSpy<TGraphicControl>(frame);
    control->Order = &order;
    control->Name = "control";
    control->SetParent(frame);
    app->DrainMessages();
    // The newest child must be the current one, or the expected orders below would have the two
    // names swapped.
    ASSERT_EQ(frame->CurrentMdiChild(), active);

    // A query stops at the first form that realizes its palette and returns 1, or asks everyone
    // and returns 0. A change is passed to everyone even after the active child has realized one.
    struct Case {
        UINT msg;
        bool activeRealizes;
        std::vector<std::string> asked;
        LRESULT result;
    } cases[] = {
        {WM_QUERYNEWPALETTE, false, {"active", "older", "control"}, 0},
        {WM_QUERYNEWPALETTE, true, {"active"}, 1},
        {WM_PALETTECHANGED, true, {"active", "older", "control"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        order.clear();
        active->Realizes = c.activeRealizes;
        EXPECT_EQ(frame->Deliver(c.msg), c.result);
        EXPECT_EQ(order, c.asked);
    }
    // The spies are deleted here because they point at the local list, which ends with the test,
    // before the teardown deletes the frame.
    delete control;
    delete active;
    delete older;
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

TEST_F(FormsTest, AControlHiddenAfterItsWindowWasMadeStaysHiddenWhenTheFormShows) {
    std::unique_ptr<TForm> form(NewDialog());
    auto* combo = new TComboBox(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(10, 10, 100, 24);
    combo->Items.Add("one");  // filling gives the box its window before the form shows
    combo->EnsureWindow();
    ASSERT_TRUE(combo->HasWindow());
    // Hidden while its window already exists, so Show must not simply make every existing child
    // window visible.
    combo->SetVisible(false);
    auto* edit = AddEdit(form.get(), 50, "Shown");
    form->Show();
    app->DrainMessages();
    EXPECT_FALSE(IsWindowVisible(combo->Handle()));
    EXPECT_TRUE(IsWindowVisible(edit->Handle()));
    // The hiding was not final: with the form on screen, the same call shows the window at once,
    // with no messages processed in between.
    combo->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(combo->Handle()));
}

}  // namespace
}  // namespace app_tests
