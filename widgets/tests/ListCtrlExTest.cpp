// The extended list control: column and row helpers, check boxes, selection
// iteration, owner data, views, notifications and the newer list-view features.
#include "testing/EventWaits.h"
#include "widgets/ListCtrlEx.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kReportMask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;  // 15, as the programs pass it

// Joins the texts of one column across every row with commas and no trailing comma, so rows "a"
// and "b" give "a,b" and an empty list gives an empty string.
std::string Texts(const CListCtrl& list, int column) {
    std::string all;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (row > 0)
            all += ',';
        all += list.GetItemText(row, column);
    }
    return all;
}

class ListCtrlExTest : public ::testing::Test {
protected:
    // Every test starts in report view. ModifyStyle clears all the LVS_TYPEMASK bits before it
    // sets LVS_REPORT, so the columns and sub-item texts that the tests use are in effect.
    void SetUp() override { list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT); }

    // Inserts "row0" to "row<count-1>", each at its own index. Rows are therefore appended in
    // order after any rows already in the list.
    void AddRows(int count) {
        for (int row = 0; row < count; ++row)
            list.AddItem(row, 0, ("row" + std::to_string(row)).c_str());
    }

    CListCtrlEx list;
};

TEST_F(ListCtrlExTest, AddColumnWidthSubItemAndMask) {
    struct Case {
        const char* text;
        int column, width, subItem, mask;
        int expectedIndex, expectedWidth, expectedSubItem;
    };
    const int nameWidth = list.GetStringWidth("Name");
    // A width of -1 means the heading's string width plus 15. A sub-item of -1 takes the column's
    // index. A column index past the end, such as 9, lands at the next free index (3) but keeps
    // the sub-item it was given (7).
    const Case cases[] = {
        {"Name", 0, -1, -1, kReportMask, 0, nameWidth + 15, 0},
        {"Type", 1, 80, -1, kReportMask, 1, 80, 1},                               // a width given
        {"Size", 2, -1, -1, kReportMask, 2, list.GetStringWidth("Size") + 15, 2},
        {"Late", 9, -1, 7, kReportMask, 3, list.GetStringWidth("Late") + 15, 7},  // past the end appends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.AddColumn(c.text, c.column, c.width, c.subItem, c.mask, LVCFMT_LEFT), c.expectedIndex)
            << c.text;
        EXPECT_EQ(list.GetColumnWidth(c.expectedIndex), c.expectedWidth) << c.text;
        // sizeof gives 16 as cchTextMax, which is room for each of the short headings plus the
        // terminator.
        char heading[16] = {};
        LVCOLUMN info;
        info.mask = LVCF_SUBITEM | LVCF_TEXT;
        info.pszText = heading;
        info.cchTextMax = sizeof heading;
        ASSERT_TRUE(list.GetColumn(c.expectedIndex, &info));
        EXPECT_EQ(info.iSubItem, c.expectedSubItem) << c.text;
        EXPECT_STREQ(heading, c.text);
    }
    EXPECT_EQ(list.GetColumnCount(), 4);
    // A negative column index is refused with -1, and no column is added, so the count stays 4.
    EXPECT_EQ(list.AddColumn("Bad", -1), -1);
}

TEST_F(ListCtrlExTest, AddItemInsertsRowsAndSetsColumnTexts) {
    list.AddColumn("Name", 0);
    list.AddColumn("Value", 1);
    AddRows(5);
    // Column 0 with a row index equal to the row count inserts a new row and returns its index.
    EXPECT_EQ(list.AddItem(5, 0, "fifth", -1, static_cast<UINT>(-1), -1), 5);
    // A nonzero column writes the sub-item text of the existing row 5. Here AddItem returns 1
    // rather than a row index.
    EXPECT_EQ(list.AddItem(5, 1, "second column", -1, static_cast<UINT>(-1), -1), 1);
    EXPECT_EQ(list.GetItemText(5, 0), "fifth");
    EXPECT_EQ(list.GetItemText(5, 1), "second column");
    EXPECT_EQ(list.AddItem(2, 0, "middle", 4, 0, 1234), 2);
    EXPECT_EQ(list.GetItemData(2), 1234u);
    EXPECT_EQ(list.GetItemText(6, 1), "second column");  // moved down with its row
    // A row index past the end appends, and the returned index 7 equals the row count before the
    // call.
    EXPECT_EQ(list.AddItem(99, 0, "appended"), 7);
    EXPECT_EQ(list.AddItem(0, 5, "no such column"), 0);
    EXPECT_EQ(list.AddItem(99, 1, "no such row"), 0);
    EXPECT_EQ(list.GetItemCount(), 8);
    EXPECT_EQ(Texts(list, 0), "row0,row1,middle,row2,row3,row4,fifth,appended");
}

TEST_F(ListCtrlExTest, CheckBoxes) {
    AddRows(3);
    EXPECT_EQ(list.GetCheck(0), -1);  // no check boxes
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.GetCheck(0), 0);
    // Rows added after the check-box style is on start unchecked, as the earlier rows do.
    list.AddItem(3, 0, "added later");
    EXPECT_EQ(list.GetCheck(3), 0);
    EXPECT_TRUE(list.SetCheck(1));
    EXPECT_EQ(list.GetCheck(1), 1);
    EXPECT_TRUE(list.SetCheck(1, false));
    EXPECT_EQ(list.GetCheck(1), 0);
    // An out-of-range row reads as -1, the same answer given when the list has no check boxes.
    EXPECT_EQ(list.GetCheck(42), -1);
    list.SetExtendedStyle(list.GetExtendedStyle() & ~LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.GetCheck(1), -1);
}

// GetNextSelectedItem returns the current row and advances pos, and a null pos ends the walk. The
// rows come back in ascending order whatever order they were selected in.
std::vector<int> Selected(const CListCtrlEx& list) {
    std::vector<int> rows;
    POSITION pos = list.GetFirstSelectedItemPosition();
    while (pos != nullptr)
        rows.push_back(list.GetNextSelectedItem(pos));
    return rows;
}

TEST_F(ListCtrlExTest, SelectionIteration) {
    AddRows(6);
    EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);
    for (int row : {4, 1, 3})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    list.SetItemState(3, 0, LVIS_SELECTED);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 4}));
    // Row -1 applies the state change to every row, so this clears the whole selection.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_TRUE(Selected(list).empty());

    // A single-selection list keeps one row; "selected and not focused" as asked.
    list.ModifyStyle(0, LVS_SINGLESEL);
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The mask covers the focused bit but the state does not set it, so row 5 ends selected and
    // unfocused. Under LVS_SINGLESEL, row 2 loses its selection but keeps the focus.
    list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(Selected(list), (std::vector<int>{5}));
    EXPECT_EQ(list.GetItemState(5, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
}

TEST_F(ListCtrlExTest, StateChangesAreNotified) {
    AddRows(3);
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    std::vector<std::string> seen;
    QObject::connect(&list, &CListCtrl::ItemChanged, [&seen](NMLISTVIEW* info, LRESULT*) {
        char line[64];
        // Each entry records the row, the old state and the new state in hex. A mismatch therefore
        // shows exactly which state bits a call changed.
        std::snprintf(line, sizeof line, "%d:%x->%x", info->iItem, info->uOldState, info->uNewState);
        seen.push_back(line);
        EXPECT_EQ(info->hdr.code, LVN_ITEMCHANGED);
    });
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetCheck(2);
    list.DeleteItem(1);  // removing a selected row is no state change
    EXPECT_EQ(seen, (std::vector<std::string>{"1:1000->1002", "2:1000->2000"}));
}

// Many rows out at once leave the list as deleting them one by one does: the same
// rows and texts, the same selection, and no state-change notification.
TEST_F(ListCtrlExTest, DeletingASetOfRowsIsDeletingEachOfThem) {
    // A second list with the same style, filled the same way, that deletes row by row for
    // comparison.
    CListCtrlEx oneByOne;
    oneByOne.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    // Both lists are filled through the base-class pointer, so they start with identical rows and
    // the selection {2, 4, 8}.
    for (CListCtrl* each : {static_cast<CListCtrl*>(&list), static_cast<CListCtrl*>(&oneByOne)}) {
        for (int row = 0; row < 10; ++row)
            each->InsertItem(row, ("row" + std::to_string(row)).c_str());
        each->SetSelectedRows({2, 4, 8});
    }
    int notified = 0;
    QObject::connect(&list, &CListCtrl::ItemChanged, [&notified](NMLISTVIEW*, LRESULT*) { ++notified; });
    // Duplicates (2 twice) and out-of-range rows (99, -1) are skipped. The count 6 covers only the
    // distinct valid rows 1, 2, 5, 6, 7 and 9.
    EXPECT_EQ(list.DeleteItems({5, 1, 2, 99, -1, 2, 7, 6, 9}), 6);
    // Deleting from the highest row down keeps the indices of the rows still to be deleted valid.
    for (int row : {9, 7, 6, 5, 2, 1})
        oneByOne.DeleteItem(row);
    EXPECT_EQ(Texts(list, 0), "row0,row3,row4,row8");
    EXPECT_EQ(Texts(list, 0), Texts(oneByOne, 0));
    // Row 2 was deleted while selected. row4 and row8 stay selected and renumber to 2 and 3 once
    // the rows below them have gone.
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.GetSelectedRows(), oneByOne.GetSelectedRows());
    EXPECT_EQ(notified, 0);
    // An empty set deletes nothing and returns 0.
    EXPECT_EQ(list.DeleteItems({}), 0);
    EXPECT_EQ(list.DeleteItems({0, 1, 2, 3}), 4);
    EXPECT_EQ(list.GetItemCount(), 0);
}

// The whole selection at once: read in row order, replaced in one step with a
// notification for each row that changed and none for the others.
TEST_F(ListCtrlExTest, TheSelectionIsReadAndReplacedAsAWhole) {
    AddRows(8);
    for (int row : {6, 1, 2})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{1, 2, 6}));
    std::vector<std::string> seen;
    QObject::connect(&list, &CListCtrl::ItemChanged, [&seen](NMLISTVIEW* info, LRESULT*) {
        char line[64];
        std::snprintf(line, sizeof line, "%d:%x->%x", info->iItem, info->uOldState, info->uNewState);
        seen.push_back(line);
    });
    // Out-of-range rows and the duplicate 3 are ignored. Row 2 stays selected without a
    // notification, rows 1 and 6 are deselected first, and then rows 3 and 7 are selected.
    list.SetSelectedRows({7, 2, 3, 99, -1, 3});
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{2, 3, 7}));
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 7}));
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:2->0", "6:2->0", "3:0->2", "7:0->2"}));
    seen.clear();
    // The same set in another order changes no row, so no notification is sent.
    list.SetSelectedRows({3, 7, 2});
    EXPECT_TRUE(seen.empty());
    list.SetSelectedRows({});
    EXPECT_TRUE(list.GetSelectedRows().empty());
    // Clearing the selection notifies once for each of the three selected rows, 2, 3 and 7.
    EXPECT_EQ(seen.size(), 3u);
}

// Thousands of separate selected rows: set, read, counted, and all selected or
// none, without a comparison of every pair of selection pieces (seconds each).
// Its speed is shown by item_dialogs_bench (Mark on 10,000 scattered rows).
TEST_F(ListCtrlExTest, ALargeScatteredSelectionIsSetAndReadWhole) {
    AddRows(20000);
    std::vector<int> everySecond;
    for (int row = 0; row < 20000; row += 2)
        everySecond.push_back(row);
    int changes = 0;
    QObject::connect(&list, &CListCtrl::ItemChanged, [&changes](NMLISTVIEW*, LRESULT*) { ++changes; });
    // The notification count adds up across four steps of 10,000 each. This call selects the
    // 10,000 even rows, selecting all (row -1) adds the 10,000 odd rows, going back to every
    // second row deselects the odd ones, and the final clear deselects the even ones.
    list.SetSelectedRows(everySecond);
    EXPECT_EQ(list.GetSelectedRows(), everySecond);
    EXPECT_EQ(list.GetSelectedCount(), 10000u);
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 20000u);
    list.SetSelectedRows(everySecond);
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(changes, 4 * 10000);
}

TEST_F(ListCtrlExTest, SortedListsPlaceRowsByText) {
    // With LVS_SORTASCENDING the insert index 0 is not kept; each row is placed by its text.
    list.ModifyStyle(0, LVS_SORTASCENDING);
    for (const char* text : {"pear", "Apple", "fig", "banana"})
        list.InsertItem(0, text);
    EXPECT_EQ(Texts(list, 0), "Apple,banana,fig,pear");
}

TEST_F(ListCtrlExTest, ColumnsCarryTheirTextsAndOrder) {
    list.AddColumn("A", 0);
    list.AddColumn("C", 1);
    list.AddItem(0, 0, "a0");
    list.AddItem(0, 1, "c0");
    list.AddColumn("B", 1);  // between: the texts of C move along
    // The inserted column's cell starts empty, and "c0" has moved to index 2.
    EXPECT_EQ(list.GetItemText(0, 1), "");
    EXPECT_EQ(list.GetItemText(0, 2), "c0");
    // Deleting column B shifts C's texts back to index 1.
    list.DeleteColumn(1);
    EXPECT_EQ(list.GetItemText(0, 1), "c0");

    const int order[] = {1, 0};
    ASSERT_TRUE(list.SetColumnOrderArray(2, order));
    int back[2] = {-1, -1};
    ASSERT_TRUE(list.GetColumnOrderArray(back));
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);
    // A display order that names a column twice is refused, and so is a count that differs from
    // the two columns.
    const int duplicate[] = {0, 0};
    EXPECT_FALSE(list.SetColumnOrderArray(2, duplicate));
    EXPECT_FALSE(list.SetColumnOrderArray(3, order));
}

TEST_F(ListCtrlExTest, OwnerDataAsksForTextsAndCutsThemToTheBuffer) {
    list.AddColumn("IID", 0);
    list.AddColumn("Item Name", 1, 200);
    AddRows(2);
    list.ModifyStyle(0, LVS_OWNERDATA);  // drops the rows, keeps the columns
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetColumnWidth(1), 200);
    int asked = 0;
    // Texts are filled only when LVIF_TEXT is asked for. Sub-item 0 gets the row number, and other
    // sub-items get 1000 x's, which snprintf cuts to cchTextMax - 1 characters.
    QObject::connect(&list, &CListCtrl::GetDispInfo, [&asked](NMLVDISPINFO* info, LRESULT*) {
        ++asked;
        if ((info->item.mask & LVIF_TEXT) == 0)
            return;
        if (info->item.iSubItem == 0)
            std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%d", info->item.iItem);
        else
            std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s",
                          std::string(1000, 'x').c_str());
    });
    list.SetItemCount(100000);
    EXPECT_EQ(list.GetItemCount(), 100000);
    EXPECT_EQ(list.GetItemText(76543, 0), "76543");
    // 259 characters back means the list passed a buffer of 260 characters, since snprintf leaves
    // room for the terminator.
    EXPECT_EQ(list.GetItemText(5, 1).size(), 259u);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(list.InsertItem(3, "ignored"), 3);  // one more row, text still asked for
    EXPECT_EQ(list.GetItemCount(), 100001);
    // SetItemCountEx shrinks the virtual row count from 100,001 to 10.
    EXPECT_TRUE(list.SetItemCountEx(10));
    EXPECT_EQ(list.GetItemCount(), 10);
    list.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Selected(list), (std::vector<int>{7}));
    // An owner-data list without the check-box style reads every check as -1.
    EXPECT_EQ(list.GetCheck(7), -1);
}

TEST_F(ListCtrlExTest, ViewsShareRowsAndSelection) {
    AddRows(4);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // SetViewStyle returns the previous view, so each switch can be checked against the one before
    // it.
    EXPECT_EQ(list.SetViewStyle(LVS_LIST), LVS_REPORT);
    EXPECT_EQ(list.GetViewStyle(), LVS_LIST);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    list.AddItem(4, 0, "in list view");
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.SetViewStyle(LVS_ICON), LVS_LIST);
    EXPECT_EQ(list.SetViewStyle(LVS_REPORT), LVS_ICON);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    EXPECT_EQ(list.GetItemText(4, 0), "in list view");
    EXPECT_EQ(list.GetStyle() & ~LVS_TYPEMASK, 0u);  // the other style bits stay
}

TEST_F(ListCtrlExTest, TheListViewsGiveEveryNameItsWholeWidthWhateverWasAddedLast) {
    const char* const names[] = {"Lavender Flower 30C 5 drops", "Zinc", "Arnica Montana 200C"};
    for (DWORD view : {static_cast<DWORD>(LVS_LIST), static_cast<DWORD>(LVS_SMALLICON)}) {
        SCOPED_TRACE(view);
        CListCtrlEx tray;
        tray.ModifyStyle(LVS_TYPEMASK, view);
        // The tray is narrower than the longest name, so the view has to size every item's box
        // from the names themselves.
        tray.resize(235, 200);
        tray.show();
        for (const char* name : names)
            tray.InsertItem(tray.GetItemCount(), name);
        // Lets the posted layout events run before the item rectangles are measured.
        ASSERT_TRUE(tovtest::PassPostedEvents());
        for (int row = 0; row < tray.GetItemCount(); ++row) {
            RECT rect;
            ASSERT_TRUE(tray.GetItemRect(row, &rect, LVIR_BOUNDS)) << row;
            // Every item's box is at least as wide as its own text, not only the last item
            // inserted.
            EXPECT_GE(rect.right - rect.left, tray.GetStringWidth(names[row])) << names[row];
        }
    }
}

TEST_F(ListCtrlExTest, GeometryHitTestAndClicks) {
    list.AddColumn("Name", 0, 100);
    list.AddColumn("Value", 1, 120);
    AddRows(10);
    list.AddItem(3, 1, "v3");
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(tovtest::PassPostedEvents());

    // The -7 sentinel shows that a failing GetSubItemRect leaves the rectangle untouched.
    RECT untouched{-7, -7, -7, -7};
    RECT rect = untouched;
    EXPECT_FALSE(list.GetSubItemRect(99, 1, LVIR_BOUNDS, rect));
    EXPECT_EQ(rect.left, -7);
    ASSERT_TRUE(list.GetSubItemRect(3, 1, LVIR_BOUNDS, rect));
    EXPECT_EQ(rect.right - rect.left, 120);
    RECT row;
    ASSERT_TRUE(list.GetSubItemRect(3, 0, LVIR_BOUNDS, row));  // sub-item 0: the whole row
    // For sub-item 0 the width is the sum of the two columns, 100 + 120 = 220.
    EXPECT_EQ(row.right - row.left, 220);
    EXPECT_GT(row.top, 0);  // below the header

    LVHITTESTINFO hit;
    hit.pt.x = (rect.left + rect.right) / 2;
    hit.pt.y = (rect.top + rect.bottom) / 2;
    EXPECT_EQ(list.SubItemHitTest(&hit), 3);
    EXPECT_EQ(hit.iSubItem, 1);
    // x = 290 lies past the 220 pixels of columns, so the hit test finds no row and reports
    // LVHT_NOWHERE.
    hit.pt.x = 290;
    hit.pt.y = (rect.top + rect.bottom) / 2;
    EXPECT_EQ(list.SubItemHitTest(&hit), -1);
    EXPECT_EQ(hit.flags, LVHT_NOWHERE);

    int clicked = -2;
    QObject::connect(&list, &CListCtrl::Click, [&clicked](NMITEMACTIVATE* info, LRESULT*) { clicked = info->iItem; });
    // The mouse events go to the viewport of the QTreeView inside the list, because that is the
    // widget that receives clicks.
    auto* view = list.findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    QWidget* viewport = view->viewport();
    // Client coordinates start inside the view's frame.
    const QPoint inList = QPoint(50, (rect.top + rect.bottom) / 2) + view->contentsRect().topLeft();
    // Converts the list's client point to viewport coordinates for the synthetic events.
    const QPoint inViewport = viewport->mapFrom(&list, inList);
    // Both a press and a release are sent; together they raise Click, select row 3 and set the
    // selection mark.
    QMouseEvent press(QEvent::MouseButtonPress, inViewport, viewport->mapToGlobal(inViewport), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inViewport, viewport->mapToGlobal(inViewport), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
    EXPECT_EQ(clicked, 3);
    EXPECT_EQ(list.GetSelectionMark(), 3);
    EXPECT_EQ(Selected(list), (std::vector<int>{3}));
}

TEST_F(ListCtrlExTest, WindowStateOfTheNewerFeatures) {
    // Each setter returns the previous value: -1 for no hot item, HOVER_DEFAULT for the hover
    // time, and -1 for the selection mark.
    EXPECT_EQ(list.SetHotItem(4), -1);
    EXPECT_EQ(list.GetHotItem(), 4);
    EXPECT_EQ(list.SetHoverTime(250), HOVER_DEFAULT);
    EXPECT_EQ(list.GetHoverTime(), 250u);
    EXPECT_EQ(list.SetSelectionMark(2), -1);
    const QCursor hand(Qt::PointingHandCursor);
    EXPECT_EQ(list.SetHotCursor(&hand), nullptr);
    EXPECT_EQ(list.GetHotCursor(), &hand);
    list.SetHotCursor(nullptr);

    RECT areas[2] = {{0, 0, 100, 100}, {100, 0, 200, 100}};
    EXPECT_TRUE(list.SetWorkAreas(2, areas));
    EXPECT_EQ(list.GetNumberOfWorkAreas(), 2u);
    RECT back[2];
    EXPECT_TRUE(list.GetWorkAreas(2, back));
    EXPECT_EQ(back[1].left, 100);
    std::vector<RECT> tooMany(LV_MAX_WORKAREAS + 1);
    // One work area more than LV_MAX_WORKAREAS is refused.
    EXPECT_FALSE(list.SetWorkAreas(static_cast<int>(tooMany.size()), tooMany.data()));

    const QSize first = list.SetIconSpacing(90, 80);
    EXPECT_EQ(list.SetIconSpacing(-1, -1), QSize(90, 80));
    EXPECT_EQ(list.SetIconSpacing(10, 10), first);

    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    // Sets a bitmap as the background with x and y offset percents of 50 and 100.
    EXPECT_TRUE(list.SetBkImage(&picture, false, 50, 100));
    char url[32] = "unchanged";
    LVBKIMAGE image;
    image.pszImage = url;
    image.cchImageMax = sizeof url;
    ASSERT_TRUE(list.GetBkImage(&image));
    // A bitmap source reports LVBKIF_SOURCE_HBITMAP, hands back the pixmap's own address and
    // empties the caller's path buffer.
    EXPECT_EQ(image.ulFlags, LVBKIF_SOURCE_HBITMAP);
    EXPECT_EQ(image.hbm, &picture);
    EXPECT_EQ(image.xOffsetPercent, 50);
    EXPECT_STREQ(url, "");
    // A file source that cannot be loaded makes SetBkImage return false.
    EXPECT_FALSE(list.SetBkImage("/nonexistent/picture.png", true, 0, 0));

    list.AddColumn("Name", 0, 50);
    AddRows(4);
    // The estimate for four rows is at least the 50-pixel column wide and at least 10 pixels a row
    // tall.
    const QSize approx = list.ApproximateViewRect(-1, -1, 4);
    EXPECT_GE(approx.width(), 50);
    EXPECT_GE(approx.height(), 4 * 10);
}

}  // namespace
