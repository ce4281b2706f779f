/*
 * Turns a list of plateau readings into a timed encoder signal, and parses the simulators' probe
 * options into such a script. RawForReading inverts the main program's conversion so that each
 * plateau becomes a raw value. The constructor precomputes three raw values per contact, and At
 * places a time in ms inside the cycle from CycleMs: rise, plateau, lift, press, release.
 * ProbeOptions collects command-line values through TakeOption, ParseLevels and ParseInt. Script
 * and Describe turn the same fields into a repeating script and its one-line summary, so both use
 * the same cycle length.
 */
#include "tools/sim_common/ContactScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // lround picks the nearest whole x, so the returned raw value is the one whose reading comes
    // closest.
    return static_cast<int>(std::lround(x)) - 3620;
}

ContactScript::ContactScript(std::vector<int> plateaus, ScriptTiming timing, bool repeat)
    : m_plateaus(std::move(plateaus)), m_timing(timing), m_repeat(repeat && !m_plateaus.empty()) {
    // Per contact there are three raw values: the rise start at 30 % of the level (integer
    // division, so 5200 gives 1560), the plateau, and the sagged end (5200 with sagPerMille 10
    // gives 5200 × 990 / 1000 = 5148).
    for (int level : m_plateaus)
        m_levels.push_back({RawForReading(level * 3 / 10), RawForReading(level),
                            RawForReading(level * (1000 - timing.sagPerMille) / 1000)});
}

std::int64_t ContactScript::CycleMs() const {
    const ScriptTiming& t = m_timing;
    // The sum is widened to 64 bits first, so large option values cannot overflow int. With the
    // ProbeOptions defaults through Script the cycle is 500 + 3000 + 625 + 250 + 625 = 5000.
    return static_cast<std::int64_t>(t.riseMs) + t.plateauMs + t.liftMs + t.pressMs + t.releaseMs;
}

std::int64_t ContactScript::DurationMs() const {
    if (m_repeat)
        return std::numeric_limits<std::int64_t>::max();
    const ScriptTiming& t = m_timing;
    // With no contacts the script is only lead time, once on each side.
    if (m_plateaus.empty())
        return 2 * static_cast<std::int64_t>(t.leadMs);
    return PlateauEndMs(m_plateaus.size() - 1) + t.liftMs + t.leadMs;
}

std::int64_t ContactScript::PlateauEndMs(std::size_t index) const {
    // With Script's defaults (lead 1000, cycle 5000, rise 500, plateau 3000), contact 1 leaves its
    // plateau at 1000 + 5000 + 500 + 3000 = 9500.
    return m_timing.leadMs + static_cast<std::int64_t>(index) * CycleMs() + m_timing.riseMs + m_timing.plateauMs;
}

EncoderFrame ContactScript::At(std::int64_t ms) const {
    const ScriptTiming& t = m_timing;
    const std::int64_t since = ms - t.leadMs;
    const std::int64_t cycle = CycleMs();
    // The probe is off the skin before the first touch, with no contacts, or with a zero cycle;
    // the cycle test also keeps the division and modulo below from seeing zero.
    if (since < 0 || m_plateaus.empty() || cycle <= 0)
        return {};
    const auto index = static_cast<std::uint64_t>(since / cycle);
    // A finished one-shot script stays off the skin with no press.
    if (!m_repeat && index >= m_plateaus.size())
        return {};
    const Levels& c = m_levels[index % m_levels.size()];
    std::int64_t at = since % cycle;
    // A riseMs of 0 never enters this branch, so the division needs no guard. With riseMs 500 and
    // at 250 the share is 0.5: halfway from lowRaw to plateauRaw, truncated toward zero.
    if (at < t.riseMs) {
        const double share = static_cast<double>(at) / t.riseMs;
        return {c.lowRaw + static_cast<int>(share * (c.plateauRaw - c.lowRaw)), false};
    }
    at -= t.riseMs;
    if (at < t.settleMs)
        return {c.plateauRaw, false};
    // Reaching this branch means settleMs <= at < plateauMs, so the denominator is positive.
    if (at < t.plateauMs) {
        const double share = static_cast<double>(at - t.settleMs) / (t.plateauMs - t.settleMs);
        return {c.plateauRaw + static_cast<int>(share * (c.saggedRaw - c.plateauRaw)), false};
    }
    // From here at counts from the start of the press: [0, pressMs) is pressed, later is the
    // release. With Script's defaults, since 4200 gives 4200 - 500 - 3000 - 625 = 75, which is
    // pressed.
    at -= t.plateauMs + t.liftMs;
    // The last contact of a one-shot script is followed by no press.
    const bool another = m_repeat || index + 1 < m_plateaus.size();
    return {kOffSkinRaw, another && at >= 0 && at < t.pressMs};
}

bool ParseInt(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hex and leading-0 octal. errno is cleared first so that only this
    // call's range error is seen.
    const long v = std::strtol(text, &end, 0);
    // Empty text and trailing characters are rejected ("08" stops at the 8). The range is checked
    // on the long before narrowing to int.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = static_cast<int>(v);
    return true;
}

namespace {

// Up to 64 comma-separated readings of 1 to 9999.
bool ParseLevels(const char* text, std::vector<int>* levels) {
    // The list is cleared up front, so on failure it holds the items parsed before the bad one.
    levels->clear();
    std::string rest = text;
    while (!rest.empty() && levels->size() < 64) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        // npos means this was the last item.
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        int level = 0;
        if (!ParseInt(item.c_str(), 1, 9999, &level))
            return false;
        levels->push_back(level);
    }
    // Leftover text means there were more than 64 items. Empty text yields no levels and fails.
    return rest.empty() && !levels->empty();
}

}  // namespace

bool ProbeOptions::TakeOption(const std::string& option, const char* value, bool* ok) {
    // Each numeric option with its accepted range and the field it writes.
    const struct {
        const char* name;
        long low;
        long high;
        int* value;
    } times[] = {
        {"--rise-ms", 0, 60000, &riseMs},         {"--plateau-ms", 1, 600000, &plateauMs},
        {"--drift-permille", 0, 500, &driftPerMille}, {"--pause-ms", 0, 600000, &pauseMs},
        {"--press-ms", 0, 600000, &pressMs},
    };
    if (option == "--levels") {
        *ok = given = value != nullptr && ParseLevels(value, &levels);
        return true;
    }
    for (const auto& t : times) {
        if (option == t.name) {
            *ok = given = value != nullptr && ParseInt(value, t.low, t.high, t.value);
            return true;
        }
    }
    return false;
}

const char* ProbeOptions::Usage() {
    return "Without --values: probe contacts on channels F and G at the levels R1, R2, ... in turn\n"
           "(readings of Tovric, 1-9999; 10000 = full scale), each rising for --rise-ms, held for\n"
           "--plateau-ms while drifting down by --drift-permille of its level, then --pause-ms off\n"
           "the skin with the probe's button pressed for --press-ms in its middle.\n";
}

ContactScript ProbeOptions::Script() const {
    ScriptTiming timing;
    // The first contact touches one second after the start.
    timing.leadMs = 1000;
    timing.riseMs = riseMs;
    timing.plateauMs = plateauMs;
    // The settle time is a quarter of the plateau, at most 250 ms: plateauMs 3000 gives 250,
    // plateauMs 400 gives 100.
    timing.settleMs = std::min(250, plateauMs / 4);
    timing.sagPerMille = driftPerMille;
    // The press is capped at the pause, and the rest is split around it with any odd millisecond
    // going to the release, so lift + press + release equals pauseMs. For example, 1500 and 250
    // give 625, 250 and 625.
    timing.pressMs = std::min(pressMs, pauseMs);
    timing.liftMs = (pauseMs - timing.pressMs) / 2;
    timing.releaseMs = pauseMs - timing.pressMs - timing.liftMs;
    return ContactScript(levels, timing, true);
}

std::string ProbeOptions::Describe() const {
    std::string text = "probe contacts at";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        char level[32];
        // Levels print in the main program's units, so 5200 shows as 52.0.
        std::snprintf(level, sizeof level, "%s%.1f", i == 0 ? " " : ", ", levels[i] / 100.0);
        text += level;
    }
    char rest[128];
    // This is the same cycle as Script's, since lift, press and release add up to pauseMs; the
    // defaults give 5.0 s.
    std::snprintf(rest, sizeof rest, " in turn, one every %.1f s, the probe's button pressed between them",
                  (riseMs + plateauMs + pauseMs) / 1000.0);
    return text + rest;
}

}  // namespace zrtsim
