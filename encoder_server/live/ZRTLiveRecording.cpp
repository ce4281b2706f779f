// The live object's raw recording of an encoder's received bytes, and the
// playback controls of an encoder that plays a recorded session file. Both work
// on the encoder of the handle under the encoder lock, so they never race the
// worker's step, which reads the transport under the same lock; a recording's
// file is opened outside it.
#include "encoder_server/live/ZRTLiveMembers.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"

#include <unistd.h>
#include <utility>

using namespace zrtlive;

// The answer tells whether the transport records: 1 (S_FALSE) when it started, 0
// when it did not (the encoder keeps the transport's error). The file is opened
// with no lock held, so a slow or refused open never holds up the worker or
// another client; the encoder's present recording ends first, as its file may be
// the one asked for.
HRESULT CZRTLive::StartRecord(LONG liEncoderHND, BSTR bstrFilename) {
    bool stopped = false;
    if (const HRESULT found = OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) {
            stopped = e.StopRecord();
            return S_OK;
        });
        found != S_OK || !stopped)
        return found;
    return Guarded([&]() -> HRESULT {
        DWORD error = 0;
        int fd = zrtfile::OpenRecording(Utf8FromBstr(bstrFilename).c_str(), &error);
        const HRESULT answer = OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) -> HRESULT {
            return e.AdoptRecord(std::exchange(fd, -1), error) ? S_FALSE : S_OK;
        });
        if (fd >= 0)   // the encoder went away meanwhile
            ::close(fd);
        return answer;
    });
}

HRESULT CZRTLive::StopRecord(LONG liEncoderHND) {
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) -> HRESULT { return e.StopRecord() ? S_FALSE : S_OK; });
}

namespace {

// A playback member's body with the player of the encoder's recorded session; an
// encoder on any other connection has no playback (0x800400FA).
template <class F>
HRESULT WithPlayer(CZRTLive& live, LONG liEncoderHND, F body) {
    return OnEncoder(live, liEncoderHND, [&](CZRTEncoder& e) -> HRESULT {
        CZRTProtocolSSFRecorded* player = e.GetSessionFile();
        if (player == nullptr)
            return Fail(ZRTAPI_E_NOT_SUPPORTED);
        return body(*player);
    });
}

template <class T, class V>
HRESULT PlayerGet(CZRTLive& live, LONG liEncoderHND, T* out, V value) {
    if (out == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithPlayer(live, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) { return Answer(out, value(p)); });
}

// A put the player may refuse by throwing (0x800400FD for a position outside the
// file); it then changes nothing.
template <class F>
HRESULT PlayerPut(CZRTLive& live, LONG liEncoderHND, F put) {
    return WithPlayer(live, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) {
        put(p);
        return S_OK;
    });
}

}  // namespace

HRESULT CZRTLive::get_PlaybackMode(LONG liEncoderHND, LONG* pliMode) {
    return PlayerGet(*this, liEncoderHND, pliMode, [](CZRTProtocolSSFRecorded& p) { return p.GetPlaybackMode(); });
}

HRESULT CZRTLive::put_PlaybackMode(LONG liEncoderHND, LONG liMode) {
    return WithPlayer(*this, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) -> HRESULT {
        if (liMode < ZRTAPI_PBM_STOP || liMode > ZRTAPI_PBM_LOOP)
            return Fail(ZRTAPI_E_INVALID_PROPERTY_VALUE);
        p.SetPlaybackMode(liMode);
        return S_OK;
    });
}

HRESULT CZRTLive::get_PlaybackStart(LONG liEncoderHND, LONG* pliStart) {
    return PlayerGet(*this, liEncoderHND, pliStart, [](CZRTProtocolSSFRecorded& p) { return p.GetPlaybackStartPosition(); });
}

HRESULT CZRTLive::put_PlaybackStart(LONG liEncoderHND, LONG liStart) {
    return PlayerPut(*this, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) { p.SetPlaybackStartPosition(liStart); });
}

HRESULT CZRTLive::get_PlaybackEnd(LONG liEncoderHND, LONG* pliEnd) {
    return PlayerGet(*this, liEncoderHND, pliEnd, [](CZRTProtocolSSFRecorded& p) { return p.GetPlaybackEndPosition(); });
}

HRESULT CZRTLive::put_PlaybackEnd(LONG liEncoderHND, LONG liEnd) {
    return PlayerPut(*this, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) { p.SetPlaybackEndPosition(liEnd); });
}

HRESULT CZRTLive::get_PlaybackPosition(LONG liEncoderHND, LONG* pliPosition) {
    return PlayerGet(*this, liEncoderHND, pliPosition, [](CZRTProtocolSSFRecorded& p) { return p.GetPlaybackPosition(); });
}

HRESULT CZRTLive::put_PlaybackPosition(LONG liEncoderHND, LONG liPosition) {
    return PlayerPut(*this, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) { p.SetPlaybackPosition(liPosition); });
}

HRESULT CZRTLive::get_PlaybackSpeed(LONG liEncoderHND, FLOAT* pfSpeed) {
    return PlayerGet(*this, liEncoderHND, pfSpeed, [](CZRTProtocolSSFRecorded& p) { return p.GetPlaybackSpeed(); });
}

HRESULT CZRTLive::put_PlaybackSpeed(LONG liEncoderHND, FLOAT fSpeed) {
    return PlayerPut(*this, liEncoderHND, [&](CZRTProtocolSSFRecorded& p) { p.SetPlaybackSpeed(fSpeed); });
}
