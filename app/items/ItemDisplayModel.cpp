/*
 * Fills and steers the item grid, a list of display entries (items, folders, a back entry, a
 * message) that each own a record. Entries come from SQL searches, attribute tree nodes, item id
 * lists or hold trays. InitGrid and LayoutDisplayItems place them in columns of rows, grouped into
 * pages and segments. The speed test moves a selection by page, column, segment or single row, and
 * each step announces itself to observers as a command. The model also keeps the registry of
 * hold-tray list controls, which it uses to show, copy and refresh tray items.
 */
#include "app/items/ItemDisplayModel.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/HoldTraySession.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/media/SndPlaySound.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/item/AttributeTree.h"
#include "store/item/AttributeTreeNode.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "store/session/SessionDatabase.h"
#include "widgets/CmdUI.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr const char* kNoItemsText = "No items were found.";
constexpr const char* kSpeedTestCaption = "Speed Test";

// Rounds up, and gives 0 for a divisor of zero or below; for example, 70 entries at 33 rows per
// column give 3 columns.
int CeilDiv(int n, int d) { return d <= 0 ? 0 : (n + d - 1) / d; }

}  // namespace

CItemGridGeometry ComputeGridGeometry(int clientWidth, int clientHeight, const CItemFontMetrics& metrics) {
    CItemGridGeometry grid;
    const int lines = metrics.charHeight > 0 ? clientHeight / metrics.charHeight : 0;
    // Rows are rounded down to a multiple of 3 so each column splits evenly into segments, with at
    // least 1 row. For example, 500 pixels at a 14-pixel character height give 35 lines and 33
    // rows, while 2 lines give 0 and so 1 row.
    grid.rowsPerColumn = std::max(1, lines / 3 * 3);
    const int columnWidth = metrics.aveCharWidth * 30;
    // A column is 30 average characters wide; 8-pixel characters give 240 pixels, so a 1000-pixel
    // client holds 4 columns. A zero width still gives 1 column.
    grid.columnsPerPage = std::max(1, columnWidth > 0 ? clientWidth / columnWidth : 0);
    return grid;
}

CItemDisplayModel::CItemDisplayModel() { ResetGrid(); }

CItemDisplayModel::~CItemDisplayModel() {
    // The hold lists are deleted first, because each list's destructor calls back into this model
    // to unregister itself.
    RemoveAllHoldListCtrls();
    m_entries.RemoveAll();
    m_records.clear();
    m_shownItems.clear();
}

// --- database commands ---------------------------------------------------------------

void CItemDisplayModel::OnOpenItemDatabase(const std::function<int()>& clearSession) {
    CTestKeysOff keysOff;
    // The session is cleared once the file is chosen: a probe on the skin, which
    // would refuse that, is said before the question and the choice.
    if (RefuseDuringProbeContact())
        return;
    if (AfxMessageBox("Opening a new item database will clear session, items and hold trays. Continue?",
                      MB_YESNOCANCEL) != IDYES)
        return;
    const std::string path = FileDialog();
    if (path.empty())
        return;
    // The chosen file is read and checked whole before anything of the session
    // goes: a file that is refused is said once, and everything stays as it was.
    if (!CheckChosenFile(path))
        return;
    // The session's traces and trays name items of the database that goes.
    if (clearSession() != 1)
        return;
    if (!InitChosenModel(path)) {
        // The database open before stays open, and so stays usable; its items may
        // have been read again (after the new file failed half-way through).
        m_bValid = IsOpen();
        if (m_bValid && WasReadAgain())
            AnnounceNewDatabase();
        AfxMessageBox("Failed to open new database.", MB_OK | MB_ICONERROR);
        return;
    }
    // The ini file is written only after the new model opened.
    WriteIniFile();
    AnnounceNewDatabase();
}

void CItemDisplayModel::AnnounceNewDatabase() {
    // Entries, search conditions and recorded commands may name items, states and
    // tree nodes of before.
    ResetSpeedTest();
    // Passing a null sender with CNewItemDatabaseCmd makes every hold list reload its rows against
    // the new items.
    if (m_pHoldTraySession != nullptr)
        m_pHoldTraySession->ClearUndoHistory();
    CNewItemDatabaseCmd opened;
    NotifyObservers(nullptr, &opened);
}

void CItemDisplayModel::AttributeTreeRebuilt() {
    // The grid's folder entries and the conditions were made from the old nodes.
    // The display is redrawn and the search reset at the announcement of the new
    // database that follows every rebuild.
    m_IdentMap.RemoveAll();
    ClearDisplay();
    CAttributeTreeRebuiltCmd rebuilt;
    NotifyObservers(nullptr, &rebuilt);
    // A tree another program broke is shown as it is, and one box says what is wrong.
    CTestKeysOff keysOff;
    TellTreeFaults(AttributeTreeFaults());
}

void CItemDisplayModel::OnImportItems() {
    CTestKeysOff keysOff;
    if (!IsValid()) {
        AfxMessageBox("There is no open and/or valid item database. Please open an Tovric item database.",
                      MB_OK | MB_ICONERROR);
        return;
    }
    // A return of 0 from ImportItems ends the import with no announcement.
    if (ImportItems(0) == 0)
        return;
    AnnounceNewDatabase();
}

void CItemDisplayModel::ShowItemInfo(QWidget* parent) { ShowItemSheet(GetFirstSelectedItemId(), parent); }

void CItemDisplayModel::ShowItemSheet(long iid, QWidget* parent) {
    // An id of 0 means no item, as GetFirstSelectedItemId returns when nothing is selected.
    if (iid == 0)
        return;
    CTestKeysOff keysOff;
    CRemedyViewDlg sheet(this, iid, parent);
    sheet.DoModal();
}

void CItemDisplayModel::OnUpdateShowItemInfo(CCmdUI* cmdUI) const { cmdUI->Enable(GetFirstSelectedItemId() != 0); }

// --- filling the grid ----------------------------------------------------------------

void CItemDisplayModel::ClearDisplay(bool keepSearch) {
    m_entries.RemoveAll();
    m_records.clear();
    m_shownItems.clear();
    // The hovered and clicked pointers point into m_entries and would dangle once it is emptied.
    m_pHovered = nullptr;
    m_pClicked = nullptr;
    // Keeping m_strLastSql means a later LoadSqlItems with the same statement returns without
    // reloading.
    if (!keepSearch)
        m_strLastSql.clear();
}

CTraceDisplayItem* CItemDisplayModel::AddEntry(int index, const std::string& text, int kind, void* data) {
    return m_entries.Add(std::make_unique<CTraceDisplayItem>(index, text, 0, 0, kind, data));
}

CItemListData* CItemDisplayModel::AddRecord(CItem* item) {
    m_records.push_back(std::make_unique<CItemListData>());
    m_records.back()->m_pItem = item;
    // m_shownItems is keyed by item id; a record without an item, such as the message entry, is
    // not put in it.
    if (item != nullptr)
        m_shownItems[item->GetId()] = item;
    return m_records.back().get();
}

void CItemDisplayModel::AddBackEntry(CAttributeTreeNode* node) {
    CAttributeTreeNode* parent = node != nullptr ? node->GetParentNode() : nullptr;
    // A root node, or no node at all, gets no back entry.
    if (parent != nullptr)
        AddEntry(0, StrFormat("Back to %s", parent->m_strText.c_str()), CTraceDisplayItem::kBack, parent);
}

void CItemDisplayModel::Redraw() {
    if (m_pGridView != nullptr)
        m_pGridView->Redraw();
}

HRESULT CItemDisplayModel::LoadSqlItems(const std::string& sql, CAttributeTreeNode* node) {
    // The same statement as last time leaves the grid untouched and returns 0.
    if (sql == m_strLastSql)
        return 0;
    ClearDisplay();
    m_strLastSql = sql;
    // An empty statement leaves a cleared grid scrolled to the first column.
    if (sql.empty()) {
        m_nFirstVisibleColumn = 0;
        Redraw();
        return 0;
    }
    AddBackEntry(node);

    CSession session;
    CCommand command;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
    } else if (hr != S_OK) {
        AddEntry(0, kNoItemsText, CTraceDisplayItem::kMessage, AddRecord(nullptr));
    } else {
        int row = 0;
        // The row counter also advances for rows that are passed over, so entry indexes can have
        // gaps. The loop ends on the first result other than S_OK from MoveNext.
        for (; hr == S_OK; hr = command.MoveNext(), ++row) {
            std::int32_t iid = 0;
            std::string name;
            // Column 1 holds the item id and column 2 the name shown.
            command.GetInt32(1, iid);
            command.GetString(2, name);
            // A row naming an item the database does not hold is passed over.
            CItem* item = FindItem(iid);
            if (item == nullptr)
                continue;
            AddEntry(row, name, CTraceDisplayItem::kItem, AddRecord(item));
        }
        if (FAILED(hr))
            DisplayOLEDBErrorRecords(hr);
    }
    InitGrid(m_entries.GetCount());
    Redraw();
    // PreviousPage leaves the model in page mode with the visible page selected.
    PreviousPage();
    return FAILED(hr) ? hr : 0;
}

void CItemDisplayModel::RunSearch() { LoadSqlItems(GetSQLStatement(), nullptr); }

bool CItemDisplayModel::OpenAttributeNode(CAttributeTreeNode* node) {
    // A node with a zero m_CID is refused and the display is left as it was.
    if (node == nullptr || node->m_CID == 0)
        return false;
    ClearDisplay();
    // Clearing the conditions runs the empty search, which the display just cleared
    // does not need: it would clear it once more.
    m_IdentMap.RemoveAll();
    AddBackEntry(node);
    // A node that expands is shown as its child folders. Any other node becomes a search
    // condition, and the items it finds are shown.
    if (ExpandAttributeNode(node) != nullptr) {
        CDropItemSearchConditionCmd dropped;
        NotifyObservers(nullptr, &dropped);
        for (CAttributeTreeNode* child = node->GetFirstChildNode(); child != nullptr;
             child = child->GetNextSiblingNode())
            AddEntry(0, child->m_strText, CTraceDisplayItem::kFolder, child);
    } else {
        AddConditionNode(node);
        // The search clears the display and puts the back entry first again.
        LoadSqlItems(GetSQLStatement(), node);
        CAddItemSearchConditionCmd added(node->m_CID, node->m_strText);
        NotifyObservers(nullptr, &added);
    }
    InitGrid(m_entries.GetCount());
    Redraw();
    const int n = m_entries.GetCount();
    // The mode follows from the count and the grid that InitGrid reset to 33 rows and 4 columns a
    // page. Twenty entries give single mode, exactly 33 give segment mode, 70 (3 columns) give
    // column mode, and 200 (7 columns) give page mode.
    if (n < m_nRowsPerColumn)
        m_nSpeedtestMode = kModeSingle;
    else if (n == m_nRowsPerColumn)
        m_nSpeedtestMode = kModeSegment;
    else if (m_nColumnCount < m_nColumnsPerPage)
        m_nSpeedtestMode = kModeColumn;
    else
        m_nSpeedtestMode = kModePage;
    ApplySpeedtestMode();
    return true;
}

bool CItemDisplayModel::LoadDisplayItems(const std::vector<CItem*>* items) {
    if (items == nullptr)
        return false;
    ClearDisplay();
    m_nFirstVisibleColumn = 0;
    Redraw();
    int index = 0;
    // Null items are skipped without using up an index, so indexes stay consecutive.
    for (CItem* item : *items)
        if (item != nullptr)
            AddEntry(index++, item->m_ItemName, CTraceDisplayItem::kItem, AddRecord(item));
    InitGrid(m_entries.GetCount());
    Redraw();
    PreviousPage();
    return true;
}

void CItemDisplayModel::DropItemsDeletedMeanwhile(const std::vector<long>& iids) {
    // Items gone from the file leave the map but live on until the next full
    // read, so the entries may still name them while they go.
    ReadAgainIfChanged();
    // Entries are gathered first and removed afterwards, so the loop over m_entries is not
    // disturbed.
    std::vector<const CTraceDisplayItem*> going;
    for (const auto& entry : m_entries)
        if (const CItem* item = entry->GetItem();
            item != nullptr && std::find(iids.begin(), iids.end(), item->GetId()) != iids.end())
            going.push_back(entry.get());
    if (going.empty())
        return;
    for (const CTraceDisplayItem* entry : going) {
        // The hovered and clicked pointers are cleared before their entry is freed.
        if (entry == m_pHovered)
            m_pHovered = nullptr;
        if (entry == m_pClicked)
            m_pClicked = nullptr;
        m_entries.Remove(entry);
    }
    for (long iid : iids)
        m_shownItems.erase(iid);
    InitGrid(m_entries.GetCount());
    Redraw();
    // The selection may have lost its first item, so the new first one is announced.
    AnnounceFirstSelectedItem();
}

bool CItemDisplayModel::LoadDisplayItemsFromIds(const std::vector<long>* ids) {
    if (ids == nullptr)
        return false;
    std::vector<CItem*> items;
    for (long iid : *ids)
        if (CItem* item = FindItem(iid))
            items.push_back(item);
    return LoadDisplayItems(&items);
}

// --- pointing ------------------------------------------------------------------------------

bool CItemDisplayModel::UpdateHoverItem(int x, int y) {
    // Every visible entry under the point gets the hovered state and every other entry loses it.
    // When entries overlap, m_pHovered is the last one hit.
    CTraceDisplayItem* hovered = nullptr;
    for (const auto& entry : m_entries) {
        if (entry->m_bVisible && entry->HitTest(x, y)) {
            entry->SetState(CTraceDisplayItem::kHovered, 0);
            hovered = entry.get();
        } else {
            entry->SetState(0, CTraceDisplayItem::kHovered);
        }
    }
    m_pHovered = hovered;
    return hovered != nullptr;
}

void CItemDisplayModel::OnDisplayItemClick(MvcDefObserver* sender, CTraceDisplayItem* entry) {
    m_bHideSelections = false;
    if (entry == nullptr)
        return;
    // The first SetState argument sets flags and the second clears them. A selected entry loses
    // both its selected and hovered flags; an unselected one gains selected and loses hovered.
    entry->SetState(entry->IsSelected() ? 0 : CTraceDisplayItem::kSelected,
                    CTraceDisplayItem::kHovered | (entry->IsSelected() ? CTraceDisplayItem::kSelected : 0));
    switch (entry->m_nKind) {
    case CTraceDisplayItem::kFolder:
    case CTraceDisplayItem::kBack:
        // Opening a node rebuilds m_entries, which frees this entry.
        OpenAttributeNode(entry->GetNode());
        break;
    case CTraceDisplayItem::kItem: {
        CItem* item = entry->GetItem();
        if (item != nullptr)
            m_bTypedTextPending = false;
        // The selection is announced even for a null item; only a real item clears the typed-text
        // flag.
        CSelectItemCmd selected(item);
        NotifyObservers(sender, &selected);
        if (m_links.resetPotencyAndDosage)
            m_links.resetPotencyAndDosage();
        break;
    }
    default:
        break;
    }
}

CTraceDisplayItem* CItemDisplayModel::SelectItemAtPoint(int x, int y, bool click) {
    m_pClicked = nullptr;
    for (const auto& held : m_entries) {
        if (!held->m_bVisible || !held->HitTest(x, y))
            continue;
        CTraceDisplayItem* entry = held.get();
        m_pClicked = entry;
        if (click)
            OnDisplayItemClick(nullptr, entry);
        // The entry is looked up again because the click may have opened a folder and rebuilt the
        // grid.
        if (m_entries.IndexOf(entry) < 0) {
            // The click opened a folder: the entry is gone with the old display.
            m_pClicked = nullptr;
            return nullptr;
        }
        if (const CTraceDisplayItem* selected = GetFirstSelectedItem()) {
            // The speed test position follows the first selected item, so the next single step
            // continues from it.
            m_nCurrentColumn = selected->m_nColumn;
            m_nCurrentRow = selected->m_nRow;
        }
        m_nSpeedtestMode = kModeSingle;
        return entry;
    }
    return nullptr;
}

bool CItemDisplayModel::OnItemDoubleClick(int x, int y, QWidget* parent) {
    for (const auto& entry : m_entries) {
        if (!entry->m_bVisible || !entry->HitTest(x, y))
            continue;
        const CItem* item = entry->m_nKind == CTraceDisplayItem::kItem ? entry->GetItem() : nullptr;
        if (item != nullptr)
            ShowItemSheet(item->GetId(), parent);
        // Any visible entry under the point counts as handled, even one that is not an item,
        // though only items open a sheet.
        return true;
    }
    return false;
}

void CItemDisplayModel::SelectItem(MvcDefObserver* sender, CItem* item, bool playSound) {
    if (item == nullptr)
        return;
    // The sound plays on while the tester goes on.
    if (playSound && m_nAudioEnable != 0 && !item->m_AudioRef.empty())
        sndPlaySound(item->m_AudioRef.c_str(), SND_ASYNC | SND_NODEFAULT);
    // The state update goes out before the selection so that observers see the new item's state
    // when the selection arrives.
    CUpdateItemStateCmd state(item);
    NotifyObservers(sender, &state);
    m_bTypedTextPending = false;
    CSelectItemCmd selected(item);
    NotifyObservers(sender, &selected);
    m_nSpeedtestMode = kModeSingle;
}

// --- selection -------------------------------------------------------------------------

void CItemDisplayModel::OpenSelectedFolder() {
    if (CTraceDisplayItem* folder = GetSelectedFolder())
        OpenAttributeNode(folder->GetNode());
}

void CItemDisplayModel::SelectAllDisplayItems() {
    for (const auto& entry : m_entries)
        entry->SetState(CTraceDisplayItem::kSelected, 0);
    Redraw();
}

void CItemDisplayModel::SelectAllItems() {
    for (const auto& entry : m_entries)
        if (entry->m_nKind == CTraceDisplayItem::kItem)
            entry->SetState(CTraceDisplayItem::kSelected, 0);
    Redraw();
}

void CItemDisplayModel::DeselectAll() {
    for (const auto& entry : m_entries)
        entry->SetState(0, CTraceDisplayItem::kSelected);
    Redraw();
}

void CItemDisplayModel::ToggleHideSelections() {
    m_bHideSelections = !m_bHideSelections;
    NotifyItemState();
}

int CItemDisplayModel::GetSelectedCount() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto& entry) { return entry->IsSelected(); }));
}

int CItemDisplayModel::GetItemCount() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& entry) {
        return entry->m_nKind == CTraceDisplayItem::kItem;
    }));
}

CTraceDisplayItem* CItemDisplayModel::GetFirstSelectedItem() const {
    for (const auto& entry : m_entries)
        if (entry->IsSelected() && entry->m_nKind == CTraceDisplayItem::kItem)
            return entry.get();
    return nullptr;
}

CTraceDisplayItem* CItemDisplayModel::GetSelectedFolder() const {
    // Back entries count as folders here, so OpenSelectedFolder can step back up the tree.
    for (const auto& entry : m_entries)
        if (entry->IsSelected() &&
            (entry->m_nKind == CTraceDisplayItem::kFolder || entry->m_nKind == CTraceDisplayItem::kBack))
            return entry.get();
    return nullptr;
}

CTraceDisplayItem* CItemDisplayModel::GetLastSelectedDisplayItem() const {
    // Scans from the end, so the last selected entry of any kind is found.
    for (int i = m_entries.GetCount() - 1; i >= 0; --i)
        if (m_entries.Get(i)->IsSelected())
            return m_entries.Get(i);
    return nullptr;
}

CTraceDisplayItem* CItemDisplayModel::FindDisplayItemByText(const std::string& text) const {
    for (const auto& entry : m_entries)
        if (entry->m_strText == text)
            return entry.get();
    return nullptr;
}

long CItemDisplayModel::GetFirstSelectedItemId() const {
    const CTraceDisplayItem* entry = GetFirstSelectedItem();
    const CItem* item = entry != nullptr ? entry->GetItem() : nullptr;
    return item != nullptr ? item->GetId() : 0;
}

// --- grid --------------------------------------------------------------------------------

void CItemDisplayModel::ResetGrid() {
    // The defaults are 33 rows a column, 4 columns a page, 3 segments a column and a limit of 1000
    // columns, with nothing selected yet.
    m_nSpeedtestMode = kModeNone;
    m_nRowsPerColumn = 33;
    m_nColumnLimit = 1000;
    m_nColumnsPerPage = 4;
    m_nSegmentsPerColumn = 3;
    m_nFirstVisibleColumn = 0;
    m_nColumnCount = 0;
    m_nCurrentPage = 0;
    m_nCurrentColumn = 0;
    m_nCurrentSegment = 0;
    m_nCurrentRow = 0;
    m_bHideSelections = false;
}

void CItemDisplayModel::InitGrid(int count) {
    // Resetting puts the first visible column back to 0 and the rows back to 33 until
    // LayoutDisplayItems measures the view.
    ResetGrid();
    m_nSpeedtestMode = kModePage;
    m_nColumnCount = CeilDiv(count, m_nRowsPerColumn);
    // Entries get their places in the grid as it stands until a view lays them out,
    // so stepping works without one.
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        // For example, entry 40 of 70 lands in row 7 of column 1.
        m_entries.Get(i)->m_nRow = i % m_nRowsPerColumn;
        m_entries.Get(i)->m_nColumn = i / m_nRowsPerColumn;
    }
}

void CItemDisplayModel::LayoutDisplayItems(int width, int height, int clientWidth, int clientHeight,
                                           const CItemFontMetrics& metrics) {
    const CItemGridGeometry grid = ComputeGridGeometry(clientWidth, clientHeight, metrics);
    m_nRowsPerColumn = grid.rowsPerColumn;
    m_nColumnsPerPage = grid.columnsPerPage;
    // Divisions are safe because ComputeGridGeometry returns at least 1 row and 1 column.
    const int columnWidth = width / m_nColumnsPerPage;
    const int rowHeight = height / m_nRowsPerColumn;
    m_nColumnCount = CeilDiv(m_entries.GetCount(), m_nRowsPerColumn);

    const int lastVisible = m_nFirstVisibleColumn + m_nColumnsPerPage;
    int xOffset = 0;
    int index = 0;
    for (int column = 0; index < m_entries.GetCount(); ++column) {
        // The walk stops once the columns laid out pass m_nColumnLimit columns' width; later
        // entries keep their earlier place and bounds.
        if (columnWidth > 0 && xOffset >= m_nColumnLimit * columnWidth)
            break;
        const bool visible = column >= m_nFirstVisibleColumn && column < lastVisible;
        for (int row = 0; row < m_nRowsPerColumn && index < m_entries.GetCount(); ++row, ++index) {
            CTraceDisplayItem* entry = m_entries.Get(index);
            entry->m_nRow = row;
            entry->m_nColumn = column;
            // An entry off the page gets empty bounds and loses its selection, so page steps never
            // leave hidden entries selected.
            if (!visible) {
                entry->m_bounds = {};
                entry->m_bVisible = false;
                entry->SetState(0, CTraceDisplayItem::kSelected);
                continue;
            }
            // Row 0 gets the highest band: with 33 rows of 15 pixels, its lower edge is at 480 and
            // its upper edge at 495.
            const int bottom = (m_nRowsPerColumn - 1 - row) * rowHeight;
            const int left = metrics.aveCharWidth + xOffset;
            entry->m_bounds = {left, bottom + rowHeight, left + columnWidth, bottom};
            entry->m_bVisible = true;
        }
        // Columns before the first visible one add no width, so the first visible column starts at
        // the left margin.
        if (column >= m_nFirstVisibleColumn)
            xOffset += columnWidth;
    }
}

// --- trace labels ----------------------------------------------------------------------

long CItemDisplayModel::GetTestItemId() const {
    // The single-item window's text may name no item of the database, or one with
    // a potency and dosage: its traces carry the text alone.
    if (m_pSingleItemWindow != nullptr || GetSelectedCount() != 1)
        return 0;
    return GetFirstSelectedItemId();
}

std::string CItemDisplayModel::GetTestCaption() const {
    // The window's text has a blank for each missing potency and dosage; a trace's
    // item text has none at its ends, so that "Chamomile" is one item wherever it
    // was tested.
    if (m_pSingleItemWindow != nullptr)
        return Trim(m_pSingleItemWindow->GetItemText(), " ");
    const int selected = GetSelectedCount();
    // Hidden selections give an empty caption, just as no selection does.
    if (selected == 0 || m_bHideSelections)
        return {};
    if (selected == 1) {
        const CTraceDisplayItem* entry = GetFirstSelectedItem();
        return entry != nullptr ? entry->m_strText : kSpeedTestCaption;
    }
    return kSpeedTestCaption;
}

// --- the single-item window ---------------------------------------------------------------

void CItemDisplayModel::ShowSingleItemWindow() {
    m_bHideSelections = false;
    // An open window that the user lost sight of comes back; it keeps its item,
    // potency and dosage.
    if (m_pSingleItemWindow != nullptr) {
        m_pSingleItemWindow->BringToFront();
        return;
    }
    if (!m_makeSingleItemWindow)
        return;
    // The factory may be unset or return null, and either way no window opens.
    m_pSingleItemWindow = m_makeSingleItemWindow();
    if (m_pSingleItemWindow == nullptr)
        return;
    AnnounceFirstSelectedItem();
    if (m_links.resetPotencyAndDosage)
        m_links.resetPotencyAndDosage();
}

bool CItemDisplayModel::StepSingleItemWindow() {
    // Returns true only when an open window took the step itself.
    return m_pSingleItemWindow != nullptr && m_pSingleItemWindow->StepPotencyOrDosage();
}

// --- selection operations of the speed test ----------------------------------------------

void CItemDisplayModel::NotifyItemState() {
    CUpdateItemStateCmd state;
    NotifyObservers(nullptr, &state);
}

void CItemDisplayModel::Beep() const { MessageBeep(0xFFFFFFFFu); }

// With keepBack set, the back entry keeps its selection state whatever pick says; with it unset,
// the back entry is judged like any other entry.
void CItemDisplayModel::SelectWhere(const std::function<bool(const CTraceDisplayItem&)>& pick, bool keepBack) {
    m_bHideSelections = false;
    for (const auto& entry : m_entries) {
        if (keepBack && entry->m_nKind == CTraceDisplayItem::kBack)
            continue;
        if (pick(*entry))
            entry->SetState(CTraceDisplayItem::kSelected, 0);
        else
            entry->SetState(0, CTraceDisplayItem::kSelected);
    }
}

void CItemDisplayModel::AnnounceFirstSelectedItem() {
    const CTraceDisplayItem* first = GetFirstSelectedItem();
    CItem* item = first != nullptr ? first->GetItem() : nullptr;
    if (item != nullptr)
        m_bTypedTextPending = false;
    CSelectItemCmd selected(item);
    NotifyObservers(nullptr, &selected);
}

void CItemDisplayModel::SelectionBroadcast() {
    // Without entries nothing was selected: the current item (the one the
    // single-item window shows) stays, with its potency and dosage.
    const bool selectable = m_entries.GetCount() > 0;
    // An empty grid skips the announcement and the reset, so the current item and its potency and
    // dosage stay.
    if (selectable)
        AnnounceFirstSelectedItem();
    CUpdateSpeedtestModeCmd mode;
    NotifyObservers(nullptr, &mode);
    if (selectable && m_links.resetPotencyAndDosage)
        m_links.resetPotencyAndDosage();
}

int CItemDisplayModel::SegmentOfRow(int row) const {
    // With 33 rows and 3 segments, each segment is 11 rows, so row 25 is in segment 2.
    const int size = m_nRowsPerColumn / m_nSegmentsPerColumn;
    // With fewer rows than segments every row counts as segment 0.
    const int segment = size > 0 ? row / size : 0;
    // A row past the last whole segment counts as 0; for example, 34 rows give a size of 11, and
    // row 33 would be segment 3, which is taken as 0.
    return segment < m_nSegmentsPerColumn ? segment : 0;
}

void CItemDisplayModel::SelectPage(int page) {
    m_nCurrentPage = page;
    const int first = m_nFirstVisibleColumn;
    const int last = first + m_nColumnsPerPage;
    // A page is the columns from the first visible one up to columnsPerPage more. The back entry
    // is left out so that a page step does not select it.
    SelectWhere([&](const CTraceDisplayItem& e) { return e.m_nColumn >= first && e.m_nColumn < last; }, true);
    SelectionBroadcast();
}

void CItemDisplayModel::SelectColumn(int column) {
    m_nCurrentColumn = column;
    SelectWhere([&](const CTraceDisplayItem& e) { return e.m_nColumn == column; }, true);
    SelectionBroadcast();
}

void CItemDisplayModel::SelectSegment(int segment) {
    m_nCurrentSegment = segment;
    const int column = m_nCurrentColumn;
    SelectWhere(
        [&](const CTraceDisplayItem& e) { return e.m_nColumn == column && SegmentOfRow(e.m_nRow) == segment; },
        true);
    SelectionBroadcast();
}

bool CItemDisplayModel::SelectRow(int row) {
    m_nCurrentRow = row;
    bool matched = false;
    const int column = m_nCurrentColumn;
    SelectWhere(
        [&](const CTraceDisplayItem& e) {
            // The back entry sits at index 0, so InitGrid places it in row 0 of column 0, where
            // this pick can select it.
            const bool hit = e.m_nColumn == column && e.m_nRow == row;
            matched = matched || hit;
            return hit;
        },
        false);
    SelectionBroadcast();
    return matched;
}

// --- steps -------------------------------------------------------------------------------

void CItemDisplayModel::NextPage() {
    m_bHideSelections = false;
    m_nSpeedtestMode = kModePage;
    // With 10 columns at 4 a page, the first visible column goes 0, 4, 8; at 8, 8 plus 4 reaches
    // 10, so the next step wraps to page 0. With one page or fewer, the same page is selected
    // again.
    if (m_nColumnCount > m_nColumnsPerPage) {
        if (m_nFirstVisibleColumn + m_nColumnsPerPage >= m_nColumnCount) {
            m_nFirstVisibleColumn = 0;
            SelectPage(0);
            NotifyItemState();
            Redraw();
            return;
        }
        m_nFirstVisibleColumn += m_nColumnsPerPage;
        m_nCurrentColumn = m_nFirstVisibleColumn;
        ++m_nCurrentPage;
    }
    SelectPage(m_nCurrentPage);
    Redraw();
}

void CItemDisplayModel::PreviousPage() {
    m_bHideSelections = false;
    m_nSpeedtestMode = kModePage;
    if (m_nColumnCount > m_nColumnsPerPage) {
        // At the first page the step beeps and reselects page 0 instead of wrapping.
        if (m_nFirstVisibleColumn > 0) {
            m_nFirstVisibleColumn = std::max(0, m_nFirstVisibleColumn - m_nColumnsPerPage);
            m_nCurrentColumn = m_nFirstVisibleColumn;
            --m_nCurrentPage;
            SelectPage(m_nCurrentPage);
        } else {
            Beep();
            m_nFirstVisibleColumn = 0;
            SelectPage(0);
        }
    } else {
        m_nCurrentPage = 0;
        SelectPage(0);
    }
    Redraw();
}

void CItemDisplayModel::NextColumn() {
    m_bHideSelections = false;
    const int previous = m_nSpeedtestMode;
    m_nSpeedtestMode = kModeColumn;
    // The first column step after page mode selects the page's first visible column rather than
    // the one after it.
    if (previous == kModePage) {
        SelectColumn(m_nFirstVisibleColumn);
        NotifyItemState();
        return;
    }
    const int column = m_nCurrentColumn + 1;
    if (column < m_nColumnCount) {
        SelectColumn(column);
        // A column outside the visible page scrolls into view as the first visible column, which
        // needs a redraw; otherwise only the state is announced.
        if (column >= m_nFirstVisibleColumn && column < m_nFirstVisibleColumn + m_nColumnsPerPage) {
            NotifyItemState();
        } else {
            m_nFirstVisibleColumn = column;
            Redraw();
        }
        return;
    }
    // Past the last column the step wraps to column 0 and scrolls back to the start.
    SelectColumn(0);
    m_nFirstVisibleColumn = 0;
    NotifyItemState();
    Redraw();
}

void CItemDisplayModel::PreviousColumn() {
    m_bHideSelections = false;
    const int previous = m_nSpeedtestMode;
    m_nSpeedtestMode = kModeColumn;
    if (previous == kModePage) {
        SelectColumn(m_nFirstVisibleColumn);
        NotifyItemState();
        return;
    }
    // Column 0 is the floor, and stepping back from it beeps and stays.
    if (--m_nCurrentColumn < 0) {
        m_nCurrentColumn = 0;
        Beep();
    }
    SelectColumn(m_nCurrentColumn);
    if (m_nCurrentColumn < m_nFirstVisibleColumn) {
        m_nFirstVisibleColumn = m_nCurrentColumn;
        Redraw();
    } else {
        NotifyItemState();
    }
}

void CItemDisplayModel::NextSegment() {
    m_bHideSelections = false;
    if (m_nSpeedtestMode != kModeSegment) {
        m_nSpeedtestMode = kModeSegment;
        SelectSegment(0);
        NotifyItemState();
        return;
    }
    // Past the last segment, NextColumn selects the whole next column. Segment -1 then makes the
    // next step's increment land on segment 0 of that column.
    if (++m_nCurrentSegment >= m_nSegmentsPerColumn) {
        NextColumn();
        m_nCurrentSegment = -1;
        m_nSpeedtestMode = kModeSegment;
        return;
    }
    SelectSegment(m_nCurrentSegment);
    NotifyItemState();
}

void CItemDisplayModel::PreviousSegment() {
    m_bHideSelections = false;
    if (m_nSpeedtestMode != kModeSegment) {
        m_nSpeedtestMode = kModeSegment;
        SelectSegment(m_nSegmentsPerColumn - 1);
        NotifyItemState();
        return;
    }
    if (--m_nCurrentSegment >= 0) {
        SelectSegment(m_nCurrentSegment);
    } else if (m_nCurrentColumn == 0) {
        SelectSegment(0);
    } else {
        // PreviousColumn switches to column mode, so segment mode is set back before the last
        // segment of that column is selected.
        PreviousColumn();
        m_nSpeedtestMode = kModeSegment;
        SelectSegment(m_nSegmentsPerColumn - 1);
    }
    NotifyItemState();
}

void CItemDisplayModel::NextItem() {
    m_bHideSelections = false;
    if (m_nSpeedtestMode != kModeSingle) {
        m_nSpeedtestMode = kModeSingle;
        const CTraceDisplayItem* first = GetFirstSelectedItem();
        // Entering single mode starts at the row of the first selected item, or at row 0.
        SelectRow(first != nullptr ? first->m_nRow : 0);
        NotifyItemState();
        return;
    }
    ++m_nCurrentRow;
    const int n = m_entries.GetCount();
    const int r = m_nRowsPerColumn;
    const bool lastColumn = m_nCurrentColumn >= m_nColumnCount - 1;
    // The count includes the back entry. For example, 70 entries at 33 rows give a last column of
    // 4 rows, so in that column, stepping from row 3 to 4 beeps and stays on row 3.
    const int partial = r > 0 ? n % r : 0;
    const bool atEnd = partial != 0 ? m_nCurrentRow >= partial && lastColumn : m_nCurrentRow >= r && lastColumn;
    if (atEnd) {
        // A full last column, where partial is 0, stops at row r minus 1.
        m_nCurrentRow = (partial != 0 ? partial : r) - 1;
        Beep();
        SelectRow(m_nCurrentRow);
        NotifyItemState();
        return;
    }
    if (m_nCurrentRow >= r) {
        NextColumn();
        // Row -1 makes the next step's increment select row 0 of the column NextColumn moved to.
        m_nCurrentRow = -1;
        m_nSpeedtestMode = kModeSingle;
        return;
    }
    SelectRow(m_nCurrentRow);
    NotifyItemState();
}

void CItemDisplayModel::PreviousItem() {
    m_bHideSelections = false;
    if (m_nSpeedtestMode != kModeSingle) {
        m_nSpeedtestMode = kModeSingle;
        const CTraceDisplayItem* last = GetLastSelectedDisplayItem();
        // Entering single mode backwards starts at the row of the last selected entry, or at the
        // bottom row.
        SelectRow(last != nullptr ? last->m_nRow : m_nRowsPerColumn - 1);
        NotifyItemState();
        return;
    }
    if (--m_nCurrentRow >= 0) {
        SelectRow(m_nCurrentRow);
        NotifyItemState();
    } else if (m_nCurrentColumn == 0) {
        m_nCurrentRow = 0;
        Beep();
    } else {
        PreviousColumn();
        m_nSpeedtestMode = kModeSingle;
        // Setting the row to m_nRowsPerColumn makes the next step's decrement select the bottom
        // row of the new column.
        m_nCurrentRow = m_nRowsPerColumn;
    }
}

void CItemDisplayModel::SpeedtestAdvance() {
    m_bHideSelections = false;
    switch (m_nSpeedtestMode) {
    case kModePage: NextPage(); break;
    case kModeColumn: NextColumn(); break;
    case kModeSegment: NextSegment(); break;
    case kModeSingle: NextItem(); break;
    default: break;
    }
}

void CItemDisplayModel::SpeedtestRetreat() {
    m_bHideSelections = false;
    switch (m_nSpeedtestMode) {
    case kModePage: PreviousPage(); break;
    case kModeColumn: PreviousColumn(); break;
    case kModeSegment: PreviousSegment(); break;
    case kModeSingle: PreviousItem(); break;
    default: break;
    }
}

bool CItemDisplayModel::SpeedtestStep() {
    // An open single-item window takes the step first, moving its potency or dosage.
    if (StepSingleItemWindow())
        return true;
    if (m_entries.GetCount() == 0)
        return false;   // nothing to step to
    // Holding Shift reverses the step.
    if (m_links.shiftHeld && m_links.shiftHeld())
        SpeedtestRetreat();
    else
        SpeedtestAdvance();
    return true;
}

void CItemDisplayModel::ApplySpeedtestMode() {
    m_bHideSelections = false;
    switch (m_nSpeedtestMode) {
    case kModePage:
        SelectPage(0);
        Redraw();
        break;
    case kModeColumn:
        SelectColumn(m_nFirstVisibleColumn);
        NotifyItemState();
        break;
    case kModeSegment:
        SelectSegment(0);
        NotifyItemState();
        break;
    case kModeSingle: {
        const CTraceDisplayItem* first = GetFirstSelectedItem();
        SelectRow(first != nullptr ? first->m_nRow : 0);
        NotifyItemState();
        break;
    }
    // With no mode, nothing is selected and no mode change is announced.
    default: return;
    }
    CUpdateSpeedtestModeCmd mode;
    NotifyObservers(nullptr, &mode);
}

void CItemDisplayModel::CycleSpeedtestMode(bool backward) {
    m_bHideSelections = false;
    int next = -1;
    switch (m_nSpeedtestMode) {
    // The forward cycle is page, column, segment, single and back to page; from no mode, both
    // directions start at page.
    case kModeNone: next = kModePage; break;
    case kModePage: next = backward ? kModeSingle : kModeColumn; break;
    case kModeColumn: next = backward ? kModePage : kModeSegment; break;
    case kModeSegment: next = backward ? kModeColumn : kModeSingle; break;
    case kModeSingle: next = backward ? kModeSegment : kModePage; break;
    default: return;
    }
    m_nSpeedtestMode = next;
    ApplySpeedtestMode();
}

void CItemDisplayModel::ResetSpeedTest(MvcDefObserver* sender) {
    m_IdentMap.RemoveAll();
    ClearDisplay();
    Redraw();
    ResetGrid();
    CDropItemSearchConditionCmd dropped;
    NotifyObservers(sender, &dropped);
    CUpdateSpeedtestModeCmd mode;
    NotifyObservers(sender, &mode);
    if (m_links.clearItemLink)
        m_links.clearItemLink();
}

// --- hold trays ---------------------------------------------------------------------------

void CItemDisplayModel::RegisterHoldListCtrl(CItemHoldListCtrl* control) {
    // Null and already-registered controls are ignored, so each list appears once.
    if (control && std::find(m_holdLists.begin(), m_holdLists.end(), control) == m_holdLists.end())
        m_holdLists.push_back(control);
}

void CItemDisplayModel::UnregisterHoldListCtrl(CItemHoldListCtrl* control) {
    m_holdLists.erase(std::remove(m_holdLists.begin(), m_holdLists.end(), control), m_holdLists.end());
}

CItemHoldListCtrl* CItemDisplayModel::FindHoldListCtrlByIndex(int position) const {
    // Returns the first list at that position.
    for (CItemHoldListCtrl* control : m_holdLists)
        if (control->GetPosition() == position)
            return control;
    return nullptr;
}

CItemHoldListCtrl* CItemDisplayModel::FindHoldListCtrlByTray(long trayId) const {
    for (CItemHoldListCtrl* control : m_holdLists)
        if (control->GetTrayId() == trayId)
            return control;
    return nullptr;
}

CHoldTray* CItemDisplayModel::TrayOf(const CItemHoldListCtrl* control) const {
    if (!control || !m_pHoldTraySession)
        return nullptr;
    const CHoldTrayList* trays = m_pHoldTraySession->GetSessionDatabase().m_pHoldTrayList.get();
    return trays ? trays->GetItemFromId(control->GetTrayId()) : nullptr;
}

void CItemDisplayModel::AddHoldTrayItemsToDisplay(int& counter, const CHoldTray& tray) {
    // The session is dereferenced unchecked; it is only reached through trays from TrayOf, which
    // yields none without a session.
    CSessionDatabase& db = m_pHoldTraySession->GetSessionDatabase();
    // The set is seeded with the texts already shown, so an item held in several trays, or twice
    // in one tray, appears once.
    std::unordered_set<std::string> shown;
    for (const auto& entry : m_entries)
        shown.insert(entry->m_strText);
    for (const CHoldTrayItem* held : tray.m_Items) {
        CItem* item = FindItem(held->m_ItemID);
        std::string text = held->GetDisplayString(&db);
        if (!item || !shown.insert(text).second)
            continue;
        CItemListData* record = AddRecord(item);
        // The record takes the tray item's potency and dosage ids.
        record->m_nPotencyId = held->m_PotencyID;
        record->m_nDosageId = held->m_DosageID;
        AddEntry(counter++, text, CTraceDisplayItem::kItem, record);
    }
}

void CItemDisplayModel::ShowTrays(const std::vector<const CHoldTray*>& trays) {
    ResetSpeedTest();
    ClearDisplay();
    // The counter is shared across trays, so indexes keep counting from one tray to the next.
    int counter = 0;
    for (const CHoldTray* tray : trays)
        AddHoldTrayItemsToDisplay(counter, *tray);
    InitGrid(m_entries.GetCount());
    Redraw();
    PreviousPage();
}

bool CItemDisplayModel::ShowHoldTrayItems(CItemHoldListCtrl* control) {
    if (!control)
        return false;
    std::vector<const CHoldTray*> trays;
    if (const CHoldTray* tray = TrayOf(control))
        trays.push_back(tray);
    ShowTrays(trays);
    return true;
}

bool CItemDisplayModel::ShowHoldTrayItemsByIndex(int position) { return ShowHoldTrayItems(FindHoldListCtrlByIndex(position)); }

void CItemDisplayModel::ShowAllHoldTrayItems() {
    std::vector<const CHoldTray*> trays;
    for (const CItemHoldListCtrl* control : m_holdLists)
        if (const CHoldTray* tray = TrayOf(control))
            trays.push_back(tray);
    ShowTrays(trays);
}

void CItemDisplayModel::CopyItemsToHoldTray(int position, bool selectedOnly) {
    if (GetItemCount() == 0 || !m_pHoldTraySession)
        return;
    CHoldTray* tray = TrayOf(FindHoldListCtrlByIndex(position));
    if (!tray)
        return;
    // Runs the copy directly, not through the session's LogAndExecuteCommand, from the tray of the
    // list at that position.
    CCopyDisplayItemsToHoldTrayCmd copy(*this, *m_pHoldTraySession, tray, selectedOnly);
    copy.Execute();
}

void CItemDisplayModel::RefreshHoldTrayLists() {
    // Iterates a copy so that the registry may change while lists reload.
    for (CItemHoldListCtrl* control : std::vector<CItemHoldListCtrl*>(m_holdLists))
        control->ReloadTray();
}

void CItemDisplayModel::RemoveAllHoldListCtrls() {
    while (!m_holdLists.empty()) {
        CItemHoldListCtrl* control = m_holdLists.front();
        // The control is taken out before it is deleted, so its destructor's unregister finds
        // nothing left to remove and the loop always advances.
        m_holdLists.erase(m_holdLists.begin());
        delete control;   // detaches it from both models
    }
}

void CItemDisplayModel::OnUpdateShowAllHoldTrayItems(CCmdUI* cmdUI) const {
    // Enabled when any registered list has a row backed by a tray item.
    cmdUI->Enable(std::any_of(m_holdLists.begin(), m_holdLists.end(),
                              [](const CItemHoldListCtrl* control) { return control->HasTrayItemRows(); }));
}
