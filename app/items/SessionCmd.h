// CSessionCmd: a change of the session model that can be undone. The session model
// creates it on the heap, logs it into its transaction model (which then owns it
// and keeps it for Undo and Redo) and executes it; Undo runs Unexecute, Redo
// Execute again. GetUndoText names the step in the Undo and Redo menu items.
#pragma once

#include "platform/mvc/MvcCommand.h"

#include <string>

class CSessionCmd : public MvcCommand {
public:
    // What Undo would take back ("Delete All"); empty for the abstract base.
    virtual std::string GetUndoText() const;
    // The hold tray whose items alone this step changes; 0 for a step that changes
    // no tray's items, or every tray's.
    virtual long GetHoldTrayId() const { return 0; }
};
