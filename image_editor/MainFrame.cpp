#include "image_editor/MainFrame.h"

#include "app/anatomy/ProtocolModel.h"
#include "image_editor/ImageForm.h"
#include "image_editor/TovsketchApp.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/AboutDlg.h"
#include "widgets/ControlBars.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QTimer>

#include <iterator>
#include <vector>

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kBarState = "BarState";
constexpr const char* kPlacement = "MainFramePos";
constexpr int kIdlePeriodMs = 250;
constexpr UINT kIndicatorCaps = 59137;
constexpr UINT kIndicatorNum = 59138;
constexpr UINT kIndicatorScroll = 59139;

const StringResource kStrings[] = {
    {ID_NEW_IMAGE, "Load a new image into the database.\nLoad Image"},
    {ID_DELETE_IMAGE, "Delete image from the database.\nDelete Image"},
    {ID_EDIT_POINTS, "Open the point editing window.\nEdit Points"},
    {ID_EDIT_IMAGE, "Open the image properties window.\nEdit Image"},
    // The panes' texts give their widths.
    {ID_INDICATOR_IMAGE, "image name, image name, image name, "},
    {ID_INDICATOR_POINT, "point name, point name, point name, point name, point name, "},
};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

struct MenuEntry {
    UINT id;   // 0: a separator
    const char* text;
};

// The prompt of a command: its string's first line.
QString Prompt(UINT id) {
    const std::string text = LoadString(id);
    return QString::fromStdString(text.substr(0, text.find('\n')));
}

}  // namespace

std::string MakeFrameTitle(const std::string& databasePath) {
    const std::string::size_type slash = databasePath.find_last_of('/');
    return LoadString(AFX_IDS_APP_TITLE) + " -- " +
           (slash == std::string::npos ? databasePath : databasePath.substr(slash + 1));
}

CMainFrame::CMainFrame(CProtocolModel* model, QWidget* parent) : QMainWindow(parent), m_pModel(model) {
    setObjectName("TovsketchMainFrame");
    // Until a placement is kept: room for the list and a picture beside it.
    resize(1024, 768);
}

CMainFrame::~CMainFrame() {
    delete m_pView;
    m_pView = nullptr;
}

bool CMainFrame::Create() {
    m_pView = new CImageForm(m_pModel, this);
    setCentralWidget(m_pView);
    BuildMenus();
    if (!BuildStatusBar())
        return false;
    MapCommands();
    std::vector<std::uint8_t> state;
    if (AfxGetProfile().GetProfileBinary(kSettings, kBarState, state))
        restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));
    const CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    setWindowTitle(QString::fromStdString(MakeFrameTitle(database ? database->m_strPath : std::string())));
    m_pView->OnInitialUpdate();
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(kIdlePeriodMs);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdleUpdateCmdUI(); });
    m_pIdleTimer->start();
    OnIdleUpdateCmdUI();
    return true;
}

void CMainFrame::BuildMenus() {
    const auto addMenu = [this](const char* title, std::initializer_list<MenuEntry> entries) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
        for (const MenuEntry& entry : entries) {
            if (entry.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(entry.text));
            action->setStatusTip(Prompt(entry.id));
            action->setData(entry.id);
            const UINT id = entry.id;
            connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
            m_actions[id] = action;
        }
    };
    addMenu("&File", {{ID_FILE_PRINT, "&Print...\tCtrl+P"},
                      {ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
                      {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
                      {0, nullptr},
                      {ID_APP_EXIT, "E&xit"}});
    addMenu("&Image", {{ID_NEW_IMAGE, "&New Image"},
                       {ID_DELETE_IMAGE, "&Delete Image"},
                       {ID_EDIT_POINTS, "&Edit Points"},
                       {ID_EDIT_IMAGE, "Edit &Image"}});
    addMenu("&Help", {{ID_HELP_CONTENTS, "&Contents"},
                      {ID_HELP_SEARCH, "&Search"},
                      {ID_HELP_INDEX, "&Index"},
                      {0, nullptr},
                      {ID_APP_ABOUT, "&About Tovsketch..."}});
    m_actions[ID_FILE_PRINT]->setShortcut(QKeySequence("Ctrl+P"));
}

bool CMainFrame::BuildStatusBar() {
    m_pStatusBar = new CStatusBar(this);
    const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_IMAGE, ID_INDICATOR_POINT,
                               kIndicatorCaps, kIndicatorNum,    kIndicatorScroll};
    if (!m_pStatusBar->SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return false;
    const QList<QLabel*> labels = m_pStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (int i = 1; i < m_pStatusBar->GetCount() && i < labels.size(); ++i)
        labels[i]->setMinimumWidth(labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()) + 8);
    // The panes start empty; their texts only gave the widths.
    m_pStatusBar->SetPaneText(1, "");
    m_pStatusBar->SetPaneText(2, "");
    setStatusBar(m_pStatusBar);
    return true;
}

void CMainFrame::MapCommands() {
    MapCommand(ID_APP_EXIT, [this] { close(); });
    MapCommand(ID_FILE_PRINT_SETUP, [this] {
        QPrinter printer;
        PrintRequest request;
        request.printer = &printer;
        request.flags = PD_PRINTSETUP;
        request.parent = this;
        GetPrompter().ShowPrintDialog(request);
    });
    const auto help = [] {
        const CTovsketchApp* app = GetTovsketchApp();
        ShowHelpFile(app && !app->m_strHelpFilePath.empty() ? app->m_strHelpFilePath
                                                             : GetApplicationFolder() + kHelpContentsPage);
    };
    for (UINT id : {ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_INDEX})
        MapCommand(id, help);
    MapCommand(ID_APP_ABOUT, [this] {
        CAboutDlg about(kTovsketchVersion, this);
        about.setWindowTitle("About Tovsketch");
        about.DoModal();
    });
}

QAction* CMainFrame::FindAction(UINT id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CMainFrame::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    if (m_pView && m_pView->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

bool CMainFrame::RouteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr); }

void CMainFrame::OnIdleUpdateCmdUI() {
    UpdateStatusPanes();
    for (const auto& [id, action] : m_actions)
        action->setEnabled(OnCmdMsg(id, CN_COMMAND, nullptr, true));
}

void CMainFrame::UpdateStatusPanes() {
    if (!m_pModel || !m_pStatusBar)
        return;
    CProtocolDatabase* database = m_pModel->GetDatabase();
    if (database && m_pModel->GetCurrentImageId() != 0)
        if (const CTovricImage* image = database->m_pImageList->GetItemFromId(m_pModel->GetCurrentImageId()))
            m_pStatusBar->SetPaneText(1, ("Image: " + image->m_strImageName).c_str());
    std::string point = "Point: ";
    const CAnatomyPoint* shown = m_pModel->GetHoverPoint() ? m_pModel->GetHoverPoint() : m_pModel->GetSelectedPoint();
    if (shown)
        point += shown->m_strPointCode + ", " + shown->m_strDescription;
    m_pStatusBar->SetPaneText(2, point.c_str());
}

void CMainFrame::ActivateFrame() {
    if (m_bFirstActivation) {
        m_bFirstActivation = 0;
        m_bAlwaysOnTop = LoadDialogPlacement(this, kSettings, kPlacement) ? 1 : 0;
    }
    show();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    const QByteArray state = saveState();
    AfxGetProfile().WriteProfileBinary(kSettings, kBarState, state.constData(), static_cast<UINT>(state.size()));
    SaveDialogPlacement(this, kSettings, m_bAlwaysOnTop != 0, kPlacement);
    event->accept();
    emit Closed();
}
