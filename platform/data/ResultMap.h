// How SQLite's failures reach the store: as the OLE DB result codes the store's
// callers test for, with an error record that says what SQLite said and where.
//
//   file is no database, cannot be opened          -> E_FAIL
//   file damaged (a page that cannot be read)      -> STG_E_DOCFILECORRUPT
//   I/O error reading / writing                    -> STG_E_READFAULT / STG_E_WRITEFAULT
//   the file stays locked by another program (busy, locked)          -> DB_E_RESOURCELOCKED
//   write refused because the file or connection is read-only -> DB_E_ERRORSOCCURRED
//   no such table                                  -> DB_E_NOTABLE
//   no such column / table has no column named x   -> DB_E_BADCOLUMNID
//   table has N columns but M values were supplied -> DB_E_SCHEMAVIOLATION
//   table already exists                           -> DB_E_DUPLICATETABLEID
//   CHECK constraint (the schemas' text widths and value ranges), value too big
//                                                  -> DB_E_DATAOVERFLOW
//   UNIQUE, PRIMARY KEY, NOT NULL, FOREIGN KEY     -> DB_E_INTEGRITYVIOLATION
//   BEGIN inside a transaction / COMMIT outside    -> XACT_E_XTIONEXISTS / XACT_E_NOTRANSACTION
//   other faults of the statement (syntax, unknown function, ...) -> DB_E_ERRORSINCOMMAND
//   out of memory -> E_OUTOFMEMORY, disk full -> STG_E_MEDIUMFULL, interrupted ->
//   DB_E_CANCELED, parameter position out of range -> DB_E_BADORDINAL,
//   type mismatch -> DB_E_CANTCONVERTVALUE, misuse -> E_UNEXPECTED.
// A lock, a full or failing disk, a damaged file and a value beyond the length
// limit are no fault of the statement and nothing the user can read a statement
// for: the record says in words what happened and what was kept
// (GetWordedFailureText of Result.h), and SQLite's message with the statement goes
// to the program's log (standard error) for whoever looks into it.
// A width overflow is deliberately not an integrity violation: the item store
// passes over rows refused as integrity violations (duplicates) without a word,
// while a text too long for its column is a fault the user must hear about.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Types.h"

#include <string>

struct sqlite3;

// rc is an (extended) SQLite result code, message SQLite's text for it.
HRESULT MapSqliteResult(int rc, const std::string& message);

// Maps rc with the connection's message, leaves one error record with the
// description "<SQLite's message> (<context>)" and returns the code; for a failure
// worded for the user the description is that text and the message with the
// context is logged.
HRESULT ReportSqliteError(sqlite3* db, int rc, const GUID& iid, const std::string& context);
