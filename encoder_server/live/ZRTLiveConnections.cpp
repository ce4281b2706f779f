// The live object's connection and channel management beyond what the main
// program uses: moving an encoder to another handle, the automatic channel
// set-up with each encoder's requested first channel handle, dropping every
// channel, walking the channel table, the impedance check's calculation type, and
// ReadChannelDataVT, the sample read for clients that take a VARIANT.
#include "encoder_server/live/ZRTLiveMembers.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace zrtlive;

namespace {

// The encoder's physical inputs.
LONG InputCount(const CZRTEncoder& encoder) {
    // Stays 0 if GetPhysicalChannelCount leaves the value unwritten, so such an encoder gets no
    // channels.
    LONG inputs = 0;
    encoder.GetInfo().GetPhysicalChannelCount(inputs);
    return inputs;
}

// Whether AutoSetupChannels gives the input a channel: a recorded session's inputs
// are only those its file holds data of.
bool IsSetUp(const CZRTEncoder& encoder, LONG input) {
    const CZRTProtocolSSFRecorded* session = encoder.GetSessionFile();
    // A live encoder (no session file) has every input set up.
    return session == nullptr || session->GetChannelRate(input) > 0;
}

}  // namespace

HRESULT CZRTLive::AssignEncoderHND(BSTR bstrSerialNumber, LONG liNewEncoderHND) {
    if (bstrSerialNumber == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    // The target handle is range-checked before the lock is taken; it may name an empty slot.
    if (liNewEncoderHND < 0 || liNewEncoderHND >= kMaxEncoders)
        return Fail(ZRTAPI_E_ILLEGAL_ENCODER_HND);
    // The BSTR's stored length is used, not a terminator, for comparing serial numbers.
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(bstrSerialNumber),
                                     SysStringLen(bstrSerialNumber));
    Lock lock(m_csEncoders);
    try {
        for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
            auto& slot = m_pEncoders[static_cast<std::size_t>(i)];
            if (!slot || slot->GetSerialNumber() != wanted)
                continue;
            auto& target = m_pEncoders[static_cast<std::size_t>(liNewEncoderHND)];
            // The two slots are swapped, so an encoder already at the target moves to the old
            // slot. For example, X at 2 and Y at 5: assigning X to 5 leaves X with handle 5 and Y
            // with handle 2.
            std::swap(slot, target);
            target->m_liHND = liNewEncoderHND;
            if (slot)
                slot->m_liHND = i;
            // The target may lie beyond the previous highest occupied index, or the old slot may
            // now be empty, so the maximum is recomputed.
            RecomputeMaxEncoderIndex();
            return S_OK;
        }
        return Fail(ZRTAPI_E_UNKNOWN_SERIAL_NUMBER);
    } catch (...) {   // copying a serial number ran out of memory
        return ZRTReportInternalError(61, "CZRTLive::AssignEncoderHND");
    }
}

HRESULT CZRTLive::AutoSetupChannels() {
    // Constructed before Guarded's locks are taken, so it is destroyed only after the lambda has
    // released them.
    const CEventsAfterLocks events;
    return Guarded([&]() -> HRESULT {
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        // Every existing channel is dropped first, so the handles are assigned from a clean table;
        // the recursive locks let DropChannels take them again.
        DropChannels();
        LONG next = 0;
        for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
            const CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
            if (encoder == nullptr)
                continue;
            const LONG inputs = InputCount(*encoder);
            // Without a request, handles continue from the previous encoder. For example, encoder
            // 0 with 4 inputs gets 0–3, encoder 1 requesting 10 gets 10–13, and encoder 2 without
            // a request continues at 14.
            if (encoder->GetRequestedChannelHNDStart() != -1) {
                next = encoder->GetRequestedChannelHNDStart();
                // The range's last handle must be a handle.
                if (next + inputs > kMaxChannels)
                    return Fail(ZRTAPI_E_ALLOC_CHANNEL);
            }
            for (LONG input = 0; input < inputs; ++input) {
                // A skipped input consumes no handle, so the handles of a recorded session stay
                // contiguous.
                if (!IsSetUp(*encoder, input))
                    continue;
                LONG handle = next++;
                // One failed add ends the whole set-up, keeping the channels already added.
                if (FAILED(AddChannel(i, input, &handle)))
                    return Fail(ZRTAPI_E_ALLOC_CHANNEL);
            }
        }
        return S_OK;
    });
}

HRESULT CZRTLive::DropChannels() {
    const CEventsAfterLocks events;
    Lock encoders(m_csEncoders);
    Lock channels(m_csChannels);
    // Only slots up to the highest used index are visited.
    for (LONG i = 0; i <= m_liMaxChannelIndex; ++i)
        if (m_pChannels[static_cast<std::size_t>(i)])
            DropChannel(i);
    // The count and highest index are reset after the loop, whatever DropChannel left in them.
    m_liChannelCount = 0;
    m_liMaxChannelIndex = -1;
    return S_OK;
}

HRESULT CZRTLive::GetFirstChannelHND(LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csChannels);
    m_liChannelIterator = 0;
    return GetNextChannelHND(pliChannelHND);
}

HRESULT CZRTLive::GetNextChannelHND(LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csChannels);
    *pliChannelHND = -1;
    // The cursor stops just past the slot it found. For example, with slots 0 and 3 occupied, the
    // calls return 0, then 3, then -1.
    for (; m_liChannelIterator <= m_liMaxChannelIndex; ++m_liChannelIterator) {
        if (const auto& channel = m_pChannels[static_cast<std::size_t>(m_liChannelIterator)]) {
            *pliChannelHND = channel->m_liChannelHND;
            ++m_liChannelIterator;
            break;
        }
    }
    return S_OK;
}

HRESULT CZRTLive::ReadChannelDataVT(LONG liChannelHND, LONG liMaxSamples, VARIANT* pvarData) {
    if (pvarData == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return OnChannel(*this, liChannelHND, [&](CZRTChannel& c) -> HRESULT {
        // A negative count asks for nothing (it must not size the array).
        LONG count = m_bSyncPending ? 0 : std::clamp<LONG>(liMaxSamples, 0, c.SamplesAvailable());
        SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
        if (array == nullptr)
            return ZRTReportInternalError(65, "COMZRTChannel::ReadDataVT");
        if (count > 0) {
            void* data = nullptr;
            // On failure the array is destroyed here, since it will not be handed to the caller.
            if (FAILED(SafeArrayAccessData(array, &data))) {
                SafeArrayDestroy(array);
                return ZRTReportInternalError(65, "COMZRTChannel::ReadDataVT");
            }
            // Elements after a short read stay 0.
            std::memset(data, 0, static_cast<std::size_t>(count) * sizeof(FLOAT));
            // ReadSamples may lower count; the array keeps its original length, with the zeroed
            // tail left in place.
            if (c.ReadSamples(static_cast<FLOAT*>(data), &count))
                c.GetData().PeekFirstEvent();
            SafeArrayUnaccessData(array);
        }
        // The variant takes the array, and the caller owns it from here.
        pvarData->vt = VT_ARRAY | VT_R4;
        pvarData->parray = array;
        return S_OK;
    });
}

HRESULT CZRTLive::get_FirstChannelHND(LONG liEncoderHND, LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& e) { return Answer(pliChannelHND, e.GetFirstChannelHND()); });
}

HRESULT CZRTLive::put_FirstChannelHND(LONG liEncoderHND, LONG liChannelHND) {
    return OnEncoder(*this, liEncoderHND, [&](CZRTEncoder& target) -> HRESULT {
        // Handles at or beyond kMaxChannels are rejected before anything else is looked at.
        if (liChannelHND >= kMaxChannels)
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        if (liChannelHND < 0) {   // no requested first handle
            target.SetRequestedChannelHNDStart(-1);
            return S_OK;
        }
        // The handles every encoder with a requested first handle would be given,
        // the target's present range included.
        std::array<bool, kMaxChannels> marked{};
        for (const auto& encoder : m_pEncoders) {
            if (!encoder || encoder->GetRequestedChannelHNDStart() == -1)
                continue;
            const LONG start = encoder->GetRequestedChannelHNDStart();
            // For example, an encoder that requested 0 with 8 inputs marks 0–7; a target with 4
            // inputs then asking for 6 hits 6 and fails as overlapping.
            for (LONG h = start; h < start + InputCount(*encoder); ++h) {
                if (h >= kMaxChannels)
                    return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
                marked[static_cast<std::size_t>(h)] = true;
            }
        }
        const LONG inputs = InputCount(target);
        // An encoder with no inputs cannot take a first handle.
        if (inputs <= 0)
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        for (LONG h = liChannelHND; h < liChannelHND + inputs && h < kMaxChannels; ++h)
            if (marked[static_cast<std::size_t>(h)])
                return Fail(ZRTAPI_E_OVERLAPPING_CHANNEL_HND);
        target.SetRequestedChannelHNDStart(liChannelHND);
        return S_OK;
    });
}

HRESULT CZRTLive::get_ImpCheckType(LONG* pliType) {
    if (pliType == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csChannels);
    *pliType = m_liImpCheckType;
    return S_OK;
}

HRESULT CZRTLive::put_ImpCheckType(LONG liType) {
    // Only the two calculation types are accepted; the type is then stored and pushed to every
    // existing channel's impedance check under the channel lock.
    if (liType != ZRTAPI_IMPCHECK_TYPE_RESISTIVE && liType != ZRTAPI_IMPCHECK_TYPE_TOTAL)
        return Fail(ZRTAPI_E_INVALID_PROPERTY_VALUE);
    Lock lock(m_csChannels);
    m_liImpCheckType = liType;
    for (const auto& channel : m_pChannels)
        if (channel)
            channel->GetImpCheck().SetCalculationType(liType);
    return S_OK;
}
