// Impedance check. An impedance-checking sensor lets the encoder inject a test
// signal while the electrodes sit on the skin; the channel's raw samples then
// carry a known waveform: a start marker (a dip), six 32 Hz segments (a reference,
// four measurements through the electrode pairs, the reference again) and an end
// marker. From the segments' phasors the server derives the impedances of the
// three electrode pairs and of the three single electrodes.
//
// CZRTImpCheck averages a channel's raw samples down to 256 values per second and
// feeds them to its CImpedanceCalc, the state machine that finds the signal:
//  0 collect 256 values for the baseline;
//  1 look for a quiet stretch;
//  2 look for the start marker after it;
//  3 collect the signal and analyse it, then back to 1 (continuous check);
//  4, 5 triggered check: one measurement from the trigger on, then
//  6 done until restarted.
// The block is fixed (512 values) and every step reads only values it holds;
// nothing allocates. A channel below 256 samples per second cannot carry the
// 32 Hz signal, and gives no results.
//
// Runs on the worker thread inside the channel's sample delivery; the results are
// read under the channel lock.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "encoder_server/core/ZRTTimers.h"
#include "platform/com/Unknown.h"

#include <complex>

class CImpedanceCalc {
public:
    // Result order of the calc.
    enum { PAIR_PLUS_REF, PAIR_MINUS_REF, PAIR_PLUS_MINUS, ELECTRODE_PLUS, ELECTRODE_MINUS, ELECTRODE_REF };
    static constexpr LONG kBlockSize = 512;
    static constexpr LONG kPhasorLength = 48;
    static constexpr float kBlockRate = 256.0f;   // values per second; the only rate it takes

    CImpedanceCalc();
    virtual ~CImpedanceCalc() = default;

    // Bit 0 set: total impedance (magnitudes); clear: resistive part only.
    void SetFlags(DWORD flags) { m_dwFlags = flags; }
    DWORD GetFlags() const { return m_dwFlags; }
    LONG GetState() const { return m_liState; }
    bool ResultsReady() const { return m_bResultsReady; }
    void ClearResultsReady() { m_bResultsReady = false; }
    float GetResult(int index) const { return m_afResults[index]; }

    void ResetCalc();
    void TriggerCalc();
    void AddValues(const float* values, LONG count);

private:
    enum class Marker { None, Start, Other };

    void Act();
    // Looks from the search position for the first value whose next one deviates
    // from the baseline by more than 500; the values before it are dropped. A start
    // marker when the mean of the four values from it lies more than 500 below.
    Marker FindStartMarker();
    void AnalyseBlock();
    void Drop(LONG count);
    void WantUntil(LONG total) { m_liValuesWanted = total > m_liValuesInBlock ? total - m_liValuesInBlock : 0; }

    DWORD m_dwFlags = 0;
    bool m_bResultsReady = false;
    float m_afResults[6] = {};
    const float m_fK = 27.183407f;   // reference impedance
    LONG m_liState = 0;
    float m_fBaseline = 0;
    float m_afValues[kBlockSize] = {};
    float m_afDeviations[kBlockSize] = {};   // cumulative absolute deviations
    std::complex<float> m_aPhasor[kPhasorLength];
    LONG m_liValuesWanted = 0;
    LONG m_liValuesInBlock = 0;
    LONG m_liSearchPosition = 0;
    LONG m_liSavedPosition = 0;
};

class CZRTImpCheck : public CZRTBase {
public:
    CZRTImpCheck();

    std::string& Dump(std::string& text) const override;

    // The channel's sample rate, from its Init.
    void SetRate(float rate) { m_fRate = rate; }
    void StartCheck();
    void TriggerCheck();
    void StopCheck();
    // Follows the channel's sensor state: 3 (check in progress) starts a check
    // unless a trigger has just started one, 4 triggers one, any other stops it.
    void SetSensorState(LONG state);
    // 0 resistive part, 1 total impedance; the calc restarts. Other values are
    // ignored.
    void SetCalculationType(LONG type);
    LONG GetCalculationType() const { return m_liCalculationType; }
    bool IsInProgress() const { return m_bInProgress; }
    // By ZRTAPI_IMPCHECK_RESULTS; -1 for any other index.
    float GetResult(LONG index) const;
    // Seconds since the last result set.
    double GetResultAge() const { return m_ResultWatch.GetElapsed(); }
    // Seconds since StartCheck, frozen by StopCheck.
    double GetProgressTime() const { return m_ProgressWatch.GetElapsed(); }
    // One raw sample of a present sensor; true when a new result set was produced.
    bool AddImpSample(float sample);

private:
    CImpedanceCalc m_Calc;
    CZRTStopWatch m_ResultWatch;
    CZRTStopWatch m_ProgressWatch;
    bool m_bInProgress = false;
    bool m_bTriggered = false;
    LONG m_liCalculationType = 0;
    LONG m_liDecimationCount = 0;
    float m_fAccumulator = 0;
    float m_fRate = 0;
    float m_afResults[6] = {};
};
