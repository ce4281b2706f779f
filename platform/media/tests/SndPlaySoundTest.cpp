#include "platform/media/SndPlaySound.h"

#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/tests/WaveFixture.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using End = CRecordingAudioDevice::End;

class SndPlaySoundTest : public tovtest::TovricTest {
protected:
    void TearDown() override {
        sndPlaySound(nullptr, 0);   // no worker outlives the device
        TovricTest::TearDown();
    }

    CRecordingAudioDevice m_device;
    ScopedAudioDevice m_installed{m_device};
};

TEST_F(SndPlaySoundTest, PlaysTheFileOnTheInstalledDeviceWithoutWaitingForIt) {
    const std::string path = AppFile("item.wav");
    tovtest::WriteBytes(path, tovtest::MakeWave(2, 11025, 5000));
    AudioFormat format;
    const std::vector<float> expected = tovtest::DecodeWithSndfile(path, &format);
    // At this pace the sound would play for many minutes: the call returns while
    // it plays, and a null name stops it.
    m_device.SetPace(1000.0);
    ASSERT_TRUE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_EQ(m_device.GetRecording(1).end, End::Open);
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);

    // Played whole.
    m_device.SetPace(0.0);
    ASSERT_TRUE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
    ASSERT_TRUE(m_device.WaitForEnd(2, tovtest::kHangMs));
    const CRecordingAudioDevice::Recording r = m_device.GetRecording(2);
    EXPECT_EQ(r.format.channels, format.channels);
    EXPECT_EQ(r.format.sampleRate, format.sampleRate);
    EXPECT_EQ(r.frames, expected);

    // Without SND_ASYNC the call returns once the sound has played.
    EXPECT_TRUE(sndPlaySound(path.c_str(), SND_SYNC));
    EXPECT_EQ(m_device.GetRecording(3).frames, expected);
    EXPECT_EQ(m_device.GetRecording(3).end, End::Drained);
}

TEST_F(SndPlaySoundTest, ANewSoundOrANullNameStopsTheOneStillPlaying) {
    const std::string longSound = AppFile("long.wav");
    tovtest::WriteBytes(longSound, tovtest::MakeWave(1, 8000, 40000));
    m_device.SetPace(1000.0);   // longer than any wait: only a stop ends it
    ASSERT_TRUE(sndPlaySound(longSound.c_str(), SND_ASYNC));
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));
    ASSERT_TRUE(sndPlaySound(longSound.c_str(), SND_ASYNC));
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);
    ASSERT_TRUE(m_device.WaitForFrames(2, 1, tovtest::kHangMs));

    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    EXPECT_EQ(m_device.GetRecording(2).end, End::Aborted);
}

// What cannot be played plays nothing, silently, and opens no device: no default
// sound stands in.
TEST_F(SndPlaySoundTest, AFileThatIsNoPlayableSoundPlaysNothing) {
    namespace fs = std::filesystem;
    fs::create_directory(AppFile("folder.wav"));
    ASSERT_EQ(::mkfifo(AppFile("fifo.wav").c_str(), 0600), 0);
    tovtest::WriteFile(AppFile("notes.wav"), "not a sound at all");
    tovtest::WriteFile(AppFile("empty.wav"), "");
    const std::string cases[] = {
        AppFile("missing.wav"), AppFile("nofolder/a.wav"), AppFile("folder.wav"),
        AppFile("fifo.wav"),    AppFile("notes.wav"),      AppFile("empty.wav"),
        "",
    };
    // A FIFO is never opened for reading: that would wait for a writer that never comes.
    for (const std::string& path : cases) {
        EXPECT_FALSE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT)) << path;
        EXPECT_FALSE(sndPlaySound(path.c_str(), SND_SYNC)) << path;
    }
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

}  // namespace
