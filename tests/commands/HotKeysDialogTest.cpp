// The hot-key dialogs driven through their own messages: assigning, reassigning, restoring and
// refusing keys in the Hot Keys dialog, Cancel, the unused-key list, the single-key dialog and
// the list of assigned keys.
#include "HotKeysTestSupport.h"

#include <algorithm>

#include "../framework/ShownMainForm.h"
#include "commands/AssignedHotKeys.h"
#include "commands/ChooseHotKey.h"
#include "commands/HotKey.h"
#include "commands/HotKeysFrm.h"
#include "framework/App.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/GuiHarness.h"

using commands::HotKeyCode;
using testing_support::DialogDriver;
using testing_support::FormDriver;

namespace commands_test {
namespace {

// The fixture joins the key store, command manager and fake host of the base fixture with a shown
// main form. Tests register a handler per dialog title first and then open the dialog. The handler
// runs while that dialog is modal, so checks after the opening call see the state left once it has
// closed.
class HotKeysDialogTest : public HotKeysTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        // The base fixture is set up before the main form is shown, and TearDown undoes the two in
        // reverse order.
        HotKeysTest::SetUp();
        ShowMainForm();
    }
    void TearDown() override {
        CloseMainForm();
        HotKeysTest::TearDown();
    }
    // Taking the caption from the manager keeps list choices and expected messages in step with
    // the command table instead of hard-coding names.
    std::u16string Hint(commands::CommandId id) { return Utf8ToWide(Manager().GetCommandHint(id, 2)); }
    // Types a key with modifiers into the hot-key box.
    static void TypeKey(FormDriver& f, BYTE vk, bool shift, bool ctrl, bool alt = false) {
        // The click puts the box in focus before the key arrives. The second key of a chord is
        // sent with PressKey alone, without another click.
        f.Click("HotKey");
        f.PressKey(vk, shift, ctrl, alt);
    }
    // Casting to a reference throws std::bad_cast if the form is of another type, so a test cannot
    // go on with the wrong dialog.
    static commands::THotKeysFrm& Dialog(FormDriver& f) { return dynamic_cast<commands::THotKeysFrm&>(*f.Form()); }

};

TEST_F(HotKeysDialogTest, ReassigningSaveToCopyAndRestoringIt) {
    DialogDriver driver;
    driver.OnModal("Hot Keys", [&](FormDriver& f) {
        f.Choose("CatLstBx", u"All Commands");
        f.Choose("CmdLstBx", Hint(3340));
        EXPECT_EQ(Dialog(f).AssignedLstBx->Items.Get(0), "Ctrl+C");
        // Selecting a command is not enough to assign; the button comes on once a key has been
        // typed.
        EXPECT_FALSE(f.IsEnabled("AssignBtn"));
        TypeKey(f, 'S', false, true);
        // The key sits above a low byte of modifiers: 0x53 is 'S' and 0x04 is Ctrl. Elsewhere in
        // these tests Shift is 0x01, and Ctrl with Alt is 0x06.
        EXPECT_EQ(Dialog(f).HotKey->HotKey(), 0x5304u);
        EXPECT_TRUE(f.IsEnabled("AssignBtn"));
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled.
        host.answers = {commands::HotKeyMessage::ResultYes};
        f.Click("AssignBtn");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "The \"Ctrl+S\" hot key is already assigned to the \"" + WideToUtf8(Hint(180)) +
                                        "\" command.\rWould you like to reassign this hot key to the \"" +
                                        WideToUtf8(Hint(3340)) + "\" command?");
        // Reassigning moves the key: command 180 loses Ctrl+S (0x5304) and keeps F2 (0x7100),
        // while 3340 gains it after its own two keys.
        EXPECT_EQ(Keys().GetCommandKeys(180), std::vector<HotKeyCode>{0x7100});
        EXPECT_EQ(Keys().GetCommandKeys(3340), (std::vector<HotKeyCode>{0x4304, 0x2D04, 0x5304}));
        EXPECT_EQ(Dialog(f).AssignedLstBx->Items.Count(), 3);
        EXPECT_TRUE(f.IsEnabled("RestoreBtn"));

        f.Choose("CmdLstBx", Hint(180));
        // Restoring works on the selected command, yet it changes two: 180 gets Ctrl+S back, and
        // so 3340 must give it up.
        f.Click("RestoreBtn");
        EXPECT_EQ(Keys().GetCommandKeys(180), (std::vector<HotKeyCode>{0x5304, 0x7100}));
        EXPECT_EQ(Keys().GetCommandKeys(3340), (std::vector<HotKeyCode>{0x4304, 0x2D04}));
        EXPECT_FALSE(f.IsEnabled("RestoreBtn"));
        f.PressOk();
    });
    commands::ShowHotKeysDialog();
    EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Hot Keys"});
    // The menus are prepared once after OK, even though the bindings ended where they began. The
    // Cancel test expects 0.
    EXPECT_EQ(host.menusPrepared, 1);
    EXPECT_EQ(Keys().FindCommand(0x5304), 180);
}

TEST_F(HotKeysDialogTest, RefusedKeysAndCancelRestoringEveryBinding) {
    DialogDriver driver;
    driver.OnModal("Hot Keys", [&](FormDriver& f) {
        f.Choose("CatLstBx", u"All Commands");
        // A chord for the system-wide command is refused with the three prefixes.
        f.Choose("CmdLstBx", Hint(845));
        TypeKey(f, 'K', false, true);
        f.PressKey('N');
        // A chord puts its second key in the third byte: 0x4E is 'N', 0x4B is 'K' and 0x04 is the
        // Ctrl held with the first key.
        EXPECT_EQ(Dialog(f).HotKey->HotKey(), 0x4E4B04u);
        f.Click("AssignBtn");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "The \"" + WideToUtf8(Hint(845)) +
                                        "\" operation cannot be associated with a hot key containing any of the "
                                        "following components:\r\rCtrl+K\rCtrl+Shift+K\rShift+Alt+K");
        EXPECT_TRUE(Keys().GetCommandKeys(845).empty());
        // Shift+F10 is reserved.
        TypeKey(f, VK_F10, true, false);
        f.Click("AssignBtn");
        ASSERT_EQ(host.messages.size(), 2u);
        EXPECT_EQ(host.messages[1], "The \"Shift+F10\" hot key is reserved. Please choose another hot key.");
        EXPECT_TRUE(Keys().GetCommandKeys(845).empty());
        // A free key is taken, and a font gets a key.
        TypeKey(f, 'N', false, true, true);
        f.Click("AssignBtn");
        // The edit reaches the key store at once, before the dialog closes, which is why Cancel
        // has something to undo.
        EXPECT_EQ(Keys().GetCommandKeys(845), std::vector<HotKeyCode>{0x4E06});
        f.Choose("CatLstBx", u"Fonts");
        f.Choose("CmdLstBx", u"Courier New");
        TypeKey(f, 'Q', false, true, true);
        f.Click("AssignBtn");
        // A value key is stored as the name, a tab and the code in decimal: 20742 is 0x5106,
        // Ctrl+Alt+Q.
        EXPECT_EQ(Keys().valueKeys[0], std::vector<std::string>{"Courier New\t20742"});
        EXPECT_EQ(Dialog(f).AssignedLstBx->Items.Get(0), "Ctrl+Alt+Q");
        f.PressCancel();
    });
    commands::ShowHotKeysDialog();
    EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Hot Keys"});
    // Cancel has to roll back both stores, the command bindings and the font key assigned above.
    EXPECT_EQ(Keys().bindings, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Keys().valueKeys[0].empty());
    EXPECT_EQ(host.menusPrepared, 0);
}

TEST_F(HotKeysDialogTest, AllCommandsListsNoDocumentBarOrValueCommand) {
    DialogDriver driver;
    driver.OnModal("Hot Keys", [&](FormDriver& f) {
        f.Choose("CatLstBx", u"All Commands");
        TListBox* list = Dialog(f).CmdLstBx;
        std::vector<commands::CommandId> ids;
        // Each list item carries its command id in the object pointer, so it is cast back to a
        // number rather than dereferenced.
        for (int i = 0; i < list->Items.Count(); ++i)
            ids.push_back(static_cast<commands::CommandId>(reinterpret_cast<std::intptr_t>(list->Items.GetObject(i))));
        // This lower bound keeps the absence checks below from passing on an empty list.
        EXPECT_GT(ids.size(), 100u);
        // Sorted by name as a reader sorts, without regard to case ("eBook" among the "E"s).
        for (int i = 1; i < list->Items.Count(); ++i)
            EXPECT_LE(CompareTextW(list->Items.GetWide(i - 1), list->Items.GetWide(i)), 0)
                << list->Items.Get(i - 1) << " / " << list->Items.Get(i);
        EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](commands::CommandId id) { return id > 199999; }));
        for (commands::CommandId id : commands::Category(31).ids) {
            // An id of category 31 may also belong to one of the categories 0 to 30 and be listed
            // for that reason, so absence is required just for ids found nowhere else.
            bool elsewhere = false;
            for (int c = 0; c < 31; ++c) {
                const auto& other = commands::Category(c).ids;
                elsewhere = elsewhere || std::find(other.begin(), other.end(), id) != other.end();
            }
            if (!elsewhere) {
                EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
            }
        }
        // The categories: 0-30 without the three custom toolbars, All Commands, four value lists.
        EXPECT_EQ(Dialog(f).CatLstBx->Items.Count(), 28 + 1 + 4);
        f.PressOk();
    });
    // The dialog is opened through its command here, which also covers the path from the command
    // manager to the dialog.
    Manager().ExecuteCommand(642);  // Tools | Hot Keys...
    EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Hot Keys"});
}

TEST_F(HotKeysDialogTest, RestoreAllAsksAndClearsTheStoreAndTheValueKeys) {
    // The command key and the value key give the restore something to clear; without them the
    // checks at the end would hold trivially.
    Keys().AddCommandKey(3340, 0x4E06);
    Keys().valueKeys[1] = {"24\t13060"};
    Keys().symbolKeys = {"Symbol\t945\t1604"};
    DialogDriver driver;
    driver.OnModal("Hot Keys", [&](FormDriver& f) {
        host.answers = {commands::HotKeyMessage::ResultYes};
        f.Click("RestoreAllBtn");
        EXPECT_EQ(host.messages.back(), "Do you want to restore the original hot keys of Quillora?");
        f.PressOk();
    });
    commands::ShowHotKeysDialog();
    EXPECT_EQ(Keys().bindings, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Keys().valueKeys[1].empty());
    EXPECT_EQ(Keys().symbolKeys.size(), 1u);  // symbol keys stay
}

TEST_F(HotKeysDialogTest, OkWithAnUnassignedKeyAsksFirst) {
    DialogDriver driver;
    driver.OnModal("Hot Keys", [&](FormDriver& f) {
        f.Choose("CatLstBx", u"All Commands");
        f.Choose("CmdLstBx", Hint(3340));
        TypeKey(f, 'N', false, true, true);
        // Answering No keeps the dialog open, so the same handler can press OK a second time.
        host.answers = {commands::HotKeyMessage::ResultNo};
        f.PressOk();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Are you sure that you want to close this dialog without assigning the "
                                    "\"Ctrl+Alt+N\" hot key to the \"" +
                                        WideToUtf8(Hint(3340)) + "\" command?");
        host.answers = {commands::HotKeyMessage::ResultYes};
        f.PressOk();
    });
    commands::ShowHotKeysDialog();
    EXPECT_EQ(host.messages.size(), 2u);
    // Closing with Yes drops the typed key: Ctrl+Alt+N is not added to the command.
    EXPECT_EQ(Keys().GetCommandKeys(3340), (std::vector<HotKeyCode>{0x4304, 0x2D04}));
}

TEST_F(HotKeysDialogTest, TheSingleKeyDialogChoosesAFreeKeyAndRefusesAReservedOne) {
    Keys().symbolKeys = {"Symbol\t945\t" + std::to_string(0x5106)};  // Ctrl+Alt+Q
    DialogDriver driver;
    driver.OnModal("Hot Key", [&](FormDriver& f) {
        // This opens a second modal dialog inside the first. Its handler, registered below, runs
        // before Click returns, so the chosen key is already in the box on the next line.
        f.Click("ChooseBtn");
        EXPECT_EQ(Keys().KeyCodeText(dynamic_cast<commands::THotKeyForm&>(*f.Form()).HotKey->HotKey()), "F4");
        TypeKey(f, VK_F10, true, false);
        EXPECT_EQ(dynamic_cast<commands::THotKeyForm&>(*f.Form()).HotKey->HotKey(), 0x7901u);
        // OK on a reserved key shows the message and leaves the dialog open, so another key can be
        // typed.
        f.PressOk();
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back(), "The \"Shift+F10\" hot key is reserved. Please choose another hot key.");
        TypeKey(f, 'Q', false, true, true);
        host.answers = {commands::HotKeyMessage::ResultYes};
        f.PressOk();
    });
    driver.OnModal("Choose Hot Key", [&](FormDriver& f) {
        EXPECT_EQ(f.Selection("LstBx"), 0);
        f.PressOk();
    });
    // The key is passed in and changed in place: Ctrl+F12 (0x7B04) goes in and Ctrl+Alt+Q (0x5106)
    // comes out.
    HotKeyCode key = 0x7B04;
    EXPECT_TRUE(commands::EditHotKey(key, "Format Palette item (Heading)", false));
    EXPECT_EQ(key, 0x5106u);
    EXPECT_EQ(driver.Ran(), (std::vector<std::string>{"Hot Key", "Choose Hot Key"}));
    EXPECT_EQ(host.messages.back(), "The \"Ctrl+Alt+Q\" hot key is already assigned to the \"'Symbol' symbol #945\" "
                                    "command.\rWould you like to reassign this hot key to the \"Format Palette item "
                                    "(Heading)\" command?");
    // Taking the key over removes the whole symbol entry, not just its code.
    EXPECT_TRUE(Keys().symbolKeys.empty());

    // The second opening gets a handler of its own. Clearing and pressing OK still returns true,
    // with 0 standing for no key.
    driver.OnModal("Hot Key", [&](FormDriver& f) {
        f.Click("ClearBtn");
        f.PressOk();
    });
    EXPECT_TRUE(commands::EditHotKey(key, "x", false));
    EXPECT_EQ(key, 0u);
}

TEST_F(HotKeysDialogTest, AssignedHotKeysAreSortedWithTheUserChangesBold) {
    Keys().AddCommandKey(3340, 0x4E06);
    // 17412 is 0x4404, Ctrl+D, and 17414 on the next line is 0x4406, Ctrl+Alt+D.
    Keys().valueKeys[0] = {"Arial\t17412"};
    Keys().symbolKeys = {"Symbol\t945\t17414"};
    // Both palette entries have a key, but the one numbered 0 is expected to be left out of the
    // list, as the last lookup checks.
    host.palette = {{0, u"First", 0x5306}, {2, u"Heading", 0x5106}};
    const std::vector<commands::AssignedKeyLine> lines = commands::CollectAssignedHotKeys();
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                               [](const auto& a, const auto& b) { return a.text < b.text; }));
    auto find = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text == text; });
    };
    const std::string copy = WideToUtf8(Hint(3340));
    // The lookup must be known to have succeeded before the next line dereferences the iterator.
    ASSERT_NE(find("Ctrl+C\t" + copy), lines.end());
    EXPECT_FALSE(find("Ctrl+C\t" + copy)->bold);
    ASSERT_NE(find("Ctrl+Alt+N\t" + copy), lines.end());
    EXPECT_TRUE(find("Ctrl+Alt+N\t" + copy)->bold);
    EXPECT_NE(find("Ctrl+D\tFont (Arial)"), lines.end());
    EXPECT_NE(find("Ctrl+Alt+D\t'Symbol' symbol #945"), lines.end());
    EXPECT_NE(find("Ctrl+Alt+Q\tFormat Palette item (Heading)"), lines.end());
    EXPECT_EQ(find("Ctrl+Alt+S\tFormat Palette item (First)"), lines.end());

    DialogDriver driver;
    driver.OnModal("Assigned Hot Keys", [&](FormDriver& f) {
        f.Click("CopyBtn");
        f.PressCancel();
    });
    commands::ShowAssignedHotKeys();
    EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Assigned Hot Keys"});
    // The copied text holds the same tab-separated line as the list, ended by a carriage return
    // and line feed.
    EXPECT_NE(host.clipboard.find(u"Ctrl+Alt+N\t" + Hint(3340) + u"\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace commands_test
