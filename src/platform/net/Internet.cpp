/*
 * Serves WinINet-style calls for reading https resources by driving libcurl's multi interface on
 * the caller's own thread. InternetOpenW makes a session holding settings; InternetOpenUrlW copies
 * those into a request and starts a GET, returning once the final head has arrived. Drive pumps
 * the transfer, while OnHeader and OnBody store what arrives in the request. InternetReadFile
 * takes bytes from that store, and InternetSetFilePointer replaces the transfer with a new one
 * from another offset. LoadCurl must succeed before a request exists, since the request's
 * destructor already calls through the library's pointers.
 */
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
#include "platform/core/Ascii.h"
#include "platform/core/HandleTable.h"
#include "platform/kernel/LateLibrary.h"
#include "platform/nls/CodePages.h"

namespace platform {

namespace {

// libcurl's entry points, looked up when the first address is opened (see LateLibrary.h).
struct CurlEntryPoints {
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
} curl;

// False when the library is missing, lacks an entry point (the reason went to standard error)
// or cannot start; asked again, gives the first answer.
bool LoadCurl() {
    // A function-local static is initialised once even when threads race here. The && order
    // matters: global_init is itself one of the looked-up pointers, so it may be called only after
    // the lookup has succeeded.
    static const bool ready = [] {
        std::string error;
        return OpenLateLibrary({"libcurl.so.4", "libcurl-gnutls.so.4"},
                               {LateEntry("curl_easy_cleanup", curl.easy_cleanup),
                                LateEntry("curl_easy_getinfo", curl.easy_getinfo),
                                LateEntry("curl_easy_init", curl.easy_init),
                                LateEntry("curl_easy_pause", curl.easy_pause),
                                LateEntry("curl_easy_setopt", curl.easy_setopt),
                                LateEntry("curl_global_init", curl.global_init),
                                LateEntry("curl_multi_add_handle", curl.multi_add_handle),
                                LateEntry("curl_multi_cleanup", curl.multi_cleanup),
                                LateEntry("curl_multi_info_read", curl.multi_info_read),
                                LateEntry("curl_multi_init", curl.multi_init),
                                LateEntry("curl_multi_perform", curl.multi_perform),
                                LateEntry("curl_multi_poll", curl.multi_poll),
                                LateEntry("curl_multi_remove_handle", curl.multi_remove_handle),
                                LateEntry("curl_slist_append", curl.slist_append),
                                LateEntry("curl_slist_free_all", curl.slist_free_all),
                                LateEntry("curl_url", curl.url),
                                LateEntry("curl_url_cleanup", curl.url_cleanup),
                                LateEntry("curl_url_set", curl.url_set)},
                               error) &&
               curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    return ready;
}

// Bounds one response head, not a whole redirect chain, because OnHeader restarts the count at a
// status line.
constexpr std::size_t kMaxResponseHead = 65536;
// Body bytes held ahead of the reader; past this the transfer pauses until the reader catches up.
constexpr std::size_t kMaxPending = 256 * 1024;
// A ninth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which ErrorFor turns into
// ERROR_HTTP_REDIRECT_FAILURE.
constexpr long kMaxRedirects = 8;

// Guards caFile below, which one thread may set while another opens an address.
std::mutex caLock;
std::string caFile;
// Per thread, so cancelling one thread's transfers leaves those of other threads running. The
// pointer is borrowed: the flag must outlive its use here.
thread_local const std::atomic<bool>* cancelFlag = nullptr;

bool CancelledHere() { return cancelFlag && cancelFlag->load(); }

struct Settings {
    std::string agent;
    bool direct = false;
    // Both time-outs are in milliseconds.
    DWORD connectTimeout = 60000;
    DWORD receiveTimeout = 30000;
    // Stays empty in a session; InternetOpenUrlW fills it in the request's own copy.
    std::string caFile;
};

struct Session : HandleObject {
    Settings settings;
};

using Clock = std::chrono::steady_clock;

// One address being read, with the libcurl handles it owns. libcurl is given raw pointers to this
// object and to errorText, so the object must stay at one address while easy exists.
struct Request : HandleObject {
    ~Request() override {
        // The easy handle has to leave the multi handle before the latter is cleaned up, so Stop
        // comes first.
        Stop();
        if (multi)
            curl.multi_cleanup(multi);
    }
    // Ends the transfer under way, keeping what was learnt of the resource.
    void Stop() {
        // Order matters: the easy handle is detached before it is freed, and the header list goes
        // last because libcurl refers to the list without copying it. The pointers are then
        // nulled, so a second Stop does nothing. The multi handle stays for the next Start.
        if (multi && easy)
            curl.multi_remove_handle(multi, easy);
        if (easy)
            curl.easy_cleanup(easy);
        easy = nullptr;
        curl.slist_free_all(extraHeaders);
        extraHeaders = nullptr;
    }
    Settings settings;  // as the session had them when the request was opened
    std::string url;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* extraHeaders = nullptr;
    // libcurl writes its reason for a failure here; ErrorFor searches it to tell certificate
    // errors apart.
    char errorText[CURL_ERROR_SIZE] = {};
    std::uint64_t position = 0;  // of the next body byte handed to the reader
    std::string validator;       // ETag or Last-Modified of the first full response
    // A repeated header keeps its last value.
    std::map<std::string, std::string> headers;  // names in lower case, of the last response
    std::size_t headBytes = 0;
    // headDone means the head of the response to keep is complete. redirected stays set for the
    // rest of the transfer once a redirect was seen.
    bool headDone = false, redirected = false, headTooLong = false;
    // paused means OnBody refused a block and libcurl waits for easy_pause; finished means libcurl
    // reported the end, with its outcome in result.
    bool paused = false, finished = false;
    CURLcode result = CURLE_OK;
    std::string pending;  // body bytes received and not read yet
    Clock::time_point lastProgress = Clock::now();
    // Set once the TLS handshake is over; until then Drive does not apply the receive time-out.
    bool connected = false;
};

std::string Trim(std::string text) {
    // For blank text such as "\r\n" the search gives npos and everything is erased; the next line
    // then finds npos again, and npos + 1 wraps to 0, which is valid on an empty string.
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
    if (LowerAscii(text.substr(0, colon)) != "https") {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    // Refuses spaces and control characters. The cast is needed where char is signed: bytes of
    // UTF-8 sequences would otherwise be negative and count as control characters. They pass here
    // and are left to libcurl.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 32 || c == 127) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
    CURLU* parsed = curl.url();
    const bool ok = parsed && curl.url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    curl.url_cleanup(parsed);
    if (!ok)
        SetLastError(ERROR_INTERNET_INVALID_URL);
    return ok;
}

DWORD ErrorFor(const Request& request, CURLcode code) {
    // Comes before the switch because OnHeader's refusal reaches us as a general write error,
    // which would otherwise end in the default case.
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
        // libcurl has one code for every failed certificate check, so the message decides: wrong
        // host name first, then dates. Anything else is reported as an unknown issuer.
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

// libcurl calls this once per complete header line, status lines and the closing blank line
// included. A return value other than the byte count aborts the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    const std::size_t bytes = size * count;
    request.lastProgress = Clock::now();
    request.headBytes += bytes;
    if (request.headBytes > kMaxResponseHead) {
        request.headTooLong = true;
        return 0;
    }
    // The data has no terminating zero, so the length must be given.
    const std::string line(data, bytes);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a 1xx or a redirect) replaces the headers of the one before.
        request.headers.clear();
        request.headBytes = bytes;
        return bytes;
    }
    // The blank line closes a head. For a 301 with a Location followed by a 200, the first sets
    // redirected and the second headDone. A 1xx sets neither, and a 3xx without a Location counts
    // as final because there is nothing to follow.
    if (Trim(line).empty()) {
        long status = 0;
        curl.easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400 && request.headers.count("location"))
            request.redirected = true;  // libcurl follows it; the next response is the one kept
        else if (status >= 200)
            request.headDone = true;
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos)
        request.headers[LowerAscii(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    // Nothing is taken from a refused block: libcurl keeps it and delivers it again after the
    // pause. As the test precedes the append, pending can exceed the limit by up to one block.
    if (request.pending.size() >= kMaxPending) {
        request.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request.lastProgress = Clock::now();
    // libcurl discards the bodies of redirects it follows, so bytes arriving here belong to the
    // response being kept.
    request.headDone = true;
    request.pending.append(data, size * count);
    return size * count;
}

// Drives the transfer until ready() holds or it ends. A wait longer than the receive time-out
// without progress fails with ERROR_INTERNET_TIMEOUT; the connect time-out is libcurl's.
template <typename Ready>
bool Drive(Request& request, Ready ready) {
    if (!request.easy) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);  // a failed resume ended the transfer
        return false;
    }
    request.lastProgress = Clock::now();  // the time the caller spent between calls is not a stall
    // ready() is tested before any network work, so a read that pending can already satisfy
    // returns at once.
    while (!ready() && !request.finished) {
        // The transfer is left intact on cancellation, so a later call on the same request can
        // carry on with it.
        if (CancelledHere()) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        int running = 0;
        if (curl.multi_perform(request.multi, &running) != CURLM_OK) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return false;
        }
        int left = 0;
        // The multi handle carries a single transfer, so a DONE message is about this request. The
        // result is copied at once because the message does not outlive the handle's removal.
        while (CURLMsg* message = curl.multi_info_read(request.multi, &left))
            if (message->msg == CURLMSG_DONE) {
                request.finished = true;
                request.result = message->data.result;
            }
        // Tested again before the time-out check, so data or an end that has just arrived is not
        // reported as a stall.
        if (ready() || request.finished)
            break;
        // The handshake time stays 0 until TLS is set up. Restarting the clock then keeps
        // connecting out of the receive time-out: with the defaults, a handshake of 40 seconds
        // fits the 60 second connect limit and does not trip the 30 second receive limit.
        if (!request.connected) {
            curl_off_t handshake = 0;
            curl.easy_getinfo(request.easy, CURLINFO_APPCONNECT_TIME_T, &handshake);
            if (handshake > 0) {
                request.connected = true;
                request.lastProgress = Clock::now();
            }
        }
        // Also bounds how long a wait can delay noticing the cancel flag.
        int waitMs = 50;
        if (request.connected) {
            const auto idle = Clock::now() - request.lastProgress;
            const auto limit = std::chrono::milliseconds(request.settings.receiveTimeout);
            if (idle >= limit) {
                SetLastError(ERROR_INTERNET_TIMEOUT);
                return false;
            }
            // Shortens the wait to the time left. The cast drops fractions, so 1 is added: 19.6 ms
            // left gives 20. Without it, the last fraction of a millisecond would be spent polling
            // with no wait.
            waitMs = static_cast<int>(std::min<long long>(
                waitMs, std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count() + 1));
        }
        curl.multi_poll(request.multi, nullptr, 0, waitMs, nullptr);
    }
    // An error is held back while ready() holds, so bytes received before a broken connection are
    // still delivered; the next call that finds nothing pending reports it. A clean end without
    // data returns true, which InternetReadFile passes on as zero bytes.
    if (!ready() && request.finished && request.result != CURLE_OK) {
        SetLastError(ErrorFor(request, request.result));
        return false;
    }
    return true;
}

bool Configure(Request& request) {
    CURL* e = request.easy;
    const Settings& session = request.settings;
    // libcurl takes 0 as its own default time-out, so 0 becomes 1 ms. The upper bound keeps
    // 0xFFFFFFFF positive where long has 32 bits.
    const long connectMs = static_cast<long>(std::min<DWORD>(std::max<DWORD>(session.connectTimeout, 1), 0x7FFFFFFF));
    // Stops at the first option refused, and Start then fails without sending anything. Redirects
    // are held to https as well, so one leading to http ends with CURLE_UNSUPPORTED_PROTOCOL.
    // NOSIGNAL keeps libcurl from using signals, which matters in a process with several threads.
    bool ok = curl.easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_USERAGENT, session.agent.c_str()) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_ERRORBUFFER, request.errorText) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_HEADERDATA, &request) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
              curl.easy_setopt(e, CURLOPT_WRITEDATA, &request) == CURLE_OK;
    // For other access types libcurl chooses the proxy itself, from its environment variables.
    if (ok && session.direct)
        ok = curl.easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK;
    // The file replaces the default certificates: clearing CAPATH keeps a system directory from
    // adding more issuers.
    if (ok && !session.caFile.empty())
        ok = curl.easy_setopt(e, CURLOPT_CAINFO, session.caFile.c_str()) == CURLE_OK &&
             curl.easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    return ok;
}

// Sends the GET (from byte `from` on, when the resource is known by a validator) and waits for
// the head of the final response. False with the error set.
bool Start(Request& request, std::uint64_t from) {
    // Clears what belongs to the previous transfer. The address, settings, validator and position
    // survive, and position is left to the caller.
    request.Stop();
    request.headers.clear();
    request.pending.clear();
    request.headBytes = 0;
    request.headDone = request.redirected = request.headTooLong = request.paused = request.finished = false;
    request.connected = false;
    request.result = CURLE_OK;
    request.errorText[0] = 0;
    if (!request.multi)
        request.multi = curl.multi_init();
    request.easy = curl.easy_init();
    bool ok = request.multi && request.easy && Configure(request);
    // For from = 500 the range is "500-", open to the end. With If-Range the server answers 206 if
    // the validator still matches and otherwise sends the full body with 200. The range text may
    // be a local because libcurl copies strings; the header list is not copied, so the request
    // keeps it until Stop.
    if (ok && from > 0) {
        const std::string range = std::to_string(from) + "-";
        request.extraHeaders = curl.slist_append(nullptr, ("If-Range: " + request.validator).c_str());
        ok = request.extraHeaders && curl.easy_setopt(request.easy, CURLOPT_RANGE, range.c_str()) == CURLE_OK &&
             curl.easy_setopt(request.easy, CURLOPT_HTTPHEADER, request.extraHeaders) == CURLE_OK;
    }
    // After a failure the handles stay in the request and are released by the next Stop or by the
    // destructor.
    if (!ok || curl.multi_add_handle(request.multi, request.easy) != CURLM_OK) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    // Body bytes that arrive along with the head may already be in pending when this returns.
    if (!Drive(request, [&] { return request.headDone; }))
        return false;
    if (!request.headDone) {
        // Ended cleanly without a final response (a redirect without a target, say).
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    return true;
}

// The validator If-Range sends back: a strong ETag, else the date of the last change.
std::string ValidatorOf(const Request& request) {
    // HTTP does not allow a weak tag, marked "W/", in If-Range, as it does not promise identical
    // bytes. An empty result makes InternetSetFilePointer start from byte 0.
    const auto tag = request.headers.find("etag");
    if (tag != request.headers.end() && tag->second.compare(0, 2, "W/") != 0)
        return tag->second;
    const auto changed = request.headers.find("last-modified");
    return changed != request.headers.end() ? changed->second : std::string();
}

// The first byte of a 206 reply's Content-Range ("bytes 500-999/1000"), or -1.
long long RangeStart(const Request& request) {
    const auto range = request.headers.find("content-range");
    if (range == request.headers.end() || LowerAscii(range->second).compare(0, 6, "bytes ") != 0)
        return -1;
    const std::string text = range->second.substr(6);
    const std::size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 18 || text.find_first_not_of("0123456789") < dash)
        return -1;
    return std::stoll(text.substr(0, dash));
}

long StatusOf(const Request& request) {
    long status = 0;
    curl.easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// HandleKind::Other is shared with other objects, so the type T picks the right ones. The returned
// pointer keeps the object alive during a call even if its handle is closed meanwhile.
template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle) {
    return HandleTable::Instance().GetAs<T>(HandleValue(handle), HandleKind::Other);
}

}  // namespace

}  // namespace platform

using namespace platform;

// Affects the calling thread alone; null switches cancelling off.
void SetInternetCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

// Applies to addresses opened afterwards, as a request keeps the path it copied.
void SetInternetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(caLock);
    caFile = path;
}

HINTERNET InternetOpenW(const char16_t* agent, DWORD accessType, const char16_t*, const char16_t*, DWORD) {
    try {
        auto session = std::make_shared<Session>();
        // Neither libcurl nor the network is touched yet. The proxy arguments and flags are
        // ignored.
        session->settings.agent = agent ? nls::Utf16ToBytes(CP_UTF8, agent) : "Quillora Word Processor";
        session->settings.direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
        return MakeHandle<HINTERNET>(HandleTable::Instance().Add(HandleKind::Other, session));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    auto session = Lookup<Session>(handle);
    // Takes sessions only. A new value reaches requests opened later, not those already open.
    if (!session || !buffer || length < sizeof(DWORD) ||
        (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD value;
    // Copied bytewise because the caller's buffer need not be aligned for a DWORD.
    std::memcpy(&value, buffer, sizeof value);
    Settings& settings = session->settings;
    (option == INTERNET_OPTION_CONNECT_TIMEOUT ? settings.connectTimeout : settings.receiveTimeout) = value;
    return TRUE;
}

HINTERNET InternetOpenUrlW(HINTERNET handle, const char16_t* address, const char16_t*, DWORD, DWORD, DWORD_PTR) {
    try {
        auto session = Lookup<Session>(handle);
        if (!session || !address) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Must precede CheckUrl, which already calls libcurl's URL parser.
        if (!LoadCurl()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const std::string url = nls::Utf16ToBytes(CP_UTF8, address);
        if (!CheckUrl(url))
            return nullptr;
        auto request = std::make_shared<Request>();
        request->settings = session->settings;
        {
            // The lock covers just the copy, so a slow transfer does not block SetInternetCaFile.
            std::lock_guard<std::mutex> hold(caLock);
            request->settings.caFile = caFile;
        }
        request->url = url;
        // The HTTP status is not judged here: a 404 still yields a handle, and the caller asks
        // HttpQueryInfoW for the code.
        if (!Start(*request, 0))
            return nullptr;
        request->validator = ValidatorOf(*request);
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
    // The low word names the item wanted; flags such as HTTP_QUERY_FLAG_NUMBER lie above it.
    const DWORD level = infoLevel & 0xFFFF;
    std::string text;
    if (level == HTTP_QUERY_STATUS_CODE) {
        text = std::to_string(StatusOf(*request));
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
        // Nine digits always fit a DWORD. A length such as 5000000000 has ten and must be asked
        // for as text.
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
    // Sizes are in bytes. For "text/html" 20 are needed with the terminator; success reports 18,
    // without it, while a short buffer is told 20.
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
        // Hands over what is there rather than waiting to fill the buffer, so a short read is
        // normal. Success with zero bytes for a nonzero toRead means the end.
        const std::size_t n = std::min<std::size_t>(toRead, request->pending.size());
        std::memcpy(buffer, request->pending.data(), n);
        request->pending.erase(0, n);
        *read = static_cast<DWORD>(n);
        request->position += n;
        // Resumes below half the limit, 131072 bytes, so the transfer does not stop and start on
        // every small read. The flag is cleared first because easy_pause may call OnBody at once,
        // and that may pause again.
        if (request->paused && request->pending.size() < kMaxPending / 2) {
            request->paused = false;
            curl.easy_pause(request->easy, CURLPAUSE_CONT);
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

DWORD InternetSetFilePointer(HINTERNET handle, LONG distance, LONG* distanceHigh, DWORD moveMethod, DWORD_PTR) {
    auto request = Lookup<Request>(handle);
    // The low half goes through an unsigned type so its top bit does not spread into the high
    // half: high 1 and low 0 give 4294967296, while -1 and -1 give -1. Without a high half,
    // distance is a plain signed 32-bit move.
    const std::int64_t move = distanceHigh ? static_cast<std::int64_t>((static_cast<std::uint64_t>(
                                                 static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                                 static_cast<std::uint32_t>(distance))
                                           : distance;
    // Any -1 leads to the error branch, which works out the cause again. FILE_END is refused as an
    // invalid parameter.
    const std::int64_t target = !request                    ? -1
                              : moveMethod == FILE_BEGIN   ? move
                              : moveMethod == FILE_CURRENT ? static_cast<std::int64_t>(request->position) + move
                                                           : -1;
    if (target < 0) {
        SetLastError(!request                                                       ? ERROR_INVALID_HANDLE
                     : moveMethod != FILE_BEGIN && moveMethod != FILE_CURRENT ? ERROR_INVALID_PARAMETER
                                                                              : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    try {
        // Without a validator the resource cannot be known unchanged: the whole body comes again.
        const std::uint64_t from = request->validator.empty() ? 0 : static_cast<std::uint64_t>(target);
        // Reset only after target was computed from it. Even a move to the current position sends
        // a new request.
        request->position = 0;
        if (!Start(*request, from))
            return INVALID_SET_FILE_POINTER;
        // Read before any Stop, which would free the handle that holds the status.
        const long status = StatusOf(*request);
        if (from > 0 && status == 206) {
            // A part starting elsewhere would put wrong bytes at the requested offset. After Stop,
            // further reads fail with ERROR_INTERNET_INCORRECT_HANDLE_STATE until a seek succeeds.
            if (RangeStart(*request) != static_cast<long long>(from)) {
                request->Stop();
                SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
                return INVALID_SET_FILE_POINTER;
            }
            request->position = from;
        } else if (status != 200) {
            request->Stop();
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return INVALID_SET_FILE_POINTER;
        }
        // A 200 means the resource changed or ranges are not served: the reader starts over.
        if (distanceHigh)
            *distanceHigh = static_cast<LONG>(request->position >> 32);
        // The position actually reached, which may be 0 although 500 was asked for; callers must
        // compare the two. This is its low half.
        return static_cast<DWORD>(request->position);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_SET_FILE_POINTER;
    }
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // Other areas keep objects of the same kind: only sessions and requests are closed here.
    const std::uintptr_t value = HandleValue(handle);
    // Removing the handle drops the table's reference, and the transfer ends when the request's
    // last holder lets go. Requests carry their own settings, so closing the session leaves them
    // working.
    if ((Lookup<Session>(handle) || Lookup<Request>(handle)) && HandleTable::Instance().Remove(value, HandleKind::Other))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
