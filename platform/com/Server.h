// What a server library needs to be one: a count of what keeps it loaded, class
// objects, its own path, and registration from registry scripts.
//
// CComModule counts the server's live objects, class objects and LockServer calls;
// the server's DllCanUnloadNow answers S_OK only at 0. Every object a server hands
// out holds one count from construction to destruction, so the library is never
// unloaded under an object.
//
// CComClassFactory makes objects of one class through a creator function. It holds
// a count of the module while it lives; aggregation is refused
// (CLASS_E_NOAGGREGATION). GetClassObject answers DllGetClassObject from a table of
// the server's creatable classes (CLASS_E_CLASSNOTAVAILABLE for another class).
//
// Registry scripts: a script lists the keys below HKEY_CLASSES_ROOT that a class
// owns (its ProgIDs, its class key, its type library) and the keys and values to
// write, with tokens such as "%MODULE%" replaced by their values. Registration
// removes everything below each owned key except the sub-keys the script keeps, and
// writes the entries; unregistration removes the owned keys, again except the kept
// sub-keys (a key that keeps one stays, holding only it). The kept sub-keys are the
// ones an installer or a technician creates (settings), which neither a
// re-registration nor an unregistration may throw away. Keys above the owned ones
// (CLSID, TypeLib) are never removed. The first registry error stops the run and is
// answered as HRESULT_FROM_WIN32.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/com/Activation.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Declares an entry point of a server library (DllGetClassObject and the other
// three): a C name, visible even where the library hides everything else.
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT

class CComModule {
public:
    LONG Lock() { return ++m_nLockCnt; }
    LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt; }
    HRESULT DllCanUnloadNow() const { return m_nLockCnt == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<LONG> m_nLockCnt{0};
};

// Holds one count of a module for as long as it lives (a member of every object).
class CComModuleLock {
public:
    explicit CComModuleLock(CComModule& module) : m_module(module) { m_module.Lock(); }
    ~CComModuleLock() { m_module.Unlock(); }
    CComModuleLock(const CComModuleLock&) = delete;
    CComModuleLock& operator=(const CComModuleLock&) = delete;

private:
    CComModule& m_module;
};

// Makes a new object and asks it for `riid`; the object's own reference is released.
using ComCreator = HRESULT (*)(const IID& riid, void** ppv);

struct ComClassEntry {
    const CLSID* clsid;
    ComCreator create;
};

class CComClassFactory final : public IClassFactory {
public:
    CComClassFactory(CComModule& module, ComCreator create) : m_lock(module), m_module(module), m_create(create) {}

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppvObject) override;
    HRESULT LockServer(bool fLock) override;

private:
    ~CComClassFactory() override = default;

    CComModuleLock m_lock;
    CComModule& m_module;
    ComCreator m_create;
    std::atomic<ULONG> m_refs{1};
};

HRESULT GetClassObject(CComModule& module, std::span<const ComClassEntry> classes, const CLSID& rclsid,
                       const IID& riid, void** ppv);

// The resolved path of the library (or program) holding `address`; empty when it
// cannot be found.
std::string GetModulePath(const void* address);

// Keeps the library holding `address` loaded until the process ends, as Windows'
// GetModuleHandleEx with GET_MODULE_HANDLE_EX_FLAG_PIN does: an unload afterwards
// (CoFreeUnusedLibraries) leaves it where it is. A server library whose use leaves
// objects that live until the process ends - statics with destructors, objects
// local to its callers' threads, threads of its own - pins itself before it hands
// out anything, so that no destructor of it runs after its code is gone. False
// when the library cannot be found.
bool PinModule(const void* address);

struct RegistryScriptEntry {
    const char* key;     // below HKEY_CLASSES_ROOT, with tokens
    const char* name;    // the value's name; null: the key's default value
    const char* value;   // a string, with tokens; null with a null name: the key alone
};

struct RegistryScript {
    std::span<const char* const> ownedKeys;   // with tokens
    std::span<const char* const> keptSubKeys;
    std::span<const RegistryScriptEntry> entries;
};

using RegistryTokens = std::vector<std::pair<std::string, std::string>>;   // "%MODULE%" -> path

std::string ReplaceTokens(std::string_view text, const RegistryTokens& tokens);
HRESULT RegisterScript(const RegistryScript& script, const RegistryTokens& tokens);
HRESULT UnregisterScript(const RegistryScript& script, const RegistryTokens& tokens);

// The registration of a library that serves one class in-process, by class id
// only: the class key named `name`, the library as its InprocServer32, apartment
// threading. `module` is any address inside the library.
HRESULT RegisterInprocClass(const CLSID& clsid, const char* name, const void* module);
HRESULT UnregisterInprocClass(const CLSID& clsid, const char* name, const void* module);
