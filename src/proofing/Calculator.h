// The calculator: arithmetic written in the document's text, evaluated and summed, the result put
// on the clipboard as text (with the currency sign or word the expressions used).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace model {
class TDoc;
}

namespace proofing {

// What one command run shares between its evaluations.
struct CalcState {
    std::vector<int> currencies;  // indexes into the currency words, once per occurrence
    bool twoDecimals = false;     // a number was written with two decimals
    std::string error;            // the last error's message
    int errorPosition = 0;        // relative to the evaluated text
    int errorLength = 0;          // 0 for a point
};

// Evaluates one expression (code page 1252). On failure the state holds the error.
bool TryEvaluateExpression(std::string_view text, long double& value, CalcState& state);

// The result text: six decimals less trailing zeros (two kept after a two-decimal number), the
// scientific form from 10^10 on, decorated by the first currency rule that applies. UTF-16.
std::u16string FormatCalculationResult(long double sum, const CalcState& state);

// What the calculator asks of the program; tests replace the parts they watch.
struct CalculatorUi {
    // Puts the result on the clipboard with the "Non-whole Words" mark.
    std::function<void(const std::u16string& text)> putOnClipboard;
    // "Calculation error: %s." and the other messages (UTF-8).
    std::function<void(const std::string& text)> error;
    std::function<void(const std::string& text)> information;
    // The optional question whether to detect an expression at the caret; true for Yes.
    std::function<bool()> offerDetection;
    // The program sound of a finished calculation.
    std::function<void(int event)> playSound;
};
// Installs the program's defaults when given an empty member.
void SetCalculatorUi(CalculatorUi ui);

// TDoc.CalculateExpression: the command. Returns whether a result went to the clipboard.
bool CalculateExpression(model::TDoc& document);
// Finds the longest evaluable span around the caret and selects it.
bool DetectExpressionAtCaret(model::TDoc& document);

}  // namespace proofing
