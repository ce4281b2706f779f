// The recording fake port and the opener that hands fakes out by port number.
#include "platform/base/Result.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/FakeSerialPort.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Gives a Win32 error constant the DWORD type that GetLastCommError returns, so EXPECT_EQ compares
// values of one type.
constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

using Calls = std::vector<std::string>;

class FakePortTest : public tovtest::TovricTest {};

TEST_F(FakePortTest, RecordsEveryCallAndKeepsTheLineState) {
    CFakeCommPorts ports;
    // Registers a fake for port number 2, so the OpenCommPort("COM2") below gets this fake rather
    // than a device.
    auto fake = ports.Add(2);
    CommHandle h = INVALID_COMM_HANDLE;
    ASSERT_TRUE(OpenCommPort("COM2", &h));
    EXPECT_TRUE(fake->IsOpen());

    DCB dcb{};
    ASSERT_TRUE(BuildCommDCB("38400,n,8,1", &dcb));
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    DWORD errors = 0;
    ASSERT_TRUE(SetCommState(h, &dcb));
    ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
    ASSERT_TRUE(EscapeCommFunction(h, SETDTR));
    ASSERT_TRUE(EscapeCommFunction(h, CLRRTS));
    ASSERT_TRUE(SetCommBreak(h));
    ASSERT_TRUE(SetCommMask(h, 0xC0));
    ASSERT_TRUE(ClearCommError(h, &errors, nullptr));
    ASSERT_TRUE(PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR));
    ASSERT_TRUE(TransmitCommChar(h, static_cast<char>(0xB0)));
    // Each call is recorded by its API name, in order, with its argument. SetCommBreak shows up as
    // EscapeCommFunction SETBREAK, and the PurgeComm flags are joined with "|".
    EXPECT_EQ(fake->Calls(), (Calls{"SetCommState 38400,N,8,1", "SetCommTimeouts",
                                    "EscapeCommFunction SETDTR", "EscapeCommFunction CLRRTS",
                                    "EscapeCommFunction SETBREAK", "SetCommMask 0xC0",
                                    "ClearCommError", "PurgeComm RXABORT|RXCLEAR",
                                    "TransmitCommChar 0xB0"}));
    EXPECT_TRUE(fake->Dtr());
    EXPECT_FALSE(fake->Rts());
    EXPECT_TRUE(fake->Break());
    EXPECT_EQ(fake->Mask(), 0xC0u);
    EXPECT_EQ(fake->State().BaudRate, 38400u);
    EXPECT_EQ(fake->Timeouts().ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(fake->Transmitted(), std::vector<std::uint8_t>{0xB0});

    ASSERT_TRUE(CloseCommPort(h));
    EXPECT_FALSE(fake->IsOpen());
    // Closing the port also drops DTR, even though it was raised above.
    EXPECT_FALSE(fake->Dtr());
}

TEST_F(FakePortTest, SettingsSetTheModemLinesTheirControlsAskFor) {
    CFakeCommPorts ports;
    auto fake = ports.Add(4);
    CommHandle h = INVALID_COMM_HANDLE;
    ASSERT_TRUE(OpenCommPort("COM4", &h));
    // With no handshake to run, the handshake modes hold both lines on, and RTS toggle leaves RTS
    // off between sends.
    const struct { DWORD dtrControl, rtsControl; bool dtr, rts; } cases[] = {
        {DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, true, true},
        {DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, false, false},
        {DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE, true, true},   // no handshake: held on
        {DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, false, false},      // idle between sends
    };
    for (const auto& c : cases) {
        DCB dcb{};
        ASSERT_TRUE(BuildCommDCB("19200,n,8,1", &dcb));
        dcb.fDtrControl = c.dtrControl;
        dcb.fRtsControl = c.rtsControl;
        ASSERT_TRUE(SetCommState(h, &dcb));
        EXPECT_EQ(fake->Dtr(), c.dtr) << c.dtrControl;
        EXPECT_EQ(fake->Rts(), c.rts) << c.rtsControl;
    }
    DWORD written = 0;
    // The fake takes all three bytes at once and logs the write as "WriteFile 3".
    ASSERT_TRUE(WriteComm(h, "\x01\x02\x03", 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(fake->Transmitted(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(fake->Calls().back(), "WriteFile 3");
    ASSERT_TRUE(CloseCommPort(h));
}

TEST_F(FakePortTest, ServesBytesLineErrorsAndFailures) {
    CFakeCommPorts ports;
    auto fake = ports.Add(7);
    CommHandle h = INVALID_COMM_HANDLE;
    ASSERT_TRUE(OpenCommPort("COM7", &h));

    fake->Feed({1, 2, 3, 4, 5, 6, 7});
    // Caps every read at 3 bytes whatever the buffer size, so the first read gets 1..3 and the
    // 2-byte read gets 4 and 5. Bytes 6 and 7 stay queued, which gives the cbInQue of 2 checked
    // below.
    fake->SetReadLimit(3);
    std::uint8_t buffer[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadComm(h, buffer, sizeof(buffer), &got));
    EXPECT_EQ(got, 3u);
    ASSERT_TRUE(ReadComm(h, buffer, 2, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 4);

    COMSTAT status{};
    DWORD errors = 0;
    // Injected errors add up as CE_* bits until the next ClearCommError reports them.
    fake->InjectLineErrors(CE_FRAME);
    fake->InjectLineErrors(CE_BREAK);
    ASSERT_TRUE(ClearCommError(h, &errors, &status));
    EXPECT_EQ(errors, CE_FRAME | CE_BREAK);
    EXPECT_EQ(status.cbInQue, 2u);
    ASSERT_TRUE(ClearCommError(h, &errors, &status));
    EXPECT_EQ(errors, 0u);   // reported once, then forgotten

    // Matched as a prefix of the recorded call: CLRDTR and ClearCommBreak (CLRBREAK) fail with 31,
    // while SETDTR still succeeds.
    fake->FailOn("EscapeCommFunction CLR", 31);
    EXPECT_TRUE(EscapeCommFunction(h, SETDTR));
    EXPECT_FALSE(EscapeCommFunction(h, CLRDTR));
    EXPECT_EQ(GetLastCommError(), 31u);
    EXPECT_FALSE(ClearCommBreak(h));
    fake->FailOn("ReadFile", Code(ERROR_READ_FAULT));
    EXPECT_FALSE(ReadComm(h, buffer, sizeof(buffer), &got));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_READ_FAULT));
    fake->ClearFailures();
    EXPECT_TRUE(ClearCommBreak(h));

    // Drops the two bytes still queued from the feed above.
    ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR));
    EXPECT_EQ(fake->Pending(), 0u);
    fake->FailOn("Close", 15);
    EXPECT_FALSE(CloseCommPort(h));
    EXPECT_FALSE(fake->IsOpen());   // a close that reports failure still closes
    // Once closed, the handle is no longer valid, so later calls on it fail.
    EXPECT_FALSE(GetCommMask(h, &errors));
}

TEST_F(FakePortTest, OpensLikeAnExclusivePort) {
    CFakeCommPorts ports;
    auto fake = ports.Add(3);
    CommHandle first = INVALID_COMM_HANDLE;
    CommHandle second = INVALID_COMM_HANDLE;
    ASSERT_TRUE(OpenCommPort("COM3", &first));
    // The fake takes one opener at a time; a second open while the first holds it is refused as
    // access denied.
    EXPECT_FALSE(OpenCommPort("COM3", &second));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseCommPort(first));
    // Makes every following open fail with this code until it is reset to ERROR_SUCCESS.
    fake->SetOpenError(Code(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(OpenCommPort("COM3", &second));
    EXPECT_EQ(GetLastCommError(), Code(ERROR_FILE_NOT_FOUND));
    fake->SetOpenError(ERROR_SUCCESS);
    ASSERT_TRUE(OpenCommPort("COM3", &second));
    // Only the two successful opens are counted; the refused and failed ones are not.
    EXPECT_EQ(fake->OpenCount(), 2);
    CloseCommPort(second);
}

TEST_F(FakePortTest, OtherNumbersAndLaterOpensReachTheTerminals) {
    CPseudoTerminal pty;
    // Maps port 9 to the pseudo-terminal's slave, so a COM9 open that no fake set serves opens
    // that terminal.
    ASSERT_TRUE(MapCommPort(9, pty.SlavePath()));
    CommHandle h = INVALID_COMM_HANDLE;
    {
        CFakeCommPorts outer;
        auto outerFake = outer.Add(4);
        {
            CFakeCommPorts inner;
            inner.Add(8);
            // A number the inner set holds no fake for falls through to the next set out.
            ASSERT_TRUE(OpenCommPort("COM4", &h));   // passed on to the outer set
            EXPECT_TRUE(outerFake->IsOpen());
            CloseCommPort(h);
            ASSERT_TRUE(OpenCommPort("COM9", &h));   // and on to the terminal
            CloseCommPort(h);
        }
        EXPECT_FALSE(OpenCommPort("COM8", &h));   // the inner set is gone
    }
    // With both fake sets gone, COM9 still reaches the terminal through the mapping.
    ASSERT_TRUE(OpenCommPort("COM9", &h));
    CloseCommPort(h);
}

}  // namespace
