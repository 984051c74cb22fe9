// The pointer over the document window: the shape it takes for what lies under it, the table
// and heading it hovers over (which the painting shows), the middle-button scrolling mode with
// its origin mark, and the hints for links, notes and the gap between pages.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/DocWindowServices.h"
#include "editing/Bookmarks.h"
#include "editing/fields/FieldIndex.h"
#include "editing/Typing.h"
#include "framework/App.h"
#include "framework/controls/ControlServices.h"
#include "framework/forms/Hints.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/FieldInstructions.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "framework/Utf8.h"
#include <cwctype>

namespace docwindow {

namespace {

// Cursor indexes of the application's cursor set.
namespace Cur {
// Other code reaches some cursors by adding to these values, so the gaps between them count. The
// italic form of a text cursor is its base plus 1 (9 becomes 10), the tool variants of
// SelectTableCell and SelectTableCol are the next three numbers, and the nine scrolling arrows run
// from 30 to 38, just before the origin mark at 39.
enum : int {
    Arrow = 1, SizeNeSw = 2, SizeNs = 3, SizeNwSe = 4, SizeWe = 5, IBeam = 9, SelLine = 11, FBrNormCar = 13,
    FBrNormArr = 15, FBrSelLine = 16, Hand = 17, Fist = 18, MagnGlass = 19, SystemHand = 20, HltNormCar = 21,
    HltNormArr = 23, HltSelLine = 24, FntClrNormCar = 25, FntClrNormArr = 27, FntClrSelLine = 28, FmtPick = 29,
    WhlScl00 = 30, WhlScl11Stat = 39, SelBul = 42, Footnote = 43, HideWhiteSpace = 44, ShowWhiteSpace = 45,
    SelectTableCell = 46, SelectTableCol = 50, HSplit = 54, VSplit = 55, MoveTable = 56, SpotlightCaret = 57,
    SelectPic = 58, AddWrapPoint = 61, DelWrapPoint = 62, MoveWrapPoint = 63,
};
}  // namespace Cur

// Shared by WheelCursor and MiddleButtonScrollStep, so the arrow starts to point a way at the same
// distance, 17 pixels from the origin, at which the scrolling starts.
constexpr int kWheelDeadZone = 16;
// Drawing and erasing the origin mark both use this offset; if they differed, part of the mark
// would stay on the screen.
constexpr int kMarkOffset = 15;
constexpr int kMarkSize = 32;
// Serves twice in LinkHint: a bookmark's paragraph longer than this is cut down to one word, and
// the finished text is cut to this length.
constexpr std::size_t kLinkHintLength = 128;
constexpr std::size_t kNoteHintLength = 1024;
constexpr int kNoteHintParagraphs = 16;

// The four sizing arrows by handle: 1 and 8 north-west/south-east, 2 and 7 north/south, 3 and 6
// north-east/south-west, 4 and 5 west/east.
int HandleCursor(int handle) {
    // A handle of 0 falls to the arrow; PointerCursorAt relies on that for a selected inline
    // picture when the pointer is on none of its handles.
    switch (handle) {
    case 1: case 8: return Cur::SizeNwSe;
    case 2: case 7: return Cur::SizeNs;
    case 3: case 6: return Cur::SizeNeSw;
    case 4: case 5: return Cur::SizeWe;
    default: return Cur::Arrow;
    }
}

// The cursor of a tool variant: the base for tool 0, then Format Brush, Highlight, Font color.
int ByTool(int tool, int plain, int brush, int highlight, int fontColor) {
    // Tool 6 has no variant here and gets the plain cursor, so callers that want FmtPick for it
    // test for 6 themselves.
    switch (tool) {
    case 2: return brush;
    case 4: return highlight;
    case 5: return fontColor;
    default: return plain;
    }
}

// A hyperlink under the pointer wins over a field. Other fields count only when their instruction
// contains a backslash followed by a small h. The result points into the hit's own objects and is
// null when there is nothing to follow.
model::TField* FollowableLink(const HitInfo& hit) {
    if (hit.Hyperlink)
        return hit.Hyperlink;
    if (hit.Field && hit.Field->instruction.find(u"\\h") != std::u16string::npos)
        return hit.Field;
    return nullptr;
}

// The selection holds handles, so the shape is matched by its handle and not by its address. A
// null shape counts as not selected.
bool ShapeSelected(const model::TDoc& doc, const model::TShape* shape) {
    return shape && std::find(doc.selectedShapes.begin(), doc.selectedShapes.end(), shape->Handle()) != doc.selectedShapes.end();
}

// Cuts spaces, control characters and no-break spaces from both ends. Text made only of these
// comes back empty, because the second loop stops where the first one ended.
std::u16string Trimmed(const std::u16string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] <= u' ' || text[a] == 0xA0))
        ++a;
    while (b > a && (text[b - 1] <= u' ' || text[b - 1] == 0xA0))
        --b;
    return text.substr(a, b - a);
}

// Looks only at which letters occur, not at their order, so "mix" passes as well as "XIV".
bool IsRomanNumeral(const std::u16string& word) {
    if (word.empty())
        return false;
    for (char16_t c : word)
        if (std::u16string_view(u"ivxlcdmIVXLCDM").find(c) == std::u16string_view::npos)
            return false;
    return true;
}

// A typed number: a single letter, a whole number or a Roman numeral, followed by a separator.
bool IsTypedNumber(const std::u16string& text, std::size_t& after) {
    // For "IV. Scope", n stops at 2, the word "IV" passes as Roman, the full stop is an accepted
    // separator, and the loop below moves after to 4, where "Scope" begins.
    std::size_t n = 0;
    while (n < text.size() && (std::iswalnum(static_cast<wint_t>(text[n])) != 0))
        ++n;
    if (n == 0 || n >= text.size())
        return false;
    const std::u16string word = text.substr(0, n);
    const bool digits = std::all_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (!(word.size() == 1 || digits || IsRomanNumeral(word)))
        return false;
    const char16_t next = text[n];
    if (!(next == u'.' || next == u')' || next == u' ' || next == u'\t' || next == u':' || next == u'-'))
        return false;
    after = n;
    while (after < text.size() && (text[after] == u'.' || text[after] == u')' || text[after] == u':' ||
                                   text[after] == u'-' || text[after] == u' ' || text[after] == u'\t'))
        ++after;
    // A number with nothing behind it is refused, so the caller keeps it as the text. The value in
    // after is meaningful only when the result is true.
    return after < text.size();
}

}  // namespace

// ---- Pointer shapes ----------------------------------------------------------------------------

void TDocForm::SetPointer(int cursor) {
    // Zero or a negative index means no change: the pointer keeps its present shape.
    if (cursor <= 0)
        return;
    // While another window holds the mouse capture, the pointer's shape is that window's to
    // choose. Capture held by this form passes, which the middle-button mode depends on.
    HWND captor = GetCapture();
    if (captor && (!HasWindow() || captor != Handle()))
        return;
    ControlServices().SetCursorNow(this, cursor);
}

// Picks one of nine arrows laid out in rows of three: row 0 is up, 1 level, 2 down, and column 0
// is left, 1 middle, 2 right. A pointer 40 pixels straight below the origin has row 2 and column
// 1, giving 30 + 6 + 1 = 37; one inside the dead zone gives 34.
int TDocForm::WheelCursor(POINT client) const {
    const int dy = client.y - WheelOrigin.y, dx = client.x - WheelOrigin.x;
    const int row = dy > kWheelDeadZone ? 2 : dy < -kWheelDeadZone ? 0 : 1;
    int column = 1;
    // The side columns only where the document can scroll sideways.
    if (canvas_.cx > TextAreaWidth)
        column = dx > kWheelDeadZone ? 2 : dx < -kWheelDeadZone ? 0 : 1;
    return Cur::WhlScl00 + 3 * row + column;
}

// Tool 6 comes first and the spotlight second, so neither depends on the tool variants or the
// character's format. Reads the format at the hit's caret position, so the hit must have one.
int TDocForm::TextCursor(const HitInfo& hit, int tool) {
    if (tool == 6)
        return Cur::FmtPick;
    if (hit.OutsideSpotlight)
        return Cur::SpotlightCaret;
    const int base = ByTool(tool, Cur::IBeam, Cur::FBrNormCar, Cur::HltNormCar, Cur::FntClrNormCar);
    model::CharFormat format{};
    Doc->GetCharAttrsAt(hit.CaretPos, format);
    // The slanted cursor stands right after its upright one, so adding 1 works for the plain,
    // Format Brush, Highlight and Font color cursors alike.
    return base + (format[model::CharSlot::Italic] > 0 ? 1 : 0);
}

// The first test that matches decides, so the order is the priority: marks and handles lying over
// the text come before the text beneath them. Moving a test changes which cursor wins where two
// areas overlap. Doc must not be null here.
int TDocForm::PointerCursorAt(const HitInfo& hit, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    const int tool = services.MouseTool();
    const bool ctrl = (keys & MK_CONTROL) != 0;
    // Shapes, their handles and wrap points, the anchor and the table's handles and strips.
    if (hit.WrapPoint >= 0)
        return ctrl ? Cur::DelWrapPoint : Cur::MoveWrapPoint;
    if (hit.WrapEdge > 0)
        return Cur::AddWrapPoint;
    if (hit.OnAnchorIcon)
        return Cur::SelectPic;
    if (hit.ShapeHandle)
        return HandleCursor(hit.ShapeHandle);
    // A shape already selected shows the plain arrow; one not yet selected shows the cursor for
    // selecting it.
    if (hit.FloatingShape)
        return ShapeSelected(doc, hit.FloatingShape) ? Cur::Arrow : Cur::SelectPic;
    if (hit.OnTableMoveHandle)
        return Cur::MoveTable;
    if (hit.OnTableResizeHandle)
        return Cur::SizeNwSe;
    if (hit.InsertMark.kind)
        return Cur::Arrow;
    if (hit.CellBorder == 7)
        return Cur::HSplit;
    if (hit.CellBorder == 4 || hit.CellBorder == 5)
        return Cur::VSplit;
    // The three tool variants are the numbers right after the base, 51 to 53 here and 47 to 49 for
    // the cell strip below.
    if (hit.OnColumnStrip)
        return ByTool(tool, Cur::SelectTableCol, Cur::SelectTableCol + 1, Cur::SelectTableCol + 2, Cur::SelectTableCol + 3);
    if (hit.OnCellStrip)
        return ByTool(tool, Cur::SelectTableCell, Cur::SelectTableCell + 1, Cur::SelectTableCell + 2, Cur::SelectTableCell + 3);
    if (hit.OnRowStrip)
        return ByTool(tool, Cur::SelLine, Cur::FBrSelLine, Cur::HltSelLine, Cur::FntClrSelLine);
    if (hit.HasCaretPos()) {
        if (hit.InSelectionBar) {
            // A formatting tool keeps its line cursor along the whole selection bar; the list
            // number and the collapse mark change the pointer only when no such tool is active.
            if (tool == 2 || tool == 4 || tool == 5)
                return ByTool(tool, Cur::SelLine, Cur::FBrSelLine, Cur::HltSelLine, Cur::FntClrSelLine);
            if (tool == 6)
                return Cur::FmtPick;
            return hit.OnListNumber ? Cur::SelBul : hit.OnCollapseMark ? Cur::Arrow : Cur::SelLine;
        }
        const bool selection = doc.HasSelection();
        // The comparison covers both settings: with Ctrl+Click on, the hand needs Ctrl held; with
        // it off, the hand shows only while Ctrl is up. A selection in the document suppresses it
        // either way.
        if (FollowableLink(hit) && !selection && ctrl == services.CtrlClickFollowsLinks())
            return Cur::SystemHand;
        if (hit.NoteRef || hit.NoteNumber)
            return Cur::Footnote;
        if (hit.InSelection) {
            if (tool == 6)
                return Cur::FmtPick;
            if (hit.OnInlinePicture)
                return HandleCursor(hit.PictureHandle);
            return Cur::Arrow;
        }
        if (hit.OnInlinePicture)
            return Cur::SelectPic;
        // Unlike a real link, a plain web address needs Ctrl whatever the setting, and Shift held
        // with it brings back the text cursor.
        if (hit.OnWebAddress && !selection && (keys & (MK_CONTROL | MK_SHIFT)) == MK_CONTROL)
            return Cur::SystemHand;
        return TextCursor(hit, tool);
    }
    // Reached only without a caret position: while a header or footer is edited, a box under the
    // pointer still gets a text cursor.
    if (doc.IsEditingHeaderFooter() && hit.Box)
        return hit.OutsideSpotlight ? Cur::SpotlightCaret : Cur::IBeam;
    // The cursor shows what a double-click would do, not the present state: with white space
    // hidden it offers to show it.
    if (hit.OnPageGap)
        return model::GetDocumentServices().HideWhiteSpace() ? Cur::ShowWhiteSpace : Cur::HideWhiteSpace;
    return Cur::Arrow;
}

// Uses the same cursors that PointerCursorAt gives for the move handle, the resize handle and the
// borders, so the shape does not change when a drag begins.
int TDocForm::TableDragCursor() const {
    switch (TableDrag.kind) {
    case 0: return Cur::MoveTable;
    case 1: return Cur::SizeNwSe;
    default: return TableDrag.border == 7 ? Cur::HSplit : Cur::VSplit;
    }
}

// ---- Hover -------------------------------------------------------------------------------------

void TDocForm::UpdateHover(const HitInfo& hit) {
    // During a mouse drag the hover state is frozen, so the handles and marks do not change under
    // it.
    if (!Doc || Doc->IsMouseDragActive())
        return;
    layout::TBoxPaintState& state = layout::BoxPaintState(*Doc);
    // The table is remembered by its index, with -1 for no table.
    int table = -1;
    if (hit.Table && hit.Table->Kind == layout::BoxKind::Table)
        table = static_cast<layout::TTableBox*>(hit.Table)->CellIndex;
    const model::TPar* heading = hit.HeadingPar;
    const TableInsertMark& mark = hit.InsertMark;
    const bool sameMark = mark.kind == HoveredMark.kind && EqualRect(&mark.rect, &HoveredMark.rect) &&
                          mark.beforeRow == HoveredMark.beforeRow && mark.columnEdge == HoveredMark.columnEdge;
    // Without this early return every small movement of the mouse would repaint the document, even
    // over the same table, heading and mark.
    if (table == state.CurrentTable && heading == state.HoveredHeading && sameMark)
        return;
    state.CurrentTable = table;
    state.HoveredHeading = heading;
    HoveredMark = mark;
    state.InsertMarkKind = mark.kind;
    state.InsertMarkRect = mark.rect;
    // Cleared first, so that a mark that has gone leaves no line behind.
    state.InsertMarkLine = RECT{};
    if (mark.kind && hit.Table) {
        // The line shows where the row or column goes: across the table or down it.
        const POINT o = layout::MapBoxScreenPointToAncestor(hit.Table, POINT{0, 0}, nullptr);
        const RECT& e = static_cast<const layout::TTableBox*>(hit.Table)->ScreenExtent;
        const int cy = (mark.rect.top + mark.rect.bottom) / 2, cx = (mark.rect.left + mark.rect.right) / 2;
        // The mark's own line length is used when it has one, otherwise the width of the table.
        const int length = mark.rowLineLength > 0 ? mark.rowLineLength : e.right - e.left;
        // Both lines are two pixels thick and start at the edge of the mark. For a row mark with
        // left 10, top 100, right 24, bottom 114 and a length of 300, cy is 107 and the line is
        // 24, 106, 324, 108.
        state.InsertMarkLine = mark.kind == 1 ? RECT{mark.rect.right, cy - 1, mark.rect.right + length, cy + 1}
                                              : RECT{cx - 1, mark.rect.bottom, cx + 1, o.y + e.bottom};
    }
    // The painting shows the table's handles and the heading's collapse mark from these.
    Doc->Repaint();
}

// ---- Middle-button scrolling -------------------------------------------------------------------

POINT DocWindowServices::MiddleButtonScrollStep(POINT pointer, POINT anchor) {
    // Each axis is worked out alone, in pixels beyond the dead zone divided by four, but at least
    // 1 once outside it. A distance of 16 gives 0, 17 gives 1, and -56 gives -10.
    auto speed = [](int d) {
        const int beyond = std::abs(d) - kWheelDeadZone;
        if (beyond <= 0)
            return 0;
        return (d < 0 ? -1 : 1) * std::max(1, beyond / 4);
    };
    return POINT{speed(pointer.x - anchor.x), speed(pointer.y - anchor.y)};
}

void TDocForm::MiddleButtonDown(int x, int y) {
    // The overtype of several selections ends as with any other press.
    if (IsUsable())
        editing::EndMultiSelectionOvertype(*Doc);
    // The mode under way is cancelled before the origin, the flag and the capture are set, so that
    // the cancelling cannot undo the new scrolling mode.
    CancelMode();
    if (HasWindow())
        SetFocus(Handle());
    WheelOrigin = POINT{x, y};
    SetFlags(DocFlag::WheelScrolling, true);
    // With the capture, mouse messages keep coming when the pointer leaves the window. It also has
    // to precede SetPointer, which gives way to a capture held elsewhere.
    if (HasWindow())
        SetCapture(Handle());
    DrawAutoScrollMark();
    // The origin measured against itself lies in the dead zone, so the mode starts with the middle
    // cursor, 34.
    SetPointer(WheelCursor(WheelOrigin));
}

// Draws straight on the window's device context, outside the normal painting, so any repaint of
// that area wipes the mark and it must be drawn again afterwards. WheelMarkShown tells
// EraseAutoScrollMark that there is something to remove.
void TDocForm::DrawAutoScrollMark() {
    if (!HasWindow() || !App)
        return;
    HDC dc = GetDC(Handle());
    DrawIcon(dc, WheelOrigin.x - kMarkOffset, WheelOrigin.y - kMarkOffset, App->CursorHandle(Cur::WhlScl11Stat));
    ReleaseDC(Handle(), dc);
    WheelMarkShown = true;
}

void TDocForm::EraseAutoScrollMark() {
    if (!WheelMarkShown)
        return;
    // Cleared before the window test, so the flag does not outlive a window that is gone.
    WheelMarkShown = false;
    if (!HasWindow())
        return;
    // The square the mark was drawn in: for an origin of 100, 100 it runs from 85 to 117 both
    // ways. WheelOrigin must still be the value used for drawing.
    const RECT r{WheelOrigin.x - kMarkOffset, WheelOrigin.y - kMarkOffset, WheelOrigin.x - kMarkOffset + kMarkSize,
                 WheelOrigin.y - kMarkOffset + kMarkSize};
    // This only marks the area for painting; the mark leaves the screen at the next paint, which
    // WheelScrollStep forces with UpdateWindow.
    InvalidateRect(Handle(), &r, FALSE);
}

// Makes one step per call, so the speed depends on how often it is called as well as on the
// distance from the origin. Outside the scrolling mode it does nothing.
void TDocForm::WheelScrollStep() {
    if (!HasFlag(DocFlag::WheelScrolling) || !Doc || !HasWindow())
        return;
    POINT p{};
    // The position is read afresh, because a pointer held still sends no mouse messages while the
    // document must go on moving. It arrives in screen coordinates, while WheelOrigin is in client
    // coordinates.
    GetCursorPos(&p);
    ScreenToClient(Handle(), &p);
    const POINT step = GetDocWindowServices().MiddleButtonScrollStep(p, WheelOrigin);
    const int dy = step.y;
    // The same width test as in WheelCursor, so a sideways arrow and sideways movement go
    // together.
    const int dx = canvas_.cx > TextAreaWidth ? step.x : 0;
    // At the end of the document the clamped target equals the present position, and the mark is
    // then left alone instead of flickering.
    const POINT target = Doc->ClampScrollPos(POINT{Doc->scroll.x + dx, Doc->scroll.y + dy});
    if (target.x != Doc->scroll.x || target.y != Doc->scroll.y) {
        // The mark stays where it was drawn: it is taken off before the scroll and drawn again.
        EraseAutoScrollMark();
        // Paints the erased area at once, so the mark is off the screen before the scroll and its
        // pixels cannot be carried along.
        UpdateWindow(Handle());
        Doc->ScrollTo(target.x, target.y);
        UpdateScrollBars();
        // The newly exposed part is painted before the mark is drawn; a later paint would cover
        // it.
        UpdateWindow(Handle());
        DrawAutoScrollMark();
    }
    // The pointer shows the direction the document moves in.
    SetPointer(WheelCursor(p));
}

// ---- Hints -------------------------------------------------------------------------------------

std::u16string TDocForm::LinkHint(model::TField& link) {
    // The first source that has something wins: the link's own tip, then its address with any
    // location after a #, then the text found at the bookmark in this document.
    model::TDoc& doc = *Doc;
    std::u16string address, location, tip;
    model::ParseHyperlinkArgs(link.instruction, address, location, &tip);
    std::u16string text;
    if (!tip.empty()) {
        text = tip;
    } else if (!address.empty()) {
        text = location.empty() ? address : address + u"#" + location;
    } else if (!location.empty()) {
        model::TField* bookmark = editing::FindBookmark(doc, location);
        model::DocRange range{};
        if (!bookmark || !editing::GetFieldRange(doc, *bookmark, range)) {
            // A bookmark that cannot be found, or has no range, is shown by its name, as "#name".
            text = u"#" + location;
        } else {
            // The text at the bookmark: to the end of its paragraph when that is near.
            const int p = range.start.paragraph;
            // The paragraph's last position is left out, and an empty paragraph gives 0 instead of
            // a negative end.
            const int end = std::max(0, doc.ParLength(p) - 1);
            model::TextSpan span{range.start, std::max(0, end - range.start.offset)};
            // Too long a stretch is replaced by the single word at the bookmark, not by the first
            // 128 characters.
            if (static_cast<std::size_t>(span.length) > kLinkHintLength) {
                model::TextSpan word{};
                doc.GetWordAt(range.start, word);
                span = word;
            }
            std::u16string found;
            if (span.length > 0)
                doc.GetRangeText(span, 0, found);
            // A typed number before the words: the words instead.
            std::size_t after = 0;
            if (IsTypedNumber(found, after))
                found = found.substr(after);
            // The list number is not part of the paragraph's characters, so it is fetched apart
            // and put in front, but only when the bookmark starts the paragraph. "2." and "Scope"
            // become "2. Scope"; no second space is added when the number already ends in one.
            if (range.start.offset == 0) {
                const std::u16string number = model::GetListNumberText(*doc.Paragraph(p));
                if (!number.empty())
                    found = number + (number.back() == u' ' ? u"" : u" ") + found;
            }
            found = Trimmed(found);
            if (found.size() > kLinkHintLength)
                found.resize(kLinkHintLength);
            text = found.empty() ? u"#" + location : found;
        }
    }
    if (GetDocWindowServices().CtrlClickFollowsLinks())
        text += u"\r\rUse Ctrl+Click to follow hyperlink";
    return text;
}

// Goes from the field's instruction to a bookmark name, from the name to the bookmark's range, and
// from the start of that range to a note reference field. Null when any of these steps finds
// nothing.
model::TField* TDocForm::NoteNamedBy(const model::TField& noteRef) {
    std::u16string name;
    model::ParseNoteRefArgs(noteRef.instruction, nullptr, nullptr, name);
    model::TField* bookmark = name.empty() ? nullptr : editing::FindBookmark(*Doc, name);
    model::DocRange range{};
    if (!bookmark || !editing::GetFieldRange(*Doc, *bookmark, range))
        return nullptr;
    return editing::FindField(*Doc, range.start, nullptr, model::FieldKind::NoteReference, editing::kAnyFieldCode);
}

// The text comes from the body field linked to the reference mark. A reference without a body, or
// a body without a range, gives an empty text, which DocumentHint treats as no hint.
std::u16string TDocForm::NoteHint(model::TField& reference) {
    model::TDoc& doc = *Doc;
    model::TField* body = reference.linked;
    model::DocRange range{};
    if (!body || !editing::GetFieldRange(doc, *body, range))
        return {};
    std::u16string text;
    int last = range.end.paragraph;
    // A range ending at offset 0 takes nothing from its last paragraph, so that one is dropped:
    // from paragraph 5 to the start of 8, the last one read is 7.
    if (range.end.offset == 0 && last > range.start.paragraph)
        --last;
    // Limits the work for a long note to 16 paragraphs: starting at 5, it reads no further than
    // 20.
    last = std::min(last, range.start.paragraph + kNoteHintParagraphs - 1);
    for (int p = range.start.paragraph; p <= last; ++p) {
        const int from = p == range.start.paragraph ? range.start.offset : 0;
        // Only the first and the last paragraph of the range are taken in part; those between are
        // read whole.
        const int to = p == range.end.paragraph ? range.end.offset : doc.ParLength(p);
        std::u16string part;
        if (to > from)
            doc.GetRangeText(model::TextSpan{model::DocPosition{p, from, 0, 0}, to - from}, 0, part);
        if (p > range.start.paragraph)
            text += u"\r";
        text += part;
    }
    // The note's own mark leads the text; object codes and breaks are no text of the hint.
    std::u16string clean;
    for (char16_t c : text)
        if (c >= u' ' || c == u'\r')
            clean += c;
    clean = Trimmed(clean);
    // The three dots come on top of the limit, so a shortened hint has up to 1027 characters.
    if (clean.size() > kNoteHintLength)
        clean = clean.substr(0, kNoteHintLength) + u"...";
    return clean;
}

void TDocForm::DocumentHint(TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    // Starts as a refusal; only the two paths that fill in the hint set it to 0, so every early
    // return shows none.
    m.Result = 1;
    DocWindowServices& services = GetDocWindowServices();
    // No hint during a drag, with a mouse tool active, while customizing, or while another window
    // has the capture.
    if (!info || !Doc || !IsUsable() || Doc->IsMouseDragActive() || services.MouseTool() != 0 ||
        services.CustomizeMode() || (GetCapture() && GetCapture() != Handle()))
        return;
    HitInfo hit;
    HitTest(info->ClientCursor.x, info->ClientCursor.y, hit, 0);
    std::u16string text;
    int reshow = 0;
    const void* data = nullptr;
    if (hit.HasCaretPos()) {
        model::TField* link = FollowableLink(hit);
        // A NOTEREF field can also be followable, but it should show the note's text, so it is
        // kept out of the link branch below.
        const bool noteRef = link && link->instruction.find(u"NOTEREF") != std::u16string::npos;
        if (link && !noteRef && !Doc->HasSelection()) {
            info->Text = WideToUtf8(LinkHint(*link));
            info->AskAgainAfter = 50;
            info->Data = link;
            m.Result = 0;
            return;
        }
        // A note's reference mark, or a NOTEREF field that follows its note, shows the note.
        model::TField* note = hit.NoteRef;
        // noteRef is true only when link is set, so link can be read here. The field's code is
        // checked too, since the earlier test only searched the instruction for the word.
        if (!note && noteRef && link->fieldCode == model::FieldCode::NoteRef)
            note = NoteNamedBy(*link);
        if (note) {
            text = NoteHint(*note);
            data = note;
            reshow = 50;
        }
    } else if (hit.OnPageGap) {
        text = model::GetDocumentServices().HideWhiteSpace() ? u"Double-click to show white space" : u"Double-click to hide white space";
        reshow = 200;
    }
    // Covers both a place that has no hint and a note whose text came out empty; the refusal set
    // at the start stands.
    if (text.empty())
        return;
    info->Text = WideToUtf8(text);
    info->AskAgainAfter = reshow;
    info->Data = data;
    m.Result = 0;
}

}  // namespace docwindow
