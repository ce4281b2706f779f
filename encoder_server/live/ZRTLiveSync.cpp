// Two steps of the live object's worker that keep several encoders on one time
// base: the master's sync pulse (one trigger pulse after StartChannels and, when
// asked, one every interval) and the measurement of how far each encoder's tick
// count runs ahead of the master's at a common pulse. Both run inside the worker
// step, which holds the encoder lock and then the channel lock.
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/transport/ZRUSBPort.h"

#include <cstdint>

void CZRTLive::SyncSendStep() {
    if (m_liSyncSendState == 1) {
        // Only a ZR-USB module has a pulse in flight; any other master answers none.
        if (m_pMasterEncoder->GetSyncPulseState() != CZRUSBPort::PULSE_FLAG_PENDING)
            m_liSyncSendState = 0;
        return;
    }
    const bool trigger = m_bChannelsStarted && m_bSyncSendTrigger && !m_bSyncTriggerSent;
    if (!trigger && !(m_bSyncSendPeriodic && m_SyncPeriodicTimer.IsExpired()))
        return;
    m_bSyncTriggerSent = true;
    m_SyncPeriodicTimer.Start(m_liSyncSendPeriodicInterval);
    m_pMasterEncoder->SendSyncPulse();
    m_liSyncSendState = 1;
}

void CZRTLive::TicksAheadStep() {
    if (!m_bSyncProcessPeriodic || !m_bChannelsStarted) {
        m_liTicksAheadState = 0;
        return;
    }
    if (m_liTicksAheadState == 0) {
        if (m_liSyncState != ZRTAPI_SST_IN_PROGRESS) {
            ArmWaitTrigger();
            m_liTicksAheadState = 1;
        }
        return;
    }
    // Measured only once samples flow: the initial synchronisation latches the
    // same trigger for its own purpose.
    if (m_bSyncPending) {
        m_liTicksAheadState = 0;
        return;
    }
    if (!AllEncodersTriggered())
        return;
    const auto masterTick = static_cast<std::int64_t>(m_pMasterEncoder->GetTriggerTick());
    for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
        CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
        if (encoder == nullptr)
            continue;
        // Signed: an encoder behind the master is a negative number of ticks.
        encoder->m_fTicksAhead =
            static_cast<float>(static_cast<std::int64_t>(encoder->GetTriggerTick()) - masterTick);
        OnTicksAheadUpdate(i, static_cast<LONG>(encoder->m_fTicksAhead));
    }
    m_liTicksAheadState = 0;
}

bool CZRTLive::AllEncodersTriggered() {
    // Every encoder is looked at for being online before any wait: an encoder that
    // went offline behind one still waiting for its trigger would otherwise never
    // be noticed, and a wait without a timeout would last for ever.
    for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
        const CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
        if (encoder != nullptr && encoder->GetEncoderState() != ZRTAPI_ENC_ST_ONLINE) {
            OnSyncStateChange(ZRTAPI_SST_FAILED_OFFLINE, 0);
            StopChannels();
            return false;
        }
    }
    for (LONG i = 0; i <= m_liMaxEncoderIndex; ++i) {
        const CZRTEncoder* encoder = m_pEncoders[static_cast<std::size_t>(i)].get();
        if (encoder != nullptr && !encoder->IsTriggerReceived())
            return false;
    }
    return true;
}
