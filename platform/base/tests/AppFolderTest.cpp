/*
 * Checks how the program finds its program and data folders and fills the data folder on a first
 * start. ProgramFolderFromModulePath is checked on bare strings. The fixture ships fake default
 * databases into the program folder, then drives GetApplicationFolder (steered by
 * TOVRIC_APP_FOLDER and XDG_DATA_HOME) and EnsureApplicationFolder, which returns the problems it
 * met as sentences. The tests pin down several rules. Existing files are never replaced, made
 * folders and copies are private to the user, one failure is reported while the rest still goes
 * ahead, stale temporary copies are swept, and concurrent starts leave whole files.
 */
#include "platform/base/AppFolder.h"

#include "testing/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each case pairs a module path with the folder expected: everything up to and including the last
// slash. A path without a slash is taken whole with a slash added, and an empty path gives the
// root.
TEST(ProgramFolder, CutsTheModulePathAtItsLastSlash) {
    struct Case { const char* path; const char* folder; } const cases[] = {
        {"/App/x", "/App/"},
        {"/opt/tovric/bin/Tovric", "/opt/tovric/bin/"},
        {"/Tovric", "/"},
        {"Tovric", "Tovric/"},
        {"", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramFolderFromModulePath(c.path), c.folder) << c.path;
}

// Fixture on the shared test environment, whose folder accessors the tests arrange files in; the
// helpers build the expected contents, listings and modes.
class ApplicationFolderTest : public tovtest::TovricTest {
protected:
    // Where the first start puts the user's data when no folder is named.
    std::string DefaultFolder() const { return DataFolder() + "/Tovric/"; }

    // The default databases as the build makes them in the program folder.
    void ShipDefaults(const std::string& edition) {
        // Each file's contents name the file and the edition, so a later read shows which file and
        // which shipping round a copy came from.
        for (const char* name : kDefaultDatabases)
            tovtest::WriteFile(ProgramFile(name), Shipped(name, edition));
    }
    static std::string Shipped(const std::string& name, const std::string& edition) {
        return "SQLite format 3 " + name + " " + edition + std::string(4096, '\x01');
    }

    // Sorted file names directly inside a folder. A missing folder, or a file in its place, gives
    // an empty list through the error code instead of throwing, and the failure cases rely on
    // that.
    static std::vector<std::string> Listing(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The expected listing of a fully filled data folder, sorted to match Listing.
    static std::vector<std::string> AllDefaults() { return {"item.mdb", "protocol.mdb", "session.mdb"}; }

    // Permission bits of the path itself (lstat does not follow a link), or 0 when nothing is
    // there, so a missing folder fails the 0700 checks.
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
    }
};

// The fixture's environment fixes both folders. A named folder that does not exist then becomes
// the application folder with a trailing slash, and asking for it neither creates it nor copies
// the shipped defaults anywhere.
TEST_F(ApplicationFolderTest, TheEnvironmentNamesBothFoldersAndANamedFolderIsUsedAsItStands) {
    EXPECT_EQ(GetApplicationFolder(), AppFolder());
    EXPECT_EQ(GetProgramFolder(), ProgramFolder());
    ShipDefaults("1");

    setenv("TOVRIC_APP_FOLDER", (Root() + "/elsewhere").c_str(), 1);
    EXPECT_EQ(GetApplicationFolder(), Root() + "/elsewhere/");
    EXPECT_EQ(GetIniFilePath(), Root() + "/elsewhere/Tovric.ini");
    EXPECT_FALSE(fs::exists(Root() + "/elsewhere"));
    EXPECT_TRUE(Listing(AppFolder()).empty());
    EXPECT_TRUE(Listing(DataFolder()).empty());
}

// A folder named for the data that is there and empty is a first start like the
// default folder's: the defaults are copied into it. One that holds anything is
// the user's as it stands, and nothing in it is replaced or added.
TEST_F(ApplicationFolderTest, AnEmptyNamedFolderGetsTheDefaultsAndAFolderInUseIsLeftAsItStands) {
    ShipDefaults("1");
    const std::string empty = Root() + "/empty/";
    const std::string inUse = Root() + "/in-use/";
    fs::create_directories(empty);
    fs::create_directories(inUse);
    tovtest::WriteFile(inUse + "Tovric.ini", "[Settings]\n");
    tovtest::WriteFile(inUse + "session.mdb", "the user's");

    setenv("TOVRIC_APP_FOLDER", empty.c_str(), 1);
    EXPECT_EQ(GetApplicationFolder(), empty);
    // The empty folder now holds exactly the three defaults, each byte for byte as shipped.
    EXPECT_EQ(Listing(empty), AllDefaults());
    for (const char* name : kDefaultDatabases)
        EXPECT_EQ(tovtest::ReadFile(empty + name), Shipped(name, "1")) << name;

    // Switching to the folder in use must add no defaults beside the settings file and must keep
    // the user's session database.
    setenv("TOVRIC_APP_FOLDER", inUse.c_str(), 1);
    EXPECT_EQ(GetApplicationFolder(), inUse);
    EXPECT_EQ(Listing(inUse), (std::vector<std::string>{"Tovric.ini", "session.mdb"}));
    EXPECT_EQ(tovtest::ReadFile(inUse + "session.mdb"), "the user's");
}

TEST_F(ApplicationFolderTest, WithoutOverrideTheProgramFolderIsTheRunningProgramsFolder) {
    // With no override the folder comes from the running test binary's own path, which the test
    // expects to contain /tests/.
    unsetenv("TOVRIC_PROGRAM_FOLDER");
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.find("/tests/"), std::string::npos) << folder;
}

TEST_F(ApplicationFolderTest, WithoutANamedFolderTheDataFolderFollowsTheXdgRules) {
    ShipDefaults("1");
    const std::string inHome = HomeFolder() + "/.local/share/Tovric/";
    const std::string inDataHome = Root() + "/xdg/Tovric/";
    // An empty TOVRIC_APP_FOLDER counts as unset. An empty or relative XDG_DATA_HOME falls back to
    // .local/share under the home folder, and a trailing slash on the data home changes nothing.
    struct Case {
        const char* appFolder;   // nullptr: unset
        std::optional<std::string> dataHome;
        std::string folder;
    } const cases[] = {
        {nullptr, std::nullopt, inHome},
        {"", std::nullopt, inHome},
        {nullptr, "", inHome},
        {nullptr, "relative/data", inHome},   // not absolute: ignored
        {nullptr, Root() + "/xdg", inDataHome},
        {nullptr, Root() + "/xdg/", inDataHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appFolder ? "TOVRIC_APP_FOLDER empty, " : "") + "XDG_DATA_HOME " +
                     (c.dataHome ? "\"" + *c.dataHome + "\"" : "unset"));
        if (c.appFolder)
            setenv("TOVRIC_APP_FOLDER", c.appFolder, 1);
        else
            unsetenv("TOVRIC_APP_FOLDER");
        if (c.dataHome)
            setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(GetApplicationFolder(), c.folder);
        EXPECT_EQ(GetIniFilePath(), c.folder + "Tovric.ini");
        EXPECT_EQ(Listing(c.folder), AllDefaults());
        // Every data folder chosen is created with mode 0700 and receives all defaults.
        EXPECT_EQ(Mode(c.folder), 0700u);
    }
    EXPECT_EQ(Mode(Root() + "/xdg"), 0700u);   // every folder made is the user's alone
    EXPECT_EQ(Mode(HomeFolder() + "/.local"), 0700u);
}

TEST_F(ApplicationFolderTest, FirstStartCopiesTheDefaultsAndTheyNeverFollowTheProgramFolder) {
    unsetenv("TOVRIC_APP_FOLDER");
    ShipDefaults("1");
    for (const char* name : kDefaultDatabases)
        fs::permissions(ProgramFile(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(Listing(DataFolder()).empty());

    ASSERT_EQ(GetApplicationFolder(), DefaultFolder());
    EXPECT_EQ(Mode(DefaultFolder()), 0700u);
    EXPECT_EQ(Listing(DefaultFolder()), AllDefaults());
    for (const char* name : kDefaultDatabases) {
        EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + name), Shipped(name, "1")) << name;
        EXPECT_EQ(Mode(DefaultFolder() + name), 0600u) << name;   // the user's copy is writable
    }

    // The build regenerates the defaults, writing into the same files.
    for (const char* name : kDefaultDatabases) {
        // Owner write is added back first, because the shipped files were left read-only above.
        fs::permissions(ProgramFile(name), fs::perms::owner_write, fs::perm_options::add);
        tovtest::WriteFile(ProgramFile(name), Shipped(name, "2"));
        ASSERT_EQ(tovtest::ReadFile(ProgramFile(name)), Shipped(name, "2"));
    }
    // This process again, and the next start.
    EXPECT_EQ(GetApplicationFolder(), DefaultFolder());
    // A direct call with the regenerated files reports no problems and, as the checks below show,
    // leaves the edition-1 copies untouched.
    EXPECT_EQ(EnsureApplicationFolder(DefaultFolder(), ProgramFolder()), std::vector<std::string>{});

    EXPECT_EQ(Listing(DefaultFolder()), AllDefaults());
    for (const char* name : kDefaultDatabases)
        EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + name), Shipped(name, "1")) << name;
}

TEST_F(ApplicationFolderTest, WhatHasADefaultDatabasesNameIsNeverReplaced) {
    ShipDefaults("1");
    fs::create_directories(DefaultFolder());
    tovtest::WriteFile(DefaultFolder() + "session.mdb", "a practice's clients");
    fs::create_symlink(Root() + "/moved/protocol.mdb", DefaultFolder() + "protocol.mdb");   // broken link

    // An existing file and a dangling link under default names both count as present. Neither is
    // replaced, the link is not followed to create its target, and only the absent item.mdb is
    // copied.
    EXPECT_EQ(EnsureApplicationFolder(DefaultFolder(), ProgramFolder()), std::vector<std::string>{});
    EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + "session.mdb"), "a practice's clients");
    EXPECT_TRUE(fs::is_symlink(DefaultFolder() + "protocol.mdb"));
    EXPECT_FALSE(fs::exists(Root() + "/moved"));
    EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + "item.mdb"), Shipped("item.mdb", "1"));
    EXPECT_EQ(Listing(DefaultFolder()), AllDefaults());
}

TEST_F(ApplicationFolderTest, WhatCannotBeDoneIsSaidAndTheRestIsDone) {
    // Each case starts from fresh folders, breaks one thing, and expects exactly one problem plus
    // the listing of the defaults that could still be copied.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string()> problem;
        std::vector<std::string> listing;
    } const cases[] = {
        {"a default database missing from the program folder",
         [&] { fs::remove(ProgramFile("protocol.mdb")); },
         [&] {
             return "The default database " + ProgramFile("protocol.mdb") + " is missing; " + DefaultFolder() +
                    "protocol.mdb was not made.";
         },
         {"item.mdb", "session.mdb"}},
        {"a folder in place of a default database",
         [&] {
             fs::remove(ProgramFile("item.mdb"));
             fs::create_directory(ProgramFile("item.mdb"));
         },
         [&] { return "Cannot copy the default database " + ProgramFile("item.mdb") + " to " + DefaultFolder() + "item.mdb: "; },
         {"protocol.mdb", "session.mdb"}},
        {"a file in place of the application folder",
         [&] { tovtest::WriteFile(DataFolder() + "/Tovric", "x"); },
         [&] { return "Cannot create the application folder " + DefaultFolder() + ": Not a directory"; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ProgramFolder());
        fs::remove_all(DataFolder());
        fs::create_directories(ProgramFolder());
        fs::create_directories(DataFolder());
        ShipDefaults("1");
        // The third case leaves a file where the application folder should be, so making the
        // folder fails with the system's not-a-directory text and the listing stays empty.
        c.arrange();
        const std::vector<std::string> problems = EnsureApplicationFolder(DefaultFolder(), ProgramFolder());
        ASSERT_EQ(problems.size(), 1u);
        // Only the problem's opening characters are compared, so a copy failure may end in
        // whatever text the system gives for its error.
        EXPECT_EQ(problems[0].substr(0, c.problem().size()), c.problem());
        EXPECT_EQ(Listing(DefaultFolder()), c.listing);   // nothing half-made is left behind
    }
}

TEST_F(ApplicationFolderTest, AMissingDefaultIsReportedOnTheFirstStart) {
    unsetenv("TOVRIC_APP_FOLDER");
    // Only session.mdb is shipped, so the first start must report the other two as missing and
    // still copy the one that exists.
    tovtest::WriteFile(ProgramFile("session.mdb"), "s");
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetApplicationFolder(), DefaultFolder());
    const std::string said = testing::internal::GetCapturedStderr();
    // Each problem goes to standard error on its own line, behind the program's name; the expected
    // text also fixes the order, protocol.mdb before item.mdb.
    EXPECT_EQ(said, "Tovric: The default database " + ProgramFile("protocol.mdb") + " is missing; " + DefaultFolder() +
                        "protocol.mdb was not made.\n" + "Tovric: The default database " + ProgramFile("item.mdb") +
                        " is missing; " + DefaultFolder() + "item.mdb was not made.\n");
    EXPECT_EQ(Listing(DefaultFolder()), std::vector<std::string>{"session.mdb"});
}

TEST_F(ApplicationFolderTest, CopiesLeftBehindByAKilledStartGoAndCopiesInProgressStay) {
    ShipDefaults("1");
    fs::create_directories(DefaultFolder());
    // A child that exits at once and is reaped gives a process id that no longer runs, standing
    // for copies whose writer has ended.
    const pid_t ended = tovtest::ForkChild([] { return 0; });
    ASSERT_EQ(tovtest::WaitChild(ended), 0);
    const std::string live = std::to_string(::getpid());
    const std::string gone = std::to_string(ended);
    // Temporary copies are named with a dot, a default database name, an optional writer pid and a
    // six-character suffix. Such a copy is removed when its writer has ended or when it is two
    // minutes old here; a fresh one with a live pid or no pid stays. Names off that pattern stay
    // at any age.
    struct Case {
        std::string name;
        int minutesOld;
        bool removed;
    } const cases[] = {
        {".session.mdb." + gone + ".a1B2c3", 0, true},      // its program has ended
        {".item.mdb." + live + ".Zz09aa", 0, false},        // a copy being written now
        {".item.mdb." + live + ".Zz09ab", 2, true},         // nobody writes it any more
        {".protocol.mdb.Qw3rty", 2, true},                  // made without a pid
        {".protocol.mdb.Qw3rtz", 0, false},
        {".session.mdb." + gone + ".a1B2", 2, false},       // not a name copies are made under
        {".session.mdb.bak", 2, false},
        {".notes.mdb." + gone + ".a1B2c3", 2, false},       // not a default database
        {"session.mdb." + gone + ".a1B2c3", 2, false},
    };
    // Sets each file's modification time that many minutes back, the age that separates the kept
    // cases from the removed ones.
    const auto old = [](int minutes) { return fs::file_time_type::clock::now() - std::chrono::minutes(minutes); };
    for (const Case& c : cases) {
        tovtest::WriteFile(DefaultFolder() + c.name, "half a database");
        fs::last_write_time(DefaultFolder() + c.name, old(c.minutesOld));
    }
    // Neither a folder nor a link under such a name is touched.
    fs::create_directory(DefaultFolder() + ".session.mdb." + gone + ".Folder");
    fs::create_symlink(DefaultFolder() + "item.mdb", DefaultFolder() + ".item.mdb." + gone + ".LinkAa");

    // The sweep reports no problems and leaves every real default as shipped.
    EXPECT_EQ(EnsureApplicationFolder(DefaultFolder(), ProgramFolder()), std::vector<std::string>{});
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(DefaultFolder() + c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(DefaultFolder() + ".session.mdb." + gone + ".Folder"));
    EXPECT_TRUE(fs::is_symlink(DefaultFolder() + ".item.mdb." + gone + ".LinkAa"));
    for (const char* name : kDefaultDatabases)
        EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + name), Shipped(name, "1")) << name;
}

TEST_F(ApplicationFolderTest, ProgramsStartingAtOnceAllFindWholeFiles) {
    for (const char* name : kDefaultDatabases)
        tovtest::WriteFile(ProgramFile(name), std::string(1u << 20, name[0]));
    std::vector<pid_t> children;
    // Four processes fill the same empty folder at once; each exits with its problem count, so any
    // reported failure shows as a nonzero status.
    for (int i = 0; i < 4; ++i)
        children.push_back(tovtest::ForkChild([&] {
            return static_cast<int>(EnsureApplicationFolder(DefaultFolder(), ProgramFolder()).size());
        }));
    for (pid_t child : children)
        EXPECT_EQ(tovtest::WaitChild(child), 0);
    // Afterwards only the three defaults are there, no temporary copy is left behind, and each
    // file is whole.
    EXPECT_EQ(Listing(DefaultFolder()), AllDefaults());
    for (const char* name : kDefaultDatabases)
        EXPECT_EQ(tovtest::ReadFile(DefaultFolder() + name), std::string(1u << 20, name[0])) << name;
}

}  // namespace
