// Measuring: starting and stopping the encoder, turning each reading into points of
// the probe or continuous trace, finding the hold of a probe trace, and storing the
// finished trace. Runs on every measurement tick (45 or 50 ms), so a reading costs
// an append and a few comparisons; observers hear only of stored traces, and the
// item list view draws each reading itself.
#include "anatomy/TestKeys.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "platform/base/Clock.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <climits>
#include <cmath>
#include <new>

namespace {

// Truncated toward zero, saturating at the int range.
int SaturatedInt(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

}  // namespace

// --- starting and stopping ------------------------------------------------------------

void CSessionModel::StartMeasuringMode(int mode) {
    if (!m_pEncoderDevice)
        return;
    bool started = m_pEncoderDevice->StartMeasuring(mode);
    if (!started) {
        MessageBeep(MB_OK);
        std::string result;
        {
            CTestKeysOff keysOff;
            result =
                RunOstrandErrorDialog(EncoderNotDetectedText(*m_pEncoderDevice, "Ostrand encoder was not detected."));
        }
        if (result == "Retry") {
            started = m_pEncoderDevice->StartMeasuring(mode);
            if (!started) {
                CTestKeysOff keysOff;
                AfxMessageBox(EncoderNotDetectedText(*m_pEncoderDevice, kEncoderStillNotDetected),
                              MB_OK | MB_ICONERROR);
            }
        }
    }
    // The trace mode, what is announced and what the status bar shows, is what
    // runs: nothing while the user is asked, after Cancel or after a second failure.
    SetTraceMode(started ? mode : 0);
}

void CSessionModel::StartTrace() { StartMeasuringMode(1); }

void CSessionModel::StartContinuousTrace() { StartMeasuringMode(2); }

void CSessionModel::StopTrace() {
    if (m_pEncoderDevice)
        m_pEncoderDevice->StopMeasuring();
    SetTraceMode(0);
}

void CSessionModel::SetTraceMode(int mode) {
    m_nTraceMode = mode;
    Send<CAutoTraceCmd>(nullptr, mode != 0 ? 1 : 0);
    Send<CTraceStatusCmd>(nullptr, mode != 0 ? "Trace: ON" : "Trace: OFF");
}

// --- readings -------------------------------------------------------------------------

void CSessionModel::AddReading(const TraceReading& reading) {
    int v = reading.value / 10;
    if (!m_bUseVollCal)
        v = SaturatedInt(static_cast<float>(v) * m_fSensitivity);
    int time = reading.time;

    switch (reading.code) {
    case RC_CONTINUOUS: {
        const long long sweepEnd = static_cast<long long>(m_nTraceTimeActive) * 100;
        if (time > 0 && time < sweepEnd) {
            m_ContinuousTrace.AddPoint(QPoint(time, v));
            if (v > m_ContinuousTrace.m_Peak)
                m_ContinuousTrace.m_Peak = v;
        } else {
            if (time > 0) {
                // The sweep is full: the trace starts afresh with this reading as
                // its time 0, and the device goes on from there.
                time = 0;
                if (m_pEncoderDevice)
                    m_pEncoderDevice->SetRunningTime(0);
            }
            m_ContinuousTrace.m_Peak = m_ContinuousTrace.m_Hold = m_ContinuousTrace.m_Drop = 0;
            m_ContinuousTrace.ClearTrace();
            m_ContinuousTrace.AddPoint(QPoint(0, v));
            if (v > m_ContinuousTrace.m_Peak)
                m_ContinuousTrace.m_Peak = v;
        }
        m_nLastValue = v;
        break;
    }
    case RC_TRACE_START:
        m_bProbeContact = 1;
        [[fallthrough]];
    case RC_TRACE_NEW:
        if (!StartProbeTrace(v))
            return;
        m_nLastValue = v;
        break;
    case RC_TRACE_POINT:
        if (!m_bTraceInProgress)
            return;
        m_bProbeContact = 1;
        m_pProbeTrace->AddPoint(QPoint(time, v));
        if (!m_bProbeLocked)
            DetectHold(v, time);
        m_nLastValue = v;
        break;
    case RC_TRACE_END:
        m_bProbeContact = 0;
        if (!m_bTraceInProgress)
            return;
        EndProbeTrace(v, time, reading.cut);
        m_nLastValue = 0;
        break;
    default:
        m_nLastValue = v;
        break;
    }
    if (m_pItemListView)
        m_pItemListView->DrawReading(v, time, reading.code);
}

bool CSessionModel::RefuseDuringProbeContact() {
    if (!m_bProbeContact)
        return false;
    // The beep alone is lost without sound, and the user would not know why the
    // command did nothing.
    MessageBeep(0xFFFFFFFF);
    CTestKeysOff keysOff;
    AfxMessageBox(kLiftTheProbeText, MB_OK | MB_ICONINFORMATION);
    return true;
}

bool CSessionModel::StartProbeTrace(int v) {
    m_bModified = 1;
    m_pProbeTrace.reset();
    m_bTraceInProgress = false;
    m_bProbeLocked = false;
    std::unique_ptr<CMeasurementTrace> trace(new (std::nothrow) CMeasurementTrace);
    if (!trace)
        return false;
    trace->m_dwCreationTick = GetClock().GetTickCount();
    trace->m_SessionID = m_TestSession.m_SessionID;
    trace->m_ItemID = trace->m_PointID = trace->m_PotencyID = trace->m_DosageID = trace->m_FilterID = 0;
    trace->m_GridX = m_nTraceTimeActive;
    trace->m_GridY = GetMaxVerticalScale();
    trace->m_nPeakTime = trace->m_nBandValue = trace->m_nBandStart = 0;
    trace->m_Hold = trace->m_Peak = trace->m_Drop = 0;
    trace->AddPoint(QPoint(0, v));
    trace->m_fSensitivity = m_bUseVollCal ? 1.0f : m_fSensitivity;
    trace->m_ItemString.clear();
    trace->m_PointString.clear();
    m_pProbeTrace = std::move(trace);
    m_bTraceInProgress = true;
    return true;
}

void CSessionModel::EndProbeTrace(int v, int time, bool cut) {
    CMeasurementTrace& probe = *m_pProbeTrace;
    m_bTraceInProgress = false;
    if (!m_bProbeLocked)
        DetectHold(v, time);
    // Cut short before it held (Trace pressed, the encoder lost), the trace is no
    // reading: it is kept, disabled, and a full reading of its item and point wins
    // over it when the session is tidied.
    if (cut && !m_bProbeLocked)
        probe.m_bEnabled = 0;
    m_pTestItemSource->AddManualItem();
    probe.m_ItemString.clear();
    probe.m_PointString.clear();
    if (m_nTestMode & 2) {
        probe.m_ItemID = m_pTestItemSource->GetTestItemId();
        probe.m_ItemString = m_pTestItemSource->GetTestCaption();
    }
    long pointId = 0;
    std::string pointName;
    if ((m_nTestMode & 1) && m_bPointTesting && m_pTestPointSource->GetCurrentPoint(pointId, pointName)) {
        probe.m_PointID = pointId;
        probe.m_PointString = pointName;
    }
    // The copy is stored; the probe trace stays until the next one starts. Adding
    // a trace is not undoable, so the command runs without the history.
    std::unique_ptr<CMeasurementTrace> copy;
    try {
        copy = std::make_unique<CMeasurementTrace>(probe);
    } catch (const std::bad_alloc&) {
        return;   // nothing is stored
    }
    CAddTraceCmd add(*this, std::move(copy), true);
    add.Execute();
}

int CSessionModel::DetectHold(int value, int time) {
    if (!m_pProbeTrace || m_bProbeLocked)
        return 0;
    CMeasurementTrace& trace = *m_pProbeTrace;
    if (value > trace.m_Peak)
        trace.m_Peak = value;
    if (trace.m_Peak == value) {   // a new or repeated peak: the hold starts over
        trace.m_nPeakTime = time;
        trace.m_nBandStart = 0;
    }
    // The band around the previous reading: HoldDecay in units of 0.05 %.
    const double x = m_nHoldDecay * 0.0005;
    const double upper = std::min(std::trunc(m_nLastValue * (1 + x)), 30000.0);
    const double lower = std::max(std::trunc(m_nLastValue * (1 - x)), 0.0);
    if (value < lower || value > upper) {
        trace.m_nBandStart = 0;
        return 0;
    }
    if (trace.m_nBandStart == 0) {
        trace.m_nBandStart = time;
        trace.m_nBandValue = value;
    }
    if (static_cast<long long>(time) < static_cast<long long>(trace.m_nBandStart) + m_nHoldDuration * 10LL)
        return 0;
    trace.m_Hold = value;
    m_bProbeLocked = true;
    const long long sincePeak = static_cast<long long>(time) - trace.m_nPeakTime;
    if (sincePeak != 0)   // the fall from the peak per second
        trace.m_Drop = static_cast<long>((static_cast<long long>(trace.m_Peak) - value) * 100 / sincePeak);
    if (m_bEnableHoldBeep)
        MessageBeep(0xFFFFFFFF);
    return 1;
}
