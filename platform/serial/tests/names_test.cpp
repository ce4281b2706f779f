// Port names, the resolver from port numbers to devices, and the mode text of
// BuildCommDCB.
#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(CommPortName, ParsesBothSpellingsAndRejectsTheRest) {
    const struct { const char* name; int number; } cases[] = {
        {"COM1", 1},       {"com12", 12},     {"Com3", 3},      {"\\\\.\\COM3", 3},
        {"\\\\.\\com99", 99}, {"COM256", 256}, {"COM257", 0},   {"COM0", 0},
        {"COM01", 0},      {"COM", 0},        {"COM1x", 0},     {"COM-1", 0},
        {" COM1", 0},      {"LPT1", 0},       {"\\\\?\\COM1", 0}, {"", 0},
        {"COM99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommPortName(c.name), c.number) << c.name;
    EXPECT_EQ(ParseCommPortName(nullptr), 0);
}

class CommPortResolver : public tovtest::TovricTest {};

TEST_F(CommPortResolver, DefaultsToTheBuiltInPortDevice) {
    EXPECT_EQ(ResolveCommPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ResolveCommPortDevice(99), "/dev/ttyS98");
    EXPECT_EQ(ResolveCommPortDevice(0), "");
    EXPECT_EQ(ResolveCommPortDevice(257), "");
}

TEST_F(CommPortResolver, AProcessMappingWinsOverTheIniOneWhichWinsOverTheBuiltInPort) {
    tovtest::WriteFile(GetIniFilePath(), "[serialports]\r\ncom3 = /dev/ttyUSB0 \r\n");
    EXPECT_EQ(ResolveCommPortDevice(3), "/dev/ttyUSB0");
    EXPECT_EQ(ResolveCommPortDevice(4), "/dev/ttyS3");

    ASSERT_TRUE(MapCommPort(4, "/dev/pts/7"));
    ASSERT_TRUE(MapCommPort(3, "/dev/ttyACM1"));
    EXPECT_EQ(ResolveCommPortDevice(4), "/dev/pts/7");
    EXPECT_EQ(ResolveCommPortDevice(3), "/dev/ttyACM1");
    ASSERT_TRUE(MapCommPort(3, ""));
    ASSERT_TRUE(MapCommPort(4, ""));
    EXPECT_EQ(ResolveCommPortDevice(3), "/dev/ttyUSB0") << "the ini file is the user's: no process changes it";
    EXPECT_EQ(ResolveCommPortDevice(4), "/dev/ttyS3");
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), "[serialports]\r\ncom3 = /dev/ttyUSB0 \r\n");
    EXPECT_FALSE(MapCommPort(0, "/dev/pts/1"));
}

// A process that maps a port and is then killed before it can take the mapping
// back, as a simulator ended with kill -9: its mapping no longer counts, neither
// while the dead process waits to be reaped nor after.
TEST_F(CommPortResolver, TheMappingOfAProcessKilledHardIsPassedOver) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char mapped = MapCommPort(2, "/dev/pts/9") ? 1 : 0;
        if (::write(ready[1], &mapped, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char mapped = 0;
    ASSERT_EQ(::read(ready[0], &mapped, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(mapped, 1);
    EXPECT_EQ(ResolveCommPortDevice(2), "/dev/pts/9");
    ::kill(child, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);   // dead, not reaped
    EXPECT_EQ(ResolveCommPortDevice(2), "/dev/ttyS1");
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(ResolveCommPortDevice(2), "/dev/ttyS1");

    // Nor does a mapping another process cannot take back disappear when this
    // one takes back its own.
    EXPECT_TRUE(MapCommPort(2, ""));
    EXPECT_EQ(ResolveCommPortDevice(2), "/dev/ttyS1");
}

// Lines that a simulator of older builds left in the ini file: pseudo-terminals
// are numbered afresh as they come, so such a line names nobody's in particular.
TEST_F(CommPortResolver, AnIniMappingToAPseudoTerminalIsPassedOver) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    const std::string link = AppFile("line");
    ASSERT_EQ(::symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    tovtest::WriteFile(GetIniFilePath(),
                       "[SerialPorts]\r\nCOM1=/dev/pts/0\r\nCOM2=" + pty.SlavePath() + "\r\nCOM3=" + link + "\r\n");
    EXPECT_EQ(ResolveCommPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ResolveCommPortDevice(2), "/dev/ttyS1");
    EXPECT_EQ(ResolveCommPortDevice(3), "/dev/ttyS2");
}

TEST(CommModeText, BuildsTheSettingsBlock) {
    const struct { const char* text; DWORD baud; int parity; int bits; int stop; } good[] = {
        {"19200,n,8,1", 19200, NOPARITY, 8, ONESTOPBIT},
        {"38400,E,7,2", 38400, EVENPARITY, 7, TWOSTOPBITS},
        {"9600, o ,5,1.5", 9600, ODDPARITY, 5, ONE5STOPBITS},
        {"1200,m,6,1", 1200, MARKPARITY, 6, ONESTOPBIT},
        {"300,s,8,2", 300, SPACEPARITY, 8, TWOSTOPBITS},
    };
    for (const auto& c : good) {
        DCB dcb{};
        dcb.XonLim = 77;   // fields the text does not speak of stay as they were
        ASSERT_TRUE(BuildCommDCB(c.text, &dcb)) << c.text;
        EXPECT_EQ(GetLastCommError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
        EXPECT_EQ(dcb.BaudRate, c.baud) << c.text;
        EXPECT_EQ(dcb.Parity, c.parity) << c.text;
        EXPECT_EQ(dcb.fParity, c.parity != NOPARITY ? 1u : 0u) << c.text;
        EXPECT_EQ(dcb.ByteSize, c.bits) << c.text;
        EXPECT_EQ(dcb.StopBits, c.stop) << c.text;
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
        EXPECT_EQ(dcb.fOutX, 0u);
        EXPECT_EQ(dcb.XonLim, 77);
    }
    const char* bad[] = {"19200,x,8,1", "19200,n,9,1", "19200,n,4,1", "19200,n,8",
                         "19200,n,8,1,1", "abc,n,8,1", "0,n,8,1", "", "19200,n,8,3"};
    for (const char* text : bad) {
        DCB dcb{};
        EXPECT_FALSE(BuildCommDCB(text, &dcb)) << text;
        EXPECT_EQ(GetLastCommError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << text;
    }
    EXPECT_FALSE(BuildCommDCB(nullptr, nullptr));
}

}  // namespace
