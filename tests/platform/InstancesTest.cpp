#include "platform/Instances.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ChildProcess.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// A private runtime folder, so that only this test's instances are found.
class InstanceSockets : public ::testing::Test {
protected:
    TempFolder root;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", root.Path().string()};
    ScopedEnv tmp{"TMPDIR", root.Path().string()};
};

// A listener that answers on its own thread: code × 10 + the path's length.
struct EchoInstance {
    platform::TInstanceListener listener;
    std::atomic<int> requests{0};
    bool Open() {
        return listener.Open([this] {
            listener.ServePending([this](int code, const std::string& path) {
                ++requests;
                return static_cast<std::int32_t>(code * 10 + static_cast<int>(path.size()));
            });
        });
    }
};

TEST_F(InstanceSockets, ARequestFromAnotherProcessIsAnsweredWhole) {
    EchoInstance first;
    ASSERT_TRUE(first.Open());
    struct stat st;
    ASSERT_EQ(stat(platform::InstanceSocketFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(first.listener.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(platform::RunningInstanceSockets(), std::vector<std::string>{first.listener.Path()});

    // A path of 600 characters, with blanks and non-ASCII letters, from a second process.
    const std::string socket = first.listener.Path();
    std::string path = "/home/u/a folder/Überschrift ";
    path.append(600 - path.size(), 'x');
    const int code = test_child::RunInChild([&] {
        std::int32_t answer = 0;
        if (!platform::SendInstanceRequest(socket, 2, path, answer))
            return 1;
        return answer == static_cast<std::int32_t>(20 + path.size()) ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first.requests, 1);
}

TEST_F(InstanceSockets, OtherUsersAndBadFramesGetNoAnswer) {
    EchoInstance first;
    ASSERT_TRUE(first.Open());
    const std::string socket = first.listener.Path();
    if (geteuid() == 0) {
        const int code = test_child::RunInChild(
            [&] {
                std::int32_t answer = 0;
                return platform::SendInstanceRequest(socket, 1, "", answer, 1000) ? 1 : 0;
            },
            true);
        EXPECT_EQ(code, 0);
    }
    // A frame that claims more than the bound, and one of another protocol, are dropped.
    struct Bad {
        std::uint32_t magic, code, length;
    };
    for (const Bad bad : {Bad{0x51484F31, 2, 1u << 30}, Bad{0x12345678, 2, 0}}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, first.listener.Path().c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(fd, &bad, sizeof bad, 0), static_cast<ssize_t>(sizeof bad));
        std::int32_t answer = 0;
        EXPECT_LE(recv(fd, &answer, sizeof answer, 0), 0);  // closed unanswered
        close(fd);
    }
    EXPECT_EQ(first.requests, 0);
    // The listener still serves the next good request.
    std::int32_t answer = 0;
    EXPECT_TRUE(platform::SendInstanceRequest(socket, 6, "ab", answer));
    EXPECT_EQ(answer, 62);
}

TEST_F(InstanceSockets, GoneInstancesAreForgottenAndSilentOnesTimeOut) {
    // A socket left by a process that has ended is removed when instances are listed.
    const std::string folder = platform::InstanceSocketFolder();
    ASSERT_FALSE(folder.empty());
    const pid_t gone = [] {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
        return pid;
    }();
    const std::string stale = folder + std::to_string(gone) + "-0.sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    EXPECT_TRUE(platform::RunningInstanceSockets().empty());
    EXPECT_NE(access(stale.c_str(), F_OK), 0);

    // An instance that queues requests but never answers lets the sender go after the time-out.
    platform::TInstanceListener silent;
    ASSERT_TRUE(silent.Open(nullptr));
    std::int32_t answer = 0;
    EXPECT_FALSE(platform::SendInstanceRequest(silent.Path(), 1, "", answer, 300));
    // Closing drops what waits and removes the socket.
    const std::string path = silent.Path();
    silent.Close();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(platform::SendInstanceRequest(path, 1, "", answer, 300));
}

// Instances on another X display are not found: each display has its own folder, named
// after it with only safe characters.
TEST_F(InstanceSockets, EachDisplayHasItsOwnInstances) {
    std::string folder7, folder8;
    {
        ScopedEnv display{"DISPLAY", ":7"};
        folder7 = platform::InstanceSocketFolder();
        EchoInstance first;
        ASSERT_TRUE(first.Open());
        EXPECT_EQ(platform::RunningInstanceSockets().size(), 1u);
        ScopedEnv other{"DISPLAY", "host/../x:8.0"};
        folder8 = platform::InstanceSocketFolder();
        EXPECT_TRUE(platform::RunningInstanceSockets().empty());
    }
    EXPECT_EQ(folder7, root.Path().string() + "/quillora/instances-_7/");
    EXPECT_EQ(folder8, root.Path().string() + "/quillora/instances-host_.._x_8.0/");
}

}  // namespace
