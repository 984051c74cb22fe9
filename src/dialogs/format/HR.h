// The "Horizontal Line" dialog: the width (a percentage of the text width or a length), height,
// colour and alignment of a horizontal line, the default formatting new lines receive and the
// choice to create lines without asking.
#pragma once

#include <string>
#include <string_view>

#include "framework/forms/BaseForms.h"
#include "model/Shapes.h"

class TButton;
class TCheckBox;
class TComboBox;
class TRadioButton;
class TUpDownEdit;

namespace dialogs {

class TColorPalComboBox;

// Reads shape-property groups ("{\sp{\sn name}{\sv value}}", as TShapeProps::ToRtf writes them)
// into props, later groups replacing earlier ones; unknown names and values that are no whole
// numbers are skipped. False when the text holds no readable group.
bool ReadShapePropGroups(std::string_view groups, model::TShapeProps& props);

// The shape properties reader of the model (TShapeProps::FromRtf): the property groups of an RTF
// text read into a fresh property set.
bool ReadShapePropsRtf(const std::string& rtf, model::TShapeProps& out);

// The properties a new horizontal line starts from: the default formatting (the settings'
// "HRProps") followed by the given groups, completed as a standard line.
model::TShapeProps NewHorizontalLineProps(std::string_view groups);

extern const TClass THRFormClass;

class THRForm : public TStdDlgForm {
public:
    explicit THRForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &THRFormClass; }
    void Start(model::TShapeProps* props, int availableWidth);
    void ControlChange(TObject* sender);
    void UpdateControls(TObject* sender);
    // OK and "&Default...": both check the numbers first; "&Default..." then offers to store
    // the current formatting as the default and keeps the dialog open.
    void ButtonClick(TObject* sender);

    model::TShapeProps* Props = nullptr;
    int AvailableWidth = 0;
    TUpDownEdit* WEdt = nullptr;
    TComboBox* WCmbBx = nullptr;
    TUpDownEdit* HEdt = nullptr;
    TColorPalComboBox* ColorBox = nullptr;
    TRadioButton* LBtn = nullptr;
    TRadioButton* CBtn = nullptr;
    TRadioButton* RBtn = nullptr;
    TCheckBox* OmitBox = nullptr;
    TButton* DefBtn = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    bool PercentMode() const;
    bool NumbersValid();
    bool ready_ = false;
};

// Runs the dialog on props for a text width in twips; true on OK. The properties are changed in
// place whatever the result, so callers pass a copy.
bool ShowHorizontalLineDialog(model::TShapeProps& props, int availableWidth);

// Flag 0x8 of the general flags: new horizontal lines are made without the dialog.
inline constexpr std::uint32_t kNoHorizontalLineDialogFlag = 0x8;

}  // namespace dialogs
