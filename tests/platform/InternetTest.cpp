/*
 * Runs the WinINet-style calls against HTTPS servers on the loopback interface that play back
 * canned responses. Most tests go through Fetch, which opens a session, sets its time-out, opens
 * the address, reads the body to its end or first failure, and returns what happened as a Fetched.
 * Tests that look at headers or at resuming use the handles directly. A TrustLoopbackAuthority has
 * to be alive while a fetch is expected to get past the certificate check, so it is declared
 * before the servers. The servers' request counts and last request head show what really went over
 * the wire.
 */
#include "platform/Internet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "platform/testing/LoopbackHttp.h"
#include "platform/testing/Testing.h"

using testing_support::LoopbackCertificate;
using testing_support::LoopbackHttpsServer;
using testing_support::TrustLoopbackAuthority;

namespace {

using testing_support::Widen;

// The outcome of one Fetch. The status means something only when opened is true; error stays 0
// unless the open or a later read failed.
struct Fetched {
    bool opened = false;
    DWORD error = 0;
    DWORD status = 0;
    std::string body;
    // Tells a body that broke off from one that ended normally; body keeps the bytes that came
    // before the break.
    bool readFailed = false;
};

// The default chunk of 7 bytes is small on purpose of coverage: the 13 bytes of "picture bytes"
// need at least two reads, so the joining of partial reads is tested as well.
Fetched Fetch(const std::string& url, DWORD receiveTimeout = 5000, DWORD chunk = 7) {
    Fetched out;
    HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Set on the session before the address is opened, because the open already waits for the
    // response head and must run under this time-out.
    EXPECT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout));
    HINTERNET request = InternetOpenUrlW(session, Widen(url).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    out.opened = request != nullptr;
    if (!request) {
        // Taken before the session is closed below, since a later call may replace the thread's
        // last error.
        out.error = GetLastError();
    } else {
        DWORD size = sizeof out.status;
        EXPECT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &out.status, &size, nullptr));
        std::string buffer(chunk, '\0');
        DWORD read = 0;
        while (true) {
            if (!InternetReadFile(request, buffer.data(), chunk, &read)) {
                out.readFailed = true;
                out.error = GetLastError();
                break;
            }
            // A read that succeeds with zero bytes is the end of the body; a read that fails is
            // handled above.
            if (read == 0)
                break;
            out.body.append(buffer.data(), read);
        }
        EXPECT_TRUE(InternetCloseHandle(request));
    }
    EXPECT_TRUE(InternetCloseHandle(session));
    return out;
}

}  // namespace

TEST(Internet, GetReadsStatusHeadersAndBody) {
    TrustLoopbackAuthority trust;
    LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", "picture bytes"));
    HINTERNET session = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET request = InternetOpenUrlW(session, Widen(server.Url("/a/b.png?x=1")).c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr) << GetLastError();
    char16_t type[64];
    // The size goes in and out in bytes, not characters: 64 char16_t make 128.
    DWORD size = sizeof type;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, type, &size, nullptr));
    EXPECT_EQ(std::u16string(type), u"image/png");
    DWORD length = 0;
    // The query above has overwritten size with the length of the text, so it must be set again
    // for the number.
    size = sizeof length;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
    EXPECT_EQ(length, 13u);
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    const std::string head = server.LastRequest();
    // rfind with position 0 can match only at the very start, so this checks the request line,
    // with path and query unchanged.
    EXPECT_EQ(head.rfind("GET /a/b.png?x=1 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("User-Agent: Agent\r\n"), std::string::npos);

    // The same server answers a second, separate session, this time read in chunks of 7.
    const Fetched whole = Fetch(server.Url("/"));
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.body, "picture bytes");
}

TEST(Internet, BodiesArriveWholeWhateverTheirFraming) {
    TrustLoopbackAuthority trust;
    std::string large(700 * 1024, '\0');  // more than is held ahead of the reader
    // The term i * 7 repeats every 256 bytes, and i / 4096 adds one more for each block of 4096.
    // Byte 0 is 0 and byte 4096 is 28672 + 1, which is 1 in the low byte. The 175 blocks therefore
    // all differ, and a block lost, doubled or swapped on the way shows up in the comparison.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 4096);
    // Covers a body with a stated length, a chunked one whose size lines must not appear in the
    // result, and one ended by the close of the connection. The 404 row shows that an HTTP error
    // status is no failure of the open: its status and body are read like any other.
    const struct { std::string response; std::string body; DWORD status; } cases[] = {
        {LoopbackHttpsServer::Reply("image/png", large), large, 200},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello", 200},
        {"HTTP/1.0 200 OK\r\n\r\nto the end", "to the end", 200},  // no length: ends with the connection
        {"HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", "gone", 404},
    };
    for (const auto& c : cases) {
        LoopbackHttpsServer server(c.response);
        // With 32768 bytes a read, the large body of 716800 bytes takes at least 22 reads.
        const Fetched f = Fetch(server.Url("/"), 5000, 32768);
        ASSERT_TRUE(f.opened) << f.error << " " << c.response.substr(0, 40);
        EXPECT_FALSE(f.readFailed) << f.error;
        EXPECT_EQ(f.status, c.status);
        // Compared inside EXPECT_TRUE so that a mismatch does not print 700 KiB of binary data;
        // the start of the response names the case instead.
        EXPECT_TRUE(f.body == c.body) << c.response.substr(0, 40);
    }
}

TEST(Internet, OnlyHttpsAddressesAreFetched) {
    TrustLoopbackAuthority trust;
    LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", "x"));
    std::string plain = server.Url("/x");
    // Swaps the five letters of "https" for "http" and keeps host and port, so a request sent by
    // mistake would reach the server above and be counted.
    plain.replace(0, 5, "http");
    // Two kinds of refusal: an address with a scheme other than https, in whatever case it is
    // written, and one that cannot be parsed, for want of a scheme, for a port above 65535 or for
    // a blank in the path.
    const struct { std::string url; DWORD error; } addresses[] = {
        {plain, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"HTTP://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"no address", ERROR_INTERNET_INVALID_URL},
        {"https://127.0.0.1:99999/", ERROR_INTERNET_INVALID_URL},
        {"https://127.0.0.1/a b", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : addresses) {
        const Fetched f = Fetch(c.url);
        EXPECT_FALSE(f.opened) << c.url;
        EXPECT_EQ(f.error, c.error) << c.url;
    }
    // The refusal has to come before anything is requested, not after an answer.
    EXPECT_EQ(server.Requests(), 0);

    // A redirect may not lead off https either.
    LoopbackHttpsServer redirect("HTTP/1.0 302 Found\r\nLocation: " + plain + "\r\nContent-Length: 0\r\n\r\n");
    // The first hop is proper https, so only the check of the Location target can fail here. That
    // target is the first server's plain address, whose count must stay at 0.
    const Fetched moved = Fetch(redirect.Url("/"));
    EXPECT_FALSE(moved.opened);
    EXPECT_EQ(moved.error, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    EXPECT_EQ(server.Requests(), 0);
}

TEST(Internet, CertificatesAreVerified) {
    // One certificate fails for its issuer, the other for its host name, and each has its own
    // error code.
    const LoopbackCertificate certificates[] = {LoopbackCertificate::Untrusted, LoopbackCertificate::WrongHost};
    {
        // The inner block ends the trust before the last check, which needs the authority to be
        // unknown.
        TrustLoopbackAuthority trust;
        for (const LoopbackCertificate certificate : certificates) {
            LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", "x"), 0, certificate);
            const Fetched f = Fetch(server.Url("/"));
            EXPECT_FALSE(f.opened);
            EXPECT_EQ(f.error, certificate == LoopbackCertificate::WrongHost ? ERROR_INTERNET_SEC_CERT_CN_INVALID
                                                                             : ERROR_INTERNET_INVALID_CA);
            // The handshake fails first, so no request, and with it no address or header, gets to
            // a server that was not verified.
            EXPECT_EQ(server.Requests(), 0);
        }
    }
    // Without the test authority, the system's store does not know the loopback certificate.
    LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", "x"));
    const Fetched f = Fetch(server.Url("/"));
    EXPECT_FALSE(f.opened);
    EXPECT_EQ(f.error, ERROR_INTERNET_INVALID_CA);
}

TEST(Internet, BadResponsesFail) {
    TrustLoopbackAuthority trust;
    // No status line, a negative length, a head cut off before its blank line, and a single header
    // of 70000 characters, which is over the accepted head size.
    const std::string responses[] = {
        "garbage\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: 1",  // the head never ends
        "HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
    };
    for (const auto& response : responses) {
        LoopbackHttpsServer server(response);
        const Fetched f = Fetch(server.Url("/"));
        EXPECT_FALSE(f.opened) << response.substr(0, 40);
        // All four faults lie in the head, so they show at the open and share one error code.
        EXPECT_EQ(f.error, ERROR_HTTP_INVALID_SERVER_RESPONSE) << response.substr(0, 40);
    }
}

TEST(Internet, ShortBodiesAndSlowServersFail) {
    TrustLoopbackAuthority trust;
    LoopbackHttpsServer shortBody("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    // Only 9 of the promised 100 bytes arrive. They are still handed to the reader, and the
    // failure comes after them instead of a normal end.
    const Fetched cut = Fetch(shortBody.Url("/"));
    EXPECT_TRUE(cut.readFailed);
    EXPECT_EQ(cut.error, ERROR_INTERNET_CONNECTION_RESET);
    EXPECT_EQ(cut.body, "only this");

    // The answer would come after half a minute: the 200 ms time-out ends the read long before.
    LoopbackHttpsServer slow(LoopbackHttpsServer::Reply("image/png", "late"), 30000);
    const auto started = std::chrono::steady_clock::now();
    // No head arrives in time, so it is the open that times out and no request handle is returned.
    const Fetched late = Fetch(slow.Url("/"), 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(late.opened);
    EXPECT_EQ(late.error, ERROR_INTERNET_TIMEOUT);
}

// Each case breaks off the first response after 5 of 10 bytes, then asks for the current position,
// which makes the request go out again for the remainder. The result depends on whether the second
// answer continues at byte 5, starts over or fits neither.
TEST(Internet, ResumeAsksForTheRestOfTheSameResource) {
    TrustLoopbackAuthority trust;
    const std::string cut = "HTTP/1.0 200 OK\r\nETag: \"v1\"\r\nContent-Length: 10\r\n\r\n01234";
    const std::string rest = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\n56789";
    const std::string changed = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij";
    // The weak ETag row expects no Range header, because If-Range needs a strong validator; the
    // body is fetched anew from 0. In the row after it the answer starts at byte 3 where byte 5
    // was asked for, so it cannot be joined on and the resume fails.
    const struct {
        std::string first, second;
        DWORD position;  // INVALID_SET_FILE_POINTER: the resume fails
        // The full body after the resume, and the Range text expected in the second request; an
        // empty range means that no such header may be sent.
        std::string body, range;
    } cases[] = {
        {cut, rest, 5, "0123456789", "Range: bytes=5-"},
        {cut, changed, 0, "abcdefghij", "Range: bytes=5-"},  // changed since: the whole body again
        {"HTTP/1.0 200 OK\r\nETag: W/\"weak\"\r\nContent-Length: 10\r\n\r\n01234", changed, 0, "abcdefghij", ""},
        {cut, "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 3-9/10\r\n\r\n3456789", INVALID_SET_FILE_POINTER,
         "", "Range: bytes=5-"},
        {cut, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", INVALID_SET_FILE_POINTER, "", "Range: bytes=5-"},
    };
    for (const auto& c : cases) {
        // The responses are given in the order of the requests: the cut one first, then the one
        // that answers the resume.
        LoopbackHttpsServer server(std::vector<std::string>{c.first, c.second});
        HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        HINTERNET request = InternetOpenUrlW(session, Widen(server.Url("/f")).c_str(), nullptr, 0, 0, 0);
        ASSERT_NE(request, nullptr);
        char buffer[32];
        DWORD read = 0;
        std::string body;
        // The loop stops both at a failure and at a normal end; the last error checked below tells
        // that it was the broken connection.
        while (InternetReadFile(request, buffer, sizeof buffer, &read) && read)
            body.append(buffer, read);
        ASSERT_EQ(body, "01234");
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
        // Moving by 0 from the current place changes no offset, but on a broken request it starts
        // the resume. The value returned is where the next read continues: 5 for the rest, 0 for a
        // whole new body.
        const DWORD position = InternetSetFilePointer(request, 0, nullptr, FILE_CURRENT, 0);
        EXPECT_EQ(position, c.position) << c.second.substr(0, 30);
        if (position != INVALID_SET_FILE_POINTER) {
            // Drops what will be sent again: position 5 keeps "01234", position 0 empties the
            // string.
            body.resize(position);
            while (InternetReadFile(request, buffer, sizeof buffer, &read) && read)
                body.append(buffer, read);
            EXPECT_EQ(body, c.body);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_SERVER_RESPONSE);
            // A failed resume leaves the request unusable, so a caller cannot read on and mix two
            // bodies.
            EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read));
        }
        // By now this is the head of the resuming request. If-Range carries the ETag of the first
        // response, so that a server sends the part only if the resource is unchanged and the
        // whole otherwise.
        const std::string head = server.LastRequest();
        if (c.range.empty())
            EXPECT_EQ(head.find("Range:"), std::string::npos) << head;
        else
            EXPECT_TRUE(head.find(c.range) != std::string::npos && head.find("If-Range: \"v1\"\r\n") != std::string::npos)
                << head;
        // A target before the start is refused with its own error, whatever state the resume left
        // the request in.
        EXPECT_EQ(InternetSetFilePointer(request, -1, nullptr, FILE_BEGIN, 0), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
        InternetCloseHandle(request);
        InternetCloseHandle(session);
    }
}
