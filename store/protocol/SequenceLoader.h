// Loading protocols' sequences: the points of the database's list of all points
// looked up by PID through a table built once for a whole load, so loading many
// protocols does not walk the point list once per step. Internal to the protocol
// store; the table lives only as long as the load and the list does not change
// meanwhile.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CAnatomyPoint;
class CAnatomyPointList;
class CProtocolDatabase;
class CTovricProtocol;
class CTovricProtocolList;

class CPointIndex {
public:
    explicit CPointIndex(const CAnatomyPointList& points);
    // The first point of the list with that PID, or null. Inline: a load looks up
    // every step.
    CAnatomyPoint* Find(long pid) const {
        if (m_dense)
            return pid > 0 && static_cast<std::size_t>(pid) < m_table.size() ? m_table[static_cast<std::size_t>(pid)]
                                                                             : nullptr;
        const auto it = m_points.find(pid);
        return it == m_points.end() ? nullptr : it->second;
    }

private:
    // By PID: a table the PID indexes when the identifiers are dense, as an
    // autonumber's are (a load looks up thousands of steps), else a hash map.
    std::vector<CAnatomyPoint*> m_table;
    std::unordered_map<long, CAnatomyPoint*> m_points;
    bool m_dense = false;
};

// A step whose stored order is not its place in its sequence: its row and the
// order it is to get.
struct CStepOrder {
    std::int64_t rowid;
    std::int64_t order;
};

// Rebuilds the protocol's sequence from its tblSeqDescr rows in stored order and
// adds the steps to renumber to `renumber`; the query's result. Writes nothing, so
// that many sequences can be read in one read transaction.
HRESULT ReadSequence(CTovricProtocol& protocol, CProtocolDatabase* database, const CPointIndex& points,
                     std::vector<CStepOrder>& renumber);
// The same for every protocol of the list, in one pass over all the steps (a
// query per protocol costs a statement's start each); a step whose SID names no
// protocol of the list is passed over.
HRESULT ReadSequences(CTovricProtocolList& protocols, CProtocolDatabase* database, const CPointIndex& points,
                      std::vector<CStepOrder>& renumber);
// Writes the new orders in one transaction. A failed write is shown and the others
// go on. The last write's code, or `result` when nothing was to be written.
HRESULT RenumberSteps(CProtocolDatabase* database, const std::vector<CStepOrder>& renumber, HRESULT result);
