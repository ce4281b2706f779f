// What the encoder shows during a road run, as a function of time: the probe off
// the skin, contacts that each rise to a plateau and hold it, and presses of the
// probe button between them. Raw values come from inverting the program's
// conversion of a raw value to a reading (0 to 10000), so each plateau is a known
// reading; the conversion's five-value average then brings the reading onto the
// plateau within its rounding.
#pragma once

#include <cstdint>
#include <vector>

namespace road {

// A raw value that converts to 0: the probe is off the skin.
inline constexpr int kOffSkinRaw = -4000;

// The raw value whose conversion comes nearest to `reading` (1 to 9999).
int RawForReading(int reading);

// What the encoder shows at one moment.
struct EncoderFrame {
    int raw = kOffSkinRaw;
    bool button = false;   // the probe's button held down
    bool operator==(const EncoderFrame&) const = default;
};

struct ScriptTiming {
    int leadMs = 300;       // off the skin before the first contact and after the last
    int pressMs = 250;      // the button held down before each contact but the first
    int releaseMs = 250;    // released again before the probe touches
    int riseMs = 250;       // from 30 % of the plateau up to it
    int plateauMs = 2000;   // the plateau held: level for settleMs, then sagging by
                            // sagPerMille of its reading, as skin does once the
                            // reading has peaked (a level reading keeps moving the
                            // peak on and never holds)
    int settleMs = 250;
    int sagPerMille = 10;
    int liftMs = 500;       // off the skin after the contact
};

class ContactScript {
public:
    // One contact per plateau reading, in order.
    explicit ContactScript(std::vector<int> plateaus, ScriptTiming timing = {});

    EncoderFrame At(std::int64_t ms) const;
    std::int64_t DurationMs() const { return m_durationMs; }
    const std::vector<int>& Plateaus() const { return m_plateaus; }
    // When contact `index` leaves its plateau.
    std::int64_t PlateauEndMs(std::size_t index) const;

private:
    struct Contact {
        std::int64_t pressMs;   // the button goes down (equal to touchMs: no press)
        std::int64_t touchMs;
        std::int64_t plateauMs;
        std::int64_t liftMs;
        int lowRaw;
        int plateauRaw;
        int saggedRaw;
    };
    std::vector<int> m_plateaus;
    std::vector<Contact> m_contacts;
    ScriptTiming m_timing;
    std::int64_t m_durationMs = 0;
};

}  // namespace road
