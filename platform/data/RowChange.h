// Writing one row the way the store's records do: fill the row's columns, mark the
// ones the database supplies "ignore" (the autonumber key, a column left to its
// default), insert, and take the new key back from the row's key column; or write changed columns back to
// the row with a given key. A row that refers to others (a step to its protocol, a
// tray item to its session) is written by the child forms, only where its parent
// rows exist, checked by SQLite in the same statement: no other program can delete
// a parent between a look and the write. Table and column names come from the
// program, never from outside text; values always travel as parameters.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/DBTypes.h"
#include "platform/data/DBValue.h"

#include <cstdint>
#include <string>
#include <vector>

class CSession;

struct CColumnValue {
    std::string column;
    CDBValue value;
};

// A parent of a row: the row of `table` whose `keyColumn` holds `key`.
struct CParentRow {
    std::string table;
    std::string keyColumn;
    std::int64_t key = 0;
};

// INSERT INTO table (columns not ignored) VALUES (...). All columns ignored: a row
// of defaults. *newKey gets the key the database gave the row, read from the row's
// `keyColumn` in the statement that writes it: a row the table gives no key there
// (another program rebuilt the table so that the column no longer fills itself) is
// not written, and the insert fails in words (DB_E_SCHEMAVIOLATION). Without a key
// column, the rowid: only for a table whose key the open found to be the rowid's
// alias.
HRESULT InsertRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                  std::int64_t* newKey = nullptr, const std::string& keyColumn = {});

// UPDATE table SET (columns not ignored) WHERE keyColumn = key. *rowsChanged gets
// the number of rows written (0 when no row has that key, which is no failure).
HRESULT UpdateRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, const std::string& keyColumn,
                  std::int64_t key, DBROWCOUNT* rowsChanged = nullptr);

// A column that names a row the new row can do without (what a reading was tested
// with): it holds `parent.key` where that row exists and `none` where it does not,
// decided in the statement that writes the row.
struct CReferenceValue {
    std::string column;
    CParentRow parent;
    CDBValue none;
};

// InsertRow, only where every parent row exists (INSERT ... SELECT ... WHERE
// EXISTS ...). DB_E_NOTFOUND when one does not: nothing is written, *missing gets
// the index of the first parent not found and an error record names it. Other
// failures as InsertRow. At least one column must be given.
// The new key as InsertRow gives it.
HRESULT InsertChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::vector<CParentRow>& parents, std::int64_t* newKey = nullptr,
                       std::size_t* missing = nullptr, const std::string& keyColumn = {});
// The same with `references` among the row's columns; *cleared (when given) gets
// the indexes of those written as `none`, read back from the row just written.
HRESULT InsertChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::vector<CParentRow>& parents, const std::vector<CReferenceValue>& references,
                       std::int64_t* newKey, std::size_t* missing, std::vector<std::size_t>* cleared,
                       const std::string& keyColumn = {});

// UpdateRow, only where every parent row exists, and only while the row also
// meets `guard` (an SQL condition of the program's own with its '?' taking
// `guardValues`; empty: none). DB_E_NOTFOUND when a parent does not exist, as
// InsertChildRow; otherwise as UpdateRow, *rowsChanged 0 when no row has the key
// or it fails the guard.
HRESULT UpdateChildRow(const CSession& session, const std::string& table, const std::vector<CColumnValue>& values,
                       const std::string& keyColumn, std::int64_t key, const std::vector<CParentRow>& parents,
                       const std::string& guard = {}, const std::vector<CDBValue>& guardValues = {},
                       DBROWCOUNT* rowsChanged = nullptr, std::size_t* missing = nullptr);

// Whether the row of `parent` exists: S_OK when it does, S_FALSE when not, or the
// read's failure.
HRESULT FindParentRow(const CSession& session, const CParentRow& parent);
