/*
 * Runs a bar of slider, value edit, "Voll" label and check box that edits the session model's
 * sensitivity and Voll mode, and observes that model to follow changes made elsewhere. Setup waits
 * for the first show: OnInitDialogBar seeds the value, configures the slider and then attaches the
 * bar as observer. The destructor detaches, and OnModelDestroyed clears the pointer so a model
 * that is already gone is not touched. Slider positions are the sensitivity in hundredths, and
 * every programmatic slider move blocks signals so it never loops back into OnSliderMoved.
 */
#include "app/shell/SensitivityBar.h"

#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "platform/ui/ControlId.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cfloat>
#include <cstdio>

namespace {

// Hundredths: 0.25 to 15.0, the same range OnCheckEnable accepts.
constexpr int kSliderMin = 25;
constexpr int kSliderMax = 1500;

// The framework's float text: the shortest form that reads back as the value.
QString FloatText(float value) {
    char text[32];
    // %g with FLT_DIG significant digits drops trailing zeros, e.g. 1.5f shows as "1.5".
    std::snprintf(text, sizeof text, "%.*g", FLT_DIG, static_cast<double>(value));
    return QString::fromLatin1(text);
}

}  // namespace

CSensitivityDialogBar::CSensitivityDialogBar(CSessionModel* sessionModel, QWidget* parent)
    : QWidget(parent), m_pSessionModel(sessionModel) {
    SetControlId(this, kBarId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    SetControlId(m_pSlider, IDC_SLIDER);
    m_pSlider->setMinimumWidth(200);
    m_pValue = new QLineEdit(this);
    SetControlId(m_pValue, IDC_VALUE);
    m_pValue->setMaximumWidth(60);
    m_pEnable = new QCheckBox(this);
    SetControlId(m_pEnable, IDC_ENABLE);
    m_pVoll = new QLabel(QStringLiteral("Voll"), this);
    SetControlId(m_pVoll, IDC_VOLL);
    layout->addWidget(m_pSlider);
    layout->addWidget(m_pValue);
    layout->addWidget(m_pVoll);
    layout->addWidget(m_pEnable);

    connect(m_pEnable, &QCheckBox::clicked, this, [this] { OnCheckEnable(); });
    // Before setup the slider still has its default range, so its moves are not treated as
    // sensitivity.
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        // The bar moves the slider itself with its signals blocked: this is the user.
        if (m_bInitialized)
            OnSliderMoved(position);
    });
}

CSensitivityDialogBar::~CSensitivityDialogBar() {
    if (m_pSessionModel)
        m_pSessionModel->DetachObserver(this);
}

void CSensitivityDialogBar::showEvent(QShowEvent* event) {
    OnInitDialogBar();
    QWidget::showEvent(event);
}

void CSensitivityDialogBar::OnModelDestroyed(MvcModel* model) {
    if (model == m_pSessionModel)
        m_pSessionModel = nullptr;
}

// Load writes the edit and the box. Save always reads the box but takes the edit only when it
// parses, e.g. "abc" returns false and leaves m_fSensitivity as it was.
bool CSensitivityDialogBar::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        m_pValue->setText(FloatText(m_fSensitivity));
        m_pEnable->setChecked(m_bSliderEnabled != 0);
        return true;
    }
    m_bSliderEnabled = m_pEnable->isChecked() ? 1 : 0;
    bool ok = false;
    const float value = m_pValue->text().trimmed().toFloat(&ok);
    if (ok)
        m_fSensitivity = value;
    return ok;
}

void CSensitivityDialogBar::ShowControlsFor(bool sliderEnabled) {
    m_pSlider->setEnabled(sliderEnabled);
    m_pValue->setVisible(sliderEnabled);
    m_pVoll->setVisible(!sliderEnabled);
}

void CSensitivityDialogBar::OnInitDialogBar() {
    // Without a model the bar stays unset and tries again on the next show.
    if (m_bInitialized || !m_pSessionModel)
        return;
    m_bInitialized = true;
    UpdateData(false);
    // In Voll mode the bar shows 1.0, not the stored sensitivity.
    m_fSensitivity = m_pSessionModel->m_bUseVollCal ? 1.0f : m_pSessionModel->m_fSensitivity;
    {
        // m_bInitialized is already true here, so without the blocker setRange or setValue would
        // run OnSliderMoved and send a sensitivity back to the model.
        const QSignalBlocker quiet(m_pSlider);
        m_pSlider->setRange(kSliderMin, kSliderMax);
        m_pSlider->setTickInterval(100);
        m_pSlider->setTickPosition(QSlider::TicksBelow);
        // The product truncates, e.g. 1.239 gives 123.
        m_nLastSliderPos = static_cast<int>(m_fSensitivity * 100);
        m_pSlider->setValue(m_nLastSliderPos);
    }
    m_pSlider->setToolTip(QStringLiteral("Sensitivity"));
    m_pValue->setToolTip(QStringLiteral("Sensitivity value"));
    m_pEnable->setToolTip(QStringLiteral("Check to enable slider"));
    const bool voll = m_pSessionModel->m_bUseVollCal != 0;
    m_bSliderEnabled = voll ? 0 : 1;
    ShowControlsFor(!voll);
    UpdateData(false);
    // Attached last, so notifications reach only a bar whose controls are ready.
    m_pSessionModel->AttachObserver(this);
}

void CSensitivityDialogBar::OnCheckEnable() {
    UpdateData(true);
    if (!m_pSessionModel)
        return;
    // A failed parse is ignored and the previous value is used. An out-of-range value such as "20"
    // enables the slider but sets nothing in the model.
    if (m_bSliderEnabled) {
        ShowControlsFor(true);
        if (m_fSensitivity >= 0.25f && m_fSensitivity <= 15.0f) {
            m_pSessionModel->SetSensitivity(this, m_fSensitivity);
            m_pSessionModel->SetVollMode(this, 0);
        }
    } else {
        ShowControlsFor(false);
        // Only the mode changes; the model keeps its sensitivity.
        m_pSessionModel->SetVollMode(this, 1);
    }
}

void CSensitivityDialogBar::OnSliderMoved(int position) {
    // Rounds down to tens: 1234 gives 1230, i.e. 12.3. 29 gives 20, i.e. 0.2, and the slider
    // clamps 20 to 25, which is what m_nLastSliderPos then reads.
    const int q = position - position % 10;
    m_fSensitivity = static_cast<float>(q) * 0.01f;
    if (m_pSessionModel)
        m_pSessionModel->SetSensitivity(this, m_fSensitivity);
    {
        const QSignalBlocker quiet(m_pSlider);
        m_pSlider->setValue(q);
        m_nLastSliderPos = m_pSlider->value();
    }
    UpdateData(false);
}

void CSensitivityDialogBar::OnModelNotify(MvcModel*, MvcCommand* cmd) {
    // A null command, as RunPreferences sends, carries nothing to follow.
    if (!cmd)
        return;
    switch (cmd->GetMessageId()) {
    case CSetSensitivityCmd::kMessageId: {
        m_fSensitivity = static_cast<const CSetSensitivityCmd*>(cmd)->m_fSensitivity;
        const QSignalBlocker quiet(m_pSlider);
        // Same truncation as at setup, and the slider clamps anything outside 25..1500.
        m_pSlider->setValue(static_cast<int>(m_fSensitivity * 100));
        m_nLastSliderPos = m_pSlider->value();
        UpdateData(false);
        break;
    }
    case CUpdateVollModeCmd::kMessageId: {
        // The controls follow; the model holds the mode already, and announcing it
        // again would bounce between windows that follow each other.
        const bool voll = static_cast<const CUpdateVollModeCmd*>(cmd)->m_bVollMode != 0;
        // Only the controls move; SetVollMode is not called back.
        m_bSliderEnabled = voll ? 0 : 1;
        m_pEnable->setChecked(!voll);
        ShowControlsFor(!voll);
        break;
    }
    default:
        break;
    }
}
