// What the format dialogs share: each control tied to the record slot it edits, one change
// handler that is quiet while the controls are refreshed, mixed values with the "&Clear" menu,
// validation before OK, and the page shown first remembered for the program run.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TPageControl;
class TPopupMenu;
class TValEdit;

namespace dialogs {

inline constexpr std::int32_t kMixedSlot = static_cast<std::int32_t>(0x80000000u);

// The one value several records share, or kMixedSlot when they differ (also for none).
class TCommonValue {
public:
    void Add(std::int32_t v) {
        if (!any_)
            value_ = v;
        else if (value_ != v)
            value_ = kMixedSlot;
        any_ = true;
    }
    std::int32_t Value() const { return any_ ? value_ : kMixedSlot; }
    bool Mixed() const { return value_ == kMixedSlot; }

private:
    bool any_ = false;
    std::int32_t value_ = kMixedSlot;
};

// Registers every control class the format dialogs' forms name.
void RegisterFormatDialogControls();

class TFormatDlgForm : public TStdDlgForm {
public:
    explicit TFormatDlgForm(TComponent* owner) : TStdDlgForm(owner) {}

    // The slot a control edits; -1 for a control tied to none.
    void Tie(TControl* control, int slot);
    int SlotOf(const TObject* control) const;
    // Every tied control but check boxes and buttons gets the "&Clear" menu (mixed values only).
    void AttachClearMenu();
    // The field's own check (empty or in range), then the dialog's; false keeps it open.
    virtual bool ValidateFields();
    // Sets the slot of the control the "&Clear" menu was opened on to mixed.
    virtual void ClearSlot(int slot) = 0;
    // Refreshes every control from the record but the one being edited.
    virtual void RefreshControls() = 0;

    // The page control and the page shown first.
    void ShowPage(int index);
    int ActivePageIndex() const;

    // Shows a slot in a check box: ticked at `ticked`, clear at 0, grey otherwise.
    static void ShowCheck(TCheckBox* box, std::int32_t value, std::int32_t ticked = 1);
    // The check box's value: ticked, 0 clear, mixed grey.
    static std::int32_t CheckValue(const TCheckBox* box, std::int32_t ticked = 1);
    // Shows a value (or empty for mixed) in a numeric field without reporting it.
    static void ShowNumber(TValEdit* edit, std::int32_t value, bool empty);

    bool MixedAllowed = false;
    // Cleared while the controls are set from the record: the change handler then does nothing.
    bool Ready = false;
    // The control whose change is being handled; its text is not refreshed under the caret.
    TObject* Editing = nullptr;
    TPageControl* Pages = nullptr;
    TPopupMenu* UndefMenu = nullptr;

protected:
    bool OkAccepted() override { return ValidateFields(); }
    // Runs a change of a control: writes through the handler, then refreshes the others.
    template <typename F>
    void Change(TObject* sender, F&& write) {
        if (!Ready)
            return;
        Editing = sender;
        write();
        Ready = false;
        RefreshControls();
        Ready = true;
        Editing = nullptr;
    }

private:
    std::vector<std::pair<const TControl*, int>> slots_;
};

}  // namespace dialogs
