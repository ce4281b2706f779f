// CItemInfoListCtrl: the list of every item of the item database by name, with the
// alternate name beside it, that the item information form shows. Rows keep the
// item's identifier and find the item by it, so a row never reaches an item of a
// database that was closed since.
//
// Contract:
//  - InitList fills one row per item of the item display model's item list, in list
//    order, and observes the model: 0x2056 (a new item) appends its row, 0x2057 (a
//    new database or an import) fills the list again. Each change of the rows ends
//    with RowsChanged.
//  - SortByName sorts the model's item list by name, ascending unless the last sort
//    was ascending, and fills again.
//  - FindRowStartingWith: the first row, from the top, whose name begins with the
//    text without regard to letter case; -1 for none (and for an empty text).
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "widgets/ListCtrlEx.h"

#include <string>

class CItem;
class CItemDisplayModel;

class CItemInfoListCtrl : public CListCtrlEx, public MvcDefObserver {
    Q_OBJECT
public:
    explicit CItemInfoListCtrl(QWidget* parent = nullptr);
    ~CItemInfoListCtrl() override;

    void InitList(CItemDisplayModel* items);
    void FillRows();
    void SortByName();
    int FindRowStartingWith(const std::string& text) const;
    // The row's item, looked up by its identifier; null when there is none.
    CItem* GetRowItem(int row) const;
    long GetRowItemId(int row) const;
    CItemDisplayModel* GetItems() const { return m_pItems; }
    bool IsSortedAscending() const { return m_nSortDirection > 0; }

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnModelDestroyed(MvcModel* model) override;

signals:
    // `refilled`: every row was made anew (rather than one appended).
    void RowsChanged(bool refilled);

private:
    void AppendRow(const CItem& item);
    void SizeColumns();

    CItemDisplayModel* m_pItems = nullptr;
    bool m_bUseItemList = true;
    int m_nRows = 0;
    int m_nSortDirection = 0;   // 1 ascending, -1 descending, 0 not sorted yet
};

// Plays the item's audio file asynchronously; a missing file plays nothing.
void PlayItemAudio(const std::string& path);
