// The multiple item edit dialog: Mark and Unmark over the selected items, their
// limits and summaries, Stop, the selection by the checked states, and the item
// data sheet from the list.
#include "store/itemdlg/ItemStateEditDialog.h"

#include "platform/base/Strings.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/tests/ItemDialogTestSupport.h"
#include "testing/ActingPrompter.h"
#include "testing/EventWaits.h"
#include "testing/WhenModal.h"
#include "widgets/ListCtrlEx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using itemdlgtest::ClickCheckBox;
using itemdlgtest::FindNode;

// OpenWith must run before Tree, List or Check, because m_dialog stays null until then.
class ItemStateEditDialogTest : public itemtest::ItemStoreTest {
protected:
    // Makes the items, opens m_db without prompts and shows a dialog over it; the dialog has to be
    // shown so that the clicks reach its tree and list.
    void OpenWith(int items) {
        MakeItems(items);
        ASSERT_EQ(OpenQuietly(m_db), S_OK);
        m_dialog = std::make_unique<CItemStateEditDialog>(&m_db);
        m_dialog->show();
    }

    CItemStateTree& Tree() { return *m_dialog->GetTree(); }
    CListCtrlEx& List() { return *m_dialog->GetItemList(); }

    void Check(std::initializer_list<std::string> path) { ClickCheckBox(Tree(), FindNode(Tree(), path)); }

    // Selects exactly the entries of these items.
    void SelectOnly(const std::set<long>& iids) {
        // The dialog opens with every item selected, so the selection is cleared before the wanted
        // rows are set.
        m_dialog->SelectNoItems();
        for (int row = 0; row < List().GetItemCount(); ++row)
            if (iids.count(static_cast<long>(List().GetItemData(row))) != 0)
                List().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    std::set<long> Selected() {
        std::set<long> iids;
        for (int row = 0; row < List().GetItemCount(); ++row)
            if (List().GetItemState(row, LVIS_SELECTED) != 0)
                iids.insert(static_cast<long>(List().GetItemData(row)));
        return iids;
    }

    // The condition is added to the query as it stands, and the count comes back as text, such as
    // "3".
    std::string Count(const std::string& where) { return Query("SELECT count(*) FROM tblDESCR WHERE " + where); }

    // Runs Mark (or Unmark) and returns the one message it shows.
    std::string Run(bool mark) {
        // One message box is expected and answered with OK; the text of the last box shown is
        // returned, or an empty string when none was shown.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        if (mark)
            tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_MARK);
        else
            tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_UNMARK);
        return prompts.Shown().empty() ? std::string() : prompts.Shown().back().text;
    }

    // m_db is declared before m_dialog, so the dialog is destroyed first and never outlives the
    // database it was given.
    CItemDatabase m_db;
    std::unique_ptr<CItemStateEditDialog> m_dialog;
};

TEST_F(ItemStateEditDialogTest, MarkLinksEverySelectedItemAndCountsTheLinksThatWereThere) {
    OpenWith(5);
    // Item 2 already carries the link to state 1/2, so of the 3 selected items 2 get a new link
    // and 1 counts as "there already".
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 1, 2)");
    EXPECT_EQ(GetDlgItemText(m_dialog.get(), CItemStateEditDialog::IDC_STATUS), "Total items: 5 Selected items: 5");
    Check({"Categories", "Favourites"});   // with its ancestor, the root: no state of its own
    SelectOnly({1, 2, 3});

    itemtest::ProgressRecorder progress;
    EXPECT_EQ(Run(true), "3 items processed.\n\n  2 item links added\n  1 link was there already");
    EXPECT_EQ(Count("CID = 1 AND CSID = 2"), "3");
    // No row with CSID 0 shows that the root, which Check cascades to, is never stored as a state.
    EXPECT_EQ(Count("CSID = 0"), "0");
    EXPECT_EQ(Query("SELECT SEQ FROM tblDESCR WHERE IID = 1 AND CID = 1"), "0");
    EXPECT_TRUE(m_dialog->m_bModified);
    EXPECT_EQ(progress.Line(0), (std::vector<std::string>{"Marking 3 items..."}));
    EXPECT_EQ(progress.Line(1), (std::vector<std::string>{"", "Char: Categories  State: Favourites"}));

}

// Unmark names the links that go before it takes them (how many, of which states,
// on how many items), No keeps them all, Yes takes exactly those, and the summary
// counts what went. The ancestors the tree's cascade checked go too, so they are
// named with the rest.
TEST_F(ItemStateEditDialogTest, UnmarkAsksNamingTheLinksThatGoAndTakesExactlyThose) {
    OpenWith(5);
    // Items 1 and 2 carry Favourites (1/2), and items 1, 2 and 4 carry Acute (30/41): 5 links on 3
    // items, which gives the counts of 2 and 3 in the question.
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 1, 2), (2, 1, 2), (1, 30, 41), (2, 30, 41), (4, 30, 41)");
    Check({"Categories", "Favourites", "Acute"});   // with Favourites (1/2) and the root
    ASSERT_EQ(List().GetSelectedCount(), 5u) << "the dialog opens with every item selected";
    const std::string question = "Remove 5 item links from 3 of the 5 selected items?\n\n  'Favourites' of "
                                 "Categories: 2 items\n  'Acute' of Favourites: 3 items\n\nThe items and the "
                                 "attribute states stay. There is no way to undo the removal.";
    // The total is read as text before the question is answered No, so the later comparison shows
    // that No removed nothing.
    const std::string before = Query("SELECT count(*) FROM tblDESCR");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, question);
        tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_UNMARK);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, question);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR"), before);
    EXPECT_FALSE(m_dialog->m_bModified);

    tovtest::ScriptedPrompter prompts;
    // Yes to the same question, then OK to the summary; Pending() of 0 shows that both boxes were
    // shown.
    prompts.ExpectMessageBox(IDYES, question).ExpectMessageBox(IDOK, "5 items processed.\n\n  5 item links removed from 3 items");
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_UNMARK);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Count("(CID = 1 AND CSID = 2) OR (CID = 30 AND CSID = 41)"), "0");
    // The total falls by exactly the 5 named links.
    EXPECT_EQ(Query("SELECT count(*) FROM tblDESCR"), std::to_string(std::stoi(before) - 5)) << "nothing else went";
    EXPECT_TRUE(m_dialog->m_bModified);
}

// Another program changes the items' links to the checked states while the
// question waits: nothing is removed, and the user is told why. With nothing to
// remove there is no question.
TEST_F(ItemStateEditDialogTest, UnmarkRemovesNothingWhenAnotherProgramChangedTheLinksSinceTheQuestion) {
    // The new items carry neither checked state, so Unmark shows only the OK box and asks no
    // question.
    OpenWith(5);
    Check({"Categories", "Favourites", "Acute"});
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The 5 selected items carry none of the checked states, so nothing was "
                                       "removed.");
        tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_UNMARK);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    for (const char* other : {"INSERT INTO tblDESCR (IID, CID, CSID) VALUES (3, 30, 41)",
                              "DELETE FROM tblDESCR WHERE IID = 2 AND CID = 30 AND CSID = 41"}) {
        SCOPED_TRACE(other);
        // Each round starts from the same links: only items 1 and 2 carry Acute, which gives the
        // question's "2 item links from 2".
        Exec("DELETE FROM tblDESCR WHERE CSID = 41; INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 30, 41), "
             "(2, 30, 41)");
        // The acting prompter runs the other program's change when the box containing "Remove"
        // shows, so the change lands while the question waits.
        tovtest::ActingPrompter prompts("Remove", [&] { Exec(other); });
        prompts.ExpectMessageBox(IDYES, "Remove 2 item links from 2 of the 5 selected items?")
            .ExpectMessageBox(IDOK, "Another program changed the links of the selected items to the checked states "
                                    "since you were asked, so nothing was removed.");
        // The links are read when the click returns, after Yes and the warning box.
        const std::string atQuestion = [&] {
            tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_UNMARK);
            return Query("SELECT group_concat(IID) FROM (SELECT IID FROM tblDESCR WHERE CSID = 41 ORDER BY IID)");
        }();
        EXPECT_EQ(prompts.Pending(), 0u);
        // After the INSERT all three links stay (1,2,3); after the DELETE only item 1's stays,
        // because item 2's was taken by the other program and Unmark took none.
        EXPECT_EQ(atQuestion, std::string(other).rfind("INSERT", 0) == 0 ? "1,2,3" : "1")
            << "the other program's change stays, and nothing of the question went";
        EXPECT_FALSE(m_dialog->m_bModified);
    }
}

// Mark after another program deleted a checked state and a selected item: the
// rest is marked, nothing is linked to what is gone, one box says what was not
// stored, and the dialog shows what is stored.
TEST_F(ItemStateEditDialogTest, MarkSaysWhatAnotherProgramDeletedAndLinksNothingToIt) {
    OpenWith(5);
    Check({"Categories", "Favourites", "Acute"});   // with Favourites (1/2) and the root
    SelectOnly({1, 2});
    const std::string second = m_db.FindItem(2)->m_ItemName;
    // State 41 and item 2 are deleted together with their links before Mark runs, which is what
    // the dialog meets when it stores.
    Exec("DELETE FROM tblDESCR WHERE CSID = 41; DELETE FROM tblCS WHERE CSID = 41;"
         "DELETE FROM tblDESCR WHERE IID = 2; DELETE FROM tblITEM WHERE IID = 2;");
    tovtest::ScriptedPrompter prompts;
    // Both deletions are reported in one box; the summary counts 2 items, but only item 1 gets a
    // link (Favourites): Acute is gone, and item 2 is gone.
    prompts
        .ExpectMessageBox(IDOK, "Another program deleted the attribute state 'Acute' since it was shown here, so it "
                                "was not added to the selected items.\n\nAnother program deleted the item '" +
                                    second + "' since it was shown here, so it was not marked.")
        .ExpectMessageBox(IDOK, "2 items processed.\n\n  1 item link added\n  0 links were there already");
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_MARK);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Count("CSID = 41"), "0");
    EXPECT_EQ(Query("SELECT group_concat(IID) FROM tblDESCR WHERE CID = 1 AND CSID = 2"), "1");
    // No stored row may be left pointing at the deleted item.
    EXPECT_EQ(tovtest::ItemRowsWithoutParent(AppFile("item.mdb")), "");
    // The tree shows what is stored: the Acute node is gone and nothing stays checked.
    EXPECT_EQ(FindNode(Tree(), {"Categories", "Favourites", "Acute"}), nullptr);
    EXPECT_FALSE(Tree().IsAnyNodeChecked());
    for (int row = 0; row < List().GetItemCount(); ++row)
        EXPECT_NE(static_cast<long>(List().GetItemData(row)), 2) << "the item left the list";
    // Five items less the deleted one leave 4 rows.
    EXPECT_EQ(List().GetItemCount(), 4);
}

// A cascade chooses the ancestors too: one statement a state, root left out, in
// the attribute list's order.
TEST_F(ItemStateEditDialogTest, EveryCheckedStateIsOneStatementTheRootNone) {
    OpenWith(4);
    // Checking Liver also checks Digestion and Anatomy, giving three states below the root; 2
    // items × 3 states = 6 links.
    Check({"Categories", "Anatomy", "Digestion", "Liver"});
    SelectOnly({1, 4});
    itemtest::ProgressRecorder progress;
    EXPECT_EQ(Run(true), "2 items processed.\n\n  6 item links added\n  0 links were there already");
    EXPECT_EQ(progress.Line(1), (std::vector<std::string>{"", "Char: Anatomy  State: Digestion",
                                                          "Char: Categories  State: Anatomy",
                                                          "Char: Digestive organ  State: Liver"}));
    // Item 4 holds one link per state, which shows that every checked state was stored apart from
    // the root.
    EXPECT_EQ(Query("SELECT group_concat(CID || '/' || CSID, ' ') FROM "
                    "(SELECT CID, CSID FROM tblDESCR WHERE IID = 4 AND CID IN (1, 2, 3) ORDER BY CID)"),
              "1/1 2/5 3/9");
}

// All 10001 items are selected; Mark and Unmark each show only the limit box, store nothing and
// leave m_bModified false.
TEST_F(ItemStateEditDialogTest, TenThousandItemsAreMarkedAndOneMoreGivesTheLimitMessage) {
    OpenWith(10001);
    Check({"Categories", "Favourites", "Acute"});
    ASSERT_EQ(List().GetSelectedCount(), 10001u);
    for (bool mark : {true, false}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, mark ? "Marking is limited to 10,000 items at a time. Please select fewer "
                                              "items."
                                            : "Unmarking is limited to 10,000 items at a time. Please select fewer "
                                              "items.");
        tovtest::ClickButton(m_dialog.get(), mark ? CItemStateEditDialog::IDC_BTN_MARK
                                                  : CItemStateEditDialog::IDC_BTN_UNMARK);
    }
    EXPECT_EQ(Count("CID = 30 AND CSID = 41"), "0");
    EXPECT_FALSE(m_dialog->m_bModified);

    // Deselecting row 0 leaves 10000 items; Acute and its ancestor Favourites are 2 states, so
    // 20000 links.
    List().SetItemState(0, 0, LVIS_SELECTED);
    EXPECT_EQ(Run(true), "10000 items processed.\n\n  20000 item links added\n  0 links were there already");
    EXPECT_EQ(Count("CID = 30 AND CSID = 41"), "10000");
}

TEST_F(ItemStateEditDialogTest, ItemsWithoutAnIdentifierAreLeftOut) {
    MakeItems(3);
    ASSERT_EQ(OpenQuietly(m_db), S_OK);
    // The draft goes to the item map with IID 0, and FindItem(0) puts it at the end of the item
    // list, so the list shows a fourth row whose data is 0.
    CItem draft;
    draft.m_ItemName = "Draft";
    ASSERT_EQ(m_db.m_ItemMap.AddNewItem(draft), 0);
    m_db.m_ItemList.AddToEnd(m_db.FindItem(0));
    m_dialog = std::make_unique<CItemStateEditDialog>(&m_db);
    m_dialog->show();
    ASSERT_EQ(List().GetItemCount(), 4);
    Check({"Categories", "Favourites", "Acute"});

    // Only the draft is selected, and an item with IID 0 does not count as selected.
    SelectOnly({0});
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "No items are selected.");
        tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_MARK);
    }
    SelectOnly({0, 2});
    std::string iids;
    // BuildIIDString drops IID 0: it returns a count of 1 and the text "2".
    EXPECT_EQ(m_dialog->BuildIIDString(iids), 1);
    EXPECT_EQ(iids, "2");
    // The first 20 characters are "1 items processed." plus the two line breaks.
    EXPECT_EQ(Run(true).substr(0, 20), "1 items processed.\n\n");
    EXPECT_EQ(Count("CID = 30 AND CSID = 41"), "1");

    // Nothing checked: nothing to do.
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_CLEAR);
    // After Clear no state is checked, so Mark shows only this box.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "No states are checked.");
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_MARK);
}

// Watches the progress window: at its first state line it presses Stop and
// tries to close the dialog under the running loop.
class StopAndCloseAtFirstState : public QObject {
public:
    // The filter is installed on the application, so it also sees the events sent to the progress
    // window.
    explicit StopAndCloseAtFirstState(CItemStateEditDialog& dialog) : m_dialog(dialog) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StopAndCloseAtFirstState() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool tried = false;
    bool inputTaken = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (tried || event->type() != CWindowMessageEvent::EventType())
            return false;
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        const auto* text = reinterpret_cast<const char*>(message->LParam());
        if (message->Message() != WM_DATALOAD_SETTEXT || message->WParam() != 1 || std::string(text).empty())
            return false;
        tried = true;
        // Records whether the tree and the list were both disabled while the run was going.
        inputTaken = !m_dialog.GetTree()->isEnabled() && !m_dialog.GetItemList()->isEnabled();
        // Clicks button 4044 in the parent of the watched window's child with that ID, then
        // rejects the dialog and queues a close as well.
        tovtest::ClickButton(watched->findChild<QWidget*>(QStringLiteral("id4044"))->parentWidget(), 4044);
        m_dialog.reject();
        QMetaObject::invokeMethod(&m_dialog, [this] { m_dialog.close(); }, Qt::QueuedConnection);
        return false;
    }

private:
    CItemStateEditDialog& m_dialog;
};

TEST_F(ItemStateEditDialogTest, StopDuringTheFirstStateRunsNoFurtherStatementAndTheDialogStaysOpen) {
    OpenWith(5);
    // The first state (1/3) gets stored on items 2 and 3 even though Stop comes at its line; the
    // second (9/20) never runs, and the summary reports it as not marked.
    Check({"Categories", "Meridians", "Lung"});   // chooses Categories/Meridians and Meridian/Lung
    SelectOnly({2, 3});
    StopAndCloseAtFirstState watcher(*m_dialog);
    EXPECT_EQ(Run(true), "2 items processed.\n\n  2 item links added\n  0 links were there already\n  1 state not "
                         "marked: the run was stopped");
    EXPECT_TRUE(watcher.tried);
    EXPECT_TRUE(watcher.inputTaken);
    EXPECT_EQ(Count("CID = 1 AND CSID = 3"), "2");
    EXPECT_EQ(Count("CID = 9 AND CSID = 20"), "0");
    // After the queued close has been handled, the dialog is still shown, no longer running, and
    // its tree is enabled again.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->IsRunning());
    EXPECT_TRUE(m_dialog->GetTree()->isEnabled());
}

TEST_F(ItemStateEditDialogTest, SelectUsedAndUnusedFollowTheCheckedStates) {
    OpenWith(6);
    // Favourites (1/2) goes on items 1, 4 and 6, and Often used (30/40) on 1 and 4; only 1 and 4
    // carry both checked states.
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 1, 2), (4, 1, 2), (6, 1, 2)");
    // Items 5 and 10 carry "Often used" from the fixture; only those with its
    // ancestor state Favourites too carry every checked state.
    Exec("INSERT INTO tblDESCR (IID, CID, CSID) VALUES (1, 30, 40), (4, 30, 40)");
    Check({"Categories", "Favourites", "Often used"});
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTUSED);
    EXPECT_EQ(Selected(), (std::set<long>{1, 4}));
    EXPECT_EQ(GetDlgItemText(m_dialog.get(), CItemStateEditDialog::IDC_STATUS), "Total items: 6 Selected items: 2");
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTUNUSED);
    // The rest: 2, 3 and 6 lack Often used, and 5 lacks Favourites.
    EXPECT_EQ(Selected(), (std::set<long>{2, 3, 5, 6}));

    // Without a checked state nothing is used.
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_CLEAR);
    // With nothing checked, Select used selects no item and Select unused selects all 6.
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTUSED);
    EXPECT_TRUE(Selected().empty());
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTUNUSED);
    EXPECT_EQ(Selected().size(), 6u);

    SelectOnly({2, 3});
    // Inverting {2, 3} out of 6 items gives {1, 4, 5, 6}.
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_INVERTSELECTION);
    EXPECT_EQ(Selected(), (std::set<long>{1, 4, 5, 6}));
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTNONE);
    EXPECT_TRUE(Selected().empty());
    tovtest::ClickButton(m_dialog.get(), CItemStateEditDialog::IDC_BTN_SELECTALL);
    EXPECT_EQ(Selected().size(), 6u);
}

TEST_F(ItemStateEditDialogTest, ADoubleClickOnAnEntryShowsItsDataSheet) {
    OpenWith(3);
    const int row = 1;
    const long iid = static_cast<long>(List().GetItemData(row));
    QAbstractItemView* view = nullptr;
    // The last visible item view is taken; the clicks go to its viewport.
    for (QAbstractItemView* candidate : List().findChildren<QAbstractItemView*>())
        if (candidate->isVisible())
            view = candidate;
    ASSERT_NE(view, nullptr);
    // Posted events are passed first, so visualRect gives the row's laid-out place.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();

    std::string title;
    // WhenModal takes the sheet when it opens modally, records its title and closes it with OK.
    tovtest::WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        tovtest::ClickButton(sheet, IDOK);
    });
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QApplication::sendEvent(view->viewport(), &release);
    QApplication::sendEvent(view->viewport(), &twice);
    EXPECT_EQ(title, m_db.FindItem(iid)->m_ItemName);
    // After the sheet closes, the clicked row index is back at 0.
    EXPECT_EQ(m_dialog->m_nClickedItem, 0);
}

// A right click on an entry's label offers "Properties" for that entry; one beside
// the labels offers nothing.
TEST_F(ItemStateEditDialogTest, TheContextMenuOffersTheDataSheetOfTheEntryClicked) {
    OpenWith(3);
    QAbstractItemView* view = nullptr;
    for (QAbstractItemView* candidate : List().findChildren<QAbstractItemView*>())
        if (candidate->isVisible())
            view = candidate;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    auto rightClick = [&](const QPoint& at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QApplication::sendEvent(view->viewport(), &release);
    };
    QMenu* menu = m_dialog->GetItemMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Properties");

    // With only 3 rows, the bottom-right corner is beside the labels, and no menu opens.
    rightClick(QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2));
    EXPECT_FALSE(menu->isVisible());

    const int row = 2;
    rightClick(view->visualRect(view->model()->index(row, 0)).center());
    EXPECT_TRUE(menu->isVisible());
    // The right click records row 2, which Properties then uses; after the sheet it is back to 0.
    EXPECT_EQ(m_dialog->m_nClickedItem, row);
    menu->hide();
    std::string title;
    tovtest::WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        tovtest::ClickButton(sheet, IDOK);
    });
    menu->actions()[0]->trigger();
    EXPECT_EQ(title, m_db.FindItem(static_cast<long>(List().GetItemData(row)))->m_ItemName);
    EXPECT_EQ(m_dialog->m_nClickedItem, 0);
}

}  // namespace
