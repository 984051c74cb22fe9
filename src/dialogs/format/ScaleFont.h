// Proportional Font Scaling: the percentage by which the selection's font sizes are scaled.
#pragma once

#include <cstdint>

#include "framework/forms/BaseForms.h"

class TUpDownEdit;

namespace dialogs {

extern const TClass TScaleFontFormClass;

class TScaleFontForm : public TStdDlgForm {
public:
    explicit TScaleFontForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TScaleFontFormClass; }
    TUpDownEdit* Edt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// The percentage on OK, also remembered as "FntScale"; false when cancelled or when it is 100
// (scaling by 100 % changes nothing).
bool ShowScaleFontDialog(int& percent);

}  // namespace dialogs
