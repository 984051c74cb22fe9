#include "framework/Exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

TEST(Exceptions, FaultCodesBecomeClassesWithFixedMessages) {
    struct Row {
        DWORD code;
        const char* className;
        const char* message;
    };
    const Row rows[] = {
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "EDivByZero", "Div by 0"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EZeroDivide", "Div by 0"},
        {EXCEPTION_INT_OVERFLOW, "EIntOverflow", "Int overflow"},
        {EXCEPTION_FLT_INEXACT_RESULT, "EInvalidOp", "Invalid FP operation"},
        {EXCEPTION_FLT_OVERFLOW, "EOverflow", "FP overflow"},
        {EXCEPTION_FLT_DENORMAL_OPERAND, "EUnderflow", "FP underflow"},
        {EXCEPTION_STACK_OVERFLOW, "EStackOverflow", "Stack overflow"},
        {0xE0001234, "EExternalException", "External exception E0001234"},
        {EXCEPTION_PRIV_INSTRUCTION, "EExternalException", "External exception C0000096"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            std::rethrow_exception(ExceptionForFault(row.code, nullptr, ""));
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), row.className);
            EXPECT_EQ(e.Message, row.message);
        }
    }
}

TEST(Exceptions, AccessViolationNamesTheModuleWithoutItsFolder) {
    auto text = [](const std::string& module) {
        try {
            std::rethrow_exception(ExceptionForFault(EXCEPTION_ACCESS_VIOLATION, reinterpret_cast<void*>(0x1234ABCD), module));
        } catch (const EAccessViolation& e) {
            return e.Message;
        }
        return std::string();
    };
    EXPECT_EQ(text("/usr/bin/quillora"), "Access violation at 000000001234ABCD in quillora.");
    EXPECT_EQ(text(""), "Access violation at 000000001234ABCD.");
}

TEST(Exceptions, HierarchyAndCurrentObject) {
    EXPECT_EQ(CurrentExceptionObject(), nullptr);
    try {
        RaiseAbort();
    } catch (const Exception& e) {
        EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);
        EXPECT_EQ(e.Message, "");
        EXPECT_EQ(CurrentExceptionObject(), &e);
    }
    EXPECT_THROW(RaiseRunTimeError(3), EIntError);
    EXPECT_THROW(RaiseRunTimeError(7), EMathError);
    try {
        RaiseOutOfMemory();
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message, "Out of memory");
    }
    try {
        RaiseRunTimeError(40);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Runtime error 40");
    }
}

std::u16string g_shown;
void RecordFatal(const std::u16string& text) { g_shown = text; }

TEST(Exceptions, FatalMessageGoesThroughTheSink) {
    FatalMessageSink previous = SetFatalMessageSink(RecordFatal);
    ShowFatalMessage("Caf\xC3\xA9");
    SetFatalMessageSink(previous);
    EXPECT_EQ(g_shown, u"Caf\u00E9");
}

using ExceptionsDeathTest = ::testing::Test;

TEST_F(ExceptionsDeathTest, HardwareFaultsShowTheirMessageAndExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallFatalSignalHandlers();
            volatile int* p = nullptr;
            *p = 1;
        },
        ::testing::ExitedWithCode(3), "Access violation at [0-9A-F]+ in framework_tests\\.");
    EXPECT_EXIT(
        {
            InstallFatalSignalHandlers();
            volatile int zero = 0;
            volatile int r = 10 / zero;
            (void)r;
        },
        ::testing::ExitedWithCode(3), "Div by 0");
}

TEST_F(ExceptionsDeathTest, UncaughtExceptionShowsItsClassName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitExceptions();
            std::thread([] { throw EConvertError("bad"); }).join();
        },
        ::testing::ExitedWithCode(1), "EConvertError");
}

}  // namespace
