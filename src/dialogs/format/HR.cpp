/*
 * Edits the shape properties of a horizontal line and turns property groups in text into property
 * sets. The form works directly on the caller's set: ControlChange writes one property for the
 * control that changed, then UpdateControls brings the set into range and refreshes the other
 * controls. The width has two modes, and a positive spPctHR selects percent while zero selects the
 * length in spWidthHR. Start must run before any handler, since it supplies the set and the
 * available width used in the conversions.
 */
#include "dialogs/format/HR.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "dialogs/options/EditColPal.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/UiTexts.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "platform/Dialogs.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass THRFormClass{"THRForm", &TStdDlgFormClass, &CreateComponent<THRForm>, {}, {}, {}};

namespace {

// Lengths here are in twips, 1440 to the inch and 20 to the point: 31680 is 22 inches and 30 is
// 1.5 points.
constexpr int kHRMaxTwips = 31680;
constexpr int kStandardHeight = 30;
constexpr int kMinUnitWidth = 316;
constexpr int kFullWidth = 1000;  // pctHR: tenths of a percent

// The text between "{\<word>" and the matching "}", with nested groups skipped; from is moved
// past it. Empty optional when the group is not there.
std::optional<std::string_view> GroupBody(std::string_view text, std::size_t& from, std::string_view word) {
    const std::string open = "{\\" + std::string(word);
    const std::size_t at = text.find(open, from);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t start = at + open.size();
    if (start < text.size() && text[start] == ' ')
        ++start;
    int depth = 1;
    for (std::size_t i = start; i < text.size(); ++i) {
        // A backslash and the character after it are passed over together, so an escaped brace
        // does not change the depth.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0) {
            // The position moves only on success. For "{\sn pctHR}" the body is "pctHR" and the
            // next search starts after its closing brace.
            from = i + 1;
            return text.substr(start, i - start);
        }
    }
    return std::nullopt;
}

std::string_view HRTrimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::int32_t Prop(const model::TShapeProps& props, int id) {
    return props.HasProp(id) ? props.GetProp(id) : model::ShapePropDefault(id);
}

}  // namespace

bool ReadShapePropGroups(std::string_view groups, model::TShapeProps& props) {
    bool any = false;
    std::size_t from = 0;
    while (const auto sp = GroupBody(groups, from, "sp")) {
        std::size_t inner = 0;
        // Both searches share one position, so the value is looked for after the name group. A
        // group lacking either is skipped and the loop goes on with the next.
        const auto name = GroupBody(*sp, inner, "sn");
        const auto value = GroupBody(*sp, inner, "sv");
        if (!name || !value)
            continue;
        const int id = model::ShapePropByName(HRTrimmed(*name));
        const std::string_view digits = HRTrimmed(*value);
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The number must use up the whole text, so "12a" is refused. The range covers signed and
        // unsigned 32-bit values: 4294967295 passes and is stored as -1.
        if (id < 0 || error != std::errc() || end != digits.data() + digits.size() || number < INT32_MIN ||
            number > UINT32_MAX)
            continue;
        // Colours above 0x7FFFFFFF are written unsigned.
        props.SetProp(id, static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
        any = true;
    }
    return any;
}

bool ReadShapePropsRtf(const std::string& rtf, model::TShapeProps& out) {
    // Reading goes into a separate set, so out keeps its contents when no group is readable.
    model::TShapeProps read;
    if (!ReadShapePropGroups(rtf, read))
        return false;
    out = std::move(read);
    return true;
}

model::TShapeProps NewHorizontalLineProps(std::string_view groups) {
    model::TShapeProps props;
    // Both results are ignored because text without readable groups just adds nothing. The
    // settings are read first so that the given groups can override them.
    ReadShapePropGroups(Options().HRProps, props);
    ReadShapePropGroups(groups, props);
    model::SetDefaultHorizontalLineProps(props);
    return props;
}

void THRForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    WEdt = FindComponentAs<TUpDownEdit>(this, "WEdt");
    WCmbBx = FindComponentAs<TComboBox>(this, "WCmbBx");
    HEdt = FindComponentAs<TUpDownEdit>(this, "HEdt");
    ColorBox = FindComponentAs<TColorPalComboBox>(this, "ColorBox");
    LBtn = FindComponentAs<TRadioButton>(this, "LBtn");
    CBtn = FindComponentAs<TRadioButton>(this, "CBtn");
    RBtn = FindComponentAs<TRadioButton>(this, "RBtn");
    OmitBox = FindComponentAs<TCheckBox>(this, "OmitBox");
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    if (!WEdt || !WCmbBx || !HEdt || !ColorBox || !LBtn || !CBtn || !RBtn || !OmitBox || !DefBtn)
        return;
    auto change = [this](TObject* sender) { ControlChange(sender); };
    WEdt->OnChange = change;
    WCmbBx->OnChange = change;
    HEdt->OnChange = change;
    ColorBox->OnChange = change;
    for (TRadioButton* radio : {LBtn, CBtn, RBtn})
        radio->OnClick = change;
    OmitBox->OnClick = change;
    DefBtn->OnClick = [this](TObject* sender) { ButtonClick(sender); };
}

bool THRForm::PercentMode() const { return Props->GetProp(model::spPctHR) > 0; }

void THRForm::Start(model::TShapeProps* props, int availableWidth) {
    Props = props;
    // The floor keeps the length field's maximum from falling below its minimum and the divisor in
    // ControlChange above zero.
    AvailableWidth = std::max(availableWidth, kMinUnitWidth);
    WCmbBx->Items.Clear();
    WCmbBx->Items.Add("Percent");
    WCmbBx->Items.Add(MeasurementUnitNames[std::clamp(MeasurementUnit(), 0, kMeasurementUnitCount - 1)]);
    ColorBox->Palette->SpecialShown[0] = false;
    ColorBox->Palette->SpecialShown[1] = false;
    ColorBox->Palette->Rebuild();
    HEdt->SetTailString(" pt");
    HEdt->SetSepDigits(2);
    // The limits are hundredths of a point: 2 twips are 0.1 point and 31680 twips are 1584 points.
    // The step of 50 is half a point.
    HEdt->SetMin(TwipsToPointHundredths(2));
    HEdt->SetMax(TwipsToPointHundredths(kHRMaxTwips));
    HEdt->Increment = 50;
    UpdateControls(nullptr);
}

void THRForm::UpdateControls(TObject* sender) {
    // Setting the controls below can raise their change events; ControlChange ignores them until
    // ready_ is true again.
    ready_ = false;
    model::TShapeProps& p = *Props;
    const std::int32_t pct = Prop(p, model::spPctHR);
    // A percentage outside 1 to 100 gives way to a usable length, capped at the available width,
    // and otherwise to full width. With percentage 0, width 5000 and 4000 available, the width
    // becomes 4000; with width 0 the percentage becomes 1000, which is 100%.
    if (pct < 10 || pct > kFullWidth) {
        const std::int32_t width = Prop(p, model::spWidthHR);
        if (width >= 1 && width <= kHRMaxTwips) {
            p.SetProp(model::spPctHR, 0);
            p.SetProp(model::spWidthHR, std::min(AvailableWidth, width));
        } else {
            p.SetProp(model::spPctHR, kFullWidth);
        }
    }
    const bool percent = PercentMode();
    // The field being typed in is left alone, or its text would be rewritten at each keystroke.
    // Changing the unit box does refresh it, with new limits and suffix.
    if (sender != WEdt) {
        if (percent) {
            WEdt->SetTailString("%");
            WEdt->SetSepDigits(2);
            WEdt->SetMin(100);
            WEdt->SetMax(10000);
            WEdt->Increment = 100;
            // The record holds tenths of a percent and the field hundredths, so 505 is set as
            // 5050, which is 50.5%.
            WEdt->SetValue(p.GetProp(model::spPctHR) * 10);
        } else {
            WEdt->SetTailString(std::string(GetUnitSuffix()));
            WEdt->SetSepDigits(2);
            WEdt->SetMin(TwipsToUnitHundredths(kMinUnitWidth));
            WEdt->SetMax(TwipsToUnitHundredths(AvailableWidth));
            WEdt->Increment = 10;
            WEdt->SetValue(TwipsToUnitHundredths(p.GetProp(model::spWidthHR)));
        }
        WCmbBx->SetItemIndex(percent ? 0 : 1);
    }
    if (sender != HEdt) {
        // A height out of range is shown as the standard 1.5 points; the record itself is not
        // changed here.
        std::int32_t height = Prop(p, model::spHeightHR);
        if (height < 2 || height > kHRMaxTwips)
            height = kStandardHeight;
        HEdt->SetValue(TwipsToPointHundredths(height));
    }
    ColorBox->SetValue(static_cast<std::uint32_t>(Prop(p, model::spFillColor)));
    const std::int32_t align = Prop(p, model::spAlignHR);
    // Any alignment other than 1 or 2 is shown as left.
    LBtn->SetChecked(align != 1 && align != 2);
    CBtn->SetChecked(align == 1);
    RBtn->SetChecked(align == 2);
    OmitBox->SetChecked((Options().GeneralFlags & kNoHorizontalLineDialogFlag) != 0);
    ready_ = true;
}

void THRForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    model::TShapeProps& p = *Props;
    // Reads the text as it stands during typing. Unreadable or out-of-range input yields nothing,
    // so the record keeps its last accepted value.
    auto typed = [](TUpDownEdit* edit) -> std::optional<std::int32_t> {
        const std::optional<std::int32_t> value = edit->TextToNumber(WideToUtf8(edit->GetTextW()));
        if (!value || *value < edit->Min() || *value > edit->Max())
            return std::nullopt;
        return value;
    };
    if (sender == WEdt) {
        if (const auto value = typed(WEdt)) {
            if (PercentMode())
                p.SetProp(model::spPctHR, *value / 10);
            else
                p.SetProp(model::spWidthHR, UnitHundredthsToTwips(*value));
        }
    } else if (sender == WCmbBx) {
        // The mode comes from the record, so choosing the unit already in use converts nothing.
        const bool toPercent = WCmbBx->GetItemIndex() == 0;
        if (toPercent != PercentMode()) {
            // Widths times tenths of a percent pass 32 bits for long pages.
            const std::int64_t avail = AvailableWidth;
            if (toPercent) {
                // The width is cut to the available width first. A width of 3000 out of 9000 gives
                // 3000 * 1000 / 9000 = 333, or 33.3%; the clamp keeps at least 1%, since a result
                // of 0 would mean length mode.
                const std::int64_t width = std::min<std::int64_t>(Prop(p, model::spWidthHR), avail);
                p.SetProp(model::spPctHR,
                          static_cast<std::int32_t>(std::clamp<std::int64_t>(width * kFullWidth / avail, 10, kFullWidth)));
            } else {
                // The percentage is read before it is zeroed, and adding 500 rounds to the nearest
                // twip: 333 of 9000 gives 2997500 / 1000 = 2997. Writing 0 afterwards is what
                // switches to length mode.
                const std::int64_t pct = p.GetProp(model::spPctHR);
                p.SetProp(model::spWidthHR, static_cast<std::int32_t>((avail * pct + kFullWidth / 2) / kFullWidth));
                p.SetProp(model::spPctHR, 0);
            }
        }
    } else if (sender == HEdt) {
        // Hundredths of a point become twips: 150 * 20 / 100 = 30.
        if (const auto value = typed(HEdt))
            p.SetProp(model::spHeightHR, *value * 20 / 100);
    } else if (sender == ColorBox) {
        p.SetProp(model::spFillColor, static_cast<std::int32_t>(ColorBox->Value()));
    } else if (sender == LBtn || sender == CBtn || sender == RBtn) {
        p.SetProp(model::spAlignHR, sender == CBtn ? 1 : sender == RBtn ? 2 : 0);
    } else if (sender == OmitBox) {
        // The option is written to the settings at once, so cancelling the dialog does not undo
        // it.
        if (OmitBox->Checked()) {
            Options().GeneralFlags |= kNoHorizontalLineDialogFlag;
            ShowInfoMessage(
                "From now on Quillora will not display dialogs when creating horizontal lines. The current default "
                "formatting will automatically be used to create horizontal lines.\r\rTo re-enable the dialog "
                "displayed to create horizontal lines, double-click any horizontal line in a document, then uncheck "
                "the relevant option in the \"Horizontal Line\" dialog.");
        } else {
            Options().GeneralFlags &= ~kNoHorizontalLineDialogFlag;
        }
    }
    // The sender is passed on so that the field being edited keeps its text while the others
    // follow the record.
    UpdateControls(sender);
}

bool THRForm::NumbersValid() {
    for (TUpDownEdit* edit : {WEdt, HEdt})
        if (!edit->Validate())
            return false;
    return true;
}

bool THRForm::OkAccepted() { return NumbersValid(); }

void THRForm::ButtonClick(TObject* sender) {
    if (sender != DefBtn) {
        DlgButtonClick(sender);
        return;
    }
    if (!NumbersValid())
        return;
    if (ShowMessageBox("Do you want the current horizontal line formatting to become default?", 3, 1 | 2) != IDYES)
        return;
    // Only the five formatting properties are stored, and only those that are set. They are saved
    // as the group text that NewHorizontalLineProps reads back.
    model::TShapeProps kept;
    kept.RemoveProp(model::spShapeType);  // a new set's picture-frame type is no formatting
    for (int id : {static_cast<int>(model::spFillColor), static_cast<int>(model::spPctHR),
                   static_cast<int>(model::spAlignHR), static_cast<int>(model::spHeightHR),
                   static_cast<int>(model::spWidthHR)})
        if (Props->HasProp(id))
            kept.SetProp(id, Props->GetProp(id));
    Options().HRProps = kept.ToRtf();
}

bool ShowHorizontalLineDialog(model::TShapeProps& props, int availableWidth) {
    RegisterStdControls();
    RegisterNumEdits();
    RegisterColorPalControls();
    RegisterClass(THRFormClass);
    std::unique_ptr<THRForm> form(CreateForm<THRForm>(nullptr));
    if (!form->WEdt || !form->DefBtn)
        return false;
    form->Start(&props, availableWidth);
    return form->RunModal() == mrOk;
}

}  // namespace dialogs
