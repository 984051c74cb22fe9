// The document window's keys: the key-down notification with its special cases, the window's
// own caret moves (characters, words, lines, paragraphs, story ends, page keys), key-up with the
// Ctrl taps, and the selection helpers the keys and the mouse share.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditPositions.h"
#include "editing/EditingEntry.h"
#include "editing/lists/ListFormatting.h"
#include "editing/shapes/ShapeFormatting.h"
#include "model/ObjectHandles.h"
#include "model/Tables.h"
#include "model/Shapes.h"
#include "editing/tables/TableSelection.h"
#include "editing/Typing.h"
#include "framework/controls/Controls.h"
#include "layout/ViewArrange.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/CaretScrolling.h"
#include "layout/Clusters.h"
#include "layout/LineBidi.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/TextExtraction.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr std::int32_t kNoDesiredX = static_cast<std::int32_t>(0x80000000u);
constexpr int kLineEnd = INT_MAX;

// Temporary flags of the document the keys push around moves.
namespace KeyFlag {
enum : int {
    UpdateCaretOnScroll = 11,
    NoRepaint = 13,
    PageKeyMove = 17,
    NoCaretUpdate = 39,
    KeystrokeScrolling = 40,
};
}  // namespace KeyFlag

enum : int { kShift = 1, kAlt = 2, kCtrl = 4 };

bool IsNavigationKey(WORD key) { return key >= VK_PRIOR && key <= VK_DOWN; }
bool IsBackwardKey(WORD key) { return key == VK_PRIOR || key == VK_HOME || key == VK_LEFT || key == VK_UP; }
bool IsModifierKey(WORD key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

int ShiftFromKeyData(LPARAM keyData) {
    int shift = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= kShift;
    if (keyData & 0x20000000)
        shift |= kAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= kCtrl;
    return shift;
}

// PgUp and PgDn over whole pages: Previous and Next browse by page for the time of it; two pages
// side by side turn once more when the first step moved the caret one page.
void TurnPages(model::TDoc& doc, bool down) {
    constexpr std::int32_t kBrowsePages = 4;
    DocWindowServices& services = GetDocWindowServices();
    const int command = down ? kNextBrowseObject : kPreviousBrowseObject;
    model::DocPosition before = doc.cursor;
    const bool placed = doc.EnsurePositionLaidOut(before, false);
    std::int32_t kind = kBrowsePages;
    doc.PushFlag(KeyFlag::NoRepaint);
    services.ExecuteCommandWithParam(command, &kind);
    model::DocPosition after = doc.cursor;
    if (doc.pageLayoutMode == model::PageLayoutMode::TwoPages && placed && doc.EnsurePositionLaidOut(after, false) &&
        std::abs(after.page - before.page) == 1)
        services.ExecuteCommandWithParam(command, &kind);
    doc.PopFlag();
    doc.Repaint();
}

// The end of one paragraph and offset 0 of the next: two sides of one paragraph end.
bool AcrossParagraphEnd(model::TDoc& doc, const model::DocPosition& a, const model::DocPosition& b) {
    const model::DocPosition& first = PlaceBefore(a, b) ? a : b;
    const model::DocPosition& second = PlaceBefore(a, b) ? b : a;
    return second.paragraph == first.paragraph + 1 && second.offset == 0 && first.offset >= doc.ParLength(first.paragraph);
}

// The left edge of a line's box in canvas pixels.
int LineLeft(model::TDoc& doc, const layout::TLine& line) {
    const POINT origin = layout::MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
    return origin.x + doc.TwipsToPixelsX(line.Box->Insets.left);
}

int LineTop(model::TDoc& doc, const layout::TLine& line) {
    const POINT origin = layout::MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
    return origin.y + doc.TwipsToPixelsY(line.Top);
}

// The last place in a line the caret may stand before: the line's final break or paragraph end
// counts only when extending.
int LastCaretPlace(model::TDoc& doc, const layout::TLine& line, bool extending) {
    int last = line.CharCount;
    if (!extending && last > 0 && model::IsBreakCode(line.CharAt(last - 1)))
        --last;
    if (!extending && line.Par && line.CharOffset + last >= doc.ParLength(line.Par->index))
        last = std::max(0, std::min(last, doc.ParLength(line.Par->index) - 1 - line.CharOffset));
    return last;
}

// The offset in a line whose edge is nearest to an x (canvas pixels); on a line holding
// right-to-left text, the place whose caret is drawn nearest.
int OffsetAtX(model::TDoc& doc, layout::TLine& line, int x, bool extending) {
    const int last = LastCaretPlace(doc, line, extending);
    const int left = LineLeft(doc, line);
    if (layout::LineIsReordered(line))
        return line.CharOffset + layout::ScreenVisualLine(line, left).OffsetAtX(x, last);
    auto edge = [&](int i) { return left + doc.ApplyZoom(layout::GetCharXInLine(line, i)); };
    for (int i = 0; i <= last; ++i) {
        if (edge(i) >= x) {
            const int nearest = i > 0 && x - edge(i - 1) < edge(i) - x ? i - 1 : i;
            // A place inside a cluster is drawn at the cluster's end.
            return layout::ClusterEnd(*line.Par, line.CharOffset + nearest, line.CharOffset + last);
        }
    }
    return line.CharOffset + last;
}

// Left and Right on a line holding right-to-left text move the caret to the place drawn next to
// it that way. Past the line's outer edge the caret goes on to the line or paragraph before
// (Left) or after (Right) as on any other line.
enum class VisualMove { StoredOrder, Moved, ParagraphEdge };

VisualMove VisualNeighbour(model::TDoc& doc, const model::DocPosition& from, int direction, model::DocPosition& out) {
    model::DocPosition at = from;
    if (!doc.EnsurePositionLaidOut(at, false) || at.line < 0)
        return VisualMove::StoredOrder;
    layout::TLine* line = layout::LineAt(*doc.Paragraph(at.paragraph), at.line);
    if (!line || !line->Box || !layout::LineIsReordered(*line))
        return VisualMove::StoredOrder;
    const int last = LastCaretPlace(doc, *line, false);
    const int offset = std::clamp(from.offset - line->CharOffset, 0, line->CharCount);
    const int step = layout::ScreenVisualLine(*line).Step(offset, direction, last);
    // The line the caret is shown on goes with the place: a place where two lines meet shows on
    // the line the caret moved within.
    out = from;
    out.line = at.line;
    if (step >= 0) {
        out.offset = line->CharOffset + step;
        return VisualMove::Moved;
    }
    const int lineEnd = line->CharOffset + line->CharCount;
    if (direction < 0 && line->CharOffset > 0) {
        out.offset = layout::StepCluster(*line->Par, line->CharOffset, -1, doc.ParLength(from.paragraph) - 1);
        out.line = at.line - 1;
        return VisualMove::Moved;
    }
    if (direction > 0 && lineEnd < doc.ParLength(from.paragraph) - 1) {
        out.offset = lineEnd;
        out.line = at.line + 1;
        return VisualMove::Moved;
    }
    return VisualMove::ParagraphEdge;
}

// The story the cursor is in: the header or footer being edited, else the cursor's story (main
// text or notes), ending at the last paragraph that shows.
void CursorStory(model::TDoc& doc, model::DocRange& out) {
    if (doc.IsEditingHeaderFooter()) {
        doc.GetCursorStoryRange(out);
        return;
    }
    const int story = doc.GetStoryOfParagraph(doc.cursor.paragraph);
    const int first = doc.GetStoryStart(story);
    int last = std::max(first, doc.GetStoryEnd(story));
    if (doc.IsHiddenParagraph(last))
        last = std::max(first, doc.GetVisibleParagraphBefore(last));
    out = model::DocRange{{first, 0, 0, 0}, {last, doc.ParLength(last), 0, 0}};
}

int NextVisibleParagraph(model::TDoc& doc, int paragraph, int last) {
    for (int p = paragraph + 1; p <= last; ++p)
        if (!doc.IsHiddenParagraph(p))
            return p;
    return -1;
}

int PreviousVisibleParagraph(model::TDoc& doc, int paragraph, int first) {
    for (int p = paragraph - 1; p >= first; --p)
        if (!doc.IsHiddenParagraph(p))
            return p;
    return -1;
}

// ---- Up and Down: the nearest line above or below -------------------------------------------------

int DistanceToSpan(int x, int left, int right) { return x < left ? left - x : x > right ? x - right : 0; }

// The horizontal span of a line's text in canvas pixels.
void LineSpan(model::TDoc& doc, layout::TLine& line, int& left, int& right) {
    const int origin = LineLeft(doc, line);
    left = origin + doc.ApplyZoom(layout::GetCharXInLine(line, 0));
    right = origin + doc.ApplyZoom(layout::GetCharXInLine(line, line.CharCount));
    if (right < left)
        std::swap(left, right);
}

int TableId(const layout::TBox* table) { return static_cast<const layout::TTableBox*>(table)->CellIndex; }

// The tables around a box, innermost first.
std::vector<layout::TBox*> EnclosingTables(layout::TBox* box) {
    std::vector<layout::TBox*> tables;
    for (layout::TBox* table = layout::FindEnclosingTableBox(box); table;
         table = layout::FindEnclosingTableBox(table->Parent))
        tables.push_back(table);
    return tables;
}

// What the search weighs a line's box as: the box itself when it lies outside tables or in a cell
// of a table the caret is in (any part of it, on any page); otherwise the whole table that holds
// it, so that a move into another table lands in the cell under the caret's x, not in whichever
// cell happens to be nearest.
layout::TBox* SearchUnit(layout::TBox* box, const std::vector<int>& caretTables) {
    layout::TBox* unit = box;
    for (layout::TBox* table : EnclosingTables(box)) {
        if (std::find(caretTables.begin(), caretTables.end(), TableId(table)) != caretTables.end())
            return unit;
        unit = table;
    }
    return unit;
}

int RowBottom(const layout::TBox& cell) {
    int bottom = CanvasRect(&cell).bottom;
    if (cell.Kind != layout::BoxKind::Cell || !cell.Parent)
        return bottom;
    const model::TTableRow* row = static_cast<const layout::TCellBox&>(cell).Row;
    for (int i = 0; i < cell.Parent->Count(); ++i) {
        const layout::TBox* sibling = cell.Parent->SubBox(i);
        if (sibling->Kind == layout::BoxKind::Cell && static_cast<const layout::TCellBox*>(sibling)->Row == row)
            bottom = std::max(bottom, CanvasRect(sibling).bottom);
    }
    return bottom;
}

bool InCoveredCell(const layout::TBox* box) {
    for (; box; box = box->Parent)
        if (box->BoxFlags & layout::BoxFlag::CoveredCell)
            return true;
    return false;
}

layout::TBox* TreeRoot(layout::TBox* box) {
    while (box && box->Parent)
        box = box->Parent;
    return box;
}

// The line Up (Down) reaches from a laid-out line, at canvas x: the row above (below) in the
// line's own box; from the first (last) row of its box, the box above (below) on the page whose
// near edge lies beyond the line, the vertically nearest first and, of equally near ones, the one
// nearest to x; then the pages before (after). In the box found, the line nearest to the edge, of
// a row of pieces the one under x. x is updated to the target page's place for it.
layout::TLine* NearestLineBeyond(model::TDoc& doc, const layout::TLine& from, bool up, int& x,
                                 const model::DocRange& story, bool stayOnPage) {
    // A line standing on the row of the line before it (a lone section break) is never a target.
    auto usable = [&](const layout::TLine* line) {
        if (!line || !line->Box || !line->Par || (line->Flags & layout::LineFlag::ContinuesRow))
            return false;
        const int p = line->Par->index;
        return p >= story.start.paragraph && p <= story.end.paragraph && !doc.IsHiddenParagraph(p) &&
               !InCoveredCell(line->Box);
    };
    auto spanDistance = [&](layout::TLine& line, int at) {
        int left = 0, right = 0;
        LineSpan(doc, line, left, right);
        return DistanceToSpan(at, left, right);
    };

    // The next row in the line's own box.
    layout::TBox& own = *from.Box;
    layout::TLine* best = nullptr;
    for (int i = 0; i < own.LineCount(); ++i) {
        layout::TLine* line = own.LineAt(i);
        if (!usable(line) || (up ? line->Top >= from.Top : line->Top <= from.Top))
            continue;
        if (!best || (up ? line->Top > best->Top : line->Top < best->Top) ||
            (line->Top == best->Top && spanDistance(*line, x) < spanDistance(*best, x)))
            best = line;
    }
    if (best)
        return best;

    // Other boxes, page by page.
    std::vector<int> caretTables;
    for (layout::TBox* table : EnclosingTables(&own))
        caretTables.push_back(TableId(table));
    layout::TBox* root = TreeRoot(&own);
    int page = -1;
    for (int i = 0; i < doc.pages.Count(); ++i)
        if (doc.pages.GetAs<layout::TBox>(i) == root)
            page = i;
    const RECT rootRect = CanvasRect(root);
    const int lineTop = LineTop(doc, from), lineBottom = lineTop + std::max(1, doc.TwipsToPixelsY(from.Height));
    for (int index = page;; index += up ? -1 : 1) {
        layout::TBox* tree = index < 0 ? root : doc.pages.GetAs<layout::TBox>(index);
        const bool samePage = tree == root;
        const RECT pageRect = CanvasRect(tree);
        // The caret's x on this page.
        const int at = x - rootRect.left + pageRect.left;
        TList* lines = layout::CollectLinesInAreas(*tree, 0);
        layout::TBox* bestUnit = nullptr;
        int bestV = INT_MAX, bestH = INT_MAX;
        std::vector<std::pair<layout::TLine*, layout::TBox*>> candidates;
        for (int i = 0; i < lines->Count(); ++i) {
            layout::TLine* line = lines->GetAs<layout::TLine>(i);
            if (!usable(line) || line->Box == &own)
                continue;
            layout::TBox* unit = SearchUnit(line->Box, caretTables);
            // A cell of the caret's table counts whole, and upwards its distance is taken from the
            // foot of its row: the cells of a row are only as tall as their text.
            layout::TBox* cell = unit->Kind == layout::BoxKind::Table ? nullptr : layout::FindEnclosingCellBox(unit);
            const RECT r = CanvasRect(cell ? cell : unit);
            const int farEdge = up && cell ? RowBottom(*cell) : r.bottom;
            // Boxes beside the line, or reaching back over it, are not beyond it (one pixel of
            // rounding allowed).
            if (samePage && (up ? r.bottom > lineTop + 1 : r.top < lineBottom - 1))
                continue;
            const int v = samePage ? std::max(0, up ? lineTop - farEdge : r.top - lineBottom)
                                   : std::max(0, up ? pageRect.bottom - farEdge : r.top - pageRect.top);
            const int h = DistanceToSpan(at, r.left, r.right);
            candidates.emplace_back(line, unit);
            if (v < bestV || (v == bestV && h < bestH)) {
                bestUnit = unit;
                bestV = v;
                bestH = h;
            }
        }
        ReleaseList(lines);
        if (bestUnit) {
            // In the box found: the cell under x, its line nearest to the edge, the piece under x.
            std::tuple<int, int, int> bestKey{INT_MAX, INT_MAX, INT_MAX};
            for (const auto& [line, unit] : candidates) {
                if (unit != bestUnit)
                    continue;
                const RECT cell = CanvasRect(line->Box);
                const int top = LineTop(doc, *line), bottom = top + std::max(1, doc.TwipsToPixelsY(layout::GetLineShownHeight(*line)));
                const std::tuple<int, int, int> key{DistanceToSpan(at, cell.left, cell.right), up ? -bottom : top,
                                                    spanDistance(*line, at)};
                if (key < bestKey) {
                    bestKey = key;
                    best = line;
                }
            }
            x = at;
            return best;
        }
        if (stayOnPage || page < 0 || index + (up ? -1 : 1) < 0 || index + (up ? -1 : 1) >= doc.pages.Count())
            return nullptr;
    }
}

}  // namespace

// ---- Key-down notification ---------------------------------------------------------------------

bool TDocForm::KeyNotification(WORD key, LPARAM keyData) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.KeysSuspended() || !IsUsable())
        return false;
    if (services.CustomizeMode()) {
        // While the toolbars are customised the document takes no key; F1 still asks for help
        // (the topic of the toolbar tip shown, if any).
        if (key != VK_F1)
            return false;
        TMessage m{WM_KEYDOWN, key, keyData, 0};
        HotKeyManager().HandleKeyDown(m);
        return m.Result != 0;
    }
    if (IsNavigationKey(key))
        editing::EndMultiSelectionOvertype(*Doc);
    if (!IsModifierKey(key))
        ++KeyDownCount;
    services.AddEntropy(key);
    // A key ends a series of find operations: the next one starts from here.
    ForgetSearchOrigin(*Doc);
    if (!IsModifierKey(key) && Doc->highlight.state != 0)
        Doc->EndTemporaryHighlight();
    static std::uint32_t lastTick = 0;
    if (const std::uint32_t now = GetTickCount(); now != lastTick) {
        services.AddEntropy(now - (lastTick & 0xFFFF));
        lastTick = now;
    }
    const int shift = ShiftFromKeyData(keyData);
    if (!(shift & kAlt) && (key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN)))
        editing::ForgetEditPosition(*Doc, Doc->cursor);
    SoundKey = key;

    const bool plainOrShift = (shift & ~kShift) == 0;
    // A shown pop-up takes the list keys.
    if (shift == 0 && services.ShownPopup() &&
        (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN)) {
        int current = 0, count = 0, rows = 1;
        if (services.PopupList(current, count, rows) && count > 0) {
            int next = current;
            switch (key) {
            case VK_PRIOR: next = std::max(0, current - rows + 1); break;
            case VK_NEXT: next = std::min(count - 1, current + rows - 1); break;
            case VK_UP: next = current > 0 ? current - 1 : count - 1; break;
            case VK_DOWN: next = current < count - 1 ? current + 1 : 0; break;
            case VK_HOME: next = 0; break;
            default: next = count - 1; break;
            }
            services.SetPopupItem(next);
        }
        return true;
    }
    bool handled = false;
    if (key == VK_RETURN && services.ShownPopup()) {
        services.AcceptPopup();
        handled = true;
    } else if (key == VK_RETURN && !Doc->HasSelection() && Doc->IsSelectionInOneTable() &&
               Doc->IsRowEndParagraph(Doc->cursor.paragraph)) {
        // Enter after a row's end mark adds a row like it below.
        const int paragraph = Doc->cursor.paragraph;
        model::TDoc::TableInsertionPoint& point = Doc->tableInsertionPoint;
        point.kind = 1;
        point.tableParagraph = paragraph;
        point.copyRow = Doc->GetRowProps(paragraph);
        point.beforeRow = paragraph + 1 < Doc->ParagraphCount() && Doc->IsInTable(paragraph + 1)
                              ? Doc->GetRowProps(paragraph + 1)
                              : nullptr;
        Doc->PerformOperation(editing::EditAction::InsertAtTableInsertionPoint, nullptr);
        handled = true;
    } else if (key == VK_RETURN && Doc->AreOccurrencesShown() && services.EnterSelectsOccurrences()) {
        Doc->SelectAllOccurrences();
        handled = true;
    } else if (key == VK_TAB && plainOrShift && !Doc->HasSelection() && !Doc->selectedShapes.empty()) {
        SelectNextShape(shift & kShift);
        handled = true;
    } else if (key >= VK_LEFT && key <= VK_DOWN && plainOrShift && !Doc->HasSelection() && !Doc->selectedShapes.empty()) {
        NudgeShapes(key, shift & kShift);
        handled = true;
    } else if (key == VK_TAB && plainOrShift && Doc->IsInTable(Doc->cursor.paragraph)) {
        if (shift & kShift)
            editing::MoveToPreviousCell(*Doc, Doc->cursor.paragraph);
        else {
            editing::CellNavigationArguments arguments;
            arguments.paragraph = Doc->cursor.paragraph;
            Doc->PerformOperation(editing::EditAction::MoveToNextCell, &arguments);
        }
        handled = true;
    } else if (services.TabChangesListLevels() && !Doc->HasSelection() && Doc->cursor.offset == 0 &&
               (key == VK_BACK || (key == VK_TAB && plainOrShift))) {
        // At the start of a list item, Backspace promotes it and Tab demotes it (Shift+Tab
        // promotes).
        const int promote = 9340, demote = 9341;
        if (key == VK_BACK && services.CommandEnabled(promote))
            handled = services.ExecuteCommand(promote) || true;
        else if (key == VK_TAB && (shift & kShift) && services.CommandEnabled(promote))
            handled = services.ExecuteCommand(promote) || true;
        else if (key == VK_TAB && !(shift & kShift) && (services.CommandEnabled(promote) || services.CommandEnabled(demote)))
            handled = services.ExecuteCommand(demote) || true;
    }
    if (!handled && key == VK_BACK && !Doc->HasSelection() && Doc->cursor.offset == 0 &&
        Doc->Paragraph(Doc->cursor.paragraph)->HasNumberText()) {
        // A list its style controls stays: the user is asked about the style's list instead.
        if (editing::CheckListNotStyleControlled(*Doc))
            Doc->PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
        handled = true;
    }
    // Every other key goes to the hot keys first: navigation keys too, so that the second key of a
    // chord (Ctrl+K then an arrow) ends the chord instead of leaving it pending for the next key.
    if (!handled) {
        TMessage m{WM_KEYDOWN, key, keyData, 0};
        HotKeyManager().HandleKeyDown(m);
        handled = m.Result != 0;
    }
    if (!handled) {
        const ShownSelection shown(*Doc);
        handled = NavigateByKey(key, shift);
        // The caret moved without an edit: the status bar and the bars follow it, and the view
        // shows the selection the key made or ended.
        if (handled) {
            GetDocWindowServices().InvalidateUI();
            if (IsUsable() && !shown.Same(*Doc))
                Doc->Repaint();
        }
    }
    return handled;
}

// ---- The window's own moves ----------------------------------------------------------------------

void TDocForm::TakeDesiredX() {
    model::DocPosition at = Doc->cursor;
    DesiredCaretX = kNoDesiredX;
    DesiredCellPage = -1;
    // At a wrapped line's start the caret stands on that line, not at the end of the one before.
    if (!layout::EnsurePositionOnItsLine(*Doc, at) || at.line < 0)
        return;
    layout::TLine* line = layout::LineAt(*Doc->Paragraph(at.paragraph), at.line);
    if (!line || !line->Box)
        return;
    DesiredXOrigin = LineLeft(*Doc, *line);
    DesiredCaretX = Doc->ApplyZoom(layout::GetCaretXInLine(*line, std::clamp(at.offset - line->CharOffset, 0, line->CharCount)));
    if (layout::FindEnclosingTableBox(line->Box))
        DesiredCellPage = at.page;
}

bool TDocForm::VerticalTarget(const model::DocPosition& from, bool up, bool extending, model::DocPosition& out) {
    // From the line the caret stands on: at a wrapped line's start that is not the line before,
    // whose end is the same offset.
    model::DocPosition at = from;
    if (!layout::EnsurePositionOnItsLine(*Doc, at) || at.line < 0)
        return false;
    model::DocRange story{};
    CursorStory(*Doc, story);
    layout::TLine* current = layout::LineAt(*Doc->Paragraph(at.paragraph), at.line);
    if (!current || !current->Box)
        return false;
    int x = DesiredCaretX == kNoDesiredX ? LineLeft(*Doc, *current) : DesiredXOrigin + DesiredCaretX;
    auto place = [&](layout::TLine& line, int atX) {
        int index = line.Index;
        if (layout::LineAt(*line.Par, index) != &line)
            for (index = 0; index < line.Par->LineCount() && layout::LineAt(*line.Par, index) != &line; ++index) {
            }
        out = model::DocPosition{line.Par->index, OffsetAtX(*Doc, line, atX, extending), 0, index};
        return true;
    };
    // Headers and footers are searched on their own page: Down from a footer's last line goes on
    // to the next page's footer.
    const bool onItsPage = Doc->IsEditingHeaderFooter();
    if (layout::TLine* line = NearestLineBeyond(*Doc, *current, up, x, story, onItsPage))
        return place(*line, x);
    if (onItsPage)
        return false;

    // Nothing beyond on the pages built: the paragraph before or after, laid out if need be.
    int paragraph = at.paragraph, lineIndex = at.line + (up ? -1 : 1);
    if (lineIndex < 0 || lineIndex >= Doc->Paragraph(paragraph)->LineCount()) {
        paragraph = up ? PreviousVisibleParagraph(*Doc, paragraph, story.start.paragraph)
                       : NextVisibleParagraph(*Doc, paragraph, story.end.paragraph);
        if (paragraph < 0)
            return false;
        // A paragraph already placed was weighed by the search and is not beyond the line.
        const model::TPar& par = *Doc->Paragraph(paragraph);
        if (par.LineCount() > 0 && layout::LineAt(par, up ? par.LineCount() - 1 : 0) &&
            layout::LineAt(par, up ? par.LineCount() - 1 : 0)->Box)
            return false;
        model::DocPosition edge = up ? model::DocPosition{paragraph, Doc->ParLength(paragraph), 0, kLineEnd}
                                     : model::DocPosition{paragraph, 0, 0, 0};
        Doc->EnsurePositionLaidOut(edge, false);
        // The pages built now may hold what lies beyond (building them may have laid the
        // caret's line out anew).
        at = from;
        current = layout::EnsurePositionOnItsLine(*Doc, at) && at.line >= 0
                      ? layout::LineAt(*Doc->Paragraph(at.paragraph), at.line)
                      : nullptr;
        if (current && current->Box) {
            x = DesiredCaretX == kNoDesiredX ? LineLeft(*Doc, *current) : DesiredXOrigin + DesiredCaretX;
            if (layout::TLine* line = NearestLineBeyond(*Doc, *current, up, x, story, false))
                return place(*line, x);
        }
        lineIndex = up ? Doc->Paragraph(paragraph)->LineCount() - 1 : 0;
    }
    layout::TLine* line = layout::LineAt(*Doc->Paragraph(paragraph), lineIndex);
    if (!line || !line->Box)
        return false;
    return place(*line, DesiredCaretX == kNoDesiredX ? LineLeft(*Doc, *line) : DesiredXOrigin + DesiredCaretX);
}

bool TDocForm::HitTest(POINT canvas, model::DocPosition& out) {
    model::DocRange story{};
    CursorStory(*Doc, story);
    int bestDistance = INT_MAX;
    layout::TLine* best = nullptr;
    int bestParagraph = -1, bestIndex = 0;
    for (int p = story.start.paragraph; p <= story.end.paragraph; ++p) {
        if (Doc->IsHiddenParagraph(p))
            continue;
        model::TPar& par = *Doc->Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i) {
            layout::TLine* line = layout::LineAt(par, i);
            if (!line || !line->Box)
                continue;
            const int top = LineTop(*Doc, *line), bottom = top + std::max(1, Doc->TwipsToPixelsY(layout::GetLineShownHeight(*line)));
            const int distance = canvas.y < top ? top - canvas.y : canvas.y >= bottom ? canvas.y - bottom + 1 : 0;
            // The drop cap's letters stand beside the lines after them: right of the letters'
            // box, the line beside them is meant.
            const bool besideLetters = distance == bestDistance && best && best->IsDropCap() && best->Par == line->Par &&
                                       layout::IsLineBesideDropCap(*line) && canvas.x >= CanvasRect(best->Box).right;
            if (distance < bestDistance || besideLetters) {
                bestDistance = distance;
                best = line;
                bestParagraph = p;
                bestIndex = i;
            }
        }
    }
    if (!best)
        return false;
    out = model::DocPosition{bestParagraph, OffsetAtX(*Doc, *best, canvas.x, false), 0, bestIndex};
    return true;
}

void TDocForm::StoryEndKey(bool end, int mode) {
    model::DocRange story{};
    CursorStory(*Doc, story);
    model::DocPosition target = story.start;
    target.line = 0;
    if (end) {
        const int last = story.end.paragraph;
        target = model::DocPosition{last, std::max(0, Doc->ParLength(last) - (mode == 0 ? 0 : 1)), 0, kLineEnd};
    }
    const bool inMain = Doc->GetStoryOfParagraph(Doc->cursor.paragraph) == model::Story::Main;
    if (inMain && !Doc->IsRangeVisible(model::DocRange{target, target})) {
        const POINT before = Doc->scroll;
        Doc->PushFlag(KeyFlag::NoRepaint);
        Doc->PushFlag(KeyFlag::PageKeyMove);
        Doc->MoveCursorTo(target, mode, end ? VK_END : VK_HOME);
        // The view shows the top of the first page, not just the first line at the window's
        // edge, unless the spotlight keeps the caret in the window's middle. (Towards the end
        // the caret is only brought into view: the empty rest of a last page would push the
        // text before it out of the window.)
        if (!end && layout::SpotlightHalfBand(*Doc) == 0)
            Doc->ScrollTo(Doc->scroll.x, 0);
        Doc->PopFlags(2);
        Doc->ScrollToCaret(0);
        Doc->Repaint();
        // The scroll bars follow a view moved while painting was held.
        if (Doc->scroll.x != before.x || Doc->scroll.y != before.y)
            model::GetDocumentServices().ViewScrolled(*Doc);
    } else {
        Doc->MoveCursorTo(target, mode, end ? VK_END : VK_HOME);
    }
}

void TDocForm::EnterHeaderFooterOfPageAt(POINT canvas, bool header, bool down) {
    const int count = Doc->pages.Count();
    if (count == 0)
        return;
    int index = count - 1;
    for (int i = 0; i < count; ++i)
        if (canvas.y < Doc->pages.GetAs<layout::TPage>(i)->ScreenBounds.bottom) {
            index = i;
            break;
        }
    // The caret would be left behind off the screen and the view brought back to it, so a
    // step that stays on the edited page goes on to the next (previous) one.
    if (index == Doc->editedHeaderFooterPage)
        index += down ? 1 : -1;
    std::uint32_t headerObject = 0, footerObject = 0;
    if (index < 0 || index >= count || !Doc->GetPageHeaderFooter(index, headerObject, footerObject))
        return;
    const std::uint32_t object = header ? headerObject : footerObject;
    if (!object)
        return;
    Doc->EnterHeaderFooter(object, index);
    Invalidate();
}

void TDocForm::PageKey(bool down, int mode) {
    const int height = TextAreaHeight;
    const int documentHeight = canvas_.cy;
    // A spotlight kept in the window's middle has half the window's room above the first page
    // and below the last: the story's ends are reached within it.
    const int room = layout::SpotlightHalfBand(*Doc);
    if ((!down && Doc->scroll.y <= room) || (down && Doc->scroll.y >= documentHeight - height - room)) {
        Doc->PushFlag(KeyFlag::NoCaretUpdate);
        StoryEndKey(down, mode);
        Doc->PopFlag();
        Doc->ScrollToCaret(0);
        return;
    }
    // Whole pages and two pages side by side turn a page (two) at a time.
    if (Doc->viewMode == model::ViewMode::PrintLayout && (Doc->pageLayoutMode == model::PageLayoutMode::WholePages ||
                                                          Doc->pageLayoutMode == model::PageLayoutMode::TwoPages)) {
        TurnPages(*Doc, down);
        return;
    }
    if (IsRectEmpty(&PageKeyRect)) {
        Doc->ComputeCaretPosition();
        const int x = TextArea.left + Doc->caret.position.x - Doc->scroll.x;
        const int y = TextArea.top + Doc->caret.position.y - Doc->scroll.y;
        const int h = std::max(1, Doc->caret.metrics.height);
        PageKeyRect = RECT{x, y, x + 1, y + h};
        if (y < TextArea.top || y + h > TextArea.bottom) {
            const int top = down ? TextArea.bottom - 10 - h : TextArea.top + 10;
            PageKeyRect = RECT{std::max<int>(x, TextArea.left), top, std::max<int>(x, TextArea.left) + 1, top + h};
        }
    }
    int step = height * 9 / 10;
    if (!down)
        step = std::min(step, static_cast<int>(Doc->scroll.y));
    const POINT centre{(PageKeyRect.left + PageKeyRect.right) / 2, (PageKeyRect.top + PageKeyRect.bottom) / 2};
    const POINT canvas{centre.x - TextArea.left + Doc->scroll.x,
                       centre.y - TextArea.top + Doc->scroll.y + (down ? step : -step)};
    model::DocPosition target{};
    if (Doc->IsEditingHeaderFooter()) {
        // Paging through headers and footers: the page under the point is entered, its header
        // when the caret's row is in the window's upper half, else its footer.
        EnterHeaderFooterOfPageAt(canvas, centre.y < (TextArea.top + TextArea.bottom) / 2, down);
    } else if (HitTest(canvas, target)) {
        Doc->PushFlagCleared(KeyFlag::UpdateCaretOnScroll);
        Doc->PushFlag(KeyFlag::PageKeyMove);
        Doc->PushFlag(KeyFlag::NoCaretUpdate);
        Doc->MoveCursorTo(target, mode, down ? VK_NEXT : VK_PRIOR);
        Doc->PopFlags(3);
    }
    if (room > 0) {
        // The view follows the caret by centring the spotlight on it.
        Doc->ScrollToCaret(0);
    } else {
        const POINT before = Doc->scroll;
        Doc->PushFlag(KeyFlag::NoRepaint);
        Doc->ScrollTo(Doc->scroll.x, Doc->scroll.y + (down ? step : -step));
        Doc->PopFlag();
        // The scroll bars follow a view moved while painting was held.
        if (Doc->scroll.x != before.x || Doc->scroll.y != before.y)
            model::GetDocumentServices().ViewScrolled(*Doc);
        // On a last page that the text fills only at its top, the step reaches no line below
        // the story's last, so the caret stays on that line while the view moves on into the
        // empty page: the window would show blank paper and lose the caret above it. The story's
        // end is reached instead, as when the view already stands at the canvas's end. (Blank
        // paper before more text, as above a page break, is paged through: lines follow.)
        model::DocRange story{};
        CursorStory(*Doc, story);
        if (down && Doc->cursor.paragraph >= story.end.paragraph && !Doc->IsCaretVisible()) {
            Doc->ComputeCaretPosition();
            if (Doc->caret.position.y < Doc->scroll.y) {
                Doc->PushFlag(KeyFlag::NoCaretUpdate);
                StoryEndKey(true, mode);
                Doc->PopFlag();
                Doc->ScrollToCaret(0);
            }
        }
    }
    // The header or footer entered may lie beyond the step: the view goes on to it.
    if (Doc->IsEditingHeaderFooter() && !Doc->IsCaretVisible())
        Doc->ScrollToCaret(0);
    model::GetDocumentServices().UpdateRulers(*Doc, false);
    Doc->Repaint();
    UpdateCaret();
}

bool TDocForm::NavigateByKey(WORD key, int shift) {
    if (!IsUsable())
        return false;
    const bool navigation = IsNavigationKey(key);
    const bool backward = IsBackwardKey(key);
    int mode = 1;
    if ((shift & kShift) && key != VK_SHIFT && key != VK_CONTROL && navigation) {
        mode = 0;
        SetFlags(DocFlag::ShiftExtend, true);
    } else {
        SetFlags(DocFlag::ShiftExtend, false);
    }
    const bool alt = shift & kAlt, ctrl = shift & kCtrl;
    const bool extending = HasFlag(DocFlag::ShiftExtend);
    const bool vertical = key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN;
    if (!alt) {
        if (!vertical && !IsModifierKey(key)) {
            DesiredCaretX = kNoDesiredX;
            PageKeyRect = RECT{};
        }
    }
    if (key == VK_CAPITAL || key == VK_NUMLOCK) {
        DocWindowServices& services = GetDocWindowServices();
        if (services.TypingSoundsOn())
            services.PlayEventSound(key == VK_CAPITAL ? 12420 : 12430);
        SetFlags(key == VK_CAPITAL ? DocFlag::CapsLockPressed : DocFlag::NumLockPressed, true);
        return false;
    }
    if (!navigation) {
        SetFlags(DocFlag::ShiftExtend, false);
        return false;
    }
    if (alt && key >= VK_LEFT && key <= VK_DOWN) {
        SetFlags(DocFlag::ShiftExtend, false);
        return true;
    }

    // A selection of whole cells grows and shrinks by cells.
    if (!alt && key >= VK_LEFT && key <= VK_DOWN && mode == 0 && Doc->HasSelection() &&
        Doc->IsCellSelection(*Doc->selection) && Doc->IsInTable(Doc->anchor.paragraph) &&
        Doc->IsInTable(Doc->cursor.paragraph)) {
        if (ExtendByCells(key))
            return true;
    }
    model::DocPosition from = Doc->cursor;
    // Without a selection the anchor is the cursor.
    const model::DocPosition anchor = Doc->HasSelection() ? Doc->anchor : Doc->cursor;
    if (!alt && Doc->HasSelection()) {
        const int count = Doc->selection->Count();
        int index = 0;
        for (int i = 0; i < count; ++i) {
            const model::DocRange& r = Doc->selection->GetRange(i);
            if (!PlaceBefore(anchor, r.start) && !PlaceBefore(r.end, anchor)) {
                index = i;
                break;
            }
        }
        const model::DocRange range = Doc->selection->GetRange(index);
        if (mode == 1) {
            model::DocPosition edge = backward ? range.start : range.end;
            if (!AcrossParagraphEnd(*Doc, edge, Doc->cursor))
                from = edge;
            DesiredCaretX = kNoDesiredX;
            if (key == VK_LEFT || key == VK_RIGHT) {
                // Left and Right only collapse the selection.
                from.line = key == VK_LEFT ? kLineEnd : 0;
                Doc->MoveCursorTo(from, 1, key);
                editing::RecordEditPosition(*Doc, Doc->cursor);
                GetDocWindowServices().PrepareForCommand();
                return true;
            }
        } else {
            from = SamePlace(range.start, anchor) ? range.end : range.start;
            // The caret carries the line it stands on, which the selection's end does not.
            if (AcrossParagraphEnd(*Doc, from, Doc->cursor) || SamePlace(from, Doc->cursor))
                from = Doc->cursor;
        }
    }
    // An extension that Up or Down starts from no selection measures from where the caret is now.
    const bool startsExtension = mode == 0 && !Doc->HasSelection() && (key == VK_UP || key == VK_DOWN);
    if (!alt && vertical && (DesiredCaretX == kNoDesiredX || startsExtension)) {
        const model::DocPosition saved = Doc->cursor;
        Doc->cursor = from;
        TakeDesiredX();
        Doc->cursor = saved;
    }

    model::DocRange story{};
    CursorStory(*Doc, story);
    model::DocPosition target = from;
    bool move = true;
    VisualMove shown = VisualMove::StoredOrder;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        // On a line holding right-to-left text the arrows move by what is shown.
        shown = ctrl ? VisualMove::StoredOrder : VisualNeighbour(*Doc, from, key == VK_LEFT ? -1 : 1, target);
        break;
    default: break;
    }
    switch (key) {
    case VK_LEFT:
        if (ctrl) {
            Doc->PrevWordStart(from, target);
        } else if (shown == VisualMove::Moved) {
            // Done above.
        } else if (from.offset > 0 && shown == VisualMove::StoredOrder) {
            // By whole clusters: a vowel sign or mark goes with the letter it is drawn with.
            target.offset = layout::StepCluster(*Doc->Paragraph(from.paragraph), from.offset, -1,
                                                Doc->ParLength(from.paragraph) - 1);
        } else {
            const int p = PreviousVisibleParagraph(*Doc, from.paragraph, story.start.paragraph);
            move = p >= 0;
            if (move)
                target = model::DocPosition{p, std::max(0, Doc->ParLength(p) - 1), 0, 0};
        }
        if (shown != VisualMove::Moved)
            target.line = extending && PlaceBefore(anchor, target) ? 0 : kLineEnd;
        break;
    case VK_RIGHT:
        if (ctrl) {
            Doc->NextWordStart(from, target);
        } else if (shown == VisualMove::Moved) {
            // Done above.
        } else if (from.offset < Doc->ParLength(from.paragraph) - 1 && shown == VisualMove::StoredOrder) {
            target.offset = layout::StepCluster(*Doc->Paragraph(from.paragraph), from.offset, 1,
                                                Doc->ParLength(from.paragraph) - 1);
        } else {
            const int p = NextVisibleParagraph(*Doc, from.paragraph, story.end.paragraph);
            move = p >= 0;
            if (move)
                target = model::DocPosition{p, 0, 0, 0};
        }
        if (shown != VisualMove::Moved)
            target.line = extending && PlaceBefore(anchor, target) ? 0 : kLineEnd;
        break;
    case VK_UP:
    case VK_DOWN: {
        const bool up = key == VK_UP;
        if (ctrl) {
            if (up) {
                if (from.offset > 0) {
                    target = model::DocPosition{from.paragraph, 0, 0, 0};
                } else {
                    const int p = PreviousVisibleParagraph(*Doc, from.paragraph, story.start.paragraph);
                    move = p >= 0;
                    if (move)
                        target = model::DocPosition{p, 0, 0, 0};
                }
                // Shrinking a forward selection: it ends with the paragraph before.
                if (move && extending && PlaceBefore(anchor, target)) {
                    const int p = PreviousVisibleParagraph(*Doc, target.paragraph, story.start.paragraph);
                    if (p >= 0)
                        target = model::DocPosition{p, Doc->ParLength(p), 0, kLineEnd};
                }
            } else {
                const int p = NextVisibleParagraph(*Doc, from.paragraph, story.end.paragraph);
                target = p >= 0 ? model::DocPosition{p, 0, 0, 0}
                                : model::DocPosition{from.paragraph, std::max(0, Doc->ParLength(from.paragraph) - 1), 0, kLineEnd};
            }
        } else if (!VerticalTarget(from, up, extending, target)) {
            if (extending) {
                target = up ? story.start
                            : model::DocPosition{story.end.paragraph, Doc->ParLength(story.end.paragraph), 0, kLineEnd};
            } else if (!up && Doc->IsEditingHeaderFooter()) {
                // From a footer's (header's) last line into the next page's footer (header).
                std::uint32_t header = 0, footer = 0;
                const int page = Doc->editedHeaderFooterPage;
                move = false;
                if (Doc->GetPageHeaderFooter(page, header, footer)) {
                    const bool wasFooter = Doc->editedHeaderFooter == footer;
                    Doc->CompletePagination();
                    std::uint32_t nextHeader = 0, nextFooter = 0;
                    if (page + 1 < Doc->pages.Count() && Doc->GetPageHeaderFooter(page + 1, nextHeader, nextFooter)) {
                        const std::uint32_t next = wasFooter ? nextFooter : nextHeader;
                        if (next) {
                            Doc->EnterHeaderFooter(next, page + 1);
                            int first = 0, last = -1;
                            Doc->GetHeaderFooterRange(next, first, last);
                            model::DocPosition start{first, 0, page + 1, 0};
                            Doc->EnsurePositionLaidOut(start, false);
                            if (layout::TLine* line = start.line >= 0 ? layout::LineAt(*Doc->Paragraph(first), start.line) : nullptr;
                                line && line->Box && DesiredCaretX != kNoDesiredX)
                                start.offset = OffsetAtX(*Doc, *line, DesiredXOrigin + DesiredCaretX, false);
                            target = start;
                            move = true;
                        }
                    }
                }
            } else {
                move = false;
            }
        }
        break;
    }
    case VK_HOME:
        if (ctrl) {
            StoryEndKey(false, mode);
            move = false;
        } else {
            if (Doc->HasSelection() && !extending)
                from = Doc->selection->GetRange(0).start;
            model::DocPosition at = from;
            if (Doc->EnsurePositionLaidOut(at, false) && at.line >= 0)
                if (layout::TLine* line = layout::LineAt(*Doc->Paragraph(at.paragraph), at.line)) {
                    // The start of a wrapped line is also the end of the line above: the
                    // target keeps its own line, or the caret would go back up there.
                    target = model::DocPosition{at.paragraph, line->CharOffset, 0, at.line};
                    // A line standing on the row of the paragraph before (a lone section break)
                    // starts where that row starts.
                    if ((line->Flags & layout::LineFlag::ContinuesRow) && at.paragraph > 0) {
                        const int before = at.paragraph - 1;
                        model::DocPosition row{before, std::max(0, Doc->ParLength(before) - 1), 0, kLineEnd};
                        if (Doc->EnsurePositionLaidOut(row, false) && row.line >= 0)
                            if (const layout::TLine* above = layout::LineAt(*Doc->Paragraph(before), row.line))
                                target = model::DocPosition{before, above->CharOffset, 0, row.line};
                    }
                }
        }
        break;
    case VK_END:
        if (ctrl) {
            StoryEndKey(true, mode);
            move = false;
        } else {
            if (Doc->HasSelection() && !extending)
                from = Doc->selection->Last().end;
            model::DocPosition at = from;
            at.line = kLineEnd;
            if (Doc->EnsurePositionLaidOut(at, false) && at.line >= 0)
                if (layout::TLine* line = layout::LineAt(*Doc->Paragraph(at.paragraph), at.line)) {
                    int end = line->CharOffset + line->CharCount;
                    if (line->CharCount > 0 && (model::IsBreakCode(line->CharAt(line->CharCount - 1)) ||
                                                end >= Doc->ParLength(at.paragraph)))
                        end = std::max(line->CharOffset, end - 1);
                    target = model::DocPosition{at.paragraph, end, 0, kLineEnd};
                }
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        move = false;
        if (ctrl)
            GetDocWindowServices().ExecuteCommand(key == VK_PRIOR ? kPreviousBrowseObject : kNextBrowseObject);
        else
            PageKey(key == VK_NEXT, mode);
        break;
    default:
        move = false;
        break;
    }
    // Extending into a table from outside it takes whole rows.
    if (move && extending && key >= VK_LEFT && key <= VK_DOWN && Doc->IsInTable(target.paragraph)) {
        model::DocRange table{};
        Doc->GetTableRange(target.paragraph, table);
        const bool anchorInside = !PlaceBefore(anchor, table.start) && PlaceBefore(anchor, table.end);
        if (!anchorInside) {
            model::DocRange row{};
            Doc->GetRowRange(target.paragraph, row);
            if (backward) {
                target = model::DocPosition{row.start.paragraph, 0, 0, 0};
            } else {
                const int p = std::min(Doc->ParagraphCount() - 1, row.end.paragraph + (row.end.offset > 0 ? 1 : 0));
                target = model::DocPosition{p, 0, 0, 0};
            }
        }
    }
    if (move) {
        const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
        if (horizontal)
            Doc->PushFlag(KeyFlag::KeystrokeScrolling);
        Doc->MoveCursorTo(target, mode, key);
        if (horizontal)
            Doc->PopFlag();
    }
    if (key != VK_PRIOR && key != VK_NEXT)
        PageKeyRect = RECT{};
    editing::RecordEditPosition(*Doc, Doc->cursor);
    SetFlags(DocFlag::ShiftExtend, false);
    GetDocWindowServices().PrepareForCommand();
    return true;
}

// The moving corner of a whole-cell selection goes one column or row; the cells between the
// corners' column band become the selection. Past the table's first or last row the selection
// leaves the table.
bool TDocForm::ExtendByCells(WORD key) {
    model::TDoc& doc = *Doc;
    const int anchorCell = doc.anchor.paragraph;
    int moving = doc.cursor.paragraph;
    // After Shift+Right took a cell's end the caret stands at the start of the cell after it:
    // the moving corner is the last selected cell.
    if (!doc.IsInSelection(doc.cursor) && PlaceBefore(doc.anchor, doc.cursor))
        moving = doc.selection->Last().end.paragraph;
    model::DocRange cell{};
    doc.GetCellRange(moving, cell);
    moving = cell.start.paragraph;
    model::DocRange table{};
    doc.GetTableRange(anchorCell, table);
    model::DocRange movingTable{};
    doc.GetTableRange(moving, movingTable);
    if (!SamePlace(table.start, movingTable.start))
        return false;
    const int column = doc.GetCellIndex(moving);
    if (key == VK_LEFT || key == VK_RIGHT) {
        const int next = column + (key == VK_RIGHT ? 1 : -1);
        const model::TTableRow* row = doc.GetRowProps(moving);
        if (next < 0 || !row || next >= row->CellCount())
            return true;
        // Cells are counted from the row's first.
        model::DocRange rowRange{}, target{};
        doc.GetRowRange(moving, rowRange);
        doc.GetNthCellRange(rowRange.start.paragraph, next, target);
        moving = target.start.paragraph;
    } else {
        model::DocRange row{};
        doc.GetRowRange(moving, row);
        const int beyond = key == VK_UP ? row.start.paragraph - 1 : row.end.paragraph + (row.end.offset > 0 ? 1 : 0);
        if (beyond < table.start.paragraph || beyond < 0 || beyond >= doc.ParagraphCount() || !doc.IsInTable(beyond) ||
            beyond > table.end.paragraph) {
            // Out of the table: the selection reaches the paragraph before or after it.
            const int outside = key == VK_UP ? table.start.paragraph - 1 : beyond;
            if (outside < 0 || outside >= doc.ParagraphCount())
                return true;
            doc.MoveCursorTo(model::DocPosition{outside, 0, 0, 0}, 0, key);
            return true;
        }
        // The row above is reached by its row-end mark; its cells count from its first.
        model::DocRange beyondRow{}, target{};
        doc.GetRowRange(beyond, beyondRow);
        doc.GetNthCellRange(beyondRow.start.paragraph, std::max(0, column), target);
        moving = target.start.paragraph;
    }
    std::int32_t left1 = 0, right1 = 0, left2 = 0, right2 = 0;
    doc.GetCellExtent(anchorCell, left1, right1);
    doc.GetCellExtent(moving, left2, right2);
    model::DocRange rows{};
    model::DocRange first{}, last{};
    doc.GetRowRange(std::min(anchorCell, moving), first);
    doc.GetRowRange(std::max(anchorCell, moving), last);
    rows = model::DocRange{first.start, last.end};
    model::TCompoundFragment* cells = model::AcquireFragment();
    doc.GetColumnBandCells(rows, model::kNoLevelFilter, std::min(left1, left2), std::max(right1, right2), 0, *cells);
    if (!model::IsFragmentEmpty(cells)) {
        doc.selection->Assign(*cells);
        doc.ValidateSelection();
        doc.SelectionChanged();
        doc.Repaint();
        doc.MoveCursorTo(model::DocPosition{moving, 0, 0, 0}, 2, key);
    }
    model::ReleaseFragment(cells);
    return true;
}

// ---- Key-down and key-up messages ------------------------------------------------------------

void TDocForm::KeyDownMessage(WORD key) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.KeysSuspended())
        return;
    if (key < 32 && !IsModifierKey(key))
        ++KeyDownCount;
    if (key != VK_CONTROL)
        services.CtrlTapTick() = 0;
    if (!IsUsable() || services.CustomizeMode())
        return;
    if (key == VK_CONTROL) {
        if (HasFlag(DocFlag::DraggingText) && HasFlag(DocFlag::DropCaretShown)) {
            // Ctrl pressed while dragging text: the drop copies, and pointer and status say so.
            SetFlags(DocFlag::DragCopies, true);
            ShowTextDragKind(true);
        }
    } else if (key == VK_ESCAPE) {
        if (!HasFlag(DocFlag::EscAfterCancel)) {
            if (Doc->caret.editedShape)
                services.ExecuteCommand(15088);
            else if (services.ShownPopup())
                services.CancelPopup();
            else if (Doc->IsMouseDragActive())
                SendMessageW(Handle(), WM_CANCELMODE, 0, 0);
            // Print preview keeps a tool of its own (the magnifier): it is part of the preview,
            // and Escape leaves the preview rather than only putting that tool down.
            else if (services.MouseTool() != 0 && !Doc->printPreview)
                services.ExecuteCommand(kNormalMouseTool);
            else if (services.FullScreen())
                services.ExecuteCommand(7000);
            else if (Doc->printPreview)
                services.ExecuteCommand(290);
        }
        editing::EndMultiSelectionOvertype(*Doc);
        UpdateCaretWanted();
        SetFlags(DocFlag::EscAfterCancel, false);
    }
}

void TDocForm::KeyUpMessage(WORD key) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.KeysSuspended())
        return;
    KeyDownCount = 0;
    NudgeStartTick = 0;
    std::uint32_t& tick = services.CtrlTapTick();
    int& count = services.CtrlTapCount();
    if (key != VK_CONTROL)
        tick = 0;
    if (!IsUsable() || key != VK_CONTROL)
        return;
    if (HasFlag(DocFlag::DraggingText)) {
        SetFlags(DocFlag::DragCopies, false);
        ShowTextDragKind(true);
        return;
    }
    const bool otherModifier = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0;
    if (Doc->IsEditingHeaderFooter() || otherModifier || services.FastNavigationOff() || GetCapture()) {
        tick = 0;
        return;
    }
    const std::uint32_t now = GetTickCount();
    if (tick == 0 || now - tick > static_cast<std::uint32_t>(GetDoubleClickTime())) {
        tick = now;
        count = 1;
    } else if (count < 2) {
        tick = now;
        ++count;
    } else {
        tick = 0;
        services.ShowFastNavigation();
    }
}

// ---- Selection helpers -----------------------------------------------------------------------------

void TDocForm::PlaceCursorAt(model::DocPosition position) {
    while (position.paragraph > 0 && Doc->IsHiddenParagraph(position.paragraph)) {
        --position.paragraph;
        position.offset = Doc->ParLength(position.paragraph);
    }
    Doc->PushFlag(KeyFlag::NoCaretUpdate);
    Doc->EnsurePositionLaidOut(position, false);
    if (!SamePlace(position, Doc->cursor) || position.line != Doc->cursor.line)
        Doc->PlaceCursor(position, 0);
    Doc->PopFlag();
}

void TDocForm::ExtendSelectionTo(model::DocPosition position, bool addRange) {
    if (Doc->HasSelection())
        editing::ForgetEditPositionsIn(*Doc, *Doc->selection);
    int flags = 0;
    if (addRange) {
        // Ctrl pressed during the drag: what was selected stays beside the range being added.
        if (model::IsFragmentEmpty(Doc->savedSelection))
            Doc->SaveSelectionForAdd();
        flags = 4;
    }
    const model::DocPosition anchor = Doc->anchor;
    const bool wordWise = GetDocWindowServices().SelectWholeWords() || SelectionUnit == 4;
    if (wordWise) {
        // Edges at paragraph ends: a start at a paragraph's end begins the next one, an end at
        // offset 0 of a later paragraph ends the one before.
        auto normaliseStart = [&](model::DocPosition p) {
            if (p.offset >= Doc->ParLength(p.paragraph) && p.paragraph + 1 < Doc->ParagraphCount() &&
                !Doc->IsInTable(p.paragraph))
                p = model::DocPosition{p.paragraph + 1, 0, 0, 0};
            return p;
        };
        auto normaliseEnd = [&](model::DocPosition p, const model::DocPosition& start) {
            if (p.offset == 0 && p.paragraph > start.paragraph && !Doc->IsInTable(p.paragraph - 1))
                p = model::DocPosition{p.paragraph - 1, Doc->ParLength(p.paragraph - 1), 0, 0};
            return p;
        };
        auto wordAt = [&](const model::DocPosition& p, model::DocPosition& start, model::DocPosition& end) {
            model::TextSpan span{};
            Doc->GetWordAt(p, span);
            start = span.position;
            end = model::DocPosition{span.position.paragraph, span.position.offset + span.length, 0, 0};
            if (span.length <= 0 || span.position.paragraph != p.paragraph || p.offset < start.offset || p.offset > end.offset)
                start = end = p;
        };
        model::DocPosition anchorStart{}, anchorEnd{}, pointerStart{}, pointerEnd{};
        if (SelectionUnit == 4) {
            anchorStart = DoubleClickWord.start;
            anchorEnd = DoubleClickWord.end;
        } else {
            wordAt(anchor, anchorStart, anchorEnd);
        }
        wordAt(position, pointerStart, pointerEnd);
        model::DocPosition start{}, end{};
        if (!SamePlace(wordAnchor_, anchor) || wordAnchor_.paragraph != anchor.paragraph) {
            wordAnchor_ = anchor;
            leftAnchorWord_ = false;
        }
        const bool insideAnchorWord = !PlaceBefore(position, anchorStart) && !PlaceBefore(anchorEnd, position) &&
                                      !SamePlace(anchorStart, anchorEnd);
        if (!insideAnchorWord)
            leftAnchorWord_ = true;
        if (SelectionUnit != 4 && insideAnchorWord && leftAnchorWord_) {
            // Back over the press word after leaving it: the word stays selected whole.
            start = anchorStart;
            end = anchorEnd;
        } else if (SelectionUnit != 4 && insideAnchorWord) {
            // Inside the anchor's word: by characters.
            start = PlaceBefore(position, anchor) ? position : anchor;
            end = PlaceBefore(position, anchor) ? anchor : position;
        } else {
            start = PlaceBefore(pointerStart, anchorStart) ? pointerStart : anchorStart;
            end = PlaceBefore(anchorEnd, pointerEnd) ? pointerEnd : anchorEnd;
        }
        start = normaliseStart(start);
        end = normaliseEnd(end, start);
        const bool several = Doc->selection->Count() > 1;
        model::DocRange current = Doc->HasSelection() ? Doc->selection->GetRange(0) : model::DocRange{Doc->cursor, Doc->cursor};
        if (several || addRange || !SamePlace(current.start, start) || !SamePlace(current.end, end)) {
            Doc->SetSelection(start.paragraph, start.offset, flags, end.offset, end.paragraph);
            if (Doc->HasSelection())
                PlaceCursorAt(PlaceBefore(position, anchor) ? start : end);
            else
                PlaceCursorAt(position);
        }
        Doc->anchor = anchor;
    } else {
        const bool forward = !PlaceBefore(position, anchor);
        const model::DocPosition& start = forward ? anchor : position;
        const model::DocPosition& end = forward ? position : anchor;
        Doc->SetSelection(start.paragraph, start.offset, flags, end.offset, end.paragraph);
        Doc->anchor = anchor;
        PlaceCursorAt(Doc->HasSelection() ? position : anchor);
    }
    editing::RecordEditPosition(*Doc, Doc->cursor);
}

// ---- Shape keys -----------------------------------------------------------------------------------

namespace {

constexpr int kMinShapeSize = 360, kMaxShapeSize = 31680;

model::TShape* ShapeOf(std::uint32_t handle) {
    return model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
}

// Moves a shape in page view by delta twips across (or down). A position given by an alignment
// becomes an absolute one that starts where the shape is shown, so the shape steps from there
// instead of jumping to its stored offset; the other direction keeps its own setting.
void MoveShapeBy(model::TShape& shape, model::TShapeProps& props, bool horizontal, int delta) {
    const int align = horizontal ? model::spPosH : model::spPosV;
    model::TShapePlacement place;
    if (props.GetProp(align) == 0 || !layout::GetShapePlacement(shape, place)) {
        OffsetRect(&props.rect, horizontal ? delta : 0, horizontal ? 0 : delta);
        props.SetProp(align, 0);
        return;
    }
    const model::TShapeProps saved = shape.Props();
    shape.Props() = props;
    RECT placed = model::ResolveShapeRect(shape, props.rect, place);
    OffsetRect(&placed, horizontal ? delta : 0, horizontal ? 0 : delta);
    const RECT relative = model::RelativizeShapeRect(shape, placed, place);
    model::TShapeProps moved = shape.Props();
    shape.Props() = saved;
    // The placement along the other axis stays as it was.
    const std::array<int, 2> kept = horizontal ? std::array<int, 2>{model::spPosV, model::spPosRelV}
                                               : std::array<int, 2>{model::spPosH, model::spPosRelH};
    for (const int id : kept) {
        if (props.HasProp(id))
            moved.SetProp(id, props.GetProp(id));
        else
            moved.RemoveProp(id);
    }
    moved.rect = props.rect;
    if (horizontal) {
        moved.rect.left = relative.left;
        moved.rect.right = relative.right;
    } else {
        moved.rect.top = relative.top;
        moved.rect.bottom = relative.bottom;
    }
    props = moved;
}

}  // namespace

void TDocForm::NudgeShapes(WORD key, bool shift) {
    const std::uint32_t now = GetTickCount();
    if (!NudgeStartTick)
        NudgeStartTick = now;
    const int step = now - NudgeStartTick > 2000 ? 160 : 20;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    const bool pageView = Doc->viewMode == model::ViewMode::PrintLayout;
    for (std::uint32_t handle : Doc->selectedShapes) {
        model::TShape* shape = ShapeOf(handle);
        if (!shape)
            continue;
        model::TShapeProps props = shape->Props();
        RECT& r = props.rect;
        if (shift) {
            // Right and Up grow the shape about its centre, Left and Down shrink it.
            const int sign = key == VK_RIGHT || key == VK_UP ? 1 : -1;
            const int width = r.right - r.left, height = r.bottom - r.top;
            const int dh = 2 * step * sign;
            const int dw = height > 0 ? 2 * static_cast<int>(std::lround(static_cast<double>(step) * width / height)) * sign : dh;
            const int newWidth = width + dw, newHeight = height + dh;
            if (newWidth >= kMinShapeSize && newWidth <= kMaxShapeSize && newHeight >= kMinShapeSize &&
                newHeight <= kMaxShapeSize)
                r = RECT{r.left - dw / 2, r.top - dh / 2, r.left - dw / 2 + newWidth, r.top - dh / 2 + newHeight};
        } else if (!pageView) {
            // Without pages the horizontal alignment steps between left, centre and right.
            if (key == VK_LEFT || key == VK_RIGHT) {
                // An absolute position shows at the nearest of the three: the step starts there.
                int alignment = props.GetProp(model::spPosH);
                if (alignment < 1 || alignment > 3)
                    alignment = shape->effectiveAlignment >= 1 && shape->effectiveAlignment <= 3 ? shape->effectiveAlignment : 1;
                props.SetProp(model::spPosH, std::clamp(alignment + (key == VK_RIGHT ? 1 : -1), 1, 3));
            }
        } else {
            MoveShapeBy(*shape, props, key == VK_LEFT || key == VK_RIGHT, key == VK_LEFT || key == VK_UP ? -step : step);
        }
        arguments.shapes.push_back(shape);
        arguments.data.properties.push_back(props);
    }
    if (!arguments.shapes.empty())
        Doc->PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

void TDocForm::SelectNextShape(bool backwards) {
    Doc->CompletePagination();
    model::DocRange editable{};
    Doc->GetEditableRange(editable);
    struct Entry {
        model::TShape* shape;
        int paragraph, offset, z;
    };
    std::vector<Entry> shapes;
    for (int i = 0; i < Doc->shapes.Count(); ++i) {
        model::TShape* shape = ShapeOf(static_cast<std::uint32_t>(Doc->shapes.GetInt(i)));
        if (!shape || (shape->flags & model::kShapeExcluded) || shape->Props().wrapMode == model::wmInline ||
            !shape->anchorParagraph)
            continue;
        const int paragraph = shape->anchorParagraph->index;
        if (paragraph < editable.start.paragraph || paragraph > editable.end.paragraph)
            continue;
        model::DocPosition at{paragraph, 0, 0, 0};
        editing::ShapeAnchorPosition(*Doc, *shape, at);
        shapes.push_back(Entry{shape, paragraph, at.offset, shape->Props().zOrder});
    }
    if (shapes.empty())
        return;
    std::stable_sort(shapes.begin(), shapes.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.paragraph, a.offset, a.z) < std::tie(b.paragraph, b.offset, b.z);
    });
    if (backwards)
        std::reverse(shapes.begin(), shapes.end());
    const std::uint32_t current = Doc->selectedShapes.front();
    std::size_t index = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].shape->Handle() == current)
            index = (i + 1) % shapes.size();  // after the last, round from the other end
    model::TShape* next = shapes[index].shape;
    Doc->selectedShapes.assign(1, next->Handle());
    if (next->anchorParagraph->index != Doc->cursor.paragraph) {
        Doc->PushFlag(18);  // the shape selection stays
        Doc->SetCursor(next->anchorParagraph->index, shapes[index].offset, 0, 0);
        Doc->PopFlag();
    }
    // The shape comes into view, centred along the direction it lay outside it.
    if (const RECT r = SelectedShapeCanvasRect(next->Handle()); !IsRectEmpty(&r)) {
        auto into = [](int position, int size, int low, int high) {
            if (low >= position && high <= position + size)
                return position;
            return high - low >= size ? low : low - (size - (high - low)) / 2;
        };
        const POINT before = Doc->scroll;
        const int x = into(before.x, TextAreaWidth, r.left, r.right);
        const int y = into(before.y, TextAreaHeight, r.top, r.bottom);
        if (x != before.x || y != before.y) {
            Doc->ScrollTo(std::max(0, x), std::max(0, y));
            if (Doc->scroll.x != before.x || Doc->scroll.y != before.y)
                model::GetDocumentServices().ViewScrolled(*Doc);
        }
    }
    Doc->Repaint();
}

// ---- Column blocks ---------------------------------------------------------------------------------

bool TDocForm::SameCellAsAnchor(int paragraph) const {
    const bool anchorInTable = Doc->IsInTable(BlockAnchor.paragraph), inTable = Doc->IsInTable(paragraph);
    if (!anchorInTable && !inTable)
        return true;
    if (anchorInTable != inTable)
        return false;
    model::DocRange a{}, b{};
    Doc->GetCellRange(BlockAnchor.paragraph, a);
    Doc->GetCellRange(paragraph, b);
    return SamePlace(a.start, b.start) && SamePlace(a.end, b.end);
}

void TDocForm::BeginColumnBlock(model::DocPosition anchor) {
    Doc->EnsurePositionLaidOut(anchor, false);
    BlockAnchor = anchor;
    BlockCorner = model::DocPosition{-1, 0, 0, 0};
    XSpan[0] = XSpan[1] = 0;
    EmptyBlockRows.clear();
}

void TDocForm::UpdateColumnBlock(model::DocPosition corner) {
    Doc->EnsurePositionLaidOut(corner, false);
    if (SamePlace(corner, BlockCorner) && corner.line == BlockCorner.line)
        return;
    BlockCorner = corner;
    const bool anchorFirst = !PlaceBefore(corner, BlockAnchor);
    const model::DocPosition& first = anchorFirst ? BlockAnchor : corner;
    const model::DocPosition& last = anchorFirst ? corner : BlockAnchor;
    // The horizontal edges come from the two corners' lines.
    // On a right-to-left line a corner stands where its caret is shown.
    auto cornerX = [&](const model::DocPosition& at) {
        layout::TLine* line = at.line >= 0 ? layout::LineAt(*Doc->Paragraph(at.paragraph), at.line) : nullptr;
        if (!line)
            return 0;
        const int offset = std::clamp(at.offset - line->CharOffset, 0, line->CharCount);
        return layout::LineIsReordered(*line) ? layout::LaidOutVisualLine(*line).CaretX(offset) : line->X(offset);
    };
    XSpan[0] = std::min(cornerX(BlockAnchor), cornerX(corner));
    XSpan[1] = std::max(cornerX(BlockAnchor), cornerX(corner));

    EmptyBlockRows.clear();
    std::vector<model::DocRange> ranges;
    for (int p = first.paragraph; p <= last.paragraph; ++p) {
        if (Doc->IsHiddenParagraph(p) || !SameCellAsAnchor(p))
            continue;
        model::TPar& par = *Doc->Paragraph(p);
        if (par.LineCount() == 0) {
            model::DocPosition start{p, 0, 0, 0};
            Doc->EnsurePositionLaidOut(start, false);
        }
        const int from = p == first.paragraph ? std::max(0, first.line) : 0;
        const int to = p == last.paragraph ? std::max(0, last.line) : par.LineCount() - 1;
        for (int i = from; i <= to && i < par.LineCount(); ++i) {
            layout::TLine* line = layout::LineAt(par, i);
            // A row across right-to-left text may hold several stored pieces.
            const std::vector<std::pair<int, int>> pieces =
                line ? layout::CharRangesInXSpan(*line, XSpan[0], XSpan[1]) : std::vector<std::pair<int, int>>{};
            for (const auto& [a, b] : pieces)
                ranges.push_back(model::DocRange{{p, line->CharOffset + a, 0, 0}, {p, line->CharOffset + b + 1, 0, 0}});
            if (pieces.empty())
                EmptyBlockRows.push_back(static_cast<int>(ranges.size()) - 1);
        }
    }
    model::TCompoundFragment& selection = *Doc->selection;
    if (ranges.empty()) {
        selection.SetSingleRange(BlockAnchor.paragraph, BlockAnchor.offset, BlockAnchor.paragraph, BlockAnchor.offset);
        selection.ColumnBlock = 0;
    } else {
        selection.SetCount(static_cast<int>(ranges.size()));
        for (std::size_t i = 0; i < ranges.size(); ++i)
            selection.GetRange(static_cast<int>(i)) = ranges[i];
        selection.ColumnBlock = ranges.size() > 1 ? 1 : 0;
    }
    Doc->SelectionChanged();
    GetDocWindowServices().InvalidateUI();
    Doc->Repaint();
}

}  // namespace docwindow
