/*
 * Lists the ranges of the active document's selection, or its locked fragments when it has some,
 * as numbered one-line rows that can be previewed by pointing and jumped to by double-clicking.
 * BuildSelectionPage fills the page from the document, and the list's drawing handler paints the
 * rows from the Texts it stored. Hovering and jumping don't use stored ranges: they call
 * ListedRanges again and take the row as an index into the result, so the order it returns must
 * match the order of the rows. The document's highlight state ties the parts together: while a
 * preview shows, the page isn't rebuilt and the selection put aside stands in for the live one.
 */
#include "panels/SelPanel.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/fields/FieldIndex.h"
#include "framework/App.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "panels/PanelPages.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"

const TClass panels::TSelPanelClass{"TSelPanel", &TCustomControlClass, nullptr};
const TClass panels::TSelListBoxClass{"TSelListBox", &TListBoxClass, nullptr};

namespace panels {

namespace {

// Counted in offsets from the start of the range. It only bounds the text fetched for a row;
// ShownRowText shortens it further to the width on screen.
constexpr int kRowTextLimit = 100;

// The ranges the page lists: the locked fragments when there are any, else the selection.
// While a hover preview shows, the selection it put aside is the one listed.
std::vector<model::DocRange> ListedRanges(model::TDoc& document, bool& locked) {
    std::vector<model::DocRange> ranges;
    editing::FieldIndexState& index = editing::FieldIndexOf(document);
    locked = !index.lockedRanges.empty();
    if (locked) {
        for (model::TField* field : index.lockedRanges) {
            model::DocRange range{};
            // A field whose range can't be found is left out, so `locked` can be true while the
            // result is empty.
            if (editing::GetFieldRange(document, *field, range))
                ranges.push_back(range);
        }
        return ranges;
    }
    if (document.highlight.state != 0 && document.highlight.savedSelection) {
        const model::TCompoundFragment& saved = *document.highlight.savedSelection;
        // Collapsed ranges are dropped here one by one, since this branch doesn't go through the
        // HasSelection test that guards the live selection below.
        for (int i = 0; i < saved.Count(); ++i)
            if (model::ComparePositions(saved.GetRange(i).start, saved.GetRange(i).end) != 0)
                ranges.push_back(saved.GetRange(i));
        return ranges;
    }
    if (document.HasSelection())
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    return ranges;
}

}  // namespace

// A row shows text from the range's first paragraph only. With a start offset of 30 in a paragraph
// of length 250, the cut ends at 130; if the range ends at offset 60 of that same paragraph, it
// ends at 60 instead. An end in a later paragraph leaves it at 130.
std::u16string FragmentRowText(model::TDoc& document, const model::DocRange& range) {
    model::DocRange cut = range;
    const model::TPar* first = document.Paragraph(range.start.paragraph);
    // Without a paragraph the end falls back to the start offset, which makes the cut empty.
    const int paragraphEnd = first ? first->Length() : range.start.offset;
    cut.end = cut.start;
    cut.end.offset = std::min(range.start.offset + kRowTextLimit, paragraphEnd);
    if (range.end.paragraph == range.start.paragraph)
        cut.end.offset = std::min(cut.end.offset, range.end.offset);
    std::u16string text;
    document.GetRangeTextW(cut, 0, text);
    // Paragraph and line marks do not belong in a one-line row.
    std::erase_if(text, [](char16_t c) { return c < 0x20 && c != u'\t'; });
    return text;
}

TSelPanel::TSelPanel(TComponent* owner) : TCustomControl(owner) {
    Caption = new TLabel(this);
    Caption->SetParent(this);
    Caption->Font.SetStyle(fsBold);
    List = new TSelListBox(this);
    List->SetParent(this);
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(ScaledListItemHeight());
    List->NoFocusRect = true;
    List->OnDrawItem = [this](TWinControl*, int row, const RECT& rect, UINT state) {
        DrawItem(List->Canvas, row, rect, (state & ODS_SELECTED) != 0);
    };
    // A click only asks the shell for a refresh, and only once the shell is installed; moving the
    // caret is left to the double click.
    List->OnClick = [](TObject*) {
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    };
    List->OnDblClick = [this](TObject*) { GoToFragment(List->GetItemIndex()); };
    UpdateColours();
}

void TSelListBox::Hover(int x, int y) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    bool locked = false;
    const std::vector<model::DocRange> ranges = ListedRanges(*document, locked);
    // With top row 3, an item height of 18 and y = 40 this gives 3 + 2 = row 5. A small negative y
    // would divide to 0 and pass for the top row, which is why y >= 0 is tested below.
    const int row = GetTopIndex() + y / std::max(1, ItemHeight());
    const bool previews = (Options().ViewFlags & 0x200u) != 0 && !MouseCaptor() && App && App->Active && Enabled &&
                          !(locked && document->IsEditingHeaderFooter()) && x >= 0 && y >= 0;
    // The ranges are read live while the items date from the last build, so the row has to exist
    // in both. Pointing at no valid row also ends a preview that is already showing.
    if (!previews || row < 0 || row >= static_cast<int>(ranges.size()) || row >= Items.Count()) {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
        return;
    }
    const model::DocRange& range = ranges[static_cast<std::size_t>(row)];
    // The fragment is borrowed for this call: every acquire here needs its release once the
    // highlight has begun.
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    document->BeginTemporaryHighlight(*fragment, false);
    model::ReleaseFragment(fragment);
}

void TSelListBox::MouseMove(TShiftState shift, int x, int y) {
    TListBox::MouseMove(shift, x, y);
    Hover(x, y);
}

void TSelListBox::ControlProc(TMessage& message) {
    TListBox::ControlProc(message);
    // No further mouse move reaches the list after the pointer leaves, so the preview has to be
    // ended here.
    if (message.Msg == CM_MOUSELEAVE)
        if (model::TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
}

// The caption takes the top strip and the list the rest, with a margin of m at the sides and
// bottom. For 200 x 300, m = 2 and a caption of 20, the list gets 196 x 278 at (2, 20). Sizes are
// held to at least 1 for a very small panel.
void TSelPanel::Layout(int width, int height) {
    const int m = GetSystemMetrics(SM_CXEDGE);
    const int caption = ScaledPanelCaptionHeight();
    Caption->SetBounds(m, 0, std::max(1, width - 2 * m), caption);
    List->SetBounds(m, caption, std::max(1, width - 2 * m), std::max(1, height - caption - m));
}

// The caption colour depends on Empty, so this must run again after Empty changes, as
// BuildSelectionPage does.
void TSelPanel::UpdateColours() {
    Color = commands::BarBackground;
    InheritColor = false;
    Caption->Font.SetColor(Empty ? commands::ChromeGrayTextColor : commands::ChromeTextColor);
    List->SetColor(static_cast<TColor>(commands::BarBackground));
}

namespace {

std::u16string RowNumberText(int row) { return Utf8ToWide(std::to_string(row + 1) + ". "); }

}  // namespace

// The number is measured in the regular style and the text in bold, matching how DrawItem paints
// them. The 6 covers DrawItem's left inset of 3 and as much on the right: at width 200 with a
// number 18 wide, the text gets 176 and ends by 197. The canvas font is left bold on return.
std::u16string TSelPanel::ShownRowText(TCanvas& canvas, int row, int width) {
    if (row < 0 || row >= static_cast<int>(Texts.size()))
        return {};
    canvas.Font()->SetStyle(0);
    const int prefix = canvas.TextWidthW(RowNumberText(row));
    canvas.Font()->SetStyle(fsBold);
    return canvas.EllipsizeText(Texts[static_cast<std::size_t>(row)], std::max(0, width - prefix - 6));
}

void TSelPanel::DrawItem(TCanvas& canvas, int row, const RECT& rect, bool selected) {
    BeginPanelRow(canvas, rect, selected, Enabled && List->Enabled, List->Font);
    if (row < 0 || row >= static_cast<int>(Texts.size()))
        return;
    const std::u16string shown = ShownRowText(canvas, row, rect.right - rect.left);
    // ShownRowText left the font bold, so it is reset before the number is measured and drawn.
    canvas.Font()->SetStyle(0);
    const std::u16string number = RowNumberText(row);
    const int y = rect.top + (rect.bottom - rect.top - canvas.TextHeight()) / 2;
    canvas.TextOutW(rect.left + 3, y, number);
    const int prefix = canvas.TextWidthW(number);
    canvas.Font()->SetStyle(fsBold);
    canvas.TextOutW(rect.left + 3 + prefix, y, shown);
}

// A multiple-selection list is asked row by row, a single-selection one for its item index; with
// nothing selected the result is empty.
std::vector<int> TSelPanel::SelectedRows() {
    std::vector<int> rows;
    const int count = List->Items.Count();
    if (List->MultiSelect()) {
        for (int row = 0; row < count; ++row)
            if (List->GetSelected(row))
                rows.push_back(row);
    } else if (const int row = List->GetItemIndex(); row >= 0 && row < count) {
        rows.push_back(row);
    }
    return rows;
}

void TSelPanel::GoToFragment(int row) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document || row < 0)
        return;
    // The preview is settled before the ranges are read, because ListedRanges switches to the
    // saved selection while the highlight state is nonzero.
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(false);
    bool locked = false;
    // Runs before the ranges are collected, so they describe the document as the command leaves
    // it.
    if (editing::FieldIndexOf(*document).lockedRanges.size() && document->editedHeaderFooter)
        commands::CommandManager().ExecuteCommand(7200);
    const std::vector<model::DocRange> ranges = ListedRanges(*document, locked);
    if (row >= static_cast<int>(ranges.size()))
        return;
    document->MoveCursorTo(ranges[static_cast<std::size_t>(row)].start, locked ? 2 : 2, 4);
    document->ScrollToCaret(2);
    document->Repaint();
    docwindow::FocusDocumentWindow(*document);
}

// Size changes are ignored until Ready is set; the first build then does the layout itself.
void TSelPanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE && Ready && docwindow::ActiveDocument())
        Layout(Width(), Height());
}

// Does nothing without a document or during a hover preview, so the rows stay as they are under
// the pointer.
void BuildSelectionPage(TSelPanel& panel, model::TDoc* document) {
    if (!document || document->highlight.state != 0)
        return;
    // The first build lays the page out, whatever it finds: size changes before it were not.
    if (!panel.Ready) {
        panel.Ready = true;
        panel.Layout(panel.Width(), panel.Height());
    }
    // ListedRanges reads the locked fields from this index, so it is rebuilt first.
    editing::RebuildFieldIndex(*document);
    bool locked = false;
    const std::vector<model::DocRange> ranges = ListedRanges(*document, locked);
    if (ranges.empty()) {
        panel.Empty = true;
        panel.Caption->Font.SetStyle(0);
        panel.Caption->SetText("<No selected fragments>");
        panel.List->SetVisible(false);
        // Clearing the texts makes the next non-empty build differ from them, which forces a
        // refill.
        panel.Texts.clear();
        panel.UpdateColours();
        return;
    }
    panel.Empty = false;
    panel.Locked = locked;
    panel.Caption->Font.SetStyle(fsBold);
    const std::string caption =
        (locked ? "Locked fragments (" : "Selected fragments (") + std::to_string(ranges.size()) + "):";
    if (panel.Caption->Text() != caption)
        panel.Caption->SetText(caption);
    std::vector<std::u16string> texts;
    texts.reserve(ranges.size());
    for (const model::DocRange& range : ranges)
        texts.push_back(FragmentRowText(*document, range));
    // Locked fragments can be acted on several at a time (unlock, copy, delete), so their list
    // takes a multiple selection; the selection's own ranges are only gone to, one at a time.
    panel.List->SetMultiSelect(locked);
    // The item count is compared too, since the items are kept separately from the texts and must
    // match them in number.
    if (texts != panel.Texts || panel.List->Items.Count() != static_cast<int>(texts.size())) {
        panel.Texts = std::move(texts);
        // The rows are painted from the texts; the items are only their places, so rows that
        // stay keep their highlight.
        TListBox& list = *panel.List;
        list.Items.BeginUpdate();
        while (list.Items.Count() > static_cast<int>(panel.Texts.size()))
            list.Items.Delete(0);
        while (list.Items.Count() < static_cast<int>(panel.Texts.size()))
            list.Items.AddWide(u"");
        list.Items.EndUpdate();
        // When only the wording changed, neither loop touches an item, so the repaint has to be
        // requested explicitly.
        list.Invalidate();
        ++panel.RefillCount;
    }
    panel.List->SetVisible(true);
    panel.UpdateColours();
}

}  // namespace panels
