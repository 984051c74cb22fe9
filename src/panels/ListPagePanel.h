// The list control the Control Board's object-list pages share (bookmarks, index entries): rows
// of document objects, several selectable, drawn in the panel's colours; typing picks the first
// row that begins with the typed text and shows that prefix inverted; hovering a row shows its
// object's place in the document; Delete runs the page's delete command; a row too wide for the
// panel shows its text as a hint over it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/controls/ScrollBarEx.h"
#include "model/DocPosition.h"
#include "panels/ListPages.h"

namespace model {
class TDoc;
class TField;
}  // namespace model

namespace panels {

class TControlBoard;
class TListPagePanel;

// Registers a list page with the boards: create makes its control, build fills the control's
// view from the active document (the focus goes to the board after a Delete, else to the
// document window, when the page empties); the page follows the chrome colours.
void RegisterListPage(int page, TListPagePanel* (*create)(TControlBoard& owner),
                      void (*build)(ListPageView& view, model::TDoc* document, const ListPageFocus& focus));

// The row that stays selected after the selected rows are deleted: from the focused row on, the
// first row that is not selected; when every row from there on is selected, the last row that
// is not; -1 when every row is selected.
int RowAfterDeletion(const std::vector<bool>& selected, int focused);

extern const TClass TListPagePanelClass;

class TListPagePanel : public TListBoxEx {
public:
    // deleteCommand runs for the Delete key.
    TListPagePanel(TComponent* owner, int deleteCommand);
    ~TListPagePanel() override;
    const TClass* ClassType() const override { return &TListPagePanelClass; }

    bool Ready = false;
    bool DeletedByKey = false;
    bool Placeholder = false;
    // The number of selected rows the page was last built with (or last seen with).
    int StoredSelectedCount = 0;
    int SelectedCount();
    // Whether the number of selected rows differs from the stored one; it is stored from then on.
    bool TakeSelectedCountChange();
    // The rows as the page builder filled them: each row's object and its text, which may hold
    // a line break (shown as a space).
    std::vector<PageRow> Rows;

    // What the page builder reads and changes.
    ListPageView& View() { return *view_; }
    // The selected rows' objects (fields), in row order.
    std::vector<model::TField*> SelectedFields();
    // The row a deletion of the selected rows leaves selected: its object, or null.
    const void* ObjectKeptAfterDeletion();

    // The typed prefix that picks a row (empty when no typing is under way).
    std::u16string TypeAhead;
    // A typed character extends the prefix; the first row that begins with it is selected
    // (as a click would) unless the selected row begins with it already. A character no row
    // continues with starts the prefix again from itself.
    void TypeCharacter(char16_t c);
    void ClearTypeAhead();

protected:
    // The range a hovered row's object shows in the document, and the place that counts as
    // "the caret is already there" (no preview then). False when the object is not found.
    virtual bool HoverRange(model::TDoc& document, int row, model::DocRange& shown, model::DocPosition& at) = 0;

    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void ControlProc(TMessage& message) override;

private:
    std::u16string RowLine(int row) const;
    std::unique_ptr<ListPageView> view_;
    int deleteCommand_;
};

}  // namespace panels
