#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

int main(int argc, char** argv) {
    auto folders = tovtest::InstallProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // A prompt that no test scripted fails that test instead of blocking or
    // passing unseen.
    tovtest::ScriptedPrompter unscripted;
    return RUN_ALL_TESTS();
}
