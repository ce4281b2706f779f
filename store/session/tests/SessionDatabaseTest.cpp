/*
 * Checks how the session database opens a file and how it handles clients, using a file each test
 * builds for itself. Opening loads the tester, client, filter, dosage, potency and hold-tray
 * lists. Over-long texts written by another tool come back cut to their column widths. A database
 * of another kind is refused, and the user is asked for a different file. Adding a client stores a
 * copy and reloads the sorted list. Each test writes its rows with the fixture's builders, drives
 * a CSessionDatabase, and checks both the loaded lists and the file through Scalar and Exec.
 */
#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TestSession.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using sessiontest::SessionTest;

// An empty subclass that gives these tests their own suite name while sharing SessionTest's
// database path and SQL helpers.
class SessionDatabaseTest : public SessionTest {};

// Dosage, potency and hold-tray rows go in with display orders 4, 5 and 6, yet the test expects 0
// both in the loaded lists and in the file, while the filter keeps its 3.
TEST_F(SessionDatabaseTest, OpeningLoadsEveryListAndAnswersTheHoldTrayLoad) {
    sessiontest::MakeSessionDatabase(
        DbPath(),
        "INSERT INTO tblTesters (FirstName, LastName) VALUES ('T', 'Tester');"
        "INSERT INTO tblPatients (FirstName, LastName) VALUES ('C', 'Client');"
        "INSERT INTO tblMitigatingFilters (DisplayName, DisplayOrder) VALUES ('F', 3);"
        "INSERT INTO tblDosages (DisplayName, DisplayOrder) VALUES ('D', 4);"
        "INSERT INTO tblPotencies (DisplayName, DisplayOrder) VALUES ('P', 5);"
        "INSERT INTO tblHoldTrays (DisplayName, DisplayOrder) VALUES ('H', 6);");
    CSessionDatabase db;
    EXPECT_EQ(db.NewDatabase(), 0);
    // An empty path is expected to land on the test's session.mdb. The assertion stops here on
    // failure because every later check reads the loaded lists.
    ASSERT_EQ(db.OpenDatabase(""), S_OK);
    EXPECT_EQ(db.m_strPath, DbPath());
    EXPECT_EQ(db.m_pTesterList->GetHead()->m_LastName, "Tester");
    EXPECT_EQ(db.m_pClientList->GetHead()->m_LastName, "Client");
    EXPECT_EQ(db.m_pFilterList->GetHead()->m_DisplayOrder, 3);
    EXPECT_EQ(db.m_pDosageList->GetHead()->m_DisplayOrder, 0);
    EXPECT_EQ(db.m_pPotencyList->GetHead()->m_DisplayOrder, 0);
    EXPECT_EQ(db.m_pHoldTrayList->GetHead()->m_DisplayName, "H");
    // The group_concat over the three tables reads the stored display orders, so the reset to 0 is
    // checked in the file and not only in the loaded copies.
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM (SELECT DisplayOrder FROM tblDosages UNION ALL "
                     "SELECT DisplayOrder FROM tblPotencies UNION ALL SELECT DisplayOrder FROM tblHoldTrays)"),
              "0,0,0");
    EXPECT_FALSE(std::filesystem::exists(DbPath() + ".backup")) << "a current file is not upgraded";

    // A hold-tray load that fails is the open's result; the open itself stands.
    db.CloseDatabase(false);
    // Exec works on the file through its own connection, and only after CloseDatabase. With
    // tblHoldTrays dropped, the reopen is expected to fail on that list alone.
    Exec("DROP TABLE tblHoldTrays;");
    tovtest::ScriptedPrompter prompts;
    // The box is matched by the fragment "tblHoldTrays" and is answered IDOK.
    prompts.ExpectMessageBox(IDOK, "tblHoldTrays");
    EXPECT_EQ(db.OpenDatabase(DbPath()), DB_E_NOTABLE);
    EXPECT_TRUE(db.IsOpen());
    // A client count of 1 shows that the lists loaded before the hold trays kept their rows.
    EXPECT_EQ(db.m_pClientList->GetCount(), 1);
}

// Another tool writes texts longer than the program's columns, for example 40 characters into a
// 30-wide FirstName. Each loaded field must equal the first width characters of the same
// MixedText, so the cut counts characters, not bytes.
TEST_F(SessionDatabaseTest, OverLongTextsOfAnotherToolLoadCutToTheirColumnWidths) {
    using tovtest::MixedText;
    // Wraps MixedText in single quotes to make an SQL string literal with the given number of
    // characters.
    const auto text = [](std::size_t chars) { return "'" + MixedText(chars) + "'"; };
    sessiontest::MakeSessionDatabase(DbPath());
    // The widest texts are the session Notes, at 65540 characters against a width of 65534, and
    // the hold-tray Description, at 1100 against 1023. The trace's PointString is set to 60
    // characters by an UPDATE after TraceRowSql has inserted the row.
    tovtest::ExecAsAnotherTool(
        DbPath(),
        "INSERT INTO tblPatients (PatientID, FirstName, LastName, Address, EmailAddress) VALUES (1, " + text(40) +
            ", " + text(60) + ", " + text(300) + ", " + text(60) + ");"
            "INSERT INTO tblTesters (TesterID, LastName, Extension) VALUES (1, " + text(60) + ", " + text(40) + ");"
            "INSERT INTO tblMitigatingFilters (FilterID, DisplayName, Description) VALUES (1, " + text(60) + ", " +
            text(300) + ");"
            "INSERT INTO tblPotencies (PotencyID, DisplayName, Description) VALUES (1, " + text(60) + ", " +
            text(300) + ");"
            "INSERT INTO tblHoldTrays (TrayID, DisplayName, Description) VALUES (1, " + text(60) + ", " +
            text(1100) + ");"
            "INSERT INTO tblTrayItems (TrayItemID, TrayID, ItemName, SessionID) VALUES (1, 1, " + text(60) + ", 1);"
            "INSERT INTO tblSessions (SessionID, PatientID, Notes) VALUES (1, 1, " + text(65540) + ");" +
            sessiontest::TraceRowSql(1, 1, 0, 0, 0, "4", sessiontest::BlockLiteral({7}), text(300)) +
            "UPDATE tblTraces SET PointString = " + text(60) + ";");

    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);
    CHoldTrayItemList trayItems;
    // The tray items, sessions and traces are loaded by hand with the ids the inserted rows use;
    // the checks below read them alongside the lists the open filled.
    trayItems.LoadList(&db, 1, 1);
    CTestSessionList sessions;
    ASSERT_EQ(sessions.LoadList(&db, 1), S_OK);
    CTraceList traces;
    ASSERT_EQ(traces.LoadList(&db, 1, 0, false), S_OK);
    // A single check covers all three lists, so the table below never takes the head of an empty
    // list.
    ASSERT_FALSE(trayItems.IsEmpty() || sessions.IsEmpty() || traces.IsEmpty());
    CClient* client = db.m_pClientList->GetHead();
    // Each case holds a reference to a loaded string and the width it must be cut to. The lists
    // outlive the loop, so the references stay valid.
    struct Case { const char* what; const std::string& loaded; std::size_t width; } const cases[] = {
        {"client FirstName", client->m_FirstName, 30},
        {"client LastName", client->m_LastName, 50},
        {"client Address", client->m_Address, 255},
        {"client EmailAddress", client->m_EmailAddress, 50},
        {"tester LastName", db.m_pTesterList->GetHead()->m_LastName, 50},
        {"tester Extension", db.m_pTesterList->GetHead()->m_Extension, 30},
        {"filter DisplayName", db.m_pFilterList->GetHead()->m_DisplayName, 50},
        {"filter Description", db.m_pFilterList->GetHead()->m_Description, 255},
        {"potency DisplayName", db.m_pPotencyList->GetHead()->m_DisplayName, 50},
        {"potency Description", db.m_pPotencyList->GetHead()->m_Description, 255},
        {"hold tray DisplayName", db.m_pHoldTrayList->GetHead()->m_DisplayName, 50},
        {"hold tray Description", db.m_pHoldTrayList->GetHead()->m_Description, 1023},
        {"tray item ItemName", trayItems.GetHead()->m_ItemName, 50},
        {"session Notes", sessions.GetHead()->m_Notes, 65534},
        {"trace ItemString", traces.GetHead()->m_ItemString, 255},
        {"trace PointString", traces.GetHead()->m_PointString, 50},
    };
    // Comparing against MixedText(width) catches a cut made at a byte count instead of a character
    // count. The message prints the byte size for diagnosis.
    for (const Case& c : cases)
        EXPECT_TRUE(c.loaded == MixedText(c.width))
            << c.what << ": its first " << c.width << " characters, not " << c.loaded.size() << " bytes";

    // Saved unchanged, the client keeps the names it loaded.
    const std::string first = client->m_FirstName, last = client->m_LastName;
    // The names were copied into first and last before the call, so the file comparison uses the
    // values as loaded even if the client record changes during the update.
    ASSERT_EQ(db.m_pClientList->UpdateClient(&db, 1, first.c_str(), last.c_str(), client->m_Sex, client->m_Birthdate), 1);
    EXPECT_EQ(Scalar("SELECT FirstName || '|' || LastName FROM tblPatients"), first + "|" + last);
    trayItems.ClearList();   // the tray-item list deletes its items only when cleared
}

// A protocol database is refused with an error box, followed by an OK box asking for another file,
// then a file dialog. Cancelling gives DB_E_SCHEMAVIOLATION with nothing open. Picking DbPath()
// opens that file instead.
TEST_F(SessionDatabaseTest, AnotherKindOfDatabaseIsRefusedAndAnotherFileAskedFor) {
    sessiontest::MakeSessionDatabase(DbPath(), "INSERT INTO tblTesters (LastName) VALUES ('Here');");
    const std::string protocol = AppFile("protocol.mdb");
    tovtest::MakeDatabase(protocol, tovtest::DatabaseKind::Protocol);

    CSessionDatabase db;
    {
        tovtest::ScriptedPrompter prompts;
        // The three prompts must come in this order. The file dialog is answered with kCancel.
        prompts.ExpectMessageBox(IDOK, "I was unable to open the Sessions table in the requested session database file.")
            .ExpectMessageBox(IDOK, "Please open a new Tovric session database file in the following dialog.")
            .ExpectOpenFile(tovtest::kCancel);
        EXPECT_EQ(db.OpenDatabase(protocol), DB_E_SCHEMAVIOLATION);
        const auto shown = prompts.Shown();
        // Exactly three prompts were shown, so nothing more appeared after the cancel.
        ASSERT_EQ(shown.size(), 3u);
        // The first box must carry the error icon, and the second must offer only an OK button.
        EXPECT_EQ(shown[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(shown[1].Buttons(), static_cast<UINT>(MB_OK));
        EXPECT_FALSE(db.IsOpen());
    }
    {
        tovtest::ScriptedPrompter prompts;
        // The same db object is reused after the failed open. This time the dialog returns
        // DbPath(), and m_strPath must switch to it.
        prompts.ExpectMessageBox(IDOK, "Sessions table").ExpectMessageBox(IDOK, "Please open").ExpectOpenFile(DbPath());
        EXPECT_EQ(db.OpenDatabase(protocol), S_OK);
        EXPECT_EQ(db.m_strPath, DbPath());
        EXPECT_EQ(db.m_pTesterList->GetHead()->m_LastName, "Here");
    }
}

// The caller's record gets the new PatientID but keeps its 40-character first name. The listed
// record is a separate object, cut to 30 characters and placed ahead of Zorro.
TEST_F(SessionDatabaseTest, AddNewClientStoresTheCallersRecordAndReloadsTheList) {
    sessiontest::MakeSessionDatabase(DbPath(), "INSERT INTO tblPatients (FirstName, LastName) VALUES ('Z', 'Zorro');");
    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(DbPath()), S_OK);

    CClient client;
    client.m_FirstName = std::string(40, 'f');
    client.m_LastName = "Adler";
    client.m_Address = "Lindenweg 5";
    client.m_PhoneNumber = "+41 31 000 00 00";
    client.m_EmailAddress = "a@example.org";
    client.m_Sex = 1;
    client.m_Birthdate = COleDateTime(1960, 7, 8, 0, 0, 0);
    client.m_Weight = 80;
    client.m_Height = 175;
    ASSERT_EQ(db.AddNewClient(&client), S_OK);
    EXPECT_NE(client.m_PatientID, 0);
    EXPECT_EQ(client.m_FirstName, std::string(40, 'f')) << "the caller's record stays as it was";

    // A count of 2 means the existing client plus exactly one new one.
    ASSERT_EQ(db.GetClientCount(), 2);
    const CClient* listed = db.m_pClientList->GetItemFromId(client.m_PatientID);
    ASSERT_NE(listed, nullptr);
    // A different pointer shows the list holds its own record read back from the file, not the
    // caller's object.
    EXPECT_NE(listed, &client);
    EXPECT_EQ(db.m_pClientList->GetHead(), listed) << "in its sorted place";
    EXPECT_EQ(listed->m_FirstName, std::string(30, 'f'));
    EXPECT_EQ(listed->m_Address, "Lindenweg 5");
    EXPECT_EQ(listed->m_PhoneNumber, "+41 31 000 00 00");
    EXPECT_EQ(listed->m_EmailAddress, "a@example.org");
    EXPECT_EQ(listed->m_Birthdate, client.m_Birthdate);
    EXPECT_EQ(listed->m_Weight, 80);
    EXPECT_EQ(listed->m_Height, 175);

    // Iterating the clients the session database's way.
    std::vector<std::string> names;
    // Each GetNextClient call hands out the id and record at pos and advances it. A null pos ends
    // the walk.
    POSITION pos = db.GetFirstClientPos();
    while (pos) {
        // id and c start at values the call must overwrite, so a call that fills nothing is
        // caught.
        long id = -1;
        CClient* c = nullptr;
        db.GetNextClient(pos, id, c);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(id, c->m_PatientID);
        names.push_back(c->m_LastName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Adler", "Zorro"}));

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    CClient refused;
    // The trigger aborts every insert into tblPatients. One box is expected, the refused record
    // keeps PatientID 0, and the list still counts 2.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblPatients BEGIN SELECT RAISE(ABORT, 'full'); END;");
    EXPECT_TRUE(FAILED(db.AddNewClient(&refused)));
    EXPECT_EQ(refused.m_PatientID, 0);
    EXPECT_EQ(db.GetClientCount(), 2);
}

}  // namespace
