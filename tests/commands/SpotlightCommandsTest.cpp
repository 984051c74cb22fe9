// The spotlight commands: the first use asks for the settings and switches the spotlight on only
// when they are confirmed; later uses switch it without asking; the settings command repaints.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"

namespace {

class SpotlightDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool SpotlightNeedsSetUp() override { return notSetUp; }
    bool SpotlightSettings() override {
        ++shown;
        notSetUp = false;  // however the dialog closes
        return confirm;
    }
    bool notSetUp = true, confirm = false;
    int shown = 0;
};

class SpotlightCommandsTest : public commands_test::CommandTest {};

TEST_F(SpotlightCommandsTest, TheFirstUseAsksAndOnlyAConfirmationSwitchesTheSpotlightOn) {
    auto doc = ReadDoc("{\\rtf1\\ansi One line.\\par Two lines.\\par}");
    Activate(*doc);
    SpotlightDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    Manager().ExecuteCommand(8120);  // cancelled
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(doc->spotlight, 0);
    Manager().ExecuteCommand(8120);  // set up by now: no question
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(doc->spotlight, 1);
    Manager().InvalidateStateCache();
    Manager().ExecuteCommand(8122);
    EXPECT_EQ(doc->spotlight, 0);

    dialogs.notSetUp = true;
    dialogs.confirm = true;
    Manager().ExecuteCommand(8120);
    EXPECT_EQ(dialogs.shown, 2);
    EXPECT_EQ(doc->spotlight, 1);
    Manager().ExecuteCommand(8121);
    EXPECT_EQ(dialogs.shown, 3);
    EXPECT_EQ(doc->spotlight, 1);
    commands::InstallDialogsPort(nullptr);
}

}  // namespace
