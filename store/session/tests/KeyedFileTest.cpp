// A session file whose tables another tool rebuilt: the open gives every table that
// rows name its key back as its INTEGER PRIMARY KEY, keeping every row, or refuses
// the file in words and changes nothing; every new row then gets a key no other row
// holds. And every list shows every row it can use, naming the rows it passes over.
#include "platform/base/Result.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/TestSession.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using tovtest::RebuiltKey;

class KeyedFileTest : public sessiontest::SessionTest {
protected:
    std::string FileBytes() const {
        std::ifstream in(DbPath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

// A client, a tester, a test filter and a hold tray, each added twice to a file
// whose table of them another tool rebuilt (a copy with its rows reversed, a key
// declared DESC): each new row gets a key above all others, is read back by it as
// what was added, and its delete takes exactly it.
TEST_F(KeyedFileTest, EveryNewRowGetsAKeyOfItsOwnOnATableAnotherToolRebuilt) {
    struct Case {
        const char* what;
        const char* table;
        const char* key;
        const char* name;   // the column the added name goes to
        std::function<long(CSessionDatabase&, const char*)> add;
    };
    const Case cases[] = {
        {"a client", "tblPatients", "PatientID", "LastName",
         [](CSessionDatabase& db, const char* name) {
             const CClient* client = db.m_pClientList->AddClient(&db, "New", name, 0, COleDateTime());
             return client ? client->m_PatientID : -1;
         }},
        {"a tester", "tblTesters", "TesterID", "LastName",
         [](CSessionDatabase& db, const char* name) {
             const CTester* tester = db.m_pTesterList->AddTester(&db, "New", name);
             return tester ? tester->m_TesterID : -1;
         }},
        {"a test filter", "tblMitigatingFilters", "FilterID", "DisplayName",
         [](CSessionDatabase& db, const char* name) {
             const CTestFilter* filter = db.m_pFilterList->AddNewFilter(&db, name, 9);
             return filter ? filter->m_FilterID : -1;
         }},
        {"a hold tray", "tblHoldTrays", "TrayID", "DisplayName",
         [](CSessionDatabase& db, const char* name) {
             const CHoldTray* tray = db.m_pHoldTrayList->AddNewHoldTray(&db, name, 9);
             return tray ? tray->m_TrayID : -1;
         }},
    };
    for (const Case& c : cases) {
        for (const RebuiltKey how : {RebuiltKey::AsSelect, RebuiltKey::Desc}) {
            SCOPED_TRACE(std::string(c.what) + (how == RebuiltKey::Desc ? ", key DESC" : ", rows copied"));
            std::remove(DbPath().c_str());
            const std::string table = c.table;
            const std::string key = c.key;
            const std::string name = c.name;
            sessiontest::MakeSessionDatabase(DbPath(), "INSERT INTO " + table + " (" + key + ", " + name +
                                                           ") VALUES (4, 'Four'), (5, 'Five'), (6, 'Six');");
            tovtest::RebuildTable(DbPath(), table, key, how);
            const std::string rows = "SELECT group_concat(" + key + " || ':' || " + name + ") FROM (SELECT * FROM " +
                                     table + " ORDER BY " + key + ")";
            CSessionDatabase db;
            ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
            EXPECT_EQ(Scalar(rows), "4:Four,5:Five,6:Six") << "every row kept";

            const long seven = c.add(db, "Seven");
            const long eight = c.add(db, "Eight");
            EXPECT_EQ(seven, 7);
            EXPECT_EQ(eight, 8);
            EXPECT_EQ(Scalar(rows), "4:Four,5:Five,6:Six,7:Seven,8:Eight");
            EXPECT_EQ(sessionrows::DeleteWithReferring(db.m_dataSource, c.table, c.key, seven), S_OK);
            EXPECT_EQ(Scalar(rows), "4:Four,5:Five,6:Six,8:Eight");
            // A key once given is never given again, as in the file the programs make.
            EXPECT_EQ(sessionrows::DeleteWithReferring(db.m_dataSource, c.table, c.key, eight), S_OK);
            EXPECT_EQ(c.add(db, "Nine"), 9);
            EXPECT_EQ(Scalar(rows), "4:Four,5:Five,6:Six,9:Nine");
        }
    }
}

// Keys another tool left that cannot be kept as they are (two rows sharing one,
// one that is not a whole number): the file is refused, naming the table and the
// key, and stays exactly as it was.
TEST_F(KeyedFileTest, AFileWhoseKeysCannotBeKeptIsRefusedInWordsAndLeftAsItWas) {
    const struct {
        const char* rows;
        const char* said;
    } cases[] = {
        {"UPDATE tblPatients SET PatientID = 1;",
         "This is not a valid Tovric session database: More than one row of tblPatients has the PatientID 1."},
        {"UPDATE tblPatients SET PatientID = 'P' || PatientID WHERE LastName = 'Doe';",
         "This is not a valid Tovric session database: tblPatients has a row whose PatientID is 'P1', which is not "
         "a whole number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::remove(DbPath().c_str());
        sessiontest::MakeSessionDatabase(DbPath(),
                                         "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES "
                                         "(1, 'Jane', 'Doe'), (2, 'Bob', 'Third');"
                                         "INSERT INTO tblSessions (SessionID, PatientID) VALUES (1, 1), (2, 2);");
        tovtest::ExecOnDatabase(DbPath(), std::string("ALTER TABLE tblPatients RENAME TO tblPatientsBefore;"
                                                      "CREATE TABLE tblPatients AS SELECT * FROM tblPatientsBefore;"
                                                      "DROP TABLE tblPatientsBefore;") +
                                              c.rows);
        // The sessions' table needs the change too, and is not changed either.
        tovtest::RebuildTable(DbPath(), "tblSessions", "SessionID", RebuiltKey::Desc);
        const std::string before = FileBytes();
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, std::string(c.said) + " Nothing in the file was changed.")
                .ExpectMessageBox(IDOK, "Please open a new Tovric session database file")
                .ExpectOpenFile(tovtest::kCancel);
            CSessionDatabase db;
            EXPECT_TRUE(FAILED(db.OpenDatabase(DbPath())));
            EXPECT_FALSE(db.IsOpen());
        }
        EXPECT_EQ(FileBytes(), before);
    }
}

// One row another tool wrote with a key that stands for no row (0, or beyond what
// the lists hold a row by), first in its list's order: the list shows every other
// row and says, once, what it passed over.
TEST_F(KeyedFileTest, AListShowsEveryRowItCanUseAndNamesTheOnesItPassesOver) {
    struct Case {
        const char* what;
        std::string rows;
        std::function<std::vector<long>(CSessionDatabase&)> load;
        std::vector<long> listed;
        const char* said;
    };
    const auto ids = [](const auto& list, auto member) {
        std::vector<long> found;
        for (const auto* record : list)
            found.push_back(record->*member);
        return found;
    };
    const Case cases[] = {
        {"clients",
         "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (0, 'Zero', 'Keyed'), "
         "(1099511627776, 'Big', 'Keyed'), (3, 'Saver', 'Saver'), (5, 'Zed', 'Zed');",
         [&](CSessionDatabase& db) {
             db.m_pClientList->LoadList(&db);
             return ids(*db.m_pClientList, &CClient::m_PatientID);
         },
         {3, 5},
         "2 clients are not listed, because their PatientID is 0, empty or too large for this program to know them "
         "by: Keyed, Big; Keyed, Zero."},
        {"testers", "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (0, 'Eva', 'Aaron'), (2, 'Ida', 'Berg');",
         [&](CSessionDatabase& db) {
             db.m_pTesterList->LoadList(&db);
             return ids(*db.m_pTesterList, &CTester::m_TesterID);
         },
         {2}, "1 tester is not listed, because its TesterID is 0, empty or too large for this program to know it by: "
              "Eva Aaron."},
        {"test filters",
         "INSERT INTO tblMitigatingFilters (FilterID, DisplayName, DisplayOrder) VALUES (0, 'Zero', 0), (2, 'Two', 1);",
         [&](CSessionDatabase& db) {
             db.m_pFilterList->LoadList(&db);
             return ids(*db.m_pFilterList, &CTestFilter::m_FilterID);
         },
         {2}, "1 test filter is not listed, because its FilterID is 0"},
        {"hold trays", "INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (0, 'Zero', 0), (2, 'Two', 1);",
         [&](CSessionDatabase& db) {
             db.m_pHoldTrayList->LoadList(&db);
             return ids(*db.m_pHoldTrayList, &CHoldTray::m_TrayID);
         },
         {2}, "1 hold tray is not listed, because its TrayID is 0"},
        {"dosages", "INSERT INTO tblDosages (DosageId, DisplayName, DisplayOrder) VALUES (0, 'Zero', 0), (2, 'Two', 1);",
         [&](CSessionDatabase& db) {
             db.m_pDosageList->LoadList(&db);
             return ids(*db.m_pDosageList, &CDosage::m_DosageId);
         },
         {2}, "1 dosage is not listed, because its DosageId is 0"},
        {"potencies",
         "INSERT INTO tblPotencies (PotencyID, DisplayName, DisplayOrder) VALUES (0, 'Zero', 0), (2, 'Two', 1);",
         [&](CSessionDatabase& db) {
             db.m_pPotencyList->LoadList(&db);
             return ids(*db.m_pPotencyList, &CPotency::m_PotencyID);
         },
         {2}, "1 potency is not listed, because its PotencyID is 0"},
        {"sessions of a client",
         "INSERT INTO tblPatients (PatientID, LastName) VALUES (1, 'Doe');"
         "INSERT INTO tblSessions (SessionID, PatientID, Date, Description) VALUES (0, 1, 45002, 'Newest'), "
         "(2, 1, 45001, 'Older'), (3, 1, 45000, 'Oldest');",
         [&](CSessionDatabase& db) {
             CTestSessionList sessions;
             sessions.LoadList(&db, 1);
             return ids(sessions, &CTestSession::m_SessionID);
         },
         {2, 3}, "1 session is not listed, because its SessionID is 0"},
        {"traces of a session",
         std::string("INSERT INTO tblSessions (SessionID, PatientID) VALUES (1, 1);") +
             sessiontest::TraceRowSql(0, 1, 10, 10, 10, "8", sessiontest::BlockLiteral({1, 2}), "'Zinc'") +
             sessiontest::TraceRowSql(2, 1, 10, 10, 10, "8", sessiontest::BlockLiteral({1, 2}), "'Iron'"),
         [&](CSessionDatabase& db) {
             CTraceList traces;
             traces.LoadList(&db, 1, 0, false);
             return ids(traces, &CMeasurementTrace::m_TraceID);
         },
         {2}, "1 trace is not listed, because its TraceID is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(DbPath().c_str());
        sessiontest::MakeSessionDatabase(DbPath(), c.rows);
        CSessionDatabase db;
        sessiontest::OpenDataSourceOnly(db, DbPath());
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, c.said);
            EXPECT_EQ(c.load(db), c.listed);
        }
        // Read again: said once for the file.
        tovtest::ScriptedPrompter quiet;
        EXPECT_EQ(c.load(db), c.listed);
    }
}

}  // namespace
