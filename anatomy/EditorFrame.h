// CEditorFrame: what the main windows of the protocol and image editors share -
// menus built from tables of command numbers, every command offered first to the
// editor's view and then to the frame's own handlers, menu entries on or off as
// a handler is there, and the status bar with the image and point panes of model
// 0 (framework messages, image, point, Caps Lock, Num Lock, Scroll Lock).
//
// Contract:
//  - A menu entry's status tip is the first line of its command's string.
//  - The panes say "Image: <name>" for model 0's current image (nothing
//    with none, or one gone from the image list) and "Point: " with the hovered, else the selected point's code,
//    ", " and description; "Point: " alone for neither. The panes' widths come from
//    their indicator strings; they start empty.
//  - OnIdleUpdateCmdUI runs every kIdlePeriodMs once StartIdleUpdates was called.
//  - Help: Contents, Search and Index open the guide's contents, search page and
//    index; F1 and the framework's Help command (ID_HELP) the frame's own topic;
//    Shift+F1 starts What's This mode, whose texts come from the guide.
//  - The bar layout, the placement ("MainFramePos") and "AlwaysOnTop" live in the
//    profile's "Settings": RestoreBarState and the first ActivateFrame read them,
//    closing writes them and announces Closed.
#pragma once

#include "platform/base/Types.h"
#include "widgets/CmdUI.h"

#include <QMainWindow>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

class CProtocolModel;
class CStatusBar;
class QAction;
class QLabel;
class QMenu;
class QTimer;

// The framework's command numbers both editors' menus carry.
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_HELP_CONTENTS = 42092;
inline constexpr UINT ID_HELP_SEARCH = 42091;
inline constexpr UINT ID_HELP_INDEX = 57666;
inline constexpr UINT ID_HELP = 57670;

// The prompt of a command: the first line of its string.
QString CommandPrompt(UINT id);

class CEditorFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    struct MenuEntry {
        UINT id;   // 0: a separator
        const char* text;
    };
    static constexpr int kIdlePeriodMs = 250;

    explicit CEditorFrame(CProtocolModel* model, QWidget* parent = nullptr);
    ~CEditorFrame() override;

    QAction* FindAction(UINT id) const;
    CStatusBar* GetStatusBar() const { return m_pStatusBar; }
    // The view's handler first, then the frame's; true when one ran.
    bool RouteCommand(UINT id);
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void UpdateStatusPanes();
    // The panes, then every menu entry on when some handler takes it.
    virtual void OnIdleUpdateCmdUI();
    // The first call applies the saved placement and "AlwaysOnTop"; every call shows.
    void ActivateFrame();

    int m_bAlwaysOnTop = 0;

signals:
    void Closed();

protected:
    QMenu* AddMenu(const char* title, std::initializer_list<MenuEntry> entries);
    // The six panes; false when the bar refuses them. Call once the menus are
    // built: the message pane keeps room for their prompts.
    bool BuildStatusBar(UINT imageIndicator, UINT pointIndicator);
    void StartIdleUpdates();
    void RestoreBarState();
    // The help commands above, on the guide whose first page `helpFile` gives when
    // asked; F1 opens `topic` of the guide. Call once the menus, bars and view are
    // built: their commands and controls get their What's This texts here.
    void MapHelpCommands(std::function<std::string()> helpFile, const std::string& topic);
    void closeEvent(QCloseEvent* event) override;
    // Where commands go first; null: nowhere.
    virtual CCmdTarget* GetViewTarget() const = 0;

    CProtocolModel* m_pModel;
    CStatusBar* m_pStatusBar = nullptr;
    std::map<UINT, QAction*> m_actions;

private:
    // Narrows the image and point panes so that a frame of its least width shows
    // the longest prompt of its menus whole (BuildStatusBar).
    void KeepMessageRoom(QLabel* messagePane, QLabel* imagePane, QLabel* pointPane);
    // The image and point panes share the room BuildStatusBar gave the two by what
    // their texts need: a point's long description takes what a short picture name
    // leaves, so it shows whole; the bar's least width stays as it was.
    void SharePaneRoom();

    QTimer* m_pIdleTimer = nullptr;
    QLabel* m_pImagePane = nullptr;
    QLabel* m_pPointPane = nullptr;
    int m_nImagePaneWidth = 0;   // the panes' widths from BuildStatusBar
    int m_nPointPaneWidth = 0;
    int m_bFirstActivation = 1;
};
