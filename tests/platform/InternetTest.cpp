#include "platform/Internet.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Kernel.h"
#include "platform/testing/LoopbackHttp.h"

using testing_support::LoopbackHttpServer;

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Fetched {
    bool opened = false;
    DWORD error = 0;
    DWORD status = 0;
    std::string body;
    bool readFailed = false;
};

Fetched Fetch(const std::string& url, DWORD receiveTimeout = 5000) {
    Fetched out;
    HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    EXPECT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout));
    HINTERNET request = InternetOpenUrlW(session, Wide(url).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    out.opened = request != nullptr;
    if (!request) {
        out.error = GetLastError();
    } else {
        DWORD size = sizeof out.status;
        EXPECT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &out.status, &size, nullptr));
        char buffer[7];
        DWORD read = 0;
        while (true) {
            if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
                out.readFailed = true;
                out.error = GetLastError();
                break;
            }
            if (read == 0)
                break;
            out.body.append(buffer, read);
        }
        EXPECT_TRUE(InternetCloseHandle(request));
    }
    EXPECT_TRUE(InternetCloseHandle(session));
    return out;
}

}  // namespace

TEST(Internet, GetReadsStatusHeadersAndBody) {
    LoopbackHttpServer server(LoopbackHttpServer::Reply("image/png", "picture bytes"));
    HINTERNET session = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET request = InternetOpenUrlW(session, Wide(server.Url("/a/b.png?x=1")).c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr);
    char16_t type[64];
    DWORD size = sizeof type;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, type, &size, nullptr));
    EXPECT_EQ(std::u16string(type), u"image/png");
    DWORD length = 0;
    size = sizeof length;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
    EXPECT_EQ(length, 13u);
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    const std::string head = server.LastRequest();
    EXPECT_EQ(head.rfind("GET /a/b.png?x=1 HTTP/1.0\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("User-Agent: Agent\r\n"), std::string::npos);

    const Fetched whole = Fetch(server.Url("/"));
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.body, "picture bytes");
}

TEST(Internet, BadAddressesAndResponsesFail) {
    const struct { std::string url; DWORD error; } addresses[] = {
        {"https://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},  // no TLS in this layer
        {"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"no address", ERROR_INTERNET_INVALID_URL},
        {"http://127.0.0.1:99999/", ERROR_INTERNET_INVALID_URL},
        {"http://127.0.0.1/a b", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : addresses) {
        const Fetched f = Fetch(c.url);
        EXPECT_FALSE(f.opened) << c.url;
        EXPECT_EQ(f.error, c.error) << c.url;
    }
    const struct { std::string response; DWORD error; } responses[] = {
        {"garbage\r\n\r\n", ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\n", ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1", ERROR_HTTP_INVALID_SERVER_RESPONSE},  // the head never ends
    };
    for (const auto& c : responses) {
        LoopbackHttpServer server(c.response);
        const Fetched f = Fetch(server.Url("/"));
        EXPECT_FALSE(f.opened) << c.response;
        EXPECT_EQ(f.error, c.error) << c.response;
    }
}

TEST(Internet, ShortBodiesAndSlowServersFail) {
    LoopbackHttpServer shortBody("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    const Fetched cut = Fetch(shortBody.Url("/"));
    EXPECT_TRUE(cut.readFailed);
    EXPECT_EQ(cut.body, "only this");

    LoopbackHttpServer slow(LoopbackHttpServer::Reply("image/png", "late"), 3000);
    const Fetched late = Fetch(slow.Url("/"), 200);
    EXPECT_FALSE(late.opened);
    EXPECT_EQ(late.error, ERROR_INTERNET_TIMEOUT);
}
