// The document dispatcher: the one way documents enter and leave the program. It owns the list
// of open documents of the main window, keeps the limit of open documents and the recent lists,
// opens paths of every kind (documents, pictures, document projects), makes new documents from
// templates, closes documents, and runs the document part of start-up (templates, safe copies,
// the documents of the last session, the command line). Document projects and templates are
// its services too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/Typing.h"
#include "model/DocPosition.h"
#include "platform/Types.h"

namespace model {
class TDoc;
class TShape;
}

class TDocProject;

// Status bits of TDocDispatcher::flags.
namespace DispatcherFlag {
enum : std::uint16_t {
    StartingUp = 0x0001,
    ReadingDocument = 0x0002,
    ReopeningSession = 0x0004,
    OpenReadOnly = 0x0008,       // set by the Open command while its read-only box is checked
    RelayingOutMany = 0x0010,
    LoadingTemplate = 0x0020,
    NoCopyQuestion = 0x0040,
    // While a clip of the clip library goes in: a clip, a clip-library document (its fonts
    // stay), Ctrl held (it keeps its own formatting).
    InsertingClip = 0x0080,
    ClipKeepsFont = 0x0100,
    ClipKeepsFormatting = 0x0200,
    OpeningProject = 0x0400,
    SideBySide = 0x0800,
    PagePreviews = 0x2000,
};
}  // namespace DispatcherFlag

// Flags of TDocDispatcher::OpenDocument.
namespace OpenFlag {
enum : int { FromPath = 0x01, SafeCopy = 0x02, NotRecorded = 0x04 };
}  // namespace OpenFlag

inline constexpr int kMaxOpenDocuments = 100;
// The path that stands for the Vodedi Daru's document; never a file name.
const std::u16string& VodediDaruMarker();

// What the dispatcher needs of the main window and the start-up. The main window installs its
// implementation; the defaults suit a run without one (no bars, no command line).
class TDocDispatcherHost {
public:
    virtual ~TDocDispatcherHost() = default;
    // A message box: kind 0 warning, 1 error, 2 information, 3 question; buttons and results as
    // the message boxes number them; optional >= 0 names an optional message.
    virtual int Message(const std::u16string& text, int kind, int buttons, int optional);
    // Window captions, the main window's title, the interface, the status bar's message.
    virtual void RefreshCaptions() {}
    virtual void RefreshTitle() {}
    virtual void InvalidateUI() {}
    virtual void ClearStatusMessage() {}
    // The document bar's two pending marks: rebuild the buttons, show the active one.
    virtual void MarkDocumentBar(bool rebuild, bool showActive) {}
    // The toolbar band and the document bar laid out now for the open documents, so that a
    // window about to be shown takes its size from the documents' area they leave.
    virtual void LayOutDocumentBar() {}
    // The document is leaving: its document-bar button goes at once.
    virtual void RemoveDocumentButton(model::TDoc& document) {}
    // The Window menu's list of documents is to be rebuilt.
    virtual void MarkWindowList() {}
    // No document is left: the document-bound tool windows hide, the font cache empties.
    virtual void LastDocumentClosed() {}
    virtual bool Terminating() { return false; }
    // The Vodedi Daru holder's document (created on first use); null when there is none.
    virtual model::TDoc* VodediDaruDocument() { return nullptr; }
    // The desktop's list of recently used files learns the path.
    virtual void AddToDesktopRecent(const std::u16string& path);
    // The command line: 0 no files, 1 open files, 2 print files; the files; the switches.
    virtual int StartMode() { return 0; }
    virtual std::vector<std::u16string> CommandLineFiles() { return {}; }
    virtual bool DontCreateNewDocSwitch() { return false; }
    virtual bool DontSaveSettingsSwitch() { return false; }
    // A symbolic link or a link file replaced by its target; the path itself otherwise.
    virtual std::u16string ResolveShortcut(const std::u16string& path);
    // The main window quits once the queue is empty.
    virtual void PostQuit() {}
    // The main window's idle handler shows the Vodedi Daru window, then activates the document.
    virtual void RequestVodediDaruWindow() {}
    // The window's close query (offering to save); false when the user refused.
    virtual bool QueryClose(model::TDoc& document);
    // The Open dialog titled for templates, starting at the path; false on Cancel.
    virtual bool ChooseTemplateFile(std::u16string& path) { return false; }
};

class TDocDispatcher {
public:
    TDocDispatcher();
    ~TDocDispatcher();
    TDocDispatcher(const TDocDispatcher&) = delete;
    TDocDispatcher& operator=(const TDocDispatcher&) = delete;

    // Not owned; null puts the default host back.
    void SetHost(TDocDispatcherHost* host) { host_ = host; }
    TDocDispatcherHost& Host() { return host_ ? *host_ : defaultHost_; }

    std::uint16_t flags = 0;
    // Documents created or opened since the start (never decreases).
    int OpenedCount() const { return openedCount_; }
    // The open documents in opening order; not owned through this list (CloseDocument frees).
    const std::vector<model::TDoc*>& Documents() const { return documents_; }
    // Documents selected together on the document bar; never exactly one.
    std::vector<model::TDoc*> selectedDocuments;
    // The document start-up activates at its end.
    std::u16string documentToActivate;
    // The value of "DocsToReload" read at start (a project path, or ";"-separated paths).
    std::u16string docsToReload;
    std::u16string reloadToActivate;

    // --- finding -------------------------------------------------------------------------------
    // From the last opened to the first; with normalise the path is made absolute and given
    // the portable drive fix first.
    model::TDoc* FindDocument(const std::u16string& path, bool normalise) const;
    bool IsDocumentOpen(const std::u16string& path) const { return FindDocument(path, true) != nullptr; }
    model::TDoc* FindDocumentById(std::uint32_t id) const;
    // False, after the information message, at kMaxOpenDocuments open documents.
    bool CanOpenMoreDocuments();

    // --- entering and leaving ------------------------------------------------------------------
    // A document, a picture (as a new untitled document) or a document project.
    bool OpenPath(const std::u16string& path);
    // One document file (format hint 0-6, 7 and more detect), or the Vodedi Daru's document.
    bool OpenDocument(const std::u16string& path, int hint, int openFlags);
    // templateFlag 0: the template set for the format; 1: the template path given (format 7
    // then takes the template's own format).
    bool NewDocument(const std::u16string& templatePath, int format, int templateFlag);
    // Runs the new-document command without the template window; the last document, or null.
    model::TDoc* CreateBlankDocument();
    // Removes the document from every list and frees it (the Vodedi Daru's is only hidden).
    void CloseDocument(model::TDoc* document, bool destroyWindow);
    // Closes every document, last first.
    void CloseAll();
    // Activates the document's window (with sounds muted when asked).
    void Activate(model::TDoc& document, bool muted);
    // Moves a document to a place in the list (the document bar's order).
    void MoveDocument(model::TDoc* document, int index);
    // The list in file-name order, ignoring case; equal names keep their order.
    void SortDocumentsByName();

    // --- the Open command's flow -----------------------------------------------------------------
    // While on, documents are opened read-only (the Open dialog's box was ticked).
    void SetOpenReadOnly(bool on);
    // The plain-text reader's remembered encoding answer and the file it was given for go, so
    // that the next text file is asked about afresh.
    void ForgetOpeningPath();
    // The flow is over: the read-only flag and the remembered answer go; the captions follow.
    void EndOpenFlow();
    // Files opened read-only only because the program was refused writing them (each listed
    // once), waiting for the main window to report them; taking them empties the list.
    void AddDeniedFile(const std::u16string& path);
    bool HasDeniedFiles() const { return !deniedFiles_.empty(); }
    std::vector<std::u16string> TakeDeniedFiles() { return std::exchange(deniedFiles_, {}); }

    // --- start-up ------------------------------------------------------------------------------
    // The private folder safe copies are written to and looked for in; "" uses the file layer's.
    std::u16string safeCopyFolder;
    bool FindSafeCopies();
    const std::vector<std::u16string>& SafeCopies() const { return safeCopies_; }
    void StartUp();

    // --- projects and the session ---------------------------------------------------------------
    TDocProject* Project() const { return project_.get(); }
    // Replaces the open project (null closes it); the title follows.
    void SetProject(std::unique_ptr<TDocProject> project);
    bool OpenProject(const std::u16string& path);
    void ReopenSessionDocuments();
    // Whether the document belongs in a project or the session list: not untitled, not the
    // Vodedi Daru's, not a restored safe copy whose file is gone.
    bool IsListedDocument(model::TDoc& document) const;
    std::vector<model::TDoc*> ListedDocuments() const;
    // "DocsToReload" as it is to be saved.
    std::u16string SessionValue() const;

    // --- templates -----------------------------------------------------------------------------
    std::u16string GetTemplatesFolder() const;
    bool EnsureTemplatesFolder();
    void InstallTemplates();
    std::u16string GetFormatTemplatePath(int format) const;
    // The template document: an open document with exactly that path (not to be freed: owned
    // stays null), else a hidden one in owned. Never null.
    model::TDoc* LoadTemplate(const std::u16string& name, std::unique_ptr<model::TDoc>& owned);
    bool LoadBuiltInTemplate(const std::u16string& path, model::TDoc& document);
    bool IsBuiltInTemplatePath(const std::u16string& path) const;
    bool IsInTemplatesFolder(const std::u16string& path) const;
    std::u16string RelativeTemplateName(const std::u16string& path) const;
    std::vector<std::u16string> ListTemplates() const;
    std::vector<std::u16string> ListTemplatesAndOpenDocuments() const;
    // The chooser: name in: the current template (relative), out: the chosen one.
    bool ChooseDocumentTemplate(std::u16string& name);
    // Asks, then applies the change to the default template (saved unless open as a document).
    bool ChangeDefaultTemplate(const std::u16string& message, const std::function<void(model::TDoc&)>& change);

    // --- several documents at once ------------------------------------------------------------
    // Side by side: starts the view for the two documents; with nulls it ends it.
    void SideBySide(model::TDoc* first, model::TDoc* second);
    // The two documents change places: the windows exchange their placements, each document
    // keeping its saved state and zoom; false when side by side is off.
    bool SwapSideBySide();
    model::TDoc* SideBySideFirst() const { return sideBySide_[0].document; }
    model::TDoc* SideBySideSecond() const { return sideBySide_[1].document; }
    // Synchronised scrolling of the pair: switching it on keeps the documents' present vertical
    // distance; while on, a document of the pair scrolled vertically takes the other with it.
    void SetSideBySideSynchronised(bool on);
    bool SideBySideSynchronised() const;
    void FollowSideBySideScroll(model::TDoc& scrolled);
    // The pair the side-by-side command tiles again.
    model::TDoc* lastSideBySide[2] = {nullptr, nullptr};

    // Fast navigation: ten slots of a document and its location marks (object handles), the
    // ones the Fast Navigation panel fills.
    using FastNavSlot = editing::FastNavigationSlot;
    FastNavSlot (&fastNavSlots)[editing::kFastNavigationSlots] = editing::FastNavigationSlots();
    // The return point of the first jump to a slot: the document left, with its cursor and the
    // ranges of its selection then.
    model::TDoc* fastNavReturn = nullptr;
    model::DocPosition fastNavReturnCursor{};
    std::vector<model::DocRange> fastNavReturnSelection;
    void ValidateFastNavSlots();
    bool GoToFastNavSlot(int slot);

    // Dropped files: mode 0 opens them, 1 inserts them into the command's target document, 2
    // inserts hyperlinks to them.
    void HandleDroppedFiles(void* drop, int mode);
    void HandleDroppedPaths(const std::vector<std::u16string>& paths, int mode);

    // One file per document for sending: the document's own file (false in the flags), or a
    // temporary copy of what is on screen (true). False when a copy could not be written; the
    // copies made are then deleted.
    struct PreparedFile {
        std::u16string path;
        bool temporary = false;
    };
    bool PrepareFilesForSending(const std::vector<model::TDoc*>& documents, std::vector<PreparedFile>& files);
    static void DeleteTemporaryCopies(std::vector<PreparedFile>& files);
    bool PackDocumentsToZip(const std::vector<model::TDoc*>& documents, const std::u16string& zipPath);
    bool SendDocumentsByMail(const std::vector<model::TDoc*>& documents);

    // Every open document laid out again; every document's find-result marks cleared; every
    // window laid out in its client area again after the view settings changed.
    void ReformatAll();
    void ClearFindResultMarks();
    // keepLastPage: each view keeps the top of its last visible page at its place on screen.
    void RefreshAllWindows(bool keepLastPage = false);
    // With the document as the commands' target: the bar set of its mode (print preview or
    // normal view) from the options holder.
    void ApplyBarSettings(model::TDoc& document);
    // Painting takes the colour manager's print-preview palette for a document in print
    // preview, else the user's palette; nothing without a document.
    static void SelectPalette(const model::TDoc* document);
    // Print preview on or off for the document (split view closed first; the zoom and page
    // layout mode of print preview come from and go back to the options holder; page-dependent
    // fields refreshed on entering); then its bar set and palette. False when nothing changed.
    bool SetPrintPreview(model::TDoc& document, bool on);

    // A picture was painted: false when the caller must unload it itself to stay within the
    // picture memory.
    bool MakeRoomForPicture(model::TShape& painted);
    model::TShape* lastPaintedPicture = nullptr;

private:
    struct SideBySideState {
        model::TDoc* document = nullptr;
        int windowState = 0;
        RECT normal{};
        int zoom = 100;
        int zoomKind = 0;
    };
    SideBySideState sideBySide_[2];
    bool sideBySideSaved_ = false;
    bool followingScroll_ = false;
    void EndSideBySide();
    model::TDoc* PictureDocument(const std::u16string& path);
    void RecordOpened(const std::u16string& path);
    void ShowNewWindow(model::TDoc& document, bool hadActive);
    bool FillFromTemplate(model::TDoc& document, const std::u16string& templatePath, int format,
                          int templateFlag);

    TDocDispatcherHost* host_ = nullptr;
    TDocDispatcherHost defaultHost_;
    int openedCount_ = 0;
    std::vector<model::TDoc*> documents_;
    std::vector<std::u16string> safeCopies_;
    std::vector<std::u16string> deniedFiles_;
    std::unique_ptr<TDocProject> project_;
};

// The instance; created by start-up before the settings are loaded.
TDocDispatcher& DocDispatcher();
void CreateDocDispatcher();
void DestroyDocDispatcher();
bool DocDispatcherExists();
// Called for each document the dispatcher closes, after its window is gone and before it is
// freed: what other subsystems keep per document goes (installed at start-up; none by default).
void SetDocumentClosedHook(void (*hook)(model::TDoc& document));

// The active document, or null.
model::TDoc* ActiveDocument();

// A message through the dispatcher's host (the default host while there is no dispatcher).
int DispatcherMessage(const std::u16string& text, int kind, int buttons, int optional = -1);
// The format with every "%s" and "%0:s" replaced by the text.
std::u16string FormatPathMessage(const std::u16string& format, const std::u16string& text);

// The paths of a drop in drop order: shortcuts replaced by their targets; in mode 1 an internet
// shortcut becomes a temporary ".url" file holding its address, so that inserting it inserts
// the address.
std::vector<std::u16string> ListDroppedFiles(void* drop, int mode);
// The attachment names of files sent together: each document's file name, a taken one with
// " (1)", " (2)" ... before its extension.
std::vector<std::u16string> MailAttachmentNames(const std::vector<std::u16string>& documentPaths);
// Copies the files under those names into a new temporary folder and hands them to the mail
// program ("xdg-email --attach" per file); "Error launching mail client." when it cannot start.
bool SendFilesByMail(const std::vector<std::u16string>& documentPaths, const std::vector<std::u16string>& files);
