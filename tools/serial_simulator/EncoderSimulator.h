// An older serial encoder on a pseudo-terminal, for tests, the encoder monitor and
// the main program in place of hardware. It plays one encoder type at that
// encoder's line speed with the channel values, battery and text it is given; a
// program that opens the slave side at another speed hears what a real port set
// to the wrong speed would (CUartReceiver), which no decoder takes for packets.
// What the program sends back (the interface box's control bytes) is kept.
//
// Contract:
//  - Start opens the pseudo-terminal and starts playing; false when no
//    pseudo-terminal can be had. Stop (and the destructor) stops and closes it;
//    a program holding the slave then sees the line hang up.
//  - Packets go out at settings.packetsPerSecond, or back to back when the line
//    cannot carry that many; the line speed the program has set on the slave
//    side is read back on every step (about every 2 ms), so a change of speed is
//    heard at once.
//  - The line never echoes. Bytes sent while no program holds the slave side, or
//    that it has no room for, are lost, as on a real line whose port is closed
//    or not read.
//  - SetSettings takes effect with the next packet; all methods are thread-safe.
#pragma once

#include "platform/serial/PseudoTerminal.h"
#include "tools/serial_simulator/EncoderStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace encsim {

class CEncoderSimulator {
public:
    explicit CEncoderSimulator(const EncoderSettings& settings);
    ~CEncoderSimulator();
    CEncoderSimulator(const CEncoderSimulator&) = delete;
    CEncoderSimulator& operator=(const CEncoderSimulator&) = delete;

    bool Start();
    void Stop();

    // The device a program opens ("/dev/pts/N"); empty before Start.
    std::string SlavePath() const;

    void SetSettings(const EncoderSettings& settings);
    EncoderSettings Settings() const;

    // Packets put on the line (their bytes still go out one by one at the line's speed).
    std::uint64_t PacketsSent() const { return m_packets.load(); }
    // Packets whose last byte has been handed to the slave side (or lost, as a line
    // nobody listens to loses it), oldest first: a program that reads its port after
    // this count has risen reads that packet whole.
    std::uint64_t PacketsDelivered() const { return m_delivered.load(); }
    // The bytes the program has sent since the last call.
    Bytes TakeReceived();
    // How many times the simulator has taken what the program sent: once this has
    // risen twice since a moment, all the program had written by then is taken.
    std::uint64_t Looks() const { return m_looks.load(); }

private:
    void Run();
    int SlaveBaud() const;

    mutable std::mutex m_mutex;
    EncoderSettings m_settings;
    Bytes m_received;
    std::unique_ptr<CPseudoTerminal> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_packets{0};
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_looks{0};
};

// The line speed in bits per second of a termios speed constant; 0 for B0 or one
// that is not known.
int BaudOfSpeed(unsigned speed);

}  // namespace encsim
