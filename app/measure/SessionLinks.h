// What the session model needs of parts of the program that live elsewhere: the
// item display model, the protocol model, the main window, the encoder device
// object, the trace item list view, the session viewer and the dialogs it runs.
// Each is reached through the small interface or function here, so the session
// model can be built and tested before those parts exist; until they do, the
// stand-ins below answer ("nothing displayed, no current point, no encoder") or do
// nothing.
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <string>
#include <vector>

class CSessionModel;
class CSessionViewerModel;
class CTraceList;
class QWidget;

// The item display model as the end of a probe trace sees it.
class ITestItemSource {
public:
    virtual ~ITestItemSource() = default;
    // Adds a manually typed item to the item database when one is waiting.
    virtual void AddManualItem() = 0;
    // The item under test and its caption; 0 and "" when none.
    virtual long GetTestItemId() const = 0;
    virtual std::string GetTestCaption() const = 0;
};

// The protocol model as the end of a probe trace sees it.
class ITestPointSource {
public:
    virtual ~ITestPointSource() = default;
    // The current point's identifier and name; false when there is none.
    virtual bool GetCurrentPoint(long& pointId, std::string& name) const = 0;
};

// The item display model as clearing a session and loading an archive see it.
class ISessionItemDisplay {
public:
    virtual ~ISessionItemDisplay() = default;
    virtual void ResetSpeedTest() = 0;
    // Clears the hide-selections flag directly, without a notification.
    virtual void ClearHideSelections() = 0;
    // Shows exactly the items of these identifiers, in this order.
    virtual void LoadDisplayItemsFromIds(const std::vector<long>& itemIds) = 0;
    virtual void RefreshHoldTrayLists() = 0;
};

// The protocol model of the main window as clearing a session and loading an
// archive see it.
class ISessionProtocolModel {
public:
    virtual ~ISessionProtocolModel() = default;
    // Selects the current protocol again, with no sender.
    virtual void ReselectProtocol() = 0;
    // Switches the item link off directly, without a notification.
    virtual void SwitchItemLinkOff() = 0;
    // Builds the archive protocol from the archive traces.
    virtual void LoadArchiveProtocol(const CTraceList& archiveTraces) = 0;
};

// The main window as the session model sees it: its title, and bringing it forward.
class ISessionMainWindow {
public:
    virtual ~ISessionMainWindow() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void BringToForeground() = 0;
};

// The encoder device object. It observes the session model (the model detaches it
// when it goes) and hands each reading to CSessionModel::AddReading.
class IEncoderDevice : public MvcDefObserver {
public:
    // mode 1 probe trace, 2 continuous trace; false when measuring cannot start.
    virtual bool StartMeasuring(int mode) = 0;
    virtual void StopMeasuring() = 0;
    // The time (hundredths of a second) of the reading just handed over; the device
    // adds 5 before the next one.
    virtual void SetRunningTime(int time) = 0;
    // Whether the device is open, so that measuring can start again.
    virtual bool IsOpen() const { return true; }
    // After a start that failed because the encoder found cannot measure: what the
    // user is told in place of "not detected" ("Found <model> on <port>, but it has
    // no measurement channel (channel F)."); empty when no encoder was found.
    virtual std::string GetOpenFailureText() const { return {}; }
};

// What the user is told when the encoder did not start again after Retry.
inline constexpr const char* kEncoderStillNotDetected =
    "Ostrand encoder was not detected. Check device power and connections.";

// What the user is told when `device` did not start: its own words for an encoder
// it found but cannot use, else `notDetected`.
std::string EncoderNotDetectedText(const IEncoderDevice& device, const std::string& notDetected);

// The single encoder device object of the process; null when there is none.
IEncoderDevice* GetEncoderDevice();
// Registers the device object (null removes it); the caller keeps it alive.
void SetEncoderDevice(IEncoderDevice* device);

// The trace item list view: draws each reading as it arrives.
class ITraceReadingView {
public:
    virtual ~ITraceReadingView() = default;
    virtual void DrawReading(int value, int time, int code) = 0;
};

// The encoder error dialog ("Ostrand Error"): shows the message with Retry and
// Cancel; the result text, "Retry" when the user chose Retry, else empty.
std::string RunOstrandErrorDialog(const std::string& message);

// The test-filter selection dialog; true when it ended with OK. Until the filter
// dialogs exist nothing is shown and the answer is Cancel.
bool RunFilterSelectDialog(CSessionModel& model);

// The session viewer's document template: opens a new viewer window named "Tovric
// Session Viewer" and answers its viewer model; null when none was opened.
CSessionViewerModel* OpenSessionViewerDocument(CSessionModel& model);

// The "Session Print Options" dialog (SessionPrintDialog.h), run modally on the
// viewer model.
void RunSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent);

// The MIDI output device trace sound uses when the settings name none: the MIDI
// output's default device (0 on a system without a synthesizer).
int GetDefaultMidiDevice();
// Whether the system has a MIDI output device at all.
bool HasMidiOutputDevice();

// Stand-ins: no item displayed, no current point.
class CNoTestItem final : public ITestItemSource {
public:
    void AddManualItem() override {}
    long GetTestItemId() const override { return 0; }
    std::string GetTestCaption() const override { return {}; }
};

class CNoTestPoint final : public ITestPointSource {
public:
    bool GetCurrentPoint(long& /*pointId*/, std::string& /*name*/) const override { return false; }
};

// Stand-ins until the item display model and the protocol model can do these: they
// do nothing.
class CNoSessionItemDisplay final : public ISessionItemDisplay {
public:
    void ResetSpeedTest() override {}
    void ClearHideSelections() override {}
    void LoadDisplayItemsFromIds(const std::vector<long>& /*itemIds*/) override {}
    void RefreshHoldTrayLists() override {}
};

class CNoSessionProtocolModel final : public ISessionProtocolModel {
public:
    void ReselectProtocol() override {}
    void SwitchItemLinkOff() override {}
    void LoadArchiveProtocol(const CTraceList& /*archiveTraces*/) override {}
};

// The application's main frame, when there is one.
class CAppMainWindow final : public ISessionMainWindow {
public:
    void SetTitle(const std::string& title) override;
    void BringToForeground() override;
};
