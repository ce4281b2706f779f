// CMainFrame: the image editor's main window. It holds the image list form, the
// menus (no tool bar) and the status bar with the image and point panes, and keeps
// its placement and "AlwaysOnTop" in the profile's "Settings".
//
// Contract:
//  - Every command goes first to the image list form (CImageForm::OnCmdMsg), then
//    to the frame's own handlers (exit, printer set-up, help, about); a menu entry
//    that neither handles is shown disabled.
//  - The title is "Tovric Image Database Editor -- " and the protocol database's
//    file name (the whole path when it has no folder).
//  - The panes say "Image: <name>" for model 0's current image (nothing
//    with none, or one gone from the image list) and "Point: <code>, <description>" for the hovered, else the
//    selected point ("Point: " alone for neither); brought up to date while idle
//    and by UpdateStatusPanes.
//  - Closing saves the bar layout and the placement and announces Closed.
#pragma once

#include "anatomy/EditorFrame.h"
#include "platform/base/Types.h"

#include <string>

class CImageForm;
class CProtocolModel;

// The command numbers of the menus.
inline constexpr UINT ID_NEW_IMAGE = 40007;
inline constexpr UINT ID_DELETE_IMAGE = 40008;
inline constexpr UINT ID_EDIT_POINTS = 40009;
inline constexpr UINT ID_EDIT_IMAGE = 40010;
inline constexpr UINT ID_INDICATOR_POINT = 40017;
inline constexpr UINT ID_INDICATOR_IMAGE = 40018;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;

// The frame's page of the user guide (F1).
inline constexpr const char* kTovsketchHelpTopic = "tovsketch.html";

// "Tovric Image Database Editor -- <file name of the path>".
std::string MakeFrameTitle(const std::string& databasePath);

class CMainFrame : public CEditorFrame {
    Q_OBJECT
public:
    explicit CMainFrame(CProtocolModel* model, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Menus, status bar and the view; false when the status bar cannot be made.
    bool Create();
    CImageForm* GetView() const { return m_pView; }

protected:
    CCmdTarget* GetViewTarget() const override;

private:
    void BuildMenus();
    void MapCommands();

    CImageForm* m_pView = nullptr;
};
