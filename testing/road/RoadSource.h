// The encoder a road run measures with, chosen in this one place:
//  - Serial20: the older serial encoder. The serial simulator plays it on a
//    pseudo-terminal mapped as COM7; the encoder server reports it at 20 samples
//    per second on "\\.\COM7", and the program then reads the port itself through
//    the serial library.
//  - Stream32: an encoder whose samples (32 per second) come through the server.
// The server is the fake one of the device tests (FakeLiveServer) for both, until
// the server's own live object with its connection scan is on main: then Serial20
// is found by the server's detection on the mapped port, and Stream32 plays a
// recorded session file through the server's file transport. CreateLiveObject is
// the one spot to change for that.
//
// Time: the fake server makes its samples on the process clock (a manual clock in
// the road), sample n at n × 31.25 ms after the channels start. The simulator runs
// in real time; Show puts the frame of the script's moment on the line and waits
// until a packet carrying it has gone out, so each tick reads that frame.
#pragma once

#include "app/device/tests/FakeLiveServer.h"
#include "testing/road/RoadScript.h"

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

    // Before the program starts (its application folder set): the simulator on its
    // port. False when no pseudo-terminal can be had.
    bool Prepare();
    // The encoder server's live object as the program's device asks for it.
    HRESULT CreateLiveObject(IZRTLive2** live);
    // The script starts now, `channelMs` after the server's channels started (the
    // device waits up to a second for the first sample when it starts measuring).
    void Begin(std::int64_t channelMs) { m_originMs = channelMs; }
    // The encoder as the script has it at `ms` after it began, for the tick that
    // comes next.
    void Show(std::int64_t ms);
    // The encoder falls silent: the simulator's line hangs up, the server's
    // stream stalls.
    void Silence();

    SourceKind Kind() const { return m_kind; }
    // The device's timer period for this encoder.
    int TickMs() const { return m_kind == SourceKind::Serial20 ? 50 : 45; }
    devicetest::FakeLiveServer& Server() { return *m_server; }

private:
    EncoderFrame FrameOfSample(std::int64_t n) const;

    struct ReleaseServer {
        void operator()(devicetest::FakeLiveServer* server) const { server->Release(); }
    };

    SourceKind m_kind;
    const ContactScript& m_script;
    std::unique_ptr<devicetest::FakeLiveServer, ReleaseServer> m_server;
    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
    EncoderFrame m_shown;
    std::int64_t m_originMs = 0;
};

}  // namespace road
