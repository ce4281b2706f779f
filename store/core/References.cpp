#include "store/core/References.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "store/core/JoinedTransaction.h"

#include <algorithm>
#include <deque>
#include <set>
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

// The rows of the reference's table that name one of `parents` (and share the
// `same` column with it): one statement, the parents bound as one JSON list, so
// SQLite seeks them through an index of the column where there is one and reads
// the table once where there is none.
HRESULT RowsNaming(const CSession& session, const Reference& reference, const std::vector<std::int64_t>& parents,
                   std::vector<std::pair<std::int64_t, std::int64_t>>& rows) {
    std::string list = "[";
    for (const std::int64_t parent : parents)
        list += (list.size() > 1 ? "," : "") + std::to_string(parent);
    list += "]";
    const std::string column = "c." + Quoted(reference.column);
    const std::string named = "(SELECT value FROM json_each(?))";
    std::string sql = "SELECT c.rowid, " + column + " FROM " + Quoted(reference.table) + " c WHERE ";
    if (reference.same == nullptr)
        sql += column + " IN " + named + ";";
    else
        sql += "(c." + Quoted(reference.same) + ", " + column + ") IN (SELECT p." + Quoted(reference.same) + ", p." +
               Quoted(reference.key) + " FROM " + Quoted(reference.parent) + " p WHERE p." + Quoted(reference.key) +
               " IN " + named + ");";
    CCommand command;
    HRESULT hr = command.Open(session, sql, {CDBValue::Text(list)});
    for (hr = SUCCEEDED(hr) ? command.MoveFirst() : hr; hr == S_OK; hr = command.MoveNext()) {
        std::int64_t rowid = 0;
        std::int64_t parent = 0;
        command.GetInt64(1, rowid);
        command.GetInt64(2, parent);
        rows.emplace_back(rowid, parent);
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
    const auto it = keys.find(table);
    return it == keys.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

HRESULT CReferringRows::Find(const CSession& session, const std::string& table, const std::string& where,
                             const std::vector<CDBValue>& params, RowsTaken& rows) const {
    rows = RowsTaken();
    std::map<std::string, std::unordered_set<std::int64_t>> going;
    CCommand chosen;
    HRESULT hr = chosen.Open(session, "SELECT rowid FROM " + Quoted(table) + " WHERE " + where + ";", params);
    for (hr = SUCCEEDED(hr) ? chosen.MoveFirst() : hr; hr == S_OK; hr = chosen.MoveNext()) {
        std::int64_t rowid = 0;
        chosen.GetInt64(1, rowid);
        going[table].insert(rowid);
        rows.chosen.push_back(rowid);
    }
    chosen.Close();
    if (FAILED(hr))
        return hr;

    for (const std::string& current : ParentsFirst(m_references, table)) {
        std::unordered_set<std::int64_t>& mine = going[current];
        // From the parents in other tables, all found by now.
        for (const Reference& reference : m_references) {
            if (reference.onDelete != OPD::Take || reference.table != current || reference.parent == current)
                continue;
            const std::unordered_set<std::int64_t>& parents = going[reference.parent];
            if (parents.empty())
                continue;
            std::vector<std::pair<std::int64_t, std::int64_t>> named;
            hr = RowsNaming(session, reference, {parents.begin(), parents.end()}, named);
            if (FAILED(hr))
                return hr;
            mine.reserve(mine.size() + named.size());   // one allocation of the table, not one growth after another
            for (const auto& row : named)
                mine.insert(row.first);
        }
        // Within the table (attributes under attributes): a walk with its own
        // queue over one read of the table's references, however deep the chain.
        for (const Reference& reference : m_references) {
            if (reference.onDelete != OPD::Take || reference.table != current || reference.parent != current ||
                mine.empty())
                continue;
            std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
            CCommand all;
            hr = all.Open(session, "SELECT rowid, " + Quoted(reference.column) + " FROM " + Quoted(current) +
                                       " WHERE " + Quoted(reference.column) + " IS NOT NULL;");
            for (hr = SUCCEEDED(hr) ? all.MoveFirst() : hr; hr == S_OK; hr = all.MoveNext()) {
                std::int64_t rowid = 0;
                std::int64_t parent = 0;
                all.GetInt64(1, rowid);
                all.GetInt64(2, parent);
                if (parent != rowid)
                    children[parent].push_back(rowid);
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

    // The rows that stay naming a parent that goes: cleared, or refusing the delete.
    for (const Reference& reference : m_references) {
        if (reference.onDelete == OPD::Take)
            continue;
        const std::unordered_set<std::int64_t>& parents = going[reference.parent];
        if (parents.empty())
            continue;
        std::vector<std::pair<std::int64_t, std::int64_t>> named;
        hr = RowsNaming(session, reference, {parents.begin(), parents.end()}, named);
        if (FAILED(hr))
            return hr;
        const std::unordered_set<std::int64_t>& goingToo = going[reference.table];
        std::vector<std::int64_t> staying;
        for (const auto& row : named)
            if (goingToo.count(row.first) == 0)
                staying.push_back(row.first);
        if (staying.empty())
            continue;
        if (reference.onDelete == OPD::Clear) {
            std::vector<std::int64_t>& cleared = rows.cleared[std::string(reference.table) + "." + reference.column];
            cleared.insert(cleared.end(), staying.begin(), staying.end());
        } else if (rows.refusedBy == nullptr) {
            rows.refusedBy = &reference;
            rows.refusing = static_cast<std::int64_t>(staying.size());
        }
    }
    for (const auto& [name, keys] : going)
        if (!keys.empty()) {
            std::vector<std::int64_t>& sorted = rows.keys[name];
            sorted.assign(keys.begin(), keys.end());
            std::sort(sorted.begin(), sorted.end());
        }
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
        // The references that only point are cleared where the row stays.
        for (const Reference& reference : m_references) {
            const auto rows = outcome.rows.cleared.find(std::string(reference.table) + "." + reference.column);
            if (reference.onDelete != OPD::Clear || FAILED(outcome.hr) || rows == outcome.rows.cleared.end())
                continue;
            CCommand clear;
            outcome.hr = clear.Create(session);
            if (SUCCEEDED(outcome.hr))
                outcome.hr = clear.SetText("UPDATE " + Quoted(reference.table) + " SET " + Quoted(reference.column) +
                                           " = " + reference.none + " WHERE rowid = ?;");
            for (auto it = rows->second.begin(); SUCCEEDED(outcome.hr) && it != rows->second.end(); ++it) {
                outcome.hr = clear.SetParams({CDBValue::Integer(*it)});
                if (SUCCEEDED(outcome.hr))
                    outcome.hr = clear.Execute();
            }
        }
        for (auto it = outcome.rows.keys.begin(); SUCCEEDED(outcome.hr) && it != outcome.rows.keys.end(); ++it) {
            CCommand remove;
            outcome.hr = remove.Create(session);
            if (SUCCEEDED(outcome.hr))
                outcome.hr = remove.SetText("DELETE FROM " + Quoted(it->first) + " WHERE rowid = ?;");
            for (auto key = it->second.begin(); SUCCEEDED(outcome.hr) && key != it->second.end(); ++key) {
                // The caller deletes its chosen rows itself, in this transaction.
                if (keepChosen && it->first == table &&
                    std::find(outcome.rows.chosen.begin(), outcome.rows.chosen.end(), *key) != outcome.rows.chosen.end())
                    continue;
                outcome.hr = remove.SetParams({CDBValue::Integer(*key)});
                if (SUCCEEDED(outcome.hr))
                    outcome.hr = remove.Execute();
            }
        }
    }
    outcome.hr = transaction.End(outcome.hr, go);
    return outcome;
}
