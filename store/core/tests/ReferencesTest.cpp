#include "store/core/References.h"

#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/DatabaseFixture.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tovtest::ExecOnDatabase;
using tovtest::QueryScalar;

class ReferencesTest : public tovtest::TovricTest {
protected:
    std::string MakeItems() {
        const std::string path = AppFile("chain.mdb");
        tovtest::MakeDatabase(path, tovtest::DatabaseKind::Item);
        return path;
    }
};

// A chain of attributes far deeper than any stack goes, each with a state and a
// link, goes whole from its top in one delete, and a state of an attribute that
// stays, leading into the chain, stays leading nowhere.
TEST_F(ReferencesTest, AChainOfAHundredThousandAttributesGoesWholeWithoutRecursion) {
    const std::string path = MakeItems();
    constexpr int kDepth = 100000;
    ExecOnDatabase(path, "INSERT INTO tblITEM (IID, ItemName) VALUES (1, 'One');"
                         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0);"
                         "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(kDepth + 1) +
                             ") INSERT INTO tblCHAR (CID, CharName, ParentChar) SELECT i, 'A' || i, i - 1 FROM n;"
                             "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) SELECT CID, CID, 'S', 0 "
                             "FROM tblCHAR WHERE CID > 1;"
                             "INSERT INTO tblDESCR (IID, CID, CSID) SELECT 1, CID, CSID FROM tblCS;"
                             "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (1, 1, 'Into the chain', 2);");
    CDataSource source;
    ASSERT_EQ(source.OpenFromFile(path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(source), S_OK);
    const CReferringRows referring(ReferenceDatabase::Item);
    RowsTaken asked;
    ASSERT_EQ(referring.Find(session, "tblCHAR", "CID = ?", {CDBValue::Integer(2)}, asked), S_OK);
    EXPECT_EQ(asked.Count("tblCHAR"), kDepth);
    EXPECT_EQ(asked.Count("tblCS"), kDepth);
    EXPECT_EQ(asked.Count("tblDESCR"), kDepth);
    EXPECT_EQ(asked.cleared.at("tblCS.LinkChar").size(), 1u);
    const CReferringRows::Outcome outcome =
        referring.Delete(session, "tblCHAR", "CID = ?", {CDBValue::Integer(2)}, &asked);
    ASSERT_EQ(outcome.hr, S_OK);
    EXPECT_TRUE(outcome.Deleted());
    session.Close();
    source.Close();
    EXPECT_EQ(QueryScalar(path, "SELECT count(*) || ' ' || (SELECT count(*) FROM tblCS) || ' ' || "
                                "(SELECT count(*) FROM tblDESCR) || ' ' || (SELECT LinkChar FROM tblCS WHERE CSID = 1) "
                                "FROM tblCHAR"),
              "1 1 0 0");
    EXPECT_EQ(tovtest::RowsWithoutParent(path, ReferenceDatabase::Item), "");
}

// A state leading to an attribute the file lacks is a row without its parent, as
// the orphan queries find it.
TEST_F(ReferencesTest, AStateLeadingToAnAttributeThatIsGoneIsARowWithoutItsParent) {
    const std::string path = MakeItems();
    ExecOnDatabase(path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0);"
                         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (5, 1, 'Plain', 0), "
                         "(6, 1, 'Minerals', 4);");
    EXPECT_EQ(tovtest::RowsWithoutParent(path, ReferenceDatabase::Item), "tblCS.LinkChar 1");
}

// A delete asked about takes only what the question named: when another program
// added a row under it since, nothing goes; a parent a row must keep is refused.
TEST_F(ReferencesTest, ADeleteTakesWhatWasAskedOrNothingAndARefusingRowKeepsItsParent) {
    const std::string path = MakeItems();
    ExecOnDatabase(path, "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0), (2, 'Mid', 1);"
                         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (5, 2, 'S', 0);");
    CDataSource source;
    ASSERT_EQ(source.OpenFromFile(path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(source), S_OK);
    const CReferringRows referring(ReferenceDatabase::Item);
    RowsTaken asked;
    ASSERT_EQ(referring.Find(session, "tblCHAR", "CID = ?", {CDBValue::Integer(1)}, asked), S_OK);
    ExecOnDatabase(path, "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (6, 2, 'T', 0);");
    CReferringRows::Outcome outcome = referring.Delete(session, "tblCHAR", "CID = ?", {CDBValue::Integer(1)}, &asked);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(QueryScalar(path, "SELECT count(*) FROM tblCHAR"), "2");

    const std::string sessions = AppFile("sessions.mdb");
    tovtest::MakeDatabase(sessions, tovtest::DatabaseKind::Session,
                          "INSERT INTO tblTesters (TesterID) VALUES (3);"
                          "INSERT INTO tblSessions (SessionID, PatientID, TesterID) VALUES (1, 0, 3);");
    CDataSource sessionSource;
    ASSERT_EQ(sessionSource.OpenFromFile(sessions), S_OK);
    CSession sessionSession;
    ASSERT_EQ(sessionSession.Open(sessionSource), S_OK);
    outcome = CReferringRows(ReferenceDatabase::Session)
                  .Delete(sessionSession, "tblTesters", "TesterID = ?", {CDBValue::Integer(3)});
    EXPECT_EQ(outcome.hr, S_OK);
    ASSERT_NE(outcome.rows.refusedBy, nullptr);
    EXPECT_STREQ(outcome.rows.refusedBy->table, "tblSessions");
    EXPECT_EQ(outcome.rows.refusing, 1);
    EXPECT_EQ(QueryScalar(sessions, "SELECT count(*) FROM tblTesters"), "1");
}

}  // namespace
