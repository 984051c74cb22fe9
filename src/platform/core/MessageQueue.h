// One message queue per thread: incoming sends from other threads, posted messages, the
// thread's cooked input, its timers and its key state.
//
// Posted and sent lists and the input list are guarded by the queue's mutex, so any thread may
// add to them; timers, key state and paint bookkeeping belong to the owning thread. A thread
// waiting for messages blocks through the kernel's wait machinery, so a wait for events, the
// virtual clock and new messages is one wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/User.h"

namespace platform::user {

class ThreadQueue;

// A send from another thread, living on the sender's stack until done is set.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG due = 0;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

    const DWORD threadId;

    // Guarded by mutex.
    std::mutex mutex;
    std::deque<MSG> posted;
    std::deque<SentMessage*> sent;
    std::deque<MSG> input;
    // Changes the desktop made (focus, placement by the window manager), run on this thread
    // wherever sent messages are served.
    std::deque<std::function<void()>> tasks;
    bool quitPosted = false;
    int quitCode = 0;
    bool dead = false;  // the thread has ended: sends fail, posts are dropped

    // Wakes the thread when it waits for messages (any thread may call it).
    void Wake();
    std::atomic<bool> waiting{false};
    std::condition_variable cv;  // used with the kernel's wait lock

    // Owning thread only.
    std::vector<Timer> timers;
    BYTE keyState[256] = {};
    unsigned lockChanges = 0;  // the desktop's lock changes already taken into keyState
    int paintPending = 0;
    BYTE lastKeyDown = 0;  // the last key pressed, for Alt and F10 taps
    int sendDepth = 0;  // > 0 while serving a send from another thread
    DWORD lastTime = 0;
    POINT lastPos;

    bool HasSent();
    bool HasWork(DWORD wakeMask);
};

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueuePtr();
// The queue of a thread that has one, or null.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Adds a message to a queue's posted list and wakes its thread; false when the thread ended.
bool PostToQueue(ThreadQueue& queue, const MSG& msg);
// Adds a cooked input message (keyboard or mouse) for the queue's thread.
void PostInput(ThreadQueue& queue, const MSG& msg);

// Queues a desktop change for the queue's thread and wakes it; false when the thread ended.
bool RunOnQueue(ThreadQueue& queue, std::function<void()> task);

// Runs every send and desktop change waiting for this thread.
void ServeSentMessages(ThreadQueue& queue);

// One wait of a modal loop: the idle hook when the queue is empty, else a wait for messages.
void ModalWait();

// The earliest timer due time of this thread, or 0 when it has none.
ULONGLONG NextTimerDue(ThreadQueue& queue);

// Hooks of the input and paint areas that retrieval calls.
// Turns raw input into this thread's input messages while its input list is empty; routing
// happens here, at retrieval, so a capture set by the previous message is honoured.
void CookInput(ThreadQueue& queue);
bool RawInputPending();
// Key state follows the keyboard messages as they are taken from the queue.
void OnMessageRetrieved(ThreadQueue& queue, const MSG& msg);
POINT CurrentCursorPos();
// A window of this thread that needs painting (parents before children), or null.
HWND FindPaintWindow(ThreadQueue& queue, HWND filter);
bool MessageMatches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax);

}  // namespace platform::user
