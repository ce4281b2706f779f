/*
 * Wraps one live channel for COM clients. Each object keeps the shared core, the channel's
 * address, its instance number and its handle, all taken when it is bound. Every member reaches
 * the channel through With. With takes the core's channel lock, looks the handle up again in the
 * live object, and runs the member's body only if that slot still holds this same instance. An old
 * object therefore never touches a newer channel. Property members are made by macros; the rest
 * read or write the channel's data or pass the handle to the live object.
 */
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/live/ZRTObjectMembers.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <new>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// The instance number and handle are copied now, while the channel surely exists; With later
// checks the live slot against these copies.
COMZRTChannel::COMZRTChannel(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel)
    : m_pCore(std::move(core)), m_pChannel(channel), m_uliInstance(channel->m_uliInstance),
      m_liHND(channel->m_liChannelHND) {}

COMZRTChannel* COMZRTChannel::Bind(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel) {
    // Running out of memory gives a null pointer rather than an exception, so the caller must test
    // the result.
    return new (std::nothrow) COMZRTChannel(std::move(core), channel);
}

template <class F>
HRESULT COMZRTChannel::With(F body) {
    // The channel lock is a recursive mutex, so a member that already holds it, as Drop does, can
    // still enter With.
    return Attempt(m_pCore->m_csChannels, [&]() -> std::optional<HRESULT> {
        // A channel keeps its handle for life, so the slot of that handle must still
        // hold this very instance.
        if (CZRTLive* live = m_pCore->GetLive()) {
            CZRTChannel* channel = live->GetChannel(m_liHND);
            // Both must match: a new channel may be built at a freed channel's address in the same
            // slot, and only its instance number differs.
            if (channel == m_pChannel && channel->m_uliInstance == m_uliInstance)
                return body(*live, *channel, m_liHND);
        }
        // With no live object, or a slot holding another channel, the body is not run and Attempt
        // gets no result.
        return std::nullopt;
    });
}

// A ZRT_GET member tests its out pointer before locking and computes the expression inside With;
// the void casts keep an expression that uses only some of l, c and h from warnings about the
// rest.
#define ZRT_OBJECT COMZRTChannel
// A value of the channel itself.
#define ZRT_GET(member, Type, expression)                                                     \
    HRESULT COMZRTChannel::member(Type* p) {                                                  \
        if (p == nullptr)                                                                     \
            return Fail(ZRTAPI_E_INVALID_POINTER);                                            \
        return With([&](CZRTLive& l, CZRTChannel& c, LONG h) {                                \
            (void)l;                                                                          \
            (void)h;                                                                          \
            (void)c;                                                                          \
            *p = (expression);                                                                \
            return S_OK;                                                                      \
        });                                                                                   \
    }

ZRT_AS_LIVE(get_AutoZero, FLOAT, get_AutoZero)
ZRT_PUT_AS_LIVE(put_AutoZero, FLOAT, put_AutoZero)
ZRT_AS_LIVE(get_Active, LONG, get_ChannelActive)
ZRT_AS_LIVE(get_EncoderHND, LONG, get_ChannelEncoderHND)
ZRT_AS_LIVE(get_PhysicalIndex, LONG, get_ChannelPhysicalIndex)
ZRT_AS_LIVE(get_NominalSampleRate, FLOAT, get_NominalSampleRate)
ZRT_AS_LIVE(get_Notification, LONG, get_Notification)
ZRT_PUT_AS_LIVE(put_Notification, LONG, put_Notification)
ZRT_AS_LIVE(get_SamplesAvailable, LONG, get_SamplesAvailable)
ZRT_AS_LIVE(get_SensorConnected, LONG, get_SensorConnected)
ZRT_AS_LIVE_ENUM(get_UnitType, ZRTAPI_UNIT_TYPES, get_UnitType)
ZRT_PUT_AS_LIVE(put_UnitType, ZRTAPI_UNIT_TYPES, put_UnitType)
ZRT_AS_LIVE_ENUM(get_SensorID, ZRTAPI_SENSOR_TYPES, get_SensorID)
ZRT_AS_LIVE_ENUM(get_SensorState, ZRTAPI_SENSOR_STATES, get_SensorState)
ZRT_AS_LIVE(get_ForceSensor, LONG, get_ForceSensor)
ZRT_PUT_AS_LIVE(put_ForceSensor, LONG, put_ForceSensor)
ZRT_AS_LIVE(get_Offset, FLOAT, get_ChannelOffset)
ZRT_PUT_AS_LIVE(put_Offset, FLOAT, put_ChannelOffset)
ZRT_AS_LIVE_ENUM(get_SensorType, ZRTAPI_SENSOR_TYPES, get_SensorType)
ZRT_PUT_AS_LIVE(put_SensorType, ZRTAPI_SENSOR_TYPES, put_SensorType)
ZRT_AS_LIVE(get_ImpCheckAge, FLOAT, get_ImpCheckAge)
ZRT_AS_LIVE(get_Scale, FLOAT, get_ChannelScale)
ZRT_PUT_AS_LIVE(put_Scale, FLOAT, put_ChannelScale)
ZRT_AS_LIVE(get_EventInsertionMask, LONG, get_EventInsertionMask)
ZRT_PUT_AS_LIVE(put_EventInsertionMask, LONG, put_EventInsertionMask)
ZRT_GET(get_NextSampleTicks, LONG, l.IsSyncPending() ? 0 : c.GetData().NextSampleTicks())
ZRT_GET(PeekFirstEvent, LONG, c.GetData().PeekFirstEvent() ? 1 : 0)
ZRT_GET(PeekNextEvent, LONG, c.GetData().PeekNextEvent() ? 1 : 0)
ZRT_GET(get_EventType, ZRTAPI_EVENT_TYPES, static_cast<ZRTAPI_EVENT_TYPES>(c.GetData().GetEventType()))
ZRT_GET(get_EventCount, LONG, c.GetData().CountEvents())
ZRT_GET(get_EventTicks, LONG, c.GetData().GetEventTicks())
ZRT_GET(get_EventLength, LONG, c.GetData().GetEventCount())
ZRT_GET(get_HND, LONG, h)
ZRT_GET(get_ShortReadMask, LONG, c.GetData().m_liShortReadMask)

#undef ZRT_AS_LIVE
#undef ZRT_AS_LIVE_ENUM
#undef ZRT_PUT_AS_LIVE
#undef ZRT_OBJECT
#undef ZRT_GET

HRESULT COMZRTChannel::put_Active(LONG liActive) {
    return With([&](CZRTLive&, CZRTChannel& c, LONG) {
        // The request is only stored on the channel; nothing here checks or applies it.
        c.SetRequestedActive(liActive);
        return S_OK;
    });
}

HRESULT COMZRTChannel::get_ImpCheckResults(ZRTAPI_IMPCHECK_RESULTS liResultIndex, FLOAT* pfResult) {
    if (pfResult == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // The pointer is tested before the lock but the index only after the channel is found, so a
    // stale object never reaches the index check.
    return With([&](CZRTLive&, CZRTChannel& c, LONG) {
        // Unlike the handle member, index 6 (the MAX value) is taken: it answers -1.0.
        if (liResultIndex < 0 || liResultIndex > ZRTAPI_IMPCHECK_MAX_RESULT)
            return Fail(ZRTAPI_E_INDEX_OUT_OF_RANGE);
        *pfResult = c.GetImpCheck().GetResult(static_cast<LONG>(liResultIndex));
        return S_OK;
    });
}

HRESULT COMZRTChannel::Drop() {
    // Declared before the locks, it is destroyed only after both have been released on return.
    const CZRTLive::CEventsAfterLocks events;
    try {
        // Both locks in their order before the handle is read again: meanwhile the
        // channel may have been dropped and its handle given to a new channel.
        Lock encoders(m_pCore->m_csEncoders);
        Lock channels(m_pCore->m_csChannels);
        // With takes the channel lock again, which the recursive mutex allows; h is the handle
        // With has just confirmed under both locks.
        return With([&](CZRTLive& l, CZRTChannel&, LONG h) { return l.DropChannel(h); });
    } catch (...) {
        // Any exception, from a lock or from DropChannel, is turned into E_UNEXPECTED.
        return E_UNEXPECTED;
    }
}

HRESULT COMZRTChannel::ReadData(FLOAT* pfBuffer, LONG* pliMaxSamples, LONG* pliResult) {
    if (pliMaxSamples == nullptr || pliResult == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // Asking for zero samples succeeds with 0 before the buffer is tested, so a null buffer is
    // taken in that case. This runs without the lock and even for a dropped channel.
    if (*pliMaxSamples == 0) {
        *pliResult = 0;
        return S_OK;
    }
    if (pfBuffer == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive& l, CZRTChannel&, LONG h) { return l.ReadChannelData(h, pfBuffer, pliMaxSamples, pliResult); });
}

HRESULT COMZRTChannel::ReadDataVT(LONG liMaxSamples, VARIANT* pvarData) {
    if (pvarData == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive& l, CZRTChannel&, LONG h) -> HRESULT {
        // Always liMaxSamples elements, those not read left 0; a negative count
        // gives an empty array.
        const LONG size = liMaxSamples < 0 ? 0 : liMaxSamples;
        SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(size));
        if (array == nullptr)
            return E_UNEXPECTED;
        HRESULT hr = S_OK;
        if (size > 0) {
            void* data = nullptr;
            // The data stays locked only while ReadChannelData fills it and is unlocked before hr
            // is tested, so the array can still be destroyed on failure.
            hr = SafeArrayAccessData(array, &data);
            if (SUCCEEDED(hr)) {
                LONG count = size;
                LONG result = 0;
                // The count actually read and the result land in locals and are dropped; the
                // caller sees only the fixed-size array.
                hr = l.ReadChannelData(h, static_cast<FLOAT*>(data), &count, &result);
                SafeArrayUnaccessData(array);
            }
        }
        // On failure the array is freed and pvarData is left as it was.
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
        // From here the variant holds the array.
        VariantInit(pvarData);
        pvarData->vt = VT_ARRAY | VT_R4;
        pvarData->parray = array;
        return S_OK;
    });
}

HRESULT COMZRTChannel::get_EventHorizon(ZRTAPI_EVENT_HORIZON_MODES eMode, LONG* pliHorizon) {
    if (pliHorizon == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return With([&](CZRTLive&, CZRTChannel& c, LONG) {
        const LONG ticks = c.GetData().m_liEventHorizon;
        // The horizon is kept in ticks; samples come from integer division, so 250 ticks at 100
        // ticks per sample answer 2. A channel with no ticks per sample answers 0.
        if (eMode == ZRTAPI_EHM_TICKS)
            *pliHorizon = ticks;
        else if (eMode == ZRTAPI_EHM_SAMPLES)
            *pliHorizon = c.GetTicksPerSample() > 0 ? ticks / c.GetTicksPerSample() : 0;
        else
            return Fail(ZRTAPI_E_INVALID_PROPERTY_VALUE);
        return S_OK;
    });
}

HRESULT COMZRTChannel::put_EventHorizon(ZRTAPI_EVENT_HORIZON_MODES eMode, LONG liHorizon) {
    return With([&](CZRTLive&, CZRTChannel& c, LONG) {
        // Samples become ticks by multiplying, so 3 samples at 100 ticks per sample store 300.
        // Reading back in samples drops the remainder of a value set in ticks.
        if (eMode == ZRTAPI_EHM_TICKS)
            c.GetData().m_liEventHorizon = liHorizon;
        else if (eMode == ZRTAPI_EHM_SAMPLES)
            c.GetData().m_liEventHorizon = liHorizon * c.GetTicksPerSample();
        else
            return Fail(ZRTAPI_E_INVALID_PROPERTY_VALUE);
        return S_OK;
    });
}

HRESULT COMZRTChannel::put_ShortReadMask(LONG libmMask) {
    return With([&](CZRTLive&, CZRTChannel& c, LONG) {
        // The mask is stored as given; its bits are not checked.
        c.GetData().m_liShortReadMask = libmMask;
        return S_OK;
    });
}
