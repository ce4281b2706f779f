#include "platform/data/DatabaseFile.h"

#include "platform/base/Result.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"

#include <sqlite3.h>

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
