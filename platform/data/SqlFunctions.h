// The text rules installed on every connection this layer opens, so that all
// programs sharing a database compare alike: the collation NOCASEU (letter case
// ignored, see TextFold.h) that the schemas name on their text columns, and like()
// replaced so that LIKE ignores case beyond ASCII ("ärger" LIKE 'Ä%'). Indexes keep
// rows in the collation's order, so a change to its ordering needs a REINDEX of
// every shipped database. Tools that open the files without this layer (the
// sqlite3 shell) cannot use those indexes: "no such collation sequence".
#pragma once

struct sqlite3;

inline constexpr const char* kNoCaseCollation = "NOCASEU";

// An SQLite result code: SQLITE_OK when everything was registered.
int RegisterTextFunctions(sqlite3* db);
