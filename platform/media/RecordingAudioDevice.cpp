/*
 * Records what a player sends to a wave output device instead of playing it. Open hands out a Sink
 * that refers to the device and to one Recording by its number and the device's generation. Each
 * Sink call takes the device's mutex, updates that recording and the log, then wakes the condition
 * variable the Wait methods sleep on. Clear raises the generation, so a sink opened before it
 * finds no recording, and its writes and ends land nowhere. Pace and close delay are read at Open,
 * so they apply only to sinks opened afterwards.
 */
#include "platform/media/RecordingAudioDevice.h"

#include <algorithm>
#include <thread>

namespace {

// How often a paced Write looks at its stop check.
constexpr std::chrono::microseconds kStopSlice(250);

}  // namespace

// Holds its recording by number and generation, never by pointer, since m_recordings grows with
// each Open and Clear empties it.
class CRecordingAudioDevice::Sink final : public IAudioSink {
public:
    // pace and closeDelayMs are copies taken at Open; a later SetPace or SetCloseDelay does not
    // reach this sink.
    Sink(CRecordingAudioDevice& device, int number, unsigned generation, AudioFormat format, double pace,
         std::uint32_t closeDelayMs)
        : m_device(device), m_number(number), m_generation(generation), m_format(format), m_pace(pace),
          m_closeDelayMs(closeDelayMs) {}

    ~Sink() override {
        // The delay comes before the close is noted, so a test waiting on WaitForEnd or reading
        // the log sees the close only after the delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_closeDelayMs));
        Note(End::Closed, "close");
    }

    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    HRESULT Write(const float* frames, std::size_t frameCount) override {
        {
            std::lock_guard<std::mutex> lock(m_device.m_mutex);
            // Find gives null once Clear has run since this sink opened; the frames are then
            // dropped, but the pacing below still happens.
            if (Recording* r = m_device.Find(m_number, m_generation)) {
                // Only a Write that carries frames marks the first frame, so an empty Write leaves
                // firstFrameAt unset and writer unknown.
                if (!r->firstFrameAt && frameCount > 0) {
                    r->firstFrameAt = std::chrono::steady_clock::now();
                    r->writer = std::this_thread::get_id();
                }
                // frames holds interleaved samples, so frameCount frames are frameCount times
                // channels floats; 100 stereo frames append 200 floats.
                r->frames.insert(r->frames.end(), frames,
                                 frames + frameCount * static_cast<std::size_t>(m_format.channels));
            }
        }
        // Notified after the lock is released, so woken waiters can take the mutex at once.
        m_device.m_changed.notify_all();
        if (m_pace <= 0)
            return S_OK;
        // Taking the frames in real time, as a device does; a stop ends the wait.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                               m_pace * static_cast<double>(frameCount) / m_format.sampleRate));
        // Waits pace × frameCount / sampleRate seconds: at pace 1.0, 4410 frames at 44100 Hz wait
        // 0.1 s, and at 2.0 they wait 0.2 s. It sleeps in slices of at most kStopSlice, so a stop
        // is seen within about 250 µs; the frames are already recorded when a stop cuts the wait
        // short.
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            // A stop answers S_FALSE instead of S_OK.
            if (StopRequested())
                return S_FALSE;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStopSlice));
        }
        return S_OK;
    }

    // The timeout is not used: nothing is buffered, so a drain ends at once.
    HRESULT Drain(std::uint32_t) override {
        Note(End::Drained, "drained");
        return S_OK;
    }

    void Abort() override { Note(End::Aborted, "abort"); }

    std::string GetErrorText() const override { return {}; }

private:
    // Records how the sink ended, once for each kind of end; closing after a
    // drain or an abort keeps that end.
    void Note(End end, const char* what) {
        {
            std::lock_guard<std::mutex> lock(m_device.m_mutex);
            // Each kind of end is noted once per sink, so a second Abort neither logs nor changes
            // anything; the flag is set even when the recording is gone after Clear.
            if (m_noted[static_cast<int>(end)])
                return;
            m_noted[static_cast<int>(end)] = true;
            Recording* r = m_device.Find(m_number, m_generation);
            if (!r)
                return;
            // A drain or an abort always overwrites the end, so Drain then Abort leaves Aborted.
            // Closed is written only over Open: after Drain and then destruction the log reads
            // "drained 1", "close 1" and the end stays Drained.
            if (end != End::Closed || r->end == End::Open)
                r->end = end;
            m_device.m_log.push_back(std::string(what) + " " + std::to_string(m_number));
        }
        m_device.m_changed.notify_all();
    }

    CRecordingAudioDevice& m_device;
    const int m_number;
    const unsigned m_generation;
    const AudioFormat m_format;
    const double m_pace;
    const std::uint32_t m_closeDelayMs;
    // One flag per End value, indexed by the enum; End::Open is never noted.
    bool m_noted[4] = {};
};

HRESULT CRecordingAudioDevice::Open(const AudioFormat& format, std::unique_ptr<IAudioSink>& sink,
                                    std::string& errorText) {
    // Emptied first, so a failed Open leaves no sink. The old sink is destroyed before the lock is
    // taken because a sink of this device locks m_mutex in its destructor, and one thread cannot
    // lock a std::mutex twice.
    sink.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failure set by FailOpen wins over the format check; FailOpen with a success code such as
    // S_OK lets Open succeed again.
    if (FAILED(m_openResult)) {
        errorText = m_openError;
        return m_openResult;
    }
    if (!format.IsValid()) {
        errorText = "The sound has a format that cannot be played.";
        return AUDIO_E_BADFORMAT;
    }
    Recording recording;
    // Numbers are position plus one, so they restart at 1 after Clear; the generation tells the
    // new sink 1 from an old one.
    recording.number = static_cast<int>(m_recordings.size()) + 1;
    recording.format = format;
    m_recordings.push_back(std::move(recording));
    const int number = m_recordings.back().number;
    m_log.push_back("open " + std::to_string(number));
    sink = std::make_unique<Sink>(*this, number, m_generation, format, m_pace, m_closeDelayMs);
    m_changed.notify_all();
    return S_OK;
}

void CRecordingAudioDevice::SetPace(double pace) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pace = pace;
}

void CRecordingAudioDevice::SetCloseDelay(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeDelayMs = ms;
}

void CRecordingAudioDevice::FailOpen(HRESULT code, std::string errorText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openResult = code;
    m_openError = std::move(errorText);
}

void CRecordingAudioDevice::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordings.clear();
    m_log.clear();
    // Each sink keeps the generation it opened under, and Find refuses any other.
    ++m_generation;
}

std::size_t CRecordingAudioDevice::SinkCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordings.size();
}

CRecordingAudioDevice::Recording CRecordingAudioDevice::GetRecording(int number) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An out-of-range number, including 0 or a negative one, gives a default Recording with number
    // 0.
    if (number < 1 || static_cast<std::size_t>(number) > m_recordings.size())
        return {};
    return m_recordings[static_cast<std::size_t>(number) - 1];
}

std::vector<std::string> CRecordingAudioDevice::Log() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

bool CRecordingAudioDevice::WaitUntil(const std::function<bool()>& condition, std::uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition runs with m_mutex held, so it reads the members directly and must not call the
    // public methods, which would lock the mutex again. wait_for rechecks it on each notify and
    // answers its last value when the time is up.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

bool CRecordingAudioDevice::WaitForSinks(std::size_t count, std::uint32_t timeoutMs) const {
    return WaitUntil([&] { return m_recordings.size() >= count; }, timeoutMs);
}

bool CRecordingAudioDevice::WaitForFrames(int number, std::size_t frameCount, std::uint32_t timeoutMs) const {
    return WaitUntil(
        [&] {
            // A sink not yet opened counts as not there, so waiting on a number before its Open
            // simply waits.
            return number >= 1 && static_cast<std::size_t>(number) <= m_recordings.size() &&
                   m_recordings[static_cast<std::size_t>(number) - 1].FrameCount() >= frameCount;
        },
        timeoutMs);
}

bool CRecordingAudioDevice::WaitForEnd(int number, std::uint32_t timeoutMs) const {
    return WaitUntil(
        [&] {
            return number >= 1 && static_cast<std::size_t>(number) <= m_recordings.size() &&
                   m_recordings[static_cast<std::size_t>(number) - 1].end != End::Open;
        },
        timeoutMs);
}

// Callers must hold m_mutex. The pointer points into m_recordings, so it is good only until the
// next push_back or Clear.
CRecordingAudioDevice::Recording* CRecordingAudioDevice::Find(int number, unsigned generation) {
    if (generation != m_generation || number < 1 || static_cast<std::size_t>(number) > m_recordings.size())
        return nullptr;
    return &m_recordings[static_cast<std::size_t>(number) - 1];
}
