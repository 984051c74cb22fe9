#include "panels/IndexPanel.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/FieldIndex.h"
#include "editing/Fields.h"
#include "framework/ChromeColors.h"
#include "framework/Hints.h"
#include "framework/Utf8.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "panels/ControlBrd.h"
#include "panels/PanelPages.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "shell/Options.h"
#include "shell/Utils.h"

const TClass panels::TIndexPanelClass{"TIndexPanel", &TListBoxExClass, nullptr, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;
using model::TField;

TIndexPanel* thePanel = nullptr;

void RequestRefresh() {
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

bool BeginsIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.data(), static_cast<int>(prefix.size()),
                          prefix.data(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// A row's text on one line: the break before the details becomes a space.
std::u16string OneLine(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\r', u' ');
    return text;
}

// The page builder's view of the panel's list.
class IndexListView : public ListPageView {
public:
    explicit IndexListView(TIndexPanel& panel) : panel_(panel) {}
    int RowCount() const override { return panel_.Placeholder ? 0 : static_cast<int>(panel_.Rows.size()); }
    const void* RowObject(int row) const override { return panel_.Rows[static_cast<std::size_t>(row)].object; }
    std::u16string RowText(int row) const override { return panel_.Rows[static_cast<std::size_t>(row)].text; }
    void Fill(const std::vector<PageRow>& rows, bool keepStates) override {
        std::vector<bool> states;
        if (keepStates)
            for (int i = 0; i < panel_.Items.Count(); ++i)
                states.push_back(panel_.GetSelected(i));
        panel_.Items.SetUpdateState(true);
        panel_.Items.Clear();
        panel_.Rows = rows;
        panel_.Placeholder = false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            panel_.Items.AddWide(u"");
        for (std::size_t i = 0; i < states.size() && i < rows.size(); ++i)
            if (states[i])
                panel_.SetSelected(static_cast<int>(i), true);
        panel_.Items.SetUpdateState(false);
    }
    int Selected() const override {
        if (panel_.Placeholder)
            return -1;
        const int index = panel_.GetItemIndex();
        return index >= 0 && panel_.GetSelected(index) ? index : -1;
    }
    void Select(int row) override {
        for (int i = 0; i < panel_.Items.Count(); ++i)
            if (i != row && panel_.GetSelected(i))
                panel_.SetSelected(i, false);
        panel_.SetItemIndex(row);
        if (row >= 0)
            panel_.SetSelected(row, true);
    }
    int TopRow() const override { return panel_.GetTopIndex(); }
    void SetTopRow(int row) override { panel_.SetTopIndex(row); }
    int VisibleRows() const override { return std::max(1, panel_.Height() / std::max(1, panel_.ItemHeight())); }
    void ShowPlaceholder(const std::u16string&) override {
        panel_.Items.Clear();
        panel_.Rows.clear();
        panel_.Items.AddWide(u"");
        panel_.Placeholder = true;
    }
    bool Enabled() const override { return panel_.Enabled; }
    void SetEnabled(bool enabled) override { panel_.SetEnabled(enabled); }
    void SetReady(bool ready) override { panel_.Ready = ready; }
    bool DeletedByKey() const override { return panel_.DeletedByKey; }
    void ClearDeletedByKey() override { panel_.DeletedByKey = false; }

private:
    TIndexPanel& panel_;
};

void FocusDocument(TDoc& document) {
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document); form && form->HasWindow())
        form->TakeFocus();
}

// Whether a line of the laid-out paragraph starts at offset (an unknown layout counts as no).
bool LineStartsAt(TDoc& document, const model::DocPosition& at) {
    const model::TPar* par = document.Paragraph(at.paragraph);
    if (!par || !par->IsLaidOut())
        return false;
    for (int i = 0; i < par->LineCount(); ++i)
        if (const layout::TLine* line = layout::LineAt(*par, i); line && line->CharOffset == at.offset)
            return true;
    return false;
}

}  // namespace

int IndexRowAfterDeletion(const std::vector<bool>& selected, int focused) {
    const int count = static_cast<int>(selected.size());
    for (int i = std::max(focused, 0); i < count; ++i)
        if (!selected[static_cast<std::size_t>(i)])
            return i;
    for (int i = count - 1; i >= 0; --i)
        if (!selected[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

void DeleteIndexEntries(TDoc& document, const std::vector<TField*>& entries) {
    if (entries.empty())
        return;
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::Index);
    editing::RemoveObjectsArguments remove;
    remove.objects = entries;
    document.PerformOperation(editing::EditAction::RemoveObjects, &remove);
    document.operationKindOverride = editing::kNoKindOverride;
    editing::MarkFieldIndexDirty(document);
}

void ChangeIndexEntryCode(TDoc& document, TField& entry, const std::u16string& code) {
    editing::EditFieldCodeArguments arguments;
    arguments.object = &entry;
    arguments.text = code;
    document.PerformOperation(editing::EditAction::EditFieldCode, &arguments);
    editing::MarkFieldIndexDirty(document);
}

bool IndexEntryPreviewRange(TDoc& document, const TField& entry, model::DocRange& range) {
    if (!editing::GetFieldRange(document, entry, range))
        return false;
    if (model::IsRangeEmpty(range)) {
        if (range.start.offset > 0 && !LineStartsAt(document, range.start))
            --range.start.offset;
        if (range.end.offset < document.ParLength(range.end.paragraph) - 1)
            ++range.end.offset;
    }
    return true;
}

// ---- The panel

TIndexPanel::TIndexPanel(TComponent* owner) : TListBoxEx(owner), view_(std::make_unique<IndexListView>(*this)) {
    thePanel = this;
    SetItemHeight(ScaledListItemHeight());
    SetMultiSelect(true);
    SetExtendedSelect(true);
    Color = commands::BarBackground;
    InheritColor = false;
    SetStyle(lbOwnerDrawFixed);
    NoFocusRect = true;
    OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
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
        const std::u16string text = Placeholder ? std::u16string(u"<No index entries in document>")
                                    : index < static_cast<int>(Rows.size())
                                        ? OneLine(Rows[static_cast<std::size_t>(index)].text)
                                        : std::u16string();
        const int x = rect.left + 3, y = rect.top + 1;
        const std::size_t typed = Search.size();
        if (typed > 0 && !Placeholder && BeginsIgnoringCase(text, Search)) {
            const std::u16string prefix = text.substr(0, typed);
            const std::u16string rest = text.substr(typed);
            const int width = Canvas.TextWidthW(prefix);
            ExtTextOutW(dc, x + width, y, 0, nullptr, rest.c_str(), static_cast<UINT>(rest.size()), nullptr);
            ExtTextOutW(dc, x, y, 0, nullptr, prefix.c_str(), static_cast<UINT>(prefix.size()), nullptr);
            RECT inverted{x, rect.top + 2, x + width, rect.bottom - 2};
            InvertRect(dc, &inverted);
        } else {
            ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
        }
    };
    OnDblClick = [this](TObject*) { GoToSelectedEntry(); };
    OnClick = [this](TObject*) {
        RememberSelection();
        RequestRefresh();
    };
}

TIndexPanel::~TIndexPanel() {
    if (thePanel == this)
        thePanel = nullptr;
}

std::vector<TField*> TIndexPanel::SelectedEntries() {
    std::vector<TField*> chosen;
    if (Placeholder)
        return chosen;
    for (int i = 0; i < Items.Count() && i < static_cast<int>(Rows.size()); ++i)
        if (GetSelected(i))
            chosen.push_back(static_cast<TField*>(const_cast<void*>(Rows[static_cast<std::size_t>(i)].object)));
    return chosen;
}

void TIndexPanel::RememberSelection() {
    TDoc* document = docwindow::ActiveDocument();
    const int row = view_->Selected();
    if (!document || !Ready || row < 0)
        return;
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = row < static_cast<int>(Rows.size()) ? Rows[static_cast<std::size_t>(row)].object : nullptr;
    view.indexTop = GetTopIndex();
}

void TIndexPanel::TypeCharacter(char16_t c) {
    if (Placeholder)
        return;
    const auto firstMatch = [&](const std::u16string& prefix) {
        for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
            if (BeginsIgnoringCase(Rows[static_cast<std::size_t>(i)].text, prefix))
                return i;
        return -1;
    };
    Search += c;
    int row = firstMatch(Search);
    if (row < 0) {
        Search = std::u16string(1, c);
        row = firstMatch(Search);
    }
    const int selected = view_->Selected();
    if (row >= 0 && row != selected &&
        (selected < 0 || !BeginsIgnoringCase(Rows[static_cast<std::size_t>(selected)].text, Search))) {
        view_->Select(row);
        SetTopIndex(TopIndexFor(row));
        RememberSelection();
        RequestRefresh();
    }
    Invalidate();
}

void TIndexPanel::ClearIncrementalSearch() {
    if (Search.empty())
        return;
    Search.clear();
    Invalidate();
}

void TIndexPanel::GoToSelectedEntry() {
    TDoc* document = docwindow::ActiveDocument();
    const int row = view_->Selected();
    if (!Ready || !document || row < 0 || row >= static_cast<int>(Rows.size()))
        return;
    const auto* entry = static_cast<const TField*>(Rows[static_cast<std::size_t>(row)].object);
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(true);
    if (document->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(7200);
    model::DocRange range;
    if (!entry || !editing::GetFieldRange(*document, *entry, range))
        return;
    {
        model::FlagPush push(*document, editing::TempFlag::NoCaretUpdate);
        document->SetCursor(range.start.paragraph, range.start.offset, 0, 4);
    }
    document->ScrollToCaret(1);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = entry;
    FocusDocument(*document);
    RequestRefresh();
}

void TIndexPanel::EditSelectedEntry() {
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = SelectedEntries();
    if (!document || chosen.size() != 1 || !chosen.front())
        return;
    TField& entry = *chosen.front();
    std::u16string code = entry.instruction;
    if (commands::Dialogs().ModifyIndexEntry(*document, code) != 1)
        return;
    if (code != entry.instruction)
        ChangeIndexEntryCode(*document, entry, code);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = &entry;
    view.indexTop = ~std::max(GetTopIndex(), 0);
    RequestRefresh();
}

void TIndexPanel::DeleteSelectedEntries() {
    TDoc* document = docwindow::ActiveDocument();
    if (!document || Placeholder)
        return;
    const std::vector<TField*> chosen = SelectedEntries();
    if (chosen.empty())
        return;
    std::vector<bool> states;
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
        states.push_back(GetSelected(i));
    const int keep = IndexRowAfterDeletion(states, GetItemIndex());
    const void* kept = keep >= 0 ? Rows[static_cast<std::size_t>(keep)].object : nullptr;
    DeleteIndexEntries(*document, chosen);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = kept;
    view.indexTop = ~std::max(GetTopIndex(), 0);
    RequestRefresh();
}

void TIndexPanel::KeyPress(char16_t& key) {
    if (key <= 32) {
        TListBoxEx::KeyPress(key);
        return;
    }
    TypeCharacter(key);
    key = 0;
}

void TIndexPanel::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN)
        ClearIncrementalSearch();
    if (key == VK_DELETE && shift == 0) {
        DeletedByKey = true;
        key = 0;
        commands::CommandManager().ExecuteCommand(5310);
        return;
    }
    TListBoxEx::KeyDown(key, shift);
}

void TIndexPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    ClearIncrementalSearch();
    TListBoxEx::MouseDown(button, shift, x, y);
}

void TIndexPanel::MouseMove(TShiftState shift, int x, int y) {
    TListBoxEx::MouseMove(shift, x, y);
    TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    const auto endHighlight = [&] {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
    };
    if (!(Options().ViewFlags & 0x200u) || MouseCaptor() || !Enabled || Placeholder ||
        document->IsEditingHeaderFooter()) {
        endHighlight();
        return;
    }
    const int row = ItemAtPos(POINT{x, y});
    if (row < 0 || row >= static_cast<int>(Rows.size())) {
        endHighlight();
        return;
    }
    const auto* entry = static_cast<const TField*>(Rows[static_cast<std::size_t>(row)].object);
    model::DocRange range;
    if (!entry || !IndexEntryPreviewRange(*document, *entry, range)) {
        endHighlight();
        return;
    }
    model::DocRange own;
    editing::GetFieldRange(*document, *entry, own);
    const model::DocPosition caret = document->highlight.state != 0 ? document->highlight.savedCursor : document->cursor;
    if (model::ComparePositions(own.start, caret) == 0) {
        endHighlight();
        return;
    }
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    document->BeginTemporaryHighlight(*fragment, true);
    model::ReleaseFragment(fragment);
}

void TIndexPanel::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KILLFOCUS:
        ClearIncrementalSearch();
        break;
    case CM_MOUSELEAVE:
        TListBoxEx::ControlProc(message);
        if (TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
        return;
    case CM_HINTSHOW: {
        // Only an entry too wide for the panel shows a hint, lying over its row.
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        info.Text.clear();
        message.Result = 0;
        const int row = ItemAtPos(info.ClientCursor);
        if (Placeholder || row < 0 || row >= static_cast<int>(Rows.size()))
            return;
        const std::u16string text = OneLine(Rows[static_cast<std::size_t>(row)].text);
        const int bar = ScrollBar() && ScrollBar()->Visible ? ScrollBar()->Width() : 0;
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

TIndexPanel* IndexPanel() { return thePanel; }

bool IndexPanelCommand(int command) {
    TIndexPanel* panel = thePanel;
    if (!panel)
        return false;
    switch (command) {
    case 5320: panel->GoToSelectedEntry(); return true;
    case 5305: panel->EditSelectedEntry(); return true;
    case 5310: panel->DeleteSelectedEntries(); return true;
    default: return false;
    }
}

void RegisterIndexPage() {
    BoardPageKind index;
    index.create = [](TControlBoard& owner) -> TWinControl* { return new TIndexPanel(&owner); };
    index.build = [](TControlBoard& board, TWinControl& page) {
        auto* panel = dynamic_cast<TIndexPanel*>(&page);
        if (!panel)
            return;
        ListPageFocus focus;
        focus.toBoard = [&board] {
            if (board.HasWindow())
                board.TakeFocus();
        };
        focus.toDocument = [] {
            if (TDoc* document = docwindow::ActiveDocument())
                FocusDocument(*document);
        };
        BuildIndexEntriesPage(panel->View(), docwindow::ActiveDocument(), focus);
    };
    index.recolour = [](TWinControl& page) {
        page.Color = commands::BarBackground;
        page.Invalidate();
    };
    RegisterBoardPage(kIndexPage, std::move(index));
}

}  // namespace panels
