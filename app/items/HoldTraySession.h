// The session model as hold trays, test filters and favourites see it. The session
// model lives in the layer above item testing; it hands itself to the item display
// model and to the tray and filter windows through this port.
#pragma once

#include "platform/mvc/MvcCommand.h"

#include <memory>
#include <string>

class CSessionDatabase;
class MvcCommand;
class MvcModel;

class IHoldTraySession {
public:
    virtual ~IHoldTraySession() = default;
    // The session database: its tray, filter, potency and dosage lists.
    virtual CSessionDatabase& GetSessionDatabase() = 0;
    // The model that tray and filter windows observe.
    virtual MvcModel& GetSessionObservable() = 0;
    // The session in progress (0 while it is not stored).
    virtual long GetCurrentSessionId() const = 0;
    // What the session in progress holds in memory (its traces, the trace being
    // taken, the items in its trays) that names row `id` of `table`
    // (tblMitigatingFilters, tblPotencies or tblDosages), in words: "2 traces and 1
    // hold tray item of the session in progress were tested with it"; empty when
    // nothing does.
    virtual std::string HeldInSessionInProgress(const std::string& table, long id) const = 0;
    // Tells every observer of the session model (no sender).
    virtual void NotifySessionObservers(MvcCommand* cmd) = 0;
    // Executes the command and records it for Undo and Redo when it succeeded.
    virtual void LogAndExecuteCommand(std::unique_ptr<MvcCommand> cmd) = 0;
    // Drops every recorded command: trays or their items were replaced wholesale.
    virtual void ClearUndoHistory() = 0;
    // Drops the recorded commands that change only that tray's items, which is being
    // deleted; every other step stays to be undone and redone.
    virtual void ForgetHoldTraySteps(long trayId) = 0;
    // The tray that a click on its pane made current (0 = none).
    virtual void SetCurrentHoldTray(long trayId) = 0;
    // The session's test-mode bits (bit 1 item testing).
    virtual int GetSessionTestMode() const = 0;
    // The transmit interface: 0 parallel, 1 USB, 2 none.
    virtual int GetTransmitInterfaceType() const = 0;
    // Runs the filter selection dialog; on OK announces the new selection.
    virtual void SelectTestFilters() = 0;
    // Makes the filter list what the file holds now when another program committed
    // since the last look: read again, the marks kept, and announced (0x3110). True
    // then.
    virtual bool RefreshFilterList() = 0;
};
