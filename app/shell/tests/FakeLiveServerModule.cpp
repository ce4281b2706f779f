// The fake encoder server as an in-process server library, so that tests which
// start the real program can register it in their own registry in place of the
// encoder server: the program then finds one encoder that answers and starts
// without asking anybody about a missing one.
#include "app/device/tests/FakeLiveServer.h"
#include "platform/com/Server.h"

#include <memory>

namespace {

CComModule g_module;

HRESULT CreateFakeLiveServer(const IID& riid, void** ppv) {
    auto* server = new devicetest::FakeLiveServer;   // made with one reference
    server->moduleLock = std::make_shared<CComModuleLock>(g_module);
    const HRESULT hr = server->QueryInterface(riid, ppv);
    server->Release();
    return hr;
}

const ComClassEntry kClasses[] = {{&CLSID_ZRTLive, &CreateFakeLiveServer}};

}  // namespace

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}
