// A small synthetic protocol database for the protocol store's tests and for the
// tests of the programs built on it:
//
//   images     1 "F" Front, 2 "B" Back, 3 Hand (detail, no code), 4 Scalp (no code)
//   meridians  1 LU Lung, 2 LI Large Intestine, 3 Governing Vessel (no code),
//              4 ST Stomach (no points)
//   modifiers  1 CMP, 2 SMP, 3 a
//   points     101 F:LU 1 [R]     102 F:LU 1 [L]     103 LU 1 CMP[R] (on image 4,
//              detail image 3)    104 LU 11          105 B:LI 4 SMP[L]
//              106 20 (meridian without code)        107 LI 11 a (unknown image 99)
//   protocols  1 Lung: steps stored with orders 0, 2, 5 (101, 103, 105)
//              2 IT'S: 104, 102      3 Empty: no steps
//
// Loaded in meridian, side and order: 104, 101, 103, 102, 107, 105, 106.
#pragma once

#include "platform/base/TypedPtrList.h"
#include "store/protocol/AnatomyPoint.h"
#include "testing/TestEnvironment.h"

#include <string>
#include <vector>

class CProtocolDatabase;

namespace tovtest {

// The fixture's rows as SQL.
std::string ProtocolFixtureRows();
// A protocol database with the fixture's rows and then `moreSql`, at `path`.
void MakeProtocolFixture(const std::string& path, const std::string& moreSql = {});

// The PIDs of a point list, in list order.
inline std::vector<long> Pids(const CTypedPtrList<CAnatomyPoint>& list) {
    std::vector<long> pids;
    for (const CAnatomyPoint* point : list)
        pids.push_back(point->m_nPID);
    return pids;
}

// Tests on the fixture database "protocol.mdb" in the test's application folder.
class ProtocolStoreTest : public TovricTest {
protected:
    void SetUp() override;
    std::string DatabasePath() const { return AppFile("protocol.mdb"); }
    // Opens the fixture database; fails the test when it does not open.
    void Open(CProtocolDatabase& database);
    // The first column of the first row of a query on the fixture database.
    std::string Query(const std::string& sql) const;
    // Runs statements on the fixture database behind the code's back.
    void Exec(const std::string& sql) const;
};

}  // namespace tovtest
