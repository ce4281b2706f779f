// A client program of the encoder server, as the main program is one: it creates
// the live object through the COM layer (the server registered in its registry),
// scans the USB connections (which loads the FTDI library) and closes them again
// from the same thread, lets the object go, ends COM on the thread - which lets
// the layer unload the server - and ends. Its exit status is the test: 0, or the
// step that failed. Nothing of the server may run after the server is gone.
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/com/Activation.h"

#include <cstdio>

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    IZRTLive2* live = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_ZRTLive, nullptr, CLSCTX_INPROC_SERVER, IID_IZRTLive2,
                                        reinterpret_cast<void**>(&live));
    if (FAILED(hr) || live == nullptr) {
        std::fprintf(stderr, "exit_probe: no live object (0x%08lx)\n", static_cast<unsigned long>(hr));
        return 3;
    }
    LONG scanned = 0;
    LONG detected = 0;
    live->OpenConnections(ZRTAPI_OCCMD_ZRUSB0 | ZRTAPI_OCCMD_ZRUSB1, 1000, &scanned, &detected);
    live->CloseConnections();
    live->Release();
    CoUninitialize();
    return 0;
}
