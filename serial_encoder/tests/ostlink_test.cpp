// The exported functions over recording fake ports: the record and its defaults
// byte for byte, refusal of bad records, the bounds InitComm checks, what opening
// and closing do to the port, every failure on the way, line errors, overflow,
// and reopening a record that is still open.
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "platform/serial/FakeSerialPort.h"
#include "serial_encoder/tests/OstlinkFixture.h"
#include "serial_encoder/tests/StreamBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace ostlink_test;
using Calls = std::vector<std::string>;

// Turns a Windows error constant into the DWORD that the fake ports take and the record stores, so
// each case table can hold it beside plain numbers.
constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

// Reads the 32-bit integer at a raw byte offset in the record through memcpy, so the offset need
// not be aligned for std::int32_t and no aliasing rule is broken; after InitCommInfo, for example,
// offset 28 gives 19200.
std::int32_t IntAt(const CommChannelInfo& info, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&info) + offset, sizeof(value));
    return value;
}

// The same count and seed always give the same bytes, because every sample comes from a Mersenne
// Twister seeded with seed; rng() % 8192 - 4096 keeps each sample in -4096..4095. The overflow
// test takes SamplePackets(1).size() as the length of one packet.
Bytes SamplePackets(int count, int seed = 1) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    OstrandPlusStream s;
    for (int i = 0; i < count; ++i) {
        s.Start();
        std::vector<int> samples(26);
        for (int& v : samples)
            v = static_cast<int>(rng() % 8192) - 4096;
        // Every packet gets the same first argument, so only the sample values differ from packet
        // to packet.
        s.Samples(0xFF, samples);
        s.Checksum();
    }
    return s.Data();
}

// Packets whose only byte with bits 1-5 clear is each start header: a stream
// joined in the middle finds nothing to synchronise on until the next start.
Bytes QuietPackets(int count) {
    OstrandPlusStream s;
    for (int i = 0; i < count; ++i) {
        s.Start();
        s.Samples(0xFF, std::vector<int>(26, 2046));   // header 0x8F, data 0x7E
        s.Checksum();
    }
    return s.Data();
}

// The tests also use m_manual, whose SleptMs gives the milliseconds slept on the manual clock, and
// NewRecord, which builds a record for a COM number with optional encoder and interface types.
class OstlinkExports : public OstlinkClockFixture {
protected:
    // Only the calls that change the port, without the reads of the read step.
    static Calls Changes(const Calls& calls) {
        Calls out;
        // Because rfind starts at position 0, it only tests for a prefix, so every call whose text
        // begins with ReadFile is dropped and all others keep their order.
        for (const auto& call : calls)
            if (call.rfind("ReadFile", 0) != 0)
                out.push_back(call);
        return out;
    }

    // Add returns the fake already registered for a COM number when it is called again. The tests
    // rely on this to inspect a port later, and it makes open counts and failures carry over
    // between loop rounds.
    CFakeCommPorts m_ports;
};

TEST_F(OstlinkExports, InitCommInfoFillsTheDefaultsAtTheirOffsets) {
    CommChannelInfo info;
    // The record is zeroed and given size 88 because every export refuses any other size. The read
    // completion block is filled with 0xAB so that any write to it shows.
    std::memset(&info, 0, sizeof(info));
    info.size = 88;
    std::memset(info.readCompletion, 0xAB, sizeof(info.readCompletion));
    ASSERT_EQ(InitCommInfo(&info), 0);

    // Each pair is a byte offset and the int32 that must sit there. The offsets between 44 and 72
    // are checked separately or not at all.
    const struct { std::size_t offset; std::int32_t value; } fields[] = {
        {0, 88},  {4, 3},  {8, 3},   {12, 0},   {16, 4096}, {20, -1}, {24, 0},
        {28, 19200}, {32, -1}, {36, -1}, {40, 0}, {72, 192}, {76, 0}, {80, 0}, {84, 0},
    };
    for (const auto& f : fields)
        EXPECT_EQ(IntAt(info, f.offset), f.value) << "offset " << f.offset;
    for (std::uint8_t b : info.readCompletion)
        EXPECT_EQ(b, 0xAB);   // the read completion block is left alone
    // The words at offsets 44 and 48 only have to be nonzero; their exact values are left open.
    EXPECT_NE(IntAt(info, 44), 0);
    EXPECT_NE(IntAt(info, 48), 0);
    EXPECT_NE(info.settingsBlock, info.statusBlock);

    // A second call keeps the blocks it already has.
    std::uint32_t settings = info.settingsBlock;
    ASSERT_EQ(InitCommInfo(&info), 0);
    EXPECT_EQ(info.settingsBlock, settings);

    // ResetCommInfo clears everything except size, the block handles included, so the record then
    // matches a zeroed record of size 88.
    ASSERT_EQ(ResetCommInfo(&info), 0);
    CommChannelInfo zero;
    std::memset(&zero, 0, sizeof(zero));
    zero.size = 88;
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
}

// 88 is the only size that is accepted. The list tries both neighbours, zero, a negative value and
// a larger value. The 0x5A fill and the port handle 7 make any write visible, and before is
// compared after each call.
TEST_F(OstlinkExports, RecordsOfAnotherSizeAreRefusedEverywhereAndLeftAlone) {
    CommPacketRecord packet = EmptyPacketRecord();
    const std::function<int(CommChannelInfo*)> calls[] = {
        InitCommInfo, ResetCommInfo, InitComm, ResetComm, ClearComm, GetCommEvent,
        [&](CommChannelInfo* i) { return GetCommPacket(i, &packet); },
    };
    for (std::int32_t size : {0, 87, 89, 368, -88}) {
        CommChannelInfo info;
        std::memset(&info, 0x5A, sizeof(info));
        info.size = size;
        info.portHandle = 7;
        CommChannelInfo before = info;
        for (const auto& call : calls) {
            EXPECT_EQ(call(&info), -1) << size;
            EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0) << size;
        }
        // IsCommOpen answers 0, not -1, for a refused record, just as it does for a null pointer.
        EXPECT_EQ(IsCommOpen(&info), 0) << size;
    }
    for (const auto& call : calls)
        EXPECT_EQ(call(nullptr), -1);
    EXPECT_EQ(IsCommOpen(nullptr), 0);
    // With a valid record that is open, the null packet pointer on its own is enough for a
    // refusal.
    CommChannelInfo* info = NewRecord(1);
    m_ports.Add(1);
    ASSERT_EQ(InitComm(info), 0);
    EXPECT_EQ(GetCommPacket(info, nullptr), -1);
}

TEST_F(OstlinkExports, InitCommChecksTypesPortNumberAndRingSize) {
    // By this table the accepted encoder/interface pairs are 3/3, 3/2, 2/1 and 1/1. COM numbers
    // run from 1 to 99 and ring sizes from 1024 to 32767; each bound is tested on both sides.
    const struct { int encoder; int iface; int com; int ring; bool ok; } cases[] = {
        {3, 3, 1, 4096, true},     {3, 2, 1, 4096, true},      {2, 1, 1, 4096, true},
        {1, 1, 1, 4096, true},     {3, 1, 1, 4096, false},     {1, 2, 1, 4096, false},
        {2, 3, 1, 4096, false},    {0, 3, 1, 4096, false},     {4, 3, 1, 4096, false},
        {3, 0, 1, 4096, false},    {3, 4, 1, 4096, false},     {3, 3, 0, 4096, false},
        {3, 3, 100, 4096, false},  {3, 3, 99, 4096, true},     {3, 3, 1, 1023, false},
        {3, 3, 1, 1024, true},     {3, 3, 1, 32767, true},     {3, 3, 1, 32768, false},
    };
    for (const auto& c : cases) {
        auto fake = m_ports.Add(c.com);
        // The fake for a COM number is shared across cases and its open count grows, so only a
        // count that stays unchanged shows that a refused record opened nothing.
        int opensBefore = fake->OpenCount();
        CommChannelInfo* info = NewRecord(c.com, c.encoder, c.iface);
        info->ringBufferSize = c.ring;
        int result = InitComm(info);
        if (c.ok) {
            EXPECT_EQ(result, 0) << c.encoder << "/" << c.iface << " COM" << c.com << " ring " << c.ring;
            EXPECT_EQ(IsCommOpen(info), 1);
            // The slot is always 1 here because the ResetComm below frees it before the next case
            // opens.
            EXPECT_EQ(info->channelId, 1);
            EXPECT_EQ(ResetComm(info), 0);
        } else {
            EXPECT_EQ(result, -1) << c.encoder << "/" << c.iface << " COM" << c.com << " ring " << c.ring;
            EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_ARGUMENT);
            EXPECT_EQ(fake->OpenCount(), opensBefore);   // nothing was opened
            EXPECT_EQ(info->portHandle, -1);
            EXPECT_EQ(info->channelId, 0);
        }
    }
}

TEST_F(OstlinkExports, OpeningAndClosingSetUpThePortInOrder) {
    auto fake = m_ports.Add(4);
    CommChannelInfo* info = NewRecord(4);
    // The baseline lets the sleep check count only what InitComm and ResetComm add: 50 ms each, so
    // 50 after opening and 100 after closing.
    std::int64_t slept = m_manual.SleptMs();
    ASSERT_EQ(InitComm(info), 0);
    // The Varnel box reads its open switch from the line's break; it has no tone
    // and, with no FM chip here, the connection has no sound.
    EXPECT_EQ(Changes(fake->Calls()),
              (Calls{"SetCommState 19200,N,8,1", "SetCommTimeouts", "EscapeCommFunction SETDTR",
                     "EscapeCommFunction CLRRTS", "SetCommMask 0xC0", "ClearCommError",
                     "PurgeComm RXABORT|RXCLEAR", "EscapeCommFunction SETBREAK"}));
    EXPECT_TRUE(fake->Break());
    EXPECT_TRUE(fake->Dtr());
    EXPECT_FALSE(fake->Rts());
    // An interval time-out of MAXDWORD with a zero total constant is the Win32 setting for reads
    // that return at once with whatever is queued. The fake's ReadFile calls are filtered out
    // above for this reason.
    EXPECT_EQ(fake->Timeouts().ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(fake->Timeouts().ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(m_manual.SleptMs() - slept, 50);
    EXPECT_EQ(info->channelId, 1);
    EXPECT_NE(info->portHandle, -1);

    // The list is cleared so that the next comparison holds only the closing calls. It compares
    // the full list, which shows that closing reads nothing.
    fake->ClearCalls();
    ASSERT_EQ(ResetComm(info), 0);
    EXPECT_EQ(fake->Calls(), (Calls{"EscapeCommFunction CLRDTR", "ClearCommError",
                                    "PurgeComm RXABORT|RXCLEAR", "Close"}));
    EXPECT_FALSE(fake->IsOpen());
    EXPECT_EQ(m_manual.SleptMs() - slept, 100);
    EXPECT_EQ(info->portHandle, -1);
    EXPECT_EQ(info->channelId, 0);
    EXPECT_EQ(IsCommOpen(info), 0);

    // The other rate replaces the baud rate; the record keeps its blocks.
    info->baudRate = 38400;
    fake->ClearCalls();
    ASSERT_EQ(InitComm(info), 0);
    // Only the first call is checked; the rest of the opening sequence is covered above.
    EXPECT_EQ(fake->Calls().front(), "SetCommState 38400,N,8,1");
}

TEST_F(OstlinkExports, AFailingStepClosesThePortAndClaimsNoSlot) {
    // Each case makes one opening step fail with a given system error. The record must carry the
    // matching kind and that exact code, the port must be closed and no slot may be claimed.
    const struct { const char* call; DWORD error; int kind; } cases[] = {
        {"SetCommState", Code(ERROR_INVALID_PARAMETER), COMM_ERR_SET_STATE},
        {"EscapeCommFunction SETDTR", 31, COMM_ERR_ESCAPE},
        {"EscapeCommFunction CLRRTS", 31, COMM_ERR_ESCAPE},
        {"SetCommMask", 1, COMM_ERR_SET_MASK},
        {"PurgeComm", 6, COMM_ERR_FLUSH},
    };
    for (const auto& c : cases) {
        auto fake = m_ports.Add(2);
        // The COM 2 fake is reused, so the previous case's failure must be removed first, or the
        // earlier step would fail before the one under test.
        fake->ClearFailures();
        fake->FailOn(c.call, c.error);
        CommChannelInfo* info = NewRecord(2);
        EXPECT_EQ(InitComm(info), -1) << c.call;
        EXPECT_EQ(info->errorKind, c.kind) << c.call;
        EXPECT_EQ(info->errorCode, static_cast<std::int32_t>(c.error)) << c.call;
        EXPECT_EQ(info->portHandle, -1);
        EXPECT_EQ(info->channelId, 0);
        EXPECT_FALSE(fake->IsOpen()) << c.call;
    }
    // The time-outs are not checked.
    auto fake = m_ports.Add(3);
    fake->FailOn("SetCommTimeouts", 1);
    CommChannelInfo* info = NewRecord(3);
    EXPECT_EQ(InitComm(info), 0);
    EXPECT_EQ(info->channelId, 1);   // the failures above left every slot free
}

TEST_F(OstlinkExports, APortThatDoesNotOpenGivesKind4WithTheSystemError) {
    // The first record keeps COM 5 open. A second record on the same port then fails at the open
    // with ERROR_ACCESS_DENIED, which is reported as kind COMM_ERR_OPEN with that system code.
    auto held = m_ports.Add(5);
    CommChannelInfo* first = NewRecord(5);
    CommChannelInfo* second = NewRecord(5);
    ASSERT_EQ(InitComm(first), 0);
    EXPECT_EQ(InitComm(second), -1);
    EXPECT_EQ(second->errorKind, COMM_ERR_OPEN);
    EXPECT_EQ(second->errorCode, ERROR_ACCESS_DENIED);

    auto missing = m_ports.Add(6);
    // This makes the port act as absent, so the open fails with ERROR_FILE_NOT_FOUND.
    missing->SetOpenError(Code(ERROR_FILE_NOT_FOUND));
    CommChannelInfo* third = NewRecord(6);
    EXPECT_EQ(InitComm(third), -1);
    EXPECT_EQ(third->errorKind, COMM_ERR_OPEN);
    EXPECT_EQ(third->errorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(IsCommOpen(third), 0);
}

TEST_F(OstlinkExports, FourConnectionsAtMost) {
    for (int com = 1; com <= 5; ++com)
        m_ports.Add(com);
    CommChannelInfo* records[5];
    // Slots are handed out from 1 upward, one for each successful InitComm, so the four records
    // get channel ids 1 to 4.
    for (int i = 0; i < 4; ++i) {
        records[i] = NewRecord(i + 1);
        ASSERT_EQ(InitComm(records[i]), 0);
        EXPECT_EQ(records[i]->channelId, i + 1);
    }
    records[4] = NewRecord(5);
    EXPECT_EQ(InitComm(records[4]), -1);
    EXPECT_EQ(records[4]->errorKind, COMM_ERR_ALLOCATE_CHANNEL);
    EXPECT_EQ(records[4]->channelId, 0);
    EXPECT_EQ(records[4]->portHandle, -1);
    // Add(5) returns the fake that already exists, so this checks that the refused fifth
    // connection left its port closed.
    EXPECT_FALSE(m_ports.Add(5)->IsOpen());

    // A freed slot is the lowest one taken next.
    ASSERT_EQ(ResetComm(records[1]), 0);
    ASSERT_EQ(InitComm(records[4]), 0);
    EXPECT_EQ(records[4]->channelId, 2);
}

TEST_F(OstlinkExports, OpeningAnOpenRecordAgainReleasesItsSlotFirst) {
    for (int com = 1; com <= 4; ++com)
        m_ports.Add(com);
    CommChannelInfo* info = NewRecord(1);
    ASSERT_EQ(InitComm(info), 0);
    // The port's open count reaches 2 while the channel id stays 1. The old slot was released and
    // then taken again, so the three other slots are still free.
    ASSERT_EQ(InitComm(info), 0);   // without ResetComm in between
    EXPECT_EQ(info->channelId, 1);
    EXPECT_EQ(m_ports.Add(1)->OpenCount(), 2);
    // The three other slots are still there for three more connections.
    for (int com = 2; com <= 4; ++com)
        EXPECT_EQ(InitComm(NewRecord(com)), 0) << com;
}

TEST_F(OstlinkExports, ClosingWhatWasNeverOpenedIsKind1) {
    // A record that was never opened has channel id 0. Every call that needs a connection refuses
    // it as COMM_ERR_INVALID_CHANNEL, and so does a second ResetComm after a close.
    CommChannelInfo* info = NewRecord(1);
    EXPECT_EQ(ResetComm(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL);
    for (auto call : {ClearComm, GetCommEvent}) {
        EXPECT_EQ(call(info), -1);
        EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL);
    }
    CommPacketRecord packet = EmptyPacketRecord();
    EXPECT_EQ(GetCommPacket(info, &packet), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL);

    m_ports.Add(1);
    ASSERT_EQ(InitComm(info), 0);
    ASSERT_EQ(ResetComm(info), 0);
    EXPECT_EQ(ResetComm(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL);
}

TEST_F(OstlinkExports, ClosingFailuresAreReportedButThePortStillCloses) {
    // A failure at any closing step is reported with its kind and the injected code 21. All the
    // same, the handle becomes -1, the slot is freed and the port ends up closed, so the caller
    // never has to close a second time.
    const struct { const char* call; int kind; } cases[] = {
        {"EscapeCommFunction CLRDTR", COMM_ERR_ESCAPE},
        {"PurgeComm", COMM_ERR_FLUSH},
        {"Close", COMM_ERR_CLOSE},
    };
    for (const auto& c : cases) {
        auto fake = m_ports.Add(3);
        fake->ClearFailures();
        CommChannelInfo* info = NewRecord(3);
        ASSERT_EQ(InitComm(info), 0);
        fake->FailOn(c.call, 21);
        EXPECT_EQ(ResetComm(info), -1) << c.call;
        EXPECT_EQ(info->errorKind, c.kind) << c.call;
        EXPECT_EQ(info->errorCode, 21) << c.call;
        EXPECT_EQ(info->portHandle, -1) << c.call;
        EXPECT_EQ(info->channelId, 0) << c.call;
        EXPECT_FALSE(fake->IsOpen()) << c.call;
    }
}

TEST_F(OstlinkExports, ReleasedBlocksAreNeverUsedThroughAStaleCopy) {
    m_ports.Add(1);
    CommChannelInfo* info = NewRecord(1);
    // The copy is taken before the release, so it holds the same block handles. Once ResetCommInfo
    // has released them, InitComm refuses the copy as an invalid argument.
    CommChannelInfo copy = *info;
    ASSERT_EQ(ResetCommInfo(info), 0);
    EXPECT_EQ(InitComm(&copy), -1);   // its block handles name nothing any more
    EXPECT_EQ(copy.errorKind, COMM_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(copy.portHandle, -1);

    // InitCommInfo gives such a record new blocks.
    ASSERT_EQ(InitCommInfo(&copy), 0);
    // ResetCommInfo zeroed info, so this compares the copy's new settings handle with zero.
    EXPECT_NE(copy.settingsBlock, info->settingsBlock);
    // The copy is pointed at COM 1 again, the port the fixture added, before it is opened.
    copy.comNumber = 1;
    EXPECT_EQ(InitComm(&copy), 0);
    EXPECT_EQ(ResetComm(&copy), 0);
    EXPECT_EQ(ResetCommInfo(&copy), 0);
}

TEST_F(OstlinkExports, PacketsArriveThroughTheRing) {
    auto fake = m_ports.Add(1);
    CommChannelInfo* info = NewRecord(1);
    // 1024 is the smallest ring InitComm accepts, which makes the ring's write index wrap many
    // times over the 200 packets.
    info->ringBufferSize = 1024;
    ASSERT_EQ(InitComm(info), 0);

    // Enough packets to run the ring's write index round several times, fed in
    // pieces and read in small bites.
    std::mt19937 rng(5);
    OstrandPlusStream s;
    std::vector<CommPacketRecord> expected;
    for (int i = 0; i < 200; ++i) {
        s.Start();
        std::vector<int> samples(26);
        for (int& v : samples)
            v = static_cast<int>(rng() % 8192) - 4096;
        s.Samples(static_cast<std::uint8_t>(rng()), samples);
        s.Aux(static_cast<int>(rng() % 9), {static_cast<int>(rng() % 8192) - 4096});
        s.Checksum();
        // Expected gives the record the decoder should produce for the packet just built, with the
        // random status byte and aux value included.
        expected.push_back(s.Expected());
    }
    // Each ReadFile hands over at most 37 bytes, so packets reach the ring in pieces that do not
    // line up with the 150-byte feeds.
    fake->SetReadLimit(37);
    CommPacketRecord packet = EmptyPacketRecord();
    std::size_t done = 0;
    const Bytes& bytes = s.Data();
    for (std::size_t pos = 0; pos < bytes.size(); pos += 150) {
        // std::min trims the last feed to whatever bytes are left.
        fake->Feed(bytes.data() + pos, std::min<std::size_t>(150, bytes.size() - pos));
        for (;;) {
            ASSERT_EQ(GetCommPacket(info, &packet), 0) << info->errorKind;
            // The inner loop drains every complete packet in the ring and stops at the first
            // status that is not complete, which is when the next feed is needed.
            if (packet.status != COMM_PACKET_COMPLETE)
                break;
            // DescribeDifference returns an empty string when the two records match and otherwise
            // says where they differ.
            ASSERT_EQ(DescribeDifference(expected[done], packet), "") << "packet " << done;
            ++done;
        }
    }
    EXPECT_EQ(done, expected.size());
}

TEST_F(OstlinkExports, MoreThanTheRingHoldsIsAnOverflowThatDropsEverything) {
    auto fake = m_ports.Add(1);
    CommChannelInfo* info = NewRecord(1);
    info->ringBufferSize = 1024;
    ASSERT_EQ(InitComm(info), 0);
    Bytes stream = SamplePackets(40);
    ASSERT_GT(stream.size(), 1100u);

    CommPacketRecord packet = EmptyPacketRecord();
    fake->Feed(stream.data(), 1023);   // size - 1 fits
    ASSERT_EQ(GetCommPacket(info, &packet), 0);
    EXPECT_EQ(packet.status, COMM_PACKET_COMPLETE);

    // One packet was taken; what waits plus what comes now reaches the size.
    CommPacketRecord before = packet;
    // After one packet of p bytes is taken, the ring holds 1023 - p bytes. Feeding p + 1 more
    // makes 1023 - p + p + 1 = 1024, the ring's size, which is one byte more than it can hold.
    int packetBytes = static_cast<int>(SamplePackets(1).size());
    fake->Feed(stream.data() + 1023, static_cast<std::size_t>(packetBytes) + 1);
    EXPECT_EQ(GetCommPacket(info, &packet), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_OVERFLOW);
    // On overflow the caller's packet record is left exactly as it was.
    EXPECT_EQ(std::memcmp(&packet, &before, sizeof(packet)), 0);
    // The overflow also purges the port's queue, so nothing from the old stream remains to be
    // read.
    EXPECT_EQ(fake->Pending(), 0u);
    EXPECT_EQ(Changes(fake->Calls()).back(), "PurgeComm RXABORT|RXCLEAR");

    // Everything was dropped: a fresh stream decodes from its start.
    Bytes fresh = SamplePackets(1, 99);
    fake->Feed(fresh);
    ASSERT_EQ(GetCommPacket(info, &packet), 0);
    EXPECT_EQ(packet.status, COMM_PACKET_COMPLETE);
    ASSERT_EQ(GetCommPacket(info, &packet), 0);
    EXPECT_EQ(packet.status, COMM_PACKET_INCOMPLETE);
}

TEST_F(OstlinkExports, ReadStepFailuresDropWhatArrived) {
    // For line errors the code is the flag set that the port reports, so 2 for CE_OVERRUN and 24
    // for CE_BREAK | CE_FRAME. For a failed read it is the injected system error.
    const struct { const char* what; DWORD lineErrors; const char* failCall; int kind; int code; } cases[] = {
        {"overrun", CE_OVERRUN, nullptr, COMM_ERR_DEVICE, 2},
        {"break and framing", CE_BREAK | CE_FRAME, nullptr, COMM_ERR_DEVICE, 24},
        {"read fails", 0, "ReadFile", COMM_ERR_READ, 30},
    };
    for (const auto& c : cases) {
        auto fake = m_ports.Add(1);
        fake->ClearFailures();
        CommChannelInfo* info = NewRecord(1);
        ASSERT_EQ(InitComm(info), 0);
        Bytes stream = QuietPackets(2);
        // Both quiet packets are identical, so half the stream is exactly one packet. The extra 7
        // bytes leave the start of the second packet waiting in the ring.
        fake->Feed(stream.data(), stream.size() / 2 + 7);
        CommPacketRecord packet = EmptyPacketRecord();
        ASSERT_EQ(GetCommPacket(info, &packet), 0);
        ASSERT_EQ(packet.status, COMM_PACKET_COMPLETE);

        fake->InjectLineErrors(c.lineErrors);
        if (c.failCall)
            fake->FailOn(c.failCall, static_cast<DWORD>(c.code));
        EXPECT_EQ(GetCommPacket(info, &packet), -1) << c.what;
        EXPECT_EQ(info->errorKind, c.kind) << c.what;
        EXPECT_EQ(info->errorCode, c.code) << c.what;
        fake->ClearFailures();

        // The half packet left in the ring is gone: its rest decodes as nothing.
        fake->Feed(stream.data() + stream.size() / 2 + 7, stream.size() / 2 - 7);
        // The rest of the second packet has no start header. It decodes as nothing, which shows
        // the 7 bytes held before the failure were dropped.
        EXPECT_EQ(GetCommPacket(info, &packet), 0) << c.what;
        EXPECT_EQ(packet.status, COMM_PACKET_NONE) << c.what;
        ASSERT_EQ(ResetComm(info), 0);
    }
}

TEST_F(OstlinkExports, GetCommEventReportsLineErrorsOnlyWhenAskedTo) {
    const struct { std::uint32_t mask; int result; int kind; } cases[] = {
        {EV_BREAK | EV_ERR, -1, COMM_ERR_DEVICE},
        {EV_ERR, -1, COMM_ERR_DEVICE},
        {EV_BREAK, 0, COMM_ERR_NONE},
    };
    for (const auto& c : cases) {
        auto fake = m_ports.Add(1);
        CommChannelInfo* info = NewRecord(1);
        // The mask must be set before InitComm. GetCommEvent then reports back in eventMaskRead
        // the mask the port holds.
        info->eventMask = c.mask;
        ASSERT_EQ(InitComm(info), 0);
        EXPECT_EQ(GetCommEvent(info), 0);
        EXPECT_EQ(info->eventMaskRead, c.mask);

        Bytes stream = QuietPackets(1);
        // Ten bytes are less than a packet, so the decoder keeps them and reports incomplete.
        fake->Feed(stream.data(), 10);
        CommPacketRecord packet = EmptyPacketRecord();
        ASSERT_EQ(GetCommPacket(info, &packet), 0);
        EXPECT_EQ(packet.status, COMM_PACKET_INCOMPLETE);
        fake->Feed(stream.data() + 10, 4);   // arrives, not yet read
        fake->InjectLineErrors(CE_FRAME);
        EXPECT_EQ(GetCommEvent(info), c.result) << c.mask;
        EXPECT_EQ(info->errorKind, c.kind) << c.mask;
        // The code carries the line error flags only when EV_ERR is in the mask. The purge below
        // happens in every case, whatever the mask.
        EXPECT_EQ(info->errorCode, c.kind ? CE_FRAME : 0) << c.mask;
        EXPECT_EQ(fake->Pending(), 0u) << c.mask;   // purged either way
        EXPECT_EQ(GetCommEvent(info), 0);           // the errors were cleared

        // Ring and decoder were cleared too: the packet's rest means nothing now.
        fake->Feed(stream.data() + 14, stream.size() - 14);
        ASSERT_EQ(GetCommPacket(info, &packet), 0);
        EXPECT_EQ(packet.status, COMM_PACKET_NONE);
        ASSERT_EQ(ResetComm(info), 0);
    }
}

TEST_F(OstlinkExports, ClearCommDropsTheRingAndThePortQueue) {
    auto fake = m_ports.Add(1);
    CommChannelInfo* info = NewRecord(1);
    ASSERT_EQ(InitComm(info), 0);
    Bytes stream = QuietPackets(1);
    // Twenty bytes go into the decoder through one read. The next six only wait in the port's
    // queue, so ClearComm must drop both.
    fake->Feed(stream.data(), 20);
    CommPacketRecord packet = EmptyPacketRecord();
    ASSERT_EQ(GetCommPacket(info, &packet), 0);
    fake->Feed(stream.data() + 20, 6);
    fake->ClearCalls();
    ASSERT_EQ(ClearComm(info), 0);
    // ClearComm makes exactly one purge call and nothing else.
    EXPECT_EQ(fake->Calls(), Calls{"PurgeComm RXABORT|RXCLEAR"});
    EXPECT_EQ(fake->Pending(), 0u);
    fake->Feed(stream.data() + 26, stream.size() - 26);
    ASSERT_EQ(GetCommPacket(info, &packet), 0);
    EXPECT_EQ(packet.status, COMM_PACKET_NONE);

    fake->FailOn("PurgeComm", 6);
    EXPECT_EQ(ClearComm(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_FLUSH);
    EXPECT_EQ(info->errorCode, 6);
}

TEST_F(OstlinkExports, DecoderErrorsAndUnknownEncoderTypesAreReported) {
    auto fake = m_ports.Add(1);
    // The Ostrand pair selects the decoder whose synchronisation and corruption errors are tested
    // here.
    CommChannelInfo* info = NewRecord(1, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    ASSERT_EQ(InitComm(info), 0);
    CommPacketRecord packet = EmptyPacketRecord();
    fake->Feed(Bytes(52, 0x7F));
    EXPECT_EQ(GetCommPacket(info, &packet), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_SYNC);
    fake->Feed({0x00, 0x80});
    EXPECT_EQ(GetCommPacket(info, &packet), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_CORRUPT_PACKET);
    EXPECT_EQ(packet.status, COMM_PACKET_CORRUPT);
    // The call after the corrupt packet gets no bytes, returns 0 and sets the error kind back to
    // none.
    EXPECT_EQ(GetCommPacket(info, &packet), 0);   // a call without bytes clears the kind
    EXPECT_EQ(info->errorKind, COMM_ERR_NONE);

    // The encoder type is checked again on every read, so a type changed after opening is refused
    // as an invalid argument.
    info->encoderType = 7;
    EXPECT_EQ(GetCommPacket(info, &packet), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_ARGUMENT);
}

}  // namespace
