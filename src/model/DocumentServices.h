// What the document object needs of the subsystems above it: the document window, the
// program's options and folders, and the main window's refresh. The owning subsystems install
// an implementation at start-up; the defaults serve hidden documents and tests.
#pragma once

#include <string>

#include "platform/Types.h"

namespace model {

class TDoc;

class DocumentServices {
public:
    virtual ~DocumentServices() = default;

    // The document window (TDocForm); null when none can be made.
    virtual void* CreateDocumentWindow(TDoc& document);
    // freeNow: free it at once; otherwise detach the document and let it go later.
    virtual void ReleaseDocumentWindow(TDoc& document, void* window, bool freeNow);
    // The main window refreshes its title and commands.
    virtual void ModifiedChanged(TDoc& document);
    // The active-document reference and the side panel's document map forget the document.
    virtual void DocumentDestroyed(TDoc& document);
    virtual bool ApplicationTerminating();

    // The user files folder new documents are named in (no trailing separator).
    virtual std::u16string UserFilesFolder();
    virtual bool IsInTemplatesFolder(const std::u16string& path);
    // The options' counter for new document names, 1-99.
    virtual int NewDocumentCounter();
    virtual void SetNewDocumentCounter(int value);
    // The options' default text encoding (negative: none) and line-break style.
    virtual int DefaultTextEncoding();
    virtual int DefaultLineBreaks();
    // The options' user name, the author of new documents.
    virtual std::u16string UserName();

    // --- the document window's view (pixels) ------------------------------------------------
    // The window the view paints in and its text area (client rectangle without rulers and
    // scroll bars) in that window's client coordinates; false when the document has no window.
    virtual bool GetTextArea(TDoc& document, HWND& window, RECT& area);
    virtual void UpdateRulers(TDoc& document, bool horizontalOnly);
    // Ranges and pages of the two scroll bars, set together.
    virtual void SetScrollBars(TDoc& document, SIZE range, SIZE page);
    // Hides the caret and the window's transient marks (drag feedback, tips) before a paint.
    virtual void HideCaret(TDoc& document);
    // Recomputes the caret's place and shows it when the window has the focus.
    virtual void UpdateCaret(TDoc& document);
    // After a scroll: the scroll bars take the position, the caret and rulers follow when the
    // document asks for it (switch 11), and the main window learns that the view moved.
    virtual void ViewScrolled(TDoc& document);
    // The main window refreshes its page count.
    virtual void PageCountChanged(TDoc& document);
    // The display option that hides the white space between pages.
    virtual bool HideWhiteSpace();
    // The Draft views centre their text.
    virtual bool CentreDraftView();
    // The display option that shows empty frames in place of pictures.
    virtual bool PicturePlaceholders();
    // Cursor keys scroll ahead: the view keeps a third of the window beyond the caret.
    virtual bool AnticipatoryScrolling();

    // --- collapsed headings, find results and statistics --------------------------------------
    // The hidden ranges changed: the background spellcheck restarts (unless it is off), the
    // word-occurrence search starts again and, for the active document, the find panel takes a
    // new time stamp.
    virtual void CollapsedRangesChanged(TDoc& document);
    // The side panel shows its find-results page, the find panel is visible and set to
    // highlight, and its searched documents include this one.
    virtual bool FindPanelHighlights(const TDoc& document);
    // The main window's status progress.
    virtual void BeginStatusProgress(int maximum, const std::u16string& message);
    virtual void StepStatusProgress();
    virtual void SetStatusProgressPosition(int position);
    virtual void EndStatusProgress();
    // A note on the status bar in place of its panels (a search's finding), and the panels back
    // when the bar still shows such a note.
    virtual void ShowStatusNote(const std::u16string& text);
    virtual void ClearStatusNote();
    // Plays the program sound, then shows a plain message (no icon) with the OK button alone.
    virtual void ShowPlainMessage(TDoc& document, const std::u16string& text, const std::u16string& caption,
                                  int sound);
    // The bank file of the Vodedi Daru document; empty when there is none.
    virtual std::u16string BankFilePath();
    // The document's file changed (opened, saved under a new name): its window shows the new
    // file type's icon.
    virtual void DocumentFileChanged(TDoc& document);
    // An edit was applied: the find panel learns that the document changed (and, for the active
    // document, takes a new time stamp).
    virtual void DocumentEdited(TDoc& document);

private:
    int counter_ = 1;
};

// Not owned; null restores the defaults.
void SetDocumentServices(DocumentServices* services);
DocumentServices& GetDocumentServices();

}  // namespace model
