/*
 * Builds a timeline of skin contacts from plateau readings and gives the raw encoder frame for any
 * script time. Each contact is off-skin between its press and its touch. It then rises linearly
 * from 3/10 of its reading to the plateau and holds there for settleMs. After that it sags
 * linearly until the lift. Outside the contacts the frame is empty. RawForReading inverts the
 * reading conversion, so contacts are given as readings and the frames carry raw values.
 */
#include "testing/road/RoadScript.h"

#include <algorithm>
#include <cmath>

namespace road {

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

ContactScript::ContactScript(std::vector<int> plateaus, ScriptTiming timing)
    : m_plateaus(std::move(plateaus)), m_timing(timing) {
    // Example with leadMs 500, press and release 100 each, rise 200, plateau 1000 and lift 300:
    // contact 0 spans 500..1700, contact 1 is pressed at 2000, touches at 2200 and lifts at 3400,
    // and the duration is 3700 + 500 = 4200.
    std::int64_t at = timing.leadMs;
    for (std::size_t i = 0; i < m_plateaus.size(); ++i) {
        Contact contact{};
        contact.pressMs = at;
        // The first contact touches at its press time; each later one spends press plus release
        // between its press and its touch.
        if (i > 0)
            at += timing.pressMs + timing.releaseMs;
        contact.touchMs = at;
        contact.plateauMs = at + timing.riseMs;
        contact.liftMs = contact.plateauMs + timing.plateauMs;
        // Integer arithmetic: a plateau of 2500 starts its rise at 750, and with sagPerMille 40 it
        // sags to 2400.
        contact.lowRaw = RawForReading(m_plateaus[i] * 3 / 10);
        contact.plateauRaw = RawForReading(m_plateaus[i]);
        contact.saggedRaw = RawForReading(m_plateaus[i] * (1000 - timing.sagPerMille) / 1000);
        m_contacts.push_back(contact);
        at = contact.liftMs + timing.liftMs;
    }
    m_durationMs = at + timing.leadMs;
}

std::int64_t ContactScript::PlateauEndMs(std::size_t index) const { return m_contacts.at(index).liftMs; }

EncoderFrame ContactScript::At(std::int64_t ms) const {
    // The last contact whose press (or touch) has come.
    auto next = std::upper_bound(m_contacts.begin(), m_contacts.end(), ms,
                                 [](std::int64_t at, const Contact& c) { return at < c.pressMs; });
    if (next == m_contacts.begin())
        return {};
    const Contact& c = *(next - 1);
    if (ms < c.touchMs)
        return {kOffSkinRaw, ms < c.pressMs + m_timing.pressMs};
    if (ms < c.plateauMs) {
        const double share = static_cast<double>(ms - c.touchMs) / static_cast<double>(c.plateauMs - c.touchMs);
        return {c.lowRaw + static_cast<int>(share * (c.plateauRaw - c.lowRaw)), false};
    }
    // The plateau holds for settleMs, then sags; this branch is reached only when ms lies in
    // [sagStart, liftMs), so the divisor below is never zero.
    const std::int64_t sagStart = c.plateauMs + m_timing.settleMs;
    if (ms < sagStart)
        return {c.plateauRaw, false};
    if (ms < c.liftMs) {
        const double share = static_cast<double>(ms - sagStart) / static_cast<double>(c.liftMs - sagStart);
        return {c.plateauRaw + static_cast<int>(share * (c.saggedRaw - c.plateauRaw)), false};
    }
    // After a lift and before the next press, the frame is empty.
    return {};
}

}  // namespace road
