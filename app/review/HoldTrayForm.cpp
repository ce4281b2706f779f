/*
 * Shows the hold trays of one session as a table: an "Item #" column of row numbers, then one
 * column per tray, each tray's items running down its column. SetViewerModel binds the viewer id
 * and the session model, and OnInitialUpdate then observes the session model and builds the
 * columns before the rows. Trays() chooses the source list for both builds. FillRows places cells
 * by m_nColumns as the last BuildColumns left it, so columns must be built first whenever the set
 * of trays can change.
 */
#include "app/review/HoldTrayForm.h"

#include "app/items/HoldTrayCommands.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "widgets/ListCtrlEx.h"

#include <QVBoxLayout>

#include <string>

CHoldTrayForm::CHoldTrayForm(QWidget* parent) : QWidget(parent), m_pTable(new CListCtrlEx(this)) {
    SetControlId(this, IDD);
    SetControlId(m_pTable, IDC_TABLE);
    m_pTable->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER);
    m_pTable->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pTable);
}

CHoldTrayForm::~CHoldTrayForm() {
    if (m_pSessionModel)
        m_pSessionModel->DetachObserver(this);
}

// Only the session model is observed. Clearing both pointers makes Trays() return null, so later
// fills show nothing and the destructor does not detach.
void CHoldTrayForm::OnModelDestroyed(MvcModel* /*model*/) {
    m_pSessionModel = nullptr;
    m_pViewerModel = nullptr;
}

void CHoldTrayForm::SetViewerModel(CSessionViewerModel* model) {
    m_pViewerModel = model;
    if (!model)
        return;
    m_nViewerId = model->GetViewerId();
    m_pSessionModel = model->GetSessionModel();
}

void CHoldTrayForm::OnInitialUpdate() {
    // The IsAttached test keeps a repeated initial update from attaching the form twice.
    if (m_pSessionModel && !m_pSessionModel->IsAttached(this))
        m_pSessionModel->AttachObserver(this);
    BuildColumns();
    FillRows();
}

const CHoldTrayList* CHoldTrayForm::Trays() const {
    // m_nViewerId stays -1 until a viewer model is bound, so an unbound form has no trays.
    if (!m_pSessionModel || m_nViewerId < 0)
        return nullptr;
    if (m_nViewerId == 0)
        return m_pSessionModel->m_pHoldTrayList.get();
    return m_pViewerModel ? &m_pViewerModel->m_HoldTrays : nullptr;
}

void CHoldTrayForm::BuildColumns() {
    // The rows go with the columns because they are refilled from the new tray set afterwards.
    m_pTable->DeleteAllItems();
    while (m_pTable->GetColumnCount() > 0)
        m_pTable->DeleteColumn(0);
    m_nColumns = 0;
    m_pTable->AddColumn("Item #", m_nColumns++);
    if (const CHoldTrayList* trays = Trays())
        for (const CHoldTray* tray : *trays) {
            // A deleted tray has no number on the tray bar any more.
            const std::string caption =
                tray->IsOffered()
                    ? StrFormat("%d: %s", static_cast<int>(tray->m_DisplayOrder + 1), tray->m_DisplayName.c_str())
                    : tray->m_DisplayName;
            m_pTable->AddColumn(caption.c_str(), m_nColumns++);
        }
    for (int column = 0; column < m_nColumns; ++column)
        m_pTable->SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
}

void CHoldTrayForm::FillRows() {
    const CHoldTrayList* trays = Trays();
    if (!trays)
        return;
    m_pTable->DeleteAllItems();
    int rows = 0;
    for (const CHoldTray* tray : *trays) {
        // The column comes from the display order, not the list position: display order 2 goes to
        // column 3. An order outside the columns built is skipped.
        const long column = tray->m_DisplayOrder + 1;
        // A display order the columns do not reach has no place in the table.
        if (column < 1 || column >= m_nColumns)
            continue;
        int row = 0;
        for (const CHoldTrayItem* item : tray->m_Items) {
            // Rows are added only as a tray needs them. A first tray of 3 items adds rows "0" to
            // "2", and a later tray of 5 adds rows 3 and 4, so the row count ends at the longest
            // tray.
            for (; row >= rows; ++rows)
                m_pTable->AddItem(rows, 0, StrFormat("%d", rows).c_str());
            m_pTable->AddItem(row, static_cast<int>(column), TrayItemText(*m_pSessionModel, *item).c_str());
            ++row;
        }
    }
    for (int column = 0; column < m_nColumns; ++column)
        m_pTable->SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
}

void CHoldTrayForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd) {   // everything may have changed
        FillRows();
        return;
    }
    const UINT id = cmd->GetMessageId();
    if (id == CSelectSessionCmd::kMessageId) {
        // Only a viewer window reacts, and only to a selection in itself; viewer 0 ignores these.
        if (m_nViewerId > 0 && static_cast<CSelectSessionCmd*>(cmd)->m_nViewerId == m_nViewerId) {
            BuildColumns();
            FillRows();
        }
    } else if (id >= traycmd::kAddHoldTray && id <= traycmd::kUpdateHoldTrays) {
        // A viewer window's trays are its viewer model's copy, so that copy is read again before
        // the rebuild.
        if (m_nViewerId > 0 && m_pViewerModel)
            m_pViewerModel->ReloadHoldTrays();
        BuildColumns();
        FillRows();
    } else if ((id > traycmd::kUpdateHoldTrays && id <= 0x4079) || id == traycmd::kDeleteItemsFromAllHoldTrays) {
        FillRows();
    }
}
