// "Zoom" (the zoom of the document commands act on, applied at once and put back on Cancel)
// and "Default Zoom" (the zoom documents open with).
#pragma once

#include <functional>

#include <cstdint>

#include "framework/forms/BaseForms.h"

class TValEdit;
class TRadioButton;
class TCheckBox;
class TButton;

namespace dialogs {

// The controls both zoom dialogs share.
struct ZoomControls {
    TValEdit* Edt = nullptr;
    TRadioButton *Btn200 = nullptr, *BTn100 = nullptr, *Btn75 = nullptr;
    TRadioButton *BtnPage = nullptr, *BtnText = nullptr, *BtnWhole = nullptr, *BtnTwo = nullptr;
    void Find(TComponent* form);
    bool Complete() const;
    // Every choice and the percentage field report their changes to the handler.
    void OnChange(const std::function<void(TObject*)>& handler);
};

extern const TClass TZoomFormClass;
extern const TClass TDefZoomFormClass;

class TZoomForm : public TStdDlgForm {
public:
    explicit TZoomForm(TComponent* owner);
    const TClass* ClassType() const override { return &TZoomFormClass; }

    ZoomControls Controls;
    TButton* DefBtn = nullptr;
    bool Ready = false;

    // Applies what the control asks for through the zoom command, then shows the result.
    void ControlChange(TObject* sender);
    void SetControls();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

class TDefZoomForm : public TStdDlgForm {
public:
    explicit TDefZoomForm(TComponent* owner);
    const TClass* ClassType() const override { return &TDefZoomFormClass; }

    ZoomControls Controls;
    TCheckBox* ChkBx = nullptr;
    // 0 documents keep their own zoom; 10-500 that percentage; -1 to -4 the fitted kinds.
    std::int32_t Value = 0;
    bool Ready = false;

    void ControlChange(TObject* sender);
    void SetControls();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// The Zoom dialog on the document commands act on; nothing without one.
void ShowZoomDialog();
// The Default Zoom dialog on the "View" setting; OK stores it.
void ShowDefaultZoomDialog();

}  // namespace dialogs
