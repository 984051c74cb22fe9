/*
 * Checks how a newly started copy passes the files of its command line to one already running. The
 * table test calls AnswerHandOver directly on a fake target, without a listener. The fixture tests
 * go the whole way: a parsed line enters HandOverToRunningInstance, its requests reach listeners
 * opened in this same process, and their callbacks answer through AnswerHandOver. A false result
 * means that this copy starts normally and opens the files in ownFiles itself.
 */
#include "shell/startup/HandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "framework/Utf8.h"
#include "platform/Instances.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "shell/documents/DocDisp.h"
#include "shell/startup/CommandLine.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// A running instance as the requests see it; records what it was asked to do.
struct FakeInstance : THandOverTarget {
    bool refuses = false, enabled = true, drag = false, minimized = false, noSettings = false;
    int documents = 0;
    std::vector<std::string> log;
    std::vector<std::u16string> opened;
    // Guards the target while a listener callback uses it. The tests read log and opened without
    // it, after the hand-over has returned.
    std::mutex mutex;

    bool RefusesAll() override { return refuses; }
    bool MainWindowEnabled() override { return enabled; }
    int OpenDocumentCount() override { return documents; }
    bool ActiveDocumentInMouseDrag() override { return drag; }
    bool Minimized() override { return minimized; }
    void RestoreToFront() override {
        log.push_back("restore");
        minimized = false;
    }
    void Minimize() override {
        log.push_back("minimize");
        minimized = true;
    }
    bool RunsWithoutSettings() override { return noSettings; }
    bool OpenFile(const std::u16string& path) override {
        log.push_back("open");
        opened.push_back(path);
        ++documents;
        return !path.ends_with(u"missing.rtf");
    }
    void PrintAndCloseActive() override {
        log.push_back("print+close");
        --documents;
    }
};

TEST(HandOverAnswers, EachCodeAndItsRefusals) {
    struct Row {
        const char* name;
        void (*setUp)(FakeInstance&);
        int code;
        const char16_t* path;
        std::int32_t answer;
        std::vector<std::string> log;
    };
    // The limit lies at 100 open documents: 99 still answers 1, 100 answers 0. A failed open still
    // brings the window to the front, but printing is left out: the log ends at "restore" and the
    // answer is 0.
    const Row rows[] = {
        {"may open", [](FakeInstance&) {}, kHandOverMayOpen, u"", 1, {}},
        {"modal dialog", [](FakeInstance& f) { f.enabled = false; }, kHandOverMayOpen, u"", 0, {}},
        {"99 documents", [](FakeInstance& f) { f.documents = 99; }, kHandOverMayOpen, u"", 1, {}},
        {"100 documents", [](FakeInstance& f) { f.documents = 100; }, kHandOverMayOpen, u"", 0, {}},
        {"mouse drag", [](FakeInstance& f) { f.drag = true; }, kHandOverMayOpen, u"", 0, {}},
        {"printing instance", [](FakeInstance& f) { f.refuses = true; }, kHandOverMayOpen, u"", 0, {}},
        {"refused open", [](FakeInstance& f) { f.refuses = true; }, kHandOverOpen, u"/a.rtf", 0, {}},
        {"open", [](FakeInstance&) {}, kHandOverOpen, u"/a.rtf", 1, {"open", "restore"}},
        {"print", [](FakeInstance&) {}, kHandOverOpenPrintClose, u"/a.rtf", 1, {"open", "restore", "print+close"}},
        {"print fails to open", [](FakeInstance&) {}, kHandOverOpenPrintClose, u"/missing.rtf", 0, {"open", "restore"}},
        {"no path", [](FakeInstance&) {}, kHandOverOpen, u"", 0, {}},
        {"minimised?", [](FakeInstance& f) { f.minimized = true; }, kHandOverIsMinimized, u"", 1, {}},
        {"minimise", [](FakeInstance&) {}, kHandOverMinimize, u"", 0, {"minimize"}},
        {"factory settings", [](FakeInstance& f) { f.noSettings = true; }, kHandOverFactorySettings, u"", 1, {}},
        {"unknown code", [](FakeInstance&) {}, 7, u"/a.rtf", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeInstance instance;
        row.setUp(instance);
        EXPECT_EQ(AnswerHandOver(instance, row.code, row.path), row.answer);
        EXPECT_EQ(instance.log, row.log);
    }
}

// Running instances inside this process, each answering on its listener's thread, in a
// private runtime folder.
class HandOver : public ::testing::Test {
protected:
    struct Instance {
        FakeInstance target;
        platform::TInstanceListener listener;
        std::atomic<int> requests{0};
        // With a limit, the instance stops answering once it opened that many files.
        std::size_t openLimit = SIZE_MAX;
        std::atomic<bool> silent{false};
        void Open() {
            ASSERT_TRUE(listener.Open([this] {
                {
                    // The inner block gives up the lock before ServePending, whose handler takes
                    // it again; std::mutex is not recursive, so keeping it would deadlock.
                    std::lock_guard lock(target.mutex);
                    // Returning here leaves the request unanswered, so the caller sees a copy that
                    // hangs.
                    if (target.opened.size() >= openLimit) {
                        silent = true;
                        silent.notify_all();
                        return;
                    }
                }
                listener.ServePending([this](int code, const std::string& path) {
                    ++requests;
                    std::lock_guard lock(target.mutex);
                    return AnswerHandOver(target, code, Utf8ToWide(path));
                });
            }));
        }
    };
    // The parsed line is state of the whole process and must not reach the next test.
    ~HandOver() override { ResetCommandLine(); }
    const TCommandLineState& Line(const std::vector<std::u16string>& arguments) {
        return ParseCommandLine(arguments, 1024, 96);
    }
    bool HandOverLine(const std::vector<std::u16string>& arguments) {
        return HandOverToRunningInstance(Line(arguments), ownFiles);
    }

    std::vector<std::u16string> ownFiles;

    // Declared before the two variables, because their initialisers read its path and members are
    // built in order of declaration.
    TempFolder root;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", root.Path().string()};
    ScopedEnv tmp{"TMPDIR", root.Path().string()};
};

TEST_F(HandOver, TwoDocumentsOpenInTheRunningInstance) {
    Instance first;
    first.Open();
    std::u16string longPath = u"/docs/a folder/";
    // The prefix has 15 characters, so 581 é and the extension make 600 in all. In UTF-8 that is
    // 581 * 2 + 19 = 1181 bytes, which must arrive uncut.
    longPath.append(600 - longPath.size() - 4, u'é');
    longPath += u".rtf";
    EXPECT_TRUE(HandOverLine({u"/docs/one.rtf", longPath}));
    EXPECT_EQ(first.target.opened, (std::vector<std::u16string>{u"/docs/one.rtf", longPath}));
    // An open request logs "open" and then "restore", so the first "restore" comes from a separate
    // request sent before the files.
    EXPECT_EQ(first.target.log, (std::vector<std::string>{"restore", "open", "restore", "open", "restore"}));
    EXPECT_TRUE(ownFiles.empty());
    EXPECT_EQ(CountRunningInstances(), 1);
    EXPECT_FALSE(FindRunningInstance(0).empty());
}

TEST_F(HandOver, CasesThatStartNormally) {
    struct Row {
        const char* name;
        std::vector<std::u16string> arguments;
        void (*setUp)(FakeInstance&);
    };
    const Row rows[] = {
        {"modal dialog", {u"/d/a.rtf", u"/d/b.rtf"}, [](FakeInstance& f) { f.enabled = false; }},
        {"100 documents", {u"/d/a.rtf"}, [](FakeInstance& f) { f.documents = 100; }},
        {"running instance prints", {u"/d/a.rtf"}, [](FakeInstance& f) { f.refuses = true; }},
        {"document project", {u"/d/a.rtf", u"/d/p.QLPJ"}, [](FakeInstance&) {}},
        {"no files", {u"-n"}, [](FakeInstance&) {}},
        {"print to a named printer", {u"-pt", u"/d/a.rtf", u"prn"}, [](FakeInstance&) {}},
        {"print without the dialog", {u"-p", u"/d/a.rtf", u"-npd"}, [](FakeInstance&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Instance first;
        row.setUp(first.target);
        first.Open();
        EXPECT_FALSE(HandOverLine(row.arguments));
        EXPECT_TRUE(first.target.opened.empty());
        // ownFiles is not cleared between rows, so the comparison also shows that each call
        // replaces what the last one left.
        EXPECT_EQ(ownFiles, CommandLineState().files);
    }
    // With no instance at all.
    EXPECT_FALSE(HandOverLine({u"/d/a.rtf"}));
}

TEST_F(HandOver, PrintingIntoAMinimisedInstanceLeavesItMinimised) {
    Instance first;
    first.target.minimized = true;
    first.Open();
    EXPECT_TRUE(HandOverLine({u"-p", u"/d/a.rtf", u"/d/b.rtf"}));
    // Whether the window is minimised has to be asked before the first restore, as RestoreToFront
    // clears that state. The window is put back once, after the last file.
    EXPECT_EQ(first.target.log, (std::vector<std::string>{"restore", "open", "restore", "print+close", "open",
                                                          "restore", "print+close", "minimize"}));
    EXPECT_TRUE(first.target.minimized);
}

TEST_F(HandOver, TheFirstInstanceThatAcceptsGetsTheFiles) {
    Instance busy, ready;
    busy.target.enabled = false;
    busy.Open();
    ready.Open();
    // The result holds in either order of asking: busy answers 0 to the question whether it may
    // open files.
    EXPECT_TRUE(HandOverLine({u"/d/a.rtf"}));
    EXPECT_TRUE(busy.target.opened.empty());
    EXPECT_EQ(ready.target.opened, std::vector<std::u16string>{u"/d/a.rtf"});
    EXPECT_EQ(CountRunningInstances(), 2);
    // Only an instance without settings counts for kind 3.
    EXPECT_TRUE(FindRunningInstance(3).empty());
    ready.target.noSettings = true;
    EXPECT_EQ(FindRunningInstance(3), ready.listener.Path());
}

TEST_F(HandOver, ASilentInstanceLeadsToANormalStart) {
    platform::TInstanceListener silent;  // queues requests, never answers
    ASSERT_TRUE(silent.Open(nullptr));
    // Sets the wait to 300 ms for this test. The checks before the old value returns are EXPECT,
    // which do not leave the function, so it comes back even after a failure.
    const int wait = std::exchange(HandOverQuestionTimeoutMs, 300);
    EXPECT_FALSE(HandOverLine({u"/d/a.rtf"}));
    HandOverQuestionTimeoutMs = wait;
    EXPECT_EQ(ownFiles, std::vector<std::u16string>{u"/d/a.rtf"});
}

TEST_F(HandOver, FilesLeftWhenTheInstanceGoesSilentMidwayOpenHere) {
    Instance first;
    first.openLimit = 1;
    first.Open();
    // The running copy ends while the second file waits for its answer.
    std::thread ending([&first] {
        first.silent.wait(false);
        first.listener.Close();
    });
    EXPECT_FALSE(HandOverLine({u"/d/a.rtf", u"/d/b.rtf", u"/d/c.rtf"}));
    ending.join();
    EXPECT_EQ(first.target.opened, std::vector<std::u16string>{u"/d/a.rtf"});
    // The unanswered b.rtf comes back together with c.rtf; a.rtf is open in the other instance and
    // must not be opened twice.
    EXPECT_EQ(ownFiles, (std::vector<std::u16string>{u"/d/b.rtf", u"/d/c.rtf"}));
}

}  // namespace
