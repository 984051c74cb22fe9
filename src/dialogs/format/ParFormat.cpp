#include "dialogs/format/ParFormat.h"

#include "dialogs/format/FormatDialog.h"

#include <cmath>
#include <memory>

#include "commands/CommandPorts.h"
#include "dialogs/format/Borders.h"
#include "dialogs/format/EditTabFrm.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/DlgButtons.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "model/CursorFormat.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"

namespace dialogs {

namespace Attr = model::ParAttr;

const TClass TParFormatFormClass{"TParFormatForm", &TStdDlgFormClass, &CreateComponent<TParFormatForm>, {}, {}, {}};

int ParDialogLastPage = 0;

namespace {

std::int32_t ParFormatRounded(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// "Auto" in any case reads as -1.00 pt in the spacing fields.
bool ParseAutoSpacing(TObject*, const std::string& text, std::int32_t& value) {
    if (!IsAutoText(text))
        return false;
    value = -100;
    return true;
}

// Shows twips in the user's unit without reporting the change.
void ParFormatShowTwips(TValEdit* edit, std::int32_t twips, bool empty) {
    TFormatDlgForm::ShowNumber(edit, TwipsToUnitHundredths(twips), empty);
}

void ShowSpacing(TValEdit* edit, std::int32_t twips, bool empty) {
    if (!empty && twips == -20) {
        edit->SetUndefined(false);
        edit->NotifyChange = 0;
        edit->SetText("Auto");
        edit->NotifyChange = 1;
        return;
    }
    TFormatDlgForm::ShowNumber(edit, ParFormatRounded(twips * 100 / 20.0), empty);
}

}  // namespace

std::int32_t TParFormatForm::Attr(int n) const { return model::GetParFormatAttr(Format, n); }

void TParFormatForm::Set(int n, std::int32_t value) {
    if (value == kMixedSlot)
        model::ClearParFormatAttr(Format, n);
    else
        model::SetParFormatAttr(Format, n, value);
}

void TParFormatForm::ResourcesRead() {
    // OK and Cancel at three quarters of their width leave room for the four buttons on the left.
    if (ButtonRow)
        ButtonRow->ButtonWidth = ButtonRow->ButtonWidth * 3 / 4;
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    AlignBx = FindComponentAs<TComboBox>(this, "AlignBx");
    OutlineBx = FindComponentAs<TComboBox>(this, "OutlineBx");
    FIBx = FindComponentAs<TComboBox>(this, "FIBx");
    LSpBx = FindComponentAs<TComboBox>(this, "LSpBx");
    LIEdt = FindComponentAs<TValEdit>(this, "LIEdt");
    RIEdt = FindComponentAs<TValEdit>(this, "RIEdt");
    FIEdt = FindComponentAs<TValEdit>(this, "FIEdt");
    SBEdt = FindComponentAs<TValEdit>(this, "SBEdt");
    SAEdt = FindComponentAs<TValEdit>(this, "SAEdt");
    LSpEdt = FindComponentAs<TValEdit>(this, "LSpEdt");
    ContextBx = FindComponentAs<TCheckBox>(this, "ContextBx");
    KWNChkBx = FindComponentAs<TCheckBox>(this, "KWNChkBx");
    IntactBx = FindComponentAs<TCheckBox>(this, "IntactBx");
    BreakBx = FindComponentAs<TCheckBox>(this, "BreakBx");
    WOBx = FindComponentAs<TCheckBox>(this, "WOBx");
    HyphBx = FindComponentAs<TCheckBox>(this, "HyphBx");
    NumBx = FindComponentAs<TCheckBox>(this, "NumBx");
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    MoreBtn = FindComponentAs<TButton>(this, "MoreBtn");
    CopyBtn = FindComponentAs<TButton>(this, "CopyBtn");
    PasteBtn = FindComponentAs<TButton>(this, "PasteBtn");
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
}

void TParFormatForm::UndoCompensation() {
    if (Defined(Attr::LeftIndent) && Defined(Attr::FirstIndent) && Attr(Attr::FirstIndent) < 0)
        Set(Attr::LeftIndent, Attr(Attr::LeftIndent) + Attr(Attr::FirstIndent));
}

void TParFormatForm::SetLinesMode(bool lines) {
    if (lines == LinesMode)
        return;
    LinesMode = lines;
    if (lines) {
        LSpEdt->SetMin(10);
        LSpEdt->SetMax(2000);
        LSpEdt->SetTailString("");
    } else {
        LSpEdt->SetMin(10);
        LSpEdt->SetMax(158400);
        LSpEdt->SetTailString(" pt");
    }
}

void TParFormatForm::Bind() {
    Tie(AlignBx, Attr::Alignment);
    Tie(OutlineBx, Attr::OutlineLevel);
    Tie(LIEdt, Attr::LeftIndent);
    Tie(RIEdt, Attr::RightIndent);
    Tie(FIBx, Attr::FirstIndent);
    Tie(FIEdt, Attr::FirstIndent);
    Tie(SBEdt, Attr::SpaceBefore);
    Tie(SAEdt, Attr::SpaceAfter);
    Tie(LSpBx, Attr::LineSpacingMultiple);
    Tie(LSpEdt, Attr::LineSpacing);
    Tie(ContextBx, Attr::ContextualSpacing);
    Tie(KWNChkBx, Attr::KeepWithNext);
    Tie(IntactBx, Attr::KeepTogether);
    Tie(BreakBx, Attr::PageBreakBefore);
    Tie(WOBx, Attr::WidowControl);
    Tie(HyphBx, Attr::NoHyphenation);
    Tie(NumBx, Attr::SuppressLineNumbers);

    AlignBx->OnChange = [this](TObject* s) {
        Change(s, [this] {
            if (AlignBx->GetItemIndex() >= 0)
                Set(Attr::Alignment, AlignBx->GetItemIndex());
        });
    };
    OutlineBx->OnChange = [this](TObject* s) {
        Change(s, [this] {
            const int at = OutlineBx->GetItemIndex();
            if (at >= 0)
                Set(Attr::OutlineLevel, at == 0 ? 9 : at - 1);
        });
    };
    auto valueChange = [this](TValEdit* edit, auto write) {
        edit->OnValChange = [this, edit, write](TObject* s) {
            Change(s, [&] {
                if (edit->Text().empty()) {
                    if (MixedAllowed)
                        write(kMixedSlot);
                } else if (edit->IsValid()) {
                    write(edit->Value());
                }
            });
        };
    };
    valueChange(LIEdt, [this](std::int32_t v) {
        if (v == kMixedSlot)
            return Set(Attr::LeftIndent, v);
        const std::int32_t twips = UnitHundredthsToTwips(v);
        const std::int32_t first = Attr(Attr::FirstIndent);
        Set(Attr::LeftIndent, first != kMixedSlot && first < 0 ? twips - first : twips);
    });
    valueChange(RIEdt, [this](std::int32_t v) { Set(Attr::RightIndent, v == kMixedSlot ? v : UnitHundredthsToTwips(v)); });
    FIBx->OnChange = [this](TObject* s) {
        Change(s, [this] {
            const int at = FIBx->GetItemIndex();
            if (at < 0)
                return;
            UndoCompensation();
            const bool typed = !FIEdt->Text().empty() && FIEdt->IsValid();
            const std::int32_t typedTwips = typed ? std::abs(UnitHundredthsToTwips(FIEdt->Value())) : 720;
            if (at == 0) {
                Set(Attr::FirstIndent, 0);
            } else if (at == 1) {
                Set(Attr::FirstIndent, typedTwips);
            } else {
                Set(Attr::FirstIndent, -typedTwips);
                if (Defined(Attr::LeftIndent))
                    Set(Attr::LeftIndent, Attr(Attr::LeftIndent) + typedTwips);
            }
        });
    };
    valueChange(FIEdt, [this](std::int32_t v) {
        if (v == kMixedSlot) {
            if (FIBx->GetItemIndex() == 2)
                UndoCompensation();
            return Set(Attr::FirstIndent, v);
        }
        const std::int32_t twips = UnitHundredthsToTwips(v);
        UndoCompensation();
        if (FIBx->GetItemIndex() == 2) {
            Set(Attr::FirstIndent, -twips);
            if (Defined(Attr::LeftIndent))
                Set(Attr::LeftIndent, Attr(Attr::LeftIndent) + twips);
        } else {
            Set(Attr::FirstIndent, twips);
        }
    });
    for (TValEdit* edit : {SBEdt, SAEdt}) {
        const int attribute = edit == SBEdt ? Attr::SpaceBefore : Attr::SpaceAfter;
        edit->OnParseText = ParseAutoSpacing;
        valueChange(edit, [this, attribute](std::int32_t v) {
            if (v == kMixedSlot)
                return Set(attribute, v);
            std::int32_t twips = ParFormatRounded(v * 20 / 100.0);
            if (twips >= -19 && twips <= -1)
                twips = -20;
            Set(attribute, twips);
        });
    }
    LSpBx->OnChange = [this](TObject* s) {
        Change(s, [this] {
            static constexpr std::int32_t kSpacing[6][2] = {{240, 1}, {360, 1}, {480, 1}, {240, 0}, {-240, 0}, {720, 1}};
            const int at = LSpBx->GetItemIndex();
            if (at < 0 || at > 5)
                return;
            Set(Attr::LineSpacing, kSpacing[at][0]);
            Set(Attr::LineSpacingMultiple, kSpacing[at][1]);
        });
    };
    valueChange(LSpEdt, [this](std::int32_t v) {
        if (v == kMixedSlot)
            return Set(Attr::LineSpacing, v);
        if (LinesMode) {
            Set(Attr::LineSpacing, ParFormatRounded(v * 240 / 100.0));
            Set(Attr::LineSpacingMultiple, 1);
        } else {
            const std::int32_t twips = ParFormatRounded(v * 20 / 100.0);
            Set(Attr::LineSpacing, LSpBx->GetItemIndex() == 3 ? twips : -twips);
            Set(Attr::LineSpacingMultiple, 0);
        }
    });
    for (TCheckBox* box : {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx})
        box->OnClick = [this, box](TObject* s) { Change(s, [&] { Set(SlotOf(box), CheckValue(box)); }); };

    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) {
            if (!ValidateFields())
                return;
            DocDispatcher().ChangeDefaultTemplate(
                u"Do you want the current paragraph settings to become the default paragraph settings?",
                [this](model::TDoc& document) { ApplyToDocument(document); });
        };
    if (CopyBtn)
        CopyBtn->OnClick = [this](TObject*) {
            if (!ValidateFields())
                return;
            model::StoreParFormatClipboard(Format, {});
            commands::Shell().RequestRefresh();
            if (PasteBtn)
                PasteBtn->SetEnabled(true);
        };
    if (MoreBtn) {
        MoreMenu = new TPopupMenu(this);
        auto* tabs = new TMenuItem(MoreMenu);
        tabs->SetCaption("&Tabs...");
        tabs->OnClick = [this](TObject*) {
            model::TDoc* active = docwindow::ActiveDocument();
            const std::int32_t table = Attr(Attr::Tabs);
            TabsDialogRecord record{active ? active->defaultTabWidth : 720,
                                    static_cast<std::uint16_t>(table == kMixedSlot ? 0 : table)};
            if (ShowTabsDialog(record, static_cast<std::int32_t>(0x80000000u), true))
                Set(Attr::Tabs, record.tabTable);
        };
        auto* borders = new TMenuItem(MoreMenu);
        borders->SetCaption("&Borders && Shading...");
        borders->OnClick = [this](TObject*) {
            const std::int32_t set = Attr(Attr::Borders), shading = Attr(Attr::Shading);
            std::uint16_t index = set == kMixedSlot ? 0x8000 : static_cast<std::uint16_t>(set);
            std::uint32_t colour = static_cast<std::uint32_t>(shading);
            if (!ShowBordersDialog(index, colour, MixedAllowed))
                return;
            if (index != 0x8000)
                Set(Attr::Borders, index);
            Set(Attr::Shading, static_cast<std::int32_t>(colour));
        };
        MoreMenu->Items()->Add(tabs);
        MoreMenu->Items()->Add(borders);
        MoreBtn->OnClick = [this](TObject*) {
            const POINT at = MoreBtn->HasWindow() ? MoreBtn->ClientToScreenPoint({-1, MoreBtn->Height()}) : POINT{0, 0};
            MoreMenu->Popup(at.x, at.y);
        };
    }
    if (PasteBtn)
        PasteBtn->OnClick = [this](TObject*) {
            const model::ParFormatClipboard& brush = model::GetParFormatClipboard();
            if (!brush.filled)
                return;
            for (int n = 0; n < Attr::Count; ++n)
                if (n != Attr::Style && n != Attr::OutlineLevel && n != Attr::List && n != Attr::ListLevel &&
                    n != Attr::InTable && n != Attr::Collapsed)
                    model::CopyParFormatAttr(Format, n, brush.format);
            Ready = false;
            RefreshControls();
            Ready = true;
        };
}

void TParFormatForm::Start(const model::ParFormat& format, int flags) {
    Format = format;
    Flags = flags;
    MixedAllowed = (flags & 1) != 0;
    OutlineBx->Items.Add("Body text");
    for (int level = 1; level <= 9; ++level)
        OutlineBx->Items.Add("Level " + std::to_string(level));
    OutlineBx->SetEnabled((flags & 2) == 0);
    const std::string suffix(GetUnitSuffix());
    for (TValEdit* edit : {LIEdt, RIEdt}) {
        edit->SetMin(TwipsToUnitHundredths(-31680));
        edit->SetMax(TwipsToUnitHundredths(31680));
        edit->SetTailString(suffix);
    }
    FIEdt->SetMin(0);
    FIEdt->SetMax(TwipsToUnitHundredths(31680));
    FIEdt->SetTailString(suffix);
    for (TValEdit* edit : {SBEdt, SAEdt}) {
        edit->SetMin(-100);
        edit->SetMax(158400);
        edit->SetTailString(" pt");
    }
    LinesMode = false;
    SetLinesMode(true);
    LSpEdt->SetValue(300);
    Bind();
    for (TCheckBox* box : {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx})
        box->AllowGrayed = MixedAllowed || Attr(SlotOf(box)) == kMixedSlot;
    AttachClearMenu();
    if (PasteBtn)
        PasteBtn->SetEnabled(model::GetParFormatClipboard().filled != 0);
    ShowPage(ParDialogLastPage);
    Ready = false;
    RefreshControls();
    Ready = true;
}

void TParFormatForm::RefreshControls() {
    const std::int32_t align = Attr(Attr::Alignment);
    AlignBx->SetItemIndex(align == kMixedSlot || align > 3 ? -1 : align);
    const std::int32_t level = Attr(Attr::OutlineLevel);
    OutlineBx->SetItemIndex(level == kMixedSlot ? -1 : level >= 9 ? 0 : level + 1);
    const std::int32_t first = Attr(Attr::FirstIndent), left = Attr(Attr::LeftIndent);
    if (Editing != LIEdt)
        ParFormatShowTwips(LIEdt, left == kMixedSlot ? 0 : left + (first != kMixedSlot && first < 0 ? first : 0), left == kMixedSlot);
    if (Editing != RIEdt)
        ParFormatShowTwips(RIEdt, Attr(Attr::RightIndent), !Defined(Attr::RightIndent));
    FIBx->SetItemIndex(first == kMixedSlot ? -1 : first == 0 ? 0 : first > 0 ? 1 : 2);
    if (Editing != FIEdt)
        ParFormatShowTwips(FIEdt, std::abs(first == kMixedSlot ? 0 : first), first == kMixedSlot || first == 0);
    if (Editing != SBEdt)
        ShowSpacing(SBEdt, Attr(Attr::SpaceBefore), !Defined(Attr::SpaceBefore));
    if (Editing != SAEdt)
        ShowSpacing(SAEdt, Attr(Attr::SpaceAfter), !Defined(Attr::SpaceAfter));
    const std::int32_t spacing = Attr(Attr::LineSpacing), multiple = Attr(Attr::LineSpacingMultiple);
    if (spacing == kMixedSlot || multiple == kMixedSlot) {
        LSpBx->SetItemIndex(-1);
        SetLinesMode(true);
        if (Editing != LSpEdt)
            ShowNumber(LSpEdt, 0, true);
    } else if (multiple == 1) {
        SetLinesMode(true);
        int item = 5;
        if (LSpBx->GetItemIndex() != 5)
            item = spacing == 240 ? 0 : spacing == 360 ? 1 : spacing == 480 ? 2 : 5;
        LSpBx->SetItemIndex(item);
        if (Editing != LSpEdt)
            ShowNumber(LSpEdt, ParFormatRounded(spacing * 100 / 240.0), item != 5);
    } else {
        SetLinesMode(false);
        LSpBx->SetItemIndex(spacing <= 0 ? 4 : 3);
        if (Editing != LSpEdt)
            ShowNumber(LSpEdt, ParFormatRounded(std::abs(spacing) * 100 / 20.0), false);
    }
    for (TCheckBox* box : {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx})
        ShowCheck(box, Attr(SlotOf(box)));
}

void TParFormatForm::ClearSlot(int slot) {
    if (slot == Attr::FirstIndent) {
        if (FIBx->GetItemIndex() == 2 && Defined(Attr::LeftIndent) && Defined(Attr::FirstIndent))
            Set(Attr::LeftIndent, Attr(Attr::LeftIndent) + Attr(Attr::FirstIndent));
        Set(Attr::FirstIndent, kMixedSlot);
        return;
    }
    if (slot == Attr::LineSpacingMultiple) {
        Set(Attr::LineSpacing, kMixedSlot);
        Set(Attr::LineSpacingMultiple, kMixedSlot);
        return;
    }
    Set(slot, kMixedSlot);
}

void TParFormatForm::ApplyToDocument(model::TDoc& document) {
    editing::FormatParagraphsArguments arguments;
    model::DocRange range{{0, 0}, {0, 0}};
    const int last = std::max(0, std::min(document.GetStoryEnd(0), document.ParagraphCount() - 1));
    range.end = {last, document.ParLength(last)};
    arguments.range = &range;
    arguments.format = Format;
    model::ClearParFormatAttr(arguments.format, Attr::Style);
    model::ClearParFormatAttr(arguments.format, Attr::InTable);
    model::ClearParFormatAttr(arguments.format, Attr::Collapsed);
    document.PerformOperation(editing::EditAction::FormatParagraphs, &arguments);
}

bool ShowParagraphFormatDialog(model::ParFormat& format, int flags, int helpContext) {
    RegisterFormatDialogControls();
    RegisterClass(TParFormatFormClass);
    std::unique_ptr<TParFormatForm> form(CreateForm<TParFormatForm>(nullptr));
    if (!form->AlignBx || !form->OutlineBx || !form->FIBx || !form->LSpBx || !form->LIEdt || !form->LSpEdt)
        return false;
    form->SetHelpTopic(helpContext);
    form->Start(format, flags);
    if (form->RunModal() != mrOk)
        return false;
    ParDialogLastPage = form->ActivePageIndex();
    format = form->Format;
    return true;
}

}  // namespace dialogs
