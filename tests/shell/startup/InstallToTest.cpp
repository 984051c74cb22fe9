// Installing a copy elsewhere: the pair lists of both directions, the target's normal form, the
// worker's question relayed to the main thread, and the launchers and log of an install on the
// computer.
#include "shell/startup/InstallTo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../../framework/ShownMainForm.h"
#include "../ProgramWorld.h"
#include "framework/forms/DlgButtons.h"
#include "framework/testing/DialogDriver.h"
#include "shell/folders/DriveChooser.h"
#include "shell/startup/FileAssociations.h"
#include "platform/Dialogs.h"

namespace {

namespace fs = std::filesystem;

// Works in the file tree of ProgramWorld: Write, Exists and W take paths that begin at the test's
// root, and W gives the full wide path.
class InstallToTest : public ProgramWorld {
protected:
    // Relative forms of the pairs (the root taken off), "source > target".
    std::vector<std::string> Relative(const TCopyPairs& pairs) {
        // Sources and targets are parallel lists, joined by index. Each path has to lie below the
        // root, since its length is cut off unchecked.
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < pairs.sources.size(); ++i)
            lines.push_back(WideToUtf8(pairs.sources[i]).substr(Root().size()) + " > " +
                            WideToUtf8(pairs.targets[i]).substr(Root().size()));
        return lines;
    }
    TInstallFolders Folders() {
        // In the pair lists the first folder supplies quillora, the second is walked for the
        // user's files, the third supplies qlr.dat, and the last is the target.
        return {W("/prog/"), W("/files/"), W("/data/"), W("/usb/Quillora/")};
    }
};

TEST_F(InstallToTest, PairListsOfBothDirections) {
    Write("/files/Templates/Normal.rtf");
    fs::create_directories(Root() + "/files/Clip Library/Empty");
    Write("/files/.hidden");
    fs::create_directory_symlink(Root() + "/files", Root() + "/files/Templates/loop");  // never walked
    // The files under /prog and /data were not created, so the list is built without checking that
    // they exist. An empty folder gets a pair of its own, with a slash at the end of both sides,
    // and a link counts as one entry. The temporary settings file takes the name Quillora.ini on
    // the drive.
    EXPECT_EQ(Relative(RemovableDrivePairs(Folders(), W("/tmp/s.ini"))),
              (std::vector<std::string>{
                  "/prog/quillora > /usb/Quillora/quillora",
                  "/prog/Hyphenation.dat > /usb/Quillora/Hyphenation.dat",
                  "/prog/License.txt > /usb/Quillora/License.txt",
                  "/files/Clip Library/Empty/ > /usb/Quillora/Clip Library/Empty/",
                  "/files/Templates/Normal.rtf > /usb/Quillora/Templates/Normal.rtf",
                  "/files/Templates/loop > /usb/Quillora/Templates/loop",
                  "/files/.hidden > /usb/Quillora/.hidden",
                  "/data/qlr.dat > /usb/Quillora/qlr.dat",
                  "/tmp/s.ini > /usb/Quillora/Quillora.ini",
              }));

    // From a portable copy: its own files and settings stay behind.
    for (const char* name : {"quillora", "Quillora.ini", "qlr.dat", "Hyphenation.dat", "License.txt", "x.TMP",
                             "Default Table.rtf"})
        Write(std::string("/port/") + name);
    Write("/port/Templates/Normal.rtf");
    // One folder plays all three sources here, so the walk for the user's files also meets the
    // program's own. Those go to bin, share/quillora and the settings folder instead of the
    // documents; Quillora.ini, License.txt and x.TMP appear in no pair.
    TInstallFolders portable{W("/port/"), W("/port/"), W("/port/"), W("/opt/quillora/")};
    EXPECT_EQ(Relative(ComputerPairs(portable, W("/docs/Quillora/"), W("/cfg/Quillora/"))),
              (std::vector<std::string>{
                  "/port/Default Table.rtf > /docs/Quillora/Default Table.rtf",
                  "/port/Templates/Normal.rtf > /docs/Quillora/Templates/Normal.rtf",
                  "/port/quillora > /opt/quillora/bin/quillora",
                  "/port/Hyphenation.dat > /opt/quillora/share/quillora/Hyphenation.dat",
                  "/port/qlr.dat > /cfg/Quillora/qlr.dat",
              }));
}

// The hyphenation, spellcheck and help folders sit beside "Hyphenation.dat" in every layout: the
// one folder of a portable copy, "share/quillora" of an install on the computer.
TEST_F(InstallToTest, DataFoldersFollowTheLayoutOfEachCopy) {
    for (const char* file : {"/share/quillora/Hyphenation.dat", "/share/quillora/hyphenation/hyph_en.dic",
                             "/share/quillora/spellcheck/en_GB.aff", "/share/quillora/help/en/help/index.htm",
                             "/port/hyphenation/hyph_de.dic", "/port/spellcheck/de.dic",
                             "/port/help/en/help/_tabs.htm", "/port/Templates/Normal.rtf"})
        Write(file);
    TInstallFolders installed = Folders();
    // Given without a slash at the end, yet the expected pairs have one. The program itself still
    // comes from /prog.
    installed.data = W("/share/quillora");
    const std::vector<std::string> toDrive = Relative(RemovableDrivePairs(installed, W("/tmp/s.ini")));
    // Compares the first six pairs: the program, two single files, then the contents of the three
    // data folders.
    EXPECT_EQ(std::vector<std::string>(toDrive.begin(), toDrive.begin() + 6),
              (std::vector<std::string>{
                  "/prog/quillora > /usb/Quillora/quillora",
                  "/share/quillora/Hyphenation.dat > /usb/Quillora/Hyphenation.dat",
                  "/share/quillora/License.txt > /usb/Quillora/License.txt",
                  "/share/quillora/hyphenation/hyph_en.dic > /usb/Quillora/hyphenation/hyph_en.dic",
                  "/share/quillora/spellcheck/en_GB.aff > /usb/Quillora/spellcheck/en_GB.aff",
                  "/share/quillora/help/en/help/index.htm > /usb/Quillora/help/en/help/index.htm",
              }));

    TInstallFolders portable{W("/port/"), W("/port/"), W("/port/"), W("/opt/quillora/")};
    const std::vector<std::string> toComputer = Relative(ComputerPairs(portable, W("/docs/Quillora/"), W("/cfg/")));
    // Looked up anywhere in the list, so their order is free. The last pair shows that other
    // folders still go to the documents.
    for (const char* pair : {"/port/hyphenation/hyph_de.dic > /opt/quillora/share/quillora/hyphenation/hyph_de.dic",
                             "/port/spellcheck/de.dic > /opt/quillora/share/quillora/spellcheck/de.dic",
                             "/port/help/en/help/_tabs.htm > /opt/quillora/share/quillora/help/en/help/_tabs.htm",
                             "/port/Templates/Normal.rtf > /docs/Quillora/Templates/Normal.rtf"})
        EXPECT_NE(std::find(toComputer.begin(), toComputer.end(), pair), toComputer.end()) << pair;
}

TEST_F(InstallToTest, TargetsTakeTheirNormalForm) {
    TTargetRules rules;
    rules.chosenDrive = W("/usb/");
    rules.toRemovable = true;
    rules.programsFolder = W("/home/.local/opt");
    // Stands in for the mount table. The second test catches a drive root typed without its slash:
    // "/usb" plus "/" equals "/usb/". The slash in the prefix also keeps /usb2 from passing as
    // /usb. Everything else lies on "/".
    rules.driveOf = [this](const std::u16string& path) {
        for (const char* drive : {"/usb/", "/usb2/"})
            if (path.rfind(W(drive), 0) == 0 || path + u"/" == W(drive))
                return W(drive);
        return std::u16string(u"/");
    };
    // Copied, so that the next lambda holds its own function and does not refer back to rules.
    const auto driveOf = rules.driveOf;
    rules.isRemovable = [driveOf](const std::u16string& path) { return driveOf(path) != u"/"; };
    const struct {
        std::u16string typed;
        std::u16string expected;
    } cases[] = {
        {W("/usb"), W("/usb/Quillora")},  // a drive root
        {W("/usb/"), W("/usb/Quillora")},
        {u"  " + W("/usb2/Apps/Q") + u"  ", W("/usb2/Apps/Q")},  // trimmed, kept on its removable drive
        {u"/srv/Portable", W("/usb/srv/Portable")},             // moved from the fixed disk
    };
    // A drive root gets a Quillora folder, because files should not be spread over the root
    // itself. A path on the fixed disk keeps its folders but changes drive: "/srv/Portable" loses
    // its "/" and goes behind "/usb/".
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeInstallTarget(c.typed, rules), c.expected) << WideToUtf8(c.typed);
    EXPECT_EQ(NormalizeInstallTarget(u"Apps", rules), W("/usb/Apps"));
    rules.toRemovable = false;
    rules.chosenDrive = u"/";
    EXPECT_EQ(NormalizeInstallTarget(W("/home/.local/opt/"), rules), W("/home/.local/opt/quillora"));
    // The same move in the other direction: with "/" chosen, the "/usb/" part is taken off and
    // Apps remains below "/".
    EXPECT_EQ(NormalizeInstallTarget(W("/usb/Apps"), rules), u"/Apps");
}

TEST_F(InstallToTest, FailedCopyAsksThroughTheMainThreadAndAbortKeepsCopiedFiles) {
    Write("/src/a", "A");
    Write("/src/b", "B");
    Write("/src/c", "C");
    Write("/blocked");  // a file where a folder would have to be
    TCopyPairs pairs;
    // A target that ends with a slash is a folder and the file keeps its name, giving /out/a;
    // without the slash, as in /blocked/b, it is the full name.
    pairs.AddCopy(W("/src/a"), W("/out/"));
    pairs.AddCopy(W("/src/missing"), W("/out/"));  // skipped without a word
    pairs.AddCopy(W("/src/b"), W("/blocked/b"));
    pairs.AddCopy(W("/src/c"), W("/out/"));
    for (const int finalAnswer : {IDIGNORE, IDABORT}) {
        // Otherwise the copies of the first round would satisfy the checks of the second.
        fs::remove_all(Root() + "/out");
        // Declared before the worker, which keeps using it by reference, so it is destroyed after
        // it.
        TInstallThreadStatus status;
        TInstallThread worker(pairs, status);
        worker.Start();
        std::vector<std::u16string> asked;
        int answers = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (status.State != InstallState::Done && status.State != InstallState::Failed &&
               std::chrono::steady_clock::now() < deadline) {
            // Called on every turn, but it asks only while a question is pending: many turns lead
            // to just two questions. The loop has to keep running, as the worker waits for the
            // answer.
            AnswerInstallQuestion(status, [&](const std::u16string& message, int, int buttons) {
                EXPECT_EQ(buttons, kAbortRetryIgnore);
                EXPECT_EQ(status.State, InstallState::Paused);  // the worker waits meanwhile
                asked.push_back(message);
                // The first answer is Retry, which fails again and leads to the same question; the
                // second decides whether the list goes on or stops.
                return ++answers == 1 ? IDRETRY : finalAnswer;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        worker.Wait();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], u"Error writing file \"" + W("/blocked/b") + u"\".");
        EXPECT_TRUE(Exists("/out/a"));
        if (finalAnswer == IDIGNORE) {
            EXPECT_EQ(status.State, InstallState::Done);
            // Counts the pairs dealt with, not the files written: the missing source and the
            // ignored failure are included, though only a and c were copied.
            EXPECT_EQ(status.Copied, 4u);
            EXPECT_TRUE(Exists("/out/c"));
        } else {
            EXPECT_EQ(status.State, InstallState::Failed);
            EXPECT_FALSE(Exists("/out/c"));
        }
    }
}

TEST_F(InstallToTest, LaunchersValidateAndTheLogHasEachLineOnce) {
    const std::u16string install = W("/opt/my quillora/");
    fs::create_directories(Root() + "/opt/my quillora");
    // The second run rewrites the same launchers, which must add nothing to the log. The blank in
    // the folder name tests the quoting of the commands.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(WriteComputerLaunchers(install, W("/apps"), W("/Desktop")));
    for (const char* launcher : {"/apps/quillora.desktop", "/Desktop/quillora.desktop"}) {
        const std::string command = "desktop-file-validate '" + Root() + launcher + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << launcher;
    }
    const std::string log = testing_support::ReadFile(Root() + "/opt/my quillora/Install.log");
    const std::string top = Root() + "/opt/my quillora/";
    // The order is part of the format: the launchers come first, and each "Made Dir" line stands
    // before the files inside that folder.
    EXPECT_EQ(log, "File Copy: " + Root() + "/apps/quillora.desktop\nFile Copy: " + Root() +
                       "/Desktop/quillora.desktop\nMade Dir: " + top + "bin/\nFile Copy: " + top +
                       "bin/quillora\nMade Dir: " + top + "share/\nMade Dir: " + top + "share/quillora/\nFile Copy: " +
                       top + "share/quillora/Hyphenation.dat\n");
    // The launcher is the desktop entry of an install by cmake, with the uninstaller added.
    const std::string launcher = testing_support::ReadFile(Root() + "/apps/quillora.desktop");
    std::string entry = DesktopEntryText(top + "bin/quillora");
    // An ASSERT, since replace would throw if the text were not found.
    ASSERT_NE(entry.find("\nActions=Print;\n"), std::string::npos);
    // 16 is the length of the replaced text, including both line ends.
    entry.replace(entry.find("\nActions=Print;\n"), 16, "\nActions=Print;Uninstall;\n");
    EXPECT_EQ(launcher.rfind(entry, 0), 0u) << launcher;
    EXPECT_NE(launcher.find("\n[Desktop Action Uninstall]\nName=Uninstall Quillora\nExec="), std::string::npos);
    // The arguments stay separate strings, so the blank in the program's path needs no quotes.
    EXPECT_EQ(SettingsTakeOverArguments(install, u"/tmp/s.ini"),
              (std::vector<std::string>{Root() + "/opt/my quillora/bin/quillora", "-lsi", "-sfn", "/tmp/s.ini", "-ssr", "-sd"}));
}

}  // namespace

namespace {

// Adds a shown main form to the file tree. The form is opened after the tree is ready and closed
// before it goes away.
class InstallWizardTest : public InstallToTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        InstallToTest::SetUp();
        ShowMainForm();
    }
    void TearDown() override {
        CloseMainForm();
        InstallToTest::TearDown();
    }
    // Builds a small copy of the system's mount information and points the platform code at it.
    // The device number 8:17 links the mount line with the "removable" file, which holds 1. That
    // file exists in both cases; without the mount line there is no drive to offer. Calling this
    // again with true plugs the stick in.
    void Mounts(bool stick) {
        const std::string sys = Root() + "/sys";
        std::string lines = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
        if (stick)
            lines += "23 1 8:17 / " + Root() + "/stick rw - vfat /dev/sdb1 rw\n";
        fs::create_directories(sys + "/proc/self");
        testing_support::WriteFile(sys + "/proc/self/mountinfo", lines);
        fs::create_directories(sys + "/sys/dev/block/8:17");
        testing_support::WriteFile(sys + "/sys/dev/block/8:17/removable", "1\n");
        fs::create_directories(Root() + "/stick/Apps");
        platform::SetSystemInfoRoot(sys);
    }
};

TEST_F(InstallWizardTest, DestinationPageWaitsForARemovableDriveAndNormalizesTheTarget) {
    Mounts(false);
    testing_support::DialogDriver driver;
    // Registered before the wizard starts, because RunInstallWizard blocks until its dialog
    // closes; these steps run while it is open.
    driver.OnModal("Install to Removable Drive", [this](testing_support::FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("DestLbl"));
        f.Click("NextBtn");
        EXPECT_FALSE(f.IsVisible("NextBtn"));
        EXPECT_EQ(f.ReadText("DestLbl"), u"\r\rPlease connect a removable drive to your computer.");
        EXPECT_FALSE(f.IsVisible("DestDirLstBx"));
        auto* form = dynamic_cast<TInstallToForm*>(f.Form());
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->ButtonRow->Button(dbOk)->Enabled);
        // A drive is plugged in: the watch selects it and the page offers it.
        Mounts(true);
        // Called directly, so the test need not wait for the form to notice the drive.
        form->DriveWatch();
        EXPECT_TRUE(f.IsVisible("DestDirLstBx"));
        EXPECT_TRUE(form->ButtonRow->Button(dbOk)->Enabled);
        EXPECT_EQ(form->DestDirCmbBx->Drive, W("/stick/"));
        // The chosen drive is a root, so the proposed target gets the Quillora folder, as in the
        // normal form tested above.
        EXPECT_EQ(f.ReadText("DestDirEdt"), W("/stick/Quillora"));
        f.PressCancel();
    });
    // Cancelling the dialog makes the wizard return false.
    EXPECT_FALSE(RunInstallWizard());
}

}  // namespace
