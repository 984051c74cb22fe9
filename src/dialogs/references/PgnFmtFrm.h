// The "Page Numbering Format" dialog: the number style of a section's page numbers and whether
// the section continues the numbering or starts at a given number.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TRadioButton;
class TValEdit;

namespace dialogs {

// The section's page-number record: the style in the low byte of format (0 1, 2, 3; 1 a, b, c;
// 2 A, B, C; 3 i, ii, iii; 4 I, II, III), start -1 to continue from the section before.
struct PageNumbering {
    std::int32_t format = 0;
    std::int32_t start = -1;
};

// "1, 2, 3, 4, 5, 6, 7, ..." in a page-number style.
std::u16string PageNumberSample(int style);

extern const TClass TPgnFmtFormClass;

class TPgnFmtForm : public TStdDlgForm {
public:
    explicit TPgnFmtForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TPgnFmtFormClass; }

    void Start(const PageNumbering& numbering);
    void Refresh();

    PageNumbering Numbering{};
    bool Updating = false;

    TComboBox* CmbBx = nullptr;
    TRadioButton *ContBtn = nullptr, *RestartBtn = nullptr;
    TValEdit* InitNumUpDnEdt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// True on OK; the record is written back only when the style or the start changed.
bool ShowPageNumberFormatDialog(PageNumbering& numbering);

}  // namespace dialogs
