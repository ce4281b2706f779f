#include "platform/media/SndPlaySound.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"
#include "platform/media/AudioAbstract.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/NamedEvent.h"
#include "platform/media/Player.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// One sound on its way: the file's bytes, the sound read from them (it reads
// them as it plays), and the flags between the caller and the worker.
struct Playback {
    std::string bytes;
    std::unique_ptr<CInputMemoryStream> stream;
    std::unique_ptr<AudioAbstract> audio;
    std::atomic<bool> stop{false};
    std::promise<bool> ended;   // true when played to the end
};

class CSimpleSound {
public:
    ~CSimpleSound() { Stop(); }

    void Stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        StopLocked();
    }

    bool Play(const char* name, UINT flags) {
        // Asked before anything else, so the device is made before this object
        // and outlives its worker at the end of the process.
        IAudioDevice& device = GetAudioDevice();
        std::future<bool> ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            StopLocked();
            if (name == nullptr)
                return true;
            auto playback = std::make_shared<Playback>();
            if (ReadRegularFile(name, playback->bytes, kMaxSoundFileSize) != ERROR_SUCCESS)
                return false;
            playback->stream = std::make_unique<CInputMemoryStream>(playback->bytes.data(), playback->bytes.size());
            playback->audio = OpenFormat(*playback->stream);
            if (!playback->audio->IsUsable())
                return false;
            ended = playback->ended.get_future();
            m_worker = std::thread(&CSimpleSound::Run, playback, &device);
            m_playback = std::move(playback);
        }
        if ((flags & SND_ASYNC) != 0)
            return true;
        return ended.get();
    }

private:
    static void Run(std::shared_ptr<Playback> playback, IAudioDevice* device) {
        bool played = false;
        try {
            // This sound answers only to its own stop flag: the cancel events
            // of the point-sound player are not its business, and events that
            // are not open are never set.
            CNamedEvent cancel;
            CNamedEvent cancelled;
            WinPlayer player(*playback->audio, *device);
            played = player.Play(cancel, cancelled, &playback->stop) == S_OK;
        } catch (...) {
        }
        playback->ended.set_value(played);
    }

    void StopLocked() {
        if (!m_worker.joinable())
            return;
        m_playback->stop.store(true, std::memory_order_release);
        m_worker.join();
        m_playback.reset();
    }

    std::mutex m_mutex;
    std::thread m_worker;
    std::shared_ptr<Playback> m_playback;
};

CSimpleSound& SimpleSound() {
    static CSimpleSound sound;
    return sound;
}

}  // namespace

bool sndPlaySound(const char* soundName, UINT flags) {
    return SimpleSound().Play(soundName, flags);
}
