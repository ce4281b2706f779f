/*
 * Shows one hold tray as a list control. A parallel vector, m_rows, pairs each list row with the
 * item record and the tray item behind it. LoadTray appends rows from the session database's tray
 * list, and ReloadTray empties the list and m_rows before it does the same. The control observes
 * both the session observable and the item display model. OnModelNotify picks a full reload, an
 * append or a targeted removal from each command's message id and tray. User actions become logged
 * session commands or calls on the item display model.
 */
#include "app/items/HoldTrayList.h"
#include "app/items/ItemDrag.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTraySession.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemTransmit.h"
#include "platform/ui/Prompter.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "store/session/SessionDatabase.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

CItemHoldListCtrl::CItemHoldListCtrl(CItemDisplayModel& items, IHoldTraySession& session, int position, long trayId,
                                     QWidget* parent)
    : CListCtrlEx(parent), m_pItems(&items), m_pSession(&session), m_nPosition(position), m_nTrayID(trayId) {
    ModifyStyle(LVS_TYPEMASK, LVS_LIST | LVS_SHOWSELALWAYS);
    SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_TRACKSELECT);
    // Drag events arrive at each view's viewport rather than at the control, so every viewport
    // accepts drops and routes its events through eventFilter; null views are skipped.
    for (QAbstractItemView* view : Views()) {
        if (!view)
            continue;
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
    // The list observes both models and registers with the item display model, which walks its
    // registered lists to show, refresh or delete them.
    session.GetSessionObservable().AttachObserver(this);
    items.AttachObserver(this);
    items.RegisterHoldListCtrl(this);
    connect(this, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE*, LRESULT*) { OnShowItemInfo(); });
    connect(this, &CListCtrl::RClick, this, [this](NMITEMACTIVATE*, LRESULT*) { OnRightClick(QCursor::pos()); });

    using namespace traycmd;
    MapCommand(ID_TEST_TRAY, [this] {
        if (m_pItems)
            m_pItems->ShowHoldTrayItems(this);
    });
    // Each update handler reads the live row or selection count, so a menu entry is enabled only
    // while there is something to act on.
    MapUpdateCommandUI(ID_TEST_TRAY, [this](CCmdUI* ui) { ui->Enable(GetItemCount() > 0); });
    MapCommand(ID_DELETE_SELECTED, [this] { DeleteSelectedOrAll(true); });
    MapUpdateCommandUI(ID_DELETE_SELECTED, [this](CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); });
    MapCommand(ID_DELETE_ALL, [this] { DeleteSelectedOrAll(false); });
    MapUpdateCommandUI(ID_DELETE_ALL, [this](CCmdUI* ui) { ui->Enable(GetItemCount() > 0); });
    MapCommand(ID_SHOW_ITEM_INFO, [this] { OnShowItemInfo(); });
    MapUpdateCommandUI(ID_SHOW_ITEM_INFO, [this](CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); });
    MapCommand(ID_TRANSMIT_HOLD_TRAY, [this] { TransmitTray(); });
    // Transmit also needs the display model and a transmit interface type other than
    // kLumivaneNone.
    MapUpdateCommandUI(ID_TRANSMIT_HOLD_TRAY, [this](CCmdUI* ui) {
        ui->Enable(GetItemCount() > 0 && m_pItems && m_pItems->GetTransmitInterfaceType() != kLumivaneNone);
    });
}

void CItemHoldListCtrl::TransmitTray() {
    // Returns quietly when the display model is gone or TransmitHoldTray returns nonzero; only a
    // zero result reaches the warning.
    if (!m_pItems || m_pItems->TransmitHoldTray(this) != 0)
        return;
    // Test keys stay off for as long as the message box is open.
    CTestKeysOff keysOff;
    AfxMessageBox(kTransmitFailedText, MB_OK | MB_ICONWARNING);
}

CItemHoldListCtrl::~CItemHoldListCtrl() {
    // Unregistering first leaves the display model with no pointer to a list that is being
    // destroyed.
    if (m_pItems)
        m_pItems->UnregisterHoldListCtrl(this);
    // Iterates a copy of the observed models, because detaching may change the list that
    // GetObservedModels returns.
    for (MvcModel* model : std::vector<MvcModel*>(GetObservedModels()))
        model->DetachObserver(this);
}

void CItemHoldListCtrl::OnModelDestroyed(MvcModel* model) {
    // Whichever model is going is nulled, so every later path that tests m_pItems or m_pSession
    // skips it.
    if (m_pItems && model == static_cast<MvcModel*>(m_pItems))
        m_pItems = nullptr;
    if (m_pSession && model == &m_pSession->GetSessionObservable())
        m_pSession = nullptr;
}

CHoldTray* CItemHoldListCtrl::GetTray() const {
    if (!m_pSession)
        return nullptr;
    // The tray is looked up by id on each call rather than held, so a tray gone from the session's
    // list yields null.
    const CHoldTrayList* trays = m_pSession->GetSessionDatabase().m_pHoldTrayList.get();
    return trays ? trays->GetItemFromId(m_nTrayID) : nullptr;
}

void CItemHoldListCtrl::AppendRow(const std::string& text, CItem* item, CHoldTrayItem* trayItem) {
    // The row is appended at the end of the list, and its Row goes in at the same index of m_rows,
    // keeping the two parallel; the item pointer is also stored as the row's item data.
    const int row = InsertItem(GetItemCount(), text.c_str());
    SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
    m_rows.insert(m_rows.begin() + row, Row{item, trayItem});
}

void CItemHoldListCtrl::LoadTray() {
    CHoldTray* tray = GetTray();
    if (!tray || !m_pItems)
        return;
    CSessionDatabase& db = m_pSession->GetSessionDatabase();
    // Seeding the set with the texts already shown lets a call after an append add only new
    // display strings. For example, two tray items that both display as the same string get one
    // row, for the first in tray order.
    const std::vector<std::string> texts = GetRowTexts();
    std::unordered_set<std::string> shown(texts.begin(), texts.end());
    for (CHoldTrayItem* trayItem : tray->m_Items) {
        CItem* item = m_pItems->FindItem(trayItem->m_ItemID);
        // Tray items whose id the item database no longer finds get no row.
        if (!item)
            continue;
        std::string text = TrayItemText(db, *trayItem);
        if (!shown.insert(text).second)
            continue;
        AppendRow(text, item, trayItem);
    }
}

void CItemHoldListCtrl::ReloadTray() {
    // The list and m_rows are cleared together so that LoadTray starts from two empty, parallel
    // sequences.
    DeleteAllItems();
    m_rows.clear();
    LoadTray();
}

CItem* CItemHoldListCtrl::GetRowItem(int row) const {
    // An out-of-range row, such as -1 for no selection, gives null.
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].item : nullptr;
}

CHoldTrayItem* CItemHoldListCtrl::GetRowTrayItem(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].trayItem
                                                              : nullptr;
}

std::vector<CHoldTrayItem*> CItemHoldListCtrl::GetSelectedTrayItems() const {
    std::vector<CHoldTrayItem*> items;
    const std::vector<int> rows = GetSelectedRows();
    // Walks the selected rows from last to first, keeping only rows that have both an item and a
    // tray item.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (GetRowItem(*row))
            if (CHoldTrayItem* trayItem = GetRowTrayItem(*row))
                items.push_back(trayItem);
    return items;
}

bool CItemHoldListCtrl::HasTrayItemRows() const {
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.trayItem != nullptr; });
}

std::vector<std::string> CItemHoldListCtrl::GetRowTexts() const {
    std::vector<std::string> texts;
    for (int row = 0; row < GetItemCount(); ++row)
        texts.push_back(GetItemText(row, 0));
    return texts;
}

void CItemHoldListCtrl::DeleteSelectedOrAll(bool selectedOnly) {
    CHoldTray* tray = GetTray();
    // The deletion runs in CDeleteItemsFromHoldTrayCmd through the session, which records it for
    // Undo. The rows change only when that command's notification returns to OnModelNotify.
    if (!tray || !m_pSession)
        return;
    m_pSession->LogAndExecuteCommand(
        std::make_unique<CDeleteItemsFromHoldTrayCmd>(*m_pSession, tray, this, selectedOnly));
}

void CItemHoldListCtrl::OnShowItemInfo() {
    const std::vector<int> rows = GetSelectedRows();
    // With several rows selected, only the first one's item sheet opens.
    CItem* item = rows.empty() ? nullptr : GetRowItem(rows.front());
    if (!item || !m_pItems)
        return;
    CTestKeysOff keysOff;
    CRemedyViewDlg sheet(m_pItems, item->GetId(), window());
    sheet.DoModal();
}

void CItemHoldListCtrl::OnRightClick(const QPoint& globalPos) {
    // The handler runs only while the session's test-mode bits include kItemTestMode and a handler
    // has been set.
    if (m_pSession && (m_pSession->GetSessionTestMode() & kItemTestMode) && m_contextMenu)
        m_contextMenu(globalPos);
}

bool CItemHoldListCtrl::CanDrop(const QMimeData* data) { return data && data->hasFormat(kDisplayItemsMimeType); }

bool CItemHoldListCtrl::DropDisplayItems(QDropEvent* event) {
    if (!event || !CanDrop(event->mimeData()))
        return false;
    CHoldTray* tray = GetTray();
    if (!tray || !m_pItems || !m_pSession)
        return false;
    // The proposed action is accepted before the copy runs; the command reads the dragged entries
    // out of the mime data.
    event->acceptProposedAction();
    m_pSession->LogAndExecuteCommand(std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(
        *m_pItems, *m_pSession, tray, ReadDisplayItemsMimeData(event->mimeData())));
    return true;
}

bool CItemHoldListCtrl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A DragEnter event is a QDragEnterEvent, which derives from QDragMoveEvent, so one cast
        // serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (CanDrop(drag->mimeData()) && GetTray()) {
            drag->acceptProposedAction();
            // Returning true consumes the event; foreign data, or a list without a tray, falls
            // through to CListCtrlEx.
            return true;
        }
        break;
    }
    case QEvent::Drop:
        if (DropDisplayItems(static_cast<QDropEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return CListCtrlEx::eventFilter(watched, event);
}

void CItemHoldListCtrl::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // A command concerns this list only when its tray has m_nTrayID; a null tray never matches.
    const auto namesMyTray = [this](const CHoldTray* tray) { return tray && tray->GetId() == m_nTrayID; };
    // No command: everything may have changed (the names of potencies and dosages
    // too), so the rows are made anew from the tray.
    if (cmd == nullptr) {
        ReloadTray();
        return;
    }
    switch (cmd->GetMessageId()) {
    case traycmd::kUpdateHoldTrays:
    case traycmd::kDeleteItemsFromAllHoldTrays:
    case CNewItemDatabaseCmd::kMessageId:   // the rows' items are looked up again
        ReloadTray();
        break;
    case traycmd::kCopyItemToHoldTray:
        if (namesMyTray(static_cast<CCopyItemToHoldTrayCmd*>(cmd)->GetTray()))
            LoadTray();
        break;
    case traycmd::kCopyDisplayItemsToHoldTray:
        if (namesMyTray(static_cast<CCopyDisplayItemsToHoldTrayCmd*>(cmd)->GetTray()))
            LoadTray();
        break;
    case traycmd::kDeleteItemsFromHoldTray:
        if (namesMyTray(static_cast<CDeleteItemsFromHoldTrayCmd*>(cmd)->GetTray()))
            ReloadTray();
        break;
    case traycmd::kDeleteHoldTrayItem: {
        // The rows of the removed items go, all in one pass; another item of the
        // tray with the same display string as one of them then gets a row of its own.
        const auto* removed = static_cast<CDeleteHoldTrayItemCmd*>(cmd);
        if (!namesMyTray(removed->GetTray()))
            break;
        const std::unordered_set<const CHoldTrayItem*> gone(removed->GetItems().begin(), removed->GetItems().end());
        std::vector<int> rows;
        std::unordered_set<std::string> goneNames;
        // Collects the indexes of rows whose tray item was removed, together with those items'
        // names.
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            if (gone.count(m_rows[row].trayItem) != 0) {
                rows.push_back(static_cast<int>(row));
                goneNames.insert(m_rows[row].trayItem->m_ItemName);
            }
        if (rows.empty())
            break;
        // The list rows and m_rows are removed using the same set, so they stay parallel.
        DeleteItems(rows);
        std::erase_if(m_rows, [&gone](const Row& r) { return gone.count(r.trayItem) != 0; });
        // Only an item of the same name can show the same text.
        const CHoldTray* tray = removed->GetTray();
        // LoadTray appends only the strings now missing, so the surviving rows keep their order.
        if (std::any_of(tray->m_Items.begin(), tray->m_Items.end(),
                        [&goneNames](const CHoldTrayItem* held) { return goneNames.count(held->m_ItemName) != 0; }))
            LoadTray();
        break;
    }
    default:
        break;
    }
}
