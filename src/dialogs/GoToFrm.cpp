/*
 * Moves the caret to a chosen page, section, paragraph, line, bookmark, note or table from a
 * window that stays open while the user edits. UpdateControls is the hub: it reads the selected
 * kind, has CollectGoToItems list the start positions and the item at the caret, and sets labels
 * and buttons from the result. The buttons turn the typed text into an index into that list, pass
 * the position to MoveTo and then run UpdateControls again, because the caret has moved. The list,
 * Current and Maximum describe one snapshot and have to be replaced together. While ready_ is
 * false the controls' own change handlers do nothing, so code can set their text and selection
 * without starting another update.
 */
#include "dialogs/GoToFrm.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "commands/BrowseCommands.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "editing/Bookmarks.h"
#include "editing/fields/FieldIndex.h"
#include "framework/App.h"
#include "framework/StringLists.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/SystemInterface.h"
#include "framework/base/Utils.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/OutlineState.h"
#include "model/Paragraph.h"
#include "model/Section.h"

namespace dialogs {

// Ties the class name to its parent class and to the function that creates an instance.
// ShowGoToDialog registers it before it creates the form.
const TClass TGoToFormClass{"TGoToForm", &TFormExClass, &CreateComponent<TGoToForm>, {}, {}, {}};

namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;

// Both tables are indexed by the GoToKind value, so their order must follow that enumeration. A
// new kind needs an entry in each of them and a case in CollectGoToItems.
constexpr const char16_t* kKindNames[GoToKind::Count] = {u"Page",     u"Section",  u"Paragraph", u"Line",
                                                         u"Bookmark", u"Footnote", u"Endnote",   u"Table"};
constexpr const char16_t* kKindLabels[GoToKind::Count] = {
    u"&Enter page number:",     u"&Enter section number:",  u"&Enter paragraph number:",
    u"&Enter line number:",     u"&Choose bookmark:",       u"&Enter footnote number:",
    u"&Enter endnote number:",  u"&Enter table number:"};
constexpr int kLeaveHeaderFooterCommand = 7200;
constexpr int kGoToFrmHelpContext = 6100;

// The single window, null until ShowGoToDialog first succeeds. Closing hides it and keeps the
// object, so the next opening finds it where it was; FreeGoToWindow destroys it.
std::unique_ptr<TGoToForm> window;

bool Before(const DocPosition& a, const DocPosition& b) { return model::ComparePositions(a, b) < 0; }

// The main text's laid-out lines in order: each line's start.
std::vector<DocPosition> TextLines(TDoc& doc) {
    std::vector<DocPosition> lines;
    // The main story's last paragraph bounds the loop, so lines of notes, headers and other
    // stories do not enter the count.
    const int mainEnd = doc.GetStoryEnd(model::Story::Main);
    for (int p = 0; p <= mainEnd && p < doc.ParagraphCount(); ++p) {
        if (doc.IsHiddenParagraph(p))
            continue;
        DocPosition start{p, 0};
        // Line records are read from the paragraph below, so its layout has to exist first. A
        // paragraph that cannot be laid out adds no lines, and the numbers of the later lines
        // close up.
        if (!doc.EnsurePositionLaidOut(start, false))
            continue;
        const model::TPar* par = doc.Paragraph(p);
        const int count = par->Lines() ? par->Lines()->Count() : 0;
        for (int i = 0; i < count; ++i)
            if (const layout::TLine* line = layout::LineAt(*par, i))
                lines.push_back(DocPosition{p, line->CharOffset, 0, i});
    }
    return lines;
}

// The item holding the position: the last whose start is not after it.
int ItemAt(const std::vector<DocPosition>& starts, const DocPosition& at) {
    // Stays -1 when the position lies before the first start, so that "next" (current + 1) gives
    // item 0. A start equal to the position counts as reached: with starts at paragraphs 2, 5 and
    // 9, a caret at the start of 5 gives index 1.
    int current = -1;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (!Before(at, starts[i]))
            current = static_cast<int>(i);
    return current;
}

}  // namespace

// ---- the inactive caret ------------------------------------------------------------------------

// The view paints the caret while it is shown, so paints in between neither wipe it nor leave
// a copy behind. One document at a time shows it.
void ShowInactiveCaret(TDoc& document) {
    if (!document.window)
        return;
    // Clears the other documents first, which keeps the mark in one document when the user
    // switches between them with the window open.
    for (TDoc* other : model::LiveDocuments())
        if (other != &document)
            other->HideInactiveCaret();
    // The caret's place is worked out again before it is shown, since the document may have
    // changed since the last time.
    document.ComputeCaretPosition();
    document.ShowInactiveCaret();
}

void HideInactiveCaret(TDoc& document) { document.HideInactiveCaret(); }

namespace {

// The band of the caret's line across the document's text area, and that area, on the
// screen; false when the document shows in no window.
bool CaretOnScreen(TDoc& doc, RECT& caret, RECT& view) {
    HWND window = nullptr;
    if (!model::GetDocumentServices().GetTextArea(doc, window, view) || !window)
        return false;
    caret = doc.GetCaretRect();
    // The caret rectangle is in document coordinates: taking off the scroll offset and adding the
    // text area's top gives window coordinates. The horizontal part needs no shift, because left
    // and right are replaced by the text area's edges just below.
    OffsetRect(&caret, 0, view.top - doc.scroll.y);
    caret.left = view.left;
    caret.right = view.right;
    // Mapping comes last and treats each rectangle as two points, from the document window's
    // client area to the screen, so both can be compared with GetWindowRect results.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&caret), 2);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&view), 2);
    return true;
}

// The window stays on top of the document while the user edits: the line gone to must not
// stand under it. The view scrolls the line a line's height clear of the window, above it when
// the window stands in the lower half of the view (where it opens), else below it; where the
// view cannot scroll that far (near an end of the document) the window moves off the line.
void KeepTargetClear(TForm& form, TDoc& doc) {
    if (!form.HasWindow() || !IsWindowVisible(form.Handle()))
        return;
    RECT own{}, caret{}, view{}, overlap{};
    GetWindowRect(form.Handle(), &own);
    if (!CaretOnScreen(doc, caret, view) || !IntersectRect(&overlap, &caret, &own))
        return;
    const int margin = caret.bottom - caret.top;
    const bool above = own.top + own.bottom >= view.top + view.bottom;
    const int by = above ? caret.bottom + margin - own.top : caret.top - margin - own.bottom;
    doc.ScrollTo(doc.scroll.x, doc.scroll.y + by);
    // Measured afresh, because the scroll may have stopped short at an end of the document. The
    // window is moved if the line is still under it.
    if (!CaretOnScreen(doc, caret, view) || !IntersectRect(&overlap, &caret, &own))
        return;
    const int height = own.bottom - own.top;
    // Below the line is preferred, provided the whole window fits above the view's bottom edge;
    // otherwise it goes above, with the same one-line gap. The horizontal place and the size stay
    // as they are.
    const int top = caret.bottom + margin + height <= view.bottom ? caret.bottom + margin : caret.top - margin - height;
    form.SetBounds(own.left, top, own.right - own.left, height);
}

}  // namespace

// ---- counting ------------------------------------------------------------------------------------

GoToItems CollectGoToItems(TDoc& doc, int kind) {
    GoToItems items;
    // Indexes are zero-based, so item 0 is what the user calls number 1. The caret is copied once,
    // and each case compares against this copy even where it triggers layout or pagination.
    const DocPosition cursor = doc.cursor;
    switch (kind) {
    case GoToKind::Page: {
        // The pages counted so far: just after a long document opens, counting them all would
        // hold the window back. Background pagination adds the rest (the window is refreshed as
        // it goes) and a move beyond them counts the pages it needs (CountPagesFor).
        DocPosition at = cursor;
        const bool placed = doc.EnsurePositionLaidOut(at, false);
        // A caret at the start of the line after a soft line end is on that line's page.
        DocPosition later = cursor;
        if (placed && cursor.line > at.line && doc.EnsurePositionLaidOut(later, true) && later.line == cursor.line)
            at = later;
        const int count = doc.pages.Count();
        items.starts = commands::PageStarts(doc, count);
        // The caret may stand on a page beyond those counted, so the index is held to the last
        // counted page. It is -1 when no page is counted or the caret could not be laid out.
        items.current = count > 0 && placed ? std::min(at.page, count - 1) : -1;
        items.complete = doc.PaginatedToEnd();
        break;
    }
    case GoToKind::Section:
        for (int i = 0; i < doc.SectionCount(); ++i) {
            items.starts.push_back(DocPosition{doc.Section(i)->firstParagraph, 0});
            if (doc.Section(i)->firstParagraph <= cursor.paragraph && cursor.paragraph <= doc.Section(i)->lastParagraph)
                items.current = i;
        }
        break;
    case GoToKind::Paragraph: {
        DocRange range{};
        doc.GetCursorStoryRange(range);
        // A caret in a hidden paragraph is treated as standing in the visible paragraph before it.
        const int visible = doc.IsHiddenParagraph(cursor.paragraph) ? doc.GetVisibleParagraphBefore(cursor.paragraph)
                                                                     : cursor.paragraph;
        int before = 0;
        for (int p = range.start.paragraph; p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
            const bool counted = !doc.IsHiddenParagraph(p) && doc.ParLength(p) > 1;
            // The last paragraph always counts, so that the end can be reached.
            if (counted || p == range.end.paragraph) {
                items.starts.push_back(DocPosition{p, 0});
                if (p < visible)
                    ++before;
            }
        }
        // `before` is the number of counted paragraphs ahead of the caret, which is the caret's
        // own index if its paragraph is counted. If it is not, that index names the next counted
        // paragraph and the test below steps back one. With paragraphs 2, 5 and 9 counted, a caret
        // in 5 gives 1; a caret in an uncounted 6 gives 2, whose paragraph 9 lies after it, so the
        // result is 1 and "next" goes to 9.
        items.current = std::min(before, static_cast<int>(items.starts.size()) - 1);
        if (!items.starts.empty() && items.starts[static_cast<std::size_t>(std::max(items.current, 0))].paragraph > visible)
            items.current = before - 1;
        break;
    }
    case GoToKind::Line: {
        // Line numbers run through the whole text, so unlike pages they need the pagination
        // finished before counting. This can take time in a long document.
        doc.CompletePagination();
        items.starts = TextLines(doc);
        // The last match wins: with lines starting at offsets 0, 40 and 80 of the caret's
        // paragraph, offset 50 selects the one at 40.
        for (std::size_t i = 0; i < items.starts.size(); ++i)
            if (items.starts[i].paragraph == cursor.paragraph && items.starts[i].offset <= cursor.offset)
                items.current = static_cast<int>(i);
        break;
    }
    case GoToKind::Bookmark: {
        // Rebuilt before the names are read, so the list reflects the present text. FillBookmarks,
        // which UpdateControls calls right after this collection, reads the same index.
        editing::RebuildFieldIndex(doc);
        for (const auto& entry : editing::FieldIndexOf(doc).bookmarkNames) {
            DocRange range{};
            if (entry.second && editing::GetFieldRange(doc, *entry.second, range))
                items.starts.push_back(range.start);
        }
        items.current = ItemAt(items.starts, cursor);
        break;
    }
    case GoToKind::Footnote:
    case GoToKind::Endnote: {
        const int story = kind == GoToKind::Footnote ? model::Story::Footnotes : model::Story::Endnotes;
        std::vector<DocRange> ranges;
        for (std::uint32_t handle : doc.GetNoteBodies(story)) {
            DocRange range{};
            if (model::DocObjectRange(doc, handle, range))
                ranges.push_back(range);
        }
        for (const DocRange& range : ranges)
            items.starts.push_back(range.start);
        // Searched from the end with both range ends included, so a caret on the boundary shared
        // by two notes belongs to the later one. With the caret outside the notes no index is set
        // here.
        for (int i = static_cast<int>(ranges.size()) - 1; i >= 0; --i) {
            const DocRange& r = ranges[static_cast<std::size_t>(i)];
            if (!Before(cursor, r.start) && !Before(r.end, cursor)) {
                items.current = i;
                break;
            }
        }
        break;
    }
    case GoToKind::Table: {
        DocRange range{};
        doc.GetCursorStoryRange(range);
        int lastTableAtCaret = -1;
        for (int p = range.start.paragraph; p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
            if (!doc.IsInTable(p))
                continue;
            DocRange table{};
            doc.GetTableRange(p, table);
            // The loop meets a table once per paragraph, so a start is added only if it differs
            // from the last one added. For a table in paragraphs 4 to 7, paragraph 4 adds the
            // start and 5 to 7 add nothing.
            if (table.start.paragraph == p || items.starts.empty() || items.starts.back().paragraph < table.start.paragraph)
                if (items.starts.empty() || items.starts.back().paragraph != table.start.paragraph)
                    items.starts.push_back(DocPosition{table.start.paragraph, 0});
            // Also follows tables that end before the caret: with tables starting at 4 and 10 and
            // the caret in 8, the current one is the first, and "next" goes to 10.
            if (p <= cursor.paragraph)
                lastTableAtCaret = static_cast<int>(items.starts.size()) - 1;
        }
        items.current = lastTableAtCaret;
        break;
    }
    default: break;
    }
    return items;
}

// Turns the field's text into a zero-based index. Empty text means the next item and fails at the
// last one, though `target` is set even then; a plain number is the item itself; a sign makes it
// relative to the current item.
bool GoToTarget(const std::u16string& text, int current, int maximum, int& target) {
    if (text.empty()) {
        target = current + 1;
        return target < maximum;
    }
    const char16_t sign = text[0] == u'+' || text[0] == u'-' ? text[0] : 0;
    const std::u16string digits = sign ? text.substr(1) : text;
    // Nine digits at most keep the value below one thousand million, so neither the loop nor the
    // additions after it overflow an int.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    int n = 0;
    for (char16_t c : digits)
        n = n * 10 + (c - u'0');
    // The bare number must lie within 1 to maximum even after a sign; it is the resulting item
    // that is clamped rather than refused.
    if (n < 1 || n > maximum)
        return false;
    // current + 1 is the present item's number. With current 4 (item 5) and a maximum of 10, "-3"
    // gives item 2, index 1, and "-9" stops at item 1; "+3" gives item 8, index 7, and "+9" stops
    // at item 10.
    if (sign == u'-')
        target = std::max(1, current - n + 1) - 1;
    else if (sign == u'+')
        target = std::min(maximum, current + n + 1) - 1;
    else
        target = n - 1;
    return true;
}

// ---- the window ----------------------------------------------------------------------------------

void TGoToForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    GoToLstBx = dynamic_cast<TListBox*>(FindComponent(this, "GoToLstBx"));
    NumLbl = dynamic_cast<TLabel*>(FindComponent(this, "NumLbl"));
    NumUpDnEdt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "NumUpDnEdt"));
    NameCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "NameCmbBx"));
    SortByLbl = dynamic_cast<TLabel*>(FindComponent(this, "SortByLbl"));
    SortByNameRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "SortByNameRadBtn"));
    SortByLocatRadBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "SortByLocatRadBtn"));
    PrevBtn = dynamic_cast<TButton*>(FindComponent(this, "PrevBtn"));
    GoToBtn = dynamic_cast<TButton*>(FindComponent(this, "GoToBtn"));
    CloseBtn = dynamic_cast<TButton*>(FindComponent(this, "CloseBtn"));
    // With a control missing, the handlers are not connected and ready_ is not set here.
    if (!GoToLstBx || !NumLbl || !NumUpDnEdt || !NameCmbBx || !SortByLbl || !SortByNameRadBtn || !SortByLocatRadBtn ||
        !PrevBtn || !GoToBtn || !CloseBtn)
        return;
    SetHelpTopic(kGoToFrmHelpContext);
    // Each row carries its kind as its object, because row numbers shift when UpdateControls takes
    // the page row out. Code should look a kind up by object and not by row.
    for (int kind = 0; kind < GoToKind::Count; ++kind)
        GoToLstBx->Items.AddObjectWide(kKindNames[kind], AsObject(kind));
    GoToLstBx->SetItemIndex(0);
    GoToLstBx->OnClick = [this](TObject*) {
        if (!ready_)
            return;
        NumUpDnEdt->SetTextW(u"");
        UpdateControls();
    };
    NumUpDnEdt->RangeCheck = 1;
    NumUpDnEdt->OnChange = [this](TObject*) {
        if (ready_)
            UpdateControls();
    };
    auto sortClick = [this](TObject*) {
        if (!ready_)
            return;
        // The order is kept as a program option, and UpdateControls sets the radio buttons back
        // from it. A changed order makes FillBookmarks refill the box.
        commands::Shell().SetOption(commands::CommandOption::BookmarksByName, SortByNameRadBtn->Checked() ? 1 : 0);
        commands::Shell().RequestRefresh();
        UpdateControls();
    };
    SortByNameRadBtn->OnClick = sortClick;
    SortByLocatRadBtn->OnClick = sortClick;
    GoToBtn->OnClick = [this](TObject*) { GoToBtnClick(); };
    PrevBtn->OnClick = [this](TObject*) { PrevBtnClick(); };
    CloseBtn->OnClick = [this](TObject*) { CloseClick(); };
    // The field starts empty: the default button goes to the next item.
    NumUpDnEdt->SetTextW(u"");
    ready_ = true;
}

// Falls back to the page kind when no row is selected.
int TGoToForm::SelectedKind() const {
    const int index = GoToLstBx->GetItemIndex();
    return index >= 0 && index < GoToLstBx->Items.Count() ? static_cast<int>(OfObject(GoToLstBx->Items.GetObject(index)))
                                                           : static_cast<int>(GoToKind::Page);
}

void TGoToForm::SelectTarget(int kind) {
    // Held false so that selecting the row and clearing the field cause one update, at the end,
    // instead of several on the way.
    ready_ = false;
    const int row = GoToLstBx->Items.IndexOfObject(AsObject(kind));
    GoToLstBx->SetItemIndex(row >= 0 ? row : 0);
    NumUpDnEdt->SetTextW(u"");
    ready_ = true;
    UpdateControls();
}

void TGoToForm::FillBookmarks(TDoc& document) {
    const std::vector<int> order = commands::BookmarksInListOrder(document);
    const auto& bookmarks = editing::FieldIndexOf(document).bookmarkNames;
    std::vector<std::u16string> names;
    for (const int index : order)
        names.push_back(bookmarks[static_cast<std::size_t>(index)].first);
    // An unchanged list is left alone, because refilling selects the first name and a refresh
    // during editing would then lose the user's choice.
    bool same = NameCmbBx->Items.Count() == static_cast<int>(names.size());
    for (int i = 0; same && i < NameCmbBx->Items.Count(); ++i)
        same = NameCmbBx->Items.GetWide(i) == names[static_cast<std::size_t>(i)];
    if (same)
        return;
    NameCmbBx->Items.BeginUpdate();
    NameCmbBx->Items.Clear();
    for (const std::u16string& name : names)
        NameCmbBx->Items.AddWide(name);
    NameCmbBx->Items.EndUpdate();
    NameCmbBx->SetItemIndex(names.empty() ? -1 : 0);
}

void TGoToForm::UpdateControls() {
    const bool wasReady = ready_;
    ready_ = false;
    // Read before the page row is added or removed, so the selection can be found again by kind
    // afterwards.
    const int kind = SelectedKind();
    TDoc* doc = docwindow::ActiveDocument();
    // The page row only in the print layout view.
    const int pageRow = GoToLstBx->Items.IndexOfObject(AsObject(GoToKind::Page));
    const bool printLayout = !doc || doc->viewMode == 0;
    if (!printLayout && pageRow >= 0)
        GoToLstBx->Items.Delete(pageRow);
    else if (printLayout && pageRow < 0)
        GoToLstBx->Items.InsertObjectWide(0, kKindNames[GoToKind::Page], AsObject(GoToKind::Page));
    const int row = GoToLstBx->Items.IndexOfObject(AsObject(kind));
    GoToLstBx->SetItemIndex(row >= 0 ? row : 0);
    // Read again, since the kind may have changed: when the page row has just been removed while
    // selected, the first remaining row takes over.
    const int shown = SelectedKind();
    if (NumLbl->GetTextW() != kKindLabels[shown]) {
        // A shorter text must not leave the end of the longer one behind: the label sizes itself
        // to the new text, so the place the old one took is taken before.
        const RECT before{NumLbl->Left(), NumLbl->Top(), NumLbl->Left() + NumLbl->Width(),
                          NumLbl->Top() + NumLbl->Height()};
        NumLbl->SetTextW(kKindLabels[shown]);
        if (HasWindow()) {
            RECT area{NumLbl->Left(), NumLbl->Top(), NumLbl->Left() + NumLbl->Width(),
                      NumLbl->Top() + NumLbl->Height()};
            UnionRect(&area, &area, &before);
            InvalidateRect(Handle(), &area, TRUE);
        }
        NumLbl->Invalidate();
    }
    items_ = doc ? CollectGoToItems(*doc, shown) : GoToItems{};
    Current = items_.current;
    Maximum = static_cast<int>(items_.starts.size());
    const bool bookmarks = shown == GoToKind::Bookmark;
    NumUpDnEdt->SetMin(1);
    // Kept at 1 or more, so that the maximum never falls below the minimum when there are no
    // items.
    NumUpDnEdt->SetMax(std::max(1, Maximum));
    if (bookmarks) {
        if (doc)
            FillBookmarks(*doc);
        NumLbl->SetFocusControl(NameCmbBx);
        // Relative moves do not apply to bookmarks: the name is picked from the box, so the button
        // reads "Go" and needs a name in the list.
        PrevBtn->SetEnabled(false);
        GoToBtn->SetTextW(u"&Go");
        GoToBtn->SetEnabled(NameCmbBx->Items.Count() > 0);
    } else {
        NumLbl->SetFocusControl(NumUpDnEdt);
        const bool empty = NumUpDnEdt->GetTextW().empty();
        // Typed text turns the main button into "Go" to that item, and "Previous" is then off.
        // Previous also needs an item before the current one, hence an index of at least 1.
        PrevBtn->SetEnabled(Current >= 1 && empty);
        const bool none = (shown == GoToKind::Footnote || shown == GoToKind::Endnote || shown == GoToKind::Table) &&
                          Maximum == 0;
        if (!empty && !none) {
            GoToBtn->SetTextW(u"&Go");
            GoToBtn->SetEnabled(true);
        } else {
            GoToBtn->SetTextW(u"&Next");
            // While pages are still being counted there is a next one after the last counted.
            GoToBtn->SetEnabled(!none && (Current < Maximum - 1 || !items_.complete));
        }
    }
    NameCmbBx->SetVisible(bookmarks);
    SortByLbl->SetVisible(bookmarks);
    SortByNameRadBtn->SetVisible(bookmarks);
    SortByLocatRadBtn->SetVisible(bookmarks);
    NumUpDnEdt->SetVisible(!bookmarks);
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    SortByNameRadBtn->SetChecked(byName);
    SortByLocatRadBtn->SetChecked(!byName);
    (void)wasReady;
    ready_ = true;
}

void TGoToForm::MoveTo(TDoc& doc, const DocPosition& position) {
    HideInactiveCaret(doc);
    // The former value is remembered and put back below, so a caller that had already set the
    // switch keeps it.
    const bool old = doc.Switch(model::DocSwitch::NoScrollToCaret);
    doc.SetSwitch(model::DocSwitch::NoScrollToCaret, true);
    doc.SetSelection(position.paragraph, position.offset, 0, position.offset, position.paragraph);
    doc.SetCursor(position.paragraph, position.offset, -1, layout::CursorFlag::Collapse);
    // A page or line that starts inside a paragraph starts where the line before it ends: the
    // caret goes to the start of the later line, on the page gone to.
    DocPosition start = doc.cursor;
    if (start.paragraph == position.paragraph && start.offset == position.offset &&
        doc.EnsurePositionLaidOut(start, true) && start.line != doc.cursor.line)
        doc.PlaceCursor(start, layout::CursorFlag::Collapse);
    doc.SetSwitch(model::DocSwitch::NoScrollToCaret, old);
    doc.SelectionChanged();
    if (doc.window) {
        // The order matters: the caret is scrolled into view first, and only then can its place on
        // the screen be compared with this window's.
        doc.ScrollToCaret(layout::ScrollMode::Context);
        KeepTargetClear(*this, doc);
        doc.Repaint();
    }
    ShowInactiveCaret(doc);
}

void TGoToForm::GoToBtnClick() {
    TDoc* doc = docwindow::ActiveDocument();
    if (!doc)
        return;
    ready_ = false;
    const int kind = SelectedKind();
    if (kind == GoToKind::Bookmark) {
        const int index = NameCmbBx->GetItemIndex();
        if (index >= 0) {
            HideInactiveCaret(*doc);
            editing::GoToBookmark(*doc, NameCmbBx->Items.GetWide(index), true, nullptr);
            doc->ComputeCaretPosition();
            KeepTargetClear(*this, *doc);
            ShowInactiveCaret(*doc);
        }
        ready_ = true;
        UpdateControls();
        // The next bookmark is chosen where this one was.
        if (NameCmbBx->HasWindow() && IsWindowVisible(Handle()))
            NameCmbBx->TakeFocus();
        return;
    }
    const std::u16string text = NumUpDnEdt->GetTextW();
    // Has to come before GoToTarget, as it may replace the list, Current and Maximum that the
    // target is checked against.
    if (kind == GoToKind::Page)
        CountPagesFor(*doc, text);
    int target = 0;
    bool valid = GoToTarget(text, Current, Maximum, target);
    if (!valid && !text.empty()) {
        // The field tells the user the range (the sign taken off so that the number parses).
        const char16_t sign = text[0] == u'+' || text[0] == u'-' ? text[0] : 0;
        // Taking the sign off and putting it back changes the field's text twice; ready_ is false
        // here, so OnChange does not start an update.
        if (sign)
            NumUpDnEdt->SetTextW(text.substr(1));
        NumUpDnEdt->Validate();
        if (sign)
            NumUpDnEdt->SetTextW(text);
    }
    if (valid && target >= 0 && target < Maximum) {
        // A copy, so it stays valid if the list is replaced during or after the move.
        DocPosition position = items_.starts[static_cast<std::size_t>(target)];
        if (kind == GoToKind::Page) {
            // The first page at or after the target that holds text lines.
            std::size_t t = static_cast<std::size_t>(target);
            while (t < items_.starts.size() && items_.starts[t].paragraph < 0)
                ++t;
            position = t < items_.starts.size() ? items_.starts[t] : DocPosition{-1, 0};
        }
        if (position.paragraph >= 0)
            MoveTo(*doc, position);
    }
    ready_ = true;
    UpdateControls();
    if (NumUpDnEdt->HasWindow() && IsWindowVisible(Handle()))
        NumUpDnEdt->TakeFocus();
}

void TGoToForm::CountPagesFor(TDoc& doc, const std::u16string& text) {
    if (items_.complete)
        return;
    // The target as if every page were counted; the page after it too, for a target without
    // text lines, whose move goes on to the next page.
    int target = 0;
    // With 10 pages counted, number 9 (index 8) returns here, because page 10 is there to fall
    // back on. Number 10 (index 9) counts on, and so does empty text with the caret on the tenth
    // page (index 10). Malformed text also returns, and GoToBtnClick reports it.
    if (!GoToTarget(text, Current, std::numeric_limits<int>::max(), target) || target < Maximum - 1)
        return;
    doc.Paginate(doc.pages.Count(), target + 1);
    items_ = CollectGoToItems(doc, GoToKind::Page);
    Current = items_.current;
    Maximum = static_cast<int>(items_.starts.size());
}

void TGoToForm::PrevBtnClick() {
    TDoc* doc = docwindow::ActiveDocument();
    // Current dates from the last update. The bounds make Current - 1 a valid index, also when no
    // item is current (-1).
    if (!doc || Current < 1 || Current > Maximum)
        return;
    const int kind = SelectedKind();
    DocPosition position = items_.starts[static_cast<std::size_t>(Current - 1)];
    if (kind == GoToKind::Page) {
        // The first page at or before the one before that holds text lines.
        int t = Current - 1;
        while (t >= 0 && items_.starts[static_cast<std::size_t>(t)].paragraph < 0)
            --t;
        if (t < 0)
            return;
        position = items_.starts[static_cast<std::size_t>(t)];
    }
    ready_ = false;
    MoveTo(*doc, position);
    ready_ = true;
    UpdateControls();
    if (NumUpDnEdt->HasWindow() && IsWindowVisible(Handle()))
        NumUpDnEdt->TakeFocus();
}

void TGoToForm::CloseClick() {
    // The mark in the document belongs to the open window, so it is taken away before the window
    // is hidden.
    if (TDoc* doc = docwindow::ActiveDocument())
        HideInactiveCaret(*doc);
    Hide();
}

void TGoToForm::ControlProc(TMessage& message) {
    if (message.Msg == WM_ACTIVATE) {
        if (TDoc* doc = docwindow::ActiveDocument()) {
            // The document's mark stands in for its caret while this window is the active one, and
            // goes when another window takes over. The message still reaches the base class.
            if (LOWORD(message.WParam) == WA_INACTIVE)
                HideInactiveCaret(*doc);
            else
                ShowInactiveCaret(*doc);
        }
    } else if (message.Msg == WM_CLOSE) {
        // Closing from the title bar does the same as the Close button. The message is not passed
        // on, so the window object stays for the next opening.
        CloseClick();
        return;
    }
    TFormEx::ControlProc(message);
}

// ---- the commands' entries -----------------------------------------------------------------------

TGoToForm* GoToWindow() { return window.get(); }

void FreeGoToWindow() {
    // Goes through all live documents, since the one showing the mark need not be the active one.
    for (TDoc* document : model::LiveDocuments())
        document->HideInactiveCaret();
    window.reset();
}

void HideGoToWindow() {
    // Uses CloseClick so the document's mark disappears along with the window. A window that is
    // absent or already hidden is left as it is.
    if (window && window->HasWindow() && IsWindowVisible(window->Handle()))
        window->CloseClick();
}

void ShowGoToDialog() {
    TDoc* doc = docwindow::ActiveDocument();
    // Done before the controls are updated, because the update reads the caret to find the current
    // item.
    if (doc && doc->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(kLeaveHeaderFooterCommand);
    if (!window) {
        RegisterStdControls();
        RegisterNumEdits();
        RegisterClass(TGoToFormClass);
        window.reset(CreateForm<TGoToForm>(nullptr));
        if (!window->GoToBtn) {
            window.reset();
            return;
        }
        // Centred over the main window, its bottom one status-bar height above the main
        // window's bottom.
        if (App && App->MainWindowForm && App->MainWindowForm->HasWindow()) {
            RECT main{};
            GetWindowRect(App->MainWindowForm->Handle(), &main);
            // The window handle must exist before its size can be read. Centring example: a main
            // window from 100 to 1100 and a width of 400 give a left edge of 100 + (1000 - 400) /
            // 2 = 400.
            window->EnsureWindow();
            RECT own{};
            GetWindowRect(window->Handle(), &own);
            const int w = own.right - own.left, h = own.bottom - own.top;
            window->SetBounds(main.left + (main.right - main.left - w) / 2, main.bottom - ScaleForUi(22) - h, w, h);
        }
    }
    // Run before Show, so the window appears with the rows, label and counts of the document now
    // active.
    window->UpdateControls();
    window->Show();
    if (window->HasWindow())
        BringWindowToTop(window->Handle());
    if (window->NumUpDnEdt->Visible)
        window->NumUpDnEdt->TakeFocus();
    // As a modal dialog does: the pointer onto the default button when the system asks for it.
    if (SnapToDefaultButton() && window->GoToBtn->HasWindow()) {
        RECT r{};
        GetWindowRect(window->GoToBtn->Handle(), &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
}

void ShowGoToTarget(int kind) {
    ShowGoToDialog();
    // The window can still be null here if creating it failed. The kind is selected after the
    // opening; if its row is not in the list, SelectTarget takes the first row.
    if (window)
        window->SelectTarget(kind);
}

void UpdateGoToWindow() {
    // A hidden window is skipped, which saves collecting the items for nothing; ShowGoToDialog
    // updates it on the next opening.
    if (window && window->HasWindow() && IsWindowVisible(window->Handle()))
        window->UpdateControls();
}

}  // namespace dialogs
