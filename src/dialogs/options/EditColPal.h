// The colour chooser of the dialogs and the toolbar galleries: a grid of the user palette's
// colours with up to two special entries and a custom slot (TColorPal), the borderless drop-down
// that holds it (TColorPalForm) and the combo box that opens it on dialog forms
// (TColorPalComboBox).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"

class TSpeedButton;
class TBevel;

namespace dialogs {

inline constexpr std::uint32_t kAutoColorValue = 0xFF000000u;
inline constexpr std::uint32_t kMixedColorValue = 0x80000000u;
inline constexpr std::uint32_t kAnyColorValue = 0xFE000000u;

class TColorPalComboBox;
class TColorPal;
using TColorPalEvent = std::function<void(TColorPal* palette)>;

extern const TClass TColorPalClass;
extern const TClass TColorPalComboBoxClass;

class TColorPal : public TCustomControl {
public:
    explicit TColorPal(TComponent* owner);
    ~TColorPal() override;
    const TClass* ClassType() const override { return &TColorPalClass; }

    std::uint32_t SpecialValue[2] = {kAutoColorValue, kAnyColorValue};
    std::uint32_t SpecialColor[2] = {kAutoColorValue, kAnyColorValue};
    std::u16string SpecialCaption[2] = {u"Auto", u"(Any)"};
    TSpeedButton* SpecialButton[2] = {nullptr, nullptr};
    bool SpecialShown[2] = {true, false};
    // The grid's buttons, then the custom slot's (the buttons belong to the control).
    std::vector<TSpeedButton*> ColorButtons;
    TBevel* Separator = nullptr;
    TLabel* CustomLbl = nullptr;
    TSpeedButton* AddBtn = nullptr;
    TSpeedButton* MoreBtn = nullptr;
    TSpeedButton* CustomizeBtn = nullptr;
    std::uint32_t Value = kMixedColorValue;
    int CommandId = 0;
    TColorPalComboBox* ComboBox = nullptr;
    TColorPalEvent OnResize, OnChange, OnRestoreFocus, OnPaletteChanged;

    // Makes the buttons and the size again from the user palette, the value and the specials.
    void Rebuild();
    // Shows pressed exactly the buttons whose value is the current one.
    void UpdateButtonStates();
    // The custom slot shows: a value that is no palette colour and no shown special value.
    bool CustomSlotShown() const;
    // The value a button of the palette stands for.
    std::uint32_t ButtonValue(const TSpeedButton* button) const;

    void ColorButtonClick(TSpeedButton* button);
    void AddCustomColorClick();
    void MoreColorsClick();
    void CustomizeClick();

protected:
    void Paint(HDC dc) override;

private:
    TSpeedButton* MakeButton(int left, int top, int width, int height, std::uint32_t value);
    std::vector<std::pair<TSpeedButton*, std::uint32_t>> values_;
    std::vector<TSpeedButton*> made_;
};

// The borderless drop-down holding one palette; hidden, not freed, when it closes.
class TColorPalForm : public TForm {
public:
    explicit TColorPalForm(TComponent* owner);
    TColorPal* Palette = nullptr;
    TComponent* OwnerComponent = nullptr;
    void FitToPalette();
    void RestoreOwnerFocus();

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
};

// The combo box of the dialog forms: its edit area shows the chosen colour, and it opens the
// palette instead of a list. OnChange fires after a pick.
class TColorPalComboBox : public TComboBox {
public:
    explicit TColorPalComboBox(TComponent* owner);
    ~TColorPalComboBox() override;
    const TClass* ClassType() const override { return &TColorPalComboBoxClass; }

    TColorPalForm* DropDownForm = nullptr;
    TColorPal* Palette = nullptr;

    // The value shown (the palette's), and setting it with a repaint.
    std::uint32_t Value() const;
    void SetValue(std::uint32_t value);
    // Opens the palette below the combo box (what the drop-down button does).
    void OpenPalette();
    // Paints the edit area: swatch, special caption, focus.
    void DrawEditArea(HDC dc, const RECT& rect, bool focused);

protected:
    void DropDown() override;
    void Loaded() override;
    void ControlProc(TMessage& message) override;
    void MakeWindow(TCreateParams& params) override;

private:
    void PaletteChange();
};

extern const TClass TEditColPalFrmClass;

// "Customize Colors": the palette's colours as a list the user reorders and edits.
class TEditColPalFrm : public TStdDlgForm {
public:
    explicit TEditColPalFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEditColPalFrmClass; }
    void Fill(int selected);
    void UpdateButtons();
    void Move(int by);
    void NewClick();
    void EditClick();

    std::vector<std::uint32_t> Colors;
    TListBox* LstBx = nullptr;
    TButton *NewBtn = nullptr, *EditBtn = nullptr, *DelBtn = nullptr, *UpBtn = nullptr, *DownBtn = nullptr,
            *RestoreBtn = nullptr;

protected:
    void ResourcesRead() override;
};

// Registers the palette combo box for forms.
void RegisterColorPalControls();

// The "Customize Colors" dialog over the user palette.
void EditCustomColors();

}  // namespace dialogs
