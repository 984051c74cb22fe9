// The "Insert Page Numbers" dialog: whether automatic page numbers go into the headers or the
// footers, their alignment and whether the first page shows one, with a page preview.
#pragma once

#include <array>
#include <cstdint>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TPaintBox;

namespace dialogs {

// The placement: position (0 header, 1 footer), alignment (0 left, 1 centre, 2 right,
// 3 inside, 4 outside), first page (1 shows a number).
using PageNumberPlacement = std::array<std::uint8_t, 3>;

extern const TClass TPageNumFormClass;

class TPageNumForm : public TStdDlgForm {
public:
    explicit TPageNumForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TPageNumFormClass; }

    void Start(const PageNumberPlacement& placement);
    PageNumberPlacement Placement() const;

    TComboBox *PosCmbBx = nullptr, *AlignCmbBx = nullptr;
    TCheckBox* FirstPageChkBx = nullptr;
    TButton* FmtBtn = nullptr;
    TPaintBox* PreviewImg = nullptr;

protected:
    void ResourcesRead() override;

private:
    void DrawPreview();
};

// True on OK with the three choices stored in the placement.
bool ShowPageNumbersDialog(PageNumberPlacement& placement);

}  // namespace dialogs
