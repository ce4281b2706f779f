// An RtMidi output port that exists only in memory, for the tests of MIDI output
// above the RtMidi back end: it lists the ports it is given, keeps what is sent to
// the open one, and fails when told to the way RtMidi's ALSA back end does, by
// reporting through the error callback (a warning for a refused message).
#pragma once

#include "platform/media/MidiOut.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovtest {

struct FakeMidiPorts {
    std::vector<std::string> names;
    bool refuseOpen = false;   // the port cannot be opened
    bool refuseSend = false;   // the sequencer refuses every message
    std::vector<std::vector<std::uint8_t>> sent;
};

// A CRtMidiOut on the fake ports `ports`, which must outlive it.
std::unique_ptr<CRtMidiOut> MakeFakeRtMidiOut(FakeMidiPorts& ports);

}  // namespace tovtest
