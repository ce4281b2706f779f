/*
 * Shows one stacked-bar pane per hold tray of the session database, each pane holding the tray's
 * CItemHoldListCtrl, and routes the tray menu's commands. Create attaches the bar to the session
 * observable and to the item model and builds the panes in tray-list order; OnModelNotify then
 * adds, removes or lays out panes again as tray commands arrive. Menu choices and menu updates go
 * first to the top-level window when it is a separate command target, then to the bar. The bar's
 * OnCmdMsg hands them to the list of the right-clicked or active pane before using its own mapped
 * handlers. m_bFromMenu is set only for the span of such a dispatch, so that CommandList picks the
 * right-clicked pane.
 */
#include "app/items/HoldTrayBar.h"

#include "anatomy/TestKeys.h"
#include "app/core/FrameSlots.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/HoldTraySession.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "store/core/NewNameDlg.h"
#include "store/core/TextWidths.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/session/SessionDatabase.h"
#include "widgets/ImageList.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QMenu>

namespace {

// Numbers from one: display order 0 and name A give '1: A'.
QString Caption(long displayOrder, const std::string& name) {
    return QString::fromStdString(StrFormat("%d: %s", static_cast<int>(displayOrder + 1), name.c_str()));
}

// A pane-menu item being updated.
class CActionCmdUI : public CCmdUI {
public:
    // Lets the same update handlers that serve command ids enable and retitle a pane-menu action.
    explicit CActionCmdUI(QAction* action) : m_action(action) {}

protected:
    void OnEnable(bool on) override { m_action->setEnabled(on); }
    void OnSetText(const std::string& text) override { m_action->setText(QString::fromStdString(text)); }

private:
    QAction* m_action;
};

}  // namespace

CHoldTrayOutlookWnd::CHoldTrayOutlookWnd(CItemDisplayModel& items, IHoldTraySession& session, QWidget* parent)
    : CStackedBar(parent), m_pItems(&items), m_pSession(&session) {
    m_plainFont = QApplication::font();
    // Standard trays get the bold copy and the others the plain font; see DecoratePane.
    m_boldFont = m_plainFont;
    m_boldFont.setBold(true);

    // Only the first image of the bitmap is kept, as the icon every pane shows; the image list
    // itself is local to the constructor.
    CImageList paneImages;
    paneImages.Create(LoadItemBitmap(IDB_HOLD_TRAYS), 16, 0, kHoldTraysMask);
    m_paneIcon = paneImages.GetIcon(0);
    m_pMenu = new QMenu(QStringLiteral("&HoldTrays"), this);
    // An entry with a null text becomes a separator. Every other entry's id is stored in its
    // action's data, where UpdateMenu reads it back.
    const struct {
        UINT id;
        const char* text;
    } entries[] = {
        {traycmd::ID_TEST_TRAY, "&Test Tray In Main Window"},
        {traycmd::ID_TEST_ALL_HOLD_TRAYS, "Test &All Hold Trays"},
        {0, nullptr},
        {traycmd::ID_RENAME_TRAY, "&Rename Tray"},
        {0, nullptr},
        {traycmd::ID_DELETE_SELECTED, "&Delete Selected Items"},
        {traycmd::ID_DELETE_ALL, "Delete &All Items"},
        {traycmd::ID_CLEAR_ALL_HOLD_TRAYS, "C&lear All Hold Trays"},
        {0, nullptr},
        {traycmd::ID_SHOW_ITEM_INFO, "&Show Item Info..."},
        {traycmd::ID_TRANSMIT_HOLD_TRAY, "Trans&mit Hold Tray Items"},
    };
    for (const auto& entry : entries) {
        if (!entry.text) {
            m_pMenu->addSeparator();
            continue;
        }
        QAction* action = m_pMenu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.id);
        // The id is captured by value, so each action dispatches its own command.
        connect(action, &QAction::triggered, this, [this, id = entry.id] { RunMenuCommand(id); });
    }
    // Enable state and text are worked out again each time the menu is about to open.
    connect(m_pMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    // Activating a pane makes its tray the session's current hold tray. Nothing happens for a pane
    // without a tray list, or after the session has gone.
    connect(this, &CStackedBar::PaneActivated, this, [this](int index) {
        if (CItemHoldListCtrl* list = GetPaneList(index); list && m_pSession)
            m_pSession->SetCurrentHoldTray(list->GetTrayId());
    });

    // These are the bar's own handlers; OnCmdMsg reaches them only when the chosen pane list
    // declines.
    MapCommand(traycmd::ID_TEST_ALL_HOLD_TRAYS, [this] {
        if (m_pItems)
            m_pItems->ShowAllHoldTrayItems();
    });
    MapUpdateCommandUI(traycmd::ID_TEST_ALL_HOLD_TRAYS, [this](CCmdUI* ui) {
        if (m_pItems)
            m_pItems->OnUpdateShowAllHoldTrayItems(ui);
        else
            ui->Enable(false);
    });
    MapCommand(traycmd::ID_RENAME_TRAY, [this] { OnRenameTray(); });
    // Offered only from the fourth pane on (index above 2).
    MapUpdateCommandUI(traycmd::ID_RENAME_TRAY, [this](CCmdUI* ui) { ui->Enable(GetRightClickedPane() > 2); });
    MapCommand(traycmd::ID_CLEAR_ALL_HOLD_TRAYS, [this] {
        if (m_pSession)
            m_pSession->LogAndExecuteCommand(std::make_unique<CDeleteItemsFromAllHoldTraysCmd>(*m_pSession));
    });
    // Enabled while any pane's list has at least one row; the loop stops at the first such pane.
    MapUpdateCommandUI(traycmd::ID_CLEAR_ALL_HOLD_TRAYS, [this](CCmdUI* ui) {
        bool rows = false;
        for (int i = 0; i < GetPaneCount() && !rows; ++i)
            rows = GetPaneList(i) && GetPaneList(i)->GetItemCount() > 0;
        ui->Enable(rows);
    });
}

// The frame's slot is cleared only if it still points to this bar, so a bar registered later stays
// hooked. Then the bar detaches from each observed model, walking a copy of the list.
CHoldTrayOutlookWnd::~CHoldTrayOutlookWnd() {
    if (CFrameSlots* frame = FrameSlotsOf(m_pFrame); frame && frame->m_pHoldTrayBar == this)
        frame->m_pHoldTrayBar = nullptr;
    for (MvcModel* model : std::vector<MvcModel*>(GetObservedModels()))
        model->DetachObserver(this);
}

// Either model may go first; each pointer is cleared on its own, and OnModelNotify and Create do
// nothing while either is null.
void CHoldTrayOutlookWnd::OnModelDestroyed(MvcModel* model) {
    if (m_pItems && model == static_cast<MvcModel*>(m_pItems))
        m_pItems = nullptr;
    if (m_pSession && model == &m_pSession->GetSessionObservable())
        m_pSession = nullptr;
}

// Takes effect only when the top-level window has frame slots; m_pFrame keeps that window so the
// destructor can find the slot again.
void CHoldTrayOutlookWnd::RegisterWithFrame() {
    if (CFrameSlots* frame = FrameSlotsOf(window())) {
        frame->m_pHoldTrayBar = this;
        m_pFrame = window();
    }
}

// Both model pointers must be set, as they are dereferenced. Each list takes the next child
// control id, counting up from the field's start value for the bar's lifetime. A right click on
// the list looks up its pane index at click time, because indices shift as panes come and go.
CItemHoldListCtrl* CHoldTrayOutlookWnd::MakeList(const CHoldTray& tray, int position) {
    auto* list = new CItemHoldListCtrl(*m_pItems, *m_pSession, position, tray.GetId(), this);
    SetControlId(list, m_nNextChildId++);
    list->SetTrayName(tray.m_DisplayName);
    list->SetContextMenuHandler([this, list](const QPoint& globalPos) {
        const int pane = FindPane(list);
        if (pane >= 0)
            RightClickCaption(pane, globalPos);
    });
    // The list is filled from the tray before its pane is added.
    list->LoadTray();
    return list;
}

void CHoldTrayOutlookWnd::DecoratePane(int index, const CHoldTray& tray) {
    SetPaneIcon(index, m_paneIcon);
    SetPaneMenu(index, m_pMenu);
    SetPaneBackground(index, ToQColor(GetSysColor(COLOR_BTNFACE)));
    SetPaneFont(index, tray.m_IsBuiltIn != 0 ? m_boldFont : m_plainFont);
}

// Runs once: a second call, or a call after either model has gone, does nothing. It attaches to
// both models before reading the trays; positions count 0, 1, 2… in list order, whatever the
// display orders are.
void CHoldTrayOutlookWnd::Create() {
    if (m_bCreated || !m_pItems || !m_pSession)
        return;
    m_pSession->GetSessionObservable().AttachObserver(this);
    m_pItems->AttachObserver(this);
    const CHoldTrayList* trays = m_pSession->GetSessionDatabase().m_pHoldTrayList.get();
    int i = 0;
    if (trays) {
        for (const CHoldTray* tray : *trays) {
            const int index = AddPane(MakeList(*tray, i++), Caption(tray->m_DisplayOrder, tray->m_DisplayName));
            DecoratePane(index, *tray);
        }
    }
    ActivatePane(0);
    m_bCreated = true;
}

// Null when the pane's widget is not a CItemHoldListCtrl.
CItemHoldListCtrl* CHoldTrayOutlookWnd::GetPaneList(int index) const {
    return dynamic_cast<CItemHoldListCtrl*>(GetPaneWindow(index));
}

// Every notification is ignored once either model has gone.
void CHoldTrayOutlookWnd::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!m_pItems || !m_pSession)
        return;
    // No command: everything may have changed; the tray lists refresh themselves.
    if (cmd == nullptr) {
        update();
        return;
    }
    switch (cmd->GetMessageId()) {
    // The new pane goes in at the tray's display order, clamped to the end: with 3 panes and order
    // 5 it becomes index 3, while its caption still reads '6: …'.
    case traycmd::kAddHoldTray: {
        const CHoldTray* tray = static_cast<CAddHoldTrayCmd*>(cmd)->m_pTray;
        if (!tray)
            break;
        const int order = static_cast<int>(tray->m_DisplayOrder);
        CItemHoldListCtrl* list = MakeList(*tray, order);
        const int index = InsertPane(order < GetPaneCount() ? order : GetPaneCount(), list,
                                     Caption(tray->m_DisplayOrder, tray->m_DisplayName));
        DecoratePane(index, *tray);
        break;
    }
    case traycmd::kDeleteHoldTray: {
        const long trayId = static_cast<CDeleteHoldTrayCmd*>(cmd)->GetTrayId();
        // Walks backward, so a removal does not shift the indices still to be visited.
        for (int i = GetPaneCount() - 1; i >= 0; --i)
            if (CItemHoldListCtrl* list = GetPaneList(i); list && list->GetTrayId() == trayId)
                RemovePane(i);
        // Detaches the list from both models, also from the round that runs now.
        if (CItemHoldListCtrl* list = m_pItems->FindHoldListCtrlByTray(trayId)) {
            // The item model lets go of the list before it is deleted.
            m_pItems->UnregisterHoldListCtrl(list);
            delete list;
        }
        break;
    }
    // Removes all panes, then adds back, in list order, a pane for each tray that already has a
    // registered list. A tray without a list gets no pane but still uses up a position, so
    // positions keep matching list order.
    case traycmd::kUpdateHoldTrays: {
        const int active = std::max(0, GetActivePane());
        while (GetPaneCount() > 0)
            RemovePane(GetPaneCount() - 1);
        const CHoldTrayList* trays = m_pSession->GetSessionDatabase().m_pHoldTrayList.get();
        int position = 0;
        if (trays) {
            for (const CHoldTray* tray : *trays) {
                CItemHoldListCtrl* list = m_pItems->FindHoldListCtrlByTray(tray->GetId());
                if (!list) {
                    ++position;
                    continue;
                }
                list->SetPosition(position++);
                list->SetTrayName(tray->m_DisplayName);
                const int index = AddPane(list, Caption(tray->m_DisplayOrder, tray->m_DisplayName));
                DecoratePane(index, *tray);
            }
        }
        // Restores the earlier active index, clamped to the last pane: with active index 4 and 3
        // panes left, index 2 is activated.
        ActivatePane(std::min(active, GetPaneCount() - 1));
        break;
    }
    default:
        break;
    }
}

// During a menu dispatch with a right-clicked pane, that pane's list; otherwise the active pane's
// list.
CItemHoldListCtrl* CHoldTrayOutlookWnd::CommandList() const {
    return GetPaneList(m_bFromMenu && GetRightClickedPane() >= 0 ? GetRightClickedPane() : GetActivePane());
}

// The chosen list gets the first chance; the bar's own mapped handlers answer only if it declines.
bool CHoldTrayOutlookWnd::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    if (CItemHoldListCtrl* list = CommandList(); list && list->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

// The command goes to the top-level window first when that is a separate command target. If the
// window is missing, is this bar, or declines, the bar handles the command itself. The flag spans
// the whole dispatch, so the right-clicked pane's list is the one consulted.
void CHoldTrayOutlookWnd::RunMenuCommand(UINT id) {
    m_bFromMenu = true;
    auto* frame = dynamic_cast<CCmdTarget*>(window());
    if (!frame || frame == static_cast<CCmdTarget*>(this) || !frame->OnCmdMsg(id, CN_COMMAND, nullptr))
        OnCmdMsg(id, CN_COMMAND, nullptr);
    m_bFromMenu = false;
}

// Each non-separator action is probed the same way, frame first and then the bar; an action nobody
// answers is disabled.
void CHoldTrayOutlookWnd::UpdateMenu() {
    m_bFromMenu = true;
    auto* frame = dynamic_cast<CCmdTarget*>(window());
    for (QAction* action : m_pMenu->actions()) {
        if (action->isSeparator())
            continue;
        CActionCmdUI ui(action);
        // The id comes from the action's data, set in the constructor.
        ui.m_nID = action->data().toUInt();
        if (!(frame && frame != static_cast<CCmdTarget*>(this) && frame->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui)) &&
            !OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui))
            action->setEnabled(false);
    }
    m_bFromMenu = false;
}

// Acts on the right-clicked pane. A missing tray, a built-in tray or a gone session ends it
// without a word.
void CHoldTrayOutlookWnd::OnRenameTray() {
    const int pane = GetRightClickedPane();
    CItemHoldListCtrl* list = GetPaneList(pane);
    CHoldTray* tray = list ? list->GetTray() : nullptr;
    if (!tray || tray->m_IsBuiltIn != 0 || !m_pSession)
        return;
    CNewNameDlg dialog(window());
    // Limits the name to the width of the stored column.
    dialog.LimitName(widths::tblHoldTrays::DisplayName, "A hold tray name");
    dialog.m_strPrompt = "Enter new tray name:";
    dialog.m_strName = tray->m_DisplayName;
    {
        CTestKeysOff keysOff;
        if (dialog.DoModal() != IDOK)
            return;
    }
    // The tray takes the name only once the database has it.
    if (!tray->RenameTray(&m_pSession->GetSessionDatabase(), dialog.m_strName.c_str()))
        return;
    list->SetTrayName(tray->m_DisplayName);
    // The caption number comes from the pane index, not the tray's display order: pane 3 shows '4:
    // …'.
    SetPaneCaption(pane, Caption(pane, tray->m_DisplayName));
}
