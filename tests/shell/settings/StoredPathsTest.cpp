/*
 * Covers two things: writing paths in a form that survives a move, and settling at program start a
 * request to change the user's files folder. A path in that folder is stored with a leading %, one
 * elsewhere on a portable copy's drive with %%, and others unchanged; decoding fills in the folder
 * or drive of the moment. The start-up tests pass callbacks for the question and the copying, then
 * check the folder in use.
 */
#include "shell/settings/StoredPaths.h"

#include <gtest/gtest.h>

#include "../ProgramWorld.h"
#include "shell/SysData.h"

namespace {

using StoredPaths = ProgramWorld;

TEST_F(StoredPaths, UserFilesFormFollowsAMovedFolder) {
    std::filesystem::create_directories(Root() + "/F");
    SetUserFilesFolder(W("/F"));
    EXPECT_EQ(EncodeStoredPath(W("/F/Templates/a.rtf")), u"%Templates/a.rtf");
    // /Fx begins with the same letters as /F but is another folder, so the match has to end at a
    // separator.
    EXPECT_EQ(EncodeStoredPath(W("/Fx/a.rtf")), W("/Fx/a.rtf"));
    EXPECT_EQ(EncodeStoredPath(W("/f/Templates/a.rtf")), W("/f/Templates/a.rtf"));  // case counts
    EXPECT_EQ(DecodeStoredPath(u"%Templates/a.rtf"), W("/F/Templates/a.rtf"));

    std::filesystem::create_directories(Root() + "/G");
    SetUserFilesFolder(W("/G"));
    EXPECT_EQ(DecodeStoredPath(u"%Templates/a.rtf"), W("/G/Templates/a.rtf"));
    EXPECT_EQ(DecodeStoredPath(u"/plain/a.rtf"), u"/plain/a.rtf");
}

TEST_F(StoredPaths, PortableFormDecodesUnderAnotherMount) {
    MountAt("/media/OLD /media/NEW");
    SetProgramLocation(W("/media/OLD/Quillora/"), true);
    EXPECT_EQ(ProgramDrive(), W("/media/OLD"));
    EXPECT_EQ(EncodeStoredPath(W("/media/OLD/Docs/a.rtf")), u"%%/Docs/a.rtf");
    // The user's files folder wins over the drive: the % form is used, not
    // %%/Quillora/Clips/c.rtf.
    EXPECT_EQ(EncodeStoredPath(W("/media/OLD/Quillora/Clips/c.rtf")), u"%Clips/c.rtf");
    EXPECT_EQ(EncodeStoredPath(W("/media/NEW/Docs/a.rtf")), W("/media/NEW/Docs/a.rtf"));
    SuspendPortablePathForm(true);  // writing the settings of a copy installed on the computer
    EXPECT_EQ(EncodeStoredPath(W("/media/OLD/Docs/a.rtf")), W("/media/OLD/Docs/a.rtf"));

    SetProgramLocation(W("/media/NEW/Quillora/"), true);
    // The mount point comes from the program's present location, so the text stored under OLD now
    // leads to NEW.
    EXPECT_EQ(DecodeStoredPath(u"%%/Docs/a.rtf"), W("/media/NEW/Docs/a.rtf"));
}

TEST_F(StoredPaths, PortableDriveFixFindsTheFileOnTheNewMount) {
    MountAt("/media/NEW");
    SetProgramLocation(W("/media/NEW/Quillora/"), true);
    Write("/media/NEW/Notes/b.rtf");
    std::u16string path = W("/media/OLD/Notes/b.rtf");
    // The drive is swapped because a file exists at the same place on the mount the program runs
    // from.
    FixPortableDrive(path);
    EXPECT_EQ(path, W("/media/NEW/Notes/b.rtf"));

    std::u16string folder = W("/media/OLD/Notes");  // folders are never fixed
    FixPortableDrive(folder);
    EXPECT_EQ(folder, W("/media/OLD/Notes"));
    std::u16string missing = W("/media/OLD/Notes/none.rtf");
    FixPortableDrive(missing);
    EXPECT_EQ(missing, W("/media/OLD/Notes/none.rtf"));
}

TEST_F(StoredPaths, FolderChangeRequestIsAlwaysSettled) {
    struct Row {
        const char* name;
        bool currentHasFiles;
        bool otherInstance;
        bool answerOk;
        int action;
        bool expectAsked;
        bool expectMoved;     // the new folder is in use afterwards
        bool expectCopyCall;
    };
    const Row rows[] = {
        {"empty current: recorded at once", false, false, false, 0, false, true, false},
        {"files, moved", true, false, true, 2, true, true, true},
        {"files, ignored", true, false, true, 0, true, true, false},
        {"cancelled", true, false, false, 2, true, false, false},
        {"another instance runs", true, true, true, 2, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty current folder, so a file left by an earlier row cannot
        // raise the question.
        std::filesystem::remove_all(Root() + "/cur");
        std::filesystem::create_directories(Root() + "/cur");
        if (row.currentHasFiles)
            Write("/cur/a.rtf");
        TSysData data(W("/qlr.dat"));
        data.SetValue(kSysDataUserFilesFolder, WideToUtf8(W("/cur")));
        // A request is pending while this entry differs from the folder in use.
        data.SetValue(kSysDataRequestedUserFiles, WideToUtf8(W("/new")));
        bool asked = false, copied = false;
        auto ask = [&](int& action, bool& overwrite) {
            asked = true;
            EXPECT_EQ(action, 2);
            EXPECT_TRUE(overwrite);
            action = row.action;
            return row.answerOk;
        };
        // Reports success without copying; what counts here is whether it is called and with which
        // arguments.
        auto copy = [&](const std::u16string& from, const std::u16string& to, bool, bool move) {
            copied = true;
            EXPECT_EQ(from, W("/cur"));
            EXPECT_EQ(to, W("/new"));
            EXPECT_EQ(move, row.action == 2);
            return true;
        };
        ChangeUserFilesFolderAtStart(data, false, row.otherInstance, ask, copy);
        EXPECT_EQ(asked, row.expectAsked);
        EXPECT_EQ(copied, row.expectCopyCall);
        std::u16string inUse = row.expectMoved ? W("/new") : W("/cur");
        EXPECT_EQ(UserFilesFolder(), inUse);
        TSysData saved(W("/qlr.dat"));
        saved.Load();
        EXPECT_EQ(saved.GetValue(kSysDataUserFilesFolder), WideToUtf8(inUse));
        // Both entries end up equal whatever the outcome, even when another instance blocks the
        // change, so no request is left pending for the next start.
        EXPECT_EQ(saved.GetValue(kSysDataRequestedUserFiles), WideToUtf8(inUse));
    }
}

TEST_F(StoredPaths, NoPendingRequestAsksNothing) {
    TSysData data(W("/qlr.dat"));
    data.SetValue(kSysDataUserFilesFolder, "/same");
    data.SetValue(kSysDataRequestedUserFiles, "/same");
    bool asked = false;
    // With both entries equal neither callback is needed, so a null copy function can be passed.
    ChangeUserFilesFolderAtStart(
        data, false, false, [&](int&, bool&) { return asked = true; }, nullptr);
    EXPECT_FALSE(asked);
    EXPECT_EQ(UserFilesFolder(), u"/same");
}

}  // namespace
