// Sounds for the tests of the media layer and of the point-sound player: wave
// files made in memory, and libsndfile's own decoding of a file on disk to
// compare what a sink received against.
#pragma once

#include "platform/media/AudioDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovtest {

// A PCM wave file (RIFF/WAVE, 16-bit or 8-bit samples) of `frames` frames: a
// different tone in each channel, so swapped or dropped channels show.
std::vector<std::uint8_t> MakeWave(int channels, int sampleRate, int frames, int bitsPerSample = 16);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The frames libsndfile decodes from the file at `path` (interleaved floats), and
// its format; fails the current test when the file cannot be read.
std::vector<float> DecodeWithSndfile(const std::string& path, AudioFormat* format = nullptr);

}  // namespace tovtest
