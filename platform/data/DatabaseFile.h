// Whole-file operations on a database that no data source of this program holds.
//
// CompactDatabaseFile rebuilds the file in place (VACUUM) on a connection of its
// own: free pages go, the file shrinks, tables and rows stay. It never swaps the
// file for another one, so a second program that has the file open keeps working
// on the same file and sees the compacted data. A file that is missing, empty, no
// database or damaged is left exactly as it was; every failure answers E_FAIL with
// an error record saying why.
//
// CreateDatabaseFromSchema makes a new database file from SQL text (CREATE TABLE
// statements, and rows to start with) in one transaction; the file must not exist
// yet. On failure no file is left behind and the SQLite fault's code is returned.
#pragma once

#include "platform/base/Types.h"

#include <string>

HRESULT CompactDatabaseFile(const std::string& path);

HRESULT CreateDatabaseFromSchema(const std::string& path, const std::string& schemaSql);
