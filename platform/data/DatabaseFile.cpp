#include "platform/data/DatabaseFile.h"

#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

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

HRESULT BackupDatabaseFile(const std::string& source, const std::string& target) {
    std::shared_ptr<CConnection> from;
    HRESULT hr = CConnection::Open(source, ConnectionMode::ReadOnly, kDefaultBusyTimeoutMs, IID_IDBInitialize, from);
    if (FAILED(hr))
        return hr;
    COutputFile file;
    if (const long err = file.Create(target, {}, OutputKind::Database))
        return HRESULT_FROM_WIN32(err);
    sqlite3* to = nullptr;
    int rc = sqlite3_open_v2(file.TempPath().c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(to, 1);
        // The work file is thrown away unless whole, and Commit puts it on disk
        // before the rename: it needs no journal and no syncs of its own.
        sqlite3_exec(to, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from->Handle(), "main");
        if (backup) {
            // All pages in one step, so the copy is one snapshot of the source; a
            // writer in the middle of its commit holds the file a moment.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDefaultBusyTimeoutMs);
            do {
                rc = sqlite3_backup_step(backup, -1);
                if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
                    sqlite3_sleep(10);
            } while (((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) &&
                     std::chrono::steady_clock::now() < deadline);
            sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? sqlite3_errcode(to) : rc;
        } else {
            rc = sqlite3_errcode(to);
        }
    }
    if (rc != SQLITE_OK)
        hr = ReportSqliteError(to, rc, IID_IDBInitialize, "backing up '" + source + "'");
    sqlite3_close(to);
    if (FAILED(hr))
        return hr;
    if (const long err = file.Commit())
        return HRESULT_FROM_WIN32(err);
    ClearErrorInfo();
    return S_OK;
}
