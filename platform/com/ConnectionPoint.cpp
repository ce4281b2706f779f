/*
 * Implements the connection point declared in ConnectionPoint.h and two helpers that reach a point
 * through its container. Advise and Unadvise change the cookie-to-sink list under m_mutex. Fire
 * first copies the list under that lock with Sinks(), then calls each sink through InvokeMethod
 * after the lock is let go. AtlAdvise and AtlUnadvise ask the container for
 * IConnectionPointContainer, find the point for the interface, and pass the call on.
 */
#include "platform/com/ConnectionPoint.h"

HRESULT CConnectionPoint::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // The same interface pointer answers both identifiers, and AddRef goes to the container, so
    // the caller's reference keeps the container alive.
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr)
        return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr)
        return E_POINTER;
    // The reference is added before the pointer is handed out, so the caller owns one reference
    // and must Release it.
    m_container.AddRef();
    *ppCPC = &m_container;
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie == nullptr)
        return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr)
        return E_POINTER;
    void* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(m_iid, &sink)) || sink == nullptr)
        return CONNECT_E_CANNOTCONNECT;
    // Event interfaces are dispatch interfaces: the sink answers as an IDispatch.
    CComPtr<IDispatch> dispatch;
    // Attach takes over the reference that QueryInterface added, so the sink is counted once.
    dispatch.Attach(static_cast<IDispatch*>(sink));
    std::lock_guard lock(m_mutex);
    *pdwCookie = m_nextCookie++;
    m_sinks.emplace_back(*pdwCookie, std::move(dispatch));
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD dwCookie) {
    // Declared before the lock, so it is destroyed after the lock. A sink's final Release may run
    // its own code, including calls back into this point, and the mutex is not recursive.
    CComPtr<IDispatch> released;   // released after the lock is let go
    std::lock_guard lock(m_mutex);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == dwCookie) {
            released = std::move(it->second);
            m_sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

std::vector<CComPtr<IDispatch>> CConnectionPoint::Sinks() {
    std::vector<CComPtr<IDispatch>> sinks;
    // Each copy adds a reference, so a sink that unadvises during a Fire stays alive until the
    // copy goes.
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_sinks)
        sinks.push_back(entry.second);
    return sinks;
}

void CConnectionPoint::FireAt(const std::vector<CComPtr<IDispatch>>& sinks, DISPID dispid, const VARIANT* args,
                              UINT count) {
    // The result of each call is ignored, so a failing sink does not stop the rest.
    for (const auto& sink : sinks)
        InvokeMethod(sink, dispid, args, count);
}

void CConnectionPoint::Fire(DISPID dispid, const VARIANT* args, UINT count) { FireAt(Sinks(), dispid, args, count); }

namespace {

// The container's connection point for the event interface `iid`.
HRESULT FindPoint(IUnknown* container, const IID& iid, CComPtr<IConnectionPoint>& point) {
    CComPtr<IConnectionPointContainer> cpc;
    // `cpc` is null here, as CComPtr's operator& requires.
    const HRESULT hr = container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    return FAILED(hr) ? hr : cpc->FindConnectionPoint(iid, &point);
}

}  // namespace

HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, const IID& iid, DWORD* pdw) {
    // A null sink is not checked here; Advise answers E_POINTER for it.
    if (container == nullptr || pdw == nullptr)
        return E_INVALIDARG;
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindPoint(container, iid, point);
    return FAILED(hr) ? hr : point->Advise(sink, pdw);
}

HRESULT AtlUnadvise(IUnknown* container, const IID& iid, DWORD dw) {
    if (container == nullptr)
        return E_INVALIDARG;
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindPoint(container, iid, point);
    return FAILED(hr) ? hr : point->Unadvise(dw);
}
