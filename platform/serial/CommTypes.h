// The serial-port records and constants of Windows, with their
// binding 32-bit layouts: callers keep these structures inside their own binary
// records (a device-control block of 28 bytes, a status block of 12 bytes), so the
// sizes and field offsets are fixed and checked at compile time.
//
// Only what the port functions of CommApi.h read or fill is given meaning here:
// the baud rate, byte size, parity and stop bits and the DTR and RTS controls of a
// DCB; the queue counts of a COMSTAT; the read time-outs of COMMTIMEOUTS.
// Flow-control fields are kept but ignored: every port runs without flow control
// (the system's devices use none). A terminal has no DTR handshake and no RTS
// toggle: a handshake holds its line on, as it stays while input has room (reads
// never let the input queue fill), and a toggle holds RTS off, as it is between
// transmissions.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>

// Device-control block: the line settings of a port.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    std::uint16_t wReserved;
    std::uint16_t XonLim;
    std::uint16_t XoffLim;
    std::uint8_t ByteSize;
    std::uint8_t Parity;
    std::uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    std::uint16_t wReserved1;
};
static_assert(sizeof(DCB) == 28);
static_assert(offsetof(DCB, wReserved) == 12 && offsetof(DCB, ByteSize) == 18 &&
              offsetof(DCB, EvtChar) == 25 && offsetof(DCB, wReserved1) == 26);

// Communication status, filled when a port's line errors are cleared.
struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;    // bytes received and not yet read
    DWORD cbOutQue;   // bytes written and not yet sent
};
static_assert(sizeof(COMSTAT) == 12 && offsetof(COMSTAT, cbInQue) == 4);

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20);

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// DCB values.
inline constexpr DWORD CBR_19200 = 19200;
inline constexpr DWORD CBR_38400 = 38400;
inline constexpr std::uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3,
                              SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                       RTS_CONTROL_TOGGLE = 3;

// The levels of the modem lines a block asks for.
inline bool DcbDtrOn(const DCB& dcb) { return dcb.fDtrControl != DTR_CONTROL_DISABLE; }
inline bool DcbRtsOn(const DCB& dcb) {
    return dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
}

// EscapeCommFunction.
inline constexpr DWORD SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5,
                       CLRDTR = 6, RESETDEV = 7, SETBREAK = 8, CLRBREAK = 9;

// PurgeComm.
inline constexpr DWORD PURGE_TXABORT = 0x0001, PURGE_RXABORT = 0x0002,
                       PURGE_TXCLEAR = 0x0004, PURGE_RXCLEAR = 0x0008;

// ClearCommError line-error bits.
inline constexpr DWORD CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004,
                       CE_FRAME = 0x0008, CE_BREAK = 0x0010, CE_TXFULL = 0x0100;

// Event-mask bits of SetCommMask.
inline constexpr DWORD EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004,
                       EV_CTS = 0x0008, EV_DSR = 0x0010, EV_RLSD = 0x0020,
                       EV_BREAK = 0x0040, EV_ERR = 0x0080, EV_RING = 0x0100;
