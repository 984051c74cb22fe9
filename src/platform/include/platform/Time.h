// Part of the kernel services; include "platform/Kernel.h".
//
// Time: the millisecond tick, local and system time, FILETIME <-> SYSTEMTIME and Sleep. Every
// one of them, and every timed wait, reads one process-wide source: the monotonic clock, or the
// virtual clock below once tests (or the headless back end) install it.
#pragma once

#include "platform/Types.h"

// 64-bit values in two halves, as the Windows calls pass them.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// Milliseconds since an arbitrary start. The 32-bit form wraps every 2^32 ms (49.7 days); the
// 64-bit form never does.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);  // UTC
void GetSystemTimeAsFileTime(FILETIME* time);

// FILETIME counts 100 ns intervals since 1 January 1601. Both conversions fail with
// ERROR_INVALID_PARAMETER on fields out of range (month 13, 30 February, hour 24 ...) or on a
// FILETIME above 0x7FFFFFFFFFFFFFFF. wDayOfWeek is ignored on input and filled on output.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// Waits the given milliseconds (0 yields, INFINITE never returns). On the virtual clock nothing
// sleeps: Sleep advances the virtual time by the amount instead, waking timed waits that fall
// due, so a test that runs code calling Sleep stays fast and deterministic.
void Sleep(DWORD milliseconds);

// A high-resolution counter on the same source as the tick; the frequency is 10 MHz.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

namespace platform {

// 64-bit FILETIME value and back.
constexpr ULONGLONG FileTimeValue(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME MakeFileTime(ULONGLONG value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The process-wide virtual clock. While it is installed the tick, local time, system time,
// performance counter, Sleep and wait time-outs all follow it and nothing else: time moves only
// when some thread calls Advance (or Sleep). Advancing wakes every timed wait so that one whose
// deadline has passed returns WAIT_TIMEOUT. Thread-safe.
class VirtualClock {
public:
    // Every install starts here: tick 1,000,000 and local time Monday 15 January 2024,
    // 09:00:00.000, with local time equal to UTC until SetTimeZoneBias says otherwise.
    static constexpr ULONGLONG kStartTick = 1'000'000;
    static SYSTEMTIME StartLocalTime();

    static void Install();  // also restarts an installed clock at the start time
    static void Uninstall();
    static bool IsInstalled();

    // Moves time forward (no-op when not installed).
    static void Advance(ULONGLONG milliseconds);
    // Sets the tick without moving the local time; e.g. just below 2^32 to test the wrap.
    static void SetTickCount(ULONGLONG tick);
    // Sets the local date and time from now on; FALSE with ERROR_INVALID_PARAMETER when the
    // fields are out of range.
    static BOOL SetLocalTime(const SYSTEMTIME& local);
    // UTC = local time + bias minutes (Germany in winter: -60).
    static void SetTimeZoneBias(LONG minutes);
};

// Installs the virtual clock for one scope (a test) and removes it afterwards.
class ScopedVirtualClock {
public:
    ScopedVirtualClock() { VirtualClock::Install(); }
    ~ScopedVirtualClock() { VirtualClock::Uninstall(); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    void Advance(ULONGLONG milliseconds) { VirtualClock::Advance(milliseconds); }
};

}  // namespace platform
