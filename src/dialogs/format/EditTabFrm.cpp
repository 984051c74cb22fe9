#include "dialogs/format/EditTabFrm.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>

#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TEditTabsFormClass{"TEditTabsForm", &TStdDlgFormClass, &CreateComponent<TEditTabsForm>, {}, {}, {}};
const TClass TEditTabStopFormClass{"TEditTabStopForm", &TStdDlgFormClass, &CreateComponent<TEditTabStopForm>,
                                   {}, {}, {}};

namespace {

constexpr std::int32_t kNoStop = static_cast<std::int32_t>(0x80000000u);

void SetUnitRange(TValEdit* edit) {
    edit->SetMin(TwipsToUnitHundredths(model::kMinTabPosition));
    edit->SetMax(TwipsToUnitHundredths(31680));
    edit->SetTailString(std::string(GetUnitSuffix()));
}

}  // namespace

TEditTabsForm::TEditTabsForm(TComponent* owner) : TStdDlgForm(owner) {}
TEditTabsForm::~TEditTabsForm() = default;

void TEditTabsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    TabStopLstBx = FindComponentAs<TListBox>(this, "TabStopLstBx");
    DefTabStopLbl = FindComponentAs<TLabel>(this, "DefTabStopLbl");
    DefTabStopUpDnEdt = FindComponentAs<TValEdit>(this, "DefTabStopUpDnEdt");
    static const char* const kAlign[5] = {"LeftAlignRadBtn", "CenterAlignRadBtn", "RightAlignRadBtn", "DecimalAlignRadBtn",
                                          "BarAlignRadBtn"};
    static const char* const kLeader[4] = {"NoneLeaderRadBtn", "DotsLeaderRadBtn", "HyphenLeaderRadBtn", "UlineLeaderRadBtn"};
    for (int i = 0; i < 5; ++i)
        Align[i] = FindComponentAs<TRadioButton>(this, kAlign[i]);
    for (int i = 0; i < 4; ++i)
        Leader[i] = FindComponentAs<TRadioButton>(this, kLeader[i]);
    AddTabStopBtn = FindComponentAs<TButton>(this, "AddTabStopBtn");
    EditTabStopBtn = FindComponentAs<TButton>(this, "EditTabStopBtn");
    DelTabStopBtn = FindComponentAs<TButton>(this, "DelTabStopBtn");
    if (!TabStopLstBx || !DefTabStopUpDnEdt || !AddTabStopBtn || !EditTabStopBtn || !DelTabStopBtn)
        return;
    for (TRadioButton* r : Align)
        if (r)
            r->OnClick = [this](TObject* s) { RadioClick(s); };
    for (TRadioButton* r : Leader)
        if (r)
            r->OnClick = [this](TObject* s) { RadioClick(s); };
    TabStopLstBx->OnClick = [this](TObject*) { UpdateControls(); };
    TabStopLstBx->OnDblClick = [this](TObject*) { ModifyClick(); };
    AddTabStopBtn->OnClick = [this](TObject*) { AddClick(); };
    EditTabStopBtn->OnClick = [this](TObject*) { ModifyClick(); };
    DelTabStopBtn->OnClick = [this](TObject*) { DeleteClick(); };
}

int TEditTabsForm::Selected() const {
    const int at = TabStopLstBx->GetItemIndex();
    return at >= 0 && at < Working.Count() ? at : -1;
}

void TEditTabsForm::Start(const TabsDialogRecord& record, std::int32_t select, bool hideDefault) {
    Record = record;
    HideDefault = hideDefault;
    Working.Clear();
    if (const model::TTabTable* table = model::TabManager().GetTabTable(record.tabTable))
        for (int i = 0; i < table->Count(); ++i)
            Working.AddInt(static_cast<std::int32_t>(table->Stop(i)));
    DefTabStopUpDnEdt->SetVisible(!hideDefault);
    if (DefTabStopLbl)
        DefTabStopLbl->SetVisible(!hideDefault);
    SetUnitRange(DefTabStopUpDnEdt);
    DefTabStopUpDnEdt->SetValueTwips(record.defaultTab);
    FillList(kNoStop);
    if (select != kNoStop && select >= 0 && select < Working.Count())
        TabStopLstBx->SetItemIndex(select);
    UpdateControls();
}

void TEditTabsForm::FillList(std::int32_t selectPosition) {
    TabStopLstBx->Items.BeginUpdate();
    TabStopLstBx->Items.Clear();
    int selected = Working.Count() > 0 ? 0 : -1;
    for (int i = 0; i < Working.Count(); ++i) {
        const model::UnpackedTabStop stop = model::UnpackTabStop(Working.Stop(i));
        TabStopLstBx->Items.Add(DefTabStopUpDnEdt->FormatValue(TwipsToUnitHundredths(stop.position)));
        if (stop.position == selectPosition)
            selected = i;
    }
    TabStopLstBx->Items.EndUpdate();
    TabStopLstBx->SetItemIndex(selected);
}

void TEditTabsForm::UpdateControls() {
    Updating = true;
    const int at = Selected();
    const bool any = at >= 0;
    const model::UnpackedTabStop stop = any ? model::UnpackTabStop(Working.Stop(at)) : model::UnpackedTabStop{0, 0, 0};
    const bool bar = any && stop.alignment == model::taBar;
    for (int i = 0; i < 5; ++i)
        if (Align[i]) {
            Align[i]->SetEnabled(any);
            Align[i]->SetChecked(any && stop.alignment == i);
        }
    for (int i = 0; i < 4; ++i)
        if (Leader[i]) {
            Leader[i]->SetEnabled(any && !bar);
            Leader[i]->SetChecked(any && !bar && stop.leader == i);
        }
    EditTabStopBtn->SetEnabled(any);
    DelTabStopBtn->SetEnabled(any);
    Updating = false;
}

void TEditTabsForm::RadioClick(TObject* sender) {
    if (Updating)
        return;
    const int at = Selected();
    if (at < 0)
        return;
    const model::UnpackedTabStop stop = model::UnpackTabStop(Working.Stop(at));
    int alignment = stop.alignment, leader = stop.leader;
    for (int i = 0; i < 5; ++i)
        if (Align[i] == sender)
            alignment = i;
    if (stop.alignment != model::taBar)
        for (int i = 0; i < 4; ++i)
            if (Leader[i] == sender)
                leader = i;
    Working.Put(at, reinterpret_cast<TList::Item>(static_cast<std::intptr_t>(
        static_cast<std::int32_t>(model::PackTabStop(stop.position, alignment, leader)))));
    UpdateControls();
}

void TEditTabsForm::AddClick() {
    if (Working.Count() >= model::kMaxTabStops) {
        ShowInfoMessage("Too many tab stops.");
        return;
    }
    std::uint32_t stop = 0x80000000u;
    if (!ShowTabStopDialog(stop))
        return;
    const std::int32_t position = std::max(model::kMinTabPosition, model::UnpackTabStop(stop).position);
    if (!model::HasTabStop(Working, position)) {
        Working.AddInt(static_cast<std::int32_t>(model::PackTabStop(position, model::taLeft, model::tlNone)));
        model::SortTabStops(Working);
    }
    FillList(position);
    UpdateControls();
}

void TEditTabsForm::ModifyClick() {
    const int at = Selected();
    if (at < 0)
        return;
    const model::UnpackedTabStop old = model::UnpackTabStop(Working.Stop(at));
    std::uint32_t stop = Working.Stop(at);
    if (!ShowTabStopDialog(stop))
        return;
    const std::int32_t position = std::max(model::kMinTabPosition, model::UnpackTabStop(stop).position);
    Working.Delete(at);
    if (!model::HasTabStop(Working, position)) {
        Working.AddInt(static_cast<std::int32_t>(model::PackTabStop(position, old.alignment, old.leader)));
        model::SortTabStops(Working);
    }
    FillList(position);
    UpdateControls();
}

void TEditTabsForm::DeleteClick() {
    const int at = Selected();
    if (at < 0)
        return;
    Working.Delete(at);
    FillList(kNoStop);
    UpdateControls();
}

bool TEditTabsForm::OkAccepted() {
    if (!HideDefault) {
        if (DefTabStopUpDnEdt->Text().empty() || !DefTabStopUpDnEdt->Validate()) {
            if (DefTabStopUpDnEdt->Text().empty())
                DefTabStopUpDnEdt->Validate();
            return false;
        }
        Record.defaultTab = DefTabStopUpDnEdt->GetValueTwips();
    }
    Record.tabTable = model::InternTabTable(Working);
    return true;
}

void TEditTabStopForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    Edt = FindComponentAs<TValEdit>(this, "Edt");
    if (Edt)
        SetUnitRange(Edt);
}

bool TEditTabStopForm::OkAccepted() { return Edt->Validate(); }

bool ShowTabsDialog(TabsDialogRecord& record, std::int32_t select, bool hideDefault) {
    RegisterFormatDialogControls();
    RegisterClass(TEditTabsFormClass);
    std::unique_ptr<TEditTabsForm> form(CreateForm<TEditTabsForm>(nullptr));
    if (!form->TabStopLstBx || !form->DefTabStopUpDnEdt)
        return false;
    form->SetHelpTopic(11000);
    form->Start(record, select, hideDefault);
    if (form->RunModal() != mrOk)
        return false;
    record = form->Record;
    return true;
}

bool ShowTabStopDialog(std::uint32_t& stop) {
    RegisterFormatDialogControls();
    RegisterClass(TEditTabStopFormClass);
    std::unique_ptr<TEditTabStopForm> form(CreateForm<TEditTabStopForm>(nullptr));
    if (!form->Edt)
        return false;
    if (stop == 0x80000000u) {
        form->Edt->SetText("");
    } else {
        const std::uint8_t check = form->Edt->RangeCheck;
        form->Edt->RangeCheck = 0;
        form->Edt->SetValueTwips(model::UnpackTabStop(stop).position);
        form->Edt->RangeCheck = check;
    }
    if (form->RunModal() != mrOk)
        return false;
    stop = model::PackTabStop(form->Edt->GetValueTwips(), model::taLeft, model::tlNone);
    return true;
}

}  // namespace dialogs
