// The "Options" dialog: the program-wide settings on six pages (General, View, Edit, Load/Save,
// Colors, Spellcheck), edited on a working copy of the settings record that reaches the program
// only on OK. The colour scheme is previewed at once and the font sizes, the optional-message
// answers and the spellchecker files are changed by their own dialogs at once; Cancel puts all
// of them back. It also saves its working copy to a settings file, replaces the settings file by
// another one (a restart) and moves the user files folder (a restart).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/Colors.h"
#include "shell/settings/Options.h"

class TButton;
class TCheckBox;
class TComboBox;
class TComboBoxHint;
class TEdit;
class TListBox;
class TPageControl;
class TUpDownEdit;
class TValEdit;

namespace dialogs {

class TColorPalComboBox;

extern const TClass TOptionsEditorFormClass;

// Pages by index.
enum OptionsPage : int { kGeneralPage, kViewPage, kEditPage, kLoadSavePage, kColorsPage, kSpellcheckPage };

// The page and the colour item shown last, kept for the program run.
extern int LastOptionsPage;
extern int LastColorItem;
// The user files folder chosen in the dialog (empty: the default folder); it becomes the stored
// one at the next start.
extern std::u16string NewUserFolder;

// What the dialog asks of the running program; tests put their own in.
struct OptionsDialogServices {
    std::function<int()> countInstances;
    // Runs a command of the program (360 "Exit", 7000 "Full Screen").
    std::function<void(int command)> runCommand;
    // The main window shows full-screen mode.
    std::function<bool()> fullScreen;
    // Whether the main window may close (an open document may veto), and its closing.
    std::function<bool()> closeQuery;
    std::function<void()> closeMainWindow;
    // The folder browser for the user files folder: false when cancelled.
    std::function<bool(std::u16string& folder)> browseFolder;
    // The settings file "Load from File..." replaces.
    std::function<std::u16string()> settingsFile;
    // This program's file, started again after a restart.
    std::function<std::u16string()> programFile;
};
// Null puts the program's own back.
void SetOptionsDialogServices(const OptionsDialogServices* services);

// The Text Cursor Options dialog on the working copy's text-cursor settings; true on OK. Set by
// the start-up to the dialog's run function.
using CaretOptionsRunner = bool (*)(TOptions& options);
void SetCaretOptionsRunner(CaretOptionsRunner runner);

// A built-in colour scheme read from its text (17 of them, "Standard" first).
model::TColorScheme BuiltInColorScheme(int index);
// The order in which the Colors page lists the colour items.
inline constexpr int kColorItemOrder[model::kSchemeColorCount] = {0, 1, 2, 3, 14, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// What the fast navigation keeps of every open document is dropped.
void DropFastNavigationCache();

class TOptionsEditorForm : public TStdDlgForm {
public:
    explicit TOptionsEditorForm(TComponent* owner);
    ~TOptionsEditorForm() override;
    const TClass* ClassType() const override { return &TOptionsEditorFormClass; }

    // Copies the settings and builds the lists; runs UpdateControls.
    void Start();
    void ControlChange(TObject* sender);
    void UpdateControls(TObject* sender);
    void ViewAllSymbChkBxClick();
    void AutoSavingCheckBoxClick();
    void FavFntBtnClick();
    // The favourite-fonts editor's font box gets the toolbar font box's preview tip.
    void AttachFontHint(TComboBox* box);
    std::unique_ptr<TComboBoxHint> FavFontHint;
    void FntSizesBtnClick();
    void OptMsgBtnClick();
    void FmtNTmplBtnClick();
    void AdrBkBtnClick();
    void BackupFilesBtnClick();
    void TxtSettingsBtnClick();
    void BrowseClick();
    void SCSysBtnClick();
    void SaveBtnClick();
    void LoadBtnClick();
    // The Colors page.
    void ColSchemeCmbBxChange();
    void SaveColSchemeBtnClick();
    void DelColSchemeBtnClick();
    // The last scheme of the list with exactly this name (built-in ones only, or all); -1 none.
    int FindColorScheme(const std::u16string& name, bool builtInOnly) const;
    void ApplySchemePreview();
    bool ValidateNumbers();
    int SelectedColorItem() const;
    void ShowPage(int index);
    int ActivePageIndex() const;

    TOptions Copy{0};
    std::vector<std::string> FavFonts;
    bool FavouritesChanged = false;
    model::TColorScheme Scheme;
    std::vector<model::TColorScheme> SchemeList;
    bool PreviewApplied = false;
    // Set once "Load from File..." copied a settings file over the current one.
    bool RestartPending = false;

    TPageControl* Pages = nullptr;
    TUpDownEdit *HistEdt = nullptr, *SafeguardIntEdt = nullptr;
    TComboBox *MeasSysCmbBx = nullptr, *FieldShadingCmbBx = nullptr, *ColSchemeCmbBx = nullptr;
    TEdit *UserNameEdt = nullptr, *UserFolderEdt = nullptr;
    TColorPalComboBox *HLinkColCmbBx = nullptr, *ColCmbBx = nullptr;
    TCheckBox *ViewAllSymbChkBx = nullptr, *SafeguardChkBx = nullptr, *SplChkAsYouTypeChkBx = nullptr,
              *UlineSpellMistChkBx = nullptr, *HLinkULineChkBx = nullptr, *FavFntChkBx = nullptr;
    TButton *BrowseBtn = nullptr, *CaretOptBtn = nullptr, *DelColSchemeBtn = nullptr;
    TListBox* ColItemLstBx = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    struct BitBox {
        TCheckBox* box;
        int field;
        std::uint32_t bit;
        bool setWhenClear;
    };
    std::uint32_t& Field(int field);
    void VivirUdedRule(bool checked);
    void UpdateColorControls();
    void DrawColorItem(int index, const RECT& rect);

    std::vector<BitBox> bitBoxes_;
    bool ready_ = false;
};

// Runs the dialog on the page (0-5; -1 the page shown last).
void ShowOptionsDialog(int page);

}  // namespace dialogs
