// CFTDIPort: the transport of a USB device with an FTDI chip, through the D2XX
// calls of ZRTD2xx.h. "USB:n" opens D2XX device number n.
//
// Contract (besides CCommDev's):
//  - GetLastWin32Error answers the D2XX status of the last call (FT_OK, ...).
//  - An open checks the device's vendor and product identifiers against the
//    port's filters (0 = any; this class takes any); a device that fails them is
//    closed again before OpenByIndex returns false with FT_DEVICE_NOT_FOUND.
//  - Read takes at most what is queued; with nothing queued it reads nothing and
//    succeeds. What it delivers is counted and copied into a running raw recording
//    (a recording that fails loses the recording, not the bytes read).
//  - Purge empties both directions until the receive queue stays empty, 100 ms
//    apart on the clock seam; a device that keeps sending fails it after 0.5 s
//    (FT_OTHER_ERROR).
//  - The serial number keeps at most 8 characters, the description 127.
#pragma once

#include "encoder_server/transport/ZRTCommDev.h"
#include "encoder_server/transport/ZRTD2xx.h"

#include <cstdint>
#include <string>

class CFTDIPort : public CCommDev {
public:
    CFTDIPort();
    ~CFTDIPort() override;

    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool WriteCounted(const void* buffer, DWORD* count) override;
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t byte) override;
    bool Purge() override;
    bool StartDevice() override { return true; }
    bool StopDevice() override { return true; }
    bool Configure() override;
    DWORD GetLastWin32Error() const override { return m_ftStatus; }
    bool BytesAvailable(DWORD* count) override;

    virtual bool OpenByIndex(LONG index);
    // The receive-queue count; 0 when it cannot be read.
    virtual DWORD GetQueuedBytes();
    virtual bool SetLatencyTimer(std::uint8_t milliseconds);
    virtual bool GetSerialByIndex(LONG index, std::string& text);
    // The texts read from the device at open; false when empty.
    virtual bool GetSerialNumber(std::string& text) const;
    virtual const std::string& GetSerialNumberBuffer() const { return m_szSerialNumber; }
    virtual bool GetDescription(std::string& text) const;
    // The number of devices D2XX lists; 0 when it cannot tell.
    virtual DWORD GetDeviceCount();
    virtual bool GetDescriptionByIndex(LONG index, std::string& text);

    LONG GetDeviceIndex() const { return m_liDeviceIndex; }

protected:
    CFTDIPort(std::string_view className, LONG classType, std::uint16_t vendorFilter, std::uint16_t productFilter);

    bool IsPortOpen() const { return m_hDeviceHandle != kNoHandle; }
    FT_HANDLE Handle() const;
    // Keeps the status; true for FT_OK.
    bool Check(FT_STATUS status) {
        m_ftStatus = status;
        return status == FT_OK;
    }
    // Keeps a handle D2XX opened: the port is open as "USB:<index>".
    void Adopt(FT_HANDLE handle, LONG index);
    bool ListByIndex(LONG index, DWORD what, std::string& text);

    LONG m_liDeviceIndex = -1;
    FT_STATUS m_ftStatus = FT_OK;
    std::uint16_t m_wVendorFilter;
    std::uint16_t m_wProductFilter;
    std::string m_szSerialNumber;
    std::string m_szDescription;
};

