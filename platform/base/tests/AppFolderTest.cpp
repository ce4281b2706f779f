#include "platform/base/AppFolder.h"

#include "testing/TestEnvironment.h"

#include <cstdlib>

namespace {

TEST(ApplicationFolder, CutsTheModulePathAtItsLastSlash) {
    struct Case { const char* path; const char* folder; } const cases[] = {
        {"/App/x", "/App/"},
        {"/opt/tovric/bin/Tovric", "/opt/tovric/bin/"},
        {"/Tovric", "/"},
        {"Tovric", "Tovric/"},
        {"", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationFolderFromModulePath(c.path), c.folder) << c.path;
}

class ApplicationFolderEnv : public tovtest::TovricTest {};

TEST_F(ApplicationFolderEnv, EnvironmentOverridesTheExecutableFolder) {
    EXPECT_EQ(GetApplicationFolder(), AppFolder());
    setenv("TOVRIC_APP_FOLDER", "/data/tovric", 1);
    EXPECT_EQ(GetApplicationFolder(), "/data/tovric/");
    EXPECT_EQ(GetIniFilePath(), "/data/tovric/Tovric.ini");
}

TEST_F(ApplicationFolderEnv, WithoutOverrideItIsTheTestProgramsFolder) {
    unsetenv("TOVRIC_APP_FOLDER");
    const std::string folder = GetApplicationFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.find("/tests/"), std::string::npos) << folder;
}

}  // namespace
