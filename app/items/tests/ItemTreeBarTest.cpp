// The item tree bar and the item entry bar on a fixture item database: check boxes
// as search conditions, label clicks on folders, the bar following the searches,
// the item link and the attribute states of the model, and the test keys.
#include "app/items/ItemShortcutBar.h"

#include "anatomy/NotifyCommands.h"
#include "anatomy/TestKeys.h"
#include "app/items/AttributeTreeItems.h"
#include "app/items/Favorites.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemEntryBar.h"
#include "platform/base/Strings.h"
#include "platform/mvc/MvcModel.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemDialogs.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/ItemStoreDialogs.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "widgets/TreeCtrl.h"
#include "testing/StackDepth.h"
#include "testing/WhenModal.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Counts the searches the model runs.
class CountingModel : public CItemDisplayModel {
public:
    HRESULT LoadSqlItems(const std::string& sql, CAttributeTreeNode* node) override {
        ++searches;
        return CItemDisplayModel::LoadSqlItems(sql, node);
    }
    int searches = 0;
};

class ItemTreeBarTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        SetBeepHandler([](UINT) {});
        MakeItems(200);
        ASSERT_TRUE(InitQuietly(model));
        bar = std::make_unique<CItemShortcutBar>(&model, nullptr, &protocol);
        bar->resize(300, 800);
        bar->show();
    }
    void TearDown() override {
        bar.reset();
        model.CloseDatabase(false);
        SetBeepHandler({});
        EnableTestKeys(false);
        ItemStoreTest::TearDown();
    }
    QTreeWidgetItem* Item(const std::string& text) const {
        const auto found =
            bar->GetTree()->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The checked boxes' texts in tree order.
    std::vector<std::string> Checked() const {
        std::vector<std::string> texts;
        for (QTreeWidgetItem* item = bar->GetTree()->topLevelItem(0); item != nullptr;
             item = CItemShortcutBar::NextInTreeOrder(item))
            if (item->checkState(0) == Qt::Checked)
                texts.push_back(item->text(0).toStdString());
        return texts;
    }
    void ClickLabel(QTreeWidgetItem* item) {
        QTreeWidget* tree = bar->GetTree();
        tree->scrollToItem(item);
        // The end of the label as far as the bar shows it: a deep row's column can
        // reach past the bar's right edge.
        const QRect rect = tree->visualItemRect(item);
        const QPointF at(std::min(rect.right(), tree->viewport()->width()) - 4, rect.center().y());
        const QPointF global = tree->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &release);
    }

    CountingModel model;
    MvcModel protocol;
    std::unique_ptr<CItemShortcutBar> bar;
};

// Generated item n carries meridian 20 + n % 14 and substance 11 + n % 3: "Lung" (20)
// and "Herbal" (11) together are the multiples of 42.
TEST_F(ItemTreeBarTest, CheckBoxesAreTheSearchConditions) {
    ASSERT_EQ(bar->GetTree()->topLevelItem(0)->text(0), "Categories");
    ASSERT_NE(Item("Lung"), nullptr);
    Item("Lung")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(model.GetNumIdentConditions(), 1);
    EXPECT_EQ(model.GetItemCount(), 14);
    Item("Herbal")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(model.GetNumIdentConditions(), 2);
    EXPECT_EQ(model.GetItemCount(), 4);
    Item("Lung")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(model.GetNumIdentConditions(), 1);
    EXPECT_EQ(model.GetItemCount(), 66);   // n % 3 == 0 up to 200

    // The reset clears every box, and searches nothing itself.
    const int searches = model.searches;
    model.ResetSpeedTest();
    EXPECT_TRUE(Checked().empty());
    EXPECT_EQ(model.GetNumIdentConditions(), 0);
    EXPECT_EQ(model.searches, searches);
    // The box checked last is taken again.
    Item("Herbal")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(model.GetItemCount(), 66);
}

TEST_F(ItemTreeBarTest, ALabelClickOpensAFolderOnlyWhileNoBoxIsChecked) {
    Item("Herbal")->setCheckState(0, Qt::Checked);
    const int shown = model.GetDisplayItemSet().GetCount();
    ClickLabel(Item("Anatomy"));
    EXPECT_EQ(model.GetDisplayItemSet().GetCount(), shown) << "a box is checked";
    EXPECT_EQ(model.GetNumIdentConditions(), 1);

    Item("Herbal")->setCheckState(0, Qt::Unchecked);
    ClickLabel(Item("Anatomy"));
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 4);   // the way back and three states
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_strText, "Back to Categories");
    EXPECT_TRUE(Checked().empty());

    // A leaf opened in the grid checks its box, without a search of the bar's own.
    const int searches = model.searches;
    ASSERT_NE(model.FindDisplayItemByText("Circulation"), nullptr);
    model.OpenAttributeNode(model.FindDisplayItemByText("Circulation")->GetNode());
    EXPECT_EQ(Checked(), std::vector<std::string>{"Circulation"});
    EXPECT_EQ(model.GetNumIdentConditions(), 1);
    EXPECT_EQ(model.searches, searches + 1);
}

TEST_F(ItemTreeBarTest, TheItemLinkChecksTheLinkedMeridianAlone) {
    Item("Herbal")->setCheckState(0, Qt::Checked);
    Item("Liver")->setCheckState(0, Qt::Checked);
    CItemLinkCmd link(itemfixture::kFirstMeridianCSID + 1);   // "Large Intestine"
    protocol.NotifyObservers(nullptr, &link);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Liver", "Large Intestine", "Herbal"}));
    EXPECT_EQ(model.GetNumIdentConditions(), 3);

    CItemLinkCmd other(itemfixture::kFirstMeridianCSID);   // "Lung"
    protocol.NotifyObservers(nullptr, &other);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Liver", "Lung", "Herbal"}));
    EXPECT_EQ(model.GetNumIdentConditions(), 3);

    const int searches = model.searches;
    CItemLinkCmd unknown(999);
    protocol.NotifyObservers(nullptr, &unknown);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Liver", "Herbal"}));
    EXPECT_EQ(model.GetNumIdentConditions(), 2);
    EXPECT_EQ(model.searches, searches + 1);
}

TEST_F(ItemTreeBarTest, TheTreeFollowsTheAttributeStates) {
    CCharState* state = model.AddAttributeState(nullptr, itemfixture::kFavouritesCID, "Chronic");
    ASSERT_NE(state, nullptr);
    QTreeWidgetItem* added = Item("Chronic");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent(), Item("Favourites"));
    EXPECT_EQ(CItemShortcutBar::NodeOf(added)->m_CSID, state->m_CSID);

    model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, state->m_CSID, "St. John's");
    EXPECT_EQ(Item("Chronic"), nullptr);
    ASSERT_NE(Item("St. John's"), nullptr);
    model.DeleteAttributeState(nullptr, itemfixture::kFavouritesCID, state->m_CSID);
    EXPECT_EQ(Item("St. John's"), nullptr);
    EXPECT_EQ(Item("Favourites")->childCount(), 2);
}

// Each node shows its picture: the root and the states that open further states a
// folder, the favourites attribute's states (the favourites folders) their own, every
// other state a dot; the three look different. A state added later gets its kind's.
TEST_F(ItemTreeBarTest, TheNodePicturesTellFoldersFavouritesAndStatesApart) {
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const CImageList& images = bar->GetImageList();
    ASSERT_EQ(images.GetImageCount(), 6);
    const QImage branch = image(images.GetIcon(CItemShortcutBar::kBranchImage));
    const QImage state = image(images.GetIcon(CItemShortcutBar::kStateImage));
    const QImage favourites = image(images.GetIcon(CItemShortcutBar::kFavouritesImage));
    EXPECT_NE(branch, state);
    EXPECT_NE(branch, favourites);
    EXPECT_NE(state, favourites);
    // The mask colour is see-through.
    EXPECT_EQ(qAlpha(state.pixel(0, 0)), 0);

    model.AddAttributeState(nullptr, itemfixture::kFavouritesCID, "Chronic");
    struct Case {
        const char* node;
        const QImage* expected;
    };
    const Case cases[] = {
        {"Categories", &branch}, {"Anatomy", &branch},  {"Favourites", &branch},  {"Digestion", &branch},
        {"Often used", &favourites}, {"Chronic", &favourites}, {"Circulation", &state},  {"Lung", &state},
        {"Herbal", &state},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        QTreeWidgetItem* item = Item(c.node);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(image(item->icon(0)), *c.expected);
    }
}

TEST_F(ItemTreeBarTest, CollapseAndTheMenu) {
    Item("Lung")->parent()->setExpanded(true);
    EXPECT_TRUE(bar->OnCmdMsg(CItemShortcutBar::ID_COLLAPSE_TREE, CN_COMMAND, nullptr));
    EXPECT_FALSE(Item("Meridians")->isExpanded());
    EXPECT_TRUE(bar->GetTree()->topLevelItem(0)->isExpanded()) << "the root stays open";
    std::unique_ptr<QMenu> menu(bar->CreateContextMenu(nullptr));
    std::vector<std::pair<std::string, uint>> entries;
    for (QAction* action : menu->actions())
        entries.emplace_back(action->text().toStdString(), action->data().toUInt());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, uint>>{
                           {"&Reset Tree", 40005}, {"&Collapse Tree", 40078}, {"&Properties", 40077}}));

    // A right click on the tree pops the menu up.
    QWidget* viewport = bar->GetTree()->viewport();
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &right);
    const QMenu* popped = bar->findChild<QMenu*>();
    ASSERT_NE(popped, nullptr);
    EXPECT_TRUE(popped->isVisible());
    EXPECT_EQ(popped->title(), "Item Tree");
}

TEST_F(ItemTreeBarTest, TheEntryBarTakesTheKeysAndTheTreeGivesThemBack) {
    CItemTreePane pane(&model, nullptr, nullptr);
    EnableTestKeys(true);
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(pane.GetEntryBar()->GetEdit(), &in);
    EXPECT_FALSE(AreTestKeysEnabled());
    tovtest::KeyClicks(pane.GetEntryBar()->GetEdit(), QStringLiteral("Newroot"));
    tovtest::KeyClick(pane.GetEntryBar()->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(model.GetManualItemText(), "Newroot");
    EXPECT_TRUE(model.m_bTypedTextPending);
    QApplication::sendEvent(pane.GetTreeBar()->GetTree(), &in);
    EXPECT_TRUE(AreTestKeysEnabled());
}

// A name typed in the entry bar is taken when the entry ends - Return, or the focus
// leaving the field - never keystroke by keystroke: a trace that ends while the name
// is half typed makes no item of the half, and ending the same name again makes no
// second item.
TEST_F(ItemTreeBarTest, ATypedNameIsTakenWhenTheEntryEndsNeverHalfTyped) {
    CItemTreePane pane(&model, nullptr, nullptr);
    QLineEdit* field = pane.GetEntryBar()->GetEdit();
    const struct {
        const char* ending;
        const char* first;
        const char* rest;
        std::function<void()> end;
    } endings[] = {
        {"Return", "Me", "lisse", [field] { tovtest::KeyClick(field, Qt::Key_Return); }},
        {"Enter", "Ar", "nica", [field] { tovtest::KeyClick(field, Qt::Key_Enter); }},
        {"the focus leaving", "Cal", "endula", [field] {
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(field, &out);
         }},
    };
    const auto count = [this](const std::string& name) {
        return Query("SELECT COUNT(*) FROM tblITEM WHERE ItemName = '" + name + "';");
    };
    for (const auto& c : endings) {
        SCOPED_TRACE(c.ending);
        const std::string half = c.first;
        const std::string name = half + c.rest;
        field->clear();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(field, &in);
        tovtest::KeyClicks(field, QString::fromStdString(half));
        EXPECT_FALSE(model.m_bTypedTextPending);
        EXPECT_TRUE(model.AddManualItem()) << "a trace ends now";
        EXPECT_EQ(count(half), "0");

        tovtest::KeyClicks(field, QString::fromStdString(c.rest));
        c.end();
        EXPECT_EQ(model.GetManualItemText(), name);
        EXPECT_TRUE(model.m_bTypedTextPending);
        EXPECT_TRUE(model.AddManualItem()) << "a trace ends after the entry";
        EXPECT_EQ(count(name), "1");
        c.end();
        EXPECT_FALSE(model.m_bTypedTextPending) << "the same name ended again";
        EXPECT_TRUE(model.AddManualItem());
        EXPECT_EQ(count(name), "1");
        EXPECT_EQ(count(half), "0");
    }
}

// The item import dialog as the user runs it: an import ran.
class ImportingDialogs final : public IItemDialogs {
public:
    ImportingDialogs() : m_previous(SetItemDialogs(this)) {}
    ~ImportingDialogs() override { SetItemDialogs(m_previous); }
    bool RunExport(CItemModel& /*model*/, int /*showOptions*/) override { return false; }
    int RunImport(CItemModel& /*model*/, int /*showOptions*/) override { return 1; }
    bool RunNewItemWizard(CItemDatabase& /*db*/, CItem& /*item*/) override { return false; }

private:
    IItemDialogs* m_previous;
};

// Hears the protocol's item link after the bar has, and notes whether every node the
// bar's items carry then is a node of the model's tree.
class LinkWatcher : public MvcDefObserver {
public:
    LinkWatcher(CItemDisplayModel& items, CItemShortcutBar& bar) : m_items(items), m_bar(bar) {}
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        if (cmd == nullptr || cmd->GetMessageId() != CItemLinkCmd::kMessageId)
            return;
        std::set<const CAttributeTreeNode*> nodes;
        const CAttributeTreeNode* root = m_items.GetAttributeTree();
        nodes.insert(root);
        for (const CAttributeTreeNode* node = root->GetFirstChildNode(); node != nullptr; node = node->GetNextNode(root))
            nodes.insert(node);
        for (QTreeWidgetItem* item = m_bar.GetTree()->topLevelItem(0); item != nullptr;
             item = CItemShortcutBar::NextInTreeOrder(item))
            if (nodes.count(CItemShortcutBar::NodeOf(item)) == 0)
                ++strangers;
        ++links;
    }
    int links = 0;
    int strangers = 0;   // items whose node is no node of the model's tree

private:
    CItemDisplayModel& m_items;
    CItemShortcutBar& m_bar;
};

// The main program's Import Items with a file from outside whose 22 attributes of
// two states each all lead to the next (2^22 paths through 67 rows): the import
// dialog takes it and says what came in; the bar then shows the user's tree with an
// item per node the model built, no more than the file has states, and an item
// reached on a later path opens to its states when the user opens it, or opens
// them in the grid at a click on its label.
TEST_F(ItemTreeBarTest, AChainOf22AttributesImportedShowsAnItemPerStateAndOpensWhereTheUserLooks) {
    constexpr int kLevels = 22;
    const std::string chain = AppFile("chain.mdb");
    MakeItems(5, chain);
    tovtest::ExecOnDatabase(chain, itemfixture::AttributeChainSql(kLevels, 1));
    IItemDialogs* installed = GetItemDialogs();
    InstallItemStoreDialogs();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(chain).ExpectMessageBox(IDOK, "\nAttributes added: 22\nAttribute states added: 45");
    tovtest::WhenModal([](QWidget* modal) {
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    model.OnImportItems();
    SetItemDialogs(installed);
    EXPECT_EQ(prompts.Pending(), 0u);

    const long budget = 1 + std::stol(Query("SELECT count(*) FROM tblCS"));
    long items = 0;
    for (QTreeWidgetItem* item = bar->GetTree()->topLevelItem(0); item != nullptr;
         item = CItemShortcutBar::NextInTreeOrder(item))
        ++items;
    EXPECT_GT(items, 2 * kLevels);
    ASSERT_LE(items, budget);
    ASSERT_LE(itemtest::CountTreeNodes(model.GetAttributeTree()), budget);

    // Each level is first reached below the "no" state of the level above; the
    // "yes" state opens to it when the user opens it, with its keys.
    QTreeWidgetItem* at = Item("Chain");
    ASSERT_NE(at, nullptr);
    QTreeWidget* tree = bar->GetTree();
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE(level);
        tree->setCurrentItem(at);
        if (level > 1) {
            ASSERT_EQ(at->childCount(), 0) << "not built before it is opened";
            ASSERT_TRUE(CItemShortcutBar::NodeOf(at)->HasChildNodes());
        }
        tovtest::KeyClick(tree, Qt::Key_Right);
        ASSERT_TRUE(at->isExpanded());
        ASSERT_EQ(at->childCount(), 2);
        EXPECT_EQ(at->child(0)->text(0).toStdString(), StrFormat("Level %d no", level));
        at = at->child(1);
        EXPECT_EQ(at->text(0).toStdString(), StrFormat("Level %d yes", level));
    }
    EXPECT_FALSE(CItemShortcutBar::NodeOf(at)->HasChildNodes());

    // A label click on a node not opened yet opens its states in the grid; a box
    // checked on a node opened later is a search like any other.
    QTreeWidgetItem* yes = Item("Level 1 yes");
    ASSERT_NE(yes, nullptr);
    QTreeWidgetItem* twoYes = yes->child(1);
    ASSERT_NE(twoYes, nullptr);
    QTreeWidgetItem* unopened = twoYes->child(0);   // Level 2 yes -> Level 3 no
    ASSERT_NE(unopened, nullptr);
    ASSERT_EQ(unopened->childCount(), 0);
    ClickLabel(unopened);
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 3);   // the way back and two states
    EXPECT_EQ(model.GetDisplayItemSet().Get(1)->m_strText, "Level 4 no");
    at->setCheckState(0, Qt::Checked);
    EXPECT_EQ(model.GetNumIdentConditions(), 1);
}

// The items of a branch of the model's tree are made on a stack of their own: a
// chain 10,000 levels deep is made, in the model's order, without the stack going
// deeper than a flat walk's.
TEST(AttributeTreeItems, AChainOfNodesGetsItsItemsWithoutDescendingTheStackByItsDepth) {
    constexpr int kDepth = 10000;
    CAttributeTreeNode root;
    CAttributeTreeNode* at = &root;
    for (int level = 1; level <= kDepth; ++level) {
        auto* leaf = new CAttributeTreeNode;
        leaf->m_strText = StrFormat("Leaf %d", level);
        auto* next = new CAttributeTreeNode;
        next->m_strText = StrFormat("Step %d", level);
        at->AddChild(leaf);
        at->AddChild(next);
        at = next;
    }
    at->m_bPending = true;
    tovtest::StackProbe probe;
    CTreeWidget tree;
    std::vector<std::string> made;
    AddNodeItems(nullptr, &root, [&](QTreeWidgetItem* parent, CAttributeTreeNode* node) {
        probe.Touch();
        made.push_back(node->m_strText);
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromStdString(node->m_strText));
        return item;
    });
    EXPECT_LT(probe.Deepest(), tovtest::kFlatWalkBytes);
    ASSERT_EQ(made.size(), 2u * kDepth);
    EXPECT_EQ(made[0], "Leaf 1");
    EXPECT_EQ(made[1], "Step 1");
    EXPECT_EQ(made[2], "Leaf 2");
    QTreeWidgetItem* item = tree.topLevelItem(1);
    for (int level = 1; level < kDepth && item != nullptr; ++level)
        item = item->child(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0).toStdString(), StrFormat("Step %d", kDepth));
    EXPECT_EQ(NodeOfItem(item), at);
    EXPECT_EQ(item->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "pending: opens later";
}

// The main program's Import Items with a file from outside whose attributes lead
// one to the next 10,000 levels deep, its first item linked to the deepest state:
// the import takes it and says what came in; the bar shows an item per state, the
// user opens the chain level by level with the keys, and a check on the deepest
// state finds the item; the bar goes with the tree it shows.
TEST_F(ItemTreeBarTest, AChainTenThousandLevelsDeepImportedShowsAnItemPerStateAndOpensByHand) {
    constexpr int kLevels = 10000;
    constexpr int kOpenedByHand = 40;
    const std::string chain = AppFile("chain.mdb");
    itemfixture::ItemFixtureOptions options;
    options.items = 1;
    options.attributes = true;
    options.deepLevels = kLevels;
    ASSERT_EQ(itemfixture::MakeItemDatabase(chain, options), S_OK);
    tovtest::ExecOnDatabase(chain, "UPDATE tblITEM SET ItemName = 'Deep remedy'");
    IItemDialogs* installed = GetItemDialogs();
    InstallItemStoreDialogs();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(chain).ExpectMessageBox(
        IDOK, StrFormat("\nAttributes added: %d\nAttribute states added: %d", kLevels, kLevels + 1));
    tovtest::WhenModal([](QWidget* modal) {
        tovtest::ClickButton(modal, CItemImportDialog::IDC_IMPORT_ALL);
        tovtest::ClickButton(modal, IDOK);
    });
    model.OnImportItems();
    SetItemDialogs(installed);
    EXPECT_EQ(prompts.Pending(), 0u);

    long items = 0;
    for (QTreeWidgetItem* item = bar->GetTree()->topLevelItem(0); item != nullptr;
         item = CItemShortcutBar::NextInTreeOrder(item))
        ++items;
    EXPECT_EQ(items, 1 + std::stol(Query("SELECT count(*) FROM tblCS")));

    QTreeWidget* tree = bar->GetTree();
    QTreeWidgetItem* at = tree->topLevelItem(0);
    for (int i = 0; i < at->childCount(); ++i)
        if (at->child(i)->text(0) == QStringLiteral("Deep"))
            at = at->child(i);
    ASSERT_EQ(at->text(0).toStdString(), "Deep");
    tree->setFocus();
    tree->setCurrentItem(at);
    for (int level = 1; level <= kOpenedByHand; ++level) {
        tovtest::KeyClick(tree, Qt::Key_Right);
        tree->doItemsLayout();   // the view lays the opened level out before the next key
        tovtest::KeyClick(tree, Qt::Key_Down);
        ASSERT_EQ(tree->currentItem() != nullptr ? tree->currentItem()->text(0).toStdString() : "",
                  StrFormat("Step %d", level));
    }
    at = tree->currentItem();
    for (int level = kOpenedByHand; level < kLevels && at != nullptr; ++level)
        at = at->childCount() > 0 ? at->child(0) : nullptr;
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->text(0).toStdString(), StrFormat("Step %d", kLevels));
    at->setCheckState(0, Qt::Checked);
    ASSERT_EQ(model.GetNumIdentConditions(), 1);
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 1);
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_strText, "Deep remedy");
}

// A chain one state wide below "Categories" whose deepest state lies one level past
// the deepest the bar opens ("Deep" on level 2, "Step n" on level n + 2), its first
// item on the deepest state. Numpad * on "Deep", and the search the display runs
// when the user goes down its folders to the deepest state (the bar checks the
// state and opens its parents), open every level above the bound and none on it:
// Qt lays the rows out one call deeper per open level. The search finds the item.
TEST_F(ItemTreeBarTest, NeitherNumpadStarNorASearchOpensTheChainOnTheBoundOrBelow) {
    constexpr int kLevels = kMaxOpenTreeLevels - 1;
    const std::string chain = AppFile("chain.mdb");
    itemfixture::ItemFixtureOptions options;
    options.items = 3;
    options.deepLevels = kLevels;
    ASSERT_EQ(itemfixture::MakeItemDatabase(chain, options), S_OK);
    tovtest::ExecOnDatabase(chain, "UPDATE tblITEM SET ItemName = 'Deep remedy' WHERE IID = 1");
    bar.reset();
    model.CloseDatabase(false);
    ASSERT_TRUE(InitQuietly(model, chain));
    for (const bool search : {false, true}) {
        SCOPED_TRACE(search ? "the search" : "numpad *");
        bar = std::make_unique<CItemShortcutBar>(&model, nullptr, &protocol);
        bar->resize(300, 800);
        bar->show();
        QTreeWidget* tree = bar->GetTree();
        QTreeWidgetItem* deep = Item("Deep");
        ASSERT_NE(deep, nullptr);
        QTreeWidgetItem* bottom = deep;
        while (bottom->childCount() > 0)
            bottom = bottom->child(0);
        if (search) {
            CAttributeTreeNode* node = model.FindAttributeTreeNode(itemfixture::kDeepFirstCID + kLevels - 1,
                                                                   itemfixture::kDeepFirstCSID + kLevels - 1);
            ASSERT_EQ(NodeOfItem(bottom), node);
            model.OpenAttributeNode(node);
            EXPECT_EQ(bottom->checkState(0), Qt::Checked);
            std::vector<std::string> shown;   // after the entry back up
            for (int i = 0; i < model.GetDisplayItemSet().GetCount(); ++i)
                shown.push_back(model.GetDisplayItemSet().Get(i)->m_strText);
            EXPECT_EQ(shown.back(), "Deep remedy") << shown.size();
        } else {
            tree->setFocus();
            tree->setCurrentItem(deep);
            tovtest::KeypadClick(tree, Qt::Key_Asterisk);
        }
        tree->doItemsLayout();
        int level = 2;
        for (QTreeWidgetItem* at = deep; at != nullptr; at = at->childCount() > 0 ? at->child(0) : nullptr, ++level)
            ASSERT_EQ(at->isExpanded(), level < kMaxOpenTreeLevels) << level;
        EXPECT_EQ(level - 1, kMaxOpenTreeLevels + 1) << "the deepest state stays in the bar";
        EXPECT_TRUE(tree->visualItemRect(bottom->parent()).isValid()) << "level 1,000 shows";
        EXPECT_FALSE(tree->visualItemRect(bottom).isValid()) << "level 1,001 does not";
    }
}

// Every road to a new item database reads the attributes again and rebuilds the
// tree while the bar shows it; the search reset that follows has the protocol clear
// its item link, which the bar follows through its meridian boxes. The bar must be
// on the new tree by then: the nodes of the old one are freed (AddressSanitizer
// reports any read of them).
// An item file another program broke (an attribute beside the top, first by
// name; a state leading into a circle of links) is shown as it is: the bar hangs
// on the file's top with everything it reaches, and one box names what is wrong.
TEST_F(ItemTreeBarTest, AFileAnotherProgramBrokeShowsItsTreeFromItsTopWithOneBox) {
    bar.reset();
    model.CloseDatabase(false);
    Exec("INSERT INTO tblCHAR (CID, CharName, ParentChar) VALUES (40, 'Allergens', NULL);"
         "UPDATE tblCS SET LinkChar = 7 WHERE CSID = 11;"
         "INSERT INTO tblCS (CSID, CID, CharStateName, LinkChar) VALUES (60, 7, 'Psora', 5);");
    CItemDisplayModel broken;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Attribute data structure is damaged:\n- 'Allergens' hangs under no "
                                       "attribute, beside 'Categories', the top of the tree.\n- The state 'Psora' of "
                                       "'Miasm' leads to 'Substance', which leads back to 'Miasm'.");
        ASSERT_TRUE(broken.InitModel(AppFile("item.mdb")));
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 1u) << "one box";
    }
    CItemShortcutBar shown(&broken, nullptr, &protocol);
    const QTreeWidget* tree = shown.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "Categories");
    const auto found = tree->findItems(QStringLiteral("Psora"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front()->parent()->text(0).toStdString(), "Herbal") << "the circle ends where it closes";
    EXPECT_EQ(found.front()->childCount(), 0);
    broken.CloseDatabase(false);
}

TEST_F(ItemTreeBarTest, EveryRoadToANewItemDatabaseLeavesTheBarOnTheNewTree) {
    CItemDisplayLinks links;
    links.clearItemLink = [this] {
        CItemLinkCmd cleared(0);
        protocol.NotifyObservers(nullptr, &cleared);
    };
    links.clearSession = [] { return true; };
    model.SetLinks(links);
    LinkWatcher watcher(model, *bar);
    protocol.AttachObserver(&watcher);
    const std::string other = AppFile("other.mdb");
    MakeItems(20, other);
    ImportingDialogs dialogs;

    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"Import Favorites",
         [&] {
             CFavoritesEditorDialog editor(model);
             editor.OnInitDialog();
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectOpenFile(other).ExpectMessageBox(IDOK, "Import of");
             editor.OnImportFavorites();
             EXPECT_EQ(prompts.Pending(), 0u);
         }},
        {"Import Items", [&] { model.OnImportItems(); }},
        {"Open Item Database",
         [&] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Opening a new item database").ExpectOpenFile(other);
             model.OnOpenItemDatabase([] { return 1; });
             EXPECT_EQ(prompts.Pending(), 0u);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_NE(Item("Lung"), nullptr);
        Item("Lung")->setCheckState(0, Qt::Checked);
        ASSERT_EQ(Checked(), std::vector<std::string>{"Lung"});
        const int linksBefore = watcher.links;
        road.run();
        EXPECT_GT(watcher.links, linksBefore) << "the item link was cleared";
        EXPECT_EQ(watcher.strangers, 0);
        EXPECT_TRUE(Checked().empty());
        EXPECT_EQ(model.GetNumIdentConditions(), 0);
        EXPECT_EQ(CItemShortcutBar::NodeOf(bar->GetTree()->topLevelItem(0)), model.GetAttributeTree());
    }
    protocol.DetachObserver(&watcher);
}

}  // namespace
