// Attributes, attribute states and item links: loading, chosen states, writers.
#include "store/item/tests/ItemTestSupport.h"

#include "store/item/Descr.h"

namespace {

using itemtest::ItemStoreTest;
using tovtest::ScriptedPrompter;

class CharTest : public ItemStoreTest {
protected:
    // The items are made before the open so that the open reads them. The ASSERT ends the test at
    // once if the open fails, because the tests then read m_db without checking it.
    void SetUp() override {
        ItemStoreTest::SetUp();
        // The link counts checked below rest on this number of items: 27 links left for CID 9, and
        // 66 links in all.
        MakeItems(30);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
    }

    // Collects the state names of attribute cid in the order its list holds them. GetCharFromId is
    // dereferenced unchecked, so cid must be an attribute in the loaded list.
    std::vector<std::string> StateNames(long cid) {
        std::vector<std::string> names;
        for (const CCharState* state : m_db.m_pCharList->GetCharFromId(cid)->m_States)
            names.push_back(state->m_CharStateName);
        return names;
    }

    // The database opened in SetUp. Each test reads and changes its attribute list in place.
    CItemDatabase m_db;
};

TEST_F(CharTest, AttributesAndStatesLoadInNameOrderWithEveryColumn) {
    std::vector<std::string> names;
    for (const CChar* attribute : *m_db.m_pCharList)
        names.push_back(attribute->m_CharName);
    EXPECT_EQ(names, (std::vector<std::string>{"Anatomy", "Categories", "Digestive organ", "Favourites", "Meridian",
                                               "Miasm", "Substance"}));
    // The order here is by name, not by identifier: Liver is CSID 9, Gall bladder 8 and Stomach
    // 10, yet Gall bladder comes first.
    EXPECT_EQ(StateNames(3), (std::vector<std::string>{"Gall bladder", "Liver", "Stomach"}));
    EXPECT_EQ(StateNames(itemfixture::kMeridianCID).size(), static_cast<std::size_t>(itemfixture::kMeridianStates));
    // An attribute without states gets an empty state list, not a missing one.
    EXPECT_TRUE(m_db.m_pCharList->GetCharFromId(7)->m_States.IsEmpty());

    const CChar* organ = m_db.m_pCharList->GetCharFromId(3);
    EXPECT_TRUE(organ->m_Required);
    EXPECT_EQ(organ->m_DeltaType, "OR");
    EXPECT_EQ(organ->m_MultistateType, 2);
    EXPECT_EQ(organ->m_Availability, 4.0f);
    EXPECT_EQ(organ->m_Units, "organ");
    EXPECT_EQ(organ->m_Tolerance, 0.5f);
    EXPECT_TRUE(organ->m_TolerancePercent);
    EXPECT_EQ(organ->m_StatesUsed, 3);
    EXPECT_EQ(organ->m_ParentChar, 2);
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(1)->m_DeltaType, "UM");

    // MinValue and MaxValue are compared as doubles, 0.5 and 2.5, unlike the float fields of the
    // attribute.
    const CCharState* liver = organ->m_States.GetCharStateFromId(9);
    ASSERT_NE(liver, nullptr);
    EXPECT_EQ(liver->m_CID, 3);
    EXPECT_EQ(liver->m_Notes, "Hepar");
    EXPECT_TRUE(liver->m_Implicit);
    EXPECT_EQ(liver->m_MinValue, 0.5);
    EXPECT_EQ(liver->m_MaxValue, 2.5);
    // State 3 of attribute 1 points through m_LinkChar to attribute 9, the meridians.
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(1)->m_States.GetCharStateFromId(3)->m_LinkChar, 9);
    EXPECT_EQ(organ->GetCharStateName(10), "Stomach");
    // CSID 11 is not one of this attribute's states, so the lookup gives an empty name rather than
    // a failure.
    EXPECT_EQ(organ->GetCharStateName(11), "");
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(8), nullptr);
}

// With no rows at all, each load returns DB_S_ENDOFROWSET, a success code, and leaves its list
// empty.
TEST_F(CharTest, EmptyTablesGiveEmptyListsAndTheEndOfRowsetCode) {
    Exec("DELETE FROM tblCS; DELETE FROM tblCHAR; DELETE FROM tblDESCR;");
    CCharList attributes;
    // The list is a fresh local one, so m_db's list from SetUp plays no part in this result.
    EXPECT_EQ(attributes.LoadList(&m_db), DB_S_ENDOFROWSET);
    EXPECT_TRUE(attributes.IsEmpty());
    CCharStateList states;
    EXPECT_EQ(states.LoadCharStates(&m_db, 9), DB_S_ENDOFROWSET);
    CDescrList links;
    EXPECT_EQ(links.LoadList(&m_db), DB_S_ENDOFROWSET);
    EXPECT_TRUE(links.IsEmpty());
}

TEST_F(CharTest, UpdateAddsOnlyWhatIsNewAndKeepsWhatWentAway) {
    Exec("INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (50, 'Modality', 1);"
         "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (60, 50, 'worse at night'), (61, 9, 'Extra meridian');"
         "DELETE FROM tblCS WHERE CID = 7; DELETE FROM tblCHAR WHERE CID = 7;"
         "UPDATE tblCHAR SET CharName = 'Renamed' WHERE CID = 5;");
    // UpdateCharList only adds attributes and states it does not hold yet. It neither drops CID 7
    // nor renames CID 5.
    ASSERT_TRUE(m_db.UpdateCharList());
    // The count grows by one, for CID 50. It does not go back down by one for the deleted CID 7,
    // which stays in memory.
    EXPECT_EQ(m_db.m_pCharList->GetCount(), itemfixture::kAttributes + 1);
    EXPECT_EQ(StateNames(50), std::vector<std::string>{"worse at night"});
    // New state 61 joins the states of attribute 9 and ends up last in its list.
    EXPECT_EQ(StateNames(9).back(), "Extra meridian");
    EXPECT_NE(m_db.m_pCharList->GetCharFromId(7), nullptr) << "gone from the table, kept in memory";
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(5)->m_CharName, "Substance") << "own fields stay";

    // A second update adds nothing. States already held are matched, so state 61 is not added
    // twice.
    ASSERT_TRUE(m_db.UpdateCharList());
    EXPECT_EQ(m_db.m_pCharList->GetCount(), itemfixture::kAttributes + 1);
    EXPECT_EQ(StateNames(9).size(), static_cast<std::size_t>(itemfixture::kMeridianStates + 1));
    CChar* meridian = m_db.m_pCharList->GetCharFromId(9);
    // The per-attribute update follows the same rule and finds nothing new to add.
    EXPECT_TRUE(meridian->m_States.UpdateCharStates(&m_db, 9));
    EXPECT_EQ(meridian->m_States.GetCount(), itemfixture::kMeridianStates + 1);

    // A full reload replaces the list: deleted rows disappear and changed names are taken from the
    // table.
    ASSERT_TRUE(m_db.ReloadChars());
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(7), nullptr);
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(5)->m_CharName, "Renamed");
}

TEST_F(CharTest, ChosenStatesAndTheirDescription) {
    CChar* organ = m_db.m_pCharList->GetCharFromId(3);
    CChar* substance = m_db.m_pCharList->GetCharFromId(5);
    EXPECT_EQ(m_db.m_pCharList->GetDescrString(), "");
    organ->AddState(9);
    organ->AddState(8);
    // Choosing 9 again does not add it twice. The order of first choice is kept, giving {9, 8,
    // 99}.
    organ->AddState(9);
    organ->AddState(99);   // not among its states: an empty name
    substance->AddState(12);
    // Removing a state that was never chosen does nothing.
    substance->RemoveState(11);
    EXPECT_EQ(organ->m_ChosenStates, (std::vector<long>{9, 8, 99}));
    EXPECT_TRUE(organ->ExistsState(8));
    EXPECT_FALSE(organ->ExistsState(10));
    // Each attribute with chosen states gives its name, a colon and CRLF, then one tab-indented
    // line per chosen state in the order chosen. State 99 has no name, so its line holds only a
    // tab. Attributes appear in list order, so Digestive organ comes before Substance.
    EXPECT_EQ(m_db.m_pCharList->GetDescrString(),
              "Digestive organ:\r\n\tLiver\r\n\tGall bladder\r\n\t\r\nSubstance:\r\n\tMineral\r\n");
    organ->RemoveState(9);
    EXPECT_EQ(organ->m_ChosenStates, (std::vector<long>{8, 99}));

    // Clears the chosen states of every attribute in the list, so the description is empty again.
    m_db.m_pCharList->ClearAllStates();
    EXPECT_TRUE(organ->m_ChosenStates.empty());
    EXPECT_EQ(m_db.m_pCharList->GetDescrString(), "");
}

// Assignment copies the row's fields but appends the source's chosen states to the target's own.
// The copy held {5}, the organ held {8}, so the result is {5, 8}. The state list is not copied.
TEST_F(CharTest, AssignmentCopiesTheRowAndAddsTheChosenStates) {
    const CChar* organ = m_db.m_pCharList->GetCharFromId(3);
    CChar copy;
    copy.AddState(5);
    m_db.m_pCharList->GetCharFromId(3)->AddState(8);
    copy = *organ;
    EXPECT_EQ(copy.m_CID, 3);
    EXPECT_EQ(copy.m_CharName, "Digestive organ");
    EXPECT_EQ(copy.m_Availability, 4.0f);
    EXPECT_EQ(copy.m_Reliability, 4.0f);
    EXPECT_EQ(copy.m_Units, "organ");
    EXPECT_EQ(copy.m_ChosenStates, (std::vector<long>{5, 8}));
    EXPECT_TRUE(copy.m_States.IsEmpty());

    CChar fresh;
    // A default attribute starts with DeltaType "UM" and with 5 for both Availability and
    // Reliability.
    EXPECT_EQ(fresh.m_DeltaType, "UM");
    EXPECT_EQ(fresh.m_Availability, 5.0f);
    EXPECT_EQ(fresh.m_Reliability, 5.0f);
}

TEST_F(CharTest, NewStateIsTrimmedCutAndNumberedByTheDatabase) {
    CChar* favourites = m_db.m_pCharList->GetCharFromId(itemfixture::kFavouritesCID);
    const std::string longName = "  " + std::string(60, 'x') + " ";
    // The name is trimmed first and then cut: 2 blanks, 60 x's and 1 blank become 50 x's.
    CCharState* state = favourites->CreateNewState(&m_db, longName);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_CharStateName, std::string(50, 'x'));
    // The identifier comes from the database row, not from the caller.
    EXPECT_GT(state->m_CSID, 41);
    EXPECT_EQ(state->m_CID, itemfixture::kFavouritesCID);
    // The new state is appended at the tail, not placed by name.
    EXPECT_EQ(favourites->m_States.GetTail(), state);
    EXPECT_EQ(Query("SELECT CharStateName || '|' || CID || '|' || Implicit || '|' || LinkChar FROM tblCS WHERE CSID = " +
                    std::to_string(state->m_CSID)),
              std::string(50, 'x') + "|30|0|0");

    // A row the database refuses as a duplicate gives nothing and says nothing.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblCS BEGIN SELECT RAISE(ABORT, 'duplicate'); END;");
    // The prompter records every box shown, so an empty record proves the refusal was silent.
    ScriptedPrompter prompts;
    EXPECT_EQ(favourites->CreateNewState(&m_db, "Chronic"), nullptr);
    EXPECT_TRUE(prompts.Shown().empty());
    // The count stays at 3, which includes the state made above; the refused insert left no entry
    // behind.
    EXPECT_EQ(favourites->m_States.GetCount(), 3);
}

TEST_F(CharTest, DeletingAStateTakesItsLinksAlongInOneGo) {
    const long csid = itemfixture::kFirstMeridianCSID + 2;   // carried by items 2, 16 and 30
    const std::string links = "SELECT count(*) FROM tblDESCR WHERE CID = 9 AND CSID = " + std::to_string(csid);
    // Three items link to this state before the delete.
    ASSERT_EQ(Query(links), "3");
    CChar* meridian = m_db.m_pCharList->GetCharFromId(itemfixture::kMeridianCID);

    // When the state's row cannot go, its links stay too, and so does the state.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON tblCS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // The links and the state's row are deleted together. When the row delete aborts, the links
    // are kept as well.
    EXPECT_FALSE(meridian->DeleteState(&m_db, csid));
    EXPECT_EQ(Query(links), "3");
    // A failed delete also leaves the state in the in-memory list.
    EXPECT_NE(meridian->m_States.GetCharStateFromId(csid), nullptr);

    Exec("DROP TRIGGER keep;");
    EXPECT_TRUE(meridian->DeleteState(&m_db, csid));
    EXPECT_EQ(Query(links), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblCS WHERE CSID = " + std::to_string(csid)), "0");
    EXPECT_EQ(meridian->m_States.GetCharStateFromId(csid), nullptr);
    // With 30 items, each linked once to a meridian, 30 minus the 3 removed leaves 27.
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE CID = 9"), "27") << "other states keep their links";
}

TEST_F(CharTest, StateUpdateWritesTheRowThenTheListsCopy) {
    CChar* organ = m_db.m_pCharList->GetCharFromId(3);
    CCharState changed = *organ->m_States.GetCharStateFromId(8);
    changed.m_CharStateName = "Gall bladder's duct";
    changed.m_Notes = "it's";
    changed.m_Implicit = true;
    changed.m_LinkChar = 7;
    // The row is written first, and only after that is the list's copy updated. Apostrophes in the
    // values are stored exactly as given.
    ASSERT_EQ(organ->m_States.UpdateState(&m_db, &changed), S_OK);
    EXPECT_EQ(Query("SELECT CharStateName || '|' || Notes || '|' || Implicit || '|' || LinkChar FROM tblCS WHERE CSID = 8"),
              "Gall bladder's duct|it's|1|7");
    EXPECT_EQ(organ->GetCharStateName(8), "Gall bladder's duct");
    EXPECT_EQ(organ->m_States.GetCharStateFromId(8)->m_LinkChar, 7);

    changed.m_CharStateName = std::string(51, 'y');
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    // A 51-character name is over the 50 bound. One box, answered OK, reports DB_E_DATAOVERFLOW,
    // and since the row write failed the list copy keeps the previous name.
    EXPECT_EQ(organ->m_States.UpdateState(&m_db, &changed), DB_E_DATAOVERFLOW);
    EXPECT_EQ(organ->GetCharStateName(8), "Gall bladder's duct");
    // A null state is refused with E_FAIL.
    EXPECT_EQ(organ->m_States.UpdateState(&m_db, nullptr), E_FAIL);
}

TEST_F(CharTest, NewAttributeKeepsItsIdentifierAndDuplicatesPassSilently) {
    CChar attribute;
    attribute.m_CID = 77;
    attribute.m_CharName = std::string(55, 'n');
    attribute.m_DeltaType = "TOOLONGTYPE";
    attribute.m_Units = "mm";
    attribute.m_Availability = 2.5f;
    attribute.m_TolerancePercent = true;
    attribute.m_ParentChar = 1;
    attribute.AddState(4);
    // The add returns 1 and keeps CID 77 as given. The list holds a new object, not the argument.
    ASSERT_EQ(m_db.AddNewChar(&attribute), 1);
    const CChar* kept = m_db.m_pCharList->GetCharFromId(77);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &attribute);
    EXPECT_EQ(kept->m_CharName, std::string(50, 'n'));
    // DeltaType is cut to 8 characters, so "TOOLONGTYPE" becomes "TOOLONGT", both in memory and in
    // the stored row.
    EXPECT_EQ(kept->m_DeltaType, "TOOLONGT");
    EXPECT_EQ(kept->m_Availability, 2.5f);
    EXPECT_TRUE(kept->m_TolerancePercent);
    // The argument's chosen state 4 is not carried into the kept attribute.
    EXPECT_TRUE(kept->m_ChosenStates.empty());
    EXPECT_EQ(Query("SELECT DeltaType || '|' || Units || '|' || ParentChar FROM tblCHAR WHERE CID = 77"), "TOOLONGT|mm|1");

    ScriptedPrompter prompts;
    // The same CID again gives DB_E_INTEGRITYVIOLATION with no box, and the list count does not
    // change.
    EXPECT_EQ(m_db.AddNewChar(&attribute), DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(m_db.m_pCharList->GetCount(), itemfixture::kAttributes + 1);

    attribute.m_CharName = "Renamed";
    attribute.m_DeltaType = "MM";   // the update writes what it is given, uncut
    attribute.m_Reliability = 1.25f;
    EXPECT_EQ(m_db.UpdateChar(&attribute), S_OK);
    EXPECT_EQ(Query("SELECT CharName || '|' || Reliability FROM tblCHAR WHERE CID = 77"), "Renamed|1.25");
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(m_db.AddNewChar(nullptr), E_INVALIDARG);

    // The delete removes the attribute from memory only: its tblCHAR row is still counted below.
    m_db.DeleteChar(77);
    EXPECT_EQ(m_db.m_pCharList->GetCharFromId(77), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblCHAR WHERE CID = 77"), "1");
}

TEST_F(CharTest, LinksLoadByItemAndAreFoundByAllThreeIdentifiers) {
    Exec("INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) VALUES (1, 0, 0, 1, 'no attribute', NULL, 0);");
    CDescrList links;
    ASSERT_EQ(links.LoadList(&m_db), S_OK);
    // The added row has CID 0, so it is not counted among the 66 links.
    EXPECT_EQ(links.GetCount(), 30 * 2 + 6) << "the row without an attribute is skipped";
    long previous = 0;
    for (const CDescr* link : links) {
        // Several links share an IID, so the check is for non-decreasing order.
        EXPECT_GE(link->m_IID, previous);
        previous = link->m_IID;
    }
    const long meridianOf3 = itemfixture::kFirstMeridianCSID + 3;
    // A link is found only when all three identifiers match: a different CSID or IID finds
    // nothing.
    EXPECT_NE(links.GetDescrFromId(3, 9, meridianOf3), nullptr);
    EXPECT_EQ(links.GetDescrFromId(3, 9, meridianOf3 + 1), nullptr);
    EXPECT_EQ(links.GetDescrFromId(4, 9, meridianOf3), nullptr);

    // Deleting a triple that no link has leaves the count at 66. The real one then brings it to
    // 65.
    links.DeleteDescr(3, 9, meridianOf3 + 1);
    EXPECT_EQ(links.GetCount(), 66);
    links.DeleteDescr(3, 9, meridianOf3);
    EXPECT_EQ(links.GetCount(), 65);
    EXPECT_EQ(links.GetDescrFromId(3, 9, meridianOf3), nullptr);
}

TEST_F(CharTest, DuplicateLinkIsPassedOverAsTheExistingRow) {
    CDescr link;
    link.m_IID = 3;
    link.m_CID = 9;
    link.m_CSID = itemfixture::kFirstMeridianCSID + 3;
    link.m_X = 42;
    link.m_TXT = "second";
    ScriptedPrompter prompts;
    EXPECT_EQ(InsertDescr(&m_db, link), S_FALSE);
    // Only one row exists for IID 3 and CID 9, and its X stays 0.0. The duplicate's 42 was not
    // written.
    EXPECT_EQ(Query("SELECT count(*) || '|' || X FROM tblDESCR WHERE IID = 3 AND CID = 9"), "1|0.0");

    link.m_CSID = 21;
    // With a different CSID the link is new and is stored with its X and TXT.
    EXPECT_EQ(InsertDescr(&m_db, link), S_OK);
    EXPECT_EQ(Query("SELECT X || '|' || TXT FROM tblDESCR WHERE IID = 3 AND CSID = 21"), "42.0|second");

    // The statement the programs run for one link is refused the same way.
    EXPECT_EQ(m_db.ExecuteSQL("INSERT INTO tblDESCR(IID, CID, CSID) VALUES(?, ?, ?)",
                              {CDBValue::Integer(3), CDBValue::Integer(9), CDBValue::Integer(21)}, false),
              DB_E_INTEGRITYVIOLATION);
    EXPECT_TRUE(prompts.Shown().empty());

    CItemDatabase closed;
    // A database that was never opened gives E_FAIL.
    EXPECT_EQ(InsertDescr(&closed, link), E_FAIL);
}

}  // namespace
