#include "testing/road/RoadSource.h"

#include "testing/Waits.h"
#include "testing/road/RoadServer.h"
#include "tools/serial_simulator/EncoderSimulator.h"

namespace road {

namespace {

constexpr int kSlotF = 5;
constexpr int kSlotG = 6;
// Only F and G send samples, so a packet takes about 8 ms of the line at 19200 baud
// and the run needs not wait for the real 20 packets a second.
constexpr std::uint8_t kFlagsFG = (1u << kSlotF) | (1u << kSlotG);
constexpr int kPacketsPerSecond = 100;

encsim::EncoderSettings SettingsFor(const EncoderFrame& frame) {
    encsim::EncoderSettings settings;
    settings.encoderType = encsim::kOstrandPlus;
    settings.channelFlags = kFlagsFG;
    settings.packetsPerSecond = kPacketsPerSecond;
    settings.battery = 3312;
    settings.values[kSlotF] = frame.raw;
    settings.values[kSlotG] = frame.button ? zrtsim::kButtonDownRaw : 0;
    return settings;
}

}  // namespace

const char* SourceName(SourceKind kind) { return kind == SourceKind::Serial20 ? "Serial20" : "Stream32"; }

RoadSource::RoadSource(SourceKind kind, const ContactScript& script) : m_kind(kind), m_script(script) {
    if (kind == SourceKind::Serial20) {
        m_server = std::make_unique<RoadServer>(kComPort);
    } else {
        m_stream = std::make_unique<RoadStream>(script, kComPort);
    }
}

RoadSource::~RoadSource() = default;

bool RoadSource::Prepare() {
    if (m_stream)
        return m_stream->Prepare();
    m_simulator = std::make_unique<encsim::CEncoderSimulator>(SettingsFor(m_shown));
    return m_simulator->Start() && m_server->MapPort(m_simulator->SlavePath());
}

HRESULT RoadSource::CreateLiveObject(IZRTLive2** live) {
    // The one spot where the road's encoder server is made (see the top of the header).
    if (m_stream)
        return m_stream->CreateLiveObject(live);
    return m_server->CreateLiveObject(live, false);
}

void RoadSource::Begin() {
    if (m_stream)
        m_stream->Begin();
}

void RoadSource::AfterSleep() {
    if (m_stream)
        m_stream->Show();
}

void RoadSource::Show(std::int64_t ms) {
    if (m_stream) {
        m_stream->Show();
        return;
    }
    if (!m_simulator)
        return;
    const EncoderFrame frame = m_script.At(ms);
    const bool changed = !(frame == m_shown);
    if (changed) {
        m_shown = frame;
        m_simulator->SetSettings(SettingsFor(frame));
    }
    // The next packet carries the frame, or the one after it when the simulator was
    // already making the next when the settings changed. Once that one has reached
    // the port whole, the tick's read takes it: the newest packet it reads shows
    // the frame. An unchanged frame needs one fresh packet.
    const std::uint64_t wanted = m_simulator->PacketsSent() + (changed ? 2 : 1);
    tovtest::PollUntil([&] { return m_simulator->PacketsDelivered() >= wanted; });
}

void RoadSource::Silence() {
    if (m_stream) {
        m_stream->Silence();
        return;
    }
    // Unmapped first: the terminal's number is free for the next one made, by
    // any process, once it closes.
    m_server->UnmapPort();
    m_simulator.reset();
}

}  // namespace road
