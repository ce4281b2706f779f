#include "app/shell/TovricApp.h"

#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "app/device/OstrandDevice.h"
#include "app/items/ItemDisplayModel.h"
#include "app/live/TraceItemTabForm.h"
#include "app/session/GraphDrawing.h"
#include "app/session/SessionModel.h"
#include "app/shell/DatabaseBackup.h"
#include "app/shell/FrameLinks.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SplashWnd.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WindowMessages.h"
#include "store/itemdlg/ItemStoreDialogs.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/AboutDlg.h"
#include "widgets/Wait.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr UINT kAppAboutCommand = 57664;
constexpr const char* kRegistryKey = "Quillmar\\Tovric 4.0";

// The program's title comes with the session model (SessionModel.cpp).
const StringResource kStrings[] = {
    {106, "Greetings from the programmer! I'm going to close the program since I have failed to locate the correct "
          "item database file."},
    {107, "Greetings from the programmer! I'm going to close the program since I have failed to locate the correct "
          "protocol database file."},
    {108, "Greetings from the programmer! I'm going to close the program since I have failed to locate the correct "
          "session database file."},
};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

CTovricApp* g_app = nullptr;

}  // namespace

// What the main frame and the encoder device ask of the program: the device's
// state for the battery pane, and what a probe button press steps.
class CEncoderLinks : public IEncoderStatus, public IProbeButtonTargets {
public:
    CEncoderLinks(CTovricApp& app, COstrandDevice& device) : m_app(app), m_device(device) {}

    bool IsOpen() const override { return m_device.IsOpen(); }
    bool IsMeasuring() const override { return m_device.IsTimerRunning(); }
    bool IsSearching() const override { return m_device.IsSearching(); }
    bool GetBatteryVolts(float* volts) override { return m_device.GetBatteryVolts(volts); }

    // In item testing the probe button steps the speed test; with nothing shown to
    // step to, the point steps instead.
    bool SpeedtestStep() override { return m_app.m_pItemModel && m_app.m_pItemModel->SpeedtestStep(); }
    bool OnProbeButton() override {
        if (!m_app.m_pProtocolModel)
            return false;
        m_app.m_pProtocolModel->OnProbeButton();
        return true;
    }

private:
    CTovricApp& m_app;
    COstrandDevice& m_device;
};

CTovricApp* GetTovricApp() { return g_app; }

CTovricApp::CTovricApp() {
    const char* testMessages = std::getenv("TOVRIC_TEST_MESSAGES");
    m_bTestMessages = testMessages != nullptr && std::string(testMessages) == "1";
    g_app = this;
}

CTovricApp::~CTovricApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

int CTovricApp::Run() {
    RepaintWhileDatabaseWaits();
    if (InitInstance()) {
        // The program ends with its main window, whatever other window may still be
        // open.
        connect(m_pMainFrame.get(), &CMainFrame::Closed, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    return ExitInstance();
}

bool CTovricApp::Fail(unsigned stringId) {
    CTestKeysOff keysOff;
    AfxMessageBox(stringId, MB_OK | MB_ICONERROR);
    m_nExitCode = 1;
    return false;
}

bool CTovricApp::CheckSingleInstance() {
    switch (m_hMutex.Acquire()) {
    case CInstanceLock::State::HeldElsewhere:
        // Another copy runs: bring it to the front, if it listens, and end quietly.
        SendMessageLines(kMainFrameClassName, {"activate"});
        return false;
    case CInstanceLock::State::Failed:
        // Nobody can tell whether another copy runs; run rather than refuse to.
        std::fprintf(stderr, "Tovric: cannot take the single-instance lock: %s\n", m_hMutex.ErrorText().c_str());
        return true;
    case CInstanceLock::State::Acquired:
        break;
    }
    m_pMessageServer = std::make_unique<CMessageServer>([this](const std::string& line) { OnInstanceMessage(line); });
    if (!m_pMessageServer->Listen(kMainFrameClassName))
        std::fprintf(stderr, "Tovric: a second start will not find this one: %s\n",
                     m_pMessageServer->ErrorText().c_str());
    return true;
}

bool CTovricApp::InitInstance() {
    m_nExitCode = 0;
    if (!CheckSingleInstance())
        return false;
    qApp->installEventFilter(this);
    m_bFilterInstalled = true;
    m_pSplash = std::make_unique<CMySplashWnd>(2500);

    AfxGetProfile().SetRegistryKey(kRegistryKey);
    AfxGetProfile().SetProfileName(LoadString(AFX_IDS_APP_TITLE));

    // The item database; an empty path is the one the ini file names. Its import
    // runs the item store's dialogs.
    InstallItemStoreDialogs();
    m_pItemModel = new CItemDisplayModel;
    if (!m_pItemModel->InitModel(std::string()))
        return Fail(106);
    m_pItemModel->WriteIniFile();

    m_pProtocolDatabase = new (std::nothrow) CProtocolDatabase;
    if (!m_pProtocolDatabase) {
        m_nExitCode = 1;
        return false;
    }
    if (!m_pProtocolDatabase->InitDatabase())
        return Fail(107);
    m_pProtocolDatabase->WriteIniFile();
    graphdraw::SetProtocolDatabase(m_pProtocolDatabase);
    // Null after "Out of memory.": every user checks it.
    m_pProtocolModel = CreateProtocolModel(m_pProtocolDatabase, 0);

    m_pSessionModel = new CSessionModel;
    CreateEncoderDevice();
    if (!m_pSessionModel->InitDatabase())
        return Fail(108);
    m_pSessionModel->WriteIniFile();
    m_pSessionModel->SetTestPointSource(m_pProtocolModel);

    m_pMainFrame = CreateMainFrame();
    if (!m_pMainFrame) {
        m_nExitCode = 1;
        return false;
    }
    m_pMainWindowLink = std::make_unique<CFrameMainWindow>(*m_pMainFrame);
    m_pSessionModel->SetMainWindow(m_pMainWindowLink.get());
    m_pFrameLinks =
        std::make_unique<CMainFrameLinks>(*m_pMainFrame, *m_pSessionModel, m_pProtocolModel, m_pItemModel,
                                          m_pOstrandDevice.get());
    ConnectEncoderDevice();
    m_pMainFrame->m_runBackup = [this] { return RunDatabaseBackup(); };
    m_pMainFrame->ConnectCommand(kAppAboutCommand, [this] { OnAppAbout(); });
    // The main window's view; in the frame before its panes are made, so that they
    // find the frame's routing slots.
    if (!m_pMainFrame->centralWidget()) {
        auto* view = new CTraceItemTabForm(*m_pSessionModel, MainViewPanes(m_pProtocolModel, m_pItemModel),
                                           m_pMainFrame.get());
        m_pMainFrame->setCentralWidget(view);
        if (!view->Create()) {
            m_nExitCode = 1;
            return false;
        }
        view->OnInitialUpdate();
    }
    m_pMainFrame->ActivateFrame();

    EnableTestKeys(true);
    m_bStartupDone = 1;

    m_pSessionModel->InitTestSession(0, 0);
    if (m_pProtocolModel)
        m_pProtocolModel->SelectProtocol(nullptr, 0);
    if (m_nClientId == 0)
        m_nClientId = static_cast<int>(AfxGetProfile().GetProfileInt("Settings", "LastClientId", 0));
    m_pSessionModel->SelectClient(nullptr, m_nClientId, 0);

    m_strHelpFilePath = ProgramHelpFile();
    if (m_pSplash)
        m_pSplash->Close();
    StartTraceOnceFound();
    // Every view learns the calibration mode the settings hold.
    m_pSessionModel->SetVollMode(nullptr, m_pSessionModel->m_bUseVollCal);
    return true;
}

void CTovricApp::StartTraceOnceFound() {
    if (!m_pOstrandDevice) {
        m_pSessionModel->StartTrace();
        return;
    }
    // The scan takes seconds where a serial port is silent; the window is usable
    // meanwhile, and the status bar says why nothing is measured yet.
    m_pMainFrame->SetMessageText(kLookingForEncoder);
    // The end waits while a question is on screen (an exit check's, a viewer's), so
    // that the open's errors and the trace it starts never come over it, and it is
    // never taken once the program is ending; a cancelled exit takes it then.
    m_pOstrandDevice->SetSearchEndHold([this] {
        return !m_pMainFrame || m_pMainFrame->IsEnding() || QApplication::activeModalWidget() != nullptr;
    });
    // The status bar says so for as long as the scan runs, not while its end waits
    // behind an exit check's questions.
    const auto scanned = [this] {
        if (m_pMainFrame)
            m_pMainFrame->SetMessageText(std::string());
    };
    const auto found = [this] {
        if (m_pSessionModel && !m_pOstrandDevice->IsTimerRunning())
            m_pSessionModel->StartTrace();
    };
    if (!m_pOstrandDevice->FindEncoder(found, scanned)) {
        scanned();   // open already: nothing to look for
        found();
    }
}

void CTovricApp::CreateEncoderDevice() {
    if (GetEncoderDevice())
        return;
    // Its first open waits for the main window (StartTraceOnceFound).
    m_pOstrandDevice = std::make_unique<COstrandDevice>(
        *m_pSessionModel, [this](IZRTLive2** live) { return CreateLiveObject(live); },
        COstrandDevice::FirstOpen::Search);
    SetTestMessageWindow(m_pOstrandDevice.get());
}

void CTovricApp::ConnectEncoderDevice() {
    if (!m_pOstrandDevice)
        return;
    m_pEncoderLinks = std::make_unique<CEncoderLinks>(*this, *m_pOstrandDevice);
    m_pMainFrame->SetEncoderStatus(m_pEncoderLinks.get());
    m_pOstrandDevice->SetProbeButtonTargets(m_pEncoderLinks.get());
}

void CTovricApp::OnAppAbout() {
    CTestKeysOff keysOff;
    CAboutDlg dialog(TOVRIC_PROGRAM_VERSION, m_pMainFrame.get());
    dialog.DoModal();
}

BackupOutcome CTovricApp::RunDatabaseBackup() {
    // The paths the databases use now: another item database may have been opened.
    CBackupSources sources;
    if (m_pItemModel)
        sources.item = m_pItemModel->m_strPath;
    if (m_pProtocolDatabase)
        sources.protocol = m_pProtocolDatabase->m_strPath;
    if (m_pSessionModel)
        sources.session = m_pSessionModel->m_strPath;
    CDatabaseBackupDialog dialog(std::move(sources));
    dialog.DoModal();
    switch (dialog.m_nOutcome) {
    case CDatabaseBackupDialog::kDone: return BackupOutcome::Done;
    case CDatabaseBackupDialog::kSkipped: return BackupOutcome::Skipped;
    default: return BackupOutcome::Failed;
    }
}

std::unique_ptr<CMainFrame> CTovricApp::CreateMainFrame() {
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->Create())
        return nullptr;
    return frame;
}

int CTovricApp::ExitInstance() {
    m_bStartupDone = 0;
    if (m_bFilterInstalled) {
        qApp->removeEventFilter(this);
        m_bFilterInstalled = false;
    }
    m_pSplash.reset();
    // The main window goes first: it observes the models; then what connects it to
    // them.
    m_pMainFrame.reset();
    m_pFrameLinks.reset();
    if (m_pSessionModel)
        m_pSessionModel->SetMainWindow(nullptr);
    m_pMainWindowLink.reset();
    if (m_pItemModel) {
        m_pItemModel->CloseDatabase(true);
        delete std::exchange(m_pItemModel, nullptr);
    }
    if (m_pProtocolDatabase) {
        m_pProtocolDatabase->CloseDatabase(true);
        // Writes the protocol settings.
        if (m_pSessionModel)
            m_pSessionModel->SetTestPointSource(nullptr);
        if (m_pProtocolModel) {
            DeleteProtocolModel(0);
            m_pProtocolModel = nullptr;
        }
        graphdraw::SetProtocolDatabase(nullptr);
        delete std::exchange(m_pProtocolDatabase, nullptr);
    }
    // The device stops measuring and lets go of the session model.
    m_pOstrandDevice.reset();
    m_pEncoderLinks.reset();
    // Writes the session settings.
    delete std::exchange(m_pSessionModel, nullptr);
    // The socket before the lock: once the lock is free, a new copy may make a
    // socket of the same name, which closing this server must not remove.
    m_pMessageServer.reset();
    m_hMutex.Release();
    return m_nExitCode;
}

bool CTovricApp::eventFilter(QObject* watched, QEvent* event) { return PreTranslateMessage(watched, event); }

bool CTovricApp::PreTranslateMessage(QObject* receiver, QEvent* event) {
    if (!m_bStartupDone || !AreTestKeysEnabled() || !m_pSessionModel)
        return false;
    // Only events of the program's windows count, as messages do. Qt's own
    // bookkeeping (an object made on the first key press) is none, nor is the
    // question Qt asks the focused window before a key press, whether it takes the
    // key as a shortcut: both would switch the keys off before the key is looked at.
    if (!receiver || !(receiver->isWidgetType() || receiver->isWindowType()) ||
        event->type() == QEvent::ShortcutOverride)
        return false;
    // Without a test mode the keys switch themselves off until the main frame is
    // activated again; this event is still looked at.
    const int testMode = m_pSessionModel->m_nTestMode;
    EnableTestKeys((testMode & (kPointTestMode | kItemTestMode)) != 0);
    if (event->type() != QEvent::KeyPress)
        return false;
    // A modal window or an open menu owns the keyboard, even one shown without
    // switching the keys off: Space must reach a message box's button.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const TestKeyAction action = FindTestKeyAction(static_cast<const QKeyEvent&>(*event), testMode);
    if (action.operation == TestKeyOperation::None)
        return false;
    RunTestKeyOperation(action);
    return true;
}

void CTovricApp::RunTestKeyOperation(const TestKeyAction& action) {
    switch (action.operation) {
    case TestKeyOperation::TurnOnItemTest:
        m_pSessionModel->TurnOnItemTest(nullptr);
        break;
    // Without a protocol model the point keys are taken all the same.
    case TestKeyOperation::StepPointBack:
    case TestKeyOperation::StepPointForward:
        if (m_pProtocolModel)
            m_pProtocolModel->StepPoint(action.operation == TestKeyOperation::StepPointBack);
        break;
    case TestKeyOperation::ToggleMeridianWalk:
        if (m_pProtocolModel)
            m_pProtocolModel->ToggleMeridianWalk();
        break;
    case TestKeyOperation::ToggleItemLink:
        if (m_pProtocolModel)
            m_pProtocolModel->ToggleItemLink();
        break;
    case TestKeyOperation::SpeedtestAdvance:
        if (m_pItemModel)
            m_pItemModel->SpeedtestAdvance();
        break;
    case TestKeyOperation::SpeedtestRetreat:
        if (m_pItemModel)
            m_pItemModel->SpeedtestRetreat();
        break;
    case TestKeyOperation::CycleSpeedtestModeForward:
        if (m_pItemModel)
            m_pItemModel->CycleSpeedtestMode(false);
        break;
    case TestKeyOperation::CycleSpeedtestModeBackward:
        if (m_pItemModel)
            m_pItemModel->CycleSpeedtestMode(true);
        break;
    case TestKeyOperation::OpenSelectedFolder:
        if (m_pItemModel)
            m_pItemModel->OpenSelectedFolder();
        break;
    case TestKeyOperation::SelectAllDisplayItems:
        if (m_pItemModel)
            m_pItemModel->SelectAllDisplayItems();
        break;
    case TestKeyOperation::DeselectAll:
        if (m_pItemModel)
            m_pItemModel->DeselectAll();
        break;
    case TestKeyOperation::ToggleHideSelections:
        if (m_pItemModel)
            m_pItemModel->ToggleHideSelections();
        break;
    case TestKeyOperation::ResetSpeedTest:
        if (m_pItemModel)
            m_pItemModel->ResetSpeedTest();
        break;
    case TestKeyOperation::CopyItemsToHoldTray:
        if (m_pItemModel)
            m_pItemModel->CopyItemsToHoldTray(action.trayPosition, true);
        break;
    case TestKeyOperation::ShowSingleItemWindow:
        if (m_pItemModel)
            m_pItemModel->ShowSingleItemWindow();
        break;
    case TestKeyOperation::TransmitSelectedItems:
        if (m_pItemModel)
            m_pItemModel->TransmitSelectedItems();
        break;
    case TestKeyOperation::AddSelectedItemsToFavorites:
        if (m_pItemModel)
            m_pItemModel->AddSelectedItemsToFavorites(m_pMainFrame.get());
        break;
    default:
        break;
    }
}

void CTovricApp::OnInstanceMessage(const std::string& line) {
    if (line == "activate") {
        ActivateMainWindow();
        return;
    }
    const std::string::size_type blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    long number = 0;
    bool hasNumber = false;
    if (blank != std::string::npos) {
        // A test sample is a raw reading, which may be below zero (an idle probe).
        const NumberSign sign = verb == "test-sample" ? NumberSign::Signed : NumberSign::Unsigned;
        if (const std::optional<long> parsed = ParseMessageNumber(std::string_view(line).substr(blank + 1), sign)) {
            number = *parsed;
            hasNumber = true;
        }
    }
    QObject* receiver = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (verb == "select-protocol" && hasNumber) {
        receiver = m_pMainFrame.get();
        message = TovricSelectProtocolMsg;
        lParam = static_cast<LPARAM>(number);
    } else if ((verb == "test-sample" && hasNumber) || line == "test-switch") {
        if (!m_bTestMessages) {
            qCDebug(lcIpc) << "ignored" << line.c_str() << "(TOVRIC_TEST_MESSAGES is not 1)";
            return;
        }
        receiver = m_pTestMessageWindow;
        message = line == "test-switch" ? TovricTestSwitchMsg : TovricTestSampleMsg;
        // The word carries the number's bits, as a posted int does.
        wParam = static_cast<WPARAM>(number);
    } else {
        qCDebug(lcIpc) << "dropped" << line.c_str();
        return;
    }
    if (!receiver) {
        qCDebug(lcIpc) << "no window takes" << line.c_str();
        return;
    }
    PostMessage(receiver, message, wParam, lParam);
    qCDebug(lcIpc) << "posted" << line.c_str();
}

void CTovricApp::ActivateMainWindow() {
    if (m_pMainFrame) {
        m_pMainFrame->setWindowState((m_pMainFrame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_pMainFrame->ActivateFrame();
        m_pMainFrame->raise();
        m_pMainFrame->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
