#include "platform/media/Player.h"

#include "platform/media/AudioAbstract.h"
#include "platform/media/NamedEvent.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kDrainSliceMs = 10;

}  // namespace

HRESULT AbstractPlayer::Play(CNamedEvent& cancelEvent, CNamedEvent& cancelledEvent,
                             const std::atomic<bool>* stop) {
    // A program that cancels and then starts a sound of its own resets the event
    // again at once; the count still shows that a cancel came while this played.
    const std::uint32_t cancelsBefore = cancelEvent.SetCount();
    m_error.clear();
    if (!m_audio.IsUsable()) {
        m_error = m_audio.GetErrorText();
        return AUDIO_E_BADFORMAT;
    }
    const AudioFormat format{m_audio.Channels(), m_audio.SampleRate()};
    std::unique_ptr<IAudioSink> sink;
    HRESULT hr = OpenSink(format, sink, m_error);
    if (FAILED(hr))
        return hr;
    if (!sink) {
        m_error = "The sound output device gave no sink.";
        return E_UNEXPECTED;
    }

    auto cancelled = [&] {
        return cancelEvent.IsSet() || cancelEvent.SetCount() != cancelsBefore ||
               (stop && stop->load(std::memory_order_acquire));
    };
    auto stopHere = [&] {
        sink->Abort();
        cancelledEvent.Set();
        return S_FALSE;
    };
    auto fail = [&](HRESULT code) {
        m_error = sink->GetErrorText();
        sink->Abort();
        return code;
    };

    // A cancel is seen between blocks and while the sink waits to take one.
    sink->SetStopCheck(cancelled);
    const std::size_t blockFrames = static_cast<std::size_t>(std::max(64, format.sampleRate / 100));
    std::vector<float> block(blockFrames * static_cast<std::size_t>(format.channels));
    for (;;) {
        if (cancelled())
            return stopHere();
        const std::size_t n = m_audio.ReadFrames(block.data(), blockFrames);
        if (n == 0)
            break;
        hr = sink->Write(block.data(), n);
        if (FAILED(hr))
            return fail(hr);
        if (hr == S_FALSE)
            return stopHere();
    }
    for (;;) {
        if (cancelled())
            return stopHere();
        hr = sink->Drain(kDrainSliceMs);
        if (FAILED(hr))
            return fail(hr);
        if (hr == S_OK)
            return S_OK;
    }
}
