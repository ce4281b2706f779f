/*
 * Implements the stopwatch and the two time-outs declared in ZRTTimers.h. CZRTStopWatch and
 * CZRTTimer2 count in nanoseconds from the clock seam's MonotonicNs, and CZRTTimer counts in
 * milliseconds from MonotonicMs. Each object reads the clock only when asked and keeps just its
 * start stamps.
 */
#include "encoder_server/core/ZRTTimers.h"

#include "platform/base/Clock.h"

namespace {

constexpr std::int64_t kCountsPerSecond = 1000000000;   // the counter is MonotonicNs

std::int64_t Counter() {
    return GetClock().MonotonicNs();
}

}  // namespace

CZRTStopWatch::CZRTStopWatch() : CZRTBase("CZRTStopWatch"), m_i64PerformanceFrequency(kCountsPerSecond) {}

void CZRTStopWatch::Start() {
    m_i64Start = Counter();
    m_bRunning = true;
}

void CZRTStopWatch::Stop() {
    m_i64Stop = Counter();
    m_bRunning = false;
}

double CZRTStopWatch::GetElapsed() const {
    // Once stopped, the elapsed time is frozen at the stop stamp; before any start both stamps are
    // 0, giving 0.
    const std::int64_t end = m_bRunning ? Counter() : m_i64Stop;
    return static_cast<double>(end - m_i64Start) / static_cast<double>(m_i64PerformanceFrequency);
}

void CZRTStopWatch::AdvanceStart(double seconds) {
    // The cast cuts towards zero, so 2.5 ns moves the start by 2 counts; a later start shortens
    // GetElapsed.
    m_i64Start += static_cast<std::int64_t>(seconds * static_cast<double>(m_i64PerformanceFrequency));
}

std::string& CZRTStopWatch::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_i64Start, "T_INT64", "m_i64Start", std::to_string(m_i64Start));
    DumpMember(text, &m_i64Stop, "T_INT64", "m_i64Stop", std::to_string(m_i64Stop));
    DumpMember(text, &m_i64PerformanceFrequency, "T_INT64", "m_i64PerformanceFrequency",
               std::to_string(m_i64PerformanceFrequency));
    DumpMember(text, &m_bRunning, "T_BOOL", "m_bRunning", m_bRunning ? "1" : "0");
    // A derived value with no member behind it, so it has no address.
    DumpMember(text, nullptr, "T_FLT64", "GetElapsed()", std::to_string(GetElapsed()));
    DumpEnd(text);
    return text;
}

void CZRTTimer2::Start(std::int64_t milliseconds) {
    // The frequency and start are left as they were; IsEnabled looks only at the period.
    if (milliseconds == 0) {
        m_i64Period = 0;
        return;
    }
    m_i64Frequency = kCountsPerSecond;
    m_lfFrequency = static_cast<double>(kCountsPerSecond);
    // Dividing first keeps it exact: 1e9 / 1000 = 1e6 counts a millisecond, so 250 ms is 2.5e8
    // counts.
    m_i64Period = m_i64Frequency / 1000 * milliseconds;
    m_i64Start = Counter();
}

void CZRTTimer2::Restart() {
    m_i64Start = Counter();
}

bool CZRTTimer2::IsExpired() const {
    return IsEnabled() && Counter() - m_i64Start >= m_i64Period;
}

std::int64_t CZRTTimer2::GetRemainingMicroseconds() const {
    if (!IsEnabled())
        return 0;
    const std::int64_t left = m_i64Period - (Counter() - m_i64Start);
    // A period is non-zero only after Start set the frequency, so the divisor is 1000; 1999 counts
    // left gives 1, -1500 gives -1.
    return left / (m_i64Frequency / 1000000);   // integer division cuts towards zero
}

std::int64_t CZRTTimer2::GetRemainingMilliseconds() const {
    return GetRemainingMicroseconds() / 1000;
}

LONG CZRTTimer::Start(LONG milliseconds) {
    m_i64StartMs = GetClock().MonotonicMs();
    m_liMilliseconds = milliseconds;
    return milliseconds;
}

void CZRTTimer::Restart() {
    m_i64StartMs = GetClock().MonotonicMs();
}

bool CZRTTimer::IsExpired() const {
    // A disabled timer never expires, so IsRunning stays true for it.
    if (m_liMilliseconds < 1)
        return false;
    return GetClock().MonotonicMs() - m_i64StartMs >= m_liMilliseconds;
}

std::string& CZRTTimer::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_i64StartMs, "T_INT64", "m_i64StartMs", std::to_string(m_i64StartMs));
    DumpMember(text, &m_liMilliseconds, "T_LONG", "m_liMilliseconds", std::to_string(m_liMilliseconds));
    DumpEnd(text);
    return text;
}
