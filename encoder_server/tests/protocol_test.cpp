// The encoder protocols on the simulator's streams, played on a manual clock at
// their wire times: ten seconds of every protocol decode to exactly the samples
// and status values that were generated; the Tolvane flags, the Kestrane sensor
// threshold, a Flex pause, the sequence wrap, a Pelvorn3 stream without its start
// bit, single faults, and the optional value-conversion component.
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "encoder_server/tests/HandPackets.h"
#include "encoder_server/tests/ProtocolStreams.h"
#include "platform/base/Clock.h"
#include "platform/com/Activation.h"
#include "platform/profile/Registry.h"
#include "testing/TestEnvironment.h"
#include "tools/serial_simulator/EncoderStream.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using zrtsim::Packet;
using zrtsim::StreamSettings;
using zrttest::Generated;
using zrttest::Make;
using zrttest::Settings;
using zrttest::Sink;
using zrttest::TailAt;

// Plays packets at their wire times on the manual clock.
class Player {
public:
    Player() : m_scoped(m_clock) {}
    void Play(CZRTProtocol3& protocol, const std::vector<Packet>& packets, std::size_t from = 0,
              std::size_t to = static_cast<std::size_t>(-1)) {
        for (std::size_t i = from; i < packets.size() && i < to; ++i) {
            const auto& p = packets[i];
            const auto at = static_cast<std::int64_t>(std::llround(p.time * 1e9));
            if (at > m_ns) {
                m_clock.AdvanceNs(at - m_ns);
                m_ns = at;
            }
            ASSERT_EQ(protocol.Parse(p.bytes.data(), static_cast<LONG>(p.bytes.size())),
                      static_cast<LONG>(p.bytes.size()));
        }
    }

private:
    ManualClock m_clock;
    ScopedClock m_scoped;
    std::int64_t m_ns = 0;
};

struct ProtocolCase {
    int protocol;
    int model;         // simulator's model setting
    long abSkip;       // samples of A and B that may be missing at the start
    long otherSkip;    // and of the other channels
    int recordAfterStatus;
};

TEST(ServerProtocol, TenSecondsOfEachProtocolDecodeToTheGeneratedSamplesAndStatus) {
    const ProtocolCase cases[] = {
        {zrtsim::kTolvane, 0, 0, 0, 0},
        {zrtsim::kTessaron, 0, 0, 3, 0},     // C-H wait for the first status block
        {zrtsim::kKestrane, 0, 0, 3, 0},
        {zrtsim::kMarbrey, 0, 0, 3, 0},
        {zrtsim::kPelvorn3, 1, 0, 0, 0},
        {zrtsim::kSolvarisFlex, 0, 2048, 2048, 2},   // re-timed once two status blocks are counted
        {zrtsim::kSolvarisPro, 0, 2048, 256, 2},
        {zrtsim::kSolvarisPro, 5, 2048, 256, 2},     // the eight-channel model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zrtsim::ProtocolName(c.protocol)) + " model " + std::to_string(c.model));
        StreamSettings settings = Settings(c.protocol);
        if (c.model != 0)
            settings.model = c.model;
        const auto packets = zrtsim::Generate(settings, 10.0);
        auto protocol = Make(c.protocol);
        Sink sink;
        sink.recordAfterStatus = c.recordAfterStatus;
        protocol->SetSink(&sink);
        Player player;
        player.Play(*protocol, packets);

        EXPECT_EQ(sink.errors, 0);
        EXPECT_TRUE(sink.gaps.empty()) << sink.gaps.front();
        EXPECT_TRUE(protocol->IsDetected());
        EXPECT_GT(sink.statusCompletes, 2);
        const auto generated = Generated(packets);
        const int channels = zrtsim::ChannelCount(settings);
        EXPECT_EQ(protocol->GetPhysicalChannelCount(), channels);
        for (int k = 0; k < channels; ++k) {
            SCOPED_TRACE(k);
            const auto& g = generated[static_cast<std::size_t>(k)];
            const auto& d = sink.samples[static_cast<std::size_t>(k)];
            const long at = TailAt(g, d);
            ASSERT_GE(at, 0) << d.size() << " of " << g.size();
            EXPECT_LE(at, k < 2 ? c.abSkip : c.otherSkip);
            EXPECT_GT(d.size(), g.size() / 2);
        }
        for (int k = channels; k < 10; ++k)
            EXPECT_TRUE(sink.samples[static_cast<std::size_t>(k)].empty());

        switch (c.protocol) {
        case zrtsim::kTolvane:
            EXPECT_EQ(protocol->GetSensorBitmap(), 0xFF);
            EXPECT_EQ(static_cast<CZRTProtocol3Tolvane&>(*protocol).GetText(), "HELLO");
            break;
        case zrtsim::kPelvorn3:
            EXPECT_EQ(protocol->GetSensorBitmap(), 3);
            EXPECT_EQ(protocol->GetModelType(), 1);
            EXPECT_EQ(protocol->GetSensorType(0), 129);
            break;
        case zrtsim::kSolvarisFlex:
        case zrtsim::kSolvarisPro: {
            EXPECT_EQ(protocol->GetSensorBitmap(), static_cast<LONG>(settings.sensors));
            EXPECT_STREQ(protocol->GetSerialString(), "SIM00001");
            EXPECT_EQ(protocol->GetFirmwareRevision(), 0x01030000);
            EXPECT_EQ(protocol->GetHardwareRevision(), 0x00030000);
            EXPECT_EQ(protocol->GetSensorType(4), 7);
            EXPECT_EQ(protocol->GetModelType(), c.model == 5 ? 5 : 6);
            const std::uint8_t* clock = protocol->GetRTCDateTime();
            ASSERT_NE(clock, nullptr);
            // 03:04:05 and the seconds played, at the last block.
            EXPECT_EQ(clock[0], 0x14);
            EXPECT_EQ(clock[1], 0x04);
            EXPECT_EQ(clock[2], 0x03);
            EXPECT_GE(protocol->GetClockAge(), 0.0);
            EXPECT_LT(protocol->GetClockAge(), 1.0);
            break;
        }
        default:
            EXPECT_EQ(protocol->GetSensorBitmap(), static_cast<LONG>(settings.sensors & 0xFF));
            break;
        }
        if (c.protocol != zrtsim::kSolvarisFlex && c.protocol != zrtsim::kSolvarisPro) {
            EXPECT_EQ(protocol->GetSerialNumber(), settings.serialNumber);
            char serial[16];
            std::snprintf(serial, sizeof serial, "QX+%05d", settings.serialNumber);
            EXPECT_STREQ(protocol->GetSerialString(), serial);
        }
        EXPECT_EQ(protocol->GetBatteryLevel(), settings.battery);
    }
}

TEST(ServerProtocol, TolvaneFlags05DeliverTenSamplesOfAAndOneOfC) {
    hand::Values values = {11, 22, 33, 44, 55, 66, 77, 88, 0, 0};
    const hand::Bytes packet = hand::Tolvane(0x05, values, 0, 8, 500);
    auto protocol = Make(zrtsim::kTolvane);
    Sink sink;
    protocol->SetSink(&sink);
    // The 64-byte window fills with the start of the next packet.
    const hand::Bytes stream = hand::operator+(packet, hand::Tolvane(0x05, values, 0, 9, 600));
    protocol->Parse(stream.data(), static_cast<LONG>(stream.size()));
    ASSERT_EQ(sink.calls, (std::vector<std::tuple<LONG, LONG, LONG>>{{0, 0, 10}, {0, 2, 1}}));
    EXPECT_EQ(sink.samples[0], std::vector<float>(10, 11.0f));
    EXPECT_EQ(sink.samples[2], std::vector<float>(1, 33.0f));
    EXPECT_EQ(protocol->GetSensorBitmap(), 0x05);
    EXPECT_EQ(protocol->GetBatteryLevel(), 500);
}

// The serial encoder simulator plays the older serial encoder the main program
// reads through the serial library; the server must find the same stream as its
// 19,200-baud Ostrand+ protocol, F and G at 20 samples a second.
TEST(ServerProtocol, TheSerialEncoderSimulatorsStreamIsTolvane) {
    encsim::EncoderSettings s;
    s.channelFlags = 0x60;   // F and G
    s.values[5] = -1500;
    s.values[6] = 4095;   // the probe button pressed
    s.battery = 3312;
    s.serialNumber = 4021;
    s.text = "OSTRAND";
    encsim::Bytes stream;
    for (std::uint64_t n = 0; n < 40; ++n) {
        const encsim::Bytes packet = encsim::EncoderPacket(s, n);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    auto protocol = Make(zrtsim::kTolvane);
    Sink sink;
    protocol->SetSink(&sink);
    for (std::size_t done = 0; done < stream.size();)
        done += static_cast<std::size_t>(
            protocol->Parse(stream.data() + done, static_cast<LONG>(stream.size() - done)));

    EXPECT_TRUE(protocol->IsDetected());
    EXPECT_EQ(sink.errors, 0);
    EXPECT_EQ(protocol->GetChannelRate(5), 20.0f);
    EXPECT_EQ(protocol->GetSensorBitmap(), 0x60);
    EXPECT_GE(sink.samples[5].size(), 35u) << "the packets the 64-byte window still holds are not yet decoded";
    EXPECT_EQ(sink.samples[5].back(), -1500.0f);
    EXPECT_EQ(sink.samples[6].back(), 4095.0f);
    EXPECT_TRUE(sink.samples[0].empty());
    EXPECT_EQ(protocol->GetBatteryLevel(), 3312);
    EXPECT_EQ(protocol->GetSerialNumber(), 4021);
    EXPECT_EQ(static_cast<CZRTProtocol3Tolvane&>(*protocol).GetText(), "OSTRAND");
}

TEST(ServerProtocol, KestraneSensorWordBelowMinus3045AtPosition7SetsBit1) {
    const struct { int word; bool set; } cases[] = {{-3046, true}, {-3045, false}, {-4096, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        StreamSettings settings = Settings(zrtsim::kKestrane);
        settings.sensors = 0;
        auto packets = zrtsim::Generate(settings, 1.0);
        // Block 1 (frames 30-59): the sensor word at position 7 and the block's checksum.
        const hand::Bytes word = hand::Data(c.word);
        packets[37].bytes[4] = word[0];
        packets[37].bytes[5] = word[1];
        int sum = 0;
        for (int f = 30; f < 58; ++f)
            for (auto b : packets[static_cast<std::size_t>(f)].bytes)
                sum += b;
        for (int i = 0; i < 4; ++i)
            sum += packets[58].bytes[static_cast<std::size_t>(i)];
        const hand::Bytes checksum = hand::Ctl(0xC0, sum & 0xFF);
        packets[58].bytes[4] = checksum[0];
        packets[58].bytes[5] = checksum[1];

        auto protocol = Make(zrtsim::kKestrane);
        Sink sink;
        protocol->SetSink(&sink);
        Player player;
        player.Play(*protocol, packets, 0, 38);
        EXPECT_EQ(protocol->GetSensorBitmap(), c.set ? 0x02 : 0x00);
        EXPECT_EQ(protocol->IsSensorConnected(1), c.set);
        player.Play(*protocol, packets, 38);
        EXPECT_EQ(sink.errors, 0);
        EXPECT_EQ(protocol->GetStatusCount(), static_cast<DWORD>(packets.size() / 30));
    }
}

TEST(ServerProtocol, FlexPauseDropsTheNextFrameAndReportsTheGapAfterTheNextStatusBlock) {
    constexpr std::uint64_t kPausedAt = 3 * 2048 + 50;
    StreamSettings settings = Settings(zrtsim::kSolvarisFlex);
    settings.faults.pauses[kPausedAt] = 1.5;
    const auto packets = zrtsim::Generate(settings, 6.0);
    auto protocol = Make(zrtsim::kSolvarisFlex);
    Sink sink;
    sink.recordAfterStatus = 2;
    protocol->SetSink(&sink);
    Player player;
    player.Play(*protocol, packets, 0, kPausedAt);
    ASSERT_TRUE(sink.gaps.empty());
    const std::size_t before = sink.samples[0].size();
    const DWORD gapsBefore = protocol->GetGapCount();   // the start was re-timed too
    EXPECT_TRUE(protocol->IsResynchronised());

    player.Play(*protocol, packets, kPausedAt, kPausedAt + 1);
    EXPECT_FALSE(protocol->IsResynchronised());   // the frame after the pause was dropped
    EXPECT_EQ(sink.samples[0].size(), before);

    // Nothing until the status block that was being assembled is complete; the frame
    // that completes it re-times the stream by the clock, as the sequence says only
    // ~80 frames.
    const std::uint64_t blockEnd = (kPausedAt / 128 + 1) * 128 - 1;   // position 127
    player.Play(*protocol, packets, kPausedAt + 1, blockEnd);
    EXPECT_EQ(sink.samples[0].size(), before);
    EXPECT_TRUE(sink.gaps.empty());
    player.Play(*protocol, packets, blockEnd, blockEnd + 1);
    ASSERT_EQ(sink.gaps.size(), 1u);
    const double expected = 1.5 * 2048 + static_cast<double>(blockEnd - (kPausedAt - 1)) - 1;
    EXPECT_NEAR(sink.gaps[0], expected, 1.0);
    ASSERT_EQ(sink.samples[0].size(), before + 1);
    const auto generated = Generated(packets);
    EXPECT_EQ(sink.samples[0].back(), generated[0][blockEnd]);
    EXPECT_EQ(protocol->GetGapCount(), gapsBefore + 1);

    // From there on every frame delivers again.
    player.Play(*protocol, packets, blockEnd + 1);
    EXPECT_EQ(sink.gaps.size(), 1u);
    EXPECT_EQ(sink.samples[0].size(), before + 1 + (packets.size() - blockEnd - 1));
    EXPECT_EQ(sink.errors, 0);
}

TEST(ServerProtocol, SequenceWrapFrom65535To0IsAbsorbed) {
    for (int protocolType : {zrtsim::kSolvarisFlex, zrtsim::kSolvarisPro}) {
        SCOPED_TRACE(protocolType);
        StreamSettings settings = Settings(protocolType);
        settings.firstCounter = 0x2FFFF - 2 * 2048;   // wraps two seconds in
        const auto packets = zrtsim::Generate(settings, 5.0);
        auto protocol = Make(protocolType);
        Sink sink;
        sink.recordAfterStatus = 2;
        protocol->SetSink(&sink);
        Player player;
        player.Play(*protocol, packets);
        EXPECT_EQ(sink.errors, 0);
        EXPECT_TRUE(sink.gaps.empty());
        EXPECT_EQ(protocol->GetSequence(), static_cast<LONG>(settings.firstCounter + packets.size() - 1));
        const auto generated = Generated(packets);
        EXPECT_GE(TailAt(generated[0], sink.samples[0]), 0);
        EXPECT_GT(sink.samples[0].size(), 4u * 2048u);
    }
}

TEST(ServerProtocol, Pelvorn3WithoutStartBitIsDetectedAfterFiveFramesWithoutSerialNumber) {
    StreamSettings settings = Settings(zrtsim::kPelvorn3);
    settings.faults.noStartBit = true;
    const auto packets = zrtsim::Generate(settings, 10.0);
    auto protocol = Make(zrtsim::kPelvorn3);
    Sink sink;
    protocol->SetSink(&sink);
    Player player;
    player.Play(*protocol, packets, 0, 4);
    EXPECT_FALSE(protocol->IsDetected());
    player.Play(*protocol, packets, 4, 5);
    EXPECT_TRUE(protocol->IsDetected());
    player.Play(*protocol, packets, 5);
    EXPECT_EQ(protocol->GetSerialNumber(), -1);
    EXPECT_EQ(protocol->GetStatusCount(), 0u);
    EXPECT_EQ(protocol->GetSerialString(), nullptr);
    EXPECT_EQ(sink.statusCompletes, 0);
}

// One corrupt packet: one error at the sink, the decoders back in step, and for
// the Flex stream the frames lost on the way reported as one gap.
TEST(ServerProtocol, OneCorruptPacketReachesTheSinkOnce) {
    const struct { int protocol; std::uint64_t bad; std::vector<LONG> gaps; } cases[] = {
        {zrtsim::kTolvane, 40, {}},
        {zrtsim::kTessaron, 5, {}},   // a status block
        {zrtsim::kKestrane, 5, {}},
        {zrtsim::kMarbrey, 5, {}},
        {zrtsim::kPelvorn3, 40, {}},
        {zrtsim::kSolvarisFlex, 3 * 2048, {4}},
        {zrtsim::kSolvarisPro, 3 * 2048, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zrtsim::ProtocolName(c.protocol));
        StreamSettings settings = Settings(c.protocol);
        settings.faults.badChecksum.insert(c.bad);
        const auto packets = zrtsim::Generate(settings, 5.0);
        auto protocol = Make(c.protocol);
        Sink sink;
        sink.recordAfterStatus = c.protocol >= zrtsim::kSolvarisPro ? 2 : 0;
        protocol->SetSink(&sink);
        Player player;
        player.Play(*protocol, packets);
        EXPECT_EQ(sink.errors, 1);
        EXPECT_EQ(sink.gaps, c.gaps);
        EXPECT_EQ(protocol->GetStatusMarker(), -1);
        // The last second decodes as generated.
        const auto generated = Generated(packets);
        EXPECT_GE(TailAt(generated[0], std::vector<float>(sink.samples[0].end() - static_cast<long>(generated[0].size() / 5),
                                                          sink.samples[0].end())),
                  0);
    }
}

TEST(ServerProtocol, RandomBytesAreNeverDetected) {
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> bytes(10 << 20);
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    for (int type = zrtsim::kTolvane; type <= zrtsim::kSolvarisFlex; ++type) {
        SCOPED_TRACE(zrtsim::ProtocolName(type));
        auto protocol = Make(type);
        Sink sink;
        protocol->SetSink(&sink);
        bool detected = false;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            protocol->Parse(bytes.data() + at, 4096);
            detected = detected || protocol->IsDetected();
        }
        EXPECT_FALSE(detected);
        EXPECT_EQ(sink.statusCompletes, 0);
    }
}

}  // namespace

namespace {

// The conversion component is looked up by class identifier in the test's own
// registry store; the protocols run on a thread that never initialised COM, as the
// worker does.
class ServerConversion : public tovtest::TovricTest {
protected:
    static void RegisterFake() {
        CRegKey key;
        const std::string path = "CLSID\\" + GuidToString(CLSID_ZRTValueConverter) + "\\InprocServer32";
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(nullptr, FAKE_CONVERTER_PATH), ERROR_SUCCESS);
    }

    // A and B of the first frame, and C of the first block after the status
    // decoder found its step.
    static std::array<float, 3> Decode(CZRTProtocol3& protocol, int type) {
        StreamSettings settings = Settings(type);
        settings.sample = nullptr;
        settings.values = {-7, 5, 100, 0, 0, 0, 0, 0, 0, 0};
        const auto packets = zrtsim::Generate(settings, 1.0);
        Sink sink;
        protocol.SetSink(&sink);
        Player player;
        player.Play(protocol, packets);
        EXPECT_FALSE(sink.samples[2].empty());
        return {sink.samples[0].at(0), sink.samples[1].at(0), sink.samples[2].empty() ? 0.0f : sink.samples[2][0]};
    }
};

TEST_F(ServerConversion, AnInstalledComponentConvertsAndNoneLeavesTheValuesRaw) {
    for (int type : {zrtsim::kTessaron, zrtsim::kKestrane, zrtsim::kMarbrey}) {
        SCOPED_TRACE(zrtsim::ProtocolName(type));
        auto raw = Make(type);
        EXPECT_FALSE(static_cast<CZRTProtocol3FrameBlock&>(*raw).HasConverter());
        EXPECT_EQ(raw->GetConversionState(), 1);
        raw->SetConversionParameter(5);   // nowhere to go: no effect, no failure
        EXPECT_EQ(raw->GetConversionState(), 1);
        EXPECT_EQ(Decode(*raw, type), (std::array<float, 3>{-7.0f, 5.0f, 100.0f}));
    }
    RegisterFake();
    for (int type : {zrtsim::kTessaron, zrtsim::kKestrane, zrtsim::kMarbrey}) {
        SCOPED_TRACE(zrtsim::ProtocolName(type));
        auto converted = Make(type);
        ASSERT_TRUE(static_cast<CZRTProtocol3FrameBlock&>(*converted).HasConverter());
        converted->SetConversionParameter(7);
        EXPECT_EQ(converted->GetConversionState(), 17);
        // raw x 2 + channel / 4
        EXPECT_EQ(Decode(*converted, type), (std::array<float, 3>{-14.0f, 10.25f, 200.5f}));
    }
    // The protocols without the component ignore it.
    auto flex = Make(zrtsim::kSolvarisFlex);
    EXPECT_EQ(flex->GetConversionState(), 1);
}

}  // namespace
