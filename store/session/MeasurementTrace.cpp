/*
 * Reads, stores and draws measurement traces: rows of tblTraces holding the item and point tested,
 * peak, hold and drop values, a grid position and a block of encoded samples. A single trace loads
 * by identifier and a session's traces load into CTraceList; both read a row with ReadRow and then
 * ReadSamples, and a row without usable samples is reported. Storing builds the columns in
 * StoredColumns and inserts them with InsertTestedRow, taking back the new TraceID and the
 * references the row kept. SaveToOleDB checks the session row in its own session, while
 * CSessionTraceWriter checks it once in Begin inside the save's write transaction and writes only
 * while that transaction runs.
 */
#include "store/session/MeasurementTrace.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"
#include "store/session/TraceData.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

namespace {

using namespace sessionrows;

// Widths of ItemString and PointString, used both when reading them and when cutting them for
// storage.
constexpr std::size_t kItemStringWidth = 255;
constexpr std::size_t kPointStringWidth = 50;
// TraceData is the 16th column of kSelectColumns, counting from 1; ReadRow's ordinals 1 to 15
// follow the same list.
constexpr DBORDINAL kTraceDataOrdinal = 16;

// Drop is quoted because it is an SQL keyword.
constexpr const char* kSelectColumns =
    "SELECT TraceID, SessionID, ItemString, PointString, ItemID, PointID, PotencyID, DosageID, "
    "FilterID, Peak, Hold, \"Drop\", GridX, GridY, UncompressedSize, TraceData FROM tblTraces";

void ShowNoTraceData() {
    AfxMessageBox("Unable to retrieve trace data from database.", MB_OK | MB_ICONERROR);
}

// Every stored column but the samples; off a row (nothing found) all become 0 and
// empty, as an empty row buffer reads.
void ReadRow(CMeasurementTrace& trace, const CCommand& row) {
    trace.m_TraceID = Long(row, 1);
    trace.m_SessionID = Long(row, 2);
    Text(row, 3, kItemStringWidth, trace.m_ItemString);
    Text(row, 4, kPointStringWidth, trace.m_PointString);
    trace.m_ItemID = Long(row, 5);
    trace.m_PointID = Long(row, 6);
    trace.m_PotencyID = Long(row, 7);
    trace.m_DosageID = Long(row, 8);
    trace.m_FilterID = Long(row, 9);
    trace.m_Peak = Long(row, 10);
    trace.m_Hold = Long(row, 11);
    trace.m_Drop = Long(row, 12);
    trace.m_GridX = Long(row, 13);
    trace.m_GridY = Long(row, 14);
    trace.m_UncompressedSize = Long(row, 15);
    // Not a stored column: every trace read from a row starts enabled.
    trace.m_bEnabled = 1;
}

// Reads the row's block into the trace's samples; false when the row has no usable
// samples (the samples are untouched then).
//
// The samples are decoded straight from the bytes where SQLite holds them rather
// than streamed in chunks through an in-memory stream: one copy instead of four,
// which is most of the time a session's load takes.
bool ReadSamples(CMeasurementTrace& trace, const CCommand& row) {
    std::span<const std::uint8_t> block;
    // A size of 0 means no samples, and any status other than S_OK, such as a NULL block, gives no
    // view.
    if (trace.m_UncompressedSize == 0 || row.GetBlobView(kTraceDataOrdinal, block) != DBSTATUS_S_OK)
        return false;
    // Never take samples from beyond the bytes that are there.
    if (!IsUsableTraceData(trace.m_UncompressedSize, block.size()))
        return false;
    // UncompressedSize is in bytes, four per sample as StoredColumns writes it, so 250 samples are
    // stored as 1000.
    DecodeTraceData(block.data(), trace.m_UncompressedSize, trace.m_Samples);
    return true;
}

// Used for coordinates computed in long long, so a product beyond the int range becomes INT_MAX or
// INT_MIN instead of wrapping.
int ClampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

}  // namespace

// The first call returns 1, then 2, 3 and so on; the atomic increment gives two threads different
// numbers.
unsigned long long CTraceRunSerial::Next() {
    // Traces are made on the user-interface thread and by the encoder's threads.
    static std::atomic<unsigned long long> counter{0};
    return ++counter;
}

CMeasurementTrace::CMeasurementTrace() = default;
CMeasurementTrace::~CMeasurementTrace() = default;

CMeasurementTrace* CMeasurementTrace::CreateObject() {
    return new CMeasurementTrace;
}

void CMeasurementTrace::AddPoint(const QPoint& pt) {
    // Only y is kept; x follows from the index as kXSpacing times i.
    m_Samples.push_back(pt.y());
}

void CMeasurementTrace::SetPoint(const QPoint& pt, int i) {
    // Indexes outside 0 to GetSize() - 1 throw std::invalid_argument.
    if (i < 0 || i >= GetSize())
        throw std::invalid_argument("CMeasurementTrace::SetPoint: no sample " + std::to_string(i));
    m_Samples[static_cast<std::size_t>(i)] = pt.y();
}

QPoint CMeasurementTrace::GetPoint(int i) const {
    if (i < 0 || i >= GetSize())
        throw std::invalid_argument("CMeasurementTrace::GetPoint: no sample " + std::to_string(i));
    return QPoint(ClampToInt(static_cast<long long>(kXSpacing) * i), m_Samples[static_cast<std::size_t>(i)]);
}

int CMeasurementTrace::DrawTrace(QPainter* dc, const QPen& pen, int xDivisor, int yDivisor) const {
    // Still returns 1 when nothing is drawn: a polyline needs two points, and a zero divisor would
    // divide by zero.
    if (!dc || GetSize() < 2 || xDivisor == 0 || yDivisor == 0)
        return 1;
    const QPen previous = dc->pen();
    dc->setPen(pen);

    // Each coordinate is divided with truncation toward zero, so a sample of -7 with yDivisor 2
    // draws at -3.
    QPolygon points(GetSize());
    for (int i = 0; i < GetSize(); ++i)
        points[i] = QPoint(ClampToInt(static_cast<long long>(kXSpacing) * i / xDivisor),
                           ClampToInt(static_cast<long long>(m_Samples[static_cast<std::size_t>(i)]) / yDivisor));
    // The caller's mapping places the points; the pen is then drawn in pixels.
    const QPolygon device = dc->combinedTransform().map(points);
    // save and restore give the caller back its own transform after the reset.
    dc->save();
    dc->resetTransform();
    dc->drawPolyline(device);
    dc->restore();

    // The pen is restored by hand because restore brings back the state saved after setPen, which
    // already holds the new pen.
    dc->setPen(previous);
    return 1;
}

HRESULT CMeasurementTrace::LoadFromOleDB(CSessionDatabase* db, long traceId) {
    return LoadFromOleDB(db ? &db->m_dataSource : nullptr, traceId);
}

HRESULT CMeasurementTrace::LoadFromOleDB(CDataSource* source, long traceId) {
    CWaitCursor wait;
    // Cleared first, so it stays 0 after any failure below.
    m_bSamplesLoaded = 0;
    if (!source)
        return E_FAIL;
    CSession session;
    CCommand row;
    HRESULT hr = OpenQuery(*source, session, row, std::string(kSelectColumns) + " WHERE TraceID = ?;",
                           {CDBValue::Integer(traceId)});
    if (SUCCEEDED(hr))
        hr = row.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Read before the found check: with no row every field becomes 0 or empty, and the success
    // code that MoveFirst gave, not S_OK, is returned.
    ReadRow(*this, row);
    if (hr != S_OK) {   // no such trace
        ShowNoTraceData();
        return hr;
    }
    // The fields read above stay in the trace; only the samples are left as they were.
    if (!ReadSamples(*this, row)) {
        ShowNoTraceData();
        return E_FAIL;
    }
    m_bSamplesLoaded = 1;
    return S_OK;
}

HRESULT CMeasurementTrace::SaveToOleDB(CSessionDatabase* db) {
    return SaveToOleDB(db ? &db->m_dataSource : nullptr);
}

CTestedWith CMeasurementTrace::TestedWith() const { return {m_FilterID, m_PotencyID, m_DosageID}; }

HRESULT CMeasurementTrace::Insert(const CSession& session, const std::vector<CParentRow>& parents,
                                  CTestedWith* gone, std::size_t* missing) {
    // The references are passed in and out: lost is copied to gone even when the insert fails.
    CTestedWith with = TestedWith();
    CTestedWith lost;
    std::int64_t key = 0;
    const HRESULT hr = InsertTestedRow(session, "tblTraces", StoredColumns(), parents, with, lost, &key, missing);
    if (gone)
        *gone = lost;
    if (FAILED(hr))
        return hr;
    // The trace names what its row names.
    m_FilterID = with.filterId;
    m_PotencyID = with.potencyId;
    m_DosageID = with.dosageId;
    m_TraceID = static_cast<long>(key);
    return S_OK;
}

std::vector<CColumnValue> CMeasurementTrace::StoredColumns() {
    // The trimmed strings are kept in the trace, so it matches the row it writes.
    m_ItemString = TrimLeft(m_ItemString);
    m_PointString = TrimLeft(m_PointString);
    // The filter, potency and dosage identifiers are not in this list; InsertTestedRow writes them
    // from the tested-with values.
    return {
        {"TraceID", CDBValue::Ignore()},
        {"SessionID", CDBValue::Integer(m_SessionID)},
        {"ItemString", TextValue(m_ItemString, kItemStringWidth)},
        {"PointString", TextValue(m_PointString, kPointStringWidth)},
        {"ItemID", CDBValue::Integer(m_ItemID)},
        {"PointID", CDBValue::Integer(m_PointID)},
        {"Peak", CDBValue::Integer(m_Peak)},
        {"Hold", CDBValue::Integer(m_Hold)},
        {"Drop", CDBValue::Integer(m_Drop)},
        {"GridX", CDBValue::Integer(m_GridX)},
        {"GridY", CDBValue::Integer(m_GridY)},
        {"UncompressedSize", CDBValue::Integer(static_cast<std::int64_t>(m_Samples.size()) * 4)},
        {"TraceData", CDBValue::Blob(EncodeTraceData(m_Samples.data(), m_Samples.size()))},
    };
}

HRESULT CMeasurementTrace::SaveToOleDB(CDataSource* source) {
    // Without an open source or a session identifier, E_FAIL is returned and nothing is shown.
    if (!source || !source->IsOpen() || m_SessionID == 0)
        return E_FAIL;
    CWaitCursor wait;
    CSession session;
    // A trace belongs to its session: never stored for a session that is gone.
    HRESULT hr = session.Open(*source);
    // The tblSessions parent makes the insert find the session row first; DB_E_NOTFOUND, the
    // session being gone, is returned without a message.
    if (SUCCEEDED(hr))
        hr = Insert(session, {{"tblSessions", "SessionID", m_SessionID}}, nullptr);
    if (FAILED(hr) && hr != DB_E_NOTFOUND)
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

// ---------------------------------------------------------------------------
// The traces of one save

HRESULT CSessionTraceWriter::Begin(const CDataSource& source, long sessionId) {
    // Reset first, so that after a failed Begin the writer's Save returns E_FAIL.
    m_sessionId = 0;
    m_transaction = 0;
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    // FindParentRow gives S_FALSE when the session row is absent, which becomes DB_E_NOTFOUND.
    hr = m_session.HoldsWriteLock()
             ? FindParentRow(m_session, {"tblSessions", "SessionID", sessionId})
             : ReportDataError(E_UNEXPECTED, IID_IRowsetChange, "The traces of a save need its write transaction.");
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    if (hr == S_FALSE)
        return DB_E_NOTFOUND;
    m_sessionId = sessionId;
    // Kept so that Save can tell whether the same transaction still runs.
    m_transaction = m_session.Connection()->CurrentTransaction();
    return S_OK;
}

HRESULT CSessionTraceWriter::Save(CMeasurementTrace& trace, CTestedWith* gone) {
    if (gone)
        *gone = CTestedWith();
    // 0 means Begin was not called or failed; E_FAIL is returned unshown.
    if (m_sessionId == 0)
        return E_FAIL;
    // The look at Begin holds only while the transaction it was made in runs: one
    // that SQLite ended by itself took the save's rows with it, and a later one on
    // the connection (its own write lock) may find the session deleted meanwhile.
    HRESULT hr = m_session.Connection()->RunsTransaction(m_transaction) && m_session.HoldsWriteLock()
                     ? S_OK
                     : ReportDataError(XACT_E_NOTRANSACTION, IID_IRowsetChange,
                                       "The trace was not written: the save's transaction has ended.");
    CWaitCursor wait;
    if (SUCCEEDED(hr)) {
        trace.m_SessionID = m_sessionId;
        // No parents: the session row was found in Begin, inside this same transaction.
        hr = trace.Insert(m_session, {}, gone);
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return S_OK;
}

CTraceList::CTraceList() : CRecordList<CMeasurementTrace>(10) {}
CTraceList::~CTraceList() = default;

// Sort 0 is always ascending by TraceID; sorts 1 to 4 break ties by TraceID ascending; any other
// value gives an empty clause. For example, sort 3 descending gives ORDER BY ItemString COLLATE
// NOCASEU DESC, TraceID ASC.
std::string CTraceList::OrderClause(int sortBy, bool descending) {
    const char* direction = descending ? " DESC" : " ASC";
    switch (sortBy) {
    case 0: return "ORDER BY TraceID ASC";
    case 1: return std::string("ORDER BY Peak") + direction + ", TraceID ASC";
    case 2: return std::string("ORDER BY \"Drop\"") + direction + ", TraceID ASC";
    case 3: return std::string("ORDER BY ItemString COLLATE NOCASEU") + direction + ", TraceID ASC";
    case 4: return std::string("ORDER BY PointString COLLATE NOCASEU") + direction + ", TraceID ASC";
    default: return {};
    }
}

HRESULT CTraceList::LoadList(CSessionDatabase* db, long sessionId, int sortBy, bool descending) {
    // The list is emptied before any check, so session 0 returns 0 with no traces, and a null
    // database returns E_FAIL with an empty list.
    ClearList();
    if (sessionId == 0)
        return 0;
    if (!db)
        return E_FAIL;
    // Without a sort the rows come in the order they were added.
    std::string order = OrderClause(sortBy, descending);
    if (order.empty())
        order = "ORDER BY TraceID";
    const std::string sql = std::string(kSelectColumns) + " WHERE SessionID = ? " + order + ";";
    // A passed-over row is named by its item and point strings joined with a blank and trimmed, so
    // an empty point string leaves the item name alone.
    CPassedOver passed("trace", "traces", "TraceID", [](const CCommand& row) {
        return Trim(Text(row, 3, kItemStringWidth) + " " + Text(row, 4, kPointStringWidth));
    });
    return LoadRows(db->m_dataSource, sql, {CDBValue::Integer(sessionId)}, [this](const CCommand& row) {
        // Held in unique_ptr, so a trace whose samples fail is freed; ownership passes to the list
        // only at AddToEnd.
        auto trace = std::unique_ptr<CMeasurementTrace>(new (std::nothrow) CMeasurementTrace);
        if (!trace)
            return E_OUTOFMEMORY;
        ReadRow(*trace, row);
        // One row without usable samples ends the load with E_FAIL and a message.
        if (!ReadSamples(*trace, row)) {
            ShowNoTraceData();
            return E_FAIL;
        }
        AddToEnd(trace.release());
        return S_OK;
    }, &passed);
}
