// Paste Special: the clipboard's formats the program pastes, in a fixed order, kept current
// while the dialog is open (it joins the clipboard-viewer chain).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TListBox;

namespace dialogs {

extern const TClass TPasteSpecialFormClass;

// The formats in list order with their names; the registered formats looked up when asked.
struct PasteFormatRow {
    std::u16string name;
    std::uint32_t format;
};
std::vector<PasteFormatRow> PasteFormatTable();

class TPasteSpecialForm : public TStdDlgForm {
public:
    explicit TPasteSpecialForm(TComponent* owner) : TStdDlgForm(owner) {}
    ~TPasteSpecialForm() override;
    const TClass* ClassType() const override { return &TPasteSpecialFormClass; }
    // Lists the offered formats, selects the remembered one (else the first) and enables OK
    // when there is something to paste.
    void FillFormats();
    // Joins and leaves the clipboard-viewer chain.
    void JoinViewerChain();
    void LeaveViewerChain();
    // The selected row's format; 0 when none is selected.
    std::uint32_t SelectedFormat() const;

    TListBox* LstBx = nullptr;

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    HWND nextViewer_ = nullptr;
    bool inChain_ = false;
};

// True on OK with the chosen format, which is also remembered as "PasteSpecFmt".
bool ShowPasteSpecialDialog(std::uint32_t& format);

}  // namespace dialogs
