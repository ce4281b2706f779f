// The main frame of a started program: what creation builds, the status panes on a
// held clock, the hold-tray and image menus, the placement, the command routing,
// the frame's own commands, the exit check with scripted answers, and the sensitivity
// bar as the Voll mode comes and goes.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/RegisteredMessages.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SensitivityBar.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/mvc/MvcCommand.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/ControlId.h"
#include "store/protocol/ProtocolDatabase.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "widgets/ControlBars.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolBar>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using apptest::AppTest;
using apptest::TestApp;

// Every message box of the exit check must match this text. It is either the whole message or the
// end of it, after the backup result.
constexpr const char* kReminder = "You are now exiting Tovric. Remember to turn off device power.";

class FakeEncoderStatus : public IEncoderStatus {
public:
    bool IsOpen() const override { return open; }
    bool IsMeasuring() const override { return measuring; }
    // The volts are written even when the call reports failure, so the pane must go by the return
    // value, not the number.
    bool GetBatteryVolts(float* v) override {
        ++queries;
        *v = volts;
        return answers;
    }
    bool open = true;
    bool measuring = false;
    bool answers = true;
    float volts = 7.2f;
    // Counts the calls to GetBatteryVolts. The battery test resets it and expects one call in each
    // two-second window.
    int queries = 0;
};

// A started program with a fake encoder; the frame as the program made it.
class MainFrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The fake encoder is installed only while the program starts, so the program's devices
        // are the ones created during InitInstance.
        SetEncoderDevice(&encoder);
        ASSERT_TRUE(app.InitInstance());
        SetEncoderDevice(nullptr);
        frame = app.GetMainFrame();
        model = app.m_pSessionModel;
    }
    void TearDown() override {
        // ExitInstance comes before the test keys are turned off, so nothing of the program can
        // switch them on again afterwards.
        app.ExitInstance();
        EnableTestKeys(false);
        AppTest::TearDown();
    }
    // The entry's text after the update its menu gets before it opens.
    std::string MenuText(UINT id) {
        QAction* action = frame->FindAction(id);
        if (!action)
            return "(none)";
        // UpdateMenu runs on the menu holding the action. Text, enabled state and check mark then
        // read as they would when the menu opens.
        frame->UpdateMenu(qobject_cast<QMenu*>(action->parent()));
        return action->text().toStdString();
    }
    bool MenuEnabled(UINT id) {
        // MenuText is called only for its update. Without it the enabled state could be left over
        // from an earlier command.
        MenuText(id);
        QAction* action = frame->FindAction(id);
        return action && action->isEnabled();
    }
    std::vector<UINT> MenuIds(QMenu* menu) {
        std::vector<UINT> ids;
        for (QAction* action : menu->actions())
            ids.push_back(action->data().toUInt());
        return ids;
    }
    void Feed(std::initializer_list<TraceReading> readings) {
        for (const TraceReading& reading : readings)
            model->AddReading(reading);
    }

    // The encoder is declared before the app, so it is destroyed after the app.
    apptest::FakeEncoder encoder;
    TestApp app;
    CMainFrame* frame = nullptr;
    CSessionModel* model = nullptr;
};

// A command target that takes every command and counts how often each ran.
class CCountingTarget : public CCmdTarget {
public:
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) override {
        // Update requests are answered with "enabled", so every button can be clicked. Any code
        // other than update and command is left to other targets.
        if (code == CN_UPDATE_COMMAND_UI && cmdUI != nullptr) {
            cmdUI->Enable(true);
            return true;
        }
        if (code != CN_COMMAND)
            return false;
        // A probe asks whether a target would take the command without running it, so it is not
        // counted.
        if (!probeOnly)
            ++runs[id];
        return true;
    }
    std::map<UINT, int> runs;
};

// One click on a button of any of the frame's tool bars routes its command once.
TEST_F(MainFrameTest, EachToolBarButtonRunsItsCommandOnce) {
    CCountingTarget counter;
    CCmdTarget* const imageForm = frame->m_pImageForm;
    // The image-form slot is asked first, so every button command reaches the counter before any
    // real handler. The original is put back at the end.
    frame->m_pImageForm = &counter;   // commands go to the routing slots first
    // This update pass enables the buttons before the loop asserts that each one is enabled.
    frame->OnIdleUpdateCmdUI();
    int buttons = 0;
    for (UINT barId : {59392u, 40070u, 40071u}) {
        CToolBar* bar = frame->GetToolBar(barId);
        ASSERT_NE(bar, nullptr);
        for (int i = 0; i < bar->GetCount(); ++i) {
            QAction* action = bar->GetButtonAction(i);
            // Separators carry no action and are skipped.
            if (action == nullptr)
                continue;
            const UINT id = bar->GetItemID(i);
            SCOPED_TRACE(id);
            auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isEnabled());
            counter.runs.clear();
            button->click();
            // Exactly one run, of the button's own id. A second route or a double trigger fails
            // the check.
            EXPECT_EQ(counter.runs, (std::map<UINT, int>{{id, 1}}));
            ++buttons;
        }
    }
    frame->m_pImageForm = imageForm;
    // The total is the buttons without separators. The first bar has 3. The second has 12 entries,
    // one of them a separator, giving 11. The third has 6 entries, two of them separators, giving
    // 4.
    EXPECT_EQ(buttons, 3 + 11 + 4);
}

TEST_F(MainFrameTest, CreationBuildsTheToolBarsTheSixPanesAndTheMenus) {
    struct Bar {
        UINT id;
        std::vector<UINT> buttons;
    };
    // An id of 0 is a separator.
    const Bar bars[] = {
        {59392, {40006, 40007, 32903}},
        {40070, {34018, 34013, 34016, 34010, 34014, 34011, 34017, 34015, 34012, 0, 40085, 40005}},
        {40071, {40042, 40029, 0, 32800, 0, 57669}},
    };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.id);
        CToolBar* toolBar = frame->GetToolBar(bar.id);
        ASSERT_NE(toolBar, nullptr);
        std::vector<UINT> ids;
        for (int i = 0; i < toolBar->GetCount(); ++i)
            ids.push_back(toolBar->GetItemID(i));
        EXPECT_EQ(ids, bar.buttons);
    }
    CToolBar* main = frame->GetToolBar(59392);
    EXPECT_EQ(main->GetButtonText(0), "Item Test");
    EXPECT_EQ(main->GetButtonText(2), "Trace");
    // The Trace button carries a drop-down menu as well as its command.
    EXPECT_NE(main->GetButtonAction(2)->menu(), nullptr);
    frame->OnIdleUpdateCmdUI();
    ASSERT_NE(frame->GetSensitivityBar(), nullptr);

    CStatusBar* status = frame->GetStatusBar();
    frame->OnIdleUpdateCmdUI();
    ASSERT_EQ(status->GetCount(), 6);
    // The first pane has the id 0.
    const UINT panes[] = {0, 37003, 37004, 37005, 37001, 37002};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(status->GetItemID(i), panes[i]);
        // Disabled panes draw no text.
        EXPECT_EQ(status->GetPaneStyle(i) & SBPS_DISABLED, 0u) << panes[i];
    }
    EXPECT_EQ(frame->GetPaneText(37003), "Trace: AUTO");
    EXPECT_EQ(frame->GetPaneText(37004), "Item count: 0");
    EXPECT_EQ(frame->GetPaneText(37005), "History count: 0");

    std::vector<std::string> menus;
    for (QAction* action : frame->menuBar()->actions())
        menus.push_back(action->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&Items", "&Points", "&HoldTrays", "&Trace", "&View",
                                               "&Help"}));
    // 32818 must be gone while its neighbour 32817 stays.
    EXPECT_EQ(frame->FindAction(32818), nullptr);   // "E&xport Items..." is taken out
    ASSERT_NE(frame->FindAction(32817), nullptr);
    // Item testing is off at start, point testing on.
    EXPECT_FALSE(frame->FindMenu("&Items")->menuAction()->isEnabled());
    EXPECT_TRUE(frame->FindMenu("&Points")->menuAction()->isEnabled());
    // Hints are text: the test keys keep their keys.
    EXPECT_TRUE(frame->FindAction(40085)->shortcut().isEmpty());
    EXPECT_EQ(frame->FindAction(40085)->text().toStdString(), "&Hide Selections\tH");
}

TEST_F(MainFrameTest, TheClockPaneShowsTheLocalTimeAndChangesAtMostOnceASecond) {
    ManualClock clock;
    // While held, the frame reads time and ticks from the manual clock.
    ScopedClock held(clock);
    clock.SetLocalTime(2026, 2, 3, 9, 5, 7);
    frame->OnIdleUpdateCmdUI();
    // The hour is padded with a space to two places. The year has two digits.
    EXPECT_EQ(frame->GetPaneText(37001), " 9:05:07   Tue   03 Feb 26");
    // The wall clock moves but the tick count stays in its second.
    clock.SetLocalTime(2026, 2, 3, 9, 5, 8);
    // The local time moves to :08, but only 999 ms of ticks have passed since the last update. The
    // pane keeps :07 because it is rewritten only after a full second of ticks.
    clock.Advance(999);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetPaneText(37001), " 9:05:07   Tue   03 Feb 26");
    clock.Advance(1);
    frame->OnIdleUpdateCmdUI();
    // Advance moves the local time as well. So :08 plus 1000 ms shows :09, never :08.
    EXPECT_EQ(frame->GetPaneText(37001), " 9:05:09   Tue   03 Feb 26");
    clock.SetLocalTime(2026, 12, 31, 23, 59, 59);
    clock.Advance(1000);
    frame->OnIdleUpdateCmdUI();
    // From 23:59:59 on the last day of the year, one second gives midnight of the new year.
    // Midnight is written "12", on a 12-hour clock.
    EXPECT_EQ(frame->GetPaneText(37001), "12:00:00   Fri   01 Jan 27");
}

TEST_F(MainFrameTest, TheBatteryPaneAsksTheDeviceAtMostEveryTwoSeconds) {
    ManualClock clock;
    ScopedClock held(clock);
    FakeEncoderStatus device;
    frame->SetEncoderStatus(&device);
    struct Case {
        bool answers;
        bool open;
        float volts;
        const char* pane;
    };
    const Case cases[] = {
        {true, true, 7.2f, "Battery: 7.20V"},
        {false, true, 7.2f, "Encoder?"},
        {true, false, 7.2f, "Encoder?"},
        {true, true, 0.0f, ""},
        {true, true, 6.456f, "Battery: 6.46V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        device.answers = c.answers;
        device.open = c.open;
        device.volts = c.volts;
        // Each case starts a new two-second window, so the first update must ask the device.
        clock.Advance(2000);
        // The count is reset after the advance, so only asks from the two updates of this case are
        // counted.
        device.queries = 0;
        frame->OnIdleUpdateCmdUI();
        // Volts are shown with two decimals, rounded: 6.456 gives "6.46V". A reading of 0 gives an
        // empty pane. No answer or a closed device gives "Encoder?".
        EXPECT_EQ(frame->GetPaneText(37002), c.pane);
        // Idle passes and timer ticks within the same two seconds ask nothing.
        device.volts = 1.0f;
        // This moves the clock to the last millisecond of the current window. For example, at a
        // tick count of 4000 the clock moves 1999 ms, to 5999.
        clock.Advance(1999 - static_cast<int>(clock.MonotonicMs() % 2000));
        frame->OnIdleUpdateCmdUI();
        EXPECT_EQ(device.queries, 1);
        EXPECT_EQ(frame->GetPaneText(37002), c.pane);
    }
    frame->SetEncoderStatus(nullptr);
}

TEST_F(MainFrameTest, TheHoldTrayMenusListAHundredTraysAndFollowTheTrayAnnouncements) {
    CHoldTrayList& trays = *model->m_pHoldTrayList;
    // Adds trays until there are 101, one more than a menu lists.
    while (trays.GetCount() < 101)
        ASSERT_NE(trays.AddNewHoldTray(model, StrFormat("Tray %d", trays.GetCount()).c_str(), -1), nullptr);
    // Each of the three announcements is tested on its own. The first tray is renamed beforehand,
    // so only a rebuild triggered by that announcement can show the new name.
    for (UINT message : {0x4070u, 0x4071u, 0x4072u}) {
        SCOPED_TRACE(message);
        trays.GetHead()->m_DisplayName = StrFormat("First 0x%x", message);
        // A command object whose message id the test sets.
        struct : MvcCommand {
            UINT id = 0;
            UINT GetMessageId() const override { return id; }
        } cmd;
        cmd.id = message;
        model->NotifyObservers(nullptr, &cmd);
        // Each menu holds ids from its base to base + 99, so the 101st tray is left out. The three
        // ranges do not overlap.
        const UINT bases[] = {10000, 10100, 10200};
        for (int which = 0; which < 3; ++which) {
            const std::vector<UINT> ids = MenuIds(frame->GetHoldTrayMenu(which));
            ASSERT_EQ(ids.size(), 100u);
            EXPECT_EQ(ids.front(), bases[which]);
            EXPECT_EQ(ids.back(), bases[which] + 99);
            EXPECT_EQ(frame->GetHoldTrayMenu(which)->actions().front()->text().toStdString(),
                      StrFormat("First 0x%x", message));
        }
    }
    // Copying and testing trays come with item testing: disabled until then.
    EXPECT_FALSE(frame->IsCommandEnabled(10000));
    EXPECT_FALSE(frame->IsCommandEnabled(10299));
}

TEST_F(MainFrameTest, DetailImagesLeaveGapsSoTheIdLessSixThousandIsTheImageIndex) {
    CProtocolDatabase& db = *app.m_pProtocolDatabase;
    const int before = db.GetImageCount();
    for (int i = 0; i < 25; ++i) {
        auto* image = new CTovricImage;
        image->m_strImageName = StrFormat("Image %d", i);
        image->m_strImageCode = StrFormat("I%d", i);
        ASSERT_NE(db.AddNewImage(image), 0);
    }
    // Ten of them are detail images.
    for (int index = 0; index < db.GetImageCount(); ++index) {
        CTovricImage* image = db.GetImageFromIndex(index);
        // Among the 25 new images, those at odd offsets 1 to 19 are marked as detail images, which
        // makes ten. Every other image is cleared, so the count below is exactly ten.
        image->m_bIsDetailImage = index >= before && index < before + 20 && (index - before) % 2 == 1;
    }
    // The frame is new so its image menu is built from the database as changed here.
    CMainFrame fresh;
    ASSERT_TRUE(fresh.Create());
    int detail = 0;
    for (int index = 0; index < db.GetImageCount(); ++index)
        detail += db.GetImageFromIndex(index)->m_bIsDetailImage ? 1 : 0;
    EXPECT_EQ(detail, 10);
    const QList<QAction*> entries = fresh.GetImageMenu()->actions();
    EXPECT_EQ(entries.size(), db.GetImageCount() - detail);
    for (QAction* entry : entries) {
        // The menu id less 6000 is the database index. Id 6007 is image 7, even though detail
        // images before it have no entry.
        const int index = static_cast<int>(entry->data().toUInt()) - 6000;
        const CTovricImage* image = db.GetImageFromIndex(index);
        ASSERT_NE(image, nullptr) << index;
        EXPECT_FALSE(image->m_bIsDetailImage);
        EXPECT_EQ(entry->text().toStdString(), image->m_strImageName);
    }
    EXPECT_GE(db.GetImageCount(), before + 25);
}

TEST_F(MainFrameTest, NineIntegersAreIgnoredAndAMaximisedWindowRoundTrips) {
    CAppProfile& profile = AfxGetProfile();
    model->m_bForceMaximized = 0;
    // The last four fields give the normal rectangle, from 10,20 to 910,720: 900 by 700.
    profile.WriteProfileString("Settings", "MainFramePos", "0:1:-1:-1:-1:-1:10:20:910:720");
    {
        CMainFrame placed;
        ASSERT_TRUE(placed.Create());
        placed.ActivateFrame();
        EXPECT_EQ(placed.normalGeometry(), QRect(10, 20, 900, 700));
        placed.showMaximized();
        // Saving while maximised must keep the normal rectangle and record both the maximised
        // state and the flag that restores to maximised.
        placed.SavePlacement();
    }
    WINDOWPLACEMENT saved;
    ASSERT_TRUE(ParseWindowPlacement(profile.GetProfileString("Settings", "MainFramePos", ""), saved));
    EXPECT_EQ(saved.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_NE(saved.flags & WPF_RESTORETOMAXIMIZED, 0u);
    {
        CMainFrame restored;
        ASSERT_TRUE(restored.Create());
        restored.ActivateFrame();
        EXPECT_TRUE(restored.isMaximized());
        EXPECT_EQ(restored.normalGeometry(), QRect(10, 20, 900, 700));
    }
    // With only nine fields, the placement is ignored and the frame keeps the size it had before
    // Create.
    profile.WriteProfileString("Settings", "MainFramePos", "0:1:-1:-1:-1:-1:10:20:910");
    {
        CMainFrame ignored;
        ignored.resize(1000, 750);
        ASSERT_TRUE(ignored.Create());
        ignored.ActivateFrame();
        EXPECT_FALSE(ignored.isMaximized());
        EXPECT_EQ(ignored.size(), QSize(1000, 750));
    }
}

// A routing slot, or the active view, that notes being asked and handles the
// command when told to.
class RecordingTarget : public CCmdTarget {
public:
    RecordingTarget(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    // Every real command ask is logged, handled or not. Only id 33000 is taken, and only while
    // `handles` is set. A taken command ends the search, so the log shows how far routing went.
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) override {
        if (code == CN_COMMAND && !probeOnly)
            m_log.push_back(m_name);
        if (!handles || id != 33000)
            return false;
        if (code == CN_UPDATE_COMMAND_UI && cmdUI && !probeOnly)
            cmdUI->Enable(true);
        return true;
    }
    bool handles = false;

private:
    std::string m_name;
    // The log is held by reference and must outlive the target.
    std::vector<std::string>& m_log;
};

class RecordingView : public QWidget, public RecordingTarget {
public:
    explicit RecordingView(std::vector<std::string>& log) : RecordingTarget("view", log) {}
};

TEST_F(MainFrameTest, CommandsGoToTheSlotsInOrderThenTheViewAndTheFirstHandlerEndsTheSearch) {
    std::vector<std::string> log;
    RecordingTarget image("image form", log), trays("hold-tray bar", log), trace("active trace view", log),
        history("trace history", log);
    // setCentralWidget gives the frame ownership of the view.
    auto* view = new RecordingView(log);
    frame->setCentralWidget(view);
    frame->m_pImageForm = &image;
    frame->m_pHoldTrayBar = &trays;
    frame->m_pActiveTraceView = &trace;
    frame->m_pTraceHistoryForm = &history;
    RecordingTarget* targets[] = {&image, &trays, &trace, &history, view};
    const std::vector<std::string> order = {"image form", "hold-tray bar", "active trace view", "trace history",
                                            "view"};
    // Which one handles: each in turn, then none (the frame's own "nothing").
    for (size_t handler = 0; handler <= 5; ++handler) {
        SCOPED_TRACE(handler);
        for (size_t i = 0; i < 5; ++i)
            targets[i]->handles = i == handler;
        log.clear();
        EXPECT_TRUE(frame->OnCommand(33000));
        // The log holds the first handler + 1 names, at most five. Handler 2 logs image form,
        // hold-tray bar and active trace view. Handler 5 logs all five.
        EXPECT_EQ(log, std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(std::min<size_t>(handler + 1, 5))));
    }
    // An empty slot is passed over.
    frame->m_pHoldTrayBar = nullptr;
    log.clear();
    frame->OnCommand(33000);
    EXPECT_EQ(log, (std::vector<std::string>{"image form", "active trace view", "trace history", "view"}));
    // These slots point at locals of this test. They are emptied before the locals go away.
    frame->m_pImageForm = frame->m_pActiveTraceView = frame->m_pTraceHistoryForm = nullptr;
}

TEST_F(MainFrameTest, LaterCommandsStayDisabledUntilConnected) {
    // The program connects saving, printing, the session viewer, the preferences and
    // the protocol commands (ProgramWiringTest, PreferencesTest); these have no part
    // of the program to go to yet.
    for (UINT id : {40034u, 40005u, 34010u, 33007u, 40051u, 39000u, 40080u, 10200u})
        EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
    int runs = 0;
    // Connecting a command enables it.
    frame->ConnectCommand(39000, [&] { ++runs; });
    EXPECT_TRUE(frame->IsCommandEnabled(39000));
    EXPECT_TRUE(frame->OnCommand(39000));
    // The range handler adds id - 10199. 10202 adds 3 to the 1 from 39000, making 4. 10201 is
    // disabled by its update, so its command returns false and adds nothing.
    frame->ConnectCommandRange(10200, 10299, [&](UINT id) { runs += static_cast<int>(id) - 10199; },
                               [](UINT id, CCmdUI* ui) { ui->Enable(id != 10201); });
    EXPECT_TRUE(frame->OnCommand(10202));
    EXPECT_FALSE(frame->OnCommand(10201));
    EXPECT_EQ(runs, 4);
}

TEST_F(MainFrameTest, TraceArchiveReferenceAndPointTestingCommands) {
    // Start-up left the automatic trace running.
    EXPECT_EQ(MenuText(32902), "Stop &Auto Trace");
    encoder.calls.clear();
    // Stopping the automatic trace makes exactly one "stop" call on the encoder.
    EXPECT_TRUE(frame->OnCommand(32902));
    EXPECT_EQ(encoder.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(MenuText(32902), "Start &Auto Trace");
    EXPECT_TRUE(frame->OnCommand(32903));   // the tool-bar button does the same
    EXPECT_EQ(model->m_nTraceMode, 1);
    // Continuous trace switches mode 1 to 2. A second press leaves mode 0.
    EXPECT_TRUE(frame->OnCommand(32900));
    EXPECT_EQ(model->m_nTraceMode, 2);
    EXPECT_EQ(MenuText(32900), "Stop &Continuous Trace");
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetPaneText(37003), "Trace: CONTINUOUS");
    EXPECT_TRUE(frame->OnCommand(32900));
    EXPECT_EQ(model->m_nTraceMode, 0);
    EXPECT_EQ(MenuText(32900), "Start &Continuous Trace");

    EXPECT_FALSE(MenuEnabled(40027));
    // The archive command is enabled only while an archive session id is set.
    model->m_nArchiveSessionID = 4;
    EXPECT_TRUE(MenuEnabled(40027));
    EXPECT_TRUE(frame->OnCommand(40027));
    MenuText(40027);
    EXPECT_TRUE(frame->FindAction(40027)->isChecked());

    EXPECT_FALSE(MenuEnabled(40057));
    EXPECT_FALSE(MenuEnabled(40028));
    model->StartTrace();
    // A trace is started and fed two readings, which enables 40057. 40028 becomes enabled only
    // after 40057 has run.
    Feed({{nullptr, 5000, 0, RC_TRACE_START}, {nullptr, 5000, 5, RC_TRACE_POINT}});
    EXPECT_TRUE(MenuEnabled(40057));
    EXPECT_TRUE(frame->OnCommand(40057));
    EXPECT_TRUE(MenuEnabled(40028));

    EXPECT_EQ(MenuText(40054), "Disable Point Testing");
    EXPECT_TRUE(frame->OnCommand(40054));
    EXPECT_EQ(MenuText(40054), "Enable Point Testing");
}

TEST_F(MainFrameTest, DeletingTracesIsUndoneAndRedoneWithTheirTexts) {
    EXPECT_FALSE(MenuEnabled(35011));
    EXPECT_EQ(MenuText(57643), "&Undo\tCtrl+Z");
    // The three readings make one stored trace.
    Feed({{nullptr, 5000, 0, RC_TRACE_START}, {nullptr, 5000, 5, RC_TRACE_POINT}, {nullptr, 4000, 10, RC_TRACE_END}});
    ASSERT_EQ(model->GetTraces().GetCount(), 1);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->GetPaneText(37005), "History count: 1");
    EXPECT_TRUE(MenuEnabled(35011));
    EXPECT_TRUE(frame->OnCommand(35011));
    EXPECT_EQ(model->GetTraces().GetCount(), 0);
    // The Undo text names the action it would undo.
    EXPECT_EQ(MenuText(57643), "&Undo Delete All\tCtrl+Z");
    EXPECT_TRUE(frame->OnCommand(57643));
    EXPECT_EQ(model->GetTraces().GetCount(), 1);
    EXPECT_EQ(MenuText(57644), "&Redo Delete All\tCtrl+Y");
    EXPECT_TRUE(frame->OnCommand(57644));
    EXPECT_EQ(model->GetTraces().GetCount(), 0);

    // Ctrl+Z is a real accelerator while Undo is enabled; while it is not, the key
    // goes to the focused window. (A text field keeps Ctrl+Z for its own undo.)
    struct KeySink : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    };
    auto* focused = new KeySink;
    focused->setFocusPolicy(Qt::StrongFocus);
    frame->setCentralWidget(focused);
    frame->activateWindow();
    focused->setFocus();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const auto pressCtrlZ = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(focused, &press);
    };
    // The update pass decides whether the Ctrl+Z accelerator is active before the key is pressed.
    frame->OnIdleUpdateCmdUI();
    pressCtrlZ();
    // The key ran Undo: the deleted trace is back, and the focused widget saw nothing.
    EXPECT_EQ(model->GetTraces().GetCount(), 1);
    EXPECT_EQ(focused->keys, 0);
    EXPECT_FALSE(frame->OnCommand(57643));   // nothing left to undo
    // With Undo now disabled, this update releases Ctrl+Z, so the next press reaches the focused
    // widget.
    frame->OnIdleUpdateCmdUI();
    pressCtrlZ();
    EXPECT_EQ(focused->keys, 1);
}

TEST_F(MainFrameTest, TheExitCheckStopsMeasuringAsksAndSavesTheLayoutOnlyWhenLetGo) {
    struct Case {
        const char* name;
        bool modified;
        int saveAnswer;    // 0: no save question expected; 1 saved, -1 cancelled
        BackupOutcome backup;
        int reminderAnswer;   // 0: no reminder expected
        const char* reminderStart;
        bool ends;
    };
    const Case cases[] = {
        {"cancel in the reminder", false, 0, BackupOutcome::Skipped, IDCANCEL, kReminder, false},
        {"cancel in the save question", true, -1, BackupOutcome::Skipped, 0, "", false},
        {"failed backup", true, 1, BackupOutcome::Failed, IDCANCEL, "An error occurred during database backup.\n\n", false},
        {"done backup", false, 0, BackupOutcome::Done, IDCANCEL, "Database backup successful.\n\n", false},
        {"ok", false, 0, BackupOutcome::Skipped, IDOK, kReminder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved position is cleared, so its presence afterwards shows whether the close went
        // through.
        AfxGetProfile().WriteProfileString("Settings", "MainFramePos", "");
        model->SetModifiedFlag(c.modified);
        int saveQuestions = 0;
        int backups = 0;
        frame->m_saveIfModified = [&] {
            ++saveQuestions;
            return c.saveAnswer > 0;
        };
        frame->m_runBackup = [&] {
            ++backups;
            return c.backup;
        };
        encoder.calls.clear();
        // The start is cleared from the log, so it holds only what the exit check calls.
        model->StartTrace();
        encoder.calls.clear();
        // The keys are on beforehand, so the test can see that they are on again after the check.
        EnableTestKeys(true);
        {
            tovtest::ScriptedPrompter prompts;
            if (c.reminderAnswer)
                prompts.ExpectMessageBox(c.reminderAnswer, std::string(c.reminderStart) + (c.backup == BackupOutcome::Skipped ? "" : kReminder));
            EXPECT_EQ(frame->close(), c.ends);
            if (c.reminderAnswer) {
                EXPECT_EQ(prompts.Shown().at(0).Buttons(), static_cast<UINT>(MB_OKCANCEL));
            }
        }
        // Only a modified session is asked about saving. A cancelled save question stops the check
        // before the backup.
        EXPECT_EQ(saveQuestions, c.saveAnswer != 0 ? 1 : 0);
        EXPECT_EQ(backups, c.saveAnswer < 0 ? 0 : 1);
        // Measuring stopped first and stays stopped, as the trace pane then says.
        EXPECT_EQ(encoder.calls, std::vector<std::string>{"stop"});
        frame->OnIdleUpdateCmdUI();
        EXPECT_EQ(frame->GetPaneText(37003), "Trace: DISABLED");
        EXPECT_TRUE(AreTestKeysEnabled());
        EXPECT_EQ(frame->isVisible(), !c.ends);
        const std::string pos = AfxGetProfile().GetProfileString("Settings", "MainFramePos", "");
        // Layout and position are written only when the close ends the program.
        EXPECT_EQ(!pos.empty(), c.ends) << pos;
        if (c.ends) {
            std::vector<std::uint8_t> state;
            EXPECT_TRUE(AfxGetProfile().GetProfileBinary("Settings", "BarState", state));
            // 7 is a default the setting never holds, so 0 shows that the value was written.
            EXPECT_EQ(AfxGetProfile().GetProfileInt("Settings", "AlwaysOnTop", 7), 0u);
        }
    }
    // The hooks capture locals of this test by reference and are cleared before those go away.
    frame->m_saveIfModified = nullptr;
    frame->m_runBackup = nullptr;
}

// Notes whether the test keys were on when each message box showed.
class KeyNotingPrompter : public tovtest::ScriptedPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override {
        // The key state is recorded before the box is shown and answered.
        keysOn.push_back(AreTestKeysEnabled());
        return ScriptedPrompter::ShowMessageBox(request);
    }
    std::vector<bool> keysOn;
};

TEST_F(MainFrameTest, WithoutTheSaveAndBackupPartsTheCheckGoesOnToTheReminderWithTheKeysOff) {
    // With no save hook, a modified session raises no save question, and the backup is not run
    // either.
    frame->m_saveIfModified = nullptr;   // the program's own is ProgramWiringTest's
    model->SetModifiedFlag(true);
    EnableTestKeys(true);
    KeyNotingPrompter prompts;
    prompts.ExpectMessageBox(IDCANCEL, kReminder);
    EXPECT_FALSE(frame->RunExitCheck());
    EXPECT_EQ(prompts.Shown().at(0).text, kReminder);
    // The keys are off while the reminder shows and on again once the check returns.
    EXPECT_EQ(prompts.keysOn, std::vector<bool>{false});
    EXPECT_TRUE(AreTestKeysEnabled());
}

// The active view: notes the window messages it receives.
class MessageNotingView : public CMessageTarget<QWidget> {
public:
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // wParam is printed unsigned and lParam signed.
        seen.push_back(StrFormat("0x%x w=%lu l=%ld", message, static_cast<unsigned long>(wParam), static_cast<long>(lParam)));
        return 0;
    }
    std::vector<std::string> seen;
};

TEST_F(MainFrameTest, FullScreenTellsTheActiveViewOnAndOff) {
    auto* view = new MessageNotingView;
    frame->setCentralWidget(view);
    EXPECT_TRUE(frame->OnCommand(40050));
    EXPECT_TRUE(frame->IsFullScreen());
    ASSERT_TRUE(tovtest::PassPostedEvents());
    // The frame posts 0x1401 to the active view, with 1 for on and 0 for off.
    EXPECT_EQ(view->seen, std::vector<std::string>{"0x1401 w=1 l=0"});
    auto* bar = frame->findChild<QToolBar*>("FullScreenBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions().front()->text().toStdString(), "Full Screen Off");
    bar->actions().front()->trigger();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_EQ(view->seen.back(), "0x1401 w=0 l=0");
    // Switching off through the bar's own action also hides the bar.
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(MainFrameTest, TheFocusSwitchesTheTestKeysOn) {
    EnableTestKeys(false);
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(frame, &focus);
    EXPECT_TRUE(AreTestKeysEnabled());
}

TEST_F(MainFrameTest, TheFirstVollAnnouncementHidesTheSensitivityBarAndVollOffShowsIt) {
    // Start-up announced Voll on (the default) as its last step.
    QToolBar* bar = frame->GetSensitivityToolBar();
    EXPECT_TRUE(bar->isHidden());
    model->SetVollMode(nullptr, 0);
    EXPECT_FALSE(bar->isHidden());
    model->SetVollMode(nullptr, 1);
    EXPECT_FALSE(bar->isHidden());
    // Once hidden by hand, the bar stays hidden when Voll is announced again. Only a switch to
    // Voll off shows it.
    bar->hide();
    model->SetVollMode(nullptr, 1);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(MainFrameTest, TheSensitivityBarSetsTheModelAndFollowsItsAnnouncements) {
    CSensitivityDialogBar* bar = frame->GetSensitivityBar();
    auto* slider = GetDlgItem<QSlider>(bar, CSensitivityDialogBar::IDC_SLIDER);
    auto* edit = GetDlgItem<QLineEdit>(bar, CSensitivityDialogBar::IDC_VALUE);
    auto* box = GetDlgItem<QCheckBox>(bar, CSensitivityDialogBar::IDC_ENABLE);
    auto* voll = GetDlgItem<QLabel>(bar, CSensitivityDialogBar::IDC_VOLL);
    ASSERT_TRUE(slider && edit && box && voll);
    // The slider works in hundredths. Positions 25 to 29 all give 0.2, which snaps back to 25, the
    // minimum. 1234 gives 12.3 and snaps to 1230.
    EXPECT_EQ(slider->minimum(), 25);
    EXPECT_EQ(slider->maximum(), 1500);

    // The announcements of another window move box, slider, edit and label together.
    for (int mode : {0, 1, 0}) {
        SCOPED_TRACE(mode);
        model->SetVollMode(nullptr, mode);
        EXPECT_EQ(box->isChecked(), mode == 0);
        EXPECT_EQ(slider->isEnabled(), mode == 0);
        EXPECT_EQ(edit->isHidden(), mode == 1);
        EXPECT_EQ(voll->isHidden(), mode == 0);
    }
    for (int position = 25; position <= 29; ++position) {
        slider->setValue(position);   // as the user drags it
        EXPECT_FLOAT_EQ(model->m_fSensitivity, 0.2f) << position;
        EXPECT_EQ(slider->value(), 25);
    }
    slider->setValue(1234);
    EXPECT_FLOAT_EQ(model->m_fSensitivity, 12.3f);
    EXPECT_EQ(slider->value(), 1230);
    // A value set in the model moves both the slider and the edit.
    model->SetSensitivity(nullptr, 2.5f);
    EXPECT_EQ(slider->value(), 250);
    EXPECT_EQ(edit->text().toStdString(), "2.5");

    // Voll on, then the box checked with 20 in the edit: Voll stays on.
    model->SetVollMode(nullptr, 1);
    edit->setText("20");
    box->click();
    // With 20 in the edit, checking the box keeps Voll on and leaves the sensitivity at 2.5,
    // though the slider becomes enabled.
    EXPECT_EQ(model->m_bUseVollCal, 1);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_FLOAT_EQ(model->m_fSensitivity, 2.5f);
    // With 3 it leaves Voll mode and sets the value; unchecked it returns to Voll.
    box->click();
    // Unchecking returns to Voll, which was still on.
    EXPECT_EQ(model->m_bUseVollCal, 1);
    edit->setText("3");
    box->click();
    // With 3, checking leaves Voll mode and sets the sensitivity to 3.0.
    EXPECT_EQ(model->m_bUseVollCal, 0);
    EXPECT_FLOAT_EQ(model->m_fSensitivity, 3.0f);
    EXPECT_FALSE(frame->GetSensitivityToolBar()->isHidden());
}

TEST_F(MainFrameTest, SelectProtocolOnTheSocketReachesTheFrameWithItsProtocol) {
    std::vector<long> selected;
    // The frame's select-protocol hook receives the number from the line, but only after the
    // posted message is delivered.
    frame->m_selectProtocol = [&](long id) { selected.push_back(id); };
    app.OnInstanceMessage("select-protocol 5");
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(selected, std::vector<long>{5});
    frame->m_selectProtocol = nullptr;
}

TEST_F(MainFrameTest, TheBarCommandsToggleTheirBarsAndCheckTheirEntries) {
    for (UINT id : {59392u, 40070u, 40071u, 40072u, 59393u}) {
        SCOPED_TRACE(id);
        // A disabled entry counts as unchecked.
        const bool before = MenuEnabled(id) && frame->FindAction(id)->isChecked();
        EXPECT_TRUE(frame->OnCommand(id));
        MenuText(id);
        EXPECT_NE(frame->FindAction(id)->isChecked(), before);
        // A second command puts each bar back as it was, for the next id and later tests.
        frame->OnCommand(id);
    }
}

}  // namespace
