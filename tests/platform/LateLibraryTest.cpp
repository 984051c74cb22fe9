/*
 * Loads the C math library at run time through OpenLateLibrary and checks both outcomes: every
 * function pointer filled, or none filled and an error text that names what was missing. One table
 * of cases drives it.
 */
#include "platform/kernel/LateLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using platform::LateEntry;
using platform::OpenLateLibrary;

using Cosine = double(double);
using Sine = double(double);

TEST(LateLibrary, FillsEverySlotOrNoneAndNamesWhatWasMissing) {
    struct Case {
        const char* what;
        const char* first;   // the sonames tried, in order
        const char* second;
        const char* symbol;  // looked up after "cos"
        bool opens;
        // Empty for the cases that open, where the error must stay empty too.
        const char* errorNames;  // a word the error must hold
    } cases[] = {
        {"present", "libm.so.6", "libm.so.6", "sin", true, ""},
        {"found under its second name", "libquillora-no-such.so.1", "libm.so.6", "sin", true, ""},
        {"missing library", "libquillora-no-such.so.1", "libquillora-no-such.so.2", "sin", false,
         "libquillora-no-such.so.1"},
        {"missing entry point", "libm.so.6", "libm.so.6", "quillora_no_such_function", false,
         "quillora_no_such_function"},
    };
    for (const Case& c : cases) {
        // Fresh null pointers for each case, so a slot that was written to is visible.
        Cosine* cosine = nullptr;
        Sine* other = nullptr;
        std::string error;
        const bool opened = OpenLateLibrary({c.first, c.second},
                                            {LateEntry("cos", cosine), LateEntry(c.symbol, other)}, error);
        EXPECT_EQ(opened, c.opens) << c.what;
        if (c.opens) {
            ASSERT_NE(cosine, nullptr) << c.what;
            // Calling through the pointer proves that it leads to the real function; a non-null
            // check alone would not.
            EXPECT_DOUBLE_EQ(cosine(0.0), 1.0) << c.what;
            EXPECT_NE(other, nullptr) << c.what;
            EXPECT_TRUE(error.empty()) << c.what;
        } else {
            // A library without every entry point is not used at all: no slot is half filled.
            EXPECT_EQ(cosine, nullptr) << c.what;
            // In the missing entry point case "cos" does exist and is listed first, yet its slot
            // must stay null as well.
            EXPECT_EQ(other, nullptr) << c.what;
            EXPECT_NE(error.find(c.errorNames), std::string::npos) << c.what << ": " << error;
        }
    }
}

}  // namespace
