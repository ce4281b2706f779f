// Measurement traces: one reading curve each - the samples the program collected
// while the probe touched a point, the labels of what was tested (item, point,
// potency, dosage, filter) and the results of the hold detection (Peak, Hold, Drop).
// A trace is one row of tblTraces; its samples are one block of raw 32-bit values
// (TraceData.h). Sample i stands at x = 5 x i (hundredths of a second); x is never
// stored. CTraceList holds the traces of one session and owns them.
//
// Contract:
//  - SaveToOleDB inserts one new row (a second save inserts a second row) and gives
//    the trace the new TraceID. It needs an open data source and a SessionID; both
//    texts lose their leading white space, in the trace too, and are stored cut to
//    255 (item) and 50 (point) characters. The row is stored only where its
//    session's row is, checked in the same statement: a session another program
//    deleted takes no trace (DB_E_NOTFOUND, not shown, for the caller to say).
//    Its filter, potency and dosage are stored only where their rows are, checked
//    in the same statement; one another program deleted is stored as none (0), and
//    the trace names none from then on: the reading is never lost for it.
//    Other failures are shown and returned, the TraceID unchanged.
//  - The loads take every stored column; a NULL text loads as empty text. A row whose
//    block is empty, NULL, shorter than its UncompressedSize says, or has a size of 0
//    or below has no usable samples: "Unable to retrieve trace data from database."
//    is shown and the row refused (E_FAIL). Only LoadFromOleDB sets the
//    samples-loaded flag, after the samples were read.
//  - CTraceList::LoadList orders by sortBy: 0 TraceID ascending (whatever the flag),
//    1 Peak, 2 Drop, 3 ItemString, 4 PointString, descending or ascending by the flag,
//    equal values by TraceID; any other value the order the rows were added. A
//    failing row ends the load; the traces before it stay.
//  - DrawTrace draws the samples as one polyline through (5 x i / xDivisor,
//    sample / yDivisor), integer divisions truncating toward zero, in the painter's
//    coordinates, with the pen drawn in device pixels; nothing for fewer than two
//    samples or a divisor of 0. It always answers 1.
//  - SetPoint and GetPoint throw std::invalid_argument for an index outside the
//    samples.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

class CCommand;
class CDataSource;
class CSessionDatabase;
class QPainter;
class QPen;
namespace sessionrows {
struct CTestedWith;
}

// A number that tells apart every trace object of one run: each new object, copies
// included, takes the next one, and an assignment keeps the target's. Unlike the
// object's address it is never given to a second trace, so what is kept per trace
// (report images) cannot be inherited by a trace created after a deletion.
class CTraceRunSerial {
public:
    CTraceRunSerial() : m_value(Next()) {}
    CTraceRunSerial(const CTraceRunSerial&) : m_value(Next()) {}
    CTraceRunSerial& operator=(const CTraceRunSerial&) { return *this; }
    unsigned long long Get() const { return m_value; }

private:
    static unsigned long long Next();
    unsigned long long m_value;
};

class CMeasurementTrace {
public:
    CMeasurementTrace();
    virtual ~CMeasurementTrace();
    CMeasurementTrace(const CMeasurementTrace&) = default;
    // Copies every field: the stored ones, both flags, the creation tick, the hold
    // detection's working values, the sensitivity and all samples.
    CMeasurementTrace& operator=(const CMeasurementTrace&) = default;

    static CMeasurementTrace* CreateObject();
    static constexpr const char* kClassName = "CMeasurementTrace";
    static constexpr int kXSpacing = 5;

    long GetId() const { return m_TraceID; }

    // Appends pt.y as the next sample; pt.x is ignored.
    void AddPoint(const QPoint& pt);
    void SetPoint(const QPoint& pt, int i);
    QPoint GetPoint(int i) const;
    int GetSize() const { return static_cast<int>(m_Samples.size()); }
    void ClearTrace() { m_Samples.clear(); }

    int DrawTrace(QPainter* dc, const QPen& pen, int xDivisor, int yDivisor) const;

    HRESULT LoadFromOleDB(CDataSource* source, long traceId);
    HRESULT LoadFromOleDB(CSessionDatabase* db, long traceId);
    HRESULT SaveToOleDB(CDataSource* source);
    HRESULT SaveToOleDB(CSessionDatabase* db);
    // The stored columns, TraceID ignored, but for what the trace was tested with;
    // texts lose their leading white space here too.
    std::vector<CColumnValue> StoredColumns();
    // The filter, potency and dosage the trace names.
    sessionrows::CTestedWith TestedWith() const;
    // Inserts the trace's row on the session where every parent row is
    // (InsertChildRow): its filter, potency and dosage only where their rows are,
    // else none, in the same statement. The trace takes the new TraceID and names
    // what its row names; `gone` gets what it names no more. Nothing is shown.
    HRESULT Insert(const CSession& session, const std::vector<CParentRow>& parents, sessionrows::CTestedWith* gone,
                   std::size_t* missing = nullptr);

    // Not stored:
    int m_bEnabled = 1;             // 0 marks a trace the program will delete
    int m_bSamplesLoaded = 0;       // set by LoadFromOleDB once the samples are in
    std::uint32_t m_dwCreationTick = 0;   // tick count when the program opened it
    // Stored:
    long m_TraceID = 0;     // 0 = not stored yet
    long m_SessionID = 0;   // saving requires it
    long m_ItemID = 0;      // 0 = none, as for the four below
    long m_PointID = 0;
    long m_PotencyID = 0;
    long m_DosageID = 0;
    long m_FilterID = 0;
    std::string m_ItemString;
    std::string m_PointString;
    // Working values of the program's hold detection, not stored:
    int m_nPeakTime = 0;    // x at which the peak was reached
    int m_nBandValue = 0;   // value at which the current hold band began
    int m_nBandStart = 0;   // x at which it began; 0 = no band
    // Stored:
    long m_Peak = 0;
    long m_Hold = 0;        // 0 while not locked
    long m_Drop = 0;
    float m_fSensitivity = 1.0f;   // not stored
    long m_GridX = 10;      // seconds across the graph
    long m_GridY = 1000;    // vertical scale of the graph
    long m_UncompressedSize = 0;   // block length as last read; a save computes its own
    std::vector<std::int32_t> m_Samples;
    CTraceRunSerial m_RunSerial;   // not stored
};

// The traces of one save, stored in the save's own write transaction: the row of
// their session is looked for once, when the writer begins, not in every trace's
// statement. The transaction's write lock keeps every other program from deleting
// the row until the save ends, so that one look holds for each trace written under
// it. A trace is not written once that transaction has ended (SQLite ends one by
// itself on a full disk, taking the save's rows with it), nor under a later one:
// XACT_E_NOTRANSACTION.
class CSessionTraceWriter {
public:
    // In a write transaction on `source`: S_OK when the file holds session
    // `sessionId`, DB_E_NOTFOUND (not shown, for the caller to say) when not;
    // E_UNEXPECTED without a write transaction, or the read's failure (shown).
    HRESULT Begin(const CDataSource& source, long sessionId);
    // As SaveToOleDB, into the writer's session (the trace's SessionID becomes it);
    // `gone` gets the filter, potency and dosage it was stored without.
    HRESULT Save(CMeasurementTrace& trace, sessionrows::CTestedWith* gone = nullptr);

private:
    CSession m_session;
    long m_sessionId = 0;
    std::uint64_t m_transaction = 0;   // the connection's number of the one the look was made in
};

class CTraceList : public CRecordList<CMeasurementTrace> {
public:
    CTraceList();
    ~CTraceList() override;

    // Replaces the list with the traces of a session, samples included: 0 (also for
    // sessionId 0, without touching the database), E_FAIL for a row without usable
    // samples, or the read failure (shown); the traces before a failing row stay.
    HRESULT LoadList(CSessionDatabase* db, long sessionId, int sortBy, bool descending);
    CMeasurementTrace* GetTraceFromId(long traceId) const { return GetItemFromId(traceId); }
    // Removes and deletes the listed trace; the row stays.
    void DeleteTrace(long traceId) { DeleteItemFromId(traceId); }

    // The order clause of LoadList for sortBy and the flag; empty for none.
    static std::string OrderClause(int sortBy, bool descending);
};
