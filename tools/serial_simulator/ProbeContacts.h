// A probe on skin, as the serial encoder's measurement channel (F) and probe
// button channel (G) show it: contacts that rise to a plateau, sag slightly on it
// as skin does once the reading has peaked (so the program's hold detection
// locks), and lift; between contacts the probe rests off the skin and its button
// is pressed once, which steps the program to the next point. The pattern
// repeats for as long as the simulator plays.
//
// Levels are raw encoder values (-4096 to 4095): the program reads a raw value
// at or below -3620 as 0 (off the skin) and -1500 as about 59 of 100.
#pragma once

#include <cstdint>

namespace encsim {

struct ProbeContacts {
    int idleRaw = -4000;      // off the skin
    int contactRaw = -1500;   // the plateau a contact rises to
    int driftRaw = 40;        // how far the plateau sags until the probe lifts
    int riseMs = 500;         // from the touch up to the plateau
    int plateauMs = 2500;     // on the plateau after the rise
    int pauseMs = 1500;       // off the skin after each contact
    int pressMs = 300;        // the button held down in the middle of the pause; 0: never

    // Channel G's value while the button is held: above 4000 reads as pressed.
    static constexpr int kButtonDownRaw = 4095;
    // Where a rise starts: just above the value that reads as 0.
    static constexpr int kTouchRaw = -3400;
    // The plateau stays level this long before it starts to sag.
    static constexpr int kSettleMs = 250;

    struct Frame {
        int raw;       // channel F
        bool button;   // channel G above 4000
    };
    // What the probe shows `ms` after the first contact began (ms >= 0).
    Frame At(std::int64_t ms) const;
    // False when a duration is below 1 ms, the plateau is not longer than its
    // level part, the press does not fit in the pause, or a level is outside
    // -4096 to 4095.
    bool IsValid() const;
};

}  // namespace encsim
