/*
 * Builds the main window: a horizontal splitter with the list form on the left and the tab form on
 * the right, a menu bar whose commands mostly forward to the list form, a tool bar reusing those
 * same actions, and a status bar. Each command made by AddCommand is kept in m_actions under its
 * id; FindAction lays out the tool bar from that map, and the hover loop gives each stored action
 * its prompt. ActivateFrame restores placement, always-on-top and the splitter width from the
 * profile on first activation only, and closing writes them back once the list form's save prompt
 * lets the window go. Window messages for Escape, a new data source and the title are routed
 * through OnWindowMessage.
 */
#include "item_editor/MainFrame.h"

#include "item_editor/EditorMessages.h"
#include "item_editor/MainListForm.h"
#include "item_editor/TabsForm.h"
#include "item_editor/TovcatalogApp.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/DialogPlacement.h"
#include "widgets/AboutDlg.h"
#include "widgets/SplitterPanes.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace {

// The profile section that every placement setting is read from and written to.
constexpr const char* kSettings = "Settings";
// The left pane's width in pixels when the profile holds none; kMinSplitterPos is the least either
// pane gets when restored and the list form's minimum width.
constexpr int kDefaultSplitterPos = 200;
constexpr int kMinSplitterPos = 100;

// The status-bar prompt of a command: the text before the line break.
QString StatusPrompt(const char* prompt) {
    // For "Open a new database\nNew Database" the status prompt is "Open a new database"; a prompt
    // without a break is used whole.
    const QString text = QString::fromUtf8(prompt);
    return text.section(QLatin1Char('\n'), 0, 0);
}
QString ToolTip(const char* prompt) {
    const QString text = QString::fromUtf8(prompt);
    // The tool tip is the text after the first line break, "New Database" in the example above;
    // with no break the whole prompt serves, so an empty prompt gives an empty tip.
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : text;
}

}  // namespace

CMainFrame::CMainFrame(CItemModel& model)
    : m_model(model),
      m_pSplitter(new QSplitter(Qt::Horizontal, this)),
      m_pListForm(new CMainListForm(model, m_pSplitter)),
      m_pTabsForm(new CTabsForm(m_pSplitter)) {
    setObjectName(QStringLiteral("TovcatalogMainFrame"));
    m_pSplitter->addWidget(m_pListForm);
    m_pSplitter->addWidget(m_pTabsForm);
    // Neither pane can be dragged away to nothing; with the list form's minimum width the left
    // pane keeps at least kMinSplitterPos pixels.
    m_pSplitter->setChildrenCollapsible(false);
    m_pListForm->setMinimumWidth(kMinSplitterPos);
    // When the frame is resized the tab pane takes the extra width and the list keeps its size.
    m_pSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_pSplitter);
    BuildMenus();
    // F6 and Shift+F6 (57680, 57681): the next and the previous pane of the splitter.
    for (const bool previous : {false, true}) {
        auto* shortcut = new QShortcut(previous ? QKeySequence(Qt::SHIFT | Qt::Key_F6) : QKeySequence(Qt::Key_F6), this);
        connect(shortcut, &QShortcut::activated, this, [this, previous] { ActivateNextPane(m_pSplitter, previous); });
    }
    // The message pane, then the keyboard indicators.
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
        statusBar()->addPermanentWidget(new QLabel(QString::fromLatin1(indicator), statusBar()));
    // The size used until ActivateFrame restores a stored placement, and kept when none can be
    // parsed.
    resize(900, 600);
    // The pages first: the grid's first row fills them.
    m_pTabsForm->OnInitialUpdate(m_pListForm);
    m_pListForm->OnInitialUpdate();
    UpdateTitle();
    SetWindowHelpTopic(this, kTovcatalogHelpTopic);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* text, const char* prompt,
                                std::function<void()> handler) {
    auto* action = menu->addAction(QString::fromUtf8(text));
    action->setData(id);
    action->setStatusTip(StatusPrompt(prompt));
    action->setToolTip(ToolTip(prompt));
    // The handler is moved into the lambda, so each action owns its own copy.
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    // A second command with an id already in the map would replace the first here; the first would
    // stay in its menu but no longer be found by FindAction or get a hover prompt.
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildMenus() {
    CMainListForm* list = m_pListForm;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(file, 22035, "&New Database", "Open a new database\nNew Database", [list] { list->OnNewDatabase(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AddCommand(file, 22036, "&Open Database...", "Open an existing database\nOpen Database",
               [list] { list->OnOpenDatabase(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    AddCommand(file, 57607, "&Print...", "Print the active document\nPrint", [list] { list->OnFilePrint(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddCommand(file, 57609, "Print Pre&view", "Display full pages\nPrint Preview",
               [list] { list->OnFilePrintPreview(); });
    AddCommand(file, 57606, "P&rint Setup...", "Change the printer and printing options\nPrint Setup",
               [list] { list->OnPageSetup(); });
    file->addSeparator();
    // Exit goes through close(), so it passes the same save prompt and settings write as closing
    // the window.
    AddCommand(file, 57665, "E&xit", "Quit the application; prompts to save documents\nExit", [this] { close(); });

    QMenu* record = menuBar()->addMenu(QStringLiteral("&Record"));
    AddCommand(record, 59648, "&First Record", "Move to first record\nFirst Record", [list] { list->OnRecordFirst(); });
    AddCommand(record, 59651, "&Previous Record", "Move to previous record\nPrevious Record",
               [list] { list->OnRecordPrevious(); });
    AddCommand(record, 59650, "&Next Record", "Move to next record\nNext Record", [list] { list->OnRecordNext(); });
    AddCommand(record, 59649, "&Last Record", "Move to final record\nLast Record", [list] { list->OnRecordLast(); });

    QMenu* attribute = menuBar()->addMenu(QStringLiteral("&Attribute"));
    AddCommand(attribute, 22026, "&Edit Attributes...", "Edit attributes\nEdit Attributes",
               [list] { list->OnEditAttributes(); });
    AddCommand(attribute, 22025, "Attribute &List...", "View attribute list\nAttribute List",
               [list] { list->OnAttributeList(); });

    QMenu* item = menuBar()->addMenu(QStringLiteral("&Item"));
    AddCommand(item, 22034, "&View Item Datasheet...", "View current item's data sheet\nView Data Sheet",
               [list] { list->OnViewDataSheet(); });
    AddCommand(item, 22031, "Edit &Multiple Items...", "Edit multiple items\nEdit Multiple Items",
               [list] { list->OnEditMultipleItems(); });
    AddCommand(item, 22032, "&Lookup Items...", "Open the item lookup window\nLookup Items",
               [list] { list->OnLookupItems(); });
    AddCommand(item, 22030, "I&tem List...", "View item list\nView Item List", [list] { list->OnItemList(); });
    item->addSeparator();
    AddCommand(item, 22048, "&Import items...", "Import items from external database.\nImport Items",
               [this] { OnImportItems(); });
    AddCommand(item, 22049, "E&xport Items...", "Export items.\nExport Items", [this] { OnExportItems(); });
    item->addSeparator();
    AddCommand(item, 22033, "New Item Wi&zard...", "Run new item wizard\nNew Item Wizard",
               [list] { list->OnNewItemWizard(); });

    m_pToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar409"));
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The tool bar's own toggle action stays in step with the bar however it is hidden; storing it
    // under its id also gives it the hover prompt.
    QAction* toolbar = m_pToolBar->toggleViewAction();
    toolbar->setText(QStringLiteral("&Toolbar"));
    toolbar->setStatusTip(QStringLiteral("Show or hide the toolbar"));
    toolbar->setData(59392);
    view->addAction(toolbar);
    m_actions[59392] = toolbar;
    QAction* status = view->addAction(QStringLiteral("&Status Bar"));
    status->setCheckable(true);
    // Checked at start because the status bar is visible at start; toggling only shows or hides
    // it.
    status->setChecked(true);
    status->setData(59393);
    status->setStatusTip(QStringLiteral("Show or hide the status bar"));
    connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    m_actions[59393] = status;

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // The help commands have empty prompts, so their status tips and tool tips are empty.
    AddCommand(help, 42092, "&Contents", "", [this] { OnHelp(HelpEntry::Contents); });
    AddCommand(help, 42091, "&Search", "", [this] { OnHelp(HelpEntry::Search); });
    AddCommand(help, 57666, "&Index", "", [this] { OnHelp(HelpEntry::Index); });
    help->addSeparator();
    AddCommand(help, 57664, "&About Tovcatalog...", "", [this] {
        CAboutDlg about(kTovcatalogVersion, this);
        about.DoModal();
    });

    // The tool bar's buttons, in their order, with separators between the groups.
    const int groups[][5] = {{22035, 22036}, {22034, 22030, 22031, 22032, 22033}, {22026},
                             {59648, 59651, 59650, 59649}, {57607}};
    bool first = true;
    for (const auto& group : groups) {
        // A separator goes before every group but the first.
        if (!first)
            m_pToolBar->addSeparator();
        first = false;
        for (int id : group)
            if (QAction* action = FindAction(id))
                m_pToolBar->addAction(action);
    }
    m_pToolBar->addSeparator();
    // The help button is made directly, not through AddCommand, so it is put into m_actions by
    // hand below.
    QAction* helpButton = m_pToolBar->addAction(QStringLiteral("Help"));
    helpButton->setData(57670);
    helpButton->setStatusTip(QStringLiteral("Display the help window"));
    helpButton->setToolTip(QStringLiteral("Show Help Window"));
    // Help on the window, as F1.
    connect(helpButton, &QAction::triggered, this, [this] { ShowWindowHelp(this); });
    m_actions[57670] = helpButton;
    // The prompts go to the message pane as the mouse passes over a command.
    for (const auto& entry : m_actions) {
        QAction* action = entry.second;
        connect(action, &QAction::hovered, this, [this, action] { statusBar()->showMessage(action->statusTip()); });
    }
}

QAction* CMainFrame::FindAction(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateTitle() {
    const std::string& path = m_model.m_strPath;
    // For "C:\data\herbs.db" or "/data/herbs.db" the title ends in "herbs.db"; a path with no
    // separator is used whole.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    setWindowTitle(QString::fromUtf8(std::string(kTitlePrefix) + " -- " + name));
}

void CMainFrame::ActivateFrame() {
    // Only the first activation reads the profile; later ones just show the frame.
    if (!m_bFirstActivation) {
        show();
        return;
    }
    m_bFirstActivation = 0;
    CAppProfile& profile = AfxGetProfile();
    // Any nonzero stored value is taken as 1.
    m_bAlwaysOnTop = static_cast<int>(profile.GetProfileInt(kSettings, "AlwaysOnTop", 0)) != 0 ? 1 : 0;
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bAlwaysOnTop != 0);
    WINDOWPLACEMENT placement;
    if (ParseWindowPlacement(profile.GetProfileString(kSettings, "MainFramePos", ""), placement))
        SetWindowPlacement(this, placement);
    // The splitter has its real width only once the frame is shown, so the pane sizes are set
    // afterwards.
    show();
    const int left = std::max(static_cast<int>(profile.GetProfileInt(kSettings, "SplitterPos", kDefaultSplitterPos)),
                              kMinSplitterPos);
    // Total is widened so the right pane also keeps kMinSplitterPos: stored 50 with width 800
    // gives 100 and 700; stored 750 with width 800 gives total 850, so 750 and 100.
    const int total = std::max(m_pSplitter->width(), left + kMinSplitterPos);
    m_pSplitter->setSizes({left, total - left});
}

void CMainFrame::SavePlacement() {
    CAppProfile& profile = AfxGetProfile();
    WINDOWPLACEMENT placement;
    // When no placement can be taken, the stored one is left as it was.
    if (GetWindowPlacementToSave(this, placement))
        profile.WriteProfileString(kSettings, "MainFramePos", FormatWindowPlacement(placement).c_str());
    profile.WriteProfileInt(kSettings, "AlwaysOnTop", m_bAlwaysOnTop);
    const QList<int> sizes = m_pSplitter->sizes();
    if (!sizes.isEmpty())
        profile.WriteProfileInt(kSettings, "SplitterPos", sizes.front());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Cancel at the save prompt keeps the window open and writes no settings; any other answer
    // closes it.
    if (m_pListForm->SavePrompt() == IDCANCEL) {
        event->ignore();
        return;
    }
    SavePlacement();
    event->accept();
    // Closed is emitted only after the close has been accepted.
    emit Closed();
}

void CMainFrame::OnImportItems() {
    if (!m_model.IsValid()) {
        AfxMessageBox(kNoDatabaseText, MB_OK | MB_ICONERROR);
        return;
    }
    // An import changes what the panes show, so changed notes too long to store are asked about
    // first; false stops the import.
    if (!m_pListForm->MayLeaveNotes())
        return;
    // A nonzero result is handled as a new data source: the list form reads again and the title is
    // rebuilt.
    if (m_model.ImportItems(1) != 0)
        OnWindowMessage(TovricNewSourceMsg, 0, 0);
}

void CMainFrame::OnExportItems() {
    if (!m_model.IsValid()) {
        AfxMessageBox(kNoDatabaseText, MB_OK | MB_ICONERROR);
        return;
    }
    m_model.ExportItems(1);
}

void CMainFrame::OnHelp(HelpEntry entry) { ShowHelpFile(HelpEntryFile(m_strHelpFilePath, entry)); }

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TovricEscMsg) {
        // Escape is passed on to the list form with its parameters unchanged.
        SendMessage(m_pListForm, TovricEscMsg, wParam, lParam);
    } else if (message == TovricNewSourceMsg) {
        // The list form reads the new source before the title is rebuilt from the model's path.
        m_pListForm->OnNewSourceMsg();
        UpdateTitle();
    } else if (message == TovricUpdateTitleMsg) {
        UpdateTitle();
    }
    // Every message, handled or not, returns 0.
    return 0;
}
