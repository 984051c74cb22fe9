// The List dialog driven by script on a corpus list: OK applies the list as one undo step
// reusing an identical list, "whole list" changes the definition, no list takes the paragraphs
// out, Cancel changes nothing; the level controls keep the own placeholder in step; the gallery
// half refuses to delete a default and keeps the default through moves; the bullet picture size.
#include "panels/ListForm.h"

#include <gtest/gtest.h>

#include "../dialogs/DialogWorld.h"
#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "editing/lists/ListFormatting.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "panels/BulPicSize.h"
#include "panels/LevelText.h"
#include "panels/ListGallery.h"
#include "platform/gdi/DeviceContext.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Runs the List dialog and its smaller companions through the functions the program calls, and
// works their controls from handlers that run while the dialog is open. The outcome is then read
// from the document, its undo count, the gallery or the values handed back. The gallery and its
// default indices are shared by the whole process, so the fixture resets them before and after a
// test. The fake dialog ports are shared too: a test that installs one takes it out again before
// the fake goes out of scope.
class ListFormTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallListFormatting();
        // Lists that an earlier test added or moved are dropped first and the defaults set back to
        // 0, so the load below starts from a known state.
        panels::FreeListGallery();
        for (int kind = 0; kind < panels::kListKindCount; ++kind)
            panels::SetGalleryDefaultIndex(kind, 0);
        panels::LoadListGallery(true);
    }
    void TearDown() override {
        panels::FreeListGallery();
        for (int kind = 0; kind < panels::kListKindCount; ++kind)
            panels::SetGalleryDefaultIndex(kind, 0);
        DialogWorld::TearDown();
        // The world's fonts go with it: the paragraphs of later tests must not be laid out with
        // the layout's line building, which would measure with no font manager.
        model::SetParagraphLineHooks(nullptr, nullptr);
    }
    // The cast is unchecked, so this may be used only in a handler registered for TListForm.
    static panels::TListForm& Form(FormDriver& f) { return *static_cast<panels::TListForm*>(f.Form()); }
    // A paragraph holds its list as a handle in a signed format attribute, hence the cast back to
    // unsigned. The result is null for a paragraph in no list.
    static model::TAutoList* ListOf(model::TDoc& doc, int p) {
        return model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::List)));
    }
    // The first paragraph of the document that is in a list.
    static int FirstListed(model::TDoc& doc) {
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            if (ListOf(doc, p))
                return p;
        // Callers check for -1 before they use the result as a paragraph index.
        return -1;
    }
};

TEST_F(ListFormTest, OkAppliesTheListAsOneStepReusingAnIdenticalList) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    const int p = FirstListed(doc);
    ASSERT_GE(p, 0);
    model::TAutoList* own = ListOf(doc, p);
    doc.cursor = {p, 0};
    const std::size_t lists = doc.lists.size();
    DialogDriver driver;
    // The handler is registered before the command runs, because the command doesn't return until
    // the dialog is closed. A failed ASSERT inside it leaves the handler alone, and the test body
    // goes on.
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        ASSERT_TRUE(form.ValidList());
        EXPECT_TRUE(f.IsVisible("ApplyCmbBx"));
        // The cursor's paragraph alone: "whole list" is not yet the choice of every paragraph.
        EXPECT_EQ(form.ApplyCmbBx->Items.GetWide(0), u"current paragraph");
        f.PressOk();
    });
    const int before = editing::OperationCount(doc);
    ASSERT_TRUE(panels::RunListCommand(doc));
    // OK counts as a step even though nothing was changed in the dialog and the paragraph ends up
    // with the same list object.
    EXPECT_EQ(editing::OperationCount(doc), before + 1);
    EXPECT_EQ(doc.lists.size(), lists) << "the identical list is reused";
    EXPECT_EQ(ListOf(doc, p), own);

    // Cancel changes nothing.
    driver.OnModal("TListForm", [&](FormDriver& f) { f.PressCancel(); });
    EXPECT_FALSE(panels::RunListCommand(doc));
    // The one extra step is the earlier OK; the cancelled run adds none.
    EXPECT_EQ(editing::OperationCount(doc), before + 1);
}

TEST_F(ListFormTest, WholeListChangesTheDefinitionAndNoListRemovesIt) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    const int p = FirstListed(doc);
    ASSERT_GE(p, 0);
    model::TAutoList* own = ListOf(doc, p);
    doc.cursor = {p, 0};
    DialogDriver driver;
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        // Item 0 is the current paragraph, as the test above shows; item 1 stands for the whole
        // list, so the definition itself is edited and no copy is made.
        form.ApplyCmbBx->SetItemIndex(1);
        // Bulleted and numbered levels have separate boxes for what follows the number, so the one
        // belonging to this level's kind has to be used.
        TComboBox* follow = form.CurrentList()->IsLevelBulleted(0) ? form.FollowBulCmbBx : form.FollowNumCmbBx;
        follow->SetItemIndex(1);  // a space after the number
        form.ControlChange(follow);
        f.PressOk();
    });
    const int before = editing::OperationCount(doc);
    // A precondition: if the level already had a space after its number, the change and its undo
    // could not be seen.
    ASSERT_NE(own->levels[0].follower, 1);
    ASSERT_TRUE(panels::RunListCommand(doc));
    EXPECT_EQ(editing::OperationCount(doc), before + 1);
    EXPECT_EQ(own->levels[0].follower, 1) << "action 58 on the document's own list";
    EXPECT_EQ(ListOf(doc, p), own);
    // The undo puts the old follower back into the same list object, and the operation count
    // returns to its earlier value, which the last check of this test builds on.
    doc.Undo(false);
    EXPECT_NE(own->levels[0].follower, 1);

    // The gallery's first item is "no list": loading it and OK takes the paragraph out.
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        // This row has no list behind it, so GalleryItemList gives null. Loading it leaves the
        // dialog without a valid list, and OK then clears the paragraph's list attribute.
        form.LstBx->SetItemIndex(0);
        EXPECT_EQ(form.GalleryItemList(0), nullptr);
        form.ExecuteGalleryCommand(panels::GalleryCommand::Load);
        EXPECT_FALSE(form.ValidList());
        EXPECT_FALSE(f.IsVisible("ApplyCmbBx") && f.IsEnabled("AddToGalleryBtn"));
        f.PressOk();
    });
    ASSERT_TRUE(panels::RunListCommand(doc));
    EXPECT_EQ(ListOf(doc, p), nullptr);
    EXPECT_EQ(editing::OperationCount(doc), before + 1) << "after the undo above";
}

TEST_F(ListFormTest, TheLevelControlsKeepTheOwnPlaceholderInStep) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    DialogDriver driver;
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        // The outline tab on the all-arabic preset, level 2.
        form.LstBx->SetItemIndex(-1);
        form.TabCtrl1->SetTabIndex(2);
        form.TabChange();
        model::TAutoList* outline = form.CurrentList();
        // Levels 2 and 3 are edited below, so a single-level list would not do.
        ASSERT_TRUE(outline && !outline->singleLevel);
        form.LvlLstBx->SetItemIndex(1);
        form.ControlChange(form.LvlLstBx);
        // The length is given because the placeholder for level 1 is the character 0, which would
        // end a plain literal at once. The three characters are the placeholder of level 1, a dot
        // and the placeholder of level 2.
        outline->levels[1].numberText = std::u16string(u"\x00.\x01", 3);
        outline->levels[1].numberStyle = 0;
        // The level was written directly, so the controls have to be brought up to date before one
        // of them is changed.
        form.UpdateControls();
        form.NumStyleCmbBx->SetItemIndex(0);  // "(None)"
        form.ControlChange(form.NumStyleCmbBx);
        // The own placeholder, character 1, goes; the one for level 1 and the dot stay. Choosing a
        // numbered style again puts it back after the dot.
        EXPECT_EQ(outline->levels[1].numberText, std::u16string(u"\x00.", 2));
        EXPECT_FALSE(f.IsEnabled("StartAtUpDnEdt"));
        form.NumStyleCmbBx->SetItemIndex(1);  // "1, 2, 3, ..."
        form.ControlChange(form.NumStyleCmbBx);
        EXPECT_EQ(outline->levels[1].numberText, std::u16string(u"\x00.\x01", 3));
        // Deleting the own placeholder in the editor switches to "(None)".
        form.LevelEdit->Tokens.End();
        form.LevelEdit->Tokens.Backspace();
        form.ControlChange(form.LevelEdit);
        EXPECT_EQ(outline->levels[1].numberStyle, model::ListNumberStyle::None);
        // Level 3 numbered -> bulleted -> numbered gets its definition back.
        form.LvlLstBx->SetItemIndex(2);
        form.ControlChange(form.LvlLstBx);
        // A copy and not a reference, since switching to a bullet overwrites this level and the
        // comparison needs the old definition.
        const model::TListLevel numbered = outline->levels[2];
        form.BulLvlRadBtn->SetChecked(true);
        form.ControlChange(form.BulLvlRadBtn);
        EXPECT_TRUE(outline->IsLevelBulleted(2));
        form.NumLvlRadBtn->SetChecked(true);
        form.ControlChange(form.NumLvlRadBtn);
        EXPECT_EQ(outline->levels[2].numberText, numbered.numberText);
        EXPECT_EQ(outline->levels[2].numberStyle, numbered.numberStyle);
        f.PressCancel();
    });
    EXPECT_FALSE(panels::RunListCommand(doc));
}

TEST_F(ListFormTest, TheGalleryKeepsItsDefaultsAndSaysCloseOnceChanged) {
    OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    DialogDriver driver;
    // One answer for the one message expected, the refusal to delete the default; the count is
    // checked after the dialog closes.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        // The numbered tab: the gallery shows the seven numbered presets after "(No list)".
        form.TabCtrl1->SetTabIndex(1);
        form.TabChange();
        ASSERT_EQ(form.LstBx->Items.Count(), 8);
        // With the "(No list)" row on top, row n shows gallery list n - 1, so row 1 is list 0, the
        // default. It is also the first of its kind and can't move further left.
        form.LstBx->SetItemIndex(1);
        form.ExecuteGalleryCommand(panels::GalleryCommand::Delete);
        EXPECT_EQ(panels::GalleryKindList(1).size(), 7u) << "the default is not deleted";
        EXPECT_FALSE(form.IsGalleryCommandEnabled(panels::GalleryCommand::MoveLeft));
        // Row 3 is list 2, which becomes the default. Moving it left puts it at index 1; the
        // default index follows it to 1 and the selection to row 2.
        form.LstBx->SetItemIndex(3);
        form.ExecuteGalleryCommand(panels::GalleryCommand::SetDefault);
        EXPECT_EQ(panels::GalleryDefaultIndex(1), 2);
        form.ExecuteGalleryCommand(panels::GalleryCommand::MoveLeft);
        EXPECT_EQ(panels::GalleryDefaultIndex(1), 1);
        EXPECT_EQ(form.LstBx->GetItemIndex(), 2);
        // The gallery has been changed by now, which also makes Restore available.
        EXPECT_EQ(form.ButtonRow->Button(dbCancel)->GetTextW(), u"Close");
        EXPECT_TRUE(form.IsGalleryCommandEnabled(panels::GalleryCommand::Restore));
        f.PressCancel();
    });
    int level = 0;
    std::unique_ptr<model::TAutoList> result;
    EXPECT_FALSE(panels::ShowListDialog(result, nullptr, level, *document, u"List", nullptr, {},
                                        panels::ListDialogFlag::Gallery | panels::ListDialogFlag::NoListItem));
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("because it is the default simple numbered list in the List Gallery."),
              std::string::npos);
}

// A work area too small for the dialog shrinks all of it: the gallery's buttons and the rows the
// dialog sizes itself shrink with the controls it was read with, and the whole dialog stays on
// the work area.
TEST_F(ListFormTest, ADialogShrunkToFitTheScreenShrinksItsGalleryWithIt) {
    OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    for (const int screenHeight : {768, 600}) {
        SCOPED_TRACE(screenHeight);
        // Set before the dialog opens, since the dialog measures itself against the work area as
        // it opens.
        platform::gdi::SetScreenSize(1024, screenHeight);
        DialogDriver driver;
        int fit = 0;
        driver.OnModal("TListForm", [&](FormDriver& f) {
            panels::TListForm& form = Form(f);
            // Scaling 1000 shows the dialog's shrink factor in thousandths: 1000 means full size,
            // anything below it means the dialog was shrunk. It is kept outside the handler for
            // the check after closing.
            fit = FitToForm(&form, 1000);
            RECT work{};
            ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
            EXPECT_LE(form.Height(), work.bottom - work.top);
            EXPECT_LE(form.Width(), work.right - work.left);
            ASSERT_FALSE(form.GalleryButtons.empty());
            for (const auto& [command, button] : form.GalleryButtons) {
                // The buttons are made in code at a height of 23, so they have to go through the
                // same scaling as the controls that were read in.
                EXPECT_EQ(button->Height(), FitToForm(&form, 23));
                EXPECT_LE(button->Left() + button->Width(), form.TabCtrl2->Width());
                EXPECT_LE(button->Top() + button->Height(), form.TabCtrl2->Height());
            }
            EXPECT_LE(form.TabCtrl2->Top() + form.TabCtrl2->Height(), form.ClientHeight());
            // The level list, made anew after reading, keeps the font the dialog shrank to.
            EXPECT_EQ(form.LvlLstBx->Font.Height(), form.NumStyleCmbBx->Font.Height());
            f.PressCancel();
        });
        int level = 0;
        std::unique_ptr<model::TAutoList> result;
        panels::ShowListDialog(result, nullptr, level, *document, u"List", nullptr, {},
                               panels::ListDialogFlag::Gallery | panels::ListDialogFlag::NoListItem);
        // Both sides are truth values. At 768 the right side is false, so the dialog must have
        // kept its full size; at 600 it is true, so the dialog must have shrunk.
        EXPECT_EQ(fit < 1000, screenHeight < 768) << "fit " << fit;
    }
    // The screen size outlives the test, so the usual one is put back for those that follow.
    platform::gdi::SetScreenSize(1024, 768);
}

TEST_F(ListFormTest, ThePictureSizeDialogOpensOnTheFontThatFitsAndRefusesTooSmallSizes) {
    EXPECT_EQ(panels::VariableBulletPictureSize(300), 18);
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    model::TAutoList list;
    list.levels[0].numberStyle = model::ListNumberStyle::Bullet;
    // With every character attribute mixed, the level has no size of its own, and the dialog opens
    // on the variable choice with the size field disabled.
    list.levels[0].charFormat = model::AllMixedCharFormat();
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TBulPicSizeFrm", [&](FormDriver& f) {
        auto& form = *static_cast<panels::TBulPicSizeFrm*>(f.Form());
        EXPECT_TRUE(form.VarBtn->Checked());
        EXPECT_FALSE(f.IsEnabled("SizeEdt"));
        form.FixedBtn->SetChecked(true);
        form.ControlChange(form.FixedBtn);
        // Too small: OK shows a message, answered by the queued IDOK, and the dialog stays open
        // for another try.
        f.SetText("SizeEdt", u"1 pt");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("SizeEdt", u"12 pt");
        f.PressOk();
    });
    ASSERT_TRUE(panels::RunBulletPictureSizeDialog(list, 0, doc, {}, panels::ListPreviewFlag::SingleBullet));
    // Character sizes are kept in half-points, so 12 pt is stored as 24.
    EXPECT_EQ(list.levels[0].charFormat[model::CharSlot::Size], 24);
    // The second OK was accepted without a message.
    EXPECT_EQ(driver.MessageDialogs().size(), 1u);
}

// The symbol chooser as the dialogs install it: records what it was opened on, answers a bullet.
class FakeSymbolDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code, const std::vector<std::uint32_t>*,
                               int mode) override {
        // The font comes in as the level's current one and goes out as the chosen one, so it is
        // recorded before it is overwritten.
        openedFont = font;
        openedCode = code;
        openedMode = mode;
        font = u"Arial";
        return answer;
    }
    std::u16string openedFont;
    // An answer of 0 stands for a cancelled chooser; 0x25A0 is a black square.
    std::uint32_t openedCode = 0, answer = 0x25A0;
    int openedMode = 0;
};

TEST_F(ListFormTest, ChoosingABulletSymbolGivesTheSelectionACopyOrChangesTheWholeList) {
    FakeSymbolDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    const int p = FirstListed(doc);
    ASSERT_GE(p, 0);
    model::TAutoList* own = ListOf(doc, p);
    doc.cursor = {p, 0};
    const std::size_t lists = doc.lists.size();
    const int before = editing::OperationCount(doc);
    ASSERT_TRUE(panels::RunBulletCommand(doc, 9530));
    EXPECT_EQ(dialogs.openedFont, u"Arial") << "the level's font when it has one, else Arial";
    // The chooser opens on the bullet the level already has, U+2022.
    EXPECT_EQ(dialogs.openedCode, 0x2022u);
    EXPECT_EQ(dialogs.openedMode, 1);
    EXPECT_EQ(editing::OperationCount(doc), before + 1);
    EXPECT_EQ(doc.lists.size(), lists + 1) << "only the cursor's item: a copy joins the document";
    model::TAutoList* copy = ListOf(doc, p);
    // The paragraph now points at the new list, and the changed bullet is looked for in that copy.
    ASSERT_NE(copy, own);
    EXPECT_EQ(copy->levels[0].numberText, u"\u25A0");
    EXPECT_EQ(copy->levels[0].pictureBullet, 0u);
    // Cancel changes nothing.
    dialogs.answer = 0;
    EXPECT_FALSE(panels::RunBulletCommand(doc, 9530));
    EXPECT_EQ(editing::OperationCount(doc), before + 1);
    // The fake is a local object, so the port must not point at it once the test ends.
    commands::InstallDialogsPort(nullptr);
}

TEST(BulletSymbolChooser, AnEmptyLevelWithoutAFontOpensOnASpaceInArial) {
    FakeSymbolDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    // A new level has no number text, so there is no symbol to open on and the chooser gets a
    // space instead.
    model::TListLevel level;
    level.charFormat = model::AllMixedCharFormat();
    // Any value but 0 will do: it lets the test see that choosing a symbol clears the picture.
    level.pictureBullet = 12345;
    EXPECT_TRUE(panels::ChooseBulletSymbol(level));
    EXPECT_EQ(dialogs.openedFont, u"Arial");
    EXPECT_EQ(dialogs.openedCode, static_cast<std::uint32_t>(u' '));
    EXPECT_EQ(level.pictureBullet, 0u) << "a chosen symbol replaces the picture";
    dialogs.answer = 0;
    // Text that differs from the symbol the fake offers, so a cancelled choice that still wrote to
    // the level would show.
    level.numberText = u"x";
    EXPECT_FALSE(panels::ChooseBulletSymbol(level));
    EXPECT_EQ(level.numberText, u"x");
    commands::InstallDialogsPort(nullptr);
}

// Stands in for the dialogs and shell ports: the Font dialog's preview text when it opens, and
// an "Open Picture" dialog that offers two files when it may.
class FakeFontAndPictureDialogs : public commands::DialogsPort, public commands::ShellPort {
public:
    bool Installed() const override { return true; }
    void SetFontPreviewText(const std::u16string& text) override { preview = text; }
    bool ShowFontFormatDialog(model::CharFormat&, int, int) override {
        // Copies the text at the moment of opening, so a preview set too late would not pass.
        // Returning false acts as Cancel.
        previewWhenOpened = preview;
        return false;
    }
    bool ChoosePicturesToOpen(const std::u16string&, std::vector<std::u16string>& files, bool several) override {
        askedForSeveral = several;
        // Neither file exists, so the choice succeeds but there is no picture to load.
        files = {u"/no/such/one.png", u"/no/such/two.png"};
        return true;
    }
    // Both start values differ from what the test expects, so a dialog that was never opened makes
    // it fail.
    std::u16string preview, previewWhenOpened = u"not opened";
    bool askedForSeveral = true;
};

// The Font button previews the level's number as the list shows it; a picture bullet is one
// picture, so the "Open Picture" dialog offers one file.
TEST_F(ListFormTest, TheFontDialogPreviewsTheLevelNumberAndTheBulletPictureIsOneFile) {
    FakeFontAndPictureDialogs fakes;
    // One object plays both ports, so it is installed twice and taken out twice.
    commands::InstallDialogsPort(&fakes);
    commands::InstallShellPort(&fakes);
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    DialogDriver driver;
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        form.LstBx->SetItemIndex(-1);
        form.TabCtrl1->SetTabIndex(1);  // simple numbered
        form.TabChange();
        model::TAutoList* list = form.CurrentList();
        ASSERT_TRUE(list);
        // An opening bracket, the placeholder for level 1 and a closing bracket. With a start
        // value of 4 the preview has to read (4).
        list->levels[0].numberText = std::u16string(u"(\x00)", 3);
        list->levels[0].numberStyle = 0;
        list->levels[0].start = 4;
        form.UpdateControls();
        f.Click("NumFntBtn");
        EXPECT_EQ(fakes.previewWhenOpened, u"(4)");

        form.TabCtrl1->SetTabIndex(0);  // simple bulleted
        form.TabChange();
        // A copy taken before the attempt, to show that a failed choice leaves the level's picture
        // as it was.
        const model::TListLevel before = form.CurrentList()->levels[0];
        EXPECT_FALSE(panels::ChooseBulletPicture(form.CurrentList()->levels[0], doc));
        EXPECT_FALSE(fakes.askedForSeveral);
        EXPECT_EQ(form.CurrentList()->levels[0].pictureBullet, before.pictureBullet);
        f.PressCancel();
    });
    // The result doesn't matter here, as the checks are made inside the handler.
    panels::RunListCommand(doc);
    commands::InstallShellPort(nullptr);
    commands::InstallDialogsPort(nullptr);
}

TEST_F(ListFormTest, AStyleListFormatKeepsItsPlaceOrBecomesNoList) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    editing::StyleListChoice choice;
    // The choice owns its lists and names the chosen one by index, with -1 for no list.
    choice.lists.push_back(std::make_unique<model::TAutoList>());
    choice.lists.back()->AssignLevels(panels::GalleryList(16));
    choice.list = 0;
    choice.level = 2;
    DialogDriver driver;
    driver.OnModal("TListForm", [&](FormDriver& f) {
        EXPECT_EQ(Form(f).CurrentLevel(), 2);
        EXPECT_FALSE(f.IsVisible("ApplyCmbBx"));
        f.PressOk();
    });
    ASSERT_TRUE(panels::ShowStyleListDialog(doc, u"\"Heading 1\" Style - List Format", choice));
    // OK without an edit keeps the index and the level and adds no second list.
    EXPECT_EQ(choice.list, 0);
    EXPECT_EQ(choice.level, 2);
    EXPECT_EQ(choice.lists.size(), 1u);
    EXPECT_TRUE(model::ListsEqual(*choice.lists[0], panels::GalleryList(16), 0));
    // The second opening loads the empty first row, so the same choice comes back with no list.
    driver.OnModal("TListForm", [&](FormDriver& f) {
        Form(f).LstBx->SetItemIndex(0);
        Form(f).ExecuteGalleryCommand(panels::GalleryCommand::Load);
        f.PressOk();
    });
    ASSERT_TRUE(panels::ShowStyleListDialog(doc, u"List", choice));
    EXPECT_EQ(choice.list, -1);
}

TEST_F(ListFormTest, AddingAnIdenticalListHighlightsThePresetAndNoAddsNothing) {
    OpenCorpusDocument("rtf/pandoc/list_simple.rtf");
    DialogDriver driver;
    // The answers are used in order: No for the first Add, Yes for the second.
    driver.AnswerMessageDialogs({IDNO, IDYES});
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        form.TabCtrl1->SetTabIndex(1);
        form.TabChange();
        // Clearing the selection first proves that Add itself moved it to the matching preset.
        form.LstBx->SetItemIndex(-1);
        form.ExecuteGalleryCommand(panels::GalleryCommand::Add);
        // This dialog is opened without the "(No list)" row, so rows and gallery indices agree:
        // row 0 is list 0, and the duplicate added later lands on row 7.
        EXPECT_EQ(form.LstBx->GetItemIndex(), 0) << "the identical default numbered preset";
        EXPECT_EQ(panels::GalleryKindList(1).size(), 7u);
        form.ExecuteGalleryCommand(panels::GalleryCommand::Add);
        EXPECT_EQ(panels::GalleryKindList(1).size(), 8u) << "Yes adds the duplicate after the numbered presets";
        EXPECT_EQ(form.LstBx->GetItemIndex(), 7);
        f.PressCancel();
    });
    int level = 0;
    std::unique_ptr<model::TAutoList> result;
    EXPECT_FALSE(panels::ShowListDialog(result, nullptr, level, *document, u"List", nullptr, {},
                                        panels::ListDialogFlag::Gallery));
    EXPECT_EQ(driver.MessageDialogs().size(), 2u);
}

TEST_F(ListFormTest, AStyleTiedToAnotherStylesListTakesItWithTheEditedLevels) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/heading.rtf");
    // Style 1 will own the list and style 2 is the one being edited, so three styles are needed.
    ASSERT_GE(doc.styleList->Count(), 3);
    doc.lists.push_back(std::make_unique<model::TAutoList>());
    // The document holds the list through a pointer, so this reference stays good even if more
    // lists are added.
    model::TAutoList& shared = *doc.lists.back();
    shared.AssignLevels(panels::GalleryList(8));
    // Ties the list to style 1 by its handle, the same attribute ListOf reads from a paragraph.
    model::SetParFormatAttr((*doc.styleList)[1].parFormat, model::ParAttr::List, static_cast<std::int32_t>(shared.Handle()));
    panels::TGenerateListPreviewOptions options;
    options.style = &(*doc.styleList)[2];
    options.styleIndex = 2;
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TListForm", [&](FormDriver& f) {
        panels::TListForm& form = Form(f);
        // The one style list on offer is that of style 1; style 2 is not associated with any yet.
        ASSERT_EQ(form.StyleLists().size(), 1u);
        EXPECT_EQ(form.AssociatedList(), nullptr);
        EXPECT_FALSE(form.IsGalleryCommandEnabled(panels::GalleryCommand::Dissociate));
        // The second lower tab lists the style lists in place of the gallery, which leaves a
        // single row.
        form.TabCtrl2->SetTabIndex(1);
        form.LowerTabChange();
        ASSERT_EQ(form.LstBx->Items.Count(), 1);
        form.LstBx->SetItemIndex(0);
        form.LstBx->OnDblClick(form.LstBx);  // a double click on this tab associates
        EXPECT_EQ(form.AssociatedList(), &shared);
        // Associating again with the same list changes nothing, and the command is then disabled.
        form.ExecuteGalleryCommand(panels::GalleryCommand::Associate);
        EXPECT_EQ(form.AssociatedList(), &shared);
        EXPECT_FALSE(form.IsGalleryCommandEnabled(panels::GalleryCommand::Associate));
        // An edit of the tied list's level.
        form.FollowNumCmbBx->SetItemIndex(2);
        form.ControlChange(form.FollowNumCmbBx);
        f.PressOk();
    });
    std::unique_ptr<model::TAutoList> result;
    model::TAutoList* associated = nullptr;
    int level = 0;
    ASSERT_TRUE(panels::ShowListDialog(result, nullptr, level, doc, u"List", nullptr, options,
                                       panels::ListDialogFlag::Gallery | panels::ListDialogFlag::NoListItem, &associated));
    // No new list is handed back: the caller gets the shared one through the last argument, and
    // the edited follower is already in that list, where style 1 uses it too.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(associated, &shared);
    EXPECT_EQ(shared.levels[0].follower, 2);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the rest open.
    EXPECT_EQ(driver.MessageDialogs()[0].Text.rfind("A word of caution. You have associated the \"" +
                                                        WideToUtf8((*doc.styleList)[2].displayName) + "\" style", 0),
              0u);
}

}  // namespace
