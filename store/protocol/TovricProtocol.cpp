#include "store/protocol/TovricProtocol.h"

#include "platform/base/Result.h"
#include "platform/data/RowChange.h"
#include "platform/data/TextFold.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "store/protocol/SequenceLoader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace protocol_rows;

// ---------------------------------------------------------------------------
// The steps' one writer: every statement that stores a step or gives it an order
// holds the step to its protocol (and a new step to its point) in the statement
// itself.

namespace {

// A step's new order, by its row, while its protocol is stored.
constexpr const char* kStepOrderByRowSql =
    "UPDATE tblSeqDescr SET SeqOrder = ? WHERE rowid = ? "
    "AND EXISTS (SELECT 1 FROM tblSeq WHERE tblSeq.SID = tblSeqDescr.SID);";
// A point's order in a protocol, while the protocol is stored: order, SID, PID, SID.
constexpr const char* kStepOrderSql =
    "UPDATE tblSeqDescr SET SeqOrder = ? WHERE SID = ? AND PID = ? AND EXISTS (SELECT 1 FROM tblSeq WHERE SID = ?);";

// Ends a group of step writes on `hr`: a failure is rolled back and shown, but for
// a parent gone (the caller words it); else the group is committed.
HRESULT EndStepWrite(CWriteGroup& group, HRESULT hr) {
    if (SUCCEEDED(hr))
        return group.Commit();
    if (hr != DB_E_NOTFOUND)
        DisplayOLEDBErrorRecords(hr);
    group.Abort();
    return hr;
}

}  // namespace

HRESULT StoreStep(const CSession& session, long sid, long pid, int order, StepParent* missing) {
    std::size_t gone = 0;
    const HRESULT hr = InsertChildRow(session, "tblSeqDescr",
                                      {{"SID", CDBValue::Integer(sid)},
                                       {"PID", CDBValue::Integer(pid)},
                                       {"SeqOrder", CDBValue::Integer(order)}},
                                      {{"tblSeq", "SID", sid}, {"tblPoints", "PID", pid}}, nullptr, &gone);
    if (missing)
        *missing = hr != DB_E_NOTFOUND ? StepParent::None : gone == 0 ? StepParent::Protocol : StepParent::Point;
    return hr;
}

// ---------------------------------------------------------------------------
// Loading a sequence

CPointIndex::CPointIndex(const CAnatomyPointList& points) {
    const auto count = static_cast<std::size_t>(points.GetCount());
    long lowest = 1;
    long highest = 0;
    for (const CAnatomyPoint* point : points) {
        lowest = std::min(lowest, static_cast<long>(point->m_nPID));
        highest = std::max(highest, static_cast<long>(point->m_nPID));
    }
    // The first point of a PID wins, as a walk finds it.
    m_dense = lowest > 0 && static_cast<std::size_t>(highest) <= 4 * count + 1024;
    if (m_dense) {
        m_table.assign(static_cast<std::size_t>(highest) + 1, nullptr);
        for (CAnatomyPoint* point : points) {
            CAnatomyPoint*& slot = m_table[static_cast<std::size_t>(point->m_nPID)];
            if (!slot)
                slot = point;
        }
        return;
    }
    m_points.reserve(count);
    for (CAnatomyPoint* point : points)
        m_points.emplace(point->m_nPID, point);
}

HRESULT RenumberSteps(CProtocolDatabase* database, const std::vector<CStepOrder>& renumber, HRESULT result) {
    if (renumber.empty())
        return result;
    CWriteGroup group;
    result = group.Begin(database);
    if (FAILED(result))
        return result;
    for (const CStepOrder& step : renumber)
        result = database->ExecuteSQL(kStepOrderByRowSql, {CDBValue::Integer(step.order), CDBValue::Integer(step.rowid)},
                                      true);
    const HRESULT committed = group.Commit();
    return FAILED(committed) ? committed : result;
}

HRESULT CTovricProtocol::LoadSeqDescr(CProtocolDatabase* database) {
    if (!database)
        return E_FAIL;
    std::vector<CStepOrder> renumber;
    const HRESULT result = ReadSequence(*this, database, CPointIndex(*database->m_pPointList), renumber);
    return RenumberSteps(database, renumber, result);
}

namespace {

// The columns of a step row, SID first.
constexpr const char* kSelectSteps = "SELECT SID, PID, SeqOrder, Notes, rowid FROM tblSeqDescr";

// Takes the step of the current row into the protocol's sequence, at `place`.
// Steps naming no point of this database are passed over: neither counted nor
// renumbered. The orders are written only once the reading is done: an order
// written under a running scan could bring its row round a second time.
void TakeStep(CTovricProtocol& protocol, const CCommand& row, const CPointIndex& points, std::int64_t& place,
              std::vector<CStepOrder>& renumber) {
    const long pid = ReadInt32(row, 2);
    CAnatomyPoint* point = pid != 0 ? points.Find(pid) : nullptr;
    if (!point)
        return;
    if (ReadInt16(row, 3) != place) {
        std::int64_t rowid = 0;
        row.GetInt64(5, rowid);
        renumber.push_back({rowid, place});
    }
    protocol.m_pointList.AddToEnd(point);
    ++place;
}

}  // namespace

HRESULT ReadSequence(CTovricProtocol& protocol, CProtocolDatabase* database, const CPointIndex& points,
                     std::vector<CStepOrder>& renumber) {
    protocol.m_pointList.ClearList();
    CQuery query;
    const HRESULT result =
        query.Open(database, std::string(kSelectSteps) + " WHERE SID = ? ORDER BY SeqOrder;",
                   {CDBValue::Integer(protocol.m_nSID)});
    if (FAILED(result))
        return result;
    std::int64_t place = 0;
    for (HRESULT hr = result; hr == S_OK; hr = query.MoveNext())
        TakeStep(protocol, query.Row(), points, place, renumber);
    return result;
}

HRESULT ReadSequences(CTovricProtocolList& protocols, CProtocolDatabase* database, const CPointIndex& points,
                      std::vector<CStepOrder>& renumber) {
    // The protocols by SID; the first of an SID, as a look-up by identifier finds it.
    std::unordered_map<long, CTovricProtocol*> bySid;
    for (CTovricProtocol* protocol : protocols) {
        protocol->m_pointList.ClearList();
        bySid.emplace(protocol->m_nSID, protocol);
    }
    CQuery query;
    // In the order of each sequence's own query: the index on SID and SeqOrder
    // serves both, ties going by row.
    const HRESULT result = query.Open(database, std::string(kSelectSteps) + " ORDER BY SID, SeqOrder;");
    if (FAILED(result))
        return result;
    CTovricProtocol* protocol = nullptr;
    bool first = true;
    long sid = 0;
    std::int64_t place = 0;
    HRESULT hr = result;
    for (; hr == S_OK; hr = query.MoveNext()) {
        const long rowSid = ReadInt32(query.Row(), 1);
        if (first || rowSid != sid) {
            first = false;
            sid = rowSid;
            const auto found = bySid.find(sid);
            protocol = found == bySid.end() ? nullptr : found->second;
            place = 0;
        }
        if (protocol)
            TakeStep(*protocol, query.Row(), points, place, renumber);
    }
    return FAILED(hr) ? hr : result;
}

// ---------------------------------------------------------------------------
// Editing a sequence

HRESULT CTovricProtocol::AddPointToSequence(CProtocolDatabase* database, CAnatomyPoint* point, int order,
                                            StepParent* missing) {
    if (missing)
        *missing = StepParent::None;
    if (!database)
        return E_FAIL;
    if (!point)
        return E_POINTER;
    // The file decides whether the point is in the protocol, not this sequence:
    // another window may have added it since this one was read. The look and the
    // insert are one transaction, so no other program adds it in between.
    CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    {
        CQuery held;
        hr = held.Open(database, "SELECT count(*) FROM tblSeqDescr WHERE SID = ? AND PID = ?;",
                       {CDBValue::Integer(m_nSID), CDBValue::Integer(point->m_nPID)});
        if (FAILED(hr)) {
            group.Abort();
            return hr;
        }
        if (hr == S_OK && ReadInt32(held.Row(), 1) != 0) {
            group.Abort();
            return DB_E_INTEGRITYVIOLATION;
        }
    }
    hr = EndStepWrite(group, StoreStep(group.Session(), m_nSID, point->m_nPID, order, missing));
    if (SUCCEEDED(hr))
        m_pointList.AddToEnd(point);
    return hr;
}

HRESULT CTovricProtocol::DeletePointFromSequence(CProtocolDatabase* database, long pid) {
    if (!database)
        return E_FAIL;
    const HRESULT hr = database->ExecuteSQL("DELETE FROM tblSeqDescr WHERE SID = ? AND PID = ?;",
                                            {CDBValue::Integer(m_nSID), CDBValue::Integer(pid)}, true);
    if (FAILED(hr))
        return hr;
    while (POSITION pos = m_pointList.FindItemFromId(pid))
        m_pointList.RemoveAt(pos);
    return hr;
}

HRESULT CTovricProtocol::UpdateSequenceOrder(CProtocolDatabase* database, long pid, int order) {
    if (!database)
        return E_FAIL;
    CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    DBROWCOUNT written = 0;
    hr = CCommand().Execute(group.Session(), kStepOrderSql,
                            {CDBValue::Integer(order), CDBValue::Integer(m_nSID), CDBValue::Integer(pid),
                             CDBValue::Integer(m_nSID)},
                            &written);
    if (SUCCEEDED(hr) && written == 0 && (hr = database->IsProtocolStored(m_nSID)) == S_FALSE)
        hr = DB_E_NOTFOUND;
    hr = EndStepWrite(group, hr);
    if (FAILED(hr))
        return hr;
    const POSITION at = m_pointList.FindItemFromId(pid);
    if (!at)
        return E_FAIL;
    CAnatomyPoint* point = m_pointList.GetAt(at);
    m_pointList.RemoveAt(at);
    const POSITION before = order >= 0 ? m_pointList.FindIndex(order) : nullptr;
    if (before)
        m_pointList.InsertBefore(before, point);
    else
        m_pointList.AddToEnd(point);
    return S_OK;
}

HRESULT CTovricProtocol::RenumberSequence(CProtocolDatabase* database, const std::vector<long>& pids) {
    if (!database)
        return E_FAIL;
    for (auto pid = pids.begin(); pid != pids.end(); ++pid)
        if (std::find(pids.begin(), pid, *pid) != pid)
            return E_INVALIDARG;
    // The file decides which steps there are, not this sequence: another window
    // may have added or removed steps since it was read. The look and the orders
    // are one transaction, so every step keeps an order of its own.
    CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    hr = database->IsProtocolStored(m_nSID);
    if (hr != S_OK) {
        group.Abort();
        return FAILED(hr) ? hr : DB_E_NOTFOUND;
    }
    std::vector<long> stored;
    {
        CQuery query;
        hr = query.Open(database, "SELECT PID FROM tblSeqDescr WHERE SID = ? ORDER BY SeqOrder, rowid;",
                        {CDBValue::Integer(m_nSID)});
        for (; hr == S_OK; hr = query.MoveNext())
            stored.push_back(ReadInt32(query.Row(), 1));
        if (FAILED(hr)) {
            group.Abort();
            return hr;
        }
    }
    // The steps given in their order, then those another window added, in the
    // file's order: a step is added at the end.
    std::vector<long> order;
    order.reserve(stored.size());
    for (long pid : pids)
        if (std::find(stored.begin(), stored.end(), pid) != stored.end())
            order.push_back(pid);
    // A step of a point this database does not have is never listed (loading
    // passes it over); it only gets an order of its own.
    bool asGiven = order.size() == pids.size();
    for (long pid : stored)
        if (std::find(order.begin(), order.end(), pid) == order.end()) {
            order.push_back(pid);
            asGiven = asGiven && !database->GetPointFromId(pid);
        }
    for (std::size_t at = 0; at < order.size(); ++at) {
        hr = database->ExecuteSQL(kStepOrderSql,
                                  {CDBValue::Integer(static_cast<std::int64_t>(at)), CDBValue::Integer(m_nSID),
                                   CDBValue::Integer(order[at]), CDBValue::Integer(m_nSID)},
                                  true);
        if (FAILED(hr)) {
            group.Abort();
            return hr;
        }
    }
    hr = group.Commit();
    if (FAILED(hr))
        return hr;
    m_pointList.RemoveAll();
    for (long pid : order)
        if (CAnatomyPoint* point = database->GetPointFromId(pid))
            m_pointList.AddToEnd(point);
    return asGiven ? S_OK : S_FALSE;
}

void CTovricProtocol::HighlightPoints(bool highlight) {
    for (CAnatomyPoint* point : m_pointList)
        point->m_bProtocol = highlight;
}

void CTovricProtocol::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << m_nSID << m_dtModDate << m_strSeqName << m_strNotes;
        m_pointList.Serialize(archive);
        return;
    }
    std::int32_t sid = 0;
    COleDateTime modified;
    std::string name;
    std::string notes;
    archive >> sid >> modified >> name >> notes;
    m_pointList.Serialize(archive);   // changes nothing once the archive failed
    if (!archive.Ok())
        return;
    m_nSID = sid;
    m_dtModDate = modified;
    m_strSeqName = std::move(name);
    m_strNotes = std::move(notes);
}

// ---------------------------------------------------------------------------
// CTovricProtocolList

bool CTovricProtocolList::LoadList() {
    std::vector<CStepOrder> renumber;
    bool loaded = false;
    {
        CReadGroup reading;
        if (m_pDatabase)
            reading.Begin(m_pDatabase);
        loaded = ReadList(renumber);
    }
    if (m_pDatabase)
        CPassedOver::SayWaiting(m_pDatabase->m_dataSource);
    RenumberSteps(m_pDatabase, renumber, S_OK);
    return loaded;
}

bool CTovricProtocolList::ReadList(std::vector<CStepOrder>& renumber) {
    if (!m_pDatabase)
        return false;
    // Read into a list of its own, taken only when read whole: a read the file
    // refused (held by another program) leaves the protocols as they were shown,
    // not an empty list that would read as every protocol deleted.
    CTovricProtocolList read(m_pDatabase);
    std::vector<CStepOrder> orders;
    try {
        {
            CQuery query;
            HRESULT hr = query.Open(m_pDatabase, "SELECT SID, SeqName, Notes, ModDate FROM tblSeq");
            if (FAILED(hr))
                return false;
            CPassedOver passed("protocol", "protocols", "SID",
                               [](const CCommand& row) { return ReadText(row, 2, kNameChars); });
            for (; hr == S_OK; hr = query.MoveNext()) {
                const std::int32_t sid = ReadInt32(query.Row(), 1);
                if (sid == 0) {
                    passed.Add(query.Row());
                    continue;
                }
                auto protocol = std::make_unique<CTovricProtocol>();
                protocol->m_nSID = sid;
                double modDate = 0;
                query.Row().GetDouble(4, modDate);
                protocol->m_dtModDate = COleDateTime(modDate);
                protocol->m_dtModDate.SetStatus(COleDateTime::valid);
                ReadText(query.Row(), 2, kNameChars, protocol->m_strSeqName);
                query.Row().GetValue(2, protocol->m_storedName);
                ReadText(query.Row(), 3, kNotesChars, protocol->m_strNotes);
                read.AddToEnd(protocol.get());
                protocol.release();
            }
            if (FAILED(hr))
                return false;
            passed.Say(m_pDatabase->m_dataSource);
        }
        // The sequences are read once the protocol rows are, all in one pass
        // over the steps, with one look-up table of the points for all of them.
        const CPointIndex points(*m_pDatabase->m_pPointList);
        if (FAILED(ReadSequences(read, m_pDatabase, points, orders)))
            return false;
        renumber.insert(renumber.end(), orders.begin(), orders.end());
        *this = std::move(read);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CTovricProtocol* CTovricProtocolList::GetItemFromName(const std::string& name) const {
    for (CTovricProtocol* protocol : *this)
        if (CompareTextNoCase(protocol->m_strSeqName, name) == 0)
            return protocol;
    return nullptr;
}

CTovricProtocol* CTovricProtocolList::GetNextProtocol(long sid) const {
    POSITION pos = FindItemFromId(sid);
    if (pos) {
        GetNext(pos);
        if (pos)
            return GetAt(pos);
    }
    return IsEmpty() ? nullptr : GetHead();
}

CTovricProtocol* CTovricProtocolList::GetProtocolFromIndex(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return GetAt(FindIndex(index));
}
