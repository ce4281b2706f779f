// The preference pages of the devices: what the encoder device detected and its
// battery ("Ostrand"), the trace-sound output ("Trace Sound") and the item-transmit
// device ("Lumivane").
//
// Contract:
//  - The encoder page changes no setting. It refreshes the battery every two
//    seconds of the process clock (GetClock), looked at by a short timer, so tests
//    move time by hand; "???" stands for a reading of 0 or below and for a closed
//    device. Its timer stops on OK and Cancel and with the page.
//  - The trace-sound page: without any MIDI output the page opens with "Disable
//    sound" checked, "MIDI sound card" and "MIDI Options..." disabled, and shows no
//    MIDI message. The FM-synthesis choice is always disabled (as on Windows NT and
//    later) and the hardware-sound choice hidden. It holds the "MIDI Options" dialog
//    through a guarded pointer, since the dialog deletes itself when it closes.
//  - Both setting pages store on Apply and OK and put back what they found on
//    Cancel.
#pragma once

#include "app/device/MidiControlDialog.h"
#include "platform/ui/PropertySheet.h"

#include <QPointer>

#include <cstdint>
#include <string>

class COstrandDevice;
class CSessionModel;
class QSlider;
class QTimer;

// What the encoder page asks of the encoder device object.
class IPrefsEncoder {
public:
    virtual ~IPrefsEncoder() = default;
    virtual bool IsOpen() const = 0;
    virtual bool IsSerialMode() const = 0;
    // Tries to open the device; true when it is open now.
    virtual bool Open() = 0;
    virtual std::string GetModelName() const = 0;
    virtual std::string GetSerialNumber() const = 0;
    virtual std::string GetPortName() const = 0;
    // False when the device cannot say.
    virtual bool GetBatteryVolts(float* volts) = 0;
    virtual float GetBatteryPercent() = 0;
};

// The program's encoder device object as the page sees it.
class COstrandPrefsEncoder final : public IPrefsEncoder {
public:
    explicit COstrandPrefsEncoder(COstrandDevice& device) : m_device(device) {}
    bool IsOpen() const override;
    bool IsSerialMode() const override;
    bool Open() override;
    std::string GetModelName() const override;
    std::string GetSerialNumber() const override;
    std::string GetPortName() const override;
    bool GetBatteryVolts(float* volts) override;
    float GetBatteryPercent() override;

private:
    COstrandDevice& m_device;
};

class CPrefsOstrandPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1041 };
    static constexpr int IDC_MODEL = 3301;
    static constexpr int IDC_SERIAL = 3139;
    static constexpr int IDC_VOLTS = 3295;
    static constexpr int IDC_PERCENT_LABEL = 3296;
    static constexpr int IDC_PERCENT = 3297;
    static constexpr int IDC_PORT = 3304;
    static constexpr int IDC_DETECT = 3299;
    static constexpr int kTimerId = 2;
    static constexpr std::uint32_t kBatteryPeriodMs = 2000;

    // `encoder` may be null: no encoder device object.
    explicit CPrefsOstrandPage(IPrefsEncoder* encoder, QWidget* parent = nullptr);
    ~CPrefsOstrandPage() override;

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnApply() override;
    // Timer 2: refreshes the battery once two seconds have passed since the last time.
    void OnTimer();
    void RefreshBattery();
    void OnDetect();
    bool IsTimerRunning() const;

    std::string m_strModel;
    std::string m_strPort;
    std::string m_strSerial;
    float m_fBatteryVolts = 0.0f;
    float m_fBatteryPercent = 0.0f;

private:
    void TakeDeviceTexts();
    void HidePercentInSerialMode();

    IPrefsEncoder* m_pEncoder;
    QTimer* m_pTimer;
    std::uint32_t m_nLastRefresh = 0;
};

class CPrefsSoundDevPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1042 };
    static constexpr int IDC_DISABLE = 3278;       // 0
    static constexpr int IDC_MIDI = 3279;          // 1
    static constexpr int IDC_DIRECT_SOUND = 3280;  // 2, hidden
    static constexpr int IDC_FM = 3281;            // 3
    static constexpr int IDC_HARDWARE = 3282;      // 4, hidden
    static constexpr int IDC_MIDI_OPTIONS = 3025;
    static constexpr int IDC_BASE_TONE = 3071;
    static constexpr int IDC_TONE_RANGE = 3072;
    static constexpr int IDC_BASE_TONE_TEXT = 3073;
    static constexpr int IDC_TONE_RANGE_TEXT = 3074;

    explicit CPrefsSoundDevPage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnChoice(int choice);
    void OnTrackbar();
    void OnMidiOptions();
    CMidiControlDialog* GetMidiDialog() const { return m_pMidiDialog; }

    int m_nOutput = -1;
    int m_nToneRange = 50;
    int m_nBaseTone = 50;
    int m_nOutputFound = -1;
    int m_nToneRangeFound = 50;
    int m_nBaseToneFound = 50;
    int m_nMidiDevices = 0;

private:
    void EnableControls();
    void UpdateModified();

    CSessionModel& m_model;
    QSlider* m_pBaseTone;
    QSlider* m_pToneRange;
    QPointer<CMidiControlDialog> m_pMidiDialog;
};

class CPrefsLumivanePage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1481 };
    static constexpr int IDC_PARALLEL = 3291;   // 0
    static constexpr int IDC_USB = 3292;        // 1
    static constexpr int IDC_NONE = 3293;       // 2

    explicit CPrefsLumivanePage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;

    int m_nChoice = -1;
    int m_nFound = -1;

private:
    CSessionModel& m_model;
};
