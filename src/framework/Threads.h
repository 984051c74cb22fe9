// Worker threads. A TThread runs its Execute on a platform thread and reaches the main thread
// only through Synchronize, which blocks the worker until the main thread has run the method.
//
// The main thread serves Synchronize requests in CheckSynchronize. TThread::WaitFor on the main
// thread does so while it waits, so a worker that synchronizes before it ends cannot deadlock
// against it; the application's message wait must also wake on SynchronizeEvent() and call
// CheckSynchronize.
#pragma once

#include <atomic>
#include <functional>

#include "framework/Classes.h"
#include "platform/Kernel.h"

// The thread that ran the program's static initialisation: the main thread.
DWORD MainThreadID();

// Runs every pending Synchronize request on the calling (main) thread. An exception raised by a
// method is discarded there and never reaches the worker. Returns whether anything ran.
bool CheckSynchronize();
// An auto-reset event that is set whenever a worker queues a Synchronize request.
HANDLE SynchronizeEvent();

class TThread : public TObject {
public:
    // C++ cannot run a worker before the derived object is complete, so the platform thread is
    // always created suspended. A thread created with createSuspended false begins when the
    // creator calls Start right after construction; one created suspended waits for Resume.
    explicit TThread(bool createSuspended);
    // Terminates a started thread and waits for it, unless called on the thread itself (the
    // FreeOnTerminate path). A thread that never started is not waited for.
    ~TThread() override;

    void Start();
    void Terminate() { terminated_ = true; }
    // Runs method on the main thread and returns when it has run; on the main thread it runs
    // directly. Exceptions from the method are discarded.
    void Synchronize(const std::function<void()>& method);
    // This platform can suspend only a thread that has not started; Suspended is set only when
    // the suspension succeeded.
    void Suspend();
    void Resume();
    // Waits for the thread to end and returns its exit code. Serves Synchronize requests while
    // waiting on the main thread.
    DWORD WaitFor();

    HANDLE Handle() const { return handle_; }
    DWORD ThreadID() const { return threadId_; }
    bool Terminated() const { return terminated_; }
    bool Suspended() const { return suspended_; }
    bool Finished() const { return finished_; }

    DWORD ReturnValue = 0;
    // Runs on the main thread after Execute has returned; sender is this thread.
    std::function<void(TObject* sender)> OnTerminate;
    // When set (the default), the object destroys itself once Execute has returned; the creator
    // must not touch it after it may have finished. Clear it before a suspended thread starts.
    bool FreeOnTerminate = true;

protected:
    // What the destructor does before closing the handle. A class whose Execute uses members of
    // its own calls this first in its destructor, since they are gone by the time the base
    // destructor runs.
    void TerminateAndWait();
    virtual void DoTerminate();
    virtual void Execute() = 0;

private:
    static DWORD ThreadProc(void* parameter);

    HANDLE handle_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> launched_{false};
};
