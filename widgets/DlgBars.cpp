/*
 * Dialog versions of the three bars answer WM_IDLEUPDATECMDUI by updating their items from their
 * parent window and pass every other message to the base bar. Each update is skipped while the bar
 * is hidden.
 */
#include "widgets/DlgBars.h"

CDlgToolBar::CDlgToolBar(QWidget* parent) : CToolBar(parent) {}
CDlgToolBar::~CDlgToolBar() = default;

LRESULT CDlgToolBar::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    // A hidden bar queries no command target, so items nobody sees cost nothing at idle time.
    if (!isVisible())
        return 0;
    if (QWidget* parent = parentWidget())
        OnUpdateCmdUI(parent, false);  // buttons without a handler stay enabled
    return 0;
}

LRESULT CDlgToolBar::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IDLEUPDATECMDUI)
        return OnIdleUpdateCmdUI(wParam, lParam);
    return CToolBar::OnWindowMessage(message, wParam, lParam);
}

CDlgStatusBar::CDlgStatusBar(QWidget* parent) : CStatusBar(parent) {}
CDlgStatusBar::~CDlgStatusBar() = default;

// Any nonzero wParam asks to disable panes whose command has no handler; zero leaves them as they
// are.
LRESULT CDlgStatusBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM) {
    if (!isVisible())
        return 0;
    if (QWidget* parent = parentWidget())
        OnUpdateCmdUI(parent, disableIfNoHandler != 0);
    return 0;
}

LRESULT CDlgStatusBar::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IDLEUPDATECMDUI)
        return OnIdleUpdateCmdUI(wParam, lParam);
    return CStatusBar::OnWindowMessage(message, wParam, lParam);
}

CDlgReBar::CDlgReBar(QWidget* parent) : CReBar(parent) {}
CDlgReBar::~CDlgReBar() = default;

LRESULT CDlgReBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM) {
    if (!isVisible())
        return 0;
    if (QWidget* parent = parentWidget())
        OnUpdateCmdUI(parent, disableIfNoHandler != 0);
    return 0;
}

LRESULT CDlgReBar::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IDLEUPDATECMDUI)
        return OnIdleUpdateCmdUI(wParam, lParam);
    return CReBar::OnWindowMessage(message, wParam, lParam);
}
