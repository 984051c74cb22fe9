#include "shell/startup/HttpDownload.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "framework/controls/ComCtrls.h"
#include "framework/Utf8.h"
#include "platform/Internet.h"
#include "shell/MessageBoxes.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"

namespace {

constexpr char16_t kAgent[] = u"Quillora Word Processor";
constexpr DWORD kNoLength = 2147483647;
constexpr DWORD kChunk = 32768;
constexpr DWORD kTimeoutMs = 30000;
constexpr std::uint8_t kErrorKind = 1;
constexpr std::uint16_t kAbortRetry = 48;
constexpr int kHttpDownloadRetry = 4;

const char kCannotConnect[] =
    "Cannot connect to the remote host %s.\rIf you aren't connected to the Internet, please connect and click Retry.";
const char kCannotWrite[] = "Error writing file \"%s\".";

std::string HttpDownloadFill(const char* format, const std::u16string& text) {
    std::string out = format;
    out.replace(out.find("%s"), 2, WideToUtf8(text));
    return out;
}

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
    DWORD Length() const {
        DWORD length = 0, size = sizeof length;
        return HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)
                   ? length
                   : kNoLength;
    }
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
};

class Progress {
public:
    Progress(TProgressBar* bar, int flags)
        : bar_(flags & kDownloadProgressBar ? bar : nullptr),
          status_(flags & kDownloadStatusBar && MainForm ? MainForm->StatusBar : nullptr) {}
    void Start(DWORD length, std::uint64_t at) {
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
        const int position = static_cast<int>(std::min<std::uint64_t>(at, kNoLength));
        if (bar_)
            bar_->SetPosition(position);
        if (status_)
            status_->SetProgressPosition(position);
    }

private:
    TProgressBar* bar_;
    TStatusBar* status_;
};

}  // namespace

bool InternetFunctionsLoaded() { return true; }

int AskFromDownload(const std::string& message, std::uint8_t kind, std::uint16_t buttons) {
    return ShowMessageBox(message, kind, buttons);
}

bool DownloadUrlToFile(const std::u16string& scheme, const std::u16string& host, const std::u16string& pathText,
                       const std::u16string& targetFile, TProgressBar* progressBar, int flags) {
    const bool silent = flags & kDownloadSilent;
    std::u16string path = pathText;
    while (!path.empty() && path[0] == u'/')
        path.erase(0, 1);
    const std::u16string address = (scheme.empty() ? std::u16string(u"https") : scheme) + u"://" + host + u"/" + path;
    const std::filesystem::path target(WideToUtf8(targetFile));
    auto ask = [&](const char* format, const std::u16string& what) {
        return !silent && AskFromDownload(HttpDownloadFill(format, what), kErrorKind, kAbortRetry) == kHttpDownloadRetry;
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
        // Resume where the last attempt broke off when the server reports the same length; the
        // platform answers 0 when the server sends the whole body again.
        if (bytes > 0 && lastLength == length) {
            const DWORD at = InternetSetFilePointer(transfer.request, static_cast<LONG>(bytes), nullptr, FILE_BEGIN, 0);
            if (at == INVALID_SET_FILE_POINTER || at != bytes)
                bytes = 0;
        } else {
            bytes = 0;
        }
        lastLength = length;
        progress.Start(length, bytes);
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
        written = true;
        bool again = false;
        while (true) {
            DWORD read = 0;
            if (!InternetReadFile(transfer.request, buffer.data(), kChunk, &read)) {
                transfer.Close();
                again = ask(kCannotConnect, host);
                break;
            }
            if (read == 0) {
                success = true;
                break;
            }
            bool stored = false;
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
        }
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
    return success;
}
