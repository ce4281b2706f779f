#include "app/shell/MainFrame.h"

#include "app/protocol/ProtocolModel.h"
#include "app/shell/RegisteredMessages.h"
#include "app/shell/TovricApp.h"
#include "platform/ui/StringTable.h"

CMainFrame::CMainFrame() {
    setObjectName(kMainFrameClassName);
    // The caption is the program's title alone, without a document name.
    setWindowTitle(QString::fromStdString(LoadString(AFX_IDS_APP_TITLE)));
    resize(1024, 720);
}

CMainFrame::~CMainFrame() = default;

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    // TovricSelectProtocolMsg: the main protocol model selects the protocol lParam names.
    if (message == TovricSelectProtocolMsg)
        if (CTovricApp* app = GetTovricApp(); app && app->m_pProtocolModel)
            app->m_pProtocolModel->SelectProtocol(nullptr, static_cast<long>(lParam));
    return 0;
}
