/*
 * Computes channel F's level and the button state at any moment of a repeating rise, settle, sag
 * and pause cycle.
 */
#include "tools/serial_simulator/ProbeContacts.h"

namespace encsim {

namespace {

bool IsRaw(int value) { return value >= -4096 && value <= 4095; }

int Between(int from, int to, std::int64_t at, std::int64_t span) {
    // Integer interpolation: 250 ms into a 500 ms rise gives -3400 + 1900 * 250 / 500 = -2450.
    return from + static_cast<int>(static_cast<std::int64_t>(to - from) * at / span);
}

}  // namespace

bool ProbeContacts::IsValid() const {
    return IsRaw(idleRaw) && IsRaw(contactRaw) && IsRaw(contactRaw - driftRaw) && riseMs >= 1 &&
           plateauMs > kSettleMs && pauseMs >= 1 && pressMs >= 0 && pressMs < pauseMs;
}

ProbeContacts::Frame ProbeContacts::At(std::int64_t ms) const {
    const std::int64_t contactMs = riseMs + plateauMs;
    // The defaults give a cycle of 500 + 2500 + 1500 = 4500 ms.
    const std::int64_t at = ms % (contactMs + pauseMs);
    if (at < riseMs)
        return {Between(kTouchRaw, contactRaw, at, riseMs), false};
    const std::int64_t sagFrom = riseMs + kSettleMs;
    if (at < sagFrom)
        return {contactRaw, false};
    if (at < contactMs)
        return {Between(contactRaw, contactRaw - driftRaw, at - sagFrom, contactMs - sagFrom), false};
    // The press is centred in the pause: the defaults hold it from 3000 + 600 = 3600 ms up to 3900
    // ms.
    const std::int64_t pressFrom = contactMs + (pauseMs - pressMs) / 2;
    return {idleRaw, pressMs > 0 && at >= pressFrom && at < pressFrom + pressMs};
}

}  // namespace encsim
