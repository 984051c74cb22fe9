// The services the commands use of the subsystems above them: the shell (main window, document
// dispatcher, settings, clipboard manager, Vodedi Daru, messages), proofing, formats, the side
// panel and the dialogs. Each group is an interface whose defaults stand for "not installed";
// the owning subsystem installs its implementation at start-up, tests install fakes. A command
// whose group is not installed reads as unavailable (see PendingCommands).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/FieldInstructions.h"
#include "model/FormatRecords.h"
#include "model/Section.h"
#include "platform/Types.h"

class TCanvas;

namespace model {
class TAutoList;
class TDoc;
class TField;
class TStyleList;
class TShape;
class TShapeProps;
class TSection;
struct DocumentProperties;
}

namespace docwindow {
struct SpellWord;
}

namespace commands {

// Settings the command states read, by the command that shows them.
enum class CommandOption : int {
    PortableCopy,             // the program runs as a portable copy
    VodediDaruAutosave,       // minutes, 0 off
    FormatWithoutSelection,   // formatting without a selection applies to the word
    FullScreenAllowances,     // bits: 0x2 toolbars, 0x4 rulers, 0x8 scrollbars, 0x10 Control Board,
                              // 0x20 document bar, 0x40 status bar
    SpellcheckAsYouType,      // 825
    UnderlineMisspellings,    // 828
    SpecialSymbols,           // 6000
    MarginBorders,            // 6020
    HorizontalRuler,          // 6060
    VerticalRuler,            // 6065
    Scrollbars,               // 6080, 6081: bit 1 horizontal, bit 2 vertical
    DocumentBarShown,         // 6100
    DocumentBarPosition,      // 6120-6125: 0 embedded, 1 top, 2 bottom, 3 left, 4 right
    DocumentBarExtensions,    // 6131
    DocumentBarSorted,        // 6132
    DocumentBarVertical,      // 6133
    DocumentBarHiddenWithOne, // the bar hides while only one document is open
    StatusBar,                // 6140
    ControlBoardShown,        // 6500
    ControlBoardPosition,     // 6505-6507
    ControlBoardHover,        // 6510
    HeadingsLevel,            // 6520-6528, 0-8
    HideWhiteSpace,           // 8110
    DimInactivePane,          // 8131
    FollowLinksIntoPane,      // 8132
    TableGridlines,           // 16100
    FindWholeWords,           // 3670
    FindExactMatch,           // 3671
    FindWildcards,            // 3672
    UseFindPanel,             // 3675
    InstancesHighlight,       // 5800
    InstancesExact,           // 5801
    InstancesEnterSelects,    // 5802
    InstancesHover,           // 5803
    VodediDaruCollects,       // 3485
    VodediDaruPlainText,      // 3486
    BookmarksByName,          // 4534 (else 4535, by location)
    IndexAlphabetical,        // 5315 (else 5316)
    BrowseObject,             // 4230-4242: 0-12
    AlwaysShowTemplates,      // New shows the template window
    VivirUded,                // Vivir Uded on
    VivirUdedRestore,         // Vivir Uded went off together with Spellcheck-As-You-Type
    JoinTablesAfterDeletion,  // two tables join once the text between them is deleted
    DatesAsFields,            // dates and times go in as fields ("Update automatically")
    DateCase,                 // 0 none, 1 upper, 2 lower, 3 first capital, 4 each word capitalised
    FontColor,                // the font colour button's colour (12520)
    HighlightColor,           // the highlight button's colour (12500)
    PreviewHorizontalRuler,   // the print-preview copies of 6060, 6065, 6080, 6081 and 6140
    PreviewVerticalRuler,
    PreviewScrollbars,
    PreviewStatusBar,
    HorizontalLineWithoutDialog,  // 3590 inserts the remembered line without its dialog
    ControlBoardSwitchedOff,  // bits 0-10: Control Board panels not shown at all
    ControlBoardSecondBoard,  // bits 0-10: panels on the second board (boards on both sides)
    InsertTableColumns,       // the remembered choices of the table dialogs
    InsertTableRows,
    SplitCellsColumns,
    SplitCellsRows,
    TableToTextSeparator,     // 2 paragraph marks, 9 tabs, 44 commas, else the other character
    InsertCellsDown,          // Insert Cells shifts cells down (else right)
    DeleteCellsLeft,          // Delete Cells shifts cells left (else up)
    SplitVertical,            // 8129, 8130: split view panes side by side
    NewDocumentViewMode,      // the view new documents open in: 0 Print Layout, 1 Draft, 2 Draft (wrap)
    NewPlainTextViewMode,     // the same for new and opened plain-text documents
    Count
};

// The main window, the document dispatcher, the settings and the clipboard manager.
class ShellPort {
public:
    virtual ~ShellPort() = default;
    virtual bool Installed() const { return false; }

    // Main window.
    virtual int MouseMode() const { return 0; }  // 0 normal ... 2 Format Brush ... 6
    virtual bool FullScreen() const { return false; }
    virtual bool AcceptsInput() const { return true; }  // no modal window open
    virtual bool SideBySide() const { return false; }
    virtual bool SideBySideSynchronised() const { return false; }
    virtual int SideBySideTiling() const { return 0; }  // 0 horizontal, 1 vertical
    // The two documents of View Side by Side; empty when it is off.
    virtual std::vector<model::TDoc*> SideBySidePair() const { return {}; }
    virtual bool AnyWindowNotMinimised() const { return false; }
    virtual bool AnyWindowMinimisedByMinimizeAll() const { return false; }
    // The state of the document's window: 0 normal, 1 minimised, 2 maximised; -1 without one.
    virtual int DocumentWindowState(model::TDoc& document) const { return -1; }
    // The character and paragraph formats the Format Brush carries; false when it holds none.
    virtual bool FormatBrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const { return false; }
    // Closes the clip-name and word-completion popups before a command.
    virtual void PrepareForCommand() {}
    // The interface is to be refreshed once more later.
    virtual void RequestRefresh() {}

    // Document dispatcher.
    virtual std::vector<model::TDoc*> OpenDocuments() const { return {}; }
    virtual model::TDoc* DocumentByNumber(int number) const { return nullptr; }  // 1-9
    virtual int DocumentBarSelectionCount() const { return 0; }
    virtual bool ProjectOpen() const { return false; }
    virtual model::TDoc* VodediDaru() const { return nullptr; }  // the loaded Vodedi Daru
    virtual bool VodediDaruWindowVisible() const { return false; }
    virtual bool WritingStatisticsStored() const { return false; }
    // The document's writing time in milliseconds (the writing statistics).
    virtual double WritingTime(model::TDoc& document) const { return 0; }

    // Settings (the options record).
    virtual std::int32_t Option(CommandOption option) const;
    virtual bool SetOption(CommandOption option, std::int32_t value) { return false; }
    // Every open document window laid out again and repainted.
    virtual bool RelayoutAllWindows() { return false; }
    virtual char16_t DecimalSeparator() const { return u'.'; }

    // Clipboard manager: whether the clipboard offers something the program can paste, and the
    // first byte of the program's own table format (255 when absent). Open fails while another
    // program holds the clipboard.
    virtual bool OpenClipboard() { return false; }
    virtual void CloseClipboard() {}
    virtual bool ClipboardHasPastableData() { return false; }
    virtual int ClipboardTableKind() { return 255; }
    virtual bool HasPendingInternalData() const { return false; }

    // Hot keys: the text of the first key bound to a command ("" when none).
    virtual std::u16string HotKeyText(int id) const { return {}; }

    // --- what the File, Tools and document-bar commands ask of the shell ---------------------
    // Each call that acts returns false when its owner has not installed it (or when it did
    // not happen: a refused close, a cancelled dialog, a failed write).
    // The command now running was started by a hot key; the Ctrl key is down.
    virtual bool CommandFromHotKey() const { return false; }
    virtual bool CtrlDown() const { return false; }
    // The open-document dialog: several files, the "Open as read-only" box, the filter index
    // (1-based over the seven document formats, then all document types).
    struct OpenChoice {
        std::vector<std::u16string> files;
        int filterIndex = 8;
        bool readOnly = false;
        // Whether the dialog lets several files be chosen at once.
        bool several = true;
    };
    virtual bool ChooseDocumentsToOpen(OpenChoice& choice) { return false; }
    // The "Open Picture" dialog (several files, or one when several is false), starting in folder
    // or, when it is empty, in the remembered picture folder; false when cancelled.
    virtual bool ChoosePicturesToOpen(const std::u16string& folder, std::vector<std::u16string>& files, bool several) {
        return false;
    }
    // Document dispatcher: below the limit of open documents; opening (format 7: any document
    // type); the open-as-read-only flag while a flow lasts; the end of an open flow (flag
    // cleared, remembered opening and encoding paths forgotten, window captions updated).
    // The open-document dialog titled "Choose Document Template" (filter index 255), starting
    // at the path (a folder or a file); path out: the chosen file.
    virtual bool ChooseTemplate(std::u16string& path) { return false; }
    // Document dispatcher: a new document from a template (its format when that can be written).
    virtual bool NewDocumentFromTemplate(const std::u16string& path) { return false; }
    virtual bool ForgetOpeningPath() { return false; }
    virtual bool CanOpenMoreDocuments() const { return false; }
    // An empty path shows the Vodedi Daru's window (loading the Vodedi Daru when needed).
    virtual bool OpenDocument(const std::u16string& path, int format, int flags) { return false; }
    virtual bool SetOpenReadOnly(bool on) { return false; }
    virtual bool EndOpenFlow() { return false; }
    // Document dispatcher: a new document without a template (format -1: the default format).
    virtual bool NewDocument(int format) { return false; }
    // The document window's close query, which offers to save.
    virtual bool QueryCloseDocument(model::TDoc& document) { return false; }
    virtual bool CloseDocument(model::TDoc& document, int flags) { return false; }
    virtual std::vector<model::TDoc*> DocumentBarSelection() const { return {}; }
    virtual bool SetDocumentBarSelection(const std::vector<model::TDoc*>& documents) { return false; }
    // The zip save dialog (name in: proposed, out: chosen), and the dispatcher's archive of the
    // documents' current contents (a failed archive is deleted).
    virtual bool ChooseZipFile(std::u16string& name) { return false; }
    virtual bool SaveDocumentsAsZip(const std::vector<model::TDoc*>& documents, const std::u16string& path) {
        return false;
    }
    // The dispatcher saves each document to a temporary copy and hands the copies, under the
    // documents' own names, to the system's mail program.
    virtual bool MailDocuments(const std::vector<model::TDoc*>& documents) { return false; }
    // Hands a file to the system's mail program as an attachment under the name.
    virtual bool MailFile(const std::u16string& path, const std::u16string& name) { return false; }
    // The file histories (0 recent documents, 1 document folders, 2 inserted documents, 3
    // inserted pictures): drop the entries whose file or folder is gone, or all of them unless
    // the history is locked.
    virtual bool TrimHistory(int history, bool all) { return false; }
    // Frees every item of the clipboard manager's history.
    virtual bool ClearClipboardHistory() { return false; }
    // Zeroes the writing time and speed of the document and drops its stored entry; null: of
    // every document, and the stored list is emptied.
    virtual bool ResetWritingData(model::TDoc* document) { return false; }
    // The document's print preview on or off, with the main window's preview settings.
    virtual bool SetPrintPreview(model::TDoc& document, bool on) { return false; }
    // The main window's close query decides.
    virtual bool CloseMainWindow() { return false; }
    // The program started again after exit with these arguments; clear drops the request.
    virtual bool SetRestartAfterExit(const std::vector<std::u16string>& arguments) { return false; }
    virtual bool ClearRestartAfterExit() { return false; }
    // The value of the SettingsFileName switch; empty when none was given.
    virtual std::u16string SettingsFileNameSwitch() const { return {}; }
    virtual bool SetMouseMode(int mode) { return false; }
    // Replaces the formats the Format Brush carries.
    virtual bool SetFormatBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) {
        return false;
    }
    // The main window's request that its idle handler move to the next misspelling.
    virtual bool NextMisspellingRequested() const { return false; }
    virtual bool RequestNextMisspelling() { return false; }
    // Closes the Vivir Uded word list when it is shown.
    virtual bool HidePowerType() { return false; }
    // Registers the system-wide hot keys again, with only the one of command (0: all).
    virtual bool RegisterSystemHotKeys(int onlyCommand) { return false; }
    // The backup folder of the backup options; the Backup Files, Sounds, Batch Conversion
    // and Organize Favorites dialogs.
    virtual std::u16string BackupFolder() const { return {}; }
    // The clip library's folder.
    virtual std::u16string ClipLibraryFolder() const { return {}; }
    virtual bool BackupFilesDialog() { return false; }
    virtual bool SoundsDialog() { return false; }
    virtual bool BatchConversionDialog() { return false; }
    virtual bool OrganizeFavouritesDialog() { return false; }
    // "Clip Library Options" (the clip library's view is refreshed afterwards).
    virtual bool ClipLibraryOptionsDialog() { return false; }
    // The Favorites sub-folder new favourites go to: asked when the Favorites folder has
    // sub-folders, else the folder itself (empty). False when the user cancelled.
    virtual bool ChooseFavouritesSubfolder(std::u16string& subfolder) {
        subfolder.clear();
        return true;
    }
    // Runs the install dialog modally (installing is per user).
    virtual bool RunInstallDialog() { return false; }

    // The current document project: its file, saving it, a new one (an empty path frees it);
    // the main window's caption follows.
    virtual std::u16string ProjectPath() const { return {}; }
    virtual bool SaveProject() { return false; }
    virtual bool SetProject(const std::u16string& path) { return false; }
    // The save-project dialog (path in: proposed, out: chosen), remembered-folder index 2.
    virtual bool ChooseProjectFile(std::u16string& path) { return false; }
    // The open-project dialog (remembered-folder index 1) and the dispatcher's opening of a
    // path, which knows a project file by its extension.
    virtual bool ChooseProjectToOpen(std::u16string& path) { return false; }
    virtual bool OpenPath(const std::u16string& path) { return false; }
    // A path in the settings' relative form, as project files store it.
    virtual std::u16string StoredPathForm(const std::u16string& path) const { return path; }

    // --- what the Edit commands ask of the shell ---------------------------------------------
    // Clipboard manager: writes the document's selection to the open clipboard (throws or
    // returns false when the write failed).
    virtual bool WriteSelectionToClipboard(model::TDoc& document) { return false; }
    // Clipboard manager: while set, a copy's text is these hyperlinks' addresses rather than the
    // text they show (the fields are not owned; an empty list ends it).
    virtual void SetCopiedHyperlinks(std::vector<model::TField*> links) {}
    // Empties the loaded Vodedi Daru.
    virtual bool EmptyVodediDaru() { return false; }
    // Its button on the document bar shows whether it collects clipboard data.
    virtual bool RepaintVodediDaruButton() { return false; }
    // The main window's overwrite mode (the caret is made again after a change).
    virtual bool Overwrite() const { return false; }
    virtual bool SetOverwrite(bool on) { return false; }
    // The bars (toolbars, status bar, menus) take the new command states.
    virtual bool RefreshBars() { return false; }
    // Document dispatcher: inserts a document file at the document's cursor (format 7: any
    // document type); flags 0x80 a clip, 0x100 the clip keeps its font, 0x200 its formatting.
    virtual bool InsertDocumentFile(model::TDoc& document, const std::u16string& path, int format, int flags) {
        return false;
    }
    // Document dispatcher: while on, a paste fits what it brings to the formatting of its place,
    // as an inserted clip (flag 0x80).
    virtual void SetInsertingClip(bool on) {}
    // The edit option "Smart Cut & Paste".
    virtual bool SetSmartCutAndPaste(bool on) { return false; }
    // The date and time formats of a language (its date formats, then its time formats) and
    // the index of its default date or time format.
    virtual std::vector<std::u16string> DateTimeFormats(std::uint16_t language) const { return {}; }
    virtual int DefaultDateTimeFormat(std::uint16_t language, bool time) const { return -1; }
    // The sound settings: whether the keystroke event is switched on (typed breaks then play
    // their keystroke sound).
    virtual bool KeystrokeSoundsOn() const { return false; }
    // The Vodedi Daru created and loaded when needed (null when it cannot be), and a copy of
    // the document's selection added at its end as one undoable paste.
    virtual model::TDoc* LoadVodediDaru() { return nullptr; }
    virtual bool CopySelectionToVodediDaru(model::TDoc& source) { return false; }

    // --- what the Window and Help commands ask of the shell ----------------------------------
    // None of these switches a desktop-wide setting (window animation stays as the user set it).
    // The document area arranges its windows: 0 cascade, 1 tile horizontally, 2 tile vertically.
    virtual bool ArrangeDocumentWindows(int arrangement) { return false; }
    // Minimize All: every document window not minimised remembers its state, is marked and is
    // minimised; the undo gives each still-marked window its remembered state back.
    virtual bool MinimizeAllWindows() { return false; }
    virtual bool UndoMinimizeAll() { return false; }
    virtual bool ActivateDocumentWindow(model::TDoc& document) { return false; }
    // The active document window's state: 0 normal, 1 minimised, 2 maximised.
    virtual bool SetActiveWindowState(int state) { return false; }
    // The document list dialog over the documents; chosen: the one picked.
    virtual bool ChooseDocument(const std::u16string& title, int helpContext,
                                const std::vector<model::TDoc*>& documents, model::TDoc*& chosen) {
        return false;
    }
    // View Side by Side of the document dispatcher: starting (again) with two documents, ending
    // it, synchronised scrolling (the documents keep their scroll distance), the tiling
    // (0 horizontal, 1 vertical) and swapping the two with their placements and zooms.
    virtual bool StartSideBySide(model::TDoc& first, model::TDoc& second) { return false; }
    virtual bool EndSideBySide() { return false; }
    virtual bool SetSideBySideSynchronised(bool on) { return false; }
    virtual bool SetSideBySideTiling(int tiling) { return false; }
    virtual bool SwapSideBySide() { return false; }
    // The help manager shows the topic of a command id (100000: the contents).
    virtual bool ShowHelpTopic(int id) { return false; }
    // The safe opening of a web or mail address, a document or a file.
    virtual bool OpenLinkTarget(const std::u16string& address) { return false; }
    // Opens one of the program's web pages: 0-5 the Help menu's pages (101120-101125), 6 the
    // page for technical questions (100090).
    virtual bool OpenProgramWebPage(int index) { return false; }
    virtual bool CheckForUpdates() { return false; }
    virtual bool ShowAboutBox() { return false; }
    // A link file of the desktop (link: its path) to the target, which opens it with the
    // arguments in the working folder; an existing link of that name is replaced.
    virtual bool CreateShortcut(const std::u16string& link, const std::u16string& target,
                                const std::u16string& arguments, const std::u16string& workingFolder) {
        return false;
    }
    // Full-screen mode of the main window on or off (the document windows' placements are
    // kept while it lasts and given back to the windows that remain).
    virtual bool ToggleFullScreen() { return false; }
    // The floating "Select object" toolbar beside the active document window's browse button.
    virtual bool ShowSelectObjectToolbar() { return false; }
    // The remembered table-of-contents options and INDEX instruction of the settings; without
    // a shell the commands keep them for the session.
    virtual model::TGenerateTOC_Options TocOptions() const;
    virtual void SetTocOptions(const model::TGenerateTOC_Options& options);
    virtual std::u16string IndexInstruction() const;
    virtual void SetIndexInstruction(const std::u16string& instruction);
    // The Drop Cap dialog's remembered choice: the 8-byte record (position, lines, distance in
    // twips as a little-endian 16-bit number, four bytes kept as read) and the font (empty: the
    // paragraph's own); the settings hold them, without a shell the commands keep them for the
    // session.
    virtual std::array<std::uint8_t, 8> DropCapProps() const;
    virtual std::u16string DropCapFont() const;
    virtual void SetDropCap(const std::array<std::uint8_t, 8>& record, const std::u16string& font);
    // The toolbars follow the toolbar view (shown or hidden, top, left or right); refill: the
    // style changed, so the bars take that style's layout.
    virtual bool ApplyToolbarView(bool refill) { return false; }
    // The menu of a toolbar menu button drops down below the button, as a click on it does.
    virtual bool DropDownToolbarMenu(int command) { return false; }
    // Empties the language history that the language menus list.
    virtual bool ClearLanguageHistory() { return false; }
    // Save to Backups: a backup copy of the document as it is now (a modified one through a
    // temporary copy of its text, an unchanged one from its file); false when none was made.
    virtual bool SaveToBackups(model::TDoc& document) { return false; }
};

// One typed word or phrase of a Vivir Uded list, with the times it was added.
struct VivirUdedEntry {
    std::u16string text;
    std::int32_t uses = 0;
};

// Proofing, search and text tools.
class ProofingPort {
public:
    virtual ~ProofingPort() = default;
    virtual bool Installed() const { return false; }
    virtual bool MisspellingAtCursor(model::TDoc& document) { return false; }
    virtual bool SelectedWordMisspelt(model::TDoc& document) { return false; }
    virtual bool FindPanelHasSavableSearch() const { return false; }
    virtual bool SavedSearchesExist() const { return false; }

    // The Vivir Uded list of the spellchecker of a language; null when there is no spellchecker
    // (or the spellcheck manager is not installed). Changed lists are saved with their
    // spellchecker once marked.
    virtual std::vector<VivirUdedEntry>* VivirUdedList(std::uint16_t language) { return nullptr; }
    virtual bool MarkVivirUdedListChanged(std::uint16_t language) { return false; }
    virtual bool IsSpeltCorrectly(std::uint16_t language, const std::u16string& word) { return false; }
    // The spellchecker's first suggestion for the word; empty when none.
    virtual std::u16string FirstSuggestion(std::uint16_t language, const std::u16string& word) { return {}; }
    // The language's display name.
    virtual std::u16string LanguageName(std::uint16_t language) { return {}; }
    // A spellchecker serves the language (the language menu marks it).
    virtual bool HasSpellchecker(std::uint16_t language) { return false; }
    // The word of the spellcheck manager's current problem (the doubled form for a doubled
    // word); empty when there is none.
    virtual std::u16string ProblemWord() { return {}; }
    // The ignore list of the current spellchecker.
    virtual bool IgnoreWord(const std::u16string& word) { return false; }
    virtual bool ClearIgnoredWords() { return false; }
    // Whether that list holds any word (Clear Ignored Words is offered only then).
    virtual bool HasIgnoredWords() { return false; }
    // The language of the current problem.
    virtual std::uint16_t ProblemLanguage() { return 0; }
    // The custom dictionary of the current spellchecker: whether it has one, making one under
    // its default name, adding a word, and the editor opened on a word.
    virtual bool HasCustomDictionary() { return false; }
    virtual bool CreateCustomDictionary() { return false; }
    virtual bool AddToCustomDictionary(const std::u16string& word) { return false; }
    virtual bool EditCustomDictionary(const std::u16string& word) { return false; }
    // The AutoCorrect options of a language, offering a replacement for the word ("" none).
    virtual bool AutoCorrectOptions(std::uint16_t language, const std::u16string& word) { return false; }
    // The spellcheck of the document (the word left pending at the caret first), mode 0.
    virtual bool Spellcheck(model::TDoc& document) { return false; }
    // Whether the Spellcheck dialog asked for the whole document to be checked (Change All
    // during a check of one word); the request is cleared as it is read.
    virtual bool TakeWholeSpellcheckRequest() { return false; }
    // The overused-words window, made when needed, shown floating and brought to the front.
    virtual bool ShowOverusedWords() { return false; }
    // The spellcheck manager checks the open documents again.
    virtual bool RecheckDocuments() { return false; }
    // The Find/Replace window shown on a page (0 Find, 1 Replace, -1 the page shown last), and
    // told to repeat an action (0 find next, 1 replace next, 2 redo the last operation, 3
    // replace all next occurrences, 4).
    virtual bool ShowFindReplace(int page) { return false; }
    virtual bool RepeatFindAction(int action) { return false; }
    // Browsing by find: the window's last search runs once more, forwards or backwards this
    // once; false, doing nothing, when there is no search to repeat.
    virtual bool BrowseFind(bool next) { return false; }
    // The style chooser on the style condition of the Find/Replace window's find (box 0) or
    // replace (1) format; true on OK.
    virtual bool ChooseFindStyle(int box) { return false; }
    // The font (condition 0), paragraph (1) or language (3) dialog on that condition of the
    // Find/Replace window's find (box 0) or replace (1) format; true on OK.
    virtual bool ChooseFindCondition(int box, int condition) { return false; }
    // The find panel saves its current search; the Edit Saved Searches dialog.
    virtual bool SaveCurrentSearch() { return false; }
    virtual bool EditSavedSearches() { return false; }
    // The hyphenation options dialog on the settings for the language: 0 apply them, 2 apply
    // them and hyphenate manually, anything else cancels.
    virtual int ShowHyphenationOptions(std::uint8_t& autoHyphenation, std::uint8_t& hyphenateCapitals,
                                       std::int32_t& hyphenationZone, std::int32_t& consecutiveLimit,
                                       std::uint16_t language) {
        return 1;
    }
    // Adds the time since the document's last edit to its editing time (the writing
    // statistics).
    virtual bool AccumulateEditingTime(model::TDoc& document) { return false; }
    // Finds the text formatted like the selection: its font formatting, its paragraph
    // formatting, or both.
    virtual bool FindSimilarFormatting(model::TDoc& document, bool font, bool paragraph) { return false; }
    // The spellcheck manager checks the word at the document's caret, which becomes the current
    // problem; false when there is no word or spelling as you type or its underlining is off.
    virtual bool CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& word) { return false; }
    // A user dictionary of the current problem's spellchecker by number: the word added to it,
    // or the dictionary opened for editing.
    virtual bool AddToUserDictionary(int dictionary, const std::u16string& word) { return false; }
    virtual bool EditUserDictionary(int dictionary, const std::u16string& word) { return false; }
    // The calculator: the selected expressions summed onto the clipboard, or an expression at
    // the caret detected and selected.
    virtual bool CalculateExpression(model::TDoc& document) { return false; }
    // The Overused Words window on its Repetitions (0) or Overlong Sentences (2) page running
    // that page's Previous or Next, for the browse-by-object commands.
    virtual bool BrowseOverusedWords(int page, bool next) { return false; }
};

// Import and export formats.
class FormatsPort {
public:
    virtual ~FormatsPort() = default;
    virtual bool Installed() const { return false; }
    // The web-page and eBook exports of a document, with their own dialogs.
    virtual bool ExportWebPage(model::TDoc& document) { return false; }
    virtual bool ExportEbook(model::TDoc& document) { return false; }
};

// Side panel, lists, styles and clip library.
class PanelsPort {
public:
    virtual ~PanelsPort() = default;
    virtual bool Installed() const { return false; }
    virtual int SelectedBookmarkCount() const { return 0; }
    virtual int SelectedIndexEntryCount() const { return 0; }
    // Whether the bookmarks or the index page, shown on a board, has had rows picked or let go
    // since its last build or the last time this was asked (which counts the change as seen).
    virtual bool TakeObjectPageSelectionChange() { return false; }
    virtual bool ClipSelected() const { return false; }
    virtual bool ClipLibraryPageShown() const { return false; }
    virtual bool SectionSelected(int& index) const { return false; }
    virtual bool StyleSelected(std::u16string& name) const { return false; }
    virtual bool FormatPaletteEmpty() const { return true; }
    virtual bool DefaultFormatPaletteLoaded() const { return true; }
    virtual bool SelectionFragmentSelected() const { return false; }
    // The headings panel: whether it exists and is in use, lists headings, and whether its
    // selected headings can all be promoted or demoted.
    virtual bool HeadingsPanelInUse() const { return false; }
    virtual bool HeadingsListed() const { return false; }
    virtual bool SelectedHeadingsCanPromote() const { return false; }
    virtual bool SelectedHeadingsCanDemote() const { return false; }
    // Where Control Board panel 0-15 shows: 0 switched off, 1 the first board, 2 the second.
    virtual int PanelBoard(int panel) const { return 0; }
    // The lists panel: a list highlighted, every item of it selected in the document, the
    // selection already in it.
    virtual bool ListSelected() const { return false; }
    virtual bool AllItemsOfListSelected() const { return false; }
    virtual bool SelectionInSelectedList() const { return false; }
    // The clip library panel: the current clip's path ("" when none), the clips its list shows
    // in order, making a clip current ("" none) and reading the library again.
    virtual std::u16string CurrentClip() const { return {}; }
    virtual std::vector<std::u16string> ClipList() const { return {}; }
    virtual bool SetCurrentClip(const std::u16string& path) { return false; }
    virtual bool RefreshClipLibrary() { return false; }
    // The bookmarks panel on its highlighted bookmark: 4530 go to it, 4532 rename it, 4533
    // delete it, 4536 make the selection a hyperlink to it.
    virtual bool BookmarkPanelCommand(int command) { return false; }
    // The bookmarks panel highlights the bookmark as the document's current one.
    virtual bool HighlightBookmark(model::TDoc& document, model::TField* bookmark) { return false; }
    // The index panel on its highlighted entry: 5305 edit it, 5310 delete it, 5320 go to it.
    virtual bool IndexPanelCommand(int command) { return false; }
    // The locked ranges highlighted in the Selection panel's list, in list order.
    virtual std::vector<model::TField*> SelectedLockedRanges() const { return {}; }
    // The Control Board's boards (1 the first, 2 the second) follow the panel sets of the
    // settings: the page a board shows (-1 none), bringing a panel's page to the front,
    // rebuilding a board, making the boards' pages fit the sets again, and showing or hiding a
    // panel on the first board.
    virtual int BoardPage(int board) const { return -1; }
    virtual bool SelectBoardPage(int board, int panel) { return false; }
    // The Sections page highlights that section of the document (Section properties and the
    // break-type commands make the caret's section the one it shows).
    virtual bool HighlightSection(model::TDoc& document, const model::TSection* section) { return false; }
    virtual bool RebuildBoard(int board) { return false; }
    virtual bool NormaliseBoardPages() { return false; }
    // The boards' pages take new chrome colours.
    virtual bool RepaintBoardLists() { return false; }
    virtual bool ShowPanel(int panel, bool shown) { return false; }
    // The Format Palette's commands (15800-15835); false when the panel does not run the id.
    virtual bool FormatPaletteCommand(int id) { return false; }
    // The Format Palette draws its items again (the item the Format Brush holds is framed).
    virtual bool RepaintFormatPalette() { return false; }
    // The Format Palette's items for the Format Brush's styles gallery: how many, one drawn into
    // a rectangle (selected: under the pointer), the width its name asks for on the canvas, and
    // using one: applied to the selection outside Format Brush mode, else loaded into the brush.
    virtual int FormatPaletteCount() const { return 0; }
    virtual bool DrawFormatPaletteItem(int row, TCanvas& canvas, const RECT& rect, bool selected) { return false; }
    virtual int FormatPaletteItemWidth(int row, TCanvas& canvas) { return 0; }
    // The height a row needs for its name in its own format.
    virtual int FormatPaletteItemHeight(int row, TCanvas& canvas) { return 0; }
    virtual bool UseFormatPaletteItem(int row) { return false; }
    // The headings panel's commands: 6550 and 6551 expand or collapse every row, 6570-6583 act
    // on its selected headings, 6585 copies the map.
    virtual bool HeadingsPanelCommand(int command) { return false; }
    // The Style dialog (9300) on the document; its changes reach the document as one undoable
    // step. The Styles page's commands (9600-9625) on its selected style, and how many
    // paragraphs of the story being edited have that style.
    virtual bool ShowStyleDialog(model::TDoc& document) { return false; }
    virtual bool StylePanelCommand(int command) { return false; }
    virtual int SelectedStyleParagraphs() const { return 0; }
    // Command 17005: starts comparing the formatting of two fragments on the Formatting page.
    virtual bool CompareFormatting(model::TDoc& document) { return false; }
    // The List dialog on the document's selection (9315); false when the panels do not run it.
    virtual bool ListCommand(int command) { return false; }
    // The list gallery of a kind (0 bullets, 1 numbering, 2 outline) for the toolbar's
    // galleries: how many presets it has, a preset's preview drawn into the rectangle on the page
    // colour, the preset the caret's list equals (-1 the caret is in no list, -2 none equals it),
    // and the preset that 9320-9322 apply from a gallery (-1: none, the list comes off), which
    // returns the choice it replaces.
    virtual int ListGalleryCount(int kind) const { return 0; }
    virtual bool DrawListGalleryItem(int kind, int index, TCanvas& canvas, const RECT& rect) { return false; }
    virtual int ListGalleryItemAtCaret(int kind) const { return -2; }
    virtual int ChooseListGalleryItem(int kind, int index) { return -1; }
};

// Document and settings dialogs.
class DialogsPort {
public:
    virtual ~DialogsPort() = default;
    virtual bool Installed() const { return false; }
    // The Factory Settings dialog; true when it closed with Yes.
    virtual bool FactorySettings() { return false; }
    // The settings dialogs; each returns false when not installed.
    virtual bool QuickPersonalisation() { return false; }
    virtual bool Options(int page) { return false; }  // -1: the page shown last
    virtual bool StatusBarSettings() { return false; }
    // Document Formats & Templates on the default document format.
    virtual bool FormatsAndTemplates() { return false; }
    // Page Settings on the record; OK gives the apply-to choice.
    virtual bool PageSettings(model::TDoc& document, model::PageSetup& setup, int& applyTo) { return false; }
    // The one-line text dialog: text in: proposed, out: typed; false when cancelled.
    virtual bool OneLineText(const std::u16string& caption, std::u16string& text, int maxLength) { return false; }
    // The list editor on the Vivir Uded words and phrases, with the Vivir Uded options added to
    // it (they change at once); true on OK with the edited list.
    virtual bool EditVivirUdedList(const std::u16string& caption, std::vector<std::u16string>& words) { return false; }
    // The formatting dialogs on a record they edit in place; true on OK.
    virtual bool ShowParagraphFormatDialog(model::ParFormat& format, int mode, int helpContext) { return false; }
    virtual bool ShowFontFormatDialog(model::CharFormat& format, int mode, int helpContext) { return false; }
    // The text the next Font dialog previews instead of the selection's (cleared when it closes).
    virtual void SetFontPreviewText(const std::u16string& text) {}
    // The Proportional Font Scaling dialog: the chosen change in percent.
    virtual bool ProportionalFontScaling(int& percent) { return false; }
    // The Zoom dialog on the document; it applies its choice through the zoom value command.
    virtual bool ShowZoomDialog(model::TDoc& document) { return false; }
    // The Default Language dialog on the document; it applies the choice as one undoable step.
    virtual bool DefaultLanguage(model::TDoc& document) { return false; }
    // The language chooser on a language (flags 1: the current language may be kept).
    virtual bool ChooseLanguage(std::uint16_t& language, const std::u16string& title, int flags, int helpContext) {
        return false;
    }
    // The Paste Special dialog on the clipboard's formats: the chosen format; false when cancelled.
    virtual bool PasteSpecial(model::TDoc& document, std::uint32_t& format) { return false; }
    // The index-entry dialog on an XE instruction it may edit: 1 inserts the entry, 8 marks
    // every occurrence of the text; anything else cancels.
    virtual int IndexEntry(model::TDoc& document, const std::u16string& text, std::u16string& instruction) { return 0; }
    // The same dialog changing an entry's full XE code in place: 1 on OK, anything else cancels.
    virtual int ModifyIndexEntry(model::TDoc& document, std::u16string& code) { return 0; }
    // The Field dialog on a field type (255: none chosen) and one argument text per field (what
    // follows the field's name in its instruction), edited in place; true on OK.
    virtual bool FieldDialog(model::TDoc& document, int& type, std::vector<std::u16string>& arguments) { return false; }
    // The Symbols & Characters dialog for inserting into the document, and the Go To dialog.
    virtual bool ShowInsertSymbol(model::TDoc& document) { return false; }
    // The same window on a font and a character (a symbol in the text double-clicked).
    virtual bool ShowSymbolOf(const std::u16string& font, std::uint32_t code) { return false; }
    virtual bool ShowGoTo(model::TDoc& document) { return false; }
    // The Go To dialog with the kind of place chosen (0 page, 1 section, 3 line, ...).
    virtual bool ShowGoToKind(model::TDoc& document, int kind) { return ShowGoTo(document); }
    // The Hyperlink dialog, run modally to insert (4540) or edit (4541) a hyperlink.
    virtual bool ShowHyperlinkDialog(model::TDoc& document, int command) { return false; }
    // The Date & Time dialog on the language's formats: the language chosen and its format's
    // index on OK.
    virtual bool ShowDateTimeDialog(std::uint16_t& language, int& formatIndex) { return false; }
    // The Footnote & Endnote dialog (mode 0 insert, 1 options only) on the note settings of the
    // section at the selection start, the apply-to choice for them and the note to insert (its
    // kind, 1 footnote or 2 endnote, and a custom mark, empty for numbering): 0 inserts, 2
    // applies the settings only, anything else cancels.
    // A new horizontal line's shape properties (RTF groups): the default formatting put before
    // the given groups and the whole completed as a standard line; and the Horizontal Line dialog
    // editing them for a text width in twips; true on OK.
    virtual bool CompleteHorizontalLine(std::string& shapeProperties) { return false; }
    virtual bool ShowHorizontalLineDialog(model::TDoc& document, std::string& shapeProperties, int textWidth) {
        return false;
    }
    // The pop-up string browser at its default position: the entry picked; false when none was.
    virtual bool BrowseStringList(const std::vector<std::u16string>& list, std::u16string& picked) { return false; }
    // The Drop Cap dialog, previewing the paragraph's first letter, on the drop-cap settings
    // (position 0 none, 1 dropped, 2 in the margin; lines; distance in twips; font, empty for the
    // paragraph's own); true on OK.
    virtual bool ShowDropCapDialog(model::TDoc& document, const std::u16string& preview, int& position, int& lines,
                                   int& distance, std::u16string& font) {
        return false;
    }
    virtual int ShowNoteDialog(model::TDoc& document, int mode, model::NoteSettings& footnotes,
                               model::NoteSettings& endnotes, int& applyTo, std::uint8_t& noteKind,
                               std::u16string& customMark) {
        return 1;
    }
    // The Page Numbering Format dialog on a section's number style (0 decimal, 1 a, 2 A, 3 i,
    // 4 I) and start (-1: continues from the section before).
    virtual bool PageNumberingFormat(std::uint8_t& format, std::int32_t& start) { return false; }
    // The table dialogs, preset with the remembered choices; true on OK. Insert Table is
    // titled by the caller and asks no row count while converting text; its separator out: 9
    // tabs, 44 commas, another character, 0 none. Convert Table to Text: 2 paragraph marks, 9
    // tabs, 44 commas, else the "other" character (0 when that box is empty).
    // editDefaultTable out: the dialog closed asking to edit the default-table document.
    virtual bool InsertTable(model::TDoc& document, const std::u16string& title, bool converting, int& columns,
                             int& rows, char16_t& separator, bool& editDefaultTable) {
        return false;
    }
    // Split Cells refuses a split that gives a selected row 64 cells or more.
    virtual bool SplitCells(model::TDoc& document, int& columns, int& rows) { return false; }
    virtual bool ConvertTableToText(char16_t& separator) { return false; }
    virtual bool InsertCells(bool& down) { return false; }
    virtual bool DeleteCells(bool& left) { return false; }
    // The list formatting of a style of the document opened for editing.
    virtual bool EditStyleList(model::TDoc& document, int style) { return false; }
    // The Tabs dialog on the default tab distance (twips) and a shared tab-table index, with the
    // stop selected first (0x80000000: the first) and the default distance hidden or not; true
    // on OK with both written.
    virtual bool ShowTabsDialog(std::int32_t& defaultTab, std::uint16_t& tabTable, std::int32_t select,
                                bool hideDefault) {
        return false;
    }
    // The Paragraph Borders & Shading dialog on a border-set index and a shading colour (mixed
    // values allowed or not); true on OK when either came back defined.
    virtual bool ShowBordersDialog(std::uint16_t& borders, std::uint32_t& shading, bool mixed) { return false; }
    // The Table Of Contents dialog on the options and the Index dialog on an INDEX instruction,
    // each edited in place; true on OK. Where the port does not run them (Runs) the commands
    // build with the remembered options.
    virtual bool ShowTocDialog(model::TDoc& document, model::TGenerateTOC_Options& options) { return false; }
    virtual bool ShowIndexDialog(model::TDoc& document, std::u16string& instruction) { return false; }
    // Whether the port runs the dialog of a command that waits for the dialogs: every one when
    // installed; a port that runs only some of them says which.
    virtual bool Runs(int command) const { return Installed(); }
    // The document chooser over the documents (leaveOut not listed): the one picked; false when
    // cancelled.
    virtual bool ChooseDocument(const std::u16string& title, int helpContext, const std::vector<model::TDoc*>& documents,
                                model::TDoc*& chosen) {
        return false;
    }
    // The Apply Document Template dialog on the document; true when it applied a source.
    virtual bool ShowApplyTemplateDialog(model::TDoc& document) { return false; }
    // The Columns dialog on the selected sections' column layout; it applies the layout itself
    // and returns true on OK.
    virtual bool ShowColumnsDialog(model::TDoc& document) { return false; }
    // The Table Properties dialog on the table holding the selection or the cursor; it formats
    // the rows itself as one undoable step and returns true on OK.
    virtual bool ShowTableProperties(model::TDoc& document) { return false; }
    // The Picture dialog on the pictures (the one at the cursor first) and copies of their
    // properties, edited in place; true on OK.
    virtual bool ShowPictureFormat(model::TDoc& document, const std::vector<model::TShape*>& shapes,
                                   std::vector<model::TShapeProps>& copies) {
        return false;
    }
    // The Document Properties dialog on a copy of the document's properties; true on OK with
    // the descriptive texts replaced.
    virtual bool DocumentProperties(model::TDoc& document, model::DocumentProperties& properties) { return false; }
    // The font of the custom mark the Footnote & Endnote dialog confirmed last (empty: the
    // text's font) and the locale that chooses its character set.
    virtual void NoteMarkFont(std::u16string& font, std::uint32_t& locale) {}
    // The Insert Page Numbers dialog on the remembered placement, which it keeps on OK: position
    // (0 headers, 1 footers), alignment (0 left, 1 centre, 2 right, 3 inside, 4 outside) and
    // whether the first page shows a number.
    virtual bool PageNumbers(int& position, int& alignment, bool& firstPage) { return false; }
    // Spotlight Settings on the program's spotlight settings; true on OK. SpotlightNeedsSetUp:
    // the spotlight was never set up, so its first use asks for the settings first.
    virtual bool SpotlightSettings() { return false; }
    virtual bool SpotlightNeedsSetUp() { return false; }
    // The symbol chooser run modally on a font and a character (preset: characters offered
    // first, may be null): the code chosen, 0 when cancelled; font receives its font.
    virtual std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code,
                                       const std::vector<std::uint32_t>* preset, int mode) {
        return 0;
    }
};

// Not owned; null puts the default (not installed) back.
void InstallShellPort(ShellPort* port);
void InstallProofingPort(ProofingPort* port);
void InstallFormatsPort(FormatsPort* port);
void InstallPanelsPort(PanelsPort* port);
void InstallDialogsPort(DialogsPort* port);
ShellPort& Shell();
ProofingPort& Proofing();
FormatsPort& Formats();
PanelsPort& Panels();
DialogsPort& Dialogs();

// The settings' defaults, as a fresh settings file gives them.
std::int32_t DefaultOption(CommandOption option);

// AutoCorrect's commands: the pass over a document (850) and the options dialog of a language
// (860, and 819 for the spellchecker's word). Installed by the proofing tools; without one the
// commands are disabled.
class AutoCorrectPort {
public:
    virtual ~AutoCorrectPort() = default;
    virtual void AutoCorrectDocument(model::TDoc& document) = 0;
    virtual void ShowOptions(std::uint16_t language, const std::u16string& word) = 0;
    // Whether AutoCorrect runs as the user types.
    virtual bool AsYouType() const { return false; }
    // Whether a language's AutoCorrect puts non-breaking spaces where its typography wants them.
    virtual bool NonBreakingSpaces(std::uint16_t) const { return false; }
};
void InstallAutoCorrectPort(AutoCorrectPort* port);
AutoCorrectPort* InstalledAutoCorrectPort();

// Expand All (6590) and Collapse All (6591) go to the side-panel tree whose menu offered them
// last; a panel registers its handler when that menu opens. Null: none registered.
using TreePanelCommand = void (*)(int command);
void SetTreePanelCommand(TreePanelCommand handler);
TreePanelCommand RegisteredTreePanelCommand();

}  // namespace commands
