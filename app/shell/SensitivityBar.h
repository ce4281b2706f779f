// CSensitivityDialogBar: the sensitivity bar of the main frame (bar 40072). A slider
// (25..1500, hundredths) and an edit set the session model's sensitivity; the check
// box leaves Voll calibration (checked) or returns to it (unchecked, the label
// "Voll" shown instead of the edit). It observes the session model and follows the
// sensitivity and Voll-mode announcements of other windows.
//
// Contract:
//  - Set up once, when first shown (or by OnInitDialogBar): the value is 1.0 in
//    Voll mode, else the session model's sensitivity; then it registers as the
//    session model's observer, and unregisters when it goes.
//  - Checking the box leaves Voll mode only with a value from 0.25 to 15.0 in the
//    edit (then SetSensitivity and SetVollMode(0)); otherwise the slider is enabled
//    and nothing is set. Text that is not a number keeps the previous value.
//  - A Voll-mode announcement of another window moves the box, slider, edit and
//    label; the bar does not announce the mode again.
//  - A slider move sets the sensitivity to the position rounded down to tens,
//    times 0.01 (25..29 give 0.2 and the slider its lowest position).
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <QWidget>

class CSessionModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

class CSensitivityDialogBar : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum { IDD = 1012, kBarId = 40072 };
    static constexpr int IDC_SLIDER = 3215;
    static constexpr int IDC_VALUE = 3118;
    static constexpr int IDC_ENABLE = 3195;
    static constexpr int IDC_VOLL = 3198;

    explicit CSensitivityDialogBar(CSessionModel* sessionModel, QWidget* parent = nullptr);
    ~CSensitivityDialogBar() override;

    // The first initialisation; later calls do nothing.
    void OnInitDialogBar();
    void OnCheckEnable();
    void OnSliderMoved(int position);

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    float m_fSensitivity = 1.0f;
    int m_bSliderEnabled = 0;
    int m_nLastSliderPos = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    // The framework's exchange: the members into the controls, or back (false when
    // the edit holds no number).
    bool UpdateData(bool saveAndValidate);
    void ShowControlsFor(bool sliderEnabled);

    CSessionModel* m_pSessionModel;
    QSlider* m_pSlider = nullptr;
    QLineEdit* m_pValue = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QLabel* m_pVoll = nullptr;
    bool m_bInitialized = false;
};
