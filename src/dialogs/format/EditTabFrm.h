// The "Tabs" dialog over a paragraph's tab stops (and, when shown, the document's default tab
// distance), and its companion "Tab position" that asks for one position.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"
#include "model/TabStops.h"

class TValEdit;
class TRadioButton;

namespace dialogs {

struct TabsDialogRecord {
    std::int32_t defaultTab = 720;  // twips
    std::uint16_t tabTable = 0;     // shared tab-table index, 0 none
};

extern const TClass TEditTabsFormClass;
extern const TClass TEditTabStopFormClass;

class TEditTabsForm : public TStdDlgForm {
public:
    explicit TEditTabsForm(TComponent* owner);
    ~TEditTabsForm() override;
    const TClass* ClassType() const override { return &TEditTabsFormClass; }

    void Start(const TabsDialogRecord& record, std::int32_t select, bool hideDefault);
    // Enables and sets the alignment and leader buttons for the selected stop.
    void UpdateControls();
    void FillList(std::int32_t selectPosition);
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void RadioClick(TObject* sender);

    TabsDialogRecord Record;
    model::TTabTable Working;
    bool HideDefault = false;
    bool Updating = false;

    TListBox* TabStopLstBx = nullptr;
    TLabel* DefTabStopLbl = nullptr;
    TValEdit* DefTabStopUpDnEdt = nullptr;
    TRadioButton* Align[5] = {};
    TRadioButton* Leader[4] = {};
    TButton *AddTabStopBtn = nullptr, *EditTabStopBtn = nullptr, *DelTabStopBtn = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    int Selected() const;
};

class TEditTabStopForm : public TStdDlgForm {
public:
    explicit TEditTabStopForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEditTabStopFormClass; }
    TValEdit* Edt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// select: the index of the stop selected first, 0x80000000 for the first. True on OK with both
// fields of the record written.
bool ShowTabsDialog(TabsDialogRecord& record, std::int32_t select, bool hideDefault);
// In: 0x80000000 for an empty field, else a packed stop whose position is shown. Out: the new
// position packed with alignment and leader 0.
bool ShowTabStopDialog(std::uint32_t& stop);

}  // namespace dialogs
