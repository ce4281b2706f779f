// Readings into traces: scaling, the hold band and its lock, the end of a probe
// trace with its labels, the continuous sweep, what the item list view is handed,
// and starting and stopping the encoder.
#include "app/device/OstrandErrorDialog.h"
#include "app/session/tests/SessionModelFixture.h"

#include "anatomy/TestKeys.h"
#include "platform/base/Clock.h"
#include "platform/ui/Prompter.h"
#include "testing/WhenModal.h"

#include <climits>
#include <deque>
#include <optional>

namespace {

using apptest::BeepCounter;
using apptest::SessionModelTest;
using apptest::Step;

// The code the beep counter records for the beep at a stored trace's end.
constexpr unsigned kSimpleBeep = 0xFFFFFFFF;

// A probe trace that rises to 1000 at time 5 and then settles at 995, from time 10
// up to `until`.
std::vector<Step> SettleAt995(int until, int code = RC_TRACE_POINT) {
    // Under the fixture's settings a reading of 10000 becomes the sample 1000 and 9950 becomes
    // 995, as the expected holds show. The peak is at time 5 and the settling readings follow
    // every 5 from time 10.
    std::vector<Step> steps = {{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 10000, 5}};
    // Only the step at `until` gets `code`, so `until` must be 10 plus a multiple of 5; otherwise
    // no step carries the end code.
    for (int t = 10; t <= until; t += 5)
        steps.push_back({t == until ? code : RC_TRACE_POINT, 9950, t});
    return steps;
}

// Takes `a` by value and appends `b`, so neither argument changes; the result is the two step
// lists in sequence.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One hold scenario: its steps, the hold duration to set, and the lock state, hold, drop and peak
// expected afterwards.
struct HoldCase {
    const char* name;
    std::vector<Step> steps;
    int holdDuration;
    bool locked;
    long hold;
    long drop;
    long peak;
};

using ReadingsTest = SessionModelTest;

// Each row sets Voll mode and a sensitivity and feeds one reading. The reading's scaled sample
// must be the trace's last one. Sensitivities large enough to overflow an int saturate at INT_MAX
// or INT_MIN instead of wrapping.
TEST_F(ReadingsTest, ReadingsAreScaledIntoSamples) {
    struct Case {
        const char* name;
        int voll;
        float sensitivity;
        int value;
        int sample;
    };
    const Case cases[] = {
        {"Voll mode divides by ten", 1, 1.5f, 7359, 735},
        {"sensitivity 1.5 outside Voll mode", 0, 1.5f, 7359, 1102},
        {"the division truncates", 1, 1.0f, 9, 0},
        {"sensitivity 1.15 of 1000", 0, 1.15f, 10000, 1150},
        {"a huge sensitivity saturates", 0, 21474836.47f, 10000, INT_MAX},
        {"a huge negative one too", 0, -21474836.48f, 10000, INT_MIN},
    };
    for (const Case& c : cases) {
        Model().m_bUseVollCal = c.voll;
        Model().m_fSensitivity = c.sensitivity;
        // Each Feed begins with RC_TRACE_START, so every row gets a fresh probe trace whose last
        // sample is this row's reading.
        Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, c.value, 5}});
        ASSERT_TRUE(Model().GetProbeTrace()) << c.name;
        EXPECT_EQ(Model().GetProbeTrace()->m_Samples.back(), c.sample) << c.name;
        // In Voll mode the trace records a sensitivity of 1.0 whatever the model's value.
        EXPECT_EQ(Model().GetProbeTrace()->m_fSensitivity, c.voll ? 1.0f : c.sensitivity) << c.name;
    }
}

// m_nBandStart is the time the current band began: 10 when the second reading lies in the band
// around the first, and 0 otherwise. The rows pin both edges: after 1000, the values 992 and 1007
// are in and 991 and 1008 are out. Around 0 the band holds only 0.
TEST_F(ReadingsTest, TheHoldBandIsHoldDecayAroundThePreviousReadingBothEndsIncluded) {
    struct Case {
        int last;
        int value;
        bool inBand;
    };
    // HoldDecay 15: plus or minus 0.75 %.
    const Case cases[] = {{1000, 992, true},  {1000, 991, false}, {1000, 1007, true}, {1000, 1008, false},
                          {1000, 1000, true}, {0, 0, true},       {0, 1, false}};
    for (const Case& c : cases) {
        // Values are fed ten times larger so that they reach the trace as `last` and `value`.
        Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, c.last * 10, 5}, {RC_TRACE_POINT, c.value * 10, 10}});
        EXPECT_EQ(Model().GetProbeTrace()->m_nBandStart, c.inBand ? 10 : 0) << c.last << " then " << c.value;
    }
}

// Times are in hundredths and the hold duration in tenths of a second: a duration of 10 locks 100
// after the band began. Drop is (peak - hold) x 100 over the time from the peak to the lock. For
// example, peak 1000 at time 5 and a lock on 995 at 110 give 500 / 105.
TEST_F(ReadingsTest, ATraceLocksWhenItStaysInTheBandForHoldDuration) {
    // An outlier of 900 at time 50, between settling runs ending at 45 and resuming at 55.
    const std::vector<Step> outlier = {{RC_TRACE_POINT, 9000, 50}};
    std::vector<Step> withOutlier = SettleAt995(45) + outlier;
    for (int t = 55; t <= 160; t += 5)
        withOutlier.push_back({RC_TRACE_POINT, 9950, t});
    // Peak readings every 5 from 5 to 100, then settled readings from 105 to 205.
    std::vector<Step> repeatedPeak = {{RC_TRACE_START, 0, 0}};
    for (int t = 5; t <= 100; t += 5)
        repeatedPeak.push_back({RC_TRACE_POINT, 10000, t});
    for (int t = 105; t <= 205; t += 5)
        repeatedPeak.push_back({RC_TRACE_POINT, 9950, t});

    // Traced examples: with the band from 60, the outlier run locks at 160, giving 500 / 155. With
    // a duration of 20, the band from 10 locks at 210, giving 500 / 205.
    const HoldCase cases[] = {
        // In the band from time 10: one second later, at 110, and not before.
        {"not yet at 105", SettleAt995(105), 10, false, 0, 0, 1000},
        {"at 110", SettleAt995(110), 10, true, 995, 500 / 105, 1000},
        {"a longer duration", SettleAt995(205), 20, false, 0, 0, 1000},
        {"a longer duration at 210", SettleAt995(210), 20, true, 995, 500 / 205, 1000},
        // Out of the band at 50; 995 after 900 is out too; in again from 60.
        {"an outlier restarts the count", withOutlier, 10, true, 995, 500 / 155, 1000},
        {"not yet at 155", std::vector<Step>(withOutlier.begin(), withOutlier.end() - 1), 10, false,
         0, 0, 1000},
        // Each reading equal to the peak moves the peak time and restarts the band:
        // the last peak is at 100, so the lock comes at 200, not at 110.
        {"a repeated peak restarts the hold", repeatedPeak, 10, true, 995, 500 / 100, 1000},
        // With no duration a reading that is a new peak and in the band locks at
        // once, at the peak's own time.
        {"a lock at the peak time", {{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 10000, 5}, {RC_TRACE_POINT, 10000, 10}},
         0, true, 1000, 0, 1000},
    };
    // Each row sets its hold duration, then feeds a whole trace from its own start code.
    for (const HoldCase& c : cases) {
        Model().m_nHoldDuration = c.holdDuration;
        Feed(c.steps);
        const CMeasurementTrace& trace = *Model().GetProbeTrace();
        EXPECT_EQ(Model().IsProbeTraceLocked(), c.locked) << c.name;
        EXPECT_EQ(trace.m_Hold, c.hold) << c.name;
        EXPECT_EQ(trace.m_Drop, c.drop) << c.name;
        EXPECT_EQ(trace.m_Peak, c.peak) << c.name;
    }
}

// The lock at 110 is followed by readings of 2000 and 900. Both are added (25 samples: times 0, 5
// and 10 to 120), yet peak and hold stay as they were at the lock.
TEST_F(ReadingsTest, ALockedTraceKeepsCollectingButItsValuesStay) {
    Feed(SettleAt995(110) + std::vector<Step>{{RC_TRACE_POINT, 20000, 115}, {RC_TRACE_POINT, 9000, 120}});
    const CMeasurementTrace& trace = *Model().GetProbeTrace();
    EXPECT_EQ(trace.GetSize(), 25);
    EXPECT_EQ(trace.m_Samples.back(), 900);
    EXPECT_EQ(trace.m_Peak, 1000);
    EXPECT_EQ(trace.m_Hold, 995);
}

// The end code arrives at 110, the reading that completes the hold. The 22 samples cover times 0
// to 105, so that final reading is tested for the hold without becoming a sample.
TEST_F(ReadingsTest, TheEndCodeTestsTheHoldOnceMoreAndStoresACopy) {
    BeepCounter beeps;
    Feed(SettleAt995(110, RC_TRACE_END));
    ASSERT_EQ(Model().GetTraces().GetCount(), 1);
    const CMeasurementTrace& stored = *Model().GetTraces().GetHead();
    EXPECT_EQ(stored.m_Hold, 995) << "locked on the final reading";
    EXPECT_EQ(stored.m_Drop, 500 / 105);
    EXPECT_EQ(stored.GetSize(), 22);
    EXPECT_NE(&stored, Model().GetProbeTrace()) << "a copy; the probe trace stays";
    EXPECT_EQ(Model().GetProbeTrace()->GetSize(), 22);
    // After the end the last value is back at 0, the stored trace has its grid cell, one end beep
    // was counted, and the model is marked modified.
    EXPECT_EQ(Model().GetLastValue(), 0);
    EXPECT_EQ(Model().GetTraceGridComponents().size(), 1u);
    EXPECT_EQ(beeps.beeps, std::vector<unsigned>{kSimpleBeep});
    EXPECT_TRUE(Model().IsModified());
    EXPECT_FALSE(Model().GetTransactionModel()->CanUndo()) << "adding a trace is not undoable";
}

// Peak 500 at time 5, then 0. The band starts at 15, when 0 follows 0, and the lock comes at 115.
// The drop is 500 x 100 over the 110 from the peak to the lock. Readings continue to time 300, but
// the lock beeps only once.
TEST_F(ReadingsTest, ALockAtZeroIsALockAndBeepsOnce) {
    // A probe that barely touches: a small peak, then nothing.
    BeepCounter beeps;
    std::vector<Step> steps = {{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}};
    for (int t = 10; t <= 300; t += 5)
        steps.push_back({RC_TRACE_POINT, 0, t});
    Feed(steps);
    EXPECT_TRUE(Model().IsProbeTraceLocked());
    EXPECT_EQ(Model().GetProbeTrace()->m_Hold, 0);
    EXPECT_EQ(Model().GetProbeTrace()->m_Drop, 500 * 100 / 110);
    EXPECT_EQ(beeps.beeps.size(), 1u);

    // With the hold beep switched off, the same feed still locks.
    Model().m_bEnableHoldBeep = 0;
    Feed(steps);
    EXPECT_TRUE(Model().IsProbeTraceLocked());
    EXPECT_EQ(beeps.beeps.size(), 1u) << "no beep when switched off";
}

// Bit 2 of the test mode stores the item's caption and id. Bit 1 stores the point's name and id,
// but only with point testing on and a current point other than 0. Every stored trace carries the
// session id.
TEST_F(ReadingsTest, StoredTracesCarryTheItemAndPointOnlyInTheirTestModes) {
    apptest::FakeItemSource item;
    item.itemId = 7;
    item.caption = "Arnica D6";
    apptest::FakePointSource point;
    point.pointId = 3;
    point.name = "LU 1 [R]";
    Model().SetTestItemSource(&item);
    Model().SetTestPointSource(&point);
    Model().m_TestSession.m_SessionID = 42;

    struct Case {
        int testMode;
        int pointTesting;
        long pointId;
        const char* itemString;
        const char* pointString;
    };
    const Case cases[] = {
        {1, 1, 3, "", "LU 1 [R]"},         {2, 1, 3, "Arnica D6", ""}, {3, 1, 3, "Arnica D6", "LU 1 [R]"},
        {3, 0, 3, "Arnica D6", ""},        {1, 0, 3, "", ""},          {0, 1, 3, "", ""},
        {3, 1, 0, "Arnica D6", ""},   // no current point
    };
    // Each row stores one more trace, so the count also proves each Feed ended in a store.
    int stored = 0;
    for (const Case& c : cases) {
        Model().m_nTestMode = c.testMode;
        Model().m_bPointTesting = c.pointTesting;
        point.pointId = c.pointId;
        Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}, {RC_TRACE_END, 5000, 5}});
        ASSERT_EQ(Model().GetTraces().GetCount(), ++stored);
        const CMeasurementTrace& trace = *Model().GetTraces().GetTail();
        const std::string name = std::to_string(c.testMode) + "/" + std::to_string(c.pointTesting);
        EXPECT_EQ(trace.m_ItemString, c.itemString) << name;
        EXPECT_EQ(trace.m_PointString, c.pointString) << name;
        EXPECT_EQ(trace.m_ItemID, c.testMode & 2 ? 7 : 0) << name;
        EXPECT_EQ(trace.m_PointID, c.pointString[0] ? 3 : 0) << name;
        EXPECT_EQ(trace.m_SessionID, 42) << name;
    }
    EXPECT_EQ(item.manualAdds, stored) << "a waiting manual item is added at every trace end";

    // The stand-ins: nothing displayed, no current point.
    Model().SetTestItemSource(nullptr);
    Model().SetTestPointSource(nullptr);
    Model().m_nTestMode = 3;
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_END, 0, 0}});
    EXPECT_EQ(Model().GetTraces().GetTail()->m_ItemString, "");
    EXPECT_EQ(Model().GetTraces().GetTail()->m_PointString, "");
}

// Point and end codes without a preceding start create no probe trace and hand nothing to the item
// list view.
TEST_F(ReadingsTest, PointAndEndCodesOutsideARunningTraceChangeNothing) {
    apptest::RecordingView view;
    Model().SetItemListView(&view);
    Feed({{RC_TRACE_POINT, 5000, 5}, {RC_TRACE_END, 5000, 5}});
    EXPECT_EQ(Model().GetProbeTrace(), nullptr);
    EXPECT_TRUE(view.drawn.empty());

    // Once a trace has ended, later point and end codes neither extend it nor store it again, and
    // the probe contact stays at 0.
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}, {RC_TRACE_END, 5000, 5}});
    ASSERT_EQ(Model().GetTraces().GetCount(), 1);
    view.drawn.clear();
    // After the end, neither another point nor another end touches the finished trace.
    Feed({{RC_TRACE_POINT, 7000, 10}, {RC_TRACE_END, 7000, 10}});
    EXPECT_EQ(Model().GetTraces().GetCount(), 1) << "stored once";
    EXPECT_EQ(Model().GetProbeTrace()->GetSize(), 2) << "not extended";
    EXPECT_EQ(Model().GetTraces().GetHead()->GetSize(), 2);
    EXPECT_TRUE(view.drawn.empty());
    EXPECT_EQ(Model().m_bProbeContact, 0);
}

// Every code reaches the view, the unknown code 9 included. Each entry holds the scaled value
// first, then the time and the code. With sensitivity 2.0 outside Voll mode, 1000 becomes 200, 500
// becomes 100 and 100 becomes 20.
TEST_F(ReadingsTest, TheItemListViewIsHandedEveryReadingScaled) {
    apptest::RecordingView view;
    Model().SetItemListView(&view);
    Model().m_bUseVollCal = 0;
    Model().m_fSensitivity = 2.0f;
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 1000, 5}, {RC_TRACE_END, 1000, 5}, {9, 500, 7},
          {RC_TRACE_NEW, 100, 0}});
    using D = apptest::RecordingView::Drawn;
    EXPECT_EQ(view.drawn, (std::vector<D>{{0, 0, 2}, {200, 5, 4}, {200, 5, 5}, {100, 7, 9}, {20, 0, 3}}));
    // The model keeps the last scaled value it handed on, here 20.
    EXPECT_EQ(Model().GetLastValue(), 20);
    EXPECT_EQ(Model().m_bProbeContact, 0) << "code 3 leaves the contact as it was";
}

// A start records the clock tick and copies the trace time into GridX and the active vertical
// scale into GridY. Its own reading becomes the first sample: 4000 at sensitivity 0.5 gives 200.
TEST_F(ReadingsTest, AProbeTraceStartsWithTheSessionsSettings) {
    ManualClock clock;
    ScopedClock useClock(clock);
    clock.Advance(123456);
    Model().m_nTraceTimeActive = 20;
    Model().m_bUseVollCal = 0;
    Model().m_nMaxVerticalScaleActive = 250;
    Model().m_fSensitivity = 0.5f;
    Feed({{RC_TRACE_START, 4000, 0}});
    const CMeasurementTrace& trace = *Model().GetProbeTrace();
    EXPECT_EQ(trace.m_dwCreationTick, 123456u);
    EXPECT_EQ(trace.m_GridX, 20);
    EXPECT_EQ(trace.m_GridY, 250);
    EXPECT_EQ(trace.m_Samples, std::vector<std::int32_t>{200});
    EXPECT_EQ(trace.m_Peak, 0) << "the first sample is no peak yet";
    EXPECT_EQ(Model().m_bProbeContact, 1);
    EXPECT_TRUE(Model().IsModified());
}

// 450 readings make two full sweeps of 200 and 50 readings of the third. The sweep restarts with
// the reading that wraps, and the encoder's running time goes back to 0 there, so after 50 more
// readings it stands at 250.
TEST_F(ReadingsTest, TwoContinuousSweepsKeepOneSweepsSamples) {
    // The device hands each reading with its running time and adds 5 afterwards.
    apptest::FakeEncoder encoder;
    apptest::RecordingView view;
    Model().TakeEncoderDevice(&encoder);
    Model().SetItemListView(&view);
    Model().m_nTraceTimeActive = 10;   // a sweep of 200 readings, times 0 to 995
    for (int i = 0; i < 450; ++i) {
        // The reading's value is i x 10, and its time is the encoder's current running time.
        Model().AddReading(TraceReading{nullptr, i * 10, encoder.runningTime, RC_CONTINUOUS});
        encoder.runningTime += 5;
    }
    const CMeasurementTrace& sweep = Model().GetContinuousTrace();
    ASSERT_EQ(sweep.GetSize(), 50) << "the third sweep so far";
    EXPECT_EQ(sweep.m_Samples.front(), 400) << "it begins with the reading that wrapped";
    EXPECT_EQ(sweep.m_Samples.back(), 449);
    EXPECT_EQ(sweep.m_Peak, 449);
    EXPECT_EQ(encoder.runningTime, 250);
    EXPECT_EQ(view.drawn[200].time, 0) << "the view starts its sweep afresh too";
    EXPECT_EQ(view.drawn[201].time, 5);
    EXPECT_EQ(view.drawn[199].time, 995);
    // A continuous sweep stores no trace.
    EXPECT_EQ(Model().GetTraces().GetCount(), 0);
}

// A prompter that answers from a list and notes the test-key switch at each prompt.
class KeyWatchingPrompter : public CDismissingPrompter {
public:
    // Installs itself as the prompter for its whole lifetime and restores the previous one on
    // destruction, so its scope decides which prompts it sees.
    KeyWatchingPrompter() : m_previous(SetPrompter(this)) {}
    ~KeyWatchingPrompter() override { SetPrompter(m_previous); }
    int ShowMessageBox(const MessageBoxRequest& request) override {
        shown.push_back(request.text);
        keysDuring.push_back(AreTestKeysEnabled());
        // Answers from the front of the list, and Cancel once the list runs out.
        const int answer = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<std::string> shown;
    std::vector<bool> keysDuring;

private:
    IPrompter* m_previous;
};

// Without a device, StartTrace changes neither the mode nor the observers. With a device, each
// start and stop sends 0x2026 followed by the status text 0x2029.
TEST_F(ReadingsTest, StartingAndStoppingTellTheObservers) {
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    Model().StartTrace();
    EXPECT_TRUE(observer.seen.empty()) << "nothing happens without a device";
    EXPECT_EQ(Model().m_nTraceMode, 0);

    apptest::FakeEncoder encoder;
    Model().TakeEncoderDevice(&encoder);
    Model().StartContinuousTrace();
    EXPECT_EQ(Model().m_nTraceMode, 2);
    Model().StopTrace();
    EXPECT_EQ(Model().m_nTraceMode, 0);
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"start 2", "stop"}));
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x2026 on=1", "0x2029 Trace: ON", "0x2026 on=0",
                                                       "0x2029 Trace: OFF"}));
}

// The encoder fails both starts. The error dialog comes first, and Retry makes the second attempt,
// whose failure is only shown in a message box. The test keys are off during both prompts and back
// on afterwards.
TEST_F(ReadingsTest, AnEncoderThatDoesNotStartIsReportedAndRetriedOnce) {
    apptest::FakeEncoder encoder;
    Model().TakeEncoderDevice(&encoder);
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    BeepCounter beeps;
    EnableTestKeys(true);
    {
        // The error dialog asks first; Retry tries once more, and that failure is
        // only told.
        std::string asked;
        bool keysWhileAsking = true;
        tovtest::WhenModal([&](QWidget* dialog) {
            asked = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
            keysWhileAsking = AreTestKeysEnabled();
            tovtest::ClickButton(dialog, COstrandErrorDialog::IDC_RETRY);
        });
        KeyWatchingPrompter prompts;
        prompts.answers = {IDOK};
        encoder.startResults = {false, false};
        Model().StartTrace();
        EXPECT_EQ(asked, "Ostrand encoder was not detected.");
        EXPECT_FALSE(keysWhileAsking) << "test keys off while asking";
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0], "Ostrand encoder was not detected. Check device power and connections.");
        EXPECT_EQ(prompts.keysDuring, (std::vector<bool>{false}));
    }
    EXPECT_TRUE(AreTestKeysEnabled()) << "and back on afterwards";
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"start 1", "start 1"}));
    // The failure is marked by the beep counted as MB_OK.
    EXPECT_EQ(beeps.beeps, std::vector<unsigned>{MB_OK});
    // What runs is what is announced and shown: nothing.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x2026 on=0", "0x2029 Trace: OFF"}));
    EXPECT_EQ(Model().m_nTraceMode, 0);

    {
        // Cancel in the dialog makes no second attempt and shows no message box, so the encoder is
        // called three times in all.
        tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDCANCEL); });
        KeyWatchingPrompter prompts;   // Cancel: no second attempt
        encoder.startResults = {false};
        Model().StartTrace();
        EXPECT_TRUE(prompts.shown.empty());
    }
    EXPECT_EQ(encoder.calls.size(), 3u);
    EXPECT_EQ(Model().m_nTraceMode, 0) << "Cancel leaves the trace off";
    // Turns the test-key switch off so that it does not stay on after this test.
    EnableTestKeys(false);
}

}  // namespace
