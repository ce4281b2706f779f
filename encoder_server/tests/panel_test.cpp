// The control panel and the tray icon of the live object: the panel's controls and
// version, the sample-delay buttons (against a live object of the test's own that
// holds the channels, and once against the real one), and the icon's animation through the live object's scan
// and channel states, with a recorded notification area, timers whose ticks the
// test gives, and a clock the test moves.
#include "encoder_server/panel/ZRTControlPanel.h"
#include "encoder_server/live/ZRTDispatch.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/core/ZRTSettings.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/tests/LiveFixture.h"
#include "platform/base/Clock.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/profile/Registry.h"
#include "testing/EventWaits.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- stand-ins ------------------------------------------------------------------------------

// What the notification area was told: "add <icon>", "<icon>" for a change,
// "delete".
struct TrayLog {
    // Each entry is one of "add <icon>", "refused <icon>", a bare "<icon>" for a change, or
    // "delete", in the order the host was called.
    std::vector<std::string> calls;
    // Counts the hosts the installed factory has made, so a test can tell whether the panel ever
    // asked for a notification area.
    int hosts = 0;
    int refuseAdds = 0;   // adds to fail, as where the desktop has no area
    // Recorded by every Add, refused or not, so a test can post mouse messages to wherever the
    // panel said they should go.
    QObject* window = nullptr;
    UINT callbackMessage = 0;
    // The icons shown by changes, in order.
    std::vector<UINT> Changes() const {
        // Keeps only the bare numbers: for calls {"add 1699", "1700", "refused 1702", "delete"}
        // the result is {1700}.
        std::vector<UINT> icons;
        for (const std::string& call : calls)
            if (call != "delete" && call.rfind("add ", 0) != 0 && call.rfind("refused ", 0) != 0)
                icons.push_back(static_cast<UINT>(std::stoul(call)));
        return icons;
    }
};

// Writes each call into a TrayLog held by reference, so the log must outlive every host the
// factory hands out; Modify and Delete never fail here.
class FakeTrayHost final : public IZRTTrayHost {
public:
    explicit FakeTrayHost(TrayLog& log) : m_log(log) {}
    bool Add(QObject* window, UINT callbackMessage, UINT icon) override {
        m_log.window = window;
        m_log.callbackMessage = callbackMessage;
        // The window and message are stored before the refusal check, so a refused add still tells
        // the test where the panel expects callbacks.
        if (m_log.refuseAdds > 0) {
            --m_log.refuseAdds;
            m_log.calls.push_back("refused " + std::to_string(icon));
            return false;
        }
        m_log.calls.push_back("add " + std::to_string(icon));
        return true;
    }
    bool Modify(UINT icon) override {
        m_log.calls.push_back(std::to_string(icon));
        return true;
    }
    bool Delete() override {
        m_log.calls.push_back("delete");
        return true;
    }

private:
    TrayLog& m_log;
};

// Periodic timers that tick when the test says so, on a thread of their own.
class FakeTimers final : public IZRTPeriodicTimers {
public:
    // Ids start at 1 and only grow, so a killed id is never handed out again; periods keeps every
    // requested period, including those of timers since killed.
    UINT SetEvent(UINT periodMs, Callback callback) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        periods.push_back(periodMs);
        m_timers[++m_lastId] = std::move(callback);
        return m_lastId;
    }
    void KillEvent(UINT id) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers.erase(id);
    }
    // The map is copied under the lock and the callbacks run without it, so a callback may call
    // SetEvent or KillEvent without deadlocking; a timer killed during the tick still runs in this
    // tick because the copy was taken first.
    void Tick() {
        std::map<UINT, Callback> timers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            timers = m_timers;
        }
        // The callbacks run on a fresh thread, as real timers do, and the join makes Tick return
        // only after all of them have finished.
        std::thread([&] {
            for (auto& [id, callback] : timers)
                callback(id);
        }).join();
    }
    // Timers set and not yet killed.
    std::size_t Running() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timers.size();
    }

    std::vector<UINT> periods;

private:
    std::mutex m_mutex;
    std::map<UINT, Callback> m_timers;
    UINT m_lastId = 0;
};

// Counts the timer messages the panel receives.
class TimerMessageCounter final : public QObject {
public:
    // Returns false so that the counted message still reaches the panel and is handled as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == CWindowMessageEvent::EventType() &&
            static_cast<CWindowMessageEvent*>(event)->Message() == RegisterWindowMessage(kZRTTimerMessageName))
            ++count;
        return false;
    }
    int count = 0;
};

// Installs the fake tray host factory and fake timers before any live object exists, and puts the
// previous ones back afterwards.
class PanelTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        // The lambda captures this, so the factory is only valid while the fixture lives; TearDown
        // restores the previous factory before that ends.
        m_previousFactory = SetZRTTrayHostFactory([this] {
            ++m_tray.hosts;
            return std::make_unique<FakeTrayHost>(m_tray);
        });
        m_previousTimers = SetZRTPeriodicTimers(&m_timers);
    }
    void TearDown() override {
        // Released first, while the fakes are still installed, so that whatever the live object
        // does on release (removing the icon, killing the timer) still lands in m_tray and
        // m_timers.
        m_live.Release();
        SetZRTPeriodicTimers(m_previousTimers);
        SetZRTTrayHostFactory(std::move(m_previousFactory));
        TovricTest::TearDown();
    }

    // Written under HKEY_CLASSES_ROOT at the settings key; tests that depend on it write it before
    // making the live object.
    static void WriteShowTrayIcon(DWORD value) {
        CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(settings.SetDWORDValue("ShowTrayIcon", value), ERROR_SUCCESS);
    }
    // m_live holds the reference; m_object is a plain pointer into the same object and is valid
    // only while m_live does.
    void MakeLive() {
        ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&m_live.p)), S_OK);
        m_object = static_cast<CZRTLive*>(m_live.p);
    }
    // Dereferences without a check: only for live objects made on the application thread, since
    // one made elsewhere has no panel.
    CZRTLiveConfigDlg& Panel() { return *m_object->GetConfigDlg(); }

    // The time moves on by `ms`, the timer ticks, the panel handles its messages.
    void Step(int ms) {
        // The clock moves before the tick so the panel sees the new time when it handles the timer
        // message, and the posted events are passed last because the tick only posts that message.
        m_clock.Advance(ms);
        m_timers.Tick();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // Every step is 250 ms, the shortest gap between frames, and only the changes made during
    // these steps are returned.
    std::vector<UINT> StepChanges(int steps) {
        const std::size_t before = m_tray.Changes().size();
        for (int i = 0; i < steps; ++i)
            Step(250);
        const std::vector<UINT> all = m_tray.Changes();
        // Changes made before the call are cut off by the count taken at its start.
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    // Declared before m_scopedClock, so it is built first and destroyed last, as the scoped
    // installer needs.
    ManualClock m_clock;
    ScopedClock m_scopedClock{m_clock};
    TrayLog m_tray;
    FakeTimers m_timers;
    CComPtr<IZRTLive2> m_live;
    CZRTLive* m_object = nullptr;

private:
    ZRTTrayHostFactory m_previousFactory;
    IZRTPeriodicTimers* m_previousTimers = nullptr;
};

// ---- the panel ---------------------------------------------------------------------------------

TEST_F(PanelTest, IsMadeHiddenWithTheVersionAndTheSwitch) {
    MakeLive();
    ASSERT_NE(m_object->GetConfigDlg(), nullptr);
    CZRTLiveConfigDlg& panel = Panel();
    EXPECT_FALSE(panel.isVisible());
    // The panel exists at once but stays hidden until shown.
    EXPECT_EQ(panel.windowTitle().toStdString(), "ZRTLiveCtrl Control Panel");
    EXPECT_EQ(panel.GetDlgItemText(CZRTLiveConfigDlg::IDC_VERSION), "3.5.29.1771");

    auto* priorities = panel.GetDlgItem<QComboBox>(CZRTLiveConfigDlg::IDC_THREAD_PRIORITY);
    ASSERT_NE(priorities, nullptr);
    // Seven priorities, preselected at above normal, with time critical last at index 6.
    EXPECT_EQ(priorities->count(), 7);
    EXPECT_EQ(priorities->currentText().toStdString(), "THREAD_PRIORITY_ABOVE_NORMAL");
    EXPECT_EQ(priorities->itemText(6).toStdString(), "THREAD_PRIORITY_TIME_CRITICAL");

    // The check box is the process-wide switch, both ways.
    ASSERT_TRUE(ZRTInitSDAFiltersWithFirstSample());
    EXPECT_TRUE(panel.IsDlgButtonChecked(CZRTLiveConfigDlg::IDC_SDA_INIT_FIRST_SAMPLE));
    panel.GetDlgItem<QCheckBox>(CZRTLiveConfigDlg::IDC_SDA_INIT_FIRST_SAMPLE)->click();
    EXPECT_FALSE(ZRTInitSDAFiltersWithFirstSample());
    panel.GetDlgItem<QCheckBox>(CZRTLiveConfigDlg::IDC_SDA_INIT_FIRST_SAMPLE)->click();
    EXPECT_TRUE(ZRTInitSDAFiltersWithFirstSample());

    // Showing it later does not initialise it again: the list keeps its seven.
    panel.show();
    EXPECT_EQ(priorities->count(), 7);
    // Cancel hides the panel rather than destroying it, so the same panel can be shown again.
    panel.OnCancel();
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PanelTest, ALiveObjectMadeOffTheApplicationThreadHasNoPanelAndWorksTheSame) {
    // Even with the icon asked for, an object made off the application thread gets no panel, so no
    // host and no timer are made.
    WriteShowTrayIcon(1);
    std::thread([] {
        CComPtr<IZRTLive2> live;
        // An ASSERT here only returns from the lambda; the thread is still joined.
        ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&live.p)), S_OK);
        auto* object = static_cast<CZRTLive*>(live.p);
        EXPECT_EQ(object->GetConfigDlg(), nullptr);
        EXPECT_EQ(live->StartChannels(), S_OK);
        EXPECT_EQ(live->StopChannels(), S_OK);
        LONG count = -1;
        EXPECT_EQ(live->get_EncoderCount(&count), S_OK);
        EXPECT_EQ(count, 0);
    }).join();
    EXPECT_EQ(m_tray.hosts, 0);
    EXPECT_TRUE(m_timers.periods.empty());
}

// A live object of the test's own: its channels (handle, input, SDA state, the
// answer of the SDA put) and the members the panel walks them with.
class SdaLive final : public IZRTLiveStubs<IDispatchImpl<IZRTLive, kIZRTLiveTable>>,
                      public IZRTSampleDelayAdjStubs<IDispatchImpl<IZRTSampleDelayAdj, kIZRTSampleDelayAdjTable>> {
public:
    // put and get are the results put_Active and get_Active answer with, so a test can make a
    // single channel fail; physical 0 is shown as "Channel A" and 1 as "Channel B".
    struct Channel {
        LONG handle;
        LONG physical;
        LONG active = 0;
        HRESULT put = S_OK;
        HRESULT get = S_OK;
    };
    // Refuses every interface and keeps a constant reference count, so the object lives exactly as
    // long as the fixture member it is.
    HRESULT QueryInterface(const IID&, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // Resets the cursor, so every walk starts from the first channel in vector order, not in input
    // order.
    HRESULT GetFirstChannelHND(LONG* pliChannelHND) override {
        m_next = 0;
        return GetNextChannelHND(pliChannelHND);
    }
    HRESULT GetNextChannelHND(LONG* pliChannelHND) override {
        *pliChannelHND = m_next < channels.size() ? channels[m_next++].handle : -1;
        return S_OK;
    }
    HRESULT get_ChannelPhysicalIndex(LONG h, LONG* pliPhysicalIndex) override {
        Channel* c = Find(h);
        if (c == nullptr)
            return ZRTAPI_E_ILLEGAL_CHANNEL_HND;
        *pliPhysicalIndex = c->physical;
        return S_OK;
    }
    HRESULT get_Active(LONG h, LONG* pbActive) override {
        Channel* c = Find(h);
        // An unknown handle answers ZRTAPI_E_ILLEGAL_CHANNEL_HND; a known one answers its
        // configured failure without touching pbActive.
        if (c == nullptr || FAILED(c->get))
            return c == nullptr ? ZRTAPI_E_ILLEGAL_CHANNEL_HND : c->get;
        *pbActive = c->active;
        return S_OK;
    }
    HRESULT put_Active(LONG h, LONG bActive) override {
        Channel* c = Find(h);
        if (c == nullptr || FAILED(c->put))
            return c == nullptr ? ZRTAPI_E_ILLEGAL_CHANNEL_HND : c->put;
        // The state changes only when the configured put succeeds, so a refused put leaves the
        // earlier state for later reads.
        c->active = bActive;
        return S_OK;
    }

    std::vector<Channel> channels;

private:
    Channel* Find(LONG h) {
        for (Channel& c : channels)
            if (c.handle == h)
                return &c;
        return nullptr;
    }
    std::size_t m_next = 0;
};

class PanelSdaTest : public PanelTest {
protected:
    // Returns the whole results list after the click; the expectations compare all of it, so every
    // press must replace the list's lines rather than add to them.
    std::vector<std::string> Press(int button) {
        m_panel.GetDlgItem<QPushButton>(button)->click();
        std::vector<std::string> lines;
        auto* list = m_panel.GetDlgItem<QListWidget>(CZRTLiveConfigDlg::IDC_RESULTS);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }

    SdaLive m_sda{};
    // Declared after m_sda, so the fake is built before the panel that takes its address as both
    // interfaces, and destroyed after it.
    CZRTLiveConfigDlg m_panel{&m_sda, &m_sda};
};

using Lines = std::vector<std::string>;

TEST_F(PanelSdaTest, TheButtonsSwitchAndReportEveryChannelInOrderOfTheirLines) {
    m_panel.Create();
    // Handle 0 is input B, handle 5 input A: the list sorts its lines.
    m_sda.channels = {{0, 1}, {5, 0}};
    // The action buttons report "active" and "set inactive", while reading the state reports
    // "Active" or "Inactive".
    const struct {
        int button;
        Lines lines;
    } steps[] = {
        {CZRTLiveConfigDlg::IDC_SDA_ACTIVATE, {"Channel A ---( 05 ) SDA is active", "Channel B ---( 00 ) SDA is active"}},
        {CZRTLiveConfigDlg::IDC_SDA_GET_STATE, {"Channel A ---( 05 ) SDA is Active", "Channel B ---( 00 ) SDA is Active"}},
        {CZRTLiveConfigDlg::IDC_SDA_DEACTIVATE,
         {"Channel A ---( 05 ) SDA is set inactive", "Channel B ---( 00 ) SDA is set inactive"}},
        {CZRTLiveConfigDlg::IDC_SDA_GET_STATE,
         {"Channel A ---( 05 ) SDA is Inactive", "Channel B ---( 00 ) SDA is Inactive"}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Press(step.button), step.lines) << step.button;

    // A refused put is reported with its code and the walk goes on; a failing read
    // ends the state walk.
    m_sda.channels[0].put = ZRTAPI_E_ILLEGAL_CHANNEL_HND;
    EXPECT_EQ(Press(CZRTLiveConfigDlg::IDC_SDA_ACTIVATE),
              (Lines{"Channel A ---( 05 ) SDA is active", "Channel B ---( 00 ) Activate SDA failed (hr=0x800400DE)"}));
    EXPECT_EQ(Press(CZRTLiveConfigDlg::IDC_SDA_DEACTIVATE),
              (Lines{"Channel A ---( 05 ) SDA is set inactive",
                     "Channel B ---( 00 ) de-activate SDA failed (hr=0x800400DE)"}));
    // Handle 0 is walked first, so a failing read there stops the walk before any line is added.
    m_sda.channels[0].get = E_UNEXPECTED;
    EXPECT_EQ(Press(CZRTLiveConfigDlg::IDC_SDA_GET_STATE), Lines{});
    m_sda.channels[0].get = S_OK;
    // Now handle 0 (B) is read and reported, and the walk stops at handle 5 (A); B is still
    // inactive because its puts were refused.
    m_sda.channels[1].get = E_UNEXPECTED;
    EXPECT_EQ(Press(CZRTLiveConfigDlg::IDC_SDA_GET_STATE), Lines{"Channel B ---( 00 ) SDA is Inactive"});
}

TEST_F(PanelSdaTest, WithoutChannelsEveryButtonLeavesTheListEmpty) {
    m_panel.Create();
    for (int button : {CZRTLiveConfigDlg::IDC_SDA_GET_STATE, CZRTLiveConfigDlg::IDC_SDA_ACTIVATE,
                       CZRTLiveConfigDlg::IDC_SDA_DEACTIVATE}) {
        // Each round first fills the list with one line, so an empty result shows that the button
        // cleared it rather than that it was never filled.
        m_sda.channels = {{3, 2}};
        ASSERT_EQ(Press(CZRTLiveConfigDlg::IDC_SDA_ACTIVATE).size(), 1u);
        m_sda.channels.clear();
        EXPECT_EQ(Press(button), Lines{}) << button;
    }
}

// The buttons of the live object's own panel reach the channels it holds: one line
// per channel, and the state read back is the state just set.
TEST_F(PanelTest, TheButtonsOfTheLiveObjectsPanelReachItsChannels) {
    WriteShowTrayIcon(0);
    ScopedFakeDevices devices;
    // The filter bank used by the panel's buttons must serve the fake's model.
    devices.model = ZRTAPI_ET_SOLVARIS_PRO;   // a model the built-in filter bank serves
    devices.type = ZRTAPI_PROT_SOLVARIS_PRO;
    MakeLive();
    const LONG encoder = livetest::AdoptFakeEncoder(*m_object, devices);
    ASSERT_GE(encoder, 0);
    LONG first = -1, second = -1;
    // Two channels on inputs 0 and 1 of the one adopted encoder.
    ASSERT_EQ(m_live->AddChannel(encoder, 0, &first), S_OK);
    ASSERT_EQ(m_live->AddChannel(encoder, 1, &second), S_OK);
    // Same as PanelSdaTest::Press, against the live object's own panel.
    auto press = [this](int button) {
        Panel().GetDlgItem<QPushButton>(button)->click();
        Lines lines;
        auto* list = Panel().GetDlgItem<QListWidget>(CZRTLiveConfigDlg::IDC_RESULTS);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    };
    const Lines active = {"Channel A ---( 00 ) SDA is Active", "Channel B ---( 01 ) SDA is Active"};
    const Lines inactive = {"Channel A ---( 00 ) SDA is Inactive", "Channel B ---( 01 ) SDA is Inactive"};
    EXPECT_EQ(press(CZRTLiveConfigDlg::IDC_SDA_ACTIVATE),
              (Lines{"Channel A ---( 00 ) SDA is active", "Channel B ---( 01 ) SDA is active"}));
    EXPECT_EQ(press(CZRTLiveConfigDlg::IDC_SDA_GET_STATE), active);
    EXPECT_EQ(press(CZRTLiveConfigDlg::IDC_SDA_DEACTIVATE),
              (Lines{"Channel A ---( 00 ) SDA is set inactive", "Channel B ---( 01 ) SDA is set inactive"}));
    EXPECT_EQ(press(CZRTLiveConfigDlg::IDC_SDA_GET_STATE), inactive);
    // Released here, while the fake devices are still in scope.
    m_live.Release();
}

// ---- the tray icon -------------------------------------------------------------------------------

TEST(TrayIconParts, EveryFrameHasItsOwnSixteenPixelPictureAndOtherNumbersNone) {
    std::vector<QImage> images;
    // Each frame number gets a 16×16 image that differs from every earlier one in the list.
    for (UINT icon : {1699u, 1700u, 1702u, 1703u, 1704u, 1705u, 1707u, 1708u, 1709u, 1710u}) {
        const QImage image = ZRTTrayIconImage(icon);
        EXPECT_EQ(image.size(), QSize(16, 16)) << icon;
        for (const QImage& other : images)
            EXPECT_NE(image, other) << icon;
        images.push_back(image);
    }
    // The numbers next to and between the frames give a null image.
    for (UINT icon : {0u, 1698u, 1701u, 1706u, 1711u})
        EXPECT_TRUE(ZRTTrayIconImage(icon).isNull()) << icon;
}

TEST(TrayIconParts, RealTimersTickOnAThreadOfTheirOwnUntilKilled) {
    IZRTPeriodicTimers& timers = GetZRTPeriodicTimers();
    // A zero period is refused with id 0.
    EXPECT_EQ(timers.SetEvent(0, [](UINT) {}), 0u);
    std::atomic<int> ticks{0};
    std::atomic<bool> otherThread{true};
    std::atomic<UINT> seenId{0};
    const std::thread::id self = std::this_thread::get_id();
    // The callback checks that it is given its own id and runs off the test thread.
    const UINT id = timers.SetEvent(5, [&](UINT given) {
        seenId = given;
        if (std::this_thread::get_id() == self)
            otherThread = false;
        ++ticks;
    });
    ASSERT_NE(id, 0u);
    // The result is checked below through atKill.
    tovtest::PollUntil([&] { return ticks >= 3; });
    timers.KillEvent(id);
    const int atKill = ticks;
    EXPECT_GE(atKill, 3);
    EXPECT_EQ(seenId, id);
    EXPECT_TRUE(otherThread);
    // Another timer of the same period ticks on where the killed one would have.
    std::atomic<int> later{0};
    // A second timer of the same period ticking three times gives the killed one time to tick if
    // it were still running.
    const UINT other = timers.SetEvent(5, [&](UINT) { ++later; });
    ASSERT_NE(other, 0u);
    EXPECT_TRUE(tovtest::PollUntil([&] { return later >= 3; }));
    timers.KillEvent(other);
    // The count taken at the kill has not moved.
    EXPECT_EQ(ticks, atKill);
    timers.KillEvent(id);   // twice does no harm
}

TEST_F(PanelTest, WithoutShowTrayIconThereIsNoIconAndNoTimerButTheEventsStillCome) {
    WriteShowTrayIcon(0);
    MakeLive();
    ASSERT_NE(m_object->GetConfigDlg(), nullptr);
    EXPECT_EQ(m_live->StartChannels(), S_OK);
    EXPECT_EQ(m_live->StopChannels(), S_OK);
    Step(250);
    Step(250);
    // With ShowTrayIcon 0 no host is made at all.
    EXPECT_EQ(m_tray.hosts, 0);
    EXPECT_TRUE(m_tray.calls.empty());
    EXPECT_TRUE(m_timers.periods.empty());
    EXPECT_FALSE(Panel().GetTrayIcon().IsShown());
    EXPECT_FALSE(Panel().GetTrayIcon().IsTimerRunning());
    // A desktop that makes its notification area anew gets no icon either.
    SendMessage(&Panel(), RegisterWindowMessage("TaskbarCreated"));
    EXPECT_EQ(m_tray.hosts, 0);

    // The notification messages reach the client's sinks all the same.
    class Sink final : public IDispatch {
    public:
        // Answers IUnknown, IDispatch and the event interface with itself; the constant counts
        // keep the local sink from being freed by the connection point.
        HRESULT QueryInterface(const IID& riid, void** ppv) override {
            *ppv = riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IZRTLiveEvents
                       ? static_cast<IDispatch*>(this)
                       : nullptr;
            return *ppv != nullptr ? S_OK : E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
            dispids.push_back(dispid);
            return S_OK;
        }
        std::vector<DISPID> dispids;
    } sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(m_live, &sink, DIID__IZRTLiveEvents, &cookie), S_OK);
    // The mask is set before the event is raised, so it can pass on to the sink.
    ASSERT_EQ(m_live->put_NotificationMask(0x80), S_OK);
    m_object->OnEncoderStateChange(0, 3);
    // The event is looked for only after the posted events are passed.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(sink.dispids, std::vector<DISPID>{DISPID__IZRTLiveEvents_EncoderStateChange});
    AtlUnadvise(m_live, DIID__IZRTLiveEvents, cookie);
}

// Blocks the first device made (the scan's first "HID:n") until the test lets it
// go, so that the scan is seen running.
class BlockingDevices {
public:
    // Wraps whichever factory was installed and blocks only its first call; later calls go
    // straight to the wrapped one.
    BlockingDevices() {
        // The lambda captures this, so the object must not be copied or moved, hence the deleted
        // copy members.
        m_inner = SetZRTCombinedDeviceFactory([this](LONG classIndex) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_entered) {
                    m_entered = true;
                    m_cv.notify_all();
                    // Signals entry before waiting, so WaitEntered wakes while this call is still
                    // held.
                    m_cv.wait(lock, [this] { return m_released; });
                }
            }
            // The wrapped factory is called outside the lock, so WaitEntered and Release are never
            // held up by device creation.
            return m_inner(classIndex);
        });
    }
    ~BlockingDevices() {
        // Released first so a scan still blocked here can finish before the previous factory is
        // put back.
        Release();
        SetZRTCombinedDeviceFactory(std::move(m_inner));
    }
    BlockingDevices(const BlockingDevices&) = delete;
    BlockingDevices& operator=(const BlockingDevices&) = delete;
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Bounded by kHang: returns false if the scan never reaches device creation.
        return m_cv.wait_for(lock, tovtest::kHang, [this] { return m_entered; });
    }
    void Release() {
        // Set under the lock, so the waiter cannot check the flag and miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    ZRTCombinedDeviceFactory m_inner;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_entered = false;
    bool m_released = false;
};

using Icons = std::vector<UINT>;
const Icons kIdleFrames = {1699, 1699, 1699, 1699, 1700, 1700, 1700, 1700};
// Seven changes of the scanning row; the last returns to its first frame, so seven steps show a
// full round.
const Icons kScanCycle = {1702, 1704, 1705, 1707, 1709, 1710, 1702};
// Shares 1704, 1705, 1709 and 1710 with the scanning row but differs at the first and fourth
// frames.
const Icons kRunCycle = {1703, 1704, 1705, 1708, 1709, 1710, 1703};

TEST_F(PanelTest, TheIconCyclesTheScanningRowDuringAScanAndTheRunningRowAfterStartChannels) {
    ScopedFakeDevices devices;
    BlockingDevices blocking;
    WriteShowTrayIcon(1);
    MakeLive();
    // Added at once in the idle row, the timer at ten steps a second.
    EXPECT_EQ(m_tray.hosts, 1);
    EXPECT_EQ(m_tray.calls, std::vector<std::string>{"add 1699"});
    // The panel asks for a single timer with a 100 ms period.
    EXPECT_EQ(m_timers.periods, std::vector<UINT>{100});
    EXPECT_TRUE(Panel().GetTrayIcon().IsShown());
    Step(0);   // the first step only notes the time

    // The idle row: four of one frame, four of the other.
    EXPECT_EQ(StepChanges(9), (Icons{1700, 1699}));

    // The scan runs on another thread here, so that this one is free to animate.
    LONG scanned = -1;
    LONG detected = -1;
    // OpenConnections blocks in the first device creation until blocking is released.
    std::thread scan([&] { m_live->OpenConnections(ZRTAPI_OCCMD_SLV_PELVORN, 1000, &scanned, &detected); });
    // The scan must be inside device creation before stepping, or the frames would still be from
    // the idle row.
    ASSERT_TRUE(blocking.WaitEntered());
    EXPECT_EQ(StepChanges(7), kScanCycle);
    blocking.Release();
    scan.join();
    // One step after the scan ends brings the idle frame back.
    EXPECT_EQ(StepChanges(1), Icons{1699});   // idle again

    ASSERT_EQ(m_live->StartChannels(), S_OK);
    EXPECT_EQ(StepChanges(7), kRunCycle);

    // At most one frame every 250 ms.
    const std::size_t before = m_tray.Changes().size();
    // 100 + 149 = 249 ms since the last frame: no change; one more millisecond reaches 250 and
    // gives exactly one.
    Step(100);
    Step(149);
    EXPECT_EQ(m_tray.Changes().size(), before);
    Step(1);
    EXPECT_EQ(m_tray.Changes().size(), before + 1);

    ASSERT_EQ(m_live->StopChannels(), S_OK);
    // Stopping the channels brings the idle frame back at the next step.
    EXPECT_EQ(StepChanges(1), Icons{1699});

    // Released: the icon goes and the timer stops.
    m_live.Release();
    EXPECT_EQ(m_tray.calls.back(), "delete");
    EXPECT_EQ(m_timers.Running(), 0u);
}

TEST_F(PanelTest, TicksWhileThePanelIsBusyLeaveOneTimerMessageInItsQueue) {
    WriteShowTrayIcon(1);
    MakeLive();
    TimerMessageCounter counter;
    Panel().installEventFilter(&counter);
    // Five ticks before the panel handles anything give a single timer message, as a new one is
    // posted only when none is pending.
    for (int i = 0; i < 5; ++i)
        m_timers.Tick();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(counter.count, 1);
    // Once handled, the next tick posts again.
    m_timers.Tick();
    m_timers.Tick();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(counter.count, 2);
    // Removed before counter, a local, is destroyed, since the panel lives on until TearDown.
    Panel().removeEventFilter(&counter);
}

TEST_F(PanelTest, ADoubleClickOnTheIconShowsThePanelAndANewTaskbarGetsTheIconAgain) {
    WriteShowTrayIcon(1);
    MakeLive();
    // The icon's callbacks go to the live object's panel.
    ASSERT_EQ(m_tray.window, m_object->GetConfigDlg());
    // Other mouse messages are ignored.
    PostMessage(m_tray.window, m_tray.callbackMessage, 0, 0x0201);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_FALSE(Panel().isVisible());
    PostMessage(m_tray.window, m_tray.callbackMessage, 0, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(Panel().isVisible());
    // OK also hides the panel.
    Panel().OnOK();
    EXPECT_FALSE(Panel().isVisible());

    // Cleared so only the calls caused by the desktop message are seen.
    m_tray.calls.clear();
    SendMessage(m_tray.window, RegisterWindowMessage("TaskbarCreated"));
    // The old icon is deleted, then added again with the current idle frame.
    EXPECT_EQ(m_tray.calls, (std::vector<std::string>{"delete", "add 1699"}));
}

TEST_F(PanelTest, AnIconTheDesktopHadNoRoomForComesWithItsNewNotificationArea) {
    WriteShowTrayIcon(1);
    // Only the first add fails, so the panel starts without an icon.
    m_tray.refuseAdds = 1;
    MakeLive();
    EXPECT_FALSE(Panel().GetTrayIcon().IsShown());
    Step(0);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    // With no icon there is nothing to modify, though the animation still moves on.
    EXPECT_EQ(StepChanges(3), Icons{});   // nothing to change
    SendMessage(&Panel(), RegisterWindowMessage("TaskbarCreated"));
    // The new notification area gets the icon that could not be added before.
    EXPECT_TRUE(Panel().GetTrayIcon().IsShown());
    // Added with the frame the animation has come to, and animated on from there.
    EXPECT_EQ(m_tray.calls, (std::vector<std::string>{"refused 1699", "add 1708"}));
    EXPECT_EQ(StepChanges(2), Icons{1709});
}

}  // namespace
