// The Selection page of the Control Board: the locked fragments of the active document, or
// else the ranges of its selection, one row each with the start of its text; a double click goes
// to the fragment.
#pragma once

#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "framework/controls/StdCtrls.h"

class TLabel;
class TCanvas;

namespace model {
class TDoc;
struct DocRange;
}  // namespace model

namespace panels {

extern const TClass TSelPanelClass;
extern const TClass TSelListBoxClass;

// The page's list of fragments: pointing at a row shows that fragment in the document for the
// moment.
class TSelListBox : public TListBox {
public:
    using TListBox::TListBox;
    const TClass* ClassType() const override { return &TSelListBoxClass; }
    // The hover preview of the row at the point (client coordinates), or its end.
    void Hover(int x, int y);

protected:
    void MouseMove(TShiftState shift, int x, int y) override;
    void ControlProc(TMessage& message) override;
};

class TSelPanel : public TCustomControl {
public:
    explicit TSelPanel(TComponent* owner);
    const TClass* ClassType() const override { return &TSelPanelClass; }

    std::vector<std::u16string> Texts;
    TLabel* Caption = nullptr;
    TSelListBox* List = nullptr;
    bool Ready = false;
    bool Empty = true;
    bool Locked = false;
    int RefillCount = 0;

    void Layout(int width, int height);
    void UpdateColours();
    // Paints one row: its number in normal weight, then its text in bold, shortened with an
    // ellipsis to what the row leaves after the number.
    void DrawItem(TCanvas& canvas, int row, const RECT& rect, bool selected);
    // The row's text as DrawItem shows it in a row of that width, measured in the canvas's font
    // made bold.
    std::u16string ShownRowText(TCanvas& canvas, int row, int width);
    // The rows highlighted in the list: several while it lists locked fragments, at most one
    // otherwise.
    std::vector<int> SelectedRows();
    // The double click: the cursor to the start of the row's range.
    void GoToFragment(int row);

protected:
    void ControlProc(TMessage& message) override;
};

// The text a row shows: the range cut to its first paragraph and to 100 characters.
std::u16string FragmentRowText(model::TDoc& document, const model::DocRange& range);
// The page's builder.
void BuildSelectionPage(TSelPanel& panel, model::TDoc* document);

}  // namespace panels
