// Auto-detection against the encoder simulator on a pseudo-terminal, on a silent
// line, and with a port that does not open.
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "platform/serial/FakeSerialPort.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "serial_encoder/tests/OstlinkFixture.h"
#include "testing/Waits.h"
#include "tools/serial_simulator/EncoderSimulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace ostlink_test;
using Bytes = std::vector<std::uint8_t>;

class AutoDetect : public OstlinkFixture {
protected:
    void TearDown() override {
        OstlinkFixture::TearDown();
        if (m_simulator)
            m_simulator->Stop();
    }

    // A simulator behind port `com`.
    encsim::CEncoderSimulator& Simulate(int com, const encsim::EncoderSettings& settings) {
        m_simulator = std::make_unique<encsim::CEncoderSimulator>(settings);
        EXPECT_TRUE(m_simulator->Start());
        EXPECT_TRUE(MapCommPort(com, m_simulator->SlavePath()));
        return *m_simulator;
    }

    // The next complete packet the record's connection decodes.
    static bool NextPacket(CommChannelInfo* info, CommPacketRecord* packet) {
        std::memset(packet, 0, sizeof(*packet));
        packet->size = COMM_PACKET_RECORD_SIZE;
        return tovtest::PollUntil(
            [&] { return GetCommPacket(info, packet) == 0 && packet->status == COMM_PACKET_COMPLETE; });
    }

    // What the simulator has heard from the port: once `arrived` holds for it, and
    // all the program had sent by then has been taken too (a byte more fails the
    // test's comparison).
    Bytes Received(const std::function<bool(const Bytes&)>& arrived) {
        Bytes all;
        const auto take = [&] {
            const Bytes more = m_simulator->TakeReceived();
            all.insert(all.end(), more.begin(), more.end());
        };
        tovtest::PollUntil([&] {
            take();
            return arrived(all);
        });
        const std::uint64_t looks = m_simulator->Looks();
        tovtest::PollUntil([&] { return m_simulator->Looks() >= looks + 2; });
        take();
        return all;
    }

    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
};

TEST_F(AutoDetect, FindsAnOstrandPlusAt38400OnTheFourthTrial) {
    encsim::EncoderSettings s;
    s.encoderType = encsim::kOstrandPlus;
    s.baudRate = 38400;
    s.values = {100, -200, 300, -400, 500, -600, 700, -800};
    s.battery = 3000;
    s.packetsPerSecond = 100;   // as many as the line carries
    Simulate(5, s);

    CommChannelInfo* info = NewRecord(5);   // 19200 baud, closed
    ASSERT_EQ(AutoDetectEncoderType(info), 0) << info->errorKind;
    EXPECT_EQ(info->baudRate, 38400);
    EXPECT_EQ(info->encoderType, OSTLINK_ENCODER_OSTRAND_PLUS);
    EXPECT_EQ(info->interfaceType, OSTLINK_INTERFACE_VARNEL);
    EXPECT_EQ(IsCommOpen(info), 1);
    // Trials 2 and 3 (the word-frame types with the Ostrand box) each told their
    // box its starting state; trials 1 and 4 and the final open use the Varnel
    // box, which takes no bytes. So the search stopped at the fourth.
    EXPECT_EQ(Received([](const Bytes& b) { return b.size() >= 8; }),
              (Bytes{0xB0, 0x00, 0xB0, 0x00, 0xB0, 0x00, 0xB0, 0x00}));

    CommPacketRecord packet;
    ASSERT_TRUE(NextPacket(info, &packet));
    ASSERT_TRUE(NextPacket(info, &packet));
    EXPECT_EQ(packet.values[0], 100);
    EXPECT_EQ(packet.values[10], -200);
    EXPECT_EQ(packet.values[25], -800);
    EXPECT_EQ(packet.checksumReceived, packet.checksumComputed);
}

TEST_F(AutoDetect, AWordFrameEncoderGetsItsBoxAndTheSwitchStateThatStillFits) {
    encsim::EncoderSettings s;
    s.encoderType = encsim::kOstrand7QZ;
    s.baudRate = 19200;
    s.values = {1, 2, 3, 4, 5, 6, 7, 8};
    s.battery = 2500;
    s.packetsPerSecond = 100;
    Simulate(6, s);

    // Open on the Varnel box with its switch closed (the break cleared).
    CommChannelInfo* info = NewRecord(6);
    info->baudRate = 38400;
    ASSERT_EQ(InitComm(info), 0);
    ASSERT_EQ(CloseInterfaceSwitch(info), 0);
    ASSERT_EQ(AutoDetectEncoderType(info), 0) << info->errorKind;
    EXPECT_EQ(info->baudRate, 19200);
    EXPECT_EQ(info->encoderType, OSTLINK_ENCODER_OSTRAND_7QZ);
    EXPECT_EQ(info->interfaceType, OSTLINK_INTERFACE_OSTRAND);   // Varnel does not pair with type 1

    // The break switch has no place on the Ostrand box: its own switch takes over,
    // closed as before.
    InterfaceSwitchState sw{};
    sw.size = INTERFACE_SWITCH_STATE_SIZE;
    ASSERT_EQ(GetInterfaceSwitchState(info, &sw), 0);
    EXPECT_EQ(sw.type, OSTLINK_SWITCH_BOX);
    EXPECT_EQ(sw.on, 1);
    EXPECT_EQ(IsInterfaceSwitchClosed(info), 1);
    Bytes received = Received([](const Bytes& b) { return b.size() >= 2 && b[b.size() - 2] == 0x30 && b.back() == 0x00; });
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(Bytes(received.end() - 2, received.end()), (Bytes{0x30, 0x00}));   // silent, contact closed

    CommPacketRecord packet;
    ASSERT_TRUE(NextPacket(info, &packet));
    EXPECT_EQ(packet.values[7], 8);
    EXPECT_EQ(packet.values[COMM_VALUE_BATTERY], 2500);
}

TEST_F(AutoDetect, ASilentLineIsKind24AndTheCallersPortComesBackAsItWas) {
    ManualClock manual;
    ScopedClock clock(manual);
    CPseudoTerminal line;
    ASSERT_TRUE(MapCommPort(7, line.SlavePath()));
    CommChannelInfo* info = NewRecord(7, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    ASSERT_EQ(InitComm(info), 0);
    ASSERT_EQ(SetInterfaceSoundTone(info, 1234), 0);
    ASSERT_EQ(TurnOnInterfaceSound(info), 0);
    ASSERT_EQ(CloseInterfaceSwitch(info), 0);
    while (!line.Read(4096, 50).empty()) {
    }

    std::int64_t slept = manual.SleptMs();
    EXPECT_EQ(AutoDetectEncoderType(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_AUTODETECT);
    EXPECT_EQ(info->errorCode, 0);
    EXPECT_GE(manual.SleptMs() - slept, 6000);   // six trials of a second
    EXPECT_EQ(IsCommOpen(info), 1);
    EXPECT_EQ(info->encoderType, OSTLINK_ENCODER_OSTRAND);
    EXPECT_EQ(info->interfaceType, OSTLINK_INTERFACE_OSTRAND);
    EXPECT_EQ(info->baudRate, 19200);
    int tone = 0;
    ASSERT_EQ(GetInterfaceSoundTone(info, &tone), 0);
    EXPECT_EQ(tone, 1234);
    EXPECT_EQ(IsInterfaceSoundOn(info), 1);
    EXPECT_EQ(IsInterfaceSwitchClosed(info), 1);
    // The box heard its old state last: tone code 3721 (0xE89) with the contact
    // closed.
    // The pseudo-terminal passes bytes on in its own time: read until it is quiet.
    Bytes heard;
    for (Bytes more = line.Read(4096, 200); !more.empty(); more = line.Read(4096, 50))
        heard.insert(heard.end(), more.begin(), more.end());
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(Bytes(heard.end() - 2, heard.end()), (Bytes{0x71, 0x76})) << testing::PrintToString(heard);
}

// Ostrand+ packets written to the line without regard to its speed, every 5 ms,
// with their checksum right or off by one.
class PacketFeeder {
public:
    PacketFeeder(CPseudoTerminal& line, bool rightSum) : m_thread([this, &line, rightSum] {
        encsim::EncoderSettings s;
        s.values = {10, 20, 30, 40, 50, 60, 70, 80};
        for (std::uint64_t n = 0; !m_stop; ++n) {
            Bytes packet = encsim::EncoderPacket(s, n);
            if (!rightSum)
                packet.back() = static_cast<std::uint8_t>((packet.back() + 1) & 0x7F);
            line.Write(packet, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~PacketFeeder() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(AutoDetect, AnOstrandPlusPacketCountsOnlyWithItsChecksum) {
    for (bool rightSum : {false, true}) {
        CPseudoTerminal line;
        ASSERT_TRUE(MapCommPort(8, line.SlavePath()));
        PacketFeeder feeder(line, rightSum);
        CommChannelInfo* info = NewRecord(8);
        if (rightSum) {
            EXPECT_EQ(AutoDetectEncoderType(info), 0);
            EXPECT_EQ(info->baudRate, 19200);   // the first trial
            EXPECT_EQ(info->encoderType, OSTLINK_ENCODER_OSTRAND_PLUS);
        } else {
            // Each wrong sum is a miss: every trial gives up after ten.
            EXPECT_EQ(AutoDetectEncoderType(info), -1);
            EXPECT_EQ(info->errorKind, COMM_ERR_AUTODETECT);
        }
        ResetComm(info);
    }
}

TEST_F(AutoDetect, APortThatDoesNotOpenEndsTheSearch) {
    ManualClock manual;
    ScopedClock clock(manual);
    CFakeCommPorts ports;
    ports.Add(2)->SetOpenError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CommChannelInfo* info = NewRecord(2);
    EXPECT_EQ(AutoDetectEncoderType(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_OPEN);
    EXPECT_EQ(info->errorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(IsCommOpen(info), 0);
    EXPECT_EQ(info->baudRate, 19200);

    CommChannelInfo bad{};
    bad.size = 87;
    EXPECT_EQ(AutoDetectEncoderType(&bad), -1);
    EXPECT_EQ(bad.errorKind, 0);
    EXPECT_EQ(AutoDetectEncoderType(nullptr), -1);
}

}  // namespace
