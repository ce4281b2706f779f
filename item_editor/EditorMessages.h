// The registered messages inside the item editor (none crosses processes):
// TovricEscMsg (Escape, from the application to the frame, on to the list form and
// its open dialogs), TovricNewSourceMsg (another database content: reload
// everything) and TovricUpdateTitleMsg (the list form opened its rows: the frame
// sets its title). TovricSaveCurRecMsg comes with the item store (ItemModel.h).
#pragma once

#include "platform/base/Types.h"

extern const UINT TovricEscMsg;
extern const UINT TovricNewSourceMsg;
extern const UINT TovricUpdateTitleMsg;
