// CMainFrame: the protocol editor's main window. It holds the protocol form view,
// the menus, the tool bar and the status bar with the image and point panes, keeps
// its placement and "AlwaysOnTop" in the profile's "Settings", and cannot be made
// smaller than 700 x 500 pixels.
//
// Contract:
//  - Every command goes first to the view (CProtocolFormView::OnCmdMsg), then to
//    the frame's own handlers (exit, bars, help).
//  - The panes say "Image: <name>" for model 0's current image and "Point: <code>,
//    <description>" for the hovered (else the selected) point; they are brought up
//    to date while the program is idle and by UpdateStatusPanes.
//  - Closing saves the bar layout and the placement and announces Closed; the
//    program ends with it.
#pragma once

#include "platform/base/Types.h"
#include "widgets/CmdUI.h"

#include <QMainWindow>

#include <map>

class CProtocolFormView;
class CProtocolModel;
class CStatusBar;
class CToolBar;
class QAction;
class QTimer;

// The command numbers of the menus and the tool bar.
inline constexpr UINT ID_CREATE_PROTOCOL = 24001;
inline constexpr UINT ID_DELETE_PROTOCOL = 24002;
inline constexpr UINT ID_RENAME_PROTOCOL = 24003;
inline constexpr UINT ID_DELETE_POINT = 24004;
inline constexpr UINT ID_MOVE_POINT_UP = 24005;
inline constexpr UINT ID_MOVE_POINT_DOWN = 24006;
inline constexpr UINT ID_IMPORT_PROTOCOL = 24012;
inline constexpr UINT ID_EXPORT_PROTOCOL = 24013;
inline constexpr UINT ID_INDICATOR_POINT = 24016;
inline constexpr UINT ID_INDICATOR_IMAGE = 24017;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT ID_HELP_CONTENTS = 42092;
inline constexpr UINT ID_HELP_SEARCH = 42091;
inline constexpr UINT ID_HELP_INDEX = 57666;

inline constexpr int kMinFrameWidth = 700;
inline constexpr int kMinFrameHeight = 500;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(CProtocolModel* model, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Menus, bars and the view; false when a bar cannot be made.
    bool Create();
    // The first call applies the saved placement and "AlwaysOnTop"; every call shows.
    void ActivateFrame();
    CProtocolFormView* GetView() const { return m_pView; }
    CStatusBar* GetStatusBar() const { return m_pStatusBar; }
    QAction* FindAction(UINT id) const;

    // The view's handler first, then the frame's; true when one ran.
    bool RouteCommand(UINT id);
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void UpdateStatusPanes();

    int m_bAlwaysOnTop = 0;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    bool BuildBars();
    void MapCommands();
    void OnIdleUpdateCmdUI();

    CProtocolModel* m_pModel;
    CProtocolFormView* m_pView = nullptr;
    CToolBar* m_pToolBar = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    QTimer* m_pIdleTimer = nullptr;
    std::map<UINT, QAction*> m_actions;
    int m_bFirstActivation = 1;
};
