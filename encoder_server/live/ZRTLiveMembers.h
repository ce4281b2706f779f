// What the live object's member bodies share, for the source files that hold
// them by subject: a body runs guarded (a CZRTAPI_Exception becomes its code with
// error information for ZRTLive and IZRTLive, nothing else crosses the
// interface), a failure is reported the same way, and an encoder or channel
// member finds its object under the lock its kind needs. The locks are scoped
// inside the body, so they are let go on every path before the answer.
#pragma once

#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "platform/com/Bstr.h"

#include <mutex>
#include <new>
#include <string>

namespace zrtlive {

using Lock = std::lock_guard<std::recursive_mutex>;

inline HRESULT Fail(HRESULT code) { return ZRTReportCode(CLSID_ZRTLive, IID_IZRTLive, code); }

template <class F>
HRESULT Guarded(F body) {
    try {
        return body();
    } catch (const CZRTAPI_Exception& e) {
        return ZRTReportError(CLSID_ZRTLive, IID_IZRTLive, e);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// An encoder member's body under the encoder lock; 0x800400DD for a handle of no
// encoder.
template <class F>
HRESULT OnEncoder(CZRTLive& live, LONG liEncoderHND, F body) {
    return Guarded([&]() -> HRESULT {
        Lock lock(live.EncoderLock());
        return body(*live.LookupEncoder(liEncoderHND));
    });
}

// A channel member's body under the channel lock; 0x800400DE for a handle of no
// channel.
template <class F>
HRESULT OnChannel(CZRTLive& live, LONG liChannelHND, F body) {
    return Guarded([&]() -> HRESULT {
        Lock lock(live.ChannelLock());
        CZRTChannel* channel = live.GetChannel(liChannelHND);
        if (channel == nullptr)
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        return body(*channel);
    });
}

// A getter's value: written, S_OK.
template <class T, class V>
HRESULT Answer(T* out, V value) {
    *out = static_cast<T>(value);
    return S_OK;
}

// A string getter's text as a fresh copy; E_UNEXPECTED when copying fails.
inline HRESULT CopyText(const std::string& text, BSTR* out) {
    BSTR copy = BstrFromUtf8(text);
    if (copy == nullptr)
        return E_UNEXPECTED;
    *out = copy;
    return S_OK;
}

}  // namespace zrtlive
