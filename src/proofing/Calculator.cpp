/*
 * Calculates the arithmetic in the selected text and puts the formatted total on the clipboard.
 * CalculateExpression cuts the selection into paragraph parts, evaluates each through
 * TryEvaluateExpression and adds the values up, while one CalcState gathers the currencies and
 * decimals that FormatCalculationResult needs at the end. Evaluator works on index ranges of the
 * text: it tries to split a range at plus and minus, then at products, and otherwise reads a
 * percent, a bracket or a number. Without a selection, DetectExpressionAtCaret may select an
 * expression near the caret, but nothing is calculated in that call.
 */
#include "proofing/Calculator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Clipboard.h"
#include "platform/Kernel.h"
#include "shell/MessageBoxes.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/sound/SoundManager.h"
#include "platform/core/Ascii.h"

namespace proofing {

namespace {

// The currency words and signs in search order (code page 1252).
const char* const kCurrencyWords[] = {"dollars", "dollar", "euros", "euro", "usd", "eur", "$", "\x80", "\xA3", "\xA5"};

// Deeper brackets (or percent signs) than this are refused: each level costs a recursion, and
// a pasted line of brackets would otherwise exhaust the stack.
constexpr int kMaxDepth = 256;

// The program sound that tells the result is on the clipboard.
constexpr int kCalculatedSound = 2660;

// Thrown from any depth of the evaluator and caught only in TryEvaluateExpression. The position
// counts from the start of the whole evaluated text, not of the current range; a length of 0 marks
// a point, such as the place where a bracket is wanted.
struct CalcError {
    std::string message;
    int position;
    int length;
};

bool CalculatorIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsProductOperator(char c) { return c == '*' || c == '/' || c == ':' || c == '\xB7'; }

// A percent value is kept unscaled, because its meaning depends on the operator before it: Sum
// takes a share of the running total, Product a hundredth. The empty flag marks a factor without a
// number, which Product counts as 1.
struct Result {
    long double value = 0;
    bool empty = false;
    bool percent = false;
};

class Evaluator {
public:
    Evaluator(std::string_view text, CalcState& state) : text_(text), state_(state) {}

    // The weakest operators are split first, so they are applied last: "2+3*4" becomes 2 and
    // "3*4", which gives 14. The pieces of a split keep the same depth; only brackets and percent
    // signs in Atom raise it, so 256 nested brackets pass and the 257th is refused.
    Result Evaluate(int begin, int end, int depth) {
        if (depth > kMaxDepth)
            throw CalcError{"overflow", begin, 0};
        while (begin < end && text_[begin] == ' ')
            ++begin;
        while (end > begin && text_[end - 1] == ' ')
            --end;
        if (begin >= end)
            throw CalcError{"expression expected", end, 0};
        if (auto sum = Sum(begin, end, depth))
            return *sum;
        if (auto product = Product(begin, end, depth))
            return *product;
        return Atom(begin, end, depth);
    }

private:
    static long double Checked(long double value, int position) {
        if (!std::isfinite(value))
            throw CalcError{"overflow", position, 0};
        return value;
    }

    // Splits at the plus and minus signs outside brackets and adds from left to right, so "10-3-2"
    // is 5. A sign before anything else is the sign of the first term, not a split. Gives nullopt
    // when there is neither, so that Evaluate goes on to Product.
    std::optional<Result> Sum(int begin, int end, int depth) {
        int level = 0;
        bool seen = false;
        int leading = -1;
        std::vector<int> splits;
        for (int i = begin; i < end; ++i) {
            const char c = text_[i];
            if (c == '(')
                ++level;
            else if (c == ')')
                --level;
            if (level == 0 && (c == '+' || c == '-')) {
                if (!seen) {
                    leading = i;
                } else if (!(i - begin >= 2 && (text_[i - 1] == 'E' || text_[i - 1] == 'e') && platform::IsAsciiDigit(text_[i - 2]) &&
                             i + 1 < end && platform::IsAsciiDigit(text_[i + 1]))) {
                    splits.push_back(i);
                }
            }
            if (c != ' ')
                seen = true;
        }
        if (splits.empty() && leading < 0)
            return std::nullopt;
        const int firstStart = leading >= 0 ? leading + 1 : begin;
        const int firstEnd = splits.empty() ? end : splits[0];
        Result result;
        result.value = Evaluate(firstStart, firstEnd, depth).value;
        if (leading >= 0 && text_[leading] == '-')
            result.value = -result.value;
        for (std::size_t k = 0; k < splits.size(); ++k) {
            const int termEnd = k + 1 < splits.size() ? splits[k + 1] : end;
            const Result term = Evaluate(splits[k] + 1, termEnd, depth);
            long double value = term.value;
            // A percent term is a share of the total so far: "200+10%" adds 200 * 10 * 0.01 = 20
            // and gives 220, and a further "-50%" would take away half of that 220.
            if (term.percent)
                value = result.value * value * 0.01L;
            result.value = Checked(text_[splits[k]] == '+' ? result.value + value : result.value - value, splits[k]);
        }
        return result;
    }

    // Where a factor ends and the next begins without an operator; -1 when not at i.
    int ImplicitSplit(int i, int end) const {
        const char c = text_[i];
        if (i + 1 >= end)
            return -1;
        const char next = text_[i + 1];
        // With no operator written, "2(3)", "(2)3" and "5 eur" are products. A digit before a
        // letter splits too, except where an E starts an exponent, as in "2E3".
        if (c == ')' && (next == '(' || platform::IsAsciiDigit(next) || CalculatorIsLetter(next)))
            return i + 1;
        if (platform::IsAsciiDigit(c) && next == '(')
            return i + 1;
        if (platform::IsAsciiDigit(c) && CalculatorIsLetter(next)) {
            const bool exponent = (next == 'E' || next == 'e') && i + 2 < end &&
                                  (text_[i + 2] == '+' || text_[i + 2] == '-' || platform::IsAsciiDigit(text_[i + 2]));
            return exponent ? -1 : i + 1;
        }
        if (CalculatorIsLetter(c) && next == '(')
            return i + 1;
        if ((platform::IsAsciiDigit(c) || CalculatorIsLetter(c)) && next == ' ') {
            // The split falls on the character after the spaces. Two numbers with only spaces
            // between them do not split, so "3 4" reaches Number whole and is refused there.
            int j = i + 1;
            while (j < end && text_[j] == ' ')
                ++j;
            if (j < end) {
                if (platform::IsAsciiDigit(c) && (CalculatorIsLetter(text_[j]) || text_[j] == '('))
                    return j;
                if (CalculatorIsLetter(c) && (platform::IsAsciiDigit(text_[j]) || CalculatorIsLetter(text_[j])))
                    return j;
            }
        }
        return -1;
    }

    // Collects the factors outside brackets first and multiplies afterwards, strictly from left to
    // right. An implicit product binds no tighter than a written one: "6/2(3)" is 6 / 2 * 3 = 9.
    // Gives nullopt when the range holds no product at all.
    std::optional<Result> Product(int begin, int end, int depth) {
        struct Factor {
            int begin, end;
            char op;  // 0 for an implicit product
        };
        std::vector<Factor> factors;
        int level = 0;
        bool seen = false;
        char leading = 0;
        int start = begin;
        for (int i = begin; i < end; ++i) {
            const char c = text_[i];
            if (c == '(')
                ++level;
            else if (c == ')')
                --level;
            if (level == 0 && IsProductOperator(c)) {
                if (!seen) {
                    // An operator before the first factor is accepted and applied to 1, so "/4"
                    // gives 0.25 and "*5" gives 5.
                    leading = c;
                    start = i + 1;
                } else {
                    factors.push_back({start, i, 0});
                    start = i + 1;
                    factors.push_back({-1, -1, c});  // the operator before the next factor
                }
                seen = true;
                continue;
            }
            if (c != ' ')
                seen = true;
            if (level == 0) {
                const int split = ImplicitSplit(i, end);
                if (split >= 0) {
                    factors.push_back({start, split, 0});
                    start = split;
                    // The implicit product gets the same kind of operator entry as a written one;
                    // a begin of -1 tells it from a factor.
                    factors.push_back({-1, -1, '*'});
                    // The loop's own increment then lands on the first character of the next
                    // factor, past any spaces.
                    i = split - 1;
                }
            }
        }
        if (factors.empty() && !leading)
            return std::nullopt;
        factors.push_back({start, end, 0});
        // Pairs of (operator, factor): the first factor has the leading operator.
        Result result;
        char op = leading;
        bool first = true;
        for (const Factor& f : factors) {
            if (f.begin < 0) {
                op = f.op;
                continue;
            }
            const Result factor = EvaluateFactor(f.begin, f.end, depth);
            // In "5 eur" the second factor is only a currency word; counting it as 1 leaves the 5
            // unchanged.
            long double value = factor.empty ? 1.0L : factor.value;
            if (first) {
                if (op == '/' || op == ':') {
                    if (value == 0)
                        throw CalcError{"division by zero", f.begin, f.end - f.begin};
                    value = 1.0L / value;
                }
                result.value = value;
                first = false;
                continue;
            }
            // After an operator a percent is a plain hundredth: "200*10%" is 200 * 0.1 = 20.
            if (factor.percent)
                value *= 0.01L;
            if (op == '/' || op == ':') {
                if (value == 0)
                    throw CalcError{"division by zero", f.begin, f.end - f.begin};
                result.value = Checked(result.value / value, f.begin);
            } else {
                result.value = Checked(result.value * value, f.begin);
            }
        }
        return result;
    }

    // An empty factor counts as 1 rather than failing.
    Result EvaluateFactor(int begin, int end, int depth) {
        int b = begin, e = end;
        while (b < e && text_[b] == ' ')
            ++b;
        while (e > b && text_[e - 1] == ' ')
            --e;
        // This catches the blank piece in "5*", which Evaluate would answer with "expression
        // expected".
        if (b >= e) {
            Result empty;
            empty.empty = true;
            return empty;
        }
        return Evaluate(b, e, depth);
    }

    // Reached only when neither Sum nor Product found a split. The percent sign is tested before
    // the bracket, so "(2+3)%" is the percent of a bracket.
    Result Atom(int begin, int end, int depth) {
        if (text_[end - 1] == '%') {
            Result inner = Evaluate(begin, end - 1, depth + 1);
            inner.percent = true;
            return inner;
        }
        if (text_[begin] == '(') {
            // In "(1+2" the level never returns to 0, so the text arrives here unsplit and the
            // missing bracket is reported at its end.
            if (text_[end - 1] != ')')
                throw CalcError{"closing bracket \")\" expected", end, 0};
            Result inner = Evaluate(begin + 1, end - 1, depth + 1);
            inner.percent = false;
            inner.empty = false;
            return inner;
        }
        return Number(begin, end);
    }

    // Takes the currency words out, notes them in the state and reads what is left as one number.
    // Nothing left means an empty result, not an error.
    Result Number(int begin, int end) {
        std::string lowered(text_.substr(begin, end - begin));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // Words are searched in the lowered copy and erased from both strings at the same place.
        // That works because lowering changes no length; the original is kept for the error
        // message.
        std::string rest = lowered;
        std::string original(text_.substr(begin, end - begin));
        // Longer words come before the shorter ones they contain: if "eur" were tried before
        // "euros", an "os" would be left over and the number refused.
        for (int index = 0; index < static_cast<int>(std::size(kCurrencyWords)); ++index) {
            const std::string word = kCurrencyWords[index];
            for (std::size_t at = rest.find(word); at != std::string::npos; at = rest.find(word)) {
                rest.erase(at, word.size());
                original.erase(at, word.size());
                state_.currencies.push_back(index);
            }
        }
        Result result;
        if (rest.find_first_not_of(' ') == std::string::npos) {
            result.empty = true;
            return result;
        }
        std::string number = original;
        const std::size_t first = number.find_first_not_of(' ');
        const std::size_t last = number.find_last_not_of(' ');
        number = number.substr(first, last - first + 1);
        std::string converted = number;
        // A comma is a decimal point here, so "1,5" is 1.5, while "1,000.50" ends up with two
        // points and is refused.
        std::replace(converted.begin(), converted.end(), ',', '.');
        if (!IsPlainNumber(converted)) {
            std::string shown = number.size() > 64 ? number.substr(0, 64) + "..." : number;
            throw CalcError{"invalid number \"" + shown + "\"", begin, end - begin};
        }
        result.value = std::strtold(converted.c_str(), nullptr);
        if (!std::isfinite(result.value))
            throw CalcError{"overflow", begin, end - begin};
        // "2.50" has its point third from the end and sets the flag; "2.5" does not. One such
        // number is enough for the whole calculation.
        if (converted.size() > 3 && converted[converted.size() - 3] == '.')
            state_.twoDecimals = true;
        return result;
    }

    // Optional sign, digits with at most one decimal point, an optional exponent.
    static bool IsPlainNumber(const std::string& s) {
        // strtold would accept more, such as "inf", "nan" or hexadecimal, and would silently stop
        // at trailing text, so the form is checked here to the last character.
        std::size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        bool digits = false;
        while (i < s.size() && platform::IsAsciiDigit(s[i]))
            ++i, digits = true;
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && platform::IsAsciiDigit(s[i]))
                ++i, digits = true;
        }
        if (!digits)
            return false;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                ++i;
            bool exponent = false;
            while (i < s.size() && platform::IsAsciiDigit(s[i]))
                ++i, exponent = true;
            if (!exponent)
                return false;
        }
        return i == s.size();
    }

    std::string_view text_;
    CalcState& state_;
};

// One set of hooks for the whole program. An unset hook falls back to the program's own boxes,
// clipboard or sound.
CalculatorUi& Ui() {
    static CalculatorUi ui;
    return ui;
}

void PutOnClipboard(const std::u16string& text) {
    TClipboardManager& clipboard = ClipboardManager();
    if (!clipboard.Open(10000))
        return;
    clipboard.SetWideText(text);
    // Besides the text, a one-byte block is put up under a format of its own. SetClipboardData
    // takes the block over, so it is not freed here.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1)) {
        if (void* data = GlobalLock(block)) {
            *static_cast<char*>(data) = 0;
            GlobalUnlock(block);
        }
        SetClipboardData(RegisterClipboardFormatW(u"Non-whole Words"), block);
    }
    clipboard.Close();
}

// Selects the cause of the error and then tells it, so that the box shows beside its cause.
void ShowCalculationError(model::TDoc& document, const CalcState& state, int paragraph, int start) {
    // The error position counts from the start of the evaluated part. Code page 1252 has one byte
    // per character, so adding the part's start gives the offset in the paragraph.
    const int from = start + state.errorPosition;
    document.SetSelection(paragraph, from, 0, from + state.errorLength, paragraph);
    document.SelectionChanged();
    document.cursor.paragraph = paragraph;
    document.cursor.offset = from;
    if (document.window) {
        document.ScrollToCaret(1);
        document.Repaint();
    }
    if (Ui().error)
        Ui().error("Calculation error: " + state.error + ".");
}

// The part of a paragraph inside a range, without the paragraph's end mark, as code page 1252.
std::string ParagraphPart(model::TDoc& document, int p, int start, int end) {
    model::DocRange range{};
    range.start.paragraph = range.end.paragraph = p;
    range.start.offset = start;
    range.end.offset = end;
    std::u16string wide;
    document.GetRangeTextW(range, 17, wide);
    return WideToAnsiCP(wide, 1252);
}

}  // namespace

bool TryEvaluateExpression(std::string_view text, long double& value, CalcState& state) {
    // Until a CalcError gives a closer place, the error covers the whole text. On failure the
    // value is left untouched, but currencies already met stay in the state, so a caller that
    // tries several texts needs a new state for each.
    state.errorPosition = 0;
    state.errorLength = static_cast<int>(text.size());
    try {
        Evaluator evaluator(text, state);
        value = evaluator.Evaluate(0, static_cast<int>(text.size()), 0).value;
        return true;
    } catch (const CalcError& error) {
        state.error = error.message;
        state.errorPosition = error.position;
        state.errorLength = error.length;
    } catch (const std::exception&) {
        state.error = "unknown error";
    }
    return false;
}

// Below 1e10 the number has six decimals with the trailing zeros cut, from there on an exponent: 7
// becomes "7", and 1e10 becomes "1.000000e+10". The currency is chosen from the words met on the
// way.
std::u16string FormatCalculationResult(long double sum, const CalcState& state) {
    char buffer[128];
    std::string number;
    if (std::fabs(sum) < 1e10L) {
        std::snprintf(buffer, sizeof buffer, "%.*Lf", 6, sum);
        number = buffer;
        // After an amount such as "2.50" at most four of the six decimals may go, so "2.500000"
        // stops at "2.50" instead of shrinking to "2.5".
        int removable = state.twoDecimals ? 4 : 6;
        while (removable > 0 && !number.empty() && number.back() == '0') {
            number.pop_back();
            --removable;
        }
        if (!number.empty() && number.back() == '.')
            number.pop_back();
        // A tiny negative sum such as -0.0000001 rounds to "-0.000000" and is cut to "-0".
        if (number == "-0")
            number = "0";
    } else {
        std::snprintf(buffer, sizeof buffer, "%.*Le", 6, sum);
        number = buffer;
    }
    auto met = [&](std::initializer_list<int> indexes) {
        return std::any_of(state.currencies.begin(), state.currencies.end(), [&](int i) {
            return std::find(indexes.begin(), indexes.end(), i) != indexes.end();
        });
    };
    std::u16string text = Utf8ToWide(number);
    // The indexes are places in kCurrencyWords, so the two must change together. With several
    // currencies the first test that fits wins and nothing is converted: "5 eur + 3 $" gives "$8".
    if (met({0, 1, 6}))
        return u"$" + text;
    if (met({4}))
        return u"USD" + text;
    if (met({5}))
        return text + u" EUR";
    if (met({2, 3, 7}))
        return text + u" \u20AC";
    if (met({8}))
        return u"\u00A3" + text;
    if (met({9}))
        return text + u"\u00A5";
    return text;
}

void SetCalculatorUi(CalculatorUi ui) { Ui() = std::move(ui); }

bool CalculateExpression(model::TDoc& document) {
    if (!document.HasSelection()) {
        const bool detect = Ui().offerDetection
                                ? Ui().offerDetection()
                                : ShowOptionalMessage(OptionalMessage(34).text, 3, 34) == 6;
        auto inform = [&](const std::string& text) {
            if (Ui().information)
                Ui().information(text);
            else
                ShowInfoMessage(text);
        };
        if (!detect)
            inform("The \"calculate expression\" operation can only be applied to a selection of text.\r"
                   "Make a selection and try again.");
        else if (!DetectExpressionAtCaret(document))
            inform("Quillora could not detect any calculable expression in this document.\r"
                   "Please, select the desired expression manually and try again.");
        // False even after a successful detection: the expression is now selected, and the command
        // must be called again to calculate it.
        return false;
    }
    // ShowCalculationError has no fallback of its own and stays silent without this hook, so the
    // default is stored before the first evaluation.
    if (!Ui().error)
        Ui().error = [](const std::string& text) { ShowErrorMessage(text); };
    CalcState state;
    long double sum = 0;
    const model::TCompoundFragment& selection = *document.selection;
    // A copy: reporting an error changes the selection.
    std::vector<model::DocRange> ranges;
    for (int i = 0; i < selection.Count(); ++i)
        ranges.push_back(selection.GetRange(i));
    for (const model::DocRange& range : ranges) {
        for (int p = range.start.paragraph; p <= range.end.paragraph && p < document.ParagraphCount(); ++p) {
            int length = document.ParLength(p);
            if (length > 0 && document.Paragraph(p)->PlainText().Data()[length - 1] == model::CharCode::ParagraphEnd)
                --length;
            // Only the first paragraph starts at the range's offset and only the last ends at one;
            // those between are taken whole, without their end mark. The smaller of the two ends
            // keeps a selected end mark out of the expression.
            const int start = p == range.start.paragraph ? range.start.offset : 0;
            const int end = std::min(length, p == range.end.paragraph ? range.end.offset : length);
            // Empty paragraphs are passed over; evaluating them would end the command with
            // "expression expected".
            if (end <= start)
                continue;
            long double value = 0;
            if (!TryEvaluateExpression(ParagraphPart(document, p, start, end), value, state)) {
                ShowCalculationError(document, state, p, start);
                return false;  // the first error ends the command
            }
            // Each paragraph is an expression of its own, so a selected column of 10, 20 and 30
            // gives 60.
            sum += value;
        }
    }
    const std::u16string text = FormatCalculationResult(sum, state);
    if (Ui().putOnClipboard)
        Ui().putOnClipboard(text);
    else
        PutOnClipboard(text);
    if (Ui().playSound)
        Ui().playSound(kCalculatedSound);
    else
        PlayEventSound(kCalculatedSound);
    return true;
}

// Tries the stretches of text around the caret within one paragraph and selects the longest that
// can be calculated. Gives false, with the selection unchanged, when there is none.
bool DetectExpressionAtCaret(model::TDoc& document) {
    const int p = std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1);
    int length = document.ParLength(p);
    if (length > 0 && document.Paragraph(p)->PlainText().Data()[length - 1] == model::CharCode::ParagraphEnd)
        --length;
    const int caret = std::clamp(document.cursor.offset, 0, length);
    int before = std::min(32, caret);
    int after = std::min(32, length - caret);
    // The window has up to 32 characters on each side, and a short side passes its unused share to
    // the other. With the caret at 100 in a text of 110, after is 10 and before grows to 54, again
    // 64 in all.
    if (before == 32 && after < 32)
        before = std::min(64 - after, caret);
    else if (after == 32 && before < 32)
        after = std::min(64 - before, length - caret);
    if (before + after == 0)
        return false;
    const std::string window = ParagraphPart(document, p, caret - before, caret + after);
    int bestStart = -1, bestEnd = -1;
    // The start runs up to the caret and the end onward from it, so each candidate touches the
    // caret. The window keeps this to at most 33 * 33 = 1089 tries.
    for (int s = 0; s <= before; ++s) {
        for (int e = before; e <= before + after; ++e) {
            if (e <= s)
                continue;
            CalcState state;
            long double value = 0;
            if (!TryEvaluateExpression(std::string_view(window).substr(s, e - s), value, state))
                continue;
            int a = s, b = e;
            // A leading slash or colon counts as a division of 1, so in "Total: 2+3" the stretch
            // ": 2+3" can be calculated too. Cutting it here selects just "2+3".
            while (a < b && (window[a] == ' ' || window[a] == '/' || window[a] == ':'))
                ++a;
            while (b > a && window[b - 1] == ' ')
                --b;
            // The first comparison is against a length of 0, so a stretch trimmed to nothing is
            // not taken. Among equal lengths the one found first, with the earlier start, stays.
            if (b - a > bestEnd - bestStart) {
                bestStart = a;
                bestEnd = b;
            }
        }
    }
    if (bestStart < 0)
        return false;
    // The best stretch is counted from the window's start, which lies this far into the paragraph.
    const int from = caret - before;
    document.SetSelection(p, from + bestStart, 0, from + bestEnd, p);
    document.SelectionChanged();
    if (document.window) {
        document.ScrollToCaret(0);
        document.Repaint();
    }
    return true;
}

}  // namespace proofing

