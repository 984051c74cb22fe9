// Writing the settings file, applying changed options, and the per-document blobs.
#include <algorithm>

#include "framework/base/Bytes.h"
#include "framework/FileUtils.h"
#include "framework/base/NumberTexts.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "platform/Shell.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"

namespace {

// N may be at most 4, because p has four slots. Slots beyond N stay null, so a three-byte group
// passes three addresses and one null pointer.
template <std::size_t N>
void WriteGroup(TSettingsStorage& w, const std::string& name, const std::array<std::uint8_t, N>& bytes) {
    const std::uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    for (std::size_t i = 0; i < N; ++i)
        p[i] = &bytes[i];
    w.WriteByteGroup(name, p[0], p[1], p[2], p[3]);
}

// An empty path leaves its key out. As the whole file is written anew, the key is then absent from
// it altogether and no earlier value survives.
void WritePathIfSet(TSettingsStorage& w, const std::string& name, const std::u16string& path) {
    if (!path.empty())
        w.WriteWideString(name, EncodeStoredPath(path));
}

// A failed compression gives an empty string. SaveGeneral leaves out a blob that comes back empty,
// so a failure here costs that one key and not the whole save.
std::string Compress(const std::string& data) {
    return ZlibDeflate(data.data(), data.size()).value_or(std::string());
}

// Damaged or over-large data gives empty: a settings blob is never worth more than this.
constexpr std::size_t kMaxBlobSize = 64u << 20;

// DecodeDocBlob turns the empty result into an empty list of entries: the writing-data form stops
// at its header check, and the other form never enters its loop.
std::string Inflate(const std::vector<std::uint8_t>& data) {
    return ZlibInflate(data.data(), data.size(), kMaxBlobSize).value_or(std::string());
}

// This one name stands in the lists without being a file path, so the blob code exempts it from
// the file-exists test and from path encoding and decoding.
bool IsVodediDaru(const std::u16string& name) { return name == kVodediDaruName; }

// The day number sits in bytes 8 to 11 of a record. A shorter record counts as day 0, which the
// age test in EncodeDocBlob drops once today is 181 or more.
std::int32_t RecordDay(const std::string& record) {
    return record.size() >= 12 ? static_cast<std::int32_t>(ReadU32(record, 8)) : 0;
}

}  // namespace

// The shared start of the two names is replaced by one character holding its length plus 13. After
// "Docs/a.rtf", the name "Docs/b.rtf" shares 5 characters and becomes character 18 followed by
// "b.rtf". The limit of 18 keeps the marker at 31 or below, under the space character, so
// DecodeDocBlob can tell it from the first letter of a plain name.
std::u16string FrontCode(const std::u16string& previous, const std::u16string& current) {
    const std::size_t limit = std::min<std::size_t>({18, previous.size(), current.size()});
    std::size_t n = 0;
    while (n < limit && previous[n] == current[n])
        ++n;
    // One shared character would be traded for one marker character and save nothing, so such a
    // name is stored whole. The smallest marker written is therefore 15.
    if (n < 2)
        return current;
    return std::u16string(1, static_cast<char16_t>(n + 13)) + current.substr(n);
}

// The pruning works on the caller's own vector, so the options in memory lose the dropped entries
// too. The result is empty when no entry is left or when compression fails; callers must then
// write no key.
std::string EncodeDocBlob(std::vector<TDocBlobEntry>& entries, bool writingData, std::int32_t today) {
    // Walking from the end means an erase shifts only entries already checked. The test comes
    // before the decrement, so the unsigned index stops correctly at 0 and an empty list is
    // skipped.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const TDocBlobEntry& e = entries[i];
        bool keep = IsVodediDaru(e.path) || FileExistsW(e.path);
        // With today at 1000, a record of day 820 is 180 days old and stays, while one of day 819
        // is 181 days old and goes. A day later than today gives a negative age and stays.
        if (keep && writingData)
            keep = today - RecordDay(e.data) < 181;
        if (!keep)
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // This comes before the header is added; otherwise an empty list would still produce a blob
    // holding only the two header bytes.
    if (entries.empty())
        return {};
    std::string buffer;
    // The header is the record size, 12, low byte first. DecodeDocBlob steps by the size it finds
    // here, so it can also walk a blob whose records have another length.
    if (writingData) {
        buffer.push_back(12);
        buffer.push_back(0);
    }
    std::u16string previous;
    for (const TDocBlobEntry& e : entries) {
        const std::u16string relative = IsVodediDaru(e.path) ? e.path : EncodeStoredPath(e.path);
        // Shared characters are counted in UTF-16 and only then is the text turned into UTF-8. The
        // length byte counts the UTF-8 bytes, so letters outside ASCII reach the 255 limit sooner.
        const std::string name = WideToUtf8(FrontCode(previous, relative));
        // A name over 255 bytes cannot be stored in its length byte: the entry is left out
        // rather than cut, which would attach its record to another path.
        if (name.size() > 255)
            continue;
        // This is the full stored name, not its front-coded form, and it is set only for entries
        // really written. If a skipped name were remembered here, the reader, which never sees it,
        // would rebuild the next name from the wrong prefix.
        previous = relative;
        buffer.push_back(static_cast<char>(name.size()));
        buffer += name;
        // Writing records carry no length of their own and must be exactly 12 bytes to match the
        // header: longer data is cut and shorter data is filled with zeros. The other form puts a
        // four-byte length before its data, which may have any size.
        if (writingData) {
            std::string record = e.data.substr(0, 12);
            record.resize(12, '\0');
            buffer += record;
        } else {
            AppendLE32(buffer, static_cast<std::uint32_t>(e.data.size()));
            buffer += e.data;
        }
    }
    return Compress(buffer);
}

// Reads what EncodeDocBlob writes, undoing the front coding against the name before. Data that
// ends early stops the loop; the entries completed so far are returned and the unfinished one is
// not added. The version only decides how the bytes of the names are decoded.
std::vector<TDocBlobEntry> DecodeDocBlob(const std::vector<std::uint8_t>& compressed, bool writingData,
                                         std::int32_t version) {
    std::vector<TDocBlobEntry> entries;
    const std::string data = Inflate(compressed);
    std::size_t at = 0;
    std::size_t recordSize = 0;
    if (writingData) {
        if (data.size() < 2)
            return entries;
        // The casts to unsigned keep a byte of 128 or more from being sign-extended and spoiling
        // the sum.
        recordSize = static_cast<std::uint8_t>(data[0]) | (static_cast<std::uint8_t>(data[1]) << 8);
        at = 2;
    }
    std::u16string previous;
    while (at < data.size()) {
        const std::size_t length = static_cast<std::uint8_t>(data[at++]);
        // The position never passes the end, so this subtraction cannot wrap. The same form is
        // used for the four-byte sizes below, where adding a huge stored size to the position
        // could overflow on a 32-bit build.
        if (data.size() - at < length)
            break;
        std::u16string name = DecodeSettingsText(data.substr(at, length), version);
        at += length;
        // Marker 18 takes 18 - 13 = 5 characters from the previous name and appends what follows
        // the marker. The count is capped at the length of the previous name, so a marker on the
        // first entry adds nothing in front.
        if (!name.empty() && name[0] >= 14 && name[0] <= 31)
            name = previous.substr(0, std::min<std::size_t>(name[0] - 13u, previous.size())) + name.substr(1);
        // Kept before DecodeStoredPath runs, because the writer counted the shared characters on
        // the stored form. An expanded path here would give later names a wrong beginning.
        previous = name;
        TDocBlobEntry entry{IsVodediDaru(name) ? name : DecodeStoredPath(name), {}};
        if (writingData) {
            if (data.size() - at < recordSize)
                break;
            // At most 12 bytes are kept, yet the position moves by the full stored size. With a
            // record size of 16 the last 4 bytes are skipped; with 8 the missing 4 become zeros.
            entry.data = data.substr(at, std::min<std::size_t>(recordSize, 12));
            entry.data.resize(12, '\0');
            at += recordSize;
        } else {
            if (data.size() - at < 4)
                break;
            const std::size_t size = ReadU32(data, at);
            at += 4;
            if (data.size() - at < size)
                break;
            entry.data = data.substr(at, size);
            at += size;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The owner writes at the point the file has reached, so the place of this call fixes where its
// keys or sections land. A slot with no owner adds nothing.
void TOptionsHolder::SaveOwner(SettingsSlot slot, TIniFile& w) {
    if (TSettingsSectionOwner* owner = owners_[static_cast<int>(slot)])
        owner->SaveSettings(w);
}

// Bit 0 of the flags makes Saving() true while the sections are gathered, which registered owners
// and the host can ask about. The four calls set the order of the sections in the file. Options
// are not const here: some steps refresh them from the host or prune them before writing.
bool TOptionsHolder::SaveToIni(TOptions& o, const std::u16string& fileName) {
    flags_ |= 1;
    bool written = false;
    {
        TIniFile w(fileName, false, true);
        SaveGeneral(o, w);
        SaveDocumentSections(o, w);
        SaveFileSections(o, w);
        SaveColorSections(o, w);
        written = w.Save();
    }
    // Clears only the saving bit; bit 1, the overused-words request, shares this byte and must
    // survive.
    flags_ &= static_cast<std::uint8_t>(~1u);
    return written;
}

// "General" stays open from the first line to the last, including the calls to the owners. Opening
// another section in between would put the remaining keys in the wrong place, since the writer
// cannot go back to "General".
void TOptionsHolder::SaveGeneral(TOptions& o, TIniFile& w) {
    w.OpenSection("General");
    w.WriteInteger("LastRunVer", kRunningSettingsVersion);
    // The increased number goes to the file only and o.RunCount stays as it is, so several saves
    // in one run still count as one run.
    w.WriteInteger("RunCount", o.RunCount + 1);
    w.WriteInteger("LastChkForUpd", o.LastChkForUpd);
    w.WriteWideStringIfNonEmpty("UpdateHost", o.UpdateHost);
    w.WriteWideStringIfNonEmpty("HelpBase", o.HelpBase);
    for (std::size_t n = 0; n < o.WebPages.size(); ++n)
        w.WriteWideStringIfNonEmpty(TOptions::kWebPageKeys[n], o.WebPages[n]);
    w.WriteInteger("Flags", static_cast<std::int32_t>(o.GeneralFlags));
    WriteGroup(w, "DlgPreviews", o.DlgPreviews);
    w.WriteInteger("OpenDlgSize", o.OpenDlgSize);
    w.WriteWideStringIfNonEmpty("FavSubfolder", o.FavSubfolder);
    w.WriteString("SaveSelAsFmt", DocFormatName(o.SaveSelAsFmt));
    WriteGroup(w, "OSDlgData", o.OSDlgData);
    if (o.SavePicTmplt != "Picture%s%s")
        w.WriteString("SavePicTmplt", o.SavePicTmplt);
    w.WriteWideStringIfNonEmpty("DocTemplate", o.DocTemplate);
    WritePathIfSet(w, "ImportStylesFile", o.ImportStylesFile);
    WriteGroup(w, "CBCats", o.CBCats);
    // This must come before the font, the character and, further down, the favourites are written.
    // The result is not needed: without the window the default host leaves the three values
    // untouched, and those already in the options are saved again.
    Host().InsertSymbolState(o.InsSymbolFont, o.InsSymbolChar, o.FavSymbols);
    if (o.InsSymbolFont != u"Arial")
        w.WriteWideString("InsSymbol_Font", o.InsSymbolFont);
    w.WriteInteger("InsSymbol_Char", o.InsSymbolChar);
    w.WriteInteger("FntScale", o.FntScale);
    w.WriteInteger("PasteSpecFmt", o.PasteSpecFmt);
    w.WriteInteger("HiliteCol", o.HiliteCol);
    w.WriteInteger("FontCol", o.FontCol);
    w.WriteWideString("INDEX_Instr", o.IndexInstr);
    w.WriteIntegerIfNonZero("DefBulList", o.DefBulList);
    w.WriteIntegerIfNonZero("DefNumList", o.DefNumList);
    w.WriteIntegerIfNonZero("DefOutlList", o.DefOutlList);
    WritePathIfSet(w, "LastBulPic", o.LastBulPic);
    // Two kinds are stored as a yes or no: 2 is written as true and any other value as false.
    w.WriteBool("NoteKind", o.NoteKind == 2);
    w.WriteWideString("Ftn_CustomMarkFont", o.FtnCustomMarkFont);
    w.WriteInteger("Ftn_CustMarkSymb", o.FtnCustMarkSymb);
    w.WriteIntegerIfNonZero("Ftn_CustomMarkLang", o.FtnCustomMarkLang);
    if (std::any_of(o.OptMsgs.begin(), o.OptMsgs.end(), [](std::uint8_t b) { return b != 0; }))
        w.WriteBinary("OptMsgs", o.OptMsgs.data(), o.OptMsgs.size());
    w.WriteInteger("SideBySide_Zoom", o.SideBySideZoom);
    w.WriteInteger("SideBySide_ZoomKind", o.SideBySideZoomKind);
    w.WriteInteger("NavObjType", o.NavObjType);
    WriteGroup(w, "TblData", o.TblData);
    w.WriteInteger("InsTableRows", o.InsTableRows);
    w.WriteInteger("TableToText_CellSep", o.TableToTextCellSep);
    w.WriteInteger("WritingTarget", o.WritingTarget);
    w.WriteInteger("WritingTargetType", o.WritingTargetType);
    if (o.HRProps != kDefaultHRProps)
        w.WriteString("HRProps", o.HRProps);
    w.WriteBinary("DropCapProps", o.DropCapProps.data(), o.DropCapProps.size());
    w.WriteWideStringIfNonEmpty("DropCapFont", o.DropCapFont);
    w.WriteStringIfNonEmpty("SavedSearches", o.SavedSearches);
    w.WriteInteger("Measurements", o.Measurements);
    w.WriteInteger("Histories", o.Histories);
    // The sizes are packed as four-byte little-endian numbers, so three sizes give 12 bytes. A
    // list equal to the default one is not written.
    if (o.FontSizes != DefaultFontSizes()) {
        std::string bytes;
        for (std::int32_t size : o.FontSizes)
            AppendLE32(bytes, static_cast<std::uint32_t>(size));
        w.WriteBinary("FontSizes", bytes.data(), bytes.size());
    }
    w.WriteWideString("UsrName", o.UsrName);
    w.WriteInteger("SCFlags", static_cast<std::int32_t>(WithSpellingKeptAside(o.SCFlags)));
    WriteGroup(w, "InsPgNum", o.InsPgNum);
    SaveOwner(SettingsSlot::HotKeys, w);
    const std::string favFonts = JoinSettingsList(o.FavFonts);
    if (favFonts != kDefaultFavFonts)
        w.WriteString("FavFonts", favFonts);
    w.WriteStringIfNonEmpty("FavSymbols", JoinSettingsList(o.FavSymbols));
    const std::int32_t today = TodayDayNumber();
    // Besides building the blob, this removes outdated entries from o.WritingData itself. When
    // none remain the key is left out, which also clears it from the settings.
    const std::string writing = EncodeDocBlob(o.WritingData, true, today);
    if (!writing.empty())
        w.WriteBinary("WritingData", writing.data(), writing.size());
    const std::string ebook = EncodeDocBlob(o.EbookMeta, false, today);
    if (!ebook.empty())
        w.WriteBinary("EbookMeta", ebook.data(), ebook.size());
    SaveOwner(SettingsSlot::FormatPalette, w);
    // With the option bit set, a registered owner writes the gallery itself. Without an owner the
    // stored text is copied across, because the file is written anew and the gallery would
    // otherwise be lost in a run that did not load it.
    if (o.GeneralFlags & option_bits::kGeneralStoreListGallery) {
        if (owners_[static_cast<int>(SettingsSlot::ListGallery)])
            SaveOwner(SettingsSlot::ListGallery, w);
        else
            w.WriteStringIfNonEmpty("ListGallery", StoredListGallery());
    }
    SaveOwner(SettingsSlot::Toolbars, w);
}

void TOptionsHolder::SaveDocumentSections(TOptions& o, TIniFile& w) {
    w.OpenSection("DefDocTemplates");
    if (o.DefDocFmt != kFmtRTF)
        w.WriteString("DefDocFmt", DocFormatName(o.DefDocFmt));
    for (std::size_t i = 0; i < 5; ++i)
        if (o.Templates[i] != kDefaultTemplates[i])
            w.WriteWideString(kTemplateKeys[i], o.Templates[i]);

    w.OpenSection("TOC");
    WriteGroup(w, "Flags", o.TocFlags);
    w.WriteInteger("TabLeader", o.TocTabLeader);
    w.WriteWideString("Title", o.TocTitle);
    w.WriteWideStringIfNonEmpty("Template", o.TocTemplate);

    w.OpenSection("Envelopes");
    WritePathIfSet(w, "LastAddrBook", o.LastAddrBook);
    w.WriteWideStringIfNonEmpty("LastAddr", o.LastAddr);
    w.WriteWideStringIfNonEmpty("CSVNames", o.CSVNames);
    w.WriteStringIfNonEmpty("CSVTemplate", o.CSVTemplate);
    WriteGroup(w, "Flags", o.EnvFlags);
    w.WriteWideStringIfNonEmpty("RetAddr", CrLfToBarsW(o.RetAddr));
    w.WriteInteger("Width", o.EnvWidth);
    w.WriteInteger("Height", o.EnvHeight);
    w.WriteInteger("DA_Left", o.DALeft);
    w.WriteInteger("DA_Top", o.DATop);
    w.WriteInteger("RA_Left", o.RALeft);
    w.WriteInteger("RA_Top", o.RATop);
    w.WriteStringIfNonEmpty("AddrFont", o.AddrFont);

    w.OpenSection("MainWnd");
    // Local copies start from the placement in the holder and are replaced only if the host
    // supplies a current one. The holder's own members do not change during a save.
    int state = MainWindowState;
    RECT rect = MainWindowRect;
    // Without a main window the placement read at start-up is written back; so is it after a
    // run that printed to a named printer, whose window stayed minimised out of the way.
    if (!Switches.printing)
        Host().GetMainWindowPlacement(state, rect);
    w.WriteInteger("State", state);
    // On a 1920 by 1080 primary screen the keys become "x_1920x1080", "y_1920x1080" and so on. The
    // size is stored as width and height, so left 100 and right 900 give a cx of 800.
    const std::string suffix = GetWindowKeySuffix();
    w.WriteInteger("x" + suffix, rect.left);
    w.WriteInteger("y" + suffix, rect.top);
    w.WriteInteger("cx" + suffix, rect.right - rect.left);
    w.WriteInteger("cy" + suffix, rect.bottom - rect.top);

    w.OpenSection("NewDocParams");
    bool maximized = o.NewDocMaximize;
    if (Host().NewDocumentMaximized(maximized))
        o.NewDocMaximize = maximized;
    w.WriteBool("Maximize", o.NewDocMaximize);
    w.WriteInteger("NewDoc_Index", o.NewDocIndex);
    w.WriteInteger("ViewMode", o.ViewMode);
    w.WriteInteger("ViewModeTXT", o.ViewModeTXT);

    w.OpenSection("Preview");
    w.WriteInteger("ZoomFactor", PreviewZoomFactor);
    w.WriteInteger("ZoomKind", PreviewZoomKind);
    // The record has five bytes but WriteGroup accepts four at most. The rulers, scroll bars and
    // status bar part is copied out, and the fifth byte, the mouse mode, gets its own key.
    const std::array<std::uint8_t, 4> preview{PreviewViewControls[0], PreviewViewControls[1], PreviewViewControls[2],
                                              PreviewViewControls[3]};
    WriteGroup(w, "Ctrls", preview);
    w.WriteInteger("MouseMode", PreviewViewControls[4]);

    w.OpenSection("FindReplace");
    w.WriteInteger("Size", o.FindReplaceSize);
    // The letter chooses the list and begins its keys: F0, F1 and on for searches, R0, R1 and on
    // for replacements. An empty list writes neither a count nor items.
    for (const char* kind : {"F", "R"}) {
        const auto& list = kind[0] == 'F' ? o.FindHistory : o.ReplaceHistory;
        w.WriteIntegerIfNonZero(kind[0] == 'F' ? "FindCount" : "ReplaceCount", static_cast<std::int32_t>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i)
            w.WriteWideString(kind + std::to_string(i), list[i]);
    }
    w.WriteInteger("FindTextFlags", o.FindTextFlags);

    w.OpenSection("View");
    bool shown = false;
    // The bit changes only when the host knows whether the window is shown; otherwise the value
    // already in the options is saved again.
    if (Host().VodediDaruShown(shown))
        o.ViewFlags = shown ? (o.ViewFlags | option_bits::kViewVodediDaruShown)
                            : (o.ViewFlags & ~option_bits::kViewVodediDaruShown);
    w.WriteInteger("Flags", static_cast<std::int32_t>(o.ViewFlags & 0xFFFF));
    w.WriteInteger("SpecSymbTypesEx", o.SpecSymbTypesEx);
    w.WriteInteger("FldShading", o.FldShading);
    WriteGroup(w, "Toolbars", o.Toolbars);
    WriteGroup(w, "DocBar", o.DocBar);
    w.WriteInteger("DocBarWidth", o.DocBarWidth);
    w.WriteInteger("SBarPanels3", o.SBarPanels3);
    WriteGroup(w, "ControlBoard", o.ControlBoard);
    // Two widths share one number, the first in the low 16 bits and the second above them. Widths
    // 200 and 300 give 200 + 300 * 65536 = 19661000. The mask keeps the first from spilling into
    // the second.
    w.WriteInteger("CB_cx", static_cast<std::int32_t>((o.CBWidth[0] & 0xFFFF) | (o.CBWidth[1] << 16)));
    w.WriteInteger("CBTab", ControlBoardPageId(o.CBPage[0]) | (ControlBoardPageId(o.CBPage[1]) << 16));
    // In memory a bit stands for a page's position, in the file for its id, so the masks are
    // rebuilt bit by bit. If the page at position 2 had id 5, bit value 4 would be written as 32.
    std::int32_t disabled = 0, second = 0;
    for (int page = 0; page < 11; ++page) {
        if (o.DisabledCBPages & (1u << page))
            disabled |= 1 << ControlBoardPageId(page);
        if (o.SecondBoardPages & (1u << page))
            second |= 1 << ControlBoardPageId(page);
    }
    w.WriteInteger("DisCBTabs", disabled);
    w.WriteInteger("CBTabs2", second);
    w.WriteInteger("DocMap_Lvls", o.DocMapLvls);
    w.WriteInteger("LstMan_ShowLists", o.LstManShowLists);
    w.WriteInteger("FS_GUI", o.FSGUI);
    w.WriteIntegerIfNonZero("DefZoom", o.DefZoom);
    w.WriteInteger("Spotlight", o.Spotlight);
    w.WriteInteger("SpotlightH", o.SpotlightH);
    WriteGroup(w, "Ctrls", o.ViewControls);

    w.OpenSection("Edit");
    w.WriteInteger("Flags", static_cast<std::int32_t>(o.EditFlags));
    w.WriteInteger("HLinkULine", o.HLinkULine);
    w.WriteInteger("HLinkColor", o.HLinkColor);
    w.WriteInteger("PowerType_SuggAddedLength", o.PowerTypeSuggAddedLength);
    WriteGroup(w, "CaretFlags", o.CaretFlags);
    w.WriteInteger("CaretCol", o.CaretCol);
    w.WriteInteger("CaretOvrCol", o.CaretOvrCol);
    w.WriteInteger("CaretIndCol", o.CaretIndCol);
}

void TOptionsHolder::SaveFileSections(TOptions& o, TIniFile& w) {
    w.OpenSection("LoadSave");
    w.WriteInteger("Flags", static_cast<std::int32_t>(o.LoadSaveFlags & 0xFFFF));
    if (!Switches.printing) {
        std::u16string reload;
        std::u16string activate;
        // With the option off, both texts stay empty and their keys are left out. An open project
        // with documents is stored as one plain path. Otherwise each file gets a semicolon in
        // front, giving ";a.rtf;b.rtf", so even a single document differs from a project by its
        // leading semicolon.
        if (o.LoadSaveFlags & option_bits::kLoadSaveReopenDocuments) {
            const std::u16string project = Host().ActiveProjectFile();
            const std::vector<std::u16string> files = Host().OpenDocumentFiles();
            if (!project.empty() && !files.empty()) {
                reload = EncodeStoredPath(project);
            } else {
                for (const std::u16string& file : files)
                    reload += u";" + EncodeStoredPath(file);
            }
            activate = Host().ActiveDocumentFile();
        }
        o.DocsToReload = reload;
        w.WriteWideStringIfNonEmpty("DocsToReload", reload);
        WritePathIfSet(w, "ReloadDoc_ToActivate", activate);
    }
    const std::u16string userFiles = GetProgramFolder(kUserFilesFolder);
    std::vector<std::string> paths;
    // The position in the list tells which folder is meant, so a folder not worth storing leaves
    // an empty item instead of being skipped. Item 0 is compared with the user files folder, item
    // 5 with the pictures folder and the others with "Documents".
    for (std::size_t i = 0; i < o.Paths.size(); ++i) {
        const std::u16string& folder = o.Paths[i];
        std::u16string def = i == 0 ? userFiles : i == 5 ? SpecialFolderPath(CSIDL_MYPICTURES) : userFiles + u"Documents/";
        const bool isDefault = RemoveTrailingBackslash(folder) == RemoveTrailingBackslash(def);
        // A trailing separator does not make a folder differ from its default. Folders on
        // removable drives are left out unless this is a portable copy.
        const bool dropped = folder.empty() || isDefault || (!IsPortableCopy() && IsRemovableDrive(folder));
        paths.push_back(dropped ? std::string() : WideToUtf8(EncodeStoredPath(folder)));
    }
    const std::string joined = JoinSettingsList(paths);
    // When all items are empty the joined text consists of separators only, for instance "||||"
    // for three items, and the key is not written.
    if (joined.find_first_not_of('|') != std::string::npos)
        w.WriteString("Paths", joined);
    if (o.BackupFolder != userFiles + u"Backup")
        WritePathIfSet(w, "BackupFolder", o.BackupFolder);
    w.WriteInteger("Backup_MaxFiles", o.BackupMaxFiles);
    w.WriteInteger("Backup_MinDiff", o.BackupMinDiff);
    w.WriteInteger("Backup_AutoRemoveAfter", o.BackupAutoRemoveAfter);
    w.WriteInteger("AutoSave", o.AutoSave);
    w.WriteInteger("ReuseEncPass", o.ReuseEncPass);
    w.WriteInteger("EbookMargUnit", o.EbookMargUnit);
    for (std::size_t i = 0; i < 4; ++i)
        w.WriteString(kEbookMarginKeys[i], o.EbookMarg[i]);
    w.WriteInteger("EbookFntSave", o.EbookFntSave);
    w.WriteWideStringIfNonEmpty("EbookFntEmbedEx", o.EbookFntEmbedEx);
    w.WriteBool("EbookForceManualLists", o.EbookForceManualLists);
    w.WriteBool("Ebook300KB", o.Ebook300KB);
    w.WriteString("kindlegen_cmdline", o.KindlegenCmdline);
    WritePathIfSet(w, "Ebook_LastSavedDoc", o.EbookLastSavedDoc);
    w.WriteStringIfNonEmpty("BatConv_DestFmt", o.BatConvDestFmt);
    w.WriteInteger("TxtEncoding", o.TxtEncoding);
    w.WriteInteger("TxtLineEnd", o.TxtLineEnd);
    for (int i = 0; i < kRecentListCount; ++i)
        Recent(i).Save(kRecentListSections[i], w);

    w.OpenSection("Print");
    w.WriteInteger("Flags", o.PrintFlags & 0xFF);
    w.WriteWideStringIfNonEmpty("PrnDuplexInfoEx", o.PrnDuplexInfoEx);
    // INT32_MAX marks a booklet size that is not set.
    if (o.BookletSize != INT32_MAX)
        w.WriteInteger("BookletSize", o.BookletSize);
    SaveOwner(SettingsSlot::LangHistory, w);
}

void TOptionsHolder::SaveColorSections(TOptions& o, TIniFile& w) {
    w.OpenSection("ColorScheme");
    w.WriteStringIfNonEmpty("Colors2", o.Colors2);
    // The first palette entry is not stored. The check for an empty palette keeps the start from
    // being moved past the end.
    const std::vector<std::uint32_t> custom(o.ColPal.begin() + (o.ColPal.empty() ? 0 : 1), o.ColPal.end());
    // Three cases are kept apart: no custom colours writes "?", a palette equal to the built-in
    // one writes no key, and any other is stored as four bytes per colour.
    if (custom.empty()) {
        w.WriteString("ColPal", "?");
    } else if (custom != BuiltInPalette()) {
        std::string bytes;
        for (std::uint32_t c : custom)
            AppendLE32(bytes, c);
        w.WriteBinary("ColPal", bytes.data(), bytes.size());
    }
    w.WriteIntegerIfNonZero("MoreCols", o.MoreCols);
    if (std::any_of(o.ColDlgCustCols.begin(), o.ColDlgCustCols.end(), [](std::uint8_t b) { return b != 0xFF; }))
        w.WriteBinary("ColDlg_CustCols", o.ColDlgCustCols.data(), o.ColDlgCustCols.size());

    w.OpenSection("ColorScheme\\UsrSchemes2");
    w.WriteIntegerIfNonZero("Count", static_cast<std::int32_t>(o.UserSchemes.size()));
    // Name and data share the index of the scheme, so an empty name leaves out "Name1" without
    // shifting "Data1" or later schemes.
    for (std::size_t i = 0; i < o.UserSchemes.size(); ++i) {
        w.WriteWideStringIfNonEmpty("Name" + std::to_string(i), o.UserSchemes[i].name);
        w.WriteStringIfNonEmpty("Data" + std::to_string(i), o.UserSchemes[i].data);
    }

    w.OpenSection("Autocorrect");
    w.WriteInteger("Flags", o.AutocorrectFlags & 0xFFFF);
    // A single "." stands for the built-in list of extensions; any other list is written out in
    // full.
    if (o.AutoCorrectFileExts == BuiltInAutoCorrectExtensions()) {
        w.WriteString("FileExts", ".");
    } else {
        std::vector<std::string> exts;
        for (const std::u16string& e : o.AutoCorrectFileExts)
            exts.push_back(WideToUtf8(e));
        w.WriteString("FileExts", JoinSettingsList(exts));
    }
    SaveOwner(SettingsSlot::AutoCorrect, w);

    w.OpenSection("SaveAsWeb");
    w.WriteBool("SepFldr", o.SepFldr);
    if (o.BkClr != kNoValue)
        w.WriteInteger("BkClr", o.BkClr);
    WritePathIfSet(w, "BkImg", o.BkImg);

    w.OpenSection("ClipLib");
    w.WriteInteger("Flags", o.ClipLibFlags & 0xFF);
    WritePathIfSet(w, "RecentClip", o.RecentClip);
    w.WriteWideStringIfNonEmpty("AddTextClip_RecentFolder", o.AddTextClipRecentFolder);
    if (o.AddGraphicClipRecentFolder != u"Images")
        w.WriteWideString("AddGraphicClip_RecentFolder", o.AddGraphicClipRecentFolder);

    w.OpenSection("DateTime");
    w.WriteInteger("LastUsedDateTimeCaseFormat", o.LastUsedDateTimeCaseFormat);
    w.WriteBool("UpdDtTm", o.UpdDtTm);
    // Only entries marked as stored are saved, and they are numbered anew: if entries 0, 3 and 7
    // are marked, they become "DateTime\0", "DateTime\1" and "DateTime\2" with a count of 3. The
    // count has to be written before the first of these sections opens, while "DateTime" is still
    // the open one.
    std::vector<const TLangDateTimeFormatInfo*> stored;
    for (int i = 0; i < o.DateTimeInfo->Count(); ++i)
        if (o.DateTimeInfo->Entry(i).stored)
            stored.push_back(&o.DateTimeInfo->Entry(i));
    w.WriteIntegerIfNonZero("Count", static_cast<std::int32_t>(stored.size()));
    for (std::size_t n = 0; n < stored.size(); ++n) {
        const TLangDateTimeFormatInfo& e = *stored[n];
        w.OpenSection("DateTime\\" + std::to_string(n));
        w.WriteInteger("Lang", e.Language());
        w.WriteInteger("DefDateFmt", e.DefaultDate());
        w.WriteInteger("DefTimeFmt", e.DefaultTime());
        w.WriteInteger("LastDateFmt", e.Last());
        // One line per format of the language's set; the empty ones at the end are not written.
        std::vector<std::string> lines = e.Overrides();
        // Empty lines between others must stay, since the position tells which format a line
        // overrides: "a", empty, "b", empty is saved as "a||||b".
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        w.WriteStringIfNonEmpty("Overrides", JoinSettingsList(lines));
    }
    SaveOwner(SettingsSlot::Hyphenation, w);
    SaveOwner(SettingsSlot::Sounds, w);

    w.OpenSection("OverusedWords");
    w.WriteInteger("Flags", o.OWFlags & 0xFF);
    w.WriteInteger("MinDistance", o.OWMinDistance);
    w.WriteInteger("SentSize", o.OWSentSize);
    if (!o.OWCustomData.empty())
        w.WriteBinary("CustomData", o.OWCustomData.data(), o.OWCustomData.size());
}

// A false result can mean that saving is switched off as well as that writing failed. In the first
// case the options are left untouched.
bool TOptionsHolder::SaveAtExit(TOptions& o) {
    if (Switches.dontSaveSettings)
        return false;
    // Without a split document the remembered direction stays as it was.
    switch (Host().ActiveDocumentSplit()) {
        case 1: o.ViewFlags |= option_bits::kViewSplitSideBySide; break;
        case 2: o.ViewFlags &= ~option_bits::kViewSplitSideBySide; break;
        default: break;
    }
    // The settings were read from the file named by the switch, but they are saved to this copy's
    // own file, so the other copy's file is not overwritten.
    if (Switches.takeOverSettings)
        return SaveToIni(o, DefaultSettingsFile());
    return SaveToIni(o, SettingsFileName());
}

// Brings the running program in line with changed options. The histories are trimmed before the
// final refresh, so whatever that refresh reads from them is already cut to the new length.
void TOptionsHolder::ApplyChanges(TOptions& o) {
    FollowEditOptions(o);
    Host().ApplyColorScheme(o.Colors2);
    Host().RefreshDocuments();
    for (int i = 0; i < kRecentListCount; ++i)
        Recent(i).Trim(o.Histories);
    // With clipboard history switched off the count is 0, which empties the history already
    // collected.
    Host().TrimClipboardHistory((o.EditFlags & option_bits::kEditClipboardHistory) ? o.Histories : 0);
    // A negative limit counts as 0; cast directly to an unsigned size it would become huge and
    // nothing would be trimmed. With a limit of 10, a list of 14 keeps its first 10 entries.
    for (auto* list : {&o.FindHistory, &o.ReplaceHistory})
        if (list->size() > static_cast<std::size_t>(std::max(o.Histories, 0)))
            list->resize(static_cast<std::size_t>(std::max(o.Histories, 0)));
    Host().RefreshAfterOptionsChange();
}
