// The live object's second interface (IZRTLive2): the switches of the multi-encoder
// synchronisation and gap filling, the accessors that hand out encoder and channel
// objects (ZRTLiveObjects.h), and direct reads of a ZR-USB interface module; and
// its sample-delay adjustment interface (IZRTSampleDelayAdj).
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/live/ZRTLiveMembers.h"
#include "encoder_server/live/ZRTLiveObjects.h"
#include "encoder_server/engine/ZRTSampleDelayAdj.h"
#include "encoder_server/transport/ZRUSBPort.h"
#include "platform/com/Bstr.h"

using zrtlive::CopyText;
using zrtlive::Fail;
using zrtlive::Lock;

namespace {

// A failure whose error information names the second interface.
HRESULT Fail2(HRESULT code) { return ZRTReportCode(CLSID_ZRTLive, IID_IZRTLive2, code); }
// Same as Fail2, but the error information names the sample-delay adjustment interface, so
// IZRTSampleDelayAdj callers see their own interface in the reported error.
HRESULT FailSDA(HRESULT code) { return ZRTReportCode(CLSID_ZRTLive, IID_IZRTSampleDelayAdj, code); }

// A getter's value after the null check the shared zrtlive::Answer leaves to
// its callers.
template <class T, class V>
HRESULT CheckedAnswer(T* out, V value) {
    // The null check comes first, so a null pointer is reported and nothing is written through it.
    if (out == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return zrtlive::Answer(out, value);
}

// A new object of `Object` bound to `target`, handed out as `Interface`.
template <class Object, class Interface, class Target>
HRESULT HandOut(const std::shared_ptr<CZRTLiveCore>& core, Target* target, Interface** out) {
    // Bind returning null is taken as an allocation failure; E_OUTOFMEMORY goes back without any
    // error information being reported.
    Object* object = Object::Bind(core, target);
    if (object == nullptr)
        return E_OUTOFMEMORY;
    *out = object;   // its own reference goes to the caller
    return S_OK;
}

// An iteration member's object: the one of the handle `step` finds under `cs`;
// null with S_OK past the last one.
template <class I>
HRESULT IteratedObject(CZRTLive& live, std::recursive_mutex& cs, HRESULT (CZRTLive::*step)(LONG*),
                       HRESULT (CZRTLive::*get)(LONG, I**), I** out) {
    if (out == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    *out = nullptr;
    // The lock is held across both the step and the get, so the handle the step finds still names
    // the same object when the get binds it; the recursive mutex lets the get take the same lock
    // again.
    Lock lock(cs);
    LONG handle = -1;
    if (const HRESULT hr = (live.*step)(&handle); FAILED(hr))
        return hr;
    // A step that ends with -1 has walked past the last entry; out stays null and the call
    // succeeds, so callers detect the end by the null result, not by an error code.
    return handle == -1 ? S_OK : (live.*get)(handle, out);
}

}  // namespace

// ---- values ------------------------------------------------------------------------

HRESULT CZRTLive::get_GlobalTickRate(LONG* p) { return CheckedAnswer(p, m_liGlobalTickRate.load()); }
HRESULT CZRTLive::get_MinTicksAvailable(LONG* p) { return CheckedAnswer(p, m_liMinTicksAvailable.load()); }
HRESULT CZRTLive::get_SyncState(LONG* p) { return CheckedAnswer(p, m_liSyncState.load()); }
// A constant 0 regardless of how the server was built.
HRESULT CZRTLive::get_DebugBuild(LONG* p) { return CheckedAnswer(p, 0); }
HRESULT CZRTLive::get_ForcedProtocol(LONG* p) { return CheckedAnswer(p, m_liForcedProtocol.load()); }

HRESULT CZRTLive::put_ForcedProtocol(LONG liProtocol) {
    // Any detectable protocol; a recorded session (8) is never forced.
    if (liProtocol < ZRTAPI_PROT_UNKNOWN || liProtocol > ZRTAPI_PROT_SOLVARIS_PELVORN ||
        liProtocol == ZRTAPI_PROT_SOLVARIS_CF_RECORDED)
        return Fail2(ZRTAPI_E_INVALID_PROPERTY_VALUE);
    // Stored only after the range check, so a rejected value leaves the previous forced protocol
    // in place.
    m_liForcedProtocol = liProtocol;
    return S_OK;
}

HRESULT CZRTLive::get_MasterEncoderHND(LONG* p) {
    if (p == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    *p = GetMasterEncoderHND();
    return S_OK;
}

// The handle is checked under the encoder lock, so the slot cannot be emptied between the check
// and the read.
HRESULT CZRTLive::put_MasterEncoderHND(LONG liEncoderHND) {
    Lock lock(m_csEncoders);
    if (!IsValidEncoderHandle(liEncoderHND))
        return Fail(ZRTAPI_E_ILLEGAL_ENCODER_HND);
    // The master is kept as the encoder object itself, not as the handle number.
    m_pMasterEncoder = m_pEncoders[static_cast<std::size_t>(liEncoderHND)].get();
    return S_OK;
}

HRESULT CZRTLive::get_GapFillValue(FLOAT* p) { return CheckedAnswer(p, m_fGapFillValue.load()); }

// The value is kept on the live object and also pushed into every existing channel's data; the
// channel lock keeps the table from changing during the loop, and empty slots are skipped.
HRESULT CZRTLive::put_GapFillValue(FLOAT fValue) {
    Lock lock(m_csChannels);
    m_fGapFillValue = fValue;
    for (const auto& channel : m_pChannels)
        if (channel)
            channel->GetData().SetGapFillValue(fValue);
    return S_OK;
}

// The mask is a plain member that put_ShortReadMask writes under the channel lock, so it is read
// under the same lock.
HRESULT CZRTLive::get_ShortReadMask(LONG* p) {
    Lock lock(m_csChannels);
    return CheckedAnswer(p, m_liShortReadMask);
}

// Stored on the live object and copied into each existing channel's data, as put_GapFillValue
// does.
HRESULT CZRTLive::put_ShortReadMask(LONG libmMask) {
    Lock lock(m_csChannels);
    m_liShortReadMask = libmMask;
    for (const auto& channel : m_pChannels)
        if (channel)
            channel->GetData().m_liShortReadMask = libmMask;
    return S_OK;
}

// The gap switches are flags: any non-zero value switches on (a single byte would
// turn 256 into "off").
HRESULT CZRTLive::get_GapChannelFill(LONG* p) { return CheckedAnswer(p, m_bGapChannelFill.load() ? 1 : 0); }
// The comma expression stores the flag and then yields S_OK; these members are atomics (read with
// load()), so no lock is taken. For example, 2 is stored as on and read back as 1.
HRESULT CZRTLive::put_GapChannelFill(LONG v) { return m_bGapChannelFill = v != 0, S_OK; }
HRESULT CZRTLive::get_GapChannelForceFill(LONG* p) { return CheckedAnswer(p, m_bGapChannelForceFill.load() ? 1 : 0); }
HRESULT CZRTLive::put_GapChannelForceFill(LONG v) { return m_bGapChannelForceFill = v != 0, S_OK; }
HRESULT CZRTLive::get_GapEncoderFill(LONG* p) { return CheckedAnswer(p, m_bGapEncoderFill.load() ? 1 : 0); }
HRESULT CZRTLive::put_GapEncoderFill(LONG v) { return m_bGapEncoderFill = v != 0, S_OK; }
HRESULT CZRTLive::get_GapEncoderOfflineFill(LONG* p) { return CheckedAnswer(p, m_bGapEncoderOfflineFill.load() ? 1 : 0); }
HRESULT CZRTLive::put_GapEncoderOfflineFill(LONG v) { return m_bGapEncoderOfflineFill = v != 0, S_OK; }
HRESULT CZRTLive::get_GapEncoderLateFill(LONG* p) { return CheckedAnswer(p, m_bGapEncoderLateFill.load() ? 1 : 0); }
HRESULT CZRTLive::put_GapEncoderLateFill(LONG v) { return m_bGapEncoderLateFill = v != 0, S_OK; }
HRESULT CZRTLive::get_GapLateFillLatency(LONG* p) { return CheckedAnswer(p, m_liGapLateFillLatency.load()); }
// The latency is stored as given, with no range check.
HRESULT CZRTLive::put_GapLateFillLatency(LONG v) { return m_liGapLateFillLatency = v, S_OK; }

// The synchronisation switches are read by the worker step under the encoder lock,
// so they are changed under it too.
HRESULT CZRTLive::get_SyncSendTrigger(LONG* p) {
    Lock lock(m_csEncoders);
    return CheckedAnswer(p, m_bSyncSendTrigger ? 1 : 0);
}

// Any non-zero value switches sending on.
HRESULT CZRTLive::put_SyncSendTrigger(LONG bSend) {
    Lock lock(m_csEncoders);
    m_bSyncSendTrigger = bSend != 0;
    m_bSyncTriggerSent = true;   // takes effect at the next StartChannels
    return S_OK;
}

// Unlike the sibling sync getters, a null pointer here is reported through Fail2, and the check
// happens before the lock is taken.
HRESULT CZRTLive::get_SyncWaitTrigger(LONG* p) {
    if (p == nullptr)
        return Fail2(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csEncoders);
    *p = m_bSyncWaitTrigger ? 1 : 0;
    return S_OK;
}

HRESULT CZRTLive::put_SyncWaitTrigger(LONG bWait) {
    Lock lock(m_csEncoders);
    m_bSyncWaitTrigger = bWait != 0;
    return S_OK;
}

HRESULT CZRTLive::get_SyncSendPeriodic(LONG* p) {
    Lock lock(m_csEncoders);
    return CheckedAnswer(p, m_bSyncSendPeriodic ? 1 : 0);
}

HRESULT CZRTLive::put_SyncSendPeriodic(LONG bSend) {
    Lock lock(m_csEncoders);
    m_bSyncSendPeriodic = bSend != 0;
    return S_OK;
}

HRESULT CZRTLive::get_SyncProcessPeriodic(LONG* p) {
    Lock lock(m_csEncoders);
    return CheckedAnswer(p, m_bSyncProcessPeriodic ? 1 : 0);
}

HRESULT CZRTLive::put_SyncProcessPeriodic(LONG bProcess) {
    Lock lock(m_csEncoders);
    m_bSyncProcessPeriodic = bProcess != 0;
    return S_OK;
}

HRESULT CZRTLive::get_SyncSendPeriodicInterval(LONG* p) {
    Lock lock(m_csEncoders);
    return CheckedAnswer(p, m_liSyncSendPeriodicInterval);
}

// A negative interval is rejected before the lock is taken, while 0 is accepted; an accepted value
// also restarts the periodic timer with the new interval.
HRESULT CZRTLive::put_SyncSendPeriodicInterval(LONG liMilliseconds) {
    if (liMilliseconds < 0)
        return Fail2(ZRTAPI_E_INVALID_PROPERTY_VALUE);
    Lock lock(m_csEncoders);
    m_liSyncSendPeriodicInterval = liMilliseconds;
    m_SyncPeriodicTimer.Start(liMilliseconds);
    return S_OK;
}

HRESULT CZRTLive::get_SyncTimeout(LONG* p) {
    Lock lock(m_csEncoders);
    return CheckedAnswer(p, m_liSyncTimeout);
}

// Any value is stored, negative ones included.
HRESULT CZRTLive::put_SyncTimeout(LONG liMilliseconds) {
    Lock lock(m_csEncoders);
    m_liSyncTimeout = liMilliseconds;
    return S_OK;
}

// ---- ZR-USB modules ----------------------------------------------------------------------

// A number that is no encoder handle names a ZR-USB device by its index; a
// temporary port reads that device. The port is used without the encoder lock:
// opening a module takes long enough to stall the worker's steps.
HRESULT CZRTLive::get_ZRUSB_SN(LONG liEncoderHND, BSTR* pbstrSerialNumber) {
    if (pbstrSerialNumber == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    try {
        {
            // The inner scope releases the encoder lock before the port is opened below.
            Lock lock(m_csEncoders);
            // For example, if 0 and 1 are encoder handles, 0 returns encoder 0's serial, while 3
            // falls through and is read as ZR-USB device index 3.
            if (IsValidEncoderHandle(liEncoderHND))
                return CopyText(LookupEncoder(liEncoderHND)->GetZRUSBSerialNumber(), pbstrSerialNumber);
        }
        std::string serial;
        // GetSerialByIndex failing is reported as an index out of range, not as a connection
        // failure.
        if (!CZRUSBPort().GetSerialByIndex(liEncoderHND, serial))
            return Fail2(ZRTAPI_E_INDEX_OUT_OF_RANGE);
        return CopyText(serial, pbstrSerialNumber);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CZRTLive::get_ZRUSB_FirmwareVersion(LONG liEncoderHND, LONG* pliVersion) {
    if (pliVersion == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    try {
        {
            Lock lock(m_csEncoders);
            if (IsValidEncoderHandle(liEncoderHND)) {
                *pliVersion = static_cast<LONG>(LookupEncoder(liEncoderHND)->GetZRUSBFirmwareVersion());
                return S_OK;
            }
        }
        // The port opens the module directly; if that fails, the error reported is
        // OPEN_CONNECTION.
        CZRUSBPort port;
        if (!port.OpenByIndex(liEncoderHND))
            return Fail2(ZRTAPI_E_OPEN_CONNECTION);
        *pliVersion = static_cast<LONG>(port.GetFirmwareVersion(true));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---- the object accessors ----------------------------------------------------------------

HRESULT CZRTLive::get_Channel(LONG liChannelHND, IZRTChannel** ppChannel) {
    // Once the pointer is known to be valid, it is cleared first, so every later failure leaves
    // the caller holding null.
    if (ppChannel == nullptr)
        return Fail2(ZRTAPI_E_INVALID_POINTER);
    *ppChannel = nullptr;
    // The channel lock is held through the bind, so the channel cannot be dropped between the
    // lookup and HandOut.
    Lock lock(m_csChannels);
    CZRTChannel* channel = GetChannel(liChannelHND);
    if (channel == nullptr)
        return Fail2(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    return HandOut<COMZRTChannel>(m_pCore, channel, ppChannel);
}

HRESULT CZRTLive::get_Encoder(LONG liEncoderHND, IZRTEncoder** ppEncoder) {
    if (ppEncoder == nullptr)
        return Fail2(ZRTAPI_E_INVALID_POINTER);
    *ppEncoder = nullptr;
    Lock lock(m_csEncoders);
    if (!IsValidEncoderHandle(liEncoderHND))
        return Fail2(ZRTAPI_E_ILLEGAL_ENCODER_HND);
    return HandOut<COMZRTEncoder>(m_pCore, m_pEncoders[static_cast<std::size_t>(liEncoderHND)].get(), ppEncoder);
}

// With no master (-1), the result is null with S_OK; get_Encoder takes the recursive encoder lock
// again.
HRESULT CZRTLive::get_MasterEncoder(IZRTEncoder** ppEncoder) {
    if (ppEncoder == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    *ppEncoder = nullptr;
    Lock lock(m_csEncoders);
    const LONG master = GetMasterEncoderHND();
    return master == -1 ? S_OK : get_Encoder(master, ppEncoder);
}

// m_liEncoderIterator is a single cursor on the live object, so interleaved walks by two callers
// share and restart it.
HRESULT CZRTLive::GetFirstEncoder(IZRTEncoder** ppEncoder) {
    if (ppEncoder == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csEncoders);
    m_liEncoderIterator = 0;
    return GetNextEncoder(ppEncoder);
}

HRESULT CZRTLive::GetNextEncoder(IZRTEncoder** ppEncoder) {
    return IteratedObject(*this, m_csEncoders, &CZRTLive::GetNextEncoderHND, &CZRTLive::get_Encoder, ppEncoder);
}

// GetFirstChannelHND resets m_liChannelIterator, which GetNextChannel then continues from.
HRESULT CZRTLive::GetFirstChannel(IZRTChannel** ppChannel) {
    return IteratedObject(*this, m_csChannels, &CZRTLive::GetFirstChannelHND, &CZRTLive::get_Channel, ppChannel);
}

HRESULT CZRTLive::GetNextChannel(IZRTChannel** ppChannel) {
    return IteratedObject(*this, m_csChannels, &CZRTLive::GetNextChannelHND, &CZRTLive::get_Channel, ppChannel);
}

// ---- IZRTSampleDelayAdj ------------------------------------------------------------------

HRESULT CZRTLive::get_Active(LONG liChannelHND, LONG* pbActive) {
    // Reads only whether the channel's adjustment is enabled; no setup is done here.
    if (pbActive == nullptr)
        return FailSDA(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csChannels);
    CZRTChannel* channel = GetChannel(liChannelHND);
    if (channel == nullptr)
        return FailSDA(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    *pbActive = channel->GetSampleDelayAdj().IsEnabled() ? 1 : 0;
    return S_OK;
}

HRESULT CZRTLive::put_Active(LONG liChannelHND, LONG bActive) {
    try {
        // The encoder lock is taken before the channel lock, the same order as
        // get_ChannelEncoderHND and AutoSetupChannels.
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        CZRTChannel* channel = GetChannel(liChannelHND);
        if (channel == nullptr)
            return FailSDA(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        // Only 0 disables; any other value runs the full setup below.
        if (bActive == 0) {
            channel->GetSampleDelayAdj().Disable();
            return S_OK;
        }
        // The filter is chosen by the model and protocol of the channel's encoder.
        const CZRTEncoder* encoder = nullptr;
        // The owner is found by comparing each encoder's intimate view with the channel's parent
        // pointer; the loop does not stop early, so the last match is the one kept.
        for (const CZRTEncoder* e : GetEncoders())
            if (static_cast<const CZRTEncoderIntimate*>(e) == channel->GetParentEncoder())
                encoder = e;
        LONG model = 0;
        LONG protocol = 0;
        if (encoder == nullptr)
            return FailSDA(ZRTAPI_E_ILLEGAL_ENCODER_HND);
        // Without a model type or a protocol object there is nothing to choose a filter by, so
        // DATA_NOT_AVAILABLE is returned.
        if (!encoder->GetInfo().GetModelType(model) || encoder->GetProtocol() == nullptr)
            return FailSDA(ZRTAPI_E_DATA_NOT_AVAILABLE);
        protocol = encoder->GetProtocol()->GetProtocolType();
        // A non-OK setup code becomes E_FAIL, with the code's text as the reported error
        // description.
        if (const LONG code = channel->GetSampleDelayAdj().Setup(model, protocol, channel->GetPhysicalIndex());
            code != ZRTSDA_OK)
            return ReportComError(CLSID_ZRTLive, IID_IZRTSampleDelayAdj, E_FAIL, ZRTSDAErrorText(code));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CZRTLive::LoadFilterBank(BSTR Filename) {
    try {
        // A null BSTR is passed on as an empty name; otherwise the name is converted to UTF-8 for
        // ZRTLoadFilterBank.
        const std::string name = Filename != nullptr ? Utf8FromBstr(Filename) : std::string();
        if (const LONG code = ZRTLoadFilterBank(name.c_str()); code != ZRTSDA_OK)
            return ReportComError(CLSID_ZRTLive, IID_IZRTSampleDelayAdj, E_FAIL, ZRTSDAErrorText(code));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CZRTLive::get_SDASyncMode(ZRTAPI_SDASM_MODES* peMode) {
    if (peMode == nullptr)
        return FailSDA(ZRTAPI_E_INVALID_POINTER);
    *peMode = static_cast<ZRTAPI_SDASM_MODES>(m_liSDASyncMode.load());
    return S_OK;
}

HRESULT CZRTLive::put_SDASyncMode(ZRTAPI_SDASM_MODES eMode) {
    // FILL_SLOW_CHANNELS is a known mode, so it is reported as not implemented, separately from
    // values that name no mode.
    if (eMode == ZRTAPI_SDASM_FILL_SLOW_CHANNELS)
        return FailSDA(ZRTAPI_E_NOT_IMPLEMENTED);
    if (eMode != ZRTAPI_SDASM_NONE && eMode != ZRTAPI_SDASM_WAIT_FIRST_SLOW_CHANNEL)
        return FailSDA(ZRTAPI_E_INVALID_PROPERTY_VALUE);
    // Only NONE and WAIT_FIRST_SLOW_CHANNEL reach this store.
    m_liSDASyncMode = eMode;
    return S_OK;
}
