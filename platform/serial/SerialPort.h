// One open serial port, as every port call of the system sees it. Two kinds exist:
// CTerminalPort (a POSIX terminal: a real port or a pseudo-terminal) and
// CFakeSerialPort (a recording stand-in for the line errors, breaks and failures a
// pseudo-terminal cannot show). Nothing above this interface can tell them apart.
//
// Contract, common to every method: the result is a Win32 error number,
// ERROR_SUCCESS (0) on success. Nothing blocks: Read returns at once with what has
// arrived (0 bytes when nothing has), TransmitChar queues one byte, Write queues as
// many bytes as the output queue takes now and tells how many. A line that has
// hung up (the device gone) fails Read and ClearError with ERROR_READ_FAULT once
// nothing is left to read. A modem-line or
// line-error operation that the device does not support (a pseudo-terminal has no
// DTR, RTS or error counters) succeeds without effect. Close is called once; after
// it every other method fails with ERROR_INVALID_HANDLE.
#pragma once

#include "platform/base/Types.h"
#include "platform/serial/CommTypes.h"

#include <cstdint>

class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    // Line settings: baud rate, byte size, parity and stop bits of the block, then
    // DTR and RTS as its controls ask (DcbDtrOn, DcbRtsOn).
    virtual DWORD SetState(const DCB& dcb) = 0;
    // Kept for GetTimeouts; reads never wait whatever the values are.
    virtual DWORD SetTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    // SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK, SETXON, SETXOFF, RESETDEV.
    virtual DWORD EscapeFunction(DWORD function) = 0;
    virtual DWORD SetMask(DWORD mask) = 0;
    virtual DWORD GetMask(DWORD* mask) = 0;
    // The line errors (CE_* bits) since the last call, then forgets them; fills
    // the status block when one is given.
    virtual DWORD ClearError(DWORD* errors, COMSTAT* status) = 0;
    // PURGE_* flags: drops received (RXCLEAR) or unsent (TXCLEAR) bytes.
    virtual DWORD Purge(DWORD flags) = 0;
    virtual DWORD Read(void* buffer, DWORD size, DWORD* bytesRead) = 0;
    virtual DWORD TransmitChar(std::uint8_t byte) = 0;
    virtual DWORD Write(const void* buffer, DWORD size, DWORD* written) = 0;
    virtual DWORD Close() = 0;
};
