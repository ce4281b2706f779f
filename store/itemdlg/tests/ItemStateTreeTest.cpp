// The attribute-state tree bound to an item and as a chooser, its filling from the
// attribute data (damaged links and cycles included), and the attribute-state
// selection dialog built on it.
#include "store/itemdlg/ItemAttributeTreeDialog.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"

#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/StringTable.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/NewItemWizard.h"
#include "testing/KeyInput.h"
#include "testing/StackDepth.h"
#include "testing/WhenModal.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using itemdlgtest::ClickCheckBox;
using itemdlgtest::FindNode;
using itemdlgtest::PressSpace;
using itemdlgtest::Record;
using itemdlgtest::SaveCurRecParent;

class ItemStateTreeTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        MakeItems(5);
    }

    void TearDown() override {
        m_db.CloseDatabase(false);
        ItemStoreTest::TearDown();
    }

    void Open() { ASSERT_EQ(OpenQuietly(m_db), S_OK); }

    std::string Links(long iid) {
        return Query(StrFormat("SELECT group_concat(CID || '/' || CSID, ' ') FROM "
                               "(SELECT CID, CSID FROM tblDESCR WHERE IID = %ld ORDER BY CID, CSID)",
                               iid));
    }

    HTREEITEM Lung() { return FindNode(m_tree, {"Categories", "Meridians", "Lung"}); }

    CItemDatabase m_db;
    CItemStateTree m_tree;
};

TEST_F(ItemStateTreeTest, BoundToAnItemAClickWritesTheLinkAndTheNextDeletesIt) {
    Open();
    SaveCurRecParent parent(2);
    m_tree.Initialize(&m_db, parent.Window(), 0);
    const std::string before = Links(2);
    ASSERT_EQ(before, "5/13 9/22");

    ClickCheckBox(m_tree, Lung());
    EXPECT_TRUE(m_tree.GetCheck(Lung()));
    EXPECT_EQ(Links(2), "5/13 9/20 9/22");
    EXPECT_TRUE(m_tree.m_bModified);
    // The parent is asked once, with the node's record; the answer binds the item.
    ASSERT_EQ(parent.Questions().size(), 1u);
    EXPECT_EQ(parent.Questions()[0].checked, 1u);
    EXPECT_EQ(parent.Questions()[0].record, (tagTREEDATA{9, 20, 0, 1, -1}));
    EXPECT_EQ(m_tree.GetIID(), 2);
    // Without cascade the ancestors stay as they are.
    EXPECT_FALSE(m_tree.GetCheck(FindNode(m_tree, {"Categories", "Meridians"})));

    PressSpace(m_tree, Lung());
    EXPECT_FALSE(m_tree.GetCheck(Lung()));
    EXPECT_EQ(Links(2), before);
    EXPECT_EQ(parent.Questions().size(), 1u);

    // The root node stands for no state: checking it writes nothing.
    ClickCheckBox(m_tree, m_tree.GetRootItem());
    EXPECT_TRUE(m_tree.GetCheck(m_tree.GetRootItem()));
    EXPECT_EQ(Links(2), before);
}

// A check for an item or a state another program deleted since the tree showed
// it stores nothing (no ancestor either), says so, and the tree shows what is
// stored: without the state, or its window told that the item is gone.
TEST_F(ItemStateTreeTest, ACheckForAnItemOrAStateAnotherProgramDeletedIsRefusedInWords) {
    struct Case {
        const char* name;
        const char* otherProgram;
        std::function<std::string(CItemDatabase&)> said;
        bool itemGone;
    };
    const std::vector<Case> cases = {
        {"the item", "DELETE FROM tblDESCR WHERE IID = 2; DELETE FROM tblITEM WHERE IID = 2;",
         [](CItemDatabase& db) {
             return "Another program deleted the item '" + db.FindItem(2)->m_ItemName +
                    "' since it was shown here, so the check mark for 'Liver' was not stored.";
         },
         true},
        {"the state", "DELETE FROM tblDESCR WHERE CSID = 9; DELETE FROM tblCS WHERE CSID = 9;",
         [](CItemDatabase& db) {
             return "Another program deleted the attribute state 'Liver' since it was shown here, so the check mark "
                    "for '" + db.FindItem(2)->m_ItemName + "' was not stored.";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open();
        SaveCurRecParent parent(2);
        CItemStateTree tree;
        tree.Initialize(&m_db, parent.Window(), 1);   // with cascade
        tree.LoadItem(2);
        std::vector<long> told;
        QObject::connect(&tree, &CItemStateTree::ItemDeletedMeanwhile, [&told](long iid) { told.push_back(iid); });
        const std::string before = Query("SELECT count(*) FROM tblDESCR");
        Exec(c.otherProgram);
        const std::string left = Query("SELECT count(*) FROM tblDESCR");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, c.said(m_db));
        ClickCheckBox(tree, FindNode(tree, {"Categories", "Anatomy", "Digestion", "Liver"}));
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR"), left) << "before the other program: " << before;
        EXPECT_EQ(tovtest::ItemRowsWithoutParent(AppFile("item.mdb")), "");
        EXPECT_FALSE(tree.m_bModified);
        if (c.itemGone) {
            EXPECT_EQ(told, std::vector<long>{2});
            EXPECT_FALSE(tree.GetCheck(FindNode(tree, {"Categories", "Anatomy", "Digestion", "Liver"})));
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(FindNode(tree, {"Categories", "Anatomy", "Digestion", "Liver"}), nullptr);
            EXPECT_NE(FindNode(tree, {"Categories", "Anatomy", "Digestion", "Stomach"}), nullptr);
            EXPECT_TRUE(tree.GetCheck(FindNode(tree, {"Categories", "Meridians", "Stomach"}))) << "the item's marks";
        }
    }
}

// A row the item has already (checking) or lacks (unchecking) is what the mark
// says: no message, the mark changes, and nothing counts as modified.
TEST_F(ItemStateTreeTest, ARowThatIsThereOrMissingAlreadyIsNoChange) {
    Open();
    SaveCurRecParent parent(2);
    m_tree.Initialize(&m_db, parent.Window(), 0);
    m_tree.SetIID(2);
    const HTREEITEM stomach = FindNode(m_tree, {"Categories", "Meridians", "Stomach"});
    ClickCheckBox(m_tree, stomach);   // item 2 has it, LoadItem was not called
    EXPECT_TRUE(m_tree.GetCheck(stomach));
    m_tree.SetCheck(Lung(), true);    // item 2 lacks it
    ClickCheckBox(m_tree, Lung());
    EXPECT_FALSE(m_tree.GetCheck(Lung()));
    EXPECT_EQ(Links(2), "5/13 9/22");
    EXPECT_FALSE(m_tree.m_bModified);
    EXPECT_TRUE(parent.Questions().empty());
}

TEST_F(ItemStateTreeTest, AChooserWithCascadeAsksForEveryAncestorAndWritesNothing) {
    Open();
    SaveCurRecParent parent(0);
    m_tree.Initialize(&m_db, parent.Window(), 1);
    const std::string rows = Query("SELECT count(*) FROM tblDESCR");
    const HTREEITEM liver = FindNode(m_tree, {"Categories", "Anatomy", "Digestion", "Liver"});

    ClickCheckBox(m_tree, liver);
    const std::vector<tagTREEDATA> expected = {
        {3, 9, 0, 2, -1},   // Liver
        {2, 5, 3, 1, -1},   // Digestion
        {1, 1, 2, 0, -1},   // Anatomy
        {1, 0, 1, 0, -1},   // the root
    };
    ASSERT_EQ(parent.Questions().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parent.Questions()[i].checked, 1u) << i;
        EXPECT_EQ(parent.Questions()[i].record, expected[i]) << i;
    }
    for (HTREEITEM at = liver; at != nullptr; at = m_tree.GetParentItem(at))
        EXPECT_TRUE(m_tree.GetCheck(at)) << m_tree.GetItemText(at);

    // Unchecking asks for the node alone and leaves the ancestors checked.
    parent.Forget();
    ClickCheckBox(m_tree, liver);
    ASSERT_EQ(parent.Questions().size(), 1u);
    EXPECT_EQ(parent.Questions()[0].checked, 0u);
    EXPECT_EQ(parent.Questions()[0].record, expected[0]);
    EXPECT_FALSE(m_tree.GetCheck(liver));
    EXPECT_TRUE(m_tree.GetCheck(m_tree.GetParentItem(liver)));

    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR"), rows);
    EXPECT_FALSE(m_tree.m_bModified);
}

// After the tree cleared its marks, checking the node last checked is a new
// request and reaches the parent (a chooser would otherwise lose the state).
TEST_F(ItemStateTreeTest, ANodeCheckedAgainAfterTheMarksWereClearedIsHandled) {
    Open();
    SaveCurRecParent parent(0);
    m_tree.Initialize(&m_db, parent.Window(), 0);
    ClickCheckBox(m_tree, Lung());
    m_tree.UncheckAll();
    ClickCheckBox(m_tree, Lung());
    EXPECT_TRUE(m_tree.GetCheck(Lung()));
    ASSERT_EQ(parent.Questions().size(), 2u);
    EXPECT_EQ(parent.Questions()[1].checked, 1u);
}

TEST_F(ItemStateTreeTest, ALinkThatCannotBeWrittenIsReportedAndItsMarkUndone) {
    Open();
    // The file stays as it is; this program may only read it now.
    m_db.m_dataSource.Close();
    ASSERT_EQ(m_db.m_dataSource.Open(m_db.m_strConnectionString + ";Mode=Read"), S_OK);
    SaveCurRecParent parent(2);
    m_tree.Initialize(&m_db, parent.Window(), 1);
    ASSERT_EQ(m_tree.LoadItem(2), S_OK);
    const HTREEITEM stomach = FindNode(m_tree, {"Categories", "Meridians", "Stomach"});
    ASSERT_TRUE(m_tree.GetCheck(stomach));

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "read-only").ExpectMessageBox(IDOK, "read-only");
        ClickCheckBox(m_tree, Lung());     // checking: refused
        PressSpace(m_tree, stomach);       // unchecking: refused
    }
    EXPECT_FALSE(m_tree.GetCheck(Lung()));
    EXPECT_FALSE(m_tree.GetCheck(FindNode(m_tree, {"Categories", "Meridians"})));   // no cascade either
    EXPECT_TRUE(m_tree.GetCheck(stomach));
    EXPECT_FALSE(m_tree.m_bModified);
    EXPECT_EQ(Links(2), "5/13 9/22");
}

TEST_F(ItemStateTreeTest, LoadItemChecksTheItemsStatesAndWritesNothing) {
    Open();
    SaveCurRecParent parent(0);
    m_tree.Initialize(&m_db, parent.Window(), 1);
    ASSERT_EQ(m_tree.LoadItem(5), S_OK);
    std::vector<std::string> checked;
    for (HTREEITEM item : itemdlgtest::AllNodes(m_tree))
        if (m_tree.GetCheck(item))
            checked.push_back(m_tree.GetItemText(item));
    EXPECT_EQ(checked, (std::vector<std::string>{"Often used", "Small Intestine", "Nosode"}));
    EXPECT_EQ(m_tree.GetIID(), 5);
    EXPECT_TRUE(parent.Questions().empty());
    ASSERT_EQ(m_tree.LoadItem(0), 0);
    EXPECT_FALSE(m_tree.IsAnyNodeChecked());
}

// A second state leading to the meridians shows them twice; SelectAllMeridians
// checks them in both places (with their ancestors) and writes each link once.
TEST_F(ItemStateTreeTest, SelectAllMeridiansChecksEveryOccurrence) {
    Exec("INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
         "VALUES (50, 2, 'Channels', 0, 9, 0, 0)");
    Open();
    SaveCurRecParent parent(3);
    m_tree.Initialize(&m_db, parent.Window(), 0);
    m_tree.SelectAllMeridians();

    int meridianNodes = 0;
    for (HTREEITEM item : itemdlgtest::AllNodes(m_tree)) {
        if (Record(m_tree, item).CID != kMeridianCharId)
            continue;
        ++meridianNodes;
        for (HTREEITEM at = item; at != nullptr; at = m_tree.GetParentItem(at))
            EXPECT_TRUE(m_tree.GetCheck(at)) << m_tree.GetItemText(at);
    }
    EXPECT_EQ(meridianNodes, 2 * itemfixture::kMeridianStates);
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID = 3 AND CID = 9"), "14");
    // The ancestors' states, once each: Anatomy, Meridians, Channels; the root writes nothing.
    EXPECT_EQ(Query("SELECT group_concat(CID || '/' || CSID, ' ') FROM "
                    "(SELECT CID, CSID FROM tblDESCR WHERE IID = 3 AND CID <> 9 AND CID <> 5 ORDER BY CID, CSID)"),
              "1/1 1/3 2/50");
    EXPECT_FALSE(m_tree.GetCheck(FindNode(m_tree, {"Categories", "Substance", "Herbal"})));
}

TEST_F(ItemStateTreeTest, WithLinksShownALinkingNodeNamesTheAttributeItLeadsTo) {
    Open();
    m_tree.Initialize(&m_db, nullptr, 0);
    ASSERT_EQ(m_tree.PopulateTree(1), S_OK);
    const HTREEITEM root = m_tree.GetRootItem();
    EXPECT_EQ(m_tree.GetItemText(root), "Categories    (linked to: Categories)");
    EXPECT_EQ(m_tree.GetItemText(m_tree.GetChildItem(root)), "Anatomy    (linked to: Anatomy)");
    EXPECT_NE(FindNode(m_tree, {"Categories    (linked to: Categories)", "Favourites    (linked to: Favourites)",
                                "Acute"}),
              nullptr);
}

// How the attribute data shapes the tree. Each case changes the fixture's data as
// another program might, fills the tree and looks at the result and the one box
// it expects: the tree hangs on the file's top, and damage is named as it is.
TEST_F(ItemStateTreeTest, TheAttributeDataShapesTheTree) {
    struct Case {
        const char* what;
        const char* sql;
        const char* message;   // a part of the one message expected; null: none
        UINT icon;
        std::function<void(CItemStateTree&)> check;
    };
    const Case cases[] = {
        {"several attributes under none: one root, the top, and the others named",
         "UPDATE tblCHAR SET ParentChar = 0 WHERE CID IN (5, 7, 30)",
         "Attribute data structure is damaged:\n- 'Substance', 'Miasm' and 'Favourites' hang under no attribute, "
         "beside 'Categories', the top of the tree.\nThe attribute tree hangs on 'Categories'",
         MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) {
             EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Categories");
             EXPECT_EQ(tree.GetNextSiblingItem(tree.GetRootItem()), nullptr);
             EXPECT_NE(FindNode(tree, {"Categories", "Substance", "Nosode"}), nullptr);
         }},
        {"a second attribute under none, first by name",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL)",
         "- 'Allergens' hangs under no attribute, beside 'Categories', the top of the tree.", MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) { EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Categories"); }},
        {"a circle of parents: the tree hangs on the lowest number",
         "UPDATE tblCHAR SET ParentChar = 9 WHERE CID = 1",
         "- 'Categories' hangs under 'Meridian', which hangs under 'Categories'.", MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) {
             EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Categories");
             EXPECT_NE(FindNode(tree, {"Categories", "Meridians", "Lung"}), nullptr);
         }},
        {"a link to a missing attribute ends that branch",
         "UPDATE tblCS SET LinkChar = 99 WHERE CSID = 6",
         "Attribute data structure is damaged:\n- The state 'Circulation' of 'Anatomy' leads to attribute #99, "
         "which the file does not hold.",
         MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) {
             const HTREEITEM circulation = FindNode(tree, {"Categories", "Anatomy", "Circulation"});
             ASSERT_NE(circulation, nullptr);
             EXPECT_EQ(tree.GetChildItem(circulation), nullptr);
             EXPECT_EQ(Record(tree, circulation), (tagTREEDATA{2, 6, 99, 1, -1}));
             EXPECT_NE(FindNode(tree, {"Categories", "Anatomy", "Nervous system"}), nullptr);
             EXPECT_NE(FindNode(tree, {"Categories", "Substance", "Nosode"}), nullptr);
         }},
        {"a link back to an attribute on the path ends that branch, named as the circle it is",
         "UPDATE tblCS SET LinkChar = 2 WHERE CSID = 8",
         "- The state 'Gall bladder' of 'Digestive organ' leads to 'Anatomy', which leads back to 'Digestive "
         "organ'.",
         MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) {
             const HTREEITEM gall = FindNode(tree, {"Categories", "Anatomy", "Digestion", "Gall bladder"});
             ASSERT_NE(gall, nullptr);
             EXPECT_EQ(tree.GetChildItem(gall), nullptr);
             EXPECT_NE(FindNode(tree, {"Categories", "Anatomy", "Digestion", "Stomach"}), nullptr);
             EXPECT_NE(FindNode(tree, {"Categories", "Meridians", "Lung"}), nullptr);
         }},
        {"a state leading to the root is a circle too",
         "UPDATE tblCS SET LinkChar = 1 WHERE CSID = 41",
         "- The state 'Acute' of 'Favourites' leads to 'Categories', which leads back to 'Favourites'.",
         MB_ICONEXCLAMATION,
         [](CItemStateTree& tree) {
             const HTREEITEM acute = FindNode(tree, {"Categories", "Favourites", "Acute"});
             ASSERT_NE(acute, nullptr);
             EXPECT_EQ(tree.GetChildItem(acute), nullptr);
         }},
        {"a root attribute without states is one node",
         "DELETE FROM tblCS WHERE CID = 1", nullptr, 0,
         [](CItemStateTree& tree) {
             EXPECT_EQ(tree.GetCount(), 1u);
             EXPECT_EQ(Record(tree, tree.GetRootItem()), (tagTREEDATA{1, 0, 1, 0, -1}));
         }},
        {"no attributes at all", "DELETE FROM tblCS; DELETE FROM tblCHAR",
         "There are no attributes in the database. Attribute tree will be empty.", MB_ICONINFORMATION,
         [](CItemStateTree& tree) { EXPECT_EQ(tree.GetCount(), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.CloseDatabase(false);
        std::remove(AppFile("item.mdb").c_str());
        MakeItems(5);
        Exec(c.sql);
        Open();
        tovtest::ScriptedPrompter prompts;
        if (c.message != nullptr)
            prompts.ExpectMessageBox(IDOK, c.message);
        CItemStateTree tree;
        tree.Initialize(&m_db, nullptr, 0);
        EXPECT_EQ(prompts.Pending(), 0u);
        if (c.message != nullptr && !prompts.Shown().empty()) {
            EXPECT_EQ(prompts.Shown().size(), 1u) << "one box";
            EXPECT_EQ(prompts.Shown()[0].Icon(), c.icon);
            EXPECT_EQ(prompts.Shown()[0].text.find("missing"), std::string::npos);
        }
        c.check(tree);
    }
}

// A file whose attributes lead one to the next 3,000 levels deep, its first item
// linked to the deepest state. The attribute-state tree in every window that
// shows it - bound to the item as on Tovcatalog's attribute page, the selection
// dialog, the New Item Wizard's page of states, Edit Multiple Items - opens with a
// node per state, filled without the stack going deeper than a flat walk's (a
// walk recursing by the depth would pass that bound many times over here, so no
// deeper file is needed to show it); the user opens the chain level by level (+,
// Down); the bound tree shows the deepest state checked; and each window goes again.
TEST_F(ItemStateTreeTest, AChainThousandsOfLevelsDeepOpensInEveryWindowOfTheTree) {
    constexpr int kLevels = 3000;
    constexpr int kOpenedByHand = 10;
    std::remove(AppFile("item.mdb").c_str());
    itemfixture::ItemFixtureOptions options;
    options.items = 3;
    options.deepLevels = kLevels;
    ASSERT_EQ(itemfixture::MakeItemDatabase(AppFile("item.mdb"), options), S_OK);
    Open();
    const UINT nodes = 1 + static_cast<UINT>(std::stoul(Query("SELECT count(*) FROM tblCS")));
    const auto look = [&](CItemStateTree& tree, bool bound) {
        EXPECT_EQ(tree.GetCount(), nodes);
        if (!tree.isVisible()) {
            tree.resize(400, 600);
            tree.show();
        }
        // With "Show links" a state's text goes on with the attribute it leads to.
        const auto shows = [&tree](HTREEITEM item, const std::string& text) {
            return item != nullptr && tree.GetItemText(item).rfind(text, 0) == 0;
        };
        HTREEITEM at = tree.GetChildItem(tree.GetRootItem());
        while (at != nullptr && !shows(at, "Deep"))
            at = tree.GetNextSiblingItem(at);
        ASSERT_NE(at, nullptr);
        tree.setFocus();
        tree.SelectItem(at);
        for (int level = 1; level <= kOpenedByHand; ++level) {
            tovtest::KeyClick(&tree, Qt::Key_Plus, QStringLiteral("+"));
            tree.doItemsLayout();   // the view lays the opened level out before the next key
            tovtest::KeyClick(&tree, Qt::Key_Down);
            ASSERT_TRUE(shows(tree.GetSelectedItem(), StrFormat("Step %d", level))) << level;
        }
        for (int level = 1; level <= kLevels && at != nullptr; ++level)
            at = tree.GetChildItem(at);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(tree.GetItemText(at), StrFormat("Step %d", kLevels)) << "the last state leads nowhere";
        EXPECT_EQ(tree.GetChildItem(at), nullptr);
        EXPECT_EQ(tree.GetCheck(at), bound);
    };
    {
        SaveCurRecParent parent(1);
        auto tree = std::make_unique<CItemStateTree>();
        tovtest::StackProbe probe;
        QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, tree.get(), [&probe] { probe.Touch(); });
        tree->Initialize(&m_db, parent.Window(), 1);
        tree->LoadItem(1);
        EXPECT_GT(probe.Deepest(), 0u);
        EXPECT_LT(probe.Deepest(), tovtest::kFlatWalkBytes);
        look(*tree, true);
        tree->PopulateTree(1);   // Tovcatalog's "Show links"
        EXPECT_LT(probe.Deepest(), tovtest::kFlatWalkBytes);
        look(*tree, false);
    }
    {
        CItemAttributeTreeDialog dialog(&m_db);
        tovtest::WhenModal([&](QWidget* modal) {
            look(*GetDlgItem<CItemStateTree>(modal, CItemAttributeTreeDialog::IDC_TREE), false);
            tovtest::ClickButton(modal, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    {
        CItem item;
        CWizardSheet sheet(&m_db, &item, AFX_IDS_APP_TITLE);
        sheet.show();
        SetDlgItemText(&sheet, CIntroPage::IDC_NAME, "Fresh item");
        tovtest::ClickButton(&sheet, ID_WIZNEXT);
        tovtest::ClickButton(&sheet, ID_WIZNEXT);
        auto* page = dynamic_cast<CDescrTreePage*>(sheet.GetPage(sheet.GetActiveIndex()));
        ASSERT_NE(page, nullptr);
        look(*page->GetTree(), false);
    }
    {
        CItemStateEditDialog dialog(&m_db);
        dialog.show();
        look(*dialog.GetTree(), false);
    }
}

// A chain one state wide below "Categories" whose deepest state lies one level past
// the deepest a tree opens ("Deep" on level 2, "Step n" on level n + 2). In every
// window of the attribute-state tree, numpad * on "Deep" and the deepest state
// found and selected (the tree opens its parents) open every level above the bound
// and none on it: Qt lays the rows out one call deeper per open level.
TEST_F(ItemStateTreeTest, NoWindowOfTheTreeOpensTheChainOnTheBoundOrBelow) {
    constexpr int kLevels = kMaxOpenTreeLevels - 1;
    std::remove(AppFile("item.mdb").c_str());
    itemfixture::ItemFixtureOptions options;
    options.items = 3;
    options.deepLevels = kLevels;
    ASSERT_EQ(itemfixture::MakeItemDatabase(AppFile("item.mdb"), options), S_OK);
    Open();
    const auto look = [](CItemStateTree& tree) {
        if (!tree.isVisible()) {
            tree.resize(400, 600);
            tree.show();
        }
        HTREEITEM deep = tree.GetChildItem(tree.GetRootItem());
        while (deep != nullptr && tree.GetItemText(deep).rfind("Deep", 0) != 0)
            deep = tree.GetNextSiblingItem(deep);
        ASSERT_NE(deep, nullptr);
        HTREEITEM bottom = deep;
        while (tree.GetChildItem(bottom) != nullptr)
            bottom = tree.GetChildItem(bottom);
        const auto expectOpenToTheBound = [&] {
            tree.doItemsLayout();
            int level = 2;
            for (HTREEITEM at = deep; at != nullptr; at = tree.GetChildItem(at), ++level)
                ASSERT_EQ(tree.GetItemState(at, TVIS_EXPANDED) != 0, level < kMaxOpenTreeLevels) << level;
            EXPECT_EQ(level - 1, kMaxOpenTreeLevels + 1) << "the deepest state stays in the tree";
            RECT rect;
            EXPECT_TRUE(tree.GetItemRect(tree.GetParentItem(bottom), &rect, false)) << "level 1,000 shows";
            EXPECT_FALSE(tree.GetItemRect(bottom, &rect, false)) << "level 1,001 does not";
        };
        tree.setFocus();
        tree.SelectItem(deep);
        tovtest::KeypadClick(&tree, Qt::Key_Asterisk);
        expectOpenToTheBound();
        tree.collapseAll();
        tree.Expand(tree.GetRootItem(), TVE_EXPAND);
        tree.SelectItem(bottom);
        tree.EnsureVisible(bottom);
        expectOpenToTheBound();
    };
    {
        SaveCurRecParent parent(1);
        auto tree = std::make_unique<CItemStateTree>();
        tree->Initialize(&m_db, parent.Window(), 1);
        tree->LoadItem(1);
        look(*tree);
    }
    {
        CItemAttributeTreeDialog dialog(&m_db);
        tovtest::WhenModal([&](QWidget* modal) {
            look(*GetDlgItem<CItemStateTree>(modal, CItemAttributeTreeDialog::IDC_TREE));
            tovtest::ClickButton(modal, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    {
        CItem item;
        CWizardSheet sheet(&m_db, &item, AFX_IDS_APP_TITLE);
        sheet.show();
        SetDlgItemText(&sheet, CIntroPage::IDC_NAME, "Fresh item");
        tovtest::ClickButton(&sheet, ID_WIZNEXT);
        tovtest::ClickButton(&sheet, ID_WIZNEXT);
        auto* page = dynamic_cast<CDescrTreePage*>(sheet.GetPage(sheet.GetActiveIndex()));
        ASSERT_NE(page, nullptr);
        look(*page->GetTree());
    }
    {
        CItemStateEditDialog dialog(&m_db);
        dialog.show();
        look(*dialog.GetTree());
    }
}

// The selection dialog: a chooser without cascade whose chosen states stay in
// the attribute list after Cancel as after OK.
TEST_F(ItemStateTreeTest, TheSelectionDialogKeepsTheChosenStatesAfterCancel) {
    Open();
    CChar* meridian = m_db.m_pCharList->GetCharFromId(9);
    CChar* categories = m_db.m_pCharList->GetCharFromId(1);
    CChar* substance = m_db.m_pCharList->GetCharFromId(5);
    meridian->AddState(33);   // left from before: the dialog starts afresh

    CItemAttributeTreeDialog dialog(&m_db);
    tovtest::WhenModal([&](QWidget* modal) {
        auto* tree = GetDlgItem<CItemStateTree>(modal, CItemAttributeTreeDialog::IDC_TREE);
        ASSERT_NE(tree, nullptr);
        ClickCheckBox(*tree, FindNode(*tree, {"Categories", "Meridians", "Lung"}));
        ClickCheckBox(*tree, tree->GetRootItem());
        ClickCheckBox(*tree, FindNode(*tree, {"Categories", "Substance"}));   // the state only
        const HTREEITEM herbal = FindNode(*tree, {"Categories", "Substance", "Herbal"});
        ClickCheckBox(*tree, herbal);
        ClickCheckBox(*tree, herbal);
        EXPECT_FALSE(tree->GetCheck(FindNode(*tree, {"Categories", "Meridians"})));
        tovtest::ClickButton(modal, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(meridian->m_ChosenStates, (std::vector<long>{20}));
    EXPECT_EQ(categories->m_ChosenStates, (std::vector<long>{0, 4}));
    EXPECT_TRUE(substance->m_ChosenStates.empty());
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR"), "11");
}

}  // namespace
