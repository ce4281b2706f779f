// Test main for widget tests: Qt on the offscreen platform, no display needed.
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QApplication>

int main(int argc, char** argv) {
    auto folders = tovtest::InstallProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A prompt that no test scripted fails that test instead of opening a real
    // dialog and waiting for a person.
    tovtest::ScriptedPrompter unscripted;
    // So does a modal dialog that no test scripted: it is named and closed, never
    // waited for.
    tovtest::InstallModalGuard();
    return RUN_ALL_TESTS();
}
