// The program's settings record. Every member stands for one key of the settings file
// "Quillora.ini"; TOptionsHolder loads and saves it. Texts are UTF-16 unless held as std::string,
// which marks an 8-bit (UTF-8) value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/DateFormats.h"

struct TOptions;

// An owned object copied with its owner: copies of the owner get copies of the object.
template <class T>
class TCopiedPtr : public std::unique_ptr<T> {
public:
    TCopiedPtr() = default;
    TCopiedPtr(std::unique_ptr<T> p) : std::unique_ptr<T>(std::move(p)) {}
    TCopiedPtr(const TCopiedPtr& other) : std::unique_ptr<T>(other ? std::make_unique<T>(*other) : nullptr) {}
    TCopiedPtr(TCopiedPtr&&) = default;
    TCopiedPtr& operator=(const TCopiedPtr& other) {
        if (this != &other)
            this->reset(other ? new T(*other) : nullptr);
        return *this;
    }
    TCopiedPtr& operator=(TCopiedPtr&&) = default;
    TCopiedPtr& operator=(std::unique_ptr<T> p) {
        std::unique_ptr<T>::operator=(std::move(p));
        return *this;
    }
};

// The running version, written as "LastRunVer" by every save.
inline constexpr std::int32_t kRunningSettingsVersion = 40202002;
// Settings written by this version or earlier keep the old layout (sections, separate keys).
inline constexpr std::int32_t kLastOldSettingsVersion = 40200003;
// Marker of an integer read with no usable value.
inline constexpr std::int32_t kNoValue = INT32_MIN;
inline constexpr std::size_t kOptMsgsSize = 55;
// Shape properties of a new horizontal line.
inline constexpr char kDefaultHRProps[] = "{\\sp{\\sn fillColor}{\\sv 8421504}}{\\sp{\\sn alignHR}{\\sv 1}}";

// Formats offered for saving a selection and for new documents, by their settings names.
enum TDocFormat : int { kFmtRTF, kFmtDOC, kFmtDOCX, kFmtODT, kFmtCOD, kFmtWRI, kFmtTXT, kDocFormatCount };
const char* DocFormatName(int format);
// An unknown name gives RTF.
int DocFormatFromName(const std::string& name);

inline constexpr const char* kTemplateKeys[5] = {"Template_RTF", "Template_DOC", "Template_DOCX", "Template_COD",
                                                "Template_TXT"};
inline constexpr char16_t kPlainTemplate[] = u"Plain.rtf";
// The default template of each format of kTemplateKeys.
inline constexpr const char16_t* kDefaultTemplates[5] = {u"Normal.rtf", u"Normal.rtf", u"Normal.rtf", u"Normal.rtf",
                                                         kPlainTemplate};
inline constexpr char kDefaultFavFonts[] = "Arial||Times New Roman||Verdana";
inline constexpr const char* kEbookMarginKeys[4] = {"EbookMargL", "EbookMargR", "EbookMargT", "EbookMargB"};

struct TUserColorScheme {
    std::u16string name;
    std::string data;  // the scheme's own text form
};

// One per-document record of the writing statistics or the eBook metadata.
struct TDocBlobEntry {
    std::u16string path;  // absolute, or "Vodedi Daru"
    std::string data;     // 12 bytes for the writing statistics; the metadata for eBooks
};
inline constexpr char16_t kVodediDaruName[] = u"Vodedi Daru";

// Day numbers of the settings: year × 365 + month × 31 + day.
std::int32_t SettingsDayNumber(int year, int month, int day);
std::int32_t TodayDayNumber();

const std::vector<std::int32_t>& DefaultFontSizes();
// Sorted, without repeats and without sizes outside 2-2000; the default list when that
// leaves nothing.
std::vector<std::int32_t> NormalizeFontSizes(std::vector<std::int32_t> sizes);
// The built-in palette of 72 colours (without the automatic entry).
const std::vector<std::uint32_t>& BuiltInPalette();
inline constexpr std::uint32_t kAutomaticColor = 0xFF000000;
const std::vector<std::u16string>& BuiltInAutoCorrectExtensions();
// The value of "BookletSize" as kept: INT32_MAX (no fixed size) or a multiple of 4 up to 64.
std::int32_t NormalizeBookletSize(std::int32_t value);
// Each 16-bit half of "OpenDlgSize" is a percentage of the screen kept between a usable
// minimum and 95.
std::int32_t NormalizeOpenDlgSize(std::int32_t value);

// The remembered answer of optional message `index` (0-54): its byte has bit 7 set and the
// button's bit number in the low bits. Only a button of `buttons` (the message's set: 1 Yes,
// 2 No, 4 OK, 8 Cancel, ... 1024 Help) counts; anything else means the message is shown.
bool RememberedAnswer(const TOptions& options, int index, unsigned buttons, int& result);

// Control Board pages: positions 0-10 and the ids stored in the settings.
int ControlBoardPageId(int position);
int ControlBoardPagePosition(int id);  // an unknown id gives 0

struct TOptions {
    TOptions();
    // The bare record: member initialisers only, no look-ups.
    explicit TOptions(int) {}
    TOptions(TOptions&&) = default;
    TOptions& operator=(TOptions&&) = default;
    // A complete copy: texts, lists and the date and time formats duplicated.
    TOptions(const TOptions&) = default;
    TOptions& operator=(const TOptions&) = default;
    // Every member back to its default; `screenWidth`/`screenHeight` and the user's language
    // pick the defaults that depend on them.
    void SetDefaults();

    std::int32_t LastRunVer = 0;

    // "General"
    std::int32_t RunCount = 0;
    std::int32_t LastChkForUpd = 0;
    std::uint32_t GeneralFlags = 0x250139F0;
    // The update site's host name and the help pages' base address (https:// or file://); empty
    // leaves the update check and help unavailable.
    std::u16string UpdateHost;
    std::u16string HelpBase;
    // The addresses of the Help menu's web pages (home site, news, the program's Facebook,
    // Twitter and YouTube pages, tips); empty ones are derived from the update host and the
    // help base where they can be.
    std::array<std::u16string, 6> WebPages;
    static constexpr const char* kWebPageKeys[6] = {"HomePage",    "NewsPage",    "FacebookPage",
                                                    "TwitterPage", "YouTubePage", "TipsPage"};
    std::array<std::uint8_t, 2> DlgPreviews{1, 2};
    std::int32_t OpenDlgSize = 0x004B004B;
    std::u16string FavSubfolder;
    int SaveSelAsFmt = kFmtRTF;
    std::array<std::uint8_t, 4> OSDlgData{8, 7, 1, 3};
    std::string SavePicTmplt = "Picture%s%s";
    std::u16string DocTemplate;
    std::u16string ImportStylesFile;
    std::array<std::uint8_t, 2> CBCats{255, 255};
    std::u16string InsSymbolFont;
    std::int32_t InsSymbolChar = 32;
    std::int32_t FntScale = 200;
    std::int32_t PasteSpecFmt = 0;
    std::int32_t HiliteCol = 0x00FFFF;
    std::int32_t FontCol = 0x0000FF;
    std::u16string IndexInstr = u"INDEX";
    std::int32_t DefBulList = 0, DefNumList = 0, DefOutlList = 0;
    std::u16string LastBulPic;
    int NoteKind = 1;  // 1 or 2
    std::u16string FtnCustomMarkFont = u"Wingdings";
    std::int32_t FtnCustMarkSymb = 0xF081;
    std::int32_t FtnCustomMarkLang = 0;
    std::vector<std::uint8_t> OptMsgs = std::vector<std::uint8_t>(kOptMsgsSize);
    std::int32_t SideBySideZoom = 100;
    std::int32_t SideBySideZoomKind = 2;
    std::int32_t NavObjType = 4;
    std::array<std::uint8_t, 3> TblData{5, 2, 1};
    std::int32_t InsTableRows = 5;
    std::int32_t TableToTextCellSep = 2;
    std::int32_t WritingTarget = 500;
    std::int32_t WritingTargetType = 2;
    std::string HRProps = kDefaultHRProps;
    std::array<std::uint8_t, 8> DropCapProps{1, 3, 0, 0, 0, 0, 0, 0};
    std::u16string DropCapFont;
    std::string SavedSearches;
    std::int32_t Measurements = 0;
    std::int32_t Histories = 10;
    std::vector<std::int32_t> FontSizes;
    std::u16string UsrName;
    std::uint32_t SCFlags = 0x01F0;
    std::array<std::uint8_t, 3> InsPgNum{1, 2, 1};
    std::vector<std::string> FavFonts;    // kept sorted
    std::vector<std::string> FavSymbols;  // font name, TAB, decimal character code

    // "DefDocTemplates": RTF, DOC, DOCX, COD, TXT, under the keys of kTemplateKeys.
    int DefDocFmt = kFmtRTF;
    std::array<std::u16string, 5> Templates;

    // "TOC"
    std::array<std::uint8_t, 4> TocFlags{1, 1, 3, 1};
    std::int32_t TocTabLeader = 1;
    std::u16string TocTitle = u"Table Of Contents";
    std::u16string TocTemplate;

    // "Envelopes" (twips)
    std::u16string LastAddrBook, LastAddr, CSVNames, RetAddr;
    std::string CSVTemplate, AddrFont;
    std::array<std::uint8_t, 3> EnvFlags{0, 5, 0};
    std::int32_t EnvWidth = 9360, EnvHeight = 5220;
    std::int32_t DALeft = 4000, DATop = 5000, RALeft = 1000, RATop = 1000;

    // "NewDocParams"
    bool NewDocMaximize = true;
    std::int32_t NewDocIndex = 1;
    std::int32_t ViewMode = 0, ViewModeTXT = 2;

    // "FindReplace": top first.
    std::int32_t FindReplaceSize = 0, FindTextFlags = 0;
    std::vector<std::u16string> FindHistory, ReplaceHistory;

    // "View"
    std::uint32_t ViewFlags = 0x2326;
    std::int32_t SpecSymbTypesEx = 255, FldShading = 2;
    std::array<std::uint8_t, 3> Toolbars{1, 0, 0};
    std::array<std::uint8_t, 3> DocBar{1, 2, 1};
    std::int32_t DocBarWidth = 170;
    std::int32_t SBarPanels3 = 0x7C075;
    std::array<std::uint8_t, 2> ControlBoard{1, 0};  // shown; alignment (2 = both sides)
    std::int32_t CBWidth[2] = {0, 0};
    std::int32_t CBPage[2] = {0, 0};        // selected page positions
    std::uint32_t DisabledCBPages = 0;      // one bit per page position
    std::uint32_t SecondBoardPages = 0;     // one bit per page position
    std::int32_t DocMapLvls = 8, LstManShowLists = 3;
    std::int32_t FSGUI = 128;
    std::int32_t DefZoom = 0;
    std::int32_t Spotlight = 201;
    std::int32_t SpotlightH = 72;
    // Horizontal ruler, vertical ruler, scroll bars, status bar, as applied to normal views.
    std::array<std::uint8_t, 4> ViewControls{0, 0, 3, 1};

    // "Edit"
    std::uint32_t EditFlags = 0x2095BF;
    std::int32_t HLinkULine = 1, HLinkColor = 0xFF0000;
    std::int32_t PowerTypeSuggAddedLength = 2;
    std::array<std::uint8_t, 4> CaretFlags{0, 0, 5, 1};
    std::int32_t CaretCol = 0, CaretOvrCol = 0x0000FF, CaretIndCol = 0x00FF00;

    // "LoadSave"
    std::uint32_t LoadSaveFlags = 0x5AB3;
    std::u16string DocsToReload, ReloadDocToActivate;
    std::array<std::u16string, 6> Paths;  // the last-used folders, expanded
    std::u16string BackupFolder;
    std::int32_t BackupMaxFiles = 5, BackupMinDiff = 2, BackupAutoRemoveAfter = 120;
    std::int32_t AutoSave = 3, ReuseEncPass = 0, EbookMargUnit = 2;
    std::array<std::string, 4> EbookMarg{"0.5", "0.5", "0.5", "0.5"};  // left, right, top, bottom
    std::int32_t EbookFntSave = 1;
    std::u16string EbookFntEmbedEx;
    bool EbookForceManualLists = false, Ebook300KB = true;
    std::string KindlegenCmdline = "\"%1\"";
    std::u16string EbookLastSavedDoc;
    std::string BatConvDestFmt;
    std::int32_t TxtEncoding = -1, TxtLineEnd = 2;

    // "Print"
    std::int32_t PrintFlags = 5;
    std::u16string PrnDuplexInfoEx;
    std::int32_t BookletSize = INT32_MAX;

    // "ColorScheme"
    std::string Colors2;
    std::vector<std::uint32_t> ColPal;  // the automatic colour first
    std::int32_t MoreCols = 0;
    std::array<std::uint8_t, 64> ColDlgCustCols{};
    std::vector<TUserColorScheme> UserSchemes;

    // "Autocorrect"
    std::int32_t AutocorrectFlags = 0x1BFF;
    std::vector<std::u16string> AutoCorrectFileExts;  // sorted
    std::vector<std::string> TopLevelDomains;         // sorted, never stored

    // "SaveAsWeb"
    bool SepFldr = true;
    std::int32_t BkClr = kNoValue;
    std::u16string BkImg;

    // "ClipLib"
    std::int32_t ClipLibFlags = 3;
    std::u16string RecentClip, AddTextClipRecentFolder, AddGraphicClipRecentFolder = u"Images";

    // "DateTime"
    std::int32_t LastUsedDateTimeCaseFormat = 0;
    bool UpdDtTm = false;
    TCopiedPtr<TDateTimeFormatInfo> DateTimeInfo;

    // "OverusedWords"
    std::int32_t OWFlags = 91, OWMinDistance = 15, OWSentSize = 25;
    std::vector<std::uint8_t> OWCustomData;
    bool OWCustomDataRead = false;

    // Per-document blobs in path order.
    std::vector<TDocBlobEntry> WritingData, EbookMeta;

    // Folders derived from the user files folder.
    std::u16string FavoritesFolder, AddressBooksFolder, ClipLibraryFolder;

    // Screen facts the defaults depend on, taken when the defaults are set.
    int ScreenWidth = 1024, ScreenHeight = 768;
};

// The clipboard format id of "Rich Text Format", set by the clipboard manager when it registers
// its formats; the default of "PasteSpecFmt".
void SetRichTextClipboardFormat(std::int32_t id);

// The program-wide record.
TOptions& Options();
