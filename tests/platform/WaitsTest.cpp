/*
 * Checks waiting on events and threads: wake-ups, time-outs in virtual and real time, wait-any and
 * wait-all, bad arguments, and a wait ended by a condition outside its objects. Tests that need a
 * blocked thread start WaitOnEvent on a Waiter, which carries the event and time-out in and the
 * result and ticks out. The test then sets the event or advances the virtual clock, and polls with
 * WaitUntil or waits on the thread. The last test goes below the handle calls to WaitForObjects,
 * with a blocker of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Kernel.h"
#include "platform/kernel/Waits.h"

using platform::ScopedVirtualClock;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Polls in real time; fails the test instead of hanging when the condition never comes.
bool WaitUntil(const std::function<bool()>& condition) {
    // The limit runs on the real steady clock, so a virtual clock can't stretch it. The condition
    // is tried before the limit is checked, so one that already holds returns true without a
    // sleep.
    auto limit = SteadyClock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (SteadyClock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The thread holds a pointer to this, so it must stay in place until the thread is finished. The
// ticks are plain fields: they are written before the atomic `done`, so a reader that has seen
// `done` true may read them.
struct Waiter {
    HANDLE event = nullptr;
    DWORD timeout = INFINITE;
    std::atomic<int>* woken = nullptr;
    std::atomic<bool> done{false};
    // Starts as neither WAIT_OBJECT_0 nor WAIT_TIMEOUT, so a result that was never stored can't
    // pass for one.
    std::atomic<DWORD> result{0xDEAD};
    ULONGLONG startTick = 0;
    ULONGLONG endTick = 0;
};

DWORD WaitOnEvent(void* p) {
    auto* w = static_cast<Waiter*>(p);
    w->startTick = GetTickCount64();
    DWORD result = WaitForSingleObject(w->event, w->timeout);
    w->endTick = GetTickCount64();
    w->result = result;
    // A time-out is not counted, and `woken` may be null when a test has no use for the count.
    if (w->woken && result == WAIT_OBJECT_0)
        ++*w->woken;
    w->done = true;
    return result;
}

TEST(WaitsTest, AWaitingThreadWakesOnItsEvent) {
    Waiter waiter;
    waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitOnEvent, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Gives the thread time to block. If it is slower than that the test still passes, because an
    // auto-reset event stays set until a wait takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waiter.done);
    ASSERT_TRUE(SetEvent(waiter.event));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(waiter.result, WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(waiter.event);
}

TEST(WaitsTest, VirtualTimeOutsFallDueOnlyWhenTheClockIsAdvanced) {
    ScopedVirtualClock clock;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    Waiter waiter;
    waiter.event = event;
    waiter.timeout = 50;
    HANDLE thread = CreateThread(nullptr, 0, WaitOnEvent, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Twice the time-out passes in real time: the wait must not notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(waiter.done);

    // The clock moves one step per poll, so it doesn't matter how late the thread began its wait:
    // later steps still reach its deadline. A single jump of 50 could come before the wait had
    // started and leave it pending.
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(1);
        return waiter.done.load();
    }));
    EXPECT_EQ(waiter.result, WAIT_TIMEOUT);
    EXPECT_GE(waiter.endTick - waiter.startTick, 50u);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(WaitsTest, RealTimeOutWaitsAtLeastItsTime) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto start = SteadyClock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    // Just the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(30));
    CloseHandle(event);
}

TEST(WaitsTest, AutoResetReleasesOneWaiterAndManualResetReleasesAll) {
    struct Row {
        const char* name;
        BOOL manualReset;
        int wokenBySetEvent;
        // The released waiter uses up an auto-reset event, so a further wait times out; a
        // manual-reset event stays set until ResetEvent.
        DWORD stateAfterwards;
    } rows[] = {
        {"auto reset", FALSE, 1, WAIT_TIMEOUT},
        {"manual reset", TRUE, 3, WAIT_OBJECT_0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HANDLE event = CreateEventW(nullptr, row.manualReset, FALSE, nullptr);
        std::atomic<int> woken{0};
        // Sized once and never grown, because the threads keep pointers to the elements.
        std::vector<Waiter> waiters(3);
        std::vector<HANDLE> threads;
        for (Waiter& w : waiters) {
            w.event = event;
            w.woken = &woken;
            threads.push_back(CreateThread(nullptr, 0, WaitOnEvent, &w, 0, nullptr));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(WaitUntil([&] { return woken == row.wokenBySetEvent; }));
        // WaitUntil returns as soon as the count is reached. In the auto-reset row that is 1, so a
        // second thread released by mistake would go unseen without this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(woken, row.wokenBySetEvent);
        EXPECT_EQ(WaitForSingleObject(event, 0), row.stateAfterwards);

        // Release the rest one by one, then wait for every thread at once.
        while (woken < 3) {
            int before = woken;
            // Waits for each wake before setting the event again, as two sets with no wait between
            // them would count as one. The auto-reset row goes from 1 to 2 to 3; the manual-reset
            // row starts at 3 and skips the loop.
            SetEvent(event);
            ASSERT_TRUE(WaitUntil([&] { return woken > before; }));
        }
        EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, 5000), WAIT_OBJECT_0);
        for (HANDLE h : threads)
            CloseHandle(h);
        CloseHandle(event);
    }
}

TEST(WaitsTest, WaitAnyTakesTheLowestSignalledAndWaitAllTakesAllOrNothing) {
    HANDLE unset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE autoSet = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE any[] = {unset, manual, autoSet};
    // Index 0 is unsignalled and 1 and 2 are signalled, so the result is 1. The repeat gives 1
    // again because a manual-reset event is not used up. After its reset index 2 is taken, which
    // clears the auto-reset event, and the fourth wait finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, any, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, any, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(3, any, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, any, FALSE, 0), WAIT_TIMEOUT);

    // Wait-all must not consume the auto-reset event while another object is unsignalled.
    SetEvent(autoSet);
    HANDLE all[] = {autoSet, manual};
    EXPECT_EQ(WaitForMultipleObjects(2, all, TRUE, 0), WAIT_TIMEOUT);
    // Shows that the failed wait-all left the event set, but also takes it, so it has to be set
    // again for the wait-all that succeeds.
    EXPECT_EQ(WaitForSingleObject(autoSet, 0), WAIT_OBJECT_0);
    SetEvent(autoSet);
    SetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(2, all, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoSet, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

    // A thread's end wakes a wait-any that also holds an unsignalled event.
    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // The result is index 1 whether the thread ends before the wait begins or during it, since an
    // ended thread stays signalled.
    HANDLE mixed[] = {unset, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 5000), WAIT_OBJECT_0 + 1);
    for (HANDLE h : {unset, manual, autoSet, thread})
        CloseHandle(h);
}

TEST(WaitsTest, BadArgumentsFailWithTheirError) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    // One more than MAXIMUM_WAIT_OBJECTS, which is 64. The handles are valid and signalled, so the
    // count alone can make the call fail.
    HANDLE many[65];
    std::fill(std::begin(many), std::end(many), event);
    HANDLE twice[] = {event, event};
    // The first handle is signalled and would satisfy a wait-any by itself, yet the closed one
    // must still make the call fail.
    HANDLE withClosed[] = {event, closed};
    struct Row {
        const char* name;
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    } rows[] = {
        {"no handles", 0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {"over the maximum", 65, many, FALSE, ERROR_INVALID_PARAMETER},
        {"same handle twice in wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {"closed handle", 2, withClosed, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(row.count, row.handles, row.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), row.error);
    }
    // The same handle twice is fine when any one will do.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);

    SetLastError(0);
    EXPECT_FALSE(SetEvent(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    // Events with a name are refused, with a null handle and an error, and not created as unnamed
    // ones.
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(event);
}

// A blocker with a second reason to wake, as a message queue waiting on objects has.
class FlagBlocker : public platform::WaitBlocker {
public:
    bool ExtraReady() override { return flag; }
    // Called with the wait lock held; cv.wait releases it while asleep and holds it again on
    // return. Counting before the wait means that whoever takes the lock and sees a nonzero
    // `blocks` knows the waiter has reached cv.wait. The deadline is ignored, so this blocker
    // suits waits with INFINITE alone.
    void Block(std::unique_lock<std::mutex>& lock,
               const std::chrono::steady_clock::time_point* deadline) override {
        ++blocks;
        cv.wait(lock);
    }
    void Wake() override { cv.notify_one(); }

    bool flag = false;  // guarded by the wait lock
    int blocks = 0;
    std::condition_variable cv;
};

TEST(WaitsTest, AnOutsideConditionEndsAWaitThroughItsBlocker) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto object = platform::WaitableFromHandle(event);
    ASSERT_NE(object, nullptr);
    FlagBlocker blocker;
    // Raised only once the wait is blocked, so the wake has to reach it.
    std::thread raiser([&] {
        WaitUntil([&] {
            // The flag is set and the waiters are woken under one hold of the lock, so the waiter
            // can't check the flag, miss it and then sleep through the wake.
            std::lock_guard lock(platform::WaitMutex());
            if (blocker.blocks == 0)
                return false;
            blocker.flag = true;
            platform::WakeWaitersLocked();
            return true;
        });
    });
    // The event is never set, so the flag alone can end this wait. The outside condition is
    // reported as the index just past the objects: with one object, at index 0, that is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(platform::WaitForObjects({&object, 1}, false, INFINITE, &blocker), WAIT_OBJECT_0 + 1);
    // Joined before the blocker goes out of scope, as the raiser holds a reference to it.
    raiser.join();
    CloseHandle(event);
}

}  // namespace
