// The system clock, the manual clock and the process-wide clock slot. The slot is
// an atomic pointer; null in it means the system clock, which lives forever.
#include "platform/base/Clock.h"

#include "platform/base/Calendar.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Holds the installed clock, or null for the system clock. It is not owned.
std::atomic<IClock*> g_installed{nullptr};

// A function-local static is created on first use, and its initialization is thread-safe.
SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

// Seconds since 1970 of broken-down fields read as UTC, normalizing like timegm.
std::int64_t SecondsFromFields(const std::tm& t) {
    // Day 0 of a month is the last day of the month before, so adding tm_mday gives the date. For
    // 2000-01-01, day 0 of January 2000 is day 10956 and adding 1 gives 10957, which is 946684800
    // seconds.
    const std::int64_t days = calendar::DaysFromCivil(std::int64_t(t.tm_year) + 1900, std::int64_t(t.tm_mon) + 1, 0) +
                              t.tm_mday;
    return days * 86400 + std::int64_t(t.tm_hour) * 3600 + std::int64_t(t.tm_min) * 60 + t.tm_sec;
}

}  // namespace

std::time_t IClock::Now() {
    // FloorDiv rounds down, so -1 ms gives -1 s rather than 0.
    return static_cast<std::time_t>(calendar::FloorDiv(WallTimeMs(), 1000));
}

std::int64_t SystemClock::MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t SystemClock::WallTimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::tm SystemClock::ToLocalTime(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::time_t SystemClock::FromLocalTime(const std::tm& local) {
    std::tm copy = local;
    return mktime(&copy);
}

void SystemClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t ManualClock::MonotonicNs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monotonicNs;
}

std::int64_t ManualClock::WallTimeMs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wallMs;
}

std::tm ManualClock::ToLocalTime(std::time_t t) {
    int offset;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        offset = m_utcOffset;
    }
    // The zone is a fixed offset. Shifting by it and breaking the result down as UTC gives local
    // time with no daylight saving.
    const std::time_t shifted = t + offset;
    std::tm out{};
    gmtime_r(&shifted, &out);
    out.tm_isdst = 0;
    return out;
}

std::time_t ManualClock::FromLocalTime(const std::tm& local) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // This inverts ToLocalTime. With offset 3600, local 01:00 becomes 00:00 UTC.
    return static_cast<std::time_t>(SecondsFromFields(local) - m_utcOffset);
}

void ManualClock::Sleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing waits. Time moves on at once, so a test with a sleeping loop runs without delay.
    m_monotonicNs += std::int64_t(ms) * 1000000;
    m_wallMs += ms;
    m_sleptMs += ms;
}

void ManualClock::Advance(std::int64_t ms) {
    if (ms <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_monotonicNs += ms * 1000000;
    m_wallMs += ms;
}

void ManualClock::AdvanceNs(std::int64_t ns) {
    if (ns <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The wall clock keeps whole milliseconds: it moves by the milliseconds the
    // monotonic clock crossed.
    const std::int64_t before = m_monotonicNs / 1000000;
    m_monotonicNs += ns;
    m_wallMs += m_monotonicNs / 1000000 - before;
}

void ManualClock::SetWallTimeMs(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wallMs = ms;
}

void ManualClock::SetLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fields are read in the clock's zone and turned into UTC by subtracting the offset.
    m_wallMs = (SecondsFromFields(fields) - m_utcOffset) * 1000;
}

void ManualClock::SetUtcOffset(int seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_utcOffset = seconds;
}

std::int64_t ManualClock::SleptMs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleptMs;
}

IClock& GetClock() {
    // Acquire pairs with the release in SetClock and ScopedClock, so a clock installed by another
    // thread is seen fully built.
    IClock* clock = g_installed.load(std::memory_order_acquire);
    return clock ? *clock : TheSystemClock();
}

void SetClock(IClock* clock) {
    g_installed.store(clock, std::memory_order_release);
}

// Exchange returns the clock that was installed before. Nested scopes therefore restore clocks in
// reverse order, as long as they end in that order.
ScopedClock::ScopedClock(IClock& clock)
    : m_previous(g_installed.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
    g_installed.store(m_previous, std::memory_order_release);
}
