// The one writer of the item database's referring rows: links, states and
// attributes go in only where the rows they name are in the file, whoever calls,
// also when another program deleted a parent after the caller read it.
#include "store/item/tests/ItemTestSupport.h"

#include "platform/data/Session.h"
#include "store/item/Descr.h"
#include "store/item/ItemRecords.h"
#include "store/item/ReferringRows.h"

#include "platform/data/Connection.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using itemtest::ItemStoreTest;

class ReferringRowsTest : public ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        MakeItems(10);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
        ASSERT_EQ(m_session.Open(m_db.m_dataSource), S_OK);
    }

    void TearDown() override {
        m_session.Close();
        m_db.CloseDatabase(false);
        ItemStoreTest::TearDown();
    }

    std::string Orphans() { return tovtest::ItemRowsWithoutParent(AppFile("item.mdb")); }

    CItemDatabase m_db;
    CSession m_session;
};

std::string Names(const std::vector<long>& iids) {
    std::string text;
    for (long iid : iids)
        text += (text.empty() ? "" : ",") + std::to_string(iid);
    return text;
}

std::string Said(const LinksWritten& written) {
    return "hr=" + std::to_string(written.hr) + " in=" + Names(written.inserted) + " held=" + Names(written.held) +
           " gone=" + Names(written.gone) + (written.stateGone ? " stateGone" : "");
}

std::string Said(const StateLinksWritten& written) {
    return "hr=" + std::to_string(written.hr) + " in=" + std::to_string(written.inserted) +
           " held=" + std::to_string(written.held) + " gone=" + Names(written.gone) +
           (written.stateGone ? " stateGone" : "");
}

std::string Said(const RowWritten& written) {
    static const char* const kMissing[] = {"none", "item", "state", "attribute", "linked", "parent"};
    return "hr=" + std::to_string(written.hr) + " missing=" + kMissing[static_cast<int>(written.missing)];
}

CCharStateRecord State(long cid, long linkChar, const char* name) {
    CCharStateRecord record;
    record.m_CSID.status = DBSTATUS_S_IGNORE;
    record.m_CID = {static_cast<std::int32_t>(cid), DBSTATUS_S_OK};
    record.m_CharStateName.Set(name, CCharStateRecord::kNameChars);
    record.m_LinkChar = {static_cast<std::int32_t>(linkChar), DBSTATUS_S_OK};
    return record;
}

CCharRecord Attribute(long cid, long parent) {
    CCharRecord record;
    record.m_CID = {static_cast<std::int32_t>(cid), DBSTATUS_S_OK};
    record.m_CharName.Set("Modality", CCharRecord::kNameChars);
    record.m_ParentChar = {static_cast<std::int32_t>(parent), DBSTATUS_S_OK};
    return record;
}

TEST_F(ReferringRowsTest, ALinkGoesInOnceAndOnlyForItemsAndStatesTheFileHolds) {
    // Item 2 carries meridian 22 already; item 99 is none of the file's.
    const LinksWritten written = InsertItemLinks(m_session, {1, 2, 99}, 9, 22);
    EXPECT_EQ(Said(written), "hr=0 in=1 held=2 gone=99");
    EXPECT_EQ(Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblDESCR WHERE CID = 9 AND CSID = 22 ORDER BY IID)"),
              "1,2");
    // The columns a writer gives go along.
    EXPECT_EQ(Said(InsertItemLinks(m_session, {3}, 30, 41, {CDBValue::Real(1.5), CDBValue::Text("t"), CDBValue(),
                                                             CDBValue::Integer(4)})),
              "hr=0 in=3 held= gone=");
    EXPECT_EQ(Query("SELECT X || '|' || TXT || '|' || ifnull(Notes, 'null') || '|' || SEQ FROM tblDESCR "
                    "WHERE IID = 3 AND CSID = 41"),
              "1.5|t|null|4");
    EXPECT_EQ(Orphans(), "");
}

// Many items at once (a tray's items put in a folder) are read in a few
// statements, not one an item: those the file lacks are told, the rest linked or
// held.
TEST_F(ReferringRowsTest, ManyItemsAreLinkedOnlyWhereTheFileHoldsThem) {
    std::vector<long> iids;
    std::string gone;
    for (long iid = 40; iid >= 1; --iid) {
        iids.push_back(iid);
        if (iid > 10)
            gone += std::to_string(iid) + ",";
    }
    Exec("DELETE FROM tblDESCR WHERE IID = 7; DELETE FROM tblITEM WHERE IID = 7;");
    const LinksWritten written = InsertItemLinks(m_session, iids, 9, 22);
    EXPECT_EQ(Said(written), "hr=0 in=10,9,8,6,5,4,3,1 held=2 gone=" + gone + "7");
    EXPECT_EQ(Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblDESCR WHERE CID = 9 AND CSID = 22 ORDER BY IID)"),
              "1,2,3,4,5,6,8,9,10");
    EXPECT_EQ(Orphans(), "");
}

// A link the item carries is held, not written twice, whether or not the file
// keeps one link a key (an older or another program's file may lack the key); a
// rule of the file that drops the insert is a failure, never a link said written.
TEST_F(ReferringRowsTest, AHeldLinkStaysOnceWhateverTheFileKeysAndADroppedOneIsAFailure) {
    const std::string dropped = "hr=" + std::to_string(DB_E_INTEGRITYVIOLATION);
    const struct {
        const char* file;
        const char* change;
        std::string said;
        std::string counted;   // by the writer of one state's links in one statement
        const char* rows;   // item 1's and item 2's links to the state
    } cases[] = {
        {"the shipped schema", "SELECT 1;", "hr=0 in=1 held=2 gone=99", "hr=0 in=1 held=1 gone=99", "1,2"},
        {"links without a key",
         "CREATE TABLE unkeyed (IID INTEGER NOT NULL, CID INTEGER NOT NULL, CSID INTEGER NOT NULL, X DOUBLE, "
         "TXT TEXT, Notes TEXT, SEQ INTEGER); INSERT INTO unkeyed SELECT * FROM tblDESCR; DROP TABLE tblDESCR; "
         "ALTER TABLE unkeyed RENAME TO tblDESCR; CREATE INDEX tblDESCR_State ON tblDESCR (CID, CSID);",
         "hr=0 in=1 held=2 gone=99", "hr=0 in=1 held=1 gone=99", "1,2"},
        {"links keyed only where a sequence is given",
         "CREATE TABLE partial (IID INTEGER NOT NULL, CID INTEGER NOT NULL, CSID INTEGER NOT NULL, X DOUBLE, "
         "TXT TEXT, Notes TEXT, SEQ INTEGER); INSERT INTO partial SELECT * FROM tblDESCR; DROP TABLE tblDESCR; "
         "ALTER TABLE partial RENAME TO tblDESCR; "
         "CREATE UNIQUE INDEX tblDESCR_Key ON tblDESCR (IID, CID, CSID) WHERE SEQ IS NOT NULL;",
         "hr=0 in=1 held=2 gone=99", "hr=0 in=1 held=1 gone=99", "1,2"},
        {"a key on an item's attribute, which takes one state of it (item 1 has another)",
         "CREATE UNIQUE INDEX one_state ON tblDESCR (IID, CID);", dropped + " in= held= gone=",
         dropped + " in=0 held=0 gone=", "2"},
        {"a trigger that drops every link",
         "CREATE TRIGGER no_links BEFORE INSERT ON tblDESCR BEGIN SELECT RAISE(IGNORE); END;",
         dropped + " in= held= gone=", dropped + " in=0 held=0 gone=", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const bool oneStatement : {false, true}) {
            SCOPED_TRACE(oneStatement ? "one statement a state" : "one insert a link");
            TearDown();
            SetUp();
            Exec(c.change);
            EXPECT_EQ(oneStatement ? Said(InsertStateLinks(m_session, {2, 1, 99, 2}, 9, 22))
                                   : Said(InsertItemLinks(m_session, {1, 2, 99}, 9, 22)),
                      oneStatement ? c.counted : c.said);
            EXPECT_EQ(Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblDESCR WHERE CID = 9 AND CSID = 22 "
                            "ORDER BY IID)"),
                      c.rows);
        }
    }
}

// Unmark's delete takes the links the question named, found by their columns, or
// nothing when another program changed the items' links to those states since.
TEST_F(ReferringRowsTest, StateLinksGoAsTheyWereFoundOrNotAtAll) {
    const std::vector<long> items = {1, 2, 3, 4, 5, 6, 99};
    const struct {
        const char* name;
        const char* file;            // before the find
        const char* otherProgram;    // between the find and the delete
        const char* found;           // the items found for each state
        const char* left;            // the items carrying each state afterwards
        bool changed;
        long deleted;
    } cases[] = {
        {"nothing changed", "SELECT 1;", "SELECT 1;", "9/22:2 30/40:5", "9/22:8 30/40:10", false, 2},
        {"a link added since", "SELECT 1;", "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 30, 40);",
         "9/22:2 30/40:5", "9/22:2,8 30/40:3,5,10", true, 0},
        {"a link taken since", "SELECT 1;", "DELETE FROM tblDESCR WHERE IID = 5 AND CSID = 40;", "9/22:2 30/40:5",
         "9/22:2,8 30/40:10", true, 0},
        {"a link another tool wrote twice",
         "CREATE TABLE unkeyed (IID INTEGER NOT NULL, CID INTEGER NOT NULL, CSID INTEGER NOT NULL, X DOUBLE, "
         "TXT TEXT, Notes TEXT, SEQ INTEGER); INSERT INTO unkeyed SELECT * FROM tblDESCR; DROP TABLE tblDESCR; "
         "ALTER TABLE unkeyed RENAME TO tblDESCR; INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 9, 22);",
         "SELECT 1;", "9/22:2,2 30/40:5", "9/22:8 30/40:10", false, 3},
        {"a trigger that keeps a link",
         "CREATE TRIGGER keep BEFORE DELETE ON tblDESCR WHEN OLD.IID = 5 BEGIN SELECT RAISE(IGNORE); END;", "SELECT 1;",
         "9/22:2 30/40:5", "9/22:2,8 30/40:5,10", false, 0},
    };
    const auto said = [](const std::vector<StateLinks>& links) {
        std::string text;
        for (const StateLinks& state : links)
            text += (text.empty() ? "" : " ") + std::to_string(state.cid) + "/" + std::to_string(state.csid) + ":" +
                    Names(state.iids);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Exec(c.file);
        Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (8, 9, 22);");   // an item not chosen
        std::vector<StateLinks> asked = {{9, 22, {}}, {30, 40, {}}};
        ASSERT_EQ(FindStateLinks(m_session, items, asked), S_OK);
        EXPECT_EQ(said(asked), c.found);
        Exec(c.otherProgram);
        const StateLinksDeleted deleted = DeleteStateLinks(m_session, items, asked);
        EXPECT_EQ(deleted.hr, c.deleted == 0 && !c.changed ? DB_E_INTEGRITYVIOLATION : S_OK);
        EXPECT_EQ(deleted.changed, c.changed);
        EXPECT_EQ(deleted.deleted, c.deleted);
        std::vector<StateLinks> left = {{9, 22, {}}, {30, 40, {}}};
        ASSERT_EQ(FindStateLinks(m_session, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, left), S_OK);
        EXPECT_EQ(said(left), c.left);
    }
}

TEST_F(ReferringRowsTest, AMoveTakesTheOldLinkOnlyWithTheNewOneIn) {
    // Item 5 is in folder 40; item 6 is not in any.
    const LinksWritten written = MoveItemLinks(m_session, {5, 6}, 30, 40, 30, 41);
    EXPECT_EQ(Said(written), "hr=0 in=5,6 held= gone=");
    EXPECT_EQ(Query("SELECT group_concat(IID || '/' || CSID) FROM tblDESCR WHERE CID = 30 AND IID IN (5, 6)"),
              "5/41,6/41");
}

// A writer of a referring row, what another program does to the file, and what
// the writer says it wrote.
struct WriterCase {
    const char* writer;
    const char* otherProgram;
    std::function<std::string()> write;
    const char* said;
};

// Every writer of a referring row, with the parent it names deleted by another
// program after this one read the file: nothing without its parent is stored, and
// the writer names what is missing.
TEST_F(ReferringRowsTest, EveryWriterRefusesARowWhoseParentAnotherProgramDeleted) {
    const std::vector<WriterCase> cases = {
        {"a link, its item gone", "DELETE FROM tblDESCR WHERE IID = 3; DELETE FROM tblITEM WHERE IID = 3;",
         [this] { return Said(InsertItemLinks(m_session, {3}, 30, 41)); },
         "hr=0 in= held= gone=3"},
        {"a link, its state gone", "DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;",
         [this] { return Said(InsertItemLinks(m_session, {3, 4}, 30, 41)); },
         "hr=0 in= held= gone= stateGone"},
        {"a link, its state's attribute gone", "DELETE FROM tblCHAR WHERE CID = 30;",
         [this] { return Said(InsertItemLinks(m_session, {3}, 30, 41)); },
         "hr=0 in= held= gone= stateGone"},
        {"one state's links, an item gone", "DELETE FROM tblDESCR WHERE IID = 3; DELETE FROM tblITEM WHERE IID = 3;",
         [this] { return Said(InsertStateLinks(m_session, {3, 4}, 30, 41)); },
         "hr=0 in=1 held=0 gone=3"},
        {"one state's links, its state gone", "DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;",
         [this] { return Said(InsertStateLinks(m_session, {3, 4}, 30, 41)); },
         "hr=0 in=0 held=0 gone= stateGone"},
        {"one state's links, its state's attribute gone", "DELETE FROM tblCHAR WHERE CID = 30;",
         [this] { return Said(InsertStateLinks(m_session, {3, 4}, 30, 41)); },
         "hr=0 in=0 held=0 gone= stateGone"},
        {"a moved link, its new folder gone", "DELETE FROM tblCS WHERE CSID = 41;",
         [this] {
             // The write first, then what it left: the two sides of a '+' are read in no set order.
             const std::string said = Said(MoveItemLinks(m_session, {5}, 30, 40, 30, 41));
             return said + " kept " + Query("SELECT count(*) FROM tblDESCR WHERE IID = 5 AND CSID = 40");
         },
         "hr=0 in= held= gone= stateGone kept 1"},
        {"a moved link, its item gone", "DELETE FROM tblITEM WHERE IID = 5;",
         [this] { return Said(MoveItemLinks(m_session, {5}, 30, 40, 30, 41)); },
         "hr=0 in= held= gone=5"},
        {"InsertDescr", "DELETE FROM tblITEM WHERE IID = 4;",
         [this] {
             CDescr link;
             link.m_IID = 4;
             link.m_CID = 9;
             link.m_CSID = 20;
             return std::to_string(InsertDescr(&m_db, link));
         },
         "-2147217895"},   // DB_E_NOTFOUND
        {"a state, its attribute gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] { return Said(InsertState(m_session, State(7, 0, "Psoric"))); },
         "hr=0 missing=attribute"},
        {"a state, the attribute it leads to gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] { return Said(InsertState(m_session, State(1, 7, "Miasms"))); },
         "hr=0 missing=linked"},
        {"a state's new link, that attribute gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] {
             const std::string said = Said(UpdateState(m_session, 2, 6, "Circulation", "", false, 7));
             return said + " link " + Query("SELECT LinkChar FROM tblCS WHERE CSID = 6");
         },
         "hr=0 missing=linked link 0"},
        {"CChar::CreateNewState, its attribute gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] {
             MissingParent missing = MissingParent::None;
             const CCharState* state = m_db.m_pCharList->GetCharFromId(7)->CreateNewState(&m_db, "Psoric", &missing);
             return std::string(state == nullptr ? "null" : "state") +
                    (missing == MissingParent::Attribute ? " attribute" : " ?");
         },
         "null attribute"},
        {"CCharStateList::UpdateState, the attribute it leads to gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] {
             CCharState wanted = *m_db.m_pCharList->GetCharFromId(2)->m_States.GetCharStateFromId(6);
             wanted.m_LinkChar = 7;
             MissingParent missing = MissingParent::None;
             const HRESULT hr = m_db.m_pCharList->GetCharFromId(2)->m_States.UpdateState(&m_db, &wanted, &missing);
             return std::to_string(hr) + (missing == MissingParent::LinkedAttribute ? " linked" : " ?");
         },
         "-2147217895 linked"},
        {"an attribute, its parent gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] { return Said(InsertAttribute(m_session, Attribute(50, 7))); },
         "hr=0 missing=parent"},
        {"CItemDatabase::AddNewChar, its parent gone", "DELETE FROM tblCHAR WHERE CID = 7;",
         [this] {
             CChar attribute;
             attribute.m_CID = 50;
             attribute.m_CharName = "Modality";
             attribute.m_ParentChar = 7;
             const HRESULT hr = m_db.AddNewChar(&attribute);
             return std::to_string(hr) + (m_db.m_pCharList->GetCharFromId(50) == nullptr ? " not held" : " held");
         },
         "-2147217895 not held"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.writer);
        TearDown();
        SetUp();
        Exec(c.otherProgram);   // between the read and the write
        // What the other program left without a parent is its own; the writer adds none.
        const std::string left = Orphans();
        EXPECT_EQ(c.write(), c.said);
        EXPECT_EQ(Orphans(), left);
    }
}

// Another program that runs its statement on the file the moment the writer's
// statement starting with `when` begins, once, without waiting for the file.
struct OtherProgramAt {
    std::string path;
    std::string when;
    std::string sql;
    int rc = -1;   // what the file answered it; -1: it never ran

    static int OnStatement(unsigned, void* context, void* statement, void*) {
        auto* other = static_cast<OtherProgramAt*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (other->rc != -1 || sql == nullptr || !std::string_view(sql).starts_with(other->when))
            return 0;
        sqlite3* db = nullptr;
        other->rc = sqlite3_open_v2(other->path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (other->rc == SQLITE_OK)
            other->rc = sqlite3_exec(db, other->sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    }
};

// The writer's check and its insert are one moment for every other program: one
// that deletes the parent right as the link's insert starts finds the file held
// and deletes nothing, and the link goes in under a parent that is there.
TEST_F(ReferringRowsTest, NoOtherProgramDeletesAParentBetweenTheWritersCheckAndItsInsert) {
    const std::vector<WriterCase> cases = {
        {"a link, its item", "DELETE FROM tblDESCR WHERE IID = 3; DELETE FROM tblITEM WHERE IID = 3;",
         [this] { return Said(InsertItemLinks(m_session, {3}, 30, 41)); }, "hr=0 in=3 held= gone="},
        {"a link, its state", "DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;",
         [this] { return Said(InsertItemLinks(m_session, {3}, 30, 41)); }, "hr=0 in=3 held= gone="},
        {"one state's links, an item", "DELETE FROM tblDESCR WHERE IID = 3; DELETE FROM tblITEM WHERE IID = 3;",
         [this] { return Said(InsertStateLinks(m_session, {3, 4}, 30, 41)); }, "hr=0 in=2 held=0 gone="},
        {"one state's links, their state",
         "DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;",
         [this] { return Said(InsertStateLinks(m_session, {3, 4}, 30, 41)); }, "hr=0 in=2 held=0 gone="},
        {"a moved link, its new folder", "DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;",
         [this] { return Said(MoveItemLinks(m_session, {5}, 30, 40, 30, 41)); }, "hr=0 in=5 held= gone="},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.writer);
        TearDown();
        SetUp();
        OtherProgramAt other{AppFile("item.mdb"), "INSERT INTO tblDESCR", c.otherProgram};
        sqlite3* db = m_session.Connection()->Handle();
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &OtherProgramAt::OnStatement, &other);
        const std::string said = c.write();
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        EXPECT_EQ(other.rc, SQLITE_BUSY) << "the other program's delete ran while the writer held the file";
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(Orphans(), "");
    }
}

TEST_F(ReferringRowsTest, StatesAndAttributesGoInUnderParentsTheFileHolds) {
    const RowWritten state = InsertState(m_session, State(7, 2, "Psoric"));
    EXPECT_EQ(Said(state), "hr=0 missing=none");
    EXPECT_EQ(Query("SELECT CID || '/' || LinkChar || '/' || CharStateName FROM tblCS WHERE CSID = " +
                    std::to_string(state.key)),
              "7/2/Psoric");
    // A key the file holds is refused as a duplicate, whatever the parent.
    CCharStateRecord held = State(2, 0, "Again");
    held.m_CSID = {6, DBSTATUS_S_OK};
    EXPECT_EQ(InsertState(m_session, held).hr, DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(Said(InsertAttribute(m_session, Attribute(50, 7))), "hr=0 missing=none");
    EXPECT_EQ(InsertAttribute(m_session, Attribute(50, 99)).hr, DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(Said(UpdateState(m_session, 2, 6, "Circulation", "n", true, 7)), "hr=0 missing=none");
    EXPECT_EQ(Query("SELECT LinkChar || Notes || Implicit FROM tblCS WHERE CSID = 6"), "7n1");
    EXPECT_EQ(Orphans(), "");
}

// A writer joins the transaction its caller runs, and what it refused leaves the
// caller's other writes in place.
TEST_F(ReferringRowsTest, AWriterJoinsItsCallersTransaction) {
    ASSERT_EQ(m_session.StartTransaction(), S_OK);
    EXPECT_EQ(Said(InsertItemLinks(m_session, {1}, 30, 41)), "hr=0 in=1 held= gone=");
    EXPECT_EQ(Said(InsertItemLinks(m_session, {1}, 30, 999)), "hr=0 in= held= gone= stateGone");
    EXPECT_TRUE(m_session.InTransaction());
    ASSERT_EQ(m_session.Abort(), S_OK);
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID = 1 AND CSID = 41"), "0");
}

}  // namespace
