/*
 * Edits the line numbering of a page setup: the counting interval, the distance from the text, the
 * first number and where counting restarts. The values are copied into the form's Numbering, each
 * control writes its own part through Change, and the result goes back to the caller after OK. An
 * interval of 0 means numbering is off, and kMixedSlot marks a value on which the sections differ.
 * Start stores the values before it binds the handlers and refreshes the controls, which depend on
 * them.
 */
#include "dialogs/format/LineNum.h"

#include <algorithm>
#include <memory>

#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "model/Section.h"

namespace dialogs {

const TClass TLineNumFormClass{"TLineNumForm", &TStdDlgFormClass, &CreateComponent<TLineNumForm>, {}, {}, {}};

namespace {

constexpr int kLineNumHelpContext = 207100;
constexpr std::uint8_t kLineNumMixed8 = 0x80;
constexpr std::int32_t kLineNumMaxDistance = 31680, kLineNumMaxStart = 32767, kMaxCountBy = 100;

// Shows the word in place of a number without reporting a change. Reporting is turned on
// afterwards even if it was off before.
void ShowAuto(TValEdit* edit) {
    edit->SetUndefined(false);
    const std::uint8_t notify = edit->NotifyChange;
    edit->NotifyChange = 0;
    edit->SetText("Auto");
    edit->NotifyChange = notify ? notify : 1;
}

}  // namespace

LineNumbering LineNumberingOf(const model::PageSetup& setup) {
    // The values are listed in the order of the structure's fields, so reordering those fields
    // means changing this line too.
    return {setup.lineNumberInterval, setup.lineNumberDistance, setup.firstLineNumber, setup.lineNumberRestart};
}

void StoreLineNumbering(model::PageSetup& setup, const LineNumbering& numbering) {
    setup.lineNumberInterval = numbering.countBy;
    setup.lineNumberDistance = numbering.distance;
    setup.firstLineNumber = numbering.start;
    setup.lineNumberRestart = numbering.restart;
}

void TLineNumForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    EnableChkBx = FindComponentAs<TCheckBox>(this, "EnableChkBx");
    StartEdt = FindComponentAs<TValEdit>(this, "StartEdt");
    DistEdt = FindComponentAs<TValEdit>(this, "DistEdt");
    ModEdt = FindComponentAs<TValEdit>(this, "ModEdt");
    PageBtn = FindComponentAs<TRadioButton>(this, "PageBtn");
    SectBtn = FindComponentAs<TRadioButton>(this, "SectBtn");
    ContBtn = FindComponentAs<TRadioButton>(this, "ContBtn");
}

void TLineNumForm::Bind() {
    StartEdt->SetMin(1);
    StartEdt->SetMax(kLineNumMaxStart);
    ModEdt->SetMin(1);
    ModEdt->SetMax(kMaxCountBy);
    DistEdt->SetMin(0);
    DistEdt->SetMax(TwipsToUnitHundredths(kLineNumMaxDistance));
    DistEdt->SetTailString(std::string(GetUnitSuffix()));
    // "Auto" in any case reads as 0: the distance the layout chooses.
    DistEdt->OnParseText = [](TObject*, const std::string& text, std::int32_t& value) {
        if (!IsAutoText(text))
            return false;
        value = 0;
        return true;
    };
    EnableChkBx->OnClick = [this](TObject* s) {
        Change(s, [this] {
            const std::int32_t value = CheckValue(EnableChkBx);
            // Ticking the box starts with every line numbered, an interval of 1; clearing it
            // stores 0. Grey keeps the interval mixed.
            Numbering.countBy = value == kMixedSlot ? kMixedSlot : value ? 1 : 0;
        });
    };
    StartEdt->OnValChange = [this](TObject* s) {
        Change(s, [this] {
            // Text that is not valid yet is not stored, so the last valid number stays in
            // Numbering while the user types.
            if (StartEdt->IsValid())
                Numbering.start = StartEdt->Value();
        });
    };
    DistEdt->OnValChange = [this](TObject* s) {
        Change(s, [this] {
            if (!DistEdt->IsValid())
                return;
            Numbering.distance = UnitHundredthsToTwips(DistEdt->Value());
        });
    };
    // A spin step landing on 0 shows the word.
    if (auto* spin = dynamic_cast<TUpDownEdit*>(DistEdt))
        spin->OnStep = [this](TObject*) {
            if (DistEdt->IsValid() && DistEdt->Value() == 0)
                ShowAuto(DistEdt);
        };
    ModEdt->OnValChange = [this](TObject* s) {
        Change(s, [this] {
            if (ModEdt->IsValid())
                Numbering.countBy = ModEdt->Value();
        });
    };
    const std::pair<TRadioButton*, std::uint8_t> buttons[] = {{PageBtn, 0}, {SectBtn, 1}, {ContBtn, 2}};
    for (const auto& [button, restart] : buttons)
        button->OnClick = [this, b = button, r = restart](TObject* s) {
            // Only the button that ends up checked writes its restart code.
            if (b->Checked())
                Change(s, [this, r] { Numbering.restart = r; });
        };
}

void TLineNumForm::Start(const LineNumbering& numbering) {
    Numbering = numbering;
    SetHelpTopic(kLineNumHelpContext);
    Bind();
    // Grey only while the sections differ at opening.
    EnableChkBx->AllowGrayed = Numbering.countBy == kMixedSlot;
    // Setting the controls for the first time must not count as a change; Change returns at once
    // while Ready is false.
    Ready = false;
    RefreshControls();
    Ready = true;
}

void TLineNumForm::RefreshControls() {
    const bool mixed = Numbering.countBy == kMixedSlot;
    ShowCheck(EnableChkBx, mixed ? kMixedSlot : Numbering.countBy != 0 ? 1 : 0);
    // A mixed interval is not 0, so the other controls stay enabled when only some sections have
    // numbering.
    const bool open = Numbering.countBy != 0;
    for (TControl* control : std::initializer_list<TControl*>{StartEdt, DistEdt, ModEdt, PageBtn, SectBtn, ContBtn})
        control->SetEnabled(open);
    if (Editing != StartEdt)
        ShowNumber(StartEdt, Numbering.start, Numbering.start == kMixedSlot);
    if (Editing != DistEdt) {
        // Zero is shown as the word and a mixed distance as an empty field; other distances are
        // converted from twips to hundredths of the display unit.
        if (Numbering.distance == 0)
            ShowAuto(DistEdt);
        else
            ShowNumber(DistEdt, TwipsToUnitHundredths(Numbering.distance), Numbering.distance == kMixedSlot);
    }
    // With numbering off the disabled field shows 1 rather than 0, which is below its minimum.
    if (Editing != ModEdt)
        ShowNumber(ModEdt, mixed ? 0 : std::max(1, Numbering.countBy), mixed);
    // A mixed restart matches none of the three codes and leaves every button unchecked.
    PageBtn->SetChecked(Numbering.restart == 0);
    SectBtn->SetChecked(Numbering.restart == 1);
    ContBtn->SetChecked(Numbering.restart == 2);
}

bool TLineNumForm::ValidateFields() {
    // With numbering off the fields are disabled, so leftover text in them does not hold up OK.
    if (Numbering.countBy == 0)
        return true;
    // An empty field stands for a mixed value and is accepted; anything else has to pass the
    // field's own check.
    for (TValEdit* edit : {StartEdt, DistEdt, ModEdt})
        if (!edit->Text().empty() && !edit->Validate())
            return false;
    return true;
}

bool ShowLineNumbersDialog(LineNumbering& numbering) {
    RegisterFormatDialogControls();
    RegisterClass(TLineNumFormClass);
    std::unique_ptr<TLineNumForm> form(CreateForm<TLineNumForm>(nullptr));
    // Bind and RefreshControls use these controls without testing them, so a form lacking one is
    // not started.
    if (!form->EnableChkBx || !form->StartEdt || !form->DistEdt || !form->ModEdt || !form->PageBtn ||
        !form->SectBtn || !form->ContBtn)
        return false;
    form->Start(numbering);
    if (form->RunModal() != mrOk)
        return false;
    numbering = form->Numbering;
    return true;
}

bool ShowLineNumbersDialog(model::PageSetup& setup) {
    // The dialog works on a copy, so the setup is written only after OK.
    LineNumbering numbering = LineNumberingOf(setup);
    if (!ShowLineNumbersDialog(numbering))
        return false;
    StoreLineNumbering(setup, numbering);
    return true;
}

}  // namespace dialogs
