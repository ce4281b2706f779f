// The checks and error bookkeeping every export applies to a caller's record:
// a record is usable when it is non-null and its size field is 88; a failing
// call stores its error kind and code in the record and returns -1.
#pragma once

#include "serial_encoder/Ostlink.h"

namespace ostlink {

inline bool IsValidRecord(const CommChannelInfo* info) {
    return info && info->size == COMM_CHANNEL_INFO_SIZE;
}

inline void ClearError(CommChannelInfo* info) {
    info->errorKind = COMM_ERR_NONE;
    info->errorCode = 0;
}

inline int Fail(CommChannelInfo* info, int kind, long code = 0) {
    info->errorKind = kind;
    info->errorCode = static_cast<std::int32_t>(code);
    return -1;
}

}  // namespace ostlink
