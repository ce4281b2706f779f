// CMainFrame: the main program's main window. Its object name is the window class
// name "TovricMainFrame" by which a second start of the program finds it (through
// the application object's message socket of the same name). It holds the menus,
// the main, speed-test and session tool bars, the sensitivity bar, the status bar
// with trace state, counts, clock and battery, and the exit check; it observes the
// item model, the main protocol model and the session model.
//
// Contract:
//  - Create builds everything from the application object's models (the frame
//    needs the session model); false when the status bar cannot be made. The bar
//    layout comes back from the profile (section "Settings", "BarState").
//  - Commands carry their numeric ids (actions and tool-bar buttons alike). A
//    command goes first to the routing slots, in this order: image form, hold-tray
//    bar, active trace view, trace history form; the first that handles it ends the
//    search; then to the central widget (the active view) when that is a command
//    target; then to the frame's own handlers. Update handlers take the same road;
//    they run before a menu opens and at idle time (OnIdleUpdateCmdUI). A command
//    without any handler is disabled.
//  - Commands whose operations live in other parts of the program are in the
//    menus from the start but disabled until ConnectCommand gives them a handler:
//    New, Save, Open Archive and Clear Session; printing; preferences; the item
//    testing, favourites, item import, item database and transmit commands; the
//    protocol commands and image selection; the hold-tray copy and test commands.
//  - The exit check (close, and the desktop's end of session): stop measuring;
//    test keys off; the notes edited in session viewers written (a failed write,
//    shown, keeps the program running); the save question (SaveIfModified hook;
//    without one there is nothing to save); the backup (RunBackup hook; without one it is skipped); the
//    final reminder with OK and Cancel; test keys back. Cancel anywhere keeps the
//    program running with measuring stopped. A close that passes writes the bar
//    layout, "MainFramePos" and "AlwaysOnTop", closes every other window of the
//    program (the session viewers) and then announces Closed: the program ends
//    with its main window.
//  - Help: Contents, Index and Search open the guide's first page, index and
//    search page; F1 (57670) the guide's page of the main window; Shift+F1 (57669)
//    What's This mode.
//  - The status panes: the clock changes at most once per second of the tick
//    count, the battery is asked for at most once per two seconds.
#pragma once

#include "app/core/FrameSlots.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/CmdUI.h"

#include <QMainWindow>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSensitivityDialogBar;
class CSessionModel;
class CStatusBar;
class CToolBar;
class QAction;
class QMenu;
class QSessionManager;
class QShortcut;
class QTimer;
class QToolBar;

inline constexpr const char* kMainFrameClassName = "TovricMainFrame";

// The clock pane's text: "%I:%M:%S   %a   %d %b %y" with English names and a blank
// for the hour's leading zero.
std::string FormatClockPane(const std::tm& t);

// What the frame asks of the encoder device object besides IEncoderDevice: whether
// it is open, measuring or still looking for its encoder, and its battery.
class IEncoderStatus {
public:
    virtual ~IEncoderStatus() = default;
    virtual bool IsOpen() const = 0;
    virtual bool IsMeasuring() const = 0;
    // While it looks, the trace commands wait: measuring starts once it is done.
    virtual bool IsSearching() const { return false; }
    // False when the device cannot say.
    virtual bool GetBatteryVolts(float* volts) = 0;
};

// How the database backup on exit ended.
enum class BackupOutcome { Done, Skipped, Failed };

// Command and window ids of the frame.
namespace frameid {
constexpr UINT kMainToolBar = 59392;     // AFX_IDW_TOOLBAR, also "&Main"
constexpr UINT kStatusBar = 59393;       // AFX_IDW_STATUS_BAR, also "&Status Bar"
constexpr UINT kReBar = 59396;
constexpr UINT kSpeedTestBar = 40070;
constexpr UINT kSessionBar = 40071;
constexpr UINT kSensitivityBar = 40072;
constexpr UINT kFirstImage = 6000;
constexpr UINT kLastImage = 6999;
constexpr UINT kCopySelectedToTray = 10000;
constexpr UINT kCopyAllToTray = 10100;
constexpr UINT kTestTray = 10200;
constexpr int kMaxTrayEntries = 100;
constexpr UINT kPaneTrace = 37003;
constexpr UINT kPaneItemCount = 37004;
constexpr UINT kPaneHistoryCount = 37005;
constexpr UINT kPaneClock = 37001;
constexpr UINT kPaneBattery = 37002;
// Private messages: lay the frame out again; the full-screen object's switch
// (wParam 1 on, 0 off), passed to the active view as 0x1401.
constexpr UINT WM_RECALCLAYOUT = 0x464;
constexpr UINT WM_FULLSCREEN = 0x702;
constexpr UINT WM_VIEW_FULLSCREEN = 0x1401;
}  // namespace frameid

// The routing slots (CFrameSlots) are filled by the panes themselves when their
// window is this frame.
// The guide's page of the main window, which F1 opens.
inline constexpr const char* kMainWindowHelpTopic = "main-window.html";

class CMainFrame : public CMessageTarget<QMainWindow>, public CCmdTarget, public MvcDefObserver, public CFrameSlots {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Window creation (WM_CREATE); false fails it.
    bool Create();
    // Shows the frame; the first call also restores the placement, stops the trace
    // and sets the top-most state.
    void ActivateFrame();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // Runs a command as a menu would: only while its update leaves it enabled.
    // True when it ran.
    bool OnCommand(UINT id);
    // Whether the command's update handler (through the routing) enables it.
    bool IsCommandEnabled(UINT id);
    // Brings the tool bars, the status panes and the menu bar up to date.
    void OnIdleUpdateCmdUI();
    // Updates the entries of one menu (before it opens).
    void UpdateMenu(QMenu* menu);

    // Gives a command (or a status pane) its handlers; an update handler that is
    // left empty enables the command. Replaces the frame's own.
    void ConnectCommand(UINT id, std::function<void()> handler, std::function<void(CCmdUI*)> update = {});
    void ConnectCommandRange(UINT first, UINT last, std::function<void(UINT id)> handler,
                             std::function<void(UINT id, CCmdUI*)> update = {});
    // Gives a status pane its update handler.
    void ConnectPane(UINT id, std::function<void(CCmdUI*)> update) { MapUpdateCommandUI(id, std::move(update)); }

    // The exit check; true lets the program end.
    bool RunExitCheck();
    // From the start of an exit check until it is cancelled, and for good once the
    // window has closed: the program is ending, and nothing new should start.
    bool IsEnding() const { return m_nExitChecks > 0 || m_bClosed; }
    // The rest of the program's answers in the exit check.
    std::function<bool()> m_saveIfModified;          // false: the user cancelled
    std::function<BackupOutcome()> m_runBackup;
    void SetEncoderStatus(IEncoderStatus* status) { m_pEncoderStatus = status; }
    // TovricSelectProtocolMsg: selects the protocol (lParam) through the main
    // protocol model; until that model exists the message changes nothing.
    std::function<void(long protocolId)> m_selectProtocol;
    // Observes the main protocol model as it does the item and session models.
    void SetProtocolModel(MvcModel* model);

    // Rebuilds the three hold-tray submenus from the session model's trays.
    void FillHoldTrayMenus();
    void EnableTestMenus() override;
    void SavePlacement();

    // Parts of the frame, for the program and its tests.
    QAction* FindAction(UINT id) const;
    QMenu* FindMenu(const std::string& text) const;
    QMenu* GetImageMenu() const { return m_pImageMenu; }
    QMenu* GetHoldTrayMenu(int which) const { return m_pTrayMenus[which]; }
    CToolBar* GetToolBar(UINT id) const;
    CStatusBar* GetStatusBar() const { return m_pStatusBar; }
    CSensitivityDialogBar* GetSensitivityBar() const { return m_pSensitivityBar; }
    QToolBar* GetSensitivityToolBar() const { return m_pSensitivityToolBar; }
    std::string GetPaneText(UINT id) const;
    // The text of the message pane (the first one); empty clears it.
    void SetMessageText(const std::string& text);
    bool IsFullScreen() const { return m_bFullScreen != 0; }

    int m_bFirstActivation = 1;
    int m_bCreated = 0;
    int m_bAlwaysOnTop = 0;
    int m_bFullScreen = 0;
    int m_bPrefsOpen = 0;

signals:
    // The main window has closed for good (the exit check passed).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    void BuildMenus();
    void BuildToolBars();
    bool BuildStatusBar();
    void MapCommands();
    void FillImageMenu();
    QAction* AddCommand(QMenu* menu, UINT id, const char* text);
    void OnToggleBar(UINT id);
    void OnFullScreen(bool on);
    void OnCommitDataRequest(QSessionManager& manager);
    void UpdateClock(CCmdUI* cmdUI);
    void UpdateBattery(CCmdUI* cmdUI);
    void RefreshBattery();
    void OnHelp(UINT id);
    void OnOpenItemFont();
    void SaveBarState();
    void Detach();

    CSessionModel* m_pSessionModel = nullptr;
    MvcModel* m_pItemModel = nullptr;
    MvcModel* m_pProtocolModel = nullptr;
    IEncoderStatus* m_pEncoderStatus = nullptr;
    std::unique_ptr<QMenu> m_pTraceMenu;
    CStatusBar* m_pStatusBar = nullptr;
    CToolBar* m_pMainBar = nullptr;
    CToolBar* m_pSpeedTestBar = nullptr;
    CToolBar* m_pSessionBar = nullptr;
    QToolBar* m_pSensitivityToolBar = nullptr;
    CSensitivityDialogBar* m_pSensitivityBar = nullptr;
    QToolBar* m_pFullScreenBar = nullptr;
    QMenu* m_pImageMenu = nullptr;
    QMenu* m_pItemsMenu = nullptr;
    QMenu* m_pPointsMenu = nullptr;
    QMenu* m_pHoldTraysMenu = nullptr;
    QMenu* m_pTrayMenus[3] = {};
    std::map<UINT, QAction*> m_actions;   // menu entries by command id
    struct Accelerator {
        QShortcut* shortcut;
        UINT id;
    };
    std::vector<Accelerator> m_accelerators;
    QTimer* m_pTimer = nullptr;           // timer 1: the battery
    QTimer* m_pIdleTimer = nullptr;
    std::uint32_t m_nLastClockSecond = 0xFFFFFFFFu;
    std::uint32_t m_nLastBatteryPeriod = 0xFFFFFFFFu;
    std::string m_strBattery;
    bool m_bVollAnnounced = false;
    bool m_bExitAllowed = false;
    int m_nExitChecks = 0;   // exit checks running (the session's end may ask inside a close's)
    bool m_bClosed = false;
};
