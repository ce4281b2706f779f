// The item model: opening, the attribute tree and its walk, new attribute states,
// link clearing, the two ini settings and the item dialogs it runs.
#include "store/item/AttributeGraph.h"
#include "store/item/ItemDialogs.h"
#include "store/item/tests/ItemTestSupport.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/profile/PrivateProfile.h"
#include "testing/StackDepth.h"

#include <filesystem>

namespace {

using itemtest::ItemStoreTest;
using tovtest::ScriptedPrompter;

// The tree in depth-first order, a line per node: indent, text, [CID/CSID],
// "->" LinkChar, "^" parent CID.
std::string Dump(const CAttributeTreeNode* root) {
    // Dump renders each node as one line in kFixtureTree's form, with two spaces of indent per
    // level below the root; for example, Liver, three levels down under Digestion, gets six
    // spaces.
    std::string text;
    // GetNextNode(root) steps in depth-first order and returns null once the walk would leave
    // root's subtree, which ends the loop.
    for (const CAttributeTreeNode* node = root; node != nullptr; node = node->GetNextNode(root))
        text += std::string(static_cast<std::size_t>(2 * node->GetDistanceFromRoot()), ' ') +
                StrFormat("%s [%ld/%ld] ->%ld ^%ld\n", node->m_strText.c_str(), node->m_CID, node->m_CSID,
                          node->m_LinkChar, node->m_ParentCID);
    return text;
}

// Node identifiers in the same walk order, so a test can check that the model numbers nodes
// depth-first as it builds them.
std::vector<long> NodeIds(const CAttributeTreeNode* root) {
    std::vector<long> ids;
    for (const CAttributeTreeNode* node = root; node != nullptr; node = node->GetNextNode(root))
        ids.push_back(node->m_nNodeId);
    return ids;
}

// The fixture database as Dump prints it: the root Categories [1/0], and under each state the
// states of the attribute its LinkChar names. Siblings come sorted by name, not by CSID: Acute
// (41) comes before Often used (40). Thirty lines, so thirty nodes.
constexpr const char* kFixtureTree = R"(Categories [1/0] ->1 ^0
  Anatomy [1/1] ->2 ^0
    Circulation [2/6] ->0 ^1
    Digestion [2/5] ->3 ^1
      Gall bladder [3/8] ->0 ^2
      Liver [3/9] ->0 ^2
      Stomach [3/10] ->0 ^2
    Nervous system [2/7] ->0 ^1
  Favourites [1/2] ->30 ^0
    Acute [30/41] ->0 ^1
    Often used [30/40] ->0 ^1
  Meridians [1/3] ->9 ^0
    Bladder [9/26] ->0 ^1
    Conception Vessel [9/33] ->0 ^1
    Gall Bladder [9/30] ->0 ^1
    Governing Vessel [9/32] ->0 ^1
    Heart [9/24] ->0 ^1
    Kidney [9/27] ->0 ^1
    Large Intestine [9/21] ->0 ^1
    Liver [9/31] ->0 ^1
    Lung [9/20] ->0 ^1
    Pericardium [9/28] ->0 ^1
    Small Intestine [9/25] ->0 ^1
    Spleen [9/23] ->0 ^1
    Stomach [9/22] ->0 ^1
    Triple Warmer [9/29] ->0 ^1
  Substance [1/4] ->5 ^0
    Herbal [5/11] ->0 ^1
    Mineral [5/12] ->0 ^1
    Nosode [5/13] ->0 ^1
)";

class ItemModelTest : public ItemStoreTest {};

TEST_F(ItemModelTest, InitModelBuildsTheTreeInDepthFirstOrder) {
    MakeItems(12);
    CItemModel model;
    // Before InitModel the model is invalid and its tree is a bare root.
    EXPECT_FALSE(model.IsValid());
    EXPECT_FALSE(model.GetAttributeTree()->HasChildren());
    ASSERT_TRUE(InitQuietly(model));
    EXPECT_TRUE(model.IsValid());
    EXPECT_EQ(model.m_nItemCount, 12);
    EXPECT_EQ(Dump(model.GetAttributeTree()), kFixtureTree);
    const std::vector<long> ids = NodeIds(model.GetAttributeTree());
    // On the first build the thirty nodes are numbered 0 to 29 in walk order.
    ASSERT_EQ(ids.size(), 30u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], static_cast<long>(i));

    // A rebuild has the same shape and new identifiers.
    EXPECT_EQ(model.LoadAttributeTree(), 0);
    EXPECT_EQ(Dump(model.GetAttributeTree()), kFixtureTree);
    // A rebuild does not reset the counter: the second tree takes 30 to 59, and the counter then
    // holds 60, the next free identifier.
    EXPECT_EQ(NodeIds(model.GetAttributeTree()).front(), 30);
    EXPECT_EQ(NodeIds(model.GetAttributeTree()).back(), 59);
    EXPECT_EQ(model.m_nNodeCounter, 60);
}

TEST_F(ItemModelTest, LinksBackIntoThePathEndTheBranchAndUnknownLinksAreLeaves) {
    MakeItems(0);
    Exec("UPDATE tblCS SET LinkChar = 2 WHERE CSID = 9;"     // Liver (organ) -> Anatomy, above it
         "UPDATE tblCS SET LinkChar = 1 WHERE CSID = 13;"    // Nosode -> the root attribute
         "UPDATE tblCS SET LinkChar = 30 WHERE CSID = 40;"   // Often used -> its own attribute
         "UPDATE tblCS SET LinkChar = 99 WHERE CSID = 6;"    // Circulation -> no such attribute
         "UPDATE tblCS SET LinkChar = 5 WHERE CSID = 41;");  // Acute -> Substance: no cycle
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    // Substance hangs below Acute first; the root's own Substance builds it when opened.
    const CAttributeTreeNode* substance = model.FindAttributeTreeNode(1, 4);
    ASSERT_NE(substance, nullptr);
    // A pending node reports child nodes to come while none are attached yet, so its states are
    // built only when it is opened.
    EXPECT_TRUE(substance->m_bPending);
    EXPECT_TRUE(substance->HasChildNodes());
    EXPECT_FALSE(substance->HasChildren());
    // OpenAllNodes expands every pending node, which clears the flag.
    itemtest::OpenAllNodes(model);
    EXPECT_FALSE(substance->m_bPending);
    const std::string tree = Dump(model.GetAttributeTree());
    // The unknown link 99 stays on the node but gives it no children: the next line is its sibling
    // Digestion.
    EXPECT_NE(tree.find("    Circulation [2/6] ->99 ^1\n    Digestion"), std::string::npos) << tree;
    // A link to an attribute already on the node's path, here Anatomy two levels up, ends the
    // branch at that state.
    EXPECT_NE(tree.find("      Liver [3/9] ->2 ^2\n      Stomach"), std::string::npos) << tree;
    EXPECT_NE(tree.find("    Nosode [5/13] ->1 ^1\n"), std::string::npos) << tree;
    // A link to the state's own attribute is also on its path, so Often used stays a leaf and
    // Meridians follows it.
    EXPECT_NE(tree.find("    Often used [30/40] ->30 ^1\n  Meridians"), std::string::npos) << tree;
    // The same attribute may hang in two places when no path repeats.
    EXPECT_NE(tree.find("    Acute [30/41] ->5 ^1\n      Herbal [5/11] ->0 ^30\n"), std::string::npos) << tree;
    // The thirty fixture nodes plus Herbal, Mineral and Nosode repeated under Acute make 33.
    EXPECT_EQ(NodeIds(model.GetAttributeTree()).size(), 33u);
}

TEST_F(ItemModelTest, WalkStartsBelowTheRootAndFindsTheFirstMatch) {
    MakeItems(0);
    Exec("UPDATE tblCS SET LinkChar = 5 WHERE CSID = 41;");   // Substance twice in the tree
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    // The walk starts below the root, so the root's own pair, CID 1 and CSID 0, is never matched.
    EXPECT_EQ(model.FindAttributeTreeNode(1, 0), nullptr) << "the root's own pair";
    EXPECT_EQ(model.FindAttributeTreeNode(1), nullptr);
    const CAttributeTreeNode* lung = model.FindAttributeTreeNode(9, 20);
    ASSERT_NE(lung, nullptr);
    EXPECT_EQ(lung->m_strText, "Lung");
    const CAttributeTreeNode* herbal = model.FindAttributeTreeNode(5, 11);
    ASSERT_NE(herbal, nullptr);
    // Favourites sorts before Substance, so the copy of Herbal under Acute is reached first.
    EXPECT_EQ(herbal->GetParentNode()->m_strText, "Acute") << "the first in depth-first order";
    // A known attribute with an unknown state finds nothing.
    EXPECT_EQ(model.FindAttributeTreeNode(9, 99), nullptr);
}

// A file another program broke is shown as it is, hung on its top, never as an
// empty tree nor on another attribute; the model names what is wrong.
TEST_F(ItemModelTest, ABrokenTreeHangsOnItsTopAndItsFaultsAreNamed) {
    // Each case holds one kind of damage: the SQL that breaks the fresh fixture, and the text
    // AttributeTreeFaults must contain, empty for none.
    struct Case {
        const char* what;
        const char* sql;
        const char* fault;
    };
    const Case cases[] = {
        {"a circle of parents: no attribute under none", "UPDATE tblCHAR SET ParentChar = 9 WHERE ParentChar = 0;",
         "- 'Categories' hangs under 'Meridian', which hangs under 'Categories'."},
        {"a second attribute under none, first by name",
         "INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL);",
         "- 'Allergens' hangs under no attribute, beside 'Categories', the top of the tree."},
        {"a sound tree", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the file makes MakeItems build a fresh fixture, so no case sees the damage left
        // by the one before.
        std::remove(AppFile("item.mdb").c_str());
        MakeItems(0);
        Exec(c.sql);
        CItemModel model;
        ASSERT_TRUE(InitQuietly(model)) << "the model shows nothing itself";
        // In every case the top of the tree stays Categories with CID 1.
        EXPECT_EQ(model.GetAttributeTree()->m_CID, 1);
        EXPECT_EQ(model.GetAttributeTree()->m_strText, "Categories");
        // The rest of the tree is still built: a meridian state two levels down is found.
        const CAttributeTreeNode* lung = model.FindAttributeTreeNode(9, 20);
        ASSERT_NE(lung, nullptr);
        EXPECT_EQ(lung->m_strText, "Lung");
        // An empty expected fault requires no faults at all, not just the absence of some text.
        if (*c.fault == '\0')
            EXPECT_EQ(model.AttributeTreeFaults(), "");
        else
            EXPECT_NE(model.AttributeTreeFaults().find(c.fault), std::string::npos) << model.AttributeTreeFaults();
    }
}

TEST_F(ItemModelTest, NewAttributeStateGetsItsNodeWhereItsAttributeHangs) {
    MakeItems(0);
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    // The counter's value before the call is the identifier the new state's node must receive.
    const long nextId = model.m_nNodeCounter;

    CCharState* state = model.CreateAttributeState(itemfixture::kFavouritesCID, "  Chronic  ");
    ASSERT_NE(state, nullptr);
    // The name is trimmed before it is stored, both in the returned state and in tblCS.
    EXPECT_EQ(state->m_CharStateName, "Chronic");
    EXPECT_EQ(Query(StrFormat("SELECT CharStateName FROM tblCS WHERE CSID = %ld", state->m_CSID)), "Chronic");
    const CAttributeTreeNode* node = model.FindAttributeTreeNode(itemfixture::kFavouritesCID, state->m_CSID);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_strText, "Chronic");
    EXPECT_EQ(node->m_LinkChar, 0);
    // The new node links to no attribute and records Favourites' parent CID 1, as its fixture
    // siblings do.
    EXPECT_EQ(node->m_ParentCID, 1);
    EXPECT_EQ(node->m_nNodeId, nextId);
    EXPECT_EQ(node->GetParentNode()->m_strText, "Favourites");
    // The node is appended last rather than placed in name order: Chronic would sort between Acute
    // and Often used.
    EXPECT_EQ(node->GetParentNode()->GetLastChild(), node);

    // An attribute no state leads to gets the state but no node.
    CCharState* miasm = model.CreateAttributeState(7, "Psora");
    ASSERT_NE(miasm, nullptr);
    EXPECT_EQ(model.FindAttributeTreeNode(7, miasm->m_CSID), nullptr);
    // Only Chronic's node advanced the counter.
    EXPECT_EQ(model.m_nNodeCounter, nextId + 1);

    const std::string states = Query("SELECT count(*) FROM tblCS");
    ScriptedPrompter prompts;   // none of these says anything
    // Blank or empty names and the unknown attribute 404 return null, and the row count shows they
    // write nothing.
    EXPECT_EQ(model.CreateAttributeState(itemfixture::kFavouritesCID, "   "), nullptr);
    EXPECT_EQ(model.CreateAttributeState(itemfixture::kFavouritesCID, ""), nullptr);
    EXPECT_EQ(model.CreateAttributeState(404, "Nowhere"), nullptr);
    EXPECT_EQ(Query("SELECT count(*) FROM tblCS"), states);
    model.CloseDatabase(false);
    // Once the database is closed, creation returns null.
    EXPECT_EQ(model.CreateAttributeState(itemfixture::kFavouritesCID, "Closed"), nullptr);
}

TEST_F(ItemModelTest, ClearDescrDeletesOneItemsLinks) {
    MakeItems(10);
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    // ClearDescr is static and takes the model it works on; it returns true after deleting item
    // 5's rows.
    EXPECT_TRUE(CItemModel::ClearDescr(&model, 5));
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID = 5"), "0");
    // Only the named item loses its rows: item 4 keeps its two.
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR WHERE IID = 4"), "2");
    // A null model, and later a closed database, make it return false.
    EXPECT_FALSE(CItemModel::ClearDescr(nullptr, 4));
    model.CloseDatabase(false);
    EXPECT_FALSE(CItemModel::ClearDescr(&model, 4));

    // GetIID with a null model returns 0.
    EXPECT_EQ(CItemModel::GetIID(nullptr, "x"), 0);
}

TEST_F(ItemModelTest, FailedInitKeepsThePathAndLeavesTheModelInvalid) {
    MakeItems(3);
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Can't find the last database file")
        .ExpectOpenFile(tovtest::kCancel)
        .ExpectMessageBox(IDOK, "Please open a new Tovric item database file")
        .ExpectOpenFile(tovtest::kCancel);
    // The script: the missing file is reported, the open dialog is cancelled, a new file is asked
    // for, and the second dialog is cancelled as well, so InitModel gives up.
    EXPECT_FALSE(model.InitModel(Root() + "/missing.mdb"));
    EXPECT_FALSE(model.IsValid());
    // The failed open leaves m_strPath on the file that was open before, even though the model is
    // no longer valid.
    EXPECT_EQ(model.m_strPath, AppFile("item.mdb"));
}

// A file without one of the tables is refused before a row of it is read, saying
// which table is missing, and one more file is asked for.
TEST_F(ItemModelTest, MissingTableIsRefusedAtOnceAndOneMoreFileIsAskedFor) {
    MakeItems(4);
    const std::string broken = Root() + "/broken.mdb";
    MakeItems(2, broken);
    // This copy lacks tblCHAR, so its check fails before any rows are read.
    tovtest::ExecOnDatabase(broken, "DROP TABLE tblCHAR;");
    CItemModel model;
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "This is not a valid Tovric item database: there is no table tblCHAR.")
        .ExpectMessageBox(IDOK, "Please open a new Tovric item database file")
        .ExpectOpenFile(AppFile("item.mdb"));
    // InitModel succeeds because the file chosen on the second ask, the sound item.mdb, opens.
    EXPECT_TRUE(model.InitModel(broken));
    // Every scripted prompt was used: one refusal, one request and one file dialog.
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(model.IsValid());
    EXPECT_EQ(model.m_strPath, AppFile("item.mdb"));
    // The item count is the chosen file's four, not the broken file's two.
    EXPECT_EQ(model.m_nItemCount, 4);
}

TEST_F(ItemModelTest, SettingsComeFromTheIniFileAndGoBackToIt) {
    const std::string ini = GetIniFilePath();
    // Without the ini file the constructor has to create one and read the defaults, 0 for both
    // settings.
    std::filesystem::remove(ini);
    {
        CItemModel model;
        EXPECT_TRUE(std::filesystem::exists(ini)) << "made at construction";
        EXPECT_EQ(model.m_nItemId, 0);
        EXPECT_EQ(model.m_nAudioEnable, 0);
        // Changing the members alone does not mark the model as modified; SetModifiedFlag does.
        EXPECT_FALSE(model.IsModified());
        model.m_nItemId = 42;
        model.m_nAudioEnable = 1;
        model.SetModifiedFlag();
        EXPECT_TRUE(model.IsModified());
    }
    // Once the modified model is destroyed, both values are in the Item section of the ini file.
    EXPECT_EQ(GetPrivateProfileInt("Item", "ItemId", -1, ini.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileInt("Item", "AudioEnable", -1, ini.c_str()), 1u);

    // A value written straight to the file is what the next model reads.
    WritePrivateProfileString("Item", "ItemId", "17", ini.c_str());
    CItemModel model;
    EXPECT_EQ(model.m_nItemId, 17);
    EXPECT_EQ(model.m_nAudioEnable, 1);
    const QRect bounds = model.GetBounds();
    EXPECT_EQ(bounds, QRect(0, 0, 5000, 5000));
}

TEST_F(ItemModelTest, TreeNodesOwnTheirChildrenAndRefuseLoops) {
    // The test owns the root; AddChild hands each raw node to its new parent, which deletes it
    // along with itself.
    auto root = std::make_unique<CAttributeTreeNode>();
    auto* a = new CAttributeTreeNode;
    auto* b = new CAttributeTreeNode;
    auto* c = new CAttributeTreeNode;
    EXPECT_TRUE(root->AddChild(a));
    EXPECT_TRUE(root->AddChild(b));
    EXPECT_TRUE(a->AddChild(c));
    // AddChild refuses an ancestor, the node itself, a node that already has a parent, and null,
    // and leaves the tree unchanged.
    EXPECT_FALSE(c->AddChild(root.get())) << "an ancestor";
    EXPECT_FALSE(c->AddChild(c));
    EXPECT_FALSE(b->AddChild(c)) << "has a parent";
    EXPECT_FALSE(root->AddChild(nullptr));
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(c->GetDistanceFromRoot(), 2);
    // GetNextInBranch(bound) gives the depth-first successor within bound's subtree: after c the
    // walk climbs to a and takes a's sibling b.
    EXPECT_EQ(root->GetNextInBranch(root.get()), a);
    EXPECT_EQ(a->GetNextInBranch(root.get()), c);
    EXPECT_EQ(c->GetNextInBranch(root.get()), b);
    // With a as the bound nothing follows c, because b lies outside a's branch.
    EXPECT_EQ(c->GetNextInBranch(a), nullptr) << "the walk stays in the branch";
    EXPECT_EQ(b->GetNextInBranch(root.get()), nullptr);

    // Deleting a node unlinks it from its parent and deletes its descendants with it.
    delete a;   // takes c along and leaves the root with b only
    EXPECT_EQ(root->GetFirstChild(), b);
    // b is now the first child, so it has no previous sibling.
    EXPECT_EQ(b->GetPrevSibling(), nullptr);
    root->DeleteAllDescendants();
    EXPECT_FALSE(root->HasChildren());
}

// A node that tells the probe how deep the stack is when it goes.
class ProbedNode : public SECTreeNode {
public:
    explicit ProbedNode(tovtest::StackProbe& probe) : m_probe(probe) {}
    // Each node lets the probe record the current stack depth when it is destroyed.
    ~ProbedNode() override { m_probe.Touch(); }

private:
    // The probe is held by reference, so it must outlive every node.
    tovtest::StackProbe& m_probe;
};

TEST_F(ItemModelTest, ADeepTreeIsDeletedWithoutDescendingTheStackByItsDepth) {
    constexpr int kDepth = 100000;
    tovtest::StackProbe probe;
    auto root = std::make_unique<ProbedNode>(probe);
    SECTreeNode* at = root.get();
    for (int level = 0; level < kDepth; ++level) {
        auto* child = new ProbedNode(probe);
        ASSERT_TRUE(at->AddChild(child));
        // Every level has a child to descend into and a leaf beside it, so deletion must deal with
        // both depth and siblings.
        at->AddChild(new ProbedNode(probe));   // a leaf beside every level
        at = child;
    }
    // Destroying the root deletes all 200,001 nodes.
    root.reset();
    // A positive depth shows that the probe was touched at all.
    EXPECT_GT(probe.Deepest(), 0u);
    // The deepest stack seen stays under kFlatWalkBytes, so deletion does not recurse once per
    // level.
    EXPECT_LT(probe.Deepest(), tovtest::kFlatWalkBytes);
}

// A file whose attributes lead one to the next 10,000 levels deep opens with a
// node per state, the deepest state's node found, and goes again (the tree
// rebuilt, the model closed) without a walk down the stack.
TEST_F(ItemModelTest, AChainTenThousandLevelsDeepOpensWithANodePerState) {
    constexpr int kLevels = 10000;
    itemfixture::ItemFixtureOptions options;
    options.items = 3;
    options.deepLevels = kLevels;
    ASSERT_EQ(itemfixture::MakeItemDatabase(AppFile("item.mdb"), options), S_OK);
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    // One node for the root plus one per row of tblCS: every state, including those in the chain,
    // appears exactly once.
    EXPECT_EQ(itemtest::CountTreeNodes(model.GetAttributeTree()), 1 + std::stol(Query("SELECT count(*) FROM tblCS")));
    const CAttributeTreeNode* deepest =
        model.FindAttributeTreeNode(itemfixture::kDeepFirstCID + kLevels - 1, itemfixture::kDeepFirstCSID + kLevels - 1);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->m_strText, StrFormat("Step %d", kLevels));
    // The deepest state lies 10,001 levels below the root.
    EXPECT_EQ(deepest->GetDistanceFromRoot(), kLevels + 1);
    // Exactly one item link lies in the chain: item 1 carries the deepest state.
    EXPECT_EQ(Query("SELECT group_concat(IID || '/' || CID || '/' || CSID) FROM tblDESCR WHERE CID >= 1000"),
              StrFormat("1/%d/%d", 1000 + kLevels - 1, 10000 + kLevels - 1));
    // The rebuild must again give one node per state; the model then closes when it leaves scope.
    model.LoadAttributeTree();
    EXPECT_EQ(itemtest::CountTreeNodes(model.GetAttributeTree()), 1 + std::stol(Query("SELECT count(*) FROM tblCS")));
}

// The import's check for a cycle on a chain 10,000 levels deep: none in the chain
// as it is; a state of the deepest attribute leading back to the first closes one,
// told from the first new link of it to the way back through every level.
TEST_F(ItemModelTest, TheCycleCheckFollowsALongChainToTheCycleItCloses) {
    constexpr int kLevels = 10000;
    // The user's database is an ordinary two-item fixture; the chain goes into a separate file
    // that serves as the import source.
    MakeItems(2);
    itemfixture::ItemFixtureOptions options;
    options.items = 2;
    options.deepLevels = kLevels;
    const std::string chain = Root() + "/chain.mdb";
    ASSERT_EQ(itemfixture::MakeItemDatabase(chain, options), S_OK);
    CItemModel user;
    ASSERT_TRUE(InitQuietly(user));
    {
        CItemModel source;
        ASSERT_TRUE(InitQuietly(source, chain));
        // An empty string means no cycle: the chain as built closes none, whether checked against
        // the user's attributes or against its own.
        EXPECT_EQ(FindNewAttributeCycle(*source.m_pCharList, *user.m_pCharList, false), "");
        EXPECT_EQ(FindNewAttributeCycle(*source.m_pCharList, *source.m_pCharList, false), "")
            << "a file's own cycle-free chain";
    }
    tovtest::ExecOnDatabase(chain, StrFormat("UPDATE tblCS SET LinkChar = %ld WHERE CSID = %ld",
                                             itemfixture::kDeepFirstCID, itemfixture::kDeepFirstCSID + kLevels - 1));
    CItemModel source;
    // The file is reopened after its deepest state has been made to lead back to the first chain
    // attribute.
    ASSERT_TRUE(InitQuietly(source, chain));
    const std::string cycle = FindNewAttributeCycle(*source.m_pCharList, *user.m_pCharList, false);
    // The report starts with the first link, named by its state, and ends with the way back
    // through every other level.
    std::string expected = "the state \"Step 1\" of the attribute \"Depth 1\" leads to the attribute \"Depth 2\", "
                           "and \"Depth 2\" leads back to \"Depth 1\"";
    // Levels 3 to kLevels follow " through ", separated by commas; with kLevels 4 the tail would
    // read through "Depth 3", "Depth 4".
    for (int level = 3; level <= kLevels; ++level)
        expected += StrFormat("%s\"Depth %d\"", level == 3 ? " through " : ", ", level);
    EXPECT_EQ(cycle, expected);
    // Checked against itself, the closing link is already in the destination, so no cycle counts
    // as new.
    EXPECT_EQ(FindNewAttributeCycle(*source.m_pCharList, *source.m_pCharList, false), "")
        << "the destination's own cycle refuses no import";
}

// The item dialogs as the model reaches them: each run noted; an import adds an
// item to the model in memory, as a merge does.
class NotingItemDialogs final : public IItemDialogs {
public:
    // Each override appends what it ran to runs and reports success.
    bool RunExport(CItemModel& /*model*/, int showOptions) override {
        runs += StrFormat("export %d; ", showOptions);
        return true;
    }
    // The import puts item 99 into the model's item map and reports one item, so the test can see
    // the model recount.
    int RunImport(CItemModel& model, int showOptions) override {
        runs += StrFormat("import %d; ", showOptions);
        CItem imported;
        imported.m_IID = 99;
        EXPECT_EQ(model.m_ItemMap.AddNewItem(imported), S_OK);
        return 1;
    }
    // The wizard notes the item's name.
    bool RunNewItemWizard(CItemDatabase& /*db*/, CItem& item) override {
        runs += "wizard " + item.m_ItemName + "; ";
        return true;
    }
    std::string runs;
};

TEST_F(ItemModelTest, ItemDialogsRunThroughTheInstalledOnesAndAnswerCancelWithoutThem) {
    MakeItems(3);
    CItemModel model;
    ASSERT_TRUE(InitQuietly(model));
    CItem item;
    item.m_ItemName = "New";
    {
        ScriptedPrompter prompts;
        // With no dialogs installed, each call answers as a cancel would: false, 0, false.
        EXPECT_FALSE(model.ExportItems(1));
        EXPECT_EQ(model.ImportItems(0), 0);
        EXPECT_FALSE(model.NewItemWizard(&item));
        EXPECT_TRUE(prompts.Shown().empty());
    }
    NotingItemDialogs dialogs;
    // SetItemDialogs returns the dialogs it replaces, none in this case.
    EXPECT_EQ(SetItemDialogs(&dialogs), nullptr);
    EXPECT_TRUE(model.ExportItems(1));
    EXPECT_EQ(model.ImportItems(0), 1);
    EXPECT_TRUE(model.NewItemWizard(&item));
    // A null item is refused without running the wizard: runs names only one wizard run.
    EXPECT_FALSE(model.NewItemWizard(nullptr));
    // Uninstalling returns ours and leaves no pointer to this local object behind.
    EXPECT_EQ(SetItemDialogs(nullptr), &dialogs);
    EXPECT_EQ(dialogs.runs, "export 1; import 0; wizard New; ");
    // The import changed the database: the model counted its items again.
    EXPECT_EQ(model.m_nItemCount, 4);
}

}  // namespace
