// The item display model: the grid geometry, the modes a folder opens in, searches
// and the remembered search text, the trace labels, and the speed test's stepping.
// The grid is laid out by a stand-in view with fixed font metrics, so nothing
// depends on installed fonts.
#include "app/items/ItemDisplayModel.h"

#include "app/items/DisplayItemDrawing.h"

#include "anatomy/TestKeys.h"
#include "platform/base/Strings.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/SndPlaySound.h"
#include "platform/media/tests/WaveFixture.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/tests/ItemTestSupport.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Lays the grid out as a list view of the given size with the given font would.
class FixedGridView : public IItemGridView {
public:
    // Registers itself as the model's grid view, so every layout the model asks for uses this
    // fixed client size and kMetrics; the destructor unregisters it, and each test declares the
    // view after its model so that the view goes first.
    FixedGridView(CItemDisplayModel& model, int width, int height, CItemFontMetrics metrics)
        : m_model(model), m_width(width), m_height(height), m_metrics(metrics) {
        m_model.SetGridView(this);
    }
    ~FixedGridView() override { m_model.SetGridView(nullptr); }
    // The same width and height go into both size pairs, so the layout depends only on this view's
    // two numbers and its metrics.
    void Redraw() override { m_model.LayoutDisplayItems(m_width, m_height, m_width, m_height, m_metrics); }

private:
    // The model outlives the view: each test declares the model first.
    CItemDisplayModel& m_model;
    int m_width;
    int m_height;
    // Kept by value, so every redraw lays out with the same line and character sizes.
    CItemFontMetrics m_metrics;
};

// The message numbers the model sends, in order.
class MessageLog : public MvcDefObserver {
public:
    // Attached in the constructor: only messages sent after the log exists are recorded, which is
    // why tests create it after loading or setting a mode whose messages they do not check.
    explicit MessageLog(CItemDisplayModel& model) : m_model(model) { m_model.AttachObserver(this); }
    ~MessageLog() override { m_model.DetachObserver(this); }
    // Records every message id in the order the model sends them; tests clear ids to look at one
    // step alone.
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override { ids.push_back(cmd->GetMessageId()); }

    // The selection and speed-test messages as "52,55,...".
    std::string SelectionMessages() const {
        // Keeps only 0x2052 and 0x2055 and writes each as its low byte in hex: the ids {0x2041,
        // 0x2052, 0x2055} give "52,55".
        std::string text;
        for (UINT id : ids)
            if (id == 0x2052 || id == 0x2055)
                text += (text.empty() ? "" : ",") + StrFormat("%x", id & 0xFF);
        return text;
    }
    // Public so tests can clear and compare the whole sequence.
    std::vector<UINT> ids;

private:
    CItemDisplayModel& m_model;
};

// Selected entry indexes as ranges: "0-5,8"; "-" for none.
std::string Selected(const CItemDisplayModel& model) {
    // Joins each run of consecutive selected entries into one range: selected 0, 1, 2 and 5 give
    // "0-2,5".
    std::string text;
    const CDisplayItemSet& set = model.GetDisplayItemSet();
    for (int i = 0; i < set.GetCount(); ++i) {
        if (!set.Get(i)->IsSelected())
            continue;
        int j = i;
        // Extends j to the last selected entry of this run; setting i to j below then skips the
        // rest of the run.
        while (j + 1 < set.GetCount() && set.Get(j + 1)->IsSelected())
            ++j;
        text += (text.empty() ? "" : ",") + (i == j ? std::to_string(i) : StrFormat("%d-%d", i, j));
        i = j;
    }
    // An empty result becomes "-", so "no selection" is never an empty field in the speed test's
    // state string.
    return text.empty() ? "-" : text;
}

class BeepCounter {
public:
    BeepCounter() {
        // Replaces the beep with a counter for the fixture's lifetime, so tests can count beeps
        // without any sound; the destructor installs an empty handler again.
        SetBeepHandler([this](UINT) { ++count; });
    }
    ~BeepCounter() { SetBeepHandler({}); }
    // Tests set it to zero before each step they measure.
    int count = 0;
};

// A font of 10 units a line and 5 a character: 33 rows and 4 columns need a client
// area of 330 by 600.
constexpr CItemFontMetrics kMetrics{10, 5};

// Every test of this fixture counts beeps through the fixture's own BeepCounter.
class ItemDisplayModelTest : public itemtest::ItemStoreTest {
protected:
    // A folder below the tree's root with `children` leaves; the root is its parent.
    CAttributeTreeNode* MakeFolder(int children) {
        // Each call replaces the tree of any earlier call, so a folder from an earlier call must
        // not be opened after the next one. The root and the folder share CID 1; leaves have CID 2
        // and CSIDs from 100, named "State 0", "State 1" and so on.
        root = std::make_unique<CAttributeTreeNode>();
        root->m_CID = 1;
        root->m_strText = "Categories";
        auto* folder = new CAttributeTreeNode;
        folder->m_CID = 1;
        folder->m_CSID = 1;
        folder->m_strText = "Anatomy";
        root->AddChild(folder);
        for (int i = 0; i < children; ++i) {
            auto* leaf = new CAttributeTreeNode;
            leaf->m_CID = 2;
            leaf->m_CSID = 100 + i;
            leaf->m_strText = StrFormat("State %d", i);
            folder->AddChild(leaf);
        }
        return folder;
    }

    // `count` items not in any database, named "Item <n>".
    std::vector<CItem*> MakeItems(int count) {
        // Earlier items are destroyed here, so pointers from a previous call become invalid. Ids
        // start at 1 while names start at 0: "Item 1" has id 2, which the label test relies on.
        items.clear();
        std::vector<CItem*> list;
        for (int i = 0; i < count; ++i) {
            items.push_back(std::make_unique<CItem>());
            items.back()->m_IID = i + 1;
            items.back()->m_ItemName = StrFormat("Item %d", i);
            list.push_back(items.back().get());
        }
        return list;
    }

    // Owns the tree of the last MakeFolder call.
    std::unique_ptr<CAttributeTreeNode> root;
    std::vector<std::unique_ptr<CItem>> items;
    // A fixture member, so its handler is installed before each test body runs and removed after
    // it.
    BeepCounter beeps;
};

// With 10 units a line and 5 a character: 600 / (30 × 5) = 4 columns; 350 / 10 = 35 lines, rounded
// down to a multiple of three, gives 33 rows; 29 gives 2 lines, too few, so one row.
TEST(ItemGridGeometry, FollowsTheClientSizeAndTheFont) {
    struct Case {
        int width, height;
        int rows, columns;
    } cases[] = {
        {600, 330, 33, 4},
        {600, 339, 33, 4},  // a part line does not count
        {600, 350, 33, 4},  // 35 lines: a multiple of three
        {600, 29, 1, 4},    // fewer than three lines: one row per column
        {600, 30, 3, 4},
        {149, 330, 33, 1},  // narrower than 30 average characters: one column
        {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const CItemGridGeometry grid = ComputeGridGeometry(c.width, c.height, kMetrics);
        // The streamed size names the failing case, since all cases share one test.
        EXPECT_EQ(grid.rowsPerColumn, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(grid.columnsPerPage, c.columns) << c.width << "x" << c.height;
    }
}

// Each case pins a boundary on both sides: 32 and 33 entries open in different modes, as do 33 and
// 34, and 99 and 100.
TEST_F(ItemDisplayModelTest, AFolderOpensInTheModeItsSizeAsks) {
    // Entries are the children plus the back entry.
    const struct {
        int entries;
        int mode;
    } cases[] = {{32, 16}, {33, 4}, {34, 2}, {99, 2}, {100, 1}};
    // A fresh model and view for each case, so no mode carries over from the case before.
    for (const auto& c : cases) {
        CItemDisplayModel model;
        FixedGridView view(model, 600, 330, kMetrics);
        // One fewer child than entries, because the folder adds its back entry.
        ASSERT_TRUE(model.OpenAttributeNode(MakeFolder(c.entries - 1)));
        EXPECT_EQ(model.GetSpeedtestMode(), c.mode) << c.entries << " entries";
        // The geometry stays 33 by 4 whatever the mode, since the view's size does not change.
        EXPECT_EQ(model.GetRowsPerColumn(), 33);
        EXPECT_EQ(model.GetColumnsPerPage(), 4);
        ASSERT_EQ(model.GetDisplayItemSet().GetCount(), c.entries);
    }
}

// Two leaves plus the back entry make three entries; the back entry points at the root, whose text
// it names.
TEST_F(ItemDisplayModelTest, AFolderShowsItsChildrenAndTheWayBack) {
    CItemDisplayModel model;
    FixedGridView view(model, 600, 330, kMetrics);
    MessageLog log(model);
    CAttributeTreeNode* folder = MakeFolder(2);
    ASSERT_TRUE(model.OpenAttributeNode(folder));
    const CDisplayItemSet& set = model.GetDisplayItemSet();
    ASSERT_EQ(set.GetCount(), 3);
    EXPECT_EQ(set.Get(0)->m_strText, "Back to Categories");
    EXPECT_EQ(set.Get(0)->m_nKind, CTraceDisplayItem::kBack);
    EXPECT_EQ(set.Get(0)->GetNode(), root.get());
    EXPECT_EQ(set.Get(1)->m_strText, "State 0");
    EXPECT_EQ(set.Get(2)->m_nKind, CTraceDisplayItem::kFolder);
    // Folder entries are not items, so the item count stays zero.
    EXPECT_EQ(model.GetItemCount(), 0);
    EXPECT_EQ(log.ids.front(), 0x2041u) << "a folder drops the search condition";

    // Back to the root: its children, no back entry (the root has no parent).
    set.Get(0)->SetState(CTraceDisplayItem::kSelected, 0);
    // Opens the node of the selected entry: the back entry leads to the root, which has no parent,
    // so only its one child is shown.
    model.OpenSelectedFolder();
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 1);
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_strText, "Anatomy");
    // A null node is refused.
    EXPECT_FALSE(model.OpenAttributeNode(nullptr));
}

// 20 items are stored in the test database; the model must open it before any search.
TEST_F(ItemDisplayModelTest, SearchesShowTheirItemsAndRepeatsAfterAResetAgain) {
    ItemStoreTest::MakeItems(20);
    CItemDisplayModel model;
    // 0 means the model opened the store.
    ASSERT_EQ(OpenQuietly(model), 0);
    FixedGridView view(model, 600, 330, kMetrics);

    // A first search with empty text does nothing.
    EXPECT_EQ(model.LoadSqlItems("", nullptr), 0);
    // The empty search loads nothing and leaves the display empty.
    EXPECT_EQ(model.GetDisplayItemSet().GetCount(), 0);

    // Returns items 1 to 3 in id order, so entry 2 holds item 3.
    const std::string three = "SELECT IID, ItemName FROM tblITEM WHERE IID <= 3 ORDER BY IID;";
    EXPECT_EQ(model.LoadSqlItems(three, nullptr), 0);
    ASSERT_EQ(model.GetItemCount(), 3);
    EXPECT_EQ(model.GetDisplayItemSet().Get(2)->m_strText, itemfixture::GeneratedItemName(3));
    EXPECT_EQ(model.GetDisplayItemSet().Get(2)->m_nIndex, 2);
    // The entry refers to the model's own item for that id, not to a copy.
    EXPECT_EQ(model.GetDisplayItemSet().Get(2)->GetItem(), model.FindItem(3));
    EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModePage);
    // All three fit on one page, so the whole page is selected.
    EXPECT_EQ(Selected(model), "0-2") << "the first page is selected";

    // The same search again changes nothing.
    model.DeselectAll();
    // The same SQL is not run again: the cleared selection stays cleared, which shows the display
    // was not reloaded.
    EXPECT_EQ(model.LoadSqlItems(three, nullptr), 0);
    EXPECT_EQ(Selected(model), "-");

    // After a reset the same search shows its items again.
    model.ResetSpeedTest();
    // The reset clears the display and forgets the remembered search text.
    EXPECT_EQ(model.GetDisplayItemSet().GetCount(), 0);
    // With the text forgotten, the same SQL loads its three items again.
    model.LoadSqlItems(three, nullptr);
    EXPECT_EQ(model.GetItemCount(), 3);

    // No row: one message entry that is not an item.
    model.LoadSqlItems("SELECT IID, ItemName FROM tblITEM WHERE IID < 0;", nullptr);
    // A search with no rows still shows one entry, the message; it counts as no item and gives no
    // selected id.
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 1);
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_strText, "No items were found.");
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_nKind, CTraceDisplayItem::kMessage);
    EXPECT_EQ(model.GetItemCount(), 0);
    EXPECT_EQ(model.GetFirstSelectedItemId(), 0);
}

// Six rows of 10 in 60 units and one 150-unit column a page: 13 items fill columns 0 and 1 and put
// item 13 alone in column 2.
TEST_F(ItemDisplayModelTest, ALoadByIdsLaysTheGridOutAfresh) {
    ItemStoreTest::MakeItems(20);
    CItemDisplayModel model;
    ASSERT_EQ(OpenQuietly(model), 0);
    FixedGridView view(model, 150, 60, kMetrics);  // six rows, one column a page
    const std::vector<long> many{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_TRUE(model.LoadDisplayItemsFromIds(&many));
    // Moves the first visible column from 0 to 1.
    model.NextPage();
    EXPECT_EQ(model.GetFirstVisibleColumn(), 1);

    // Ids 2 and 4 exist; 999 does not and leaves no entry.
    const std::vector<long> few{2, 999, 4};  // an unknown item is passed over
    ASSERT_TRUE(model.LoadDisplayItemsFromIds(&few));
    EXPECT_EQ(model.GetItemCount(), 2);
    // The new load starts from column 0 whatever page the earlier display showed.
    EXPECT_EQ(model.GetFirstVisibleColumn(), 0);
    EXPECT_EQ(model.GetCurrentColumn(), 0) << "positions of the previous display are gone";
    // Two items fit in one column.
    EXPECT_EQ(model.GetColumnCount(), 1);
    EXPECT_TRUE(model.GetDisplayItemSet().Get(1)->m_bVisible);
    // The whole first page is selected again after the reload.
    EXPECT_EQ(Selected(model), "0-1");
    // A null list is refused.
    EXPECT_FALSE(model.LoadDisplayItemsFromIds(nullptr));
}

// Caption and item id follow the selection: one selected item gives its name and id, anything else
// gives "Speed Test" or nothing.
TEST_F(ItemDisplayModelTest, LabelsFollowTheSelection) {
    CItemDisplayModel model;
    FixedGridView view(model, 600, 330, kMetrics);
    std::vector<CItem*> list = MakeItems(3);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    model.DeselectAll();
    // Nothing selected: an empty caption and item id 0.
    EXPECT_EQ(model.GetTestCaption(), "");
    EXPECT_EQ(model.GetTestItemId(), 0);

    model.GetDisplayItemSet().Get(1)->SetState(CTraceDisplayItem::kSelected, 0);
    // Entry 1 is "Item 1" with id 2, since MakeItems numbers ids from 1 and names from 0.
    EXPECT_EQ(model.GetTestCaption(), "Item 1");
    EXPECT_EQ(model.GetTestItemId(), 2);
    // Hiding selections blanks the caption while the entry stays selected; the second toggle shows
    // it again.
    model.ToggleHideSelections();
    EXPECT_EQ(model.GetTestCaption(), "") << "hidden selections";
    model.ToggleHideSelections();

    model.GetDisplayItemSet().Get(2)->SetState(CTraceDisplayItem::kSelected, 0);
    // Two selected entries give the generic caption and no item id.
    EXPECT_EQ(model.GetTestCaption(), "Speed Test");
    EXPECT_EQ(model.GetTestItemId(), 0);

    // In a folder, entry 1 is the leaf "State 0", not an item, so its selection gives no item id.
    ASSERT_TRUE(model.OpenAttributeNode(MakeFolder(2)));
    model.DeselectAll();
    model.GetDisplayItemSet().Get(1)->SetState(CTraceDisplayItem::kSelected, 0);
    EXPECT_EQ(model.GetTestCaption(), "Speed Test") << "one selected folder";
    EXPECT_EQ(model.GetTestItemId(), 0);
}

// The speed test as one table: each case loads `entries` items into a view of the
// given size, takes `start` as its mode and steps; after each step (repeated
// `times`) it checks the selected entries, the beeps and the selection and mode
// messages of that step, the first visible column and the mode.
TEST_F(ItemDisplayModelTest, SpeedTestSteps) {
    // One step: an advance or a retreat, repeated `times` times before the state is read.
    struct Step {
        char op;  // '+' advance, '-' retreat
        int times;
        // Beeps and messages are summed over all repetitions of the step; the selection, first
        // column and mode are read after the last one.
        const char* expected;  // "sel beeps first mode msgs"
    };
    struct Case {
        const char* name;
        int entries, width, height;  // 300 wide: 2 columns; 60 high: 6 rows, 20: 1 row
        int start;
        std::vector<Step> steps;
    };
    // With 300 by 60: 6 rows and 2 columns a page, so 20 entries make columns of 0-5, 6-11, 12-17
    // and 18-19, page 0 holding columns 0-1 and page 1 columns 2-3. Segment mode splits each 6-row
    // column into three segments of two entries; with 20 units high one row a column leaves
    // segments 1 and 2 empty.
    const Case cases[] = {
        {"pages: the last steps to the first without a beep, the first back beeps", 20, 300, 60, 1,
         {{'+', 1, "12-19 b0 f2 m1 52,55"},
          {'+', 1, "0-11 b0 f0 m1 52,55"},
          {'-', 1, "0-11 b1 f0 m1 52,55"}}},
        {"columns: the last wraps to the first, the first back beeps", 20, 300, 60, 2,
         {{'+', 1, "6-11 b0 f0 m2 52,55"},
          {'+', 1, "12-17 b0 f2 m2 52,55"},
          {'+', 1, "18-19 b0 f2 m2 52,55"},
          {'+', 1, "0-5 b0 f0 m2 52,55"},
          {'-', 1, "0-5 b1 f0 m2 52,55"}}},
        {"segments: segment 2 steps to the next column, then to its segment 0", 20, 300, 60, 4,
         {{'+', 1, "2-3 b0 f0 m4 52,55"},
          {'+', 1, "4-5 b0 f0 m4 52,55"},
          {'+', 1, "6-11 b0 f0 m4 52,55"},
          {'+', 1, "6-7 b0 f0 m4 52,55"},
          {'-', 1, "4-5 b0 f0 m4 52,55,52,55"},
          {'-', 2, "0-1 b0 f0 m4 52,55,52,55"},
          {'-', 1, "0-1 b0 f0 m4 52,55"}}},
        {"single items: a partial last column ends with a beep", 8, 300, 60, 16,
         {{'+', 5, "5 b0 f0 m16 52,55,52,55,52,55,52,55,52,55"},
          {'+', 1, "6-7 b0 f0 m16 52,55"},
          {'+', 2, "7 b0 f0 m16 52,55,52,55"},
          {'+', 1, "7 b1 f0 m16 52,55"},
          {'-', 1, "6 b0 f0 m16 52,55"},
          {'-', 1, "0-5 b0 f0 m16 52,55"},
          {'-', 1, "5 b0 f0 m16 52,55"}}},
        {"single items: a full last column ends with a beep", 12, 300, 60, 16,
         {{'+', 6, "6-11 b0 f0 m16 52,55,52,55,52,55,52,55,52,55,52,55"},
          {'+', 6, "11 b0 f0 m16 52,55,52,55,52,55,52,55,52,55,52,55"},
          {'+', 1, "11 b1 f0 m16 52,55"}}},
        {"a single item beeps and stays, both ways", 1, 300, 60, 16,
         {{'+', 1, "0 b1 f0 m16 52,55"},
          {'-', 1, "0 b1 f0 m16 "}}},
        {"one row per column: segments 1 and 2 hold nothing", 5, 300, 20, 4,
         {{'+', 1, "- b0 f0 m4 52,55"},
          {'+', 1, "- b0 f0 m4 52,55"},
          {'+', 1, "1 b0 f0 m4 52,55"},
          {'+', 1, "1 b0 f0 m4 52,55"}}},
    };
    // Each case gets a fresh model, view and items; SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CItemDisplayModel model;
        FixedGridView view(model, c.width, c.height, kMetrics);
        std::vector<CItem*> list = MakeItems(c.entries);
        ASSERT_TRUE(model.LoadDisplayItems(&list));
        // The starting mode is set before the log exists, so its messages are not counted in the
        // first step.
        model.SetSpeedtestMode(c.start);
        MessageLog log(model);
        int step = 0;
        for (const Step& s : c.steps) {
            // Beeps and messages are reset per step, so each expectation sees only that step's
            // effects.
            beeps.count = 0;
            log.ids.clear();
            for (int i = 0; i < s.times; ++i)
                s.op == '+' ? model.SpeedtestAdvance() : model.SpeedtestRetreat();
            // With no selection and no messages this gives "- b0 f0 m4 " style text; an empty
            // message list leaves a trailing blank, as in "0 b1 f0 m16 ", where a retreat from a
            // single item beeps and sends nothing.
            const std::string state =
                StrFormat("%s b%d f%d m%d %s", Selected(model).c_str(), beeps.count, model.GetFirstVisibleColumn(),
                          model.GetSpeedtestMode(), log.SelectionMessages().c_str());
            EXPECT_EQ(state, s.expected) << "step " << ++step << " " << s.op << " x" << s.times;
        }
    }
}

// Only the second of the five links is set; the reset must call it exactly once.
TEST_F(ItemDisplayModelTest, AResetDropsTheSearchAndTheItemLink) {
    CItemDisplayModel model;
    int linkCleared = 0;
    model.SetLinks({{}, [&] { ++linkCleared; }, {}, {}, {}});
    FixedGridView view(model, 600, 330, kMetrics);
    std::vector<CItem*> list = MakeItems(3);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    MessageLog log(model);
    model.ResetSpeedTest();
    // The reset sends 0x2041 and then 0x2055, and nothing else.
    EXPECT_EQ(log.ids, (std::vector<UINT>{0x2041, 0x2055}));
    EXPECT_EQ(linkCleared, 1);
    // The reset leaves no mode and an empty display.
    EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModeNone);
    EXPECT_EQ(model.GetDisplayItemSet().GetCount(), 0);
}

// The first link is counted on every step and the third answers whether Shift is down; the other
// three are left empty.
TEST_F(ItemDisplayModelTest, CyclingTheModeAndTheStepAfterATrace) {
    CItemDisplayModel model;
    bool shift = false;
    int potencyResets = 0;
    model.SetLinks({[&] { ++potencyResets; }, {}, [&] { return shift; }, {}, {}});
    FixedGridView view(model, 300, 60, kMetrics);
    std::vector<CItem*> list = MakeItems(20);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    // Mode 0 is no mode; cycling backward from it lands on the page mode.
    model.SetSpeedtestMode(0);
    model.CycleSpeedtestMode(true);
    EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModePage) << "backward from none";
    // Forward the modes run 1, 2, 4, 16 and back to 1.
    for (int mode : {2, 4, 16, 1}) {
        model.CycleSpeedtestMode(false);
        EXPECT_EQ(model.GetSpeedtestMode(), mode);
    }
    // Backward from the page mode wraps to single items, which selects entry 0.
    model.CycleSpeedtestMode(true);
    EXPECT_EQ(model.GetSpeedtestMode(), 16);
    EXPECT_EQ(Selected(model), "0");

    potencyResets = 0;
    // Without Shift a step advances one entry, from 0 to 1.
    model.SpeedtestStep();
    EXPECT_EQ(Selected(model), "1");
    shift = true;
    // With Shift down the same call retreats, back to entry 0.
    model.SpeedtestStep();
    EXPECT_EQ(Selected(model), "0") << "Shift steps back";
    EXPECT_EQ(potencyResets, 2) << "every step starts without potency and dosage";

    // Stepping after hiding selections shows them again.
    model.ToggleHideSelections();
    model.SpeedtestStep();
    EXPECT_FALSE(model.GetHideSelections());
}

// The colours found in a rectangle of the image.
std::set<QRgb> ColoursIn(const QImage& image, const QRect& rect) {
    // Scans every pixel of the rectangle, bottom and right edges included. The mask drops the
    // alpha byte that Format_RGB32 sets, so colours compare as plain 0xRRGGBB.
    std::set<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFFu);
    return colours;
}

TEST_F(ItemDisplayModelTest, EntriesDrawInTheColourOfTheirStateClippedToTheirColumn) {
    CItemDisplayModel model;
    // Entry bounds start one 5-unit character into a 150-unit column, so column 0 spans x 5 to
    // 155.
    FixedGridView view(model, 300, 60, kMetrics);  // six rows of 10, two columns of 150
    std::vector<CItem*> list = MakeItems(3);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    const CDisplayItemSet& set = model.GetDisplayItemSet();
    // Short texts keep entries 0 and 1 inside their column; entry 2's 80 characters run far past
    // it.
    set.Get(0)->m_strText = "Hover";
    set.Get(1)->m_strText = "Selected";
    set.Get(2)->m_strText = std::string(80, 'W');
    model.DeselectAll();
    // Entry 0 is both hovered and selected, to show which colour wins.
    set.Get(0)->SetState(CTraceDisplayItem::kHovered | CTraceDisplayItem::kSelected, 0);
    set.Get(1)->SetState(CTraceDisplayItem::kSelected, 0);

    // Given normal, selected, hover, with red in the low byte: 0x0000FF draws as 0xFF0000 and
    // 0x00C0C0 as 0xC0C000.
    const CItemColors colours{0x00C0C0, 0x0000FF, 0xFF0000};  // yellow-ish, red, blue
    const QRgb normal = 0xC0C000, selected = 0xFF0000, hover = 0x0000FF, background = 0;
    auto draw = [&] {
        QImage image(300, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(9);
        // Without antialiasing the text uses only the entry's colour, so each row holds exactly
        // the background and one text colour.
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        DrawDisplayItems(painter, model, colours, 60);
        return image;
    };
    // Rows of 10 units from the top of column 0 hold entries 0, 1 and 2.
    const QRect row0(0, 0, 150, 10), row1(0, 10, 150, 10), row2(0, 20, 150, 10);

    QImage image = draw();
    EXPECT_EQ(ColoursIn(image, row0), (std::set<QRgb>{background, hover})) << "hover wins over selected";
    EXPECT_EQ(ColoursIn(image, row1), (std::set<QRgb>{background, selected}));
    EXPECT_EQ(ColoursIn(image, row2), (std::set<QRgb>{background, normal}));
    // An entry's bounds start one average character into its column and are a column wide.
    EXPECT_EQ(ColoursIn(image, QRect(155, 0, 145, 60)), (std::set<QRgb>{background}))
        << "a long text is clipped at its column";
    // The strip from x 145 to 154 still holds text, so the clip is at the column's end, not
    // earlier.
    EXPECT_EQ(ColoursIn(image, QRect(145, 20, 10, 10)), (std::set<QRgb>{background, normal}))
        << "and reaches its edge";

    // Hidden selections draw selected entries in the normal colour while they stay selected; the
    // hover colour is still shown.
    model.ToggleHideSelections();
    image = draw();
    EXPECT_EQ(ColoursIn(image, row1), (std::set<QRgb>{background, normal})) << "hidden selections";
    EXPECT_TRUE(set.Get(1)->IsSelected());
    EXPECT_EQ(ColoursIn(image, row0), (std::set<QRgb>{background, hover}));
}

// Moving the point from one entry to another moves the hover; a point outside every entry clears
// it.
TEST_F(ItemDisplayModelTest, TheHoverFollowsThePoint) {
    CItemDisplayModel model;
    FixedGridView view(model, 300, 60, kMetrics);  // rows of 10 from the top, columns 150 wide
    std::vector<CItem*> list = MakeItems(8);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    const CDisplayItemSet& set = model.GetDisplayItemSet();
    // Row 1 of column 0: y from 40 up to 50, x from 5.
    EXPECT_TRUE(model.UpdateHoverItem(10, 45));
    EXPECT_EQ(model.GetHoveredItem(), set.Get(1));
    EXPECT_TRUE(model.UpdateHoverItem(160, 55));
    EXPECT_EQ(model.GetHoveredItem(), set.Get(6));
    // The new hover takes the hover state from the entry hovered before.
    EXPECT_FALSE(set.Get(1)->IsHovered());
    // x 2 lies left of the 5-unit start of the first column, so no entry is hit.
    EXPECT_FALSE(model.UpdateHoverItem(2, 45)) << "left of the first column";
    for (const auto& entry : set)
        EXPECT_FALSE(entry->IsHovered());
}

// The potency link is counted on each click; the log starts after the load and deselect, so it
// shows only the click's messages.
TEST_F(ItemDisplayModelTest, AClickTogglesAnItemAndOpensAFolder) {
    CItemDisplayModel model;
    int potencyResets = 0;
    model.SetLinks({[&] { ++potencyResets; }, {}, {}, {}, {}});
    FixedGridView view(model, 300, 60, kMetrics);
    std::vector<CItem*> list = MakeItems(8);
    ASSERT_TRUE(model.LoadDisplayItems(&list));
    model.DeselectAll();
    potencyResets = 0;
    MessageLog log(model);

    // Column 1, row 1: entry 7.
    CTraceDisplayItem* hit = model.SelectItemAtPoint(160, 45, true);
    ASSERT_EQ(hit, model.GetDisplayItemSet().Get(7));
    EXPECT_EQ(Selected(model), "7");
    // A click sends only the selection message, no 0x2055.
    EXPECT_EQ(log.SelectionMessages(), "52");
    EXPECT_EQ(potencyResets, 1);
    // Clicking puts the model into single-item mode at the clicked entry's column and row.
    EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModeSingle);
    EXPECT_EQ(model.GetCurrentColumn(), 1);
    EXPECT_EQ(model.GetCurrentRow(), 1);
    // Entry 7 is the last of eight, so a step forward has nowhere to go and keeps the selection.
    model.NextItem();
    EXPECT_EQ(Selected(model), "7") << "the last entry: the step stays";

    // The same point again toggles entry 7 off.
    model.SelectItemAtPoint(160, 45, true);
    EXPECT_EQ(Selected(model), "-") << "a second click deselects";
    // A point left of the first column hits no entry and returns null.
    EXPECT_EQ(model.SelectItemAtPoint(2, 45, true), nullptr);

    // A folder opens; the entry clicked went with the display.
    ASSERT_TRUE(model.OpenAttributeNode(MakeFolder(3)));
    // Clicking the back entry opens the root instead of selecting anything, so no entry is
    // returned; the display now holds only the root's child.
    EXPECT_EQ(model.SelectItemAtPoint(10, 55, true), nullptr);  // row 0: "Back to Categories"
    ASSERT_EQ(model.GetDisplayItemSet().GetCount(), 1);
    EXPECT_EQ(model.GetDisplayItemSet().Get(0)->m_strText, "Anatomy");
}

// The item's audio plays only when asked for, switched on and named, and the
// selection goes on while it plays.
TEST_F(ItemDisplayModelTest, SelectItemPlaysTheItemsAudioWithoutWaitingForIt) {
    CRecordingAudioDevice device;
    ScopedAudioDevice installed(device);
    // At pace 1.0 the 5 s sound is still open when the test looks at it.
    device.SetPace(1.0);
    const std::string sound = AppFile("arnica.wav");
    // 40000 frames at 8000 a second make the 5 s.
    tovtest::WriteBytes(sound, tovtest::MakeWave(1, 8000, 40000));  // 5 s
    struct Case {
        bool playSound;
        int audioEnable;
        const char* audioRef;
        bool plays;
    };
    // Only the first case asks for sound, has audio on and names a file; each other case lacks
    // exactly one of the three.
    const Case cases[] = {
        {true, 1, "sound", true},
        {false, 1, "sound", false},
        {true, 0, "sound", false},
        {true, 1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playSound << c.audioEnable << c.audioRef);
        CItemDisplayModel model;
        model.m_nAudioEnable = c.audioEnable;
        std::vector<CItem*> list = MakeItems(2);
        // Only the selected item gets the audio reference; an empty text case leaves it unnamed.
        items[1]->m_AudioRef = *c.audioRef ? sound : "";
        device.Clear();
        MessageLog log(model);
        // Set before selecting so the test shows that a selection drops a pending typed name.
        model.m_bTypedTextPending = true;
        model.SelectItem(nullptr, list[1], c.playSound);
        // The same two messages go out whether or not the sound plays: SelectItem does not wait
        // for the audio.
        EXPECT_EQ(log.ids, (std::vector<UINT>{0x2021, 0x2052}));
        EXPECT_FALSE(model.m_bTypedTextPending);
        EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModeSingle);
        if (c.plays) {
            ASSERT_TRUE(device.WaitForFrames(1, 1, tovtest::kHangMs));
            EXPECT_EQ(device.GetRecording(1).end, CRecordingAudioDevice::End::Open) << "still playing";
        }
        // Stops the sound the selection started before the next case, so every case starts with no
        // sink.
        sndPlaySound(nullptr, 0);  // stops what the selection started
        // One sink exactly when playback was expected.
        EXPECT_EQ(device.SinkCount(), c.plays ? 1u : 0u);
    }
}

// A double click shows the data sheet of the item under it, with the test keys off.
TEST_F(ItemDisplayModelTest, ADoubleClickShowsTheSheetOfTheItemUnderIt) {
    // Three stored items, loaded by id into a 300 by 60 view.
    ItemStoreTest::MakeItems(3);
    CItemDisplayModel model;
    ASSERT_EQ(OpenQuietly(model), 0);
    FixedGridView view(model, 300, 60, kMetrics);
    std::vector<long> ids{1, 2, 3};
    ASSERT_TRUE(model.LoadDisplayItemsFromIds(&ids));
    // Keys are switched on first, so the test can see the sheet turn them off.
    EnableTestKeys(true);
    std::string title;
    bool keysDuringSheet = true;
    // Runs when the sheet opens as a modal window: it records the title and the key state and then
    // closes the sheet with OK, so the double click returns.
    tovtest::WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        keysDuringSheet = AreTestKeysEnabled();
        tovtest::ClickButton(sheet, IDOK);
    });
    EXPECT_TRUE(model.OnItemDoubleClick(10, 45, nullptr));  // row 1: item 2
    EXPECT_EQ(title, itemfixture::GeneratedItemName(2));
    EXPECT_FALSE(keysDuringSheet);
    // The keys are on again once the sheet has closed.
    EXPECT_TRUE(AreTestKeysEnabled());
    // Left of the column no item is hit and no sheet opens.
    EXPECT_FALSE(model.OnItemDoubleClick(2, 45, nullptr)) << "left of the column";
    // Switches the keys off again after the test.
    EnableTestKeys(false);
}

}  // namespace
