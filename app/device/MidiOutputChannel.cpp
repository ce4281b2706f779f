/*
 * Keeps one lazily made instance that owns the MIDI back end's output device and turns note,
 * controller, program and pitch-bend calls into short messages. Each sender builds its status byte
 * with Status and its data bytes with Data, then goes through Send, which refuses to send when no
 * device is open and reports back-end failures. SetUpChannel sends a fixed run of these messages
 * and stores the default velocities that later NoteOn and NoteOff calls use.
 */
#include "app/device/MidiOutputChannel.h"

#include "platform/ui/Prompter.h"

#include <memory>

namespace {

// The kind fills the high nibble and the channel is masked to the low one: kind 0x90 with channel
// 17 gives 0x91, channel 1.
std::uint8_t Status(int kind, int channel) { return static_cast<std::uint8_t>(kind | (channel & 0x0F)); }
// Keeps the low seven bits, so 200 becomes 72 and no data byte can look like a status byte.
std::uint8_t Data(int value) { return static_cast<std::uint8_t>(value & 0x7F); }

std::unique_ptr<MidiOutputChannel>& Instance() {
    static std::unique_ptr<MidiOutputChannel> instance;
    return instance;
}

}  // namespace

MidiOutputChannel* MidiOutputChannel::GetInstance() {
    if (!Instance())
        Instance().reset(new MidiOutputChannel);
    return Instance().get();
}

MidiOutputChannel::~MidiOutputChannel() { Close(); }

MMRESULT MidiOutputChannel::Open(unsigned device) {
    // Closing first means a second Open never leaves the previous device open; the id is stored
    // even when opening fails.
    Close();
    m_nDeviceId = device;
    return GetMidiOut().Open(device);
}

void MidiOutputChannel::Close() {
    if (GetMidiOut().IsOpen())
        GetMidiOut().Close();
}

bool MidiOutputChannel::IsOpen() const { return GetMidiOut().IsOpen(); }

bool MidiOutputChannel::SetVolume(unsigned /*level*/) { return false; }

MMRESULT MidiOutputChannel::Send(std::vector<std::uint8_t> message) {
    if (!IsOpen())
        return kNotOpen;
    const MMRESULT result = GetMidiOut().Send(message);
    // The failure is shown to the user and still returned, so callers can act on it too.
    if (result != MMSYSERR_NOERROR)
        AfxMessageBox("OutShortMessage.\n[" + MidiOutErrorText(result) + "]", MB_OK | MB_ICONERROR);
    return result;
}

MMRESULT MidiOutputChannel::NoteOn(int channel, int note, int velocity) {
    return Send({Status(0x90, channel), Data(note), Data(velocity == -1 ? m_nVelocityOn : velocity)});
}

MMRESULT MidiOutputChannel::NoteOff(int channel, int note, int velocity) {
    return Send({Status(0x80, channel), Data(note), Data(velocity == -1 ? m_nVelocityOff : velocity)});
}

MMRESULT MidiOutputChannel::ControlChange(int channel, int controller, int value) {
    return Send({Status(0xB0, channel), Data(controller), Data(value)});
}

MMRESULT MidiOutputChannel::ProgramChange(int channel, int program) {
    return Send({Status(0xC0, channel), Data(program)});
}

MMRESULT MidiOutputChannel::PitchBend(int channel, int first, int second) {
    return Send({Status(0xE0, channel), Data(first), Data(second)});
}

void MidiOutputChannel::SetUpChannel(int channel, int program, int velocityOn, int velocityOff) {
    ControlChange(channel, 7, 127);
    ProgramChange(channel, program);
    m_nVelocityOn = velocityOn;
    m_nVelocityOff = velocityOff;
    ControlChange(channel, 64, 0);
    ControlChange(channel, 65, 0);
    ControlChange(channel, 6, 12);
    ControlChange(channel, 26, 0);
}

unsigned MidiOutputChannel::GetDefaultDevice() const {
    const std::vector<MidiOutDevice> devices = GetDevices();
    unsigned synth = 0;
    unsigned other = 0;
    // Starting at 1 means device 0 is never picked here, and later matches overwrite earlier ones.
    // With device 1 a synth and device 3 an FM synth, the result is 1.
    for (unsigned id = 1; id < devices.size(); ++id) {
        const int technology = devices[id].technology;
        if (technology == MOD_SYNTH || technology == MOD_SQSYNTH)
            synth = id;
        else if (technology >= MOD_FMSYNTH && technology <= MOD_SWSYNTH)
            other = id;
    }
    // Returns 0 when nothing matches, including when there are fewer than two devices.
    return synth != 0 ? synth : other;
}
