// What a delete finds to take with a row (CReferringRows::Find) in an item file of
// 50,000 items with 20 attribute links each (1,000,000 links): one state with its
// links, and one attribute with its 40 states and their links. Each is timed
// against its floor, the same work done through the SQLite API alone: the same
// rows found by the same key columns with one indexed statement per reference that
// names them (an attribute's links twice, by attribute and by state; the
// attributes under it by one read of the table's parent column, the states
// leading to it by their column), and collected as a delete takes them, each
// table's rows once and in order: attributes and states by their keys, links by
// the item, state and attribute they name. The aim is a ratio of at most 1.5; both counts
// of rows found must be what the file was set up with.
// Then the delete of that attribute (CReferringRows::Delete: the find and the
// deletes, in a transaction rolled back after each run, outside the time) against
// the floor of the same rows found so and deleted one statement a row by their key
// columns, each table's rows in the order of its keys, which here is the order of
// its pages; the aim is again 1.5, and both must take every row found.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "store/core/References.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

const int kItems = bench::Size(50000, 2000);
constexpr int kAttributes = 25;
constexpr int kStatesEach = 40;
constexpr double kAim = 1.5;

// Attribute 1 is the top; attributes 2..26 each have 40 states (CSID = 1000 * CID + n);
// item i links to state (i % 40) of the attributes 2..21.
std::string Rows() {
    return "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0);"
           "WITH RECURSIVE a(c) AS (SELECT 2 UNION ALL SELECT c + 1 FROM a WHERE c < " +
           std::to_string(kAttributes + 1) +
           ") INSERT INTO tblCHAR (CID, CharName, ParentChar) SELECT c, 'A' || c, 1 FROM a;"
           "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < " +
           std::to_string(kStatesEach - 1) +
           ") INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) SELECT 1000 * CID + n, CID, 'S' || n, 0 "
           "FROM tblCHAR, s WHERE CID > 1;"
           "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < " +
           std::to_string(kItems) +
           ") INSERT INTO tblITEM (IID, ItemName) SELECT n, 'Item ' || n FROM i;"
           "INSERT INTO tblDESCR (IID, CID, CSID) SELECT IID, CID, 1000 * CID + IID % " +
           std::to_string(kStatesEach) + " FROM tblITEM, tblCHAR WHERE CID BETWEEN 2 AND 21;";
}

// The floor: as a delete takes them, the keys of the attributes and states, and
// the links as the item, state and attribute they name.
struct Found {
    std::map<std::string, std::vector<std::int64_t>> keys;
    std::vector<NamedRow> links;
    void clear() {
        keys.clear();
        links.clear();
    }
};

// Adds the first columns of every row the statement finds (with `key` bound to
// each ?) to `rows`; false when it fails.
template <typename Row>
bool Collect(sqlite3* db, const char* sql, std::int64_t key, std::vector<Row>& rows) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
        sqlite3_bind_int64(st, i, key);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if constexpr (std::is_same_v<Row, std::int64_t>) {
            rows.push_back(sqlite3_column_int64(st, 0));
        } else {
            Row row{};
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = sqlite3_column_int64(st, static_cast<int>(i));
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Each table's rows once, in order.
template <typename Row>
void Settle(std::vector<Row>& rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

void Settle(Found& found) {
    for (auto& entry : found.keys)
        Settle(entry.second);
    Settle(found.links);
}

// A state: its row, and the links naming it (by attribute and state together).
bool FloorState(sqlite3* db, std::int64_t csid, Found& found) {
    found.clear();
    const bool ok = Collect(db, "SELECT CSID FROM tblCS WHERE CSID = ?;", csid, found.keys["tblCS"]) &&
                    Collect(db, "SELECT IID, CSID, CID FROM tblDESCR WHERE (CID, CSID) IN (SELECT CID, CSID FROM tblCS "
                                "WHERE CSID = ?);", csid, found.links);
    Settle(found);
    return ok;
}

// An attribute: its row and the attributes under it (one read of the parent
// column, walked with a queue), its states, the links naming it and those naming
// its states, and the states leading to it (cleared, not taken).
bool FloorAttribute(sqlite3* db, std::int64_t cid, Found& found, std::vector<std::int64_t>& cleared) {
    found.clear();
    cleared.clear();
    std::vector<std::int64_t>& attributes = found.keys["tblCHAR"];
    bool ok = Collect(db, "SELECT CID FROM tblCHAR WHERE CID = ?;", cid, attributes);
    sqlite3_stmt* st = nullptr;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
    ok = ok && sqlite3_prepare_v2(db, "SELECT CID, ParentChar FROM tblCHAR WHERE ParentChar IS NOT NULL;", -1, &st,
                                  nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(st) == SQLITE_ROW)
        if (sqlite3_column_int64(st, 0) != sqlite3_column_int64(st, 1))
            children[sqlite3_column_int64(st, 1)].push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    std::deque<std::int64_t> queue(attributes.begin(), attributes.end());
    for (; !queue.empty(); queue.pop_front())
        if (const auto it = children.find(queue.front()); it != children.end())
            for (const std::int64_t child : it->second)
                if (std::find(attributes.begin(), attributes.end(), child) == attributes.end()) {
                    attributes.push_back(child);
                    queue.push_back(child);
                }
    // The attributes under it are none in this file: their own states and links
    // would be read the same way.
    ok = ok && attributes.size() == 1 &&
         Collect(db, "SELECT CSID FROM tblCS WHERE CID = ?;", cid, found.keys["tblCS"]) &&
         Collect(db, "SELECT IID, CSID, CID FROM tblDESCR WHERE (CID, CSID) IN (SELECT CID, CSID FROM tblCS "
                     "WHERE CID = ?);", cid, found.links) &&
         Collect(db, "SELECT IID, CSID, CID FROM tblDESCR WHERE CID = ?;", cid, found.links) &&
         Collect(db, "SELECT CSID FROM tblCS WHERE LinkChar = ?;", cid, cleared);
    Settle(found);
    return ok;
}

// Runs the statement once for each of `rows`, its ?1, ?2, ... bound to the row's
// values; false when one fails.
template <typename Row>
bool Each(sqlite3* db, const char* sql, const std::vector<Row>& rows) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const Row& row : rows) {
        if constexpr (std::is_same_v<Row, std::int64_t>) {
            sqlite3_bind_int64(st, 1, row);
        } else {
            for (std::size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_int64(st, static_cast<int>(i + 1), row[i]);
        }
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(st);
        if (!ok)
            break;
    }
    sqlite3_finalize(st);
    return ok;
}

// The floor of the attribute's delete, in a transaction the caller rolls back: its
// rows found as FloorAttribute finds them, then deleted a row a statement by their
// key columns in the order found (links by item, state and attribute), the states
// leading to it cleared, the children before their parents.
bool FloorDeleteAttribute(sqlite3* db, std::int64_t cid, Found& found, std::vector<std::int64_t>& cleared) {
    return sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK &&
           FloorAttribute(db, cid, found, cleared) &&
           Each(db, "DELETE FROM tblDESCR WHERE IID = ?1 AND CSID = ?2 AND CID = ?3;", found.links) &&
           Each(db, "UPDATE tblCS SET LinkChar = 0 WHERE CSID = ?1;", cleared) &&
           Each(db, "DELETE FROM tblCS WHERE CSID = ?1;", found.keys["tblCS"]) &&
           Each(db, "DELETE FROM tblCHAR WHERE CID = ?1;", found.keys["tblCHAR"]);
}

std::int64_t Count(const Found& found, const std::string& table) {
    if (table == "tblDESCR")
        return static_cast<std::int64_t>(found.links.size());
    const auto it = found.keys.find(table);
    return it == found.keys.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

bool Same(const RowsTaken& ours, const Found& floor) {
    const auto links = ours.named.find("tblDESCR");
    return ours.keys == floor.keys && ours.named.size() == 1 && links != ours.named.end() &&
           links->second == floor.links;
}

}  // namespace

int main() {
    bench::ScratchFolder folder("references-bench");
    const std::string path = folder.File("item.mdb");
    if (!folder.Ok() || !bench::MakeDatabase(path, "item", Rows())) {
        std::fprintf(stderr, "could not build the database\n");
        return 1;
    }
    CDataSource source;
    CSession session;
    if (FAILED(source.OpenFromFile(path)) || FAILED(session.Open(source))) {
        std::fprintf(stderr, "could not open the database\n");
        return 1;
    }
    // The floor on a connection of its own, opened as the program opens one.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        std::fprintf(stderr, "could not open the database for the floor\n");
        return 1;
    }
    const CReferringRows referring(ReferenceDatabase::Item);
    const long state = 2005;
    const long attribute = 3;
    RowsTaken ours;
    Found floor;
    std::vector<std::int64_t> floorCleared;
    const bench::Side stateOurs{{}, [&] {
                                    return SUCCEEDED(referring.Find(session, "tblCS", "CSID = ?",
                                                                    {CDBValue::Integer(state)}, ours));
                                }, {}};
    const bench::Side stateFloor{{}, [&] { return FloorState(db, state, floor); }, {}};
    const bench::Comparison oneState = bench::RunAlternately(stateOurs, stateFloor, 5);
    const std::int64_t stateLinks = ours.Count("tblDESCR");
    const bool stateSame = Same(ours, floor);
    const bench::Side attributeOurs{{}, [&] {
                                        return SUCCEEDED(referring.Find(session, "tblCHAR", "CID = ?",
                                                                        {CDBValue::Integer(attribute)}, ours));
                                    }, {}};
    const bench::Side attributeFloor{{}, [&] { return FloorAttribute(db, attribute, floor, floorCleared); }, {}};
    const bench::Comparison oneAttribute = bench::RunAlternately(attributeOurs, attributeFloor, 3);
    const bool attributeSame = Same(ours, floor) && ours.cleared["tblCS.LinkChar"] == floorCleared;
    sqlite3_close(db);

    // The delete: each run in a transaction of its own, rolled back after the time.
    sqlite3* writer = nullptr;
    if (sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(writer);
        std::fprintf(stderr, "could not open the database for the floor's delete\n");
        return 1;
    }
    CReferringRows::Outcome deleted;
    const bench::Side deleteOurs{[&] { session.StartTransaction(); },
                                 [&] {
                                     deleted = referring.Delete(session, "tblCHAR", "CID = ?",
                                                                {CDBValue::Integer(attribute)});
                                     return deleted.Deleted();
                                 },
                                 [&] { session.Abort(); }};
    const bench::Side deleteFloor{{}, [&] { return FloorDeleteAttribute(writer, attribute, floor, floorCleared); },
                                  [&] { sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr); }};
    const bench::Comparison attributeDelete = bench::RunAlternately(deleteOurs, deleteFloor, 3);
    const bool deleteSame = Same(deleted.rows, floor);
    sqlite3_close(writer);
    std::printf("\nWhat a delete takes, %d items with %d links each:\n", kItems, 20);
    std::printf("  a state: %lld links found; an attribute: %lld states and %lld links found (floor: %lld and %lld)\n",
                static_cast<long long>(stateLinks), static_cast<long long>(ours.Count("tblCS")),
                static_cast<long long>(ours.Count("tblDESCR")), static_cast<long long>(Count(floor, "tblCS")),
                static_cast<long long>(Count(floor, "tblDESCR")));
    bench::PrintComparison("one state with its links", oneState, kAim);
    bench::PrintComparison("one attribute with its 40 states, links", oneAttribute, kAim);
    bench::PrintComparison("deleting the attribute and all of it", attributeDelete, kAim);
    // Every item links one state of each attribute: a state is linked by every
    // 40th item, an attribute's states by every item.
    const std::int64_t stateExpected = kItems / kStatesEach;
    if (stateLinks != stateExpected || !stateSame)
        std::fprintf(stderr, "the find did not take the state's %lld links the file was set up with\n",
                     static_cast<long long>(stateExpected));
    if (ours.Count("tblDESCR") != kItems || ours.Count("tblCS") != kStatesEach || !attributeSame)
        std::fprintf(stderr, "the find did not take the attribute's %d states and %d links the file was set up with\n",
                     kStatesEach, kItems);
    if (deleted.rows.Count("tblDESCR") != kItems || !deleteSame)
        std::fprintf(stderr, "the delete did not take the attribute's %d links the file was set up with\n", kItems);
    return 0;
}
