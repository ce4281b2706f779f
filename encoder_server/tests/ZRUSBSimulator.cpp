/*
 * Implements the D2XX calls over a list of simulated modules, where each module is addressed by
 * its index and, once opened, by a handle equal to that index plus one. A test adds devices and
 * can script replies or feed bytes. The code under test then opens a device, writes command bytes,
 * and reads back whatever Answer or Feed queued into that device's received deque. Each call that
 * takes a handle first goes through Find, which turns a zero, out-of-range or closed handle into
 * FT_INVALID_HANDLE. Written bytes and a log of selected calls stay available for the test to
 * inspect afterwards.
 */
#include "encoder_server/tests/ZRUSBSimulator.h"

#include <algorithm>
#include <cstring>

namespace {

// Number of bytes added per FT_GetStatus call while a device streams; with the pattern 0xA0 + i %
// 16, each chunk holds the run 0xA0..0xAF four times.
constexpr std::size_t kStreamChunk = 64;

// Copies text into a fixed-size C buffer, truncated to size - 1 characters and then terminated;
// for example, a 20-character serial number copied into a 16-byte buffer keeps 15 characters plus
// the NUL. A null target is skipped, so callers may pass outputs they do not want.
void CopyText(char* target, std::size_t size, const std::string& text) {
    if (target == nullptr)
        return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

}  // namespace

// Appends a closed device and returns its index (0 for the first), which FT_Open and every
// accessor take. An endless-sender module is streaming from the start, so its queue count grows
// before any command is written.
int CZRUSBSimulator::AddDevice(const Module& module) {
    Device& device = m_devices.emplace_back();
    device.module = module;
    device.streaming = module.endlessSender;
    return static_cast<int>(m_devices.size()) - 1;
}

// Replies for the same command queue up in order; each write of that command uses the oldest one
// before the model answers again.
void CZRUSBSimulator::Script(int device, std::uint8_t command, std::vector<std::uint8_t> reply) {
    At(device).scripts[command].push_back(std::move(reply));
}

// Fed bytes only survive until the next successful open, because OpenDevice clears the queue; a
// test therefore has to feed after FT_Open.
void CZRUSBSimulator::Feed(int device, const std::vector<std::uint8_t>& bytes) {
    At(device).received.insert(At(device).received.end(), bytes.begin(), bytes.end());
}

// Handles are the index plus one, so handle 3 maps to m_devices[2] and handle 0 never matches. A
// device that was closed yields null even though its handle was once valid. number is written only
// on success.
CZRUSBSimulator::Device* CZRUSBSimulator::Find(FT_HANDLE handle, int* number) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == 0 || value > m_devices.size() || !m_devices[value - 1].open)
        return nullptr;
    if (number != nullptr)
        *number = static_cast<int>(value - 1);
    return &m_devices[value - 1];
}

// Shared by FT_Open and FT_OpenEx. Opening a device that is already open fails with
// FT_DEVICE_NOT_OPENED and leaves its queue alone; a successful open discards bytes still queued
// from earlier feeds or replies.
FT_STATUS CZRUSBSimulator::OpenDevice(int number, FT_HANDLE* handle) {
    if (handle == nullptr)
        return FT_INVALID_PARAMETER;
    if (number < 0 || static_cast<std::size_t>(number) >= m_devices.size())
        return FT_DEVICE_NOT_FOUND;
    Device& device = At(number);
    if (device.open)
        return FT_DEVICE_NOT_OPENED;
    device.open = true;
    device.received.clear();
    *handle = reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(number) + 1);
    return FT_OK;
}

FT_STATUS CZRUSBSimulator::FT_Open(int deviceNumber, FT_HANDLE* handle) {
    Log("FT_Open " + std::to_string(deviceNumber));
    return OpenDevice(deviceNumber, handle);
}

// Compares the NUL-terminated text with either the serial number or the description, as flags
// choose, and opens the first device in list order that matches. Any other flag value is refused
// before anything is logged.
FT_STATUS CZRUSBSimulator::FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) {
    const char* text = static_cast<const char*>(arg);
    if (text == nullptr || (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION))
        return FT_INVALID_PARAMETER;
    Log(std::string("FT_OpenEx ") + text);
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const Module& module = m_devices[i].module;
        if ((flags == FT_OPEN_BY_SERIAL_NUMBER ? module.serialNumber : module.description) == text)
            return OpenDevice(static_cast<int>(i), handle);
    }
    return FT_DEVICE_NOT_FOUND;
}

// Only the open flag changes; written bytes, scripts and queued bytes stay until OpenDevice clears
// the queue.
FT_STATUS CZRUSBSimulator::FT_Close(FT_HANDLE handle) {
    int number = -1;
    Device* device = Find(handle, &number);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    Log("FT_Close " + std::to_string(number));
    device->open = false;
    return FT_OK;
}

// Serves as the queue count. For a streaming device, each call first appends 64 more bytes, so a
// caller that polls until the count stops rising never sees it stop until command 8 has been
// written. Transmit count and event status are always reported as zero.
FT_STATUS CZRUSBSimulator::FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventStatus) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (device->streaming) {
        for (std::size_t i = 0; i < kStreamChunk; ++i)
            device->received.push_back(static_cast<std::uint8_t>(0xA0 + i % 16));
    }
    if (rxBytes != nullptr)
        *rxBytes = static_cast<DWORD>(device->received.size());
    if (txBytes != nullptr)
        *txBytes = 0;
    if (eventStatus != nullptr)
        *eventStatus = 0;
    return FT_OK;
}

// Takes at most bytesToRead bytes from the front of the queue and removes them. For example, with
// 10 queued and 4 requested, 4 are copied and 6 remain; an empty queue gives zero bytes at once
// instead of waiting.
FT_STATUS CZRUSBSimulator::FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    const std::size_t n = std::min<std::size_t>(bytesToRead, device->received.size());
    std::copy_n(device->received.begin(), n, static_cast<std::uint8_t*>(buffer));
    device->received.erase(device->received.begin(), device->received.begin() + static_cast<std::ptrdiff_t>(n));
    *bytesReturned = static_cast<DWORD>(n);
    return FT_OK;
}

// Each byte is recorded and answered in turn, so a single write of {21, 27} reaches Answer as two
// consecutive commands, and the 27 sees 21 as its previous command. With failWrites set, nothing
// is recorded and zero bytes are reported written.
FT_STATUS CZRUSBSimulator::FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    *bytesWritten = 0;
    if (device->module.failWrites)
        return FT_IO_ERROR;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (DWORD i = 0; i < bytesToWrite; ++i) {
        device->written.push_back(bytes[i]);
        Answer(*device, bytes[i]);
    }
    *bytesWritten = bytesToWrite;
    return FT_OK;
}

// Treats every written byte as a command. lastCommand is updated before a reply is chosen, so the
// next byte sees this one as previous even when it was scripted or silent. Command 8 stops
// streaming whether or not a script answers it.
void CZRUSBSimulator::Answer(Device& device, std::uint8_t command) {
    const std::uint8_t previous = device.lastCommand;
    device.lastCommand = command;
    auto reply = [&device](const std::vector<std::uint8_t>& bytes) {
        device.received.insert(device.received.end(), bytes.begin(), bytes.end());
    };
    if (command == 8)
        device.streaming = false;
    // A script takes precedence over the model only while its queue for this command still has
    // entries; once it is used up, the model answers again.
    auto scripted = device.scripts.find(command);
    if (scripted != device.scripts.end() && !scripted->second.empty()) {
        reply(scripted->second.front());
        scripted->second.pop_front();
        return;
    }
    const Module& module = device.module;
    switch (command) {
    case 8:
        reply(module.resyncReply);
        break;
    // Answers only right after a 21, so a 27 on its own stays silent.
    case 27:
        if (module.loaderRunning && previous == 21)
            reply({module.loaderText.begin(), module.loaderText.end()});
        break;
    case 86:
        if (module.loaderRunning) {
            // The version follows the flag byte in little-endian order; for example, 0x01020304 is
            // sent as flag, 0x04, 0x03, 0x02, 0x01.
            const DWORD v = module.loaderVersion;
            reply({module.loaderFlag, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
        }
        break;
    // The firmware answers 15; while the loader runs, 15 stays silent.
    case 15:
        if (!module.loaderRunning)
            reply(module.firmwareReply);
        break;
    // 29 sets the switch on and 30 sets it off; neither one queues a reply.
    case 29:
    case 30:
        device.switchOn = command == 29;
        break;
    default:
        break;
    }
}

// Only the receive bit clears anything, since nothing ever waits to be transmitted; the mask is
// logged in decimal, so both bits give "FT_Purge 3".
FT_STATUS CZRUSBSimulator::FT_Purge(FT_HANDLE handle, DWORD mask) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    Log("FT_Purge " + std::to_string(mask));
    if ((mask & FT_PURGE_RX) != 0)
        device->received.clear();
    return FT_OK;
}

// Timeouts are only validated and logged, because reads here never block.
FT_STATUS CZRUSBSimulator::FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs) {
    if (Find(handle) == nullptr)
        return FT_INVALID_HANDLE;
    Log("FT_SetTimeouts " + std::to_string(readTimeoutMs) + " " + std::to_string(writeTimeoutMs));
    return FT_OK;
}

// The value is exposed through Latency; until this is called, a device reports 16.
FT_STATUS CZRUSBSimulator::FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    Log("FT_SetLatencyTimer " + std::to_string(milliseconds));
    device->latency = milliseconds;
    return FT_OK;
}

// Reports every device as FT_DEVICE_232R with the module's id. The reserved pointer is ignored,
// and null string outputs are skipped by CopyText.
FT_STATUS CZRUSBSimulator::FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id, char* serialNumber,
                                            char* description, void* /*reserved*/) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (type != nullptr)
        *type = FT_DEVICE_232R;
    if (id != nullptr)
        *id = device->module.id;
    CopyText(serialNumber, FT_SERIAL_NUMBER_SIZE, device->module.serialNumber);
    CopyText(description, FT_DESCRIPTION_SIZE, device->module.description);
    return FT_OK;
}

// Handles two forms. With FT_LIST_NUMBER_ONLY, the device count, open or not, goes to arg1.
// Otherwise FT_LIST_BY_INDEX must be set, arg1 carries the index itself rather than a pointer, and
// arg2 receives the serial number when FT_OPEN_BY_SERIAL_NUMBER is set, or the description when it
// is not.
FT_STATUS CZRUSBSimulator::FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
    if ((flags & FT_LIST_NUMBER_ONLY) != 0) {
        if (arg1 == nullptr)
            return FT_INVALID_PARAMETER;
        *static_cast<DWORD*>(arg1) = static_cast<DWORD>(m_devices.size());
        return FT_OK;
    }
    const auto index = reinterpret_cast<std::uintptr_t>(arg1);
    if ((flags & FT_LIST_BY_INDEX) == 0 || arg2 == nullptr)
        return FT_INVALID_PARAMETER;
    if (index >= m_devices.size())
        return FT_DEVICE_NOT_FOUND;
    const Module& module = m_devices[index].module;
    if ((flags & FT_OPEN_BY_SERIAL_NUMBER) != 0)
        CopyText(static_cast<char*>(arg2), FT_SERIAL_NUMBER_SIZE, module.serialNumber);
    else
        CopyText(static_cast<char*>(arg2), FT_DESCRIPTION_SIZE, module.description);
    return FT_OK;
}
