// The live object's encoder properties: what the encoder, its information record
// and its protocol report, each read under the encoder lock with the encoder of
// the handle.
#include "encoder_server/live/ZRTLiveMembers.h"
#include "encoder_server/core/ZRTTexts.h"

using namespace zrtlive;

namespace {

// A getter over the encoder of the handle: `value(encoder)` written through `out`.
template <class T, class V>
HRESULT EncoderGet(CZRTLive& live, LONG liEncoderHND, T* out, V value) {
    // A null out pointer is refused before the encoder lock is taken, so it is reported as an
    // invalid pointer even when the handle names no encoder.
    if (out == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // The value is computed and stored while OnEncoder holds the encoder lock. Answer casts it to
    // T, so each getter below only has to produce something convertible to its out type: a bool,
    // LONG, DATE or float.
    return OnEncoder(live, liEncoderHND, [&](CZRTEncoder& e) { return Answer(out, value(e)); });
}

// A value of the information record, or `missing` while the record has none.
template <class Getter>
LONG InfoValue(const CZRTEncoder& e, Getter getter, LONG missing) {
    // The getter fills `value` only when it returns true. On false the fallback is returned even
    // if the getter wrote to `value`.
    LONG value = missing;
    return (e.GetInfo().*getter)(value) ? value : missing;
}

}  // namespace

HRESULT CZRTLive::get_ConnectionType(LONG liEncoderHND, LONG* pliConnectionType) {
    return EncoderGet(*this, liEncoderHND, pliConnectionType, [](CZRTEncoder& e) { return e.GetConnectionType(); });
}

HRESULT CZRTLive::get_EncoderChannelCount(LONG liEncoderHND, LONG* pliChannelCount) {
    // Channel count and model type fall back to 0 without an information record, while protocol
    // type and encoder ID fall back to -1.
    return EncoderGet(*this, liEncoderHND, pliChannelCount,
                      [](CZRTEncoder& e) { return InfoValue(e, &CZRTEncoderInfo::GetPhysicalChannelCount, 0); });
}

HRESULT CZRTLive::get_EncoderModelType(LONG liEncoderHND, LONG* pliModelType) {
    return EncoderGet(*this, liEncoderHND, pliModelType,
                      [](CZRTEncoder& e) { return InfoValue(e, &CZRTEncoderInfo::GetModelType, 0); });
}

// Only the two models that differ by their firmware alone may be told apart by the
// client, and only between each other.
HRESULT CZRTLive::put_EncoderModelType(LONG liEncoderHND, LONG liModelType) {
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) -> HRESULT {
        LONG reported = 0;
        // The present model must be known before it may be switched; without one the put fails as
        // data not available.
        if (!e.GetInfo().GetModelType(reported))
            return Fail(ZRTAPI_E_DATA_NOT_AVAILABLE);
        const auto switchable = [](LONG model) { return model == ZRTAPI_ET_OSTRANDPLUS || model == ZRTAPI_ET_OSTRAND2; };
        // Both the reported and the requested model must be one of the two. For example, reported
        // OSTRANDPLUS and requested OSTRAND2 passes, and so does asking for the model already
        // reported; any third model on either side fails as not supported.
        if (!switchable(reported) || !switchable(liModelType))
            return Fail(ZRTAPI_E_NOT_SUPPORTED);
        e.SetModel(liModelType);
        return S_OK;
    });
}

HRESULT CZRTLive::get_FirmwareVersion(LONG liEncoderHND, LONG* plibmFirmwareVersion) {
    return EncoderGet(*this, liEncoderHND, plibmFirmwareVersion, [](CZRTEncoder& e) { return e.GetFirmwareRevision(); });
}

HRESULT CZRTLive::get_HardwareVersion(LONG liEncoderHND, LONG* plibmHardwareVersion) {
    return EncoderGet(*this, liEncoderHND, plibmHardwareVersion, [](CZRTEncoder& e) { return e.GetHardwareRevision(); });
}

HRESULT CZRTLive::get_ProtocolType(LONG liEncoderHND, LONG* pliProtocolType) {
    return EncoderGet(*this, liEncoderHND, pliProtocolType,
                      [](CZRTEncoder& e) { return InfoValue(e, &CZRTEncoderInfo::GetProtocolType, -1); });
}

HRESULT CZRTLive::get_SensorStatus(LONG liEncoderHND, LONG* plibmSensorStatus) {
    return EncoderGet(*this, liEncoderHND, plibmSensorStatus, [](CZRTEncoder& e) { return e.GetSensorStatus(); });
}

HRESULT CZRTLive::get_EncoderID(LONG liEncoderHND, LONG* pliEncoderID) {
    return EncoderGet(*this, liEncoderHND, pliEncoderID,
                      [](CZRTEncoder& e) { return InfoValue(e, &CZRTEncoderInfo::GetEncoderID, -1); });
}

HRESULT CZRTLive::get_EncoderTime(LONG liEncoderHND, DATE* pdtTime) {
    return EncoderGet(*this, liEncoderHND, pdtTime, [](CZRTEncoder& e) { return e.GetEncoderTime(); });
}

HRESULT CZRTLive::get_EncoderTimeAdjustment(LONG liEncoderHND, DATE* pdtAdjustment) {
    return EncoderGet(*this, liEncoderHND, pdtAdjustment, [](CZRTEncoder& e) { return e.GetEncoderTimeAdjustment(); });
}

HRESULT CZRTLive::get_SwitchState(LONG liEncoderHND, LONG* pliState) {
    // The output flag becomes exactly 1 or 0.
    return EncoderGet(*this, liEncoderHND, pliState, [](CZRTEncoder& e) { return e.GetUserSwitchOutput() ? 1 : 0; });
}

HRESULT CZRTLive::put_SwitchState(LONG liEncoderHND, LONG liState) {
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) {
        // Only the low byte counts: 0x100 switches the output off, while 0x01 or 0xFF switch it
        // on.
        e.SetUserSwitchOutput((liState & 0xFF) != 0);
        return S_OK;
    });
}

// Always E_NOTIMPL with error information, whatever the handle or pointer, even a null one.
HRESULT CZRTLive::get_BatteryTimeLeft(LONG /*liEncoderHND*/, FLOAT* /*pfTimeLeft*/) { return Fail(E_NOTIMPL); }

HRESULT CZRTLive::get_EventInputState(LONG liEncoderHND, LONG* pliState) {
    return EncoderGet(*this, liEncoderHND, pliState, [](CZRTEncoder& e) { return e.GetEventInputState(); });
}

HRESULT CZRTLive::get_TickRate(LONG liEncoderHND, FLOAT* pfTickRate) {
    return EncoderGet(*this, liEncoderHND, pfTickRate, [](CZRTEncoder& e) {
        // An encoder that has no protocol object yet reports a tick rate of 0.
        const CZRTProtocol3* protocol = e.GetProtocol();
        return protocol != nullptr ? protocol->GetBaseRate() : 0.0f;
    });
}

HRESULT CZRTLive::get_ProtocolName(LONG liEncoderHND, BSTR* pbstrProtocolName) {
    // This getter writes through CopyText rather than Answer, so it checks its pointer itself,
    // again before the lock.
    if (pbstrProtocolName == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) {
        // A missing protocol type reaches ZRTProtocolName as -1. The out pointer is written only
        // when the copy succeeds.
        return CopyText(ZRTProtocolName(InfoValue(e, &CZRTEncoderInfo::GetProtocolType, -1)), pbstrProtocolName);
    });
}
