// Fetching a document from an address (the WinINet subset the program uses). Plain http only:
// https addresses are refused with ERROR_INTERNET_UNRECOGNIZED_SCHEME, as this layer has no TLS.
// Every wait is bounded by the session's connect and receive time-outs.
#pragma once

#include "platform/Types.h"

using HINTERNET = void*;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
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
BOOL InternetCloseHandle(HINTERNET handle);
