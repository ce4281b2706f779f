// The commands that change the session's stored traces, so that the views learn of
// every change and deletions can be undone. Each runs on the session model and
// notifies all its observers with itself (no sender). The history's cells hear of
// each change as every other observer does and follow the stored traces
// (CTraceHistoryCells, TraceGridComponent.h); the commands know nothing of them.
//
// Ownership: a trace belongs to the stored-trace list while it is in it, and
// otherwise to the command that holds it - CAddTraceCmd until it has added the
// trace, CDeleteTraceCmd from its removal until it adds it back, and the removed
// list of a multiple deletion. A command that goes deletes the traces it holds.
//
// Execute returns 1. Unexecute returns the result of the last Execute it ran (1),
// or 0 when it had nothing to put back.
#pragma once

#include "app/core/EncoderSession.h"
#include "app/items/SessionCmd.h"
#include "store/session/MeasurementTrace.h"

#include <memory>

class CSessionModel;

// Adds a trace at the tail (append) or the head of the stored traces. Unexecute
// takes it out again (as CDeleteTraceCmd).
class CAddTraceCmd : public CSessionCmd {
public:
    static constexpr UINT kMessageId = 0x3000;
    CAddTraceCmd(CSessionModel& model, std::unique_ptr<CMeasurementTrace> trace, bool append);
    ~CAddTraceCmd() override;

    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Add Trace"; }
    bool Execute() override;
    bool Unexecute() override;

    CMeasurementTrace* GetTrace() const { return m_pTrace; }
    int m_bAppend;

private:
    CSessionModel& m_model;
    CMeasurementTrace* m_pTrace;
    std::unique_ptr<CMeasurementTrace> m_pOwned;   // until the trace is stored
};

// Takes a trace out of the stored traces; a trace not stored is passed over. Unexecute puts it back at the head.
class CDeleteTraceCmd : public CSessionCmd {
public:
    static constexpr UINT kMessageId = 0x3001;
    CDeleteTraceCmd(CSessionModel& model, CMeasurementTrace* trace);
    ~CDeleteTraceCmd() override;

    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Delete Trace"; }
    bool Execute() override;
    bool Unexecute() override;

    CMeasurementTrace* GetTrace() const { return m_pTrace; }
    // Hands the removed trace over; null when the command holds none.
    std::unique_ptr<CMeasurementTrace> TakeTrace() { return std::move(m_pOwned); }

private:
    CSessionModel& m_model;
    CMeasurementTrace* m_pTrace;
    std::unique_ptr<CMeasurementTrace> m_pOwned;   // from its removal until added back
};

// What the three multiple deletions share: the removed traces, each put at the
// head of the removed list as it goes, and their return. Putting traces back marks
// the session as unsaved (they are not in the database, or no longer shown as
// saved).
class CDeleteTracesCmd : public CSessionCmd {
public:
    explicit CDeleteTracesCmd(CSessionModel& model) : m_model(model) {}
    ~CDeleteTracesCmd() override;

    const CTraceList& GetRemovedTraces() const { return m_RemovedTraces; }

protected:
    // Moves the stored trace at `position` to the head of the removed list and
    // drops its cell.
    void Remove(POSITION position);
    // Adds the removed traces back, from the tail of the removed list to its head,
    // at the tail (append) or the head of the stored traces.
    bool PutBack(bool append);
    void Announce();

    CSessionModel& m_model;
    CTraceList m_RemovedTraces;
};

// Removes every disabled trace; Unexecute puts them back at the head.
class CDeleteDisabledTracesCmd : public CDeleteTracesCmd {
public:
    static constexpr UINT kMessageId = 0x3002;
    using CDeleteTracesCmd::CDeleteTracesCmd;
    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Delete Disabled"; }
    bool Execute() override;
    bool Unexecute() override { return PutBack(false); }
};

// Removes the traces that tell nothing new: those without item and point text,
// speed-test traces (ItemString exactly "Speed Test"), and of the traces with the
// same item and point text all but the one taken last (by the time stamp the trace
// got when it was taken; for equal stamps the one nearer the tail), where an
// enabled trace of the pair always wins over a disabled one, so that a trace cut
// short (stored disabled) never displaces a full reading. The walk runs
// from the newest stored trace to the oldest. Unexecute puts them back at the head.
class CDeleteSuperfluousTracesCmd : public CDeleteTracesCmd {
public:
    static constexpr UINT kMessageId = 0x3002;
    using CDeleteTracesCmd::CDeleteTracesCmd;
    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Delete Superfluous"; }
    bool Execute() override;
    bool Unexecute() override { return PutBack(false); }
};

// Removes all stored traces from the head on (the removed list ends up in reverse);
// Unexecute appends them again in their earlier order.
class CDeleteAllTracesCmd : public CDeleteTracesCmd {
public:
    static constexpr UINT kMessageId = 0x3004;
    using CDeleteTracesCmd::CDeleteTracesCmd;
    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Delete All"; }
    bool Execute() override;
    bool Unexecute() override { return PutBack(true); }
};

// Announces new MIDI settings (the encoder device closes its MIDI output so that
// the next sound takes them); Unexecute does nothing.
class CUpdateMidiCmd : public CSessionCmd {
public:
    static constexpr UINT kMessageId = kUpdateMidiMessage;
    CUpdateMidiCmd(CSessionModel& model, const MidiSettings* settings) : m_pSettings(settings), m_model(model) {}
    UINT GetMessageId() const override { return kMessageId; }
    std::string GetUndoText() const override { return "Update MIDI"; }
    bool Execute() override;

    const MidiSettings* m_pSettings;

private:
    CSessionModel& m_model;
};
