#include "proofing/Calculator.h"

#include <gtest/gtest.h>

#include "../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace {

using namespace proofing;

struct Case {
    const char* expression;
    const char* result;  // the clipboard text, or the error message
};

std::string Calculate(const std::string& expression, bool& ok) {
    CalcState state;
    long double value = 0;
    ok = TryEvaluateExpression(expression, value, state);
    return ok ? WideToUtf8(FormatCalculationResult(value, state)) : state.error;
}

TEST(CalculatorTest, EvaluatesAndFormatsExpressions) {
    const Case cases[] = {
        {"2+3*4", "14"},
        {"(2+3)4", "20"},
        {"2(3)", "6"},
        {"-2+5", "3"},
        {"1.5e+3-1", "1499"},
        {"1,5+1.5", "3"},
        {"200+10%", "220"},
        {"200-10%", "180"},
        {"200*10%", "20"},
        {"10%", "10"},
        {"/4", "0.25"},
        {"7:2", "3.5"},
        {"5 dollars + 3", "$8"},
        {"10 EUR + 5 eur", "15 EUR"},
        {"3 euros * 2", "6 \u20AC"},
        {"\xA3" "4/8", "\u00A3" "0.5"},
        {"2.50+2.50", "5.00"},
        {"2.5+2.5", "5"},
        {"1e10", "1.000000e+10"},
        {"5/0", "division by zero"},
        {"5:(2-2)", "division by zero"},
        {"(2+3", "closing bracket \")\" expected"},
        {"abc", "invalid number \"abc\""},
        {"2+", "expression expected"},
        {"1e4000*1e4000*1e4000", "overflow"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Calculate(c.expression, ok), c.result) << c.expression;
    }
}

TEST(CalculatorTest, ErrorsNameTheirPlaceAndDeepBracketsOverflowQuietly) {
    CalcState state;
    long double value = 0;
    EXPECT_FALSE(TryEvaluateExpression("1 + 2x", value, state));
    EXPECT_EQ(state.error, "invalid number \"x\"");
    EXPECT_EQ(state.errorPosition, 5);
    EXPECT_EQ(state.errorLength, 1);

    // A pasted line of brackets reports overflow instead of exhausting the stack.
    const std::string brackets(100000, '(');
    EXPECT_FALSE(TryEvaluateExpression(brackets + "1" + std::string(100000, ')'), value, state));
    EXPECT_EQ(state.error, "overflow");
    const std::string nested = std::string(200, '(') + "7" + std::string(200, ')');
    ASSERT_TRUE(TryEvaluateExpression(nested, value, state));
    EXPECT_EQ(value, 7);
}

class CalculatorDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        CalculatorUi ui;
        ui.putOnClipboard = [this](const std::u16string& text) { clipboard = WideToUtf8(text); };
        ui.error = [this](const std::string& text) {
            messages.push_back(text);
            selectedAtMessage = Selected();
        };
        ui.information = [this](const std::string& text) { messages.push_back(text); };
        ui.offerDetection = [this] { return detect; };
        ui.playSound = [this](int event) { sounds.push_back(event); };
        SetCalculatorUi(ui);
    }
    void TearDown() override { SetCalculatorUi({}); }
    std::string Selected() {
        const model::DocRange& r = doc.selection->GetRange(0);
        std::string out;
        for (int i = r.start.offset; i < r.end.offset; ++i)
            out += static_cast<char>(doc.Paragraph(r.start.paragraph)->PlainText().Data()[i]);
        return out;
    }

    model::TDoc doc{true};
    std::string clipboard;
    std::vector<std::string> messages;
    std::vector<int> sounds;
    std::string selectedAtMessage;
    bool detect = true;
};

TEST_F(CalculatorDocumentTest, SelectedLinesAreSummedOntoTheClipboard) {
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi 10\\par 20\\par}"));
    doc.SetSelection(0, 0, 0, 2, 1);
    EXPECT_TRUE(CalculateExpression(doc));
    EXPECT_EQ(clipboard, "30");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(sounds, std::vector<int>{2660});  // the result is on the clipboard
}

TEST_F(CalculatorDocumentTest, AnErrorSelectsItsPlaceAndLeavesTheClipboard) {
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi 10\\par 2 + x\\par 5\\par}"));
    doc.SetSelection(0, 0, 0, 1, 2);
    EXPECT_FALSE(CalculateExpression(doc));
    EXPECT_EQ(clipboard, "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Calculation error: invalid number \"x\".");
    EXPECT_EQ(selectedAtMessage, "x") << "the box shows with its cause selected";
    EXPECT_EQ(Selected(), "x");
    EXPECT_TRUE(sounds.empty());
}

TEST_F(CalculatorDocumentTest, WithoutASelectionTheLongestExpressionAtTheCaretIsSelected) {
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi The total is 12 + 30 / 2 apples.\\par}"));
    doc.SetSelection(0, 19, 0, 19, 0);
    doc.cursor.paragraph = 0;
    doc.cursor.offset = 19;
    EXPECT_FALSE(CalculateExpression(doc));
    EXPECT_EQ(Selected(), "12 + 30 / 2");
    EXPECT_TRUE(messages.empty());

    detect = false;
    doc.SetSelection(0, 3, 0, 3, 0);
    EXPECT_FALSE(CalculateExpression(doc));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"calculate expression\""), std::string::npos);
}

}  // namespace
