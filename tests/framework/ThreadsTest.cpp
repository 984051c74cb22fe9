/*
 * Runs real worker threads against the test's main thread to pin down how they start, synchronize,
 * end and get freed. Each worker executes a lambda supplied by its test and reports back through
 * captured variables. Calls passed to Synchronize and the OnTerminate handler run on the main
 * thread, which has to serve them, either inside WaitFor or by polling CheckSynchronize.
 */
#include "framework/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/Exceptions.h"

namespace {

// A worker whose body is given by the test; it reports its own destruction.
class TestThread : public TThread {
public:
    TestThread(bool suspended, std::function<void(TestThread&)> body, std::atomic<bool>* destroyed = nullptr)
        : TThread(suspended), body_(std::move(body)), destroyed_(destroyed) {}
    ~TestThread() override {
        // The wait belongs in this destructor: body_ is destroyed before the base class destructor
        // runs, so a worker still inside Execute would call a dead function.
        TerminateAndWait();
        if (destroyed_)
            *destroyed_ = true;
    }
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(TestThread&)> body_;
    std::atomic<bool>* destroyed_;
};

// Serves Synchronize requests until done is set, failing after a few seconds.
void ServeUntil(const std::atomic<bool>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Sleeps only when nothing was served, so queued requests are handled without delay.
        if (!CheckSynchronize())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE(done);
}

TEST(ThreadTest, SynchronizeRunsOnMainThreadWhileItWaits) {
    DWORD ranOn = 0;
    bool workerContinued = false;
    TestThread thread(false, [&](TestThread& self) {
        // The worker blocks here until the main thread has run the lambda, so WaitFor must serve
        // requests while it waits or both threads would hang.
        self.Synchronize([&] { ranOn = GetCurrentThreadId(); });
        // A failing method is the main thread's business; the worker carries on.
        self.Synchronize([] { throw Exception("boom"); });
        workerContinued = true;
        self.ReturnValue = 42;
    });
    // Must be cleared before Start: the object lives on the stack, and a self-freeing thread would
    // delete it.
    thread.FreeOnTerminate = false;
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 42u);
    EXPECT_EQ(ranOn, MainThreadID());
    EXPECT_TRUE(workerContinued);
    EXPECT_TRUE(thread.Finished());
}

TEST(ThreadTest, FreeOnTerminateAfterOnTerminateOnMainThread) {
    std::atomic<bool> destroyed{false};
    DWORD terminateRanOn = 0;
    TObject* sender = nullptr;
    auto* thread = new TestThread(false, [](TestThread&) {}, &destroyed);
    thread->OnTerminate = [&](TObject* s) {
        terminateRanOn = GetCurrentThreadId();
        sender = s;
    };
    // Saved before Start, because the object may already be gone afterwards; only the address is
    // compared, never dereferenced.
    TObject* expected = thread;
    thread->Start();  // from here on the thread owns itself
    // The destructor sets the flag after OnTerminate has run, so terminateRanOn and sender are
    // filled in once this returns.
    ServeUntil(destroyed);
    EXPECT_EQ(terminateRanOn, MainThreadID());
    EXPECT_EQ(sender, expected);
}

TEST(ThreadTest, SuspendedThreadNeverRunsAndIsNotWaitedFor) {
    std::atomic<bool> ran{false};
    {
        // Leaving the scope destroys a thread that never started; waiting for it there would never
        // end.
        TestThread thread(true, [&](TestThread&) { ran = true; });
        EXPECT_TRUE(thread.Suspended());
    }
    EXPECT_FALSE(ran);

    // Resume starts a suspended thread.
    TestThread resumed(true, [&](TestThread&) { ran = true; });
    resumed.FreeOnTerminate = false;
    resumed.Resume();
    EXPECT_FALSE(resumed.Suspended());
    resumed.WaitFor();
    EXPECT_TRUE(ran);
}

TEST(ThreadTest, DestroyingRunningThreadTerminatesAndWaits) {
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    {
        TestThread thread(false, [&](TestThread& self) {
            started = true;
            while (!self.Terminated())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
        });
        thread.FreeOnTerminate = false;
        thread.Start();
        // Makes sure the body is running before the destructor asks it to stop; otherwise it might
        // never be entered and stopped would stay false.
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A running thread cannot be suspended here; it must not claim to be.
        thread.Suspend();
        EXPECT_FALSE(thread.Suspended());
    }
    EXPECT_TRUE(stopped);
}

TEST(ThreadTest, ExceptionLeavingExecuteEndsOnlyTheWorker) {
    TestThread thread(false, [](TestThread& self) {
        // Set before the throw, so WaitFor still returns 7 although Execute never finishes
        // normally.
        self.ReturnValue = 7;
        throw std::runtime_error("worker failed");
    });
    thread.FreeOnTerminate = false;
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 7u);
}

}  // namespace
