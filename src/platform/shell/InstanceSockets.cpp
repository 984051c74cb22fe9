// The hand-over sockets of running instances: one listening socket per instance in a private
// folder, one request per connection, the peer's user checked at both ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <dirent.h>

#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Instances.h"

namespace platform {
namespace {

constexpr std::uint32_t kFrameMagic = 0x51484F31;  // "QHO1"
// Tells apart several listeners of one process: "4711-0.sock", then "4711-1.sock".
std::atomic<int> socketCounter{0};

// Sent as raw memory in the host's byte order, which both ends share as they run on one machine.
// `length` bytes of path follow without a terminator; the answer is a bare 32-bit integer.
struct FrameHeader {
    std::uint32_t magic;
    std::uint32_t code;
    std::uint32_t length;
};

// The kernel supplies the peer's credentials, so they do not depend on anything the peer sends. A
// failed query counts as a foreign peer.
bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

void SetTimeouts(int fd, int milliseconds) {
    // 1500 ms becomes 1 s and 500000 µs. The limit applies to each socket call, and a value of 0
    // would mean waiting without end.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A stream may deliver a frame in pieces, so this reads until `size` bytes are in. A closed peer
// (0), a timeout or another error gives false; a size of 0 succeeds at once, as for an empty path.
bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, a peer that has already closed would raise SIGPIPE and could end
        // the whole process.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since the terminating null must fit into sun_path.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The process id a socket's name begins with ("<pid>-<n>.sock"); 0 when it has none.
pid_t PidOfSocketName(const std::string& name) {
    pid_t pid = 0;
    std::size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 10; ++i)
        pid = pid * 10 + (name[i] - '0');
    // "4711-0.sock" stops at the "-" and gives 4711. Names such as "." and ".." have no digits and
    // give 0, so the folder scan passes over them.
    return i > 0 && i < name.size() && name[i] == '-' && name.ends_with(".sock") ? pid : 0;
}

// Signal 0 sends nothing and only tests the process; EPERM means it exists but belongs to another
// user.
bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// Creates the folder if needed and returns it with a trailing slash, or an empty string when it
// cannot be made, opened or kept private to this user.
std::string InstanceSocketFolder() {
    char folder[MAX_PATH * 4];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder)
        return {};
    // One folder per X display: an instance showing on another display (another seat, a
    // virtual or nested server) is no place to hand a file to.
    std::string path = std::string(folder) + "instances";
    if (const char* display = getenv("DISPLAY"); display && *display) {
        path += '-';
        // Characters other than letters, digits and dots become "_", so ":0" gives "instances-_0"
        // and a slash cannot start a subfolder. The bound keeps the path short, as a socket
        // address has little room.
        for (const char* c = display; *c && path.size() < std::string(folder).size() + 64; ++c)
            path += std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' ? *c : '_';
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // O_NOFOLLOW refuses a symbolic link in place of the folder. Owner and mode are then checked
    // and set through the descriptor, so they concern the very folder that was opened.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ours && (st.st_mode & 07777) != 0700)
        ours = fchmod(fd, 0700) == 0;
    close(fd);
    return ours ? path + "/" : std::string();
}

// Lists the sockets of live instances from the oldest to the newest by modification time, equal
// times by path. Those of the calling process are included.
std::vector<std::string> RunningInstanceSockets() {
    const std::string folder = InstanceSocketFolder();
    std::vector<std::pair<timespec, std::string>> found;
    if (folder.empty())
        return {};
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = PidOfSocketName(name);
        if (pid == 0)
            continue;
        const std::string path = folder + name;
        struct stat st;
        // lstat looks at the entry itself and not at a link's target. This test precedes the
        // unlink below, so only sockets of this user are ever removed.
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
            continue;
        if (!ProcessAlive(pid)) {
            unlink(path.c_str());  // left behind by an instance that died
            continue;
        }
        found.emplace_back(st.st_mtim, path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec)
            return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec)
            return a.first.tv_nsec < b.first.tv_nsec;
        return a.second < b.second;
    });
    std::vector<std::string> sockets;
    for (auto& entry : found)
        sockets.push_back(std::move(entry.second));
    return sockets;
}

// Sends one request and waits for its answer; `answer` is meaningful only when this returns true.
// The receiver drops codes above 127 unanswered, which shows here as false.
bool SendInstanceRequest(const std::string& socketPath, int code, const std::string& path, std::int32_t& answer,
                         int timeoutMs) {
    if (path.size() > kMaxInstancePathBytes || code < 0)
        return false;
    sockaddr_un address;
    if (!FillAddress(socketPath, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    SetTimeouts(fd, timeoutMs);
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd);
    if (ok) {
        // The last read waits until the other instance has run its handler in ServePending, so the
        // timeout has to cover that work as well.
        const FrameHeader header{kFrameMagic, static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(path.size())};
        ok = WriteAll(fd, &header, sizeof header) && WriteAll(fd, path.data(), path.size()) &&
             ReadAll(fd, &answer, sizeof answer);
    }
    close(fd);
    return ok;
}

// Starts listening on a thread of its own, which is also where `arrived` is called. When already
// open it returns true and keeps the earlier callback.
bool TInstanceListener::Open(std::function<void()> arrived) {
    if (IsOpen())
        return true;
    const std::string folder = InstanceSocketFolder();
    if (folder.empty())
        return false;
    path_ = folder + std::to_string(getpid()) + "-" + std::to_string(socketCounter++) + ".sock";
    sockaddr_un address;
    if (!FillAddress(path_, address))
        return false;
    // An instance that died may have left a socket under the same process id, and bind fails on an
    // existing name.
    unlink(path_.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The socket is thus created with mode 0600 at most. The umask belongs to the whole process,
    // so it is put back right after the bind.
    const mode_t previous = umask(0177);
    bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Another instance may have removed the empty folder in its Close; InstanceSocketFolder makes
    // it again and the bind is tried once more.
    if (!bound && errno == ENOENT && !InstanceSocketFolder().empty())  // emptied and removed meanwhile
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    // The pipe is made last, so on any failure here there are no pipe ends to close.
    if (!bound || chmod(path_.c_str(), 0600) != 0 || listen(fd, 16) != 0 || pipe2(wakeFds_, O_CLOEXEC) != 0) {
        close(fd);
        if (bound)
            unlink(path_.c_str());
        return false;
    }
    // These members are set before the thread starts, because Run reads them.
    listenFd_ = fd;
    arrived_ = std::move(arrived);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TInstanceListener::Close() {
    if (!IsOpen())
        return;
    // The byte makes the wake pipe readable, which ends the poll in Run.
    const char byte = 0;
    (void)!write(wakeFds_[1], &byte, 1);
    // The thread must be finished before the descriptors it polls are closed. Close must therefore
    // not be called from `arrived`, which runs on that same thread.
    if (thread_.joinable())
        thread_.join();
    close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    unlink(path_.c_str());
    // The folder goes with the last instance (removing fails while it holds other sockets).
    rmdir(path_.substr(0, path_.find_last_of('/')).c_str());
    // The thread is gone and adds nothing more; the lock guards against a ServePending on another
    // thread.
    std::lock_guard lock(mutex_);
    for (const Request& request : queue_)
        close(request.fd);  // the sender sees no answer and starts normally
    queue_.clear();
}

void TInstanceListener::Run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the listening socket, so Close takes effect even while connections are
        // waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ReadRequest(fd);
    }
}

void TInstanceListener::ReadRequest(int fd) {
    // A peer of another user, a malformed or oversized frame, or one that does not arrive in
    // time is dropped unanswered.
    SetTimeouts(fd, kInstanceTimeoutMs);
    FrameHeader header{};
    if (!PeerIsUs(fd) || !ReadAll(fd, &header, sizeof header) || header.magic != kFrameMagic ||
        header.length > kMaxInstancePathBytes || header.code > 127) {
        close(fd);
        return;
    }
    std::string path(header.length, '\0');
    // A null inside the path would cut it short wherever it is used as a C string.
    if (!ReadAll(fd, path.data(), path.size()) || path.find('\0') != std::string::npos) {
        close(fd);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The open descriptor passes to the queue, and the sender keeps waiting on it until
        // ServePending answers or Close drops it.
        queue_.push_back({fd, static_cast<int>(header.code), std::move(path)});
    }
    // Called after the lock is released, so a callback that goes straight to ServePending does not
    // deadlock.
    if (arrived_)
        arrived_();
}

// Answers queued requests on the caller's thread, oldest first, until the queue is empty,
// including those that arrive meanwhile. Returns how many were taken; without a handler the answer
// is 0.
int TInstanceListener::ServePending(const Handler& handler) {
    int served = 0;
    for (;;) {
        Request request;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return served;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        // The handler runs without the lock, so the listener can go on queueing during a slow one.
        const std::int32_t answer = handler ? handler(request.code, request.path) : 0;
        // The result is ignored: the sender may have given up by now, and the request counts as
        // served all the same.
        WriteAll(request.fd, &answer, sizeof answer);
        close(request.fd);
        ++served;
    }
}

}  // namespace platform
