/*
 * Lets the user pick a mounted volume in a combo box and a folder on it in a list, each keeping
 * the other in step. BuildDriveList reads the volumes into Drives, which shares its order with the
 * items; BuildList does the same for folders with Paths and Kinds. A picked drive goes through
 * SetDrive to the linked list, which chooses a folder there. A picked folder goes through
 * SetDirectory, which tells the combo box when the volume has changed. SetDirList has to link the
 * two first, and volume roots are matched with a final "/".
 */
#include "shell/folders/DriveChooser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/graphics/Canvas.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Resample.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/Shell.h"
#include "shell/folders/FileHelpers.h"
#include "shell/folders/ProgramFolders.h"

const TClass TDriveComboBoxClass{"TDriveComboBox", &TComboBoxClass, &CreateComponent<TDriveComboBox>, {}, {}, {}};
const TClass TDirectoryListBoxClass{"TDirectoryListBox", &TListBoxClass, &CreateComponent<TDirectoryListBox>, {}, {}, {}};

namespace {

namespace fs = std::filesystem;

// The final "/" makes prefix tests stop at a folder boundary: "/media/usb/" is no prefix of
// "/media/usb2/". An empty path becomes "/".
std::u16string DriveChooserAsFolder(std::u16string path) {
    if (path.empty() || path.back() != u'/')
        path += u'/';
    return path;
}

bool SamePath(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
    return ignoreCase ? LowerCaseW(a) == LowerCaseW(b) : a == b;
}

bool IsFolder(const std::u16string& path) {
    std::error_code error;
    // With the error code passed in, a missing or unreadable path answers false instead of
    // throwing.
    return fs::is_directory(fs::path(WideToUtf8(path)), error);
}

std::u16string DriveChooserLastComponent(const std::u16string& path) {
    const std::u16string trimmed = WithoutFinalSlash(path);
    if (trimmed == u"/")
        return trimmed;
    // "/home/ann/" gives "ann". Without any slash find_last_of returns npos, and npos + 1 wraps to
    // 0, so the whole text comes back.
    return trimmed.substr(trimmed.find_last_of(u'/') + 1);
}

// The glyphs: 0 a closed folder, 1 an open folder, 2 a fixed drive, 3 a removable one; drawn
// in a box of the given height.
void PaintChooserGlyph(TCanvas& canvas, int glyph, int left, int top, int height) {
    // The glyphs are laid out on a grid 16 units wide and 11 high, with whole pixels per unit: a
    // height of 30 gives a unit of 2 and a glyph of 32 by 22. The drawing methods repeat this sum
    // to place their text, so change them together.
    const int unit = std::max(1, height / 11);
    const int width = 16 * unit;
    HDC dc = canvas.GetHandle();
    // Takes grid units; the right and bottom edges are exclusive, as FillRect has them. Later
    // fills cover earlier ones, so the outline has to come before the inside.
    auto fill = [&](int x0, int y0, int x1, int y1, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        RECT r{left + x0 * unit, top + y0 * unit, left + x1 * unit, top + y1 * unit};
        ::FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    const COLORREF outline = RGB(96, 80, 32);
    if (glyph <= 1) {
        fill(0, 1, 6, 3, outline);                   // the tab
        fill(0, 2, 15, 11, outline);                 // the body's outline
        fill(1, 3, 14, 10, glyph == 1 ? RGB(255, 236, 160) : RGB(230, 196, 96));
        if (glyph == 1)
            fill(3, 5, 15, 10, RGB(244, 214, 120));  // the open flap
    } else {
        // A removable drive's body is 3 units narrower on each side, 10 wide instead of 16, which
        // leaves the plug centred above it.
        const int inset = glyph == 3 ? 3 : 0;
        fill(inset, 3, 16 - inset, 10, RGB(72, 72, 80));
        fill(inset + 1, 4, 15 - inset, 9, RGB(200, 204, 212));
        fill(13 - inset, 7, 14 - inset, 8, RGB(40, 180, 60));  // the light
        if (glyph == 3)
            fill(6, 1, 10, 3, RGB(72, 72, 80));                 // the plug
    }
    (void)width;
}

}  // namespace

std::vector<TChooserDrive> ListChooserDrives(int filter) {
    std::vector<TChooserDrive> drives;
    for (const platform::DriveInfo& info : platform::ListDrives()) {
        const bool removable = info.type == DRIVE_REMOVABLE;
        // Values other than 1 and 2 let every volume through.
        if ((removable && filter == 1) || (!removable && filter == 2))
            continue;
        TChooserDrive drive;
        drive.root = DriveChooserAsFolder(Utf8ToWide(info.mountPoint));
        drive.label = Utf8ToWide(info.label);
        drive.removable = removable;
        drive.ignoresCase = info.ignoresCase;
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::string CurrentDriveMask() {
    std::string mask;
    for (const platform::DriveInfo& info : platform::ListDrives())
        mask += info.mountPoint + (info.type == DRIVE_REMOVABLE ? "\x01" : "\x02");
    return mask;
}

std::u16string UserProgramsFolder() {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty this is "/.local/opt", so the result is never empty.
    return Utf8ToWide(std::string(home && *home ? home : "") + "/.local/opt");
}

// --- the drive combo box -------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(TComponent* owner) : TComboBox(owner) {
    SetStyle(csOwnerDrawFixed);
    OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawDrive(index, rect); };
}

void TDriveComboBox::Loaded() {
    TComboBox::Loaded();
    // Set again after the base class has loaded, so that a style given since construction does not
    // stay: DrawDrive depends on owner drawing.
    SetStyle(csOwnerDrawFixed);
}

void TDriveComboBox::BuildDriveList() {
    Items.Clear();
    // Taken before the volumes are listed: one mounted between the two calls is then absent from
    // the mask, and a later comparison still notices it.
    DriveMask = CurrentDriveMask();
    Drives = ListChooserDrives(DriveFilter);
    for (const TChooserDrive& drive : Drives)
        Items.AddWide(WithoutFinalSlash(drive.root) + (drive.label.empty() ? u"" : u" [" + drive.label + u"]"));
    // The current drive stays selected while it is listed.
    const TChooserDrive* current = Drive.empty() ? nullptr : FindDrive(Drive);
    // The items follow the order of Drives, so the distance from its start is the item index. A
    // drive that has gone leaves nothing selected, while Drive keeps its root.
    SetItemIndex(current ? static_cast<int>(current - Drives.data()) : -1);
}

// The pointer goes into Drives and is valid until the next BuildDriveList.
const TChooserDrive* TDriveComboBox::FindDrive(const std::u16string& root) const {
    const std::u16string wanted = DriveChooserAsFolder(root);
    for (const TChooserDrive& drive : Drives)
        if (drive.root == wanted)
            return &drive;
    return nullptr;
}

std::u16string TDriveComboBox::DriveOf(const std::u16string& path) const {
    const std::u16string folder = DriveChooserAsFolder(path);
    const TChooserDrive* best = nullptr;
    for (const TChooserDrive& drive : Drives)
        if (folder.rfind(drive.root, 0) == 0 && (!best || drive.root.size() > best->root.size()))
            best = &drive;
    if (best)
        return best->root;
    return DriveChooserAsFolder(Utf8ToWide(platform::MountPointOf(WideToUtf8(path.empty() ? u"/" : path))));
}

void TDriveComboBox::SetDrive(const std::u16string& root) {
    const std::u16string wanted = DriveChooserAsFolder(root);
    // The same root is passed over only while an item is selected; with none selected the whole
    // change runs again.
    if (GetItemIndex() >= 0 && wanted == Drive)
        return;
    // Stored before the list and the handler are called, so both see the new drive. A root that is
    // not listed is kept as well, with no item selected.
    Drive = wanted;
    const TChooserDrive* drive = FindDrive(wanted);
    SetItemIndex(drive ? static_cast<int>(drive - Drives.data()) : -1);
    if (dirList_)
        dirList_->SetDrive(wanted);
    if (OnDriveChange)
        OnDriveChange(this);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
    // The old list is released first, so it finds its volumes by mount point from then on. Null
    // just unlinks.
    if (dirList_)
        dirList_->DriveCombo = nullptr;
    dirList_ = list;
    if (list)
        list->DriveCombo = this;
}

void TDriveComboBox::Change() {
    const int index = GetItemIndex();
    // By now the item index is the new one but Drive still holds the old root, which is how
    // SetDrive sees a change. The base class comes last, so its handler finds the folder list
    // already moved.
    if (index >= 0 && index < static_cast<int>(Drives.size()))
        SetDrive(Drives[static_cast<std::size_t>(index)].root);
    TComboBox::Change();
}

void TDriveComboBox::DrawDrive(int index, const RECT& rect) {
    Canvas.Brush()->SetColor(clWindow);
    Canvas.FillRect(rect);
    if (index < 0 || index >= static_cast<int>(Drives.size()))
        return;
    const int height = ScaleToScreenDpi(11);
    const int top = rect.top + (rect.bottom - rect.top - height) / 2;
    PaintChooserGlyph(Canvas, Drives[static_cast<std::size_t>(index)].removable ? 3 : 2, rect.left + 2, top, height);
    Canvas.Font()->SetColor(clWindowText);
    Canvas.Brush()->SetStyle(bsClear);
    const int x = rect.left + 2 + 16 * std::max(1, height / 11) + ScaleForUi(6);
    Canvas.TextOutW(x, rect.top + (rect.bottom - rect.top - Canvas.TextHeight()) / 2, Items.GetWide(index));
}

// --- the folder list -----------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TListBox(owner) {
    SetStyle(lbOwnerDrawFixed);
    OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawFolder(index, rect); };
}

std::u16string TDirectoryListBox::DriveRoot(const std::u16string& path) const {
    if (DriveCombo)
        return DriveCombo->DriveOf(path);
    return DriveChooserAsFolder(Utf8ToWide(platform::MountPointOf(WideToUtf8(path.empty() ? u"/" : path))));
}

void TDirectoryListBox::SetDrive(const std::u16string& root) {
    const std::u16string newRoot = DriveChooserAsFolder(root);
    // Empty until a first folder is set; the next test is then skipped and a folder is chosen even
    // on the same volume.
    const std::u16string oldRoot = Directory.empty() ? std::u16string() : DriveRoot(Directory);
    if (!Directory.empty() && SamePath(oldRoot, newRoot, false))
        return;
    const std::u16string programs = UserProgramsFolder();
    // The volume holding the per-user programs opens at that folder, or at its "quillora" folder
    // if there is one, whatever folder was shown before.
    if (!programs.empty() && DriveRoot(programs) == newRoot && IsFolder(programs)) {
        Directory = IsFolder(programs + u"/quillora") ? programs + u"/quillora" : programs;
    } else {
        const std::u16string folder = DriveChooserAsFolder(Directory);
        // Elsewhere the same folder is tried on the new volume: from "/media/a/docs" with the new
        // root "/media/b/", "docs/" is carried over to give "/media/b/docs". If that does not
        // exist, the new root is used.
        const std::u16string relative =
            !Directory.empty() && folder.rfind(oldRoot, 0) == 0 ? folder.substr(oldRoot.size()) : std::u16string();
        const std::u16string moved = WithoutFinalSlash(newRoot + relative);
        Directory = !relative.empty() && IsFolder(moved) ? moved : WithoutFinalSlash(newRoot);
    }
    // While Changing is set, SetDirectory is the caller and does both steps itself afterwards.
    if (!Changing) {
        BuildList();
        Change();
    }
}

void TDirectoryListBox::SetDirectory(const std::u16string& path) {
    // A copy is needed: Click passes an element of Paths, which BuildList clears before this
    // method ends.
    std::u16string target = WithoutFinalSlash(path);
    if (!Directory.empty() && SamePath(target, Directory, !CaseSensitiveNames))
        return;
    const std::u16string root = WithoutFinalSlash(DriveRoot(target));
    // Climbs to the nearest folder that exists, but not above the volume's root:
    // "/home/ann/gone/x" ends at "/home/ann" if "gone" is missing.
    while (target.size() > root.size() && !FolderExists(target)) {
        const std::size_t slash = target.find_last_of(u'/');
        target = slash == 0 || slash == std::u16string::npos ? u"/" : target.substr(0, slash);
    }
    const std::u16string oldRoot = Directory.empty() ? std::u16string() : DriveRoot(Directory);
    // Has to be set before the combo box is told: its SetDrive calls back into this list, which
    // then finds itself on that volume and returns without choosing another folder.
    Directory = target;
    const std::u16string newRoot = DriveRoot(Directory);
    if (newRoot != oldRoot) {
        Changing = true;
        if (DriveCombo)
            DriveCombo->SetDrive(newRoot);
        Changing = false;
    }
    BuildList();
    Change();
}

void TDirectoryListBox::BuildList() {
    Items.Clear();
    Paths.clear();
    Kinds.clear();
    const std::u16string root = WithoutFinalSlash(DriveRoot(Directory));
    // Follows the volume shown; SetDirectory uses it to decide whether a path differing in case is
    // the same folder.
    CaseSensitiveNames = !platform::MountIgnoresCase(WideToUtf8(root));
    CasePreservingNames = true;
    // The chain from the drive's root down to the folder.
    std::vector<std::u16string> chain;
    // Collected from the folder upwards, then reversed. Each step cuts at the last "/", so
    // Directory has to be absolute or empty. For "/home" that slash is at 0, and "/" is put in by
    // hand, since cutting there would leave nothing and lose the root.
    for (std::u16string folder = Directory; !folder.empty();) {
        chain.push_back(folder);
        if (folder.size() <= root.size())
            break;
        const std::size_t slash = folder.find_last_of(u'/');
        folder = slash == 0 ? u"/" : folder.substr(0, slash);
    }
    std::reverse(chain.begin(), chain.end());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        Paths.push_back(chain[i]);
        Kinds.push_back(1);
        // The root shows its full path, the others their own name: "/media/usb", "a", "b".
        Items.AddWide(i == 0 ? chain[i] : DriveChooserLastComponent(chain[i]));
    }
    // Its sub-folders, hidden ones left out.
    std::vector<std::u16string> subfolders;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(WideToUtf8(DriveChooserAsFolder(Directory)))), end;
         !Directory.empty() && it != end; it.increment(error)) {
        if (error)
            break;
        const std::u16string name = Utf8ToWide(it->path().filename().string());
        std::error_code statusError;
        // Links to folders count as folders; an entry whose status cannot be read is left out.
        if (!name.empty() && name[0] != u'.' && it->is_directory(statusError))
            subfolders.push_back(DriveChooserAsFolder(Directory) + name);
    }
    // Ordered by character code, so "Zeta" comes before "alpha".
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::u16string& folder : subfolders) {
        Paths.push_back(folder);
        Kinds.push_back(0);
        Items.AddWide(DriveChooserLastComponent(folder));
    }
    // The last item of the chain is the current folder.
    SetItemIndex(chain.empty() ? -1 : static_cast<int>(chain.size()) - 1);
}

void TDirectoryListBox::Change() {
    if (OnChange)
        OnChange(this);
}

void TDirectoryListBox::Click() {
    TListBox::Click();
    const int index = GetItemIndex();
    // An item of the chain leads up and a sub-folder leads down; the current folder's own item
    // changes nothing.
    if (index >= 0 && index < static_cast<int>(Paths.size()))
        SetDirectory(Paths[static_cast<std::size_t>(index)]);
}

void TDirectoryListBox::DrawFolder(int index, const RECT& rect) {
    Canvas.FillRect(rect);
    if (index < 0 || index >= static_cast<int>(Paths.size()))
        return;
    const bool open = Kinds[static_cast<std::size_t>(index)] == 1;
    int chainLength = 0;
    // Kinds holds 1 for a chain folder and 0 for a sub-folder, so the sum is the chain's length.
    for (int kind : Kinds)
        chainLength += kind;
    // Each chain folder is one step deeper than its parent, and the sub-folders share the step
    // after the last. With a step of 12 and a chain of three, the chain is at 3, 15 and 27 and the
    // sub-folders at 39.
    const int indent = ScaleForUi(12) * (open ? index : chainLength) + 3;
    const int height = std::min<int>(rect.bottom - rect.top - 2, ScaleToScreenDpi(11));
    PaintChooserGlyph(Canvas, open ? 1 : 0, rect.left + indent, rect.top + (rect.bottom - rect.top - height) / 2, height);
    Canvas.Brush()->SetStyle(bsClear);
    const int x = rect.left + indent + 16 * std::max(1, height / 11) + 4;
    Canvas.TextOutW(x, rect.top + (rect.bottom - rect.top - Canvas.TextHeight()) / 2, Items.GetWide(index));
}

// Has to run before a form resource naming either class is read.
void RegisterDriveChoosers() {
    RegisterClass(TDriveComboBoxClass);
    RegisterClass(TDirectoryListBoxClass);
}
