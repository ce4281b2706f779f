/*
 * Builds the preference pages that edit the session model's clinic record, graph colours, trace
 * sensitivity, trace sliders, and trace widths and graph options. Each page copies the model's
 * values into a snapshot ("found") in OnInitDialog, and OnCancel writes that snapshot back. The
 * colour, slider, radio and width pages write edits into the model as soon as a control changes.
 * The clinic page writes its record only at OK or Apply. Colour wells and width fields come from
 * tables that pair a control id with a window index (0 main, 1 history, 2 viewer) and a member
 * pointer into CGraphDisplaySettings. m_bLoading flags and IsCreated checks keep control updates
 * made by the code from re-entering the change handlers.
 */
#include "app/prefs/PrefsPages.h"

#include "anatomy/TestKeys.h"
#include "app/session/SessionModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace {

// COLORREF keeps red in the low byte, green in the next and blue in the third. For example,
// 0x00FF8000 gives QColor(0x00, 0x80, 0xFF).
QColor ToQColor(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QLabel* Label(QWidget* parent, const char* text, int id = 0) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // Id 0 leaves the label without a control id. Only labels given an id can be addressed later,
    // such as the sensitivity page's value and range labels.
    if (id != 0)
        SetControlId(label, id);
    return label;
}

QSlider* HorizontalSlider(QWidget* parent, int id) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::TicksBelow);
    SetControlId(slider, id);
    return slider;
}

// The display settings of window 0 (main), 1 (history) or 2 (viewer).
CGraphDisplaySettings& GraphSettings(CSessionModel& model, int window) {
    // Any window index other than 0 or 1 selects the viewer settings.
    return window == 0 ? model.m_MainTraceSettings
                       : window == 1 ? model.m_HistoryTraceSettings : model.m_ViewerTraceSettings;
}

// Every observer of the session model redraws everything.
void NotifyAll(CSessionModel& model) { model.NotifyObservers(nullptr, nullptr); }

}  // namespace

void CheckRadioChoice(QWidget* root, std::initializer_list<int> ids, int choice) {
    // Checks the button at position `choice` in `ids` and unchecks the others, so a choice of -1
    // unchecks all of them. Auto-exclusivity is switched off around setChecked because Qt will not
    // uncheck a checked auto-exclusive button on its own. A missing id still advances the index,
    // so positions stay aligned with the list.
    int index = 0;
    for (int id : ids) {
        if (auto* radio = GetDlgItem<QAbstractButton>(root, id)) {
            const bool exclusive = radio->autoExclusive();
            radio->setAutoExclusive(false);
            radio->setChecked(index == choice);
            radio->setAutoExclusive(exclusive);
        }
        ++index;
    }
}

// --- placeholder ---

CPrefsPlaceholderPage::CPrefsPlaceholderPage(UINT templateId, const std::string& caption, QWidget* parent)
    : CPropertyPage(templateId, caption, parent) {
    new QVBoxLayout(this);
}

// --- clinic ---

CPrefsClinicPage::CPrefsClinicPage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Clinic", parent), m_model(model) {
    // The labels, kEditIds and RecordFields share one order, so index i ties a label, an edit and
    // a record field together.
    static constexpr std::array<const char*, kFieldCount> kLabels = {
        "Clinic Name:", "Description:", "Street Address:", "City:",  "State/Province:", "Zip/Postal Code:",
        "Country:",     "Phone:",       "Fax:",            "Email:", "Website:"};
    auto* grid = new QGridLayout(this);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        auto* edit = new QLineEdit(this);
        SetControlId(edit, kEditIds[i]);
        grid->addWidget(Label(this, kLabels[i]), static_cast<int>(i), 0);
        grid->addWidget(edit, static_cast<int>(i), 1);
        // Each keystroke re-reads every edit and compares the whole set with the snapshot.
        connect(edit, &QLineEdit::textChanged, this, [this] { OnEditChanged(); });
    }
    // Stretch on the row after the last field keeps the fields at the top of the page.
    grid->setRowStretch(kFieldCount, 1);
}

std::array<std::string*, CPrefsClinicPage::kFieldCount> CPrefsClinicPage::RecordFields() {
    CClinicInfo& c = m_model.m_ClinicInfo;
    return {&c.m_strClinicName, &c.m_strSlogan, &c.m_strAddress, &c.m_strCity,  &c.m_strState, &c.m_strZip,
            &c.m_strCountry,    &c.m_strPhone,  &c.m_strFax,     &c.m_strEmail, &c.m_strWebsite};
}

// true copies the edits into m_texts; false writes m_texts into the edits. Writing raises
// textChanged, which is why callers set m_bLoading around it.
bool CPrefsClinicPage::UpdateData(bool saveAndValidate) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (saveAndValidate)
            m_texts[i] = GetDlgItemText(kEditIds[i]);
        else
            SetDlgItemText(kEditIds[i], m_texts[i]);
    }
    return true;
}

bool CPrefsClinicPage::OnInitDialog() {
    const auto fields = RecordFields();
    for (std::size_t i = 0; i < kFieldCount; ++i)
        m_texts[i] = *fields[i];
    // m_found is the snapshot that both the Modified state and Cancel compare against.
    m_found = m_texts;
    // Any textChanged raised while the base class initialises the page is ignored by OnEditChanged
    // while this flag is set.
    m_bLoading = true;
    CPropertyPage::OnInitDialog();
    m_bLoading = false;
    return true;
}

void CPrefsClinicPage::OnEditChanged() {
    if (m_bLoading || !IsCreated())
        return;
    UpdateData(true);
    // Modified follows equality with the snapshot, so typing a field back to its first text clears
    // it.
    SetModified(m_texts != m_found);
}

void CPrefsClinicPage::StoreTexts() {
    UpdateData(true);
    const auto fields = RecordFields();
    // The record is written only when some field differs, and then all fields are copied together.
    // Resetting m_found afterwards makes a later Cancel return to the texts just stored.
    bool differs = false;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        differs = differs || *fields[i] != m_texts[i];
    if (differs)
        for (std::size_t i = 0; i < kFieldCount; ++i)
            *fields[i] = m_texts[i];
    m_found = m_texts;
}

bool CPrefsClinicPage::OnApply() {
    StoreTexts();
    CPropertyPage::OnOK();
    // After Apply the record is already stored, so Cancel can no longer undo it.
    CancelToClose();
    return true;
}

void CPrefsClinicPage::OnOK() {
    StoreTexts();
    CPropertyPage::OnOK();
}

void CPrefsClinicPage::OnCancel() {
    // Only the edits are reset; the record was not touched after the last OK or Apply.
    m_texts = m_found;
    m_bLoading = true;
    UpdateData(false);
    m_bLoading = false;
}

// --- colour well ---

CColorWell::CColorWell(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(40, 20);
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
    // The well shows colour 0 until the colours page sets the stored colour in OnInitDialog.
    SetColor(0);
}

void CColorWell::SetColor(COLORREF color) {
    m_color = color;
    setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(color).name()));
}

void CColorWell::OnClicked() {
    CColorDialog dialog(m_color, 0, window());
    int result;
    {
        // keysOff lives only while the colour dialog is modal. The braces end it before the colour
        // is applied.
        CTestKeysOff keysOff;
        result = dialog.DoModal();
    }
    // A cancelled dialog leaves the colour unchanged and does not call onPicked.
    if (result != IDOK)
        return;
    SetColor(dialog.GetColor());
    // onPicked may be empty for a well that no page has hooked up.
    if (onPicked)
        onPicked();
}

// --- colours ---

const std::array<CPrefsColorsPage::Well, CPrefsColorsPage::kWellCount>& CPrefsColorsPage::Wells() {
    using S = CGraphDisplaySettings;
    // Each entry is a control id, a window index and a colour member. The first 30 entries come in
    // triples, one per window, for ten colours. The last two exist only for the main window.
    static const std::array<Well, kWellCount> wells = {{
        {3020, 0, &S::m_crTrace},      {3054, 1, &S::m_crTrace},      {3057, 2, &S::m_crTrace},
        {3060, 0, &S::m_crTraceArch},  {3063, 1, &S::m_crTraceArch},  {3065, 2, &S::m_crTraceArch},
        {3076, 0, &S::m_crTraceRef},   {3077, 1, &S::m_crTraceRef},   {3079, 2, &S::m_crTraceRef},
        {3103, 0, &S::m_crBkgnd},      {3105, 1, &S::m_crBkgnd},      {3119, 2, &S::m_crBkgnd},
        {3097, 0, &S::m_crPeak},       {3111, 1, &S::m_crPeak},       {3129, 2, &S::m_crPeak},
        {3101, 0, &S::m_crDrop},       {3115, 1, &S::m_crDrop},       {3136, 2, &S::m_crDrop},
        {3099, 0, &S::m_crHold},       {3114, 1, &S::m_crHold},       {3132, 2, &S::m_crHold},
        {3086, 0, &S::m_crGrid},       {3108, 1, &S::m_crGrid},       {3126, 2, &S::m_crGrid},
        {3084, 0, &S::m_crLabel},      {3093, 1, &S::m_crLabel},      {3122, 2, &S::m_crLabel},
        {3087, 0, &S::m_crItemNormal}, {3141, 1, &S::m_crItemNormal}, {3150, 2, &S::m_crItemNormal},
        {3094, 0, &S::m_crItemHover},  {3106, 0, &S::m_crItemSelected},
    }};
    return wells;
}

CPrefsColorsPage::CPrefsColorsPage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Colors", parent), m_model(model) {
    static constexpr const char* kRows[] = {
        "Current trace:", "Archive trace:", "Reference trace:", "Background:",       "Peak value:",
        "Drop value:",    "Rise color:",    "Grid lines:",      "Label + Axii:",     "Item text normal:",
        "Item text mouseover:", "Item text selected:"};
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "Select trace colors."));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    layout->addStretch(1);
    grid->addWidget(Label(this, "Main window:"), 0, 1);
    grid->addWidget(Label(this, "History window:"), 0, 2);
    grid->addWidget(Label(this, "Viewer window:"), 0, 3);
    // Twelve row labels: ten colours shared by three windows, plus hover and selected, which apply
    // to the main window only.
    for (int row = 0; row < 12; ++row)
        grid->addWidget(Label(this, kRows[row]), row + 1, 0);
    for (std::size_t i = 0; i < kWellCount; ++i) {
        auto* well = new CColorWell(this);
        SetControlId(well, Wells()[i].id);
        well->onPicked = [this] { OnWellPicked(); };
        // The first 30 wells sit three to a row, so i / 3 gives rows 0 to 9; wells 30 and 31 go to
        // rows 10 and 11. The column is window + 1. For example, i = 14 gives row 4 (Peak value),
        // window 2, grid row 5, column 3.
        const int row = i < 30 ? static_cast<int>(i / 3) : static_cast<int>(i - 30 + 10);
        grid->addWidget(well, row + 1, Wells()[i].window + 1);
    }
}

CGraphDisplaySettings& CPrefsColorsPage::Settings(int window) { return GraphSettings(m_model, window); }

CColorWell* CPrefsColorsPage::GetWell(int id) const { return GetDlgItem<CColorWell>(id); }

bool CPrefsColorsPage::OnInitDialog() {
    for (std::size_t i = 0; i < kWellCount; ++i) {
        const Well& well = Wells()[i];
        // Each well's stored colour is kept in m_found for Cancel.
        m_found[i] = Settings(well.window).*well.field;
        GetWell(well.id)->SetColor(m_found[i]);
    }
    return CPropertyPage::OnInitDialog();
}

void CPrefsColorsPage::WriteColors() {
    // All wells are written, not only the one picked, and every observer is then notified so each
    // window redraws with the new colours at once.
    for (const Well& well : Wells())
        Settings(well.window).*well.field = GetWell(well.id)->GetColor();
    NotifyAll(m_model);
}

void CPrefsColorsPage::OnWellPicked() {
    WriteColors();
    // A picked colour takes effect in the model immediately; Modified marks the page for Apply.
    SetModified(true);
}

void CPrefsColorsPage::OnOK() {
    WriteColors();
    CPropertyPage::OnOK();
}

void CPrefsColorsPage::OnCancel() {
    // Restores every colour member from the snapshot taken in OnInitDialog.
    for (std::size_t i = 0; i < kWellCount; ++i)
        Settings(Wells()[i].window).*Wells()[i].field = m_found[i];
}

// --- sensitivity ---

CPrefsSensitivityPage::CPrefsSensitivityPage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Sensitivity", parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "Select the type of trace sensitivity you want to use."));
    auto* voll = new QRadioButton("Use Voll sensitivity", this);
    SetControlId(voll, IDC_VOLL);
    auto* variable = new QRadioButton("Use variable sensitivity", this);
    SetControlId(variable, IDC_VARIABLE);
    layout->addWidget(voll);
    layout->addWidget(variable);
    auto* group = new QGroupBox("Calibraton", this);
    SetControlId(group, IDC_GROUP);
    auto* groupLayout = new QGridLayout(group);
    m_pSlider = HorizontalSlider(group, IDC_SLIDER);
    groupLayout->addWidget(m_pSlider, 0, 0, 1, 3);
    groupLayout->addWidget(Label(group, "0.25", IDC_LOW), 1, 0);
    groupLayout->addWidget(Label(group, "", IDC_VALUE), 1, 1, Qt::AlignHCenter);
    groupLayout->addWidget(Label(group, "15.0", IDC_HIGH), 1, 2, Qt::AlignRight);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(voll, &QRadioButton::clicked, this, [this] { OnRadio(); });
    connect(variable, &QRadioButton::clicked, this, [this] { OnRadio(); });
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        // Slider moves made before the page is created are ignored; OnInitDialog also blocks
        // signals while it sets the range.
        if (IsCreated())
            OnSliderMoved(position);
    });
}

bool CPrefsSensitivityPage::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        // -1 when neither radio button is checked.
        m_nRadio = IsDlgButtonChecked(IDC_VOLL) ? 0 : IsDlgButtonChecked(IDC_VARIABLE) ? 1 : -1;
        m_nSliderPos = m_pSlider->value();
    } else {
        CheckRadioChoice(this, {IDC_VOLL, IDC_VARIABLE}, m_nRadio);
        // The blocker stops setValue from running OnSliderMoved while the page shows stored data.
        const QSignalBlocker quiet(m_pSlider);
        m_pSlider->setValue(m_nSliderPos);
        SetDlgItemText(IDC_VALUE, StrFormat("%.2f", static_cast<double>(m_fValue)));
    }
    return true;
}

void CPrefsSensitivityPage::EnableControls(bool on) {
    for (int id : {IDC_SLIDER, IDC_LOW, IDC_HIGH, IDC_GROUP, IDC_VALUE})
        GetDlgItem(id)->setEnabled(on);
}

bool CPrefsSensitivityPage::OnInitDialog() {
    {
        const QSignalBlocker quiet(m_pSlider);
        // Positions are hundredths: 25 is 0.25 and 1500 is 15.00, matching the range labels. The
        // tick every 100 marks whole units.
        m_pSlider->setRange(25, 1500);
        m_pSlider->setTickInterval(100);
    }
    // In Voll mode the page shows 1.0 whatever sensitivity is stored, and that value becomes the
    // snapshot.
    m_fValue = m_model.m_bUseVollCal ? 1.0f : m_model.m_fSensitivity;
    m_fFound = m_fValue;
    // For example, a sensitivity of 2.5 gives slider position 250.
    m_nSliderPos = static_cast<int>(m_fValue * 100.0f);
    m_nRadio = m_model.m_bUseVollCal ? 0 : 1;
    m_nRadioFound = m_nRadio;
    CPropertyPage::OnInitDialog();
    // The calibration group is enabled only for variable sensitivity (radio 1).
    EnableControls(m_nRadio == 1);
    return true;
}

void CPrefsSensitivityPage::OnRadio() {
    UpdateData(true);
    SetModified(m_nRadio != m_nRadioFound);
    EnableControls(m_nRadio == 1);
    // SetVollMode's flag is the inverse of the radio index: radio 0 (Voll) passes 1, radio 1
    // passes 0. The mode changes in the model at once.
    m_model.SetVollMode(nullptr, m_nRadio == 1 ? 0 : 1);
}

void CPrefsSensitivityPage::OnSliderMoved(int position) {
    // Integer division snaps the shown value to tenths. For example, position 257 becomes 250 and
    // shows 2.50. Only the label and the Modified state follow the slider; the model's sensitivity
    // is set at OK.
    const float value = static_cast<float>(position / 10 * 10) * 0.01f;
    SetDlgItemText(IDC_VALUE, StrFormat("%.2f", static_cast<double>(value)));
    SetModified(value != m_fFound);
}

void CPrefsSensitivityPage::OnOK() {
    // The model receives the slider position in hundredths, as set before the radio state is read.
    m_model.SetSensitivity(nullptr, static_cast<float>(m_pSlider->value()) * 0.01f);
    UpdateData(true);
    EnableControls(m_nRadio == 1);
    m_model.SetVollMode(nullptr, m_nRadio == 1 ? 0 : 1);
    CPropertyPage::OnOK();
}

void CPrefsSensitivityPage::OnCancel() {
    m_model.SetSensitivity(nullptr, m_fFound);
    // A snapshot radio of 0 (Voll) passes 1, the same inversion OnRadio uses.
    m_model.SetVollMode(nullptr, m_nRadioFound == 0 ? 1 : 0);
}

// --- trace options ---

CPrefsTraceOptions1Page::CPrefsTraceOptions1Page(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Trace", parent), m_model(model) {
    static constexpr const char* kGroups[] = {
        "Vertical scale range (for non-Voll mode only)", "Trace time [seconds]",
        "Maximum hold decay before trace lock [%]", "Hold duration before trace lock (1/10 seconds)"};
    static constexpr const char* kLow[] = {"25", "1", "1", "1"};
    static constexpr const char* kHigh[] = {"1500", "60", "50", "40"};
    auto* layout = new QVBoxLayout(this);
    // kSliders gives each slider's ids, range, tick and default. Its order matches kGroups, kLow,
    // kHigh and SetSetting's cases 0 to 3.
    for (std::size_t i = 0; i < kSliders.size(); ++i) {
        const Slider& s = kSliders[i];
        auto* group = new QGroupBox(kGroups[i], this);
        auto* grid = new QGridLayout(group);
        m_sliders[i] = HorizontalSlider(group, s.id);
        grid->addWidget(Label(group, kLow[i]), 0, 0);
        grid->addWidget(m_sliders[i], 0, 1);
        grid->addWidget(Label(group, kHigh[i]), 0, 2);
        grid->addWidget(Label(group, "", s.textId), 0, 3);
        auto* setDefault = new QPushButton("Set Default", group);
        SetControlId(setDefault, s.defaultId);
        grid->addWidget(setDefault, 0, 4);
        layout->addWidget(group);
        const int which = static_cast<int>(i);
        connect(m_sliders[i], &QSlider::valueChanged, this, [this, which](int position) {
            // m_bLoading filters out the setValue calls made by OnInitDialog and OnSetDefault.
            if (!m_bLoading && IsCreated())
                OnSliderMoved(which, position);
        });
        connect(setDefault, &QPushButton::clicked, this, [this, which] { OnSetDefault(which); });
    }
    layout->addWidget(Label(this, "Note: Use the right and left arrow keys for exact positioning."));
    layout->addStretch(1);
}

bool CPrefsTraceOptions1Page::OnInitDialog() {
    // The order must match SetSetting: 0 is maximum vertical scale, 1 trace time, 2 hold decay, 3
    // hold duration.
    m_found = {m_model.GetMaxVerticalScale(), m_model.m_nTraceTimeActive, m_model.m_nHoldDecay,
               m_model.m_nHoldDuration};
    m_bLoading = true;
    for (std::size_t i = 0; i < kSliders.size(); ++i) {
        m_sliders[i]->setRange(kSliders[i].min, kSliders[i].max);
        m_sliders[i]->setTickInterval(kSliders[i].tick);
        m_sliders[i]->setValue(m_found[i]);
        SetDlgItemText(kSliders[i].textId, StrFormat("%d", m_found[i]));
    }
    m_bLoading = false;
    return CPropertyPage::OnInitDialog();
}

void CPrefsTraceOptions1Page::SetSetting(int which, int value) {
    switch (which) {
    case 0: m_model.SetMaxVerticalScale(value); break;
    case 1: m_model.SetTraceTime(value); break;
    case 2: m_model.SetHoldDecay(value); break;
    // Index 3, and any other index, sets the hold duration.
    default: m_model.SetHoldDuration(value); break;
    }
}

void CPrefsTraceOptions1Page::UpdateModified() {
    bool modified = false;
    for (std::size_t i = 0; i < kSliders.size(); ++i)
        modified = modified || m_sliders[i]->value() != m_found[i];
    SetModified(modified);
}

void CPrefsTraceOptions1Page::OnSliderMoved(int which, int position) {
    // Each slider move is applied to the model immediately.
    SetSetting(which, position);
    SetDlgItemText(kSliders[static_cast<std::size_t>(which)].textId, StrFormat("%d", position));
    UpdateModified();
}

void CPrefsTraceOptions1Page::OnSetDefault(int which) {
    const Slider& s = kSliders[static_cast<std::size_t>(which)];
    // The default is set with the change handler suppressed, then OnSliderMoved runs once
    // directly. This way the model and label are updated even when the slider already sits at the
    // default and no valueChanged fires.
    m_bLoading = true;
    m_sliders[static_cast<std::size_t>(which)]->setValue(s.defaultValue);
    m_bLoading = false;
    OnSliderMoved(which, s.defaultValue);
}

void CPrefsTraceOptions1Page::OnOK() {
    // Re-applies every slider's current position.
    for (std::size_t i = 0; i < kSliders.size(); ++i)
        SetSetting(static_cast<int>(i), m_sliders[i]->value());
    CPropertyPage::OnOK();
}

void CPrefsTraceOptions1Page::OnCancel() {
    for (std::size_t i = 0; i < kSliders.size(); ++i)
        SetSetting(static_cast<int>(i), m_found[i]);
}

// --- graph options ---

const std::array<CPrefsTraceOptions2Page::Width, CPrefsTraceOptions2Page::kWidthCount>&
CPrefsTraceOptions2Page::Widths() {
    using S = CGraphDisplaySettings;
    // Each entry is an edit id, a spin id, a window index and a width member. There are three per
    // window in the order current, archive, reference.
    static const std::array<Width, kWidthCount> widths = {{
        {3116, 3159, 0, &S::m_nTraceWidth},
        {1120, 3162, 0, &S::m_nTraceWidthArch},
        {3123, 3166, 0, &S::m_nTraceWidthRef},
        {3127, 3169, 1, &S::m_nTraceWidth},
        {3130, 3171, 1, &S::m_nTraceWidthArch},
        {3133, 3172, 1, &S::m_nTraceWidthRef},
        {3137, 3174, 2, &S::m_nTraceWidth},
        {3140, 3176, 2, &S::m_nTraceWidthArch},
        {3144, 3178, 2, &S::m_nTraceWidthRef},
    }};
    return widths;
}

CPrefsTraceOptions2Page::CPrefsTraceOptions2Page(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Graphs", parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "Select trace appearance options."));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    static constexpr const char* kColumns[] = {"Main:", "History:", "Viewer:"};
    static constexpr const char* kRows[] = {"Current:", "Archive:", "Reference:"};
    for (int column = 0; column < 3; ++column)
        grid->addWidget(Label(this, kColumns[column]), 0, 1 + column * 2);
    for (int row = 0; row < 3; ++row)
        grid->addWidget(Label(this, kRows[row]), row + 1, 0);
    for (std::size_t i = 0; i < kWidthCount; ++i) {
        const Width& w = Widths()[i];
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(40);
        SetControlId(edit, w.editId);
        // The spin is the edit's buddy: its arrows write the edit.
        auto* spin = new QSpinBox(this);
        spin->setMaximumWidth(20);
        spin->setRange(1, 10);
        SetControlId(spin, w.spinId);
        m_spins[i] = spin;
        // Row is i % 3 + 1 and column is 1 + (i / 3) * 2, with the spin placed one column right.
        // For example, i = 5 gives row 3 (Reference), edit in column 3 and spin in column 4
        // (History).
        const int row = static_cast<int>(i % 3) + 1;
        const int column = 1 + static_cast<int>(i / 3) * 2;
        grid->addWidget(edit, row, column);
        grid->addWidget(spin, row, column + 1);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_bLoading && IsCreated())
                OnChanged();
        });
        connect(spin, &QSpinBox::valueChanged, this, [this, edit](int value) {
            // Writing the edit raises its textChanged and so OnChanged. m_bLoading stops this when
            // the page itself sets the spins.
            if (!m_bLoading)
                edit->setText(QString::number(value));
        });
    }
    auto* options = new QGroupBox("Graph options", this);
    auto* optionsLayout = new QVBoxLayout(options);
    static constexpr const char* kChecks[] = {"Show grid", "Show bar graph", "Show labels", "Show trace"};
    for (std::size_t i = 0; i < kCheckIds.size(); ++i) {
        auto* check = new QCheckBox(kChecks[i], options);
        SetControlId(check, kCheckIds[i]);
        optionsLayout->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this] { OnChanged(); });
    }
    layout->addWidget(options);
    layout->addStretch(1);
}

CGraphDisplaySettings& CPrefsTraceOptions2Page::Settings(int window) { return GraphSettings(m_model, window); }

bool CPrefsTraceOptions2Page::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        m_bLoading = true;
        for (std::size_t i = 0; i < kWidthCount; ++i) {
            SetDlgItemText(Widths()[i].editId, std::to_string(m_widths[i]));
            m_spins[i]->setValue(m_widths[i]);
        }
        for (std::size_t i = 0; i < kCheckIds.size(); ++i)
            CheckDlgButton(kCheckIds[i], m_flags[i] != 0);
        m_bLoading = false;
        return true;
    }
    for (std::size_t i = 0; i < kWidthCount; ++i) {
        // The trimmed text must parse completely as a base-10 integer: "3" passes, while "3a" and
        // an empty text are refused. The first refused edit gets the focus and the read stops
        // there with false.
        const std::string text = Trim(GetDlgItemText(Widths()[i].editId));
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0') {
            const CTestKeysOff keysOff;
            AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(Widths()[i].editId)->setFocus();
            return false;
        }
        // Same 1 to 10 range as the spins.
        if (value < 1 || value > 10) {
            const CTestKeysOff keysOff;
            AfxMessageBox("Enter an integer between 1 and 10.", MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(Widths()[i].editId)->setFocus();
            return false;
        }
        m_widths[i] = static_cast<int>(value);
    }
    for (std::size_t i = 0; i < kCheckIds.size(); ++i)
        m_flags[i] = IsDlgButtonChecked(kCheckIds[i]) ? 1 : 0;
    return true;
}

bool CPrefsTraceOptions2Page::OnInitDialog() {
    for (std::size_t i = 0; i < kWidthCount; ++i)
        m_widths[i] = Settings(Widths()[i].window).*Widths()[i].field;
    const CGraphDisplaySettings& main = m_model.m_MainTraceSettings;
    // The four graph options are read from, and written to, the main window's settings only. The
    // widths cover all three windows.
    m_flags = {main.m_bShowGrid, main.m_bShowBar, main.m_bShowLabel, main.m_bShowTrace};
    m_widthsFound = m_widths;
    m_flagsFound = m_flags;
    return CPropertyPage::OnInitDialog();
}

void CPrefsTraceOptions2Page::WriteSettings(const std::array<int, kWidthCount>& widths,
                                            const std::array<int, 4>& flags) {
    for (std::size_t i = 0; i < kWidthCount; ++i)
        Settings(Widths()[i].window).*Widths()[i].field = widths[i];
    CGraphDisplaySettings& main = m_model.m_MainTraceSettings;
    main.m_bShowGrid = flags[0];
    main.m_bShowBar = flags[1];
    main.m_bShowLabel = flags[2];
    main.m_bShowTrace = flags[3];
}

void CPrefsTraceOptions2Page::Notify() { NotifyAll(m_model); }

void CPrefsTraceOptions2Page::OnChanged() {
    // On invalid input nothing is written. Otherwise the widths and options go into the model and
    // observers redraw at once. The spins are then moved to the typed values under m_bLoading, so
    // they do not write the edits back and re-enter this handler.
    if (!UpdateData(true))
        return;
    WriteSettings(m_widths, m_flags);
    Notify();
    SetModified(m_widths != m_widthsFound || m_flags != m_flagsFound);
    m_bLoading = true;
    for (std::size_t i = 0; i < kWidthCount; ++i)
        m_spins[i]->setValue(m_widths[i]);
    m_bLoading = false;
}

void CPrefsTraceOptions2Page::OnOK() {
    // Writes the widths and flags as last read successfully by UpdateData(true).
    WriteSettings(m_widths, m_flags);
    Notify();
    CPropertyPage::OnOK();
}

// Restores the widths and options from the snapshot taken in OnInitDialog.
void CPrefsTraceOptions2Page::OnCancel() { WriteSettings(m_widthsFound, m_flagsFound); }
