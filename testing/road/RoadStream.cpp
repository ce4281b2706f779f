#include "testing/road/RoadStream.h"

#include "encoder_server/live/ZRTLive.h"
#include "platform/base/Clock.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace road {

namespace {

constexpr int kChannelF = 5;
constexpr int kChannelG = 6;
// The frames of a status block: what the feeder sends at a time.
constexpr std::uint64_t kBlockFrames = 24;
// The feeder leaves the line alone while this much waits on it unread (once the
// scan has its encoder, nobody reads until the road steps the server).
constexpr int kFeederBacklog = 2048;
// The most frames put on the line before the server is stepped.
constexpr std::uint64_t kFramesAtOnce = 48;
// Real time a decode may take before the road gives up on it (the tick then reads
// what there is, and the test sees it): a bound only a hang reaches.
constexpr auto kDecodeLimit = tovtest::kHang;

}  // namespace

RoadStream::RoadStream(const ContactScript& script, int comPort) : m_script(script), m_server(comPort) {}

RoadStream::~RoadStream() {
    StopFeeder();
    if (m_slave >= 0)
        ::close(m_slave);
}

int RoadStream::Sample(int channel, std::uint64_t index) const {
    if (channel != kChannelF && channel != kChannelG)
        return 0;
    EncoderFrame frame;
    const std::uint64_t at = 8 * index + (channel == kChannelF ? 3 : 4);
    if (m_begun && at >= m_beginFrame)
        frame = m_script.At(static_cast<std::int64_t>((at - m_beginFrame) * 1000 / kFramesPerSecond));
    if (channel == kChannelG)
        return frame.button ? 1 : 0;
    return frame.raw;
}

bool RoadStream::Prepare() {
    zrtsim::StreamSettings settings;
    settings.protocol = zrtsim::kTessaron;
    settings.battery = 2600;
    settings.serialNumber = 3021;
    settings.sample = [this](int channel, std::uint64_t index) { return Sample(channel, index); };
    m_stream = std::make_unique<zrtsim::CStream>(std::move(settings));
    m_line = std::make_unique<CPseudoTerminal>();
    if (!m_line->IsOpen())
        return false;
    m_slave = ::open(m_line->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0 || !m_server.MapPort(m_line->SlavePath()))
        return false;
    m_feeder = std::thread([this] { Feed(); });
    return true;
}

HRESULT RoadStream::CreateLiveObject(IZRTLive2** live) {
    // From here on the road steps the object (Show).
    return m_server.CreateLiveObject(live, true);
}

void RoadStream::Feed() {
    while (!m_stopFeeder) {
        {
            std::lock_guard lock(m_lineLock);
            if (WaitingOnLine() < kFeederBacklog)
                PutFrames(kBlockFrames);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RoadStream::StopFeeder() {
    m_stopFeeder = true;
    if (m_feeder.joinable())
        m_feeder.join();
}

bool RoadStream::PutFrames(std::uint64_t count) {
    if (!m_line)
        return false;
    zrtsim::Bytes bytes;
    for (std::uint64_t i = 0; i < count; ++i) {
        const zrtsim::Packet packet = m_stream->Next();
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
    }
    m_framesSent += count;
    m_line->Read(4096, 0);   // what the server sends back is dropped
    return m_line->Write(bytes, 1000);
}

std::int64_t RoadStream::DecodedFrames() {
    CZRTLive* live = m_server.Live();
    if (!live)
        return -1;
    std::lock_guard lock(live->EncoderLock());
    for (const CZRTEncoder* encoder : live->GetEncoders())
        if (encoder && encoder->GetProtocol())
            return encoder->GetProtocol()->GetPacketCount();
    return -1;
}

int RoadStream::WaitingOnLine() const {
    int waiting = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

void RoadStream::Begin() {
    StopFeeder();
    // What the feeder sent and the scan left on the line is decoded first: the
    // frames the script sends are then the only ones coming.
    const auto limit = std::chrono::steady_clock::now() + kDecodeLimit;
    std::int64_t decoded = -2;
    for (int still = 0; still < 5 && std::chrono::steady_clock::now() < limit;) {
        if (CZRTLive* live = m_server.Live())
            live->OnRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::int64_t now = DecodedFrames();
        still = now == decoded && WaitingOnLine() == 0 ? still + 1 : 0;
        decoded = now;
    }
    m_decodedAtBegin = decoded;
    m_beginFrame = m_framesSent;
    m_beginMs = GetClock().MonotonicMs();
    m_begun = true;
}

void RoadStream::Show() {
    CZRTLive* live = m_server.Live();
    if (!live || !m_begun || m_inShow)
        return;
    m_inShow = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inShow};
    std::lock_guard lock(m_lineLock);
    if (!m_line) {
        live->OnRun();   // the server finds its line gone
        return;
    }
    const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>(GetClock().MonotonicMs() - m_beginMs, 0));
    const std::uint64_t due = m_beginFrame + elapsed * kFramesPerSecond / 1000;
    const auto limit = std::chrono::steady_clock::now() + kDecodeLimit;
    while (m_framesSent < due) {
        if (!PutFrames(std::min(due - m_framesSent, kFramesAtOnce)))
            return;
        const auto wanted = m_decodedAtBegin + static_cast<std::int64_t>(m_framesSent - m_beginFrame);
        for (;;) {
            live->OnRun();
            if ((DecodedFrames() >= wanted && WaitingOnLine() == 0) || std::chrono::steady_clock::now() >= limit)
                break;
            std::this_thread::yield();
        }
    }
}

void RoadStream::Silence() {
    StopFeeder();
    std::lock_guard lock(m_lineLock);
    m_line.reset();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
    m_server.UnmapPort();
}

}  // namespace road
