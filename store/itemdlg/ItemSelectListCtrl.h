// CItemSelectListCtrl: the list in which the user picks items of an item database,
// by hand or by the items' marked flags (set by a search, such as the marking by
// chosen states). One row per item, its name as text and its IID as item data;
// any number of rows can be selected. The dialog chooses the view.
//
// Contract:
//  - LoadItems lists the items of the database's item list in list order, leaving
//    out null entries; with a closed database (or none) the list stays as it was.
//  - A row finds its item again by IID in the database, so a row never reaches an
//    item the database has freed; a row outside the list has no item, whatever
//    the database holds under IID 0 (an item not stored yet).
//  - Select All and Select None clear every listed item's marked flag; Invert
//    Selection sets each one to its row's new selection.
//  - SelectMarked adds the rows of marked items to the selection, each row once;
//    SelectUnmarked selects exactly the rows of items not marked or gone.
//  - CountsChanged comes after each of these, after a click and after a key has
//    reached the list.
#pragma once

#include "widgets/ListCtrlEx.h"

#include <functional>
#include <string>

class CItem;
class CItemDatabase;

class CItemSelectListCtrl : public CListCtrlEx {
    Q_OBJECT
public:
    explicit CItemSelectListCtrl(QWidget* parent = nullptr);
    ~CItemSelectListCtrl() override;

    // Binds the list to `db` (null: none) and lists its items when it is open.
    void LoadItems(CItemDatabase* db);
    // The item of a row; null when the row is out of range or the item gone.
    CItem* ItemAt(int row) const;

    void SelectAll();
    void SelectNone();
    void InvertSelection();
    void SelectMarked();
    void SelectUnmarked();

    // "Total items: <rows + unlisted> Selected items: <selected rows>"; `unlisted`
    // counts items of the database that no row stands for.
    std::string CountText(int unlisted = 0) const;

signals:
    void CountsChanged();

private:
    // Selects exactly the rows for which take(row was selected, row's item) holds.
    void Select(const std::function<bool(bool, CItem*)>& take);
    void SetAllMarked(bool marked);
    void Changed();

    CItemDatabase* m_pDatabase = nullptr;
};
