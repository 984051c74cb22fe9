// Numeric edits: TValEdit holds a scaled integer, shows it with a fixed number of decimal
// digits and a unit text (or in a list-numbering style), reads the text back and checks its
// range; TUpDownEdit adds spin buttons and keyboard steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/StdCtrls.h"

// Number styles of TValEdit.NumberStyle.
enum : std::int32_t {
    nsDecimal = 0,
    nsUpperRoman = 1,
    nsLowerRoman = 2,
    nsUpperLetter = 3,
    nsLowerLetter = 4,
    nsSymbols = 9,
    nsTwoDigits = 22,
};

// What the numeric edits need of higher subsystems. The defaults stand in until start-up
// installs the real ones: the active document's number-style formatter (Roman numerals,
// letters and two digits done here) and the shell's warning box (the message dialog's).
class TNumEditServices {
public:
    virtual ~TNumEditServices() = default;
    // The value in a non-decimal number style (1-4, 22), as UTF-8.
    virtual std::string FormatNumberInStyle(std::int32_t value, std::int32_t style);
    // Shows a warning to the user.
    virtual void ShowWarningMessage(const std::string& text);
};
TNumEditServices& NumEditServices();
void SetNumEditServices(TNumEditServices* services);  // nil restores the defaults

// The default formatter's texts: Roman numerals and letters (empty below 1), two digits.
std::string DefaultNumberInStyle(std::int32_t value, std::int32_t style);
// The note-symbol text of a value: *, †, ‡, § in turn, repeated once more every four (UTF-8).
std::string NoteSymbolText(std::int32_t value);

// True when the text is "Auto" in any mix of cases.
bool IsAutoText(std::string_view text);
// The digits of a decimal text scaled by 10^digits (extra decimals dropped, not rounded);
// nothing when the text holds no digit or is not a 32-bit integer once scaled.
std::optional<std::int32_t> ParseScaledNumber(std::string_view text, int digits);

extern const TClass TValEditClass;
extern const TClass TUpDownEditClass;
void RegisterNumEdits();

using TParseTextEvent = std::function<bool(TObject* sender, const std::string& text, std::int32_t& value)>;

class TValEdit : public TEdit, public IValidatingEdit {
public:
    explicit TValEdit(TComponent* owner);
    const TClass* ClassType() const override { return &TValEditClass; }

    std::int32_t Value() const { return value_; }
    // Ignored outside the range (with RangeCheck) or when the text already reads as the value.
    void SetValue(std::int32_t value);
    // The value in hundredths of the user's measurement unit, as twips.
    std::int32_t GetValueTwips() const;
    void SetValueTwips(std::int32_t twips);

    std::int32_t Min() const { return min_; }
    void SetMin(std::int32_t value) { min_ = value; }
    std::int32_t Max() const { return max_; }
    void SetMax(std::int32_t value) { max_ = value; }
    std::int32_t SepDigits() const { return sepDigits_; }
    void SetSepDigits(std::int32_t value);
    const std::string& TailString() const { return tail_; }
    void SetTailString(const std::string& value);
    std::int32_t NumberStyle() const { return numberStyle_; }
    void SetNumberStyle(std::int32_t value);

    bool Undefined() const { return undefined_; }
    // On: the field shows empty (a mixed value); off: the value shows again and is reported.
    void SetUndefined(bool value);

    // The value's text and the text's value (nothing when it is not a number).
    std::string FormatValue(std::int32_t value) const;
    std::optional<std::int32_t> TextToNumber(const std::string& text) const;

    // The text reads as a number within the range (with RangeCheck).
    bool IsValid() const;
    // When invalid, takes the focus and tells the user why; the validity.
    bool Validate();
    bool ValidateContent() override { return ValidateOrUndefined(); }
    bool ValidateOrUndefined() { return undefined_ || Validate(); }

    std::uint8_t RangeCheck = 1;
    std::uint8_t NotifyChange = 0;
    TNotifyEvent OnValChange;
    TParseTextEvent OnParseText;

    void Loaded() override;

protected:
    void Change() override;
    // Shows the value's text; with notify off, the text change leaves Value alone.
    void ShowValue(bool notify);
    void FireValChange();

    std::int32_t value_ = 0;
    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    std::int32_t sepDigits_ = 2;
    std::string tail_;
    std::string trimmedTail_;
    std::int32_t numberStyle_ = nsDecimal;
    bool undefined_ = false;
};

class TUpDownEdit : public TValEdit {
public:
    explicit TUpDownEdit(TComponent* owner);
    ~TUpDownEdit() override;
    const TClass* ClassType() const override { return &TUpDownEditClass; }

    std::int32_t Increment = 10;
    TNotifyEvent OnStep;
    TUpDown* UpDown() const { return upDown_; }

    // Moves the value to the next multiple of |step| in the step's direction, within Max and Min.
    void Step(std::int32_t step);
    void Loaded() override;
    // Places the spin buttons just right of the edit, following its state.
    void PlaceUpDown();

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void ControlProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

    TUpDown* upDown_ = nullptr;
};
