// "Customize Toolbars": a window that stays open beside the live toolbars while the user picks
// the toolbar style, which toolbars show, the options of the layout in force and the commands
// of each toolbar (dragged from its palette of available commands). Every change shows at once;
// closing without OK puts everything back as it was when the window opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/Toolbars.h"
#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TLabel;
class TRadioButton;
class TTrackBar;
class TUpDownEdit;

namespace commands {

class TCommandBar;
class TCommandBarBand;

// What the window needs of the main window; the defaults do nothing.
class CustomizeToolbarsHost {
public:
    virtual ~CustomizeToolbarsHost() = default;
    // The band holding the program's toolbars.
    virtual TCommandBarBand* Band() { return nullptr; }
    // The pictures were loaded for the layout in force: the main window fills its bars again,
    // sizes the band to them, lays them out and refreshes.
    virtual void ToolbarsRebuilt() {}
    // Customising starts (tool windows hidden, the main window maximised) or ends (its window
    // state back).
    virtual void BeginCustomizing() {}
    virtual void EndCustomizing() {}
};
void InstallCustomizeToolbarsHost(CustomizeToolbarsHost* host);

// The colour palette box of the window's "Back&ground color:", made by the program's dialogs;
// without one installed the window shows no colour box.
class ToolbarColorBoxes {
public:
    virtual ~ToolbarColorBoxes() = default;
    virtual TComboBox* Create(TComponent* owner) = 0;
    virtual std::uint32_t Value(TComboBox* box) = 0;
    virtual void SetValue(TComboBox* box, std::uint32_t value) = 0;
};
void InstallToolbarColorBoxes(ToolbarColorBoxes* boxes);

// Everything Cancel puts back.
struct CustomizeSnapshot {
    TToolbarSettings band;
    TToolbarSettings classic;
    int style = 0;
    bool documentBarShown = false;
    int documentBarAlign = 0;
};
CustomizeSnapshot TakeCustomizeSnapshot();
void RestoreCustomizeSnapshot(const CustomizeSnapshot& snapshot);

// One line of the enabled-toolbars list.
struct EnabledToolbarLine {
    int toolbar = 0;
    bool checked = false;
};
// The lines the list offers for the style in force and the layout.
std::vector<EnabledToolbarLine> EnabledToolbarLines(const TToolbarSettings& layout, int style);
std::string EnabledToolbarName(int toolbar, int style);
// Applies the list's check marks to the layout and the document bar; openingDocBarAlign is the
// document bar's position when the window opened.
void ApplyEnabledToolbarLines(TToolbarSettings& layout, int style, const std::vector<EnabledToolbarLine>& lines,
                              int openingDocBarAlign);
// The commands the palette offers for a toolbar: those of the category not on the toolbar that
// have a picture or are a drop-down box, then the separator and the row break.
std::vector<CommandId> PaletteCommands(const TToolbarSettings& layout, int style, int toolbar, int category);
// A toolbar's border dragged to width at the top: 0 stands for the default width. False when
// nothing changed.
bool SetToolbarWidthFromBorder(TToolbarSettings& layout, int toolbar, int width, int currentWidth);

// Fills every bar of the program again from the layout in force and lays them out.
void RebuildToolbars();
// While customising, the bar of the selected toolbar (and its overflow bar) can be sized by its
// red border: at the top its own width, at the left or right the band's. Every other bar, and
// every bar once customising ends, loses the sizing.
void MarkResizableBorders();
// The selected toolbar's border let go at width (pixels), or reset to the default by a double
// click. False when the width stays as it was.
bool SetToolbarBorderWidth(int toolbar, int width);
bool ResetToolbarBorderWidth(int toolbar);
// Row resizing while a side toolbar is customised: the bar of the selected toolbar, and its
// grip, the strip along its bottom edge (bar pixels).
bool CanResizeToolbarRows(const TCommandBar& bar);
bool OnToolbarRowGrip(const TCommandBar& bar, int x, int y);
// The rows a side bar's grip stands for with its line at y (bar pixels, the grab offset
// added): the nearest whole number of button rows, at least one.
int RowsAtGrip(int y, int grabOffset);
// A side bar's grip set its toolbar's rows (0: back to the default rows): stored in the layout
// in force, marked changed, and the toolbars rebuilt. False when the rows stay as they were.
bool SetToolbarRowsFromBar(int toolbar, int rows);

extern const TClass TCustomizeToolbarsFormClass;

class TCustomizeToolbarsForm : public TStdDlgForm {
public:
    explicit TCustomizeToolbarsForm(TComponent* owner);
    ~TCustomizeToolbarsForm() override;
    const TClass* ClassType() const override { return &TCustomizeToolbarsFormClass; }

    TRadioButton* BandBtn = nullptr;
    TRadioButton* ClassicBtn = nullptr;
    TCheckListBox* EnabledListBox = nullptr;
    TCheckBox* CustomizeContextChkBx = nullptr;
    TComboBox* BtnSizeCmbBx = nullptr;
    TCheckBox* CompactChkBx = nullptr;
    TCheckBox* CatNamesChkBx = nullptr;
    TCheckBox* ExtHintsChkBx = nullptr;
    TLabel* RowLbl = nullptr;
    TUpDownEdit* RowEdt = nullptr;
    TTrackBar* BrightnessTrackBar = nullptr;
    TLabel* ColorLbl = nullptr;
    TComboBox* ColorCmbBx = nullptr;  // the dialogs' colour palette box, when they have one
    TLabel* CatLbl = nullptr;
    TComboBox* CatCmbBx = nullptr;
    TButton* DefBtn = nullptr;
    TLabel *InfoLbl2 = nullptr, *InfoLbl3 = nullptr, *InfoLbl4 = nullptr, *InfoLbl5 = nullptr, *CmdLbl = nullptr;
    TCommandBar* Palette = nullptr;

    CustomizeSnapshot Opening;
    bool EventsOn = false;
    bool Accepted = false;
    std::vector<int> ListedToolbars;  // the enabled list's toolbar per line

    void Start();
    void RefreshDialog();
    void PlacePalette();
    void ControlChange(TObject* sender);
    // The window closes: the layouts come back unless OK was pressed.
    void Finish();
    void DlgButtonClick(TObject* button) override;

protected:
    void ResourcesRead() override;
    void DoClose(TCloseAction& action) override;
    // F1 while an advanced tooltip shows opens that command's help, not the window's.
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    int SelectedLine() const;
    bool finished_ = false;
};

// Opens the window (commands 645 and 646), or brings it forward when it is open.
void ShowCustomizeToolbars();
bool CustomizeToolbarsOpen();
TCustomizeToolbarsForm* CustomizeToolbarsWindow();  // null while closed
// A drop changed the toolbar: the bars are filled again at the next idle step (not while the
// drag still runs on them).
void MarkToolbarRebuildPending();
// The main window's idle step: a toolbar clicked while customising is selected in the window.
void CustomizeToolbarsIdle();
void FreeCustomizeToolbars();

}  // namespace commands
