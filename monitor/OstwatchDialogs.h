// The monitor's dialogs, each owned by the main window: the interface box's
// sound and switch state (read and written through the serial library), the
// ring-buffer size and FIFO level (returned for the main window to apply), and
// three that show a text: status, copyright and about.
//
// Run shows a dialog modally. The sound and switch dialogs answer IDOK, IDCANCEL,
// or -1 when the library refuses to give or to take the state; the buffer-size
// and FIFO dialogs answer 0 when OK wrote the new value, else -1 (also without a
// value to edit).
#pragma once

#include "platform/ui/Dialog.h"
#include "serial_encoder/Ostlink.h"

#include <string>

namespace ostwatch {

class CSoundStateDlg : public CDialog {
    Q_OBJECT
public:
    CSoundStateDlg(CommChannelInfo* info, QWidget* parent);
    int Run();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDefaults();

private:
    CommChannelInfo* m_info;
    InterfaceSoundState m_state{};
};

class CSwitchStateDlg : public CDialog {
    Q_OBJECT
public:
    CSwitchStateDlg(CommChannelInfo* info, QWidget* parent);
    int Run();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDefaults();

private:
    CommChannelInfo* m_info;
    InterfaceSwitchState m_state{};
};

class CBufferSizeDlg : public CDialog {
    Q_OBJECT
public:
    CBufferSizeDlg(int* size, QWidget* parent);
    int Run();

    bool OnInitDialog() override;
    void OnOK() override;

private:
    int* m_pSize;
};

class CFifoLevelDlg : public CDialog {
    Q_OBJECT
public:
    CFifoLevelDlg(int* level, QWidget* parent);
    int Run();

    bool OnInitDialog() override;
    void OnOK() override;

private:
    int* m_pLevel;
};

// The three text dialogs (a centred text and OK), shown modally; the status names
// the chosen port's device when it is given.
int ShowStatusDlg(const CommChannelInfo& info, const std::string& device, QWidget* parent);
int ShowCopyrightDlg(const std::string& copyright, QWidget* parent);
int ShowAboutDlg(QWidget* parent);

}  // namespace ostwatch
