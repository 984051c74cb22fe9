#include "platform/Internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/Kernel.h"
#include "platform/Nls.h"
#include "platform/core/HandleTable.h"
#include "platform/nls/CodePages.h"

namespace platform {

namespace {

constexpr std::size_t kMaxResponseHead = 65536;
// Body bytes held ahead of the reader; past this the transfer pauses until the reader catches up.
constexpr std::size_t kMaxPending = 256 * 1024;
constexpr long kMaxRedirects = 8;

std::mutex caLock;
std::string caFile;

struct Session : HandleObject {
    std::string agent;
    bool direct = false;
    DWORD connectTimeout = 60000;
    DWORD receiveTimeout = 30000;
};

using Clock = std::chrono::steady_clock;

struct Request : HandleObject {
    ~Request() override {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    DWORD receiveTimeout = 30000;
    std::map<std::string, std::string> headers;  // names in lower case, of the last response
    std::size_t headBytes = 0;
    bool headDone = false, redirected = false, headTooLong = false;
    bool paused = false, finished = false;
    CURLcode result = CURLE_OK;
    std::string pending;  // body bytes received and not read yet
    Clock::time_point lastProgress = Clock::now();
    bool connected = false;
};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string Trim(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

// False with the error set for anything but a well-formed https address; libcurl parses the rest.
bool CheckUrl(const std::string& text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    if (Lower(text.substr(0, colon)) != "https") {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 32 || c == 127) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
    CURLU* parsed = curl_url();
    const bool ok = parsed && curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(parsed);
    if (!ok)
        SetLastError(ERROR_INTERNET_INVALID_URL);
    return ok;
}

DWORD ErrorFor(const Request& request, CURLcode code) {
    if (request.headTooLong)
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
        if (std::strstr(request.errorText, "subject name") || std::strstr(request.errorText, "host name"))
            return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        if (std::strstr(request.errorText, "expired") || std::strstr(request.errorText, "not yet valid"))
            return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Schemes are checked before the transfer: here it is a redirect elsewhere, or an
        // answer that is not HTTP at all.
        return request.redirected ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    const std::size_t bytes = size * count;
    request.lastProgress = Clock::now();
    request.headBytes += bytes;
    if (request.headBytes > kMaxResponseHead) {
        request.headTooLong = true;
        return 0;
    }
    const std::string line(data, bytes);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a 1xx or a redirect) replaces the headers of the one before.
        request.headers.clear();
        request.headBytes = bytes;
        return bytes;
    }
    if (Trim(line).empty()) {
        long status = 0;
        curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400 && request.headers.count("location"))
            request.redirected = true;  // libcurl follows it; the next response is the one kept
        else if (status >= 200)
            request.headDone = true;
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos)
        request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    if (request.pending.size() >= kMaxPending) {
        request.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request.lastProgress = Clock::now();
    request.headDone = true;
    request.pending.append(data, size * count);
    return size * count;
}

// Drives the transfer until ready() holds or it ends. A wait longer than the receive time-out
// without progress fails with ERROR_INTERNET_TIMEOUT; the connect time-out is libcurl's.
template <typename Ready>
bool Drive(Request& request, Ready ready) {
    request.lastProgress = Clock::now();  // the time the caller spent between calls is not a stall
    while (!ready() && !request.finished) {
        int running = 0;
        if (curl_multi_perform(request.multi, &running) != CURLM_OK) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return false;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(request.multi, &left))
            if (message->msg == CURLMSG_DONE) {
                request.finished = true;
                request.result = message->data.result;
            }
        if (ready() || request.finished)
            break;
        if (!request.connected) {
            curl_off_t handshake = 0;
            curl_easy_getinfo(request.easy, CURLINFO_APPCONNECT_TIME_T, &handshake);
            if (handshake > 0) {
                request.connected = true;
                request.lastProgress = Clock::now();
            }
        }
        int waitMs = 50;
        if (request.connected) {
            const auto idle = Clock::now() - request.lastProgress;
            const auto limit = std::chrono::milliseconds(request.receiveTimeout);
            if (idle >= limit) {
                SetLastError(ERROR_INTERNET_TIMEOUT);
                return false;
            }
            waitMs = static_cast<int>(std::min<long long>(
                waitMs, std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count() + 1));
        }
        curl_multi_poll(request.multi, nullptr, 0, waitMs, nullptr);
    }
    if (!ready() && request.finished && request.result != CURLE_OK) {
        SetLastError(ErrorFor(request, request.result));
        return false;
    }
    return true;
}

void InitializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Configure(Request& request, const Session& session, const std::string& url) {
    CURL* e = request.easy;
    std::string ca;
    {
        std::lock_guard<std::mutex> hold(caLock);
        ca = caFile;
    }
    const long connectMs = static_cast<long>(std::min<DWORD>(std::max<DWORD>(session.connectTimeout, 1), 0x7FFFFFFF));
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_USERAGENT, session.agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, request.errorText) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, &request) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, &request) == CURLE_OK;
    if (ok && session.direct)
        ok = curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK;
    if (ok && !ca.empty())
        ok = curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    return ok;
}

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle) {
    return HandleTable::Instance().GetAs<T>(HandleValue(handle), HandleKind::Other);
}

}  // namespace

}  // namespace platform

using namespace platform;

void SetInternetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(caLock);
    caFile = path;
}

HINTERNET InternetOpenW(const char16_t* agent, DWORD accessType, const char16_t*, const char16_t*, DWORD) {
    try {
        auto session = std::make_shared<Session>();
        session->agent = agent ? nls::Utf16ToBytes(CP_UTF8, agent) : "Quillora Word Processor";
        session->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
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
        const std::string url = nls::Utf16ToBytes(CP_UTF8, address);
        if (!CheckUrl(url))
            return nullptr;
        InitializeCurl();
        auto request = std::make_shared<Request>();
        request->receiveTimeout = session->receiveTimeout;
        request->multi = curl_multi_init();
        request->easy = curl_easy_init();
        if (!request->multi || !request->easy || !Configure(*request, *session, url) ||
            curl_multi_add_handle(request->multi, request->easy) != CURLM_OK) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return nullptr;
        }
        if (!Drive(*request, [&] { return request->headDone; }))
            return nullptr;
        if (!request->headDone) {
            // Ended cleanly without a final response (a redirect without a target, say).
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return nullptr;
        }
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
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        text = std::to_string(status);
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
    if (toRead == 0)
        return TRUE;
    try {
        if (!Drive(*request, [&] { return !request->pending.empty(); }))
            return FALSE;
        const std::size_t n = std::min<std::size_t>(toRead, request->pending.size());
        std::memcpy(buffer, request->pending.data(), n);
        request->pending.erase(0, n);
        *read = static_cast<DWORD>(n);
        if (request->paused && request->pending.size() < kMaxPending / 2) {
            request->paused = false;
            curl_easy_pause(request->easy, CURLPAUSE_CONT);
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // Other areas keep objects of the same kind: only sessions and requests are closed here.
    const std::uintptr_t value = HandleValue(handle);
    if ((Lookup<Session>(handle) || Lookup<Request>(handle)) && HandleTable::Instance().Remove(value, HandleKind::Other))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
