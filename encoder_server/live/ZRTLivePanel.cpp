// The live object's control panel and tray state.
#include "encoder_server/panel/ZRTControlPanel.h"
#include "encoder_server/live/ZRTLive.h"

#include <QApplication>
#include <QThread>

void CZRTLive::CreateConfigDlg() {
    // Widgets live on the application's thread only; elsewhere (a program without
    // a user interface, another thread) the object has no panel and no icon.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread())
        return;
    m_ConfigDlg.reset(new CZRTLiveConfigDlg(static_cast<IZRTLive2*>(this), static_cast<IZRTSampleDelayAdj*>(this)));
    m_ConfigDlg->Create();
}

void CZRTLive::ConfigDlgDeleter::operator()(CZRTLiveConfigDlg* dlg) const { delete dlg; }

void CZRTLive::SetTrayState(LONG liState) {
    if (m_ConfigDlg)
        m_ConfigDlg->SetTrayState(liState);
}
