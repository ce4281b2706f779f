// Protocols: named, ordered sequences of anatomy points that the practitioner
// steps through. A protocol is a tblSeq row; its steps are tblSeqDescr rows
// (SID, PID, SeqOrder). CTovricProtocol holds its sequence as borrowed points of
// the protocol database's list of all points; CTovricProtocolList owns the
// protocols and loads them, each with its sequence.
//
// Sequence edits write the database first and change the sequence in memory only
// when the statement succeeded, so memory never shows what the file does not hold.
// A step is written (stored, or given an order) only where its protocol and its
// point are stored, checked by SQLite in the same statement: the steps' one writer
// (StoreStep) serves every window and the import, so no step is left that no
// protocol or point owns, whoever deleted them meanwhile.
// Loading renumbers the stored orders of a protocol's valid steps to 0, 1, 2, ...
// in sequence order (gaps close, ties separate).
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/RecordList.h"
#include "platform/base/Types.h"
#include "platform/data/DBValue.h"
#include "store/protocol/AnatomyPoint.h"

#include <cstdint>
#include <string>
#include <vector>

class CProtocolDatabase;
class CSession;
struct CStepOrder;

// The row a step refers to that the file no longer holds.
enum class StepParent { None, Protocol, Point };

class CTovricProtocol {
public:
    CTovricProtocol() = default;
    virtual ~CTovricProtocol() = default;   // the sequence's points stay alive
    CTovricProtocol(const CTovricProtocol&) = delete;
    CTovricProtocol& operator=(const CTovricProtocol&) = delete;

    long GetId() const { return m_nSID; }
    int GetPointCount() const { return m_pointList.GetCount(); }

    // Rebuilds the sequence from tblSeqDescr and renumbers the stored orders.
    // E_FAIL without a database; an open or write failure is shown and returned.
    HRESULT LoadSeqDescr(CProtocolDatabase* database);
    // Stores the step (SID, the point's PID, order) and then appends the point.
    // A point is in a protocol once: when the file holds it in this protocol
    // already (another window added it), nothing is written or shown and the
    // answer is DB_E_INTEGRITYVIOLATION. When the file no longer holds the
    // protocol or the point (another program deleted it), nothing is written or
    // shown, the answer is DB_E_NOTFOUND and `missing` says which. Other failures
    // are shown and returned.
    HRESULT AddPointToSequence(CProtocolDatabase* database, CAnatomyPoint* point, int order,
                               StepParent* missing = nullptr);
    // Deletes the point's steps and then removes every occurrence from the sequence.
    HRESULT DeletePointFromSequence(CProtocolDatabase* database, long pid);
    // Stores `order` as the point's order, then moves the point to that index of
    // the sequence (to the end when past it). 0 when moved; E_FAIL without a
    // database or when the point is not in the sequence; DB_E_NOTFOUND (not shown)
    // when the file no longer holds the protocol; a failed statement is shown and
    // returned with the sequence unchanged.
    HRESULT UpdateSequenceOrder(CProtocolDatabase* database, long pid, int order);
    // Stores the orders 0, 1, 2, ... for the protocol's stored steps in one
    // transaction: those of these points in this order, then any step the file holds
    // that they do not name (another window added it), in the file's order; a point
    // the file no longer holds is passed over. Then the sequence is the file's. S_OK
    // when the points were the file's steps, S_FALSE when the file's differed (the
    // caller shows them); a point named twice is E_INVALIDARG with nothing changed;
    // DB_E_NOTFOUND (not shown) when the file no longer holds the protocol. A
    // failed statement is shown and returned, with the database and the sequence as
    // they were.
    HRESULT RenumberSequence(CProtocolDatabase* database, const std::vector<long>& pids);
    // Sets or clears m_bProtocol on every point of the sequence.
    void HighlightPoints(bool highlight);

    // The archive form: SID (32-bit), the modification date, name and notes, then
    // the sequence (the PID of each point, see CAnatomyPointListOps::Serialize).
    // Loading takes all of it or, when the archive is refused, nothing.
    void Serialize(CArchive& archive);

    std::int32_t m_nSID = 0;          // 0 for a new record
    COleDateTime m_dtModDate;
    std::string m_strSeqName;       // as shown: cut to its width
    // SeqName as the file held it when read, of its own kind and uncut: a rename or
    // a delete finds the row by its SID and this, never by the name a window shows.
    CDBValue m_storedName;
    std::string m_strNotes;
    CBorrowedPointList m_pointList;   // the sequence, in order
};

// Owns its protocols. Identifiers are SIDs.
class CTovricProtocolList : public CRecordList<CTovricProtocol> {
public:
    explicit CTovricProtocolList(CProtocolDatabase* database) : CRecordList(10), m_pDatabase(database) {}

    // Replaces the contents with every protocol of tblSeq (SID not 0), each with
    // its sequence. False when the table cannot be read (shown).
    bool LoadList();

    // The first protocol of that name; names compare without regard to case, as
    // the database compares them.
    CTovricProtocol* GetItemFromName(const std::string& name) const;
    // The protocol after the one with that SID; the first when that one is the
    // last or absent; null on an empty list.
    CTovricProtocol* GetNextProtocol(long sid) const;
    CTovricProtocol* GetProtocolFromIndex(int index) const;
    // Removes and deletes the protocol (memory only); true when found.
    bool DeleteProtocol(long sid) { return DeleteItemFromId(sid); }

    CProtocolDatabase* m_pDatabase;

private:
    friend class CProtocolDatabase;
    // LoadList's reading, inside the caller's read transaction: the steps whose
    // stored order is to be renumbered are added to `renumber`, not written.
    bool ReadList(std::vector<CStepOrder>& renumber);
};

// The most steps a protocol can hold: SeqOrder is a 16-bit column counted from 0.
inline constexpr int kMaxSequenceSteps = 32768;

// The steps' one writer: stores the step (sid, pid, order) through `session` only
// where the file holds the protocol and the point, checked in the same statement.
// DB_E_NOTFOUND, with `missing` saying which is gone, when it does not; the other
// failures as the statement's. Nothing is shown.
HRESULT StoreStep(const CSession& session, long sid, long pid, int order, StepParent* missing = nullptr);
