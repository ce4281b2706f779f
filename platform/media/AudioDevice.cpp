#include "platform/media/AudioDevice.h"

#include "platform/media/PortAudioDevice.h"

#include <atomic>

namespace {

std::atomic<IAudioDevice*> g_installed{nullptr};
// At namespace scope, so it is made before and gone after any player that
// lives in a function's static (a player may still use it while it ends).
CPortAudioDevice g_defaultDevice;

}  // namespace

IAudioDevice& GetAudioDevice() {
    IAudioDevice* device = g_installed.load(std::memory_order_acquire);
    return device ? *device : g_defaultDevice;
}

IAudioDevice* SetAudioDevice(IAudioDevice* device) {
    return g_installed.exchange(device, std::memory_order_acq_rel);
}
