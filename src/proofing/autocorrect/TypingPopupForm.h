// The borderless list that typing opens under the caret (word completion, clip names): it stays
// on top, never takes the focus (the document window keeps the keys and routes them to it), and
// draws its items through its owner.
#pragma once

#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"
#include "platform/Types.h"

class TLabel;
class TListBox;

namespace model {
class TDoc;
}

namespace proofing {

class TTypingPopupForm : public TShadowedForm {
public:
    TTypingPopupForm();
    ~TTypingPopupForm() override;

    TLabel* MainLbl = nullptr;  // shown only when it has a caption
    TListBox* LstBx = nullptr;
    // Draws item index into rect of dc; selected when highlighted.
    std::function<void(HDC dc, int index, const RECT& rect, bool selected)> DrawItem;
    // A double click takes the item, as Enter in the document does.
    std::function<void()> OnAccept;

    // The room above the list at least (a button beside the label needs more than the label).
    int HeaderHeight = 0;
    // Fills the list with count rows of itemHeight, width wide, showing at most rows of them.
    void SetRows(int count, int itemHeight, int width, int rows, int current);
    void SetLabel(const std::u16string& caption);
    // Shows the form at the screen point without activating it.
    void ShowAt(POINT at);
    void HidePopup();
    bool Showing() const;
    int VisibleRows() const { return rows_; }
    // While shown: the current item, the item count and the visible rows.
    bool ListState(int& current, int& count, int& rows);
    int Current();
    void SetCurrent(int index);
    SIZE PopupSize() const { return size_; }
    // Widens the form (and its list) to at least this width.
    void SetMinimumWidth(int width);

protected:
    void FillCreateParams(TCreateParams& params) override;

private:
    int rows_ = 0;
    SIZE size_{0, 0};
};

// The work area of the monitor that holds the main window (the screen without one).
RECT TypingPopupWorkArea();
// The caret's line of the document on the screen: left at the caret, its top and bottom.
bool CaretLineOnScreen(model::TDoc& document, RECT& line);

}  // namespace proofing
