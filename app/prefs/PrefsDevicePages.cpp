/*
 * Three device preference pages. The encoder page shows what an IPrefsEncoder reports and can try
 * to open it; after the page initialises, a 250 ms timer checks the clock and refreshes the
 * battery texts once per battery period, and the timer stops on OK, on Cancel or when the owning
 * sheet finishes. The trace-sound and interface pages edit fields of the session model. Each of
 * these two remembers the values found at initialisation, marks itself modified when the user's
 * choice differs, stores choices on OK and writes the found values back on Cancel.
 */
#include "app/prefs/PrefsDevicePages.h"

#include "app/device/MidiOutputChannel.h"
#include "app/device/OstrandDevice.h"
#include "app/prefs/PrefsPages.h"
#include "app/session/SessionModel.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shown in each device field that has no reading, and in the battery fields after a failed or
// non-positive reading.
constexpr const char* kUnknown = "???";
// The model text whenever no encoder is open: at initialisation and after a failed Detect.
constexpr const char* kNotDetected = "No Ostrand detected.";
// How often the encoder page looks at the clock.
constexpr int kBatteryPollMs = 250;

}  // namespace

// --- the program's encoder device ---

bool COstrandPrefsEncoder::IsOpen() const { return m_device.IsOpen(); }
// Each query forwards to the wrapped device object; the encoder page reaches the device only
// through the IPrefsEncoder pointer it is given.
bool COstrandPrefsEncoder::IsSerialMode() const { return m_device.IsSerialMode(); }
bool COstrandPrefsEncoder::Open() { return m_device.Open(); }
std::string COstrandPrefsEncoder::GetModelName() const { return m_device.GetModelName(); }
std::string COstrandPrefsEncoder::GetSerialNumber() const { return m_device.GetSerialNumber(); }
std::string COstrandPrefsEncoder::GetPortName() const { return m_device.GetPortName(); }
bool COstrandPrefsEncoder::GetBatteryVolts(float* volts) { return m_device.GetBatteryVolts(volts); }
float COstrandPrefsEncoder::GetBatteryPercent() { return m_device.GetBatteryPercent(); }

// --- encoder page ---

CPrefsOstrandPage::CPrefsOstrandPage(IPrefsEncoder* encoder, QWidget* parent)
    : CPropertyPage(IDD, "Ostrand", parent), m_pEncoder(encoder), m_pTimer(new QTimer(this)) {
    auto* grid = new QGridLayout(this);
    const struct {
        int labelId;
        const char* label;
        int id;
    } rows[] = {{0, "Detected model:", IDC_MODEL},
                {0, "Serial Number:", IDC_SERIAL},
                {0, "Battery volts:", IDC_VOLTS},
                {IDC_PERCENT_LABEL, "Battery percent:", IDC_PERCENT},
                {0, "Port:", IDC_PORT}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.label, this);
        // Only the battery-percent row gives its label an ID, because HidePercentInSerialMode
        // hides that label together with its field.
        if (r.labelId != 0)
            SetControlId(label, r.labelId);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        SetControlId(edit, r.id);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto* detect = new QPushButton("Detect Ostrand", this);
    SetControlId(detect, IDC_DETECT);
    // Hidden until OnInitDialog finds the encoder closed; a successful Detect hides it again.
    detect->setVisible(false);
    grid->addWidget(detect, row, 1, Qt::AlignLeft);
    grid->setRowStretch(row + 1, 1);
    connect(detect, &QPushButton::clicked, this, [this] { OnDetect(); });
    // The timer ticks more often than the battery is refreshed; OnTimer reads the clock to decide
    // when a refresh is due.
    m_pTimer->setInterval(kBatteryPollMs);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CPrefsOstrandPage::~CPrefsOstrandPage() { m_pTimer->stop(); }

bool CPrefsOstrandPage::IsTimerRunning() const { return m_pTimer->isActive(); }

// Only the load direction does anything, pushing the model, serial and port texts into their
// fields; the battery fields are written by RefreshBattery instead, and both directions report
// success.
bool CPrefsOstrandPage::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        SetDlgItemText(IDC_MODEL, m_strModel);
        SetDlgItemText(IDC_SERIAL, m_strSerial);
        SetDlgItemText(IDC_PORT, m_strPort);
    }
    return true;
}

void CPrefsOstrandPage::TakeDeviceTexts() {
    m_strModel = m_pEncoder->GetModelName();
    m_strSerial = m_pEncoder->GetSerialNumber();
    m_strPort = m_pEncoder->GetPortName();
}

void CPrefsOstrandPage::HidePercentInSerialMode() {
    if (m_pEncoder->IsSerialMode()) {
        GetDlgItem(IDC_PERCENT)->setVisible(false);
        GetDlgItem(IDC_PERCENT_LABEL)->setVisible(false);
    }
}

bool CPrefsOstrandPage::OnInitDialog() {
    m_fBatteryPercent = 0.0f;
    // These not-detected texts stay unless the encoder is open; with no encoder object at all, the
    // Detect button stays hidden too.
    m_strModel = kNotDetected;
    m_strSerial = m_strPort = kUnknown;
    if (m_pEncoder) {
        if (!m_pEncoder->IsOpen())
            GetDlgItem(IDC_DETECT)->setVisible(true);
        HidePercentInSerialMode();
        if (m_pEncoder->IsOpen())
            TakeDeviceTexts();
    }
    CPropertyPage::OnInitDialog();
    // The battery fields are filled at once instead of waiting for a due tick, and the recorded
    // tick starts the first period.
    RefreshBattery();
    m_nLastRefresh = GetClock().GetTickCount();
    m_pTimer->start();
    // OK and Cancel stop the timer; it ends with the sheet however the sheet ends.
    if (auto* sheet = qobject_cast<QDialog*>(window()); sheet && sheet != this)
        connect(sheet, &QDialog::finished, m_pTimer, &QTimer::stop);
    return true;
}

void CPrefsOstrandPage::OnTimer() {
    const std::uint32_t now = GetClock().GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count: with the
    // last refresh at 0xFFFFFF00 and now at 0x40, the difference is 0x140.
    if (now - m_nLastRefresh < kBatteryPeriodMs)
        return;
    m_nLastRefresh = now;
    RefreshBattery();
}

void CPrefsOstrandPage::RefreshBattery() {
    std::string volts = kUnknown;
    std::string percent = kUnknown;
    if (m_pEncoder && m_pEncoder->IsOpen()) {
        // Checked on every refresh, so an encoder that is opened later in serial mode still loses
        // its percent field.
        HidePercentInSerialMode();
        float reading = 0.0f;
        if (m_pEncoder->GetBatteryVolts(&reading) && reading > 0.0f) {
            m_fBatteryVolts = reading;
            m_fBatteryPercent = m_pEncoder->GetBatteryPercent();
            volts = StrFormat("%.2f", static_cast<double>(m_fBatteryVolts));
            percent = StrFormat("%.1f", static_cast<double>(m_fBatteryPercent));
        }
    }
    SetDlgItemText(IDC_VOLTS, volts);
    SetDlgItemText(IDC_PERCENT, percent);
    update();
}

void CPrefsOstrandPage::OnDetect() {
    if (!m_pEncoder)
        return;
    CWaitCursor wait;
    // Reset before the attempt, so a failed Detect shows the not-detected texts instead of older
    // ones.
    m_strModel = kNotDetected;
    m_strSerial = m_strPort = kUnknown;
    // Success needs Open to report true and the encoder to read as open afterwards.
    if (m_pEncoder->Open() && m_pEncoder->IsOpen()) {
        TakeDeviceTexts();
        GetDlgItem(IDC_DETECT)->setVisible(false);
        HidePercentInSerialMode();
    }
    UpdateData(false);
    RefreshBattery();
}

void CPrefsOstrandPage::OnOK() {
    m_pTimer->stop();
    CPropertyPage::OnOK();
}

// Cancel only stops the timer, since the page has no setting to restore.
void CPrefsOstrandPage::OnCancel() { m_pTimer->stop(); }

// Apply runs the base OK without stopping the timer, so the battery texts keep refreshing while
// the sheet stays open.
bool CPrefsOstrandPage::OnApply() {
    // The page only shows; nothing to store.
    UpdateData(true);
    CPropertyPage::OnOK();
    return true;
}

// --- trace-sound page ---

CPrefsSoundDevPage::CPrefsSoundDevPage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Trace Sound", parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Select one of the available sound options for trace sound. Your selection will take "
                             "effect as soon as this dialog is closed.",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const struct {
        int id;
        const char* text;
    } choices[] = {{IDC_DISABLE, "Disable sound"},
                   {IDC_MIDI, "MIDI sound card"},
                   {IDC_DIRECT_SOUND, "Microsoft DirectSound"},
                   {IDC_FM, "Ostrand FM Synthesis (Sound card using OPL, not on NT or Win2000)"},
                   {IDC_HARDWARE, "Ostrand hardware sound (requires Ostrand interface)"}};
    // The choice number is the radio's position in this table, 0 to 4, and is stored as the
    // trace-sound output; EnableControls takes 1 as MIDI and 3 and 4 as the tone choices.
    int number = 0;
    for (const auto& choice : choices) {
        auto* radio = new QRadioButton(choice.text, this);
        SetControlId(radio, choice.id);
        layout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, number] { OnChoice(number); });
        ++number;
    }
    // These two choices are hidden but keep their numbers 2 and 4, so a stored 2 or 4 still maps
    // to a radio.
    GetDlgItem(IDC_DIRECT_SOUND)->setVisible(false);
    GetDlgItem(IDC_HARDWARE)->setVisible(false);
    auto* options = new QPushButton("MIDI Options...", this);
    SetControlId(options, IDC_MIDI_OPTIONS);
    layout->addWidget(options, 0, Qt::AlignLeft);
    connect(options, &QPushButton::clicked, this, [this] { OnMidiOptions(); });

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    m_pBaseTone = new QSlider(Qt::Horizontal, this);
    SetControlId(m_pBaseTone, IDC_BASE_TONE);
    m_pToneRange = new QSlider(Qt::Horizontal, this);
    SetControlId(m_pToneRange, IDC_TONE_RANGE);
    grid->addWidget(new QLabel("Base tone:", this), 0, 0);
    grid->addWidget(m_pBaseTone, 0, 1);
    auto* baseText = new QLabel(this);
    SetControlId(baseText, IDC_BASE_TONE_TEXT);
    grid->addWidget(baseText, 0, 2);
    grid->addWidget(new QLabel("Tone range:", this), 1, 0);
    grid->addWidget(m_pToneRange, 1, 1);
    auto* rangeText = new QLabel(this);
    SetControlId(rangeText, IDC_TONE_RANGE_TEXT);
    grid->addWidget(rangeText, 1, 2);
    layout->addStretch(1);
    for (QSlider* slider : {m_pBaseTone, m_pToneRange})
        connect(slider, &QSlider::valueChanged, this, [this] {
            // Value changes made while the page is being built are ignored until it is created;
            // OnInitDialog also blocks the signals while it loads values.
            if (IsCreated())
                OnTrackbar();
        });
}

void CPrefsSoundDevPage::EnableControls() {
    // The tone sliders apply only to choices 3 and 4; MIDI Options needs choice 1 and at least one
    // MIDI device.
    const bool tones = m_nOutput == 3 || m_nOutput == 4;
    m_pBaseTone->setEnabled(tones);
    m_pToneRange->setEnabled(tones);
    GetDlgItem(IDC_MIDI_OPTIONS)->setEnabled(m_nOutput == 1 && m_nMidiDevices > 0);
}

void CPrefsSoundDevPage::UpdateModified() {
    // Compared with the values found at initialisation, so moving a slider away and back again
    // clears the modified mark.
    SetModified(m_nOutput != m_nOutputFound || m_nToneRange != m_nToneRangeFound ||
                m_nBaseTone != m_nBaseToneFound);
}

bool CPrefsSoundDevPage::OnInitDialog() {
    m_nOutput = m_model.m_nTraceSoundOutDev;
    m_nToneRange = m_model.m_nOstrandSoundRange;
    m_nBaseTone = m_model.m_nOstrandSoundBaseTone;
    for (QSlider* slider : {m_pBaseTone, m_pToneRange}) {
        // setRange can clamp the current value and emit valueChanged, and the blocker keeps that
        // from reaching OnTrackbar.
        const QSignalBlocker quiet(slider);
        slider->setRange(1, 100);
    }
    {
        const QSignalBlocker quietRange(m_pToneRange);
        const QSignalBlocker quietBase(m_pBaseTone);
        // A stored value outside 1..100 is clamped by the slider while its text shows the stored
        // number; OK then stores the clamped slider value.
        m_pToneRange->setValue(m_nToneRange);
        m_pBaseTone->setValue(m_nBaseTone);
    }
    SetDlgItemText(IDC_TONE_RANGE_TEXT, std::to_string(m_nToneRange));
    SetDlgItemText(IDC_BASE_TONE_TEXT, std::to_string(m_nBaseTone));
    // Without any MIDI output the page says so by its choices, never by a message.
    MidiOutputChannel* output = MidiOutputChannel::GetInstance();
    m_nMidiDevices = output ? output->GetNumDevices() : 0;
    // A stored output of 1 with no MIDI devices becomes 0 here; because the found values are taken
    // afterwards, the page is not marked modified and Cancel writes 0 to the model.
    if (m_nMidiDevices == 0) {
        GetDlgItem(IDC_MIDI)->setEnabled(false);
        m_nOutput = 0;
    }
    CheckRadioChoice(this, {IDC_DISABLE, IDC_MIDI, IDC_DIRECT_SOUND, IDC_FM, IDC_HARDWARE}, m_nOutput);
    // Windows NT and later have no direct access to the sound card's FM chip.
    GetDlgItem(IDC_FM)->setEnabled(false);
    EnableControls();
    // These found values are the baseline for UpdateModified and what Cancel restores.
    m_nOutputFound = m_nOutput;
    m_nToneRangeFound = m_nToneRange;
    m_nBaseToneFound = m_nBaseTone;
    return CPropertyPage::OnInitDialog();
}

void CPrefsSoundDevPage::OnChoice(int choice) {
    m_nOutput = choice;
    EnableControls();
    UpdateModified();
}

void CPrefsSoundDevPage::OnTrackbar() {
    m_nToneRange = m_pToneRange->value();
    m_nBaseTone = m_pBaseTone->value();
    SetDlgItemText(IDC_TONE_RANGE_TEXT, std::to_string(m_nToneRange));
    SetDlgItemText(IDC_BASE_TONE_TEXT, std::to_string(m_nBaseTone));
    UpdateModified();
}

void CPrefsSoundDevPage::OnMidiOptions() {
    // The dialog deletes itself when it closes; the guarded pointer then reads null.
    if (m_pMidiDialog) {
        m_pMidiDialog->raise();
        m_pMidiDialog->activateWindow();
        return;
    }
    QWidget* mainWindow = nullptr;
    // The last top-level widget with the main frame's object name becomes the dialog's parent; if
    // there is none, the parent is null.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("TovricMainFrame"))
            mainWindow = window;
    m_pMidiDialog = OpenMidiOptionsDialog(m_model, mainWindow);
}

void CPrefsSoundDevPage::OnOK() {
    // OK stores the sliders' own values, not the member copies, along with the chosen output.
    m_model.m_nOstrandSoundRange = m_pToneRange->value();
    m_model.m_nOstrandSoundBaseTone = m_pBaseTone->value();
    m_model.m_nTraceSoundOutDev = m_nOutput;
    CPropertyPage::OnOK();
}

void CPrefsSoundDevPage::OnCancel() {
    // Cancel writes the initialisation values back into the model and does not call the base
    // Cancel.
    m_model.m_nOstrandSoundRange = m_nToneRangeFound;
    m_model.m_nOstrandSoundBaseTone = m_nBaseToneFound;
    m_model.m_nTraceSoundOutDev = m_nOutputFound;
}

// --- transmit page ---

CPrefsLumivanePage::CPrefsLumivanePage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Lumivane", parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Lumivane Model", this);
    auto* groupLayout = new QVBoxLayout(group);
    const struct {
        int id;
        const char* text;
    } choices[] = {{IDC_PARALLEL, "Lumivane 2000 Parallel interface"},
                   {IDC_USB, "Lumivane 3000 USB interface"},
                   {IDC_NONE, "None"}};
    for (const auto& choice : choices) {
        auto* radio = new QRadioButton(choice.text, group);
        SetControlId(radio, choice.id);
        groupLayout->addWidget(radio);
        // Each click reads the checked radio back into m_nChoice and marks the page modified only
        // when it differs from the value found at initialisation.
        connect(radio, &QRadioButton::clicked, this, [this] {
            UpdateData(true);
            SetModified(m_nChoice != m_nFound);
        });
    }
    layout->addWidget(group);
    layout->addStretch(1);
}

bool CPrefsLumivanePage::UpdateData(bool saveAndValidate) {
    static constexpr int kIds[] = {IDC_PARALLEL, IDC_USB, IDC_NONE};
    if (saveAndValidate) {
        // The buttons are checked in order, so the last checked one wins; if none is checked,
        // m_nChoice keeps its old value.
        for (int choice = 0; choice < 3; ++choice)
            if (IsDlgButtonChecked(kIds[choice]))
                m_nChoice = choice;
    } else {
        CheckRadioChoice(this, {IDC_PARALLEL, IDC_USB, IDC_NONE}, m_nChoice);
    }
    return true;
}

bool CPrefsLumivanePage::OnInitDialog() {
    m_nChoice = m_model.m_nLumivaneInterfaceType;
    // The value found here is the baseline for the modified test and what Cancel restores.
    m_nFound = m_nChoice;
    return CPropertyPage::OnInitDialog();
}

void CPrefsLumivanePage::OnOK() {
    UpdateData(true);
    // The radio is read again before storing, so OK takes the current check even without a click
    // handler having run.
    m_model.m_nLumivaneInterfaceType = m_nChoice;
    CPropertyPage::OnOK();
}

// Cancel puts back the model value found at initialisation, without calling the base Cancel.
void CPrefsLumivanePage::OnCancel() { m_model.m_nLumivaneInterfaceType = m_nFound; }
