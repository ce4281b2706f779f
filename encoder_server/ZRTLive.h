// The classes of the type library that clients create: the live object ZRTLive
// (CZRTLive) and ZRTLiveText (CZRTLiveText), with the server module that counts
// what keeps the library loaded.
//
// CZRTLive is the frame of the live object: it answers IZRTLive2 (its default
// interface, with IZRTLive), IZRTSampleDelayAdj, IDispatch, ISupportErrorInfo and
// the connection points of _IZRTLiveEvents and _IZRTLiveInternalEvents, and it reads
// the server settings when it is made. Its members
// answer E_NOTIMPL until the parts of the live object that give them their
// behaviour arrive; each then overrides the stub.
#pragma once

#include "encoder_server/ZRTDispatch.h"
#include "encoder_server/ZRTLiveIntimate.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Server.h"

#include <atomic>

// The server library's module: objects and class objects alive, LockServer calls.
CComModule& ZRTModule();

class CZRTLive final : public IZRTLive2Stubs<IZRTLiveStubs<IDispatchImpl<IZRTLive2, kIZRTLive2Table>>>,
                       public IZRTSampleDelayAdjStubs<IDispatchImpl<IZRTSampleDelayAdj, kIZRTSampleDelayAdjTable>>,
                       public ISupportErrorInfo,
                       public IConnectionPointContainer {
public:
    static HRESULT CreateInstance(const IID& riid, void** ppv);

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override;
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override;

private:
    // Reads the server settings anew (ZRTSettings.h), as every construction does.
    CZRTLive();
    ~CZRTLive() override = default;

    CComModuleLock m_lock{ZRTModule()};
    std::atomic<ULONG> m_refs{1};
    CConnectionPoint m_events{*this, DIID__IZRTLiveEvents};
    CConnectionPoint m_internalEvents{*this, DIID__IZRTLiveInternalEvents};
};

// One method per enumeration, none of which produces a text.
class CZRTLiveText final : public IDispatchImpl<IZRTLiveText, kIZRTLiveTextTable> {
public:
    static HRESULT CreateInstance(const IID& riid, void** ppv);

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

#define ZIN(type, name) type
#define ZRET(type, name) type* name
#define ZRT_METHOD(iface, dispid, name, ...) ZRT_TEXT_METHOD_##iface(name, __VA_ARGS__)
#define ZRT_TEXT_METHOD_IZRTLiveText(name, ...) \
    HRESULT name(__VA_ARGS__) override { return NoText(pVal); }
#define ZRT_TEXT_METHOD_IZRTLive(name, ...)
#define ZRT_TEXT_METHOD_IZRTLive2(name, ...)
#define ZRT_TEXT_METHOD_IZRTSampleDelayAdj(name, ...)
#define ZRT_TEXT_METHOD_IZRTEncoder(name, ...)
#define ZRT_TEXT_METHOD_IZRTChannel(name, ...)
#include "encoder_server/ZRTLiveCtrl.def"
#undef ZRT_TEXT_METHOD_IZRTLiveText
#undef ZRT_TEXT_METHOD_IZRTLive
#undef ZRT_TEXT_METHOD_IZRTLive2
#undef ZRT_TEXT_METHOD_IZRTSampleDelayAdj
#undef ZRT_TEXT_METHOD_IZRTEncoder
#undef ZRT_TEXT_METHOD_IZRTChannel

private:
    CZRTLiveText() = default;
    ~CZRTLiveText() override = default;

    // Success with a null text, whatever the value.
    static HRESULT NoText(BSTR* pVal) {
        if (pVal == nullptr)
            return E_POINTER;
        *pVal = nullptr;
        return S_OK;
    }

    CComModuleLock m_lock{ZRTModule()};
    std::atomic<ULONG> m_refs{1};
};

// Registration of both classes and the type library; unregistration keeps the
// live object's Settings key (ZRTSettings.h).
HRESULT ZRTRegisterServer(const std::string& modulePath);
HRESULT ZRTUnregisterServer(const std::string& modulePath);
