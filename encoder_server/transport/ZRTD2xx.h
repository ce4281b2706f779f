// The FTDI D2XX calls the USB transports use, behind one interface in D2XX's own
// shape (the call names, arguments, status codes and flags of the published D2XX
// programming interface), so the transports read as their Windows counterparts do
// and tests can put a simulated module in place of the library.
//
// Contract:
//  - GetD2xx() is the process-wide implementation: CLibFtdiD2xx over libftdi1
//    until SetD2xx installs another (SetD2xx(nullptr) restores it). An installed
//    implementation is not owned and must outlive its installation.
//  - CLibFtdiD2xx loads libftdi1 with dlopen at its first call and keeps it; a
//    machine without the library runs on, every call answering FT_OTHER_ERROR
//    (FT_ListDevices with FT_LIST_NUMBER_ONLY too), and IsLibraryPresent false.
//  - Devices are numbered 0, 1, ... in a stable order: by USB bus, then by port
//    path. Only FTDI's vendor identifier with its common product identifiers and
//    the interface module's own product identifier are listed.
//  - libftdi1 knows no receive-queue count: each open device keeps a receive
//    buffer of its own, filled by bulk reads, and FT_GetStatus answers its size.
//    Reads never wait for the read time-out: they take what has arrived.
//  - Calls on different handles may run on different threads at once; one handle
//    belongs to one caller at a time.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

using FT_HANDLE = void*;
using FT_STATUS = DWORD;
using FT_DEVICE = DWORD;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_OTHER_ERROR = 18,
};

// FT_ListDevices and FT_OpenEx flags.
inline constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr DWORD FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr DWORD FT_LIST_ALL = 0x20000000u;
inline constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

// FT_Purge mask.
inline constexpr DWORD FT_PURGE_RX = 1;
inline constexpr DWORD FT_PURGE_TX = 2;

// FT_GetDeviceInfo device types.
enum : FT_DEVICE {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};

// Text sizes, terminator included: a serial number fits 16 bytes, a description
// 64, as FT_GetDeviceInfo and FT_ListDevices write them.
inline constexpr DWORD FT_SERIAL_NUMBER_SIZE = 16;
inline constexpr DWORD FT_DESCRIPTION_SIZE = 64;

// FTDI's USB vendor identifier, and the product identifier of the encoder maker's
// USB interface module (an FTDI chip with the module's own identifier).
inline constexpr std::uint16_t kFTDIVendorId = 0x0403;
inline constexpr std::uint16_t kZRUSBProductId = 0xE4A1;

class CD2xxApi {
public:
    virtual ~CD2xxApi() = default;

    // Whether the library can be loaded now.
    virtual bool IsLibraryPresent() = 0;

    virtual FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) = 0;
    // arg: the serial number or description text, as the flag says.
    virtual FT_STATUS FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;
    virtual FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) = 0;
    virtual FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) = 0;
    virtual FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) = 0;
    virtual FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs) = 0;
    virtual FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventStatus) = 0;
    // FT_LIST_NUMBER_ONLY: arg1 is a DWORD* that takes the count. FT_LIST_BY_INDEX
    // with FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION: arg1 is the index
    // (cast to a pointer), arg2 a buffer of at least 64 bytes for the text.
    virtual FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags) = 0;
    virtual FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) = 0;
    // serialNumber takes up to 16 bytes, description up to 64 (terminators included);
    // id is the vendor identifier in the upper and the product identifier in the
    // lower 16 bits. Any out pointer may be null.
    virtual FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id, char* serialNumber,
                                       char* description, void* reserved) = 0;
};

// D2XX over libftdi1, loaded with dlopen at first use.
class CLibFtdiD2xx final : public CD2xxApi {
public:
    static constexpr const char* kDefaultLibraryName = "libftdi1.so.2";

    explicit CLibFtdiD2xx(std::string libraryName = kDefaultLibraryName);
    ~CLibFtdiD2xx() override;
    CLibFtdiD2xx(const CLibFtdiD2xx&) = delete;
    CLibFtdiD2xx& operator=(const CLibFtdiD2xx&) = delete;

    bool IsLibraryPresent() override;
    FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) override;
    FT_STATUS FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;
    FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) override;
    FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) override;
    FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs) override;
    FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventStatus) override;
    FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags) override;
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) override;
    FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id, char* serialNumber, char* description,
                               void* reserved) override;

    struct Library;   // the bound entry points

private:
    struct Device;   // one open device: its libftdi1 context and receive buffer

    // The library, loaded and bound on the first call; null when it cannot be.
    const Library* Bind();
    // The open device of a handle, or null when the handle is not one of ours.
    Device* Find(FT_HANDLE handle);
    FT_STATUS OpenMatching(const char* serialNumber, const char* description, int deviceNumber, FT_HANDLE* handle);

    std::string m_strLibraryName;
    std::mutex m_Lock;   // the binding and the set of open devices
    Library* m_pLibrary = nullptr;
    bool m_bBindTried = false;
    std::set<Device*> m_Devices;
};

CD2xxApi& GetD2xx();
void SetD2xx(CD2xxApi* api);

// Installs an implementation for the lifetime of the object, then puts the
// previous one back.
class ScopedD2xx {
public:
    explicit ScopedD2xx(CD2xxApi& api);
    ~ScopedD2xx();
    ScopedD2xx(const ScopedD2xx&) = delete;
    ScopedD2xx& operator=(const ScopedD2xx&) = delete;

private:
    CD2xxApi* m_previous;
};

// Whether the D2XX library can be loaded now (it is loaded and let go again).
bool IsFTDILibraryPresent();

// Whether the USB device of a connection name ("USB:n", n the D2XX device number)
// can be opened now (opened and closed at once, as the connection scan probes).
bool ProbeFTDIDevice(const char* name);
