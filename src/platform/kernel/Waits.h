// The wait machinery behind WaitForSingleObject, WaitForMultipleObjects and the clock.
//
// All waitable state (events, thread ends) is guarded by one process-wide wait lock. A change of
// state, or a move of the virtual clock, wakes every blocked wait, which re-checks its objects
// and its deadline under the lock; wait-all therefore takes its objects atomically. A wait
// blocks through a WaitBlocker, so a caller that must also watch something else (the message
// queue's eventfd) can block its own way and still be woken by the objects and the clock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <span>

#include "platform/Kernel.h"
#include "platform/core/HandleTable.h"

namespace platform {

std::mutex& WaitMutex();

// A kernel object a thread can wait on. Both calls are made with the wait lock held.
class Waitable : public HandleObject {
public:
    virtual bool IsSignaled() const = 0;
    // Called when a wait is satisfied by this object (an auto-reset event resets here).
    virtual void Acquire() {}
};

// How one waiting thread blocks and is woken.
class WaitBlocker {
public:
    virtual ~WaitBlocker() = default;
    // Another reason to stop waiting, checked with the wait lock held; when true the wait
    // returns WAIT_OBJECT_0 + the number of objects (as MsgWaitForMultipleObjects does).
    virtual bool ExtraReady() { return false; }
    // Blocks until Wake or the real-time deadline (none: until Wake). Must release the lock
    // while blocked and hold it again on return; spurious returns are fine.
    virtual void Block(std::unique_lock<std::mutex>& lock,
                       const std::chrono::steady_clock::time_point* deadline) = 0;
    // Called with the wait lock held, from any thread; must not block.
    virtual void Wake() = 0;
};

// Wakes every blocked wait. Call with the wait lock held, after changing waitable state.
void WakeWaitersLocked();

// The core of every wait: WAIT_OBJECT_0 + index, WAIT_OBJECT_0 + objects.size() for the
// blocker's ExtraReady, or WAIT_TIMEOUT. The time-out is measured on the platform clock. A null
// blocker blocks on a condition variable. The objects must be distinct for wait-all.
DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll,
                     DWORD timeoutMs, WaitBlocker* blocker = nullptr);

// The object behind a handle that can be waited on (events, threads, the GetCurrentThread
// pseudo-handle), or null with the last error set.
std::shared_ptr<Waitable> WaitableFromHandle(HANDLE handle);

// The thread object of the calling thread; threads not started by CreateThread get one on
// first use (it never counts as ended).
std::shared_ptr<Waitable> CurrentThreadObject();

// Clock facts the waits need, read with the wait lock held. The generation changes whenever the
// virtual clock is installed or removed, so a wait restarts its time-out on the new source
// instead of mixing the two.
bool VirtualClockActive();
unsigned ClockGeneration();

}  // namespace platform
