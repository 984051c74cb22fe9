#include "platform/testing/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/Internet.h"

namespace testing_support {

namespace {

std::string NetData(const std::string& name) { return std::string(QUILLORA_NET_TEST_DATA) + "/" + name; }

const char* CertificateFile(LoopbackCertificate certificate) {
    switch (certificate) {
    case LoopbackCertificate::WrongHost:
        return "wrong-host.pem";
    case LoopbackCertificate::Untrusted:
        return "untrusted.pem";
    default:
        return "server.pem";
    }
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(std::string response, int delayMs, LoopbackCertificate certificate)
    : responses_{std::move(response)}, delayMs_(delayMs) {
    // OpenSSL writes to the socket with write(): a client that hangs up mid-reply must not kill
    // the test program.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, NetData(CertificateFile(certificate)).c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, NetData("server-key.pem").c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        return;
    }
    context_ = context;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpsServer::LoopbackHttpsServer(std::vector<std::string> responses)
    : LoopbackHttpsServer(std::string()) {
    if (!responses.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        responses_ = std::move(responses);
    }
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string LoopbackHttpsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackHttpsServer::LastRequest() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastRequest_;
}

std::string LoopbackHttpsServer::Reply(const std::string& contentType, const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string LoopbackHttpsServer::AuthorityFile() { return NetData("ca.pem"); }

void LoopbackHttpsServer::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // Short socket time-outs keep every blocking TLS call within reach of stop_.
        timeval wait{0, 200000};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        SSL* tls = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(tls, client);
        int accepted = 0;
        for (int tries = 0; tries < 25 && !stop_ && accepted <= 0; ++tries) {
            accepted = SSL_accept(tls);
            if (accepted <= 0 && SSL_get_error(tls, accepted) != SSL_ERROR_WANT_READ &&
                SSL_get_error(tls, accepted) != SSL_ERROR_WANT_WRITE)
                break;
        }
        if (accepted == 1) {
            std::string request;
            char buffer[4096];
            for (int idle = 0; request.find("\r\n\r\n") == std::string::npos && !stop_ && idle < 25;) {
                const int n = SSL_read(tls, buffer, sizeof buffer);
                if (n > 0) {
                    request.append(buffer, static_cast<std::size_t>(n));
                    idle = 0;
                } else if (SSL_get_error(tls, n) == SSL_ERROR_WANT_READ) {
                    ++idle;
                } else {
                    break;
                }
            }
            if (request.find("\r\n\r\n") != std::string::npos)
                Answer(tls, request);
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ERR_clear_error();
        close(client);
    }
}

void LoopbackHttpsServer::Answer(void* tls, const std::string& request) {
    std::string response;
    {
        std::lock_guard<std::mutex> hold(lock_);
        lastRequest_ = request;
        response = responses_[std::min<std::size_t>(requests_, responses_.size() - 1)];
    }
    ++requests_;
    // The delay passes in small steps so that the server stops promptly.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_);
         !stop_ && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SSL* connection = static_cast<SSL*>(tls);
    std::size_t sent = 0;
    for (int idle = 0; !stop_ && sent < response.size() && idle < 25;) {
        const int n = SSL_write(connection, response.data() + sent, static_cast<int>(response.size() - sent));
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            idle = 0;
        } else if (SSL_get_error(connection, n) == SSL_ERROR_WANT_WRITE) {
            ++idle;  // a client that reads slowly
        } else {
            break;
        }
    }
}

TrustLoopbackAuthority::TrustLoopbackAuthority() { SetInternetCaFile(LoopbackHttpsServer::AuthorityFile()); }
TrustLoopbackAuthority::~TrustLoopbackAuthority() { SetInternetCaFile(""); }

}  // namespace testing_support
