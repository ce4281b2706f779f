/*
 * Gives the base undoable session step an empty undo text by default.
 */
#include "app/items/SessionCmd.h"

std::string CSessionCmd::GetUndoText() const { return {}; }
