/*
 * Edits a list of font sizes, held in half-points, and writes it to the settings on OK. The list
 * box and sizes_ run in parallel, so an index in one is the same size in the other; adding and
 * deleting change both and then refresh the restore button. ShowFontSizesDialog sets the number
 * field's limits, fills the form, runs it and copies the sizes back after OK; a cancel leaves the
 * settings as they were.
 */
#include "dialogs/format/FontSizes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TFontSizesFormClass{"TFontSizesForm", &TStdDlgFormClass, &CreateComponent<TFontSizesForm>, {}, {}, {}};

std::u16string FontSizeText(std::int32_t halfPoints) {
    std::string text = std::to_string(halfPoints / 2);
    if (halfPoints % 2)
        text += ".5";
    return Utf8ToWide(text);
}

void TFontSizesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    UpDnEdt = FindComponentAs<TUpDownEdit>(this, "UpDnEdt");
    RestoreBtn = FindComponentAs<TButton>(this, "RestoreBtn");
    auto bind = [this](const char* name, void (TFontSizesForm::*handler)()) {
        if (TButton* button = FindComponentAs<TButton>(this, name))
            button->OnClick = [this, handler](TObject*) { (this->*handler)(); };
    };
    bind("AddBtn", &TFontSizesForm::AddBtnClick);
    bind("DelBtn", &TFontSizesForm::DelBtnClick);
    bind("RestoreBtn", &TFontSizesForm::RestoreBtnClick);
}

void TFontSizesForm::Fill(const std::vector<std::int32_t>& sizes) {
    LstBx->Items.Clear();
    for (std::int32_t size : sizes)
        LstBx->Items.AddWide(FontSizeText(size));
    LstBx->SetItemIndex(sizes.empty() ? -1 : 0);
    sizes_ = sizes;
    UpdateRestore();
}

std::vector<std::int32_t> TFontSizesForm::Sizes() const { return sizes_; }

void TFontSizesForm::UpdateRestore() {
    if (RestoreBtn)
        RestoreBtn->SetEnabled(sizes_ != DefaultFontSizes());
}

void TFontSizesForm::AddBtnClick() {
    if (!UpDnEdt->Validate())
        return;
    // The field counts tenths of a point, so dividing by 5 gives half-points: 10.3 is 103, 103 / 5
    // is 20.6, which rounds to 21 and is listed as "10.5".
    const std::int32_t size = static_cast<std::int32_t>(std::lround(UpDnEdt->Value() / 5.0));
    // The binary search needs sizes_ in ascending order. A size already listed is not inserted
    // again, only selected.
    auto at = std::lower_bound(sizes_.begin(), sizes_.end(), size);
    const int index = static_cast<int>(at - sizes_.begin());
    if (at == sizes_.end() || *at != size) {
        sizes_.insert(at, size);
        LstBx->Items.InsertWide(index, FontSizeText(size));
    }
    LstBx->SetItemIndex(index);
    UpdateRestore();
}

void TFontSizesForm::DelBtnClick() {
    if (sizes_.size() <= 1) {
        ShowInfoMessage("Font sizes must include at least one item.");
        return;
    }
    const int index = LstBx->GetItemIndex();
    if (index < 0 || index >= static_cast<int>(sizes_.size()))
        return;
    sizes_.erase(sizes_.begin() + index);
    LstBx->Items.Delete(index);
    // The size that moved up into the gap is selected, or the new last one: deleting index 4 of
    // five sizes selects index 3.
    LstBx->SetItemIndex(std::min(index, static_cast<int>(sizes_.size()) - 1));
    UpdateRestore();
}

void TFontSizesForm::RestoreBtnClick() { Fill(DefaultFontSizes()); }

bool ShowFontSizesDialog() {
    RegisterFormatDialogControls();
    RegisterClass(TFontSizesFormClass);
    std::unique_ptr<TFontSizesForm> form(CreateForm<TFontSizesForm>(nullptr));
    if (!form->LstBx || !form->UpDnEdt)
        return false;
    // These values are tenths of a point: 2 to 2000 points, opening at 10.
    form->UpDnEdt->SetSepDigits(1);
    form->UpDnEdt->SetMin(20);
    form->UpDnEdt->SetMax(20000);
    form->UpDnEdt->SetValue(100);
    form->Fill(Options().FontSizes.empty() ? DefaultFontSizes() : Options().FontSizes);
    if (form->RunModal() != mrOk)
        return false;
    Options().FontSizes = form->Sizes();
    return true;
}

}  // namespace dialogs
