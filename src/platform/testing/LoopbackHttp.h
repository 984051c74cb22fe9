// A one-thread HTTP server on 127.0.0.1 for tests of code that downloads: every connection gets
// the same canned response (after an optional delay), then the connection is closed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class LoopbackHttpServer {
public:
    // response: the whole reply, head and body, sent as it stands.
    explicit LoopbackHttpServer(std::string response, int delayMs = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    int Requests() const { return requests_; }
    // The head of the last request received.
    std::string LastRequest() const;

    // A reply with status 200, the content type and the body.
    static std::string Reply(const std::string& contentType, const std::string& body);

private:
    void Serve();
    int listener_ = -1;
    int port_ = 0;
    std::string response_;
    int delayMs_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::string lastRequest_;
    mutable std::mutex lock_;
    std::thread thread_;
};

}  // namespace testing_support
