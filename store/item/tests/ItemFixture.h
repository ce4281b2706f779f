// Item databases for tests and benchmarks: the shipped schema (revision "4.0"), an
// attribute tree, and as many generated items as asked for, each linked to states of
// the tree. Needs no test framework, so benchmarks use it too.
//
// The attribute tree (CID: name, states with their CSIDs):
//   1 "Categories" (the one top-level attribute, the tree's root):
//       1 "Anatomy" -> 2, 2 "Favourites" -> 30, 3 "Meridians" -> 9, 4 "Substance" -> 5
//   2 "Anatomy": 5 "Digestion" -> 3, 6 "Circulation", 7 "Nervous system"
//   3 "Digestive organ": 8 "Gall bladder", 9 "Liver", 10 "Stomach"
//   5 "Substance": 11 "Herbal", 12 "Mineral", 13 "Nosode"
//   7 "Miasm": no states, linked from nowhere
//   9 "Meridian": 20..33, the fourteen meridians, "Lung" to "Conception Vessel"
//  30 "Favourites" (the user's own states): 40 "Often used", 41 "Acute"
//
// Generated item n (1-based) gets IID n, the name GeneratedItemName(n) (names start
// with upper- and lower-case letters in turn; every tenth ends in a blank), notes of
// about `notesBytes` bytes, and links to meridian state 20 + n % 14 and substance
// state 11 + n % 3, and every fifth to favourites state 40.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace itemfixture {

inline constexpr long kMeridianCID = 9;
inline constexpr long kFavouritesCID = 30;
inline constexpr long kFirstMeridianCSID = 20;
inline constexpr int kMeridianStates = 14;
inline constexpr int kAttributes = 7;

struct ItemFixtureOptions {
    int items = 0;
    std::size_t notesBytes = 40;
    bool attributes = true;   // the attribute tree (and the links of the items)
    int chainLevels = 0;      // with the tree: an attribute chain below the root (AttributeChainSql)
    bool chainLinked = true;
    int deepLevels = 0;       // with the tree: a chain one state wide below the root (DeepChainSql)
};

// The shipped schema, read from the source tree.
std::string ItemSchemaPath();

// Makes the database at `path`, which must not exist yet. S_OK, or the failing
// step's code with no file left behind.
HRESULT MakeItemDatabase(const std::string& path, const ItemFixtureOptions& options = {});

// The stored name of generated item n.
std::string GeneratedItemName(int n);

// A chain of attributes that doubles the attribute tree's paths with every level:
// `levels` attributes (CID kChainFirstCID up, "Level 1" to "Level <levels>", below
// the top attribute `topCid`), each with two states ("Level <n> yes" and "Level <n>
// no") that both lead to the next attribute (the last level's lead nowhere), and a
// state "Chain" of `topCid` leading to the first: 3 * levels + 1 rows, 2^levels
// paths. `linked` false: the same rows, the chain's own states leading nowhere
// (one path). SQL for the file; the chain's states' CSIDs start at
// kChainFirstCSID, "Chain" is kChainFirstCSID - 1.
inline constexpr long kChainFirstCID = 500;
inline constexpr long kChainFirstCSID = 5000;
std::string AttributeChainSql(int levels, long topCid, bool linked = true);

// A chain one state wide and `levels` deep: attributes "Depth 1" to "Depth <levels>"
// (CID kDeepFirstCID up, below the top attribute `topCid`), each with the one state
// "Step <n>" (CSID kDeepFirstCSID + n - 1) leading to the next attribute (the last
// leads nowhere), a state "Deep" of `topCid` (CSID kDeepFirstCSID - 1) leading to
// the first, and the item of the smallest IID, when the file has items, linked to
// the deepest state: 2 * levels + 1 rows, one path as long as the chain. SQLite
// makes the rows itself (a recursive query), so 100,000 levels take a moment.
inline constexpr long kDeepFirstCID = 1000;
inline constexpr long kDeepFirstCSID = 10000;
std::string DeepChainSql(int levels, long topCid);

// Rebuilds tblITEM, rows kept, with a generated column as its third column, as any
// sqlite3 tool can: "SELECT *" then reads every later column one off (notes in
// the relevance, the relevance in the help link).
inline constexpr const char* kGeneratedThirdColumnSql =
    "CREATE TABLE tblITEM_rebuilt (IID INTEGER PRIMARY KEY AUTOINCREMENT, ItemName TEXT COLLATE NOCASE, "
    "Shout TEXT AS (ItemName || '!'), AlternateName TEXT, Notes TEXT, Relevance FLOAT, HelpURL TEXT, "
    "AudioRef TEXT, \"References\" TEXT);"
    "INSERT INTO tblITEM_rebuilt (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\") "
    "SELECT IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\" FROM tblITEM;"
    "DROP TABLE tblITEM; ALTER TABLE tblITEM_rebuilt RENAME TO tblITEM;"
    "CREATE UNIQUE INDEX tblITEM_ItemName ON tblITEM (ItemName);";
// What the shape check says of such a file.
inline constexpr const char* kGeneratedThirdColumnProblem = "tblITEM has the generated column Shout (its column 3)";

// Item tables from outside whose items cannot be told apart or compared, as any
// sqlite3 tool can make them from a good file (rows kept), with what the shape
// check says of each: identifiers untyped, INTEGER without a key (two items share
// an identifier), and a name collation the program does not have.
struct ItemTableBreak {
    const char* what;
    std::string sql;
    const char* problem;
};
std::vector<ItemTableBreak> ItemTableBreaks();

}  // namespace itemfixture
