/*
 * Implements the live encoder object behind a COM interface. Handle-indexed tables own the
 * encoders and channels, each table under its own lock, and wherever both locks are needed the
 * code takes the encoder lock before the channel lock. A worker thread calls OnRun each period to
 * let every encoder process its input and to check each channel; once channels are started it also
 * drives the send, synchronisation and ticks-ahead steps. Notifications travel as messages, either
 * to a registered client thread or through the receiver, whose callback FireEvent turns them into
 * connection-point events. Removing encoders or channels queues Destroyed events that fire only
 * after the outermost removal has released its locks, and the file ends with the factory helpers
 * and the registry scripts for the server.
 */
#include "encoder_server/live/ZRTLive.h"

#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/engine/ZRTConnectionScan.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLiveMembers.h"
#include "encoder_server/engine/ZRTSampleDelayAdj.h"
#include "encoder_server/core/ZRTSettings.h"
#include "platform/base/FileVersionMark.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/ui/ThreadMessages.h"
#include "platform/ui/WindowMessages.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <new>

// A function-local static, so the module is built on the first call and the same instance is
// returned to every caller.
CComModule& ZRTModule() {
    static CComModule module;
    return module;
}

// Two levels are needed: the outer macro first expands a version macro to its number, and only
// then does the inner one turn that into a string literal; a single level would stringify the
// macro's name instead.
#define ZRTLIVE_TEXT(x) #x
#define ZRTLIVE_NUMBER(x) ZRTLIVE_TEXT(x)
// The about box reads the server's file version from the library.
TOVRIC_FILE_VERSION(ZRTLIVE_NUMBER(ZRTLIVECTRL_VERSION_MAJOR) "." ZRTLIVE_NUMBER(ZRTLIVECTRL_VERSION_MINOR) "." ZRTLIVE_NUMBER(
    ZRTLIVECTRL_VERSION_RELEASE) "." ZRTLIVE_NUMBER(ZRTLIVECTRL_VERSION_BUILD));

namespace {

// Makes an object with its own reference, hands out `riid`, and lets the own
// reference go.
template <class T>
HRESULT Create(T* object, const IID& riid, void** ppv) {
    // A null object is how a failed nothrow new arrives here, as from
    // CZRTLiveText::CreateInstance.
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // If QueryInterface fails, this release drops the only reference and destroys the object, so a
    // failed creation leaves no object behind.
    object->Release();
    return hr;
}

}  // namespace

// ---- CZRTLive ----------------------------------------------------------------------

using zrtlive::CopyText;
using zrtlive::Fail;
using zrtlive::Guarded;
using zrtlive::Lock;

namespace {

// A string getter's body: a fresh copy of the text, E_UNEXPECTED when copying fails.
HRESULT CopyText(const std::u16string& text, BSTR* out) {
    // The length is passed explicitly, so the copy keeps the string's full size even if it holds
    // null characters; the UTF-16 units are handed over as OLECHAR.
    BSTR copy = SysAllocStringLen(reinterpret_cast<LPCOLESTR>(text.c_str()), static_cast<UINT>(text.size()));
    if (copy == nullptr)
        return E_UNEXPECTED;
    *out = copy;
    return S_OK;
}

}  // namespace

// Computes the least common multiple by cancelling the factors the two values share and
// multiplying a by what remains of b. For 100 and 150, i = 2 leaves 50 and 75, i = 5 twice leaves
// 2 and 3, the loop stops at i = 6 > 2, and 100 * 3 = 300. A zero on either side returns 0.
LONG ZRTLeastCommonMultiple(LONG a, LONG b) {
    if (a == 0 || b == 0)
        return 0;
    LONG x = a;
    LONG y = b;
    for (LONG i = 2; i <= x && i <= y; ++i) {
        while (x % i == 0 && y % i == 0) {
            x /= i;
            y /= i;
        }
    }
    return a * y;
}

// Packs major into the top byte, minor into the next byte and build into the low 16 bits; the
// release number is ignored. For 3, 1, any release, 42 the result is 0x0301002A.
LONG ZRTPackVersion(unsigned major, unsigned minor, unsigned /*release*/, unsigned build) {
    return static_cast<LONG>((major & 0xFFu) << 24 | (minor & 0xFFu) << 16 | (build & 0xFFFFu));
}

// The worker starts at its busy period, and OnRun switches it to the idle period as soon as it
// sees no encoder. The periodic sync timer runs from construction on, before any StartChannels
// restarts it.
CZRTLive::CZRTLive() {
    m_dwPeriod = kWorkerPeriodMs;
    m_SyncPeriodicTimer.Start(m_liSyncSendPeriodicInterval);
}

CZRTLive::~CZRTLive() {
    // Encoder and channel objects that outlive this object find it gone from now on.
    m_pCore->Detach();
    // The worker goes first, whatever it takes: it uses the tables, the locks and
    // the receiver. A step holds the locks for one pass only, so this is short.
    CloseConnections();
    if (m_bWorkerStarted)
        while (!Stop(2000)) {
        }
    // The receiver is released only after the worker has stopped, because the worker's Post may
    // still use it.
    m_pReceiver.reset();
}

// Order matters: the filter bank and the settings load first, the receiver and the configuration
// dialog are created next, and the worker starts last, once the receiver it posts through exists.
// A bad_alloc from either allocation is reported as a file-system error with ENOMEM, and a worker
// that fails to start is reported with EAGAIN; CreateInstance then releases the object.
HRESULT CZRTLive::FinalConstruct() {
    if (ZRTLoadFilterBank(nullptr) != ZRTSDA_OK)
        return ZRTAPI_E_NO_FILTER_BANK;
    LoadZRTSettings();
    try {
        // The receiver's callback routes every message it receives to FireEvent on this object.
        m_pReceiver = std::make_unique<CMessageReceiver>(
            [this](UINT message, WPARAM wParam, LPARAM lParam) { return FireEvent(message, wParam, lParam); });
        CreateConfigDlg();
    } catch (const std::bad_alloc&) {
        return ZRTReportError(CLSID_ZRTLive, IID_IZRTLive,
                              CZRTAPI_Exception("CZRTLive", "FinalConstruct", ZRTAPI_E_FILE_SYSTEM, ENOMEM));
    }
    m_bWorkerStarted = Start(false);
    if (!m_bWorkerStarted)
        return ZRTReportError(CLSID_ZRTLive, IID_IZRTLive,
                              CZRTAPI_Exception("CZRTLive", "FinalConstruct", ZRTAPI_E_FILE_SYSTEM, EAGAIN));
    return S_OK;
}

// *ppv is cleared before anything can fail, so the early failures leave it null.
HRESULT CZRTLive::CreateInstance(const IID& riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    CZRTLive* object = new (std::nothrow) CZRTLive;
    if (object == nullptr)
        return E_OUTOFMEMORY;
    // On a FinalConstruct failure the creation reference is dropped here, which destroys the
    // object, and FinalConstruct's code is returned unchanged.
    if (const HRESULT hr = object->FinalConstruct(); FAILED(hr)) {
        object->Release();
        return hr;
    }
    return ::Create(object, riid, ppv);
}

// Reports error-info support for the three interfaces listed and S_FALSE for any other.
HRESULT CZRTLive::InterfaceSupportsErrorInfo(const IID& riid) {
    return riid == IID_IZRTLive || riid == IID_IZRTLive2 || riid == IID_IZRTSampleDelayAdj ? S_OK : S_FALSE;
}

// Only the public events and the internal events have connection points. The returned point
// carries an added reference, which the caller must release.
HRESULT CZRTLive::FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr)
        return E_POINTER;
    *ppCP = nullptr;
    CConnectionPoint* point = riid == DIID__IZRTLiveEvents           ? &m_events
                              : riid == DIID__IZRTLiveInternalEvents ? &m_internalEvents
                                                                     : nullptr;
    if (point == nullptr)
        return CONNECT_E_NOCONNECTION;
    point->AddRef();
    *ppCP = point;
    return S_OK;
}

// ---- tables ------------------------------------------------------------------------

bool CZRTLive::IsValidEncoderHandle(LONG liEncoderHND) const {
    // A handle is valid only when it is in range and its slot is occupied, so the handle of a
    // closed encoder fails even though it is in range.
    return liEncoderHND >= 0 && liEncoderHND < kMaxEncoders && m_pEncoders[static_cast<std::size_t>(liEncoderHND)];
}

bool CZRTLive::IsValidChannelHandle(LONG liChannelHND) const {
    return liChannelHND >= 0 && liChannelHND < kMaxChannels && m_pChannels[static_cast<std::size_t>(liChannelHND)];
}

// Unlike GetChannel, which returns null, this throws on an invalid handle; WithEncoder relies on
// that instead of checking for null.
CZRTEncoder* CZRTLive::LookupEncoder(LONG liEncoderHND) const {
    if (!IsValidEncoderHandle(liEncoderHND))
        throw CZRTAPI_Exception("CZRTLive", "LookupEncoder", ZRTAPI_E_ILLEGAL_ENCODER_HND, 0);
    return m_pEncoders[static_cast<std::size_t>(liEncoderHND)].get();
}

CZRTChannel* CZRTLive::GetChannel(LONG liChannelHND) const {
    return IsValidChannelHandle(liChannelHND) ? m_pChannels[static_cast<std::size_t>(liChannelHND)].get() : nullptr;
}

// Takes no lock itself, so the caller must hold m_csEncoders while it uses the pointers, as
// OpenConnections does.
std::vector<CZRTEncoder*> CZRTLive::GetEncoders() const {
    std::vector<CZRTEncoder*> encoders;
    for (const auto& encoder : m_pEncoders)
        if (encoder)
            encoders.push_back(encoder.get());
    return encoders;
}

// Returns -1 when no encoder is held, because PickMasterEncoder leaves the master null then.
LONG CZRTLive::GetMasterEncoderHND() {
    Lock lock(m_csEncoders);
    return m_pMasterEncoder != nullptr ? m_pMasterEncoder->m_liHND : -1;
}

// Places the encoder in the lowest free slot, whose index becomes its handle. When every slot is
// taken, the encoder is closed and destroyed on return and -1 is reported, which OpenConnection
// passes on to its caller as the handle.
LONG CZRTLive::AddEncoder(std::unique_ptr<CZRTEncoder> encoder) {
    if (!encoder)
        return -1;
    Lock lock(m_csEncoders);
    LONG index = 0;
    while (index < kMaxEncoders && m_pEncoders[static_cast<std::size_t>(index)])
        ++index;
    if (index == kMaxEncoders) {
        encoder->Close();
        return -1;
    }
    m_liMaxEncoderIndex = std::max(m_liMaxEncoderIndex, index);
    // Settings are applied and the back-pointer is set before the encoder is moved into the table,
    // where the worker can reach it.
    encoder->SetLatencyTimer(static_cast<std::uint8_t>(GetZRTSettings()->LatencyTimer));
    encoder->m_liHND = index;
    encoder->SetLiveIntimate(this);
    m_pEncoders[static_cast<std::size_t>(index)] = std::move(encoder);
    ++m_liEncoderCount;
    // Both calls run under the encoder lock already held, and UpdateGlobalTickRate locks it again,
    // so the lock must be re-entrant for one thread. A new encoder in a lower slot than the
    // current master becomes the master, because PickMasterEncoder always chooses the lowest
    // occupied slot.
    UpdateGlobalTickRate();
    PickMasterEncoder();
    return index;
}

// A negative liRequested means the lowest free slot. A requested slot that is out of range or
// taken, or a full table, returns -1 without touching the channel. On success the table takes
// ownership of the channel, which must not be null.
LONG CZRTLive::AddChannelToTable(CZRTChannel* channel, LONG liRequested) {
    Lock lock(m_csChannels);
    LONG index = liRequested;
    if (index < 0) {
        index = 0;
        while (index < kMaxChannels && m_pChannels[static_cast<std::size_t>(index)])
            ++index;
    }
    if (index >= kMaxChannels || m_pChannels[static_cast<std::size_t>(index)])
        return -1;
    channel->m_liChannelHND = index;
    // New channels get the object-wide impedance-check type, gap fill value and short-read mask as
    // they stand at this moment.
    channel->GetImpCheck().SetCalculationType(m_liImpCheckType);
    channel->GetData().SetGapFillValue(m_fGapFillValue);
    channel->GetData().m_liShortReadMask = m_liShortReadMask;
    m_pChannels[static_cast<std::size_t>(index)].reset(channel);
    ++m_liChannelCount;
    m_liMaxChannelIndex = std::max(m_liMaxChannelIndex, index);
    return index;
}

// The forward scan keeps the last occupied index and leaves -1 when the table is empty, so loops
// bounded by m_liMaxEncoderIndex then do nothing.
void CZRTLive::RecomputeMaxEncoderIndex() {
    m_liMaxEncoderIndex = -1;
    for (LONG i = 0; i < kMaxEncoders; ++i)
        if (m_pEncoders[static_cast<std::size_t>(i)])
            m_liMaxEncoderIndex = i;
}

// Scans down from the top to the first occupied slot; an empty table ends at -1.
void CZRTLive::RecomputeMaxChannelIndex() {
    m_liMaxChannelIndex = kMaxChannels - 1;
    while (m_liMaxChannelIndex >= 0 && !m_pChannels[static_cast<std::size_t>(m_liMaxChannelIndex)])
        --m_liMaxChannelIndex;
}

// The master is the encoder in the lowest occupied slot, or null when there is none. The handle
// iteration of GetFirstEncoderHND and GetNextEncoderHND is reset as well, so an iteration in
// progress when the table changes starts over from slot 0.
void CZRTLive::PickMasterEncoder() {
    m_liEncoderIterator = 0;
    m_pMasterEncoder = nullptr;
    for (const auto& encoder : m_pEncoders) {
        if (encoder) {
            m_pMasterEncoder = encoder.get();
            break;
        }
    }
}

// The global tick rate is the least common multiple of all encoders' protocol base rates, starting
// from 1: rates 100 and 150 give 300. An encoder without a protocol contributes 0, and once the
// rate is 0 every later step keeps it 0. With no encoders the rate stays 1.
void CZRTLive::UpdateGlobalTickRate() {
    Lock lock(m_csEncoders);
    LONG rate = 1;
    for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
        const CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
        if (encoder == nullptr)
            continue;
        const CZRTProtocol3* protocol = encoder->GetProtocol();
        rate = ZRTLeastCommonMultiple(rate, protocol != nullptr ? static_cast<LONG>(protocol->GetBaseRate()) : 0);
    }
    m_liGlobalTickRate = rate;
}

// ---- the worker ------------------------------------------------------------------------

bool CZRTLive::OnStart() {
    // THREAD_PRIORITY_HIGHEST is two steps above normal. An ordinary user may not
    // raise a thread's priority on Linux; the worker then runs at normal priority.
    // Never a real-time policy: a stuck step must not freeze the machine.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // Lowering the nice value by 2 raises the priority. If the system refuses that, one step is
    // tried instead; a failure of both is ignored, and OnStart still reports success.
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (::setpriority(PRIO_PROCESS, tid, nice - 2) != 0)
        (void)::setpriority(PRIO_PROCESS, tid, nice - 1);
    return true;
}

void CZRTLive::OnStop() {}

// Holds both locks, encoder lock first, for the whole pass, so no client call can add or remove an
// encoder or channel mid-pass. An exception from one encoder is swallowed, so the encoders after
// it are still processed.
void CZRTLive::OnRun() {
    Lock encoders(m_csEncoders);
    Lock channels(m_csChannels);
    for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
        CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
        if (encoder == nullptr)
            continue;
        try {
            encoder->Process();
            if (m_bGapEncoderOfflineFill && encoder->GetEncoderState() == ZRTAPI_ENC_ST_OFFLINE)
                encoder->FillOfflineGap();
        } catch (const CZRTAPI_Exception&) {
            // An encoder whose buffer cannot grow keeps its bytes for the next step.
        }
    }
    // Starts at the largest LONG, so the first active channel sets the minimum.
    LONG minimum = 2147483647;
    bool anyActive = false;
    for (LONG i = 0; i <= m_liMaxChannelIndex; ++i) {
        CZRTChannel* channel = m_pChannels[static_cast<std::size_t>(i)].get();
        if (channel == nullptr)
            continue;
        channel->CheckNotification();
        if (channel->IsActive()) {
            anyActive = true;
            // The product is formed in 64 bits, so a large sample count times ticks per sample
            // cannot overflow before the comparison. The minimum never exceeds its starting value,
            // so the cast back to LONG keeps it. For example, 500 samples at 4 ticks each give
            // 2000 ticks, and the smallest such figure over the active channels is kept.
            const auto ticks = static_cast<std::int64_t>(channel->SamplesAvailable()) * channel->GetTicksPerSample();
            minimum = static_cast<LONG>(std::min<std::int64_t>(minimum, ticks));
        }
    }
    // While synchronisation is pending, or no channel is active, the figure is 0, so nothing
    // counts as available.
    m_liMinTicksAvailable = m_bSyncPending || !anyActive ? 0 : minimum;
    // The three sync steps need at least one encoder, started channels and a master. Removing any
    // channel clears m_bChannelsStarted and so halts them until StartChannels runs again.
    if (m_liEncoderCount > 0 && m_bChannelsStarted && m_pMasterEncoder != nullptr) {
        SyncSendStep();
        SyncStateStep();
        TicksAheadStep();
    }
    // Without an encoder there is nothing to step (a channel needs one): the worker
    // then wakes ten times a second only, so an idle object costs next to nothing.
    // Set here, on the worker's own thread, which alone reads the period.
    m_dwPeriod = m_liEncoderCount > 0 ? kWorkerPeriodMs : kIdlePeriodMs;
}

// Advances the synchronisation state machine one step on the worker. A retry restarts all
// channels, which sets the state back to in progress. In progress completes at once when no
// trigger is awaited. Otherwise it fails on an expired timeout, stopping the channels, or succeeds
// once every encoder reports its trigger. Success clears m_bSyncPending, and from then on reads
// return data.
void CZRTLive::SyncStateStep() {
    switch (m_liSyncState) {
    case ZRTAPI_SST_FAILED_RETRYING:
        StartChannels();
        break;
    case ZRTAPI_SST_IN_PROGRESS:
        if (!m_bSyncWaitTrigger) {
            OnSyncStateChange(ZRTAPI_SST_SUCCEEDED, 0);
            break;
        }
        // A timeout of 0 or less waits for the trigger with no limit.
        if (m_liSyncTimeout > 0 && m_SyncTimeoutTimer.IsExpired()) {
            OnSyncStateChange(ZRTAPI_SST_FAILED_TIMEOUT, 0);
            StopChannels();
            break;
        }
        if (AllEncodersTriggered())
            OnSyncStateChange(ZRTAPI_SST_SUCCEEDED, 0);
        break;
    case ZRTAPI_SST_SUCCEEDED:
        m_bSyncPending = false;
        break;
    default:
        break;
    }
}

// Arms the trigger of every held encoder; StartChannels calls it only after each encoder has been
// started in wait-trigger mode.
void CZRTLive::ArmWaitTrigger() {
    for (const auto& encoder : m_pEncoders)
        if (encoder)
            encoder->ArmTrigger();
}

// ---- notifications ---------------------------------------------------------------------

void CZRTLive::Post(std::size_t index, WPARAM wParam, LPARAM lParam) {
    // index selects an entry of kZRTCallbacks, which gives the message number and the mask bit. A
    // notification whose bit is clear in m_liNotificationMask is dropped here before anything is
    // posted.
    const ZRTCallbackInfo& info = kZRTCallbacks[index];
    if ((m_liNotificationMask & info.maskBit) == 0)
        return;
    const UINT message = static_cast<UINT>(info.message);
    // A registered client thread takes precedence over the receiver, and with neither the
    // notification is lost. The thread id is read once into a local, so a concurrent
    // RegisterClientThreadId cannot change it between the test and the post.
    if (const DWORD thread = m_dwClientThreadId; thread != 0)
        PostThreadMessage(thread, message, wParam, lParam);
    else if (m_pReceiver)
        PostMessage(m_pReceiver.get(), message, wParam, lParam);
}

namespace {

// Goes through 32 unsigned bits, so a negative value is zero-extended rather than sign-extended
// into WPARAM; FireEvent casts it back to LONG.
WPARAM W(LONG value) { return static_cast<WPARAM>(static_cast<std::uint32_t>(value)); }

}  // namespace

// Each handler maps to a fixed index into kZRTCallbacks and passes the handle as wParam and its
// value as lParam.
void CZRTLive::OnChannelData(LONG h, LONG n) { Post(0, W(h), n); }
void CZRTLive::OnEventSwitch(LONG h, LONG t) { Post(1, W(h), t); }
void CZRTLive::OnSensorStateChange(LONG h, LONG s) { Post(2, W(h), s); }
void CZRTLive::OnEncoderStateChange(LONG h, LONG s) { Post(3, W(h), s); }
void CZRTLive::OnDataOverflow(LONG h, LONG r) { Post(4, W(h), r); }
void CZRTLive::OnDataError(LONG h, LONG r) { Post(5, W(h), r); }
void CZRTLive::OnDataTimeOut(LONG h, LONG r) { Post(6, W(h), r); }
void CZRTLive::OnImpCheckResults(LONG h, LONG r) { Post(7, W(h), r); }
void CZRTLive::OnEventSwitchOff(LONG h, LONG t) { Post(9, W(h), t); }
void CZRTLive::OnTicksAheadUpdate(LONG h, LONG t) { Post(11, W(h), t); }
void CZRTLive::OnEventOutputFailure(LONG h, LONG s) { Post(12, W(h), s); }

// exchange sets the new state and returns the old one in a single step, so repeating the current
// state posts nothing. Only a real transition notifies, with the new state as wParam.
void CZRTLive::OnSyncStateChange(LONG liNewState, LONG liReserved) {
    if (m_liSyncState.exchange(liNewState) == liNewState)
        return;
    Post(8, W(liNewState), liReserved);
}

void CZRTLive::OnDataGap(LONG liEncoderHND, LONG liGapStart, LONG liGapSize) {
    // A gap during the initial synchronisation: the next worker step starts the
    // channels again.
    if (m_liSyncState == ZRTAPI_SST_IN_PROGRESS)
        OnSyncStateChange(ZRTAPI_SST_FAILED_RETRYING, 0);
    // The three values are packed into the message's two parameters, and FireEvent unpacks them
    // again with ZRTUnpackDataGap.
    const auto [wParam, lParam] = ZRTPackDataGap(liEncoderHND, liGapStart, liGapSize);
    Post(10, wParam, lParam);
}

// Finds the callback entry whose message matches, fires its event to the public sinks and returns
// 1; a message with no entry returns 0. Most events carry the handle and a value, while a data gap
// carries its three values.
LRESULT CZRTLive::FireEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const ZRTCallbackInfo& info : kZRTCallbacks) {
        if (static_cast<UINT>(info.message) != message)
            continue;
        // args is handed to Fire as a plain VARIANT array, which the static_assert below requires
        // to have the same size.
        CComVariant args[3];
        static_assert(sizeof(CComVariant) == sizeof(VARIANT), "the arguments are passed as a VARIANT array");
        UINT count = 2;
        if (info.message == ZRTAPI_WM_ON_DATA_GAP) {
            const ZRTDataGap gap = ZRTUnpackDataGap(wParam, lParam);
            args[0] = CComVariant(static_cast<int>(gap.liEncoderHND));
            args[1] = CComVariant(static_cast<int>(gap.liGapStart));
            args[2] = CComVariant(static_cast<int>(gap.liGapSize));
            count = 3;
        } else {
            args[0] = CComVariant(static_cast<int>(static_cast<LONG>(wParam)));
            args[1] = CComVariant(static_cast<int>(static_cast<LONG>(lParam)));
        }
        // DataTimeOut and TicksAheadUpdate carry the handle alone.
        if (info.event == DISPID__IZRTLiveEvents_DataTimeOut || info.event == DISPID__IZRTLiveEvents_TicksAheadUpdate)
            count = 1;
        // Only the first entry with a matching message fires.
        m_events.Fire(info.event, args, count);
        return 1;
    }
    return 0;
}

namespace {

// The sinks are taken when the event is queued, so firing needs nothing of the
// object, which another thread may release meanwhile.
struct DestroyedEvent {
    // The copied sinks are held by reference-counted pointers, so they stay alive while the event
    // waits in the queue.
    std::vector<CComPtr<IDispatch>> sinks;
    DISPID dispid;
    LONG handle;
};

// Per thread: the removing members nest (CloseConnections closes each encoder,
// which drops its channels), and only the outermost fires.
thread_local int t_eventsDeferred = 0;
// Filled by FireDestroyed and emptied by the outermost CEventsAfterLocks on the thread.
thread_local std::vector<DestroyedEvent> t_destroyedEvents;

}  // namespace

// Each removing member declares its CEventsAfterLocks before its Locks. The locks are therefore
// released first when the member returns, and the events fire with no lock held.
CZRTLive::CEventsAfterLocks::CEventsAfterLocks() { ++t_eventsDeferred; }

CZRTLive::CEventsAfterLocks::~CEventsAfterLocks() {
    if (--t_eventsDeferred > 0)
        return;
    // A subscriber may remove more from the event: those it queues are fired when
    // its own call ends, so each list is taken whole before it is fired.
    std::vector<DestroyedEvent> due;
    due.swap(t_destroyedEvents);
    for (const DestroyedEvent& event : due) {
        const CComVariant arg(static_cast<int>(event.handle));
        CConnectionPoint::FireAt(event.sinks, event.dispid, &arg, 1);
    }
}

// Queues the event rather than firing it: it goes out when the outermost CEventsAfterLocks on this
// thread ends. Called with none active, the event stays queued until a later one ends on the same
// thread.
void CZRTLive::FireDestroyed(DISPID dispid, LONG handle) {
    try {
        t_destroyedEvents.push_back({m_internalEvents.Sinks(), dispid, handle});
    } catch (const std::bad_alloc&) {   // the subscribers learn of it at their next call
    }
}

// ---- IZRTLive ------------------------------------------------------------------------

HRESULT CZRTLive::get_Version(LONG* plibmVersion) {
    if (plibmVersion == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    *plibmVersion = ZRTPackVersion(ZRTLIVECTRL_VERSION_MAJOR, ZRTLIVECTRL_VERSION_MINOR, ZRTLIVECTRL_VERSION_RELEASE,
                                   ZRTLIVECTRL_VERSION_BUILD);
    return S_OK;
}

HRESULT CZRTLive::get_EncoderCount(LONG* pliEncoderCount) {
    if (pliEncoderCount == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csEncoders);
    *pliEncoderCount = m_liEncoderCount;
    return S_OK;
}

HRESULT CZRTLive::get_ChannelCount(LONG* pliChannelCount) {
    if (pliChannelCount == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    Lock lock(m_csChannels);
    *pliChannelCount = m_liChannelCount;
    return S_OK;
}

// Starts the iteration over from slot 0 under the lock. GetNextEncoderHND locks again, which is
// why the lock must be re-entrant.
HRESULT CZRTLive::GetFirstEncoderHND(LONG* pliEncoderHND) {
    if (pliEncoderHND == nullptr)
        return Fail(ZRTAPI_E_NULL_POINTER);
    Lock lock(m_csEncoders);
    m_liEncoderIterator = 0;
    return GetNextEncoderHND(pliEncoderHND);
}

// Returns the handle of the next occupied slot at or after the iterator and moves the iterator
// past it. After the last encoder it keeps returning -1 with S_OK, which is how callers detect the
// end. There is one iterator per object, so clients iterating at the same time share it.
HRESULT CZRTLive::GetNextEncoderHND(LONG* pliEncoderHND) {
    if (pliEncoderHND == nullptr)
        return Fail(ZRTAPI_E_NULL_POINTER);
    Lock lock(m_csEncoders);
    *pliEncoderHND = -1;
    for (; m_liEncoderIterator < kMaxEncoders; ++m_liEncoderIterator) {
        if (const auto& encoder = m_pEncoders[static_cast<std::size_t>(m_liEncoderIterator)]) {
            *pliEncoderHND = encoder->m_liHND;
            ++m_liEncoderIterator;
            break;
        }
    }
    return S_OK;
}

// *pliChannelHND is first read as the handle the caller asks for, negative for any free slot, then
// set to -1 so that every failure leaves -1. The checks run in order: table full, encoder handle,
// physical index against the encoder's input count, requested handle. The channel then joins the
// encoder, and if the table refuses it, it is taken off the encoder again so neither side keeps
// it.
HRESULT CZRTLive::AddChannel(LONG liEncoderHND, LONG liPhysicalChannelIndex, LONG* pliChannelHND) {
    if (pliChannelHND == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    const LONG requested = *pliChannelHND;
    *pliChannelHND = -1;
    return Guarded([&]() -> HRESULT {
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        if (m_liChannelCount >= kMaxChannels)
            return Fail(ZRTAPI_E_MAX_CHANNELS);
        if (!IsValidEncoderHandle(liEncoderHND))
            return Fail(ZRTAPI_E_ILLEGAL_ENCODER_HND);
        CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(liEncoderHND)].get();
        LONG inputs = 0;
        // inputs stays 0 if the encoder reports nothing, and then every physical index is
        // rejected.
        encoder->GetInfo().GetPhysicalChannelCount(inputs);
        if (liPhysicalChannelIndex < 0 || liPhysicalChannelIndex >= inputs)
            return Fail(ZRTAPI_E_INVALID_CHANNEL_INDEX);
        if (requested >= kMaxChannels || (requested >= 0 && m_pChannels[static_cast<std::size_t>(requested)]))
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        std::unique_ptr<CZRTChannel> channel(new (std::nothrow) CZRTChannel);
        if (!channel)
            return Fail(ZRTAPI_E_ALLOC_CHANNEL);
        if (const HRESULT hr = encoder->AddChannel(channel.get(), liPhysicalChannelIndex); FAILED(hr))
            return Fail(hr);
        const LONG handle = AddChannelToTable(channel.get(), requested);
        if (handle < 0) {
            encoder->RemoveChannel(channel.get(), liPhysicalChannelIndex);
            return Fail(ZRTAPI_E_ALLOC_CHANNEL);
        }
        channel.release();   // the table owns it now
        *pliChannelHND = handle;
        return S_OK;
    });
}

// A channel member's body under the channel lock, with the channel of the handle.
template <class F>
HRESULT CZRTLive::WithChannel(LONG liChannelHND, F body) {
    // Channel members lock only m_csChannels. A handle that is out of range or names an empty slot
    // is rejected before body runs, so body always gets a live channel.
    return Guarded([&]() -> HRESULT {
        Lock lock(m_csChannels);
        CZRTChannel* channel = GetChannel(liChannelHND);
        if (channel == nullptr)
            return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
        return body(*channel);
    });
}

// An encoder member's body under the encoder lock, with the encoder of the handle.
template <class F>
HRESULT CZRTLive::WithEncoder(LONG liEncoderHND, F body) {
    // Encoder members lock only m_csEncoders. An invalid handle makes LookupEncoder throw inside
    // the Guarded body, so body is reached only with a live encoder.
    return Guarded([&]() -> HRESULT {
        Lock lock(m_csEncoders);
        return body(*LookupEncoder(liEncoderHND));
    });
}

HRESULT CZRTLive::get_SensorID(LONG liChannelHND, LONG* pliSensorType) {
    if (pliSensorType == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pliSensorType = c.GetSensor().GetSensorID();
        return S_OK;
    });
}

HRESULT CZRTLive::get_SensorType(LONG liChannelHND, LONG* pliSensorType) {
    if (pliSensorType == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pliSensorType = c.GetSensor().GetSensorType();
        return S_OK;
    });
}

HRESULT CZRTLive::put_SensorType(LONG liChannelHND, LONG liSensorType) {
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        c.SetSensorType(liSensorType);
        return S_OK;
    });
}

HRESULT CZRTLive::get_UnitType(LONG liChannelHND, LONG* pliUnitType) {
    if (pliUnitType == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pliUnitType = c.GetUnitType();
        return S_OK;
    });
}

HRESULT CZRTLive::put_UnitType(LONG liChannelHND, LONG liUnitType) {
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        c.SetUnitType(liUnitType);
        return S_OK;
    });
}

HRESULT CZRTLive::get_ChannelActive(LONG liChannelHND, LONG* pliActive) {
    if (pliActive == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pliActive = c.IsActive() ? 1 : 0;
        return S_OK;
    });
}

HRESULT CZRTLive::put_ChannelActive(LONG liChannelHND, LONG liActive) {
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        c.SetActive(liActive);
        return S_OK;
    });
}

HRESULT CZRTLive::get_NominalSampleRate(LONG liChannelHND, FLOAT* pfSampleRate) {
    if (pfSampleRate == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pfSampleRate = c.GetNominalSampleRate();
        return S_OK;
    });
}

// Order matters here. The state goes to in progress and m_bSyncPending is set before the encoders
// start, so reads return nothing until the worker sees success. Encoders start before their
// triggers are armed, channel data restarts after that, and both sync timers restart last so that
// the timeout counts from this call. Clients call this, and so does the worker on a retry.
HRESULT CZRTLive::StartChannels() {
    return Guarded([&]() -> HRESULT {
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        OnSyncStateChange(ZRTAPI_SST_IN_PROGRESS, 0);
        m_liSyncSendState = 0;
        m_bSyncPending = true;
        for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i)
            if (CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get())
                encoder->Start(m_bSyncWaitTrigger);
        m_bChannelsStarted = true;
        m_bSyncTriggerSent = false;
        if (m_bSyncWaitTrigger)
            ArmWaitTrigger();
        for (LONG i = 0; i <= m_liMaxChannelIndex; ++i)
            if (CZRTChannel* channel = m_pChannels[static_cast<std::size_t>(i)].get())
                channel->RestartData();
        m_SyncTimeoutTimer.Start(m_liSyncTimeout);
        m_SyncPeriodicTimer.Start(m_liSyncSendPeriodicInterval);
        SetTrayState(2);
        return S_OK;
    });
}

// Stops every encoder, lets each channel update through UpdateAllGo, and sets the state back to
// not started, which posts a notification only if the state was different.
HRESULT CZRTLive::StopChannels() {
    return Guarded([&]() -> HRESULT {
        Lock encoders(m_csEncoders);
        Lock channels(m_csChannels);
        for (const auto& encoder : m_pEncoders)
            if (encoder)
                encoder->Stop();
        m_bChannelsStarted = false;
        for (const auto& channel : m_pChannels)
            if (channel)
                channel->UpdateAllGo();
        OnSyncStateChange(ZRTAPI_SST_NOT_STARTED, 0);
        SetTrayState(0);
        return S_OK;
    });
}

// The StopChannels and CloseConnection calls lock again on the same thread, and the Destroyed
// events they queue fire together when this call's CEventsAfterLocks ends. The counters are set
// explicitly afterwards, even though CloseConnection has already decremented the count for each
// encoder.
HRESULT CZRTLive::CloseConnections() {
    const CEventsAfterLocks events;
    Lock encoders(m_csEncoders);
    Lock channels(m_csChannels);
    StopChannels();
    for (LONG i = 0; i < kMaxEncoders; ++i)
        if (m_pEncoders[static_cast<std::size_t>(i)])
            CloseConnection(i);
    m_liEncoderCount = 0;
    m_liMaxEncoderIndex = -1;
    return S_OK;
}

// Channels are dropped one at a time, and the encoder is asked for its first channel again after
// each, since DropChannel takes that channel off the encoder; the loop ends when the encoder
// reports -1. The master test must come before the reset, which destroys the encoder it compares.
// When the master is removed, the lowest remaining slot becomes master.
HRESULT CZRTLive::CloseConnection(LONG liEncoderHND) {
    const CEventsAfterLocks events;
    Lock encoders(m_csEncoders);
    if (!IsValidEncoderHandle(liEncoderHND))
        return Fail(ZRTAPI_E_ILLEGAL_ENCODER_HND);
    auto& slot = m_pEncoders[static_cast<std::size_t>(liEncoderHND)];
    for (LONG channel = slot->GetFirstChannelHND(); channel != -1; channel = slot->GetFirstChannelHND())
        DropChannel(channel);
    FireDestroyed(DISPID__IZRTLiveInternalEvents_EncoderDestroyed, liEncoderHND);
    const bool wasMaster = slot.get() == m_pMasterEncoder;
    slot.reset();   // closes the transport
    --m_liEncoderCount;
    RecomputeMaxEncoderIndex();
    if (wasMaster)
        PickMasterEncoder();
    return S_OK;
}

// Takes the channel off every held encoder, not only its own, before the table slot releases it,
// and queues its Destroyed event for after the locks.
HRESULT CZRTLive::DropChannel(LONG liChannelHND) {
    const CEventsAfterLocks events;
    Lock encoders(m_csEncoders);
    Lock channels(m_csChannels);
    CZRTChannel* channel = GetChannel(liChannelHND);
    if (channel == nullptr)
        return Fail(ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    for (const auto& encoder : m_pEncoders)
        if (encoder)
            encoder->RemoveChannel(channel, channel->GetPhysicalIndex());
    FireDestroyed(DISPID__IZRTLiveInternalEvents_ChannelDestroyed, liChannelHND);
    m_pChannels[static_cast<std::size_t>(liChannelHND)].reset();
    --m_liChannelCount;
    m_bChannelsStarted = false;
    RecomputeMaxChannelIndex();
    return S_OK;
}

// While synchronisation is pending the count is 0, matching ReadChannelData, which reads nothing
// then.
HRESULT CZRTLive::get_SamplesAvailable(LONG liChannelHND, LONG* pliSamplesAvailable) {
    if (pliSamplesAvailable == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        *pliSamplesAvailable = m_bSyncPending ? 0 : c.SamplesAvailable();
        return S_OK;
    });
}

// *pliMaxSamples is in-out: on entry the capacity of pfBuffer, with a negative value treated as 0,
// and on return the number of samples read. *pliResult is 1 when the read stopped at an event,
// after which the first event is peeked, and 0 otherwise. During synchronisation both outputs are
// 0.
HRESULT CZRTLive::ReadChannelData(LONG liChannelHND, FLOAT* pfBuffer, LONG* pliMaxSamples, LONG* pliResult) {
    if (pfBuffer == nullptr || pliResult == nullptr || pliMaxSamples == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithChannel(liChannelHND, [&](CZRTChannel& c) {
        if (m_bSyncPending) {
            *pliResult = 0;
            *pliMaxSamples = 0;
            return S_OK;
        }
        LONG count = std::max<LONG>(*pliMaxSamples, 0);
        const bool stoppedAtEvent = c.ReadSamples(pfBuffer, &count);
        *pliMaxSamples = count;
        *pliResult = stoppedAtEvent ? 1 : 0;
        if (stoppedAtEvent)
            c.GetData().PeekFirstEvent();
        return S_OK;
    });
}

HRESULT CZRTLive::get_EncoderState(LONG liEncoderHND, LONG* pliEncoderState) {
    if (pliEncoderState == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND, [&](CZRTEncoder& e) {
        *pliEncoderState = e.GetEncoderState();
        return S_OK;
    });
}

HRESULT CZRTLive::get_BatteryLevelVolt(LONG liEncoderHND, FLOAT* pfBatteryLevelVolt) {
    if (pfBatteryLevelVolt == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND, [&](CZRTEncoder& e) {
        *pfBatteryLevelVolt = static_cast<FLOAT>(e.GetBatteryLevelVolt());
        return S_OK;
    });
}

HRESULT CZRTLive::get_BatteryLevelPct(LONG liEncoderHND, FLOAT* pfBatteryLevelPct) {
    if (pfBatteryLevelPct == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND, [&](CZRTEncoder& e) {
        *pfBatteryLevelPct = static_cast<FLOAT>(e.GetBatteryLevelPct());
        return S_OK;
    });
}

HRESULT CZRTLive::get_EncoderModelName(LONG liEncoderHND, BSTR* pbstrModelName) {
    if (pbstrModelName == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND, [&](CZRTEncoder& e) { return CopyText(e.GetModelName(), pbstrModelName); });
}

HRESULT CZRTLive::get_SerialNumber(LONG liEncoderHND, BSTR* pbstrSerialNumber) {
    if (pbstrSerialNumber == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND, [&](CZRTEncoder& e) { return CopyText(e.GetSerialNumber(), pbstrSerialNumber); });
}

HRESULT CZRTLive::get_ConnectionName(LONG liEncoderHND, BSTR* pbstrConnectionName) {
    if (pbstrConnectionName == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    return WithEncoder(liEncoderHND,
                       [&](CZRTEncoder& e) { return CopyText(e.GetConnectionName(), pbstrConnectionName); });
}

// A non-zero id is checked by posting WM_NULL to it. An id the post rejects is refused, and the
// previous one is kept. Passing 0 unregisters the thread, so notifications go through the receiver
// again.
HRESULT CZRTLive::RegisterClientThreadId(LONG liThreadHND) {
    const auto thread = static_cast<DWORD>(liThreadHND);
    if (thread != 0 && !PostThreadMessage(thread, WM_NULL))
        return Fail(ZRTAPI_E_INVALID_PROPERTY_VALUE);
    m_dwClientThreadId = thread;
    return S_OK;
}

HRESULT CZRTLive::get_NotificationMask(LONG* plibmMask) {
    if (plibmMask == nullptr)
        return Fail(ZRTAPI_E_INVALID_POINTER);
    *plibmMask = m_liNotificationMask;
    return S_OK;
}

// Applies from the next Post on; messages already posted are not recalled.
HRESULT CZRTLive::put_NotificationMask(LONG libmMask) {
    m_liNotificationMask = libmMask;
    return S_OK;
}

// Both masks are zeroed first and written only when the caller passed them. Without the
// keep-existing bit every connection is closed before the scan. With it, the identities of the
// held encoders are collected under the lock and handed to the scan. Each encoder found is then
// added, and those that do not fit in the table are closed by AddEncoder without being reported.
HRESULT CZRTLive::OpenConnections(LONG libmCommand, LONG liPollingInterval, LONG* plibmScanned,
                                  LONG* plibmDetected) {
    if (plibmScanned != nullptr)
        *plibmScanned = 0;
    if (plibmDetected != nullptr)
        *plibmDetected = 0;
    m_liForcedProtocol = ZRTForcedProtocolOfCommand(libmCommand, m_liForcedProtocol);
    std::vector<ZRTEncoderIdentity> existing;
    if ((libmCommand & ZRTAPI_OCCMD_KEEPEXISTING) == 0) {
        CloseConnections();
    } else {
        Lock lock(m_csEncoders);
        const std::vector<CZRTEncoder*> held = GetEncoders();
        existing = ZRTEncoderIdentities(std::vector<const CZRTEncoder*>(held.begin(), held.end()));
    }
    // The tray shows the scan for the lifetime of this object, that is, until the member returns.
    const TrayScanning scanning(*this);
    // No lock during the scan: the worker goes on with the encoders held, and
    // adoption takes the encoder lock.
    ZRTScanResult found = CZRTConnectionScan().Scan(libmCommand, liPollingInterval, m_liForcedProtocol, existing);
    for (auto& encoder : found.encoders)
        AddEncoder(std::move(encoder));
    if (plibmScanned != nullptr)
        *plibmScanned = found.libmScanned;
    if (plibmDetected != nullptr)
        *plibmDetected = found.libmDetected;
    return S_OK;
}

// Returns S_OK with handle -1 both when the scan opens no encoder and when the table is full. A
// CZRTAPI_Exception whose code lies inside the fixed range is reported with this object's error
// information. Codes outside that range are returned as they are, and any other exception becomes
// E_UNEXPECTED.
HRESULT CZRTLive::OpenConnection(BSTR bstrDeviceName, LONG liPollingInterval, LONG* pliEncoderHND) {
    if (pliEncoderHND != nullptr)
        *pliEncoderHND = -1;
    const TrayScanning scanning(*this);
    try {
        std::unique_ptr<CZRTEncoder> encoder =
            CZRTConnectionScan().OpenConnection(Utf8FromBstr(bstrDeviceName), liPollingInterval, m_liForcedProtocol);
        if (encoder) {
            const LONG handle = AddEncoder(std::move(encoder));
            if (pliEncoderHND != nullptr)
                *pliEncoderHND = handle;
        }
        return S_OK;
    } catch (const CZRTAPI_Exception& e) {
        const auto code = static_cast<std::uint32_t>(e.m_hResult);
        if (code < 0x800400DBu || code > 0x8004010Bu)
            return e.m_hResult;   // an outside component's, with its own error information
        return ZRTReportError(CLSID_ZRTLive, IID_IZRTLive, e);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---- CZRTLiveText ----------------------------------------------------------------

HRESULT CZRTLiveText::CreateInstance(const IID& riid, void** ppv) {
    // A failed allocation passes null to Create, which turns it into E_OUTOFMEMORY.
    return ::Create(new (std::nothrow) CZRTLiveText, riid, ppv);
}

// ---- Registration ----------------------------------------------------------------

namespace {

// The class key of ZRTLive is rewritten at every registration; its Settings
// sub-key belongs to an installer or a technician and stays, also through an
// unregistration, so that re-registering the server never drops their tuning.
const char* const kKeptSubKeys[] = {"Settings"};

// These are the keys this script owns for registration and removal: both program ids and the class
// key.
const char* const kLiveKeys[] = {"ZRTLiveCtrl.ZRTLive.2", "ZRTLiveCtrl.ZRTLive", "CLSID\\%CLSID_ZRTLive%"};
// Each entry names a key, a value name where one is given (as for ThreadingModel) and the data.
// The %...% tokens are replaced with the values Tokens supplies.
const RegistryScriptEntry kLiveEntries[] = {
    {"ZRTLiveCtrl.ZRTLive.2", nullptr, "ZRTLive Class"},
    {"ZRTLiveCtrl.ZRTLive.2\\CLSID", nullptr, "%CLSID_ZRTLive%"},
    {"ZRTLiveCtrl.ZRTLive.2\\Insertable", nullptr, nullptr},
    {"ZRTLiveCtrl.ZRTLive", nullptr, "ZRTLive Class"},
    {"ZRTLiveCtrl.ZRTLive\\CLSID", nullptr, "%CLSID_ZRTLive%"},
    {"ZRTLiveCtrl.ZRTLive\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
    {"CLSID\\%CLSID_ZRTLive%", nullptr, "ZRTLive Class"},
    {"CLSID\\%CLSID_ZRTLive%\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
    {"CLSID\\%CLSID_ZRTLive%\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLive"},
    {"CLSID\\%CLSID_ZRTLive%\\Programmable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\Control", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\Insertable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLive%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID_ZRTLive%\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\%CLSID_ZRTLive%\\ToolboxBitmap32", nullptr, "%MODULE%, 101"},
    {"CLSID\\%CLSID_ZRTLive%\\MiscStatus", nullptr, "0"},
    {"CLSID\\%CLSID_ZRTLive%\\MiscStatus\\1", nullptr, "132497"},
    {"CLSID\\%CLSID_ZRTLive%\\TypeLib", nullptr, "%LIBID%"},
    {"CLSID\\%CLSID_ZRTLive%\\Version", nullptr, "3.0"},
};

// Unlike the live class, the text class registers no control, insertable, toolbox, threading model
// or miscellaneous status keys.
const char* const kTextKeys[] = {"ZRTLiveCtrl.ZRTLiveText.1", "ZRTLiveCtrl.ZRTLiveText",
                                 "CLSID\\%CLSID_ZRTLiveText%"};
const RegistryScriptEntry kTextEntries[] = {
    {"ZRTLiveCtrl.ZRTLiveText.1", nullptr, "ZRTLiveText Class"},
    {"ZRTLiveCtrl.ZRTLiveText.1\\CLSID", nullptr, "%CLSID_ZRTLiveText%"},
    {"ZRTLiveCtrl.ZRTLiveText", nullptr, "ZRTLiveText Class"},
    {"ZRTLiveCtrl.ZRTLiveText\\CLSID", nullptr, "%CLSID_ZRTLiveText%"},
    {"ZRTLiveCtrl.ZRTLiveText\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
    {"CLSID\\%CLSID_ZRTLiveText%", nullptr, "ZRTLiveText Class"},
    {"CLSID\\%CLSID_ZRTLiveText%\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
    {"CLSID\\%CLSID_ZRTLiveText%\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText"},
    {"CLSID\\%CLSID_ZRTLiveText%\\Programmable", nullptr, nullptr},
    {"CLSID\\%CLSID_ZRTLiveText%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID_ZRTLiveText%\\TypeLib", nullptr, "%LIBID%"},
};

// The type library: its key and one key per interface naming it.
#define ZRT_INTERFACE_KEY(name) "Interface\\%IID_" #name "%",
// The list is generated from the interface definitions file, and each interface and dispinterface
// it declares adds one Interface key.
const char* const kTypeLibKeys[] = {
    "TypeLib\\%LIBID%",
#define ZRT_INTERFACE(name, base, attributes, help, ...) ZRT_INTERFACE_KEY(name)
#define ZRT_DISPINTERFACE(name, attributes, help, ...) ZRT_INTERFACE_KEY(name)
#include "encoder_server/core/ZRTLiveCtrl.def"
};
// Each interface gets three entries: its name as the key's value, the type library it belongs to,
// and that library's version.
#define ZRT_INTERFACE_ENTRIES(name)                                        \
    {"Interface\\%IID_" #name "%", nullptr, #name},                         \
        {"Interface\\%IID_" #name "%\\TypeLib", nullptr, "%LIBID%"},        \
        {"Interface\\%IID_" #name "%\\TypeLib", "Version", "3.0"},
const RegistryScriptEntry kTypeLibEntries[] = {
    {"TypeLib\\%LIBID%\\3.0", nullptr, "ZRTLiveCtrl 3.0 Type Library"},
    {"TypeLib\\%LIBID%\\3.0\\FLAGS", nullptr, "0"},
    {"TypeLib\\%LIBID%\\3.0\\HELPDIR", nullptr, "%MODULEFOLDER%"},
    {"TypeLib\\%LIBID%\\3.0\\0\\linux", nullptr, "%MODULE%"},
#define ZRT_INTERFACE(name, base, attributes, help, ...) ZRT_INTERFACE_ENTRIES(name)
#define ZRT_DISPINTERFACE(name, attributes, help, ...) ZRT_INTERFACE_ENTRIES(name)
#include "encoder_server/core/ZRTLiveCtrl.def"
};

// Registration goes through these scripts in order; the type library script keeps no sub-keys.
const RegistryScript kScripts[] = {
    {kLiveKeys, kKeptSubKeys, kLiveEntries},
    {kTextKeys, kKeptSubKeys, kTextEntries},
    {kTypeLibKeys, {}, kTypeLibEntries},
};

// %MODULEFOLDER% is the path up to and including the last '/', so "/usr/lib/x.so" gives
// "/usr/lib/". For a path without '/', rfind returns npos, which plus one wraps to 0, so the
// folder is empty. One %IID_name% token is added per interface in the definitions file, with
// dispinterfaces taking their DIID.
RegistryTokens Tokens(const std::string& modulePath) {
    RegistryTokens tokens = {
        {"%MODULE%", modulePath},
        {"%MODULEFOLDER%", modulePath.substr(0, modulePath.rfind('/') + 1)},
        {"%CLSID_ZRTLiveText%", GuidToString(CLSID_ZRTLiveText)},
        {"%CLSID_ZRTLive%", GuidToString(CLSID_ZRTLive)},
        {"%LIBID%", GuidToString(LIBID_ZRTLiveCtrlLib)},
    };
#define ZRT_INTERFACE(name, base, attributes, help, ...) tokens.emplace_back("%IID_" #name "%", GuidToString(IID_##name));
#define ZRT_DISPINTERFACE(name, attributes, help, ...) tokens.emplace_back("%IID_" #name "%", GuidToString(DIID_##name));
#include "encoder_server/core/ZRTLiveCtrl.def"
    return tokens;
}

}  // namespace

// An empty path is refused before anything is written. The first failing script stops registration
// and its code is returned, while the scripts before it stay registered.
HRESULT ZRTRegisterServer(const std::string& modulePath) {
    if (modulePath.empty())
        return E_UNEXPECTED;
    const RegistryTokens tokens = Tokens(modulePath);
    for (const RegistryScript& script : kScripts) {
        if (const HRESULT hr = RegisterScript(script, tokens); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Unlike registration, every script is attempted even after a failure, and the first failure code
// is returned. The path is not checked for emptiness here.
HRESULT ZRTUnregisterServer(const std::string& modulePath) {
    const RegistryTokens tokens = Tokens(modulePath);
    HRESULT result = S_OK;
    for (const RegistryScript& script : kScripts) {
        if (const HRESULT hr = UnregisterScript(script, tokens); FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}
