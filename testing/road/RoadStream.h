// The road's 32-per-second encoder, reached the way the program reaches one: a
// Tessaron encoder (channels C-H at 32 samples a second) on a pseudo-terminal
// mapped as a COM port, found by the encoder server's own connection scan when
// the program opens its connections, decoded by the server's serial transport and
// protocol, and read by the program from the server's channels. Nothing of the
// server is faked; two things are the road's own:
//  - Time. The road runs on a manual clock, so the encoder cannot send in real
//    time: its frames go on the line as the clock makes them due (256 a second),
//    Show by Show. Only while the program starts, when the clock stands still and
//    the scan needs bytes to detect the encoder, a feeder thread sends frames of a
//    probe off the skin.
//  - The server's worker. It is stopped once the live object is made; Show steps
//    the object by hand (CZRTLive::OnRun) until the frames it put on the line have
//    been decoded, so every tick finds in the channels what the script had sent
//    by then, on any machine and under any sanitizer.
// The scan the program asks for can reach no device of the machine (RoadServer).
//
// Sample k of channel F (and of G) is frame 8k + 3 (8k + 4) of the stream; its
// script time follows from the frame's place after the frames sent before Begin,
// so a tick at script time t reads the newest sample taken at or before t.
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "testing/road/RoadScript.h"
#include "testing/road/RoadServer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CPseudoTerminal;

namespace zrtsim {
class CStream;
}  // namespace zrtsim

namespace road {

class RoadStream {
public:
    static constexpr int kFramesPerSecond = 256;

    RoadStream(const ContactScript& script, int comPort);
    ~RoadStream();
    RoadStream(const RoadStream&) = delete;
    RoadStream& operator=(const RoadStream&) = delete;

    // The line, its port mapping (the only serial port the scan may open) and the
    // feeder; false when no pseudo-terminal can be had.
    bool Prepare();
    // The server's live object, its worker stopped.
    HRESULT CreateLiveObject(IZRTLive2** live);
    // The program has started: the feeder stops, what it sent is decoded, and the
    // script starts now.
    void Begin();
    // The frames due by now on the line, decoded into the server's channels.
    // Nothing before Begin, and nothing when the server's step waits on the clock
    // inside a Show.
    void Show();
    // The encoder is unplugged: its line hangs up and its port is gone.
    void Silence();

private:
    int Sample(int channel, std::uint64_t index) const;
    void Feed();
    void StopFeeder();
    // Writes the stream's next `count` frames (the line lock held).
    bool PutFrames(std::uint64_t count);
    // Frames decoded by the encoder the server holds; -1 when it holds none.
    std::int64_t DecodedFrames();
    int WaitingOnLine() const;

    const ContactScript& m_script;
    RoadServer m_server;
    std::unique_ptr<CPseudoTerminal> m_line;
    int m_slave = -1;   // held open so the line stays up between the scan's opens
    std::unique_ptr<zrtsim::CStream> m_stream;

    std::mutex m_lineLock;   // the feeder and the road write whole frames
    std::thread m_feeder;
    std::atomic<bool> m_stopFeeder{false};

    std::uint64_t m_framesSent = 0;
    std::uint64_t m_beginFrame = 0;      // the first frame of the script
    std::int64_t m_beginMs = 0;          // the clock when the script began
    std::int64_t m_decodedAtBegin = 0;   // DecodedFrames once the feeder's frames were in
    std::atomic<bool> m_begun{false};
    bool m_inShow = false;
};

}  // namespace road
