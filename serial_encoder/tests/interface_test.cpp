// The interface box over recording fake ports: the control bytes of tone and
// switch, the Varnel box's break, failures while sending, the state records, the
// queries without a connection, and what opening and closing tell the box.
#include "platform/base/Clock.h"
#include "platform/serial/FakeSerialPort.h"
#include "serial_encoder/tests/OstlinkFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace ostlink_test;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// Tests the interface box on fake ports whose transmitted bytes and calls are recorded, with waits
// going to the fixture's manual clock (m_manual).
class InterfaceBox : public OstlinkClockFixture {
protected:
    // m_sent starts after InitComm's own bytes, so the first Sent() returns only what later calls
    // transmit.
    CommChannelInfo* Open(int com, int encoderType, int interfaceType) {
        m_fake = m_ports.Add(com);
        CommChannelInfo* info = NewRecord(com, encoderType, interfaceType);
        EXPECT_EQ(InitComm(info), 0);
        m_sent = m_fake->Transmitted().size();
        return info;
    }

    // The bytes sent to the box since the last call.
    Bytes Sent() {
        // The m_sent offset moves to the end on every call, so each Sent() returns only the bytes
        // written since the previous one.
        Bytes all = m_fake->Transmitted();
        Bytes fresh(all.begin() + static_cast<long>(m_sent), all.end());
        m_sent = all.size();
        return fresh;
    }

    // One call under test: a label for failures, the call itself, its expected result and the
    // exact bytes it should send.
    struct Step {
        const char* what;
        std::function<int()> call;
        int result;
        Bytes bytes;
    };
    // Besides the result and the bytes, Run checks the clock: a step that sends nothing must not
    // sleep, and two bytes cost 4 ms.
    void Run(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            std::int64_t slept = m_manual.SleptMs();
            EXPECT_EQ(step.call(), step.result) << step.what;
            EXPECT_EQ(Sent(), step.bytes) << step.what;
            // Every byte waits 2 ms behind the one before.
            EXPECT_EQ(m_manual.SleptMs() - slept, 2 * static_cast<std::int64_t>(step.bytes.size())) << step.what;
        }
    }

    // Each test adds the ports it needs; m_fake is the port opened last.
    CFakeCommPorts m_ports;
    std::shared_ptr<CFakeSerialPort> m_fake;
    // Count of transmitted bytes already returned by Sent().
    std::size_t m_sent = 0;
};

// Builds the port by hand rather than through Open, so that InitComm's own bytes and sleeps can be
// checked.
TEST_F(InterfaceBox, AConnectionStartsTheBoxSilentWithItsSwitchOpen) {
    m_fake = m_ports.Add(1);
    CommChannelInfo* info = NewRecord(1, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    std::int64_t slept = m_manual.SleptMs();
    ASSERT_EQ(InitComm(info), 0);
    // Silence once for the sound, once for the switch: complements of 0x4F 0xFF.
    EXPECT_EQ(m_fake->Transmitted(), (Bytes{0xB0, 0x00, 0xB0, 0x00}));
    // 50 ms on top of the four 2 ms byte waits.
    EXPECT_EQ(m_manual.SleptMs() - slept, 50 + 4 * 2);

    // Opening leaves sound enabled but off, at tone 600 and level 100, with chipPort -1 and
    // chipType 0.
    InterfaceSoundState sound{};
    sound.size = INTERFACE_SOUND_STATE_SIZE;
    ASSERT_EQ(GetInterfaceSoundState(info, &sound), 0);
    EXPECT_EQ(sound.type, OSTLINK_SOUND_BOX);
    EXPECT_EQ(sound.enabled, 1);
    EXPECT_EQ(sound.on, 0);
    EXPECT_EQ(sound.tone, 600);
    EXPECT_EQ(sound.level, 100);
    EXPECT_EQ(sound.chipPort, -1);
    EXPECT_EQ(sound.chipType, 0);
    InterfaceSwitchState sw{};
    sw.size = INTERFACE_SWITCH_STATE_SIZE;
    ASSERT_EQ(GetInterfaceSwitchState(info, &sw), 0);
    EXPECT_EQ(sw.type, OSTLINK_SWITCH_BOX);
    EXPECT_EQ(sw.enabled, 1);
    EXPECT_EQ(sw.on, 0);
    EXPECT_EQ(sw.polarity, 0);
}

// Only a change of the box's state sends bytes. Values are clamped first: a clamped value equal to
// the current one sends nothing. Calls made while the sound is disabled are kept and sent only on
// enable.
TEST_F(InterfaceBox, ToneBytesFollowTheToneAndOnlyChangesAreSent) {
    CommChannelInfo* info = Open(1, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    int value = 0;
    // Level 40 resends the bytes of tone 4300 because the level changed. "enable" comes back at
    // 600 Hz because the tone set while disabled was kept. "refresh" sends even without a change.
    Run({
        {"on at 600 Hz", [&] { return TurnOnInterfaceSound(info); }, 0, {0xF0, 0x1A}},
        {"on again", [&] { return TurnOnInterfaceSound(info); }, 0, {}},
        {"tone 10 is 600", [&] { return SetInterfaceSoundTone(info, 10); }, 0, {}},
        {"8000 Hz", [&] { return SetInterfaceSoundTone(info, 8000); }, 0, {0xFF, 0xFF}},
        {"above 8000", [&] { return SetInterfaceSoundTone(info, 20000); }, 0, {}},
        {"4300 Hz: code 2035", [&] { return SetInterfaceSoundTone(info, 4300); }, 0, {0xF8, 0x0C}},
        {"level 250 is 100", [&] { return SetInterfaceSoundLevel(info, 250); }, 0, {}},
        {"level 40", [&] { return SetInterfaceSoundLevel(info, 40); }, 0, {0xF8, 0x0C}},
        {"off", [&] { return TurnOffInterfaceSound(info); }, 0, {0xB0, 0x00}},
        {"disable", [&] { return DisableInterfaceSound(info); }, 0, {0xB0, 0x00}},
        {"on while disabled", [&] { return TurnOnInterfaceSound(info); }, 0, {}},
        {"tone while disabled", [&] { return SetInterfaceSoundTone(info, 600); }, 0, {}},
        {"enable: on at 600 Hz", [&] { return EnableInterfaceSound(info); }, 0, {0xF0, 0x1A}},
        {"refresh", [&] { return RefreshInterface(info); }, 0, {0xF0, 0x1A}},
    });
    // 600 is the tone asked for while the sound was disabled, not the 4300 sent before.
    ASSERT_EQ(GetInterfaceSoundTone(info, &value), 0);
    EXPECT_EQ(value, 600);
    ASSERT_EQ(GetInterfaceSoundLevel(info, &value), 0);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(IsInterfaceSoundOn(info), 1);
    EXPECT_EQ(IsInterfaceSoundEnabled(info), 1);
    // A null output pointer fails with kind COMM_ERR_INVALID_ARGUMENT.
    EXPECT_EQ(GetInterfaceSoundTone(info, nullptr), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_ARGUMENT);
}

// Closing the contact clears the top bit of the first byte (0xB0 becomes 0x30, 0xF0 becomes 0x70),
// while the sound bits go on as before.
TEST_F(InterfaceBox, TheSwitchIsBit7OfTheFirstByte) {
    CommChannelInfo* info = Open(2, OSTLINK_ENCODER_OSTRAND_PLUS, OSTLINK_INTERFACE_QUORVANE);
    int polarity = -1;
    // The polarity step sends the current bytes again even though the contact does not move.
    Run({
        {"close", [&] { return CloseInterfaceSwitch(info); }, 0, {0x30, 0x00}},
        {"sound on", [&] { return TurnOnInterfaceSound(info); }, 0, {0x70, 0x1A}},
        {"open", [&] { return OpenInterfaceSwitch(info); }, 0, {0xF0, 0x1A}},
        {"close again", [&] { return CloseInterfaceSwitch(info); }, 0, {0x70, 0x1A}},
        {"normally closed", [&] { return SetInterfaceSwitchPolarity(info, 1); }, 0, {0x70, 0x1A}},
        // On means active: a normally closed contact opens.
        {"on, normally closed", [&] { return TurnOnInterfaceSwitch(info); }, 0, {0xF0, 0x1A}},
    });
    // With polarity 1, "on" opens the contact, so on is 1 while closed is 0.
    EXPECT_EQ(IsInterfaceSwitchOn(info), 1);
    EXPECT_EQ(IsInterfaceSwitchClosed(info), 0);
    // While disabled, calls only change the stored state. Enabling with polarity 0 and the close
    // asked for earlier gives a closed contact.
    Run({
        {"off, normally closed", [&] { return TurnOffInterfaceSwitch(info); }, 0, {0x70, 0x1A}},
        {"open", [&] { return OpenInterfaceSwitch(info); }, 0, {0xF0, 0x1A}},
        // A disabled switch rests: a normally closed one shows closed.
        {"disable", [&] { return DisableInterfaceSwitch(info); }, 0, {0x70, 0x1A}},
        {"close while disabled", [&] { return CloseInterfaceSwitch(info); }, 0, {}},
        {"normally open while disabled", [&] { return SetInterfaceSwitchPolarity(info, 0); }, 0, {}},
        {"enable: closed", [&] { return EnableInterfaceSwitch(info); }, 0, {0x70, 0x1A}},
        {"polarity 7", [&] { return SetInterfaceSwitchPolarity(info, 7); }, 0, {0x70, 0x1A}},
        // A polarity of neither kind never closes the contact.
        {"on, polarity 7", [&] { return TurnOnInterfaceSwitch(info); }, 0, {0xF0, 0x1A}},
    });
    // On is read back from the closed flag and the polarity. Polarity 7 matches neither kind, so
    // the open contact reads as off.
    EXPECT_EQ(IsInterfaceSwitchOn(info), 0);
    ASSERT_EQ(GetInterfaceSwitchPolarity(info, &polarity), 0);
    EXPECT_EQ(polarity, 7);
    EXPECT_EQ(IsInterfaceSwitchEnabled(info), 1);
}

// On the Varnel box the switch is the line's break: break set means the contact is open.
TEST_F(InterfaceBox, TheVarnelBoxShowsItsSwitchThroughTheBreak) {
    CommChannelInfo* info = Open(3, OSTLINK_ENCODER_OSTRAND_PLUS, OSTLINK_INTERFACE_VARNEL);
    // Right after opening the break is set, which is the open contact of a fresh connection.
    EXPECT_TRUE(m_fake->Break());
    const struct { const char* what; std::function<int()> call; bool breakSet; } steps[] = {
        {"close", [&] { return CloseInterfaceSwitch(info); }, false},
        {"open", [&] { return OpenInterfaceSwitch(info); }, true},
        {"normally closed", [&] { return SetInterfaceSwitchPolarity(info, 1); }, true},
        {"disable: at rest closed", [&] { return DisableInterfaceSwitch(info); }, false},
        {"enable: open", [&] { return EnableInterfaceSwitch(info); }, true},
        {"off, normally closed", [&] { return TurnOffInterfaceSwitch(info); }, false},
    };
    // Steps run in order, each starting from the state left by the one before.
    for (const auto& step : steps) {
        EXPECT_EQ(step.call(), 0) << step.what;
        EXPECT_EQ(m_fake->Break(), step.breakSet) << step.what;
    }
    EXPECT_TRUE(m_fake->Transmitted().empty());   // no tone generator, no control bytes

    // A failed change keeps the state as asked; the next refresh sends it.
    const struct { const char* fail; std::function<int()> call; int kind; bool breakAfter; } failures[] = {
        {"EscapeCommFunction SETBREAK", [&] { return TurnOnInterfaceSwitch(info); }, COMM_ERR_SET_BREAK, true},
        {"EscapeCommFunction CLRBREAK", [&] { return TurnOffInterfaceSwitch(info); }, COMM_ERR_CLEAR_BREAK, false},
    };
    for (const auto& f : failures) {
        m_fake->FailOn(f.fail, 31);
        EXPECT_EQ(f.call(), -1) << f.fail;
        EXPECT_EQ(info->errorKind, f.kind) << f.fail;
        EXPECT_EQ(info->errorCode, 0) << f.fail;
        m_fake->ClearFailures();
        EXPECT_EQ(RefreshInterface(info), 0);
        EXPECT_EQ(m_fake->Break(), f.breakAfter) << f.fail;
    }
}

// Refresh sends two bytes. A failure of either one alone leaves errorCode 0; a failure of both
// leaves -1.
TEST_F(InterfaceBox, AByteThatCannotBeSentIsKind20) {
    const struct { const char* fail; int code; } cases[] = {
        {"TransmitCommChar 0xF0", 0},   // the first byte
        {"TransmitCommChar 0x1A", 0},   // the second: still the first failure
        {"TransmitCommChar", -1},       // both: the second failure
    };
    CommChannelInfo* info = Open(1, OSTLINK_ENCODER_OSTRAND_7QZ, OSTLINK_INTERFACE_OSTRAND);
    ASSERT_EQ(TurnOnInterfaceSound(info), 0);
    for (const auto& c : cases) {
        m_fake->FailOn(c.fail, 31);
        EXPECT_EQ(RefreshInterface(info), -1) << c.fail;
        EXPECT_EQ(info->errorKind, COMM_ERR_TRANSMIT) << c.fail;
        EXPECT_EQ(info->errorCode, c.code) << c.fail;
        m_fake->ClearFailures();
    }
    // A successful call clears the error kind left by the failures.
    EXPECT_EQ(RefreshInterface(info), 0);
    EXPECT_EQ(info->errorKind, COMM_ERR_NONE);
}

// One record per box type, on separate ports. The sound records are 32 in size and the switch
// records 20; any other size, a type that does not fit the box, or a null record is refused.
TEST_F(InterfaceBox, StateRecordsAreCheckedAgainstTheBox) {
    CommChannelInfo* varnel = Open(3, OSTLINK_ENCODER_OSTRAND_PLUS, OSTLINK_INTERFACE_VARNEL);
    CommChannelInfo* box = Open(1, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    auto sound = [](int size, int type) {
        InterfaceSoundState s{size, type, 1, 0, 600, 100, -1, 0};
        return s;
    };
    auto sw = [](int size, int type) {
        InterfaceSwitchState s{size, type, 1, 0, 0};
        return s;
    };
    const struct { const char* what; CommChannelInfo* info; std::function<int(CommChannelInfo*)> call; } bad[] = {
        {"box tone on the Varnel box", varnel, [&](CommChannelInfo* i) { auto s = sound(32, 1); return SetInterfaceSoundState(i, &s); }},
        {"sound type 3", box, [&](CommChannelInfo* i) { auto s = sound(32, 3); return SetInterfaceSoundState(i, &s); }},
        {"sound record of 31", box, [&](CommChannelInfo* i) { auto s = sound(31, 1); return SetInterfaceSoundState(i, &s); }},
        {"no sound record", box, [](CommChannelInfo* i) { return SetInterfaceSoundState(i, nullptr); }},
        {"break switch on the box", box, [&](CommChannelInfo* i) { auto s = sw(20, 2); return SetInterfaceSwitchState(i, &s); }},
        {"box switch on the Varnel box", varnel, [&](CommChannelInfo* i) { auto s = sw(20, 1); return SetInterfaceSwitchState(i, &s); }},
        {"switch record of 32", box, [&](CommChannelInfo* i) { auto s = sw(32, 1); return SetInterfaceSwitchState(i, &s); }},
        {"get sound of 20", box, [&](CommChannelInfo* i) { auto s = sound(20, 0); return GetInterfaceSoundState(i, &s); }},
        {"get switch of 32", box, [&](CommChannelInfo* i) { auto s = sw(32, 0); return GetInterfaceSwitchState(i, &s); }},
        {"get no switch", box, [](CommChannelInfo* i) { return GetInterfaceSwitchState(i, nullptr); }},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(c.call(c.info), -1) << c.what;
        EXPECT_EQ(c.info->errorKind, COMM_ERR_INVALID_ARGUMENT) << c.what;
    }
    // No refused call sent a byte to the box.
    EXPECT_TRUE(Sent().empty());

    // Set and read back: tone and level are kept in range, "on" comes back from
    // the closed flag and the polarity.
    InterfaceSoundState s{32, OSTLINK_SOUND_BOX, 1, 1, 9000, -5, -1, 0};
    ASSERT_EQ(SetInterfaceSoundState(box, &s), 0);
    EXPECT_EQ(Sent(), (Bytes{0xFF, 0xFF}));
    ASSERT_EQ(SetInterfaceSoundState(box, &s), 0);   // the same again sends nothing
    EXPECT_TRUE(Sent().empty());
    InterfaceSoundState back{};
    back.size = 32;
    ASSERT_EQ(GetInterfaceSoundState(box, &back), 0);
    EXPECT_EQ(back.tone, 8000);
    EXPECT_EQ(back.level, 0);
    // On with polarity 1 leaves the contact open.
    InterfaceSwitchState w{20, OSTLINK_SWITCH_BOX, 1, 1, 1};   // on, normally closed: open
    ASSERT_EQ(SetInterfaceSwitchState(box, &w), 0);
    EXPECT_EQ(IsInterfaceSwitchClosed(box), 0);
    InterfaceSwitchState wBack{};
    wBack.size = 20;
    ASSERT_EQ(GetInterfaceSwitchState(box, &wBack), 0);
    EXPECT_EQ(wBack.on, 1);
    EXPECT_EQ(wBack.polarity, 1);
    // Discards the bytes of the switch change so the next check starts clean.
    Sent();

    // Type 0 takes the box away: the switch is opened first, the tone silenced
    // first, and then nothing more is sent.
    ASSERT_EQ(CloseInterfaceSwitch(box), 0);
    Sent();
    InterfaceSwitchState none{20, OSTLINK_SWITCH_NONE, 1, 0, 0};
    ASSERT_EQ(SetInterfaceSwitchState(box, &none), 0);
    // Removing the switch leaves the contact open, and the sound, still at 8000 Hz, is unchanged.
    EXPECT_EQ(Sent(), (Bytes{0xFF, 0xFF}));   // sound still on at 8000 Hz, contact open
    InterfaceSoundState silent{32, OSTLINK_SOUND_NONE, 1, 0, 600, 100, -1, 0};
    ASSERT_EQ(SetInterfaceSoundState(box, &silent), 0);
    // Removing the sound sends silence with the contact still open.
    EXPECT_EQ(Sent(), (Bytes{0xB0, 0x00}));
    // Refresh still sends the rest state even with neither tone nor switch set.
    EXPECT_EQ(RefreshInterface(box), 0);
    EXPECT_EQ(Sent(), (Bytes{0xB0, 0x00}));   // no tone, no switch: the box's rest state
}

// A record that was never opened is refused with kind COMM_ERR_INVALID_CHANNEL. The yes/no queries
// answer 0 instead of -1, except IsInterfaceSwitchOn.
TEST_F(InterfaceBox, QueriesWithoutAConnection) {
    CommChannelInfo* info = NewRecord(1);   // prepared, never opened
    const struct { const char* name; int (*query)(CommChannelInfo*); int result; } flags[] = {
        {"IsInterfaceSoundOn", IsInterfaceSoundOn, 0},
        {"IsInterfaceSoundEnabled", IsInterfaceSoundEnabled, 0},
        {"IsInterfaceSwitchClosed", IsInterfaceSwitchClosed, 0},
        {"IsInterfaceSwitchEnabled", IsInterfaceSwitchEnabled, 0},
        {"IsInterfaceSwitchOn", IsInterfaceSwitchOn, -1},
        {"RefreshInterface", RefreshInterface, -1},
        {"TurnOnInterfaceSound", TurnOnInterfaceSound, -1},
        {"TurnOffInterfaceSound", TurnOffInterfaceSound, -1},
        {"EnableInterfaceSound", EnableInterfaceSound, -1},
        {"DisableInterfaceSound", DisableInterfaceSound, -1},
        {"CloseInterfaceSwitch", CloseInterfaceSwitch, -1},
        {"OpenInterfaceSwitch", OpenInterfaceSwitch, -1},
        {"TurnOnInterfaceSwitch", TurnOnInterfaceSwitch, -1},
        {"TurnOffInterfaceSwitch", TurnOffInterfaceSwitch, -1},
        {"EnableInterfaceSwitch", EnableInterfaceSwitch, -1},
        {"DisableInterfaceSwitch", DisableInterfaceSwitch, -1},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(f.query(info), f.result) << f.name;
        EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL) << f.name;
    }
    int value = 0;
    EXPECT_EQ(SetInterfaceSoundTone(info, 700), -1);
    EXPECT_EQ(GetInterfaceSoundLevel(info, &value), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_INVALID_CHANNEL);

    // A record of another size is refused and left alone; the yes/no queries say 0.
    CommChannelInfo bad;
    // The 0x5A fill makes any write to the record show up in the memcmp below.
    std::memset(&bad, 0x5A, sizeof(bad));
    bad.size = 87;
    CommChannelInfo before = bad;
    for (const auto& f : flags) {
        // For a record of the wrong size every yes/no query gives 0, IsInterfaceSwitchOn included.
        // The other calls give -1 and, unlike the unopened record, get no error kind written.
        EXPECT_EQ(f.query(&bad), f.result == -1 && f.query != IsInterfaceSwitchOn ? -1 : 0) << f.name;
        EXPECT_EQ(std::memcmp(&bad, &before, sizeof(bad)), 0) << f.name;
    }
}

TEST_F(InterfaceBox, ClosingSilencesTheBoxAndOpensItsSwitchFirst) {
    CommChannelInfo* info = Open(1, OSTLINK_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND);
    ASSERT_EQ(TurnOnInterfaceSound(info), 0);
    ASSERT_EQ(CloseInterfaceSwitch(info), 0);
    Sent();
    // ClearCalls leaves only ResetComm's calls in the list. The transmitted bytes stay, so Sent()
    // still works from its offset.
    m_fake->ClearCalls();
    ASSERT_EQ(ResetComm(info), 0);
    // Silence with the contact still closed, then the contact opened.
    EXPECT_EQ(Sent(), (Bytes{0x30, 0x00, 0xB0, 0x00}));
    // The box is told first, then DTR is cleared, errors read and receive purged before the port
    // is closed.
    EXPECT_EQ(m_fake->Calls(),
              (Calls{"TransmitCommChar 0x30", "TransmitCommChar 0x00", "TransmitCommChar 0xB0",
                     "TransmitCommChar 0x00", "EscapeCommFunction CLRDTR", "ClearCommError",
                     "PurgeComm RXABORT|RXCLEAR", "Close"}));

    // A box that cannot be told fails the close, which still closes the port.
    ASSERT_EQ(InitComm(info), 0);
    // Turning on the sound means the close has bytes to send, which then fail.
    ASSERT_EQ(TurnOnInterfaceSound(info), 0);
    m_fake->FailOn("TransmitCommChar", 31);
    // A send failure still lets the close finish: the port is closed, portHandle is -1 and
    // channelId 0.
    EXPECT_EQ(ResetComm(info), -1);
    EXPECT_EQ(info->errorKind, COMM_ERR_TRANSMIT);
    EXPECT_FALSE(m_fake->IsOpen());
    EXPECT_EQ(info->portHandle, -1);
    EXPECT_EQ(info->channelId, 0);

    // Opening with a box that cannot be told still opens; the kind says so.
    EXPECT_EQ(InitComm(info), 0);
    EXPECT_EQ(IsCommOpen(info), 1);
    EXPECT_EQ(info->errorKind, COMM_ERR_TRANSMIT);
}

}  // namespace
