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

#include "anatomy/EditorFrame.h"
#include "platform/base/Types.h"

#include <string>

class CProtocolFormView;
class CProtocolModel;
class CToolBar;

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
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// The frame's page of the user guide (F1).
inline constexpr const char* kTovrouteHelpTopic = "tovroute.html";

inline constexpr int kMinFrameWidth = 700;
inline constexpr int kMinFrameHeight = 500;

class CMainFrame : public CEditorFrame {
    Q_OBJECT
public:
    explicit CMainFrame(CProtocolModel* model, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Menus, bars and the view; false when a bar cannot be made.
    bool Create();
    CProtocolFormView* GetView() const { return m_pView; }
    void OnIdleUpdateCmdUI() override;

protected:
    CCmdTarget* GetViewTarget() const override;

private:
    void BuildMenus();
    bool BuildBars();
    void MapCommands();

    CProtocolFormView* m_pView = nullptr;
    CToolBar* m_pToolBar = nullptr;
};
