// Control bars for dialogs. A frame window brings its bars up to date at idle time;
// a dialog does not, so these bars do it themselves when they receive
// WM_IDLEUPDATECMDUI, with their parent window as the command target:
//
//     SendMessage(&m_toolBar, WM_IDLEUPDATECMDUI, 1, 0);
//
// A hidden bar, or one without a parent, ignores the message. The tool bar never
// disables a button for want of a handler; the status bar and the rebar do when the
// message's wParam asks for it. The handler always answers 0.
#pragma once

#include "widgets/ControlBars.h"

constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

class CDlgToolBar : public CToolBar {
public:
    explicit CDlgToolBar(QWidget* parent = nullptr);
    ~CDlgToolBar() override;

    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM);
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDlgStatusBar : public CStatusBar {
public:
    explicit CDlgStatusBar(QWidget* parent = nullptr);
    ~CDlgStatusBar() override;

    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM);
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDlgReBar : public CReBar {
public:
    explicit CDlgReBar(QWidget* parent = nullptr);
    ~CDlgReBar() override;

    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM);
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
