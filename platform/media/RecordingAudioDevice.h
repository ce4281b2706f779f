// CRecordingAudioDevice: a wave output device for tests and benchmarks that keeps
// what it is given instead of playing it. Each Open makes a numbered sink (1, 2,
// ...) whose recording holds the format, every frame written, the time the first
// frame came and the thread that wrote it, and how the sink ended. A log lists what happened in order:
// "open 1", "abort 1", "drained 1", "close 1".
//
// By default a sink takes frames at once. SetPace(1.0) makes the sinks opened from
// then on take them in real time (Write sleeps for as long as the frames last,
// 2.0 twice as long, cut short when the sink's stop check says stop), so a test
// can catch a sound while it plays. SetCloseDelay
// makes closing a sink take that long, as a real device may. FailOpen makes
// every Open fail with the given code and text, as a machine without a device
// does. Thread-safe: the player writes on its thread while a test reads and waits.
// The device must outlive the sinks it opened.
#pragma once

#include "platform/media/AudioDevice.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CRecordingAudioDevice final : public IAudioDevice {
public:
    enum class End { Open, Drained, Aborted, Closed };

    struct Recording {
        int number = 0;
        AudioFormat format;
        std::vector<float> frames;  // interleaved
        std::optional<std::chrono::steady_clock::time_point> firstFrameAt;
        std::thread::id writer;   // the thread that wrote the first frame
        End end = End::Open;

        std::size_t FrameCount() const {
            return format.channels > 0 ? frames.size() / static_cast<std::size_t>(format.channels) : 0;
        }
    };

    CRecordingAudioDevice() = default;
    CRecordingAudioDevice(const CRecordingAudioDevice&) = delete;
    CRecordingAudioDevice& operator=(const CRecordingAudioDevice&) = delete;

    HRESULT Open(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                 std::string& errorText) override;

    void SetPace(double pace);
    void SetCloseDelay(std::uint32_t ms);
    void FailOpen(HRESULT code, std::string errorText);
    // Forgets every recording and the log; sinks still open go on recording into
    // nothing that can be read back.
    void Clear();

    std::size_t SinkCount() const;
    // A copy of sink `number`'s recording (an empty one when there is no such sink).
    Recording GetRecording(int number) const;
    std::vector<std::string> Log() const;

    // Wait until the condition holds or the time is up; whether it holds.
    bool WaitForSinks(std::size_t count, std::uint32_t timeoutMs) const;
    bool WaitForFrames(int number, std::size_t frameCount, std::uint32_t timeoutMs) const;
    bool WaitForEnd(int number, std::uint32_t timeoutMs) const;

private:
    class Sink;
    friend class Sink;

    bool WaitUntil(const std::function<bool()>& condition, std::uint32_t timeoutMs) const;
    Recording* Find(int number, unsigned generation);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Recording> m_recordings;
    std::vector<std::string> m_log;
    double m_pace = 0.0;
    std::uint32_t m_closeDelayMs = 0;
    HRESULT m_openResult = S_OK;
    std::string m_openError;
    unsigned m_generation = 0;  // counts Clear calls, so old sinks miss the new recordings
};
