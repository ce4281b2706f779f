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
    return GetClassObject(ZRTModule(), kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    return ZRTRegisterServer(ThisModule());
}

STDAPI DllUnregisterServer() {
    return ZRTUnregisterServer(ThisModule());
}
