/*
 * Builds SQLite item databases for the item store's tests. MakeItemDatabase reads the schema file
 * and appends optional attribute SQL: the fixed tree, a flat chain and a deep chain, in that
 * order. It creates the file, and AddItems then fills it with generated items and their attribute
 * links in one transaction. GeneratedItemName lets a test rebuild any item's name from its number.
 * ItemTableBreaks gives SQL that damages tblITEM, each paired with the message a check of the file
 * is expected to give.
 */
#include "store/item/tests/ItemFixture.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/Session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace itemfixture {

namespace {

// A state with a nonzero LinkChar opens the attribute of that CID. State 1 of CID 1 opens CID 2,
// and state 5 of CID 2 opens CID 3, giving the path Categories, Anatomy, Digestive organ. CID 1 is
// the root with ParentChar 0, and the other attributes have a ParentChar of 1 or 2.
constexpr const char* kAttributeTree = R"sql(
INSERT INTO tblCHAR (CID, CharName, Notes, Required, DeltaType, MultistateType, Availability,
                     Reliability, Units, Tolerance, TolerancePercent, StatesUsed, ParentChar) VALUES
  (1, 'Categories', 'The root of the tree', 0, 'UM', 0, 5, 5, NULL, 0, 0, 4, 0),
  (2, 'Anatomy', NULL, 0, 'UM', 1, 5, 4.5, NULL, 0, 0, 3, 1),
  (3, 'Digestive organ', NULL, -1, 'OR', 2, 4, 4, 'organ', 0.5, -1, 3, 2),
  (5, 'Substance', NULL, 0, 'UM', 0, 5, 5, NULL, 0, 0, 3, 1),
  (7, 'Miasm', 'Not used yet', 0, 'UM', 0, 5, 5, NULL, 0, 0, 0, 1),
  (9, 'Meridian', 'The fourteen meridians', 0, 'UM', 0, 5, 5, NULL, 0, 0, 14, 1),
  (30, 'Favourites', 'The user''s own folders', 0, 'UM', 0, 5, 5, NULL, 0, 0, 2, 1);
INSERT INTO tblCS (CSID, CID, CharStateName, Notes, Implicit, LinkChar, MinValue, MaxValue) VALUES
  (1, 1, 'Anatomy', NULL, 0, 2, 0, 0), (2, 1, 'Favourites', NULL, 0, 30, 0, 0),
  (3, 1, 'Meridians', NULL, 0, 9, 0, 0), (4, 1, 'Substance', NULL, 0, 5, 0, 0),
  (5, 2, 'Digestion', NULL, 0, 3, 0, 0), (6, 2, 'Circulation', NULL, 0, 0, 0, 0),
  (7, 2, 'Nervous system', NULL, 0, 0, 0, 0),
  (8, 3, 'Gall bladder', NULL, 0, 0, 0, 1), (9, 3, 'Liver', 'Hepar', -1, 0, 0.5, 2.5),
  (10, 3, 'Stomach', NULL, 0, 0, 0, 0),
  (11, 5, 'Herbal', NULL, 0, 0, 0, 0), (12, 5, 'Mineral', NULL, 0, 0, 0, 0),
  (13, 5, 'Nosode', NULL, 0, 0, 0, 0),
  (20, 9, 'Lung', NULL, 0, 0, 0, 0), (21, 9, 'Large Intestine', NULL, 0, 0, 0, 0),
  (22, 9, 'Stomach', NULL, 0, 0, 0, 0), (23, 9, 'Spleen', NULL, 0, 0, 0, 0),
  (24, 9, 'Heart', NULL, 0, 0, 0, 0), (25, 9, 'Small Intestine', NULL, 0, 0, 0, 0),
  (26, 9, 'Bladder', NULL, 0, 0, 0, 0), (27, 9, 'Kidney', NULL, 0, 0, 0, 0),
  (28, 9, 'Pericardium', NULL, 0, 0, 0, 0), (29, 9, 'Triple Warmer', NULL, 0, 0, 0, 0),
  (30, 9, 'Gall Bladder', NULL, 0, 0, 0, 0), (31, 9, 'Liver', NULL, 0, 0, 0, 0),
  (32, 9, 'Governing Vessel', NULL, 0, 0, 0, 0), (33, 9, 'Conception Vessel', NULL, 0, 0, 0, 0),
  (40, 30, 'Often used', NULL, 0, 0, 0, 0), (41, 30, 'Acute', NULL, 0, 0, 0, 0);
)sql";

// Remedy names starting with capitals and small letters in turn, so that an order
// that minds letter case differs from the right one.
constexpr const char* kStems[] = {
    "Aconitum",   "arnica",     "Belladonna", "bryonia",  "Calendula", "chamomilla", "Drosera",
    "echinacea",  "Ferrum",     "gelsemium",  "Hepar",    "ignatia",   "Kalium",     "lachesis",
    "Lycopodium", "mercurius",  "Natrum",     "nux vomica", "Phosphorus", "pulsatilla", "Rhus tox",
    "sepia",      "Silicea",    "sulphur",    "Thuja",    "urtica",    "Zincum",
};
// There are 27 stems. Because 7 and 27 share no factor, (n * 7) % 27 in GeneratedItemName visits
// every stem once in any run of 27 consecutive numbers.
constexpr int kStemCount = static_cast<int>(sizeof kStems / sizeof kStems[0]);

// A file that cannot be opened or read gives an empty string, which MakeItemDatabase treats as
// failure.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pads an RTF-style note with whole filler sentences while the text stays under bytes, then closes
// the brace. The result is at most bytes long unless the heading alone is longer. A size of 0
// gives just the heading and the brace.
std::string Notes(int n, std::size_t bytes) {
    std::string notes = StrFormat("{\\rtf1 Notes on item %d. ", n);
    static const std::string filler = "Symptoms worse at night, better for warmth and rest. ";
    while (notes.size() + filler.size() < bytes)
        notes += filler;
    return notes + "}";
}

// Every step runs only while hr has succeeded, so the first failure skips the rest, including
// Commit, and is returned. Both commands are prepared once and rebound for each row.
HRESULT AddItems(const std::string& path, const ItemFixtureOptions& options) {
    CDataSource source;
    CSession session;
    HRESULT hr = source.OpenFromFile(path);
    if (SUCCEEDED(hr))
        hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = session.StartTransaction();
    CCommand item;
    CCommand link;
    if (SUCCEEDED(hr))
        hr = item.Create(session);
    if (SUCCEEDED(hr))
        hr = item.SetText(
            "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\")"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (SUCCEEDED(hr))
        hr = link.Create(session);
    if (SUCCEEDED(hr))
        hr = link.SetText("INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (?, ?, ?, 0, NULL, NULL, 0)");
    // Items get the IIDs 1 to options.items, and the loop stops at the first failed insert.
    for (int n = 1; SUCCEEDED(hr) && n <= options.items; ++n) {
        item.BindInt32(1, n);
        item.BindText(2, GeneratedItemName(n));
        item.BindText(3, StrFormat("Alt %d", n));
        item.BindText(4, Notes(n, options.notesBytes));
        // Relevance runs from 1.5 to 9.5 in steps of one; for n = 10 it is 1 + 1 + 0.5 = 2.5.
        item.BindDouble(5, static_cast<double>(static_cast<float>(1 + n % 9) + 0.5f));
        item.BindText(6, StrFormat("https://example.org/item/%d", n));
        item.BindText(7, StrFormat("sounds/item%d.wav", n));
        item.BindText(8, StrFormat("Materia medica, p. %d", n % 700));
        hr = item.Execute();
        // Each item links to one meridian state and to one of the substance states 11 to 13,
        // chosen by n % 3. Only every fifth item also links to favourites state 40.
        if (options.attributes) {
            const struct {
                long cid;
                long csid;
                bool wanted;
            } links[] = {
                {kMeridianCID, kFirstMeridianCSID + n % kMeridianStates, true},
                {5, 11 + n % 3, true},
                {kFavouritesCID, 40, n % 5 == 0},
            };
            // DeepChainSql's final insert runs while the schema is created, when tblITEM is still
            // empty, so it adds no row. Item 1 is linked here to the last depth instead; with
            // deepLevels 3 that is kDeepFirstCID + 2 and kDeepFirstCSID + 2.
            if (n == 1 && options.deepLevels > 0) {
                // The item the deep chain's own SQL would link, had the file items then.
                const long depth = options.deepLevels - 1;
                link.BindInt32(1, n);
                link.BindInt32(2, static_cast<std::int32_t>(kDeepFirstCID + depth));
                link.BindInt32(3, static_cast<std::int32_t>(kDeepFirstCSID + depth));
                hr = link.Execute();
            }
            // After a failed insert the remaining links are skipped, and the outer loop then ends.
            for (const auto& l : links) {
                if (FAILED(hr) || !l.wanted)
                    continue;
                link.BindInt32(1, n);
                link.BindInt32(2, static_cast<std::int32_t>(l.cid));
                link.BindInt32(3, static_cast<std::int32_t>(l.csid));
                hr = link.Execute();
            }
        }
    }
    if (SUCCEEDED(hr))
        hr = session.Commit();
    return hr;
}

}  // namespace

std::string ItemSchemaPath() {
    return std::string(TOVRIC_SOURCE_DIR) + "/resources/item.sql";
}

std::string GeneratedItemName(int n) {
    // For n = 10, 70 % 27 = 16 picks "Natrum", giving "Natrum 00010 " with a trailing space. Every
    // tenth name gets that space.
    std::string name = StrFormat("%s %05d", kStems[(n * 7) % kStemCount], n);
    if (n % 10 == 0)
        name += ' ';
    return name;
}

// Chain and deep SQL are added only with attributes on, and both hang under CID 1. The file is
// removed only when filling it with items fails, not when creating it fails.
HRESULT MakeItemDatabase(const std::string& path, const ItemFixtureOptions& options) {
    const std::string schema = ReadText(ItemSchemaPath());
    if (schema.empty())
        return E_FAIL;
    std::string tree = options.attributes ? kAttributeTree : "";
    if (options.attributes && options.chainLevels > 0)
        tree += AttributeChainSql(options.chainLevels, 1, options.chainLinked);
    if (options.attributes && options.deepLevels > 0)
        tree += DeepChainSql(options.deepLevels, 1);
    HRESULT hr = CreateDatabaseFromSchema(path, schema + tree);
    if (FAILED(hr))
        return hr;
    hr = AddItems(path, options);
    if (FAILED(hr))
        std::remove(path.c_str());
    return hr;
}

namespace {

// tblITEM rebuilt with its identifier column declared as `iid`, rows kept.
std::string RebuiltItemTable(const std::string& iid) {
    // SQLite cannot change a column's type in place, so the rows are copied into a new table, the
    // old one is dropped and the new one renamed. The unique ItemName index goes with the dropped
    // table, so it is made again.
    return "CREATE TABLE tblITEM_rebuilt (IID " + iid +
           ", ItemName TEXT COLLATE NOCASE, AlternateName TEXT, Notes TEXT, Relevance FLOAT, HelpURL TEXT, "
           "AudioRef TEXT, \"References\" TEXT);"
           "INSERT INTO tblITEM_rebuilt SELECT IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, "
           "\"References\" FROM tblITEM;"
           "DROP TABLE tblITEM; ALTER TABLE tblITEM_rebuilt RENAME TO tblITEM;"
           "CREATE UNIQUE INDEX tblITEM_ItemName ON tblITEM (ItemName);";
}

}  // namespace

// Each entry gives a label, the SQL to run on a built database, and the expected message. A plain
// INTEGER column without a primary key accepts the duplicate IID 7001. An untyped PRIMARY KEY is
// not INTEGER PRIMARY KEY, so both cases expect the same message.
std::vector<ItemTableBreak> ItemTableBreaks() {
    return {
        {"untyped identifiers", RebuiltItemTable("PRIMARY KEY"), "tblITEM has no INTEGER PRIMARY KEY IID"},
        {"two items of one identifier",
         RebuiltItemTable("INTEGER") +
             "INSERT INTO tblITEM (IID, ItemName, Notes) VALUES (7001, 'Twin One', 'one'), (7001, 'Twin Two', 'two');",
         "tblITEM has no INTEGER PRIMARY KEY IID"},
        // A tool that had the collation wrote the file; the schema is edited as the
        // sqlite3 tool can.
        {"a name collation the program lacks",
         "PRAGMA writable_schema = ON;"
         "UPDATE sqlite_master SET sql = replace(sql, 'COLLATE NOCASE', 'COLLATE Latin1_General_CI_AS') "
         "WHERE name = 'tblITEM';"
         "PRAGMA writable_schema = OFF;",
         "tblITEM has the column ItemName with the unknown collation Latin1_General_CI_AS"},
    };
}

// Adds levels attributes from kChainFirstCID, each a child of topCid with a "yes" and a "no"
// state. With linked set, both states of a level open the next level and the last level's states
// open nothing. A "Chain" state on topCid opens the first level. With levels 2 and linked set,
// level 1's states link to kChainFirstCID + 1 and level 2's link to 0.
std::string AttributeChainSql(int levels, long topCid, bool linked) {
    std::string sql;
    for (int level = 1; level <= levels; ++level) {
        const long cid = kChainFirstCID + level - 1;
        const long next = linked && level < levels ? cid + 1 : 0;
        sql += StrFormat("INSERT INTO tblCHAR (CID, CharName, Required, DeltaType, MultistateType, Availability, "
                         "Reliability, Tolerance, TolerancePercent, StatesUsed, ParentChar) "
                         "VALUES (%ld, 'Level %d', 0, 'UM', 0, 5, 5, 0, 0, 2, %ld);",
                         cid, level, topCid);
        for (int state = 0; state < 2; ++state)
            sql += StrFormat("INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
                             "VALUES (%ld, %ld, 'Level %d %s', 0, %ld, 0, 0);",
                             kChainFirstCSID + 2 * (level - 1) + state, cid, level, state == 0 ? "yes" : "no",
                             next);
    }
    sql += StrFormat("INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
                     "VALUES (%ld, %ld, 'Chain', 0, %ld, 0, 0);",
                     kChainFirstCSID - 1, topCid, levels > 0 ? kChainFirstCID : 0L);
    return sql;
}

// Recursive CTEs generate the rows in SQL, one attribute with one "Step" state per depth, each
// state opening the next depth and the last opening none. A "Deep" state on topCid opens depth 1.
// HAVING without GROUP BY yields no row from an empty tblITEM, so the closing link to the lowest
// IID is made only when items already exist.
std::string DeepChainSql(int levels, long topCid) {
    // last is the offset of the final depth from kDeepFirstCID and kDeepFirstCSID.
    const long last = levels - 1;
    return StrFormat(
        "WITH RECURSIVE level(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM level WHERE n < %d) "
        "INSERT INTO tblCHAR (CID, CharName, Required, DeltaType, MultistateType, Availability, Reliability, "
        "Tolerance, TolerancePercent, StatesUsed, ParentChar) "
        "SELECT %ld + n - 1, 'Depth ' || n, 0, 'UM', 0, 5, 5, 0, 0, 1, %ld FROM level;"
        "WITH RECURSIVE level(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM level WHERE n < %d) "
        "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
        "SELECT %ld + n - 1, %ld + n - 1, 'Step ' || n, 0, CASE WHEN n < %d THEN %ld + n ELSE 0 END, 0, 0 "
        "FROM level;"
        "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
        "VALUES (%ld, %ld, 'Deep', 0, %ld, 0, 0);"
        "INSERT OR IGNORE INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) "
        "SELECT min(IID), %ld, %ld, 0, NULL, NULL, 0 FROM tblITEM HAVING count(*) > 0;",
        levels, kDeepFirstCID, topCid, levels, kDeepFirstCSID, kDeepFirstCID, levels, kDeepFirstCID,
        kDeepFirstCSID - 1, topCid, levels > 0 ? kDeepFirstCID : 0L, kDeepFirstCID + last, kDeepFirstCSID + last);
}

}  // namespace itemfixture
