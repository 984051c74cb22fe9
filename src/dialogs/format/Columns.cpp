/*
 * Runs the modal dialog that edits the column layout of the selected sections. ShowColumnsDialog
 * reads the selection's format and the cursor's page, hands both to Start and, when the form
 * closes with OK, applies the result to the document. In between, Format is the working copy: the
 * control handlers change it inside Change, RefreshControls writes it back to the controls, and
 * the preview is drawn from it. Page has to be set before the presets and the field limits are
 * computed, since both depend on its text width. A negative count or flag in Format means that the
 * selected sections differ.
 */
#include "dialogs/format/Columns.h"

#include "dialogs/format/PageFrmt.h"

#include <algorithm>
#include <memory>

#include "framework/controls/NumEdits.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/Panels.h"
#include "model/Document.h"
#include "model/PageThumbnail.h"
#include "framework/base/Units.h"
#include "framework/base/Utils.h"

namespace dialogs {

const TClass TColumnEditFormClass{"TColumnEditForm", &TStdDlgFormClass, &CreateComponent<TColumnEditForm>, {}, {}, {}};

namespace {

constexpr int kColumnsHelpContext = 15100;
// In twips, half an inch: the gap of the presets, also taken off the text width before the Left
// and Right patterns split the rest in thirds.
constexpr int kPresetSpacing = 720;
// Replaces the section's break kind in the record applied on OK, as no control here edits the
// break.
constexpr std::uint8_t kLeaveBreak = 255;

// The fields hold hundredths of the display unit while Format holds twips, so values are converted
// here on the way out and by UnitHundredthsToTwips on the way in.
void ColumnsShowTwips(TValEdit* edit, std::int32_t twips) { TFormatDlgForm::ShowNumber(edit, TwipsToUnitHundredths(twips), false); }

}  // namespace

int TColumnEditForm::TextWidth() const { return model::PageTextWidth(Page); }

void TColumnEditForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    // A caption that is already set is kept.
    if (Caption.empty())
        Caption = GetTextW();
    ColCountEdt = FindComponentAs<TValEdit>(this, "ColCountEdt");
    LineBetweenChkBx = FindComponentAs<TCheckBox>(this, "LineBetweenChkBx");
    EqualWidthChkBx = FindComponentAs<TCheckBox>(this, "EqualWidthChkBx");
    ColNoLbl = FindComponentAs<TLabel>(this, "ColNoLbl");
    ColWidthLbl = FindComponentAs<TLabel>(this, "ColWidthLbl");
    ColSpacingLbl = FindComponentAs<TLabel>(this, "ColSpacingLbl");
    for (int r = 0; r < kRows; ++r) {
        const std::string n = std::to_string(r + 1);
        ColLbl[r] = FindComponentAs<TLabel>(this, ("Col" + n + "Lbl").c_str());
        WidthEdt[r] = FindComponentAs<TValEdit>(this, ("Col" + n + "WidthEdt").c_str());
        SpacingEdt[r] = FindComponentAs<TValEdit>(this, ("Col" + n + "SpacingEdt").c_str());
    }
    ScrlBar = FindComponentAs<TScrollBar>(this, "ScrlBar");
    // The order has to match Presets, because one index serves both the box and its layout.
    const char* patterns[kPatterns] = {"Preset1Bx", "Preset2Bx", "Preset3Bx", "PresetLBx", "PresetRBx"};
    for (int p = 0; p < kPatterns; ++p)
        PresetBx[p] = FindComponentAs<TListBox>(this, patterns[p]);
    ApplyToCmbBx = FindComponentAs<TComboBox>(this, "ApplyToCmbBx");
    PreviewImg = FindComponentAs<TPaintBox>(this, "PreviewImg");
}

// The layouts stand in the order of PresetBx: one, two and three equal columns, then narrow left
// and narrow right. For a text width of 9360, w is 8640 and the Left pattern gets 2880 and 5760,
// which with the gap of 720 fill the line. Both divisions round down, so other widths can end a
// twip short.
void TColumnEditForm::ComputePresets() {
    const int w = TextWidth() - kPresetSpacing;
    const int gap = kPresetSpacing;
    Presets = {model::EqualColumnLayout(1, gap), model::EqualColumnLayout(2, gap), model::EqualColumnLayout(3, gap),
               model::TwoColumnLayout(w / 3, w * 2 / 3, gap), model::TwoColumnLayout(w * 2 / 3, w / 3, gap)};
}

// Fills the per-column entries with the widths and gaps of an equal layout of the present count,
// leaving Format.equalWidths as it is. The flag is forced on only in a copy, so that the geometry
// is worked out as equal even when Format has individual widths. A mixed count has no columns to
// fill and returns at once.
void TColumnEditForm::ToIndividual() {
    const int count = Format.columnCount;
    if (count < 1)
        return;
    model::SectionFormat equal = Format;
    equal.equalWidths = 1;
    model::PageSetup page = Page;
    page.textWidth = TextWidth();
    for (int i = 0; i < count && i < model::kMaxColumns; ++i) {
        model::ColumnGeometry geometry;
        model::GetColumnGeometry(equal, page, i, geometry);
        Format.columns[i].width = geometry.width;
        // Nothing follows the last column, so its gap is stored as 0.
        Format.columns[i].spaceAfter = i < count - 1 ? geometry.gap : 0;
    }
}

// Replaces the whole format with the preset except for the line between columns, which the
// patterns do not decide and which would otherwise be lost.
void TColumnEditForm::ApplyPattern(int pattern) {
    const std::int32_t line = Format.lineBetween;
    Format = Presets[static_cast<std::size_t>(pattern)];
    Format.lineBetween = line;
}

// Tells whether Format equals a preset to the twip, which decides the frame in DrawPattern. Mixed
// equal widths match no pattern. Values without effect are ignored: the spacing of a single column
// and the gap after the last one.
bool TColumnEditForm::PatternMatches(int pattern) const {
    const model::SectionFormat& preset = Presets[static_cast<std::size_t>(pattern)];
    if (preset.columnCount != Format.columnCount || (preset.equalWidths != 0) != (Format.equalWidths > 0) ||
        Format.equalWidths < 0)
        return false;
    if (preset.equalWidths)
        return preset.columnCount == 1 || preset.spacing == Format.spacing;
    for (int i = 0; i < preset.columnCount; ++i)
        if (preset.columns[i].width != Format.columns[i].width ||
            (i < preset.columnCount - 1 && preset.columns[i].spaceAfter != Format.columns[i].spaceAfter))
            return false;
    return true;
}

void TColumnEditForm::Bind() {
    ColCountEdt->SetMin(1);
    ColCountEdt->SetMax(model::kMaxColumns);
    ColCountEdt->OnValChange = [this](TObject* s) {
        Change(s, [this] {
            // Half-typed or emptied text leaves Format as it was.
            if (ColCountEdt->Text().empty() || !ColCountEdt->IsValid())
                return;
            const int count = ColCountEdt->Value();
            const int before = Format.columnCount;
            if (count == 1) {
                ApplyPattern(0);
            } else if (before > 0 && count > before) {
                // Adding columns levels them all: widths of 2880 and 5760 become three equal ones
                // when the count goes from 2 to 3. The equal-width flag stays, so individual
                // widths remain editable.
                Format.columnCount = count;
                ToIndividual();
            } else {
                // With fewer columns the first ones keep their widths and the rest drop out.
                // Coming from a mixed count, there are no common widths to keep, so the entries
                // are filled afresh.
                Format.columnCount = count;
                if (Format.equalWidths < 0)
                    Format.equalWidths = 1;
                if (before < 0)
                    ToIndividual();
            }
        });
    };
    LineBetweenChkBx->OnClick = [this](TObject* s) { Change(s, [this] { Format.lineBetween = CheckValue(LineBetweenChkBx); }); };
    EqualWidthChkBx->OnClick = [this](TObject* s) {
        Change(s, [this] {
            Format.equalWidths = CheckValue(EqualWidthChkBx);
            // Runs for both directions of the click: switching equal widths off starts from the
            // equal values, and switching them on discards the individual ones.
            ToIndividual();
            FirstShown = Format.equalWidths > 0 ? 0 : (ScrlBar ? ScrlBar->Position() : 0);
        });
    };
    const std::string suffix(GetUnitSuffix());
    for (int r = 0; r < kRows; ++r) {
        for (TValEdit* edit : {WidthEdt[r], SpacingEdt[r]}) {
            edit->SetMin(0);
            // No single width or gap may exceed the text width, which is why Start sets Page
            // before calling Bind.
            edit->SetMax(TwipsToUnitHundredths(TextWidth()));
            edit->SetTailString(suffix);
        }
        WidthEdt[r]->OnValChange = [this, r](TObject* s) {
            Change(s, [this, r] {
                TValEdit* edit = WidthEdt[r];
                if (edit->Text().empty() || !edit->IsValid() || Format.columnCount < 1)
                    return;
                const int twips = UnitHundredthsToTwips(edit->Value());
                const int count = Format.columnCount;
                if (Format.equalWidths > 0) {
                    // With equal widths the typed width is turned into a spacing: at a text width
                    // of 9360, three columns of 2640 leave 1440, or 720 for each of the two gaps.
                    // A width too large for the line gives 0 instead of a negative spacing. The
                    // test for more than one column also keeps the divisor from being zero.
                    if (count > 1)
                        Format.spacing = std::max(0, TextWidth() - twips * count) / (count - 1);
                } else {
                    // The row's column depends on the scroll position at the time of the edit, so
                    // FirstShown is read here and not captured when the handler is bound.
                    Format.columns[FirstShown + r].width = twips;
                }
            });
        };
        SpacingEdt[r]->OnValChange = [this, r](TObject* s) {
            Change(s, [this, r] {
                TValEdit* edit = SpacingEdt[r];
                if (edit->Text().empty() || !edit->IsValid() || Format.columnCount < 1)
                    return;
                const int twips = UnitHundredthsToTwips(edit->Value());
                if (Format.equalWidths > 0)
                    Format.spacing = twips;
                else
                    Format.columns[FirstShown + r].spaceAfter = twips;
            });
        };
    }
    if (ScrlBar)
        ScrlBar->OnChange = [this](TObject* s) {
            Change(s, [this] { FirstShown = Format.equalWidths > 0 ? 0 : ScrlBar->Position(); });
        };
    for (int p = 0; p < kPatterns; ++p) {
        TListBox* list = PresetBx[p];
        if (!list)
            continue;
        list->SetStyle(lbOwnerDrawFixed);
        list->SetItemHeight(ScaleForUi(36));
        // An owner-drawn list draws per item, so one empty item is needed to get OnDrawItem
        // called; its text is not used.
        list->Items.Add("");
        list->SetTabStop(false);
        list->OnDrawItem = [this, p](TWinControl*, int, const RECT& rect, UINT) { DrawPattern(p, rect); };
        list->OnClick = [this, p](TObject* s) { Change(s, [this, p] { ApplyPattern(p); }); };
        // The patterns are no tab stops: their labels' keys reach them, and reaching one picks it.
        list->OnEnter = list->OnClick;
        // Picks the pattern and closes the dialog as OK does, but only if the fields pass
        // validation.
        list->OnDblClick = [this, p](TObject* s) {
            Change(s, [this, p] { ApplyPattern(p); });
            if (ValidateFields())
                ModalResult = mrOk;
        };
    }
    // The choice is not kept in Format; ApplyTo() reads it from the box for the preview and again
    // on OK, so the edit passed to Change is empty.
    if (ApplyToCmbBx)
        ApplyToCmbBx->OnChange = [this](TObject* s) { Change(s, [] {}); };
    if (PreviewImg)
        PreviewImg->OnPaint = [this](TObject*) { DrawPreview(); };
}

// Takes over the format and page, then prepares the form in a fixed order: ComputePresets and Bind
// need Page, and RefreshControls needs the presets and limits in place.
void TColumnEditForm::Start(model::TDoc& document, const model::SectionFormat& format, const model::PageSetup& page,
                            bool panelOnly) {
    Format = format;
    Page = page;
    Page.textWidth = model::PageTextWidth(page);
    SetHelpTopic(kColumnsHelpContext);
    ComputePresets();
    Bind();
    // The grayed state can be reached by clicking only if the sections differed at the start;
    // otherwise a click could turn a definite setting into a mixed one.
    LineBetweenChkBx->AllowGrayed = Format.lineBetween < 0;
    EqualWidthChkBx->AllowGrayed = Format.equalWidths < 0;
    if (ScrlBar)
        ScrlBar->SetParams(0, 0, 0);
    // The mask has one bit for each target this dialog can offer. ApplyCodes receives the codes in
    // the order of the list items, which ApplyTo() relies on.
    FillApplyToBox(*ApplyToCmbBx, document,
                   (1u << model::ApplyTo::WholeDocument) | (1u << model::ApplyTo::SelectedText) |
                       (1u << model::ApplyTo::ThisSection) | (1u << model::ApplyTo::SelectedSections),
                   panelOnly, ApplyCodes);
    // The handlers are already bound, and filling the controls can fire them; Ready marks this
    // phase off from the user's own edits.
    Ready = false;
    RefreshControls();
    Ready = true;
}

// With nothing selected in the box the first offered code counts, and with no codes at all the
// whole document.
int TColumnEditForm::ApplyTo() const {
    const int at = ApplyToCmbBx ? ApplyToCmbBx->GetItemIndex() : -1;
    if (at < 0 || at >= static_cast<int>(ApplyCodes.size()))
        return ApplyCodes.empty() ? model::ApplyTo::WholeDocument : ApplyCodes.front();
    return ApplyCodes[static_cast<std::size_t>(at)];
}

// Brings the controls in line with Format and Page. The field held in Editing is skipped, so that
// its text is not rewritten while the user types in it.
void TColumnEditForm::RefreshControls() {
    for (TListBox* list : PresetBx)
        if (list) {
            // A one-item pattern never scrolls.
            if (list->HasWindow())
                ShowScrollBar(list->Handle(), SB_BOTH, FALSE);
            list->Invalidate();
        }
    const int count = Format.columnCount;
    const bool mixed = count < 1;
    if (Editing != ColCountEdt)
        ShowNumber(ColCountEdt, mixed ? 0 : count, mixed);
    // The lower bound has to come last: with fewer columns than rows, or a mixed count, count -
    // kRows is negative and the outer max brings it back to 0.
    FirstShown = std::max(0, std::min(FirstShown, count - kRows));
    ShowCheck(LineBetweenChkBx, Format.lineBetween < 0 ? kMixedSlot : Format.lineBetween);
    ShowCheck(EqualWidthChkBx, Format.equalWidths < 0 ? kMixedSlot : Format.equalWidths);
    LineBetweenChkBx->SetVisible(count != 1);
    EqualWidthChkBx->SetVisible(count != 1);
    const bool equal = Format.equalWidths > 0;
    ColNoLbl->SetVisible(!mixed);
    ColWidthLbl->SetVisible(!mixed);
    ColSpacingLbl->SetVisible(!mixed && count > 1);
    if (ScrlBar) {
        ScrlBar->SetVisible(!mixed && count > kRows);
        if (!mixed && count > kRows) {
            // The highest position is count - kRows, which puts the last column in the bottom row.
            ScrlBar->SetParams(FirstShown, 0, count - kRows);
            ScrlBar->SetEnabled(!equal);
        }
    }
    for (int r = 0; r < kRows; ++r) {
        const int column = FirstShown + r;
        const bool shown = !mixed && column < count;
        ColLbl[r]->SetVisible(shown);
        WidthEdt[r]->SetVisible(shown);
        SpacingEdt[r]->SetVisible(shown && column < count - 1);
        if (!shown)
            continue;
        ColLbl[r]->SetText(std::to_string(column + 1) + ":");
        model::ColumnGeometry geometry;
        model::GetColumnGeometry(Format, Page, column, geometry);
        // Equal columns share one width, so only the first row can be edited; a single column
        // takes the full text width and is locked.
        const bool widthOpen = count >= 2 && (column == 0 || !equal);
        WidthEdt[r]->SetEnabled(widthOpen);
        WidthEdt[r]->SetColor(widthOpen ? clWindow : clBtnFace);
        if (Editing != WidthEdt[r])
            ColumnsShowTwips(WidthEdt[r], count == 1 ? TextWidth() : geometry.width);
        const bool spacingOpen = column == 0 || !equal;
        SpacingEdt[r]->SetEnabled(spacingOpen);
        SpacingEdt[r]->SetColor(spacingOpen ? clWindow : clBtnFace);
        if (Editing != SpacingEdt[r] && column < count - 1)
            ColumnsShowTwips(SpacingEdt[r], geometry.gap);
    }
    if (PreviewImg)
        PreviewImg->Invalidate();
}

void TColumnEditForm::DrawPattern(int pattern, const RECT& rect) {
    TListBox* list = PresetBx[static_cast<std::size_t>(pattern)];
    TCanvas& canvas = list->Canvas;
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(rect);
    model::PageSetup page;
    model::InitPageSetup(page);
    page.pageHeight = page.pageHeight * 4 / 5;
    page.textWidth = model::PageTextWidth(page);
    model::SectionFormat preset = Presets[static_cast<std::size_t>(pattern)];
    // Widens the gap in the drawing only: preset is a copy, so Presets and the comparison in
    // PatternMatches keep the real spacing.
    preset.spacing += 240;
    if (!preset.equalWidths) {
        // The Left and Right patterns follow the default page while they are drawn.
        const int w = page.textWidth - kPresetSpacing;
        preset = pattern == 3 ? model::TwoColumnLayout(w / 3, w * 2 / 3, kPresetSpacing) : model::TwoColumnLayout(w * 2 / 3, w / 3, kPresetSpacing);
        preset.columns[0].spaceAfter += 240;
    }
    const int grow = ScaleForUi(7);
    const RECT area{rect.left - grow, rect.top - grow, rect.right + grow, rect.bottom + grow};
    model::DrawPageThumbnail(canvas, area, page, &preset, nullptr, model::ApplyTo::WholeDocument, 0);
    // Four bars along the edges frame the pattern that Format currently equals; a later edit of a
    // width or gap removes the frame.
    if (PatternMatches(pattern)) {
        const int thick = std::max(1, ScaleForUi(2));
        // The high bit marks a system colour index instead of an RGB value, so the frame follows
        // the user's colour scheme.
        canvas.Brush()->SetColor(static_cast<TColor>(0x80000000u | COLOR_HIGHLIGHT));
        canvas.FillRect({rect.left, rect.top, rect.right, rect.top + thick});
        canvas.FillRect({rect.left, rect.bottom - thick, rect.right, rect.bottom});
        canvas.FillRect({rect.left, rect.top, rect.left + thick, rect.bottom});
        canvas.FillRect({rect.right - thick, rect.top, rect.right, rect.bottom});
    }
}

void TColumnEditForm::DrawPreview() {
    TCanvas& canvas = PreviewImg->Canvas;
    const RECT client = PreviewImg->ClientArea();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(client);
    const RECT area{client.left - 3, client.top - 7, client.right + 3, client.bottom + 3};
    // A mixed count has no layout to show, so the page is drawn without a column format.
    model::DrawPageThumbnail(canvas, area, Page, Format.columnCount > 0 ? &Format : nullptr, nullptr, ApplyTo(), 0);
}

bool TColumnEditForm::ValidateFields() {
    // An empty count is accepted, since that is how a mixed count may be left unchanged.
    if (!ColCountEdt->Text().empty() && !ColCountEdt->Validate())
        return false;
    if (Format.columnCount < 1)
        return true;
    // Checks the rows on screen, mapped to columns through FirstShown, and stops at the first
    // failure. Disabled fields are passed over, as the user cannot correct them.
    for (int r = 0; r < kRows; ++r) {
        const int column = FirstShown + r;
        if (column < Format.columnCount && WidthEdt[r]->Enabled && !WidthEdt[r]->Validate())
            return false;
        if (column < Format.columnCount - 1 && SpacingEdt[r]->Enabled && !SpacingEdt[r]->Validate())
            return false;
    }
    return true;
}

// Returns true only after the format was applied; on Cancel or a missing required control the
// document's formatting is left alone.
bool ShowColumnsDialog(model::TDoc& document, bool panelOnly) {
    RegisterFormatDialogControls();
    RegisterClass(TColumnEditFormClass);
    std::unique_ptr<TColumnEditForm> form(CreateForm<TColumnEditForm>(nullptr));
    // These controls are used later without a null test, so the form is not shown if one is
    // absent. The scroll bar, patterns and preview are optional and tested where they are used.
    if (!form->ColCountEdt || !form->LineBetweenChkBx || !form->EqualWidthChkBx || !form->ColNoLbl ||
        !form->ColWidthLbl || !form->ColSpacingLbl || !form->ApplyToCmbBx)
        return false;
    for (int r = 0; r < TColumnEditForm::kRows; ++r)
        if (!form->ColLbl[r] || !form->WidthEdt[r] || !form->SpacingEdt[r])
            return false;
    model::SectionFormat format;
    document.GetSelectedSectionFormat(format);
    model::PageSetup page;
    document.GetCursorPageSetup(page);
    form->Start(document, format, page, panelOnly);
    if (form->RunModal() != mrOk)
        return false;
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::Format;
    record.format = form->Format;
    record.format.breakKind = kLeaveBreak;
    // Widths typed one by one need not add up to the text width, so the record is fitted to the
    // page before it is applied.
    model::FitColumnWidths(record.format, form->Page);
    document.SetViewMode(0);
    document.ApplySectionFormatting(form->ApplyTo(), nullptr, record);
    return true;
}

}  // namespace dialogs
