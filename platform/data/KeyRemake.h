// A table whose key column is not its INTEGER PRIMARY KEY, made so.
//
// The programs give a new row its key by leaving the key column to the table:
// only a column that is the rowid's alias fills itself. Another tool may have
// rebuilt a table so that its key is an ordinary column ("CREATE TABLE ... AS
// SELECT", "INTEGER PRIMARY KEY DESC", "INT PRIMARY KEY" on a table WITHOUT ROWID):
// a new row then gets no key (NULL) while the rowid counts on apart from every key.
// RemakeKeyTables writes such a table anew with its key as the rowid's alias and
// keeps what the programs and the file rely on:
//  - every row with all its values, the columns in their order (rows are read by
//    position) with their declared types, defaults, collations and checks; the key
//    column's declared type becomes INTEGER, another primary key a UNIQUE one;
//  - its indexes and triggers as the file defines them, AUTOINCREMENT where the
//    key had it or the caller asks for it (a file whose keys are never given
//    again): then the sequence starts above every key the table holds and every
//    number the file's sequence of the table had given;
//  - the key of every row that has one. A row whose key is NULL gets a key of its
//    own above all others: nothing names it, since a row naming NULL names nothing.
// A table whose keys cannot be kept is refused and nothing changes: a key two rows
// share, a key that is not a whole number.
//
// Contract: all the tables in one write transaction of their own, with the
// connection's foreign keys off and ALTER TABLE in its legacy form meanwhile (a
// table dropped and made again under its name must take no rows with it and leave
// the views and triggers naming it as they are), both put back afterwards. S_OK
// when every table has its key as the rowid's alias now (`remade` names those
// written anew). DB_E_SCHEMAVIOLATION with `problem` when a table is refused.
// Another failure (the file is read-only, another program holds it longer than the
// connection waits) comes back with its error record and `problem` naming the
// first table that needed the write. Nothing changed on any failure.
#pragma once

#include "platform/base/Types.h"

#include <string>
#include <vector>

class CSession;

struct KeyedTable {
    std::string table;
    std::string key;
    bool autoincrement = false;   // made anew, the key never gives a number again (AUTOINCREMENT)
};

HRESULT RemakeKeyTables(CSession& session, const std::vector<KeyedTable>& tables, std::string& problem,
                        std::vector<std::string>* remade = nullptr);

// Whether `key` is the INTEGER PRIMARY KEY of `table`: declared INTEGER, the key's
// only column, in a table with rowids, with no index of its own (a key declared
// DESC has one, and is no alias). False also when the table has no such column.
HRESULT IsRowidKey(const CSession& session, const std::string& table, const std::string& key, bool& alias);

// The CREATE TABLE statement of a table named `name` with the columns and
// constraints of `createSql` (a table's statement as the file keeps it), `key` its
// INTEGER PRIMARY KEY (AUTOINCREMENT where it was so or `autoincrement` asks for
// it) and the table with rowids. Empty when the statement cannot be read or names
// no column `key`.
std::string RowidKeyTableSql(const std::string& createSql, const std::string& name, const std::string& key,
                             bool autoincrement = false);
