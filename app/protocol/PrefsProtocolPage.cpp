/*
 * Builds and runs the preferences page for the protocol model's start-up protocol and point sound.
 * The constructor lays out two radio groups, the protocol combo box and the wave-file row.
 * OnInitDialog copies the model's four settings into the working members and their *Found copies
 * and lists the database's protocols. The click and change handlers edit only the working members
 * and mark the page modified. WriteModel copies them to the model on OK and Apply, Apply also
 * makes them the new *Found baseline, and Cancel writes the baseline back; m_bLoading keeps
 * control changes made by the code from counting as user edits.
 */
#include "app/protocol/PrefsProtocolPage.h"

#include "anatomy/ProtocolModel.h"
#include "anatomy/TestKeys.h"
#include "app/prefs/PrefsPages.h"
#include "platform/base/AppFolder.h"
#include "platform/media/SndPlaySound.h"
#include "platform/ui/CommonDialogs.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/SXButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr UINT kPreviewBitmap = 608;
constexpr UINT kBrowseBitmap = 601;
constexpr COLORREF kMagenta = 0xFF00FF;

}  // namespace

CPrefsProtocolPage::CPrefsProtocolPage(CProtocolModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Protocol", parent),
      m_playWave([](const std::string& path) { sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT); }),
      m_model(model) {
    auto* layout = new QVBoxLayout(this);
    auto* startup = new QGroupBox(this);
    auto* startupLayout = new QVBoxLayout(startup);
    const struct {
        int id;
        const char* text;
        int choice;
    } startupChoices[] = {{IDC_NO_PROTOCOL, "Do not load a point protocol at startup", 0},
                          {IDC_LAST_PROTOCOL, "Load last point protocol on startup", 1},
                          {IDC_THIS_PROTOCOL, "Specify a startup point protocol:", 2}};
    // Each radio carries its choice (0, 1 or 2) into OnStartupChoice; it is the same value
    // m_nLoadType holds and UpdateData shows through CheckRadioChoice, and only choice 2 enables
    // the protocol box.
    for (const auto& c : startupChoices) {
        auto* radio = new QRadioButton(c.text, startup);
        SetControlId(radio, c.id);
        startupLayout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, choice = c.choice] { OnStartupChoice(choice); });
    }
    m_pProtocols = new QComboBox(startup);
    SetControlId(m_pProtocols, IDC_PROTOCOLS);
    startupLayout->addWidget(m_pProtocols);
    // Index changes made while m_bLoading is set (clear, addItem and setCurrentIndex in
    // OnInitDialog) or while IsCreated is false are ignored, so filling the box neither overwrites
    // m_nStartupId nor marks the page modified.
    connect(m_pProtocols, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bLoading && IsCreated())
            OnProtocolSelected(index);
    });
    layout->addWidget(startup);

    auto* audio = new QGroupBox(this);
    auto* audioLayout = new QGridLayout(audio);
    const struct {
        int id;
        const char* text;
        int choice;
    } audioChoices[] = {{IDC_BEEP, "Use standard system beep", 0},
                        {IDC_VOICE, "Use Tovric prerecorded voice audio", 1},
                        {IDC_WAVE, "Use a wave file:", 2}};
    int row = 0;
    // row advances once per radio, so the three radios fill rows 0-2 across all three columns, and
    // the path, Browse and Preview controls share row 3 in columns 0, 1 and 2.
    for (const auto& c : audioChoices) {
        auto* radio = new QRadioButton(c.text, audio);
        SetControlId(radio, c.id);
        audioLayout->addWidget(radio, row++, 0, 1, 3);
        connect(radio, &QRadioButton::clicked, this, [this, choice = c.choice] { OnAudioChoice(choice); });
    }
    auto* path = new QLineEdit(audio);
    SetControlId(path, IDC_WAVE_PATH);
    path->setToolTip("Enter audio file");
    audioLayout->addWidget(path, row, 0);
    // A path set by UpdateData(false) runs under m_bLoading and is ignored, while a path set by
    // OnBrowse comes through here and marks the page modified when it differs from the baseline.
    connect(path, &QLineEdit::textChanged, this, [this] {
        if (!m_bLoading && IsCreated())
            OnPathChanged();
    });
    auto* browse = new CSXButton(audio);
    SetControlId(browse, IDC_BROWSE);
    browse->setText("Browse for file");
    browse->setToolTip("Click to browse for audio file");
    browse->SetMaskedBitmap(kBrowseBitmap, 16, 16, kMagenta);
    audioLayout->addWidget(browse, row, 1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    auto* preview = new CSXButton(audio);
    SetControlId(preview, IDC_PREVIEW);
    preview->setText("Preview Audio");
    preview->setToolTip("Click to play audio file");
    preview->SetMaskedBitmap(kPreviewBitmap, 16, 16, kMagenta);
    audioLayout->addWidget(preview, row, 2);
    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    layout->addWidget(audio);
    layout->addStretch(1);
}

// Saving reads only the wave path, because the radio and combo choices reach the members through
// their click handlers. Loading sets the path and both radio groups under m_bLoading.
bool CPrefsProtocolPage::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strWavePath = GetDlgItemText(IDC_WAVE_PATH);
        return true;
    }
    m_bLoading = true;
    SetDlgItemText(IDC_WAVE_PATH, m_strWavePath);
    CheckRadioChoice(this, {IDC_NO_PROTOCOL, IDC_LAST_PROTOCOL, IDC_THIS_PROTOCOL}, m_nLoadType);
    CheckRadioChoice(this, {IDC_BEEP, IDC_VOICE, IDC_WAVE}, m_nAudioType);
    m_bLoading = false;
    return true;
}

// The path, Browse and Preview controls are enabled only for audio choice 2, the wave file.
void CPrefsProtocolPage::EnableAudioControls() {
    for (int id : {IDC_WAVE_PATH, IDC_BROWSE, IDC_PREVIEW})
        GetDlgItem(id)->setEnabled(m_nAudioType == 2);
}

bool CPrefsProtocolPage::OnInitDialog() {
    // Each setting gets two copies: the working value, which the controls edit, and the *Found
    // value, which Cancel restores and which OnAudioChoice and OnPathChanged compare against.
    m_nLoadType = m_nLoadTypeFound = m_model.m_nProtocolLoadType;
    m_nStartupId = m_nStartupIdFound = m_model.m_nInitialProtocolId;
    m_nAudioType = m_nAudioTypeFound = m_model.m_nAudioType;
    m_strWavePath = m_strWavePathFound = m_model.m_strPointWaveFile;

    m_bLoading = true;
    m_pProtocols->clear();
    // m_nStartupIndex stays -1 when no listed protocol has the start-up id. The box then shows
    // entry 0, but m_nStartupId is kept because that index change happens under m_bLoading.
    m_nStartupIndex = -1;
    if (CProtocolDatabase* database = m_model.GetDatabase()) {
        POSITION position = database->GetFirstProtocolPos();
        while (position) {
            CTovricProtocol* protocol = nullptr;
            database->GetNextProtocol(position, protocol);
            if (!protocol)
                continue;
            if (protocol->GetId() == m_nStartupId)
                m_nStartupIndex = m_pProtocols->count();
            // The item data holds the protocol id as qlonglong; OnProtocolSelected reads it back
            // and narrows it to long.
            m_pProtocols->addItem(QString::fromStdString(protocol->m_strSeqName),
                                  QVariant::fromValue(static_cast<qlonglong>(protocol->GetId())));
        }
    }
    m_nProtocolCount = m_pProtocols->count();
    // With three protocols and the start-up id on the second, index 1 is shown; with no match,
    // index 0; with an empty box nothing is set.
    if (m_nProtocolCount > 0)
        m_pProtocols->setCurrentIndex(m_nStartupIndex >= 0 ? m_nStartupIndex : 0);
    m_bLoading = false;
    CPropertyPage::OnInitDialog();
    m_pProtocols->setEnabled(m_nLoadType == 2);
    EnableAudioControls();
    return true;
}

// Any click here marks the page modified, even one on the choice already in effect.
void CPrefsProtocolPage::OnStartupChoice(int choice) {
    m_nLoadType = choice;
    m_pProtocols->setEnabled(choice == 2);
    SetModified(true);
}

void CPrefsProtocolPage::OnProtocolSelected(int index) {
    // The box reports index -1 when it is cleared.
    if (index < 0)
        return;
    m_nStartupId = static_cast<long>(m_pProtocols->itemData(index).toLongLong());
    SetModified(true);
}

void CPrefsProtocolPage::OnAudioChoice(int choice) {
    m_nAudioType = choice;
    EnableAudioControls();
    // Only a change away from the baseline sets the flag; going back to the baseline value does
    // not clear it.
    if (choice != m_nAudioTypeFound)
        SetModified(true);
}

void CPrefsProtocolPage::OnPathChanged() {
    // Copies the edit's text into m_strWavePath before comparing it with the baseline.
    UpdateData(true);
    if (m_strWavePath != m_strWavePathFound)
        SetModified(true);
}

void CPrefsProtocolPage::OnBrowse() {
    CFileDialog dialog(true, {}, {}, OFN_HIDEREADONLY, "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||", this);
    dialog.m_ofn.initialFolder = GetApplicationFolder();
    dialog.m_ofn.title = "Select Audio File";
    int result;
    {
        // The CTestKeysOff object lives only for the block around DoModal.
        const CTestKeysOff keysOff;
        result = dialog.DoModal();
    }
    if (result != IDOK)
        return;
    // Setting the edit's text fires textChanged, which runs OnPathChanged and marks the page
    // modified if the path differs from the baseline.
    m_strWavePath = dialog.GetPathName();
    SetDlgItemText(IDC_WAVE_PATH, m_strWavePath);
}

void CPrefsProtocolPage::OnPreview() {
    // The current edit text is played; an empty path, or an empty m_playWave, plays nothing.
    UpdateData(true);
    if (!m_strWavePath.empty() && m_playWave)
        m_playWave(m_strWavePath);
}

void CPrefsProtocolPage::WriteModel() {
    UpdateData(true);
    m_model.m_nProtocolLoadType = m_nLoadType;
    m_model.m_strPointWaveFile = m_strWavePath;
    m_model.m_nAudioType = m_nAudioType;
    // m_nStartupId is a long, but the model keeps an int, so the id is narrowed here.
    m_model.m_nInitialProtocolId = static_cast<int>(m_nStartupId);
}

void CPrefsProtocolPage::OnOK() {
    WriteModel();
    CPropertyPage::OnOK();
}

bool CPrefsProtocolPage::OnApply() {
    WriteModel();
    // The applied values become the baseline, so a later Cancel restores them rather than what the
    // page first loaded.
    m_nLoadTypeFound = m_nLoadType;
    m_nStartupIdFound = m_nStartupId;
    m_nAudioTypeFound = m_nAudioType;
    m_strWavePathFound = m_strWavePath;
    CPropertyPage::OnOK();
    return true;
}

void CPrefsProtocolPage::OnCancel() {
    // Cancel writes the baseline back even when the model was never changed, undoing any earlier
    // Apply only as far as the last Apply.
    m_model.m_nProtocolLoadType = m_nLoadTypeFound;
    m_model.m_strPointWaveFile = m_strWavePathFound;
    m_model.m_nAudioType = m_nAudioTypeFound;
    m_model.m_nInitialProtocolId = static_cast<int>(m_nStartupIdFound);
}
