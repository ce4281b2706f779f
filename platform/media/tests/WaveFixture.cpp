/*
 * Builds PCM wave files byte by byte in little-endian RIFF layout, writes byte buffers to disk,
 * and decodes a file with libsndfile to give the tests a reference for their frames.
 */
#include "platform/media/tests/WaveFixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

namespace tovtest {

namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The array reference takes only a four-letter literal with its terminator; the terminator is not
// written.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> MakeWave(int channels, int sampleRate, int frames, int bitsPerSample) {
    const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bitsPerSample / 8);
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * bytesPerSample;
    // For 2 channels of 16-bit samples blockAlign is 4, and 10007 frames give 40028 data bytes.
    const std::uint32_t dataSize = blockAlign * static_cast<std::uint32_t>(frames);
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    // 36 counts "WAVE" (4), the fmt chunk with its header (8 + 16) and the data chunk header (8).
    Put32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(sampleRate));
    // Byte rate: 22050 Hz × 4 bytes per frame = 88200.
    Put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    Put16(out, static_cast<std::uint16_t>(blockAlign));
    Put16(out, static_cast<std::uint16_t>(bitsPerSample));
    PutTag(out, "data");
    Put32(out, dataSize);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Channel 0 carries 220 Hz and channel 1 440 Hz; the 0.8 amplitude keeps samples clear
            // of clipping.
            const double tone = 220.0 * (c + 1);
            const double v = 0.8 * std::sin(2 * M_PI * tone * f / sampleRate);
            // 8-bit samples are unsigned around 128; 16-bit ones are signed and stored through
            // their uint16 bit pattern.
            if (bitsPerSample == 8)
                out.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));
            else
                Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        }
    }
    return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed assertion here ends only this helper; the calling test still records the failure.
    ASSERT_TRUE(file.good()) << path;
}

std::vector<float> DecodeWithSndfile(const std::string& path, AudioFormat* format) {
    // sf_open for reading needs a zeroed SF_INFO, and it fills in frames, channels and sample
    // rate.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    // Interleaved: frames × channels floats, channel values of one frame side by side.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t n = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // A short read is reported, but the buffer comes back at full size.
    EXPECT_EQ(n, info.frames) << path;
    if (format)
        *format = AudioFormat{info.channels, info.samplerate};
    return frames;
}

}  // namespace tovtest
