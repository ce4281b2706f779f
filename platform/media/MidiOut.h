// The MIDI output seam. Trace sound sends short MIDI messages to one output
// device of the ones GetMidiOut() lists: the ALSA sequencer's writable ports,
// reached through RtMidi (CRtMidiOut), unless a test or benchmark installs another
// back end, such as the recording one that keeps the bytes it is given.
//
// Contract of a back end:
//  - Devices lists the outputs in a fixed order; a device's number is its index.
//    Each carries its name and its kind in the terms of the Windows multimedia
//    interface (MOD_*), which is what programs choose a default device by.
//  - Open(n) closes what is open and opens device n: MMSYSERR_NOERROR, or
//    MMSYSERR_BADDEVICEID for a number out of range, or MMSYSERR_ERROR when the
//    device cannot be opened. Close closes (nothing to do is fine).
//  - Send hands one complete message (status byte and its data bytes) to the open
//    device: MMSYSERR_NOERROR, MIDIERR_NODEVICE when none is open, or
//    MMSYSERR_ERROR.
//  - User-interface thread only; SetMidiOut is meant for start-up and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using MMRESULT = unsigned;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MIDIERR_NODEVICE = 68;

// Kinds of output device (the "technology" of the Windows capabilities).
constexpr int MOD_MIDIPORT = 1;
constexpr int MOD_SYNTH = 2;
constexpr int MOD_SQSYNTH = 3;
constexpr int MOD_FMSYNTH = 4;
constexpr int MOD_MAPPER = 5;
constexpr int MOD_WAVETABLE = 6;
constexpr int MOD_SWSYNTH = 7;

struct MidiOutDevice {
    std::string name;
    int technology = MOD_MIDIPORT;
};

class IMidiOut {
public:
    virtual ~IMidiOut() = default;
    virtual std::vector<MidiOutDevice> Devices() = 0;
    virtual MMRESULT Open(unsigned device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual MMRESULT Send(const std::vector<std::uint8_t>& message) = 0;
};

// The kind of an ALSA sequencer port from its type bits: a port of a program
// (software) is a software synthesizer, one that makes sound itself (synth,
// synthesizer, sampler) a synthesizer, any other a MIDI port.
int MidiTechnologyOfSequencerPort(unsigned portType);

// The text for a result of the calls above, as the multimedia interface words it.
std::string MidiOutErrorText(MMRESULT result);

class IRtMidiPort;

// RtMidi on the ALSA sequencer. Without a sequencer (no /dev/snd/seq) it lists
// no device and opens none. A failure RtMidi reports through its error callback
// (which it does instead of throwing) is the failure of the call that caused it:
// a refused message makes Send answer MMSYSERR_ERROR.
class CRtMidiOut final : public IMidiOut {
public:
    using PortFactory = std::function<std::unique_ptr<IRtMidiPort>()>;

    CRtMidiOut();
    // On the ports `makePort` makes (RtMidiPort.h); it is called at first use, and
    // again while it throws.
    explicit CRtMidiOut(PortFactory makePort);
    ~CRtMidiOut() override;
    std::vector<MidiOutDevice> Devices() override;
    MMRESULT Open(unsigned device) override;
    void Close() override;
    bool IsOpen() const override;
    MMRESULT Send(const std::vector<std::uint8_t>& message) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Keeps what it is given: the devices it is told to list, and every message sent
// to the open device with the device's number, in order.
class CRecordingMidiOut final : public IMidiOut {
public:
    struct Sent {
        unsigned device = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<MidiOutDevice> Devices() override { return devices; }
    MMRESULT Open(unsigned device) override;
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    MMRESULT Send(const std::vector<std::uint8_t>& message) override;

    std::vector<MidiOutDevice> devices;
    std::vector<Sent> sent;
    std::vector<std::string> log;   // "open 1", "close"
    MMRESULT openResult = MMSYSERR_NOERROR;   // what Open answers for a listed device

private:
    bool m_open = false;
    unsigned m_device = 0;
};

// The installed back end; RtMidi's when none is installed.
IMidiOut& GetMidiOut();
// Installs a back end (null restores RtMidi's) and returns the one installed
// before (null when that was RtMidi's). The caller keeps it alive.
IMidiOut* SetMidiOut(IMidiOut* midiOut);

class ScopedMidiOut {
public:
    explicit ScopedMidiOut(IMidiOut& midiOut) : m_previous(SetMidiOut(&midiOut)) {}
    ~ScopedMidiOut() { SetMidiOut(m_previous); }
    ScopedMidiOut(const ScopedMidiOut&) = delete;
    ScopedMidiOut& operator=(const ScopedMidiOut&) = delete;

private:
    IMidiOut* m_previous;
};
