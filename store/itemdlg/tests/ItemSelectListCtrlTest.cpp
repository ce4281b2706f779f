// The item selection list: which entries of the item list become rows, the item of
// a row, and the marked items joining the selection.
#include "store/itemdlg/ItemSelectListCtrl.h"

#include "platform/base/Strings.h"
#include "store/item/ItemDatabase.h"
#include "store/item/tests/ItemTestSupport.h"

#include <functional>
#include <set>
#include <string>

namespace {

class ItemSelectListCtrlTest : public itemtest::ItemStoreTest {};

// The set gives the IIDs in ascending order, so {3, 1, 2} joins as "1,2,3"; an empty set gives an
// empty string, which is why the expected texts read "selected ;".
std::string Join(const std::set<long>& iids) {
    std::string text;
    for (long iid : iids)
        text += StrFormat(text.empty() ? "%ld" : ",%ld", iid);
    return text;
}

// The IIDs of the rows' items and of the selected rows' items, the items of the
// rows just outside the list, and the counts.
std::string Describe(const CItemSelectListCtrl& list) {
    // Sets fold repeated IIDs into one entry and sort them; a row whose ItemAt is null counts as
    // IID -1, so a null entry given a row would show up as "-1".
    std::set<long> rows;
    std::set<long> selected;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CItem* item = list.ItemAt(row);
        const long iid = item != nullptr ? item->m_IID : -1;
        rows.insert(iid);
        if (list.GetItemState(row, LVIS_SELECTED) != 0)
            selected.insert(iid);
    }
    // Asks ItemAt for row -1 and for the row one past the last, and prints the item's name or
    // "none", so an item wrongly returned outside the list is named.
    const auto outside = [&list](int row) {
        const CItem* item = list.ItemAt(row);
        return item != nullptr ? item->m_ItemName : std::string("none");
    };
    return "rows " + Join(rows) + "; selected " + Join(selected) + "; outside " + outside(-1) + "/" +
           outside(list.GetItemCount()) + "; " + list.CountText();
}

// Each case opens its own database and builds its own list, so changes made in one case do not
// reach the next.
TEST_F(ItemSelectListCtrlTest, RowsItemsAndTheMarkedItemsJoiningTheSelection) {
    struct Case {
        const char* what;
        std::function<void(CItemDatabase&)> arrange;   // before the list is loaded
        std::function<void(CItemDatabase&, CItemSelectListCtrl&)> act;
        std::string expected;
    };
    // The generic lambda takes any arguments, so the one `nothing` fills both the arrange slot and
    // the act slot.
    const auto nothing = [](auto&...) {};
    const Case cases[] = {
        {"a null entry of the item list gets no row",
         [](CItemDatabase& db) { db.m_ItemList.InsertAfter(db.m_ItemList.GetHeadPosition(), nullptr); }, nothing,
         "rows 1,2,3; selected ; outside none/none; Total items: 3 Selected items: 0"},
        {"a row outside the list has no item, not even the item not stored yet (IID 0)",
         [](CItemDatabase& db) {
             // AddNewItem puts the item only into the item map; the case expects no row at -1 or
             // past the end to return it.
             CItem unsaved;
             unsaved.m_ItemName = "unsaved";
             ASSERT_EQ(db.m_ItemMap.AddNewItem(unsaved), S_OK);
         },
         nothing, "rows 1,2,3; selected ; outside none/none; Total items: 3 Selected items: 0"},
        {"marked items join the selection, a selected one once",
         nothing,
         [](CItemDatabase& db, CItemSelectListCtrl& list) {
             // Row 1's item is selected before the marks are set, so the expected count of 2
             // (items 1 and 3) shows that SelectMarked does not count item 1 twice.
             for (int row = 0; row < list.GetItemCount(); ++row)
                 if (list.GetItemData(row) == 1)
                     list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
             db.FindItem(1)->m_bMarked = true;
             db.FindItem(3)->m_bMarked = true;
             list.SelectMarked();
         },
         "rows 1,2,3; selected 1,3; outside none/none; Total items: 3 Selected items: 2"},
    };
    // The three items are made once; every case then opens a new CItemDatabase over them.
    MakeItems(3);
    for (const Case& c : cases) {
        CItemDatabase db;
        ASSERT_EQ(OpenQuietly(db), S_OK);
        c.arrange(db);
        CItemSelectListCtrl list;
        // Loading comes after arrange, so the null entry and the unsaved item are already in the
        // database when the rows are built.
        list.LoadItems(&db);
        c.act(db, list);
        EXPECT_EQ(Describe(list), c.expected) << c.what;
    }
}

}  // namespace
