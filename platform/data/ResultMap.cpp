/*
 * Turns SQLite result codes into the OLE DB HRESULTs that the store's callers test for, and leaves
 * one error record for each failure. MapSqliteResult picks the code from the primary result code,
 * and reads SQLite's message only for SQLITE_ERROR and SQLITE_SCHEMA. ReportSqliteError fetches
 * that message and maps it. For a code with worded text it logs the message and records that text;
 * otherwise it records the message itself with its context.
 */
#include "platform/data/ResultMap.h"

#include "platform/base/Result.h"
#include "platform/data/ErrorInfo.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// SQLITE_ERROR covers every fault of a statement; its text tells them apart.
HRESULT MapStatementError(const std::string& m) {
    if (StartsWith(m, "no such table"))
        return DB_E_NOTABLE;
    // Two wordings reach one code: a query naming an unknown column, and an INSERT naming a column
    // the table lacks.
    if (StartsWith(m, "no such column") || Contains(m, "has no column named"))
        return DB_E_BADCOLUMNID;
    if (Contains(m, " columns but ") && Contains(m, "values were supplied"))
        return DB_E_SCHEMAVIOLATION;
    if (StartsWith(m, "table ") && Contains(m, "already exists"))
        return DB_E_DUPLICATETABLEID;
    if (Contains(m, "cannot start a transaction within a transaction"))
        return XACT_E_XTIONEXISTS;
    if (Contains(m, "no transaction is active"))
        return XACT_E_NOTRANSACTION;
    // Any message not matched above, such as a syntax error, is blamed on the statement.
    return DB_E_ERRORSINCOMMAND;
}

}  // namespace

HRESULT MapSqliteResult(int rc, const std::string& message) {
    // An extended code carries its primary code in the low byte, so SQLITE_IOERR_READ lands on the
    // SQLITE_IOERR case, while rc keeps the detail tested in the CONSTRAINT and IOERR cases.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return S_OK;
    case SQLITE_ERROR:
    case SQLITE_SCHEMA: return MapStatementError(message);
    case SQLITE_READONLY: return DB_E_ERRORSOCCURRED;
    case SQLITE_PERM:
    case SQLITE_AUTH: return DB_SEC_E_PERMISSIONDENIED;
    case SQLITE_CONSTRAINT:
        // Only a CHECK failure counts as overflow; UNIQUE, NOT NULL and the other constraints stay
        // integrity violations.
        return rc == SQLITE_CONSTRAINT_CHECK ? DB_E_DATAOVERFLOW : DB_E_INTEGRITYVIOLATION;
    case SQLITE_TOOBIG: return DB_E_DATAOVERFLOW;
    case SQLITE_MISMATCH: return DB_E_CANTCONVERTVALUE;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_FULL: return STG_E_MEDIUMFULL;
    case SQLITE_CORRUPT: return STG_E_DOCFILECORRUPT;
    case SQLITE_IOERR:
        return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ ? STG_E_READFAULT : STG_E_WRITEFAULT;
    case SQLITE_INTERRUPT: return DB_E_CANCELED;
    case SQLITE_ABORT: return E_ABORT;
    case SQLITE_RANGE: return DB_E_BADORDINAL;
    case SQLITE_MISUSE: return E_UNEXPECTED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DB_E_RESOURCELOCKED;
    default: return E_FAIL;  // NOTADB, CANTOPEN, ...
    }
}

HRESULT ReportSqliteError(sqlite3* db, int rc, const GUID& iid, const std::string& context) {
    // Without a connection, only SQLite's generic text for rc is at hand.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const HRESULT hr = MapSqliteResult(rc, message);
    // A width CHECK shares its code with a value beyond the length limit, but names
    // the column in SQLite's words, which the callers show.
    const bool worded = (rc & 0xFF) != SQLITE_CONSTRAINT && GetWordedFailureText(hr) != nullptr;
    if (worded) {
        // The parentheses around the context are printed only when a context is given.
        std::fprintf(stderr, "%s: %s%s%s%s\n", kDataErrorSource, message.c_str(), context.empty() ? "" : " (",
                     context.c_str(), context.empty() ? "" : ")");
        return ReportDataError(hr, iid, GetWordedFailureText(hr));
    }
    std::string description = message;
    // A read-only refusal keeps SQLite's message but leads with what it means.
    if ((rc & 0xFF) == SQLITE_READONLY)
        description = "The database is read-only: " + message;
    if (!context.empty())
        description += " (" + context + ")";
    return ReportDataError(hr, iid, std::move(description));
}
