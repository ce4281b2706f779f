// Start-up and shutdown of the application object: the order of start-up, the fatal
// failures and their exit status, a second copy, and the order of ExitInstance.
#include "app/shell/tests/AppFixture.h"

#include "app/device/OstrandDevice.h"
#include "app/device/OstrandErrorDialog.h"
#include "app/items/ItemDisplayModel.h"
#include "app/protocol/ProtocolModel.h"
#include "app/review/SessionViewer.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/ipc/tests/LinesSent.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/ControlId.h"
#include "store/protocol/ProtocolDatabase.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::TestApp;

// A fresh probe can acquire the named lock only when no running copy holds it.
bool LockIsFree() {
    CInstanceLock probe("Tovric_Mutex");
    return probe.Acquire() == CInstanceLock::State::Acquired;
}

// The socket file exists only while a message server listens under the main frame's name.
bool SocketExists() { return QFile::exists(QString::fromStdString(MessageSocketPath("TovricMainFrame"))); }

// Writes LastClientId under the registry key and profile name the application uses, so start-up
// reads it back as the client to announce.
void SetLastClientId(int id) {
    AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
    AfxGetProfile().SetProfileName("Tovric");
    AfxGetProfile().WriteProfileInt("Settings", "LastClientId", id);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every database is moved away and no ini file exists, so start-up shows a message box and then an
// open-file prompt for each database in turn. The script's order (item, protocol, session) is
// therefore the order in which start-up opens them.
TEST_F(AppTest, StartUpOpensItemProtocolSessionThenAnnouncesTheClientAndVollLast) {
    // Databases elsewhere and no ini file: each is asked for in turn, so the order of
    // the prompts is the order in which they are opened.
    const std::string elsewhere = AppFile("elsewhere/");
    fs::create_directory(elsewhere);
    for (const char* name : {"item.mdb", "protocol.mdb", "session.mdb"})
        fs::rename(AppFile(name), elsewhere + name);
    SetLastClientId(7);
    apptest::FakeEncoder encoder;
    // With an encoder already registered, start-up uses it instead of making its own device, and
    // its calls are recorded.
    SetEncoderDevice(&encoder);

    TestApp app;
    {
        // The prompter is scoped to InitInstance alone, so only start-up's prompts are scripted.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, AppFile("item.mdb"))
            .ExpectOpenFile(elsewhere + "item.mdb")
            .ExpectMessageBox(IDOK, AppFile("protocol.mdb"))
            .ExpectOpenFile(elsewhere + "protocol.mdb")
            .ExpectMessageBox(IDOK, AppFile("session.mdb"))
            .ExpectOpenFile(elsewhere + "session.mdb");
        ASSERT_TRUE(app.InitInstance());
    }
    // The registration is cleared while the fake encoder still exists.
    SetEncoderDevice(nullptr);

    // The paths picked at the prompts are written back to the new ini file, quoted.
    const std::string ini = tovtest::ReadFile(GetIniFilePath());
    for (const std::string& line : {"ItemDbPath=\"" + elsewhere + "item.mdb\"",
                                   "ProtocolDbPath=\"" + elsewhere + "protocol.mdb\"",
                                   "SessionDbPath=\"" + elsewhere + "session.mdb\""})
        EXPECT_TRUE(Contains(ini, line)) << line << "\n" << ini;

    // The main view's Quick View page selects the session in progress (viewer 0,
    // session 0); the main window's first activation stops the trace before the
    // session starts.
    const std::vector<std::string>& seen = app.sessionObserver.seen;
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], StrFormat("0x%04X", 0x2070));
    EXPECT_TRUE(Contains(seen[1], "on=0")) << seen[1];
    EXPECT_TRUE(Contains(seen[2], "Trace: OFF")) << seen[2];
    EXPECT_TRUE(Contains(seen[3], "client=7 viewer=0")) << seen[3];
    EXPECT_TRUE(Contains(seen[4], "on=1")) << seen[4];
    EXPECT_TRUE(Contains(seen[5], "Trace: ON")) << seen[5];
    EXPECT_TRUE(Contains(seen[6], "voll=1")) << seen[6];
    // The stop and the start match the "Trace: OFF" and "Trace: ON" notes above.
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"stop", "start 1"}));

    EXPECT_EQ(app.m_nClientId, 7);
    EXPECT_EQ(app.m_pSessionModel->m_TestSession.m_SessionID, 0) << "a new unsaved session";
    EXPECT_EQ(app.m_pSessionModel->m_TestSession.m_PatientID, 0) << "started for no client";
    EXPECT_EQ(app.m_bStartupDone, 1);
    EXPECT_TRUE(AreTestKeysEnabled());
    ASSERT_NE(app.m_pProtocolModel, nullptr);
    EXPECT_EQ(app.m_pProtocolModel, FindProtocolModel(0));
    EXPECT_TRUE(app.m_pItemModel->IsValid());
    EXPECT_TRUE(app.m_pProtocolDatabase->IsOpen());
    EXPECT_EQ(app.m_strHelpFilePath, ProgramFile("help/contents.html"));
    ASSERT_NE(app.GetMainFrame(), nullptr);
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    EXPECT_EQ(app.GetMainFrame()->objectName(), "TovricMainFrame");
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), "Tovric");
    EXPECT_EQ(GetTovricApp(), &app);
    EXPECT_FALSE(LockIsFree());
    EXPECT_TRUE(SocketExists());
    // ExitInstance returns 0. Start-up turns the test keys on, so they are turned off again to
    // keep the next test from inheriting them.
    EXPECT_EQ(app.ExitInstance(), 0);
    EnableTestKeys(false);
}

// No LastClientId is written here, so start-up announces client 0.
TEST_F(AppTest, WithoutLastClientIdClientZeroIsAnnounced) {
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    const std::vector<std::string>& seen = app.sessionObserver.seen;
    // The first observer note that names a client.
    const auto client = std::find_if(seen.begin(), seen.end(), [](const std::string& s) { return Contains(s, "client="); });
    ASSERT_NE(client, seen.end());
    EXPECT_TRUE(Contains(*client, "client=0 viewer=0")) << *client;
    EXPECT_EQ(app.m_nClientId, 0);
    app.ExitInstance();
    EnableTestKeys(false);
}

// The first block has no registered encoder, so start-up makes an Ostrand device and exit releases
// it. The second registers one beforehand, so no device is made.
TEST_F(AppTest, StartUpMakesTheEncoderDeviceUnlessOneIsThereAndExitReleasesIt) {
    {
        TestApp app;
        // The fake server reports 7.2 volts, which the battery pane shows to two decimals as
        // "Battery: 7.20V".
        app.LiveServer().batteryVolts = 7.2f;
        ASSERT_TRUE(app.InitInstance());
        apptest::WaitForEncoderSearch(app);
        COstrandDevice* device = app.GetOstrandDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(GetEncoderDevice(), device);
        EXPECT_EQ(app.m_pSessionModel->GetEncoderDevice(), device);
        EXPECT_TRUE(device->IsOpen());
        EXPECT_TRUE(device->IsTimerRunning()) << "start-up starts the trace";
        // The pane is refreshed at most once every two seconds: what it said during
        // the search may stand until the next refresh, which then shows the battery.
        tovtest::WaitUntil([&] {
            // Each poll asks the frame to refresh its panes. The wait's outcome is checked on the
            // next line rather than here.
            app.GetMainFrame()->OnIdleUpdateCmdUI();
            return app.GetMainFrame()->GetPaneText(frameid::kPaneBattery) == "Battery: 7.20V";
        });
        EXPECT_EQ(app.GetMainFrame()->GetPaneText(frameid::kPaneBattery), "Battery: 7.20V");
        // The stop count is taken just before exit so the test can see that exit adds at least one
        // stop.
        const int stops = app.LiveServer().stops;
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(GetEncoderDevice(), nullptr);
        EXPECT_GT(app.LiveServer().stops, stops) << "the encoder stops on the way out";
        EnableTestKeys(false);
    }
    {
        apptest::FakeEncoder encoder;   // another encoder device is registered
        SetEncoderDevice(&encoder);
        TestApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.GetOstrandDevice(), nullptr);
        EXPECT_EQ(app.m_pSessionModel->GetEncoderDevice(), &encoder);
        app.ExitInstance();
        SetEncoderDevice(nullptr);
        EnableTestKeys(false);
    }
}

// The encoder is looked for once, off the user-interface thread, after the main
// window is shown and with the status bar saying so; the trace starts when that is
// done, and after Cancel at "not detected" the trace pane says that nothing runs.
TEST_F(AppTest, StartUpLooksForTheEncoderOnceBehindAUsableWindowThenStartsTheTrace) {
    // One case with an encoder present, and one with none where the error dialog is cancelled.
    // These give the trace pane texts "Trace: AUTO" and "Trace: DISABLED".
    struct Case {
        const char* what;
        int encoders;
        const char* tracePane;
    };
    const Case cases[] = {{"found", 1, "Trace: AUTO"}, {"none, then Cancel", 0, "Trace: DISABLED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        devicetest::FakeLiveServer& server = app.LiveServer();
        server.encoders = c.encoders;
        // The scan lasts until the test has seen the window.
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::thread::id scanThread;
        // This is atomic because the scan thread sets it while the test thread reads it.
        std::atomic<bool> scanEnded{false};
        server.duringScan = [&] {
            scanThread = std::this_thread::get_id();
            released.wait_for(std::chrono::milliseconds(tovtest::kHangMs));
            scanEnded = true;
        };
        std::string asked;
        // With no encoder, the error dialog comes up; the callback records its message and presses
        // Cancel.
        if (c.encoders == 0)
            tovtest::WhenModal([&](QWidget* dialog) {
                asked = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
                tovtest::ClickButton(dialog, IDCANCEL);
            });
        ASSERT_TRUE(app.InitInstance());
        // InitInstance has already returned while the scan is still blocked, so start-up does not
        // wait for it.
        EXPECT_FALSE(scanEnded) << "no wait for the scan: the window comes while it runs";
        ASSERT_NE(app.GetOstrandDevice(), nullptr);
        EXPECT_TRUE(app.GetOstrandDevice()->IsSearching());
        CMainFrame* frame = app.GetMainFrame();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->GetPaneText(0), kLookingForEncoder);
        frame->OnIdleUpdateCmdUI();
        // Command 32902 stays disabled while the search runs and is expected enabled once it is
        // done.
        EXPECT_FALSE(frame->IsCommandEnabled(32902)) << "the trace starts once the search is done";
        // Releases the blocked scan so the search can finish.
        release.set_value();
        apptest::WaitForEncoderSearch(app);

        EXPECT_EQ(server.scans, 1) << "one scan";
        // The scan ran on a thread other than the test's own.
        EXPECT_NE(scanThread, std::this_thread::get_id());
        EXPECT_EQ(frame->GetPaneText(0), "");
        EXPECT_EQ(asked, c.encoders ? "" : "Ostrand encoder was not detected.");
        EXPECT_EQ(app.GetOstrandDevice()->IsTimerRunning(), c.encoders > 0);
        frame->OnIdleUpdateCmdUI();
        EXPECT_EQ(frame->GetPaneText(frameid::kPaneTrace), c.tracePane);
        EXPECT_TRUE(frame->IsCommandEnabled(32902));
        app.ExitInstance();
        EnableTestKeys(false);
    }
}

// Each case removes one database and the ini file. The message names the missing database, and the
// count says how many databases were already open at that point.
TEST_F(AppTest, AMissingDatabaseEndsStartUpWithItsMessageANonZeroStatusAndTheLockFree) {
    struct Case {
        const char* file;
        const char* message;
        int opened;   // databases open when the failure was shown
    };
    const Case cases[] = {
        {"item.mdb", "the correct item database file", 0},
        {"protocol.mdb", "the correct protocol database file", 1},
        {"session.mdb", "the correct session database file", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::create_directories(AppFile("fresh"));
        // Fresh databases are made in a subfolder and moved into place, replacing any left by
        // earlier cases, before one of them is removed.
        apptest::MakeDatabases(AppFile("fresh/"));
        for (const char* name : {"item.mdb", "protocol.mdb", "session.mdb"})
            fs::rename(AppFile(std::string("fresh/") + name), AppFile(name));
        fs::remove(AppFile(c.file));
        fs::remove(GetIniFilePath());

        TestApp app;
        tovtest::ScriptedPrompter prompts;
        // Asked for the file, asked once more, then the fatal message: no prompt of
        // a database after the missing one.
        prompts.ExpectMessageBox(IDOK, "Can't find the last database file")
            .ExpectOpenFile(tovtest::kCancel)
            .ExpectMessageBox(IDOK, "Please open a new Tovric")
            .ExpectOpenFile(tovtest::kCancel)
            .ExpectMessageBox(IDOK, c.message);
        // The prompter answers the two open-file prompts with Cancel, so start-up gives up and Run
        // returns a non-zero status.
        EXPECT_NE(app.Run(), 0);
        // Every scripted prompt was used, and the last one shown is the error, with the error icon
        // and the caption "Tovric".
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown().back().Icon(), MB_ICONERROR);
        EXPECT_EQ(prompts.Shown().back().caption, "Tovric");
        const std::string ini = tovtest::ReadFile(GetIniFilePath());
        // ProtocolDbPath is present only when the session file is the missing one. For example,
        // with protocol.mdb missing only one database was open, so nothing was written for the
        // protocol database.
        EXPECT_EQ(Contains(ini, "ProtocolDbPath="), c.opened >= 2) << "written back only once open";
        // A failed start-up leaves no models, database, main window, test keys, lock or socket
        // behind.
        EXPECT_EQ(app.m_pItemModel, nullptr);
        EXPECT_EQ(app.m_pProtocolDatabase, nullptr);
        EXPECT_EQ(app.m_pSessionModel, nullptr);
        EXPECT_EQ(app.GetMainFrame(), nullptr);
        EXPECT_EQ(app.m_bStartupDone, 0);
        EXPECT_FALSE(AreTestKeysEnabled());
        EXPECT_TRUE(LockIsFree());
        EXPECT_FALSE(SocketExists());
    }
}

// The test holds the lock and listens under the main frame's name, standing in for a running first
// copy. The second copy then only sends "activate" and ends with 0.
TEST_F(AppTest, ASecondCopyActivatesTheFirstAndEndsWithStatusZero) {
    CInstanceLock first("Tovric_Mutex");
    ASSERT_EQ(first.Acquire(), CInstanceLock::State::Acquired);
    std::vector<std::string> lines;
    // Collects each line received from the second copy.
    CMessageServer server([&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(server.Listen("TovricMainFrame"));

    TestApp app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_pItemModel, nullptr) << "no database is opened";
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(tovtest::TakeLinesSent("TovricMainFrame", lines), std::vector<std::string>{"activate"});
    EXPECT_TRUE(first.IsHeld()) << "the second copy takes nothing from the first";
    EXPECT_TRUE(SocketExists());
}

// Notes, as each model goes, what is still there: the order of ExitInstance.
class ExitOrder : public MvcDefObserver {
public:
    // Keeps its own pointers to both models, because the application's pointers may already be
    // cleared when the destruction notice arrives. It attaches to both models to receive those
    // notices.
    explicit ExitOrder(CTovricApp& app)
        : m_app(app), m_itemModel(app.m_pItemModel), m_sessionModel(app.m_pSessionModel) {
        m_itemModel->AttachObserver(this);
        m_sessionModel->AttachObserver(this);
    }
    std::vector<std::string> notes;

protected:
    // Names the model by the saved pointers and records which of the application's members are
    // still set and whether the lock is held. Whether the protocol database is open is added only
    // while it still exists.
    void OnModelDestroyed(MvcModel* model) override {
        const char* which = model == m_sessionModel ? "session model" : model == m_itemModel ? "item model" : "?";
        notes.push_back(StrFormat("%s: item model %d, protocol database %d, session model %d, lock %d", which,
                                  m_app.m_pItemModel != nullptr, m_app.m_pProtocolDatabase != nullptr,
                                  m_app.m_pSessionModel != nullptr, m_app.m_hMutex.IsHeld()));
        if (m_app.m_pProtocolDatabase)
            notes.back() += StrFormat(", protocol database open %d", m_app.m_pProtocolDatabase->IsOpen());
    }

private:
    CTovricApp& m_app;
    MvcModel* m_itemModel;
    MvcModel* m_sessionModel;
};

// The item model goes first, while the protocol database is still open and the session model is
// still there. The session model goes last, after the protocol database, and the lock is released
// only after both.
TEST_F(AppTest, ExitInstanceClosesItemThenProtocolThenSessionThenReleasesTheLock) {
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    ExitOrder order(app);
    // The paths and settings that ExitInstance writes go to a new ini file.
    fs::remove(GetIniFilePath());

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(order.notes,
              (std::vector<std::string>{
                  "item model: item model 0, protocol database 1, session model 1, lock 1, protocol database open 1",
                  "session model: item model 0, protocol database 0, session model 0, lock 1"}));
    EXPECT_TRUE(LockIsFree());
    EXPECT_FALSE(SocketExists());
    // The paths and the session settings are written to the new ini file during exit.
    const std::string ini = tovtest::ReadFile(GetIniFilePath());
    const auto item = ini.find("ItemDbPath=");
    const auto protocol = ini.find("ProtocolDbPath=");
    const auto session = ini.find("[Session]");
    EXPECT_NE(item, std::string::npos) << ini;
    EXPECT_NE(protocol, std::string::npos) << ini;
    EXPECT_NE(session, std::string::npos) << "the session settings" << ini;
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    // A second ExitInstance finds nothing to close and still returns 0.
    EXPECT_EQ(app.ExitInstance(), 0) << "a second call finds nothing left";
    EnableTestKeys(false);
}

// Two timers drive the running program. One opens a session viewer and closes the main window; the
// other ends the loop only if the program hangs.
TEST_F(AppTest, ClosingTheMainWindowClosesTheViewersAndEndsTheProgram) {
    TestApp app;
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "There are no clients in the database.")   // the viewer, on opening
        .ExpectMessageBox(IDOK, "You are now exiting Tovric.");
    QPointer<CSessionViewerFrame> viewer;
    // Stays true unless the hang limit fires.
    bool ended = true;
    // The test's own limit, which only a hang reaches: the loop is ended from here.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        ended = false;
        QCoreApplication::exit(1);
    });
    // Once the program runs: a session viewer, then the main window closes.
    QTimer driver;
    // Polls every 10 ms until start-up is done, then stops itself so the rest runs once.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!app.m_bStartupDone)
            return;
        driver.stop();
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_TRUE(frame->OnCommand(40042));   // "Open Archive Session..."
        // The viewer opened by the command is the visible top-level session viewer.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<CSessionViewerFrame*>(window); found && found->isVisible())
                viewer = found;
        ASSERT_TRUE(viewer);
        // The limit starts only now, so the time start-up takes does not count against it.
        limit.start(tovtest::kHangMs);
        frame->close();
    });
    driver.start(10);

    // Closing the main window has to end Run by itself, with status 0.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(ended) << "the program went on running after its main window closed";
    // The QPointer becomes null once the viewer is deleted.
    EXPECT_TRUE(viewer.isNull()) << "the viewer closed and went with the main window";
    EXPECT_TRUE(LockIsFree());
    EnableTestKeys(false);
}

}  // namespace
