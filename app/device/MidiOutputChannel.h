// MidiOutputChannel: the program's single MIDI output. It opens one output device
// of the MIDI back end (platform/media/MidiOut.h) and sends short messages; trace
// sound and the MIDI options dialog share it.
//
// Contract:
//  - Every message takes its channel modulo 16 and its data bytes modulo 128. A
//    program change is the status byte and the program: one data byte, as MIDI
//    defines it.
//  - Without an open device the senders answer kNotOpen and send nothing; a
//    failure of the back end is shown under "OutShortMessage." and returned.
//  - SetVolume: no ALSA sequencer port has a device volume, so it reports false,
//    as a Windows device without volume control does.
//  - GetDefaultDevice: the last device above number 0 that is a synthesizer
//    (MOD_SYNTH, MOD_SQSYNTH); else the last one above 0 of the kinds FM
//    synthesizer to software synthesizer; else 0.
#pragma once

#include "platform/media/MidiOut.h"

#include <string>
#include <vector>

class MidiOutputChannel {
public:
    static constexpr MMRESULT kNotOpen = static_cast<MMRESULT>(-1);

    // The process-wide instance, made on first use.
    static MidiOutputChannel* GetInstance();
    virtual ~MidiOutputChannel();
    MidiOutputChannel(const MidiOutputChannel&) = delete;
    MidiOutputChannel& operator=(const MidiOutputChannel&) = delete;

    MMRESULT Open(unsigned device);
    void Close();
    bool IsOpen() const;
    bool SetVolume(unsigned level);
    // velocity -1: the default velocity of note-on (note-off).
    MMRESULT NoteOn(int channel, int note, int velocity = -1);
    MMRESULT NoteOff(int channel, int note, int velocity = -1);
    MMRESULT ControlChange(int channel, int controller, int value);
    MMRESULT ProgramChange(int channel, int program);
    MMRESULT PitchBend(int channel, int first, int second);

    unsigned GetDefaultDevice() const;
    std::vector<MidiOutDevice> GetDevices() const { return GetMidiOut().Devices(); }
    int GetNumDevices() const { return static_cast<int>(GetDevices().size()); }

    // The start settings of a trace sound or of the options dialog: volume 127,
    // the program, both default velocities, sustain, portamento and the pitch-bend
    // range data entry of 12 semitones, controller 26 off.
    void SetUpChannel(int channel, int program, int velocityOn, int velocityOff);

    unsigned m_nDeviceId = 0;
    int m_nVelocityOn = 127;
    int m_nVelocityOff = 127;

private:
    MidiOutputChannel() = default;
    MMRESULT Send(std::vector<std::uint8_t> message);
};
