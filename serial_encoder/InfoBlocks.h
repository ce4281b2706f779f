// The port settings block (a DCB) and the port status block (a COMSTAT) that
// belong to a caller's record. The record's two 4-byte fields cannot hold
// pointers on this platform, so they hold handles into a table kept here: 0 is
// "none", and a handle is never handed out twice in a process (in practice), so a
// stale handle in a copied or released record finds nothing rather than another
// record's block.
//
// Contract: SettingsBlock/StatusBlock give the block behind the record's handle, or
// null. AllocateInfoBlocks gives the record a zeroed block for each handle that
// names none (false when memory runs out); FreeInfoBlocks frees both and sets the
// handles to 0. Not locked: callers use the library from one thread.
#pragma once

#include "platform/serial/CommTypes.h"
#include "serial_encoder/Ostlink.h"

namespace ostlink {

DCB* SettingsBlock(const CommChannelInfo* info);
COMSTAT* StatusBlock(const CommChannelInfo* info);
bool AllocateInfoBlocks(CommChannelInfo* info);
void FreeInfoBlocks(CommChannelInfo* info);

}  // namespace ostlink
