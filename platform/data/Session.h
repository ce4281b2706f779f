// CSession: a session on an open data source, the place where commands are made
// and transactions run. All sessions of one data source share its connection, so
// a transaction started on one covers the statements of every session of that
// data source until it is committed or aborted; a second StartTransaction while
// one runs fails with XACT_E_XTIONEXISTS, Commit or Abort without one with
// XACT_E_NOTRANSACTION. A session closed (or destroyed) inside its transaction
// aborts it. A writing transaction takes the file's write lock at its start, so
// two programs never deadlock half-way through. SQLite ends a transaction by itself
// after some failures (a full disk, an I/O failure, an interrupt): the session's
// state is read from SQLite each time, so it follows at once, and the next
// StartTransaction on the data source begins a new one.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/Connection.h"

#include <cstdint>
#include <memory>

class CDataSource;

class CSession {
public:
    CSession() = default;
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // E_UNEXPECTED when the data source is not open.
    HRESULT Open(const CDataSource& dataSource);
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }

    HRESULT StartTransaction();
    // A transaction that reads one state of the file throughout: it locks nothing
    // until its first read, then keeps other programs from committing (not from
    // reading) until it ends. It is meant for reading: a write inside it has to
    // take the write lock then, and fails at once while another program holds it.
    HRESULT StartReadTransaction();
    HRESULT Commit();
    HRESULT Abort();
    // Whether the transaction this session began still runs.
    bool InTransaction() const;
    // Whether a transaction runs on the connection now: this session's, another
    // session's of the same data source, or none any more after SQLite rolled one
    // back by itself (a full disk, an I/O failure).
    bool TransactionRuns() const;
    // Whether the connection holds the file's write lock now (a writing
    // transaction runs on it): until that transaction ends no other connection can
    // change the file, so what a read inside it found stays so for its writes.
    bool HoldsWriteLock() const;

    const std::shared_ptr<CConnection>& Connection() const { return m_connection; }

private:
    HRESULT Begin(const char* sql);
    HRESULT EndTransaction(const char* sql);

    std::shared_ptr<CConnection> m_connection;
    std::uint64_t m_transaction = 0;   // the connection's number of the one it began; 0: none
};
