/*
 * Tests CAbstractDatabase through CTestDatabase, a small subclass whose validity check opens
 * tblSessions and whose CountSessions reads through the open data source. Each test starts from
 * session.mdb in the app folder holding one session. Tests steer the ini file's SessionDbPath
 * entry, and ScriptedPrompter answers the message boxes and file dialogs in order and records what
 * was shown. The cases cover which file an empty path opens, how a failed open keeps the previous
 * database, how CloseDatabase(true) writes the path back, ExecuteSQL's reporting, FixQuotes, and
 * compaction.
 */
#include "store/core/AbstractDatabase.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/base/AppFolder.h"
#include "store/core/OleDbErrors.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

using tovtest::DatabaseKind;

// A database class as the stores derive them: valid when its sessions table opens.
class CTestDatabase : public CAbstractDatabase {
public:
    // The tests rely on the ini key SessionDbPath and on session.mdb in the app folder as the
    // default.
    CTestDatabase() : CAbstractDatabase("SessionDbPath", "session.mdb") {}
    HRESULT NewDatabase() override { return 0; }
    HRESULT OpenDatabase(std::string path) override { return OpenDataSource(std::move(path)); }
    // Opening a command on tblSessions is the whole check. A missing table gets its own message
    // box, any other failure shows the error records, and both return false.
    bool IsValidDatabase(CDataSource& dataSource) override {
        CSession session;
        CCommand command;
        HRESULT hr = session.Open(dataSource);
        if (SUCCEEDED(hr))
            hr = command.Open(session, "SELECT SessionID FROM tblSessions");
        if (SUCCEEDED(hr))
            return true;
        if (hr == DB_E_NOTABLE)
            AfxMessageBox("I was unable to open the Sessions table in the requested session database file.",
                          MB_OK | MB_ICONERROR);
        else
            DisplayOLEDBErrorRecords(hr);
        return false;
    }

    // The number of sessions, read through the open data source.
    std::string CountSessions() {
        CSession session;
        CCommand command;
        // Any failed step returns "closed", so a test can tell a closed database apart from a
        // count.
        if (FAILED(session.Open(m_dataSource)) ||
            FAILED(command.Open(session, "SELECT count(*) FROM tblSessions")) ||
            command.MoveFirst() != S_OK)
            return "closed";
        std::string count;
        // Column 1 holds the count, read as text so tests compare strings such as "1".
        command.GetString(1, count);
        return count;
    }
};

class AbstractDatabaseTest : public tovtest::TovricTest {
protected:
    // Every test begins with exactly one session row, with PatientID 1.
    void SetUp() override {
        TovricTest::SetUp();
        tovtest::MakeDatabase(AppFile("session.mdb"), DatabaseKind::Session,
                              "INSERT INTO tblSessions (PatientID) VALUES (1);");
    }
    std::string IniValue(const std::string& key) {
        return GetPrivateProfileString("Database", key, "<none>", GetIniFilePath());
    }
    // The path is written in double quotes, the same form CloseDatabase(true) writes back.
    void SetIniPath(const std::string& path) {
        WritePrivateProfileString("Database", "SessionDbPath", ("\"" + path + "\"").c_str(),
                                  GetIniFilePath().c_str());
    }
};

// With an empty argument and no ini entry, the default name resolves in the app folder, and the
// connection string is built from that path.
TEST_F(AbstractDatabaseTest, EmptyPathAndNoIniEntryOpensTheDefaultFile) {
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase("")));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.m_strPath, AppFile("session.mdb"));
    EXPECT_EQ(db.m_strConnectionString, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                            AppFile("session.mdb") + ";Persist Security Info=False");
    EXPECT_EQ(db.CountSessions(), "1");
}

TEST_F(AbstractDatabaseTest, IniPathIsReadWithoutQuotesAndWrittenBackWithThem) {
    // Checks that a ';' inside the quoted ini value does not cut the path; the open must reach
    // this file and count its zero sessions.
    const std::string folder = Root() + "/data;2026";   // ';' belongs to the path
    std::filesystem::create_directories(folder);
    tovtest::MakeDatabase(folder + "/mine.mdb", DatabaseKind::Session);
    SetIniPath(folder + "/mine.mdb");

    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase("")));
    EXPECT_EQ(db.m_strPath, folder + "/mine.mdb");
    EXPECT_EQ(db.CountSessions(), "0");

    // The ini file is removed first, so the close must write it anew; the expected text is the
    // whole file.
    std::filesystem::remove(GetIniFilePath());
    db.CloseDatabase(true);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), "[Database]\nSessionDbPath=\"" + folder + "/mine.mdb\"\n");
}

TEST_F(AbstractDatabaseTest, PathTheIniFileRefusesIsReportedAndTheIniFileKept) {
    struct Case {
        const char* what;
        std::string folder;
        mode_t iniMode;
        std::string shown;
    } const cases[] = {
        {"a line break in the path", Root() + "/line\nbreak", 0644,
         "The path of this database holds a line break, so it cannot be kept in the ini file:\n" + Root() +
             "/line\nbreak/mine.mdb\nNext time the database will not be opened by itself. Rename the file "
             "or folder so that its path has no line break."},
        {"a read-only ini file", Root() + "/plain", 0444,
         "Unable to save the database path in the ini file.\n[Access is denied.]"},
    };
    // Each case points the ini entry at the default file. The close must then show exactly one
    // error box and leave the ini file as it was, byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(c.folder);
        tovtest::MakeDatabase(c.folder + "/mine.mdb", DatabaseKind::Session);
        SetIniPath(AppFile("session.mdb"));
        const std::string before = tovtest::ReadFile(GetIniFilePath());
        // 0444 makes the ini write fail; 0644 leaves it writable, so only the line break can
        // refuse the path.
        ASSERT_EQ(chmod(GetIniFilePath().c_str(), c.iniMode), 0);

        CTestDatabase db;
        ASSERT_TRUE(SUCCEEDED(db.OpenDatabase(c.folder + "/mine.mdb")));
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        db.CloseDatabase(true);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, c.shown);
        EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()), before);
        EXPECT_EQ(IniValue("SessionDbPath"), AppFile("session.mdb"));
        // The next case starts from a fresh ini file.
        std::filesystem::remove(GetIniFilePath());
    }
}

// After a good open, an ini entry naming a missing file brings an error box and then the file
// dialog; cancelling fails the open with E_FAIL.
TEST_F(AbstractDatabaseTest, MissingIniFileAsksForAFileAndCancelKeepsThePreviousDatabase) {
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase(AppFile("session.mdb"))));

    SetIniPath(Root() + "/deleted.mdb");
    tovtest::ScriptedPrompter prompts;
    // The scripted answers are consumed in order: OK for the box, cancel for the dialog.
    prompts.ExpectMessageBox(IDOK).ExpectOpenFile(tovtest::kCancel);
    EXPECT_EQ(db.OpenDatabase(""), E_FAIL);

    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Can't find the last database file: " + Root() +
                                 "/deleted.mdb. \nPlease select a database in the following dialog. "
                                 "\nHint: name will be like 'session.mdb'.");
    EXPECT_EQ(shown[0].caption, "Tovric");
    EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(shown[1].text, "Select database file (hint: name will be like 'session.mdb'):");
    EXPECT_EQ(shown[1].filter, "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    EXPECT_EQ(shown[1].defaultExt, "mdb");

    // The previous database stays open and readable even though its connection string is already
    // empty.
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.m_strPath, AppFile("session.mdb"));
    EXPECT_EQ(db.CountSessions(), "1");
    EXPECT_TRUE(db.m_strConnectionString.empty()) << "cleared before the dialog";
}

TEST_F(AbstractDatabaseTest, FileChosenInTheDialogIsOpened) {
    tovtest::MakeDatabase(Root() + "/other.mdb", DatabaseKind::Session);
    SetIniPath(Root() + "/deleted.mdb");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK).ExpectOpenFile(Root() + "/other.mdb");
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase("")));
    EXPECT_EQ(db.m_strPath, Root() + "/other.mdb");

    // A chosen file that does not exist counts as no choice.
    tovtest::ScriptedPrompter again;
    again.ExpectMessageBox(IDOK).ExpectOpenFile(Root() + "/nowhere.mdb");
    // A missing path given as the argument leads to the same dialog, and a chosen file that does
    // not exist fails the open without changing m_strPath.
    EXPECT_EQ(db.OpenDatabase(Root() + "/deleted.mdb"), E_FAIL);
    EXPECT_EQ(db.m_strPath, Root() + "/other.mdb");
}

// The protocol file lacks tblSessions, so IsValidDatabase refuses it with its own box. The open
// returns that failure, and the session file stays open with its one row.
TEST_F(AbstractDatabaseTest, DatabaseOfAnotherKindIsRefusedAndTheConnectionStringKept) {
    tovtest::MakeDatabase(Root() + "/protocol.mdb", DatabaseKind::Protocol);
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase(AppFile("session.mdb"))));
    const std::string before = db.m_strConnectionString;

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "unable to open the Sessions table");
    EXPECT_EQ(db.OpenDatabase(Root() + "/protocol.mdb"), MakeHResult(0x80040E03u));
    EXPECT_EQ(db.m_strConnectionString, before);
    EXPECT_EQ(db.m_strPath, AppFile("session.mdb"));
    EXPECT_EQ(db.CountSessions(), "1");
}

TEST_F(AbstractDatabaseTest, GarbageFileFailsAfterACompactionAttemptAndStaysAsItWas) {
    const std::string garbage = "this is not a database, not even close\n";
    tovtest::WriteFile(Root() + "/garbage.mdb", garbage);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    CTestDatabase db;
    EXPECT_EQ(db.OpenDatabase(Root() + "/garbage.mdb"), E_FAIL);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    // What is wrong with the file, in words, with the open's reason.
    const std::string said = prompts.Shown()[0].text;
    // rfind at position 0 checks that the message starts with this sentence; the lines after it
    // carry the open's reason.
    EXPECT_EQ(said.rfind("The file '" + Root() + "/garbage.mdb' cannot be read as a Tovric session database.\n", 0), 0u)
        << said;
    EXPECT_EQ(said.find("Unspecified error"), std::string::npos) << said;
    // Whatever the open tried, the bytes on disk stay as written.
    EXPECT_EQ(tovtest::ReadFile(Root() + "/garbage.mdb"), garbage);
    EXPECT_FALSE(db.IsOpen());
}

// A file on a read-only medium (here: one this user may not write) is refused in
// the program's own words for it, not with the open's error records.
TEST_F(AbstractDatabaseTest, AFileThisProgramMayOnlyReadIsRefusedInItsOwnWords) {
    const std::string path = Root() + "/readonly/session.mdb";
    std::filesystem::create_directories(Root() + "/readonly");
    std::filesystem::copy_file(AppFile("session.mdb"), path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The file and its folder lose their write bits, and the open runs unprivileged so that the
    // permission bits bind.
    ASSERT_EQ(chmod((Root() + "/readonly").c_str(), 0555), 0);
    const int rc = tovtest::RunAsUnprivileged(Root(), [&] {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        CTestDatabase db;
        // Each check returns its own nonzero code, so a failing rc names the check that failed; 0
        // means all of them held.
        if (SUCCEEDED(db.OpenDatabase(path)) || db.IsOpen())
            return 10;
        const auto shown = prompts.Shown();
        if (shown.size() != 1)
            return 11;
        if (shown[0].text != "Error opening database. Database file may be read-only." ||
            shown[0].Icon() != MB_ICONERROR)
            return 12;
        return 0;
    });
    // The folder gets its write bit back before rc is checked, whatever the outcome.
    chmod((Root() + "/readonly").c_str(), 0755);
    EXPECT_EQ(rc, 0);
}

TEST_F(AbstractDatabaseTest, ExecuteSqlBeforeAnyOpenIsInvalidArgumentAndShowsNothing) {
    tovtest::ScriptedPrompter prompts;
    CTestDatabase db;
    // With nothing open, ExecuteSQL returns E_INVALIDARG and shows nothing, even though asked to
    // report.
    EXPECT_EQ(db.ExecuteSQL("DELETE FROM tblSessions", true), E_INVALIDARG);
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(AbstractDatabaseTest, ExecuteSqlReportsFailuresOnlyWhenAsked) {
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase("")));
    tovtest::ScriptedPrompter prompts;
    // The last argument decides only whether a failure is shown; the code comes back either way.
    EXPECT_EQ(db.ExecuteSQL("DELETE FROM tblNowhere", false), DB_E_NOTABLE);
    EXPECT_TRUE(prompts.Shown().empty());

    prompts.ExpectMessageBox(IDOK, "tblNowhere");
    EXPECT_EQ(db.ExecuteSQL("DELETE FROM tblNowhere", true), DB_E_NOTABLE);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    // The failure is shown under the error-records caption.
    EXPECT_EQ(prompts.Shown()[0].caption, "OLE DB Error Message");
}

TEST_F(AbstractDatabaseTest, OutsideTextRoundTripsUnchanged) {
    CTestDatabase db;
    ASSERT_TRUE(SUCCEEDED(db.OpenDatabase("")));
    // Each text goes in as a bound parameter and must read back exactly. The quoted DELETE then
    // removes it, so one session remains at the end.
    for (const std::string text : {"O'Brien", "x'); DROP TABLE tblTesters;--", "It''s"}) {
        ASSERT_TRUE(SUCCEEDED(db.ExecuteSQL("INSERT INTO tblSessions (Description) VALUES (?)",
                                            {CDBValue::Text(text)}, false)));
        // QueryScalar reads the file directly; ordering by SessionID descending picks the row just
        // inserted.
        EXPECT_EQ(tovtest::QueryScalar(AppFile("session.mdb"),
                                       "SELECT Description FROM tblSessions ORDER BY SessionID DESC"),
                  text);
        // The quoted form, with its quotes doubled, means the same.
        ASSERT_TRUE(SUCCEEDED(db.ExecuteSQL("DELETE FROM tblSessions WHERE Description = '" +
                                                CAbstractDatabase::FixQuotes(text) + "'",
                                            false)));
    }
    EXPECT_EQ(db.CountSessions(), "1");
}

TEST(FixQuotes, DoublesEverySingleQuote) {
    // Only single quotes change: one becomes two, two become four, and the empty string stays
    // empty.
    struct Case { const char* in; const char* out; } const cases[] = {
        {"Liver", "Liver"}, {"IT'S", "IT''S"}, {"'", "''"}, {"a''b", "a''''b"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAbstractDatabase::FixQuotes(c.in), c.out) << c.in;
}

TEST_F(AbstractDatabaseTest, CloseWithIniOnAClosedDatabaseLeavesTheIniFileAlone) {
    CTestDatabase db;
    // Closing a database that was never opened must not create the ini file.
    db.CloseDatabase(true);
    EXPECT_FALSE(std::filesystem::exists(GetIniFilePath()));
}

class CompactionTest : public AbstractDatabaseTest {};

TEST_F(CompactionTest, HealthyFileKeepsItsRowsAndALeftoverWorkFileGoes) {
    // db1.tmp is planted so the test can show that compaction removes a stale work file.
    tovtest::WriteFile(AppFile("db1.tmp"), "left over from an earlier run");
    // Each existing row gets a copy whose Notes is hex(zeroblob(20000)), 40000 characters.
    // Deleting the copies leaves free pages, so a working compaction shrinks the file.
    tovtest::ExecOnDatabase(AppFile("session.mdb"),
                            "INSERT INTO tblSessions (Notes) SELECT hex(zeroblob(20000)) FROM tblSessions;"
                            "DELETE FROM tblSessions WHERE Notes IS NOT NULL;");
    const auto before = std::filesystem::file_size(AppFile("session.mdb"));

    CTestDatabase db;
    EXPECT_EQ(db.CompactDatabase(AppFile("session.mdb")), S_OK);
    EXPECT_FALSE(std::filesystem::exists(AppFile("db1.tmp")));
    EXPECT_LT(std::filesystem::file_size(AppFile("session.mdb")), before);
    EXPECT_EQ(tovtest::QueryScalar(AppFile("session.mdb"), "SELECT count(*) FROM tblSessions"), "1");
}

// Compacting while another connection holds the file must succeed and leave that connection able
// to write: its insert takes the count from 1 to 2.
TEST_F(CompactionTest, AnotherProgramKeepsWorkingOnTheFile) {
    CTestDatabase other;   // a second program with the file open
    ASSERT_TRUE(SUCCEEDED(other.OpenDatabase(AppFile("session.mdb"))));

    CTestDatabase db;
    ASSERT_EQ(db.CompactDatabase(AppFile("session.mdb")), S_OK);
    ASSERT_TRUE(SUCCEEDED(other.ExecuteSQL("INSERT INTO tblSessions (PatientID) VALUES (2)", false)));

    CTestDatabase reopened;
    ASSERT_TRUE(SUCCEEDED(reopened.OpenDatabase(AppFile("session.mdb"))));
    EXPECT_EQ(reopened.CountSessions(), "2");
}

// Neither a garbage file nor a missing path compacts: the first keeps all 3000 bytes, and the
// second is not created.
TEST_F(CompactionTest, FileThatCannotBeCompactedIsLeftByteForByte) {
    const std::string garbage(3000, 'x');
    tovtest::WriteFile(Root() + "/garbage.mdb", garbage);
    CTestDatabase db;
    EXPECT_EQ(db.CompactDatabase(Root() + "/garbage.mdb"), E_FAIL);
    EXPECT_EQ(tovtest::ReadFile(Root() + "/garbage.mdb"), garbage);
    EXPECT_EQ(db.CompactDatabase(Root() + "/missing.mdb"), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(Root() + "/missing.mdb"));
}

}  // namespace
