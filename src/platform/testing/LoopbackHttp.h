// A one-thread HTTPS server on 127.0.0.1 for tests of code that downloads: every connection gets
// a canned response (after an optional delay), then the connection is closed. Its
// certificates come from the test authority in tests/platform/data/net; clients trust that
// authority only while a TrustLoopbackAuthority lives.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

enum class LoopbackCertificate {
    Trusted,    // for 127.0.0.1 and localhost, signed by the test authority
    WrongHost,  // signed by the test authority for another host name
    Untrusted,  // for 127.0.0.1, self-signed
};

class LoopbackHttpsServer {
public:
    // response: the whole reply, head and body, sent as it stands.
    explicit LoopbackHttpsServer(std::string response, int delayMs = 0,
                                 LoopbackCertificate certificate = LoopbackCertificate::Trusted);
    // The responses in turn, one per connection; the last one for every connection after.
    explicit LoopbackHttpsServer(std::vector<std::string> responses);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    // "https://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    // Requests whose head was received (a refused handshake is not one).
    int Requests() const { return requests_; }
    // The head of the last request received.
    std::string LastRequest() const;

    // A reply with status 200, the content type and the body.
    static std::string Reply(const std::string& contentType, const std::string& body);
    // The PEM file of the test certificate authority.
    static std::string AuthorityFile();

private:
    void Serve();
    void Answer(void* tls, const std::string& request);  // tls: the SSL of the connection
    int listener_ = -1;
    int port_ = 0;
    void* context_ = nullptr;  // SSL_CTX
    std::vector<std::string> responses_;
    int delayMs_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::string lastRequest_;
    mutable std::mutex lock_;
    std::thread thread_;
};

// Makes the platform's network calls trust the test authority for its lifetime.
class TrustLoopbackAuthority {
public:
    TrustLoopbackAuthority();
    ~TrustLoopbackAuthority();
    TrustLoopbackAuthority(const TrustLoopbackAuthority&) = delete;
    TrustLoopbackAuthority& operator=(const TrustLoopbackAuthority&) = delete;
};

}  // namespace testing_support
