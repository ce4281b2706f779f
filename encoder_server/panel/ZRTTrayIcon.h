// The animated icon of the control panel in the desktop's notification area, and
// the two seams under it:
//
//  - IZRTTrayHost is the notification area (Windows: Shell_NotifyIcon): add,
//    change and remove the one icon of a panel. The real host is a
//    QSystemTrayIcon; where the desktop has no notification area adding fails and
//    the panel goes on without an icon. Icons are named by their resource number
//    (1699 to 1710, drawn by ZRTTrayIconImage).
//  - IZRTPeriodicTimers are periodic timers whose ticks run on a thread of their
//    own (Windows: multimedia timers). The real ones run one thread per timer on the
//    steady clock.
// Tests replace both (SetZRTTrayHostFactory, SetZRTPeriodicTimers).
//
// CZRTTrayIcon keeps an animation table of 32 rows of 32 frames; a row is its
// frames, then a 0 (the end mark), then the frame index the row starts again at.
// A tick of the periodic timer only sets the tick-pending flag and, when it was not
// set yet, posts the timer message to the panel, so the panel's queue never holds
// more than one; the panel then runs one animation step on its own thread, which
// moves the icon on by one frame at most every 250 ms of the clock seam
// (Clock.h). The row may be chosen from any thread (SetState); the panel's thread
// picks it up at its next step. Everything else runs on the panel's thread.
#pragma once

#include "platform/base/Types.h"
#include "platform/com/Unknown.h"

#include <QImage>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

class IZRTTrayHost {
public:
    virtual ~IZRTTrayHost() = default;
    // Shows the icon; `window` then receives `callbackMessage` with the mouse
    // message (WM_LBUTTONDBLCLK, ...) as lParam. False when there is no
    // notification area.
    virtual bool Add(QObject* window, UINT callbackMessage, UINT icon) = 0;
    virtual bool Modify(UINT icon) = 0;
    virtual bool Delete() = 0;
};

using ZRTTrayHostFactory = std::function<std::unique_ptr<IZRTTrayHost>()>;
// Replaces the maker of tray hosts (an empty function restores the real one);
// answers the previous one.
ZRTTrayHostFactory SetZRTTrayHostFactory(ZRTTrayHostFactory factory);

class IZRTPeriodicTimers {
public:
    using Callback = std::function<void(UINT id)>;
    virtual ~IZRTPeriodicTimers() = default;
    // Starts a periodic timer; its ticks call `callback` on another thread. The
    // timer's identifier, 0 when it cannot be started.
    virtual UINT SetEvent(UINT periodMs, Callback callback) = 0;
    // Stops a timer; once it returns, its callback no longer runs. Never called
    // from the timer's own callback.
    virtual void KillEvent(UINT id) = 0;
};

IZRTPeriodicTimers& GetZRTPeriodicTimers();
// Installs other timers (null restores the real ones); answers the previous ones.
// The installed object is not owned and must outlive every timer it started.
IZRTPeriodicTimers* SetZRTPeriodicTimers(IZRTPeriodicTimers* timers);

constexpr UINT WM_LBUTTONDBLCLK = 0x0203;

// The icons of the animation rows, 16 by 16 pixels; a null image for any other
// number.
enum : UINT {
    IDI_ZRT_IDLE_1 = 1699,
    IDI_ZRT_IDLE_2 = 1700,
    IDI_ZRT_SCAN_1 = 1702,
    IDI_ZRT_RUN_1 = 1703,
    IDI_ZRT_TURN_1 = 1704,
    IDI_ZRT_TURN_2 = 1705,
    IDI_ZRT_SCAN_2 = 1707,
    IDI_ZRT_RUN_2 = 1708,
    IDI_ZRT_TURN_3 = 1709,
    IDI_ZRT_TURN_4 = 1710,
};
QImage ZRTTrayIconImage(UINT icon);

// The private name of the timer message.
inline constexpr char kZRTTimerMessageName[] = "ZRTLiveCtrl.SimpleTimerTick";

class CZRTTrayIcon {
public:
    static constexpr int kRows = 32;
    static constexpr int kFrames = 32;
    static constexpr int kStepsPerSecond = 10;
    static constexpr DWORD kAnimationStepMs = 250;

    // Messages go to `window`, which must outlive the icon.
    explicit CZRTTrayIcon(QObject& window);
    ~CZRTTrayIcon();
    CZRTTrayIcon(const CZRTTrayIcon&) = delete;
    CZRTTrayIcon& operator=(const CZRTTrayIcon&) = delete;

    // Fills a row: its frames (at most kFrames - 2), the end mark, the restart index.
    void SetRow(int row, std::initializer_list<UINT> frames, int restartIndex = 0);

    // Unless the icon is shown: selects the row and adds the icon with the row's
    // current frame. Then starts the timer with 1000 / stepsPerSecond ms, unless it
    // runs already.
    void ShowIcon(int row, int stepsPerSecond);
    // NIM_ADD with the current frame.
    bool AddIcon();
    // The desktop made its notification area anew: the icon is added again when it
    // was asked for (ShowIcon), also when the first add found no area.
    void OnTaskbarCreated();
    // NIM_MODIFY, unless `icon` is shown already.
    void ChangeIcon(UINT icon);
    // Removes the icon and stops the timer.
    void Destroy();

    // Any thread: the row to animate from its first frame on (0 idle, 1 scanning,
    // 2 running). A row outside the table is ignored.
    void SetState(LONG row);

    // The panel's handling of the timer message: one animation step while the timer
    // runs; then the next tick may post again.
    void OnTimerMessage();

    bool IsShown() const { return m_bShown; }
    bool IsTimerRunning() const { return m_uiTimerId != 0; }
    UINT TimerMessage() const { return m_uiTimerMessage; }
    UINT TrayMessage() const { return m_uiWM_MY_TRAY_NOTIFICATION; }
    UINT TaskbarCreatedMessage() const { return m_uiWM_TASKBARCREATED; }

private:
    UINT Frame(int row, int index) const;
    void AnimationStep();
    void KillTimer();

    QObject& m_window;
    std::unique_ptr<IZRTTrayHost> m_pHost;
    bool m_bShown = false;
    bool m_bWanted = false;
    bool m_bAnimate = true;
    UINT m_uiWM_TASKBARCREATED;
    UINT m_uiWM_MY_TRAY_NOTIFICATION;
    UINT m_uiTimerMessage;
    UINT m_uiCurrentIcon = 0;
    std::array<std::array<UINT, kFrames>, kRows> m_aFrames{};
    int m_iRow = 0;
    int m_iIndex = 0;
    DWORD m_dwStepPeriod = 0;
    bool m_bStepTimeSet = false;
    DWORD m_dwLastStep = 0;
    std::atomic<LONG> m_liRequestedRow{-1};

    UINT m_uiTimerId = 0;
    std::atomic<bool> m_bTickPending{false};
};
