// COstrandDevice: the main program's single encoder access object. It finds the
// encoder, owns the connection to it, runs the measurement timer, reads one raw
// value per tick, converts it to a reading of 0 to 10000, decides when the probe
// touches and leaves the skin, and hands each reading to the session model
// (IEncoderSession::AddReading). Between traces it watches the probe's button and
// steps the item test or the point protocol. It plays the trace sound through
// MIDI, takes the test messages (TovricTestSampleMsg, TovricTestSwitchMsg) posted
// to it, and asks the user through COstrandErrorDialog when the encoder stops
// answering.
//
// The encoder is reached through the encoder server (ZRTLiveAdapter) when the
// server's channel F runs at 32 samples per second, or through the serial library
// (OstlinkSerialLink) on the server's COM port when it runs at 20; once the serial
// path is chosen every later Open reopens it directly, until the encoder is lost
// there (its reads fail, or its port does not open): then the next Open looks for
// an encoder as the first one did, whichever kind is connected by then.
//
// Finding the encoder: the server's scan of every connection kind takes seconds
// when a serial port is silent. The program's first open is therefore a search
// (FindEncoder): the scan runs on a thread of its own while the user-interface
// thread goes on, the rest of the open runs on the user-interface thread once the
// scan is done, and the first StartMeasuring after it takes what the search
// opened, or that it found nothing, without scanning again. While the search runs
// nothing else calls the server: the device is not open, and Open or
// StartMeasuring wait for the search to end. The live object stays the
// user-interface thread's, which made it and where its notifications arrive.
//
// Contract:
//  - Readings: ConvertReading averages the last five converted values; a raw value
//    at or below -3620, or one whose conversion is no finite number, converts to 0.
//    A tick whose read brings no value hands nothing over; every real sample is a
//    reading.
//  - Contact: the first reading above 0 starts a trace (code 2 at time 0, then
//    code 4 at 5, 10, ...); a reading at or below 0 ends it with codes 4 and 5 at
//    one time. In continuous mode every tick hands over code 1 at 0, 5, 10, ...
//  - A probe contact ends (code 5 to the session model, keeping what was taken)
//    with every road that leaves it: the probe leaving the skin, measuring stopped
//    or started again, the device opened or closed (a read failure reopens it, and
//    ends the contact before the user is asked). Every road but the probe leaving
//    the skin hands code 5 marked as cut short (TraceReading::cut).
//  - A probe button press (new since the last look) steps once: the item test when
//    it is on and shows items, else the point protocol when point testing is on.
//  - Ticks never overlap: a tick that comes while one is still running (a message
//    box it shows runs the event loop) is skipped.
//  - User-interface thread only, but the search's scan. Waits of the server reads
//    go through the process clock (GetClock), so tests run ticks on a manual clock.
#pragma once

#include "app/core/EncoderSession.h"
#include "app/device/OstlinkSerialLink.h"
#include "app/device/ZRTLiveAdapter.h"
#include "platform/ui/WindowMessages.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class MidiOutputChannel;

// What a probe button press steps; the item display model and the protocol model
// answer it once they exist.
class IProbeButtonTargets {
public:
    virtual ~IProbeButtonTargets() = default;
    // The item display model's speed-test step; false when it shows no items.
    virtual bool SpeedtestStep() = 0;
    // The protocol model's probe button; false when there is no protocol model.
    virtual bool OnProbeButton() = 0;
};

class COstrandDevice : public QObject, public IMessageTarget, public IEncoderDevice {
    Q_OBJECT
public:
    static constexpr int kTimerId = 5;

    enum ReadResult { kHandled = 0, kEncoderNotFound = 4, kDeviceNotOpen = 5, kNoData = 6 };
    enum ConnectionKind { kSerialConnection = 1, kServerConnection = 2 };
    // The first open: at once, in the constructor, or later by FindEncoder.
    enum class FirstOpen { Now, Search };

    // Registers itself as the process's device and as an observer of `model`, and
    // opens the encoder (or leaves that to FindEncoder).
    explicit COstrandDevice(IEncoderSession& model,
                            ZRTLiveAdapter::CreateLiveObjectFn create = ZRTLiveAdapter::CreateLiveObject,
                            FirstOpen first = FirstOpen::Now);
    ~COstrandDevice() override;

    // The process's device; null when there is none.
    static COstrandDevice* GetDevice();

    bool Open();
    // The first open as a search (see the top); `done` runs on this thread once the
    // device is open or it is clear that it cannot be; `scanned`, when given, before
    // it, as soon as the scan has ended, even while that end is held (below). False,
    // and nothing happens, when the device is open or searching already.
    bool FindEncoder(std::function<void()> done, std::function<void()> scanned = nullptr);
    // From FindEncoder until its `done` has run.
    bool IsSearching() const { return m_bSearching; }
    // While `hold` answers true, the end of a search waits, the open it finishes and
    // its `done` included: the shell holds it while a question is on screen or the
    // program is ending, so that nothing the end starts or says comes over them.
    void SetSearchEndHold(std::function<bool()> hold) { m_searchEndHold = std::move(hold); }
    bool StartMeasuring(int mode) override;
    void StopMeasuring() override;
    void SetRunningTime(int time) override { m_nRunningTime = time; }
    void Close();
    bool GetBatteryVolts(float* volts);
    float GetBatteryPercent();
    std::string GetModelName() const { return m_strModelName; }
    std::string GetSerialNumber() const { return m_strSerialNumber; }
    std::string GetPortName() const { return m_strPortName; }
    std::string GetOpenFailureText() const override { return m_pAdapter->m_strMissingChannel; }

    int ConvertReading(int raw);
    int DetectContact(int value, bool checkProbe);
    int ReadSample();
    // One measurement tick (the timer's).
    void OnTimer();
    LRESULT OnTestSample(WPARAM wParam);
    LRESULT OnTestSwitch();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int StartTraceSound();
    int StopTraceSound();
    int PlayTraceSound(int value);

    // The text of the main frame's battery pane: "Encoder?" when the device is
    // closed or cannot tell, "Battery: 7.20V", or empty for no voltage.
    std::string GetBatteryPaneText();

    void SetProbeButtonTargets(IProbeButtonTargets* targets) { m_pProbeTargets = targets; }
    bool IsOpen() const override { return m_bOpen; }
    bool IsSerialMode() const { return m_bSerialMode; }
    bool IsTimerRunning() const { return m_timer.isActive(); }
    int GetTimerInterval() const { return m_timer.interval(); }
    int GetComNumber() const { return m_nComNumber; }
    int GetMeasuringMode() const { return m_nMeasuringMode; }
    int GetConnectionKind() const { return m_nConnectionKind; }
    int GetRunningTime() const { return m_nRunningTime; }
    ZRTLiveAdapter& GetAdapter() { return *m_pAdapter; }
    // Null until the serial path is chosen.
    const OstlinkSerialLink* GetSerialLink() const { return m_pSerialLink.get(); }

    // The COM number in a server's connection name ("\\.\COM3" gives 3); -1 when
    // it names none.
    static int ComNumberOfConnection(const std::string& connectionName);

protected:
    // Hands one reading to the session model.
    virtual void AddReading(const TraceReading& reading);
    bool event(QEvent* event) override;

private:
    // Open's steps after the server's scan.
    bool OpenScanned(const ZRTLiveAdapter::ScanResult& scan);
    // Waits for the search's scan and opens what it found; the open's answer.
    bool TakeSearch();
    // After a failed read: closes and opens the encoder again; kNoData when that
    // worked, kEncoderNotFound when it did not.
    int Reopen();
    // Asks the user what to do after the read failure `result` in measuring mode
    // `mode`.
    void ReportReadFailure(int result, int mode);
    // Ends a probe contact in the session model as a lift of the probe does.
    void EndContact();
    IEncoderSession& m_model;

    std::unique_ptr<ZRTLiveAdapter> m_pAdapter;
    std::unique_ptr<OstlinkSerialLink> m_pSerialLink;
    MidiOutputChannel* m_pMidiOutput = nullptr;
    int m_bMidiSounding = 0;
    int m_nLastMidiNote = -1;
    int m_nComNumber = -1;
    bool m_bSerialMode = false;
    bool m_bProbeButton = false;
    bool m_bPrevProbeButton = false;
    int m_nTimerId = kTimerId;
    int m_nMeasuringMode = 0;
    int m_nTestInput = 0;
    double m_PrevValues[5] = {};
    int m_nLastValue = 0;
    int m_nRunningTime = 0;
    int m_nContact = 0;
    float m_fBatteryVolts = 0.0f;
    bool m_bOpen = false;
    std::string m_strModelName;
    std::string m_strSerialNumber;
    std::string m_strPortName;
    int m_nConnectionKind = kSerialConnection;
    bool m_bAutoTrace = false;
    int m_nTraceSoundStarted = 0;
    int m_nSoundOutDevSeen = -1;   // TraceSoundOutDev at the last start of the sound

    QTimer m_timer;
    bool m_bInTick = false;
    IProbeButtonTargets* m_pProbeTargets = nullptr;

    // The search: its scanning thread and what the scan answered, its `scanned` and
    // `done`, and what its open answered until a start takes it.
    std::thread m_search;
    ZRTLiveAdapter::ScanResult m_searchScan;
    std::function<void()> m_searchScanned;
    std::function<void()> m_searchDone;
    std::function<bool()> m_searchEndHold;
    bool m_bSearching = false;
    std::optional<bool> m_searchOpened;
};
