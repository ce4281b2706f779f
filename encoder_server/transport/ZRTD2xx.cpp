/*
 * Provides a D2XX-style FTDI interface on top of libftdi1, which is loaded at run time with dlopen
 * rather than linked. CLibFtdiD2xx binds the libftdi1 and libusb symbols it needs once, in Bind.
 * DeviceList lists the chips sorted by bus and port path, so an index names the same plugged-in
 * device across calls. Each open Device is handed out as an FT_HANDLE and kept in a mutex-guarded
 * set, which Find checks before any handle is used. FT_GetStatus pulls bytes from the chip into
 * the Device's own buffer, and FT_Read drains it. GetD2xx returns an installed CD2xxApi if one is
 * set, otherwise one process-wide CLibFtdiD2xx.
 */
#include "encoder_server/transport/ZRTD2xx.h"

#include <ftdi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// FTDI's own product identifiers that D2XX lists, and the interface module's.
constexpr int kProductIds[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015, kZRUSBProductId};

// A receive buffer larger than this is not filled further until it is read: the
// chip holds the rest back, as its own queue does under D2XX.
constexpr std::size_t kReceiveBufferLimit = 65536;
// Size of one bulk read in FT_GetStatus and of its stack buffer.
constexpr int kBulkChunk = 4096;
// A queue count must not wait: a chip sends its status every latency period, so a
// bulk read that brings nothing ends within this.
constexpr int kStatusReadTimeoutMs = 50;

// Loads the FTDI library for the rest of the process. Beneath it lie libusb and
// libudev, which keep thread-local state in every thread that calls them; were
// they unloaded, those threads would keep table entries that point into freed
// memory, which anything walking the threads' storage at exit (a leak checker,
// a thread's own teardown) then reads. So the library is never unloaded once
// loaded, as the server that loads it never is: closing the handle only drops
// this reference.
void* OpenLibraryForLife(const std::string& name) {
    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than at a
    // later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// A chip type not listed gives FT_DEVICE_UNKNOWN.
FT_DEVICE DeviceType(ftdi_chip_type type) {
    switch (type) {
    case TYPE_AM: return FT_DEVICE_AM;
    case TYPE_BM: return FT_DEVICE_BM;
    case TYPE_2232C: return FT_DEVICE_2232C;
    case TYPE_R: return FT_DEVICE_232R;
    case TYPE_2232H: return FT_DEVICE_2232H;
    case TYPE_4232H: return FT_DEVICE_4232H;
    case TYPE_232H: return FT_DEVICE_232H;
    case TYPE_230X: return FT_DEVICE_X_SERIES;
    }
    return FT_DEVICE_UNKNOWN;
}

// Copies at most size - 1 characters and terminates the result, so a longer text is cut. A null
// target is skipped.
void CopyText(char* target, std::size_t size, const char* text) {
    if (target == nullptr)
        return;
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

}  // namespace

// Function pointers filled by Bind. A Library is kept only when every one of them was found.
struct CLibFtdiD2xx::Library {
    void* handle = nullptr;
    decltype(&::ftdi_new) ftdi_new = nullptr;
    decltype(&::ftdi_free) ftdi_free = nullptr;
    decltype(&::ftdi_usb_find_all) ftdi_usb_find_all = nullptr;
    decltype(&::ftdi_list_free) ftdi_list_free = nullptr;
    decltype(&::ftdi_usb_get_strings) ftdi_usb_get_strings = nullptr;
    decltype(&::ftdi_usb_open_dev) ftdi_usb_open_dev = nullptr;
    decltype(&::ftdi_usb_close) ftdi_usb_close = nullptr;
    decltype(&::ftdi_read_data) ftdi_read_data = nullptr;
    decltype(&::ftdi_write_data) ftdi_write_data = nullptr;
    decltype(&::ftdi_set_latency_timer) ftdi_set_latency_timer = nullptr;
    // Newer libraries flush with the tc* calls, older ones purge.
    int (*purge_rx)(ftdi_context*) = nullptr;
    int (*purge_tx)(ftdi_context*) = nullptr;
    // From libusb, which libftdi1 brings along: the stable device order.
    std::uint8_t (*libusb_get_bus_number)(libusb_device*) = nullptr;
    int (*libusb_get_port_numbers)(libusb_device*, std::uint8_t*, int) = nullptr;
};

// The address of a Device is the FT_HANDLE given out. received holds bytes read from the chip that
// FT_Read has not yet returned. readTimeoutMs is the read timeout FT_GetStatus restores after its
// short poll.
struct CLibFtdiD2xx::Device {
    ftdi_context* context = nullptr;
    std::vector<std::uint8_t> received;
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    DWORD id = 0;
    char serialNumber[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    int readTimeoutMs = 1000;
};

namespace {

// The listed devices of one libftdi1 context, in the stable order; the lists are
// freed (and their devices let go) with the object.
class DeviceList {
public:
    // id packs the vendor id in the high 16 bits and the product id in the low 16.
    struct Entry {
        libusb_device* device;
        std::uint8_t bus;
        std::vector<std::uint8_t> ports;
        DWORD id;
    };

    // Searches once per product id. A failed search sets m_bFailed, but the remaining searches
    // still run.
    DeviceList(const CLibFtdiD2xx::Library& lib, ftdi_context* context) : m_lib(lib) {
        for (const int product : kProductIds) {
            ftdi_device_list* list = nullptr;
            if (lib.ftdi_usb_find_all(context, &list, kFTDIVendorId, product) < 0) {
                m_bFailed = true;
                continue;
            }
            m_lists.push_back(list);
            // The bus and port path say where a device is plugged in, independent of enumeration
            // order. A failed port query (negative depth) leaves an empty path.
            for (ftdi_device_list* node = list; node != nullptr; node = node->next) {
                std::uint8_t ports[8] = {};
                const int depth = lib.libusb_get_port_numbers(node->dev, ports, static_cast<int>(sizeof ports));
                m_entries.push_back({node->dev, lib.libusb_get_bus_number(node->dev),
                                     std::vector<std::uint8_t>(ports, ports + std::max(depth, 0)),
                                     (static_cast<DWORD>(kFTDIVendorId) << 16) | static_cast<DWORD>(product)});
            }
        }
        // Sorted by bus, then by port path compared element by element. For example, bus 1 {2}
        // comes before bus 1 {2,1}, which comes before bus 2 {1}.
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.bus, a.ports) < std::tie(b.bus, b.ports);
        });
    }
    // Every list a search returned is freed here, so Entry::device must not be used once the
    // DeviceList is gone.
    ~DeviceList() {
        for (ftdi_device_list*& list : m_lists)
            m_lib.ftdi_list_free(&list);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Nothing could be listed at all (no USB access).
    bool Failed() const { return m_bFailed && m_entries.empty(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    const CLibFtdiD2xx::Library& m_lib;
    std::vector<ftdi_device_list*> m_lists;
    std::vector<Entry> m_entries;
    bool m_bFailed = false;
};

}  // namespace

// Only stores the name. Nothing is loaded until IsLibraryPresent or Bind runs.
CLibFtdiD2xx::CLibFtdiD2xx(std::string libraryName) : m_strLibraryName(std::move(libraryName)) {}

// Devices exist only after Bind succeeded, so m_pLibrary is set whenever this loop has anything to
// close.
CLibFtdiD2xx::~CLibFtdiD2xx() {
    for (Device* device : m_Devices) {
        m_pLibrary->ftdi_usb_close(device->context);
        m_pLibrary->ftdi_free(device->context);
        delete device;
    }
    if (m_pLibrary != nullptr)
        ::dlclose(m_pLibrary->handle);
    delete m_pLibrary;
}

// A bound library answers at once. Otherwise a load is tried and its handle closed again, leaving
// the binding to Bind. The lock covers only the check, not the dlopen.
bool CLibFtdiD2xx::IsLibraryPresent() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_pLibrary != nullptr)
            return true;
    }
    void* handle = OpenLibraryForLife(m_strLibraryName);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

// Binding is tried once per object. After a failure every later call returns null without
// retrying, and after a success each call returns the same Library. The lock keeps concurrent
// first calls from binding twice.
const CLibFtdiD2xx::Library* CLibFtdiD2xx::Bind() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bBindTried)
        return m_pLibrary;
    m_bBindTried = true;
    void* handle = OpenLibraryForLife(m_strLibraryName);
    if (handle == nullptr)
        return nullptr;
    auto lib = std::make_unique<Library>();
    lib->handle = handle;
    // A handle's lookup reaches the library's own dependencies too (libusb).
    auto bind = [handle](auto& entry, const char* name) {
        // The dlsym result is cast to the entry's own function pointer type, which is deduced from
        // the reference.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(handle, name));
        return entry != nullptr;
    };
    bool bound = bind(lib->ftdi_new, "ftdi_new") && bind(lib->ftdi_free, "ftdi_free") &&
                 bind(lib->ftdi_usb_find_all, "ftdi_usb_find_all") && bind(lib->ftdi_list_free, "ftdi_list_free") &&
                 bind(lib->ftdi_usb_get_strings, "ftdi_usb_get_strings") &&
                 bind(lib->ftdi_usb_open_dev, "ftdi_usb_open_dev") && bind(lib->ftdi_usb_close, "ftdi_usb_close") &&
                 bind(lib->ftdi_read_data, "ftdi_read_data") && bind(lib->ftdi_write_data, "ftdi_write_data") &&
                 bind(lib->ftdi_set_latency_timer, "ftdi_set_latency_timer") &&
                 bind(lib->libusb_get_bus_number, "libusb_get_bus_number") &&
                 bind(lib->libusb_get_port_numbers, "libusb_get_port_numbers");
    // The flush names are tried first, then the purge names.
    bound = bound && ((bind(lib->purge_rx, "ftdi_tciflush") && bind(lib->purge_tx, "ftdi_tcoflush")) ||
                      (bind(lib->purge_rx, "ftdi_usb_purge_rx_buffer") &&
                       bind(lib->purge_tx, "ftdi_usb_purge_tx_buffer")));
    if (!bound) {
        ::dlclose(handle);
        return nullptr;
    }
    // From here m_pLibrary owns the Library, and the destructor deletes it.
    m_pLibrary = lib.release();
    return m_pLibrary;
}

// Accepts only handles this object gave out and has not closed. Any other pointer gives null
// without being dereferenced.
CLibFtdiD2xx::Device* CLibFtdiD2xx::Find(FT_HANDLE handle) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_Devices.find(static_cast<Device*>(handle));
    return found != m_Devices.end() ? *found : nullptr;
}

// Opens the first device, in list order, that passes every given filter. A negative deviceNumber
// matches any index, and a null serialNumber or description matches any text. Each call uses its
// own context, which the Device keeps on success and which is freed otherwise. A matching device
// that fails to open ends the search with FT_DEVICE_NOT_OPENED instead of moving on to the next
// one.
FT_STATUS CLibFtdiD2xx::OpenMatching(const char* serialNumber, const char* description, int deviceNumber,
                                     FT_HANDLE* handle) {
    if (handle == nullptr)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    const Library* lib = Bind();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    ftdi_context* context = lib->ftdi_new();
    if (context == nullptr)
        return FT_DEVICE_NOT_FOUND;
    auto device = std::make_unique<Device>();
    FT_STATUS status = FT_DEVICE_NOT_FOUND;
    {
        // The list lives only in this block, so its lists are freed before the context is kept or
        // freed.
        DeviceList list(*lib, context);
        const auto& entries = list.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) != i)
                continue;
            // The texts are read before the open: reading them from an open
            // device would close it again.
            char serial[FT_SERIAL_NUMBER_SIZE] = {};
            char text[FT_DESCRIPTION_SIZE] = {};
            lib->ftdi_usb_get_strings(context, entries[i].device, nullptr, 0, text, sizeof text, serial,
                                      sizeof serial);
            if ((serialNumber != nullptr && std::strcmp(serial, serialNumber) != 0) ||
                (description != nullptr && std::strcmp(text, description) != 0))
                continue;
            if (lib->ftdi_usb_open_dev(context, entries[i].device) < 0) {
                status = FT_DEVICE_NOT_OPENED;
                break;
            }
            device->id = entries[i].id;
            CopyText(device->serialNumber, sizeof device->serialNumber, serial);
            CopyText(device->description, sizeof device->description, text);
            status = FT_OK;
            break;
        }
    }
    if (status != FT_OK) {
        lib->ftdi_free(context);
        return status;
    }
    device->context = context;
    // The chip type is taken from the context after the open.
    device->type = DeviceType(context->type);
    // The handle is written and the Device added to the set under one lock.
    std::lock_guard<std::mutex> lock(m_Lock);
    *handle = device.get();
    m_Devices.insert(device.release());
    return FT_OK;
}

// The number is an index into the order DeviceList gives. A negative one is refused here because
// OpenMatching would read it as any device.
FT_STATUS CLibFtdiD2xx::FT_Open(int deviceNumber, FT_HANDLE* handle) {
    if (deviceNumber < 0)
        return FT_DEVICE_NOT_FOUND;
    return OpenMatching(nullptr, nullptr, deviceNumber, handle);
}

// arg is read as a C string. flags must equal one open-by mode exactly; a combination of both is
// refused.
FT_STATUS CLibFtdiD2xx::FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) {
    const char* text = static_cast<const char*>(arg);
    if (text == nullptr)
        return FT_INVALID_PARAMETER;
    if (flags == FT_OPEN_BY_SERIAL_NUMBER)
        return OpenMatching(text, nullptr, -1, handle);
    if (flags == FT_OPEN_BY_DESCRIPTION)
        return OpenMatching(nullptr, text, -1, handle);
    return FT_INVALID_PARAMETER;
}

// The Device leaves the set under the lock, so no later Find can return it. The USB close and free
// then run without holding the lock.
FT_STATUS CLibFtdiD2xx::FT_Close(FT_HANDLE handle) {
    Device* device;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto found = m_Devices.find(static_cast<Device*>(handle));
        if (found == m_Devices.end())
            return FT_INVALID_HANDLE;
        device = *found;
        m_Devices.erase(found);
    }
    m_pLibrary->ftdi_usb_close(device->context);
    m_pLibrary->ftdi_free(device->context);
    delete device;
    return FT_OK;
}

// Makes at most one short bulk read per call and appends what arrives to the Device's buffer. The
// receive count reported is that buffer's size, and the transmit count and events are always 0. No
// read is made once the buffer holds kReceiveBufferLimit bytes. Because the check comes before the
// read, the buffer can reach 65535 + 4096 = 69631 bytes.
FT_STATUS CLibFtdiD2xx::FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventStatus) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (device->received.size() < kReceiveBufferLimit) {
        std::uint8_t chunk[kBulkChunk];
        // The short timeout applies only to this read. The FT_SetTimeouts value is put back before
        // the result is checked, so it is restored even on error.
        device->context->usb_read_timeout = kStatusReadTimeoutMs;
        const int n = m_pLibrary->ftdi_read_data(device->context, chunk, kBulkChunk);
        device->context->usb_read_timeout = device->readTimeoutMs;
        if (n < 0)
            return FT_IO_ERROR;
        device->received.insert(device->received.end(), chunk, chunk + n);
    }
    if (rxBytes != nullptr)
        *rxBytes = static_cast<DWORD>(device->received.size());
    if (txBytes != nullptr)
        *txBytes = 0;
    if (eventStatus != nullptr)
        *eventStatus = 0;
    return FT_OK;
}

// Serves from the buffer first, and polls the chip once only when the buffer holds fewer bytes
// than asked. The call can therefore return fewer bytes than asked, even none, with FT_OK.
FT_STATUS CLibFtdiD2xx::FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) {
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (buffer == nullptr || bytesReturned == nullptr)
        return FT_INVALID_PARAMETER;
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (device->received.size() < bytesToRead) {
        const FT_STATUS status = FT_GetStatus(handle, nullptr, nullptr, nullptr);
        if (status != FT_OK)
            return status;
    }
    const std::size_t n = std::min<std::size_t>(bytesToRead, device->received.size());
    std::memcpy(buffer, device->received.data(), n);
    // Returned bytes leave from the front, so the next read continues in order.
    device->received.erase(device->received.begin(), device->received.begin() + static_cast<std::ptrdiff_t>(n));
    *bytesReturned = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS CLibFtdiD2xx::FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) {
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    // ftdi_write_data takes an int length, so counts above 0x7FFFFFFF are refused before the cast.
    if (buffer == nullptr || bytesWritten == nullptr || bytesToWrite > 0x7FFFFFFFu)
        return FT_INVALID_PARAMETER;
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    const int n = m_pLibrary->ftdi_write_data(device->context, static_cast<const unsigned char*>(buffer),
                                              static_cast<int>(bytesToWrite));
    if (n < 0)
        return FT_IO_ERROR;
    *bytesWritten = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS CLibFtdiD2xx::FT_Purge(FT_HANDLE handle, DWORD mask) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // The local buffer is cleared before the chip is flushed, so the bytes held here are dropped
    // even if the flush fails.
    if ((mask & FT_PURGE_RX) != 0) {
        device->received.clear();
        if (m_pLibrary->purge_rx(device->context) < 0)
            return FT_IO_ERROR;
    }
    if ((mask & FT_PURGE_TX) != 0 && m_pLibrary->purge_tx(device->context) < 0)
        return FT_IO_ERROR;
    return FT_OK;
}

// Both timeouts are clamped to 1..0x7FFFFFFF ms. For example, 0 becomes 1, 5000 stays 5000, and
// 0xFFFFFFFF becomes 0x7FFFFFFF.
FT_STATUS CLibFtdiD2xx::FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // libusb takes 0 as "wait for ever"; D2XX's 0 is "do not wait", the nearest is 1.
    auto clamp = [](DWORD ms) { return static_cast<int>(std::clamp<DWORD>(ms, 1, 0x7FFFFFFF)); };
    // Kept in the Device as well, so FT_GetStatus can restore it after its own short poll.
    device->readTimeoutMs = clamp(readTimeoutMs);
    device->context->usb_read_timeout = device->readTimeoutMs;
    device->context->usb_write_timeout = clamp(writeTimeoutMs);
    return FT_OK;
}

FT_STATUS CLibFtdiD2xx::FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // Zero is refused here and never passed to libftdi1.
    if (milliseconds == 0)
        return FT_INVALID_PARAMETER;
    return m_pLibrary->ftdi_set_latency_timer(device->context, milliseconds) < 0 ? FT_IO_ERROR : FT_OK;
}

// The texts come from the copies taken at open, so no USB request is made. Null outputs are
// skipped.
FT_STATUS CLibFtdiD2xx::FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id, char* serialNumber,
                                         char* description, void* /*reserved*/) {
    Device* device = Find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (type != nullptr)
        *type = device->type;
    if (id != nullptr)
        *id = device->id;
    CopyText(serialNumber, FT_SERIAL_NUMBER_SIZE, device->serialNumber);
    CopyText(description, FT_DESCRIPTION_SIZE, device->description);
    return FT_OK;
}

// Two forms are handled. With FT_LIST_NUMBER_ONLY, arg1 points at a DWORD that receives the device
// count. With FT_LIST_BY_INDEX, arg1 carries the index itself and arg2 a buffer for the serial
// number or the description, chosen by exactly one open-by flag. Each call lists the devices again
// in a new context.
FT_STATUS CLibFtdiD2xx::FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
    const bool numberOnly = (flags & FT_LIST_NUMBER_ONLY) != 0;
    const DWORD what = flags & (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION);
    // By index, arg1 is the index itself: 0 is a null pointer.
    if (numberOnly ? arg1 == nullptr
                   : (flags & FT_LIST_BY_INDEX) == 0 || arg2 == nullptr ||
                         (what != FT_OPEN_BY_SERIAL_NUMBER && what != FT_OPEN_BY_DESCRIPTION))
        return FT_INVALID_PARAMETER;
    const Library* lib = Bind();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    ftdi_context* context = lib->ftdi_new();
    if (context == nullptr)
        return FT_OTHER_ERROR;
    FT_STATUS status = FT_OK;
    {
        DeviceList list(*lib, context);
        const auto& entries = list.Entries();
        // This counts as failed only when no search succeeded and nothing was listed. If some
        // product searches fail, the count covers just the others.
        if (list.Failed()) {
            status = FT_OTHER_ERROR;
        } else if (numberOnly) {
            *static_cast<DWORD*>(arg1) = static_cast<DWORD>(entries.size());
        } else {
            // Only the low 32 bits of the pointer value count, so (void*)2 asks for the third
            // device in order.
            const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1) & 0xFFFFFFFFu);
            if (index >= entries.size()) {
                status = FT_DEVICE_NOT_FOUND;
            } else {
                char serial[FT_SERIAL_NUMBER_SIZE] = {};
                char text[FT_DESCRIPTION_SIZE] = {};
                // The texts are read without opening the device.
                if (lib->ftdi_usb_get_strings(context, entries[index].device, nullptr, 0, text, sizeof text, serial,
                                              sizeof serial) < 0)
                    status = FT_DEVICE_NOT_OPENED;
                else if (what == FT_OPEN_BY_SERIAL_NUMBER)
                    CopyText(static_cast<char*>(arg2), FT_SERIAL_NUMBER_SIZE, serial);
                else
                    CopyText(static_cast<char*>(arg2), FT_DESCRIPTION_SIZE, text);
            }
        }
    }
    lib->ftdi_free(context);
    return status;
}

// ---- The seam ------------------------------------------------------------------------

namespace {

// Null means nothing is installed, so GetD2xx falls back to the library.
std::atomic<CD2xxApi*> g_installed{nullptr};

// The function-local static is built on first use, once even when first calls run concurrently,
// and lives until process exit.
CD2xxApi& DefaultD2xx() {
    static CLibFtdiD2xx library;
    return library;
}

}  // namespace

CD2xxApi& GetD2xx() {
    // The choice is made anew on each call. Whoever installs an object must keep it alive while
    // callers may still use it.
    CD2xxApi* installed = g_installed.load();
    return installed != nullptr ? *installed : DefaultD2xx();
}

// Replaces the installed object without saving it. Null falls back to the library.
void SetD2xx(CD2xxApi* api) { g_installed.store(api); }

// Saves the previously installed object for the destructor to restore. Nested scopes must end in
// reverse order for each to put back the right one.
ScopedD2xx::ScopedD2xx(CD2xxApi& api) : m_previous(g_installed.exchange(&api)) {}

ScopedD2xx::~ScopedD2xx() { g_installed.store(m_previous); }

bool IsFTDILibraryPresent() { return GetD2xx().IsLibraryPresent(); }

// Takes the number after the first "USB:", found case-sensitively, and opens that device index,
// then closes it again. For example, "USB:2" tries index 2. Because strtol reads leading digits,
// "USB:" alone gives 0. No prefix, no library, or a number outside 0..INT_MAX gives false.
bool ProbeFTDIDevice(const char* name) {
    const char* prefix = name != nullptr ? std::strstr(name, "USB:") : nullptr;
    if (prefix == nullptr || !IsFTDILibraryPresent())
        return false;
    const long index = std::strtol(prefix + 4, nullptr, 10);
    if (index < 0 || index > INT_MAX)
        return false;
    FT_HANDLE handle = nullptr;
    CD2xxApi& api = GetD2xx();
    if (api.FT_Open(static_cast<int>(index), &handle) != FT_OK)
        return false;
    return api.FT_Close(handle) == FT_OK;
}
