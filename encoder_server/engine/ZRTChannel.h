// CZRTChannel: one opened channel on a physical input of an encoder. Every raw
// value the packet decoder produces for the input arrives in AddSample, is
// converted to the channel's unit (encoder and input gain, sensor, unit, the
// client's scale and offset, auto-zero, sample-delay filter) and stored in the
// channel's CZRTDataRuns, from which the client reads. The channel also feeds its
// impedance check and reports sensor-state changes, overflows, impedance results
// and the arrival of enough samples to the live object (CZRTLiveIntimate).
//
// Scaling, with E the encoder gain, P the input gain, G the sensor gain, u the
// unit factor and U the reciprocal of the client's scale:
//     value = x / (E P G u U) - offset, offset = (Z + input offset) / (E P G u U)
//             + sensor offset / (U u) + unit offset / U (+ the client's offset
//             while auto-zero is off)
// where Z is the sensor's zero offset. Raw counts (unit 9) and encoder volts (10)
// have no offset; raw counts pass through unchanged, whatever E is.
//
// Runs on the worker thread with the live object's encoder and channel locks
// held; the interface members call the rest under the channel lock.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "encoder_server/engine/ZRTDataRuns.h"
#include "encoder_server/core/ZRTEncoderIntimate.h"
#include "encoder_server/engine/ZRTImpCheck.h"
#include "encoder_server/core/ZRTInstanceSerial.h"
#include "encoder_server/core/ZRTLiveIntimate.h"
#include "encoder_server/engine/ZRTSampleDelayAdj.h"
#include "encoder_server/engine/ZRTSensor.h"

#include <memory>

// Keeps what the encoder notes around each parse for the age of its samples: the
// protocol's packet count before and after, and the fudge factor of the
// computation (the server setting, 0.999 by default). Nothing reads an age yet.
class CZRTSampleAgeEngine : public CZRTBase {
public:
    CZRTSampleAgeEngine() : CZRTBase("CZRTSampleAgeEngine") {}

    void SetFudgeFactor(double factor) { m_lfFudgeFactor = factor; }
    double GetFudgeFactor() const { return m_lfFudgeFactor; }
    void NotePacketCountBefore(DWORD count) { m_dwPacketsBefore = count; }
    void UpdatePacketCountAfter(DWORD count) { m_dwPacketsAfter = count; }
    DWORD GetPacketCountBefore() const { return m_dwPacketsBefore; }
    DWORD GetPacketCountAfter() const { return m_dwPacketsAfter; }
    // Packets the last parse produced (the counter may wrap).
    DWORD GetPacketsParsed() const { return m_dwPacketsAfter - m_dwPacketsBefore; }

private:
    double m_lfFudgeFactor = 0.999;
    DWORD m_dwPacketsBefore = 0;
    DWORD m_dwPacketsAfter = 0;
};

class CZRTChannel : public CZRTBase {
public:
    CZRTChannel();

    std::string& Dump(std::string& text) const override;
    // False when the rate is not positive or the store cannot be allocated.
    virtual bool Init(float rate, LONG physicalIndex, CZRTEncoderIntimate* encoder, CZRTLiveIntimate* live);

    // False when the sample was not stored or an unread one was overwritten.
    bool AddSample(float raw);

    void SetPhysicalChannelGain(double gain);
    void SetPhysicalChannelOffset(double offset);
    void SetZeroOffset(double value, LONG slot);
    // Answers the previous ID.
    LONG SetSensorID(LONG id);
    void SetSensorState(LONG state);
    void SetSensorUnconnected();
    void StartImpedanceCheck();
    void AppendGap(LONG length) { m_lpData->AppendGap(length); }
    void InsertEvent(LONG eventType, LONG value) { m_lpData->InsertEvent(eventType, value); }
    LONG FreeSpace() const { return m_lpData->FreeSpace(); }

    bool ReadSamples(float* buffer, LONG* count) { return m_lpData->ReadSamples(buffer, count); }
    LONG SamplesAvailable() const { return m_lpData->SamplesAvailable(); }
    // These throw CZRTAPI_Exception for a unit or sensor type the tables refuse.
    void SetUnitType(LONG unit);
    void SetSensorType(LONG sensorType);
    void SetAutoZero(double seconds);
    void SetUserOffset(double offset);
    // 0 is refused with ZRTAPI_E_INVALID_PROPERTY_VALUE.
    void SetUserScale(double scale);
    void SetActive(LONG active);
    // Stores the requested-active flag (lowest bit) without re-evaluating whether
    // the channel runs; the next start, stop or ForceSensor put does that.
    void SetRequestedActive(LONG active) { m_bActive = (active & 1) != 0; }
    void RestartData();
    void UpdateAllGo();
    void CheckNotification();
    // A report each `count` samples (0: none); the count starts again.
    void SetNotification(LONG count) {
        m_liNotification = count;
        m_liSampleCount = 0;
    }

    CZRTDataRuns& GetData() { return *m_lpData; }
    CZRTSensor& GetSensor() { return m_Sensor; }
    CZRTImpCheck& GetImpCheck() { return m_ImpCheck; }
    CZRTSampleDelayAdj<float, 8>& GetSampleDelayAdj() { return m_SampleDelayAdj; }
    LONG GetUnitType() const { return m_liUnitType; }
    LONG GetPhysicalIndex() const { return m_liPhysicalIndex; }
    double GetUserScale() const { return 1.0 / m_lfUserScale; }
    double GetUserOffset() const { return m_lfUserOffset; }
    double GetAutoZero() const { return m_lfAutoZero; }
    bool IsActive() const { return m_bActive; }
    bool IsAllGo() const { return m_bAllGo; }
    float GetNominalSampleRate() const { return m_fNominalSampleRate; }
    LONG GetTicksPerSample() const { return m_liTicksPerSample; }
    const CZRTEncoderIntimate* GetParentEncoder() const { return m_lpParentEncoder; }

    bool m_bForced = false;
    LONG m_liChannelHND = -1;
    // Tells this channel apart from any other made in the process (ZRTInstanceSerial.h).
    const std::uint64_t m_uliInstance = ZRTNextInstanceSerial();
    LONG m_liNotification = 0;

private:
    float ScaleSample(float raw);
    float ApplyAutoZero(float value);
    void UpdateScaling();
    double EncoderGain() const { return m_lpParentEncoder != nullptr ? m_lpParentEncoder->GetEncoderGain() : 0.0; }

    CZRTImpCheck m_ImpCheck;
    CZRTSensor m_Sensor;
    double m_lfChannelScale = 1;
    double m_lfChannelOffset = 0;
    double m_lfPhysicalChannelGain = 1;
    double m_lfPhysicalChannelOffset = 0;
    double m_lfUnitScale = 1;
    double m_lfUnitOffset = 0;
    double m_lfUserScale = 1;
    double m_lfUserOffset = 0;
    LONG m_liPhysicalIndex = -1;
    LONG m_liUnitType = ZRTAPI_UT_ENCVOLT;
    float m_fNominalSampleRate = 0;
    bool m_bAllGo = false;
    bool m_bActive = true;
    bool m_bOverflowSent = false;
    double m_lfLPFalpha = 0.001;
    double m_lfAutoZero = 0;
    LONG m_liSampleCount = 0;
    LONG m_liTicksPerSample = 0;
    CZRTLiveIntimate* m_lpZRTLiveIntimate = nullptr;
    CZRTEncoderIntimate* m_lpParentEncoder = nullptr;
    std::unique_ptr<CZRTDataRuns> m_lpData;
    CZRTSampleDelayAdj<float, 8> m_SampleDelayAdj;
};
