#include "dialogs/format/DropCap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "commands/FontPreviewTip.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "framework/base/Utils.h"
#include "layout/PaintLinesMarks.h"
#include "model/Fonts.h"
#include "platform/Gdi.h"

namespace dialogs {

const TClass TDropCapFormClass{"TDropCapForm", &TStdDlgFormClass, &CreateComponent<TDropCapForm>, {}, {}, {}};

namespace {

constexpr const char16_t* kPositionCaptions[3] = {u"&None", u"&Dropped", u"In &margin"};
constexpr int kDropCapMaxDistance = 31680;
// The font preview's sample: 16 points, enlarged six times for a drop cap.
constexpr int kHintPoints = 16 * 6;

// A position box: one owner-drawn item, no scroll bars.
class TPositionBox : public TListBox {
public:
    using TListBox::TListBox;

protected:
    void FillCreateParams(TCreateParams& params) override {
        TListBox::FillCreateParams(params);
        params.Style &= ~(WS_HSCROLL | WS_VSCROLL);
    }
};

}  // namespace

std::array<std::uint8_t, 8> DropCapRecord::ToBytes() const {
    std::array<std::uint8_t, 8> bytes{};
    bytes[0] = position;
    bytes[1] = lines;
    const auto d = static_cast<std::uint16_t>(distance);
    bytes[2] = static_cast<std::uint8_t>(d & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(d >> 8);
    std::memcpy(bytes.data() + 4, rest.data(), 4);
    return bytes;
}

DropCapRecord DropCapRecord::FromBytes(const std::array<std::uint8_t, 8>& bytes) {
    DropCapRecord record;
    record.position = bytes[0];
    record.lines = bytes[1];
    record.distance = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8));
    std::memcpy(record.rest.data(), bytes.data() + 4, 4);
    return record;
}

TDropCapForm::TDropCapForm(TComponent* owner) : TStdDlgForm(owner) {}

// The hint goes before the font box it watches.
TDropCapForm::~TDropCapForm() { FontHint.reset(); }

void TDropCapForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LineEdt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "LineEdt"));
    DistEdt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "DistEdt"));
    FntBx = dynamic_cast<TComboBox*>(FindComponent(this, "FntBx"));
    if (!LineEdt || !DistEdt || !FntBx)
        return;
    // The three position boxes, evenly spaced across the client width, each with its label.
    const int w = ClientWidth();
    const int b = w / 4;
    const int g = (w - 3 * b) / 4;
    for (int i = 0; i < 3; ++i) {
        auto* box = new TPositionBox(this);
        box->SetParent(this);
        box->SetStyle(lbOwnerDrawFixed);
        box->SetBounds((b + g) * i + g, ScaleForUi(35), b, b);
        box->SetTabOrder(i);
        box->Items.AddObjectWide(u"", nullptr);
        box->SetItemHeight(std::max(1, b - 4));
        box->OnDrawItem = [this, i](TWinControl* control, int, const RECT& rect, UINT) {
            auto* list = static_cast<TListBox*>(control);
            RECT client{};
            GetClientRect(list->Handle(), &client);
            DrawPositionItem(i, list->Canvas.GetHandle(), client.right > 0 ? client : rect);
        };
        box->OnEnter = [this](TObject* sender) { ControlChange(sender); };
        box->OnClick = [this](TObject* sender) { ControlChange(sender); };
        box->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
        PosBoxes[static_cast<std::size_t>(i)] = box;
        auto* label = new TLabel(this);
        label->SetParent(this);
        label->SetAutoSize(false);
        label->SetAlignment(taCenter);
        label->SetTextW(kPositionCaptions[i]);
        label->SetFocusControl(box);
        const int lineHeight = label->Height() > 0 ? label->Height() : ScaleForUi(14);
        // Two lines where the font row leaves room for them, else one.
        const int top = box->Top() + b + ScaleForUi(5);
        label->SetBounds(box->Left(), top, b, std::clamp(FntBx->Top() - ScaleForUi(2) - top, lineHeight, 2 * lineHeight));
        PosLabels[static_cast<std::size_t>(i)] = label;
    }
    LineEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
    DistEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
    DistEdt->SetTailString(std::string(GetUnitSuffix()));
    DistEdt->SetMax(TwipsToUnitHundredths(kDropCapMaxDistance));
}

void TDropCapForm::Start(const DropCapRecord& record, const std::u16string& font) {
    Record = record;
    FntBx->Items.BeginUpdate();
    if (model::FontManager)
        model::FontManager->ListFonts(FntBx->Items);
    FntBx->Items.InsertObjectWide(0, u"(current font)", AsObject(-1));
    FntBx->Items.EndUpdate();
    int selected = font.empty() ? -1 : FntBx->Items.IndexOfWide(font);
    FntBx->SetItemIndex(selected > 0 ? selected : 0);
    const int rowHeight = std::max(1, FntBx->ItemHeight());
    FntBx->DropDownCount = std::max(1, GetSystemMetrics(SM_CYSCREEN) / 3 / rowHeight);
    // The focus starts in the box of the position (entering a box chooses it).
    const std::size_t start = Record.position < 3 ? Record.position : 1;
    SetActiveControl(PosBoxes[start]);
    UpdateControls(nullptr);
}

void TDropCapForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    for (int i = 0; i < 3; ++i)
        if (sender == PosBoxes[static_cast<std::size_t>(i)])
            Record.position = static_cast<std::uint8_t>(i);
    // The typed text's value (the field's own value may not have followed it yet).
    auto typed = [](TUpDownEdit* edit) -> std::optional<std::int32_t> {
        const std::optional<std::int32_t> value = edit->TextToNumber(WideToUtf8(edit->GetTextW()));
        if (!value || *value < edit->Min() || *value > edit->Max())
            return std::nullopt;
        return value;
    };
    if (sender == LineEdt)
        if (const auto lines = typed(LineEdt))
            Record.lines = static_cast<std::uint8_t>(*lines);
    if (sender == DistEdt)
        if (const auto distance = typed(DistEdt))
            Record.distance = static_cast<std::int16_t>(UnitHundredthsToTwips(*distance));
    UpdateControls(sender);
}

void TDropCapForm::UpdateControls(TObject* sender) {
    ready_ = false;
    for (TListBox* box : PosBoxes)
        box->Invalidate();
    if (sender != LineEdt) {
        if (Record.lines == DropCapRecord::kMixedByte)
            LineEdt->SetTextW(u"");
        else
            LineEdt->SetValue(Record.lines);
    }
    if (sender != DistEdt) {
        if (Record.distance == DropCapRecord::kMixedDistance)
            DistEdt->SetTextW(u"");
        else
            DistEdt->SetValue(TwipsToUnitHundredths(Record.distance));
    }
    const bool on = Record.position != 0;
    LineEdt->SetEnabled(on);
    DistEdt->SetEnabled(on);
    FntBx->SetEnabled(on);
    ready_ = true;
}

void TDropCapForm::DrawPositionItem(int box, HDC dc, const RECT& rect) {
    const int a = std::min(rect.right - rect.left, rect.bottom - rect.top);
    const RECT square{rect.left, rect.top, rect.left + a, rect.top + a};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &square, white);
    DeleteObject(white);
    const int s = a / 11;
    const int m = (a - 9 * s) / 2;
    LOGFONTW logFont{};
    logFont.lfHeight = -(box == 0 ? a / 6 : a * 11 / 18);
    logFont.lfWeight = FW_BOLD;
    const std::u16string face = u"Times New Roman";
    std::copy(face.begin(), face.end(), logFont.lfFaceName);
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE letter{};
    GetTextExtentPoint32W(dc, u"A", 1, &letter);
    HBRUSH grey = CreateSolidBrush(RGB(224, 224, 224));
    for (int i = 0; i < 5; ++i) {
        int left = square.left + m;
        if ((box == 1 && i < 3) || box == 2)
            left += letter.cx + ScaleForUi(4);
        const RECT bar{left, square.top + m + 2 * i * s, square.right - m, square.top + m + 2 * i * s + s};
        if (bar.right > bar.left)
            FillRect(dc, &bar, grey);
    }
    DeleteObject(grey);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    if (box == 0)
        TextOutW(dc, square.left + m, square.top + m / 3, u"A", 1);
    else
        TextOutW(dc, square.left + m, square.top, u"A", 1);
    SelectObject(dc, old);
    DeleteObject(font);
    if (box == Record.position) {
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT frame = square;
        const int thickness = std::max(1, ButtonRow ? ButtonRow->RightMargin / 4 : 2);
        for (int i = 0; i < thickness && frame.right > frame.left; ++i) {
            FrameRect(dc, &frame, blue);
            InflateRect(&frame, -1, -1);
        }
        DeleteObject(blue);
    }
}

void TDropCapForm::AttachFontHint(const std::u16string& sample) {
    auto* combo = dynamic_cast<TAdvComboBox*>(FntBx);
    if (!combo)
        return;
    HintSample = sample;
    FontHint = std::make_unique<TComboBoxHint>(
        combo, [this](TComboBoxHint* hint, HDC dc, int index) { PaintFontHint(hint, dc, index); }, ScaleForUi(150),
        ScaleForUi(150));
}

void TDropCapForm::PaintFontHint(TComboBoxHint* hint, HDC dc, int index) {
    // "(current font)" is the paragraph's own: nothing to show.
    if (index <= 0 || index >= FntBx->Items.Count())
        return;
    const std::u16string face = FntBx->Items.GetWide(index);
    const std::u16string text = (HintSample.empty() ? face : HintSample).substr(0, 256);
    LOGFONTW logFont{};
    logFont.lfHeight = -MulDiv(kHintPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    logFont.lfWeight = FW_NORMAL;
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), logFont.lfFaceName);
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The tip grows to the sample, up to a third of the monitor's height and half its width.
    RECT client{};
    GetClientRect(hint->Handle(), &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hint->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const int maxWidth = (monitor.rcMonitor.right - monitor.rcMonitor.left) / 2;
    const int maxHeight = (monitor.rcMonitor.bottom - monitor.rcMonitor.top) / 3;
    const int width = std::clamp<int>(extent.cx + 20, client.right, std::max<int>(client.right, maxWidth));
    const int height = std::clamp<int>(extent.cy + 20, client.bottom, std::max<int>(client.bottom, maxHeight));
    if (commands::GrowPreviewTip(hint, client, width, height)) {
        HBRUSH background = CreateSolidBrush(PageBackgroundColor());
        FillRect(dc, &client, background);
        DeleteObject(background);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, layout::ContrastingColor(PageBackgroundColor()));
    RECT area{1, 1, client.right - 1, client.bottom - 1};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(font);
}

std::u16string TDropCapForm::ChosenFont() const {
    const int index = FntBx->GetItemIndex();
    return index > 0 ? FntBx->Items.GetWide(index) : std::u16string();
}

bool TDropCapForm::OkAccepted() {
    for (TUpDownEdit* edit : {LineEdt, DistEdt})
        if (!edit->GetTextW().empty() && !edit->Validate())
            return false;
    return true;
}

bool ShowDropCapDialog(DropCapRecord& record, std::u16string& font, const std::u16string& sample) {
    RegisterStdControls();
    RegisterNumEdits();
    RegisterAdvComboBox();
    RegisterClass(TDropCapFormClass);
    std::unique_ptr<TDropCapForm> form(CreateForm<TDropCapForm>(nullptr));
    if (!form->LineEdt || !form->DistEdt || !form->FntBx)
        return false;
    form->SetHelpTopic(219500);
    form->Start(record, font);
    form->AttachFontHint(sample);
    if (form->RunModal() != mrOk)
        return false;
    record = form->Record;
    font = form->ChosenFont();
    return true;
}

}  // namespace dialogs
