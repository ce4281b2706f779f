/*
 * Builds the timed encoder signal of a probe on skin from a list of plateau readings, and the
 * repeating script that the ProbeOptions fields describe. The constructor converts each reading
 * into three raw values once. At then finds a time inside the fixed cycle from CycleMs and
 * interpolates between those values, while PlateauEndMs and DurationMs give landmarks on the same
 * timeline. Script and Describe read the same option fields, so the summary's period matches the
 * script's cycle.
 */
#include "tools/zrt_simulator/ContactScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zrtsim {

int RawForReading(int reading) {
    // The conversion is y = A / (1 / (x k) - 27000 + B) - 23.632 with x = raw +
    // 3620 and the reading y × 100; solved for x.
    constexpr double kA = 17113628.186016183;
    constexpr double kK = 4.96853e-9;
    constexpr double kB = 138175.375166455;
    const double y = reading / 100.0;
    const double x = 1.0 / (kK * (kA / (y + 23.632) - (kB - 27000)));
    return static_cast<int>(std::lround(x)) - 3620;
}

ContactScript::ContactScript(std::vector<int> plateaus, ScriptTiming timing, bool repeat)
    : m_plateaus(std::move(plateaus)), m_timing(timing), m_repeat(repeat && !m_plateaus.empty()) {
    for (int level : m_plateaus)
        m_levels.push_back({RawForReading(level * 3 / 10), RawForReading(level),
                            RawForReading(level * (1000 - timing.sagPerMille) / 1000)});
}

std::int64_t ContactScript::CycleMs() const {
    const ScriptTiming& t = m_timing;
    return static_cast<std::int64_t>(t.riseMs) + t.plateauMs + t.liftMs + t.pressMs + t.releaseMs;
}

std::int64_t ContactScript::DurationMs() const {
    if (m_repeat)
        return std::numeric_limits<std::int64_t>::max();
    const ScriptTiming& t = m_timing;
    if (m_plateaus.empty())
        return 2 * static_cast<std::int64_t>(t.leadMs);
    return PlateauEndMs(m_plateaus.size() - 1) + t.liftMs + t.leadMs;
}

std::int64_t ContactScript::PlateauEndMs(std::size_t index) const {
    return m_timing.leadMs + static_cast<std::int64_t>(index) * CycleMs() + m_timing.riseMs + m_timing.plateauMs;
}

EncoderFrame ContactScript::At(std::int64_t ms) const {
    const ScriptTiming& t = m_timing;
    const std::int64_t since = ms - t.leadMs;
    const std::int64_t cycle = CycleMs();
    if (since < 0 || m_plateaus.empty() || cycle <= 0)
        return {};
    // The contact number; the modulo below wraps it round for a repeating script.
    const auto index = static_cast<std::uint64_t>(since / cycle);
    if (!m_repeat && index >= m_plateaus.size())
        return {};
    const Levels& c = m_levels[index % m_levels.size()];
    std::int64_t at = since % cycle;
    if (at < t.riseMs) {
        const double share = static_cast<double>(at) / t.riseMs;
        return {c.lowRaw + static_cast<int>(share * (c.plateauRaw - c.lowRaw)), false};
    }
    at -= t.riseMs;
    if (at < t.settleMs)
        return {c.plateauRaw, false};
    if (at < t.plateauMs) {
        // The value sags linearly from plateauRaw to saggedRaw between settleMs and plateauMs;
        // this branch is reached only when plateauMs > settleMs.
        const double share = static_cast<double>(at - t.settleMs) / (t.plateauMs - t.settleMs);
        return {c.plateauRaw + static_cast<int>(share * (c.saggedRaw - c.plateauRaw)), false};
    }
    // Offset from the press start: negative while lifting, pressMs or more while released.
    at -= t.plateauMs + t.liftMs;
    const bool another = m_repeat || index + 1 < m_plateaus.size();
    return {kOffSkinRaw, another && at >= 0 && at < t.pressMs};
}

ContactScript ProbeOptions::Script() const {
    ScriptTiming timing;
    timing.leadMs = 1000;
    timing.riseMs = riseMs;
    timing.plateauMs = plateauMs;
    timing.settleMs = std::min(250, plateauMs / 4);
    timing.sagPerMille = driftPerMille;
    // pressMs is capped at pauseMs and the remainder split around it, so lift + press + release
    // equals pauseMs.
    timing.pressMs = std::min(pressMs, pauseMs);
    timing.liftMs = (pauseMs - timing.pressMs) / 2;
    timing.releaseMs = pauseMs - timing.pressMs - timing.liftMs;
    return ContactScript(levels, timing, true);
}

std::string ProbeOptions::Describe() const {
    std::string text = "probe contacts at";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        char level[32];
        std::snprintf(level, sizeof level, "%s%.1f", i == 0 ? " " : ", ", levels[i] / 100.0);
        text += level;
    }
    char rest[128];
    std::snprintf(rest, sizeof rest, " in turn, one every %.1f s, the probe's button pressed between them",
                  (riseMs + plateauMs + pauseMs) / 1000.0);
    return text + rest;
}

}  // namespace zrtsim
