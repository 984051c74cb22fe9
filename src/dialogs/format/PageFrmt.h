// The "Page Settings" dialog: margins, paper size and orientation, header and footer options
// and suppressed endnotes of one page setup (fields of several sections may be mixed), with a
// preview, where the settings apply, and a check of the margins against the default printer's
// printable area before it closes.
#pragma once

#include <functional>

#include "dialogs/format/FormatDialog.h"
#include "model/Section.h"

class TPaintBox;

namespace model {
class TDoc;
}

namespace dialogs {

// Fills an "Apply to" box with the document's choices among the allowed ones (only "This
// section" for the Sections page) and selects the one the selection suggests; codes gets the
// choice of each row. Returns the selected choice.
int FillApplyToBox(TComboBox& box, model::TDoc& document, unsigned allowed, bool panelOnly, std::vector<int>& codes);

// Paints the portrait or landscape page picture centred in the area.
void DrawOrientationPicture(TCanvas& canvas, const RECT& area, bool landscape);

extern const TClass TPageFormatFormClass;

// Fields of the working record the numeric fields and check boxes are tied to.
namespace PageSlot {
enum : int { Top = 0, Bottom, Left, Right, Header, Footer, Width, Height, Mirror, OddEven, FirstPage, NoEndnotes };
}  // namespace PageSlot

class TPageFormatForm : public TFormatDlgForm {
public:
    explicit TPageFormatForm(TComponent* owner) : TFormatDlgForm(owner) {}
    const TClass* ClassType() const override { return &TPageFormatFormClass; }

    // panelOnly: opened from the Sections page, which allows only "This section".
    void Start(model::TDoc& document, const model::PageSetup& setup, int applyTo, bool panelOnly);
    void RefreshControls() override;
    void ClearSlot(int slot) override;
    bool ValidateFields() override;
    // The working record applied to the whole of a document (the default template's).
    void ApplyToDocument(model::TDoc& document);
    int ApplyTo() const;

    model::PageSetup Setup{};
    model::TDoc* Document = nullptr;
    std::vector<int> ApplyCodes;

    TValEdit *TMEdt = nullptr, *BMEdt = nullptr, *LMEdt = nullptr, *RMEdt = nullptr, *HMEdt = nullptr,
             *FMEdt = nullptr, *WEdt = nullptr, *HEdt = nullptr;
    TLabel *LMLbl = nullptr, *RMLbl = nullptr;
    TCheckBox *MirrorBx = nullptr, *OEBx = nullptr, *FPBx = nullptr, *SEBx = nullptr;
    TComboBox *SizeBx = nullptr, *ApplyBx = nullptr;
    TRadioButton *PortBtn = nullptr, *LandBtn = nullptr;
    TButton *LineNumBtn = nullptr, *DefBtn = nullptr, *CopyBtn = nullptr, *PasteBtn = nullptr;
    TPaintBox* PreviewImg = nullptr;
    // The page pictures beside the orientation buttons: the one of the chosen orientation
    // shows, neither while the orientation is mixed.
    TPaintBox* PImg = nullptr;
    TPaintBox* LImg = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    std::int32_t& Field32(int slot);
    std::uint8_t& Field8(int slot);
    void Bind();
    void ChoosePaper(int row);
    void ChooseOrientation(std::uint8_t orientation);
    void AllowGrey();
    void DrawPreview();
    // False keeps the dialog open.
    bool CheckPrintableArea();
};

// The page shown first (0 "Margins", 1 "Page Format", 2 "Layout"), kept for the program run.
extern int PageSettingsLastPage;
// The page setup "Copy" keeps for the program run; "Paste" is enabled while its width is not 0.
extern model::PageSetup PageSetupClipboard;

// The default printer's minimum margins in twips (left, top, right, bottom) for a paper size
// and orientation; false when there is no printer. Tests replace it.
using MinMarginsQuery = std::function<bool(int width, int height, bool landscape, RECT& margins)>;
void SetMinMarginsQuery(MinMarginsQuery query);  // empty restores the printer's

// Runs the dialog on the record. panelOnly offers only "This section", disabled. True on OK
// with the record and the apply-to code written.
bool ShowPageSettingsDialog(model::TDoc& document, model::PageSetup& setup, int& applyTo, bool panelOnly = false);

}  // namespace dialogs
