// "Font Sizes": the sizes the font-size boxes offer, edited in place in the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;
class TListBox;
class TUpDownEdit;

namespace dialogs {

extern const TClass TFontSizesFormClass;

class TFontSizesForm : public TStdDlgForm {
public:
    explicit TFontSizesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TFontSizesFormClass; }

    void Fill(const std::vector<std::int32_t>& sizes);
    // The sizes listed, in half-points.
    std::vector<std::int32_t> Sizes() const;
    void AddBtnClick();
    void DelBtnClick();
    void RestoreBtnClick();

    TListBox* LstBx = nullptr;
    TUpDownEdit* UpDnEdt = nullptr;
    TButton* RestoreBtn = nullptr;

protected:
    void ResourcesRead() override;

private:
    void UpdateRestore();
    std::vector<std::int32_t> sizes_;
};

// The sizes in half-points, as listed: "10", "10.5".
std::u16string FontSizeText(std::int32_t halfPoints);

// Runs the dialog on the settings' font sizes; OK writes them.
bool ShowFontSizesDialog();

}  // namespace dialogs
