#include "platform/data/Connection.h"

#include "platform/base/Result.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/SqlFunctions.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>


namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// SQLite may read "file:..." as a URI; a path must stay a path.
std::string PlainPath(const std::string& path) {
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

HRESULT FileFault(const std::string& text, const std::string& path, const GUID& iid) {
    return ReportDataError(E_FAIL, iid, text + " '" + path + "'.");
}

// The rows live in the database file alone: a rollback journal, deleted after each
// transaction. A file another program switched to WAL mode can leave that mode
// only while nobody else has it open; while someone has, it is used as it is
// (SQLite reads and writes it all the same) and a later open switches it back.
// That switch never waits for the other program.
int KeepRollbackJournal(sqlite3* db) {
    bool wal = false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
        wal = text != nullptr && sqlite3_stricmp(reinterpret_cast<const char*>(text), "wal") == 0;
        rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        return rc;
    if (!wal)
        return sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    CNoLockWait noWait;
    rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? SQLITE_OK : rc;
}

// Settings and the probe read; on failure the error record is already left.
HRESULT Prepare(sqlite3* db, ConnectionMode mode, const std::string& path, const GUID& iid) {
    sqlite3_extended_result_codes(db, 1);
    int rc = RegisterTextFunctions(db);
    if (rc != SQLITE_OK)
        return ReportSqliteError(db, rc, iid, "registering the text functions");
    rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ReportSqliteError(db, rc, iid, "enabling foreign keys");
    // What a statement or a savepoint may have to take back inside a transaction is
    // kept in memory, not in a temporary file written page by page; the rollback
    // journal beside the database still makes every transaction whole on disk.
    rc = sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ReportSqliteError(db, rc, iid, "keeping temporary data in memory");
    // The first real read of the file: a file that is no database fails here.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ReportSqliteError(db, rc, iid, "opening '" + path + "'");
    if (mode == ConnectionMode::ReadWrite) {
        // A write-protected file is opened for reading without a word; say so.
        if (sqlite3_db_readonly(db, "main") == 1 || access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
            return ReportDataError(DB_E_ERRORSOCCURRED, iid,
                                   "The database file '" + path + "' is read-only.");
    }
    if (mode != ConnectionMode::ReadOnly) {
        rc = KeepRollbackJournal(db);
        if (rc != SQLITE_OK)
            return ReportSqliteError(db, rc, iid, "setting the journal mode of '" + path + "'");
    }
    return S_OK;
}

std::atomic<DatabaseWaitHook> g_waitHook{nullptr};
thread_local bool t_inWaitHook = false;
thread_local bool t_noLockWait = false;

}  // namespace

void SetDatabaseWaitHook(DatabaseWaitHook hook) { g_waitHook = hook; }

bool IsWaitingForDatabaseLock() { return t_inWaitHook; }

CNoLockWait::CNoLockWait() : m_outer(t_noLockWait) { t_noLockWait = true; }

CNoLockWait::~CNoLockWait() { t_noLockWait = m_outer; }

bool CNoLockWait::Active() { return t_noLockWait; }

int CConnection::OnBusy(void* connection, int calls) {
    if (t_noLockWait || t_inWaitHook)
        return 0;
    auto* self = static_cast<CConnection*>(connection);
    const auto now = std::chrono::steady_clock::now();
    if (calls == 0)
        self->m_busySince = now;
    const auto left = std::chrono::milliseconds(self->m_busyTimeoutMs) - (now - self->m_busySince);
    if (left <= std::chrono::milliseconds::zero())
        return 0;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(kBusyWaitSliceMs)));
    if (const DatabaseWaitHook hook = g_waitHook) {
        t_inWaitHook = true;
        hook();
        t_inWaitHook = false;
    }
    return 1;
}

namespace {
std::atomic<std::uint64_t> g_connectionSerials{0};
}  // namespace

CConnection::CConnection(sqlite3* db, std::string path, bool readOnly)
    : m_db(db), m_path(std::move(path)), m_readOnly(readOnly), m_serial(++g_connectionSerials) {
    sqlite3_commit_hook(m_db, &CConnection::OnTransactionEnd, this);
    sqlite3_rollback_hook(m_db, [](void* self) { OnTransactionEnd(self); }, this);
}

int CConnection::OnTransactionEnd(void* connection) {
    ++static_cast<CConnection*>(connection)->m_transactions;
    return 0;   // the commit goes on
}

CConnection::~CConnection() {
    for (sqlite3_stmt* stmt : m_kept)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

HRESULT CConnection::Open(const std::string& path, ConnectionMode mode, int busyTimeoutMs,
                          const GUID& iid, std::shared_ptr<CConnection>& out) {
    out.reset();
    if (path.empty())
        return ReportDataError(E_INVALIDARG, iid, "No database file was named.");
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (mode == ConnectionMode::CreateNew) {
        if (exists)
            return ReportDataError(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), iid,
                                   "The database file '" + path + "' already exists.");
    } else {
        if (!exists)
            return FileFault("Could not find file", path, iid);
        if (!S_ISREG(st.st_mode))
            return FileFault("Not a database file:", path, iid);
        // SQLite takes an empty file for an empty database; here it is a broken one.
        if (st.st_size == 0)
            return FileFault("Unrecognized database format", path, iid);
    }

    int flags = SQLITE_OPEN_NOMUTEX;  // one thread at a time: see the contract
    switch (mode) {
    case ConnectionMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case ConnectionMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case ConnectionMode::CreateNew: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(PlainPath(path).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const HRESULT hr = ReportSqliteError(db, rc, iid, "opening '" + path + "'");
        sqlite3_close(db);
        return hr;
    }
    std::shared_ptr<CConnection> connection(new CConnection(db, path, mode == ConnectionMode::ReadOnly));
    connection->m_busyTimeoutMs = busyTimeoutMs;
    sqlite3_busy_handler(db, &CConnection::OnBusy, connection.get());
    const HRESULT hr = Prepare(db, mode, path, iid);
    if (FAILED(hr))
        return hr;
    out = std::move(connection);
    return S_OK;
}

void CConnection::LimitValueBytes(int bytes) {
    if (bytes > 0)
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, bytes);
}

void CConnection::SetProgressPoll(std::function<bool()> poll) {
    m_poll = std::move(poll);
    if (!m_poll) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        m_db, kProgressSteps,
        [](void* context) -> int {
            auto* self = static_cast<CConnection*>(context);
            if (self->m_polling || !self->m_poll)
                return 0;
            self->m_polling = true;
            const bool goOn = self->m_poll();
            self->m_polling = false;
            return goOn ? 0 : 1;
        },
        this);
}

HRESULT CConnection::CheckNotPolling(const GUID& iid) const {
    if (!m_polling)
        return S_OK;
    return ReportDataError(DB_E_CANCELED, iid, "The database is busy with a long read.");
}

HRESULT CConnection::Exec(const char* sql, const GUID& iid) const {
    if (const HRESULT busy = CheckNotPolling(iid); FAILED(busy))
        return busy;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ReportSqliteError(m_db, rc, iid, sql);
    return S_OK;
}

std::int64_t CConnection::DataVersion() const {
    sqlite3_stmt* stmt = nullptr;
    std::int64_t version = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

bool CConnection::RunsTransaction(std::uint64_t number) const {
    return number != 0 && number == m_transactions && !sqlite3_get_autocommit(m_db);
}

sqlite3_stmt* CConnection::TakeStatement(std::string_view sql) {
    // Newest first: a statement run once per row was returned a moment ago.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        const char* text = sqlite3_sql(*it);
        if (text && sql == text) {
            sqlite3_stmt* stmt = *it;
            m_kept.erase(std::next(it).base());
            return stmt;
        }
    }
    return nullptr;
}

void CConnection::ReturnStatement(sqlite3_stmt* stmt) {
    if (!stmt)
        return;
    sqlite3_reset(stmt);  // its result repeats the last step's, already reported
    sqlite3_clear_bindings(stmt);
    // One kept statement per text: a second one (two commands ran it at once) goes.
    const char* text = sqlite3_sql(stmt);
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        const char* keptText = sqlite3_sql(*it);
        if (text && keptText && std::strcmp(text, keptText) == 0) {
            sqlite3_finalize(*it);
            m_kept.erase(it);
            break;
        }
    }
    if (m_kept.size() >= kStatementCacheSize) {
        sqlite3_finalize(m_kept.front());
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back(stmt);
}
