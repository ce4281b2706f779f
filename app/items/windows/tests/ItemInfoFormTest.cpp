// The item information form offscreen, on an item database of the test's own: the
// list of every item and its sorting, the type-ahead, the details of one or several
// selected rows, testing the selected items, and a new item appended as a row.
#include "app/items/windows/ItemInfoForm.h"
#include "app/items/windows/tests/ItemSessionFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemInfoList.h"
#include "app/items/windows/SingleItemWindow.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/SndPlaySound.h"
#include "platform/media/tests/WaveFixture.h"
#include "store/item/tests/ItemTestSupport.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace apptest {
namespace {

// The item the item display model made current last.
class CurrentItem : public MvcDefObserver {
public:
    // Called for each command the observed model sends; only a select-item command changes item,
    // so after several notifications it holds the pointer from the latest selection, and it stays
    // null if none came.
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        if (cmd->GetMessageId() == CSelectItemCmd::kMessageId)
            item = static_cast<CSelectItemCmd*>(cmd)->m_pItem;
    }
    // Only stored and compared, never deleted here: the test checks it against the model's own
    // FindItem(9).
    CItem* item = nullptr;
};

// The entry of the window's menus that gives this command, brought up to date as
// its menu opens.
QAction* MenuAction(QMainWindow* window, unsigned id) {
    // Walks each top-level entry of the menu bar and the entries of its submenu, matching the
    // command id kept in each entry's data; a top-level entry without a submenu contributes an
    // empty list.
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* entry : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
            if (entry->data().toUInt() == id) {
                // Offscreen the menu never really opens, so aboutToShow is emitted by hand;
                // whatever is connected to it runs before the caller triggers the entry.
                emit menu->menu()->aboutToShow();
                return entry;
            }
    // With no match the test is marked failed but goes on; a function-local static action is
    // returned so the caller's trigger() has an object to act on, and triggering it reaches no
    // handler.
    ADD_FAILURE() << "no menu entry " << id;
    static QAction none;
    return &none;
}

class ItemInfoFormTest : public ItemSessionTest {
protected:
    void SetUp() override {
        ItemSessionTest::SetUp();
        // The base SetUp already built the 30-item database; these updates give item 2 an empty
        // audio reference and item 4 rich-text notes, which the details test reads back.
        tovtest::ExecOnDatabase(AppFile("item.mdb"), "UPDATE tblITEM SET AudioRef = '' WHERE IID = 2; "
                                                     "UPDATE tblITEM SET Notes = '{\\RTF1\\ansi {\\b Bold} rest}' "
                                                     "WHERE IID = 4;");
        // Opened again after the updates so the model reads the changed rows; the assignment
        // replaces the model the base SetUp opened.
        items = OpenItems(AppFile("item.mdb"));
        // Rather than a window, the maker counts each request in windows and returns null; the
        // Test Selected test reads that count.
        items->SetSingleItemWindowMaker([this]() -> ISingleItemWindow* {
            ++windows;
            return nullptr;
        });
        // The 700x300 size is the starting size that the first scrolling cases also use.
        form = std::make_unique<CItemInfoForm>(Model(), *items);
        form->resize(700, 300);
        form->show();
        form->OnInitialUpdate();
    }
    void TearDown() override {
        // The form goes first, while the display model it was built on still exists; the base
        // TearDown resets that model.
        form.reset();
        ItemSessionTest::TearDown();
    }
    CItemInfoListCtrl& List() { return *form->GetList(); }
    // Goes through the generated name, so it gives the current row even after a sort; -1 when the
    // name is not listed.
    int RowOfItem(long iid) { return RowOf(List(), Name(iid)); }
    std::string Count() {
        return GetDlgItem<QLabel>(form.get(), CItemInfoForm::IDC_ITEM_COUNT)->text().toStdString();
    }
    QWidget* Control(int id) { return GetDlgItem<QWidget>(form.get(), id); }

    std::unique_ptr<CItemInfoForm> form;
    int windows = 0;
};

TEST_F(ItemInfoFormTest, EveryItemIsListedByNameAndTheHeaderSortsBothWays) {
    // The model's own list order is taken as the ascending order the list starts in.
    const std::vector<std::string> ascending = itemtest::ListNames(items->m_ItemList);
    EXPECT_EQ(Rows(List()), ascending);
    EXPECT_EQ(List().GetItemText(RowOfItem(7), 1), "Alt 7");
    EXPECT_EQ(Count(), "Item count: 30");
    EXPECT_FALSE(Control(CItemInfoForm::IDC_TEST_SELECTED)->isEnabled()) << "until details were shown";

    // The rows are already ascending on column 0, so the first click keeps the order and the
    // second reverses it.
    emit List().GetHeaderCtrl()->sectionClicked(0);
    EXPECT_EQ(Rows(List()), ascending);
    emit List().GetHeaderCtrl()->sectionClicked(0);
    EXPECT_EQ(Rows(List()), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(itemtest::ListNames(items->m_ItemList), Rows(List())) << "the item list itself is sorted";
    // The expected rows after a click on the second column are the reversed order left by the
    // second click.
    emit List().GetHeaderCtrl()->sectionClicked(1);
    EXPECT_EQ(Rows(List()), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST_F(ItemInfoFormTest, TypingScrollsToTheFirstMatchingNameWithoutSelecting) {
    auto* typed = GetDlgItem<QLineEdit>(form.get(), CItemInfoForm::IDC_TYPE_AHEAD);
    // The last row's name typed in lower case: a match still has to be found, and it lies far
    // enough down to move the top row.
    const std::string last = List().GetItemText(List().GetItemCount() - 1, 0);
    ASSERT_EQ(List().GetTopIndex(), 0);
    tovtest::KeyClicks(typed, QString::fromStdString(last).toLower());
    EXPECT_GT(List().GetTopIndex(), 0);
    EXPECT_EQ(List().GetSelectedCount(), 0u);
    const int top = List().GetTopIndex();
    // A name that matches nothing leaves the list where the last match put it.
    typed->setText(QStringLiteral("zzz no such name"));
    EXPECT_EQ(List().GetTopIndex(), top);
    EXPECT_EQ(List().FindRowStartingWith("%"), -1) << "the text is no pattern";
}

// The row found is shown whole, whether the list must move down or up to it, and
// also when the form is too short for a whole row below the header.
TEST_F(ItemInfoFormTest, TheRowFoundByTypingIsScrolledFullyIntoView) {
    auto* typed = GetDlgItem<QLineEdit>(form.get(), CItemInfoForm::IDC_TYPE_AHEAD);
    QTreeView* report = nullptr;
    // The list control holds more than one tree view; the visible one draws the rows, and if
    // several are visible the last found is used.
    for (QTreeView* view : List().findChildren<QTreeView*>())
        if (view->isVisible())
            report = view;
    ASSERT_NE(report, nullptr);
    const int rows = List().GetItemCount();
    // Each case starts where the previous one left the list, so the order gives a move down, down,
    // back up, then down after the form grows.
    const struct {
        const char* name;
        int height;   // of the form
        int row;      // typed
    } cases[] = {
        {"down to the last row", 300, rows - 1},
        {"down to a middle row", 300, rows / 2},
        {"back up to the second row", 300, 1},
        {"down again in a taller form", 420, rows - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Posted events are passed so the layout after the resize settles before typing, and the
        // viewport checked below has its new size.
        form->resize(700, c.height);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        // Cleared so each case types a fresh name instead of adding to the last one.
        typed->clear();
        tovtest::KeyClicks(typed, QString::fromStdString(List().GetItemText(c.row, 0)));
        // The whole name is typed; the ASSERT stops the case if an earlier row whose name begins
        // the same way is found instead.
        ASSERT_EQ(List().FindRowStartingWith(typed->text().toStdString()), c.row);
        const QRect shown = report->visualRect(report->model()->index(c.row, 0));
        // contains() needs both the row's top and its bottom inside the viewport, so a row cut off
        // by the header or the lower edge fails.
        EXPECT_TRUE(report->viewport()->rect().contains(shown))
            << "row " << shown.top() << ".." << shown.bottom() << " in " << report->viewport()->height();
    }
}

// Show Item Info from the Item Viewer (a double click on a row) and from the
// single-item window's "&Item" menu: the data sheet of that item, modal over the form
// or over the main window, with the test keys off while it shows.
TEST_F(ItemInfoFormTest, ShowItemInfoShowsTheSheetFromTheItemViewerAndTheSingleItemWindow) {
    // A plain widget stands for the main window, so the sheet's parent can be compared with it.
    QWidget mainWindow;
    QPointer<CSingleItemTestFrame> window = CSingleItemTestFrame::Open(*items, Model(), &mainWindow);
    // Item 5 is made current in the display model; the single-item window's case expects the sheet
    // titled with its name.
    items->SelectItem(nullptr, items->FindItem(5), false);
    const struct {
        const char* name;
        std::function<void()> ask;
        std::string title;
        QWidget* parent;
    } cases[] = {
        {"Item Viewer",
         [&] {
             Select(List(), {RowOfItem(3)});
             emit List().DblClk(nullptr, nullptr);
         },
         Name(3), form.get()},
        {"single-item window", [&] { MenuAction(window, CSingleItemTestFrame::ID_SHOW_ITEM_INFO)->trigger(); },
         Name(5), &mainWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys are switched on before each case, so the check inside the sheet shows the sheet
        // turned them off and the check afterwards shows they came back.
        EnableTestKeys(true);
        std::string title;
        // Registered before c.ask(), since the sheet is modal and the title is only read after
        // c.ask() returns, once OK has closed the sheet.
        tovtest::WhenModal([&](QWidget* sheet) {
            title = sheet->windowTitle().toStdString();
            EXPECT_EQ(sheet->parentWidget(), c.parent);
            EXPECT_FALSE(AreTestKeysEnabled());
            tovtest::ClickButton(sheet, IDOK);
        });
        c.ask();
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(AreTestKeysEnabled()) << "given back";
    }
    // Keys off and deferred deletions flushed, so the closed window is gone before mainWindow, its
    // parent, leaves scope.
    EnableTestKeys(false);
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The Item Viewer's audio button, and the data sheet's as the single-item window
// shows it, play the item's sound on the installed device.
TEST_F(ItemInfoFormTest, TheItemViewerAndTheSingleItemWindowsSheetPlayTheItemsSound) {
    const std::string sound = AppFile("item3.wav");
    // The wave is written to disk and also decoded on its own, giving the frames the device must
    // receive.
    tovtest::WriteBytes(sound, tovtest::MakeWave(1, 8000, 4000));
    const std::vector<float> expected = tovtest::DecodeWithSndfile(sound);
    // Both the table row and the already loaded item get the path, since the model read its items
    // before this update.
    tovtest::ExecOnDatabase(AppFile("item.mdb"), "UPDATE tblITEM SET AudioRef = '" + sound + "' WHERE IID = 3;");
    items->FindItem(3)->m_AudioRef = sound;
    // The recording device, installed for this scope, receives what the player plays, so the
    // frames can be compared.
    CRecordingAudioDevice device;
    ScopedAudioDevice installed(device);
    QWidget mainWindow;
    QPointer<CSingleItemTestFrame> window = CSingleItemTestFrame::Open(*items, Model(), &mainWindow);
    items->SelectItem(nullptr, items->FindItem(3), false);
    const struct {
        const char* name;
        std::function<void()> play;
    } cases[] = {
        {"Item Viewer",
         [&] {
             Select(List(), {RowOfItem(3)});
             tovtest::ClickButton(form.get(), CItemInfoForm::IDC_AUDIO);
         }},
        {"single-item window's sheet",
         [&] {
             tovtest::WhenModal([](QWidget* sheet) {
                 tovtest::ClickButton(sheet, CRemedyViewDlg::IDC_AUDIO);
                 tovtest::ClickButton(sheet, IDOK);
             });
             MenuAction(window, CSingleItemTestFrame::ID_SHOW_ITEM_INFO)->trigger();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so recording 1 is the sound this case played.
        device.Clear();
        c.play();
        // Waits at most kHangMs for the first recording to end before its frames are read.
        ASSERT_TRUE(device.WaitForEnd(1, tovtest::kHangMs));
        EXPECT_EQ(device.GetRecording(1).frames, expected);
    }
    sndPlaySound(nullptr, 0);   // the player lets the device go
    EnableTestKeys(false);
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ItemInfoFormTest, OneRowShowsItsDetailsAndSeveralRowsShowThatSeveralAreSelected) {
    // One row fills the name, alternate name, link and attributes and enables both the audio and
    // Test Selected buttons.
    Select(List(), {RowOfItem(3)});
    EXPECT_EQ(form->GetItemName(), Name(3));
    EXPECT_EQ(GetDlgItem<QLineEdit>(form.get(), CItemInfoForm::IDC_ALTERNATE_NAME)->text().toStdString(), "Alt 3");
    EXPECT_EQ(form->GetLink()->text().toStdString(), "https://example.org/item/3");
    // The attribute text separates its lines with CRLF.
    EXPECT_NE(form->GetAttributeText().find("Meridian:\r\n"), std::string::npos);
    EXPECT_TRUE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled());
    EXPECT_TRUE(Control(CItemInfoForm::IDC_TEST_SELECTED)->isEnabled());

    // Two rows give the several-selected text in the name and empty the attributes and link.
    Select(List(), {RowOfItem(3), RowOfItem(5)});
    EXPECT_EQ(form->GetItemName(), CItemInfoForm::kMultipleText);
    EXPECT_EQ(form->GetAttributeText(), "");
    EXPECT_EQ(form->GetLink()->text().toStdString(), "");
    EXPECT_FALSE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled());
    // The row shown before shows again on its own.
    Select(List(), {RowOfItem(3)});
    EXPECT_EQ(form->GetItemName(), Name(3));

    // Item 2's audio reference was emptied in SetUp.
    Select(List(), {RowOfItem(2)});
    EXPECT_FALSE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled()) << "no audio file";
    // Item 4's notes were set to RTF in SetUp; the notes control shows the rendered text without
    // the control words.
    Select(List(), {RowOfItem(4)});
    EXPECT_EQ(form->GetNotesCtrl()->toPlainText().toStdString(), "Bold rest");
}

// The hyperlink control opens its target (its own tests show how); the form gives it
// the item's link.
TEST_F(ItemInfoFormTest, TheLinkIsTheHyperlinkControlsTarget) {
    Select(List(), {RowOfItem(6)});
    // The form's link and the dialog item are one control, so the URL set here is the one the
    // hyperlink opens.
    EXPECT_EQ(GetDlgItem<CHyperLink>(form.get(), CItemInfoForm::IDC_URL), form->GetLink());
    EXPECT_EQ(form->GetLink()->GetURL(), "https://example.org/item/6");
    Select(List(), {RowOfItem(6), RowOfItem(7)});
    EXPECT_EQ(form->GetLink()->GetURL(), "");
}

TEST_F(ItemInfoFormTest, TestingOneRowOpensTheSingleItemWindowAndThreeRowsFillTheGrid) {
    // The session model's notifications are recorded so the search below can look for the one the
    // test expects.
    RecordingObserver seen;
    Model().AttachObserver(&seen);
    // Attached before the click so it sees the select command the click causes, and detached right
    // after because it lives on the stack.
    CurrentItem current;
    items->AttachObserver(&current);
    Select(List(), {RowOfItem(9)});
    tovtest::ClickButton(form.get(), CItemInfoForm::IDC_TEST_SELECTED);
    // One request reached the maker installed in SetUp.
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(current.item, items->FindItem(9));
    items->DetachObserver(&current);
    EXPECT_NE(std::find(seen.seen.begin(), seen.seen.end(), "0x2032"), seen.seen.end()) << "item testing on";

    // Three rows chosen out of id order; the grid's entries must match the selected rows in list
    // order, as built from GetSelectedRows.
    Select(List(), {RowOfItem(9), RowOfItem(1), RowOfItem(21)});
    tovtest::ClickButton(form.get(), CItemInfoForm::IDC_TEST_SELECTED);
    std::vector<std::string> shown;
    for (const auto& entry : items->GetDisplayItemSet())
        shown.push_back(entry->m_strText);
    std::vector<std::string> expected;
    for (int row : List().GetSelectedRows())
        expected.push_back(List().GetItemText(row, 0));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.size(), 3u);
    Model().DetachObserver(&seen);
}

TEST_F(ItemInfoFormTest, ANewItemIsAppendedWithoutARefill) {
    Select(List(), {RowOfItem(3)});
    // A manual name added with one row selected: the list must grow by that one row, at its end,
    // without being filled again.
    items->SetManualItemText(nullptr, "Newroot");
    ASSERT_TRUE(items->AddManualItem());
    EXPECT_EQ(List().GetItemText(List().GetItemCount() - 1, 0), "Newroot");
    // The 30 generated items plus the new one.
    EXPECT_EQ(List().GetItemCount(), 31);
    // A refill would have cleared the selection, so keeping it shows the row was appended.
    EXPECT_EQ(List().GetSelectedRows(), std::vector<int>{RowOfItem(3)}) << "the selection stays";
    EXPECT_EQ(Count(), "Item count: 31");
}

}  // namespace
}  // namespace apptest
