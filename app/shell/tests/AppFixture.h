// What the application object tests share: the three databases made from the
// shipped schemas, and an application object that records what start-up announces
// to the session model's observers and which test keys it ran, with a fake encoder
// server behind its encoder device object.
#pragma once

#include "app/device/tests/FakeLiveServer.h"
#include "app/session/tests/SessionModelFixture.h"
#include "app/shell/TovricApp.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <memory>
#include <string>
#include <vector>

namespace apptest {

// item.mdb, protocol.mdb and session.mdb in `folder` (with a trailing "/").
void MakeDatabases(const std::string& folder);

class TestApp : public CTovricApp {
public:
    // Attached to the session model when the main frame is made, so it hears every
    // announcement of the rest of start-up.
    RecordingObserver sessionObserver;
    std::vector<TestKeyAction> ran;
    // The exit check's backup: skipped without its dialog unless a test asks for the
    // real one.
    bool realBackup = false;
    // The encoder server the device finds: one encoder that answers.
    devicetest::FakeLiveServer& LiveServer() { return *m_pLiveServer; }

protected:
    std::unique_ptr<CMainFrame> CreateMainFrame() override;
    HRESULT CreateLiveObject(IZRTLive2** live) override;
    BackupOutcome RunDatabaseBackup() override;
    // Records, then runs the operation.
    void RunTestKeyOperation(const TestKeyAction& action) override;

private:
    struct ReleaseServer {
        void operator()(devicetest::FakeLiveServer* server) const { server->Release(); }
    };
    std::unique_ptr<devicetest::FakeLiveServer, ReleaseServer> m_pLiveServer{new devicetest::FakeLiveServer};
};

// Runs the event loop until the application's encoder device has ended its search
// for the encoder (a bound only a hang reaches); at once without such a device.
void WaitForEncoderSearch(const CTovricApp& app);

// A test with the three databases in its application folder.
class AppTest : public tovtest::TovricTest {
protected:
    void SetUp() override;
};

}  // namespace apptest
