/*
 * Turns numbers into page, note and list numbering text, reads a typed list prefix back into
 * numbers, and snaps ruler positions. FormatNoteNumber translates its format into a page-number
 * style and passes it to FormatListNumber, so both keep to the same limit on repeated characters.
 * DetectListPrefix puts a zero character where the number stood, which is the level 0 placeholder
 * that LevelNumberPositions looks for. Nothing is stored between calls; SnapRulerPosition alone
 * depends on outside state, the Alt key and the measurement unit.
 */
#include "model/NumberStyles.h"

#include <cstdint>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/SysUtils.h"
#include "framework/base/NumberTexts.h"
#include "framework/base/Units.h"
#include "platform/Keyboard.h"
#include "platform/core/Ascii.h"

namespace model {

namespace {

// Each byte becomes one UTF-16 unit, which is right for ASCII only. Zero characters survive
// because the length comes from the view, and DetectListPrefix needs that for its placeholder.
std::u16string Widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

constexpr char16_t kNoteSymbols[4] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};

// Letters, symbols and thousands in roman numerals repeat with the size of the number; a number
// from a damaged file must not make a text of a gigabyte, so longer forms fall back to decimal.
constexpr int kMaxRepeats = 255;

}  // namespace

std::u16string FormatListNumber(int n, int style) {
    if (style != PageNumberStyle::Decimal && n > 0) {
        const bool letters = style == PageNumberStyle::LowerLetter || style == PageNumberStyle::UpperLetter;
        // Letters grow by one character every 26 numbers: 27 gives 26 / 26 + 1 = 2. So 6630 is the
        // last number written in letters (255 of them) and 6631 turns decimal; roman numerals turn
        // decimal from 256000 on.
        if ((letters ? (n - 1) / 26 + 1 : n / 1000) > kMaxRepeats) style = PageNumberStyle::Decimal;
    }
    switch (style) {
        case PageNumberStyle::Decimal:
            return Widen(std::to_string(n));
        case PageNumberStyle::LowerLetter:
            return platform::LowerAscii(Widen(IntToLetters(n)));
        case PageNumberStyle::UpperLetter:
            return Widen(IntToLetters(n));
        case PageNumberStyle::LowerRoman:
            return platform::LowerAscii(Widen(IntToRoman(n)));
        default:
            // Styles outside the family (negative ones too) write upper-case roman numerals.
            return Widen(IntToRoman(n));
    }
}

std::u16string FormatNoteNumber(int n, int format) {
    // Indexed by the note format, because the two families number the same styles differently: 1
    // is upper-case roman for notes but lower-case letters for pages.
    static constexpr int kListStyle[5] = {PageNumberStyle::Decimal, PageNumberStyle::UpperRoman,
                                          PageNumberStyle::LowerRoman, PageNumberStyle::UpperLetter,
                                          PageNumberStyle::LowerLetter};
    if (format >= 0 && format <= 4) return FormatListNumber(n, kListStyle[format]);
    if (n <= 0) return {};
    // The sum is made in 64 bits because n + 3 would overflow an int near its maximum. For n = 5
    // it gives 8 / 4 = 2 repeats of symbol 4 % 4 = 0, so "**"; 1020 is the last number written in
    // symbols.
    const std::int64_t repeats = (std::int64_t{n} + 3) / 4;
    if (repeats > kMaxRepeats) return FormatListNumber(n, PageNumberStyle::Decimal);
    return std::u16string(static_cast<std::size_t>(repeats), kNoteSymbols[(n - 1) % 4]);
}

bool IsBulletStyle(int style) {
    // Unlisted codes above Bullet count as bullets too, while None and negative codes do not.
    return style >= ListNumberStyle::Bullet && style != ListNumberStyle::None;
}

// Being the plain opposite of IsBulletStyle, this is also true for None; a caller that must tell
// "no number" apart has to test for it.
bool IsNumberedStyle(int style) {
    return !IsBulletStyle(style);
}

std::string LevelNumberPositions(std::u16string_view numberText) {
    std::string out;
    // The bytes come out in level order, not text order, and absent levels leave no gap. With
    // level 1 at index 0 and level 0 at index 2 the result is the bytes 3, 1.
    for (char16_t level = 0; level < 9; ++level) {
        std::size_t at = numberText.find(level);
        // Positions past 255 cannot be stored in a byte; such a placeholder is left out.
        if (at != std::u16string_view::npos && at < 255) out.push_back(static_cast<char>(at + 1));
    }
    return out;
}

bool DetectListPrefix(std::string_view text, std::u16string* rest, std::vector<int>& kinds,
                      std::vector<int>& values) {
    if (text.size() < 2) return false;
    const char last = text.back();
    if (last != ')' && last != '.') return false;
    // An opening bracket needs its closing one: "(a)" and "a)" go on, "(a." does not.
    if (text.front() == '(' && last != ')') return false;
    std::string_view core = text.substr(0, text.size() - 1);
    if (!core.empty() && core.front() == '(') core.remove_prefix(1);
    // Reached by a prefix such as "()", which has nothing left between its marks.
    if (core.empty()) return false;

    // The caller's vectors may already hold entries, so success is judged by growth from this
    // size.
    const std::size_t before = kinds.size();
    // Only plain decimal digits count as a number: a sign, spaces or a "$" hexadecimal form are
    // not list numbers a user types.
    bool allDigits = true;
    for (char c : core) allDigits = allDigits && c >= '0' && c <= '9';
    int number = 0;
    const auto parsed = std::from_chars(core.data(), core.data() + core.size(), number);
    // A digit run too large for an int fails here and goes to the other branch, where its first
    // character is no letter.
    if (allDigits && parsed.ec == std::errc() && parsed.ptr == core.data() + core.size()) {
        values.push_back(number);
        // "05" can only mean a leading-zero style, but "10" looks the same in both styles, so it
        // yields Decimal and LeadingZero, each with the value 10. Each push to kinds needs its
        // partner in values.
        if (core.size() == 2 && core.front() == '0') {
            kinds.push_back(ListNumberStyle::LeadingZero);
        } else {
            kinds.push_back(ListNumberStyle::Decimal);
            if (core.size() > 1) {
                kinds.push_back(ListNumberStyle::LeadingZero);
                values.push_back(number);
            }
        }
    } else {
        const std::string upper = UpperCaseAscii(core);
        const int roman = ParseRomanNumeral(upper, -1);
        // Roman and letter readings are both kept, roman first: "i" gives roman 1 and letter 9.
        // Mixed case counts as upper-case roman.
        if (roman > 0) {
            kinds.push_back(LowerCaseAscii(core) == core ? ListNumberStyle::LowerRoman
                                                         : ListNumberStyle::UpperRoman);
            values.push_back(roman);
        }
        const char first = core.front();
        const bool capital = first >= 'A' && first <= 'Z';
        if (capital || (first >= 'a' && first <= 'z')) {
            bool same = true;
            for (char c : core) same = same && c == first;
            if (same && core.size() <= 1000) {
                kinds.push_back(capital ? ListNumberStyle::UpperLetter : ListNumberStyle::LowerLetter);
                // The reverse of the repeated-letter form: "bb" is 2 + 26 * 1 = 28. The length cap
                // keeps the value at 26000 or less.
                values.push_back(UpCaseAscii(first) - 'A' + 1 + 26 * static_cast<int>(core.size() - 1));
            }
        }
    }
    if (kinds.size() == before) return false;
    if (rest) {
        std::string replaced;
        for (std::size_t i = 0; i < text.size();) {
            // Brackets and the closing mark are copied as they are, so "(iv)" becomes a bracket, a
            // zero character and a bracket.
            if (text.compare(i, core.size(), core) == 0) {
                replaced.push_back('\0');
                i += core.size();
            } else {
                replaced.push_back(text[i++]);
            }
        }
        *rest = Widen(replaced);
    }
    return true;
}

int SnapRulerPosition(int x, int extra, const std::vector<int>* candidates, bool honourAlt) {
    // GetKeyState sets the high bit of its short result while the key is down, which makes it
    // negative.
    if (honourAlt && GetKeyState(VK_MENU) < 0) return x;
    struct Grid { int hundredths; int subdivisions; };
    static constexpr Grid kGrids[5] = {{100, 4}, {100, 8}, {3600, 6}, {600, 6}, {2000, 10}};
    int unit = MeasurementUnit();
    // The unit is used directly as an index into kGrids, so a value outside the known range is
    // taken as millimetres first.
    if (unit < UNIT_CM || unit > UNIT_MM) unit = UNIT_MM;
    const Grid grid = kGrids[unit];
    // The trailing 0.5 halves a subdivision: the first grid steps by 100 / 4 / 2 = 12.5 hundredths
    // of its unit.
    const double step = UnitHundredthsToTwips(grid.hundredths, unit) / static_cast<double>(grid.subdivisions) * 0.5;
    // Rounding half to even, as the ruler has always done.
    const double onGrid = std::nearbyint(std::nearbyint(x / step) * step);
    int snapped = static_cast<int>(onGrid);
    // The trip through hundredths of the unit leaves a position that such a value can express
    // exactly.
    snapped = UnitHundredthsToTwips(TwipsToUnitHundredths(snapped, unit), unit);

    std::vector<int> all;
    if (candidates) all = *candidates;
    all.push_back(extra);
    // A candidate within 96 twips beats even a nearer grid line. With x = 1000 and the grid at 960
    // the threshold is 96, so a candidate at 1090 wins. The 64-bit type keeps the differences from
    // overflowing.
    long long threshold = std::max<long long>(96, std::llabs(static_cast<long long>(x) - snapped));
    int result = snapped;
    // Runs backwards so that extra, pushed last, is tried first; as the comparison is strict, it
    // also wins a tie.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (*it == kNoSnapCandidate) continue;
        const long long distance = std::llabs(static_cast<long long>(x) - *it);
        if (distance < threshold) {
            result = *it;
            threshold = distance;
        }
    }
    return result;
}

}  // namespace model
