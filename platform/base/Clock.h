// The clock seam: every reading of time in the system goes through IClock, so tests
// can hold time still and move it by hand.
//
// Contract:
//  - MonotonicNs only grows; GetTickCount is its milliseconds cut to 32 bits, so it
//    wraps after about 49.7 days exactly as the Windows tick count does. Compare
//    ticks by unsigned subtraction (now - then), never by <.
//  - WallTimeMs is UTC milliseconds since 1970; LocalTime breaks the current wall
//    time down in the clock's zone; ToLocalTime and FromLocalTime convert between
//    time_t and local broken-down time in that same zone (FromLocalTime normalizes
//    out-of-range fields as mktime does).
//  - Sleep waits on the system clock; ManualClock advances instead of waiting.
//  - GetClock() is the process-wide clock: SystemClock until SetClock installs
//    another. SetClock(nullptr) restores the system clock. The installed clock is
//    not owned and must outlive its installation. All reads are thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

class IClock {
public:
    virtual ~IClock() = default;

    virtual std::int64_t MonotonicNs() = 0;
    virtual std::int64_t WallTimeMs() = 0;
    virtual std::tm ToLocalTime(std::time_t t) = 0;
    virtual std::time_t FromLocalTime(const std::tm& local) = 0;
    virtual void Sleep(std::uint32_t ms) = 0;

    std::int64_t MonotonicMs() { return MonotonicNs() / 1000000; }
    std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }
    // Wall time in whole seconds (rounded down, also before 1970).
    std::time_t Now();
    // The current local time in whole seconds.
    std::tm LocalTime() { return ToLocalTime(Now()); }
};

// The real clock: CLOCK_MONOTONIC, CLOCK_REALTIME and the process's time zone.
class SystemClock final : public IClock {
public:
    std::int64_t MonotonicNs() override;
    std::int64_t WallTimeMs() override;
    std::tm ToLocalTime(std::time_t t) override;
    std::time_t FromLocalTime(const std::tm& local) override;
    void Sleep(std::uint32_t ms) override;
};

// A clock for tests: time only moves through Advance, SetLocalTime, SetWallTimeMs and
// Sleep. Its zone is a fixed offset from UTC (0 unless SetUtcOffset changes it), so a
// test does not depend on the machine's zone. It starts with the monotonic clock at 0
// and the wall clock at 2000-01-01 00:00:00 UTC. Thread-safe.
class ManualClock final : public IClock {
public:
    ManualClock() = default;

    std::int64_t MonotonicNs() override;
    std::int64_t WallTimeMs() override;
    std::tm ToLocalTime(std::time_t t) override;
    std::time_t FromLocalTime(const std::tm& local) override;
    // Advances both clocks by ms and adds ms to SleptMs.
    void Sleep(std::uint32_t ms) override;

    // Moves both the monotonic and the wall clock on; a negative step is ignored.
    void Advance(std::int64_t ms);
    void AdvanceNs(std::int64_t ns);
    // Sets the wall clock (UTC ms, or local fields in the clock's zone); the
    // monotonic clock is unaffected, as with a real change of the system time.
    void SetWallTimeMs(std::int64_t ms);
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second);
    void SetUtcOffset(int seconds);   // east of UTC is positive
    // Total milliseconds spent in Sleep.
    std::int64_t SleptMs();

private:
    std::mutex m_mutex;
    std::int64_t m_monotonicNs = 0;
    std::int64_t m_wallMs = 946684800000;   // 2000-01-01 00:00:00 UTC
    int m_utcOffset = 0;
    std::int64_t m_sleptMs = 0;
};

IClock& GetClock();
void SetClock(IClock* clock);

// Installs a clock for the lifetime of the object, then puts the previous one back.
class ScopedClock {
public:
    explicit ScopedClock(IClock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* m_previous;
};
