// The floor an item import is set beside: the same rows written through the
// SQLite API alone, in the order the program writes them (by the destination's
// row each item meets, those of names it lacks after them in the source list's
// order), in the same batches of 100 items (BEGIN IMMEDIATE ... COMMIT,
// a savepoint per item), each batch reading its items' stored rows by their name
// keys and their links in one statement each, and checking each parent once a
// batch: a state the first time a link names it, an item by the row read or
// written for it. An item the destination holds has what differs of its fields
// updated and its links, its folders' aside, made the source's (a link that differs
// deleted, a link it lacks inserted); an item it lacks is inserted, under its own
// identifier when that is free, with its key and its key's seal, and its links
// after it. The source's
// items are in memory before the time, as the program's source model holds them;
// their links are read from the source file, one statement a batch.
#pragma once

#include "platform/base/StableSort.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "store/item/Item.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {

// One column's value as SQLite gives it.
struct FloorValue {
    int type = SQLITE_NULL;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    bool operator==(const FloorValue& o) const {
        return type == o.type && i == o.i && d == o.d && s == o.s;
    }
    static FloorValue Of(sqlite3_stmt* st, int column) {
        FloorValue v;
        v.type = sqlite3_column_type(st, column);
        if (v.type == SQLITE_INTEGER)
            v.i = sqlite3_column_int64(st, column);
        else if (v.type == SQLITE_FLOAT)
            v.d = sqlite3_column_double(st, column);
        else if (v.type != SQLITE_NULL)
            v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
        return v;
    }
    void Bind(sqlite3_stmt* st, int param) const {
        if (type == SQLITE_INTEGER)
            sqlite3_bind_int64(st, param, i);
        else if (type == SQLITE_FLOAT)
            sqlite3_bind_double(st, param, d);
        else if (type == SQLITE_NULL)
            sqlite3_bind_null(st, param);
        else
            sqlite3_bind_text(st, param, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
};

// An item's row: IID, then the seven fields the import writes.
struct FloorItem {
    std::int64_t iid = 0;
    std::vector<FloorValue> fields;   // ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, References
};
// A link's row: IID, CID, CSID, then X, TXT, Notes, SEQ.
struct FloorLink {
    std::int64_t iid = 0;
    std::int64_t cid = 0;
    std::int64_t csid = 0;
    std::vector<FloorValue> columns;
};

constexpr const char* kFloorItemColumns =
    "IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, \"References\"";
constexpr int kFloorBatchItems = 100;
constexpr std::int64_t kFloorFoldersCID = 30;

// The key a name is stored under (NameKey): ItemNameKey in UTF-8.
inline std::string FloorNameKey(const std::string& name) {
    std::string key;
    for (const char32_t c : ItemNameKey(Trim(name)))
        AppendUtf8(key, c);
    return key;
}

// Every item row of the file at `path`, as the program's source model holds
// them, in IID order or, when `order` is given, in that list's order (the
// model's list, by name); false when it cannot be read.
inline bool ReadFloorItems(const std::string& path, std::vector<FloorItem>& items, const CItemList* order = nullptr) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, (std::string("SELECT ") + kFloorItemColumns + " FROM tblITEM ORDER BY IID").c_str(),
                                  -1, &st, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(st) == SQLITE_ROW) {
        FloorItem& item = items.emplace_back();
        item.iid = sqlite3_column_int64(st, 0);
        for (int c = 1; c <= 7; ++c)
            item.fields.push_back(FloorValue::Of(st, c));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (ok && order != nullptr) {
        std::unordered_map<std::int64_t, std::size_t> place;
        for (POSITION pos = order->GetHeadPosition(); pos != nullptr;)
            if (const CItem* item = order->GetNext(pos); item != nullptr)
                place.emplace(item->m_IID, place.size());
        StableSort(items.begin(), items.end(), [&](const FloorItem& a, const FloorItem& b) {
            const auto pa = place.find(a.iid);
            const auto pb = place.find(b.iid);
            return (pa != place.end() ? pa->second : SIZE_MAX) < (pb != place.end() ? pb->second : SIZE_MAX);
        });
    }
    return ok;
}

// The import of `items` (from the source file at `sourcePath`) into the file at
// `destPath`, as the file's head says; false, said on stderr, when a statement
// failed. The counts of items added and updated and of links written.
struct FloorCounts {
    int added = 0;
    int updated = 0;
    int kept = 0;
    long links = 0;
};
class FloorImport {
public:
    // Not inlined, so that a profile can set it beside the program's merge.
    [[gnu::noinline]] bool Run(const std::string& sourcePath, const std::string& destPath,
                               const std::vector<FloorItem>& items, FloorCounts& counts) {
        counts = {};
        // Connections as the program opens them (one thread each, temporary files in
        // memory), with the page caches its merge gives both files (CMergeCache).
        bool ok = sqlite3_open_v2(sourcePath.c_str(), &m_source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                  nullptr) == SQLITE_OK &&
                  sqlite3_open_v2(destPath.c_str(), &m_dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                      SQLITE_OK;
        for (sqlite3* db : {m_source, m_dest})
            ok = ok && Exec(db, "PRAGMA temp_store = MEMORY;") && Exec(db, "PRAGMA cache_size = -32768;");
        ok = ok && Exec(m_source, "BEGIN;");
        ok = ok && Prepare(m_dest, m_stateThere, "SELECT 1 FROM tblCS JOIN tblCHAR ON tblCHAR.CID = tblCS.CID "
                                                 "WHERE tblCS.CID = ? AND tblCS.CSID = ?;") &&
             Prepare(m_dest, m_iidTaken, "SELECT 1 FROM tblITEM WHERE IID = ?;") &&
             Prepare(m_dest, m_insertItem,
                     "INSERT INTO tblITEM (IID, ItemName, AlternateName, Notes, Relevance, HelpURL, AudioRef, "
                     "\"References\", NameKey, KeyedName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?9, typeof(?9) || hex(?9) || ?2);") &&
             Prepare(m_dest, m_updateItem,
                     "UPDATE tblITEM SET ItemName = ?2, AlternateName = ?3, Notes = ?4, Relevance = ?5, HelpURL = ?6, "
                     "AudioRef = ?7, \"References\" = ?8, NameKey = ?9, KeyedName = typeof(?9) || hex(?9) || ?2 WHERE IID = ?1;") &&
             Prepare(m_dest, m_insertLink,
                     "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (?, ?, ?, ?, ?, ?, ?);") &&
             Prepare(m_dest, m_deleteLink, "DELETE FROM tblDESCR WHERE IID = ? AND CID = ? AND CSID = ?;");
        // In the order of the rows the items meet, those of names the file lacks
        // after them in the list's order, as the program writes them.
        std::vector<Planned> order;
        ok = ok && Plan(items, order);
        for (std::size_t first = 0; ok && first < order.size(); first += kFloorBatchItems)
            ok = Batch(order, first, std::min(order.size(), first + kFloorBatchItems), counts);
        if (m_source != nullptr)
            Exec(m_source, "COMMIT;");
        for (sqlite3_stmt* st : {m_stateThere, m_iidTaken, m_insertItem, m_updateItem, m_insertLink, m_deleteLink})
            sqlite3_finalize(st);
        sqlite3_close(m_source);
        sqlite3_close(m_dest);
        m_source = m_dest = nullptr;
        return ok;
    }

private:
    struct Planned {
        const FloorItem* item;
        std::string key;
    };

    // The items by the first row of the destination under their names' keys;
    // those of keys it lacks after them; each as `items` has them otherwise.
    bool Plan(const std::vector<FloorItem>& items, std::vector<Planned>& order) {
        order.clear();
        if (items.size() <= static_cast<std::size_t>(kFloorBatchItems)) {
            for (const FloorItem& item : items)
                order.push_back({&item, FloorNameKey(item.fields[0].s)});
            return true;
        }
        std::unordered_map<std::string, std::int64_t> rows;
        sqlite3_stmt* st = nullptr;
        if (!Prepare(m_dest, st, "SELECT NameKey, IID FROM tblITEM WHERE NameKey IS NOT NULL;"))
            return false;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            const std::int64_t iid = sqlite3_column_int64(st, 1);
            if (auto [at, added] = rows.emplace(std::move(key), iid); !added && iid < at->second)
                at->second = iid;
        }
        sqlite3_finalize(st);
        std::vector<std::pair<std::int64_t, std::size_t>> planned;
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < items.size(); ++i) {
            keys.push_back(FloorNameKey(items[i].fields[0].s));
            const auto row = rows.find(keys.back());
            planned.emplace_back(row != rows.end() ? row->second : INT64_MAX, i);
        }
        std::sort(planned.begin(), planned.end());
        for (const auto& [row, i] : planned)
            order.push_back({&items[i], std::move(keys[i])});
        return true;
    }

    bool Batch(const std::vector<Planned>& order, std::size_t first, std::size_t end, FloorCounts& counts) {
        // The source's links of the batch's items.
        std::vector<std::int64_t> sourceIids;
        std::vector<std::string> keys;
        for (std::size_t i = first; i < end; ++i) {
            sourceIids.push_back(order[i].item->iid);
            keys.push_back(order[i].key);
        }
        std::unordered_map<std::int64_t, std::vector<FloorLink>> sourceLinks;
        if (!ReadLinks(m_source, sourceIids, sourceLinks))
            return false;
        if (!Exec(m_dest, "BEGIN IMMEDIATE;"))
            return false;
        // The stored rows of the batch's names and their links.
        std::unordered_map<std::string, FloorItem> held;   // by key
        std::vector<std::int64_t> heldIids;
        {
            sqlite3_stmt* st = nullptr;
            std::string sql = std::string("SELECT ") + kFloorItemColumns + " FROM tblITEM WHERE NameKey IN (" +
                              Marks(keys.size()) + ");";
            if (!Prepare(m_dest, st, sql.c_str()))
                return false;
            for (std::size_t k = 0; k < keys.size(); ++k)
                sqlite3_bind_text(st, static_cast<int>(k + 1), keys[k].data(), static_cast<int>(keys[k].size()),
                                  SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
                FloorItem item;
                item.iid = sqlite3_column_int64(st, 0);
                for (int c = 1; c <= 7; ++c)
                    item.fields.push_back(FloorValue::Of(st, c));
                heldIids.push_back(item.iid);
                const std::string key = FloorNameKey(item.fields[0].s);
                held.emplace(key, std::move(item));
            }
            sqlite3_finalize(st);
        }
        std::unordered_map<std::int64_t, std::vector<FloorLink>> heldLinks;
        if (!ReadLinks(m_dest, heldIids, heldLinks))
            return false;
        std::map<std::pair<std::int64_t, std::int64_t>, bool> states;   // checked once a batch
        for (std::size_t i = first; i < end; ++i) {
            const FloorItem& item = *order[i].item;
            if (!Exec(m_dest, "SAVEPOINT floor_item;"))
                return false;
            const auto found = held.find(keys[i - first]);
            std::int64_t iid = 0;
            std::vector<const FloorLink*> added;
            std::vector<const FloorLink*> removed;
            const std::vector<FloorLink>& links = sourceLinks[item.iid];
            if (found != held.end()) {
                iid = found->second.iid;
                const bool fields = !(found->second.fields == item.fields);
                if (fields && !WriteItem(m_updateItem, iid, item, keys[i - first]))
                    return false;
                // The links as PlanLinks makes them: a held link unlike the source's (folders
                // aside) goes, a source link the item does not keep comes.
                std::map<std::pair<std::int64_t, std::int64_t>, const FloorLink*> source;
                for (const FloorLink& link : links)
                    source.emplace(std::pair(link.cid, link.csid), &link);
                std::set<std::pair<std::int64_t, std::int64_t>> kept;
                for (const FloorLink& link : heldLinks[iid]) {
                    const auto s = source.find({link.cid, link.csid});
                    if (link.cid != kFloorFoldersCID && (s == source.end() || !(s->second->columns == link.columns)))
                        removed.push_back(&link);
                    else
                        kept.insert({link.cid, link.csid});
                }
                for (const FloorLink& link : links)
                    if (kept.count({link.cid, link.csid}) == 0)
                        added.push_back(&link);
                for (const FloorLink* link : removed)
                    if (!Step(m_deleteLink, {iid, link->cid, link->csid}))
                        return false;
                ++(fields || !removed.empty() || !added.empty() ? counts.updated : counts.kept);
            } else {
                // Its own identifier when that is free.
                bool taken = false;
                if (!Found(m_iidTaken, {item.iid}, taken))
                    return false;
                if (!WriteItem(m_insertItem, taken ? 0 : item.iid, item, keys[i - first]))
                    return false;
                iid = sqlite3_last_insert_rowid(m_dest);
                for (const FloorLink& link : links)
                    added.push_back(&link);
                ++counts.added;
            }
            // The item is there: read or written in this batch. Each state once a batch.
            for (const FloorLink* link : added) {
                const auto key = std::pair(link->cid, link->csid);
                auto state = states.find(key);
                if (state == states.end()) {
                    bool there = false;
                    if (!Found(m_stateThere, {link->cid, link->csid}, there))
                        return false;
                    state = states.emplace(key, there).first;
                }
                if (!state->second)
                    continue;
                sqlite3_bind_int64(m_insertLink, 1, iid);
                sqlite3_bind_int64(m_insertLink, 2, link->cid);
                sqlite3_bind_int64(m_insertLink, 3, link->csid);
                for (int c = 0; c < 4; ++c)
                    link->columns[static_cast<std::size_t>(c)].Bind(m_insertLink, c + 4);
                if (!Done(m_insertLink))
                    return false;
                ++counts.links;
            }
            if (!Exec(m_dest, "RELEASE floor_item;"))
                return false;
        }
        return Exec(m_dest, "COMMIT;");
    }

    bool WriteItem(sqlite3_stmt* st, std::int64_t iid, const FloorItem& item, const std::string& key) {
        if (iid != 0)
            sqlite3_bind_int64(st, 1, iid);
        else
            sqlite3_bind_null(st, 1);
        for (int c = 0; c < 7; ++c)
            item.fields[static_cast<std::size_t>(c)].Bind(st, c + 2);
        sqlite3_bind_text(st, 9, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        return Done(st);
    }

    bool ReadLinks(sqlite3* db, const std::vector<std::int64_t>& iids,
                   std::unordered_map<std::int64_t, std::vector<FloorLink>>& links) {
        if (iids.empty())
            return true;
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT IID, CID, CSID, X, TXT, Notes, SEQ FROM tblDESCR WHERE IID IN (" + Marks(iids.size()) + ");";
        if (!Prepare(db, st, sql.c_str()))
            return false;
        for (std::size_t k = 0; k < iids.size(); ++k)
            sqlite3_bind_int64(st, static_cast<int>(k + 1), iids[k]);
        while (sqlite3_step(st) == SQLITE_ROW) {
            FloorLink link;
            link.iid = sqlite3_column_int64(st, 0);
            link.cid = sqlite3_column_int64(st, 1);
            link.csid = sqlite3_column_int64(st, 2);
            for (int c = 3; c <= 6; ++c)
                link.columns.push_back(FloorValue::Of(st, c));
            links[link.iid].push_back(std::move(link));
        }
        sqlite3_finalize(st);
        return true;
    }

    static std::string Marks(std::size_t n) {
        std::string marks;
        for (std::size_t k = 0; k < n; ++k)
            marks += k == 0 ? "?" : ", ?";
        return marks;
    }
    static bool Exec(sqlite3* db, const char* sql) {
        char* message = nullptr;
        const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            std::fprintf(stderr, "floor: %s: %s\n", sql, message != nullptr ? message : "");
        sqlite3_free(message);
        return ok;
    }
    static bool Prepare(sqlite3* db, sqlite3_stmt*& st, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "floor: %s: %s\n", sql, sqlite3_errmsg(db));
        return false;
    }
    static bool Done(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc == SQLITE_DONE)
            return true;
        std::fprintf(stderr, "floor: %s: %s\n", sqlite3_sql(st), sqlite3_errmsg(sqlite3_db_handle(st)));
        return false;
    }
    static bool Step(sqlite3_stmt* st, std::initializer_list<std::int64_t> keys) {
        int p = 0;
        for (const std::int64_t key : keys)
            sqlite3_bind_int64(st, ++p, key);
        return Done(st);
    }
    static bool Found(sqlite3_stmt* st, std::initializer_list<std::int64_t> keys, bool& found) {
        int p = 0;
        for (const std::int64_t key : keys)
            sqlite3_bind_int64(st, ++p, key);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        found = rc == SQLITE_ROW;
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    sqlite3* m_source = nullptr;
    sqlite3* m_dest = nullptr;
    sqlite3_stmt* m_stateThere = nullptr;
    sqlite3_stmt* m_iidTaken = nullptr;
    sqlite3_stmt* m_insertItem = nullptr;
    sqlite3_stmt* m_updateItem = nullptr;
    sqlite3_stmt* m_insertLink = nullptr;
    sqlite3_stmt* m_deleteLink = nullptr;
};

}  // namespace bench
