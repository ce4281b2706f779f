#include "encoder_server/engine/ZRTImpCheck.h"

#include "encoder_server/core/ZRTLiveCtrl.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kQuarterTurn = kPi / 4;   // one value of the 32 Hz signal at 256 values per second

// Values wanted, as 256 values per second times the signal's durations.
constexpr LONG kBaselineValues = 256;
constexpr LONG kSignalValues = 410;     // 1.6 s
constexpr LONG kAnalysedValues = 282;   // 1.1 s
constexpr LONG kTriggeredValues = 461;  // 1.8 s

// Segment starts in parts of the span between the two reference segments.
constexpr std::int64_t kSpan = 1626894;
constexpr std::int64_t kSegment[6] = {0, 299986, 599972, 899958, 1199940, kSpan};

float Phase(std::complex<float> p) {
    const float phi = std::atan2(p.imag(), p.real());
    return phi < 0 ? phi + 2 * kPi : phi;
}

// A value too small to tell from noise reads 0, one beyond the range 1000.
float Clamp(float value) {
    if (std::fabs(value) < 0.05f)
        return 0;
    return std::fabs(value) > 199.9f ? 1000.0f : value;
}

}  // namespace

// ---- The calc -----------------------------------------------------------------------

CImpedanceCalc::CImpedanceCalc() {
    // A 32 Hz phasor over the last 40 of 48 values: the first 8 let the signal settle.
    for (LONG i = 0; i < kPhasorLength; ++i) {
        const float x = kQuarterTurn * static_cast<float>(i);
        m_aPhasor[i] = i < 8 ? std::complex<float>() : std::complex<float>(std::sin(x), -std::cos(x));
    }
    ResetCalc();
}

void CImpedanceCalc::ResetCalc() {
    m_liState = 0;
    m_liValuesWanted = kBaselineValues;
    m_liValuesInBlock = 0;
}

void CImpedanceCalc::TriggerCalc() {
    if (m_liState == 4) {
        m_liState = 5;
        m_liSavedPosition = m_liValuesInBlock;
    } else {
        m_liState = 4;
        m_liValuesInBlock = 0;
        m_liValuesWanted = kTriggeredValues;
    }
}

void CImpedanceCalc::AddValues(const float* values, LONG count) {
    for (LONG n = 0; n < count; ++n) {
        if (m_liState == 6 || m_liValuesWanted <= 0 || m_liValuesInBlock >= kBlockSize)
            return;
        const float value = values[n];
        m_afValues[m_liValuesInBlock++] = value;
        if (m_liState != 0)
            m_fBaseline = 0.992f * m_fBaseline + 0.008f * value;
        if (--m_liValuesWanted > 0)
            continue;
        // A step may hand over to the next at once (the baseline is followed by
        // the search for a quiet stretch in the same values); every path wants
        // more values within a few steps. Should one not, the calc starts over
        // rather than stall.
        for (int steps = 0; m_liValuesWanted == 0 && m_liState != 6; ++steps) {
            if (steps == 8) {
                ResetCalc();
                break;
            }
            Act();
        }
    }
}

void CImpedanceCalc::Drop(LONG count) {
    if (count >= m_liValuesInBlock) {
        m_liValuesInBlock = 0;
        return;
    }
    if (count <= 0)
        return;
    m_liValuesInBlock -= count;
    std::memmove(m_afValues, m_afValues + count, static_cast<std::size_t>(m_liValuesInBlock) * sizeof(float));
}

CImpedanceCalc::Marker CImpedanceCalc::FindStartMarker() {
    // The four values from the deviation must be in the block; a marker at its very
    // end is found once the block has moved on.
    const LONG last = std::min<LONG>(255, m_liValuesInBlock - 4);
    for (LONG p = std::max<LONG>(m_liSearchPosition, 0); p < last; ++p) {
        if (std::fabs(m_afValues[p + 1] - m_fBaseline) <= 500)
            continue;
        float mean = 0;
        for (LONG i = p; i < p + 4; ++i)
            mean += m_afValues[i] - m_fBaseline;
        mean /= 4;
        Drop(p);
        return mean < -500 ? Marker::Start : Marker::Other;
    }
    return Marker::None;
}

void CImpedanceCalc::Act() {
    switch (m_liState) {
    case 0: {
        float sum = 0;
        for (LONG i = 0; i < m_liValuesInBlock; ++i)
            sum += m_afValues[i];
        m_fBaseline = m_liValuesInBlock > 0 ? sum / static_cast<float>(m_liValuesInBlock) : 0;
        m_liState = 1;
        break;
    }
    case 1: {
        float c = 0;
        for (LONG i = 0; i < m_liValuesInBlock; ++i)
            m_afDeviations[i] = c += std::fabs(m_afValues[i] - m_fBaseline);
        for (LONG p = 0; p < 192 && p + 64 < m_liValuesInBlock; p += 13) {
            if (m_afDeviations[p + 64] - m_afDeviations[p] < 64 * 50) {
                m_liSearchPosition = p + 13;
                m_liState = 2;
                return;
            }
        }
        Drop(128);
        m_liValuesWanted = 128;
        break;
    }
    case 2:
        switch (FindStartMarker()) {
        case Marker::Start:
            m_liState = 3;
            WantUntil(kSignalValues);
            break;
        case Marker::Other:
            m_liState = 1;
            WantUntil(kBaselineValues);
            break;
        case Marker::None:
            Drop(128);
            m_liValuesWanted = 128;
            break;
        }
        break;
    case 3:
        AnalyseBlock();
        Drop(kAnalysedValues);
        m_liSearchPosition = 0;
        WantUntil(kBaselineValues);
        m_liState = 1;
        break;
    case 4:
    case 5: {
        float mean = 0, variance = 0;
        for (LONG i = 10; i < 20; ++i)
            mean += m_afValues[i];
        mean /= 10;
        for (LONG i = 10; i < 20; ++i)
            variance += (m_afValues[i] - mean) * (m_afValues[i] - mean);
        variance /= 9;
        m_fBaseline = mean;
        m_liSearchPosition = 0;
        if (variance > 100 || FindStartMarker() != Marker::Start) {
            m_liValuesInBlock = 0;
            m_liValuesWanted = 0;
            m_liState = 6;
            break;
        }
        AnalyseBlock();
        if (m_liState == 5) {
            Drop(m_liSavedPosition);
            m_liState = 4;
            WantUntil(kTriggeredValues);
        } else {
            m_liValuesInBlock = 0;
            m_liValuesWanted = 0;
            m_liState = 6;
        }
        break;
    }
    default:
        break;
    }
}

void CImpedanceCalc::AnalyseBlock() {
    const float* v = m_afValues;
    const LONG n = m_liValuesInBlock;
    const float b = m_fBaseline;

    // The end marker: a dip of more than 1000 from value 300 on.
    LONG end = 300;
    while (end < n && !(b - v[end] > 1000))
        ++end;
    const LONG a = end - 2;
    if (end >= n || n < end + 4 || a + kPhasorLength > n)
        return;

    LONG offset[6];
    std::complex<float> p[6];
    float phi[6];
    for (int k = 0; k < 6; ++k) {
        offset[k] = static_cast<LONG>(a * kSegment[k] / kSpan);
        std::complex<float> sum;
        for (LONG i = 0; i < kPhasorLength; ++i)
            sum += v[offset[k] + i] * m_aPhasor[i];
        p[k] = k == 0 || k == 5 ? -sum : sum;   // the reference segments are inverted
        phi[k] = Phase(p[k]);
    }
    const float reference = std::abs(p[0]);
    if (!(reference > 0))
        return;
    const float span = (phi[5] - phi[0]) / kQuarterTurn + static_cast<float>(a);
    const float ratio = std::abs(p[5]) / reference;
    if (ratio < 0.95f || ratio > 1.05f)
        return;

    std::complex<float> z[5];
    for (int k = 1; k <= 4; ++k) {
        const float r = std::abs(p[k]) / reference;
        const float start = span * static_cast<float>(kSegment[k]) / static_cast<float>(kSpan);
        const float theta = ((phi[k] - phi[0]) + (static_cast<float>(offset[k]) - start) * kQuarterTurn) * 1.04f;
        const std::complex<float> ratioV = std::polar(r, -theta);
        z[k] = m_fK * ratioV / (1.0f - ratioV);
    }

    float pair[3];
    for (int j = 0; j < 3; ++j) {
        const std::complex<float> d = z[j + 1] - z[4];
        float value = (m_dwFlags & 1) != 0 ? std::abs(d) : d.real();
        if (std::fabs(value) < 0.05f)
            value = 0;
        // An impedance that is not finite (a measured ratio of 1) is out of range too.
        if (!(std::fabs(value) <= 199.9f) || !(std::abs(z[j + 1]) <= 5000.0f))
            value = 1000.0f;
        pair[j] = value;
    }
    const float A = pair[0], B = pair[1], C = pair[2];
    m_afResults[PAIR_PLUS_REF] = A;
    m_afResults[PAIR_MINUS_REF] = B;
    m_afResults[PAIR_PLUS_MINUS] = C;
    m_afResults[ELECTRODE_PLUS] = Clamp((C + A - B) / 2);
    m_afResults[ELECTRODE_MINUS] = Clamp((C + B - A) / 2);
    m_afResults[ELECTRODE_REF] = Clamp((A + B - C) / 2);
    m_bResultsReady = true;
}

// ---- The channel's check ------------------------------------------------------------

CZRTImpCheck::CZRTImpCheck() : CZRTBase("CZRTImpCheck") {}

std::string& CZRTImpCheck::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_bInProgress, "T_BOOL", "m_bInProgress", m_bInProgress ? "1" : "0");
    DumpMember(text, &m_bTriggered, "T_BOOL", "m_bTriggered", m_bTriggered ? "1" : "0");
    DumpMember(text, &m_liCalculationType, "T_LONG", "m_liCalculationType", std::to_string(m_liCalculationType));
    DumpMember(text, &m_fRate, "T_FLOAT", "m_fRate", std::to_string(m_fRate));
    DumpMember(text, nullptr, "T_LONG", "m_Calc.m_liState", std::to_string(m_Calc.GetState()));
    DumpEnd(text);
    return text;
}

void CZRTImpCheck::StartCheck() {
    m_bInProgress = true;
    m_Calc.ResetCalc();
    m_ProgressWatch.Start();
    m_Calc.ClearResultsReady();
}

void CZRTImpCheck::TriggerCheck() {
    m_bInProgress = true;
    m_Calc.TriggerCalc();
    m_bTriggered = true;
}

void CZRTImpCheck::StopCheck() {
    m_ProgressWatch.Stop();
    m_bInProgress = false;
}

void CZRTImpCheck::SetSensorState(LONG state) {
    switch (state) {
    case ZRTAPI_SENS_ST_IC_IN_PROGRESS:
        if (m_bTriggered)
            m_bTriggered = false;   // the triggered measurement goes on
        else
            StartCheck();
        break;
    case ZRTAPI_SENS_ST_IC_TRIGGER:
        TriggerCheck();
        break;
    default:
        StopCheck();
        break;
    }
}

void CZRTImpCheck::SetCalculationType(LONG type) {
    if (type != ZRTAPI_IMPCHECK_TYPE_RESISTIVE && type != ZRTAPI_IMPCHECK_TYPE_TOTAL)
        return;
    m_liCalculationType = type;
    m_Calc.SetFlags(type == ZRTAPI_IMPCHECK_TYPE_TOTAL ? m_Calc.GetFlags() | 1u : m_Calc.GetFlags() & ~1u);
    m_Calc.ResetCalc();
}

float CZRTImpCheck::GetResult(LONG index) const {
    return index >= 0 && index < ZRTAPI_IMPCHECK_MAX_RESULT ? m_afResults[index] : -1.0f;
}

bool CZRTImpCheck::AddImpSample(float sample) {
    // Below 256 samples per second there is no whole sample per value.
    if (!m_bInProgress || m_fRate < CImpedanceCalc::kBlockRate)
        return false;
    const float divisor = m_fRate / CImpedanceCalc::kBlockRate;
    ++m_liDecimationCount;
    m_fAccumulator += sample;
    if (static_cast<float>(m_liDecimationCount) >= divisor) {
        // The mean of the samples summed: at rates that are no multiple of 256 a
        // value sums one sample more than the rate's share.
        const float value = m_fAccumulator / static_cast<float>(m_liDecimationCount);
        m_liDecimationCount = 0;
        m_fAccumulator = 0;
        m_Calc.AddValues(&value, 1);
    }
    if (!m_Calc.ResultsReady())
        return false;
    m_Calc.ClearResultsReady();
    const int order[6] = {CImpedanceCalc::ELECTRODE_PLUS, CImpedanceCalc::ELECTRODE_MINUS,
                          CImpedanceCalc::ELECTRODE_REF,  CImpedanceCalc::PAIR_PLUS_REF,
                          CImpedanceCalc::PAIR_MINUS_REF, CImpedanceCalc::PAIR_PLUS_MINUS};
    for (int i = 0; i < 6; ++i)
        m_afResults[i] = m_Calc.GetResult(order[i]);
    m_ResultWatch.Start();
    return true;
}
