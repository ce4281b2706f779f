/*
 * Provides the COM plumbing of the ZRTLive server: one module object per process, and creation of
 * CZRTLive and CZRTLiveText objects that hand out interfaces through QueryInterface with manual
 * reference counting. CZRTLive also answers error-info queries and finds the connection points of
 * its two event interfaces. Both classes and the type library are registered from three registry
 * scripts, whose tokens are built from the module path and the class, library and interface GUIDs.
 */
#include "encoder_server/ZRTLive.h"

#include "encoder_server/ZRTSettings.h"

#include <iterator>
#include <new>

// A function-local static is built on the first call and shared by every later caller; C++ makes
// that first construction thread-safe.
CComModule& ZRTModule() {
    static CComModule module;
    return module;
}

namespace {

// Makes an object with its own reference, hands out `riid`, and lets the own
// reference go.
template <class T>
HRESULT Create(T* object, const IID& riid, void** ppv) {
    // With nothrow new, a failed allocation arrives here as null and is answered with
    // E_OUTOFMEMORY instead of an exception.
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // The creation reference is dropped after the query. On success the caller's reference keeps
    // the object alive. On failure the count falls to zero and the object deletes itself, so
    // nothing leaks.
    object->Release();
    return hr;
}

}  // namespace

// ---- CZRTLive --------------------------------------------------------------------

CZRTLive::CZRTLive() {
    // Settings are loaded again each time a CZRTLive is constructed.
    LoadZRTSettings();
}

HRESULT CZRTLive::CreateInstance(const IID& riid, void** ppv) {
    return Create(new (std::nothrow) CZRTLive, riid, ppv);
}

HRESULT CZRTLive::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // IUnknown, IDispatch and both live interfaces map to the same IZRTLive2 pointer, so comparing
    // the IUnknown pointers of two queries gives the same answer.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZRTLive || riid == IID_IZRTLive2)
        *ppv = static_cast<IZRTLive2*>(this);
    else if (riid == IID_IZRTSampleDelayAdj)
        *ppv = static_cast<IZRTSampleDelayAdj*>(this);
    else if (riid == IID_ISupportErrorInfo)
        *ppv = static_cast<ISupportErrorInfo*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A reference is added only on success; on E_NOINTERFACE, *ppv is null and the count is
    // unchanged.
    AddRef();
    return S_OK;
}

ULONG CZRTLive::Release() {
    // The new count is kept in a local because the member is gone once the object deletes itself.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CZRTLive::InterfaceSupportsErrorInfo(const IID& riid) {
    // Only the three custom interfaces report rich error info; IUnknown, IDispatch and the rest
    // get S_FALSE.
    return riid == IID_IZRTLive || riid == IID_IZRTLive2 || riid == IID_IZRTSampleDelayAdj ? S_OK : S_FALSE;
}

HRESULT CZRTLive::FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr)
        return E_POINTER;
    *ppCP = nullptr;
    // Only the two event interfaces have connection points, both members of this object. Any other
    // IID gets CONNECT_E_NOCONNECTION with *ppCP already nulled.
    CConnectionPoint* point = riid == DIID__IZRTLiveEvents           ? &m_events
                              : riid == DIID__IZRTLiveInternalEvents ? &m_internalEvents
                                                                     : nullptr;
    if (point == nullptr)
        return CONNECT_E_NOCONNECTION;
    // The caller owns the reference added here and must release it.
    point->AddRef();
    *ppCP = point;
    return S_OK;
}

// ---- CZRTLiveText ----------------------------------------------------------------

HRESULT CZRTLiveText::CreateInstance(const IID& riid, void** ppv) {
    return Create(new (std::nothrow) CZRTLiveText, riid, ppv);
}

HRESULT CZRTLiveText::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // CZRTLiveText answers only IZRTLiveText, also under IUnknown and IDispatch; it has no error
    // info or connection points.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZRTLiveText) {
        *ppv = static_cast<IZRTLiveText*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CZRTLiveText::Release() {
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// ---- Registration ----------------------------------------------------------------

namespace {

// The class key of ZRTLive is rewritten at every registration; its Settings
// sub-key belongs to an installer or a technician and stays, also through an
// unregistration, so that re-registering the server never drops their tuning.
const char* const kKeptSubKeys[] = {"Settings"};

// The root keys of the ZRTLive class; kScripts pairs them with kKeptSubKeys and the entries below.
const char* const kLiveKeys[] = {"ZRTLiveCtrl.ZRTLive.2", "ZRTLiveCtrl.ZRTLive", "CLSID\\%CLSID_ZRTLive%"};
const RegistryScriptEntry kLiveEntries[] = {
    {"ZRTLiveCtrl.ZRTLive.2", nullptr, "ZRTLive Class"},
    {"ZRTLiveCtrl.ZRTLive.2\\CLSID", nullptr, "%CLSID_ZRTLive%"},
    {"ZRTLiveCtrl.ZRTLive.2\\Insertable", nullptr, nullptr},
    {"ZRTLiveCtrl.ZRTLive", nullptr, "ZRTLive Class"},
    {"ZRTLiveCtrl.ZRTLive\\CLSID", nullptr, "%CLSID_ZRTLive%"},
    {"ZRTLiveCtrl.ZRTLive\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
    {"CLSID\\%CLSID_ZRTLive%", nullptr, "ZRTLive Class"},
    {"CLSID\\%CLSID_ZRTLive%\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
    {"CLSID\\%CLSID_ZRTLive%\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLive"},
    {"CLSID\\%CLSID_ZRTLive%\\Programmable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\Control", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\Insertable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID_ZRTLive%\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\%CLSID_ZRTLive%\\ToolboxBitmap32", nullptr, "%MODULE%, 101"},
    {"CLSID\\%CLSID_ZRTLive%\\MiscStatus", nullptr, "0"},
    {"CLSID\\%CLSID_ZRTLive%\\MiscStatus\\1", nullptr, "132497"},
    {"CLSID\\%CLSID_ZRTLive%\\TypeLib", nullptr, "%LIBID%"},
    {"CLSID\\%CLSID_ZRTLive%\\Version", nullptr, "3.0"},
};

const char* const kTextKeys[] = {"ZRTLiveCtrl.ZRTLiveText.1", "ZRTLiveCtrl.ZRTLiveText",
                                 "CLSID\\%CLSID_ZRTLiveText%"};
const RegistryScriptEntry kTextEntries[] = {
    {"ZRTLiveCtrl.ZRTLiveText.1", nullptr, "ZRTLiveText Class"},
    {"ZRTLiveCtrl.ZRTLiveText.1\\CLSID", nullptr, "%CLSID_ZRTLiveText%"},
    {"ZRTLiveCtrl.ZRTLiveText", nullptr, "ZRTLiveText Class"},
    {"ZRTLiveCtrl.ZRTLiveText\\CLSID", nullptr, "%CLSID_ZRTLiveText%"},
    {"ZRTLiveCtrl.ZRTLiveText\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
    {"CLSID\\%CLSID_ZRTLiveText%", nullptr, "ZRTLiveText Class"},
    {"CLSID\\%CLSID_ZRTLiveText%\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
    {"CLSID\\%CLSID_ZRTLiveText%\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText"},
    {"CLSID\\%CLSID_ZRTLiveText%\\Programmable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLiveText%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID_ZRTLiveText%\\TypeLib", nullptr, "%LIBID%"},
};

// The type library: its key and one key per interface naming it.
#define ZRT_INTERFACE_KEY(name) "Interface\\%IID_" #name "%",
// ZRTLiveCtrl.def calls ZRT_INTERFACE or ZRT_DISPINTERFACE once per interface. Each inclusion
// redefines those macros, so the same list yields key strings here, registry entries below and
// tokens in Tokens.
const char* const kTypeLibKeys[] = {
    "TypeLib\\%LIBID%",
#define ZRT_INTERFACE(name, base, attributes, help, ...) ZRT_INTERFACE_KEY(name)
#define ZRT_DISPINTERFACE(name, attributes, help, ...) ZRT_INTERFACE_KEY(name)
#include "encoder_server/ZRTLiveCtrl.def"
};
// Each interface gets three entries: its name, a TypeLib key naming the library, and that key's
// Version value.
#define ZRT_INTERFACE_ENTRIES(name)                                        \
    {"Interface\\%IID_" #name "%", nullptr, #name},                         \
        {"Interface\\%IID_" #name "%\\TypeLib", nullptr, "%LIBID%"},        \
        {"Interface\\%IID_" #name "%\\TypeLib", "Version", "3.0"},
const RegistryScriptEntry kTypeLibEntries[] = {
    {"TypeLib\\%LIBID%\\3.0", nullptr, "ZRTLiveCtrl 3.0 Type Library"},
    {"TypeLib\\%LIBID%\\3.0\\FLAGS", nullptr, "0"},
    {"TypeLib\\%LIBID%\\3.0\\HELPDIR", nullptr, "%MODULEFOLDER%"},
    {"TypeLib\\%LIBID%\\3.0\\0\\linux", nullptr, "%MODULE%"},
#define ZRT_INTERFACE(name, base, attributes, help, ...) ZRT_INTERFACE_ENTRIES(name)
#define ZRT_DISPINTERFACE(name, attributes, help, ...) ZRT_INTERFACE_ENTRIES(name)
#include "encoder_server/ZRTLiveCtrl.def"
};

// The scripts run in this order. Registration stops at the first failure, so the scripts after it
// are not applied.
const RegistryScript kScripts[] = {
    {kLiveKeys, kKeptSubKeys, kLiveEntries},
    {kTextKeys, kKeptSubKeys, kTextEntries},
    {kTypeLibKeys, {}, kTypeLibEntries},
};

RegistryTokens Tokens(const std::string& modulePath) {
    RegistryTokens tokens = {
        {"%MODULE%", modulePath},
        {"%MODULEFOLDER%", modulePath.substr(0, modulePath.rfind('/') + 1)},
        {"%CLSID_ZRTLiveText%", GuidToString(CLSID_ZRTLiveText)},
        {"%CLSID_ZRTLive%", GuidToString(CLSID_ZRTLive)},
        {"%LIBID%", GuidToString(LIBID_ZRTLiveCtrlLib)},
    };
// Dispinterfaces take their DIID_ constant, but both kinds produce a token of the form %IID_name%.
#define ZRT_INTERFACE(name, base, attributes, help, ...) tokens.emplace_back("%IID_" #name "%", GuidToString(IID_##name));
#define ZRT_DISPINTERFACE(name, attributes, help, ...) tokens.emplace_back("%IID_" #name "%", GuidToString(DIID_##name));
#include "encoder_server/ZRTLiveCtrl.def"
    return tokens;
}

}  // namespace

HRESULT ZRTRegisterServer(const std::string& modulePath) {
    // An empty path is refused, since it would register an empty %MODULE% as the server.
    if (modulePath.empty())
        return E_UNEXPECTED;
    const RegistryTokens tokens = Tokens(modulePath);
    for (const RegistryScript& script : kScripts) {
        if (const HRESULT hr = RegisterScript(script, tokens); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ZRTUnregisterServer(const std::string& modulePath) {
    const RegistryTokens tokens = Tokens(modulePath);
    HRESULT result = S_OK;
    // Unregistration runs every script even after one fails, and answers the first failure it met.
    for (const RegistryScript& script : kScripts) {
        if (const HRESULT hr = UnregisterScript(script, tokens); FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}
