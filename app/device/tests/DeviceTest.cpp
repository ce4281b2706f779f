// The device on the fake server at 32 samples a second, tick by tick on a manual
// clock: contact and continuous traces, the probe button, read failures and the
// error dialog, the battery pane, and the test messages on the program's socket.
#include "app/device/OstrandErrorDialog.h"
#include "app/device/tests/DeviceFixture.h"

#include "app/shell/tests/AppFixture.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/ui/ControlId.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <QCoreApplication>

#include <functional>

namespace {

using devicetest::DeviceTest;
using devicetest::Handed;

constexpr float kTouch = 2000.0f;   // converts to 9279
constexpr float kOff = -4096.0f;    // a real sample, the lowest: converts to 0

TEST_F(DeviceTest, OpensOnTheServerAndTicksEvery45Ms) {
    EXPECT_TRUE(Device().IsOpen());
    EXPECT_EQ(Device().GetConnectionKind(), COstrandDevice::kServerConnection);
    EXPECT_EQ(Device().GetModelName(), "ZR-USB");
    EXPECT_EQ(Device().GetSerialNumber(), "SN-1");
    ASSERT_TRUE(Device().StartMeasuring(1));
    EXPECT_TRUE(Device().IsTimerRunning());
    EXPECT_EQ(Device().GetTimerInterval(), 45);
    EXPECT_EQ(GetEncoderDevice(), &Device()) << "the session model finds it";
}

TEST_F(DeviceTest, AContactStartsATraceAndALiftEndsItAtOneTime) {
    // Touch from the 6th sample on (after 3 ticks), lift from the 20th.
    m_server->sampleF = [](std::int64_t n) { return n >= 6 && n < 20 ? kTouch : kOff; };
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    Ticks(30);
    const auto& handed = Device().handed;
    ASSERT_GE(handed.size(), 4u);
    EXPECT_EQ(handed.front(), (Handed{0, 0, RC_TRACE_START}));
    std::size_t i = 1;
    for (; i < handed.size() && handed[i].value > 0; ++i)
        EXPECT_EQ(handed[i], (Handed{handed[i].value, static_cast<int>(5 * i), RC_TRACE_POINT})) << i;
    EXPECT_EQ(handed[1].value, 1855) << "the first reading is one fifth";
    ASSERT_EQ(handed.size(), i + 2) << "a point and the end, nothing after";
    EXPECT_EQ(handed[i], (Handed{0, handed[i - 1].time, RC_TRACE_POINT}));
    EXPECT_EQ(handed[i + 1], (Handed{0, handed[i - 1].time, RC_TRACE_END}));
    ASSERT_EQ(Model().GetTraces().GetCount(), 1) << "the trace is stored";
    EXPECT_EQ(Model().GetTraces().GetHead()->m_bEnabled, 1) << "a lift ends a full trace";
}

TEST_F(DeviceTest, ContinuousModeHandsEveryTickOver) {
    Model().m_nTraceMode = 2;
    ASSERT_TRUE(Device().StartMeasuring(2));
    Ticks(6);
    ASSERT_EQ(Device().handed.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Device().handed[i], (Handed{0, static_cast<int>(5 * i), RC_CONTINUOUS}));
}

TEST_F(DeviceTest, AHeldProbeButtonStepsOnce) {
    // Pressed from the 4th sample of G to the 12th, again from the 20th.
    m_server->sampleG = [](std::int64_t n) { return (n >= 4 && n < 12) || n >= 20 ? 0.5f : 0.0f; };
    devicetest::CountingTargets targets;
    Device().SetProbeButtonTargets(&targets);
    struct Case {
        int testMode;
        bool showsItems;
        int speedtestSteps, probeButtons;
    };
    const Case cases[] = {
        {kItemTestMode | kPointTestMode, true, 2, 0},
        {kItemTestMode | kPointTestMode, false, 2, 2},   // no items shown: the point steps
        {kPointTestMode, true, 0, 2},
        {0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.testMode);
        targets = {};
        targets.showsItems = c.showsItems;
        Model().m_nTestMode = c.testMode;
        ASSERT_TRUE(Device().StartMeasuring(1));
        Ticks(25);
        EXPECT_EQ(targets.speedtestSteps, c.speedtestSteps);
        EXPECT_EQ(targets.probeButtons, c.probeButtons);
    }
    EXPECT_TRUE(Device().handed.empty()) << "no contact";
}

TEST_F(DeviceTest, NoEncoderShowsTheErrorDialogRetryAndCancelAsAsked) {
    struct Case {
        const char* what;
        int button;            // what the user presses in the error dialog
        bool encoderBack;      // the encoder answers again at Retry
        int traceModeAfter;
        bool measuringAfter;
        const char* notice;    // a message box after the dialog
    };
    const Case cases[] = {
        {"retry, back", COstrandErrorDialog::IDC_RETRY, true, 1, true, nullptr},
        {"retry, still gone", COstrandErrorDialog::IDC_RETRY, false, 0, false,
         "Ostrand encoder was not detected. Check device power and connections."},
        {"cancel", IDCANCEL, false, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_server->encoders = 1;
        m_server->stalled = false;
        Model().m_nTraceMode = 1;
        ASSERT_TRUE(Device().StartMeasuring(1));
        Ticks(2);
        m_server->stalled = true;   // the encoder goes away
        m_server->encoders = 0;
        std::string shown;
        tovtest::WhenModal([&](QWidget* dialog) {
            shown = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
            EXPECT_FALSE(AreTestKeysEnabled()) << "test keys off while it asks";
            if (c.encoderBack) {
                m_server->encoders = 1;
                m_server->stalled = false;
            }
            tovtest::ClickButton(dialog, c.button);
        });
        tovtest::ScriptedPrompter prompts;
        if (c.notice)
            prompts.ExpectMessageBox(IDOK, c.notice);
        EnableTestKeys(true);
        Tick();
        EXPECT_TRUE(AreTestKeysEnabled()) << "and back on afterwards";
        EnableTestKeys(false);
        EXPECT_EQ(shown, "Encoder device not found.");
        EXPECT_EQ(Model().m_nTraceMode, c.traceModeAfter);
        EXPECT_EQ(Device().IsTimerRunning(), c.measuringAfter);
    }
}

TEST_F(DeviceTest, MeasuringThatTheDeviceStopsItselfIsAnnounced) {
    // The frame's trace menu and status pane follow the model: they hear of a trace
    // mode the device falls back to as of one the model sets.
    m_server->encoders = 1;
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    Ticks(2);
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    m_server->stalled = true;   // the encoder goes away
    m_server->encoders = 0;
    tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDCANCEL); });
    Tick();
    EXPECT_EQ(Model().m_nTraceMode, 0);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x2026 on=0", "0x2029 Trace: OFF"}));
}

TEST_F(DeviceTest, AnEncoderFoundWithoutTheChannelsTheProgramReadsIsNamedAndNoServerErrorIsShown) {
    struct Case {
        LONG inputs;
        const char* named;
    };
    const Case cases[] = {
        {2, "Found Pelvorn3 on COM3, but it has no measurement channel (channel F)."},
        {6, "Found Pelvorn3 on COM3, but it has no probe button channel (channel G)."},
    };
    m_server->model = "Pelvorn3";
    m_server->connection = "COM3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        m_server->inputs = c.inputs;
        // No "COM Error" box: the only box is the one after Retry.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, c.named);
        std::string asked;
        tovtest::WhenModal([&](QWidget* dialog) {
            asked = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
            tovtest::ClickButton(dialog, COstrandErrorDialog::IDC_RETRY);
        });
        Device();
        Model().StartTrace();
        EXPECT_EQ(asked, c.named);
        EXPECT_FALSE(Device().IsOpen());
        EXPECT_EQ(Model().m_nTraceMode, 0) << "nothing measures";
        EXPECT_EQ(m_server->closes, m_server->scans) << "each scan's encoder is let go";
    }
}

TEST_F(DeviceTest, AnEncoderThatStopsDuringContactEndsTheTraceAndKeepsIt) {
    m_server->sampleF = [](std::int64_t) { return kTouch; };
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    Ticks(4);
    ASSERT_TRUE(Model().m_bProbeContact);
    m_server->stalled = true;   // the encoder is there but sends nothing
    std::string shown;
    tovtest::WhenModal([&](QWidget* dialog) {
        shown = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    Tick();
    EXPECT_EQ(shown, "Encoder device is not returning data.");
    EXPECT_EQ(Device().handed.back().code, RC_TRACE_END);
    EXPECT_FALSE(Model().m_bProbeContact) << "the session can go on";
    ASSERT_EQ(Model().GetTraces().GetCount(), 1) << "what was taken is kept";
    EXPECT_EQ(Model().GetTraces().GetHead()->m_bEnabled, 0) << "marked as cut short";
}

// Every road that leaves a contact behind ends it in the session model as a lift
// of the probe does: the trace taken so far is stored (disabled, as cut short before
// it held: it must not displace a full reading), and the commands that wait
// for the end of a contact (New Session, Clear Session, loading an archive) run.
TEST_F(DeviceTest, EveryWayOutOfMeasuringEndsAContactAndKeepsItsTrace) {
    m_server->sampleF = [](std::int64_t) { return kTouch; };
    const struct {
        const char* what;
        std::function<void(COstrandDevice&)> leave;
    } cases[] = {
        {"Trace clicked while the trace rises", [this](COstrandDevice&) { Model().StopTrace(); }},
        {"measuring started again", [this](COstrandDevice&) { Model().StartTrace(); }},
        {"continuous trace started", [this](COstrandDevice&) { Model().StartContinuousTrace(); }},
        {"the device closed", [](COstrandDevice& device) { device.Close(); }},
        {"the device opened again", [](COstrandDevice& device) { device.Open(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model().ClearSession(0);
        Model().m_nTraceMode = 1;
        ASSERT_TRUE(Device().StartMeasuring(1));
        Ticks(4);
        ASSERT_TRUE(Model().m_bProbeContact);
        c.leave(Device());
        EXPECT_EQ(Device().handed.back().code, RC_TRACE_END);
        EXPECT_FALSE(Model().m_bProbeContact);
        ASSERT_EQ(Model().GetTraces().GetCount(), 1) << "what was taken is kept";
        EXPECT_EQ(Model().GetTraces().GetHead()->m_bEnabled, 0) << "marked as cut short";
        Device().StopMeasuring();
        EXPECT_EQ(Model().ClearSession(0), 1) << "the session can be cleared";
    }
}

TEST_F(DeviceTest, TheBatteryPaneTellsTheVoltageOrThatTheEncoderIsMissing) {
    m_server->batteryVolts = 3.876f;
    EXPECT_EQ(Device().GetBatteryPaneText(), "Battery: 3.88V");
    m_server->state = -1;   // offline
    EXPECT_EQ(Device().GetBatteryPaneText(), "Encoder?");
    m_server->state = 2;
    m_server->batteryVolts = 0.0f;
    EXPECT_EQ(Device().GetBatteryPaneText(), "");
    Device().Close();
    EXPECT_EQ(Device().GetBatteryPaneText(), "Encoder?");
}

class SocketTest : public apptest::AppTest {};

TEST_F(SocketTest, TestSamplesOnTheProgramsSocketStartAndEndAContact) {
    ManualClock clock;
    ScopedClock scoped(clock);
    auto* server = new devicetest::FakeLiveServer;
    setenv("TOVRIC_TEST_MESSAGES", "1", 1);
    apptest::TestApp app;
    unsetenv("TOVRIC_TEST_MESSAGES");
    ASSERT_TRUE(app.InitInstance());
    apptest::WaitForEncoderSearch(app);
    app.m_pSessionModel->m_nTraceSoundOutDev = 0;
    {
        devicetest::RecordingDevice device(*app.m_pSessionModel, devicetest::Serve(server));
        app.SetTestMessageWindow(&device);
        ASSERT_TRUE(device.StartMeasuring(1));
        ASSERT_TRUE(device.IsTimerRunning());
        ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"test-sample 2000"}));
        ASSERT_TRUE(tovtest::WaitUntil([&] { return device.handed.size() >= 2; }));
        EXPECT_FALSE(device.IsTimerRunning());
        EXPECT_EQ(device.handed, (std::vector<Handed>{{0, 0, RC_TRACE_START}, {1855, 5, RC_TRACE_POINT}}));
        // An idle probe's raw value is below zero; the average falls to 0 at the fifth.
        ASSERT_TRUE(SendMessageLines("TovricMainFrame", std::vector<std::string>(5, "test-sample -3500")));
        ASSERT_TRUE(tovtest::WaitUntil([&] { return device.handed.size() >= 8; }));
        EXPECT_EQ(device.handed, (std::vector<Handed>{{0, 0, RC_TRACE_START},
                                                      {1855, 5, RC_TRACE_POINT},
                                                      {1855, 10, RC_TRACE_POINT},
                                                      {1855, 15, RC_TRACE_POINT},
                                                      {1855, 20, RC_TRACE_POINT},
                                                      {1855, 25, RC_TRACE_POINT},
                                                      {0, 25, RC_TRACE_POINT},
                                                      {0, 25, RC_TRACE_END}}));
    }
    app.ExitInstance();
    server->Release();
    EnableTestKeys(false);
}

}  // namespace
