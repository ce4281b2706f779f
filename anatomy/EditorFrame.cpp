#include "anatomy/EditorFrame.h"

#include "anatomy/ProtocolModel.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/StringTable.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/ControlBars.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kBarState = "BarState";
constexpr const char* kPlacement = "MainFramePos";
constexpr UINT kIndicatorCaps = 59137;
constexpr UINT kIndicatorNum = 59138;
constexpr UINT kIndicatorScroll = 59139;

}  // namespace

QString CommandPrompt(UINT id) {
    const std::string text = LoadString(id);
    return QString::fromStdString(text.substr(0, text.find('\n')));
}

CEditorFrame::CEditorFrame(CProtocolModel* model, QWidget* parent) : QMainWindow(parent), m_pModel(model) {}

CEditorFrame::~CEditorFrame() = default;

QMenu* CEditorFrame::AddMenu(const char* title, std::initializer_list<MenuEntry> entries) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
    for (const MenuEntry& entry : entries) {
        if (entry.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setStatusTip(CommandPrompt(entry.id));
        action->setData(entry.id);
        const UINT id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_actions[id] = action;
    }
    return menu;
}

bool CEditorFrame::BuildStatusBar(UINT imageIndicator, UINT pointIndicator) {
    m_pStatusBar = new CStatusBar(this);
    const UINT indicators[] = {ID_SEPARATOR, imageIndicator, pointIndicator,
                               kIndicatorCaps, kIndicatorNum, kIndicatorScroll};
    if (!m_pStatusBar->SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return false;
    const QList<QLabel*> labels = m_pStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (int i = 1; i < m_pStatusBar->GetCount() && i < labels.size(); ++i)
        labels[i]->setMinimumWidth(labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()) + 8);
    // The panes start empty; their texts only gave the widths.
    m_pStatusBar->SetPaneText(1, "");
    m_pStatusBar->SetPaneText(2, "");
    if (labels.size() > 2) {
        KeepMessageRoom(labels[0], labels[1], labels[2]);
        m_pImagePane = labels[1];
        m_pPointPane = labels[2];
        m_nImagePaneWidth = labels[1]->minimumWidth();
        m_nPointPaneWidth = labels[2]->minimumWidth();
    }
    setStatusBar(m_pStatusBar);
    return true;
}

void CEditorFrame::SharePaneRoom() {
    if (m_pImagePane == nullptr || m_pPointPane == nullptr)
        return;
    // As BuildStatusBar measures a pane: its text and a margin for the frame.
    const auto need = [](const QLabel* pane) { return pane->fontMetrics().horizontalAdvance(pane->text()) + 8; };
    const int total = m_nImagePaneWidth + m_nPointPaneWidth;
    const int imageKeeps = std::min(need(m_pImagePane), m_nImagePaneWidth);
    const int point = std::clamp(need(m_pPointPane), m_nPointPaneWidth, std::max(m_nPointPaneWidth, total - imageKeeps));
    if (m_pPointPane->minimumWidth() == point)
        return;   // the idle update runs often: no layout without a change
    m_pImagePane->setMinimumWidth(total - point);
    m_pPointPane->setMinimumWidth(point);
}

// Windows gives the message pane its room before the indicators take theirs, so a
// command's prompt shows whole there also in a frame of its smallest width. The
// image and point panes, whose width strings ask for far more than the names they
// show, give up what the prompt lacks, each in proportion to its width.
void CEditorFrame::KeepMessageRoom(QLabel* messagePane, QLabel* imagePane, QLabel* pointPane) {
    const int smallest = minimumWidth();
    if (smallest <= 0)
        return;   // the frame may be made as small as the user likes
    int prompt = 0;
    const QFontMetrics metrics = m_pStatusBar->fontMetrics();
    for (const auto& [id, action] : m_actions)
        prompt = std::max(prompt, metrics.horizontalAdvance(action->statusTip()));
    // With the message pane as wide as the longest prompt, the bar's least width
    // holds them all. The bar's inner row keeps the least width it last worked out,
    // whatever its panes' widths became since: every layout of the bar works it
    // out again before it is read.
    const auto rework = [this] {
        for (QLayout* layout : m_pStatusBar->findChildren<QLayout*>())
            layout->invalidate();
        if (m_pStatusBar->layout() != nullptr)
            m_pStatusBar->layout()->invalidate();
    };
    messagePane->setMinimumWidth(prompt);
    rework();
    const int lacking = m_pStatusBar->minimumSizeHint().width() - smallest;
    const int image = imagePane->minimumWidth();
    const int point = pointPane->minimumWidth();
    if (lacking <= 0 || image + point <= 0)
        return;
    const int fromImage = (lacking * image + image + point - 1) / (image + point);
    imagePane->setMinimumWidth(std::max(0, image - fromImage));
    pointPane->setMinimumWidth(std::max(0, point - (lacking - fromImage)));
    rework();
}

void CEditorFrame::StartIdleUpdates() {
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(kIdlePeriodMs);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdleUpdateCmdUI(); });
    m_pIdleTimer->start();
}

QAction* CEditorFrame::FindAction(UINT id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CEditorFrame::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    if (CCmdTarget* view = GetViewTarget(); view && view->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

bool CEditorFrame::RouteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr); }

void CEditorFrame::OnIdleUpdateCmdUI() {
    UpdateStatusPanes();
    // A menu entry without a handler anywhere is off.
    for (const auto& [id, action] : m_actions)
        action->setEnabled(OnCmdMsg(id, CN_COMMAND, nullptr, true));
}

void CEditorFrame::UpdateStatusPanes() {
    if (!m_pModel || !m_pStatusBar)
        return;
    CProtocolDatabase* database = m_pModel->GetDatabase();
    const CTovricImage* image = database && m_pModel->GetCurrentImageId() != 0
                                    ? database->m_pImageList->GetItemFromId(m_pModel->GetCurrentImageId())
                                    : nullptr;
    if (image)
        m_pStatusBar->SetPaneText(1, ("Image: " + image->m_strImageName).c_str());
    else
        // No picture current, or one gone from the list: none is named.
        m_pStatusBar->SetPaneText(1, "");
    std::string point = "Point: ";
    const CAnatomyPoint* shown = m_pModel->GetHoverPoint() ? m_pModel->GetHoverPoint() : m_pModel->GetSelectedPoint();
    if (shown)
        point += shown->GetCodeAndDescription();
    m_pStatusBar->SetPaneText(2, point.c_str());
    SharePaneRoom();
}

void CEditorFrame::MapHelpCommands(std::function<std::string()> helpFile, const std::string& topic) {
    const auto map = [this, helpFile](UINT id, HelpEntry entry) {
        MapCommand(id, [helpFile, entry] { ShowHelpFile(HelpEntryFile(helpFile(), entry)); });
    };
    map(ID_HELP_CONTENTS, HelpEntry::Contents);
    map(ID_HELP_SEARCH, HelpEntry::Search);
    map(ID_HELP_INDEX, HelpEntry::Index);
    MapCommand(ID_HELP, [this] { ShowWindowHelp(this); });
    SetWindowHelpTopic(this, topic);
}

void CEditorFrame::RestoreBarState() {
    std::vector<std::uint8_t> state;
    if (AfxGetProfile().GetProfileBinary(kSettings, kBarState, state))
        restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));
}

void CEditorFrame::ActivateFrame() {
    if (m_bFirstActivation) {
        m_bFirstActivation = 0;
        m_bAlwaysOnTop = LoadDialogPlacement(this, kSettings, kPlacement) ? 1 : 0;
    }
    show();
}

void CEditorFrame::closeEvent(QCloseEvent* event) {
    const QByteArray state = saveState();
    AfxGetProfile().WriteProfileBinary(kSettings, kBarState, state.constData(), static_cast<UINT>(state.size()));
    SaveDialogPlacement(this, kSettings, m_bAlwaysOnTop != 0, kPlacement);
    event->accept();
    emit Closed();
}
