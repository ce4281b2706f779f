// The text rules installed on every connection this layer opens, so that all
// programs sharing a database compare alike: the collation NOCASEU (letter case
// ignored, see TextFold.h) that statements ask for ("ORDER BY ItemName COLLATE
// NOCASEU", "WHERE SeqName = ? COLLATE NOCASEU"), and like() replaced so that LIKE
// ignores case beyond ASCII ("ärger" LIKE 'Ä%').
//
// The schemas the programs ship name no collation or function of this layer, so
// the files stay plain SQLite databases that the sqlite3 shell can read, check and
// write. Files made before that declare NOCASEU on their columns and indexes; they
// open and work here because the collation is registered on every connection (and
// a change to its ordering needs a REINDEX of such files), while tools without this
// layer fail on them with "no such collation sequence".
#pragma once

struct sqlite3;

inline constexpr const char* kNoCaseCollation = "NOCASEU";

// An SQLite result code: SQLITE_OK when everything was registered.
int RegisterTextFunctions(sqlite3* db);
