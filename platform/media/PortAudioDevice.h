// CPortAudioDevice: the wave output device over PortAudio's default output.
//
// PortAudio is started at the first Open and kept for the rest of the process,
// except when it finds no output device: then it is shut down again, so that the
// next Open looks for devices anew (one may have been plugged in). A machine
// without a sound device fails Open quickly with AUDIO_E_NODEVICE; nothing waits
// for a device.
//
// A sink feeds PortAudio's callback from a ring buffer of a quarter second, which
// it starts once the first frames are in. Write waits for room and Drain for the
// ring to run dry; when the device takes nothing for two seconds they give up with
// AUDIO_E_STALLED, so a hung device never hangs the player.
#pragma once

#include "platform/media/AudioDevice.h"

class CPortAudioDevice final : public IAudioDevice {
public:
    HRESULT Open(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                 std::string& errorText) override;
};
