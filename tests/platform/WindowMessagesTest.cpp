// Queues: retrieval order and filters, quitting, cross-thread sends while waiting, timers on the
// virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "WindowSpy.h"
#include "platform/Kernel.h"

namespace window_tests {
namespace {

using Msgs = std::vector<UINT>;

TEST_F(WindowTest, RetrievalOrderIsSentPostedInputPaintTimer) {
    HWND w = TopLevel(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    gui.RunUntilIdle();
    SetTimer(w, 1, 10, nullptr);
    gui.Advance(10);  // the timer is due and waiting below everything else
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);  // NOREMOVE leaves it
    std::vector<UINT> order;
    platform::VirtualClock::Advance(10);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && order.size() < 3) {
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(order, (Msgs{WM_USER, WM_PAINT, WM_TIMER}));
    KillTimer(w, 1);

    // A range filter; WM_QUIT only once the posted messages are gone.
    PostMessageW(w, WM_USER + 5, 0, 0);
    PostQuitMessage(3);
    PostMessageW(w, WM_USER + 9, 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 9);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

struct WorkerArgs {
    HWND mainWindow;
    LRESULT answer = 0;
    DWORD handlerThread = 0;
};

DWORD SendFromWorker(void* p) {
    auto* args = static_cast<WorkerArgs*>(p);
    // A window of the worker's own: the main thread sends back to it while the worker waits.
    HWND own = CreateWindowExW(0, u"Spy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    args->answer = SendMessageW(args->mainWindow, WM_USER, reinterpret_cast<WPARAM>(own), 0);
    DestroyWindow(own);
    return 0;
}

TEST_F(WindowTest, WorkerSendIsServedDuringMsgWaitAndASendBackDoesNotDeadlock) {
    HWND w = TopLevel();
    WorkerArgs args{w};
    DWORD mainThread = GetCurrentThreadId();
    spy().react = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == w && msg == WM_USER) {
            args.handlerThread = GetCurrentThreadId();
            return 100 + SendMessageW(reinterpret_cast<HWND>(wParam), WM_USER + 1, 0, 0);
        }
        if (msg == WM_USER + 1)
            return GetCurrentThreadId() != mainThread ? 5 : -1;
        return std::nullopt;
    };
    HANDLE thread = CreateThread(nullptr, 0, SendFromWorker, &args, 0, nullptr);
    ASSERT_TRUE(thread);
    DWORD result;
    do {
        result = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    } while (result != WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(args.handlerThread, mainThread);
    EXPECT_EQ(args.answer, 105);
}

TEST_F(WindowTest, PostsFromAnotherThreadWakeGetMessage) {
    HWND w = TopLevel();
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            PostMessageW(static_cast<HWND>(p), WM_USER + 3, 1, 2);
            return 0;
        },
        w, 0, nullptr);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, w, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 3);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_F(WindowTest, WindowsGoWithTheirThread) {
    HWND orphan = nullptr;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            *static_cast<HWND*>(p) = CreateWindowExW(0, u"Spy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
            return 0;  // ends with its window still there
        },
        &orphan, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_TRUE(orphan);
    // The thread's handle is signalled when its function returns; its windows go a moment
    // later, when the thread itself ends.
    for (int i = 0; i < 5000 && IsWindow(orphan); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
}

int g_ticks = 0;
void CountTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
}

TEST_F(WindowTest, TimersFireWhenTheVirtualClockPassesThemAndNotBefore) {
    g_ticks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 100, CountTick);
    ASSERT_NE(id, 0u);
    EXPECT_LE(id, 0xFFFFu);  // callers keep system ids in 16 bits
    gui.Advance(99);
    EXPECT_EQ(g_ticks, 0);
    gui.Advance(1);
    EXPECT_EQ(g_ticks, 1);
    gui.Advance(250);
    EXPECT_EQ(g_ticks, 3);  // at 200 and 300, one at a time
    EXPECT_TRUE(KillTimer(nullptr, id));
    gui.Advance(1000);
    EXPECT_EQ(g_ticks, 3);

    HWND w = TopLevel();
    SetTimer(w, 7, 5, nullptr);  // below the minimum: 10 ms
    gui.Advance(9);
    EXPECT_TRUE(spy().Of(w, WM_TIMER).empty());
    gui.Advance(1);
    auto fired = spy().Of(w, WM_TIMER);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].wParam, 7u);
    DestroyWindow(w);  // its timers go with it
    gui.Advance(100);

    // A WM_TIMER whose lParam is no live timer's procedure is never called.
    MSG forged{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(&CountTick), 0, {}};
    DispatchMessageW(&forged);
    EXPECT_EQ(g_ticks, 3);
}

}  // namespace
}  // namespace window_tests
