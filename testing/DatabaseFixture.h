// Database fixtures: a database of each kind made from the schema the programs
// ship with, plus the rows a test chooses, at a path of the test's own.
#pragma once

#include <cstddef>
#include <string>

namespace tovtest {

enum class DatabaseKind { Session, Protocol, Item };

// The shipped schema of a kind (read from the source tree, never written).
std::string SchemaPath(DatabaseKind kind);

// Makes a new database file of that kind at `path` (which must not exist yet) and
// runs `rowsSql` (INSERT statements and the like) in the same transaction. A
// failure fails the current test and leaves no file. `encoding` ("UTF-16le", say,
// as in a file made through sqlite3_open16): the file's text encoding, when not
// SQLite's default UTF-8.
void MakeDatabase(const std::string& path, DatabaseKind kind, const std::string& rowsSql = {},
                  const std::string& encoding = {});

// Runs statements on an existing database file outside the code under test, e.g. to
// change rows behind a program's back. A failure fails the current test.
void ExecOnDatabase(const std::string& path, const std::string& sql);

// The first column of the first row of a query, as text ("" when there is no row).
std::string QueryScalar(const std::string& path, const std::string& sql);

// The rows of an item database whose parents the file lacks, one description
// each ("link 2/30/53 without its item; state 700 without its attribute"); ""
// when every link has its item and its state (of an attribute that is there),
// every state its attribute and the attribute it leads to, and every attribute
// its parent attribute.
std::string ItemRowsWithoutParent(const std::string& path);

// ExecOnDatabase as another tool may write: without the schema's CHECK constraints,
// so that texts longer than their columns get into the file.
void ExecAsAnotherTool(const std::string& path, const std::string& sql);

// How another tool may rebuild a table: a copy by CREATE TABLE ... AS SELECT (its
// key an ordinary column, without checks or indexes), or the table as it was with
// its key declared INTEGER PRIMARY KEY DESC (no alias of the rowid). Either way the
// rows are written again in reverse order of their keys, so that their rowids are
// not their keys, and a new row gets no key of its own.
enum class RebuiltKey { AsSelect, Desc };
void RebuildTable(const std::string& path, const std::string& table, const std::string& key, RebuiltKey how);

// The most characters the file's table.column takes, as its own CHECK decides:
// texts are written into the table in a transaction that is rolled back, so the
// file stays as it was. 0 when it takes none, SIZE_MAX when it takes a text of a
// million characters. Fails the test on any other error.
std::size_t StoredWidth(const std::string& path, const std::string& table, const std::string& column);

// A text of `chars` characters, one- and two-byte ones in turn ("aÄaÄ..."), so that
// a cut by bytes rather than characters shows. MixedText(n) is the first n
// characters of any longer one.
std::string MixedText(std::size_t chars);

// For a child process (ForkChild) that reads a file made to exhaust memory: lets
// SQLite allocate `sqliteBytes` more than it holds now, and the process's address
// space grow by `extraBytes` (not in a sanitizer's build, whose shadow memory takes
// the address space), so that the child fails rather than the machine.
void LimitChildMemory(std::size_t sqliteBytes, std::size_t extraBytes);

}  // namespace tovtest
