/*
 * Builds the image editor's main window. Create makes the CImageForm view its central widget, then
 * adds the menus, the status bar with the image and point panes, the command and help handlers,
 * and the title taken from the database path. The frame owns the view and deletes it itself.
 * Commands reach the view through GetViewTarget before the handlers mapped here.
 */
#include "image_editor/MainFrame.h"

#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageForm.h"
#include "image_editor/TovsketchApp.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/AboutDlg.h"

#include <QMenuBar>
#include <QPrinter>

#include <iterator>

namespace {

const StringResource kStrings[] = {
    {ID_NEW_IMAGE, "Load a new image into the database.\nLoad Image"},
    {ID_DELETE_IMAGE, "Delete image from the database.\nDelete Image"},
    {ID_EDIT_POINTS, "Open the point editing window.\nEdit Points"},
    {ID_EDIT_IMAGE, "Open the image properties window.\nEdit Image"},
    // The panes' texts give their widths.
    {ID_INDICATOR_IMAGE, "image name, image name, image name, "},
    {ID_INDICATOR_POINT, "point name, point name, point name, point name, point name, "},
};
// Registers the table as a static object at program start, so the status-bar pane texts and the
// menu prompts are there before any frame is made.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

}  // namespace

// Keeps only the part after the last '/': "/data/db.mdb" gives the title, " -- ", then "db.mdb". A
// path with no slash is used whole, and an empty one leaves the title ending in " -- ".
std::string MakeFrameTitle(const std::string& databasePath) {
    const std::string::size_type slash = databasePath.find_last_of('/');
    return LoadString(AFX_IDS_APP_TITLE) + " -- " +
           (slash == std::string::npos ? databasePath : databasePath.substr(slash + 1));
}

CMainFrame::CMainFrame(CProtocolModel* model, QWidget* parent) : CEditorFrame(model, parent) {
    setObjectName("TovsketchMainFrame");
    // Until a placement is kept: room for the list and a picture beside it.
    resize(1024, 768);
}

// Deleted before the base destructor runs, and nulled so GetViewTarget gives null rather than a
// freed form.
CMainFrame::~CMainFrame() {
    delete m_pView;
    m_pView = nullptr;
}

bool CMainFrame::Create() {
    m_pView = new CImageForm(m_pModel, this);
    setCentralWidget(m_pView);
    BuildMenus();
    // Returning here leaves the view made but no commands mapped and no title set.
    if (!BuildStatusBar(ID_INDICATOR_IMAGE, ID_INDICATOR_POINT))
        return false;
    MapCommands();
    RestoreBarState();
    // Either the model or its database may be missing; the title then ends in an empty file name.
    const CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    setWindowTitle(QString::fromStdString(MakeFrameTitle(database ? database->m_strPath : std::string())));
    m_pView->OnInitialUpdate();
    MapHelpCommands(
        [] {
            const CTovsketchApp* app = GetTovsketchApp();
            return app && !app->m_strHelpFilePath.empty() ? app->m_strHelpFilePath : ProgramHelpFile();
        },
        kTovsketchHelpTopic);
    StartIdleUpdates();
    // Runs one update at once, so the panes and menu states are right before the first idle pass.
    OnIdleUpdateCmdUI();
    return true;
}

void CMainFrame::BuildMenus() {
    AddMenu("&File", {{ID_FILE_PRINT, "&Print...\tCtrl+P"},
                      {ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
                      {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
                      {0, nullptr},
                      {ID_APP_EXIT, "E&xit"}});
    AddMenu("&Image", {{ID_NEW_IMAGE, "&New Image"},
                       {ID_DELETE_IMAGE, "&Delete Image"},
                       {ID_EDIT_POINTS, "&Edit Points"},
                       {ID_EDIT_IMAGE, "Edit &Image"}});
    AddMenu("&Help", {{ID_HELP_CONTENTS, "&Contents"},
                      {ID_HELP_SEARCH, "&Search"},
                      {ID_HELP_INDEX, "&Index"},
                      {0, nullptr},
                      {ID_APP_ABOUT, "&About Tovsketch..."}});
    // Reads the action that the File menu entry above made, so BuildMenus must run after AddMenu.
    m_actions[ID_FILE_PRINT]->setShortcut(QKeySequence("Ctrl+P"));
}

void CMainFrame::MapCommands() {
    MapCommand(ID_APP_EXIT, [this] { close(); });
    MapCommand(ID_FILE_PRINT_SETUP, [this] {
        QPrinter printer;
        PrintRequest request;
        request.printer = &printer;
        // PD_PRINTSETUP asks the prompter for the setup dialog, using the local printer.
        request.flags = PD_PRINTSETUP;
        request.parent = this;
        GetPrompter().ShowPrintDialog(request);
    });
    MapCommand(ID_APP_ABOUT, [this] {
        CAboutDlg about(kTovsketchVersion, this);
        about.setWindowTitle("About Tovsketch");
        about.DoModal();
    });
}

CCmdTarget* CMainFrame::GetViewTarget() const { return m_pView; }


