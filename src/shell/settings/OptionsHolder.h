// The options holder: chooses the settings storage, fills TOptions from it at start-up, writes
// the whole settings file anew at save time and pushes changed settings to the running windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "shell/settings/Options.h"
#include "shell/settings/SettingsStorage.h"
#include "shell/folders/FileList.h"

class TIniFile;

// Managers that keep their own sections in the settings file register here; the holder calls
// them at their place in the file. Not owned by the holder.
class TSettingsSectionOwner {
public:
    virtual ~TSettingsSectionOwner() = default;
    // Called by LoadAll only for owners whose sections it reads (the toolbar layouts); the
    // others read their settings from OpenStorage when they start.
    virtual void LoadSettings(TSettingsStorage& storage) { (void)storage; }
    virtual void SaveSettings(TSettingsStorage& writer) = 0;
};

// Where a registered owner's sections go, in file order. Owners of the slots inside "General"
// write their keys into that open section and open none of their own: a writer never reopens
// a section.
enum class SettingsSlot : int {
    HotKeys,        // inside "General", after InsPgNum
    FormatPalette,  // inside "General", after the per-document blobs
    ListGallery,    // inside "General"
    Toolbars,       // inside "General", last
    LangHistory,    // after "Print"
    AutoCorrect,    // after "Autocorrect"
    Hyphenation,    // after "DateTime"
    Sounds,         // after the hyphenation
    Count
};

// What the holder needs of the running program; the start-up plugs in the real windows, and
// tests leave the defaults (no windows).
class TOptionsHost {
public:
    virtual ~TOptionsHost() = default;
    // The main window's state (0 normal, 1 minimized, 2 maximized) and normal rectangle.
    virtual bool GetMainWindowPlacement(int& state, RECT& normal) { (void)state; (void)normal; return false; }
    virtual void SetMainWindowPlacement(int state, const RECT& normal) { (void)state; (void)normal; }
    virtual std::vector<RECT> MonitorRects();
    // 0 when the active document is not split, 1 side by side, 2 one above the other.
    virtual int ActiveDocumentSplit() { return 0; }
    // Whether new documents should open maximized; false when no document tells.
    virtual bool NewDocumentMaximized(bool& maximized) { (void)maximized; return false; }
    // The Vodedi Daru window (command 6400) is shown; false when unknown.
    virtual bool VodediDaruShown(bool& shown) { (void)shown; return false; }
    virtual int MouseMode() { return -1; }
    virtual void RunCommand(int command) { (void)command; }
    // A template of the templates folder exists.
    virtual bool TemplateExists(const std::u16string& name) { (void)name; return true; }
    // The documents to reopen at the next start, each already in relative form.
    virtual std::vector<std::u16string> OpenDocumentFiles() { return {}; }
    virtual std::u16string ActiveDocumentFile() { return {}; }
    virtual std::u16string ActiveProjectFile() { return {}; }
    // The Insert Symbol window's font, character and favourites, copied in before a save;
    // false when the window does not exist.
    virtual bool InsertSymbolState(std::u16string& font, std::int32_t& character, std::vector<std::string>& favourites) {
        (void)font; (void)character; (void)favourites;
        return false;
    }
    // Edit option bit 0, applied as soon as it is read.
    virtual void AcceptDroppedFiles(bool accept) { (void)accept; }
    // The steps of ApplyChanges that belong to running windows, in their order; the colour
    // scheme is also applied as soon as it is read.
    virtual void ApplyColorScheme(const std::string& scheme) { (void)scheme; }
    virtual void RefreshDocuments() {}
    // Keeps at most `count` clipboard history entries; 0 empties the history.
    virtual void TrimClipboardHistory(int count) { (void)count; }
    // Bars, layout, Control Board, toolbar drop-downs, command-bar band and spelling options.
    virtual void RefreshAfterOptionsChange() {}
};

// Command-line switches that decide what the holder reads and writes.
struct TOptionsSwitches {
    bool dontLoadSettings = false;
    bool dontSaveSettings = false;
    bool maximized = false;
    bool restored = false;
    bool printing = false;  // started to print (PrintTo)
    bool hasSettingsFileName = false;
    std::u16string settingsFileName;
    // Read from settingsFileName, saved as this copy's own settings file (a new install taking
    // over the settings of the copy that installed it).
    bool takeOverSettings = false;
};

// The five recent-items lists, in settings order.
enum RecentList : int { kDocPaths, kPicPaths, kRecentDocs, kInsertDocs, kInsertPics, kRecentListCount };
inline constexpr const char* kRecentListSections[kRecentListCount] = {"DocPaths", "PicPaths", "RecentDocs",
                                                                     "InsertDocs", "InsertPics"};

class TOptionsHolder {
public:
    TOptionsHolder();
    ~TOptionsHolder();
    TOptionsHolder(const TOptionsHolder&) = delete;
    TOptionsHolder& operator=(const TOptionsHolder&) = delete;

    TOptionsSwitches Switches;
    // Not owned; a default host stands in when none is set.
    void SetHost(TOptionsHost* host) { host_ = host; }
    TOptionsHost& Host();
    void Register(SettingsSlot slot, TSettingsSectionOwner* owner);
    void Unregister(SettingsSlot slot) { owners_[static_cast<int>(slot)] = nullptr; }

    // The storage in use, chosen on the first call; owned by the holder.
    TSettingsStorage& OpenStorage();
    // Drops the storage so the next OpenStorage chooses again.
    void CloseStorage();
    // Reads "LastRunVer" ("General", then "Internal").
    std::int32_t ReadSettingsVersion();
    void LoadAll(TOptions& options);
    // Writes every section to a new file. False when the file could not be written.
    bool SaveToIni(TOptions& options, const std::u16string& fileName);
    bool SaveAtExit(TOptions& options);
    void ApplyChanges(TOptions& options);
    // The editing options the document model follows program-wide (addresses as words).
    static void FollowEditOptions(const TOptions& options);
    void ApplyViewControls(TOptions& options, const std::array<std::uint8_t, 5>& controls);

    // The settings file to save to and to read without a switch.
    std::u16string SettingsFileName() const;
    // Errors shown to the user (an error box in the program; a list in tests).
    std::vector<std::u16string> Errors;

    bool Saving() const { return (flags_ & 1) != 0; }
    // Whether overused-words data has been asked for (the first request loads it); cleared
    // only when the loaded data is freed.
    bool OverusedWordsRequested() const { return (flags_ & 2) != 0; }
    void SetOverusedWordsRequested(bool requested) {
        flags_ = static_cast<std::uint8_t>(requested ? flags_ | 2 : flags_ & ~2);
    }
    std::int32_t PreviewZoomFactor = 100, PreviewZoomKind = 4;
    std::array<std::uint8_t, 5> NormalViewControls{0, 0, 3, 1, 0};
    std::array<std::uint8_t, 5> PreviewViewControls{0, 0, 2, 1, 3};
    // The record of print preview or of the normal views: rulers, scroll bars, status bar and
    // the mouse mode.
    std::array<std::uint8_t, 5>& ViewControlsFor(bool printPreview) {
        return printPreview ? PreviewViewControls : NormalViewControls;
    }
    const std::array<std::uint8_t, 5>& ViewControlsFor(bool printPreview) const {
        return printPreview ? PreviewViewControls : NormalViewControls;
    }
    int MainWindowState = 2;
    RECT MainWindowRect{};
    TFileList& Recent(int which) { return *recent_[static_cast<std::size_t>(which)]; }
    // The value stored under "ListGallery" in "General" of the storage, copied over when the
    // gallery document was never loaded.
    std::string StoredListGallery();

private:
    void LoadGeneral(TOptions& o, TSettingsStorage& s, bool old);
    void LoadDocumentSections(TOptions& o, TSettingsStorage& s, bool old);
    void LoadViewSections(TOptions& o, TSettingsStorage& s, bool old);
    void LoadFileSections(TOptions& o, TSettingsStorage& s, bool old);
    void LoadColorSections(TOptions& o, TSettingsStorage& s, bool old);
    void LoadMainWindow(TOptions& o, TSettingsStorage& s);
    void SaveGeneral(TOptions& o, TIniFile& w);
    void SaveDocumentSections(TOptions& o, TIniFile& w);
    void SaveFileSections(TOptions& o, TIniFile& w);
    void SaveColorSections(TOptions& o, TIniFile& w);
    void SaveOwner(SettingsSlot slot, TIniFile& w);

    std::uint8_t flags_ = 0;
    std::unique_ptr<TSettingsStorage> storage_;
    TOptionsHost* host_ = nullptr;
    std::unique_ptr<TOptionsHost> defaultHost_;
    std::array<TSettingsSectionOwner*, static_cast<int>(SettingsSlot::Count)> owners_{};
    std::array<std::unique_ptr<TFileList>, kRecentListCount> recent_;
};

TOptionsHolder& GetOptionsHolder();

// "_%dx%d" with the primary screen's size: each screen size keeps its own window placement.
std::string GetWindowKeySuffix();
// Settings of versions 1 to 40199999 are ANSI text in the user's default code page.
std::u16string DecodeSettingsText(const std::string& text, std::int32_t version);
// A path with a root stays; any other name is put after the user files folder.
std::u16string MakeAbsoluteToUserFolder(const std::u16string& name);

// The main window's rectangle: the stored one when its inner part, 100 pixels in from each
// side, meets a monitor; else the default placement on a W × H screen.
RECT PlaceMainWindow(const RECT& stored, const std::vector<RECT>& monitors, int screenWidth, int screenHeight);

// Control Board pages after loading: re-enables page 0 when all are disabled, moves the
// selection off disabled pages and settles the second board.
void NormalizeControlBoardPages(TOptions& options);
bool IsControlBoardPageShown(const TOptions& options, int position);

// The per-document blobs: the zlib-compressed form, and its reading. Entries of `WritingData`
// older than 180 days (counted from `today`), and entries whose file is gone, are dropped.
std::string EncodeDocBlob(std::vector<TDocBlobEntry>& entries, bool writingData, std::int32_t today);
std::vector<TDocBlobEntry> DecodeDocBlob(const std::vector<std::uint8_t>& compressed, bool writingData,
                                         std::int32_t version);
// Lists kept in one settings value, "||" between the items; an empty value is no item.
std::vector<std::string> SplitSettingsList(const std::string& text);
std::string JoinSettingsList(const std::vector<std::string>& parts);
// The "||" separators turned into CR LF line breaks.
std::string SettingsListToLines(const std::string& text);

// Front coding of one entry name against the previous one.
std::u16string FrontCode(const std::u16string& previous, const std::u16string& current);
