#include "app/shell/MainFrame.h"

#include "platform/ui/StringTable.h"

CMainFrame::CMainFrame() {
    setObjectName(kMainFrameClassName);
    // The caption is the program's title alone, without a document name.
    setWindowTitle(QString::fromStdString(LoadString(AFX_IDS_APP_TITLE)));
    resize(1024, 720);
}

CMainFrame::~CMainFrame() = default;

LRESULT CMainFrame::OnWindowMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // TovricSelectProtocolMsg: the main protocol model selects the protocol lParam
    // names. Until the program has a protocol model there is nothing to select.
    return 0;
}
