// Serving a simulated encoder stream (ZrtStream.h) in real time, for tests, the
// encoder monitor and the main program in place of hardware:
//  - on a pseudo-terminal at the protocol's line speed (or another): the bytes go
//    on a serial line bit by bit (encsim::CSerialLine) and the program hears them
//    at the speed it set on the slave side (encsim::CUartReceiver), so a wrong
//    speed sounds as on a real port; bytes nobody reads are lost;
//  - on a loopback TCP socket: every client that connects gets the stream from
//    its start, as an encoder switched on at that moment;
//  - as loopback UDP datagrams, one packet each, to a given port;
//  - into a raw recording (".RAW"): the bytes alone, as a serial transport
//    records them, for playback by the raw file transport.
// Packets leave at their stream times (pauses included); what the program sends
// back is read and dropped. Start answers false when the output cannot be had;
// Stop (and the destructor) ends the stream and closes it. Thread-safe.
#pragma once

#include "platform/serial/PseudoTerminal.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zrtsim {

enum class Output { Pty, Tcp, Udp };

struct ServeOptions {
    Output output = Output::Pty;
    int baud = 0;   // pseudo-terminal: the sender's line speed; 0: the protocol's
    int port = 0;   // TCP: the port to listen on (0: any free one); UDP: the destination port
};

class CZrtSimulator {
public:
    CZrtSimulator(StreamSettings settings, ServeOptions options);
    ~CZrtSimulator();
    CZrtSimulator(const CZrtSimulator&) = delete;
    CZrtSimulator& operator=(const CZrtSimulator&) = delete;

    bool Start();
    void Stop();

    // The pseudo-terminal's slave device ("/dev/pts/N"); empty for the sockets.
    std::string SlavePath() const;
    // The TCP port listened on, or the UDP destination port.
    int Port() const { return m_port; }
    std::uint64_t PacketsSent() const { return m_packets.load(); }

private:
    void RunPty();
    void RunSocket();

    StreamSettings m_settings;
    ServeOptions m_options;
    std::unique_ptr<CPseudoTerminal> m_pty;
    int m_socket = -1;   // the listening or the UDP socket
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_packets{0};
};

// Writes the first `seconds` of the stream to `path`; false (with errno) when the
// file cannot be written.
bool WriteRawRecording(const StreamSettings& settings, double seconds, const std::string& path);

}  // namespace zrtsim
