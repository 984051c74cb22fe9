// Scrolling the document window: the scroll bars with their browse buttons and hints, the
// wheel, the auto-scroll timer during drags and the tip of the vertical thumb.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/Ruler.h"
#include "framework/forms/Hints.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/Gdi.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr int kScrollFromBar = 8;
constexpr int kWheelScrolled = 10;
constexpr int kSpotlightMoved = 162;
constexpr int kAutoScrollInterval = 10;
constexpr int kDocScrollingAutoScrollMargin = 16;
constexpr std::uint32_t kDragRestMs = 200;
constexpr int kTableDragMarginX = 20, kTableDragMarginY = 50;
// How near the vertical ruler's edge a page's margin must be for a ruler drag to scroll on.
constexpr int kRulerScrollReach = 20;

// d × 5 / 9 rounded to the nearest integer, halves to even.
int Step(int d) {
    // Works for distances of zero or more, which is what AutoScrollStep passes. For d = 10 the
    // quotient is 5 and the remainder 5, and twice 5 exceeds 9, so the step is 6. For d = 1 it is
    // 1, so even one pixel past an edge moves the view.
    const int whole = d * 5 / 9;
    const int rest = d * 5 % 9;
    // rest / 9 is never exactly a half: round by comparing twice the remainder with 9.
    return 2 * rest > 9 ? whole + 1 : whole;
}

// The outline level (0 to 8) of a paragraph whose style is a heading; -1 for any other
// paragraph and for a heading set to body text.
int HeadingLevel(const model::TPar& paragraph) {
    const model::TStyle* style = paragraph.GetStyle();
    if (!style || !style->IsHeading())
        return -1;
    // The style only decides whether the paragraph counts as a heading; the level itself comes
    // from the paragraph's own format. ThumbTipText uses the result as an index into nine slots,
    // so the range check has to stay.
    const int level = model::GetParFormatAttr(paragraph.format, model::ParAttr::OutlineLevel);
    return level >= 0 && level < 9 ? level : -1;
}

}  // namespace

// ---- Scroll bars -------------------------------------------------------------------------------

bool TDocForm::ScrollsByWheelAt(HWND under, POINT) const {
    return HasWindow() && under && (under == Handle() || IsChild(Handle(), under));
}

// The page size goes into LargeChange, at least 1, and MouseWheelScroll later reads it back as the
// height of a page. Visibility is read before ApplyBarRanges so that a change of the vertical bar
// can be noticed.
void TDocForm::SetScrollRanges(SIZE range, SIZE page) {
    canvas_ = range;
    VertScrollBar->LargeChange = std::max<int>(1, page.cy);
    HorzScrollBar->LargeChange = std::max<int>(1, page.cx);
    const bool verticalWas = VertScrollBar->Visible;
    ApplyBarRanges();
    const bool verticalNow = verticalAllowed_ && VertScrollBar->Max > VertScrollBar->Min;
    if (verticalNow != verticalWas && !laying_ && Doc) {
        // The text area changes with the bar: lay out again and arrange the pages for it.
        UpdateLayout(ClientArea());
        // While this is set, a nested call still stores its ranges but does not arrange the pages
        // again, which keeps the two from calling each other without end.
        laying_ = true;
        Doc->ArrangePages();
        laying_ = false;
    }
    // Comes last, so that the bars show the scroll position that stands after any rearrangement.
    UpdateScrollBars();
}

void TDocForm::UpdateScrollBars() {
    if (!Doc)
        return;
    // VertScroll and HorzScroll return at once while this flag is set, so placing the thumbs from
    // the document's position does not scroll the document in turn.
    SetFlags(DocFlag::ScrollEventsOff, true);
    VertScrollBar->SetPosition(Doc->scroll.y);
    HorzScrollBar->SetPosition(Doc->scroll.x);
    SetFlags(DocFlag::ScrollEventsOff, false);
}

void TDocForm::VertScroll() {
    if (HasFlag(DocFlag::ScrollEventsOff) || !IsUsable())
        return;
    Doc->SetSwitch(kScrollFromBar, false);
    // Read once, before any pagination: more pages can change the bar's range, and the scroll
    // below must still go to where the user put the thumb.
    const int position = VertScrollBar->Position();
    // In the last tenth of the range, a quarter more pages are asked for if the document is not
    // paginated to its end. With Max 1000 this starts at position 901, and 40 pages give
    // Paginate(40, 50). The product is taken in 64 bits because nine times a large Max would
    // overflow an int.
    if (static_cast<long long>(VertScrollBar->Max) * 9 / 10 < position && !Doc->PaginatedToEnd()) {
        const int count = Doc->pages.Count();
        Doc->Paginate(count, count + count / 4);
    }
    Doc->SetScrollY(position);
    GetDocWindowServices().HideWordCompletion();
}

void TDocForm::HorzScroll() {
    if (HasFlag(DocFlag::ScrollEventsOff) || !IsUsable())
        return;
    Doc->SetSwitch(kScrollFromBar, false);
    Doc->ScrollTo(HorzScrollBar->Position(), Doc->scroll.y);
    GetDocWindowServices().HideWordCompletion();
}

void TDocForm::BrowseButton(int part) {
    // Any part other than the first two counts as the next button, so callers should pass only
    // browse buttons. ScrollBarHint maps the same parts to the same commands; change both
    // together.
    const int command = part == sbpExtra1 ? kPreviousBrowseObject : part == sbpExtra2 ? kSelectBrowseObject
                                                                                     : kNextBrowseObject;
    GetDocWindowServices().ExecuteCommand(command);
}

// One control carries three different hints, so the text is chosen by the part under the cursor. A
// result of 1 means no hint: it is given for a missing record, a part that is no browse button and
// a command without hint text.
void TDocForm::ScrollBarHint(TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    if (!info) {
        m.Result = 1;
        return;
    }
    const int part = VertScrollBar->PartAt(info->ClientCursor);
    const int command = part == sbpExtra1 ? kPreviousBrowseObject
                        : part == sbpExtra2 ? kSelectBrowseObject
                        : part == sbpExtra3 ? kNextBrowseObject
                                            : 0;
    const std::u16string hint = command ? GetDocWindowServices().GetCommandHint(command, true) : std::u16string{};
    if (hint.empty()) {
        m.Result = 1;
        return;
    }
    info->Text = WideToUtf8(hint);
    info->AboveControl = info->BesideControl = true;
    info->AskAgainAfter = 200;
    m.Result = 0;
}

// ---- Wheel -------------------------------------------------------------------------------------

void TDocForm::MouseWheelScroll(int kind, int units, int lines, int direction) {
    // `units` is the size of the turn and `direction` its sign; a positive direction goes down the
    // document, or zooms out with Ctrl. A Ctrl turn makes one zoom step however many units it has.
    DocWindowServices& services = GetDocWindowServices();
    // Ctrl held for a zoom step with the wheel is no tap towards fast navigation.
    services.CtrlTapTick() = 0;
    if (!IsUsable() || services.CustomizeMode())
        return;
    if (kind == ssCtrl) {
        services.ExecuteCommand(direction > 0 ? kDecreaseZoom : kIncreaseZoom);
        return;
    }
    // `kind` must equal one of the handled values exactly, so other key combinations do nothing.
    if (kind != 0 && kind != ssShift)
        return;
    // Only whole notches of 120 units scroll: 240 gives two passes, 100 gives none, and the
    // remainder is not kept here.
    for (int notch = 0; notch < units / 120; ++notch) {
        Doc->SetSwitch(kWheelScrolled, true);
        const int page = VertScrollBar->LargeChange;
        // A notch moves a whole page with Shift, when `lines` is -1 (the Windows setting for page
        // scrolling), or when the lines together would cover a page or more, so that a notch never
        // skips text in a small window.
        if (kind == ssShift || lines == -1 || lines * kLineStep >= page) {
            Doc->SetScrollY(Doc->scroll.y + direction * page);
        } else {
            for (int i = 0; i < lines; ++i)
                Doc->SetScrollY(Doc->scroll.y + direction * kLineStep);
        }
    }
    Doc->SetSwitch(kSpotlightMoved, false);
    services.HideWordCompletion();
}

// ---- Auto-scroll -------------------------------------------------------------------------------

void TDocForm::StartAutoScroll(POINT point, std::uint32_t keys) {
    // The tick marks when the pointer came to rest. Repeated calls with the same point leave it
    // alone while the timer runs; otherwise the rest time that AutoScrollStep waits for would
    // never pass.
    if (point.x != AutoScrollPoint.x || point.y != AutoScrollPoint.y || !HasFlag(DocFlag::AutoScrolling))
        AutoScrollTick = GetTickCount();
    AutoScrollPoint = point;
    AutoScrollKeys = keys;
    // The timer is started once; later calls only refresh the point and keys that its steps use.
    // Without a window the flag stays off, so a later call can still start it.
    if (!HasFlag(DocFlag::AutoScrolling) && HasWindow()) {
        SetTimer(Handle(), kAutoScrollTimer, kAutoScrollInterval, nullptr);
        SetFlags(DocFlag::AutoScrolling, true);
    }
}

void TDocForm::StopAutoScroll() {
    if (!HasFlag(DocFlag::AutoScrolling))
        return;
    if (HasWindow())
        KillTimer(Handle(), kAutoScrollTimer);
    SetFlags(DocFlag::AutoScrolling, false);
}

// Each step measures how far the stored point lies past an edge and scrolls by five ninths of
// that. The stored point moves outwards by the same amount, so scrolling speeds up until a new
// point is set: 9 pixels past the edge scroll 5, then 14 scroll 8. The drag's owner is then sent a
// mouse move, so that the drag follows the new view. Doc must exist.
void TDocForm::AutoScrollStep() {
    const POINT oldPoint = AutoScrollPoint;
    const POINT start = Doc->scroll;
    POINT next = start;
    POINT& p = AutoScrollPoint;
    TRuler* target = nullptr;
    if (Ruler && Ruler->Dragging) {
        target = Ruler;
        if (p.x < 0) {
            const int s = Step(-p.x);
            next.x -= s;
            p.x -= s;
        } else if (p.x >= Ruler->Width()) {
            const int s = Step(p.x - Ruler->Width());
            next.x += s;
            p.x += s;
        }
    } else if (VerRuler && VerRuler->Dragging) {
        target = VerRuler;
        // The view moves only while the page's margin at that end is near the ruler's edge: a
        // page end already in the window stops it there.
        const RulerLayout& marks = VerRuler->Layout;
        if (p.y < 0 && marks.topMargin.top < kRulerScrollReach) {
            const int s = Step(-p.y);
            next.y -= s;
            p.y -= s;
        } else if (p.y >= VerRuler->Height() && marks.bottomMargin.bottom > VerRuler->Height() - kRulerScrollReach) {
            const int s = Step(p.y - VerRuler->Height());
            next.y += s;
            p.y += s;
        }
    } else {
        // A text or shape drag has to rest before the view moves, so that passing over the margin
        // on the way elsewhere does not scroll. Returning here is harmless to the stored point,
        // which has not been changed yet.
        if (HasFlag(DocFlag::DraggingText | DocFlag::MovingShapes) && GetTickCount() - AutoScrollTick < kDragRestMs)
            return;
        RECT inner = TextArea;
        // Scrolling starts 16 pixels inside the text area, before the pointer leaves it. With the
        // area's left at 0, a pointer at x = 7 is 9 past the inner edge and scrolls 5. The two
        // axes are handled apart, so a corner scrolls diagonally.
        InflateRect(&inner, -kDocScrollingAutoScrollMargin, -kDocScrollingAutoScrollMargin);
        if (p.x <= inner.left) {
            const int s = Step(inner.left - p.x);
            next.x -= s;
            p.x -= s;
        }
        if (p.y <= inner.top) {
            const int s = Step(inner.top - p.y);
            next.y -= s;
            p.y -= s;
        }
        if (p.x >= inner.right) {
            const int s = Step(p.x - inner.right);
            next.x += s;
            p.x += s;
        }
        if (p.y >= inner.bottom) {
            const int s = Step(p.y - inner.bottom);
            next.y += s;
            p.y += s;
        }
        if (HasFlag(DocFlag::DraggingTable))
            KeepTableDragInView(start, next);
    }
    next = Doc->ClampScrollPos(next);
    if (next.x == start.x && next.y == start.y) {
        // The view is already at its limit. Without putting the point back, it would drift further
        // out with every timer step while nothing scrolled, and later steps would start from a
        // false distance.
        AutoScrollPoint = oldPoint;
        return;
    }
    // Feedback of the drag is ended before the view moves under it; for a text drag the drop caret
    // is shown again at the new scroll position.
    EndDragFeedback();
    Doc->ScrollTo(next.x, next.y);
    if (HasFlag(DocFlag::DraggingText)) {
        Doc->ShowDropCaret();
        SetFlags(DocFlag::DropCaretShown, true);
    }
    // Handling the mouse move sent below may start the rest time afresh. The old tick is put back
    // afterwards, so a resting drag does not wait another 200 ms after each step.
    const std::uint32_t tick = AutoScrollTick;
    // The coordinates are cut to signed 16-bit halves, as a mouse message carries them, so points
    // left of or above the window stay negative.
    const LPARAM at = MAKELPARAM(static_cast<short>(AutoScrollPoint.x), static_cast<short>(AutoScrollPoint.y));
    if (target)
        target->Deliver(WM_MOUSEMOVE, AutoScrollKeys, at);
    else
        Deliver(WM_MOUSEMOVE, AutoScrollKeys, at);
    AutoScrollTick = tick;
}

// A table drag scrolls no further than its limits need: the view stops 20 pixels beyond the
// leftmost or rightmost place the drag can reach and 50 pixels beyond the topmost or lowest,
// and a drag that moves only sideways (the table itself, a column border) never scrolls up or
// down. A view already beyond those places is not pulled back.
void TDocForm::KeepTableDragInView(POINT start, POINT& next) const {
    const RECT& reach = TableDrag.limits;
    const int width = TextArea.right - TextArea.left, height = TextArea.bottom - TextArea.top;
    // Both bounds take in the starting position, so the lower can never exceed the upper, as
    // std::clamp requires, even when the limits are narrower than the window. With start.x 100,
    // limits from 50 to 900 and a width of 600, x may go from 30 to 320.
    next.x = std::clamp<LONG>(next.x, std::min<LONG>(start.x, reach.left - kTableDragMarginX),
                              std::max<LONG>(start.x, reach.right - width + kTableDragMarginX));
    const bool sideways = TableDrag.kind == 0 || (TableDrag.kind == 2 && TableDrag.border != 7);
    if (sideways)
        next.y = start.y;
    else
        next.y = std::clamp<LONG>(next.y, std::min<LONG>(start.y, reach.top - kTableDragMarginY),
                                  std::max<LONG>(start.y, reach.bottom - height + kTableDragMarginY));
}

// ---- Thumb tip ---------------------------------------------------------------------------------

int TDocForm::PageUnderThumb(int thumb) {
    // Laid-out pages come first, followed by pages known only by a cached rectangle. An index at
    // or above pages.Count() therefore has no page box to look into. With no pages at all the
    // result is -1.
    const int total = Doc->pages.Count() + static_cast<int>(Doc->arrangement.pageRectCache.size());
    if (total <= 0)
        return -1;
    // Only the first page of each row is compared, so the result is the start of a row unless the
    // search for text below moves it back.
    const int step = std::max(1, static_cast<int>(Doc->arrangement.pagesPerRow));
    const int middle = thumb + TextAreaHeight / 2;
    int best = 0;
    long long bestDistance = -1;
    for (int page = 0; page < total; page += step) {
        const RECT r = Doc->GetPageRect(page);
        const long long d = std::llabs(static_cast<long long>(r.top + r.bottom) / 2 - middle);
        // Rows are taken to run downwards, so the search ends once the distance stops shrinking,
        // and a tie keeps the earlier row. With row centres at 500, 1500 and 2500 and a middle of
        // 1600, the distances 1100, 100 and 900 pick the second.
        if (bestDistance >= 0 && d >= bestDistance)
            break;
        bestDistance = d;
        best = page;
    }
    best = std::min(best, total - 1);
    // Laid-out pages without a line of main text are passed over backwards, to the nearest earlier
    // page that has one or to page 0. A page with only a cached rectangle cannot be checked and is
    // kept.
    while (best > 0) {
        if (best < Doc->pages.Count() &&
            layout::FindFirstLineInAreas(*Doc->pages.GetAs<layout::TPage>(best), layout::kMainTextMask))
            break;
        if (best >= Doc->pages.Count())
            break;
        --best;
    }
    return best;
}

// One heading is chosen first, from the page or from the text before it. Its parents are then
// looked up backwards and later headings of the page are added forwards, each in the slot of its
// level. The filled slots, from the outermost in, become the lines of the tip.
std::string TDocForm::ThumbTipText(int page, int thumb) {
    std::u16string levels[9];
    bool filled[9] = {};
    const bool draft = Doc->viewMode == 1 || Doc->viewMode == 2;
    int found = -1;
    int pageFirstParagraph = -1;
    std::vector<int> pageHeadings;  // heading paragraphs of the page's lines, in order
    if (page >= 0 && page < Doc->pages.Count()) {
        layout::TPage& box = *Doc->pages.GetAs<layout::TPage>(page);
        TList* lines = layout::CollectLinesInAreas(box, layout::kMainTextMask);
        const RECT pageRect = Doc->GetPageRect(page);
        const int middle = thumb + TextAreaHeight / 2;
        int lastPar = -1;
        for (int i = 0; i < lines->Count(); ++i) {
            const auto* line = static_cast<const layout::TLine*>(lines->Get(i));
            if (!line->Par)
                continue;
            const int par = line->Par->index;
            if (pageFirstParagraph < 0)
                pageFirstParagraph = par;
            // A heading that wraps over several lines is taken once, at its first line on the
            // page.
            if (par == lastPar || HeadingLevel(*line->Par) < 0)
                continue;
            lastPar = par;
            pageHeadings.push_back(par);
            // In the draft modes the last heading starting above the middle of the view wins, so
            // the choice changes as the thumb moves within a page. In the other modes it is the
            // page's first heading.
            if (draft) {
                const POINT top = layout::MapBoxPointToPage(line->Box, POINT{0, line->Top});
                if (pageRect.top + Doc->TwipsToPixelsY(top.y) < middle)
                    found = par;
            } else if (found < 0) {
                found = par;
            }
        }
        ReleaseList(lines);
    }
    if (found < 0) {
        // Starts just before the page's first paragraph, since the page's own headings have been
        // considered. If the page gave no paragraph, the loop starts at -1 and finds nothing.
        for (int par = (pageFirstParagraph >= 0 ? pageFirstParagraph : 0) - 1; par >= 0; --par)
            if (HeadingLevel(*Doc->Paragraph(par)) >= 0) {
                found = par;
                break;
            }
    }
    if (found >= 0) {
        int level = HeadingLevel(*Doc->Paragraph(found));
        Doc->GetParagraphDisplayText(found, levels[level]);
        filled[level] = true;
        const int foundLevel = level;
        for (int par = found - 1; par >= 0 && level > 0; --par) {
            const int l = HeadingLevel(*Doc->Paragraph(par));
            // Only a level above the last one taken counts, so siblings are passed over. From a
            // heading at level 2, going back over levels 2, 1, 1 and 0 takes the first 1 met and
            // then the 0, which ends the search.
            if (l >= 0 && l <= level - 1) {
                level = l;
                Doc->GetParagraphDisplayText(par, levels[level]);
                filled[level] = true;
            }
        }
        level = foundLevel;
        // A heading found before the page stands before all of the page's headings.
        bool after = std::find(pageHeadings.begin(), pageHeadings.end(), found) == pageHeadings.end();
        for (int par : pageHeadings) {
            if (par == found) {
                after = true;
                continue;
            }
            if (!after)
                continue;
            const int l = HeadingLevel(*Doc->Paragraph(par));
            // The path may stay level or go deeper, never back up. After a found heading at level
            // 1, a following 2 is added and the next 1 ends the walk, so the tip does not mix
            // headings of different branches.
            if (l < level || l >= 9)
                break;
            level = l;
            Doc->GetParagraphDisplayText(par, levels[level]);
            filled[level] = true;
        }
    }
    std::string text;
    if (Doc->viewMode == 0)
        text = "Page " + std::to_string(page + 1);
    const int maxWidth = GetSystemMetrics(SM_CXSCREEN) * 2 / 5 - 6;
    int added = 0;
    // Headings are shortened in the font the tip draws them in.
    HDC dc = GetDC(nullptr);
    HFONT tipFont = ThumbTip.window ? ThumbTip.window->Font() : nullptr;
    HGDIOBJ oldFont = SelectObject(dc, tipFont ? static_cast<HGDIOBJ>(tipFont) : GetStockObject(DEFAULT_GUI_FONT));
    for (int level = 0; level < 9; ++level) {
        if (!filled[level])
            continue;
        std::u16string heading = levels[level];
        SIZE size{};
        GetTextExtentPoint32W(dc, heading.c_str(), static_cast<int>(heading.size()), &size);
        if (size.cx > maxWidth) {
            // Characters come off the end until the rest fits together with the ellipsis. If not
            // even one does, the line is the ellipsis alone.
            while (!heading.empty()) {
                heading.pop_back();
                const std::u16string shortened = heading + u"\u2026";
                GetTextExtentPoint32W(dc, shortened.c_str(), static_cast<int>(shortened.size()), &size);
                if (size.cx <= maxWidth)
                    break;
            }
            heading += u"\u2026";
        }
        // The indent counts the lines shown, not the outline levels: headings at levels 0 and 3
        // alone are indented by 0 and 7 spaces. Each line starts with a separator, and the first
        // one is removed below when no page number precedes it.
        text += "\r" + std::string(static_cast<std::size_t>(7 * added), ' ') + WideToUtf8(heading);
        ++added;
    }
    // The earlier font goes back into the screen context before its release; the tip's font
    // belongs to the tip window and is not deleted here.
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    if (!text.empty() && text[0] == '\r')
        text.erase(0, 1);
    return text;
}

void TDocForm::ThumbTracking() {
    if (!IsUsable())
        return;
    const int total = Doc->pages.Count() + static_cast<int>(Doc->arrangement.pageRectCache.size());
    if (total <= 1)
        return;
    if (!HasFlag(DocFlag::ThumbTipShown)) {
        ThumbTip.window = new THintWindow(nullptr);
        ThumbTip.window->UseBoldFont();
        // No page index has this value, so the first call gets past the page comparison below and
        // builds its text.
        ThumbTip.page = static_cast<std::int32_t>(0x80000000u);
        ThumbTip.text.clear();
        SetFlags(DocFlag::ThumbTipShown, true);
    }
    const int thumb = VertScrollBar->Position();
    const int page = PageUnderThumb(thumb);
    const bool draft = Doc->viewMode == 1 || Doc->viewMode == 2;
    // Outside the draft modes the text depends on the page alone, so the same page needs no new
    // text. In the draft modes it also depends on the thumb's position and is rebuilt each time.
    if (!draft && page == ThumbTip.page)
        return;
    ThumbTip.page = page;
    const std::string text = ThumbTipText(page, thumb);
    if (text == ThumbTip.text)
        return;
    ThumbTip.text = text;
    if (text.empty()) {
        ThumbTip.window->DropWindow();
        return;
    }
    RECT r = ThumbTip.window->MeasureTip(GetSystemMetrics(SM_CXSCREEN) / 2, text);
    int width = r.right - r.left + 4;
    const int height = r.bottom - r.top + 4;
    // The width only grows while the thumb is held, so the tip's left edge does not jump back and
    // forth as headings of different lengths pass.
    width = std::max(width, ThumbTipWidth);
    ThumbTipWidth = width;
    // The tip hangs from the top right corner of the text area and extends to the left; if that
    // would cross the screen's left edge, it is pushed right.
    POINT corner{TextArea.right, TextArea.top};
    ClientToScreen(Handle(), &corner);
    // ShowTip adds its 2-pixel frame to the right and bottom.
    RECT at{corner.x - width, corner.y, corner.x - 2, corner.y + height - 2};
    if (at.left < 0)
        OffsetRect(&at, -at.left, 0);
    ThumbTip.window->ShowTip(at, text);
}

void TDocForm::EndThumbTip() {
    if (!HasFlag(DocFlag::ThumbTipShown))
        return;
    delete ThumbTip.window;
    ThumbTip.window = nullptr;
    ThumbTip.text.clear();
    SetFlags(DocFlag::ThumbTipShown, false);
    // The next thumb drag starts again from the width its own text needs.
    ThumbTipWidth = 0;
}

}  // namespace docwindow
