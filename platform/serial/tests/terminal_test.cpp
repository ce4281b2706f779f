// Terminal ports over pseudo-terminals: raw bytes both ways, exclusive opening,
// reads that never wait, purging, modem calls a pseudo-terminal lacks, a line
// that hangs up, and the handle rules of the port calls.
#include "platform/base/Result.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "platform/serial/TerminalPort.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

class TerminalPortTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        ASSERT_TRUE(m_pty.IsOpen());
        ASSERT_TRUE(MapCommPort(5, m_pty.SlavePath()));
    }
    void TearDown() override {
        if (m_handle != INVALID_COMM_HANDLE)
            CloseCommPort(m_handle);
        tovtest::TovricTest::TearDown();
    }

    void Open() { ASSERT_TRUE(OpenCommPort("COM5", &m_handle)) << GetLastCommError(); }

    // Reads until `count` bytes have come (or a bound only a hang reaches): the pair
    // hands bytes over asynchronously.
    std::vector<std::uint8_t> ReadBytes(std::size_t count) {
        std::vector<std::uint8_t> bytes;
        tovtest::PollUntil([&] {
            std::uint8_t buffer[512];
            DWORD got = 0;
            EXPECT_TRUE(ReadComm(m_handle, buffer, sizeof(buffer), &got));
            bytes.insert(bytes.end(), buffer, buffer + got);
            return bytes.size() >= count;
        });
        return bytes;
    }

    CPseudoTerminal m_pty;
    CommHandle m_handle = INVALID_COMM_HANDLE;
};

TEST_F(TerminalPortTest, EveryByteValuePassesUnchangedBothWays) {
    Open();
    DCB dcb{};
    ASSERT_TRUE(BuildCommDCB("19200,n,8,1", &dcb));
    ASSERT_TRUE(SetCommState(m_handle, &dcb));

    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(m_pty.Write(all));
    EXPECT_EQ(ReadBytes(all.size()), all);

    for (std::uint8_t byte : all)
        ASSERT_TRUE(TransmitCommChar(m_handle, static_cast<char>(byte))) << int(byte);
    std::vector<std::uint8_t> sent;
    tovtest::PollUntil([&] {
        const std::vector<std::uint8_t> part = m_pty.Read(512, 10);
        sent.insert(sent.end(), part.begin(), part.end());
        return sent.size() >= all.size();
    });
    EXPECT_EQ(sent, all);
}

TEST_F(TerminalPortTest, IsHeldExclusivelyUntilClosed) {
    Open();
    CommHandle second = 0;
    EXPECT_FALSE(OpenCommPort("\\\\.\\COM5", &second));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_ACCESS_DENIED));
    EXPECT_EQ(second, INVALID_COMM_HANDLE);

    // Another process is refused too, even when it runs as root.
    pid_t child = tovtest::ForkChild([] {
        CommHandle h = INVALID_COMM_HANDLE;
        if (OpenCommPort("COM5", &h))
            return 1;
        return GetLastCommError() == Code(ERROR_ACCESS_DENIED) ? 0 : 2;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);

    ASSERT_TRUE(CloseCommPort(m_handle));
    CommHandle old = m_handle;
    m_handle = INVALID_COMM_HANDLE;
    Open();
    EXPECT_NE(m_handle, old);   // handles are not handed out twice
}

TEST_F(TerminalPortTest, AppliesTheLineSettings) {
    // The settings belong to the terminal, so a descriptor opened beforehand sees them.
    int observer = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    Open();
    DCB dcb{};
    ASSERT_TRUE(BuildCommDCB("38400,n,8,2", &dcb));
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    termios t{};
    ASSERT_EQ(::tcgetattr(observer, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
    // A pseudo-terminal keeps 8 data bits without parity whatever it is told.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    ::close(observer);

    const struct { DWORD baud; std::uint8_t bits; std::uint8_t parity; std::uint8_t stop; } bad[] = {
        {12345, 8, NOPARITY, ONESTOPBIT}, {19200, 9, NOPARITY, ONESTOPBIT},
        {19200, 8, 5, ONESTOPBIT}, {19200, 8, NOPARITY, 3}};
    for (const auto& c : bad) {
        DCB wrong = dcb;
        wrong.BaudRate = c.baud;
        wrong.ByteSize = c.bits;
        wrong.Parity = c.parity;
        wrong.StopBits = c.stop;
        EXPECT_FALSE(SetCommState(m_handle, &wrong)) << c.baud;
        EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(TerminalPortTest, ReadsReturnAtOnceAndPurgeDropsWhatArrived) {
    Open();
    std::uint8_t buffer[64];
    DWORD got = 99;
    // Nothing is sent before this read returns: one that waited for bytes would hang.
    ASSERT_TRUE(ReadComm(m_handle, buffer, sizeof(buffer), &got));
    EXPECT_EQ(got, 0u);

    ASSERT_TRUE(m_pty.Write({1, 2, 3, 4, 5}));
    COMSTAT status{};
    DWORD errors = 99;
    tovtest::PollUntil([&] { return !ClearCommError(m_handle, &errors, &status) || status.cbInQue >= 5; });
    ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(status.cbInQue, 5u);
    EXPECT_EQ(errors, 0u);   // a pseudo-terminal keeps no error counters

    ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR));
    ASSERT_TRUE(ReadComm(m_handle, buffer, sizeof(buffer), &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(PurgeComm(m_handle, 0x10));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_PARAMETER));
}

TEST_F(TerminalPortTest, ModemCallsWithoutModemLinesSucceed) {
    Open();
    for (DWORD function : {SETDTR, CLRRTS, CLRDTR, SETRTS, SETBREAK, CLRBREAK, RESETDEV})
        EXPECT_TRUE(EscapeCommFunction(m_handle, function)) << function;
    EXPECT_TRUE(SetCommBreak(m_handle));
    EXPECT_TRUE(ClearCommBreak(m_handle));
    EXPECT_FALSE(EscapeCommFunction(m_handle, 99));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_PARAMETER));

    DWORD mask = 0;
    ASSERT_TRUE(SetCommMask(m_handle, EV_BREAK | EV_ERR));
    ASSERT_TRUE(GetCommMask(m_handle, &mask));
    EXPECT_EQ(mask, EV_BREAK | EV_ERR);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    EXPECT_TRUE(SetCommTimeouts(m_handle, &timeouts));
}

TEST_F(TerminalPortTest, AHungUpLineFailsReads) {
    Open();
    m_pty.Close();
    std::uint8_t buffer[16];
    DWORD got = 0;
    EXPECT_FALSE(ReadComm(m_handle, buffer, sizeof(buffer), &got));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_READ_FAULT));
    EXPECT_EQ(got, 0u);
    // The queue count too: a device that went away has no queue.
    COMSTAT status{};
    DWORD errors = 0;
    EXPECT_FALSE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_READ_FAULT));
    EXPECT_EQ(status.cbInQue, 0u);
}

TEST_F(TerminalPortTest, WritesManyBytesAtOnce) {
    Open();
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    DWORD written = 0;
    ASSERT_TRUE(WriteComm(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    std::vector<std::uint8_t> sent;
    tovtest::PollUntil([&] {
        const std::vector<std::uint8_t> part = m_pty.Read(512, 10);
        sent.insert(sent.end(), part.begin(), part.end());
        return sent.size() >= bytes.size();
    });
    EXPECT_EQ(sent, bytes);
    EXPECT_FALSE(WriteComm(m_handle, nullptr, 3, &written));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_PARAMETER));
}

// Nothing but a serial line or a pseudo-terminal is opened: not a file, a FIFO or
// a device that is no terminal, and not the terminals of the kernel itself (the
// controlling terminal, a console, the pseudo-terminal master, which would make a
// terminal of its own).
TEST_F(TerminalPortTest, NamesThatAreNoSerialLineAreNotFound) {
    tovtest::TempDir dir;
    tovtest::WriteFile(dir.File("plain"), "x");
    std::string plain = dir.File("plain");
    std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CommHandle h = INVALID_COMM_HANDLE;
    for (const char* device : {plain.c_str(), fifo.c_str(), "/dev/null", "/dev/zero", "/dev/tty", "/dev/console",
                               "/dev/tty1", "/dev/ptmx", "/no/such/device"}) {
        ASSERT_TRUE(MapCommPort(6, device));
        EXPECT_FALSE(OpenCommPort("COM6", &h)) << device;
        EXPECT_EQ(GetLastCommError(), Code(ERROR_FILE_NOT_FOUND)) << device;
    }
    EXPECT_FALSE(OpenCommPort("LPT1", &h));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_FILE_NOT_FOUND));
}

// Another user's terminal is refused before it is opened, whoever runs the
// program (root included): it may be someone's shell.
TEST_F(TerminalPortTest, AnotherUsersPseudoTerminalIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a pseudo-terminal to another user";
    constexpr uid_t kOtherUser = 4242;
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    CommHandle h = INVALID_COMM_HANDLE;
    EXPECT_FALSE(OpenCommPort("COM5", &h));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_ACCESS_DENIED));

    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    Open();
}

TEST_F(TerminalPortTest, UnknownAndClosedHandlesAreRefused) {
    Open();
    ASSERT_TRUE(CloseCommPort(m_handle));
    CommHandle closed = m_handle;
    m_handle = INVALID_COMM_HANDLE;
    DWORD value = 0;
    std::uint8_t byte = 0;
    for (CommHandle h : {closed, INVALID_COMM_HANDLE, CommHandle{424242}}) {
        EXPECT_FALSE(GetCommMask(h, &value));
        EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ReadComm(h, &byte, 1, &value));
        EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseCommPort(h));
        EXPECT_EQ(GetLastCommError(), Code(ERROR_INVALID_HANDLE));
    }
}

}  // namespace
