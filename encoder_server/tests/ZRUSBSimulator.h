// CZRUSBSimulator: D2XX with simulated USB interface modules behind it, for tests.
//
// Each device answers the module's command bytes from a small model of its
// firmware and loader, unless a test scripted the reply to a command:
//  - 8 stops the stream and answers the resynchronisation reply (32 x 0x55);
//  - while the loader runs, 21 then 27 answer the loader text ("ZRT_LDR ...") and
//    86 the flag byte and 4-byte little-endian version; the firmware answers 15
//    with its 4 version bytes;
//  - 29 and 30 switch the module's output on and off (SwitchOn), which a test may
//    feed back as the encoder's status byte;
//  - an endless sender queues more bytes at every queue count until 8 stops it.
// Every byte written is kept per device (Written), and the other calls in a log
// of lines ("FT_Open 0", "FT_OpenEx ZR000002", "FT_SetTimeouts 1000 500",
// "FT_SetLatencyTimer 1", "FT_Purge 3", "FT_Close 0"). Queue counts and reads are
// not logged. One thread at a time.
#pragma once

#include "encoder_server/transport/ZRTD2xx.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class CZRUSBSimulator final : public CD2xxApi {
public:
    struct Module {
        DWORD id = (DWORD{kFTDIVendorId} << 16) | kZRUSBProductId;
        std::string serialNumber = "ZR000001";
        std::string description = "ZR-USB Interface";
        bool loaderRunning = false;
        std::uint8_t loaderFlag = 0;
        DWORD loaderVersion = 0;
        std::vector<std::uint8_t> firmwareReply{0x01, 0x02, 0x03, 0x04};
        std::vector<std::uint8_t> resyncReply = std::vector<std::uint8_t>(32, 0x55);
        std::string loaderText = "ZRT_LDR 1.05\r\n";
        bool endlessSender = false;
        bool failWrites = false;
    };

    // Adds a device at the end of the list; answers its device number.
    int AddDevice(const Module& module);
    Module& Model(int device) { return m_devices.at(static_cast<std::size_t>(device)).module; }
    // The next write of `command` is answered with `reply` in place of the model's.
    void Script(int device, std::uint8_t command, std::vector<std::uint8_t> reply);
    void Feed(int device, const std::vector<std::uint8_t>& bytes);

    const std::vector<std::uint8_t>& Written(int device) const { return At(device).written; }
    void ClearWritten(int device) { At(device).written.clear(); }
    const std::vector<std::string>& Calls() const { return m_calls; }
    bool IsOpen(int device) const { return At(device).open; }
    bool SwitchOn(int device) const { return At(device).switchOn; }
    std::uint8_t Latency(int device) const { return At(device).latency; }
    std::size_t Queued(int device) const { return At(device).received.size(); }

    bool IsLibraryPresent() override { return true; }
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

private:
    struct Device {
        Module module;
        bool open = false;
        bool streaming = false;
        bool switchOn = false;
        std::uint8_t latency = 16;
        std::uint8_t lastCommand = 0xFF;
        std::deque<std::uint8_t> received;
        std::vector<std::uint8_t> written;
        std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> scripts;
    };

    Device& At(int device) { return m_devices.at(static_cast<std::size_t>(device)); }
    const Device& At(int device) const { return m_devices.at(static_cast<std::size_t>(device)); }
    // The open device of a handle, or null.
    Device* Find(FT_HANDLE handle, int* number = nullptr);
    FT_STATUS OpenDevice(int number, FT_HANDLE* handle);
    void Answer(Device& device, std::uint8_t command);
    void Log(std::string line) { m_calls.push_back(std::move(line)); }

    std::vector<Device> m_devices;
    std::vector<std::string> m_calls;
};
