// The four entry points of libZRTLiveCtrl.so, the only names it exports
// (ZRTLiveCtrl.map): class objects for ZRTLive and ZRTLiveText, whether the
// library may be unloaded, and its registration.
#include "encoder_server/live/ZRTLive.h"

namespace {

const ComClassEntry kClasses[] = {
    {&CLSID_ZRTLive, &CZRTLive::CreateInstance},
    {&CLSID_ZRTLiveText, &CZRTLiveText::CreateInstance},
};

std::string ThisModule() {
    return GetModulePath(&kClasses);
}

}  // namespace

STDAPI DllCanUnloadNow() {
    return ZRTModule().DllCanUnloadNow();
}

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    // From its first object on, the server keeps things until the process ends: its
    // settings and texts, the FTDI library it loaded, the tray icon's timer thread,
    // state local to its callers' threads. Their destructors run at the end of the
    // process, so the library stays loaded until then, whoever lets it go before.
    static const bool pinned = PinModule(&kClasses);
    (void)pinned;
    return GetClassObject(ZRTModule(), kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    return ZRTRegisterServer(ThisModule());
}

STDAPI DllUnregisterServer() {
    return ZRTUnregisterServer(ThisModule());
}
