/*
 * Tests the dosage, potency and filter lists against the fixture's session database. Loading a
 * dosage or potency list renumbers its display orders to 0, 1, 2 in list order and writes them
 * back as one unit, inside any transaction the caller has open. Filters keep their stored orders.
 * Lookups and drops by identifier change only the list. Filters can also be added with a name cut
 * for the table, or read from a recordset's current row.
 */
#include "platform/base/Result.h"
#include "platform/data/Recordset.h"
#include "platform/data/Session.h"
#include "store/session/SessionDatabase.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ChoiceTest = sessiontest::SessionStoreTest;

// Dosages and potencies load alike; each case runs on both tables.
struct ChoiceTable {
    const char* table;
    const char* key;
};
// Each entry pairs a table with its key column, from which every case's SQL is built.
const ChoiceTable kTables[] = {{"tblDosages", "DosageId"}, {"tblPotencies", "PotencyID"}};

// "name:order" of the list in list order, after loading the table's list.
std::vector<std::string> LoadChoices(CSessionDatabase& db, const ChoiceTable& t, HRESULT& hr) {
    std::vector<std::string> out;
    // The table name picks which of the database's two lists is loaded, and hr carries that load's
    // result back.
    if (std::string(t.table) == "tblDosages") {
        hr = db.m_pDosageList->LoadList(&db);
        for (const CDosage* d : *db.m_pDosageList)
            out.push_back(d->m_DisplayName + ":" + std::to_string(d->m_DisplayOrder));
    } else {
        hr = db.m_pPotencyList->LoadList(&db);
        for (const CPotency* p : *db.m_pPotencyList)
            out.push_back(p->m_DisplayName + ":" + std::to_string(p->m_DisplayOrder));
    }
    return out;
}

TEST_F(ChoiceTest, DisplayOrdersAreRenumberedInTheListAndTheTable) {
    using V = std::vector<std::string>;
    // In the first case, orders 5, 2, 9 sort as b, a, c and become 0, 1, 2, so the table by
    // identifier reads a:1,b:0,c:2. In the third case the lowest two orders are both 0, so
    // identifier order applies and b's 7 ends as 1.
    struct Case {
        const char* rows;   // (id, name, order) triples as VALUES
        V list;             // name:order after the load
        const char* table;  // name:order by id afterwards
    } const cases[] = {
        {"(1,'a',5),(2,'b',2),(3,'c',9)", V{"b:0", "a:1", "c:2"}, "a:1,b:0,c:2"},
        // The first two by order both 0: orders never set, identifier order.
        {"(1,'a',0),(2,'b',0),(3,'c',0)", V{"a:0", "b:1", "c:2"}, "a:0,b:1,c:2"},
        {"(3,'c',0),(1,'a',0),(2,'b',7)", V{"a:0", "b:1", "c:2"}, "a:0,b:1,c:2"},
        {"(1,'only',0)", V{"only:0"}, "only:0"},
        // Equal orders load by identifier, whatever the rows' physical order.
        {"(5,'e',1),(4,'d',1),(6,'f',0)", V{"f:0", "d:1", "e:2"}, "d:1,e:2,f:0"},
        {"(1,'n',NULL),(2,'m',1)", V{"n:0", "m:1"}, "n:0,m:1"},
        {"", V{}, ""},
    };
    // Every case runs on both tables with the same expectations.
    for (const ChoiceTable& t : kTables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.table) + " " + c.rows);
            // The table is emptied first, so a case sees only its own rows.
            Exec(std::string("DELETE FROM ") + t.table + ";");
            // The empty case inserts nothing, since a VALUES clause without rows would not parse.
            if (*c.rows)
                Exec(std::string("INSERT INTO ") + t.table + " (" + t.key + ", DisplayName, DisplayOrder) VALUES " +
                     c.rows + ";");
            HRESULT hr = E_FAIL;
            EXPECT_EQ(LoadChoices(db, t, hr), c.list);
            EXPECT_EQ(hr, S_OK);
            // The stored orders are read in identifier order, independent of the list's order.
            const std::string stored = Scalar(std::string("SELECT group_concat(DisplayName || ':' || DisplayOrder) FROM (SELECT * FROM ") +
                                              t.table + " ORDER BY " + t.key + ")");
            EXPECT_EQ(stored, c.table);
        }
    }
}

TEST_F(ChoiceTest, RenumberingIsWrittenWhollyOrNotAtAll) {
    for (const ChoiceTable& t : kTables) {
        SCOPED_TRACE(t.table);
        // The trigger aborts any update of row 3. A renumbering that wrote rows one at a time
        // would therefore leave rows 1 and 2 changed.
        Exec(std::string("INSERT INTO ") + t.table + " (" + t.key + ", DisplayName, DisplayOrder) VALUES "
             "(1,'a',4),(2,'b',5),(3,'c',6);"
             "CREATE TRIGGER refuse_" + t.table + " BEFORE UPDATE ON " + t.table + " WHEN NEW." + t.key +
             " = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        tovtest::ScriptedPrompter prompts;
        // The abort is expected to reach the user as one message box naming the refusal, answered
        // with OK.
        prompts.ExpectMessageBox(IDOK, "refused");
        HRESULT hr = E_FAIL;
        EXPECT_EQ(LoadChoices(db, t, hr), (std::vector<std::string>{"a:0", "b:1", "c:2"}))
            << "the list loads all the same";
        EXPECT_EQ(hr, S_OK);
        // 4,5,6 unchanged shows that no row kept its new order, even though the list holds 0, 1,
        // 2.
        EXPECT_EQ(Scalar(std::string("SELECT group_concat(DisplayOrder) FROM ") + t.table), "4,5,6");
    }
}

TEST_F(ChoiceTest, RenumberingJoinsTheCallersTransaction) {
    // Orders 3 and 8 become 0 and 1 on load.
    Exec("INSERT INTO tblDosages (DisplayName, DisplayOrder) VALUES ('a', 3), ('b', 8);");
    CSession session;
    ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
    ASSERT_EQ(session.StartTransaction(), S_OK);
    ASSERT_EQ(db.m_pDosageList->LoadList(&db), S_OK);
    EXPECT_EQ(db.m_pDosageList->GetTail()->m_DisplayOrder, 1);
    ASSERT_TRUE(session.InTransaction());
    // Aborting brings back 3,8, so the load's write happened inside this session's open
    // transaction rather than being committed on its own.
    ASSERT_EQ(session.Abort(), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM tblDosages"), "3,8");
}

TEST_F(ChoiceTest, DosagesAndPotenciesAreFoundAndDroppedByIdentifier) {
    // Dosage rows are identifier, name, order and description; d4 has order 0 and d9 order 1, so
    // d9 is at index 1.
    Exec("INSERT INTO tblDosages VALUES (4, 'd4', 0, 'four'), (9, 'd9', 1, NULL);"
         "INSERT INTO tblPotencies VALUES (2, 'C30', 0, 'thirty');");
    ASSERT_EQ(db.m_pDosageList->LoadList(&db), S_OK);
    ASSERT_EQ(db.m_pPotencyList->LoadList(&db), S_OK);
    const CDosage* four = db.m_pDosageList->GetItemFromId(4);
    const CDosage* nine = db.m_pDosageList->GetItemFromId(9);
    const CPotency* c30 = db.m_pPotencyList->GetItemFromId(2);
    ASSERT_TRUE(four && nine && c30);
    EXPECT_EQ(four->m_Description, "four");
    EXPECT_EQ(nine->m_Description, "");
    EXPECT_EQ(c30->m_DisplayName, "C30");
    // Index 1 is d9, the second by order; 2 and -1 both lie outside the two-item list.
    EXPECT_EQ(db.m_pDosageList->GetAt(db.m_pDosageList->FindIndex(1))->m_DosageId, 9);
    EXPECT_EQ(db.m_pDosageList->FindIndex(2), nullptr);
    EXPECT_EQ(db.m_pDosageList->FindIndex(-1), nullptr);
    // 77 is not listed, so this drop changes nothing.
    db.m_pDosageList->DeleteDosage(4);
    db.m_pDosageList->DeleteDosage(77);
    db.m_pPotencyList->DeletePotency(2);
    EXPECT_EQ(db.m_pDosageList->GetCount(), 1);
    EXPECT_TRUE(db.m_pPotencyList->IsEmpty());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblDosages"), "2") << "the list only";
}

TEST_F(ChoiceTest, FiltersKeepTheirStoredOrdersAndLoadUnticked) {
    // Rows are identifier, name, order, description and BuiltIn. Coffee and Sugar share order 1
    // and keep identifier order ahead of Metal's 2.
    Exec("INSERT INTO tblMitigatingFilters VALUES (1, 'Metal', 2, 'no metal', 1), (2, 'Coffee', 1, NULL, 0), "
         "(3, 'Sugar', 1, 'x', -1);");
    CFilterList& filters = *db.m_pFilterList;
    ASSERT_EQ(filters.LoadList(&db), S_OK);
    std::vector<std::string> got;
    for (const CTestFilter* f : filters)
        got.push_back(f->m_DisplayName + ":" + std::to_string(f->m_DisplayOrder) + ":" + std::to_string(f->m_BuiltIn) +
                      ":" + std::to_string(f->m_bActive) + ":" + f->m_Description);
    // Each entry reads name:order:BuiltIn:active:description. Every filter loads with active 0,
    // whatever BuiltIn holds, and a NULL description loads empty.
    EXPECT_EQ(got, (std::vector<std::string>{"Coffee:1:0:0:", "Sugar:1:-1:0:x", "Metal:2:1:0:no metal"}));
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM tblMitigatingFilters"), "2,1,1") << "not renumbered";

    // DeleteFilter answers 1 for a listed filter and 0 otherwise, and it only drops from the list.
    EXPECT_EQ(filters.DeleteFilter(99), 0);
    EXPECT_EQ(filters.DeleteFilter(2), 1);
    EXPECT_EQ(filters.GetCount(), 2);

    // A null database fails, yet the list is cleared first.
    EXPECT_EQ(filters.LoadList(nullptr), E_FAIL);
    EXPECT_TRUE(filters.IsEmpty());
}

TEST_F(ChoiceTest, AddNewFilterStoresTheCutNameAndKeepsTheFullOne) {
    // The name is 70 characters, 20 more than the column's 50.
    const std::string name(70, 'n');
    CTestFilter* filter = db.m_pFilterList->AddNewFilter(&db, name.c_str(), 4);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->m_DisplayName, name);
    EXPECT_EQ(filter->m_DisplayOrder, 4);
    EXPECT_EQ(filter->m_bActive, 0);
    EXPECT_EQ(std::to_string(filter->m_FilterID), Scalar("SELECT FilterID FROM tblMitigatingFilters"));
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblMitigatingFilters"), std::string(50, 'n'));
    // Description stays NULL, BuiltIn is 0 and the given order 4 is stored unchanged.
    EXPECT_EQ(Scalar("SELECT (Description IS NULL) || ':' || BuiltIn || ':' || DisplayOrder FROM tblMitigatingFilters"),
              "1:0:4");
    EXPECT_EQ(db.m_pFilterList->GetTail(), filter);
    EXPECT_EQ(db.m_pFilterList->AddNewFilter(nullptr, "x", 0), nullptr);
}

TEST_F(ChoiceTest, AFilterComesFromTheCurrentRowOfARecordset) {
    Exec("INSERT INTO tblMitigatingFilters VALUES (5, 'Noise', 3, 'loud', -1), (0, 'Zero', 1, '', 0);");
    CSession session;
    C_Recordset recordset;
    ASSERT_EQ(session.Open(db.m_dataSource), S_OK);
    // The columns are named in an order unlike the table's. Rows come highest identifier first, so
    // Noise (5) is the current row.
    ASSERT_EQ(recordset.Open(session, "SELECT BuiltIn, Description, DisplayName, DisplayOrder, FilterID "
                                      "FROM tblMitigatingFilters ORDER BY FilterID DESC"),
              S_OK);
    CTestFilter* filter = db.LoadNewFilterFromRecordset(&recordset);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->m_FilterID, 5);
    EXPECT_EQ(filter->m_DisplayName, "Noise");
    EXPECT_EQ(filter->m_DisplayOrder, 3);
    EXPECT_EQ(filter->m_Description, "loud");
    EXPECT_EQ(filter->m_BuiltIn, -1);
    EXPECT_EQ(filter->m_bActive, 0);
    EXPECT_EQ(db.m_pFilterList->GetTail(), filter);

    ASSERT_EQ(recordset.MoveNext(), S_OK);
    // A current row whose FilterID is 0 yields no filter and appends nothing.
    EXPECT_EQ(db.LoadNewFilterFromRecordset(&recordset), nullptr) << "FilterID 0";
    EXPECT_EQ(db.LoadNewFilterFromRecordset(nullptr), nullptr);

    // A recordset without the filter's fields.
    ASSERT_EQ(recordset.Open(session, "SELECT FilterID FROM tblMitigatingFilters"), S_OK);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    EXPECT_EQ(db.LoadNewFilterFromRecordset(&recordset), nullptr);
    EXPECT_EQ(db.m_pFilterList->GetCount(), 1);
    recordset.Close();
}

}  // namespace
