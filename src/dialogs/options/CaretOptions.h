// "Text Cursor Options": thickness and colour of the insert and the overwrite cursor and the
// optional cursor indicator, with a preview of both cursors blinking next to sample text. It
// edits a copy of the settings' text-cursor record; OK hands the copy back.
#pragma once

#include <cstdint>

#include "framework/forms/BaseForms.h"
#include "model/CaretBitmap.h"

struct TOptions;
class TComboBox;
class TCheckBox;
class TTrackBar;
class TPaintBox;
class TLabel;

namespace dialogs {

class TColorPalComboBox;

// The text-cursor record of the settings ("Edit": CaretFlags packs the flags and the three
// sizes; the colours are CaretCol, CaretOvrCol and CaretIndCol). A cursor colour of 0 is the
// standard inverting cursor.
struct TextCursorRecord {
    std::uint8_t flags = 0;  // bit 0: the cursor indicator is on
    std::int32_t insertThickness = 0;  // 0 automatic, 1 to 20 pixels
    std::uint32_t insertColor = 0;
    std::int32_t overwriteThickness = 5;
    std::uint32_t overwriteColor = 0x0000FF;
    std::int32_t indicatorSize = 1;  // 1 to 9
    std::uint32_t indicatorColor = 0x00FF00;

    bool operator==(const TextCursorRecord&) const = default;
};

TextCursorRecord ReadTextCursorRecord(const TOptions& options);
void WriteTextCursorRecord(const TextCursorRecord& record, TOptions& options);
// The record as the cursor bitmap takes it (its inverting colour is white).
model::TextCursorOptions TextCursorOptionsOf(const TextCursorRecord& record);
// Puts the settings' record in force for every document window's cursor.
void ApplyTextCursorSettings(const TOptions& options);

extern const TClass TCaretOptFormClass;

class TCaretOptForm : public TStdDlgForm {
public:
    explicit TCaretOptForm(TComponent* owner);
    ~TCaretOptForm() override;
    const TClass* ClassType() const override { return &TCaretOptFormClass; }

    TComboBox *InsCXCmbBx = nullptr, *OvrCXCmbBx = nullptr;
    TColorPalComboBox *InsColCmbBx = nullptr, *OvrColCmbBx = nullptr, *IndColCmbBx = nullptr;
    TCheckBox* IndChkBx = nullptr;
    TTrackBar* IndTrackBar = nullptr;
    TPaintBox* PreviewBox = nullptr;
    TLabel *InsLbl = nullptr, *OvrLbl = nullptr;

    TextCursorRecord Record;
    bool BlinkOn = true;

    void Start();
    void UpdateControls();
    void ControlChange(TObject* sender);
    void PreviewBoxPaint();
    void StartBlinking();
    void StopBlinking();
    // The period of the preview's blinking.
    static unsigned BlinkPeriod();

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    bool ready_ = false;
    bool blinking_ = false;
};

// Runs the dialog on the record; on OK the record takes the dialog's choices and the result is
// true. The Options dialog passes the text-cursor record of its working copy.
bool ShowCaretOptionsDialog(TextCursorRecord& record);
// The same on the text-cursor fields of a whole settings record (a working copy).
bool ShowCaretOptionsDialog(TOptions& options);

}  // namespace dialogs
