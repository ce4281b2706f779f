// The control panel of a live object (dialog 1697, "ZRTLiveCtrl Control Panel"): a
// small modeless window, made hidden with the live object, that shows the server's
// version, switches the sample-delay adjustment of all channels on and off, sets
// the process-wide "Init SDA Filters with first sample it receives." switch, and
// owns the tray icon (ZRTTrayIcon.h) that shows whether the server is idle,
// scanning or delivering data. The icon is there only when the setting
// ShowTrayIcon was 1 when the panel was made; double-clicking it shows the panel,
// OK, Cancel and the close box hide it again.
//
// "Show tray icon" and the worker-priority list are there to be seen and change
// nothing: the setting is read at start, and the worker's priority is fixed.
//
// The panel is a widget, so it exists only where a Qt application runs the
// creating thread; the live object works the same without it. It talks to the live
// object only through its interfaces, which it does not hold a reference on: the
// live object owns the panel and destroys it before it goes.
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/panel/ZRTTrayIcon.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

#include <string>

class CZRTLiveConfigDlg final : public CMessageTarget<CDialog> {
public:
    enum : UINT { IDD = 1697 };
    enum : int {
        IDC_SDA_ACTIVATE = 7168,
        IDC_SDA_DEACTIVATE = 7169,
        IDC_SDA_GET_STATE = 7170,
        IDC_SDA_INIT_FIRST_SAMPLE = 7171,
        IDC_SHOW_TRAY_ICON = 7172,
        IDC_THREAD_PRIORITY = 7173,
        IDC_RESULTS = 7174,
        IDC_VERSION = 7175,
    };
    // The tray's animation rows.
    enum : LONG { kTrayIdle = 0, kTrayScanning = 1, kTrayRunning = 2 };

    CZRTLiveConfigDlg(IZRTLive* live, IZRTSampleDelayAdj* sda);
    ~CZRTLiveConfigDlg() override;

    // Initialises the hidden panel (the window's creation): the lists, the icon
    // rows, the icon when ShowTrayIcon is 1, the switch and the version.
    void Create();

    // Any thread: the tray icon's animation row.
    void SetTrayState(LONG liState) { m_TrayIcon.SetState(liState); }
    const CZRTTrayIcon& GetTrayIcon() const { return m_TrayIcon; }

    bool OnInitDialog() override;
    void OnOK() override { hide(); }
    void OnCancel() override { hide(); }
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnGetSDAState();
    void OnActivateSDA() { SetSDAForAll(true); }
    void OnDeactivateSDA() { SetSDAForAll(false); }

private:
    void SetSDAForAll(bool active);
    void AddResult(const std::string& line);
    void ClearResults();
    // Shows the panel where it is, in front, centred on the screen's work area.
    void ShowFromTray();

    IZRTLive* m_pLive;
    IZRTSampleDelayAdj* m_pSDA;
    CZRTTrayIcon m_TrayIcon;
    bool m_bCreated = false;
};

// The server file's version "major.minor.release.build".
std::string ZRTServerVersionText();
