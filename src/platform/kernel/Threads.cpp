// Threads on std::thread. A thread created suspended gets no system thread until ResumeThread
// starts it, so one whose handle is closed before it ever ran simply goes away.
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/kernel/Waits.h"

namespace platform {
namespace {

// Thrown by ExitThread and caught at the bottom of the thread's stack.
struct ThreadExitRequest {
    DWORD exitCode;
};

// Shared references keep the object alive: the handle table's, the copy in the lambda that runs
// the thread, and t_self on the thread itself. Closing the handle drops just one of them.
class ThreadObject final : public Waitable {
public:
    ThreadObject(DWORD id, LPTHREAD_START_ROUTINE start, void* parameter)
        : id_(id), start_(start), parameter_(parameter) {}

    // Acquire is not overridden, so a wait takes nothing from a finished thread: it stays signaled
    // and satisfies later waits too.
    bool IsSignaled() const override { return finished; }
    DWORD Id() const { return id_; }

    // Starts the system thread; the wait lock is held. The thread owns a reference, so the
    // object outlives a CloseHandle made while it runs.
    bool LaunchLocked(const std::shared_ptr<ThreadObject>& self) {
        try {
            // Detaching is needed because destroying a joinable std::thread ends the process; the
            // end is told through finished instead. As the caller holds the wait lock, Run cannot
            // set finished before started is set below.
            std::thread([self] { self->Run(self); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        started = true;
        return true;
    }

    // Guarded by the wait lock.
    DWORD suspendCount = 0;
    // Stays true after the thread has ended, so SuspendThread refuses finished threads as well.
    bool started = false;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;

private:
    void Run(const std::shared_ptr<ThreadObject>& self);

    const DWORD id_;
    const LPTHREAD_START_ROUTINE start_;  // null for threads not started by CreateThread
    void* const parameter_;               // not owned
};

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
// The calling thread's object: set by Run for our threads, made on demand for others.
thread_local std::shared_ptr<ThreadObject> t_self;

void ThreadObject::Run(const std::shared_ptr<ThreadObject>& self) {
    t_threadId = id_;
    t_self = self;
    DWORD code;
    try {
        code = start_(parameter_);
    } catch (const ThreadExitRequest& request) {
        code = request.exitCode;
    }
    {
        // Code and flag change under one lock, before the wake, so whoever sees finished under
        // that lock also reads the final exit code.
        std::lock_guard lock(WaitMutex());
        exitCode = code;
        finished = true;
        WakeWaitersLocked();
    }
    t_self.reset();
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle) {
    std::shared_ptr<ThreadObject> thread;
    // The pseudo-handle is a constant with no entry in the handle table, so it goes through the
    // thread-local object. The static cast holds because CurrentThreadObject builds nothing but
    // ThreadObjects.
    if (handle == GetCurrentThread())
        thread = std::static_pointer_cast<ThreadObject>(CurrentThreadObject());
    else
        thread = HandleTable::Instance().GetAs<ThreadObject>(HandleValue(handle), HandleKind::Thread);
    if (!thread)
        SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

// Accepts the named levels only; a number between them, such as 5, is refused.
bool ValidPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

// 0xFFFFFFFF, which ResumeThread and SuspendThread return on failure in place of a previous count.
constexpr DWORD kFailedCount = static_cast<DWORD>(-1);

}  // namespace

std::shared_ptr<Waitable> CurrentThreadObject() {
    if (!t_self) {
        t_self = std::make_shared<ThreadObject>(GetCurrentThreadId(), nullptr, nullptr);
        // Being started with a suspend count of 0 makes ResumeThread return 0 without launching
        // the null start routine, and makes SuspendThread refuse the thread.
        t_self->started = true;
    }
    return t_self;
}

}  // namespace platform

using namespace platform;

HANDLE CreateThread(void* threadAttributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto thread = std::make_shared<ThreadObject>(g_nextThreadId++, start, parameter);
        bool suspended = (creationFlags & CREATE_SUSPENDED) != 0;
        thread->suspendCount = suspended ? 1 : 0;
        auto& table = HandleTable::Instance();
        // The handle is made before the launch, so a failure here leaves no running thread behind
        // that nobody could stop.
        std::uintptr_t value = table.Add(HandleKind::Thread, thread);
        if (value == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!suspended) {
            std::unique_lock lock(WaitMutex());
            if (!thread->LaunchLocked(thread)) {
                lock.unlock();
                table.Remove(value, HandleKind::Thread);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
        if (threadId)
            *threadId = thread->Id();
        return MakeHandle<HANDLE>(value);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = ThreadFromHandle(handle);
    if (!thread)
        return kFailedCount;
    std::lock_guard lock(WaitMutex());
    DWORD previous = thread->suspendCount;
    if (previous == 0)
        return 0;
    // Only the step from 1 to 0 launches. A thread created suspended and suspended once more has a
    // count of 2: the first resume returns 2 and leaves 1, the second launches it and returns 1. A
    // failed launch leaves the count at 1, so the call can be repeated.
    if (previous == 1 && !thread->started && !thread->LaunchLocked(thread)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return kFailedCount;
    }
    thread->suspendCount = previous - 1;
    return previous;
}

DWORD SuspendThread(HANDLE handle) {
    auto thread = ThreadFromHandle(handle);
    if (!thread)
        return kFailedCount;
    std::lock_guard lock(WaitMutex());
    if (thread->started) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return kFailedCount;
    }
    return thread->suspendCount++;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto thread = ThreadFromHandle(handle);
    if (!thread)
        return FALSE;
    std::lock_guard lock(WaitMutex());
    *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // 0 means that no id was given yet, which is why the counter starts at 1. CreateThread draws
    // from the same counter, so both kinds of thread share one range of ids.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId++;
    return t_threadId;
}

HANDLE GetCurrentThread() {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    if (!ValidPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto thread = ThreadFromHandle(handle);
    if (!thread)
        return FALSE;
    std::lock_guard lock(WaitMutex());
    thread->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    auto thread = ThreadFromHandle(handle);
    if (!thread)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(WaitMutex());
    return thread->priority;
}

// Unwinds to the handler in Run, so the destructors of the frames in between do run. It needs a
// thread started through Run, and a catch-all on the way has to rethrow.
void ExitThread(DWORD exitCode) {
    throw ThreadExitRequest{exitCode};
}
