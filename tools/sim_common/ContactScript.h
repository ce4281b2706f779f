// What a probe on skin shows the encoder, as a function of time: the probe off
// the skin, contacts that each rise to a plateau and hold it with a slight drift
// down, and presses of the probe's button between them. It feeds the encoder
// simulators' default streams (channel F the reading, channel G the button), the
// server's encoders and the older serial ones alike, and the road tests' encoders.
//
// Levels are the readings the main program makes of the raw values (0 to 10000,
// full scale): raw values come from inverting its conversion (one for the server's
// encoders and the serial ones, whose raw values of 1 to 9999 all fit their
// 13 bits), so each plateau is a
// known reading; the conversion's five-value average then brings the reading onto
// the plateau within its rounding. The plateau is level for a moment and then
// sags: a level reading keeps moving the peak on and never holds, a reading that
// sags slowly within the hold band locks the trace.
//
// Timeline (ms): off the skin for leadMs; then for each contact: rising for riseMs
// from 30 % of its level, on the plateau for plateauMs (level for settleMs, then
// sagging by sagPerMille of the level until it lifts), off the skin for liftMs,
// the button held for pressMs and released for releaseMs before the next contact
// touches. After the last contact (unless the script repeats) the probe stays off
// the skin, with no press, for liftMs and leadMs more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrtsim {

// A raw value that converts to 0: the probe is off the skin.
inline constexpr int kOffSkinRaw = -4000;
// Channel G while the button is held down (and 0 while it is not): above the
// older serial library's threshold of 4000 as well as above the server's 0.
inline constexpr int kButtonDownRaw = 4095;

// The raw value whose conversion comes nearest to `reading` (1 to 9999).
int RawForReading(int reading);

// What the encoder shows at one moment.
struct EncoderFrame {
    int raw = kOffSkinRaw;
    bool button = false;   // the probe's button held down
    bool operator==(const EncoderFrame&) const = default;
};

struct ScriptTiming {
    int leadMs = 300;
    int pressMs = 250;
    int releaseMs = 250;
    int riseMs = 250;
    int plateauMs = 2000;
    int settleMs = 250;
    int sagPerMille = 10;
    int liftMs = 500;
};

class ContactScript {
public:
    // One contact per plateau reading, in order; with `repeat` the contacts start
    // over after the last one, without end (the last is followed by a press).
    explicit ContactScript(std::vector<int> plateaus, ScriptTiming timing = {}, bool repeat = false);

    EncoderFrame At(std::int64_t ms) const;
    // The end of the last contact's pause; never for a repeating script.
    std::int64_t DurationMs() const;
    const std::vector<int>& Plateaus() const { return m_plateaus; }
    // When contact `index` leaves its plateau.
    std::int64_t PlateauEndMs(std::size_t index) const;

private:
    // From one contact's touch to the next one's.
    std::int64_t CycleMs() const;

    struct Levels {
        int lowRaw;
        int plateauRaw;
        int saggedRaw;
    };
    std::vector<int> m_plateaus;
    std::vector<Levels> m_levels;
    ScriptTiming m_timing;
    bool m_repeat;
};

// A whole number of `low` to `high` in `text` (decimal, 0x hex or 0 octal), as the
// simulators' options take them.
bool ParseInt(const char* text, long low, long high, int* value);

// The encoder simulators' probe on skin and their options: contacts at the levels in
// turn, without end, each rising for riseMs, held for plateauMs while drifting down
// by driftPerMille of its level, then pauseMs off the skin with the button pressed
// for pressMs in its middle; the first contact a second after the start.
struct ProbeOptions {
    std::vector<int> levels = {5200, 6100, 4700, 7300, 5800};
    int riseMs = 500;
    int plateauMs = 3000;
    int driftPerMille = 10;
    int pauseMs = 1500;
    int pressMs = 250;
    bool given = false;   // any of them set on the command line

    // Takes `option` (--levels, --rise-ms, --plateau-ms, --drift-permille,
    // --pause-ms, --press-ms) with its value: false when it is none of them;
    // `*ok` false when the value does not fit it.
    bool TakeOption(const std::string& option, const char* value, bool* ok);
    // What the options do, for the usage texts.
    static const char* Usage();

    ContactScript Script() const;
    // "probe contacts at 52.0, 61.0, ... in turn, one every 5.0 s, ...": the levels
    // as the main program shows them.
    std::string Describe() const;
};

}  // namespace zrtsim
