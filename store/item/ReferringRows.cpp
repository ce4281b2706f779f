#include "store/item/ReferringRows.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/DBTypes.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "store/item/AttributeTree.h"
#include "store/item/ItemRecords.h"
#include "store/core/FindsRow.h"
#include "store/core/JoinedTransaction.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// A link's parents and whether the item carries it, each read under the write
// lock of the transaction the link goes in, which keeps every other writer out
// until it ends: what one read found stays true for every link after it.
constexpr const char* kItemThereSql = "SELECT 1 FROM tblITEM WHERE IID = ?;";
constexpr const char* kStateThereSql =
    "SELECT 1 FROM tblCS JOIN tblCHAR ON tblCHAR.CID = tblCS.CID WHERE tblCS.CID = ? AND tblCS.CSID = ?;";
constexpr const char* kLinkHeldSql = "SELECT 1 FROM tblDESCR WHERE IID = ? AND CID = ? AND CSID = ?;";
// A single row's INSERT ... VALUES needs no statement journal, where an INSERT ...
// SELECT that checked the parents itself would copy every page it touches. Where
// the file keeps one link a key (its unique index), a held link is the insert's
// conflict and the insert alone tells it; else the held link is looked for first.
constexpr const char* kLinkInsertSql =
    "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kLinkInsertKeyedSql =
    "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING;";
// The unique indexes of tblDESCR (the primary key's among them) whose columns are
// exactly the link's key, over every row: a partial index lets a link of the key
// in twice where its condition does not hold.
constexpr const char* kLinkKeyIndexSql =
    "SELECT count(*) FROM pragma_index_list('tblDESCR') AS l WHERE l.\"unique\" AND NOT l.partial AND "
    "(SELECT count(*) FROM pragma_index_info(l.name)) = 3 AND "
    "(SELECT count(*) FROM pragma_index_info(l.name) AS i WHERE i.name IN ('IID', 'CID', 'CSID')) = 3;";
constexpr const char* kAttributeThereSql = "SELECT 1 FROM tblCHAR WHERE CID = ?;";
constexpr const char* kStateKeyThereSql = "SELECT 1 FROM tblCS WHERE CID = ? AND CSID = ?;";
constexpr const char* kLinkDeleteSql = "DELETE FROM tblDESCR WHERE IID = ? AND CID = ? AND CSID = ?;";
// An attribute named by a referring column is there, or none is named (0, NULL).
constexpr const char* kNamedAttributeThere = "(ifnull(?, 0) = 0 OR EXISTS (SELECT 1 FROM tblCHAR WHERE CID = ?))";

// INSERT INTO table (the columns not ignored) SELECT their values WHERE condition,
// whose '?' take `conditionParams`: the rows changed (0 or 1) in `changed`, the new
// row's key, read back from its column `keyColumn`, in `key`. A row the table gave
// no key (another program rebuilt it since the open) fails the insert in words; the
// caller's transaction, which every caller runs, then takes it back.
HRESULT GuardedInsert(const CSession& session, const char* table, const std::vector<CColumnValue>& values,
                      const std::string& condition, const std::vector<CDBValue>& conditionParams,
                      DBROWCOUNT& changed, std::int64_t& key, const char* keyColumn) {
    std::string columns;
    std::string marks;
    std::vector<CDBValue> params;
    for (const CColumnValue& value : values) {
        if (value.value.GetKind() == CDBValue::Kind::Ignore)
            continue;
        columns += (columns.empty() ? "\"" : ", \"") + value.column + '"';
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(value.value);
    }
    params.insert(params.end(), conditionParams.begin(), conditionParams.end());
    CCommand command;
    changed = 0;
    key = 0;
    HRESULT hr = command.Open(session,
                              std::string("INSERT INTO ") + table + " (" + columns + ") SELECT " + marks + " WHERE " +
                                  condition + " RETURNING \"" + keyColumn + "\";",
                              params);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr) || hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    changed = 1;
    const bool keyed = command.GetInt64(1, key) == DBSTATUS_S_OK;
    command.Close();
    if (keyed)
        return S_OK;
    key = 0;
    return ReportDataError(DB_E_SCHEMAVIOLATION, IID_IRowsetChange,
                           std::string("The ") + table + " row was not written: the table gave it no " + keyColumn +
                               " of its own. Another program may have rebuilt the table since this program opened "
                               "the file; open the file again.");
}

CDBValue NumberOrNull(const CNumberField<std::int32_t>& field) {
    return field.Usable() ? CDBValue::Integer(field.value) : CDBValue::Null();
}

}  // namespace

std::string DeletedMeanwhileText(const std::string& what, const std::string& outcome, const char* since) {
    return "Another program deleted " + what + " since " + since + ", so " + outcome + ".";
}

// --- links ----------------------------------------------------------------------------

// The statements of the link writer, made once for many links, and what it read
// of their parents. A state's standing is read once for all the links to it (no
// writer of links writes states); an item's once for the links of one call
// (Begin), since a caller may take back an item it added between two calls.
class CLinkPut {
public:
    enum class Put { Inserted, Held, ItemGone, StateGone, Failed };

    bool Prepared() const { return m_prepared; }

    // Made only once the transaction runs: a failure to start it keeps its own
    // error records for the caller to show.
    HRESULT Prepare(const CSession& session) {
        CCommand keys;
        HRESULT hr = keys.Open(session, kLinkKeyIndexSql);
        if (SUCCEEDED(hr))
            hr = keys.MoveFirst();
        std::int64_t count = 0;
        if (hr == S_OK)
            keys.GetInt64(1, count);
        m_keyed = count > 0;
        if (SUCCEEDED(hr))
            hr = Make(session, m_item, kItemThereSql);
        if (SUCCEEDED(hr))
            hr = Make(session, m_state, kStateThereSql);
        if (SUCCEEDED(hr))
            hr = Make(session, m_held, kLinkHeldSql);
        if (SUCCEEDED(hr))
            hr = Make(session, m_insert, m_keyed ? kLinkInsertKeyedSql : kLinkInsertSql);
        // The insert reads each link's values where Insert puts them.
        if (SUCCEEDED(hr))
            hr = m_insert.LendParams({&m_values[0], &m_values[1], &m_values[2], &m_values[3], &m_values[4],
                                      &m_values[5], &m_values[6]});
        m_prepared = SUCCEEDED(hr);
        return hr;
    }

    // A call's links begin: the standing of its items, `iids`, is read anew, many
    // in one statement (a few each by the statement made once, as its first link
    // comes). `hr` the failure, with its error records.
    void Begin(const CSession& session, std::vector<long> iids, HRESULT& hr) {
        m_items.clear();
        std::sort(iids.begin(), iids.end());
        iids.erase(std::unique(iids.begin(), iids.end()), iids.end());
        if (iids.size() < kItemsOneByOne)
            return;
        for (std::size_t first = 0; SUCCEEDED(hr) && first < iids.size(); first += kItemsARead) {
            const std::size_t end = std::min(iids.size(), first + kItemsARead);
            std::string marks;
            std::vector<CDBValue> params;
            for (std::size_t i = first; i < end; ++i) {
                m_items[iids[i]] = false;
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(CDBValue::Integer(iids[i]));
            }
            CCommand there;
            hr = there.Open(session, "SELECT IID FROM tblITEM WHERE IID IN (" + marks + ");", params);
            if (SUCCEEDED(hr))
                hr = there.MoveFirst();
            for (; hr == S_OK; hr = there.MoveNext()) {
                std::int64_t iid = 0;
                if (there.GetInt64(1, iid) == DBSTATUS_S_OK)
                    if (const auto it = m_items.find(static_cast<long>(iid)); it != m_items.end())
                        it->second = true;
            }
            if (hr == DB_S_ENDOFROWSET)
                hr = S_OK;
        }
        if (FAILED(hr))
            m_items.clear();
    }

    // Where the link stands, and it inserted when both parents are there and the
    // item lacks it; `hr` the failure, with its error records.
    Put Insert(long iid, long cid, long csid, const LinkColumns& columns, HRESULT& hr) {
        hr = S_OK;
        if (!Known(m_states, std::pair(cid, csid), m_state, {cid, csid}, hr))
            return FAILED(hr) ? Put::Failed : Put::StateGone;
        const bool itemThere = Known(m_items, iid, m_item, {iid}, hr);
        if (FAILED(hr))
            return Put::Failed;
        // A link the file holds stays as it is, its item there or not.
        if (!itemThere || !m_keyed) {
            const bool held = Found(m_held, {iid, cid, csid}, hr);
            if (FAILED(hr))
                return Put::Failed;
            if (held)
                return Put::Held;
            if (!itemThere)
                return Put::ItemGone;
        }
        DBROWCOUNT changed = 0;
        // The link's values where the insert reads them (Prepare): no parameter is
        // set and copied a link.
        m_values[0] = CDBValue::Integer(iid);
        m_values[1] = CDBValue::Integer(cid);
        m_values[2] = CDBValue::Integer(csid);
        m_values[3] = columns.x;
        m_values[4] = columns.txt;
        m_values[5] = columns.notes;
        m_values[6] = columns.seq;
        hr = m_insert.Execute(&changed);
        if (SUCCEEDED(hr) && changed == 0) {
            // The key's conflict: the item carries the link already.
            const bool held = m_keyed && Found(m_held, {iid, cid, csid}, hr);
            if (FAILED(hr))
                return Put::Failed;
            if (held)
                return Put::Held;
            // Both parents there and no row written: a trigger of the file ignored it.
            hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                                 "The database's own rules kept the link out.");
        }
        return SUCCEEDED(hr) ? Put::Inserted : Put::Failed;
    }

private:
    static HRESULT Make(const CSession& session, CCommand& command, const char* sql) {
        const HRESULT hr = command.Create(session);
        return SUCCEEDED(hr) ? command.SetText(sql) : hr;
    }

    // Whether the prepared query finds a row for the keys; `hr` the failure.
    static bool Found(CCommand& query, std::initializer_list<long> keys, HRESULT& hr) {
        DBORDINAL ordinal = 0;
        for (const long key : keys)
            if (SUCCEEDED(hr))
                hr = query.BindInt64(++ordinal, key);
        if (SUCCEEDED(hr))
            hr = query.Open();
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        const bool found = hr == S_OK;
        query.Close();
        if (hr == DB_S_ENDOFROWSET)
            hr = S_OK;
        return found;
    }

    // What `known` says of the row, read by the query the first time it is asked.
    template <typename Map>
    static bool Known(Map& known, const typename Map::key_type& key, CCommand& query,
                      std::initializer_list<long> keys, HRESULT& hr) {
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        const bool found = Found(query, keys, hr);
        if (SUCCEEDED(hr))
            known.emplace(key, found);
        return found;
    }

    // Items whose standing one statement reads; below kItemsOneByOne, each item's
    // is read by itself.
    static constexpr std::size_t kItemsARead = 500;
    static constexpr std::size_t kItemsOneByOne = 16;

    CCommand m_item;
    CCommand m_state;
    CCommand m_held;
    CCommand m_insert;
    std::array<CDBValue, 7> m_values;   // the link the insert writes
    bool m_prepared = false;
    bool m_keyed = false;   // the file keeps one link a key: the insert tells a held link
    std::map<std::pair<long, long>, bool> m_states;
    std::unordered_map<long, bool> m_items;
};

namespace {

// Puts each link of `rows` through one write transaction (its own, or the one the
// caller runs), the write lock held from the first read of a link's parents to its
// insert; `tell` takes each link's outcome and says whether to stop. The
// transaction's outcome is returned.
long ItemOf(long iid) {
    return iid;
}
long ItemOf(const LinkRow& row) {
    return row.iid;
}

template <typename Row, typename Tell>
HRESULT PutLinks(CSession& session, CLinkPut& put, const std::vector<Row>& rows, const Tell& tell) {
    CJoinedTransaction transaction(session);
    HRESULT hr = transaction.Started();
    if (SUCCEEDED(hr) && !put.Prepared())
        hr = put.Prepare(session);
    if (SUCCEEDED(hr)) {
        std::vector<long> iids;
        iids.reserve(rows.size());
        for (const Row& row : rows)
            iids.push_back(ItemOf(row));
        put.Begin(session, std::move(iids), hr);
    }
    for (auto it = rows.begin(); SUCCEEDED(hr) && it != rows.end(); ++it)
        if (tell(*it, put, hr))
            break;
    return transaction.End(hr);
}

LinkRowsWritten PutLinkRows(CSession& session, CLinkPut& put, const std::vector<LinkRow>& rows) {
    LinkRowsWritten result;
    result.hr = PutLinks(session, put, rows, [&](const LinkRow& row, CLinkPut& link, HRESULT& hr) {
        switch (link.Insert(row.iid, row.cid, row.csid, row.columns, hr)) {
        case CLinkPut::Put::Inserted: ++result.inserted; break;
        case CLinkPut::Put::Held: ++result.held; break;
        case CLinkPut::Put::ItemGone:
        case CLinkPut::Put::StateGone: ++result.refused; break;
        case CLinkPut::Put::Failed: break;
        }
        return false;
    });
    return result;
}

}  // namespace

LinksWritten InsertItemLinks(CSession& session, const std::vector<long>& iids, long cid, long csid,
                             const LinkColumns& columns) {
    LinksWritten result;
    CLinkPut put;
    result.hr = PutLinks(session, put, iids, [&](long iid, CLinkPut& link, HRESULT& hr) {
        switch (link.Insert(iid, cid, csid, columns, hr)) {
        case CLinkPut::Put::Inserted: result.inserted.push_back(iid); break;
        case CLinkPut::Put::Held: result.held.push_back(iid); break;
        case CLinkPut::Put::ItemGone: result.gone.push_back(iid); break;
        case CLinkPut::Put::StateGone: result.stateGone = true; break;
        case CLinkPut::Put::Failed: break;
        }
        // The write lock held throughout, a state gone is gone for every item.
        if (result.stateGone) {
            result.inserted.clear();
            result.held.clear();
        }
        return result.stateGone;
    });
    if (FAILED(result.hr)) {
        result.inserted.clear();
        result.held.clear();
    }
    return result;
}

LinkRowsWritten InsertLinkRows(CSession& session, const std::vector<LinkRow>& rows) {
    CLinkPut put;
    return PutLinkRows(session, put, rows);
}

CLinkBatch::CLinkBatch() : m_put(std::make_unique<CLinkPut>()) {}

CLinkBatch::~CLinkBatch() = default;

LinkRowsWritten CLinkBatch::Insert(CSession& session, const std::vector<LinkRow>& rows) {
    return PutLinkRows(session, *m_put, rows);
}

LinksWritten MoveItemLinks(CSession& session, const std::vector<long>& iids, long cid, long fromCsid, long toCid,
                           long toCsid) {
    CJoinedTransaction transaction(session);
    LinksWritten result;
    result.hr = transaction.Started();
    if (FAILED(result.hr))
        return result;
    result = InsertItemLinks(session, iids, toCid, toCsid);
    std::vector<long> moved = result.inserted;
    moved.insert(moved.end(), result.held.begin(), result.held.end());
    for (auto it = moved.begin(); SUCCEEDED(result.hr) && it != moved.end(); ++it) {
        CCommand remove;
        result.hr = remove.Execute(session, kLinkDeleteSql,
                                   {CDBValue::Integer(*it), CDBValue::Integer(cid), CDBValue::Integer(fromCsid)});
    }
    result.hr = transaction.End(result.hr);
    if (FAILED(result.hr)) {
        result.inserted.clear();
        result.held.clear();
    }
    return result;
}

namespace {

std::vector<long> Distinct(std::vector<long> iids) {
    std::sort(iids.begin(), iids.end());
    iids.erase(std::unique(iids.begin(), iids.end()), iids.end());
    return iids;
}

// Keys as one parameter, "[3,7,12]", for json_each.
std::string ItemKeys(const std::vector<long>& iids) {
    std::string list = "[";
    for (const long iid : iids) {
        if (list.size() > 1)
            list += ',';
        list += std::to_string(iid);
    }
    return list + "]";
}

// The links of many items to one state, in one statement. Where the file keeps one
// link a key, a held link is the key's conflict; else it is looked for first. The
// state is read in the statement too, so nothing is linked to a state another
// program deleted, whoever calls.
constexpr const char* kStateLinksInsertSql =
    "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) "
    "SELECT j.value, ?1, ?2, ?3, ?4, ?5, ?6 FROM json_each(?7) AS j "
    "WHERE EXISTS (SELECT 1 FROM tblITEM WHERE IID = j.value) "
    "AND EXISTS (SELECT 1 FROM tblCS JOIN tblCHAR ON tblCHAR.CID = tblCS.CID WHERE tblCS.CID = ?1 AND tblCS.CSID = ?2)";
constexpr const char* kStateLinksKeyedTail = " ON CONFLICT DO NOTHING;";
constexpr const char* kStateLinksUnkeyedTail =
    " AND NOT EXISTS (SELECT 1 FROM tblDESCR WHERE IID = j.value AND CID = ?1 AND CSID = ?2);";
// The items of a list the file does not hold, and how many it holds that carry the
// state.
constexpr const char* kItemsGoneSql =
    "SELECT j.value FROM json_each(?) AS j WHERE NOT EXISTS (SELECT 1 FROM tblITEM WHERE IID = j.value);";
constexpr const char* kItemsLinkedSql =
    "SELECT count(DISTINCT d.IID) FROM tblDESCR AS d JOIN tblITEM AS i ON i.IID = d.IID "
    "WHERE d.CID = ? AND d.CSID = ? AND d.IID IN (SELECT value FROM json_each(?));";
constexpr const char* kStateLinksSql =
    "SELECT IID FROM tblDESCR WHERE CID = ? AND CSID = ? AND IID IN (SELECT value FROM json_each(?)) ORDER BY IID;";
constexpr const char* kStateLinksDeleteSql =
    "DELETE FROM tblDESCR WHERE CID = ? AND CSID = ? AND IID IN (SELECT value FROM json_each(?));";

// The whole numbers a query's first column gives, in its order.
HRESULT ReadKeys(const CSession& session, const char* sql, const std::vector<CDBValue>& params,
                 std::vector<long>& keys) {
    keys.clear();
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext()) {
        std::int64_t key = 0;
        query.GetInt64(1, key);
        keys.push_back(static_cast<long>(key));
    }
    return hr == DB_S_ENDOFROWSET ? S_OK : hr;
}

HRESULT ReadStateLinks(const CSession& session, const std::string& items, std::vector<StateLinks>& links) {
    HRESULT hr = S_OK;
    for (auto it = links.begin(); SUCCEEDED(hr) && it != links.end(); ++it)
        hr = ReadKeys(session, kStateLinksSql,
                      {CDBValue::Integer(it->cid), CDBValue::Integer(it->csid), CDBValue::Text(items)}, it->iids);
    return hr;
}

}  // namespace

StateLinksWritten InsertStateLinks(CSession& session, const std::vector<long>& iids, long cid, long csid,
                                   const LinkColumns& columns) {
    StateLinksWritten result;
    CJoinedTransaction transaction(session);
    HRESULT hr = transaction.Started();
    // Read under the write lock, the standing of the state stays what the insert sees.
    if (SUCCEEDED(hr))
        hr = FindsRow(session, kStateThereSql, {CDBValue::Integer(cid), CDBValue::Integer(csid)});
    if (hr == S_FALSE) {
        result.stateGone = true;
        result.hr = transaction.End(S_OK);
        return result;
    }
    std::int64_t keyed = 0;
    if (SUCCEEDED(hr)) {
        CCommand keys;
        hr = keys.Open(session, kLinkKeyIndexSql);
        if (SUCCEEDED(hr))
            hr = keys.MoveFirst();
        if (hr == S_OK)
            keys.GetInt64(1, keyed);
        if (hr == DB_S_ENDOFROWSET)
            hr = S_OK;
    }
    const std::vector<long> distinct = Distinct(iids);
    const std::string items = ItemKeys(distinct);
    const long wanted = static_cast<long>(distinct.size());
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(hr)) {
        CCommand insert;
        hr = insert.Execute(session,
                            std::string(kStateLinksInsertSql) + (keyed > 0 ? kStateLinksKeyedTail : kStateLinksUnkeyedTail),
                            {CDBValue::Integer(cid), CDBValue::Integer(csid), columns.x, columns.txt, columns.notes,
                             columns.seq, CDBValue::Text(items)},
                            &changed);
    }
    result.inserted = static_cast<long>(changed);
    // Every item linked now: none gone, none held. Else what was not written is
    // told from what the file holds, and a link both parents would take that is
    // not there was kept out by a rule of the file.
    if (SUCCEEDED(hr) && result.inserted < wanted) {
        hr = ReadKeys(session, kItemsGoneSql, {CDBValue::Text(items)}, result.gone);
        CCommand linked;
        if (SUCCEEDED(hr))
            hr = linked.Open(session, kItemsLinkedSql,
                             {CDBValue::Integer(cid), CDBValue::Integer(csid), CDBValue::Text(items)});
        if (SUCCEEDED(hr))
            hr = linked.MoveFirst();
        std::int64_t carrying = 0;
        if (hr == S_OK)
            linked.GetInt64(1, carrying);
        if (SUCCEEDED(hr)) {
            hr = S_OK;
            result.held = static_cast<long>(carrying) - result.inserted;
            if (carrying < wanted - static_cast<long>(result.gone.size()))
                hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                                     "The database's own rules kept the link out.");
        }
    }
    result.hr = transaction.End(hr);
    if (FAILED(result.hr)) {
        result.inserted = 0;
        result.held = 0;
        result.gone.clear();
    }
    return result;
}

HRESULT FindStateLinks(const CSession& session, const std::vector<long>& iids, std::vector<StateLinks>& links) {
    return ReadStateLinks(session, ItemKeys(Distinct(iids)), links);
}

StateLinksDeleted DeleteStateLinks(CSession& session, const std::vector<long>& iids,
                                   const std::vector<StateLinks>& asked) {
    StateLinksDeleted result;
    CJoinedTransaction transaction(session);
    HRESULT hr = transaction.Started();
    const std::string items = ItemKeys(Distinct(iids));
    // What the file holds now, read under the write lock that the deletes keep.
    std::vector<StateLinks> now = asked;
    if (SUCCEEDED(hr))
        hr = ReadStateLinks(session, items, now);
    result.changed = SUCCEEDED(hr) && now != asked;
    long expected = 0;
    for (auto it = now.begin(); SUCCEEDED(hr) && !result.changed && it != now.end(); ++it) {
        if (it->iids.empty())
            continue;
        expected += static_cast<long>(it->iids.size());
        DBROWCOUNT changed = 0;
        CCommand remove;
        hr = remove.Execute(session, kStateLinksDeleteSql,
                            {CDBValue::Integer(it->cid), CDBValue::Integer(it->csid), CDBValue::Text(ItemKeys(Distinct(it->iids)))},
                            &changed);
        result.deleted += static_cast<long>(changed);
    }
    // The deletes take what was read in the same transaction; anything else is a
    // rule of the file at work, and nothing goes.
    if (SUCCEEDED(hr) && !result.changed && result.deleted != expected)
        hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                             "The database's own rules changed what the delete took.");
    result.hr = transaction.End(hr, !result.changed);
    if (FAILED(result.hr) || result.changed)
        result.deleted = 0;
    return result;
}

// --- states and attributes ------------------------------------------------------------

MissingParent MissingParentOfState(const CSession& session, long cid, long linkChar, HRESULT& hr) {
    hr = FindsRow(session, kAttributeThereSql, {CDBValue::Integer(cid)});
    if (hr == S_FALSE) {
        hr = S_OK;
        return MissingParent::Attribute;
    }
    if (SUCCEEDED(hr) && linkChar != 0) {
        hr = FindsRow(session, kAttributeThereSql, {CDBValue::Integer(linkChar)});
        if (hr == S_FALSE) {
            hr = S_OK;
            return MissingParent::LinkedAttribute;
        }
    }
    return MissingParent::None;
}

MissingParent MissingParentOfAttribute(const CSession& session, long parentChar, HRESULT& hr) {
    hr = parentChar != 0 ? FindsRow(session, kAttributeThereSql, {CDBValue::Integer(parentChar)}) : S_OK;
    if (hr == S_FALSE) {
        hr = S_OK;
        return MissingParent::ParentAttribute;
    }
    return MissingParent::None;
}

RowWritten InsertState(CSession& session, const CCharStateRecord& record) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    const CDBValue cid = NumberOrNull(record.m_CID);
    const CDBValue linkChar = NumberOrNull(record.m_LinkChar);
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr))
        result.hr = GuardedInsert(session, CCharStateRecord::kTable, record.Values(),
                                  std::string("EXISTS (SELECT 1 FROM tblCHAR WHERE CID = ?) AND ") + kNamedAttributeThere,
                                  {cid, linkChar, linkChar}, changed, result.key, "CSID");
    if (SUCCEEDED(result.hr) && changed == 0) {
        HRESULT hr = S_OK;
        result.missing = MissingParentOfState(session, record.m_CID.Usable() ? record.m_CID.value : 0,
                                              record.m_LinkChar.Usable() ? record.m_LinkChar.value : 0, hr);
        result.hr = hr;
        // Not written, yet every parent is there: a rule of the file kept it out.
        if (SUCCEEDED(hr) && result.missing == MissingParent::None)
            result.hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                                        "The database's own rules kept the attribute state out.");
    }
    result.hr = transaction.End(result.hr);
    return result;
}

RowWritten UpdateState(CSession& session, long cid, long csid, const std::string& name, const std::string& notes,
                       bool implicit, long linkChar) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr)) {
        CCommand command;
        result.hr = command.Execute(
            session,
            std::string("UPDATE tblCS SET CharStateName = ?, Notes = ?, Implicit = ?, LinkChar = ? "
                        "WHERE CID = ? AND CSID = ? AND ") +
                kNamedAttributeThere + ";",
            {CDBValue::Text(name), CDBValue::Text(notes), CDBValue::Integer(implicit ? 1 : 0),
             CDBValue::Integer(linkChar), CDBValue::Integer(cid), CDBValue::Integer(csid), CDBValue::Integer(linkChar),
             CDBValue::Integer(linkChar)},
            &changed);
    }
    if (SUCCEEDED(result.hr) && changed == 0) {
        // No such state is nothing to write; a state that is there leads to an
        // attribute that is not.
        const HRESULT found = FindsRow(session, kStateKeyThereSql, {CDBValue::Integer(cid), CDBValue::Integer(csid)});
        if (found == S_OK)
            result.missing = MissingParent::LinkedAttribute;
        else if (FAILED(found))
            result.hr = found;
    }
    result.hr = transaction.End(result.hr);
    return result;
}

RowWritten LeadStateTo(CSession& session, long cid, long csid, long linkChar) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr)) {
        CCommand command;
        result.hr = command.Execute(session,
                                    "UPDATE tblCS SET LinkChar = ? WHERE CID = ? AND CSID = ? AND ifnull(LinkChar, 0) = 0 "
                                    "AND EXISTS (SELECT 1 FROM tblCHAR WHERE CID = ?);",
                                    {CDBValue::Integer(linkChar), CDBValue::Integer(cid), CDBValue::Integer(csid),
                                     CDBValue::Integer(linkChar)},
                                    &changed);
    }
    if (SUCCEEDED(result.hr) && changed == 0) {
        HRESULT hr = FindsRow(session, kAttributeThereSql, {CDBValue::Integer(linkChar)});
        if (hr == S_FALSE)
            result.missing = MissingParent::LinkedAttribute;
        else if (SUCCEEDED(hr))
            result.missing = MissingParent::State;   // gone, or leading somewhere now
        else
            result.hr = hr;
    }
    result.hr = transaction.End(result.hr);
    return result;
}

RowWritten InsertAttribute(CSession& session, const CCharRecord& record) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    const CDBValue parent = NumberOrNull(record.m_ParentChar);
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr))
        result.hr = GuardedInsert(session, CCharRecord::kTable, record.Values(), kNamedAttributeThere,
                                  {parent, parent}, changed, result.key, "CID");
    if (SUCCEEDED(result.hr) && changed == 0) {
        // An attribute the file holds is refused as its key is, whatever its parent.
        const HRESULT held = FindsRow(session, kAttributeThereSql, {NumberOrNull(record.m_CID)});
        if (held == S_OK)
            result.hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange, "The attribute is there already.");
        else if (FAILED(held))
            result.hr = held;
        else
            result.missing = MissingParent::ParentAttribute;
    }
    result.hr = transaction.End(result.hr);
    return result;
}

namespace {

// A row the tree's shape does not take: refused in `words`.
void RefuseShape(RowWritten& result, const TreePlace& place) {
    result.hr = place.hr;
    if (SUCCEEDED(place.hr) && place.Refused()) {
        result.refusal = place.refusal;
        result.hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange, place.refusal);
    }
}

}  // namespace

RowWritten WriteStateWith(CSession& session, long cid, long linkChar, const std::string& state,
                          const std::function<HRESULT()>& write) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    if (SUCCEEDED(result.hr))
        result.missing = MissingParentOfState(session, cid, linkChar, result.hr);
    if (SUCCEEDED(result.hr) && result.missing == MissingParent::None)
        RefuseShape(result, CheckStateLink(session, cid, linkChar, state));
    if (SUCCEEDED(result.hr) && result.missing == MissingParent::None)
        result.hr = write();
    result.hr = transaction.End(result.hr);
    return result;
}

RowWritten WriteAttributeWith(CSession& session, long cid, long parentChar,
                              const std::function<HRESULT(long parent)>& write) {
    RowWritten result;
    CJoinedTransaction transaction(session);
    result.hr = transaction.Started();
    if (SUCCEEDED(result.hr))
        result.missing = MissingParentOfAttribute(session, parentChar, result.hr);
    TreePlace place;
    if (SUCCEEDED(result.hr) && result.missing == MissingParent::None) {
        place = CheckAttributeParent(session, cid, parentChar);
        RefuseShape(result, place);
    }
    if (SUCCEEDED(result.hr) && result.missing == MissingParent::None)
        result.hr = write(place.parent);
    result.hr = transaction.End(result.hr);
    return result;
}
