/*
 * Tests the point-sound player through CTestWave, against the SoundStoreTest fixture's database
 * (m_dataSource, Query, Exec, StoredColumns, StoredBlob) and its recording audio device m_device.
 * m_device numbers the sounds it is opened for (1, 2, 3 in opening order), logs each open, abort,
 * drain and close, and keeps the frames, the end kind and the writing thread of each sound. The
 * storing tests check that the stored block expands to the file and that a refused file leaves the
 * row as it was. The playing tests slow the device with SetPace so that only a stop can end a
 * sound, then check the log order, how each sound ended and which thread wrote it. The
 * cross-program tests use the player's named events, from a forked child or from a second player.
 */
#include "store/sound/OleDbWave.h"

#include "platform/base/Result.h"
#include "platform/media/NamedEvent.h"
#include "platform/media/PortAudioDevice.h"
#include "platform/media/tests/WaveFixture.h"
#include "store/core/ZLibBlock.h"
#include "store/sound/tests/SoundFixture.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"

#include <QCoreApplication>

#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using End = CRecordingAudioDevice::End;
using tovtest::CTestWave;

// kUnableToRetrieve is only the opening of the load-failure message; the full text is compared
// separately. So an expectation given here is met by a shown text that begins with it, as "Could
// not play the sound." is.
constexpr const char* kSaved = "Wave file successfully saved in database.";
constexpr const char* kDeleted = "Wave file successfully deleted from database.";
constexpr const char* kUnableToRetrieve = "Unable to retrieve audio data from database.";

// Answers message boxes from the script and notes the thread each one came on.
class ThreadNotingPrompter : public IPrompter {
public:
    // SetPrompter installs this prompter and returns the one it replaces, which the destructor
    // puts back. Nested prompters must therefore end in the reverse order of their creation, as
    // scope order gives.
    explicit ThreadNotingPrompter(tovtest::ScriptedPrompter& script) : m_script(script), m_previous(SetPrompter(this)) {}
    ~ThreadNotingPrompter() override { SetPrompter(m_previous); }

    // Notes the calling thread before passing the box to the script, so a test can prove which
    // thread showed a message.
    int ShowMessageBox(const MessageBoxRequest& request) override {
        threads.push_back(std::this_thread::get_id());
        return m_script.ShowMessageBox(request);
    }
    // The other dialogs are passed to the script unchanged and are not noted.
    FileDialogResult ShowFileDialog(const FileDialogRequest& r) override { return m_script.ShowFileDialog(r); }
    std::optional<std::string> ShowFolderDialog(const FolderRequest& r) override { return m_script.ShowFolderDialog(r); }
    std::optional<COLORREF> ShowColorDialog(const ColorRequest& r) override { return m_script.ShowColorDialog(r); }
    PrintResult ShowPrintDialog(const PrintRequest& r) override { return m_script.ShowPrintDialog(r); }

    std::vector<std::thread::id> threads;

private:
    tovtest::ScriptedPrompter& m_script;
    IPrompter* m_previous;
};

// The fixed seed 7 gives the same bytes on every run. Random bytes do not compress, so the stored
// block comes out larger than the file: the case that checks the size column comes from the file
// and not from the block.
std::vector<std::uint8_t> RandomBytes(std::size_t n) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

class OleDbWaveTest : public tovtest::SoundStoreTest {
protected:
    // Writes the bytes to a file of the test and stores it as point `pid`'s sound.
    std::string SaveFile(CTestWave& wave, long pid, const std::vector<std::uint8_t>& bytes,
                         const std::string& name = "sound.wav") {
        // The file is kept on disk so a test can decode it on its own. The save's own
        // ScriptedPrompter expects the success box and ends before the caller's next prompter
        // starts.
        const std::string path = AppFile(name);
        tovtest::WriteBytes(path, bytes);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, kSaved);
        EXPECT_EQ(wave.SaveToOleDB(m_dataSource, pid, path), S_OK);
        return path;
    }
};

// Runs for one real wave and one incompressible file. Each must keep the file's size in
// UncompressedSize, expand back to the exact file, stay in the writer's m_pData, and leave
// Description and Notes untouched.
TEST_F(OleDbWaveTest, TheStoredBlockExpandsToTheFileByteForByte) {
    struct Case { const char* what; std::vector<std::uint8_t> bytes; } const cases[] = {
        {"wave file", tovtest::MakeWave(1, 8000, 4000)},
        // Compressing makes it larger; what is stored must still be the file, sized as the file.
        {"incompressible", RandomBytes(3000)},
    };
    for (const Case& c : cases) {
        CTestWave wave;
        SaveFile(wave, 2, c.bytes);
        EXPECT_EQ(Query("SELECT UncompressedSize FROM tblPoints WHERE PID = 2"), std::to_string(c.bytes.size())) << c.what;
        const std::vector<std::uint8_t> block = StoredBlob(2);
        // The buffer is exactly the file's length. A zero result from ZLibUncompress therefore
        // also proves that the stored size is enough to hold the whole expansion.
        std::vector<std::uint8_t> expanded(c.bytes.size());
        ASSERT_EQ(ZLibUncompress(block.data(), static_cast<DWORD>(block.size()), expanded.data(),
                                 static_cast<DWORD>(expanded.size())), 0) << c.what;
        EXPECT_EQ(expanded, c.bytes) << c.what;
        EXPECT_EQ(wave.m_pData, c.bytes) << c.what;

        // A second player with empty m_pData, so what it loads can only have come from the
        // database.
        CTestWave reader;
        EXPECT_EQ(reader.LoadFromOleDB(m_dataSource, 2), 0) << c.what;
        EXPECT_TRUE(reader.m_bLoaded) << c.what;
        EXPECT_EQ(reader.m_nSize, c.bytes.size()) << c.what;
        EXPECT_EQ(reader.m_pData, c.bytes) << c.what;
        EXPECT_EQ(Query("SELECT Description || '|' || Notes FROM tblPoints WHERE PID = 2"),
                  "Yunmen|Below the clavicle") << "the point's other columns stay";
    }
}

// A sound is stored first so that a failed save visibly changing the row would show in the
// StoredColumns snapshot.
TEST_F(OleDbWaveTest, AFileThatCannotBeStoredFailsSilentlyAndLeavesTheRowAsItWas) {
    StoreSound(2, tovtest::MakeWave(1, 8000, 100));
    const std::string before = StoredColumns(2);
    tovtest::WriteFile(AppFile("empty.wav"), "");
    fs::create_directory(AppFile("folder.wav"));
    // Each case fails before reading any bytes: no name, a missing path, a zero-length file, a
    // directory, and /dev/null, which exists but is a device rather than a regular file.
    struct Case { const char* what; std::string path; } const cases[] = {
        {"no name", ""},
        {"missing file", AppFile("missing.wav")},
        {"zero-length file", AppFile("empty.wav")},
        {"folder", AppFile("folder.wav")},
        {"device", "/dev/null"},
    };
    for (const Case& c : cases) {
        CTestWave wave;
        tovtest::ScriptedPrompter prompts;  // nothing may be shown
        EXPECT_TRUE(FAILED(wave.SaveToOleDB(m_dataSource, 2, c.path))) << c.what;
        EXPECT_EQ(StoredColumns(2), before) << c.what;
        EXPECT_TRUE(prompts.Shown().empty()) << c.what;
    }
}

// The file gets no permissions at all, so opening it fails with the system's access error,
// expected in its Win32 HRESULT form. Root bypasses file permissions, so the test is skipped
// there.
TEST_F(OleDbWaveTest, AFileThatCannotBeReadGivesTheSystemsCode) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const std::string path = AppFile("locked.wav");
    tovtest::WriteBytes(path, tovtest::MakeWave(1, 8000, 100));
    fs::permissions(path, fs::perms::none, fs::perm_options::replace);
    CTestWave wave;
    EXPECT_EQ(wave.SaveToOleDB(m_dataSource, 2, path), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // "0:null" is the fixture's point 2 before any save: size 0 and a NULL block, which the failed
    // save must leave as it was.
    EXPECT_EQ(StoredColumns(2), "0:null");
}

TEST_F(OleDbWaveTest, StoringOrDeletingTheSoundOfAPointWithoutARowFails) {
    const std::string path = AppFile("sound.wav");
    tovtest::WriteBytes(path, tovtest::MakeWave(1, 8000, 100));
    // The row count and size total are taken before and after, so an inserted row or a size
    // written anywhere would change the string.
    const std::string rows = Query("SELECT count(*) || ':' || total(UncompressedSize) FROM tblPoints");
    CTestWave wave;
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "There is no point 999").ExpectMessageBox(IDOK, "There is no point 999");
    EXPECT_EQ(wave.SaveToOleDB(m_dataSource, 999, path), DB_E_NOTFOUND);
    EXPECT_EQ(wave.DeleteSound(m_dataSource, 999), DB_E_NOTFOUND);
    EXPECT_EQ(Query("SELECT count(*) || ':' || total(UncompressedSize) FROM tblPoints"), rows);
}

TEST_F(OleDbWaveTest, ADeletedSoundIsGoneAndPlayingItSaysNothing) {
    CTestWave wave;
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 800));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, kDeleted);
        EXPECT_EQ(wave.DeleteSound(m_dataSource, 2), S_OK);
    }
    // StoredColumns joins UncompressedSize and the block: after a delete the block is empty rather
    // than NULL.
    EXPECT_EQ(StoredColumns(2), "0:") << "UncompressedSize 0 and an empty block";
    tovtest::ScriptedPrompter none;
    EXPECT_FALSE(wave.PlaySoundA(m_dataSource, 2, true));
    EXPECT_EQ(wave.LoadFromOleDB(m_dataSource, 2), 0);
    EXPECT_FALSE(wave.m_bLoaded);
    // SinkCount 0 means the device was never opened, so PlaySoundA returned before reaching the
    // worker.
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

TEST_F(OleDbWaveTest, APointWithoutASoundPlaysNothingAndSaysNothing) {
    // The block is left non-empty while the size stays 0, so the size column alone must decide
    // that the point has no sound.
    Exec("UPDATE tblPoints SET AudioBlob = X'789C' WHERE PID = 2;");  // a stale block beside size 0
    for (long pid : {1L, 2L, 3L}) {
        for (bool showError : {false, true}) {
            CTestWave wave;
            tovtest::ScriptedPrompter none;
            EXPECT_FALSE(wave.PlaySoundA(m_dataSource, pid, showError)) << pid;
            EXPECT_FALSE(wave.m_bLoaded) << pid;
        }
    }
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

// Point 999 has no row. With showError false the failure is silent; with it true, exactly one
// error-icon box appears.
TEST_F(OleDbWaveTest, APointNotInTheDatabaseTellsTheUserOnlyWhenAsked) {
    CTestWave wave;
    {
        tovtest::ScriptedPrompter none;
        EXPECT_FALSE(wave.PlaySoundA(m_dataSource, 999, false));
    }
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kUnableToRetrieve);
    EXPECT_FALSE(wave.PlaySoundA(m_dataSource, 999, true));
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONERROR);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Unable to retrieve audio data from database. It may be necessary to reload the audio file for this point.");
}

// The cases give a block that is not zlib, a size far beyond the block, a negative size, a size
// beyond 32 bits, and an empty block. All must be refused.
TEST_F(OleDbWaveTest, ADamagedStoredSoundIsRefusedBeforeAnythingIsAllocatedOrPlayed) {
    struct Case { const char* what; const char* sql; } const cases[] = {
        {"not zlib", "UPDATE tblPoints SET UncompressedSize = 100, AudioBlob = X'0102030405' WHERE PID = 2;"},
        {"size beyond the block", "UPDATE tblPoints SET UncompressedSize = 2147483647, AudioBlob = X'789C0300' WHERE PID = 2;"},
        {"negative size", "UPDATE tblPoints SET UncompressedSize = -5, AudioBlob = X'789C0300' WHERE PID = 2;"},
        {"size beyond 32 bits", "UPDATE tblPoints SET UncompressedSize = 8589934592, AudioBlob = X'789C0300' WHERE PID = 2;"},
        {"empty block", "UPDATE tblPoints SET UncompressedSize = 10, AudioBlob = X'' WHERE PID = 2;"},
    };
    for (const Case& c : cases) {
        Exec(c.sql);
        CTestWave wave;
        tovtest::ScriptedPrompter prompts;
        // Three boxes in order: one from the direct LoadFromOleDB call, then one from the load
        // inside PlaySoundA, then the retrieve failure that PlaySoundA shows because showError is
        // true.
        prompts.ExpectMessageBox(IDOK, "Sound decompression failed.")
            .ExpectMessageBox(IDOK, "Sound decompression failed.")
            .ExpectMessageBox(IDOK, kUnableToRetrieve);
        EXPECT_EQ(wave.LoadFromOleDB(m_dataSource, 2), E_FAIL) << c.what;
        EXPECT_FALSE(wave.m_bLoaded) << c.what;
        EXPECT_FALSE(wave.PlaySoundA(m_dataSource, 2, true)) << c.what;
    }
    EXPECT_EQ(m_device.SinkCount(), 0u);
}

// A stereo 11025 Hz wave is decoded independently with libsndfile. The device must receive the
// same channel count, rate and samples, and the sound must end drained, not aborted.
TEST_F(OleDbWaveTest, TheFramesThatReachTheDeviceAreTheDecodedFile) {
    CTestWave wave;
    const std::string path = SaveFile(wave, 2, tovtest::MakeWave(2, 11025, 6000));
    AudioFormat format;
    const std::vector<float> expected = tovtest::DecodeWithSndfile(path, &format);

    tovtest::ScriptedPrompter none;
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForEnd(1, tovtest::kHangMs));
    const CRecordingAudioDevice::Recording r = m_device.GetRecording(1);
    EXPECT_EQ(r.end, End::Drained);
    EXPECT_EQ(r.format.channels, format.channels);
    EXPECT_EQ(r.format.sampleRate, format.sampleRate);
    EXPECT_EQ(r.frames, expected);
}

TEST_F(OleDbWaveTest, PlayingASecondSoundStopsTheFirstBeforeTheSecondStarts) {
    CTestWave wave;
    SaveFile(wave, 1, tovtest::MakeWave(1, 8000, 24000));
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 800));
    tovtest::ScriptedPrompter none;

    // The 100 ms close delay means that if the worker opened sound 2 before sound 1's device had
    // closed, "open 2" would appear before "close 1" in the log.
    m_device.SetPace(1000.0);     // longer than any wait: only a stop ends it
    m_device.SetCloseDelay(100);  // the first device takes its time to close
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 1, true));
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));
    m_device.SetPace(0);
    m_device.SetCloseDelay(0);
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForEnd(2, tovtest::kHangMs));
    // Closing the device follows the drain, so the log is awaited until all six entries are
    // present before it is compared.
    EXPECT_TRUE(tovtest::WaitUntil([&] { return m_device.Log().size() >= 6; }));

    EXPECT_EQ(m_device.Log(),
              (std::vector<std::string>{"open 1", "abort 1", "close 1", "open 2", "drained 2", "close 2"}));
    // Fewer than 24000 frames shows that sound 1 was cut off rather than played out.
    EXPECT_LT(m_device.GetRecording(1).FrameCount(), 24000u);
    EXPECT_EQ(m_device.GetRecording(2).FrameCount(), 800u);
}

// The player keeps one worker for every sound, and a sound asked for over a
// playing one starts without waiting for a block of the old one to be taken.
TEST_F(OleDbWaveTest, OneWorkerPlaysEverySoundAndANewSoundStartsAtOnce) {
    CTestWave wave;
    SaveFile(wave, 1, tovtest::MakeWave(1, 8000, 24000));  // 3 s
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 800));
    tovtest::ScriptedPrompter none;

    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForEnd(1, tovtest::kHangMs));
    // Recording 2 is point 1's sound. At this pace its current block cannot finish, so recording 3
    // receiving frames proves that the device's write was cut short instead of waited out.
    m_device.SetPace(1000000.0);   // a block of 10 ms takes hours: the new sound cannot wait for it
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 1, true));
    ASSERT_TRUE(m_device.WaitForFrames(2, 1, tovtest::kHangMs));
    m_device.SetPace(0);
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForFrames(3, 1, tovtest::kHangMs));
    ASSERT_TRUE(m_device.WaitForEnd(3, tovtest::kHangMs));

    EXPECT_EQ(m_device.GetRecording(2).end, End::Aborted);
    // All three sounds were written by the same thread, and it is not the test thread: one worker
    // serves every sound.
    EXPECT_NE(m_device.GetRecording(1).writer, std::this_thread::get_id());
    EXPECT_EQ(m_device.GetRecording(2).writer, m_device.GetRecording(1).writer);
    EXPECT_EQ(m_device.GetRecording(3).writer, m_device.GetRecording(1).writer);
}

TEST_F(OleDbWaveTest, CancelSoundReturnsAtOnceWhenNothingPlaysAndStopsWhatPlays) {
    CTestWave wave;
    SaveFile(wave, 1, tovtest::MakeWave(1, 8000, 400));
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 24000));
    tovtest::ScriptedPrompter none;

    // With nothing playing there is nothing to wait for: the cancel event, which
    // would stop other programs' sounds too, is left alone.
    CNamedEvent cancelEvent;
    ASSERT_EQ(cancelEvent.Create("CancelSndEvent"), S_OK);
    cancelEvent.Reset();
    EXPECT_TRUE(wave.CancelSound()) << "never played";
    EXPECT_FALSE(cancelEvent.IsSet()) << "never played";

    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 1, true));
    ASSERT_TRUE(m_device.WaitForEnd(1, tovtest::kHangMs));
    EXPECT_TRUE(tovtest::WaitUntil([&] { return m_device.Log().size() >= 3; }));
    // The worker marks the sound ended just after the device has closed; a cancel
    // before that still stops it. Once it has, the event is left alone.
    EXPECT_TRUE(tovtest::PollUntil([&] {
        cancelEvent.Reset();
        return wave.CancelSound() && !cancelEvent.IsSet();
    })) << "played to its end";

    m_device.SetPace(1000.0);   // longer than any wait: only the cancel ends it
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForFrames(2, 1, tovtest::kHangMs));
    // The device is paced so that only the cancel can end sound 2, and it must end aborted.
    EXPECT_TRUE(wave.CancelSound()) << "playing";
    ASSERT_TRUE(m_device.WaitForEnd(2, tovtest::kHangMs));
    EXPECT_EQ(m_device.GetRecording(2).end, End::Aborted);
}

TEST_F(OleDbWaveTest, ACancelFromAnotherProgramOfTheUserStopsTheSound) {
    CTestWave wave;
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 40000));
    tovtest::ScriptedPrompter none;
    CNamedEvent playing;
    ASSERT_EQ(playing.Create("SoundTestPlaying"), S_OK);

    // The other program: it opens the player's events by name and cancels.
    const pid_t child = tovtest::ForkChild([] {
        CNamedEvent go, cancel, cancelled;
        if (FAILED(go.Create("SoundTestPlaying")) || FAILED(cancel.Create("CancelSndEvent")) ||
            FAILED(cancelled.Create("SndCancelledEvent")) || !go.Wait(tovtest::kHangMs))
            return 2;
        cancelled.Reset();
        cancel.Set();
        return cancelled.Wait(tovtest::kHangMs) ? 0 : 3;
    });
    m_device.SetPace(1000.0);   // longer than any wait: only the cancel ends it
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));
    // Set only after sound 1 has reached the device, so the child's cancel meets a sound that is
    // already playing.
    playing.Set();
    EXPECT_EQ(tovtest::WaitChild(child), 0);
    ASSERT_TRUE(m_device.WaitForEnd(1, tovtest::kHangMs));
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted);
    EXPECT_LT(m_device.GetRecording(1).FrameCount(), 40000u);
}

// The usual case: the other program moves to its next point, so it cancels its
// own sound and starts the next one, resetting the cancel event at once.
TEST_F(OleDbWaveTest, AnotherProgramThatCancelsAndPlaysOnStopsTheSoundToo) {
    // Two player objects in one process stand for two programs; they share the named events
    // because those are per user.
    CTestWave here, otherProgram;
    SaveFile(here, 1, tovtest::MakeWave(1, 8000, 24000));  // 3 s
    SaveFile(here, 2, tovtest::MakeWave(1, 8000, 24000));
    tovtest::ScriptedPrompter none;
    // This program's device takes its blocks slowly, so its player looks at the
    // event only every 100 ms, long after the other program has reset it.
    // Left alone it would play for 30 s; stopped, it ends aborted.
    m_device.SetPace(10.0);
    ASSERT_TRUE(here.PlaySoundA(m_dataSource, 1, true));
    ASSERT_TRUE(m_device.WaitForFrames(1, 1, tovtest::kHangMs));
    m_device.SetPace(1000.0);   // longer than any wait: only a stop ends it
    ASSERT_TRUE(otherProgram.PlaySoundA(m_dataSource, 2, true));
    ASSERT_TRUE(m_device.WaitForFrames(2, 1, tovtest::kHangMs));

    // otherProgram playing again cancels its own sound and starts the next one. That sets and soon
    // resets the shared cancel event, which must still stop the slow player `here`.
    ASSERT_TRUE(otherProgram.PlaySoundA(m_dataSource, 2, true));
    EXPECT_TRUE(m_device.WaitForEnd(1, tovtest::kHangMs)) << "this program's sound stops too";
    EXPECT_EQ(m_device.GetRecording(1).end, End::Aborted) << "stopped, not played to its end";
    EXPECT_EQ(m_device.GetRecording(2).end, End::Aborted);
    // Recording 3 is otherProgram's next sound. The final CancelSound stops it, so no sound
    // outlives the test.
    ASSERT_TRUE(m_device.WaitForFrames(3, 1, tovtest::kHangMs)) << "and the other program's next sound plays";
    EXPECT_TRUE(otherProgram.CancelSound());
}

TEST_F(OleDbWaveTest, NoSoundDeviceIsReportedOnTheUserInterfaceThreadAndTheSoundStays) {
    CTestWave wave;
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 800));
    const std::string stored = StoredColumns(2);
    // Every open of the recording device now fails with this code and text, so the worker meets
    // the failure only after PlaySoundA has returned true.
    m_device.FailOpen(AUDIO_E_NODEVICE, "No sound output device is available.");

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Could not play the sound.");
    ThreadNotingPrompter noting(prompts);
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true)) << "the sound started; the worker meets the failure";
    EXPECT_TRUE(tovtest::WaitUntil([&] { return !prompts.Shown().empty(); }));
    ASSERT_EQ(prompts.Shown().size(), 1u);
    // The worker's report carries the device's own text in brackets after a newline.
    EXPECT_EQ(prompts.Shown()[0].text, "Could not play the sound.\n[No sound output device is available.]");
    EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONERROR);
    // One box, shown on the test thread, which made the player, never on the worker.
    EXPECT_EQ(noting.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // A failure to play leaves the stored sound unchanged.
    EXPECT_EQ(StoredColumns(2), stored);
    EXPECT_TRUE(wave.CancelSound());
}

// The same on the real output device, when this machine has none (build servers).
TEST_F(OleDbWaveTest, OnAMachineWithoutASoundCardPlayingFailsClearlyAndQuickly) {
    {
        // If the real PortAudio device opens, the machine has sound hardware and the test is
        // skipped; the probe's sink ends with the block.
        CPortAudioDevice probe;
        std::unique_ptr<IAudioSink> sink;
        std::string error;
        if (SUCCEEDED(probe.Open(AudioFormat{1, 8000}, sink, error)))
            GTEST_SKIP() << "this machine has a sound device";
    }
    CTestWave wave;
    SaveFile(wave, 2, tovtest::MakeWave(1, 8000, 800));
    CPortAudioDevice real;
    // ScopedAudioDevice puts the real device in place of the fixture's recording device for the
    // rest of the test.
    ScopedAudioDevice installed(real);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Could not play the sound.");
    ASSERT_TRUE(wave.PlaySoundA(m_dataSource, 2, true));
    EXPECT_TRUE(tovtest::WaitUntil([&] { return !prompts.Shown().empty(); }));
    EXPECT_TRUE(wave.CancelSound());
}

}  // namespace
