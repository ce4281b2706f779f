// One open SQLite connection with the settings every database file of the system
// needs, shared by the data source, its sessions and their commands (the last
// owner closes it, as a COM data source lives while anything holds it).
//
// Opening really reads the file (SQLite opens lazily): a missing file, an empty
// file, a file that is no database or is damaged fails with E_FAIL; a file that
// cannot be written (write-protected, or in a folder where the journal cannot be
// made) fails with DB_E_ERRORSOCCURRED unless the caller asked for reading only. A
// missing file is never created except by CreateNew, which refuses an existing one.
// Every connection gets: extended result codes, the busy time-out (so two programs
// can share a file; while it waits the wait hook below runs every few tens of
// milliseconds), the text rules of SqlFunctions.h, enforced foreign keys, a
// rollback journal that is deleted after each transaction (one file is the whole
// database; a copy of it is a complete copy), and temporary data (statement and
// savepoint journals, sorts) in memory. A file another program has open in WAL
// mode is opened as it is, without waiting, and goes back to the rollback journal
// at an open that finds it free.
//
// A connection, and every session, command and statement made from it, is used by
// one thread at a time (the thread whose error object its calls fill). SQLite is
// therefore asked for no locking of its own on the connection: each call into it
// would otherwise take and drop a mutex nobody else contends for.
//
// A database file from outside is read with bounds: LimitValueBytes caps every
// text or blob SQLite will load (a longer one fails the statement with
// DB_E_DATAOVERFLOW before it is read into memory), and a progress poll lets the
// user stop a long statement - a sort of a large table runs in one step, before
// the first row - with the window repainting meanwhile. SQLite forbids running a
// statement on the connection from inside the poll; one that is begun there fails
// with DB_E_CANCELED instead.
//
// Prepared statements are kept for reuse, so a statement run once per row is
// compiled once: TakeStatement hands out a kept statement whose text is exactly
// `sql` (it is then the caller's alone) or null; ReturnStatement resets it, drops
// its parameter values and keeps it, finalizing the least recently returned one
// beyond kStatementCacheSize. Kept statements hold no lock on the file; they are
// finalized when the connection closes.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

enum class ConnectionMode {
    ReadWrite,  // an existing database that must be writable
    ReadOnly,   // an existing database, read only; writes fail with DB_E_ERRORSOCCURRED
    CreateNew,  // a new, empty database file; the file must not exist yet
};

constexpr int kDefaultBusyTimeoutMs = 5000;
constexpr int kBusyWaitSliceMs = 20;

// While a statement waits for another program's lock, `hook` is called on the
// waiting thread between sleeps of kBusyWaitSliceMs (never from inside itself):
// the user-interface layer lets its windows repaint there, so a program does not
// freeze while it waits. Null: nothing is called.
using DatabaseWaitHook = void (*)();
void SetDatabaseWaitHook(DatabaseWaitHook hook);

// True on a thread while its wait hook runs. A connection is then in the middle
// of a call: code run by the hook (a grid painting a row it has not read yet) must
// not read a database, and does without.
bool IsWaitingForDatabaseLock();

// While one lives on a thread, a statement there that finds the database locked by
// another program fails at once (DB_E_RESOURCELOCKED) instead of waiting; so does
// one run by the wait hook. For the reads a view makes to paint: a paint that
// waited would freeze the window, and the hook would repaint it from inside its
// own paint.
class CNoLockWait {
public:
    CNoLockWait();
    ~CNoLockWait();
    CNoLockWait(const CNoLockWait&) = delete;
    CNoLockWait& operator=(const CNoLockWait&) = delete;
    // Whether one lives on this thread.
    static bool Active();

private:
    bool m_outer;
};
constexpr std::size_t kStatementCacheSize = 16;
// Steps of SQLite's machine between two calls of a progress poll: a few
// milliseconds of work.
constexpr int kProgressSteps = 100000;

class CConnection {
public:
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // On failure leaves one error record (naming iid) and out empty.
    static HRESULT Open(const std::string& path, ConnectionMode mode, int busyTimeoutMs,
                        const GUID& iid, std::shared_ptr<CConnection>& out);

    sqlite3* Handle() const { return m_db; }
    const std::string& Path() const { return m_path; }
    // A number no other connection of the process ever had, also one opened later
    // where a closed one was: what "this connection" means to a watch of its data
    // version (Changed), whose numbers only count on one connection.
    std::uint64_t Serial() const { return m_serial; }
    bool IsReadOnly() const { return m_readOnly; }

    // A number that changes whenever another connection (another program, another
    // data source on the file) commits to the file, and only then: a copy of rows
    // read when it had some value is current while it keeps that value. -1 when it
    // cannot be read.
    std::int64_t DataVersion() const;

    // Runs statements that return no rows; reports a failure against iid.
    HRESULT Exec(const char* sql, const GUID& iid) const;

    // The most bytes a text or blob value may have on this connection (reading and
    // writing); 0 leaves SQLite's own limit.
    void LimitValueBytes(int bytes);
    // While set, `poll` runs every kProgressSteps steps of SQLite's machine; when it
    // answers false the statement stops with DB_E_CANCELED. An empty poll removes it.
    void SetProgressPoll(std::function<bool()> poll);
    // Inside the poll: no statement may begin. The failure (DB_E_CANCELED, with an
    // error record naming iid) or S_OK.
    HRESULT CheckNotPolling(const GUID& iid) const;
    // Whether the poll runs now (a statement of the connection is half-way).
    bool IsPolling() const { return m_polling; }

    sqlite3_stmt* TakeStatement(std::string_view sql);
    void ReturnStatement(sqlite3_stmt* stmt);
    std::size_t KeptStatementCount() const { return m_kept.size(); }

    // The transactions on the connection are numbered: each one a session begins
    // takes the next number, and each end SQLite reports (a commit, a rollback,
    // also one it made by itself after a full disk, an I/O failure or an
    // interrupt) moves the number on. A session knows its transaction by its
    // number, so it never takes one begun after its own ended for its own: the
    // next session's, nor one begun otherwise on the connection (a SAVEPOINT, a
    // raw BEGIN).
    std::uint64_t NumberTransaction() { return ++m_transactions; }
    // The number of the transaction running now. SQLite reports a commit as it
    // begins, so one it then refused (the file locked) leaves the same transaction
    // running under this new number.
    std::uint64_t CurrentTransaction() const { return m_transactions; }
    // Whether the transaction numbered `number` still runs.
    bool RunsTransaction(std::uint64_t number) const;

private:
    CConnection(sqlite3* db, std::string path, bool readOnly);
    // SQLite's busy handler: sleeps a slice and runs the wait hook until the
    // connection's time-out has passed since the first call for this lock.
    static int OnBusy(void* connection, int calls);
    // SQLite's commit and rollback hooks: a transaction ended.
    static int OnTransactionEnd(void* connection);

    sqlite3* m_db;
    std::string m_path;
    bool m_readOnly;
    std::uint64_t m_serial;
    std::vector<sqlite3_stmt*> m_kept;  // least recently returned first
    std::function<bool()> m_poll;
    bool m_polling = false;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    std::chrono::steady_clock::time_point m_busySince;
    std::uint64_t m_transactions = 0;
};
