// The program-wide font manager: installed families, the document-font table that character
// format slot 0 indexes, aliases for faces that are not installed, and the cache of realised
// fonts (TSharedFont) and kerning tables that measuring and painting select. Also small font
// helpers: cmap coverage, Unicode blocks and a scan of installed font files.
//
// Main thread only. The current shared font and kerning table are program-wide state, so every
// measuring or painting routine calls SelectSharedFont before relying on them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/CodePages.h"
#include "model/FormatRecords.h"
#include "platform/GdiText.h"

class TStrings;
class TStringList;

namespace model {

// Character set argument meaning "whatever the font has".
inline constexpr std::int32_t kUnspecifiedCharset = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kNoUnicodeBlock = static_cast<std::int32_t>(0x80000000u);

struct TFontFamily {
    std::u16string name;
    BYTE charset = 0;
    BYTE pitchAndFamily = 0;
    bool registered = false;  // only while the table is reconciled with the families
};

struct TRegFont {
    bool installed = false;
    std::int32_t familyIndex = -1;
    std::int32_t fontKey = 0;
    std::u16string name;  // as registered: for a document font, the name the document used
    std::int32_t charset = 0;
    std::int32_t requestCharset = 0;
    // The pitch and family kind the document gave the font (LOGFONT bits: pitch in 0-1, kind in
    // 4-7), 0 when it gave none: a font missing here is replaced by one of its kind.
    BYTE pitchAndFamily = 0;
    // The UTF-16 codes the font covers, filled on first need by layout and font choice.
    std::vector<char16_t> coverage;
    bool coverageRead = false;
};

class TSharedFont {
public:
    TSharedFont() = default;
    ~TSharedFont();
    TSharedFont(const TSharedFont&) = delete;
    TSharedFont& operator=(const TSharedFont&) = delete;

    // The cache key: font index, height, bold, italic, strike, double strike, underline, scale.
    bool Matches(const CharFormat& format, int height) const;

    HFONT handle = nullptr;  // owned
    CharFormat keyFormat{};  // slot 1 holds the requested height
    TEXTMETRICW metrics;
    int belowBaseline = 0;   // tmDescent + tmExternalLeading
    int lineExtent = 0;      // belowBaseline + tmAscent
    std::array<int, 256> widths{};
    std::int32_t useCount = 0;
};

class TKerningPairs {
public:
    struct Run {
        std::int32_t first = 0;  // index of the run's first pair in pairs
        std::int32_t count = 0;
    };
    bool Matches(const CharFormat& format, int height) const;

    std::vector<KERNINGPAIR> pairs;  // only pairs whose codes are both below 256
    std::array<Run, 256> index{};
    CharFormat keyFormat{};
};

// Amount in logical units to add between first and second; 0 when the table has none.
int GetKerningAmount(const TKerningPairs* table, unsigned first, unsigned second);

// What the font manager needs from the shell: questions, messages and the redraw after a font
// change. Installed by start-up; without one, questions are answered yes and nothing is shown.
class IFontManagerHost {
public:
    virtual ~IFontManagerHost() = default;
    // Focuses control (when given) and asks the optional message 10, whose text (UTF-8) asks
    // whether to use a font that is not installed; false for No.
    virtual bool ConfirmUnavailableFont(const std::string& question, HWND control) = 0;
    // Focuses control (when given) and shows the information message (UTF-8).
    virtual void ReportBlankValue(const std::string& message, HWND control) = 0;
    // The system's font set changed: reformat every open document, refresh the symbol dialog.
    virtual void FontsChanged() = 0;
    // A new font handle value, for the encryption manager's entropy pool.
    virtual void AddEntropy(std::uintptr_t value) = 0;
};

struct FontManagerSetup {
    HDC screenDc = nullptr;   // not owned
    HDC measureDc = nullptr;  // not owned
    // Portable mode: the portable copy's folder, whose font files are added for this process.
    std::u16string portableFolder;
    std::int32_t defaultCharset = static_cast<std::int32_t>(DefaultCharset);  // of the user's locale
    std::vector<std::u16string> favouriteFonts{u"Arial", u"Times New Roman", u"Verdana"};
    bool favouritesOnly = false;  // the option "Use M&y Favorite Fonts only"
    IFontManagerHost* host = nullptr;  // not owned
    // Replace the system's enumeration (tests use a fixed family list); empty: enumerate.
    std::function<std::vector<TFontFamily>()> enumerateFamilies;
    // The vector fonts registered at start-up as (face, charset); empty: EnumFontsW.
    std::function<std::vector<std::pair<std::u16string, std::int32_t>>()> enumerateVectorFonts;
};

class TFontManager {
public:
    explicit TFontManager(FontManagerSetup setup);
    ~TFontManager();
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    std::int32_t FindOrAddDocFont(std::u16string_view name, std::int32_t charset, bool shorten);
    // Records the pitch and family kind a document's font table gives the entry at index (the
    // first kind given stays).
    void SetDocFontFamily(std::int32_t index, BYTE pitchAndFamily);
    std::int32_t GetDocFontForCharset(std::int32_t key, std::int32_t charset);
    std::int32_t FindInstalledFamily(std::u16string_view name) const;
    std::int32_t FindFamily(std::u16string_view name, bool shorten) const;
    std::int32_t FindDocFontByName(std::u16string_view name) const;
    std::u16string ResolveFontAlias(std::u16string_view name, bool onlyInstalled) const;
    // The name shown to the user and written to files.
    std::u16string GetFontName(std::int32_t index) const;
    std::int32_t GetFontKey(std::int32_t index) const;
    void ListFonts(TStrings& strings) const;
    bool SetFontByName(std::int32_t& index, std::u16string_view name, HWND control);
    void Refresh();

    void BuildLogFont(const CharFormat& format, LOGFONTW& font) const;
    // Makes the cached font for (format, height) current; with select, selects it into dc.
    TSharedFont* SelectSharedFont(const CharFormat& format, int height, bool noLearn, bool select, HDC dc);
    // The font for (format, height) must already be selected into dc.
    TKerningPairs* SelectKerningPairs(const CharFormat& format, int height, HDC dc);
    bool FontHasChar(std::u16string_view face, char16_t code) const;
    // The coverage list of a document font, read on first use.
    const std::vector<char16_t>& FontCoverage(std::int32_t index);
    // Sorts the shared-font cache, most used first (the main window's 15-second timer).
    void SortSharedFonts();

    TSharedFont* CurrentSharedFont() const { return current_; }
    // Forgets which font is current and where it was selected, so that the next selection
    // selects again (a preview paints into a device context that is about to go away).
    void ForgetCurrentFont();
    // Frees every realised font and kerning table, so that fonts made for a printer that went
    // away are never taken for the screen's (the names learned from the system stay).
    void ForgetSharedFonts();
    HDC CurrentFontDc() const { return currentDc_; }
    TKerningPairs* CurrentKerningPairs() const { return currentKerning_; }
    const std::u16string& FallbackFace() const { return fallbackFace_; }
    const std::u16string& SymbolFontName() const { return symbolFontName_; }

    std::int32_t ArialIndex() const { return arialIndex_; }
    std::int32_t TimesNewRomanIndex() const { return timesIndex_; }
    std::int32_t SymbolIndex() const { return symbolIndex_; }
    std::int32_t WingdingsIndex() const { return wingdingsIndex_; }
    const std::vector<TFontFamily>& Families() const { return families_; }
    const std::vector<std::unique_ptr<TRegFont>>& DocFonts() const { return docFonts_; }
    const TRegFont& DocFont(std::int32_t index) const { return *docFonts_[index]; }
    std::size_t SharedFontCount() const { return sharedFonts_.size(); }
    const std::vector<std::unique_ptr<TSharedFont>>& SharedFonts() const { return sharedFonts_; }
    std::vector<std::u16string>& FavouriteFonts() { return setup_.favouriteFonts; }
    void SetFavouritesOnly(bool only) { setup_.favouritesOnly = only; }
    bool FavouritesOnly() const { return setup_.favouritesOnly; }
    void SetHost(IFontManagerHost* host) { setup_.host = host; }

private:
    void AddPrivateFontFiles();
    void EnumerateFamilies();
    void ReconcileDocFonts();
    std::int32_t NewEntry(std::u16string_view name, std::int32_t family, std::int32_t key, std::int32_t charset);
    // FindOrAddDocFont without its remembered answers.
    std::int32_t SearchOrAddDocFont(std::u16string_view name, std::int32_t charset, bool shorten);
    std::unique_ptr<TSharedFont> CreateSharedFont(const CharFormat& format, bool noLearn, HDC dc, int height);
    const std::u16string* LearnedFace(std::u16string_view requested) const;
    void Learn(std::u16string_view requested, std::u16string_view given);
    void ClearCaches();

    FontManagerSetup setup_;
    std::vector<std::u16string> privateFontFiles_;
    std::vector<std::unique_ptr<TSharedFont>> sharedFonts_;  // most recently created first
    std::vector<std::u16string> learnedRequested_;
    std::vector<std::u16string> learnedGiven_;
    std::int32_t keyCounter_ = 0;
    std::int32_t arialIndex_ = -1;
    std::int32_t timesIndex_ = -1;
    std::int32_t symbolIndex_ = -1;
    std::int32_t wingdingsIndex_ = -1;
    std::vector<TFontFamily> families_;  // sorted by name, case ignored
    std::vector<std::unique_ptr<TRegFont>> docFonts_;
    // FindOrAddDocFont's answers by the name, character set and shortening asked for: every run
    // of text asks for its font, and each search compares names in the user's locale. Forgotten
    // whenever the document-font table or the installed families change.
    struct DocFontQuery {
        std::u16string name;
        std::int32_t charset;
        bool shorten;
        bool operator==(const DocFontQuery&) const = default;
    };
    struct DocFontQueryHash {
        std::size_t operator()(const DocFontQuery& q) const {
            return std::hash<std::u16string>()(q.name) * 31 + static_cast<std::size_t>(q.charset) * 2 + q.shorten;
        }
    };
    std::unordered_map<DocFontQuery, std::int32_t, DocFontQueryHash> docFontAnswers_;
    std::vector<std::unique_ptr<TKerningPairs>> kerning_;

    TSharedFont* current_ = nullptr;
    HDC currentDc_ = nullptr;
    TKerningPairs* currentKerning_ = nullptr;
    std::u16string fallbackFace_ = u"Arial";
    std::u16string symbolFontName_ = u"Symbol";
};

// The program-wide font manager, set by start-up; null before and after.
extern TFontManager* FontManager;

// Whether a document font (an index of the font table) has the symbol character set; false for
// a mixed or unknown index and without a font manager.
bool IsSymbolCharsetFont(std::int32_t font);

TSharedFont* SelectSharedFont(const CharFormat& format, int height, bool noLearn, bool select, HDC dc);
void BuildLogFont(const CharFormat& format, LOGFONTW& font);
// Higher use count first.
bool CompareSharedFontUse(const TSharedFont& a, const TSharedFont& b);

// The codes the font selected into dc covers, from its (3,0) or (3,1) format-4 cmap; without
// one, 32-127, 161-172 and 174-255. found tells whether the cmap was read.
void ReadFontCmapRanges(HDC dc, std::vector<char16_t>& codes, bool& found);

// Installed font files by family: names gets each family name with the index of its entry in
// files as object, files the file path with the style (bit 0 bold, bit 1 italic) as object.
// Every family ends with all four styles, missing ones taking the file of its lowest style.
// names ends sorted. Unreadable or damaged files are skipped.
void CollectFontFiles(TStringList& names, TStrings& files);
// The same over the given folder trees.
void CollectFontFilesIn(const std::vector<std::u16string>& folders, TStringList& names, TStrings& files);

struct UnicodeBlock {
    char16_t first;
    char16_t last;
    const char* name;
};
inline constexpr int kUnicodeBlockCount = 120;
const UnicodeBlock& UnicodeBlockAt(int row);
// Row of the block holding code, kNoUnicodeBlock when none does.
std::int32_t FindUnicodeBlock(std::uint32_t code);
inline bool IsPrivateUseChar(std::uint32_t code) { return code >= 0xE000 && code <= 0xF8FF; }

}  // namespace model
