/*
 * Tests the hold trays of a session database and the items each tray holds for a session. Covered
 * are loading the tray list in order and renumbered, adding, deleting and renaming trays, keeping
 * and deleting tray rows, and reading tray items with their display strings. Each test seeds
 * tables with the fixture's Exec, works through the database's own tray list or a local list, and
 * then checks both the list in memory and the stored rows through Scalar. TrayItemTest seeds
 * potencies, dosages and five tray items in SetUp, and every later test relies on those rows. A
 * ScriptedPrompter declares each message box a step must show.
 */
#include "platform/base/Result.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "store/session/SessionDatabase.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HoldTrayTest : public sessiontest::SessionStoreTest {
protected:
    // Returns the database's own tray list by reference, so every LoadList or AddNewHoldTray
    // through it changes what the database holds.
    CHoldTrayList& trays() { return *db.m_pHoldTrayList; }
    // "name:order" in list order.
    std::vector<std::string> Trays() {
        // Formatting name and order together lets one comparison check both the sort and the
        // renumbered DisplayOrder.
        std::vector<std::string> out;
        for (const CHoldTray* t : trays())
            out.push_back(t->m_DisplayName + ":" + std::to_string(t->m_DisplayOrder));
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(HoldTrayTest, TraysLoadByOrderThenNameAndTheTableIsRenumbered) {
    // Columns, as the assertions read them, are TrayID, DisplayName, DisplayOrder, Description,
    // IsVisible and IsBuiltIn. Trays 1, 2 and 4 share order 3, Mango has 7, and tray 5 is marked
    // deleted, so Apple, apple, Zinc and Mango are expected as orders 0 to 3.
    Exec("INSERT INTO tblHoldTrays VALUES (1, 'Zinc', 3, 'z', NULL, 1), (2, 'Apple', 3, NULL, 1, 0), "
         "(3, 'Mango', 7, '', -1, 0), (4, 'apple', 3, NULL, 1, 0), (5, 'Deleted', 0, NULL, 1, 0);"
         "INSERT INTO tblDeletedTrays VALUES (5);");
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    // Equal orders by name, letter case ignored; equal names in the order added. A
    // tray deleted in the preferences is not offered and keeps its row as it is.
    EXPECT_EQ(Trays(), (V{"Apple:0", "apple:1", "Zinc:2", "Mango:3"}));
    // Rows 1 to 4 take the new orders 2, 0, 3 and 1; row 5 keeps its 0 because it was never
    // loaded.
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || DisplayOrder) FROM tblHoldTrays"), "1:2,2:0,3:3,4:1,5:0");
    const CHoldTray* zinc = trays().GetItemFromId(1);
    EXPECT_EQ(zinc->m_Description, "z");
    // A NULL IsVisible loads as 1.
    EXPECT_EQ(zinc->m_IsVisible, 1) << "NULL is the column's default";
    EXPECT_EQ(zinc->m_IsBuiltIn, 1);
    // The stored -1 comes back as -1, not as a positive value.
    EXPECT_EQ(trays().GetItemFromId(3)->m_IsVisible, -1) << "sign-extended";
    // Loading the tray list loads no tray items.
    EXPECT_TRUE(zinc->m_Items.IsEmpty());

    // A renumbering the database refuses is not kept at all; the list loads anyway.
    Exec("UPDATE tblHoldTrays SET DisplayOrder = DisplayOrder + 10;"
         "CREATE TRIGGER refuse BEFORE UPDATE ON tblHoldTrays WHEN NEW.TrayID = 3 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The trigger makes the renumbering fail at tray 3, and the step must show a message box
    // naming the error.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "refused");
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    EXPECT_EQ(Trays(), (V{"Apple:0", "apple:1", "Zinc:2", "Mango:3"}));
    // Every row still has its order plus 10, rows 1 and 2 included, which shows the renumbering is
    // written all or nothing while the list in memory is still numbered 0 to 3.
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM tblHoldTrays"), "12,10,13,11,10");
}

TEST_F(HoldTrayTest, AddingATrayShiftsTheOrdersAboveItInTheListOnly) {
    // Three trays numbered 0 to 2, so that positions and orders match before any adds.
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'a', 0), (2, 'b', 1), (3, 'c', 2);");
    ASSERT_EQ(trays().LoadList(&db), S_OK);

    // At the end: appended, nothing else moves.
    CHoldTray* d = trays().AddNewHoldTray(&db, "d", 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Trays(), (V{"a:0", "b:1", "c:2", "d:3"}));
    // The new tray's id is the highest TrayID in the table.
    EXPECT_EQ(std::to_string(d->m_TrayID), Scalar("SELECT max(TrayID) FROM tblHoldTrays"));
    EXPECT_EQ(d->m_IsVisible, 1);
    EXPECT_EQ(d->m_IsBuiltIn, 0);
    // The row's order 3, IsVisible 1, IsBuiltIn 0 and a NULL Description concatenate to "3101".
    EXPECT_EQ(Scalar("SELECT DisplayOrder || IsVisible || IsBuiltIn || (Description IS NULL) FROM tblHoldTrays "
                     "WHERE DisplayName = 'd'"),
              "3101");

    // In the middle: placed at its position; the tray that had the order keeps it.
    const std::string name(60, 'm');
    // A 60-character name at position 1: in the list, b keeps order 1 while c and d move up one,
    // to 3 and 4.
    CHoldTray* m = trays().AddNewHoldTray(&db, name.c_str(), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Trays(), (V{"a:0", name + ":1", "b:1", "c:3", "d:4"}));
    // The stored name is cut to 50 characters while the list keeps all 60.
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblHoldTrays WHERE TrayID = " + std::to_string(m->m_TrayID)),
              std::string(50, 'm'));
    // The stored orders of a to d are unchanged, and only the new row holds 1.
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM tblHoldTrays"), "0,1,2,3,1");

    // Beyond the end or before the start: appended.
    ASSERT_NE(trays().AddNewHoldTray(&db, "z", 99), nullptr);
    EXPECT_EQ(trays().GetTail()->m_DisplayName, "z");
    // Without a database no tray is added and the result is null.
    EXPECT_EQ(trays().AddNewHoldTray(nullptr, "x", 0), nullptr);
}

TEST_F(HoldTrayTest, DeletingATrayMovesTheOnesAboveDown) {
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'a', 0), (2, 'b', 1), (3, 'c', 2);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES (2, 'x', 5, 1);");
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    ASSERT_EQ(trays().GetItemFromId(2)->m_Items.LoadList(&db, 1, 2), 1);
    // An id that is not in the list deletes nothing and returns 0.
    EXPECT_EQ(trays().DeleteHoldTray(9), 0);
    EXPECT_EQ(trays().DeleteHoldTray(2), 1);
    // Tray c moves from order 2 down to 1 in the list.
    EXPECT_EQ(Trays(), (V{"a:0", "c:1"}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblHoldTrays"), "3") << "the list only";
}

TEST_F(HoldTrayTest, RenameTrayChangesTheNameOnlyAfterTheRowTookIt) {
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'a', 0);");
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    CHoldTray* tray = trays().GetHead();
    // The apostrophe reaches the row unchanged.
    EXPECT_EQ(tray->RenameTray(&db, "Liver's"), 1);
    EXPECT_EQ(tray->m_DisplayName, "Liver's");
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblHoldTrays"), "Liver's");

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    // A 51-character name is refused with a message box and the name in memory stays as it was,
    // whereas AddNewHoldTray cuts a long name to 50.
    EXPECT_EQ(tray->RenameTray(&db, std::string(51, 'x').c_str()), 0);
    EXPECT_EQ(tray->m_DisplayName, "Liver's");
}

// A tray goes through the one delete: with the deleted mark another program left
// on its row when no stored item names it; while one does, its row stays, marked.
TEST_F(HoldTrayTest, ATrayGoesWithItsDeletedMarkAndStaysMarkedWhileAStoredItemNamesIt) {
    // Tray 9 is already marked deleted, tray 8 holds an item of stored session 500, and tray 7
    // holds nothing.
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (7, 'seven', 0), (8, 'eight', 1), "
         "(9, 'nine', 2);"
         "INSERT INTO tblDeletedTrays VALUES (9);"
         "INSERT INTO tblPatients (PatientID) VALUES (1);"
         "INSERT INTO tblSessions (SessionID, PatientID) VALUES (500, 1);"
         "INSERT INTO tblTrayItems (TrayItemID, TrayID, ItemName, SessionID) VALUES (1, 8, 'Arnica', 500);");
    // Rows 9 and 7 go, and the mark of 9 with its row; row 8 stays and gains a mark.
    EXPECT_EQ(DeleteTrayRow(&db, 9), S_OK);
    EXPECT_EQ(DeleteTrayRow(&db, 8), S_OK);
    EXPECT_EQ(DeleteTrayRow(&db, 7), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblHoldTrays"), "8");
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblDeletedTrays"), "8");
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTrayItems"), "1");
    // No row is left pointing at a parent row that is gone.
    EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
}

class TrayItemTest : public HoldTrayTest {
protected:
    void SetUp() override {
        HoldTrayTest::SetUp();
        // Columns, as the assertions read them, are TrayItemID, TrayID, ItemName, ItemID,
        // PotencyID, FilterID, DosageID and SessionID. Row 9 has a NULL name and potency and
        // dosage 9, which no table holds.
        Exec("INSERT INTO tblPotencies VALUES (1, 'C30', 0, NULL), (2, 'D6', 1, NULL);"
             "INSERT INTO tblDosages VALUES (1, '3x', 0, NULL);"
             // Every column differs, so a column read from the wrong place shows.
             "INSERT INTO tblTrayItems VALUES (10, 7, 'Arnica', 101, 1, 31, 1, 500);"
             "INSERT INTO tblTrayItems VALUES (11, 7, 'Belladonna', 102, 2, 0, 0, 500);"
             "INSERT INTO tblTrayItems VALUES (12, 8, 'Other tray', 103, 0, 0, 0, 500);"
             "INSERT INTO tblTrayItems VALUES (13, 7, 'Other session', 104, 0, 0, 0, 501);"
             "INSERT INTO tblTrayItems VALUES (9, 7, NULL, 105, 9, 0, 9, 500);");
        // The potency and dosage lists are loaded so that display strings can name potencies and
        // dosages.
        ASSERT_EQ(db.m_pPotencyList->LoadList(&db), S_OK);
        ASSERT_EQ(db.m_pDosageList->LoadList(&db), S_OK);
    }
};

TEST_F(TrayItemTest, ItemsOfOneSessionAndTrayLoadWithEveryColumnInPlace) {
    CHoldTrayItemList items;
    // Only rows of session 500 and tray 7 load, in TrayItemID order: 9, 10 and 11, while 12 (tray
    // 8) and 13 (session 501) are left out.
    ASSERT_EQ(items.LoadList(&db, 500, 7), 1);
    std::vector<long> ids;
    for (const CHoldTrayItem* i : items)
        ids.push_back(i->m_TrayItemID);
    EXPECT_EQ(ids, (std::vector<long>{9, 10, 11}));
    // The lookup is by ItemID, so 101 finds the row whose TrayItemID is 10.
    const CHoldTrayItem* arnica = items.GetTrayItemFromIID(101);
    ASSERT_NE(arnica, nullptr);
    EXPECT_EQ(arnica->m_TrayItemID, 10);
    EXPECT_EQ(arnica->m_TrayID, 7);
    EXPECT_EQ(arnica->m_ItemName, "Arnica");
    EXPECT_EQ(arnica->m_PotencyID, 1);
    EXPECT_EQ(arnica->m_FilterID, 31);
    EXPECT_EQ(arnica->m_DosageID, 1);
    EXPECT_EQ(arnica->m_SessionID, 500);
    // A NULL ItemName loads as an empty string.
    EXPECT_EQ(items.GetTrayItemFromIID(105)->m_ItemName, "");

    // Tray 0 matches no rows, empties the list and still returns 1.
    ASSERT_EQ(items.LoadList(&db, 500, 0), 1);
    EXPECT_TRUE(items.IsEmpty());
    ASSERT_EQ(items.LoadList(&db, 500, 7), 1);
    // A null database returns 0 and leaves the three items loaded before.
    EXPECT_EQ(items.LoadList(nullptr, 500, 7), 0);
    EXPECT_EQ(items.GetCount(), 3) << "unchanged without a database";

    // Found and deleted by item identifier, not by the row's own.
    EXPECT_EQ(items.DeleteHoldTrayItem(10), 0);
    EXPECT_EQ(items.DeleteHoldTrayItem(101), 1);
    EXPECT_EQ(items.GetTrayItemFromIID(101), nullptr);
    items.ClearList();
}

TEST_F(TrayItemTest, DisplayStringsNameTheKnownPotencyAndDosage) {
    CHoldTrayItemList items;
    ASSERT_EQ(items.LoadList(&db, 500, 7), 1);
    // The name, the potency name and the dosage name are joined by spaces, and each unknown part
    // is left out: 102 has dosage 0, so it shows "Belladonna D6".
    struct Case { long itemId; const char* text; } const cases[] = {
        {101, "Arnica C30 3x"},
        {102, "Belladonna D6"},
        {105, ""},   // potency and dosage 9 are unknown; the name is empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(items.GetTrayItemFromIID(c.itemId)->GetDisplayString(&db), c.text) << c.itemId;
    // Without a database the display string is empty.
    EXPECT_EQ(items.GetTrayItemFromIID(101)->GetDisplayString(nullptr), "");

    // The match is exact and case sensitive.
    EXPECT_EQ(items.ContainsDisplayString(&db, "Belladonna D6"), 1);
    EXPECT_EQ(items.ContainsDisplayString(&db, "belladonna d6"), 0);
    EXPECT_EQ(items.ContainsDisplayString(nullptr, "Belladonna D6"), 0);
    items.ClearList();
    // In an empty list even an empty string is not found.
    EXPECT_EQ(items.ContainsDisplayString(&db, ""), 0);
}

TEST_F(TrayItemTest, AStoredSessionShowsItsItemsInDeletedTraysAndThoseWhoseTrayRowIsGone) {
    // Tray 7 offered; 8 deleted in the preferences and kept for session 500; 9
    // deleted with nothing stored in it for 500; the row of tray 6 gone altogether
    // (a file from before deleted trays were kept); 10 offered, whatever IsVisible.
    Exec("INSERT INTO tblHoldTrays VALUES (7, 'seven', 0, NULL, 1, 0), (8, 'eight', 1, NULL, 1, 0), "
         "(9, 'nine', 2, NULL, 1, 0), (10, 'ten', 1, NULL, 0, 0);"
         "INSERT INTO tblDeletedTrays VALUES (8), (9), (6);"
         "INSERT INTO tblTrayItems VALUES (20, 6, 'Gone', 106, 0, 0, 0, 500), (21, 9, 'Else', 107, 0, 0, 0, 501);");
    const auto shown = [&](CHoldTrayList& list) {
        V out;
        for (const CHoldTray* t : list) {
            std::string line = t->m_DisplayName + ":" + std::to_string(t->m_DisplayOrder) +
                               (t->IsOffered() ? "" : " (deleted)");
            for (const CHoldTrayItem* i : t->m_Items)
                line += " " + i->m_ItemName;
            out.push_back(line);
        }
        return out;
    };
    CHoldTrayList list;
    // Seven shows two spaces because item 9's name is empty. Nine is left out, since its only item
    // belongs to session 501. Tray 6 has no row and shows as "Deleted tray", and the trays are
    // renumbered 0 to 3 in memory.
    ASSERT_EQ(list.LoadSessionTrays(&db, 500), S_OK);
    EXPECT_EQ(shown(list), (V{"seven:0  Arnica Belladonna", "ten:1", "eight:2 (deleted) Other tray",
                              "Deleted tray:3 (deleted) Gone"}));
    // Session 0 gives only the offered trays, with no items.
    ASSERT_EQ(list.LoadSessionTrays(&db, 0), S_OK);
    EXPECT_EQ(shown(list), (V{"seven:0", "ten:1"})) << "no session: the trays offered";
    // The stored orders are unchanged, so loading a session's trays writes nothing.
    EXPECT_EQ(Scalar("SELECT group_concat(DisplayOrder) FROM tblHoldTrays"), "0,1,2,1") << "nothing written";

    // The plain tray list leaves out the deleted trays 8 and 9.
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    EXPECT_EQ(Trays(), (V{"seven:0", "ten:1"}));
}

TEST_F(TrayItemTest, AnEarlierFilesTrayWithIsVisibleZeroIsOfferedOrderedAndRenumberedAsBefore) {
    // A file written before deleted trays were marked: IsVisible was stored and
    // never acted on, so tray 8 "Other", 0 there, is in use by session 500.
    Exec("DROP TABLE IF EXISTS tblDeletedTrays;"
         "INSERT INTO tblHoldTrays VALUES (7, 'seven', 0, NULL, 1, 1), (8, 'Other', 9, NULL, 0, 0), "
         "(9, 'nine', 4, NULL, -1, 0);"
         "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');"
         "INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (500, 1, 46000.5);");
    // Closing and reopening makes OpenDatabase load the tray list from the older file.
    db.CloseDatabase(false);
    CSessionDatabase opened;
    ASSERT_EQ(opened.OpenDatabase(DbPath()), S_OK);
    V offered;
    for (const CHoldTray* t : *opened.m_pHoldTrayList)
        offered.push_back(t->m_DisplayName + ":" + std::to_string(t->m_DisplayOrder) + (t->IsOffered() ? "" : " (deleted)"));
    // Orders 0, 4 and 9 give seven, nine and Other, renumbered 0 to 2, and IsVisible 0 does not
    // hide Other.
    EXPECT_EQ(offered, (V{"seven:0", "nine:1", "Other:2"}));
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || DisplayOrder || ':' || IsVisible, ' ') FROM tblHoldTrays"),
              "7:0:1 8:2:0 9:1:-1")
        << "renumbered, IsVisible kept";
    CHoldTrayList session;
    ASSERT_EQ(session.LoadSessionTrays(&opened, 500), S_OK);
    V shown;
    for (const CHoldTray* t : session) {
        std::string line = t->m_DisplayName + (t->IsOffered() ? "" : " (deleted)");
        for (const CHoldTrayItem* i : t->m_Items)
            line += " " + i->m_ItemName;
        shown.push_back(line);
    }
    // Other holds item 12 of session 500 and nine holds none; seven's empty item name again gives
    // two spaces.
    EXPECT_EQ(shown, (V{"seven  Arnica Belladonna", "nine", "Other Other tray"}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE name = 'tblDeletedTrays'"), "0")
        << "opening and reading write no mark";

    // Deleting it now keeps its row for session 500, marked in a table of its own
    // that the file gains, IsVisible as it was; a tray no session holds items in goes.
    ASSERT_EQ(DeleteTrayRow(&opened, 8), S_OK);
    // Tray 9 holds no stored items, so its row goes.
    ASSERT_EQ(DeleteTrayRow(&opened, 9), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || IsVisible, ' ') FROM tblHoldTrays"), "7:1 8:0");
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblDeletedTrays"), "8");
    // Only seven is offered now.
    ASSERT_EQ(opened.m_pHoldTrayList->LoadList(&opened), S_OK);
    EXPECT_EQ(opened.m_pHoldTrayList->GetCount(), 1);
    // The deleted tray 8 still shows for session 500, last and not offered.
    ASSERT_EQ(session.LoadSessionTrays(&opened, 500), S_OK);
    ASSERT_EQ(session.GetCount(), 2);
    EXPECT_EQ(session.GetTail()->m_DisplayName, "Other");
    EXPECT_FALSE(session.GetTail()->IsOffered());
    opened.CloseDatabase(false);
}

TEST_F(TrayItemTest, AStoredSessionKeepsATrayAnotherProgramDeletedAsADeletedTray) {
    Exec("INSERT INTO tblHoldTrays VALUES (7, 'seven', 0, NULL, -1, 1), (8, 'eight', 1, NULL, 1, 0);");
    // Tray 5 as read before another program deleted its row; tray 7 as read before
    // another program renamed it.
    CHoldTray gone, seven;
    gone.m_TrayID = 5;
    gone.m_DisplayName = std::string(60, 'g');
    gone.m_DisplayOrder = 2;
    gone.m_IsVisible = -1;
    seven.m_TrayID = 7;
    seven.m_DisplayName = "named here";
    // No row 5 exists, so one is written with the name cut to 50 characters and IsVisible -1, and
    // it is marked deleted.
    ASSERT_EQ(KeepTrayRow(&db, gone), S_OK);
    // Row 7 exists, so its name stays "seven" and it gains no mark.
    ASSERT_EQ(KeepTrayRow(&db, seven), S_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || DisplayName || ':' || IsVisible, ' ') FROM tblHoldTrays"),
              "5:" + std::string(50, 'g') + ":-1 7:seven:-1 8:eight:1")
        << "a row still there is left as it is";
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblDeletedTrays"), "5");
}

TEST_F(TrayItemTest, StoredTrayItemsNameEachSessionsClientDateAndItemsOldestFirst) {
    Exec("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');"
         "INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (500, 1, 46000.5), (501, 9, 45000.25);");
    HRESULT hr = E_FAIL;
    // Tray 7's items are grouped by session, oldest date first, so 501 (45000.25) comes before 500
    // (46000.5).
    const std::vector<CStoredTrayItems> stored = LoadStoredTrayItems(&db, 7, hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].sessionId, 501);
    // A session whose patient has no row gives an empty client name.
    EXPECT_EQ(stored[0].client, "") << "a client no longer stored";
    EXPECT_EQ(stored[0].items, (V{"Other session"}));
    EXPECT_EQ(stored[1].sessionId, 500);
    EXPECT_EQ(stored[1].client, "Jane Doe");
    EXPECT_EQ(stored[1].date, COleDateTime(46000.5));
    // The items are display strings in TrayItemID order 9, 10 and 11, and the first is empty.
    EXPECT_EQ(stored[1].items, (V{"", "Arnica C30 3x", "Belladonna D6"}));
    Exec("INSERT INTO tblTrayItems VALUES (30, 6, 'Lost', 108, 0, 0, 0, 777);");
    // A tray item whose session has no row is left out, which leaves tray 6 with nothing.
    EXPECT_TRUE(LoadStoredTrayItems(&db, 6, hr).empty()) << "session 777 is not stored";
}

TEST_F(TrayItemTest, ClearingAllTraysEmptiesTheirItemsAndKeepsTheTrays) {
    Exec("INSERT INTO tblHoldTrays (TrayID, DisplayName) VALUES (7, 'seven'), (8, 'eight');");
    ASSERT_EQ(trays().LoadList(&db), S_OK);
    // For session 500, tray 7 loads three items and tray 8 loads one.
    for (CHoldTray* t : trays())
        ASSERT_EQ(t->m_Items.LoadList(&db, 500, t->m_TrayID), 1);
    CHoldTray* seven = trays().GetItemFromId(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->m_Items.GetCount(), 3);
    // DeleteItem is given an ItemID and removes that item from the tray's list.
    EXPECT_EQ(seven->DeleteItem(102), 1);
    trays().ClearAllHoldTrays();
    EXPECT_EQ(trays().GetCount(), 2);
    for (const CHoldTray* t : trays())
        EXPECT_TRUE(t->m_Items.IsEmpty());
    // All five rows from SetUp remain, so neither DeleteItem nor ClearAllHoldTrays deletes a
    // stored item.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTrayItems"), "5");
}

}  // namespace
