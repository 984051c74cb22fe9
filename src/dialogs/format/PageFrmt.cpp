#include "dialogs/format/PageFrmt.h"

#include "dialogs/format/LineNum.h"

#include <algorithm>
#include <memory>

#include "framework/controls/ComCtrls.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/base/Units.h"
#include "framework/base/Utils.h"
#include "layout/print/PrinterPaper.h"
#include "model/Document.h"
#include "model/PageThumbnail.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TPageFormatFormClass{"TPageFormatForm", &TStdDlgFormClass, &CreateComponent<TPageFormatForm>, {}, {}, {}};

int PageSettingsLastPage = 0;
model::PageSetup PageSetupClipboard{};

namespace {

constexpr std::uint8_t kPageFrmtMixed8 = 0x80;
constexpr std::int32_t kPageFrmtMaxTwips = 31680, kMinPageTwips = 1440;
constexpr int kPageFrmtHelpContext = 4000;
constexpr int kPrintableAreaMessage = 23;
constexpr const char* kCustomPaper = "custom";
constexpr const char* kPrintableAreaQuestion =
    "One or more margins are set outside the printable area of the default printer.\r\r"
    "If you click \"Yes\", Quillora will set minimal values for these margins, and return you to the "
    "\"Page Settings\" dialog.\r\r"
    "If you click \"No\", the current margin values will be kept, and the \"Page Settings\" dialog will be closed."
    "\r\r"
    "If you click \"Cancel\", no change will be made to the current margin values and you will be returned to the "
    "\"Page Settings\" dialog.";

MinMarginsQuery& Query() {
    static MinMarginsQuery query;
    return query;
}

bool PrinterMinMargins(int width, int height, bool landscape, RECT& margins) {
    if (Query())
        return Query()(width, height, landscape, margins);
    return layout::QueryPrinterMinMargins(nullptr, nullptr, width, height, landscape, margins);
}

bool IsNumberSlot(int slot) { return slot >= PageSlot::Top && slot <= PageSlot::Height; }

}  // namespace

void SetMinMarginsQuery(MinMarginsQuery query) { Query() = std::move(query); }

std::int32_t& TPageFormatForm::Field32(int slot) {
    switch (slot) {
    case PageSlot::Top: return Setup.topMargin;
    case PageSlot::Bottom: return Setup.bottomMargin;
    case PageSlot::Left: return Setup.leftMargin;
    case PageSlot::Right: return Setup.rightMargin;
    case PageSlot::Header: return Setup.headerDistance;
    case PageSlot::Footer: return Setup.footerDistance;
    case PageSlot::Width: return Setup.pageWidth;
    default: return Setup.pageHeight;
    }
}

std::uint8_t& TPageFormatForm::Field8(int slot) {
    switch (slot) {
    case PageSlot::Mirror: return Setup.mirrorMargins;
    case PageSlot::OddEven: return Setup.oddAndEven;
    case PageSlot::FirstPage: return Setup.firstPage;
    default: return Setup.noEndnotesHere;
    }
}

void TPageFormatForm::ResourcesRead() {
    if (ButtonRow)
        ButtonRow->ButtonWidth = ButtonRow->ButtonWidth * 3 / 4;
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    TMEdt = FindComponentAs<TValEdit>(this, "TMEdt");
    BMEdt = FindComponentAs<TValEdit>(this, "BMEdt");
    LMEdt = FindComponentAs<TValEdit>(this, "LMEdt");
    RMEdt = FindComponentAs<TValEdit>(this, "RMEdt");
    HMEdt = FindComponentAs<TValEdit>(this, "HMEdt");
    FMEdt = FindComponentAs<TValEdit>(this, "FMEdt");
    WEdt = FindComponentAs<TValEdit>(this, "WEdt");
    HEdt = FindComponentAs<TValEdit>(this, "HEdt");
    LMLbl = FindComponentAs<TLabel>(this, "LMLbl");
    RMLbl = FindComponentAs<TLabel>(this, "RMLbl");
    MirrorBx = FindComponentAs<TCheckBox>(this, "MirrorBx");
    OEBx = FindComponentAs<TCheckBox>(this, "OEBx");
    FPBx = FindComponentAs<TCheckBox>(this, "FPBx");
    SEBx = FindComponentAs<TCheckBox>(this, "SEBx");
    SizeBx = FindComponentAs<TComboBox>(this, "SizeBx");
    ApplyBx = FindComponentAs<TComboBox>(this, "ApplyBx");
    PortBtn = FindComponentAs<TRadioButton>(this, "PortBtn");
    LandBtn = FindComponentAs<TRadioButton>(this, "LandBtn");
    LineNumBtn = FindComponentAs<TButton>(this, "LineNumBtn");
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    CopyBtn = FindComponentAs<TButton>(this, "CopyBtn");
    PasteBtn = FindComponentAs<TButton>(this, "PasteBtn");
    PreviewImg = FindComponentAs<TPaintBox>(this, "PreviewImg");
    PImg = FindComponentAs<TPaintBox>(this, "PImg");
    LImg = FindComponentAs<TPaintBox>(this, "LImg");
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
}

void TPageFormatForm::Bind() {
    const std::pair<TValEdit*, int> numbers[] = {{TMEdt, PageSlot::Top},       {BMEdt, PageSlot::Bottom},
                                                 {LMEdt, PageSlot::Left},      {RMEdt, PageSlot::Right},
                                                 {HMEdt, PageSlot::Header},    {FMEdt, PageSlot::Footer},
                                                 {WEdt, PageSlot::Width},      {HEdt, PageSlot::Height}};
    const std::string suffix(GetUnitSuffix());
    for (const auto& [edit, slot] : numbers) {
        Tie(edit, slot);
        edit->SetTailString(suffix);
        edit->SetMin(slot == PageSlot::Width || slot == PageSlot::Height ? TwipsToUnitHundredths(kMinPageTwips) : 0);
        edit->SetMax(TwipsToUnitHundredths(kPageFrmtMaxTwips));
        edit->OnValChange = [this, edit, slot](TObject* s) {
            Change(s, [&] {
                if (!edit->Text().empty() && edit->IsValid())
                    Field32(slot) = UnitHundredthsToTwips(edit->Value());
            });
        };
    }
    const std::pair<TCheckBox*, int> boxes[] = {
        {MirrorBx, PageSlot::Mirror}, {OEBx, PageSlot::OddEven}, {FPBx, PageSlot::FirstPage}, {SEBx, PageSlot::NoEndnotes}};
    for (const auto& [box, slot] : boxes) {
        Tie(box, slot);
        box->OnClick = [this, box, slot](TObject* s) {
            Change(s, [&] {
                const std::int32_t value = CheckValue(box);
                Field8(slot) = value == kMixedSlot ? kPageFrmtMixed8 : static_cast<std::uint8_t>(value);
            });
        };
    }
    SizeBx->OnChange = [this](TObject* s) { Change(s, [this] { ChoosePaper(SizeBx->GetItemIndex()); }); };
    PortBtn->OnClick = [this](TObject* s) { Change(s, [this] { ChooseOrientation(0); }); };
    LandBtn->OnClick = [this](TObject* s) { Change(s, [this] { ChooseOrientation(1); }); };
    if (ApplyBx)
        ApplyBx->OnChange = [this](TObject* s) { Change(s, [] {}); };
    if (PreviewImg)
        PreviewImg->OnPaint = [this](TObject*) { DrawPreview(); };
    for (TPaintBox* picture : {PImg, LImg})
        if (picture)
            picture->OnPaint = [picture, landscape = picture == LImg](TObject*) {
                DrawOrientationPicture(picture->Canvas, picture->ClientArea(), landscape);
            };
    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) {
            if (!ValidateFields())
                return;
            DocDispatcher().ChangeDefaultTemplate(
                u"Do you want the current page settings to become the default page settings?",
                [this](model::TDoc& document) { ApplyToDocument(document); });
        };
    if (CopyBtn)
        CopyBtn->OnClick = [this](TObject* s) {
            if (!ValidateFields())
                return;
            PageSetupClipboard = Setup;
            Change(s, [] {});
        };
    if (PasteBtn)
        PasteBtn->OnClick = [this](TObject* s) {
            if (PageSetupClipboard.pageWidth == 0)
                return;
            Change(s, [this] {
                Setup = PageSetupClipboard;
                AllowGrey();
            });
        };
}

void DrawOrientationPicture(TCanvas& canvas, const RECT& area, bool landscape) {
    // A sheet of 26 x 32 pixels at the usual interface font, turned for landscape, with a
    // letter on it, so the choice reads at a glance.
    const int width = ScaleForUi(landscape ? 32 : 26), height = ScaleForUi(landscape ? 26 : 32);
    const int left = (area.left + area.right - width) / 2, top = (area.top + area.bottom - height) / 2;
    const RECT sheet{left, top, left + width, top + height};
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clWhite);
    canvas.FillRect(sheet);
    canvas.Brush()->SetColor(static_cast<TColor>(0x808080));
    canvas.FrameRect(sheet);
    canvas.Font()->SetName("Times New Roman");
    canvas.Font()->SetSize(16);
    canvas.Font()->SetStyle(fsBold);
    canvas.Font()->SetColor(clBlack);
    canvas.Brush()->SetStyle(bsClear);
    const std::u16string letter = u"A";
    const int letterWidth = canvas.TextWidthW(letter), letterHeight = canvas.TextHeight();
    if (!landscape) {
        canvas.TextOutW(left + (width - letterWidth) / 2, top + (height - letterHeight) / 2, letter);
    } else {
        // The letter turns with the sheet, a quarter turn to the left: its cell's top edge lies
        // along the left and the text runs upwards from the cell's lower left corner.
        LOGFONTW turned{};
        GetObjectW(canvas.Font()->GetHandle(), sizeof turned, &turned);
        turned.lfEscapement = turned.lfOrientation = 900;
        canvas.Font()->SetHandle(CreateFontIndirectW(&turned));
        canvas.TextOutW(left + (width - letterHeight) / 2, top + (height + letterWidth) / 2, letter);
    }
    canvas.Brush()->SetStyle(bsSolid);
}

void TPageFormatForm::ChoosePaper(int row) {
    if (row < 0 || row >= kCustomPaperSize)
        return;
    const PaperSize& paper = PaperSizes[static_cast<std::size_t>(row)];
    if (Setup.orientation == kPageFrmtMixed8) {
        if (paper.width > paper.height)
            Setup.orientation = 1;
    }
    const bool landscape = Setup.orientation == 1;
    Setup.pageWidth = landscape ? paper.height : paper.width;
    Setup.pageHeight = landscape ? paper.width : paper.height;
}

void TPageFormatForm::ChooseOrientation(std::uint8_t orientation) {
    if (Setup.orientation == orientation)
        return;
    const bool sized = Setup.pageWidth != kMixedSlot && Setup.pageHeight != kMixedSlot;
    if (sized && ((Setup.orientation == 0 && Setup.pageWidth < Setup.pageHeight) ||
                  (Setup.orientation == 1 && Setup.pageHeight < Setup.pageWidth)))
        std::swap(Setup.pageWidth, Setup.pageHeight);
    Setup.orientation = orientation;
}

void TPageFormatForm::AllowGrey() {
    for (TCheckBox* box : {MirrorBx, OEBx, FPBx, SEBx})
        box->AllowGrayed = Field8(SlotOf(box)) == kPageFrmtMixed8;
}

void TPageFormatForm::Start(model::TDoc& document, const model::PageSetup& setup, int applyTo, bool panelOnly) {
    Document = &document;
    Setup = setup;
    SetHelpTopic(kPageFrmtHelpContext);
    for (int row = 0; row < kCustomPaperSize; ++row)
        SizeBx->Items.Add(PaperSizeName(row, false));
    Bind();
    AllowGrey();
    if (LineNumBtn)
        LineNumBtn->OnClick = [this](TObject*) {
            if (ShowLineNumbersDialog(Setup) && PreviewImg)
                PreviewImg->Invalidate();
        };
    FillApplyToBox(*ApplyBx, document,
                   (1u << model::ApplyTo::WholeDocument) | (1u << model::ApplyTo::ThisSection) |
                       (1u << model::ApplyTo::SelectedSections),
                   panelOnly, ApplyCodes);
    ShowPage(PageSettingsLastPage);
    Ready = false;
    RefreshControls();
    Ready = true;
}

int TPageFormatForm::ApplyTo() const {
    const int at = ApplyBx ? ApplyBx->GetItemIndex() : -1;
    if (at < 0 || at >= static_cast<int>(ApplyCodes.size()))
        return ApplyCodes.empty() ? model::ApplyTo::WholeDocument : ApplyCodes.front();
    return ApplyCodes[static_cast<std::size_t>(at)];
}

void TPageFormatForm::RefreshControls() {
    for (TValEdit* edit : {TMEdt, BMEdt, LMEdt, RMEdt, HMEdt, FMEdt, WEdt, HEdt}) {
        if (Editing == edit)
            continue;
        const std::int32_t value = Field32(SlotOf(edit));
        ShowNumber(edit, value == kMixedSlot ? 0 : TwipsToUnitHundredths(value), value == kMixedSlot);
    }
    const bool mirror = Setup.mirrorMargins == 1;
    LMLbl->SetText(mirror ? "I&nside:" : "&Left:");
    RMLbl->SetText(mirror ? "&Outside:" : "&Right:");

    const int customAt = SizeBx->Items.IndexOf(kCustomPaper);
    if (Setup.pageWidth == kMixedSlot || Setup.pageHeight == kMixedSlot) {
        if (customAt >= 0)
            SizeBx->Items.Delete(customAt);
        SizeBx->SetItemIndex(-1);
    } else {
        const int row = FindPaperSize(Setup.pageWidth, Setup.pageHeight);
        if (row < kCustomPaperSize) {
            if (customAt >= 0)
                SizeBx->Items.Delete(customAt);
            SizeBx->SetItemIndex(row);
        } else {
            if (customAt < 0)
                SizeBx->Items.Add(kCustomPaper);
            SizeBx->SetItemIndex(SizeBx->Items.IndexOf(kCustomPaper));
        }
    }
    PortBtn->SetChecked(Setup.orientation == 0);
    LandBtn->SetChecked(Setup.orientation == 1);
    if (PImg)
        PImg->SetVisible(Setup.orientation == 0);
    if (LImg)
        LImg->SetVisible(Setup.orientation == 1);
    for (TCheckBox* box : {MirrorBx, OEBx, FPBx, SEBx}) {
        const std::uint8_t value = Field8(SlotOf(box));
        ShowCheck(box, value == kPageFrmtMixed8 ? kMixedSlot : value);
    }
    if (PasteBtn)
        PasteBtn->SetEnabled(PageSetupClipboard.pageWidth != 0);
    if (PreviewImg)
        PreviewImg->Invalidate();
}

void TPageFormatForm::DrawPreview() {
    TCanvas& canvas = PreviewImg->Canvas;
    const RECT area = PreviewImg->ClientArea();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(area);
    model::DrawPageThumbnail(canvas, area, Setup, nullptr, nullptr, ApplyTo(), 0);
}

void TPageFormatForm::ClearSlot(int slot) {
    if (IsNumberSlot(slot))
        Field32(slot) = kMixedSlot;
}

bool TPageFormatForm::ValidateFields() {
    for (TValEdit* edit : {TMEdt, BMEdt, LMEdt, RMEdt, HMEdt, FMEdt, WEdt, HEdt})
        if (!(edit->Text().empty() && Field32(SlotOf(edit)) == kMixedSlot) && !edit->Validate()) {
            const int page = SlotOf(edit) >= PageSlot::Width ? 1 : 0;
            ShowPage(page);
            return false;
        }
    return true;
}

bool TPageFormatForm::CheckPrintableArea() {
    if (Setup.pageWidth == kMixedSlot || Setup.pageHeight == kMixedSlot || Setup.orientation == kPageFrmtMixed8)
        return true;
    RECT minimum{};
    if (!PrinterMinMargins(Setup.pageWidth, Setup.pageHeight, Setup.orientation == 1, minimum))
        return true;
    const bool distancesCount =
        Document && Document->GetStoryEnd(model::Story::HeadersFooters) >= Document->GetStoryStart(model::Story::HeadersFooters);
    struct Limit {
        std::int32_t* field;
        LONG minimum;
    };
    std::vector<Limit> limits = {{&Setup.leftMargin, minimum.left},
                                 {&Setup.topMargin, minimum.top},
                                 {&Setup.rightMargin, minimum.right},
                                 {&Setup.bottomMargin, minimum.bottom}};
    if (distancesCount) {
        limits.push_back({&Setup.headerDistance, minimum.top});
        limits.push_back({&Setup.footerDistance, minimum.bottom});
    }
    auto outside = [](const Limit& l) { return *l.field != kMixedSlot && *l.field < l.minimum; };
    if (std::none_of(limits.begin(), limits.end(), outside))
        return true;
    ShowPage(0);
    const int answer = ShowOptionalMessage(kPrintableAreaQuestion, 3, kPrintableAreaMessage);
    if (answer == IDNO)
        return true;
    if (answer == IDYES) {
        for (const Limit& limit : limits)
            if (outside(limit))
                *limit.field = static_cast<std::int32_t>(limit.minimum);
        Ready = false;
        Editing = nullptr;
        RefreshControls();
        Ready = true;
    }
    return false;
}

bool TPageFormatForm::OkAccepted() { return ValidateFields() && CheckPrintableArea(); }

void TPageFormatForm::ApplyToDocument(model::TDoc& document) {
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::PageSetup;
    record.setup = Setup;
    document.ApplySectionFormatting(model::ApplyTo::WholeDocument, nullptr, record);
}

bool ShowPageSettingsDialog(model::TDoc& document, model::PageSetup& setup, int& applyTo, bool panelOnly) {
    RegisterFormatDialogControls();
    RegisterClass(TPageFormatFormClass);
    std::unique_ptr<TPageFormatForm> form(CreateForm<TPageFormatForm>(nullptr));
    if (!form->TMEdt || !form->BMEdt || !form->LMEdt || !form->RMEdt || !form->HMEdt || !form->FMEdt || !form->WEdt ||
        !form->HEdt || !form->LMLbl || !form->RMLbl || !form->MirrorBx || !form->OEBx || !form->FPBx || !form->SEBx ||
        !form->SizeBx || !form->ApplyBx || !form->PortBtn || !form->LandBtn)
        return false;
    form->Start(document, setup, applyTo, panelOnly);
    if (form->RunModal() != mrOk)
        return false;
    PageSettingsLastPage = form->ActivePageIndex();
    setup = form->Setup;
    applyTo = form->ApplyTo();
    return true;
}

int FillApplyToBox(TComboBox& box, model::TDoc& document, unsigned allowed, bool panelOnly, std::vector<int>& codes) {
    codes.clear();
    int applyTo = model::ApplyTo::ThisSection;
    if (panelOnly) {
        codes.push_back(model::ApplyTo::ThisSection);
    } else {
        std::vector<model::ApplyToChoice> choices;
        const int chosen = document.GetApplyToChoices(&choices, allowed);
        for (const model::ApplyToChoice& choice : choices)
            if ((allowed >> choice.choice) & 1u)
                codes.push_back(choice.choice);
        if (codes.empty())
            codes.push_back(model::ApplyTo::WholeDocument);
        applyTo = chosen >= 0 ? chosen : codes.front();
    }
    int selected = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        box.Items.Add(model::ApplyToText(codes[i]));
        if (codes[i] == applyTo)
            selected = static_cast<int>(i);
    }
    box.SetItemIndex(selected);
    box.SetEnabled(!panelOnly);
    return applyTo;
}

}  // namespace dialogs
