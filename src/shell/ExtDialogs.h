// The main window's open and save dialogs: the system dialog with a "&Folders:" drop-down of
// recently used folders (and the commands to tidy that history), an open-as-read-only box for
// the dialogs that ask for it, and the file preview panel at the right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/CommonDialogs.h"

class TPanel;
class TLabel;
class TComboBox;
class TCheckBox;
class TFileList;
class TFilePreviewPanel;

// The names of the extension panels (the dialog templates): with the preview on narrow and on
// wide screens, and without it.
inline constexpr char16_t kOpenDocTemplate[] = u"OPENDOC";
inline constexpr char16_t kOpenDocHiresTemplate[] = u"OPENDOC_HIRES";
inline constexpr char16_t kOpenDocNoPreviewTemplate[] = u"OPENDOC_NOPREVIEW";
// Registers the three panels' sizes with the platform's dialog; done by the first dialog too.
void RegisterExtDialogTemplates();

// The fixed entries of the history drop-down.
inline constexpr char16_t kEditHistoryEntry[] = u"Edit History List...";
inline constexpr char16_t kRemoveAllEntry[] = u"Remove All";
inline constexpr char16_t kRemoveObsoleteEntry[] = u"Remove Obsolete";

extern const TClass TExOpenDialogClass;
extern const TClass TExSaveDialogClass;

class TExOpenDialog : public TOpenDialog {
public:
    using TOpenDialog::WindowProc;
    explicit TExOpenDialog(TComponent* owner);
    ~TExOpenDialog() override;
    const TClass* ClassType() const override { return &TExOpenDialogClass; }

    // The preview and the wider panel; off: the history only.
    bool ShowPreview = true;
    // Set before running to show the read-only box; after an open dialog true only when the box
    // was checked.
    bool ReadOnlyWanted = false;
    // Pictures: the picture preview and the picture folder history.
    bool PictureDialog = false;
    // The remembered preview mode in use: 0 the Open dialogs', 1 the template chooser's.
    int PreviewModeSlot = 0;
    // The history in use; by default the options' "DocPaths" or "PicPaths".
    TFileList* History = nullptr;
    // Save dialogs: the extension (dot included) of each entry of the filter, in its order.
    // Choosing another type gives the name in the name box the extension of that type.
    std::vector<std::u16string> TypeExtensions;

    bool Execute() override;

    // While the dialog is shown.
    TPanel* HistoryPanel = nullptr;
    TLabel* HistoryLabel = nullptr;
    TComboBox* HistoryCombo = nullptr;
    TCheckBox* ReadOnlyBox = nullptr;
    TFilePreviewPanel* Preview = nullptr;

    // The drop-down filled again from the history.
    void FillHistoryCombo();
    // An entry of the drop-down chosen.
    void HistoryChosen(int index);
    // The history list in use for this dialog.
    TFileList& HistoryList();

protected:
    virtual bool IsSaveDialog() const { return false; }
    void WindowProc(TMessage& message) override;
    void LayoutChanged() override;
    void DoFolderChange() override;
    void DoSelectionChange() override;
    void DoTypeChange() override;
    void DialogPlaced() override;

private:
    void CreateParts();
    void ReleaseParts();
    void SelectCurrentFolder();
    std::u16string CurrentFolder() const;
    std::u16string NameBoxText() const;
    void SetNameBoxText(const std::u16string& text);
    void FollowTypedExtension();

    bool folderTyped_ = false;
    bool skipNextPreview_ = false;
    std::u16string savedFileName_;
    int historyCount_ = 0;  // history entries shown at the top of the drop-down
    bool lastReadOnly_ = false;
    int FormatHint() const;
};

class TExSaveDialog : public TExOpenDialog {
public:
    using TExOpenDialog::TExOpenDialog;
    const TClass* ClassType() const override { return &TExSaveDialogClass; }

protected:
    bool IsSaveDialog() const override { return true; }
};

// The main window's single-file dialogs without the preview: the folder history and the
// remembered folders as in Open and Save As.
enum class TExFileDialogKind { Zip, WebPage, Ebook, OpenProject, SaveProject };
// Runs the dialog of that kind starting from path (a proposed name for the save dialogs);
// true with the chosen file in path.
bool ChooseFileWithExDialog(TExFileDialogKind kind, std::u16string& path);
