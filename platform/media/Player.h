// Playing one sound to its end or until it is cancelled.
//
// AbstractPlayer::Play reads the sound in blocks of 10 ms and writes them to a
// sink, then waits for the sink to play out. Before every block, while the sink
// waits to take one (IAudioSink's stop check), and every 10 ms while it waits for
// the sound to play out, it looks at the cancel event and at the caller's own
// stop flag;
// when either is set, or the event has been set since Play began (even if it was
// reset again meanwhile), it drops what the sink still holds, sets the cancelled
// event and returns S_FALSE. It returns S_OK when the sound has been played to the end,
// and a failure (with GetErrorText saying why) when the sink cannot be opened or
// fails; the cancelled event is only set on a cancel. An unusable sound plays
// nothing and fails with AUDIO_E_BADFORMAT.
//
// Where the sink comes from is the derived class's business: WinPlayer plays on
// the wave output device, the installed IAudioDevice (AudioDevice.h).
#pragma once

#include "platform/base/Types.h"
#include "platform/media/AudioDevice.h"

#include <atomic>
#include <memory>
#include <string>

class AudioAbstract;
class CNamedEvent;

class AbstractPlayer {
public:
    explicit AbstractPlayer(AudioAbstract& audio) : m_audio(audio) {}
    virtual ~AbstractPlayer() = default;
    AbstractPlayer(const AbstractPlayer&) = delete;
    AbstractPlayer& operator=(const AbstractPlayer&) = delete;

    HRESULT Play(CNamedEvent& cancelEvent, CNamedEvent& cancelledEvent,
                 const std::atomic<bool>* stop = nullptr);
    const std::string& GetErrorText() const { return m_error; }

protected:
    virtual HRESULT OpenSink(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                             std::string& errorText) = 0;

private:
    AudioAbstract& m_audio;
    std::string m_error;
};

class WinPlayer final : public AbstractPlayer {
public:
    explicit WinPlayer(AudioAbstract& audio, IAudioDevice& device = GetAudioDevice())
        : AbstractPlayer(audio), m_device(device) {}

protected:
    HRESULT OpenSink(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                     std::string& errorText) override {
        return m_device.Open(format, sink, errorText);
    }

private:
    IAudioDevice& m_device;
};
