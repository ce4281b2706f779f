/*
 * Tests WinPlayer against a recording audio device and, in the last test, against the machine's
 * real output device. Each sound is a wave built in memory and read through OpenFormat; a copy
 * written to disk and decoded by libsndfile is the reference for the frames the device recorded.
 * Cancelling uses two named events that the fixture creates. The player waits on "CancelSndEvent",
 * or an optional stop flag, and sets "SndCancelledEvent" once it has stopped. PlayOnThread runs
 * Play on its own thread so that the test thread can cancel while the sound plays.
 */
#include "platform/media/Player.h"

#include "platform/media/AudioAbstract.h"
#include "platform/media/NamedEvent.h"
#include "platform/media/PortAudioDevice.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/tests/WaveFixture.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using End = CRecordingAudioDevice::End;

class PlayerTest : public tovtest::TovricTest {
protected:
    // Both events are opened by name, so a second handle created under the same name, even in
    // another process, reaches the same event the player uses.
    void SetUp() override {
        TovricTest::SetUp();
        ASSERT_EQ(m_cancel.Create("CancelSndEvent"), S_OK);
        ASSERT_EQ(m_cancelled.Create("SndCancelledEvent"), S_OK);
    }

    // Plays `wave` on the recording device on a thread of its own.
    std::thread PlayOnThread(const std::vector<std::uint8_t>& wave, HRESULT& result,
                             const std::atomic<bool>* stop = nullptr) {
        // The lambda holds wave and result by reference: both must outlive the thread, which is
        // why every caller joins before they leave scope. With no stop flag given, Play receives
        // null.
        return std::thread([this, &wave, &result, stop] {
            CInputMemoryStream stream(wave.data(), wave.size());
            std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
            WinPlayer player(*audio, m_device);
            result = player.Play(m_cancel, m_cancelled, stop);
        });
    }

    // Numbers each sink it opens from 1, which GetRecording reads, and keeps a log of open, drain
    // and close.
    CRecordingAudioDevice m_device;
    CNamedEvent m_cancel;
    CNamedEvent m_cancelled;
};

// The recording must equal libsndfile's decoding float for float: 10007 frames × 2 channels =
// 20014 interleaved values.
TEST_F(PlayerTest, PlaysEveryFrameToTheEndAndLetsTheDevicePlayOut) {
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(2, 22050, 10007);
    tovtest::WriteBytes(AppFile("a.wav"), wave);
    AudioFormat format;
    const std::vector<float> expected = tovtest::DecodeWithSndfile(AppFile("a.wav"), &format);

    CInputMemoryStream stream(wave.data(), wave.size());
    std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
    WinPlayer player(*audio, m_device);
    EXPECT_EQ(player.Play(m_cancel, m_cancelled), S_OK);

    const CRecordingAudioDevice::Recording r = m_device.GetRecording(1);
    EXPECT_EQ(r.format.channels, format.channels);
    EXPECT_EQ(r.format.sampleRate, format.sampleRate);
    EXPECT_EQ(r.frames, expected);
    // The sound ends drained, not aborted: the player lets the device play out what it holds
    // before closing it.
    EXPECT_EQ(m_device.Log(), (std::vector<std::string>{"open 1", "drained 1", "close 1"}));
    EXPECT_FALSE(m_cancelled.IsSet());
}

TEST_F(PlayerTest, TheCancelEventOrTheStopFlagEndsTheSoundAtOnceAndSaysSo) {
    // The comment at the enum holds for the reset case: the player must notice a cancel even when
    // the event is no longer set.
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(1, 8000, 16000);  // 2 s
    // A program that cancels and at once starts a sound of its own resets the
    // cancel event long before this player looks at it again: a cancel that came
    // and went while the sound played still ends it.
    enum class How { EventStaysSet, EventSetAndResetAtOnce, StopFlag };
    for (How how : {How::EventStaysSet, How::EventSetAndResetAtOnce, How::StopFlag}) {
        // Printed with each failure (0, 1 or 2) to tell the passes apart.
        const int at = static_cast<int>(how);
        // The fixture's device and events serve every pass, so each is cleared first and the
        // pass's sound is read back as recording 1.
        m_device.Clear();
        m_device.SetPace(1000.0);   // longer than any wait: only the cancel ends it
        m_cancel.Reset();
        m_cancelled.Reset();
        std::atomic<bool> stop{false};
        HRESULT result = E_UNEXPECTED;
        std::thread thread = PlayOnThread(wave, result, &stop);
        // Waits until the first frame has reached the device, so the cancel lands while the sound
        // plays rather than before Play starts.
        ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));

        if (how == How::StopFlag) {
            stop = true;
        } else {
            // A second handle opened by name stands in for the other program; whatever it sets or
            // resets is the event the player watches.
            CNamedEvent otherProgram;
            ASSERT_EQ(otherProgram.Create("CancelSndEvent"), S_OK);
            otherProgram.Set();
            if (how == How::EventSetAndResetAtOnce)
                otherProgram.Reset();
        }
        EXPECT_TRUE(m_cancelled.Wait(tovtest::kHangMs)) << at;
        thread.join();
        // S_FALSE marks a sound ended by cancel, apart from S_OK for one played to its end.
        EXPECT_EQ(result, S_FALSE) << at;
        const CRecordingAudioDevice::Recording r = m_device.GetRecording(1);
        EXPECT_EQ(r.end, End::Aborted) << at;
        // Fewer than all 16000 frames: the sound was cut off, not played out.
        EXPECT_LT(r.FrameCount(), 16000u) << at;
    }
}

// A device slow to take a block does not hold a cancel up: the write waiting for
// it is cut short.
TEST_F(PlayerTest, ACancelCutsShortAWriteTheDeviceIsSlowToTake) {
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(1, 8000, 16000);
    m_device.SetPace(1000000.0);   // a block of 10 ms takes hours
    std::atomic<bool> stop{false};
    HRESULT result = E_UNEXPECTED;
    std::thread thread = PlayOnThread(wave, result, &stop);
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));

    // At this pace the player is stuck inside a write, so the stop must reach it there.
    stop = true;
    EXPECT_TRUE(m_cancelled.Wait(tovtest::kHangMs));
    thread.join();
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);
}

TEST_F(PlayerTest, ACancelFromAnotherProcessOfTheUserStopsTheSound) {
    m_device.SetPace(1000.0);   // longer than any wait: only the cancel ends it
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(1, 8000, 40000);
    HRESULT result = E_UNEXPECTED;
    // No stop flag: only the event can end this sound.
    std::thread thread = PlayOnThread(wave, result);
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));

    // The child resets the answer event first, so its wait sees only this player's reply. It exits
    // 2 when an event cannot be opened, 3 when no reply comes in time, and 0 otherwise.
    const pid_t child = tovtest::ForkChild([] {
        CNamedEvent cancel, cancelled;
        if (FAILED(cancel.Create("CancelSndEvent")) || FAILED(cancelled.Create("SndCancelledEvent")))
            return 2;
        cancelled.Reset();
        cancel.Set();
        return cancelled.Wait(tovtest::kHangMs) ? 0 : 3;
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);
    thread.join();
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);
}

TEST_F(PlayerTest, ADeviceThatCannotOpenFailsWithItsReasonAndNothingIsCancelled) {
    // The device's open fails with this code and text; the player must pass both on unchanged.
    m_device.FailOpen(AUDIO_E_NODEVICE, "No sound output device is available.");
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(1, 8000, 800);
    CInputMemoryStream stream(wave.data(), wave.size());
    std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
    WinPlayer player(*audio, m_device);
    EXPECT_EQ(player.Play(m_cancel, m_cancelled), AUDIO_E_NODEVICE);
    EXPECT_EQ(player.GetErrorText(), "No sound output device is available.");
    // A sound that never started is not reported as cancelled.
    EXPECT_FALSE(m_cancelled.IsSet());
}

TEST_F(PlayerTest, AnUnusableSoundOpensNoDevice) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CInputMemoryStream stream(junk, sizeof junk);
    std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
    WinPlayer player(*audio, m_device);
    EXPECT_EQ(player.Play(m_cancel, m_cancelled), AUDIO_E_BADFORMAT);
    EXPECT_FALSE(player.GetErrorText().empty());
    // The format is rejected before any device is asked for a sink.
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

// Whether the machine has a sound playback device: an ALSA playback node.
bool MachineHasPlaybackDevice() {
    // With the error_code overload a missing /dev/snd ends the loop at once and the answer is
    // false, with no exception thrown.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        // ALSA names PCM nodes pcmC<card>D<device> plus p for playback or c for capture, so
        // "pcmC0D0p" counts and "pcmC0D0c" does not.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p')
            return true;
    }
    return false;
}

// The real device: a machine without sound hardware (a build server) fails and
// says why; one with a device opens it.
TEST_F(PlayerTest, TheSystemsOutputDeviceOpensWhereThereIsOneAndElseFailsSayingWhy) {
    const bool hasDevice = MachineHasPlaybackDevice();
    CPortAudioDevice device;
    // The same device object opens twice, so a first open followed by Abort must leave it opening,
    // or failing, the same way again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<IAudioSink> sink;
        std::string error;
        const HRESULT hr = device.Open(AudioFormat{1, 8000}, sink, error);
        if (hasDevice) {
            EXPECT_EQ(hr, S_OK) << error;
            ASSERT_NE(sink, nullptr);
            sink->Abort();
        } else {
            EXPECT_EQ(hr, AUDIO_E_NODEVICE);
            EXPECT_EQ(sink, nullptr);
            EXPECT_EQ(error, "No sound output device is available.");
        }
    }
    std::unique_ptr<IAudioSink> sink;
    std::string error;
    // Zero channels is rejected as a bad format whether or not hardware is present.
    EXPECT_EQ(device.Open(AudioFormat{0, 8000}, sink, error), AUDIO_E_BADFORMAT);
}

}  // namespace
