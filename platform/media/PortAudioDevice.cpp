/*
 * Plays float samples on PortAudio's default output through one stream per sink. Write copies
 * interleaved frames into a ring buffer of about 250 ms, and PortAudio's callback Fill takes them
 * from there on its own thread. The two sides share only two ever-growing frame counters, written
 * and read. The stream starts once the first frames are in the ring. Drain asks the callback to
 * finish once the ring is empty and then stops the stream. When the read counter stays still for
 * two seconds while the writer waits, the call fails with AUDIO_E_STALLED. A file-wide lock guards
 * library start, stop and stream opening and closing, together with a count of open streams.
 */
#include "platform/media/PortAudioDevice.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long the device may take nothing, while Write or Drain waits on it, before the call fails.
constexpr std::chrono::milliseconds kStallTime(2000);
constexpr std::chrono::milliseconds kPoll(1);
// Ring length in milliseconds. Example: 48000 Hz gives 48000*250/1000 = 12000 frames; Open never
// makes fewer than 256.
constexpr int kRingMs = 250;

// PortAudio's start and stop are not thread-safe, nor is opening a stream while
// it starts: all of them go through this lock.
std::mutex g_libraryMutex;
bool g_initialized = false;
// Streams opened and not yet closed; Open terminates the library only when this is zero.
int g_openStreams = 0;

std::string PaText(const char* what, PaError err) { return std::string(what) + ": " + Pa_GetErrorText(err); }

HRESULT FromPaError(PaError err) {
    switch (err) {
    case paInvalidDevice:
    case paDeviceUnavailable:
    case paNoDevice:
        return AUDIO_E_NODEVICE;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
        return AUDIO_E_BADFORMAT;
    case paInsufficientMemory:
        return E_OUTOFMEMORY;
    case paTimedOut:
        return AUDIO_E_STALLED;
    default:
        return E_FAIL;
    }
}

// Owned by the caller of Open. The stream's callback holds `this`, so the destructor closes the
// stream before the ring goes away.
class CPortAudioSink final : public IAudioSink {
public:
    CPortAudioSink(int channels, std::size_t capacityFrames)
        : m_channels(static_cast<std::size_t>(channels)), m_capacity(capacityFrames),
          m_ring(capacityFrames * m_channels) {}

    // The stream is aborted first so the callback stops before the close; the close and the
    // counter change happen under the library lock.
    ~CPortAudioSink() override {
        if (!m_stream)
            return;
        Abort();
        std::lock_guard<std::mutex> lock(g_libraryMutex);
        Pa_CloseStream(m_stream);
        --g_openStreams;
    }

    CPortAudioSink(const CPortAudioSink&) = delete;
    CPortAudioSink& operator=(const CPortAudioSink&) = delete;

    // Called with the library lock held.
    HRESULT OpenStream(const AudioFormat& format, std::string& errorText) {
        // PortAudio chooses the buffer size; Fill copes with any frame count.
        const PaError err = Pa_OpenDefaultStream(&m_stream, 0, format.channels, paFloat32, format.sampleRate,
                                                 paFramesPerBufferUnspecified, &CPortAudioSink::Callback, this);
        if (err != paNoError) {
            m_stream = nullptr;
            errorText = err == paDeviceUnavailable || err == paInvalidDevice
                            ? "No sound output device is available."
                            : PaText("The sound output device cannot be opened", err);
            return FromPaError(err);
        }
        ++g_openStreams;
        return S_OK;
    }

    HRESULT Write(const float* frames, std::size_t frameCount) override {
        std::size_t done = 0;
        ResetStallClock();
        while (done < frameCount) {
            const std::uint64_t read = m_read.load(std::memory_order_acquire);
            const std::uint64_t written = m_written.load(std::memory_order_relaxed);
            // The ring holds written-read frames. Example: capacity 12000, written 15000, read
            // 5000: 10000 are held, so 2000 are free.
            const std::size_t space = m_capacity - static_cast<std::size_t>(written - read);
            if (space == 0) {
                if (StopRequested())
                    return S_FALSE;
                if (const HRESULT hr = WaitForDevice(); FAILED(hr))
                    return hr;
                continue;
            }
            const std::size_t n = std::min(space, frameCount - done);
            // The frames are copied before the release store publishes them, so Fill never reads a
            // slot that is not yet filled.
            CopyIn(frames + done * m_channels, n, written);
            m_written.store(written + n, std::memory_order_release);
            done += n;
            // The stream starts only after the first frames are in the ring.
            if (!m_started)
                if (const HRESULT hr = Start(); FAILED(hr))
                    return hr;
        }
        return S_OK;
    }

    HRESULT Drain(std::uint32_t timeoutMs) override {
        if (!m_started) {
            // Nothing written, or already drained, needs no playing out.
            if (m_drained || m_written.load() == 0)
                return S_OK;
            if (const HRESULT hr = Start(); FAILED(hr))
                return hr;
        }
        // Only the first Drain restarts the stall clock. Later 10 ms slices keep it running, so a
        // stall is still caught across calls.
        if (!m_draining.exchange(true))
            ResetStallClock();
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_finished.load(std::memory_order_acquire)) {
            // The slice is over and the sound is still playing; the caller calls Drain again.
            if (Clock::now() >= deadline)
                return S_FALSE;
            if (const HRESULT hr = WaitForDevice(); FAILED(hr))
                return hr;
        }
        // The stream finished with frames still unread, so the device ended before the sound did.
        if (m_read.load() < m_written.load()) {
            m_error = "The sound output device stopped playing.";
            return E_FAIL;
        }
        // The callback has asked to finish: this returns once the last buffers are heard.
        Pa_StopStream(m_stream);
        m_started = false;
        m_drained = true;
        return S_OK;
    }

    void Abort() override {
        // Clearing m_started makes a second Abort, such as the destructor's, do nothing.
        if (m_stream && m_started)
            Pa_AbortStream(m_stream);
        m_started = false;
    }

    std::string GetErrorText() const override { return m_error; }

private:
    static int Callback(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
        return static_cast<CPortAudioSink*>(user)->Fill(static_cast<float*>(output), frameCount);
    }

    static void Finished(void* user) {
        static_cast<CPortAudioSink*>(user)->m_finished.store(true, std::memory_order_release);
    }

    // On PortAudio's thread: hands out what the ring holds and silence after it.
    int Fill(float* out, std::size_t frameCount) {
        const std::uint64_t read = m_read.load(std::memory_order_relaxed);
        const std::uint64_t written = m_written.load(std::memory_order_acquire);
        // On an underrun, what is held is played and the rest of the buffer is silence.
        const std::size_t n = std::min(frameCount, static_cast<std::size_t>(written - read));
        // Example: capacity 1000, read 1900, n 300. Start is 900, so 100 frames come from slots
        // 900 to 999 and 200 from slots 0 to 199.
        const std::size_t start = static_cast<std::size_t>(read % m_capacity);
        const std::size_t first = std::min(n, m_capacity - start);
        std::memcpy(out, &m_ring[start * m_channels], first * m_channels * sizeof(float));
        std::memcpy(out + first * m_channels, m_ring.data(), (n - first) * m_channels * sizeof(float));
        std::fill(out + n * m_channels, out + frameCount * m_channels, 0.0f);
        m_read.store(read + n, std::memory_order_release);
        // paComplete is returned only once Drain has begun and the ring is empty; PortAudio then
        // calls Finished after the last buffers.
        return m_draining.load(std::memory_order_acquire) && read + n == written ? paComplete : paContinue;
    }

    void CopyIn(const float* frames, std::size_t n, std::uint64_t written) {
        const std::size_t start = static_cast<std::size_t>(written % m_capacity);
        const std::size_t first = std::min(n, m_capacity - start);
        std::memcpy(&m_ring[start * m_channels], frames, first * m_channels * sizeof(float));
        std::memcpy(m_ring.data(), frames + first * m_channels, (n - first) * m_channels * sizeof(float));
    }

    HRESULT Start() {
        // Registered before every start so that Finished reaches this sink.
        Pa_SetStreamFinishedCallback(m_stream, &CPortAudioSink::Finished);
        const PaError err = Pa_StartStream(m_stream);
        if (err != paNoError) {
            m_error = PaText("The sound output device cannot be started", err);
            return FromPaError(err);
        }
        m_started = true;
        return S_OK;
    }

    void ResetStallClock() {
        m_lastRead = m_read.load(std::memory_order_acquire);
        m_lastProgress = Clock::now();
    }

    // Sleeps a moment; fails when the device has taken nothing for too long.
    HRESULT WaitForDevice() {
        std::this_thread::sleep_for(kPoll);
        const std::uint64_t read = m_read.load(std::memory_order_acquire);
        if (read != m_lastRead) {
            m_lastRead = read;
            m_lastProgress = Clock::now();
        } else if (Clock::now() - m_lastProgress > kStallTime) {
            m_error = "The sound output device does not respond.";
            return AUDIO_E_STALLED;
        }
        return S_OK;
    }

    const std::size_t m_channels;
    const std::size_t m_capacity;  // frames
    std::vector<float> m_ring;
    PaStream* m_stream = nullptr;
    // Frames ever written and ever handed to the device; their difference is what the ring holds.
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<bool> m_draining{false};
    std::atomic<bool> m_finished{false};
    bool m_started = false;
    bool m_drained = false;
    std::uint64_t m_lastRead = 0;
    Clock::time_point m_lastProgress;
    std::string m_error;
};

}  // namespace

HRESULT CPortAudioDevice::Open(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                               std::string& errorText) {
    // A failed Open leaves `sink` empty.
    sink.reset();
    if (!format.IsValid()) {
        errorText = "The sound has a format that cannot be played.";
        return AUDIO_E_BADFORMAT;
    }
    // The ring is allocated before the library lock is taken, so allocation does not hold up other
    // streams.
    auto created = std::make_unique<CPortAudioSink>(
        format.channels, std::max<std::size_t>(256, static_cast<std::size_t>(format.sampleRate) * kRingMs / 1000));

    // The lock covers the library start, the device check and the stream opening.
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (!g_initialized) {
        const PaError err = Pa_Initialize();
        if (err != paNoError) {
            errorText = PaText("The sound system cannot be started", err);
            return FromPaError(err);
        }
        g_initialized = true;
    }
    if (Pa_GetDefaultOutputDevice() == paNoDevice) {
        // Look again next time: a device may be plugged in meanwhile.
        if (g_openStreams == 0) {
            Pa_Terminate();
            g_initialized = false;
        }
        errorText = "No sound output device is available.";
        return AUDIO_E_NODEVICE;
    }
    // On failure `created` is destroyed with no stream, so its destructor does nothing.
    const HRESULT hr = created->OpenStream(format, errorText);
    if (FAILED(hr))
        return hr;
    sink = std::move(created);
    return S_OK;
}
