#include "proofing/WordForms.h"

#include "framework/CodePages.h"
#include "framework/SysUtils.h"
#include "platform/Nls.h"

namespace proofing {

namespace {

constexpr char kNonBreakingHyphen = 12;

bool IsPartSeparator(char c) { return c == ' ' || c == '\'' || c == '-'; }

// Calls part(begin, end) for each part of text between spaces, apostrophes and hyphens; stops
// with false as soon as part does.
template <typename Part>
bool EachPart(std::string_view text, Part part) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsPartSeparator(text[i])) {
            if (i > start && !part(text.substr(start, i - start))) return false;
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

bool IsElisionLanguage(DWORD language) {
    const DWORD primary = language & 0x3FF;
    return primary == 12 || primary == 16;
}

bool IsApostropheChar(char c, DWORD language) {
    switch (static_cast<unsigned char>(c)) {
    case 39:
    case 96:
        return true;
    case 145:
    case 146:
        return true;
    case 180: {
        const std::u16string own = AnsiToWideCP("\xB4", CodePageOfLocale(language));
        return own == u"\u00B4" && AnsiToWideCP("\xB4", DefaultCodePage) == own;
    }
    default:
        return false;
    }
}

bool IsApostropheCharW(char16_t c) {
    return c == u'\'' || c == u'`' || c == u'\u2018' || c == u'\u2019' || c == u'\u00B4';
}

bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::string NormalizeWord(std::string_view word, DWORD language, bool stripPossessive) {
    std::string w(word);
    for (std::size_t i = w.size(); i-- > 0;) {
        if (w[i] == kNonBreakingHyphen) w[i] = '-';
        else if (IsApostropheChar(w[i], language)) w[i] = '\'';
    }
    const DWORD primary = language & 0x3FF;
    if (stripPossessive && (primary == 9 || primary == 19) && w.size() > 2) {
        if (w.back() == '\'') {
            w.pop_back();
        } else {
            ScopedCompareLocale locale(language);
            for (const char* ending : kPossessiveEndings) {
                const std::string_view e(ending);
                if (primary == 19 && e != "'s") continue;
                if (e.size() < w.size() &&
                    CompareStrLocaleIgnoreCase(std::string_view(w).substr(w.size() - e.size()), e) == 0) {
                    w.resize(w.size() - e.size());
                    break;
                }
            }
        }
    }
    return w;
}

bool IsMixedCase(std::string_view text) {
    return !EachPart(text, [](std::string_view part) {
        int upper = 0, lower = 0;
        for (char c : part) {
            if (IsUpperChar(c)) ++upper;
            else if (IsLowerChar(c)) ++lower;
        }
        const bool mixed = upper > 0 && lower > 0 && (IsLowerChar(part[0]) || upper > 1);
        return !mixed;
    });
}

bool IsCapitalizedText(std::string_view text) {
    bool any = false;
    const bool all = EachPart(text, [&any](std::string_view part) {
        any = true;
        if (!IsUpperChar(part[0])) return false;
        for (std::size_t i = 1; i < part.size(); ++i)
            if (IsUpperChar(part[i])) return false;
        return true;
    });
    return any && all;
}

int CaseClass(std::string_view text, DWORD language) {
    ScopedCompareLocale locale(language);
    if (LowerCase(text) == text) return kAllLower;
    if (UpperCase(text) == text) return kAllUpper;
    if (IsCapitalizedText(text)) return kCapitalized;
    return kMixedCase;
}

}  // namespace proofing
