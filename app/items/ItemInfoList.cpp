/*
 * Shows the display model's item list as a report of name and alternate name, and each row's data
 * holds the item's id. InitList attaches the control as an observer and builds the columns.
 * FillRows rebuilds the rows from m_ItemList; model notifications either append one item or
 * refill. SortByName reorders the model's own list and refills, so the rows follow it.
 */
#include "app/items/ItemInfoList.h"

#include "app/items/ItemDisplayModel.h"
#include "platform/base/StableSort.h"
#include "platform/data/TextFold.h"
#include "platform/media/SndPlaySound.h"
#include "platform/ui/Feedback.h"

#include <QHeaderView>

#include <algorithm>
#include <vector>

namespace {

// A LIKE pattern matching every text that begins with `prefix`.
std::string PrefixPattern(const std::string& prefix) {
    // Backslash-escapes the LIKE wildcards and the escape character so the prefix matches
    // literally: 50%_a becomes 50\%\_a%.
    std::string pattern;
    pattern.reserve(prefix.size() + 2);
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

}  // namespace

void PlayItemAudio(const std::string& path) {
    // An empty path plays nothing. SND_ASYNC returns at once, and SND_NODEFAULT stops the default
    // sound from playing in its place.
    if (!path.empty())
        sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT);
}

CItemInfoListCtrl::CItemInfoListCtrl(QWidget* parent) : CListCtrlEx(parent) {
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS);
    connect(GetHeaderCtrl(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 0)
            SortByName();
    });
}

CItemInfoListCtrl::~CItemInfoListCtrl() {
    // The pointer is null once OnModelDestroyed has run, so a model that is already gone is never
    // detached from.
    if (m_pItems)
        m_pItems->DetachObserver(this);
}

void CItemInfoListCtrl::OnModelDestroyed(MvcModel* model) {
    if (model == static_cast<MvcModel*>(m_pItems))
        m_pItems = nullptr;
}

void CItemInfoListCtrl::InitList(CItemDisplayModel* items) {
    // Attaching only on a change keeps repeated InitList calls from registering twice, and
    // clearing the columns keeps them from being duplicated.
    if (m_pItems != items) {
        if (m_pItems)
            m_pItems->DetachObserver(this);
        m_pItems = items;
        if (m_pItems)
            m_pItems->AttachObserver(this);
    }
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    while (GetColumnCount() > 0)
        DeleteColumn(0);
    InsertColumn(0, "Item Name");
    InsertColumn(1, "Alternate Name");
    FillRows();
}

void CItemInfoListCtrl::AppendRow(const CItem& item) {
    // Rows go in at m_nRows, which is the end, and the rest of the control treats m_nRows as the
    // row count.
    const int row = InsertItem(m_nRows, item.m_ItemName.c_str());
    SetItemText(row, 1, item.m_AlternateName.c_str());
    SetItemData(row, static_cast<DWORD_PTR>(item.GetId()));
    ++m_nRows;
}

void CItemInfoListCtrl::FillRows() {
    SetRedraw(false);
    DeleteAllItems();
    m_nRows = 0;
    if (m_pItems && m_bUseItemList) {
        const CItemList& list = m_pItems->m_ItemList;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            if (const CItem* item = list.GetNext(pos))
                AppendRow(*item);
    }
    SizeColumns();
    SetRedraw(true);
    emit RowsChanged(true);
}

void CItemInfoListCtrl::SizeColumns() {
    // With no rows, sizing to the content would leave no width, so the header's width is used
    // instead.
    SetColumnWidth(0, m_nRows > 0 ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

void CItemInfoListCtrl::SortByName() {
    if (m_pItems == nullptr)
        return;
    CWaitCursor wait;
    // The direction toggles on each call. A value of 0 or -1 sorts ascending and stores 1; a value
    // of 1 sorts descending and stores -1.
    const bool ascending = m_nSortDirection <= 0;
    m_nSortDirection = ascending ? 1 : -1;
    // The items move between the list's nodes as its own sort moves them, but in
    // n log n steps: a list of thousands in the other order would take the
    // insertion sort billions.
    CItemList& list = m_pItems->m_ItemList;
    std::vector<CItem*> items;
    items.reserve(static_cast<std::size_t>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        items.push_back(list.GetNext(pos));
    const auto compare = ascending ? &CItemList::ItemForward : &CItemList::ItemBackward;
    // Items that compare equal keep their list order, and a comes first when compare(b, a) is
    // positive.
    StableSort(items.begin(), items.end(), [compare](CItem* a, CItem* b) { return compare(b, a) > 0; });
    std::size_t i = 0;
    // Writes the sorted pointers back into the existing nodes from head to tail, so the list keeps
    // its nodes and its count.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; ++i) {
        const POSITION at = pos;
        list.GetNext(pos);
        list.SetAt(at, items[i]);
    }
    FillRows();
}

int CItemInfoListCtrl::FindRowStartingWith(const std::string& text) const {
    if (text.empty())
        return -1;
    const std::string pattern = PrefixPattern(text);
    // Returns the first row in display order whose name matches; empty text finds nothing.
    for (int row = 0; row < m_nRows; ++row)
        if (LikeMatch(pattern, GetItemText(row, 0), U'\\'))
            return row;
    return -1;
}

long CItemInfoListCtrl::GetRowItemId(int row) const {
    // Rows out of range give 0, which GetRowItem treats as no item.
    return row >= 0 && row < m_nRows ? static_cast<long>(GetItemData(row)) : 0;
}

CItem* CItemInfoListCtrl::GetRowItem(int row) const {
    const long iid = GetRowItemId(row);
    return iid != 0 && m_pItems ? m_pItems->FindItem(iid) : nullptr;
}

void CItemInfoListCtrl::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (cmd == nullptr)
        return;
    switch (cmd->GetMessageId()) {
    // A new item adds one row without a refill, signalled with false; a full refill signals true.
    case CAddNewItemCmd::kMessageId:
        if (const CItem* item = static_cast<CAddNewItemCmd*>(cmd)->m_pItem) {
            AppendRow(*item);
            emit RowsChanged(false);
        }
        break;
    case CNewItemDatabaseCmd::kMessageId:
        FillRows();
        break;
    default:
        break;
    }
}
