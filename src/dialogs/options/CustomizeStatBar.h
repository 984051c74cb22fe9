// "Status Bar": which panes the status bar shows, changed live; Cancel puts the old set back.
#pragma once

#include <cstdint>

#include "framework/forms/BaseForms.h"

class TCheckListBox;

namespace dialogs {

extern const TClass TCustomizeStatusBarClass;

class TCustomizeStatusBar : public TStdDlgForm {
public:
    explicit TCustomizeStatusBar(TComponent* owner);
    const TClass* ClassType() const override { return &TCustomizeStatusBarClass; }

    TCheckListBox* ChkLstBx = nullptr;
    // The panes shown when the dialog opened.
    std::uint32_t SavedMask = 0;

    void ChkLstBxClickCheck();

protected:
    void ResourcesRead() override;
};

// Runs the dialog on the "View" setting of the status bar's panes.
void ShowStatusBarDialog();

}  // namespace dialogs
