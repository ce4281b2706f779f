// The headless road driver: the whole main program (CTovricApp with its main
// window, protocol, session and item models and the encoder device object) on the
// offscreen platform, in the test's application folder holding copies of the demo
// databases, measuring from a RoadSource. Time is a manual clock: every tick of
// the device's timer is run by the driver (Tick), moving the clock on by the
// timer's period first, so a 20 s road takes what the work takes; a wait of the
// program moves it on as well (RoadClock).
//
// Saving goes through the program's save dialog, driven like a user would; the
// answers to message boxes are the caller's (a ScriptedPrompter).
#pragma once

#include "app/shell/TovricApp.h"
#include "platform/base/Clock.h"
#include "testing/road/RoadScript.h"
#include "testing/road/RoadSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QWidget;

class COstrandDevice;
class CMeasurementTrace;
class CProtocolModel;
class CSessionModel;

namespace road {

// The program's application object with the road's encoder server.
class RoadApp : public CTovricApp {
public:
    explicit RoadApp(RoadSource& source) : m_source(source) {}

protected:
    HRESULT CreateLiveObject(IZRTLive2** live) override { return m_source.CreateLiveObject(live); }

private:
    RoadSource& m_source;
};

// The road's manual clock. A wait of the program on the driver's thread moves it on
// and then lets the source catch up, as an encoder keeps sending while a program
// waits for it (also when a tick comes from the device's own timer while a dialog
// is up).
class RoadClock final : public IClock {
public:
    explicit RoadClock(std::function<void()> afterSleep) : m_afterSleep(std::move(afterSleep)) {}

    std::int64_t MonotonicNs() override { return m_clock.MonotonicNs(); }
    std::int64_t WallTimeMs() override { return m_clock.WallTimeMs(); }
    std::tm ToLocalTime(std::time_t t) override { return m_clock.ToLocalTime(t); }
    std::time_t FromLocalTime(const std::tm& local) override { return m_clock.FromLocalTime(local); }
    void Sleep(std::uint32_t ms) override {
        m_clock.Sleep(ms);
        if (std::this_thread::get_id() == m_owner)
            m_afterSleep();
    }
    ManualClock& Manual() { return m_clock; }

private:
    ManualClock m_clock;
    std::function<void()> m_afterSleep;
    std::thread::id m_owner = std::this_thread::get_id();
};

// What the save dialog is given.
struct SaveAnswers {
    bool newClient = false;          // Add New Client... with these names
    std::string clientFirstName;
    std::string clientLastName;
    std::string tester;              // the tester line to select ("First Last"); empty keeps the selection
    std::string description;
};

class RoadDriver {
public:
    RoadDriver(SourceKind kind, std::vector<int> plateaus, ScriptTiming timing = {});
    RoadDriver(SourceKind kind, ContactScript script);
    ~RoadDriver();
    RoadDriver(const RoadDriver&) = delete;
    RoadDriver& operator=(const RoadDriver&) = delete;

    // Copies the demo databases of `shippedFolder` (with a trailing "/") into the
    // application folder (none when it is empty: the folder holds its databases
    // already), prepares the source and starts the program, which starts
    // measuring once it has found its encoder (awaited here). False when any of it
    // fails.
    bool Start(const std::string& shippedFolder);
    // Ends the program as its exit does (no questions: the caller saved or not).
    void Stop();

    // One tick of the device's timer, the clock moved on by its period.
    void Tick();
    // Ticks until `ms` of the script have passed.
    void RunUntil(std::int64_t ms);
    void RunScript() { RunUntil(m_script.DurationMs()); }
    std::int64_t ScriptMs() const { return m_scriptMs; }

    // SaveSession through the save dialog; its result. `beforeOk`, when given, is
    // called with the filled dialog just before OK is clicked (a benchmark starts
    // its clock from there).
    int Save(const SaveAnswers& answers, const std::function<void(QWidget* dialog)>& beforeOk = {});

    // The labels of the current protocol's first `count` points, in order.
    std::vector<std::string> ProtocolPointNames(std::size_t count) const;
    std::vector<const CMeasurementTrace*> StoredTraces() const;

    const ContactScript& Script() const { return m_script; }
    RoadSource& Source() { return m_source; }
    RoadApp& App() { return m_app; }
    CSessionModel& Session() const;
    CProtocolModel* Protocol() const;
    COstrandDevice& Device() const;
    ManualClock& Clock() { return m_clock.Manual(); }

private:
    RoadClock m_clock{[this] { m_source.AfterSleep(); }};
    ScopedClock m_scopedClock{m_clock};
    ContactScript m_script;
    RoadSource m_source;
    RoadApp m_app;
    bool m_started = false;
    std::int64_t m_scriptMs = 0;
};

}  // namespace road
