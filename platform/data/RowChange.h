// Writing one row the way the store's records do: fill the row's columns, mark the
// ones the database supplies "ignore" (the autonumber key, a column left to its
// default), insert, and take the new key back; or write changed columns back to
// the row with a given key. Table and column names come from the program, never
// from outside text; values always travel as parameters.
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

// INSERT INTO table (columns not ignored) VALUES (...); *newKey gets the key the
// database gave the row (its autonumber). All columns ignored: a row of defaults.
HRESULT InsertRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, std::int64_t* newKey = nullptr);

// UPDATE table SET (columns not ignored) WHERE keyColumn = key. *rowsChanged gets
// the number of rows written (0 when no row has that key, which is no failure).
HRESULT UpdateRow(const CSession& session, const std::string& table,
                  const std::vector<CColumnValue>& values, const std::string& keyColumn,
                  std::int64_t key, DBROWCOUNT* rowsChanged = nullptr);
