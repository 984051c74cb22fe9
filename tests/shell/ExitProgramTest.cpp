#include "shell/ExitProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/Kernel.h"

namespace {

TEST(ExitProgram, OnlyTheProgramItselfMayRunAtExitAndNothingElevates) {
    char16_t own[4096];
    DWORD length = GetModuleFileNameW(nullptr, own, 4096);
    ASSERT_GT(length, 0u);
    const std::u16string self(own, length);

    EXPECT_FALSE(SetProgramToRunAtExit(u"/tmp/Quillora Word Processor Setup.exe", {}));
    EXPECT_EQ(ProgramToRunAtExit(), u"");
    EXPECT_FALSE(RunProgramAtExit());

    ASSERT_TRUE(SetProgramToRunAtExit(self, {u"--gtest_list_tests"}));
    EXPECT_EQ(ProgramToRunAtExit(), self);
    EXPECT_FALSE(SetProgramToRunAtExit(self + u"x", {}));  // a refused program clears the old one
    EXPECT_EQ(ProgramToRunAtExit(), u"");

    EXPECT_FALSE(RunElevated());
    EXPECT_EQ(IsProcessElevated(), geteuid() == 0);
    EXPECT_FALSE(GetWindowsUserName().empty());
}

}  // namespace
