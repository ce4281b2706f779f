// The item lookup dialog and its lists: steps that narrow and widen the result and
// stay equal to the database's search conditions, the counts, the used markers,
// the item list and its data sheet, the splitter bars and the kept placement.
#include "store/itemdlg/LookupDlg.h"

#include "platform/profile/AppProfile.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/itemdlg/LookupListCtrls.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/EventWaits.h"
#include "testing/WhenModal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The item database with its search conditions in view.
class LookupDatabase : public CItemDatabase {
public:
    // One search condition's fields copied out of m_IdentMap, so a test can compare them after the
    // database's own map has changed.
    struct Held {
        long cid;
        long csid;
        std::string stateName;
        int value;
    };
    // Walks the map from GetStartPosition until the position comes back null, copying each entry
    // under its own key; the std::map result is sorted by key, whatever order the source map
    // yields, and is empty when no condition is held.
    std::map<int, Held> Conditions() const {
        std::map<int, Held> held;
        for (POSITION pos = m_IdentMap.GetStartPosition(); pos != nullptr;) {
            int key = 0;
            CIdentCond condition;
            m_IdentMap.GetNextAssoc(pos, key, condition);
            held[key] = {condition.m_CID, condition.m_CSID, condition.m_StateName, condition.m_nValue};
        }
        return held;
    }
};

using itemdlgtest::ClickRow;
using itemdlgtest::RowOf;
using itemdlgtest::SendMouse;

// Each test opens its own dialog over m_db; m_db is declared before m_dialog, so the dialog, which
// keeps &m_db, is destroyed first in either order of teardown.
class LookupDlgTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        // The profile is named before any dialog exists, so placement reads and writes during a
        // test go under this key; TearDown empties both settings after the dialog is gone.
        AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
        AfxGetProfile().SetProfileName("Tovric");
    }
    void TearDown() override {
        m_dialog.reset();
        AfxGetProfile().SetRegistryKey("");
        AfxGetProfile().SetProfileName("");
        ItemStoreTest::TearDown();
    }

    // The order matters: items are written to the file before m_db opens it, the dialog is built
    // only after the open because it reads m_db, and posted events are passed so the lists are
    // filled before the test reads them.
    void OpenWith(int items) {
        MakeItems(items);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
        m_dialog = std::make_unique<CLookupDlg>(&m_db);
        m_dialog->show();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }

    // These dereference the dialog's pointers and are valid only while m_dialog is set.
    CCharacterListCtrl& Chars() { return *m_dialog->GetCharList(); }
    CStateListCtrl& States() { return *m_dialog->GetStateList(); }
    CStepsListCtrl& Steps() { return *m_dialog->GetStepList(); }
    CItemListCtrl& Items() { return *m_dialog->GetItemList(); }

    // Column 3 holds the name in both the attribute and the state lists, so one lookup serves
    // both; the click is what makes the dialog react.
    void PickAttribute(const std::string& name) { ClickRow(Chars(), RowOf(Chars(), 3, name)); }
    void PickState(const std::string& name) { ClickRow(States(), RowOf(States(), 3, name)); }
    // A step row must be selected before the button is usable; the assert stops the helper rather
    // than clicking a disabled button and letting a later check fail for the wrong reason.
    void ClearStep(int row) {
        ClickRow(Steps(), row);
        ASSERT_TRUE(Enabled(CLookupDlg::IDC_BTN_CLEARSTEP));
        tovtest::ClickButton(m_dialog.get(), CLookupDlg::IDC_BTN_CLEARSTEP);
    }
    // A missing control counts as disabled, so a wrong id reads as false rather than crashing.
    bool Enabled(int id) {
        const QPushButton* button = GetDlgItem<QPushButton>(m_dialog.get(), id);
        return button != nullptr && button->isEnabled();
    }

    // The IIDs the item list shows.
    std::set<long> ShownItems() {
        std::set<long> iids;
        // Column 0 is the IID and column 1 the name; each name is checked against the one the
        // fixture gave that IID, and the returned set ignores row order.
        for (int row = 0; row < Items().GetItemCount(); ++row) {
            iids.insert(std::stol(Items().GetItemText(row, 0)));
            EXPECT_EQ(Items().GetItemText(row, 1),
                      itemfixture::GeneratedItemName(std::stoi(Items().GetItemText(row, 0))));
        }
        return iids;
    }

    // The items linked to every one of these states, read straight from the file.
    std::set<long> ItemsWithAll(const std::vector<long>& csids) {
        // Starting from "1" lets every state add the same " AND ..." clause; for csids {21, 11}
        // the condition becomes 1 AND IID IN (...CSID = 21) AND IID IN (...CSID = 11), and with no
        // csids it matches every item.
        std::string where = "1";
        for (long csid : csids)
            where += " AND IID IN (SELECT IID FROM tblDESCR WHERE CSID = " + std::to_string(csid) + ")";
        // group_concat returns all IIDs in one comma-separated string, so a single query answers
        // the whole intersection.
        const std::string list = Query("SELECT group_concat(IID) FROM tblITEM WHERE " + where);
        std::set<long> iids;
        // Splits on commas: for "1,15,29", at 0 finds the comma at 1 and takes "1", at 2 takes
        // "15", and at 5 finds no comma, takes "29" up to the end, then at 8 stops; an empty
        // string adds nothing.
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find(',', at);
            if (end == std::string::npos)
                end = list.size();
            iids.insert(std::stol(list.substr(at, end - at)));
            at = end + 1;
        }
        return iids;
    }

    // The listed steps and the database's conditions are one and the same set, and
    // the item list shows what they find.
    void ExpectStepsAreTheConditions() {
        // Each step row carries its condition key as item data; the condition under that key must
        // name the row's state and hold the key as its value.
        const std::map<int, LookupDatabase::Held> held = m_db.Conditions();
        std::set<int> keys;
        std::vector<long> csids;
        for (int row = 0; row < Steps().GetItemCount(); ++row) {
            const int key = static_cast<int>(Steps().GetItemData(row));
            // insert().second is false when the key is already in the set, which catches two steps
            // sharing one key.
            EXPECT_TRUE(keys.insert(key).second) << "key " << key << " twice";
            const auto found = held.find(key);
            // A fatal failure here returns from this helper, so found is never dereferenced at
            // end().
            ASSERT_NE(found, held.end()) << "no condition for step " << row;
            EXPECT_EQ(found->second.stateName, Steps().GetItemText(row, 1));
            EXPECT_EQ(found->second.value, key);
            csids.push_back(found->second.csid);
        }
        // Every step key was found in held and none repeats, so equal sizes leave no condition
        // without a step.
        EXPECT_EQ(held.size(), keys.size());
        // With no steps the dialog lists nothing, while ItemsWithAll of no states would return
        // every item, hence the explicit empty set.
        EXPECT_EQ(ShownItems(), csids.empty() ? std::set<long>() : ItemsWithAll(csids));
    }

    LookupDatabase m_db;
    std::unique_ptr<CLookupDlg> m_dialog;
};

// Items n = 1..30: meridian state 20 + n % 14, substance 11 + n % 3, every fifth
// "Often used" (40).
TEST_F(LookupDlgTest, StepsNarrowAndWidenTheResult) {
    OpenWith(30);
    // At open there is no step, so the item list is empty and both buttons are off.
    EXPECT_EQ(Items().GetItemCount(), 0);
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_RESETALL));
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_CLEARSTEP));

    PickAttribute("Meridian");
    PickState("Large Intestine");   // 21: items 1, 15, 29
    // 20 + n % 14 == 21 needs n % 14 == 1, which among 1..30 gives 1, 15 and 29.
    EXPECT_EQ(ShownItems(), (std::set<long>{1, 15, 29}));
    // Column 1 of the state list carries the used marker once a state has become a step.
    EXPECT_EQ(States().GetItemText(RowOf(States(), 3, "Large Intestine"), 1), "*");
    EXPECT_TRUE(Enabled(CLookupDlg::IDC_BTN_RESETALL));

    PickAttribute("Substance");
    PickState("Herbal");   // 11: n % 3 == 0
    // The second step narrows the result to the intersection: of 1, 15 and 29 only 15 is divisible
    // by 3.
    EXPECT_EQ(ShownItems(), (std::set<long>{15}));
    // Steps are listed in the order they were added, with the attribute in column 0 and the state
    // in column 1.
    ASSERT_EQ(Steps().GetItemCount(), 2);
    EXPECT_EQ(Steps().GetItemText(0, 0), "Meridian");
    EXPECT_EQ(Steps().GetItemText(1, 0), "Substance");
    EXPECT_EQ(Steps().GetItemText(1, 1), "Herbal");

    ClearStep(0);
    // Clearing the Meridian step widens the result to the Herbal condition alone: n % 3 == 0 for n
    // in 1..30 gives 3, 6, ..., 30, ten items.
    EXPECT_EQ(ShownItems(), ItemsWithAll({11}));
    EXPECT_EQ(ShownItems().size(), 10u);
    // The cleared row took the selection with it, so Clear Step turns off while Reset All stays on
    // for the remaining step.
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_CLEARSTEP));
    EXPECT_TRUE(Enabled(CLookupDlg::IDC_BTN_RESETALL));
    ExpectStepsAreTheConditions();
}

TEST_F(LookupDlgTest, TheSameStateTwiceAddsOneStepUntilItsAttributeIsChosenAgain) {
    OpenWith(30);
    PickAttribute("Meridian");
    PickState("Stomach");
    PickState("Spleen");
    PickState("Stomach");
    // The second Stomach click finds the state already marked and adds nothing, leaving Stomach
    // and Spleen.
    EXPECT_EQ(Steps().GetItemCount(), 2);
    EXPECT_EQ(m_db.GetNumIdentConditions(), 2);
    EXPECT_EQ(ShownItems(), std::set<long>());   // nobody has two meridians

    // Leaving the attribute and coming back clears its markers: the state can be
    // a step once more, with the same condition under a key of its own.
    PickAttribute("Substance");
    // Choosing another attribute and then Meridian again reloads the state list, which drops the
    // markers.
    PickAttribute("Meridian");
    EXPECT_EQ(States().GetItemText(RowOf(States(), 3, "Stomach"), 1), "");
    PickState("Stomach");
    // Stomach is now in two steps; ExpectStepsAreTheConditions still requires them to have
    // distinct keys.
    EXPECT_EQ(Steps().GetItemCount(), 3);
    ExpectStepsAreTheConditions();
}

// Keys taken from row positions would repeat after a step was cleared, and the
// next step would replace a listed step's condition.
TEST_F(LookupDlgTest, AddingAndClearingInAnyOrderKeepsTheConditionsEqualToTheSteps) {
    // One step of a sequence: pick an attribute and a state, or clear a row.
    struct Op {
        const char* attribute;   // null: clear the step in row `row`
        const char* state;
        int row;
    };
    // In the first sequence, clearing row 0 leaves Nosode alone in row 0 and Often used lands in
    // row 1, the position Nosode had when it was added.
    const std::vector<std::vector<Op>> sequences = {
        {{"Meridian", "Stomach", 0}, {"Substance", "Nosode", 0}, {nullptr, nullptr, 0}, {"Favourites", "Often used", 0}},
        {{"Meridian", "Stomach", 0}, {"Substance", "Nosode", 0}, {"Favourites", "Often used", 0},
         {nullptr, nullptr, 1}, {nullptr, nullptr, 0}, {"Substance", "Herbal", 0}, {"Meridian", "Spleen", 0}},
        {{"Substance", "Mineral", 0}, {nullptr, nullptr, 0}, {"Substance", "Mineral", 0},
         {"Favourites", "Often used", 0}, {nullptr, nullptr, 1}, {"Meridian", "Heart", 0}, {nullptr, nullptr, 0}},
    };
    OpenWith(30);
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE("sequence " + std::to_string(s));
        // Reset All between sequences gives each one an empty start, so an earlier sequence's keys
        // cannot hide a clash.
        tovtest::ClickButton(m_dialog.get(), CLookupDlg::IDC_BTN_RESETALL);
        for (const Op& op : sequences[s]) {
            if (op.attribute != nullptr) {
                PickAttribute(op.attribute);
                PickState(op.state);
            } else {
                ClearStep(op.row);
            }
            // Checking after every operation, not only at the end, exposes a reused key the moment
            // it replaces another step's condition.
            ExpectStepsAreTheConditions();
        }
    }
}

TEST_F(LookupDlgTest, AStateWithoutItemsIsRefusedWithAMessage) {
    OpenWith(5);   // meridian states 21..25 only
    PickAttribute("Meridian");
    const int lung = RowOf(States(), 3, "Lung");
    // Column 0 is the state's link count; with five items no item reaches Lung, so the count is
    // "0".
    ASSERT_EQ(States().GetItemText(lung, 0), "0");
    {
        // The prompter lives only in this block, so its expectations end before the checks that
        // follow.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, CLookupDlg::kNoItemsMessage);
        ClickRow(States(), lung);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, CLookupDlg::kNoItemsMessage);
        // The refusal offers an OK button only.
        EXPECT_EQ(prompts.Shown()[0].Buttons(), static_cast<UINT>(MB_OK));
    }
    // A refused state leaves no step, no condition, no marker and Reset All still off.
    EXPECT_EQ(Steps().GetItemCount(), 0);
    EXPECT_EQ(m_db.GetNumIdentConditions(), 0);
    EXPECT_EQ(States().GetItemText(lung, 1), "");
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_RESETALL));
}

TEST_F(LookupDlgTest, ResetAllEmptiesTheResultAndTheConditions) {
    OpenWith(30);
    PickAttribute("Substance");
    PickState("Nosode");
    PickState("Herbal");
    PickAttribute("Favourites");
    PickState("Often used");
    // The two Substance states are different, so each adds its own condition: three in all.
    ASSERT_EQ(m_db.GetNumIdentConditions(), 3);
    // A selected step makes Clear Step enabled, so the reset must also turn it off.
    ClickRow(Steps(), 0);
    tovtest::ClickButton(m_dialog.get(), CLookupDlg::IDC_BTN_RESETALL);
    EXPECT_EQ(Steps().GetItemCount(), 0);
    EXPECT_EQ(Items().GetItemCount(), 0);
    EXPECT_EQ(m_db.GetNumIdentConditions(), 0);
    // Reset All clears the markers in the state list as well as the steps.
    EXPECT_EQ(States().GetItemText(RowOf(States(), 3, "Often used"), 1), "");
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_RESETALL));
    EXPECT_FALSE(Enabled(CLookupDlg::IDC_BTN_CLEARSTEP));
    // Closing the dialog takes the conditions with it.
    PickAttribute("Substance");
    PickState("Mineral");
    PickState("Herbal");
    EXPECT_EQ(m_db.GetNumIdentConditions(), 2);
    // m_db outlives the dialog, so this shows that destroying the dialog removes its conditions
    // from the database.
    m_dialog.reset();
    EXPECT_EQ(m_db.GetNumIdentConditions(), 0);
}

TEST_F(LookupDlgTest, TheCountsAreTheLinkRowsOfEachAttributeAndState) {
    // Items are made and the extra link written before the database opens, so the counts read at
    // open include it.
    MakeItems(10);
    // Item 2 gets a second meridian: it counts twice for the attribute.
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 9, 30)");
    ASSERT_EQ(OpenQuietly(m_db), S_OK);
    m_dialog = std::make_unique<CLookupDlg>(&m_db);
    m_dialog->show();

    // One row per attribute; item data and column 0 both hold the CID, column 2 the number of link
    // rows and column 1 the DeltaType.
    ASSERT_EQ(Chars().GetItemCount(), itemfixture::kAttributes);
    for (int row = 0; row < Chars().GetItemCount(); ++row) {
        const std::string cid = Chars().GetItemText(row, 0);
        SCOPED_TRACE(Chars().GetItemText(row, 3));
        EXPECT_EQ(std::to_string(Chars().GetItemData(row)), cid);
        EXPECT_EQ(Chars().GetItemText(row, 2), Query("SELECT COUNT(*) FROM tblDESCR WHERE CID = " + cid));
        EXPECT_EQ(Chars().GetItemText(row, 1), Query("SELECT DeltaType FROM tblCHAR WHERE CID = " + cid));
    }
    // Ten items with one meridian link each plus item 2's second link give 11.
    EXPECT_EQ(Chars().GetItemText(RowOf(Chars(), 3, "Meridian"), 2), "11");
    EXPECT_EQ(Chars().GetItemText(RowOf(Chars(), 3, "Miasm"), 2), "0");
    // Rows are sorted by name, so Anatomy comes first.
    EXPECT_EQ(Chars().GetItemText(0, 3), "Anatomy");   // name order

    PickAttribute("Meridian");
    // In the state list column 2 holds the CSID, and column 0 and the item data both hold that
    // state's link count under CID 9.
    ASSERT_EQ(States().GetItemCount(), itemfixture::kMeridianStates);
    for (int row = 0; row < States().GetItemCount(); ++row) {
        const std::string csid = States().GetItemText(row, 2);
        const std::string count = Query("SELECT COUNT(*) FROM tblDESCR WHERE CID = 9 AND CSID = " + csid);
        EXPECT_EQ(States().GetItemText(row, 0), count) << csid;
        EXPECT_EQ(std::to_string(States().GetItemData(row)), count) << csid;
    }
    PickAttribute("Miasm");
    // An attribute with no states leaves the state list empty.
    EXPECT_EQ(States().GetItemCount(), 0);
}

TEST_F(LookupDlgTest, ClearUsedClearsOnlyTheFirstRowOfASharedName) {
    MakeItems(5);
    // A second state named Lung under the meridian attribute, so two rows share the name.
    Exec("INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (50, 9, 'Lung')");
    ASSERT_EQ(OpenQuietly(m_db), S_OK);
    // The list is used without a dialog; Initialize must come before LoadList.
    CStateListCtrl list;
    list.Initialize(&m_db);
    list.LoadList(itemfixture::kMeridianCID);
    std::vector<int> lungs;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        // Every row is marked used so the test can see which rows get cleared.
        list.SetItemText(row, 1, "*");
        if (list.GetItemText(row, 3) == "Lung")
            lungs.push_back(row);
    }
    ASSERT_EQ(lungs.size(), 2u);
    list.ClearUsed("lung");   // the name as it stands, letter case included
    // Only the first row with a matching name is cleared; the second Lung keeps its marker.
    list.ClearUsed("Lung");
    for (int row = 0; row < list.GetItemCount(); ++row)
        EXPECT_EQ(list.GetItemText(row, 1), row == lungs[0] ? "" : "*") << list.GetItemText(row, 3);
    // Reset clears every marker.
    list.Reset();
    for (int row = 0; row < list.GetItemCount(); ++row)
        EXPECT_EQ(list.GetItemText(row, 1), "");
}

TEST_F(LookupDlgTest, TheItemListShowsWhatTheStatementFindsAndNothingForNoRows) {
    MakeItems(5);
    ASSERT_EQ(OpenQuietly(m_db), S_OK);
    CItemListCtrl list;
    // No expectations are set, so any message box during the cases counts as unexpected.
    tovtest::ScriptedPrompter prompts;   // no message at all
    const struct {
        const char* statement;
        std::vector<long> iids;
    } cases[] = {
        {"", {}},
        {"SELECT IID, ItemName FROM tblITEM WHERE IID < 0", {}},
        {"SELECT 0, 'nobody' UNION ALL SELECT IID, ItemName FROM tblITEM", {}},
        {"SELECT IID, ItemName FROM tblITEM WHERE IID IN (2, 4) ORDER BY IID", {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Initialize with a new statement reloads the list each round.
        list.Initialize(&m_db, 1, c.statement);
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(c.iids.size()));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            EXPECT_EQ(list.GetItemText(row, 0), std::to_string(c.iids[static_cast<std::size_t>(row)]));
            EXPECT_EQ(list.GetItemText(row, 1), m_db.FindItem(c.iids[static_cast<std::size_t>(row)])->m_ItemName);
        }
        // The first row is selected when there are rows, and -1 is returned when there are none.
        EXPECT_EQ(list.GetSelectedItem(), c.iids.empty() ? -1 : 0);
    }
    // A statement the database refuses is shown and leaves the list empty.
    prompts.ExpectMessageBox(IDOK);
    // A statement the database refuses gives a failed HRESULT, one message box and an empty list.
    EXPECT_TRUE(FAILED(list.LoadListItems("SELECT IID, ItemName FROM tblNOWHERE")));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(prompts.Shown().size(), 1u);
}

TEST_F(LookupDlgTest, ADoubleClickOnAnItemOpensItsDataSheetAndOnAnEmptyListNothing) {
    OpenWith(30);
    // Nothing listed: nothing opens (a sheet would block until closed).
    bool opened = false;
    // Every 50 ms the timer looks for a modal widget; if one appeared it is recorded and closed,
    // so a wrongly opened sheet cannot block the test.
    QTimer guard;
    guard.setInterval(50);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    guard.start();
    // The double click on row 0 finds no row, and the direct OnLButtonDblClk call covers the
    // handler on the empty list as well.
    ClickRow(Items(), 0, true);
    EXPECT_EQ(Items().GetItemCount(), 0);
    Items().OnLButtonDblClk();
    guard.stop();
    EXPECT_FALSE(opened);

    PickAttribute("Meridian");
    PickState("Large Intestine");
    ASSERT_EQ(Items().GetItemCount(), 3);
    // Row 1's IID is read before the sheet opens so the title can be checked against that item's
    // name.
    const long iid = std::stol(Items().GetItemText(1, 0));
    std::string title;
    // The handler is registered before the click because the sheet is modal and the click does not
    // return until it closes.
    tovtest::WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        EXPECT_EQ(sheet->parentWidget(), &Items());
        tovtest::ClickButton(sheet, IDOK);
    });
    ClickRow(Items(), 1, true);
    EXPECT_EQ(title, m_db.FindItem(iid)->m_ItemName);
}

// --- the splitter bars ---------------------------------------------------------------

class LookupBarsTest : public LookupDlgTest {
protected:
    // The geometry of all four lists and both buttons, to compare layouts before and after.
    std::vector<QRect> Layout() {
        std::vector<QRect> rects;
        for (int id : {CLookupDlg::IDC_LIST_CHARS, CLookupDlg::IDC_LIST_STATES, CLookupDlg::IDC_LIST_STEPS,
                       CLookupDlg::IDC_LIST_ITEMS, CLookupDlg::IDC_BTN_RESETALL, CLookupDlg::IDC_BTN_CLEARSTEP})
            rects.push_back(GetDlgItem<QWidget>(m_dialog.get(), id)->geometry());
        return rects;
    }

    // Every list lies inside the window, with room.
    void ExpectListsInside() {
        // Each list must lie wholly inside the client rectangle and be at least kMinListSize in
        // each direction.
        const QRect client = m_dialog->rect();
        for (int id : {CLookupDlg::IDC_LIST_CHARS, CLookupDlg::IDC_LIST_STATES, CLookupDlg::IDC_LIST_STEPS,
                       CLookupDlg::IDC_LIST_ITEMS}) {
            const QRect r = GetDlgItem<QWidget>(m_dialog.get(), id)->geometry();
            EXPECT_TRUE(client.contains(r)) << id;
            EXPECT_GE(r.width(), CLookupDlg::kMinListSize) << id;
            EXPECT_GE(r.height(), CLookupDlg::kMinListSize) << id;
        }
    }

    // Integer midpoint of a RECT: left 200 and right 206 give x 203.
    static QPoint Centre(const RECT& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // Press must start a drag and release must end it; the move between them carries the button so
    // it reads as a drag.
    void Drag(const QPoint& from, const QPoint& to) {
        SendMouse(m_dialog.get(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        EXPECT_TRUE(m_dialog->IsDragging());
        SendMouse(m_dialog.get(), QEvent::MouseMove, to, Qt::LeftButton);
        SendMouse(m_dialog.get(), QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_FALSE(m_dialog->IsDragging());
    }
};

TEST_F(LookupBarsTest, ABarMovesWithTheMouseAndStopsInsideTheWindow) {
    OpenWith(3);
    ExpectListsInside();
    // Within the window the bar follows the mouse and the lists follow the bar.
    const RECT v = m_dialog->GetVerticalBar();
    // Only the x offset counts for the vertical bar: it moves 30 to the right, the attribute
    // list's width grows to the bar's new left and the item list starts at its new right.
    Drag(Centre(v), Centre(v) + QPoint(30, 5));
    EXPECT_EQ(m_dialog->GetVerticalBar().left, v.left + 30);
    EXPECT_EQ(Chars().width(), v.left + 30);
    EXPECT_EQ(Items().x(), v.right + 30);
    const RECT h = m_dialog->GetHorizontalBar();
    // Only the y offset counts for the horizontal bar: it moves up 40 and the attribute list's
    // height ends at the bar's new top.
    Drag(Centre(h), Centre(h) + QPoint(5, -40));
    EXPECT_EQ(m_dialog->GetHorizontalBar().top, h.top - 40);
    EXPECT_EQ(Chars().height(), h.top - 40);

    const struct {
        bool vertical;
        QPoint by;
    } drags[] = {{true, {5000, 0}}, {true, {-5000, 0}}, {false, {0, 5000}}, {false, {0, -5000}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.by.x()) + "," + std::to_string(d.by.y()));
        // The bar is found again before each drag because the previous drags moved it.
        const QPoint from = Centre(d.vertical ? m_dialog->GetVerticalBar() : m_dialog->GetHorizontalBar());
        Drag(from, from + d.by);
        ExpectListsInside();
    }
    // A window made smaller keeps its bars inside too.
    m_dialog->resize(220, 260);
    ExpectListsInside();
}

TEST_F(LookupBarsTest, AClickWithoutMovingLeavesTheLayoutAndFreesTheMouse) {
    OpenWith(3);
    const std::vector<QRect> before = Layout();
    // A press and release in the same place must start and end a drag, release the mouse grab and
    // leave the layout as it was.
    for (const RECT& bar : {m_dialog->GetVerticalBar(), m_dialog->GetHorizontalBar()}) {
        SendMouse(m_dialog.get(), QEvent::MouseButtonPress, Centre(bar), Qt::LeftButton);
        EXPECT_TRUE(m_dialog->IsDragging());
        SendMouse(m_dialog.get(), QEvent::MouseButtonRelease, Centre(bar), Qt::NoButton);
        EXPECT_FALSE(m_dialog->IsDragging());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(Layout(), before);
    }
    // A press beside the bars starts no drag.
    SendMouse(m_dialog.get(), QEvent::MouseButtonPress, QPoint(m_dialog->width() - 1, 1), Qt::LeftButton);
    EXPECT_FALSE(m_dialog->IsDragging());
    SendMouse(m_dialog.get(), QEvent::MouseButtonRelease, QPoint(m_dialog->width() - 1, 1), Qt::NoButton);
    EXPECT_EQ(Layout(), before);
}

// --- placement --------------------------------------------------------------------------

TEST_F(LookupDlgTest, ThePlacementRoundTripsThroughTheProfileMaximisedIncluded) {
    MakeItems(3);
    ASSERT_EQ(OpenQuietly(m_db), S_OK);
    // QRect(130, 140, 700, 500) is stored as a RECT of left 130, top 140, right 130 + 700 = 830
    // and bottom 140 + 500 = 640.
    const QRect normal(130, 140, 700, 500);
    // Each run opens a modal dialog, applies the action once it shows, then closes it; closing
    // reports IDCANCEL and writes the placement to the profile.
    auto run = [&](const std::function<void(QWidget*)>& action) {
        CLookupDlg dialog(&m_db);
        tovtest::WhenModal([&](QWidget* modal) {
            action(modal);
            modal->close();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    };
    // Reads back the placement the last run wrote under LookupWindow.
    auto stored = [] {
        WINDOWPLACEMENT placement;
        EXPECT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("LookupWindow", "WindowPos"), placement));
        return placement;
    };

    QRect template_;
    // The first run records the template's own geometry, used later as the fallback, before moving
    // the dialog.
    run([&](QWidget* dialog) {
        template_ = dialog->geometry();
        dialog->setGeometry(normal);
    });
    WINDOWPLACEMENT placement = stored();
    EXPECT_EQ(placement.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(placement.flags, 0u);
    EXPECT_EQ(placement.rcNormalPosition.left, 130);
    EXPECT_EQ(placement.rcNormalPosition.top, 140);
    EXPECT_EQ(placement.rcNormalPosition.right, 830);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 640);
    // A default of -1 would show a missing value; the dialog writes 0.
    EXPECT_EQ(AfxGetProfile().GetProfileInt("LookupWindow", "AlwaysOnTop", -1), 0);

    run([&](QWidget* dialog) {
        // The second run opens at the stored rectangle, then maximises.
        EXPECT_EQ(dialog->geometry(), normal);
        dialog->showMaximized();
    });
    placement = stored();
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);
    // A maximised close stores the restore-to-maximised flag and keeps the normal rectangle.
    EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(placement.rcNormalPosition.left, 130);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 640);

    // Set before the third run so the dialog opens with the stays-on-top flag and, as stored,
    // maximised with the normal rectangle behind it.
    AfxGetProfile().WriteProfileInt("LookupWindow", "AlwaysOnTop", 1);
    run([&](QWidget* dialog) {
        EXPECT_TRUE(dialog->isMaximized());
        EXPECT_EQ(dialog->normalGeometry(), normal);
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        dialog->showNormal();
    });
    EXPECT_EQ(stored().showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(AfxGetProfile().GetProfileInt("LookupWindow", "AlwaysOnTop", 0), 1);

    // Malformed values keep the template's placement.
    AfxGetProfile().WriteProfileInt("LookupWindow", "AlwaysOnTop", 0);
    // Each value here is malformed in a different way: too few fields, one field too many, a
    // non-numeric field, and nothing at all.
    for (const char* bad : {"1:2:3", "0:1:-1:-1:-1:-1:130:140:830:640:7", "0:1:-1:-1:-1:-1:130:140:830:x", ""}) {
        SCOPED_TRACE(bad);
        AfxGetProfile().WriteProfileString("LookupWindow", "WindowPos", bad);
        run([&](QWidget* dialog) {
            EXPECT_FALSE(dialog->isMaximized());
            // The dialog keeps the template's size and does not take the stored position.
            EXPECT_EQ(dialog->size(), template_.size());
            EXPECT_NE(dialog->geometry().topLeft(), normal.topLeft());
        });
    }
}

}  // namespace
