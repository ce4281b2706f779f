/*
 * Builds the monitor's Qt dialogs so that they work like resource dialogs. Each control gets a
 * numeric id through SetControlId, and the CDialog id accessors (CheckDlgButton, GetDlgItemText,
 * GetDlgItem) then find it by that id. The sound and switch dialogs are opened through Run, which
 * fetches the connection's state from the interface library into m_state before the modal run.
 * OnInitDialog copies that state into the controls, and OnOK reads the controls back through the
 * MonitorText parsers and hands a new record to the library. The buffer-size and FIFO dialogs edit
 * an int the caller owns through a pointer, and the text dialogs show a single label.
 */
#include "monitor/OstwatchDialogs.h"

#include "monitor/MonitorText.h"
#include "monitor/OstwatchIds.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

namespace ostwatch {

namespace {

// Tags a control with its id and returns it, so a control can be created, tagged and placed in one
// expression.
template <class T>
T* Control(T* control, int id) {
    SetControlId(control, id);
    return control;
}

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
    return Control(new QRadioButton(QString::fromUtf8(text), parent), id);
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
    return Control(new QCheckBox(QString::fromUtf8(text), parent), id);
}

// A group of radio buttons; one of them is checked at a time.
QGroupBox* RadioGroup(QWidget* parent, const char* title, std::initializer_list<std::pair<int, const char*>> radios) {
    // The buttons take the group box as their parent, so Qt's auto-exclusivity works within each
    // group and not across the dialog's groups.
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* column = new QVBoxLayout(group);
    for (const auto& [id, text] : radios)
        column->addWidget(Radio(group, id, text));
    return group;
}

// The field's label with its mnemonic leading to the field.
void AddRow(QFormLayout* form, const char* label, QWidget* field) {
    // The label is created without a parent; addRow gives it the form's widget. The buddy lets the
    // & mnemonic in the label move focus to the field.
    auto* caption = new QLabel(QString::fromUtf8(label));
    caption->setBuddy(field);
    form->addRow(caption, field);
}

// OK, Cancel and the dialog's default button (300).
void AddButtons(CDialog* dialog, QBoxLayout* layout, QDialogButtonBox* box, const char* defaults,
                std::function<void()> onDefaults) {
    auto* button = Control(new QPushButton(QString::fromUtf8(defaults), box), IDC_DEFAULTS);
    // The button is not auto-default, so Enter in a field never presses the defaults button.
    button->setAutoDefault(false);
    box->addButton(button, QDialogButtonBox::ResetRole);
    // The dialog is the connection's context, so the handler is removed together with the dialog.
    QObject::connect(button, &QPushButton::clicked, dialog, std::move(onDefaults));
    layout->addWidget(box);
}

// The number of the first checked radio button of ids first, first + 1, ...; 0
// when none is checked.
int FirstChecked(const CDialog& dialog, int first, int count) {
    // The radio ids must run consecutively in the order of the library's values: a checked
    // IDC_SOUND_NONE + 2 gives 2, and OnInitDialog maps back with IDC_SOUND_NONE + type.
    for (int i = 0; i < count; ++i)
        if (dialog.IsDlgButtonChecked(first + i))
            return i;
    return 0;
}

void SetEnabled(CDialog& dialog, int id, bool enabled) {
    // An id that has no control is skipped.
    if (QWidget* control = dialog.GetDlgItem(id))
        control->setEnabled(enabled);
}

// These are the boxes that have a tone of their own; this test enables both the Interface sound
// radio and the Quorvane switch radio.
bool HasBoxTone(int interfaceType) {
    return interfaceType == OSTLINK_INTERFACE_OSTRAND || interfaceType == OSTLINK_INTERFACE_QUORVANE;
}

// The sound or switch type that an interface type allows: the box's own for the
// Ostrand and Quorvane boxes, the OPL chip or the line break for the Varnel box.
int DefaultTypeRadio(int interfaceType, int none, int box, int varnel) {
    return HasBoxTone(interfaceType) ? box : interfaceType == OSTLINK_INTERFACE_VARNEL ? varnel : none;
}

// The sound and switch dialogs open on the connection's state as the library
// gives it; -1 when it refuses.
template <class State>
int RunOnState(CDialog& dialog, CommChannelInfo* info, State& state, int size, int (*get)(CommChannelInfo*, State*)) {
    // The record is cleared and its size set before the library fills it; if the library refuses,
    // -1 is returned without showing the dialog.
    state = {};
    state.size = size;
    if (get(info, &state) < 0)
        return -1;
    return dialog.DoModal();
}

// The buffer-size and FIFO dialogs: 0 when OK wrote the value, else -1.
int RunOnValue(CDialog& dialog, const int* value) { return value && dialog.DoModal() == IDOK ? 0 : -1; }

class CTextDlg : public CDialog {
public:
    CTextDlg(UINT templateId, const char* caption, int textId, const std::string& text, QWidget* parent,
             bool withIcon)
        : CDialog(templateId, parent) {
        setWindowTitle(QString::fromUtf8(caption));
        auto* layout = new QVBoxLayout(this);
        auto* row = new QHBoxLayout;
        if (withIcon) {
            auto* icon = new QLabel(this);
            icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
            icon->setAlignment(Qt::AlignTop);
            row->addWidget(icon);
        }
        // The label carries the id the caller passes, so the shown text can be found by that id
        // like any other control.
        auto* label = Control(new QLabel(QString::fromStdString(text), this), textId);
        label->setAlignment(Qt::AlignCenter);
        // A stretch of 1 gives the label whatever width the icon leaves, and the text is centred
        // within it.
        row->addWidget(label, 1);
        layout->addLayout(row);
        layout->addWidget(CreateOkCancelButtons(false));
    }
};

}  // namespace

// Sound state -----------------------------------------------------------------

CSoundStateDlg::CSoundStateDlg(CommChannelInfo* info, QWidget* parent)
    : CDialog(IDD_SOUND_STATE, parent), m_info(info) {
    setWindowTitle(QStringLiteral("Ostwatch Sound State"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup(this, "Sound &Type:",
                                 {{IDC_SOUND_NONE, "&None"}, {IDC_SOUND_INTERFACE, "&Interface"}, {IDC_SOUND_OPL, "&OPL"}}));
    layout->addWidget(Check(this, IDC_SOUND_ENABLED, "Sound &Enabled"));
    layout->addWidget(Check(this, IDC_SOUND_ON, "Sound O&n"));
    auto* form = new QFormLayout;
    AddRow(form, "Sound To&ne:", Control(new QLineEdit(this), IDC_SOUND_TONE));
    AddRow(form, "Sound &Level:", Control(new QLineEdit(this), IDC_SOUND_LEVEL));
    // The port list is editable so a port can be typed; ChipPortOfText reads the typed text, so
    // "0x220" becomes 544. The type list is not editable.
    auto* port = Control(new QComboBox(this), IDC_CHIP_PORT);
    port->setEditable(true);
    AddRow(form, "Chip &Port:", port);
    AddRow(form, "Chip T&ype:", Control(new QComboBox(this), IDC_CHIP_TYPE));
    layout->addLayout(form);
    AddButtons(this, layout, CreateOkCancelButtons(), "&Defaults", [this] { OnDefaults(); });
}

int CSoundStateDlg::Run() {
    // Open the dialog with Run and not DoModal, because only Run fills m_state, which OnInitDialog
    // reads.
    return RunOnState(*this, m_info, m_state, INTERFACE_SOUND_STATE_SIZE, GetInterfaceSoundState);
}

bool CSoundStateDlg::OnInitDialog() {
    // The Interface radio is enabled only for the Ostrand and Quorvane boxes, and it stays
    // disabled when there is no connection record.
    SetEnabled(*this, IDC_SOUND_INTERFACE, m_info && HasBoxTone(m_info->interfaceType));
    // A type outside the three known values leaves every radio unchecked; OnOK then reads 0, which
    // is None.
    if (m_state.type >= OSTLINK_SOUND_NONE && m_state.type <= OSTLINK_SOUND_FM_CHIP)
        CheckDlgButton(IDC_SOUND_NONE + m_state.type, true);
    CheckDlgButton(IDC_SOUND_ENABLED, m_state.enabled != 0);
    CheckDlgButton(IDC_SOUND_ON, m_state.on != 0);
    SetDlgItemText(IDC_SOUND_TONE, std::to_string(m_state.tone));
    SetDlgItemText(IDC_SOUND_LEVEL, std::to_string(m_state.level));
    auto* port = GetDlgItem<QComboBox>(IDC_CHIP_PORT);
    port->clear();
    port->addItem(QStringLiteral("Auto"));
    // The list holds Auto and, when the port is known, that port. Selecting the last entry shows
    // the current port, or Auto for -1; for example, port 0x388 gives the entries "Auto" and
    // "0x388" with index 1 selected.
    if (m_state.chipPort != -1)
        port->addItem(QString::fromStdString(ChipPortText(m_state.chipPort)));
    port->setCurrentIndex(port->count() - 1);
    auto* type = GetDlgItem<QComboBox>(IDC_CHIP_TYPE);
    type->clear();
    type->addItem(QStringLiteral("Auto"));
    if (m_state.chipType != 0)
        type->addItem(QString::fromStdString(ChipTypeText(m_state.chipType)));
    type->setCurrentIndex(type->count() - 1);
    return true;
}

void CSoundStateDlg::OnOK() {
    // A new record is built from the controls alone, not from m_state.
    InterfaceSoundState state{};
    state.size = INTERFACE_SOUND_STATE_SIZE;
    state.type = FirstChecked(*this, IDC_SOUND_NONE, 3);
    state.enabled = IsDlgButtonChecked(IDC_SOUND_ENABLED) ? 1 : 0;
    state.on = IsDlgButtonChecked(IDC_SOUND_ON) ? 1 : 0;
    state.tone = ToneOfText(GetDlgItemText(IDC_SOUND_TONE));
    state.level = LevelOfText(GetDlgItemText(IDC_SOUND_LEVEL));
    state.chipPort = ChipPortOfText(GetDlgItemText(IDC_CHIP_PORT));
    // A chip type text shorter than three characters is refused with a beep, and the dialog stays
    // open with focus on the list.
    if (!ChipTypeOfText(GetDlgItemText(IDC_CHIP_TYPE), &state.chipType)) {
        // Too short to hold a chip type: the user chooses again.
        MessageBeep(MB_ICONEXCLAMATION);
        GetDlgItem(IDC_CHIP_TYPE)->setFocus();
        return;
    }
    // If the library refuses the state, the dialog ends with -1, so the result differs from IDOK.
    EndDialog(SetInterfaceSoundState(m_info, &state) < 0 ? -1 : IDOK);
}

void CSoundStateDlg::OnDefaults() {
    const int interfaceType = m_info ? m_info->interfaceType : 0;
    CheckDlgButton(DefaultTypeRadio(interfaceType, IDC_SOUND_NONE, IDC_SOUND_INTERFACE, IDC_SOUND_OPL), true);
    CheckDlgButton(IDC_SOUND_ENABLED, true);
    CheckDlgButton(IDC_SOUND_ON, false);
    // 600 is the lowest tone that ToneOfText allows, and 100 is the highest level that LevelOfText
    // allows.
    SetDlgItemText(IDC_SOUND_TONE, "600");
    SetDlgItemText(IDC_SOUND_LEVEL, "100");
    // Index 0 is Auto in both lists.
    GetDlgItem<QComboBox>(IDC_CHIP_PORT)->setCurrentIndex(0);
    GetDlgItem<QComboBox>(IDC_CHIP_TYPE)->setCurrentIndex(0);
}

// Switch state ----------------------------------------------------------------

CSwitchStateDlg::CSwitchStateDlg(CommChannelInfo* info, QWidget* parent)
    : CDialog(IDD_SWITCH_STATE, parent), m_info(info) {
    setWindowTitle(QStringLiteral("Ostwatch Switch State"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup(this, "Switch &Type:",
                                 {{IDC_SWITCH_NONE, "&None"}, {IDC_SWITCH_QUORVANE, "&Quorvane"},
                                  {IDC_SWITCH_VARNEL, "&Varnel"}}));
    layout->addWidget(Check(this, IDC_SWITCH_ENABLED, "Switch &Enabled"));
    layout->addWidget(Check(this, IDC_SWITCH_ON, "Switch &On"));
    layout->addWidget(RadioGroup(this, "Switch Po&larity:",
                                 {{IDC_POLARITY_OPEN, "Normally Ope&n"}, {IDC_POLARITY_CLOSED, "Normally &Closed"}}));
    AddButtons(this, layout, CreateOkCancelButtons(), "&Defaults", [this] { OnDefaults(); });
}

int CSwitchStateDlg::Run() {
    return RunOnState(*this, m_info, m_state, INTERFACE_SWITCH_STATE_SIZE, GetInterfaceSwitchState);
}

bool CSwitchStateDlg::OnInitDialog() {
    const int interfaceType = m_info ? m_info->interfaceType : 0;
    // Quorvane is enabled for both the Ostrand and Quorvane boxes, and Varnel only for the Varnel
    // box; with no record, interface type 0 is used.
    SetEnabled(*this, IDC_SWITCH_QUORVANE, HasBoxTone(interfaceType));
    SetEnabled(*this, IDC_SWITCH_VARNEL, interfaceType == OSTLINK_INTERFACE_VARNEL);
    if (m_state.type >= OSTLINK_SWITCH_NONE && m_state.type <= OSTLINK_SWITCH_BREAK)
        CheckDlgButton(IDC_SWITCH_NONE + m_state.type, true);
    CheckDlgButton(IDC_SWITCH_ENABLED, m_state.enabled != 0);
    CheckDlgButton(IDC_SWITCH_ON, m_state.on != 0);
    // Polarity 0 is normally open and 1 is normally closed; any other value leaves both radios
    // unchecked, and OnOK then writes 0.
    if (m_state.polarity == 0)
        CheckDlgButton(IDC_POLARITY_OPEN, true);
    else if (m_state.polarity == 1)
        CheckDlgButton(IDC_POLARITY_CLOSED, true);
    return true;
}

void CSwitchStateDlg::OnOK() {
    InterfaceSwitchState state{};
    state.size = INTERFACE_SWITCH_STATE_SIZE;
    state.type = FirstChecked(*this, IDC_SWITCH_NONE, 3);
    state.enabled = IsDlgButtonChecked(IDC_SWITCH_ENABLED) ? 1 : 0;
    state.on = IsDlgButtonChecked(IDC_SWITCH_ON) ? 1 : 0;
    // Only a checked Closed radio gives 1, so having no radio selected is stored as normally open.
    state.polarity = IsDlgButtonChecked(IDC_POLARITY_CLOSED) ? 1 : 0;
    EndDialog(SetInterfaceSwitchState(m_info, &state) < 0 ? -1 : IDOK);
}

void CSwitchStateDlg::OnDefaults() {
    const int interfaceType = m_info ? m_info->interfaceType : 0;
    CheckDlgButton(DefaultTypeRadio(interfaceType, IDC_SWITCH_NONE, IDC_SWITCH_QUORVANE, IDC_SWITCH_VARNEL), true);
    CheckDlgButton(IDC_SWITCH_ENABLED, true);
    CheckDlgButton(IDC_SWITCH_ON, false);
    CheckDlgButton(IDC_POLARITY_OPEN, true);
}

// Buffer size -----------------------------------------------------------------

CBufferSizeDlg::CBufferSizeDlg(int* size, QWidget* parent) : CDialog(IDD_BUFFER_SIZE, parent), m_pSize(size) {
    setWindowTitle(QStringLiteral("Ostwatch Buffer Size"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddRow(form, "&Buffer size:", Control(new QLineEdit(this), IDC_BUFFER_SIZE));
    layout->addLayout(form);
    // The Default button only rewrites the field with 4096; nothing is stored until OK passes the
    // range check.
    AddButtons(this, layout, CreateOkCancelButtons(), "&Default",
               [this] { SetDlgItemText(IDC_BUFFER_SIZE, std::to_string(kDefaultBufferSize)); });
}

int CBufferSizeDlg::Run() { return RunOnValue(*this, m_pSize); }

bool CBufferSizeDlg::OnInitDialog() {
    SetDlgItemText(IDC_BUFFER_SIZE, std::to_string(*m_pSize));
    return true;
}

void CBufferSizeDlg::OnOK() {
    // The size is read like every typed number, so "0x1000" is accepted as 4096; text with no
    // number reads as 0 and fails the range check.
    const int size = ParseDialogNumber(GetDlgItemText(IDC_BUFFER_SIZE));
    // When the size is out of range, the caller's int is left unchanged, and the field is selected
    // for retyping while the dialog stays open.
    if (size < kMinBufferSize || size > kMaxBufferSize) {
        MessageBox(this,
                   "Buffer size must be >= " + std::to_string(kMinBufferSize) + " and <= " +
                       std::to_string(kMaxBufferSize) + ".",
                   "WOstwatch Buffer Size", MB_OK | MB_ICONWARNING);
        auto* edit = GetDlgItem<QLineEdit>(IDC_BUFFER_SIZE);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    *m_pSize = size;
    EndDialog(IDOK);
}

// FIFO level ------------------------------------------------------------------

CFifoLevelDlg::CFifoLevelDlg(int* level, QWidget* parent) : CDialog(IDD_FIFO_LEVEL, parent), m_pLevel(level) {
    setWindowTitle(QStringLiteral("Ostwatch FIFO Level"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddRow(form, "&FIFO level:", Control(new QComboBox(this), IDC_FIFO_LEVEL));
    layout->addLayout(form);
    // Index 0 is "1 byte (disabled)", the first of the four levels that OnInitDialog lists.
    AddButtons(this, layout, CreateOkCancelButtons(), "&Default",
               [this] { GetDlgItem<QComboBox>(IDC_FIFO_LEVEL)->setCurrentIndex(0); });
}

int CFifoLevelDlg::Run() { return RunOnValue(*this, m_pLevel); }

bool CFifoLevelDlg::OnInitDialog() {
    auto* list = GetDlgItem<QComboBox>(IDC_FIFO_LEVEL);
    list->clear();
    for (int level = 0; level < kFifoLevelCount; ++level)
        list->addItem(QString::fromStdString(FifoLevelText(level)));
    // A level outside 0-3 selects nothing (index -1).
    list->setCurrentIndex(*m_pLevel >= 0 && *m_pLevel < kFifoLevelCount ? *m_pLevel : -1);
    return true;
}

void CFifoLevelDlg::OnOK() {
    // With nothing selected, the caller's level is kept, and the dialog still ends with IDOK, so
    // Run returns 0.
    if (const int index = GetDlgItem<QComboBox>(IDC_FIFO_LEVEL)->currentIndex(); index >= 0)
        *m_pLevel = index;
    EndDialog(IDOK);
}

// Status, copyright, about ----------------------------------------------------

int ShowStatusDlg(const CommChannelInfo& info, const std::string& device, QWidget* parent) {
    // The dialog is a temporary that exists for the modal run, and its DoModal result is returned.
    return CTextDlg(IDD_STATUS, "Ostwatch Status", IDC_STATUS_TEXT, StatusText(info, device), parent, false).DoModal();
}

int ShowCopyrightDlg(const std::string& copyright, QWidget* parent) {
    return CTextDlg(IDD_COPYRIGHT, "Ostwatch Copyright", IDC_COPYRIGHT_TEXT, copyright, parent, false).DoModal();
}

int ShowAboutDlg(QWidget* parent) {
    return CTextDlg(IDD_ABOUT, "About Ostwatch", IDC_ABOUT_TEXT, AboutText(GetOstlinkVersion()), parent, true)
        .DoModal();
}

}  // namespace ostwatch
