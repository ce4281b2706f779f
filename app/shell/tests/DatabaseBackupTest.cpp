// The database backup on exit: the three databases copied as consistent databases
// (also while another connection writes), the application folder's other ".mdb"
// files byte for byte, the free-space check through its seam, a folder that cannot
// be made, a copy that fails half-way, the folder choice kept in Tovric.ini, and the
// exit check's reminder after a failed backup.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/shell/DatabaseBackup.h"
#include "app/shell/MainFrame.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/ControlId.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QLabel>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovtest::ClickButton;
using tovtest::ReadFile;
using tovtest::WhenModal;
using tovtest::WriteFile;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;



// Builds `size` bytes from a pattern: byte i is `seed` plus i*31 mod 251, wrapped into a char. For
// example, i = 9 gives 279 mod 251 = 28, so the byte is seed + 28. The same size and seed always
// give the same bytes. Different seeds give different contents, so a file copied from an earlier
// run can be told apart from a later one.
std::string Bytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 31 % 251));
    return bytes;
}

// The tables of a database with their row counts, "name=count;" in name order.
std::string TableRows(const std::string& path) {
    std::string rows;
    // One query returns every table name as a single space-separated string in name order, and the
    // stringstream then reads it back word by word.
    std::stringstream names(tovtest::QueryScalar(
        path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)"));
    for (std::string name; names >> name;)
        rows += name + "=" + tovtest::QueryScalar(path, "SELECT count(*) FROM \"" + name + "\"") + ";";
    return rows;
}

// Before each test the free-space seam is replaced by a recorder that notes every folder it is
// asked about and answers with `freeBytes`. The three sources are set to the databases in the
// application folder. TearDown removes the seam again, so that the lambda, which captures this
// fixture, does not outlive it.
class DatabaseBackupTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Reads `freeBytes` when it is called, not when it is installed, so a test may change the
        // answer after SetUp.
        SetFreeSpaceQuery([this](const std::string& folder) {
            queried.push_back(folder);
            return std::optional<std::uint64_t>(freeBytes);
        });
        sources = {AppFile("item.mdb"), AppFile("protocol.mdb"), AppFile("session.mdb")};
    }
    void TearDown() override {
        SetFreeSpaceQuery(nullptr);
        AppTest::TearDown();
    }
    void SetBackupFolder(const std::string& folder) {
        // The dialog reads this key, BackupDirectory in section Database, and shows it in
        // IDC_FOLDER, as the checks on `shownFolder` confirm.
        ASSERT_TRUE(WritePrivateProfileString("Database", "BackupDirectory", folder.c_str(), GetIniFilePath().c_str()));
    }
    // Opens the dialog, presses `button` once it shows, and returns the outcome.
    int RunDialog(int button = IDOK) {
        CDatabaseBackupDialog dialog(sources);
        // Runs once the dialog is on screen. It records the folder field and every label's text,
        // then presses `button`. If the dialog is still visible afterwards, for example after a
        // lack of free space, it presses Cancel so that DoModal returns. `stayedOpen` keeps that
        // fact for the test.
        WhenModal([&](QWidget* modal) {
            shownFolder = GetDlgItemText(modal, CDatabaseBackupDialog::IDC_FOLDER);
            shownWords.clear();
            for (const QLabel* label : modal->findChildren<QLabel*>())
                shownWords += label->text().toStdString() + "\n";
            ClickButton(modal, button);
            stayedOpen = modal->isVisible();
            if (stayedOpen)
                ClickButton(modal, IDCANCEL);
        });
        dialog.DoModal();
        // One of kDone, kFailed or kSkipped in the cases below.
        return dialog.m_nOutcome;
    }

    CBackupSources sources;
    // The answer the default seam gives; 5 GiB is more than any test's files need.
    std::uint64_t freeBytes = 5 * kGiB;
    // Every folder the free-space seam was asked about, in call order.
    std::vector<std::string> queried;
    std::string shownFolder;
    std::string shownWords;   // the dialog's labels, one a line
    bool stayedOpen = false;
};

TEST_F(DatabaseBackupTest, CopiesTheDatabasesAsDatabasesAndTheOtherMdbFilesByteForByte) {
    // The session database lives outside the application folder; a folder named
    // like a database is no file to copy; an old backup is there to be replaced.
    fs::create_directories(Root() + "/elsewhere");
    // With the session database moved out of the application folder, its copy must come from
    // `sources.session` rather than from a scan of the folder.
    fs::rename(AppFile("session.mdb"), Root() + "/elsewhere/session.mdb");
    sources.session = Root() + "/elsewhere/session.mdb";
    // A known row, checked in the copy further down.
    tovtest::ExecOnDatabase(sources.session, "INSERT INTO tblPatients (PatientID, FirstName, LastName) "
                                             "VALUES (1, 'Jane', 'Doe');");
    // Not a database: the 300000 bytes must come across unchanged.
    WriteFile(AppFile("extra.mdb"), Bytes(300000, 'a'));
    // An upper-case extension still counts as an ".mdb" file.
    WriteFile(AppFile("OLD.MDB"), Bytes(1000, 'z'));
    // A directory named like a database, which must not appear in the backup.
    fs::create_directories(AppFile("x.mdb"));
    fs::create_symlink(AppFile("item.mdb"), AppFile("link.mdb"));   // the item database again
    const std::string backup = Root() + "/backup";
    fs::create_directories(backup);
    // A stale copy whose content differs, so that replacement is visible.
    WriteFile(backup + "/item.mdb", "an old backup");
    SetBackupFolder(backup);

    tovtest::ScriptedPrompter prompts;   // nothing to say
    EXPECT_EQ(RunDialog(), CDatabaseBackupDialog::kDone);

    EXPECT_EQ(shownFolder, backup);
    EXPECT_NE(shownWords.find("recommends that you back up your Tovric databases frequently"), std::string::npos)
        << shownWords;
    // The folder exists, so free space is asked about that folder, once.
    EXPECT_EQ(queried, std::vector<std::string>{backup});
    for (const std::string& source : {sources.item, sources.protocol, sources.session}) {
        const std::string copy = backup + "/" + fs::path(source).filename().string();
        SCOPED_TRACE(copy);
        EXPECT_EQ(tovtest::QueryScalar(copy, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(TableRows(copy), TableRows(source));
        // With no other writer, the SQLite copy matches the source byte for byte.
        EXPECT_TRUE(ReadFile(copy) == ReadFile(source)) << "byte for byte";
    }
    EXPECT_EQ(tovtest::QueryScalar(backup + "/session.mdb", "SELECT LastName FROM tblPatients"), "Doe");
    EXPECT_EQ(ReadFile(backup + "/extra.mdb"), ReadFile(AppFile("extra.mdb")));
    EXPECT_EQ(ReadFile(backup + "/OLD.MDB"), ReadFile(AppFile("OLD.MDB")));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backup))
        names.push_back(entry.path().filename().string());
    // In byte order upper case sorts first, hence "OLD.MDB" heads the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OLD.MDB", "extra.mdb", "item.mdb", "protocol.mdb", "session.mdb"}))
        << "no folder, no second item database, no temporary file";
}

TEST_F(DatabaseBackupTest, ADatabaseCopiedWhileAnotherConnectionWritesIsWholeAndConsistent) {
    tovtest::ExecOnDatabase(sources.item, "CREATE TABLE stress (n INTEGER, pad BLOB)");
    const std::string backup = Root() + "/backup";
    SetBackupFolder(backup);
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    // Batches of 50 rows, each one transaction: a consistent copy holds whole batches.
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(sources.item.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        while (!stop) {
            if (sqlite3_exec(db,
                             "BEGIN IMMEDIATE;"
                             "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 50) "
                             "INSERT INTO stress SELECT i, randomblob(2000) FROM r;"
                             "COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++batches;
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    // Holds back the backup until at least 20 batches, 1000 rows, are committed, which sets the
    // lower bound checked below.
    while (batches < 20)
        std::this_thread::yield();
    int outcome = -1;
    {
        tovtest::ScriptedPrompter prompts;
        outcome = RunDialog();
    }
    // Read before stopping the writer. One batch may commit and be copied before its count is
    // raised, hence the `written + 1` bound; with written = 37 the copy may hold at most 1900
    // rows.
    const int written = batches;
    stop = true;
    writer.join();

    EXPECT_EQ(outcome, CDatabaseBackupDialog::kDone);
    const std::string copy = backup + "/item.mdb";
    EXPECT_EQ(tovtest::QueryScalar(copy, "PRAGMA integrity_check"), "ok");
    const int rows = std::stoi(tovtest::QueryScalar(copy, "SELECT count(*) FROM stress"));
    // Whole transactions only: a row count that is not a multiple of 50 means a batch was copied
    // in part.
    EXPECT_EQ(rows % 50, 0) << rows;
    EXPECT_GE(rows, 20 * 50);
    EXPECT_LE(rows, (written + 1) * 50);
}

TEST_F(DatabaseBackupTest, ADatabaseWithAWriteAheadLogIsCopiedWholeWithItsLoggedChanges) {
    // The file alone misses what still sits in the log; SQLite copies the pages.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(sources.item.c_str(), &db), SQLITE_OK);
    // WAL mode with automatic checkpoints turned off leaves the new table and its row in the log.
    // The connection stays open through the backup, so closing it cannot checkpoint the log first.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE logged (n INTEGER); INSERT INTO logged VALUES (7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string backup = Root() + "/backup";
    SetBackupFolder(backup);
    int outcome = -1;
    {
        tovtest::ScriptedPrompter prompts;
        outcome = RunDialog();
    }
    sqlite3_close(db);
    EXPECT_EQ(outcome, CDatabaseBackupDialog::kDone);
    EXPECT_EQ(tovtest::QueryScalar(backup + "/item.mdb", "PRAGMA integrity_check"), "ok");
    // Only a backup that reads through the log finds the 7.
    EXPECT_EQ(tovtest::QueryScalar(backup + "/item.mdb", "SELECT n FROM logged"), "7");
}

TEST_F(DatabaseBackupTest, CopiesAreAsPrivateAsTheOriginalsAndANewFolderIsTheUsersAlone) {
    // A usual umask, databases of mode 0600, earlier copies left readable by all.
    const mode_t savedMask = ::umask(022);
    WriteFile(AppFile("extra.mdb"), Bytes(1000, 'e'));
    for (const std::string& file : {sources.item, sources.protocol, sources.session, AppFile("extra.mdb")})
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Group read is added on top of 0600, giving 0640, which the copy must keep.
    fs::permissions(sources.protocol, fs::perms::group_read, fs::perm_options::add);   // kept as it is
    const std::string backup = Root() + "/backup";
    fs::create_directories(backup);
    WriteFile(backup + "/session.mdb", "an old backup");
    // A readable earlier copy must not pass its 0644 on to the new one.
    fs::permissions(backup + "/session.mdb", fs::perms(0644));
    SetBackupFolder(backup);
    {
        tovtest::ScriptedPrompter prompts;
        EXPECT_EQ(RunDialog(), CDatabaseBackupDialog::kDone);
    }
    const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(backup + "/item.mdb"), fs::perms(0600));
    EXPECT_EQ(mode(backup + "/protocol.mdb"), fs::perms(0640));
    EXPECT_EQ(mode(backup + "/session.mdb"), fs::perms(0600)) << "not the earlier copy's mode";
    EXPECT_EQ(mode(backup + "/extra.mdb"), fs::perms(0600));

    // A folder the backup makes.
    SetBackupFolder(Root() + "/fresh");
    {
        tovtest::ScriptedPrompter prompts;
        EXPECT_EQ(RunDialog(), CDatabaseBackupDialog::kDone);
    }
    ::umask(savedMask);
    // 0700 even though the umask would allow 0755.
    EXPECT_EQ(mode(Root() + "/fresh"), fs::perms(0700));
    EXPECT_EQ(mode(Root() + "/fresh/session.mdb"), fs::perms(0600));
}

TEST_F(DatabaseBackupTest, CopiesAKilledBackupLeftBehindAreRemovedBeforeCopying) {
    const std::string backup = Root() + "/backup";
    fs::create_directories(backup);
    SetBackupFolder(backup);
    // A process that has ended, and this one, whose number an older file may carry
    // from an earlier process that had it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string self = std::to_string(::getpid());
    const std::string abandoned[] = {"." "session.mdb." + dead + ".0.tmp", ".extra.MDB." + dead + ".12.tmp",
                                     ".item.mdb." + self + ".3.tmp"};
    // Kept: this process's number on a fresh file, a name that is not a database, and a process
    // field that is not a number.
    const std::string kept[] = {".protocol.mdb." + self + ".4.tmp",   // written now by a running program
                                ".notes.txt." + dead + ".1.tmp",      // no database copy
                                ".item.mdb.x.1.tmp"};
    for (const std::string& name : abandoned)
        WriteFile(backup + "/" + name, Bytes(5000, 'k'));
    for (const std::string& name : kept)
        WriteFile(backup + "/" + name, "x");
    // Written a day ago: this process did not exist then.
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Dated before this process started, so the number on it cannot be this process's.
    fs::last_write_time(backup + "/" + abandoned[2], dayAgo);
    {
        tovtest::ScriptedPrompter prompts;
        EXPECT_EQ(RunDialog(), CDatabaseBackupDialog::kDone);
    }
    for (const std::string& name : abandoned)
        EXPECT_FALSE(fs::exists(backup + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(backup + "/" + name)) << name;
    // The stale temporary of the same name does not spoil the new copy.
    EXPECT_EQ(tovtest::QueryScalar(backup + "/session.mdb", "PRAGMA integrity_check"), "ok");
}

TEST_F(DatabaseBackupTest, ABackupFolderThatIsAFileOrAPipeSaysSoAndCopiesNothing) {
    const std::string file = Root() + "/notes";
    WriteFile(file, "the user's notes");
    const std::string pipe = Root() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string folder;
        std::string what;
    } cases[] = {{file, "a file"}, {file + "/", "a file"}, {pipe, "a pipe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        SetBackupFolder(c.folder);
        tovtest::ScriptedPrompter prompts;
        // The message names the path without its trailing slash: "<Root>/notes/" is reported as
        // "<Root>/notes".
        const std::string named = c.folder.back() == '/' ? c.folder.substr(0, c.folder.size() - 1) : c.folder;
        prompts.ExpectMessageBox(IDOK, "Error creating backup folder.\n[\"" + named + "\" is " + c.what +
                                           ", not a folder. Please select another backup location.]");
        EXPECT_EQ(RunDialog(), CDatabaseBackupDialog::kFailed);
    }
    // Neither the file nor the pipe is written to or replaced.
    EXPECT_EQ(ReadFile(file), "the user's notes");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(DatabaseBackupTest, TheFreeSpaceCheckSumsInSixtyFourBits) {
    // A sparse 4.5 GiB file: with 32-bit sums it would need only half a gigabyte.
    {
        std::ofstream big(AppFile("big.mdb"), std::ios::binary);
    }
    fs::resize_file(AppFile("big.mdb"), 4 * kGiB + kGiB / 2);
    // Sums the three sources and the other ".mdb" files; the 4.5 GiB file alone must push the
    // total past 4.5 GiB.
    const std::uint64_t required = BackupRequiredBytes(sources, OtherDatabaseFiles(AppFolder(), sources));
    ASSERT_GT(required, 4 * kGiB + kGiB / 2);
    // A folder whose parent is missing: once the check passes, making it fails, so
    // nothing is copied.
    const std::string backup = Root() + "/missing/backup";
    SetBackupFolder(backup);
    // With 5 GiB free the check passes and then creating the folder fails, giving kFailed and a
    // closed dialog. With 1 GiB free, or when free space cannot be found, the backup is kSkipped
    // and the dialog stays open until Cancel.
    struct Case {
        const char* name;
        std::optional<std::uint64_t> free;
        std::string message;
        int outcome;
        bool stays;
    } cases[] = {
        {"5 GiB free", 5 * kGiB, "Error creating backup folder.", CDatabaseBackupDialog::kFailed, false},
        {"1 GiB free", kGiB,
         "There is not enough free space on drive \"" + Root() + "\". Space required = " + std::to_string(required) +
             " bytes.",
         CDatabaseBackupDialog::kSkipped, true},
        {"no answer", std::nullopt,
         "Could not get free space for drive \"" + Root() + "\". If this drive uses removable media make sure the "
         "media is in the drive.",
         CDatabaseBackupDialog::kSkipped, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queried.clear();
        // Captures `c` by reference; the seam is replaced on the next pass, before `c` changes.
        SetFreeSpaceQuery([&](const std::string& folder) {
            queried.push_back(folder);
            return c.free;
        });
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, c.message);
        EXPECT_EQ(RunDialog(), c.outcome);
        EXPECT_EQ(stayedOpen, c.stays);
        // Neither "missing" nor "backup" exists, so the seam is asked about Root(), their nearest
        // existing ancestor.
        EXPECT_EQ(queried, std::vector<std::string>{Root()});
    }
    // None of the three cases creates any part of the folder.
    EXPECT_FALSE(fs::exists(Root() + "/missing"));
}

TEST_F(DatabaseBackupTest, ACopyThatFailsHalfWayKeepsTheEarlierBackup) {
    const std::string backup = Root() + "/backup";
    SetBackupFolder(backup);
    const std::string first = Bytes(100000, 'a');
    WriteFile(AppFile("extra.mdb"), first);
    {
        tovtest::ScriptedPrompter prompts;
        ASSERT_EQ(RunDialog(), CDatabaseBackupDialog::kDone);
    }
    ASSERT_EQ(ReadFile(backup + "/extra.mdb"), first);

    // The file system takes no file beyond 512 KiB from this process: the databases
    // fit, the new extra.mdb breaks off in the middle.
    WriteFile(AppFile("extra.mdb"), Bytes(2000000, 'q'));
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so restoring `saved` afterwards is allowed.
    limited.rlim_cur = 512 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int outcome = -1;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Database copy failed for \"" + AppFile("extra.mdb") + "\".");
        outcome = RunDialog();
    }
    // Restored before the checks, so that reading the files does not run under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(outcome, CDatabaseBackupDialog::kFailed);
    // The earlier extra.mdb survives, so the failed copy never overwrote it in place.
    EXPECT_EQ(ReadFile(backup + "/extra.mdb"), first);
    EXPECT_EQ(tovtest::QueryScalar(backup + "/item.mdb", "PRAGMA integrity_check"), "ok");
    // No ".tmp" file is left in the folder by the broken copy.
    for (const auto& entry : fs::directory_iterator(backup))
        EXPECT_EQ(entry.path().extension(), ".mdb") << entry.path() << " left behind";
}

TEST_F(DatabaseBackupTest, ANewFolderIsKeptEvenWhenTheBackupIsSkipped) {
    const std::string chosen = Root() + "/chosen";
    CDatabaseBackupDialog dialog(sources);
    tovtest::ScriptedPrompter prompts;
    // The folder picker answers with `chosen`.
    prompts.ExpectFolder(chosen);
    WhenModal([&](QWidget* modal) {
        shownFolder = GetDlgItemText(modal, CDatabaseBackupDialog::IDC_FOLDER);
        ClickButton(modal, CDatabaseBackupDialog::IDC_SELECT_FOLDER);
        EXPECT_EQ(GetDlgItemText(modal, CDatabaseBackupDialog::IDC_FOLDER), chosen);
        // Cancel after choosing a folder gives kSkipped.
        ClickButton(modal, IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.m_nOutcome, CDatabaseBackupDialog::kSkipped);
    EXPECT_EQ(shownFolder, AppFolder() + "Backup") << "the default";
    // The choice is written to Tovric.ini even though the backup was skipped.
    EXPECT_EQ(GetPrivateProfileString("Database", "BackupDirectory", "", GetIniFilePath()), chosen);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "Select a folder for data files:");
    // Choosing a folder does not create it.
    EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(DatabaseBackupTest, TheProgressWindowTakesItsTwoLinesThroughOneMessage) {
    CDatabaseBackupProgressDialog progress;
    progress.show();
    EXPECT_EQ(progress.GetLine(1), "");
    const std::string upper = "Backing up databases...";
    const std::string lower = "Backing up item database...";
    // wParam picks the line, 0 for the upper and 1 for the lower, and lParam points to its text.
    SendMessage(&progress, WM_STATUS_LINES, 0, reinterpret_cast<LPARAM>(upper.c_str()));
    SendMessage(&progress, WM_STATUS_LINES, 1, reinterpret_cast<LPARAM>(lower.c_str()));
    // Any other index returns 0 and changes neither line.
    EXPECT_EQ(SendMessage(&progress, WM_STATUS_LINES, 2, reinterpret_cast<LPARAM>("ignored")), 0);
    EXPECT_EQ(progress.GetLine(0), upper);
    EXPECT_EQ(progress.GetLine(1), lower);
    EXPECT_FALSE(GetDlgItem<QWidget>(&progress, CDatabaseBackupProgressDialog::IDC_CANCEL)->isVisible());
}

TEST_F(DatabaseBackupTest, AFailedBackupEndsTheExitCheckWithTheErrorReminder) {
    // The parent is missing, so creating the backup folder fails.
    SetBackupFolder(Root() + "/missing/backup");
    apptest::TestApp app;
    app.realBackup = true;
    ASSERT_TRUE(app.InitInstance());
    // Waits for the start-up encoder search to end before the window is closed.
    apptest::WaitForEncoderSearch(app);
    // Presses OK on the backup dialog that the exit check opens.
    WhenModal([](QWidget* modal) { ClickButton(modal, IDOK); });
    {
        tovtest::ScriptedPrompter prompts;
        // The folder error is answered with OK, then Cancel on the reminder keeps the program
        // open, so close() returns false.
        prompts.ExpectMessageBox(IDOK, "Error creating backup folder.")
            .ExpectMessageBox(IDCANCEL, "An error occurred during database backup.\n\nYou are now exiting Tovric.");
        EXPECT_FALSE(app.GetMainFrame()->close());
    }
    app.ExitInstance();
    EnableTestKeys(false);
}

}  // namespace
