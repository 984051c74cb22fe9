// The drive and folder choosers of the install dialog: a drive combo box over the mounted
// volumes that suit the install (removable ones for a portable copy, fixed ones for an install
// on the computer; never CD or DVD file systems), and a folder list that shows the chain of
// folders from the drive's root to the current folder followed by its sub-folders.
#pragma once

#include <string>
#include <vector>

#include "framework/controls/StdCtrls.h"

extern const TClass TDriveComboBoxClass;
extern const TClass TDirectoryListBoxClass;

class TDirectoryListBox;

// A volume as the chooser lists it.
struct TChooserDrive {
    std::u16string root;   // its mount point, with a final "/"
    std::u16string label;  // the volume label, or a network mount's source; may be empty
    bool removable = false;
    bool ignoresCase = false;
};
// The mounted volumes of the filter: 0 all, 1 not removable, 2 removable only.
std::vector<TChooserDrive> ListChooserDrives(int filter);
// What the drive watch compares: every listed volume's mount point.
std::string CurrentDriveMask();
// The folder per-user programs are installed to ("~/.local/opt"), without a final "/".
std::u16string UserProgramsFolder();

class TDriveComboBox : public TComboBox {
public:
    explicit TDriveComboBox(TComponent* owner);
    const TClass* ClassType() const override { return &TDriveComboBoxClass; }

    void BuildDriveList();
    // Selects the drive with that root (and moves the folder list to it).
    void SetDrive(const std::u16string& root);
    // The listed drive holding the path (the longest root that is a prefix), else the path's
    // own mount point.
    std::u16string DriveOf(const std::u16string& path) const;
    const TChooserDrive* FindDrive(const std::u16string& root) const;
    TDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TDirectoryListBox* list);

    std::u16string Drive;   // the current drive's root, empty for none
    std::string DriveMask;  // the mask the last list build saw
    int DriveFilter = 0;
    std::vector<TChooserDrive> Drives;  // in the order of the items
    TNotifyEvent OnDriveChange;

protected:
    void Loaded() override;
    // A drive picked in the list.
    void Change() override;

private:
    void DrawDrive(int index, const RECT& rect);
    TDirectoryListBox* dirList_ = nullptr;
};

class TDirectoryListBox : public TListBox {
public:
    explicit TDirectoryListBox(TComponent* owner);
    const TClass* ClassType() const override { return &TDirectoryListBoxClass; }

    void SetDrive(const std::u16string& root);
    void SetDirectory(const std::u16string& path);
    void BuildList();

    std::u16string Directory;  // without a final "/" (except "/" itself); empty at first
    TDriveComboBox* DriveCombo = nullptr;
    bool CaseSensitiveNames = true;
    bool CasePreservingNames = true;
    bool Changing = false;
    // The items' paths and whether each is an open folder of the chain (1) or a sub-folder (0).
    std::vector<std::u16string> Paths;
    std::vector<int> Kinds;
    TNotifyEvent OnChange;
    // A folder picked in the list.
    void Click() override;

private:
    std::u16string DriveRoot(const std::u16string& path) const;
    void Change();
    void DrawFolder(int index, const RECT& rect);
};

// Registers both controls for form resources.
void RegisterDriveChoosers();
