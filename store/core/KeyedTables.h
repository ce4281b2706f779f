// What the open of a file the programs add rows to checks of its tables' keys.
//
// A new row gets its key from its table (the insert leaves the key column to it),
// and the programs hold every row by its key from then on: so each table that rows
// name (the table of references, store/core/References.h, gives its key) must have
// that key as its INTEGER PRIMARY KEY, the rowid's alias. A table another tool
// rebuilt otherwise is made so at the open (platform/data/KeyRemake.h), every row
// kept, in one transaction; a file whose keys cannot be kept (two rows sharing one,
// one that is not a whole number) or that cannot be written is refused in words and
// left as it was.
//
// Contract: CheckKeyedFile shows what it refuses (a message box) and answers false
// then; true when every table has its shape and its key is the rowid's alias now.
#pragma once

#include "platform/data/SchemaCheck.h"
#include "store/core/References.h"

#include <string>
#include <vector>

class CDataSource;

// The key column the table of references gives `table` (the one the rows naming
// it name it by), or null when no row names the table.
const char* ReferencedKey(ReferenceDatabase database, const std::string& table);

// Each table that rows name with its key, optional (a file may lack it; where it
// is there, it has the key), followed by the tables of `more`; a table of `more`
// that rows name takes the place of its entry, with the key added where it gives none.
// A key is never given again (AUTOINCREMENT) in a table made anew.
std::vector<TableShape> KeyedTableShapes(ReferenceDatabase database, std::vector<TableShape> more = {});

// Checks the open file's tables against `shapes` and makes each key the rowid's
// alias where it is not; `kind` names the file in the words shown ("session").
bool CheckKeyedFile(const CDataSource& source, const std::vector<TableShape>& shapes, const std::string& kind);
