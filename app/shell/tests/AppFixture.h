// What the application object tests share: the three databases made from the
// shipped schemas, and an application object that records what start-up announces
// to the session model's observers and which test keys it ran.
#pragma once

#include "app/measure/tests/SessionModelFixture.h"
#include "app/shell/TovricApp.h"
#include "testing/TestEnvironment.h"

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

protected:
    std::unique_ptr<CMainFrame> CreateMainFrame() override;
    // Records, then runs the operation.
    void RunTestKeyOperation(const TestKeyAction& action) override;
};

// A test with the three databases in its application folder.
class AppTest : public tovtest::TovricTest {
protected:
    void SetUp() override;
};

}  // namespace apptest
