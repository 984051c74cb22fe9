/*
 * Keeps a whole number behind an edit box and converts it both ways: FormatValue() turns the
 * number into text and TextToNumber() reads the text back. Code sets the number through
 * SetValue(), which rewrites the text; typing arrives in Change(), which rereads it. Both paths
 * share the NotifyChange flag, which decides whether a text change is taken as input or ignored.
 * While a form loads, the value and format setters store without showing, and Loaded() then shows
 * the result and turns the flag on. The stepping edit adds a separate spin control, which it
 * places beside itself and answers through Step().
 */
#include "framework/controls/NumEdits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/Format.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "framework/base/NumberTexts.h"
#include "framework/base/Units.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"
#include "platform/core/Ascii.h"

// ---- Services

namespace {

TNumEditServices numEditsDefaultServices;
// Not owned: the installed object must outlive its installation. Null selects the defaults above,
// and NumEditServices() looks again on every call, so a late installation also reaches edits that
// already exist.
TNumEditServices* numEditsInstalledServices = nullptr;

bool IsLoading(const TComponent* c) {
    return (c->ComponentState & csLoading) != 0;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The note symbols in turn, as UTF-8.
constexpr std::string_view kNoteSymbols[] = {"*", "\xE2\x80\xA0", "\xE2\x80\xA1", "\xC2\xA7"};

std::optional<std::int32_t> FromWide(long long value) {
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A text of one unit repeated: the count, 0 when the text is empty or mixed.
long long RepeatCount(std::string_view text, std::string_view unit) {
    // The empty-unit test also keeps the remainder from dividing by zero. Sizes are in bytes, so
    // two daggers of three bytes each are 6 / 3 = 2 units.
    if (unit.empty() || text.empty() || text.size() % unit.size() != 0)
        return 0;
    for (std::size_t i = 0; i < text.size(); i += unit.size())
        if (text.substr(i, unit.size()) != unit)
            return 0;
    return static_cast<long long>(text.size() / unit.size());
}

// A whole text that is a 32-bit integer (an optional sign, then decimal digits).
std::optional<std::int32_t> StrictInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The bound is one above the largest positive value, so that "-2147483648" gets through;
        // FromWide() then refuses the same digits without the minus. Stopping here also keeps a
        // long run of digits from overflowing the 64-bit sum.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    return FromWide(negative ? -value : value);
}

}  // namespace

TNumEditServices& NumEditServices() {
    return numEditsInstalledServices ? *numEditsInstalledServices : numEditsDefaultServices;
}

void SetNumEditServices(TNumEditServices* services) {
    numEditsInstalledServices = services;
}
QUILLORA_SERVICE_PORT(SetNumEditServices, numEditsInstalledServices != nullptr);

std::string TNumEditServices::FormatNumberInStyle(std::int32_t value, std::int32_t style) {
    return DefaultNumberInStyle(value, style);
}

void TNumEditServices::ShowWarningMessage(const std::string& text) {
    MessageDlgServices().ShowWarningMessage(text);
}

std::string DefaultNumberInStyle(std::int32_t value, std::int32_t style) {
    switch (style) {
    case nsUpperRoman:
        return IntToRoman(value);
    case nsLowerRoman:
        return platform::LowerAscii(IntToRoman(value));
    case nsUpperLetter:
        return IntToLetters(value);
    case nsLowerLetter:
        return platform::LowerAscii(IntToLetters(value));
    case nsTwoDigits: {
        char buffer[16];
        // The precision counts digits without the sign: 7 gives "07", -5 gives "-05" and 123 stays
        // "123".
        std::snprintf(buffer, sizeof buffer, "%.2d", static_cast<int>(value));
        return buffer;
    }
    default:
        return IntToText(value);
    }
}

std::string NoteSymbolText(std::int32_t value) {
    if (value < 1)
        return {};
    // For 6 the index is 5 % 4 = 1, the dagger, and the count below is 5 / 4 + 1 = 2, so the text
    // is two daggers.
    std::string_view symbol = kNoteSymbols[(value - 1) % 4];
    std::string text;
    // A huge value would make a huge text; nobody numbers notes that far.
    int count = std::min((value - 1) / 4 + 1, 1000);
    for (int i = 0; i < count; ++i)
        text += symbol;
    return text;
}

bool IsAutoText(std::string_view text) {
    return platform::LowerAscii(std::string(text)) == "auto";
}

std::optional<std::int32_t> ParseScaledNumber(std::string_view text, int digits) {
    // Without this test the zero padding below would turn an empty text or a lone "-" into a valid
    // 0.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string s(text);
    if (digits > 0) {
        // The configured separator is tried first, then a comma, then a point. With digits at 0
        // this block is skipped and a separator stays in the text, so StrictInteger() refuses
        // "1.5".
        std::size_t sep = s.find(DecimalSeparator);
        if (sep == std::string::npos)
            sep = s.find(',');
        if (sep == std::string::npos)
            sep = s.find('.');
        if (sep == std::string::npos) {
            // A whole number gets all its decimals as zeros: with two digits, "12" becomes "1200".
            s.append(static_cast<std::size_t>(digits), '0');
        } else {
            if (sep == 0 || (sep == 1 && s[0] == '-')) {
                // ".5" becomes "0.5" and "-.5" becomes "-0.5"; sep moves on by one to stay on the
                // separator.
                s.insert(sep, 1, '0');
                ++sep;
            }
            // The decimals are cut or padded to exactly the wanted count before the separator
            // goes. With two digits, "1.5" becomes "1.50" and then 150, while "1.239" becomes
            // "1.23" and then 123.
            std::size_t after = s.size() - sep - 1;
            if (after > static_cast<std::size_t>(digits))
                s.resize(sep + 1 + static_cast<std::size_t>(digits));
            else
                s.append(static_cast<std::size_t>(digits) - after, '0');
            s.erase(sep, 1);
        }
    }
    return StrictInteger(s);
}

// ---- TValEdit

TValEdit::TValEdit(TComponent* owner) : TEdit(owner) {
    SetWidth(70);
    ShowValue(false);
}

void TValEdit::FireValChange() {
    if (OnValChange)
        OnValChange(this);
}

void TValEdit::ShowValue(bool notify) {
    // Change() tests this flag, so it is set just for the assignment of the text and then put
    // back, whatever the caller had it at.
    std::uint8_t saved = NotifyChange;
    NotifyChange = notify;
    SetText(FormatValue(value_));
    NotifyChange = saved;
}

std::string TValEdit::FormatValue(std::int32_t value) const {
    if (numberStyle_ == nsSymbols)
        return NoteSymbolText(value);
    if (numberStyle_ == nsUpperRoman || numberStyle_ == nsLowerRoman || numberStyle_ == nsUpperLetter ||
        numberStyle_ == nsLowerLetter || numberStyle_ == nsTwoDigits)
        return NumEditServices().FormatNumberInStyle(value, numberStyle_);
    // Widened before the sign is turned, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    std::string digits = std::to_string(magnitude);
    if (sepDigits_ > 0) {
        // Zeros are put in front until one digit is left before the separator. With two decimals,
        // 5 becomes "005" and then "0.05".
        auto count = static_cast<std::size_t>(sepDigits_);
        if (digits.size() <= count)
            digits.insert(0, count + 1 - digits.size(), '0');
        digits.insert(digits.size() - count, 1, DecimalSeparator);
        // Trailing zeros go after the separator is in, so the loop stops there at the latest and
        // whole digits stay: 1000 becomes "10.00", then "10." and finally "10".
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == DecimalSeparator)
            digits.pop_back();
    }
    if (value < 0)
        digits.insert(0, 1, '-');
    return digits + tail_;
}

std::optional<std::int32_t> TValEdit::TextToNumber(const std::string& text) const {
    switch (numberStyle_) {
    case nsSymbols:
        // The inverse of NoteSymbolText(): two daggers are found at i = 1 with n = 2, which gives
        // 1 + 1 + 4 * 1 = 6. A mixture of symbols counts as 0 and reads as nothing.
        for (int i = 0; i < 4; ++i)
            if (long long n = RepeatCount(text, kNoteSymbols[i]))
                return FromWide(i + 1 + 4 * (n - 1));
        return std::nullopt;
    case nsUpperRoman:
    case nsLowerRoman: {
        if (text.empty())
            return std::nullopt;
        // The -1 is handed in as the result for a text that is no numeral. Upper-casing first lets
        // both Roman styles accept either case.
        int value = ParseRomanNumeral(UpperAscii(text), -1);
        if (value < 0)
            return std::nullopt;
        return value;
    }
    case nsUpperLetter:
    case nsLowerLetter: {
        std::string upper = UpperAscii(text);
        if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z')
            return std::nullopt;
        long long n = RepeatCount(upper, upper.substr(0, 1));
        if (n == 0)
            return std::nullopt;
        // Letters repeat after Z instead of counting on in two places: "BB" is 2 + 26 * 1 = 28,
        // and "AB" was refused above as mixed.
        return FromWide(upper[0] - 'A' + 1 + 26 * (n - 1));
    }
    default:
        break;
    }
    std::string s = text;
    // The text is cut at the first place the unit appears, compared without its outer blanks, so
    // "1.5 cm" and "1.5cm" both leave "1.5" once the blanks below are gone.
    if (!trimmedTail_.empty())
        if (std::size_t at = s.find(trimmedTail_); at != std::string::npos)
            s.resize(at);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    std::int32_t parsed = 0;
    // The handler sees the text without unit and trailing blanks. Returning true makes its number
    // final; false falls back to the normal reading.
    if (OnParseText && OnParseText(const_cast<TValEdit*>(this), s, parsed))
        return parsed;
    return ParseScaledNumber(s, sepDigits_);
}

bool TValEdit::IsValid() const {
    auto number = TextToNumber(const_cast<TValEdit*>(this)->Text());
    return number && (!RangeCheck || (*number >= min_ && *number <= max_));
}

bool TValEdit::Validate() {
    if (IsValid())
        return true;
    TakeFocus();
    // A text that reads as a number can have failed only on the range, so the second message names
    // the limits, written in the field's own format and unit.
    if (!TextToNumber(Text()))
        NumEditServices().ShowWarningMessage("The specified number is invalid.");
    else
        NumEditServices().ShowWarningMessage("The number must be between " + FormatValue(min_) + " and " +
                                             FormatValue(max_) + ".");
    return false;
}

void TValEdit::SetValue(std::int32_t value) {
    // While loading, the value is stored unchecked, since Min and Max may not have been read yet;
    // Loaded() shows it.
    if (IsLoading(this)) {
        value_ = value;
        return;
    }
    if (RangeCheck && (value < min_ || value > max_))
        return;
    // An unreadable text gives no number and so never equals the value, which means it gets
    // replaced. An undefined field goes on even when its text matches.
    if (!undefined_ && TextToNumber(Text()) == value)
        return;
    value_ = value;
    undefined_ = false;
    // Shown with notification off, so that Change() stays out of it and the report comes once,
    // from the next line.
    ShowValue(false);
    FireValChange();
}

std::int32_t TValEdit::GetValueTwips() const {
    return UnitHundredthsToTwips(value_);
}

void TValEdit::SetValueTwips(std::int32_t twips) {
    SetValue(TwipsToUnitHundredths(twips));
}

void TValEdit::SetSepDigits(std::int32_t value) {
    // Only the scale of the text changes, not the stored number: 150 shows as 1.5 with two digits
    // and as 15 with one. The upper bound of 9 also keeps the power of ten in KeyDown() within 32
    // bits.
    sepDigits_ = std::clamp(value, 0, 9);
    if (!IsLoading(this) && !undefined_)
        ShowValue(false);
}

void TValEdit::SetTailString(const std::string& value) {
    tail_ = value;
    // FormatValue() appends the tail as given, blanks included, while TextToNumber() searches for
    // the trimmed form. A tail of blanks alone trims to nothing and is not searched for.
    std::size_t first = value.find_first_not_of(' ');
    std::size_t last = value.find_last_not_of(' ');
    trimmedTail_ = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    if (!IsLoading(this) && !undefined_)
        ShowValue(false);
}

void TValEdit::SetNumberStyle(std::int32_t value) {
    bool known = value == nsSymbols || value == nsTwoDigits || (value >= nsDecimal && value <= nsLowerLetter);
    numberStyle_ = known ? value : nsDecimal;
    if (!IsLoading(this) && !undefined_)
        ShowValue(false);
}

void TValEdit::SetUndefined(bool value) {
    if (value) {
        undefined_ = true;
        // With the flag off, Change() returns early; otherwise clearing the text would count as
        // input and reset undefined_ at once.
        NotifyChange = 0;
        SetText("");
    } else {
        // With the flag on, a change of text runs through Change(), which clears undefined_ and
        // reports.
        NotifyChange = 1;
        SetText(FormatValue(value_));
        // The text may already have shown the value: nothing changed, so nothing reported.
        if (undefined_) {
            undefined_ = false;
            FireValChange();
        }
    }
    NotifyChange = 1;
}

void TValEdit::Change() {
    TEdit::Change();
    if (!NotifyChange)
        return;
    // An invalid text leaves the last valid number in value_, but the event still fires below. A
    // handler therefore cannot take the event as proof that the text is valid.
    if (IsValid())
        value_ = *TextToNumber(Text());
    undefined_ = false;
    FireValChange();
}

void TValEdit::Loaded() {
    TEdit::Loaded();
    if (undefined_) {
        NotifyChange = 0;
        SetText("");
    } else {
        // Notification is on here, so showing the loaded value can itself raise OnValChange.
        ShowValue(true);
    }
    NotifyChange = 1;
}

// ---- TUpDownEdit

TUpDownEdit::TUpDownEdit(TComponent* owner) : TValEdit(owner) {
    // The spin control belongs to the form that owns the edit, or to the edit when there is no
    // owner. With a separate owner it may be freed first, so the edit asks to be told and
    // Notification() clears the pointer.
    upDown_ = new TUpDown(owner ? owner : this);
    if (owner)
        upDown_->FreeNotification(this);
    upDown_->OnClick = [this](TObject*, int direction) { Step(direction == 0 ? Increment : -Increment); };
}

TUpDownEdit::~TUpDownEdit() {
    // The spin buttons belong to the owner and may outlive the edit: they stop stepping it.
    if (upDown_ && !(upDown_->ComponentState & csDestroying)) {
        upDown_->OnClick = nullptr;
    }
}

void TUpDownEdit::Notification(TComponent* component, TOperation operation) {
    TValEdit::Notification(component, operation);
    if (operation == TOperation::Remove && component == upDown_)
        upDown_ = nullptr;
}

void TUpDownEdit::Step(std::int32_t step) {
    if (step == 0)
        return;
    long long size = step < 0 ? -static_cast<long long>(step) : step;
    // Dropping the remainder first lands on multiples of the step: 37 with a step of 10 goes to
    // 40, not 47. The sum is made in 64 bits so that it cannot wrap near the 32-bit limits.
    long long next = value_ - (value_ % size) + step;
    next = std::min<long long>(next, max_);
    // Min is applied last and wins if it is above Max.
    next = std::max<long long>(next, min_);
    // The old text is kept because SetValue() rewrites it and the leading plus is looked for in
    // it. With NotifyChange at 0, putting the plus back is not reported as a second change.
    std::string oldText = Text();
    std::uint8_t saved = NotifyChange;
    NotifyChange = 0;
    SetValue(static_cast<std::int32_t>(std::clamp<long long>(next, INT32_MIN, INT32_MAX)));
    std::string newText = Text();
    if (!oldText.empty() && oldText[0] == '+' && (newText.empty() || newText[0] != '+'))
        SetText("+" + newText);
    NotifyChange = saved;
    if (OnStep)
        OnStep(this);
}

void TUpDownEdit::KeyDown(WORD& key, TShiftState shift) {
    std::int32_t step = 0;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
        // A page is one whole unit of the shown number: two decimals make it 100, so 150 is taken
        // through multiples of 100 rather than of Increment.
        std::int32_t page = 1;
        for (int i = 0; i < sepDigits_; ++i)
            page *= 10;
        step = key == VK_PRIOR ? page : -page;
        break;
    }
    case VK_UP:
        step = Increment;
        break;
    case VK_DOWN:
        step = -Increment;
        break;
    default:
        TValEdit::KeyDown(key, shift);
        return;
    }
    Step(step);
    // Zero marks the key as used up, so the caret does not move as well.
    key = 0;
}

void TUpDownEdit::PlaceUpDown() {
    if (!upDown_ || !Parent())
        return;
    upDown_->SetParent(Parent());
    // The spin buttons are as wide as a scroll bar at the screen's resolution: placed again
    // after a form is scaled to the screen, they drop the scaled design width they were given.
    upDown_->SetBounds(Left() + Width() + 1, Top(), GetSystemMetrics(SM_CXVSCROLL), Height());
    upDown_->SetEnabled(Enabled);
    upDown_->SetVisible(Visible);
}

void TUpDownEdit::Loaded() {
    // The base call shows the text and turns notification on before the spin control is placed.
    TValEdit::Loaded();
    PlaceUpDown();
}

void TUpDownEdit::ControlProc(TMessage& m) {
    TValEdit::ControlProc(m);
    // Messages can still arrive after Notification() has cleared the pointer.
    if (!upDown_)
        return;
    if (m.Msg == CM_ENABLEDCHANGED)
        upDown_->SetEnabled(Enabled);
    else if (m.Msg == CM_VISIBLECHANGED)
        upDown_->SetVisible(Visible);
    // The edit fits its height to its font once its window is made (and may be moved later):
    // the spin buttons, once placed, stay beside it and as high as it.
    else if ((m.Msg == WM_SIZE || m.Msg == WM_MOVE) && upDown_->Parent() && upDown_->Parent() == Parent())
        PlaceUpDown();
}

// ---- Published tables

namespace {

using namespace control_props;

TPropInfo TailStringProp() {
    TPropInfo prop{"TailString", TTypeKind::String};
    // Set through the method rather than the field, so that the trimmed copy used for reading
    // follows.
    prop.SetString = [](TObject* o, const std::string& v) { static_cast<TValEdit*>(o)->SetTailString(v); };
    return prop;
}

const TPropInfo kValEditProps[] = {
    Ordinal<&TValEdit::Value, &TValEdit::SetValue>("Value"),
    Ordinal<&TValEdit::Min, &TValEdit::SetMin>("Min"),
    Ordinal<&TValEdit::Max, &TValEdit::SetMax>("Max"),
    Ordinal<&TValEdit::SepDigits, &TValEdit::SetSepDigits>("SepDigits"),
    TailStringProp(),
    Event<&TValEdit::OnValChange>("OnValChange"),
};
const TPropInfo kUpDownEditProps[] = {
    OrdinalField<&TUpDownEdit::Increment>("Increment"),
};

}  // namespace

const TClass TValEditClass{"TValEdit", &TEditClass, &CreateComponent<TValEdit>, kValEditProps, {}, {}};
const TClass TUpDownEditClass{"TUpDownEdit", &TValEditClass, &CreateComponent<TUpDownEdit>, kUpDownEditProps, {}, {}};

void RegisterNumEdits() {
    RegisterClass(TValEditClass);
    RegisterClass(TUpDownEditClass);
}
