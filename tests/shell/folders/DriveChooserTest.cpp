// The drive and folder choosers over a fixture of mounted volumes: which volumes each filter
// lists, a USB disk that calls itself fixed, the folder chain with its missing and hidden
// folders, and moving between drives.
#include "shell/folders/DriveChooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../ProgramWorld.h"
#include "framework/forms/Forms.h"
#include "platform/Shell.h"

namespace {

namespace fs = std::filesystem;

// Sets up a form holding a drive combo and a folder list that are linked to each other. The form
// is made anew for each test, while the volumes come from Mounts, which a test calls before it
// builds the drive list.
class DriveChooserTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        form = std::make_unique<TForm>(nullptr);
        // Both controls are created with the form as owner and parent, and are reached through
        // plain pointers that this class never deletes.
        combo = new TDriveComboBox(form.get());
        combo->SetParent(form.get());
        list = new TDirectoryListBox(form.get());
        list->SetParent(form.get());
        // Links the two controls, so that a drive picked in the combo moves the list and a folder
        // set in the list selects its drive.
        combo->SetDirList(list);
    }
    void TearDown() override {
        // The form and its controls go first, while the world they were built in still stands.
        form.reset();
        ProgramWorld::TearDown();
    }
    // The root file system, a USB stick labelled "MY STICK", a USB hard disk that reports
    // itself fixed, a CD and a second internal disk; removable: whether the stick is plugged.
    void Mounts(bool removable = true) {
        // Builds a small copy of the system's /proc, /sys and /dev trees under this folder. The
        // last line of the method points the platform code at it, once everything is written.
        const std::string sys = Root() + "/sys";
        // The third field of each line is the device number, which leads to the matching entry
        // under /sys/dev/block, as 8:17 does for the stick.
        std::string lines = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
        lines += "20 1 8:49 / " + Root() + "/data rw - ext4 /dev/sdd1 rw\n";
        lines += "21 1 11:0 / " + Root() + "/media/cd ro - iso9660 /dev/sr0 ro\n";
        // A proc mount is no place for documents, so it must not turn up under any filter.
        lines += "22 1 0:5 / " + Root() + "/proc2 rw - proc proc rw\n";
        if (removable) {
            lines += "23 1 8:17 / " + Root() + "/media/stick rw - vfat /dev/sdb1 rw\n";
            lines += "24 1 8:33 / " + Root() + "/media/disk rw - ext4 /dev/sdc1 rw\n";
        }
        fs::create_directories(sys + "/proc/self");
        testing_support::WriteFile(sys + "/proc/self/mountinfo", lines);
        fs::create_directories(sys + "/sys/dev/block/8:17");
        testing_support::WriteFile(sys + "/sys/dev/block/8:17/removable", "1\n");
        // This disk reports 0 in its removable file. What sets it apart is the usb2 part of the
        // device path that its 8:33 link resolves to.
        const std::string usbDisk = sys + "/sys/devices/pci0000:00/usb2/2-1/block/sdc/sdc1";
        fs::create_directories(usbDisk);
        testing_support::WriteFile(sys + "/sys/devices/pci0000:00/usb2/2-1/block/sdc/removable", "0\n");
        // A test may call Mounts twice, and creating a link that is already there would throw. The
        // check looks at the link itself because the label link below points to an sdb1 that is
        // never created, so a check that followed it would find nothing.
        if (!fs::exists(fs::symlink_status(sys + "/sys/dev/block/8:33")))
            fs::create_directory_symlink(usbDisk, sys + "/sys/dev/block/8:33");
        fs::create_directories(sys + "/dev/disk/by-label");
        // The space in the label is written as \x20 in the link's name, and the chooser has to
        // turn it back.
        if (!fs::exists(fs::symlink_status(sys + "/dev/disk/by-label/MY\\x20STICK")))
            fs::create_symlink("../../sdb1", sys + "/dev/disk/by-label/MY\\x20STICK");
        for (const char* folder : {"/data", "/media/cd", "/media/stick", "/media/disk"})
            fs::create_directories(Root() + folder);
        platform::SetSystemInfoRoot(sys);
    }
    // Keeps the order of the list, so the comparisons check sorting as well as membership.
    std::vector<std::u16string> Roots(int filter) {
        std::vector<std::u16string> roots;
        for (const TChooserDrive& drive : ListChooserDrives(filter))
            roots.push_back(drive.root);
        return roots;
    }

    std::unique_ptr<TForm> form;
    TDriveComboBox* combo = nullptr;
    TDirectoryListBox* list = nullptr;
};

TEST_F(DriveChooserTest, FiltersListTheRightVolumesAndAUsbDiskCountsAsRemovable) {
    Mounts();
    // Filter 0 lists what filters 1 (fixed) and 2 (removable) list between them. The CD is in none
    // of the three.
    EXPECT_EQ(Roots(0), (std::vector<std::u16string>{u"/", W("/data/"), W("/media/disk/"), W("/media/stick/")}));
    EXPECT_EQ(Roots(1), (std::vector<std::u16string>{u"/", W("/data/")}));
    EXPECT_EQ(Roots(2), (std::vector<std::u16string>{W("/media/disk/"), W("/media/stick/")}));
    combo->DriveFilter = 2;
    combo->BuildDriveList();
    ASSERT_EQ(combo->Items.Count(), 2);
    // The caption is the root without its closing slash, followed by the label in brackets. The
    // stick comes second because "disk" sorts before "stick".
    EXPECT_EQ(combo->Items.GetWide(1), W("/media/stick") + u" [MY STICK]");
    // The stick is mounted as vfat, where names differing only in case mean the same file.
    EXPECT_TRUE(combo->Drives[1].ignoresCase);

    // Rewrites the mount table without the two USB volumes. Their entries under /sys stay behind,
    // so the list must follow the mounts alone.
    Mounts(false);
    combo->BuildDriveList();
    EXPECT_EQ(combo->Items.Count(), 0);
    EXPECT_EQ(combo->DriveMask, CurrentDriveMask());
}

TEST_F(DriveChooserTest, FolderChainShowsTheNearestExistingFolderWithoutHiddenOnes) {
    Mounts();
    fs::create_directories(Root() + "/data/a/b/visible");
    fs::create_directories(Root() + "/data/a/b/.hidden");
    fs::create_directories(Root() + "/data/a/b/Another");
    combo->DriveFilter = 0;
    combo->BuildDriveList();
    int changes = 0;
    list->OnChange = [&](TObject*) { ++changes; };
    // Neither "gone" nor "deeper" exists, so the list climbs two levels to /data/a/b. The climb
    // counts as a single change.
    list->SetDirectory(W("/data/a/b/gone/deeper"));
    EXPECT_EQ(list->Directory, W("/data/a/b"));
    EXPECT_EQ(combo->Drive, W("/data/"));
    EXPECT_EQ(changes, 1);
    // First comes the chain from the drive down to the current folder, kind 1, then its
    // sub-folders, kind 0. "Another" sorts before "visible" and .hidden is left out. The first
    // item shows its whole path, a sub-folder just its name.
    EXPECT_EQ(list->Paths, (std::vector<std::u16string>{W("/data"), W("/data/a"), W("/data/a/b"), W("/data/a/b/Another"),
                                                        W("/data/a/b/visible")}));
    EXPECT_EQ(list->Kinds, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(list->Items.GetWide(0), W("/data"));
    EXPECT_EQ(list->Items.GetWide(4), u"visible");
    list->SetDirectory(W("/data/a/b"));  // the same folder: nothing happens
    EXPECT_EQ(changes, 1);
}

TEST_F(DriveChooserTest, ChangingDrivesKeepsTheSameRelativeFolderWhereItExists) {
    Mounts();
    fs::create_directories(Root() + "/media/stick/Work/Quillora");
    fs::create_directories(Root() + "/media/disk/Work/Quillora");
    combo->DriveFilter = 2;
    combo->BuildDriveList();
    list->SetDirectory(W("/media/stick/Work/Quillora"));
    EXPECT_EQ(combo->GetItemIndex(), 1);
    // The part below the old root, Work/Quillora, is looked up under the new one and opened
    // because it exists there too.
    combo->SetDrive(W("/media/disk/"));
    EXPECT_EQ(list->Directory, W("/media/disk/Work/Quillora"));
    // With Work gone from the stick, nothing of the relative path is left to open, so the move
    // back ends at the drive's root.
    fs::remove_all(Root() + "/media/stick/Work");
    combo->SetDrive(W("/media/stick/"));
    EXPECT_EQ(list->Directory, W("/media/stick"));
    EXPECT_EQ(combo->GetItemIndex(), 1);
}

}  // namespace
