// The hand-over between running instances of the program.
//
// Each running instance listens on a socket of its own in "instances/" of the private
// temporary folder (mode 0700, this user's). A request is one frame {code, UTF-8 path}, the
// answer a 32-bit integer; each connection carries one request. Both ends check that the peer
// runs as this user; a frame is bounded, and a peer that does not answer within the time-out
// counts as absent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr std::size_t kMaxInstancePathBytes = 64 * 1024;
inline constexpr int kInstanceTimeoutMs = 5000;

// The folder of the sockets, made when missing; empty when it cannot be had.
std::string InstanceSocketFolder();
// The sockets of running instances, oldest first. Sockets whose process is gone are removed.
std::vector<std::string> RunningInstanceSockets();
// Sends one request and waits for the answer; false when the socket cannot be reached, the
// peer is another user or does not answer in time (a timeout of 0 waits without limit).
bool SendInstanceRequest(const std::string& socket, int code, const std::string& path, std::int32_t& answer,
                         int timeoutMs = kInstanceTimeoutMs);

// One instance's listening end. Connections are accepted and their frames read on a thread of
// its own; each complete request is queued and `arrived` is called on that thread. The owner
// answers queued requests on its own thread with ServePending.
class TInstanceListener {
public:
    using Handler = std::function<std::int32_t(int code, const std::string& path)>;
    TInstanceListener() = default;
    ~TInstanceListener() { Close(); }
    TInstanceListener(const TInstanceListener&) = delete;
    TInstanceListener& operator=(const TInstanceListener&) = delete;

    bool Open(std::function<void()> arrived);
    // Stops the thread, answers nothing more and removes the socket (and the folder when it
    // holds no other).
    void Close();
    bool IsOpen() const { return listenFd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Answers every queued request through the handler; returns how many were answered.
    int ServePending(const Handler& handler);

private:
    struct Request {
        int fd;
        int code;
        std::string path;
    };
    void Run();
    void ReadRequest(int fd);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::string path_;
    std::function<void()> arrived_;
    std::mutex mutex_;
    std::deque<Request> queue_;
    std::thread thread_;
};

}  // namespace platform
