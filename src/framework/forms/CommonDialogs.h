// The system dialogs: the open, save and colour dialogs wrapped as components (run with the
// program's windows disabled, the dialog window subclassed to the object, the open dialog sized
// from the remembered share of the screen and its folder remembered by kind), placing a dialog
// in the middle of the program's monitor, and loading a dialog template with the program's
// default font put in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Components.h"
#include "framework/graphics/Graphics.h"
#include "platform/Types.h"
#include "platform/User.h"

struct TMessage;
class TStringList;

// What the dialogs need of the shell: the rectangle of the monitor that holds the main window,
// and saving and restoring the current directory around a file dialog. The defaults ask the
// system for the monitor of the active window (the primary one without) and keep their own
// stack of directories.
class TDialogServices {
public:
    virtual ~TDialogServices() = default;
    virtual RECT CurrentMonitorRect();
    virtual void PushCurrentDirectory();
    virtual void PopCurrentDirectory();

private:
    std::vector<std::u16string> directories_;
};
TDialogServices& DialogServices();
void SetDialogServices(TDialogServices* services);  // nil restores the defaults

// The settings the system dialogs remember, kept by the options holder, which installs itself
// at start-up; until then (and in tests) the defaults keep them in memory.
inline constexpr int kDialogFolderKinds = 6;
class TDialogSettings {
public:
    static constexpr std::int32_t kDefaultOpenDlgSize = 0x004B004B;  // 75 % by 75 %
    static std::array<COLORREF, 16> DefaultCustCols();                // all white

    virtual ~TDialogSettings() = default;
    // "LastDialogFolders": the remembered folder of a kind (0-5), with its trailing "/".
    virtual std::u16string LastDialogFolder(int kind);
    virtual void SetLastDialogFolder(int kind, const std::u16string& folder);
    // "OpenDlgSize": the open dialog's share of the monitor in percent, width in the high 16
    // bits, height in the low 16 bits.
    virtual std::int32_t OpenDlgSize();
    virtual void SetOpenDlgSize(std::int32_t value);
    // "ColDlg_CustCols": the colour dialog's 16 custom colours.
    virtual std::array<COLORREF, 16> ColDlgCustCols();
    virtual void SetColDlgCustCols(const std::array<COLORREF, 16>& colours);

private:
    std::array<std::u16string, kDialogFolderKinds> folders_;
    std::int32_t openDlgSize_ = kDefaultOpenDlgSize;
    std::array<COLORREF, 16> custCols_ = DefaultCustCols();
};
TDialogSettings& DialogSettings();
void SetDialogSettings(TDialogSettings* settings);  // nil restores the defaults

// Each half of an "OpenDlgSize" value kept between a usable 20 % and 95 %.
std::int32_t ClampOpenDlgSize(std::int32_t value);

// ---- The common dialogs

extern const TClass TCommonDialogClass;
extern const TClass TOpenDialogClass;
extern const TClass TSaveDialogClass;
extern const TClass TColorDialogClass;
// Registers the dialog classes for form resources.
void RegisterCommonDialogs();

// The private message the open dialog posts itself once it is shown, to place itself when the
// system has finished moving it.
inline constexpr UINT kPlaceDialogMessage = 3024;
// How long after the last command the open dialog keeps re-centring itself, in ms.
inline constexpr int kDialogSettleTime = 200;

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* owner);
    ~TCommonDialog() override;
    const TClass* ClassType() const override { return &TCommonDialogClass; }

    // The dialog window while the dialog is shown, nil otherwise.
    HWND Handle = nullptr;
    // The procedure the dialog window had before it was subclassed to this object.
    WNDPROC OldWindowProc = nullptr;
    // A dialog template laid into the system dialog (an extension panel's name), or nil.
    const char16_t* Template = nullptr;

    // The window procedure bound to this object.
    WNDPROC ObjectWindowProc() const { return objectWindowProc_; }

    // A message of the dialog window: handled here, the rest goes to the window's own procedure.
    virtual void WindowProc(TMessage& message);
    // Sees the application window's messages while the dialog runs; true ends their handling.
    virtual bool MainWindowHook(TMessage& message) { return false; }
    // Runs a system dialog function with the program's windows disabled and this dialog
    // current; the function's result.
    virtual BOOL RunSystemDialog(const std::function<BOOL()>& call);
    virtual bool Execute() = 0;

protected:
    // The dialog window's layout may have changed; descendants lay out their own controls.
    virtual void LayoutChanged() {}
    // Hands the message to the window's own procedure.
    void DefaultHandler(TMessage& message);

private:
    WNDPROC objectWindowProc_ = nullptr;
};

// The dialog being run; the hook procedures reach their object through it.
extern TCommonDialog* CurrentCommonDialog;

enum TOpenOption : std::uint8_t {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoDereferenceLinks,
};
using TOpenOptions = std::uint16_t;  // a set of TOpenOption
constexpr TOpenOptions OpenOptionBit(TOpenOption option) { return static_cast<TOpenOptions>(1u << option); }
extern const TEnumInfo OpenOptionEnum;

// The file buffer's size in characters; a file name must leave room for its NUL.
inline constexpr std::size_t kFileDialogBufferSize = 16384;

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;
    const TClass* ClassType() const override { return &TOpenDialogClass; }

    TOpenOptions Options = OpenOptionBit(ofHideReadOnly);
    bool Has(TOpenOption option) const { return (Options & OpenOptionBit(option)) != 0; }
    // Pairs of description and pattern separated by "|" (UTF-8), the title and the default
    // extension (UTF-8).
    std::string Filter;
    std::string Title;
    std::string DefaultExt;
    std::u16string FileName;
    std::u16string InitialDir;
    // The chosen files, full paths.
    TStringList& Files() const { return *files_; }
    std::int32_t FilterIndex = 1;
    // The remembered folder the dialog starts in and stores back (0-5); negative: none.
    std::int8_t FolderKind = 0;
    // Cleared when the dialog window initialises; descendants do their first layout once.
    std::uint8_t LayoutDone = 0;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnFolderChange;
    TNotifyEvent OnTypeChange;

    // Runs the open dialog; true when the user chose a file. A file name too long for the
    // dialog's buffer raises an exception before anything is shown or changed.
    bool Execute() override;
    void WindowProc(TMessage& message) override;
    // The chosen path: asked from the dialog while it is shown, else FileName.
    std::u16string GetFileName() const;
    // The rectangle of the template's static area (control 1119) in the dialog's client
    // coordinates; empty when the dialog is not shown.
    virtual RECT GetStaticRect() const;
    // True from the dialog window's start until it has placed itself.
    bool Initialising() const { return initialising_; }

protected:
    bool RunFileDialog(bool save);
    virtual void DoTypeChange();
    virtual void DoFolderChange();
    virtual void DoSelectionChange();
    // The dialog has been sized and centred after it settled; the extended open dialog
    // rebuilds its history menu and selects the current folder here.
    virtual void DialogPlaced() {}

private:
    friend UINT_PTR CommonDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void PlaceDialog();
    void StoreDialogSize();

    std::unique_ptr<TStringList> files_;
    bool initialising_ = false;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    const TClass* ClassType() const override { return &TSaveDialogClass; }
    bool Execute() override;
};

// The options of a dialog that saves a new file: asks before overwriting, refuses read-only
// files and folders that do not exist.
inline constexpr TOpenOptions kSaveFileOptions = OpenOptionBit(ofOverwritePrompt) | OpenOptionBit(ofHideReadOnly) |
                                                 OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofNoReadOnlyReturn);
// A Save dialog with those options, the filter, default extension and title, proposing path;
// true with path set to the file chosen.
bool ChooseFileToSave(std::u16string& path, const std::string& filter, const std::string& defaultExt,
                      const std::string& title);

class TColorDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    const TClass* ClassType() const override { return &TColorDialogClass; }

    // The colour shown first, and the one chosen.
    TColor Color = clBlack;

    // Runs the colour dialog with the remembered custom colours, which it keeps afterwards;
    // true when the user chose a colour (then in Color).
    bool Execute() override;
};

// The hook procedures of the open and save dialogs and of the colour dialog: they reach their
// object through CurrentCommonDialog and always answer 0.
UINT_PTR CommonDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
UINT_PTR ColorDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Helpers

// Moves a window, unchanged in size, to the centre of the current monitor.
void CentreWindowOnMonitor(HWND window);

// A fixed global block (the caller frees it) holding a copy of the RT_DIALOG resource of that
// name with the placeholder typeface "%F" replaced by the default font's name and its point
// size set from the default font's height; without the placeholder the copy is unchanged. Null
// when the resource is missing.
HGLOBAL LoadDialogTemplateWithUIFont(const char16_t* name);
