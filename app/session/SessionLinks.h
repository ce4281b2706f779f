// What the session model needs of parts of the program that live elsewhere: the
// item display model, the protocol model (its point, anatomy/PointTesting.h), the
// main window, the encoder device object (app/core/EncoderSession.h), the trace item
// list view and the dialogs it runs. Each is reached through the small interface or
// function here, so the session model stays below those parts and can be tested
// without them; while one is not connected (in tests, or before the program's
// composition root connects it) the stand-ins below answer ("nothing displayed, no
// current point, no encoder") or do nothing. The parts above the session model's
// layer (the protocol model, the main window) are handed in by the program's
// composition root (app/shell/FrameLinks.h); the functions are the session's own layer's dialogs and
// the encoder layer's MIDI output (SessionLinks.cpp). The session viewer and the
// print options, which the session model's commands open, live above it
// (app/review/SessionViewer.h, app/review/SessionPrintDialog.h).
#pragma once

#include "anatomy/PointTesting.h"
#include "app/core/EncoderSession.h"

#include <string>
#include <vector>

class CSessionModel;
class CSessionViewerModel;
class CTestSession;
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

// The trace item list view: draws each reading as it arrives.
class ITraceReadingView {
public:
    virtual ~ITraceReadingView() = default;
    virtual void DrawReading(int value, int time, int code) = 0;
};

// The encoder error dialog ("Ostrand Error"): shows the message with Retry and
// Cancel; the result text, "Retry" when the user chose Retry, else empty.
std::string RunOstrandErrorDialog(const std::string& message);

// The test-filter selection dialog ("Filter Selection"); true when it ended with OK.
bool RunFilterSelectDialog(CSessionModel& model);

// The session save dialog (SessionSaveDialog.h) on `session`: its result, 1 for
// Save, 7 "Don't Save", 2 Cancel.
int RunSessionSaveDialog(CSessionModel& model, CTestSession& session);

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

// Stand-ins while no item display model or protocol model is connected: they do
// nothing.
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

// Until the program connects its main window: nothing to title or bring forward.
class CNoMainWindow final : public ISessionMainWindow {
public:
    void SetTitle(const std::string& /*title*/) override {}
    void BringToForeground() override {}
};
