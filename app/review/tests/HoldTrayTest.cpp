// Hold trays, test filters and favourites over a session model and an item database
// of the test's own: the recorded tray commands with Undo and Redo, the preference
// commands, the item display model's tray operations, the tray lists and the bar.
#include "app/items/FilterBar.h"
#include "app/items/HoldTrayBar.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemDrag.h"
#include "app/items/ItemTransmit.h"
#include "app/review/HoldTrayForm.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/tests/SessionSaveFixture.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/session/TestFilter.h"
#include "testing/DatabaseFixture.h"
#include "testing/KeyInput.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"
#include "widgets/ImageList.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <functional>

namespace apptest {
namespace {

// Ids of the trays the captions below show as "1: Tray A" and "2: Tray B"; trays 3 and 4 are the
// rows SetUp inserts, so every tray id in these tests is 1 to 4 unless a test adds one.
constexpr long kTrayA = 1;
constexpr long kTrayB = 2;

// Builds a 30-item database and an open session model, then an item display model bound to that
// session. The helpers put items straight into trays, bypassing any recorded command, and read
// trays and the Undo and Redo menu entries back as short strings.
class HoldTrayTest : public SaveSessionTest {
protected:
    // The order matters: the base class opens the session files, the item file must exist before
    // OpenDatabase reads it, and the session model must be open before SetHoldTraySession is
    // handed its address.
    void SetUp() override {
        SaveSessionTest::SetUp();
        itemfixture::ItemFixtureOptions options;
        options.items = 30;
        ASSERT_EQ(itemfixture::MakeItemDatabase(AppFile("item.mdb"), options), S_OK);
        // Tray 3 is built in and tray 4 is not, which the bar shows as bold or plain captions. The
        // potencies 1 and 2 give the " 6X" and " 30C" suffixes the expected strings use. The
        // filters Light, Dark and Heat, at orders 0 to 2, fix the digit order of Marks().
        OpenModel("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder, IsBuiltIn) VALUES "
                  "(3, 'Tray C', 2, 1), (4, 'Own', 3, 0);"
                  "INSERT INTO tblPotencies (PotencyID, DisplayName, DisplayOrder) VALUES (1, '6X', 0), (2, '30C', 1);"
                  "INSERT INTO tblDosages (DosageId, DisplayName, DisplayOrder) VALUES (1, 'daily', 0);"
                  "INSERT INTO tblMitigatingFilters (FilterID, DisplayName, DisplayOrder) VALUES "
                  "(1, 'Light', 0), (2, 'Dark', 1), (3, 'Heat', 2);");
        items = std::make_unique<CItemDisplayModel>();
        {
            // The prompter lives only while the database opens; tests that expect message boxes
            // make their own.
            tovtest::ScriptedPrompter prompts;
            ASSERT_GE(items->OpenDatabase(AppFile("item.mdb")), 0);
        }
        // The copy commands, ShowAllHoldTrayItems and the tray lists reach the trays through the
        // session given here.
        items->SetHoldTraySession(&Model());
    }
    // The display model goes first because it holds the session model's address, which the base
    // TearDown closes.
    void TearDown() override {
        items.reset();
        SaveSessionTest::TearDown();
    }

    // Returns nullptr once a tray has been deleted, which the deletion tests check.
    CHoldTray* Tray(long id) { return Model().m_pHoldTrayList->GetItemFromId(id); }

    // Shows these items, each with that potency, all selected.
    void Show(const std::vector<long>& ids, long potency = 0) {
        // Replaces whatever entries were shown before, so each call starts from just these ids.
        items->LoadDisplayItemsFromIds(&ids);
        // Entries without list data keep their potency. The copy commands read the potency from
        // here: Show({1}, 2) makes a copy land as "#1 30C".
        for (const auto& entry : items->GetDisplayItemSet())
            if (CItemListData* record = entry->GetListData())
                record->m_nPotencyId = potency;
        items->SelectAllItems();
    }

    // Puts the item in the tray as the copy commands would.
    void Hold(long trayId, long iid, long potency = 0) {
        // The tray's list takes this pointer, and nothing here deletes it. Potency 0 means none,
        // so the item reads "#2" with no suffix.
        auto* held = new CHoldTrayItem;
        held->m_ItemID = iid;
        // The name is copied from the item database so that Text can cut exactly this prefix off
        // the display string.
        held->m_ItemName = items->FindItem(iid)->m_ItemName;
        held->m_TrayID = trayId;
        held->m_PotencyID = potency;
        Tray(trayId)->m_Items.AddTail(held);
    }

    // The tray's items as "#<item id>" followed by potency and dosage: "#1 6X,#2".
    std::string Text(long trayId) {
        // GetDisplayString is the item's name followed by its potency and dosage. Cutting the name
        // off leaves the suffix, so an item 1 held at potency 1 turns into "#1 6X", and items are
        // joined with "," in tray order.
        std::string text;
        for (const CHoldTrayItem* held : Tray(trayId)->m_Items) {
            const std::string shown = held->GetDisplayString(&Model());
            // The cut only works because the display string starts with m_ItemName, which Hold and
            // the fixture rename loops keep in step.
            text += (text.empty() ? "#" : ",#") + std::to_string(held->m_ItemID) + shown.substr(held->m_ItemName.size());
        }
        return text;
    }
    // Only trays A and B are compared. For example, ";#3" means A is empty and B holds item 3.
    std::string Trays() { return Text(kTrayA) + ";" + Text(kTrayB); }

    // Reads the Undo entry the menu would show. When it is disabled, "(off) " goes in front, so an
    // empty history reads "(off) &Undo\tCtrl+Z".
    std::string UndoText() {
        RecordingCmdUI ui;
        Model().OnUpdateEditUndo(&ui);
        return (ui.enabled ? "" : "(off) ") + ui.text;
    }
    std::string RedoText() {
        RecordingCmdUI ui;
        Model().OnUpdateEditRedo(&ui);
        return (ui.enabled ? "" : "(off) ") + ui.text;
    }

    // Held in a unique_ptr so that TearDown can destroy it before the session it points to.
    std::unique_ptr<CItemDisplayModel> items;
};

// --- recorded commands ------------------------------------------------------------------------

TEST_F(HoldTrayTest, RecordedTrayCommandsDoUndoAndRedo) {
    // Each case arranges the trays and then builds its command. The command is built only after
    // the arrange step, so it sees that case's display and trays. done, undone and redone are
    // Trays() strings taken after Execute, Undo and Redo.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::unique_ptr<MvcCommand>()> command;
        std::string done, undone, redone, undoText;
    } cases[] = {
        {"copy with a duplicate",
         [this] {
             // Item 1 is already held at no potency. done is "#1,#2", not "#1,#1,#2", so the copy
             // adds only item 2, and Undo takes only that back out.
             Hold(kTrayA, 1);
             Show({1, 2});
         },
         [this]() -> std::unique_ptr<MvcCommand> {
             return std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), true);
         },
         "#1,#2;", "#1;", "#1,#2;", "&Undo Add Hold Tray Items\tCtrl+Z"},
        {"the same item at another potency",
         [this] {
             Hold(kTrayA, 1, 1);
             Show({1}, 2);
         },
         [this]() -> std::unique_ptr<MvcCommand> {
             // With the flag false, item 1 at 30C comes in beside the same item at 6X as an entry
             // of its own.
             return std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), false);
         },
         "#1 6X,#1 30C;", "#1 6X;", "#1 6X,#1 30C;", "&Undo Add Hold Tray Items\tCtrl+Z"},
        {"delete selected with one item at two potencies",
         [this] {
             Hold(kTrayA, 1, 1);
             Hold(kTrayA, 1, 2);
             Hold(kTrayA, 2);
         },
         [this]() -> std::unique_ptr<MvcCommand> {
             // The list registers with the display model at position 0. The loop at the end of
             // each case deletes it through GetHoldListCtrls.
             auto* list = new CItemHoldListCtrl(*items, Model(), 0, kTrayA);
             list->LoadTray();
             // LoadTray lists rows in tray order (6X, 30C, item 2), so row 1 is the 30C entry.
             // Undo then puts it back at the end, which gives "#1 6X,#2,#1 30C".
             list->SetSelectedRows({1});   // the item at 30C
             return std::make_unique<CDeleteItemsFromHoldTrayCmd>(Model(), Tray(kTrayA), list, true);
         },
         "#1 6X,#2;", "#1 6X,#2,#1 30C;", "#1 6X,#2;", "&Undo Delete Hold Tray Items\tCtrl+Z"},
        {"delete all items of a tray",
         [this] {
             Hold(kTrayA, 1);
             Hold(kTrayA, 2);
             Hold(kTrayB, 3);
         },
         [this]() -> std::unique_ptr<MvcCommand> {
             // With no list and the flag false, the whole of tray A goes, while tray B's item 3
             // stays: ";#3".
             return std::make_unique<CDeleteItemsFromHoldTrayCmd>(Model(), Tray(kTrayA), nullptr, false);
         },
         ";#3", "#1,#2;#3", ";#3", "&Undo Delete Hold Tray Items\tCtrl+Z"},
        {"clear all trays",
         [this] {
             Hold(kTrayA, 1);
             Hold(kTrayA, 2);
             Hold(kTrayB, 3);
         },
         [this]() -> std::unique_ptr<MvcCommand> {
             // Empties every tray in one recorded step. Undo refills both A and B.
             return std::make_unique<CDeleteItemsFromAllHoldTraysCmd>(Model());
         },
         ";", "#1,#2;#3", ";", "&Undo Clear All Hold Trays\tCtrl+Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the session empties the trays and the history, as the ClearSession test shows.
        // Each case therefore starts from nothing.
        Model().ClearSession(0);
        c.arrange();
        // Executes the command and records it, so it becomes the step that Undo and Redo name.
        Model().LogAndExecuteCommand(c.command());
        EXPECT_EQ(Trays(), c.done);
        EXPECT_EQ(UndoText(), c.undoText);
        // Executing a new command leaves nothing to redo.
        EXPECT_EQ(RedoText(), "(off) &Redo\tCtrl+Y");
        ASSERT_TRUE(Model().Undo());
        EXPECT_EQ(Trays(), c.undone);
        // "&Undo <step>\tCtrl+Z" becomes "&Redo <step>\tCtrl+Y".
        EXPECT_EQ(RedoText(), "&Redo" + c.undoText.substr(5, c.undoText.size() - 11) + "Ctrl+Y");
        ASSERT_TRUE(Model().Redo());
        EXPECT_EQ(Trays(), c.redone);
        // The loop walks a copy of the collection, so it stays valid whatever deleting a list does
        // to the model's own.
        for (CItemHoldListCtrl* list : std::vector<CItemHoldListCtrl*>(items->GetHoldListCtrls()))
            delete list;
    }
}

// One tray item copied in or taken out through the session's log: Undo takes it out
// or puts it back at the end, Redo does the step again.
TEST_F(HoldTrayTest, OneItemCopiedToOrTakenOutOfATrayIsUndoneAndRedone) {
    Hold(kTrayA, 1);
    Hold(kTrayA, 2);
    // The test owns the item until Redo has put it back in the tray. After Undo it is out of the
    // tray, so the unique_ptr still frees it if an assertion stops the test.
    auto copied = std::make_unique<CHoldTrayItem>();
    copied->m_ItemID = 4;
    copied->m_ItemName = items->FindItem(4)->m_ItemName;
    copied->m_TrayID = kTrayA;
    // This command inserts the very object it is given, and adds it at the end: "#1,#2,#4".
    Model().LogAndExecuteCommand(std::make_unique<CCopyItemToHoldTrayCmd>(Model(), Tray(kTrayA), copied.get()));
    EXPECT_EQ(Text(kTrayA), "#1,#2,#4");
    EXPECT_EQ(UndoText(), "&Undo Add Hold Tray Item\tCtrl+Z");
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Text(kTrayA), "#1,#2");
    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Text(kTrayA), "#1,#2,#4");
    copied.release();   // the tray's again

    // Item 1, the head. The command keeps the pointer so that Undo can insert that same object
    // again.
    CHoldTrayItem* first = Tray(kTrayA)->m_Items.GetHead();
    Model().LogAndExecuteCommand(std::make_unique<CDeleteHoldTrayItemCmd>(Model(), Tray(kTrayA), first));
    EXPECT_EQ(Text(kTrayA), "#2,#4");
    EXPECT_EQ(UndoText(), "&Undo Delete Hold Tray Item\tCtrl+Z");
    ASSERT_TRUE(Model().Undo());
    // Undo puts the item back at the tail, not where it was: "#2,#4,#1".
    EXPECT_EQ(Text(kTrayA), "#2,#4,#1");
    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Text(kTrayA), "#2,#4");
    delete first;   // taken out, not deleted: nobody else holds it now
}

// The notifications of the session model, by message number.
class NotificationCounter : public MvcDefObserver {
public:
    explicit NotificationCounter(MvcModel& model) { model.AttachObserver(this); }
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        // Notifications sent with no command, such as a bare NotifyObservers, are not counted.
        if (cmd)
            ++seen[cmd->GetMessageId()];
    }
    // Compared as a whole map, so any other message that is sent also fails the expectation.
    std::map<UINT, int> seen;
};

// Undo of a copy into a tray takes every item it added out in one step: the tray
// list hears of it once and takes their rows out in one pass, keeping the rows of
// what the tray held before. Undo of a deletion puts the items back in one step too.
TEST_F(HoldTrayTest, UndoTakesATraysItemsOutAndPutsThemBackInOneNotification) {
    Hold(kTrayA, 5);
    Hold(kTrayA, 6, 1);
    // Made with new and deleted at the end of the test. It is loaded before the copy so that it
    // has to follow each change through notifications.
    auto* list = new CItemHoldListCtrl(*items, Model(), 0, kTrayA);
    list->LoadTray();
    // Two rows: item 5, and item 6 at 6X.
    const std::vector<std::string> before = list->GetRowTexts();
    ASSERT_EQ(before.size(), 2u);

    // Item 6 again at no potency: a row of its own, whose name another row shares.
    Show({1, 2, 3, 4, 6, 7, 8, 9});
    Model().LogAndExecuteCommand(std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), false));
    // The 2 rows from before plus 8 copied items make 10. Item 6 at no potency gets a row apart
    // from its "6X" row.
    ASSERT_EQ(list->GetItemCount(), 10);
    {
        // The counter lives only for this block, so it sees just the notifications of the one
        // Undo.
        NotificationCounter counter(Model());
        ASSERT_TRUE(Model().Undo());
        // All eight copied items leave under a single delete message.
        EXPECT_EQ(counter.seen, (std::map<UINT, int>{{traycmd::kDeleteHoldTrayItem, 1}}));
    }
    // The two earlier rows keep their texts and their order.
    EXPECT_EQ(list->GetRowTexts(), before);
    EXPECT_EQ(Text(kTrayA), "#5,#6 6X");

    ASSERT_TRUE(Model().Redo());
    ASSERT_EQ(list->GetItemCount(), 10);
    // With the flag false, every item of the tray goes even though a list is given. That takes all
    // 10 rows.
    Model().LogAndExecuteCommand(std::make_unique<CDeleteItemsFromHoldTrayCmd>(Model(), Tray(kTrayA), list, false));
    EXPECT_EQ(list->GetItemCount(), 0);
    {
        NotificationCounter counter(Model());
        ASSERT_TRUE(Model().Undo());
        // Undo of the deletion puts all 10 back under one copy message.
        EXPECT_EQ(counter.seen, (std::map<UINT, int>{{traycmd::kCopyItemToHoldTray, 1}}));
    }
    EXPECT_EQ(list->GetItemCount(), 10);
    // The items come back in the tray's original order, not reversed.
    EXPECT_EQ(Text(kTrayA), "#5,#6 6X,#1,#2,#3,#4,#6,#7,#8,#9");
    delete list;
}

// Taking out an item whose row showed a text that another item of the tray shares
// gives that item the row; putting items back adds rows only for texts not shown.
TEST_F(HoldTrayTest, ARemovedRowsTextPassesToAnItemThatSharesIt) {
    Hold(kTrayA, 5);
    Hold(kTrayA, 7);
    Hold(kTrayA, 7);
    Hold(kTrayA, 8);
    CHoldTray* tray = Tray(kTrayA);
    // A snapshot of the pointers taken before the command moves anything, so the test can name the
    // items afterwards.
    std::vector<CHoldTrayItem*> held(tray->m_Items.begin(), tray->m_Items.end());
    CItemHoldListCtrl list(*items, Model(), 0, kTrayA);
    list.LoadTray();
    // Four items but three rows: the two items 7 share a display text and so share one row.
    ASSERT_EQ(list.GetItemCount(), 3);
    const std::string five = list.GetItemText(0, 0);
    const std::string seven = list.GetItemText(1, 0);
    const std::string eight = list.GetItemText(2, 0);

    NotificationCounter counter(Model());
    // Takes out item 5 and the first item 7, held[1]. The second item 7, held[2], stays in the
    // tray.
    CDeleteHoldTrayItemCmd take(Model(), tray, std::vector<CHoldTrayItem*>{held[0], held[1]});
    ASSERT_TRUE(take.Execute());
    // Item 5's row is gone. The text of item 7 is shown again after item 8's, now for the item 7
    // that is left.
    EXPECT_EQ(list.GetRowTexts(), (std::vector<std::string>{eight, seven}));
    // Row 1 is now tied to held[2], the remaining item 7, not to the one taken out.
    EXPECT_EQ(list.GetRowTrayItem(1), held[2]);
    ASSERT_TRUE(take.Unexecute());
    // Unexecute adds a row only for item 5, at the end. The text of item 7 is already shown, so
    // the returning item 7 gets no row of its own.
    EXPECT_EQ(list.GetRowTexts(), (std::vector<std::string>{eight, seven, five}));
    // Execute and Unexecute each send exactly one notification.
    EXPECT_EQ(counter.seen, (std::map<UINT, int>{{traycmd::kDeleteHoldTrayItem, 1}, {traycmd::kCopyItemToHoldTray, 1}}));
    // The tray holds all four items again, though only three rows show them.
    EXPECT_EQ(tray->m_Items.GetCount(), 4);
}

TEST_F(HoldTrayTest, RedoAddsTheItemsDisplayedAtThatMoment) {
    Show({1, 2});
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), true));
    Model().Undo();
    Show({5});
    // Redo copies what is displayed when it runs, item 5, and not items 1 and 2, which the command
    // first copied.
    Model().Redo();
    EXPECT_EQ(Text(kTrayA), "#5");
}

TEST_F(HoldTrayTest, ElevenCommandsLeaveTenToUndoAndANewCommandEmptiesRedo) {
    // Each copy adds one item, so eleven steps are logged.
    for (long iid = 1; iid <= 11; ++iid) {
        Show({iid});
        Model().LogAndExecuteCommand(
            std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), true));
    }
    int undone = 0;
    // The limit of 20 stops the loop should CanUndo never turn false.
    while (Model().GetTransactionModel()->CanUndo() && undone < 20) {
        Model().Undo();
        ++undone;
    }
    // The history keeps ten steps. The first copy can no longer be undone, so "#1" remains at 325.
    EXPECT_EQ(undone, 10);
    EXPECT_EQ(Text(kTrayA), "#1");
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z");

    Model().Redo();
    EXPECT_EQ(RedoText(), "&Redo Add Hold Tray Items\tCtrl+Y");
    // A new command after the Redo empties what was left to redo.
    Model().LogAndExecuteCommand(std::make_unique<CDeleteItemsFromAllHoldTraysCmd>(Model()));
    EXPECT_EQ(RedoText(), "(off) &Redo\tCtrl+Y");
}

// Recorded commands point into the trays; replacing them wholesale must drop them.
TEST_F(HoldTrayTest, ClearingTheSessionOrDeletingATrayLeavesNothingToUndo) {
    Show({1, 2});
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), true));
    // ClearSession returns 1 here and drops the recorded copy along with the trays it pointed
    // into.
    ASSERT_EQ(Model().ClearSession(0), 1);
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z");
    EXPECT_FALSE(Model().Undo());

    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayB), true));
    // The tray is deleted directly, without being logged, and still the logged copy into tray B is
    // dropped.
    CDeleteHoldTrayCmd drop(&Model(), kTrayB);
    ASSERT_TRUE(drop.Execute());
    EXPECT_EQ(Tray(kTrayB), nullptr);
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z");
    EXPECT_FALSE(Model().Undo());
    // The tray's row is gone from the session file as well as from memory.
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblHoldTrays WHERE TrayID = 2"), "0");
}

TEST_F(HoldTrayTest, DeletingATrayKeepsEveryStepOfTheHistoryButThoseOnItsItemsAlone) {
    // Steps on tray A, on tray B, on every tray and on the traces, in turn; the
    // last one on tray B taken back, so it waits for Redo.
    Show({1, 2});
    // The history is built up as: copy to A, copy to B, clear all, copy item 3 to B, delete all of
    // B, delete disabled traces, and a last copy to B that is undone.
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayA), true));
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayB), true));
    Model().LogAndExecuteCommand(std::make_unique<CDeleteItemsFromAllHoldTraysCmd>(Model()));
    Show({3});
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayB), true));
    Model().LogAndExecuteCommand(std::make_unique<CDeleteItemsFromHoldTrayCmd>(Model(), Tray(kTrayB), nullptr, false));
    // Adds a trace so that DeleteDisabledTraces has something to remove and logs a "Delete
    // Disabled" step.
    AddTrace("Apple", "p", 0, 0);
    Model().DeleteDisabledTraces();
    Model().LogAndExecuteCommand(
        std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*items, Model(), Tray(kTrayB), true));
    ASSERT_TRUE(Model().Undo());
    // Both trays are empty: clear all emptied A, and the last B steps left B empty.
    ASSERT_EQ(Trays(), ";");
    EXPECT_EQ(UndoText(), "&Undo Delete Disabled\tCtrl+Z");

    CDeleteHoldTrayCmd drop(&Model(), kTrayB);
    ASSERT_TRUE(drop.Execute());
    EXPECT_EQ(Tray(kTrayB), nullptr);
    // The trace deletion offered before is offered still; the steps on tray B are
    // gone, those on tray A and on every tray stay and run.
    EXPECT_EQ(UndoText(), "&Undo Delete Disabled\tCtrl+Z");
    // The undone copy into tray B waited for Redo, so it is dropped with the tray.
    EXPECT_EQ(RedoText(), "(off) &Redo\tCtrl+Y");
    // Undoing the trace deletion brings Apple back.
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"Apple"}));
    // The copy of item 3 to B and the delete all of B are skipped. The next step offered is the
    // clear all.
    EXPECT_EQ(UndoText(), "&Undo Clear All Hold Trays\tCtrl+Z");
    // Undoing the clear all refills tray A only, since B no longer exists.
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Text(kTrayA), "#1,#2");
    EXPECT_EQ(UndoText(), "&Undo Add Hold Tray Items\tCtrl+Z");
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Text(kTrayA), "");
    // The copy into B, the second step, is gone, so the first copy to A was the last step left to
    // undo.
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z");
    // The first Redo copies 1 and 2 to A again. The second Redo runs clear all, leaving A empty at
    // 392.
    ASSERT_TRUE(Model().Redo());
    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Text(kTrayA), "");
    // The third Redo deletes the trace again, which leaves the redo list empty.
    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(StoredItems(), std::vector<std::string>{});
    EXPECT_EQ(RedoText(), "(off) &Redo\tCtrl+Y");
}

TEST_F(HoldTrayTest, FavouritesUndoLeavesTheLinksAsTheyWere) {
    const std::string itemDb = AppFile("item.mdb");
    // Item 2 already has this link before anything runs, so Undo must keep it.
    tovtest::ExecOnDatabase(itemDb, "INSERT INTO tblDESCR (IID, CID, CSID, X, SEQ) VALUES (2, 30, 41, 0, 0);");
    // Lists the links as "IID/CID/CSID" ordered by item and joined by spaces, for example
    // "2/30/41".
    const std::string links = "SELECT group_concat(IID || '/' || CID || '/' || CSID, ' ') FROM "
                              "(SELECT * FROM tblDESCR WHERE CID = 30 AND CSID = 41 ORDER BY IID)";
    const std::string before = tovtest::QueryScalar(itemDb, links);
    Show({1, 2, 3});
    Model().LogAndExecuteCommand(std::make_unique<CAddItemsToFavoritesCmd>(*items, Model(), 30, 41, true));
    // Each of the three items has exactly one link. Item 2's existing link was not added a second
    // time.
    EXPECT_EQ(tovtest::QueryScalar(itemDb, links), "1/30/41 2/30/41 3/30/41");
    EXPECT_EQ(UndoText(), "&Undo Add Items To Favorites\tCtrl+Z");
    Model().Undo();
    // Undo removes only the links the command added, so item 2's link from before survives.
    EXPECT_EQ(tovtest::QueryScalar(itemDb, links), before);
    EXPECT_EQ(before, "2/30/41");
}

TEST_F(HoldTrayTest, ItemsAreNotAddedToAFavouritesFolderAnotherProgramDeletedSinceItWasChosen) {
    const std::string itemDb = AppFile("item.mdb");
    Show({1, 2});
    tovtest::ExecOnDatabase(itemDb, "DELETE FROM tblCS WHERE CID = 30 AND CSID = 41;");   // the item editor
    tovtest::ScriptedPrompter prompts;
    // The message box must show this text, and it is answered with OK.
    prompts.ExpectMessageBox(IDOK, "Another program deleted the favourites folder since it was chosen, so the items "
                                   "were not added to it.");
    // The folder's row was deleted before the command ran, so the command adds nothing.
    Model().LogAndExecuteCommand(std::make_unique<CAddItemsToFavoritesCmd>(*items, Model(), 30, 41, true));
    EXPECT_EQ(tovtest::QueryScalar(itemDb, "SELECT count(*) FROM tblDESCR WHERE CID = 30 AND CSID = 41"), "0");
    // A command that added nothing is not recorded.
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z") << "nothing to take back";
}

// --- preference commands -------------------------------------------------------------------------

TEST_F(HoldTrayTest, FilterAndTrayNamesAreStoredAsTyped) {
    // Records every notification so the blank-name case can count them.
    RecordingObserver seen;
    Model().AttachObserver(&seen);

    // The surrounding spaces are dropped and the apostrophes are kept: " O'Brien's " is stored as
    // "O'Brien's".
    CAddFilterCmd quoted(&Model(), " O'Brien's ", 1);
    EXPECT_TRUE(quoted.Execute());
    ASSERT_NE(quoted.m_pFilter, nullptr);
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblMitigatingFilters WHERE FilterID = " +
                     std::to_string(quoted.m_pFilter->GetId())),
              "O'Brien's");

    // Taken after the first add, so the blank name can be shown to add no filter.
    const int filters = Model().m_pFilterList->GetCount();
    seen.seen.clear();
    CAddFilterCmd blanks(&Model(), "   ", 2);
    // A name of spaces only reports success, adds no filter and still sends one notification.
    EXPECT_TRUE(blanks.Execute());
    EXPECT_EQ(Model().m_pFilterList->GetCount(), filters);
    EXPECT_EQ(seen.seen.size(), 1u);
    CAddFilterCmd empty(&Model(), "", 2);
    // An empty name makes Execute return false.
    EXPECT_FALSE(empty.Execute());

    // The arguments are the new name, the display order and the filter id. Filter 1 keeps order 0.
    CUpdateFilterCmd rename(&Model(), "Dark 'n' light", 0, 1);
    EXPECT_TRUE(rename.Execute());
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblMitigatingFilters WHERE FilterID = 1"), "Dark 'n' light");
    EXPECT_EQ(Model().m_pFilterList->GetItemFromId(1)->m_DisplayName, "Dark 'n' light");

    // Renaming a tray to another order moves it in the list.
    CUpdateHoldTrayCmd move(&Model(), "Joe's", 0, 4);
    EXPECT_TRUE(move.Execute());
    EXPECT_EQ(Model().m_pHoldTrayList->GetHead()->GetId(), 4);
    EXPECT_EQ(Scalar("SELECT DisplayName || '@' || DisplayOrder FROM tblHoldTrays WHERE TrayID = 4"), "Joe's@0");
    Model().DetachObserver(&seen);
}

TEST_F(HoldTrayTest, AFailingStatementLeavesMemoryUnchanged) {
    // Both triggers abort every update on these tables, so each update command's statement fails.
    Exec("CREATE TRIGGER no_rename BEFORE UPDATE ON tblMitigatingFilters BEGIN SELECT RAISE(ABORT, 'no'); END;"
         "CREATE TRIGGER no_tray BEFORE UPDATE ON tblHoldTrays BEGIN SELECT RAISE(ABORT, 'no'); END;");
    tovtest::ScriptedPrompter prompts;
    // One message box is scripted for each of the two failing commands.
    prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK);
    const CTestFilter* light = Model().m_pFilterList->GetItemFromId(1);
    const CHoldTray* own = Tray(4);
    ASSERT_TRUE(light && own);
    CUpdateFilterCmd filter(&Model(), "Other", 5, 1);
    EXPECT_FALSE(filter.Execute());
    // The in-memory filter keeps its name and order, "Light@0", although the command asked for
    // "Other" at order 5.
    EXPECT_EQ(light->m_DisplayName + "@" + std::to_string(light->m_DisplayOrder), "Light@0");
    CUpdateHoldTrayCmd tray(&Model(), "Other", 0, 4);
    EXPECT_FALSE(tray.Execute());
    EXPECT_EQ(own->m_DisplayName, "Own");
    // The tray keeps its name and stays last; it is not moved to order 0.
    EXPECT_EQ(Model().m_pHoldTrayList->GetTail()->GetId(), 4);
}

// --- the item display model's tray operations ----------------------------------------------------------

TEST_F(HoldTrayTest, TestAllHoldItemsShowsEachDisplayStringOnce) {
    // Lists at positions 0 and 1 for trays A and B. They are not loaded until 496.
    CItemHoldListCtrl a(*items, Model(), 0, kTrayA);
    CItemHoldListCtrl b(*items, Model(), 1, kTrayB);
    Hold(kTrayA, 1, 1);
    Hold(kTrayB, 1, 1);
    Hold(kTrayB, 1, 2);
    Hold(kTrayA, 2);
    // Shows each display string once across all trays. Tray A's items come first, then tray B's
    // strings not seen before, so item 1 at 6X appears once.
    items->ShowAllHoldTrayItems();
    std::vector<std::string> shown;
    for (const auto& entry : items->GetDisplayItemSet())
        shown.push_back(entry->m_strText);
    const std::string one = items->FindItem(1)->m_ItemName;
    const std::string two = items->FindItem(2)->m_ItemName;
    EXPECT_EQ(shown, (std::vector<std::string>{one + " 6X", two, one + " 30C"}));
    RecordingCmdUI ui;
    // The same recorder is used for both updates, and each call sets enabled again.
    items->OnUpdateShowAllHoldTrayItems(&ui);
    EXPECT_FALSE(ui.enabled);   // the lists were not loaded
    a.LoadTray();
    items->OnUpdateShowAllHoldTrayItems(&ui);
    EXPECT_TRUE(ui.enabled);
}

TEST_F(HoldTrayTest, CopyingToATrayPositionIsNotRecorded) {
    // A list at position 2 for tray 3. CopyItemsToHoldTray names a list position, not a tray id.
    CItemHoldListCtrl c(*items, Model(), 2, 3);
    Show({4, 5});
    // The copy fills tray 3 and its list at once, without recording a step.
    items->CopyItemsToHoldTray(2, true);
    EXPECT_EQ(Text(3), "#4,#5");
    EXPECT_EQ(c.GetItemCount(), 2);
    EXPECT_EQ(UndoText(), "(off) &Undo\tCtrl+Z");
    // Position 7 has no list, so nothing is copied anywhere.
    items->CopyItemsToHoldTray(7, true);   // no tray list there
    EXPECT_EQ(Text(3), "#4,#5");
}

// --- the bar and its lists -------------------------------------------------------------------------------

class HoldTrayBarTest : public HoldTrayTest {
protected:
    // The bar is built after the display model and the session, and it is torn down before both.
    void SetUp() override {
        HoldTrayTest::SetUp();
        bar = std::make_unique<CHoldTrayOutlookWnd>(*items, Model());
        bar->resize(200, 400);
        bar->Create();
    }
    void TearDown() override {
        bar.reset();
        HoldTrayTest::TearDown();
    }
    // Each pane's caption, with " (bold)" added where its font is bold. The built-in trays show
    // bold: "3: Tray C (bold)".
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < bar->GetPaneCount(); ++i)
            captions.push_back(bar->GetPaneCaption(i).toStdString() + (bar->GetPaneFont(i).bold() ? " (bold)" : ""));
        return captions;
    }
    // The right-clicked pane is set first because the menu commands act on that pane's tray. The
    // result is true only when the bar handles the update and enables the command.
    bool Enabled(UINT id, int pane) {
        bar->SetRightClickedPane(pane);
        RecordingCmdUI ui;
        ui.m_nID = id;
        return bar->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui) && ui.enabled;
    }
    std::unique_ptr<CHoldTrayOutlookWnd> bar;
};

TEST_F(HoldTrayBarTest, PanesFollowTheTraysAddedAndDeleted) {
    // Every pane, however it came, shows the tray picture, its magenta see-through.
    CImageList trayImages;
    // The mask colour becomes transparent, so the corner pixel checked at 549 has alpha 0.
    ASSERT_TRUE(trayImages.Create(LoadItemBitmap(IDB_HOLD_TRAYS), 16, 0, kHoldTraysMask));
    // Icons are compared as 16-by-16 ARGB32 images, so that pixel formats cannot make equal
    // pictures differ.
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage tray = image(trayImages.GetIcon(0));
    ASSERT_EQ(qAlpha(tray.pixel(0, 0)), 0);
    const auto panesShowTheTray = [&] {
        for (int i = 0; i < bar->GetPaneCount(); ++i)
            EXPECT_EQ(image(bar->GetPaneIcon(i)), tray) << "pane " << i;
    };
    panesShowTheTray();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"1: Tray A", "2: Tray B", "3: Tray C (bold)", "4: Own"}));
    // The tray is added at order 0 and marked built in before the command announces it, so its
    // pane comes first with a bold caption.
    CHoldTray* first = Model().m_pHoldTrayList->AddNewHoldTray(&Model(), "Front", 0);
    ASSERT_NE(first, nullptr);
    first->m_IsBuiltIn = 1;
    CAddHoldTrayCmd add(&Model(), first, "Front", 0);
    ASSERT_TRUE(add.Execute());
    EXPECT_EQ(Captions().front(), "1: Front (bold)");
    // The new pane brings a fifth tray list with it.
    EXPECT_EQ(items->GetHoldListCtrls().size(), 5u);
    panesShowTheTray();

    // The pane and the list go during the notification.
    CDeleteHoldTrayCmd drop(&Model(), kTrayB);
    ASSERT_TRUE(drop.Execute());
    // Tray B's pane has gone from between Tray A and Tray C.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"1: Front (bold)", "1: Tray A", "3: Tray C (bold)", "4: Own"}));
    // The display model no longer finds a list for tray B.
    EXPECT_EQ(items->FindHoldListCtrlByTray(kTrayB), nullptr);
    EXPECT_EQ(items->GetHoldListCtrls().size(), 4u);

    // The update lays the panes out again with the display orders the list holds
    // (adding moved the trays above order 0 up, deleting those behind B down).
    CUpdateHoldTraysCmd update;
    // A bare notification carrying the update command. It leaves the captions as they were.
    Model().NotifyObservers(nullptr, &update);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"1: Front (bold)", "1: Tray A", "3: Tray C (bold)", "4: Own"}));
    // Own's list sits at position 3, the fourth pane.
    EXPECT_EQ(bar->GetPaneList(3)->GetPosition(), 3);
    panesShowTheTray();
}

TEST_F(HoldTrayBarTest, DroppingSelectedEntriesAddsRowsThatUndoRemoves) {
    Show({1, 2, 3, 4});
    // Clears the selected flag of entry 3 (state 0, mask kSelected). Entries 0 to 2 stay selected.
    items->GetDisplayItemSet().Get(3)->SetState(0, CTraceDisplayItem::kSelected);
    CItemHoldListCtrl* list = bar->GetPaneList(0);
    // The drag's data is built from the selection at this moment: entries 0 to 2.
    std::unique_ptr<QMimeData> data(MakeDisplayItemsMimeData(SelectedDisplayEntries(*items)));
    // The grid's selection moves on while the drag runs (the probe's button steps the
    // speed test): what was dragged lands, not what is selected at the drop.
    items->DeselectAll();
    // Only entry 3 is selected now (state kSelected, mask 0).
    items->GetDisplayItemSet().Get(3)->SetState(CTraceDisplayItem::kSelected, 0);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Items 1, 2 and 3 land, which is what was dragged, and not item 4, which is selected now.
    EXPECT_TRUE(list->DropDisplayItems(&drop));
    EXPECT_EQ(Text(kTrayA), "#1,#2,#3");
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(UndoText(), "&Undo Add Hold Tray Items\tCtrl+Z");
    Model().Undo();
    // Undo of the drop removes the three rows it added.
    EXPECT_EQ(list->GetItemCount(), 0);

    // An entry the grid no longer shows at its place (another folder opened) is left out.
    std::unique_ptr<QMimeData> stale(MakeDisplayItemsMimeData({{0, "Gone"}, {1, items->FindItem(2)->m_ItemName}}));
    QDropEvent late(QPointF(5, 5), Qt::CopyAction, stale.get(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(list->DropDisplayItems(&late));
    EXPECT_EQ(Text(kTrayA), "#2");

    QMimeData other;
    other.setText("text");
    QDropEvent foreign(QPointF(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    // Data without the display items type is refused, and the drop returns false.
    EXPECT_FALSE(list->DropDisplayItems(&foreign));
}

TEST_F(HoldTrayBarTest, MenuCommandsAndRenaming) {
    // Own (tray 4) holds item 1 and tray A holds item 2, so the two delete commands can be told
    // apart.
    Hold(4, 1);
    Hold(kTrayA, 2);
    CUpdateHoldTraysCmd update;
    // A bare update notification, sent before the enable checks.
    Model().NotifyObservers(nullptr, &update);
    // Rename is off for panes 0 to 2 (Tray A, B and C) and on only for pane 3, Own.
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_FALSE(Enabled(traycmd::ID_RENAME_TRAY, pane)) << pane;
    EXPECT_TRUE(Enabled(traycmd::ID_RENAME_TRAY, 3));
    EXPECT_TRUE(Enabled(traycmd::ID_CLEAR_ALL_HOLD_TRAYS, 0));

    // Registered before the menu command that opens the rename dialog. It types "Mine" into the
    // name box and presses OK.
    tovtest::WhenModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText("Mine");
        tovtest::ClickButton(dialog, IDOK);
    });
    bar->SetRightClickedPane(3);
    bar->RunMenuCommand(traycmd::ID_RENAME_TRAY);
    EXPECT_EQ(bar->GetPaneCaption(3).toStdString(), "4: Mine");
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblHoldTrays WHERE TrayID = 4"), "Mine");

    // The menu's commands act on the right-clicked pane's tray.
    bar->SetRightClickedPane(3);
    // Empties only the right-clicked pane's tray, Own; tray A keeps "#2".
    bar->RunMenuCommand(traycmd::ID_DELETE_ALL);
    EXPECT_EQ(Text(4), "");
    EXPECT_EQ(Text(kTrayA), "#2");
    bar->SetRightClickedPane(0);
    // Empties every tray whichever pane was right-clicked, and records a step.
    bar->RunMenuCommand(traycmd::ID_CLEAR_ALL_HOLD_TRAYS);
    EXPECT_EQ(Text(kTrayA), "");
    EXPECT_EQ(UndoText(), "&Undo Clear All Hold Trays\tCtrl+Z");

    // Pane 2 belongs to tray 3, which becomes the current tray.
    bar->ClickCaption(2);
    EXPECT_EQ(Model().m_nCurrentHoldTray, 3);

    // A right click on a list in item testing picks its pane for the menu.
    Model().m_nTestMode = 1;
    // In mode 1 the right click leaves pane 0, set at 634, as the menu's pane.
    bar->GetPaneList(1)->OnRightClick({0, 0});
    EXPECT_EQ(bar->GetRightClickedPane(), 0);
    Model().m_nTestMode = 2;
    bar->GetPaneList(1)->OnRightClick({0, 0});
    EXPECT_EQ(bar->GetRightClickedPane(), 1);
    // The right click in mode 2 left the tray menu showing, so it is hidden here.
    bar->GetTrayMenu()->hide();
}

// A rename of 60 characters was stored as 50 while the bar showed all 60. The name
// box stops at the width of the tray name's column as the file holds it, says so,
// and the pane shows what the row stores.
TEST_F(HoldTrayBarTest, ARenameStopsAtTheNamesWidthAndThePaneShowsWhatIsStored) {
    // The column's width as the session file holds it, read rather than assumed, and checked to be
    // 50.
    const std::size_t width = tovtest::StoredWidth(DbPath(), "tblHoldTrays", "DisplayName");
    ASSERT_EQ(width, 50u);
    tovtest::WhenModal([&](QWidget* dialog) {
        // Types and then pastes more characters than the width allows into the rename box.
        tovtest::TypeAndPastePastTheWidth(dialog->findChild<QLineEdit*>(), width, "A hold tray name");
        tovtest::ClickButton(dialog, IDOK);
    });
    bar->SetRightClickedPane(3);
    bar->RunMenuCommand(traycmd::ID_RENAME_TRAY);
    // The caption and the stored name hold the same 50 characters, so the bar shows what the row
    // stores.
    EXPECT_EQ(bar->GetPaneCaption(3), QStringLiteral("4: ") + tovtest::Letters(width));
    EXPECT_EQ(Scalar("SELECT DisplayName FROM tblHoldTrays WHERE TrayID = 4"), tovtest::Letters(width).toStdString());
}

TEST_F(HoldTrayTest, AnItemDragStartsOnlyFromASelectedItemEntry) {
    Show({1, 2});
    // Gives every entry its bounds, which the drag source and centre() read.
    items->LayoutDisplayItems(600, 330, 600, 330, {10, 5});
    // Entry 1 is deselected, so only entry 0 can start a drag.
    items->GetDisplayItemSet().Get(1)->SetState(0, CTraceDisplayItem::kSelected);
    QWidget view;
    // Item bounds have top above bottom, so the height is top minus bottom.
    const auto toView = [](const CItemBounds& b) {
        return QRect(b.left, b.bottom, b.right - b.left, b.top - b.bottom);
    };
    // The point mapping is the identity, so view points are item coordinates.
    CDisplayItemDragSource source(&view, *items, {[](QPoint p) { return p; }, toView, [] { return QFont(); }});
    const auto centre = [this](int i) {
        const CItemBounds& b = items->GetDisplayItemSet().Get(i)->m_bounds;
        return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    EXPECT_TRUE(source.CanDragFrom(centre(0)));
    EXPECT_FALSE(source.CanDragFrom(centre(1)));
    // A point that is not on a selected entry starts no drag either.
    EXPECT_FALSE(source.CanDragFrom({599, 1}));
    const std::vector<DisplayEntryRef> dragged = SelectedDisplayEntries(*items);
    std::unique_ptr<QMimeData> data(MakeDisplayItemsMimeData(dragged));
    // Each entry is written as "<entry index>\t<name>\n", so one dragged entry 0 gives "0\t"
    // followed by item 1's name and a newline.
    EXPECT_EQ(data->data(kDisplayItemsMimeType).toStdString(), "0\t" + items->FindItem(1)->m_ItemName + "\n");
    // Reading the data back gives the same entry references that were dragged.
    EXPECT_EQ(ReadDisplayItemsMimeData(data.get()), dragged);
}

// --- the viewer's table --------------------------------------------------------------------------------

// The table as "header|header|...", then each row "cell|cell|...".
std::vector<std::string> Table(const CListCtrlEx& table) {
    std::vector<std::string> lines(1);
    const int columns = table.GetColumnCount();
    for (int c = 0; c < columns; ++c)
        lines[0] += (c ? "|" : "") + table.GetHeaderCtrl()->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    for (int row = 0; row < table.GetItemCount(); ++row) {
        std::string line;
        for (int c = 0; c < columns; ++c)
            line += (c ? "|" : "") + table.GetItemText(row, c);
        lines.push_back(line);
    }
    return lines;
}

// A device that keeps what it is sent; write number `failOn` fails.
class RecordingTransmitPort final : public ITransmitPort {
public:
    RecordingTransmitPort(std::vector<std::vector<std::uint8_t>>& writes, int failOn)
        : m_writes(writes), m_failOn(failOn) {}
    bool Open() override { return true; }
    bool Write(const std::vector<std::uint8_t>& bytes) override {
        if (static_cast<int>(m_writes.size()) + 1 == m_failOn)
            return false;
        m_writes.push_back(bytes);
        return true;
    }
    void Close() override {}

private:
    std::vector<std::vector<std::uint8_t>>& m_writes;
    int m_failOn;
};

TEST_F(HoldTrayTest, TransmitSendsTheTraysItemsInTrayOrderAndWarnsOnAFailure) {
    // Tray order is 3 then 1, not id order, so the write order can show which rule is followed.
    Hold(kTrayA, 3);
    Hold(kTrayA, 1);
    CItemHoldListCtrl list(*items, Model(), 0, kTrayA);
    list.LoadTray();
    std::vector<std::vector<std::uint8_t>> writes;
    int failOn = 0;
    // Captures writes and failOn by reference, so the failOn set at 751 reaches the port that the
    // second transmit makes. The int argument is ignored.
    SetTransmitPortFactory([&](int) { return std::make_unique<RecordingTransmitPort>(writes, failOn); });
    const auto enabled = [&] {
        RecordingCmdUI ui;
        return list.OnCmdMsg(traycmd::ID_TRANSMIT_HOLD_TRAY, CN_UPDATE_COMMAND_UI, &ui) && ui.enabled;
    };
    // With no interface the command is disabled; with the USB one it is enabled.
    Model().m_nLumivaneInterfaceType = kLumivaneNone;
    EXPECT_FALSE(enabled());
    Model().m_nLumivaneInterfaceType = kLumivaneUsb;
    EXPECT_TRUE(enabled());
    {
        tovtest::ScriptedPrompter prompts;   // the USB path says nothing when all went
        list.OnCmdMsg(traycmd::ID_TRANSMIT_HOLD_TRAY, CN_COMMAND, nullptr);
    }
    // One write per tray item, in tray order: item 3 first, then item 1.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], UsbReport(items->FindItem(3)->m_ItemName));
    EXPECT_EQ(writes[1], UsbReport(items->FindItem(1)->m_ItemName));

    writes.clear();
    // The second write fails. The two messages below are shown, and nothing is written after the
    // failure, so one write stays logged.
    failOn = 2;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Failed to write data.").ExpectMessageBox(IDOK, kTransmitFailedText);
        list.OnCmdMsg(traycmd::ID_TRANSMIT_HOLD_TRAY, CN_COMMAND, nullptr);
    }
    EXPECT_EQ(writes.size(), 1u);
    // Resets the factory so that no later test makes ports that point at this test's locals.
    SetTransmitPortFactory(nullptr);
}

TEST_F(HoldTrayTest, TheViewerTableShowsTheTraysSideBySide) {
    // Items 1 and 3 go in at no potency and item 2 at 6X, which the table shows as "I2 6X".
    for (long iid : {1, 2, 3})
        Hold(kTrayA, iid, iid == 2 ? 1 : 0);
    Hold(kTrayB, 4);
    // The item names and the held copies are both set to "I<id>", so the table does not depend on
    // the database's names.
    for (long iid : {1, 2, 3, 4})
        items->FindItem(iid)->m_ItemName = "I" + std::to_string(iid);
    for (CHoldTray* tray : *Model().m_pHoldTrayList)
        for (CHoldTrayItem* held : tray->m_Items)
            held->m_ItemName = "I" + std::to_string(held->m_ItemID);
    CHoldTrayForm form;
    form.SetViewerModel(&Viewer0());
    form.OnInitialUpdate();
    // Row n holds each tray's nth item under that tray's column, counted from row 0. Trays C and
    // Own hold nothing, so their cells are empty.
    EXPECT_EQ(Table(*form.GetTable()), (std::vector<std::string>{"Item #|1: Tray A|2: Tray B|3: Tray C|4: Own",
                                                                 "0|I1|I4||", "1|I2 6X|||", "2|I3|||"}));

    // A new tray's column comes at once.
    CHoldTray* added = Model().m_pHoldTrayList->AddNewHoldTray(&Model(), "New", 4);
    ASSERT_NE(added, nullptr);
    CAddHoldTrayCmd add(&Model(), added, "New", 4);
    add.Execute();
    EXPECT_EQ(Table(*form.GetTable()).front(), "Item #|1: Tray A|2: Tray B|3: Tray C|4: Own|5: New");

    // A display order past the columns is left out.
    Tray(kTrayB)->m_DisplayOrder = 9;
    // With order 9 there is no column for tray B, so row 0 loses "I4": "0|I1||||".
    form.FillRows();
    EXPECT_EQ(Table(*form.GetTable()).at(1), "0|I1||||");

    CHoldTrayForm unbound;
    unbound.OnInitialUpdate();
    // A form without a viewer model shows only the "Item #" header and no rows.
    EXPECT_EQ(Table(*unbound.GetTable()), std::vector<std::string>{"Item #"});
}

TEST_F(HoldTrayTest, AViewerWindowShowsAStoredSessionsItemsInATrayDeletedSince) {
    // Session 7 stored Arnica in Tray A and Calendula in Own; Own is deleted in the
    // preferences afterwards.
    Exec("INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (7, 1, 46000.0);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES (1, 'Arnica', 1, 7), "
         "(4, 'Calendula', 2, 7);");
    // A viewer of its own, so SelectViewerSession can load stored session 7 into it.
    CSessionViewerModel* viewer = Model().NewViewerModel();
    CHoldTrayForm form;
    form.SetViewerModel(viewer);
    form.OnInitialUpdate();
    CDeleteHoldTrayCmd remove(&Model(), 4);
    ASSERT_TRUE(remove.Execute());
    // Loading session 7 after the deletion returns 1. The deleted tray still has a column, titled
    // "Own" with no number, after the live trays.
    ASSERT_EQ(Model().SelectViewerSession(nullptr, viewer->GetViewerId(), 7), 1);
    EXPECT_EQ(Table(*form.GetTable()),
              (std::vector<std::string>{"Item #|1: Tray A|2: Tray B|3: Tray C|Own", "0|Arnica|||Calendula"}));

    // A tray added in the preferences while the window is open gets its column there.
    CHoldTray* added = Model().m_pHoldTrayList->AddNewHoldTray(&Model(), "New", 3);
    ASSERT_NE(added, nullptr);
    CAddHoldTrayCmd add(&Model(), added, "New", 3);
    add.Execute();
    EXPECT_EQ(Table(*form.GetTable()),
              (std::vector<std::string>{"Item #|1: Tray A|2: Tray B|3: Tray C|4: New|Own", "0|Arnica||||Calendula"}));
}

// --- filters ---------------------------------------------------------------------------------------------

class FilterBarTest : public HoldTrayTest {
protected:
    // The rows' texts, with " [x]" for a checked row of a check list.
    std::vector<std::string> Rows(const CListCtrlEx& list, bool checks = false) const {
        // Without checks, every row is just its text.
        std::vector<std::string> rows;
        for (int row = 0; row < list.GetItemCount(); ++row)
            rows.push_back(list.GetItemText(row, 0) + (checks && list.GetCheck(row) ? " [x]" : ""));
        return rows;
    }
    // Only sets marks. Filters not named keep their current m_bActive.
    void Mark(std::initializer_list<long> ids) {
        for (CTestFilter* filter : *Model().m_pFilterList)
            if (std::find(ids.begin(), ids.end(), filter->GetId()) != ids.end())
                filter->m_bActive = 1;
    }
    std::string Marks() {
        // One digit per filter in list order, so Light and Heat marked reads "101".
        std::string marks;
        for (const CTestFilter* filter : *Model().m_pFilterList)
            marks += std::to_string(filter->m_bActive);
        return marks;
    }
};

TEST_F(FilterBarTest, ThePaneListsTheMarkedFiltersAndOkWithNoneCheckedEmptiesIt) {
    // The pane's caption is fixed, "Filters...", while its list shows the marked filters.
    CFilterOutlookWnd bar(Model());
    EXPECT_EQ(bar.GetPaneCaption(0).toStdString(), "Filters...");
    Mark({1, 3});
    // The bar lists marks only after this announcement.
    Model().NotifyFiltersChanged(nullptr);
    EXPECT_EQ(Rows(*bar.GetList()), (std::vector<std::string>{"Light", "Heat"}));

    std::vector<std::string> offered;
    // The dialog's checks follow the marks. The handler unchecks every row and presses OK.
    tovtest::WhenModal([&offered, this](QWidget* dialog) {
        auto* select = dynamic_cast<CFilterSelectDialog*>(dialog);
        ASSERT_NE(select, nullptr);
        CFilterListCtrl* list = select->GetList();
        offered = Rows(*list, true);
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->SetCheck(row, false);
        tovtest::ClickButton(dialog, IDOK);
    });
    bar.OnSelectFilters();
    EXPECT_EQ(offered, (std::vector<std::string>{"Light [x]", "Dark", "Heat [x]"}));
    EXPECT_EQ(Rows(*bar.GetList()), std::vector<std::string>{});
    // OK with nothing checked clears every mark.
    EXPECT_EQ(Marks(), "000");
}

TEST_F(FilterBarTest, ClearAllThenCancelKeepsTheMarksCleared) {
    CFilterOutlookWnd bar(Model());
    Mark({2});
    Model().NotifyFiltersChanged(nullptr);
    // Clear All takes effect at once, so Cancel after it does not bring the marks back.
    tovtest::WhenModal([](QWidget* dialog) {
        tovtest::ClickButton(dialog, CFilterSelectDialog::IDC_CLEAR_ALL);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    bar.OnSelectFilters();
    EXPECT_EQ(Marks(), "000");
    EXPECT_EQ(Rows(*bar.GetList()), std::vector<std::string>{"Dark"});   // until the next announcement
}

// Another program changes the filters while the window is open: OK goes by what the
// file holds when it is pressed.
TEST_F(FilterBarTest, AFilterAnotherProgramDeletedWhileTheWindowIsOpenIsNotMarkedAndSaidSo) {
    CFilterOutlookWnd bar(Model());
    Mark({1});
    Model().NotifyFiltersChanged(nullptr);
    tovtest::ScriptedPrompter prompts;
    std::vector<std::string> refused, shown;
    tovtest::WhenModal([&](QWidget* dialog) {
        auto* select = dynamic_cast<CFilterSelectDialog*>(dialog);
        ASSERT_NE(select, nullptr);
        CFilterListCtrl* list = select->GetList();
        auto* view = list->findChild<QListView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        // The file changes after the dialog has shown its rows: Heat is deleted and Dark is
        // renamed Night.
        tovtest::ExecOnDatabase(AppFile("session.mdb"), "DELETE FROM tblMitigatingFilters WHERE FilterID = 3;"
                                                        "UPDATE tblMitigatingFilters SET DisplayName = 'Night' "
                                                        "WHERE FilterID = 2;");
        // The user checks Dark and Heat as shown: a click on the name, the space bar.
        for (int row : {1, 2}) {
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            tovtest::MouseClick(view->viewport(), QPoint(cell.right() - 2, cell.center().y()));
            tovtest::KeyClick(view, Qt::Key_Space, QStringLiteral(" "));
        }
        // All three rows are checked, including Heat, which the file no longer has.
        ASSERT_EQ(Rows(*list, true), (std::vector<std::string>{"Light [x]", "Dark [x]", "Heat [x]"}));
        auto* ok = select->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        prompts.ExpectMessageBox(IDOK, "Another program deleted the filter 'Heat' since it was shown here, so no "
                                       "filter was marked.");
        // The first OK is refused. The list reloads as the file now stands, keeping the checks,
        // and no filter is marked yet.
        tovtest::MouseClick(ok, ok->rect().center());
        refused = Rows(*list, true);
        shown = Rows(*bar.GetList());
        // The second OK accepts the reloaded list.
        tovtest::MouseClick(ok, ok->rect().center());
    });
    // Opens the dialog that the handler above drives.
    Model().SelectFilters(nullptr);
    EXPECT_EQ(refused, (std::vector<std::string>{"Light [x]", "Night [x]"})) << "as stored, the checks kept";
    EXPECT_EQ(shown, std::vector<std::string>{"Light"}) << "nothing marked yet";
    // Only the refusal showed a message.
    EXPECT_EQ(prompts.Shown().size(), 1u);
    // Two filters are left, and both are marked.
    EXPECT_EQ(Marks(), "11");
    EXPECT_EQ(Rows(*bar.GetList()), (std::vector<std::string>{"Light", "Night"}));
}

TEST_F(FilterBarTest, ADeletedFilterLeavesTheBarAndAnOpenCheckList) {
    CFilterOutlookWnd bar(Model());
    // A check list opened on its own, which must follow the deletion as the bar does.
    CFilterListCtrl checks(Model());
    Mark({1, 3});
    Model().NotifyFiltersChanged(nullptr);
    CDeleteFilterCmd drop(&Model(), 3);
    ASSERT_TRUE(drop.Execute());
    EXPECT_EQ(Rows(*bar.GetList()), std::vector<std::string>{"Light"});
    // Heat is gone from the check list, and Light keeps its check.
    EXPECT_EQ(Rows(checks, true), (std::vector<std::string>{"Light [x]", "Dark"}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblMitigatingFilters WHERE FilterID = 3"), "0");
}

}  // namespace
}  // namespace apptest
