// "Spotlight Settings": which part of the page the spotlight lights, blurring and dimming of the
// rest, vertical centring, a minimum height and hiding the text cursor, with a live preview of a
// small sample document in spotlight mode and a blinking cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/forms/BaseForms.h"
#include "layout/ViewServices.h"

class TRadioButton;
class TCheckBox;
class TComboBox;
class TUpDownEdit;
class TPaintBox;
class TBitmap;

namespace dialogs {

// The "View" setting "Spotlight", bit by bit.
namespace SpotlightFlag {
enum : std::int32_t {
    Blur = 0x0001,
    DimLight = 0x0002,
    DimModerate = 0x0004,
    DimStrong = 0x0008,
    DimHeavy = 0x0010,
    DimMask = 0x001E,
    WholeParagraph = 0x0020,
    Centred = 0x0040,
    NotSetUp = 0x0080,
    HideCursor = 0x0100,
};
}  // namespace SpotlightFlag

// What the document windows paint for the settings' spotlight flags and minimum height.
layout::SpotlightSettings SpotlightSettingsOf(std::int32_t flags, std::int32_t height);

// The smallest minimum height the settings take (below it: no minimum).
inline constexpr std::int32_t kMinSpotlightHeight = 16;

extern const TClass TSpotlightFormClass;

class TSpotlightForm : public TStdDlgForm {
public:
    explicit TSpotlightForm(TComponent* owner);
    ~TSpotlightForm() override;
    const TClass* ClassType() const override { return &TSpotlightFormClass; }

    TRadioButton *LineBtn = nullptr, *ParBtn = nullptr;
    TCheckBox *BlurBox = nullptr, *DimBox = nullptr, *CenterBox = nullptr, *HBox = nullptr, *CursorBox = nullptr;
    TComboBox* DimBox2 = nullptr;
    TUpDownEdit* HEdit = nullptr;
    TPaintBox* PreviewImg = nullptr;

    std::int32_t Flags = 0;
    std::int32_t Height = 0;
    // The blinking bar of the preview: "|" or empty.
    std::u16string CursorText = u"|";
    // How many times the preview was rendered.
    int Renders = 0;

    void Start(std::int32_t flags, std::int32_t height);
    void UpdateControls();
    void ControlChange(TObject* sender);
    void FormActivate();
    void TimerTick();
    void RenderPreview();
    void StartBlinking();
    void StopBlinking();
    // The default minimum height: 72 pixels on the screen, within the screen's height.
    static std::int32_t DefaultHeight();
    // The height typed in the edit when it is a number in range.
    std::optional<std::int32_t> TypedHeight() const;

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;
    bool OkAccepted() override;

private:
    std::unique_ptr<TBitmap> preview_;
    bool ready_ = false;
    bool blinking_ = false;
};

// Runs the dialog on the spotlight flags and the minimum height; true on OK, after copying the
// values back. The first-use bit is cleared in both the caller's value and the settings however
// the dialog closes. Document windows show no spotlight while the dialog is open.
bool ShowSpotlightSettings(std::int32_t& flags, std::int32_t& height);

}  // namespace dialogs
