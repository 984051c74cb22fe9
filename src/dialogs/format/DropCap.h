// The "Drop Cap" dialog: the position (three pictures to click), the lines to drop, the
// distance from the text and the font of the drop caps of paragraphs. Every value may be mixed
// (the selected drop caps differ), which OK leaves as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/forms/BaseForms.h"

class TComboBox;
class TComboBoxHint;
class TLabel;
class TListBox;
class TUpDownEdit;

namespace dialogs {

// The 8-byte record of the settings value "DropCapProps".
struct DropCapRecord {
    static constexpr std::uint8_t kMixedByte = 0x80;
    static constexpr std::int16_t kMixedDistance = INT16_MIN;
    std::uint8_t position = 1;  // 0 none, 1 dropped, 2 in the margin
    std::uint8_t lines = 3;     // 1-10
    std::int16_t distance = 0;  // twips
    std::array<std::uint8_t, 4> rest{};
    std::array<std::uint8_t, 8> ToBytes() const;
    static DropCapRecord FromBytes(const std::array<std::uint8_t, 8>& bytes);
};

extern const TClass TDropCapFormClass;

class TDropCapForm : public TStdDlgForm {
public:
    explicit TDropCapForm(TComponent* owner);
    ~TDropCapForm() override;
    const TClass* ClassType() const override { return &TDropCapFormClass; }
    void Start(const DropCapRecord& record, const std::u16string& font);
    // The window beside the dropped font list that shows the sample (the letters the drop cap
    // is made of; the font's name when empty) in the highlighted font, six times the usual size.
    void AttachFontHint(const std::u16string& sample);
    void PaintFontHint(TComboBoxHint* hint, HDC dc, int index);
    void ControlChange(TObject* sender);
    void UpdateControls(TObject* sender);
    // The picture of a position in the square client area of its box.
    void DrawPositionItem(int box, HDC dc, const RECT& rect);
    // The font chosen: empty for the paragraph's own.
    std::u16string ChosenFont() const;

    DropCapRecord Record;
    std::array<TListBox*, 3> PosBoxes{};
    std::array<TLabel*, 3> PosLabels{};
    TUpDownEdit* LineEdt = nullptr;
    TUpDownEdit* DistEdt = nullptr;
    TComboBox* FntBx = nullptr;
    std::unique_ptr<TComboBoxHint> FontHint;
    std::u16string HintSample;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    bool ready_ = false;
};

// True on OK with the record and the font (empty: the paragraph's current font) written. The
// sample is what the font list's preview shows: the start of the paragraph.
bool ShowDropCapDialog(DropCapRecord& record, std::u16string& font, const std::u16string& sample = {});

}  // namespace dialogs
