// The monitor's dialogs opened from its window on a port with an encoder's line
// behind it, filled in and closed as a user would: what reaches the library, what
// the dialogs refuse, and the texts they show.
#include "monitor/tests/MonitorFixture.h"

#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using namespace ostwatch;
using monitortest::MonitorTest;
using tovtest::ClickButton;
using tovtest::WhenModal;

// Drives the window's dialogs with an encoder's pseudo-terminal mapped as COM 1; tests that need a
// live connection call Open first.
class DialogsTest : public MonitorTest {
protected:
    void Open() {
        ASSERT_TRUE(m_pty.IsOpen());
        // COM 1 names the pseudo-terminal's slave side, so choosing COM 1 opens the encoder's line
        // rather than a machine port.
        ASSERT_TRUE(MapCommPort(1, m_pty.SlavePath()));
        Wnd().OnCommand(ID_PORT_COM1);
        ASSERT_TRUE(Wnd().IsPolling());
    }
    // The library calls take a non-const record, so the window's own record is passed and they see
    // the live connection.
    CommChannelInfo* Info() { return const_cast<CommChannelInfo*>(&Wnd().Info()); }
    InterfaceSoundState Sound() {
        InterfaceSoundState state{};
        // The size is filled in before the call, and the state returned is what the library holds
        // after the dialog, not what was typed.
        state.size = INTERFACE_SOUND_STATE_SIZE;
        EXPECT_EQ(GetInterfaceSoundState(Info(), &state), 0);
        return state;
    }
    // Opens a dialog with the command, lets `fill` work on it and clicks `button`.
    void Run(UINT command, const std::function<void(QWidget*)>& fill, int button = IDOK) {
        bool ran = false;
        // The handler runs once the command's dialog is shown modally; ran proves that the command
        // opened a dialog at all.
        WhenModal([&](QWidget* dlg) {
            ran = true;
            fill(dlg);
            ClickButton(dlg, button);
        });
        Wnd().OnCommand(command);
        EXPECT_TRUE(ran);
    }
    static QComboBox* Combo(QWidget* dlg, int id) { return GetDlgItem<QComboBox>(dlg, id); }

    CPseudoTerminal m_pty;
};

TEST_F(DialogsTest, SoundStateTakesTheTypedNumbersAsTheLibraryHoldsThem) {
    Open();
    // Typed texts against what the library holds: tone 99999 is held to 8000, 010 reads as decimal
    // 10, level 250 is held to 100, tone 10 is raised to 600, and 0x1000 is hexadecimal 4096.
    const struct { const char* tone; const char* level; int storedTone; int storedLevel; } cases[] = {
        {"99999", "010", 8000, 10},
        {"10", "250", 600, 100},
        {"0x1000", "55", 4096, 55},
    };
    for (const auto& c : cases) {
        Run(ID_SOUND_STATE, [&](QWidget* dlg) {
            SetDlgItemText(dlg, IDC_SOUND_TONE, c.tone);
            SetDlgItemText(dlg, IDC_SOUND_LEVEL, c.level);
            CheckDlgButton(dlg, IDC_SOUND_ON, true);
        });
        const InterfaceSoundState state = Sound();
        EXPECT_EQ(state.tone, c.storedTone) << c.tone;
        EXPECT_EQ(state.level, c.storedLevel) << c.level;
        EXPECT_EQ(state.on, 1);
    }
    // Turning the sound on in the dialog also switches the Sound menu item to its Off text.
    EXPECT_EQ(MenuText(ID_SOUND_TOGGLE), "Turn &Sound Off\tCtrl+S") << "the menus follow the dialog";

    // The dialog shows what the library holds; Defaults puts back the starting state.
    Run(ID_SOUND_STATE, [&](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, IDC_SOUND_TONE), "4096");
        EXPECT_EQ(GetDlgItemText(dlg, IDC_SOUND_LEVEL), "55");
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SOUND_ON));
        // With no FM chip on the fake bus, the chip port list holds only Auto.
        EXPECT_EQ(Combo(dlg, IDC_CHIP_PORT)->count(), 1) << "no chip: Auto alone";
        EXPECT_EQ(GetDlgItemText(dlg, IDC_CHIP_TYPE), "Auto");
        ClickButton(dlg, IDC_DEFAULTS);
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SOUND_OPL)) << "the Varnel box has no tone of its own";
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SOUND_ENABLED));
        EXPECT_FALSE(IsDlgButtonChecked(dlg, IDC_SOUND_ON));
        EXPECT_EQ(GetDlgItemText(dlg, IDC_SOUND_TONE), "600");
        EXPECT_EQ(GetDlgItemText(dlg, IDC_SOUND_LEVEL), "100");
    }, IDCANCEL);
    // The last case left tone 4096, so Defaults followed by Cancel changes nothing.
    EXPECT_EQ(Sound().tone, 4096) << "Cancel keeps the state";
}

TEST_F(DialogsTest, AChipPortTypedInHexIsUsedAndAutoInAnyCaseFindsTheChip) {
    // There are two chips on the fake bus; opening the port picks the one at 0x220, not the one at
    // 0x388.
    m_chips.Place(0x220, CFakeFmChip::Kind::Opl3);
    m_chips.Place(0x388, CFakeFmChip::Kind::Opl3);
    Open();
    ASSERT_EQ(Sound().type, OSTLINK_SOUND_FM_CHIP);
    ASSERT_EQ(Sound().chipPort, 0x220) << "the first usual port";

    Run(ID_SOUND_STATE, [&](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, IDC_CHIP_PORT), "0x220");
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SOUND_OPL));
        SetDlgItemText(dlg, IDC_CHIP_PORT, "0x388");
        Combo(dlg, IDC_CHIP_TYPE)->setCurrentIndex(0);
    });
    // The port typed in hex, 0x388, is stored as 904.
    EXPECT_EQ(Sound().chipPort, 904);
    EXPECT_EQ(Sound().type, OSTLINK_SOUND_FM_CHIP);

    Run(ID_SOUND_STATE, [&](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, IDC_CHIP_PORT), "0x388");
        SetDlgItemText(dlg, IDC_CHIP_PORT, "auto");
    });
    // Typing auto, read as -1, leaves the choice to the library, which holds 0x220 again.
    EXPECT_EQ(Sound().chipPort, 0x220);
}

TEST_F(DialogsTest, TheRadiosOfferWhatTheInterfaceHas) {
    // Per encoder: the Ostrand+'s Varnel interface offers neither the box tone nor the Quorvane
    // switch but does offer the Varnel switch; the Ostrand interface is the reverse. None and OPL
    // stay offered on both.
    const struct { UINT encoder; int interfaceType; bool boxTone; bool varnel; } cases[] = {
        {ID_ENCODER_OSTRAND_PLUS, OSTLINK_INTERFACE_VARNEL, false, true},
        {ID_ENCODER_OSTRAND, OSTLINK_INTERFACE_OSTRAND, true, false},
    };
    Open();
    for (const auto& c : cases) {
        // Changing the encoder closes and reopens the port, so the interface type read next is the
        // new one.
        Wnd().OnCommand(c.encoder);
        ASSERT_EQ(Wnd().Info().interfaceType, c.interfaceType);
        Run(ID_SOUND_STATE, [&](QWidget* dlg) {
            EXPECT_EQ(GetDlgItem<QWidget>(dlg, IDC_SOUND_INTERFACE)->isEnabled(), c.boxTone);
            EXPECT_TRUE(GetDlgItem<QWidget>(dlg, IDC_SOUND_NONE)->isEnabled());
            EXPECT_TRUE(GetDlgItem<QWidget>(dlg, IDC_SOUND_OPL)->isEnabled());
        }, IDCANCEL);
        Run(ID_SWITCH_STATE, [&](QWidget* dlg) {
            EXPECT_TRUE(GetDlgItem<QWidget>(dlg, IDC_SWITCH_NONE)->isEnabled());
            EXPECT_EQ(GetDlgItem<QWidget>(dlg, IDC_SWITCH_QUORVANE)->isEnabled(), c.boxTone);
            EXPECT_EQ(GetDlgItem<QWidget>(dlg, IDC_SWITCH_VARNEL)->isEnabled(), c.varnel);
            // The checked switch is the interface's own kind, and polarity starts normally open.
            EXPECT_TRUE(IsDlgButtonChecked(dlg, c.varnel ? IDC_SWITCH_VARNEL : IDC_SWITCH_QUORVANE));
            EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_POLARITY_OPEN));
        }, IDCANCEL);
    }
}

TEST_F(DialogsTest, SwitchStateSetsPolarityAndOn) {
    Open();
    Run(ID_SWITCH_STATE, [&](QWidget* dlg) {
        CheckDlgButton(dlg, IDC_SWITCH_ON, true);
        CheckDlgButton(dlg, IDC_POLARITY_CLOSED, true);
    });
    InterfaceSwitchState state{};
    state.size = INTERFACE_SWITCH_STATE_SIZE;
    ASSERT_EQ(GetInterfaceSwitchState(Info(), &state), 0);
    // The stored type is the break switch, although the dialog only checked on and closed
    // polarity.
    EXPECT_EQ(state.type, OSTLINK_SWITCH_BREAK);
    EXPECT_EQ(state.on, 1);
    EXPECT_EQ(state.polarity, 1);
    EXPECT_EQ(IsInterfaceSwitchClosed(Info()), 0) << "on, normally closed: open";
    EXPECT_EQ(MenuText(ID_SWITCH_TOGGLE), "Turn S&witch Off\tCtrl+W");

    // Defaults followed by OK turns the switch off, and the menu item shows its On text again.
    Run(ID_SWITCH_STATE, [&](QWidget* dlg) {
        ClickButton(dlg, IDC_DEFAULTS);
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SWITCH_VARNEL));
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_SWITCH_ENABLED));
        EXPECT_FALSE(IsDlgButtonChecked(dlg, IDC_SWITCH_ON));
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_POLARITY_OPEN));
    });
    EXPECT_EQ(IsInterfaceSwitchOn(Info()), 0);
    EXPECT_EQ(MenuText(ID_SWITCH_TOGGLE), "Turn S&witch On\tCtrl+W");
}

TEST_F(DialogsTest, ABufferSizeOutOfRangeKeepsTheDialogOpen) {
    Open();
    tovtest::ScriptedPrompter prompts;
    // The out-of-range size draws exactly one warning box, which the scripted prompter answers
    // with OK.
    prompts.ExpectMessageBox(IDOK, "Buffer size must be >= 1024 and <= 32767.");
    bool stayedOpen = false;
    WhenModal([&](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, IDC_BUFFER_SIZE), "4096");
        SetDlgItemText(dlg, IDC_BUFFER_SIZE, "512");
        ClickButton(dlg, IDOK);
        // After the refused OK, the dialog is still visible and the bad text is selected for
        // retyping.
        stayedOpen = dlg->isVisible();
        auto* edit = GetDlgItem<QLineEdit>(dlg, IDC_BUFFER_SIZE);
        EXPECT_EQ(edit->selectedText(), "512");
        // 0x800 is hexadecimal 2048, inside 1024-32767, so this OK closes the dialog.
        SetDlgItemText(dlg, IDC_BUFFER_SIZE, "0x800");
        ClickButton(dlg, IDOK);
    });
    Wnd().OnCommand(ID_BUFFER_SIZE);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].caption, "WOstwatch Buffer Size");
    EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONWARNING);
    // The stored size is 2048, read from 0x800.
    EXPECT_EQ(Wnd().Info().ringBufferSize, 2048);
    EXPECT_TRUE(Wnd().IsPolling()) << "the port was opened again with the new size";

    // Defaults shows the starting 4096, but Cancel leaves 2048 stored.
    Run(ID_BUFFER_SIZE, [&](QWidget* dlg) {
        ClickButton(dlg, IDC_DEFAULTS);
        EXPECT_EQ(GetDlgItemText(dlg, IDC_BUFFER_SIZE), "4096");
    }, IDCANCEL);
    EXPECT_EQ(Wnd().Info().ringBufferSize, 2048);
}

// There is no Open here, so the FIFO dialog runs with no port chosen.
TEST_F(DialogsTest, FifoLevelListsTheLevelsAndStoresTheChosenOne) {
    Run(ID_FIFO_LEVEL, [&](QWidget* dlg) {
        QComboBox* list = Combo(dlg, IDC_FIFO_LEVEL);
        // Four levels are listed, and the stored fifoLevel is the list index: index 2 stores 2 and
        // Defaults stores 0.
        ASSERT_EQ(list->count(), 4);
        EXPECT_EQ(list->itemText(0), "1 byte (disabled)");
        EXPECT_EQ(list->itemText(3), "14 bytes");
        EXPECT_EQ(list->currentIndex(), 0);
        list->setCurrentIndex(2);
    });
    EXPECT_EQ(Wnd().Info().fifoLevel, 2);
    Run(ID_FIFO_LEVEL, [&](QWidget* dlg) {
        EXPECT_EQ(Combo(dlg, IDC_FIFO_LEVEL)->currentIndex(), 2);
        ClickButton(dlg, IDC_DEFAULTS);
    });
    EXPECT_EQ(Wnd().Info().fifoLevel, 0);
}

TEST_F(DialogsTest, StatusCopyrightAndAboutShowTheirTexts) {
    // No port is opened, so the status names None, while the baud chosen from the menu still shows
    // as 38.4 KBaud.
    Wnd().OnCommand(ID_BAUD_38400);
    const struct { UINT command; int text; const char* caption; const char* has; } cases[] = {
        {ID_HELP_STATUS, IDC_STATUS_TEXT, "Ostwatch Status", "Baud Rate = 38.4 KBaud\nComm. Port = None\n"},
        {ID_HELP_COPYRIGHT, IDC_COPYRIGHT_TEXT, "Ostwatch Copyright", "Copyright not yet fully received."},
        {ID_HELP_ABOUT, IDC_ABOUT_TEXT, "About Ostwatch", "Using Ostrand Interface Library v3.00."},
    };
    for (const auto& c : cases) {
        Run(c.command, [&](QWidget* dlg) {
            EXPECT_EQ(dlg->windowTitle().toStdString(), c.caption);
            EXPECT_NE(GetDlgItemText(dlg, c.text).find(c.has), std::string::npos) << GetDlgItemText(dlg, c.text);
        });
    }
}

}  // namespace
