// The record functions: preparing a caller's CommChannelInfo with its defaults
// and blocks, releasing it, and asking whether its port is open; and the
// library's version.
#include "serial_encoder/Ostlink.h"

#include "platform/base/FileVersionMark.h"
#include "platform/serial/CommApi.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/InfoBlocks.h"

#include <cstring>

using namespace ostlink;

TOVRIC_FILE_VERSION("4.97.00");

extern "C" {

int InitCommInfo(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return -1;
    info->encoderType = OSTLINK_ENCODER_OSTRAND_PLUS;
    info->interfaceType = OSTLINK_INTERFACE_VARNEL;
    info->channelId = 0;
    info->ringBufferSize = 4096;
    info->portHandle = INVALID_COMM_HANDLE;
    info->comNumber = 0;
    info->baudRate = 19200;
    info->portBase = -1;
    info->irq = -1;
    info->fifoLevel = 0;
    info->eventMask = EV_BREAK | EV_ERR;
    info->eventMaskRead = 0;
    ClearError(info);
    if (!AllocateInfoBlocks(info)) {
        ResetCommInfo(info);
        return -1;
    }
    return 0;
}

int ResetCommInfo(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return -1;
    FreeInfoBlocks(info);
    std::memset(info, 0, sizeof(*info));
    info->size = COMM_CHANNEL_INFO_SIZE;
    return 0;
}

int GetOstlinkVersion(void) { return 3; }

int IsCommOpen(CommChannelInfo* info) {
    return IsValidRecord(info) && info->portHandle != INVALID_COMM_HANDLE ? 1 : 0;
}

}  // extern "C"
