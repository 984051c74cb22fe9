// Enumerating the font set (EnumFontFamiliesExW, EnumFontsW) and the process's own font files
// (AddFontResourceW, RemoveFontResourceW).
#include <algorithm>
#include <vector>

#include "platform/FontFamilies.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/fonts/RealizedFont.h"
#include "platform/nls/CodePages.h"

namespace platform::fonts {

namespace {

// Lists the faces of the shared FontSet and adds or removes font files in it. Both enumeration
// calls go through Enumerate, which has Entries choose the faces and Report realise each one, fill
// the Windows structures and call the callback, until that returns 0. ListFontFamilies uses the
// same choice from Entries but realises nothing, while ListFontFiles reads the set directly.
const char16_t* ScriptName(BYTE charset) {
    switch (charset) {
    case ANSI_CHARSET: return u"Western";
    case EASTEUROPE_CHARSET: return u"Central European";
    case RUSSIAN_CHARSET: return u"Cyrillic";
    case GREEK_CHARSET: return u"Greek";
    case TURKISH_CHARSET: return u"Turkish";
    case HEBREW_CHARSET: return u"Hebrew";
    case ARABIC_CHARSET: return u"Arabic";
    case BALTIC_CHARSET: return u"Baltic";
    case VIETNAMESE_CHARSET: return u"Vietnamese";
    case THAI_CHARSET: return u"Thai";
    case SHIFTJIS_CHARSET: return u"Japanese";
    case GB2312_CHARSET: return u"CHINESE_GB2312";
    case HANGUL_CHARSET: return u"Hangul";
    case CHINESEBIG5_CHARSET: return u"CHINESE_BIG5";
    case SYMBOL_CHARSET: return u"Symbol";
    default: return u"";
    }
}

// Cuts the text to N - 1 units and always terminates it, so a 32-unit face name field holds at
// most 31 units of name.
template <std::size_t N>
void CopyName(WCHAR (&field)[N], std::u16string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

// One enumerated face: a family name, a style and a character set, realised at its design
// size (em = units per em) so the metrics are the font's own units.
struct Entry {
    std::u16string family;
    std::shared_ptr<const FaceInfo> face;  // null for the built-in symbol faces
    BYTE charset;
};

// The built-in symbol faces have no record; they are reported as decorative.
BYTE ReportedPitchAndFamily(const Entry& e) {
    return e.face ? PitchAndFamilyOf(*e.face) : static_cast<BYTE>(VARIABLE_PITCH | FF_DECORATIVE);
}

// Returns whether to go on. A face that cannot be realised is skipped with true and leaves result
// untouched; otherwise result takes the callback's value.
bool Report(const Entry& e, FONTENUMPROCW proc, LPARAM lParam, int& result) {
    LOGFONTW log;
    CopyName(log.lfFaceName, e.family);
    log.lfCharSet = e.charset;
    log.lfWeight = e.face ? e.face->weight : FW_NORMAL;
    log.lfItalic = e.face && e.face->italic ? 1 : 0;
    // A negative height asks for an em size, not a cell height. The units per em are known only
    // once a font is realised, so 2048 is tried first, and a face with 1000 units is realised
    // again at -1000.
    log.lfHeight = -2048;
    auto font = Realize(log);
    if (!font)
        return true;
    int upem = font->face->UnitsPerEm();
    if (upem != 2048) {
        log.lfHeight = -upem;
        font = Realize(log);
        if (!font)
            return true;
    }
    // A built-in symbol face has no record of its own, so the style flags and Unicode ranges come
    // from the face the realisation matched.
    const FaceInfo& info = e.face ? *e.face : *font->match.face;
    ENUMLOGFONTEXW elf;
    elf.elfLogFont = log;
    // The callback sees the cell height as a positive number, not the negative em height used for
    // realising.
    elf.elfLogFont.lfHeight = font->tm.tmHeight;
    elf.elfLogFont.lfWidth = font->tm.tmAveCharWidth;
    elf.elfLogFont.lfOutPrecision = OUT_STROKE_PRECIS;
    elf.elfLogFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    elf.elfLogFont.lfQuality = DRAFT_QUALITY;
    elf.elfLogFont.lfPitchAndFamily = ReportedPitchAndFamily(e);
    // For a built-in face the entry's own name is reported, not that of the face standing in for
    // it.
    CopyName(elf.elfFullName, e.face ? info.fullName : e.family);
    CopyName(elf.elfStyle, e.face ? info.style : u"Regular");
    CopyName(elf.elfScript, ScriptName(e.charset));
    NEWTEXTMETRICEXW ntm;
    // Copies just the TEXTMETRICW base; the ntm fields are set below. The character set is then
    // replaced, since one face can serve several and the entry says which is being reported.
    static_cast<TEXTMETRICW&>(ntm.ntmTm) = font->tm;
    ntm.ntmTm.tmCharSet = e.charset;
    // Regular is set only when neither italic nor bold applies: weight 400 italic gives NTM_ITALIC
    // alone, and weight 600 upright gives NTM_BOLD. A glyf table marks TrueType outlines; without
    // one the face counts as PostScript.
    ntm.ntmTm.ntmFlags = (info.italic ? NTM_ITALIC : 0) | (info.weight >= FW_SEMIBOLD ? NTM_BOLD : 0) |
                         (!info.italic && info.weight < FW_SEMIBOLD ? NTM_REGULAR : 0) |
                         (font->face->Sfnt().Has(Tag("glyf")) ? NTM_TT_OPENTYPE : NTM_PS_OPENTYPE);
    ntm.ntmTm.ntmSizeEM = static_cast<UINT>(upem);
    ntm.ntmTm.ntmCellHeight = static_cast<UINT>(font->face->Os2().usWinAscent + font->face->Os2().usWinDescent);
    // The average width is signed in the font, so a negative value is raised to 0 before the cast
    // could turn it into a huge one.
    ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(std::max<int>(font->face->Os2().xAvgCharWidth, 0));
    std::copy(std::begin(info.unicodeRanges), std::end(info.unicodeRanges), ntm.ntmFontSig.fsUsb);
    // Bit 31 of the first code page word is the symbol character set.
    ntm.ntmFontSig.fsCsb[0] = e.face ? info.codePages[0] : 0x80000000u;
    ntm.ntmFontSig.fsCsb[1] = e.face ? info.codePages[1] : 0;
    // Both pointers lead to the first members of larger local structures, so the callback can cast
    // them to the extended types but must copy what it wants to keep.
    result = proc(&elf.elfLogFont, &ntm.ntmTm, TRUETYPE_FONTTYPE, lParam);
    return result != 0;
}

// The entries to report: one per family (its regular face, first character set), or with a
// face name one per style of that family. Symbol, Wingdings and Monotype Sorts (the dingbats,
// which the other dingbats names stand for) are always there: drawn through our byte tables or
// the dingbats' metric-compatible face when no such face is installed.
std::vector<Entry> Entries(std::u16string_view faceName, BYTE charset) {
    std::vector<Entry> entries;
    auto faces = FontSet::Instance().Faces();
    for (const auto& face : faces) {
        // Names starting with "@" are the Windows convention for vertical-writing variants of a
        // family.
        if (face->family.empty() || face->family[0] == u'@')
            continue;
        if (!faceName.empty() && !SameFaceName(face->family, faceName))
            continue;
        if (!SupportsCharset(*face, charset))
            continue;
        // Without a face name, the first face in the set's order that supports the character set
        // stands for its family, so that order decides which style is reported.
        bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return SameFaceName(e.family, face->family); });
        if (known && faceName.empty())
            continue;
        BYTE reported = charset == DEFAULT_CHARSET ? FirstCharset(*face) : charset;
        entries.push_back({face->family, face, reported});
    }
    for (const char16_t* symbol : {u"Symbol", u"Wingdings", u"Monotype Sorts"}) {
        // Checked against the whole set, not the entries, so an installed Symbol that the
        // character set filter dropped is not replaced by the built-in one.
        bool installed = std::any_of(faces.begin(), faces.end(),
                                     [&](const auto& f) { return SameFaceName(f->family, symbol); });
        bool wanted = (faceName.empty() || SameFaceName(faceName, symbol)) &&
                      (charset == DEFAULT_CHARSET || charset == SYMBOL_CHARSET);
        if (!installed && wanted)
            entries.push_back({symbol, nullptr, SYMBOL_CHARSET});
    }
    // Sorted by code unit, so lower-case names follow upper-case ones. Styles of a named family
    // keep the set's order.
    if (faceName.empty())
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.family < b.family; });
    return entries;
}

// Returns the callback's last value, which is 0 if it stopped the run. With nothing to report the
// result stays 1, so 0 is left for a stop or a missing callback.
int Enumerate(std::u16string_view faceName, BYTE charset, FONTENUMPROCW proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int result = 1;
    for (const Entry& e : Entries(faceName, charset))
        if (!Report(e, proc, lParam, result))
            break;
    return result;
}

}  // namespace

}  // namespace platform::fonts

int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* logFont, FONTENUMPROCW proc, LPARAM lParam, DWORD flags) {
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::fonts::Enumerate(platform::fonts::FaceNameOf(*logFont), logFont->lfCharSet, proc, lParam);
}

// A null name becomes an empty one, which lists one face per family instead of the styles of one.
int EnumFontsW(HDC hdc, const char16_t* faceName, FONTENUMPROCW proc, LPARAM lParam) {
    return platform::fonts::Enumerate(faceName ? std::u16string_view(faceName) : std::u16string_view(),
                                      DEFAULT_CHARSET, proc, lParam);
}

// Returns the count from AddFile; the last error is set only when that is 0.
int AddFontResourceW(const char16_t* fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int added = platform::fonts::FontSet::Instance().AddFile(platform::nls::Utf16ToBytes(CP_UTF8, fileName));
    if (added == 0)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return added;
}

// A null name and a file that could not be removed both give ERROR_FILE_NOT_FOUND.
BOOL RemoveFontResourceW(const char16_t* fileName) {
    if (!fileName || !platform::fonts::FontSet::Instance().RemoveFile(platform::nls::Utf16ToBytes(CP_UTF8, fileName))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// Since nothing is realised here, the list can hold a family that the callback enumeration skips
// because its font fails to realise.
std::vector<FontFamilyEntry> ListFontFamilies(BYTE charset) {
    std::vector<FontFamilyEntry> families;
    for (const auto& e : platform::fonts::Entries({}, charset))
        families.push_back({e.family, e.charset, platform::fonts::ReportedPitchAndFamily(e)});
    return families;
}

// Gives one entry per face, not per file, so a path can appear more than once. Faces with no path
// are left out.
std::vector<FontFileEntry> ListFontFiles() {
    std::vector<FontFileEntry> files;
    for (const auto& face : platform::fonts::FontSet::Instance().Faces())
        if (!face->source.path.empty())
            files.push_back({face->source.path, face->family, face->weight, face->italic});
    return files;
}
