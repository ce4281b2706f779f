// The preference pages that change only the session model's settings: clinic texts,
// graph colours, trace sensitivity, trace options and graph options. Each is a page
// of the preferences sheet; it is set up the first time it is shown and hears OK,
// Apply and Cancel only then (PropertySheet.h).
//
// Contract:
//  - Every page keeps the values it found when it was set up and puts them back on
//    Cancel. The colour, sensitivity-mode, trace and graph pages change the model
//    while the user edits, so the views follow at once; the clinic page and the
//    sensitivity value change it only on OK or Apply.
//  - The colour and graph pages announce a change of the display settings to every
//    observer of the session model without a command (a full redraw); their Cancel
//    does not, the main frame announces once the sheet has closed.
//  - The trace page's hold sliders offer what their labels say: decay 1 to 50,
//    duration 1 to 40.
//  - A graph width outside 1 to 10 is refused with the framework's range message
//    and stays in the edit until corrected; the settings keep the last good width.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/PropertySheet.h"

#include <QPushButton>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

class CGraphDisplaySettings;
class CSessionModel;
class QLineEdit;
class QSlider;
class QSpinBox;

// Checks the radio button `ids[choice]` and clears the others; a choice outside
// the list leaves all of them clear (which Qt's exclusive buttons do not allow by
// themselves).
void CheckRadioChoice(QWidget* root, std::initializer_list<int> ids, int choice);

// A page that stands in the sheet for one whose model the program lacks (the
// protocol page without a protocol model): its caption and nothing else.
class CPrefsPlaceholderPage : public CPropertyPage {
    Q_OBJECT
public:
    CPrefsPlaceholderPage(UINT templateId, const std::string& caption, QWidget* parent = nullptr);
};

class CPrefsClinicPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1038 };
    static constexpr int kFieldCount = 11;
    // The edits in the order of the clinic record's fields below.
    static constexpr std::array<int, kFieldCount> kEditIds = {3044, 3033, 3035, 3036, 3040, 3037,
                                                              3043, 3032, 3034, 3038, 3041};

    explicit CPrefsClinicPage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;
    void OnOK() override;
    void OnCancel() override;

    std::array<std::string, kFieldCount> m_texts;
    std::array<std::string, kFieldCount> m_found;

private:
    // The clinic record's fields in the order of kEditIds.
    std::array<std::string*, kFieldCount> RecordFields();
    void OnEditChanged();
    // OK and Apply: the texts into the record when any differs.
    void StoreTexts();

    CSessionModel& m_model;
    bool m_bLoading = false;
};

// SECWellButton: a button showing a colour; a click opens the colour dialog (test
// keys off around it) and, when a colour is chosen, shows it and calls `onPicked`
// (the page's message 0x465).
class CColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit CColorWell(QWidget* parent = nullptr);
    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF color);
    std::function<void()> onPicked;

private:
    void OnClicked();
    COLORREF m_color = 0;
};

class CPrefsColorsPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1046 };
    static constexpr UINT WM_WELL_PICKED = 0x465;
    static constexpr int kWellCount = 32;

    explicit CPrefsColorsPage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // 0x465: a well has a new colour.
    void OnWellPicked();
    CColorWell* GetWell(int id) const;

    std::array<COLORREF, kWellCount> m_found{};

private:
    struct Well {
        int id;
        int window;   // 0 main, 1 history, 2 viewer
        COLORREF CGraphDisplaySettings::* field;
    };
    static const std::array<Well, kWellCount>& Wells();
    CGraphDisplaySettings& Settings(int window);
    // The wells' colours into the three settings, then a full redraw.
    void WriteColors();

    CSessionModel& m_model;
};

class CPrefsSensitivityPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1047 };
    static constexpr int IDC_SLIDER = 3215;
    static constexpr int IDC_LOW = 3223;
    static constexpr int IDC_HIGH = 3226;
    static constexpr int IDC_GROUP = 3221;
    static constexpr int IDC_VALUE = 3227;
    static constexpr int IDC_VOLL = 3217;
    static constexpr int IDC_VARIABLE = 3219;

    explicit CPrefsSensitivityPage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    void OnRadio();
    void OnSliderMoved(int position);

    int m_nRadio = -1;
    int m_nSliderPos = 100;
    float m_fValue = 1.0f;
    float m_fFound = 1.0f;
    int m_nRadioFound = -1;

private:
    void EnableControls(bool on);

    CSessionModel& m_model;
    QSlider* m_pSlider;
};

class CPrefsTraceOptions1Page : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1044 };
    struct Slider {
        int id;
        int textId;
        int defaultId;
        int min, max, tick, defaultValue;
    };
    static constexpr std::array<Slider, 4> kSliders = {{
        {3066, 3164, 3173, 25, 1500, 200, 100},   // vertical scale
        {3148, 3170, 3175, 1, 60, 5, 10},         // trace time
        {3155, 3161, 3177, 1, 50, 5, 15},         // hold decay
        {3158, 3167, 3184, 1, 40, 5, 10},         // hold duration
    }};

    explicit CPrefsTraceOptions1Page(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSliderMoved(int which, int position);
    void OnSetDefault(int which);
    QSlider* GetSlider(int which) const { return m_sliders[static_cast<std::size_t>(which)]; }

    std::array<int, 4> m_found{};

private:
    void SetSetting(int which, int value);
    void UpdateModified();

    CSessionModel& m_model;
    std::array<QSlider*, 4> m_sliders{};
    bool m_bLoading = false;
};

class CPrefsTraceOptions2Page : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1045 };
    static constexpr int kWidthCount = 9;
    struct Width {
        int editId;
        int spinId;
        int window;   // 0 main, 1 history, 2 viewer
        int CGraphDisplaySettings::* field;
    };
    static constexpr std::array<int, 4> kCheckIds = {3190, 3192, 3194, 3197};

    explicit CPrefsTraceOptions2Page(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    // A width edit changed (its text) or a check box was clicked.
    void OnChanged();
    static const std::array<Width, kWidthCount>& Widths();

    std::array<int, kWidthCount> m_widths{};
    std::array<int, 4> m_flags{};   // grid, bar, label, trace
    std::array<int, kWidthCount> m_widthsFound{};
    std::array<int, 4> m_flagsFound{};

private:
    CGraphDisplaySettings& Settings(int window);
    void WriteSettings(const std::array<int, kWidthCount>& widths, const std::array<int, 4>& flags);
    void Notify();

    CSessionModel& m_model;
    std::array<QSpinBox*, kWidthCount> m_spins{};
    bool m_bLoading = false;
};
