// The toolbar layouts go through the options holder in section "General".
#include "shell/settings/ToolbarSettingsOwner.h"

#include <gtest/gtest.h>

#include "../ProgramWorld.h"
#include "commands/Toolbars.h"
#include "framework/Utf8.h"
#include "shell/folders/DesktopPlaces.h"

namespace {

class ToolbarSettingsOwnerTest : public ProgramWorld {
protected:
    std::string UserPath(const std::string& name) {
        return WideToUtf8(GetProgramFolder(kUserFilesFolder) + Utf8ToWide(name));
    }
};

TEST_F(ToolbarSettingsOwnerTest, LayoutsAreReadAndWrittenInGeneral) {
    // Tag 20 (rows) = 4 for the classic layout; the band layout is not stored.
    testing_support::WriteFile(WideToUtf8(DefaultSettingsFile()), "[General]\r\nToolbarsClassic=1400040004000000");
    commands::TToolbarManager manager;
    TToolbarSettingsOwner owner(manager);
    TOptionsHolder holder;
    holder.Register(SettingsSlot::Toolbars, &owner);
    TOptions options;
    holder.LoadAll(options);
    EXPECT_EQ(manager.ClassicSettings.CommandRows, 4);
    EXPECT_TRUE(manager.ClassicSettings.Modified);
    EXPECT_FALSE(manager.BandSettings.Modified);

    ASSERT_TRUE(holder.SaveToIni(options, GetProgramFolder(kUserFilesFolder) + u"saved.ini"));
    const std::string saved = testing_support::ReadFile(UserPath("saved.ini"));
    const std::size_t begin = saved.find("[General]");
    const std::string general = saved.substr(begin, saved.find("\r\n[", begin) - begin);
    EXPECT_NE(general.find("\r\nToolbarsClassic=05000400000000000a00040004000000140004000400"), std::string::npos)
        << general;
    EXPECT_EQ(general.find("\r\nToolbars="), std::string::npos);
}

}  // namespace
