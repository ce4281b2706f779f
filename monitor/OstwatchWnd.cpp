/*
 * The monitor's main window lays out a grid of value fields and a menu bar, then talks to the
 * interface box through the serial library using the channel record m_info and the packet record
 * m_packet. Create must succeed before the port is used, and it leaves polling off. Each menu
 * action ends up in OnCommand, which refreshes every menu's state afterwards. Every change of
 * encoder, interface, baud rate, port, buffer size or FIFO level goes through ChangeSettings,
 * which resets the port, stores the value and opens the port again. A timer drives Poll, which
 * shows packets until a read error drops the port through PortLost.
 */
#include "monitor/OstwatchWnd.h"

#include "monitor/OstwatchDialogs.h"
#include "monitor/OstwatchIds.h"
#include "platform/ui/ControlId.h"
#include "platform/serial/PortName.h"
#include "platform/ui/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QStyle>
#include <QTimerEvent>

#include <cstdio>
#include <cstring>

namespace ostwatch {

namespace {

// The base window title; UpdateTitle appends the chosen port and its device.
constexpr const char* kCaption = "Ostrand Monitor for Windows";
// Appended to the library's auto-detect error text in AutoDetect's retry box; the leading newline
// puts the hint below that text.
constexpr const char* kCheckEncoder = "\nCheck encoder unit function\nand/or fiber-optic connections.";

// The library's message box; it has no owner window.
void ShowLibraryError(const char* text, const char* caption, void* /*context*/) {
    // Null text or caption is shown as an empty string, and the context pointer is ignored.
    MessageBox(nullptr, text ? text : "", caption ? caption : "", MB_OK | MB_ICONERROR);
}

// A sunken, centred value field tagged with its control number, so SetField and GetDlgItemText can
// reach it by number; the minimum width keeps an empty field from shrinking to nothing.
QLabel* NewField(QWidget* parent, int id) {
    auto* field = new QLabel(parent);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumWidth(56);
    SetControlId(field, id);
    return field;
}

// Row captions default to right alignment so they sit against their fields; the channel letters
// pass centred alignment instead.
QLabel* NewCaption(QWidget* parent, const char* text, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(alignment);
    return label;
}

// One entry of BuildMenus' tables. Id 0 gives a separator, and its text is never read. The part
// after a tab in the text is only the shortcut shown in the menu; the key that works is the one in
// keys.
struct MenuItem {
    UINT id;           // 0: a separator
    const char* text;
    QKeySequence keys = {};
    bool checkable = false;
};

}  // namespace

// The controls and menus must exist before Create, because Create calls UpdateMenus and
// UpdateTitle. From here on, errors the library reports show as a message box.
COstwatchWnd::COstwatchWnd(PollCalls calls, QWidget* parent) : QMainWindow(parent), m_calls(std::move(calls)) {
    setObjectName(kWindowClassName);
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    BuildControls();
    BuildMenus();
    SetCommErrorHandler(ShowLibraryError, nullptr);
}

// The timers stop first so no poll runs during the reset. The library is reset only when Create's
// InitCommInfo succeeded.
COstwatchWnd::~COstwatchWnd() {
    StopTimers();
    if (m_bCreated) {
        if (IsCommOpen(&m_info))
            ResetComm(&m_info);
        ResetCommInfo(&m_info);
    }
    SetCommErrorHandler(nullptr, nullptr);
}

// The size fields are set before InitCommInfo reads the records. On failure m_bCreated stays
// false, so the destructor does not reset. The field layout follows the encoder type the library
// starts with.
bool COstwatchWnd::Create() {
    m_info.size = COMM_CHANNEL_INFO_SIZE;
    m_packet.size = COMM_PACKET_RECORD_SIZE;
    if (InitCommInfo(&m_info) < 0)
        return false;
    m_bCreated = true;
    m_layout = LayoutForEncoder(m_info.encoderType);
    UpdateMenus();
    UpdateTitle();
    return true;
}

// Row 0 holds the channel letters, rows 1 and 2 the voltage and current of channels A-H in columns
// 1-8, row 3 the battery, sound, switch and tone fields, and row 4 the error line beside its
// count.
void COstwatchWnd::BuildControls() {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->addWidget(NewCaption(central, "Sensor Channel:"), 0, 0);
    grid->addWidget(NewCaption(central, "Sensor Voltage:"), 1, 0);
    grid->addWidget(NewCaption(central, "Sensor Current:"), 2, 0);
    for (int channel = 0; channel < 8; ++channel) {
        // A one-letter string and its terminator; for example, channel 2 gives "C".
        const char name[2] = {static_cast<char>('A' + channel), 0};
        grid->addWidget(NewCaption(central, name, Qt::AlignCenter), 0, channel + 1);
        // For channel 2 these are fields 202 and 212.
        grid->addWidget(NewField(central, IDC_VOLTAGE_A + channel), 1, channel + 1);
        grid->addWidget(NewField(central, IDC_CURRENT_A + channel), 2, channel + 1);
    }
    grid->addWidget(NewCaption(central, "Encoder Battery:"), 3, 0);
    grid->addWidget(NewField(central, IDC_BATTERY), 3, 1);
    grid->addWidget(NewCaption(central, "Sound:"), 3, 2);
    grid->addWidget(NewField(central, IDC_SOUND), 3, 3);
    grid->addWidget(NewCaption(central, "Switch:"), 3, 4);
    grid->addWidget(NewField(central, IDC_SWITCH), 3, 5);
    grid->addWidget(NewCaption(central, "Tone Value:"), 3, 6);
    grid->addWidget(NewField(central, IDC_TONE), 3, 7);
    QLabel* error = NewField(central, IDC_ERROR_TEXT);
    error->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long message (a lost port says what happened and what to do) takes more
    // lines rather than being cut off (FitErrorLine).
    error->setWordWrap(true);
    // One row and eight columns, so the count lands in column 8 under channel H.
    grid->addWidget(error, 4, 0, 1, 8);
    grid->addWidget(NewField(central, IDC_ERROR_COUNT), 4, 8);
    setCentralWidget(central);
}

void COstwatchWnd::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Each action carries its id, calls OnCommand with it when triggered, and is kept in m_actions
    // under that id for FindAction; separators are not kept.
    const auto add = [this](QMenu* menu, std::initializer_list<MenuItem> items) {
        for (const MenuItem& item : items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
            action->setCheckable(item.checkable);
            if (!item.keys.isEmpty())
                action->setShortcut(item.keys);
            connect(action, &QAction::triggered, this, [this, id = item.id] { OnCommand(id); });
            m_actions[item.id] = action;
        }
    };
    // Ids 100-102 give encoder types 3, 2 and 1 through 103 - id, the rule that UpdateMenus and
    // OnCommand use.
    add(bar->addMenu(QStringLiteral("&Encoder")), {{ID_ENCODER_OSTRAND_PLUS, "&Ostrand+", {}, true},
                                                  {ID_ENCODER_OSTRAND, "Ost&rand", {}, true},
                                                  {ID_ENCODER_OSTRAND_7QZ, "Ostrand/&7QZ", {}, true},
                                                  {0, nullptr},
                                                  {ID_ENCODER_AUTODETECT, "&Auto-detect"}});
    // Ids 110-112 give interface types 3, 2 and 1 through 113 - id.
    add(bar->addMenu(QStringLiteral("&Interface")), {{ID_INTERFACE_VARNEL, "Var&nel Interface", {}, true},
                                                    {ID_INTERFACE_QUORVANE, "&Quorvane", {}, true},
                                                    {ID_INTERFACE_OSTRAND, "Ostrand &Interface", {}, true}});
    add(bar->addMenu(QStringLiteral("&Baud Rate")), {{ID_BAUD_19200, "&19.2 KBaud", {}, true},
                                                    {ID_BAUD_38400, "&38.4 KBaud", {}, true}});
    // COM 2 and COM 3 take ids 132 and 133, so the port items form the unbroken range 130-134 that
    // UpdateMenus loops over and OnCommand's default case tests.
    add(bar->addMenu(QStringLiteral("&Port")), {{ID_PORT_NONE, "&None", {}, true},
                                               {0, nullptr},
                                               {ID_PORT_COM1, "COM &1", {}, true},
                                               {ID_PORT_COM1 + 1, "COM &2", {}, true},
                                               {ID_PORT_COM1 + 2, "COM &3", {}, true},
                                               {ID_PORT_COM4, "COM &4", {}, true}});
    // The sound items must stay within ids 140-149, because UpdateMenus enables them as one range.
    add(bar->addMenu(QStringLiteral("&Sound")),
        {{ID_SOUND_TOGGLE, "Turn &Sound On\tCtrl+S", QKeySequence(Qt::CTRL | Qt::Key_S)},
         {0, nullptr},
         {ID_TONE_UP_SMALL, "Tone &Up Small\tUpArrow", QKeySequence(Qt::Key_Up)},
         {ID_TONE_DOWN_SMALL, "Tone &Down Small\tDownArrow", QKeySequence(Qt::Key_Down)},
         {ID_TONE_UP_LARGE, "Tone U&p Large\tPageUp", QKeySequence(Qt::Key_PageUp)},
         {ID_TONE_DOWN_LARGE, "Tone Dow&n Large\tPageDown", QKeySequence(Qt::Key_PageDown)},
         {0, nullptr},
         {ID_AUTO_UP_SLOW, "Auto Up S&low\tCtrl+UpArrow", QKeySequence(Qt::CTRL | Qt::Key_Up), true},
         {ID_AUTO_DOWN_SLOW, "Auto Down Slo&w\tCtrl+DownArrow", QKeySequence(Qt::CTRL | Qt::Key_Down), true},
         {ID_AUTO_UP_FAST, "Auto Up &Fast\tCtrl+PageUp", QKeySequence(Qt::CTRL | Qt::Key_PageUp), true},
         {ID_AUTO_DOWN_FAST, "Auto Down Fas&t\tCtrl+PageDown", QKeySequence(Qt::CTRL | Qt::Key_PageDown), true},
         {0, nullptr},
         {ID_SOUND_STATE, "S&ound State...\tCtrl+O", QKeySequence(Qt::CTRL | Qt::Key_O)}});
    add(bar->addMenu(QStringLiteral("S&witch")),
        {{ID_SWITCH_TOGGLE, "Turn S&witch On\tCtrl+W", QKeySequence(Qt::CTRL | Qt::Key_W)},
         {ID_SWITCH_CLOSE, "&Close Switch"},
         {0, nullptr},
         {ID_SWITCH_STATE, "Sw&itch State...\tCtrl+I", QKeySequence(Qt::CTRL | Qt::Key_I)}});
    add(bar->addMenu(QStringLiteral("&Options")),
        {{ID_BUFFER_SIZE, "&Buffer Size...\tCtrl+B", QKeySequence(Qt::CTRL | Qt::Key_B)},
         {ID_FIFO_LEVEL, "&FIFO Level...\tCtrl+F", QKeySequence(Qt::CTRL | Qt::Key_F)},
         {0, nullptr},
         {ID_CLEAR_DISPLAY, "Clear &Display\tCtrl+D", QKeySequence(Qt::CTRL | Qt::Key_D)},
         {ID_CLEAR_BUFFER, "&Clear Buffer\tCtrl+C", QKeySequence(Qt::CTRL | Qt::Key_C)}});
    add(bar->addMenu(QStringLiteral("&Help")), {{ID_HELP_CONTENTS, "&Contents"},
                                               {0, nullptr},
                                               {ID_HELP_STATUS, "&Status..."},
                                               {ID_HELP_COPYRIGHT, "&Copyright..."},
                                               {0, nullptr},
                                               {ID_HELP_ABOUT, "&About..."}});
}

// Gives nullptr for an id with no action, such as a separator's 0, and each caller checks for it.
QAction* COstwatchWnd::FindAction(UINT id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// For example, port 2 gives "Ostrand Monitor for Windows - COM2", plus the device in parentheses
// when one is found; with port 0 the title is the caption alone.
void COstwatchWnd::UpdateTitle() {
    std::string title = kCaption;
    // The device too: a port number no simulator maps is the machine's own port.
    if (m_info.comNumber != 0)
        title += " - COM" + std::to_string(m_info.comNumber) + DeviceSuffix(m_info.comNumber);
    setWindowTitle(QString::fromStdString(title));
}

// Rebuilds the enabled and checked state and the toggle labels of the menu items from m_info and
// the auto-tone state; it runs after each command.
void COstwatchWnd::UpdateMenus() {
    const bool port = m_info.comNumber != 0;
    const auto set = [this](UINT id, bool enabled, bool checked) {
        if (QAction* action = FindAction(id)) {
            action->setEnabled(enabled);
            action->setChecked(checked);
        }
    };
    const auto text = [this](UINT id, const char* label) {
        if (QAction* action = FindAction(id))
            action->setText(QString::fromUtf8(label));
    };
    const int encoder = m_info.encoderType;
    // The encoder items are always enabled, and the one with 103 - id equal to the type is
    // checked; type 2, for instance, checks id 101. Auto-detect needs a port.
    for (UINT id = ID_ENCODER_OSTRAND_PLUS; id <= ID_ENCODER_OSTRAND_7QZ; ++id)
        set(id, true, static_cast<int>(ID_ENCODER_AUTODETECT - id) == encoder);
    set(ID_ENCODER_AUTODETECT, port, false);
    // With an Ostrand+ encoder, only the Varnel and Quorvane items are enabled; with any other
    // encoder, only the Ostrand interface item is.
    const bool plus = encoder == OSTLINK_ENCODER_OSTRAND_PLUS;
    for (UINT id = ID_INTERFACE_VARNEL; id <= ID_INTERFACE_OSTRAND; ++id)
        set(id, id == ID_INTERFACE_OSTRAND ? !plus : plus, static_cast<int>(113 - id) == m_info.interfaceType);
    set(ID_BAUD_19200, true, m_info.baudRate == 19200);
    set(ID_BAUD_38400, true, m_info.baudRate == 38400);
    // The item with id - 130 equal to comNumber is checked, so port 0 checks None.
    for (UINT id = ID_PORT_NONE; id <= ID_PORT_COM4; ++id)
        set(id, true, static_cast<int>(id - ID_PORT_NONE) == m_info.comNumber);

    text(ID_SOUND_TOGGLE, IsInterfaceSoundOn(&m_info) ? "Turn &Sound Off\tCtrl+S" : "Turn &Sound On\tCtrl+S");
    // This unchecks every item from 140 to 149, so the auto-tone loop below must come after it to
    // put back their check marks.
    for (UINT id = ID_SOUND_TOGGLE; id <= ID_SOUND_STATE; ++id)
        set(id, port, false);
    // These steps must match the steps[] table in OnCommand. An item is checked only while auto
    // tone runs with its step.
    const struct { UINT id; int step; } autoTone[] = {
        {ID_AUTO_UP_SLOW, 8}, {ID_AUTO_DOWN_SLOW, -8}, {ID_AUTO_UP_FAST, 96}, {ID_AUTO_DOWN_FAST, -96}};
    for (const auto& item : autoTone)
        set(item.id, port, m_bAutoTone && m_nAutoToneStep == item.step);

    // Only a result of 1 counts as on; -1, meaning no connection, shows the "On" label.
    text(ID_SWITCH_TOGGLE, IsInterfaceSwitchOn(&m_info) == 1 ? "Turn S&witch Off\tCtrl+W" : "Turn S&witch On\tCtrl+W");
    text(ID_SWITCH_CLOSE, IsInterfaceSwitchClosed(&m_info) ? "Open &Switch" : "Close &Switch");
    // Switch items 150-152 need a port.
    for (UINT id = ID_SWITCH_TOGGLE; id <= ID_SWITCH_STATE; ++id)
        set(id, port, false);

    set(ID_HELP_CONTENTS, false, false);
    set(ID_HELP_COPYRIGHT, plus, false);
}

// Writes the text into the control with that number through SetDlgItemText.
void COstwatchWnd::SetField(int id, const std::string& text) { SetDlgItemText(this, id, text); }

void COstwatchWnd::ShowErrorLine(int kind, int code) { ShowErrorText(ErrorLineText(kind, code)); }

// Empty text is neither shown nor counted. The count is shown in hex, so the 26th error shows
// "1a"; 16 bytes are enough for any unsigned hex value.
void COstwatchWnd::ShowErrorText(const std::string& text) {
    if (text.empty())
        return;
    SetField(IDC_ERROR_TEXT, text);
    FitErrorLine();
    ++m_nErrorCount;
    char count[16];
    std::snprintf(count, sizeof count, "%x", static_cast<unsigned>(m_nErrorCount));
    SetField(IDC_ERROR_COUNT, count);
}

void COstwatchWnd::FitErrorLine() {
    // The window does not grow by itself for a wrapped line: it is made as much
    // taller as the error line needs, keeping the width the user gave it.
    QWidget* central = centralWidget();
    // Runs the layout first, so the height below takes account of the text just set.
    central->layout()->activate();
    const int need = central->heightForWidth(central->width());
    // The window only grows here and never shrinks.
    if (need > central->height())
        resize(width(), height() + need - central->height());
}

void COstwatchWnd::ShowConnectionError() { ShowCommError(m_info.errorKind, m_info.errorCode); }

// Any running timer of this slot is stopped first, so a restart never leaves two timers.
// startTimer gives 0 on failure; the user may retry. Cancel returns false and leaves the slot at
// 0.
bool COstwatchWnd::SetTimer(int& timer, int ms) {
    KillTimer(timer);
    for (;;) {
        timer = startTimer(ms);
        if (timer != 0)
            return true;
        if (MessageBox(this, "Cannot allocate timer.", kProgramCaption, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    }
}

// Zeroing the slot makes a second kill do nothing and keeps timerEvent from matching a stopped
// timer.
void COstwatchWnd::KillTimer(int& timer) {
    if (timer != 0)
        killTimer(timer);
    timer = 0;
}

void COstwatchWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_pollTimer && m_pollTimer != 0)
        Poll();
    else if (event->timerId() == m_copyrightTimer && m_copyrightTimer != 0)
        OnCopyrightTimer();
    else
        QMainWindow::timerEvent(event);
}

void COstwatchWnd::StartPolling() {
    if (m_bRunning)
        return;
    if (!SetTimer(m_pollTimer, kPollMs))
        return;
    if (m_info.encoderType == OSTLINK_ENCODER_OSTRAND_PLUS && !m_bCopyrightTaken)
        SetTimer(m_copyrightTimer, kCopyrightMs);
    m_bRunning = true;
    // The box's switch and sound are in some state from the moment the port opens.
    ShowSwitchState();
    ShowSoundState();
}

void COstwatchWnd::StopTimers() {
    KillTimer(m_pollTimer);
    KillTimer(m_copyrightTimer);
    m_bRunning = false;
}

// A refresh error is shown, but reading goes on. Up to kMaxPacketsPerPoll packets are read in one
// tick; only the first is displayed, and each is checked for a checksum mismatch.
void COstwatchWnd::Poll() {
    if (!m_bRunning)
        return;
    if (m_calls.refreshInterface(&m_info) < 0)
        ShowErrorLine(m_info.errorKind, m_info.errorCode);
    for (int n = 0; n < kMaxPacketsPerPoll; ++n) {
        if (m_calls.getCommPacket(&m_info, &m_packet) < 0) {
            const int kind = m_info.errorKind;
            // A read error means the port is gone: PortLost stops the timers and drops the port,
            // so no further poll reads it.
            if (kind == COMM_ERR_READ) {
                ShowErrorText(PortLostText(m_info.errorCode));
                PortLost();
            } else {
                ShowErrorLine(kind, m_info.errorCode);
            }
            return;
        }
        // No whole packet yet: the rest waits for the next tick.
        if (m_packet.status != COMM_PACKET_COMPLETE)
            return;
        if (n == 0)
            ShowPacket();
        if (m_packet.checksumComputed != m_packet.checksumReceived)
            ShowErrorLine(COMM_ERR_CHECKSUM, 0);
    }
}

// DescribePacket gives the texts for the current layout. A channel's current field is written only
// when the texts hold a value for it, and otherwise keeps its text. The packet's tone is handed to
// the library.
void COstwatchWnd::ShowPacket() {
    const PacketTexts texts = DescribePacket(m_packet, m_layout);
    for (int channel = 0; channel < 8; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        SetField(IDC_VOLTAGE_A + channel, texts.voltage[c]);
        if (texts.current[c])
            SetField(IDC_CURRENT_A + channel, *texts.current[c]);
    }
    SetInterfaceSoundTone(&m_info, texts.tone);
    SetField(IDC_BATTERY, texts.battery);
}

// Takes the text of whatever packet was last read when the timer fires; strnlen stops at the
// buffer's end if no terminator is found. Because of the flag, this happens once, and StartPolling
// and ClearBuffer do not restart the timer after it.
void COstwatchWnd::OnCopyrightTimer() {
    m_strCopyright.assign(m_packet.text, ::strnlen(m_packet.text, sizeof m_packet.text));
    m_bCopyrightTaken = true;
    KillTimer(m_copyrightTimer);
}

void COstwatchWnd::OnCommand(UINT id) {
    // As from the menu: a disabled item does nothing.
    if (QAction* action = FindAction(id); action && !action->isEnabled())
        return;
    switch (id) {
    case ID_ENCODER_OSTRAND_PLUS:
    case ID_ENCODER_OSTRAND:
    case ID_ENCODER_OSTRAND_7QZ:
        // For example, id 101 chooses encoder type 2.
        ChooseEncoder(static_cast<int>(ID_ENCODER_AUTODETECT - id));
        break;
    case ID_ENCODER_AUTODETECT:
        AutoDetect();
        break;
    case ID_INTERFACE_VARNEL:
    case ID_INTERFACE_QUORVANE:
    case ID_INTERFACE_OSTRAND:
        // For example, id 110 gives interface type 3.
        if (const int type = static_cast<int>(113 - id); type != m_info.interfaceType)
            ChangeSettings([this, type] { m_info.interfaceType = type; });
        break;
    case ID_BAUD_19200:
    case ID_BAUD_38400:
        if (const int baud = id == ID_BAUD_19200 ? 19200 : 38400; baud != m_info.baudRate)
            ChangeSettings([this, baud] { m_info.baudRate = baud; });
        break;
    case ID_SOUND_TOGGLE:
        ToggleSound();
        break;
    case ID_TONE_UP_SMALL:
    case ID_TONE_DOWN_SMALL:
    case ID_TONE_UP_LARGE:
    case ID_TONE_DOWN_LARGE:
        // In this method these items only turn automatic tone stepping off.
        m_bAutoTone = false;
        break;
    case ID_AUTO_UP_SLOW:
    case ID_AUTO_DOWN_SLOW:
    case ID_AUTO_UP_FAST:
    case ID_AUTO_DOWN_FAST: {
        const int steps[] = {8, -8, 96, -96};
        // Indexed by id - 145, so id 147 gives a step of 96; the order must match autoTone in
        // UpdateMenus.
        m_nAutoToneStep = steps[id - ID_AUTO_UP_SLOW];
        m_bAutoTone = true;
        break;
    }
    case ID_SOUND_STATE:
        // The dialog's answer is not used; the state shown is read again from the library in any
        // case.
        CSoundStateDlg(&m_info, this).Run();
        ShowSoundState();
        break;
    case ID_SWITCH_TOGGLE:
        ToggleSwitch();
        ShowSwitchState();
        break;
    case ID_SWITCH_CLOSE:
        CloseOrOpenSwitch();
        ShowSwitchState();
        break;
    case ID_SWITCH_STATE:
        CSwitchStateDlg(&m_info, this).Run();
        ShowSwitchState();
        break;
    case ID_BUFFER_SIZE: {
        int size = m_info.ringBufferSize;
        // Applied only when OK wrote a value (0) and that value differs; ChangeSettings resets the
        // port and opens it again with the new size.
        if (CBufferSizeDlg(&size, this).Run() == 0 && size != m_info.ringBufferSize)
            ChangeSettings([this, size] { m_info.ringBufferSize = size; });
        break;
    }
    case ID_FIFO_LEVEL: {
        int level = m_info.fifoLevel;
        if (CFifoLevelDlg(&level, this).Run() == 0 && level != m_info.fifoLevel)
            ChangeSettings([this, level] { m_info.fifoLevel = level; });
        break;
    }
    case ID_CLEAR_DISPLAY:
        ClearDisplay();
        break;
    case ID_CLEAR_BUFFER:
        ClearBuffer();
        break;
    case ID_HELP_STATUS:
        // A device is looked up only when a port is chosen; otherwise an empty string is passed.
        ShowStatusDlg(m_info, m_info.comNumber != 0 ? ResolveCommPortDevice(m_info.comNumber) : std::string(), this);
        break;
    case ID_HELP_COPYRIGHT:
        ShowCopyrightDlg(m_strCopyright, this);
        break;
    case ID_HELP_ABOUT:
        ShowAboutDlg(this);
        break;
    default:
        // Port items are caught by range, so id 133 chooses COM3 and 130 chooses none.
        if (id >= ID_PORT_NONE && id <= ID_PORT_COM4)
            ChoosePort(static_cast<int>(id - ID_PORT_NONE));
        break;
    }
    // A checkable item checks itself when chosen; the menus say what holds.
    UpdateMenus();
}

// Choosing the current type does nothing. The interface is set to Varnel for Ostrand+ and to the
// Ostrand interface otherwise. The layout changes inside the store step, so it does not change if
// the reset fails.
void COstwatchWnd::ChooseEncoder(int encoderType) {
    if (encoderType == m_info.encoderType)
        return;
    ChangeSettings([this, encoderType] {
        m_info.encoderType = encoderType;
        m_info.interfaceType =
            encoderType == OSTLINK_ENCODER_OSTRAND_PLUS ? OSTLINK_INTERFACE_VARNEL : OSTLINK_INTERFACE_OSTRAND;
        m_layout = LayoutForEncoder(encoderType);
    });
}

void COstwatchWnd::ChoosePort(int comNumber) {
    if (comNumber != m_info.comNumber)
        ChangeSettings([this, comNumber] { m_info.comNumber = comNumber; });
}

// The order is: note sound and switch, turn them off, clear the buffer, reset the port, store the
// new value, reopen, then turn back on what was on. If the reset fails, store never runs and the
// setting keeps its old value. With no port, the value is stored and nothing is opened.
void COstwatchWnd::ChangeSettings(const std::function<void()>& store) {
    const bool soundOn = IsInterfaceSoundOn(&m_info) != 0;
    // -1: no connection, so nothing to turn off or on again.
    const bool switchOn = IsInterfaceSwitchOn(&m_info) == 1;
    if (soundOn) {
        SoundOff();
        // The menus are updated at once so the labels are right even if a later step returns
        // early.
        UpdateMenus();
    }
    if (switchOn && m_info.comNumber != 0) {
        SwitchOff();
        UpdateMenus();
    }
    // This also clears the display and its error count, before any reset error is shown.
    ClearBuffer();
    if (m_info.comNumber != 0) {
        StopTimers();
        if (ResetComm(&m_info) < 0) {
            ShowConnectionError();
            // ResetComm closes the port even when it fails on the way; a port
            // chosen but closed would refuse every later change.
            if (!IsCommOpen(&m_info)) {
                m_info.comNumber = 0;
                UpdateTitle();
                UpdateMenus();
            }
            return;
        }
    }
    // The value is stored while the port is closed.
    store();
    bool reopened = false;
    if (m_info.comNumber != 0) {
        if (InitComm(&m_info) < 0) {
            ShowConnectionError();
            // A port that will not open is dropped; sound and switch are then not turned on again.
            m_info.comNumber = 0;
        } else {
            reopened = true;
            StartPolling();
        }
    }
    // Sound and switch come back only if the port reopened.
    if (reopened && soundOn)
        SoundOn();
    if (reopened && switchOn)
        SwitchOn();
    UpdateTitle();
    UpdateMenus();
}

// Polling stops while the library searches. An auto-detect failure can be retried for as long as
// the user chooses Retry; any other error ends the search at once. On success the layout follows
// the detected type and polling resumes.
void COstwatchWnd::AutoDetect() {
    StopTimers();
    ClearBuffer();
    for (;;) {
        if (AutoDetectEncoderType(&m_info) == 0) {
            m_layout = LayoutForEncoder(m_info.encoderType);
            StartPolling();
            break;
        }
        if (m_info.errorKind != COMM_ERR_AUTODETECT) {
            ShowConnectionError();
            break;
        }
        // The library's auto-detect error line followed by the hint to check the encoder.
        const std::string text = ErrorLineText(COMM_ERR_AUTODETECT, 0) + kCheckEncoder;
        if (MessageBox(this, text, kProgramCaption, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            break;
    }
    // Not found: the library has opened the port again as it was, and it is
    // polled as before; a port it could not open again is no port.
    if (!m_bRunning) {
        if (IsCommOpen(&m_info))
            StartPolling();
        else
            m_info.comNumber = 0;
    }
    UpdateTitle();
    UpdateMenus();
}

void COstwatchWnd::ClearBuffer() {
    if (m_info.comNumber == 0)
        return;
    if (ClearComm(&m_info) < 0)
        ShowConnectionError();
    else if (m_info.encoderType == OSTLINK_ENCODER_OSTRAND_PLUS && !m_bCopyrightTaken)
        SetTimer(m_copyrightTimer, kCopyrightMs);
    ClearDisplay();
}

// The error count goes back to 0, so the next error shows 1.
void COstwatchWnd::ClearDisplay() {
    ClearReadings();
    for (int id : {IDC_SOUND, IDC_SWITCH, IDC_ERROR_TEXT, IDC_ERROR_COUNT})
        SetField(id, "");
    m_nErrorCount = 0;
}

void COstwatchWnd::PortLost() {
    StopTimers();
    // Nothing shown may pass for a live value any more: the readings go, sound
    // and switch go off with the port, as when "None" is chosen; the error line
    // stays to say why.
    ClearReadings();
    // Sound shows Off only if the library still reports it on; switch shows Off only if its field
    // showed a state.
    if (IsInterfaceSoundOn(&m_info))
        SetField(IDC_SOUND, "Off");
    if (!GetDlgItemText(this, IDC_SWITCH).empty())
        SetField(IDC_SWITCH, "Off");
    // Closes the port even though the box can no longer be told.
    ResetComm(&m_info);
    m_info.comNumber = 0;
    UpdateTitle();
    UpdateMenus();
}

void COstwatchWnd::ClearReadings() {
    for (int channel = 0; channel < 8; ++channel) {
        SetField(IDC_VOLTAGE_A + channel, "");
        SetField(IDC_CURRENT_A + channel, "");
    }
    SetField(IDC_BATTERY, "");
    SetField(IDC_TONE, "");
}

void COstwatchWnd::ShowSwitchState() {
    // What the library now holds for the box, whichever command changed it.
    if (m_info.comNumber == 0)
        return;
    // A negative result blanks the field.
    const int on = IsInterfaceSwitchOn(&m_info);
    SetField(IDC_SWITCH, on < 0 ? "" : on == 1 ? "On" : "Off");
}

// Gives " (device)" when the port resolves to a device, and empty otherwise.
std::string COstwatchWnd::DeviceSuffix(int comNumber) {
    const std::string device = ResolveCommPortDevice(comNumber);
    return device.empty() ? std::string() : " (" + device + ")";
}

// The tone is read and shown only while sound is on; with sound off the tone field is blank.
void COstwatchWnd::ShowSoundState() {
    const bool on = IsInterfaceSoundOn(&m_info) != 0;
    SetField(IDC_SOUND, on ? "On" : "Off");
    int tone = 0;
    if (on)
        GetInterfaceSoundTone(&m_info, &tone);
    SetField(IDC_TONE, on ? std::to_string(tone) : std::string());
}

void COstwatchWnd::SoundOn() {
    TurnOnInterfaceSound(&m_info);
    ShowSoundState();
}

void COstwatchWnd::SoundOff() {
    TurnOffInterfaceSound(&m_info);
    ShowSoundState();
}

// The field shows On without asking the library again, unlike ShowSwitchState.
void COstwatchWnd::SwitchOn() {
    TurnOnInterfaceSwitch(&m_info);
    SetField(IDC_SWITCH, "On");
}

void COstwatchWnd::SwitchOff() {
    TurnOffInterfaceSwitch(&m_info);
    SetField(IDC_SWITCH, "Off");
}

void COstwatchWnd::ToggleSound() {
    if (m_info.comNumber == 0)
        return;
    if (IsInterfaceSoundOn(&m_info))
        SoundOff();
    else
        SoundOn();
}

// Any result other than 1, including -1, turns the switch on.
void COstwatchWnd::ToggleSwitch() {
    if (m_info.comNumber == 0)
        return;
    if (IsInterfaceSwitchOn(&m_info) == 1)
        SwitchOff();
    else
        SwitchOn();
}

// Uses the same test as the Close/Open label in UpdateMenus; OnCommand refreshes the switch field
// afterwards.
void COstwatchWnd::CloseOrOpenSwitch() {
    if (m_info.comNumber == 0)
        return;
    if (IsInterfaceSwitchClosed(&m_info))
        OpenInterfaceSwitch(&m_info);
    else
        CloseInterfaceSwitch(&m_info);
}

}  // namespace ostwatch
