// Opening, closing, clearing and querying a connection's port.
//
// InitComm checks the record's settings, opens the port exclusively, sets it to
// 19200 baud 8N1 (or the record's baud rate), makes reads return at once, raises
// DTR and lowers RTS for the interface box, gives the port
// the record's event mask, waits 50 ms for the box to settle, drops whatever
// arrived meanwhile and claims a channel slot. Any failure closes the port again
// and leaves no slot claimed; once the slot is claimed the box gets its starting
// state (InterfaceState.h). ResetComm undoes it: box silenced and its switch
// opened, slot released, DTR low, 50 ms, receive side dropped, port closed.
#include "serial_encoder/Ostlink.h"

#include "platform/base/Strings.h"
#include "platform/serial/CommApi.h"
#include "serial_encoder/ChannelSlots.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/InfoBlocks.h"
#include "serial_encoder/ReadStep.h"

using namespace ostlink;

namespace {

constexpr unsigned kSettleMs = 50;

bool ValidPairing(int encoderType, int interfaceType) {
    if (encoderType == OSTLINK_ENCODER_OSTRAND_PLUS)
        return interfaceType == OSTLINK_INTERFACE_VARNEL || interfaceType == OSTLINK_INTERFACE_QUORVANE;
    if (encoderType == OSTLINK_ENCODER_OSTRAND || encoderType == OSTLINK_ENCODER_OSTRAND_7QZ)
        return interfaceType == OSTLINK_INTERFACE_OSTRAND;
    return false;
}

bool ValidSettings(const CommChannelInfo* info) {
    return ValidPairing(info->encoderType, info->interfaceType) && info->comNumber >= 1 &&
           info->comNumber <= 99 && info->ringBufferSize >= 1024 && info->ringBufferSize <= 32767;
}

long LastError() { return static_cast<long>(GetLastCommError()); }

// A failing open leaves the port closed; no slot is claimed yet at any failure.
int CleanUp(CommChannelInfo* info) {
    if (info->portHandle != INVALID_COMM_HANDLE) {
        CloseCommPort(info->portHandle);
        info->portHandle = INVALID_COMM_HANDLE;
    }
    return -1;
}

}  // namespace

extern "C" {

int InitComm(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return -1;
    ClearError(info);

    // Opening again without closing first must not leak the slot of the
    // earlier open; its port is closed below. A stale channel id naming another
    // connection's slot is not released. Either way the old connection's kind
    // no longer matters.
    ReleaseChannelSlot(info);
    ClearError(info);
    info->channelId = 0;

    DCB* settings = SettingsBlock(info);
    if (!ValidSettings(info) || !settings || !StatusBlock(info)) {
        Fail(info, COMM_ERR_INVALID_ARGUMENT);
        return CleanUp(info);
    }

    std::string name = StrFormat("\\\\.\\COM%d", info->comNumber);
    if (info->portHandle != INVALID_COMM_HANDLE) {
        CloseCommPort(info->portHandle);
        info->portHandle = INVALID_COMM_HANDLE;
    }

    CommHandle handle = INVALID_COMM_HANDLE;
    if (!OpenCommPort(name.c_str(), &handle)) {
        Fail(info, COMM_ERR_OPEN, LastError());
        return CleanUp(info);
    }
    info->portHandle = handle;

    if (!BuildCommDCB("19200,n,8,1", settings)) {
        Fail(info, COMM_ERR_BUILD_DCB, LastError());
        return CleanUp(info);
    }
    if (info->baudRate != 19200)
        settings->BaudRate = static_cast<DWORD>(info->baudRate);
    if (!SetCommState(handle, settings)) {
        Fail(info, COMM_ERR_SET_STATE, LastError());
        return CleanUp(info);
    }

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;   // return at once with what has arrived
    SetCommTimeouts(handle, &timeouts);

    if (!EscapeCommFunction(handle, SETDTR) || !EscapeCommFunction(handle, CLRRTS)) {
        Fail(info, COMM_ERR_ESCAPE, LastError());
        return CleanUp(info);
    }
    if (!SetCommMask(handle, info->eventMask)) {
        Fail(info, COMM_ERR_SET_MASK, LastError());
        return CleanUp(info);
    }

    Delay(kSettleMs);
    DWORD errors = 0;
    ClearCommError(handle, &errors, StatusBlock(info));
    if (!PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR)) {
        Fail(info, COMM_ERR_FLUSH, LastError());
        return CleanUp(info);
    }

    if (ClaimChannelSlot(info) != 0)
        return CleanUp(info);
    return 0;
}

int ResetComm(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return -1;
    ClearError(info);
    if (ReleaseChannelSlot(info) != 0)
        return -1;

    // A failure on the way keeps its kind, but the port is closed all the same:
    // the caller has let go of the connection, and a port left open here would
    // stay locked against every later open.
    DCB* settings = SettingsBlock(info);
    COMSTAT* status = StatusBlock(info);
    if (!settings || !status)
        Fail(info, COMM_ERR_INVALID_ARGUMENT);

    const CommHandle handle = info->portHandle;
    if (!EscapeCommFunction(handle, CLRDTR) && info->errorKind == COMM_ERR_NONE)
        Fail(info, COMM_ERR_ESCAPE, LastError());

    Delay(kSettleMs);
    DWORD errors = 0;
    ClearCommError(handle, &errors, status);
    if (!PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR) && info->errorKind == COMM_ERR_NONE)
        Fail(info, COMM_ERR_FLUSH, LastError());

    bool closed = CloseCommPort(handle);
    info->portHandle = INVALID_COMM_HANDLE;
    if (!closed && info->errorKind == COMM_ERR_NONE)
        Fail(info, COMM_ERR_CLOSE, LastError());
    if (info->errorKind != COMM_ERR_NONE)
        return -1;

    *settings = DCB{};
    *status = COMSTAT{};
    return 0;
}

int ClearComm(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!PurgeComm(info->portHandle, PURGE_RXABORT | PURGE_RXCLEAR))
        return Fail(info, COMM_ERR_FLUSH, LastError());
    ClearRing(slot->ring);
    MarkUnsynchronised(*slot);
    return 0;
}

int GetCommEvent(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    DWORD mask = 0;
    if (!GetCommMask(info->portHandle, &mask))
        return Fail(info, COMM_ERR_GET_MASK, LastError());
    info->eventMaskRead = mask;

    DWORD errors = 0;
    ClearCommError(info->portHandle, &errors, StatusBlock(info));
    if (errors == 0)
        return 0;
    // What arrived around a line error cannot be trusted.
    DropReceived(info, *slot);
    if (info->eventMask & EV_ERR)
        return Fail(info, COMM_ERR_DEVICE, static_cast<long>(errors));
    return 0;
}

}  // extern "C"
