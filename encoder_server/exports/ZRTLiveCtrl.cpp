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

// Once any of its code has run in a process, the server keeps things until the
// process ends: its settings and texts, the FTDI library it loaded, the tray
// icon's timer thread, state local to its callers' threads (a failed call's error
// object, too). Their destructors run at the end of the process, and a thread's
// table of local storage would point into the unloaded library, so the library
// stays loaded until then, whoever lets it go before.
void KeepLoaded() {
    static const bool pinned = PinModule(&kClasses);
    (void)pinned;
}

}  // namespace

STDAPI DllCanUnloadNow() {
    return ZRTModule().DllCanUnloadNow();
}

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    KeepLoaded();
    return GetClassObject(ZRTModule(), kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    KeepLoaded();
    return ZRTRegisterServer(ThisModule());
}

STDAPI DllUnregisterServer() {
    KeepLoaded();
    return ZRTUnregisterServer(ThisModule());
}
