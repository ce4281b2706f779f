/*
 * Turns a shared library into a COM server: a reference-counted class factory that makes objects
 * through a creator function, a lookup of the class table for DllGetClassObject, the library's own
 * path, and registry scripts. Registration first clears each owned key (Clear), then writes the
 * script's entries with their tokens expanded by ReplaceTokens; unregistration only clears. Each
 * class factory holds a CComModuleLock while it lives, so live class objects keep the module count
 * above zero.
 */
#include "platform/com/Server.h"

#include "platform/base/Guid.h"
#include "platform/profile/Registry.h"

#include <algorithm>
#include <dlfcn.h>
#include <limits.h>
#include <new>
#include <stdlib.h>
#include <strings.h>

HRESULT CComClassFactory::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // Both identities return the same IClassFactory pointer, which keeps the IUnknown pointer
    // stable for this object.
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CComClassFactory::Release() {
    // The count is read from the decrement itself, so when two threads release at once only one of
    // them sees zero and deletes.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CComClassFactory::CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppvObject) {
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    // The out pointer is nulled before aggregation is refused, so callers never see a stale value.
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    // The creator makes the object and queries it for `riid`; its result is passed through
    // unchanged.
    return m_create(riid, ppvObject);
}

HRESULT CComClassFactory::LockServer(bool fLock) {
    if (fLock)
        m_module.Lock();
    else
        m_module.Unlock();
    return S_OK;
}

HRESULT GetClassObject(CComModule& module, std::span<const ComClassEntry> classes, const CLSID& rclsid,
                       const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Classes are matched by CLSID value, found by dereferencing each entry's pointer.
    const auto entry = std::find_if(classes.begin(), classes.end(),
                                    [&](const ComClassEntry& e) { return *e.clsid == rclsid; });
    if (entry == classes.end())
        return CLASS_E_CLASSNOTAVAILABLE;
    // Each call makes a new factory, starting with one reference and holding one module count.
    auto* factory = new (std::nothrow) CComClassFactory(module, entry->create);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    // Drops the creation reference: on success the factory lives on the reference added by
    // QueryInterface, and on failure this deletes it, along with its module count.
    factory->Release();
    return hr;
}

std::string GetModulePath(const void* address) {
    Dl_info info;
    // dladdr finds the loaded object that maps `address`, whether a library or the program itself.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves relative parts and symbolic links, so the registered path does not depend
    // on the loader's working directory.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    return resolved;
}

bool PinModule(const void* address) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    // Loaded already: this only marks it never to be unloaded (and counts one more
    // user, which never goes).
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

std::string ReplaceTokens(std::string_view text, const RegistryTokens& tokens) {
    std::string out(text);
    for (const auto& [token, value] : tokens) {
        // The search resumes after the inserted value, so a value that contains its own token is
        // not expanded again; tokens are applied in list order, so a later token inside an earlier
        // value is still replaced.
        for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
            out.replace(at, token.size(), value);
    }
    return out;
}

namespace {

bool IsKept(const std::string& name, std::span<const char* const> kept) {
    // Kept sub-key names are compared without regard to case.
    return std::any_of(kept.begin(), kept.end(), [&](const char* k) { return strcasecmp(k, name.c_str()) == 0; });
}

// Removes the values of `path` and every sub-key but the kept ones; removes `path`
// itself too when `removeKey` and nothing is kept below it. A missing key is fine.
long Clear(const std::string& path, std::span<const char* const> kept, bool removeKey) {
    CRegKey key;
    // A missing key counts as already clear, so unregistering twice, or registering for the first
    // time, succeeds.
    long rc = key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_ALL_ACCESS);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    // Names are collected first and deleted afterwards, because deleting while enumerating by
    // index would shift the indices.
    std::vector<std::string> subKeys;
    bool keeps = false;
    std::string name;
    for (DWORD i = 0; (rc = key.EnumKey(i, name)) == ERROR_SUCCESS; ++i) {
        if (IsKept(name, kept))
            keeps = true;
        else
            subKeys.push_back(name);
    }
    // Enumeration must end with ERROR_NO_MORE_ITEMS; any other code is returned before anything is
    // deleted.
    if (rc != ERROR_NO_MORE_ITEMS)
        return rc;
    for (const std::string& sub : subKeys) {
        if ((rc = key.RecurseDeleteKey(sub.c_str())) != ERROR_SUCCESS)
            return rc;
    }
    // Values are also collected before any is deleted; this includes the default value, which has
    // an empty name.
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        char valueName[MAX_KEY_NAME_LENGTH * 4 + 1];
        DWORD chars = sizeof valueName;
        rc = RegEnumValue(key, i, valueName, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        values.emplace_back(valueName, chars);
    }
    for (const std::string& value : values) {
        if ((rc = key.DeleteValue(value.c_str())) != ERROR_SUCCESS)
            return rc;
    }
    // The handle is closed before the key itself is deleted by path.
    key.Close();
    // Only direct sub-keys are checked for kept names, so a key with one kept child stays and
    // holds just that child.
    if (removeKey && !keeps)
        return RegDeleteKey(HKEY_CLASSES_ROOT, path.c_str());
    return ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterScript(const RegistryScript& script, const RegistryTokens& tokens) {
    for (const char* owned : script.ownedKeys) {
        // Owned keys are cleared but not removed, so the entries written next land in existing
        // keys.
        if (const long rc = Clear(ReplaceTokens(owned, tokens), script.keptSubKeys, false); rc != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(rc);
    }
    for (const RegistryScriptEntry& entry : script.entries) {
        CRegKey key;
        long rc = key.Create(HKEY_CLASSES_ROOT, ReplaceTokens(entry.key, tokens).c_str());
        // An entry whose value is null only creates the key; a null name writes the key's default
        // value.
        if (rc == ERROR_SUCCESS && entry.value != nullptr)
            rc = key.SetStringValue(entry.name, ReplaceTokens(entry.value, tokens).c_str());
        if (rc != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(rc);
    }
    return S_OK;
}

HRESULT UnregisterScript(const RegistryScript& script, const RegistryTokens& tokens) {
    // The script's entries are not read, since clearing the owned keys removes what they wrote.
    for (const char* owned : script.ownedKeys) {
        if (const long rc = Clear(ReplaceTokens(owned, tokens), script.keptSubKeys, true); rc != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(rc);
    }
    return S_OK;
}

namespace {

// The class key is the only owned key and no sub-key is kept, so unregistration removes the whole
// class key, including InprocServer32.
const char* const kInprocClassOwnedKeys[] = {"CLSID\\%CLSID%"};
const RegistryScriptEntry kInprocClassEntries[] = {
    {"CLSID\\%CLSID%", nullptr, "%NAME%"},
    {"CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment"},
};
const RegistryScript kInprocClassScript = {kInprocClassOwnedKeys, {}, kInprocClassEntries};

RegistryTokens InprocClassTokens(const CLSID& clsid, const char* name, const void* module) {
    // When the path cannot be found, %MODULE% expands to an empty string, and InprocServer32 is
    // written with an empty default value.
    return {{"%CLSID%", GuidToString(clsid)}, {"%NAME%", name}, {"%MODULE%", GetModulePath(module)}};
}

}  // namespace

HRESULT RegisterInprocClass(const CLSID& clsid, const char* name, const void* module) {
    return RegisterScript(kInprocClassScript, InprocClassTokens(clsid, name, module));
}

HRESULT UnregisterInprocClass(const CLSID& clsid, const char* name, const void* module) {
    // Only %CLSID% appears in the owned key, so `name` and `module` do not change what is removed.
    return UnregisterScript(kInprocClassScript, InprocClassTokens(clsid, name, module));
}
