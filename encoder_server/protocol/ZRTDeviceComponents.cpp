#include "encoder_server/protocol/ZRTDeviceComponents.h"

#include "platform/com/Activation.h"

HRESULT ZRTCreateComponent(const CLSID& clsid, const IID& riid, void** ppv, DWORD context) {
    // A thread that runs in the other threading model keeps it (RPC_E_CHANGED_MODE):
    // it is initialised already, and only a successful call is balanced.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT hr = CoCreateInstance(clsid, nullptr, context, riid, ppv);
    // The object holds its library's module count, so the library stays loaded.
    if (SUCCEEDED(init))
        CoUninitialize();
    return hr;
}
