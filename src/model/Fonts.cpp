/*
 * Keeps the table of fonts that formats refer to by index, binds it to the installed families, and
 * hands out realised fonts for measuring and drawing. A TFontManager loads the families first and
 * then reconciles its table with them; the code here adds table entries but removes none, so
 * indexes stay valid. SelectSharedFont caches GDI fonts by format and height, and the faces the
 * system really gave are remembered for later alias lookups. The remaining functions read
 * character coverage from a font's cmap table and scan font files for family names and styles.
 */
#include "model/Fonts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "framework/Format.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/FontFamilies.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "platform/User.h"

namespace model {

// The constructor does not set this pointer, but the destructor clears it when it names the dying
// manager. The free functions SelectSharedFont and BuildLogFont use it without a test, so it must
// be set before they are called.
TFontManager* FontManager = nullptr;

// Mixed values, indexes outside the table and a missing manager all count as not symbol, so a
// caller may pass the font slot of a format directly.
bool IsSymbolCharsetFont(std::int32_t font) {
    if (!FontManager || font < 0 || font == kMixed || static_cast<std::size_t>(font) >= FontManager->DocFonts().size())
        return false;
    return FontManager->DocFont(font).charset == SYMBOL_CHARSET;
}

namespace {

struct AliasRow {
    const char16_t* name;
    const char16_t* alias;
};

// Rows form chains, and some chains are circles: Times leads to Times Roman, then Times New Roman,
// then back to Times. ResolveFontAlias has to guard against that. A name may appear in the first
// column once, because FindAlias stops at the first match; the row order is free, since
// SortedAliasRows sorts an index.
constexpr AliasRow kFontAliases[] = {
    {u"Arial", u"Helvetica"},
    {u"Arial Narrow", u"Helvetica-Narrow"},
    {u"Avant Garde", u"Century Gothic"},
    {u"AvantGarde", u"Avant Garde"},
    {u"Book Antiqua", u"Palatino"},
    {u"Bookman", u"Bookman Old Style"},
    {u"Bookman Old Style", u"Bookman"},
    {u"Century Gothic", u"AvantGarde"},
    {u"Century Schoolbook", u"NewCenturySchlbk"},
    {u"CG Times", u"CG Times (W1)"},
    {u"CG Times (W1)", u"Times New Roman"},
    {u"CGTimes_Scale", u"CG Times"},
    {u"Chicago", u"Arial"},
    {u"Courier", u"Courier New"},
    {u"Courier 10cpi", u"Roman 10cpi"},
    {u"Courier 12cpi", u"Roman 12cpi"},
    {u"Courier 5cpi", u"Roman 5cpi"},
    {u"Courier 6cpi", u"Roman 6cpi"},
    {u"Courier New", u"Courier"},
    {u"Courier PS", u"Roman PS"},
    {u"CourierPC", u"MS LineDraw"},
    {u"Elite", u"Roman 12cpi"},
    {u"EliteD", u"Roman 6cpi"},
    {u"Garamond MT", u"Garamond"},
    {u"Geneva", u"Arial"},
    {u"Gothic", u"Century Gothic"},
    {u"Helv", u"Helvetica"},
    {u"Helvetica", u"Arial"},
    {u"Helvetica-Narrow", u"Helvetica Narrow"},
    {u"Helvetica Narrow", u"Arial Narrow"},
    {u"HGGothicE-PRO", u"HGPGothicE"},
    {u"Kafisma", u"Arial"},
    {u"Letter Gothic", u"Courier New"},
    {u"Linedraw", u"Courier New"},
    {u"London", u"Old English Text MT"},
    {u"Los Angeles", u"Onyx"},
    {u"Meiryo", u"MS Gothic"},
    {u"Monaco", u"Courier New"},
    {u"Monotype Corsiva", u"ZapfChancery"},
    {u"Monotype Sorts", u"ZapfDingbats"},
    {u"MS LineDraw", u"Courier New"},
    {u"MT Symbol", u"Symbol"},
    {u"New Century Schlbk", u"Century Schoolbook"},
    {u"New York", u"Times New Roman"},
    {u"NewCenturySchlbk", u"New Century Schlbk"},
    {u"NLQ", u"Roman 10cpi"},
    {u"NLQDblHigh", u"NLQII 10cpi"},
    {u"Palatino", u"Book Antiqua"},
    {u"Pica", u"Roman 10cpi"},
    {u"PicaD", u"Roman 5cpi"},
    {u"PS", u"Roman PS"},
    {u"PSD", u"Roman PX"},
    {u"PSNLQ", u"Courier PS"},
    {u"Roman 10cpi", u"Courier 10cpi"},
    {u"Roman 12cpi", u"Courier 12cpi"},
    {u"Roman 5cpi", u"Courier 5cpi"},
    {u"Roman 6cpi", u"Courier 6cpi"},
    {u"Roman PS", u"Courier PS"},
    {u"StarSymbol", u"OpenSymbol"},
    {u"Times", u"Times Roman"},
    {u"Times New Roman", u"Times"},
    {u"Times Roman", u"Times New Roman"},
    {u"TimesNewRoman", u"Times New Roman"},
    {u"Tms Rmn", u"Times Roman"},
    {u"Univers", u"Univers (W1)"},
    {u"Univers (W1)", u"Arial"},
    {u"Univers_Scale", u"Univers"},
    {u"Zapf Chancery", u"Monotype Corsiva"},
    {u"Zapf Dingbats", u"Monotype Sorts"},
    {u"ZapfChancery", u"Zapf Chancery"},
    {u"ZapfDingbats", u"Zapf Dingbats"},
};

// Rows must stay ascending and must not overlap, because FindUnicodeBlock searches them by
// halving. Gaps are allowed: 0x07C0 to 0x08FF belongs to no row. The row count must equal
// kUnicodeBlockCount, or zero-filled rows at the end would break the order.
constexpr UnicodeBlock kUnicodeBlocks[kUnicodeBlockCount] = {
    {0x0020, 0x007F, "Basic Latin"},
    {0x0080, 0x00FF, "Latin-1"},
    {0x0100, 0x017F, "Latin Extended-A"},
    {0x0180, 0x024F, "Latin Extended-B"},
    {0x0250, 0x02AF, "IPA Extensions"},
    {0x02B0, 0x02FF, "Spacing Modifier Letters"},
    {0x0300, 0x036F, "Combining Diacritical Marks"},
    {0x0370, 0x03FF, "Greek and Coptic"},
    {0x0400, 0x04FF, "Cyrillic"},
    {0x0500, 0x052F, "Cyrillic Supplementary"},
    {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},
    {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"},
    {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},
    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},
    {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},
    {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},
    {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},
    {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul Jamo"},
    {0x1200, 0x137F, "Ethiopic"},
    {0x1380, 0x139F, "Ethiopic Supplement"},
    {0x13A0, 0x13FF, "Cherokee"},
    {0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"},
    {0x1680, 0x169F, "Ogham"},
    {0x16A0, 0x16FF, "Runic"},
    {0x1700, 0x171F, "Tagalog"},
    {0x1720, 0x173F, "Hanunoo"},
    {0x1740, 0x175F, "Buhid"},
    {0x1760, 0x177F, "Tagbanwa"},
    {0x1780, 0x17FF, "Khmer"},
    {0x1800, 0x18AF, "Mongolian"},
    {0x1900, 0x194F, "Limbu"},
    {0x1950, 0x197F, "Tai Le"},
    {0x1980, 0x19DF, "New Tai Lue"},
    {0x19E0, 0x19FF, "Khmer Symbols"},
    {0x1A00, 0x1A1F, "Buginese"},
    {0x1D00, 0x1D7F, "Phonetic Extensions"},
    {0x1D80, 0x1DBF, "Phonetic Extensions Supplement"},
    {0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"},
    {0x1E00, 0x1EFF, "Latin Extended Additional"},
    {0x1F00, 0x1FFF, "Greek Extended"},
    {0x2000, 0x206F, "General Punctuation"},
    {0x2070, 0x209F, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, "Currency Symbols"},
    {0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"},
    {0x2100, 0x214F, "Letterlike Symbols"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Mathematical Operators"},
    {0x2300, 0x23FF, "Miscellaneous Technical"},
    {0x2400, 0x243F, "Control Pictures"},
    {0x2440, 0x245F, "Optical Character Recognition"},
    {0x2460, 0x24FF, "Enclosed Alphanumerics"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x2580, 0x259F, "Block Elements"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"},
    {0x27F0, 0x27FF, "Supplemental Arrows-A"},
    {0x2800, 0x28FF, "Braille Patterns"},
    {0x2900, 0x297F, "Supplemental Arrows-B"},
    {0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"},
    {0x2A00, 0x2AFF, "Supplemental Mathematical Operators"},
    {0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"},
    {0x2C00, 0x2C5F, "Glagolitic"},
    {0x2C80, 0x2CFF, "Coptic"},
    {0x2D00, 0x2D2F, "Georgian Supplement"},
    {0x2D30, 0x2D7F, "Tifinagh"},
    {0x2D80, 0x2DDF, "Ethiopic Extended"},
    {0x2E00, 0x2E7F, "Supplemental Punctuation"},
    {0x2E80, 0x2EFF, "CJK Radicals Supplement"},
    {0x2F00, 0x2FDF, "Kangxi Radicals"},
    {0x2FF0, 0x2FFF, "Ideographic Description Characters"},
    {0x3000, 0x303F, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, "Hiragana"},
    {0x30A0, 0x30FF, "Katakana"},
    {0x3100, 0x312F, "Bopomofo"},
    {0x3130, 0x318F, "Hangul Compatibility Jamo"},
    {0x3190, 0x319F, "Kanbun"},
    {0x31A0, 0x31BF, "Bopomofo Extended"},
    {0x31C0, 0x31EF, "CJK Strokes"},
    {0x31F0, 0x31FF, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, "CJK Compatibility"},
    {0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"},
    {0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"},
    {0x4E00, 0x9FFF, "CJK Unified Ideographs"},
    {0xA000, 0xA48F, "Yi Syllables"},
    {0xA490, 0xA4CF, "Yi Radicals"},
    {0xA700, 0xA71F, "Modifier Tone Letters"},
    {0xA800, 0xA82F, "Syloti Nagri"},
    {0xAC00, 0xD7AF, "Hangul Syllables"},
    {0xD800, 0xDB7F, "High Surrogates"},
    {0xDB80, 0xDBFF, "High Private Use Surrogates"},
    {0xDC00, 0xDFFF, "Low Surrogates"},
    {0xE000, 0xF8FF, "Private Use Area"},
    {0xF900, 0xFAFF, "CJK Compatibility Ideographs"},
    {0xFB00, 0xFB4F, "Alphabetic Presentation Forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE00, 0xFE0F, "Variation Selectors"},
    {0xFE10, 0xFE1F, "Vertical Forms"},
    {0xFE20, 0xFE2F, "Combining Half Marks"},
    {0xFE30, 0xFE4F, "CJK Compatibility Forms"},
    {0xFE50, 0xFE6F, "Small Form Variants"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
    {0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"},
};

// The manager whose table answers font-key questions of the format comparisons.
TFontManager* g_keyOwner = nullptr;
// The default font index from before the first manager took over, given back when it goes.
std::int32_t g_defaultFontBefore = 0;

// Handed to SetFontKeyLookup by the constructor. Entries of one font in several character sets
// share a key, so comparisons that use the key see them as the same font.
std::int32_t LookupFontKey(std::int32_t index) {
    return g_keyOwner ? g_keyOwner->GetFontKey(index) : index;
}

// The copies supply the terminating null that a string_view does not promise. Sorting and
// searching of names both rely on this one order.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    return CompareLocaleIgnoreCaseW(std::u16string(a).c_str(), std::u16string(b).c_str());
}

bool FontsSameName(std::u16string_view a, std::u16string_view b) {
    return CompareNames(a, b) == 0;
}

// A face that fills the whole array has no terminator, so the array size limits the loop as well.
std::u16string FaceOf(const WCHAR* face) {
    std::u16string s;
    for (int i = 0; i < LF_FACESIZE && face[i]; ++i) s.push_back(face[i]);
    return s;
}

// Clearing the array and copying at most LF_FACESIZE - 1 characters, which is 31, leaves a
// terminating null; longer names are cut.
void SetFace(LOGFONTW& font, std::u16string_view face) {
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, font.lfFaceName);
}

// The name without its last word; empty for a one-word name.
std::u16string DropLastWord(std::u16string_view name) {
    // "Arial Black" shrinks to "Arial " and then loses the space. "Arial" has no space, shrinks to
    // "A", and the last step empties it.
    std::u16string s(name);
    while (s.size() >= 2 && s.back() != u' ') s.pop_back();
    if (!s.empty()) s.pop_back();
    return s;
}

// Alias rows in name order (case ignored), built once.
const std::vector<int>& SortedAliasRows() {
    static const std::vector<int> rows = [] {
        // Holds row numbers, not rows, so the constant table stays untouched. The sort must use
        // the same comparison as the binary search in FindAlias.
        std::vector<int> r(std::size(kFontAliases));
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<int>(i);
        std::stable_sort(r.begin(), r.end(),
                         [](int a, int b) { return CompareNames(kFontAliases[a].name, kFontAliases[b].name) < 0; });
        return r;
    }();
    return rows;
}

// The result points into the constant table and stays valid for the whole run; null means the name
// has no alias.
const char16_t* FindAlias(std::u16string_view name) {
    const auto& rows = SortedAliasRows();
    auto it = std::lower_bound(rows.begin(), rows.end(), name,
                               [](int row, std::u16string_view key) { return CompareNames(kFontAliases[row].name, key) < 0; });
    if (it != rows.end() && FontsSameName(kFontAliases[*it].name, name)) return kFontAliases[*it].alias;
    return nullptr;
}

// Compares just the attributes that distinguish cached fonts. The Size slot of a key holds the
// realised height, not the size in the format, so it is checked against height. The loop covers
// every slot between Bold and Underline, so renumbering CharSlot changes what counts as the same
// font.
bool SameKey(const CharFormat& key, const CharFormat& format, int height) {
    if (key[CharSlot::Font] != format[CharSlot::Font] || key[CharSlot::Size] != height) return false;
    for (int slot = CharSlot::Bold; slot <= CharSlot::Underline; ++slot)
        if (key[slot] != format[slot]) return false;
    return key[CharSlot::HorzScale] == format[CharSlot::HorzScale];
}

// Font files store numbers with the high byte first. There is no bounds check here; the caller
// must know that at + 1 lies inside the data.
std::uint16_t Be16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

std::uint32_t Be32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return (std::uint32_t(Be16(data, at)) << 16) | Be16(data, at + 2);
}

// The installed families as the font list offers them: without the OEM character set's
// entries and the vertical ("@") faces set sideways for East Asian text. Only names and LOGFONT
// fields are read, so no face is realised until text is measured or drawn in it.
std::vector<TFontFamily> InstalledFamilies() {
    std::vector<TFontFamily> families;
    // A repeated family is recognised only directly after its previous entry, and the character
    // set of the first entry is the one kept.
    for (const FontFamilyEntry& entry : ListFontFamilies(DEFAULT_CHARSET))
        if (entry.charset != OEM_CHARSET && !entry.family.empty() && entry.family[0] != u'@' &&
            (families.empty() || families.back().name != entry.family))
            families.push_back({entry.family, entry.charset, entry.pitchAndFamily, false});
    return families;
}

// Files of one extension (any for an empty one) under folder, each sub-folder's files before the
// folder's own.
void ListFontFiles(const std::filesystem::path& folder, const std::u16string& ext, std::vector<std::u16string>& out) {
    // With an error code the iterator of a missing or unreadable folder is simply empty instead of
    // throwing, so such a folder adds nothing.
    std::error_code ec;
    std::vector<std::filesystem::path> dirs, files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_directory(ec))
            dirs.push_back(entry.path());
        else if (ext.empty() || FontsSameName(entry.path().extension().u16string(), ext))
            files.push_back(entry.path());
    }
    // The directory iterator promises no order; sorting makes the resulting list repeatable.
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    for (const auto& d : dirs) ListFontFiles(d, ext, out);
    for (const auto& f : files) out.push_back(f.u16string());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared fonts and kerning tables

TSharedFont::~TSharedFont() {
    // GDI wants a font deselected before it is deleted, which is why ForgetCurrentFont runs before
    // the cache is emptied.
    if (handle) DeleteObject(handle);
}

bool TSharedFont::Matches(const CharFormat& format, int height) const {
    return SameKey(keyFormat, format, height);
}

bool TKerningPairs::Matches(const CharFormat& format, int height) const {
    return SameKey(keyFormat, format, height);
}

int GetKerningAmount(const TKerningPairs* table, unsigned first, unsigned second) {
    // The index is addressed by first codes up to 255, and SelectKerningPairs stores no pair
    // beyond that range. A code without pairs has a run of count 0, so the loop below does not
    // start.
    if (!table || first > 255) return 0;
    const TKerningPairs::Run& run = table->index[first];
    // Runs ascend by second code, so scanning down stops at the first smaller one.
    for (std::int32_t i = run.first + run.count - 1; i >= run.first; --i) {
        const KERNINGPAIR& pair = table->pairs[i];
        if (pair.wSecond < second) return 0;
        if (pair.wSecond == second) return pair.iKernAmount;
    }
    return 0;
}

// Puts the most used font first when SortSharedFonts applies it.
bool CompareSharedFontUse(const TSharedFont& a, const TSharedFont& b) {
    return a.useCount > b.useCount;
}

// ---------------------------------------------------------------------------------------------
// Start-up and the family list

TFontManager::TFontManager(FontManagerSetup setup) : setup_(std::move(setup)) {
    // Private files must be registered before the families are listed, or their fonts would be
    // missing from the table.
    if (!setup_.portableFolder.empty()) AddPrivateFontFiles();
    EnumerateFamilies();
    // The fallback face is changed only if this family is present; CreateSharedFont uses it when
    // neither the font nor an alias is installed.
    if (FindFamily(u"Arial Unicode MS", false) != -1) fallbackFace_ = u"Arial Unicode MS";
    ReconcileDocFonts();

    std::vector<std::pair<std::u16string, std::int32_t>> vectorFonts;
    if (setup_.enumerateVectorFonts)
        vectorFonts = setup_.enumerateVectorFonts();
    else if (setup_.screenDc)
        for (const FontFamilyEntry& entry : ListFontFamilies(DEFAULT_CHARSET))
            vectorFonts.emplace_back(entry.family, entry.charset);
    // A face that already has an entry for the same character set gets no second one.
    for (const auto& [face, charset] : vectorFonts) FindOrAddDocFont(face, charset, true);

    // These standard fonts get entries even when they are not installed. The Times New Roman index
    // doubles as the replacement for font numbers outside the table.
    arialIndex_ = FindOrAddDocFont(u"Arial", setup_.defaultCharset, false);
    timesIndex_ = FindOrAddDocFont(u"Times New Roman", setup_.defaultCharset, false);
    symbolIndex_ = FindOrAddDocFont(symbolFontName_, DEFAULT_CHARSET, false);
    wingdingsIndex_ = FindOrAddDocFont(u"Wingdings", DEFAULT_CHARSET, false);
    // Saved only while no manager holds the lookup, so that a second manager does not record the
    // first one's index as the original default.
    if (!g_keyOwner) g_defaultFontBefore = DefaultCharFormat()[CharSlot::Font];
    SetDefaultFontIndex(timesIndex_);

    // The newest manager takes over the key lookup from any earlier one.
    g_keyOwner = this;
    SetFontKeyLookup(LookupFontKey);
}

TFontManager::~TFontManager() {
    // A manager that has been replaced as key owner leaves the lookup and the default font index
    // alone.
    if (g_keyOwner == this) {
        g_keyOwner = nullptr;
        SetFontKeyLookup(nullptr);
        // Our font table goes with us: its Times New Roman index means nothing afterwards.
        SetDefaultFontIndex(g_defaultFontBefore);
    }
    if (FontManager == this) FontManager = nullptr;
    // Realised fonts are released before the private files they may come from are withdrawn.
    ClearCaches();
    for (const auto& file : privateFontFiles_) RemoveFontResourceW(file.c_str());
    // Other programs learn of a changed font table only through this broadcast; with no private
    // files nothing changed and it is left out.
    if (!privateFontFiles_.empty()) SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void TFontManager::AddPrivateFontFiles() {
    // The folder is walked once per extension, so all .otf files come before .ttc and .ttf. The
    // comparison ignores case, so .TTF is found too.
    for (const char16_t* ext : {u".otf", u".ttc", u".ttf"})
        ListFontFiles(std::filesystem::path(setup_.portableFolder), ext, privateFontFiles_);
    // The list of paths is kept because the destructor must remove the same files again.
    for (const auto& file : privateFontFiles_) AddFontResourceW(file.c_str());
    if (!privateFontFiles_.empty()) SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void TFontManager::EnumerateFamilies() {
    // Remembered answers depend on the old family list. The family indexes in the document-font
    // table are outdated as well after this method, until ReconcileDocFonts has run.
    docFontAnswers_.clear();
    families_.clear();
    // A source supplied by the setup takes priority over the screen; with neither, the family list
    // is empty.
    if (setup_.enumerateFamilies) {
        families_ = setup_.enumerateFamilies();
    } else if (setup_.screenDc) {
        families_ = InstalledFamilies();
    }
    // FindFamily searches this list by halving, so it must be ordered by CompareNames. The stable
    // sort keeps equal names in the order they were listed.
    std::stable_sort(families_.begin(), families_.end(),
                     [](const TFontFamily& a, const TFontFamily& b) { return CompareNames(a.name, b.name) < 0; });
}

std::int32_t TFontManager::FindInstalledFamily(std::u16string_view name) const {
    // Scans from the end, so among equal names the last one is returned, whereas FindFamily
    // returns the first.
    for (std::int32_t i = static_cast<std::int32_t>(families_.size()) - 1; i >= 0; --i)
        if (FontsSameName(families_[i].name, name)) return i;
    return -1;
}

std::int32_t TFontManager::FindFamily(std::u16string_view name, bool shorten) const {
    auto it = std::lower_bound(families_.begin(), families_.end(), name, [](const TFontFamily& f, std::u16string_view key) {
        return CompareNames(f.name, key) < 0;
    });
    if (it != families_.end() && FontsSameName(it->name, name)) return static_cast<std::int32_t>(it - families_.begin());
    if (!shorten) return -1;
    // One word is dropped, and only once: "Arial Black Italic" is tried as "Arial Black" but not
    // as "Arial".
    std::u16string rest = DropLastWord(name);
    return rest.empty() ? -1 : FindFamily(rest, false);
}

// ---------------------------------------------------------------------------------------------
// The document-font table

void TFontManager::SetDocFontFamily(std::int32_t index, BYTE pitchAndFamily) {
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size()) || pitchAndFamily == 0)
        return;
    TRegFont& entry = *docFonts_[static_cast<std::size_t>(index)];
    // Here 0 means not known, so the first value reported for an entry stays and later ones are
    // ignored.
    if (entry.pitchAndFamily == 0)
        entry.pitchAndFamily = pitchAndFamily;
}

// A family of -1 marks a font that is not installed. The returned index is the entry's permanent
// place in the table, which formats store.
std::int32_t TFontManager::NewEntry(std::u16string_view name, std::int32_t family, std::int32_t key,
                                    std::int32_t charset) {
    auto entry = std::make_unique<TRegFont>();
    entry->installed = family != -1;
    entry->familyIndex = family;
    entry->fontKey = key;
    entry->name = name;
    entry->charset = charset;
    entry->requestCharset = charset;
    // A new entry can change the right answer to an earlier question, so the remembered answers
    // are dropped.
    docFontAnswers_.clear();
    docFonts_.push_back(std::move(entry));
    return static_cast<std::int32_t>(docFonts_.size()) - 1;
}

std::int32_t TFontManager::FindOrAddDocFont(std::u16string_view name, std::int32_t charset, bool shorten) {
    DocFontQuery query{std::u16string(name), charset, shorten};
    if (const auto it = docFontAnswers_.find(query); it != docFontAnswers_.end())
        return it->second;
    const std::int32_t index = SearchOrAddDocFont(name, charset, shorten);
    // Stored after the search, because adding an entry during it empties the answers.
    docFontAnswers_.emplace(std::move(query), index);
    return index;
}

// Looks for an entry with the same font and character set and adds one when there is none. A font
// already known in another character set passes its key on, so the new entry compares as the same
// font.
std::int32_t TFontManager::SearchOrAddDocFont(std::u16string_view name, std::int32_t charset, bool shorten) {
    const std::int32_t family = FindFamily(name, shorten);
    const std::int32_t count = static_cast<std::int32_t>(docFonts_.size());
    std::int32_t inheritedKey = 0;  // keys start at 1
    if (family == -1) {
        // Entries without a family are matched by name, since they have no family index to
        // compare.
        for (std::int32_t i = 0; i < count; ++i) {
            const TRegFont& e = *docFonts_[i];
            if (e.familyIndex != -1 || !FontsSameName(e.name, name)) continue;
            // An unspecified character set takes the font's first entry, as for installed fonts.
            if (e.charset == charset || charset == kUnspecifiedCharset) return i;
            inheritedKey = e.fontKey;
        }
        if (charset == kUnspecifiedCharset) charset = setup_.defaultCharset;
    } else {
        if (charset == kUnspecifiedCharset) {
            // The name is compared too, because an entry named "Arial Black" may be bound to the
            // Arial family and would otherwise answer for Arial.
            for (std::int32_t i = 0; i < count; ++i)
                if (docFonts_[i]->familyIndex == family && FontsSameName(docFonts_[i]->name, name)) return i;
            charset = setup_.defaultCharset;
        }
        // Matches by family, not by name, so a name that was shortened to reach the family finds
        // that family's entries. Going backwards, the inherited key ends up as that of the
        // earliest entry.
        for (std::int32_t i = count - 1; i >= 0; --i) {
            const TRegFont& e = *docFonts_[i];
            if (e.familyIndex != family) continue;
            if (e.charset == charset) return i;
            inheritedKey = e.fontKey;
        }
        // A symbol family stays symbol; a text family is never asked for as symbol.
        std::int32_t wanted = charset;
        const std::int32_t familyCharset = families_[family].charset;
        if (charset != familyCharset) {
            if (familyCharset == SYMBOL_CHARSET)
                wanted = SYMBOL_CHARSET;
            else if (charset == SYMBOL_CHARSET)
                wanted = setup_.defaultCharset;
        }
        // The corrected character set may already have an entry, so the search starts over. Asking
        // for Wingdings as ANSI leads to its symbol entry instead of a second one.
        if (wanted != charset) return SearchOrAddDocFont(name, wanted, shorten);
    }
    return NewEntry(name, family, inheritedKey ? inheritedKey : ++keyCounter_, charset);
}

// Finds or adds the sibling of a font in another character set, and gives -1 for a key that no
// entry has.
std::int32_t TFontManager::GetDocFontForCharset(std::int32_t key, std::int32_t charset) {
    const std::int32_t count = static_cast<std::int32_t>(docFonts_.size());
    std::int32_t first = 0;
    while (first < count && docFonts_[first]->fontKey != key) ++first;
    if (first == count) return -1;
    const TRegFont& base = *docFonts_[first];
    if (base.installed) {
        const std::int32_t familyCharset = families_[base.familyIndex].charset;
        // When exactly one side is symbol, the family's own character set wins: a symbol family
        // asked for Cyrillic text answers with its symbol entry.
        if ((familyCharset == SYMBOL_CHARSET) != (charset == SYMBOL_CHARSET)) charset = familyCharset;
    }
    for (std::int32_t i = first; i < count; ++i)
        if (docFonts_[i]->fontKey == key && docFonts_[i]->charset == charset) return i;
    std::u16string name = base.name;
    // The new entry takes over the key, so both character sets go on comparing as one font.
    const std::int32_t index = NewEntry(name, base.familyIndex, key, charset);
    docFonts_[index]->installed = base.installed;
    return index;
}

// Returns the first entry of that name, whatever its character set, and also finds fonts that are
// not installed.
std::int32_t TFontManager::FindDocFontByName(std::u16string_view name) const {
    for (std::size_t i = 0; i < docFonts_.size(); ++i)
        if (FontsSameName(docFonts_[i]->name, name)) return static_cast<std::int32_t>(i);
    return -1;
}

std::u16string TFontManager::GetFontName(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size())) return {};
    const TRegFont& e = *docFonts_[index];
    // An installed entry reports its family's name, which can be shorter than its own: "Arial
    // Black" bound to Arial reports "Arial".
    return e.installed ? families_[e.familyIndex].name : e.name;
}

std::int32_t TFontManager::GetFontKey(std::int32_t index) const {
    // A number outside the table stands for itself, so the caller gets an answer without an error.
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size())) return index;
    return docFonts_[index]->fontKey;
}

// Rebinds the table after the families were listed anew. Exact names go first, then names without
// their last word; families still unclaimed get new entries, and what remains is marked as not
// installed. Existing entries keep their index and key, because formats refer to them.
void TFontManager::ReconcileDocFonts() {
    docFontAnswers_.clear();
    std::vector<std::int32_t> work(docFonts_.size());
    for (std::size_t i = 0; i < work.size(); ++i) work[i] = static_cast<std::int32_t>(i);
    for (auto& family : families_) family.registered = false;

    auto bind = [&](std::int32_t entry, std::int32_t family) {
        docFonts_[entry]->installed = true;
        docFonts_[entry]->familyIndex = family;
        families_[family].registered = true;
    };
    for (std::size_t f = 0; f < families_.size(); ++f) {
        // One family can claim several entries, such as the same name in different character sets.
        // A bound entry leaves the work list, so a later family cannot take it over.
        std::erase_if(work, [&](std::int32_t entry) {
            if (!FontsSameName(docFonts_[entry]->name, families_[f].name)) return false;
            bind(entry, static_cast<std::int32_t>(f));
            return true;
        });
    }
    // Names such as "Arial Black" left over bind to the family of their first words.
    for (std::int32_t w = static_cast<std::int32_t>(work.size()) - 1; w >= 0; --w) {
        std::u16string rest = DropLastWord(docFonts_[work[w]]->name);
        std::int32_t family = rest.empty() ? -1 : FindFamily(rest, false);
        if (family == -1) continue;
        bind(work[w], family);
        // Walking from the end keeps the positions still to be visited valid after the removal.
        work.erase(work.begin() + w);
    }
    for (std::size_t f = 0; f < families_.size(); ++f) {
        if (families_[f].registered) continue;
        NewEntry(families_[f].name, static_cast<std::int32_t>(f), ++keyCounter_, families_[f].charset);
        families_[f].registered = true;
    }
    // BuildLogFont sends these entries through the alias table.
    for (std::int32_t entry : work) {
        docFonts_[entry]->installed = false;
        docFonts_[entry]->familyIndex = -1;
    }
}

// Follows the alias chain until it meets an installed family. With Arial installed, "Helv" goes to
// Helvetica and on to Arial; without it the chain returns to Helvetica and ends. An unsuccessful
// search gives an empty string if onlyInstalled is set, and otherwise the learned face or the name
// itself. Whether the starting name is installed is not checked.
std::u16string TFontManager::ResolveFontAlias(std::u16string_view name, bool onlyInstalled) const {
    std::u16string result(name);
    std::vector<std::u16string> visited{result};
    for (;;) {
        const char16_t* alias = FindAlias(result);
        // Remembering the names already passed is what stops the circular chains in the table.
        bool seen = alias && std::any_of(visited.begin(), visited.end(),
                                         [&](const std::u16string& v) { return FontsSameName(v, alias); });
        if (!alias || seen) {
            result.clear();
            break;
        }
        result = alias;
        if (FindFamily(result, false) != -1) break;
        visited.push_back(result);
    }
    if (result.empty() && !onlyInstalled) {
        const std::u16string* learned = LearnedFace(name);
        result = learned ? *learned : std::u16string(name);
    }
    return result;
}

// Both lists run in parallel, with the same position in each belonging together. The pointer goes
// stale when Learn adds a name or ClearCaches empties the lists.
const std::u16string* TFontManager::LearnedFace(std::u16string_view requested) const {
    for (std::size_t i = 0; i < learnedRequested_.size(); ++i)
        if (FontsSameName(learnedRequested_[i], requested)) return &learnedGiven_[i];
    return nullptr;
}

void TFontManager::Learn(std::u16string_view requested, std::u16string_view given) {
    for (std::size_t i = 0; i < learnedRequested_.size(); ++i) {
        if (FontsSameName(learnedRequested_[i], requested)) {
            // Overwriting keeps one row per requested name, so the lookup finds the latest result.
            learnedGiven_[i] = given;
            return;
        }
    }
    learnedRequested_.emplace_back(requested);
    learnedGiven_.emplace_back(given);
}

void TFontManager::ListFonts(TStrings& strings) const {
    TStringsUpdate update(strings);
    strings.Clear();
    // Stores the family index itself in the object pointer; it points at nothing and is outdated
    // once the families are listed again.
    auto object = [](std::size_t family) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(family)); };
    // Favourites come first, in the order of the setup, and those not installed are left out.
    for (const auto& favourite : setup_.favouriteFonts) {
        std::int32_t f = FindFamily(favourite, false);
        if (f != -1) strings.AddObjectWide(families_[f].name, object(f));
    }
    if (setup_.favouritesOnly) return;
    for (std::size_t f = 0; f < families_.size(); ++f) {
        bool favourite = std::any_of(setup_.favouriteFonts.begin(), setup_.favouriteFonts.end(),
                                     [&](const std::u16string& n) { return FontsSameName(n, families_[f].name); });
        if (!favourite) strings.AddObjectWide(families_[f].name, object(f));
    }
}

// Returns false when the input is to be rejected, and index is then unchanged. An empty name is
// accepted only while the selection is mixed, where it means leaving the fonts as they are.
bool TFontManager::SetFontByName(std::int32_t& index, std::u16string_view name, HWND control) {
    if (name.empty()) {
        if (index == kMixed) return true;
        if (setup_.host) setup_.host->ReportBlankValue("This value cannot be blank.", control);
        return false;
    }
    // A name already in the table passes without a question, even if the font is not installed.
    // Without a host there is nobody to ask and the name is accepted.
    if (FindDocFontByName(name) == -1 && setup_.host &&
        !setup_.host->ConfirmUnavailableFont(
            FormatWideText("The \"%s\" font is unavailable on this system. Use this font anyway?", name), control))
        return false;
    // The new font takes over the character set of the one it replaces; with a mixed or invalid
    // index it stays 0, which is ANSI.
    std::int32_t charset = 0;
    if (index != kMixed && index >= 0 && index < static_cast<std::int32_t>(docFonts_.size()))
        charset = docFonts_[index]->charset;
    index = FindOrAddDocFont(name, charset, true);
    return true;
}

void TFontManager::ForgetCurrentFont() {
    // The stock font is selected only if our font is still in the device context, so a font
    // selected there by other code is not displaced.
    if (current_ && currentDc_ && GetCurrentObject(currentDc_, OBJ_FONT) == current_->handle)
        SelectObject(currentDc_, GetStockObject(SYSTEM_FONT));
    current_ = nullptr;
    currentDc_ = nullptr;
    currentKerning_ = nullptr;
}

void TFontManager::ForgetSharedFonts() {
    // The device context the current font was last selected into must not keep a deleted font.
    ForgetCurrentFont();
    sharedFonts_.clear();
    kerning_.clear();
}

// Learned faces go too, because they describe substitutions made with the fonts installed at that
// time.
void TFontManager::ClearCaches() {
    ForgetSharedFonts();
    learnedRequested_.clear();
    learnedGiven_.clear();
}

// The order matters: the table is rebound to the new family list before anything can be realised
// from it, and the host is told last, when all state is current.
void TFontManager::Refresh() {
    EnumerateFamilies();
    ReconcileDocFonts();
    ClearCaches();
    for (auto& entry : docFonts_) {
        // Coverage belongs to the font that was installed before and is read again on the next
        // request.
        entry->coverage.clear();
        entry->coverageRead = false;
    }
    if (setup_.host) setup_.host->FontsChanged();
}

// ---------------------------------------------------------------------------------------------
// Realised fonts

void TFontManager::BuildLogFont(const CharFormat& format, LOGFONTW& font) const {
    font = LOGFONTW{};
    // The caller must already have put the wanted height into the Size slot. GDI reads a positive
    // value as cell height, a negative one as character height and 0 as a default size.
    font.lfHeight = format[CharSlot::Size];
    // A mixed attribute is not 1 and therefore counts as off.
    font.lfWeight = format[CharSlot::Bold] == 1 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = format[CharSlot::Italic] == 1;
    font.lfUnderline = format[CharSlot::Underline] != 0 && format[CharSlot::Underline] != kMixed;
    font.lfStrikeOut = format[CharSlot::Strike] == 1;
    std::int32_t index = format[CharSlot::Font];
    // A damaged document may hold any number here; such text is shown in the default font.
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size())) index = timesIndex_;
    if (index < 0) return;
    const TRegFont& entry = *docFonts_[index];
    font.lfCharSet = static_cast<BYTE>(entry.requestCharset);
    // A font that is not installed is requested by its alias, by the face learned earlier, or by
    // its own name, in that order.
    SetFace(font, entry.installed ? families_[entry.familyIndex].name : ResolveFontAlias(entry.name, false));
}

std::unique_ptr<TSharedFont> TFontManager::CreateSharedFont(const CharFormat& format, bool noLearn, HDC dc,
                                                            int height) {
    auto shared = std::make_unique<TSharedFont>();
    shared->keyFormat = format;
    // The key stores the realised height in place of the format's size, because Matches and
    // BuildLogFont both read it from there.
    shared->keyFormat[CharSlot::Size] = height;
    std::int32_t index = format[CharSlot::Font];
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size())) index = timesIndex_;
    const TRegFont* entry = index >= 0 ? docFonts_[index].get() : nullptr;
    const bool installed = entry && entry->installed;
    const std::u16string requested = !entry ? u"" : installed ? families_[entry->familyIndex].name : entry->name;
    // True when the font itself or one of its aliases is installed; otherwise whatever GDI selects
    // is a substitute.
    const bool usable = installed || (entry && !ResolveFontAlias(entry->name, true).empty());

    LOGFONTW font;
    BuildLogFont(shared->keyFormat, font);
    // A font that is not here is matched by the kind its document gave it: a missing monospace
    // face falls to a monospace one, a missing serif face to a serif one.
    if (entry && !installed && entry->pitchAndFamily != 0)
        font.lfPitchAndFamily = entry->pitchAndFamily;
    if (installed) {
        // For an East Asian family the request leaves the character set open, so that a differing
        // one in the entry does not steer GDI's matching to another face.
        BYTE familyCharset = families_[entry->familyIndex].charset;
        if (familyCharset == SHIFTJIS_CHARSET || familyCharset == GB2312_CHARSET || familyCharset == CHINESEBIG5_CHARSET)
            font.lfCharSet = DEFAULT_CHARSET;
    }
    // Underlines and strike-through lines are drawn by the painter, never by the font.
    font.lfUnderline = 0;
    font.lfStrikeOut = 0;

    // Can run several times for one font. The new handle is selected before the old one is
    // deleted, since the old one is still in the device context, and the metrics are read again.
    auto realise = [&]() {
        HFONT handle = CreateFontIndirectW(&font);
        if (setup_.host) setup_.host->AddEntropy(reinterpret_cast<std::uintptr_t>(handle));
        SelectObject(dc, handle);
        if (shared->handle) DeleteObject(shared->handle);
        shared->handle = handle;
        GetTextMetricsW(dc, &shared->metrics);
    };
    // Asks for the face GDI actually selected, which may differ from the one requested.
    auto faceInDc = [&]() {
        char16_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        return FaceOf(face);
    };
    realise();
    const std::int32_t scale = format[CharSlot::HorzScale];
    if (scale != 100 && scale > 0) {
        // Scaling needs the natural average width, so the font is realised once without it: an
        // average of 8 at 150 percent asks for a width of 12. The minimum of 1 matters because a
        // width of 0 means the default width to GDI.
        font.lfWidth = std::max(1, MulDiv(shared->metrics.tmAveCharWidth, scale, 100));
        realise();
    }
    std::u16string face = faceInDc();
    if (FontsSameName(face, requested)) {
        if (!usable) {
            // GDI reports the requested name although neither the font nor an alias is installed,
            // so the fallback face is requested instead.
            SetFace(font, fallbackFace_);
            realise();
        }
    } else {
        const bool symbolFamily = installed && families_[entry->familyIndex].charset == SYMBOL_CHARSET;
        // Another face came back. A second try without a fixed character set is made in two cases:
        // an unavailable font requested in a specific character set, and an installed text family
        // requested as ANSI. Otherwise the substitute is accepted.
        const bool again = (font.lfCharSet != ANSI_CHARSET && font.lfCharSet != DEFAULT_CHARSET && !usable) ||
                           (font.lfCharSet == ANSI_CHARSET && installed && !symbolFamily);
        if (again) {
            font.lfCharSet = DEFAULT_CHARSET;
            realise();
            face = faceInDc();
        }
        // Records which face stood in for the requested one, for ResolveFontAlias to use later.
        // Nothing is learned when the second try delivered the requested face.
        if (!noLearn && (!again || !FontsSameName(face, FaceOf(font.lfFaceName)))) Learn(FaceOf(font.lfFaceName), face);
    }

    const TEXTMETRICW& tm = shared->metrics;
    // With ascent 12, descent 3 and external leading 1, belowBaseline is 4 and lineExtent is 16.
    shared->belowBaseline = tm.tmDescent + tm.tmExternalLeading;
    shared->lineExtent = shared->belowBaseline + tm.tmAscent;
    if (!GetCharWidthA(dc, 0, 255, shared->widths.data())) {
        // If the whole range fails, each code is measured by itself, and a code that still fails
        // gets width 0.
        for (int code = 255; code >= 0; --code) {
            int width = 0;
            shared->widths[code] = GetCharWidthA(dc, code, code, &width) ? width : 0;
        }
    }
    return shared;
}

// Tries the current font, then the cache, and creates a font only if both fail. The manager owns
// the result, which stays valid until ForgetSharedFonts.
TSharedFont* TFontManager::SelectSharedFont(const CharFormat& format, int height, bool noLearn, bool select, HDC dc) {
    if (current_ && current_->Matches(format, height)) {
        // Selecting again is skipped when the font is already in this device context, so code that
        // selects another font there must restore it.
        if (select && dc != currentDc_) {
            SelectObject(dc, current_->handle);
            currentDc_ = dc;
        }
    } else {
        auto it = std::find_if(sharedFonts_.begin(), sharedFonts_.end(), [&](const std::unique_ptr<TSharedFont>& f) {
            return f.get() != current_ && f->Matches(format, height);
        });
        if (it != sharedFonts_.end()) {
            current_ = it->get();
            if (select) SelectObject(dc, current_->handle);
            // Without a selection no device context is recorded, so the next call that wants one
            // selects the font.
            currentDc_ = select ? dc : nullptr;
        } else {
            // Creating a font selects it into the target to measure it, whatever select says, so
            // the target is recorded as the current device context. Without a dc the measuring
            // context serves.
            HDC target = dc ? dc : setup_.measureDc;
            sharedFonts_.insert(sharedFonts_.begin(), CreateSharedFont(format, noLearn, target, height));
            current_ = sharedFonts_.front().get();
            currentDc_ = target;
        }
    }
    // The count is what SortSharedFonts orders the cache by.
    ++current_->useCount;
    return current_;
}

// The font for this format and height must already be selected into dc, because GDI reports the
// pairs of the selected font and the table is stored under the given key.
TKerningPairs* TFontManager::SelectKerningPairs(const CharFormat& format, int height, HDC dc) {
    if (currentKerning_ && currentKerning_->Matches(format, height)) return currentKerning_;
    for (auto it = kerning_.rbegin(); it != kerning_.rend(); ++it) {
        if ((*it)->Matches(format, height)) return currentKerning_ = it->get();
    }
    auto table = std::make_unique<TKerningPairs>();
    table->keyFormat = format;
    table->keyFormat[CharSlot::Size] = height;
    const DWORD count = GetKerningPairsW(dc, 0, nullptr);
    // The signed comparison rejects 0 as well as an error value with the top bit set.
    if (static_cast<std::int32_t>(count) > 0) {
        std::vector<KERNINGPAIR> all(count);
        DWORD got = GetKerningPairsW(dc, count, all.data());
        // The second call may deliver fewer pairs than announced; the unfilled rest must not enter
        // the table.
        all.resize(static_cast<std::int32_t>(got) > 0 ? std::min(got, count) : 0);
        for (const KERNINGPAIR& pair : all)
            if (pair.wFirst < 256 && pair.wSecond < 256) table->pairs.push_back(pair);
        // The index needs each first code's pairs together and ascending by second code.
        std::stable_sort(table->pairs.begin(), table->pairs.end(), [](const KERNINGPAIR& a, const KERNINGPAIR& b) {
            return a.wFirst != b.wFirst ? a.wFirst < b.wFirst : a.wSecond < b.wSecond;
        });
        for (std::size_t i = 0; i < table->pairs.size(); ++i) {
            TKerningPairs::Run& run = table->index[table->pairs[i].wFirst];
            // The first pair of a code fixes where its run starts. Sorted pairs (65,86), (65,87),
            // (84,65) give run 65 start 0 and count 2, and run 84 start 2 and count 1.
            if (run.count++ == 0) run.first = static_cast<std::int32_t>(i);
        }
    }
    // An empty table is stored too, so a font without kerning is asked once and not on each call.
    kerning_.push_back(std::move(table));
    return currentKerning_ = kerning_.back().get();
}

void TFontManager::SortSharedFonts() {
    // The list holds pointers, so sorting moves no font and current_ stays valid.
    std::stable_sort(sharedFonts_.begin(), sharedFonts_.end(),
                     [](const auto& a, const auto& b) { return CompareSharedFontUse(*a, *b); });
}

bool TFontManager::FontHasChar(std::u16string_view face, char16_t code) const {
    std::u16string name(face);
    // Builds a temporary font from the face name on each call and caches nothing. If the face is
    // not installed, GDI substitutes another and the answer describes that one.
    HFONT font = CreateFontW(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, name.c_str());
    if (!font) return false;
    HGDIOBJ old = SelectObject(setup_.measureDc, font);
    std::vector<char16_t> codes;
    bool found = false;
    ReadFontCmapRanges(setup_.measureDc, codes, found);
    // The previous font goes back into the measuring context before the temporary one is deleted.
    SelectObject(setup_.measureDc, old);
    DeleteObject(font);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

const std::vector<char16_t>& TFontManager::FontCoverage(std::int32_t index) {
    static const std::vector<char16_t> kNone;
    if (index < 0 || index >= static_cast<std::int32_t>(docFonts_.size())) return kNone;
    TRegFont& entry = *docFonts_[index];
    if (!entry.coverageRead) {
        // All attributes but font and size are left mixed, which BuildLogFont treats as off, so
        // the coverage is that of the plain face.
        CharFormat format = AllMixedCharFormat();
        format[CharSlot::Font] = index;
        format[CharSlot::Size] = 0;
        LOGFONTW request;
        BuildLogFont(format, request);
        HFONT font = CreateFontIndirectW(&request);
        HGDIOBJ old = SelectObject(setup_.measureDc, font);
        bool found = false;
        ReadFontCmapRanges(setup_.measureDc, entry.coverage, found);
        SelectObject(setup_.measureDc, old);
        DeleteObject(font);
        // Set even if nothing was read, so an empty result is not fetched again before Refresh.
        entry.coverageRead = true;
    }
    return entry.coverage;
}

TSharedFont* SelectSharedFont(const CharFormat& format, int height, bool noLearn, bool select, HDC dc) {
    return FontManager->SelectSharedFont(format, height, noLearn, select, dc);
}

void BuildLogFont(const CharFormat& format, LOGFONTW& font) {
    FontManager->BuildLogFont(format, font);
}

// ---------------------------------------------------------------------------------------------
// Coverage and Unicode blocks

void ReadFontCmapRanges(HDC dc, std::vector<char16_t>& codes, bool& found) {
    codes.clear();
    found = false;
    // The assumed range of 0 to 255 remains when no usable table is found; found tells the caller
    // which case applies. The closing 0xFFFF pair is there because the final loop leaves out the
    // last segment.
    std::vector<std::uint16_t> starts{0, 0xFFFF}, ends{255, 0xFFFF};
    const DWORD tag = FontTableTag("cmap");
    const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
    // Every offset below is checked against the table: font files come from anywhere.
    if (size != static_cast<DWORD>(GDI_ERROR) && size >= 4 && size <= (64u << 20)) {
        std::vector<std::uint8_t> cmap(size);
        if (GetFontData(dc, tag, 0, cmap.data(), size) == size) {
            const std::size_t tables = Be16(cmap, 2);
            // The table header takes 4 bytes and a record 8: platform, encoding and a 32-bit
            // offset to the subtable.
            for (std::size_t i = 0; i < tables && 4 + 8 * i + 8 <= size; ++i) {
                const std::size_t record = 4 + 8 * i;
                // Accepts the Windows platform with encoding 0 (symbol) or 1 (Unicode BMP).
                if (Be16(cmap, record) != 3 || Be16(cmap, record + 2) >= 2) continue;
                const std::size_t sub = Be32(cmap, record + 4);
                if (sub + 14 <= size && Be16(cmap, sub) == 4) {
                    // The field holds twice the number of segments; clearing the lowest bit makes
                    // the later halving exact.
                    const std::size_t segX2 = Be16(cmap, sub + 6) & ~1u;
                    // End codes begin at byte 14 and are followed by 2 bytes of padding, then the
                    // start codes. With 3 segments the value is 6, the ends fill bytes 14 to 19,
                    // the starts begin at 22, and 28 bytes are needed.
                    if (segX2 > 0 && sub + 16 + 2 * segX2 <= size) {
                        starts.assign(segX2 / 2, 0);
                        ends.assign(segX2 / 2, 0);
                        for (std::size_t s = 0; s < segX2 / 2; ++s) {
                            ends[s] = Be16(cmap, sub + 14 + 2 * s);
                            starts[s] = Be16(cmap, sub + 16 + segX2 + 2 * s);
                        }
                        found = true;
                    }
                }
                // Only the first matching record is examined, even if its subtable has another
                // format.
                break;
            }
        }
    }
    // Codes come from the segment ranges alone. The glyph mapping is not consulted, so a code
    // inside a segment counts even if its glyph is the missing-character one.
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
        const unsigned start = starts[s], end = ends[s];
        if ((start <= 31 && end <= 31) || end == 0xFFFF) continue;
        for (unsigned c = std::max(32u, start); c <= end; ++c) {
            // Leaves out 128 to 160 and the soft hyphen, 173. The assumed range therefore yields
            // 190 codes: 96 from 32 to 127 and 94 from 161 to 255.
            if ((c >= 128 && c <= 160) || c == 173) continue;
            codes.push_back(static_cast<char16_t>(c));
        }
    }
}

const UnicodeBlock& UnicodeBlockAt(int row) {
    // The row is not checked; it must lie between 0 and kUnicodeBlockCount - 1.
    return kUnicodeBlocks[row];
}

std::int32_t FindUnicodeBlock(std::uint32_t code) {
    // A code in a gap between rows, such as 0x07C0, narrows the range to nothing and gives
    // kNoUnicodeBlock.
    int lo = 0, hi = kUnicodeBlockCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (code < kUnicodeBlocks[mid].first)
            hi = mid - 1;
        else if (code > kUnicodeBlocks[mid].last)
            lo = mid + 1;
        else
            return mid;
    }
    return kNoUnicodeBlock;
}

// ---------------------------------------------------------------------------------------------
// Installed font files

namespace {

// Reads parts of one font file; every failed or short read gives nothing.
class FontFileReader {
public:
    explicit FontFileReader(const std::u16string& path) : in_(std::filesystem::path(path), std::ios::binary) {}

    bool Read(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
        out.assign(size, 0);
        if (!in_) in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(in_.gcount()) == size && in_) return true;
        // A read past the end leaves the stream in a failed state, which must be cleared or the
        // next Read at a valid offset would fail too.
        in_.clear();
        return false;
    }

private:
    std::ifstream in_;
};

// The style is 0 to 3: bit 0 is bold and bit 1 italic.
struct ScannedFont {
    std::vector<std::u16string> families;
    int style = 0;
};

// Takes two bytes per character, high byte first, or one byte per character. The text is cut at
// the first null, and an odd last byte is ignored.
std::u16string NameString(const std::vector<std::uint8_t>& data, bool utf16) {
    std::u16string s;
    if (utf16) {
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) s.push_back(static_cast<char16_t>(Be16(data, i)));
    } else {
        for (std::uint8_t b : data) s.push_back(b);
    }
    return s.substr(0, s.find(u'\0'));
}

// The family names (name ID 1) and the style bits of the font whose table directory is at offset.
bool ScanFont(FontFileReader& file, std::uint64_t offset, ScannedFont& font) {
    std::vector<std::uint8_t> header, records;
    // False is returned only if the header or the table directory cannot be read. A font without a
    // usable name gives true with no families, so the caller goes on to the next font of the file.
    if (!file.Read(offset, 12, header)) return false;
    const std::size_t tables = Be16(header, 4);
    if (!file.Read(offset + 12, tables * 16, records)) return false;
    for (std::size_t t = tables; t-- > 0;) {
        if (std::memcmp(&records[t * 16], "name", 4) != 0) continue;
        // Table offsets count from the start of the file, even inside a collection, so the font's
        // own offset is not added.
        const std::uint64_t nameAt = Be32(records, t * 16 + 8);
        std::vector<std::uint8_t> nameHeader, nameRecords, text;
        if (!file.Read(nameAt, 6, nameHeader)) break;
        const std::size_t count = Be16(nameHeader, 2), storage = Be16(nameHeader, 4);
        if (storage == 0 || !file.Read(nameAt + 6, count * 12, nameRecords)) break;
        for (std::size_t r = 0; r < count; ++r) {
            const std::size_t at = r * 12;
            // Name records take 12 bytes: the name ID is at 6, the length at 8 and the text
            // offset, counted from the storage area, at 10.
            if (Be16(nameRecords, at + 6) != 1) continue;
            const std::size_t length = Be16(nameRecords, at + 8), textAt = Be16(nameRecords, at + 10);
            if (!file.Read(nameAt + storage + textAt, length, text)) continue;
            std::u16string family = NameString(text, Be16(nameRecords, at + 2) == 1);
            // A font often repeats its family name for several platforms and languages; equal
            // spellings are listed once, different ones separately.
            if (!family.empty() && std::find(font.families.begin(), font.families.end(), family) == font.families.end())
                font.families.push_back(family);
        }
        break;
    }
    if (font.families.empty()) return true;
    for (std::size_t t = 0; t < tables; ++t) {
        if (std::memcmp(&records[t * 16], "head", 4) != 0) continue;
        std::vector<std::uint8_t> head;
        // The style word is the last of the 46 bytes read. The mask must stay, because
        // CollectFontFilesIn uses the style as an index into an array of four; a failed read
        // leaves 0, the regular style.
        if (file.Read(Be32(records, t * 16 + 8), 46, head)) font.style = Be16(head, 44) & 3;
        break;
    }
    return true;
}

void ScanFontFile(const std::u16string& path, TStrings& names, TStrings& files) {
    FontFileReader file(path);
    std::vector<std::uint8_t> header;
    if (!file.Read(0, 12, header)) return;
    std::vector<std::uint64_t> offsets;
    const std::uint32_t tag = Be32(header, 0);
    if (tag == 0x00010000u || tag == 0x4F54544Fu) {  // TrueType or "OTTO"
        offsets.push_back(0);
    } else if (tag == 0x74746366u) {  // "ttcf"
        const std::uint32_t count = Be32(header, 8);
        std::vector<std::uint8_t> table;
        // The limit on the font count keeps the offset table to 262,144 bytes, whatever the file
        // claims.
        if (count > 0x10000 || !file.Read(12, count * 4, table)) return;
        for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(Be32(table, i * 4));
    }
    for (std::uint64_t offset : offsets) {
        ScannedFont font;
        // A font whose directory cannot be read ends the file; entries added for earlier fonts
        // remain.
        if (!ScanFont(file, offset, font)) return;
        for (const auto& family : font.families) {
            // A name carries the row of its file, and that row carries the style. The name must be
            // added first, while Count still equals the row the file is about to get.
            names.AddObjectWide(family, reinterpret_cast<void*>(static_cast<std::intptr_t>(files.Count())));
            files.AddObjectWide(path, reinterpret_cast<void*>(static_cast<std::intptr_t>(font.style)));
        }
    }
}

std::intptr_t ObjectValue(const TStrings& list, int index) {
    return reinterpret_cast<std::intptr_t>(list.GetObject(index));
}

}  // namespace

void CollectFontFilesIn(const std::vector<std::u16string>& folders, TStringList& names, TStrings& files) {
    std::vector<std::u16string> paths;
    for (const auto& folder : folders) ListFontFiles(std::filesystem::path(folder), u"", paths);
    // Automatic sorting stays off until the end, because the insertions below choose their own
    // positions.
    names.SetSorted(false);
    for (const auto& path : paths) ScanFontFile(path, names, files);

    // Brings the rows of one family together, which the grouping below depends on.
    names.Sort();
    // Each family gets all four styles; a missing one repeats the file of its lowest style.
    // Groups are completed from the last so that insertions keep earlier indexes valid.
    int end = names.Count();
    while (end > 0) {
        int start = end - 1;
        while (start > 0 && FontsSameName(names.GetWide(start - 1), names.GetWide(end - 1))) --start;
        bool present[4] = {};
        int lowest = -1;
        for (int i = start; i < end; ++i) {
            const std::intptr_t entry = ObjectValue(names, i);
            const std::intptr_t style = ObjectValue(files, static_cast<int>(entry));
            present[style] = true;
            // Remembers a row of names, not a style; on equal styles the earlier row stays.
            if (lowest == -1 || style < ObjectValue(files, static_cast<int>(ObjectValue(names, lowest)))) lowest = i;
        }
        const std::u16string name = names.GetWide(start);
        const std::u16string path = files.GetWide(static_cast<int>(ObjectValue(names, lowest)));
        for (int style = 3; style >= 0; --style) {
            if (present[style]) continue;
            // A family with only styles 0 and 1 gains rows for 3 and 2, both with the path of
            // style 0. Both go in at the same position, so 2 ends up before 3.
            names.InsertObjectWide(end, name, reinterpret_cast<void*>(static_cast<std::intptr_t>(files.Count())));
            files.AddObjectWide(path, reinterpret_cast<void*>(static_cast<std::intptr_t>(style)));
        }
        end = start;
    }
    // File rows are reached through the stored objects and not by position, so the order of the
    // names does not affect them.
    names.SetSorted(true);
}

void CollectFontFiles(TStringList& names, TStrings& files) {
    std::vector<std::u16string> folders;
    char16_t path[MAX_PATH] = {};
    // A folder the system cannot name is left out, and the other one is still scanned.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, path))) folders.push_back(path);
    // Fonts installed for one user lie below the local application data, not in the system font
    // folder.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        folders.push_back(std::u16string(path) + u"/Microsoft/Windows/Fonts");
    CollectFontFilesIn(folders, names, files);
}

}  // namespace model
