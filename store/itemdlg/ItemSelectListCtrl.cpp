#include "store/itemdlg/ItemSelectListCtrl.h"

#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"
#include "store/item/ItemDatabase.h"

#include <functional>
#include <vector>

CItemSelectListCtrl::CItemSelectListCtrl(QWidget* parent) : CListCtrlEx(parent) {
    ModifyStyle(LVS_SINGLESEL, LVS_SHOWSELALWAYS);
    connect(this, &CListCtrl::Click, this, [this](NMITEMACTIVATE*, LRESULT*) { emit CountsChanged(); });
    // The key reaches the list after this notification: the counts follow once it has.
    connect(this, &CListCtrl::KeyDown, this, [this](NMLVKEYDOWN*, LRESULT*) {
        QMetaObject::invokeMethod(this, [this] { emit CountsChanged(); }, Qt::QueuedConnection);
    });
}

CItemSelectListCtrl::~CItemSelectListCtrl() = default;

void CItemSelectListCtrl::LoadItems(CItemDatabase* db) {
    m_pDatabase = db;
    if (db == nullptr || !db->IsOpen())
        return;
    DeleteAllItems();
    SetRedraw(false);
    int row = 0;
    for (POSITION pos = db->m_ItemList.GetHeadPosition(); pos != nullptr;) {
        const CItem* item = db->m_ItemList.GetNext(pos);
        if (item == nullptr)
            continue;
        LVITEM entry;
        entry.mask = LVIF_TEXT | LVIF_PARAM;
        entry.iItem = row++;
        entry.pszText = const_cast<char*>(item->m_ItemName.c_str());   // only read
        entry.lParam = static_cast<LPARAM>(item->m_IID);
        InsertItem(&entry);
    }
    SetRedraw(true);
    Changed();
}

// Out of range the row's item data reads as 0, which is an item's IID until it is
// stored.
CItem* CItemSelectListCtrl::ItemAt(int row) const {
    if (m_pDatabase == nullptr || row < 0 || row >= GetItemCount())
        return nullptr;
    return m_pDatabase->FindItem(static_cast<long>(GetItemData(row)));
}

void CItemSelectListCtrl::SetAllMarked(bool marked) {
    for (int row = 0; row < GetItemCount(); ++row)
        if (CItem* item = ItemAt(row))
            item->m_bMarked = marked;
}

void CItemSelectListCtrl::SelectAll() {
    CWaitCursor wait;
    SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    SetAllMarked(false);
    Changed();
}

void CItemSelectListCtrl::SelectNone() {
    CWaitCursor wait;
    SetItemState(-1, 0, LVIS_SELECTED);
    SetAllMarked(false);
    Changed();
}

// The selection is read and replaced as a whole: a list of thousands of separate
// selected rows is slow to change row by row. The selection (ascending) is walked
// beside the rows, so each row is taken at most once.
void CItemSelectListCtrl::Select(const std::function<bool(bool, CItem*)>& take) {
    const std::vector<int> selected = GetSelectedRows();
    std::vector<int> rows;
    auto next = selected.begin();
    for (int row = 0; row < GetItemCount(); ++row) {
        const bool wasSelected = next != selected.end() && *next == row;
        if (wasSelected)
            ++next;
        if (take(wasSelected, ItemAt(row)))
            rows.push_back(row);
    }
    SetSelectedRows(rows);
    Changed();
}

void CItemSelectListCtrl::InvertSelection() {
    CWaitCursor wait;
    Select([](bool wasSelected, CItem* item) {
        if (item != nullptr)
            item->m_bMarked = !wasSelected;
        return !wasSelected;
    });
}

void CItemSelectListCtrl::SelectMarked() {
    Select([](bool wasSelected, const CItem* item) { return wasSelected || (item != nullptr && item->m_bMarked); });
}

void CItemSelectListCtrl::SelectUnmarked() {
    Select([](bool, const CItem* item) { return item == nullptr || !item->m_bMarked; });
}

std::string CItemSelectListCtrl::CountText(int unlisted) const {
    return StrFormat("Total items: %d Selected items: %d", GetItemCount() + unlisted,
                     static_cast<int>(GetSelectedCount()));
}

void CItemSelectListCtrl::Changed() {
    update();
    emit CountsChanged();
}
