#include "platform/data/DatabaseFile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every failure of a compaction reaches the caller as E_FAIL, its record kept.
HRESULT AsCompactionFailure(HRESULT hr) {
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    for (ErrorRecord& r : records)
        r.hr = E_FAIL;
    SetErrorRecords(std::move(records));
    return FAILED(hr) ? E_FAIL : hr;
}

}  // namespace

HRESULT CompactDatabaseFile(const std::string& path) {
    std::shared_ptr<CConnection> connection;
    // Read-write without create: a missing file must not become an empty database.
    HRESULT hr = CConnection::Open(path, ConnectionMode::ReadWrite, kDefaultBusyTimeoutMs,
                                   IID_IDBInitialize, connection);
    if (FAILED(hr))
        return AsCompactionFailure(hr);
    hr = connection->Exec("VACUUM", IID_IDBInitialize);
    if (FAILED(hr))
        return AsCompactionFailure(hr);
    ClearErrorInfo();
    return S_OK;
}

HRESULT CreateDatabaseFromSchema(const std::string& path, const std::string& schemaSql) {
    std::shared_ptr<CConnection> connection;
    HRESULT hr = CConnection::Open(path, ConnectionMode::CreateNew, kDefaultBusyTimeoutMs,
                                   IID_IDBInitialize, connection);
    if (FAILED(hr)) {
        if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))
            std::remove(path.c_str());
        return hr;
    }
    hr = connection->Exec("BEGIN", IID_IDBInitialize);
    if (SUCCEEDED(hr)) {
        const int rc = sqlite3_exec(connection->Handle(), schemaSql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            hr = ReportSqliteError(connection->Handle(), rc, IID_IDBInitialize, "creating '" + path + "'");
    }
    if (SUCCEEDED(hr))
        hr = connection->Exec("COMMIT", IID_IDBInitialize);
    connection.reset();
    if (FAILED(hr)) {
        std::remove(path.c_str());
        return hr;
    }
    ClearErrorInfo();
    return S_OK;
}

namespace {

// Whether the database keeps its changes in a write-ahead log beside the file: the
// file alone is then not the whole database, and only SQLite can copy it.
bool UsesWriteAheadLog(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        wal = mode != nullptr && sqlite3_stricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(stmt);
    return wal;
}

// The file copied as it lies on disk into `file`'s temporary file, while a read
// transaction on `from` keeps every writer from changing it: with a rollback
// journal a writer changes the file only under an exclusive lock, which waits for
// the readers. Err on anything unusual (a write-ahead log, a lock that stays, a
// file system that will not copy): the caller then lets SQLite copy the pages.
bool CopyStillFile(CConnection& from, const std::string& source, COutputFile& file) {
    if (UsesWriteAheadLog(from.Handle()))
        return false;
    // The shared lock is taken by the first read inside the transaction and held
    // until its end; the busy time-out lets a writer finish its commit first.
    if (sqlite3_exec(from.Handle(), "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        sqlite3_exec(from.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    bool ok = false;
    const int in = OpenCloseOnExec(source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    const int out = in >= 0 ? OpenCloseOnExec(file.TempPath().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW) : -1;
    struct stat st {};
    if (out >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && CopyFileData(in, out) == ERROR_SUCCESS) {
        struct stat copied {};
        ok = ::fstat(out, &copied) == 0 && copied.st_size == st.st_size;
    }
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    if (in >= 0)
        ::close(in);
    sqlite3_exec(from.Handle(), "COMMIT", nullptr, nullptr, nullptr);
    return ok;
}

// SQLite's online backup of `from` into the file at `path`: page by page, all in
// one step, so the copy is one snapshot of the source. SQLITE_OK or the fault.
int CopyPages(CConnection& from, const std::string& path, sqlite3*& to) {
    int rc = sqlite3_open_v2(path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_extended_result_codes(to, 1);
    // The work file is thrown away unless whole, and Commit puts it on disk before
    // the rename: it needs no journal and no syncs of its own.
    sqlite3_exec(to, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from.Handle(), "main");
    if (!backup)
        return sqlite3_errcode(to);
    // A writer in the middle of its commit holds the file a moment.
    const auto busy = [](int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDefaultBusyTimeoutMs);
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (busy(rc))
            sqlite3_sleep(10);
    } while (busy(rc) && std::chrono::steady_clock::now() < deadline);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? sqlite3_errcode(to) : rc;
}

}  // namespace

HRESULT BackupDatabaseFile(const std::string& source, const std::string& target) {
    std::shared_ptr<CConnection> from;
    HRESULT hr = CConnection::Open(source, ConnectionMode::ReadOnly, kDefaultBusyTimeoutMs, IID_IDBInitialize, from);
    if (FAILED(hr))
        return hr;
    struct stat st {};
    COutputFile file;
    // Client data: the copy is as private as the database.
    file.SetMode(CopyModeOf(::stat(source.c_str(), &st) == 0 ? st.st_mode : 0600));
    if (const long err = file.Create(target, {}, OutputKind::Database))
        return HRESULT_FROM_WIN32(err);
    if (!CopyStillFile(*from, source, file)) {
        // Whatever the file copy wrote before it gave up goes first.
        if (::truncate(file.TempPath().c_str(), 0) != 0)
            return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        sqlite3* to = nullptr;
        const int rc = CopyPages(*from, file.TempPath(), to);
        if (rc != SQLITE_OK)
            hr = ReportSqliteError(to, rc, IID_IDBInitialize, "backing up '" + source + "'");
        sqlite3_close(to);
        if (FAILED(hr))
            return hr;
    }
    if (const long err = file.Commit())
        return HRESULT_FROM_WIN32(err);
    ClearErrorInfo();
    return S_OK;
}
