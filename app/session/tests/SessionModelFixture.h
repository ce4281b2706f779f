// What the session model tests share: a model in a test's own application folder,
// an observer that records what it is told, fakes of the encoder device, the item
// display model, the protocol model and the item list view, a beep counter, and
// readings fed from a script.
#pragma once

#include "app/session/SessionLinks.h"
#include "app/session/SessionModel.h"
#include "testing/TestEnvironment.h"
#include "widgets/CmdUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MvcCommand;

namespace apptest {

// A command as a line of text: its message number in hexadecimal and its payload,
// e.g. "0x2050 potency=D6"; "refresh" for no command.
std::string Describe(const MvcCommand* cmd);

class RecordingObserver : public MvcDefObserver {
public:
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    std::vector<std::string> seen;
};

// What an update handler did to a menu item.
class RecordingCmdUI : public CCmdUI {
public:
    bool enabled = false;
    std::string text;

protected:
    void OnEnable(bool on) override { enabled = on; }
    void OnSetText(const std::string& newText) override { text = newText; }
};

class FakeEncoder : public IEncoderDevice {
public:
    bool StartMeasuring(int mode) override;
    void StopMeasuring() override { calls.push_back("stop"); }
    void SetRunningTime(int time) override { runningTime = time; }

    std::vector<bool> startResults;   // answers in order; true when they run out
    std::vector<std::string> calls;   // "start 1", "stop"
    int runningTime = 0;
};

class FakeItemSource : public ITestItemSource {
public:
    void AddManualItem() override { ++manualAdds; }
    long GetTestItemId() const override { return itemId; }
    std::string GetTestCaption() const override { return caption; }
    long itemId = 0;
    std::string caption;
    int manualAdds = 0;
};

class FakePointSource : public ITestPointSource {
public:
    bool GetCurrentPoint(long& pointId, std::string& name) const override;
    long pointId = 0;   // 0: no current point
    std::string name;
};

class RecordingView : public ITraceReadingView {
public:
    void DrawReading(int value, int time, int code) override { drawn.push_back({value, time, code}); }
    struct Drawn {
        int value, time, code;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn;
};

// Counts the beeps of its lifetime by type.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    std::vector<unsigned> beeps;
};

struct Step {
    int code;
    int value;
    int time;
};

// The model of a test, made on first use so a test can prepare the ini file.
class SessionModelTest : public tovtest::TovricTest {
protected:
    void TearDown() override;
    CSessionModel& Model();
    void Feed(const std::vector<Step>& steps);
    // A stored trace with these texts, taken at `tick`, added as AddReading adds it.
    CMeasurementTrace* AddTrace(const std::string& item, const std::string& point, unsigned tick = 0,
                                int enabled = 1);
    // The stored traces' item texts from head to tail.
    std::vector<std::string> StoredItems();

    std::unique_ptr<CSessionModel> m_model;
};

}  // namespace apptest
