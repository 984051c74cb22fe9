/*
 * Checks thread creation, suspension, exit codes, priorities and handle lifetime behind the
 * Win32-style calls. Except in the ExitThread test, the started thread leaves its results in a
 * Shared object on the test's stack, which the test reads back. Tests that need a thread to be
 * still running use GatedThread, which holds it at an event; others create it suspended, so that
 * nothing runs before ResumeThread. Short sleeps give a thread that should not be running the time
 * to show itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Kernel.h"

namespace {

// SuspendThread and ResumeThread return the previous suspend count as a DWORD, so failure is the
// all-ones value 0xFFFFFFFF and not zero, which is a valid count.
constexpr DWORD kFailed = static_cast<DWORD>(-1);

// Must outlive the thread that gets a pointer to it. The first two fields are atomic because the
// test may read them while the thread runs.
struct Shared {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> seenId{0};
    HANDLE go = nullptr;    // the thread waits for this before finishing
    HANDLE done = nullptr;  // set by the thread at its very end
};

DWORD RecordAndReturn42(void* p) {
    auto* shared = static_cast<Shared*>(p);
    shared->seenId = GetCurrentThreadId();
    shared->ran = true;
    return 42;
}

// SetEvent is the last use of the shared object: once `done` is set, its owner may go away, and
// nothing after that line may touch it.
DWORD WaitForGoThenSignal(void* p) {
    auto* shared = static_cast<Shared*>(p);
    shared->ran = true;
    WaitForSingleObject(shared->go, INFINITE);
    SetEvent(shared->done);
    return 7;
}

// A running thread that blocks until `go` and sets `done` as its last act; the test closes
// `thread`. Going away lets the thread finish first, as it uses this object.
struct GatedThread : Shared {
    // Both events exist before the thread starts, as it reads their handles. They are
    // manual-reset: `go` stays set even if the thread reaches its wait late, and `done` can be
    // waited on by a test and again by the destructor.
    GatedThread() {
        go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, WaitForGoThenSignal, this, 0, nullptr);
    }
    // Waits on `done` and not on the thread, whose handle the test may have closed already.
    // Setting `go` a second time does no harm. The events are closed last, because the thread uses
    // both.
    ~GatedThread() {
        SetEvent(go);
        WaitForSingleObject(done, INFINITE);
        CloseHandle(go);
        CloseHandle(done);
    }
    HANDLE thread = nullptr;
};

TEST(ThreadsTest, SuspendedThreadRunsOnlyAfterResumeAndReportsItsExitCode) {
    Shared shared;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndReturn42, &shared, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);

    // Time enough for a thread that ignored CREATE_SUSPENDED to set `ran`.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(shared.ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    // Suspend counts nest while the thread has not started.
    EXPECT_EQ(SuspendThread(thread), 1u);
    // Each call returns the count before its change. Creation gave 1 and the suspend made it 2, so
    // this resume returns 2 and leaves 1, still suspended; the next returns 1, leaves 0 and starts
    // the thread.
    EXPECT_EQ(ResumeThread(thread), 2u);
    EXPECT_FALSE(shared.ran);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(shared.ran);
    EXPECT_EQ(shared.seenId, id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // A count of 0 is no failure: resuming a thread that has ended changes nothing.
    EXPECT_EQ(ResumeThread(thread), 0u);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadsTest, SuspendingARunningOrEndedThreadFails) {
    GatedThread gated;
    HANDLE thread = gated.thread;
    ASSERT_NE(thread, nullptr);

    // Cleared first, so that the error read below must come from the failed suspend and not from
    // an earlier call.
    SetLastError(0);
    EXPECT_EQ(SuspendThread(thread), kFailed);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(SuspendThread(GetCurrentThread()), kFailed);

    SetEvent(gated.go);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(SuspendThread(thread), kFailed);
    CloseHandle(thread);
}

TEST(ThreadsTest, ClosingAThreadHandleLeavesTheThreadRunning) {
    GatedThread gated;
    HANDLE thread = gated.thread;
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(CloseHandle(thread));

    // The closed handle is dead for good, but the thread goes on.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_FALSE(CloseHandle(thread));

    // With its handle closed the thread can't be waited on, so `done` is the proof that it ran on
    // to its end.
    SetEvent(gated.go);
    EXPECT_EQ(WaitForSingleObject(gated.done, 5000), WAIT_OBJECT_0);
}

TEST(ThreadsTest, ClosingASuspendedThreadNeverRunsIt) {
    Shared shared;
    // The closed handle was the one means of resuming the thread, so `ran` must stay false and a
    // later resume must fail.
    HANDLE thread = CreateThread(nullptr, 0, RecordAndReturn42, &shared, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(CloseHandle(thread));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(shared.ran);
    EXPECT_EQ(ResumeThread(thread), kFailed);
}

struct Unwound {
    bool* flag;
    ~Unwound() { *flag = true; }
};

// A frame of its own between the thread function and ExitThread, so that unwinding has to pass
// through a caller to reach the guard there.
[[noreturn]] void ExitFromDeepInside() {
    ExitThread(9);
}

TEST(ThreadsTest, ExitThreadEndsTheThreadWithItsCodeAfterUnwinding) {
    // Static, because a lambda that becomes a plain function pointer can't capture a local. It is
    // reset by hand since a static keeps its value when the test is repeated in one process.
    static bool unwound;
    unwound = false;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            Unwound guard{&unwound};
            ExitFromDeepInside();
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_TRUE(unwound);
    CloseHandle(thread);
}

TEST(ThreadsTest, IdsArePerThreadAndPrioritiesAreKept) {
    DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);

    Shared shared;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndReturn42, &shared, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, mine);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_IDLE);
    SetLastError(0);
    // A value the call does not accept is refused with an error and not rounded to a near one.
    EXPECT_FALSE(SetThreadPriority(thread, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(shared.seenId, id);
    CloseHandle(thread);

    // The pseudo-handle names the caller, also on a thread CreateThread did not start.
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    // Puts the priority back, as the test runner's own thread goes on to run other tests.
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    // The caller hasn't ended, so its own handle is unsignalled; a time-out of 0 keeps this from
    // blocking forever.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);

    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
