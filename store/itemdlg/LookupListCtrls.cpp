/*
 * Implements the lookup dialog's four list controls over one item database. The attribute and
 * state lists read their rows and run a count query for each row. The step list pairs each row
 * with a database search condition under a shared key. The item list is a virtual list whose rows
 * live in m_RowMap and whose texts are supplied on demand by OnGetDispInfo. Each control keeps its
 * own m_nColumns and m_nItems, reset by EraseList; a null database leaves a list with headings
 * only. Every load opens a fresh session, and a failure is shown and ends the load, keeping the
 * rows already added.
 */
#include "store/itemdlg/LookupListCtrls.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemRecords.h"
#include "store/itemdlg/ItemNameRecord.h"
#include "store/itemdlg/RemedyViewDlg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kCharsSql = "SELECT * FROM tblCHAR ORDER BY CharName COLLATE NOCASEU;";
// The "?" markers are bound in order from the parameter list that ReadCount or OpenFirstRow
// receives.
constexpr const char* kCharCountSql = "SELECT Count(*) AS NumItems FROM tblDESCR WHERE CID = ?";
constexpr const char* kStatesSql = "SELECT * FROM tblCS WHERE CID = ?";
constexpr const char* kStateCountSql = "SELECT Count(*) AS NumItems FROM tblDESCR WHERE CID = ? AND CSID = ?";

// Fixed width of the numeric ID columns in the attribute and state lists.
constexpr int kIdWidth = 50;
constexpr int kStateNameWidth = 200;
constexpr int kHeadingPadding = 15;

// The link rows a count statement finds; false after the failure was shown.
bool ReadCount(const CSession& session, const char* sql, const std::vector<CDBValue>& params, std::int32_t& count) {
    CCommand command;
    // The count is read from column 1 of the first row. When no row comes back, the count stays 0
    // and the call still succeeds; only a failed open or move shows the error and returns false.
    HRESULT hr = command.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    count = 0;
    if (hr == S_OK)
        command.GetInt32(1, count);
    return true;
}

// A column as wide as its heading plus a margin.
void InsertTitledColumn(CListCtrl& list, int column, const char* heading) {
    // The width is the heading's text width plus 15 pixels of margin.
    list.InsertColumn(column, heading, LVCFMT_LEFT, list.GetStringWidth(heading) + kHeadingPadding);
}

// Copies `text` into the display buffer the control offers, cut to fit.
void CopyDispText(LVITEM& item, const std::string& text) {
    // A null or zero-size buffer gets nothing. Otherwise at most cchTextMax-1 bytes are copied and
    // terminated: "Rosemary" with cchTextMax 5 becomes "Rose".
    if (item.pszText == nullptr || item.cchTextMax <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::memcpy(item.pszText, text.data(), n);
    item.pszText[n] = '\0';
}

// Opens a session on the database and `sql` on it, on its first row: S_OK on a
// row, DB_S_ENDOFROWSET without one, the failure otherwise.
HRESULT OpenFirstRow(const CItemDatabase& db, CSession& session, CCommand& command, const std::string& sql,
                     const std::vector<CDBValue>& params = {}) {
    // Each step runs only if the one before succeeded, so the first failure is what gets returned.
    HRESULT hr = session.Open(db.m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    return hr;
}

}  // namespace

// --- shared -------------------------------------------------------------------------

template <class Base>
CLookupListCtrl<Base>::CLookupListCtrl(QWidget* parent) : Base(parent) {
    // Report view with single selection, and the selection stays visible when the list loses
    // focus.
    this->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
}

template <class Base>
void CLookupListCtrl<Base>::EraseList() {
    this->DeleteAllItems();
    while (this->GetColumnCount() > 0)
        this->DeleteColumn(0);
    m_nColumns = 0;
    m_nItems = 0;
    this->update();
}

template <class Base>
int CLookupListCtrl<Base>::GetSelectedItem() const {
    // The first selected row, or -1 when none is selected.
    return this->GetNextItem(-1, LVNI_SELECTED);
}

template <class Base>
void CLookupListCtrl<Base>::SetLookupStyles() {
    this->SetExtendedStyle(this->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

// The template is defined in this file, so these two bases are the ones it can be used with.
template class CLookupListCtrl<CListCtrl>;
template class CLookupListCtrl<CListCtrlEx>;

// --- attributes ---------------------------------------------------------------------

CCharacterListCtrl::~CCharacterListCtrl() = default;

int CCharacterListCtrl::Initialize(CItemDatabase* db) {
    CWaitCursor wait;
    m_pDatabase = db;
    SetLookupStyles();
    LoadList();
    SelectChar(0);
    // Column 0 is the fixed ID width, columns 1 and 2 fit their headings, and column 3 fits the
    // names.
    SetColumnWidth(0, kIdWidth);
    SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(3, LVSCW_AUTOSIZE);
    return 0;
}

void CCharacterListCtrl::LoadList() {
    EraseList();
    // The headings go in even when there is no database, so the list always has its four columns.
    for (const char* heading : {"ID", "Type", "#Items", "Attribute Name"})
        InsertTitledColumn(*this, m_nColumns++, heading);
    if (m_pDatabase == nullptr)
        return;

    CSession session;
    CCommand command;
    HRESULT hr = OpenFirstRow(*m_pDatabase, session, command, kCharsSql);
    CCharRecord record;
    // The loop stops on the first result that is not S_OK: an end of rows is a success and shows
    // nothing, while a failure is shown below.
    for (; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        // A null CID becomes 0, which is also what the row's data then holds.
        const long cid = record.m_CID.Usable() ? record.m_CID.value : 0;
        std::int32_t count = 0;
        // On a failed count the error has already been shown, so the load stops here keeping
        // earlier rows.
        if (!ReadCount(session, kCharCountSql, {CDBValue::Integer(cid)}, count))
            return;
        const int row = InsertItem(m_nItems, StrFormat("%ld", cid).c_str());
        // The CID goes in the item data; the dialog reads it back on selection.
        SetItemData(row, static_cast<DWORD_PTR>(cid));
        SetItemText(row, 1, record.m_DeltaType.Usable() ? record.m_DeltaType.value.c_str() : "");
        SetItemText(row, 2, StrFormat("%d", count).c_str());
        SetItemText(row, 3, record.m_CharName.Usable() ? record.m_CharName.value.c_str() : "");
        ++m_nItems;
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
}

long CCharacterListCtrl::SelectChar(int row) {
    m_nSelected = row;
    // Selects and focuses the row, scrolls it into view and returns its CID.
    SetItemState(row, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, false);
    return static_cast<long>(GetItemData(row));
}

// --- states -------------------------------------------------------------------------

CStateListCtrl::~CStateListCtrl() = default;

int CStateListCtrl::Initialize(CItemDatabase* db) {
    m_pDatabase = db;
    SetLookupStyles();
    SetItemState(0, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    SetColumnWidths();
    // This flag lets the dialog's handlers act; rows come only from LoadList, called by the dialog
    // with a CID.
    m_bInitialized = true;
    return 0;
}

void CStateListCtrl::SetColumnWidths() {
    SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(2, kIdWidth);
    SetColumnWidth(3, LVSCW_AUTOSIZE);
}

void CStateListCtrl::LoadList(long cid) {
    EraseList();
    for (const char* heading : {"#Items", "*", "ID", "State Name"})
        AddColumn(heading, m_nColumns++);
    if (m_pDatabase == nullptr)
        return;

    CSession session;
    CCommand command;
    HRESULT hr = OpenFirstRow(*m_pDatabase, session, command, kStatesSql, {CDBValue::Integer(cid)});
    CCharStateRecord record;
    for (; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        const long csid = record.m_CSID.Usable() ? record.m_CSID.value : 0;
        std::int32_t count = 0;
        if (!ReadCount(session, kStateCountSql, {CDBValue::Integer(cid), CDBValue::Integer(csid)}, count))
            return;
        const int row = AddItem(m_nItems, 0, StrFormat("%d", count).c_str(), -1, static_cast<UINT>(-1), count);
        // Each load starts with an empty mark column.
        AddItem(row, 1, "");
        AddItem(row, 2, StrFormat("%ld", csid).c_str());
        AddItem(row, 3, record.m_CharStateName.Usable() ? record.m_CharStateName.value.c_str() : "");
        ++m_nItems;
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    // Widths are set again after the rows, so the autosized columns fit their contents.
    SetColumnWidths();
}

void CStateListCtrl::ClearUsed(const std::string& stateName) {
    // Only the first row with that name has its mark removed.
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetItemText(row, 3) == stateName) {
            SetItemText(row, 1, "");
            return;
        }
}

void CStateListCtrl::Reset() {
    for (int row = 0; row < GetItemCount(); ++row)
        SetItemText(row, 1, "");
}

// --- steps --------------------------------------------------------------------------

CStepsListCtrl::~CStepsListCtrl() {
    // When the step list goes, with its dialog, every search condition of the database goes too.
    if (m_pDatabase != nullptr)
        m_pDatabase->ClearAllCond();
}

int CStepsListCtrl::Initialize(CItemDatabase* db) {
    m_pDatabase = db;
    SetLookupStyles();
    // At this point the list has no rows, so no conditions are cleared.
    LoadListItems();
    SetItemState(0, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(1, kStateNameWidth);
    return 0;
}

void CStepsListCtrl::LoadListItems() {
    // Steps that go take their conditions with them.
    if (GetItemCount() > 0 && m_pDatabase != nullptr)
        m_pDatabase->ClearAllCond();
    EraseList();
    for (const char* heading : {"Attribute Name", "State Name"})
        InsertTitledColumn(*this, m_nColumns++, heading);
}

int CStepsListCtrl::AddStep(long cid, const std::string& attributeName, const std::string& type, long csid,
                            const std::string& stateName) {
    // Keys increase for each step and are never reused, so a cleared step's key never matches a
    // later step; the same key is passed as the condition's first and last argument.
    const int key = m_nNextKey++;
    const int row = InsertItem(GetItemCount(), attributeName.c_str());
    SetItemData(row, static_cast<DWORD_PTR>(key));
    SetItemText(row, 1, stateName.c_str());
    ++m_nItems;
    if (m_pDatabase != nullptr)
        m_pDatabase->AddCondition(key, cid, type, csid, stateName, key);
    SetColumnWidth(0, LVSCW_AUTOSIZE);
    SetColumnWidth(1, LVSCW_AUTOSIZE);
    return row;
}

// --- items --------------------------------------------------------------------------

CItemListCtrl::CItemListCtrl(QWidget* parent) : CLookupListCtrl(parent) {
    // A double click on a row opens that item's data sheet.
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED);
    connect(this, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE*, LRESULT*) { OnLButtonDblClk(); });
}

CItemListCtrl::~CItemListCtrl() = default;

int CItemListCtrl::Initialize(CItemDatabase* db, int search, const std::string& statement) {
    CWaitCursor wait;
    m_pDatabase = db;
    m_bSearch = search;
    SetLookupStyles();
    ClearMap();
    EraseList();
    static const char* const kSearchColumns[] = {"IID", "Item Name"};
    static const char* const kItemColumns[] = {"Item Name", "Alternate Name"};
    // In search mode the columns are IID and name, filled from a statement; otherwise they are
    // name and alternate name, filled from every item of the database.
    for (const char* heading : search ? kSearchColumns : kItemColumns)
        AddColumn(heading, m_nColumns++);
    // Owner data makes the list virtual: it is given a row count, and texts are asked for through
    // OnGetDispInfo.
    ModifyStyle(0, LVS_OWNERDATA);
    if (search) {
        LoadListItems(statement);
    } else if (db != nullptr) {
        for (POSITION pos = db->GetFirstItemPos(); pos != nullptr;) {
            long iid = 0;
            CItem* item = nullptr;
            db->GetNextItem(pos, iid, item);
            if (item != nullptr)
                m_RowMap.push_back(std::make_unique<CItem>(*item));
        }
        SetRowCount();
    }
    SetItemState(0, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(0, false);
    // Column 0 fits its contents when there are rows and its heading otherwise.
    SetColumnWidth(0, GetItemCount() > 0 ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

HRESULT CItemListCtrl::LoadListItems(const std::string& statement) {
    ClearMap();
    DeleteAllItems();
    // An empty statement or a null database leaves an empty list and returns S_OK.
    if (statement.empty() || m_pDatabase == nullptr)
        return S_OK;

    CSession session;
    CCommand command;
    HRESULT hr = OpenFirstRow(*m_pDatabase, session, command, statement);
    CItemNameRecord record;
    SetRedraw(false);
    for (; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        // A first row without an item is an empty result.
        if (m_RowMap.empty() && record.GetIID() == 0)
            break;
        // Only the IID and the name are filled; that is all OnGetDispInfo shows in search mode.
        auto item = std::make_unique<CItem>();
        item->m_IID = record.GetIID();
        item->m_ItemName = record.m_ItemName.Usable() ? record.m_ItemName.value : std::string();
        m_RowMap.push_back(std::move(item));
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    // One count for all rows: the texts come when they are shown.
    SetRowCount();
    SetRedraw(true);
    update();
    show();
    // A failure from any step is returned; the end-of-rows success becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

void CItemListCtrl::SetRowCount() {
    m_nItems = static_cast<int>(m_RowMap.size());
    SetItemCount(m_nItems);
}

void CItemListCtrl::ClearMap() {
    m_RowMap.clear();
    m_nItems = 0;
}

const CItem* CItemListCtrl::GetRowItem(int row) const {
    // Out-of-range rows, including -1 for no selection, give null.
    return row >= 0 && static_cast<std::size_t>(row) < m_RowMap.size() ? m_RowMap[static_cast<std::size_t>(row)].get()
                                                                       : nullptr;
}

void CItemListCtrl::OnGetDispInfo(NMLVDISPINFO* info) {
    LVITEM& item = info->item;
    const CItem* shown = GetRowItem(item.iItem);
    if ((item.mask & LVIF_TEXT) != 0 && shown != nullptr) {
        if (m_bSearch)
            CopyDispText(item, item.iSubItem == 0 ? StrFormat("%ld", shown->m_IID) : shown->m_ItemName);
        else
            CopyDispText(item, item.iSubItem == 0 ? shown->m_ItemName : shown->m_AlternateName);
    }
    if ((item.mask & LVIF_IMAGE) != 0)
        item.iImage = 0;
    if ((item.mask & LVIF_INDENT) != 0)
        item.iIndent = 0;
}

void CItemListCtrl::OnLButtonDblClk() {
    const CItem* item = GetRowItem(GetSelectedItem());
    // Does nothing when no row is selected; otherwise shows the row item's data sheet modally.
    if (item == nullptr)
        return;
    CRemedyViewDlg sheet(m_pDatabase, item->m_IID, this);
    sheet.DoModal();
}
