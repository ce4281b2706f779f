// CPrefsProtocolPage ("Protocol"): the protocol model's start-up choice and
// protocol, and how a selected point sounds. The page writes the model's [Protocol]
// settings on OK and Apply and puts back what it found on Cancel; the model writes
// them to the ini file when it is deleted.
//
// Contract:
//  - A start-up protocol id that names no protocol shows the first protocol in the
//    box but is kept until the user picks an entry.
//  - "Preview Audio" plays the wave file once without waiting; an empty path plays
//    nothing. "Browse" asks for the file with the test keys off.
#pragma once

#include "platform/ui/PropertySheet.h"

#include <functional>
#include <string>

class CProtocolModel;
class QComboBox;

class CPrefsProtocolPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1040 };
    static constexpr int IDC_NO_PROTOCOL = 3181;    // 0
    static constexpr int IDC_LAST_PROTOCOL = 3179;  // 1
    static constexpr int IDC_THIS_PROTOCOL = 3183;  // 2
    static constexpr int IDC_BEEP = 3185;           // 0
    static constexpr int IDC_VOICE = 3186;          // 1
    static constexpr int IDC_WAVE = 3188;           // 2
    static constexpr int IDC_WAVE_PATH = 3189;
    static constexpr int IDC_PROTOCOLS = 3080;
    static constexpr int IDC_PREVIEW = 3199;
    static constexpr int IDC_BROWSE = 3191;

    explicit CPrefsProtocolPage(CProtocolModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;
    void OnOK() override;
    void OnCancel() override;
    void OnStartupChoice(int choice);
    void OnProtocolSelected(int index);
    void OnAudioChoice(int choice);
    void OnPathChanged();
    void OnBrowse();
    void OnPreview();

    // Plays a wave file without waiting; tests put in their own.
    std::function<void(const std::string& path)> m_playWave;

    int m_nLoadType = 0;
    long m_nStartupId = 0;
    int m_nAudioType = 0;
    std::string m_strWavePath;
    int m_nProtocolCount = 0;
    int m_nStartupIndex = -1;
    int m_nLoadTypeFound = 0;
    long m_nStartupIdFound = 0;
    int m_nAudioTypeFound = 0;
    std::string m_strWavePathFound;

private:
    void EnableAudioControls();
    void WriteModel();

    CProtocolModel& m_model;
    QComboBox* m_pProtocols;
    bool m_bLoading = false;
};
