#include "app/session/TraceCommands.h"

#include "app/session/SessionModel.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

// --- adding and deleting one trace ------------------------------------------------------

CAddTraceCmd::CAddTraceCmd(CSessionModel& model, std::unique_ptr<CMeasurementTrace> trace, bool append)
    : m_bAppend(append ? 1 : 0), m_model(model), m_pTrace(trace.get()), m_pOwned(std::move(trace)) {}

CAddTraceCmd::~CAddTraceCmd() = default;

bool CAddTraceCmd::Execute() {
    if (!m_pOwned)   // already stored
        return true;
    if (m_bAppend)
        m_model.GetTraces().AddTail(m_pOwned.release());
    else
        m_model.GetTraces().AddHead(m_pOwned.release());
    m_model.NotifyObservers(nullptr, this);
    return true;
}

bool CAddTraceCmd::Unexecute() {
    CDeleteTraceCmd remove(m_model, m_pTrace);
    const bool result = remove.Execute();
    m_pOwned = remove.TakeTrace();
    return result;
}

CDeleteTraceCmd::CDeleteTraceCmd(CSessionModel& model, CMeasurementTrace* trace)
    : m_model(model), m_pTrace(trace) {}

CDeleteTraceCmd::~CDeleteTraceCmd() = default;

bool CDeleteTraceCmd::Execute() {
    CTraceList& traces = m_model.GetTraces();
    POSITION position = m_pTrace ? traces.Find(m_pTrace) : nullptr;
    if (!position)
        return true;
    traces.RemoveAt(position);
    m_pOwned.reset(m_pTrace);
    m_model.NotifyObservers(nullptr, this);
    return true;
}

bool CDeleteTraceCmd::Unexecute() {
    if (!m_pOwned)
        return false;
    CAddTraceCmd add(m_model, std::move(m_pOwned), false);
    return add.Execute();
}

// --- multiple deletions -----------------------------------------------------------------

CDeleteTracesCmd::~CDeleteTracesCmd() = default;

void CDeleteTracesCmd::Remove(POSITION position) {
    CTraceList& traces = m_model.GetTraces();
    CMeasurementTrace* trace = traces.GetAt(position);
    traces.RemoveAt(position);
    m_RemovedTraces.AddHead(trace);
}

bool CDeleteTracesCmd::PutBack(bool append) {
    bool result = false;
    while (!m_RemovedTraces.IsEmpty()) {
        CAddTraceCmd add(m_model, std::unique_ptr<CMeasurementTrace>(m_RemovedTraces.RemoveTail()), append);
        result = add.Execute();
    }
    if (result)
        m_model.SetModifiedFlag();
    return result;
}

void CDeleteTracesCmd::Announce() { m_model.NotifyObservers(nullptr, this); }

bool CDeleteDisabledTracesCmd::Execute() {
    CTraceList& traces = m_model.GetTraces();
    for (POSITION position = traces.GetHeadPosition(); position;) {
        const POSITION at = position;
        if (traces.GetNext(position)->m_bEnabled == 0)
            Remove(at);
    }
    Announce();
    return true;
}

bool CDeleteAllTracesCmd::Execute() {
    CTraceList& traces = m_model.GetTraces();
    while (!traces.IsEmpty())
        Remove(traces.GetHeadPosition());
    Announce();
    return true;
}

namespace {

bool IsSuperfluousByText(const CMeasurementTrace& trace) {
    return (trace.m_ItemString.empty() && trace.m_PointString.empty()) || trace.m_ItemString == "Speed Test";
}

// Whether a was taken after b. Time stamps are 32-bit millisecond ticks that wrap,
// so they compare by their difference.
bool TakenAfter(const CMeasurementTrace& a, const CMeasurementTrace& b) {
    return static_cast<std::int32_t>(a.m_dwCreationTick - b.m_dwCreationTick) > 0;
}

// Whether a is the better reading of a pair than b: an enabled trace before a
// disabled one (a trace cut short is stored disabled, and the user disables what
// is to go), then the one taken last.
bool BetterReading(const CMeasurementTrace& a, const CMeasurementTrace& b) {
    if ((a.m_bEnabled != 0) != (b.m_bEnabled != 0))
        return a.m_bEnabled != 0;
    return TakenAfter(a, b);
}

}  // namespace

bool CDeleteSuperfluousTracesCmd::Execute() {
    // The walk goes from the newest stored trace to the oldest. A trace without
    // texts or of a speed test goes when it is visited; at the first visited trace
    // of a pair of texts every trace of that pair but the best reading goes, in
    // walk order. The best reading is the enabled one taken last, or the disabled
    // one taken last when all of the pair are disabled. While the list is in the
    // order the traces were taken, the one taken last is the one visited first;
    // after an Undo put older traces at the head it is not, and the time stamps
    // decide.
    CTraceList& traces = m_model.GetTraces();
    std::vector<POSITION> walk;   // newest first
    for (POSITION position = traces.GetTailPosition(); position;) {
        walk.push_back(position);
        traces.GetPrev(position);
    }

    struct Pair {
        const CMeasurementTrace* keep = nullptr;
        std::vector<std::size_t> members;   // indexes into walk, in walk order
        bool done = false;
    };
    std::map<std::pair<std::string_view, std::string_view>, Pair> pairs;
    std::vector<Pair*> pairOf(walk.size(), nullptr);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const CMeasurementTrace& trace = *traces.GetAt(walk[i]);
        if (IsSuperfluousByText(trace))
            continue;
        Pair& pair = pairs[{trace.m_ItemString, trace.m_PointString}];
        if (!pair.keep || BetterReading(trace, *pair.keep))
            pair.keep = &trace;
        pair.members.push_back(i);
        pairOf[i] = &pair;
    }

    std::vector<bool> removed(walk.size(), false);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (removed[i])
            continue;
        Pair* pair = pairOf[i];
        if (!pair) {
            Remove(walk[i]);
            removed[i] = true;
        } else if (!pair->done) {
            pair->done = true;
            for (std::size_t member : pair->members) {
                if (traces.GetAt(walk[member]) != pair->keep) {
                    Remove(walk[member]);
                    removed[member] = true;
                }
            }
        }
    }
    Announce();
    return true;
}

// --- MIDI settings --------------------------------------------------------------------

bool CUpdateMidiCmd::Execute() {
    m_model.NotifyObservers(nullptr, this);
    return true;
}
