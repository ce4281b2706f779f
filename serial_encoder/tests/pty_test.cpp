// The library on real terminals: pseudo-terminals stand in for the cable. Long
// recordings of each encoder type are written in random chunks of 1 to 7 bytes,
// as a serial line delivers them, and must decode to exactly the values they
// were built from; the port limits hold across records and processes.
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "serial_encoder/tests/OstlinkFixture.h"
#include "serial_encoder/tests/StreamBuilder.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace ostlink_test;

// Spreads values evenly over -4096 to 4095: rng() % 8192 gives 0 to 8191, and subtracting 4096
// moves 0 to -4096 and 8191 to 4095.
int RandomValue(std::mt19937& rng) { return static_cast<int>(rng() % 8192) - 4096; }

// One continuous byte stream, plus the record GetCommPacket must return after each packet in it,
// in order; Play compares the n-th complete packet with expected[n].
struct Recording {
    Bytes bytes;
    std::vector<CommPacketRecord> expected;   // the record after each packet
};

// Every choice comes from `seed`, so a failing run repeats exactly. Each packet gets 26 samples,
// an aux part on about half of them and text on about one in ten; its expected record is taken
// only after Checksum has closed it, and the bytes are taken once, at the end.
Recording OstrandPlusRecording(int packets, unsigned seed) {
    std::mt19937 rng(seed);
    OstrandPlusStream s;
    Recording r;
    for (int i = 0; i < packets; ++i) {
        s.Start();
        std::vector<int> samples(26);
        for (int& v : samples)
            v = RandomValue(rng);
        s.Samples(static_cast<std::uint8_t>(rng()), samples);
        if (rng() % 2)
            s.Aux(static_cast<int>(rng() % 10), {RandomValue(rng), RandomValue(rng)});
        if (rng() % 10 == 0) {
            // The length is 0 to 59; rng() % 255 gives 0 to 254, and adding 1 gives 1 to 255.
            std::string text(rng() % 60, ' ');
            for (char& c : text)
                c = static_cast<char>(1 + rng() % 255);   // any byte but NUL
            s.Text(text);
        }
        s.Checksum();
        r.expected.push_back(s.Expected());
    }
    r.bytes = s.Data();
    return r;
}

// The number of words in a frame comes from the stream built for `encoderType`, so the same
// builder serves each word-frame type below.
Recording WordFrameRecording(int encoderType, int frames, unsigned seed) {
    std::mt19937 rng(seed);
    WordFrameStream s(encoderType);
    Recording r;
    for (int i = 0; i < frames; ++i) {
        std::vector<int> words(static_cast<std::size_t>(s.Words()));
        for (int& v : words)
            v = RandomValue(rng);
        s.Frame(words);
        r.expected.push_back(s.Expected());
    }
    r.bytes = s.Data();
    return r;
}

// readdir also returns "." and "..", so the count is only meaningful when compared with another
// count taken the same way.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

// Keeps each pseudo-terminal in m_lines for the whole test, so that the paths its ports are mapped
// to stay open until the fixture is destroyed.
class OstlinkOverPty : public OstlinkClockFixture {
protected:
    // A pseudo-terminal behind port `com`.
    CPseudoTerminal& Line(int com) {
        // The unique_ptr keeps the terminal at a fixed address while the vector grows, so the
        // reference returned below stays valid after later calls.
        m_lines.push_back(std::make_unique<CPseudoTerminal>());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(m_lines.back()->IsOpen());
        EXPECT_TRUE(MapCommPort(com, m_lines.back()->SlavePath()));
        return *m_lines.back();
    }

    // Feeds the recording to port 7 in chunks of 1 to 7 bytes and reads after each chunk. The loop
    // ends when every expected packet has matched or when tovtest::kHang has passed; once all
    // bytes are written, it sleeps 1 ms per round while the last bytes are still on their way.
    void Play(int encoderType, int interfaceType, const Recording& recording, unsigned seed) {
        CPseudoTerminal& line = Line(7);
        CommChannelInfo* info = NewRecord(7, encoderType, interfaceType);
        info->baudRate = 38400;
        ASSERT_EQ(InitComm(info), 0) << info->errorKind << "/" << info->errorCode;

        std::mt19937 rng(seed);
        CommPacketRecord packet = EmptyPacketRecord();
        std::size_t pos = 0;
        std::size_t done = 0;
        auto deadline = std::chrono::steady_clock::now() + tovtest::kHang;
        while (done < recording.expected.size() && std::chrono::steady_clock::now() < deadline) {
            if (pos < recording.bytes.size()) {
                // With 3 bytes left and rng() % 7 == 6, the chunk is min(7, 3) = 3, so a write
                // never goes past the end of the recording.
                std::size_t n = std::min<std::size_t>(1 + rng() % 7, recording.bytes.size() - pos);
                ASSERT_TRUE(line.Write(recording.bytes.data() + pos, n));
                pos += n;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Drains every complete packet before the next write, so packets completed by one
            // chunk are all counted in the same round.
            for (;;) {
                ASSERT_EQ(GetCommPacket(info, &packet), 0) << "kind " << info->errorKind;
                if (packet.status != COMM_PACKET_COMPLETE)
                    break;
                // A surplus packet fails here instead of indexing past `expected`.
                ASSERT_LT(done, recording.expected.size());
                // DescribeDifference returns an empty string when the two records agree.
                ASSERT_EQ(DescribeDifference(recording.expected[done], packet), "") << "packet " << done;
                ++done;
            }
        }
        // This fails when the deadline, not the last packet, ended the loop.
        EXPECT_EQ(done, recording.expected.size());
        EXPECT_EQ(ResetComm(info), 0);
    }

    // Reads from `info` until a complete packet turns up (or a bound only a hang reaches).
    static bool NextPacket(CommChannelInfo* info, CommPacketRecord& packet) {
        return tovtest::PollUntil(
            [&] { return GetCommPacket(info, &packet) == 0 && packet.status == COMM_PACKET_COMPLETE; });
    }

    std::vector<std::unique_ptr<CPseudoTerminal>> m_lines;
};

// The recording seed and the chunking seed are separate, so the packet contents and the chunk
// boundaries vary independently.
TEST_F(OstlinkOverPty, AThousandOstrandPlusPacketsDecodeExactly) {
    Recording r = OstrandPlusRecording(1000, 21);
    Play(OSTLINK_ENCODER_OSTRAND_PLUS, OSTLINK_INTERFACE_VARNEL, r, 1);
}

TEST_F(OstlinkOverPty, AThousand17WordFramesDecodeExactly) {
    Recording r = WordFrameRecording(OSTLINK_ENCODER_OSTRAND, 1000, 22);
    Play(OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND, r, 2);
}

TEST_F(OstlinkOverPty, AThousand12WordFramesDecodeExactly) {
    Recording r = WordFrameRecording(OSTLINK_ENCODER_OSTRAND_7QZ, 1000, 23);
    Play(OSTLINK_ENCODER_OSTRAND_7QZ, OSTLINK_INTERFACE_OSTRAND, r, 3);
}

// Five ports are mapped but only four connections are opened, so the fifth InitComm finds no free
// channel.
TEST_F(OstlinkOverPty, AFifthConnectionFailsAndLeavesNoOpenFile) {
    for (int com = 11; com <= 15; ++com)
        Line(com);
    for (int com = 11; com <= 14; ++com)
        ASSERT_EQ(InitComm(NewRecord(com)), 0) << com;

    CommChannelInfo* fifth = NewRecord(15);
    // The count is taken after the four successful opens, so only the failed fifth attempt is
    // measured.
    int before = OpenDescriptors();
    EXPECT_EQ(InitComm(fifth), -1);
    EXPECT_EQ(fifth->errorKind, COMM_ERR_ALLOCATE_CHANNEL);
    EXPECT_EQ(fifth->portHandle, -1);
    // An equal count shows that any descriptor opened for COM15 during the failed attempt was
    // closed again.
    EXPECT_EQ(OpenDescriptors(), before);
    // Nothing holds the port any more.
    CommHandle h = INVALID_COMM_HANDLE;
    // Opening the port directly proves that the failed InitComm left no lock on it.
    ASSERT_TRUE(OpenCommPort("COM15", &h));
    CloseCommPort(h);
}

TEST_F(OstlinkOverPty, APortIsHeldAgainstOtherRecordsAndProcesses) {
    Line(11);
    CommChannelInfo* first = NewRecord(11);
    ASSERT_EQ(InitComm(first), 0);
    CommChannelInfo* second = NewRecord(11);
    EXPECT_EQ(InitComm(second), -1);
    EXPECT_EQ(second->errorKind, COMM_ERR_OPEN);
    EXPECT_EQ(second->errorCode, ERROR_ACCESS_DENIED);

    // The child builds its own record by hand and exits with 0 only when it is refused with
    // ERROR_ACCESS_DENIED, so the hold on the port also shows in another process.
    pid_t child = tovtest::ForkChild([] {
        CommChannelInfo info{};
        info.size = COMM_CHANNEL_INFO_SIZE;
        InitCommInfo(&info);
        info.comNumber = 11;
        int result = InitComm(&info);
        int code = info.errorCode;
        ResetCommInfo(&info);
        return result == -1 && code == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);

    // The record whose InitComm failed above can be opened again once the port is free.
    ASSERT_EQ(ResetComm(first), 0);
    EXPECT_EQ(InitComm(second), 0);

    // A number that names no device.
    ASSERT_TRUE(MapCommPort(16, "/no/such/tty"));
    CommChannelInfo* missing = NewRecord(16);
    EXPECT_EQ(InitComm(missing), -1);
    EXPECT_EQ(missing->errorKind, COMM_ERR_OPEN);
    EXPECT_EQ(missing->errorCode, ERROR_FILE_NOT_FOUND);
}

// A record copied while open and used after its connection was closed names, by
// its channel id, the slot the next connection took. Every call through such a
// copy fails with kind 1 and leaves that connection as it was: its slot, its box
// state and the bytes already in its ring.
TEST_F(OstlinkOverPty, AStaleCopyOfAClosedRecordLeavesTheNextConnectionAlone) {
    Line(21);
    CPseudoTerminal& lineB = Line(22);
    CommChannelInfo* a = NewRecord(21);
    ASSERT_EQ(InitComm(a), 0);
    // The copy keeps the channel id of the open connection after `a` itself is closed.
    CommChannelInfo copy = *a;
    ASSERT_EQ(ResetComm(a), 0);
    CommChannelInfo* b = NewRecord(22);
    ASSERT_EQ(InitComm(b), 0);
    // B reuses A's slot, so every call through the copy names B's channel.
    ASSERT_EQ(b->channelId, copy.channelId);

    InterfaceSoundState sound{};
    sound.size = INTERFACE_SOUND_STATE_SIZE;
    InterfaceSwitchState sw{};
    sw.size = INTERFACE_SWITCH_STATE_SIZE;
    // These snapshots of B's states are compared byte for byte after each stale call below.
    ASSERT_EQ(GetInterfaceSoundState(b, &sound), 0);
    ASSERT_EQ(GetInterfaceSwitchState(b, &sw), 0);

    CommPacketRecord packet = EmptyPacketRecord();
    int value = 0;
    // Settings that differ from B's current state, so a stale call that took effect would show up
    // in the comparison.
    const InterfaceSoundState silent = {INTERFACE_SOUND_STATE_SIZE, OSTLINK_SOUND_NONE, 0, 0, 900, 5, -1, 0};
    const InterfaceSwitchState none = {INTERFACE_SWITCH_STATE_SIZE, OSTLINK_SWITCH_NONE, 0, 0, 1};
    // For each call: its name for the trace, the call itself, and its expected return; the two Is…
    // queries return 0, not -1, when they are refused.
    const struct {
        const char* name;
        std::function<int(CommChannelInfo*)> call;
        int result;
    } calls[] = {
        {"GetCommPacket", [&](CommChannelInfo* i) { return GetCommPacket(i, &packet); }, -1},
        {"ClearComm", ClearComm, -1},
        {"GetCommEvent", GetCommEvent, -1},
        {"RefreshInterface", RefreshInterface, -1},
        {"SetInterfaceSoundTone", [](CommChannelInfo* i) { return SetInterfaceSoundTone(i, 2000); }, -1},
        {"SetInterfaceSoundLevel", [](CommChannelInfo* i) { return SetInterfaceSoundLevel(i, 7); }, -1},
        {"DisableInterfaceSound", DisableInterfaceSound, -1},
        {"CloseInterfaceSwitch", CloseInterfaceSwitch, -1},
        {"DisableInterfaceSwitch", DisableInterfaceSwitch, -1},
        {"SetInterfaceSwitchPolarity", [](CommChannelInfo* i) { return SetInterfaceSwitchPolarity(i, 1); }, -1},
        {"SetInterfaceSoundState", [&](CommChannelInfo* i) { return SetInterfaceSoundState(i, &silent); }, -1},
        {"SetInterfaceSwitchState", [&](CommChannelInfo* i) { return SetInterfaceSwitchState(i, &none); }, -1},
        {"GetInterfaceSoundTone", [&](CommChannelInfo* i) { return GetInterfaceSoundTone(i, &value); }, -1},
        {"IsInterfaceSoundEnabled", IsInterfaceSoundEnabled, 0},
        {"IsInterfaceSwitchEnabled", IsInterfaceSwitchEnabled, 0},
        {"ResetComm", ResetComm, -1},
    };

    OstrandPlusStream stream;
    std::mt19937 rng(31);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        // One whole packet and the first half of the next arrive and are read:
        // the half waits in B's ring while the stale copy is used.
        std::size_t from = stream.Data().size();
        for (int n = 0; n < 2; ++n) {
            stream.Start();
            std::vector<int> samples(26);
            for (int& v : samples)
                v = RandomValue(rng);
            stream.Samples(0xFF, samples);
            stream.Checksum();
        }
        const Bytes& bytes = stream.Data();
        // For two packets of L bytes each, cut = from + 1.5L: the first packet is whole, and half
        // of the second waits in B's ring.
        std::size_t cut = from + (bytes.size() - from) * 3 / 4;
        ASSERT_TRUE(lineB.Write(bytes.data() + from, cut - from));
        ASSERT_TRUE(NextPacket(b, packet));

        EXPECT_EQ(c.call(&copy), c.result);
        EXPECT_EQ(copy.errorKind, COMM_ERR_INVALID_CHANNEL);

        // Writing the rest completes the second packet, and it decodes only if the stale call kept
        // the buffered half.
        ASSERT_TRUE(lineB.Write(bytes.data() + cut, bytes.size() - cut));
        ASSERT_TRUE(NextPacket(b, packet));
        EXPECT_EQ(DescribeDifference(stream.Expected(), packet), "");
        EXPECT_EQ(b->errorKind, COMM_ERR_NONE);
        InterfaceSoundState soundNow{};
        soundNow.size = INTERFACE_SOUND_STATE_SIZE;
        InterfaceSwitchState swNow{};
        swNow.size = INTERFACE_SWITCH_STATE_SIZE;
        ASSERT_EQ(GetInterfaceSoundState(b, &soundNow), 0);
        ASSERT_EQ(GetInterfaceSwitchState(b, &swNow), 0);
        EXPECT_EQ(std::memcmp(&soundNow, &sound, sizeof(sound)), 0);
        EXPECT_EQ(std::memcmp(&swNow, &sw, sizeof(sw)), 0);
    }

    // Opened again, the copy is a connection of its own in the next free slot.
    ASSERT_EQ(InitComm(&copy), 0);
    EXPECT_EQ(copy.channelId, b->channelId + 1);
    EXPECT_EQ(ResetComm(&copy), 0);
    // B's switch is still enabled even though DisableInterfaceSwitch was called through the copy.
    EXPECT_EQ(IsInterfaceSwitchEnabled(b), 1);
    EXPECT_EQ(ResetComm(b), 0);
}

}  // namespace
