// CZRTDataRuns: one channel's bounded store of samples, gaps and events, from
// which a client reads at its own pace.
//
// A ring of float samples and a pool of run nodes, both allocated once by the
// constructor; appending and reading never allocate. The nodes form a list from
// the oldest (head) to the newest (tail):
//  - a data run: contiguous samples in the ring (a run never wraps: a new run
//    starts at the ring's start when the tail run reaches its end);
//  - a gap: positions without samples, read back as the fill value (samples the
//    encoder lost, samples overwritten when the store was full, merged nodes);
//  - an event: an event-switch, synchronisation or data-gap mark.
// Reading returns, in order, every stored sample, every gap position as the fill
// value, and stops at an undelivered event whose bit is set in ShortReadMask; each
// value moves the head's start tick on by the ticks per sample.
//
// When the store is full the oldest sample is overwritten and becomes a position
// of the open overflow gap, which a read of the following data closes. When every
// node is in use, the two oldest merge into one gap (an event counts as no
// position).
//
// The samples stored are counted exactly: the live samples occupy the ring from
// the oldest run's read position up to the write position, so the slot written
// next is free whenever fewer than `capacity` samples are stored.
//
// No lock of its own: the channel's owner serialises every call.
#pragma once

#include "encoder_server/core/ZRTEncoderIntimate.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <memory>

struct ZRTRunNode {
    LONG liStartTick;
    LONG liCount;        // samples of a run, positions of a gap, value of an event
    LONG liKind;         // ZRTRunNode::FREE, DATA, GAP, EVENT
    LONG liSubKind;      // gaps: 1 overflow, 2 merged, 6 encoder gap; events: ZRTAPI_EVENT_TYPES
    LONG bDelivered;     // events
    float fFillValue;    // gaps
    LONG liRead;         // data runs: ring positions
    LONG liWrite;
    LONG liPrev;
    LONG liNext;

    enum : LONG { FREE = 0, DATA = 1, GAP = 2, EVENT = 3 };
    enum : LONG { GAP_OVERFLOW = 1, GAP_MERGED = 2, GAP_ENCODER = 6 };
};
static_assert(sizeof(ZRTRunNode) == 40, "a run node is ten 32-bit words");

class CZRTDataRuns {
public:
    // The event kinds' bits in ShortReadMask and EventInsertionMask.
    static LONG EventBit(LONG eventType);

    // At least one sample and four nodes, whatever `capacity` says.
    CZRTDataRuns(LONG capacity, LONG ticksPerSample, const CZRTEncoderIntimate* encoder);
    virtual ~CZRTDataRuns() = default;
    CZRTDataRuns(const CZRTDataRuns&) = delete;
    CZRTDataRuns& operator=(const CZRTDataRuns&) = delete;

    void ClearRuns();
    // Stores one sample: false when the oldest unread sample had to be overwritten.
    bool AppendSample(float sample);
    void AppendGap(LONG length);
    void InsertEvent(LONG eventType, LONG value);
    // Reads up to *count values; *count becomes the number read. True when the read
    // stopped at a deliverable event.
    bool ReadSamples(float* buffer, LONG* count);
    // Data-run and gap positions waiting to be read.
    LONG SamplesAvailable() const;
    LONG FreeSpace() const { return m_liCapacity - m_liStored; }
    LONG GetCapacity() const { return m_liCapacity; }
    LONG GetPoolSize() const { return m_liPoolSize; }
    LONG GetNodesInUse() const { return m_liNodesInUse; }

    // The event cursor walks the gap and event nodes.
    bool PeekFirstEvent();
    bool PeekNextEvent();
    LONG GetEventTicks() const { return m_liEventCursor < 0 ? -1 : m_pNodes[m_liEventCursor].liStartTick; }
    LONG GetEventCount() const { return m_liEventCursor < 0 ? -1 : m_pNodes[m_liEventCursor].liCount; }
    LONG GetEventType() const { return m_liEventCursor < 0 ? 0 : m_pNodes[m_liEventCursor].liSubKind; }
    // The number of gap and event nodes the cursor can walk; the cursor stays.
    LONG CountEvents() const;
    // The head's start tick when the head holds something, else -1.
    LONG NextSampleTicks() const;

    void SetGapFillValue(float value) { m_fGapFillValue = value; }
    float GetGapFillValue() const { return m_fGapFillValue; }
    LONG m_liShortReadMask = 0;
    LONG m_liEventInsertionMask = 0;
    LONG m_liEventHorizon = 0;

private:
    // 1 a value, 0 nothing to read, -1 stopped at an event.
    int ReadOne(float* value);
    LONG AllocateNode();
    void FreeNode(LONG node);
    void Unlink(LONG node);
    void LinkAtTail(LONG node);
    void LinkBefore(LONG node, LONG before);
    void NewDataRun();
    void MergeOldestNodes();
    void RemoveHead();
    // The oldest data run that holds samples; -1 when none does.
    LONG OldestSampleRun() const;
    void StartOverflowGap(LONG run);
    void DropOldestSample();
    LONG NextEventNode(LONG from) const;
    LONG CurrentTick() const { return m_pEncoder != nullptr ? m_pEncoder->GetCurrentTick() : 0; }

    LONG m_liCapacity;
    LONG m_liPoolSize;
    std::unique_ptr<float[]> m_pRing;
    std::unique_ptr<ZRTRunNode[]> m_pNodes;
    LONG m_liHead = -1;
    LONG m_liTail = -1;
    LONG m_liEventCursor = -1;
    LONG m_liOverflowGap = -1;
    LONG m_liNextFree = 0;
    LONG m_liStored = 0;
    LONG m_liNodesInUse = 0;
    LONG m_liWritePosition = 0;
    float m_fGapFillValue = 0;
    LONG m_liTicksPerSample;
    const CZRTEncoderIntimate* m_pEncoder;
};
