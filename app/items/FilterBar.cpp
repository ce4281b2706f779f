/*
 * Shows the session's test filters in three places and lets the user choose which are active.
 * CFilterListCtrl lists every filter with a check box that mirrors its active flag.
 * CFilterSelectDialog hosts that list and writes the checks back to the filters on OK.
 * CFilterOutlookWnd lists only the active filters; a click on its pane caption posts a request
 * that runs the session's filter selection. CFilterHoldForm stacks that bar over the hold-tray
 * bar. Both lists observe the session's observable model and store each filter's identifier as a
 * row's item data, which is how rows are matched back to filters.
 */
#include "app/items/FilterBar.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayBar.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTraySession.h"
#include "platform/mvc/MvcModel.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"
#include "store/session/SessionDatabase.h"
#include "widgets/SysColor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The session database's filter list, or null when the session pointer has been cleared by
// OnModelDestroyed or the database holds no list; every caller checks the result before use.
CFilterList* Filters(IHoldTraySession* session) {
    return session ? session->GetSessionDatabase().m_pFilterList.get() : nullptr;
}

// Removes the row whose item data is the filter's identifier.
void RemoveFilterRow(CListCtrlEx& list, long filterId) {
    // Only the first row carrying the identifier is deleted; when no row matches, the list is left
    // unchanged.
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (static_cast<long>(list.GetItemData(row)) == filterId) {
            list.DeleteItem(row);
            return;
        }
}

// Walks a copy of the observed models, so the loop does not depend on the observer's own list
// staying the same while each model detaches it.
void DetachAll(MvcDefObserver& observer) {
    for (MvcModel* model : std::vector<MvcModel*>(observer.GetObservedModels()))
        model->DetachObserver(&observer);
}

}  // namespace

// --- the check list ------------------------------------------------------------------------------

CFilterListCtrl::CFilterListCtrl(IHoldTraySession& session, QWidget* parent) : CListCtrlEx(parent), m_pSession(&session) {
    // Puts the control in plain list mode and adds a check box to each row; that check is the only
    // per-row state the dialog reads back.
    ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
    // The destructor detaches from every observed model; if the session's model is destroyed
    // first, OnModelDestroyed clears the pointer instead.
    session.GetSessionObservable().AttachObserver(this);
}

CFilterListCtrl::~CFilterListCtrl() { DetachAll(*this); }

// Once the pointer is null, LoadFilters leaves the list empty and no notification can reach the
// session again.
void CFilterListCtrl::OnModelDestroyed(MvcModel* /*model*/) { m_pSession = nullptr; }

// Rebuilds every row in filter-list order: the text is the display name, the item data the
// identifier, and the check is set for any non-zero active flag. Checks the user has not confirmed
// are lost, which is why only a filter-update command calls this.
void CFilterListCtrl::LoadFilters() {
    DeleteAllItems();
    const CFilterList* filters = Filters(m_pSession);
    if (!filters)
        return;
    for (const CTestFilter* filter : *filters) {
        const int row = InsertItem(GetItemCount(), filter->m_DisplayName.c_str());
        SetItemData(row, static_cast<DWORD_PTR>(filter->GetId()));
        SetCheck(row, filter->m_bActive != 0);
    }
}

// A linear search by item data; it returns the first matching row, so with two rows for one
// identifier the later one is never found.
int CFilterListCtrl::FindFilterRow(long filterId) const {
    for (int row = 0; row < GetItemCount(); ++row)
        if (static_cast<long>(GetItemData(row)) == filterId)
            return row;
    return -1;
}

void CFilterListCtrl::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // Everything may have changed: the rows are drawn again, but not filled again,
    // as they may hold check marks the user has not confirmed yet.
    if (cmd == nullptr) {
        if (GetItemCount() > 0)
            RedrawItems(0, GetItemCount() - 1);
    } else if (cmd->GetMessageId() == traycmd::kUpdateFilters) {
        LoadFilters();
    } else if (cmd->GetMessageId() == traycmd::kDeleteFilter) {
        // The message id decides the cast: a delete-filter command is treated as a
        // CDeleteFilterCmd and only its identifier is read.
        RemoveFilterRow(*this, static_cast<CDeleteFilterCmd*>(cmd)->GetFilterId());
    }
}

// --- the selection dialog ---------------------------------------------------------------------------

CFilterSelectDialog::CFilterSelectDialog(IHoldTraySession& session, QWidget* parent)
    : CDialog(IDD, parent), m_session(session), m_pList(new CFilterListCtrl(session, this)) {
    setWindowTitle(QStringLiteral("Filter Selection"));
    SetControlId(m_pList, IDC_FILTER_LIST);
    auto* clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    SetControlId(clearAll, IDC_CLEAR_ALL);
    // Clear All acts at once through OnClearAll rather than waiting for OK.
    connect(clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Put a check mark next to a filter to enable it for display."), this));
    layout->addWidget(m_pList, 1);
    QDialogButtonBox* buttons = CreateOkCancelButtons();
    // In the reset role the button sits beside OK and Cancel without accepting or rejecting the
    // dialog.
    buttons->addButton(clearAll, QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);
}

// The list is filled after the refresh, whatever the refresh returns, so the dialog always opens
// on the filters as stored.
bool CFilterSelectDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Another program may have added, renamed or deleted filters since they were read.
    m_session.RefreshFilterList();
    m_pList->LoadFilters();
    return true;
}

void CFilterSelectDialog::OnClearAll() {
    // The marks go at once, so they stay cleared also after Cancel.
    if (CFilterList* filters = Filters(&m_session))
        for (CTestFilter* filter : *filters)
            filter->m_bActive = 0;
    // The row checks are cleared too, so an OK after Clear All writes zeros rather than restoring
    // the old marks.
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        m_pList->SetCheck(row, false);
}

void CFilterSelectDialog::OnOK() {
    // The choice goes by the filters the file holds now: a list read again shows
    // them, each row with the check the user gave it.
    std::map<long, bool> checks;
    // checks keeps each row's check under its filter identifier; ticked keeps the identifier and
    // shown name of each checked row for the message below.
    std::vector<std::pair<long, std::string>> ticked;
    for (int row = 0; row < m_pList->GetItemCount(); ++row) {
        const long id = static_cast<long>(m_pList->GetItemData(row));
        // With a duplicate identifier the last row's check wins.
        checks[id] = m_pList->GetCheck(row);
        if (checks[id])
            ticked.emplace_back(id, m_pList->GetItemText(row, 0));
    }
    // When the refresh returns true, each row whose identifier was recorded above gets its earlier
    // check back; a row whose identifier was not seen before keeps whatever check it has.
    if (m_session.RefreshFilterList())
        for (int row = 0; row < m_pList->GetItemCount(); ++row)
            if (const auto found = checks.find(static_cast<long>(m_pList->GetItemData(row))); found != checks.end())
                m_pList->SetCheck(row, found->second);
    // Read after the refresh, so the checked identifiers are matched against the filters stored
    // now; with no list at all, every checked filter counts as gone.
    CFilterList* filters = Filters(&m_session);
    // gone collects the quoted name of each checked filter missing from the refreshed list; an
    // unchecked filter that was deleted raises no message.
    std::vector<std::string> gone;
    for (const auto& [id, name] : ticked)
        if (!filters || !filters->GetItemFromId(id))
            gone.push_back("'" + name + "'");
    if (!gone.empty()) {
        // Nothing is marked: the list stays open on the filters as stored.
        std::string names;
        // Joins the names as a sentence: one name gives 'A', two give 'A' and 'B', three give 'A',
        // 'B' and 'C'.
        for (std::size_t i = 0; i < gone.size(); ++i)
            names += (i == 0 ? "" : i + 1 == gone.size() ? " and " : ", ") + gone[i];
        const bool one = gone.size() == 1;
        CTestKeysOff keysOff;
        AfxMessageBox("Another program deleted the filter" + std::string(one ? " " : "s ") + names +
                          " since " + (one ? "it was" : "they were") + " shown here, so no filter was marked. The "
                          "list shows the filters as they are stored now.",
                      MB_OK | MB_ICONINFORMATION);
        // Returns without CDialog::OnOK, so the dialog stays open and no filter's flag has been
        // touched.
        return;
    }
    // Each row writes its check to the filter with its identifier as 1 or 0; a row whose filter is
    // missing from the list is skipped.
    if (filters)
        for (int row = 0; row < m_pList->GetItemCount(); ++row)
            if (CTestFilter* filter = filters->GetItemFromId(static_cast<long>(m_pList->GetItemData(row))))
                filter->m_bActive = m_pList->GetCheck(row) ? 1 : 0;
    // The dialog closes only after every flag has been written.
    CDialog::OnOK();
}

// --- the filter bar --------------------------------------------------------------------------------------

CFilterOutlookWnd::CFilterOutlookWnd(IHoldTraySession& session, QWidget* parent)
    : CStackedBar(parent), m_pSession(&session), m_pList(new CListCtrlEx(this)) {
    // LVS_SHOWSELALWAYS keeps the selection visible while the list does not have focus.
    m_pList->ModifyStyle(LVS_TYPEMASK, LVS_LIST | LVS_SHOWSELALWAYS);
    SetControlId(m_pList, IDC_FILTER_LIST);
    // The single pane gets index 0, which SetPaneBackground and ActivatePane address below.
    AddPane(m_pList, QStringLiteral("Filters..."));
    SetPaneBackground(0, ToQColor(GetSysColor(COLOR_BTNFACE)));
    setToolTip(QStringLiteral("Click to select filters"));
    ActivatePane(0);
    // The constructor fills nothing; the list stays empty until a null or filter-update
    // notification arrives.
    session.GetSessionObservable().AttachObserver(this);
}

CFilterOutlookWnd::~CFilterOutlookWnd() { DetachAll(*this); }

void CFilterOutlookWnd::OnModelDestroyed(MvcModel* /*model*/) { m_pSession = nullptr; }

bool CFilterOutlookWnd::OnActivateRequest(int /*index*/) {
    // Posted, so the click ends before the dialog runs.
    QMetaObject::invokeMethod(this, [this] { OnSelectFilters(); }, Qt::QueuedConnection);
    return true;
}

// Does nothing once the session's model has been destroyed.
void CFilterOutlookWnd::OnSelectFilters() {
    if (m_pSession)
        m_pSession->SelectTestFilters();
}

void CFilterOutlookWnd::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // No command: everything may have changed, so the selected filters are listed anew.
    if (cmd == nullptr || cmd->GetMessageId() == traycmd::kUpdateFilters) {
        // Rebuilds from the list: only filters with a non-zero active flag get a row, in list
        // order, each with its identifier as item data.
        m_pList->DeleteAllItems();
        if (const CFilterList* filters = Filters(m_pSession))
            for (const CTestFilter* filter : *filters)
                if (filter->m_bActive) {
                    const int row = m_pList->InsertItem(m_pList->GetItemCount(), filter->m_DisplayName.c_str());
                    m_pList->SetItemData(row, static_cast<DWORD_PTR>(filter->GetId()));
                }
    } else if (cmd->GetMessageId() == traycmd::kDeleteFilter) {
        // As in CFilterListCtrl, the message id decides the cast to CDeleteFilterCmd.
        RemoveFilterRow(*m_pList, static_cast<CDeleteFilterCmd*>(cmd)->GetFilterId());
    } else {
        // Any other command leaves the list untouched and skips the repaint.
        return;
    }
    // Schedules a repaint once the list has changed.
    update();
}

// --- the form ---------------------------------------------------------------------------------------------

CFilterHoldForm::CFilterHoldForm(CItemDisplayModel& items, IHoldTraySession& session, QWidget* parent)
    : QWidget(parent), m_pFilterBar(new CFilterOutlookWnd(session, this)),
      m_pHoldTrayBar(new CHoldTrayOutlookWnd(items, session, this)) {
    SetControlId(this, IDD);
    // Both bars carry the same control id.
    SetControlId(m_pFilterBar, IDC_BARS);
    SetControlId(m_pHoldTrayBar, IDC_BARS);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch factors 40 and 60 share the form's height between the filter bar and the tray bar in
    // that ratio.
    layout->addWidget(m_pFilterBar, 40);
    layout->addWidget(m_pHoldTrayBar, 60);
}

// The tray panes are built here rather than in the constructor. Registration looks up the
// top-level window, so it takes effect only once the form sits inside the frame.
void CFilterHoldForm::OnInitialUpdate() {
    m_pHoldTrayBar->Create();
    m_pHoldTrayBar->RegisterWithFrame();
}
