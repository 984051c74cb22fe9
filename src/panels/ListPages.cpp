/*
 * Collects bookmarks or index entries as rows of object and text, then brings a page in line with
 * them through an abstract view, leaving it alone if rows, selection and scroll position already
 * fit. The remembered object and top row live in per-document state that is passed by reference,
 * so each document gets its own place back. If the remembered object is no longer listed, a caret
 * rule picks the row instead. The field index is rebuilt before rows are collected, and the caret
 * rules rely on that fresh index.
 */
#include "panels/ListPages.h"

#include <algorithm>

#include "commands/CommandPorts.h"
#include "editing/fields/FieldIndex.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "panels/PanelPages.h"

namespace panels {

// With top row 3 and 5 visible rows, row 1 moves the top to 1, row 7 is the last one visible and
// leaves it at 3, and row 12 moves it to 8, so that rows 8 to 12 show.
int TopRowShowing(int s, int t, int v) {
    if (s < t)
        return s;
    if (s - v >= t)
        return s - v + 1;
    return t;
}

bool BuildListPage(ListPageView& view, const std::vector<PageRow>& rows, const std::function<int()>& caretRow,
                   const std::u16string& placeholder, const void*& remembered, int& topRow,
                   const ListPageFocus& focus) {
    // Not ready until the end, so the selection changes made below are not taken for the user's.
    view.SetReady(false);
    bool refilled = false;
    if (rows.empty()) {
        const bool wasEnabled = view.Enabled();
        // The count is tested first, so that text 0 is asked only of a view that reports one row.
        if (view.RowCount() != 1 || view.RowText(0) != placeholder || wasEnabled) {
            view.ShowPlaceholder(placeholder);
            refilled = true;
        }
        // The focus moves just on the change from enabled to disabled; otherwise each later
        // refresh of an empty page would take it again. The remembered item and top row stay as
        // they were.
        if (wasEnabled) {
            view.SetEnabled(false);
            const bool byKey = view.DeletedByKey();
            if (byKey && focus.toBoard)
                focus.toBoard();
            else if (!byKey && focus.toDocument)
                focus.toDocument();
        }
    } else {
        bool unchanged = view.Enabled() && view.RowCount() == static_cast<int>(rows.size());
        // Objects are compared as pointers and not followed, so rows of fields that no longer
        // exist can still be compared. The text is checked too, because the same field may have
        // been edited.
        for (std::size_t i = 0; unchanged && i < rows.size(); ++i)
            unchanged = view.RowObject(static_cast<int>(i)) == rows[i].object &&
                        view.RowText(static_cast<int>(i)) == rows[i].text;
        int s = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].object == remembered) {
                s = static_cast<int>(i);
                break;
            }
        const int v = std::max(1, view.VisibleRows());
        const int top = view.TopRow();
        const bool inView = s >= 0 && view.Selected() == s && top <= s && s < top + v;
        if (!(unchanged && inView)) {
            if (s < 0) {
                // The remembered item is gone: the caret rule picks, and the top row follows it.
                s = std::clamp(caretRow(), 0, static_cast<int>(rows.size()) - 1);
                if (topRow >= 0)
                    topRow = ~topRow;
            }
            if (topRow < 0)
                topRow = TopRowShowing(s, ~topRow, v);
            if (unchanged) {
                view.Fill(rows, true);
            } else {
                view.Fill(rows, false);
            }
            refilled = true;
            // Select and SetTopRow come after Fill, because replacing the items loses both the
            // selection and the scroll position.
            view.Select(s);
            view.SetTopRow(topRow);
            view.SetEnabled(true);
            remembered = rows[static_cast<std::size_t>(s)].object;
        }
    }
    view.SetReady(true);
    // Cleared after the focus decision above, so that one Delete key press does not steer a later
    // build.
    view.ClearDeletedByKey();
    view.StoreSelectedCount(view.SelectedCount());
    return refilled;
}

namespace {

model::DocPosition StartOf(model::TDoc& document, const model::TField& field) {
    model::DocRange range{};
    editing::GetFieldRange(document, field, range);
    return range.start;
}

}  // namespace

std::vector<PageRow> BookmarkRows(model::TDoc& document, bool byName) {
    editing::RebuildFieldIndex(document);
    const editing::FieldIndexState& index = editing::FieldIndexOf(document);
    const auto& listed = byName ? index.sortedNames : index.bookmarkNames;
    std::vector<PageRow> rows;
    rows.reserve(listed.size());
    for (const auto& [name, field] : listed)
        rows.push_back({field, name});
    return rows;
}

// Uses the index as it stands, so BookmarkRows has to run first to rebuild it. The last bookmark
// starting at or before the cursor wins, which depends on bookmarkNames being in location order.
// The chosen field is then looked up in rows, and 0 is returned if it is not there or there are no
// bookmarks.
int BookmarkCaretRow(model::TDoc& document, const std::vector<PageRow>& rows) {
    // The caret rule runs in location order, whatever order the rows have.
    const editing::FieldIndexState& index = editing::FieldIndexOf(document);
    const model::TField* chosen = index.bookmarkNames.empty() ? nullptr : index.bookmarkNames.front().second;
    for (const auto& [name, field] : index.bookmarkNames)
        if (model::ComparePositions(StartOf(document, *field), document.cursor) <= 0)
            chosen = field;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].object == chosen)
            return static_cast<int>(i);
    return 0;
}

std::vector<PageRow> BookmarkRows(model::TDoc& document, bool byName, int& caretRow) {
    std::vector<PageRow> rows = BookmarkRows(document, byName);
    caretRow = BookmarkCaretRow(document, rows);
    return rows;
}

std::u16string IndexEntryText(std::u16string_view instruction) {
    model::TXEOptions xe;
    model::ParseXEField(instruction, xe);
    std::vector<std::u16string> details;
    if (!xe.identifier.empty())
        details.push_back(u"id: " + xe.identifier);
    // A cross-reference takes precedence: if the instruction has both, the bookmark's page range
    // is not shown.
    if (!xe.crossReference.empty())
        details.push_back(u"cross-reference: \"" + xe.crossReference + u"\"");
    else if (!xe.bookmark.empty())
        details.push_back(u"page range - bookmark \"" + xe.bookmark + u"\"");
    if (xe.bold && xe.italic)
        details.push_back(u"bold & italic");
    else if (xe.bold)
        details.push_back(u"bold");
    else if (xe.italic)
        details.push_back(u"italic");
    std::u16string text = xe.entry;
    if (!details.empty()) {
        // An entry Cat with identifier a and bold set gives "Cat", a break and "(id: a, bold)".
        // Without details there is neither break nor parentheses.
        text += u"\r(";
        for (std::size_t i = 0; i < details.size(); ++i)
            text += (i ? u", " : u"") + details[i];
        text += u")";
    }
    return text;
}

// The starts may be in any order, so the nearest one on each side of the caret is tracked. For
// offsets 5, 20, 5 in one paragraph, a caret at 10 ends with before at row 0 and after at row 1,
// giving 0. A start after the caret counts only if none lies at or before it, and an empty list
// gives 0.
int IndexCaretRow(const std::vector<model::DocPosition>& starts, const model::DocPosition& caret) {
    int before = -1, after = -1;
    for (int i = static_cast<int>(starts.size()) - 1; i >= 0; --i) {
        const model::DocPosition& at = starts[static_cast<std::size_t>(i)];
        // Scanning from the end, an equal start earlier in the list wins on either side.
        if (model::ComparePositions(at, caret) <= 0) {
            if (before < 0 || model::ComparePositions(at, starts[static_cast<std::size_t>(before)]) >= 0)
                before = i;
        } else if (after < 0 || model::ComparePositions(at, starts[static_cast<std::size_t>(after)]) <= 0) {
            after = i;
        }
    }
    return before >= 0 ? before : std::max(after, 0);
}

std::vector<PageRow> IndexEntryRows(model::TDoc& document, bool sorted, int& caretRow) {
    editing::RebuildFieldIndex(document);
    const std::vector<model::TField*>& entries = editing::CollectIndexEntryFields(document, sorted);
    std::vector<PageRow> rows;
    std::vector<model::DocPosition> starts;
    // Both vectors grow together, so the index found among the starts is also the row's index.
    for (model::TField* field : entries) {
        rows.push_back({field, IndexEntryText(field->instruction)});
        starts.push_back(StartOf(document, *field));
    }
    caretRow = IndexCaretRow(starts, document.cursor);
    return rows;
}

void BuildBookmarksPage(ListPageView& view, model::TDoc* document, const ListPageFocus& focus) {
    // During a temporary highlight document->cursor is not the user's caret, so the caret rule
    // would pick a wrong row; the page stays as it is until the highlight ends.
    if (!document || document->highlight.state != 0)
        return;
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    const std::vector<PageRow> rows = BookmarkRows(*document, byName);
    SidePanelView& state = ViewOf(*document);
    BuildListPage(view, rows, [&] { return BookmarkCaretRow(*document, rows); }, u"<No bookmark in document>",
                  state.bookmark, state.bookmarksTop, focus);
}

void BuildIndexEntriesPage(ListPageView& view, model::TDoc* document, const ListPageFocus& focus) {
    if (!document || document->highlight.state != 0)
        return;
    int caretRow = 0;
    const bool sorted = commands::Shell().Option(commands::CommandOption::IndexAlphabetical) != 0;
    // The caret row is computed on every build here, unlike for bookmarks, because the starts are
    // collected together with the rows.
    const std::vector<PageRow> rows = IndexEntryRows(*document, sorted, caretRow);
    SidePanelView& state = ViewOf(*document);
    BuildListPage(view, rows, caretRow, u"<No index entries in document>", state.indexEntry, state.indexTop, focus);
}

}  // namespace panels
