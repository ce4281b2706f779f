/*
 * Tests the client and tester lists of the fixture's session database. Client tests cover
 * case-insensitive name ordering, reloads that update records in place, names cut on add, and
 * exact birth dates under a German locale. They also cover updates that change a record only after
 * the row took them, list-only drops, NULL handling and a failed load. Tester tests cover loading
 * with contact texts, adds that keep uncut names until the next load, updates, and deletes that go
 * to the row first. A tester named by stored sessions is refused in words. Message boxes are
 * scripted with ScriptedPrompter.
 */
#include "platform/base/Result.h"
#include "store/session/SessionDatabase.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Concatenates n copies of s; an n of 0 or less gives empty text. Used to build names longer than
// their columns, in one-byte and multi-byte letters.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Gives "Last,First" for each record in list order, for clients and testers alike, since both have
// the two name fields.
template <class List>
std::vector<std::string> Names(const List& list) {
    std::vector<std::string> names;
    for (const auto* record : list)
        names.push_back(record->m_LastName + "," + record->m_FirstName);
    return names;
}

class ClientTest : public sessiontest::SessionStoreTest {
protected:
    // The list is the fixture database's own, so each test works on the records db holds.
    CClientList& clients() { return *db.m_pClientList; }
};

TEST_F(ClientTest, EmptyTableLoadsAnEmptyList) {
    EXPECT_EQ(clients().LoadList(&db), S_OK);
    EXPECT_TRUE(clients().IsEmpty());
}

TEST_F(ClientTest, ClientsSortByLastThenFirstNameWithoutRegardToCase) {
    // Brown/Zoe and BROWN/zoe differ only in letter case, so their order is the order of
    // insertion. Ähnlich sorts between Adams and brown.
    Exec("INSERT INTO tblPatients (FirstName, LastName) VALUES "
         "('anna', 'smith'), ('Zoe', 'Brown'), ('adam', 'brown'), ('Bert', 'Smith'), "
         "('Édith', 'Ähnlich'), ('Carl', 'Adams'), ('zoe', 'BROWN');");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    // Equal names (letter case aside) keep the order they were added in.
    EXPECT_EQ(Names(clients()), (std::vector<std::string>{"Adams,Carl", "Ähnlich,Édith", "brown,adam", "Brown,Zoe",
                                                          "BROWN,zoe", "smith,anna", "Smith,Bert"}));
}

// Reading the list again (another program changed the clients) keeps the record
// of every client still stored, with the stored values, so a window holding it
// never reads a freed one; a client gone leaves the list, its record still readable.
TEST_F(ClientTest, ReadingTheListAgainKeepsTheRecordsOfTheClientsStillStored) {
    Exec("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Anna', 'Smith'), (2, 'Bert', 'Jones');");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    const CClient* anna = clients().GetItemFromId(1);
    const CClient* bert = clients().GetItemFromId(2);
    ASSERT_NE(anna, nullptr);
    ASSERT_NE(bert, nullptr);
    Exec("UPDATE tblPatients SET FirstName = 'Annette' WHERE PatientID = 1; DELETE FROM tblPatients WHERE PatientID = 2; "
         "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (3, 'Carl', 'Adams');");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    EXPECT_EQ(Names(clients()), (std::vector<std::string>{"Adams,Carl", "Smith,Annette"}));
    // The same pointer comes back, now holding the stored first name, so the reload updated the
    // existing record rather than replacing it.
    EXPECT_EQ(clients().GetItemFromId(1), anna);
    EXPECT_EQ(anna->m_FirstName, "Annette");
    EXPECT_EQ(clients().GetItemFromId(2), nullptr);
    EXPECT_EQ(bert->m_FirstName, "Bert");
}

TEST_F(ClientTest, AddClientCutsNamesToTheirColumnsAndKeepsWhatWasStored) {
    const COleDateTime birth(1975, 3, 14, 0, 0, 0);
    // First names are cut to 30 and last names to 50. Unlike AddTester, the returned record holds
    // the cut names.
    struct Case { std::string first, last, storedFirst, storedLast; } const cases[] = {
        {Repeat("F", 40), Repeat("L", 60), Repeat("F", 30), Repeat("L", 50)},
        // Widths count characters, not bytes.
        {Repeat("ä", 40), Repeat("ß", 60), Repeat("ä", 30), Repeat("ß", 50)},
        {"O'Brien", "D'Arcy", "O'Brien", "D'Arcy"},
    };
    for (const Case& c : cases) {
        CClient* client = clients().AddClient(&db, c.first.c_str(), c.last.c_str(), 1, birth);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->m_FirstName, c.storedFirst);
        EXPECT_EQ(client->m_LastName, c.storedLast);
        // The highest identifier is the client just added, since each case adds exactly one row.
        EXPECT_EQ(client->m_PatientID, std::stol(Scalar("SELECT max(PatientID) FROM tblPatients")));
        EXPECT_EQ(clients().GetTail(), client);
        const std::string where = " FROM tblPatients WHERE PatientID = " + std::to_string(client->m_PatientID);
        EXPECT_EQ(Scalar("SELECT FirstName" + where), c.storedFirst);
        EXPECT_EQ(Scalar("SELECT LastName" + where), c.storedLast);
        // Every other text is empty text, not NULL.
        EXPECT_EQ(Scalar("SELECT count(*)" + where + " AND Address = '' AND City = '' AND EmailAddress = '' "
                         "AND FaxNumber = '' AND Weight = 0 AND Height = 0 AND Sex = 1"),
                  "1");
        EXPECT_TRUE(client->m_Address.empty());
    }
    // There were three adds and no load, so the list holds just the added records.
    EXPECT_EQ(clients().GetCount(), 3);
}

TEST_F(ClientTest, BirthDateRoundTripsExactlyUnderAGermanLocale) {
    // The locale is switched for the test's scope, so any date written or read as text would use
    // German month names and separators.
    sessiontest::ScopedGermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale can be built on this machine";
    // A date with a time of day and a month whose German name differs ("Mär").
    const COleDateTime birth(1975, 3, 14, 13, 45, 10);
    const COleDateTime changed(1980, 12, 31, 23, 59, 59);

    CClient* client = clients().AddClient(&db, "Jürgen", "Maß", 1, birth);
    ASSERT_NE(client, nullptr);
    // "real" shows the birth date is stored as a number rather than locale-dependent text, which
    // is why m_dt can come back exactly.
    EXPECT_EQ(Scalar("SELECT typeof(Birthdate) FROM tblPatients"), "real");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    ASSERT_EQ(clients().GetCount(), 1);
    // The raw m_dt values are compared, so even the 10 seconds of time of day must survive.
    EXPECT_EQ(clients().GetHead()->m_Birthdate.m_dt, birth.m_dt);
    EXPECT_EQ(clients().GetHead()->m_Birthdate.GetStatus(), COleDateTime::valid);

    const long id = clients().GetHead()->m_PatientID;
    // The update changes sex to 2 as well as the date, and both must survive a fresh load.
    ASSERT_EQ(clients().UpdateClient(&db, id, "Jürgen", "Maß", 2, changed), 1);
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    EXPECT_EQ(clients().GetHead()->m_Birthdate.m_dt, changed.m_dt);
    EXPECT_EQ(clients().GetHead()->m_Sex, 2);
    EXPECT_EQ(Scalar("SELECT typeof(Birthdate) FROM tblPatients"), "real");
}

TEST_F(ClientTest, UpdateClientChangesTheRecordOnlyAfterTheRowTookIt) {
    CClient* client = clients().AddClient(&db, "Anna", "Smith", 1, COleDateTime(1970, 1, 1, 0, 0, 0));
    ASSERT_NE(client, nullptr);

    // A quote is stored as one quote.
    EXPECT_EQ(clients().UpdateClient(&db, client->m_PatientID, "Anna", "O'Neil", 2, COleDateTime(1971, 2, 3, 0, 0, 0)), 1);
    EXPECT_EQ(client->m_LastName, "O'Neil");
    EXPECT_EQ(Scalar("SELECT LastName FROM tblPatients"), "O'Neil");

    // The database refuses a last name too long for its column: nothing changes.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    // LastName holds 50 characters, so 51 is refused. The record keeps every old value, sex and
    // birth date included, not only the names.
    EXPECT_EQ(clients().UpdateClient(&db, client->m_PatientID, "Bea", Repeat("x", 51).c_str(), 1,
                                     COleDateTime(1990, 1, 1, 0, 0, 0)),
              0);
    EXPECT_EQ(prompts.Shown().at(0).caption, "OLE DB Error Message");
    EXPECT_EQ(client->m_FirstName, "Anna");
    EXPECT_EQ(client->m_LastName, "O'Neil");
    EXPECT_EQ(client->m_Sex, 2);
    EXPECT_EQ(client->m_Birthdate, COleDateTime(1971, 2, 3, 0, 0, 0));
    EXPECT_EQ(Scalar("SELECT FirstName FROM tblPatients"), "Anna");

    // Identifier 0 or one not listed: nothing happens.
    EXPECT_EQ(clients().UpdateClient(&db, 0, "X", "Y", 1, COleDateTime()), 0);
    EXPECT_EQ(clients().UpdateClient(&db, client->m_PatientID + 1, "X", "Y", 1, COleDateTime()), 0);
    EXPECT_EQ(Scalar("SELECT FirstName || LastName FROM tblPatients"), "AnnaO'Neil");
}

TEST_F(ClientTest, FindingAndDroppingClients) {
    // The two last names are equal ignoring case, so A stays first, as it was added first.
    Exec("INSERT INTO tblPatients (FirstName, LastName) VALUES ('A', 'Smith'), ('B', 'smith');");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    // The lookup is exact: each spelling finds its own client, and the all-caps one finds none.
    EXPECT_EQ(clients().GetItemFromName("Smith")->m_FirstName, "A");
    EXPECT_EQ(clients().GetItemFromName("smith")->m_FirstName, "B");
    EXPECT_EQ(clients().GetItemFromName("SMITH"), nullptr);

    const long first = clients().GetHead()->m_PatientID;
    // An unlisted identifier returns 0 and leaves the count unchanged.
    EXPECT_EQ(clients().DeleteClient(first + 100), 0);
    EXPECT_EQ(clients().GetCount(), 2);
    EXPECT_EQ(clients().DeleteClient(first), 1);
    EXPECT_EQ(clients().GetCount(), 1);
    EXPECT_EQ(clients().GetItemFromId(first), nullptr);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblPatients"), "2") << "the list only";
}

TEST_F(ClientTest, NullTextsLoadEmptyAndNumbersAsStored) {
    // The values follow the table's columns: identifier, first and last name, address, city, state
    // or province, postal code, country, phone, fax, e-mail, sex, birth date, weight, height.
    Exec("INSERT INTO tblPatients VALUES (7, NULL, 'Doe', '1 Main St', 'Bern', 'BE', '3000', 'CH', '031', "
         "NULL, 'j@d.ch', 2, 27000.5, 70, 180);");
    ASSERT_EQ(clients().LoadList(&db), S_OK);
    const CClient* c = clients().GetHead();
    EXPECT_EQ(c->m_PatientID, 7);
    EXPECT_EQ(c->m_FirstName, "");
    EXPECT_EQ(c->m_Address, "1 Main St");
    EXPECT_EQ(c->m_City, "Bern");
    EXPECT_EQ(c->m_StateOrProvince, "BE");
    EXPECT_EQ(c->m_PostalCode, "3000");
    EXPECT_EQ(c->m_Country, "CH");
    EXPECT_EQ(c->m_PhoneNumber, "031");
    EXPECT_EQ(c->m_FaxNumber, "");
    EXPECT_EQ(c->m_EmailAddress, "j@d.ch");
    EXPECT_EQ(c->m_Sex, 2);
    // The stored real becomes the date's m_dt unchanged.
    EXPECT_EQ(c->m_Birthdate.m_dt, 27000.5);
    EXPECT_EQ(c->m_Weight, 70);
    EXPECT_EQ(c->m_Height, 180);
}

TEST_F(ClientTest, AFailedLoadIsShownAndReturned) {
    // Without the table the load statement fails, and the message shown names tblPatients.
    Exec("DROP TABLE tblPatients;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "tblPatients");
    // The database's own failure code is returned, and the list was cleared before the failure.
    EXPECT_EQ(clients().LoadList(&db), DB_E_NOTABLE);
    EXPECT_TRUE(clients().IsEmpty());
}

// This class derives from ClientTest only to reuse the fixture and its helpers.
class TesterTest : public ClientTest {
protected:
    CTesterList& testers() { return *db.m_pTesterList; }
};

TEST_F(TesterTest, TestersLoadByLastThenFirstNameWithTheirContactTexts) {
    // Eva fills all nine columns, Title and BillingRate included, though the record keeps neither.
    // meier and Meier are equal ignoring case, so the first names order Al before Bob.
    Exec("INSERT INTO tblTesters VALUES (1, 'Eva', 'Zeller', 'Dr', '12', '031 1', '031 2', 'e@z.ch', 150000);"
         "INSERT INTO tblTesters (FirstName, LastName) VALUES ('Bob', 'meier'), ('Al', 'Meier');");
    ASSERT_EQ(testers().LoadList(&db), S_OK);
    EXPECT_EQ(Names(testers()), (std::vector<std::string>{"Meier,Al", "meier,Bob", "Zeller,Eva"}));
    const CTester* eva = testers().GetItemFromId(1);
    ASSERT_NE(eva, nullptr);
    EXPECT_EQ(eva->m_Extension, "12");
    EXPECT_EQ(eva->m_WorkPhone, "031 1");
    EXPECT_EQ(eva->m_HomePhone, "031 2");
    EXPECT_EQ(eva->m_EmailAddress, "e@z.ch");
    // The last name only, exactly; the first of equal ones in list order.
    Exec("INSERT INTO tblTesters (FirstName, LastName) VALUES ('Cy', 'Meier');");
    ASSERT_EQ(testers().LoadList(&db), S_OK);
    EXPECT_EQ(testers().GetItemFromName("Meier")->m_FirstName, "Al");
    EXPECT_EQ(testers().GetItemFromName("MEIER"), nullptr);
}

TEST_F(TesterTest, AddTesterStoresCutNamesWhileTheRecordKeepsThemUntilTheNextLoad) {
    // The last name is 60 characters, against LastName's 50.
    const std::string last = Repeat("L", 60);
    CTester* tester = testers().AddTester(&db, "Ann", last.c_str());
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->m_LastName, last);
    EXPECT_EQ(tester->m_TesterID, std::stol(Scalar("SELECT TesterID FROM tblTesters")));
    EXPECT_EQ(Scalar("SELECT LastName FROM tblTesters"), Repeat("L", 50));
    // Title, EmailAddress and BillingRate were written as empty text and 0, not NULL.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters WHERE Title = '' AND EmailAddress = '' AND BillingRate = 0"), "1");
    ASSERT_EQ(testers().LoadList(&db), S_OK);
    // The reload replaces the record with the stored, cut name.
    EXPECT_EQ(testers().GetHead()->m_LastName, Repeat("L", 50));
}

TEST_F(TesterTest, UpdateTesterChangesTheRecordOnlyAfterTheRowTookIt) {
    CTester* tester = testers().AddTester(&db, "Ann", "Lee");
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(testers().UpdateTester(&db, tester->m_TesterID, "D'Ann", "Lee"), 1);
    EXPECT_EQ(tester->m_FirstName, "D'Ann");
    EXPECT_EQ(Scalar("SELECT FirstName FROM tblTesters"), "D'Ann");

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    // A 51-character first name is refused by its column and shown, and the record keeps D'Ann.
    EXPECT_EQ(testers().UpdateTester(&db, tester->m_TesterID, Repeat("x", 51).c_str(), "Lee"), 0);
    EXPECT_EQ(tester->m_FirstName, "D'Ann");
    // Identifier 0 returns 0 before any database call.
    EXPECT_EQ(testers().UpdateTester(&db, 0, "x", "y"), 0);
}

TEST_F(TesterTest, DeleteTesterDeletesTheRowFirstAndThenTheListedTester) {
    Exec("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'A', 'X'), (2, 'B', 'Y');");
    ASSERT_EQ(testers().LoadList(&db), S_OK);
    // Tester 3 is inserted after the load, so it is stored but not listed.
    Exec("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (3, 'C', 'Z');");

    EXPECT_EQ(testers().DeleteTester(&db, 3), S_OK) << "not listed, still deleted";
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters WHERE TesterID = 3"), "0");
    EXPECT_EQ(testers().GetCount(), 2);

    EXPECT_EQ(testers().DeleteTester(&db, 1), S_OK);
    EXPECT_EQ(testers().GetItemFromId(1), nullptr);
    EXPECT_EQ(Scalar("SELECT group_concat(TesterID) FROM tblTesters"), "2");

    // A delete the database refuses leaves the list as it was.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON tblTesters BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "kept");
    EXPECT_TRUE(FAILED(testers().DeleteTester(&db, 2)));
    EXPECT_NE(testers().GetItemFromId(2), nullptr);
    // Without a database nothing is attempted and the listed tester stays.
    EXPECT_EQ(testers().DeleteTester(nullptr, 2), E_FAIL);
}

// A tester stored sessions name is not deleted: the user is told in words, and the
// row and the listed tester stay.
TEST_F(TesterTest, ATesterStoredSessionsNameIsRefusedInWordsAndStays) {
    // Two sessions name tester 1, so the refusal counts them in its text.
    Exec("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Ann', 'Lee');"
         "INSERT INTO tblSessions (SessionID, PatientID, TesterID) VALUES (10, 0, 1), (11, 0, 1);");
    ASSERT_EQ(testers().LoadList(&db), S_OK);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The tester 'Ann Lee' cannot be deleted: 2 stored sessions were held by them.");
    EXPECT_EQ(testers().DeleteTester(&db, 1), S_FALSE);
    // Pending 0 confirms that the scripted refusal was actually shown.
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTesters WHERE TesterID = 1"), "1");
    EXPECT_NE(testers().GetItemFromId(1), nullptr);
}

}  // namespace
