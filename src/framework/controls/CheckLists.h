// A list box with a check box in front of every item. The program keeps the check states by
// position; Shift and Ctrl clicks check or flip a range, Space toggles the focused item, and an
// optional "select all" box under the list checks or clears everything and follows the items.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/StdCtrls.h"

extern const TClass TCheckListBoxClass;
void RegisterCheckLists();

// Check states of the items.
enum : std::uint8_t { clUnchecked = 0, clChecked = 1, clGrayed = 2 };

class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* owner);
    ~TCheckListBox() override;
    const TClass* ClassType() const override { return &TCheckListBoxClass; }

    // The state of an item: 0 unchecked, 1 checked, 2 grayed (0 for items never set).
    std::uint8_t GetChecked(int index) const;
    // Stores a state, repaints that check when it changed and updates the select-all box.
    void SetChecked(int index, std::uint8_t state);
    // Unchecked becomes checked, anything else unchecked; OnClickCheck fires.
    void Toggle(int index);
    // Every item takes the state of the first item with its lowest bit flipped.
    void SelectAll() override;
    // Puts a "select all" check box just under the list, next in the tab order.
    void AddSelectAllBox();
    TCheckBox* SelectAllBox() const { return selectAllBox_; }

    int CheckWidth = 0;
    int CheckHeight = 0;
    TNotifyEvent OnClickCheck;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void DrawCheckedItem(const DRAWITEMSTRUCT& item);
    // A press at a client point with the index selected before it.
    void PressCheck(POINT p, TShiftState shift, int previousIndex);
    void InvalidateCheck(int index);
    void UpdateSelectAllBox();
    void SelectAllBoxClicked();
    void ChecksChanged();

    std::vector<std::uint8_t> states_;
    TCheckBox* selectAllBox_ = nullptr;
    bool syncing_ = false;  // the box and the states are updating each other
};
