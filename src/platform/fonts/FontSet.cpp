#include "platform/fonts/FontSet.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/Kernel.h"
#include "platform/fonts/FaceCache.h"
#include "platform/fonts/FaceData.h"
#include "platform/nls/CodePages.h"

namespace platform::fonts {

namespace {

// The fixed set of the headless world.
const char* const kHeadlessFolders[] = {
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/crosextra",
};

// Where the headless world finds the faces of other scripts when its own set lacks a character
// (fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji); they are never enumerated.
const char* const kHeadlessFallbackFolders[] = {
    "/usr/share/fonts/truetype/noto",
    "/usr/share/fonts/opentype/noto",
};

// Windows faces the documents and the interface ask for, served by faces of the headless set
// with the same metrics where one exists (Liberation, Carlito, Caladea), else a look-alike.
struct Alias {
    const char16_t* name;
    const char16_t* face;
};
const Alias kHeadlessAliases[] = {
    {u"Arial", u"Liberation Sans"},
    {u"Helvetica", u"Liberation Sans"},
    {u"Helv", u"Liberation Sans"},
    {u"Arial Unicode MS", u"Liberation Sans"},
    {u"Microsoft Sans Serif", u"Liberation Sans"},
    {u"MS Sans Serif", u"Liberation Sans"},
    {u"MS Shell Dlg", u"Liberation Sans"},
    {u"System", u"Liberation Sans"},
    {u"Calibri", u"Carlito"},
    {u"Tahoma", u"DejaVu Sans"},
    {u"Verdana", u"DejaVu Sans"},
    {u"Segoe UI", u"DejaVu Sans"},
    {u"MS Shell Dlg 2", u"DejaVu Sans"},
    {u"Times New Roman", u"Liberation Serif"},
    {u"Times", u"Liberation Serif"},
    {u"Tms Rmn", u"Liberation Serif"},
    {u"MS Serif", u"Liberation Serif"},
    {u"Cambria", u"Caladea"},
    {u"Georgia", u"DejaVu Serif"},
    {u"Courier New", u"Liberation Mono"},
    {u"Courier", u"Liberation Mono"},
    {u"Fixedsys", u"Liberation Mono"},
    {u"Terminal", u"Liberation Mono"},
    {u"Lucida Console", u"DejaVu Sans Mono"},
    {u"Consolas", u"DejaVu Sans Mono"},
};

// The Unicode face that draws the bytes of the symbol faces when those are not installed: it
// covers Greek, the mathematical operators, arrows, dingbats and geometric shapes.
constexpr const char16_t* kSymbolCarrier = u"DejaVu Sans";

// The private cache of the headless configuration, in the user's cache folder as fontconfig
// keeps its own.
std::string HeadlessCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/quillora/fontconfig";
    const char* home = std::getenv("HOME");
    return std::string(home && *home == '/' ? home : "/tmp") + "/.cache/quillora/fontconfig";
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A private configuration of the headless world over its fixed folders, plus the folders of
// other scripts' faces when withFallback; null when fontconfig cannot build it.
FcConfig* MakeHeadlessConfig(bool withFallback) {
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
    for (const char* folder : kHeadlessFolders)
        xml += "<dir>" + XmlEscaped(folder) + "</dir>";
    for (const char* folder : kHeadlessFallbackFolders)
        if (withFallback)
            xml += "<dir>" + XmlEscaped(folder) + "</dir>";
    xml += "<cachedir>" + XmlEscaped(HeadlessCacheFolder()) + "</cachedir></fontconfig>";
    FcConfig* c = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse) ||
        !FcConfigBuildFonts(c)) {
        FcConfigDestroy(c);
        return nullptr;
    }
    return c;
}

// The configuration of the current world; the headless one is private and never changes.
FcConfig* Config() {
    static FcConfig* config =
        CurrentFontWorld() == FontWorld::System ? FcInitLoadConfigAndFonts() : MakeHeadlessConfig(false);
    return config;
}

// The configuration fallback searches: the system world's own; for the headless world its
// fixed set plus the folders of other scripts' faces.
FcConfig* FallbackConfig() {
    if (CurrentFontWorld() == FontWorld::System)
        return Config();
    static FcConfig* config = MakeHeadlessConfig(true);
    return config;
}

// fontconfig's name for the generic family of a LOGFONT pitch and family.
const char* GenericFamily(BYTE pitchAndFamily) {
    BYTE kind = pitchAndFamily & 0xF0;
    if ((pitchAndFamily & 3) == FIXED_PITCH || kind == FF_MODERN)
        return "monospace";
    return kind == FF_ROMAN ? "serif" : "sans-serif";
}

std::vector<std::pair<std::string, int>> ListFiles() {
    std::vector<std::pair<std::string, int>> files;
    FcConfig* config = Config();
    if (!config)
        return files;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // Variable-font instances carry their number in the upper bits; take the base face.
            files.emplace_back(reinterpret_cast<const char*>(file), index & 0xFFFF);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// Built-in faces: the fixed-advance face of the headless world ("QUILLORABOX", "Quillora Box")
// and the symbol face menus and controls draw with ("MARLETT", "Marlett") in both worlds.
Bytes BuiltInFont(const char* name) {
    HRSRC res = FindResourceA(nullptr, name, RT_RCDATA);
    if (!res)
        return {};
    HGLOBAL data = LoadResource(nullptr, res);
    const void* p = LockResource(data);
    return p ? Bytes(static_cast<const std::uint8_t*>(p), SizeofResource(nullptr, res)) : Bytes{};
}

// Score of a face for a requested weight and slant; lower is better.
int StyleDistance(const FaceInfo& f, int weight, bool italic) {
    int d = std::abs(f.weight - weight);
    bool wantBold = weight >= FW_SEMIBOLD, isBold = f.weight >= FW_SEMIBOLD;
    if (wantBold != isBold)
        d += 2000;
    if (italic != f.italic)
        d += 1000;
    return d;
}

std::u16string DefaultFaceFor(BYTE pitchAndFamily) {
    BYTE family = pitchAndFamily & 0xF0;
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
        return u"Liberation Mono";
    if (family == FF_ROMAN)
        return u"Liberation Serif";
    return u"Liberation Sans";
}

}  // namespace

FontWorld CurrentFontWorld() {
    static const FontWorld world = [] {
        const char* backend = std::getenv("QUILLORA_BACKEND");
        if (backend && std::strcmp(backend, "headless") == 0)
            return FontWorld::Headless;
        if (backend && std::strcmp(backend, "x11") == 0)
            return FontWorld::System;
        const char* display = std::getenv("DISPLAY");
        return display && *display ? FontWorld::System : FontWorld::Headless;
    }();
    return world;
}

std::u16string WithoutCharsetSuffix(std::u16string_view face) {
    static constexpr std::u16string_view kSuffixes[] = {u" Cyr", u" CE", u" Greek", u" Tur", u" Baltic",
                                                        u" (Hebrew)", u" (Arabic)", u" (Vietnamese)"};
    for (const std::u16string_view suffix : kSuffixes)
        if (face.size() > suffix.size() && SameFaceName(face.substr(face.size() - suffix.size()), suffix))
            return std::u16string(face.substr(0, face.size() - suffix.size()));
    return std::u16string(face);
}

bool SameFaceName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::u16string FaceNameOf(const LOGFONTW& log) {
    std::u16string face;
    for (int i = 0; i < LF_FACESIZE && log.lfFaceName[i]; ++i)
        face += log.lfFaceName[i];
    // Leading and trailing spaces are not part of a face name.
    auto first = face.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    return face.substr(first, face.find_last_not_of(u' ') - first + 1);
}

std::vector<FaceInfo> ScanFaces(const FaceSource& source, Bytes bytes) {
    std::vector<FaceInfo> faces;
    int count = SfntFace::FaceCount(bytes);
    for (int i = 0; i < count; ++i) {
        auto sfnt = SfntFace::Open(bytes, i);
        if (!sfnt || !sfnt->Has(Tag("cmap")) || !sfnt->Has(Tag("hmtx")) || !sfnt->Has(Tag("head")))
            continue;
        FaceInfo info;
        info.source = source;
        info.source.index = i;
        Bytes name = sfnt->Table(Tag("name"));
        info.family = ReadName(name, 1);
        info.style = ReadName(name, 2);
        info.fullName = ReadName(name, 4);
        if (info.family.empty() || info.family[0] == u'@')
            continue;
        Os2Table os2 = ReadOs2(sfnt->Table(Tag("OS/2")));
        HeadTable head = ReadHead(sfnt->Table(Tag("head")));
        info.weight = os2.present ? std::clamp<int>(os2.usWeightClass, 1, 1000) : ((head.macStyle & 1) ? 700 : 400);
        info.italic = (os2.present && (os2.fsSelection & 1)) || (head.macStyle & 2);
        info.fixedPitch = ReadPost(sfnt->Table(Tag("post"))).isFixedPitch;
        std::copy(std::begin(os2.panose), std::end(os2.panose), info.panose);
        info.codePages[0] = os2.ulCodePageRange[0];
        info.codePages[1] = os2.ulCodePageRange[1];
        std::copy(std::begin(os2.ulUnicodeRange), std::end(os2.ulUnicodeRange), info.unicodeRanges);
        Cmap cmap = Cmap::Read(sfnt->Table(Tag("cmap")));
        info.symbolEncoded = cmap.HasSymbol() && !cmap.HasUnicode();
        faces.push_back(std::move(info));
    }
    return faces;
}

namespace {

// ulCodePageRange1 bits and the character sets Windows names for them, lowest bit first.
struct CharsetBit {
    int bit;
    BYTE charset;
};
constexpr CharsetBit kCharsetBits[] = {
    {0, ANSI_CHARSET},         {1, EASTEUROPE_CHARSET}, {2, RUSSIAN_CHARSET},   {3, GREEK_CHARSET},
    {4, TURKISH_CHARSET},      {5, HEBREW_CHARSET},     {6, ARABIC_CHARSET},    {7, BALTIC_CHARSET},
    {8, VIETNAMESE_CHARSET},   {16, THAI_CHARSET},      {17, SHIFTJIS_CHARSET}, {18, GB2312_CHARSET},
    {19, HANGUL_CHARSET},      {20, CHINESEBIG5_CHARSET}, {31, SYMBOL_CHARSET}};

}  // namespace

BYTE FirstCharset(const FaceInfo& face) {
    if (face.symbolEncoded)
        return SYMBOL_CHARSET;
    for (const auto& b : kCharsetBits)
        if (face.codePages[0] & (1u << b.bit))
            return b.charset;
    return face.codePages[0] == 0 ? ANSI_CHARSET : DEFAULT_CHARSET;
}

bool SupportsCharset(const FaceInfo& face, BYTE charset) {
    if (charset == DEFAULT_CHARSET || charset == FirstCharset(face))
        return true;
    for (const auto& b : kCharsetBits)
        if (b.charset == charset)
            return (face.codePages[0] >> b.bit) & 1;
    return false;
}

BYTE PitchAndFamilyOf(const FaceInfo& face) {
    BYTE pitch = face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    BYTE family = FF_DONTCARE;
    switch (face.panose[0]) {
    case 2:  // Latin text
        if (face.panose[3] == 9)
            family = FF_MODERN;
        else if (face.panose[1] >= 11 && face.panose[1] <= 13)
            family = FF_SWISS;
        else
            family = FF_ROMAN;
        break;
    case 3: family = FF_SCRIPT; break;
    case 4:
    case 5: family = FF_DECORATIVE; break;
    default: family = face.fixedPitch ? FF_MODERN : FF_DONTCARE; break;
    }
    return pitch | family;
}

FontSet& FontSet::Instance() {
    static FontSet* set = new FontSet;  // never destroyed: fonts may be used during exit
    return *set;
}

void FontSet::EnsureLoaded() {
    if (loaded_)
        return;
    loaded_ = true;
    std::vector<FaceInfo> all;
    // Mapping and parsing every installed font is a good part of a start: the faces come from
    // the store of earlier runs, and only files new or changed since are read.
    const auto listed = ListFiles();
    std::vector<std::string> paths;
    for (const auto& [path, index] : listed)
        if (paths.empty() || paths.back() != path)
            paths.push_back(path);
    const std::set<std::pair<std::string, int>> wanted(listed.begin(), listed.end());
    for (auto& face : ScanFontFiles(paths, FaceStorePath()).faces)
        if (wanted.count({face.source.path, face.source.index}))
            all.push_back(std::move(face));
    for (const char* name : {"QUILLORABOX", "MARLETT"}) {
        if (std::strcmp(name, "QUILLORABOX") == 0 && CurrentFontWorld() != FontWorld::Headless)
            continue;
        Bytes bytes = BuiltInFont(name);
        if (!bytes.empty())
            for (auto& face : ScanFaces(FaceSource{{}, 0, bytes}, bytes))
                all.push_back(std::move(face));
    }
    std::stable_sort(all.begin(), all.end(), [](const FaceInfo& a, const FaceInfo& b) {
        if (a.family != b.family)
            return a.family < b.family;
        if (a.italic != b.italic)
            return !a.italic;
        return std::abs(a.weight - 400) < std::abs(b.weight - 400);
    });
    for (auto& face : all)
        faces_.push_back(std::make_shared<const FaceInfo>(std::move(face)));
}

std::vector<std::shared_ptr<const FaceInfo>> FontSet::Faces() {
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    return faces_;
}

std::vector<std::shared_ptr<const FaceInfo>> FontSet::FamilyLocked(std::u16string_view family) const {
    std::vector<std::shared_ptr<const FaceInfo>> out;
    if (family.empty())
        return out;
    for (const auto& face : faces_)
        if (SameFaceName(face->family, family))
            out.push_back(face);
    return out;
}

std::vector<std::shared_ptr<const FaceInfo>> FontSet::Family(std::u16string_view family) {
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    return FamilyLocked(family);
}

std::u16string FontSet::SystemMatchFamily(const LOGFONTW& log, std::u16string_view face) const {
    FcConfig* config = Config();
    if (!config)
        return {};
    std::string name = nls::Utf16ToBytes(CP_UTF8, face);
    const char* generic = GenericFamily(log.lfPitchAndFamily);
    // The face first, then the generic family of its pitch and family for when it is unknown.
    FcPattern* pattern = FcPatternCreate();
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // A narrow face the set lacks is best served by a narrow face of a like family.
    for (const char* narrow : {"Narrow", "Condensed"})
        if (name.find(narrow) != std::string::npos) {
            FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_CONDENSED);
            break;
        }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::u16string family;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            for (const auto& f : faces_)
                if (f->source.path == reinterpret_cast<const char*>(file) && f->source.index == (index & 0xFFFF))
                    family = f->family;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

FontMatch FontSet::Match(const LOGFONTW& log) {
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    FontMatch m;
    std::u16string face = FaceNameOf(log);
    auto family = FamilyLocked(face);
    bool standIn = false;  // a symbol face served by another: reported under its own name
    if (family.empty()) {
        m.symbolMap = SymbolMapForFace(face);
        standIn = m.symbolMap != SymbolMap::None;
        // The face with the same glyphs in the same places draws the bytes at the author's
        // widths, each byte its own code.
        if (standIn && !MetricSymbolFace(m.symbolMap).empty()) {
            family = FamilyLocked(MetricSymbolFace(m.symbolMap));
            if (!family.empty())
                m.symbolMap = SymbolMap::Own;
        }
        if (standIn && family.empty()) {
            family = FamilyLocked(kSymbolCarrier);
            if (family.empty() && CurrentFontWorld() == FontWorld::System)
                family = FamilyLocked(SystemMatchFamily(log, kSymbolCarrier));
        }
    }
    if (family.empty() && !standIn) {
        // "Times New Roman Cyr" and its kin are one face's character sets under names of their
        // own: they are that face wherever the set lacks them.
        const std::u16string base = WithoutCharsetSuffix(face);
        if (base.size() != face.size()) {
            face = base;
            family = FamilyLocked(face);
        }
    }
    if (family.empty() && !standIn) {
        std::u16string wanted = face.empty() ? DefaultFaceFor(log.lfPitchAndFamily) : face;
        if (CurrentFontWorld() == FontWorld::System) {
            family = FamilyLocked(SystemMatchFamily(log, face));
        } else {
            for (const auto& alias : kHeadlessAliases)
                if (SameFaceName(wanted, alias.name))
                    family = FamilyLocked(alias.face);
        }
        if (family.empty())
            family = FamilyLocked(DefaultFaceFor(log.lfPitchAndFamily));
        if (family.empty() && !faces_.empty())
            family = FamilyLocked(faces_.front()->family);
    }
    if (family.empty())
        return m;
    int weight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : log.lfWeight;
    bool italic = log.lfItalic != 0;
    m.face = *std::min_element(family.begin(), family.end(), [&](const auto& a, const auto& b) {
        return StyleDistance(*a, weight, italic) < StyleDistance(*b, weight, italic);
    });
    m.syntheticBold = weight >= FW_SEMIBOLD && m.face->weight < FW_SEMIBOLD;
    m.syntheticItalic = italic && !m.face->italic;
    m.reportedFace = standIn ? face : m.face->family;
    return m;
}

int FontSet::AddFile(const std::string& path) {
    auto bytes = FontBytes::Map(path);
    if (!bytes)
        return 0;
    auto scanned = ScanFaces(FaceSource{path, -1, {}}, bytes->Data());
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    int added = 0;
    for (auto& face : scanned) {
        bool known = std::any_of(faces_.begin(), faces_.end(), [&](const auto& f) { return f->source == face.source; });
        if (known)
            continue;
        face.added = true;
        faces_.push_back(std::make_shared<const FaceInfo>(std::move(face)));
        ++added;
    }
    if (added) {
        // Keep the family order of the set: stable by family name.
        std::stable_sort(faces_.begin(), faces_.end(), [](const auto& a, const auto& b) { return a->family < b->family; });
        ++generation_;
    }
    return added;
}

bool FontSet::RemoveFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    auto before = faces_.size();
    faces_.erase(std::remove_if(faces_.begin(), faces_.end(),
                                [&](const auto& f) { return f->added && f->source.path == path; }),
                 faces_.end());
    if (faces_.size() == before)
        return false;
    ++generation_;
    return true;
}

std::uint64_t FontSet::Generation() {
    std::lock_guard lock(mutex_);
    return generation_;
}

namespace {

// The faces a fallback request may draw from, in fontconfig's order for the family, its generic
// kind, weight, slant and colour, each with the characters it maps.
struct FallbackCandidate {
    FaceSource source;
    FcCharSet* charset = nullptr;  // a reference of our own
};

class FallbackOrder {
public:
    FallbackOrder() = default;
    FallbackOrder(const FallbackOrder&) = delete;
    FallbackOrder& operator=(const FallbackOrder&) = delete;
    ~FallbackOrder() {
        for (auto& candidate : candidates)
            FcCharSetDestroy(candidate.charset);
    }
    std::vector<FallbackCandidate> candidates;
};

// One sort of the whole set per request: a sort that names the character as well puts the faces
// that have it first and leaves the others in the same order, so the first face of this list
// that has a character is the one that sort would give.
std::unique_ptr<FallbackOrder> SortForFallback(FcConfig* config, std::u16string_view family, BYTE pitchAndFamily,
                                               bool bold, bool italic, bool colour) {
    auto order = std::make_unique<FallbackOrder>();
    FcPattern* pattern = FcPatternCreate();
    std::string name = nls::Utf16ToBytes(CP_UTF8, family);
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // The headless configuration knows no generic names: its own face of the kind stands for it.
    if (CurrentFontWorld() == FontWorld::Headless) {
        const std::string kind = nls::Utf16ToBytes(CP_UTF8, DefaultFaceFor(pitchAndFamily));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kind.c_str()));
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(pitchAndFamily)));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (colour)
        FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        order->candidates.push_back({FaceSource{reinterpret_cast<const char*>(file), index & 0xFFFF, {}}, FcCharSetCopy(has)});
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return order;
}

}  // namespace

std::shared_ptr<const FaceSource> FallbackFace(char32_t c, std::u16string_view family, BYTE pitchAndFamily, int weight,
                                               bool italic) {
    using Request = std::tuple<std::u16string, BYTE, bool, bool, bool>;
    static std::mutex mutex;
    static std::map<Request, std::unique_ptr<FallbackOrder>> orders;
    static std::map<std::pair<char32_t, Request>, std::shared_ptr<const FaceSource>> known;
    const bool bold = weight >= FW_SEMIBOLD;
    // Characters shown as emoji by default come from a colour face when there is one, so that a
    // sequence (a hand and its skin tone) stays in one face.
    const bool colour = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
    Request request{std::u16string(family), static_cast<BYTE>(pitchAndFamily & 0xF3), bold, italic, colour};
    std::lock_guard lock(mutex);
    auto key = std::make_pair(c, request);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    FcConfig* config = FallbackConfig();
    if (!config)
        return nullptr;
    auto sorted = orders.find(request);
    if (sorted == orders.end()) {
        // Documents ask for few faces; a long session's requests stay bounded all the same.
        if (orders.size() >= 256) {
            orders.clear();
            known.clear();
        }
        sorted = orders.emplace(request, SortForFallback(config, family, pitchAndFamily, bold, italic, colour)).first;
    }
    const auto& order = sorted->second;
    std::shared_ptr<const FaceSource> found;
    for (const auto& candidate : order->candidates)
        if (FcCharSetHasChar(candidate.charset, c)) {
            found = std::make_shared<const FaceSource>(candidate.source);
            break;
        }
    // Documents use few scripts; the answers of a long session stay small, but are bounded.
    if (known.size() > 65536)
        known.clear();
    known.emplace(std::move(key), found);
    return found;
}

}  // namespace platform::fonts
