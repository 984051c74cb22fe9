// The main window in the running program: the status bar's caret panels (a click opens Go To on
// the kind of place the panel shows, a right click lists the document's bookmarks), the first
// start's offer of the quick personalisation and the typewriter of its sounds page, hiding the
// white space between pages, the preview of selecting every instance of the selected text, and
// a portable copy whose drive goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "commands/Command.h"
#include "dialogs/GoToFrm.h"
#include "dialogs/options/Personalize.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/testing/DialogDriver.h"
#include "framework/Menus.h"
#include "editing/EditingEntry.h"
#include "layout/Boxes.h"
#include "layout/PaintView.h"
#include "platform/testing/Pixels.h"
#include "shell/settings/OptionBits.h"
#include "layout/ViewArrange.h"
#include "commands/CommandPorts.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/StartUp.h"
#include "shell/settings/StoredPaths.h"
#include "shell/documents/DocDisp.h"
#include "docwindow/ActiveDocument.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/writing/WritingTarget.h"

#include "ProgramWorld.h"

namespace {

class MainWindowRun : public app_tests::ProgramWorld {
protected:
    // A click in the panel, on its left or right half.
    static void ClickPanel(int panel, bool rightHalf) {
        TStatusBar& bar = *MainForm->StatusBar;
        const RECT r = bar.PanelRect(panel);
        ASSERT_LT(r.left, r.right) << panel;
        const POINT at{rightHalf ? r.right - 2 : r.left + 2, (r.top + r.bottom) / 2};
        bar.Press(at, 0);
        bar.Release(at);
        Settle();
    }
};

TEST_F(MainWindowRun, ClicksOnTheCaretPanelsOpenGoToOnTheirKindOfPlace) {
    Run([&](model::TDoc& document) {
        Options().SBarPanels3 |= 0x3;  // both caret panels
        MainForm->UpdateUI();
        struct Case {
            int panel;
            bool rightHalf;
            int viewMode;
            int kind;
        };
        // A document of one section: the page on either half in the print layout, the section
        // in draft views; the line on panel 1.
        for (const Case c : {Case{0, false, 0, dialogs::GoToKind::Page}, Case{0, true, 0, dialogs::GoToKind::Page},
                             Case{0, false, 1, dialogs::GoToKind::Section}, Case{1, false, 0, dialogs::GoToKind::Line}}) {
            document.viewMode = static_cast<std::uint8_t>(c.viewMode);
            MainForm->UpdateUI();
            ClickPanel(c.panel, c.rightHalf);
            ASSERT_NE(dialogs::GoToWindow(), nullptr);
            EXPECT_TRUE(IsWindowVisible(dialogs::GoToWindow()->Handle()));
            EXPECT_EQ(dialogs::GoToWindow()->SelectedKind(), c.kind) << c.panel << c.rightHalf << c.viewMode;
            dialogs::GoToWindow()->CloseClick();
            Settle();
        }
        document.viewMode = 0;
        // The command the panels run opens the dialog on the kind it is given.
        std::uint8_t bookmark = dialogs::GoToKind::Bookmark;
        commands::CommandManager().ExecuteCommandWithParam(203600, &bookmark);
        Settle();
        ASSERT_NE(dialogs::GoToWindow(), nullptr);
        EXPECT_EQ(dialogs::GoToWindow()->SelectedKind(), dialogs::GoToKind::Bookmark);
        dialogs::GoToWindow()->CloseClick();
        Settle();
        EXPECT_EQ(TStatusBar::GoToKindAt(0, true, 3, true), dialogs::GoToKind::Section);
        EXPECT_EQ(TStatusBar::GoToKindAt(0, true, 3, false), dialogs::GoToKind::Page);
    });
}

TEST_F(MainWindowRun, TheModifiedPanelTakesClicksOnlyWhileSavingIsPossibleAndNoPanelWhileTheWindowIsDisabled) {
    Run([&](model::TDoc& document) {
        TStatusBar& bar = *MainForm->StatusBar;
        Options().SBarPanels3 |= 0xC;  // the modified and insert-mode panels
        MainForm->UpdateUI();
        EXPECT_FALSE(document.Modified());
        EXPECT_FALSE(TStatusBar::PanelClickable(2));
        EXPECT_TRUE(TStatusBar::PanelClickable(3));
        document.SetModified(true);
        commands::CommandManager().InvalidateStateCache();
        EXPECT_TRUE(TStatusBar::PanelClickable(2));
        // A modal window disables the main window: the bar then answers no pointer at all.
        const RECT insert = bar.PanelRect(3);
        const POINT at{insert.left + 2, (insert.top + insert.bottom) / 2};
        EXPECT_EQ(bar.HitPanel(at), 3);
        EnableWindow(MainForm->Handle(), FALSE);
        EXPECT_EQ(bar.HitPanel(at), 255);
        EnableWindow(MainForm->Handle(), TRUE);
        EXPECT_EQ(bar.HitPanel(at), 3);
        document.SetModified(false);
    });
}

TEST_F(MainWindowRun, AReachedWritingTargetBlinksOnlyOnAShownBarWithItsPanelOn) {
    Run([&](model::TDoc& document) {
        TStatusBar& bar = *MainForm->StatusBar;
        SetWritingTarget(document, true, 1, kTargetWords);
        document.writingTarget.progress = model::TWritingTarget::kReached;
        struct Case {
            bool panelOn, barShown, blinks;
        };
        unsigned long long now = 1'000'000;
        for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
            Options().SBarPanels3 = c.panelOn ? (Options().SBarPanels3 | 0x2000u) : (Options().SBarPanels3 & ~0x2000u);
            bar.EnabledPanels = Options().SBarPanels3;
            bar.Refresh(&document);
            bar.Visible = c.barShown;
            now += 1000;
            EXPECT_EQ(bar.StepTargetBlink(now), c.blinks) << c.panelOn << c.barShown;
            bar.Visible = true;
        }
        RemoveWritingTarget(document);
    });
}

TEST_F(MainWindowRun, TheBookmarkMenuGoesToTheChosenBookmark) {
    Run(
        [&](model::TDoc& document) {
            TStatusBar& bar = *MainForm->StatusBar;
            TPopupMenu* menu = bar.BookmarkMenu(document);
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->Items()->GetCount(), 1);
            EXPECT_EQ(menu->Items()->GetItem(0)->Caption(), "bookmark_1");
            // From the last paragraph back to the bookmark at the start of the first.
            document.SetCursor(document.ParagraphCount() - 1, 0, -1, 0);
            ASSERT_GT(document.cursor.paragraph, 0);
            menu->Items()->GetItem(0)->Click();
            Settle();
            EXPECT_EQ(document.cursor.paragraph, 0);
            // The panel's tip mentions the menu.
            EXPECT_NE(bar.HintAt({bar.PanelRect(0).left + 2, 5}).find("Right-click"), std::string::npos);
        },
        {Utf8ToWide(CopyOfCorpus("rtf/pandoc/bookmark.rtf"))});
}

TEST_F(MainWindowRun, TheFirstStartOffersThePersonalisationOnce) {
    OfferFirstRunPersonalisation = true;
    testing_support::DialogDriver driver;
    // "No, I will do it later" (Alt+N), then the note on where to find the settings.
    driver.AnswerMessageDialogs({IDNO, IDOK});
    Run([&](model::TDoc&) {
        EXPECT_EQ(Options().GeneralFlags & 0x4u, 0u);
        // The question has its own captions; the note after it the usual ones.
        ASSERT_EQ(driver.MessageDialogs().size(), 2u);
        EXPECT_EQ(driver.MessageDialogs()[0].ButtonCaption(mbYes), "&Yes, let's do it right now");
        EXPECT_EQ(driver.MessageDialogs()[0].ButtonCaption(mbNo), "&No, I will do it later");
        EXPECT_TRUE(driver.MessageDialogs()[0].WideButtons);
        EXPECT_EQ(driver.MessageDialogs()[1].ButtonCaption(mbOK), "OK");
        EXPECT_FALSE(driver.MessageDialogs()[1].WideButtons);
    });
}

TEST_F(MainWindowRun, APortableCopyWhoseDriveWentAwayClosesWithoutQuestions) {
    const std::filesystem::path stick = root.Path() / "stick";
    std::filesystem::create_directories(stick);
    testing_support::DialogDriver driver;  // a question would fail the test, not hang it
    Run([&](model::TDoc& document) {
        document.SetModified(true);
        SetProgramLocation(Utf8ToWide(stick.string() + "/"), true);
        SendMessageW(MainForm->Handle(), WM_TIMER, 100, 0);
        Settle();
        EXPECT_FALSE(DriveRemoved) << "the drive is still there";
        std::filesystem::remove_all(stick);
        for (int i = 0; i < 20; ++i)
            SendMessageW(MainForm->Handle(), WM_TIMER, 100, 0);
        for (int i = 0; i < 50 && !App->Terminated; ++i)
            Settle();
        EXPECT_TRUE(DriveRemoved && DriveBeingRemoved);
        EXPECT_TRUE(App->Terminated);
    });
    DriveRemoved = DriveBeingRemoved = false;
}

TEST_F(MainWindowRun, TheSoundsPageTypesTheDemonstrationIntoItsOwnDocumentAndTakesItBack) {
    Run([&](model::TDoc& own) {
        // The sounds page is offered with the basic typewriter scheme in the user files folder.
        std::filesystem::create_directories(WideToUtf8(GetProgramFolder(kUserFilesFolder)));
        testing_support::WriteFile(WideToUtf8(GetProgramFolder(kUserFilesFolder)) + "/Basic.zoz", "");
        ASSERT_NE(SoundManager, nullptr);
        SoundManager->Settings.SchemePath.clear();
        auto text = [](model::TDoc& document) {
            const std::string all = WideToUtf8(document.Paragraph(0)->WideText());
            return all.substr(0, std::find_if(all.begin(), all.end(), [](char c) { return c >= 0 && c < ' '; }) - all.begin());
        };
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({IDYES});
        bool reached = false;
        driver.OnModal("TPersonalizeForm", [&](testing_support::FormDriver& f) {
            auto& form = *dynamic_cast<dialogs::TPersonalizeForm*>(f.Form());
            ASSERT_EQ(form.Pages.size(), 10u);
            while (form.Page != 8)
                f.PressButton("NextBtn");
            reached = true;
            model::TDoc* typed = docwindow::ActiveDocument();
            ASSERT_NE(typed, nullptr);
            EXPECT_NE(typed, &own) << "the demonstration types into a document of its own";
            for (int i = 0; i < 5; ++i) {
                form.LastBlink = form.KeystrokePause = 0;  // the pause is over
                form.TimerTick();
            }
            EXPECT_EQ(text(*typed), "Lorem");
            EXPECT_TRUE(AttentionFlags() & AttentionFlag::Typed);
            // Leaving the page takes the typing back.
            f.PressButton("BackBtn");
            EXPECT_EQ(text(*typed), "");
            f.PressButton("CancelBtn");
        });
        const std::size_t before = DocDispatcher().Documents().size();
        commands::CommandManager().ExecuteCommand(620);
        Settle();
        EXPECT_TRUE(reached);
        EXPECT_EQ(DocDispatcher().Documents().size(), before) << "the demonstration documents are closed";
        EXPECT_EQ(text(own), "");
    });
}

}  // namespace

namespace {

// A document of 400 short paragraphs (several pages), written into folder.
std::filesystem::path WriteLongRtf(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "long.rtf";
    std::ofstream out(file);
    out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int i = 0; i < 400; ++i)
        out << "Line " << i << " of a long document.\\par ";
    out << "}";
    return file;
}

int PageTopInView(model::TDoc& document, int page) {
    return document.pages.GetAs<layout::TPage>(page)->ScreenBounds.top - document.scroll.y;
}

}  // namespace

// Hide/Show White Space moves every page but the first: the page the reader looked at last keeps
// its place on screen, both ways.
TEST_F(MainWindowRun, HidingWhiteSpaceKeepsTheLastVisiblePageInPlace) {
    const std::filesystem::path file = WriteLongRtf(root.Path());
    Run(
        [&](model::TDoc& document) {
            ASSERT_EQ(document.viewMode, model::ViewMode::PrintLayout);
            document.Paginate(0, 6);
            document.ArrangePages();
            ASSERT_GT(document.pages.Count(), 4);
            const int bottom = layout::ViewClientSize(document).cy;
            ASSERT_GT(bottom, 200);
            document.SetScrollY(document.pages.GetAs<layout::TPage>(3)->ScreenBounds.top - bottom + 150);
            Settle();
            int page = -1, offset = 0;
            ASSERT_TRUE(layout::LastVisiblePageTop(document, page, offset));
            ASSERT_EQ(page, 3);
            ASSERT_EQ(offset, bottom - 150);
            for (const bool hidden : {true, false}) {
                SCOPED_TRACE(hidden);
                const int scrollBefore = document.scroll.y;
                commands::CommandManager().ExecuteCommand(8110);
                Settle();
                EXPECT_EQ(commands::Shell().Option(commands::CommandOption::HideWhiteSpace), hidden ? 1 : 0);
                EXPECT_NE(document.scroll.y, scrollBefore);
                ASSERT_GT(document.pages.Count(), page);
                EXPECT_EQ(PageTopInView(document, page), offset);
            }
        },
        {Utf8ToWide(file.string())});
}

// Just after a long document opens only its first pages are counted: the caret's page on a page
// counted so far shows as it is, not as the first.
TEST_F(MainWindowRun, TheCaretsPageShowsBeforeEveryPageIsCounted) {
    const std::filesystem::path file = WriteLongRtf(root.Path());
    Run(
        [&](model::TDoc& document) {
            document.ResetPageLayout();
            document.Paginate(0, 3);
            ASSERT_FALSE(document.PaginatedToEnd());
            int p = 0;
            for (model::DocPosition at{}; p < document.ParagraphCount(); ++p) {
                at = model::DocPosition{p, 0};
                if (document.EnsurePositionLaidOut(at, false) && at.page == 2)
                    break;
            }
            document.SetCursor(p, 0, -1, 0);
            MainForm->StatusBar->Refresh(&document);
            const std::string position = WideToUtf8(MainForm->StatusBar->Panels[0].text);
            EXPECT_EQ(position.rfind("Page 3/", 0), 0u) << position;
        },
        {Utf8ToWide(file.string())});
}

// Resting the pointer on the instances panel's count paints every instance as selected, without
// selecting anything; leaving it, or the option switched off, shows the usual highlight.
TEST_F(MainWindowRun, RestingOnTheInstancesCountPreviewsSelectingThemAll) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "apple pear apple\rplum apple";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        document.SetSelection(0, 0, 0, 5, 0);
        document.FindSelectedWordOccurrences();
        for (int i = 0; i < 50 && document.occurrences.state != model::OccurrenceSearch::Finished; ++i) {
            gui.Advance(100);
            Settle();
        }
        MainForm->UpdateUI();
        TStatusBar& bar = *MainForm->StatusBar;
        ASSERT_TRUE(bar.InstancesPanelShown());
        TContextPanel& panel = *bar.InstancesPanel();
        POINT count{};
        ASSERT_TRUE(panel.LinkPoint(SelectAllInstances, count));
        HWND view = docwindow::DocFormOf(document)->Handle();
        auto shot = [&] {
            Settle();
            HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(view);
            testing_support::Image image = testing_support::Image::Of(bitmap);
            DeleteObject(bitmap);
            return image;
        };
        auto differing = [](const testing_support::Image& a, const testing_support::Image& b) {
            int n = 0;
            for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
                for (int x = 0; x < std::min(a.Width(), b.Width()); ++x)
                    n += a.At(x, y) != b.At(x, y);
            return n;
        };
        const testing_support::Image usual = shot();
        for (const bool switchedOff : {true, false}) {
            SCOPED_TRACE(switchedOff);
            const std::uint32_t bit = option_bits::kEditNoInstanceHoverPreview;
            Options().EditFlags = switchedOff ? Options().EditFlags | bit : Options().EditFlags & ~bit;
            gui.MoveTo(panel.Handle(), count);
            EXPECT_EQ(layout::OccurrenceSelectionPreview(), switchedOff ? nullptr : &document);
            const int changed = differing(usual, shot());
            if (switchedOff)
                EXPECT_LE(changed, 50);
            else
                EXPECT_GT(changed, 300);
            // The pointer leaves: the loop's idle pass tells the panel.
            gui.MoveTo(view, POINT{5, 5});
            panel.Deliver(CM_MOUSELEAVE);
            EXPECT_EQ(layout::OccurrenceSelectionPreview(), nullptr);
            EXPECT_LE(differing(usual, shot()), 50);
        }
        EXPECT_EQ(document.selection->Count(), 1);
        EXPECT_TRUE(bar.InstancesPanelShown());
    });
}
