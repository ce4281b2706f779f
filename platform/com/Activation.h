// Activation: creating an object of a registered class. A class is registered
// under HKEY_CLASSES_ROOT\CLSID\{class identifier} in the registry store; its
// InprocServer32 key names the shared library that implements it (the server),
// which exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer. A ProgID ("Vendor.Class.1") is a name under
// HKEY_CLASSES_ROOT whose CLSID key holds the class identifier.
//
// Contract:
//  - A thread calls CoInitialize(Ex) before it creates objects and CoUninitialize
//    as often when it is done. The first call on a thread answers S_OK, later ones
//    S_FALSE; asking for the other threading model than the thread has answers
//    RPC_E_CHANGED_MODE. Creating on a thread without it answers
//    CO_E_NOTINITIALIZED.
//  - CoGetClassObject reads the registry at every call, so a registration or an
//    unregistration by another process counts at once. A class without a library
//    path (not registered, or unregistered) answers REGDB_E_CLASSNOTREG without
//    touching any file; a library path that names no file answers
//    HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND); a file that cannot be loaded as a
//    library HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT); a library without
//    DllGetClassObject CO_E_ERRORINDLL. A relative library path, and a registry
//    file, library or folder of either that belongs to another user (not root)
//    or that group or others may write, answer E_ACCESSDENIED with error
//    information naming the file. Otherwise the answer is the library's.
//  - A library once loaded stays loaded. CoFreeUnusedLibraries (called also by a
//    thread's last CoUninitialize) unloads those whose DllCanUnloadNow answers S_OK;
//    one without DllCanUnloadNow stays for the life of the process.
//  - Only in-process servers exist: a class context without CLSCTX_INPROC_SERVER
//    answers REGDB_E_CLASSNOTREG, and aggregation is the server's to refuse.
//  - All functions are thread-safe.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <string>

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppvObject) = 0;
    // Keeps the server's library loaded (fLock true) or lets it go again.
    virtual HRESULT LockServer(bool fLock) = 0;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | 0x10;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
constexpr long ERROR_MOD_NOT_FOUND = 126;
constexpr long ERROR_PROC_NOT_FOUND = 127;
constexpr long ERROR_BAD_EXE_FORMAT = 193;

// The four entry points of a server library.
using LPFNGETCLASSOBJECT = HRESULT (*)(const CLSID& rclsid, const IID& riid, void** ppv);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();

HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

HRESULT CoGetClassObject(const CLSID& rclsid, DWORD dwClsContext, void* pServerInfo, const IID& riid,
                         void** ppv);
HRESULT CoCreateInstance(const CLSID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, const IID& riid,
                         void** ppv);
void CoFreeUnusedLibraries();

// The class identifier of a ProgID; CO_E_CLASSSTRING when the name is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// The ProgID registered for a class; REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId);
// The library path registered for a class (its InprocServer32 value) as written
// there; empty when the class has none.
std::string GetInprocServerPath(const CLSID& clsid);
