/*
 * Builds and runs the trace-sound MIDI options window, which applies each change to the session
 * model's MIDI settings as it is made. The constructor lays out the device, patch and centre-note
 * lists and the two frequency-control buttons. OnInitDialog copies the model's settings in, fills
 * the device list from the MIDI output channel, opens the chosen device and selects the stored
 * values; only then does it connect the lists to Apply. Apply reads every control and hands a
 * whole MidiSettings to UpdateMidiSettings. OpenMidiOptionsDialog raises an open window with the
 * same caption instead of making another.
 */
#include "app/device/MidiControlDialog.h"

#include "app/core/EncoderSession.h"
#include "app/device/MidiOutputChannel.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The General MIDI programs, in program-number order.
const char* const kPrograms[128] = {
    "Acoustic Grand", "Bright Acoustic", "Electric Grand", "Honky-Tonk", "Electric Piano 1", "Electric Piano 2",
    "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone",
    "Tubular Bells", "Dulcimer", "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ",
    "Accordion", "Harmonica", "Tango Accordion", "Nylon String Guitar", "Steel String Guitar",
    "Electric Jazz Guitar", "Electric Clean Guitar", "Electric Muted Guitar", "Overdriven Guitar",
    "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass", "Electric Bass(finger)", "Electric Bass(pick)",
    "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello",
    "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Strings", "Timpani", "String Ensemble 1",
    "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs", "Voice Oohs", "Synth Voice",
    "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section",
    "SynthBrass 1", "SynthBrass 2", "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe",
    "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle",
    "Shakuhachi", "Whistle", "Ocarina", "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)",
    "Lead 4 (chiff)", "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)",
    "Pad 7 (halo)", "Pad 8 (sweep)", "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum",
    "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};
// Both 128-step loops below index this table, so its size must stay 128.
static_assert(std::size(kPrograms) == 128);

// Also the key by which OpenMidiOptionsDialog recognises an open window.
constexpr const char* kCaption = "MIDI Options";

}  // namespace

CMidiControlDialog::CMidiControlDialog(IEncoderSession& model, QWidget* parent)
    : CDialog(IDD, parent), m_model(model) {
    setWindowTitle(kCaption);
    // The window deletes itself once closed, so the pointer OpenMidiOptionsDialog returns is not
    // the caller's to delete and lapses after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* intro = new QLabel(
        "Use this dialog to control the type of MIDI sound produced during a trace reading. NOTE: You can close the "
        "preferences dialog and leave this dialog open during testing to change the sound as needed.",
        this);
    intro->setWordWrap(true);
    m_pDeviceList = new QComboBox(this);
    SetControlId(m_pDeviceList, IDC_DEVICE);
    m_pPatchList = new QComboBox(this);
    SetControlId(m_pPatchList, IDC_PATCH);
    for (int i = 0; i < 128; ++i)
        m_pPatchList->addItem(QString::fromStdString(StrFormat("%-5d%-25s", i + 1, kPrograms[i])));
    auto* frequency = new QGroupBox("Frequency control", this);
    auto* notes = new QRadioButton("Use individual musical notes.", frequency);
    SetControlId(notes, IDC_NOTES);
    auto* bend = new QRadioButton("Use pitch bend (only works with certain wavetable sound cards.)", frequency);
    SetControlId(bend, IDC_PITCH_BEND);
    auto* frequencyLayout = new QVBoxLayout(frequency);
    frequencyLayout->addWidget(notes);
    frequencyLayout->addWidget(bend);
    m_pCenterNoteList = new QComboBox(this);
    SetControlId(m_pCenterNoteList, IDC_CENTER_NOTE);
    // The rows are the MIDI notes 0..127, so a row's index is its note number.
    for (int i = 0; i < 128; ++i)
        m_pCenterNoteList->addItem(QString::number(i));
    auto* close = new QPushButton("Close", this);
    SetControlId(close, IDOK);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(new QLabel("MIDI Device:", this));
    layout->addWidget(m_pDeviceList);
    layout->addWidget(new QLabel("MIDI Patch:", this));
    layout->addWidget(m_pPatchList);
    layout->addWidget(frequency);
    layout->addWidget(new QLabel("Pitch bend center note:", this));
    layout->addWidget(m_pCenterNoteList);
    layout->addWidget(close);

    // Before OnInitDialog has finished, Apply returns at once, so an early click only changes
    // m_nFreqCtrl.
    connect(notes, &QRadioButton::clicked, this, [this] {
        m_nFreqCtrl = 0;
        if (MidiOutputChannel::GetInstance())
            Apply();
    });
    connect(bend, &QRadioButton::clicked, this, [this] {
        m_nFreqCtrl = 1;
        Apply();
    });
}

CMidiControlDialog::~CMidiControlDialog() = default;

bool CMidiControlDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // m_nNote is not taken from the settings, so every MidiSettings that Apply stores carries note
    // 64.
    m_nNote = 64;
    m_nVelocityOn = m_nVelocityOff = 127;
    const MidiSettings& settings = m_model.GetMidiSettings();
    m_nPatch = settings.MidiPatch;
    m_nDevice = settings.MidiChannel;
    m_nCenterNote = settings.CenterNote;
    m_nVelocityOn = settings.MidiVelocityOn;
    m_nVelocityOff = settings.MidiVelocityOff;
    m_nFreqCtrl = settings.FreqCtrlType;

    MidiOutputChannel* output = MidiOutputChannel::GetInstance();
    // Returning before m_bUsable is set makes every later Apply, including those on closing, leave
    // the model's settings untouched.
    if (!output) {
        AfxMessageBox("Unable to open any MIDI devices.", MB_OK | MB_ICONERROR);
        return true;
    }
    const std::vector<MidiOutDevice> devices = output->GetDevices();
    m_nNumDevices = static_cast<int>(devices.size());
    if (devices.empty()) {
        AfxMessageBox("Unable to find any MIDI output channels.", MB_OK);
        return true;
    }
    for (std::size_t id = 0; id < devices.size(); ++id)
        m_pDeviceList->addItem(QString::fromStdString(devices[id].name), static_cast<int>(id));
    // A stored -1 (no device chosen) becomes the default device here; the model gets it only at
    // the next Apply.
    if (m_nDevice < 0)
        m_nDevice = static_cast<int>(output->GetDefaultDevice());
    // An id past the end selects no row. Apply then keeps m_nDevice as it is: with 3 devices and a
    // stored 5, the value stays 5.
    m_pDeviceList->setCurrentIndex(m_nDevice < m_nNumDevices ? m_nDevice : -1);

    const MMRESULT opened = output->Open(static_cast<unsigned>(m_nDevice));
    // A failed open is reported, but set-up goes on, so the settings can still be edited.
    if (opened != MMSYSERR_NOERROR) {
        AfxMessageBox("Error opening midi channel.\n[" + MidiOutErrorText(opened) + "]", MB_OK | MB_ICONERROR);
    } else {
        output->SetVolume(0xFFFF);
        output->SetUpChannel(m_nDevice, m_nPatch, m_nVelocityOn, m_nVelocityOff);
    }
    // Clamps the patch so that setCurrentIndex gets a real row: 200 becomes 0. An out-of-range
    // centre note selects no row instead, and Apply then stores -1 for it.
    if (m_nPatch < 0 || m_nPatch > 127)
        m_nPatch = 0;
    m_pPatchList->setCurrentIndex(m_nPatch);
    m_pCenterNoteList->setCurrentIndex(m_nCenterNote >= 0 && m_nCenterNote < 128 ? m_nCenterNote : -1);
    CheckDlgButton(IDC_NOTES, m_nFreqCtrl == 0);
    CheckDlgButton(IDC_PITCH_BEND, m_nFreqCtrl == 1);
    m_bUsable = true;

    // Selections made from here on are the user's.
    for (QComboBox* list : {m_pDeviceList, m_pPatchList, m_pCenterNoteList})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
    return true;
}

// Reads every control afresh rather than trusting the members, so each call sends a complete
// MidiSettings. UpdateMidiSettings stores and announces it, and the device opens MIDI again with
// it on its next reading.
void CMidiControlDialog::Apply() {
    if (!m_bUsable)
        return;
    // With neither button checked, the previous m_nFreqCtrl stays.
    if (IsDlgButtonChecked(IDC_NOTES))
        m_nFreqCtrl = 0;
    else if (IsDlgButtonChecked(IDC_PITCH_BEND))
        m_nFreqCtrl = 1;
    // Velocities are always sent as 127, whatever the stored settings held.
    m_nVelocityOn = m_nVelocityOff = 127;
    if (m_pDeviceList->currentIndex() >= 0)
        m_nDevice = m_pDeviceList->currentData().toInt();
    // The row index is the program number minus one, as the list shows it.
    m_nPatch = m_pPatchList->currentIndex();
    m_nCenterNote = m_pCenterNoteList->currentIndex();
    m_model.UpdateMidiSettings(
        MidiSettings{m_nDevice, m_nPatch, m_nNote, m_nVelocityOn, m_nVelocityOff, m_nCenterNote, m_nFreqCtrl});
}

// Every way of closing (Close, Escape, the close box) stores the settings here, while the session is
// surely alive; the window itself is deleted later, when the session may be gone.
void CMidiControlDialog::OnOK() {
    Apply();
    EndDialog(IDOK);
}

// Cancel also applies rather than restoring: each change already reached the model as it was made,
// so nothing is held back to undo.
void CMidiControlDialog::OnCancel() {
    Apply();
    EndDialog(IDCANCEL);
}

CMidiControlDialog* OpenMidiOptionsDialog(IEncoderSession& model, QWidget* parent) {
    // Looks for an open window by its class and its caption among all top-level windows.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* open = dynamic_cast<CMidiControlDialog*>(window);
        if (open && open->windowTitle() == kCaption) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* dialog = new CMidiControlDialog(model, parent);
    // Kept above other windows so it stays in view during testing, as its intro text invites.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->show();
    return dialog;
}
