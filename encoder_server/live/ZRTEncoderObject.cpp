/*
 * Wraps one encoder for COM clients much as the channel wrapper does. The difference is that the
 * encoder is found by its address and instance number among all encoders, under the core's encoder
 * lock, rather than by a saved handle. Each member tests its out pointer, then runs its body
 * through With, which hands it the encoder's current handle. Property members are made by macros,
 * and a few members answer E_NOTIMPL without reaching the encoder. ZRTObjectResult routes a
 * failure code through ZRTReportCode only when the code lies in one range.
 */
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/live/ZRTObjectMembers.h"
#include "platform/com/Bstr.h"

#include <cstdint>
#include <new>

// Successes, and failures outside the closed range 0x800400DB to 0x8004010B, are returned
// unchanged; only codes inside the range go to ZRTReportCode with the class and interface.
HRESULT ZRTObjectResult(const CLSID& clsid, const IID& iid, HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    if (SUCCEEDED(hr) || code < 0x800400DBu || code > 0x8004010Bu)
        return hr;
    return ZRTReportCode(clsid, iid, hr);
}

// Only the instance number is copied; the handle is looked up on each call because it can change.
COMZRTEncoder::COMZRTEncoder(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder)
    : m_pCore(std::move(core)), m_pEncoder(encoder), m_uliInstance(encoder->m_uliInstance) {}

COMZRTEncoder* COMZRTEncoder::Bind(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder) {
    // Running out of memory gives a null pointer, not an exception.
    return new (std::nothrow) COMZRTEncoder(std::move(core), encoder);
}

template <class F>
HRESULT COMZRTEncoder::With(F body) {
    return Attempt(m_pCore->m_csEncoders, [&]() -> std::optional<HRESULT> {
        // Address and instance number together guard against a new encoder built at a freed
        // encoder's address.
        if (CZRTLive* live = m_pCore->GetLive()) {
            // The encoder may have moved to another handle (AssignEncoderHND): look
            // for the instance, not for a slot.
            for (CZRTEncoder* encoder : live->GetEncoders())
                if (encoder == m_pEncoder && encoder->m_uliInstance == m_uliInstance)
                    return body(*live, *encoder, encoder->m_liHND);
        }
        // With no live object or no matching encoder, the body is not run.
        return std::nullopt;
    });
}

#define ZRT_OBJECT COMZRTEncoder

ZRT_AS_LIVE(get_BatteryLevelPct, FLOAT, get_BatteryLevelPct)
ZRT_AS_LIVE(get_ConnectionName, BSTR, get_ConnectionName)
ZRT_AS_LIVE_ENUM(get_ConnectionType, ZRTAPI_CONNECTION_TYPES, get_ConnectionType)
ZRT_AS_LIVE(get_PhysicalChannelCount, LONG, get_EncoderChannelCount)
ZRT_AS_LIVE(get_ModelName, BSTR, get_EncoderModelName)
ZRT_AS_LIVE_ENUM(get_ModelType, ZRTAPI_ENCODER_MODEL_TYPES, get_EncoderModelType)
ZRT_PUT_AS_LIVE(put_ModelType, ZRTAPI_ENCODER_MODEL_TYPES, put_EncoderModelType)
ZRT_AS_LIVE(get_FirmwareVersion, LONG, get_FirmwareVersion)
ZRT_AS_LIVE(get_HardwareVersion, LONG, get_HardwareVersion)
ZRT_AS_LIVE_ENUM(get_ProtocolType, ZRTAPI_PROTOCOL_TYPES, get_ProtocolType)
ZRT_AS_LIVE(get_ProtocolName, BSTR, get_ProtocolName)
ZRT_AS_LIVE_ENUM(get_State, ZRTAPI_ENCODER_STATES, get_EncoderState)
ZRT_AS_LIVE(get_ID, LONG, get_EncoderID)
ZRT_PUT_AS_LIVE(put_FirstChannelHND, LONG, put_FirstChannelHND)
ZRT_AS_LIVE(get_SerialNumber, BSTR, get_SerialNumber)
ZRT_AS_LIVE(get_SensorStatus, LONG, get_SensorStatus)
ZRT_AS_LIVE(get_ZRUSB_SN, BSTR, get_ZRUSB_SN)
ZRT_AS_LIVE(get_ZRUSB_FirmwareVersion, LONG, get_ZRUSB_FirmwareVersion)
ZRT_AS_LIVE(get_Time, DATE, get_EncoderTime)
ZRT_AS_LIVE(get_TimeAdjustment, DATE, get_EncoderTimeAdjustment)
ZRT_AS_LIVE_ENUM(get_PlaybackMode, ZRTAPI_PLAYBACK_MODES, get_PlaybackMode)
ZRT_PUT_AS_LIVE(put_PlaybackMode, ZRTAPI_PLAYBACK_MODES, put_PlaybackMode)
ZRT_AS_LIVE(get_PlaybackStart, LONG, get_PlaybackStart)
ZRT_PUT_AS_LIVE(put_PlaybackStart, LONG, put_PlaybackStart)
ZRT_AS_LIVE(get_PlaybackEnd, LONG, get_PlaybackEnd)
ZRT_PUT_AS_LIVE(put_PlaybackEnd, LONG, put_PlaybackEnd)
ZRT_AS_LIVE(get_PlaybackPosition, LONG, get_PlaybackPosition)
ZRT_PUT_AS_LIVE(put_PlaybackPosition, LONG, put_PlaybackPosition)
ZRT_AS_LIVE(get_PlaybackSpeed, FLOAT, get_PlaybackSpeed)
ZRT_PUT_AS_LIVE(put_PlaybackSpeed, FLOAT, put_PlaybackSpeed)
ZRT_AS_LIVE(get_SwitchState, LONG, get_SwitchState)
ZRT_PUT_AS_LIVE(put_SwitchState, LONG, put_SwitchState)
ZRT_AS_LIVE(get_BatteryLevelVolt, FLOAT, get_BatteryLevelVolt)
ZRT_AS_LIVE(get_EventInputState, LONG, get_EventInputState)
ZRT_AS_LIVE(get_TickRate, FLOAT, get_TickRate)

#undef ZRT_AS_LIVE
#undef ZRT_AS_LIVE_ENUM
#undef ZRT_PUT_AS_LIVE
#undef ZRT_OBJECT

HRESULT COMZRTEncoder::get_FirstChannelHND(LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // This answers the requested start of the encoder's channel handles as stored on the encoder.
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        *pliChannelHND = e.GetRequestedChannelHNDStart();
        return S_OK;
    });
}

HRESULT COMZRTEncoder::get_BatteryTimeLeft(FLOAT* pfTimeLeft) {
    if (pfTimeLeft == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // The pointer is tested, but no value is computed: the call ends in E_NOTIMPL and leaves the
    // output untouched.
    return ZRTNotImplemented();
}

HRESULT COMZRTEncoder::get_StreamQuality(FLOAT* pfQuality) {
    if (pfQuality == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        *pfQuality = e.GetStreamQuality();
        return S_OK;
    });
}

HRESULT COMZRTEncoder::get_HND(LONG* pliEncoderHND) {
    if (pliEncoderHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // h is the encoder's handle at the moment With found it, so an encoder that has moved answers
    // its new handle.
    return With([&](CZRTLive&, CZRTEncoder&, LONG h) {
        *pliEncoderHND = h;
        return S_OK;
    });
}

HRESULT COMZRTEncoder::put_HND(LONG liEncoderHND) {
    return With([&](CZRTLive& l, CZRTEncoder& e, LONG) {
        // AssignEncoderHND takes the encoder by serial number as a BSTR. The serial is copied into
        // one that is freed after the call, whatever the call returns; a failed allocation gives
        // E_UNEXPECTED.
        const std::u16string serial = e.GetSerialNumber();
        BSTR text = SysAllocStringLen(reinterpret_cast<LPCOLESTR>(serial.c_str()), static_cast<UINT>(serial.size()));
        if (text == nullptr)
            return E_UNEXPECTED;
        const HRESULT hr = l.AssignEncoderHND(text, liEncoderHND);
        SysFreeString(text);
        return hr;
    });
}

HRESULT COMZRTEncoder::CloseConnection() {
    // Declared before With runs, it is destroyed only after With has released the lock.
    const CZRTLive::CEventsAfterLocks events;   // With holds the encoder lock
    return With([&](CZRTLive& l, CZRTEncoder&, LONG h) { return l.CloseConnection(h); });
}

HRESULT COMZRTEncoder::AddChannel(ZRTAPI_CHANNELS ePhysicalChannelIndex, LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive& l, CZRTEncoder&, LONG h) { return l.AddChannel(h, ePhysicalChannelIndex, pliChannelHND); });
}

HRESULT COMZRTEncoder::StartRecord(BSTR bstrFilename, ZRTAPI_RECORDING_MODES eRecordingMode) {
    // Only raw recording exists; the other modes record nothing.
    if (eRecordingMode != ZRTAPI_RECM_RAW)
        return ZRTNotImplemented();
    // The mode is tested before With, so a mode other than raw answers E_NOTIMPL even for an
    // encoder that is gone.
    return With([&](CZRTLive& l, CZRTEncoder&, LONG h) { return l.StartRecord(h, bstrFilename); });
}

// Always E_NOTIMPL, with the thread's error object cleared by ZRTNotImplemented.
HRESULT COMZRTEncoder::StopRecord() { return ZRTNotImplemented(); }

HRESULT COMZRTEncoder::get_TicksAhead(FLOAT* pfTicksAhead) {
    if (pfTicksAhead == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // The field is read straight from the encoder while the encoder lock is held.
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        *pfTicksAhead = e.m_fTicksAhead;
        return S_OK;
    });
}

HRESULT COMZRTEncoder::get_TimeoutPeriod(LONG* pliMilliseconds) {
    if (pliMilliseconds == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        *pliMilliseconds = e.GetTimeoutPeriod();
        return S_OK;
    });
}

HRESULT COMZRTEncoder::put_TimeoutPeriod(LONG liMilliseconds) {
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        e.SetTimeoutPeriod(liMilliseconds);
        return S_OK;
    });
}

HRESULT COMZRTEncoder::get_EventOutputState(LONG* pliState) {
    if (pliState == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        *pliState = e.GetEventOutputState();
        return S_OK;
    });
}

HRESULT COMZRTEncoder::put_EventOutputState(LONG liState) {
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        // Any nonzero state turns the output on, so 2 and -1 both act as 1.
        e.SetEventOutputState(liState != 0);
        return S_OK;
    });
}

HRESULT COMZRTEncoder::SendSyncPulse() {
    return With([&](CZRTLive&, CZRTEncoder& e, LONG) {
        // The pulse is sent while the encoder lock is held.
        e.SendSyncPulse();
        return S_OK;
    });
}
