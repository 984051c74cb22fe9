// The standard button row of a dialog: OK, Apply and Cancel, right-aligned at the bottom of the
// dialog's client area, each reporting its click to the row's owner.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/controls/StdCtrls.h"

// Button kinds of the row.
inline constexpr std::uint8_t dbOk = 0;
inline constexpr std::uint8_t dbApply = 1;
inline constexpr std::uint8_t dbCancel = 2;
inline constexpr std::uint8_t dbNone = 255;

// ButtonSet bits.
inline constexpr std::uint8_t dbsOk = 1 << dbOk;
inline constexpr std::uint8_t dbsApply = 1 << dbApply;
inline constexpr std::uint8_t dbsCancel = 1 << dbCancel;

extern const TClass TDlgButtonClass;
extern const TClass TDlgButtonsClass;

class TDlgButton : public TButton {
public:
    explicit TDlgButton(TComponent* owner) : TButton(owner) {}
    const TClass* ClassType() const override { return &TDlgButtonClass; }
    std::uint8_t Kind = dbOk;
};

class TDlgButtons : public TComponent {
public:
    explicit TDlgButtons(TComponent* owner) : TComponent(owner) {}
    const TClass* ClassType() const override { return &TDlgButtonsClass; }

    // Frees the buttons there are, then makes one per kind in ButtonSet on the owning form.
    void CreateButtons();
    // A button of the row was clicked: notes its kind and tells OnButtonClick.
    void ButtonClicked(TObject* sender);
    TDlgButton* Button(std::uint8_t kind) const { return kind < 3 ? buttons_[kind] : nullptr; }
    void Notification(TComponent* component, TOperation operation) override;

    int ButtonWidth = 74;
    int ButtonHeight = 22;
    int RightMargin = 8;
    int BottomMargin = 8;
    int ButtonSpacing = 6;
    std::uint8_t ButtonSet = dbsOk | dbsCancel;
    std::function<void(TDlgButton* button, std::uint8_t kind)> OnButtonClick;
    std::uint8_t LastClicked = dbNone;

private:
    TDlgButton* buttons_[3] = {};
};
