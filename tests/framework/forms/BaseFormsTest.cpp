// The base dialog forms: the standard button row and its Cancel behaviour, help topics by page,
// keyboard cues, self-freeing pop-ups and clipboard commands, on the headless back end.
#include <gtest/gtest.h>

#include "../AppFixture.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "platform/core/Input.h"
#include "platform/gdi/DeviceContext.h"

namespace app_tests {
namespace {

// Stands in for the services that the base forms ask for. Each override only appends to a vector,
// in call order, so a test can compare the whole list and catch a missing, repeated or misplaced
// call at once.
class FakeServices : public TBaseFormServices {
public:
    std::vector<int> Topics;
    std::vector<int> Commands;
    std::vector<int> Placements;
    void PlaceFormNearBottom(TForm* form, int placement) override { Placements.push_back(placement); }
    void ShowHelpTopic(int topic) override { Topics.push_back(topic); }
    bool HandleClipboardMessage(TMessage& m) override {
        // Whatever is not cut, copy or paste ends up as 3200, WM_CLEAR included.
        int command = m.Msg == WM_CUT ? 3420 : m.Msg == WM_COPY ? 3340 : m.Msg == WM_PASTE ? 3360 : 3200;
        Commands.push_back(command);
        m.Result = 1;
        return true;
    }
};

// A dialog whose Cancel handler refuses while Refuse is set.
class CountingDialog : public TStdDlgForm {
public:
    explicit CountingDialog(TComponent* owner) : TStdDlgForm(owner) { Caption = u"Counting"; }
    int CancelRuns = 0;
    int Clicks = 0;
    bool Refuse = false;
    // The counts are taken before the base handler runs. The sender need not be a button: the
    // dynamic_cast then gives null, only Clicks rises, and the base class decides what happens.
    void DlgButtonClick(TObject* button) override {
        ++Clicks;
        if (auto* b = dynamic_cast<TDlgButton*>(button); b && b->Kind == dbCancel) {
            ++CancelRuns;
            // Refusing means putting ModalResult back to mrNone. A Cancel button carries mrCancel,
            // which would otherwise end the modal run.
            if (Refuse)
                ModalResult = mrNone;
        }
        // The base handler runs after a refusal too, so the dialog stays open only as long as that
        // handler leaves the mrNone in place for a Cancel button.
        TStdDlgForm::DlgButtonClick(button);
    }
};

class BaseFormsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The pointer is to a member of the fixture. As gtest builds a new fixture for each test,
        // the recorded lists start out empty.
        SetBaseFormServices(&services);
    }
    void TearDown() override {
        // Withdrawn before the application is taken down, so that nothing closing in
        // AppTest::TearDown still reports to this object.
        SetBaseFormServices(nullptr);
        AppTest::TearDown();
    }
    FakeServices services;
};

// Sends a whole keystroke and then empties the message queue, so the effects of the key can be
// checked as soon as this returns.
void Press(TForm* form, BYTE vk) {
    platform::user::InjectKey(vk, false);
    platform::user::InjectKey(vk, true);
    App->DrainMessages();
}

TEST_F(BaseFormsTest, TheStandardRowStandsRightAlignedAtTheBottom) {
    CountingDialog dialog(nullptr);
    TDlgButtons* row = dialog.ButtonRow;
    TDlgButton* ok = row->Button(dbOk);
    TDlgButton* cancel = row->Button(dbCancel);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(row->Button(dbApply), nullptr);
    // Buttons are 74 wide with 8 free at the right edge and 6 between them: 74 + 8 = 82 for
    // Cancel, and 82 + 6 + 74 = 162 for OK.
    EXPECT_EQ(ok->Left(), dialog.ClientWidth() - 162);
    EXPECT_EQ(cancel->Left(), dialog.ClientWidth() - 82);
    EXPECT_EQ(ok->Top(), dialog.ClientHeight() - 30);
    EXPECT_EQ(cancel->Top(), dialog.ClientHeight() - 30);
    EXPECT_EQ(ok->Text(), "OK");
    EXPECT_TRUE(ok->Default());
    EXPECT_TRUE(cancel->Cancel);
    EXPECT_EQ(cancel->ModalResult, mrCancel);

    row->ButtonSet = dbsOk | dbsApply | dbsCancel;
    // Rebuilding the row frees the old buttons, so ok and cancel must not be used from here on;
    // the checks below fetch the buttons anew. Apply takes the place OK had, and OK moves one step
    // of 80 to the left, from 162 to 242.
    row->CreateButtons();
    EXPECT_EQ(row->Button(dbApply)->ModalResult, mrOk);
    EXPECT_EQ(row->Button(dbApply)->Left(), dialog.ClientWidth() - 162);
    EXPECT_EQ(row->Button(dbOk)->Left(), dialog.ClientWidth() - 242);
    int buttons = 0;
    // The buttons are components of the dialog. Had the first two been left behind, the count
    // would be 5.
    for (int i = 0; i < dialog.ComponentCount(); ++i)
        buttons += dynamic_cast<TDlgButton*>(dialog.Components(i)) != nullptr;
    EXPECT_EQ(buttons, 3);  // the first row's went
}

TEST_F(BaseFormsTest, EscWithARefusingCancelHandlerKeepsTheDialogOpen) {
    CountingDialog dialog(nullptr);
    dialog.Refuse = true;
    // RunModal returns only when the dialog has closed, so whatever is to happen while it is open
    // has to be queued as steps beforehand.
    IdleSteps steps({[](TForm* f) { Press(f, VK_ESCAPE); },
                 [&](TForm* f) {
                     EXPECT_TRUE(IsWindowVisible(f->Handle()));
                     EXPECT_EQ(dialog.CancelRuns, 1);
                     // The close box asks the handler again.
                     SendMessageW(f->Handle(), WM_CLOSE, 0, 0);
                 },
                 [&](TForm*) {
                     EXPECT_EQ(dialog.CancelRuns, 2);
                     // From here the handler agrees, and the third request ends the modal run.
                     // Without this the dialog would refuse again and RunModal would not return.
                     dialog.Refuse = false;
                     Press(&dialog, VK_ESCAPE);
                 }});
    EXPECT_EQ(dialog.RunModal(), mrCancel);
    EXPECT_EQ(dialog.CancelRuns, 3);
}

TEST_F(BaseFormsTest, PressingCancelRunsItsHandlerOnceAndApplyCarriesOk) {
    CountingDialog dialog(nullptr);
    IdleSteps steps({[&](TForm*) { dialog.ButtonRow->Button(dbCancel)->Click(); }});
    EXPECT_EQ(dialog.RunModal(), mrCancel);
    // Closing asks the Cancel handler as well, as the WM_CLOSE in the test above shows. A count of
    // 1 means that the click which started the closing is not put to the handler a second time.
    EXPECT_EQ(dialog.CancelRuns, 1);
    EXPECT_EQ(dialog.ButtonRow->LastClicked, dbNone);  // used up by the closing check

    dialog.ButtonRow->ButtonSet = dbsOk | dbsApply | dbsCancel;
    dialog.ButtonRow->CreateButtons();
    IdleSteps apply({[&](TForm*) { dialog.ButtonRow->Button(dbApply)->Click(); }});
    EXPECT_EQ(dialog.RunModal(), mrOk);
    // Apply and OK both end the dialog with mrOk, so only LastClicked tells them apart. Unlike
    // after Cancel, it is still there when RunModal has returned.
    EXPECT_EQ(dialog.ButtonRow->LastClicked, dbApply);
}

TEST_F(BaseFormsTest, AnotherSenderMakesTheDialogAcceptWithOk) {
    CountingDialog dialog(nullptr);
    // The dialog passes itself as the sender, which is no TDlgButton.
    dialog.DlgButtonClick(&dialog);
    EXPECT_EQ(dialog.ModalResult, mrOk);
}

TEST_F(BaseFormsTest, HelpAsksForTheTopicPlusTheActivePage) {
    TFormEx form(nullptr);
    form.SetHelpTopic(20000);
    EXPECT_TRUE(form.BorderIcons() & biHelp);
    // There is no page control yet, so the topic is asked for as it stands, 20000.
    SendMessageW(form.EnsuredHandle(), WM_HELP, 0, 0);
    auto* pages = new TPageControl(&form);
    pages->SetBounds(0, 0, 200, 150);
    pages->SetParent(&form);
    std::vector<TTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        sheets.push_back(new TTabSheet(&form));
        sheets.back()->SetPageControl(pages);
    }
    pages->SetActivePage(sheets[2]);
    // The help command of the title bar takes the same way as WM_HELP. The sheet with index 2 is
    // active, which makes 20000 + 2.
    SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
    EXPECT_EQ(services.Topics, (std::vector<int>{20000, 20002}));
    TFormEx none(nullptr);
    // A form without a topic asks for nothing, so the list keeps its two entries.
    SendMessageW(none.EnsuredHandle(), WM_HELP, 0, 0);
    EXPECT_EQ(services.Topics.size(), 2u);
}

// Shown, a dialog with a help topic gets a "Help" button: at the left end of its closing row when
// that is free, just left of the row when the left end is taken, and on a line of its own below
// everything (the dialog growing by it) when the row has no room. It asks for the topic of the
// active page; a form without a topic or without closing buttons gets none.
TEST_F(BaseFormsTest, AHelpTopicGivesTheDialogAHelpButtonWhereThereIsRoom) {
    // OK starts at 238, so a button 74 wide with a gap of 6 stands at 238 - 6 - 74 = 158. A block
    // from 8 to 148 leaves that place free. One that reaches 158 would touch it, so the dialog
    // grows by 28 to 228 and the button goes to 170 + 28 = 198.
    struct Case {
        const char* what;
        int blockLeft, blockWidth;  // another control level with the row; width 0 for none
        int left, top;              // where the Help button goes
        int clientHeight;
    };
    const Case cases[] = {
        {"left end free", 0, 0, 8, 170, 200},
        {"left end taken", 8, 140, 158, 170, 200},
        {"row full", 8, 150, 8, 198, 228},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The services outlive the single case, so the topic of the case before has to go.
        services.Topics.clear();
        CountingDialog dialog(nullptr);
        dialog.SetClientWidth(400);
        dialog.SetClientHeight(200);
        dialog.ButtonRow->CreateButtons();  // OK and Cancel at the bottom right: 238-312 and 318-392
        if (c.blockWidth) {
            auto* other = new TButton(&dialog);
            other->SetBounds(c.blockLeft, 170, c.blockWidth, 22);
            other->SetParent(&dialog);
        }
        dialog.SetHelpTopic(20000);
        auto* pages = new TPageControl(&dialog);
        pages->SetBounds(8, 8, 384, 140);
        pages->SetParent(&dialog);
        for (int i = 0; i < 2; ++i)
            (new TTabSheet(&dialog))->SetPageControl(pages);
        pages->SetActivePage(pages->Pages()[1]);
        // Shown last, because the place of the Help button depends on the controls already
        // standing in the dialog.
        dialog.Show();
        TButton* help = dialog.HelpButton();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->Visible);
        EXPECT_EQ(help->Left(), c.left);
        EXPECT_EQ(help->Top(), c.top);
        EXPECT_EQ(help->Width(), 74);
        EXPECT_EQ(dialog.ClientHeight(), c.clientHeight);
        help->Click();
        EXPECT_EQ(services.Topics, std::vector<int>{20001});
        dialog.Hide();
    }
    TFormEx withoutTopic(nullptr);
    withoutTopic.Show();
    EXPECT_EQ(withoutTopic.HelpButton(), nullptr);
    TFormEx withoutButtons(nullptr);
    withoutButtons.SetHelpTopic(7000);
    withoutButtons.Show();
    // With a topic but no closing row the button exists and stays hidden, whereas without a topic
    // there is none. Code that uses HelpButton() has to reckon with both.
    ASSERT_NE(withoutButtons.HelpButton(), nullptr);
    EXPECT_FALSE(withoutButtons.HelpButton()->Visible);
}

// A dialog that a line of its own would push past the work area keeps its "Help" button in the
// closing row, just as wide as its caption needs, where that much room is left.
TEST_F(BaseFormsTest, ADialogAsTallAsTheScreenKeepsANarrowHelpButtonInItsRow) {
    // The tall screen is the counter-check. On the low one, a client area grown to 228 plus the
    // window's frame no longer fits into 230.
    for (const int screenHeight : {768, 230}) {
        SCOPED_TRACE(screenHeight);
        platform::gdi::SetScreenSize(1024, screenHeight);
        CountingDialog dialog(nullptr);
        dialog.SetClientWidth(400);
        dialog.SetClientHeight(200);
        dialog.ButtonRow->CreateButtons();  // OK and Cancel from 238 on
        auto* other = new TButton(&dialog);
        other->SetBounds(8, 170, 160, 22);  // leaves 70 pixels before OK
        other->SetParent(&dialog);
        dialog.SetHelpTopic(20000);
        dialog.Show();
        TButton* help = dialog.HelpButton();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->Visible);
        if (screenHeight == 768) {
            EXPECT_EQ(help->Top(), 198);
            EXPECT_EQ(help->Width(), 74);
        } else {
            EXPECT_EQ(help->Top(), 170);
            EXPECT_LT(help->Width(), 74);
            // The other button ends at 8 + 160 = 168 and OK starts at 238. Both limits are strict,
            // so a gap has to remain on either side.
            EXPECT_GT(help->Left(), 168);
            EXPECT_LT(help->Left() + help->Width(), 238);
            EXPECT_EQ(dialog.ClientHeight(), 200);
        }
        dialog.Hide();
    }
    // The screen size belongs to the platform and not to the fixture, so it would carry over into
    // later tests.
    platform::gdi::SetScreenSize(1024, 768);
}

TEST_F(BaseFormsTest, ShowingAFormExHidesTheKeyboardCuesUntilUsed) {
    Recording<TFormEx> form(nullptr);
    form.Show();
    bool initialized = false;
    // The low word holds the action and the high word the cues concerned. The high word must match
    // exactly, so a message for only one of the two cues does not count.
    for (const TMessage& m : form.Log)
        if (m.Msg == WM_CHANGEUISTATE && LOWORD(m.WParam) == UIS_INITIALIZE &&
            HIWORD(m.WParam) == (UISF_HIDEFOCUS | UISF_HIDEACCEL))
            initialized = true;
    EXPECT_TRUE(initialized);
}

TEST_F(BaseFormsTest, APopupFreesItselfWhenDeactivatedOnce) {
    struct Popup : TPopupStayOnTopForm {
        using TPopupStayOnTopForm::TPopupStayOnTopForm;
        // Has to be set before anything can free the form, as the destructor writes through it
        // without a check.
        int* freed = nullptr;
        ~Popup() override { ++*freed; }
    };
    int freed = 0;
    // Not deleted here, since the form frees itself.
    auto* popup = new Popup(nullptr);
    popup->freed = &freed;
    popup->SetBorderStyle(bsNone);
    popup->Show();
    SetActiveWindow(popup->Handle());
    app->DrainMessages();
    SendMessageW(popup->Handle(), WM_CANCELMODE, 0, 0);
    SetActiveWindow(main->Handle());
    // Losing the activation only asks for the freeing, which waits for the message loop. Freed at
    // once, the form would vanish beneath its own message handler.
    EXPECT_EQ(freed, 0);
    app->DrainMessages();
    EXPECT_EQ(freed, 1);
}

TEST_F(BaseFormsTest, ACommandFormTurnsClipboardMessagesIntoCommands) {
    TCommandForm form(nullptr);
    for (UINT msg : {WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR})
        SendMessageW(form.EnsuredHandle(), msg, 0, 0);
    EXPECT_EQ(services.Commands, (std::vector<int>{3340, 3420, 3360, 3200}));
}

TEST_F(BaseFormsTest, AFloatingFormIsPlacedByTheMainWindowOnlyTheFirstTime) {
    TFloatingNonModalForm form(nullptr);
    form.Placement = 3;
    // The form is given its place even though it is not to be shown yet.
    form.ShowFloating(false);
    EXPECT_EQ(services.Placements, std::vector<int>{3});
    EXPECT_FALSE(form.HasWindow() && IsWindowVisible(form.Handle()));
    form.ShowFloating(true);
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    form.Hide();
    // No second placement is recorded, so a form shown again is not moved from where it stands.
    form.ShowFloating(true);
    EXPECT_EQ(services.Placements, std::vector<int>{3});
}

TEST_F(BaseFormsTest, RunModalFormAnswersWhetherTheDialogWasAccepted) {
    int forms = app->FormList.Count();
    for (BYTE key : {VK_RETURN, VK_ESCAPE}) {
        IdleSteps steps({[key](TForm* f) {
            // RunModalForm creates the dialog itself, so a step can reach it only through f. The
            // cast holds because the form run here is a CountingDialog.
            f->FocusOn(static_cast<TStdDlgForm*>(f)->ButtonRow->Button(dbOk));
            App->DrainMessages();
            Press(f, key);
        }});
        EXPECT_EQ(RunModalForm<CountingDialog>(), key == VK_RETURN);
    }
    EXPECT_EQ(app->FormList.Count(), forms);  // freed after each run
}

// Has an owner but no parent and is no visible control, so ValidateAll must find its edits among
// the components of the form.
struct Validating : TComponent, IValidatingEdit {
    using TComponent::TComponent;
    bool Ok = true;
    bool ValidateContent() override { return Ok; }
};

TEST_F(BaseFormsTest, ValidateAllStopsAtTheFirstRefusingEdit) {
    TFormEx form(nullptr);
    auto* first = new Validating(&form);
    auto* second = new Validating(&form);
    EXPECT_TRUE(form.ValidateAll());
    // The first edit still accepts, so the refusal is found only if the search goes on past it.
    second->Ok = false;
    EXPECT_FALSE(form.ValidateAll());
    (void)first;
}

}  // namespace
}  // namespace app_tests
