// The services the editing layer needs from the layers above it (layout on demand, caret,
// status bar, messages, options, spelling). Start-up installs the real implementation; until
// then, and in tests that install nothing, every call is a quiet no-op.
#pragma once

#include <string>

#include "model/FormatRecords.h"

namespace model {
class TCompoundFragment;
class TDoc;
class TPostActions;
struct DocPosition;
}  // namespace model

namespace editing {

class EditingHost {
public:
    virtual ~EditingHost() = default;

    // Edit option "&Group undo" (Edit Flags bit value 2).
    virtual bool GroupUndo() { return false; }
    // The edit options ("Edit"/"Flags"): 0x20 "&Smart Cut && Paste", 0x80 "F&ormat without
    // selection", and the rest as the settings keep them.
    virtual int EditFlags() { return 0x2095BF; }
    // Silent mode of the main window: no progress texts or bars.
    virtual bool QuietMode() { return false; }
    // The command manager's transfer flag (text passing through a private clipboard document).
    virtual bool TransferActive() { return false; }
    // The command manager's paste-over flag: the text a paste brings stays selected.
    virtual bool PastedTextStaysSelected() { return false; }
    virtual void ForgetFastNavigationReturn() {}

    // Status-bar progress; text is already formatted ("Undoing font format ...").
    virtual void BeginProgress(int steps, const std::string& text) { (void)steps, (void)text; }
    virtual void StepProgress(int done) { (void)done; }
    virtual void EndProgress() {}
    virtual void ClearStatusMessage() {}

    // Sees the record just before the document applies it (re-layout, cursor and selection,
    // scrolling and repaint are the document's own work).
    virtual void ApplyPostActions(model::TDoc& document, model::TPostActions& record) {
        (void)document, (void)record;
    }
    // The page of the first line that a change in the paragraph can move (after keep-with-next,
    // table rows, collapsed headings and header or footer areas); -1 when it is not laid out.
    virtual int FirstPageOfParagraph(model::TDoc& document, int paragraph) {
        (void)document, (void)paragraph;
        return -1;
    }
    // Whether the page carries content continued from the page before it.
    virtual bool PageContinuesContent(model::TDoc& document, int page) {
        (void)document, (void)page;
        return false;
    }
    virtual void RefreshUserInterface(model::TDoc& document) { (void)document; }
    virtual void UpdateCaret(model::TDoc& document) { (void)document; }
    virtual void RepaintAll(model::TDoc& document) { (void)document; }
    virtual void ResetRulers(model::TDoc& document) { (void)document; }
    virtual void RestartSpellcheck(model::TDoc& document) { (void)document; }
    // The main window's document to activate after a linked undo or redo.
    virtual void ActivateDocument(model::TDoc& document) { (void)document; }
    // Hyperlinks: the character format new links take (the options' hyperlink format; unset
    // slots are kMixed), a program sound, and opening a link target outside the document (an
    // absolute path or an address) through the shell, which decides what may be opened.
    virtual model::CharFormat HyperlinkFormat();
    virtual void PlaySound(int event) { (void)event; }
    virtual void OpenLinkTarget(model::TDoc& document, const std::u16string& target) { (void)document, (void)target; }
    // The open document of a path, for a link to a bookmark in another document; null if none.
    virtual model::TDoc* FindDocument(const std::u16string& path) { (void)path; return nullptr; }
    // The 31-bit tick of the last keyboard, mouse or command input.
    virtual unsigned LastInputTick() { return 0; }

    virtual void ShowInformation(const std::string& text) { (void)text; }
    // An optional yes/no question; true for Yes.
    virtual bool AskOptional(int id, const std::string& text) { (void)id, (void)text; return false; }

    // "Go to last edit": the document set's return point (the document, cursor and selection
    // kept from before a jump); false when there is none. Dropping it forgets it.
    virtual bool ReturnPoint(model::TDoc*& document, model::DocPosition& cursor, model::TCompoundFragment& selection) {
        (void)document, (void)cursor, (void)selection;
        return false;
    }
    virtual void DropReturnPoint() {}
    // Brings a document's window to the front, restored when minimised (TDoc.Activate).
    virtual void ActivateWindow(model::TDoc& document) { (void)document; }
    // Cursor placement (mode 4: at the position, the selection cleared) and bringing the caret
    // into view; without a window the cursor is only set.
    virtual void PlaceCursor(model::TDoc& document, const model::DocPosition& position, int mode);
    virtual void ScrollToCaret(model::TDoc& document) { (void)document; }
    virtual void RefreshMainWindowState() {}
    // The option "Spellcheck As-You-&Type" switched on or off for a while; returns the state it
    // had.
    virtual bool SwitchSpellAsYouType(bool on) { (void)on; return false; }
    // The document dispatcher's clip flag: a clip of the clip library is being inserted.
    virtual bool InsertingClip() { return false; }
    // A clip inserted with Ctrl held keeps its own formatting instead of taking its place's.
    virtual bool ClipKeepsItsFormatting() { return false; }
    // The clip being inserted is a document of the clip library (its fonts stay).
    virtual bool ClipIsLibraryDocument() { return false; }
};

// Not owned; null puts the quiet default back.
void SetEditingHost(EditingHost* host);
EditingHost& Host();

}  // namespace editing
