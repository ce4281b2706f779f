// The wave output device seam. Every sound the system plays goes to the device
// returned by GetAudioDevice(): PortAudio's default output (CPortAudioDevice)
// unless a test or benchmark installs another one, such as the recording device
// that keeps the frames it receives.
//
// A device opens a sink for one sound of a given format; the sink takes the
// sound as interleaved 32-bit float frames in [-1, 1]. Contract of a sink:
//  - Write blocks until the device has taken all the frames, but never longer
//    than the device's own buffering allows: a device that stops taking frames
//    fails the call (AUDIO_E_STALLED) instead of hanging. While it waits it
//    looks, at least every millisecond, at the stop check set with SetStopCheck
//    and returns S_FALSE, with part of the frames taken, once that says stop: a
//    new sound need not wait for a block of the old one to be taken.
//  - Drain waits up to timeoutMs for what was written to be heard: S_OK when it
//    has been, S_FALSE while it is still playing, or a failure.
//  - Abort drops what is still waiting and stops at once.
//  - Destroying a sink stops it as Abort does.
// A sink is used by one thread at a time. A device's Open may be called from any
// thread; SetAudioDevice is meant for start-up and tests, while nothing plays.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// No output device on this machine (the device is not ready).
constexpr HRESULT AUDIO_E_NODEVICE = HRESULT_FROM_WIN32(21);
// The device stopped taking or playing frames.
constexpr HRESULT AUDIO_E_STALLED = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
// The device cannot play a sound of this format.
constexpr HRESULT AUDIO_E_BADFORMAT = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

struct AudioFormat {
    int channels = 0;
    int sampleRate = 0;  // frames per second

    bool IsValid() const { return channels > 0 && channels <= 32 && sampleRate > 0 && sampleRate <= 768000; }
};

class IAudioSink {
public:
    virtual ~IAudioSink() = default;
    virtual HRESULT Write(const float* frames, std::size_t frameCount) = 0;
    virtual HRESULT Drain(std::uint32_t timeoutMs) = 0;
    virtual void Abort() = 0;
    // Why the last call failed, for the user.
    virtual std::string GetErrorText() const = 0;

    // What a waiting Write asks whether to stop; called on the writing thread.
    void SetStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }

protected:
    bool StopRequested() const { return m_stopCheck && m_stopCheck(); }

private:
    std::function<bool()> m_stopCheck;
};

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // S_OK with a sink, or a failure with `errorText` saying why for the user.
    virtual HRESULT Open(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                         std::string& errorText) = 0;
};

// The installed device; PortAudio's default output when none is installed.
IAudioDevice& GetAudioDevice();
// Installs a device (null restores the default) and returns the one installed
// before (null when that was the default). The caller keeps it alive.
IAudioDevice* SetAudioDevice(IAudioDevice* device);

// Installs a device for the lifetime of the object.
class ScopedAudioDevice {
public:
    explicit ScopedAudioDevice(IAudioDevice& device) : m_previous(SetAudioDevice(&device)) {}
    ~ScopedAudioDevice() { SetAudioDevice(m_previous); }
    ScopedAudioDevice(const ScopedAudioDevice&) = delete;
    ScopedAudioDevice& operator=(const ScopedAudioDevice&) = delete;

private:
    IAudioDevice* m_previous;
};
