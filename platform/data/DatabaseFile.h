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
//
// BackupDatabaseFile copies a database, open in this program or elsewhere, to
// `target` on a read-only connection of its own: the copy is the database as one
// committed transaction left it, even while another connection writes. With a
// rollback journal (as every database of the system has) the file is copied byte
// for byte by the kernel under a read transaction, which keeps writers from
// changing it meanwhile; a database with a write-ahead log, or a file the kernel
// copy fails on, is copied page by page with SQLite's online backup. The copy gets
// the database's permission bits (client data stays private) and is made under a
// temporary name beside the target, renamed over it only when whole and on disk
// (platform/base/OutputFile.h), so a failure leaves an earlier copy as it was.
// Failures: the Win32 error of the target file as an HRESULT, or the database's
// failure with its error record.
#pragma once

#include "platform/base/Types.h"

#include <string>

HRESULT CompactDatabaseFile(const std::string& path);

HRESULT CreateDatabaseFromSchema(const std::string& path, const std::string& schemaSql);

HRESULT BackupDatabaseFile(const std::string& source, const std::string& target);
