// The platform's one time source: the monotonic clock, or the virtual clock while installed.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "platform/Kernel.h"
#include "platform/kernel/Waits.h"

namespace platform {
namespace {

constexpr ULONGLONG kTicksPerMs = 10'000;  // FILETIME units
constexpr ULONGLONG kTicksPerSecond = 10'000'000;
constexpr ULONGLONG kTicksPerDay = 86'400 * kTicksPerSecond;
// Days from 1 January 1601 to 1 January 1970.
constexpr ULONGLONG kDaysTo1970 = 134'774;
constexpr ULONGLONG kMaxFileTime = 0x7FFF'FFFF'FFFF'FFFFull;

constexpr bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned DaysInMonth(unsigned year, unsigned month) {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Indexes the table directly, so month must be 1 to 12.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 January 1601. 1601 starts a 400-year cycle of the Gregorian calendar, so the
// leap years before `year` are counted directly.
ULONGLONG DaysFrom1601(unsigned year, unsigned month, unsigned day) {
    ULONGLONG years = year - 1601;
    // Only completed years count: for 1604 years is 3 and adds no leap day, for 1605 it is 4 and
    // adds one. The leap day of the year itself comes in through the month loop.
    ULONGLONG days = years * 365 + years / 4 - years / 100 + years / 400;
    for (unsigned m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

void DateFromDays(ULONGLONG days, SYSTEMTIME& st) {
    // Taken from the full day count, so it has to come before days is cut down below.
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
    ULONGLONG cycles = days / 146'097;
    days %= 146'097;
    // The last day of a 400-year cycle would give 146'096 / 36'524 = 4, a century too many; the
    // limit of 3 keeps it as 31 December of the cycle's last year.
    ULONGLONG centuries = std::min<ULONGLONG>(days / 36'524, 3);
    days -= centuries * 36'524;
    ULONGLONG quads = days / 1'461;
    days %= 1'461;
    // The same limit for the last day of a leap year: 31 December 1604 is day 1'460, and 1'460 /
    // 365 = 4 would land in 1605. With 3, day 365 remains and the month loop reaches 31 December.
    ULONGLONG years = std::min<ULONGLONG>(days / 365, 3);
    days -= years * 365;
    auto year = static_cast<unsigned>(1601 + cycles * 400 + centuries * 100 + quads * 4 + years);
    unsigned month = 1;
    while (days >= DaysInMonth(year, month))
        days -= DaysInMonth(year, month++);
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(days + 1);
}

// The month is checked before DaysInMonth uses it as an index. 30827 is the last year that fits
// whole below kMaxFileTime. wDayOfWeek is not checked, as the conversion ignores it.
bool ValidSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 &&
           st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Expects a time that passed ValidSystemTime: a year before 1601 would wrap around in the unsigned
// subtraction.
ULONGLONG FileTimeOf(const SYSTEMTIME& st) {
    return DaysFrom1601(st.wYear, st.wMonth, st.wDay) * kTicksPerDay +
           ((st.wHour * 60ull + st.wMinute) * 60 + st.wSecond) * kTicksPerSecond +
           st.wMilliseconds * kTicksPerMs;
}

// Anything finer than a millisecond is dropped, so a FILETIME does not always survive the round
// trip.
SYSTEMTIME SystemTimeOf(ULONGLONG ft) {
    SYSTEMTIME st;
    DateFromDays(ft / kTicksPerDay, st);
    ULONGLONG ms = (ft % kTicksPerDay) / kTicksPerMs;
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMinute = static_cast<WORD>(ms / 60'000 % 60);
    st.wHour = static_cast<WORD>(ms / 3'600'000);
    return st;
}

// Virtual clock state. Lock order: the wait lock, then this one; readers of the time take only
// this one, so the clock can be read while the wait lock is held.
struct VirtualState {
    ULONGLONG tick = 0;
    ULONGLONG tickBase = 0;       // tick at which localBase held
    ULONGLONG localBase = 0;      // local time as FILETIME value
    LONGLONG biasMinutes = 0;     // UTC = local + bias
};

std::mutex& ClockMutex() {
    static auto* mutex = new std::mutex;  // never destroyed: detached threads may read the clock
    return *mutex;
}
VirtualState g_virtual;
// Atomic so that readers can choose the clock without a lock; the mutex is taken only for the
// virtual values.
std::atomic<bool> g_virtualActive{false};
// Changes whenever running time-outs have to start again, and stays the same on a plain Advance.
std::atomic<unsigned> g_generation{0};

// Local time is not stored but derived from the ticks since the base: 1'500 - 1'000 ticks add 500
// × 10'000 units, half a second. The caller holds ClockMutex.
ULONGLONG VirtualLocalLocked() {
    return g_virtual.localBase + (g_virtual.tick - g_virtual.tickBase) * kTicksPerMs;
}

ULONGLONG MonotonicNanoseconds() {
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

// Real UTC as FILETIME value, and the local zone's offset at that moment in seconds.
ULONGLONG RealUtcNow(long* gmtOffset) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (gmtOffset) {
        tm local{};
        time_t seconds = ts.tv_sec;
        *gmtOffset = localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
    }
    return (static_cast<ULONGLONG>(ts.tv_sec) + kDaysTo1970 * 86'400) * kTicksPerSecond +
           static_cast<ULONGLONG>(ts.tv_nsec) / 100;
}

ULONGLONG LocalNow() {
    if (g_virtualActive.load()) {
        std::lock_guard lock(ClockMutex());
        return VirtualLocalLocked();
    }
    long offset = 0;
    ULONGLONG utc = RealUtcNow(&offset);
    // A negative offset wraps in the cast to unsigned, and the wrapped addition then subtracts it
    // correctly.
    return utc + static_cast<ULONGLONG>(static_cast<LONGLONG>(offset) * 10'000'000);
}

// The bias is added to local time, so 300 minutes puts UTC five hours ahead of local time.
ULONGLONG UtcNow() {
    if (g_virtualActive.load()) {
        std::lock_guard lock(ClockMutex());
        return VirtualLocalLocked() +
               static_cast<ULONGLONG>(g_virtual.biasMinutes * 60 * 10'000'000);
    }
    return RealUtcNow(nullptr);
}

// Wakes the timed waits after a change of the virtual time; the wait lock must be held.
void TimeMovedLocked(bool restartTimeouts) {
    // The generation moves before the wake-up, so a woken waiter already sees the new one.
    if (restartTimeouts)
        ++g_generation;
    WakeWaitersLocked();
}

}  // namespace

bool VirtualClockActive() {
    return g_virtualActive.load();
}

unsigned ClockGeneration() {
    return g_generation.load();
}

SYSTEMTIME VirtualClock::StartLocalTime() {
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 15;
    // 15 January 2024 is a Monday, written by hand to match the date.
    st.wDayOfWeek = 1;
    st.wHour = 9;
    return st;
}

// Installing again resets tick, local time and bias to their starting values. The state is filled
// in before the flag is set, so a reader that sees the flag finds it complete.
void VirtualClock::Install() {
    std::lock_guard waitLock(WaitMutex());
    {
        std::lock_guard lock(ClockMutex());
        g_virtual = VirtualState{kStartTick, kStartTick, FileTimeOf(StartLocalTime()), 0};
        g_virtualActive = true;
    }
    TimeMovedLocked(true);
}

void VirtualClock::Uninstall() {
    std::lock_guard waitLock(WaitMutex());
    // The exchange makes a repeated call do nothing, so it does not restart time-outs needlessly.
    if (!g_virtualActive.exchange(false))
        return;
    TimeMovedLocked(true);
}

bool VirtualClock::IsInstalled() {
    return g_virtualActive.load();
}

void VirtualClock::Advance(ULONGLONG milliseconds) {
    std::lock_guard waitLock(WaitMutex());
    // Checked under the wait lock, which Install and Uninstall also take, so the clock cannot be
    // switched between this test and the change.
    if (!g_virtualActive.load())
        return;
    {
        std::lock_guard lock(ClockMutex());
        g_virtual.tick += milliseconds;
    }
    TimeMovedLocked(false);
}

void VirtualClock::SetTickCount(ULONGLONG tick) {
    std::lock_guard waitLock(WaitMutex());
    if (!g_virtualActive.load())
        return;
    {
        std::lock_guard lock(ClockMutex());
        // Local time is fixed first, from the old tick. Going from tick 5'000 with base 1'000 to
        // tick 0 keeps the four seconds passed; moving the tick first would lose them.
        g_virtual.localBase = VirtualLocalLocked();
        g_virtual.tickBase = g_virtual.tick = tick;
    }
    // A running time-out cannot be measured across a jump of the tick: it starts again.
    TimeMovedLocked(true);
}

// Changes the date without touching the tick, so running time-outs are unaffected and no wait is
// woken. Install overwrites a time set before it.
BOOL VirtualClock::SetLocalTime(const SYSTEMTIME& local) {
    if (!ValidSystemTime(local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(ClockMutex());
    g_virtual.localBase = FileTimeOf(local);
    // Rebasing here makes the given time hold at the current tick; ticks that passed earlier would
    // otherwise be added to it.
    g_virtual.tickBase = g_virtual.tick;
    return TRUE;
}

// Shifts UTC only; the virtual local time stays as it is.
void VirtualClock::SetTimeZoneBias(LONG minutes) {
    std::lock_guard lock(ClockMutex());
    g_virtual.biasMinutes = minutes;
}

}  // namespace platform

using namespace platform;

ULONGLONG GetTickCount64() {
    if (g_virtualActive.load()) {
        std::lock_guard lock(ClockMutex());
        return g_virtual.tick;
    }
    return MonotonicNanoseconds() / 1'000'000;
}

DWORD GetTickCount() {
    // Keeps the low 32 bits, which wrap after about 49.7 days; measure intervals by unsigned
    // subtraction.
    return static_cast<DWORD>(GetTickCount64());
}

void GetLocalTime(SYSTEMTIME* time) {
    if (time)
        *time = SystemTimeOf(LocalNow());
}

void GetSystemTime(SYSTEMTIME* time) {
    if (time)
        *time = SystemTimeOf(UtcNow());
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    if (time)
        *time = MakeFileTime(UtcNow());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (!systemTime || !fileTime || !ValidSystemTime(*systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = MakeFileTime(FileTimeOf(*systemTime));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (!fileTime || !systemTime || FileTimeValue(*fileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = SystemTimeOf(FileTimeValue(*fileTime));
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    // Tested first because INFINITE would otherwise count as a number of milliseconds. The wait
    // has no handles to be signalled, and a bad_alloc from it ends the sleep rather than leaving
    // this function.
    if (milliseconds == INFINITE) {
        try {
            WaitForObjects({}, false, INFINITE);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    // Under the virtual clock a sleep does not block: Sleep(50) moves the tick by 50, wakes the
    // waits and returns at once.
    if (VirtualClock::IsInstalled()) {
        VirtualClock::Advance(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both branches give 100 ns units, matching the fixed frequency below: a difference of
    // 5'000'000 is half a second on either clock. The virtual count moves in whole milliseconds.
    if (g_virtualActive.load())
        count->QuadPart = static_cast<LONGLONG>(GetTickCount64() * kTicksPerMs);
    else
        count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds() / 100);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = static_cast<LONGLONG>(kTicksPerSecond);
    return TRUE;
}
