// The Zoom dialog applying each choice at once and putting the old zoom back on Cancel, the
// Default Zoom dialog's stored value, and the Status Bar dialog changing the panes live.
#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "dialogs/Zoom.h"
#include "dialogs/options/CustomizeStatBar.h"
#include "framework/controls/CheckLists.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// The tests write the default zoom and the status bar panes to the global options, so both are
// saved and put back around each test.
class ZoomDialogsTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        savedDefZoom = Options().DefZoom;
        savedPanes = Options().SBarPanels3;
    }
    void TearDown() override {
        Options().DefZoom = savedDefZoom;
        Options().SBarPanels3 = savedPanes;
        DialogWorld::TearDown();
    }
    std::int32_t savedDefZoom = 0, savedPanes = 0;
};

TEST_F(ZoomDialogsTest, EachChoiceAppliesAtOnceAndCancelPutsTheZoomBack) {
    model::TDoc& doc = OpenCorpusDocument();
    // No button stands for 130, so the dialog opens with the value in the edit and BTn100
    // unchecked.
    doc.SetZoom(130, nullptr);
    DialogDriver driver;
    driver.OnModal("Zoom", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("Edt"), u"130%");
        EXPECT_FALSE(f.IsChecked("BTn100"));
        f.Click("Btn200");
        // Checked inside the script: the document changes while the dialog is still open.
        EXPECT_EQ(doc.Zoom(), 200);
        EXPECT_TRUE(f.IsChecked("Btn200"));
        f.Click("BtnWhole");
        // A fitted kind is kept as a layout mode, 3 for BtnWhole, and the numeric button loses its
        // check.
        EXPECT_EQ(doc.pageLayoutMode, 3);
        EXPECT_TRUE(f.IsChecked("BtnWhole"));
        EXPECT_FALSE(f.IsChecked("Btn200"));
        f.SetText("Edt", u"250");
        EXPECT_EQ(doc.Zoom(), 250);
        // Typing a number leaves the fitted kind: the mode goes back to 0 along with the new zoom.
        EXPECT_EQ(doc.pageLayoutMode, 0);
        f.PressCancel();
    });
    dialogs::ShowZoomDialog();
    // Cancel has to restore the zoom and the layout mode, since the script changed both.
    EXPECT_EQ(doc.Zoom(), 130);
    EXPECT_EQ(doc.pageLayoutMode, 0);

    // A fitted kind comes back as that kind.
    doc.SetPageLayoutMode(1);
    // The fitted percentage is calculated by the document, so it is read here instead of being
    // written as a number.
    const int fitted = doc.Zoom();
    driver.OnModal("Zoom", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("BtnPage"));
        f.Click("BTn100");
        EXPECT_EQ(doc.Zoom(), 100);
        EXPECT_EQ(doc.pageLayoutMode, 0);
        // The close box must act like Cancel: mode 1 and its fitted zoom come back below.
        f.PressCloseBox();
    });
    dialogs::ShowZoomDialog();
    EXPECT_EQ(doc.pageLayoutMode, 1);
    EXPECT_EQ(doc.Zoom(), fitted);
}

TEST_F(ZoomDialogsTest, AZoomOutOfRangeChangesNothingAndIsRefused) {
    model::TDoc& doc = OpenCorpusDocument();
    doc.SetZoom(120, nullptr);
    DialogDriver driver;
    driver.OnModal("Zoom", [&](FormDriver& f) {
        f.SetText("Edt", u"5");
        // 5 lies below the minimum of 10, so the document keeps 120 while the edit holds the bad
        // number.
        EXPECT_EQ(doc.Zoom(), 120);
        f.PressOk();  // refused: stays open
        f.SetText("Edt", u"75");
        // A typed number that matches a button checks that button.
        EXPECT_TRUE(f.IsChecked("Btn75"));
        f.PressOk();
    });
    // Added after the script but before the dialog is shown, which is early enough for the refused
    // OK.
    driver.AnswerMessageDialogs({IDOK});
    dialogs::ShowZoomDialog();
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The number must be between 10% and 500%.");
    EXPECT_EQ(doc.Zoom(), 75);
}

TEST_F(ZoomDialogsTest, DraftViewsOfferOnlyWhatTheyCanShow) {
    model::TDoc& doc = OpenCorpusDocument();
    // What each view mode offers: mode 0 everything, mode 1 no page kinds but still the text
    // width, mode 2 just percentages.
    const struct {
        int view;
        bool pages, textWidth;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        doc.viewMode = static_cast<std::uint8_t>(c.view);
        // A new driver for each view, so no script is carried over from one pass to the next.
        DialogDriver driver;
        driver.OnModal("Zoom", [&](FormDriver& f) {
            for (const char* name : {"BtnPage", "BtnWhole", "BtnTwo"})
                EXPECT_EQ(f.IsEnabled(name), c.pages) << c.view << name;
            EXPECT_EQ(f.IsEnabled("BtnText"), c.textWidth) << c.view;
            for (const char* name : {"Btn200", "BTn100", "Btn75", "Edt"})
                EXPECT_TRUE(f.IsEnabled(name)) << c.view << name;
            f.PressCancel();
        });
        dialogs::ShowZoomDialog();
    }
    // Puts the document back into the first view after the loop left it in mode 2.
    doc.viewMode = 0;
}

TEST_F(ZoomDialogsTest, DefaultZoomStoresTheChosenValue) {
    // 0 stands for no default zoom: the box is clear and the controls below it are disabled.
    Options().DefZoom = 0;
    DialogDriver driver;
    driver.OnModal("Default Zoom", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsChecked("ChkBx"));
        EXPECT_FALSE(f.IsEnabled("Edt"));
        EXPECT_FALSE(f.IsEnabled("BtnPage"));
        f.Click("ChkBx");
        // With nothing stored before, ticking the box starts from 100%.
        EXPECT_EQ(f.ReadText("Edt"), u"100%");
        EXPECT_TRUE(f.IsChecked("BTn100"));
        f.Click("BtnPage");
        // A fitted kind has no percentage to show, so the edit is emptied but stays enabled for
        // typing.
        EXPECT_EQ(f.ReadText("Edt"), u"");
        EXPECT_TRUE(f.IsEnabled("Edt"));
        f.PressOk();  // an empty field is accepted with a fitted kind
    });
    dialogs::ShowDefaultZoomDialog();
    // A fitted kind is stored as a negative number, -1 for BtnPage, which keeps it apart from
    // percentages and from 0 for none.
    EXPECT_EQ(Options().DefZoom, -1);

    driver.OnModal("Default Zoom", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("BtnPage"));
        // Typing a percentage takes the check off the fitted kind, so 140 is stored and not -1.
        f.SetText("Edt", u"140");
        EXPECT_FALSE(f.IsChecked("BtnPage"));
        f.PressOk();
    });
    dialogs::ShowDefaultZoomDialog();
    EXPECT_EQ(Options().DefZoom, 140);

    driver.OnModal("Default Zoom", [&](FormDriver& f) {
        // The box was ticked because 140 is stored; this click clears it, and OK stores 0.
        f.Click("ChkBx");
        EXPECT_FALSE(f.IsEnabled("Btn200"));
        f.PressOk();
    });
    dialogs::ShowDefaultZoomDialog();
    EXPECT_EQ(Options().DefZoom, 0);

    // Cancel keeps the setting.
    driver.OnModal("Default Zoom", [&](FormDriver& f) {
        // With 0 stored the box starts clear, so this click turns it on and offers 100%, which
        // Cancel must throw away.
        f.Click("ChkBx");
        f.PressCancel();
    });
    dialogs::ShowDefaultZoomDialog();
    EXPECT_EQ(Options().DefZoom, 0);
}

TEST_F(ZoomDialogsTest, TheStatusBarFollowsTheChecksAndCancelBringsThePanesBack) {
    // Bit i belongs to row i of the 19 rows. 0x7C075 has bits 0, 2, 4, 5, 6 and 14 to 18 set, so
    // ten panes start checked.
    Options().SBarPanels3 = 0x7C075;
    DialogDriver driver;
    driver.OnModal("Status Bar", [&](FormDriver& f) {
        auto* list = f.FindAs<TCheckListBox>("ChkLstBx");
        ASSERT_EQ(list->Items.Count(), 19);
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(list->GetChecked(i) == clChecked, ((0x7C075 >> i) & 1) != 0) << i;
        // Row 1 was clear, so its bit 0x2 is added at once: 0x7C075 becomes 0x7C077.
        list->Toggle(1);
        EXPECT_EQ(Options().SBarPanels3, 0x7C077);
        ASSERT_NE(list->SelectAllBox(), nullptr);
        // Toggles just the checked rows, because toggling a clear one would switch its pane on.
        for (int i = 0; i < 19; ++i)
            if (list->GetChecked(i) == clChecked)
                list->Toggle(i);
        EXPECT_EQ(Options().SBarPanels3, 0);
        f.PressCancel();
    });
    dialogs::ShowStatusBarDialog();
    EXPECT_EQ(Options().SBarPanels3, 0x7C075);

    driver.OnModal("Status Bar", [&](FormDriver& f) {
        // Row 18 is bit 0x40000; without it 0x7C075 becomes 0x3C075, and OK keeps that.
        f.FindAs<TCheckListBox>("ChkLstBx")->Toggle(18);
        f.PressOk();
    });
    dialogs::ShowStatusBarDialog();
    EXPECT_EQ(Options().SBarPanels3, 0x3C075);
}

}  // namespace
