/*
 * Supplies the real notification-area host and periodic timers behind the tray seams, draws the
 * icon frames, and runs CZRTTrayIcon's animation. MakeTrayHost and GetZRTPeriodicTimers hand out
 * the installed replacements, or else a CQtTrayHost and one process-wide CThreadTimers. A timer
 * tick on its own thread only posts the timer message. On the panel's thread OnTimerMessage then
 * runs AnimationStep, which takes up any row SetState asked for, walks the row table and passes
 * the frame number to the host, which shows the image ZRTTrayIconImage draws for it. Destroy
 * removes the icon and stops the timer, so a message still queued afterwards does nothing.
 */
#include "encoder_server/panel/ZRTTrayIcon.h"

#include "platform/base/Clock.h"
#include "platform/ui/WindowMessages.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// ---- the real notification area ---------------------------------------------------------

class CQtTrayHost final : public IZRTTrayHost {
public:
    // Each Add makes a new QSystemTrayIcon, so an icon left from an earlier Add is destroyed
    // first; AddIcon uses this to put the icon back when the desktop's area is made anew.
    bool Add(QObject* window, UINT callbackMessage, UINT icon) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        m_icon = std::make_unique<QSystemTrayIcon>();
        // The window is the connection's context, so the handler runs on the window's thread and
        // is dropped with the window. Only a double-click is passed on, as the callback message
        // with WM_LBUTTONDBLCLK in lParam; every other activation is ignored.
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, window,
                         [window, callbackMessage](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::DoubleClick)
                                 PostMessage(window, callbackMessage, 0, WM_LBUTTONDBLCLK);
                         });
        // Add's answer is Modify's, so an icon number without an image still counts as added, only
        // hidden.
        return Modify(icon);
    }
    bool Modify(UINT icon) override {
        if (!m_icon)
            return false;
        const QImage image = ZRTTrayIconImage(icon);
        // An empty frame hides the icon rather than showing an empty slot.
        if (image.isNull()) {
            m_icon->hide();
            return true;
        }
        m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
        m_icon->show();
        return true;
    }
    // Answers whether there was an icon to remove, so a second Delete answers false.
    bool Delete() override {
        const bool had = m_icon != nullptr;
        m_icon.reset();
        return had;
    }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

std::mutex g_hostMutex;
ZRTTrayHostFactory g_hostFactory;

// The factory is copied under the lock and called after it is released, so a factory that itself
// calls SetZRTTrayHostFactory does not deadlock. An empty factory falls back to the Qt host.
std::unique_ptr<IZRTTrayHost> MakeTrayHost() {
    ZRTTrayHostFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_hostMutex);
        factory = g_hostFactory;
    }
    return factory ? factory() : std::make_unique<CQtTrayHost>();
}

// ---- the real periodic timers ---------------------------------------------------------------

class CThreadTimers final : public IZRTPeriodicTimers {
public:
    // The map is taken out under the lock and each timer is stopped outside it, so no thread is
    // joined while the lock is held.
    ~CThreadTimers() override {
        std::map<UINT, std::unique_ptr<Timer>> left;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            left.swap(m_timers);
        }
        for (auto& [id, timer] : left)
            timer->Stop();
    }

    UINT SetEvent(UINT periodMs, Callback callback) override {
        if (periodMs == 0 || !callback)
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Identifiers count up from 1; when the counter wraps round to 0 it is bumped once more,
        // because 0 is the failure answer.
        const UINT id = ++m_lastId == 0 ? ++m_lastId : m_lastId;
        try {
            // Thread creation throws std::system_error (a std::exception) when no thread can be
            // started. The entry that operator[] already made is removed again, so the map never
            // keeps a null timer.
            m_timers[id] = std::make_unique<Timer>(id, periodMs, std::move(callback));
        } catch (const std::exception&) {   // no thread
            m_timers.erase(id);
            return 0;
        }
        return id;
    }

    // An unknown identifier, such as 0 or one already killed, is ignored. The timer is taken out
    // under the lock but joined after it, so a callback that calls SetEvent or KillEvent on other
    // timers cannot deadlock against this wait.
    void KillEvent(UINT id) override {
        std::unique_ptr<Timer> timer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_timers.find(id);
            if (found == m_timers.end())
                return;
            timer = std::move(found->second);
            m_timers.erase(found);
        }
        timer->Stop();
    }

private:
    // One thread that calls back every period, on the steady clock, until stopped.
    class Timer {
    public:
        Timer(UINT id, UINT periodMs, Callback callback)
            : m_thread([this, id, periodMs, callback = std::move(callback)] {
                  const auto period = std::chrono::milliseconds(periodMs);
                  // Deadlines are counted from the start and never from when a callback ends, so
                  // the ticks do not drift. When a callback overruns its period the next deadline
                  // has already passed, wait_until returns at once, and the missed ticks follow
                  // back to back.
                  auto next = std::chrono::steady_clock::now() + period;
                  std::unique_lock<std::mutex> lock(m_mutex);
                  // The predicate is checked both before and after waiting, so a Stop that comes
                  // during a callback ends the loop as soon as the callback returns.
                  while (!m_cv.wait_until(lock, next, [this] { return m_stop; })) {
                      // The callback runs without the lock, so Stop can still set m_stop and
                      // signal while a tick is running.
                      lock.unlock();
                      callback(id);
                      lock.lock();
                      next += period;
                  }
              }) {}
        // Stop can be called more than once: after the first join the thread is no longer
        // joinable, which is why the destructor's second call is harmless.
        void Stop() {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_cv.notify_all();
            if (m_thread.joinable())
                m_thread.join();
        }
        ~Timer() { Stop(); }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_stop = false;
        std::thread m_thread;   // last: it starts once the rest is made
    };

    std::mutex m_mutex;
    std::map<UINT, std::unique_ptr<Timer>> m_timers;
    UINT m_lastId = 0;
};

std::atomic<IZRTPeriodicTimers*> g_timers{nullptr};

// A function-local static is made on first use only, and its initialisation is thread-safe.
IZRTPeriodicTimers& RealTimers() {
    static CThreadTimers timers;
    return timers;
}

// ---- the icons ------------------------------------------------------------------------------

// A disc in the colour of the state, with a light segment that turns in four
// steps (the turning frames are shared by the scanning and the running rows).
QImage DrawIcon(QColor disc, int segment, bool bright) {
    // Qt counts angles in sixteenths of a degree, starting at three o'clock and going
    // counter-clockwise. Segment 0 therefore starts at 90° (twelve o'clock) and sweeps −90°
    // clockwise, which lights the upper-right quarter; segment 1 lights the lower right, 2 the
    // lower left and 3 the upper left. A segment below 0 draws the bare disc. A bright frame
    // lightens the disc to 140 %.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(bright ? disc.lighter(140) : disc);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (segment >= 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawPie(QRectF(3, 3, 10, 10), (90 - segment * 90) * 16, -90 * 16);
    }
    return image;
}

}  // namespace

// Swaps the new factory in and hands back the one it replaced, so a caller can restore it later.
ZRTTrayHostFactory SetZRTTrayHostFactory(ZRTTrayHostFactory factory) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    std::swap(g_hostFactory, factory);
    return factory;
}

IZRTPeriodicTimers& GetZRTPeriodicTimers() {
    IZRTPeriodicTimers* timers = g_timers.load();
    return timers != nullptr ? *timers : RealTimers();
}

IZRTPeriodicTimers* SetZRTPeriodicTimers(IZRTPeriodicTimers* timers) { return g_timers.exchange(timers); }

// Any number without a case gets a null image, and CQtTrayHost::Modify hides the icon for it. This
// also covers 0, the end mark and empty-row value.
QImage ZRTTrayIconImage(UINT icon) {
    const QColor idle(128, 128, 128);
    const QColor scan(230, 160, 20);
    const QColor run(40, 170, 60);
    const QColor turn(90, 120, 200);
    switch (icon) {
    case IDI_ZRT_IDLE_1: return DrawIcon(idle, -1, false);
    case IDI_ZRT_IDLE_2: return DrawIcon(idle, -1, true);
    case IDI_ZRT_SCAN_1: return DrawIcon(scan, 0, false);
    case IDI_ZRT_SCAN_2: return DrawIcon(scan, 3, false);
    case IDI_ZRT_RUN_1: return DrawIcon(run, 0, false);
    case IDI_ZRT_RUN_2: return DrawIcon(run, 3, false);
    case IDI_ZRT_TURN_1: return DrawIcon(turn, 1, false);
    case IDI_ZRT_TURN_2: return DrawIcon(turn, 2, false);
    case IDI_ZRT_TURN_3: return DrawIcon(turn, 0, true);
    case IDI_ZRT_TURN_4: return DrawIcon(turn, 1, true);
    default: return {};
    }
}

// ---- CZRTTrayIcon ---------------------------------------------------------------------------

CZRTTrayIcon::CZRTTrayIcon(QObject& window)
    : m_window(window),
      m_uiWM_TASKBARCREATED(RegisterWindowMessage("TaskbarCreated")),
      m_uiWM_MY_TRAY_NOTIFICATION(RegisterWindowMessage("m_uiWM_MY_TRAY_NOTIFICATION")),
      m_uiTimerMessage(RegisterWindowMessage(kZRTTimerMessageName)) {}

// Destroy also stops the timer, so no tick can post to the window once the icon is gone.
CZRTTrayIcon::~CZRTTrayIcon() { Destroy(); }

void CZRTTrayIcon::SetRow(int row, std::initializer_list<UINT> frames, int restartIndex) {
    // Out-of-range rows and rows with more than 30 frames are ignored, which leaves room for the
    // end mark and the restart index. For frames {A, B} with restart 0, the row becomes A, B, 0,
    // 0, …; the fill supplies the end mark at [2] and the restart goes to [3].
    if (row < 0 || row >= kRows || frames.size() > kFrames - 2)
        return;
    auto& line = m_aFrames[static_cast<std::size_t>(row)];
    line.fill(0);
    std::size_t i = 0;
    for (UINT frame : frames)
        line[i++] = frame;
    line[i + 1] = static_cast<UINT>(restartIndex);
}

// Out-of-range positions answer 0, which the animation reads as an end mark.
UINT CZRTTrayIcon::Frame(int row, int index) const {
    if (row < 0 || row >= kRows || index < 0 || index >= kFrames)
        return 0;
    return m_aFrames[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)];
}

void CZRTTrayIcon::ShowIcon(int row, int stepsPerSecond) {
    // The icon is marked as wanted even if adding it fails, so OnTaskbarCreated tries again. Once
    // the icon is shown, a later call does not change the row.
    m_bWanted = true;
    if (!m_bShown) {
        m_iRow = row;
        AddIcon();
    }
    if (stepsPerSecond <= 0 || m_uiTimerId != 0)
        return;
    // With kStepsPerSecond 10 the period is 100 ms. AnimationStep moves on only after 250 ms, so
    // with exact ticks a frame change falls on every third tick. A rate above 1000 gives a period
    // of 0, SetEvent answers 0, and the timer stays unset, so the next ShowIcon tries again.
    m_dwStepPeriod = 1000u / static_cast<DWORD>(stepsPerSecond);
    m_uiTimerId = GetZRTPeriodicTimers().SetEvent(m_dwStepPeriod, [this](UINT id) {
        // The timer's thread: at most one tick waits in the panel's queue.
        if (m_bTickPending.exchange(true))
            return;
        PostMessage(&m_window, m_uiTimerMessage, id, 0);
    });
}

bool CZRTTrayIcon::AddIcon() {
    if (!m_pHost)
        m_pHost = MakeTrayHost();
    // An icon that is already shown is removed before the new add, so there is never more than
    // one.
    if (m_bShown)
        m_pHost->Delete();
    m_uiCurrentIcon = Frame(m_iRow, m_iIndex);
    m_bShown = m_pHost->Add(&m_window, m_uiWM_MY_TRAY_NOTIFICATION, m_uiCurrentIcon);
    return m_bShown;
}

// Without a prior ShowIcon, or after Destroy, nothing is added.
void CZRTTrayIcon::OnTaskbarCreated() {
    if (m_bWanted)
        AddIcon();
}

void CZRTTrayIcon::ChangeIcon(UINT icon) {
    if (!m_bShown || icon == m_uiCurrentIcon)
        return;
    m_uiCurrentIcon = icon;
    m_pHost->Modify(icon);
}

// Clearing m_bWanted keeps a later OnTaskbarCreated from bringing the icon back.
void CZRTTrayIcon::Destroy() {
    if (m_bShown)
        m_pHost->Delete();
    m_bShown = false;
    m_bWanted = false;
    KillTimer();
}

void CZRTTrayIcon::KillTimer() {
    if (m_uiTimerId == 0)
        return;
    GetZRTPeriodicTimers().KillEvent(m_uiTimerId);
    m_uiTimerId = 0;
}

// The row is only stored here; AnimationStep takes it up, and a later request before that step
// overwrites an earlier one.
void CZRTTrayIcon::SetState(LONG row) {
    if (row >= 0 && row < kRows)
        m_liRequestedRow = row;
}

// A message posted before KillTimer but handled after it takes no step, yet it still clears the
// flag.
void CZRTTrayIcon::OnTimerMessage() {
    if (m_uiTimerId != 0)
        AnimationStep();
    m_bTickPending = false;
}

void CZRTTrayIcon::AnimationStep() {
    m_dwStepPeriod = kAnimationStepMs;
    // The request is taken and cleared in one atomic exchange, so a request that comes during the
    // step is kept for the next one. A new row starts at its first frame.
    if (const LONG row = m_liRequestedRow.exchange(-1); row >= 0) {
        m_iRow = row;
        m_iIndex = 0;
    }
    const DWORD now = GetClock().GetTickCount();
    // The first step only records the time, so the first frame change comes one full 250 ms later.
    if (!m_bStepTimeSet) {
        m_bStepTimeSet = true;
        m_dwLastStep = now;
        return;
    }
    // DWORD subtraction stays correct when the tick count wraps: with last 0xFFFFFF00 and now
    // 0x00000010, the difference is 0x110 (272 ms), enough for a step.
    if (now - m_dwLastStep < kAnimationStepMs)
        return;
    m_dwLastStep = now;
    // The frame at the current index is shown and then the index moves on. For row A, B, 0,
    // restart 0: index 0 shows A and moves to 1; 1 shows B and moves to 2, where the 0 sends it
    // back to [3] = 0.
    if (m_bAnimate)
        ChangeIcon(Frame(m_iRow, m_iIndex));
    ++m_iIndex;
    if (m_iIndex >= kFrames - 1)   // a row without its end mark
        m_iIndex = 0;
    else if (Frame(m_iRow, m_iIndex) == 0)
        m_iIndex = static_cast<int>(Frame(m_iRow, m_iIndex + 1));
    // A restart index outside the row, for example a negative one stored as UINT, starts the row
    // from 0 instead.
    if (m_iIndex < 0 || m_iIndex >= kFrames)
        m_iIndex = 0;
}
