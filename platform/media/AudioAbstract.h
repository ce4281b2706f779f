// A sound read from bytes in memory. CInputMemoryStream is the input stream over
// the bytes (it borrows them: they must outlive the stream and everything read
// from it). OpenFormat reads the sound's format from the stream with libsndfile's
// virtual I/O, so any format libsndfile reads (wave files above all) is accepted,
// and returns a new AudioAbstract that the caller owns.
//
// The object is always returned; IsUsable tells whether its stream could be
// interpreted as a sound. Only a usable object has a format and frames; an
// unusable one keeps libsndfile's reason in GetErrorText. Frames come out as
// interleaved 32-bit floats in [-1, 1], as libsndfile decodes them.
// An object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CInputMemoryStream {
public:
    CInputMemoryStream(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}

    std::size_t Size() const { return m_size; }
    std::size_t Tell() const { return m_position; }
    // Moves to offset from the start, the current position or the end (SEEK_SET,
    // SEEK_CUR, SEEK_END). A position before the start is refused (-1); one past the
    // end is kept, and reads there return nothing. Returns the new position.
    std::int64_t Seek(std::int64_t offset, int whence);
    // Copies up to `count` bytes; the number copied.
    std::size_t Read(void* destination, std::size_t count);

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

class AudioAbstract {
public:
    ~AudioAbstract();
    AudioAbstract(const AudioAbstract&) = delete;
    AudioAbstract& operator=(const AudioAbstract&) = delete;

    bool IsUsable() const { return m_file != nullptr; }
    const std::string& GetErrorText() const { return m_error; }

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }
    std::int64_t Frames() const { return m_frames; }

    // Reads up to frameCount frames into `frames` (room for frameCount x Channels()
    // floats); the number read, 0 at the end, on a read error or when not usable.
    std::size_t ReadFrames(float* frames, std::size_t frameCount);

private:
    friend std::unique_ptr<AudioAbstract> OpenFormat(CInputMemoryStream& stream);
    AudioAbstract() = default;

    void* m_file = nullptr;  // libsndfile's SNDFILE
    int m_channels = 0;
    int m_sampleRate = 0;
    std::int64_t m_frames = 0;
    std::string m_error;
};

// Reads the format of the sound in `stream`, which must outlive the result.
std::unique_ptr<AudioAbstract> OpenFormat(CInputMemoryStream& stream);
