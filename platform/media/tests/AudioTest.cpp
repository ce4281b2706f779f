/*
 * Tests decoding sounds from memory. Wave bytes built by the fixture are decoded through
 * CInputMemoryStream and OpenFormat and compared with libsndfile reading the same bytes from a
 * file. Bytes that are no sound must still give an object that reports its failure, and the memory
 * stream's Seek and Read must act like a file's.
 */
#include "platform/media/AudioAbstract.h"

#include "platform/media/tests/WaveFixture.h"
#include "testing/TestEnvironment.h"

#include <cstdio>

namespace {

// Reads in blocks until ReadFrames answers 0 and keeps only the n frames each read gave: 3001
// frames at 333 per block come as nine full blocks of 2997 frames, then 4.
std::vector<float> ReadAll(AudioAbstract& audio, std::size_t blockFrames) {
    std::vector<float> all;
    std::vector<float> block(blockFrames * static_cast<std::size_t>(audio.Channels()));
    while (std::size_t n = audio.ReadFrames(block.data(), blockFrames))
        all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(n * audio.Channels()));
    return all;
}

class AudioTest : public tovtest::TovricTest {};

TEST_F(AudioTest, ASoundInMemoryDecodesAsLibsndfileDecodesTheFile) {
    // Mono and stereo, 16 and 8 bits, a frame count that the block size does not divide, and an
    // empty sound of 0 frames.
    struct Case { int channels, rate, frames, bits; } const cases[] = {
        {1, 8000, 8000, 16}, {2, 44100, 5000, 16}, {1, 11025, 3001, 8}, {2, 22050, 0, 16},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> wave = tovtest::MakeWave(c.channels, c.rate, c.frames, c.bits);
        const std::string path = AppFile("fixture.wav");
        tovtest::WriteBytes(path, wave);
        AudioFormat expectedFormat;
        const std::vector<float> expected = tovtest::DecodeWithSndfile(path, &expectedFormat);

        CInputMemoryStream stream(wave.data(), wave.size());
        std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
        ASSERT_TRUE(audio && audio->IsUsable()) << c.rate << ": " << (audio ? audio->GetErrorText() : "");
        EXPECT_EQ(audio->Channels(), expectedFormat.channels);
        EXPECT_EQ(audio->SampleRate(), expectedFormat.sampleRate);
        EXPECT_EQ(audio->Frames(), c.frames);
        // The samples must equal libsndfile's exactly, not just come close.
        EXPECT_EQ(ReadAll(*audio, 333), expected) << c.channels << "x" << c.rate;
        // Once everything is read, a further read gives 0 frames, even with no buffer.
        EXPECT_EQ(audio->ReadFrames(nullptr, 10), 0u);
    }
}

TEST_F(AudioTest, BytesThatAreNoSoundGiveAnUnusableObject) {
    const std::vector<std::uint8_t> wave = tovtest::MakeWave(1, 8000, 100);
    const std::string text = "This is not a sound at all, just some words in a file.";
    struct Case { const char* what; std::vector<std::uint8_t> bytes; } const cases[] = {
        {"empty", {}},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"header cut short", std::vector<std::uint8_t>(wave.begin(), wave.begin() + 20)},
    };
    for (const Case& c : cases) {
        CInputMemoryStream stream(c.bytes.data(), c.bytes.size());
        std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
        // OpenFormat gives an object even for bad bytes; the object itself says it is unusable,
        // with error text and 0 channels.
        ASSERT_TRUE(audio) << c.what << ": the object is always returned";
        EXPECT_FALSE(audio->IsUsable()) << c.what;
        EXPECT_FALSE(audio->GetErrorText().empty()) << c.what;
        EXPECT_EQ(audio->Channels(), 0) << c.what;
        float frame[4];
        EXPECT_EQ(audio->ReadFrames(frame, 1), 0u) << c.what;
    }
}

TEST_F(AudioTest, TheMemoryStreamSeeksLikeAFile) {
    const char bytes[] = "0123456789";
    CInputMemoryStream stream(bytes, 10);
    // Seek answers the new position or -1, and a -1 leaves the position where it was. From 9,
    // SEEK_END -11 would land at -1 and fails; SEEK_END 5 goes past the end to 15; from 15,
    // SEEK_CUR -20 fails; whence 99 fails.
    struct Step { std::int64_t offset; int whence; std::int64_t position; } const steps[] = {
        {4, SEEK_SET, 4}, {2, SEEK_CUR, 6}, {-1, SEEK_END, 9}, {-11, SEEK_END, -1},
        {5, SEEK_END, 15}, {-20, SEEK_CUR, -1}, {0, 99, -1},
    };
    for (const Step& s : steps) {
        const std::size_t before = stream.Tell();
        EXPECT_EQ(stream.Seek(s.offset, s.whence), s.position) << s.offset << "/" << s.whence;
        EXPECT_EQ(static_cast<std::int64_t>(stream.Tell()), s.position < 0 ? static_cast<std::int64_t>(before) : s.position);
    }
    char out[4] = {};
    // The position is still 15, past the 10 bytes.
    EXPECT_EQ(stream.Read(out, 4), 0u) << "past the end";
    stream.Seek(8, SEEK_SET);
    // From 8 only two bytes are left, so a read of 4 gives 2.
    EXPECT_EQ(stream.Read(out, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "89");
}

}  // namespace
