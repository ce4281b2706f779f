/*
 * Builds the protocol editor's main window and wires its commands. Create puts the form view in
 * the centre, then builds the menus and bars, maps the frame's own commands, restores the bar
 * layout, runs the view's first update, maps help and starts idle updates, in that order. The
 * string table registered at static initialisation holds each tool bar command's prompt and, after
 * a newline, its short tool tip; BuildBars splits the two. GetViewTarget hands the view to the
 * base class as a command target, and OnIdleUpdateCmdUI keeps the bar menu check marks in step
 * with which bars are visible.
 */
#include "protocol_editor/MainFrame.h"

#include "anatomy/ProtocolModel.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "protocol_editor/ProtocolFormView.h"
#include "protocol_editor/TovrouteApp.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/AboutDlg.h"
#include "widgets/ControlBars.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

#include <iterator>
#include <string>

namespace {

// Each text is "prompt\ntip": for ID_CREATE_PROTOCOL the tool tip becomes "Create Protocol", the
// text after the newline.
const StringResource kStrings[] = {
    {ID_CREATE_PROTOCOL, "Create a new protocol\nCreate Protocol"},
    {ID_DELETE_PROTOCOL, "Delete the current protocol\nDelete Protocol"},
    {ID_RENAME_PROTOCOL, "Rename the current protocol\nRename Protocol"},
    {ID_IMPORT_PROTOCOL, "Import a protocol from a file.\nImport Protocol"},
    {ID_EXPORT_PROTOCOL, "Export protocol to a file.\nExport Protocol"},
    // The panes' texts give their widths.
    {ID_INDICATOR_IMAGE, "image name, image name, image name, "},
    {ID_INDICATOR_POINT, "point name, point name, point name, point name, point name, "},
};
// A namespace-scope registrar runs during static initialisation, so LoadString and CommandPrompt
// can find these texts by the time Create builds the bars.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

}  // namespace

CMainFrame::CMainFrame(CProtocolModel* model, QWidget* parent) : CEditorFrame(model, parent) {
    setObjectName("TovrouteMainFrame");
    // The title is the program's alone, without a document name.
    setWindowTitle("Tovroute");
    setMinimumSize(kMinFrameWidth, kMinFrameHeight);
}

CMainFrame::~CMainFrame() {
    // The view goes while the frame is still whole: it announces the protocol.
    delete m_pView;
    m_pView = nullptr;
}

// MapCommands' handlers use m_pToolBar and m_pStatusBar, so it must follow BuildBars; when a bar
// fails, Create returns false with the view and menus already in place but no frame commands
// mapped.
bool CMainFrame::Create() {
    m_pView = new CProtocolFormView(m_pModel, this);
    setCentralWidget(m_pView);
    BuildMenus();
    if (!BuildBars())
        return false;
    MapCommands();
    RestoreBarState();
    m_pView->OnInitialUpdate();
    // The lambda reads the app's help path each time it is called, not when it is mapped; with no
    // app or an empty path it falls back to ProgramHelpFile().
    MapHelpCommands(
        [] {
            const CTovrouteApp* app = GetTovrouteApp();
            return app && !app->m_strHelpFilePath.empty() ? app->m_strHelpFilePath : ProgramHelpFile();
        },
        kTovrouteHelpTopic);
    StartIdleUpdates();
    return true;
}

void CMainFrame::BuildMenus() {
    AddMenu("&File", {{ID_APP_EXIT, "E&xit"}});
    AddMenu("P&rotocol", {{ID_CREATE_PROTOCOL, "&Create Protocol\t"},
                          {ID_DELETE_PROTOCOL, "&Delete Protocol\t"},
                          {ID_RENAME_PROTOCOL, "&Rename Protocol\t"},
                          {0, nullptr},
                          {ID_IMPORT_PROTOCOL, "&Import Protocol..."},
                          {ID_EXPORT_PROTOCOL, "E&xport Protocol..."}});
    AddMenu("P&oints", {{ID_MOVE_POINT_UP, "Move Point &Up"},
                        {ID_MOVE_POINT_DOWN, "Move Point &Down"},
                        {0, nullptr},
                        {ID_DELETE_POINT, "Delete &Point"}});
    AddMenu("&View", {{ID_VIEW_TOOLBAR, "&Toolbar"}, {ID_VIEW_STATUS_BAR, "&Status Bar"}});
    AddMenu("&Help", {{ID_HELP_CONTENTS, "&Contents"},
                      {ID_HELP_SEARCH, "&Search"},
                      {ID_HELP_INDEX, "&Index"},
                      {0, nullptr},
                      {ID_APP_ABOUT, "&About Tovroute..."}});
    // Only these two items are made checkable, so the setChecked calls in OnIdleUpdateCmdUI can
    // show whether each bar is visible.
    for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
        m_actions[id]->setCheckable(true);
}

bool CMainFrame::BuildBars() {
    m_pToolBar = new CToolBar(this);
    m_pToolBar->setObjectName("ToolBar");
    SetControlId(m_pToolBar, static_cast<int>(ID_VIEW_TOOLBAR));
    const UINT buttons[] = {ID_CREATE_PROTOCOL, ID_DELETE_PROTOCOL, ID_RENAME_PROTOCOL, ID_SEPARATOR, ID_APP_ABOUT};
    if (!m_pToolBar->SetButtons(buttons, static_cast<int>(std::size(buttons))))
        return false;
    for (int i = 0; i < m_pToolBar->GetCount(); ++i) {
        const UINT id = m_pToolBar->GetItemID(i);
        // Separators get no action, so they get no tool tip, prompt or data; each other button's
        // action carries its command id as data.
        if (QAction* action = id != ID_SEPARATOR ? m_pToolBar->GetButtonAction(i) : nullptr) {
            const std::string text = LoadString(id);
            const std::string::size_type tip = text.find('\n');
            // A text without a newline leaves the button's tool tip as it was.
            if (tip != std::string::npos)
                action->setToolTip(QString::fromStdString(text.substr(tip + 1)));
            // The bar sends the button's command to the frame (OnCmdMsg), once.
            action->setStatusTip(CommandPrompt(id));
            action->setData(id);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    // The two indicator texts registered above set the widths of the status bar panes.
    if (!BuildStatusBar(ID_INDICATOR_IMAGE, ID_INDICATOR_POINT))
        return false;
    SetControlId(m_pStatusBar, static_cast<int>(ID_VIEW_STATUS_BAR));
    return true;
}

void CMainFrame::MapCommands() {
    MapCommand(ID_APP_EXIT, [this] { close(); });
    // The toggles only flip visibility; the menu check marks catch up at the next idle update.
    MapCommand(ID_VIEW_TOOLBAR, [this] { m_pToolBar->setVisible(!m_pToolBar->isVisible()); });
    MapCommand(ID_VIEW_STATUS_BAR, [this] { m_pStatusBar->setVisible(!m_pStatusBar->isVisible()); });
    MapCommand(ID_APP_ABOUT, [this] {
        // The dialog lives on the stack and DoModal blocks until it closes.
        CAboutDlg about(kTovrouteVersion, this);
        about.DoModal();
    });
}

CCmdTarget* CMainFrame::GetViewTarget() const { return m_pView; }


// FindAction can return null, so each check mark is set only when its menu item exists; the base
// class update runs after both.
void CMainFrame::OnIdleUpdateCmdUI() {
    if (QAction* bar = FindAction(ID_VIEW_TOOLBAR))
        bar->setChecked(m_pToolBar->isVisible());
    if (QAction* bar = FindAction(ID_VIEW_STATUS_BAR))
        bar->setChecked(m_pStatusBar->isVisible());
    CEditorFrame::OnIdleUpdateCmdUI();
}

