/*
 * Builds and runs the program's main window on Qt, with command routing modelled on a Windows
 * frame. Create reads the session and item models from the application object, builds the menus,
 * tool bars and status bar, then maps command ids to handlers and update handlers. Every menu
 * entry, tool button, accelerator and status pane carries a numeric id. Triggering one calls
 * OnCommand, which first runs the same update handlers through IsCommandEnabled. Menu opening and
 * a 250 ms idle timer reuse those handlers to set enabled, checked and text state. The frame
 * observes the session, item and protocol models through raw pointers that Detach and
 * OnModelDestroyed clear. Closing runs one exit check (stop trace, viewer notes, save question,
 * backup, confirmation), then saves bar state and placement and closes the other top-level
 * windows.
 */
#include "app/shell/MainFrame.h"

#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "anatomy/TestKeys.h"
#include "app/core/Accelerators.h"
#include "app/items/ItemDisplayModel.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/shell/SensitivityBar.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/TovricApp.h"
#include "platform/base/Clock.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/anatomy/PointLegendDialog.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/ControlBars.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

#include <cstdio>
#include <iterator>
#include <utility>

namespace {

using namespace frameid;

// Command ids of menu 401 and the tool bars.
enum : UINT {
    // These ids tie together the menus, tool bars, kStrings prompts, accelerators and update
    // handlers, so a changed value must change everywhere it is used. ID_NOTHING_1 and
    // ID_NOTHING_2 are routed to handlers that do nothing.
    ID_NEW_SESSION = 40011,
    ID_SAVE_SESSION = 40013,
    ID_OPEN_ARCHIVE = 40042,
    ID_CLEAR_SESSION = 40029,
    ID_AUTO_TRACE = 32902,
    ID_TRACE_BUTTON = 32903,
    ID_CONTINUOUS_TRACE = 32900,
    ID_SHOW_ARCHIVE = 40027,
    ID_LOAD_REFERENCE = 40057,
    ID_SHOW_REFERENCE = 40028,
    ID_ENABLE_POINT_TESTING = 40054,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_HELP_CONTENTS = 42200,
    ID_HELP_SEARCH = 42120,
    ID_SELECT_ALL = 40034,
    ID_HIDE_SELECTIONS = 40085,
    ID_CLEAR_SELECTIONS = 40015,
    ID_RESET_ITEM_TREE = 40005,
    ID_SINGLE_ITEM_TEST = 34014,
    ID_SHOW_ITEM_INFO = 33003,
    ID_SELECT_FILTERS = 40016,
    ID_NEW_ITEM_WIZARD = 33002,
    ID_TRANSMIT_ITEMS = 33007,
    ID_IMPORT_ITEMS = 32817,
    ID_EXPORT_ITEMS = 32818,
    ID_ADD_FAVORITES = 40051,
    ID_EDIT_FAVORITES = 40055,
    ID_OPEN_ITEM_DATABASE = 40066,
    ID_ITEM_FONT = 40086,
    ID_IMAGE_PLACEHOLDER = 40023,
    ID_SELECT_POINT = 36003,
    ID_HIGHLIGHT_MERIDIAN = 36006,
    ID_SELECT_PROTOCOL = 36004,
    ID_BRANCH = 36012,
    ID_LINK_ITEMS = 36014,
    ID_PREVIOUS_POINT = 36015,
    ID_NEXT_POINT = 36013,
    ID_POINT_SOUND = 36017,
    ID_POINT_LEGEND = 40061,
    ID_EDIT_PROTOCOLS = 36016,
    ID_IMPORT_PROTOCOL = 40063,
    ID_EXPORT_PROTOCOL = 40064,
    ID_DELETE_ALL = 35011,
    ID_DELETE_DISABLED = 35012,
    ID_DELETE_SUPERFLUOUS = 35013,
    ID_PREFERENCES = 32800,
    ID_FULL_SCREEN = 40050,
    ID_ITEM_TEST = 40006,
    ID_POINT_TEST = 40007,
    ID_ALTERNATE_IMAGE = 36007,
    ID_TEST_ALL_TRAYS = 39000,
    ID_CLEAR_ALL_TRAYS = 40047,
    ID_TRANSMIT_TRAY = 40048,
    ID_NOTHING_1 = 33000,
    ID_NOTHING_2 = 33004,
};

// The battery timer fires each second, but RefreshBattery reads the encoder only when the
// two-second period of the tick count has moved on, so a reading happens at most once every two
// seconds.
constexpr UINT kTimerPeriodMs = 1000;
// A timer of this period drives OnIdleUpdateCmdUI, which updates the tool bars, status panes and
// accelerator enabling four times a second.
constexpr UINT kIdlePeriodMs = 250;
// Profile section and key under which Create restores, and SaveBarState writes, the tool bars'
// layout. The same section also holds MainFramePos and AlwaysOnTop.
constexpr const char* kSettings = "Settings";
constexpr const char* kBarState = "BarState";

// Prompts (status-bar text) and tool tips ("prompt\ntip") of the commands on the
// tool bars, and the panes, whose texts give their widths.
const StringResource kStrings[] = {
    {ID_ITEM_TEST, "Switch item testing on or off\nItem Test"},
    {ID_POINT_TEST, "Switch point testing on or off\nPoint Test"},
    {ID_TRACE_BUTTON, "Start or stop the automatic trace\nTrace"},
    {34018, "Show the previous page of items\nPage Left"},
    {34013, "Move to the column on the left\nColumn Left"},
    {34016, "Move up to the previous sub column\nSub Column Up"},
    {34010, "Move to the item above\nItem Up"},
    {34014, "Test the current item alone\nSingle Item Test"},
    {34011, "Move to the item below\nItem Down"},
    {34017, "Move down to the next sub column\nSub Column Down"},
    {34015, "Move to the column on the right\nColumn Right"},
    {34012, "Show the next page of items\nPage Right"},
    {ID_HIDE_SELECTIONS, "Hide or show the selected items\nHide Selections"},
    {ID_RESET_ITEM_TREE, "Start the item tree again\nReset Item Tree"},
    {ID_OPEN_ARCHIVE, "Open a stored session\nOpen Archive Session"},
    {ID_CLEAR_SESSION, "Clear all data of the session\nClear Session"},
    {ID_PREFERENCES, "Change the program's settings\nPreferences"},
    {ID_CONTEXT_HELP, "Show help for a button, menu or window\nHelp"},
    {kPaneTrace, "Trace: CONTINUOUS---"},
    {kPaneItemCount, "Item Count: 12345---"},
    {kPaneHistoryCount, "History Count: 123---"},
    {kPaneClock, "00:00:00  Thurs  Apr 13  2000---"},
    {kPaneBattery, "Battery: 0.00V---"},
};
// A namespace-scope object, so the table is registered before the frame is built and LoadString
// finds these texts when AddCommand and the bars ask for prompts.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

// The prompt of a command's string: the part before the tip.
QString PromptFor(UINT id) {
    // For text without a tip, find gives npos and substr keeps the whole text, so a pane entry
    // such as "Battery: 0.00V---" comes back unchanged.
    const std::string text = LoadString(id);
    return QString::fromStdString(text.substr(0, text.find('\n')));
}

// The main tool bar's images (bitmap 627): 16 by 16, image 0 the trace, 2 the point
// test, 3 the item test.
QIcon MainBarImage(int index) {
    // The images are drawn in code on a transparent 16 by 16 pixmap. Index 1, and any index not
    // listed in the switch, gives a blank image.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:   // a trace rising and falling
        painter.setPen(QPen(QColor(0, 128, 0), 2));
        painter.drawPolyline(QPolygon({QPoint(1, 14), QPoint(5, 13), QPoint(8, 3), QPoint(11, 6), QPoint(15, 7)}));
        break;
    case 2:   // a point on the skin
        painter.setPen(QPen(QColor(128, 0, 0), 1));
        painter.setBrush(QColor(230, 60, 60));
        painter.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    case 3:   // a list of items
        painter.setPen(QPen(QColor(0, 0, 128), 2));
        for (int y : {3, 8, 13})
            painter.drawLine(2, y, 14, y);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

// Icons of the running style, used for the speed test and session bars' buttons.
QIcon StandardIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

// English names indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the clock pane does
// not follow the desktop's locale.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// "%I:%M:%S   %a   %d %b %y" in English whatever the desktop's language, with the
// leading zero of the hour as a blank.
std::string FormatClockPane(const std::tm& t) {
    // Hours 0 and 12 both show as 12. For example, 13:05 gives 1, printed as "01" and then blanked
    // to " 1".
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char text[64];
    // The double modulo keeps any weekday or month inside its table: tm_mon -1 gives (-1 % 12 +
    // 12) % 12 = 11, December. The year keeps two digits, so tm_year 100 (2000) prints "00".
    // snprintf truncates output that does not fit the 64 bytes.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d   %s   %02d %s %02d", hour12, t.tm_min, t.tm_sec,
                  kWeekdays[(t.tm_wday % 7 + 7) % 7], t.tm_mday, kMonths[(t.tm_mon % 12 + 12) % 12],
                  (t.tm_year + 1900) % 100);
    // Only the hour's first character is blanked, so 09:30:00 shows as " 9:30:00" and the text
    // keeps its width in the pane.
    if (text[0] == '0')
        text[0] = ' ';
    return text;
}

// Sets only the name, title and size. Menus, bars, timers and model observation wait for Create.
CMainFrame::CMainFrame() {
    setObjectName(kMainFrameClassName);
    // The caption is the program's title alone, without a document name.
    setWindowTitle(QString::fromStdString(LoadString(AFX_IDS_APP_TITLE)));
    resize(1024, 720);
}

// Detaching here stops the models from notifying a frame that is being destroyed.
CMainFrame::~CMainFrame() { Detach(); }

// The pointers are cleared after detaching, so a second call, such as the destructor after an
// earlier Detach, does nothing.
void CMainFrame::Detach() {
    if (m_pSessionModel)
        m_pSessionModel->DetachObserver(this);
    if (m_pItemModel)
        m_pItemModel->DetachObserver(this);
    if (m_pProtocolModel)
        m_pProtocolModel->DetachObserver(this);
    m_pSessionModel = nullptr;
    m_pItemModel = nullptr;
    m_pProtocolModel = nullptr;
}

// Detaches from the old protocol model before attaching to the new one, so only one of them
// notifies the frame. A null model leaves the frame observing no protocol model.
void CMainFrame::SetProtocolModel(MvcModel* model) {
    if (m_pProtocolModel)
        m_pProtocolModel->DetachObserver(this);
    m_pProtocolModel = model;
    if (m_pProtocolModel)
        m_pProtocolModel->AttachObserver(this);
}

// Called when an observed model goes away. The matching pointer is dropped without detaching; if
// the same model sits in more than one slot, each slot is cleared.
void CMainFrame::OnModelDestroyed(MvcModel* model) {
    if (model == m_pSessionModel)
        m_pSessionModel = nullptr;
    if (model == m_pItemModel)
        m_pItemModel = nullptr;
    if (model == m_pProtocolModel)
        m_pProtocolModel = nullptr;
}

// --- creation ---------------------------------------------------------------------------

bool CMainFrame::Create() {
    // Without an application object both models stay null: MapCommands then maps none of the
    // session commands, and no model is observed.
    if (CTovricApp* app = GetTovricApp()) {
        m_pSessionModel = app->m_pSessionModel;
        m_pItemModel = app->m_pItemModel;
    }
    // The order matters. BuildMenus makes the image placeholder, the tray submenus and the trace
    // drop-down that FillImageMenu, FillHoldTrayMenus and BuildToolBars use, and MapCommands needs
    // the session model read above.
    BuildMenus();
    FillImageMenu();
    FillHoldTrayMenus();
    BuildToolBars();
    // If the status panes cannot be set, Create fails before the commands are mapped, the models
    // observed or the timers started.
    if (!BuildStatusBar())
        return false;
    MapCommands();

    std::vector<std::uint8_t> state;
    // Saved bar positions are restored only after every bar exists, because
    // QMainWindow::restoreState matches bars by object name. With no saved value the default
    // layout stays.
    if (AfxGetProfile().GetProfileBinary(kSettings, kBarState, state))
        restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));
    m_bCreated = 1;
    m_bFullScreen = 0;

    // Observation starts once the menus and bars exist, so notifications such as hold tray changes
    // find the menus they refill.
    if (m_pItemModel)
        m_pItemModel->AttachObserver(this);
    if (m_pSessionModel)
        m_pSessionModel->AttachObserver(this);

    // Export Items is built with the other item entries and then taken out of the Items menu and
    // the action map, so FindAction no longer returns it.
    if (m_pItemsMenu)
        if (QAction* exportItems = FindAction(ID_EXPORT_ITEMS)) {
            m_pItemsMenu->removeAction(exportItems);
            m_actions.erase(ID_EXPORT_ITEMS);
            delete exportItems;
        }
    // Enables the Items, HoldTrays and Points menus by the session's current test mode.
    EnableTestMenus();

    // Both timers are children of the frame, so they stop with it. The one-second timer refreshes
    // the battery pane, and the idle timer runs the command-state updates.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(static_cast<int>(kTimerPeriodMs));
    connect(m_pTimer, &QTimer::timeout, this, [this] { RefreshBattery(); });
    m_pTimer->start();
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(static_cast<int>(kIdlePeriodMs));
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdleUpdateCmdUI(); });
    m_pIdleTimer->start();

    // When the desktop session ends, the frame answers with the same exit check as closing,
    // through OnCommitDataRequest. If the application is not a QGuiApplication, the cast gives
    // null and nothing is connected.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) { OnCommitDataRequest(manager); });
    // One update at once, so bars and panes show their state before the first idle tick.
    OnIdleUpdateCmdUI();
    return true;
}

void CMainFrame::EnableTestMenus() {
    // Without a session model the mode is 0 and all three menus are disabled. The item and point
    // flags are tested separately, so both sets of menus can be enabled at once.
    const int testMode = m_pSessionModel ? m_pSessionModel->m_nTestMode : 0;
    // The hold trays are filled and tested from the item panes.
    for (QMenu* itemMenu : {m_pItemsMenu, m_pHoldTraysMenu})
        if (itemMenu)
            itemMenu->menuAction()->setEnabled((testMode & kItemTestMode) != 0);
    if (m_pPointsMenu)
        m_pPointsMenu->menuAction()->setEnabled((testMode & kPointTestMode) != 0);
}

// Each action keeps its command id in data(), which UpdateMenu reads to run the update handler.
// m_actions lets FindAction find the action by id; a later action with the same id replaces the
// earlier one in the map.
QAction* CMainFrame::AddCommand(QMenu* menu, UINT id, const char* text) {
    // The text after a tab is only a hint: the keys it names are test keys, or
    // the accelerators below.
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(id);
    action->setStatusTip(PromptFor(id));
    action->setWhatsThis(PromptFor(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    return action;
}

// Builds the menu bar from tables in which id 0 stands for a separator. Every other entry goes
// through AddCommand and so through OnCommand.
void CMainFrame::BuildMenus() {
    struct Entry {
        UINT id;   // 0: a separator
        const char* text;
    };
    const auto add = [this](QMenu* menu, std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) {
            if (entry.id == 0)
                menu->addSeparator();
            else
                AddCommand(menu, entry.id, entry.text);
        }
    };
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, {{ID_NEW_SESSION, "&New Session\tCtrl+N"},
               {ID_OPEN_ARCHIVE, "&Open Archive Session...\tCtrl+O"},
               {ID_SAVE_SESSION, "&Save Session\tCtrl+S"},
               {ID_CLEAR_SESSION, "&Clear Session"},
               {0, nullptr},
               {ID_FILE_PRINT, "&Print...\tCtrl+P"},
               {ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
               {0, nullptr},
               {ID_OPEN_ITEM_DATABASE, "&Open Item Database..."},
               {0, nullptr},
               {ID_APP_EXIT, "E&xit"}});

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    add(edit, {{ID_EDIT_UNDO, "&Undo\tCtrl+Z"}, {ID_EDIT_REDO, "&Redo\tCtrl+Y"}, {0, nullptr},
               {ID_PREFERENCES, "Prefe&rences..."}});

    // The Items, Points and HoldTrays menus are kept as members so that EnableTestMenus can enable
    // them by test mode.
    m_pItemsMenu = bar->addMenu(QStringLiteral("&Items"));
    add(m_pItemsMenu, {{ID_SELECT_ALL, "Select &All"},
                       {ID_HIDE_SELECTIONS, "&Hide Selections\tH"},
                       {ID_CLEAR_SELECTIONS, "&Clear Selections\tC"},
                       {0, nullptr},
                       {ID_RESET_ITEM_TREE, "&Reset Item Tree\tR"},
                       {ID_SINGLE_ITEM_TEST, "&Single Item Test\tS"},
                       {ID_SHOW_ITEM_INFO, "Show &Item Info"},
                       {ID_SELECT_FILTERS, "Select Fi&lters..."}});
    // The move ids are the same as the speed test bar's button ids, so a menu entry and its button
    // reach the same handler and share one enabled state.
    QMenu* move = m_pItemsMenu->addMenu(QStringLiteral("&Move"));
    add(move, {{34010, "Move Item Up"}, {34011, "Move Item Down"}, {34012, "Move Page Right"},
               {34018, "Move Page Left"}, {34013, "Move Column Left"}, {34015, "Move Column Right"},
               {34016, "Move Sub Column Up"}, {34017, "Move Sub Column Down"}, {0, nullptr},
               // The speed test's steps; the keys do them (no handler here).
               {40080, "Speed Test &Down\tDown"}, {40081, "Speed Test &Up\tUp"},
               {40082, "Speed Test &Forward\tSpace"}, {40083, "Speed Test &Back\tBackspace"}});
    add(m_pItemsMenu, {{0, nullptr},
                       {ID_ADD_FAVORITES, "Add Selected Items to &Favorites...\tF"},
                       {ID_EDIT_FAVORITES, "&Edit Favorites..."},
                       {0, nullptr},
                       {ID_TRANSMIT_ITEMS, "&Transmit Selected Items\tT"},
                       {ID_NEW_ITEM_WIZARD, "&New Item Wizard..."},
                       {ID_IMPORT_ITEMS, "Imp&ort Items..."},
                       {ID_EXPORT_ITEMS, "E&xport Items..."},
                       {0, nullptr},
                       {ID_ITEM_FONT, "C&urrent Item Font..."}});

    m_pPointsMenu = bar->addMenu(QStringLiteral("&Points"));
    m_pImageMenu = m_pPointsMenu->addMenu(QStringLiteral("Select &Image"));
    // A placeholder that FillImageMenu removes and replaces with one entry for each non-detail
    // image of the protocol database.
    AddCommand(m_pImageMenu, ID_IMAGE_PLACEHOLDER, "(images)");
    add(m_pPointsMenu, {{ID_SELECT_POINT, "Select &Point..."},
                        {ID_HIGHLIGHT_MERIDIAN, "Highlight &Meridian..."},
                        {ID_SELECT_PROTOCOL, "Select Pr&otocol..."},
                        {0, nullptr},
                        {ID_PREVIOUS_POINT, "Move to Pre&vious Point\tLeft Arrow"},
                        {ID_NEXT_POINT, "Move to &Next Point\tRight Arrow"},
                        {ID_BRANCH, "&Branch\tB"},
                        {ID_LINK_ITEMS, "&Link Items\tL"},
                        {ID_POINT_SOUND, "Enable Point &Sound"},
                        {0, nullptr},
                        {ID_POINT_LEGEND, "Show Point Le&gend..."},
                        {ID_EDIT_PROTOCOLS, "&Edit Protocols..."},
                        {ID_IMPORT_PROTOCOL, "&Import Protocol..."},
                        {ID_EXPORT_PROTOCOL, "E&xport Protocol..."}});

    m_pHoldTraysMenu = bar->addMenu(QStringLiteral("&HoldTrays"));
    // m_pTrayMenus holds index 0 copy selected, 1 copy all and 2 test, the order in which
    // FillHoldTrayMenus pairs the submenus with its id bases.
    m_pTrayMenus[0] = m_pHoldTraysMenu->addMenu(QStringLiteral("&Copy Selected to Hold Tray"));
    m_pTrayMenus[1] = m_pHoldTraysMenu->addMenu(QStringLiteral("Co&py All to Hold Tray"));
    m_pTrayMenus[2] = m_pHoldTraysMenu->addMenu(QStringLiteral("&Test Tray in Main Window"));
    add(m_pHoldTraysMenu, {{0, nullptr},
                           {ID_TEST_ALL_TRAYS, "Test &All Hold Trays"},
                           {ID_CLEAR_ALL_TRAYS, "C&lear All Hold Trays"},
                           {ID_TRANSMIT_TRAY, "Trans&mit Hold Tray Items"}});

    QMenu* trace = bar->addMenu(QStringLiteral("&Trace"));
    add(trace, {{ID_AUTO_TRACE, "Start A&uto Trace"},
                {ID_CONTINUOUS_TRACE, "Sta&rt Continuous Trace"},
                {0, nullptr},
                {ID_SHOW_ARCHIVE, "Show &Archive Trace"},
                {ID_LOAD_REFERENCE, "&Load Reference Trace"},
                {ID_SHOW_REFERENCE, "Show &Reference Trace"},
                {0, nullptr},
                {ID_ENABLE_POINT_TESTING, "&Enable Point Testing"},
                {0, nullptr},
                {ID_DELETE_ALL, "&Delete All"},
                {ID_DELETE_DISABLED, "D&elete Disabled"},
                {ID_DELETE_SUPERFLUOUS, "Delete &Superfluous"}});

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // The bar entries use each bar's control id as their command id; OnToggleBar handles them and
    // MapCommands checks them by the bar's visibility.
    add(view, {{ID_ITEM_TEST, "&Item Test"},
               {ID_POINT_TEST, "&Point Test"},
               {ID_ALTERNATE_IMAGE, "&Alternate Image View"},
               {0, nullptr},
               {kMainToolBar, "&Main"},
               {kSpeedTestBar, "&Speedtest"},
               {kSessionBar, "S&ession"},
               {kSensitivityBar, "Se&nsitivity"},
               {kStatusBar, "&Status Bar"},
               {0, nullptr},
               {ID_FULL_SCREEN, "Show &Full Screen"}});

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, {{ID_HELP_CONTENTS, "&Contents"}, {ID_HELP_INDEX, "&Index"}, {ID_HELP_SEARCH, "&Search"},
               {0, nullptr}, {ID_APP_ABOUT, "&About Tovric..."}});

    // Every menu is brought up to date just before it opens.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });

    // The trace button's drop-down menu.
    m_pTraceMenu = std::make_unique<QMenu>();
    // The trace button's drop-down has no parent, so the menu bar's findChildren loop above does
    // not reach it; it gets its own aboutToShow connection below. Its actions share ids with the
    // Trace menu but are not put in m_actions.
    const Entry traceEntries[] = {{ID_AUTO_TRACE, "Start A&uto Trace"}, {0, nullptr},
                                  {ID_CONTINUOUS_TRACE, "Sta&rt Continuous Trace"}};
    for (const Entry& entry : traceEntries) {
        if (entry.id == 0) {
            m_pTraceMenu->addSeparator();
            continue;
        }
        QAction* action = m_pTraceMenu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.id);
        connect(action, &QAction::triggered, this, [this, id = entry.id] { OnCommand(id); });
    }
    connect(m_pTraceMenu.get(), &QMenu::aboutToShow, this, [this] { UpdateMenu(m_pTraceMenu.get()); });

    // Accelerator table 401: real shortcuts, each a command as the menu gives it.
    for (const AcceleratorKey& accelerator : kAcceleratorTable401) {
        // Each shortcut is kept with its id so that OnIdleUpdateCmdUI can switch it off while its
        // command is disabled.
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, id = accelerator.id] { OnCommand(id); });
        m_accelerators.push_back({shortcut, accelerator.id});
    }
    // The framework's help keys: F1 the guide's page of this window, Shift+F1 the
    // help of the button, menu entry or window clicked next.
    SetHelpTopic(this, kMainWindowHelpTopic);
    // F1 and Shift+F1 are window-wide actions routed through OnCommand like any menu entry, so
    // they also pass the IsCommandEnabled check.
    for (const auto& [keys, id] : {std::pair{QKeySequence(Qt::Key_F1), ID_HELP},
                                   std::pair{QKeySequence(Qt::SHIFT | Qt::Key_F1), ID_CONTEXT_HELP}}) {
        auto* key = new QAction(this);
        key->setShortcut(keys);
        key->setShortcutContext(Qt::WindowShortcut);
        connect(key, &QAction::triggered, this, [this, command = id] { OnCommand(command); });
        addAction(key);
    }
}

// Rebuilds Select Image from the protocol database. The placeholder goes first, so a database that
// is missing or closed leaves the submenu empty.
void CMainFrame::FillImageMenu() {
    if (QAction* placeholder = FindAction(ID_IMAGE_PLACEHOLDER)) {
        m_pImageMenu->removeAction(placeholder);
        m_actions.erase(ID_IMAGE_PLACEHOLDER);
        delete placeholder;
    }
    CTovricApp* app = GetTovricApp();
    const CProtocolDatabase* db = app ? app->m_pProtocolDatabase : nullptr;
    if (!db || !db->IsOpen())
        return;
    // The id is 6000 plus the list index, so a detail image (or an empty entry)
    // uses up its index without an entry of its own.
    UINT id = kFirstImage;
    // Ids stop at kLastImage, so images beyond that range get no entry. With first id 6000, a list
    // of image, detail image, image gives entries 6000 and 6002, and 6001 stays unused.
    for (POSITION pos = db->GetFirstImagePos(); pos && id <= kLastImage; ++id) {
        long iid = 0;
        CTovricImage* image = nullptr;
        db->GetNextImage(pos, iid, image);
        if (image && !image->m_bIsDetailImage) {
            QAction* action = m_pImageMenu->addAction(QString::fromStdString(image->m_strImageName));
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    }
}

// Clears and refills the three tray submenus from the session's hold tray list. Clearing comes
// first, so an empty list, or one that is absent, leaves them empty.
void CMainFrame::FillHoldTrayMenus() {
    for (QMenu* menu : m_pTrayMenus)
        if (menu)
            menu->clear();
    if (!m_pSessionModel || !m_pSessionModel->m_pHoldTrayList || !m_pTrayMenus[0])
        return;
    const CHoldTrayList& trays = *m_pSessionModel->m_pHoldTrayList;
    int n = 0;
    // At most kMaxTrayEntries trays are listed. Tray n gets base plus n in each submenu; for
    // example the third tray (n = 2) is kCopySelectedToTray + 2, kCopyAllToTray + 2 and kTestTray
    // + 2. A null tray still gets entries, with an empty name.
    for (POSITION pos = trays.GetHeadPosition(); pos && n < kMaxTrayEntries; ++n) {
        const CHoldTray* tray = trays.GetNext(pos);
        const QString name = QString::fromStdString(tray ? tray->m_DisplayName : std::string());
        const UINT bases[] = {kCopySelectedToTray, kCopyAllToTray, kTestTray};
        for (int which = 0; which < 3; ++which) {
            const UINT id = bases[which] + static_cast<UINT>(n);
            QAction* action = m_pTrayMenus[which]->addAction(name);
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    }
    // Asks the menu bar to repaint after its submenus changed.
    menuBar()->update();
}

void CMainFrame::BuildToolBars() {
    // The main tool bar: three check buttons with text beside their images, the
    // trace button opening the trace menu from its arrow.
    m_pMainBar = new CToolBar(this);
    m_pMainBar->setObjectName(QStringLiteral("MainBar"));
    SetControlId(m_pMainBar, static_cast<int>(kMainToolBar));
    m_pMainBar->setWindowTitle(QStringLiteral("Main"));
    m_pMainBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pMainBar->setIconSize(QSize(16, 16));
    // Buttons pair with images by index: item test gets image 3 (the list), point test image 2
    // (the point) and trace image 0 (the trace line).
    const UINT mainButtons[] = {ID_ITEM_TEST, ID_POINT_TEST, ID_TRACE_BUTTON};
    const int mainImages[] = {3, 2, 0};
    m_pMainBar->SetButtons(mainButtons, 3);
    for (int i = 0; i < 3; ++i) {
        m_pMainBar->SetButtonStyle(i, TBBS_CHECKBOX);
        QAction* action = m_pMainBar->GetButtonAction(i);
        action->setIcon(MainBarImage(mainImages[i]));
        action->setStatusTip(PromptFor(mainButtons[i]));
        action->setWhatsThis(PromptFor(mainButtons[i]));
        if (auto* button = qobject_cast<QToolButton*>(m_pMainBar->widgetForAction(action)))
            button->setMinimumWidth(100);
    }
    // Button 2 is the trace button. MenuButtonPopup splits it, so its main part toggles the trace
    // and its arrow opens m_pTraceMenu.
    QAction* traceAction = m_pMainBar->GetButtonAction(2);
    traceAction->setMenu(m_pTraceMenu.get());
    if (auto* button = qobject_cast<QToolButton*>(m_pMainBar->widgetForAction(traceAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    addToolBar(Qt::TopToolBarArea, m_pMainBar);

    // ids and icons are read at the same index and must each have count entries. A separator holds
    // a place in both arrays, with SP_CustomBase as its icon; places without an action are
    // skipped.
    const auto makeBar = [this](UINT id, const char* name, const char* title, const UINT* ids, int count,
                                const QStyle::StandardPixmap* icons) {
        auto* bar = new CToolBar(this);
        bar->setObjectName(QString::fromUtf8(name));
        bar->setWindowTitle(QString::fromUtf8(title));
        SetControlId(bar, static_cast<int>(id));
        bar->SetButtons(ids, count);
        for (int i = 0; i < count; ++i)
            if (QAction* action = bar->GetButtonAction(i)) {
                action->setIcon(StandardIcon(icons[i]));
                action->setToolTip(QString::fromStdString(bar->GetButtonText(i)));
                action->setStatusTip(PromptFor(ids[i]));
                action->setWhatsThis(PromptFor(ids[i]));
            }
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    // The first nine ids are the move commands, with 34014 (Single Item Test) in the middle.
    const UINT speedIds[] = {34018, 34013, 34016, 34010, 34014, 34011, 34017, 34015, 34012,
                             ID_SEPARATOR, ID_HIDE_SELECTIONS, ID_RESET_ITEM_TREE};
    const QStyle::StandardPixmap speedIcons[] = {
        QStyle::SP_MediaSeekBackward, QStyle::SP_ArrowLeft,  QStyle::SP_ArrowUp,
        QStyle::SP_ArrowUp,           QStyle::SP_FileIcon,   QStyle::SP_ArrowDown,
        QStyle::SP_ArrowDown,         QStyle::SP_ArrowRight, QStyle::SP_MediaSeekForward,
        QStyle::SP_CustomBase,        QStyle::SP_DialogNoButton, QStyle::SP_BrowserReload};
    m_pSpeedTestBar = makeBar(kSpeedTestBar, "SpeedTestBar", "SpeedTest:", speedIds,
                              static_cast<int>(std::size(speedIds)), speedIcons);
    // Inserted before the bar's first action, so the label sits at the bar's left end.
    m_pSpeedTestBar->insertWidget(m_pSpeedTestBar->actions().value(0), new QLabel(QStringLiteral("SpeedTest:")));

    const UINT sessionIds[] = {ID_OPEN_ARCHIVE, ID_CLEAR_SESSION, ID_SEPARATOR, ID_PREFERENCES, ID_SEPARATOR,
                               ID_CONTEXT_HELP};
    const QStyle::StandardPixmap sessionIcons[] = {QStyle::SP_DialogOpenButton, QStyle::SP_TrashIcon,
                                                   QStyle::SP_CustomBase,       QStyle::SP_FileDialogDetailedView,
                                                   QStyle::SP_CustomBase,       QStyle::SP_TitleBarContextHelpButton};
    m_pSessionBar = makeBar(kSessionBar, "SessionBar", "Session", sessionIds,
                            static_cast<int>(std::size(sessionIds)), sessionIcons);

    // The sensitivity bar on a row of its own.
    addToolBarBreak(Qt::TopToolBarArea);
    m_pSensitivityToolBar = new QToolBar(QStringLiteral("Sensitivity"), this);
    m_pSensitivityToolBar->setObjectName(QStringLiteral("SensitivityBar"));
    m_pSensitivityToolBar->addWidget(new QLabel(QStringLiteral("Sensitivity:")));
    // Receives the session model as Create read it, which may be null.
    m_pSensitivityBar = new CSensitivityDialogBar(m_pSessionModel);
    m_pSensitivityToolBar->addWidget(m_pSensitivityBar);
    addToolBar(Qt::TopToolBarArea, m_pSensitivityToolBar);
}

bool CMainFrame::BuildStatusBar() {
    m_pStatusBar = new CStatusBar(this);
    SetControlId(m_pStatusBar, static_cast<int>(kStatusBar));
    const UINT indicators[] = {ID_SEPARATOR, kPaneTrace, kPaneItemCount, kPaneHistoryCount, kPaneClock, kPaneBattery};
    if (!m_pStatusBar->SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return false;
    // The panes' string texts give their widths.
    const QList<QLabel*> labels = m_pStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Pane 0, the message pane, is left to stretch. The labels are matched to the panes by their
    // position among the status bar's direct children.
    for (int i = 1; i < m_pStatusBar->GetCount() && i < labels.size(); ++i)
        labels[i]->setMinimumWidth(labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()) + 8);
    setStatusBar(m_pStatusBar);
    return true;
}

// --- commands -----------------------------------------------------------------------------

void CMainFrame::MapCommands() {
    // Every handler below captures the session model, so with no session model none of the trace,
    // archive, undo, delete or pane commands is mapped.
    CSessionModel* model = m_pSessionModel;
    if (!model)
        return;
    // Measuring follows the encoder's own state when an encoder status is known; otherwise it is
    // any non-zero trace mode.
    const auto measuring = [this] {
        if (m_pEncoderStatus)
            return m_pEncoderStatus->IsMeasuring();
        return m_pSessionModel && m_pSessionModel->m_nTraceMode != 0;
    };
    // One toggle serves both the Trace menu's auto entry and the trace button.
    const auto toggleTrace = [this, measuring] {
        if (measuring())
            m_pSessionModel->StopTrace();
        else
            m_pSessionModel->StartTrace();
    };
    const auto searching = [this] { return m_pEncoderStatus && m_pEncoderStatus->IsSearching(); };
    MapCommand(ID_AUTO_TRACE, toggleTrace);
    // While the encoder searches, the trace commands are disabled. The entry reads Stop only in
    // trace mode 1.
    MapUpdateCommandUI(ID_AUTO_TRACE, [this, measuring, searching](CCmdUI* ui) {
        ui->Enable(!searching());
        ui->SetText(measuring() && m_pSessionModel->m_nTraceMode == 1 ? "Stop &Auto Trace" : "Start &Auto Trace");
    });
    MapCommand(ID_TRACE_BUTTON, toggleTrace);
    MapUpdateCommandUI(ID_TRACE_BUTTON, [measuring, searching](CCmdUI* ui) {
        ui->Enable(!searching());
        ui->SetCheck(measuring() ? 1 : 0);
    });
    // The entry reads "Stop" while the continuous trace runs, and then stops it.
    MapCommand(ID_CONTINUOUS_TRACE, [model] {
        if (model->m_nTraceMode == 2)
            model->StopTrace();
        else
            model->StartContinuousTrace();
    });
    MapUpdateCommandUI(ID_CONTINUOUS_TRACE, [model, searching](CCmdUI* ui) {
        ui->Enable(!searching());
        ui->SetText(model->m_nTraceMode == 2 ? "Stop &Continuous Trace" : "Start &Continuous Trace");
    });

    // Show Archive is enabled only while an archive session id is set (non-zero).
    MapCommand(ID_SHOW_ARCHIVE, [model] { model->ToggleShowArchive(); });
    MapUpdateCommandUI(ID_SHOW_ARCHIVE, [model](CCmdUI* ui) {
        ui->Enable(model->m_nArchiveSessionID != 0);
        ui->SetCheck(model->m_bShowArchive ? 1 : 0);
    });
    MapCommand(ID_LOAD_REFERENCE, [model] { model->SetReferenceTrace(); });
    // Load Reference needs a probe trace with at least one sample.
    MapUpdateCommandUI(ID_LOAD_REFERENCE, [model](CCmdUI* ui) {
        const CMeasurementTrace* probe = model->GetProbeTrace();
        ui->Enable(probe && probe->GetSize() > 0);
    });
    MapCommand(ID_SHOW_REFERENCE, [model] { model->ToggleShowReference(); });
    MapUpdateCommandUI(ID_SHOW_REFERENCE, [model](CCmdUI* ui) {
        ui->Enable(model->m_ReferenceTrace.GetSize() > 0);
        ui->SetCheck(model->m_bShowReference ? 1 : 0);
    });
    MapCommand(ID_ENABLE_POINT_TESTING, [model] { model->TogglePointTesting(); });
    MapUpdateCommandUI(ID_ENABLE_POINT_TESTING, [model](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetText(model->m_bPointTesting ? "Disable Point Testing" : "Enable Point Testing");
    });

    // The session model's own update handlers set the enabled state and text of Undo and Redo.
    MapCommand(ID_EDIT_UNDO, [model] { model->Undo(); });
    MapUpdateCommandUI(ID_EDIT_UNDO, [model](CCmdUI* ui) { model->OnUpdateEditUndo(ui); });
    MapCommand(ID_EDIT_REDO, [model] { model->Redo(); });
    MapUpdateCommandUI(ID_EDIT_REDO, [model](CCmdUI* ui) { model->OnUpdateEditRedo(ui); });
    MapCommand(ID_DELETE_ALL, [model] { model->DeleteAllTraces(); });
    MapCommand(ID_DELETE_DISABLED, [model] { model->DeleteDisabledTraces(); });
    MapCommand(ID_DELETE_SUPERFLUOUS, [model] { model->DeleteSuperfluousTraces(); });
    // The three delete commands share one update handler, so they are enabled and disabled
    // together.
    for (UINT id : {ID_DELETE_ALL, ID_DELETE_DISABLED, ID_DELETE_SUPERFLUOUS})
        MapUpdateCommandUI(id, [model](CCmdUI* ui) { model->OnUpdateDeleteTraces(ui); });

    MapCommand(ID_SELECT_FILTERS, [this] { m_pSessionModel->SelectFilters(this); });
    MapCommand(ID_ITEM_FONT, [this] { OnOpenItemFont(); });
    // The test keys are held off for the whole modal run of the legend dialog.
    MapCommand(ID_POINT_LEGEND, [] {
        CTestKeysOff keysOff;
        CPointLegendDialog dialog;
        dialog.DoModal();
    });

    // This command only switches full screen on; the Full Screen Off button on the full screen bar
    // switches it off.
    MapCommand(ID_FULL_SCREEN, [this] { OnFullScreen(true); });
    // A missing bar disables its entry. Otherwise the check mark follows the bar's visibility at
    // each update.
    for (UINT id : {kMainToolBar, kSpeedTestBar, kSessionBar, kSensitivityBar, kStatusBar}) {
        MapCommand(id, [this, id] { OnToggleBar(id); });
        MapUpdateCommandUI(id, [this, id](CCmdUI* ui) {
            QWidget* bar = id == kSensitivityBar ? static_cast<QWidget*>(m_pSensitivityToolBar)
                           : id == kStatusBar    ? static_cast<QWidget*>(m_pStatusBar)
                                                 : GetToolBar(id);
            ui->Enable(bar != nullptr);
            ui->SetCheck(bar && bar->isVisible() ? 1 : 0);
        });
    }
    for (UINT id : {ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_INDEX, ID_HELP, ID_DEFAULT_HELP, ID_HELP_USING})
        MapCommand(id, [this, id] { OnHelp(id); });
    // Qt's What's This mode makes the next click show the whatsThis text that AddCommand and the
    // bars set from each command's prompt.
    MapCommand(ID_CONTEXT_HELP, [] { QWhatsThis::enterWhatsThisMode(); });
    MapCommand(ID_NOTHING_1, [] {});
    MapCommand(ID_NOTHING_2, [] {});
    // Exit goes through close(), so closeEvent runs the exit check as it does for the window's
    // close button.
    MapCommand(ID_APP_EXIT, [this] { close(); });

    // A pane that is not enabled shows no text.
    MapUpdateCommandUI(kPaneTrace, [model](CCmdUI* ui) {
        // Modes 0 to 2 index the texts; any other mode blanks the pane.
        static const char* const texts[] = {"Trace: DISABLED", "Trace: AUTO", "Trace: CONTINUOUS"};
        ui->Enable(true);
        const int mode = model->m_nTraceMode;
        ui->SetText(mode >= 0 && mode <= 2 ? texts[mode] : "");
    });
    // Without an item display model nothing is displayed: no items (the program's
    // links give the pane the model's count).
    MapUpdateCommandUI(kPaneItemCount, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetText("Item count: 0");
    });
    MapUpdateCommandUI(kPaneHistoryCount, [model](CCmdUI* ui) {
        ui->Enable(true);
        // The number of stored traces, updated at each idle tick.
        ui->SetText("History count: " + std::to_string(model->GetTraces().GetCount()));
    });
    MapUpdateCommandUI(kPaneClock, [this](CCmdUI* ui) { UpdateClock(ui); });
    MapUpdateCommandUI(kPaneBattery, [this](CCmdUI* ui) { UpdateBattery(ui); });
}

// If no update handler is given, one that enables the command takes its place.
void CMainFrame::ConnectCommand(UINT id, std::function<void()> handler, std::function<void(CCmdUI*)> update) {
    MapCommand(id, std::move(handler));
    if (!update)
        update = [](CCmdUI* ui) { ui->Enable(true); };
    MapUpdateCommandUI(id, std::move(update));
}

void CMainFrame::ConnectCommandRange(UINT first, UINT last, std::function<void(UINT)> handler,
                                     std::function<void(UINT, CCmdUI*)> update) {
    // Maps each id from first to last inclusive, each handler bound to its own id; 6000 to 6002
    // gives three commands, and first greater than last maps none.
    for (UINT id = first; id <= last; ++id)
        ConnectCommand(id, [handler, id] { handler(id); },
                       update ? std::function<void(CCmdUI*)>([update, id](CCmdUI* ui) { update(id, ui); })
                              : std::function<void(CCmdUI*)>());
}

// Asks the image form, hold tray bar, active trace view and trace history form in that order, then
// the central view, then the frame's own map, and the first one to handle the id wins. So the
// image form gets its commands before the frame's handlers.
bool CMainFrame::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    for (CCmdTarget* slot : {m_pImageForm, m_pHoldTrayBar, m_pActiveTraceView, m_pTraceHistoryForm})
        if (slot && slot->OnCmdMsg(id, code, cmdUI, probeOnly))
            return true;
    if (auto* view = dynamic_cast<CCmdTarget*>(centralWidget()); view && view->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

// Because the check runs the update handlers, a command's update decides whether a key, menu click
// or tool button does anything at all.
bool CMainFrame::OnCommand(UINT id) {
    // As Windows does for a disabled entry's accelerator: nothing.
    return IsCommandEnabled(id) && OnCmdMsg(id, CN_COMMAND, nullptr);
}

// Runs just before a menu opens. Submenu entries are skipped here because each submenu updates
// itself from its own aboutToShow; entries without an id are skipped too.
void CMainFrame::UpdateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu() || !action->data().isValid())
            continue;
        CMenuCmdUI state(action);
        state.m_nID = action->data().toUInt();
        state.DoUpdate(this, true);
    }
}

// Only visible tool bars are updated; a bar that is shown again catches up at the next tick.
void CMainFrame::OnIdleUpdateCmdUI() {
    for (CToolBar* bar : {m_pMainBar, m_pSpeedTestBar, m_pSessionBar})
        if (bar && bar->isVisible())
            bar->OnUpdateCmdUI(this, true);
    if (m_pStatusBar)
        m_pStatusBar->OnUpdateCmdUI(this, true);
    // An accelerator of a disabled command leaves the key to the focused window
    // (Ctrl+C to a text field).
    for (const Accelerator& accelerator : m_accelerators)
        accelerator.shortcut->setEnabled(IsCommandEnabled(accelerator.id));
}

// Runs the same update chain as a menu entry on a throwaway QAction and reads back its enabled
// state, so keys and clicks obey the same rule as the menus.
bool CMainFrame::IsCommandEnabled(UINT id) {
    QAction probe;
    CMenuCmdUI state(&probe);
    state.m_nID = id;
    state.DoUpdate(this, true);
    return probe.isEnabled();
}

// --- status panes -------------------------------------------------------------------------

void CMainFrame::UpdateClock(CCmdUI* ui) {
    ui->Enable(true);
    IClock& clock = GetClock();
    const std::uint32_t second = clock.GetTickCount() / 1000;
    if (second == m_nLastClockSecond)
        return;
    m_nLastClockSecond = second;
    ui->SetText(FormatClockPane(clock.LocalTime()));
}

// The period is stored only once an encoder status exists, so the first reading after one appears
// happens at once rather than at the next two-second step.
void CMainFrame::RefreshBattery() {
    const std::uint32_t period = GetClock().GetTickCount() / 2000;
    if (period == m_nLastBatteryPeriod || !m_pEncoderStatus)
        return;
    m_nLastBatteryPeriod = period;
    float volts = 0.0f;
    // A failed read or a closed encoder shows "Encoder?". A positive reading such as 3.1 shows
    // "Battery: 3.10V". Zero or less clears the text.
    if (!m_pEncoderStatus->GetBatteryVolts(&volts) || !m_pEncoderStatus->IsOpen()) {
        m_strBattery = "Encoder?";
    } else if (volts > 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "Battery: %.2fV", static_cast<double>(volts));
        m_strBattery = text;
    } else {
        m_strBattery.clear();
    }
    // The pane is written directly, so the one-second timer shows a new reading without waiting
    // for the idle update; the comparison avoids writing unchanged text.
    if (m_pStatusBar) {
        const int index = m_pStatusBar->CommandToIndex(kPaneBattery);
        if (m_pStatusBar->GetPaneText(index) != m_strBattery)
            m_pStatusBar->SetPaneText(index, m_strBattery.c_str());
    }
}

// The idle update refreshes first and then sets the stored text, which stays the last reading for
// the rest of the two-second period.
void CMainFrame::UpdateBattery(CCmdUI* ui) {
    RefreshBattery();
    ui->Enable(true);
    ui->SetText(m_strBattery);
}

std::string CMainFrame::GetPaneText(UINT id) const {
    return m_pStatusBar ? m_pStatusBar->GetPaneText(m_pStatusBar->CommandToIndex(id)) : std::string();
}

// Pane 0 is the stretching message pane.
void CMainFrame::SetMessageText(const std::string& text) {
    if (m_pStatusBar)
        m_pStatusBar->SetPaneText(0, text.c_str());
}

// --- bars, full screen, help ------------------------------------------------------------------

CToolBar* CMainFrame::GetToolBar(UINT id) const {
    // Finds a tool bar by the control id that BuildToolBars set. The sensitivity and status bars
    // are not CToolBars, so callers handle them separately.
    for (CToolBar* bar : {m_pMainBar, m_pSpeedTestBar, m_pSessionBar})
        if (bar && static_cast<UINT>(GetControlId(bar)) == id)
            return bar;
    return nullptr;
}

void CMainFrame::OnToggleBar(UINT id) {
    QWidget* bar = id == kSensitivityBar ? static_cast<QWidget*>(m_pSensitivityToolBar)
                   : id == kStatusBar    ? static_cast<QWidget*>(m_pStatusBar)
                                         : GetToolBar(id);
    // Shows a hidden bar and hides a shown one; an id with no bar does nothing.
    if (bar)
        bar->setVisible(!bar->isVisible());
}

void CMainFrame::OnFullScreen(bool on) {
    // Does nothing when the window is already in the requested state, so repeated commands neither
    // rebuild the bar nor resend the message.
    if (on == (m_bFullScreen != 0))
        return;
    m_bFullScreen = on ? 1 : 0;
    if (on) {
        // The full screen bar is made on first use and is then only shown and hidden.
        if (!m_pFullScreenBar) {
            m_pFullScreenBar = new QToolBar(QStringLiteral("Full Screen"), this);
            m_pFullScreenBar->setObjectName(QStringLiteral("FullScreenBar"));
            m_pFullScreenBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
            QAction* off = m_pFullScreenBar->addAction(QStringLiteral("Full Screen Off"));
            connect(off, &QAction::triggered, this, [this] { OnFullScreen(false); });
            addToolBar(Qt::TopToolBarArea, m_pFullScreenBar);
        }
        m_pFullScreenBar->show();
        showFullScreen();
    } else {
        if (m_pFullScreenBar)
            m_pFullScreenBar->hide();
        showNormal();
    }
    // Passes the state on through OnWindowMessage, which forwards it to the central view.
    SendMessage(this, WM_FULLSCREEN, on ? 1 : 0, 0);
}

void CMainFrame::OnHelp(UINT id) {
    // The user guide opens in the desktop's browser: Contents at its first page,
    // Index at its index page, Search at its search page, and the help of the
    // window (F1) at the main window's page.
    if (id == ID_HELP) {
        CTestKeysOff keysOff;
        ShowWindowHelp(this);
        return;
    }
    CTovricApp* app = GetTovricApp();
    // The application's help file path is used when it is set; otherwise ProgramHelpFile gives the
    // file.
    const std::string contents = app && !app->m_strHelpFilePath.empty() ? app->m_strHelpFilePath : ProgramHelpFile();
    const HelpEntry entry = id == ID_HELP_INDEX    ? HelpEntry::Index
                            : id == ID_HELP_SEARCH ? HelpEntry::Search
                                                   : HelpEntry::Contents;
    CTestKeysOff keysOff;
    ShowHelpFile(HelpEntryFile(contents, entry));
}

void CMainFrame::OnOpenItemFont() {
    CTestKeysOff keysOff;
    // The font dialog gets the session model, which may be null, and runs modally with test keys
    // off.
    CItemFontDialog dialog(m_pSessionModel, this);
    dialog.DoModal();
}

// --- messages and notifications -------------------------------------------------------------

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Activates the frame's layout now, so a bar just shown or hidden takes its place immediately.
    if (message == WM_RECALCLAYOUT) {
        if (QLayout* frameLayout = layout())
            frameLayout->activate();
        return 0;
    }
    if (message == WM_FULLSCREEN) {
        // Posted rather than sent, so the view handles its own full screen message after this
        // handler returns.
        if (QWidget* view = centralWidget())
            PostMessage(view, WM_VIEW_FULLSCREEN, wParam, 0);
        return 1;
    }
    // Protocol selection goes to the handler installed from outside; with none installed, the
    // message is ignored.
    if (message == TovricSelectProtocolMsg && m_selectProtocol)
        m_selectProtocol(static_cast<long>(lParam));
    return 0;
}

void CMainFrame::OnModelNotify(MvcModel* model, MvcCommand* cmd) {
    // Notifications without a command, or from models other than the session model, are ignored
    // here.
    if (!cmd || model != m_pSessionModel)
        return;
    const UINT id = cmd->GetMessageId();
    if (id == CUpdateVollModeCmd::kMessageId) {
        // The sensitivity bar shows whenever voll mode is off. When voll mode is on, only the
        // first announcement hides it, so a bar the user shows again later stays visible.
        const bool voll = static_cast<const CUpdateVollModeCmd*>(cmd)->m_bVollMode != 0;
        const bool first = !m_bVollAnnounced;
        m_bVollAnnounced = true;
        if (m_pSensitivityToolBar) {
            if (!voll)
                m_pSensitivityToolBar->show();
            else if (first)
                m_pSensitivityToolBar->hide();
        }
        SendMessage(this, WM_RECALCLAYOUT);
    } else if (id >= 0x4070 && id <= 0x4072) {
        // A hold tray was added, deleted or changed.
        FillHoldTrayMenus();
    }
}

// --- activation, placement, exit ------------------------------------------------------------

void CMainFrame::ActivateFrame() {
    // After the first activation, activating only shows the window.
    if (!m_bFirstActivation) {
        show();
        return;
    }
    // The first activation stops any trace and reads the always-on-top flag and the saved
    // placement.
    if (m_pSessionModel)
        m_pSessionModel->StopTrace();
    CAppProfile& profile = AfxGetProfile();
    m_bAlwaysOnTop = static_cast<int>(profile.GetProfileInt(kSettings, "AlwaysOnTop", 0)) != 0 ? 1 : 0;
    // Flags before placement: changing them makes the window anew.
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bAlwaysOnTop != 0);
    WINDOWPLACEMENT placement;
    // A forced maximize overrides the saved show state and is then reset, so it applies only once.
    const bool forceMaximized = m_pSessionModel && m_pSessionModel->m_bForceMaximized;
    if (ParseWindowPlacement(profile.GetProfileString(kSettings, "MainFramePos", ""), placement)) {
        if (forceMaximized) {
            placement.showCmd = SW_SHOWMAXIMIZED;
            m_pSessionModel->m_bForceMaximized = 0;
        }
        SetWindowPlacement(this, placement);
    } else if (forceMaximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
        m_pSessionModel->m_bForceMaximized = 0;
    }
    show();
    // Pane proportions are set after show, once the window has its size.
    if (m_setPaneProportions)
        m_setPaneProportions();
    m_bFirstActivation = 0;
}

void CMainFrame::SavePlacement() {
    WINDOWPLACEMENT placement;
    // If the placement cannot be read, nothing is written, not even AlwaysOnTop.
    if (!GetWindowPlacementToSave(this, placement))
        return;
    CAppProfile& profile = AfxGetProfile();
    profile.WriteProfileString(kSettings, "MainFramePos", FormatWindowPlacement(placement).c_str());
    profile.WriteProfileInt(kSettings, "AlwaysOnTop", m_bAlwaysOnTop);
}

void CMainFrame::SaveBarState() {
    const QByteArray state = saveState();
    AfxGetProfile().WriteProfileBinary(kSettings, kBarState, state.constData(), static_cast<UINT>(state.size()));
}

bool CMainFrame::RunExitCheck() {
    // The counter of running exit checks is decremented by the scope guard on every return path.
    ++m_nExitChecks;
    const auto checked = qScopeGuard([this] { --m_nExitChecks; });
    // The trace stops with measuring, so a cancelled exit shows it off.
    if (m_pSessionModel)
        m_pSessionModel->StopTrace();
    else if (IEncoderDevice* device = GetEncoderDevice())
        device->StopMeasuring();
    CTestKeysOff keysOff;
    // Notes of stored sessions edited in a session viewer are written before
    // anything else, so that the backup holds them; notes the database cannot take
    // keep the program running when the user says so. The session in progress's
    // notes are stored only by its save, at the question below.
    if (m_pSessionModel && !m_pSessionModel->SaveViewerNotes())
        return false;
    // The save question is asked only for a modified session and only if a handler is installed. A
    // false answer keeps the program running before any backup.
    if (m_pSessionModel && m_pSessionModel->IsModified() && m_saveIfModified && !m_saveIfModified())
        return false;
    // Without a backup handler the outcome is Skipped, and the message has no backup line.
    const BackupOutcome backup = m_runBackup ? m_runBackup() : BackupOutcome::Skipped;
    std::string text = "You are now exiting Tovric. Remember to turn off device power.";
    if (backup == BackupOutcome::Done)
        text = "Database backup successful.\n\n" + text;
    else if (backup == BackupOutcome::Failed)
        text = "An error occurred during database backup.\n\n" + text;
    // Cancel on this final message also keeps the program running.
    return AfxMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // After a desktop session end has passed the check, m_bExitAllowed skips asking again.
    if (!m_bExitAllowed && !RunExitCheck()) {
        event->ignore();
        return;
    }
    m_bClosed = true;
    // Viewer notes the user chose to end without go now that the program ends.
    if (m_pSessionModel)
        m_pSessionModel->EndWithoutRefusedNotes();
    SaveBarState();
    SavePlacement();
    event->accept();
    // The other windows (the session viewers) close as they would by themselves,
    // each keeping its placement; none outlives the main window.
    std::vector<QPointer<QWidget>> others;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            others.emplace_back(window);
    for (const QPointer<QWidget>& window : others)
        if (window)
            window->close();
    // Emitted after the bar state and placement are saved and the other windows are asked to
    // close.
    emit Closed();
}

void CMainFrame::OnCommitDataRequest(QSessionManager& manager) {
    // Questions only while the desktop lets the program ask; otherwise the session
    // ends as the desktop decides.
    if (!manager.allowsInteraction())
        return;
    // A passed check lets the following close go through; a failed one cancels the desktop's
    // shutdown.
    if (RunExitCheck())
        m_bExitAllowed = true;   // the close that follows asks nothing more
    else
        manager.cancel();
    // Releases the session manager's interaction so the desktop can go on.
    manager.release();
}

void CMainFrame::changeEvent(QEvent* event) {
    // Test keys are switched back on whenever the frame gains activation or focus, for example
    // after a dialog that held them off.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        EnableTestKeys(true);
    QMainWindow::changeEvent(event);
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    EnableTestKeys(true);
    QMainWindow::focusInEvent(event);
}

QAction* CMainFrame::FindAction(UINT id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Compares the menu's whole text, ampersand included, so "&Items" finds the Items menu and "Items"
// does not.
QMenu* CMainFrame::FindMenu(const std::string& text) const {
    for (QAction* action : menuBar()->actions())
        if (action->menu() && action->text().toStdString() == text)
            return action->menu();
    return nullptr;
}
