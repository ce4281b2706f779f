/*
 * Builds the live object's control panel: a version label, a tray icon check box, a worker
 * priority list, the SDA buttons and a sorted result list, all placed in dialog units converted to
 * pixels. The constructor only makes and wires the widgets; Create runs OnInitDialog once to fill
 * the priority list, the tray icon's animation rows and the initial check and version text.
 * OnWindowMessage hands the tray icon's timer, click and taskbar-recreated messages to it. The SDA
 * buttons walk every channel handle through the IZRTLive and IZRTSampleDelayAdj pointers kept from
 * the constructor and list one line per channel.
 */
#include "encoder_server/panel/ZRTControlPanel.h"

#include "encoder_server/core/ZRTSettings.h"
#include "platform/ui/ControlId.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace {

// Dialog units of the 8-point dialog font: 4 horizontal units to 6 pixels, 8
// vertical units to 13.
QRect Dlu(int x, int y, int cx, int cy) { return {x * 3 / 2, y * 13 / 8, cx * 3 / 2, cy * 13 / 8}; }

// The parent is set before the geometry, so the rectangle is relative to the dialog. An id of -1
// gives the widget no control id, so GetDlgItem cannot find it later; only static labels use it.
template <class W>
W* Place(QWidget* parent, int id, QRect at, W* widget) {
    widget->setParent(parent);
    widget->setGeometry(at);
    if (id != -1)
        SetControlId(widget, id);
    return widget;
}

// "Channel A ---( 05 ) ": the input's letter and the channel's handle.
std::string ChannelPrefix(LONG physicalIndex, LONG handle) {
    // For physical index 2 and handle 7 this gives "Channel C ---( 07 ) ". Handles above 99 simply
    // print more digits, which still fits in 64 characters.
    char text[64];
    std::snprintf(text, sizeof text, "Channel %c ---( %02d ) ", static_cast<char>('A' + physicalIndex),
                  static_cast<int>(handle));
    return text;
}

std::string ResultText(HRESULT hr) {
    char text[32];
    // For example, 0x80004001 prints as "(hr=0x80004001)", 15 characters plus the terminator.
    std::snprintf(text, sizeof text, "(hr=0x%08X)", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

std::string ZRTServerVersionText() {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ZRTLIVECTRL_VERSION_MAJOR, ZRTLIVECTRL_VERSION_MINOR,
                  ZRTLIVECTRL_VERSION_RELEASE, ZRTLIVECTRL_VERSION_BUILD);
    return text;
}

CZRTLiveConfigDlg::CZRTLiveConfigDlg(IZRTLive* live, IZRTSampleDelayAdj* sda)
    : CMessageTarget<CDialog>(IDD), m_pLive(live), m_pSDA(sda), m_TrayIcon(*this) {
    setWindowTitle("ZRTLiveCtrl Control Panel");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // 352 by 256 dialog units make a fixed 528 by 416 pixel window.
    setFixedSize(Dlu(0, 0, 352, 256).size());

    Place(this, -1, Dlu(5, 10, 125, 15), new QLabel("ZRTLiveCtrl Version"));
    Place(this, IDC_VERSION, Dlu(135, 10, 85, 15), new QLabel("---"));
    Place(this, IDC_SHOW_TRAY_ICON, Dlu(5, 30, 125, 10), new QCheckBox("Show tray icon"));
    Place(this, -1, Dlu(5, 45, 342, 9), new QLabel("Worker Thread Priority"));
    Place(this, IDC_THREAD_PRIORITY, Dlu(5, 55, 342, 12), new QComboBox);
    auto* initFirst = Place(this, IDC_SDA_INIT_FIRST_SAMPLE, Dlu(5, 75, 165, 10),
                            new QCheckBox("Init SDA Filters with first sample it receives."));
    auto* getState =
        Place(this, IDC_SDA_GET_STATE, Dlu(5, 90, 125, 15), new QPushButton("Get SDA state for all channels."));
    auto* activate =
        Place(this, IDC_SDA_ACTIVATE, Dlu(5, 110, 125, 15), new QPushButton("Activate SDA for all channels."));
    auto* deactivate = Place(this, IDC_SDA_DEACTIVATE, Dlu(5, 130, 125, 15),
                             new QPushButton("De-Activate SDA for all channels."));
    auto* results = Place(this, IDC_RESULTS, Dlu(135, 90, 210, 160), new QListWidget);
    // Lines appear in text order, not the order they were added: by input letter, then by the
    // handle's digits as text.
    results->setSortingEnabled(true);

    connect(getState, &QPushButton::clicked, this, [this] { OnGetSDAState(); });
    connect(activate, &QPushButton::clicked, this, [this] { OnActivateSDA(); });
    connect(deactivate, &QPushButton::clicked, this, [this] { OnDeactivateSDA(); });
    // The toggle writes the global setting at once; there is no apply step.
    connect(initFirst, &QCheckBox::toggled, this, [](bool checked) { ZRTInitSDAFiltersWithFirstSample() = checked; });
}

CZRTLiveConfigDlg::~CZRTLiveConfigDlg() {
    // The window's end: the icon goes and the timer stops before anything else.
    m_TrayIcon.Destroy();
}

// Showing the panel is left to ShowFromTray; Create only fills it.
void CZRTLiveConfigDlg::Create() { OnInitDialog(); }

bool CZRTLiveConfigDlg::OnInitDialog() {
    // Runs once, when the panel is made, not again when it is first shown.
    if (m_bCreated)
        return true;
    // The flag is set first, so a second call returns at once instead of adding the priority names
    // again.
    m_bCreated = true;

    auto* priorities = GetDlgItem<QComboBox>(IDC_THREAD_PRIORITY);
    // Every entry carries data 1, and the list is sorted after filling, so index 0 is the
    // alphabetically first name.
    for (const char* name : {"THREAD_PRIORITY_ABOVE_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL",
                             "THREAD_PRIORITY_HIGHEST", "THREAD_PRIORITY_IDLE", "THREAD_PRIORITY_LOWEST",
                             "THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_TIME_CRITICAL"})
        priorities->addItem(name, 1);
    priorities->model()->sort(0);
    priorities->setCurrentIndex(0);

    // Eight idle frames, four of each picture, so each idle picture is held for four timer steps.
    m_TrayIcon.SetRow(kTrayIdle, {IDI_ZRT_IDLE_1, IDI_ZRT_IDLE_1, IDI_ZRT_IDLE_1, IDI_ZRT_IDLE_1, IDI_ZRT_IDLE_2,
                                  IDI_ZRT_IDLE_2, IDI_ZRT_IDLE_2, IDI_ZRT_IDLE_2});
    m_TrayIcon.SetRow(kTrayScanning,
                      {IDI_ZRT_SCAN_1, IDI_ZRT_TURN_1, IDI_ZRT_TURN_2, IDI_ZRT_SCAN_2, IDI_ZRT_TURN_3, IDI_ZRT_TURN_4});
    m_TrayIcon.SetRow(kTrayRunning,
                      {IDI_ZRT_RUN_1, IDI_ZRT_TURN_1, IDI_ZRT_TURN_2, IDI_ZRT_RUN_2, IDI_ZRT_TURN_3, IDI_ZRT_TURN_4});
    // Shown in the idle row from the start, so the icon is there before the first
    // scan.
    if (GetZRTSettings()->ShowTrayIcon == 1)
        m_TrayIcon.ShowIcon(kTrayIdle, CZRTTrayIcon::kStepsPerSecond);

    // Setting the check state may fire the toggled connection, which writes the same value back to
    // the global.
    CheckDlgButton(IDC_SDA_INIT_FIRST_SAMPLE, ZRTInitSDAFiltersWithFirstSample());
    SetDlgItemText(IDC_VERSION, ZRTServerVersionText());
    return true;
}

// Returns 1 for the three tray messages it handles and 0 for any other message.
LRESULT CZRTLiveConfigDlg::OnWindowMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message == m_TrayIcon.TimerMessage()) {
        m_TrayIcon.OnTimerMessage();
    } else if (message == m_TrayIcon.TrayMessage()) {
        // Only a left double-click opens the panel; any other tray notification is still answered
        // with 1.
        if (lParam == static_cast<LPARAM>(WM_LBUTTONDBLCLK))
            ShowFromTray();
    } else if (message == m_TrayIcon.TaskbarCreatedMessage()) {
        m_TrayIcon.OnTaskbarCreated();
    } else {
        return 0;
    }
    return 1;
}

void CZRTLiveConfigDlg::ShowFromTray() {
    if (!isVisible()) {
        // The window's own screen is used, else the primary one; without either, the panel is
        // shown where it already is.
        if (QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = frameGeometry();
            // Centred in the available area, then clamped so the frame stays inside it when it is
            // larger than that area on either side.
            frame.moveCenter(area.center());
            frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
            frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
            move(frame.topLeft());
        }
        show();
    }
    // Raised and activated even when already visible, so a double-click always brings the panel to
    // the front.
    raise();
    activateWindow();
}

void CZRTLiveConfigDlg::AddResult(const std::string& line) {
    GetDlgItem<QListWidget>(IDC_RESULTS)->addItem(QString::fromStdString(line));
}

void CZRTLiveConfigDlg::ClearResults() { GetDlgItem<QListWidget>(IDC_RESULTS)->clear(); }

void CZRTLiveConfigDlg::OnGetSDAState() {
    ClearResults();
    LONG handle = -1;
    // The walk ends when a call fails or the handle comes back as -1.
    for (HRESULT hr = m_pLive->GetFirstChannelHND(&handle); SUCCEEDED(hr) && handle != -1;
         hr = m_pLive->GetNextChannelHND(&handle)) {
        LONG active = 0;
        LONG physical = 0;
        // The first channel whose state or physical index cannot be read ends the walk, keeping
        // the lines already listed.
        if (FAILED(m_pSDA->get_Active(handle, &active)) || FAILED(m_pLive->get_ChannelPhysicalIndex(handle, &physical)))
            break;
        // For physical 0, handle 5 and SDA active, this gives "Channel A ---( 05 ) SDA is Active".
        AddResult(ChannelPrefix(physical, handle) + "SDA is " + (active ? "Active" : "Inactive"));
    }
}

// Unlike the state query, a failed put is listed with its code and the walk goes on; only a failed
// physical index read stops it.
void CZRTLiveConfigDlg::SetSDAForAll(bool active) {
    ClearResults();
    LONG handle = -1;
    for (HRESULT hr = m_pLive->GetFirstChannelHND(&handle); SUCCEEDED(hr) && handle != -1;
         hr = m_pLive->GetNextChannelHND(&handle)) {
        LONG physical = 0;
        if (FAILED(m_pLive->get_ChannelPhysicalIndex(handle, &physical)))
            break;
        const std::string prefix = ChannelPrefix(physical, handle);
        if (const HRESULT put = m_pSDA->put_Active(handle, active ? 1 : 0); FAILED(put))
            AddResult(prefix + (active ? "Activate SDA failed " : "de-activate SDA failed ") + ResultText(put));
        else
            AddResult(prefix + (active ? "SDA is active" : "SDA is set inactive"));
    }
}
