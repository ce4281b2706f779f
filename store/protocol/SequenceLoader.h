// Loading protocols' sequences: the points of the database's list of all points
// looked up by PID through a table built once for a whole load, so loading many
// protocols does not walk the point list once per step. Internal to the protocol
// store; the table lives only as long as the load and the list does not change
// meanwhile.
#pragma once

#include "platform/base/Types.h"

#include <unordered_map>

class CAnatomyPoint;
class CAnatomyPointList;
class CProtocolDatabase;
class CTovricProtocol;

class CPointIndex {
public:
    explicit CPointIndex(const CAnatomyPointList& points);
    // The first point of the list with that PID, or null.
    CAnatomyPoint* Find(long pid) const;

private:
    std::unordered_map<long, CAnatomyPoint*> m_points;
};

// Rebuilds the protocol's sequence from its tblSeqDescr rows in stored order and
// writes the renumbered orders back (see CTovricProtocol::LoadSeqDescr).
HRESULT LoadSequence(CTovricProtocol& protocol, CProtocolDatabase* database, const CPointIndex& points);
