// A recording serial port for tests: it shows what a pseudo-terminal cannot (line
// errors, breaks, DTR and RTS, failing calls) and keeps a log of every call made
// on it.
//
// Contract:
//  - Each call is logged as one line of text, e.g. "SetCommState 19200,N,8,1",
//    "EscapeCommFunction SETDTR", "SetCommMask 0xC0", "ClearCommError",
//    "PurgeComm RXABORT|RXCLEAR", "ReadFile 4096", "TransmitCommChar 0xB0",
//    "WriteFile 3",
//    "SetCommTimeouts", "Close". Calls() returns a copy.
//  - FailOn(prefix, error): every later call whose log line starts with prefix
//    fails with that error (the call is still logged) until ClearFailures.
//  - Feed queues bytes to be read; SetReadLimit caps the bytes one Read returns.
//    InjectLineErrors adds CE_* bits that the next ClearError reports and forgets.
//  - The port's line state (DTR, RTS, break, mask, settings) and the bytes sent
//    with TransmitChar or Write are readable at any time; SetState sets DTR and
//    RTS as the block's controls ask. A fake is open from the moment
//    an opener hands it out until Close; it can be opened again after that.
//  - Thread-safe: a test may feed bytes from another thread.
//
// CFakeCommPorts installs an opener that hands out its fakes by port number and
// passes other numbers to the opener it replaced; it puts that opener back when
// it goes. Opening a fake that is already open gives ERROR_ACCESS_DENIED, and
// SetOpenError makes the next opens of a fake fail.
#pragma once

#include "platform/serial/CommApi.h"
#include "platform/serial/SerialPort.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CFakeSerialPort final : public ISerialPort {
public:
    CFakeSerialPort() = default;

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

    // Test side.
    void Feed(const void* bytes, std::size_t size);
    void Feed(const std::vector<std::uint8_t>& bytes) { Feed(bytes.data(), bytes.size()); }
    void SetReadLimit(DWORD limit);   // 0: no limit
    void InjectLineErrors(DWORD errors);
    void FailOn(const std::string& prefix, DWORD error);
    void ClearFailures();
    void SetOpenError(DWORD error);   // ERROR_SUCCESS lets opens succeed again

    std::vector<std::string> Calls() const;
    void ClearCalls();
    std::vector<std::uint8_t> Transmitted() const;
    std::size_t Pending() const;
    bool IsOpen() const;
    bool Dtr() const;
    bool Rts() const;
    bool Break() const;
    DWORD Mask() const;
    DCB State() const;
    COMMTIMEOUTS Timeouts() const;
    int OpenCount() const;   // how many times an opener handed it out

    // Used by the opener: marks the fake open, or gives the reason it cannot be.
    DWORD OpenForUse();

private:
    DWORD Record(std::string call);   // logs the call; the error it must fail with

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::pair<std::string, DWORD>> m_failures;
    std::deque<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_transmitted;
    DWORD m_readLimit = 0;
    DWORD m_lineErrors = 0;
    DWORD m_openError = 0;
    bool m_open = false;
    int m_openCount = 0;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_break = false;
    DWORD m_mask = 0;
    DCB m_state{};
    COMMTIMEOUTS m_timeouts{};
};

class CFakeCommPorts {
public:
    CFakeCommPorts();
    ~CFakeCommPorts();
    CFakeCommPorts(const CFakeCommPorts&) = delete;
    CFakeCommPorts& operator=(const CFakeCommPorts&) = delete;

    // The fake behind port `number`, made on first use.
    std::shared_ptr<CFakeSerialPort> Add(int number);

private:
    struct Shared {
        std::mutex mutex;
        std::map<int, std::shared_ptr<CFakeSerialPort>> ports;
    };
    std::shared_ptr<Shared> m_shared;
    CommPortOpener m_previous;
};
