// The builders of the Control Board's list pages: each reads the active document, compares
// what it finds with what the page shows and refills the page only when something changed, so
// that it can run at every interface refresh without flicker. They work on a small view of the
// page control (rows with objects and texts, the selection, the top row, the placeholder), which
// each page control provides.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DocPosition.h"

namespace model {
class TDoc;
}

namespace panels {

struct PageRow {
    const void* object = nullptr;
    std::u16string text;
};

// What a list builder needs of a page control.
class ListPageView {
public:
    virtual ~ListPageView() = default;
    virtual int RowCount() const = 0;
    virtual const void* RowObject(int row) const = 0;
    virtual std::u16string RowText(int row) const = 0;
    // Replaces the rows (inside the control's update bracket); keepStates gives every row back
    // the selected state it had.
    virtual void Fill(const std::vector<PageRow>& rows, bool keepStates) = 0;
    virtual int Selected() const = 0;  // -1 for none
    virtual void Select(int row) = 0;
    virtual int TopRow() const = 0;
    virtual void SetTopRow(int row) = 0;
    // Whole rows the client area shows.
    virtual int VisibleRows() const = 0;
    // One grey line instead of rows.
    virtual void ShowPlaceholder(const std::u16string& text) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // The control ignores its own selection changes while not ready.
    virtual void SetReady(bool ready) = 0;
    // The rows were just deleted with the Delete key inside the control.
    virtual bool DeletedByKey() const = 0;
    virtual void ClearDeletedByKey() = 0;
    // The number of selected rows, and keeping it as the count the page was built with.
    virtual int SelectedCount() const { return Selected() >= 0 ? 1 : 0; }
    virtual void StoreSelectedCount(int count) {}
};

// Where the focus goes when a page empties: to the board after the Delete key, else to the
// document window.
struct ListPageFocus {
    std::function<void()> toBoard;
    std::function<void()> toDocument;
};

// The common pattern of the list builders. remembered is the document's remembered item of the
// page and topRow its top row (negative: the complement, to be recomputed); caretRow is the row
// the page's caret rule picks. True when the rows were refilled.
bool BuildListPage(ListPageView& view, const std::vector<PageRow>& rows, const std::function<int()>& caretRow,
                   const std::u16string& placeholder, const void*& remembered, int& topRow,
                   const ListPageFocus& focus);
inline bool BuildListPage(ListPageView& view, const std::vector<PageRow>& rows, int caretRow,
                          const std::u16string& placeholder, const void*& remembered, int& topRow,
                          const ListPageFocus& focus) {
    return BuildListPage(view, rows, [caretRow] { return caretRow; }, placeholder, remembered, topRow, focus);
}
// The top row that shows row s: with old top t and v visible rows.
int TopRowShowing(int s, int t, int v);

// The bookmarks page's rows (by name or by location) and the row of the last bookmark, in
// location order, that starts at or before the caret (the first bookmark when none does).
std::vector<PageRow> BookmarkRows(model::TDoc& document, bool byName, int& caretRow);
std::vector<PageRow> BookmarkRows(model::TDoc& document, bool byName);
int BookmarkCaretRow(model::TDoc& document, const std::vector<PageRow>& rows);
// An index entry's display text from its XE instruction: the entry, and in parentheses after a
// line break the identifier, the cross-reference or page range, and bold or italic.
std::u16string IndexEntryText(std::u16string_view instruction);
// The index caret rule over the entries' starts in list order.
int IndexCaretRow(const std::vector<model::DocPosition>& starts, const model::DocPosition& caret);
std::vector<PageRow> IndexEntryRows(model::TDoc& document, bool sorted, int& caretRow);

void BuildBookmarksPage(ListPageView& view, model::TDoc* document, const ListPageFocus& focus);
void BuildIndexEntriesPage(ListPageView& view, model::TDoc* document, const ListPageFocus& focus);

}  // namespace panels
