#include "encoder_server/ZRTValueConverter.h"

#include "platform/com/Activation.h"

IZRTValueConverter* ZRTCreateValueConverter() {
    // A thread that runs in the other threading model keeps it (RPC_E_CHANGED_MODE):
    // it is initialised already, and only a successful call is balanced.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IZRTValueConverter* converter = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ZRTValueConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IZRTValueConverter,
                                reinterpret_cast<void**>(&converter))))
        converter = nullptr;
    // The object holds its library's module count, so the library stays loaded.
    if (SUCCEEDED(init))
        CoUninitialize();
    return converter;
}
