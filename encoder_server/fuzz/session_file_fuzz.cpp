// Fuzz entry for single session files: the input is the file. It is opened by the
// player; a refused file must give one of the reader's codes and leave no file
// open. An accepted one is played twice on a manual clock, once to the end in
// pieces and once in a loop over part of its range at another speed; positions
// must stay inside the range, samples must name an input of the file, and nothing
// is offered beyond the file. A failed check aborts.
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"
#include "platform/base/Clock.h"
#include "testing/fuzz/FuzzCheck.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

class CheckingSink : public CZRTPacketCallbacks {
public:
    explicit CheckingSink(LONG inputs) : m_liInputs(inputs) {}
    void OnStatusComplete() override {}
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        FUZZ_CHECK(values != nullptr && count >= 0);
        if (kind == 1 || kind == 12)
            FUZZ_CHECK(index >= 0 && index < m_liInputs);
        else
            FUZZ_CHECK((kind == 11 || kind == 13) && index == -1);
    }
    void OnPacketsMissing(LONG) override {}
    void OnReset() override {}
    void OnPacket(CZRTPacket3*) override {}
    void OnPacketError(CZRTPacket3*) override {}

private:
    LONG m_liInputs;
};

// The file the player opens: an anonymous memory file, rewritten for each input.
struct InputFile {
    InputFile() : fd(memfd_create("session.SSF", 0)), path("/proc/self/fd/" + std::to_string(fd)) {
        FUZZ_CHECK(fd >= 0);
    }
    int fd;
    std::string path;
};

void CheckPosition(const CZRTProtocolSSFRecorded& player) {
    if (player.GetPlaybackEndPosition() < 0)
        return;
    FUZZ_CHECK(player.GetPlaybackPosition() >= player.GetPlaybackStartPosition());
    FUZZ_CHECK(player.GetPlaybackPosition() <= player.GetPlaybackEndPosition());
}

// At most `reads` reads of pieces of at most `piece` bytes, each parsed.
void Play(CZRTProtocolSSFRecorded& player, ManualClock& clock, std::size_t fileSize, std::size_t piece, int reads) {
    std::vector<std::uint8_t> buffer(piece);
    for (int i = 0; i < reads; ++i) {
        clock.Advance(50);
        DWORD available = 0;
        FUZZ_CHECK(player.BytesAvailable(&available));
        FUZZ_CHECK(available <= fileSize);
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(available, piece));
        FUZZ_CHECK(player.Read(buffer.data(), &count));
        FUZZ_CHECK(count <= available);
        player.Parse(buffer.data(), static_cast<LONG>(count));
        CheckPosition(player);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile file;
    FUZZ_CHECK(::ftruncate(file.fd, 0) == 0);
    FUZZ_CHECK(size == 0 || ::pwrite(file.fd, data, size, 0) == static_cast<ssize_t>(size));
    const std::string& path = file.path;

    ManualClock clock;
    ScopedClock scope(clock);
    CZRTProtocolSSFRecorded player;
    try {
        player.Open(path.c_str());
    } catch (const CZRTAPI_Exception& e) {
        FUZZ_CHECK(e.m_hResult == ZRTAPI_E_SINGLE_SESSION_FILE || e.m_hResult == ZRTAPI_E_DATA_NOT_AVAILABLE ||
                   e.m_hResult == ZRTAPI_E_INTERNAL);
        FUZZ_CHECK(!player.IsFileOpen());
        return 0;
    }
    FUZZ_CHECK(player.GetPlaybackEndPosition() == player.GetTotalTicks() - 1);
    FUZZ_CHECK(player.GetSensorCount() <= CZRTSession::kMaxSensors);
    CheckingSink sink(player.GetSensorCount());
    player.SetSink(&sink);

    // Once, to the end, in pieces that split records.
    player.SetPlaybackSpeed(-1.0f);
    FUZZ_CHECK(player.StartDevice() || player.GetPlaybackEndPosition() < 0);   // no ticks, no playback
    Play(player, clock, size, 1 + size % 61, 64);

    // In a loop over the second half of the range, at one and a half times the speed.
    const LONG end = player.GetPlaybackEndPosition();
    if (end >= 0) {
        try {
            player.SetPlaybackStartPosition(end / 2);
            player.SetPlaybackMode(ZRTAPI_PBM_LOOP);
        } catch (const CZRTAPI_Exception& e) {
            FUZZ_CHECK(e.m_hResult == ZRTAPI_E_INVALID_POSITION);
        }
        player.SetPlaybackSpeed(1.5f);
        Play(player, clock, size, 4096, 32);
    }
    player.StopDevice();
    FUZZ_CHECK(player.Close());
    return 0;
}
