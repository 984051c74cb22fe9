#include "platform/Internet.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "platform/Kernel.h"
#include "platform/Nls.h"
#include "platform/core/HandleTable.h"
#include "platform/nls/CodePages.h"

namespace platform {

namespace {

constexpr std::size_t kMaxResponseHead = 65536;

struct Session : HandleObject {
    std::string agent;
    DWORD connectTimeout = 60000;
    DWORD receiveTimeout = 30000;
};

struct Request : HandleObject {
    ~Request() override {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    DWORD receiveTimeout = 30000;
    DWORD status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string pending;                        // body bytes read with the head
    bool hasLength = false;
    std::uint64_t length = 0, delivered = 0;
};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

struct Url {
    std::string host, port = "80", path = "/";
};

// False with the error set for anything but a well-formed http address.
bool ParseUrl(const std::string& text, Url& url) {
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    if (Lower(text.substr(0, colon)) != "http") {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    std::string rest = text.substr(colon + 3);
    const std::size_t slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos)
        url.path = rest[slash] == '/' ? rest.substr(slash) : "/" + rest.substr(slash);
    url.path = url.path.substr(0, url.path.find('#'));
    if (authority.find('@') != std::string::npos)
        authority = authority.substr(authority.rfind('@') + 1);
    const std::size_t portAt = authority.rfind(':');
    if (portAt != std::string::npos) {
        url.port = authority.substr(portAt + 1);
        authority.resize(portAt);
        if (url.port.empty() || url.port.size() > 5 || url.port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(url.port) < 1 || std::stoi(url.port) > 65535) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
    }
    url.host = authority;
    for (const char c : url.path + url.host)
        if (static_cast<unsigned char>(c) <= 32 || c == 127) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
    if (url.host.empty()) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

// Waits until fd is ready for events; false (error set) at the deadline or on an error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0) {
            SetLastError(ERROR_INTERNET_TIMEOUT);
            return false;
        }
        if (errno != EINTR) {
            SetLastError(ERROR_INTERNET_CONNECTION_RESET);
            return false;
        }
    }
}

int Connect(const Url& url, DWORD timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found) != 0 || !found) {
        SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
        return -1;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    int connected = -1;
    for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        if ((connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
             (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline) &&
              getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)))
            connected = fd;
        else
            close(fd);
    }
    freeaddrinfo(found);
    if (connected < 0 && GetLastError() != ERROR_INTERNET_TIMEOUT)
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return connected;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            SetLastError(ERROR_INTERNET_CONNECTION_RESET);
            return false;
        }
    }
    return true;
}

// Up to size bytes; 0 at the end of the stream, -1 with the error set.
ssize_t Receive(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
    while (true) {
        const ssize_t n = recv(fd, buffer, size, 0);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            SetLastError(ERROR_INTERNET_CONNECTION_RESET);
            return -1;
        }
        if (!WaitFor(fd, POLLIN, deadline))
            return -1;
    }
}

bool ReadHead(Request& request, Clock::time_point deadline) {
    std::string head;
    char buffer[4096];
    std::size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > kMaxResponseHead) {
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return false;
        }
        const ssize_t n = Receive(request.fd, buffer, sizeof buffer, deadline);
        if (n < 0)
            return false;
        if (n == 0) {
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    request.pending = head.substr(end + 4);
    head.resize(end);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    if (status.compare(0, 5, "HTTP/") != 0 || status.size() < 12 || status[8] != ' ') {
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    const std::string code = status.substr(9, 3);
    if (code.find_first_not_of("0123456789") != std::string::npos) {
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    request.status = static_cast<DWORD>(std::stoi(code));
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        std::size_t next = head.find("\r\n", at);
        if (next == std::string::npos)
            next = head.size();
        const std::string line = head.substr(at, next - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            request.headers[Lower(line.substr(0, colon))] = value;
        }
        at = next + 2;
    }
    // A chunked body is not read by this layer; the request asked for HTTP/1.0.
    if (request.headers.count("transfer-encoding") && Lower(request.headers["transfer-encoding"]) != "identity") {
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    const auto length = request.headers.find("content-length");
    if (length != request.headers.end()) {
        const std::string& digits = length->second;
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return false;
        }
        request.hasLength = true;
        request.length = std::stoull(digits);
    }
    return true;
}

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle) {
    return HandleTable::Instance().GetAs<T>(HandleValue(handle), HandleKind::Other);
}

}  // namespace

}  // namespace platform

using namespace platform;

HINTERNET InternetOpenW(const char16_t* agent, DWORD, const char16_t*, const char16_t*, DWORD) {
    try {
        auto session = std::make_shared<Session>();
        session->agent = agent ? nls::Utf16ToBytes(CP_UTF8, agent) : "Quillora";
        return MakeHandle<HINTERNET>(HandleTable::Instance().Add(HandleKind::Other, session));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    auto session = Lookup<Session>(handle);
    if (!session || !buffer || length < sizeof(DWORD) ||
        (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD value;
    std::memcpy(&value, buffer, sizeof value);
    (option == INTERNET_OPTION_CONNECT_TIMEOUT ? session->connectTimeout : session->receiveTimeout) = value;
    return TRUE;
}

HINTERNET InternetOpenUrlW(HINTERNET handle, const char16_t* address, const char16_t*, DWORD, DWORD, DWORD_PTR) {
    try {
        auto session = Lookup<Session>(handle);
        if (!session || !address) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        Url url;
        if (!ParseUrl(nls::Utf16ToBytes(CP_UTF8, address), url))
            return nullptr;
        auto request = std::make_shared<Request>();
        request->receiveTimeout = session->receiveTimeout;
        request->fd = Connect(url, session->connectTimeout);
        if (request->fd < 0)
            return nullptr;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(session->receiveTimeout);
        const std::string get = "GET " + url.path + " HTTP/1.0\r\nHost: " + url.host +
                                (url.port == "80" ? "" : ":" + url.port) + "\r\nUser-Agent: " + session->agent +
                                "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
        if (!SendAll(request->fd, get, deadline) || !ReadHead(*request, deadline))
            return nullptr;
        return MakeHandle<HINTERNET>(HandleTable::Instance().Add(HandleKind::Other, request));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL HttpQueryInfoW(HINTERNET handle, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
    auto request = Lookup<Request>(handle);
    if (!request || !buffer || !bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD level = infoLevel & 0xFFFF;
    std::string text;
    if (level == HTTP_QUERY_STATUS_CODE) {
        text = std::to_string(request->status);
    } else {
        const char* name = level == HTTP_QUERY_CONTENT_TYPE ? "content-type"
                         : level == HTTP_QUERY_CONTENT_LENGTH ? "content-length" : nullptr;
        const auto found = name ? request->headers.find(name) : request->headers.end();
        if (found == request->headers.end()) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        text = found->second;
    }
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (*bufferLength < sizeof(DWORD) || text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return FALSE;
        }
        const DWORD value = static_cast<DWORD>(std::stoul(text));
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof value;
        return TRUE;
    }
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (*bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<char16_t*>(buffer);
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[text.size()] = 0;
    *bufferLength = needed - sizeof(char16_t);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read) {
    auto request = Lookup<Request>(handle);
    if (!request || !read || (!buffer && toRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = 0;
    std::uint64_t want = toRead;
    if (request->hasLength)
        want = std::min<std::uint64_t>(want, request->length - request->delivered);
    if (want == 0)
        return TRUE;
    auto* out = static_cast<char*>(buffer);
    if (!request->pending.empty()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, request->pending.size()));
        std::memcpy(out, request->pending.data(), n);
        request->pending.erase(0, n);
        *read = static_cast<DWORD>(n);
    } else {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request->receiveTimeout);
        const ssize_t n = Receive(request->fd, out, static_cast<std::size_t>(want), deadline);
        if (n < 0)
            return FALSE;
        if (n == 0 && request->hasLength) {
            SetLastError(ERROR_INTERNET_CONNECTION_RESET);  // the body ended early
            return FALSE;
        }
        *read = static_cast<DWORD>(n);
    }
    request->delivered += *read;
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // Other areas keep objects of the same kind: only sessions and requests are closed here.
    const std::uintptr_t value = HandleValue(handle);
    if ((Lookup<Session>(handle) || Lookup<Request>(handle)) && HandleTable::Instance().Remove(value, HandleKind::Other))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
