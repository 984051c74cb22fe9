// Message queues: sending, posting, retrieving and dispatching messages, waiting for them,
// and timers.

#include "platform/core/MessageQueue.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/Kernel.h"
#include "platform/core/Window.h"
#include "platform/kernel/Waits.h"
#include "platform/ServicePorts.h"

namespace platform::user {
namespace {

// Weak pointers keep this map from prolonging a queue's life: the owning thread's holder, its
// windows and waiting senders hold the shared ones. The mutex guards the map alone; each queue has
// a mutex of its own.
struct QueueRegistry {
    std::mutex mutex;
    std::map<DWORD, std::weak_ptr<ThreadQueue>> byThread;
};

// Allocated once and not deleted, so that a thread ending late in the process's shutdown can still
// lock it from ~QueueHolder.
QueueRegistry& Registry() {
    static auto* registry = new QueueRegistry;
    return *registry;
}

// Answers a send. The result is stored before done, because SendMessageW returns it as soon as it
// sees done. The copied pointer keeps the sender's queue alive for the wake, even if that thread
// ends in between.
void CompleteSend(SentMessage* sent, LRESULT result) {
    std::shared_ptr<ThreadQueue> sender = sent->sender;  // sent dies once done is seen
    sent->result = result;
    sent->done.store(true);
    if (sender)
        sender->Wake();
}

// Ends the queue with its thread: waiting senders get 0, later sends and posts fail.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        // A thread that made no message call has no queue and nothing to end.
        if (!queue)
            return;
        std::deque<SentMessage*> pending;
        {
            std::lock_guard lock(queue->mutex);
            // Set under the same lock that empties the lists. SendMessageW, PostToQueue, PostInput
            // and RunOnQueue test dead under it too, so an item is either in before this point and
            // dealt with here, or refused.
            queue->dead = true;
            pending.swap(queue->sent);
            queue->posted.clear();
            queue->input.clear();
            queue->tasks.clear();
        }
        // Answered from the swapped-out list with the queue unlocked, as CompleteSend wakes
        // another thread. Tasks are simply dropped.
        for (SentMessage* sent : pending)
            CompleteSend(sent, 0);
        DiscardWindowsOfThread(queue->threadId);
        std::lock_guard lock(Registry().mutex);
        Registry().byThread.erase(queue->threadId);
    }
};

// Owns the thread's queue; its destructor runs at thread exit and ends the queue.
thread_local QueueHolder t_holder;
// Plain pointer to the queue in t_holder, null until CurrentQueue makes one. SendMessageW compares
// it directly, so a send within the thread needs no lookup.
thread_local ThreadQueue* t_queue = nullptr;

// Blocks a thread in its message calls; woken by the queue, the kernel's waits and the clock.
class QueueBlocker final : public WaitBlocker {
public:
    QueueBlocker(ThreadQueue& queue, DWORD wakeMask, const SentMessage* awaited = nullptr)
        : queue_(queue), mask_(wakeMask), awaited_(awaited) {}

    // While a send's answer is awaited the mask is ignored: only the answer, or a send or task for
    // this thread, ends the wait. Posted messages and input stay queued until the send returns.
    bool ExtraReady() override {
        if (awaited_)
            return awaited_->done.load() || queue_.HasSent();
        return queue_.HasWork(mask_);
    }
    // The lock is released while the condition variable waits and held again on return. A wake-up
    // may be spurious, so returning from here does not mean that work is there.
    void Block(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* deadline) override {
        if (deadline)
            queue_.cv.wait_until(lock, *deadline);
        else
            queue_.cv.wait(lock);
    }
    void Wake() override { queue_.cv.notify_all(); }

private:
    ThreadQueue& queue_;
    DWORD mask_;
    const SentMessage* awaited_;
};

// Waits for work of the mask, the objects or the time-out; the result as WaitForObjects gives.
DWORD WaitOnQueue(ThreadQueue& queue, std::span<const std::shared_ptr<Waitable>> objects, bool waitAll,
                  DWORD timeout, DWORD mask, const SentMessage* awaited = nullptr) {
    // The clock posts nothing when a timer falls due, so the wait is cut short instead: with a
    // timer due at 1050 and the clock at 1000, INFINITE becomes 50, and an overdue timer gives 0.
    // The cap of 0x7FFFFFFF keeps a long delay from being cut by the cast or read as INFINITE.
    if (!awaited && (mask & QS_TIMER)) {
        if (ULONGLONG due = NextTimerDue(queue)) {
            ULONGLONG now = GetTickCount64();
            DWORD untilDue = due <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(due - now, 0x7FFFFFFF));
            timeout = std::min(timeout, untilDue);
        }
    }
    QueueBlocker blocker(queue, mask, awaited);
    // Raised before the wait begins. Producers add their item first and read this flag afterwards,
    // so either the wait finds the item or the producer sees the flag and notifies; the other
    // order could lose a wake-up.
    queue.waiting.store(true);
    DWORD result = WaitForObjects(objects, waitAll, timeout, &blocker);
    queue.waiting.store(false);
    return result;
}

// Applies the window filter of MessageMatches to timers: null takes every timer, -1 only those
// without a window, and a window also takes the timers of its children.
bool TimerMatches(const Timer& t, HWND filter) {
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return t.hwnd == nullptr;
    return t.hwnd == filter || IsChild(filter, t.hwnd);
}

// Zero for both bounds means no filter. Otherwise both ends are included, and a minimum above the
// maximum lets nothing through.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Looks for one message in a fixed order: sends and tasks are served first, then come posted
// messages, quit, input, paint and timers. A later source is tried only when the earlier ones hold
// nothing that passes the filter. It does not wait; false means nothing matched.
bool PeekInternal(ThreadQueue& q, MSG* out, HWND filter, UINT filterMin, UINT filterMax, UINT flags) {
    ServeSentMessages(q);
    bool remove = (flags & PM_REMOVE) != 0;
    {
        std::lock_guard lock(q.mutex);
        // The oldest match wins; messages the filter rejects keep their place and order.
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (MessageMatches(*it, filter, filterMin, filterMax)) {
                *out = *it;
                if (remove)
                    q.posted.erase(it);
                q.lastTime = out->time;
                q.lastPos = out->pt;
                return true;
            }
        }
        // Quit waits until the posted list is wholly empty, so a message the filter has just
        // rejected still holds it back. The window filter does not apply to quit, only the message
        // range does.
        if (q.quitPosted && q.posted.empty() && InRange(WM_QUIT, filterMin, filterMax)) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), CurrentCursorPos()};
            if (remove)
                q.quitPosted = false;
            return true;
        }
    }
    // Raw events are turned into messages only once no posted message matches, and with the
    // queue's mutex released.
    CookInput(q);
    {
        std::unique_lock lock(q.mutex);
        for (auto it = q.input.begin(); it != q.input.end(); ++it) {
            if (MessageMatches(*it, filter, filterMin, filterMax)) {
                *out = *it;
                if (remove)
                    q.input.erase(it);
                // OnMessageRetrieved runs after the message has left the list and without the
                // lock, so it can call functions that take the queue's mutex. A mere peek skips
                // it, so state that follows retrieval does not move on for a message that stays.
                lock.unlock();
                q.lastTime = out->time;
                q.lastPos = out->pt;
                if (remove)
                    OnMessageRetrieved(q, *out);
                return true;
            }
        }
    }
    // Paint messages are made on demand and stored nowhere, so PM_REMOVE takes nothing away: the
    // same window is reported again until its update is validated.
    if (InRange(WM_PAINT, filterMin, filterMax) && q.paintPending > 0) {
        if (HWND hwnd = FindPaintWindow(q, filter)) {
            *out = MSG{hwnd, WM_PAINT, 0, 0, GetTickCount(), CurrentCursorPos()};
            return true;
        }
    }
    if (InRange(WM_TIMER, filterMin, filterMax) && !q.timers.empty()) {
        ULONGLONG now = GetTickCount64();
        Timer* best = nullptr;
        // Of the due timers that match, the one overdue longest goes first, so a short-period
        // timer cannot starve the others.
        for (Timer& t : q.timers)
            if (t.due <= now && TimerMatches(t, filter) && (!best || t.due < best->due))
                best = &t;
        if (best) {
            *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
                       CurrentCursorPos()};
            // The next tick counts from now, so missed ticks are not made up: a 100 ms timer due
            // at 1000 but retrieved at 1350 gives one message and is next due at 1450. Without
            // PM_REMOVE it stays due.
            if (remove)
                best->due = now + best->elapse;
            q.lastTime = out->time;
            return true;
        }
    }
    return false;
}

// Turns handles into shared pointers, which keep the objects alive for the whole wait. One handle
// that does not resolve fails the set: ok becomes false and the list comes back empty.
std::vector<std::shared_ptr<Waitable>> WaitablesOf(DWORD count, const HANDLE* handles, bool& ok) {
    std::vector<std::shared_ptr<Waitable>> objects;
    ok = true;
    for (DWORD i = 0; i < count; ++i) {
        auto object = WaitableFromHandle(handles[i]);
        if (!object) {
            ok = false;
            return {};
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

}  // namespace

// Costs one atomic read when the thread is not waiting. Notifying under the wait mutex keeps the
// wake-up from falling between a waiter's last check and its block. The callers here release the
// queue's own mutex first.
void ThreadQueue::Wake() {
    if (waiting.load()) {
        std::lock_guard lock(WaitMutex());
        cv.notify_all();
    }
}

bool ThreadQueue::HasSent() {
    std::lock_guard lock(mutex);
    return !sent.empty() || !tasks.empty();
}

// Tells whether the thread has something to do for the mask. Sends and tasks count whatever the
// mask says, since a blocked sender must be served. The timer list is read without a lock, so this
// belongs on the queue's own thread.
bool ThreadQueue::HasWork(DWORD mask) {
    {
        std::lock_guard lock(mutex);
        if (!sent.empty() || !tasks.empty())
            return true;
        // A pending quit is a flag and not a list entry, so it has to be tested separately.
        if ((mask & QS_POSTMESSAGE) && (!posted.empty() || quitPosted))
            return true;
        if ((mask & (QS_INPUT | QS_HOTKEY)) && !input.empty())
            return true;
    }
    if ((mask & QS_INPUT) && RawInputPending())
        return true;
    if ((mask & QS_PAINT) && paintPending > 0 && FindPaintWindow(*this, nullptr))
        return true;
    if (mask & QS_TIMER) {
        ULONGLONG due = NextTimerDue(*this);
        if (due && due <= GetTickCount64())
            return true;
    }
    return false;
}

// Makes the queue at a thread's first message call and enters it in the registry, where
// QueueOfThread finds it for other threads.
ThreadQueue& CurrentQueue() {
    if (!t_queue) {
        DWORD id = GetCurrentThreadId();
        t_holder.queue = std::make_shared<ThreadQueue>(id);
        t_queue = t_holder.queue.get();
        std::lock_guard lock(Registry().mutex);
        Registry().byThread[id] = t_holder.queue;
    }
    return *t_queue;
}

// The call is made for its effect: it fills t_holder if this thread had no queue yet.
std::shared_ptr<ThreadQueue> CurrentQueuePtr() {
    CurrentQueue();
    return t_holder.queue;
}

// Null for a thread that has made no queue, and for one whose queue has gone while its entry is
// still in the map.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().byThread.find(threadId);
    return it == Registry().byThread.end() ? nullptr : it->second.lock();
}

// False means the thread has ended and the message was dropped; the callers choose the error code.
bool PostToQueue(ThreadQueue& queue, const MSG& msg) {
    {
        std::lock_guard lock(queue.mutex);
        if (queue.dead)
            return false;
        queue.posted.push_back(msg);
    }
    queue.Wake();
    return true;
}

void PostInput(ThreadQueue& queue, const MSG& msg) {
    {
        std::lock_guard lock(queue.mutex);
        if (queue.dead)
            return;
        queue.input.push_back(msg);
    }
    queue.Wake();
}

// Runs on the queue's own thread. Each item is taken out under the lock and run without it, so a
// window procedure may send, post or come back in here; a nested call carries on with the items
// that are left.
void ServeSentMessages(ThreadQueue& queue) {
    for (;;) {
        SentMessage* sent;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty())
                break;
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        LRESULT result = 0;
        // A window that has gone by now still gets its send completed, with 0; otherwise the
        // sender would wait for ever.
        if (WindowPtr w = PeekWindowObject(sent->hwnd)) {
            // A depth and not a flag, because a procedure can serve further sends while it handles
            // this one.
            ++queue.sendDepth;
            result = CallProcedure(w, sent->msg, sent->wParam, sent->lParam);
            --queue.sendDepth;
        }
        CompleteSend(sent, result);
    }
    // Tasks start once no send is left. A send that arrives while they run waits for the next
    // call.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.tasks.empty())
                return;
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
        }
        task();
    }
}

// Hands a task to the queue's thread, which runs it in ServeSentMessages. True means queued, not
// done: if the thread ends first, the task is discarded.
bool RunOnQueue(ThreadQueue& queue, std::function<void()> task) {
    {
        std::lock_guard lock(queue.mutex);
        if (queue.dead)
            return false;
        queue.tasks.push_back(std::move(task));
    }
    queue.Wake();
    return true;
}

// The earliest due time in ticks, or 0 when the thread has no timers.
ULONGLONG NextTimerDue(ThreadQueue& queue) {
    ULONGLONG best = 0;
    for (const Timer& t : queue.timers)
        if (!best || t.due < best)
            best = t.due;
    return best;
}

bool MessageMatches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
    if (!InRange(msg.message, filterMin, filterMax))
        return false;
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return msg.hwnd == nullptr;
    return msg.hwnd == filter || IsChild(filter, msg.hwnd);
}

// The timer list has no lock and belongs to its thread, so a call from another thread leaves it
// alone.
void ForgetWindowInTimers(Window& w) {
    if (!w.queue || w.threadId != GetCurrentThreadId())
        return;
    auto& timers = w.queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == w.hwnd; }),
                 timers.end());
}

ModalIdleHook& IdleHook() {
    static auto* hook = new ModalIdleHook;
    return *hook;
}

// One idle step of a modal loop. It returns at once if there is work; otherwise it runs the hook
// once in place of waiting, or waits when no hook is set. The caller has to loop, as a return does
// not promise a message.
void ModalWait() {
    ThreadQueue& q = CurrentQueue();
    if (q.HasWork(QS_ALLINPUT))
        return;
    // Called through a copy, so a hook that replaces itself through SetModalIdleHook does not
    // destroy the function being run.
    if (ModalIdleHook hook = IdleHook()) {
        try {
            hook();
        } catch (...) {
            ReportDispatchException(std::current_exception());
        }
        return;
    }
    WaitMessage();
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

namespace platform {

// Returns the hook that was set before, so a caller can put it back later.
ModalIdleHook SetModalIdleHook(ModalIdleHook hook) {
    return std::exchange(IdleHook(), std::move(hook));
}
QUILLORA_SERVICE_PORT(SetModalIdleHook, IdleHook() != nullptr);

}  // namespace platform

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{hwnd, msg, wParam, lParam, GetTickCount(), CurrentCursorPos()};
    // Without a window this is a message to the calling thread itself, whose queue is made if
    // needed.
    if (!hwnd) {
        PostToQueue(CurrentQueue(), m);
        return TRUE;
    }
    if (hwnd == HWND_BROADCAST) {
        // A broadcast post goes to the top-levels that have a queue and reports TRUE even if one
        // of those threads has ended.
        for (auto& w : TopLevelSnapshot())
            if (w->queue) {
                m.hwnd = w->hwnd;
                PostToQueue(*w->queue, m);
            }
        return TRUE;
    }
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (!w->queue) {
        SetLastError(ERROR_ACCESS_DENIED);  // the desktop takes no posts
        return FALSE;
    }
    if (!PostToQueue(*w->queue, m)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A thread can post to itself before any other message call, as CurrentQueuePtr makes its
    // queue. Another thread must already have one, or the post fails.
    std::shared_ptr<ThreadQueue> queue =
        threadId == GetCurrentThreadId() ? CurrentQueuePtr() : QueueOfThread(threadId);
    if (!queue || !PostToQueue(*queue, MSG{nullptr, msg, wParam, lParam, GetTickCount(), CurrentCursorPos()})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        for (auto& w : TopLevelSnapshot())
            if (!w->destroyed)
                SendMessageW(w->hwnd, msg, wParam, lParam);
        return 0;
    }
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    ThreadQueue* target = w->queue.get();
    // Within one thread a send is a plain call, which overtakes everything queued. Otherwise the
    // message is handed to the window's thread and this one waits for the answer.
    if (!target || target == t_queue)
        return CallProcedure(w, msg, wParam, lParam);

    ThreadQueue& me = CurrentQueue();
    // Lives on this stack while the other thread holds a pointer to it, so after the push this
    // function may return only once done is set. QueueHolder sets it with 0 if the target thread
    // ends.
    SentMessage sent;
    sent.hwnd = hwnd;
    sent.msg = msg;
    sent.wParam = wParam;
    sent.lParam = lParam;
    sent.sender = CurrentQueuePtr();
    {
        std::lock_guard lock(target->mutex);
        if (target->dead) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return 0;
        }
        target->sent.push_back(&sent);
    }
    target->Wake();
    for (;;) {
        ServeSentMessages(me);  // a send back to us must not deadlock
        if (sent.done.load())
            return sent.result;
        WaitOnQueue(me, {}, false, INFINITE, QS_SENDMESSAGE, &sent);
    }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // -1 is no window but the filter for messages without one, so it skips the handle check.
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PeekInternal(CurrentQueue(), msg, hwnd, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    ThreadQueue& q = CurrentQueue();
    for (;;) {
        // Checked again on each round, because the window may be destroyed while the thread waits,
        // and messages for it would then no longer come.
        if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (PeekInternal(q, msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitOnQueue(q, {}, false, INFINITE, QS_ALLINPUT);
    }
}

BOOL WaitMessage() {
    ThreadQueue& q = CurrentQueue();
    // Sends are served before the test, since HasWork reports them under any mask and one left
    // waiting would end the loop.
    ServeSentMessages(q);
    while (!q.HasWork(QS_ALLEVENTS)) {
        WaitOnQueue(q, {}, false, INFINITE, QS_ALLINPUT);
        ServeSentMessages(q);
    }
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    // One handle fewer than the usual limit of 64, because the result WAIT_OBJECT_0 + count stands
    // for the queue: with 63 handles that is index 63.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    try {
        bool ok;
        auto objects = WaitablesOf(count, handles, ok);
        if (!ok)
            return WAIT_FAILED;
        ThreadQueue& q = CurrentQueue();
        ULONGLONG start = GetTickCount64();
        for (;;) {
            ServeSentMessages(q);
            DWORD remaining = milliseconds;
            // The time-out covers the whole call, however many rounds it takes: of 500 ms with 200
            // spent, 300 remain. Once it is used up the rest is 0, as the unsigned subtraction
            // would wrap.
            if (milliseconds != INFINITE) {
                ULONGLONG spent = GetTickCount64() - start;
                remaining = spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
            }
            DWORD result = WaitOnQueue(q, objects, waitAll != FALSE, remaining, wakeMask | QS_SENDMESSAGE);
            if (result != WAIT_OBJECT_0 + count)
                return result;
            if ((wakeMask & QS_SENDMESSAGE) || q.HasWork(wakeMask & ~QS_SENDMESSAGE)) {
                ServeSentMessages(q);
                return result;
            }
            // Only sends arrived: serve them and wait on.
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}

void PostQuitMessage(int exitCode) {
    ThreadQueue& q = CurrentQueue();
    {
        std::lock_guard lock(q.mutex);
        // Sets a flag instead of queueing a message, so messages posted before or after this call
        // are still delivered ahead of WM_QUIT. A second call before delivery replaces the exit
        // code.
        q.quitPosted = true;
        q.quitCode = exitCode;
    }
    q.Wake();
}

// True while a send from another thread is being served, also inside direct calls made from it. A
// send within the thread alone does not count.
BOOL InSendMessage() {
    return CurrentQueue().sendDepth > 0;
}

// The time of the last posted, input or timer message found, even if it was only peeked at; quit
// and paint leave it unchanged.
DWORD GetMessageTime() {
    return CurrentQueue().lastTime;
}

DWORD GetMessagePos() {
    POINT pt = CurrentQueue().lastPos;
    // Each coordinate keeps its low 16 bits, so x = -5 becomes 0xFFFB, and callers must read the
    // halves as signed to get it back.
    return MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
}

DWORD GetQueueStatus(UINT flags) {
    ThreadQueue& q = CurrentQueue();
    DWORD status = 0;
    for (DWORD bit : {QS_KEY, QS_MOUSEMOVE, QS_MOUSEBUTTON, QS_POSTMESSAGE, QS_TIMER, QS_PAINT, QS_SENDMESSAGE})
        if ((flags & bit) && q.HasWork(bit) && (bit != QS_SENDMESSAGE || q.HasSent()))
            status |= bit;
    return status << 16 | status;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure of a live timer is called: a posted lParam is never taken for code.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        ThreadQueue& q = CurrentQueue();
        // Window, id and procedure must all match, so a WM_TIMER retrieved before KillTimer, or
        // before SetTimer changed the procedure, is dropped.
        bool known = std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        if (!known)
            return 0;
        try {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        } catch (...) {
            ReportDispatchException(std::current_exception());
        }
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    WindowPtr w = GetWindowObject(msg->hwnd);
    if (!w)
        return 0;
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // The procedure may destroy its window, which is why destroyed is tested before the update
    // region below.
    LRESULT result = CallProcedure(w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT && !w->destroyed && (!w->update.Empty() || w->internalPaint)) {
        // A procedure that ignores WM_PAINT would otherwise get it for ever.
        ValidateWindow(*w, nullptr);
    }
    return result;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd) {
        WindowPtr w = GetWindowObject(hwnd);
        if (!w)
            return 0;
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // Raises a short period, 0 included, to the minimum, so a timer cannot be due again at once
    // and keep the loop busy.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
    ThreadQueue& q = CurrentQueue();
    ULONGLONG due = GetTickCount64() + elapse;
    auto existing = std::find_if(q.timers.begin(), q.timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // The same window and id restart the existing timer with the new period and procedure instead
    // of adding a second one.
    if (existing != q.timers.end() && (hwnd || id)) {
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = due;
        return hwnd ? (id ? id : 1) : id;
    }
    if (!hwnd) {
        // System ids stay within 16 bits: callers keep them in 16-bit fields.
        static thread_local UINT_PTR next = 0x7FFF;
        // Ids run down from 0x7FFF to 0x100 and start over. That makes 0x7F00 values, so 0x8000
        // tries look at each one. Only this thread's timers are compared, so two threads may hold
        // the same id. An id the caller passed without a matching timer is replaced.
        for (int tries = 0; tries < 0x8000; ++tries) {
            UINT_PTR candidate = next;
            next = next <= 0x100 ? 0x7FFF : next - 1;
            if (std::none_of(q.timers.begin(), q.timers.end(),
                             [&](const Timer& t) { return !t.hwnd && t.id == candidate; })) {
                id = candidate;
                break;
            }
        }
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
    return hwnd ? (id ? id : 1) : id;
}

// Reaches only timers of the calling thread. PeekInternal makes WM_TIMER from this list on demand,
// so erasing the entry leaves no such message behind in the queue.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue& q = CurrentQueue();
    auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q.timers.erase(it);
    return TRUE;
}
