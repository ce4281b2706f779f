// Stopwatches and time-outs of the encoder server, on the monotonic clock of the
// clock seam (Clock.h): the counter is MonotonicNs, one count a nanosecond.
//
//  - CZRTStopWatch measures elapsed seconds (packet timing, detection steps, sample
//    age).
//  - CZRTTimer2 is a time-out in counts (detection and data time-outs,
//    keep-alive); started with 0 it is disabled and never expires.
//  - CZRTTimer is a millisecond time-out (the ZR-USB port's confirmation and
//    debounce timers, the live object's synchronisation timers). It runs on the
//    monotonic clock too, not on the local wall clock: a time-out measured on the
//    wall clock fires early or hours late when the clock is set or the zone
//    changes, and a synchronisation time-out must not.
// No locks: each object belongs to one owner on one thread.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "platform/com/Unknown.h"

#include <cstdint>

class CZRTStopWatch : public CZRTBase {
public:
    CZRTStopWatch();

    std::string& Dump(std::string& text) const override;

    void Start();
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    // Seconds from the start to now (running) or to the stop; 0 before any start.
    double GetElapsed() const;
    // Moves the start on by `seconds` (cut to whole counts).
    void AdvanceStart(double seconds);

private:
    std::int64_t m_i64Start = 0;
    std::int64_t m_i64Stop = 0;
    std::int64_t m_i64PerformanceFrequency;
    bool m_bRunning = false;
};

class CZRTTimer2 : public CZRTBase {
public:
    CZRTTimer2() = default;

    // 0 disables the timer.
    virtual void Start(std::int64_t milliseconds);
    virtual void Restart();
    virtual bool IsExpired() const;
    virtual bool IsEnabled() const { return m_i64Period != 0; }
    // Until expiry, negative once expired, 0 when disabled (cut towards zero).
    virtual std::int64_t GetRemainingMilliseconds() const;
    virtual std::int64_t GetRemainingMicroseconds() const;

private:
    double m_lfFrequency = 0;
    std::int64_t m_i64Frequency = 0;
    std::int64_t m_i64Period = 0;
    std::int64_t m_i64Start = 0;
};

class CZRTTimer : public CZRTBase {
public:
    CZRTTimer() : CZRTBase("CZRTTimer") {}

    std::string& Dump(std::string& text) const override;
    virtual bool IsEnabled() const { return m_liMilliseconds > 0; }
    // Starts a period of `milliseconds` now; answers the period.
    virtual LONG Start(LONG milliseconds);
    virtual void Restart();
    // False for a period below 1; otherwise whether the period has passed since the
    // start.
    virtual bool IsExpired() const;
    virtual bool IsRunning() const { return !IsExpired(); }

private:
    std::int64_t m_i64StartMs = 0;   // monotonic milliseconds at the start
    LONG m_liMilliseconds = 0;
};
