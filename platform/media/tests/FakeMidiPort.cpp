/*
 * Builds CRtMidiOut objects over an in-memory port. Every port made for one FakeMidiPorts reads
 * its names and refusal flags and appends each sent message to it, so a test can change the flags
 * between calls and then read what went out.
 */
#include "platform/media/tests/FakeMidiPort.h"

#include "platform/media/RtMidiPort.h"

namespace tovtest {

namespace {

class CFakeMidiPort final : public IRtMidiPort {
public:
    explicit CFakeMidiPort(FakeMidiPorts& ports) : m_ports(ports) {}
    void SetErrorCallback(RtMidiErrorCallback callback, void* userData) override {
        m_callback = callback;
        m_userData = userData;
    }
    unsigned PortCount() override { return static_cast<unsigned>(m_ports.names.size()); }
    std::string PortName(unsigned port) override {
        // An index past the list gives an empty name instead of failing.
        return port < m_ports.names.size() ? m_ports.names[port] : std::string();
    }
    void OpenPort(unsigned port, const std::string& /*name*/) override {
        if (port >= m_ports.names.size() || m_ports.refuseOpen)
            return Report(RtMidiError::DRIVER_ERROR, "MidiOutAlsa::openPort: error making port connection.");
        m_open = true;
    }
    void ClosePort() override { m_open = false; }
    bool IsPortOpen() const override { return m_open; }
    void SendMessage(const unsigned char* message, std::size_t size) override {
        if (m_ports.refuseSend)
            return Report(RtMidiError::WARNING, "MidiOutAlsa::sendMessage: error sending MIDI message to port.");
        // Recorded whether or not a port is open; the output above this port does that check.
        m_ports.sent.emplace_back(message, message + size);
    }

private:
    // As RtMidi reports: through the callback when there is one; else a warning
    // goes to standard error only and anything graver is thrown.
    void Report(RtMidiError::Type type, const std::string& text) {
        if (m_callback)
            m_callback(type, text, m_userData);
        else if (type != RtMidiError::WARNING)
            throw RtMidiError(text, type);
    }

    FakeMidiPorts& m_ports;
    RtMidiErrorCallback m_callback = nullptr;
    void* m_userData = nullptr;
    bool m_open = false;
};

}  // namespace

std::unique_ptr<CRtMidiOut> MakeFakeRtMidiOut(FakeMidiPorts& ports) {
    // The factory captures ports by reference, so each port it makes shares the test's
    // FakeMidiPorts.
    return std::make_unique<CRtMidiOut>([&ports] { return std::make_unique<CFakeMidiPort>(ports); });
}

}  // namespace tovtest
