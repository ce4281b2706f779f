// The live object's channel properties: the channel's scaling, notification,
// event insertion, sensor and impedance-check values, each under the channel lock
// with the channel of the handle (the channel's encoder handle also under the
// encoder lock, taken first).
#include "encoder_server/live/ZRTLiveMembers.h"

using namespace zrtlive;

namespace {

// A getter over the channel of the handle: `value(channel)` written through `out`.
template <class T, class V>
HRESULT ChannelGet(CZRTLive& live, LONG liChannelHND, T* out, V value) {
    // The output pointer is checked before OnChannel, so a null pointer is reported even when the
    // handle is also bad.
    if (out == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return OnChannel(live, liChannelHND, [&](CZRTChannel& c) { return Answer(out, value(c)); });
}

// A put over the channel of the handle.
template <class F>
HRESULT ChannelPut(CZRTLive& live, LONG liChannelHND, F put) {
    // The setter always answers S_OK once OnChannel has found the channel; failures come only from
    // the handle lookup.
    return OnChannel(live, liChannelHND, [&](CZRTChannel& c) {
        put(c);
        return S_OK;
    });
}

}  // namespace

HRESULT CZRTLive::get_AutoZero(LONG liChannelHND, FLOAT* pfAutoZero) {
    return ChannelGet(*this, liChannelHND, pfAutoZero, [](CZRTChannel& c) { return c.GetAutoZero(); });
}

HRESULT CZRTLive::put_AutoZero(LONG liChannelHND, FLOAT fAutoZero) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) { c.SetAutoZero(fAutoZero); });
}

HRESULT CZRTLive::get_ChannelEncoderHND(LONG liChannelHND, LONG* pliEncoderHND) {
    if (pliEncoderHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return Guarded([&]() -> HRESULT {
        // Encoder lock before channel lock, matching the other methods that take both.
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        // An unknown channel handle fails here; a channel that no encoder lists still succeeds,
        // with -1.
        if (GetChannel(liChannelHND) == nullptr)
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        *pliEncoderHND = -1;
        for (const auto& encoder : m_pEncoders) {
            if (!encoder)
                continue;
            // Each encoder's own stateful channel cursor is walked; if several encoders list the
            // handle, the last one wins.
            for (LONG h = encoder->GetFirstChannelHND(); h != -1; h = encoder->GetNextChannelHND())
                if (h == liChannelHND)
                    *pliEncoderHND = encoder->m_liHND;
        }
        return S_OK;
    });
}

HRESULT CZRTLive::get_ChannelPhysicalIndex(LONG liChannelHND, LONG* pliPhysicalIndex) {
    return ChannelGet(*this, liChannelHND, pliPhysicalIndex, [](CZRTChannel& c) { return c.GetPhysicalIndex(); });
}

HRESULT CZRTLive::get_Notification(LONG liChannelHND, LONG* pliNotification) {
    return ChannelGet(*this, liChannelHND, pliNotification, [](CZRTChannel& c) { return c.m_liNotification; });
}

HRESULT CZRTLive::put_Notification(LONG liChannelHND, LONG liNotification) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) { c.SetNotification(liNotification); });
}

HRESULT CZRTLive::get_SensorConnected(LONG liChannelHND, LONG* pliConnected) {
    return ChannelGet(*this, liChannelHND, pliConnected, [](CZRTChannel& c) { return c.GetSensor().IsConnected() ? 1 : 0; });
}

HRESULT CZRTLive::get_EventInsertionMask(LONG liChannelHND, LONG* plibmMask) {
    return ChannelGet(*this, liChannelHND, plibmMask, [](CZRTChannel& c) { return c.GetData().m_liEventInsertionMask; });
}

HRESULT CZRTLive::put_EventInsertionMask(LONG liChannelHND, LONG libmMask) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) { c.GetData().m_liEventInsertionMask = libmMask; });
}

HRESULT CZRTLive::get_SensorState(LONG liChannelHND, LONG* pliSensorState) {
    return ChannelGet(*this, liChannelHND, pliSensorState, [](CZRTChannel& c) { return c.GetSensor().GetState(); });
}

HRESULT CZRTLive::get_ForceSensor(LONG liChannelHND, LONG* pliForce) {
    return ChannelGet(*this, liChannelHND, pliForce, [](CZRTChannel& c) { return c.m_bForced ? 1 : 0; });
}

HRESULT CZRTLive::put_ForceSensor(LONG liChannelHND, LONG liForce) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) {
        // Only the low byte counts: 1 forces the sensor, while 256 masks to 0 and clears it.
        c.m_bForced = (liForce & 0xFF) != 0;
        // Changing the forced flag can change the channel's go state, so it is recomputed straight
        // away.
        c.UpdateAllGo();
    });
}

HRESULT CZRTLive::get_ChannelOffset(LONG liChannelHND, FLOAT* pfOffset) {
    return ChannelGet(*this, liChannelHND, pfOffset, [](CZRTChannel& c) { return c.GetUserOffset(); });
}

HRESULT CZRTLive::put_ChannelOffset(LONG liChannelHND, FLOAT fOffset) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) { c.SetUserOffset(fOffset); });
}

HRESULT CZRTLive::get_ImpCheckAge(LONG liChannelHND, FLOAT* pfAge) {
    return ChannelGet(*this, liChannelHND, pfAge, [](CZRTChannel& c) { return c.GetImpCheck().GetResultAge(); });
}

HRESULT CZRTLive::get_ImpCheckResults(LONG liChannelHND, LONG liResultIndex, FLOAT* pfResult) {
    if (pfResult == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return OnChannel(*this, liChannelHND, [&](CZRTChannel& c) -> HRESULT {
        // The index is checked inside the channel callback, so a bad handle is reported before a
        // bad index; valid indices run from 0 to ZRTAPI_IMPCHECK_MAX_RESULT - 1.
        if (liResultIndex < 0 || liResultIndex >= ZRTAPI_IMPCHECK_MAX_RESULT)
            return Fail(ZRTAPI_E_INDEX_OUT_OF_RANGE);
        *pfResult = c.GetImpCheck().GetResult(liResultIndex);
        return S_OK;
    });
}

HRESULT CZRTLive::get_ChannelScale(LONG liChannelHND, FLOAT* pfScale) {
    return ChannelGet(*this, liChannelHND, pfScale, [](CZRTChannel& c) { return c.GetUserScale(); });
}

HRESULT CZRTLive::put_ChannelScale(LONG liChannelHND, FLOAT fScale) {
    return ChannelPut(*this, liChannelHND, [&](CZRTChannel& c) { c.SetUserScale(fScale); });
}
