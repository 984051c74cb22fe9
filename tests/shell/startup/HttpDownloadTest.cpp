/*
 * Downloads files from a loopback HTTPS server that plays prepared replies, whole, broken off or
 * wrong, and checks the file, the questions asked and the requests sent. The fixture puts a hook
 * in place of the message dialog; it records each text and plays back the queued answers, so a
 * test sets answers before it starts the download. The last two tests run the download on a
 * worker, which shares its state and its question with the main thread through
 * DownloadThreadStatus.
 */
#include "shell/startup/HttpDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/controls/ComCtrls.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "platform/testing/LoopbackHttp.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::LoopbackHttpsServer;
using testing_support::TrustLoopbackAuthority;

// Since 131 is odd, the first term alone repeats after 256 bytes; i / 977 shifts the pattern, so a
// piece joined at a wrong offset shows. With seed 1, byte 0 is 1 and byte 1024 is 2. Different
// seeds keep two bodies apart.
std::string Body(std::size_t size, int seed) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>(i * 131 + i / 977 + seed);
    return body;
}

// Each header passed in must bring its own line end, as Length does; the empty line added here
// closes the head, so a body can follow directly.
std::string Head(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string Length(std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no answer queued the hook returns 3, which is Abort, so an unexpected question ends
        // the download instead of repeating it; 4 is Retry. The hook is global and holds this
        // fixture, hence the reset in TearDown.
        MessageDlgHook = [this](const TMessageDlgInfo& info) -> std::optional<int> {
            asked.push_back(info.Text);
            if (answers.empty())
                return 3;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
    void TearDown() override { MessageDlgHook = nullptr; }
    // The server's host and port.
    static std::u16string HostOf(const LoopbackHttpsServer& server) { return Utf8ToWide(server.Url("").substr(8)); }
    bool Download(const LoopbackHttpsServer& server, int flags = 0, TProgressBar* bar = nullptr) {
        return DownloadUrlToFile(u"", HostOf(server), u"/files/setup.bin", Utf8ToWide(target), bar, flags);
    }

    TrustLoopbackAuthority trust;
    testing_support::TempFolder folder;
    std::string target = folder.File("got.bin");
    std::vector<std::string> asked;
    std::vector<int> answers;
};

TEST_F(DownloadTest, ABrokenTransferResumesAfterRetry) {
    const std::string whole = Body(5 * 1024 * 1024, 1);
    const std::size_t cut = 100 * 1024;
    const std::string validator = "ETag: \"v1\"\r\n";
    // The first reply announces 5242880 bytes and breaks off after 102400. After Retry the second
    // reply repeats length and ETag, so the kept part still counts, and the third delivers bytes
    // 102400 to 5242879 to the range request.
    LoopbackHttpsServer server(std::vector<std::string>{
        Head("200 OK", Length(whole.size()) + validator) + whole.substr(0, cut),
        Head("200 OK", Length(whole.size()) + validator),
        Head("206 Partial Content", "Content-Range: bytes " + std::to_string(cut) + "-" + std::to_string(whole.size() - 1) +
                                        "/" + std::to_string(whole.size()) + "\r\n" + Length(whole.size() - cut) + validator) +
            whole.substr(cut),
    });
    answers = {4};
    ASSERT_TRUE(Download(server));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Cannot connect to the remote host " + WideToUtf8(HostOf(server)) +
                            ".\rIf you aren't connected to the Internet, please connect and click Retry.");
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(testing_support::ReadFile(target) == whole);
    EXPECT_NE(server.LastRequest().find("Range: bytes=102400-"), std::string::npos) << server.LastRequest();
    EXPECT_NE(server.LastRequest().find("GET /files/setup.bin "), std::string::npos);
}

TEST_F(DownloadTest, AnotherLengthOnReconnectionStartsOver) {
    const std::string first = Body(300 * 1024, 2), second = Body(200 * 1024, 3);
    LoopbackHttpsServer server(std::vector<std::string>{
        Head("200 OK", Length(first.size()) + "ETag: \"a\"\r\n") + first.substr(0, 100 * 1024),
        Head("200 OK", Length(second.size()) + "ETag: \"b\"\r\n") + second,
    });
    answers = {4};
    ASSERT_TRUE(Download(server));
    EXPECT_TRUE(testing_support::ReadFile(target) == second);
    // The second reply's own body is used from its start, without a further range request; joined
    // to the 100 KiB already kept it would give a mixed file.
    EXPECT_EQ(server.Requests(), 2);
}

TEST_F(DownloadTest, WithoutALengthTheRangeIsTheLargestAndAResumeIsTried) {
    // A chunked body broken off, then the rest from the break on.
    const std::string whole = Body(8192, 4);
    const std::string chunked = Head("200 OK", "Transfer-Encoding: chunked\r\nETag: \"c\"\r\n");
    // The chunk size is hexadecimal: 1000 stands for 4096 bytes. The closing chunk of size 0 is
    // missing, which is how the client can tell that the body is incomplete although no length was
    // announced.
    LoopbackHttpsServer server(std::vector<std::string>{
        chunked + "1000\r\n" + whole.substr(0, 4096) + "\r\n",
        chunked,
        Head("206 Partial Content", "Content-Range: bytes 4096-8191/8192\r\n" + Length(4096) + "ETag: \"c\"\r\n") +
            whole.substr(4096),
    });
    TProgressBar bar(nullptr);
    answers = {4};
    ASSERT_TRUE(Download(server, kDownloadProgressBar, &bar));
    // Without a length the range goes up to the largest 32-bit int, while the position still
    // counts the real bytes.
    EXPECT_EQ(bar.Max(), 2147483647);
    EXPECT_EQ(bar.Position(), 8192);
    EXPECT_TRUE(testing_support::ReadFile(target) == whole);
    EXPECT_NE(server.LastRequest().find("Range: bytes=4096-"), std::string::npos);
}

TEST_F(DownloadTest, FailuresLeaveNoFile) {
    std::u16string deadHost;
    {
        // The server ends with this block, which leaves an address where nothing listens any more.
        LoopbackHttpsServer gone(LoopbackHttpsServer::Reply("text/plain", "x"));
        deadHost = HostOf(gone);
    }
    // Abort on the question; then silently, without a question.
    EXPECT_FALSE(DownloadUrlToFile(u"https", deadHost, u"list.txt", Utf8ToWide(target), nullptr, 0));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Cannot connect to the remote host " + WideToUtf8(deadHost) + ".", 0), 0u);
    EXPECT_FALSE(DownloadUrlToFile(u"", deadHost, u"list.txt", Utf8ToWide(target), nullptr, kDownloadSilent));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(target));

    // A broken transfer aborted, an error page, and plain http.
    const std::string whole = Body(64 * 1024, 5);
    LoopbackHttpsServer broken(Head("200 OK", Length(whole.size())) + whole.substr(0, 1000));
    EXPECT_FALSE(Download(broken));
    EXPECT_FALSE(std::filesystem::exists(target));
    // The text of an error page must not end up in the target file.
    LoopbackHttpsServer missing(Head("404 Not Found", Length(4)) + "gone");
    EXPECT_FALSE(Download(missing, kDownloadSilent));
    EXPECT_FALSE(std::filesystem::exists(target));
    LoopbackHttpsServer fine(LoopbackHttpsServer::Reply("text/plain", "fine"));
    EXPECT_FALSE(DownloadUrlToFile(u"http", HostOf(fine), u"x", Utf8ToWide(target), nullptr, kDownloadSilent));
    // The refusal comes before any connection is made. The download that follows from the same
    // server succeeds, so the scheme was the reason.
    EXPECT_EQ(fine.Requests(), 0);
    EXPECT_TRUE(Download(fine));
    EXPECT_EQ(testing_support::ReadFile(target), "fine");
}

TEST_F(DownloadTest, BodiesOverTheSizeLimitAreRefused) {
    // Announced by the length, or found while reading a body without one.
    const std::string body = Body(3000, 6);
    // Both replies carry 3000 bytes; bb8 is 3000 in hexadecimal.
    const std::string cases[] = {
        Head("200 OK", Length(body.size())) + body,
        Head("200 OK", "Transfer-Encoding: chunked\r\n") + "bb8\r\n" + body + "\r\n0\r\n\r\n",
    };
    for (const std::string& reply : cases) {
        LoopbackHttpsServer server(reply);
        asked.clear();
        EXPECT_FALSE(DownloadUrlToFile(u"", HostOf(server), u"big", Utf8ToWide(target), nullptr, 0, 2048));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "The file from " + WideToUtf8(HostOf(server)) +
                                " is larger than Quillora accepts for a download, so it was not kept.");
        EXPECT_FALSE(std::filesystem::exists(target));
        // The limit is inclusive: a body of exactly 3000 bytes passes a limit of 3000.
        EXPECT_TRUE(DownloadUrlToFile(u"", HostOf(server), u"big", Utf8ToWide(target), nullptr, 0, 3000));
    }
}

// On a worker, the question comes to the main thread through the status record, the progress
// is posted there for the main thread's bar, and Retry resumes as on the main thread.
TEST_F(DownloadTest, AWorkerRelaysItsQuestionAndPostsItsProgress) {
    const std::string whole = Body(400 * 1024, 7);
    const std::size_t cut = 64 * 1024;
    const std::string validator = "ETag: \"w\"\r\n";
    LoopbackHttpsServer server(std::vector<std::string>{
        Head("200 OK", Length(whole.size()) + validator) + whole.substr(0, cut),
        Head("200 OK", Length(whole.size()) + validator),
        Head("206 Partial Content", "Content-Range: bytes " + std::to_string(cut) + "-" +
                                        std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()) +
                                        "\r\n" + Length(whole.size() - cut) + validator) +
            whole.substr(cut),
    });
    const auto mainThread = std::this_thread::get_id();
    std::thread::id askedOn;
    MessageDlgHook = [&](const TMessageDlgInfo& info) -> std::optional<int> {
        asked.push_back(info.Text);
        askedOn = std::this_thread::get_id();
        return 4;
    };
    TProgressBar bar(nullptr);
    // Blocks the main thread until the worker ends, and serves its questions and posted progress
    // meanwhile; that is why askedOn has to be the main thread.
    ASSERT_TRUE(DownloadWhileServing(u"", HostOf(server), u"files/setup.bin", Utf8ToWide(target), &bar,
                                     kDownloadProgressBar, nullptr));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Cannot connect to the remote host ", 0), 0u);
    EXPECT_EQ(askedOn, mainThread);
    EXPECT_TRUE(testing_support::ReadFile(target) == whole);
    EXPECT_EQ(bar.Max(), static_cast<int>(whole.size()));
    EXPECT_GT(bar.Position(), 0);
    EXPECT_EQ(DownloadThreadStatus().State.load(), WorkerState::Idle);
}

TEST_F(DownloadTest, StoppingAWorkerEndsAWaitAtOnceAndLeavesNoFile) {
    // The server answers only after 20 s: the stop must not wait for it.
    LoopbackHttpsServer slow(LoopbackHttpsServer::Reply("text/plain", "late"), 20000);
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::steady_clock::now() - started; };
    EXPECT_FALSE(DownloadWhileServing(u"", HostOf(slow), u"list.txt", Utf8ToWide(target), nullptr, 0,
                                      [&] { return elapsed() > std::chrono::milliseconds(300); }));
    EXPECT_LT(elapsed(), std::chrono::seconds(10));  // half the wait for the answer
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::filesystem::exists(target));

    // A stop while the worker waits for the answer to its question ends it as Abort would.
    std::u16string deadHost;
    {
        LoopbackHttpsServer gone(LoopbackHttpsServer::Reply("text/plain", "x"));
        deadHost = HostOf(gone);
    }
    TDownloadThread worker(u"", deadHost, u"list.txt", Utf8ToWide(target), 0);
    worker.Start();
    // Also ends when the worker finishes without asking, so a failure cannot hang the test. Nobody
    // serves the question here, so the worker stays in Asking and Message can be read.
    while (DownloadThreadStatus().State.load() != WorkerState::Asking && !worker.Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(DownloadThreadStatus().Message.rfind(u"Cannot connect to the remote host ", 0), 0u);
    worker.Stop();
    EXPECT_FALSE(worker.Wait());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::filesystem::exists(target));
    // This worker was driven by hand, so the shared record is put back by hand too; after
    // DownloadWhileServing it is Idle already.
    DownloadThreadStatus().State = WorkerState::Idle;
}

}  // namespace
