// Fetching a file from the web into a local file on the main thread: progress in a progress bar
// or the status bar, Abort/Retry questions after a failed connection or write, and a resumed
// transfer after Retry when the server still reports the same length. Addresses are https only:
// a download without a scheme uses https, and the platform refuses any other. A download can
// also run on a worker thread: its questions and progress then go to the main thread through
// one program-wide status record, and the main thread can stop it at any moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "shell/startup/WorkerStatus.h"

class TProgressBar;

inline constexpr int kDownloadSilent = 1;       // no questions: any failure ends the download
inline constexpr int kDownloadProgressBar = 4;  // drive the given progress bar
inline constexpr int kDownloadStatusBar = 8;    // drive the main window's status-bar progress

// Nothing the program fetches comes near this; a larger body is refused rather than filling
// the disk.
inline constexpr std::uint64_t kDownloadSizeLimit = 256ull << 20;

// True when the whole body arrived with status 200 and was written. A failed or aborted
// download leaves no target file behind (one that existed before is left alone until the
// download writes to it). A body announced or found larger than maxBytes fails with a message
// (none when silent). On a download worker the progress goes to the status record instead of
// `progress`, questions are relayed, and State 3 or 4 set by the main thread stops it.
bool DownloadUrlToFile(const std::u16string& scheme, const std::u16string& host, const std::u16string& path,
                       const std::u16string& targetFile, TProgressBar* progress, int flags,
                       std::uint64_t maxBytes = kDownloadSizeLimit);

// The one status record of worker downloads (the states of TWorkerStatus): the worker posts its
// progress here and the main thread shows it.
struct TDownloadThreadStatus : TWorkerStatus {
    std::atomic<std::uint64_t> Position{0};
    std::atomic<std::uint32_t> Length{0};
    // Set together with a stop so that a connection attempt or a wait for data ends at once.
    std::atomic<bool> Cancel{false};
};
TDownloadThreadStatus& DownloadThreadStatus();

// One download on a worker thread. Only one runs at a time: the status record is shared.
class TDownloadThread {
public:
    TDownloadThread(std::u16string scheme, std::u16string host, std::u16string path, std::u16string targetFile,
                    int flags, std::uint64_t maxBytes = kDownloadSizeLimit);
    ~TDownloadThread();  // stops a download still running and waits for the worker
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;
    // State := 1, then the worker starts.
    void Start();
    // The user's stop: State := 4 and the network calls under way end; the worker then removes
    // what it wrote.
    void Stop();
    bool Finished() const { return finished_.load(); }
    // Waits for the worker; true when the download succeeded.
    bool Wait();

private:
    std::u16string scheme_, host_, path_, target_;
    int flags_;
    std::uint64_t maxBytes_;
    std::atomic<bool> finished_{false};
    bool result_ = false;
    std::thread thread_;
};

// The main thread's part, from a timer or a wait loop: a question of the worker (State 5) is
// shown and answered; the posted progress moves the bar (when given). Gives the state.
std::uint8_t ServeDownloadWorker(TProgressBar* progress);

// Runs a download on a worker while the main thread goes on handling messages, so the window
// repaints and its buttons work; questions and progress are served between messages.
// `stopRequested` is asked after each message: when it holds, the download stops. The result.
bool DownloadWhileServing(const std::u16string& scheme, const std::u16string& host, const std::u16string& path,
                          const std::u16string& targetFile, TProgressBar* progress, int flags,
                          const std::function<bool()>& stopRequested);

// The network functions are linked in, so downloads are always offered.
bool InternetFunctionsLoaded();
// A question of a download (the message box's kind, buttons and result): shown at once on the
// main thread, relayed through the status record (and waited for) on a download worker.
int AskFromDownload(const std::string& message, std::uint8_t kind, std::uint16_t buttons);
