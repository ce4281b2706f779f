#include "platform/data/Session.h"

#include "platform/base/Result.h"
#include "platform/data/DBTypes.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"

#include <sqlite3.h>

CSession::~CSession() {
    Close();
}

HRESULT CSession::Open(const CDataSource& dataSource) {
    Close();
    if (!dataSource.IsOpen())
        return ReportDataError(E_UNEXPECTED, IID_IDBCreateSession, "The data source is not open.");
    m_connection = dataSource.Connection();
    ClearErrorInfo();
    return S_OK;
}

void CSession::Close() {
    if (m_inTransaction && m_connection && !sqlite3_get_autocommit(m_connection->Handle()))
        sqlite3_exec(m_connection->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    m_connection.reset();
}

bool CSession::TransactionRuns() const {
    return m_connection && !sqlite3_get_autocommit(m_connection->Handle());
}

HRESULT CSession::StartTransaction() {
    return Begin(m_connection && m_connection->IsReadOnly() ? "BEGIN" : "BEGIN IMMEDIATE");
}

HRESULT CSession::StartReadTransaction() {
    return Begin("BEGIN");
}

HRESULT CSession::Begin(const char* sql) {
    if (!m_connection)
        return ReportDataError(E_UNEXPECTED, IID_ITransactionLocal, "The session is not open.");
    if (m_inTransaction || !sqlite3_get_autocommit(m_connection->Handle()))
        return ReportDataError(XACT_E_XTIONEXISTS, IID_ITransactionLocal,
                               "A transaction is already running on this database.");
    const HRESULT hr = m_connection->Exec(sql, IID_ITransactionLocal);
    if (FAILED(hr))
        return hr;
    m_inTransaction = true;
    ClearErrorInfo();
    return S_OK;
}

HRESULT CSession::Commit() { return EndTransaction("COMMIT"); }

HRESULT CSession::Abort() { return EndTransaction("ROLLBACK"); }

HRESULT CSession::EndTransaction(const char* sql) {
    if (!m_connection)
        return ReportDataError(E_UNEXPECTED, IID_ITransactionLocal, "The session is not open.");
    // SQLite rolls a transaction back by itself after some failures (disk full).
    if (m_inTransaction && sqlite3_get_autocommit(m_connection->Handle()))
        m_inTransaction = false;
    if (!m_inTransaction)
        return ReportDataError(XACT_E_NOTRANSACTION, IID_ITransactionLocal,
                               "No transaction is running on this session.");
    const HRESULT hr = m_connection->Exec(sql, IID_ITransactionLocal);
    if (FAILED(hr)) {
        // A COMMIT refused while the file is locked leaves the transaction running.
        m_inTransaction = !sqlite3_get_autocommit(m_connection->Handle());
        return hr;
    }
    m_inTransaction = false;
    ClearErrorInfo();
    return S_OK;
}
