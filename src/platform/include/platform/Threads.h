// Part of the kernel services; include "platform/Kernel.h".
//
// Threads, events and waits. Threads run on std::thread. POSIX cannot stop a running thread at
// an arbitrary point, so a thread can be suspended only before it has started (CREATE_SUSPENDED,
// then ResumeThread); SuspendThread of a running thread fails. Thread and event handles stay
// valid objects for every waiter until the last user lets go: closing a thread's handle neither
// stops nor harms the running thread. Time-outs are measured on the platform clock (Time.h).
#pragma once

#include "platform/Types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// The attributes argument is accepted and ignored, as is the stack size (std::thread takes the
// system default). Fails with ERROR_NOT_ENOUGH_MEMORY when no thread can be started.
HANDLE CreateThread(void* threadAttributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);

// Both return the previous suspend count, or (DWORD)-1 on failure. ResumeThread starts a
// suspended thread when its count falls to 0. SuspendThread succeeds only on a thread that has
// not started yet; a running or ended thread gives ERROR_NOT_SUPPORTED.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);

// STILL_ACTIVE until the thread's function has returned, then its result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Ids are unique for the process's life and never 0; threads not started by CreateThread get
// theirs on first use.
DWORD GetCurrentThreadId();
// A pseudo-handle for the calling thread, accepted wherever a thread handle is; never closed.
HANDLE GetCurrentThread();

// The value is kept and read back; Linux gives an unprivileged process no way to raise a
// thread again once lowered, so the scheduler is not told.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Ends the calling thread with the exit code, unwinding its stack (destructors run). Only for
// threads started by CreateThread; a catch (...) in the thread's function would stop it.
[[noreturn]] void ExitThread(DWORD exitCode);

// Events are unnamed: a name fails with ERROR_NOT_SUPPORTED, since nothing here shares events
// between processes. The attributes argument is ignored.
HANDLE CreateEventW(void* eventAttributes, BOOL manualReset, BOOL initialState,
                    const char16_t* name);
HANDLE CreateEventA(void* eventAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A satisfied wait on an auto-reset event resets it, so a SetEvent releases exactly one waiter.
// Wait-all takes all objects at once; a handle given twice is ERROR_INVALID_PARAMETER there.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds);
