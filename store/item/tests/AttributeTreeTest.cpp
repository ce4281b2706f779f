// The attribute tree keeps one top and no circle, whoever writes a grid's row: a
// row that would break it is refused in words, checked in the write's own
// transaction against what the file holds then; and a file another program
// broke is described in one text naming what is wrong.
#include "store/item/tests/ItemTestSupport.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "store/item/AttributeTree.h"
#include "store/item/Char.h"
#include "store/item/ReferringRows.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using itemtest::ItemStoreTest;

// The fixture's attributes: 1 Categories (the top); under it 2 Anatomy, 5
// Substance, 7 Miasm, 9 Meridian, 30 Favourites; 3 Digestive organ under
// Anatomy. States lead from Categories to Anatomy, Favourites, Meridian and
// Substance, and from Anatomy's "Digestion" (5) to Digestive organ.
class AttributeTreeTest : public ItemStoreTest {
public:
    // Rebuilds the file for each case. Database and session are closed so item.mdb can be removed.
    // The other program's statements then run on the fresh file before it is opened, so the writer
    // meets them as another program's changes.
    void Reopen(const std::string& otherProgram) {
        m_session.Close();
        m_db.CloseDatabase(false);
        std::remove(AppFile("item.mdb").c_str());
        MakeItems(4);
        // An empty string means the fixture's file as built.
        if (!otherProgram.empty())
            Exec(otherProgram);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
        ASSERT_EQ(m_session.Open(m_db.m_dataSource), S_OK);
    }
    // Closes the session before the database, as Reopen does, before the base fixture tears down.
    void TearDown() override {
        m_session.Close();
        m_db.CloseDatabase(false);
        ItemStoreTest::TearDown();
    }
    // A statement run by the grid's write, inside the writer's transaction.
    HRESULT Run(const std::string& sql) {
        // Executes on `m_session`, the same session the writer was given. That is why this
        // statement runs inside the writer's transaction.
        CCommand command;
        return command.Execute(m_session, sql);
    }
    RowWritten MoveAttribute(long cid, long parent) {
        // The statement stores `placed`, the parent the check gives, not the `parent` asked for.
        // That is why NewAttribute(0) is expected to hang the new row under 1.
        return WriteAttributeWith(m_session, cid, parent, [=, this](long placed) {
            return Run(StrFormat("UPDATE tblCHAR SET ParentChar = %ld WHERE CID = %ld;", placed, cid));
        });
    }
    RowWritten NewAttribute(long parent) {
        // A new attribute has no CID yet, so 0 goes to the writer.
        return WriteAttributeWith(m_session, 0, parent, [this](long placed) {
            return Run(StrFormat("INSERT INTO tblCHAR (CharName, ParentChar) VALUES ('Allergens', %ld);", placed));
        });
    }
    RowWritten LinkState(long cid, long csid, const char* name, long link) {
        // States get no placed value: the statement writes `link` as asked, and `name` only
        // appears in a refusal's words.
        return WriteStateWith(m_session, cid, link, name, [=, this] {
            return Run(StrFormat("UPDATE tblCS SET LinkChar = %ld WHERE CSID = %ld;", link, csid));
        });
    }

    CItemDatabase m_db;
    CSession m_session;
};

// Each case writes through a grid writer and checks the refusal's words, its error record, the end
// of the transaction and the value the file then holds.
TEST_F(AttributeTreeTest, AGridsRowThatWouldBreakTheTreeIsRefusedInWordsAndWritesNothing) {
    // `stored` is a query whose single value is compared with `expected`. On a refusal that value
    // is the one the fixture or the other program left.
    struct Case {
        const char* what;
        const char* otherProgram;   // the file as another program left it
        std::function<RowWritten(AttributeTreeTest&)> write;
        std::string refusal;        // empty: written
        const char* stored;         // what the file holds then
        const char* expected;
    };
    // The circle cases apply the other program's change before the keeper's write. Memory never
    // saw that change, so only a check against the file can refuse these writes.
    const Case cases[] = {
        {"a new attribute asked under none hangs under the top", "",
         [](AttributeTreeTest& t) { return t.NewAttribute(0); }, "",
         "SELECT ParentChar FROM tblCHAR WHERE CharName = 'Allergens'", "1"},
        {"a new attribute under an attribute of the keeper's choice", "",
         [](AttributeTreeTest& t) { return t.NewAttribute(5); }, "",
         "SELECT ParentChar FROM tblCHAR WHERE CharName = 'Allergens'", "5"},
        {"the first attribute of an empty file is its top", "DELETE FROM tblCS; DELETE FROM tblCHAR;",
         [](AttributeTreeTest& t) { return t.NewAttribute(0); }, "",
         "SELECT ifnull(ParentChar, 0) FROM tblCHAR WHERE CharName = 'Allergens'", "0"},
        {"the top stays under none", "", [](AttributeTreeTest& t) { return t.MoveAttribute(1, 0); }, "",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 1", "0"},
        {"a move within the tree", "", [](AttributeTreeTest& t) { return t.MoveAttribute(7, 5); }, "",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 7", "5"},
        {"another attribute under none would be a second top", "",
         [](AttributeTreeTest& t) { return t.MoveAttribute(2, 0); },
         "'Anatomy' cannot hang under no attribute: 'Categories' is the top of the attribute tree, and the tree has "
         "one top. Choose the attribute 'Anatomy' hangs under.",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 2", "1"},
        {"the top under an attribute below it", "", [](AttributeTreeTest& t) { return t.MoveAttribute(1, 3); },
         "'Categories' cannot hang under 'Digestive organ': 'Digestive organ' hangs under 'Anatomy', which hangs "
         "under 'Categories', so the attribute tree would have no top.",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 1", "0"},
        {"an attribute under itself", "", [](AttributeTreeTest& t) { return t.MoveAttribute(5, 5); },
         "'Substance' cannot hang under itself: the attribute tree would have no top.",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 5", "1"},
        {"a circle that another program's move makes of the keeper's move",
         "UPDATE tblCHAR SET ParentChar = 7 WHERE CID = 5;",
         [](AttributeTreeTest& t) { return t.MoveAttribute(7, 5); },
         "'Miasm' cannot hang under 'Substance': 'Substance' hangs under 'Miasm', so the attribute tree would have "
         "no top.",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 7", "1"},
        {"the top under an attribute another program put beside it",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL);",
         [](AttributeTreeTest& t) { return t.MoveAttribute(1, 40); },
         "'Categories' is the top of the attribute tree and hangs under no attribute; it cannot hang under "
         "'Allergens'.",
         "SELECT ParentChar FROM tblCHAR WHERE CID = 1", "0"},
        {"a state leading back up the links", "",
         [](AttributeTreeTest& t) { return t.LinkState(2, 6, "Circulation", 1); },
         "The state 'Circulation' of 'Anatomy' cannot lead to 'Categories': 'Categories' leads back to 'Anatomy', "
         "so the attribute tree would have no end.",
         "SELECT LinkChar FROM tblCS WHERE CSID = 6", "0"},
        {"a state leading back through another attribute", "",
         [](AttributeTreeTest& t) { return t.LinkState(3, 10, "Stomach", 1); },
         "The state 'Stomach' of 'Digestive organ' cannot lead to 'Categories': 'Categories' leads back to "
         "'Digestive organ' through 'Anatomy', so the attribute tree would have no end.",
         "SELECT LinkChar FROM tblCS WHERE CSID = 10", "0"},
        {"a state leading to its own attribute", "",
         [](AttributeTreeTest& t) { return t.LinkState(30, 41, "Acute", 30); },
         "The state 'Acute' of 'Favourites' cannot lead to its own attribute: the attribute tree would have no end.",
         "SELECT LinkChar FROM tblCS WHERE CSID = 41", "0"},
        {"a state leading on down", "", [](AttributeTreeTest& t) { return t.LinkState(30, 41, "Acute", 7); }, "",
         "SELECT LinkChar FROM tblCS WHERE CSID = 41", "7"},
        {"a circle another program's link makes of the keeper's link",
         "UPDATE tblCS SET LinkChar = 30 WHERE CSID = 11;",
         [](AttributeTreeTest& t) { return t.LinkState(30, 41, "Acute", 5); },
         "The state 'Acute' of 'Favourites' cannot lead to 'Substance': 'Substance' leads back to 'Favourites', so "
         "the attribute tree would have no end.",
         "SELECT LinkChar FROM tblCS WHERE CSID = 41", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(c.otherProgram);
        const RowWritten written = c.write(*this);
        EXPECT_EQ(written.refusal, c.refusal);
        // Every parent named in these cases is in the file, so a tree-shape refusal never reports
        // a missing parent as well.
        EXPECT_EQ(written.missing, MissingParent::None);
        if (c.refusal.empty()) {
            EXPECT_EQ(written.hr, S_OK);
        } else {
            // A refusal of shape comes back as DB_E_INTEGRITYVIOLATION, whatever `write` would
            // have returned.
            EXPECT_EQ(written.hr, DB_E_INTEGRITYVIOLATION);
            std::vector<ErrorRecord> records;
            GetErrorInfo(records);
            ASSERT_FALSE(records.empty());
            // The grid shows the first error record, so the words must lead the thread's records.
            EXPECT_EQ(records.front().description, c.refusal) << "the words are the error record the grid shows";
        }
        // The writer's transaction must be over whether the row went in or was refused, or the
        // next case's Reopen would close a session mid-transaction.
        EXPECT_FALSE(m_session.TransactionRuns()) << "the writer's transaction ended";
        // For a refusal this proves nothing was written. For example, Substance (5) still hangs
        // under 1 after being asked to hang under itself.
        EXPECT_EQ(Query(c.stored), c.expected);
    }
}

// Each tree hangs on the file's one top whatever else another program left at
// the top level, by the same rule in the file and in memory, and one text names
// all that is wrong (none for a sound tree) - without calling an attribute the
// file holds missing.
TEST_F(AttributeTreeTest, ABrokenTreeHangsOnItsTopAndOneTextNamesWhatIsWrong) {
    // A faulty tree's text is this head, the faults, then the `repair` tail. A sound tree gives an
    // empty string, with neither part.
    const std::string damaged = "Attribute data structure is damaged:\n- ";
    const std::string repair =
        "\nThe attribute tree hangs on 'Categories' and shows what its states lead to. Please repair it in "
        "Tovcatalog's Attribute Editor: Parent Attribute places an attribute, Link Attribute leads a state to one.";
    // `faults` holds the whole expected text, empty for a sound tree.
    struct Case {
        const char* what;
        const char* otherProgram;
        std::string faults;
    };
    // The NULL-parent case expects no fault, so NULL counts as "under none" just as 0 does. Adding
    // a 0 and a NULL row together shows that both count as second attributes at the top level.
    const Case cases[] = {
        {"a sound tree", "", ""},
        {"a top whose parent is NULL", "UPDATE tblCHAR SET ParentChar = NULL WHERE CID = 1;", ""},
        {"a second attribute under none, first by name",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL), (41, 'Aaron', 0);",
         damaged + "'Allergens' and 'Aaron' hang under no attribute, beside 'Categories', the top of the tree." +
             repair},
        {"a circle of parents: no attribute at the top",
         "UPDATE tblCHAR SET ParentChar = 2 WHERE CID = 1;",
         damaged + "'Categories' hangs under 'Anatomy', which hangs under 'Categories'." + repair},
        {"a parent the file lacks", "UPDATE tblCHAR SET ParentChar = 99 WHERE CID = 7;",
         damaged + "'Miasm' hangs under attribute #99, which the file does not hold." + repair},
        {"a state leading into a circle of links",
         "UPDATE tblCS SET LinkChar = 7 WHERE CSID = 11; INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) "
         "VALUES (60, 7, 'Psora', 5);",
         damaged + "The state 'Psora' of 'Miasm' leads to 'Substance', which leads back to 'Miasm'." + repair},
        {"a circle of links through the top",
         "UPDATE tblCS SET LinkChar = 1 WHERE CSID = 8;",
         damaged + "The state 'Gall bladder' of 'Digestive organ' leads to 'Categories', which leads back to "
                   "'Digestive organ' through 'Anatomy'." +
             repair},
        {"a state leading to its own attribute", "UPDATE tblCS SET LinkChar = 30 WHERE CSID = 41;",
         damaged + "The state 'Acute' of 'Favourites' leads to its own attribute." + repair},
        {"a link the file lacks", "UPDATE tblCS SET LinkChar = 99 WHERE CSID = 6;",
         damaged + "The state 'Circulation' of 'Anatomy' leads to attribute #99, which the file does not hold." +
             repair},
        {"a top whose parent is text, beside a second under none",
         "UPDATE tblCHAR SET ParentChar = 'none' WHERE CID = 1; UPDATE tblCHAR SET ParentChar = 0 WHERE CID = 2;",
         damaged + "'Anatomy' hangs under no attribute, beside 'Categories', the top of the tree." + repair},
        {"a top whose parent is past 32 bits, beside a second under none",
         "UPDATE tblCHAR SET ParentChar = 4294967297 WHERE CID = 1; UPDATE tblCHAR SET ParentChar = 0 WHERE CID = 2;",
         damaged + "'Anatomy' hangs under no attribute, beside 'Categories', the top of the tree." + repair},
    };
    // Every case, damaged or not, expects CID 1 as the top, both from the file and from memory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The database is opened after the damage, so its in-memory attribute list is read from
        // the damaged file.
        Reopen(c.otherProgram);
        TreeTopRow top;
        // ReadTreeTop reads the top from the file through the session; TreeTop below picks it from
        // the list in memory.
        ASSERT_EQ(ReadTreeTop(m_session, top), S_OK);
        EXPECT_EQ(top.cid, 1);
        EXPECT_EQ(top.name, "Categories");
        // A null here would end the case, since the checks below dereference it.
        const CChar* held = TreeTop(*m_db.m_pCharList);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->m_CID, 1) << "memory keeps the file's rule";
        // The text is built twice, from the file and from rows taken from memory, and both must
        // match `faults` exactly. In the last two cases Categories' parent is text, or 2^32+1, and
        // the expected text still names only Anatomy beside the top.
        EXPECT_EQ(DescribeTreeFaults(m_session), c.faults);
        EXPECT_EQ(DescribeTreeFaults(AttributeTreeRowsOf(*m_db.m_pCharList)), c.faults) << "memory tells the same";
    }
}

}  // namespace
