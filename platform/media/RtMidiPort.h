// The calls CRtMidiOut makes of an RtMidi output, behind an interface so that
// tests can stand in a port that fails the way RtMidi's back ends do. Used by
// MidiOut.cpp and the media layer's test fixtures only: it brings RtMidi's header.
//
// Contract of a port: the calls of RtMidiOut of the same names. With an error
// callback set, a failure (a port that cannot be opened, a message the sequencer
// refuses) is reported through the callback and the call returns normally; RtMidi
// throws only without a callback, and then only for errors worse than a warning.
#pragma once

#include <RtMidi.h>

#include <cstddef>
#include <memory>
#include <string>

class IRtMidiPort {
public:
    virtual ~IRtMidiPort() = default;
    virtual void SetErrorCallback(RtMidiErrorCallback callback, void* userData) = 0;
    virtual unsigned PortCount() = 0;
    virtual std::string PortName(unsigned port) = 0;
    virtual void OpenPort(unsigned port, const std::string& name) = 0;
    virtual void ClosePort() = 0;
    virtual bool IsPortOpen() const = 0;
    virtual void SendMessage(const unsigned char* message, std::size_t size) = 0;
};

// RtMidi's output on the ALSA sequencer as the client `clientName`; throws
// RtMidiError when there is no sequencer.
std::unique_ptr<IRtMidiPort> MakeAlsaMidiPort(const std::string& clientName);
