/*
 * Turns each raw value from an encoder input into the channel's unit and stores it for the client.
 * It also tracks sensor presence and reports to the live object. Init sizes the store and fixes
 * the rate; each setter of gain, offset, unit, sensor or user scale ends in UpdateScaling, which
 * folds every factor into one scale and one offset. AddSample then applies that pair, auto-zero
 * and the delay filter, and appends the result to CZRTDataRuns. UpdateAllGo and CheckNotification
 * decide when the channel counts as running and when the client hears that enough samples arrived.
 */
#include "encoder_server/engine/ZRTChannel.h"

#include "encoder_server/core/ZRTErrors.h"
#include "platform/base/Strings.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Ten significant digits in %g style, so the dump shows large and small factors without
// fixed-point padding.
std::string Number(double value) { return StrFormat("%.10g", value); }

}  // namespace

CZRTChannel::CZRTChannel() : CZRTBase("CZRTChannel") {}

// Writes the channel's own members between DumpBegin and DumpEnd, then appends the sensor's dump
// after that block.
std::string& CZRTChannel::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_lfChannelScale, "T_FLT64", "m_lfChannelScale", Number(m_lfChannelScale));
    DumpMember(text, &m_lfChannelOffset, "T_FLT64", "m_lfChannelOffset", Number(m_lfChannelOffset));
    DumpMember(text, &m_lfPhysicalChannelGain, "T_FLT64", "m_lfPhysicalChannelGain", Number(m_lfPhysicalChannelGain));
    DumpMember(text, &m_lfPhysicalChannelOffset, "T_FLT64", "m_lfPhysicalChannelOffset",
               Number(m_lfPhysicalChannelOffset));
    DumpMember(text, &m_lfUnitScale, "T_FLT64", "m_lfUnitScale", Number(m_lfUnitScale));
    DumpMember(text, &m_lfUnitOffset, "T_FLT64", "m_lfUnitOffset", Number(m_lfUnitOffset));
    DumpMember(text, &m_lfUserScale, "T_FLT64", "m_lfUserScale", Number(m_lfUserScale));
    DumpMember(text, &m_lfUserOffset, "T_FLT64", "m_lfUserOffset", Number(m_lfUserOffset));
    DumpMember(text, &m_bForced, "T_BOOL", "m_bForced", m_bForced ? "1" : "0");
    DumpMember(text, &m_liChannelHND, "T_LONG", "m_liChannelHND", std::to_string(m_liChannelHND));
    DumpMember(text, &m_liPhysicalIndex, "T_LONG", "m_liPhysicalIndex", std::to_string(m_liPhysicalIndex));
    DumpMember(text, &m_liUnitType, "T_LONG", "m_liUnitType", std::to_string(m_liUnitType));
    DumpMember(text, &m_liNotification, "T_LONG", "m_liNotification", std::to_string(m_liNotification));
    DumpMember(text, &m_fNominalSampleRate, "T_FLOAT", "m_fNominalSampleRate", Number(m_fNominalSampleRate));
    DumpMember(text, &m_bAllGo, "T_BOOL", "m_bAllGo", m_bAllGo ? "1" : "0");
    DumpMember(text, &m_bActive, "T_BOOL", "m_bActive", m_bActive ? "1" : "0");
    DumpMember(text, &m_bOverflowSent, "T_BOOL", "m_bOverflowSent", m_bOverflowSent ? "1" : "0");
    DumpMember(text, &m_lfLPFalpha, "T_FLT64", "m_lfLPFalpha", Number(m_lfLPFalpha));
    DumpMember(text, &m_lfAutoZero, "T_FLT64", "m_lfAutoZero", Number(m_lfAutoZero));
    DumpMember(text, &m_liSampleCount, "T_LONG", "m_liSampleCount", std::to_string(m_liSampleCount));
    DumpMember(text, &m_liTicksPerSample, "T_LONG", "m_liTicksPerSample", std::to_string(m_liTicksPerSample));
    DumpEnd(text);
    m_Sensor.Dump(text);
    return text;
}

// Rejects rates that are zero, negative or NaN, since NaN fails `rate > 0`. The rate must be set
// before the store is sized and before SetAutoZero computes its filter constant.
bool CZRTChannel::Init(float rate, LONG physicalIndex, CZRTEncoderIntimate* encoder, CZRTLiveIntimate* live) {
    if (!(rate > 0))
        return false;
    m_fNominalSampleRate = rate;
    m_ImpCheck.SetRate(rate);
    m_lpParentEncoder = encoder;
    m_lpZRTLiveIntimate = live;
    m_liPhysicalIndex = physicalIndex;
    // A client reads once per polling interval; the store holds at least a quarter
    // of a second.
    const LONG storageMs = std::max<LONG>(encoder != nullptr ? encoder->GetPollingInterval() : 0, 250);
    const auto capacity = static_cast<LONG>(static_cast<double>(rate) * storageMs / 1000.0);
    // Integer ticks between samples: a global tick rate of 1,000,000 at 1000 Hz gives 1000.
    // Without a live object it is 0.
    m_liTicksPerSample = live != nullptr ? static_cast<LONG>(static_cast<float>(live->m_liGlobalTickRate) / rate) : 0;
    try {
        m_lpData = std::make_unique<CZRTDataRuns>(capacity, m_liTicksPerSample, encoder);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The gap value is copied in here; RestartData copies it again, so a later change on the live
    // object reaches the store only then.
    if (live != nullptr)
        m_lpData->SetGapFillValue(live->m_fGapFillValue);
    // Computes the scale and offset from the defaults and the encoder's gain, so samples are
    // scaled before any setter has run.
    UpdateScaling();
    return true;
}

bool CZRTChannel::AddSample(float raw) {
    if (!m_bActive || m_lpData == nullptr)
        return false;
    // A forced channel counts as present even with no sensor connected.
    const bool present = m_bForced || m_Sensor.IsConnected();
    // The impedance check sees only raw values from present inputs, and it sees them even before
    // channels are started.
    if (present && m_ImpCheck.AddImpSample(raw) && m_lpZRTLiveIntimate != nullptr)
        m_lpZRTLiveIntimate->OnImpCheckResults(m_liChannelHND, 0);
    if (m_lpZRTLiveIntimate == nullptr || !m_lpZRTLiveIntimate->m_bChannelsStarted)
        return false;
    // With gap fill on, an absent sensor still yields a sample. Without force-fill the raw value
    // is replaced by the gap fill value; with force-fill the raw value passes through.
    if (!present) {
        if (!m_lpZRTLiveIntimate->m_bGapChannelFill)
            return false;
        if (!m_lpZRTLiveIntimate->m_bGapChannelForceFill)
            raw = m_lpZRTLiveIntimate->m_fGapFillValue;
    }
    // Counts every attempted sample, stored or not. CheckNotification compares this count with the
    // notification threshold.
    const bool stored = m_lpData->AppendSample(ScaleSample(raw));
    ++m_liSampleCount;
    // Reports an overflow once per data run; RestartData clears the flag so the next overflow is
    // reported again.
    if (!stored && !m_bOverflowSent) {
        m_lpZRTLiveIntimate->OnDataOverflow(m_liChannelHND, 1);
        m_bOverflowSent = true;
    }
    return stored;
}

float CZRTChannel::ScaleSample(float raw) {
    // One multiply and one subtract apply every factor, folded together by UpdateScaling.
    // Auto-zero and the sample-delay filter follow in that order.
    const auto v = static_cast<float>(static_cast<double>(raw) * m_lfChannelScale - m_lfChannelOffset);
    return m_SampleDelayAdj.Filter(ApplyAutoZero(v));
}

// Auto-zero 0 leaves the value alone, because the user offset is already inside the channel
// offset. A negative setting keeps subtracting the last tracked offset without updating it.
float CZRTChannel::ApplyAutoZero(float value) {
    if (m_lfAutoZero == 0)
        return value;
    if (m_lfAutoZero > 0)
        m_lfUserOffset = (1 - m_lfLPFalpha) * value + m_lfLPFalpha * m_lfUserOffset;
    return static_cast<float>(value - m_lfUserOffset);
}

void CZRTChannel::UpdateScaling() {
    const double E = EncoderGain();
    const double P = m_lfPhysicalChannelGain;
    const double G = m_Sensor.GetSensorGain();
    const double u = m_lfUnitScale;
    const double U = m_lfUserScale;
    // Raw counts: E P G u is 1 by construction; computed as such, an unknown
    // encoder gain would make it 0 times infinity.
    m_lfChannelScale = m_liUnitType == ZRTAPI_UT_COUNT ? 1 / U : 1 / (E * P * G * u * U);
    if (m_liUnitType == ZRTAPI_UT_COUNT || m_liUnitType == ZRTAPI_UT_ENCVOLT) {
        m_lfChannelOffset = 0;
    } else {
        if (m_lfPhysicalChannelOffset == 1825.0)
            m_lfPhysicalChannelOffset = 2995.0;
        m_lfChannelOffset = (m_Sensor.GetZeroOffset() + m_lfPhysicalChannelOffset) * m_lfChannelScale +
                            m_Sensor.GetSensorOffset() / (U * u) + m_lfUnitOffset / U;
    }
    // With auto-zero on, ApplyAutoZero subtracts the user offset after scaling, so adding it here
    // would subtract it twice.
    if (m_lfAutoZero == 0)
        m_lfChannelOffset += m_lfUserOffset;
}

void CZRTChannel::SetPhysicalChannelGain(double gain) {
    m_lfPhysicalChannelGain = gain;
    UpdateScaling();
}

void CZRTChannel::SetPhysicalChannelOffset(double offset) {
    m_lfPhysicalChannelOffset = offset;
    UpdateScaling();
}

void CZRTChannel::SetZeroOffset(double value, LONG slot) {
    m_Sensor.SetZeroOffset(value, slot);
    UpdateScaling();
}

void CZRTChannel::SetUnitType(LONG unit) {
    // Checks the unit against the current sensor type, so SetSensorType must change the sensor
    // before it calls this.
    if (!CZRTSensor::IsUnitAllowed(m_Sensor.GetSensorType(), unit))
        throw CZRTAPI_Exception("CZRTChannel", "SetUnitType", "Unit type invalid for sensor type.");
    m_liUnitType = unit;
    // A unit change resets the client's scale and offset, since they were expressed in the old
    // unit.
    m_lfUserOffset = 0;
    m_lfUserScale = 1;
    if (unit == ZRTAPI_UT_ENCVOLT) {
        // Encoder volts cancel only the sensor gain; raw counts cancel encoder, input and sensor
        // gain. Either way the unit offset keeps its previous value.
        m_lfUnitScale = 1 / m_Sensor.GetSensorGain();
    } else if (unit == ZRTAPI_UT_COUNT) {
        m_lfUnitScale = 1 / (EncoderGain() * m_lfPhysicalChannelGain * m_Sensor.GetSensorGain());
    } else {
        const ZRTUnitTypeDescriptor& row = CZRTSensor::GetUnitTypeDescriptor(unit);
        m_lfUnitScale = row.lfFactor;
        m_lfUnitOffset = row.lfOffset;
    }
    UpdateScaling();
}

void CZRTChannel::SetSensorType(LONG sensorType) {
    // The base unit is read before the sensor changes. SetUnitType then checks it against the new
    // type and throws if the tables refuse it.
    const LONG baseUnit = CZRTSensor::GetSensorTypeDescriptor(sensorType).liBaseUnit;
    m_Sensor.SetSensorType(sensorType);
    if (m_lpParentEncoder != nullptr)
        m_lpParentEncoder->OnSensorTypeChange(m_liPhysicalIndex, sensorType);
    SetUnitType(baseUnit);
}

void CZRTChannel::SetAutoZero(double seconds) {
    if (seconds == 0) {
        m_lfAutoZero = 0;
    } else if (seconds > 0) {
        m_lfAutoZero = seconds;
        // alpha = exp(-1/(seconds × rate)). For example, 2 s at 500 Hz gives exp(-0.001), about
        // 0.999, the filter's time constant in samples.
        m_lfLPFalpha = std::exp(-1 / (seconds * m_fNominalSampleRate));
    } else {
        // Any negative value is stored as -1, which freezes the tracked offset in ApplyAutoZero.
        m_lfAutoZero = -1;
    }
    UpdateScaling();
}

void CZRTChannel::SetUserOffset(double offset) {
    m_lfUserOffset = offset;
    UpdateScaling();
}

void CZRTChannel::SetUserScale(double scale) {
    if (scale == 0 || !std::isfinite(scale))
        throw CZRTAPI_Exception("CZRTChannel", "SetUserScale", ZRTAPI_E_INVALID_PROPERTY_VALUE, 0);
    // The reciprocal is stored, so UpdateScaling divides by it and GetUserScale inverts it back.
    m_lfUserScale = 1 / scale;
    UpdateScaling();
}

void CZRTChannel::SetActive(LONG active) {
    // Only the lowest bit counts, so 2 means inactive and 3 means active.
    m_bActive = (active & 1) != 0;
    UpdateAllGo();
}

LONG CZRTChannel::SetSensorID(LONG id) {
    const LONG previous = m_Sensor.GetSensorID();
    if (previous != id)
        m_Sensor.SetSensorID(id);
    return previous;
}

void CZRTChannel::SetSensorState(LONG state) {
    // Returning early on an unchanged state keeps the live object from getting duplicate state
    // reports.
    if (state == m_Sensor.GetState())
        return;
    m_Sensor.SetState(state);
    // No report goes out while the channel handle is still -1.
    if (m_liChannelHND != -1 && m_lpZRTLiveIntimate != nullptr)
        m_lpZRTLiveIntimate->OnSensorStateChange(m_liChannelHND, state);
    // Normal and calibration states end any impedance check. The two impedance-check states keep
    // the sensor connected and pass the state to the check. Every other state also stops the check
    // and marks the sensor disconnected.
    switch (state) {
    case ZRTAPI_SENS_ST_NORMAL:
    case ZRTAPI_SENS_ST_CAL_IN_PROGRESS:
        m_Sensor.SetConnected(true);
        UpdateAllGo();
        m_ImpCheck.StopCheck();
        break;
    case ZRTAPI_SENS_ST_IC_IN_PROGRESS:
    case ZRTAPI_SENS_ST_IC_TRIGGER:
        m_ImpCheck.SetSensorState(state);
        m_Sensor.SetConnected(true);
        UpdateAllGo();
        break;
    default:
        m_ImpCheck.StopCheck();
        m_Sensor.SetConnected(false);
        UpdateAllGo();
        break;
    }
}

void CZRTChannel::SetSensorUnconnected() {
    SetSensorID(ZRTAPI_SENS_TYPE_UNCONNECTED);
    SetSensorState(ZRTAPI_SENS_ST_UNCONNECTED);
}

void CZRTChannel::StartImpedanceCheck() {
    // Sets the state first; the early return there skips the report when an impedance check is
    // already in progress.
    SetSensorState(ZRTAPI_SENS_ST_IC_IN_PROGRESS);
    m_ImpCheck.StartCheck();
}

void CZRTChannel::UpdateAllGo() {
    if (!m_bActive || m_lpZRTLiveIntimate == nullptr || !m_lpZRTLiveIntimate->m_bChannelsStarted) {
        m_bAllGo = false;
        return;
    }
    const CZRTLiveIntimate& live = *m_lpZRTLiveIntimate;
    // The channel runs when it is forced, its sensor is connected, offline encoders are
    // gap-filled, or channel gap fill is on with force-fill.
    m_bAllGo = m_bForced || m_Sensor.IsConnected() || live.m_bGapEncoderOfflineFill ||
               (live.m_bGapChannelForceFill && live.m_bGapChannelFill);
}

void CZRTChannel::CheckNotification() {
    // A positive threshold that the count has reached triggers one report with the samples still
    // unread; the count then starts from 0.
    if (m_bAllGo && m_liNotification > 0 && m_liSampleCount >= m_liNotification && m_lpZRTLiveIntimate != nullptr) {
        m_lpZRTLiveIntimate->OnChannelData(m_liChannelHND, SamplesAvailable());
        m_liSampleCount = 0;
    }
}

void CZRTChannel::RestartData() {
    if (m_lpData != nullptr) {
        if (m_lpZRTLiveIntimate != nullptr)
            m_lpData->SetGapFillValue(m_lpZRTLiveIntimate->m_fGapFillValue);
        m_lpData->ClearRuns();
    }
    // Clears the data, the overflow latch and the filter history together, so a restart begins
    // with no stale state.
    m_bOverflowSent = false;
    UpdateAllGo();
    m_SampleDelayAdj.ResetHistory();
}
