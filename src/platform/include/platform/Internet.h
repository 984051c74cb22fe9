// Fetching a document from an address (the WinINet subset the program uses), over libcurl.
// https only: any other scheme, and a redirect to one, fails with ERROR_INTERNET_UNRECOGNIZED_SCHEME.
// Certificates and host names are always verified; the proxy comes from the environment
// (https_proxy, no_proxy) unless the session is opened INTERNET_OPEN_TYPE_DIRECT.
// Every wait is bounded by the session's connect and receive time-outs.
#pragma once

#include <atomic>
#include <string>

#include "platform/Kernel.h"
#include "platform/Types.h"

using HINTERNET = void*;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// The downloads' library (libcurl) is not installed; Windows' code for a module not found.
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILURE = 12156;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

HINTERNET InternetOpenW(const char16_t* agent, DWORD accessType, const char16_t* proxy, const char16_t* bypass,
                        DWORD flags);
// Time-outs in milliseconds (a DWORD), for the session and the requests opened from it later.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
// Connects, sends a GET request and reads the response head; the body is read with
// InternetReadFile. Any status is a success here: query it with HttpQueryInfoW.
HINTERNET InternetOpenUrlW(HINTERNET session, const char16_t* url, const char16_t* headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// A number (with HTTP_QUERY_FLAG_NUMBER, a DWORD) or text (UTF-16, length in bytes).
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);
// *read is 0 at the end of the body.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read);
// Resumes a request's body at a byte offset (FILE_BEGIN or FILE_CURRENT) with a new GET carrying
// Range and If-Range (the first response's strong ETag or Last-Modified). Returns the offset the
// next read starts from: 0 when the server sends the whole body again (the resource changed, it
// serves no ranges, or the first response named no validator), so the caller starts over.
// INVALID_SET_FILE_POINTER with the error set on failure.
DWORD InternetSetFilePointer(HINTERNET file, LONG distance, LONG* distanceHigh, DWORD moveMethod, DWORD_PTR context);
BOOL InternetCloseHandle(HINTERNET handle);

// Lets another thread stop this thread's network calls: once *flag holds true, a call that is
// connecting or waiting for data ends within about 50 ms with ERROR_INTERNET_OPERATION_CANCELLED.
// The flag must outlive the calls; nullptr takes it away.
void SetInternetCancelFlag(const std::atomic<bool>* flag);

// Tests only: the certificate authorities (a PEM file) trusted instead of the system's, so a
// loopback server with a test certificate can be verified. An empty path restores the default.
void SetInternetCaFile(const std::string& path);
