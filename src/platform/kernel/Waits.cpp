/*
 * Puts threads to sleep until objects are signaled, a blocker has a reason of its own to stop, or
 * time runs out. The API functions turn handles into shared object references and pass them to
 * WaitForObjects, which registers a blocker and loops: try to take the objects, check the other
 * reasons to stop, block, try again. Code that changes waitable state holds the same mutex and
 * calls WakeWaitersLocked, so no change can slip in between a check and the sleep that follows it.
 */
#include "platform/kernel/Waits.h"

#include <algorithm>
#include <condition_variable>
#include <new>
#include <vector>

namespace platform {
namespace {

// Every thread blocked in a wait, so a change of state can wake it. Guarded by the wait lock;
// never destroyed, as detached threads may still wait while the program exits.
std::vector<WaitBlocker*>& Blockers() {
    static auto* blockers = new std::vector<WaitBlocker*>;
    return *blockers;
}

class ConditionBlocker final : public WaitBlocker {
public:
    void Block(std::unique_lock<std::mutex>& lock,
               const std::chrono::steady_clock::time_point* deadline) override {
        if (deadline)
            cv_.wait_until(lock, *deadline);
        else
            cv_.wait(lock);
    }
    void Wake() override { cv_.notify_one(); }

private:
    std::condition_variable cv_;
};

// Keeps a blocker in the list for the length of one wait; the wait lock is held throughout.
class Registration {
public:
    explicit Registration(WaitBlocker* blocker) : blocker_(blocker) {
        Blockers().push_back(blocker);
    }
    // std::erase removes every equal pointer, so a blocker may serve only one wait at a time.
    ~Registration() { std::erase(Blockers(), blocker_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    WaitBlocker* blocker_;
};

DWORD TryAcquireLocked(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll) {
    if (waitAll) {
        // All objects are checked before the first is taken; otherwise a wait that has to go on
        // could already have used up an auto-reset event.
        if (!std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->IsSignaled(); }))
            return WAIT_TIMEOUT;
        for (auto& object : objects)
            object->Acquire();
        return WAIT_OBJECT_0;
    }
    // The lowest signaled index wins and only that object is acquired: with 1 and 2 signaled, the
    // result is WAIT_OBJECT_0 + 1 and object 2 is left for another wait. An empty list never
    // succeeds here, so only the blocker or the time-out ends such a wait.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled()) {
            objects[i]->Acquire();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return WAIT_TIMEOUT;
}

}  // namespace

std::mutex& WaitMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

void WakeWaitersLocked() {
    for (WaitBlocker* blocker : Blockers())
        blocker->Wake();
}

DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll,
                     DWORD timeoutMs, WaitBlocker* blocker) {
    using SteadyClock = std::chrono::steady_clock;
    ConditionBlocker ownBlocker;
    WaitBlocker* block = blocker ? blocker : &ownBlocker;

    std::unique_lock lock(WaitMutex());
    // Declared after the lock and so destroyed before it: every return takes the blocker off the
    // list while the mutex is still held.
    Registration registration(block);
    // The time-out runs on the virtual tick or on the steady clock; a change of source (or a
    // jump of the virtual tick) starts it again rather than comparing values of two sources.
    unsigned generation = ClockGeneration();
    ULONGLONG startTick = GetTickCount64();
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Objects are tried before any time check, so one signaled just as time runs out still
        // counts, and a time-out of 0 is a single poll.
        DWORD result = TryAcquireLocked(objects, waitAll);
        if (result != WAIT_TIMEOUT)
            return result;
        if (block->ExtraReady())
            return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
        if (timeoutMs == 0)
            return WAIT_TIMEOUT;
        if (timeoutMs == INFINITE) {
            block->Block(lock, nullptr);
            continue;
        }
        if (ClockGeneration() != generation) {
            generation = ClockGeneration();
            startTick = GetTickCount64();
            deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        }
        // With a start tick of 5000 and a time-out of 200, the wait ends once the virtual tick
        // reaches 5200. Block gets no deadline here, as real time must not end a virtual wait.
        if (VirtualClockActive()) {
            // Only another thread's Advance moves virtual time, and it wakes us.
            if (GetTickCount64() - startTick >= timeoutMs)
                return WAIT_TIMEOUT;
            block->Block(lock, nullptr);
        } else {
            if (SteadyClock::now() >= deadline)
                return WAIT_TIMEOUT;
            block->Block(lock, &deadline);
        }
    }
}

std::shared_ptr<Waitable> WaitableFromHandle(HANDLE handle) {
    if (handle == GetCurrentThread())
        return CurrentThreadObject();
    auto& table = HandleTable::Instance();
    auto value = HandleValue(handle);
    HandleKind kind = table.KindOf(value);
    // Only these kinds are looked up as a Waitable; a handle of another kind ends in
    // ERROR_INVALID_HANDLE.
    if (kind == HandleKind::Thread || kind == HandleKind::Event || kind == HandleKind::Mutex) {
        if (auto object = table.GetAs<Waitable>(value, kind))
            return object;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace platform

using namespace platform;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    try {
        // This reference keeps the object alive if another thread closes the handle during the
        // wait.
        std::shared_ptr<Waitable> object = WaitableFromHandle(handle);
        if (!object)
            return WAIT_FAILED;
        return WaitForObjects({&object, 1}, false, milliseconds);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    try {
        std::vector<std::shared_ptr<Waitable>> objects;
        for (DWORD i = 0; i < count; ++i) {
            auto object = WaitableFromHandle(handles[i]);
            if (!object)
                return WAIT_FAILED;
            // Compares objects rather than handle values, so two handles to one object are
            // duplicates too. Wait-any lets them pass, since it acquires a single object.
            if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
            objects.push_back(std::move(object));
        }
        return WaitForObjects(objects, waitAll != FALSE, milliseconds);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}
