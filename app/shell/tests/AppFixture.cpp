/*
 * Implements the test application object's overrides, each recording or replacing one step before,
 * or instead of, the real CTovricApp step, and the fixture's SetUp, which makes the three
 * databases in the application folder. CreateMainFrame attaches the recording observer while the
 * session model exists but the frame does not yet, so every later start-up announcement reaches
 * it.
 */
#include "app/shell/tests/AppFixture.h"

#include "app/device/OstrandDevice.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"

#include <QCoreApplication>

namespace apptest {

void MakeDatabases(const std::string& folder) {
    tovtest::MakeDatabase(folder + "item.mdb", tovtest::DatabaseKind::Item);
    tovtest::MakeDatabase(folder + "protocol.mdb", tovtest::DatabaseKind::Protocol);
    tovtest::MakeDatabase(folder + "session.mdb", tovtest::DatabaseKind::Session);
}

std::unique_ptr<CMainFrame> TestApp::CreateMainFrame() {
    m_pSessionModel->AttachObserver(&sessionObserver);
    return CTovricApp::CreateMainFrame();
}

BackupOutcome TestApp::RunDatabaseBackup() {
    return realBackup ? CTovricApp::RunDatabaseBackup() : BackupOutcome::Skipped;
}

// The caller gets a reference of its own; the fixture's reference, taken when it is made, is
// released by ReleaseServer.
HRESULT TestApp::CreateLiveObject(IZRTLive2** live) {
    m_pLiveServer->AddRef();
    *live = m_pLiveServer.get();
    return S_OK;
}

void TestApp::RunTestKeyOperation(const TestKeyAction& action) {
    ran.push_back(action);
    CTovricApp::RunTestKeyOperation(action);
}

void WaitForEncoderSearch(const CTovricApp& app) {
    tovtest::WaitUntil([&] { return !app.GetOstrandDevice() || !app.GetOstrandDevice()->IsSearching(); });
}

void AppTest::SetUp() {
    tovtest::TovricTest::SetUp();
    MakeDatabases(AppFolder());
}

}  // namespace apptest
