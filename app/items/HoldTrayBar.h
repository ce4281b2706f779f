// CHoldTrayOutlookWnd: the hold-tray bar, a stacked bar with one pane per hold tray
// of the session database, each pane holding the tray's list (CItemHoldListCtrl).
//
// Contract:
//  - Create builds the panes once, in tray-list order, captioned "%d: %s" (display
//    order + 1, tray name), in bold for a standard tray; it registers the bar in the
//    main frame's hold-tray routing slot when its window is the main frame.
//  - It follows the session model: a tray added (0x4070) gets a list and a pane at
//    its display order (appended past the end); a tray deleted (0x4071) loses its
//    pane and list; the tray update (0x4073) lays the panes out again in list order.
//  - Commands go first to the list of the pane whose menu was used (the right-clicked
//    pane) or, from elsewhere, of the active pane, then to the bar: 39000 "Test All
//    Hold Trays", 39006 "Rename Tray" (panes from the fourth on; standard trays keep
//    their names; not recorded for Undo), 40047 "Clear All Hold Trays" (recorded).
//  - A click on a pane's caption makes its tray the session's current hold tray.
//  - Each pane carries the "&HoldTrays" menu; its commands go to the main window.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"
#include "widgets/StackedBar.h"

#include <QFont>
#include <QIcon>

class CHoldTray;
class CItemDisplayModel;
class CItemHoldListCtrl;
class IHoldTraySession;
class QMenu;

class CHoldTrayOutlookWnd : public CStackedBar, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    CHoldTrayOutlookWnd(CItemDisplayModel& items, IHoldTraySession& session, QWidget* parent = nullptr);
    ~CHoldTrayOutlookWnd() override;

    // Builds the panes; once.
    void Create();
    // Registers in the main frame's routing slot (when the window is the main frame).
    void RegisterWithFrame();
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    CItemHoldListCtrl* GetPaneList(int index) const;
    QMenu* GetTrayMenu() const { return m_pMenu; }
    // Runs a command of the pane menu as choosing it there does.
    void RunMenuCommand(UINT id);
    void OnRenameTray();

protected:
    void OnModelDestroyed(MvcModel* model) override;

private:
    CItemHoldListCtrl* MakeList(const CHoldTray& tray, int position);
    void DecoratePane(int index, const CHoldTray& tray);
    CItemHoldListCtrl* CommandList() const;
    void UpdateMenu();

    CItemDisplayModel* m_pItems;
    IHoldTraySession* m_pSession;
    QFont m_plainFont;
    QFont m_boldFont;
    QIcon m_paneIcon;   // every pane's: the first image of bitmap 619
    QMenu* m_pMenu = nullptr;
    QWidget* m_pFrame = nullptr;
    int m_nNextChildId = 1224;
    bool m_bCreated = false;
    bool m_bFromMenu = false;
};
