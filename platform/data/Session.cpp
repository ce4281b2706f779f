/*
 * A session keeps its transaction as the number its shared connection gave it, so it can tell its
 * own transaction from one another session began. Whether any transaction runs at all is asked of
 * SQLite each time. Begin and EndTransaction set that number, and Close clears it.
 */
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
    // Only this session's own transaction is rolled back, so one begun by another session on the
    // shared connection keeps running.
    if (InTransaction())
        sqlite3_exec(m_connection->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_transaction = 0;
    m_connection.reset();
}

bool CSession::InTransaction() const {
    return m_connection && m_connection->RunsTransaction(m_transaction);
}

bool CSession::TransactionRuns() const {
    return m_connection && !sqlite3_get_autocommit(m_connection->Handle());
}

bool CSession::HoldsWriteLock() const {
    return m_connection && sqlite3_txn_state(m_connection->Handle(), "main") == SQLITE_TXN_WRITE;
}

HRESULT CSession::StartTransaction() {
    // A read-only connection uses the deferred BEGIN because it never writes; every other start
    // uses BEGIN IMMEDIATE, which takes the file's write lock at once.
    return Begin(m_connection && m_connection->IsReadOnly() ? "BEGIN" : "BEGIN IMMEDIATE");
}

HRESULT CSession::StartReadTransaction() {
    return Begin("BEGIN");
}

HRESULT CSession::Begin(const char* sql) {
    if (!m_connection)
        return ReportDataError(E_UNEXPECTED, IID_ITransactionLocal, "The session is not open.");
    // The check is against the connection rather than the session, so a transaction another
    // session began also refuses this one.
    if (TransactionRuns())
        return ReportDataError(XACT_E_XTIONEXISTS, IID_ITransactionLocal,
                               "A transaction is already running on this database.");
    const HRESULT hr = m_connection->Exec(sql, IID_ITransactionLocal);
    if (FAILED(hr))
        return hr;
    m_transaction = m_connection->NumberTransaction();
    ClearErrorInfo();
    return S_OK;
}

HRESULT CSession::Commit() { return EndTransaction("COMMIT"); }

HRESULT CSession::Abort() { return EndTransaction("ROLLBACK"); }

HRESULT CSession::EndTransaction(const char* sql) {
    if (!m_connection)
        return ReportDataError(E_UNEXPECTED, IID_ITransactionLocal, "The session is not open.");
    // Also when SQLite rolled the session's transaction back by itself (disk full).
    if (!InTransaction())
        return ReportDataError(XACT_E_NOTRANSACTION, IID_ITransactionLocal,
                               "No transaction is running on this session.");
    // A COMMIT refused while the file is locked leaves the transaction running, one
    // that fails on a full disk may end it: InTransaction says which.
    const HRESULT hr = m_connection->Exec(sql, IID_ITransactionLocal);
    if (FAILED(hr)) {
        // When the failed statement left a transaction running, the session takes the connection's
        // current number, so InTransaction stays true and a later Commit or Abort can still end
        // it.
        if (TransactionRuns())
            m_transaction = m_connection->CurrentTransaction();
        return hr;
    }
    m_transaction = 0;
    ClearErrorInfo();
    return S_OK;
}
