// What the document window needs of the subsystems above it: the command manager (commands,
// hints, preparing for a command), the main window's state (customise mode, full screen, the
// caret timer, the document area, the snapshot used while documents are re-laid out for
// printing), program sounds, optional messages, the document set and pop-up menus, and the view
// options the window lays itself out by. Each owner installs its part at start-up; the defaults
// answer "not there": no command runs, no message is shown (a question counts as cancelled), no
// sound plays.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"

class TMenu;
class TMenuItem;
class TPopupMenu;
class IDataObject;
struct FORMATETC;
struct STGMEDIUM;

namespace model {
class TDoc;
class TField;
struct DocPosition;
}  // namespace model

namespace docwindow {
struct HitInfo;

// What a dragged data object carries that a document can take.
struct DropOffer {
    bool pasteable = false;  // the paste command can insert it
    bool clip = false;       // a clip of the clip library
    bool files = false;      // files (CF_HDROP)
};
}  // namespace docwindow

namespace docwindow {

// The spellcheck manager's check of the word at a document's caret: where the word stands, its
// language, what is wrong with it and what could replace it.
struct SpellWord {
    bool misspelt = false;
    bool noSpellchecker = false;
    bool doubled = false;
    std::uint16_t language = 0;
    std::u16string languageName;
    int paragraph = -1, offset = 0, length = 0;
    std::vector<std::u16string> suggestions;
    // The user dictionaries of the language's spellchecker, by file path.
    std::vector<std::u16string> dictionaries;
};

// The view options the window's layout follows; the settings fill them.
struct DocViewOptions {
    bool horizontalRuler = true;
    bool verticalRuler = true;
    int scrollBars = 3;  // 0 none, 1 horizontal, 2 vertical, 3 both
    // In full screen: the rulers and the scroll bars stay.
    bool fullScreenRulers = false;
    bool fullScreenScrollBars = false;
    // The spotlight hides the caret while it is on.
    bool spotlightHidesCaret = false;
};

class DocWindowServices {
public:
    virtual ~DocWindowServices() = default;

    // --- commands --------------------------------------------------------------------------
    // Runs a numbered command on the active document; false when nothing ran it.
    virtual bool ExecuteCommand(int command) { return false; }
    // Runs a command that takes a value (the Tabs dialog with the stop to select).
    virtual bool ExecuteCommandWithParam(int command, void* value) { return false; }
    // The command's hint text, with its hot key when asked; empty when there is none.
    virtual std::u16string GetCommandHint(int command, bool withHotKey) { return {}; }
    // Hides the pop-ups (word completion, clip names) before a command or a mouse mode ends.
    virtual void PrepareForCommand() {}
    // Hides the word-completion pop-up when it shows.
    virtual void HideWordCompletion() {}
    // A document window lost the focus to another window (or none): the clip-name and the
    // word-completion pop-ups hide unless the focus went to that pop-up or one of its children.
    virtual void DocumentFocusLost(HWND newFocus) {}
    // Marks the main window's commands and status stale.
    virtual void InvalidateUI() {}
    // A document's view moved: the document shown beside it with synchronised scrolling follows.
    virtual void DocumentScrolled(model::TDoc& document) {}

    // --- the main window ---------------------------------------------------------------------
    virtual bool CustomizeMode() { return false; }
    virtual bool FullScreen() { return false; }
    // The size of the main window's area for document windows; {0, 0} when there is none (the
    // window then measures the frame's MDI client itself).
    virtual SIZE GetDocumentAreaSize() { return SIZE{0, 0}; }
    // The main window's picture of itself while documents are re-laid out for printing, and the
    // program-wide state that asks for it.
    virtual bool RelayingOutForPrinting() { return false; }
    virtual HDC SnapshotDC() { return nullptr; }
    // The caret timer learns that a window wants its caret shown.
    virtual void CaretWanted(model::TDoc& document) {}
    // Whether the program is closing without saving, or the commands are closing documents
    // without questions.
    virtual bool ClosingWithoutQuestions() { return false; }
    // The view options of the document's mode (the print-preview set or the normal one).
    virtual DocViewOptions ViewOptions(const model::TDoc& document) { return {}; }
    // The main window handles an exception that escaped a document operation: windows ignore
    // their messages meanwhile.
    virtual bool HandlingDocumentFailure() { return false; }
    // A document window became the active one: the main window's activation flag, the status
    // message, the default view mode of the document's kind (and the print-preview settings).
    virtual void DocumentWindowActivated(model::TDoc& document) {}

    // --- sounds, messages, documents -------------------------------------------------------
    virtual void PlayEventSound(int event) {}
    // An optional message (one the user may silence) with its buttons (MB_ flags); the answer
    // as IDYES, IDNO, IDCANCEL … The default shows nothing and answers IDCANCEL.
    virtual int ShowOptionalMessage(int id, const std::u16string& text, unsigned buttons) { return 2; }
    // A plain message with the OK button.
    virtual void ShowMessage(const std::u16string& text) {}
    // The document set closes the document (freeing it, and so its window).
    virtual void CloseDocument(model::TDoc& document) {}
    // The pop-up menu of a resource name ("RULER", "VSCRLBAR" …); null when none is built.
    virtual TPopupMenu* GetPopupMenu(const std::string& name) { return nullptr; }

    // --- keys and typing ---------------------------------------------------------------------
    // The command manager holds all keys back.
    virtual bool KeysSuspended() { return false; }
    virtual bool CommandEnabled(int command) { return false; }
    // The hot-key manager's Alt+numeric-keypad entry: collecting, and its end.
    virtual bool AltNumericEntry() { return false; }
    virtual void EndAltNumericEntry() {}
    // The hot-key manager's Ctrl taps: the tick of the last release and the count.
    virtual std::uint32_t& CtrlTapTick() { static std::uint32_t tick = 0; return tick; }
    virtual int& CtrlTapCount() { static int count = 0; return count; }
    // Three Ctrl taps: the "Fast Navigation" panel opens (modally, for the active document).
    virtual void ShowFastNavigation();
    // The option that turns fast navigation off.
    virtual bool FastNavigationOff() { return false; }
    // Brings the fast navigation slots up to date: a slot whose document closed or whose mark
    // went with deleted text is emptied.
    virtual void ValidateFastNavigationSlots() {}
    // The option that shows full paths in document names.
    virtual bool FullPathsInNames() { return false; }
    // The random pool takes a byte of input.
    virtual void AddEntropy(std::uint32_t value) {}
    // A mouse button ends a two-key chord begun on the keyboard: its prefix is forgotten.
    virtual void ForgetChordPrefix() {}
    // Typing sounds are on (event 12000 not switched off); an event has a sound assigned.
    virtual bool TypingSoundsOn() { return false; }
    virtual bool HasEventSound(int event) { return false; }
    // The user switched the event's sound off in the sound settings.
    virtual bool EventSoundSwitchedOff(int event) { return false; }
    // The sound manager plays the event exclusively (a repeated key, AutoCorrect).
    virtual void SetExclusiveSound(int event) {}
    // The main window types over text (its insert state).
    virtual bool Overtype() { return false; }
    // Options: AutoCorrect as you type; selecting whole words; Tab and Backspace change list
    // levels.
    virtual bool AutoCorrectOn() { return false; }
    virtual bool SelectWholeWords() { return false; }
    virtual bool TabChangesListLevels() { return false; }
    // The pop-up shown by typing: 1 the clip names, 2 the word completion, 0 none.
    virtual int ShownPopup() { return 0; }
    // The shown pop-up's list: its current item, item count and visible rows; false without one.
    virtual bool PopupList(int& current, int& count, int& rows) { return false; }
    virtual void SetPopupItem(int index) {}
    // Enter: the pop-up's current item is taken (a clip inserted, the completion typed).
    virtual void AcceptPopup() {}
    // Esc: the clip-name pop-up's typed text goes and it hides; the completion pop-up hides.
    virtual void CancelPopup() {}
    // Enter with the other occurrences of the selected word shown: they become the selection
    // when the option asks for it.
    virtual bool EnterSelectsOccurrences() { return false; }
    // A character was typed: spelling as you type, the clip-name and completion pop-ups.
    // endsWord: a word delimiter or an apostrophe; autoCorrected: AutoCorrect changed the text.
    // A character typed at several places at once (a selection of several ranges) is checked at
    // each; only the last place sounds (last), and no pop-up is offered (atMark).
    virtual void CharacterTyped(model::TDoc& document, char16_t code, bool endsWord, bool autoCorrected, bool last,
                                bool atMark) {}

    // --- the mouse -----------------------------------------------------------------------------
    // The main window's mouse tool (0 normal, 1 Easy Hand, 2 Format Brush, 3 Magnifying Glass,
    // 4 Highlight, 5 Font color, 6 Format Picker).
    virtual int MouseTool() { return 0; }
    // Options: dragging selected text moves it; Ctrl+click (not a plain click) follows links;
    // smart cut and paste.
    virtual bool DragAndDropEditing() { return true; }
    virtual bool CtrlClickFollowsLinks() { return true; }
    virtual bool SmartCutAndPaste() { return false; }
    // A panel of the status bar shows a text (empty clears it).
    virtual void SetStatusText(int panel, const std::u16string& text) {}
    // Follows a HYPERLINK field through the document's safe link service.
    virtual void FollowLink(model::TDoc& document, model::TField* link);
    // Follows a PAGEREF or NOTEREF field with a hyperlink switch to its bookmark or note.
    virtual void FollowFieldLink(model::TDoc& document, model::TField* field);
    // Opens a web or mail address written as text (command 202500).
    virtual void OpenWebAddress(const std::u16string& address) {}
    // The Symbols & Characters window on a font and character (a SYMBOL field double-clicked).
    virtual void ShowSymbol(const std::u16string& font, std::uint32_t code) {}
    // The Magnifying Glass at a client point: zooms in (or out) by the step the keys choose.
    virtual void Magnify(model::TDoc& document, const HitInfo& hit, POINT client, WPARAM keys, bool zoomIn) {}
    // The Format Picker: the character format at the position becomes a Format Palette item;
    // false when nothing was picked.
    virtual bool PickFormat(model::TDoc& document, const model::DocPosition& position) { return false; }

    // --- drag and drop -------------------------------------------------------------------------
    // The clipboard manager looks at a dragged data object. The default takes text and files.
    virtual DropOffer ExamineDrop(IDataObject* data);
    // The paste command inserts the dragged data at the cursor; the default types its text.
    virtual bool PasteDrop(model::TDoc& document, IDataObject* data);
    // The clip of the clip library a drag carries goes in (command 5200).
    virtual void InsertDroppedClip(model::TDoc& document, IDataObject* data) {}
    // The document set inserts dropped files: their contents, or with asLinks one hyperlink each.
    virtual void InsertDroppedFiles(model::TDoc& document, IDataObject* data, bool asLinks) {}
    // The selection of a document dragged out, in a clipboard format held in memory; empty when
    // it cannot be rendered. The default renders the text formats.
    virtual std::string RenderDragFormat(model::TDoc& document, std::uint32_t format);
    // A single picture dragged out as an enhanced metafile or a bitmap; false when not rendered.
    virtual bool RenderDragPicture(model::TDoc& document, const FORMATETC& format, STGMEDIUM& medium) { return false; }
    // Program sounds stay silent while set (switching documents during a drag, a drop).
    virtual void MuteSounds(bool mute) {}
    // Whether program sounds play over each other; without the sound device each one cuts off
    // the one playing.
    virtual bool SoundsOverlap() { return true; }
    // The source of text moved out by a drag deletes its selection, as the Delete command does
    // with the document as its target. The default deletes the selected text.
    virtual void DeleteDraggedSelection(model::TDoc& document);

    // --- context menus -------------------------------------------------------------------------
    // The main window shows its cached menus as one pop-up at a screen point (a null entry is a
    // separator), keeping the rectangle clear when given; the chosen item's command runs.
    virtual void ShowMergedPopupMenu(int x, int y, const std::vector<TPopupMenu*>& menus, const RECT* avoid) {}
    // A menu resource loaded into a menu; the command manager's click handlers and key texts,
    // and its enabled and checked states.
    virtual bool LoadMenuResource(TMenu* menu, const std::string& name) { return false; }
    virtual void PrepareMenu(TMenu* menu) {}
    virtual void UpdateMenu(TMenu* menu) {}
    // Copies of a cached menu's items (with their handlers) appended to a menu item.
    virtual void CopyMenuItems(TMenuItem* target, TPopupMenu* source) {}
    // Shows a pop-up menu the window built at a screen point, keeping the rectangle clear.
    virtual void TrackPopupMenu(TPopupMenu& menu, int x, int y, const RECT* avoid);
    // The spellcheck manager checks the word at the caret (it becomes its current problem);
    // false when there is no word.
    virtual bool CheckWordAtCaret(model::TDoc& document, SpellWord& word) { return false; }
    // Recently used languages, newest first (id and name).
    virtual std::vector<std::pair<std::uint16_t, std::u16string>> RecentLanguages() { return {}; }
    // The misspelt word is added to a user dictionary of the current spellchecker, or that
    // dictionary is opened for editing on the word; an AutoCorrect entry of the language.
    virtual void AddToUserDictionary(int dictionary, const std::u16string& word) {}
    virtual void EditUserDictionary(int dictionary, const std::u16string& word) {}
    virtual void AddAutoCorrectEntry(std::uint16_t language, const std::u16string& word, const std::u16string& replacement) {}
    // The language goes first among the recent languages.
    virtual void UseLanguage(std::uint16_t language) {}
    // Middle-button scrolling: the pixels one step scrolls for the pointer's place against the
    // anchor (client pixels). The main window answers with its background work's rule; the
    // default is the window's own (a quarter of the distance beyond 16 pixels).
    virtual POINT MiddleButtonScrollStep(POINT pointer, POINT anchor);
};

// A note's reference mark to the note's start, or a note's body back to its reference mark:
// the cursor goes there and scrolls into view; false when the mark has no counterpart.
bool JumpToNoteOf(model::TDoc& document, model::TField& mark);

// Not owned; null restores the defaults.
void SetDocWindowServices(DocWindowServices* services);
DocWindowServices& GetDocWindowServices();

// Program events the window plays.
inline constexpr int kClosingDocumentSound = 2040;
inline constexpr int kActivateDocumentSound = 4400;
inline constexpr int kEasyHandReleaseSound = 10060;
inline constexpr int kPanStartSound = 10040;
inline constexpr int kDropDoneSound = 10020;

// Commands the mouse runs.
inline constexpr int kNormalMouseTool = 700;
inline constexpr int kApplyFormatBrush = 15550;
inline constexpr int kApplyHighlight = 12500;
inline constexpr int kApplyFontColor = 12520;
inline constexpr int kHideShowWhiteSpace = 8110;
inline constexpr int kPageSettings = 260;
inline constexpr int kPictureFormat = 15000;
inline constexpr int kHorizontalLineFormat = 15110;
inline constexpr int kOpenWebAddressSound = 10140;
inline constexpr int kInsertSectionBreakHere = 15650;

}  // namespace docwindow
