// The tree control with cursors: walking and editing through cursors, the child
// insert, image lists, check boxes toggled by the user, and cursors that outlive
// their item or their control.
#include "testing/EventWaits.h"
#include "widgets/TreeCtrlEx.h"

#include "testing/KeyInput.h"

#include "testing/StackDepth.h"
#include "widgets/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pre-order walk through cursors only: child, else next sibling, else the next
// sibling of the nearest ancestor that has one.
std::vector<std::string> Walk(CTreeCtrlEx& tree) {
    std::vector<std::string> seen;
    CTreeCursor c = tree.GetRootItem();
    while (c) {
        std::string indent;
        for (CTreeCursor p = c.GetParent(); p; p = p.GetParent())
            indent += "  ";
        seen.push_back(indent + c.GetText());
        if (CTreeCursor child = c.GetChild()) {
            c = child;
            continue;
        }
        while (c && !c.GetNextSibling())
            c = c.GetParent();
        if (c)
            c = c.GetNextSibling();
    }
    return seen;
}

class TreeCtrlExTest : public ::testing::Test {
protected:
    // A
    //   A1
    //     A1a
    //     A1b
    //   A2
    // B
    void Build() {
        a = tree.InsertItem("A");
        b = tree.InsertItem("B");
        a1 = a.AddTail("A1");
        a2 = a.AddTail("A2");
        a1.AddTail("A1b");
        a1.AddHead("A1a");
    }

    CTreeCtrlEx tree;
    CTreeCursor a, b, a1, a2;
};

TEST_F(TreeCtrlExTest, WalksTheTreeThroughCursors) {
    Build();
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"A", "  A1", "    A1a", "    A1b", "  A2", "B"}));
    EXPECT_EQ(a1.GetPrevSibling(), CTreeCursor());
    EXPECT_EQ(static_cast<HTREEITEM>(a2.GetPrevSibling()), static_cast<HTREEITEM>(a1));
    EXPECT_EQ(static_cast<HTREEITEM>(a2.GetParent()), static_cast<HTREEITEM>(a));
    EXPECT_FALSE(b.GetParent());
    EXPECT_TRUE(a.HasChildren());
    EXPECT_FALSE(b.HasChildren());
    EXPECT_EQ(tree.GetCount(), 6u);
    // Navigation that ignores the cursor's item.
    EXPECT_EQ(static_cast<HTREEITEM>(b.GetRoot()), static_cast<HTREEITEM>(a));
    EXPECT_EQ(static_cast<HTREEITEM>(CTreeCursor(nullptr, &tree).GetRoot()), static_cast<HTREEITEM>(a));
}

TEST_F(TreeCtrlExTest, VisibleNavigationSkipsCollapsedChildren) {
    Build();
    EXPECT_EQ(static_cast<HTREEITEM>(b.GetFirstVisible()), static_cast<HTREEITEM>(a));
    EXPECT_EQ(static_cast<HTREEITEM>(a.GetNextVisible()), static_cast<HTREEITEM>(b));
    a.Expand(TVE_EXPAND);
    EXPECT_EQ(static_cast<HTREEITEM>(a.GetNextVisible()), static_cast<HTREEITEM>(a1));
    EXPECT_EQ(static_cast<HTREEITEM>(a2.GetNextVisible()), static_cast<HTREEITEM>(b));
    EXPECT_EQ(static_cast<HTREEITEM>(b.GetPrevVisible()), static_cast<HTREEITEM>(a2));
    EXPECT_NE(a.GetState(TVIS_EXPANDED), 0u);
    a.Expand(TVE_TOGGLE);
    EXPECT_EQ(a.GetState(TVIS_EXPANDED), 0u);
}

TEST_F(TreeCtrlExTest, ANullCursorPassesTheNullHandleOn) {
    const CTreeCursor none;
    EXPECT_EQ(static_cast<HTREEITEM>(none), nullptr);
    EXPECT_FALSE(none.GetChild());  // no control at all

    CTreeCursor rootLevel(nullptr, &tree);
    CTreeCursor first = rootLevel.AddTail("first");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first.GetParent());  // a root item
    EXPECT_EQ(static_cast<HTREEITEM>(rootLevel.GetChild()), static_cast<HTREEITEM>(first));
    EXPECT_EQ(first.GetText(), "first");
}

TEST_F(TreeCtrlExTest, ChildInsertGivesImagesOnlyWhenAsked) {
    Build();
    CTreeCursor plain = a.AddTail("plain");
    CTreeCursor pictured = a.AddTail("pictured", 3);
    CTreeCursor afterA1 = a.InsertAfter("after A1", a1, 5);
    int image = -2, selected = -2;
    ASSERT_TRUE(plain.GetImage(image, selected));
    EXPECT_EQ(image, 0);  // the control's default for an item without image attributes
    EXPECT_EQ(selected, 0);
    ASSERT_TRUE(pictured.GetImage(image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(pictured.GetImageID(), 3);
    EXPECT_EQ(static_cast<HTREEITEM>(a1.GetNextSibling()), static_cast<HTREEITEM>(afterA1));
    EXPECT_EQ(afterA1.GetImageID(), 5);

    EXPECT_TRUE(plain.SetText("renamed"));
    EXPECT_TRUE(plain.SetImage(2, 4));
    EXPECT_TRUE(plain.SetData(77));
    EXPECT_TRUE(plain.SetState(TVIS_BOLD, TVIS_BOLD));
    EXPECT_EQ(plain.GetText(), "renamed");
    EXPECT_EQ(plain.GetImageID(), 2);
    EXPECT_EQ(plain.GetData(), 77u);
    EXPECT_EQ(plain.GetState(TVIS_BOLD), TVIS_BOLD);
}

TEST_F(TreeCtrlExTest, SortAndInsertPositionsKeepHandles) {
    CTreeCursor root = tree.InsertItem("root");
    CTreeCursor c = root.AddTail("charlie");
    CTreeCursor alpha = root.AddTail("Alpha");
    CTreeCursor bravo = root.AddTail("bravo");
    c.AddTail("grandchild");
    c.Expand(TVE_EXPAND);
    ASSERT_TRUE(root.SortChildren());
    EXPECT_EQ(static_cast<HTREEITEM>(root.GetChild()), static_cast<HTREEITEM>(alpha));
    EXPECT_EQ(static_cast<HTREEITEM>(alpha.GetNextSibling()), static_cast<HTREEITEM>(bravo));
    EXPECT_EQ(static_cast<HTREEITEM>(bravo.GetNextSibling()), static_cast<HTREEITEM>(c));
    EXPECT_NE(c.GetState(TVIS_EXPANDED), 0u);  // expansion survives the sort
    CTreeCursor sorted = tree.InsertItem("BRAVO2", root, TVI_SORT);
    EXPECT_EQ(static_cast<HTREEITEM>(bravo.GetNextSibling()), static_cast<HTREEITEM>(sorted));
}

TEST_F(TreeCtrlExTest, SetImageListReturnsThePreviousList) {
    CImageList states;
    ASSERT_TRUE(states.Create(16, 16, ILC_COLOR32, 3, 1));
    CImageList normal;
    ASSERT_TRUE(normal.Create(16, 16, ILC_COLOR32, 7, 0));
    EXPECT_EQ(tree.SetImageList(&states, TVSIL_STATE), nullptr);
    EXPECT_EQ(tree.SetImageList(&normal, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.SetImageList(nullptr, TVSIL_STATE), &states);
    EXPECT_EQ(tree.GetImageList(TVSIL_STATE), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &normal);
}

TEST_F(TreeCtrlExTest, AStaleCursorCopyAnswersNull) {
    Build();
    CTreeCursor copy = a1;
    CTreeCursor child = a1.GetChild();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(a1.Delete());

    // Both copies and the cursor on a deleted descendant answer as null cursors.
    for (CTreeCursor* stale : {&copy, &a1, &child}) {
        EXPECT_EQ(static_cast<HTREEITEM>(*stale), nullptr);
        EXPECT_EQ(stale->GetText(), "");
        EXPECT_EQ(stale->GetData(), 0u);
        EXPECT_FALSE(stale->HasChildren());
        EXPECT_FALSE(stale->GetChild());  // not the root, as a null handle would give
        EXPECT_FALSE(stale->GetNextSibling());
        EXPECT_FALSE(stale->SetText("x"));
        EXPECT_FALSE(stale->AddTail("orphan"));  // refused, not turned into a root item
        EXPECT_FALSE(stale->Delete());
        EXPECT_EQ(static_cast<HTREEITEM>(stale->GetRoot()), static_cast<HTREEITEM>(a));
    }
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"A", "  A2", "B"}));

    // A new item never takes over the handle of a deleted one.
    CTreeCursor fresh = a.AddTail("fresh");
    EXPECT_NE(static_cast<HTREEITEM>(fresh), nullptr);
    EXPECT_EQ(static_cast<HTREEITEM>(copy), nullptr);
}

TEST(TreeCtrlExLifetime, ACursorOutlivingItsControlAnswersNull) {
    CTreeCursor kept;
    {
        CTreeCtrlEx tree;
        kept = tree.InsertItem("item");
        ASSERT_TRUE(kept);
    }
    EXPECT_EQ(static_cast<HTREEITEM>(kept), nullptr);
    EXPECT_EQ(kept.GetControl(), nullptr);
    EXPECT_EQ(kept.GetText(), "");
    EXPECT_FALSE(kept.GetRoot());
    EXPECT_FALSE(kept.AddTail("x"));
}

TEST(TreeCtrlExLifetime, CursorAssignmentCopiesBothFieldsAndSelfAssignmentKeepsThem) {
    CTreeCtrlEx tree;
    CTreeCursor c = tree.InsertItem("one");
    CTreeCursor d;
    d = c;
    EXPECT_EQ(d.GetControl(), &tree);
    EXPECT_EQ(static_cast<HTREEITEM>(d), static_cast<HTREEITEM>(c));
    CTreeCursor& self = d;
    d = self;
    EXPECT_EQ(d.GetText(), "one");
}

// The user's click on a check box: the click is reported first, with the old check
// state still showing, then the box toggles unless the handler said no.
TEST(TreeCtrlExCheckBoxes, ClickOnTheStateIconTogglesAfterTheNotification) {
    CTreeCtrlEx tree;
    tree.ModifyStyle(0, TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_LINESATROOT);
    CTreeCursor item = tree.InsertItem("check me");
    tree.resize(200, 100);
    tree.show();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_FALSE(tree.GetCheck(item));
    EXPECT_EQ(item.GetState(TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

    RECT rect;
    ASSERT_TRUE(item.GetRect(&rect, false));
    const int y = (rect.top + rect.bottom) / 2;
    int stateX = -1;
    for (int x = 0; x < 100 && stateX < 0; ++x) {
        UINT flags = 0;
        POINT p;
        p.x = x;
        p.y = y;
        if (tree.HitTest(p, &flags) == static_cast<HTREEITEM>(item) && flags == TVHT_ONITEMSTATEICON)
            stateX = x;
    }
    ASSERT_GE(stateX, 0) << "no state icon found";

    std::vector<bool> seenInHandler;
    LRESULT answer = 0;
    QObject::connect(&tree, &CTreeCtrl::Click, [&](NMHDR* header, LRESULT* result) {
        EXPECT_EQ(header->code, NM_CLICK);
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(tree.GetMessagePoint(), &flags), static_cast<HTREEITEM>(item));
        EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
        seenInHandler.push_back(tree.GetCheck(item));
        *result = answer;
    });
    auto click = [&]() {
        const QPointF at(stateX, y);
        QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        QApplication::sendEvent(tree.viewport(), &release);
    };
    click();
    EXPECT_TRUE(tree.GetCheck(item));
    click();
    EXPECT_FALSE(tree.GetCheck(item));
    answer = 1;  // the handler takes the click: no toggle
    click();
    EXPECT_FALSE(tree.GetCheck(item));
    EXPECT_EQ(seenInHandler, (std::vector<bool>{false, true, false}));
}

// An item that tells the probe how deep the stack is when it goes.
class ProbedItem : public QTreeWidgetItem {
public:
    explicit ProbedItem(tovtest::StackProbe& probe) : m_probe(probe) {}
    ~ProbedItem() override { m_probe.Touch(); }

private:
    tovtest::StackProbe& m_probe;
};

// A chain of `depth` items below `top`, a leaf beside each level; the deepest.
QTreeWidgetItem* HangChain(QTreeWidgetItem* top, int depth, tovtest::StackProbe& probe) {
    QTreeWidgetItem* at = top;
    for (int level = 0; level < depth; ++level) {
        auto* next = new ProbedItem(probe);
        at->addChild(new ProbedItem(probe));
        at->addChild(next);
        at = next;
    }
    return at;
}

// Qt deletes an item's children from within the item's destructor, a call deeper
// per level; a tree 100,000 levels deep goes - taken out of a branch, cleared, or
// with its widget - without the stack going deeper than a flat walk's.
TEST(TreeWidgetItems, ADeepTreeGoesWithoutDescendingTheStackByItsDepth) {
    constexpr int kDepth = 100000;
    struct Case {
        const char* what;
        std::function<void(std::unique_ptr<CTreeWidget>&, QTreeWidgetItem*)> remove;
        int itemsLeft;   // in the widget; -1: the widget is gone
    };
    const Case cases[] = {
        {"a branch deleted", [](auto&, QTreeWidgetItem* branch) { DeleteTreeItem(branch); }, 2},
        {"the tree cleared", [](auto& tree, QTreeWidgetItem*) { ClearTreeWidget(tree.get()); }, 0},
        {"the widget gone", [](auto& tree, QTreeWidgetItem*) { tree.reset(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tovtest::StackProbe probe;
        auto tree = std::make_unique<CTreeWidget>();
        auto* top = new ProbedItem(probe);
        tree->addTopLevelItem(top);
        auto* branch = new ProbedItem(probe);
        top->addChild(branch);
        top->addChild(new ProbedItem(probe));
        HangChain(branch, kDepth, probe);
        top->setExpanded(true);
        branch->setExpanded(true);
        c.remove(tree, branch);
        EXPECT_GT(probe.Deepest(), 0u);
        EXPECT_LT(probe.Deepest(), tovtest::kFlatWalkBytes);
        int left = -1;
        if (tree != nullptr) {
            left = 0;
            for (QTreeWidgetItemIterator it(tree.get()); *it != nullptr; ++it)
                ++left;
        }
        EXPECT_EQ(left, c.itemsLeft);
    }
}

// The tree control's own items go the same way, whichever way they go.
TEST(TreeWidgetItems, TheTreeControlDeletesADeepTreeItemByItemFromTheBottom) {
    constexpr int kDepth = 100000;
    for (const bool all : {false, true}) {
        CTreeCtrl tree;
        const HTREEITEM top = tree.InsertItem("top");
        HTREEITEM at = top;
        for (int level = 0; level < kDepth; ++level)
            at = tree.InsertItem("level", at);
        tree.Expand(top, TVE_EXPAND);
        ASSERT_EQ(tree.GetCount(), static_cast<UINT>(kDepth + 1));
        EXPECT_TRUE(all ? tree.DeleteAllItems() : tree.DeleteItem(tree.GetChildItem(top)));
        EXPECT_EQ(tree.GetCount(), all ? 0u : 1u);
        EXPECT_FALSE(tree.ItemExists(at));
    }
}

// A row deeper than the view is wide, reached with the keys, is scrolled to
// sideways: its label shows, in the tree control as in the plain tree widget.
TEST(TreeWidgetItems, TheKeysGoingDeepScrollTheViewSidewaysToTheRow) {
    constexpr int kDepth = 40;
    std::vector<std::unique_ptr<QTreeWidget>> trees;
    trees.push_back(std::make_unique<CTreeCtrl>());
    trees.push_back(std::make_unique<CTreeWidget>());
    for (const auto& tree : trees) {
        SCOPED_TRACE(tree->metaObject()->className());
        tree->setHeaderHidden(true);
        auto* top = new QTreeWidgetItem(tree.get(), QStringList{QStringLiteral("Level 0")});
        QTreeWidgetItem* at = top;
        for (int level = 1; level <= kDepth; ++level)
            at = new QTreeWidgetItem(at, QStringList{QStringLiteral("Level %1").arg(level)});
        tree->resize(200, 150);
        tree->show();
        ASSERT_TRUE(tovtest::PassPostedEvents());
        tree->setFocus();
        tree->setCurrentItem(top);
        for (int level = 1; level <= kDepth; ++level) {
            tovtest::KeyClick(tree.get(), Qt::Key_Right);
            tovtest::KeyClick(tree.get(), Qt::Key_Down);
            ASSERT_TRUE(tovtest::PassPostedEvents());
            QTreeWidgetItem* current = tree->currentItem();
            ASSERT_NE(current, nullptr);
            ASSERT_EQ(current->text(0), QStringLiteral("Level %1").arg(level));
            const QRect row = tree->visualItemRect(current);
            const int label = tree->sizeHintForIndex(tree->currentIndex()).width();
            EXPECT_GE(row.left(), 0) << "level " << level;
            EXPECT_LE(row.left() + label, tree->viewport()->width()) << "level " << level;
        }
        // The user's own scroll sideways stays where the user put it.
        tree->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        tree->resize(180, 150);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
    }
}

}  // namespace

namespace {

// A chain of items, one below the other, `levels` deep (the top on level 1); the
// items from the top down.
std::vector<QTreeWidgetItem*> HangLevels(QTreeWidget& tree, int levels) {
    std::vector<QTreeWidgetItem*> chain;
    chain.push_back(new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Level 1")}));
    for (int level = 2; level <= levels; ++level)
        chain.push_back(new QTreeWidgetItem(chain.back(), QStringList{QStringLiteral("Level %1").arg(level)}));
    return chain;
}

// The deepest level whose item is open, and whether the view lays out what is open.
int DeepestOpen(QTreeWidget& tree, const std::vector<QTreeWidgetItem*>& chain) {
    int deepest = 0;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->isExpanded())
            deepest = static_cast<int>(i) + 1;
    tree.doItemsLayout();
    return deepest;
}

}  // namespace

// Qt's tree view lays the rows below an open item out from within the layout of the
// item's row, a call deeper per open level. No tree widget of the programs opens an
// item on level 1,000 or deeper, by any road, on a chain as deep as the bound and
// one level more: the item on level 999 opens (level 1,000 shows), the one on level
// 1,000 does not, and the rows below it stay in the tree, unshown.
TEST(TreeWidgetItems, NoTreeOpensAnItemOnTheBoundOrBelowByAnyRoad) {
    constexpr int kLevels = kMaxOpenTreeLevels + 1;
    using Road = std::function<void(QTreeWidget&, const std::vector<QTreeWidgetItem*>&)>;
    const auto bounded = [](QTreeWidget& tree) -> CTreeWidget& { return static_cast<CTreeWidget&>(tree); };
    const std::vector<std::pair<const char*, Road>> roads = {
        {"numpad * on the top",
         [](QTreeWidget& tree, const auto& chain) {
             tree.setCurrentItem(chain.front());
             tovtest::KeypadClick(&tree, Qt::Key_Asterisk);
         }},
        {"numpad * held down on the deepest open item",
         [](QTreeWidget& tree, const auto& chain) {
             tree.setCurrentItem(chain[kMaxOpenTreeLevels - 3]);
             tovtest::KeypadClick(&tree, Qt::Key_Asterisk);
             tree.setCurrentItem(chain[kMaxOpenTreeLevels - 1]);
             tovtest::KeyHeld(&tree, Qt::Key_Asterisk, 5, QStringLiteral("*"));
             for (size_t i = 0; i + 3 < kMaxOpenTreeLevels; ++i)
                 chain[i]->setExpanded(true);
         }},
        {"+ on the item on the bound",
         [](QTreeWidget& tree, const auto& chain) {
             tree.setCurrentItem(chain[kMaxOpenTreeLevels - 2]);
             tovtest::KeypadClick(&tree, Qt::Key_Plus);
             tree.setCurrentItem(chain[kMaxOpenTreeLevels - 1]);
             tovtest::KeypadClick(&tree, Qt::Key_Plus);
             for (size_t i = 0; i + 2 < kMaxOpenTreeLevels; ++i)
                 chain[i]->setExpanded(true);
         }},
        {"Right held down from a few levels above the bound",
         [](QTreeWidget& tree, const auto& chain) {
             for (size_t i = 0; i + 6 < kMaxOpenTreeLevels; ++i)
                 chain[i]->setExpanded(true);
             tree.setCurrentItem(chain[kMaxOpenTreeLevels - 6]);
             tree.doItemsLayout();
             tovtest::KeyHeld(&tree, Qt::Key_Right, 20);
             EXPECT_EQ(tree.currentItem(), chain[kMaxOpenTreeLevels - 1]) << "the keys go down to the bound";
         }},
        {"expandAll", [&](QTreeWidget& tree, const auto&) { bounded(tree).expandAll(); }},
        {"expandAll by its name", [](QTreeWidget& tree, const auto&) { QMetaObject::invokeMethod(&tree, "expandAll"); }},
        {"expandRecursively",
         [&](QTreeWidget& tree, const auto& chain) { bounded(tree).expandRecursively(tree.indexFromItem(chain[0])); }},
        {"expandToDepth", [&](QTreeWidget& tree, const auto&) { bounded(tree).expandToDepth(kLevels + 10); }},
        {"the bottom item scrolled to",
         [](QTreeWidget& tree, const auto& chain) {
             tree.setCurrentItem(chain.back());
             tree.scrollToItem(chain.back());
         }},
        {"each ancestor of the bottom item opened, as a search does",
         [](QTreeWidget&, const auto& chain) {
             for (QTreeWidgetItem* at = chain.back()->parent(); at != nullptr; at = at->parent())
                 at->setExpanded(true);
         }},
    };
    for (const bool control : {false, true}) {
        for (const auto& [what, road] : roads) {
            SCOPED_TRACE(std::string(control ? "tree control: " : "tree widget: ") + what);
            std::unique_ptr<QTreeWidget> tree;
            if (control)
                tree = std::make_unique<CTreeCtrl>();
            else
                tree = std::make_unique<CTreeWidget>();
            tree->resize(300, 200);
            tree->show();
            const std::vector<QTreeWidgetItem*> chain = HangLevels(*tree, kLevels);
            tree->setFocus();
            road(*tree, chain);
            EXPECT_EQ(DeepestOpen(*tree, chain), kMaxOpenTreeLevels - 1);
            EXPECT_TRUE(tree->visualItemRect(chain[kMaxOpenTreeLevels - 1]).isValid()) << "level 1,000 shows";
            EXPECT_FALSE(tree->visualItemRect(chain.back()).isValid()) << "level 1,001 does not";
            EXPECT_EQ(chain.back()->parent(), chain[kMaxOpenTreeLevels - 1]) << "and stays in the tree";
        }
    }
}

// The tree control says so where it is asked to open an item on the bound, and
// reports no opening (a handler would fill the rows below it).
TEST(TreeWidgetItems, TheTreeControlRefusesToOpenAnItemOnTheBound) {
    CTreeCtrl tree;
    HTREEITEM at = tree.InsertItem("Level 1");
    std::vector<HTREEITEM> chain{at};
    for (int level = 2; level <= kMaxOpenTreeLevels + 1; ++level)
        chain.push_back(at = tree.InsertItem("Level", at));
    std::vector<HTREEITEM> reported;
    QObject::connect(&tree, &CTreeCtrl::ItemExpanded, &tree,
                     [&](NMTREEVIEW* info, LRESULT*) { reported.push_back(info->itemNew.hItem); });
    EXPECT_TRUE(tree.Expand(chain[kMaxOpenTreeLevels - 2], TVE_EXPAND));
    EXPECT_FALSE(tree.Expand(chain[kMaxOpenTreeLevels - 1], TVE_EXPAND));
    EXPECT_FALSE(tree.Expand(chain[kMaxOpenTreeLevels - 1], TVE_TOGGLE));
    tree.SetItemState(chain[kMaxOpenTreeLevels - 1], TVIS_EXPANDED, TVIS_EXPANDED);
    EXPECT_EQ(tree.GetItemState(chain[kMaxOpenTreeLevels - 1], TVIS_EXPANDED | TVIS_EXPANDEDONCE), 0u);
    EXPECT_EQ(reported, std::vector<HTREEITEM>{chain[kMaxOpenTreeLevels - 2]});
}

// A chain 30,000 levels deep, as an item file from outside may hold: numpad * on
// the top and the bottom item scrolled to, in both kinds of tree, laid out and
// painted, open nothing past the bound, and the program lives.
TEST(TreeWidgetItems, AChainThirtyThousandLevelsDeepOpensToTheBoundAndLives) {
    constexpr int kLevels = 30000;
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "tree control" : "tree widget");
        std::unique_ptr<QTreeWidget> tree;
        if (control)
            tree = std::make_unique<CTreeCtrl>();
        else
            tree = std::make_unique<CTreeWidget>();
        tree->resize(300, 200);
        tree->show();
        const std::vector<QTreeWidgetItem*> chain = HangLevels(*tree, kLevels);
        tree->setFocus();
        tree->setCurrentItem(chain.front());
        tovtest::KeypadClick(tree.get(), Qt::Key_Asterisk);
        EXPECT_EQ(DeepestOpen(*tree, chain), kMaxOpenTreeLevels - 1);
        tree->setCurrentItem(chain.back());
        tree->scrollToItem(chain.back());
        EXPECT_EQ(DeepestOpen(*tree, chain), kMaxOpenTreeLevels - 1);
        tree->repaint();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
}
