// What a program needs of a database file from outside before it reads a row of
// it: every table it reads is a plain table with the columns it reads, in the
// order it reads them ("SELECT *" rows are read by position).
//  - Not a view: a view's query is whatever the file says, and a recursive one
//    runs without end, growing in memory until the system ends the program.
//  - Not a virtual table, whose rows come from a module rather than the file.
//  - No generated or hidden column anywhere in it: "SELECT *" gives a generated
//    column in its place, so every column after it would be read one off.
//  - Where the rows are told apart by a key (the grids hold rows by it), that
//    column is the table's INTEGER PRIMARY KEY: one integer per row, never two
//    rows with the same one. An untyped column, an INTEGER without the key or a
//    key of more columns holds any values, duplicates among them.
//  - Every column read compares and sorts with a collation this program has: a
//    collation the file names and nobody registered fails every query that
//    compares the column.
// Only the schema is read (sqlite_master and the tables' column lists), never a
// table's rows, so the check ends at once whatever the file holds.
#pragma once

#include "platform/base/Types.h"

#include <string>
#include <vector>

class CSession;

struct TableShape {
    std::string name;
    std::vector<std::string> columns;   // its first columns, in order; letter case aside
    bool optional = false;              // may be missing; when there, it must have this shape
    std::string key = {};               // the column that must be its INTEGER PRIMARY KEY; empty: none
    bool autoincrement = false;         // made so by CheckAndKeyTableShapes: its key never gives a number again
};

// S_OK when every table has its shape. DB_E_NOTABLE when a table that is not
// optional is missing, DB_E_SCHEMAVIOLATION when one has another shape; then
// `problem` says which and how ("tblITEM is a view, not a table", "tblITEM has no
// INTEGER PRIMARY KEY IID"). A failure to
// read the schema itself is returned as it is, with its error record.
HRESULT CheckTableShapes(const CSession& session, const std::vector<TableShape>& tables, std::string& problem);

// The same for a file the program writes rows into, where a key column that is
// there but not its table's INTEGER PRIMARY KEY is made so (platform/data/KeyRemake.h)
// once every table has its shape otherwise, all such tables in one write
// transaction. A refused remake (keys shared or not whole numbers) answers
// DB_E_SCHEMAVIOLATION with `problem`; a failure to write the file (read-only, held
// by another program) comes back as it is, with its error record and `problem`
// naming the table that needed the write. `remade` gets the tables written anew.
HRESULT CheckAndKeyTableShapes(CSession& session, const std::vector<TableShape>& tables, std::string& problem,
                               std::vector<std::string>* remade = nullptr);
