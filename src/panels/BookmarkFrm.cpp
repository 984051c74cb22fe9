#include "panels/BookmarkFrm.h"

#include <algorithm>
#include <array>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/FieldIndex.h"
#include "editing/Fields.h"
#include "editing/Hyperlinks.h"
#include "editing/UndoHistory.h"
#include "framework/ChromeColors.h"
#include "framework/DlgButtons.h"
#include "framework/Hints.h"
#include "framework/StdCtrls.h"
#include "framework/StrEdit.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/CompoundFragment.h"
#include "model/FieldInstructions.h"
#include "panels/ControlBrd.h"
#include "panels/PanelPages.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "shell/MessageBoxes.h"
#include "shell/Options.h"
#include "shell/Utils.h"

const TClass panels::TBookmarkPanelClass{"TBookmarkPanel", &TListBoxExClass, nullptr, {}, {}, {}};
const TClass panels::TBookmarkFormClass{"TBookmarkForm", &TStdDlgFormClass,
                                        &CreateComponent<panels::TBookmarkForm>, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;
using model::TField;

// Sorted, as the name checks search them.
constexpr std::array<char16_t, 59> kSeparators = {
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x12, 0x13, 0x14,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x7B, 0x7C, 0x7D, 0x7E, 0x00A1, 0x00A9, 0x00AB,
    0x00AE, 0x00BB, 0x00BF, 0x201C, 0x201D, 0x201E, 0x2026, 0x20AC, 0x2122};
constexpr std::array<char16_t, 10> kQuotes = {0x0022, 0x0027, 0x0060, 0x00AC, 0x00BB,
                                              0x2018, 0x2019, 0x201C, 0x201D, 0x201E};
constexpr char16_t kReservedName[] = u"_PictureBullets";
constexpr int kOperationContinues = 4;

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

void RequestRefresh() {
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// Marks the operation recorded last to undo with the one before it, when an operation was
// recorded since serial.
void ContinueLastOperation(TDoc& document, std::int32_t serial) {
    if (document.GetLastOperationSerial() == serial)
        return;
    if (editing::TOperation* last = editing::LastOperation(document))
        last->flags |= kOperationContinues;
}

TBookmarkPanel* thePanel = nullptr;

// The page builder's view of the panel's list.
class BookmarkListView : public ListPageView {
public:
    explicit BookmarkListView(TBookmarkPanel& panel) : panel_(panel) {}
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
        for (const PageRow& row : rows)
            panel_.Items.AddWide(row.text);
        for (std::size_t i = 0; i < states.size() && i < rows.size(); ++i)
            if (states[i])
                panel_.SetSelected(static_cast<int>(i), true);
        panel_.Items.SetUpdateState(false);
        panel_.Font.SetColor(commands::ChromeTextColor);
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
    void ShowPlaceholder(const std::u16string& text) override {
        panel_.Items.Clear();
        panel_.Rows.clear();
        panel_.Items.AddWide(text);
        panel_.Placeholder = true;
        panel_.Font.SetColor(commands::ChromeGrayTextColor);
    }
    bool Enabled() const override { return panel_.Enabled; }
    void SetEnabled(bool enabled) override { panel_.SetEnabled(enabled); }
    void SetReady(bool ready) override { panel_.Ready = ready; }
    bool DeletedByKey() const override { return panel_.DeletedByKey; }
    void ClearDeletedByKey() override { panel_.DeletedByKey = false; }

private:
    TBookmarkPanel& panel_;
};

void GoToSelectedBookmark(TBookmarkPanel& panel) {
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = panel.SelectedBookmarks();
    if (!panel.Ready || !document || chosen.empty())
        return;
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(true);
    editing::GoToBookmark(*document, chosen.front()->instruction, false, nullptr);
    if (docwindow::TDocForm* form = docwindow::DocFormOf(*document); form && form->HasWindow())
        form->TakeFocus();
}

void RenameSelectedBookmark(TBookmarkPanel& panel) {
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = panel.SelectedBookmarks();
    if (!document || chosen.size() != 1)
        return;
    TField* bookmark = chosen.front();
    const std::u16string old = bookmark->instruction;
    std::u16string name = old;
    StrEditMaxLength = kBookmarkNameLength;
    if (!ShowStringEditDialog(name, "Rename bookmark",
                              [&panel](const std::u16string& text) { return ValidateBookmarkRename(panel, text); }))
        return;
    if (name == old)
        return;
    RenameBookmark(*document, *bookmark, name, [] {
        return ShowOptionalMessage(
                   "The bookmark that you just renamed was the target of one or several hypertext links present in "
                   "this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like "
                   "Quillora to update these hypertext links so that in the future they use the renamed bookmark "
                   "as a target?",
                   3, 45) == 6;
    });
    SidePanelView& view = ViewOf(*document);
    view.bookmark = bookmark;
    view.bookmarksTop = ~std::max(panel.GetTopIndex(), 0);
    editing::CheckBrokenBookmarkLinks(*document);
    RequestRefresh();
}

void DeleteSelectedBookmarks(TBookmarkPanel& panel) {
    TDoc* document = docwindow::ActiveDocument();
    if (!document || panel.Placeholder)
        return;
    // The row that stays selected: the first unselected one from the current row on, else the
    // last unselected one before it.
    const int current = std::max(panel.GetItemIndex(), 0);
    const void* keep = nullptr;
    for (int i = current; i < panel.Items.Count() && !keep; ++i)
        if (!panel.GetSelected(i))
            keep = panel.Rows[static_cast<std::size_t>(i)].object;
    for (int i = std::min(current, panel.Items.Count()) - 1; i >= 0 && !keep; --i)
        if (!panel.GetSelected(i))
            keep = panel.Rows[static_cast<std::size_t>(i)].object;
    std::vector<std::u16string> names;
    for (TField* bookmark : panel.SelectedBookmarks())
        names.push_back(bookmark->instruction);
    DeleteBookmarks(*document, names);
    SidePanelView& view = ViewOf(*document);
    view.bookmark = keep;
    view.bookmarksTop = ~std::max(panel.GetTopIndex(), 0);
    editing::CheckBrokenBookmarkLinks(*document);
    RequestRefresh();
}

}  // namespace

bool IsBookmarkSeparator(char16_t c) { return std::binary_search(kSeparators.begin(), kSeparators.end(), c); }

bool IsBookmarkQuote(char16_t c) { return std::find(kQuotes.begin(), kQuotes.end(), c) != kQuotes.end(); }

std::u16string ReplaceBookmarkCharacters(std::u16string name, bool separators) {
    for (char16_t& c : name)
        if (IsBookmarkQuote(c) || (separators && IsBookmarkSeparator(c)))
            c = u'_';
    return name;
}

bool IsReservedBookmarkName(const std::u16string& name) {
    if (!SameNameIgnoringCase(name, kReservedName))
        return false;
    ShowInfoMessageFmt("\"%s\" is a reserved bookmark name. Please choose another name.", name);
    return true;
}

std::string BookmarkRenameProblem(const std::u16string& name, const std::vector<std::u16string>& others,
                                  bool& reserved) {
    reserved = false;
    if (name.empty())
        return "This value cannot be blank.";
    if (SameNameIgnoringCase(name, kReservedName)) {
        reserved = true;
        return "\"" + WideToUtf8(name) + "\" is a reserved bookmark name. Please choose another name.";
    }
    if (name[0] >= u'0' && name[0] <= u'9')
        return "Bookmark names must begin with a letter.";
    const std::u16string cleaned = ReplaceBookmarkCharacters(name, false);
    for (const std::u16string& other : others)
        if (SameNameIgnoringCase(other, cleaned))
            return "Bookmark \"" + WideToUtf8(cleaned) + "\" already exists. Please choose another name.";
    return {};
}

std::vector<TField*> HyperlinksToBookmark(TDoc& document, const std::u16string& name) {
    editing::RebuildFieldIndex(document);
    std::vector<TField*> links;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(document).objects) {
        TField* field = object.field;
        if (!field || field->kind != model::FieldKind::Field || field->fieldCode != model::FieldCode::Hyperlink)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(field->instruction, address, bookmark);
        if (address.empty() && SameNameIgnoringCase(bookmark, name))
            links.push_back(field);
    }
    return links;
}

std::u16string RenameBookmark(TDoc& document, TField& bookmark, const std::u16string& newName,
                              const std::function<bool()>& askUpdate) {
    const std::u16string old = bookmark.instruction;
    const std::u16string name = ReplaceBookmarkCharacters(newName, true).substr(0, kBookmarkNameLength);
    if (name == old || name.empty())
        return {};
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatBookmarks);
    editing::EditFieldCodeArguments arguments;
    arguments.object = &bookmark;
    arguments.text = name;
    document.PerformOperation(editing::EditAction::EditFieldCode, &arguments);
    document.operationKindOverride = editing::kNoKindOverride;
    editing::MarkFieldIndexDirty(document);
    const std::vector<TField*> links = HyperlinksToBookmark(document, old);
    if (!links.empty() && askUpdate && askUpdate()) {
        TDoc::BeginEdit(&document);
        auto* operation = new editing::TOperation(document, editing::OperationKind::FormatHyperlinks);
        for (TField* link : links) {
            std::u16string address, target, tip;
            model::ParseHyperlinkArgs(link->instruction, address, target, &tip);
            editing::EditFieldCode(document, link, model::BuildFieldHyperlink(u"", name, tip));
        }
        document.EndOperation();
        document.GetPostActions().cursor = document.cursor;
        document.ApplyPostActions();
        document.CommitOperation(operation);
        TDoc::EndEdit();
        editing::MarkFieldIndexDirty(document);
    }
    return name;
}

void DeleteBookmarks(TDoc& document, const std::vector<std::u16string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::int32_t serial = document.GetLastOperationSerial();
        document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatBookmarks);
        editing::RemoveBookmarkArguments arguments;
        arguments.name = WideToUtf8(names[i]);
        document.PerformOperation(editing::EditAction::RemoveBookmark, &arguments);
        document.operationKindOverride = editing::kNoKindOverride;
        if (i > 0)
            ContinueLastOperation(document, serial);
    }
    editing::MarkFieldIndexDirty(document);
}

void LinkSelectionToBookmark(TDoc& document, const std::u16string& name) {
    const std::int32_t before = document.GetLastOperationSerial();
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatHyperlinks);
    document.PerformOperation(editing::EditAction::DeactivateSelectedHyperlinks, nullptr);
    document.operationKindOverride = editing::kNoKindOverride;
    const std::int32_t serial = document.GetLastOperationSerial();
    editing::InsertHyperlinkArguments arguments;
    arguments.instruction = model::BuildFieldHyperlink(u"", name, u"");
    document.PerformOperation(editing::EditAction::InsertHyperlink, &arguments);
    if (serial != before)
        ContinueLastOperation(document, serial);
    editing::MarkFieldIndexDirty(document);
}

// ---- The panel

TBookmarkPanel::TBookmarkPanel(TComponent* owner) : TListBoxEx(owner), view_(std::make_unique<BookmarkListView>(*this)) {
    thePanel = this;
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
        const std::u16string name = Items.GetWide(index);
        const int x = rect.left + 3, y = rect.top + 1;
        const std::size_t typed = TypeAhead.size();
        if (typed > 0 && !Placeholder && name.size() >= typed && SameNameIgnoringCase(name.substr(0, typed), TypeAhead)) {
            const std::u16string prefix = name.substr(0, typed);
            ExtTextOutW(dc, x, y, 0, nullptr, prefix.c_str(), static_cast<UINT>(prefix.size()), nullptr);
            const int width = Canvas.TextWidthW(prefix);
            RECT inverted{x, rect.top + 2, x + width, rect.bottom - 2};
            InvertRect(dc, &inverted);
            const std::u16string rest = name.substr(typed);
            ExtTextOutW(dc, x + width, y, 0, nullptr, rest.c_str(), static_cast<UINT>(rest.size()), nullptr);
        } else {
            ExtTextOutW(dc, x, y, 0, nullptr, name.c_str(), static_cast<UINT>(name.size()), nullptr);
        }
    };
    OnDblClick = [this](TObject*) { GoToSelectedBookmark(*this); };
    OnClick = [this](TObject*) {
        TDoc* document = docwindow::ActiveDocument();
        const int row = GetItemIndex();
        if (document && !Placeholder && row >= 0 && row < static_cast<int>(Rows.size())) {
            SidePanelView& view = ViewOf(*document);
            view.bookmark = Rows[static_cast<std::size_t>(row)].object;
            view.bookmarksTop = GetTopIndex();
        }
        RequestRefresh();
    };
}

TBookmarkPanel::~TBookmarkPanel() {
    if (thePanel == this)
        thePanel = nullptr;
}

std::vector<TField*> TBookmarkPanel::SelectedBookmarks() {
    std::vector<TField*> chosen;
    if (Placeholder)
        return chosen;
    for (int i = 0; i < Items.Count() && i < static_cast<int>(Rows.size()); ++i)
        if (GetSelected(i))
            chosen.push_back(static_cast<TField*>(const_cast<void*>(Rows[static_cast<std::size_t>(i)].object)));
    return chosen;
}

void TBookmarkPanel::TypeCharacter(char16_t c) {
    if (Placeholder)
        return;
    const auto begins = [](const std::u16string& name, const std::u16string& prefix) {
        return name.size() >= prefix.size() && SameNameIgnoringCase(name.substr(0, prefix.size()), prefix);
    };
    const auto firstMatch = [&](const std::u16string& prefix) {
        for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
            if (begins(Rows[static_cast<std::size_t>(i)].text, prefix))
                return i;
        return -1;
    };
    TypeAhead += c;
    int row = firstMatch(TypeAhead);
    if (row < 0) {
        TypeAhead = std::u16string(1, c);
        row = firstMatch(TypeAhead);
    }
    const int selected = view_->Selected();
    if (row >= 0 && row != selected &&
        (selected < 0 || !begins(Rows[static_cast<std::size_t>(selected)].text, TypeAhead))) {
        view_->Select(row);
        SetTopIndex(TopIndexFor(row));
        if (OnClick)
            OnClick(this);
    }
    Invalidate();
}

void TBookmarkPanel::KeyPress(char16_t& key) {
    if (key <= 32) {
        TListBoxEx::KeyPress(key);
        return;
    }
    TypeCharacter(key);
    key = 0;
}

void TBookmarkPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TypeAhead.clear();
    TListBoxEx::MouseDown(button, shift, x, y);
}

void TBookmarkPanel::MouseMove(TShiftState shift, int x, int y) {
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
    auto* bookmark = static_cast<TField*>(const_cast<void*>(Rows[static_cast<std::size_t>(row)].object));
    model::DocRange range;
    if (!bookmark || !editing::GetFieldRange(*document, *bookmark, range)) {
        endHighlight();
        return;
    }
    // A point bookmark shows one character on each side where there is one.
    if (model::IsRangeEmpty(range)) {
        if (range.start.offset > 0)
            --range.start.offset;
        if (range.end.offset < document->ParLength(range.end.paragraph))
            ++range.end.offset;
    }
    const model::DocPosition caret = document->highlight.state != 0 ? document->highlight.savedCursor : document->cursor;
    if (model::ComparePositions(range.start, caret) == 0) {
        endHighlight();
        return;
    }
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    document->BeginTemporaryHighlight(*fragment, true);
    model::ReleaseFragment(fragment);
}

void TBookmarkPanel::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KILLFOCUS:
        TypeAhead.clear();
        break;
    case CM_MOUSELEAVE:
        TListBoxEx::ControlProc(message);
        if (TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
        return;
    case CM_HINTSHOW: {
        // Only a name too wide for the panel shows a hint, over its row.
        auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
        info.Text.clear();
        message.Result = 0;
        const int row = ItemAtPos(info.ClientCursor);
        if (Placeholder || row < 0 || row >= static_cast<int>(Rows.size()))
            return;
        const std::u16string& name = Rows[static_cast<std::size_t>(row)].text;
        const int bar = ScrollBar() && ScrollBar()->Visible ? ScrollBar()->Width() : 0;
        if (Canvas.TextWidthW(name) + 6 < Width() - bar)
            return;
        const RECT rect = ItemRect(row);
        info.Text = WideToUtf8(name);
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

void TBookmarkPanel::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN)
        TypeAhead.clear();
    if (key == VK_DELETE && shift == 0) {
        DeletedByKey = true;
        key = 0;
        commands::CommandManager().ExecuteCommand(4533);
        return;
    }
    TListBoxEx::KeyDown(key, shift);
}

TBookmarkPanel* BookmarkPanel() { return thePanel; }

bool ValidateBookmarkRename(TBookmarkPanel& panel, const std::u16string& name) {
    std::vector<std::u16string> others;
    const int selected = panel.GetItemIndex();
    for (int i = 0; i < static_cast<int>(panel.Rows.size()); ++i)
        if (i != selected)
            others.push_back(panel.Rows[static_cast<std::size_t>(i)].text);
    bool reserved = false;
    const std::string problem = BookmarkRenameProblem(name, others, reserved);
    if (problem.empty())
        return true;
    ShowInfoMessage(problem);
    return false;
}

bool BookmarkPanelCommand(int command) {
    TBookmarkPanel* panel = thePanel;
    if (!panel)
        return false;
    TDoc* document = docwindow::ActiveDocument();
    switch (command) {
    case 4530: GoToSelectedBookmark(*panel); return true;
    case 4532: RenameSelectedBookmark(*panel); return true;
    case 4533: DeleteSelectedBookmarks(*panel); return true;
    case 4536: {
        const std::vector<TField*> chosen = panel->SelectedBookmarks();
        if (!document || chosen.size() != 1)
            return true;
        LinkSelectionToBookmark(*document, chosen.front()->instruction);
        ViewOf(*document).bookmark = chosen.front();
        RequestRefresh();
        return true;
    }
    default: return false;
    }
}

// ---- The chooser

void TBookmarkForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    NameEdt = dynamic_cast<TEdit*>(FindComponent(this, "NameEdt"));
    NameLstBx = dynamic_cast<TListBox*>(FindComponent(this, "NameLstBx"));
    NBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "NBtn"));
    LBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "LBtn"));
    if (!NameEdt || !NameLstBx || !NBtn || !LBtn)
        return;
    NameEdt->LinkedListBox = NameLstBx;
    NameEdt->OnChange = [this](TObject*) { NameEdtChange(); };
    NameLstBx->OnClick = [this](TObject*) { NameLstBxClick(); };
    NameLstBx->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
    NBtn->OnClick = [this](TObject*) { SortClick(); };
    LBtn->OnClick = [this](TObject*) { SortClick(); };
}

void TBookmarkForm::FillBookmarkList(const std::u16string& name) {
    if (!Document || !NameLstBx)
        return;
    Updating = false;
    editing::RebuildFieldIndex(*Document);
    NameLstBx->Items.Clear();
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    std::vector<std::u16string> names;
    for (const PageRow& row : BookmarkRows(*Document, byName))
        names.push_back(row.text);
    for (const std::u16string& listed : names)
        NameLstBx->Items.AddWide(listed);
    if (!names.empty()) {
        const auto found = std::find(names.begin(), names.end(), name);
        NameLstBx->SetItemIndex(found == names.end() ? 0 : static_cast<int>(found - names.begin()));
    }
    if (ButtonRow)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetEnabled(!names.empty());
    Updating = true;
}

void TBookmarkForm::NameEdtChange() {
    if (!Updating || !NameEdt || !NameLstBx)
        return;
    const std::u16string typed = NameEdt->GetTextW();
    if (typed.empty())
        return;
    for (int i = 0; i < NameLstBx->Items.Count(); ++i) {
        const std::u16string item = NameLstBx->Items.GetWide(i);
        if (item.size() >= typed.size() && SameNameIgnoringCase(item.substr(0, typed.size()), typed)) {
            NameLstBx->SetTopIndex(i);
            return;
        }
    }
}

void TBookmarkForm::NameLstBxClick() {
    if (!Updating || !NameLstBx || !NameEdt)
        return;
    const int index = NameLstBx->GetItemIndex();
    if (index < 0)
        return;
    Updating = false;
    NameEdt->SetTextW(NameLstBx->Items.GetWide(index));
    Updating = true;
}

void TBookmarkForm::SortClick() {
    if (!Updating || !Document || !NBtn)
        return;
    commands::CommandManager().ExecuteCommand(NBtn->Checked() ? 4534 : 4535);
    const int index = NameLstBx->GetItemIndex();
    const std::u16string selected = index >= 0 ? NameLstBx->Items.GetWide(index) : std::u16string();
    editing::MarkFieldIndexDirty(*Document);
    FillBookmarkList(selected);
    NameEdtChange();
}

void TBookmarkForm::DlgButtonClick(TObject* button) {
    if (button == NameLstBx && NameEdt) {
        Chosen = NameEdt->GetTextW();
        ModalResult = mrOk;
        return;
    }
    TStdDlgForm::DlgButtonClick(button);
}

bool TBookmarkForm::OkAccepted() {
    const std::u16string typed = NameEdt ? NameEdt->GetTextW() : std::u16string();
    if (typed.empty()) {
        ShowInfoMessage("This value cannot be blank.");
        if (NameEdt && NameEdt->HasWindow())
            NameEdt->TakeFocus();
        return false;
    }
    bool listed = false;
    for (int i = 0; NameLstBx && i < NameLstBx->Items.Count() && !listed; ++i)
        listed = NameLstBx->Items.GetWide(i) == typed;
    if (!listed) {
        ShowInfoMessageFmt("The \"%s\" bookmark could not be found in this document.", typed);
        if (NameEdt->HasWindow())
            NameEdt->TakeFocus();
        return false;
    }
    Chosen = typed;
    return true;
}

bool ChooseBookmark(TDoc& document, std::u16string& name) {
    RegisterStdControls();
    RegisterClass(TBookmarkFormClass);
    std::unique_ptr<TBookmarkForm> form(CreateForm<TBookmarkForm>(nullptr));
    if (!form->NameLstBx)
        return false;
    form->Document = &document;
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    form->Updating = false;
    (byName ? form->NBtn : form->LBtn)->SetChecked(true);
    form->Updating = true;
    form->FillBookmarkList({});
    if (form->RunModal() != mrOk || form->Chosen.empty())
        return false;
    name = form->Chosen;
    return true;
}

void RegisterBookmarksPage() {
    BoardPageKind bookmarks;
    bookmarks.create = [](TControlBoard& owner) -> TWinControl* { return new TBookmarkPanel(&owner); };
    bookmarks.build = [](TControlBoard& board, TWinControl& page) {
        auto* panel = dynamic_cast<TBookmarkPanel*>(&page);
        if (!panel)
            return;
        ListPageFocus focus;
        focus.toBoard = [&board] {
            if (board.HasWindow())
                board.TakeFocus();
        };
        focus.toDocument = [] {
            if (TDoc* document = docwindow::ActiveDocument())
                if (docwindow::TDocForm* form = docwindow::DocFormOf(*document); form && form->HasWindow())
                    form->TakeFocus();
        };
        BuildBookmarksPage(panel->View(), docwindow::ActiveDocument(), focus);
    };
    bookmarks.recolour = [](TWinControl& page) {
        page.Color = commands::BarBackground;
        page.Invalidate();
    };
    RegisterBoardPage(kBookmarksPage, std::move(bookmarks));
}

}  // namespace panels
