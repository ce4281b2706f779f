#include "platform/media/MidiOut.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <cstdio>

int MidiTechnologyOfSequencerPort(unsigned portType) {
    if (portType & SND_SEQ_PORT_TYPE_SOFTWARE)
        return MOD_SWSYNTH;
    if (portType & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_DIRECT_SAMPLE |
                    SND_SEQ_PORT_TYPE_SAMPLE))
        return MOD_SYNTH;
    return MOD_MIDIPORT;
}

std::string MidiOutErrorText(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR:
        return "The specified command was carried out.";
    case MMSYSERR_BADDEVICEID:
        return "The specified device identifier is out of range.";
    case MMSYSERR_INVALHANDLE:
        return "The specified device handle is invalid.";
    case MIDIERR_NODEVICE:
        return "A MIDI port was not found; the device may be disconnected.";
    default:
        return "Undefined external error.";
    }
}

// --- RtMidi ----------------------------------------------------------------------------

struct CRtMidiOut::Impl {
    std::unique_ptr<RtMidiOut> out;
    snd_seq_t* seq = nullptr;   // only to read the ports' types
};

namespace {

// RtMidi reports through exceptions and, without a callback, also on standard
// error; the callers here report failures themselves.
void QuietRtMidiErrors(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*data*/) {}

// The sequencer address at the end of an RtMidi ALSA port name
// ("Synth:Synth MIDI 1 128:0"); false when there is none.
bool SequencerAddress(const std::string& name, int& client, int& port) {
    const std::string::size_type blank = name.rfind(' ');
    const std::string tail = blank == std::string::npos ? name : name.substr(blank + 1);
    char rest = 0;
    return std::sscanf(tail.c_str(), "%d:%d%c", &client, &port, &rest) == 2;
}

// ALSA's library writes its errors to standard error; a machine without a
// sequencer is no error here, it just has no MIDI device.
void QuietAlsaErrors(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                     const char* /*fmt*/, ...) {}

}  // namespace

CRtMidiOut::CRtMidiOut() : m_impl(std::make_unique<Impl>()) { snd_lib_error_set_handler(QuietAlsaErrors); }

CRtMidiOut::~CRtMidiOut() {
    Close();
    if (m_impl->seq)
        snd_seq_close(m_impl->seq);
}

std::vector<MidiOutDevice> CRtMidiOut::Devices() {
    std::vector<MidiOutDevice> devices;
    try {
        if (!m_impl->out) {
            m_impl->out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Tovric");
            m_impl->out->setErrorCallback(QuietRtMidiErrors, nullptr);
        }
        if (!m_impl->seq && snd_seq_open(&m_impl->seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            m_impl->seq = nullptr;
        const unsigned count = m_impl->out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            MidiOutDevice device;
            device.name = m_impl->out->getPortName(i);
            int client = 0;
            int port = 0;
            snd_seq_port_info_t* info = nullptr;
            if (m_impl->seq && SequencerAddress(device.name, client, port) && snd_seq_port_info_malloc(&info) == 0) {
                if (snd_seq_get_any_port_info(m_impl->seq, client, port, info) == 0)
                    device.technology = MidiTechnologyOfSequencerPort(snd_seq_port_info_get_type(info));
                snd_seq_port_info_free(info);
            }
            devices.push_back(std::move(device));
        }
    } catch (const RtMidiError&) {
        devices.clear();   // no sequencer: no device
    }
    return devices;
}

MMRESULT CRtMidiOut::Open(unsigned device) {
    Close();
    if (device >= Devices().size())
        return MMSYSERR_BADDEVICEID;
    try {
        m_impl->out->openPort(device, "Tovric trace sound");
    } catch (const RtMidiError&) {
        return MMSYSERR_ERROR;
    }
    return m_impl->out->isPortOpen() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

void CRtMidiOut::Close() {
    if (m_impl->out && m_impl->out->isPortOpen())
        m_impl->out->closePort();
}

bool CRtMidiOut::IsOpen() const { return m_impl->out && m_impl->out->isPortOpen(); }

MMRESULT CRtMidiOut::Send(const std::vector<std::uint8_t>& message) {
    if (!IsOpen())
        return MIDIERR_NODEVICE;
    try {
        m_impl->out->sendMessage(message.data(), message.size());
    } catch (const RtMidiError&) {
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

// --- recording ---------------------------------------------------------------------------

MMRESULT CRecordingMidiOut::Open(unsigned device) {
    Close();
    log.push_back("open " + std::to_string(device));
    if (device >= devices.size())
        return MMSYSERR_BADDEVICEID;
    if (openResult != MMSYSERR_NOERROR)
        return openResult;
    m_open = true;
    m_device = device;
    return MMSYSERR_NOERROR;
}

MMRESULT CRecordingMidiOut::Send(const std::vector<std::uint8_t>& message) {
    if (!m_open)
        return MIDIERR_NODEVICE;
    sent.push_back({m_device, message});
    return MMSYSERR_NOERROR;
}

// --- the installed back end ----------------------------------------------------------------

namespace {
IMidiOut* g_installed = nullptr;
}

IMidiOut& GetMidiOut() {
    if (g_installed)
        return *g_installed;
    // Never destroyed: the MIDI output instance closes its device at exit, after
    // the statics of this file may be gone.
    static CRtMidiOut* const rtMidi = new CRtMidiOut;
    return *rtMidi;
}

IMidiOut* SetMidiOut(IMidiOut* midiOut) {
    IMidiOut* previous = g_installed;
    g_installed = midiOut;
    return previous;
}
