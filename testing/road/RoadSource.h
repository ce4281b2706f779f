// The encoder a road run measures with, chosen in this one place:
//  - Stream32: an encoder whose samples (32 a second) come through the encoder
//    server. It is all real but the clock: the server's live object finds a
//    Tessaron encoder on a pseudo-terminal mapped as COM7 with its own connection
//    scan and decodes it with its own transport and protocol; the frames go on
//    the line as the road's manual clock makes them due (RoadStream.h).
//  - Serial20: the older serial encoder. The serial simulator plays an Ostrand+
//    on a pseudo-terminal mapped as COM7; the server's live object finds it with
//    its own connection scan (its 19,200-baud Ostrand+ protocol, channels C-H at
//    20 samples a second), and the program, seeing that rate, lets the server go
//    and reads the port itself through the serial library.
//
// Time: the road runs on a manual clock. The serial simulator runs in real time;
// Show puts the frame of the script's moment on the line and waits until a packet
// carrying it has reached the port whole, so each tick reads that frame. The stream
// follows the manual clock itself, also through the program's own waits (AfterSleep).
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "testing/road/RoadScript.h"
#include "testing/road/RoadStream.h"

#include <memory>
#include <string>

namespace encsim {
class CEncoderSimulator;
}

namespace road {

class RoadServer;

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
    SourceKind m_kind;
    const ContactScript& m_script;
    // Serial20: the server and the simulator.
    std::unique_ptr<RoadServer> m_server;
    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
    EncoderFrame m_shown;
    // Stream32.
    std::unique_ptr<RoadStream> m_stream;
};

}  // namespace road
