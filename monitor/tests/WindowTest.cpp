// The monitor's window against the serial simulator and against packets written
// by hand on a pseudo-terminal mapped as COM1: the values shown, the checksum
// errors counted, the port lost and found again, the settings changes and the
// menus, and a flood of packets read over several polls.
#include "monitor/tests/MonitorFixture.h"

#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"
#include "tools/serial_simulator/EncoderSimulator.h"

#include <QLabel>

#include <deque>

namespace {

using namespace ostwatch;
using monitortest::MonitorTest;

class WindowTest : public MonitorTest {
protected:
    // The simulator on a pseudo-terminal mapped as COM1.
    void StartSimulator(int encoderType = encsim::kOstrandPlus, int baud = 19200) {
        m_settings.encoderType = encoderType;
        m_settings.baudRate = baud;
        m_simulator = std::make_unique<encsim::CEncoderSimulator>(m_settings);
        ASSERT_TRUE(m_simulator->Start());
        ASSERT_TRUE(MapCommPort(1, m_simulator->SlavePath()));
    }
    void TearDown() override {
        m_wnd.reset();
        m_simulator.reset();
        MonitorTest::TearDown();
    }
    bool VoltagesAre(const std::array<int, 8>& values) const {
        for (int c = 0; c < 8; ++c)
            if (Field(IDC_VOLTAGE_A + c) != std::to_string(values[static_cast<std::size_t>(c)]))
                return false;
        return true;
    }

    encsim::EncoderSettings m_settings;
    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
};

TEST_F(WindowTest, StartsWithNoPortAndItsMenusFollowTheSettings) {
    EXPECT_EQ(Wnd().objectName(), "Ostwatch");
    EXPECT_EQ(Wnd().windowTitle(), "Ostrand Monitor for Windows");
    EXPECT_FALSE(Wnd().IsPolling());
    const struct { UINT id; bool checked; bool enabled; } atStart[] = {
        {ID_ENCODER_OSTRAND_PLUS, true, true}, {ID_ENCODER_OSTRAND, false, true}, {ID_ENCODER_AUTODETECT, false, false},
        {ID_INTERFACE_VARNEL, true, true},     {ID_INTERFACE_QUORVANE, false, true},
        {ID_INTERFACE_OSTRAND, false, false},  {ID_BAUD_19200, true, true},       {ID_PORT_NONE, true, true},
        {ID_SOUND_TOGGLE, false, false},       {ID_AUTO_UP_SLOW, false, false},   {ID_SOUND_STATE, false, false},
        {ID_SWITCH_TOGGLE, false, false},      {ID_SWITCH_STATE, false, false},   {ID_BUFFER_SIZE, false, true},
        {ID_HELP_CONTENTS, false, false},      {ID_HELP_COPYRIGHT, false, true},  {ID_HELP_ABOUT, false, true},
    };
    for (const auto& item : atStart) {
        EXPECT_EQ(Checked(item.id), item.checked) << item.id;
        EXPECT_EQ(Enabled(item.id), item.enabled) << item.id;
    }
    EXPECT_EQ(MenuText(ID_SOUND_TOGGLE), "Turn &Sound On\tCtrl+S");
    EXPECT_EQ(Wnd().FindAction(ID_SOUND_TOGGLE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    // The Ostrand goes with the Ostrand interface; copyright is the Ostrand+'s.
    Wnd().FindAction(ID_ENCODER_OSTRAND)->trigger();
    EXPECT_EQ(Wnd().Info().encoderType, OSTLINK_ENCODER_OSTRAND);
    EXPECT_EQ(Wnd().Info().interfaceType, OSTLINK_INTERFACE_OSTRAND);
    for (auto [id, checked, enabled] : {std::tuple{ID_ENCODER_OSTRAND, true, true},
                                        std::tuple{ID_ENCODER_OSTRAND_PLUS, false, true},
                                        std::tuple{ID_INTERFACE_OSTRAND, true, true},
                                        std::tuple{ID_INTERFACE_VARNEL, false, false},
                                        std::tuple{ID_HELP_COPYRIGHT, false, false}}) {
        EXPECT_EQ(Checked(id), checked) << id;
        EXPECT_EQ(Enabled(id), enabled) << id;
    }
    // Choosing it again changes nothing, and its check mark stays.
    Wnd().FindAction(ID_ENCODER_OSTRAND)->trigger();
    EXPECT_TRUE(Checked(ID_ENCODER_OSTRAND));
}

TEST_F(WindowTest, ChoosingAPortWithNothingBehindItShowsTheOpenErrorAndKeepsNone) {
    ASSERT_TRUE(MapCommPort(1, AppFile("no-such-device")));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Failed to open COM port.");
    Wnd().FindAction(ID_PORT_COM1)->trigger();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].caption, "Ostrand Interface Library - Comm. Error");
    EXPECT_EQ(Wnd().Info().comNumber, 0);
    EXPECT_TRUE(Checked(ID_PORT_NONE));
    EXPECT_FALSE(Checked(ID_PORT_COM1));
    EXPECT_FALSE(Wnd().IsPolling());
    EXPECT_EQ(Wnd().windowTitle(), "Ostrand Monitor for Windows");
}

TEST_F(WindowTest, TheOstrandPlusValuesFollowTheSimulator) {
    m_settings.values = {101, 202, 303, 404, 505, 606, 707, 808};
    m_settings.aux = {-11, -22, -33, -44, -55, -66, -77, -88};
    m_settings.battery = 3312;
    StartSimulator();
    Wnd().FindAction(ID_PORT_COM1)->trigger();
    // The title says which device the port is.
    EXPECT_EQ(Wnd().windowTitle().toStdString(),
              "Ostrand Monitor for Windows - COM1 (" + m_simulator->SlavePath() + ")");
    EXPECT_TRUE(Checked(ID_PORT_COM1));
    EXPECT_TRUE(Wnd().IsPolling());
    EXPECT_TRUE(Enabled(ID_ENCODER_AUTODETECT));
    EXPECT_TRUE(Enabled(ID_SOUND_TOGGLE));

    // The auxiliary values and the battery come one per packet, in ten packets.
    ASSERT_TRUE(tovtest::WaitUntil([&] {
        for (int c = 0; c < 8; ++c)
            if (Field(IDC_CURRENT_A + c) != std::to_string(m_settings.aux[static_cast<std::size_t>(c)]))
                return false;
        return VoltagesAre(m_settings.values);
    })) << Field(IDC_CURRENT_A);
    EXPECT_TRUE(tovtest::WaitUntil([&] { return Field(IDC_BATTERY) == "3312"; }));

    m_settings.values = {-1, -2, 3, 4, 5, -4096, 4095, 0};
    m_settings.channelFlags = 0xFB;   // C sends nothing
    m_simulator->SetSettings(m_settings);
    ASSERT_TRUE(tovtest::WaitUntil([&] { return Field(IDC_VOLTAGE_A) == "-1" && Field(IDC_VOLTAGE_A + 2).empty(); }));
    EXPECT_EQ(Field(IDC_VOLTAGE_A + 1), "-2");
    EXPECT_EQ(Field(IDC_VOLTAGE_A + 5), "-4096");
    EXPECT_EQ(Field(IDC_VOLTAGE_A + 6), "4095");
}

TEST_F(WindowTest, UnpluggedThePortIsClosedAndAutoDetectFindsTheEncoderAgain) {
    StartSimulator();
    Wnd().FindAction(ID_PORT_COM1)->trigger();
    Wnd().FindAction(ID_SOUND_TOGGLE)->trigger();
    ASSERT_TRUE(tovtest::WaitUntil([&] { return !Field(IDC_BATTERY).empty(); }));

    m_simulator.reset();   // the cable is pulled
    ASSERT_TRUE(tovtest::WaitUntil([&] { return Wnd().Info().comNumber == 0; }));
    EXPECT_EQ(Field(IDC_ERROR_TEXT).rfind("Read comm. failure.", 0), 0u) << Field(IDC_ERROR_TEXT);
    EXPECT_TRUE(Checked(ID_PORT_NONE));
    EXPECT_FALSE(Wnd().IsPolling());
    EXPECT_FALSE(Enabled(ID_ENCODER_AUTODETECT));
    EXPECT_EQ(Wnd().windowTitle(), "Ostrand Monitor for Windows");
    EXPECT_EQ(Field(IDC_SOUND), "Off");

    // Back, now as an Ostrand: the port opens as an Ostrand+ and auto-detection
    // finds what is there. The Ostrand flags a channel by its auxiliary value.
    m_settings.values = {11, 22, 33, 44, 55, 66, 77, 88};
    m_settings.aux.fill(-3500);
    StartSimulator(encsim::kOstrand);
    Wnd().FindAction(ID_PORT_COM1)->trigger();
    ASSERT_TRUE(Wnd().IsPolling());
    Wnd().FindAction(ID_ENCODER_AUTODETECT)->trigger();
    EXPECT_EQ(Wnd().Info().encoderType, OSTLINK_ENCODER_OSTRAND);
    EXPECT_EQ(Wnd().Info().interfaceType, OSTLINK_INTERFACE_OSTRAND);
    EXPECT_TRUE(Checked(ID_ENCODER_OSTRAND));
    EXPECT_TRUE(Checked(ID_PORT_COM1));
    EXPECT_TRUE(Wnd().IsPolling());
    EXPECT_TRUE(tovtest::WaitUntil([&] { return VoltagesAre(m_settings.values); })) << Field(IDC_ERROR_TEXT);
    EXPECT_EQ(Field(IDC_CURRENT_A + 3), "-3500");
}

TEST_F(WindowTest, AutoDetectWithNoEncoderAsksWhetherToTryAgainAndPollsTheOldPortAfterwards) {
    CPseudoTerminal silent;
    ASSERT_TRUE(MapCommPort(1, silent.SlavePath()));
    Wnd().OnCommand(ID_PORT_COM1);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDCANCEL, "Encoder type auto-detect failure.\nCheck encoder unit function\nand/or "
                                       "fiber-optic connections.");
    Wnd().OnCommand(ID_ENCODER_AUTODETECT);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].caption, "Ostwatch");
    EXPECT_EQ(prompts.Shown()[0].type, MB_RETRYCANCEL | MB_ICONWARNING);
    EXPECT_EQ(Wnd().Info().comNumber, 1);
    EXPECT_EQ(Wnd().Info().encoderType, OSTLINK_ENCODER_OSTRAND_PLUS);
    EXPECT_TRUE(IsCommOpen(const_cast<CommChannelInfo*>(&Wnd().Info())));
    EXPECT_TRUE(Wnd().IsPolling());
}

// Packets written by hand: every sample slot its own value.
encsim::Bytes SamplePacket(std::uint8_t flags, int base, bool badChecksum = false) {
    encsim::Bytes out;
    encsim::PutBytePair(out, 0, true, 0);
    encsim::PutBytePair(out, 1, true, 0);
    encsim::PutBytePair(out, 2, true, flags);
    for (int slot = 0; slot < 26; ++slot) {
        const int channel = slot < 10 ? 0 : slot < 20 ? 1 : slot - 18;
        if (flags & (1u << channel))
            encsim::PutValuePair(out, base + slot);
    }
    unsigned sum = 0;
    for (std::uint8_t byte : out)
        sum += byte;
    encsim::PutBytePair(out, 31, true, static_cast<std::uint8_t>(sum + (badChecksum ? 1 : 0)));
    return out;
}

class RecordedTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(m_pty.IsOpen());
        ASSERT_TRUE(MapCommPort(1, m_pty.SlavePath()));
        Wnd().OnCommand(ID_PORT_COM1);
        ASSERT_TRUE(Wnd().IsPolling());
    }
    // Sends a packet and waits until it is shown.
    void Show(const encsim::Bytes& packet, int base) {
        ASSERT_TRUE(m_pty.Write(packet));
        ASSERT_TRUE(tovtest::WaitUntil([&] { return Field(IDC_VOLTAGE_A) == std::to_string(base); })) << base;
    }
    CPseudoTerminal m_pty;
};

TEST_F(RecordedTest, TheOstrandPlusShowsSlots0And10And20To25) {
    Show(SamplePacket(0xFF, 1000), 1000);
    const int slotOf[] = {0, 10, 20, 21, 22, 23, 24, 25};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Field(IDC_VOLTAGE_A + c), std::to_string(1000 + slotOf[c])) << c;

    // Channels whose flag is clear show nothing.
    Show(SamplePacket(0x5D, 2000), 2000);
    const char* shown[] = {"2000", "", "2020", "2021", "2022", "", "2024", ""};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Field(IDC_VOLTAGE_A + c), shown[c]) << c;
    EXPECT_EQ(Wnd().ErrorCount(), 0) << Field(IDC_ERROR_TEXT);
}

TEST_F(RecordedTest, APacketWithABadChecksumCountsOneError) {
    Show(SamplePacket(0xFF, 100), 100);
    ASSERT_EQ(Wnd().ErrorCount(), 0) << Field(IDC_ERROR_TEXT);
    Show(SamplePacket(0xFF, 200, true), 200);
    EXPECT_EQ(Wnd().ErrorCount(), 1);
    EXPECT_EQ(Field(IDC_ERROR_COUNT), "1");
    EXPECT_EQ(Field(IDC_ERROR_TEXT), "Comm. checksum error detected.");
    // A bad packet behind a good one in the same poll counts as well.
    encsim::Bytes two = SamplePacket(0xFF, 300);
    const encsim::Bytes bad = SamplePacket(0xFF, 400, true);
    two.insert(two.end(), bad.begin(), bad.end());
    Show(two, 300);
    EXPECT_TRUE(tovtest::WaitUntil([&] { return Wnd().ErrorCount() == 2; }));
    Show(SamplePacket(0xFF, 500), 500);
    EXPECT_EQ(Wnd().ErrorCount(), 2);

    Wnd().OnCommand(ID_CLEAR_DISPLAY);
    EXPECT_EQ(Wnd().ErrorCount(), 0);
    EXPECT_EQ(Field(IDC_ERROR_COUNT), "");
    EXPECT_EQ(Field(IDC_VOLTAGE_A), "");
}

// A settings change after the line hung up, before a poll noticed: closing the
// port fails on the way, and the port it still closes is no longer chosen.
TEST_F(RecordedTest, ASettingsChangeWhoseCloseFailsLeavesNoPortChosen) {
    m_pty.Close();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Flush comm. failure.").ExpectMessageBox(IDOK, "Escape comm. function failure.");
    Wnd().OnCommand(ID_BAUD_38400);
    EXPECT_EQ(Wnd().Info().comNumber, 0);
    EXPECT_TRUE(Checked(ID_PORT_NONE));
    EXPECT_FALSE(Wnd().IsPolling());
}

TEST_F(RecordedTest, SoundAndSwitchStayOnAcrossASettingsChange) {
    Wnd().FindAction(ID_SOUND_TOGGLE)->trigger();
    Wnd().FindAction(ID_SWITCH_TOGGLE)->trigger();
    EXPECT_EQ(Field(IDC_SOUND), "On");
    EXPECT_EQ(Field(IDC_TONE), "600");
    EXPECT_EQ(Field(IDC_SWITCH), "On");
    EXPECT_EQ(MenuText(ID_SOUND_TOGGLE), "Turn &Sound Off\tCtrl+S");
    EXPECT_EQ(MenuText(ID_SWITCH_TOGGLE), "Turn S&witch Off\tCtrl+W");
    EXPECT_EQ(MenuText(ID_SWITCH_CLOSE), "Open &Switch");

    Wnd().FindAction(ID_BAUD_38400)->trigger();
    EXPECT_EQ(Wnd().Info().baudRate, 38400);
    EXPECT_TRUE(Checked(ID_BAUD_38400));
    EXPECT_TRUE(Wnd().IsPolling());
    EXPECT_EQ(IsInterfaceSoundOn(const_cast<CommChannelInfo*>(&Wnd().Info())), 1);
    EXPECT_EQ(IsInterfaceSwitchOn(const_cast<CommChannelInfo*>(&Wnd().Info())), 1);
    EXPECT_EQ(Field(IDC_SOUND), "On");
    EXPECT_EQ(Field(IDC_SWITCH), "On");

    Wnd().FindAction(ID_SWITCH_CLOSE)->trigger();
    EXPECT_EQ(MenuText(ID_SWITCH_CLOSE), "Close &Switch");
    Wnd().FindAction(ID_SOUND_TOGGLE)->trigger();
    EXPECT_EQ(Field(IDC_SOUND), "Off");
    EXPECT_EQ(Field(IDC_TONE), "");

    // The auto-tone items carry one check mark; the tone keys take it away.
    Wnd().FindAction(ID_AUTO_DOWN_FAST)->trigger();
    EXPECT_TRUE(Checked(ID_AUTO_DOWN_FAST));
    Wnd().FindAction(ID_AUTO_UP_SLOW)->trigger();
    EXPECT_TRUE(Checked(ID_AUTO_UP_SLOW));
    EXPECT_FALSE(Checked(ID_AUTO_DOWN_FAST));
    Wnd().FindAction(ID_TONE_UP_LARGE)->trigger();
    EXPECT_FALSE(Checked(ID_AUTO_UP_SLOW));
}

// The port lost: nothing read before stays on screen as if live; the error line
// says why.
TEST_F(RecordedTest, ThePortLostClearsTheValuesReadAndTheSwitchGoesOff) {
    Wnd().FindAction(ID_SWITCH_TOGGLE)->trigger();
    Wnd().FindAction(ID_SOUND_TOGGLE)->trigger();
    Show(SamplePacket(0xFF, 1000), 1000);
    ASSERT_TRUE(tovtest::WaitUntil([&] { return !Field(IDC_BATTERY).empty(); }));
    ASSERT_EQ(Field(IDC_SWITCH), "On");
    m_pty.Close();   // the line hangs up
    ASSERT_TRUE(tovtest::WaitUntil([&] { return Wnd().Info().comNumber == 0; }));
    EXPECT_EQ(Field(IDC_ERROR_TEXT).rfind("Read comm. failure.", 0), 0u) << Field(IDC_ERROR_TEXT);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(Field(IDC_VOLTAGE_A + c), "") << c;
        EXPECT_EQ(Field(IDC_CURRENT_A + c), "") << c;
    }
    EXPECT_EQ(Field(IDC_BATTERY), "");
    EXPECT_EQ(Field(IDC_TONE), "");
    EXPECT_EQ(Field(IDC_SOUND), "Off");
    EXPECT_EQ(Field(IDC_SWITCH), "Off");
}

// From the moment the port opens the switch field shows the box's switch, before
// any switch command.
TEST_F(RecordedTest, TheSwitchFieldShowsTheSwitchOnceThePortOpens) {
    EXPECT_EQ(Field(IDC_SWITCH), "Off");
    Wnd().FindAction(ID_BAUD_38400)->trigger();
    EXPECT_EQ(Field(IDC_SWITCH), "Off");
}

// From the moment the port opens the sound field shows the box's sound, before
// any sound command, and after the Sound State dialog what it chose.
TEST_F(RecordedTest, TheSoundFieldShowsTheSoundOnceThePortOpensAndAfterItsDialog) {
    EXPECT_EQ(Field(IDC_SOUND), "Off");
    EXPECT_EQ(Field(IDC_TONE), "");
    tovtest::WhenModal([](QWidget* dlg) {
        CheckDlgButton(dlg, IDC_SOUND_ON, true);
        tovtest::ClickButton(dlg, IDOK);
    });
    Wnd().FindAction(ID_SOUND_STATE)->trigger();
    CommChannelInfo* info = const_cast<CommChannelInfo*>(&Wnd().Info());
    ASSERT_EQ(IsInterfaceSoundOn(info), 1);
    int tone = 0;
    GetInterfaceSoundTone(info, &tone);
    EXPECT_EQ(Field(IDC_SOUND), "On");
    EXPECT_EQ(Field(IDC_TONE), std::to_string(tone));
}

// A lost port says on the error line what happened and what to do, all of it in
// the window as it opens: the line takes more lines, the window grows to hold them.
TEST_F(RecordedTest, ThePortLostSaysThePortIsClosedAndWhatToDo) {
    Wnd().show();
    const int width = Wnd().width();
    m_pty.Close();   // the line hangs up
    ASSERT_TRUE(tovtest::WaitUntil([&] { return Wnd().Info().comNumber == 0; }));
    EXPECT_NE(Field(IDC_ERROR_TEXT).find("The port is closed: check the interface and its cable, then choose the "
                                         "port again."),
              std::string::npos)
        << Field(IDC_ERROR_TEXT);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const auto* line = GetDlgItem<QLabel>(&Wnd(), IDC_ERROR_TEXT);
    ASSERT_NE(line, nullptr);
    const QRect room = line->contentsRect();
    const QRect text = line->fontMetrics().boundingRect(room, static_cast<int>(line->alignment()) |
                                                                 (line->wordWrap() ? Qt::TextWordWrap : 0),
                                                         line->text());
    EXPECT_TRUE(room.contains(text)) << "text " << text.width() << "x" << text.height() << " in " << room.width()
                                     << "x" << room.height();
    EXPECT_EQ(Wnd().width(), width);
}

// After every switch command the field shows what the library holds for the box.
TEST_F(RecordedTest, TheSwitchFieldFollowsEverySwitchCommand) {
    CommChannelInfo* info = const_cast<CommChannelInfo*>(&Wnd().Info());
    Wnd().FindAction(ID_SWITCH_TOGGLE)->trigger();
    EXPECT_EQ(Field(IDC_SWITCH), "On");
    Wnd().FindAction(ID_SWITCH_CLOSE)->trigger();   // "Open &Switch"
    EXPECT_EQ(IsInterfaceSwitchOn(info), 0);
    EXPECT_EQ(Field(IDC_SWITCH), "Off");
    Wnd().FindAction(ID_SWITCH_CLOSE)->trigger();   // "Close &Switch"
    EXPECT_EQ(Field(IDC_SWITCH), "On");
    tovtest::WhenModal([](QWidget* dlg) {
        CheckDlgButton(dlg, IDC_SWITCH_ON, false);
        tovtest::ClickButton(dlg, IDOK);
    });
    Wnd().FindAction(ID_SWITCH_STATE)->trigger();
    EXPECT_EQ(IsInterfaceSwitchOn(info), 0);
    EXPECT_EQ(Field(IDC_SWITCH), "Off");
}

// The status names the device behind the port number too.
TEST_F(RecordedTest, TheStatusSaysWhichDeviceThePortIs) {
    std::string text;
    tovtest::WhenModal([&](QWidget* dlg) {
        text = GetDlgItemText(dlg, IDC_STATUS_TEXT);
        tovtest::ClickButton(dlg, IDOK);
    });
    Wnd().FindAction(ID_HELP_STATUS)->trigger();
    EXPECT_NE(text.find("Comm. Port = COM 1 (" + m_pty.SlavePath() + ")\n"), std::string::npos) << text;
    EXPECT_EQ(Wnd().windowTitle().toStdString(), "Ostrand Monitor for Windows - COM1 (" + m_pty.SlavePath() + ")");
}

TEST_F(RecordedTest, TheCopyrightIsTheEncodersTextOnceItHasBeenReceived) {
    EXPECT_TRUE(Wnd().IsCopyrightTimerSet());
    EXPECT_EQ(Wnd().CopyrightText(), "Copyright not yet fully received.");
    // The text comes a character a packet, captured from the first NUL on.
    encsim::EncoderSettings settings;
    settings.text = "(c) Quillmar";
    encsim::Bytes stream;
    for (std::uint64_t i = 0; i < 2 * (settings.text.size() + 1); ++i) {
        const encsim::Bytes packet = encsim::EncoderPacket(settings, i);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(m_pty.Write(stream));
    ASSERT_TRUE(tovtest::WaitUntil([&] {
        Wnd().OnCopyrightTimer();
        return Wnd().CopyrightText() == "(c) Quillmar";
    }));
    EXPECT_FALSE(Wnd().IsCopyrightTimerSet());
    // Taken once: clearing the buffer does not wait for it again.
    Wnd().OnCommand(ID_CLEAR_BUFFER);
    EXPECT_FALSE(Wnd().IsCopyrightTimerSet());
}

// A source of complete packets standing in for the library's, for a flood that no
// serial line could carry: every packet numbered in its first sample slot.
struct Flood {
    std::deque<int> packets;
    int read = 0;
    int badAt = -1;   // the packet whose checksum is wrong

    PollCalls Calls() {
        PollCalls calls;
        calls.getCommPacket = [this](CommChannelInfo* info, CommPacketRecord* packet) {
            if (packets.empty())
                return ::GetCommPacket(info, packet);
            const int number = packets.front();
            packets.pop_front();
            ++read;
            packet->status = COMM_PACKET_COMPLETE;
            for (int& status : packet->channelStatus)
                status = 1;
            packet->values[0] = static_cast<std::int16_t>(number);
            packet->checksumReceived = 7;
            packet->checksumComputed = number == badAt ? 8 : 7;
            return 0;
        };
        return calls;
    }
};

TEST_F(WindowTest, AFloodOfPacketsIsReadOverSeveralPollsAndNoneIsLost) {
    Flood flood;
    MakeWindow(flood.Calls());
    CPseudoTerminal silent;
    ASSERT_TRUE(MapCommPort(1, silent.SlavePath()));
    Wnd().OnCommand(ID_PORT_COM1);
    ASSERT_TRUE(Wnd().IsPolling());

    constexpr int kPackets = 10000;
    for (int i = 0; i < kPackets; ++i)
        flood.packets.push_back(i);
    flood.badAt = 4321;
    int polls = 0;
    while (!flood.packets.empty() && polls < kPackets) {
        const int before = flood.read;
        Wnd().Poll();
        ++polls;
        ASSERT_LE(flood.read - before, kMaxPacketsPerPoll);
        // The first packet of each poll is the one shown.
        ASSERT_EQ(Field(IDC_VOLTAGE_A), std::to_string(before)) << "poll " << polls;
    }
    EXPECT_EQ(flood.read, kPackets);
    EXPECT_EQ(polls, (kPackets + kMaxPacketsPerPoll - 1) / kMaxPacketsPerPoll);
    EXPECT_EQ(Wnd().ErrorCount(), 1) << "every packet's checksum is checked";
}

}  // namespace
