// The byte transports: the connection-name classifier, what each kind can do,
// port numbers, files and their locks, raw recording and its playback at a fixed byte rate, and serial
// ports over pseudo-terminals and fakes.
#include "encoder_server/protocol/ZRTProtocolDevices.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/transport/ZRTCommDev.h"
#include "encoder_server/transport/ZRTFileDevice.h"
#include "encoder_server/transport/ZRTNetwork.h"
#include "encoder_server/transport/ZRTSerialPort.h"
#include "encoder_server/transport/ZRUSBPort.h"
#include "platform/base/Clock.h"
#include "platform/base/Result.h"
#include "platform/serial/FakeSerialPort.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Turns an error constant into the DWORD that GetLastWin32Error answers, so each EXPECT_EQ
// compares values of one type.
constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
    // The fixed seed gives the same bytes for the same size on every run, so a failing comparison
    // can be reproduced; each byte keeps only the low 8 bits of a 32-bit draw.
    std::mt19937 random(31);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Copies byte for byte through the range constructor, so zero bytes in random data stay in the
// string written to or compared with a file.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads whatever the transport reports available, as the encoder does.
std::vector<std::uint8_t> ReadAvailable(CCommDev& device) {
    DWORD available = 0;
    EXPECT_TRUE(device.BytesAvailable(&available)) << device.GetLastWin32Error();
    // The buffer is sized to the reported count, so a read never asks for more than the transport
    // said it had.
    std::vector<std::uint8_t> bytes(available);
    DWORD count = available;
    EXPECT_TRUE(device.Read(bytes.data(), &count)) << device.GetLastWin32Error();
    // Read lowers count to what it delivered; trimming drops the unfilled tail, so an empty report
    // gives an empty vector.
    bytes.resize(count);
    return bytes;
}

// ---- Classifier and port numbers --------------------------------------------------

TEST(ServerTransport, ConnectionNamesAreClassifiedByTheFirstTableEntryTheyContain) {
    // Lower-case names such as "com3" and "udp:..." still match, so the name's case does not
    // matter; empty and null names answer -1 instead of failing.
    const struct { const char* name; LONG expected; } cases[] = {
        {"com3", ZRT_DEVICE_VARNEL},          {"TCP:host:4000", ZRT_DEVICE_TCP},
        {"c:\\data\\x.ssf", ZRT_DEVICE_SESSION_FILE}, {"USB:2", ZRT_DEVICE_ZRUSB},
        {"HCIBT:AUTO", ZRT_DEVICE_BLUETOOTH}, {"LPT1", -1},
        {"C:\\COM\\A.RAW", ZRT_DEVICE_RAW_FILE},   // .RAW comes before COM in the table
        {"udp:10.0.0.1:5000", ZRT_DEVICE_UDP}, {"hid:1", ZRT_DEVICE_HID},
        {"Undefined_FILE", -1},               // lower-case entries never match
        {"", -1},                             {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyConnectionName(c.name), c.expected) << (c.name ? c.name : "(null)");

    // Only the first 255 characters are looked at.
    EXPECT_EQ(ClassifyConnectionName((std::string(255, 'x') + "COM1").c_str()), -1);
    // 251 characters plus "COM1" is exactly 255, so the whole entry lies inside the window; with
    // 255 leading characters the entry starts just past it.
    EXPECT_EQ(ClassifyConnectionName((std::string(251, 'x') + "COM1").c_str()), ZRT_DEVICE_VARNEL);
}

// ---- What each kind can do ----------------------------------------------------------

// The names of the capability queries a transport answers yes to.
std::string Capabilities(const CCommDev& device) {
    // The order here fixes the order of the answer, so each expected string in the kinds table
    // must list its names in this order.
    const std::pair<const char*, bool> answers[] = {
        {"PlaysBackAtStreamRate", device.PlaysBackAtStreamRate()},
        {"ReportsRecordedStatus", device.ReportsRecordedStatus()},
        {"EndsWithRecording", device.EndsWithRecording()},
        {"StartsWithEncoder", device.StartsWithEncoder()},
        {"StopsWithEncoder", device.StopsWithEncoder()},
        {"DeliversOnlyWhenPolled", device.DeliversOnlyWhenPolled()},
        {"ReportsLinkState", device.ReportsLinkState()},
        {"NoStatusUntilChannelsStart", device.NoStatusUntilChannelsStart()},
        {"SilentUntilChannelsStart", device.SilentUntilChannelsStart()},
        {"ReadsOnceMoreAtDeadline", device.ReadsOnceMoreAtDeadline()},
        {"TakesSwitchCommands", device.TakesSwitchCommands()},
    };
    std::string names;
    for (const auto& [name, yes] : answers)
        if (yes)
            names += (names.empty() ? "" : " ") + std::string(name);
    return names;
}

TEST(ServerTransport, EachKindAnswersWhatTheEncoderAsksOfIt) {
    const struct {
        LONG kind;
        // A factory for each kind, so every row builds its own fresh transport.
        std::function<std::unique_ptr<CCommDev>()> make;
        const char* can;
    } kinds[] = {
        {ZRT_DEVICE_VARNEL, [] { return std::make_unique<CZRTVarnelPort>(); }, ""},
        {ZRT_DEVICE_ZRUSB, [] { return std::make_unique<CZRUSBPort>(); }, "TakesSwitchCommands"},
        {ZRT_DEVICE_TCP, [] { return std::make_unique<CZRTTCP>(); }, "ReadsOnceMoreAtDeadline TakesSwitchCommands"},
        {ZRT_DEVICE_UDP, [] { return std::make_unique<CZRTUDP>(); }, ""},
        {ZRT_DEVICE_RAW_FILE, [] { return std::make_unique<CZRTRecordedRawFile>(); }, "PlaysBackAtStreamRate"},
        {ZRT_DEVICE_SESSION_FILE, [] { return std::make_unique<CZRTProtocolSSFRecorded>(); },
         "ReportsRecordedStatus EndsWithRecording StartsWithEncoder StopsWithEncoder"},
        {ZRT_DEVICE_HID, [] { return std::make_unique<CZRTSolvarisPelvornProtocolDevice>(); },
         "StartsWithEncoder SilentUntilChannelsStart"},
        {ZRT_DEVICE_BLUETOOTH, [] { return std::make_unique<CZRTBluetoothProtocolDevice>(); },
         "StartsWithEncoder StopsWithEncoder DeliversOnlyWhenPolled ReportsLinkState NoStatusUntilChannelsStart"},
    };
    for (const auto& k : kinds) {
        const auto device = k.make();
        // Each transport reports the same kind constant that ClassifyConnectionName gives for its
        // names.
        EXPECT_EQ(device->GetClassType(), k.kind);
        EXPECT_EQ(Capabilities(*device), k.can) << k.kind;
        // The encoder tests' stand-in for the kinds that are their own protocol
        // answers as the kind does.
        if (k.kind == ZRT_DEVICE_SESSION_FILE || k.kind == ZRT_DEVICE_HID || k.kind == ZRT_DEVICE_BLUETOOTH) {
            // FakeOwnProtocolDevice takes the kind as its argument, and its answers must equal the
            // real kind's answers string for string.
            EXPECT_EQ(Capabilities(FakeOwnProtocolDevice(k.kind)), k.can) << k.kind;
        }
    }
}

TEST(ServerTransport, PortNumbersFollowTheFirstColon) {
    CZRTFileDevice device;
    // A transport that was never opened has no name to parse, so it answers -1.
    EXPECT_EQ(device.GetPortNumber(), -1);
    const struct { const char* name; LONG expected; } cases[] = {
        {"USB:3", 3}, {"TCP:4000:12", 4000}, {"HID:12abc", 12}, {"COM3", 0}, {"USB:", 0}, {"USB:x7", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device.GetPortNumber(c.name), c.expected) << c.name;
    EXPECT_STREQ(device.GetConnectionPrefix(), "No defined prefix");

    std::string dump;
    device.Dump(dump);
    // Each line names a field with its type, between begin and end markers; only the presence of
    // each piece is checked, not its position.
    for (const char* line : {"Begin class Dump CZRTFileDevice @ ", "T_LONG   m_liClassType ", "TCHAR*   m_lpszDeviceName ",
                             "HANDLE   m_hDeviceHandle ", "HANDLE   m_hRecordHandle ", "T_DWORD  m_dwLastWin32Error ",
                             "T_BOOL   m_bOpened ", "End class Dump CZRTFileDevice @ "})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // The class type, and no handle.
    EXPECT_NE(dump.find("m_liClassType ....................4\n"), std::string::npos) << dump;
    // Values are padded with dots to a fixed column and end with a newline, so the whole line
    // including the value can be matched.
    EXPECT_NE(dump.find("m_hDeviceHandle ..................0xFFFFFFFF\n"), std::string::npos) << dump;
}

// ---- Files --------------------------------------------------------------------------

class ServerFileTransport : public tovtest::TovricTest {
protected:
    std::string File(const std::string& name, const std::string& content) {
        // Writes the content under the test's app folder and answers the full path, so every test
        // starts from a file it made itself.
        std::string path = AppFile(name);
        tovtest::WriteFile(path, content);
        return path;
    }
};

TEST_F(ServerFileTransport, ReadersShareAFileThatAnExclusiveOpenerHoldsAlone) {
    const std::string path = File("data.bin", "0123456789");
    CZRTFileDevice first, second, exclusive;
    ASSERT_TRUE(first.Open(path.c_str())) << first.GetLastWin32Error();
    // A file that opened reports false here even though Read and BytesAvailable work on it.
    EXPECT_FALSE(first.IsOpened());   // file transports never mark themselves opened
    EXPECT_EQ(first.GetDeviceName(), path);
    ASSERT_TRUE(second.Open(path.c_str())) << second.GetLastWin32Error();
    // A plain Open lets other readers share the file. OpenWithAccess asks for the file alone, so
    // it fails while either reader holds it.
    EXPECT_FALSE(exclusive.OpenWithAccess(path.c_str(), GENERIC_READ));
    EXPECT_EQ(exclusive.GetLastWin32Error(), Code(ERROR_SHARING_VIOLATION));

    first.Close();
    second.Close();
    ASSERT_TRUE(exclusive.OpenWithAccess(path.c_str(), GENERIC_READ));
    // The exclusive holder now refuses the plain readers in the same way.
    EXPECT_FALSE(first.Open(path.c_str()));
    EXPECT_EQ(first.GetLastWin32Error(), Code(ERROR_SHARING_VIOLATION));
    // A second open of the same transport keeps the file it has.
    EXPECT_FALSE(exclusive.Open(path.c_str()));
    // The failed second Open keeps the file already held, and its 10 bytes remain readable.
    EXPECT_EQ(exclusive.GetLastWin32Error(), Code(ERROR_ACCESS_DENIED));
    DWORD available = 0;
    EXPECT_TRUE(exclusive.BytesAvailable(&available));
    EXPECT_EQ(available, 10u);

    CZRTFileDevice missing;
    EXPECT_FALSE(missing.Open(AppFile("none.bin").c_str()));
    // Opening a file that is not there fails with the system's not-found code instead of creating
    // it.
    EXPECT_EQ(missing.GetLastWin32Error(), Code(ERROR_FILE_NOT_FOUND));
}

TEST_F(ServerFileTransport, ReadsStepBackRewindAndWrite) {
    const std::string path = File("data.bin", "abcdefgh");
    CZRTFileDevice device;
    ASSERT_TRUE(device.Open(path.c_str()));
    char buffer[8] = {};
    DWORD count = 5;
    ASSERT_TRUE(device.Read(buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "abcde");
    DWORD available = 0;
    ASSERT_TRUE(device.BytesAvailable(&available));
    // After 5 of the 8 bytes, 3 remain.
    EXPECT_EQ(available, 3u);
    // Stepping back 2 from position 5 lands on index 3, so the next byte is 'd'.
    ASSERT_TRUE(device.StepBack(2));
    std::uint8_t byte = 0;
    ASSERT_TRUE(device.ReadByte(&byte));
    EXPECT_EQ(byte, 'd');
    EXPECT_FALSE(device.StepBack(100));
    // A step back past the start of the file fails with invalid parameter.
    EXPECT_EQ(device.GetLastWin32Error(), Code(ERROR_INVALID_PARAMETER));
    device.Rewind();
    count = 8;
    ASSERT_TRUE(device.Read(buffer, &count));
    EXPECT_EQ(count, 8u);
    EXPECT_FALSE(device.ReadByte(&byte));   // nothing left
    // Received bytes count every read, re-reads included, and stepping back subtracts nothing: 5 +
    // 1 + 8 = 14.
    EXPECT_EQ(device.GetStatistics().m_liBytesReceived, 5 + 1 + 8);

    CZRTFileDevice created;
    const std::string fresh = AppFile("fresh.bin");
    // OpenAlways creates a file that is not there yet.
    ASSERT_TRUE(created.OpenAlways(fresh.c_str())) << created.GetLastWin32Error();
    EXPECT_TRUE(created.Write("xyz", 3));
    // A file opened this way takes Write but not WriteByte.
    EXPECT_FALSE(created.WriteByte('x'));
    created.Close();
    EXPECT_EQ(tovtest::ReadFile(fresh), "xyz");
    EXPECT_FALSE(created.Write("xyz", 3));
    // After Close there is no handle, so writing fails with invalid handle.
    EXPECT_EQ(created.GetLastWin32Error(), Code(ERROR_INVALID_HANDLE));
}

TEST_F(ServerFileTransport, RecordingStartsAnEmptyFileHeldAlone) {
    const std::string path = File("rec.raw", "old contents");
    CZRTFileDevice device;
    EXPECT_FALSE(device.IsRecording());
    // With no recording started there is nowhere to record, so RecordBytes fails.
    EXPECT_FALSE(device.RecordBytes("x", 1));
    ASSERT_TRUE(device.StartRecord(path.c_str())) << device.GetLastWin32Error();
    EXPECT_TRUE(device.IsRecording());
    // Another recorder cannot take the file, and does not empty it.
    CZRTFileDevice other;
    ASSERT_TRUE(device.RecordBytes("new", 3));
    EXPECT_FALSE(other.StartRecord(path.c_str()));
    EXPECT_EQ(other.GetLastWin32Error(), Code(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(device.StopRecord());
    EXPECT_FALSE(device.IsRecording());
    // The old contents are gone: StartRecord emptied the file, and the other recorder's failed
    // start left "new" in place.
    EXPECT_EQ(tovtest::ReadFile(path), "new");

    EXPECT_FALSE(device.StartRecord(AppFile("no/such/folder/rec.raw").c_str()));
    // A recording in a folder that does not exist fails with path not found and leaves the
    // transport not recording.
    EXPECT_EQ(device.GetLastWin32Error(), Code(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(device.IsRecording());
}

// ---- Raw recording playback ---------------------------------------------------------

// Plays the file back on a manual clock: 0 at first, 2,252 bytes (0.1 s at 22,528
// bytes a second) after 0.1 s, then the rest. Answers the first fault found.
std::string PlayBack(const std::string& path, const std::vector<std::uint8_t>& expected) {
    ManualClock clock;
    ScopedClock scoped(clock);
    CZRTRecordedRawFile player;
    if (!player.Open(path.c_str()))
        return "open failed with " + std::to_string(player.GetLastWin32Error());
    // Starting at 99 shows whether BytesAvailable really writes 0 rather than leaving the value
    // alone.
    DWORD available = 99;
    std::uint8_t byte = 0;
    if (!player.BytesAvailable(&available) || available != 0)
        return "first call gave " + std::to_string(available);
    // Before the clock moves, even a single-byte read gets nothing.
    if (player.ReadByte(&byte))
        return "a byte came before any time passed";
    clock.Advance(100);
    std::vector<std::uint8_t> played = ReadAvailable(player);
    // 22,528 bytes a second times 0.1 s is 2,252.8; the fraction is dropped, so exactly 2,252
    // bytes may be read.
    if (played.size() != 2252)
        return "after 0.1 s: " + std::to_string(played.size());
    // A further second allows far more than the 7,748 bytes left of a 10,000-byte file, so this
    // read takes the rest.
    clock.Advance(1000);
    std::vector<std::uint8_t> rest = ReadAvailable(player);
    played.insert(played.end(), rest.begin(), rest.end());
    if (played != expected)
        return "played " + std::to_string(played.size()) + " bytes, not the recording";
    // At the end of the file nothing more becomes available, however much time passes.
    if (!player.BytesAvailable(&available) || available != 0)
        return "bytes left after the end";
    return "";
}

TEST_F(ServerFileTransport, ARawRecordingPlaysBackAtItsByteRateAlsoWhenReadOnly) {
    const std::vector<std::uint8_t> bytes = RandomBytes(10000);
    const std::string path = File("session.RAW", AsText(bytes));
    EXPECT_EQ(PlayBack(path, bytes), "");

    // A recording the user may only read: root may write any file, so the child
    // drops to an unprivileged user to see what a user sees.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folders must be searchable by others, or the unprivileged child could not reach the file
    // at all.
    ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(AppFolder().c_str(), 0755), 0);
    const pid_t child = tovtest::ForkChild([&] {
        // The group is changed first, because once the user is no longer root the process may not
        // change its group. Exit code 2 means the drop failed and 1 means playback failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        return PlayBack(path, bytes).empty() ? 0 : 1;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);
}

TEST_F(ServerFileTransport, PlaybackFollowsTheRateItIsGiven) {
    ManualClock clock;
    ScopedClock scoped(clock);
    const std::string path = File("slow.raw", AsText(RandomBytes(500)));
    CZRTRecordedRawFile player;
    ASSERT_TRUE(player.Open(path.c_str()));
    // At 100 bytes a second, 1.5 s allows 150 bytes.
    player.SetPlaybackRate(100.0);
    DWORD available = 0;
    // The first query comes before the clock moves, as in PlayBack.
    ASSERT_TRUE(player.BytesAvailable(&available));
    clock.Advance(1500);
    std::uint8_t buffer[500];
    DWORD count = 500;   // asks for more than the rate allows
    ASSERT_TRUE(player.Read(buffer, &count));
    EXPECT_EQ(count, 150u);
    clock.Advance(10000);
    ASSERT_TRUE(player.BytesAvailable(&available));
    // Another 10 s would allow 1,150 bytes in all, but only 500 - 150 = 350 are left in the file.
    EXPECT_EQ(available, 350u);   // the file's end bounds it
    player.Close();
    count = 10;
    EXPECT_FALSE(player.Read(buffer, &count));
    // A closed player reads nothing and sets the count to 0.
    EXPECT_EQ(count, 0u);
}

// ---- Serial ports --------------------------------------------------------------------

class ServerSerialTransport : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        ASSERT_TRUE(m_pty.IsOpen());
        // MapCommPort points port 3 at the pseudo-terminal's slave side, so opening "COM3" opens
        // the terminal the test writes into.
        ASSERT_TRUE(MapCommPort(3, m_pty.SlavePath()));
    }

    // Sends the bytes from the device's side while the transport reads what it
    // reports queued, as the encoder's worker does; what was read.
    std::vector<std::uint8_t> Pump(CCommDev& port, const std::vector<std::uint8_t>& bytes) {
        // The writer runs on its own thread so a full terminal buffer cannot block the reads that
        // drain it. It captures bytes by reference, so it is joined before returning.
        std::thread device([&] { EXPECT_TRUE(m_pty.Write(bytes)); });
        std::vector<std::uint8_t> read;
        tovtest::PollUntil([&] {
            const std::vector<std::uint8_t> part = ReadAvailable(port);
            read.insert(read.end(), part.begin(), part.end());
            // Polling stops once at least as many bytes arrived as were sent; a surplus would then
            // fail the caller's comparison.
            return read.size() >= bytes.size();
        });
        device.join();
        return read;
    }

    CPseudoTerminal m_pty;
};

TEST_F(ServerSerialTransport, AVarnelPortRecordsExactlyWhatItReads) {
    const std::vector<std::uint8_t> bytes = RandomBytes(10000);
    const std::string recording = AppFile("session.RAW");
    // Each case opens a fresh port: one records to a file that can be created, and one records to
    // a folder that does not exist.
    const struct { std::string path; bool records; DWORD error; } cases[] = {
        {recording, true, 0},
        // The recording fails with its reason; the connection goes on.
        {AppFile("missing/session.RAW"), false, Code(ERROR_PATH_NOT_FOUND)},
    };
    for (const auto& c : cases) {
        CZRTVarnelPort port;
        ASSERT_TRUE(port.Open("COM3")) << port.GetLastWin32Error();
        EXPECT_EQ(port.GetDeviceName(), "COM3");
        EXPECT_STREQ(port.GetConnectionPrefix(), "COM");
        EXPECT_EQ(port.StartRecord(c.path.c_str()), c.records) << c.path;
        EXPECT_EQ(port.IsRecording(), c.records);
        if (!c.records) {
            EXPECT_EQ(port.GetLastWin32Error(), c.error);
        }
        // A recording that failed to start does not stop the port reading every byte sent.
        EXPECT_EQ(Pump(port, bytes), bytes) << c.path;
        EXPECT_EQ(port.GetStatistics().m_liBytesReceived, 10000);
        EXPECT_TRUE(port.Close());
        EXPECT_FALSE(port.IsRecording());   // closing ends the recording
    }
    // Only the first case wrote the file, and it holds exactly the bytes read, so it also plays
    // back at the raw byte rate.
    EXPECT_EQ(tovtest::ReadFile(recording), AsText(bytes));
    EXPECT_EQ(PlayBack(recording, bytes), "");
}

TEST_F(ServerSerialTransport, AHeldPortIsTriedThirteenTimesAndAMissingOneOnce) {
    ASSERT_TRUE(MapCommPort(4, AppFile("no-such-device")));
    CommHandle held = INVALID_COMM_HANDLE;
    // Holding COM3 through a second handle makes the transport's own opens fail as if another
    // program had the port.
    ASSERT_TRUE(OpenCommPort("COM3", &held));
    // The probe fails both for the held port and for the name mapped to a missing file.
    EXPECT_FALSE(ProbeSerialPort("COM3"));
    EXPECT_FALSE(ProbeSerialPort("COM4"));

    int attempts = 0;
    // Wraps the terminal opener to count attempts; the previous opener is kept so it can be put
    // back after the cases.
    CommPortOpener previous = SetCommPortOpener([&](int number, std::shared_ptr<ISerialPort>* port) {
        ++attempts;
        return OpenTerminalCommPort(number, port);
    });
    const struct { const char* name; DWORD error; int attempts; std::int64_t sleptMs; } cases[] = {
        {"COM3", Code(ERROR_ACCESS_DENIED), 13, 12 * 20},
        {"com4", Code(ERROR_FILE_NOT_FOUND), 1, 0},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        ScopedClock scoped(clock);
        attempts = 0;
        CZRTVarnelPort port;
        EXPECT_FALSE(port.Open(c.name));
        EXPECT_EQ(port.GetLastWin32Error(), c.error) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(clock.SleptMs(), c.sleptMs) << c.name;
        // A failed open leaves no handle behind.
        EXPECT_EQ(port.GetDeviceHandle(), kNoHandle);
    }
    SetCommPortOpener(previous);

    ASSERT_TRUE(CloseCommPort(held));
    // Once the other handle is closed the probe succeeds, and because it closes what it opened,
    // the next Open finds the port free.
    EXPECT_TRUE(ProbeSerialPort("COM3"));
    CZRTVarnelPort port;
    EXPECT_TRUE(port.Open("COM3"));   // the probe let go of it
}

TEST_F(ServerSerialTransport, TheVarnelLineIs19200EightNoneOneWithDtrOnAndRtsOff) {
    CFakeCommPorts ports;
    // Port 7 exists only as a fake, so the line settings the transport applies can be read back
    // directly.
    auto fake = ports.Add(7);
    CZRTVarnelPort port;
    ASSERT_TRUE(port.Open("COM7")) << port.GetLastWin32Error();
    const DCB state = fake->State();
    EXPECT_EQ(state.BaudRate, 19200u);
    EXPECT_EQ(state.ByteSize, 8u);
    EXPECT_EQ(state.Parity, NOPARITY);
    EXPECT_EQ(state.StopBits, ONESTOPBIT);
    EXPECT_TRUE(fake->Dtr());
    EXPECT_FALSE(fake->Rts());
    // A read waits at most 500 ms in total.
    EXPECT_EQ(fake->Timeouts().ReadTotalTimeoutConstant, 500u);
    EXPECT_EQ(fake->Mask(), 0u);   // kept until asked for
    ASSERT_TRUE(port.ApplyEventMask());
    // ApplyEventMask sets the receive, transmit-empty, CTS, DSR, break and error events all at
    // once.
    EXPECT_EQ(fake->Mask(), EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_BREAK | EV_ERR);

    ASSERT_TRUE(port.SetBreak());
    EXPECT_TRUE(fake->Break());
    ASSERT_TRUE(port.ClearBreak());
    EXPECT_FALSE(fake->Break());
    ASSERT_TRUE(port.Write("\x10\x20", 2));
    ASSERT_TRUE(port.WriteByte(0x30));
    // Write and WriteByte reach the line in the order they were called.
    EXPECT_EQ(fake->Transmitted(), (std::vector<std::uint8_t>{0x10, 0x20, 0x30}));

    fake->Feed({0x41, 0x42});
    std::uint8_t byte = 0;
    ASSERT_TRUE(port.ReadByte(&byte));
    EXPECT_EQ(byte, 0x41);
    ASSERT_TRUE(port.Purge());
    // Purge throws away the second fed byte, which had not been read yet.
    EXPECT_FALSE(port.ReadByte(&byte));   // purged
    // Opening a port that is already open fails and leaves the existing connection open.
    EXPECT_FALSE(port.Open("COM7"));      // already open: the port stays
    EXPECT_TRUE(fake->IsOpen());
    ASSERT_TRUE(port.Close());
    EXPECT_FALSE(fake->IsOpen());

    // A line that cannot be set up is not left open; the reason is kept.
    fake->FailOn("SetCommState", Code(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(port.Open("COM7"));
    EXPECT_EQ(port.GetLastWin32Error(), Code(ERROR_INVALID_PARAMETER));
    // The half-open port is closed again, and the stored error is the one SetCommState failed
    // with.
    EXPECT_FALSE(fake->IsOpen());
    EXPECT_EQ(port.GetDeviceHandle(), kNoHandle);
}

TEST_F(ServerSerialTransport, ABaudRateChangeReachesTheTerminal) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting; another descriptor of the same terminal sees its settings.
    const int observer = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    CZRTVarnelPort port;
    ASSERT_TRUE(port.Open("COM3")) << port.GetLastWin32Error();
    termios t{};
    ASSERT_EQ(::tcgetattr(observer, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    ASSERT_TRUE(port.SetBaudRate(38400));
    ASSERT_EQ(::tcgetattr(observer, &t), 0);
    // A baud rate change sets both the input and the output speed of the terminal.
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
    DCB kept{};
    port.GetState(&kept);
    EXPECT_EQ(kept.BaudRate, 38400u);
    // The rest of the line state stays as it was, and only the rate changed.
    EXPECT_EQ(kept.fDtrControl, DTR_CONTROL_HANDSHAKE);   // the rest of the line kept
    // 12345 is not a rate the terminal supports, so the change is refused with invalid parameter.
    EXPECT_FALSE(port.SetBaudRate(12345));
    EXPECT_EQ(port.GetLastWin32Error(), Code(ERROR_INVALID_PARAMETER));
    ::close(observer);
}

TEST_F(ServerSerialTransport, ADeviceThatGoesAwayAbortsReadsAndQueueCounts) {
    CZRTVarnelPort port;
    ASSERT_TRUE(port.Open("COM3")) << port.GetLastWin32Error();
    DWORD count = 0;
    ASSERT_TRUE(port.BytesAvailable(&count));
    EXPECT_EQ(count, 0u);
    // Closing the pseudo-terminal removes the device from under the open port.
    m_pty.Close();
    EXPECT_FALSE(port.BytesAvailable(&count));
    // Queue counts and reads then fail with operation aborted, and the read reports no bytes.
    EXPECT_EQ(port.GetLastWin32Error(), Code(ERROR_OPERATION_ABORTED));
    std::uint8_t buffer[8];
    count = sizeof(buffer);
    EXPECT_FALSE(port.Read(buffer, &count));
    EXPECT_EQ(port.GetLastWin32Error(), Code(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(count, 0u);
    // The encoder closes and reopens by the stored name.
    EXPECT_TRUE(port.Close());
    // Close still succeeds after the device went away, and the name stays available for a reopen.
    EXPECT_EQ(port.GetDeviceName(), "COM3");
}

}  // namespace
