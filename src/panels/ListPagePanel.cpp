/*
 * Joins a multi-select list box to the shared page builder. An adapter turns the builder's calls
 * into changes of the list box's items and of the parallel Rows, so item i and Rows[i] stand for
 * the same object, except while the placeholder line is up and Rows is empty. Registration gives
 * the boards callbacks that create, refill and recolour such a page, refilling it from the active
 * document. Between refills the panel paints its rows, matches typed text and passes Delete on to
 * a command. Hovering and hints refresh the interface before they look up a row, since a refresh
 * may replace Rows.
 */
#include "panels/ListPagePanel.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/controls/ControlServices.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/forms/Hints.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "panels/ControlBrd.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "shell/settings/Options.h"

const TClass panels::TListPagePanelClass{"TListPagePanel", &TListBoxExClass, nullptr, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;
using model::TField;

// Compares as many code units of the text as the prefix has, by the user's locale. The length test
// comes first because the call would otherwise read past the end of a shorter text. Matching equal
// lengths also lets the drawing code split the row at the prefix's length.
bool BeginsIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.data(), static_cast<int>(prefix.size()),
                          prefix.data(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// A row's text on one line: a break becomes a space.
std::u16string OneLine(std::u16string text) {
    // One character replaces one, so the length stays the same. Painted items and the rows matched
    // by typing both pass through here, which keeps prefix positions equal in the two.
    std::replace(text.begin(), text.end(), u'\r', u' ');
    return text;
}

// The page builder's view of the panel's list.
class PanelListView : public ListPageView {
public:
    // Stores the reference and touches nothing else, as the panel is still under construction when
    // it creates this view. The panel owns the view, so the reference does not outlive its target.
    explicit PanelListView(TListPagePanel& panel) : panel_(panel) {}
    // The placeholder is an item of the list box but not a row, so it counts as none. The row
    // accessors below do not check their index; callers stay below this count.
    int RowCount() const override { return panel_.Placeholder ? 0 : static_cast<int>(panel_.Rows.size()); }
    const void* RowObject(int row) const override { return panel_.Rows[static_cast<std::size_t>(row)].object; }
    std::u16string RowText(int row) const override { return panel_.Rows[static_cast<std::size_t>(row)].text; }
    void Fill(const std::vector<PageRow>& rows, bool keepStates) override {
        // The states are read before the items are cleared, because the selection goes with the
        // items. They return by index, not by object, so keeping them makes sense just when the
        // new rows match the old ones in order.
        std::vector<bool> states;
        if (keepStates)
            for (int i = 0; i < panel_.Items.Count(); ++i)
                states.push_back(panel_.GetSelected(i));
        panel_.Items.SetUpdateState(true);
        panel_.Items.Clear();
        panel_.Rows = rows;
        panel_.Placeholder = false;
        for (const PageRow& row : rows)
            panel_.Items.AddWide(OneLine(row.text));
        for (std::size_t i = 0; i < states.size() && i < rows.size(); ++i)
            if (states[i])
                panel_.SetSelected(static_cast<int>(i), true);
        panel_.Items.SetUpdateState(false);
    }
    int Selected() const override {
        if (panel_.Placeholder)
            return -1;
        // With multiple selection the item index is the focused row, which need not be selected.
        // If row 4 has the focus but was just deselected, the answer is -1, not 4.
        const int index = panel_.GetItemIndex();
        return index >= 0 && panel_.GetSelected(index) ? index : -1;
    }
    void Select(int row) override {
        // Selecting a row in a multi-select list leaves the others selected, so they are cleared
        // one by one first. A row of -1 matches no index and therefore clears the whole selection.
        for (int i = 0; i < panel_.Items.Count(); ++i)
            if (i != row && panel_.GetSelected(i))
                panel_.SetSelected(i, false);
        panel_.SetItemIndex(row);
        if (row >= 0)
            panel_.SetSelected(row, true);
    }
    int TopRow() const override { return panel_.GetTopIndex(); }
    void SetTopRow(int row) override { panel_.SetTopIndex(row); }
    // The division drops a partly visible row: 105 pixels with 20-pixel rows give 5. The inner
    // limit prevents a division by zero, and the outer one reports at least one row for a very low
    // panel.
    int VisibleRows() const override { return std::max(1, panel_.Height() / std::max(1, panel_.ItemHeight())); }
    void ShowPlaceholder(const std::u16string& text) override {
        panel_.Items.Clear();
        // From here item 0 exists without a matching Rows entry, so code that indexes Rows has to
        // test Placeholder or the size of Rows first.
        panel_.Rows.clear();
        panel_.Items.AddWide(text);
        panel_.Placeholder = true;
    }
    bool Enabled() const override { return panel_.Enabled; }
    void SetEnabled(bool enabled) override { panel_.SetEnabled(enabled); }
    void SetReady(bool ready) override { panel_.Ready = ready; }
    bool DeletedByKey() const override { return panel_.DeletedByKey; }
    void ClearDeletedByKey() override { panel_.DeletedByKey = false; }
    int SelectedCount() const override { return panel_.SelectedCount(); }
    void StoreSelectedCount(int count) override { panel_.StoredSelectedCount = count; }

private:
    TListPagePanel& panel_;
};

}  // namespace

// The closures hold copies of the two function pointers, so they remain usable after this call
// returns. A page of another control class is left alone by the build callback.
void RegisterListPage(int page, TListPagePanel* (*create)(TControlBoard& owner),
                      void (*build)(ListPageView& view, model::TDoc* document, const ListPageFocus& focus)) {
    BoardPageKind kind;
    kind.create = [create](TControlBoard& owner) -> TWinControl* { return create(owner); };
    kind.build = [build](TControlBoard& board, TWinControl& page) {
        auto* panel = dynamic_cast<TListPagePanel*>(&page);
        if (!panel)
            return;
        ListPageFocus focus;
        // The board is captured by reference, which is enough because the focus object lives just
        // for this one build. The board takes the focus only if it has a window.
        focus.toBoard = [&board] {
            if (board.HasWindow())
                board.TakeFocus();
        };
        focus.toDocument = [] { docwindow::FocusActiveDocumentWindow(); };
        build(panel->View(), docwindow::ActiveDocument(), focus);
    };
    kind.recolour = [](TWinControl& page) {
        // Rows read the chrome colours each time they are painted, so a repaint updates them,
        // while Color is a stored copy and has to be set again.
        page.Color = commands::BarBackground;
        page.Invalidate();
    };
    RegisterBoardPage(page, std::move(kind));
}

// The result is an index into the rows as they are before the deletion. With rows 1 and 2 of five
// selected and the focus on 1, it is 3; with 3 and 4 selected and the focus on 3, the first loop
// finds nothing and the second gives 2. A focus of -1 starts at row 0, and an empty list gives -1.
int RowAfterDeletion(const std::vector<bool>& selected, int focused) {
    const int count = static_cast<int>(selected.size());
    for (int i = std::max(focused, 0); i < count; ++i)
        if (!selected[static_cast<std::size_t>(i)])
            return i;
    for (int i = count - 1; i >= 0; --i)
        if (!selected[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

TListPagePanel::TListPagePanel(TComponent* owner, int deleteCommand)
    : TListBoxEx(owner), view_(std::make_unique<PanelListView>(*this)), deleteCommand_(deleteCommand) {
    SetItemHeight(ScaledListItemHeight());
    SetMultiSelect(true);
    SetExtendedSelect(true);
    Color = commands::BarBackground;
    InheritColor = false;
    SetStyle(lbOwnerDrawFixed);
    NoFocusRect = true;
    // A selected row in the selection colours, others in the panel's; the typed prefix of a row
    // that begins with it is inverted.
    OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
        // Windows may ask an owner-drawn list box to draw item -1 when the list is empty, so the
        // index is checked before the text is fetched.
        if (index < 0 || index >= Items.Count())
            return;
        HDC dc = Canvas.GetHandle();
        const bool selected = (state & ODS_SELECTED) != 0 && !Placeholder;
        const COLORREF back = selected ? ChromeColors.Highlight : commands::BarBackground;
        const COLORREF fore = selected ? ChromeColors.HighlightText
                              : (Placeholder || !Enabled) ? commands::ChromeGrayTextColor
                                                          : commands::ChromeTextColor;
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, fore);
        const std::u16string text = Items.GetWide(index);
        const int x = rect.left + 3, y = rect.top + 1;
        const std::size_t typed = TypeAhead.size();
        if (typed > 0 && !Placeholder && BeginsIgnoringCase(text, TypeAhead)) {
            // The prefix is drawn as its own run so that its width can be measured and the rest
            // placed right after it.
            const std::u16string prefix = text.substr(0, typed);
            const std::u16string rest = text.substr(typed);
            const int width = Canvas.TextWidthW(prefix);
            ExtTextOutW(dc, x, y, 0, nullptr, prefix.c_str(), static_cast<UINT>(prefix.size()), nullptr);
            RECT inverted{x, rect.top + 2, x + width, rect.bottom - 2};
            // Inverting flips the pixels already there, so it must follow the prefix's text and
            // precede the rest, which keeps its normal colours.
            InvertRect(dc, &inverted);
            ExtTextOutW(dc, x + width, y, 0, nullptr, rest.c_str(), static_cast<UINT>(rest.size()), nullptr);
        } else {
            ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
        }
    };
}

TListPagePanel::~TListPagePanel() = default;

std::u16string TListPagePanel::RowLine(int row) const { return OneLine(Rows[static_cast<std::size_t>(row)].text); }

// The cast back from the untyped pointer is valid only if the row was filled with a TField
// pointer, as the bookmark and index builders do. A page with other objects must not call this.
std::vector<TField*> TListPagePanel::SelectedFields() {
    std::vector<TField*> chosen;
    if (Placeholder)
        return chosen;
    for (int i = 0; i < Items.Count() && i < static_cast<int>(Rows.size()); ++i)
        if (GetSelected(i))
            chosen.push_back(static_cast<TField*>(const_cast<void*>(Rows[static_cast<std::size_t>(i)].object)));
    return chosen;
}

// The placeholder line can be selected in the list box but does not count. A list box reports an
// error as a negative count, which becomes 0 here.
int TListPagePanel::SelectedCount() {
    // Asked at every idle pass: one question to the list, whatever its length.
    return Placeholder ? 0 : std::max(0, GetSelCount());
}

// Only the counts are compared: going from 2 to 3 selected rows returns true once, but swapping
// one selected row for another goes unnoticed. The page builder stores the count too, so its own
// refills are not reported as changes.
bool TListPagePanel::TakeSelectedCountChange() {
    const int count = SelectedCount();
    if (count == StoredSelectedCount)
        return false;
    StoredSelectedCount = count;
    return true;
}

// Must be called before the deletion, as it reads the current selection and Rows. With the
// placeholder up Rows is empty and the result is null.
const void* TListPagePanel::ObjectKeptAfterDeletion() {
    std::vector<bool> states;
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
        states.push_back(GetSelected(i));
    const int keep = RowAfterDeletion(states, GetItemIndex());
    return keep >= 0 ? Rows[static_cast<std::size_t>(keep)].object : nullptr;
}

void TListPagePanel::TypeCharacter(char16_t c) {
    if (Placeholder)
        return;
    const auto firstMatch = [&](const std::u16string& prefix) {
        for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
            if (BeginsIgnoringCase(RowLine(i), prefix))
                return i;
        return -1;
    };
    // With rows Alpha, Beta and Bison, typing "b" picks Beta and "i" then picks Bison. A following
    // "a" matches nothing as "bia", so the prefix restarts as "a" and picks Alpha. If the restart
    // matches nothing either, the selection stays and the prefix keeps that one character.
    TypeAhead += c;
    int row = firstMatch(TypeAhead);
    if (row < 0) {
        TypeAhead = std::u16string(1, c);
        row = firstMatch(TypeAhead);
    }
    const int selected = view_->Selected();
    // The selected row has priority over the first match: with Bison selected, typing "b" does not
    // jump back to Beta.
    if (row >= 0 && row != selected && (selected < 0 || !BeginsIgnoringCase(RowLine(selected), TypeAhead))) {
        view_->Select(row);
        SetTopIndex(TopIndexFor(row));
        if (OnClick)
            OnClick(this);
    }
    // Any row that begins with the prefix shows it inverted, not just the selected one, so the
    // whole list is repainted even when the selection stays.
    Invalidate();
}

void TListPagePanel::ClearTypeAhead() {
    if (TypeAhead.empty())
        return;
    TypeAhead.clear();
    Invalidate();
}

void TListPagePanel::KeyPress(char16_t& key) {
    // Control characters and the space go to the base class and do not extend the prefix. Other
    // characters are used up here, and the zeroed key tells the caller so.
    if (key <= 32) {
        TListBoxEx::KeyPress(key);
        return;
    }
    TypeCharacter(key);
    key = 0;
}

void TListPagePanel::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN)
        ClearTypeAhead();
    if (key == VK_DELETE && shift == 0) {
        // Set before the command runs, because the page rebuild that follows a deletion reads it
        // to choose where the focus goes if the page empties. BuildListPage clears it when it
        // finishes.
        DeletedByKey = true;
        key = 0;
        commands::CommandManager().ExecuteCommand(deleteCommand_);
        return;
    }
    TListBoxEx::KeyDown(key, shift);
}

void TListPagePanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    ClearTypeAhead();
    TListBoxEx::MouseDown(button, shift, x, y);
}

void TListPagePanel::MouseMove(TShiftState shift, int x, int y) {
    TListBoxEx::MouseMove(shift, x, y);
    TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    const auto endHighlight = [&] {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
    };
    // Each of these conditions rules out a preview, and one that is already running is ended
    // rather than left on screen.
    if (!(Options().ViewFlags & 0x200u) || MouseCaptor() || !App || !App->Active || !Enabled || Placeholder ||
        document->IsEditingHeaderFooter()) {
        endHighlight();
        return;
    }
    // The rows must show the document as it is now before one of them names a range.
    ControlServices().UpdateUI();
    // The refresh may have emptied the page or changed the active document. The earlier pointer is
    // then only compared, not followed, since its document may be gone.
    if (Placeholder || docwindow::ActiveDocument() != document)
        return;
    const int row = ItemAtPos(POINT{x, y});
    model::DocRange range;
    model::DocPosition at;
    // The order matters: HoverRange is asked last, when the row is known to be in range and to
    // have an object.
    if (row < 0 || row >= static_cast<int>(Rows.size()) || !Rows[static_cast<std::size_t>(row)].object ||
        !HoverRange(*document, row, range, at)) {
        endHighlight();
        return;
    }
    // While a preview runs, document->cursor belongs to the highlight, and the user's caret is in
    // savedCursor. Comparing with the wrong one would misjudge whether the caret is already at the
    // object.
    const model::DocPosition caret = document->highlight.state != 0 ? document->highlight.savedCursor : document->cursor;
    if (model::ComparePositions(at, caret) == 0) {
        endHighlight();
        return;
    }
    // The fragment is borrowed and given back below, so a return added in between would have to
    // release it as well.
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    document->BeginTemporaryHighlight(*fragment, true);
    model::ReleaseFragment(fragment);
}

void TListPagePanel::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KILLFOCUS:
        ClearTypeAhead();
        break;
    case CM_MOUSELEAVE:
        TListBoxEx::ControlProc(message);
        if (TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
        return;
    case CM_HINTSHOW: {
        // Only a row too wide for the panel shows a hint, lying over it.
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        // Emptied first, so that each early return below leaves no hint text.
        info.Text.clear();
        message.Result = 0;
        ControlServices().UpdateUI();
        const int row = ItemAtPos(info.ClientCursor);
        if (Placeholder || row < 0 || row >= static_cast<int>(Rows.size()))
            return;
        const std::u16string text = RowLine(row);
        const int bar = ScrollBar() && ScrollBar()->Visible ? ScrollBar()->Width() : 0;
        // The 6 pixels cover the 3-pixel left margin used in drawing and as much on the right. A
        // text 150 wide needs 156: it fits a panel of 170, but not once a 17-pixel scroll bar
        // leaves 153.
        if (Canvas.TextWidthW(text) + 6 < Width() - bar)
            return;
        const RECT rect = ItemRect(row);
        info.Text = WideToUtf8(text);
        info.Position = ClientToScreenPoint(POINT{rect.left - 2, rect.top - 1});
        info.AskAgainAfter = 100;
        info.Data = Rows[static_cast<std::size_t>(row)].object;
        return;
    }
    default:
        break;
    }
    TListBoxEx::ControlProc(message);
}

}  // namespace panels
