// COstwatchWnd: the encoder monitor's main window. It shows the live values of an
// older serial encoder through the serial library and changes the connection and
// the interface box's settings. The program keeps no settings between runs and
// starts with no port open (COM "None").
//
// Contract:
//  - Create sets up the connection record (InitCommInfo); false when the library
//    refuses it, and the program ends. The destructor closes the connection.
//  - OnCommand runs a menu command (menus and accelerators call it with the
//    command's number, OstwatchIds.h); encoder, interface, baud and port choices
//    act only when they differ from the current setting, and each closes the port,
//    stores the setting and opens the port again, keeping sound and switch on
//    when they were.
//  - While a port is open, Poll runs every 100 ms: it refreshes the interface box,
//    then reads decoded packets until none is complete, at most kMaxPacketsPerPoll
//    of them, so that an encoder sending faster than it can be shown never holds
//    the window up; the rest wait in the receive ring for the next poll. The
//    first complete packet of a poll is shown; every complete packet's checksum
//    is checked. A failure goes to the error line and ends the poll; a read
//    failure means the device has gone (a line that hung up, an adapter pulled
//    out): the port is closed, "None" chosen and the values read are cleared, so
//    nothing stale passes for live.
//  - The switch field shows, after every switch command, the state the library
//    holds for the box ("On" or "Off").
//  - The title and the status name the device behind the chosen port number
//    (PortName.h), so that a number no simulator maps shows the machine's port.
//  - The Ostrand+ sends its text a character a packet; 30 s after its port was
//    opened (or its buffer cleared) the text is taken for the copyright dialog.
//  - Errors of opening, closing, clearing and auto-detection go to the library's
//    message box (ShowCommError), which the window shows through the prompter.
#pragma once

#include "monitor/MonitorText.h"
#include "monitor/PacketDisplay.h"
#include "platform/base/Types.h"
#include "serial_encoder/Ostlink.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>

class QAction;
class QLabel;
class QMenu;

namespace ostwatch {

inline constexpr const char* kWindowClassName = "Ostwatch";
inline constexpr const char* kProgramCaption = "Ostwatch";
inline constexpr int kPollMs = 100;
inline constexpr int kCopyrightMs = 30000;
// About ten times what the fastest encoder (word frames at 38,400 baud) sends in
// one poll, so that a backlog drains within a few polls.
inline constexpr int kMaxPacketsPerPoll = 100;

// The two library calls of a poll; tests stand in for the packet source.
struct PollCalls {
    std::function<int(CommChannelInfo*)> refreshInterface = ::RefreshInterface;
    std::function<int(CommChannelInfo*, CommPacketRecord*)> getCommPacket = ::GetCommPacket;
};

class COstwatchWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit COstwatchWnd(PollCalls calls = {}, QWidget* parent = nullptr);
    ~COstwatchWnd() override;

    bool Create();
    void OnCommand(UINT id);
    // Timer 1 and timer 2.
    void Poll();
    void OnCopyrightTimer();

    const CommChannelInfo& Info() const { return m_info; }
    bool IsPolling() const { return m_bRunning; }
    int ErrorCount() const { return m_nErrorCount; }
    const std::string& CopyrightText() const { return m_strCopyright; }
    bool IsCopyrightTimerSet() const { return m_copyrightTimer != 0; }
    QAction* FindAction(UINT id) const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void UpdateTitle();
    void UpdateMenus();
    void SetField(int id, const std::string& text);
    void ShowErrorLine(int kind, int code);
    void ShowErrorText(const std::string& text);
    void ShowConnectionError();

    bool SetTimer(int& timer, int ms);
    void KillTimer(int& timer);
    void StartPolling();
    void StopTimers();
    void ShowPacket();

    // The settings change: `store` sets the new value while the port is closed.
    void ChangeSettings(const std::function<void()>& store);
    void ChooseEncoder(int encoderType);
    void ChoosePort(int comNumber);
    void AutoDetect();
    void ClearBuffer();
    void ClearDisplay();
    // The values read from the encoder: voltages, currents, battery and tone.
    void ClearReadings();
    void PortLost();
    // The switch field after a switch command: the state the library holds.
    void ShowSwitchState();
    // The sound field, and the tone while the sound is on, as the library holds them.
    void ShowSoundState();
    // Makes the window tall enough for the whole error line at its width.
    void FitErrorLine();
    // " (<device>)" for the device that port number names; empty when none.
    static std::string DeviceSuffix(int comNumber);
    // Sound and switch on and off, with their fields.
    void SoundOn();
    void SoundOff();
    void SwitchOn();
    void SwitchOff();
    void ToggleSound();
    void ToggleSwitch();
    void CloseOrOpenSwitch();

    PollCalls m_calls;
    CommChannelInfo m_info{};
    CommPacketRecord m_packet{};
    bool m_bCreated = false;
    bool m_bRunning = false;
    bool m_bCopyrightTaken = false;
    std::string m_strCopyright = kNoCopyrightYet;
    bool m_bAutoTone = false;
    int m_nAutoToneStep = 0;
    int m_nErrorCount = 0;
    DisplayLayout m_layout;
    int m_pollTimer = 0;        // Qt's id of timer 1; 0 while it is not set
    int m_copyrightTimer = 0;   // timer 2
    std::map<UINT, QAction*> m_actions;
};

}  // namespace ostwatch
