#include "dialogs/references/DtTmForm.h"

#include <algorithm>

#include "commands/EditCommands.h"
#include "dialogs/format/FormatDialog.h"
#include "framework/App.h"
#include "framework/StringLists.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/ImageHelpers.h"
#include "platform/Dialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"

namespace dialogs {

const TClass TDateTimeFormClass{"TDateTimeForm", &TStdDlgFormClass, &CreateComponent<TDateTimeForm>, {}, {}, {}};
const TClass TEditDateFmtFormClass{"TEditDateFmtForm", &TStdDlgFormClass, &CreateComponent<TEditDateFmtForm>,
                                   {}, {}, {}};

namespace {

constexpr int kDateTimeHelpContext = 8000;
// The format rows: the left margin of their marks, and the shared glyph beside the system's dates.
constexpr int kRowMargin = 2;
constexpr int kSystemDateGlyph = 4;
constexpr const char16_t* kCases[5] = {u"Original case", u"Uppercase", u"Lowercase", u"First capital",
                                       u"Title case"};

std::u16string Render(std::string_view picture, std::uint16_t language, TDateTime when) {
    return FormatDateTimeW(Utf8ToWide(picture), MAKELCID(language, SORT_DEFAULT), when);
}

constexpr const char* kDateLegend[][2] = {
    {"d", "Day of month as digits with no leading zero for\r\tsingle-digit days (e.g. \"2\", or \"27\")."},
    {"dd", "Day of month as digits with leading zero for\r\tsingle-digit days (e.g. \"02\", or \"27\")."},
    {"ddd", "Day of week as a three-letter abbreviation (e.g.\r\t\"Tue\", or \"Sat\")."},
    {"dddd", "Day of week as its full name (e.g. \"Tuesday\", or\r\t\"Saturday\")."},
    {"M", "Month as digits with no leading zero for single-\r\tdigit months (e.g. \"2\", or \"11\")."},
    {"MM", "Month as digits with leading zero for single-digit\r\tmonths (e.g. \"02\", or \"11\")."},
    {"MMM", "Month as a three-letter abbreviation (e.g. \"Feb\",\r\tor \"Nov\")."},
    {"MMMM", "Month as its full name (e.g. \"February\", or\r\t\"November\")."},
    {"y", "Year as last two digits, but with no leading zero\r\tfor years less than 10 (e.g. \"4\", or \"17\")."},
    {"yy", "Year as last two digits, but with leading zero for\r\tyears less than 10 (e.g. \"04\", or \"17\")."},
    {"yyyy", "Year represented by full four digits (e.g. \"2008\",\r\tor \"2017\")."},
};
constexpr const char* kTimeLegend[][2] = {
    {"h", "Hours with no leading zero for single-digit hours;\r\t12-hour clock (e.g. \"2\", or \"11\")."},
    {"hh", "Hours with leading zero for single-digit hours;\r\t12-hour clock (e.g. \"02\", or \"11\")."},
    {"H", "Hours with no leading zero for single-digit hours;\r\t24-hour clock (e.g. \"2\", or \"23\")."},
    {"HH", "Hours with leading zero for single-digit hours;\r\t24-hour clock (e.g. \"02\", or \"23\")."},
    {"m", "Minutes with no leading zero for single-digit\r\tminutes (e.g. \"7\", or \"42\")."},
    {"mm", "Minutes with leading zero for single-digit minutes\r\t(e.g. \"07\", or \"42\")."},
    {"s", "Seconds with no leading zero for single-digit\r\tseconds (e.g. \"5\", or \"35\")."},
    {"ss", "Seconds with leading zero for single-digit seconds\r\t(e.g. \"05\", or \"35\")."},
    {"t", "One character time marker, such as A or P."},
    {"tt", "Multicharacter time marker, such as AM or PM."},
};

}  // namespace

std::u16string DateTimeLegend(bool time) {
    std::string text;
    auto add = [&](const auto& legend) {
        for (std::size_t i = 0; i < std::size(legend); ++i) {
            if (i > 0)
                text += "\r\r";
            text += std::string(legend[i][0]) + "\t" + legend[i][1];
        }
        text += "\r\r\r";
    };
    if (!time)
        add(kDateLegend);
    add(kTimeLegend);
    text += "Note that the elements must be in uppercase or lowercase as shown.\r\rCharacters that are enclosed in "
            "single quotation marks will appear in the same location and unchanged in the final date/time string.";
    return Utf8ToWide(text);
}

// ---- Date & Time --------------------------------------------------------------------------

TDateTimeForm::TDateTimeForm(TComponent* owner) : TStdDlgForm(owner) {}

void TDateTimeForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    FmtLstBx = dynamic_cast<TListBox*>(FindComponent(this, "FmtLstBx"));
    DefDateFmtBtn = dynamic_cast<TButton*>(FindComponent(this, "DefDateFmtBtn"));
    DefTimeFmtBtn = dynamic_cast<TButton*>(FindComponent(this, "DefTimeFmtBtn"));
    EditBtn = dynamic_cast<TButton*>(FindComponent(this, "EditBtn"));
    RestoreBtn = dynamic_cast<TButton*>(FindComponent(this, "RestoreBtn"));
    LangCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "LangCmbBx"));
    CaseLstBx = dynamic_cast<TListBox*>(FindComponent(this, "CaseLstBx"));
    AutoUpdateChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "AutoUpdateChkBx"));
    if (!FmtLstBx || !DefDateFmtBtn || !DefTimeFmtBtn || !EditBtn || !RestoreBtn || !LangCmbBx || !CaseLstBx ||
        !AutoUpdateChkBx)
        return;
    for (const char16_t* text : kCases)
        CaseLstBx->Items.AddWide(text);
    auto refresh = [this](TObject*) { RefreshFormats(); };
    FmtLstBx->OnClick = refresh;
    CaseLstBx->OnClick = refresh;
    LangCmbBx->OnChange = [this](TObject*) {
        RefreshFormats();
        SetActiveControl(FmtLstBx);
    };
    FmtLstBx->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
    for (TButton* button : {DefDateFmtBtn, DefTimeFmtBtn, EditBtn, RestoreBtn})
        button->OnClick = [this](TObject* sender) { ButtonPressed(sender); };
    // The default date and time rows carry a bold "D" or "T" at the left; the system's short and
    // long dates (slots 0 and 1) a small picture after it; the text follows.
    FmtLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        if (index < 0 || index >= FmtLstBx->Items.Count())
            return;
        TCanvas& canvas = FmtLstBx->Canvas;
        canvas.FillRect(rect);
        const int slot = static_cast<int>(OfObject(FmtLstBx->Items.GetObject(index)));
        const TLangDateTimeFormatInfo& info = Formats->GetLangInfo(Language());
        const int rowHeight = rect.bottom - rect.top;
        if (slot == info.DefaultDate() || slot == info.DefaultTime()) {
            canvas.Font()->SetStyle(fsBold);
            canvas.TextOut(rect.left + kRowMargin, rect.top + (rowHeight - canvas.TextHeight()) / 2,
                           slot == info.DefaultDate() ? "D" : "T");
            canvas.Font()->SetStyle(0);
        }
        if (slot == 0 || slot == 1) {
            TBitmap glyph;
            PaintSharedGlyph(kSystemDateGlyph, &glyph, canvas.Brush()->Color());
            const int side = ScaleForUi(11);
            const int left = rect.left + ScaleForUi(13), top = rect.top + (rowHeight - side) / 2;
            canvas.StretchDraw({left, top, left + side, top + side}, &glyph);
        }
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOutW(rect.left + ScaleForUi(25) + kRowMargin, rect.top + (rowHeight - canvas.TextHeight()) / 2,
                        FmtLstBx->Items.GetWide(index));
    };
    FmtLstBx->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { FormatListMouseMove(x, y); };
}

std::string TDateTimeForm::RowHint(int row, int x) {
    if (!Formats || row < 0 || row >= FmtLstBx->Items.Count() || x < 0)
        return {};
    const int slot = static_cast<int>(OfObject(FmtLstBx->Items.GetObject(row)));
    const TLangDateTimeFormatInfo& info = Formats->GetLangInfo(Language());
    if (x < ScaleForUi(13)) {
        if (slot == info.DefaultDate())
            return "Default date format for the selected language";
        if (slot == info.DefaultTime())
            return "Default time format for the selected language";
        return {};
    }
    if (x < ScaleForUi(25) && (slot == 0 || slot == 1))
        return slot == 0 ? "\"Short Date\" format from the regional settings of the system"
                         : "\"Long Date\" format from the regional settings of the system";
    return {};
}

void TDateTimeForm::FormatListMouseMove(int x, int y) {
    ShowHintNow(*FmtLstBx, RowHint(FmtLstBx->ItemAtPos({x, y}), x), {x, y});
}

void TDateTimeForm::Start(const TDateTimeFormatInfo& formats, std::uint16_t language, int textCase, bool autoUpdate) {
    Formats = std::make_unique<TDateTimeFormatInfo>(formats);
    Sample = Now();
    TLangManager& languages = GetLangManager();
    for (const TLanguageItem& item : languages.FillLanguageList(false, language))
        LangCmbBx->Items.AddObjectWide(item.name, AsObject(item.id));
    int chosen = 0;
    for (int i = 0; i < LangCmbBx->Items.Count(); ++i)
        if (OfObject(LangCmbBx->Items.GetObject(i)) == language) {
            chosen = i;
            break;
        }
    LangCmbBx->SetItemIndex(LangCmbBx->Items.Count() > 0 ? chosen : -1);
    CaseLstBx->SetItemIndex(std::clamp(textCase, 0, 4));
    AutoUpdateChkBx->SetChecked(autoUpdate);
    RefreshFormats();
    const int last = Formats->GetLangInfo(Language()).Last();
    int row = 0;
    for (int i = 0; i < FmtLstBx->Items.Count(); ++i)
        if (OfObject(FmtLstBx->Items.GetObject(i)) == last)
            row = i;
    FmtLstBx->SetItemIndex(FmtLstBx->Items.Count() > 0 ? row : -1);
    RefreshFormats();
}

std::uint16_t TDateTimeForm::Language() {
    const int index = LangCmbBx->GetItemIndex();
    if (index < 0)
        return static_cast<std::uint16_t>(Formats->UserLanguage());
    return static_cast<std::uint16_t>(OfObject(LangCmbBx->Items.GetObject(index)));
}

int TDateTimeForm::SelectedSlot() {
    const int index = FmtLstBx->GetItemIndex();
    return index < 0 ? -1 : static_cast<int>(OfObject(FmtLstBx->Items.GetObject(index)));
}

bool TDateTimeForm::SelectedIsTime() {
    const int index = FmtLstBx->GetItemIndex();
    return index >= 0 && index >= FmtLstBx->Items.Count() - timeRows_;
}

void TDateTimeForm::RefreshFormats() {
    const std::uint16_t language = Language();
    const TLangDateTimeFormatInfo& info = Formats->GetLangInfo(language);
    const std::vector<DateTimeFormatItem> items = info.BuildFormatList(DTF_DATES | DTF_TIMES, false);
    timeRows_ = static_cast<int>(info.BuildFormatList(DTF_TIMES, false).size());
    const int textCase = std::max(0, CaseLstBx->GetItemIndex());
    const int keep = FmtLstBx->GetItemIndex();
    FmtLstBx->Items.BeginUpdate();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::u16string text = commands::ApplyDateCase(Render(items[i].format, language, Sample), textCase);
        const int row = static_cast<int>(i);
        if (row < FmtLstBx->Items.Count()) {
            if (FmtLstBx->Items.GetWide(row) != text || OfObject(FmtLstBx->Items.GetObject(row)) != items[i].index) {
                FmtLstBx->Items.PutWide(row, text);
                FmtLstBx->Items.PutObject(row, AsObject(items[i].index));
            }
        } else {
            FmtLstBx->Items.AddObjectWide(text, AsObject(items[i].index));
        }
    }
    while (FmtLstBx->Items.Count() > static_cast<int>(items.size()))
        FmtLstBx->Items.Delete(FmtLstBx->Items.Count() - 1);
    FmtLstBx->Items.EndUpdate();
    if (FmtLstBx->Items.Count() > 0)
        FmtLstBx->SetItemIndex(keep >= 0 && keep < FmtLstBx->Items.Count() ? keep : 0);
    const int slot = SelectedSlot();
    const bool time = SelectedIsTime();
    DefDateFmtBtn->SetEnabled(slot >= 0 && !time);
    DefTimeFmtBtn->SetEnabled(slot >= 0 && time);
    EditBtn->SetEnabled(slot > 1);
    RestoreBtn->SetEnabled(std::any_of(info.Overrides().begin(), info.Overrides().end(),
                                       [](const std::string& text) { return !text.empty(); }));
    FmtLstBx->Invalidate();
}

void TDateTimeForm::ButtonPressed(TObject* sender) {
    TLangDateTimeFormatInfo& info = Formats->GetLangInfo(Language());
    const int slot = SelectedSlot();
    if (sender == DefDateFmtBtn && slot >= 0) {
        info.SetDefaultDate(slot);
        info.stored = true;
    } else if (sender == DefTimeFmtBtn && slot >= 0) {
        info.SetDefaultTime(slot);
        info.stored = true;
    } else if (sender == EditBtn && slot > 1) {
        std::u16string picture = Utf8ToWide(info.FormatAt(slot));
        const std::u16string before = picture;
        if (ShowEditDateFormatDialog(picture, SelectedIsTime(), Language()) && picture != before) {
            info.SetOverride(slot, WideToUtf8(picture));
            info.stored = true;
        }
    } else if (sender == RestoreBtn) {
        if (ShowMessageBox("Do you want to restore the original date/time formats for the selected language?", 3,
                           1 | 2) != IDYES)
            return;
        for (int i = 0; i < static_cast<int>(info.Overrides().size()); ++i)
            info.SetOverride(i, std::string());
        info.stored = true;
    }
    RefreshFormats();
}

bool ShowDateTimeDialog(std::uint16_t& language) {
    TOptions& options = Options();
    if (!options.DateTimeInfo)
        return false;
    RegisterFormatDialogControls();
    RegisterClass(TDateTimeFormClass);
    std::unique_ptr<TDateTimeForm> form(CreateForm<TDateTimeForm>(nullptr));
    if (!form->AutoUpdateChkBx)
        return false;
    form->SetHelpTopic(kDateTimeHelpContext);
    form->Start(*options.DateTimeInfo, language, options.LastUsedDateTimeCaseFormat, options.UpdDtTm);
    if (form->RunModal() != mrOk || form->SelectedSlot() < 0)
        return false;
    language = form->Language();
    TLangDateTimeFormatInfo& info = form->Formats->GetLangInfo(language);
    info.SetLast(form->SelectedSlot());
    info.stored = true;
    *options.DateTimeInfo = *form->Formats;
    options.LastUsedDateTimeCaseFormat = std::max(0, form->CaseLstBx->GetItemIndex());
    options.UpdDtTm = form->AutoUpdateChkBx->Checked();
    return true;
}

// ---- Edit Date/Time Format ----------------------------------------------------------------

TEditDateFmtForm::TEditDateFmtForm(TComponent* owner) : TStdDlgForm(owner) {}

void TEditDateFmtForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    FormatEdt = dynamic_cast<TEdit*>(FindComponent(this, "FormatEdt"));
    PreviewEdt = dynamic_cast<TEdit*>(FindComponent(this, "PreviewEdt"));
    LegendMemo = dynamic_cast<TMemo*>(FindComponent(this, "LegendMemo"));
    if (FormatEdt)
        FormatEdt->OnChange = [this](TObject*) { UpdatePreview(); };
}

void TEditDateFmtForm::UpdatePreview() {
    const std::u16string picture = FormatEdt->GetTextW();
    PreviewEdt->SetTextW(picture.empty() ? std::u16string()
                                         : FormatDateTimeW(picture, MAKELCID(Language, SORT_DEFAULT), Sample));
}

bool TEditDateFmtForm::OkAccepted() {
    if (!FormatEdt->GetTextW().empty())
        return true;
    SetActiveControl(FormatEdt);
    ShowInfoMessage("This value cannot be blank.");
    return false;
}

bool ShowEditDateFormatDialog(std::u16string& picture, bool time, std::uint16_t language) {
    RegisterFormatDialogControls();
    RegisterClass(TEditDateFmtFormClass);
    std::unique_ptr<TEditDateFmtForm> form(CreateForm<TEditDateFmtForm>(nullptr));
    if (!form->FormatEdt || !form->PreviewEdt || !form->LegendMemo)
        return false;
    form->Language = language;
    form->Sample = Now();
    std::u16string legend;
    for (char16_t c : DateTimeLegend(time)) {
        legend += c;
        if (c == u'\r')
            legend += u'\n';
    }
    form->LegendMemo->SetTextW(legend);
    form->FormatEdt->SetTextW(picture);
    form->UpdatePreview();
    if (form->RunModal() != mrOk)
        return false;
    picture = form->FormatEdt->GetTextW();
    return true;
}

}  // namespace dialogs
