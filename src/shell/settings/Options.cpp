/*
 * Fills the settings record with its defaults and turns stored values into usable ones, and back
 * where they are looked up by position or name. The first call of Options() builds the one shared
 * record; its constructor runs SetDefaults, which takes the screen size, locale, user name, date
 * and built-in lists from the system and the helpers here. The normalizing and lookup functions
 * keep no state and answer bad input with a fallback rather than an error. The rich text format id
 * is the exception to this order: it must be registered before the defaults are set.
 */
#include "shell/settings/Options.h"

#include <algorithm>

#include "model/FormatRecords.h"
#include "platform/Nls.h"
#include "platform/Shell.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace {

// Indexed by TDocFormat, so the order must follow that enum.
constexpr const char* kFormatNames[kDocFormatCount] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};

std::int32_t g_richTextFormat = 0;

// Each id from 0 to 10 occurs once, so position and id convert both ways without loss: position 2
// gives id 7, and id 7 gives position 2.
constexpr int kPageIds[11] = {0, 1, 7, 2, 3, 4, 9, 8, 10, 5, 6};

// Swaps the red and blue bytes, as COLORREF keeps red lowest: 0xFF8C00 becomes 0x008CFF.
std::uint32_t CssToColorRef(std::uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace

const char* DocFormatName(int format) {
    return format >= 0 && format < kDocFormatCount ? kFormatNames[format] : kFormatNames[kFmtRTF];
}

// The comparison is exact, so "docx" in small letters also ends as RTF.
int DocFormatFromName(const std::string& name) {
    for (int i = 0; i < kDocFormatCount; ++i)
        if (name == kFormatNames[i])
            return i;
    return kFmtRTF;
}

// Not a true calendar count: February 28 and March 1 lie 4 apart. Compare a result only with
// numbers made by this same formula.
std::int32_t SettingsDayNumber(int year, int month, int day) { return year * 365 + month * 31 + day; }

std::int32_t TodayDayNumber() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return SettingsDayNumber(now.wYear, now.wMonth, now.wDay);
}

const std::vector<std::int32_t>& DefaultFontSizes() {
    static const std::vector<std::int32_t> sizes(model::kFactoryFontSizes.begin(), model::kFactoryFontSizes.end());
    return sizes;
}

std::vector<std::int32_t> NormalizeFontSizes(std::vector<std::int32_t> sizes) {
    sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [](std::int32_t s) { return s < 2 || s > 2000; }),
                sizes.end());
    // Sorting must come first, since std::unique drops only neighbouring repeats: {12, 1, 8, 12}
    // becomes {8, 12}.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes.empty() ? DefaultFontSizes() : sizes;
}

const std::vector<std::uint32_t>& BuiltInPalette() {
    static const std::vector<std::uint32_t> palette = [] {
        // Eight to a row: greys, greens, blues, purples, pinks and oranges, reds, browns, yellows
        // and the palest tints, white last; given as RGB and kept as COLORREF.
        static const std::uint32_t rgb[72] = {
            0x000000, 0x2F4F4F, 0x708090, 0x696969, 0x808080, 0xA9A9A9, 0xC0C0C0, 0xD3D3D3,
            0x006400, 0x008000, 0x008080, 0x808000, 0x20B2AA, 0x66CDAA, 0x9ACD32, 0x00FF00,
            0x000080, 0x0000FF, 0x7B68EE, 0x00BFFF, 0xADD8E6, 0x00FFFF, 0x7FFFD4, 0xE0FFFF,
            0x4B0082, 0x800080, 0x9932CC, 0xBA55D3, 0xFF00FF, 0xEE82EE, 0xDDA0DD, 0xE6E6FA,
            0xC71585, 0xFF1493, 0xFF69B4, 0xFFC0CB, 0xFF7F50, 0xFF6347, 0xFF8C00, 0xFFA500,
            0x8B0000, 0xB22222, 0xDC143C, 0xFF0000, 0xE9967A, 0xFA8072, 0xF08080, 0xFFA07A,
            0x800000, 0xBC8F8F, 0xA52A2A, 0xD2691E, 0xF4A460, 0xF5DEB3, 0xFFE4C4, 0xFFF8DC,
            0xBDB76B, 0xFFD700, 0xFFFF00, 0xF0E68C, 0xFFDAB9, 0xFFE4B5, 0xFAFAD2, 0xFFFFE0,
            0xFFE4E1, 0xFFF0F5, 0xFAF0E6, 0xFFFFF0, 0xF5F5DC, 0xF0F8FF, 0xF0FFFF, 0xFFFFFF};
        std::vector<std::uint32_t> colors;
        for (std::uint32_t c : rgb)
            colors.push_back(CssToColorRef(c));
        return colors;
    }();
    return palette;
}

const std::vector<std::u16string>& BuiltInAutoCorrectExtensions() {
    static const std::vector<std::u16string> exts{
        u"avi", u"bmp", u"cod", u"css", u"dat", u"dll", u"doc", u"docx", u"emf", u"exe", u"gif", u"htm",
        u"html", u"ini", u"jpeg", u"jpg", u"js", u"lnk", u"log", u"mp3", u"mpeg", u"mpg", u"pdf", u"php",
        u"png", u"rtf", u"tmp", u"txt", u"wav", u"wmf", u"wmv", u"wri", u"xls", u"xml", u"zip"};
    return exts;
}

// Rounds down to whole fours: 10 gives 8, 3 and negative values give 4, and 70 gives 64. INT32_MAX
// has to leave early, or it would be capped to 64 as well.
std::int32_t NormalizeBookletSize(std::int32_t value) {
    if (value == INT32_MAX)
        return value;
    if (value < 4)
        value = 4;
    return std::min(value / 4 * 4, 64);
}

std::int32_t NormalizeOpenDlgSize(std::int32_t value) {
    // Each half is a share of the screen in percent; 20 keeps the dialog usable.
    auto half = [](std::int32_t h) { return std::clamp(h, 20, 95); };
    // The halves are taken apart unsigned and clamped separately, so a stored 0 becomes
    // 0x00140014, 20 percent each way.
    std::int32_t low = value & 0xFFFF;
    std::int32_t high = (static_cast<std::uint32_t>(value) >> 16) & 0xFFFF;
    return half(low) | (half(high) << 16);
}

bool RememberedAnswer(const TOptions& options, int index, unsigned buttons, int& result) {
    // Modal results of the button bits 0-10: Yes, No, OK, Cancel, Abort, Retry, Ignore, All,
    // No to All, Yes to All, Help.
    static constexpr int kResults[11] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
    if (index < 0 || static_cast<std::size_t>(index) >= options.OptMsgs.size() || index >= static_cast<int>(kOptMsgsSize))
        return false;
    const std::uint8_t byte = options.OptMsgs[static_cast<std::size_t>(index)];
    const int bit = byte & 0x7F;
    // The bit < 11 test guards both the shift and the table. For example, byte 0x81 means button
    // bit 1: with `buttons` holding 2 the result is 7, otherwise `result` stays untouched.
    if (!(byte & 0x80) || bit >= 11 || !(buttons & (1u << bit)))
        return false;
    result = kResults[bit];
    return true;
}

int ControlBoardPageId(int position) { return position >= 0 && position < 11 ? kPageIds[position] : 0; }

int ControlBoardPagePosition(int id) {
    for (int i = 0; i < 11; ++i)
        if (kPageIds[i] == id)
            return i;
    return 0;
}

// Changes no existing record; the id reaches PasteSpecFmt only at the next SetDefaults.
void SetRichTextClipboardFormat(std::int32_t id) { g_richTextFormat = id; }

// SetDefaults builds its temporary with the int constructor; using this one there would recurse
// without end.
TOptions::TOptions() { SetDefaults(); }

void TOptions::SetDefaults() {
    // The record is rebuilt member by member from its initialisers, then the defaults that
    // depend on the screen, the date, the locale and the user are filled in.
    std::unique_ptr<TDateTimeFormatInfo> keep = std::move(DateTimeInfo);
    *this = TOptions(0);
    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Without usable metrics a fixed size stands in, which also keeps the ratio below from
    // dividing by zero.
    if (ScreenWidth <= 0 || ScreenHeight <= 0) {
        ScreenWidth = 1024;
        ScreenHeight = 768;
    }
    LastChkForUpd = TodayDayNumber();
    PasteSpecFmt = g_richTextFormat;
    char16_t measure[4] = {};
    Measurements = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 && measure[0] == u'1' ? 1 : 0;
    FontSizes = DefaultFontSizes();
    char16_t user[256] = {};
    DWORD size = 256;
    if (GetUserNameW(user, &size))
        UsrName = user;
    FavFonts = {"Arial", "Times New Roman", "Verdana"};
    std::copy(std::begin(kDefaultTemplates), std::end(kDefaultTemplates), Templates.begin());
    // Integer ratio times ten: 1920 x 1080 gives 17 and adds bit 0x1000, split windows side by
    // side; 1024 x 768 gives 13 and does not.
    ViewFlags = ScreenWidth * 10 / ScreenHeight > 14 ? 0x3326 : 0x2326;
    DocBarWidth = std::min(170, ScreenWidth / 4);
    ColPal.assign(1, kAutomaticColor);
    ColPal.insert(ColPal.end(), BuiltInPalette().begin(), BuiltInPalette().end());
    ColDlgCustCols.fill(0xFF);
    AutoCorrectFileExts = BuiltInAutoCorrectExtensions();
    TopLevelDomains = {"au", "com", "de", "edu", "fr", "gov", "net", "nz", "org", "tv", "uk"};
    // The format object set aside before the reset is put back and then overwritten in place, so
    // its address survives a return to the defaults.
    DateTimeInfo = keep ? std::move(keep) : std::make_unique<TDateTimeFormatInfo>(GetUserDefaultLangID());
    *DateTimeInfo = TDateTimeFormatInfo(GetUserDefaultLangID());
}

TOptions& Options() {
    static TOptions options;
    return options;
}
