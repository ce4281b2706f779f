/*
 * Tests the integer read and write helpers of an ini-file settings store and the creation of its
 * file. Reads are checked against a file written beforehand, one parse rule per key. Writes are
 * checked by the exact text left in the file. Creation must keep an existing file, make a new one
 * readable by its owner only, and report anything that cannot be an ini file with a single message
 * box.
 */
#include "store/core/IniPrefs.h"

#include "platform/base/AppFolder.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

// Opens the protected helpers to the tests, as a settings class would use them.
struct Prefs : CIniPrefs {
    using CIniPrefs::CreateIniFile;
    using CIniPrefs::ReadPrefW32;
    using CIniPrefs::WritePrefW32;
};

class IniPrefsTest : public tovtest::TovricTest {};

// Digits are read up to the first non-digit, and a missing or empty value gives the default.
// Quotes around the number are passed over, and key lookup ignores case. The cases also fix 1 for
// the long zero-padded value and 0 for a word.
TEST_F(IniPrefsTest, ReadsIntegersAsTheOriginalDid) {
    tovtest::WriteFile(GetIniFilePath(),
                       "[S]\n"
                       "Plain=42\n"
                       "Letters=12abc\n"
                       "Empty=\n"
                       "Negative=-7\n"
                       "Quoted=\"19\"\n"
                       "Long=0000000000000012345\n"
                       "Word=abc\n");
    struct Case { const char* key; int expected; } const cases[] = {
        {"Plain", 42},   {"Letters", 12}, {"Empty", 99},  {"Missing", 99},
        {"Negative", -7}, {"Quoted", 19}, {"Long", 1},     {"Word", 0},
        {"PLAIN", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Prefs::ReadPrefW32("S", c.key, 99), c.expected) << c.key;
}

TEST_F(IniPrefsTest, WritesDecimalTextAndKeepsOtherLines) {
    tovtest::WriteFile(GetIniFilePath(), "; settings\n[Other]\nA=1\n\n[S]\nB=2\n");
    ASSERT_TRUE(Prefs::WritePrefW32("S", "Value", -5));
    // The new key is appended at the end of its section, after B=2, with the comment, the other
    // section and the blank line unchanged.
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), "; settings\n[Other]\nA=1\n\n[S]\nB=2\nValue=-5\n");
    EXPECT_EQ(Prefs::ReadPrefW32("S", "Value", 0), -5);
}

TEST_F(IniPrefsTest, CreateIniFileLeavesAnExistingFileUntouched) {
    tovtest::WriteFile(GetIniFilePath(), "[S]\nA=1\n");
    ASSERT_TRUE(Prefs::CreateIniFile());
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), "[S]\nA=1\n");

    std::filesystem::remove(GetIniFilePath());
    // Under umask 022, group and others could still get read access, so the 0600 check shows that
    // creation itself restricts the file to its owner.
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(Prefs::CreateIniFile());
    ::umask(oldMask);
    EXPECT_TRUE(std::filesystem::exists(GetIniFilePath()));
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), "");
    // The settings name the client's databases: a new file is its owner's alone.
    EXPECT_EQ(std::filesystem::status(GetIniFilePath()).permissions(), std::filesystem::perms(0600));
}

TEST_F(IniPrefsTest, CreateIniFileReportsWhatCannotBeAnIniFile) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } const cases[] = {
        {"a folder that cannot hold it",
         [&] { setenv("TOVRIC_APP_FOLDER", (Root() + "/no/such/folder").c_str(), 1); }},
        // Opening a FIFO to read would wait for a writer for ever.
        {"a FIFO at its name", [] { ASSERT_EQ(mkfifo(GetIniFilePath().c_str(), 0666), 0); }},
        {"a folder at its name", [] { std::filesystem::create_directory(GetIniFilePath()); }},
    };
    const std::string appFolder = GetApplicationFolder();
    // Each case makes the ini path unusable in one way and expects exactly one message. It then
    // restores the app folder and removes what it made, so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        tovtest::ScriptedPrompter prompter;
        prompter.ExpectMessageBox(IDOK);
        EXPECT_FALSE(Prefs::CreateIniFile());
        ASSERT_EQ(prompter.Shown().size(), 1u);
        EXPECT_EQ(prompter.Shown()[0].text, "Unable to create ini file.");
        setenv("TOVRIC_APP_FOLDER", appFolder.c_str(), 1);
        std::filesystem::remove(GetIniFilePath());
    }
}

}  // namespace
