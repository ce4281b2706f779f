// CMainFrame: the main program's main window. Its object name is the window class
// name "TovricMainFrame" by which a second start of the program finds it (through
// the application object's message socket of the same name). It selects the
// protocol that TovricSelectProtocolMsg names, and keeps the non-owning routing
// slots that the image form, the hold-tray bar, the active trace view and the trace
// history fill in when they are created inside it (commands go to them first).
#pragma once

#include "platform/ui/WindowMessages.h"

#include <QMainWindow>

class CActiveTraceView;
class CHoldTrayOutlookWnd;
class CImageForm;
class CSessionTabForm;
class CTraceHistoryForm;

inline constexpr const char* kMainFrameClassName = "TovricMainFrame";

class CMainFrame : public CMessageTarget<QMainWindow> {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Command routing slots; the frame never owns or deletes these windows.
    CActiveTraceView* m_pActiveTraceView = nullptr;
    CImageForm* m_pImageForm = nullptr;
    CHoldTrayOutlookWnd* m_pHoldTrayBar = nullptr;
    CTraceHistoryForm* m_pTraceHistoryForm = nullptr;
    CSessionTabForm* m_pSessionTabForm = nullptr;   // registered, never routed to
};
