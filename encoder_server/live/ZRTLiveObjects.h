// COMZRTEncoder and COMZRTChannel: the objects IZRTLive2 hands out for one encoder
// or one channel (class ZRTEncoder, IZRTEncoder; class ZRTChannel, IZRTChannel).
//
// Each is a thin view. It keeps the live object's core (its locks, ZRTLiveCore.h)
// and the encoder or channel it was bound to with that instance's serial number;
// every member takes its lock, checks that the live object still holds that very
// instance, and forwards to the operation the matching IZRTLive member uses. Once
// the encoder or channel is gone (closed, dropped, or the live object released),
// every member answers 0x800400DB; an object never keeps anything alive but the
// core, so it needs no event to let go and may be kept as long as a client likes.
#pragma once

#include "encoder_server/live/ZRTDispatch.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLiveCore.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Server.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CZRTChannel;
class CZRTEncoder;
class CZRTLive;

CComModule& ZRTModule();

// What an object answers for a failure that a live member reported: the same code,
// with error information that names the object's class and interface.
HRESULT ZRTObjectResult(const CLSID& clsid, const IID& iid, HRESULT hr);

// An enumeration out value through the live member's LONG.
template <class E, class F>
HRESULT AsEnum(E* out, F get) {
    LONG value = 0;
    const HRESULT hr = get(&value);
    if (SUCCEEDED(hr))
        *out = static_cast<E>(value);
    return hr;
}

// What both objects share: IUnknown for their dual interface, error information
// for it, and the container of their event source, which fires nothing.
template <class Derived, class Dual, const CLSID& Clsid, const IID& Iid, const IID& EventsIid>
class CZRTLiveObject
    : public ComObject<Derived, ComInterface<Dual, IID_IDispatch, Iid>, ComInterface<ISupportErrorInfo, IID_ISupportErrorInfo>,
                       ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>> {
public:
    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override { return riid == Iid ? S_OK : S_FALSE; }

    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override {
        if (ppCP == nullptr)
            return E_POINTER;
        *ppCP = nullptr;
        if (riid != EventsIid)
            return CONNECT_E_NOCONNECTION;
        m_events.AddRef();
        *ppCP = &m_events;
        return S_OK;
    }

protected:
    CZRTLiveObject() = default;
    ~CZRTLiveObject() override = default;

    // A failure of the object itself, with error information for its class.
    static HRESULT Fail(HRESULT code) { return ZRTReportCode(Clsid, Iid, code); }

    // Runs find() under `cs`: its answer when it found the object's encoder or
    // channel (and ran the member there), 0x800400DB when it did not. A
    // CZRTAPI_Exception becomes its code; nothing else crosses the interface.
    template <class Find>
    static HRESULT Attempt(std::recursive_mutex& cs, Find find) {
        try {
            std::lock_guard<std::recursive_mutex> lock(cs);
            if (const std::optional<HRESULT> hr = find())
                return ZRTObjectResult(Clsid, Iid, *hr);
            return Fail(ZRTAPI_E_OBJECT_GONE);
        } catch (const CZRTAPI_Exception& e) {
            return ZRTReportError(Clsid, Iid, e);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    CComModuleLock m_lock{ZRTModule()};
    CConnectionPoint m_events{*this, EventsIid};
};

class COMZRTEncoder final : public CZRTLiveObject<COMZRTEncoder, IZRTEncoderStubs<IDispatchImpl<IZRTEncoder, kIZRTEncoderTable>>,
                                                  CLSID_ZRTEncoder, IID_IZRTEncoder, DIID__IZRTEncoderEvents> {
public:
    // A new object bound to `encoder`, holding one reference (null without memory).
    // The caller holds the encoder lock and found `encoder` in the live object's table.
    static COMZRTEncoder* Bind(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder);

#include "encoder_server/live/ZRTOverrideMembers.h"
#include "encoder_server/core/IZRTEncoder.def"

private:
    COMZRTEncoder(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder);
    ~COMZRTEncoder() override = default;

    // Runs body(live, encoder, handle) under the encoder lock when the encoder is
    // still held; 0x800400DB otherwise.
    template <class F>
    HRESULT With(F body);

    const std::shared_ptr<CZRTLiveCore> m_pCore;
    CZRTEncoder* const m_pEncoder;   // compared, dereferenced only once found in the table
    const std::uint64_t m_uliInstance;
};

class COMZRTChannel final : public CZRTLiveObject<COMZRTChannel, IZRTChannelStubs<IDispatchImpl<IZRTChannel, kIZRTChannelTable>>,
                                                  CLSID_ZRTChannel, IID_IZRTChannel, DIID__IZRTChannelEvents> {
public:
    // As COMZRTEncoder::Bind, under the channel lock.
    static COMZRTChannel* Bind(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel);

#include "encoder_server/live/ZRTOverrideMembers.h"
#include "encoder_server/core/IZRTChannel.def"

private:
    COMZRTChannel(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel);
    ~COMZRTChannel() override = default;

    // Runs body(live, channel, handle) under the channel lock when the channel is
    // still held; 0x800400DB otherwise.
    template <class F>
    HRESULT With(F body);

    const std::shared_ptr<CZRTLiveCore> m_pCore;
    CZRTChannel* const m_pChannel;
    const std::uint64_t m_uliInstance;
    const LONG m_liHND;
};
