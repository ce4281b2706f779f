// Connection points: how an object calls back its clients (events). The object is
// a container of connection points, one per event interface it fires; a client
// hands its sink to the point (Advise), receives a cookie, and gives the cookie
// back when it no longer listens (Unadvise).
//
// Contract of CConnectionPoint, the point this layer offers for event interfaces
// that are dispatch interfaces:
//  - Advise asks the sink for the point's interface; a sink that does not answer it
//    gets CONNECT_E_CANNOTCONNECT. The point holds one reference to each sink until
//    Unadvise (CONNECT_E_NOCONNECTION for an unknown cookie) or until the point goes.
//    Cookies are never 0 and never reused by one point.
//  - Fire calls every sink, in the order they subscribed, through Invoke with the
//    event's dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD and the
//    arguments reversed (the last parameter first); no result, no exception
//    information. A sink's failure does not stop the others. Sinks may advise or
//    unadvise during a call: the call goes to the sinks subscribed when it began.
//  - The point does not count references of its own: AddRef and Release go to the
//    container, which owns the point. It may be used from any thread.
// Enumerating a container's points or a point's connections is not offered.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <mutex>
#include <utility>
#include <vector>

inline constexpr IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    // S_OK with the point, or CONNECT_E_NOCONNECTION (and null) when the object
    // fires no such interface.
    virtual HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) = 0;
};

class CConnectionPoint final : public IConnectionPoint {
public:
    CConnectionPoint(IConnectionPointContainer& container, const IID& iid) : m_container(container), m_iid(iid) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;
    ~CConnectionPoint() override = default;

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return m_container.AddRef(); }
    ULONG Release() override { return m_container.Release(); }

    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;

    const IID& Interface() const { return m_iid; }
    // Calls every sink; `args` in parameter order.
    void Fire(DISPID dispid, const VARIANT* args = nullptr, UINT count = 0);
    // The sinks subscribed now, held, for an event fired later (with FireAt): an
    // owner that must not call out where it is takes them there.
    std::vector<CComPtr<IDispatch>> Sinks();
    static void FireAt(const std::vector<CComPtr<IDispatch>>& sinks, DISPID dispid, const VARIANT* args = nullptr,
                       UINT count = 0);

private:
    IConnectionPointContainer& m_container;
    const IID m_iid;
    std::mutex m_mutex;
    DWORD m_nextCookie = 1;
    std::vector<std::pair<DWORD, CComPtr<IDispatch>>> m_sinks;
};

// Advises `sink` on the point of `container` for `iid`; *pdw receives the cookie.
HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, const IID& iid, DWORD* pdw);
HRESULT AtlUnadvise(IUnknown* container, const IID& iid, DWORD dw);
