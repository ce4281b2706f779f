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

#include "encoder_server/ZRTDispatch.h"
#include "encoder_server/ZRTLiveCore.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Server.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CZRTChannel;
class CZRTEncoder;
class CZRTLive;

CComModule& ZRTModule();

// What an object answers for a failure that a live member reported: the same code,
// with error information that names the object's class and interface.
HRESULT ZRTObjectResult(const CLSID& clsid, const IID& iid, HRESULT hr);

class COMZRTEncoder final : public IZRTEncoderStubs<IDispatchImpl<IZRTEncoder, kIZRTEncoderTable>>,
                            public ISupportErrorInfo,
                            public IConnectionPointContainer {
public:
    // A new object bound to `encoder`, holding one reference (null without memory).
    // The caller holds the encoder lock and found `encoder` in the live object's table.
    static COMZRTEncoder* Bind(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder);

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override;
    // The class's event source, which fires nothing.
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override;

#define ZIN(type, name) type name
#define ZOUT(type, name) type* name
#define ZINOUT(type, name) type* name
#define ZRET(type, name) type* name
#define ZRT_PROPGET(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(get_##name, __VA_ARGS__)
#define ZRT_PROPPUT(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(put_##name, __VA_ARGS__)
#define ZRT_METHOD(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(name, __VA_ARGS__)
#define ZRT_OBJECT_MEMBER_IZRTEncoder(name, ...) HRESULT name(__VA_ARGS__) override;
#define ZRT_OBJECT_MEMBER_IZRTChannel(name, ...)
#define ZRT_OBJECT_MEMBER_IZRTLive(name, ...)
#define ZRT_OBJECT_MEMBER_IZRTLive2(name, ...)
#define ZRT_OBJECT_MEMBER_IZRTSampleDelayAdj(name, ...)
#define ZRT_OBJECT_MEMBER_IZRTLiveText(name, ...)
#include "encoder_server/ZRTLiveCtrl.def"
#undef ZRT_OBJECT_MEMBER_IZRTEncoder
#undef ZRT_OBJECT_MEMBER_IZRTChannel

private:
    COMZRTEncoder(std::shared_ptr<CZRTLiveCore> core, CZRTEncoder* encoder);
    ~COMZRTEncoder() override = default;

    // Runs body(live, encoder, handle) under the encoder lock when the encoder is
    // still held; 0x800400DB otherwise.
    template <class F>
    HRESULT With(F body);

    CComModuleLock m_lock{ZRTModule()};
    std::atomic<ULONG> m_refs{1};
    CConnectionPoint m_events{*this, DIID__IZRTEncoderEvents};
    const std::shared_ptr<CZRTLiveCore> m_pCore;
    CZRTEncoder* const m_pEncoder;   // compared, dereferenced only once found in the table
    const std::uint64_t m_uliInstance;
};

class COMZRTChannel final : public IZRTChannelStubs<IDispatchImpl<IZRTChannel, kIZRTChannelTable>>,
                            public ISupportErrorInfo,
                            public IConnectionPointContainer {
public:
    // As COMZRTEncoder::Bind, under the channel lock.
    static COMZRTChannel* Bind(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel);

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override;
    // The class's event source, which fires nothing.
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override;

#define ZIN(type, name) type name
#define ZOUT(type, name) type* name
#define ZINOUT(type, name) type* name
#define ZRET(type, name) type* name
#define ZRT_PROPGET(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(get_##name, __VA_ARGS__)
#define ZRT_PROPPUT(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(put_##name, __VA_ARGS__)
#define ZRT_METHOD(iface, dispid, name, ...) ZRT_OBJECT_MEMBER_##iface(name, __VA_ARGS__)
#define ZRT_OBJECT_MEMBER_IZRTEncoder(name, ...)
#define ZRT_OBJECT_MEMBER_IZRTChannel(name, ...) HRESULT name(__VA_ARGS__) override;
#include "encoder_server/ZRTLiveCtrl.def"
#undef ZRT_OBJECT_MEMBER_IZRTEncoder
#undef ZRT_OBJECT_MEMBER_IZRTChannel
#undef ZRT_OBJECT_MEMBER_IZRTLive
#undef ZRT_OBJECT_MEMBER_IZRTLive2
#undef ZRT_OBJECT_MEMBER_IZRTSampleDelayAdj
#undef ZRT_OBJECT_MEMBER_IZRTLiveText

private:
    COMZRTChannel(std::shared_ptr<CZRTLiveCore> core, CZRTChannel* channel);
    ~COMZRTChannel() override = default;

    // Runs body(live, channel, handle) under the channel lock when the channel is
    // still held; 0x800400DB otherwise.
    template <class F>
    HRESULT With(F body);

    CComModuleLock m_lock{ZRTModule()};
    std::atomic<ULONG> m_refs{1};
    CConnectionPoint m_events{*this, DIID__IZRTChannelEvents};
    const std::shared_ptr<CZRTLiveCore> m_pCore;
    CZRTChannel* const m_pChannel;
    const std::uint64_t m_uliInstance;
    const LONG m_liHND;
};
