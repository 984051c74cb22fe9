#include "shell/folders/FileList.h"

#include <gtest/gtest.h>

#include "../ProgramWorld.h"
#include "shell/settings/IniFile.h"

namespace {

using FileList = ProgramWorld;

std::vector<std::u16string> Items(const TFileList& list) {
    std::vector<std::u16string> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.push_back(list.GetWide(i));
    return items;
}

TEST_F(FileList, AddToFrontMovesWithoutDuplicatesAndTrims) {
    TFileList list(TFileList::kFiles);
    for (const char16_t* path : {u"/a", u"/b", u"/c", u"/A"})
        list.AddToFront(path, 3);
    EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"/A", u"/c", u"/b"}));
    list.AddToFront(u"/b", 3);
    EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"/b", u"/A", u"/c"}));

    list.Locked = true;
    list.AddToFront(u"/new", 3);
    list.Trim(1);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(FileList, SavesStoredPathsAndReadsBothForms) {
    SetUserFilesFolder(W("/prog"));
    TFileList folders(TFileList::kFolders);
    folders.AddToFront(W("/elsewhere/"), 10);
    folders.AddToFront(W("/prog/Clips/"), 10);
    folders.Locked = true;
    TIniFile out(W("/s.ini"), true, true);
    folders.Save("RecentFolders", out);
    EXPECT_EQ(out.OutputBytes(),
              "[RecentFolders]\r\n1=%Clips/\r\n2=" + WideToUtf8(W("/elsewhere/")) + "\r\nLocked=1");
    ASSERT_TRUE(out.Save());

    TIniFile in(W("/s.ini"), true, false);
    TFileList loaded(TFileList::kFolders);
    loaded.Load("RecentFolders", in);
    EXPECT_EQ(Items(loaded), Items(folders));
    EXPECT_TRUE(loaded.Locked);

    Write("/old.ini", "[Recent]\r\nCount=3\r\nA=/x.rtf\r\nB=\r\nC=%y.rtf\r\nD=/ignored.rtf");
    TIniFile old(W("/old.ini"), true, false);
    old.SettingsVersion = MakeVersionNumber(4, 1, 0, 0);
    TFileList files(TFileList::kFiles);
    files.Load("Recent", old);
    EXPECT_EQ(Items(files), (std::vector<std::u16string>{u"/x.rtf", W("/prog/y.rtf")}));
}

TEST_F(FileList, RemoveMissingKeepsFoldersOnRemovableDrives) {
    MountAt("/media/STICK");
    // The fixture mount is a USB disk.
    std::filesystem::create_directories(Root() + "/sys/sys/devices/usb1/block/sdb/sdb1");
    std::filesystem::create_directories(Root() + "/sys/sys/dev/block");
    std::filesystem::create_directory_symlink("../../devices/usb1/block/sdb/sdb1", Root() + "/sys/sys/dev/block/8:17");
    Write("/here.rtf");
    std::filesystem::create_directories(Root() + "/dir");

    TFileList files(TFileList::kFiles);
    for (const std::string& p : {"/here.rtf", "/gone.rtf", "/dir"})
        files.AddWide(W(p));
    files.RemoveMissing();
    EXPECT_EQ(Items(files), (std::vector<std::u16string>{W("/here.rtf")}));

    TFileList folders(TFileList::kFolders);
    for (const std::string& p : {"/dir/", "/gone/", "/media/STICK/out/"})
        folders.AddWide(W(p));
    folders.RemoveMissing();
    EXPECT_EQ(Items(folders), (std::vector<std::u16string>{W("/dir/"), W("/media/STICK/out/")}));
}

}  // namespace
