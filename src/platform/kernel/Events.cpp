// Manual- and auto-reset events.
#include <new>

#include "platform/kernel/Waits.h"

namespace platform {
namespace {

class EventObject final : public Waitable {
public:
    EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}

    bool IsSignaled() const override { return signaled_; }
    // An auto-reset event uses up its signal here, so one SetEvent satisfies one acquire. A
    // manual-reset event stays signaled until ResetEvent.
    void Acquire() override {
        if (!manualReset_)
            signaled_ = false;
    }
    // The caller must hold WaitMutex(), as SetEventState does. The new state is stored before the
    // wake so that woken waiters find it in place; clearing the event wakes nobody.
    void SetLocked(bool signaled) {
        signaled_ = signaled;
        if (signaled)
            WakeWaitersLocked();
    }

private:
    const bool manualReset_;
    bool signaled_;  // guarded by the wait lock
};

HANDLE NewEvent(bool named, BOOL manualReset, BOOL initialState) {
    // Both create calls pass `name && *name`, so a null name and an empty one count as unnamed and
    // get past this test.
    if (named) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try {
        auto event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
        std::uintptr_t value = HandleTable::Instance().Add(HandleKind::Event, std::move(event));
        if (value == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Callers test for ERROR_ALREADY_EXISTS after a successful create.
        SetLastError(ERROR_SUCCESS);
        return MakeHandle<HANDLE>(value);
    } catch (const std::bad_alloc&) {
        // Allocation failure becomes an error code here, so a bad_alloc does not reach the caller
        // of the C-style API.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL SetEventState(HANDLE handle, bool signaled) {
    // The pointer held here keeps the event alive through the state change, even if its handle
    // goes away meanwhile.
    auto event = HandleTable::Instance().GetAs<EventObject>(HandleValue(handle), HandleKind::Event);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(WaitMutex());
    event->SetLocked(signaled);
    return TRUE;
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE CreateEventW(void* eventAttributes, BOOL manualReset, BOOL initialState,
                    const char16_t* name) {
    return NewEvent(name && *name, manualReset, initialState);
}

HANDLE CreateEventA(void* eventAttributes, BOOL manualReset, BOOL initialState, const char* name) {
    return NewEvent(name && *name, manualReset, initialState);
}

BOOL SetEvent(HANDLE event) {
    return SetEventState(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return SetEventState(event, false);
}
