// A serial port that is a POSIX terminal: a built-in or USB serial device, or the
// slave side of a pseudo-terminal.
//
// Contract (beyond ISerialPort):
//  - Open accepts only a serial line (a terminal device that a driver serves, such
//    as /dev/ttyS0 or /dev/ttyUSB0) or the slave side of a pseudo-terminal that
//    belongs to the user running the program. It looks before it opens: anything
//    else (a file, a FIFO, /dev/null, a console, the controlling terminal) gives
//    ERROR_FILE_NOT_FOUND, as a name that is no serial device does on Windows,
//    and another user's pseudo-terminal gives ERROR_ACCESS_DENIED, without being
//    opened; after opening, the device opened must still be the one looked at.
//    It opens without becoming the controlling terminal and
//    non-blocking, takes an exclusive flock on the device (the lock every opener of
//    the system takes; the terminal's own exclusive mode is set too but does not
//    stop root) and sets the line fully raw: no character translation, no echo, no
//    flow control, every byte value passes, reads return at once.
//  - Line errors come from the driver's error counters where it keeps them (the
//    serial drivers do; pseudo-terminals do not, and then never report any).
//  - DTR, RTS and the break go through the modem-control calls; where the device
//    has no modem lines they succeed without effect.
#pragma once

#include "platform/serial/SerialPort.h"

#include <memory>
#include <string>
#include <sys/types.h>

// What a character device is, by its device number.
enum class TerminalKind { SerialLine, PseudoTerminal, Other };
TerminalKind ClassifyTerminalDevice(dev_t device);

class CTerminalPort final : public ISerialPort {
public:
    static DWORD Open(const std::string& device, std::shared_ptr<ISerialPort>* port);
    ~CTerminalPort() override;

    DWORD SetState(const DCB& dcb) override;
    DWORD SetTimeouts(const COMMTIMEOUTS& timeouts) override;
    DWORD EscapeFunction(DWORD function) override;
    DWORD SetMask(DWORD mask) override;
    DWORD GetMask(DWORD* mask) override;
    DWORD ClearError(DWORD* errors, COMSTAT* status) override;
    DWORD Purge(DWORD flags) override;
    DWORD Read(void* buffer, DWORD size, DWORD* bytesRead) override;
    DWORD TransmitChar(std::uint8_t byte) override;
    DWORD Write(const void* buffer, DWORD size, DWORD* written) override;
    DWORD Close() override;

private:
    explicit CTerminalPort(int fd);
    DWORD ModemLine(unsigned long request, int bits);
    bool ReadCounters(bool* supported);
    bool HungUp() const;

    struct Counters {
        int overrun = 0;      // hardware overrun
        int parity = 0;
        int frame = 0;
        int brk = 0;
        int bufOverrun = 0;   // driver buffer overflow
    };

    int m_fd;
    DWORD m_mask = 0;
    COMMTIMEOUTS m_timeouts{};
    bool m_countersSupported = true;
    Counters m_counters;
};
