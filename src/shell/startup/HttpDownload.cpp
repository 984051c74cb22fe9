/*
 * Downloads one address into a file, either directly on the calling thread or on a worker while
 * the main thread keeps its windows alive. DownloadUrlToFile does the transfer in both cases; a
 * thread-local mark tells it whether progress and questions go straight to the windows or through
 * the one shared TDownloadThreadStatus. On the worker path the main thread must call
 * ServeDownloadWorker repeatedly, as DownloadWhileServing does, to show posted progress and answer
 * questions. Stopping also runs through that status: Stop sets its state, and the transfer checks
 * it between chunks and before asking anything.
 */
#include "shell/startup/HttpDownload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "framework/App.h"
#include "framework/controls/ComCtrls.h"
#include "framework/Threads.h"
#include "platform/Threads.h"
#include "framework/Utf8.h"
#include "platform/Internet.h"
#include "shell/MessageBoxes.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"
#include "framework/Format.h"

namespace {

constexpr char16_t kAgent[] = u"Quillora Word Processor";
// The largest value an int holds. It stands for an unknown length and is also the cap for
// positions handed to the progress controls.
constexpr DWORD kNoLength = 2147483647;
constexpr DWORD kChunk = 32768;
constexpr DWORD kTimeoutMs = 30000;
constexpr std::uint8_t kErrorKind = 1;
constexpr std::uint16_t kAbortRetry = 48;
constexpr int kHttpDownloadRetry = 4;

// Each of these texts takes exactly one %s, because the callers pass a single argument: the host
// or the target file.
const char kCannotConnect[] =
    "Cannot connect to the remote host %s.\rIf you aren't connected to the Internet, please connect and click Retry.";
const char kCannotWrite[] = "Error writing file \"%s\".";
const char kTooLarge[] = "The file from %s is larger than Quillora accepts for a download, so it was not kept.";

// Set on the thread of a TDownloadThread for its lifetime.
thread_local bool onDownloadWorker = false;

// Wakes the main thread's message wait so that it serves the worker's news at once.
void WakeMainThread() { SetEvent(SynchronizeEvent()); }

// Owns the session and the request opened from it. Open closes the earlier pair first, so one
// object serves all attempts of a download.
class Transfer {
public:
    ~Transfer() { Close(); }
    void Close() {
        if (request)
            InternetCloseHandle(request);
        if (session)
            InternetCloseHandle(session);
        request = session = nullptr;
    }
    // Opens the address; false unless the server answered with status 200.
    bool Open(const std::u16string& address) {
        Close();
        session = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!session)
            return false;
        DWORD timeout = kTimeoutMs;
        // The timeouts are set on the session before the request is opened from it, so that they
        // already apply to connecting.
        InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        request = InternetOpenUrlW(session, address.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        DWORD status = 0, size = sizeof status;
        if (!request || !HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
            status != 200) {
            Close();
            return false;
        }
        return true;
    }
    // Needs a successful Open before it. An unknown length passes the size check made up front;
    // the limit is then kept by counting the bytes as they arrive.
    DWORD Length() const {
        DWORD length = 0, size = sizeof length;
        return HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)
                   ? length
                   : kNoLength;
    }
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
};

// Chooses its outlet once, at construction: on a worker both control pointers stay null and only
// the shared status is written, so the object must be built on the thread that downloads.
class Progress {
public:
    // A worker touches no window: it posts its progress for the main thread to show.
    Progress(TProgressBar* bar, int flags)
        : posted_(onDownloadWorker ? &DownloadThreadStatus() : nullptr),
          bar_(flags & kDownloadProgressBar && !posted_ ? bar : nullptr),
          status_(flags & kDownloadStatusBar && MainForm && !posted_ ? MainForm->StatusBar : nullptr) {}
    void Start(DWORD length, std::uint64_t at) {
        if (posted_) {
            posted_->Length = length;
            posted_->Position = at;
            WakeMainThread();
        }
        if (bar_) {
            bar_->SetRange(0, static_cast<int>(length));
            bar_->SetPosition(static_cast<int>(at));
        }
        if (status_) {
            status_->SetProgress(0, static_cast<int>(length));
            status_->SetProgressPosition(static_cast<int>(at));
        }
    }
    void Move(std::uint64_t at) {
        // The controls take an int, so position 3,000,000,000 is shown as 2,147,483,647; the
        // posted position keeps its full 64 bits.
        const int position = static_cast<int>(std::min<std::uint64_t>(at, kNoLength));
        if (posted_) {
            posted_->Position = at;
            WakeMainThread();
        }
        if (bar_)
            bar_->SetPosition(position);
        if (status_)
            status_->SetProgressPosition(position);
    }

private:
    TDownloadThreadStatus* posted_;
    TProgressBar* bar_;
    TStatusBar* status_;
};

}  // namespace

bool InternetFunctionsLoaded() { return true; }

// One status for the whole process, so only one TDownloadThread may run at a time.
TDownloadThreadStatus& DownloadThreadStatus() {
    static TDownloadThreadStatus status;
    return status;
}

// On a worker the question travels through the shared status and ServeDownloadWorker shows the
// box; on another thread the box is shown right here.
int AskFromDownload(const std::string& message, std::uint8_t kind, std::uint16_t buttons) {
    if (!onDownloadWorker)
        return ShowMessageBox(message, kind, buttons);
    WakeMainThread();
    return AskFromWorker(DownloadThreadStatus(), Utf8ToWide(message), kind, buttons);
}

// The outer loop makes one connection per attempt, the inner one copies chunks. `bytes` counts
// what is safely in the file and survives a retry, which makes resuming possible. The result is
// true only when the body was read to its end and the file closed without error; otherwise a file
// opened here is deleted.
bool DownloadUrlToFile(const std::u16string& scheme, const std::u16string& host, const std::u16string& pathText,
                       const std::u16string& targetFile, TProgressBar* progressBar, int flags, std::uint64_t maxBytes) {
    const bool silent = flags & kDownloadSilent;
    TDownloadThreadStatus* worker = onDownloadWorker ? &DownloadThreadStatus() : nullptr;
    // The main thread's stop: State 3 or 4 while the worker runs.
    auto stopped = [worker] {
        if (!worker)
            return false;
        const std::uint8_t state = WaitWhilePaused(*worker);
        return state == WorkerState::Done || state == WorkerState::Failed;
    };
    std::u16string path = pathText;
    // The address adds its own slash after the host, so "//a/b.zip" becomes "a/b.zip" first.
    while (!path.empty() && path[0] == u'/')
        path.erase(0, 1);
    const std::u16string address = (scheme.empty() ? std::u16string(u"https") : scheme) + u"://" + host + u"/" + path;
    const std::filesystem::path target(WideToUtf8(targetFile));
    auto ask = [&](const char* format, const std::u16string& what) {
        // Silence and a stop are tested before asking, so neither brings up a box; both count as a
        // refusal to retry and end the download.
        return !silent && !stopped() && AskFromDownload(FormatWideText(format, what), kErrorKind, kAbortRetry) == kHttpDownloadRetry;
    };
    auto tooLarge = [&] {
        if (!silent && !stopped())
            AskFromDownload(FormatWideText(kTooLarge, host), kErrorKind, 0);
    };

    Transfer transfer;
    Progress progress(progressBar, flags);
    std::uint64_t bytes = 0;
    std::optional<DWORD> lastLength;
    bool written = false, success = false;
    std::vector<char> buffer(kChunk);
    while (true) {
        if (!transfer.Open(address)) {
            if (ask(kCannotConnect, host))
                continue;
            break;
        }
        const DWORD length = transfer.Length();
        if (length != kNoLength && length > maxBytes) {
            transfer.Close();
            tooLarge();
            break;
        }
        // Resume where the last attempt broke off when the server reports the same length; the
        // platform answers 0 when the server sends the whole body again.
        if (bytes > 0 && lastLength == length) {
            // With 65,536 bytes stored and an unchanged length, the answer must be 65,536 to
            // continue there; any other answer starts again from 0.
            const DWORD at = InternetSetFilePointer(transfer.request, static_cast<LONG>(bytes), nullptr, FILE_BEGIN, 0);
            if (at == INVALID_SET_FILE_POINTER || at != bytes)
                bytes = 0;
        } else {
            bytes = 0;
        }
        lastLength = length;
        progress.Start(length, bytes);
        // "wb" empties the file for a fresh start, while "r+b" keeps the bytes already stored.
        std::FILE* file = std::fopen(target.c_str(), bytes == 0 ? "wb" : "r+b");
        if (file && bytes > 0 && std::fseek(file, static_cast<long>(bytes), SEEK_SET) != 0) {
            std::fclose(file);
            file = nullptr;
        }
        if (!file) {
            transfer.Close();
            if (ask(kCannotWrite, targetFile))
                continue;
            break;
        }
        // From here on the target's contents are this download's, so a failure may delete it.
        // Before that, as when connecting fails, a file already there under that name is left
        // alone.
        written = true;
        bool again = false;
        while (true) {
            DWORD read = 0;
            if (!InternetReadFile(transfer.request, buffer.data(), kChunk, &read)) {
                transfer.Close();
                // Retry leaves the inner loop with `bytes` intact, and the next attempt tries to
                // resume from there.
                again = ask(kCannotConnect, host);
                break;
            }
            if (read == 0) {
                success = true;
                break;
            }
            // Checked before writing, so the file never grows past the limit: with a limit of
            // 100,000 and 98,304 bytes stored, a further 2,000 are refused.
            if (bytes + read > maxBytes) {
                transfer.Close();
                tooLarge();
                break;
            }
            bool stored = false;
            // Flushing every chunk brings a write error up here, where the user can still retry
            // with the chunk in the buffer.
            while (!(stored = std::fwrite(buffer.data(), 1, read, file) == read && std::fflush(file) == 0)) {
                // Whatever part went out is written again at the same place.
                std::fseek(file, static_cast<long>(bytes), SEEK_SET);
                if (!ask(kCannotWrite, targetFile))
                    break;
            }
            if (!stored)
                break;
            bytes += read;
            progress.Move(bytes);
            if (stopped())
                break;
        }
        // Closing can report a late write error, which turns a complete download into a failed
        // one.
        if (std::fclose(file) != 0)
            success = false;
        if (!again)
            break;
    }
    transfer.Close();
    if (!success && written) {
        std::error_code error;
        std::filesystem::remove(target, error);
    }
    // After a stop the state already holds the main thread's decision and is not overwritten.
    if (worker && !stopped())
        worker->State = success ? WorkerState::Done : WorkerState::Failed;
    return success;
}

TDownloadThread::TDownloadThread(std::u16string scheme, std::u16string host, std::u16string path,
                                 std::u16string targetFile, int flags, std::uint64_t maxBytes)
    : scheme_(std::move(scheme)), host_(std::move(host)), path_(std::move(path)), target_(std::move(targetFile)),
      flags_(flags), maxBytes_(maxBytes) {}

// Destroying a joinable std::thread ends the program, and the worker uses this object's members,
// so it is stopped and joined first.
TDownloadThread::~TDownloadThread() {
    if (thread_.joinable()) {
        Stop();
        thread_.join();
    }
}

void TDownloadThread::Start() {
    TDownloadThreadStatus& status = DownloadThreadStatus();
    // The shared status still holds the previous download's values; a leftover Cancel would reach
    // the new one, so all is reset before the thread starts.
    status.Cancel = false;
    status.Position = 0;
    status.Length = 0;
    status.State = WorkerState::Running;
    thread_ = std::thread([this, &status] {
        // Must come before the download, which reads the mark to choose between windows and shared
        // status.
        onDownloadWorker = true;
        SetInternetCancelFlag(&status.Cancel);
        result_ = DownloadUrlToFile(scheme_, host_, path_, target_, nullptr, flags_, maxBytes_);
        SetInternetCancelFlag(nullptr);
        onDownloadWorker = false;
        // Set after result_ is stored, so whoever sees the worker finished finds its result in
        // place.
        finished_ = true;
        WakeMainThread();
    });
}

// The state ends the loops at their next check, and Cancel is the flag the worker registered for
// its internet calls. A finished worker keeps its outcome, and repeated calls do no harm.
void TDownloadThread::Stop() {
    TDownloadThreadStatus& status = DownloadThreadStatus();
    if (finished_)
        return;
    status.State = WorkerState::Failed;
    status.Cancel = true;
}

bool TDownloadThread::Wait() {
    if (thread_.joinable())
        thread_.join();
    return result_;
}

// Belongs on the main thread, since it may show a message box and moves the bar.
std::uint8_t ServeDownloadWorker(TProgressBar* progress) {
    TDownloadThreadStatus& status = DownloadThreadStatus();
    AnswerWorkerQuestion(status, [](const std::u16string& message, int kind, int buttons) {
        return ShowMessageBox(WideToUtf8(message), static_cast<std::uint8_t>(kind), static_cast<std::uint16_t>(buttons));
    });
    // The posted progress holds from the first response on, also after the worker has ended.
    if (progress && status.Length.load() != 0) {
        const std::uint32_t length = status.Length.load();
        if (progress->Max() != static_cast<int>(std::min<std::uint32_t>(length, kNoLength)))
            progress->SetRange(0, static_cast<int>(std::min<std::uint32_t>(length, kNoLength)));
        progress->SetPosition(static_cast<int>(std::min<std::uint64_t>(status.Position.load(), kNoLength)));
    }
    return status.State.load();
}

bool DownloadWhileServing(const std::u16string& scheme, const std::u16string& host, const std::u16string& path,
                          const std::u16string& targetFile, TProgressBar* progress, int flags,
                          const std::function<bool()>& stopRequested) {
    TDownloadThread worker(scheme, host, path, targetFile, flags);
    worker.Start();
    while (!worker.Finished()) {
        ServeDownloadWorker(progress);
        // Serving may have held a message box open for long; if the worker ended meanwhile, there
        // is nothing left to wait for.
        if (worker.Finished())
            break;
        if ((stopRequested && stopRequested()) || (App && App->Terminated))
            worker.Stop();
        // The worker wakes the message wait whenever it has news; without an application
        // (a tool run), the loop only polls.
        if (App)
            App->HandleOneMessage();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool result = worker.Wait();
    ServeDownloadWorker(progress);  // the last bytes' progress
    // Reset only after the join and the last serving, when no worker can write the state any more.
    DownloadThreadStatus().State = WorkerState::Idle;
    return result;
}
