// Opening database files: what fails and how, read-only files, connection strings,
// and two programs sharing one file.
#include "DataTestUtil.h"

#include "platform/data/Connection.h"
#include "platform/data/RowChange.h"
#include "testing/Waits.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Where a test asks for it, the memory of one object being deleted is kept and
// handed to the next allocation of its size, so that an object made next takes
// the deleted one's address, as a reopen may by chance.
std::atomic<const void*> g_keepWhenDeleted{nullptr};
std::atomic<void*> g_kept{nullptr};
std::atomic<std::size_t> g_keptSize{0};

}  // namespace

void* operator new(std::size_t size) {
    if (void* kept = g_kept.load(std::memory_order_relaxed); kept && size == g_keptSize.load(std::memory_order_relaxed) &&
                                                            g_kept.compare_exchange_strong(kept, nullptr))
        return kept;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    const void* keep = p;
    if (p && g_keepWhenDeleted.compare_exchange_strong(keep, nullptr)) {
        g_kept.store(p);
        return;
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using datatest::DataTest;
using datatest::TakeSingleRecord;
namespace fs = std::filesystem;

class DataSourceTest : public DataTest {};

TEST_F(DataSourceTest, FilesThatAreNoDatabaseFailWithEFailAndStayAsTheyWere) {
    const std::string garbage = "This is not a database, just some text that is long enough to look like a header.";
    const struct { const char* name; const char* content; bool makeDir; const char* says; } cases[] = {
        {"missing.mdb", nullptr, false, "Could not find file"},
        {"garbage.mdb", garbage.c_str(), false, "not a database"},
        {"empty.mdb", "", false, "Unrecognized database format"},
        {"folder.mdb", nullptr, true, "Not a database file"},
    };
    for (const auto& c : cases) {
        const std::string path = Root() + "/" + c.name;
        if (c.content)
            tovtest::WriteFile(path, c.content);
        if (c.makeDir)
            fs::create_directory(path);
        CDataSource ds;
        EXPECT_EQ(ds.OpenFromFile(path), E_FAIL) << c.name;
        EXPECT_FALSE(ds.IsOpen());
        EXPECT_EQ(ds.GetPath(), "");
        const ErrorRecord r = TakeSingleRecord();
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.source, kDataErrorSource);
        EXPECT_EQ(r.guid, IID_IDBInitialize);
        EXPECT_NE(r.description.find(c.says), std::string::npos) << r.description;
        EXPECT_NE(r.description.find(path), std::string::npos) << r.description;
        if (c.content) {
            EXPECT_EQ(tovtest::ReadFile(path), c.content);
        } else if (!c.makeDir) {
            EXPECT_FALSE(fs::exists(path)) << "the open created " << path;
        }
    }
}

TEST_F(DataSourceTest, OpensFromAConnectionStringWithSemicolonsInThePath) {
    const std::string folder = Root() + "/a;b";
    fs::create_directory(folder);
    const std::string path = folder + "/session.mdb";
    fs::copy_file(m_path, path);
    CDataSource ds;
    ASSERT_EQ(ds.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False"), S_OK);
    EXPECT_TRUE(ds.IsOpen());
    EXPECT_FALSE(ds.IsReadOnly());
    EXPECT_EQ(ds.GetPath(), path);
    EXPECT_FALSE(datatest::HasErrorObject());

    EXPECT_EQ(ds.Open("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False"), E_INVALIDARG);
    EXPECT_FALSE(ds.IsOpen());
    EXPECT_EQ(TakeSingleRecord().hr, E_INVALIDARG);
}

TEST_F(DataSourceTest, AFailedOpenLeavesTheDataSourceClosed) {
    EXPECT_TRUE(m_source.IsOpen());
    EXPECT_EQ(m_source.OpenFromFile(Root() + "/missing.mdb"), E_FAIL);
    EXPECT_FALSE(m_source.IsOpen());
    // A session made earlier keeps its connection and still works.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters"), "0");
    CSession session;
    EXPECT_EQ(session.Open(m_source), E_UNEXPECTED);
    EXPECT_EQ(TakeSingleRecord().guid, IID_IDBCreateSession);
}

TEST_F(DataSourceTest, ReadOnlyModeReadsButRefusesWrites) {
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName) VALUES ('Brown')"), S_OK);
    for (int viaString = 0; viaString < 2; ++viaString) {
        CDataSource ds;
        if (viaString) {
            ASSERT_EQ(ds.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_path + ";Mode=Read"), S_OK);
        } else {
            DataSourceOptions options;
            options.readOnly = true;
            ASSERT_EQ(ds.OpenFromFile(m_path, options), S_OK);
        }
        EXPECT_TRUE(ds.IsReadOnly());
        CSession session;
        ASSERT_EQ(session.Open(ds), S_OK);
        CCommand cmd;
        ASSERT_EQ(cmd.Open(session, "SELECT LastName FROM tblTesters"), S_OK);
        ASSERT_EQ(cmd.MoveFirst(), S_OK);
        cmd.Close();
        EXPECT_EQ(cmd.Execute(session, "INSERT INTO tblTesters (LastName) VALUES ('Smith')"), DB_E_ERRORSOCCURRED);
        const ErrorRecord r = TakeSingleRecord();
        EXPECT_EQ(r.hr, DB_E_ERRORSOCCURRED);
        EXPECT_NE(r.description.find("read-only"), std::string::npos) << r.description;
    }
}

TEST_F(DataSourceTest, WriteProtectedFilesAndFoldersAreReportedReadOnly) {
    m_session.Close();
    m_source.Close();
    const std::string protectedFile = Root() + "/protected/session.mdb";
    const std::string lockedFolder = Root() + "/locked/session.mdb";
    fs::create_directory(Root() + "/protected");
    fs::create_directory(Root() + "/locked");
    fs::copy_file(m_path, protectedFile);
    fs::copy_file(m_path, lockedFolder);
    chmod((Root() + "/protected").c_str(), 0777);
    chmod(protectedFile.c_str(), 0444);
    chmod(lockedFolder.c_str(), 0666);  // the file may be written, its folder not (no journal)
    chmod((Root() + "/locked").c_str(), 0555);

    for (const std::string& path : {protectedFile, lockedFolder}) {
        const int rc = tovtest::RunAsUnprivileged(Root(), [&] {
            CDataSource ds;
            if (ds.OpenFromFile(path) != DB_E_ERRORSOCCURRED)
                return 10;
            std::vector<ErrorRecord> records;
            if (GetErrorInfo(records) != S_OK || records.size() != 1 ||
                records[0].description.find("read-only") == std::string::npos)
                return 11;
            DataSourceOptions options;
            options.readOnly = true;
            if (ds.OpenFromFile(path, options) != S_OK)
                return 12;
            CSession session;
            CCommand cmd;
            if (session.Open(ds) != S_OK || cmd.Open(session, "SELECT count(*) FROM tblTesters") != S_OK)
                return 13;
            return 0;
        });
        EXPECT_EQ(rc, 0) << path;
    }
    chmod((Root() + "/locked").c_str(), 0755);
}

TEST_F(DataSourceTest, KeepsOneFilePerDatabase) {
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName) VALUES ('Brown')"), S_OK);
    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    ASSERT_EQ(Exec("INSERT INTO tblTesters (LastName) VALUES ('Smith')"), S_OK);
    ASSERT_EQ(m_session.Commit(), S_OK);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"session.mdb"});
}

// Two programs on one file: the second waits for the first's write lock.
TEST_F(DataSourceTest, SecondProgramWaitsForTheLockWithinTheBusyTimeout) {
    m_session.Close();
    m_source.Close();
    const std::string marker = Root() + "/locked.marker";
    const std::string release = Root() + "/release.marker";
    // The child holds its write until the parent has seen the short time-out give up.
    const auto waitFor = [](const std::string& path) { return tovtest::PollUntil([&] { return fs::exists(path); }); };
    const pid_t child = tovtest::ForkChild([&] {
        CDataSource ds;
        CSession session;
        CCommand cmd;
        if (ds.OpenFromFile(m_path) != S_OK || session.Open(ds) != S_OK || session.StartTransaction() != S_OK)
            return 10;
        if (cmd.Execute(session, "INSERT INTO tblTesters (LastName) VALUES ('Child')") != S_OK)
            return 11;
        tovtest::WriteFile(marker, "x");
        if (!waitFor(release))
            return 13;
        return session.Commit() == S_OK ? 0 : 12;
    });
    ASSERT_TRUE(waitFor(marker));

    // A short time-out gives up while the child still holds the lock ...
    DataSourceOptions impatient;
    impatient.busyTimeoutMs = 50;
    CDataSource quick;
    ASSERT_EQ(quick.OpenFromFile(m_path, impatient), S_OK);
    CSession quickSession;
    ASSERT_EQ(quickSession.Open(quick), S_OK);
    CCommand cmd;
    EXPECT_EQ(cmd.Execute(quickSession, "INSERT INTO tblTesters (LastName) VALUES ('Quick')"), DB_E_RESOURCELOCKED);
    EXPECT_NE(TakeSingleRecord().description.find("in use by another program"), std::string::npos);

    // ... the default one waits for the commit and then writes: once it waits, the
    // child commits.
    static std::string releasePath;
    releasePath = release;
    SetDatabaseWaitHook([] {
        if (!fs::exists(releasePath))
            tovtest::WriteFile(releasePath, "x");
    });
    CDataSource ds;
    ASSERT_EQ(ds.OpenFromFile(m_path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(ds), S_OK);
    EXPECT_EQ(cmd.Execute(session, "INSERT INTO tblTesters (LastName) VALUES ('Parent')"), S_OK);
    SetDatabaseWaitHook(nullptr);
    EXPECT_TRUE(fs::exists(release)) << "the write did not wait";
    EXPECT_EQ(tovtest::WaitChild(child), 0);
    ASSERT_EQ(cmd.Open(session, "SELECT LastName FROM tblTesters ORDER BY TesterID"), S_OK);
    std::vector<std::string> names;
    std::string name;
    while (cmd.MoveNext() == S_OK) {
        cmd.GetString(1, name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Child", "Parent"}));
}

// Another program holds the file in WAL mode and writes: the open neither needs
// the file to itself nor waits, and reads what is committed. Once the file is
// free, the next open takes it back to one file.
// The watch tells of another connection's commits only: the first look, then
// nothing for the data source's own writes, then another program's commit once.
TEST_F(DataSourceTest, TheDataVersionWatchTellsOfAnotherProgramsCommitsOnly) {
    ASSERT_EQ(Exec("CREATE TABLE tblWatch (Name TEXT)"), S_OK);
    CDataVersionWatch watch;
    EXPECT_TRUE(watch.Changed(m_source));
    EXPECT_FALSE(watch.Changed(m_source));
    ASSERT_EQ(Exec("INSERT INTO tblWatch VALUES ('Own')"), S_OK);
    EXPECT_FALSE(watch.Changed(m_source));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO tblWatch VALUES ('Other')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(watch.Changed(m_source));
    EXPECT_FALSE(watch.Changed(m_source));
    watch.Forget();
    EXPECT_TRUE(watch.Changed(m_source));
    CDataSource closed;
    EXPECT_TRUE(watch.Changed(closed));
}

// A data source opened anew is another connection, whose data versions count from
// their own start: the watch counts it as changed, also when the new connection
// takes the closed one's place in memory (closed and opened again at once) and
// the file changed since the watch last looked.
TEST_F(DataSourceTest, TheDataVersionWatchHoldsAcrossAReopenOfTheFile) {
    ASSERT_EQ(Exec("CREATE TABLE tblWatch (Name TEXT)"), S_OK);
    CDataVersionWatch watch;
    CDataSource source;
    ASSERT_EQ(source.OpenFromFile(m_path), S_OK);
    for (int reopen = 0; reopen < 8; ++reopen) {
        SCOPED_TRACE(reopen);
        EXPECT_TRUE(watch.Changed(source)) << "a connection the watch has not looked at";
        EXPECT_FALSE(watch.Changed(source));
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "INSERT INTO tblWatch VALUES ('meanwhile')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
        // Every other reopen puts the new connection where the closed one was.
        const CConnection* closed = source.Connection().get();
        const bool samePlace = reopen % 2 == 0;
        if (samePlace) {
            g_keptSize = sizeof(CConnection);
            g_keepWhenDeleted = closed;
        }
        source.Close();
        ASSERT_EQ(source.OpenFromFile(m_path), S_OK);
        if (samePlace) {
            g_keepWhenDeleted = nullptr;
            std::free(g_kept.exchange(nullptr));
            ASSERT_EQ(source.Connection().get(), closed) << "the new connection took the closed one's place";
        }
    }
}

TEST_F(DataSourceTest, AFileAnotherProgramWritesInWalModeOpensAtOnce) {
    m_session.Close();
    m_source.Close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE tblWal (Name TEXT);"
                                  "INSERT INTO tblWal VALUES ('Walled'); BEGIN IMMEDIATE; INSERT INTO tblWal VALUES ('Pending');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    {
        CDataSource ds;
        ASSERT_EQ(ds.OpenFromFile(m_path), S_OK);
        CSession session;
        ASSERT_EQ(session.Open(ds), S_OK);
        CCommand cmd;
        ASSERT_EQ(cmd.Open(session, "SELECT count(*) FROM tblWal"), S_OK);
        ASSERT_EQ(cmd.MoveFirst(), S_OK);
        std::int32_t count = 0;
        cmd.GetInt32(1, count);
        EXPECT_EQ(count, 1);
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    CDataSource free;
    ASSERT_EQ(free.OpenFromFile(m_path), S_OK);
    free.Close();
    EXPECT_FALSE(fs::exists(m_path + "-wal"));
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &check), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "delete");
    sqlite3_finalize(stmt);
    sqlite3_close(check);
}

// While a statement waits for another program's lock the program's wait hook runs
// again and again (its windows repaint there), marked as such, and the statement
// gives up after the time-out with the worded lock failure.
int g_waitCalls = 0;
bool g_markedWaiting = true;
void CountWait() {
    ++g_waitCalls;
    g_markedWaiting = g_markedWaiting && IsWaitingForDatabaseLock();
}

TEST_F(DataSourceTest, AStatementWaitingForALockRunsTheWaitHookUntilItGivesUp) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    DataSourceOptions waiting;
    waiting.busyTimeoutMs = 300;
    CDataSource ds;
    ASSERT_EQ(ds.OpenFromFile(m_path, waiting), DB_E_RESOURCELOCKED) << "the open reads the file";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(ds.OpenFromFile(m_path, waiting), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(ds), S_OK);
    SetDatabaseWaitHook(&CountWait);
    CCommand cmd;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = cmd.Execute(session, "INSERT INTO tblTesters (LastName) VALUES ('Waiting')");
    const auto waited = std::chrono::steady_clock::now() - start;
    SetDatabaseWaitHook(nullptr);
    EXPECT_EQ(hr, DB_E_RESOURCELOCKED);
    // How many slices fit in the time-out depends on how the machine schedules the
    // sleeps; what holds on any machine is that the statement waited out the whole
    // time-out and the hook ran during it.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_GE(g_waitCalls, 1);
    EXPECT_TRUE(g_markedWaiting);
    EXPECT_FALSE(IsWaitingForDatabaseLock());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

}  // namespace
