#include "platform/media/SndPlaySound.h"

#include "platform/media/RecordingAudioDevice.h"
#include "platform/media/tests/WaveFixture.h"
#include "testing/TestEnvironment.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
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
    m_device.SetPace(1.0);   // about half a second

    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
    ASSERT_TRUE(m_device.WaitForEnd(1, 5000));
    const CRecordingAudioDevice::Recording r = m_device.GetRecording(1);
    EXPECT_EQ(r.format.channels, format.channels);
    EXPECT_EQ(r.format.sampleRate, format.sampleRate);
    EXPECT_EQ(r.frames, expected);

    // Without SND_ASYNC the call returns once the sound has played.
    m_device.SetPace(0.0);
    EXPECT_TRUE(sndPlaySound(path.c_str(), SND_SYNC));
    EXPECT_EQ(m_device.GetRecording(2).frames, expected);
    EXPECT_EQ(m_device.GetRecording(2).end, End::Drained);
}

TEST_F(SndPlaySoundTest, ANewSoundOrANullNameStopsTheOneStillPlaying) {
    const std::string longSound = AppFile("long.wav");
    tovtest::WriteBytes(longSound, tovtest::MakeWave(1, 8000, 40000));   // 5 s
    m_device.SetPace(1.0);
    ASSERT_TRUE(sndPlaySound(longSound.c_str(), SND_ASYNC));
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, 5000));
    ASSERT_TRUE(sndPlaySound(longSound.c_str(), SND_ASYNC));
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);
    ASSERT_TRUE(m_device.WaitForFrames(2, 1, 5000));

    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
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
    for (const std::string& path : cases) {
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT)) << path;
        EXPECT_FALSE(sndPlaySound(path.c_str(), SND_SYNC)) << path;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << path;   // a FIFO never blocks
    }
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

}  // namespace
