/*
 * Keeps one channel's samples, gaps and events as a doubly linked list of nodes taken from a fixed
 * pool, over a fixed ring of floats, with -1 standing for no node. AppendSample, AppendGap and
 * InsertEvent add at the tail, and ReadOne consumes from the head, freeing each drained node. When
 * the ring is full, DropOldestSample moves the oldest sample into an overflow gap; when the pool
 * is full, AllocateNode first merges the two oldest nodes. Every link and free keeps m_liStored,
 * m_liNodesInUse, the overflow-gap index and the event cursor current, and later calls rely on
 * them.
 */
#include "encoder_server/engine/ZRTDataRuns.h"

#include "encoder_server/core/ZRTLiveCtrl.h"

#include <algorithm>

// Gives each event type its one bit in the insertion and short-read masks; any other type gets 0,
// so InsertEvent drops it and ReadOne never stops at it.
LONG CZRTDataRuns::EventBit(LONG eventType) {
    switch (eventType) {
    case ZRTAPI_EVT_EVENT_SWITCH: return 0x20;
    case ZRTAPI_EVT_SYNC_STATE_CHANGE: return 0x1000;
    case ZRTAPI_EVT_EVENT_SWITCH_OFF: return 0x2000;
    case ZRTAPI_EVT_DATA_GAP: return 0x4000;
    default: return 0;
    }
}

// m_liCapacity is declared before m_liPoolSize, so the pool sees the clamped capacity: capacity 0
// gives 1 and a pool of 4, capacity 100 a pool of 25. Both arrays start zeroed.
CZRTDataRuns::CZRTDataRuns(LONG capacity, LONG ticksPerSample, const CZRTEncoderIntimate* encoder)
    : m_liCapacity(std::max<LONG>(capacity, 1)),
      m_liPoolSize(std::max<LONG>(m_liCapacity / 4, 4)),
      m_pRing(new float[static_cast<std::size_t>(m_liCapacity)]()),
      m_pNodes(new ZRTRunNode[static_cast<std::size_t>(m_liPoolSize)]()),
      m_liTicksPerSample(ticksPerSample),
      m_pEncoder(encoder) {
    ClearRuns();
}

void CZRTDataRuns::ClearRuns() {
    // Every node becomes FREE, unlinked and with start tick -1, so AllocateNode can find any of
    // them.
    for (LONG i = 0; i < m_liPoolSize; ++i)
        m_pNodes[i] = ZRTRunNode{-1, 0, ZRTRunNode::FREE, 0, 0, 0, 0, 0, -1, -1};
    m_liHead = m_liTail = m_liEventCursor = m_liOverflowGap = -1;
    m_liNextFree = m_liStored = m_liNodesInUse = m_liWritePosition = 0;
}

// ---- Nodes ------------------------------------------------------------------------------

LONG CZRTDataRuns::AllocateNode() {
    // The pool holds at least four nodes, so a full one has two to merge; the merge
    // frees the node the search then starts at.
    if (m_liNodesInUse >= m_liPoolSize)
        MergeOldestNodes();
    // The search runs round-robin from m_liNextFree, so the slot freed last is tried first; it has
    // no bound because a free node exists by this point.
    for (LONG i = 0;; ++i) {
        const LONG n = (m_liNextFree + i) % m_liPoolSize;
        if (m_pNodes[n].liKind == ZRTRunNode::FREE) {
            m_liNextFree = (n + 1) % m_liPoolSize;
            // A fresh node is an empty, unlinked DATA run stamped with the encoder's current tick
            // and the current fill value; callers retype it.
            m_pNodes[n] = ZRTRunNode{CurrentTick(), 0, ZRTRunNode::DATA, 0, 0, m_fGapFillValue, 0, 0, -1, -1};
            ++m_liNodesInUse;
            return n;
        }
    }
}

// Repoints head or tail when the node is an end; a cursor on it moves on to the next gap or event,
// and an overflow gap on it is forgotten.
void CZRTDataRuns::Unlink(LONG node) {
    ZRTRunNode& n = m_pNodes[node];
    (n.liPrev >= 0 ? m_pNodes[n.liPrev].liNext : m_liHead) = n.liNext;
    (n.liNext >= 0 ? m_pNodes[n.liNext].liPrev : m_liTail) = n.liPrev;
    if (m_liEventCursor == node)
        m_liEventCursor = NextEventNode(n.liNext);
    if (m_liOverflowGap == node)
        m_liOverflowGap = -1;
    n.liPrev = n.liNext = -1;
}

// The node must still be linked, since Unlink edits its neighbours; it becomes the next slot
// AllocateNode tries.
void CZRTDataRuns::FreeNode(LONG node) {
    Unlink(node);
    m_pNodes[node].liKind = ZRTRunNode::FREE;
    m_pNodes[node].liStartTick = -1;
    --m_liNodesInUse;
    m_liNextFree = node;
}

void CZRTDataRuns::LinkAtTail(LONG node) {
    m_pNodes[node].liPrev = m_liTail;
    m_pNodes[node].liNext = -1;
    (m_liTail >= 0 ? m_pNodes[m_liTail].liNext : m_liHead) = node;
    m_liTail = node;
}

void CZRTDataRuns::LinkBefore(LONG node, LONG before) {
    ZRTRunNode& b = m_pNodes[before];
    m_pNodes[node].liPrev = b.liPrev;
    m_pNodes[node].liNext = before;
    (b.liPrev >= 0 ? m_pNodes[b.liPrev].liNext : m_liHead) = node;
    b.liPrev = node;
}

// Allocating comes first because it may merge nodes. A run that would start at the ring's end
// starts at 0 instead, so with capacity 8 and write position 8 the new run starts at slot 0 and
// never wraps.
void CZRTDataRuns::NewDataRun() {
    const LONG node = AllocateNode();
    if (m_liWritePosition >= m_liCapacity)
        m_liWritePosition = 0;
    ZRTRunNode& n = m_pNodes[node];
    n.liKind = ZRTRunNode::DATA;
    n.liRead = n.liWrite = m_liWritePosition;
    LinkAtTail(node);
}

// Folds the head into the node after it. A 3-sample run followed by a 2-position gap becomes one
// 5-position merged gap with the run's start tick, and m_liStored drops by 3. Needs two linked
// nodes, which a full pool of at least four has.
void CZRTDataRuns::MergeOldestNodes() {
    const LONG oldest = m_liHead;
    const LONG second = m_pNodes[oldest].liNext;
    ZRTRunNode& o = m_pNodes[oldest];
    ZRTRunNode& s = m_pNodes[second];
    // These are read before FreeNode, whose Unlink clears the overflow index and moves the cursor;
    // both are pointed back at the surviving node afterwards.
    const bool overflow = m_liOverflowGap == oldest || m_liOverflowGap == second;
    const bool cursor = m_liEventCursor == oldest;
    // An event's count is a value, not positions.
    const auto positions = [](const ZRTRunNode& n) { return n.liKind == ZRTRunNode::EVENT ? 0 : n.liCount; };
    for (const ZRTRunNode* n : {&o, &s})
        if (n->liKind == ZRTRunNode::DATA)
            m_liStored -= n->liCount;
    s.liCount = positions(o) + positions(s);
    s.liStartTick = o.liStartTick;
    s.liKind = ZRTRunNode::GAP;
    s.liSubKind = ZRTRunNode::GAP_MERGED;
    s.fFillValue = m_fGapFillValue;
    FreeNode(oldest);
    if (overflow)
        m_liOverflowGap = second;
    if (cursor)
        m_liEventCursor = second;
}

void CZRTDataRuns::RemoveHead() { FreeNode(m_liHead); }

// The walk includes `from` itself; -1 in gives -1 out.
LONG CZRTDataRuns::NextEventNode(LONG from) const {
    for (LONG n = from; n >= 0; n = m_pNodes[n].liNext)
        if (m_pNodes[n].liKind == ZRTRunNode::GAP || m_pNodes[n].liKind == ZRTRunNode::EVENT)
            return n;
    return -1;
}

LONG CZRTDataRuns::OldestSampleRun() const {
    // Nothing before an open overflow gap holds samples: it stands right before the
    // oldest ones, so the walk is short even when many gaps and events wait unread.
    for (LONG n = m_liOverflowGap >= 0 ? m_liOverflowGap : m_liHead; n >= 0; n = m_pNodes[n].liNext)
        if (m_pNodes[n].liKind == ZRTRunNode::DATA && m_pNodes[n].liCount > 0)
            return n;
    return -1;
}

// ---- Writing -----------------------------------------------------------------------------

void CZRTDataRuns::StartOverflowGap(LONG run) {
    const LONG gap = AllocateNode();
    // The allocation may have merged the run away; the gap goes before the oldest
    // samples that are left.
    // With none left, the merge made room and there is nothing to overflow.
    run = OldestSampleRun();
    ZRTRunNode& g = m_pNodes[gap];
    // The node was never linked, so it is handed back by hand rather than through FreeNode, whose
    // Unlink would edit other nodes.
    if (run < 0) {
        g.liKind = ZRTRunNode::FREE;
        g.liStartTick = -1;
        --m_liNodesInUse;
        return;
    }
    g.liKind = ZRTRunNode::GAP;
    g.liSubKind = ZRTRunNode::GAP_OVERFLOW;
    g.fFillValue = m_fGapFillValue;
    // Each sample dropped into the gap moves the run's tick on by one period, so the gap's
    // positions keep the dropped samples' ticks.
    g.liStartTick = m_pNodes[run].liStartTick;
    LinkBefore(gap, run);
    m_liOverflowGap = gap;
}

// A new overflow gap is made unless the open one sits directly before the oldest run. For example,
// a 5-sample run reading at slot 10 becomes 4 samples from slot 11, and the gap gains one
// position.
void CZRTDataRuns::DropOldestSample() {
    const LONG run = OldestSampleRun();
    if (run < 0)
        return;
    if (m_liOverflowGap < 0 || m_pNodes[m_liOverflowGap].liNext != run)
        StartOverflowGap(run);
    ZRTRunNode& r = m_pNodes[run];
    if (r.liKind != ZRTRunNode::DATA || r.liCount == 0)
        return;   // merged away while the gap was made: that freed the slot already
    ++m_pNodes[m_liOverflowGap].liCount;
    ++r.liRead;
    --r.liCount;
    r.liStartTick += m_liTicksPerSample;
    --m_liStored;
    // An emptied run is freed unless it is the tail, which AppendSample is about to write into.
    if (r.liCount == 0 && run != m_liTail)
        FreeNode(run);
}

bool CZRTDataRuns::AppendSample(float sample) {
    // A new run is needed with no tail, a non-data tail or a tail that reached the ring's end.
    if (m_liTail < 0 || m_pNodes[m_liTail].liKind != ZRTRunNode::DATA || m_pNodes[m_liTail].liWrite >= m_liCapacity)
        NewDataRun();
    bool overwritten = false;
    // Checked after NewDataRun because a merge there may already have lowered m_liStored below
    // capacity.
    if (m_liStored >= m_liCapacity) {
        DropOldestSample();
        overwritten = true;
    }
    ZRTRunNode& tail = m_pNodes[m_liTail];
    m_pRing[tail.liWrite++] = sample;
    m_liWritePosition = tail.liWrite;
    ++tail.liCount;
    ++m_liStored;
    return !overwritten;
}

// A tail gap of any subkind is lengthened in place. Otherwise an empty data tail, such as the one
// InsertEvent leaves, is reused instead of taking another node.
void CZRTDataRuns::AppendGap(LONG length) {
    if (length <= 0)
        return;
    if (m_liTail >= 0 && m_pNodes[m_liTail].liKind == ZRTRunNode::GAP) {
        m_pNodes[m_liTail].liCount += length;
        return;
    }
    LONG node = m_liTail;
    if (node < 0 || m_pNodes[node].liKind != ZRTRunNode::DATA || m_pNodes[node].liCount != 0) {
        node = AllocateNode();
        LinkAtTail(node);
    }
    ZRTRunNode& g = m_pNodes[node];
    g.liKind = ZRTRunNode::GAP;
    g.liSubKind = ZRTRunNode::GAP_ENCODER;
    g.liCount = length;
    g.liStartTick = CurrentTick();
    g.fFillValue = m_fGapFillValue;
}

// The value is kept in liCount. The empty data run opened after the event is what the next sample,
// gap or event reuses or writes into.
void CZRTDataRuns::InsertEvent(LONG eventType, LONG value) {
    const LONG bit = EventBit(eventType);
    if (bit == 0 || (m_liEventInsertionMask & bit) == 0)
        return;
    LONG node = m_liTail;
    if (node < 0 || m_pNodes[node].liKind != ZRTRunNode::DATA || m_pNodes[node].liCount != 0) {
        node = AllocateNode();
        LinkAtTail(node);
    }
    ZRTRunNode& e = m_pNodes[node];
    e.liKind = ZRTRunNode::EVENT;
    e.liSubKind = eventType;
    e.liCount = value;
    e.liStartTick = CurrentTick();
    e.bDelivered = 0;
    NewDataRun();
}

// ---- Reading -----------------------------------------------------------------------------

int CZRTDataRuns::ReadOne(float* value) {
    for (;;) {
        if (m_liHead < 0)
            return 0;
        ZRTRunNode& h = m_pNodes[m_liHead];
        bool produced = false;
        if (h.liKind == ZRTRunNode::DATA) {
            m_liOverflowGap = -1;   // reading on resumes normal storage
            if (h.liCount > 0) {
                *value = m_pRing[h.liRead++];
                --m_liStored;
                produced = true;
            }
        } else if (h.liKind == ZRTRunNode::GAP && h.liCount > 0) {
            *value = h.fFillValue;
            produced = true;
        } else if (h.liKind == ZRTRunNode::EVENT && h.bDelivered == 0 &&
                   (h.liSubKind == ZRTAPI_EVT_EVENT_SWITCH || h.liSubKind == ZRTAPI_EVT_EVENT_SWITCH_OFF ||
                    h.liSubKind == ZRTAPI_EVT_DATA_GAP) &&
                   (m_liShortReadMask & EventBit(h.liSubKind)) != 0) {
            h.bDelivered = 1;
            return -1;
        }
        if (produced) {
            // Samples and gap positions alike move the head's tick on one period, so
            // NextSampleTicks gives the next value's tick.
            h.liStartTick += m_liTicksPerSample;
            --h.liCount;
            return 1;
        }
        if (m_liNodesInUse < 2)
            return 0;
        RemoveHead();
    }
}

// With *count 10 and 4 samples ahead of a deliverable event, *count becomes 4 and the result is
// true.
bool CZRTDataRuns::ReadSamples(float* buffer, LONG* count) {
    LONG produced = 0;
    int result = 1;
    while (produced < *count && (result = ReadOne(buffer + produced)) == 1)
        ++produced;
    *count = produced;
    return result == -1;
}

// Events are skipped because their count holds a value, not positions.
LONG CZRTDataRuns::SamplesAvailable() const {
    LONG sum = 0;
    for (LONG n = m_liHead; n >= 0; n = m_pNodes[n].liNext)
        if (m_pNodes[n].liKind == ZRTRunNode::DATA || m_pNodes[n].liKind == ZRTRunNode::GAP)
            sum += m_pNodes[n].liCount;
    return sum;
}

bool CZRTDataRuns::PeekFirstEvent() {
    m_liEventCursor = NextEventNode(m_liHead);
    return m_liEventCursor >= 0;
}

bool CZRTDataRuns::PeekNextEvent() {
    m_liEventCursor = m_liEventCursor < 0 ? -1 : NextEventNode(m_pNodes[m_liEventCursor].liNext);
    return m_liEventCursor >= 0;
}

LONG CZRTDataRuns::CountEvents() const {
    LONG count = 0;
    for (LONG node = NextEventNode(m_liHead); node >= 0; node = NextEventNode(m_pNodes[node].liNext))
        ++count;
    return count;
}

// An event head reports its tick whatever its value; an empty run or gap gives -1.
LONG CZRTDataRuns::NextSampleTicks() const {
    if (m_liHead < 0)
        return -1;
    const ZRTRunNode& h = m_pNodes[m_liHead];
    return h.liKind == ZRTRunNode::EVENT || h.liCount > 0 ? h.liStartTick : -1;
}
