// The encoder a road run measures with, chosen in this one place:
//  - Stream32: an encoder whose samples (32 a second) come through the encoder
//    server. It is all real but the clock: the server's live object finds a
//    Tessaron encoder on a pseudo-terminal mapped as COM7 with its own connection
//    scan and decodes it with its own transport and protocol; the frames go on
//    the line as the road's manual clock makes them due (RoadStream.h).
//  - Serial20: the older serial encoder. The serial simulator plays it on a
//    pseudo-terminal mapped as COM7 and the program reads the port itself through
//    the serial library, as it does once the server reported an encoder at 20
//    samples a second on a COM port. That report still comes from the fake
//    server of the device tests (FakeLiveServer): the server's detection cannot
//    find this encoder. Its 19,200-baud Ostrand+ protocol (Tolvane) takes only
//    packets that open with the start, text and channel-flags pairs, in that
//    order, every time; the Ostrand+ stream the serial library reads sends the
//    text in packets of its own after the auxiliary pair, every tenth packet, so
//    the server sees no packet of it, and no server protocol reads the 3-byte
//    words of the older two types.
//
// Time: the road runs on a manual clock. The serial simulator runs in real time;
// Show puts the frame of the script's moment on the line and waits until a packet
// carrying it has gone out, so each tick reads that frame. The stream follows the
// manual clock itself, also through the program's own waits (AfterSleep).
#pragma once

#include "app/device/tests/FakeLiveServer.h"
#include "testing/road/RoadScript.h"
#include "testing/road/RoadStream.h"

#include <memory>
#include <string>

namespace encsim {
class CEncoderSimulator;
}

namespace road {

enum class SourceKind { Serial20, Stream32 };
const char* SourceName(SourceKind kind);

class RoadSource {
public:
    static constexpr int kComPort = 7;

    RoadSource(SourceKind kind, const ContactScript& script);
    ~RoadSource();
    RoadSource(const RoadSource&) = delete;
    RoadSource& operator=(const RoadSource&) = delete;

    // Before the program starts (its application folder set): the encoder on its
    // port. False when no pseudo-terminal can be had.
    bool Prepare();
    // The encoder server's live object as the program's device asks for it.
    HRESULT CreateLiveObject(IZRTLive2** live);
    // The program has started measuring: the script starts now.
    void Begin();
    // The encoder as the script has it at `ms` after it began (the stream: at the
    // clock's now), for the tick that comes next.
    void Show(std::int64_t ms);
    // The program waited on the road's clock.
    void AfterSleep();
    // The encoder falls silent: its line hangs up (the stream's port goes with it,
    // as an unplugged encoder's).
    void Silence();

    SourceKind Kind() const { return m_kind; }
    // The device's timer period for this encoder.
    int TickMs() const { return m_kind == SourceKind::Serial20 ? 50 : 45; }

private:
    struct ReleaseServer {
        void operator()(devicetest::FakeLiveServer* server) const { server->Release(); }
    };

    SourceKind m_kind;
    const ContactScript& m_script;
    // Serial20: the fake server's report and the simulator.
    std::unique_ptr<devicetest::FakeLiveServer, ReleaseServer> m_server;
    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
    EncoderFrame m_shown;
    // Stream32.
    std::unique_ptr<RoadStream> m_stream;
};

}  // namespace road
