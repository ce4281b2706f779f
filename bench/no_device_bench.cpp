// Looking for an encoder where there is none: the FTDI library's device list, and an
// open of the HID and Bluetooth components registered as the installer registers
// them. The encoder search goes through these at every start and every Trace, so
// each must fail at once: the aim is under 100 ms each.
#include "BenchSupport.h"

#include "encoder_server/protocol/ZRTDeviceComponents.h"
#include "encoder_server/protocol/ZRTProtocolDevices.h"
#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/transport/ZRTFTDIPort.h"
#include "platform/base/Guid.h"
#include "platform/com/Activation.h"
#include "platform/profile/Registry.h"

#include <cstdio>
#include <string>

namespace {

constexpr double kAimMs = 100.0;

bool Register(const CLSID& clsid, const char* library) {
    CRegKey key;
    const std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    return key.Create(HKEY_CLASSES_ROOT, path.c_str()) == ERROR_SUCCESS &&
           key.SetStringValue(nullptr, library) == ERROR_SUCCESS;
}

void BM_FtdiListWithoutDevices(benchmark::State& state) {
    CLibFtdiD2xx library;
    ScopedD2xx scoped(library);
    for (auto _ : state) {
        CFTDIPort port;
        benchmark::DoNotOptimize(port.GetDeviceCount());
    }
}
BENCHMARK(BM_FtdiListWithoutDevices)->Iterations(bench::Rounds(20))->Unit(benchmark::kMillisecond);

// Creates the component of `Device` and opens `name`, which must fail.
template <class Device>
void OpenWithoutDevice(benchmark::State& state, const char* name) {
    for (auto _ : state) {
        Device device;
        if (device.InitializeComponent() != S_OK || device.Open(name)) {
            state.SkipWithError("the component did not fail as without a device");
            return;
        }
    }
}

void BM_HidOpenWithoutDevice(benchmark::State& state) {
    OpenWithoutDevice<CZRTSolvarisPelvornProtocolDevice>(state, "HID:0");
}
BENCHMARK(BM_HidOpenWithoutDevice)->Iterations(bench::Rounds(20))->Unit(benchmark::kMillisecond);

void BM_BluetoothOpenWithoutDevice(benchmark::State& state) {
    OpenWithoutDevice<CZRTBluetoothProtocolDevice>(state, "HCIBT:AUTO");
}
BENCHMARK(BM_BluetoothOpenWithoutDevice)->Iterations(bench::Rounds(20))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("no-device-bench");
    if (!folder.Ok() || CoInitialize(nullptr) != S_OK || !Register(CLSID_ZRTHidControl, HID_CONTROL_PATH) ||
        !Register(CLSID_ZRTBluetoothDriver, BLUETOOTH_DRIVER_PATH)) {
        std::fprintf(stderr, "could not register the device components\n");
        return 1;
    }
    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    CoUninitialize();
    if (!ran)
        return 1;
    std::printf("\nFailing to find an encoder, per look (aim: under %.0f ms each):\n", kAimMs);
    const std::pair<const char*, const char*> looks[] = {
        {"FTDI device list, no module", "BM_FtdiListWithoutDevices"},
        {"HID open, no device", "BM_HidOpenWithoutDevice"},
        {"Bluetooth open, no adapter or device", "BM_BluetoothOpenWithoutDevice"},
    };
    for (const auto& [what, name] : looks)
        if (const double* ms = times.Ms(name))
            std::printf("  %-40s %9.3f ms   %s\n", what, *ms, *ms < kAimMs ? "met" : "NOT MET");
    return 0;
}
