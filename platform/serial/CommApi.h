// The serial-port calls of Windows over ISerialPort, addressed by a
// 32-bit port handle as the callers' binary records store it.
//
// Contract:
//  - OpenCommPort takes a port name ("COM3", "\\.\COM3"), resolves it (PortName.h)
//    and opens the device exclusively: a second opener, in this process or another,
//    gets ERROR_ACCESS_DENIED until the first closes it. A terminal is opened without
//    becoming the controlling terminal, non-blocking, and set fully raw at once.
//  - Handles are positive, never reused while the process lives (in practice), and
//    INVALID_COMM_HANDLE (-1) is never a valid one; a call with an unknown or
//    closed handle fails with ERROR_INVALID_HANDLE. CloseCommPort forgets the
//    handle even when the device's close reports an error.
//  - Every call returns true on success. On failure it returns false and leaves a
//    Win32 error number for GetLastCommError (per thread); success leaves
//    ERROR_SUCCESS there.
//  - The opener seam: SetCommPortOpener installs a function that opens port numbers
//    instead of the terminal opener (tests hand out fakes, CFakeCommPorts does it
//    for them). The table of open handles is shared by all threads and locked;
//    each handle is meant to be used by one thread at a time.
#pragma once

#include "platform/base/Types.h"
#include "platform/serial/CommTypes.h"
#include "platform/serial/SerialPort.h"

#include <cstdint>
#include <functional>
#include <memory>

using CommHandle = std::int32_t;
inline constexpr CommHandle INVALID_COMM_HANDLE = -1;

DWORD GetLastCommError();

bool OpenCommPort(const char* name, CommHandle* handle);
bool CloseCommPort(CommHandle handle);

// Fills the block from a mode text "baud,parity,data,stop" ("19200,n,8,1"; parity
// n, o, e, m or s; stop bits 1, 1.5 or 2), as the mode command spells it, and marks
// it binary, DTR and RTS enabled, no flow control. Other fields are left alone.
bool BuildCommDCB(const char* definition, DCB* dcb);

bool SetCommState(CommHandle handle, const DCB* dcb);
bool SetCommTimeouts(CommHandle handle, const COMMTIMEOUTS* timeouts);
bool EscapeCommFunction(CommHandle handle, DWORD function);
bool SetCommMask(CommHandle handle, DWORD mask);
bool GetCommMask(CommHandle handle, DWORD* mask);
// errors and status may be null.
bool ClearCommError(CommHandle handle, DWORD* errors, COMSTAT* status);
bool PurgeComm(CommHandle handle, DWORD flags);
// Reads what has arrived, at most size bytes; 0 bytes when nothing has.
bool ReadComm(CommHandle handle, void* buffer, DWORD size, DWORD* bytesRead);
bool TransmitCommChar(CommHandle handle, char byte);
// Queues what the output queue takes now, at most size bytes; *written tells how
// many (fewer than size when the queue is full).
bool WriteComm(CommHandle handle, const void* buffer, DWORD size, DWORD* written);
bool SetCommBreak(CommHandle handle);
bool ClearCommBreak(CommHandle handle);

// Opens port `number`; on success stores the port and returns ERROR_SUCCESS.
using CommPortOpener = std::function<DWORD(int number, std::shared_ptr<ISerialPort>* port)>;

// Installs an opener and returns the one it replaces; an empty opener puts the
// terminal opener back.
CommPortOpener SetCommPortOpener(CommPortOpener opener);

// The terminal opener: resolves the number and opens the device as a terminal.
DWORD OpenTerminalCommPort(int number, std::shared_ptr<ISerialPort>* port);
