#include "shell/settings/OptionsHolder.h"

#include <algorithm>
#include <cstdio>

#include "framework/CodePages.h"
#include "framework/base/NumberTexts.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/Nls.h"
#include "platform/User.h"
#include "model/TextExtraction.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/OptionBits.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/startup/CommandLine.h"

namespace {

constexpr char kRegistryPrefix[] = "\\Software\\Quillora Word Processor\\";
constexpr char kOldInternalSection[] = "\\Software\\Quillora Word Processor\\Internal";

// Indexed by the same list numbers as kRecentListSections; LoadFileSections picks one table or the
// other, so the two must keep the same order.
const char* const kOldRecentSections[kRecentListCount] = {"OpenDoc_Files", "InsertPicture_Folders", "RecentDocs",
                                                           "InsertDoc_Files", "InsertPicture_Files"};

// Byte groups pack their per-byte limits into one integer, byte 0 lowest.
constexpr std::int32_t Pack(int b0, int b1 = 0, int b2 = 0, int b3 = 0) {
    // Pack(1, 4, 1) gives 0x010401: 1 in byte 0, 4 in byte 1, 1 in byte 2 and 0 in the unused top
    // byte.
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// Reads one stored integer into up to four separate bytes, each with its own limits taken from the
// same byte of min, max and def. The order here is lowest, highest, default, while ReadInteger
// takes lowest, default, highest; mixing them up still compiles.
template <std::size_t N>
void ReadGroup(TSettingsStorage& s, const std::string& name, std::array<std::uint8_t, N>& bytes, std::int32_t min,
               std::int32_t max, std::int32_t def) {
    // Places beyond N stay null, which tells ReadByteGroup that the group has no such byte. N must
    // not exceed 4, the size of this array.
    std::uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    for (std::size_t i = 0; i < N; ++i)
        p[i] = &bytes[i];
    s.ReadByteGroup(name, p[0], p[1], p[2], p[3], min, max, def);
}

// A missing key is read as an empty string and goes through the same decoding as a stored path.
std::u16string ReadPath(TSettingsStorage& s, const std::string& name) {
    return DecodeStoredPath(s.ReadWideString(name, u""));
}

// Bits of page positions from a set of page ids, and back.
std::uint32_t PositionsFromIds(std::uint32_t ids) {
    std::uint32_t positions = 0;
    // Moves each bit to the place its page has now: if page id 3 sits at position 5, bit 3 becomes
    // bit 5. Bits from 11 up are dropped, as there are 11 pages.
    for (int id = 0; id < 11; ++id)
        if (ids & (1u << id))
            positions |= 1u << ControlBoardPagePosition(id);
    return positions;
}

// Adds nothing to the base class; it gives Host() something to create when no host was set.
class TDefaultOptionsHost : public TOptionsHost {};

}  // namespace

std::vector<RECT> TOptionsHost::MonitorRects() {
    std::vector<RECT> rects;
    // EnumDisplayMonitors calls back before it returns, so passing the address of the local vector
    // through LPARAM is valid. Returning TRUE keeps the enumeration going to the next monitor.
    EnumDisplayMonitors(nullptr, nullptr,
                        [](HMONITOR, HDC, RECT* rect, LPARAM data) -> BOOL {
                            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

// The two path lists hold folders and the remaining lists hold files. Each list exists from here
// on, so Recent() can be used before anything is loaded.
TOptionsHolder::TOptionsHolder() {
    for (int i = 0; i < kRecentListCount; ++i)
        recent_[static_cast<std::size_t>(i)] =
            std::make_unique<TFileList>(i == kDocPaths || i == kPicPaths ? TFileList::kFolders : TFileList::kFiles);
}

TOptionsHolder::~TOptionsHolder() = default;

// Callers need no null check: without a host that was set, a default one is made on the first call
// and kept. A host set later takes precedence over it.
TOptionsHost& TOptionsHolder::Host() {
    if (host_)
        return *host_;
    if (!defaultHost_)
        defaultHost_ = std::make_unique<TDefaultOptionsHost>();
    return *defaultHost_;
}

// Keeps a plain pointer without taking ownership, so the owner must outlive its use here. A second
// registration for the same slot replaces the first.
void TOptionsHolder::Register(SettingsSlot slot, TSettingsSectionOwner* owner) {
    owners_[static_cast<int>(slot)] = owner;
}

// The default name alone (as the restart to factory settings passes it) is the default file.
std::u16string TOptionsHolder::SettingsFileName() const {
    // A switch naming work.ini gives work.ini in the user files folder, by way of
    // MakeAbsoluteToUserFolder.
    if (Switches.hasSettingsFileName && Switches.settingsFileName != kSettingsFileLeaf)
        return MakeAbsoluteToUserFolder(Switches.settingsFileName);
    return DefaultSettingsFile();
}

// Chooses the source once and returns the same storage until CloseStorage. The order is: nothing
// at all if loading is switched off, then the settings file, then the registry for an installed
// copy, then an empty storage. Callers also share the current section, so a method that opens a
// section changes it for whoever reads next.
TSettingsStorage& TOptionsHolder::OpenStorage() {
    if (storage_)
        return *storage_;
    // Tested before any file name is worked out, so neither a file nor the registry is touched,
    // and no error is reported for a missing file.
    if (Switches.dontLoadSettings) {
        storage_ = std::make_unique<TSettingsStorage>();
        return *storage_;
    }
    std::u16string fileName = SettingsFileName();
    bool exists = FileExistsW(fileName);
    // Settings an earlier version kept among the user's files are read from there once; the
    // next save writes them to their own place.
    if (!exists && fileName == DefaultSettingsFile() && FileExistsW(LegacySettingsFile())) {
        fileName = LegacySettingsFile();
        exists = true;
    }
    // Only a file the user asked for by switch is worth a message; a missing default file is
    // normal on a first run. The message is collected in Errors and loading goes on with the next
    // source.
    if (!exists && Switches.hasSettingsFileName) {
        char text[1024];
        std::snprintf(text, sizeof text, "Cannot open file \"%s\".", WideToUtf8(fileName).c_str());
        Errors.push_back(Utf8ToWide(text));
    }
    if (exists) {
        // Files written before the ini form kept the registry's key paths as section names.
        auto ini = std::make_unique<TIniFile>(fileName, true, false);
        // The prefix lets the loaders below use short section names such as "General" for both
        // forms of the file.
        if (ini->SectionExists(kOldInternalSection))
            ini->PushKeyPrefix(kRegistryPrefix);
        storage_ = std::move(ini);
    } else if (IsPortableCopy()) {
        // A portable copy never reads settings of an installed one.
        storage_ = std::make_unique<TSettingsStorage>();
    } else {
        auto registry = std::make_unique<TRegistryEx>();
        // The registry is used only if the program's key is there; otherwise an empty storage
        // takes its place and the defaults apply.
        if (registry->SectionExists(kRegistryPrefix)) {
            registry->PushKeyPrefix(kRegistryPrefix);
            storage_ = std::move(registry);
        } else {
            storage_ = std::make_unique<TSettingsStorage>();
        }
    }
    return *storage_;
}

// References obtained from OpenStorage are invalid after this. The next OpenStorage chooses the
// source again, so it can pick up a file that has appeared since.
void TOptionsHolder::CloseStorage() { storage_.reset(); }

// Looks in "General" first and then in "Internal", where old settings kept the number. The result
// is 0 if neither has it. The section tried last stays open, so callers must open their own before
// reading on.
std::int32_t TOptionsHolder::ReadSettingsVersion() {
    TSettingsStorage& s = OpenStorage();
    s.OpenSection("General");
    std::int32_t version = s.ReadIntegerOrZero("LastRunVer");
    if (version == 0) {
        s.OpenSection("Internal");
        version = s.ReadIntegerOrZero("LastRunVer");
    }
    return version;
}

// Defaults are set before any section is read because many reads pass the field's present value as
// their default. The version must be known before the loaders run, both for the storage, which
// gets it in SettingsVersion, and for choosing the old or new key names.
void TOptionsHolder::LoadAll(TOptions& o) {
    TSettingsStorage& s = OpenStorage();
    o.SetDefaults();
    o.LastRunVer = ReadSettingsVersion();
    s.SettingsVersion = o.LastRunVer;
    // Version 0, meaning no version was found, counts as new, so empty settings are read under the
    // new names.
    const bool old = o.LastRunVer >= 1 && o.LastRunVer <= kLastOldSettingsVersion;
    // These folders are only starting values; LoadFileSections replaces BackupFolder if the
    // settings name another one.
    o.BackupFolder = GetProgramFolder(kUserFilesFolder) + u"Backup";
    o.FavoritesFolder = GetProgramFolder(kUserFilesFolder) + u"Favorites";
    o.AddressBooksFolder = GetProgramFolder(kUserFilesFolder) + u"Address Books";
    o.ClipLibraryFolder = GetProgramFolder(kUserFilesFolder) + u"Clip Library";

    // The order matters: LoadViewSections tests GeneralFlags, which LoadGeneral reads, and
    // FollowEditOptions needs the EditFlags that LoadViewSections reads.
    LoadGeneral(o, s, old);
    // The toolbars read their own sections from the same storage, if an owner is registered. They
    // may leave any section open, which is harmless because the next loader starts by opening its
    // own.
    if (TSettingsSectionOwner* toolbars = owners_[static_cast<int>(SettingsSlot::Toolbars)])
        toolbars->LoadSettings(s);
    LoadDocumentSections(o, s, old);
    LoadMainWindow(o, s);
    LoadViewSections(o, s, old);
    LoadFileSections(o, s, old);
    LoadColorSections(o, s, old);
    FollowEditOptions(o);
}

void TOptionsHolder::FollowEditOptions(const TOptions& o) {
    // Word functions (double-click, Ctrl+arrows, the word at the cursor) take a web or mail
    // address as one word while the user asks for it.
    model::SetTokenNavigation((o.EditFlags & option_bits::kEditInternetAddressIsWord) != 0);
}

// Reads the general keys in two passes: the first from "General" or, for old settings, from
// "Internal", the second from "General" in both cases. Keys must stay in the pass that matches
// where old files kept them.
void TOptionsHolder::LoadGeneral(TOptions& o, TSettingsStorage& s, bool old) {
    // Old settings kept the first keys, up to the saved searches, in "Internal".
    s.OpenSection(old ? "Internal" : "General");
    o.RunCount = s.ReadIntegerFull("RunCount", 0);
    o.LastChkForUpd = s.ReadIntegerFull("LastChkForUpd", o.LastChkForUpd);
    o.UpdateHost = s.ReadWideString("UpdateHost", u"");
    o.HelpBase = s.ReadWideString("HelpBase", u"");
    // Key n belongs to page n, so kWebPageKeys needs an entry for each element of WebPages.
    for (std::size_t n = 0; n < o.WebPages.size(); ++n)
        o.WebPages[n] = s.ReadWideString(TOptions::kWebPageKeys[n], u"");
    o.GeneralFlags = static_cast<std::uint32_t>(s.ReadIntegerFull("Flags", static_cast<std::int32_t>(o.GeneralFlags)));
    // Old flags are brought to the present layout: some bits are cleared first and others set
    // afterwards, so a bit in both masks ends up set.
    if (old)
        o.GeneralFlags = (o.GeneralFlags & ~option_bits::kGeneralOldClear) | option_bits::kGeneralOldSet;
    // Both bytes run from 0 to 3, with defaults 1 and 2.
    ReadGroup(s, "DlgPreviews", o.DlgPreviews, Pack(0, 0), Pack(3, 3), Pack(1, 2));
    // Each half on its own: a hand-edited value must not ask for a dialog far beyond the screen.
    o.OpenDlgSize = NormalizeOpenDlgSize(s.ReadIntegerFull("OpenDlgSize", 0x004B004B));
    o.FavSubfolder = s.ReadWideString("FavSubfolder", u"");
    o.SaveSelAsFmt = DocFormatFromName(s.ReadString("SaveSelAsFmt", "RTF"));
    ReadGroup(s, "OSDlgData", o.OSDlgData, Pack(1, 1, 1, 1), Pack(9, 8, 6, 10), Pack(8, 7, 1, 3));
    o.SavePicTmplt = s.ReadString("SavePicTmplt", o.SavePicTmplt);
    o.DocTemplate = s.ReadWideString("DocTemplate", u"");
    o.ImportStylesFile = ReadPath(s, "ImportStylesFile");
    ReadGroup(s, "CBCats", o.CBCats, Pack(0, 0), Pack(255, 255), Pack(255, 255));
    o.InsSymbolFont = s.ReadWideString("InsSymbol_Font", u"");
    // The arguments are lowest, default, highest. The limit of 32 keeps control characters out,
    // and 65535 is the largest single UTF-16 unit.
    o.InsSymbolChar = s.ReadInteger("InsSymbol_Char", 32, 32, 65535);
    o.FntScale = s.ReadInteger("FntScale", 1, 200, 1000);
    o.PasteSpecFmt = s.ReadIntegerFull("PasteSpecFmt", o.PasteSpecFmt);
    o.HiliteCol = s.ReadIntegerFull("HiliteCol", o.HiliteCol);
    o.FontCol = s.ReadIntegerFull("FontCol", o.FontCol);
    o.IndexInstr = s.ReadWideString("INDEX_Instr", o.IndexInstr);
    o.DefBulList = s.ReadInteger("DefBulList", 0, 0, INT32_MAX);
    o.DefNumList = s.ReadInteger("DefNumList", 0, 0, INT32_MAX);
    o.DefOutlList = s.ReadInteger("DefOutlList", 0, 0, INT32_MAX);
    o.LastBulPic = ReadPath(s, "LastBulPic");
    // Stored as a yes or no but used as a number: true gives 2, false or a missing key gives 1.
    o.NoteKind = s.ReadBool("NoteKind", false) ? 2 : 1;
    o.FtnCustomMarkFont = s.ReadWideString("Ftn_CustomMarkFont", o.FtnCustomMarkFont);
    o.FtnCustMarkSymb = s.ReadInteger("Ftn_CustMarkSymb", 32, 0xF081, 65535);
    o.FtnCustomMarkLang = s.ReadIntegerFull("Ftn_CustomMarkLang", 0);
    o.OptMsgs = s.ReadBinary("OptMsgs");
    // Shorter or missing data is filled up with zero bytes, so code may index the first
    // kOptMsgsSize entries without checking. Longer data is kept whole.
    if (o.OptMsgs.size() < kOptMsgsSize)
        o.OptMsgs.resize(kOptMsgsSize);
    o.SideBySideZoom = s.ReadInteger("SideBySide_Zoom", 10, 100, 500);
    o.SideBySideZoomKind = s.ReadInteger("SideBySide_ZoomKind", 0, 2, 4);
    o.NavObjType = s.ReadInteger("NavObjType", 0, 4, 12);
    ReadGroup(s, "TblData", o.TblData, Pack(1, 1, 1), Pack(63, 63, 63), Pack(5, 2, 1));
    o.InsTableRows = s.ReadInteger("InsTableRows", 1, 5, 16384);
    o.TableToTextCellSep = s.ReadInteger("TableToText_CellSep", 0, 2, 255);
    o.WritingTarget = s.ReadInteger("WritingTarget", 10, 500, 1000000);
    o.WritingTargetType = s.ReadInteger("WritingTargetType", 0, 2, 2);
    o.HRProps = s.ReadString("HRProps", o.HRProps);
    // The defaults are copied first because the read writes into the same array that holds them.
    const std::array<std::uint8_t, 8> dropCap = o.DropCapProps;
    s.ReadBinaryFixed("DropCapProps", o.DropCapProps.data(), dropCap.data(), dropCap.size());
    o.DropCapFont = s.ReadWideString("DropCapFont", u"");
    o.SavedSearches = s.ReadLongString("SavedSearches", "");

    // An old long string is a section of its own: every read of one reopens the section.
    s.OpenSection("General");
    o.Measurements = s.ReadInteger("Measurements", 0, o.Measurements, 4);
    o.Histories = s.ReadInteger(old ? "DocsToKeep" : "Histories", 0, 10, 30);
    // An empty or missing value leaves the default font sizes in place.
    std::vector<std::uint8_t> sizes = s.ReadBinary("FontSizes");
    if (!sizes.empty()) {
        std::vector<std::int32_t> list;
        // Four bytes make one size, lowest byte first: 0C 00 00 00 gives 12. A tail of fewer than
        // four bytes is ignored. The top byte is widened to unsigned before the shift, so a value
        // of 128 or more does not shift into the sign of an int.
        for (std::size_t i = 0; i + 4 <= sizes.size(); i += 4)
            list.push_back(static_cast<std::int32_t>(sizes[i] | (sizes[i + 1] << 8) | (sizes[i + 2] << 16) |
                                                     (static_cast<std::uint32_t>(sizes[i + 3]) << 24)));
        o.FontSizes = NormalizeFontSizes(std::move(list));
    }
    o.UsrName = s.ReadWideString("UsrName", o.UsrName);
    // Old settings have no InsPgNum group here; LoadFileSections reads its three values from the
    // "PageNum" section instead.
    if (!old) {
        o.SCFlags = static_cast<std::uint32_t>(s.ReadInteger("SCFlags", 0, 0x01F0, 65535));
        ReadGroup(s, "InsPgNum", o.InsPgNum, Pack(0, 0, 0), Pack(1, 4, 1), Pack(1, 2, 1));
        o.FavFonts = SplitSettingsList(s.ReadString("FavFonts", kDefaultFavFonts));
    } else {
        o.FavFonts = SplitSettingsList(s.ReadLongString("FontHistory", kDefaultFavFonts));
        s.OpenSection("Spellcheck");
        o.SCFlags = static_cast<std::uint32_t>(s.ReadInteger("Flags2", 0, 0x01F0, 65535));
        // The spelling flags came from another section, so "General" is opened again for the keys
        // that follow.
        s.OpenSection("General");
    }
    // Set after either branch, so the stored flags can't switch these bits off.
    o.SCFlags |= option_bits::kSpellAlwaysOn;
    // The stored order is not kept: the list is in plain code unit order from here on, also when
    // it comes from an old font history.
    std::sort(o.FavFonts.begin(), o.FavFonts.end());
    o.FavSymbols = SplitSettingsList(s.ReadLongString("FavSymbols", ""));
    // FavSymbols is a long string, and reading one may have left another section open.
    s.OpenSection("General");
    // The version is passed along because the decoding of these blocks depends on who wrote them;
    // the second argument differs between the two.
    o.WritingData = DecodeDocBlob(s.ReadBinary("WritingData"), true, o.LastRunVer);
    o.EbookMeta = DecodeDocBlob(s.ReadBinary("EbookMeta"), false, o.LastRunVer);
}

void TOptionsHolder::LoadDocumentSections(TOptions& o, TSettingsStorage& s, bool old) {
    s.OpenSection("DefDocTemplates");
    o.DefDocFmt = DocFormatFromName(s.ReadString("DefDocFmt", "RTF"));
    // Each template keeps its default from SetDefaults if its key is missing. Brouillon.rtf is the
    // one name checked against the host, and it gives way to the plain template if the host
    // doesn't have it; other names are taken as stored.
    for (std::size_t i = 0; i < 5; ++i) {
        std::u16string name = s.ReadWideString(kTemplateKeys[i], o.Templates[i]);
        if (SameTextW(name, u"Brouillon.rtf") && !Host().TemplateExists(name))
            name = kPlainTemplate;
        o.Templates[i] = name;
    }

    s.OpenSection("TOC");
    // Limits by byte: the first, second and fourth are 0 or 1, the third runs from 1 to 9 with 3
    // as its default.
    ReadGroup(s, "Flags", o.TocFlags, Pack(0, 0, 1, 0), Pack(1, 1, 9, 1), Pack(1, 1, 3, 1));
    o.TocTabLeader = s.ReadInteger("TabLeader", -1, 1, 3);
    o.TocTitle = s.ReadWideString(old ? "TitleW" : "Title", o.TocTitle);
    o.TocTemplate = s.ReadWideString("Template", u"");

    // Only the place of the section differs between old and new settings; the keys in it are the
    // same.
    s.OpenSection(old ? "Internal\\Envelopes" : "Envelopes");
    o.LastAddrBook = ReadPath(s, "LastAddrBook");
    o.LastAddr = s.ReadWideString("LastAddr", u"");
    o.CSVNames = s.ReadWideString("CSVNames", u"");
    o.CSVTemplate = s.ReadRawString("CSVTemplate");
    ReadGroup(s, "Flags", o.EnvFlags, Pack(0, 0, 0), Pack(1, 5, 1), Pack(0, 5, 0));
    // The return address is kept on one line, its line breaks written as "||".
    o.RetAddr = BarsToCrLfW(s.ReadWideString("RetAddr", u""));
    o.EnvWidth = s.ReadInteger("Width", 1440, 9360, 31680);
    o.EnvHeight = s.ReadInteger("Height", 1440, 5220, 31680);
    o.DALeft = s.ReadInteger("DA_Left", 0, 4000, 8000);
    // DATop starts at 4000 while RATop ends at 2000, so the limits keep the first below the
    // second.
    o.DATop = s.ReadInteger("DA_Top", 4000, 5000, 8000);
    o.RALeft = s.ReadInteger("RA_Left", 0, 1000, 8000);
    o.RATop = s.ReadInteger("RA_Top", 0, 1000, 2000);
    o.AddrFont = s.ReadRawString("AddrFont");
}

// Returns the stored rectangle if enough of it can be seen on some monitor, otherwise a centred
// one of two thirds of the screen. For a 1920 by 1080 screen that is left 320, top 180, right
// 1600, bottom 900. An empty monitor list also gives the centred one.
RECT PlaceMainWindow(const RECT& stored, const std::vector<RECT>& monitors, int w, int h) {
    // Shrinking by 100 on each side means a thin strip at a screen edge doesn't count as visible.
    // With a monitor starting at x = 0, a window ending at x = 20 has its inner right edge at -80
    // and is moved back.
    RECT inner{stored.left + 100, stored.top + 100, stored.right - 100, stored.bottom - 100};
    for (const RECT& m : monitors) {
        if (std::max(inner.left, m.left) < std::min(inner.right, m.right) &&
            std::max(inner.top, m.top) < std::min(inner.bottom, m.bottom))
            return stored;
    }
    return RECT{w / 6, h / 6, w / 6 + 4 * w / 6, h / 6 + 4 * h / 6};
}

// Position and size are stored per screen size through the key suffix, so each resolution has its
// own. The result is kept in MainWindowRect and MainWindowState and given to the host at once.
void TOptionsHolder::LoadMainWindow(TOptions& o, TSettingsStorage& s) {
    const int w = o.ScreenWidth;
    const int h = o.ScreenHeight;
    const std::string suffix = GetWindowKeySuffix();
    s.OpenSection("MainWnd");
    // State 1 is never restored; it becomes 0, as does any state under the restored switch. The
    // maximized switch is tested last and so wins if both are given.
    int state = s.ReadInteger("State", 0, 2, 2);
    if (state == 1 || Switches.restored)
        state = 0;
    if (Switches.maximized)
        state = 2;
    const std::int32_t x = s.ReadIntegerFull("x" + suffix, w / 6);
    const std::int32_t y = s.ReadIntegerFull("y" + suffix, h / 6);
    // The upper limit is at least 370, so it can't fall below the lower one on a very small
    // screen.
    const std::int32_t cx = s.ReadInteger("cx" + suffix, 370, 4 * w / 6, std::max(370, w));
    const std::int32_t cy = s.ReadInteger("cy" + suffix, 370, 4 * h / 6, std::max(370, h));
    MainWindowRect = PlaceMainWindow(RECT{x, y, x + cx, y + cy}, Host().MonitorRects(), w, h);
    MainWindowState = state;
    Host().SetMainWindowPlacement(state, MainWindowRect);
}

// Makes the page settings agree with each other. Afterwards at least one page is enabled, the
// first board shows an enabled page, and a second board exists only if it has pages of its own.
// The steps build on each other: the first board's page must be settled before it is taken from
// the second board's set.
void NormalizeControlBoardPages(TOptions& o) {
    // One bit for each of the 11 page positions, 0 to 10.
    constexpr std::uint32_t kAll = 0x7FF;
    // With all pages disabled there would be nothing to show, so position 0 is enabled again. This
    // also guarantees that the search below finds a page.
    if ((o.DisabledCBPages & kAll) == kAll)
        o.DisabledCBPages &= ~1u;
    auto disabled = [&](int page) { return (o.DisabledCBPages & (1u << page)) != 0; };
    if (disabled(o.CBPage[0])) {
        // Searches from the highest position down, so the last enabled page is chosen.
        for (int page = 10; page >= 0; --page)
            if (!disabled(page)) {
                o.CBPage[0] = page;
                break;
            }
    }
    // Only the value 2 stands for a second board; with any other value its page set is emptied.
    if (o.ControlBoard[1] != 2) {
        o.SecondBoardPages = 0;
        return;
    }
    // Disabled pages and the one on the first board can't be on the second. With pages 0, 1 and 3
    // in the set, page 0 disabled and page 1 on the first board, only page 3 is left.
    o.SecondBoardPages &= ~o.DisabledCBPages & ~(1u << o.CBPage[0]) & kAll;
    // An empty set switches the second board off. Otherwise, if its current page is no longer in
    // the set, it moves to the highest page that is.
    if (o.SecondBoardPages == 0) {
        o.ControlBoard[1] = 0;
    } else if ((o.SecondBoardPages & (1u << o.CBPage[1])) == 0) {
        for (int page = 10; page >= 0; --page)
            if (o.SecondBoardPages & (1u << page)) {
                o.CBPage[1] = page;
                break;
            }
    }
}

// The second board's page counts only while that board is on, since CBPage[1] keeps a value even
// when it is off.
bool IsControlBoardPageShown(const TOptions& o, int position) {
    return position == o.CBPage[0] || (o.ControlBoard[1] == 2 && position == o.CBPage[1]);
}

void TOptionsHolder::LoadViewSections(TOptions& o, TSettingsStorage& s, bool old) {
    s.OpenSection("NewDocParams");
    o.NewDocMaximize = s.ReadBool("Maximize", true);
    // The last index is remembered only while the user's general flags ask for it, which is why
    // LoadGeneral must have run before.
    o.NewDocIndex = (o.GeneralFlags & option_bits::kGeneralKeepNewDocIndex) ? s.ReadInteger("NewDoc_Index", 1, 1, 99) : 1;
    o.ViewMode = s.ReadInteger("ViewMode", 0, 0, 2);
    o.ViewModeTXT = s.ReadInteger("ViewModeTXT", 0, 2, 2);

    s.OpenSection("Preview");
    PreviewZoomFactor = s.ReadInteger("ZoomFactor", 10, 100, 500);
    PreviewZoomKind = s.ReadInteger("ZoomKind", 0, 4, 4);
    // The first four controls are packed in one value; the fifth, the mouse mode, has a key of its
    // own.
    std::array<std::uint8_t, 4> preview{};
    ReadGroup(s, "Ctrls", preview, Pack(0, 0, 0, 0), Pack(1, 1, 3, 1), Pack(0, 0, 2, 1));
    std::copy(preview.begin(), preview.end(), PreviewViewControls.begin());
    PreviewViewControls[4] = static_cast<std::uint8_t>(s.ReadInteger("MouseMode", 0, 3, 6));

    s.OpenSection(old ? "Internal\\FindReplace" : "FindReplace");
    o.FindReplaceSize = s.ReadInteger("Size", 0, 0, 1);
    o.FindTextFlags = s.ReadInteger("FindTextFlags", 0, 0, 255);
    // "F0" is the most recent search and ends on top.
    for (const char* kind : {"F", "R"}) {
        // Both lists are emptied first, so loading again doesn't add the same entries twice. At
        // most 30 are read for each.
        auto& list = kind[0] == 'F' ? o.FindHistory : o.ReplaceHistory;
        list.clear();
        const int count = s.ReadInteger(kind[0] == 'F' ? "FindCount" : "ReplaceCount", 0, 0, 30);
        for (int i = 0; i < count; ++i)
            list.push_back(s.ReadWideString(kind + std::to_string(i), u""));
    }

    s.OpenSection("View");
    o.ViewFlags = static_cast<std::uint32_t>(s.ReadIntegerFull("Flags", static_cast<std::int32_t>(o.ViewFlags))) & 0xFFFF;
    o.SpecSymbTypesEx = s.ReadInteger("SpecSymbTypesEx", 0, 255, 255);
    o.FldShading = s.ReadInteger("FldShading", 0, 2, 2);
    // Newer settings pack these bytes into groups; old ones have a key for each byte.
    if (!old) {
        ReadGroup(s, "Toolbars", o.Toolbars, Pack(0, 0, 0), Pack(2, 1, 2), Pack(1, 0, 0));
        ReadGroup(s, "DocBar", o.DocBar, Pack(0, 0, 1), Pack(1, 4, 5), Pack(1, 2, 1));
    } else {
        o.Toolbars = {static_cast<std::uint8_t>(s.ReadInteger("Toolbars", 0, 1, 2)),
                      static_cast<std::uint8_t>(s.ReadInteger("ToolbarStyle", 0, 0, 1)),
                      static_cast<std::uint8_t>(s.ReadInteger("ToolbarAlign", 0, 0, 2))};
        o.DocBar[0] = s.ReadBool("DocBar", true) ? 1 : 0;
        // The alignment of old files is trusted only where that version wrote it reliably.
        const int dpi = std::max(1, GetUiMetrics().pixelsPerInch);
        // The width is compared as it would be at 96 dpi: 1920 pixels at 144 dpi count as 1280 and
        // pass, while 1920 at 96 dpi don't. In that case the alignment is 0 unless the version is
        // above 30001999.
        o.DocBar[1] = (o.LastRunVer > 30001999 || o.ScreenWidth * 96 / dpi < 1301)
                          ? static_cast<std::uint8_t>(s.ReadInteger("DocBarAlign", 0, 2, 4))
                          : 0;
        o.DocBar[2] = static_cast<std::uint8_t>(s.ReadInteger("DocBarRows", 1, 1, 5));
    }
    // On a screen 1920 wide the bar may be 60 to 640 wide and starts at 170. The 60 here keeps the
    // highest limit from dropping below the lowest.
    const int maxDocBar = std::max(60, o.ScreenWidth / 3);
    o.DocBarWidth = s.ReadInteger("DocBarWidth", 60, std::min(170, o.ScreenWidth / 4), maxDocBar);
    o.SBarPanels3 = s.ReadIntegerFull("SBarPanels3", static_cast<std::int32_t>(CommandLineState().defaultStatusPanels));
    if (!old) {
        ReadGroup(s, "ControlBoard", o.ControlBoard, Pack(0, 0), Pack(1, 2), Pack(1, 0));
    } else {
        o.ControlBoard = {static_cast<std::uint8_t>(s.ReadBool("ControlBoard", true) ? 1 : 0),
                          static_cast<std::uint8_t>(s.ReadInteger("CBAlign", 0, 0, 2))};
    }
    // One integer holds both widths, the first board's in the low half: 0x00C80104 means 260 and
    // 200. The unsigned type keeps the shift from filling the high half with sign bits.
    const std::uint32_t widths = static_cast<std::uint32_t>(s.ReadIntegerFull("CB_cx", 0));
    o.CBWidth[0] = static_cast<std::int32_t>(widths & 0xFFFF);
    o.CBWidth[1] = static_cast<std::int32_t>(widths >> 16);
    // Packed like the widths, but with page ids, which are turned into positions because the rest
    // of the record works with positions.
    const std::uint32_t tabs = static_cast<std::uint32_t>(s.ReadIntegerFull("CBTab", 0));
    o.CBPage[0] = ControlBoardPagePosition(static_cast<int>(tabs & 0xFFFF));
    o.CBPage[1] = ControlBoardPagePosition(static_cast<int>(tabs >> 16));
    o.DisabledCBPages = PositionsFromIds(static_cast<std::uint32_t>(s.ReadIntegerFull("DisCBTabs", 0)));
    o.SecondBoardPages = PositionsFromIds(static_cast<std::uint32_t>(s.ReadIntegerFull("CBTabs2", 0)));
    // Needs ControlBoard, CBPage and both page sets, so it must come after all of them are read.
    NormalizeControlBoardPages(o);
    o.DocMapLvls = s.ReadInteger("DocMap_Lvls", 0, 8, 8);
    o.LstManShowLists = s.ReadInteger("LstMan_ShowLists", 0, 3, 3);
    o.FSGUI = s.ReadIntegerFull("FS_GUI", 128) & 0xFF;
    o.DefZoom = s.ReadInteger("DefZoom", -4, 0, 500);
    // 1 to 9 are too small for a percentage, so they become 0; zero and the negative values down
    // to -4 are kept as special cases.
    if (o.DefZoom >= 1 && o.DefZoom <= 9)
        o.DefZoom = 0;
    o.Spotlight = s.ReadIntegerFull("Spotlight", 201) & 0xFFFF;
    // The band is 72 pixels at the designed interface font and grows with a larger one.
    o.SpotlightH = std::min(s.ReadIntegerFull("SpotlightH", ScaleForUi(72)), o.ScreenHeight);
    // A band of 1 to 15 pixels becomes 0.
    if (o.SpotlightH >= 1 && o.SpotlightH <= 15)
        o.SpotlightH = 0;
    // Normal views store no mouse mode: the record keeps the one in force.
    std::array<std::uint8_t, 4> normal{};
    ReadGroup(s, "Ctrls", normal, Pack(0, 0, 0, 0), Pack(1, 1, 3, 1), Pack(0, 0, 3, 1));
    std::copy(normal.begin(), normal.end(), NormalViewControls.begin());
    ApplyViewControls(o, NormalViewControls);

    s.OpenSection("Edit");
    o.EditFlags = static_cast<std::uint32_t>(s.ReadIntegerFull("Flags", static_cast<std::int32_t>(o.EditFlags)));
    // The host is told at once, as the flag has an effect outside the record.
    Host().AcceptDroppedFiles((o.EditFlags & option_bits::kEditAcceptDroppedFiles) != 0);
    o.HLinkULine = s.ReadIntegerFull("HLinkULine", 1);
    o.HLinkColor = s.ReadIntegerFull("HLinkColor", 0xFF0000);
    o.PowerTypeSuggAddedLength = s.ReadInteger("PowerType_SuggAddedLength", 1, 2, 20);
    if (!old) {
        ReadGroup(s, "CaretFlags", o.CaretFlags, Pack(0, 0, 0, 0), Pack(255, 20, 20, 9), Pack(0, 0, 5, 1));
    } else {
        o.CaretFlags = {static_cast<std::uint8_t>(s.ReadIntegerFull("CaretFlags", 0)),
                        static_cast<std::uint8_t>(s.ReadInteger("CaretCX", 0, 0, 20)),
                        static_cast<std::uint8_t>(s.ReadInteger("CaretOvrCX", 0, 5, 20)),
                        static_cast<std::uint8_t>(s.ReadInteger("CaretIndCX", 0, 1, 9))};
    }
    o.CaretCol = s.ReadIntegerFull("CaretCol", 0);
    o.CaretOvrCol = s.ReadIntegerFull("CaretOvrCol", 0x0000FF);
    o.CaretIndCol = s.ReadIntegerFull("CaretIndCol", 0x00FF00);
}

void TOptionsHolder::LoadFileSections(TOptions& o, TSettingsStorage& s, bool old) {
    s.OpenSection("LoadSave");
    o.LoadSaveFlags = static_cast<std::uint32_t>(s.ReadIntegerFull("Flags", 0x5AB3)) & 0xFFFF;
    // The documents to reopen are read only while the user wants them reopened; otherwise the
    // fields keep what SetDefaults gave them.
    if (o.LoadSaveFlags & option_bits::kLoadSaveReopenDocuments) {
        o.DocsToReload = s.ReadWideString("DocsToReload", u"");
        o.ReloadDocToActivate = ReadPath(s, "ReloadDoc_ToActivate");
    }
    std::vector<std::string> paths = SplitSettingsList(s.ReadRawString("Paths"));
    // The stored list may be shorter or longer than the array: missing and empty entries become
    // empty paths, and surplus ones are ignored.
    for (std::size_t i = 0; i < o.Paths.size(); ++i)
        o.Paths[i] = i < paths.size() && !paths[i].empty() ? DecodeStoredPath(Utf8ToWide(paths[i])) : std::u16string();
    // An empty value keeps the default folder that LoadAll set before.
    std::u16string backup = ReadPath(s, "BackupFolder");
    if (!backup.empty())
        o.BackupFolder = backup;
    if (!FolderExists(o.BackupFolder))
        CreateFolderPath(o.BackupFolder);  // a failure shows later, when a backup is made
    o.BackupMaxFiles = s.ReadInteger("Backup_MaxFiles", 0, 5, 9);
    o.BackupMinDiff = s.ReadInteger("Backup_MinDiff", 0, 2, 16);
    o.BackupAutoRemoveAfter = s.ReadInteger("Backup_AutoRemoveAfter", 1, 120, 3650);
    o.AutoSave = s.ReadInteger("AutoSave", 0, 3, 120);
    o.ReuseEncPass = s.ReadInteger("ReuseEncPass", 0, 0, 3);
    o.EbookMargUnit = s.ReadInteger("EbookMargUnit", 0, 2, 5);
    // Margins are kept as text, so they are stored exactly as entered.
    for (std::size_t i = 0; i < 4; ++i)
        o.EbookMarg[i] = s.ReadString(kEbookMarginKeys[i], "0.5");
    o.EbookFntSave = s.ReadInteger("EbookFntSave", 0, 1, 2);
    o.EbookFntEmbedEx = s.ReadWideString("EbookFntEmbedEx", u"");
    o.EbookForceManualLists = s.ReadBool("EbookForceManualLists", false);
    o.Ebook300KB = s.ReadBool("Ebook300KB", true);
    o.KindlegenCmdline = s.ReadRawString("kindlegen_cmdline");
    if (o.KindlegenCmdline.empty())
        o.KindlegenCmdline = "\"%1\"";
    o.EbookLastSavedDoc = ReadPath(s, "Ebook_LastSavedDoc");
    o.BatConvDestFmt = s.ReadRawString("BatConv_DestFmt");
    o.TxtEncoding = s.ReadInteger("TxtEncoding", -1, -1, 11);
    o.TxtLineEnd = s.ReadInteger("TxtLineEnd", 0, 2, 3);
    for (int i = 0; i < kRecentListCount; ++i) {
        // Emptied first, so that a second load replaces the entries.
        Recent(i).Clear();
        Recent(i).Load(old ? kOldRecentSections[i] : kRecentListSections[i], s);
    }

    s.OpenSection("Print");
    o.PrintFlags = s.ReadIntegerFull("Flags", 5) & 0xFF;
    o.PrnDuplexInfoEx = s.ReadWideString("PrnDuplexInfoEx", u"");
    o.BookletSize = NormalizeBookletSize(s.ReadInteger("BookletSize", 4, INT32_MAX, INT32_MAX));
    // The counterpart of the InsPgNum group that LoadGeneral reads from newer settings.
    if (old) {
        s.OpenSection("PageNum");
        o.InsPgNum = {static_cast<std::uint8_t>(s.ReadInteger("PageNumPos", 0, 1, 1)),
                      static_cast<std::uint8_t>(s.ReadInteger("PageNumAlign", 0, 2, 4)),
                      static_cast<std::uint8_t>(s.ReadInteger("1stPage", 0, 1, 1))};
    }
}

void TOptionsHolder::LoadColorSections(TOptions& o, TSettingsStorage& s, bool old) {
    s.OpenSection("ColorScheme");
    o.Colors2 = s.ReadRawString("Colors2");
    Host().ApplyColorScheme(o.Colors2);
    // "?" is a palette the user emptied; damaged text falls back to the built-in colours.
    const std::string palette = s.ReadRawString("ColPal");
    // The test is on the length alone, so any single character counts as the emptied palette.
    if (palette.size() == 1) {
        o.ColPal.clear();
    } else if (!palette.empty() && palette.size() % 8 == 0) {
        o.ColPal.clear();
        // Eight hex digits make one colour, with the first byte lowest: the bytes FF 00 00 00 give
        // 0x000000FF.
        for (std::size_t i = 0; i < palette.size(); i += 8) {
            std::uint8_t bytes[4] = {};
            DecodeHexBytes(palette.substr(i, 8), bytes, 4);
            o.ColPal.push_back(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                               (static_cast<std::uint32_t>(bytes[3]) << 24));
        }
    } else {
        o.ColPal = BuiltInPalette();
    }
    // The automatic colour is put in front in every case, so the palette is never empty and entry
    // 0 has a fixed meaning.
    o.ColPal.insert(o.ColPal.begin(), kAutomaticColor);
    o.MoreCols = s.ReadIntegerFull("MoreCols", 0);
    const std::string custom = s.ReadRawString("ColDlg_CustCols");
    // 128 hex digits fill the 64 bytes. Text of any other length is ignored and leaves every byte
    // at 0xFF.
    o.ColDlgCustCols.fill(0xFF);
    if (custom.size() == 128)
        DecodeHexBytes(custom, o.ColDlgCustCols.data(), 64);

    s.OpenSection("ColorScheme\\UsrSchemes2");
    o.UserSchemes.clear();
    const int count = s.ReadInteger("Count", 0, 0, 1000);
    for (int i = 0; i < count; ++i) {
        TUserColorScheme scheme{s.ReadWideString("Name" + std::to_string(i), u""),
                                s.ReadRawString("Data" + std::to_string(i))};
        // An entry without a name is left out, so a gap in the numbering or a count that is too
        // high does no harm.
        if (!scheme.name.empty())
            o.UserSchemes.push_back(std::move(scheme));
    }

    s.OpenSection("Autocorrect");
    o.AutocorrectFlags = s.ReadIntegerFull("Flags", 0x1BFF) & 0xFFFF;
    const std::string exts = WideToUtf8(s.ReadWideString("FileExts", u"."));
    // A single dot, also the default for a missing key, stands for the built-in list. A stored
    // empty text is different: it gives an empty list.
    if (exts == ".") {
        o.AutoCorrectFileExts = BuiltInAutoCorrectExtensions();
    } else {
        o.AutoCorrectFileExts.clear();
        for (const std::string& e : SplitSettingsList(exts))
            if (!e.empty())
                o.AutoCorrectFileExts.push_back(Utf8ToWide(e));
        // Sorted so that the order doesn't depend on how the list was stored.
        std::sort(o.AutoCorrectFileExts.begin(), o.AutoCorrectFileExts.end());
    }

    s.OpenSection("SaveAsWeb");
    o.SepFldr = s.ReadBool("SepFldr", true);
    o.BkClr = s.ReadIntegerFull("BkClr", kNoValue);
    o.BkImg = ReadPath(s, "BkImg");

    s.OpenSection("ClipLib");
    o.ClipLibFlags = s.ReadIntegerFull("Flags", 3) & 0xFF;
    o.RecentClip = ReadPath(s, "RecentClip");
    o.AddTextClipRecentFolder = s.ReadWideString("AddTextClip_RecentFolder", u"");
    o.AddGraphicClipRecentFolder = s.ReadWideString("AddGraphicClip_RecentFolder", u"Images");

    s.OpenSection("DateTime");
    o.LastUsedDateTimeCaseFormat = s.ReadInteger("LastUsedDateTimeCaseFormat", 0, 0, 4);
    o.UpdDtTm = s.ReadBool("UpdDtTm", false);
    const int languages = s.ReadInteger("Count", 0, 0, 1000);
    // Read from the last, as the list searches its entries from the end.
    for (int n = languages - 1; n >= 0; --n) {
        // Each language has a numbered section of its own. This leaves "DateTime", so the count
        // has to be read before the loop.
        s.OpenSection("DateTime\\" + std::to_string(n));
        const int defDate = s.ReadIntegerFull("DefDateFmt", -1);
        const int defTime = s.ReadIntegerFull("DefTimeFmt", -1);
        const int last = s.ReadIntegerFull("LastDateFmt", -1);
        const std::string overrides = SettingsListToLines(WideToUtf8(s.ReadWideString("Overrides", u"")));
        const LANGID lang = static_cast<LANGID>(s.ReadIntegerFull("Lang", 0));
        TLangDateTimeFormatInfo entry(lang, overrides, last, defTime, defDate, o.DateTimeInfo->UserLanguage());
        // Marks the entry as one that came from the settings.
        entry.stored = true;
        o.DateTimeInfo->Add(std::move(entry));
    }

    s.OpenSection("OverusedWords");
    o.OWFlags = s.ReadIntegerFull("Flags", 91) & 0xFF;
    o.OWMinDistance = s.ReadInteger("MinDistance", 1, 15, 500);
    o.OWSentSize = s.ReadInteger("SentSize", 2, 25, 500);
    if (!old) {
        o.OWCustomData = s.ReadBinary("CustomData");
    } else {
        const std::string hex = s.ReadLongString("OverusedWords\\LangCustomData", "");
        // Two hex digits make a byte, so 6 digits give 3 bytes and a last odd digit is dropped.
        // The buffer must have its full size before decoding, as the decoder writes into it.
        o.OWCustomData.assign(hex.size() / 2, 0);
        DecodeHexBytes(hex, o.OWCustomData.data(), o.OWCustomData.size());
    }
    o.OWCustomDataRead = !o.OWCustomData.empty();
}

// Puts the first four controls into the record; the fifth, the mouse mode, belongs to the host and
// is changed by a command.
void TOptionsHolder::ApplyViewControls(TOptions& o, const std::array<std::uint8_t, 5>& controls) {
    std::copy(controls.begin(), controls.begin() + 4, o.ViewControls.begin());
    const int mouseMode = Host().MouseMode();
    // A negative mode from the host means there is none to change. The command is sent only if the
    // mode differs; mode 3 is command 703.
    if (mouseMode >= 0 && mouseMode != controls[4])
        Host().RunCommand(700 + controls[4]);
}

// Read on request rather than by LoadAll. It opens the storage if needed and leaves "General" as
// the current section.
std::string TOptionsHolder::StoredListGallery() {
    TSettingsStorage& s = OpenStorage();
    s.OpenSection("General");
    return s.ReadRawString("ListGallery");
}

// Splits at each "||" and keeps empty parts: "a||b" gives two parts, and "a||" gives "a" and an
// empty one. Empty text gives no parts at all rather than a single empty one.
std::vector<std::string> SplitSettingsList(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find("||", start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 2;
    }
    return parts;
}

// Turns "a||b" into two lines with a CR LF between them and none at the end.
std::string SettingsListToLines(const std::string& text) {
    std::string out;
    const std::vector<std::string> parts = SplitSettingsList(text);
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\r\n" : "") + parts[i];
    return out;
}

// The reverse of SplitSettingsList, with two exceptions: a part that itself contains "||" comes
// back as several, and a list of one empty part comes back as no parts.
std::string JoinSettingsList(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "||" : "") + parts[i];
    return out;
}

// The one shared holder, created on the first call, so it doesn't depend on the order in which
// other global objects are set up.
TOptionsHolder& GetOptionsHolder() {
    static TOptionsHolder holder;
    return holder;
}

// For a 1920 by 1080 screen the suffix is "_1920x1080". The size comes from the global Options(),
// so it must be set there before window keys are read.
std::string GetWindowKeySuffix() {
    return "_" + std::to_string(Options().ScreenWidth) + "x" + std::to_string(Options().ScreenHeight);
}

// Text from versions before kFirstUtf8SettingsVersion is in the ANSI code page of the user's
// locale. Version 0, meaning unknown, is taken as UTF-8.
std::u16string DecodeSettingsText(const std::string& text, std::int32_t version) {
    if (version >= 1 && version < kFirstUtf8SettingsVersion)
        return AnsiToWideCP(text, CodePageOfLocale(GetUserDefaultLangID()));
    return Utf8ToWide(text);
}

// A name that starts with a slash is returned unchanged. Others are appended to the user files
// folder, so an empty name gives the folder itself.
std::u16string MakeAbsoluteToUserFolder(const std::u16string& name) {
    if (!name.empty() && name[0] == u'/')
        return name;
    return GetProgramFolder(kUserFilesFolder) + name;
}
