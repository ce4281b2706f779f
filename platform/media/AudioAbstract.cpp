/*
 * Gives a read-only, seekable cursor over borrowed bytes and hands it to libsndfile through
 * virtual I/O callbacks, each of which casts its user pointer back to the stream. OpenFormat
 * rewinds the stream, opens it with sf_open_virtual and checks the format it reports. On success
 * the new AudioAbstract owns the SNDFILE: ReadFrames decodes from it and the destructor closes it.
 * On failure m_file stays null and m_error keeps the reason.
 */
#include "platform/media/AudioAbstract.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

std::int64_t CInputMemoryStream::Seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(m_position);
    else if (whence == SEEK_END)
        base = static_cast<std::int64_t>(m_size);
    else if (whence != SEEK_SET)
        return -1;
    // Refuses a position before the start or past the int64 range; with base 3, an offset of -5 is
    // refused.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return -1;
    // A position past the end is kept; Read there returns 0.
    m_position = static_cast<std::size_t>(base + offset);
    return base + offset;
}

std::size_t CInputMemoryStream::Read(void* destination, std::size_t count) {
    if (m_position >= m_size || count == 0)
        return 0;
    // Clamps to what is left: with size 10, position 7 and count 8, three bytes are copied.
    const std::size_t n = std::min(count, m_size - m_position);
    std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    return n;
}

namespace {

CInputMemoryStream& StreamOf(void* user) { return *static_cast<CInputMemoryStream*>(user); }

sf_count_t GetLength(void* user) { return static_cast<sf_count_t>(StreamOf(user).Size()); }

sf_count_t SeekTo(sf_count_t offset, int whence, void* user) { return StreamOf(user).Seek(offset, whence); }

sf_count_t ReadBytes(void* destination, sf_count_t count, void* user) {
    // A count of zero or less copies nothing, so it is never turned into a huge size_t.
    return count <= 0 ? 0 : static_cast<sf_count_t>(StreamOf(user).Read(destination, static_cast<std::size_t>(count)));
}

// The stream is read-only.
sf_count_t WriteBytes(const void*, sf_count_t, void*) { return 0; }

sf_count_t TellPosition(void* user) { return static_cast<sf_count_t>(StreamOf(user).Tell()); }

// The callbacks appear in SF_VIRTUAL_IO's field order: length, seek, read, write, tell.
SF_VIRTUAL_IO g_memoryIo = {GetLength, SeekTo, ReadBytes, WriteBytes, TellPosition};

}  // namespace

AudioAbstract::~AudioAbstract() {
    if (m_file)
        sf_close(static_cast<SNDFILE*>(m_file));
}

std::size_t AudioAbstract::ReadFrames(float* frames, std::size_t frameCount) {
    if (!m_file || !frames || frameCount == 0)
        return 0;
    const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(m_file), frames, static_cast<sf_count_t>(frameCount));
    // libsndfile reports zero or fewer frames at the end or on an error; both give 0.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::unique_ptr<AudioAbstract> OpenFormat(CInputMemoryStream& stream) {
    std::unique_ptr<AudioAbstract> audio(new AudioAbstract());
    // Rewinds so that a stream read before is parsed from its first byte.
    stream.Seek(0, SEEK_SET);
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, &stream);
    if (!file) {
        // With a null handle, sf_strerror reports why the last open failed.
        audio->m_error = sf_strerror(nullptr);
        return audio;
    }
    // An opened file without a usable format is closed here, because m_file is never set to it.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        audio->m_error = "The sound has no channels or no sample rate.";
        sf_close(file);
        return audio;
    }
    audio->m_file = file;
    audio->m_channels = info.channels;
    audio->m_sampleRate = info.samplerate;
    audio->m_frames = info.frames;
    return audio;
}
