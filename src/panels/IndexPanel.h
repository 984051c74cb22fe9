// The Index page of the Control Board: the active document's index entries (XE fields), several
// selectable, following the caret; typing picks the first entry that begins with the typed
// text, hovering shows an entry's place in the document, and the page's commands go to, change
// (through the index-entry dialog) and delete the selected entries, each change one undo step.
#pragma once

#include "panels/ListPagePanel.h"

namespace panels {

// Removes the index entries as one undo step of the "index" kind.
void DeleteIndexEntries(model::TDoc& document, const std::vector<model::TField*>& entries);
// Gives the entry's field a new code, one undo step.
void ChangeIndexEntryCode(model::TDoc& document, model::TField& entry, const std::u16string& code);
// The text an entry's hover preview shows: the field's own range, or, for a field that shows no
// text, the character before it (unless it starts its line or paragraph) and the one after it
// (unless it ends its paragraph). False when the field is not in the document.
bool IndexEntryPreviewRange(model::TDoc& document, const model::TField& entry, model::DocRange& range);

extern const TClass TIndexPanelClass;

class TIndexPanel : public TListPagePanel {
public:
    explicit TIndexPanel(TComponent* owner);
    ~TIndexPanel() override;
    const TClass* ClassType() const override { return &TIndexPanelClass; }

    // The selected rows' fields, in row order.
    std::vector<model::TField*> SelectedEntries() { return SelectedFields(); }

    // The page's commands: 5320 (and a double click) go to the entry, 5305 change it in the
    // index-entry dialog, 5310 delete the selected entries.
    void GoToSelectedEntry();
    void EditSelectedEntry();
    void DeleteSelectedEntries();
    // Remembers the selected row's entry and the top row in the active document.
    void RememberSelection();

protected:
    bool HoverRange(model::TDoc& document, int row, model::DocRange& shown, model::DocPosition& at) override;
};

// The program's page, null before it was first shown.
TIndexPanel* IndexPanel();
// The page's commands on its selected entries (5305, 5310, 5320); false for another id.
bool IndexPanelCommand(int command);

// The entry just inserted (the one that starts nearest before the caret) becomes the page's
// remembered one in the document, and the page scrolls to show it on its next build.
void RememberNewIndexEntry(model::TDoc& document);

// The Index page with the boards.
void RegisterIndexPage();

}  // namespace panels
