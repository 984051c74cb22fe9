/*
 * Lets worker threads hand methods to the main thread and wait until they have run. Synchronize
 * keeps a request on its own stack, queues a pointer to it and sets the event; CheckSynchronize
 * pops requests in order, runs them and marks each one done. One queue, with its mutex and
 * condition variable, serves all workers. A thread object starts suspended, runs Execute through
 * ThreadProc after Start or Resume, then reports through DoTerminate and may delete itself.
 */
#include "framework/Threads.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "framework/Exceptions.h"

namespace {

const DWORD g_mainThreadId = GetCurrentThreadId();

struct SyncRequest {
    const std::function<void()>* method;  // not owned: the worker's, alive while it waits
    bool done = false;
};

// Requests from workers waiting for the main thread.
struct SyncQueue {
    std::mutex mutex;
    std::condition_variable served;
    std::deque<SyncRequest*> pending;
};

SyncQueue& Queue() {
    static SyncQueue queue;
    return queue;
}

void RunDiscardingExceptions(const std::function<void()>& method) {
    try {
        method();
    } catch (...) {
        // A synchronized method's failure stays on the main thread.
    }
}

}  // namespace

DWORD MainThreadID() {
    return g_mainThreadId;
}

HANDLE SynchronizeEvent() {
    // Auto-reset and initially unset. Several requests may collapse into one signal, which is why
    // CheckSynchronize empties the whole queue.
    static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

bool CheckSynchronize() {
    SyncQueue& queue = Queue();
    bool ran = false;
    for (;;) {
        SyncRequest* request;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.pending.empty())
                return ran;
            request = queue.pending.front();
            queue.pending.pop_front();
        }
        // Runs without the mutex, so other workers can queue requests meanwhile and the method may
        // itself call CheckSynchronize.
        RunDiscardingExceptions(*request->method);
        ran = true;
        {
            std::lock_guard lock(queue.mutex);
            // Set under the mutex so that the waiting worker cannot miss it. The request lives on
            // that worker's stack and must not be touched after this block.
            request->done = true;
        }
        queue.served.notify_all();
    }
}

TThread::TThread(bool createSuspended) {
    suspended_ = createSuspended;
    handle_ = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &threadId_);
    if (!handle_)
        throw Exception("Cannot create a thread.");
}

TThread::~TThread() {
    if (!handle_)
        return;
    TerminateAndWait();
    CloseHandle(handle_);
}

void TThread::TerminateAndWait() {
    if (launched_ && GetCurrentThreadId() != threadId_) {
        if (!finished_)
            Terminate();
        WaitFor();
    }
}

DWORD TThread::ThreadProc(void* parameter) {
    auto* thread = static_cast<TThread*>(parameter);
    try {
        thread->Execute();
    } catch (const std::exception&) {
        // An exception leaving Execute ends the worker, not the program.
    }
    // Both values are copied now because the object may be deleted before the result is returned.
    bool freeOnTerminate = thread->FreeOnTerminate;
    DWORD result = thread->ReturnValue;
    thread->finished_ = true;
    thread->DoTerminate();
    if (freeOnTerminate)
        delete thread;
    return result;
}

void TThread::Start() {
    if (!launched_)
        Resume();
}

void TThread::Resume() {
    DWORD previous = ResumeThread(handle_);
    // ResumeThread returns the earlier suspend count: 1 means the thread now runs, while 2 would
    // leave it suspended.
    if (previous == 1) {
        suspended_ = false;
        launched_ = true;
    }
}

void TThread::Suspend() {
    if (SuspendThread(handle_) != static_cast<DWORD>(-1))
        suspended_ = true;
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (GetCurrentThreadId() == g_mainThreadId) {
        RunDiscardingExceptions(method);
        return;
    }
    SyncQueue& queue = Queue();
    SyncRequest request{&method};
    std::unique_lock lock(queue.mutex);
    queue.pending.push_back(&request);
    SetEvent(SynchronizeEvent());
    // Waiting releases the mutex, which the main thread needs to take the request.
    queue.served.wait(lock, [&request] { return request.done; });
}

void TThread::DoTerminate() {
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

DWORD TThread::WaitFor() {
    if (GetCurrentThreadId() == g_mainThreadId) {
        HANDLE handles[2] = {handle_, SynchronizeEvent()};
        for (;;) {
            CheckSynchronize();
            DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            // Index 1 is the event, so requests are served and the wait repeats; the thread's end
            // or a failed wait leaves the loop.
            if (result != WAIT_OBJECT_0 + 1)
                break;
        }
        CheckSynchronize();
    } else {
        WaitForSingleObject(handle_, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeThread(handle_, &code);
    return code;
}
