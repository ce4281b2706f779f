// Serial transports: CSerialPort over the port calls of platform/serial (the port
// number names a device through the serial layer's resolver, PortName.h: a running
// simulator's mapping, the [SerialPorts] section of Tovric.ini, else
// /dev/ttyS<n-1>), and CZRTVarnelPort, the transport of every "COM" connection.
//
// Contract:
//  - Open takes a port name ("COM3", any case). A port held by another opener is
//    tried 13 times, 20 ms apart on the clock seam, before Open fails with
//    ERROR_ACCESS_DENIED (5); a missing device fails at once with
//    ERROR_FILE_NOT_FOUND (2). A port that opens but cannot be configured stays
//    open and Open answers false (the Varnel port closes it).
//  - Configure sets 19200 baud, 8 data bits, no parity, one stop bit, RTS on, DTR
//    off, no flow control, and the time-outs the encoder asks for; those are kept,
//    but reads never wait for them: a read takes what has arrived, because the
//    encoder reads only the queued count and a waiting read would hold both of the
//    live object's locks. The event mask is kept and applied by ApplyEventMask.
//  - Read copies what it delivers into the raw recording while one runs. A
//    recording that fails (its disk full) loses the recording, not the bytes read.
//  - A port whose device went away fails Read, ReadByte and the queue counts with
//    ERROR_OPERATION_ABORTED (995), which makes the encoder close and reopen it.
//  - CZRTVarnelPort asks for DTR by handshake and RTS off; a terminal has no DTR
//    handshake, so its DTR is held on (CommTypes.h).
#pragma once

#include "encoder_server/ZRTCommDev.h"
#include "platform/serial/CommApi.h"

#include <mutex>

class CSerialPort : public CCommDev {
public:
    CSerialPort();
    ~CSerialPort() override;

    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t byte) override;
    bool Purge() override;
    bool StartDevice() override { return true; }
    bool StopDevice() override { return true; }
    bool Configure() override;
    bool BytesAvailable(DWORD* count) override;

    virtual bool GetQueueCount(DWORD* count);
    virtual bool ApplyEventMask();
    virtual bool SetBreak();
    virtual bool ClearBreak();
    virtual bool SetState(const DCB& dcb);
    virtual void GetState(DCB* dcb) const { *dcb = m_DCB; }
    bool SetBaudRate(DWORD baud);
    bool SetLineSpeed(DWORD bitsPerSecond) override { return SetBaudRate(bitsPerSecond); }
    bool SetLineBreak(bool on) override { return on ? SetBreak() : ClearBreak(); }

protected:
    CSerialPort(std::string_view className, LONG classType);

private:
    bool IsPortOpen() const { return m_hDeviceHandle != kNoHandle; }
    CommHandle Port() const { return static_cast<CommHandle>(m_hDeviceHandle); }
    // Keeps the port call's error; a device gone from under a read is 995.
    bool FailPortCall(bool reading);

    std::mutex m_CriticalSection;   // taken only by the destructor
    COMMTIMEOUTS m_CommTimeouts{};
    DWORD m_dwEventMask = 0;
    DCB m_DCB{};
};

class CZRTVarnelPort : public CSerialPort {
public:
    CZRTVarnelPort();

    bool Open(const char* name) override;
};
