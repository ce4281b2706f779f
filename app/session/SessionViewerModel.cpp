/*
 * Implements the per-viewer model. The constructor takes a viewer number from the session model,
 * copies that model's last sort settings and, if the session is open, reads the hold trays. Each
 * notifying setter stores its value here and, except for the reference flag, in the session model
 * too. It then tells the observers with a command built from the value and this viewer's number.
 * The report object is made on first use and kept for the life of the viewer model.
 */
#include "app/session/SessionViewerModel.h"

#include "anatomy/TestKeys.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionLinks.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionReport.h"
#include "platform/base/Result.h"

// The number is taken in the initializer list, so a null session model gives 0 without using up a
// counter value.
CSessionViewerModel::CSessionViewerModel(CSessionModel* sessionModel)
    : m_pSessionModel(sessionModel), m_nViewerId(sessionModel ? sessionModel->TakeNextViewerId() : 0) {
    if (m_pSessionModel) {
        // A new viewer starts with the sort order and index the last setter call left in the
        // session model.
        m_nSortOrder = m_pSessionModel->m_nViewerSortOrder;
        m_nSortIndex = m_pSessionModel->m_nViewerSortIndex;
        // Session id 0 is the session in progress; when the session model is closed the tray list
        // stays empty.
        if (m_pSessionModel->IsOpen())
            m_HoldTrays.LoadSessionTrays(m_pSessionModel, 0);   // shown
    }
}

CSessionViewerModel::~CSessionViewerModel() = default;

void CSessionViewerModel::ReloadHoldTrays() {
    if (m_pSessionModel && m_pSessionModel->IsOpen())
        m_HoldTrays.LoadSessionTrays(m_pSessionModel, m_nSelectedSessionId);   // shown
}

template <class Cmd>
void CSessionViewerModel::Announce(MvcDefObserver* sender, int value) {
    // The command lives on this stack frame, so observers may use the pointer only during
    // NotifyObservers.
    Cmd cmd(value, m_nViewerId);
    NotifyObservers(sender, &cmd);
}

void CSessionViewerModel::SetSortIndex(MvcDefObserver* sender, int index) {
    m_nSortIndex = index;
    if (m_pSessionModel)
        m_pSessionModel->m_nViewerSortIndex = index;
    Announce<CSetViewerSortIndexCmd>(sender, index);
}

void CSessionViewerModel::SetSortOrder(MvcDefObserver* sender, int order) {
    m_nSortOrder = order;
    if (m_pSessionModel)
        m_pSessionModel->m_nViewerSortOrder = order;
    Announce<CSetViewerSortOrderCmd>(sender, order);
}

void CSessionViewerModel::SetRLSymmetry(MvcDefObserver* sender, int on) {
    m_bRLSymmetry = on;
    if (m_pSessionModel)
        m_pSessionModel->m_bUseLRSymmetry = on;
    Announce<CSetViewerRLSymmetryCmd>(sender, on);
}

void CSessionViewerModel::SetShowArchive(MvcDefObserver* sender, int show) {
    m_bShowArchive = show;
    if (m_pSessionModel)
        m_pSessionModel->m_bShowArchive = show;
    Announce<CSetViewerShowArchiveCmd>(sender, show);
}

void CSessionViewerModel::SetShowReference(MvcDefObserver* sender, int show) {
    // Unlike the other setters this one leaves the session model's setting unchanged.
    m_bShowReference = show;
    Announce<CSetViewerShowReferenceCmd>(sender, show);
}

CSessionReport& CSessionViewerModel::GetReport() {
    if (!m_pReport)
        m_pReport = std::make_unique<CSessionReport>(*this);
    return *m_pReport;
}

std::string CSessionViewerModel::GetReportFileName() { return GetReport().GetReportFileName(); }

int CSessionViewerModel::WriteSessionReport() { return GetReport().WriteSessionReport(); }
