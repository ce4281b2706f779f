#include "store/core/References.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "store/core/JoinedTransaction.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using OPD = OnParentDelete;

const std::vector<Reference> kItemReferences = {
    // An attribute hangs under its parent attribute: a category's attributes go with it.
    {"tblCHAR", "ParentChar", "tblCHAR", "CID", OPD::Take, true},
    {"tblCS", "CID", "tblCHAR", "CID", OPD::Take, false},
    // A state leading to an attribute that goes stays, leading nowhere.
    {"tblCS", "LinkChar", "tblCHAR", "CID", OPD::Clear, true},
    {"tblDESCR", "IID", "tblITEM", "IID", OPD::Take, false},
    {"tblDESCR", "CSID", "tblCS", "CSID", OPD::Take, false, "CID"},
    {"tblDESCR", "CID", "tblCHAR", "CID", OPD::Take, false},
};

const std::vector<Reference> kProtocolReferences = {
    {"tblPoints", "IID", "tblImages", "IID", OPD::Take, true},
    // A detail picture that goes leaves its points on their main picture.
    {"tblPoints", "SIID", "tblImages", "IID", OPD::Clear, true, nullptr, "NULL"},
    {"tblPoints", "MID", "tblMeridians", "MID", OPD::Refuse, true},
    {"tblPoints", "ModifierID", "tblPointCodeModifier", "MID", OPD::Refuse, true},
    {"tblSeqDescr", "SID", "tblSeq", "SID", OPD::Take, false},
    {"tblSeqDescr", "PID", "tblPoints", "PID", OPD::Take, false},
};

const std::vector<Reference> kSessionReferences = {
    {"tblSessions", "PatientID", "tblPatients", "PatientID", OPD::Take, true},
    {"tblSessions", "TesterID", "tblTesters", "TesterID", OPD::Refuse, true},
    {"tblTraces", "SessionID", "tblSessions", "SessionID", OPD::Take, true},
    {"tblTrayItems", "SessionID", "tblSessions", "SessionID", OPD::Take, true},
    // A tray that stored sessions hold items in keeps its row (tblDeletedTrays).
    {"tblTrayItems", "TrayID", "tblHoldTrays", "TrayID", OPD::Refuse, true},
    {"tblDeletedTrays", "TrayID", "tblHoldTrays", "TrayID", OPD::Take, false},
    // What a stored trace or tray item was tested with stays as it was.
    {"tblTrayItems", "FilterID", "tblMitigatingFilters", "FilterID", OPD::Refuse, true},
    {"tblTraces", "FilterID", "tblMitigatingFilters", "FilterID", OPD::Refuse, true},
    {"tblTrayItems", "PotencyID", "tblPotencies", "PotencyID", OPD::Refuse, true},
    {"tblTraces", "PotencyID", "tblPotencies", "PotencyID", OPD::Refuse, true},
    {"tblTrayItems", "DosageID", "tblDosages", "DosageId", OPD::Refuse, true},
    {"tblTraces", "DosageID", "tblDosages", "DosageId", OPD::Refuse, true},
};

std::string Quoted(const std::string& name) { return '"' + name + '"'; }

template <typename Keys>
std::string JsonList(const Keys& keys) {
    std::string list = "[";
    for (const std::int64_t key : keys)
        list += (list.size() > 1 ? "," : "") + std::to_string(key);
    return list + "]";
}

// What a table's rows are known by: the key the references naming the table give
// it, or, for a table that no row names, the columns naming its parents (and those
// it shares with them), in the order the table of references names them.
struct Shape {
    const char* key = nullptr;
    std::vector<std::string> naming;

    // The columns of a row of it (named `table`) that tell it.
    std::string Columns(const std::string& table) const {
        if (key != nullptr)
            return Quoted(table) + "." + Quoted(key);
        std::string columns;
        for (const std::string& column : naming)
            columns += (columns.empty() ? "" : ", ") + Quoted(table) + "." + Quoted(column);
        return columns.empty() ? "0" : columns;
    }
};

Shape ShapeOf(const std::vector<Reference>& references, const std::string& table) {
    Shape shape;
    for (const Reference& reference : references)
        if (table == reference.parent) {
            shape.key = reference.key;
            return shape;
        }
    for (const Reference& reference : references) {
        if (table != reference.table || reference.onDelete != OPD::Take)
            continue;
        for (const char* column : {reference.column, reference.same})
            if (column != nullptr && std::find(shape.naming.begin(), shape.naming.end(), column) == shape.naming.end())
                shape.naming.emplace_back(column);
    }
    return shape;
}

// A row as its shape tells it; `known` is false for a row whose key is NULL
// (nothing can name it, and it is known only by what it names).
struct FoundRow {
    NamedRow values{};
    bool known = true;
};

void ReadRow(const CCommand& command, std::size_t columns, FoundRow& row) {
    row = FoundRow();
    for (std::size_t i = 0; i < columns && i < row.values.size(); ++i) {
        const DBSTATUS status = command.GetInt64(static_cast<DBORDINAL>(i + 1), row.values[i]);
        if (i == 0 && status != DBSTATUS_S_OK)
            row.known = false;
    }
}

// Where a row of the reference's table names one of the parents bound (as one
// JSON list) to its ?, and shares the `same` column with it: SQLite seeks them
// through an index of the column where there is one and reads the table once
// where there is none.
std::string Naming(const Reference& reference) {
    const std::string table = Quoted(reference.table);
    const std::string column = table + "." + Quoted(reference.column);
    const std::string named = "(SELECT value FROM json_each(?))";
    if (reference.same == nullptr)
        return column + " IN " + named;
    const std::string key = "p." + Quoted(reference.key);
    return "(" + table + "." + Quoted(reference.same) + ", " + column + ") IN (SELECT p." + Quoted(reference.same) +
           ", " + key + " FROM " + Quoted(reference.parent) + " p WHERE " + key + " IN " + named + ")";
}

// The rows of the reference's table that name one of `parents`, as `shape` tells them.
template <typename Parents>
HRESULT RowsNaming(const CSession& session, const Reference& reference, const Shape& shape, const Parents& parents,
                   std::vector<FoundRow>& rows) {
    rows.clear();
    CCommand command;
    HRESULT hr = command.Open(session,
                              "SELECT " + shape.Columns(reference.table) + " FROM " + Quoted(reference.table) +
                                  " WHERE " + Naming(reference) + ";",
                              {CDBValue::Text(JsonList(parents))});
    const std::size_t columns = shape.key != nullptr ? 1 : shape.naming.size();
    for (hr = SUCCEEDED(hr) ? command.MoveFirst() : hr; hr == S_OK; hr = command.MoveNext()) {
        rows.emplace_back();
        ReadRow(command, columns, rows.back());
    }
    return FAILED(hr) ? hr : S_OK;
}

// The tables in an order where every parent a row goes with stands before it.
std::vector<std::string> ParentsFirst(const std::vector<Reference>& references, const std::string& chosen) {
    std::vector<std::string> tables = {chosen};
    for (const Reference& reference : references)
        for (const char* name : {reference.parent, reference.table})
            if (std::find(tables.begin(), tables.end(), name) == tables.end())
                tables.emplace_back(name);
    std::vector<std::string> order;
    while (order.size() < tables.size()) {
        const std::size_t before = order.size();
        for (const std::string& table : tables) {
            if (std::find(order.begin(), order.end(), table) != order.end())
                continue;
            const bool ready = std::all_of(references.begin(), references.end(), [&](const Reference& r) {
                return r.onDelete != OPD::Take || r.table != table || r.parent == table ||
                       std::find(order.begin(), order.end(), r.parent) != order.end();
            });
            if (ready)
                order.push_back(table);
        }
        if (order.size() == before)   // a cycle between tables: the table has none
            break;
    }
    return order;
}

// The name a row of the table answers to as its place among the table's pages
// (its rowid), or empty where it has none (a table WITHOUT ROWID) or its own
// columns take all three of the names. A failure is the read's.
HRESULT PlaceName(const CSession& session, const std::string& table, std::string& place) {
    place.clear();
    CCommand command;
    HRESULT hr = command.Open(session,
                              "SELECT (SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE "
                              "NOCASE), (SELECT group_concat(lower(name), ' ') FROM pragma_table_xinfo(?1));",
                              {CDBValue::Text(table)});
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    std::int64_t withoutRowid = 1;
    std::string columns;
    if (command.GetInt64(1, withoutRowid) != DBSTATUS_S_OK || withoutRowid != 0)
        return S_OK;
    command.GetString(2, columns);
    columns = " " + columns + " ";
    for (const char* name : {"rowid", "_rowid_", "oid"})
        if (columns.find(std::string(" ") + name + " ") == std::string::npos) {
            place = name;
            break;
        }
    return S_OK;
}

// "DELETE FROM table WHERE condition", the rows taken in the order of the table's
// pages: a delete through an index of other columns (a state's links, state after
// state) would visit each page once for every run of the index that has a row on
// it, and read and write it as often once the pages outgrow the cache. The rows are
// those the condition finds, by the columns it names, when the statement starts;
// their places serve that one statement and are never kept as their keys.
std::string DeleteInPageOrder(const std::string& table, const std::string& place, const std::string& condition) {
    if (place.empty())
        return "DELETE FROM " + Quoted(table) + " WHERE " + condition + ";";
    return "DELETE FROM " + Quoted(table) + " WHERE " + place + " IN (SELECT " + place + " FROM " + Quoted(table) +
           " WHERE " + condition + ");";
}

// Runs one statement with its parameters; the failure with its records.
HRESULT Run(CSession& session, const std::string& sql, const std::vector<CDBValue>& params) {
    CCommand command;
    HRESULT hr = command.Create(session);
    if (SUCCEEDED(hr))
        hr = command.SetText(sql);
    if (SUCCEEDED(hr))
        hr = command.SetParams(params);
    return SUCCEEDED(hr) ? command.Execute() : hr;
}

}  // namespace

const std::vector<Reference>& References(ReferenceDatabase database) {
    switch (database) {
    case ReferenceDatabase::Item: return kItemReferences;
    case ReferenceDatabase::Protocol: return kProtocolReferences;
    case ReferenceDatabase::Session: break;
    }
    return kSessionReferences;
}

std::string OrphanQuery(const Reference& reference) {
    const std::string column = "c." + Quoted(reference.column);
    std::string sql = "SELECT count(*) FROM " + Quoted(reference.table) + " c WHERE ";
    sql += reference.optional ? "ifnull(" + column + ", 0) <> 0" : std::string("1");
    sql += " AND NOT EXISTS (SELECT 1 FROM " + Quoted(reference.parent) + " p WHERE p." + Quoted(reference.key) +
           " = " + column;
    if (reference.same != nullptr)
        sql += std::string(" AND p.") + Quoted(reference.same) + " IS c." + Quoted(reference.same);
    return sql + ");";
}

std::int64_t RowsTaken::Count(const std::string& table) const {
    // The rows without their key count too, also where they are all that goes.
    const auto beyond = beyondKeys.find(table);
    std::int64_t count = beyond == beyondKeys.end() ? 0 : beyond->second;
    if (const auto it = keys.find(table); it != keys.end())
        count += static_cast<std::int64_t>(it->second.size());
    if (const auto it = named.find(table); it != named.end())
        count += static_cast<std::int64_t>(it->second.size());
    return count;
}

namespace {

// "the file holds more than one client with the number 1 ...": a key that more
// than one row of the table holds, as the user knows the rows.
std::string SharedKeyWords(const std::string& table, std::int64_t key) {
    static const std::map<std::string, const char*> kNouns = {
        {"tblPatients", "client"},          {"tblSessions", "session"},
        {"tblTesters", "tester"},           {"tblHoldTrays", "hold tray"},
        {"tblMitigatingFilters", "filter"}, {"tblPotencies", "potency"},
        {"tblDosages", "dosage"},           {"tblITEM", "item"},
        {"tblCHAR", "attribute"},           {"tblCS", "state"},
        {"tblImages", "picture"},           {"tblPoints", "point"},
        {"tblMeridians", "meridian"},       {"tblPointCodeModifier", "point code modifier"},
        {"tblSeq", "protocol"},
    };
    const auto noun = kNouns.find(table);
    return "the file holds more than one " + (noun != kNouns.end() ? std::string(noun->second) : "row of " + table) +
           " with the number " + std::to_string(key) +
           " (another program stored them so), and what goes with each cannot be told apart";
}

}  // namespace

std::string SharedKeyText(const RowsTaken& rows, const std::string& subject) {
    return (subject.empty() ? std::string("Nothing") : subject) + " was not deleted: " +
           SharedKeyWords(rows.sharedIn, rows.sharedKey) + ".";
}

HRESULT CReferringRows::Find(const CSession& session, const std::string& table, const std::string& where,
                             const std::vector<CDBValue>& params, RowsTaken& rows) const {
    rows = RowsTaken();
    const Shape chosenShape = ShapeOf(m_references, table);
    if (chosenShape.key == nullptr)
        return E_INVALIDARG;   // no row names it: it has no key to find by
    // What goes: by key in the tables that rows name, else by what the row names.
    std::map<std::string, std::unordered_set<std::int64_t>> going;
    std::map<std::string, std::vector<NamedRow>> goingNamed;
    CCommand chosen;
    HRESULT hr = chosen.Open(session,
                     "SELECT " + chosenShape.Columns(table) + " FROM " + Quoted(table) + " WHERE " + where + ";",
                     params);
    for (hr = SUCCEEDED(hr) ? chosen.MoveFirst() : hr; hr == S_OK; hr = chosen.MoveNext()) {
        FoundRow row;
        ReadRow(chosen, 1, row);
        if (row.known && going[table].insert(row.values[0]).second)
            rows.chosen.push_back(row.values[0]);
    }
    chosen.Close();
    if (FAILED(hr))
        return hr;

    std::vector<FoundRow> found;
    for (const std::string& current : ParentsFirst(m_references, table)) {
        const Shape shape = ShapeOf(m_references, current);
        // From the parents in other tables, all found by now.
        for (const Reference& reference : m_references) {
            if (reference.onDelete != OPD::Take || reference.table != current || reference.parent == current)
                continue;
            const std::unordered_set<std::int64_t>& parents = going[reference.parent];
            if (parents.empty())
                continue;
            hr = RowsNaming(session, reference, shape, parents, found);
            if (FAILED(hr))
                return hr;
            if (shape.key != nullptr) {
                std::unordered_set<std::int64_t>& mine = going[current];
                mine.reserve(mine.size() + found.size());   // one allocation of the table, not one growth after another
                for (const FoundRow& row : found)
                    if (row.known)
                        mine.insert(row.values[0]);
                    else
                        ++rows.beyondKeys[current];   // deleted by what it names, with its parent
                continue;
            }
            // A row that an earlier reference found is not taken twice; rows alike
            // in all they name are found together, by every reference that finds one.
            std::vector<NamedRow>& mine = goingNamed[current];
            std::sort(mine.begin(), mine.end());
            const std::size_t before = mine.size();
            mine.reserve(before + found.size());
            for (const FoundRow& row : found)
                if (!std::binary_search(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(before), row.values))
                    mine.push_back(row.values);
        }
        // Within the table (attributes under attributes): a walk with its own
        // queue over one read of the table's references, however deep the chain.
        std::unordered_set<std::int64_t>& mine = going[current];
        for (const Reference& reference : m_references) {
            if (reference.onDelete != OPD::Take || reference.table != current || reference.parent != current ||
                mine.empty())
                continue;
            std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
            CCommand all;
            hr = all.Open(session, "SELECT " + Quoted(reference.key) + ", " + Quoted(reference.column) + " FROM " +
                                       Quoted(current) + " WHERE " + Quoted(reference.column) + " IS NOT NULL AND " +
                                       Quoted(reference.key) + " IS NOT NULL;");
            for (hr = SUCCEEDED(hr) ? all.MoveFirst() : hr; hr == S_OK; hr = all.MoveNext()) {
                std::int64_t key = 0;
                std::int64_t parent = 0;
                all.GetInt64(1, key);
                all.GetInt64(2, parent);
                if (parent != key)
                    children[parent].push_back(key);
            }
            all.Close();
            if (FAILED(hr))
                return hr;
            std::deque<std::int64_t> queue(mine.begin(), mine.end());
            while (!queue.empty()) {
                const std::int64_t at = queue.front();
                queue.pop_front();
                if (const auto it = children.find(at); it != children.end())
                    for (const std::int64_t child : it->second)
                        if (mine.insert(child).second)
                            queue.push_back(child);
            }
        }
    }
    // Rows without their key under a row of their own table that goes: nothing
    // names them, so nothing above found them; they go with their parent.
    for (const Reference& reference : m_references) {
        if (reference.onDelete != OPD::Take || reference.table != reference.parent ||
            going[reference.table].empty())
            continue;
        CCommand keyless;
        hr = keyless.Open(session,
                          "SELECT count(*) FROM " + Quoted(reference.table) + " WHERE " + Quoted(reference.table) +
                              "." + Quoted(reference.key) + " IS NULL AND " + Naming(reference) + ";",
                          {CDBValue::Text(JsonList(going[reference.table]))});
        std::int64_t count = 0;
        if (SUCCEEDED(hr) && (hr = keyless.MoveFirst()) == S_OK)
            keyless.GetInt64(1, count);
        if (FAILED(hr))
            return hr;
        if (count != 0)
            rows.beyondKeys[reference.table] += count;
    }
    // A key another row has too (another tool's file): the rows naming it cannot be
    // told apart, so a delete by that key could take another parent's rows. Refused.
    for (const auto& [name, keys] : going) {
        const Shape shape = ShapeOf(m_references, name);
        if (keys.empty() || shape.key == nullptr)
            continue;
        CCommand shared;
        hr = shared.Open(session,
                         "SELECT " + Quoted(shape.key) + " FROM " + Quoted(name) + " WHERE " + Quoted(name) + "." +
                             Quoted(shape.key) + " IN (SELECT value FROM json_each(?)) GROUP BY " +
                             Quoted(shape.key) + " HAVING count(*) > 1 LIMIT 1;",
                         {CDBValue::Text(JsonList(keys))});
        if (SUCCEEDED(hr) && (hr = shared.MoveFirst()) == S_OK) {
            std::int64_t key = 0;
            shared.GetInt64(1, key);
            rows.sharedIn = name;
            rows.sharedKey = key;
            return ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                                   SharedKeyWords(name, key) + "; nothing was deleted");
        }
        if (FAILED(hr))
            return hr;
    }
    for (auto& entry : goingNamed)
        std::sort(entry.second.begin(), entry.second.end());

    // The rows that stay naming a parent that goes: cleared, or refusing the delete.
    for (const Reference& reference : m_references) {
        if (reference.onDelete == OPD::Take)
            continue;
        const std::unordered_set<std::int64_t>& parents = going[reference.parent];
        if (parents.empty())
            continue;
        const Shape shape = ShapeOf(m_references, reference.table);
        if (reference.onDelete == OPD::Clear && shape.key == nullptr)
            return E_UNEXPECTED;   // a row is cleared by its key: the table of references gives every such table one
        hr = RowsNaming(session, reference, shape, parents, found);
        if (FAILED(hr))
            return hr;
        const std::unordered_set<std::int64_t>& goingToo = going[reference.table];
        const std::vector<NamedRow>& namedToo = goingNamed[reference.table];
        std::vector<std::int64_t> staying;
        std::int64_t stayingCount = 0;
        for (const FoundRow& row : found) {
            const bool goes = shape.key != nullptr
                                  ? row.known && goingToo.count(row.values[0]) != 0
                                  : std::binary_search(namedToo.begin(), namedToo.end(), row.values);
            if (goes)
                continue;
            ++stayingCount;
            if (row.known && shape.key != nullptr)
                staying.push_back(row.values[0]);
        }
        if (stayingCount == 0)
            continue;
        if (reference.onDelete == OPD::Clear) {
            std::vector<std::int64_t>& cleared = rows.cleared[std::string(reference.table) + "." + reference.column];
            cleared.insert(cleared.end(), staying.begin(), staying.end());
            std::sort(cleared.begin(), cleared.end());
        } else if (rows.refusedBy == nullptr) {
            rows.refusedBy = &reference;
            rows.refusing = stayingCount;
        }
    }
    for (const auto& [name, keys] : going)
        if (!keys.empty()) {
            std::vector<std::int64_t>& sorted = rows.keys[name];
            sorted.assign(keys.begin(), keys.end());
            std::sort(sorted.begin(), sorted.end());
        }
    for (auto& [name, named] : goingNamed)
        if (!named.empty())
            rows.named[name] = std::move(named);
    return S_OK;
}

CReferringRows::Outcome CReferringRows::Delete(CSession& session, const std::string& table, const std::string& where,
                                               const std::vector<CDBValue>& params, const RowsTaken* asked,
                                               bool keepChosen) const {
    Outcome outcome;
    CJoinedTransaction transaction(session);
    outcome.hr = transaction.Started();
    if (SUCCEEDED(outcome.hr))
        outcome.hr = Find(session, table, where, params, outcome.rows);
    if (SUCCEEDED(outcome.hr) && asked != nullptr && !asked->SameAs(outcome.rows))
        outcome.changed = true;
    const bool go = SUCCEEDED(outcome.hr) && !outcome.changed && outcome.rows.refusedBy == nullptr;
    if (go) {
        const RowsTaken& rows = outcome.rows;
        const auto keysOf = [&rows](const std::string& name) {
            const auto it = rows.keys.find(name);
            return it == rows.keys.end() ? std::string() : JsonList(it->second);
        };
        // The caller deletes its chosen rows itself, in this transaction.
        const std::string kept = keepChosen ? JsonList(rows.chosen) : std::string("[]");
        // The references that only point are cleared where the row stays, by its key.
        for (const Reference& reference : m_references) {
            const std::string parents = keysOf(reference.parent);
            if (reference.onDelete != OPD::Clear || FAILED(outcome.hr) || parents.empty() ||
                rows.cleared.count(std::string(reference.table) + "." + reference.column) == 0)
                continue;
            const std::string key = Quoted(reference.table) + "." + Quoted(ShapeOf(m_references, reference.table).key);
            const std::string goingToo = keysOf(reference.table);
            outcome.hr = Run(session,
                             "UPDATE " + Quoted(reference.table) + " SET " + Quoted(reference.column) + " = " +
                                 reference.none + " WHERE " + Naming(reference) + " AND NOT ifnull(" + key +
                                 " IN (SELECT value FROM json_each(?)), 0);",
                             {CDBValue::Text(parents), CDBValue::Text(goingToo.empty() ? "[]" : goingToo)});
        }
        // Children before their parents, so that a row found through its parent's
        // other column (a link's state and attribute) is deleted as it was found:
        // by the same statement, on the rows that named it.
        std::vector<std::string> order = ParentsFirst(m_references, table);
        std::reverse(order.begin(), order.end());
        for (const std::string& current : order) {
            // A table none of whose rows were found has nothing to delete.
            if (FAILED(outcome.hr) || (rows.keys.count(current) == 0 && rows.named.count(current) == 0 &&
                                       rows.beyondKeys.count(current) == 0))
                continue;
            std::string place;
            outcome.hr = PlaceName(session, current, place);
            if (FAILED(outcome.hr))
                continue;
            const Shape shape = ShapeOf(m_references, current);
            const std::string keep = shape.key != nullptr && current == table
                                         ? " AND NOT ifnull(" + Quoted(current) + "." + Quoted(shape.key) +
                                               " IN (SELECT value FROM json_each(?)), 0)"
                                         : std::string();
            for (const Reference& reference : m_references) {
                const std::string parents = keysOf(reference.parent);
                if (reference.onDelete != OPD::Take || reference.table != current || reference.parent == current ||
                    parents.empty() || FAILED(outcome.hr))
                    continue;
                std::vector<CDBValue> bound = {CDBValue::Text(parents)};
                if (!keep.empty())
                    bound.push_back(CDBValue::Text(kept));
                outcome.hr = Run(session, DeleteInPageOrder(current, place, Naming(reference) + keep), bound);
            }
            // Rows without their key under a row of their own table that goes.
            for (const Reference& reference : m_references) {
                if (reference.onDelete != OPD::Take || reference.table != current || reference.parent != current ||
                    rows.beyondKeys.count(current) == 0 || rows.keys.count(current) == 0 || FAILED(outcome.hr))
                    continue;
                outcome.hr = Run(session,
                                 DeleteInPageOrder(current, place,
                                                   Quoted(current) + "." + Quoted(reference.key) + " IS NULL AND " +
                                                       Naming(reference)),
                                 {CDBValue::Text(keysOf(current))});
            }
            if (shape.key != nullptr && rows.keys.count(current) != 0 && SUCCEEDED(outcome.hr))
                outcome.hr = Run(session,
                                 DeleteInPageOrder(current, place,
                                                   Quoted(current) + "." + Quoted(shape.key) +
                                                       " IN (SELECT value FROM json_each(?))" + keep),
                                 keep.empty() ? std::vector<CDBValue>{CDBValue::Text(keysOf(current))}
                                              : std::vector<CDBValue>{CDBValue::Text(keysOf(current)),
                                                                      CDBValue::Text(kept)});
        }
    }
    outcome.hr = transaction.End(outcome.hr, go);
    return outcome;
}
