#include "platform/com/Activation.h"

#include "platform/com/ErrorInfo.h"
#include "platform/profile/Registry.h"

#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The threading model a thread chose, and how often it initialised.
struct ThreadState {
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

ThreadState& Thread() {
    thread_local ThreadState state;
    return state;
}

struct ServerLibrary {
    void* handle;
    LPFNGETCLASSOBJECT getClassObject;
    LPFNCANUNLOADNOW canUnloadNow;   // null: never unloaded
};

// The libraries loaded by activation, by their resolved path. The lock is held
// while a library's DllGetClassObject runs, so that CoFreeUnusedLibraries never
// unloads a library between its lookup and the call; recursive, because a server
// may create objects of other servers while it hands out a class object.
std::recursive_mutex& LibrariesLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::map<std::string, ServerLibrary>& Libraries() {
    static std::map<std::string, ServerLibrary> libraries;
    return libraries;
}

// Why another user may change `path`, or empty when no one but this user or
// root may: as ssh takes its own files, the file and its folder must be owned by
// this user or root and writable by neither group nor others. A path that does
// not exist answers empty: its absence is reported where it is used.
std::string OthersMayChange(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    for (const bool isFolder : {false, true}) {
        struct stat st {};
        if (stat((isFolder ? folder : path).c_str(), &st) != 0)
            continue;
        const std::string what = isFolder ? "its folder \"" + folder + "\"" : "it";
        if (st.st_uid != geteuid() && st.st_uid != 0)
            return what + " belongs to another user";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return what + " may be written by other users";
    }
    return {};
}

// Refuses the class with a message naming the file: E_ACCESSDENIED.
HRESULT Refuse(const CLSID& clsid, const std::string& message) {
    return ReportComError(clsid, IID_IClassFactory, E_ACCESSDENIED, message);
}

// The InprocServer32 path of a class; empty when the class has none.
std::string ServerPath(const CLSID& clsid) {
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    CRegKey server;
    if (server.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return {};
    std::string path;
    if (server.QueryStringValue(nullptr, path) != ERROR_SUCCESS)
        return {};
    return path;
}

// The loaded library at `path`, loading it when it is not yet.
HRESULT Load(const CLSID& clsid, const std::string& path, ServerLibrary*& library) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto& libraries = Libraries();
    if (auto it = libraries.find(resolved); it != libraries.end()) {
        library = &it->second;
        return S_OK;
    }
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    if (const std::string why = OthersMayChange(resolved); !why.empty())
        return Refuse(clsid, "The component library \"" + std::string(resolved) + "\" is not loaded: " + why + ".");
    void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    library = &libraries.emplace(resolved, ServerLibrary{handle, getClassObject, canUnloadNow}).first->second;
    return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
    ThreadState& state = Thread();
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (state.count > 0 && state.model != model)
        return RPC_E_CHANGED_MODE;
    state.model = model;
    return state.count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    ThreadState& state = Thread();
    if (state.count == 0)
        return;
    if (--state.count == 0)
        CoFreeUnusedLibraries();
}

HRESULT CoGetClassObject(const CLSID& rclsid, DWORD dwClsContext, void*, const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (Thread().count == 0)
        return CO_E_NOTINITIALIZED;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    // The registry names the library to load into this process: neither it nor
    // the library may be in another user's hands.
    const std::string registry = RegistryStoreFile(HKEY_CLASSES_ROOT);
    if (const std::string why = OthersMayChange(registry); !why.empty())
        return Refuse(rclsid, "The registry file \"" + registry + "\" is not used: " + why + ".");
    const std::string path = ServerPath(rclsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    if (path.front() != '/')
        return Refuse(rclsid, "The component library \"" + path + "\" is not loaded: its path is not absolute.");
    std::lock_guard lock(LibrariesLock());
    ServerLibrary* library = nullptr;
    const HRESULT hr = Load(rclsid, path, library);
    if (FAILED(hr))
        return hr;
    return library->getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(const CLSID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, const IID& riid,
                         void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    void* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, &factory);
    if (FAILED(hr))
        return hr;
    auto* classFactory = static_cast<IClassFactory*>(factory);
    hr = classFactory->CreateInstance(pUnkOuter, riid, ppv);
    classFactory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    std::lock_guard lock(LibrariesLock());
    auto& libraries = Libraries();
    for (auto it = libraries.begin(); it != libraries.end();) {
        if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = libraries.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (lpszProgID == nullptr || lpclsid == nullptr)
        return E_INVALIDARG;
    const std::string name = Utf8FromUtf16(lpszProgID);
    if (name.empty() || name.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;   // a name, not a path to another key
    const std::string key = name + "\\CLSID";
    CRegKey progId;
    std::string text;
    if (progId.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS ||
        progId.QueryStringValue(nullptr, text) != ERROR_SUCCESS || !GuidFromString(text, *lpclsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId) {
    progId.clear();
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\ProgID";
    CRegKey reg;
    if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS ||
        reg.QueryStringValue(nullptr, progId) != ERROR_SUCCESS || progId.empty()) {
        progId.clear();
        return REGDB_E_CLASSNOTREG;
    }
    return S_OK;
}

std::string GetInprocServerPath(const CLSID& clsid) { return ServerPath(clsid); }
