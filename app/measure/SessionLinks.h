// What the session model needs of parts of the program that live elsewhere: the
// item display model, the protocol model, the encoder device object, the trace item
// list view and three dialogs. Each is reached through the small interface or
// function here, so the session model can be built and tested before those parts
// exist; until they do, the stand-ins below answer ("nothing displayed, no current
// point, no encoder").
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <string>

class CSessionModel;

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
};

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

// The MIDI output device trace sound uses when the settings name none: the MIDI
// output's default device (0 on a system without a synthesizer).
int GetDefaultMidiDevice();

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
