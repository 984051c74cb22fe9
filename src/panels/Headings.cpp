/*
 * Shows the active document's headings as an indented, collapsible tree in which the user
 * navigates, selects, and drags headings to another place or level. The heading list is stored
 * with the document and the map only borrows a pointer to it, which the list's destructor clears;
 * collapse and selection live as flags on the paragraphs. BuildDocMapPage collects changed
 * headings and calls Rebuild, which derives the visible rows, item rectangles, scroll bars and top
 * row. A mouse gesture runs from ButtonDown through StartDrag and DragMove to ButtonUp, which
 * commits the drag or falls back to ClickItem. CancelMode is the common clean-up for gestures that
 * end either way.
 */
#include "panels/Headings.h"

#include <algorithm>
#include <cstdlib>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "docwindow/ActiveDocument.h"
#include "editing/fields/FieldIndex.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/App.h"
#include "framework/controls/ControlServices.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "layout/BoxWalk.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "panels/ControlBrd.h"
#include "panels/DocMapEditing.h"
#include "platform/Keyboard.h"
#include "shell/settings/Options.h"

const TClass panels::TDocMapClass{"TDocMap", &TCustomControlClass, nullptr, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;

TDocMap* theMap = nullptr;
int builtLevels = -1;  // the levels the map's lists were built for

// With newLevels the provisional levels of a running level drag are used, so the tree can be
// judged as it would look after the drop.
int LevelOf(const TDocMapItem& item, bool newLevels) { return newLevels ? item.NewLevel : item.Level; }

// A partly visible row counts as one: 101 pixels with rows of 20 give 6. A divisor of zero gives
// 0.
int DivRoundUp(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

bool HoverPreviews() { return (Options().ViewFlags & 0x200u) != 0; }

// Called before the mouse and hint code reads Items, so that it works on an up-to-date list.
void RunPendingUpdate() { ControlServices().UpdateUI(); }

}  // namespace

// ---- The heading list

TDocMapItems::~TDocMapItems() {
    // A document can free its list while the map still shows it. VisibleRows holds indexes into
    // that list, so it has to be emptied together with the pointer.
    if (theMap && theMap->Items == this) {
        theMap->Items = nullptr;
        theMap->VisibleRows.clear();
    }
}

// The state is kept in the paragraph's flags and not in the item, so it survives when the list is
// collected afresh. An item without a paragraph counts as expanded.
bool TDocMapItems::Collapsed(int i) const {
    const model::TPar* par = (*this)[i].Par;
    return par && (par->flags & model::OutlineParFlag::MapCollapsed);
}

bool TDocMapItems::Selected(int i) const {
    const model::TPar* par = (*this)[i].Par;
    return par && (par->flags & model::OutlineParFlag::MapSelected);
}

void TDocMapItems::SetCollapsed(int i, bool on) {
    if (model::TPar* par = (*this)[i].Par)
        par->flags = static_cast<std::uint16_t>(on ? par->flags | model::OutlineParFlag::MapCollapsed
                                                   : par->flags & ~model::OutlineParFlag::MapCollapsed);
}

void TDocMapItems::SetSelected(int i, bool on) {
    if (model::TPar* par = (*this)[i].Par)
        par->flags = static_cast<std::uint16_t>(on ? par->flags | model::OutlineParFlag::MapSelected
                                                   : par->flags & ~model::OutlineParFlag::MapSelected);
}

// Finds the last heading at or before the caret that is no deeper than the shown levels. Headings
// at paragraphs 3, 10 and 20 with the caret in 15 give index 1. A caret above the first heading
// still gives 0, provided that heading is shown; otherwise -1. The early stop relies on ParIndex
// rising through the list.
int TDocMapItems::GetCurrentItem(int caretParagraph, int levels) const {
    if (Items.empty())
        return -1;
    int result = Items[0].Level <= levels ? 0 : -1;
    for (int i = 1; i < Count() && (*this)[i].ParIndex <= caretParagraph; ++i)
        if ((*this)[i].Level <= levels)
            result = i;
    return result;
}

int TDocMapItems::CountSelected() const {
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Selected(i) ? 1 : 0;
    return n;
}

void TDocMapItems::ClearSelection() {
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, false);
}

// Paragraph pointers are compared as well as texts, because a list whose pointers have changed
// cannot be kept. Rectangles and drag levels are left out, being derived again later.
bool TDocMapItems::SameHeadings(const TDocMapItems& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TDocMapItem& a = (*this)[i];
        const TDocMapItem& b = other[i];
        if (a.ParIndex != b.ParIndex || a.Level != b.Level || a.Text != b.Text || a.Par != b.Par)
            return false;
    }
    return true;
}

// The cast gives null both when the document has no outline list and when its list is of another
// type.
TDocMapItems* DocMapItemsOf(TDoc& document) { return dynamic_cast<TDocMapItems*>(model::OutlineListOf(document)); }

// Walks the main story in text order, which gives the rising ParIndex that GetCurrentItem depends
// on. Paragraphs whose outline level lies outside 0 to 8 are not headings for the map.
std::unique_ptr<TDocMapItems> CollectDocMapItems(TDoc& document) {
    auto list = std::make_unique<TDocMapItems>();
    const int first = document.GetStoryStart(model::Story::Main);
    const int last = document.GetStoryEnd(model::Story::Main);
    for (int p = std::max(first, 0); p <= last && p < document.ParagraphCount(); ++p) {
        const int level = model::OutlineLevelOf(document, p);
        if (level < 0 || level > 8)
            continue;
        TDocMapItem item;
        document.GetParagraphDisplayText(p, item.Text);
        // A heading without text gets a placeholder, so its row still has something to show and
        // click.
        if (item.Text.empty())
            item.Text = kTextlessHeading;
        item.ParIndex = p;
        item.Par = document.Paragraph(p);
        item.Level = level;
        item.NewLevel = level;
        list->Items.push_back(std::move(item));
    }
    return list;
}

// Gives true only when the stored list was replaced. A false result means pointers to the stored
// list are still good.
bool BuildDocMapItems(TDoc& document) {
    if (!model::OutlineChanged(document) && DocMapItemsOf(document))
        return false;
    std::unique_ptr<TDocMapItems> fresh = CollectDocMapItems(document);
    TDocMapItems* stored = DocMapItemsOf(document);
    // Cleared before the comparison, so an edit that left the headings alike does not cause
    // another collection at the next update.
    model::SetOutlineChanged(document, false);
    if (stored && stored->SameHeadings(*fresh))
        return false;
    // The scroll state moves to the new list. CurrentItem may now index another heading or lie
    // past the end, so the caller passes a fresh index to Rebuild, which also limits it.
    if (stored) {
        fresh->HorzScroll = stored->HorzScroll;
        fresh->TopRow = stored->TopRow;
        fresh->CurrentItem = stored->CurrentItem;
    }
    model::SetOutlineList(document, std::move(fresh));  // frees the stored list
    return true;
}

// Translates the caret into the paragraph by which the current heading is sought. Places outside
// the main text are mapped to the main-text position they belong to where one can be found.
int MapCaretParagraph(TDoc& document) {
    int paragraph = document.cursor.paragraph;
    if (document.IsEditingHeaderFooter()) {
        // The caret is in a header or footer: the heading that governs the first line of the
        // edited page's text is the current one.
        int first = 0, offset = 0;
        if (layout::PageStartPosition(document, document.editedHeaderFooterPage, first, offset))
            return first;
        // The page is not laid out: keep what the map shows.
        if (TDocMapItems* items = DocMapItemsOf(document); items && items->CurrentItem >= 0 &&
                                                           items->CurrentItem < items->Count())
            return (*items)[items->CurrentItem].ParIndex;
        return 0;
    }
    // A caret paragraph out of range counts as the start of the document.
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return 0;
    const int story = document.GetStoryOfParagraph(paragraph);
    if (story == model::Story::Footnotes || story == model::Story::Endnotes) {
        // The note around the caret leads to its reference mark in the main text.
        for (const editing::IndexedObject& object : editing::FieldIndexOf(document).objects) {
            model::TField* body = object.field;
            if (!body || body->kind != model::FieldKind::NoteBody || !body->linked)
                continue;
            model::DocRange range;
            if (!editing::GetFieldRange(document, *body, range) || !model::RangeTouchesPosition(document.cursor, range))
                continue;
            model::DocRange reference;
            if (editing::GetFieldRange(document, *body->linked, reference))
                return reference.start.paragraph;
        }
    }
    return paragraph;
}

// Levels count from 0, so a setting of 0 shows the top-level headings alone.
int DocMapLevels() { return std::clamp(Options().DocMapLvls, 0, 8); }

// Gives the heading whose row stands for c when c is hidden in a collapsed branch, or c itself
// when no ancestor is collapsed. The walk goes outwards, so the last collapsed ancestor found is
// the outermost. With levels 0, 1, 2 and the first two collapsed, c = 2 first gives 1 and then 0.
int OutermostCollapsedAncestor(const TDocMapItems& items, int c) {
    if (c < 0 || c >= items.Count() || items[c].Level <= 0)
        return c;
    int result = c;
    int sought = items[c].Level - 1;
    for (int i = c - 1; i >= 0; --i) {
        // Skips siblings and their branches: only a heading shallower than the last accepted one
        // can be the next ancestor.
        if (items[i].Level > sought)
            continue;
        if (items.Collapsed(i))
            result = i;
        if (items[i].Level == 0)
            break;
        sought = items[i].Level - 1;
    }
    return result;
}

// Lists the item index of each visible row. Levels 0, 1, 2, 0 with item 1 collapsed and all depths
// shown give 0, 1, 3, as item 2 is skipped with its parent.
std::vector<int> MapRows(const TDocMapItems& items, int levels) {
    std::vector<int> rows;
    for (int i = 0; i < items.Count();) {
        if (items[i].Level > levels) {
            ++i;
            continue;
        }
        rows.push_back(i);
        const int level = items[i].Level;
        const bool collapsed = items.Collapsed(i);
        ++i;
        // A branch ends at the next heading of the same or a shallower level.
        if (collapsed)
            while (i < items.Count() && items[i].Level > level)
                ++i;
    }
    return rows;
}

// Looks for a descendant that the depth limit lets through. Levels 0 and 5 with a limit of 2 give
// no expander, since opening the first heading would reveal nothing.
bool HasExpander(const TDocMapItems& items, int item, int levels, bool newLevels) {
    const int level = LevelOf(items[item], newLevels);
    for (int i = item + 1; i < items.Count(); ++i) {
        const int other = LevelOf(items[i], newLevels);
        if (other <= level)
            return false;
        if (other <= levels)
            return true;
    }
    return false;
}

// Rounds to the nearest whole indent, so half an indent is enough for a step. The rounding works
// on the absolute distance and the sign is put back, which makes left and right behave alike.
int LevelDragSteps(int dx) {
    const int steps = (std::abs(dx) + kMapIndent / 2) / kMapIndent;
    return dx < 0 ? -steps : steps;
}

std::string LevelHintText(int newLevel) { return "Level " + std::to_string(newLevel + 1); }

// The numbers in rows are item indexes, not row positions. A heading gets one tab for each level,
// so level 2 has two tabs, and line breaks stand between the headings but not after the last.
std::u16string MapClipboardText(const TDocMapItems* items, const std::vector<int>& rows) {
    if (!items || rows.empty())
        return kNoHeadingInDocument;
    std::u16string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TDocMapItem& item = (*items)[rows[r]];
        if (r > 0)
            text += u"\r\n";
        text.append(static_cast<std::size_t>(std::max(item.Level, 0)), u'\t');
        text += item.Text;
    }
    return text;
}

// ---- The map

TDocMap::TDocMap(TComponent* owner) : TCustomControl(owner) {
    theMap = this;
    Color = commands::BarBackground;
    RowHeight = std::max(1, ScaledListItemHeight());
    VertBar = new TScrollBarEx(this);
    VertBar->Vertical = true;
    VertBar->SetParent(this);
    VertBar->SetVisible(false);
    VertBar->OnChange = [this](TObject* bar) { ScrollBarChanged(bar); };
    HorzBar = new TScrollBarEx(this);
    HorzBar->Vertical = false;
    HorzBar->SetParent(this);
    HorzBar->SetVisible(false);
    HorzBar->OnChange = [this](TObject* bar) { ScrollBarChanged(bar); };
    auto* popup = new TPopupMenu(this);
    commands::LoadMenuFromResource(popup, "DOCMAP");
    commands::CommandManager().PrepareMenu(popup);
    popup->OnPopup = [popup](TObject*) { commands::CommandManager().UpdateMenu(popup); };
    SetContextMenu(popup);
}

TDocMap::~TDocMap() {
    if (theMap == this)
        theMap = nullptr;
    // The level hint is made without an owner, so the map must delete it itself.
    delete levelHint_;
}

// A set Measure takes precedence. Without a window the canvas is not used and the width is
// estimated at 7 pixels a character.
int TDocMap::TextWidth(const std::u16string& text) {
    if (Measure)
        return Measure(text);
    if (!HasWindow())
        return static_cast<int>(text.size()) * 7;
    return Canvas.TextWidthW(text);
}

// The client x at which an item's box begins; Rebuild uses the same indent and offset without the
// scroll.
int TDocMap::TextX(int level) const { return kMapIndent * level + 14 - HorzScrollValue(); }

// Derives everything the map shows from Items, with c as the current item or -1 for none. The
// order matters: the rows come first, the scroll bars need the rows, and the choice of the top row
// needs the RowsHeight that UpdateScrollBars sets.
void TDocMap::Rebuild(int c) {
    RebuildPending = false;
    if (!Items) {
        VisibleRows.clear();
        UpdateScrollBars(Width(), Height());
        Invalidate();
        return;
    }
    const int levels = DocMapLevels();
    // The index may come from a longer list. For an empty list this gives -1, which means no
    // current item.
    c = std::min(c, Items->Count() - 1);
    if (c != -1)
        c = OutermostCollapsedAncestor(*Items, c);
    Items->CurrentItem = c;
    VisibleRows = MapRows(*Items, levels);
    for (int r = 0; r < RowCount(); ++r) {
        TDocMapItem& item = (*Items)[ItemOfRow(r)];
        const int left = kMapIndent * item.Level + 14;
        const int top = r * RowHeight + kMapMargin;
        // Stored in content coordinates, as if nothing were scrolled; ButtonDown adds the scroll
        // offsets to the pointer before comparing.
        item.ItemRect = RECT{left, top, left + TextWidth(item.Text) + 4, top + RowHeight};
    }
    UpdateScrollBars(Width(), Height());
    const int rows = RowCount();
    if (Items->CurrentItem != -1 && rows > 0) {
        int& top = Items->TopRow;
        top = std::min(top, rows - 1);
        // Scrolls up just far enough for the current item not to lie above the top row.
        while (top >= 1 && ItemOfRow(top) > Items->CurrentItem)
            --top;
        const int fit = RowHeight > 0 ? RowsHeight / RowHeight : 0;
        // Scrolls down until the last fully fitting row reaches the current item. With 20 rows all
        // at hand, 5 fitting, the top at 2 and the current item on row 9, the top moves to 5,
        // which makes row 9 the last one.
        while (top < std::max(0, rows - fit) &&
               ItemOfRow(std::max(0, std::min(rows, fit + top) - 1)) < Items->CurrentItem)
            ++top;
        const int selected = Items->CountSelected();
        // An empty selection falls to the current item. During a page update a single selected
        // heading also follows the caret, while a selection of several is left alone.
        if (selected == 0 || (selected == 1 && Building)) {
            Items->ClearSelection();
            Items->SetSelected(Items->CurrentItem, true);
        }
    }
    // Setting a bar's position reports a change; the flag makes ScrollBarChanged ignore those the
    // map causes itself.
    NoFeedback = true;
    if (HorzShown)
        HorzBar->SetPosition(Items->HorzScroll);
    NoFeedback = false;
    SetTopRow(Items->TopRow);
    Invalidate();
}

// Decides which bars are needed, sets their ranges, and leaves ContentWidth and RowsHeight for the
// other methods. A size of zero or less leaves the earlier layout untouched.
void TDocMap::UpdateScrollBars(int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    ContentWidth = 0;
    if (Items && RowCount() > 0) {
        for (int r = 0; r < RowCount(); ++r) {
            const TDocMapItem& item = (*Items)[ItemOfRow(r)];
            ContentWidth = std::max(ContentWidth, TextWidth(item.Text) + (item.Level + 1) * kMapIndent - 11 + 4);
        }
    } else {
        // An empty map is measured by its placeholder text, which can need a horizontal bar as
        // well.
        ContentWidth = TextWidth(kNoHeadingInDocument) + 4;
    }
    ContentWidth += kMapMargin + 2;
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    bool horz = w < ContentWidth;
    RowsHeight = h - (horz ? barHeight : 0) - 2 * kMapMargin;
    const bool vert = RowsHeight < RowCount() * RowHeight;
    // The vertical bar takes width and can force the horizontal one. Content of 195 fits a width
    // of 200, but not the 183 left beside a 17-pixel bar. The extra bar only lowers RowsHeight, so
    // the vertical bar stays needed.
    if (vert && !horz && w - barWidth < ContentWidth) {
        horz = true;
        RowsHeight -= barHeight;
    }
    NoFeedback = true;
    if (horz) {
        const bool wasHidden = !HorzShown;
        HorzBar->BeginUpdate();
        HorzBar->Min = 0;
        HorzBar->Max = ContentWidth;
        HorzBar->PageSize = w - (vert ? barWidth : 0);
        HorzBar->SmallChange = kMapIndent;
        HorzBar->LargeChange = std::max(1, HorzBar->PageSize * 90 / 100);
        HorzBar->EndUpdate();
        HorzBar->SetBounds(2, h - barHeight - 2, w - (vert ? barWidth : 0) - 4, barHeight);
        HorzBar->UpdateLayout();
        // A bar that has just appeared starts at the left, and the stored offset is reset with it.
        if (wasHidden) {
            HorzBar->SetPosition(0);
            if (Items)
                Items->HorzScroll = 0;
        }
        HorzBar->SetVisible(true);
    } else {
        HorzBar->SetVisible(false);
        if (Items)
            Items->HorzScroll = 0;
    }
    if (vert) {
        const int page = RowHeight > 0 ? RowsHeight / RowHeight : 1;
        VertBar->BeginUpdate();
        VertBar->Min = 0;
        VertBar->Max = RowCount() - 1;
        VertBar->PageSize = page;
        VertBar->SmallChange = 1;
        VertBar->LargeChange = std::max(1, page * 90 / 100);
        VertBar->EndUpdate();
        VertBar->SetBounds(w - barWidth - 2, 2, barWidth, h - (horz ? barHeight : 0) - 4);
        VertBar->UpdateLayout();
        VertBar->SetVisible(true);
    } else {
        VertBar->SetVisible(false);
    }
    NoFeedback = false;
    // Updated last, because wasHidden above needs the state before this call.
    HorzShown = horz;
    VertShown = vert;
}

// Keeps the last page full: with 20 rows and 5 fitting, a request for 18 becomes 15. When all rows
// fit the result is 0. The limited value is written back to the bar, so the two agree.
void TDocMap::SetTopRow(int p) {
    const int fit = RowHeight > 0 ? RowsHeight / RowHeight : 0;
    const int top = std::max(0, std::min(RowCount() - fit, p));
    if (Items)
        Items->TopRow = top;
    NoFeedback = true;
    if (VertShown)
        VertBar->SetPosition(top);
    NoFeedback = false;
}

void TDocMap::ScrollBarChanged(TObject* bar) {
    if (NoFeedback)
        return;
    if (bar == VertBar) {
        SetTopRow(VertBar->Position());
    } else if (bar == HorzBar && Items) {
        // Limits the offset so that the content's right edge is not scrolled past the page.
        Items->HorzScroll = std::clamp(HorzBar->Position(), 0, std::max(0, ContentWidth - HorzBar->PageSize));
    }
    Invalidate();
}

// Covers each visible bar together with the 2-pixel frame beside it.
bool TDocMap::PointOnScrollBars(int x, int y) const {
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    if (VertShown && x >= Width() - barWidth - 2)
        return true;
    return HorzShown && y >= Height() - barHeight - 2;
}

// Acts on a finished click. Beside the text only the expander reacts; on the text a double click
// toggles the branch, and a single click changes the selection and takes the caret to the heading.
void TDocMap::ClickItem(int x, int y, bool doubleClick, TShiftState shift) {
    RunPendingUpdate();
    TDoc* document = docwindow::ActiveDocument();
    if (!document || !Items)
        return;
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(true);
    if (PointOnScrollBars(x, y))
        return;
    const int row = RowAtY(y);
    if (y < kMapMargin || row < 0 || row >= RowCount())
        return;
    const int index = ItemOfRow(row);
    TDocMapItem& item = (*Items)[index];
    const int x0 = TextX(item.Level);
    const int end = x0 + TextWidth(item.Text) + 4;
    if (x < x0 || x >= end) {
        const bool followedByDeeper = index + 1 < Items->Count() && (*Items)[index + 1].Level > item.Level;
        // The expander's area ends 2 pixels before the text box, where PaintItem draws it. The
        // whole row height counts as a hit.
        if (!doubleClick && x >= x0 - kExpanderSize - 2 && x < x0 - 2 && followedByDeeper) {
            Items->SetCollapsed(index, !Items->Collapsed(index));
            Rebuild(index);
            // Collapsing may hide the only selected heading. Clearing the selection and rebuilding
            // then selects the collapsed heading, through Rebuild's rule for an empty selection.
            if (Items && Items->Collapsed(index) && Items->CountSelected() == 1) {
                bool shownSelected = false;
                for (int r = 0; r < RowCount(); ++r)
                    shownSelected = shownSelected || Items->Selected(ItemOfRow(r));
                if (!shownSelected) {
                    Items->ClearSelection();
                    Rebuild(index);
                }
            }
            if (commands::Shell().Installed())
                commands::Shell().RequestRefresh();
        }
        return;
    }
    if (doubleClick) {
        Items->SetCollapsed(index, !Items->Collapsed(index));
        Rebuild(index);
        return;
    }
    // Ctrl toggles the clicked heading. Shift adds the rows between the current item and the
    // clicked one without clearing others. A plain click clears the selection and leaves it to
    // Rebuild to select the clicked item.
    if (shift & ssCtrl) {
        Items->SetSelected(index, !Items->Selected(index));
    } else if ((shift & ssShift) && Items->CurrentItem >= 0) {
        // Stays at the first row when the current item has no visible row.
        int from = 0;
        for (int r = 0; r < RowCount(); ++r)
            if (ItemOfRow(r) == Items->CurrentItem)
                from = r;
        for (int r = std::min(from, row); r <= std::max(from, row); ++r)
            Items->SetSelected(ItemOfRow(r), true);
    } else {
        Items->ClearSelection();
    }
    // Copied now, so the steps after the rebuild do not depend on item, a reference into the list.
    const int paragraph = item.ParIndex;
    Rebuild(index);
    // The caret is about to go to the main text, so header or footer editing is dealt with first.
    if (document->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(7200);
    if (paragraph >= 0 && paragraph < document->ParagraphCount()) {
        // SetCursor runs with its scrolling switched off, and the explicit ScrollToCaret below
        // then does the scrolling.
        document->PushFlag(model::DocSwitch::NoScrollToCaret);
        document->SetCursor(paragraph, 0, 0, 4);
        document->PopFlag();
        document->ScrollToCaret(1);
    }
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// ---- Painting

void TDocMap::Paint(HDC dc) {
    // NoPaint is on while ButtonUp clears the drag state, so that the old arrangement does not
    // flash up before the move is applied.
    if (NoPaint || !HasWindow())
        return;
    const int barWidth = VertShown ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int barHeight = HorzShown ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const RECT inner{2, 2, Width() - barWidth - 2, Height() - barHeight - 2};
    const COLORREF panel = commands::BarBackground;
    SaveDC(dc);
    IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    // Starts as the whole inner area. Each item subtracts what it has drawn, and the remainder is
    // filled in one go, so text is not erased and redrawn, which would flicker.
    HRGN background = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
    if (Items && RowCount() > 0) {
        // Rounded up, so a partly visible last row is painted too.
        const int most = DivRoundUp(Height() - kMapMargin - barHeight - 2, RowHeight);
        for (int r = TopRowValue(), n = 0; r < RowCount() && n < most; ++r, ++n)
            PaintItem(dc, background, r);
    } else {
        PaintItem(dc, background, -1);
    }
    HBRUSH brush = CreateSolidBrush(panel);
    FillRgn(dc, background, brush);
    DeleteObject(background);
    // Drawn after the fill because it inverts what is already there. DropRow names the gap above
    // that row, and a DropRow equal to the row count marks the end of the list.
    if (Dragging && !LevelDrag && DropRow != kNoDropRow) {
        const int y = (DropRow - TopRowValue()) * RowHeight + kMapMargin - 1;
        RECT band{inner.left, y, inner.right, y + 2};
        InvertRect(dc, &band);
    }
    // Lifts the clipping to the inner area; the corner and the frame below lie outside it.
    RestoreDC(dc, -1);
    if (VertShown && HorzShown) {
        RECT corner{Width() - barWidth - 2, Height() - barHeight - 2, Width() - 2, Height() - 2};
        FillRect(dc, &corner, brush);
    }
    RECT frame{0, 0, Width(), Height()};
    FrameRect(dc, &frame, brush);
    RECT frame2{1, 1, Width() - 1, Height() - 1};
    FrameRect(dc, &frame2, brush);
    DeleteObject(brush);
}

// A negative row stands for the placeholder of an empty map.
void TDocMap::PaintItem(HDC dc, HRGN background, int row) {
    const COLORREF panel = commands::BarBackground;
    if (row < 0) {
        DrawItemText(dc, background, kNoHeadingInDocument, kMapMargin - HorzScrollValue() - 2, kMapMargin, false,
                     panel, commands::ChromeGrayTextColor);
        return;
    }
    const int index = ItemOfRow(row);
    const TDocMapItem& item = (*Items)[index];
    // During a level drag the provisional level sets the indent, so the rows preview the result.
    const int level = Dragging && LevelDrag ? item.NewLevel : item.Level;
    const int x = TextX(level);
    const int y = (row - TopRowValue()) * RowHeight + kMapMargin;
    if (HasExpander(*Items, index, DocMapLevels(), Dragging && LevelDrag))
        DrawExpander(dc, background, x - kExpanderSize - 2, y + (RowHeight - kExpanderSize) / 2, Items->Collapsed(index));
    // With nothing selected, the current item is drawn as if it were.
    const bool selected = Items->Selected(index) || (Items->CountSelected() == 0 && index == Items->CurrentItem);
    DrawItemText(dc, background, item.Text, x, y, index == Items->CurrentItem,
                 selected ? ChromeColors.Highlight : panel, selected ? ChromeColors.HighlightText : commands::ChromeTextColor);
}

void TDocMap::DrawItemText(HDC dc, HRGN background, const std::u16string& text, int x, int y, bool current,
                           COLORREF back, COLORREF fore) {
    const int width = TextWidth(text);
    // Four pixels wider than the text, two on each side, matching the rectangles that Rebuild
    // stores.
    RECT rect{x, y, x + width + 4, y + RowHeight};
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
    const int textHeight = Canvas.TextHeight();
    ExtTextOutW(dc, x + 2, y + (RowHeight - textHeight) / 2, ETO_OPAQUE | ETO_CLIPPED, &rect,
                text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The focus rectangle is drawn by exclusive-or, so it needs the freshly filled box beneath it;
    // drawn twice over the same pixels it would vanish.
    if (current)
        DrawFocusRect(dc, &rect);
    HRGN part = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(background, background, part, RGN_DIFF);
    DeleteObject(part);
}

// Draws a framed box with a minus, and adds the upright stroke of a plus when collapsed. The fixed
// offsets suit a box 9 pixels wide with 7 inside, so they have to change along with kExpanderSize.
void TDocMap::DrawExpander(HDC dc, HRGN background, int x, int y, bool collapsed) {
    HBRUSH panel = CreateSolidBrush(commands::BarBackground);
    HBRUSH text = CreateSolidBrush(commands::ChromeTextColor);
    RECT inside{x + 1, y + 1, x + 8, y + 8};
    FillRect(dc, &inside, panel);
    RECT box{x, y, x + kExpanderSize, y + kExpanderSize};
    FrameRect(dc, &box, text);
    RECT minus{x + 2, y + 4, x + 7, y + 5};
    FillRect(dc, &minus, text);
    if (collapsed) {
        RECT plus{x + 4, y + 2, x + 5, y + 7};
        FillRect(dc, &plus, text);
    }
    DeleteObject(panel);
    DeleteObject(text);
    HRGN part = CreateRectRgn(box.left, box.top, box.right, box.bottom);
    CombineRgn(background, background, part, RGN_DIFF);
    DeleteObject(part);
}

// ---- Mouse

void TDocMap::MouseMoved(int x, int y, WPARAM keys) {
    TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    if (Dragging) {
        DragMove(x, y);
        return;
    }
    RunPendingUpdate();
    int cursor = 1;
    const auto endHighlight = [&] {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
    };
    const int row = RowAtY(y);
    if (!Items || PointOnScrollBars(x, y) || y < kMapMargin || row < 0 || row >= RowCount()) {
        endHighlight();
    } else {
        const TDocMapItem& item = (*Items)[ItemOfRow(row)];
        const int x0 = TextX(item.Level);
        if (x >= x0 && x < x0 + TextWidth(item.Text)) {
            const int p = item.ParIndex;
            // The preview needs an active program and a free mouse. The paragraph check covers a
            // list that is behind the document.
            if (HoverPreviews() && !MouseCaptor() && App && App->Active && p < document->ParagraphCount()) {
                const model::DocRange range{{p, 0, 0, 0}, {p, document->ParLength(p), 0, 0}};
                // While a temporary highlight is shown, the user's own caret is the saved one. A
                // heading that already holds the caret gets no preview.
                const model::DocPosition caret =
                    document->highlight.state != 0 ? document->highlight.savedCursor : document->cursor;
                if (model::RangeTouchesPosition(caret, range)) {
                    endHighlight();
                } else {
                    model::TCompoundFragment* fragment = model::AcquireFragment();
                    fragment->SetSingleRange(p, 0, p, document->ParLength(p));
                    document->BeginTemporaryHighlight(*fragment, false);
                    model::ReleaseFragment(fragment);
                }
            }
            cursor = 20;
        } else {
            endHighlight();
        }
    }
    if ((keys & MK_LBUTTON) && Pressed && MouseCaptor() == this)
        StartDrag(x, y);
    // StartDrag sets the drag's own cursor, which must not be overwritten here.
    if (!Dragging)
        ControlServices().SetCursorNow(this, cursor);
}

// Only a press on an item's text arms a drag. A press elsewhere does nothing yet, but its release
// still reaches ClickItem, which handles the expander.
void TDocMap::ButtonDown(int x, int y) {
    if (PointOnScrollBars(x, y))
        return;
    // Clears what an earlier cancelled gesture left behind, so this press gets its release.
    IgnoreButtonUp = false;
    if (!Items)
        return;
    const int fit = RowHeight > 0 ? std::max(1, RowsHeight / RowHeight) : 1;
    // Turns the pointer into the content coordinates of ItemRect. With rows of 20 and the top row
    // at 3, y = 10 becomes 70.
    const POINT at{x + HorzScrollValue(), y + TopRowValue() * RowHeight};
    // Looks one row past the full ones, as the last may be partly visible.
    for (int r = TopRowValue(); r < RowCount() && r < TopRowValue() + fit + 1; ++r) {
        const RECT& rect = (*Items)[ItemOfRow(r)].ItemRect;
        if (at.x >= rect.left && at.x < rect.right && at.y >= rect.top && at.y < rect.bottom) {
            Press = {x, y};
            Pressed = true;
            // The capture keeps moves and the release coming when the pointer leaves the map.
            CaptureMouseWithEsc(this);
            return;
        }
    }
}

void TDocMap::ButtonUp(int x, int y) {
    // The gesture was cancelled meanwhile, so its release must not count as a click.
    if (IgnoreButtonUp) {
        Pressed = false;
        return;
    }
    // A drag counts only once it has a drop gap or a level step. Without one, the release is
    // treated as a click.
    const bool committed = Dragging && ((!LevelDrag && DropRow != kNoDropRow) || (LevelDrag && LevelDelta != kNoDropRow));
    if (committed) {
        const bool level = LevelDrag;
        const int dropRow = DropRow;
        std::vector<int> newLevels;  // the drag's levels outlive the end of the drag
        if (Items)
            for (const TDocMapItem& item : Items->Items)
                newLevels.push_back(item.NewLevel);
        NoPaint = true;
        CancelMode();
        NoPaint = false;
        // The sizes are compared because the list may have been replaced since the copy was made.
        if (Items && newLevels.size() == Items->Items.size())
            for (std::size_t i = 0; i < newLevels.size(); ++i)
                Items->Items[i].NewLevel = newLevels[i];
        bool changed = false;
        // The items hold paragraph numbers, so headings are moved or relevelled only while the
        // list still matches the document.
        if (TDoc* document = docwindow::ActiveDocument(); document && Items && ItemsMatchDocument(*document, *Items)) {
            const std::vector<int> dragged = DraggedItems(*Items);
            changed = level ? ApplyNewLevels(*document, *Items, dragged)
                            : MoveHeadings(*document, *Items, dragged, VisibleRows, dropRow, DocMapLevels());
        }
        // NoPaint may have swallowed the repaint that CancelMode asked for, so an unchanged map
        // asks again to remove the drag's marks.
        if (!changed)
            Invalidate();
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
        return;
    }
    const bool wasPressed = Pressed;
    CancelMode();
    // CancelMode sets the flag for broken-off gestures, but this one ended normally.
    IgnoreButtonUp = false;
    if (wasPressed || !PointOnScrollBars(x, y))
        ClickItem(x, y, false, (GetKeyState(VK_CONTROL) < 0 ? ssCtrl : 0) | (GetKeyState(VK_SHIFT) < 0 ? ssShift : 0));
}

// Picks the kind of drag from the first clear movement: at least 5 pixels up or down moves
// headings, and the same distance sideways changes their levels.
void TDocMap::StartDrag(int x, int y) {
    if (!Items || RowCount() == 0)
        return;
    const int d = std::max(std::abs(Press.x - x), std::abs(Press.y - y));
    const int pressedRow = RowAtY(Press.y);
    if (pressedRow < 0 || pressedRow >= RowCount())
        return;
    // Dragging acts on the selection, so an unselected heading is clicked first. The y of the
    // press is used because the pointer may already be over another row.
    if (d >= 2 && !Items->Selected(ItemOfRow(pressedRow)))
        ClickItem(x, Press.y, false, 0);
    // The click can lead to an update that drops the list.
    if (!Items)
        return;
    TDoc* document = docwindow::ActiveDocument();
    const int levels = DocMapLevels();
    // With a single row there is nowhere to move it, so only a level drag is possible. That in
    // turn needs more than one shown level.
    if (std::abs(Press.y - y) < 5 || RowCount() < 2) {
        if (std::abs(Press.x - x) < 5 || levels <= 0)
            return;
        if (document && document->highlight.state != 0)
            document->AcceptTemporaryHighlight(true);
        Dragging = true;
        LevelDrag = true;
        LevelDelta = kNoDropRow;
        for (TDocMapItem& item : Items->Items)
            item.NewLevel = item.Level;
        const std::vector<int> dragged = DraggedItems(*Items);
        // least is how far the drag can go left and headroom how far right. With a depth limit of
        // 4, headings at levels 1 and 3 give one step each way. A heading already below the limit
        // may go as deep as 8.
        int least = 8, headroom = 8, lo = 9, hi = -1;
        for (int i : dragged) {
            const int level = (*Items)[i].Level;
            least = std::min(least, level);
            headroom = std::min(headroom, level > levels ? 8 - level : levels - level);
            if (std::find(VisibleRows.begin(), VisibleRows.end(), i) != VisibleRows.end()) {
                lo = std::min(lo, level);
                hi = std::max(hi, level);
            }
        }
        // When the visible dragged headings share a level, or none is visible, one hint can name
        // the new level.
        SingleLevel = hi < 0 || lo == hi;
        POINT screen = ClientToScreenPoint({Press.x, y});
        const int left = screen.x - least * kMapIndent;
        // Holds the pointer on a strip one pixel high that spans just the allowed steps, so the
        // drag cannot ask for levels out of reach.
        confined_ = RECT{left, screen.y, std::max(left + 1, left + (least + headroom) * kMapIndent + 1), screen.y + 1};
        ClipCursor(&confined_);
        ControlServices().SetCursorNow(this, 41);
    } else {
        if (document && document->highlight.state != 0)
            document->AcceptTemporaryHighlight(true);
        Dragging = true;
        LevelDrag = false;
        DropRow = kNoDropRow;
        ControlServices().SetCursorNow(this, 8);
    }
}

void TDocMap::DragMove(int x, int y) {
    const int barHeight = HorzShown ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    // Above or below the rows the drop gap stays as it is, and a timer scrolls the list until the
    // pointer returns.
    if (!LevelDrag && (y < 0 || y > Height() - barHeight)) {
        if (!TimerRunning && VertShown && HasWindow()) {
            SetTimer(Handle(), kMapTimer, 200, nullptr);
            TimerRunning = true;
        }
        return;
    }
    if (TimerRunning) {
        KillTimer(Handle(), kMapTimer);
        TimerRunning = false;
    }
    if (!Items)
        return;
    if (LevelDrag) {
        // Kept in pixels as a multiple of the indent, so moves within one step change nothing and
        // return early.
        const int delta = LevelDragSteps(x - Press.x) * kMapIndent;
        if (delta == LevelDelta)
            return;
        LevelDelta = delta;
        const std::vector<int> dragged = DraggedItems(*Items);
        // Counted from the original Level each time, so steps do not add up from one move to the
        // next.
        for (int i : dragged)
            (*Items)[i].NewLevel = std::clamp((*Items)[i].Level + delta / kMapIndent, 0, 8);
        if (SingleLevel && !dragged.empty()) {
            const int pressedRow = std::clamp(RowAtY(Press.y), 0, RowCount() - 1);
            // Places the hint just under the pressed row, at the indent the first dragged heading
            // would get.
            const int bottom = (pressedRow - TopRowValue() + 1) * RowHeight + kMapMargin + 3;
            POINT at = ClientToScreenPoint({TextX((*Items)[dragged.front()].NewLevel), bottom});
            if (at.x < 0)
                at.x = 0;
            ShowLevelHint(at.x, at.y, LevelHintText((*Items)[dragged.front()].NewLevel));
        }
        Invalidate();
        return;
    }
    // The nearest gap between rows: the pointer in a row's lower half drops after that row.
    const int row = std::clamp(MulDiv(y - kMapMargin, 1, std::max(1, RowHeight)) + TopRowValue(), 0, RowCount());
    // MulDiv rounds to the nearest number where plain division would cut off: with rows of 20, 29
    // pixels below the margin give gap 1 and 31 give gap 2. Repainting waits until the gap
    // changes.
    if (row != DropRow) {
        DropRow = row;
        Invalidate();
    }
}

void TDocMap::ShowLevelHint(int x, int y, const std::string& text) {
    if (!levelHint_)
        levelHint_ = new THintWindow(nullptr);
    const RECT size = levelHint_->MeasureTip(400, text);
    levelHint_->ShowTip(RECT{x, y, x + (size.right - size.left), y + (size.bottom - size.top)}, text);
}

void TDocMap::EndDrag() { CancelMode(); }

// Returns the map to its resting state after a cancelled, finished or committed gesture. The
// drag's levels are reset here, so ButtonUp has to save them beforehand.
void TDocMap::CancelMode() {
    // The cursor clip applies to the whole system and would outlast the drag. It must be lifted
    // while Dragging and LevelDrag still tell that it was set.
    if (Dragging && LevelDrag)
        ClipCursor(nullptr);
    // Worked out before the fields it reads are reset below.
    const bool repaint = Dragging && (DropRow != kNoDropRow || LevelDelta != kNoDropRow);
    if (Dragging && LevelDrag && Items)
        for (TDocMapItem& item : Items->Items)
            item.NewLevel = item.Level;
    Dragging = false;
    Pressed = false;
    DropRow = kNoDropRow;
    LevelDelta = kNoDropRow;
    if (TimerRunning && HasWindow())
        KillTimer(Handle(), kMapTimer);
    TimerRunning = false;
    if (levelHint_ && levelHint_->HasWindow())
        levelHint_->DropWindow();
    if (MouseCaptor() == this)
        SetMouseCaptor(nullptr);
    IgnoreButtonUp = true;
    if (repaint)
        Invalidate();
}

// Offers the full text only for a row whose text is cut off; leaving info.Text empty means no
// hint.
void TDocMap::HintShow(THintInfo& info) {
    info.Text.clear();
    const POINT p = info.ClientCursor;
    if (!(p.x > 2 && p.x < Width() - 2 && p.y > 3 && p.y < Height() - 2) || PointOnScrollBars(p.x, p.y))
        return;
    RunPendingUpdate();
    const int row = RowAtY(p.y);
    std::u16string text;
    int indent = 0;
    if (Items && row >= 0 && row < RowCount()) {
        const TDocMapItem& item = (*Items)[ItemOfRow(row)];
        text = item.Text;
        indent = (item.Level + 1) * kMapIndent - 11;
    } else if ((!Items || RowCount() == 0) && row == 0) {
        text = kNoHeadingInDocument;
    } else {
        return;
    }
    const int s = indent + kMapMargin - HorzScrollValue();
    const int w = TextWidth(text);
    const int h = Canvas.TextHeight();
    if (p.x < s + 2 || p.x >= s + w + 2)
        return;
    const int barWidth = VertShown ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const POINT origin = ClientToScreenPoint({0, 0});
    // Cut on the right, scrolled off on the left, or overhanging the bottom by more than a third
    // of the text height. With text 15 high and rows of 20, a fifth row ending at 100 is not cut
    // when RowsHeight is 98, but is when it is 90.
    const bool cut = s + w + 2 > Width() - barWidth - 2 || (s < 2 && origin.x > 10) ||
                     h / 3 + RowsHeight < (row - TopRowValue() + 1) * RowHeight;
    if (!cut)
        return;
    const RECT screen = HintScreenRect();
    info.Text = WideToUtf8(Canvas.EllipsizeText(text, (screen.right - screen.left) - ScaleForUi(10)));
    info.WindowClass = &TDocMapHintWindow::Make;
    info.RectAsGiven = true;
    info.AskAgainAfter = 100;
    // The item's address tells one row's hint from another's; the map itself stands in for the
    // placeholder.
    info.Data = Items && row < RowCount() ? static_cast<const void*>(&(*Items)[ItemOfRow(row)]) : this;
}

void TDocMap::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SIZE:
        TCustomControl::ControlProc(m);
        // The row layout depends on the size. Before the first page build there is nothing to lay
        // out, and without an active document the rebuild is left for BuildDocMapPage to catch up
        // on.
        if (Ready && Items) {
            if (docwindow::ActiveDocument())
                Rebuild(Items->CurrentItem);
            else
                RebuildPending = true;
        }
        return;
    case WM_MOUSEMOVE: {
        TCustomControl::ControlProc(m);
        const POINT p = PointFromLParam(m.LParam);
        MouseMoved(p.x, p.y, m.WParam);
        return;
    }
    case WM_LBUTTONDOWN: {
        TCustomControl::ControlProc(m);
        const POINT p = PointFromLParam(m.LParam);
        ButtonDown(p.x, p.y);
        return;
    }
    case WM_LBUTTONUP: {
        TCustomControl::ControlProc(m);
        const POINT p = PointFromLParam(m.LParam);
        ButtonUp(p.x, p.y);
        return;
    }
    case WM_LBUTTONDBLCLK: {
        TCustomControl::ControlProc(m);
        const POINT p = PointFromLParam(m.LParam);
        ClickItem(p.x, p.y, true, 0);
        IgnoreButtonUp = false;  // the release that follows acts as a single click
        return;
    }
    case WM_RBUTTONDOWN:
        TCustomControl::ControlProc(m);
        CancelMode();
        return;
    case WM_TIMER:
        if (m.WParam == static_cast<WPARAM>(kMapTimer)) {
            // A timer message carries no pointer position, so it is asked for here.
            POINT p{};
            GetCursorPos(&p);
            p = ScreenToClientPoint(p);
            // Moves one row per tick, up when the pointer is above the map and down otherwise. The
            // bar's change handler then scrolls the rows.
            if (VertShown)
                VertBar->SetPosition(VertBar->Position() + (p.y < 0 ? -1 : 1));
            return;
        }
        break;
    case WM_CANCELMODE:
        TCustomControl::ControlProc(m);
        CancelMode();
        return;
    case CM_MOUSELEAVE:
        TCustomControl::ControlProc(m);
        // Leaving the map ends the hover preview.
        if (TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0 && !Dragging)
            document->EndTemporaryHighlight();
        return;
    case CM_HINTSHOW:
        HintShow(*reinterpret_cast<THintInfo*>(m.LParam));
        m.Result = 0;
        return;
    default:
        break;
    }
    TCustomControl::ControlProc(m);
}

// ---- The row hint

RECT TDocMapHintWindow::MeasureTip(int, const std::string& text) {
    TDocMap* map = theMap;
    if (!map)
        return RECT{0, 0, 0, 0};
    POINT pointer{};
    GetCursorPos(&pointer);
    const POINT client = map->ScreenToClientPoint(pointer);
    const int row = (client.y - kMapMargin) / map->RowHeight + (map->Items ? map->Items->TopRow : 0);
    int indent = 0;
    if (map->Items && row >= 0 && row < map->RowCount())
        indent = ((*map->Items)[map->ItemOfRow(row)].Level + 1) * kMapIndent - 11;
    const POINT origin = map->ClientToScreenPoint({0, 0});
    const int scroll = map->Items && map->HorzShown ? map->Items->HorzScroll : 0;
    const int top = map->Items ? map->Items->TopRow : 0;
    RECT rect{};
    // One pixel to the left of and above the text box, leaving room for the hint's border.
    rect.left = origin.x + kMapMargin + indent - scroll - 1;
    rect.top = origin.y + (row - top) * map->RowHeight + kMapMargin - 1;
    rect.right = rect.left + map->TextWidth(Utf8ToWide(text)) + 4;  // the window adds 2 on each axis
    rect.bottom = rect.top + map->RowHeight;
    const RECT screen = HintScreenRect();
    // Shifts the hint left when it would pass the screen's right edge, counting the 2 pixels the
    // window adds.
    if (rect.right + 2 > screen.right)
        OffsetRect(&rect, screen.right - rect.right - 2, 0);
    return rect;
}

void TDocMapHintWindow::Paint(HDC dc) {
    RECT client{0, 0, Width(), Height()};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    // The map's own font makes the hint's letters the same size as the row's.
    if (theMap)
        Canvas.Font()->Assign(&theMap->Font);
    const int textHeight = Canvas.TextHeight();  // selects the font
    HDC canvas = Canvas.GetHandle();
    SetBkMode(canvas, TRANSPARENT);
    SetTextColor(canvas, GetSysColor(COLOR_INFOTEXT));
    const std::u16string text = Utf8ToWide(Hint);
    // Without a map the row height is recovered from the window, which is 2 pixels taller.
    const int rowHeight = theMap ? theMap->RowHeight : Height() - 2;
    ExtTextOutW(canvas, 2, (rowHeight - textHeight) / 2, 0, nullptr, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
}

// ---- Program-wide

TDocMap* DocMap() { return theMap; }

// Drops the map's view of the list without freeing it, as the list belongs to its document.
void ForgetDocMapItems() {
    if (theMap) {
        theMap->Items = nullptr;
        theMap->VisibleRows.clear();
    }
}

// Brings the map in line with the active document, rebuilding only when the list, the document,
// the depth setting or the current heading has changed.
void BuildDocMapPage() {
    TDoc* document = docwindow::ActiveDocument();
    TDocMap* map = theMap;
    if (!map)
        return;
    const int levels = DocMapLevels();
    if (levels != builtLevels) {
        // Another depth: every document's selection goes and the lists are taken again.
        if (builtLevels >= 0)
            for (TDoc* open : model::LiveDocuments())
                if (TDocMapItems* items = DocMapItemsOf(*open))
                    items->ClearSelection();
        builtLevels = levels;
        // Dropping the pointer makes the comparison with the document's list below fail, which
        // forces a rebuild even when the headings are the same.
        ForgetDocMapItems();
    }
    if (!document) {
        // Empties the map once; later calls without a document find no list and do nothing.
        if (map->Items) {
            ForgetDocMapItems();
            map->Rebuild(-1);
        }
        return;
    }
    // During a hover preview the document's cursor is not the user's caret, so following it would
    // move the current item.
    if (document->highlight.state != 0)
        return;
    map->Ready = true;
    // Lets Rebuild carry a single selected heading along with the caret.
    map->Building = true;
    const int caret = MapCaretParagraph(*document);
    bool changed = BuildDocMapItems(*document);
    TDocMapItems* items = DocMapItemsOf(*document);
    // Another document became active, or its list was replaced and the old one cleared the map's
    // pointer.
    changed = changed || map->Items != items;
    if (changed) {
        map->Items = items;
        map->Rebuild(items ? items->GetCurrentItem(caret, levels) : -1);
    } else if (items && items->GetCurrentItem(caret, levels) != items->CurrentItem) {
        map->Rebuild(items->GetCurrentItem(caret, levels));
    }
    map->Building = false;
    // Still set only when no rebuild ran above, since Rebuild clears it; this catches up on a size
    // change made while no document was active.
    if (map->RebuildPending)
        map->Rebuild(map->Items ? map->Items->CurrentItem : -1);
}

void RegisterHeadingsPage() {
    BoardPageKind headings;
    headings.create = [](TControlBoard& owner) -> TWinControl* { return new TDocMap(&owner); };
    headings.build = [](TControlBoard&, TWinControl&) { BuildDocMapPage(); };
    // The constructor copies the bar colour into Color just once, so a colour change has to set it
    // again.
    headings.recolour = [](TWinControl& page) {
        page.Color = commands::BarBackground;
        page.Invalidate();
    };
    RegisterBoardPage(kHeadingsPage, std::move(headings));
}

}  // namespace panels
