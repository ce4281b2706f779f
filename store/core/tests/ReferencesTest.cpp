#include "store/core/References.h"

#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/DatabaseFixture.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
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

// The rows of each table of the kind's file, in one line: "1,2,3 | 1:1,2:2 | ...".
std::string List(const std::string& query) { return "ifnull((SELECT group_concat(v, ',') FROM (" + query + ")), '')"; }

std::string Lines(const std::vector<std::string>& queries) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < queries.size(); ++i)
        sql += (i == 0 ? "" : " || ' | ' || ") + List(queries[i]);
    return sql + ";";
}

struct KeyedFile {
    tovtest::DatabaseKind kind;
    ReferenceDatabase references;
    std::string rows;
    std::string stays;   // what the file holds, as Lines gives it
};

// Four clients; sessions 1-5 (5 is Jane Doe's second); each session with traces
// and tray items of its own count.
const KeyedFile kSessions = {
    tovtest::DatabaseKind::Session, ReferenceDatabase::Session,
    "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'John', 'Smith'), (2, 'Sam', 'Saver'), "
    "(3, 'Jane', 'Doe'), (4, 'Pat', 'Trial');"
    "INSERT INTO tblTesters (TesterID) VALUES (1);"
    "INSERT INTO tblSessions (SessionID, PatientID, TesterID) VALUES (1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1), "
    "(5, 3, 1);"
    "INSERT INTO tblTraces (SessionID) VALUES (1), (2), (2), (3), (3), (3), (4), (4), (4), (4), (5);"
    "INSERT INTO tblTrayItems (SessionID, TrayID) VALUES (1, 0), (2, 0), (3, 0), (3, 0), (4, 0), (5, 0);",
    Lines({"SELECT PatientID v FROM tblPatients ORDER BY 1",
           "SELECT SessionID || ':' || PatientID v FROM tblSessions ORDER BY SessionID",
           "SELECT SessionID || 'x' || count(*) v FROM tblTraces GROUP BY SessionID ORDER BY SessionID",
           "SELECT SessionID || 'x' || count(*) v FROM tblTrayItems GROUP BY SessionID ORDER BY SessionID"})};

// Pictures 1 and 2 with a detail picture 3; point 4 of picture 2 is placed on
// picture 1; protocol 1 ("Meridian Tour") and 2 ("Quick Scan"), which visits point 4 twice.
const KeyedFile kProtocols = {
    tovtest::DatabaseKind::Protocol, ReferenceDatabase::Protocol,
    "INSERT INTO tblImages (IID, ImageName) VALUES (1, 'Front'), (2, 'Back'), (3, 'Hand');"
    "INSERT INTO tblPoints (PID, IID, SIID, MID, ModifierID) VALUES (1, 1, NULL, 0, 0), (2, 1, NULL, 0, 0), "
    "(3, 2, NULL, 0, 0), (4, 2, 1, 0, 0), (5, 3, NULL, 0, 0);"
    "INSERT INTO tblSeq (SID, SeqName) VALUES (1, 'Meridian Tour'), (2, 'Quick Scan');"
    "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (1, 1, 1), (1, 3, 2), (1, 5, 3), (2, 2, 1), (2, 3, 2), "
    "(2, 4, 3), (2, 4, 4);",
    Lines({"SELECT IID v FROM tblImages ORDER BY 1",
           "SELECT PID || ':' || IID || ':' || ifnull(SIID, '-') v FROM tblPoints ORDER BY PID",
           "SELECT SID v FROM tblSeq ORDER BY 1",
           "SELECT SID || '.' || PID v FROM tblSeqDescr ORDER BY SID, PID"})};

// Attributes 2 and 3 under the top, 4 under 2; state 31 of 3 leads to 2; items 1
// and 2 link states of each.
const KeyedFile kItems = {
    tovtest::DatabaseKind::Item, ReferenceDatabase::Item,
    "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0), (2, 'Body', 1), (3, 'Foods', 1), "
    "(4, 'Organs', 2);"
    "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (20, 2, 'a', 0), (21, 2, 'b', 0), "
    "(30, 3, 'c', 0), (31, 3, 'd', 2), (40, 4, 'e', 0);"
    "INSERT INTO tblITEM (IID, ItemName) VALUES (1, 'One'), (2, 'Two');"
    "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 2, 20), (2, 2, 21), (1, 3, 30), (2, 3, 31), (1, 4, 40);",
    Lines({"SELECT CID || ':' || ParentChar v FROM tblCHAR ORDER BY CID",
           "SELECT CSID || ':' || CID || ':' || LinkChar v FROM tblCS ORDER BY CSID",
           "SELECT IID || '.' || CID || '.' || CSID v FROM tblDESCR ORDER BY IID, CID, CSID"})};

// "tblSessions 2, tblTraces 4": how many rows of each table a finding takes.
std::string Taken(const RowsTaken& rows) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& [table, keys] : rows.keys)
        counts[table] = static_cast<std::int64_t>(keys.size());
    for (const auto& [table, named] : rows.named)
        counts[table] = static_cast<std::int64_t>(named.size());
    std::string taken;
    for (const auto& [table, count] : counts)
        taken += (taken.empty() ? "" : ", ") + table + " " + std::to_string(count);
    return taken;
}

// A parent table another tool rebuilt: its key an INTEGER column but not the
// table's INTEGER PRIMARY KEY, its rows written in reverse order of their keys, so
// that no row's rowid is its key (CREATE TABLE ... AS SELECT gives a table such a
// shape). The delete of one parent takes exactly it and what goes with it, found
// by the keys, and leaves every other parent's rows and no row without its parent.
TEST_F(ReferencesTest, ADeleteFindsAndTakesItsRowsByTheirKeysWhatEverTheTablesShape) {
    struct Case {
        const char* name;
        const KeyedFile& file;
        const char* rebuilt;   // the table rebuilt, and its key
        const char* key;
        bool asSelect;   // rows and all by CREATE TABLE AS SELECT; else an empty copy filled in reverse
        const char* table;   // the delete
        const char* where;
        long id;
        const char* taken;
        const char* stays;
    };
    const Case cases[] = {
        {"a client", kSessions, "tblPatients", "PatientID", false, "tblPatients", "PatientID = ?", 2,
         "tblPatients 1, tblSessions 1, tblTraces 2, tblTrayItems 1",
         "1,3,4 | 1:1,3:3,4:4,5:3 | 1x1,3x3,4x4,5x1 | 1x1,3x2,4x1,5x1"},
        {"a client whose sessions were rebuilt", kSessions, "tblSessions", "SessionID", true, "tblPatients",
         "PatientID = ?", 3, "tblPatients 1, tblSessions 2, tblTraces 4, tblTrayItems 3",
         "1,2,4 | 1:1,2:2,4:4 | 1x1,2x2,4x4 | 1x1,2x1,4x1"},
        {"a session", kSessions, "tblSessions", "SessionID", true, "tblSessions", "SessionID = ?", 2,
         "tblSessions 1, tblTraces 2, tblTrayItems 1",
         "1,2,3,4 | 1:1,3:3,4:4,5:3 | 1x1,3x3,4x4,5x1 | 1x1,3x2,4x1,5x1"},
        {"a protocol", kProtocols, "tblSeq", "SID", false, "tblSeq", "SID = ?", 1, "tblSeq 1, tblSeqDescr 3",
         "1,2,3 | 1:1:-,2:1:-,3:2:-,4:2:1,5:3:- | 2 | 2.2,2.3,2.4,2.4"},
        {"a picture", kProtocols, "tblImages", "IID", false, "tblImages", "IID = ?", 1,
         "tblImages 1, tblPoints 2, tblSeqDescr 2", "2,3 | 3:2:-,4:2:-,5:3:- | 1,2 | 1.3,1.5,2.3,2.4,2.4"},
        {"a point", kProtocols, "tblPoints", "PID", true, "tblPoints", "PID = ?", 4, "tblPoints 1, tblSeqDescr 2",
         "1,2,3 | 1:1:-,2:1:-,3:2:-,5:3:- | 1,2 | 1.1,1.3,1.5,2.2,2.3"},
        {"an attribute", kItems, "tblCHAR", "CID", false, "tblCHAR", "CID = ?", 2, "tblCHAR 2, tblCS 3, tblDESCR 3",
         "1:0,3:1 | 30:3:0,31:3:0 | 1.3.30,2.3.31"},
        {"a state", kItems, "tblCS", "CSID", true, "tblCS", "CSID = ?", 20, "tblCS 1, tblDESCR 1",
         "1:0,2:1,3:1,4:2 | 21:2:0,30:3:0,31:3:2,40:4:0 | 1.3.30,1.4.40,2.2.21,2.3.31"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = AppFile("keys" + std::to_string(++made) + ".mdb");
        const std::string table = c.rebuilt;
        const std::string old = table + "Before";
        const std::string reversed = " FROM " + old + " ORDER BY " + c.key + " DESC;";
        tovtest::MakeDatabase(path, c.file.kind,
                              c.file.rows + "ALTER TABLE " + table + " RENAME TO " + old + ";" +
                                  (c.asSelect ? "CREATE TABLE " + table + " AS SELECT *" + reversed
                                              : "CREATE TABLE " + table + " AS SELECT * FROM " + old +
                                                    " WHERE 0; INSERT INTO " + table + " SELECT *" + reversed) +
                                  "DROP TABLE " + old + ";");
        ASSERT_NE(QueryScalar(path, "SELECT count(*) FROM " + table + " WHERE rowid <> " + c.key), "0");
        ASSERT_EQ(tovtest::RowsWithoutParent(path, c.file.references), "");
        CDataSource source;
        ASSERT_EQ(source.OpenFromFile(path), S_OK);
        CSession session;
        ASSERT_EQ(session.Open(source), S_OK);
        const CReferringRows referring(c.file.references);
        RowsTaken asked;
        ASSERT_EQ(referring.Find(session, c.table, c.where, {CDBValue::Integer(c.id)}, asked), S_OK);
        EXPECT_EQ(Taken(asked), c.taken);
        EXPECT_EQ(asked.chosen, (std::vector<std::int64_t>{c.id}));
        const CReferringRows::Outcome outcome =
            referring.Delete(session, c.table, c.where, {CDBValue::Integer(c.id)}, &asked);
        EXPECT_EQ(outcome.hr, S_OK);
        EXPECT_TRUE(outcome.Deleted());
        session.Close();
        source.Close();
        EXPECT_EQ(QueryScalar(path, c.file.stays), c.stays);
        EXPECT_EQ(tovtest::RowsWithoutParent(path, c.file.references), "");
    }
}

// A delete takes its rows in the order of the table's pages, by their rowids
// within its one statement; a table another tool made WITHOUT ROWID, or whose own
// columns take the rowid's names (holding one number on every row), loses exactly
// the rows its key columns name all the same.
TEST_F(ReferencesTest, ADeleteTakesExactlyItsRowsWhateverTheTableCallsItsRowid) {
    const std::string columns = "IID INTEGER NOT NULL, CID INTEGER NOT NULL, CSID INTEGER NOT NULL, X DOUBLE, "
                                "TXT TEXT, Notes TEXT, SEQ INTEGER";
    struct Case {
        const char* name;
        std::string links;   // tblDESCR as the other tool made it
    };
    const Case cases[] = {
        {"without rowid", "CREATE TABLE tblDESCR (" + columns + ", PRIMARY KEY (IID, CID, CSID)) WITHOUT ROWID;"},
        {"a column named rowid", "CREATE TABLE tblDESCR (rowid INTEGER DEFAULT 7, " + columns + ");"},
        {"columns named as every rowid",
         "CREATE TABLE tblDESCR (rowid INTEGER DEFAULT 7, _rowid_ INTEGER DEFAULT 7, oid INTEGER DEFAULT 7, " +
             columns + ");"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = AppFile("rowid" + std::to_string(++made) + ".mdb");
        tovtest::MakeDatabase(path, kItems.kind, "DROP TABLE tblDESCR;" + c.links + kItems.rows);
        CDataSource source;
        ASSERT_EQ(source.OpenFromFile(path), S_OK);
        CSession session;
        ASSERT_EQ(session.Open(source), S_OK);
        const CReferringRows::Outcome outcome =
            CReferringRows(kItems.references).Delete(session, "tblCS", "CSID = ?", {CDBValue::Integer(30)});
        EXPECT_EQ(outcome.hr, S_OK);
        EXPECT_TRUE(outcome.Deleted());
        EXPECT_EQ(Taken(outcome.rows), "tblCS 1, tblDESCR 1");
        session.Close();
        source.Close();
        EXPECT_EQ(QueryScalar(path, kItems.stays),
                  "1:0,2:1,3:1,4:2 | 20:2:0,21:2:0,31:3:2,40:4:0 | 1.2.20,1.4.40,2.2.21,2.3.31");
    }
}

// A row another tool left without its key (NULL in a table rebuilt without its
// INTEGER PRIMARY KEY) cannot be named, but names its parent: it goes with that
// parent, counted in the question, and is not left behind under a parent gone.
TEST_F(ReferencesTest, ARowWithoutItsKeyGoesWithItsParentAndIsCounted) {
    struct Case {
        const char* name;
        tovtest::DatabaseKind kind;
        ReferenceDatabase references;
        const char* rows;
        const char* table;
        const char* where;
        const char* counted;
        std::int64_t count;
        const char* left;
    };
    const Case cases[] = {
        {"an attribute under the one deleted", tovtest::DatabaseKind::Item, ReferenceDatabase::Item,
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (1, 'Top', 0), (2, 'Body', 1);"
         "ALTER TABLE tblCHAR RENAME TO tblCHARBefore;"
         "CREATE TABLE tblCHAR AS SELECT * FROM tblCHARBefore; DROP TABLE tblCHARBefore;"
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (NULL, 'Keyless', 2);",
         "tblCHAR", "CID = 2", "tblCHAR", 2, "SELECT count(*) FROM tblCHAR WHERE CID IS NOT 1"},
        {"a session of the client deleted", tovtest::DatabaseKind::Session, ReferenceDatabase::Session,
         "INSERT INTO tblPatients (PatientID) VALUES (1), (2);"
         "INSERT INTO tblSessions (SessionID, PatientID) VALUES (1, 1), (2, 2);"
         "ALTER TABLE tblSessions RENAME TO tblSessionsBefore;"
         "CREATE TABLE tblSessions AS SELECT * FROM tblSessionsBefore; DROP TABLE tblSessionsBefore;"
         "INSERT INTO tblSessions (SessionID, PatientID) VALUES (NULL, 2);",
         "tblPatients", "PatientID = 2", "tblSessions", 2, "SELECT count(*) FROM tblSessions WHERE SessionID IS NOT 1"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = AppFile("keyless" + std::to_string(++made) + ".mdb");
        tovtest::MakeDatabase(path, c.kind, c.rows);
        CDataSource source;
        ASSERT_EQ(source.OpenFromFile(path), S_OK);
        CSession session;
        ASSERT_EQ(session.Open(source), S_OK);
        const CReferringRows referring(c.references);
        RowsTaken asked;
        ASSERT_EQ(referring.Find(session, c.table, c.where, {}, asked), S_OK);
        EXPECT_EQ(asked.Count(c.counted), c.count);
        const CReferringRows::Outcome outcome = referring.Delete(session, c.table, c.where, {}, &asked);
        EXPECT_EQ(outcome.hr, S_OK);
        EXPECT_TRUE(outcome.Deleted());
        session.Close();
        source.Close();
        EXPECT_EQ(QueryScalar(path, c.left), "0");
        EXPECT_EQ(tovtest::RowsWithoutParent(path, c.references), "");
    }
}

// Two rows another tool left with one key cannot be told apart, nor the rows naming
// that key: a delete taking the key would take another client's session and its
// traces, so it is refused in words and nothing goes.
TEST_F(ReferencesTest, AKeyTwoRowsShareRefusesTheDeleteInWordsAndTakesNothing) {
    const std::string path = AppFile("shared.mdb");
    tovtest::MakeDatabase(path, tovtest::DatabaseKind::Session,
                          "INSERT INTO tblPatients (PatientID) VALUES (1), (2);"
                          "INSERT INTO tblSessions (SessionID, PatientID) VALUES (1, 1), (2, 2);"
                          "ALTER TABLE tblSessions RENAME TO tblSessionsBefore;"
                          "CREATE TABLE tblSessions AS SELECT * FROM tblSessionsBefore; DROP TABLE tblSessionsBefore;"
                          "INSERT INTO tblSessions (SessionID, PatientID) VALUES (2, 1);");
    CDataSource source;
    ASSERT_EQ(source.OpenFromFile(path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(source), S_OK);
    const CReferringRows referring(ReferenceDatabase::Session);
    RowsTaken asked;
    EXPECT_TRUE(FAILED(referring.Find(session, "tblPatients", "PatientID = 2", {}, asked)));
    std::vector<ErrorRecord> records;
    ASSERT_EQ(GetErrorInfo(records), S_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].description, "the file holds more than one session with the number 2 (another program "
                                      "stored them so), and what goes with each cannot be told apart; nothing was "
                                      "deleted");
    EXPECT_EQ(SharedKeyText(asked, "The client"),
              "The client was not deleted: the file holds more than one session with the number 2 (another program "
              "stored them so), and what goes with each cannot be told apart.");
    const CReferringRows::Outcome outcome = referring.Delete(session, "tblPatients", "PatientID = 2", {}, nullptr);
    EXPECT_TRUE(FAILED(outcome.hr));
    EXPECT_FALSE(outcome.Deleted());
    session.Close();
    source.Close();
    EXPECT_EQ(QueryScalar(path, "SELECT count(*) FROM tblPatients"), "2");
    EXPECT_EQ(QueryScalar(path, "SELECT count(*) FROM tblSessions"), "3");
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
