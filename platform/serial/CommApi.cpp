/*
 * Windows-style serial calls over ISerialPort objects, kept in a process-wide table keyed by
 * integer handles. OpenCommPort turns a name into a port number, opens it through the installed
 * opener or the terminal opener, and files the port under a fresh handle. Every other port call
 * looks the handle up under the table's mutex and then runs on the port with the lock released,
 * through OnPort. Each port call, and BuildCommDCB, leaves its outcome in a thread-local error
 * number for GetLastCommError.
 */
#include "platform/serial/CommApi.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/serial/PortName.h"
#include "platform/serial/TerminalPort.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// The mutex guards the three other fields; next is the first number tried for the next handle, and
// an empty opener means the terminal opener.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<CommHandle, std::shared_ptr<ISerialPort>> ports;
    CommHandle next = 1;
    CommPortOpener opener;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Turns an error number into the call's result: it is stored for GetLastCommError, and the call
// reports true only for ERROR_SUCCESS.
bool Done(DWORD error) {
    t_lastError = error;
    return error == ERROR_SUCCESS;
}

// Hands back a shared_ptr copy, so the port stays alive after the lock is released even if another
// thread erases its entry meanwhile.
std::shared_ptr<ISerialPort> Lookup(CommHandle handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.ports.find(handle);
    return it == table.ports.end() ? nullptr : it->second;
}

// Runs one port call on the port behind a handle.
template <typename Call>
bool OnPort(CommHandle handle, Call call) {
    std::shared_ptr<ISerialPort> port = Lookup(handle);
    if (!port)
        return Done(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return Done(call(*port));
}

}  // namespace

DWORD GetLastCommError() { return t_lastError; }

DWORD OpenTerminalCommPort(int number, std::shared_ptr<ISerialPort>* port) {
    std::string device = ResolveCommPortDevice(number);
    if (device.empty())
        return static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    return CTerminalPort::Open(device, port);
}

CommPortOpener SetCommPortOpener(CommPortOpener opener) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    CommPortOpener previous = std::move(table.opener);
    table.opener = std::move(opener);
    return previous;
}

bool OpenCommPort(const char* name, CommHandle* handle) {
    if (!handle)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    *handle = INVALID_COMM_HANDLE;
    int number = ParseCommPortName(name);
    if (number == 0)
        return Done(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HandleTable& table = Table();
    // The opener is copied under the lock and called outside it; std::mutex is not recursive, so
    // an opener that touched the table while the lock was held would deadlock.
    CommPortOpener opener;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        opener = table.opener;
    }
    std::shared_ptr<ISerialPort> port;
    DWORD error = opener ? opener(number, &port) : OpenTerminalCommPort(number, &port);
    // An opener that reports success without giving a port counts as not found, so no null port
    // ever enters the table.
    if (error == ERROR_SUCCESS && !port)
        error = static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    if (error != ERROR_SUCCESS)
        return Done(error);

    std::lock_guard<std::mutex> lock(table.mutex);
    // Handles run up and wrap far beyond any number of opens a process makes, so a
    // stale handle kept in some record never reaches a port opened later.
    while (table.ports.count(table.next) != 0)
        table.next = table.next == INT_MAX ? 1 : table.next + 1;
    // Handles already in use are skipped first. With handle 5 open and next at 5, h becomes 6 and
    // next 7; with next at INT_MAX and that number free, h is INT_MAX and next wraps to 1.
    CommHandle h = table.next;
    table.next = table.next == INT_MAX ? 1 : table.next + 1;
    // If the insert throws, the opened port has no handle, so it is closed here, its result
    // ignored, before reporting ERROR_NOT_ENOUGH_MEMORY.
    try {
        table.ports.emplace(h, port);
    } catch (...) {
        port->Close();
        return Done(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
    *handle = h;
    return Done(ERROR_SUCCESS);
}

bool CloseCommPort(CommHandle handle) {
    std::shared_ptr<ISerialPort> port;
    {
        HandleTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.ports.find(handle);
        if (it == table.ports.end())
            return Done(static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The entry is erased before Close runs, outside the lock, so the handle is gone even when
        // Close fails.
        port = std::move(it->second);
        table.ports.erase(it);
    }
    return Done(port->Close());
}

namespace {

// One field of a mode text, blanks around it removed.
std::vector<std::string> SplitFields(const char* text) {
    std::vector<std::string> fields;
    std::string current;
    // Every comma splits, so a trailing comma or ",," yields an empty field. For example, " 19200
    // , n,8,1" gives "19200", "n", "8" and "1".
    for (const char* p = text; *p; ++p) {
        if (*p == ',') {
            fields.push_back(Trim(current));
            current.clear();
        } else {
            current += *p;
        }
    }
    fields.push_back(Trim(current));
    return fields;
}

bool ParseUnsigned(const std::string& text, DWORD* value) {
    // At most nine digits caps the value at 999999999, so v * 10 cannot overflow a DWORD; signs
    // and inner blanks are rejected.
    if (text.empty() || text.size() > 9)
        return false;
    DWORD v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<DWORD>(c - '0');
    }
    *value = v;
    return true;
}

}  // namespace

bool BuildCommDCB(const char* definition, DCB* dcb) {
    if (!definition || !dcb)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::vector<std::string> fields = SplitFields(definition);
    if (fields.size() != 4)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    DWORD baud = 0;
    DWORD bits = 0;
    if (!ParseUnsigned(fields[0], &baud) || baud == 0 || !ParseUnsigned(fields[2], &bits) ||
        bits < 5 || bits > 8)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    std::uint8_t parity;
    // Parity letters match in either case, while stop bits must match exactly, so "1.50" or "2.0"
    // is rejected.
    std::string p = ToLower(fields[1]);
    if (p == "n")
        parity = NOPARITY;
    else if (p == "o")
        parity = ODDPARITY;
    else if (p == "e")
        parity = EVENPARITY;
    else if (p == "m")
        parity = MARKPARITY;
    else if (p == "s")
        parity = SPACEPARITY;
    else
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    std::uint8_t stop;
    if (fields[3] == "1")
        stop = ONESTOPBIT;
    else if (fields[3] == "1.5")
        stop = ONE5STOPBITS;
    else if (fields[3] == "2")
        stop = TWOSTOPBITS;
    else
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Writing starts only after all four fields have parsed, so a rejected text leaves *dcb
    // untouched. For example, "19200,e,7,1" gives BaudRate 19200, Parity 2, fParity 1, ByteSize 7
    // and StopBits 0.
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = baud;
    dcb->fBinary = 1;
    dcb->fParity = parity != NOPARITY ? 1 : 0;
    dcb->fOutxCtsFlow = 0;
    dcb->fOutxDsrFlow = 0;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    dcb->fDsrSensitivity = 0;
    dcb->fOutX = 0;
    dcb->fInX = 0;
    dcb->fRtsControl = RTS_CONTROL_ENABLE;
    dcb->ByteSize = static_cast<std::uint8_t>(bits);
    dcb->Parity = parity;
    dcb->StopBits = stop;
    return Done(ERROR_SUCCESS);
}

bool SetCommState(CommHandle handle, const DCB* dcb) {
    // Parameter checks come before the handle lookup, so a null block with an unknown handle
    // reports ERROR_INVALID_PARAMETER.
    if (!dcb)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OnPort(handle, [&](ISerialPort& port) { return port.SetState(*dcb); });
}

bool SetCommTimeouts(CommHandle handle, const COMMTIMEOUTS* timeouts) {
    if (!timeouts)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OnPort(handle, [&](ISerialPort& port) { return port.SetTimeouts(*timeouts); });
}

bool EscapeCommFunction(CommHandle handle, DWORD function) {
    return OnPort(handle, [&](ISerialPort& port) { return port.EscapeFunction(function); });
}

bool SetCommMask(CommHandle handle, DWORD mask) {
    return OnPort(handle, [&](ISerialPort& port) { return port.SetMask(mask); });
}

bool GetCommMask(CommHandle handle, DWORD* mask) {
    if (!mask)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OnPort(handle, [&](ISerialPort& port) { return port.GetMask(mask); });
}

bool ClearCommError(CommHandle handle, DWORD* errors, COMSTAT* status) {
    return OnPort(handle, [&](ISerialPort& port) {
        DWORD found = 0;
        DWORD error = port.ClearError(&found, status);
        // *errors receives the found bits only when the port call succeeded and is 0 otherwise;
        // status is passed through as given, null included.
        if (errors)
            *errors = error == ERROR_SUCCESS ? found : 0;
        return error;
    });
}

bool PurgeComm(CommHandle handle, DWORD flags) {
    return OnPort(handle, [&](ISerialPort& port) { return port.Purge(flags); });
}

bool ReadComm(CommHandle handle, void* buffer, DWORD size, DWORD* bytesRead) {
    // The count is zeroed before validation, so it reads 0 after any failure. A null buffer passes
    // only when size is 0.
    if (bytesRead)
        *bytesRead = 0;
    if ((!buffer && size > 0) || !bytesRead)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OnPort(handle, [&](ISerialPort& port) { return port.Read(buffer, size, bytesRead); });
}

bool TransmitCommChar(CommHandle handle, char byte) {
    return OnPort(handle, [&](ISerialPort& port) {
        return port.TransmitChar(static_cast<std::uint8_t>(byte));
    });
}

bool WriteComm(CommHandle handle, const void* buffer, DWORD size, DWORD* written) {
    // Same order as ReadComm: *written is cleared first, then the parameters are checked, then the
    // handle is looked up.
    if (written)
        *written = 0;
    if ((!buffer && size > 0) || !written)
        return Done(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return OnPort(handle, [&](ISerialPort& port) { return port.Write(buffer, size, written); });
}

// Both break calls go through EscapeCommFunction, so they share its handle check and error
// recording.
bool SetCommBreak(CommHandle handle) { return EscapeCommFunction(handle, SETBREAK); }

bool ClearCommBreak(CommHandle handle) { return EscapeCommFunction(handle, CLRBREAK); }
