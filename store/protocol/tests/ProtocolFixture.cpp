/*
 * Builds the fixture protocol database that the store's tests open. The SQL rows below, followed
 * by any extra statements, go to MakeDatabase for the protocol schema. ProtocolStoreTest's SetUp
 * writes that file at DatabasePath before each test, once the base SetUp has run. Open, Query and
 * Exec all work on that same path, so rows written through Exec are seen by a later Open or Query.
 */
#include "store/protocol/tests/ProtocolFixture.h"

#include "platform/base/Result.h"
#include "store/protocol/ProtocolDatabase.h"
#include "testing/DatabaseFixture.h"

namespace tovtest {

std::string ProtocolFixtureRows() {
    // The rows hold the edge cases the tests rely on: NULL codes, point 107 on image 99 that no
    // image row holds, a padded description on 103, a doubled quote so that 'IT''S' stores IT'S,
    // step orders with gaps (0, 2, 5) and a protocol with no steps.
    return R"SQL(
INSERT INTO tblImages (IID, ImageCode, ImageName, IsDetailImage, Notes, Width, Height, UncompressedSize)
  VALUES (1, 'F', 'Front', 0, 'Front of the body', 640, 480, 1000),
         (2, 'B', 'Back', 0, NULL, 640, 480, 1000),
         (3, NULL, 'Hand', 1, NULL, 320, 240, 500),
         (4, NULL, 'Scalp', 0, NULL, 320, 240, 500);
INSERT INTO tblMeridians (MID, MeridianCode, MeridianName, Notes)
  VALUES (1, 'LU', 'Lung', NULL), (2, 'LI', 'Large Intestine', NULL),
         (3, NULL, 'Governing Vessel', NULL), (4, 'ST', 'Stomach', NULL);
INSERT INTO tblPointCodeModifier (MID, Code, Description, Notes)
  VALUES (1, 'CMP', 'Control measurement point', NULL),
         (2, 'SMP', 'Summation measurement point', NULL), (3, 'a', 'Alternative', NULL);
INSERT INTO tblPoints (PID, IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, Notes, X, Y, X2, Y2)
  VALUES (101, 1, NULL, 1, '1', 0, 1, 1, 'Zhongfu', 'Chest', 100, 200, 0, 0),
         (102, 1, NULL, 1, '1', 0, 1, 2, 'Zhongfu', NULL, 300, 200, 0, 0),
         (103, 4, 3, 1, '1', 1, 2, 1, '  Yunmen  ', NULL, 50, 60, 70, 80),
         (104, 4, NULL, 1, '11', 0, 11, 0, 'Shaoshang', NULL, 10, 20, 0, 0),
         (105, 2, NULL, 2, '4', 2, 4, 2, 'Hegu', NULL, 400, 300, 0, 0),
         (106, 4, NULL, 3, '20', 0, 20, 0, 'Baihui', NULL, 160, 10, 0, 0),
         (107, 99, NULL, 2, '11', 3, 11, 0, 'Quchi', NULL, 5, 5, 0, 0);
INSERT INTO tblSeq (SID, SeqName, Notes, ModDate)
  VALUES (1, 'Lung', 'Lung points', 45000.5), (2, 'IT''S', NULL, 45001.0), (3, 'Empty', NULL, NULL);
INSERT INTO tblSeqDescr (SID, PID, SeqOrder, Notes)
  VALUES (1, 105, 5, NULL), (1, 101, 0, NULL), (1, 103, 2, 'middle'),
         (2, 104, 0, NULL), (2, 102, 1, NULL);
)SQL";
}

void MakeProtocolFixture(const std::string& path, const std::string& moreSql) {
    // moreSql is appended after the rows, so its statements can use or change the fixture's keys.
    MakeDatabase(path, DatabaseKind::Protocol, ProtocolFixtureRows() + moreSql);
}

void ProtocolStoreTest::SetUp() {
    TovricTest::SetUp();
    MakeProtocolFixture(DatabasePath());
}

void ProtocolStoreTest::Open(CProtocolDatabase& database) {
    // ASSERT_EQ in a void helper only returns from this helper; the calling test goes on unless it
    // checks HasFatalFailure.
    ASSERT_EQ(database.OpenDatabase(DatabasePath()), S_OK);
}

std::string ProtocolStoreTest::Query(const std::string& sql) const {
    return QueryScalar(DatabasePath(), sql);
}

void ProtocolStoreTest::Exec(const std::string& sql) const {
    ExecOnDatabase(DatabasePath(), sql);
}

}  // namespace tovtest
