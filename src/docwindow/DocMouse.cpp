// The left mouse button of the document window: presses, double and third clicks and releases
// by the spot the hit test reports; selections dragged by characters, words, lines and
// paragraphs; the auto-scroll check; and dragging the selected text to a new place. Pressing,
// dragging and dropping shapes, pictures, wrap points and anchors is in DocShapeMouse.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/SplitPanes.h"
#include "editing/EditPositions.h"
#include "editing/fields/FieldIndex.h"
#include "editing/EditingEntry.h"
#include "editing/Hyperlinks.h"
#include "editing/shapes/ShapeFormatting.h"
#include "files/DocOpen.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/ViewState.h"
#include "platform/Gdi.h"
#include "editing/tables/TableSelection.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "editing/Typing.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

// Written into PressPoint.x once a press has turned into a drag, after which PastDragThreshold
// answers true without measuring again. It is the smallest 32-bit integer, far outside any screen
// coordinate.
constexpr std::int32_t kNoPress = static_cast<std::int32_t>(0x80000000u);
// In pixels, per axis. One pixel of jitter between press and release still counts as a click, two
// make a drag; MouseMoveMessage uses the same distance to forget a double click.
constexpr int kDragThreshold = 2;
// Width in pixels of the band along the inner edge of TextArea in which a drag scrolls the view.
constexpr int kDocMouseAutoScrollMargin = 16;
// Pushed around caret placements that belong to a selection or a drop caret. A PushFlag needs its
// PopFlag on the same path, or the flag stays set after the mouse message.
constexpr int kDocMouseNoCaretUpdate = 39;
constexpr int kDocMouseMouseTempFlag = 9;
// How far inside the other pane of a split window (pixels at 96 per inch) a text drag moves
// over to it.
constexpr int kOtherPaneReach = 40;

constexpr int kFistCursor = 18;
constexpr int kDragTextCursor = 8, kDupTextCursor = 12, kBrushArrowCursor = 15, kHighlightArrowCursor = 23,
              kFontColorArrowCursor = 27;

constexpr int kClickSound = 13000, kDoubleClickSound = 13100, kDragStartSound = 10000, kDropSound = 10020;
// The first value goes with a drop in any case; DropSelectedText adds at most one of the other
// two, and that under smart cut and paste.
constexpr int kDropFlags = 0x0102, kDropWholeWords = 0x0040, kDropSeveralRanges = 0x0080;

// The screen rectangle the pointer is kept in while Easy Hand pans: the points for which the
// scroll position (origin + press - point) stays within its limits, inside the work area.
RECT PanningConfinement(const model::TDoc& doc, POINT origin, POINT press) {
    constexpr int kFar = 1 << 28;
    // Probing with points far beyond any document makes ClampScrollPos return the limits
    // themselves. 1 << 28 still leaves room in 32 bits for the sums below.
    const POINT low = doc.ClampScrollPos(POINT{-kFar, -kFar}), high = doc.ClampScrollPos(POINT{kFar, kFar});
    // Solving scroll = origin + press - point for the point turns the limits round: the highest
    // scroll gives the left edge, the lowest the right. With origin 100, press 500 and limits 0 to
    // 300, left is 300 and right 601; the 1 is added because a RECT excludes its right and bottom
    // edge.
    RECT reach{press.x + origin.x - high.x, press.y + origin.y - high.y, press.x + origin.x - low.x + 1,
               press.y + origin.y - low.y + 1};
    RECT work{};
    // A failed call or an empty work area leaves the rectangle uncut. Cutting can leave it empty
    // when the two do not meet, so the caller tests for that before it confines the pointer.
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left && work.bottom > work.top) {
        reach.left = std::max(reach.left, work.left);
        reach.top = std::max(reach.top, work.top);
        reach.right = std::min(reach.right, work.right);
        reach.bottom = std::min(reach.bottom, work.bottom);
    }
    return reach;
}

// Mouse messages carry Shift and Ctrl in their key bits but not Alt, so its state is asked
// separately. The high bit of GetKeyState means down, which makes the short negative.
bool AltDown() { return GetKeyState(VK_MENU) < 0; }

// What a note cannot hold: a section, column or page break, or a note's reference mark.
bool RangeHoldsBreakOrNoteMark(model::TDoc& doc, const model::DocRange& range) {
    // The end offset is exclusive. From paragraph 3 offset 5 to paragraph 5 offset 2, the scan
    // covers paragraph 3 from 5 on, the whole of 4, and offsets 0 and 1 of 5. Offsets are held to
    // the paragraph's length, so a range reaching past it reads nothing outside the text.
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
        const std::uint8_t* text = doc.Paragraph(p)->PlainText().Data();
        const int length = doc.ParLength(p);
        const int from = std::max(p == range.start.paragraph ? range.start.offset : 0, 0);
        const int to = std::min(p == range.end.paragraph ? range.end.offset : length, length);
        for (int i = from; i < to; ++i)
            switch (text[i]) {
            case model::CharCode::SectionBreak: case model::CharCode::ColumnBreak:
            case model::CharCode::PageBreak: case model::CharCode::NoteNumber:
                return true;
            default:
                break;
            }
    }
    return false;
}

// The keys of a mouse message with nothing but the left button and the named keys down.
bool Only(WPARAM keys, WPARAM wanted) {
    // The comparison is exact, so Ctrl and Shift held together match neither a Ctrl nor a Shift
    // press. The caller has to include MK_LBUTTON in the wanted keys.
    return (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) == wanted && !AltDown();
}

// The halves are signed: with the mouse captured the pointer can be left of or above the client
// area, and 0xFFFB has to read as -5, not 65531.
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// The line of a position: its first and last offset.
void LineSpan(model::TDoc& doc, const model::DocPosition& at, model::DocPosition& start, model::DocPosition& end) {
    model::DocPosition p = at;
    const layout::TLine* line = nullptr;
    // A line number already in the position is tried first. With line -1, or when no such line is
    // found, the paragraph is laid out and the lookup repeated.
    if (p.line >= 0)
        line = layout::LineAt(*doc.Paragraph(p.paragraph), p.line);
    if (!line && doc.EnsurePositionLaidOut(p, false))
        line = layout::LineAt(*doc.Paragraph(p.paragraph), p.line);
    // Without a laid-out line the whole paragraph stands for the line, so callers get a usable
    // range in any case.
    if (!line) {
        start = model::DocPosition{at.paragraph, 0, 0, 0};
        end = model::DocPosition{at.paragraph, doc.ParLength(at.paragraph), 0, 0};
        return;
    }
    start = model::DocPosition{at.paragraph, line->CharOffset, 0, 0};
    end = model::DocPosition{at.paragraph, std::min(doc.ParLength(at.paragraph), line->CharOffset + line->CharCount), 0, 0};
}

// Gives the word at a position, or an empty span at the position itself when there is none.
// Callers recognise the second case by start and end being the same place.
void WordSpan(model::TDoc& doc, const model::DocPosition& at, model::DocPosition& start, model::DocPosition& end) {
    model::TextSpan span{};
    doc.GetWordAt(at, span);
    // The end of the word still belongs to it: a word at offset 4 with length 3 is accepted for
    // offsets 4 to 7. A span in another paragraph, or one that does not touch the position, counts
    // as no word.
    if (span.length <= 0 || span.position.paragraph != at.paragraph || at.offset < span.position.offset ||
        at.offset > span.position.offset + span.length) {
        start = end = model::DocPosition{at.paragraph, at.offset, 0, 0};
        return;
    }
    start = model::DocPosition{at.paragraph, span.position.offset, 0, 0};
    end = model::DocPosition{at.paragraph, span.position.offset + span.length, 0, 0};
}

// The hyperlink a click may follow: a HYPERLINK field, or a page or note reference with the
// hyperlink switch (a "\\h" inside a quoted argument is none).
model::TField* LinkUnder(const HitInfo& hit) {
    // PressText asks this to arm a click on a link and LeftButtonUp asks it again to follow one,
    // so both agree on what a link is. A HYPERLINK field wins over another field at the same spot.
    if (hit.Hyperlink)
        return hit.Hyperlink;
    if (hit.Field && model::FieldHasHyperlinkSwitch(*hit.Field))
        return hit.Field;
    return nullptr;
}

}  // namespace

// A tick of 0 means that no double click is remembered. The subtraction is unsigned and so
// survives the tick count wrapping round: from 0xFFFFFFF0 to 0x10 it gives 32 milliseconds.
bool TDocForm::IsThirdClick() const {
    return DoubleClickTick != 0 && GetTickCount() - DoubleClickTick <= static_cast<std::uint32_t>(GetDoubleClickTime());
}

// Sets one range and puts the caret at cursorAt, usually one of its ends. With add the range joins
// the others; a press that adds calls SaveSelectionForAdd beforehand. doc.anchor is not assigned
// here, so callers that go on with a drag set it afterwards.
void TDocForm::SelectRange(const model::DocPosition& start, const model::DocPosition& end, bool add,
                           const model::DocPosition& cursorAt) {
    Doc->SetSelection(start.paragraph, start.offset, add ? 4 : 0, end.offset, end.paragraph);
    model::DocPosition at = cursorAt;
    // The line number handed in may be missing or out of date, so it is dropped and found anew by
    // laying out the position before the caret is placed.
    at.line = -1;
    Doc->EnsurePositionLaidOut(at, false);
    Doc->PushFlag(kDocMouseNoCaretUpdate);
    Doc->PlaceCursor(at, 0);
    Doc->PopFlag();
}

// Both paragraphs are taken from offset 0 to their full length. cursorAtStart puts the caret at
// the top, for a drag that runs upwards.
void TDocForm::SelectParagraphs(int first, int last, bool add, bool cursorAtStart) {
    const model::DocPosition start{first, 0, 0, 0}, end{last, Doc->ParLength(last), 0, 0};
    SelectRange(start, end, add, cursorAtStart ? start : end);
}

// While a header or footer is edited, SelectAll decides the extent; otherwise the range comes from
// the paragraph's story. The max keeps the last paragraph from lying before the first.
void TDocForm::SelectStoryAt(int paragraph) {
    const int story = Doc->GetStoryOfParagraph(paragraph);
    if (Doc->IsEditingHeaderFooter()) {
        Doc->SelectAll();
        return;
    }
    const int first = Doc->GetStoryStart(story), last = std::max(first, Doc->GetStoryEnd(story));
    SelectParagraphs(first, last, false, false);
}

// Starts a drag that ExtendMouseSelection continues by unit: 0 characters, 1 words, 2 lines, 3
// paragraphs, 4 the word of a double click, 5 cells, 6 columns, 7 rows. The capture keeps moves
// and the release coming when the pointer leaves the window. Units 5 to 7 also need StartCell.
void TDocForm::BeginMouseSelection(std::uint8_t unit) {
    SelectionUnit = unit;
    SetFlags(DocFlag::MouseSelecting, true);
    if (HasWindow())
        SetCapture(Handle());
}

// Keeps the press in screen coordinates together with the scroll position at that moment.
// MouseMoveMessage works out each new position from these two and not from the previous move, so
// rounding or clamping does not add up over a long drag.
void TDocForm::BeginPanning(int x, int y) {
    PressPoint = ClientToScreenPoint(POINT{x, y});
    SetFlags(DocFlag::Panning, true);
    PanOrigin = Doc->scroll;
    SetPointer(kFistCursor);
    if (HasWindow())
        SetCapture(Handle());
    GetDocWindowServices().PlayEventSound(kPanStartSound);
}

// Sends the press where the mouse tool wants it: 1 pans, 3 magnifies, 6 picks up a format, the
// others go to PressText. The state a press leaves for later messages, such as PressPoint and
// ThirdClick, is set before that, because the code below reads it.
void TDocForm::LeftButtonDown(int x, int y, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    doc.multiSelectionOvertype = 0;
    // A click ends a series of find operations: the next one starts from here.
    ForgetSearchOrigin(doc);
    // Stays pushed for the whole press. PressText has many early returns, but all of them come
    // back here, so the PopFlag at the end matches.
    doc.PushFlag(kDocMouseMouseTempFlag);
    if (doc.highlight.state != 0)
        doc.EndTemporaryHighlight();
    if (HasWindow() && GetFocus() != Handle())
        SetFocus(Handle());
    PressPoint = ClientToScreenPoint(POINT{x, y});
    // Decided once per press and stored, so that PressText and PressTableStrip see the same answer
    // however long the work between takes.
    ThirdClick = IsThirdClick();
    leftAnchorWord_ = false;
    wordAnchor_ = model::DocPosition{-1, 0, 0, 0};
    const int tool = services.MouseTool();

    if (tool == 1) {
        BeginPanning(x, y);
    } else if (tool == 3 || tool == 6) {
        // Tool 6 switches back to the normal tool when a format was picked; a press where there is
        // no caret position, or a failed pick, leaves the tool as it is.
        HitInfo hit;
        HitTest(x, y, hit, 0);
        if (tool == 3)
            services.Magnify(doc, hit, POINT{x, y}, keys, true);
        else if (hit.HasCaretPos() && services.PickFormat(doc, hit.CaretPos))
            services.ExecuteCommand(kNormalMouseTool);
    } else {
        PressText(x, y, keys, tool);
    }
    doc.PopFlag();
    editing::RecordEditPosition(doc, doc.cursor);
}

// The tests run in order of precedence and the first match takes the press: wrap points, the
// anchor icon, table marks and borders, table strips, shapes, and last the text. From the line
// that fetches CaretPos on, the hit is known to have a place in the text.
void TDocForm::PressText(int x, int y, WPARAM keys, int tool) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    HitInfo hit;
    HitTest(x, y, hit, 0);
    if (hit.WrapPoint >= 0 || hit.WrapEdge > 0) {
        PressWrapPoint(hit, keys);
        return;
    }
    if (hit.OnAnchorIcon) {
        BeginAnchorMove();
        return;
    }
    // Insert marks, table handles and cell borders count only where no shape or shape handle is
    // under the pointer, so a shape lying over a table gets the press.
    if (!hit.FloatingShape && !hit.HandleShape) {
        if (hit.InsertMark.kind) {
            PressInsertMark(hit);
            return;
        }
        if (hit.OnTableMoveHandle || hit.OnTableResizeHandle || hit.CellBorder) {
            BeginTableDrag(hit, POINT{x, y});
            return;
        }
    }
    // The cell is part of the condition because PressTableStrip dereferences it without a test of
    // its own.
    const bool onStrip = (hit.OnCellStrip || hit.OnColumnStrip || hit.OnRowStrip) && hit.Cell;
    if (onStrip && (keys & (MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) == 0 && !AltDown()) {
        PressTableStrip(hit);
        return;
    }
    if (onStrip && Only(keys, MK_LBUTTON | MK_CONTROL) && !hit.OnListNumber && !LinkUnder(hit)) {
        // Ctrl on a strip adds its cells to a multiple selection, or takes them out.
        if (tool != 2 && tool != 4 && tool != 5)
            services.PlayEventSound(kClickSound);
        PressTableStrip(hit, true);
        DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
        UpdateCaret();
        return;
    }
    // A shape that already lies in the selection is not pressed by itself: the press goes on to
    // the text branches, where it can drag the whole selection.
    if ((hit.FloatingShape || hit.HandleShape) && !hit.InSelection) {
        PressShape(hit, keys);
        return;
    }
    // EnterHeaderFooterUnder changes which story is edited, so the press starts over with a fresh
    // hit test instead of reusing this one.
    if (!hit.HasCaretPos()) {
        // Another header or footer than the one being edited becomes the edited one, and the
        // press lands in it.
        if (EnterHeaderFooterUnder(hit))
            PressText(x, y, keys, tool);
        return;
    }
    const model::DocPosition at = hit.CaretPos;
    const bool ctrlOnly = Only(keys, MK_LBUTTON | MK_CONTROL);
    const bool shiftOnly = Only(keys, MK_LBUTTON | MK_SHIFT);
    // Excludes the right and middle buttons but lets Shift and Ctrl through, so the Alt test has
    // to rule those two out itself.
    const bool leftOnly = (keys & (MK_RBUTTON | MK_MBUTTON)) == 0;
    if (AltDown() && leftOnly && !(keys & (MK_SHIFT | MK_CONTROL)) && !doc.IsEditingHeaderFooter()) {
        // Alt-drag: a column block.
        PlaceCursorAt(at);
        doc.CollapseSelection(0);
        BeginColumnBlock(at);
        SetFlags(DocFlag::ColumnBlockSelecting, true);
        if (HasWindow())
            SetCapture(Handle());
        DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
        return;
    }
    // Tools 2, 4 and 5 act on the selection when the button comes up, and their presses make no
    // click sound.
    if (tool != 2 && tool != 4 && tool != 5)
        services.PlayEventSound(kClickSound);
    const bool hasSelection = doc.HasSelection();
    if (ctrlOnly && !hit.InSelection && !hit.OnListNumber && !LinkUnder(hit)) {
        // Ctrl+click adds to a multiple selection.
        if (hit.InSelectionBar) {
            if (hasSelection || !doc.selectedShapes.empty()) {
                // Has to come before SelectRange, which puts the new range in place; the saved
                // ranges are what the new one is added to.
                doc.SaveSelectionForAdd();
                model::DocPosition start{}, end{};
                LineSpan(doc, at, start, end);
                SelectRange(start, end, true, end);
                doc.anchor = start;
                BeginMouseSelection(2);
            } else {
                SelectStoryAt(at.paragraph);
            }
        } else if (hasSelection || !doc.selectedShapes.empty()) {
            doc.SaveSelectionForAdd();
            // An inline picture is one character of the text: at offset 12 its range runs from 12
            // to 13.
            if (hit.OnInlinePicture) {
                SelectRange(hit.SpanPos, model::DocPosition{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0}, true,
                            model::DocPosition{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0});
            } else {
                // The caret goes to the point, the selection stays, and a drag adds a range.
                doc.MoveCursorTo(at, 2, 0);
                // These lines prepare a character drag from the new point. AddingRanges keeps the
                // drag adding even if Ctrl is let go before the button.
                PressPosition = at;
                doc.anchor = at;
                BeginMouseSelection(0);
                AddingRanges = true;
            }
        } else if (hit.OnWebAddress) {
            // A web address written as text opens.
            doc.MoveCursorTo(at, 1, 0);
            std::u16string address;
            doc.GetRangeText(model::TextSpan{hit.WebAddress.start, hit.WebAddress.length}, 0, address);
            services.PlayEventSound(kOpenWebAddressSound);
            services.OpenWebAddress(address);
        } else {
            // With nothing selected, Ctrl+click takes the word under the point. DoubleClickWord
            // keeps it as the fixed part that a following drag by words grows from.
            model::DocPosition start{}, end{};
            WordSpan(doc, at, start, end);
            SelectRange(start, end, false, end);
            doc.anchor = start;
            DoubleClickWord = model::DocRange{start, end};
            BeginMouseSelection(1);
        }
    } else if (ctrlOnly && hit.InSelection && ThirdClick) {
        // The third click with Ctrl, on text already selected, widens the word taken by the double
        // click to its paragraph while the other ranges stay.
        doc.SaveSelectionForAdd();
        SelectParagraphs(at.paragraph, at.paragraph, true, false);
        doc.anchor = model::DocPosition{at.paragraph, 0, 0, 0};
        BeginMouseSelection(3);
        AddingRanges = true;
    } else if (ctrlOnly && hit.InSelection && hit.Cell && doc.IsCellSelection(*doc.selection)) {
        // Ctrl+click in a selected cell takes the cell out of the selection.
        const auto& cell = static_cast<const layout::TCellBox&>(*hit.Cell);
        // ToggleSelectedRanges compares cell by cell, so a click in a selected row takes out this
        // one cell and leaves its neighbours selected.
        ToggleSelectedRanges({editing::CellOf(doc, cell.CellRange.start.paragraph)});
    } else if (shiftOnly) {
        // Shift+click extends within the story being edited.
        model::DocRange story{};
        // Two tests guard the extension: the click has to lie in the range the caret's story
        // covers, and in the same story as the fixed end. That end is the anchor when something is
        // selected, else the caret. A click elsewhere changes nothing.
        doc.GetCursorStoryRange(story);
        const int anchorParagraph = hasSelection ? doc.anchor.paragraph : doc.cursor.paragraph;
        if (at.paragraph >= story.start.paragraph && at.paragraph <= story.end.paragraph &&
            doc.GetStoryOfParagraph(at.paragraph) == doc.GetStoryOfParagraph(anchorParagraph)) {
            // Without a selection the caret's present place becomes the fixed end; this has to
            // happen before ExtendSelectionTo moves the caret.
            if (!hasSelection)
                doc.anchor = doc.cursor;
            ExtendSelectionTo(at, false);
        }
    } else if (!hit.InSelectionBar || hit.FloatingShape) {
        // The link is not followed yet. LeftButtonUp follows it if the button comes up on the same
        // client pixel, so a drag that begins on a link can still select its text.
        if (!hasSelection && LinkUnder(hit)) {
            SetFlags(DocFlag::HyperlinkPending, true);
            HyperlinkPoint = POINT{x, y};
        }
        // A press on selected text leaves the selection standing for now, since it may start a
        // drag. The third click and picture handles are sorted out first.
        if (hit.InSelection) {
            if (ThirdClick) {
                SelectParagraphs(at.paragraph, at.paragraph, false, false);
                doc.anchor = model::DocPosition{at.paragraph, 0, 0, 0};
                BeginMouseSelection(3);
            } else if (hit.PictureHandle && hit.PictureShape) {
                BeginPictureResize(hit, POINT{x, y});
            } else if (services.DragAndDropEditing() || doc.selection->Count() > 1) {
                SetFlags(DocFlag::DraggingText, true);
                SetFlags(DocFlag::DragSoundPlayed, false);
                // Without Ctrl the press might be a plain click, so CollapsePending asks
                // LeftButtonUp to drop the selection unless DragTextMove clears the flag first.
                // With Ctrl the drag is marked as a copy instead.
                SetFlags((keys & MK_CONTROL) ? DocFlag::DragCopies : DocFlag::CollapsePending, true);
                DragStarted = false;
                doc.MoveCursorTo(at, 2, 0);
                DragPressCursor = doc.cursor;
                if (HasWindow())
                    SetCapture(Handle());
            } else {
                doc.MoveCursorTo(at, 1, 0);
            }
        } else if (hit.OnInlinePicture) {
            const model::DocPosition after{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0};
            SelectRange(hit.SpanPos, after, false, after);
            doc.anchor = hit.SpanPos;
            doc.ScrollToCaret(0);
        } else {
            Doc->PushFlag(kDocMouseNoCaretUpdate);
            doc.MoveCursorTo(at, 1, 0);
            Doc->PopFlag();
            // Two starting points are kept: the anchor takes the caret as MoveCursorTo left it,
            // PressPosition the place the hit test gave. ExtendMouseSelection uses the second
            // while the drag runs forward.
            doc.anchor = doc.cursor;
            PressPosition = at;
            BeginMouseSelection(0);
        }
    } else if (hit.OnCollapseMark && hit.HeadingPar) {
        doc.ToggleCollapsedHeading(model::DocPosition{hit.HeadingPar->index, 0, 0, 0}, hit.CaretPos.page);
    } else if (hit.OnListNumber && tool == 0) {
        // Ctrl toggles an item only while the selection is exactly the one made from ListItems.
        // Otherwise that list is out of date and is cleared, so the press starts a new one.
        const bool toggle = ctrlOnly && ListItemsActive();
        if (!toggle)
            ListItems.clear();
        SelectListItems(at.paragraph, ThirdClick ? 3 : 1, hit.InSelection && !toggle, toggle);
    } else if (ThirdClick) {
        SelectStoryAt(at.paragraph);
    } else {
        // The selection bar selects the line.
        model::DocPosition start{}, end{};
        LineSpan(doc, at, start, end);
        SelectRange(start, end, false, end);
        doc.anchor = start;
        BeginMouseSelection(2);
    }
    DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
    UpdateCaret();
}

// Tells whether the selection still consists of the paragraphs in ListItems, one range for each,
// in the same order. It fails as soon as another action has changed the selection. The end offset
// within the paragraph is not compared.
bool TDocForm::ListItemsActive() const {
    if (ListItems.empty() || !Doc || !Doc->HasSelection() || Doc->selection->Count() != static_cast<int>(ListItems.size()))
        return false;
    for (std::size_t i = 0; i < ListItems.size(); ++i) {
        const model::DocRange& r = Doc->selection->GetRange(static_cast<int>(i));
        if (r.start.paragraph != ListItems[i] || r.start.offset != 0 || r.end.paragraph != ListItems[i])
            return false;
    }
    return true;
}

// Works out a list of paragraph numbers and selects one range for each. toggle adds or removes the
// pressed item; count 1 takes that item or the listed paragraphs of the selection, count 2 and 3
// reach through the list. ListItems keeps the result for the next Ctrl press.
void TDocForm::SelectListItems(int paragraph, int count, bool inSelection, bool toggle) {
    model::TDoc& doc = *Doc;
    auto listOf = [&](int p) {
        return model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::List);
    };
    auto levelOf = [&](int p) {
        return model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::ListLevel);
    };
    const std::int32_t list = listOf(paragraph);
    std::vector<int> items = ListItems;
    // With items 4 and 7 held, a toggle on 7 leaves 4, and a further toggle on 4 leaves nothing,
    // which collapses the selection below.
    if (toggle) {
        const auto at = std::find(items.begin(), items.end(), paragraph);
        if (at != items.end())
            items.erase(at);
        else
            items.push_back(paragraph);
    } else if (count == 1) {
        items.clear();
        // The press counts as inside the selection when its paragraph lies in a non-empty range,
        // even if the caller said it did not. A selection that was itself made from ListItems is
        // left out of this.
        for (int i = 0; doc.HasSelection() && !ListItemsActive() && i < doc.selection->Count(); ++i) {
            const model::DocRange& r = doc.selection->GetRange(i);
            inSelection = inSelection || (paragraph >= r.start.paragraph && paragraph <= r.end.paragraph &&
                                          (r.start.paragraph != r.end.paragraph || r.start.offset != r.end.offset));
        }
        if (inSelection && doc.HasSelection()) {
            // The listed paragraphs of the selection the press lies in.
            for (int i = 0; i < doc.selection->Count(); ++i) {
                const model::DocRange& r = doc.selection->GetRange(i);
                // A range ending at offset 0 has not really reached its last paragraph. From
                // paragraph 4 offset 3 to paragraph 7 offset 0, paragraphs 4, 5 and 6 are looked
                // at and 7 is not; a range that lies in one paragraph keeps it.
                for (int p = r.start.paragraph; p <= r.end.paragraph; ++p)
                    if (listOf(p) != 0 && (p < r.end.paragraph || r.end.offset > 0 || p == r.start.paragraph))
                        items.push_back(p);
            }
        }
        if (items.empty())
            items.push_back(paragraph);
    } else if (list != 0) {
        // Every item of the story (or of the header or footer being edited) in the same list, at
        // the same level for count 2 in a bulleted list; numbered and outline lists take every
        // level for count 2 as well.
        const model::TAutoList* definition = model::ListFromHandle(static_cast<std::uint32_t>(list));
        // A list definition that cannot be found is treated like a bulleted list, so count 2 then
        // stays at the level of the pressed item.
        const bool anyLevel = count == 3 || (definition && definition->GetListKind() != 0);
        model::DocRange story{};
        doc.GetCursorStoryRange(story);
        const int storyOfItem = doc.GetStoryOfParagraph(paragraph);
        int first = doc.GetStoryStart(storyOfItem), last = doc.GetStoryEnd(storyOfItem);
        if (doc.IsEditingHeaderFooter()) {
            first = story.start.paragraph;
            last = story.end.paragraph;
        }
        items.clear();
        for (int p = std::max(0, first); p <= last && p < doc.ParagraphCount(); ++p)
            if (listOf(p) == list && (anyLevel || levelOf(p) == levelOf(paragraph)))
                items.push_back(p);
    }
    // A toggle appends at the end, and two ranges of a selection can share a paragraph. Sorting
    // and removing duplicates gives the ranges in document order, which ListItemsActive relies on
    // when it compares them index by index.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    ListItems = items;
    if (items.empty()) {
        doc.CollapseSelection(0);
    } else {
        std::vector<model::DocRange> ranges;
        for (int p : items)
            ranges.push_back(model::DocRange{{p, 0, 0, 0}, {p, doc.ParLength(p), 0, 0}});
        // Items hidden under collapsed headings come into view first.
        model::TCompoundFragment* hidden = model::AcquireFragment();
        // The acquired fragment may still hold ranges from earlier use, so it is emptied first. It
        // is handed back with ReleaseFragment once the headings are expanded.
        hidden->SetCount(0);
        for (const model::DocRange& r : ranges)
            model::InsertFragmentRange(*hidden, hidden->Count(), r);
        doc.ExpandCollapsedInRanges(*hidden);
        model::ReleaseFragment(hidden);
        SelectRanges(ranges);
    }
    // SelectRanges has made these calls already; the branch that collapsed the selection needs
    // them here.
    doc.SelectionChanged();
    GetDocWindowServices().InvalidateUI();
    doc.Repaint();
}

// Overwrites the selection in place, one slot for each range. An empty list changes nothing, so
// callers that want to clear the selection have to collapse it themselves.
void TDocForm::SelectRanges(const std::vector<model::DocRange>& ranges) {
    if (ranges.empty())
        return;
    model::TCompoundFragment& selection = *Doc->selection;
    selection.SetCount(static_cast<int>(ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i)
        selection.GetRange(static_cast<int>(i)) = ranges[i];
    selection.ColumnBlock = 0;
    // The first range gives the anchor and the last one the caret, so the order of the list
    // matters. A drag restores its own anchor afterwards.
    Doc->anchor = ranges.front().start;
    Doc->PushFlag(kDocMouseNoCaretUpdate);
    Doc->PlaceCursor(ranges.back().end, 0);
    Doc->PopFlag();
    Doc->SelectionChanged();
    GetDocWindowServices().InvalidateUI();
    Doc->Repaint();
}

// The cells of the table's rows that hold the horizontal middle of the start cell.
std::vector<model::DocRange> TDocForm::ColumnBand(int paragraph, std::int32_t middle) {
    std::vector<model::DocRange> band;
    // Rows without properties are skipped, and a row with no cell at that horizontal place adds
    // nothing, so the band can hold fewer cells than the table has rows, or none.
    for (int start : editing::TableRowStarts(*Doc, paragraph)) {
        const model::TTableRow* row = Doc->GetRowProps(start);
        if (!row)
            continue;
        // The left edge belongs to the cell and the right edge does not: with cells 0 to 100 and
        // 100 to 250, a middle of 100 picks the second. One cell per row is taken.
        for (int i = 0; i < row->CellCount(); ++i)
            if (row->CellLeft(i) <= middle && middle < row->record.cells[static_cast<std::size_t>(i)].right) {
                band.push_back(editing::NthCell(*Doc, start, i));
                break;
            }
    }
    return band;
}

namespace {

// Whether the inner range lies within the outer one.
bool RangeWithin(const model::DocRange& inner, const model::DocRange& outer) {
    // Sharing an edge is allowed, so a range lies within itself.
    return !PlaceBefore(inner.start, outer.start) && !PlaceBefore(outer.end, inner.end);
}

// Whether a range lies within one of the fragment's ranges.
bool FragmentHoldsRange(const model::TCompoundFragment& fragment, const model::DocRange& range) {
    // The range has to fit into a single one of the fragment's ranges; two neighbours that cover
    // it together do not count.
    for (int i = 0; i < fragment.Count(); ++i) {
        const model::DocRange& r = fragment.GetRange(i);
        if (RangeWithin(range, r))
            return true;
    }
    return false;
}

// Puts ranges in document order by their start; overlapping ranges are not merged.
void SortByStart(std::vector<model::DocRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const model::DocRange& a, const model::DocRange& b) { return PlaceBefore(a.start, b.start); });
}

}  // namespace

// Adds the item to the selection or takes it out, and answers true when it was added. With cells
// A, B and C selected, giving B leaves A and C. With A alone selected, giving the whole row drops
// A and adds the row as one range. The item must not be empty.
bool TDocForm::ToggleSelectedRanges(const std::vector<model::DocRange>& item) {
    model::TDoc& doc = *Doc;
    // The selection split at cells, so that a row or a column band gives up single cells.
    const bool had = doc.HasSelection();
    doc.SaveSelectionForAdd();
    std::vector<model::DocRange> base;
    for (int i = 0; had && i < doc.savedSelection->Count(); ++i)
        base.push_back(doc.savedSelection->GetRange(i));
    model::TCompoundFragment* cells = model::AcquireFragment();
    cells->SetCount(0);
    for (const model::DocRange& r : item)
        model::InsertFragmentRange(*cells, cells->Count(), r);
    model::SplitFragmentAtCells(doc, *cells);
    // Starts from whether anything was selected at all, so without a selection the item joins. One
    // cell of the item that is not covered is enough to make the answer no.
    bool held = had;
    for (int i = 0; held && i < cells->Count(); ++i)
        held = std::any_of(base.begin(), base.end(), [&](const model::DocRange& r) {
            return RangeWithin(cells->GetRange(i), r);
        });
    // The selected cells the item covers leave; when the item was not all selected, it joins
    // whole (a row stays one range).
    std::vector<model::DocRange> ranges;
    // Ranges inside the item go in both cases: when it leaves, they are what leaves; when it
    // joins, it covers them already and they would be selected twice.
    for (const model::DocRange& r : base)
        if (!FragmentHoldsRange(*cells, r))
            ranges.push_back(r);
    if (!held) {
        ranges.insert(ranges.end(), item.begin(), item.end());
        SortByStart(ranges);
    }
    model::ReleaseFragment(cells);
    if (ranges.empty()) {
        doc.CollapseSelection(0);
        doc.SelectionChanged();
        doc.Repaint();
    } else {
        SelectRanges(ranges);
    }
    return !held;
}

// A plain press replaces the selection with a column band, a row or a cell, by the strip it hits;
// a third click takes more. With adding, the same choice goes through ToggleSelectedRanges.
// StartCell is the fixed cell of the drag that follows and is cleared when the button comes up.
void TDocForm::PressTableStrip(const HitInfo& hit, bool adding) {
    model::TDoc& doc = *Doc;
    const auto& cell = static_cast<const layout::TCellBox&>(*hit.Cell);
    const int paragraph = cell.CellRange.start.paragraph;
    StartCell = hit.Cell;
    if (adding) {
        // Ctrl: the table, column band, row or cell joins the selection, or leaves it when the
        // selection holds it already; a cell, a column or a row added goes on with the drag.
        std::vector<model::DocRange> item;
        // Unit 0 means that no drag follows; it stays so for the whole table, which a third click
        // on the cell strip gives.
        std::uint8_t unit = 0;
        if (hit.OnColumnStrip) {
            std::int32_t left = 0, right = 0;
            layout::CellHorizontalExtent(cell, left, right);
            item = ColumnBand(paragraph, left + (right - left) / 2);
            unit = 6;
        } else if (hit.OnRowStrip) {
            item = {editing::RowOf(doc, paragraph)};
            unit = 7;
        } else if (ThirdClick) {
            const std::vector<int> rows = editing::TableRowStarts(doc, paragraph);
            if (!rows.empty())
                item = {model::DocRange{editing::RowOf(doc, rows.front()).start, editing::RowOf(doc, rows.back()).end}};
        } else {
            item = {editing::CellOf(doc, paragraph)};
            unit = 5;
        }
        // A drag starts only if the item joined the selection. After taking something out, moving
        // the mouse must not add it again.
        if (!item.empty() && ToggleSelectedRanges(item) && unit) {
            BeginMouseSelection(unit);
            AddingRanges = true;
        }
        return;
    }
    // A plain press starts afresh: a Ctrl held later while dragging adds to nothing before.
    model::ResetFragment(*doc.savedSelection);
    std::uint8_t unit = 5;
    // On the column and row strips a double click has already selected the table, so the third
    // click goes on to the whole story. On the cell strip the double click took the row, and the
    // third takes the table.
    if ((hit.OnColumnStrip || hit.OnRowStrip) && ThirdClick) {
        SelectStoryAt(paragraph);
        return;
    }
    if (hit.OnColumnStrip) {
        std::int32_t left = 0, right = 0;
        layout::CellHorizontalExtent(cell, left, right);
        SelectRanges(ColumnBand(paragraph, left + (right - left) / 2));
        unit = 6;
    } else if (hit.OnRowStrip) {
        const model::DocRange row = editing::RowOf(doc, paragraph);
        SelectRanges({row});
        unit = 7;
    } else if (ThirdClick) {
        const std::vector<int> rows = editing::TableRowStarts(doc, paragraph);
        if (rows.empty())
            return;
        SelectRanges({model::DocRange{editing::RowOf(doc, rows.front()).start, editing::RowOf(doc, rows.back()).end}});
        return;
    } else {
        SelectRanges({editing::CellOf(doc, paragraph)});
    }
    BeginMouseSelection(unit);
}

// Rebuilds the selection on each move from the fixed start to the pointer, in steps of
// SelectionUnit, so moving back shrinks it again. The fixed start is StartCell for cells, columns
// and rows, DoubleClickWord for words and doc.anchor otherwise. A pointer over another story
// leaves the selection as it is.
void TDocForm::ExtendMouseSelection(const HitInfo& hit, WPARAM keys) {
    model::TDoc& doc = *Doc;
    const model::DocPosition at = hit.CaretPos;
    if (doc.GetStoryOfParagraph(at.paragraph) != doc.GetStoryOfParagraph(doc.anchor.paragraph))
        return;
    // AddingRanges comes from the press and lasts until the release; Ctrl held alone during the
    // drag has the same effect for this one move.
    const bool add = AddingRanges || Only(keys, MK_LBUTTON | MK_CONTROL);
    const model::DocPosition anchor = doc.anchor;
    switch (SelectionUnit) {
    case 5:
    case 6:
    case 7: {
        if (!StartCell)
            break;
        // Adding (Ctrl), the cells join the ranges selected before the press.
        auto select = [&](std::vector<model::DocRange> ranges) {
            if (add && !model::IsFragmentEmpty(doc.savedSelection)) {
                // Saved ranges are compared with the newly dragged ones only, not with saved ones
                // appended in this loop. One that lies within a new range is left out, or it would
                // be selected twice.
                const std::size_t fresh = ranges.size();
                for (int i = 0; i < doc.savedSelection->Count(); ++i) {
                    const model::DocRange& r = doc.savedSelection->GetRange(i);
                    if (std::none_of(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(fresh), [&](const model::DocRange& n) {
                            return RangeWithin(r, n);
                        }))
                        ranges.push_back(r);
                }
                SortByStart(ranges);
            }
            SelectRanges(ranges);
        };
        const auto& start = static_cast<const layout::TCellBox&>(*StartCell);
        const int first = start.CellRange.start.paragraph;
        // Two places are in the same table when the table's first row starts at the same paragraph
        // for both. The list is tested for emptiness before front() is used on it.
        const bool sameTable = doc.IsInTable(at.paragraph) && layout::FindEnclosingTableBox(hit.Box) &&
                               !editing::TableRowStarts(doc, at.paragraph).empty() &&
                               editing::TableRowStarts(doc, at.paragraph).front() == editing::TableRowStarts(doc, first).front();
        if (SelectionUnit == 5) {
            // While the pointer is still in the start cell, the cell is selected whole. Outside
            // it, ExtendSelectionTo takes over.
            const model::DocRange own = editing::CellOf(doc, first);
            if (!PlaceBefore(at, own.start) && PlaceBefore(at, own.end))
                select({own});
            else
                ExtendSelectionTo(at, add);
        } else if (!sameTable) {
            // Beyond the table the selection runs from the band's (or row's) first cell to a
            // point below it, from its last cell to a point above it.
            std::int32_t left = 0, right = 0;
            layout::CellHorizontalExtent(start, left, right);
            const std::vector<model::DocRange> band =
                SelectionUnit == 6 ? ColumnBand(first, left + (right - left) / 2) : std::vector{editing::RowOf(doc, first)};
            if (!band.empty())
                doc.anchor = PlaceBefore(at, band.front().start) ? band.back().end : band.front().start;
            ExtendSelectionTo(at, add);
        } else if (SelectionUnit == 7) {
            const model::DocRange a = editing::RowOf(doc, first), b = editing::RowOf(doc, at.paragraph);
            // Takes the earlier start and the later end, so the pressed row stays covered
            // whichever way the drag goes. Pressed in row 2, a pointer in row 5 selects 2 to 5,
            // and one in row 1 selects 1 to 2.
            select({model::DocRange{PlaceBefore(a.start, b.start) ? a.start : b.start, PlaceBefore(a.end, b.end) ? b.end : a.end}});
        } else {
            // Column bands from the start cell's column to the pointer's.
            std::int32_t left = 0, right = 0;
            layout::CellHorizontalExtent(start, left, right);
            const model::TTableRow* row = doc.GetRowProps(at.paragraph);
            const model::DocRange under = editing::CellOf(doc, at.paragraph);
            // If the pointer's cell is not found in its row, the start cell's own edges stand in
            // and the selection stays one column wide.
            std::int32_t pLeft = left, pRight = right;
            for (int i = 0; row && i < row->CellCount(); ++i)
                if (SamePlace(editing::NthCell(doc, editing::RowOf(doc, at.paragraph).start.paragraph, i).start, under.start)) {
                    pLeft = row->CellLeft(i);
                    pRight = row->record.cells[static_cast<std::size_t>(i)].right;
                }
            // The span covers both cells: with a start cell from 100 to 200 and the pointer's from
            // 300 to 450 it runs from 100 to 450, and in the other direction just the same.
            const std::int32_t from = std::min(left, pLeft), to = std::max(right, pRight);
            std::vector<model::DocRange> ranges;
            for (int rowStart : editing::TableRowStarts(doc, first)) {
                const model::TTableRow* r = doc.GetRowProps(rowStart);
                int a = -1, b = -1;
                for (int i = 0; r && i < r->CellCount(); ++i) {
                    const std::int32_t cl = r->CellLeft(i), cr = r->record.cells[static_cast<std::size_t>(i)].right;
                    // Touching an edge is not enough: with a span from 100 to 450, a cell from 0
                    // to 100 stays out and one from 90 to 150 comes in. The first and last match
                    // bound the row's range, and a row without a match gets none.
                    if (cr > from && cl < to) {
                        if (a < 0)
                            a = i;
                        b = i;
                    }
                }
                if (a >= 0)
                    ranges.push_back(model::DocRange{editing::NthCell(doc, rowStart, a).start, editing::NthCell(doc, rowStart, b).end});
            }
            select(ranges);
        }
        break;
    }
    case 2: {
        model::DocPosition aStart{}, aEnd{}, pStart{}, pEnd{};
        // The line number kept in the anchor can be out of date by now, so LineSpan is made to
        // look it up again.
        model::DocPosition anchorAt = anchor;
        anchorAt.line = -1;
        LineSpan(doc, anchorAt, aStart, aEnd);
        LineSpan(doc, at, pStart, pEnd);
        // Downwards, the selection runs from the start of the anchor's line to the end of the
        // pointer's, with the caret at the end. Upwards, it runs from the start of the pointer's
        // line to the end of the anchor's, with the caret at the start.
        const bool forward = !PlaceBefore(pStart, aStart);
        SelectRange(forward ? aStart : pStart, forward ? pEnd : aEnd, add, forward ? pEnd : pStart);
        break;
    }
    case 3: {
        const int first = std::min(anchor.paragraph, at.paragraph), last = std::max(anchor.paragraph, at.paragraph);
        SelectParagraphs(first, last, add, at.paragraph < anchor.paragraph);
        break;
    }
    case 1: {
        model::DocPosition pStart{}, pEnd{};
        WordSpan(doc, at, pStart, pEnd);
        // The selection is the pressed word joined with the one under the pointer. From a word at
        // 10 to 15, a pointer in the word at 20 to 26 gives 10 to 26; one in a word at 3 to 7
        // gives 3 to 15, with the caret at 3.
        const model::DocPosition start = PlaceBefore(pStart, DoubleClickWord.start) ? pStart : DoubleClickWord.start;
        const model::DocPosition end = PlaceBefore(DoubleClickWord.end, pEnd) ? pEnd : DoubleClickWord.end;
        SelectRange(start, end, add, PlaceBefore(at, DoubleClickWord.start) ? start : end);
        break;
    }
    default:
        if (SelectionUnit == 0 && PressPosition.paragraph >= 0 && !PlaceBefore(at, PressPosition))
            doc.anchor = PressPosition;
        ExtendSelectionTo(at, add);
        break;
    }
    // SelectRanges and some branches above move the anchor. It is put back so that the next move
    // measures from the original start and not from the last result.
    doc.anchor = anchor;
    DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
    UpdateCaret();
}

// Called on each move of a drag, so the scrolling starts and stops as the pointer crosses the
// band. For a TextArea 800 wide starting at 0, x from 16 to 783 stops it; 15 and 784 start it. The
// left button is passed on as held, along with Ctrl.
void TDocForm::AutoScrollCheck(POINT client, WPARAM keys) {
    RECT inner = TextArea;
    InflateRect(&inner, -kDocMouseAutoScrollMargin, -kDocMouseAutoScrollMargin);
    if (client.x < inner.left || client.x >= inner.right || client.y < inner.top || client.y >= inner.bottom)
        StartAutoScroll(client, static_cast<std::uint32_t>(MK_LBUTTON | (keys & MK_CONTROL)));
    else
        StopAutoScroll();
}

// Answers false while the pointer is still within the click distance of the press on both axes.
// The first time it is not, the press point is used up, so coming back to the start later does not
// turn the drag into a click. LeftButtonDown sets a new point.
bool TDocForm::PastDragThreshold(POINT client) {
    if (PressPoint.x == kNoPress)
        return true;
    const POINT screen = ClientToScreenPoint(client);
    if (std::abs(screen.x - PressPoint.x) < kDragThreshold && std::abs(screen.y - PressPoint.y) < kDragThreshold)
        return false;
    PressPoint.x = kNoPress;
    return true;
}

// Goes through the states in order and stops at the first that applies: customizing, a platform
// drag, wheel scrolling, panning, the tools without a drag, hovering, and then the drag whose flag
// is set. Hovering sets the pointer and the hover state and leaves the selection alone.
void TDocForm::MouseMoveMessage(int x, int y, WPARAM keys) {
    const POINT client{x, y};
    DocWindowServices& services = GetDocWindowServices();
    if (services.CustomizeMode()) {
        // The pointer is left to whichever window holds the capture.
        if (!GetCapture())
            SetPointer(1);
        return;
    }
    if (HasFlag(DocFlag::OleDragRunning))
        return;
    if (HasFlag(DocFlag::WheelScrolling)) {
        SetPointer(WheelCursor(client));
        return;
    }
    // Moving away from a double click's place forgets it: the next press is no third click.
    if (DoubleClickTick) {
        const POINT screen = ClientToScreenPoint(client);
        if (std::abs(screen.x - DoubleClickPoint.x) >= kDragThreshold || std::abs(screen.y - DoubleClickPoint.y) >= kDragThreshold)
            DoubleClickTick = 0;
    }
    if (HasFlag(DocFlag::Panning)) {
        POINT screen = ClientToScreenPoint(client);
        // With no press point left, the pointer stands in for it; the difference is then zero and
        // the view goes to PanOrigin. Otherwise, with origin 200, press 500 and pointer 450, the
        // new position is 250: the page follows the hand.
        const POINT press = PressPoint.x == kNoPress ? screen : PressPoint;
        const RECT reach = PanningConfinement(*Doc, PanOrigin, press);
        // An empty rectangle would trap the pointer, so in that case it stays free. Otherwise it
        // is confined until LeftButtonUp frees it, and the point at hand is clamped as well, since
        // it was reported before the confinement.
        if (reach.right > reach.left && reach.bottom > reach.top) {
            ClipCursor(&reach);
            screen.x = std::clamp<LONG>(screen.x, reach.left, reach.right - 1);
            screen.y = std::clamp<LONG>(screen.y, reach.top, reach.bottom - 1);
        }
        // Scrolling to where the view already is does nothing.
        Doc->ScrollTo(PanOrigin.x + press.x - screen.x, PanOrigin.y + press.y - screen.y);
        UpdateScrollBars();
        SetPointer(kFistCursor);
        return;
    }
    const int tool = services.MouseTool();
    if (tool == 1 || tool == 3) {
        SetPointer(tool == 1 ? 17 : 19);  // Easy Hand, Magnifying Glass
        return;
    }
    if (!Doc->IsMouseDragActive()) {
        // No drag: the pointer shows what a press here would do, and the hover follows it.
        HitInfo hit;
        HitTest(x, y, hit, 0);
        SetPointer(PointerCursorAt(hit, keys));
        UpdateHover(hit);
        return;
    }
    // A drag is flagged but this message does not show the left button down; such moves change
    // nothing.
    if (!(keys & MK_LBUTTON))
        return;
    if (HasFlag(DocFlag::ResizingPicture)) {
        ResizePicture(client);
    } else if (HasFlag(DocFlag::MovingAnchor)) {
        MoveAnchor(client, keys);
    } else if (HasFlag(DocFlag::DraggingWrapPoint)) {
        MoveWrapPoint(client);
    } else if (HasFlag(DocFlag::DraggingTable)) {
        AutoScrollCheck(client, keys);
        DragTable(client);
        SetPointer(TableDragCursor());
    } else if (HasFlag(DocFlag::ResizingShapes)) {
        ResizeShapes(client, keys);
    } else if (HasFlag(DocFlag::MovingShapes)) {
        MoveShapes(client, keys);
    } else if (HasFlag(DocFlag::MouseSelecting)) {
        // Small movements during a click must not select anything, so the selection waits for the
        // threshold.
        if (!PastDragThreshold(client))
            return;
        AutoScrollCheck(client, keys);
        HitInfo hit;
        HitTest(x, y, hit, 0);
        // Where the hit test finds no place in the text, the selection stays as the last move left
        // it.
        if (hit.HasCaretPos())
            ExtendMouseSelection(hit, keys);
    } else if (HasFlag(DocFlag::ColumnBlockSelecting)) {
        AutoScrollCheck(client, keys);
        HitInfo hit;
        HitTest(x, y, hit, 0);
        // The block follows the pointer only within the cell it started in, or outside tables.
        if (hit.HasCaretPos() && SameCellAsAnchor(hit.CaretPos.paragraph))
            UpdateColumnBlock(hit.CaretPos);
        // A column block shows the tool's arrow: Format Brush, Highlight, Font color or plain.
        SetPointer(tool == 2 ? kBrushArrowCursor : tool == 4 ? kHighlightArrowCursor : tool == 5 ? kFontColorArrowCursor : 1);
    } else if (HasFlag(DocFlag::DraggingText)) {
        DragTextMove(client, keys);
    }
}

// Follows the pointer with the drop caret while the selection stays as it is. doc.cursor is moved
// to the would-be drop place, and DropSelectedText reads its target from there.
void TDocForm::DragTextMove(POINT client, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    // Returning here leaves CollapsePending set, so with drag and drop editing off a release still
    // acts as a plain click, even on a selection of several ranges.
    if (!services.DragAndDropEditing() || doc.IsSelectionOnlyRowEnds())
        return;
    if (!PastDragThreshold(client))
        return;
    // From here on the press is a drag: the release has to drop the text and no longer collapse
    // the selection.
    SetFlags(DocFlag::CollapsePending, false);
    AutoScrollCheck(client, keys);
    // The two extra pixels let the pointer sit on the window's edge without leaving it. For a
    // client area 800 wide from 0, the platform's drag starts at x -3 or 802.
    RECT window = ClientArea();
    InflateRect(&window, 2, 2);
    if (!HasFlag(DocFlag::OleDragOver) && (client.x < window.left || client.x >= window.right ||
                                           client.y < window.top || client.y >= window.bottom)) {
        // Beyond the window the drag goes on through the platform's drag and drop.
        StopAutoScroll();
        EndDragFeedback();
        services.SetStatusText(2, u"");
        StartOleDrag();
        return;
    }
    // In a split window the drag goes on in the other pane once the pointer lies well inside it.
    if (doc.split.on && InactivePane && InactivePane->Visible) {
        HDC screen = GetDC(nullptr);
        const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        // Scales the distance to the screen: at 144 pixels per inch it becomes 40 * 144 / 96 = 60.
        // If the resolution cannot be read, 96 is taken.
        const int reach = kOtherPaneReach * (ppi > 0 ? ppi : 96) / 96;
        const RECT& other = InactivePaneRect;
        if (client.x > other.left + reach && client.x < other.right - reach && client.y > other.top + reach &&
            client.y < other.bottom - reach) {
            // The drop caret is taken down before the panes change places. With its flag cleared,
            // the code at the end of this method shows it again in the new pane, even if the drop
            // place is the same.
            if (HasFlag(DocFlag::DropCaretShown)) {
                doc.HideDropCaret();
                SetFlags(DocFlag::DropCaretShown, false);
            }
            doc.SwitchSplitPane(true);
        }
    }
    // Back from a drag over another document's window, which took the activation: this one
    // is active again, quietly.
    if (ActiveDocument() != &doc) {
        services.MuteSounds(true);
        files::ActivateDocument(doc);
        services.MuteSounds(false);
    }
    DragStarted = true;
    if (!HasFlag(DocFlag::DragSoundPlayed)) {
        SetFlags(DocFlag::DragSoundPlayed, true);
        services.PlayEventSound(kDragStartSound);
    }
    ShowTextDragKind(false);
    HitInfo hit;
    HitTest(client.x, client.y, hit, 0);
    // Text cannot land in a greyed story (the body while a header is edited, or the reverse).
    const bool onText = hit.HasCaretPos() && !doc.IsParagraphInactive(hit.CaretPos.paragraph);
    // Where the text cannot take the drop, the drop place stays at the caret's present position
    // instead of jumping.
    model::DocPosition drop = doc.cursor;
    if (onText)
        drop = hit.CaretPos;
    // Whole words dropped land between words: at the nearer end of the word under the pointer.
    if (services.SelectWholeWords() && onText && !doc.IsSingleShapeSelected() && SelectionIsWholeWords()) {
        model::DocPosition start{}, end{};
        WordSpan(doc, drop, start, end);
        // In a word from 10 to 16, a pointer at 12 drops at 10; at 13, exactly in the middle, it
        // drops at 16. Outside a word the span is empty and the place stays as it was.
        if (!SamePlace(start, end))
            drop = drop.offset - start.offset < end.offset - drop.offset ? start : end;
    }
    // Moves that keep the same drop place change neither the caret nor the drop caret, unless the
    // drop caret is not showing yet.
    if (!SamePlace(drop, doc.cursor) || !HasFlag(DocFlag::DropCaretShown)) {
        doc.PushFlag(kDocMouseNoCaretUpdate);
        doc.MoveCursorTo(drop, 2, 0);
        doc.PopFlag();
        doc.ShowDropCaret();
        SetFlags(DocFlag::DropCaretShown, true);
    }
    SetPointer(HasFlag(DocFlag::DragCopies) ? kDupTextCursor : kDragTextCursor);
}

// Words the status text by whether the drag inserts, copies or moves. DragTextMove passes false
// because it sets the pointer itself at the end.
void TDocForm::ShowTextDragKind(bool pointerToo) {
    DocWindowServices& services = GetDocWindowServices();
    if (HasFlag(DocFlag::OleDragOver) && OleDragClip)
        services.SetStatusText(2, u"Insert to where?");
    else
        services.SetStatusText(2, HasFlag(DocFlag::DragCopies) ? u"Copy to where?"
                                                               : u"Move to where?   Hold the Ctrl key down to copy.");
    if (pointerToo)
        SetPointer(HasFlag(DocFlag::DragCopies) ? kDupTextCursor : kDragTextCursor);
}

// Moves or copies the selection to the caret and answers whether it did. A selection holding a
// note's last paragraph mark is refused, and so are breaks and note marks when the target is a
// footnote or endnote; both show a message and leave the document unchanged.
bool TDocForm::DropSelectedText() {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    const model::DocPosition target = doc.cursor;
    const int story = doc.GetStoryOfParagraph(target.paragraph);
    if (doc.SelectionTouchesNoteEnd()) {
        services.ShowMessage(u"This operation is not possible when the selection includes the last paragraph mark of a footnote/endnote.");
        return false;
    }
    if (story == model::Story::Footnotes || story == model::Story::Endnotes) {
        for (int i = 0; i < doc.selection->Count(); ++i)
            if (RangeHoldsBreakOrNoteMark(doc, doc.selection->GetRange(i))) {
                services.ShowMessage(u"This operation is not possible on footnotes/endnotes.");
                return false;
            }
    }
    editing::CopyRangeArguments arguments;
    // This is the document's live selection and not a copy, so nothing may change it before the
    // operation runs.
    arguments.fragment = doc.selection;
    arguments.target = target;
    arguments.flags = kDropFlags;
    if (services.SmartCutAndPaste()) {
        if (doc.selection->Count() > 1)
            arguments.flags |= kDropSeveralRanges;
        else if (SelectionIsWholeWords())
            arguments.flags |= kDropWholeWords;
    }
    // Without this flag the operation copies, so Ctrl during the drag decides whether the original
    // text stays.
    if (!HasFlag(DocFlag::DragCopies))
        arguments.flags |= editing::TypingFlag::Move;
    AsDragAndDrop(doc, [&] { doc.PerformOperation(editing::EditAction::CopyRangeTo, &arguments); });
    if (DragStarted)
        services.PlayEventSound(kDropSound);
    return true;
}

// Holds for a single range that begins and ends at word borders; several ranges answer false.
// DropSelectedText uses it for the smart paste flag and DragTextMove to drop between words.
bool TDocForm::SelectionIsWholeWords() {
    if (!Doc->HasSelection() || Doc->selection->Count() != 1)
        return false;
    const model::DocRange& r = Doc->selection->GetRange(0);
    model::DocPosition s1{}, e1{}, s2{}, e2{};
    WordSpan(*Doc, r.start, s1, e1);
    WordSpan(*Doc, r.end, s2, e2);
    // The end may be the end of a word or the start of the next, as when the space after the word
    // is selected too. A place outside any word gives an empty span at itself and passes as well.
    return SamePlace(s1, r.start) && (SamePlace(e2, r.end) || SamePlace(s2, r.end));
}

// Finishes whatever the press began. A followed link returns early; otherwise each kind of drag is
// dropped, the shared drag state is cleared, and then the tools that work on a selection are
// applied to what was dragged.
void TDocForm::LeftButtonUp(int x, int y, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    // Read first, because the flags are cleared before the tools at the end need the answer.
    const bool wasSelecting = HasFlag(DocFlag::MouseSelecting | DocFlag::ColumnBlockSelecting);
    StopAutoScroll();
    if (HasFlag(DocFlag::Panning)) {
        SetFlags(DocFlag::Panning, false);
        ClipCursor(nullptr);
        services.PlayEventSound(kEasyHandReleaseSound);
    }
    if (HasFlag(DocFlag::HyperlinkPending)) {
        SetFlags(DocFlag::HyperlinkPending, false);
        HitInfo hit;
        HitTest(x, y, hit, 0);
        model::TField* link = LinkUnder(hit);
        // Either links open on a plain click, or Ctrl has to be down now, at the release; its
        // state at the press does not matter.
        const bool follows = !services.CtrlClickFollowsLinks() || (keys & MK_CONTROL);
        if (link && follows && x == HyperlinkPoint.x && y == HyperlinkPoint.y) {
            // Following a link can lead to another place or document, so the drag state and the
            // capture are given up first, and the method returns without using doc again.
            SetFlags(DocFlag::MouseSelecting | DocFlag::DraggingText | DocFlag::CollapsePending | DocFlag::DragCopies, false);
            if (HasWindow() && GetCapture() == Handle())
                ReleaseCapture();
            if (link->fieldCode == model::kWordFieldHyperlink)
                services.FollowLink(doc, link);
            else
                services.FollowFieldLink(doc, link);

            return;
        }
    }
    if (HasFlag(DocFlag::ResizingPicture)) {
        DropPicture();
        SetFlags(DocFlag::ResizingPicture, false);
        PictureHandle = 0;
        PictureShape = nullptr;
    }
    if (HasFlag(DocFlag::DraggingTable))
        DropTable(keys);
    if (HasFlag(DocFlag::MovingAnchor))
        DropAnchor();
    if (HasFlag(DocFlag::DraggingWrapPoint))
        DropWrapPoint();
    if (HasFlag(DocFlag::MovingShapes | DocFlag::ResizingShapes)) {
        DropShapes();
        SetFlags(DocFlag::MovingShapes | DocFlag::ResizingShapes, false);
        ShapeResizeHandle = 0;
        ShapeOutlines.clear();
    }
    // The press was on selected text and no drag came of it, so it counts as a click: the
    // selection goes and the caret stays at the pressed place.
    if (HasFlag(DocFlag::CollapsePending)) {
        SetFlags(DocFlag::CollapsePending, false);
        EndDragFeedback();
        doc.MoveCursorTo(doc.cursor, 1, 0);
    } else if (HasFlag(DocFlag::DraggingText) && doc.HasSelection()) {
        // Has to be read before EndDragFeedback takes the drop caret down. Without a drop caret on
        // show no drop place was offered, and nothing is dropped.
        const bool shown = HasFlag(DocFlag::DropCaretShown);
        EndDragFeedback();
        const model::DocPosition drop = doc.cursor;
        int holding = -1;
        for (int i = 0; i < doc.selection->Count(); ++i) {
            const model::DocRange& r = doc.selection->GetRange(i);
            const bool copying = HasFlag(DocFlag::DragCopies);
            // A move to either edge of a range would change nothing, so the edges count as inside;
            // a copy to an edge is a real copy, so they do not. For a range from 10 to 20,
            // dropping at 20 does nothing as a move and doubles the text as a copy.
            const bool inside = copying ? PlaceBefore(r.start, drop) && PlaceBefore(drop, r.end)
                                        : !PlaceBefore(drop, r.start) && !PlaceBefore(r.end, drop);
            if (inside)
                holding = i;
        }
        if (holding >= 0) {
            if (doc.selection->Count() == 1) {
                doc.MoveCursorTo(drop, 1, 0);
            } else {
                // Back onto one range of several: that range leaves the selection.
                model::DeleteFragmentRange(*doc.selection, holding);
                doc.SelectionChanged();
                doc.Repaint();
            }
        } else if (shown) {
            DropSelectedText();
        }
        services.SetStatusText(2, u"");
    }
    // Cleared before the tools run, so their commands no longer find a mouse drag going on.
    SetFlags(DocFlag::DraggingText | DocFlag::DragCopies | DocFlag::MouseSelecting | DocFlag::ColumnBlockSelecting, false);
    DragPressCursor.reset();
    AddingRanges = false;
    StartCell = nullptr;
    if (HasWindow() && GetCapture() == Handle())
        ReleaseCapture();
    if (wasSelecting) {
        const int tool = services.MouseTool();
        // Tools 2, 4 and 5 act on the finished selection here. The override of the operation kind
        // holds for that one command and is reset at once, or later edits would carry the wrong
        // name.
        if (tool == 2) {
            services.ExecuteCommand(kApplyFormatBrush);
        } else if (tool == 4 || tool == 5) {
            // The undo list names the operation "highlight" or "font color".
            doc.operationKindOverride = tool == 4 ? editing::OperationKind::Highlight : editing::OperationKind::FontColor;
            services.ExecuteCommand(tool == 4 ? kApplyHighlight : kApplyFontColor);
            doc.operationKindOverride = editing::kNoKindOverride;
            doc.MoveCursorTo(doc.cursor, 1, 0);
        }
    }
    doc.AdjustSelectionAnchor();
    if (wasSelecting && doc.HasSelection())
        doc.FindSelectedWordOccurrences();
    UpdateCaret();
    services.InvalidateUI();
}

// Windows sends this message in place of the second press, so LeftButtonDown does not run for it
// and any drag has to be started here; the release still goes through LeftButtonUp. Tools 1, 3 and
// 6 return before the time and place are noted, so no third click follows from them.
void TDocForm::LeftDoubleClick(int x, int y, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    const int tool = services.MouseTool();
    if (tool == 1 || tool == 6)
        return;
    HitInfo hit;
    if (tool == 3) {
        HitTest(x, y, hit, 0);
        services.Magnify(doc, hit, POINT{x, y}, keys, true);
        return;
    }
    HitTest(x, y, hit, 0);
    // The double click sounds only while the click's sound is on.
    if (tool != 2 && tool != 4 && tool != 5 && !services.EventSoundSwitchedOff(kClickSound))
        services.PlayEventSound(kDoubleClickSound);
    // The order gives objects precedence over the text below them: shapes and anchors, borders and
    // insert marks, headers and footers, the space outside the page, table strips, and last the
    // text.
    if (hit.FloatingShape || hit.ShapeHandle || hit.OnAnchorIcon) {
        services.ExecuteCommand(kPictureFormat);
    } else if (hit.CellBorder && !hit.InsertMark.kind) {
        // A cell border: nothing.
    } else if (hit.InsertMark.kind) {
        PressInsertMark(hit);
    } else if (const HeaderFooterSpot spot = HeaderFooterSpotOf(doc, hit.Box); spot.page && !doc.IsEditingHeaderFooter()) {
        // The page's header (footer) is entered for editing, the caret where it was clicked.
        const std::uint32_t object = spot.header ? spot.page->HeaderObject : spot.page->FooterObject;
        doc.ToggleHeaderFooterMode(object, spot.index, nullptr);
        std::uint32_t header = 0, footer = 0;
        // The clicked page had no header or footer object yet. Once editing mode is on, the
        // document is asked again for the page's objects, and only an object that now exists is
        // entered.
        if (!object && doc.IsEditingHeaderFooter() && doc.GetPageHeaderFooter(spot.index, header, footer) &&
            (spot.header ? header : footer))
            doc.EnterHeaderFooter(spot.header ? header : footer, spot.index);
        // HitTest answers whether the point lies outside the spotlight; whether it found a
        // place in the text is the caret position it gives.
        HitInfo inside;
        if (doc.IsEditingHeaderFooter()) {
            HitTest(x, y, inside, 0);
            if (inside.HasCaretPos())
                PlaceCursorAt(inside.CaretPos);
        }
        DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
        Invalidate();
        UpdateCaret();
        services.InvalidateUI();
    } else if (hit.Box && !spot.page && doc.IsEditingHeaderFooter()) {
        // Outside the headers and footers: editing them ends with the caret at the point of
        // the main text or notes.
        HitInfo text;
        // The mask has one bit for each story number, which limits the hit test to the main text
        // and the notes. If it finds no place there, header editing goes on.
        HitTest(x, y, text, (1u << model::Story::Main) | (1u << model::Story::Footnotes) | (1u << model::Story::Endnotes));
        if (text.HasCaretPos()) {
            doc.ToggleHeaderFooterMode(0, 0, &text.CaretPos);
            PlaceCursorAt(text.CaretPos);
            DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
            Invalidate();
            UpdateCaret();
            services.InvalidateUI();
        }
    } else if (!hit.Box && !hit.HasCaretPos() && doc.viewMode == 0) {
        services.ExecuteCommand(hit.OnPageGap ? kHideShowWhiteSpace : kPageSettings);
    } else if ((hit.OnCellStrip || hit.OnColumnStrip || hit.OnRowStrip) && hit.Cell) {
        // The cell strip selects the row, the column and row strips the table.
        const int paragraph = static_cast<const layout::TCellBox&>(*hit.Cell).CellRange.start.paragraph;
        if (hit.OnCellStrip) {
            SelectRanges({editing::RowOf(doc, paragraph)});
            // A drag by rows measures from this cell; ExtendMouseSelection does nothing for unit 7
            // without it.
            StartCell = hit.Cell;
            BeginMouseSelection(7);
        } else if (const std::vector<int> rows = editing::TableRowStarts(doc, paragraph); !rows.empty()) {
            SelectRanges({model::DocRange{editing::RowOf(doc, rows.front()).start, editing::RowOf(doc, rows.back()).end}});
        }
    } else if (hit.HasCaretPos()) {
        const model::DocPosition at = hit.CaretPos;
        const bool ctrl = (keys & MK_CONTROL) != 0;
        if (hit.InSelectionBar) {
            if (hit.OnCollapseMark && hit.HeadingPar) {
                doc.ToggleCollapsedHeading(model::DocPosition{hit.HeadingPar->index, 0, 0, 0}, at.page);
            } else if (hit.OnListNumber && tool == 0) {
                ListItems.clear();
                // Clearing ListItems first makes the choice start from this item and not from one
                // built up with Ctrl. Count 2 stands for the double click, as 1 and 3 do for the
                // first and third.
                SelectListItems(at.paragraph, 2, false, false);
            } else {
                SelectParagraphs(at.paragraph, at.paragraph, false, false);
                doc.anchor = model::DocPosition{at.paragraph, 0, 0, 0};
                BeginMouseSelection(3);
            }
        } else if (hit.OnInlinePicture) {
            const model::DocPosition after{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0};
            // A picture that is already selected by itself keeps its selection; the format window
            // opens either way.
            if (!doc.IsSingleShapeSelected())
                SelectRange(hit.SpanPos, after, false, after);
            const bool line = hit.PictureShape && hit.PictureShape->IsHorizontalRule();
            services.ExecuteCommand(line ? kHorizontalLineFormat : kPictureFormat);
        } else if (!ctrl && hit.Field && hit.Field->fieldCode == model::kWordFieldSymbol && !hit.NoteRef && !hit.NoteNumber) {
            // A symbol: the field selected and the symbols window on its font and character.
            model::DocRange range{};
            if (editing::GetFieldRange(doc, *hit.Field, range))
                SelectRange(range.start, range.end, false, range.end);
            std::u16string font;
            std::uint32_t code = static_cast<std::uint32_t>(model::ParseSymbolField(hit.Field->instruction, font));
            // Windows symbol fonts keep their characters in the private range from 0xF000, so a
            // code like 0x41 becomes 0xF041. A font that is not installed, or has another
            // character set, leaves the code unchanged.
            if (code < 256 && model::FontManager) {
                const std::int32_t family = model::FontManager->FindInstalledFamily(font);
                if (family >= 0 && model::FontManager->Families()[static_cast<std::size_t>(family)].charset == SYMBOL_CHARSET)
                    code += 0xF000;
            }
            services.ShowSymbol(font, code);
        } else if (!ctrl && hit.NoteRef) {
            JumpToNoteOf(doc, *hit.NoteRef);
        } else if (!ctrl && hit.NoteNumber && hit.NoteBody) {
            JumpToNoteOf(doc, *hit.NoteBody);
        } else {
            // The word under the point; a character that is neither a space nor inside a word
            // alone.
            model::DocPosition start{}, end{};
            // SpanPos is tried before the caret position, since the caret may go to the far side
            // of the character under the pointer. If the word found does not hold that character,
            // the caret position is tried instead.
            WordSpan(doc, hit.SpanPos, start, end);
            if (SamePlace(start, end) || PlaceBefore(hit.SpanPos, start) || !PlaceBefore(hit.SpanPos, end))
                WordSpan(doc, at, start, end);
            // With no word at either place, the single character is taken: a comma at offset 8
            // gives 8 to 9. The last character of the paragraph is left out, and the span then
            // stays empty.
            if (SamePlace(start, end) && hit.SpanPos.offset < doc.ParLength(hit.SpanPos.paragraph) - 1) {
                start = model::DocPosition{hit.SpanPos.paragraph, hit.SpanPos.offset, 0, 0};
                end = model::DocPosition{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0};
            }
            if (ctrl)
                doc.SaveSelectionForAdd();
            SelectRange(start, end, ctrl, end);
            doc.anchor = start;
            DoubleClickWord = model::DocRange{start, end};
            BeginMouseSelection(4);
            AddingRanges = ctrl;
        }
        DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
        UpdateCaret();
    }
    // IsThirdClick reads 0 as no double click, so a tick count that happens to be 0 is stored as
    // 1.
    DoubleClickTick = GetTickCount();
    if (DoubleClickTick == 0)
        DoubleClickTick = 1;
    DoubleClickPoint = ClientToScreenPoint(POINT{x, y});
    // The drag threshold is measured from here, so a slight movement during the double click does
    // not extend the selection yet.
    PressPoint = DoubleClickPoint;
}

// The common start of the button presses and the left release. It answers false when the form can
// no longer be used or is being customized, and the caller then has to leave without touching the
// document.
bool TDocForm::PrepareButtonMessage(TMessage& m, POINT p) {
    DocWindowServices& services = GetDocWindowServices();
    services.AddEntropy(static_cast<std::uint32_t>(p.x + p.y));
    services.ForgetChordPrefix();
    // Ctrl held for a click (a link, a sentence) is no tap towards fast navigation.
    services.CtrlTapTick() = 0;
    services.HideWordCompletion();
    services.PrepareForCommand();
    // The base class sees the message before the document acts on it. Whether the form is usable
    // is asked after this call, because handling the message can change that.
    TCommandForm::ControlProc(m);
    return IsUsable() && !services.CustomizeMode();
}

// Takes a copy of the selection before a message is handled, or none when nothing is selected. The
// copy belongs to this object. ranges_ is initialized from any_, so any_ has to be declared before
// it in the class.
ShownSelection::ShownSelection(model::TDoc& doc)
    : any_(doc.HasSelection()), ranges_(any_ ? model::CloneFragment(*doc.selection) : nullptr) {}

ShownSelection::~ShownSelection() {
    if (ranges_)
        model::ReleaseFragment(ranges_);
}

// Two states without a selection are the same, and ranges_ is not touched then, since it is null.
// The caret's place is not compared.
bool ShownSelection::Same(model::TDoc& doc) const {
    return any_ == doc.HasSelection() && (!any_ || ranges_->Equals(*doc.selection));
}

// Answers true for messages that are dealt with here and false for those the caller should still
// process. Around the left button and mouse moves, the selection is compared before and after, and
// a change repaints the document.
bool TDocForm::MouseMessage(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: {
        const POINT p = PointOf(m.LParam);
        if (!PrepareButtonMessage(m, p))
            return true;
        // Kept to compare with Doc afterwards: the handler can close the form or bring another
        // document into it, and then the old one must not be used.
        model::TDoc* doc = Doc;
        const ShownSelection shown(*doc);
        if (m.Msg == WM_LBUTTONDOWN)
            LeftButtonDown(p.x, p.y, m.WParam);
        else if (m.Msg == WM_LBUTTONDBLCLK)
            LeftDoubleClick(p.x, p.y, m.WParam);
        else
            LeftButtonUp(p.x, p.y, m.WParam);
        // Clicks are no commands, so no command's repaint shows what they selected.
        if (IsUsable() && Doc == doc && !shown.Same(*doc))
            doc->Repaint();
        return true;
    }
    case WM_MOUSEMOVE: {
        TCommandForm::ControlProc(m);
        if (IsUsable()) {
            const POINT p = PointOf(m.LParam);
            model::TDoc* doc = Doc;
            const ShownSelection shown(*doc);
            MouseMoveMessage(p.x, p.y, m.WParam);
            if (IsUsable() && Doc == doc && !shown.Same(*doc))
                doc->Repaint();
        }
        return true;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        const POINT p = PointOf(m.LParam);
        if (!PrepareButtonMessage(m, p))
            return true;
        DocWindowServices& services = GetDocWindowServices();
        if (m.Msg == WM_RBUTTONDOWN) {
            RightButtonDown(p.x, p.y, m.WParam);
        } else if (services.MouseTool() == 3) {
            HitInfo hit;
            HitTest(p.x, p.y, hit, 0);
            services.Magnify(*Doc, hit, p, m.WParam, false);
        }
        return true;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        const POINT p = PointOf(m.LParam);
        if (!PrepareButtonMessage(m, p))
            return true;
        MiddleButtonDown(p.x, p.y);
        return true;
    }
    case WM_MBUTTONUP:
        GetDocWindowServices().AddEntropy(static_cast<std::uint32_t>(PointOf(m.LParam).x + PointOf(m.LParam).y));
        // Letting go of the middle button ends wheel scrolling if it is still on; otherwise the
        // release does nothing more.
        if (HasFlag(DocFlag::WheelScrolling))
            CancelMode();
        return true;
    case WM_RBUTTONUP:
        GetDocWindowServices().AddEntropy(static_cast<std::uint32_t>(PointOf(m.LParam).x + PointOf(m.LParam).y));
        // The right button ends a drag of the left one without an action.
        if (IsUsable() && HasFlag(kMouseDragMask & ~DocFlag::AutoScrolling))
            CancelMode();
        // The message is reported as not handled even when it has just ended a drag, unlike the
        // release of the middle button. Auto-scrolling alone does not count as a drag in the test
        // above.
        return false;
    default:
        return false;
    }
}

}  // namespace docwindow
