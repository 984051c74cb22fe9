/*
 * Runs the system's open, save and colour dialogs as components, and keeps the folders, sizes and
 * custom colours they remember in a replaceable settings object. Execute fills the system
 * structure and calls RunSystemDialog, which disables the thread's windows and publishes the
 * object in CurrentCommonDialog. The system then calls a hook procedure that finds the object
 * there, stores the window handle and subclasses the window, so that later messages reach the
 * object's WindowProc. What the user chose is copied back to the fields after the call returns.
 * CurrentCommonDialog must therefore be set before a dialog opens and restored when it ends.
 */
#include "framework/forms/CommonDialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/App.h"
#include "framework/Exceptions.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Graphics.h"
#include "framework/StringLists.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "platform/CommDlg.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace {

TDialogServices commonDialogsDefaultServices;
// Null means the default object is used, so installing nil is the way back to the defaults.
TDialogServices* commonDialogsInstalledServices = nullptr;
TDialogSettings defaultSettings;
TDialogSettings* installedSettings = nullptr;

const char16_t* const kDialogType = MAKEINTRESOURCEW(5);  // RT_DIALOG

}  // namespace

TDialogServices& DialogServices() {
    return commonDialogsInstalledServices ? *commonDialogsInstalledServices : commonDialogsDefaultServices;
}

void SetDialogServices(TDialogServices* services) {
    commonDialogsInstalledServices = services;
}

TDialogSettings& DialogSettings() {
    return installedSettings ? *installedSettings : defaultSettings;
}

void SetDialogSettings(TDialogSettings* settings) {
    installedSettings = settings;
}
QUILLORA_SERVICE_PORT(SetDialogSettings, installedSettings != nullptr);

// The first call returns the size with the NUL, the second the length without it: for "/home" 6
// and then 5. A failure, or a folder that grew longer between the calls, is stored as an empty
// entry, so that every push still has its pop.
void TDialogServices::PushCurrentDirectory() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::u16string folder(size, u'\0');
    DWORD length = size ? GetCurrentDirectoryW(size, folder.data()) : 0;
    folder.resize(length < size ? length : 0);
    directories_.push_back(std::move(folder));
}

void TDialogServices::PopCurrentDirectory() {
    if (directories_.empty())
        return;
    std::u16string folder = std::move(directories_.back());
    directories_.pop_back();
    // An empty entry marks a folder that could not be read; it is taken off the stack but the
    // current directory stays as it is.
    if (!folder.empty())
        SetCurrentDirectoryW(folder.c_str());
}

// A kind outside the table gives an empty folder here and is ignored by the setter, so a negative
// kind can mean that nothing is remembered.
std::u16string TDialogSettings::LastDialogFolder(int kind) {
    return kind >= 0 && kind < kDialogFolderKinds ? folders_[static_cast<std::size_t>(kind)] : std::u16string();
}

void TDialogSettings::SetLastDialogFolder(int kind, const std::u16string& folder) {
    if (kind >= 0 && kind < kDialogFolderKinds)
        folders_[static_cast<std::size_t>(kind)] = folder;
}

std::int32_t TDialogSettings::OpenDlgSize() {
    return openDlgSize_;
}

void TDialogSettings::SetOpenDlgSize(std::int32_t value) {
    openDlgSize_ = value;
}

std::array<COLORREF, 16> TDialogSettings::ColDlgCustCols() {
    return custCols_;
}

void TDialogSettings::SetColDlgCustCols(const std::array<COLORREF, 16>& colours) {
    custCols_ = colours;
}

std::array<COLORREF, 16> TDialogSettings::DefaultCustCols() {
    std::array<COLORREF, 16> colours;
    colours.fill(RGB(255, 255, 255));
    return colours;
}

// Two percentages of the monitor packed in one number, width in the high 16 bits and height in the
// low ones, each held between 20 and 95. A width of 100 and a height of 10 (0x0064000A) become 95
// and 20 (0x005F0014).
std::int32_t ClampOpenDlgSize(std::int32_t value) {
    auto half = [](std::int32_t h) { return std::clamp(h, 20, 95); };
    std::int32_t width = static_cast<std::int32_t>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFF);
    std::int32_t height = value & 0xFFFF;
    return (half(width) << 16) | half(height);
}

RECT TDialogServices::CurrentMonitorRect() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Without an active window the handle is null and the primary monitor is taken; if the query
    // fails, the primary screen's size from the origin serves instead.
    if (GetMonitorInfoW(MonitorFromWindow(GetActiveWindow(), MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcMonitor;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void CentreWindowOnMonitor(HWND window) {
    RECT monitor = DialogServices().CurrentMonitorRect();
    RECT frame{};
    GetWindowRect(window, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Adding the monitor's own origin matters on a second screen: a window 800 wide on a 1920 wide
    // monitor that starts at 1920 goes to 1920 + 560 = 2480.
    int left = monitor.left + (monitor.right - monitor.left - width) / 2;
    int top = monitor.top + (monitor.bottom - monitor.top - height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns a copy of the dialog template with the message font's name and size put where the
// placeholder stands; a template without one is copied unchanged. Null means the resource was not
// found or there was no memory. The block belongs to the caller.
HGLOBAL LoadDialogTemplateWithUIFont(const char16_t* name) {
    HRSRC resource = FindResourceW(nullptr, name, kDialogType);
    if (!resource)
        return nullptr;
    DWORD size = SizeofResource(nullptr, resource);
    const void* stored = LockResource(LoadResource(nullptr, resource));
    if (!stored)
        return nullptr;
    // Works on a copy, because resource memory is read-only and the font name changes the length.
    std::string bytes(static_cast<const char*>(stored), size);

    static const char kPlaceholder[] = {'%', 0, 'F', 0};
    // Steps by two, as template text is made of 16-bit units. It starts at 2 because the point
    // size lies in the unit before the name, and it needs six bytes left for the two characters
    // and their NUL.
    for (std::size_t p = 2; p + 6 <= bytes.size(); p += 2) {
        if (std::memcmp(bytes.data() + p, kPlaceholder, 4) != 0)
            continue;
        // Turns the pixel height, negative for a character height, into points: −12 at 96 pixels
        // per inch gives 9. Only the low byte of the size is written.
        bytes[p - 2] = static_cast<char>(MulDiv(-MessageFontHeight(), 72, ScreenPixelsPerInch));
        const std::u16string& face = MessageFontFace();
        std::string name16;
        for (char16_t c : face) {
            name16 += static_cast<char>(c & 0xFF);
            name16 += static_cast<char>(c >> 8);
        }
        // An even-length name takes its own NUL; an odd one ends on the template's padding, so
        // the items behind stay on four-byte boundaries.
        if (face.size() % 2 == 0)
            name16.append(2, '\0');
        // Six bytes go and the new name comes in: five letters make 10 bytes, six letters with a
        // NUL make 14. Both change the length by a multiple of four.
        bytes.replace(p, 6, name16);
        break;
    }
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (block)
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    return block;
}

// ---- The common dialogs

TCommonDialog* CurrentCommonDialog = nullptr;

namespace {

// The data pointer is the dialog that RunSystemDialog registered with this function; both must
// match again when the hook is removed.
bool PassToDialogHook(void* data, TMessage& message) {
    return static_cast<TCommonDialog*>(data)->MainWindowHook(message);
}

HWND DialogOwner() {
    return App ? App->Handle : nullptr;
}

// The folder part of a path, up to and including its last "/"; empty without one.
std::u16string FolderOf(const std::u16string& path) {
    std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// A name in a folder, joined by one "/" (the root folder already ends in one).
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    // "/" and "a" give "/a", "/home" and "a" give "/home/a". An empty folder also gets the slash,
    // giving "/a".
    if (!folder.empty() && folder.back() == u'/')
        return folder + name;
    return folder + u'/' + name;
}

// Indexed by TOpenOption, like the flag table below: a new option needs an entry at the same
// position in both, and the count in OpenOptionEnum must follow.
const char* const kOpenOptionNames[] = {
    "ofReadOnly",           "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir",
    "ofNoValidate",         "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
    "ofFileMustExist",      "ofShareAware",      "ofNoReadOnlyReturn", "ofNoDereferenceLinks",
};

// The dialog flag of each open option, in the options' order.
constexpr DWORD kOpenOptionFlags[] = {
    OFN_READONLY,     OFN_OVERWRITEPROMPT,  OFN_HIDEREADONLY,       OFN_NOCHANGEDIR,
    OFN_NOVALIDATE,   OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,
    OFN_FILEMUSTEXIST, OFN_SHAREAWARE,      OFN_NOREADONLYRETURN,   OFN_NODEREFERENCELINKS,
};

// Waits between two looks at the clock while the open dialog settles, so the wait does not
// spin the processor.
constexpr DWORD kSettlePause = 10;

}  // namespace

const TEnumInfo OpenOptionEnum{kOpenOptionNames, 12};

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {
    // The thunk gives this object a plain window procedure the system can call. It captures the
    // object's address, so it must live exactly as long as the object.
    objectWindowProc_ = platform::NewWindowProcThunk([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
        TMessage message{msg, wParam, lParam, 0};
        WindowProc(message);
        return message.Result;
    });
}

TCommonDialog::~TCommonDialog() {
    if (CurrentCommonDialog == this)
        CurrentCommonDialog = nullptr;
    // The old procedure goes back before the thunk is freed; otherwise a window that is still open
    // would call freed code with its next message.
    if (Handle && OldWindowProc && IsWindow(Handle))
        SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWindowProc));
    platform::FreeWindowProcThunk(objectWindowProc_);
}

// Does nothing once the window is gone or before it is subclassed; Result then keeps the value the
// caller gave it.
void TCommonDialog::DefaultHandler(TMessage& message) {
    if (Handle && OldWindowProc)
        message.Result = CallWindowProcW(OldWindowProc, Handle, message.Msg, message.WParam, message.LParam);
}

void TCommonDialog::WindowProc(TMessage& message) {
    switch (message.Msg) {
        case WM_INITDIALOG:
            LayoutChanged();
            message.Result = 0;
            return;
        case WM_NCDESTROY:
            // This is the last message a window gets. It is passed on first, because
            // DefaultHandler needs both fields; clearing them afterwards keeps the destructor and
            // later calls away from a dead window.
            DefaultHandler(message);
            Handle = nullptr;
            OldWindowProc = nullptr;
            return;
    }
    DefaultHandler(message);
}

// Runs a blocking system dialog with the program's other windows disabled and its messages passed
// to MainWindowHook. Everything is put back on return and on an exception alike. The previous
// current dialog is kept, so one dialog may open another.
BOOL TCommonDialog::RunSystemDialog(const std::function<BOOL()>& call) {
    HWND active = GetActiveWindow();
    TDisabledWindow* disabled = DisableThreadWindows(nullptr);
    TApp* app = App;
    if (app)
        app->AddWindowHook(PassToDialogHook, this);
    TCommonDialog* previous = CurrentCommonDialog;
    CurrentCommonDialog = this;
    auto restore = [&] {
        // The application object may have been replaced or cleared while the dialog ran, so the
        // hook is removed only from the one it was added to.
        if (app && App == app)
            app->RemoveWindowHook(PassToDialogHook, this);
        // The windows are enabled before one of them is activated, since a disabled window cannot
        // take the input. IsWindow covers a window destroyed in the meantime.
        ReenableWindows(disabled);
        if (active && IsWindow(active))
            SetActiveWindow(active);
        CurrentCommonDialog = previous;
    };
    BOOL result = FALSE;
    try {
        result = call();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// ---- Open and save

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(NewWideStringList()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
    return RunFileDialog(false);
}

bool TSaveDialog::Execute() {
    return RunFileDialog(true);
}

// On Cancel the path is left untouched; otherwise it is both the suggestion shown and the result.
bool ChooseFileToSave(std::u16string& path, const std::string& filter, const std::string& defaultExt,
                      const std::string& title) {
    TSaveDialog dialog(nullptr);
    dialog.Options = kSaveFileOptions;
    dialog.Filter = filter;
    dialog.DefaultExt = defaultExt;
    dialog.Title = title;
    dialog.FileName = path;
    if (!dialog.Execute())
        return false;
    path = dialog.FileName;
    return true;
}

// Fills the structure from the fields, runs the dialog, and copies the choice back. The strings
// the structure points to are locals of this method, so they must stay alive and unchanged until
// the dialog has returned.
bool TOpenDialog::RunFileDialog(bool save) {
    // The name goes into a buffer of fixed size: one that does not fit is refused before
    // anything is shown or changed.
    if (FileName.size() >= kFileDialogBufferSize)
        throw Exception("The file name is too long for the file dialog (" + std::to_string(FileName.size()) +
                        " characters; at most " + std::to_string(kFileDialogBufferSize - 1) + ").");

    OPENFILENAMEW ofn;
    ofn.hwndOwner = DialogOwner();
    // The system wants NUL-separated pairs closed by a double NUL. "Text|*.txt" becomes Text, NUL,
    // *.txt, NUL, and the NUL of c_str makes the second one at the end.
    std::string filterBytes = Filter;
    filterBytes.push_back('\0');
    std::replace(filterBytes.begin(), filterBytes.end(), '|', '\0');
    const std::u16string filter = Utf8ToWide(filterBytes);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
    // WindowProc changes FilterIndex while the dialog is open; this copy brings the old value back
    // if the user cancels.
    const std::int32_t keptFilterIndex = FilterIndex;

    // Used both ways: it holds the suggested name going in and the chosen path or paths coming
    // out.
    std::vector<char16_t> buffer(kFileDialogBufferSize, u'\0');
    std::copy(FileName.begin(), FileName.end(), buffer.begin());
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());

    // The first folder that is not empty wins: InitialDir, then the folder in FileName, then the
    // one remembered for this kind.
    std::u16string folder = InitialDir;
    if (folder.empty())
        folder = FolderOf(FileName);
    if (folder.empty() && FolderKind >= 0)
        folder = DialogSettings().LastDialogFolder(FolderKind);
    // The closing slash is dropped, except for the root folder, which would become empty without
    // it.
    if (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();

    const std::u16string title = Utf8ToWide(Title);
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
    // Adds the flags of the set options to the fixed ones; the options are consecutive, so each
    // one indexes the flag table directly.
    for (int option = ofReadOnly; option <= ofNoDereferenceLinks; ++option)
        if (Has(static_cast<TOpenOption>(option)))
            ofn.Flags |= kOpenOptionFlags[option];
    const std::u16string defaultExt = Utf8ToWide(DefaultExt);
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    ofn.lpfnHook = CommonDialogHookProc;
    if (Template) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = Template;
    }

    // Both settings hold for one run only: the next Execute has no initial folder and uses kind 0
    // unless they are set again.
    auto finish = [this] {
        InitialDir.clear();
        FolderKind = 0;
    };
    BOOL chosen = FALSE;
    // The dialog may change the process's current directory, so it is saved here and restored on
    // both ways out.
    DialogServices().PushCurrentDirectory();
    try {
        chosen = RunSystemDialog([&] { return save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn); });
    } catch (...) {
        DialogServices().PopCurrentDirectory();
        finish();
        throw;
    }
    DialogServices().PopCurrentDirectory();

    if (chosen) {
        // One path up to its NUL; several names (folder first) up to the double NUL.
        std::size_t end = static_cast<std::size_t>(std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin());
        // With "/a", "b" and "c" in the buffer, the end moves from 2 to 4 to 6 and stops, because
        // the unit at 7 is the second NUL. The text is then the six characters before it, with its
        // NULs turned into line breaks.
        if (Has(ofAllowMultiSelect))
            while (end + 1 < buffer.size() && buffer[end + 1] != u'\0')
                end = static_cast<std::size_t>(std::find(buffer.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                                                         buffer.end(), u'\0') - buffer.begin());
        std::u16string text(buffer.data(), std::min(end, buffer.size()));
        std::replace(text.begin(), text.end(), u'\0', u'\n');
        TStringList& files = Files();
        files.SetWideText(text);
        // Several lines are a folder followed by bare names: "/a", "b", "c" become "/a/b" and
        // "/a/c". The folder's line goes last, so the indexes hold during the loop. A single line
        // is already a full path.
        if (files.Count() > 1) {
            const std::u16string chosenFolder = files.GetWide(0);
            for (int i = 1; i < files.Count(); ++i)
                files.PutWide(i, JoinPath(chosenFolder, files.GetWide(i)));
            files.Delete(0);
        }
        FileName = files.Count() > 0 ? files.GetWide(0) : std::u16string();
        // Must come before finish, which resets FolderKind. Only a confirmed choice changes the
        // remembered folder.
        if (FolderKind >= 0)
            DialogSettings().SetLastDialogFolder(FolderKind, FolderOf(FileName));
        // The dialog reports these two states by changing its flags, so the options are set or
        // cleared to match what the user left.
        auto follow = [&](TOpenOption option, DWORD flag) {
            if (ofn.Flags & flag)
                Options |= OpenOptionBit(option);
            else
                Options &= static_cast<TOpenOptions>(~OpenOptionBit(option));
        };
        follow(ofExtensionDifferent, OFN_EXTENSIONDIFFERENT);
        follow(ofReadOnly, OFN_READONLY);
    } else {
        FilterIndex = keptFilterIndex;
    }
    finish();
    return chosen != FALSE;
}

void TOpenDialog::WindowProc(TMessage& message) {
    message.Result = 0;
    // Nothing is laid out yet at this point: for file dialogs LayoutChanged waits for
    // CDN_INITDONE, when the standard controls have their places.
    if (message.Msg == WM_INITDIALOG)
        return;
    if (message.Msg == WM_NOTIFY && message.LParam) {
        const auto* note = reinterpret_cast<const OFNOTIFYW*>(message.LParam);
        switch (note->hdr.code) {
            case CDN_TYPECHANGE:
                // The event is raised only for a real change; a notification that repeats the
                // current filter is dropped.
                if (note->lpOFN && static_cast<std::int32_t>(note->lpOFN->nFilterIndex) != FilterIndex) {
                    FilterIndex = static_cast<std::int32_t>(note->lpOFN->nFilterIndex);
                    DoTypeChange();
                }
                break;
            case CDN_FOLDERCHANGE: DoFolderChange(); break;
            case CDN_SELCHANGE: DoSelectionChange(); break;
            case CDN_INITDONE: LayoutChanged(); break;
        }
    }
    TCommonDialog::WindowProc(message);
}

void TOpenDialog::DoTypeChange() {
    if (OnTypeChange)
        OnTypeChange(this);
}

void TOpenDialog::DoFolderChange() {
    if (OnFolderChange)
        OnFolderChange(this);
}

void TOpenDialog::DoSelectionChange() {
    if (OnSelectionChange)
        OnSelectionChange(this);
}

// With no dialog open this is the FileName field; while one is open, the frame window is asked for
// the path now selected. The frame is the parent of Handle, which is only the child dialog inside
// it.
std::u16string TOpenDialog::GetFileName() const {
    if (!Handle)
        return FileName;
    // Paths can be long: the reply to an empty request gives the size the path needs.
    HWND frame = GetParent(Handle);
    LRESULT needed = SendMessageW(frame, CDM_GETFILEPATH, 0, 0);
    // Zero or less means the frame has no path to give, and the result is empty instead of the old
    // FileName.
    if (needed <= 0)
        return {};
    std::u16string path(static_cast<std::size_t>(needed), u'\0');
    LRESULT got = SendMessageW(frame, CDM_GETFILEPATH, path.size(), reinterpret_cast<LPARAM>(path.data()));
    if (got <= 0 || got > needed)
        return {};
    // The size includes the NUL, so the string is cut at the first one.
    path.resize(static_cast<std::size_t>(std::find(path.begin(), path.end(), u'\0') - path.begin()));
    return path;
}

RECT TOpenDialog::GetStaticRect() const {
    RECT r{};
    HWND part = Handle ? GetDlgItem(Handle, kFileDlgStandardPart) : nullptr;
    if (!part)
        return r;
    GetWindowRect(part, &r);
    // A rectangle is passed as its two corner points, hence the 2. The result is in the dialog's
    // client coordinates, and stays empty when there is no dialog or no such control.
    MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Has two phases. While initialising_ is set, it only centres the frame at whatever size the
// system gives it; afterwards it applies the remembered share of the monitor and calls
// DialogPlaced.
void TOpenDialog::PlaceDialog() {
    HWND frame = Handle ? GetParent(Handle) : nullptr;
    if (!frame)
        return;
    if (initialising_) {
        CentreWindowOnMonitor(frame);
        return;
    }
    const RECT monitor = DialogServices().CurrentMonitorRect();
    const std::int32_t share = ClampOpenDlgSize(DialogSettings().OpenDlgSize());
    const int monitorWidth = monitor.right - monitor.left, monitorHeight = monitor.bottom - monitor.top;
    // Never smaller than the dialog is now (its first size, the smallest it takes: a size
    // remembered at a lower resolution would leave it off centre), nor larger than the monitor.
    RECT now{};
    GetWindowRect(frame, &now);
    // On a monitor 1920 wide, a share of 50 asks for 960. A dialog already 1000 wide stays at 1000
    // and is centred at 460 from the monitor's left edge.
    const int width = std::min<int>(std::max<int>(monitorWidth * (share >> 16) / 100, now.right - now.left), monitorWidth);
    const int height =
        std::min<int>(std::max<int>(monitorHeight * (share & 0xFFFF) / 100, now.bottom - now.top), monitorHeight);
    SetWindowPos(frame, nullptr, monitor.left + (monitorWidth - width) / 2, monitor.top + (monitorHeight - height) / 2,
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    DialogPlaced();
}

// The reverse of PlaceDialog: a frame 960 wide on a 1920 wide monitor is stored as 50 percent.
void TOpenDialog::StoreDialogSize() {
    HWND frame = Handle ? GetParent(Handle) : nullptr;
    RECT r{};
    if (!frame || !GetWindowRect(frame, &r))
        return;
    const RECT monitor = DialogServices().CurrentMonitorRect();
    const int monitorWidth = monitor.right - monitor.left, monitorHeight = monitor.bottom - monitor.top;
    if (monitorWidth <= 0 || monitorHeight <= 0)
        return;
    // Each value is held to 16 bits before packing, so that neither can spill into the other's
    // half; the narrower limits follow in ClampOpenDlgSize.
    const int width = std::clamp(MulDiv(r.right - r.left, 100, monitorWidth), 0, 0xFFFF);
    const int height = std::clamp(MulDiv(r.bottom - r.top, 100, monitorHeight), 0, 0xFFFF);
    DialogSettings().SetOpenDlgSize(ClampOpenDlgSize((width << 16) | height));
}

// Leads the open dialog through its start: WM_INITDIALOG subclasses it, CDN_INITDONE starts the
// settling wait, and the posted message ends that wait with the final placement. It returns 0
// throughout, which leaves the standard handling in force.
UINT_PTR CommonDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* dialog = dynamic_cast<TOpenDialog*>(CurrentCommonDialog);
    if (!dialog)
        return 0;
    switch (msg) {
        case WM_INITDIALOG:
            dialog->LayoutDone = 0;
            dialog->Handle = hwnd;
            dialog->OldWindowProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialog->ObjectWindowProc())));
            // This message arrived before the window was subclassed, so it is handed to the object
            // by hand; later ones reach WindowProc on their own.
            CallWindowProcW(dialog->ObjectWindowProc(), hwnd, msg, wParam, lParam);
            dialog->initialising_ = true;
            break;
        case WM_NOTIFY:
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
                PostMessageW(hwnd, kPlaceDialogMessage, 0, 0);
            break;
        case WM_WINDOWPOSCHANGED:
            // While the dialog is still being set up, each change of position centres it again.
            if (dialog->initialising_)
                dialog->PlaceDialog();
            dialog->LayoutChanged();
            break;
        case kPlaceDialogMessage:
            // Until the settling time has passed, the message posts itself again, so other
            // messages are still handled between two looks.
            if (!TicksElapsedAtLeast(kDialogSettleTime)) {
                Sleep(kSettlePause);
                PostMessageW(hwnd, kPlaceDialogMessage, 0, 0);
                break;
            }
            // Cleared before the call, because PlaceDialog sizes the dialog only when it is no
            // longer initialising.
            dialog->initialising_ = false;
            dialog->PlaceDialog();
            break;
        case WM_DESTROY:
            // The last moment to measure: the windows still exist during WM_DESTROY. The size is
            // kept however the dialog was closed.
            dialog->StoreDialogSize();
            dialog->initialising_ = false;
            break;
    }
    return 0;
}

// ---- Colour

bool TColorDialog::Execute() {
    CHOOSECOLORA cc;
    cc.hwndOwner = DialogOwner();
    // The dialog needs real red, green and blue values, so a symbolic colour is resolved first.
    cc.rgbResult = ResolveColor(Color);
    std::array<COLORREF, 16> custom = DialogSettings().ColDlgCustCols();
    cc.lpCustColors = custom.data();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lpfnHook = ColorDialogHookProc;
    BOOL chosen = RunSystemDialog([&] { return ChooseColorA(&cc); });
    // The dialog changes the custom colours in place, kept even when it is cancelled.
    DialogSettings().SetColDlgCustCols(custom);
    // Only the 24 colour bits are kept. On Cancel the field keeps its value, even a symbolic one.
    if (chosen)
        Color = static_cast<TColor>(cc.rgbResult & 0xFFFFFF);
    return chosen != FALSE;
}

// Acts on WM_INITDIALOG alone, centring the dialog and subclassing it in the same way as the file
// dialog's hook. No size is remembered or applied here.
UINT_PTR ColorDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TCommonDialog* dialog = CurrentCommonDialog;
    if (msg == WM_INITDIALOG && dialog) {
        CentreWindowOnMonitor(hwnd);
        dialog->Handle = hwnd;
        dialog->OldWindowProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialog->ObjectWindowProc())));
        CallWindowProcW(dialog->ObjectWindowProc(), hwnd, msg, wParam, lParam);
    }
    return 0;
}

// ---- Published tables

namespace {

// The fields a form resource can set by name; the strings must match the names used in the
// resources.
const TPropInfo kOpenDialogProps[] = {
    OrdinalField<&TOpenDialog::Options>("Options", TTypeKind::Set, &OpenOptionEnum),
    StringField<&TOpenDialog::Filter>("Filter"),
    StringField<&TOpenDialog::Title>("Title"),
    StringField<&TOpenDialog::DefaultExt>("DefaultExt"),
    NotifyEventField<&TOpenDialog::OnTypeChange>("OnTypeChange"),
};

}  // namespace

// Has no factory, as it is only the base of the others, and so is left out of the registration
// below.
const TClass TCommonDialogClass{"TCommonDialog", &TComponentClass, nullptr, {}, {}, {}};
const TClass TOpenDialogClass{"TOpenDialog", &TCommonDialogClass, &CreateComponent<TOpenDialog>, kOpenDialogProps,
                              {}, {}};
const TClass TSaveDialogClass{"TSaveDialog", &TOpenDialogClass, &CreateComponent<TSaveDialog>, {}, {}, {}};
const TClass TColorDialogClass{"TColorDialog", &TCommonDialogClass, &CreateComponent<TColorDialog>, {}, {}, {}};

void RegisterCommonDialogs() {
    RegisterClass(TOpenDialogClass);
    RegisterClass(TSaveDialogClass);
    RegisterClass(TColorDialogClass);
}
