// CTovricApp: the main program's application object. It makes sure one copy of the
// program runs for the user, opens the three databases by creating the program-wide
// models, creates the main window and connects it to the models (FrameLinks.h),
// starts a new unsaved session with the start-up client, starts measuring and
// announces the Voll calibration mode; at the end it closes the databases and
// deletes the models in a fixed order. It is the program's composition root: the
// models, the encoder device and the views get what they need of each other from
// it and from FrameLinks.h; only the shell itself asks for it (GetTovricApp).
//
// Contract:
//  - One copy per user: the first start holds the instance lock "Tovric_Mutex" and
//    listens for messages on the socket "TovricMainFrame" (platform/ipc). A second
//    start sends "activate" there and ends with status 0; the first restores its
//    main window and brings it and its active modal window to the front.
//  - Messages from other programs of the user, one per line: "activate",
//    "select-protocol <id>" (posted to the main frame as TovricSelectProtocolMsg,
//    lParam the id), "test-sample <n>" and "test-switch" (posted as
//    TovricTestSampleMsg with wParam n, a signed int, and TovricTestSwitchMsg to the
//    test message window). The test messages count only when the program was
//    started with TOVRIC_TEST_MESSAGES=1: otherwise any process of the user could
//    feed readings into a client's traces. Numbers parse strictly; anything else is
//    dropped.
//  - A start-up that cannot open the item, protocol or session database shows the
//    string 106, 107 or 108 and ends with a non-zero status through ExitInstance,
//    which releases what was made, the lock included.
//  - The test keys (TestKeys.h) act through PreTranslateMessage, an event filter on
//    the whole program, from the end of start-up on.
//  - The encoder device object: made right after the session model unless some
//    other encoder device is registered already; it takes the test messages, feeds
//    the frame's battery pane and steps the protocol on a probe button press. It
//    goes in ExitInstance, before the session model.
//  - The main frame's exit check backs up through the backup dialog
//    (DatabaseBackup.h) on the paths the three databases use at that moment; About
//    (57664) opens the about box (widgets/AboutDlg.h) with the test keys off.
//  - Start-up ends with the main window usable whatever ports the machine has: the
//    encoder device looks for its encoder off the user-interface thread once the
//    window is shown, the status bar saying kLookingForEncoder meanwhile, and the
//    automatic trace starts when it is done (at once with another encoder device).
#pragma once

#include "anatomy/TestKeys.h"
#include "app/device/ZRTLiveAdapter.h"
#include "platform/ipc/InstanceLock.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

enum class BackupOutcome;
class CEncoderLinks;
class CFrameMainWindow;
class CItemDisplayModel;
class CMainFrame;
class CMainFrameLinks;
class COstrandDevice;
class CMessageServer;
class CMySplashWnd;
class CProtocolDatabase;
class CProtocolModel;
class CSessionModel;
class QEvent;

// The main program's version text (its file version and the about box's).
#define TOVRIC_PROGRAM_VERSION "4.97.00"

// The main window's status bar while the encoder is looked for at start-up.
inline constexpr const char* kLookingForEncoder = "Looking for an encoder...";

class CTovricApp : public QObject {
    Q_OBJECT
public:
    CTovricApp();
    ~CTovricApp() override;
    CTovricApp(const CTovricApp&) = delete;
    CTovricApp& operator=(const CTovricApp&) = delete;

    // InitInstance; when it succeeds the event loop until the main window closes;
    // then ExitInstance. The program's exit status.
    int Run();
    // False ends the program (run ExitInstance then).
    virtual bool InitInstance();
    // True when the event was a test key and has been acted on.
    virtual bool PreTranslateMessage(QObject* receiver, QEvent* event);
    // Releases whatever exists, in order; the exit status: 0, or 1 after a failed
    // start-up of the first copy.
    virtual int ExitInstance();

    // One message from another program (see above).
    void OnInstanceMessage(const std::string& line);
    // Restores the main window, brings it to the front, then the active modal window.
    void ActivateMainWindow();
    // The window that receives the test messages (the encoder device object's);
    // without one they go nowhere.
    void SetTestMessageWindow(QObject* window) { m_pTestMessageWindow = window; }
    CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    // The encoder device object the application made; null when it made none.
    COstrandDevice* GetOstrandDevice() const { return m_pOstrandDevice.get(); }

    CItemDisplayModel* m_pItemModel = nullptr;
    CProtocolModel* m_pProtocolModel = nullptr;   // stays null until the program has protocol models
    CSessionModel* m_pSessionModel = nullptr;
    CProtocolDatabase* m_pProtocolDatabase = nullptr;
    int m_bStartupDone = 0;
    CInstanceLock m_hMutex{"Tovric_Mutex"};
    int m_nClientId = 0;
    std::string m_strHelpFilePath;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void RunTestKeyOperation(const TestKeyAction& action);
    // The main window as the main window's document template makes it.
    virtual std::unique_ptr<CMainFrame> CreateMainFrame();
    // The about box (57664), with the test keys off around it.
    void OnAppAbout();
    // The backup dialog of the exit check, on the databases' paths of the moment.
    virtual BackupOutcome RunDatabaseBackup();
    // Makes the live object of the encoder server for the encoder device object;
    // tests hand in a fake server here.
    virtual HRESULT CreateLiveObject(IZRTLive2** live) { return ZRTLiveAdapter::CreateLiveObject(live); }

private:
    bool CheckSingleInstance();
    // Shows string `stringId` with an error icon and makes the exit status 1.
    bool Fail(unsigned stringId);
    // Makes the encoder device object when no encoder device is registered.
    void CreateEncoderDevice();
    // Gives the main frame and the device what each asks of the other.
    void ConnectEncoderDevice();
    // Switches the automatic trace on, once the encoder device has looked for its
    // encoder.
    void StartTraceOnceFound();

    int m_nExitCode = 0;
    bool m_bTestMessages = false;
    bool m_bFilterInstalled = false;
    std::unique_ptr<CMessageServer> m_pMessageServer;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<CMainFrameLinks> m_pFrameLinks;
    std::unique_ptr<CFrameMainWindow> m_pMainWindowLink;
    std::unique_ptr<CMySplashWnd> m_pSplash;
    std::unique_ptr<CEncoderLinks> m_pEncoderLinks;
    std::unique_ptr<COstrandDevice> m_pOstrandDevice;
    QPointer<QObject> m_pTestMessageWindow;
};

// The application object of the process; null before it is made and after it goes.
CTovricApp* GetTovricApp();
