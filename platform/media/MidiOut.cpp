#include "platform/media/MidiOut.h"

#include "platform/media/RtMidiPort.h"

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

namespace {

class CAlsaMidiPort final : public IRtMidiPort {
public:
    explicit CAlsaMidiPort(const std::string& clientName) : m_out(RtMidi::LINUX_ALSA, clientName) {}
    void SetErrorCallback(RtMidiErrorCallback callback, void* userData) override {
        m_out.setErrorCallback(callback, userData);
    }
    unsigned PortCount() override { return m_out.getPortCount(); }
    std::string PortName(unsigned port) override { return m_out.getPortName(port); }
    void OpenPort(unsigned port, const std::string& name) override { m_out.openPort(port, name); }
    void ClosePort() override { m_out.closePort(); }
    bool IsPortOpen() const override { return m_out.isPortOpen(); }
    void SendMessage(const unsigned char* message, std::size_t size) override { m_out.sendMessage(message, size); }

private:
    RtMidiOut m_out;
};

}  // namespace

std::unique_ptr<IRtMidiPort> MakeAlsaMidiPort(const std::string& clientName) {
    return std::make_unique<CAlsaMidiPort>(clientName);
}

struct CRtMidiOut::Impl {
    PortFactory makePort;
    std::unique_ptr<IRtMidiPort> out;
    snd_seq_t* seq = nullptr;   // only to read the ports' types
    bool failed = false;        // RtMidi reported an error during the current call

    // RtMidi's error callback. Without one RtMidi writes every error to standard
    // error and throws only for the grave ones: a message the sequencer refuses is
    // a warning, so it would go unnoticed. Debugging notes are no failure.
    static void OnError(RtMidiError::Type type, const std::string& /*text*/, void* data) {
        if (type != RtMidiError::DEBUG_WARNING)
            static_cast<Impl*>(data)->failed = true;
    }

    // Runs one call of the port: false when RtMidi reported an error or threw.
    template <class Call>
    bool Try(Call call) {
        failed = false;
        try {
            call();
        } catch (const RtMidiError&) {
            return false;
        }
        return !failed;
    }
};

namespace {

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

CRtMidiOut::CRtMidiOut() : CRtMidiOut([] { return MakeAlsaMidiPort("Tovric"); }) {}

CRtMidiOut::CRtMidiOut(PortFactory makePort) : m_impl(std::make_unique<Impl>()) {
    m_impl->makePort = std::move(makePort);
    snd_lib_error_set_handler(QuietAlsaErrors);
}

CRtMidiOut::~CRtMidiOut() {
    Close();
    if (m_impl->seq)
        snd_seq_close(m_impl->seq);
}

std::vector<MidiOutDevice> CRtMidiOut::Devices() {
    std::vector<MidiOutDevice> devices;
    try {
        if (!m_impl->out) {
            m_impl->out = m_impl->makePort();
            m_impl->out->SetErrorCallback(&Impl::OnError, m_impl.get());
        }
        if (!m_impl->seq && snd_seq_open(&m_impl->seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            m_impl->seq = nullptr;
        unsigned count = 0;
        if (!m_impl->Try([&] { count = m_impl->out->PortCount(); }))
            return devices;
        for (unsigned i = 0; i < count; ++i) {
            MidiOutDevice device;
            device.name = m_impl->out->PortName(i);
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
    if (!m_impl->Try([&] { m_impl->out->OpenPort(device, "Tovric trace sound"); }))
        return MMSYSERR_ERROR;
    return m_impl->out->IsPortOpen() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

void CRtMidiOut::Close() {
    if (m_impl->out && m_impl->out->IsPortOpen())
        m_impl->out->ClosePort();
}

bool CRtMidiOut::IsOpen() const { return m_impl->out && m_impl->out->IsPortOpen(); }

MMRESULT CRtMidiOut::Send(const std::vector<std::uint8_t>& message) {
    if (!IsOpen())
        return MIDIERR_NODEVICE;
    if (!m_impl->Try([&] { m_impl->out->SendMessage(message.data(), message.size()); }))
        return MMSYSERR_ERROR;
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
