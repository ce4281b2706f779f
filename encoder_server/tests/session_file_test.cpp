// Single session files and their playback: the checked reader, seeking, playback
// once and in a loop, the byte credit on a manual clock, the error codes of
// refused positions and of damaged files, with files made by a test-side writer.
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"
#include "encoder_server/tests/SessionFileWriter.h"
#include "platform/base/Clock.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

// The largest single allocation made while `g_watchAllocations` is set: a damaged
// file must never make the reader ask for more than the file holds.
namespace {
// Atomics, because allocations can come from any thread while a test watches.
std::atomic<bool> g_watchAllocations{false};
std::atomic<std::size_t> g_largestAllocation{0};
}  // namespace

// Replaces global operator new for the whole test binary; the array forms fall back to it by
// default. A request for zero bytes asks malloc for one, so each call returns a distinct non-null
// pointer, and failure throws bad_alloc as the standard form does.
void* operator new(std::size_t size) {
    if (g_watchAllocations.load(std::memory_order_relaxed) && size > g_largestAllocation.load())
        g_largestAllocation = size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Both delete forms pair with the malloc above, including the sized delete the compiler may
// choose.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ssftest;

// One sink callback reduced to its kind, first value, index and count. The defaulted == lets whole
// vectors be compared with EXPECT_EQ.
struct Sample {
    LONG kind;
    float value;
    LONG index;
    LONG count;
    bool operator==(const Sample&) const = default;
};

// Lets gtest print both sides when sample vectors differ.
std::ostream& operator<<(std::ostream& os, const Sample& s) {
    return os << "{kind " << s.kind << ", " << s.value << ", index " << s.index << ", " << s.count << "}";
}

// Counts one status completion per tick played, which tests compare to the tick total. For each
// OnSamples call it keeps only the first value.
class RecordingSink : public CZRTPacketCallbacks {
public:
    void OnStatusComplete() override { ++ticks; }
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        samples.push_back({kind, values[0], index, count});
    }
    void OnPacketsMissing(LONG) override { ++missing; }
    void OnReset() override {}
    void OnPacket(CZRTPacket3*) override {}
    void OnPacketError(CZRTPacket3*) override { ++errors; }

    std::vector<Sample> samples;
    int ticks = 0;
    int missing = 0;
    int errors = 0;
};

// What a file made by `w` must deliver for ticks first to last, computed from the
// layout: the records due at each tick, samples and events with the tick.
std::vector<Sample> Expected(const SessionFileWriter& w, LONG first, LONG last) {
    std::vector<Sample> out;
    std::vector<unsigned> counters;
    for (const auto& d : w.descriptors)
        counters.push_back(d.phase % d.divider);
    for (LONG tick = 0; tick <= last; ++tick) {
        for (std::size_t i = 0; i < w.descriptors.size(); ++i) {
            const SsfDescriptor& d = w.descriptors[i];
            if (++counters[i] < d.divider)
                continue;
            counters[i] = 0;
            if (tick < first)
                continue;
            // A record's value is tick * 10 + descriptor index, so descriptor 0 at tick 3 gives
            // 30. Types 1 and 8 with an input give kind 12 (8 negated), type 9 gives kind 13
            // truncated to a byte, and other types give no sample.
            const LONG v = tick * 10 + static_cast<LONG>(i);
            if (d.type == 1 && d.input >= 0)
                out.push_back({12, static_cast<float>(static_cast<std::int16_t>(v)), d.input, tick});
            else if (d.type == 8 && d.input >= 0)
                out.push_back({12, static_cast<float>(-v), d.input, tick});
            else if (d.type == 9)
                out.push_back({13, static_cast<float>(static_cast<std::uint8_t>(v)), -1, tick});
        }
    }
    return out;
}

class ServerSessionFile : public ::testing::Test {
protected:
    // The manual clock is installed for the fixture's lifetime, so the player's byte credit grows
    // only through m_clock.Advance.
    ServerSessionFile() : m_clockScope(m_clock) {}

    // The default name is reused, so each call overwrites the previous file.
    std::string Write(const Bytes& bytes, const std::string& name = "session.SSF") {
        const std::string path = m_dir.File(name);
        WriteFile(path, bytes);
        return path;
    }

    // Opens the file into m_player with the sink attached.
    void Open(const Bytes& bytes) {
        const std::string path = Write(bytes);
        // ASSERT and FAIL here end only this helper, and SetSink is skipped; the failure is still
        // recorded for the test.
        try {
            ASSERT_TRUE(m_player.Open(path.c_str()));
        } catch (const CZRTAPI_Exception& e) {
            FAIL() << "open failed: " << e.GetDescription() << " in " << e.m_szMethodName;
        }
        m_player.SetSink(&m_sink);
    }

    // The exception Open throws for the file, if any, and the largest single
    // allocation made while opening it.
    std::optional<CZRTAPI_Exception> OpenError(const Bytes& bytes, std::size_t* largest = nullptr) {
        const std::string path = Write(bytes);
        CZRTProtocolSSFRecorded player;
        std::optional<CZRTAPI_Exception> error;
        // The watch brackets only the open. It is switched off in the catch before EXPECT_FALSE
        // and the exception copy, so gtest's and the copy's allocations are not counted.
        g_largestAllocation = 0;
        g_watchAllocations = true;
        try {
            player.Open(path.c_str());
        } catch (const CZRTAPI_Exception& e) {
            g_watchAllocations = false;
            EXPECT_FALSE(player.IsFileOpen());
            error = e;
        }
        g_watchAllocations = false;
        if (largest != nullptr)
            *largest = g_largestAllocation;
        return error;
    }

    // Reads what the player offers, as the encoder does, in pieces of at most
    // `chunk` bytes, and parses them; answers the bytes read.
    std::size_t Pump(std::size_t chunk) {
        // Loops until nothing is offered or a read returns nothing. Chunks smaller than the offer
        // split records across Parse calls, as an encoder connection would.
        std::size_t total = 0;
        for (;;) {
            DWORD available = 0;
            EXPECT_TRUE(m_player.BytesAvailable(&available));
            if (available == 0)
                return total;
            std::vector<std::uint8_t> buffer(std::min<std::size_t>(available, chunk));
            DWORD count = static_cast<DWORD>(buffer.size());
            EXPECT_TRUE(m_player.Read(buffer.data(), &count));
            if (count == 0)
                return total;
            m_player.Parse(buffer.data(), static_cast<LONG>(count));
            total += count;
        }
    }

    tovtest::TempDir m_dir;
    ManualClock m_clock;
    ScopedClock m_clockScope;
    RecordingSink m_sink;
    CZRTProtocolSSFRecorded m_player;
};

// ---- Reading the file ---------------------------------------------------------------

TEST_F(ServerSessionFile, OpensWithTheRecordedEncoderDescription) {
    SessionFileWriter w;
    // Descriptors are written as separate four-tuples here; every value checked below matches the
    // default layout.
    w.separateDescriptorTuples = true;   // the four-tuple form reads the same
    Open(w.Build());
    EXPECT_EQ(m_player.GetClassType(), ZRT_DEVICE_SESSION_FILE);
    EXPECT_TRUE(m_player.IsDetected());
    EXPECT_TRUE(m_player.IsPaused());
    EXPECT_STREQ(m_player.GetSerialString(), "SV012345");
    EXPECT_EQ(m_player.GetSerialNumber(), 4711);
    EXPECT_EQ(m_player.GetProtocolType(), 8);
    EXPECT_EQ(m_player.GetModelType(), 6);
    EXPECT_EQ(m_player.GetPhysicalChannelCount(), 4);
    EXPECT_EQ(m_player.GetFirmwareRevision(), 0x01020003);
    EXPECT_EQ(m_player.GetHardwareRevision(), 0x00050000);
    EXPECT_EQ(m_player.GetBatteryLevel(), 3100);
    EXPECT_EQ(m_player.GetSensorBitmap(), 3);
    EXPECT_EQ(m_player.GetPlaybackStartPosition(), 0);
    EXPECT_EQ(m_player.GetPlaybackEndPosition(), 19);
    EXPECT_EQ(m_player.GetDataStart(), w.dataStart);
    // 100 ticks a second: 2 + 2/2 + 2/5 + 2/5 + 1/3 + 1 bytes a tick.
    EXPECT_EQ(m_player.GetBytesPerSecond(), 513u);
    // Inputs 0 and 1 carry data at the tick rate over their dividers.
    EXPECT_TRUE(m_player.GetSensorConnected(0));
    EXPECT_TRUE(m_player.GetSensorConnected(1));
    EXPECT_FALSE(m_player.GetSensorConnected(2));
    EXPECT_FLOAT_EQ(m_player.GetChannelRate(0), 100.0f);
    EXPECT_FLOAT_EQ(m_player.GetChannelRate(1), 50.0f);
    EXPECT_FLOAT_EQ(m_player.GetChannelRate(2), 0.0f);
    EXPECT_EQ(m_player.GetSensorType(0), 3);
    EXPECT_EQ(m_player.GetSensorType(1), 5);
    EXPECT_EQ(m_player.GetSensorType(2), 1);
    EXPECT_EQ(m_player.GetChannelPhysicalIndex(1), 1);
    EXPECT_EQ(m_player.GetChannelPhysicalIndex(2), -1);
    EXPECT_FLOAT_EQ(m_player.GetChannelScale(1), 0.5f);
    EXPECT_FLOAT_EQ(m_player.GetChannelOffset(1), 111.0f);
    EXPECT_FLOAT_EQ(m_player.GetChannelThird(1), 0.0f);

    // The file has four inputs, so index 4 and -1 lie outside. Each refusal names the method with
    // its parameter type in m_szMethodName.
    const struct { const char* method; std::function<void()> call; } outOfRange[] = {
        {"GetSensorConnected(T_LONG)", [&] { m_player.GetSensorConnected(4); }},
        {"GetSensorID(T_LONG)", [&] { m_player.GetSensorID(-1); }},
        {"GetChannelPhysicalIndex(T_LONG)", [&] { m_player.GetChannelPhysicalIndex(6); }},
    };
    for (const auto& c : outOfRange) {
        try {
            c.call();
            ADD_FAILURE() << c.method << " answered";
        } catch (const CZRTAPI_Exception& e) {
            EXPECT_EQ(e.m_hResult, ZRTAPI_E_INDEX_OUT_OF_RANGE) << c.method;
            EXPECT_EQ(e.m_szMethodName, c.method);
        }
    }
}

TEST_F(ServerSessionFile, ClockBytesComeFromTheRecordedDateAndTime) {
    SessionFileWriter w;   // {234, 0, 12, 31, 23, 59, 58, 0}: year byte 234 + 48 wraps to 26
    Open(w.Build());
    const std::uint8_t* clock = m_player.GetRTCDateTime();
    ASSERT_NE(clock, nullptr);
    // The seven bytes are the first seven recorded fields in reverse order, each decimal value
    // written with the same digits in hex. Seconds 58 becomes 0x58, and the year byte 234 becomes
    // 0x26.
    const std::uint8_t expected[7] = {0x58, 0x59, 0x23, 0x31, 0x12, 0x00, 0x26};
    EXPECT_EQ(std::vector<std::uint8_t>(clock, clock + 7), std::vector<std::uint8_t>(expected, expected + 7));

    // Without the tuple there is no clock, and the reader's getter says so.
    auto tuples = w.Tuples();
    // Removes the tuple the clock is read from, so the same writer's file opens without a clock.
    std::erase_if(tuples, [](const SsfTuple& t) { return t.id == 0x1004; });
    CZRTProtocolSSFRecorded player;
    const std::string path = Write(w.Build(tuples), "noclock.SSF");
    player.Open(path.c_str());
    EXPECT_EQ(player.GetRTCDateTime(), nullptr);
    std::uint8_t d[8];
    try {
        player.GetRecordedDateTime(d);
        ADD_FAILURE() << "a date without its tuple";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(e.m_hResult, ZRTAPI_E_DATA_NOT_AVAILABLE);
        EXPECT_EQ(e.m_szMethodName, "GetRecordedDateTime(T_DATETIME*)");
    }
}

TEST_F(ServerSessionFile, HeaderAndTupleFaultsGiveTheirCodesAndMethods) {
    SessionFileWriter w;
    // Rebuilds the default file with every tuple of one id removed, leaving the rest unchanged.
    const auto without = [&](std::uint16_t id) {
        auto tuples = w.Tuples();
        std::erase_if(tuples, [id](const SsfTuple& t) { return t.id == id; });
        return w.Build(tuples);
    };
    Bytes badSignature = w.Build();
    badSignature[3] = 'X';
    Bytes badVersion = w.Build();
    badVersion[15] = 3;
    SessionFileWriter many;
    // 256 descriptors pass the header checks but are refused as an internal error when the channel
    // table is built.
    many.descriptors.assign(256, SsfDescriptor{5, 1, 1, 0});

    const struct {
        const char* what;
        Bytes file;
        HRESULT code;
        const char* method;
    } cases[] = {
        {"signature", badSignature, ZRTAPI_E_SINGLE_SESSION_FILE, "ReadHeaderAndTuples(HANDLE)"},
        {"version", badVersion, ZRTAPI_E_SINGLE_SESSION_FILE, "ReadHeaderAndTuples(HANDLE)"},
        {"no serial text", without(0x100A), ZRTAPI_E_DATA_NOT_AVAILABLE, "GetSerialString(char*)"},
        {"no descriptor count", without(0x100E), ZRTAPI_E_DATA_NOT_AVAILABLE, "CreateCIT(void)"},
        {"no tick total", without(0x101D), ZRTAPI_E_DATA_NOT_AVAILABLE, "CreateCIT(void)"},
        {"no descriptor", without(0x1018), ZRTAPI_E_DATA_NOT_AVAILABLE, "CreateCIT(void)"},
        {"no sensor status", without(0x1008), ZRTAPI_E_DATA_NOT_AVAILABLE, "GetSensorStatus(void)"},
        {"256 descriptors", many.Build(), ZRTAPI_E_INTERNAL, "CreateCIT(void)"},
    };
    for (const auto& c : cases) {
        const auto e = OpenError(c.file);
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->m_hResult, c.code) << c.what;
        // Each of these faults is reported under CZRTSession, the method that found it.
        EXPECT_EQ(e->m_szClassName, "CZRTSession") << c.what;
        EXPECT_EQ(e->m_szMethodName, c.method) << c.what;
    }

    // A missing file is a file-system error with the system's code.
    CZRTProtocolSSFRecorded player;
    try {
        player.Open(m_dir.File("missing.SSF").c_str());
        ADD_FAILURE() << "a missing file opened";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(e.m_hResult, ZRTAPI_E_FILE_SYSTEM);
        EXPECT_EQ(e.m_dwWin32Error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(e.m_szMethodName, "Open(TCHAR*)");
    }
    // The qualified call reaches the base class Close directly; with no file open it throws
    // ZRTAPI_E_INTERNAL.
    try {
        player.CZRTSession::Close();
        ADD_FAILURE() << "a close with no file";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(e.m_hResult, ZRTAPI_E_INTERNAL);
    }
}

// A damaged file gives its code and never makes the reader allocate more than the
// file's size, however large the sizes and counts it claims.
TEST_F(ServerSessionFile, DamagedFilesAreRefusedWithoutAllocatingWhatTheyClaim) {
    SessionFileWriter w;
    const Bytes good = w.Build();
    const auto tuples = w.Tuples();
    // Prefixes of the good file. The cut points below follow its header fields at 4, 15, 20, 24,
    // 28, 32 and 36 bytes, with 38 ending the header.
    const auto truncated = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
    const auto withHeader32 = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        Set32(b, at, value);
        return b;
    };
    // The file with one tuple changed.
    const auto changed = [&](std::uint16_t id, const std::function<void(SsfTuple&)>& change) {
        auto t = tuples;
        for (auto& tuple : t)
            if (tuple.id == id) {
                change(tuple);
                break;
            }
        return SessionFileWriter(w).Build(t);
    };
    const auto descriptor = [&](SsfDescriptor d) {
        SessionFileWriter x;
        x.descriptors[0] = d;
        return x.Build();
    };
    SessionFileWriter separate;
    separate.separateDescriptorTuples = true;
    const auto separateSize = [&](std::uint32_t size) {
        auto t = separate.Tuples();
        for (auto& tuple : t)
            if (tuple.id == 0x101A) {
                tuple.value = Value32(size);
                break;
            }
        return SessionFileWriter(separate).Build(t);
    };
    SessionFileWriter inputs20;
    inputs20.sensorCount = 20;
    SessionFileWriter farInput;
    farInput.descriptors[0].input = 4;   // four inputs: 0 to 3
    SessionFileWriter zeroRate;
    zeroRate.tickRate = 0;
    SessionFileWriter negativeTicks;
    negativeTicks.ticks = 0;
    // The writer produces no records, then the tick total tuple is set to 0x80000000, which is
    // negative as a signed 32-bit value.
    Bytes negativeTicksFile = negativeTicks.Build();
    {
        auto t = negativeTicks.Tuples();
        for (auto& tuple : t)
            if (tuple.id == 0x101D)
                tuple.value = Value32(0x80000000u);
        negativeTicksFile = negativeTicks.Build(t);
    }
    // The tuple block ends 38 bytes plus its size into the file. Only the two low bytes of the
    // size are read, which assumes the default block is under 64 KiB.
    const std::size_t blockEnd = 38 + (good[32] | good[33] << 8);

    const HRESULT corrupt = ZRTAPI_E_SINGLE_SESSION_FILE;
    // For "one past the file", a size of file size - 37 puts the block's end at 38 + size, one
    // byte past the end. The size, divider, phase and input cases check each descriptor field
    // against its limits.
    const struct {
        const char* what;
        Bytes file;
        HRESULT code;
    } cases[] = {
        {"empty", truncated(0), corrupt},
        {"cut in the signature", truncated(4), corrupt},
        {"cut before the version", truncated(15), corrupt},
        {"cut before S", truncated(20), corrupt},
        {"cut before E", truncated(24), corrupt},
        {"cut before the tuple count", truncated(28), corrupt},
        {"cut before the block size", truncated(32), corrupt},
        {"cut in the block size", truncated(36), corrupt},
        {"header only", truncated(38), corrupt},
        {"cut in the tuple block", truncated(blockEnd - 1), corrupt},
        {"E below S", withHeader32(20, 0x100), corrupt},
        {"tuple block near 4 GiB", withHeader32(32, 0xFFFFFFF0u), corrupt},
        {"tuple block one past the file", withHeader32(32, static_cast<std::uint32_t>(good.size() - 37)), corrupt},
        {"data start past the end", withHeader32(24, 0), corrupt},
        {"tuple length 0", changed(0x1007, [](SsfTuple& t) { t.length = 0; }), corrupt},
        {"tuple length 3", changed(0x1007, [](SsfTuple& t) { t.length = 3; }), corrupt},
        {"tuple length past the block", changed(0x101E, [](SsfTuple& t) { t.length = 0xFFFF; }), corrupt},
        {"tick rate too short", changed(0x1010, [](SsfTuple& t) { t.value.resize(2); }), corrupt},
        {"descriptor too short", changed(0x1018, [](SsfTuple& t) { t.value.resize(6); }), corrupt},
        {"divider 0", descriptor({1, 2, 0, 0, 0}), corrupt},
        {"phase at the divider", descriptor({1, 2, 4, 4, 0}), corrupt},
        {"record size 0", descriptor({5, 0, 1, 0}), corrupt},
        {"sample record of 1 byte", descriptor({1, 1, 1, 0, 0}), corrupt},
        {"record size past the buffer", descriptor({5, 32769, 1, 0}), corrupt},
        {"record size near 4 GiB", separateSize(0xFFFFFFF0u), corrupt},
        {"20 inputs", inputs20.Build(), corrupt},
        {"input scale 0", changed(0x1034, [](SsfTuple& t) { t.value = Value32(0); }), corrupt},
        {"input past the table", farInput.Build(), corrupt},
        {"tick rate 0", zeroRate.Build(), corrupt},
        {"negative tick total", negativeTicksFile, corrupt},
    };
    // Every case must give the same code and the generic corrupt-file text, whichever check caught
    // it.
    for (const auto& c : cases) {
        std::size_t largest = 0;
        const auto e = OpenError(c.file, &largest);
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->m_hResult, c.code) << c.what << ": " << e->GetDescription();
        EXPECT_EQ(e->GetDescription(), "Single session file is unknown or corrupted.") << c.what;
        // The object's own names and the path are the only other allocations.
        EXPECT_LE(largest, std::max<std::size_t>(c.file.size(), 256)) << c.what;
    }

    // The largest record the partial buffer holds is accepted.
    EXPECT_FALSE(OpenError(descriptor({5, 32768, 1, 0})).has_value());
}

// ---- Seeking and positions ----------------------------------------------------------

TEST_F(ServerSessionFile, SeekingLandsOnTheTicksFirstRecord) {
    SessionFileWriter w;
    // Descriptor 0 holds 2-byte records at divider 4, phase 1; descriptor 1 holds an 8-byte record
    // every tick. That gives 2 * 2 + 10 * 8 = 84 bytes before tick 10.
    w.descriptors = {{1, 2, 4, 1, 0, 3}, {1, 8, 1, 0, 1, 3}};
    Open(w.Build());
    // Tick 10: (10 + 1) div 4 = 2 records of 2 bytes and 10 records of 8 bytes before it.
    ASSERT_EQ(w.tickOffsets[10], w.dataStart + 84);
    m_player.SetPlaybackPosition(10);
    m_player.SetPlaybackSpeed(-1.0f);   // everything left, without the clock
    m_player.StartDevice();
    const Bytes file = w.Build();
    std::vector<std::uint8_t> first(8);
    DWORD count = 8;
    // The first 8 bytes read after seeking are the file's bytes at the tick's offset, so the seek
    // lands on a record boundary.
    ASSERT_TRUE(m_player.Read(first.data(), &count));
    ASSERT_EQ(count, 8u);
    EXPECT_EQ(first, std::vector<std::uint8_t>(file.begin() + w.dataStart + 84, file.begin() + w.dataStart + 92));

    // Seeks again because the read above consumed 8 bytes that were never parsed; parsing must
    // start at the tick's first record.
    m_player.SetPlaybackPosition(10);
    Pump(1 << 20);
    EXPECT_EQ(m_sink.samples, Expected(w, 10, 19));
}

TEST_F(ServerSessionFile, RecordsSplitOverReadsAreCompletedFromTheNext) {
    SessionFileWriter w;
    // Chunk sizes of 299, 300 and 301 straddle this record. The small ones cut it many times, so a
    // record's bytes must be carried over between Parse calls.
    w.descriptors.push_back({1, 300, 3, 2, 2, 4});   // a long record, split by most pieces
    w.ticks = 40;
    const Bytes file = w.Build();
    const std::vector<Sample> expected = Expected(w, 0, 39);
    for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 299u, 301u, 1u << 20}) {
        CZRTProtocolSSFRecorded player;
        RecordingSink sink;
        const std::string path = Write(file);
        player.Open(path.c_str());
        player.SetSink(&sink);
        player.SetPlaybackSpeed(-1.0f);
        player.StartDevice();
        std::size_t read = 0;
        for (;;) {
            std::vector<std::uint8_t> buffer(chunk);
            DWORD count = static_cast<DWORD>(chunk);
            ASSERT_TRUE(player.Read(buffer.data(), &count));
            if (count == 0)
                break;
            player.Parse(buffer.data(), static_cast<LONG>(count));
            read += count;
        }
        // The whole data region is read for each chunk size, and all 40 ticks complete.
        EXPECT_EQ(read, file.size() - w.dataStart) << chunk;
        EXPECT_EQ(sink.samples, expected) << "pieces of " << chunk;
        EXPECT_EQ(sink.ticks, 40) << chunk;
    }
}

TEST_F(ServerSessionFile, PositionsOutsideTheRangeAreRefusedAndChangeNothing) {
    SessionFileWriter w;
    Open(w.Build());
    m_player.SetPlaybackStartPosition(5);
    m_player.SetPlaybackEndPosition(12);
    m_player.SetPlaybackPosition(7);

    // Start 13 is past end 12, end 4 is before start 5, and end 20 is past the last tick 19. The
    // position must stay within 5 to 12, and position refusals report as Reset(T_LONG).
    const struct { const char* method; std::function<void()> call; } cases[] = {
        {"SetPlaybackStartPosition(T_LONG)", [&] { m_player.SetPlaybackStartPosition(13); }},
        {"SetPlaybackStartPosition(T_LONG)", [&] { m_player.SetPlaybackStartPosition(-1); }},
        {"SetPlaybackEndPosition(T_LONG)", [&] { m_player.SetPlaybackEndPosition(4); }},
        {"SetPlaybackEndPosition(T_LONG)", [&] { m_player.SetPlaybackEndPosition(20); }},
        {"Reset(T_LONG)", [&] { m_player.SetPlaybackPosition(4); }},
        {"Reset(T_LONG)", [&] { m_player.SetPlaybackPosition(13); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.method << " accepted";
        } catch (const CZRTAPI_Exception& e) {
            EXPECT_EQ(e.m_hResult, ZRTAPI_E_INVALID_POSITION) << c.method;
            EXPECT_EQ(e.m_szClassName, "CZRTProtocolSSFRecorded");
            EXPECT_EQ(e.m_szMethodName, c.method);
            EXPECT_EQ(e.GetDescription(), "Specified position is invalid.");
        }
        EXPECT_EQ(m_player.GetPlaybackStartPosition(), 5) << c.method;
        EXPECT_EQ(m_player.GetPlaybackEndPosition(), 12) << c.method;
        EXPECT_EQ(m_player.GetPlaybackPosition(), 7) << c.method;
    }
    // Playback goes on from the position kept.
    m_player.SetPlaybackSpeed(-1.0f);
    m_player.StartDevice();
    Pump(1 << 20);
    EXPECT_EQ(m_sink.samples, Expected(w, 7, 12));
}

// ---- Playback ------------------------------------------------------------------------

TEST_F(ServerSessionFile, PlaybackOnceDeliversTheRecordingAndStopsAtTheEnd) {
    SessionFileWriter w;
    Open(w.Build());
    std::vector<std::string> trace;
    m_player.SetTraceLog([&](const std::string& line) { trace.push_back(line); });
    // Paused after opening: nothing is offered whatever the time.
    m_clock.Advance(10000);
    DWORD available = 1;
    ASSERT_TRUE(m_player.BytesAvailable(&available));
    EXPECT_EQ(available, 0u);

    m_player.StartDevice();
    // Ten-millisecond steps read in 7-byte pieces, bounded at 200 steps so a player that stalls
    // cannot loop forever.
    for (int step = 0; step < 200 && m_sink.ticks < 20; ++step) {
        m_clock.Advance(10);
        Pump(7);
    }
    EXPECT_EQ(m_sink.samples, Expected(w, 0, 19));
    EXPECT_EQ(m_sink.ticks, 20);
    EXPECT_EQ(m_player.GetPacketCount(), 20u);
    EXPECT_EQ(m_player.GetPlaybackPosition(), 19);
    // The last status records: sensor status at tick 19 (divider 5), battery at 17.
    EXPECT_EQ(m_player.GetSensorBitmap(), 19 * 10 + 2);
    EXPECT_EQ(m_player.GetBatteryLevel(), 17 * 10 + 3);
    EXPECT_EQ(m_player.GetReceiverStatus(), static_cast<std::uint8_t>(19 * 10 + 5));
    EXPECT_EQ(static_cast<CZRTPacket3SolvarisFlexFrame*>(m_player.GetPacket())->GetSequence(), 19);

    // Once at the end nothing more is offered, and the position stays.
    m_clock.Advance(10000);
    EXPECT_EQ(Pump(1 << 20), 0u);
    EXPECT_EQ(m_player.GetPlaybackPosition(), 19);
    EXPECT_EQ(m_sink.ticks, 20);

    ASSERT_FALSE(trace.empty());
    // At tick 7, 0x00000049 is 73 = 7 * 10 + 3, descriptor 3's value; at tick 3, 00030 is
    // descriptor 0's value.
    EXPECT_EQ(trace[0], "CZRTProtocolSSFRecorded::Start()");
    EXPECT_NE(std::find(trace.begin(), trace.end(), "tickcount = 0x00000003 --- CHANDATA: 'A' - 00030"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "tickcount = 0x00000007 --- BATTLV: 0x00000049"), trace.end());
}

TEST_F(ServerSessionFile, RewindPlaysAgainFromTheStartPosition) {
    SessionFileWriter w;
    Open(w.Build());
    m_player.SetPlaybackStartPosition(3);
    m_player.SetPlaybackSpeed(-1.0f);
    // Ticks 3 to 19 play, which is why 17 packets are counted.
    m_player.StartDevice();   // position 0 lies before the start: from the start
    Pump(5);
    ASSERT_EQ(m_player.GetPacketCount(), 17u);
    // Rewind clears the packet count and returns the position to the start position 3, not to 0.
    m_player.Rewind();
    EXPECT_EQ(m_player.GetPacketCount(), 0u);
    EXPECT_EQ(m_player.GetPlaybackPosition(), 3);
    m_sink.samples.clear();
    Pump(5);
    EXPECT_EQ(m_sink.samples, Expected(w, 3, 19));
}

TEST_F(ServerSessionFile, AFileOfNoTicksPlaysNothing) {
    SessionFileWriter w;
    auto tuples = w.Tuples();
    for (auto& t : tuples)
        if (t.id == 0x101D)
            t.value = Value32(0);   // the records are there, the tick total says none
    Open(w.Build(tuples));
    // A tick total of 0 leaves no last position, reported as -1.
    EXPECT_EQ(m_player.GetPlaybackEndPosition(), -1);
    m_player.SetPlaybackSpeed(-1.0f);
    EXPECT_FALSE(m_player.StartDevice());   // no position to start at
    EXPECT_EQ(Pump(1 << 20), 0u);
    m_player.Rewind();   // nothing to go back to, and no exception
    const std::uint8_t bytes[16] = {};
    // Parsing bytes on a player with no ticks delivers nothing and does not throw.
    m_player.Parse(bytes, sizeof bytes);
    EXPECT_TRUE(m_sink.samples.empty());
    EXPECT_EQ(m_sink.ticks, 0);
}

TEST_F(ServerSessionFile, DeliveryByDescriptorUsesKindsOneAndEleven) {
    SessionFileWriter w;
    // Input 2 samples come with kind 1 and count 0, and descriptor type 9 comes as kind 11 with
    // index -1 and count 1. By default these are kinds 12 and 13 with the tick as count. Values
    // follow tick * 10 + descriptor index.
    w.descriptors = {{1, 2, 1, 0, 2, 3}, {9, 1, 1, 0}};
    w.ticks = 3;
    Open(w.Build());
    m_player.SetDeliveryMode(true);
    m_player.SetPlaybackSpeed(-1.0f);
    m_player.StartDevice();
    Pump(1 << 20);
    const std::vector<Sample> expected = {{1, 0, 2, 0}, {11, 1, -1, 1}, {1, 10, 2, 0},
                                          {11, 11, -1, 1}, {1, 20, 2, 0}, {11, 21, -1, 1}};
    EXPECT_EQ(m_sink.samples, expected);
}

TEST_F(ServerSessionFile, LoopPlaybackWrapsToTheStartAndKeepsTheCredit) {
    SessionFileWriter w;
    Open(w.Build());
    m_player.SetPlaybackStartPosition(4);
    m_player.SetPlaybackEndPosition(9);
    m_player.SetPlaybackMode(ZRTAPI_PBM_LOOP);
    // Position 0 lies outside the new range 4 to 9, so it moves to the range's start.
    EXPECT_EQ(m_player.GetPlaybackPosition(), 4);   // outside the new range: from its start
    m_player.StartDevice();

    // Credit for far more than ticks 4 to 9 hold.
    m_clock.Advance(60000);
    const std::size_t range = w.tickOffsets[10] - w.tickOffsets[4];
    std::vector<std::uint8_t> buffer(range + 100);
    DWORD available = 0;
    ASSERT_TRUE(m_player.BytesAvailable(&available));
    ASSERT_EQ(available, range);   // never past the end tick
    DWORD count = available;
    ASSERT_TRUE(m_player.Read(buffer.data(), &count));
    m_player.Parse(buffer.data(), static_cast<LONG>(count));
    EXPECT_EQ(m_player.GetPlaybackPosition(), 4);   // wrapped
    // Only the bytes read are taken from the credit, so 30780 - range is left for the next pass.
    EXPECT_EQ(m_player.GetByteCredit(), 60u * 513u - range);

    // The next pass comes from the credit left, without the clock moving.
    ASSERT_TRUE(m_player.BytesAvailable(&available));
    EXPECT_EQ(available, range);
    m_sink.samples.clear();
    count = available;
    ASSERT_TRUE(m_player.Read(buffer.data(), &count));
    m_player.Parse(buffer.data(), static_cast<LONG>(count));
    EXPECT_EQ(m_sink.samples, Expected(w, 4, 9));
    // Six ticks per pass over two passes gives 12 status completions.
    EXPECT_EQ(m_sink.ticks, 12);
}

TEST_F(ServerSessionFile, SpeedScalesTheBytesOfferedOnTheClock) {
    SessionFileWriter w;
    // At 513 bytes a second the file lasts 20 seconds, longer than any case below needs, so the
    // end never caps the offer.
    w.ticks = 2000;   // 20 seconds
    Open(w.Build());
    m_player.StartDevice();
    const DWORD perSecond = m_player.GetBytesPerSecond();
    ASSERT_EQ(perSecond, 513u);

    // The clock times the speed sets the offer, with fractions carried between calls. 100 calls of
    // 10 ms at speed 2 give the same 1026 bytes as one second, and 3 * 333 ms at speed 0.5 gives
    // 513 * 0.4995 ≈ 256.
    const struct { float speed; int steps; int ms; DWORD expected; } cases[] = {
        {1.0f, 1, 1000, 513},
        {2.0f, 1, 1000, 1026},
        {2.0f, 100, 10, 1026},   // many short calls lose no fraction of a byte
        {0.5f, 3, 333, 256},
        {0.0f, 1, 1000, 0},
    };
    for (const auto& c : cases) {
        m_player.SetPlaybackSpeed(c.speed);   // clears the credit
        DWORD available = 0;
        for (int i = 0; i < c.steps; ++i) {
            m_clock.Advance(c.ms);
            ASSERT_TRUE(m_player.BytesAvailable(&available));
        }
        EXPECT_EQ(available, c.expected) << "speed " << c.speed << ", " << c.steps << " x " << c.ms << " ms";
    }

    // Reading takes from the credit.
    m_player.SetPlaybackSpeed(1.0f);
    m_clock.Advance(1000);
    DWORD available = 0;
    ASSERT_TRUE(m_player.BytesAvailable(&available));
    std::vector<std::uint8_t> buffer(200);
    DWORD count = 200;
    ASSERT_TRUE(m_player.Read(buffer.data(), &count));
    ASSERT_TRUE(m_player.BytesAvailable(&available));
    // Reading 200 of the 513 offered leaves 313 to be offered.
    EXPECT_EQ(available, 513u - 200u);

    // A speed that is not a number is refused.
    try {
        m_player.SetPlaybackSpeed(std::numeric_limits<float>::quiet_NaN());
        ADD_FAILURE() << "NaN accepted";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(e.m_hResult, ZRTAPI_E_INVALID_PROPERTY_VALUE);
    }
    // The refused NaN leaves the speed set before it.
    EXPECT_EQ(m_player.GetPlaybackSpeed(), 1.0f);
}

}  // namespace
