/*
 * Builds the main window's three-page tab form and keeps the session model's trace cleanup and the
 * test keys in step with the chosen page. Create makes the pages and must succeed before
 * OnInitialUpdate, which does nothing without the active trace view. OnInitialUpdate runs once: it
 * registers the quick-view page in the main frame's slot, selects "Active Trace" and starts
 * observing the model. User tab changes reach OnTabChanged, which cleans up traces for Quick View;
 * SelectTab switches quietly. Both end in Layout.
 */
#include "app/live/TraceItemTabForm.h"

#include "anatomy/TestKeys.h"
#include "app/core/FrameSlots.h"
#include "app/items/windows/ItemInfoForm.h"
#include "app/review/SessionViewer.h"
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "platform/ui/ControlId.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

CTraceItemTabForm::CTraceItemTabForm(CSessionModel& model, CTracePaneSources panes, QWidget* parent)
    : QWidget(parent), m_pModel(&model), m_panes(std::move(panes)), m_pTabs(new QTabWidget(this)) {
    SetControlId(this, IDD);
    SetControlId(m_pTabs, IDC_TAB);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pTabs);
}

// The slot is cleared only while it still holds this form's quick-view page, so another form's
// registration is left alone.
CTraceItemTabForm::~CTraceItemTabForm() {
    // Not while the frame itself is being destroyed: its members are gone then.
    if (CFrameSlots* frame = FrameSlotsOf(m_pFrame.data());
        frame && m_pSessionTabForm && frame->m_pSessionTabForm == m_pSessionTabForm)
        frame->m_pSessionTabForm = nullptr;
    // The pages observe viewer model 0: they go before it.
    delete std::exchange(m_pTabs, nullptr);
    // Both pointers are null once OnModelDestroyed has seen the session model go first, so nothing
    // is removed then.
    if (m_pModel && m_pViewerModel)
        m_pModel->RemoveViewerModel(m_pViewerModel);
}

bool CTraceItemTabForm::Create() {
    if (!m_pModel)
        return false;
    m_pActiveTraceView = new CActiveTraceView(*m_pModel, m_panes, m_pTabs);
    SetControlId(m_pActiveTraceView, IDC_ACTIVE_TRACE);
    m_pActiveTraceView->SetTabForm(this);
    if (!m_pActiveTraceView->Create())
        return false;
    m_pSessionTabForm = CreateQuickViewSessionForm(*m_pModel, m_pTabs);
    if (!m_pSessionTabForm)
        return false;
    // The destructor later removes this same viewer model from the session model.
    m_pViewerModel = m_pModel->FindViewerModel(0);
    SetControlId(m_pSessionTabForm, IDC_QUICK_VIEW);
    // The item information page, on the item database when there is one.
    if (m_panes.items)
        m_pItemInfoForm = new CItemInfoForm(*m_pModel, *m_panes.items, m_pTabs);
    // Without an item database the third page is a plain widget, so m_pItemInfo is never null here
    // and Layout can compare against it.
    m_pItemInfo = m_pItemInfoForm ? m_pItemInfoForm : new QWidget(m_pTabs);
    SetControlId(m_pItemInfo, IDC_ITEM_INFO);

    m_pTabs->addTab(m_pActiveTraceView, QStringLiteral("Active Trace"));
    m_pTabs->addTab(m_pSessionTabForm, QStringLiteral("Quick View"));
    m_pTabs->addTab(m_pItemInfo, QStringLiteral("Item Viewer"));
    // Connected after the tabs are added, so the index change from adding the first tab runs no
    // cleanup.
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    return true;
}

void CTraceItemTabForm::OnInitialUpdate() {
    // Returns early on a repeated call, or when Create failed before making the active trace view.
    if (m_bPagesExist || !m_pActiveTraceView)
        return;
    CFrameSlots* frame = FrameSlotsOf(window());
    m_pFrame = frame ? window() : nullptr;
    if (frame)
        frame->m_pSessionTabForm = m_pSessionTabForm;
    m_pActiveTraceView->OnInitialUpdate();
    if (m_pItemInfoForm)
        m_pItemInfoForm->OnInitialUpdate();
    m_bPagesExist = true;
    SelectTab(kActiveTrace);
    if (m_pModel)
        m_pModel->AttachObserver(this);
}

void CTraceItemTabForm::SelectTab(int index) {
    {
        // Blocking the signal keeps OnTabChanged from running, so selecting Quick View here
        // deletes no traces; Layout is then called directly.
        const QSignalBlocker programmatic(m_pTabs);
        m_pTabs->setCurrentIndex(index);
    }
    Layout();
}

void CTraceItemTabForm::OnTabChanged(int index) {
    if (index == kQuickView && m_pModel) {
        // Executed directly, never logged: the removed traces go with the command.
        CDeleteSuperfluousTracesCmd superfluous(*m_pModel);
        superfluous.Execute();
    }
    Layout();
}

void CTraceItemTabForm::Layout() {
    if (!m_bPagesExist)
        return;
    QWidget* page = m_pTabs->currentWidget();
    if (page)
        page->setFocus();
    EnableTestKeys(page != m_pItemInfo);
}

void CTraceItemTabForm::OnModelDestroyed(MvcModel* model) {
    // Notifications from any other model are ignored.
    if (model == m_pModel) {
        m_pModel = nullptr;
        m_pViewerModel = nullptr;
    }
}
