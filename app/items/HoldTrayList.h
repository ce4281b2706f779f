// CItemHoldListCtrl: the list of one hold tray's items, a pane of the hold-tray bar.
// Each row is one tray item as its name followed by its potency and dosage (the
// display string); a row carries the item record and the tray item behind it.
//
// Contract:
//  - LoadTray adds the rows that are missing for the list's tray: items unknown to
//    the item database are not shown, and a display string is shown once.
//  - It follows the session model: a tray update (0x4073) and Clear All (0x4080)
//    reload it; the tray commands (0x4075-0x4078) reload it when they name its tray.
//    A new item database (0x2057 of the item display model) reloads it too, so
//    each row's item is the one the reopened database holds under its identifier.
//  - Commands (routed by the bar to the active pane's list first): 39001 tests the
//    tray in the main window, 39004 and 39005 delete the selected or all items
//    (recorded for Undo), 39003 and a double click show the first selected row's
//    item data sheet (test keys off); 40048 transmits the tray's items
//    (TransmitTray), enabled while the list has rows and a transmit device is set.
//  - A right click in item testing shows the bar's menu for this list's pane.
//  - Dropping display items of the item grid (mime type kDisplayItemsMimeType) adds
//    the dragged display items to the tray (those the grid still shows), recorded
//    for Undo.
//  - The item display model keeps a list of every tray list; a list takes itself out
//    of it when it is destroyed.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"
#include "widgets/ListCtrlEx.h"

#include <functional>
#include <string>
#include <vector>

class CHoldTray;
class CHoldTrayItem;
class CItem;
class CItemDisplayModel;
class IHoldTraySession;
class QDropEvent;
class QMimeData;
class QPoint;

// The drag of selected entries of the item grid; the entries themselves are the
// item display model's selection.
inline constexpr const char* kDisplayItemsMimeType = "application/x-tovric-display-items";

namespace traycmd {
constexpr UINT ID_TEST_ALL_HOLD_TRAYS = 39000;
constexpr UINT ID_TEST_TRAY = 39001;
constexpr UINT ID_SHOW_ITEM_INFO = 39003;
constexpr UINT ID_DELETE_SELECTED = 39004;
constexpr UINT ID_DELETE_ALL = 39005;
constexpr UINT ID_RENAME_TRAY = 39006;
constexpr UINT ID_CLEAR_ALL_HOLD_TRAYS = 40047;
constexpr UINT ID_TRANSMIT_HOLD_TRAY = 40048;
}  // namespace traycmd

class CItemHoldListCtrl : public CListCtrlEx, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    CItemHoldListCtrl(CItemDisplayModel& items, IHoldTraySession& session, int position, long trayId,
                      QWidget* parent = nullptr);
    ~CItemHoldListCtrl() override;

    int GetPosition() const { return m_nPosition; }
    void SetPosition(int position) { m_nPosition = position; }
    long GetTrayId() const { return m_nTrayID; }
    const std::string& GetTrayName() const { return m_strTrayName; }
    void SetTrayName(const std::string& name) { m_strTrayName = name; }
    // The list's tray in the session's tray list, or none.
    CHoldTray* GetTray() const;

    void LoadTray();
    void ReloadTray();
    CItem* GetRowItem(int row) const;
    CHoldTrayItem* GetRowTrayItem(int row) const;
    // The tray items of the selected rows, from the last row to the first.
    std::vector<CHoldTrayItem*> GetSelectedTrayItems() const;
    // True when a row stands for a tray item.
    bool HasTrayItemRows() const;
    std::vector<std::string> GetRowTexts() const;

    // 40048: the tray's items to the transmit device; a failure ends with the
    // warning kTransmitFailedText.
    void TransmitTray();

    // Adds the selected display items to the tray when the event carries ours.
    bool DropDisplayItems(QDropEvent* event);
    static bool CanDrop(const QMimeData* data);

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnShowItemInfo();
    // What a right click on the list does in item testing (the bar shows its menu).
    void SetContextMenuHandler(std::function<void(const QPoint& globalPos)> handler) {
        m_contextMenu = std::move(handler);
    }
    void OnRightClick(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    void AppendRow(const std::string& text, CItem* item, CHoldTrayItem* trayItem);
    void DeleteSelectedOrAll(bool selectedOnly);

    CItemDisplayModel* m_pItems;
    IHoldTraySession* m_pSession;
    std::string m_strTrayName;
    int m_nPosition;
    long m_nTrayID;
    struct Row {
        CItem* item = nullptr;
        CHoldTrayItem* trayItem = nullptr;
    };
    std::vector<Row> m_rows;
    std::function<void(const QPoint&)> m_contextMenu;
};
