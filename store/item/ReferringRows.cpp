#include "store/item/ReferringRows.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/DBTypes.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "store/item/ItemRecords.h"

#include <algorithm>
#include <utility>

namespace {

// Where a link stands, read under the write lock right before it goes in: whether
// the item carries it already, whether the item is there, and whether the state is
// (with its attribute). A single row's INSERT ... VALUES then needs no statement
// journal, where an INSERT ... SELECT that checks the parents itself would copy
// every page it touches, at several times the cost of a merge's links.
constexpr const char* kLinkStandingSql =
    "SELECT EXISTS (SELECT 1 FROM tblDESCR WHERE IID = ?1 AND CID = ?2 AND CSID = ?3), "
    "EXISTS (SELECT 1 FROM tblITEM WHERE IID = ?1), "
    "EXISTS (SELECT 1 FROM tblCS JOIN tblCHAR ON tblCHAR.CID = tblCS.CID WHERE tblCS.CID = ?2 AND tblCS.CSID = ?3);";
constexpr const char* kLinkInsertSql =
    "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kAttributeThereSql = "SELECT 1 FROM tblCHAR WHERE CID = ?;";
constexpr const char* kStateKeyThereSql = "SELECT 1 FROM tblCS WHERE CID = ? AND CSID = ?;";
constexpr const char* kLinkDeleteSql = "DELETE FROM tblDESCR WHERE IID = ? AND CID = ? AND CSID = ?;";
// An attribute named by a referring column is there, or none is named (0, NULL).
constexpr const char* kNamedAttributeThere = "(ifnull(?, 0) = 0 OR EXISTS (SELECT 1 FROM tblCHAR WHERE CID = ?))";

// The transaction a writer works in: the one running on the connection, or its own.
class CWriteTransaction {
public:
    explicit CWriteTransaction(CSession& session) : m_session(session) {
        if (!session.TransactionRuns()) {
            m_hr = session.StartTransaction();
            m_own = SUCCEEDED(m_hr);
        }
    }
    ~CWriteTransaction() {
        if (m_own && m_session.InTransaction())
            Abort();
    }
    CWriteTransaction(const CWriteTransaction&) = delete;
    CWriteTransaction& operator=(const CWriteTransaction&) = delete;

    HRESULT Started() const { return m_hr; }
    // Commits its own (a joined one is the caller's to end), or takes it back
    // when `hr` failed; the failure, with its error records, is returned.
    HRESULT End(HRESULT hr) {
        if (!m_own)
            return hr;
        m_own = false;
        if (FAILED(hr)) {
            Abort();
            return hr;
        }
        return m_session.Commit();
    }

private:
    // The failure's records are what the caller shows, not the roll-back's.
    void Abort() {
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        SetErrorRecords(std::move(records));
    }

    CSession& m_session;
    HRESULT m_hr = S_OK;
    bool m_own = false;
};

// Whether the query finds a row: S_OK yes, S_FALSE no, else the failure.
HRESULT Finds(const CSession& session, const char* sql, const std::vector<CDBValue>& params) {
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr == DB_S_ENDOFROWSET)
        return S_FALSE;
    return FAILED(hr) ? hr : S_OK;
}

// INSERT INTO table (the columns not ignored) SELECT their values WHERE condition,
// whose '?' take `conditionParams`: the rows changed (0 or 1) in `changed`.
HRESULT GuardedInsert(const CSession& session, const char* table, const std::vector<CColumnValue>& values,
                      const std::string& condition, const std::vector<CDBValue>& conditionParams,
                      DBROWCOUNT& changed, std::int64_t& key) {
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
    const HRESULT hr = command.Execute(
        session, std::string("INSERT INTO ") + table + " (" + columns + ") SELECT " + marks + " WHERE " + condition + ";",
        params, &changed);
    key = SUCCEEDED(hr) && changed > 0 ? command.GetLastInsertId() : 0;
    return hr;
}

CDBValue NumberOrNull(const CNumberField<std::int32_t>& field) {
    return field.Usable() ? CDBValue::Integer(field.value) : CDBValue::Null();
}

}  // namespace

std::string DeletedMeanwhileText(const std::string& what, const std::string& outcome, const char* since) {
    return "Another program deleted " + what + " since " + since + ", so " + outcome + ".";
}

// --- links ----------------------------------------------------------------------------

namespace {

// The two statements of the link writer, made once for many links.
class CLinkPut {
public:
    enum class Put { Inserted, Held, ItemGone, StateGone, Failed };

    // Made only once the transaction runs: a failure to start it keeps its own
    // error records for the caller to show.
    HRESULT Prepare(CSession& session) {
        HRESULT hr = m_standing.Create(session);
        if (SUCCEEDED(hr))
            hr = m_standing.SetText(kLinkStandingSql);
        if (SUCCEEDED(hr))
            hr = m_insert.Create(session);
        if (SUCCEEDED(hr))
            hr = m_insert.SetText(kLinkInsertSql);
        return hr;
    }

    // Where the link stands, and it inserted when both parents are there and the
    // item lacks it; `hr` the failure, with its error records.
    Put Insert(long iid, long cid, long csid, const LinkColumns& columns, HRESULT& hr) {
        hr = m_standing.SetParams({CDBValue::Integer(iid), CDBValue::Integer(cid), CDBValue::Integer(csid)});
        if (SUCCEEDED(hr))
            hr = m_standing.Open();
        if (SUCCEEDED(hr))
            hr = m_standing.MoveFirst();
        if (FAILED(hr))
            return Put::Failed;
        std::int32_t held = 0;
        std::int32_t item = 0;
        std::int32_t state = 0;
        m_standing.GetInt32(1, held);
        m_standing.GetInt32(2, item);
        m_standing.GetInt32(3, state);
        m_standing.Close();
        if (state == 0)
            return Put::StateGone;
        if (held != 0)
            return Put::Held;
        if (item == 0)
            return Put::ItemGone;
        DBROWCOUNT changed = 0;
        hr = m_insert.SetParams({CDBValue::Integer(iid), CDBValue::Integer(cid), CDBValue::Integer(csid), columns.x,
                                 columns.txt, columns.notes, columns.seq});
        if (SUCCEEDED(hr))
            hr = m_insert.Execute(&changed);
        // Both parents there and no row written: a trigger of the file ignored it.
        if (SUCCEEDED(hr) && changed == 0)
            hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                                 "The database's own rules kept the link out.");
        return SUCCEEDED(hr) ? Put::Inserted : Put::Failed;
    }

private:
    CCommand m_standing;
    CCommand m_insert;
};

}  // namespace

namespace {

// Puts each link of `rows` through one write transaction, the write lock held from
// each link's check to its insert; `tell` takes each link's outcome and says
// whether to stop. The transaction's outcome is returned.
template <typename Row, typename Tell>
HRESULT PutLinks(CSession& session, const std::vector<Row>& rows, const Tell& tell) {
    CWriteTransaction transaction(session);
    HRESULT hr = transaction.Started();
    CLinkPut put;
    if (SUCCEEDED(hr))
        hr = put.Prepare(session);
    for (auto it = rows.begin(); SUCCEEDED(hr) && it != rows.end(); ++it)
        if (tell(*it, put, hr))
            break;
    return transaction.End(hr);
}

}  // namespace

LinksWritten InsertItemLinks(CSession& session, const std::vector<long>& iids, long cid, long csid,
                             const LinkColumns& columns) {
    LinksWritten result;
    result.hr = PutLinks(session, iids, [&](long iid, CLinkPut& put, HRESULT& hr) {
        switch (put.Insert(iid, cid, csid, columns, hr)) {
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
    LinkRowsWritten result;
    result.hr = PutLinks(session, rows, [&](const LinkRow& row, CLinkPut& put, HRESULT& hr) {
        switch (put.Insert(row.iid, row.cid, row.csid, row.columns, hr)) {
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

LinksWritten MoveItemLinks(CSession& session, const std::vector<long>& iids, long cid, long fromCsid, long toCid,
                           long toCsid) {
    CWriteTransaction transaction(session);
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

// --- states and attributes ------------------------------------------------------------

MissingParent MissingParentOfState(const CSession& session, long cid, long linkChar, HRESULT& hr) {
    hr = Finds(session, kAttributeThereSql, {CDBValue::Integer(cid)});
    if (hr == S_FALSE) {
        hr = S_OK;
        return MissingParent::Attribute;
    }
    if (SUCCEEDED(hr) && linkChar != 0) {
        hr = Finds(session, kAttributeThereSql, {CDBValue::Integer(linkChar)});
        if (hr == S_FALSE) {
            hr = S_OK;
            return MissingParent::LinkedAttribute;
        }
    }
    return MissingParent::None;
}

MissingParent MissingParentOfAttribute(const CSession& session, long parentChar, HRESULT& hr) {
    hr = parentChar != 0 ? Finds(session, kAttributeThereSql, {CDBValue::Integer(parentChar)}) : S_OK;
    if (hr == S_FALSE) {
        hr = S_OK;
        return MissingParent::ParentAttribute;
    }
    return MissingParent::None;
}

RowWritten InsertState(CSession& session, const CCharStateRecord& record) {
    RowWritten result;
    CWriteTransaction transaction(session);
    result.hr = transaction.Started();
    const CDBValue cid = NumberOrNull(record.m_CID);
    const CDBValue linkChar = NumberOrNull(record.m_LinkChar);
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr))
        result.hr = GuardedInsert(session, CCharStateRecord::kTable, record.Values(),
                                  std::string("EXISTS (SELECT 1 FROM tblCHAR WHERE CID = ?) AND ") + kNamedAttributeThere,
                                  {cid, linkChar, linkChar}, changed, result.key);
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
    CWriteTransaction transaction(session);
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
        const HRESULT found = Finds(session, kStateKeyThereSql, {CDBValue::Integer(cid), CDBValue::Integer(csid)});
        if (found == S_OK)
            result.missing = MissingParent::LinkedAttribute;
        else if (FAILED(found))
            result.hr = found;
    }
    result.hr = transaction.End(result.hr);
    return result;
}

RowWritten InsertAttribute(CSession& session, const CCharRecord& record) {
    RowWritten result;
    CWriteTransaction transaction(session);
    result.hr = transaction.Started();
    const CDBValue parent = NumberOrNull(record.m_ParentChar);
    DBROWCOUNT changed = 0;
    if (SUCCEEDED(result.hr))
        result.hr = GuardedInsert(session, CCharRecord::kTable, record.Values(), kNamedAttributeThere,
                                  {parent, parent}, changed, result.key);
    if (SUCCEEDED(result.hr) && changed == 0) {
        // An attribute the file holds is refused as its key is, whatever its parent.
        const HRESULT held = Finds(session, kAttributeThereSql, {NumberOrNull(record.m_CID)});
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

RowWritten WriteWith(CSession& session, const std::function<MissingParent(HRESULT&)>& missing,
                     const std::function<HRESULT()>& write) {
    RowWritten result;
    CWriteTransaction transaction(session);
    result.hr = transaction.Started();
    if (SUCCEEDED(result.hr))
        result.missing = missing(result.hr);
    if (SUCCEEDED(result.hr) && result.missing == MissingParent::None)
        result.hr = write();
    result.hr = transaction.End(result.hr);
    return result;
}

}  // namespace

RowWritten WriteStateWith(CSession& session, long cid, long linkChar, const std::function<HRESULT()>& write) {
    return WriteWith(
        session, [&](HRESULT& hr) { return MissingParentOfState(session, cid, linkChar, hr); }, write);
}

RowWritten WriteAttributeWith(CSession& session, long parentChar, const std::function<HRESULT()>& write) {
    return WriteWith(
        session, [&](HRESULT& hr) { return MissingParentOfAttribute(session, parentChar, hr); }, write);
}
