// "Plain Text Files": the encoding and line ends used when a document is saved as plain text,
// or the choice to be asked on every such save.
#pragma once

#include <cstdint>

#include "framework/forms/BaseForms.h"

class TComboBox;
class TListBox;
class TRadioButton;

namespace dialogs {

extern const TClass TTxtSettingsFormClass;

class TTxtSettingsForm : public TStdDlgForm {
public:
    explicit TTxtSettingsForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TTxtSettingsFormClass; }
    // Every control of the options panel is enabled exactly while the second choice is on.
    void ControlChange();

    TRadioButton *RadBtn1 = nullptr, *RadBtn2 = nullptr;
    TListBox* LstBx = nullptr;
    TComboBox* CRLFCmbBx = nullptr;

protected:
    void ResourcesRead() override;
};

// Runs the dialog on the encoding (-1: ask on every save, else the encoding's index 0-11) and
// the line ends (0-3); both are written back on OK, the line ends only with the second choice.
bool ShowPlainTextDialog(std::int32_t& encoding, std::int32_t& lineEnd);

}  // namespace dialogs
