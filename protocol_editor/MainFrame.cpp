#include "protocol_editor/MainFrame.h"

#include "app/anatomy/ProtocolModel.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "protocol_editor/ProtocolFormView.h"
#include "protocol_editor/TovrouteApp.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/AboutDlg.h"
#include "widgets/ControlBars.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>

#include <iterator>
#include <string>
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
    {ID_CREATE_PROTOCOL, "Create a new protocol\nCreate Protocol"},
    {ID_DELETE_PROTOCOL, "Delete the current protocol\nDelete Protocol"},
    {ID_RENAME_PROTOCOL, "Rename the current protocol\nRename Protocol"},
    {ID_IMPORT_PROTOCOL, "Import a protocol from a file.\nImport Protocol"},
    {ID_EXPORT_PROTOCOL, "Export protocol to a file.\nExport Protocol"},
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

CMainFrame::CMainFrame(CProtocolModel* model, QWidget* parent) : QMainWindow(parent), m_pModel(model) {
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

bool CMainFrame::Create() {
    m_pView = new CProtocolFormView(m_pModel, this);
    setCentralWidget(m_pView);
    BuildMenus();
    if (!BuildBars())
        return false;
    MapCommands();
    std::vector<std::uint8_t> state;
    if (AfxGetProfile().GetProfileBinary(kSettings, kBarState, state))
        restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));
    m_pView->OnInitialUpdate();
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(kIdlePeriodMs);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdleUpdateCmdUI(); });
    m_pIdleTimer->start();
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
    addMenu("&File", {{ID_APP_EXIT, "E&xit"}});
    addMenu("P&rotocol", {{ID_CREATE_PROTOCOL, "&Create Protocol\t"},
                          {ID_DELETE_PROTOCOL, "&Delete Protocol\t"},
                          {ID_RENAME_PROTOCOL, "&Rename Protocol\t"},
                          {0, nullptr},
                          {ID_IMPORT_PROTOCOL, "&Import Protocol..."},
                          {ID_EXPORT_PROTOCOL, "E&xport Protocol..."}});
    addMenu("P&oints", {{ID_MOVE_POINT_UP, "Move Point &Up"},
                        {ID_MOVE_POINT_DOWN, "Move Point &Down"},
                        {0, nullptr},
                        {ID_DELETE_POINT, "Delete &Point"}});
    addMenu("&View", {{ID_VIEW_TOOLBAR, "&Toolbar"}, {ID_VIEW_STATUS_BAR, "&Status Bar"}});
    addMenu("&Help", {{ID_HELP_CONTENTS, "&Contents"},
                      {ID_HELP_SEARCH, "&Search"},
                      {ID_HELP_INDEX, "&Index"},
                      {0, nullptr},
                      {ID_APP_ABOUT, "&About Tovroute..."}});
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
        if (QAction* action = id != ID_SEPARATOR ? m_pToolBar->GetButtonAction(i) : nullptr) {
            const std::string text = LoadString(id);
            const std::string::size_type tip = text.find('\n');
            if (tip != std::string::npos)
                action->setToolTip(QString::fromStdString(text.substr(tip + 1)));
            action->setStatusTip(Prompt(id));
            connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        }
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    m_pStatusBar = new CStatusBar(this);
    SetControlId(m_pStatusBar, static_cast<int>(ID_VIEW_STATUS_BAR));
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
    MapCommand(ID_VIEW_TOOLBAR, [this] { m_pToolBar->setVisible(!m_pToolBar->isVisible()); });
    MapCommand(ID_VIEW_STATUS_BAR, [this] { m_pStatusBar->setVisible(!m_pStatusBar->isVisible()); });
    const auto help = [] {
        const CTovrouteApp* app = GetTovrouteApp();
        ShowHelpFile(app && !app->m_strHelpFilePath.empty() ? app->m_strHelpFilePath
                                                            : GetApplicationFolder() + kHelpContentsPage);
    };
    for (UINT id : {ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_INDEX})
        MapCommand(id, help);
    MapCommand(ID_APP_ABOUT, [this] {
        CAboutDlg about(kTovrouteVersion, this);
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
    if (QAction* bar = FindAction(ID_VIEW_TOOLBAR))
        bar->setChecked(m_pToolBar->isVisible());
    if (QAction* bar = FindAction(ID_VIEW_STATUS_BAR))
        bar->setChecked(m_pStatusBar->isVisible());
    // A menu entry without a handler anywhere is off.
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
        point += shown->m_strAbbrev + ", " + shown->m_strDescription;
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
