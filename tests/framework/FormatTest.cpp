/*
 * Checks the text formatting and number conversion helpers, largely through tables of inputs and
 * expected outputs compared in one loop, so a new case is one more row. The first tests cover
 * format directives, argument numbering, error texts and the length cap. The later ones cover
 * parsing and printing numbers, then rounding, powers and byte swaps. The tests share no state
 * except the global DecimalSeparator, which one of them changes and puts back.
 */
#include "framework/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

TEST(FormatArgs, Directives) {
    int x = 0;
    struct Row {
        std::string got;
        std::string expected;
    };
    // Precision on an integer is a minimum digit count, so -7 with %.3d gives -007. An explicit
    // index also moves the running position: after %1:s a plain %s takes argument 2, giving "bc".
    // A star takes its number from the arguments just before the value, so 4, 1 prints 1 in four
    // columns. String precision counts bytes: two of the four bytes in a pair of accented letters
    // keep one letter.
    const Row rows[] = {
        {FormatArgs("%5d|%-5d|%.3d", 42, 42, 7), "   42|42   |007"},
        {FormatArgs("%x", 255), "FF"},
        {FormatArgs("%.4X|%u|%d", 255, -1, -7), "00FF|4294967295|-7"},
        {FormatArgs("%.3d", -7), "-007"},
        {FormatArgs("%2:s %0:s", "a", "b", "c"), "c a"},
        {FormatArgs("%1:s%s", "a", "b", "c"), "bc"},
        {FormatArgs("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
        {FormatArgs("%.*s", 2, "abcdef"), "ab"},
        {FormatArgs("%s %s %s %s", std::string("str"), u"wide\u00E9", 'c', std::u16string(u"u16")), "str wide\xC3\xA9 c u16"},
        {FormatArgs("%.2s", "\xC3\xA9\xC3\xA9"), "\xC3\xA9"},
        {FormatArgs("%.1s", "\xC3\xA9"), ""},  // never half a character
        {FormatArgs("100%% %D", 5), "100% 5"},
        {FormatArgs("%p", static_cast<const void*>(nullptr)), "0000000000000000"},
        {FormatArgs("%.2f|%f|%8.1f", 3.14159, 2.5, -2.25), "3.14|2.50|    -2.3"},
        {FormatArgs("%n", 1234567.891), "1,234,567.89"},
        {FormatArgs("%.3e", 1234.5), "1.23E+003"},
        {FormatArgs("%g|%g", 0.5, 1e20), "0.5|1E20"},
        {FormatArgs("%d", 1LL << 40), "1099511627776"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.expected);
    EXPECT_EQ(FormatArgs("%p", static_cast<const void*>(&x)).size(), sizeof(void*) * 2);
}

TEST(FormatArgs, BadDirectivesRaiseConvertErrorNamingThem) {
    // The calls are wrapped in lambdas so that they throw inside the loop's try block and not
    // while the table is built. The message quotes the format from the failing percent sign
    // onward, cut at 31 characters, which is why '%d!' includes the exclamation mark.
    struct Row {
        std::function<std::string()> call;
        std::string message;
    };
    const Row rows[] = {
        {[] { return FormatArgs("n=%d!", "text"); }, "Format '%d!' invalid or incompatible with argument"},
        {[] { return FormatArgs("%s", 1); }, "Format '%s' invalid or incompatible with argument"},
        {[] { return FormatArgs("%f", 1); }, "Format '%f' invalid or incompatible with argument"},
        {[] { return FormatArgs("%q", "text"); }, "Format '%q' invalid or incompatible with argument"},
        {[] { return FormatArgs("%5", 1); }, "Format '%5' invalid or incompatible with argument"},
        {[] { return FormatArgs("%s %s", "one"); }, "No argument for format '%s'"},
        {[] { return FormatArgs("%3:s", "a"); }, "No argument for format '%3:s'"},
        {[] { return FormatArgs("%d and a long tail beyond thirty-one characters", "x"); },
         "Format '%d and a long tail beyond thirt' invalid or incompatible with argument"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        try {
            r.call();
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, r.message);
        }
    }
}

TEST(FormatArgs, OutputIsCappedAt4095Bytes) {
    std::string big(5000, 'x');
    EXPECT_EQ(FormatArgs("%s", big).size(), 4095u);
    EXPECT_EQ(FormatArgs("%99999d", 1).size(), 4095u);
}

TEST(FormatWideArgs, FillsFromTheEnd) {
    // The last parameter is the index of the last argument to use; directives are filled from the
    // right, starting with that one. A doubled percent sign stays doubled in the result.
    EXPECT_EQ(FormatWideArgs("%s has %d items", {u"Caf\u00E9", 3}, 1), u"Caf\u00E9 has 3 items");
    EXPECT_EQ(FormatWideArgs("%d%% of %s", {50, "x"}, 1), u"50%% of x");
    // More directives than arguments: the leftmost stay.
    EXPECT_EQ(FormatWideArgs("%s and %s", {"b"}, 0), u"%s and b");
}

TEST(Numbers, StrToIntDefAndTextToInt) {
    struct Row {
        const char* text;
        int def;
        int expected;
    };
    // Leading spaces, a sign and a $ for hexadecimal are accepted, but a trailing character, even
    // a space, gives the default. Hex may fill all 32 bits, so $FFFFFFFF is -1, while decimal
    // 2147483648 is one too large and gives the default 3.
    const Row rows[] = {
        {" 12", 0, 12},       {"12a", 5, 5},          {"$1F", 0, 31},         {"-$10", 0, -16},
        {"$FFFFFFFF", 0, -1}, {"$100000000", 9, 9},   {"", 7, 7},             {"-", 7, 7},
        {"+8", 0, 8},         {"2147483647", 0, 2147483647}, {"2147483648", 3, 3}, {"-2147483648", 0, INT32_MIN},
        {"12 ", 4, 4},        {"99999999999999999999", 1, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StrToIntDef(r.text, r.def), r.expected) << r.text;
    // Unlike StrToIntDef, this keeps the number at the front and ignores what follows it; without
    // digits the result is 0.
    EXPECT_EQ(TextToInt("42abc"), 42);
    EXPECT_EQ(TextToInt(" -$a!"), -10);
    EXPECT_EQ(TextToInt("abc"), 0);
    EXPECT_EQ(IntToText(7), "7");
    EXPECT_EQ(IntToText(-12), "-12");
}

TEST(Numbers, GeneralFloatFormat) {
    struct Row {
        long double value;
        const char* expected;
    };
    // Five significant digits are kept. 123456.7 has six digits before the point and so becomes
    // 1.2346E5, and 99999.5 gets an exponent only because rounding carries it to 100000. On the
    // small side 0.0001234 stays plain while 0.00001234 does not.
    const Row rows[] = {
        {3.14159L, "3.1416"}, {100, "100"},          {123456.7L, "1.2346E5"}, {0.0001234L, "0.0001234"},
        {0.00001234L, "1.234E-5"}, {-2.5L, "-2.5"}, {0, "0"},               {99999.5L, "1E5"},
        {12345, "12345"},     {0.5L, "0.5"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FloatToText(r.value), r.expected);
    EXPECT_EQ(FloatToTextDigits(1234.5678L, 2), "1234.57");
    EXPECT_EQ(FloatToTextBuf(std::numeric_limits<double>::infinity(), FloatFormat::Fixed, 15, 2), "INF");
    EXPECT_EQ(FloatToTextBuf(-std::numeric_limits<double>::infinity(), FloatFormat::General, 15, 2), "-INF");
    EXPECT_EQ(FloatToTextBuf(std::nan(""), FloatFormat::General, 15, 2), "NAN");

    // The separator is global, so it is put back for later tests. A failed EXPECT does not leave
    // the function, so the restore is still reached.
    char saved = DecimalSeparator;
    DecimalSeparator = ',';
    EXPECT_EQ(FloatToText(3.14159L), "3,1416");
    DecimalSeparator = saved;
}

TEST(Numbers, TextToFloat) {
    struct Row {
        const char* text;
        bool ok;
        long double value;
    };
    const Row rows[] = {
        {" 1.5", true, 1.5L}, {"-2e3  ", true, -2000}, {"+.5", true, 0.5L}, {"7.", true, 7},
        {"1.2.3", false, 0},  {"1e", false, 0},        {"", false, 0},      {"1e99999", false, 0},
        {"12x", false, 0},    {".", false, 0},
    };
    for (const Row& r : rows) {
        long double v = -1;
        EXPECT_EQ(TextToFloat(r.text, v), r.ok) << r.text;
        if (r.ok)
            EXPECT_DOUBLE_EQ(static_cast<double>(v), static_cast<double>(r.value)) << r.text;
    }
}

TEST(IntegerHelpers, RoundingPowersAndSafeDivisors) {
    EXPECT_EQ(DivRoundUp(10, 3), 4u);
    EXPECT_EQ(DivRoundUp(9, 3), 3u);
    EXPECT_EQ(DivRoundUp(9, 0), 0u);
    EXPECT_EQ(RoundUpToMultiple(10, 4), 12u);
    EXPECT_EQ(RoundToMultiple(14, 10), 10);
    // A half rounds up: 15 lies midway and gives 20, while 14 and -14 go to the nearer 10 and -10.
    EXPECT_EQ(RoundToMultiple(15, 10), 20);
    EXPECT_EQ(RoundToMultiple(-14, 10), -10);
    EXPECT_EQ(RoundToMultiple(7, 0), 7);
    std::uint16_t q, r;
    DivMod16(1000, 7, q, r);
    EXPECT_EQ(q, 142);
    EXPECT_EQ(r, 6);
    DivMod16(5, 0, q, r);
    EXPECT_EQ(q, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(PowerInt(2, 10)), 1024.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(PowerInt(2, -2)), 0.25);
    EXPECT_DOUBLE_EQ(static_cast<double>(PowerReal(9, 0.5L)), 3.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(PowerReal(0, 2)), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(PowerReal(5, 0)), 1.0);
    // Only the low half is swapped, 0x1234 to 0x3412; the upper half 0xAABB must come through
    // untouched.
    EXPECT_EQ(SwapBytes16(0xAABB1234u), 0xAABB3412u);
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
}

TEST(Exceptions, CreateFormattedUsesTheFormatter) {
    EConvertError e = CreateFormatted<EConvertError>("bad %s at %d", "x", 3);
    EXPECT_EQ(e.Message, "bad x at 3");
}

}  // namespace
