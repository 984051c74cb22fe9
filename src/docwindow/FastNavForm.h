// The "Fast Navigation" panel that three quick Ctrl taps open: ten digit buttons, one per fast
// navigation slot. A digit (key or click) marks the cursor's place under it, or empties a slot
// that already holds a place.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"

class TLabel;
class TSpeedButton;

namespace model {
class TDoc;
}

namespace docwindow {

extern const TClass TFastNavFormClass;

class TFastNavForm : public TFormEx {
public:
    // For the active document; made without a form resource.
    TFastNavForm(TComponent* owner, model::TDoc* document);
    const TClass* ClassType() const override { return &TFastNavFormClass; }

    static constexpr COLORREF kUsedSlotColor = RGB(176, 196, 222);
    static constexpr COLORREF kEmptySlotColor = RGB(255, 250, 205);

    TLabel* Message = nullptr;
    TSpeedButton* Buttons[10] = {};  // for the digits 1 to 9, then 0
    int ButtonSize = 40, Margin = 10;
    model::TDoc* Doc = nullptr;

    // A digit key or a click on its button.
    void DigitChosen(int digit);
    // The hint of a slot's button: empty for an empty slot.
    std::string SlotHint(int digit) const;
    void RebuildHints();

protected:
    void ControlProc(TMessage& message) override;
};

// Shows the panel modally for the active document.
void RunFastNavigationPanel();

}  // namespace docwindow
