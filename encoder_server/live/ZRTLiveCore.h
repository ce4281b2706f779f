// CZRTLiveCore: what the live object shares with the encoder and channel objects it
// hands out: its two locks and a pointer back to it that it clears, under both
// locks, as its destruction begins.
//
// An object holds the core, never the live object, so a client may keep an object
// past the live object's end: the object still takes a lock that exists, finds the
// pointer cleared and answers 0x800400DB. While an object holds a lock and finds
// the pointer set, the live object cannot get past the start of its destructor, so
// the object may call into it.
#pragma once

#include <mutex>

class CZRTLive;

class CZRTLiveCore {
public:
    explicit CZRTLiveCore(CZRTLive* live) : m_pLive(live) {}

    // Called first thing by the live object's destructor.
    void Detach() {
        std::lock_guard encoders(m_csEncoders);
        std::lock_guard channels(m_csChannels);
        m_pLive = nullptr;
    }
    // The live object, or null once it is going; read it holding either lock.
    CZRTLive* GetLive() const { return m_pLive; }

    std::recursive_mutex m_csEncoders;
    std::recursive_mutex m_csChannels;

private:
    CZRTLive* m_pLive;
};
