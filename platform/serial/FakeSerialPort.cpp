/*
 * Implements the recording fake serial port and the opener that hands fakes out by port number.
 * Every port method takes the port's mutex, builds its log line and passes it to Record, which
 * appends the line to the call log and picks the error the call must return. Only on success does
 * the method change the fake's state. Test-side methods feed input, set limits and inject errors
 * under the same mutex. CFakeCommPorts keeps its fakes in a table shared with the installed opener
 * lambda, which opens a fake through OpenForUse or passes other numbers to the opener it replaced.
 */
#include "platform/serial/FakeSerialPort.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

// Names the escape codes for the log; for any other code it returns null, and EscapeFunction then
// logs the number instead.
const char* EscapeName(DWORD function) {
    switch (function) {
    case SETXOFF: return "SETXOFF";
    case SETXON: return "SETXON";
    case SETRTS: return "SETRTS";
    case CLRRTS: return "CLRRTS";
    case SETDTR: return "SETDTR";
    case CLRDTR: return "CLRDTR";
    case RESETDEV: return "RESETDEV";
    case SETBREAK: return "SETBREAK";
    case CLRBREAK: return "CLRBREAK";
    default: return nullptr;
    }
}

// Joins the names of the set purge bits in table order, e.g. PURGE_RXABORT|PURGE_RXCLEAR gives
// "RXABORT|RXCLEAR"; bits outside the table are dropped.
std::string PurgeNames(DWORD flags) {
    static const struct { DWORD flag; const char* name; } kNames[] = {
        {PURGE_TXABORT, "TXABORT"}, {PURGE_RXABORT, "RXABORT"},
        {PURGE_TXCLEAR, "TXCLEAR"}, {PURGE_RXCLEAR, "RXCLEAR"}};
    std::string text;
    for (const auto& entry : kNames) {
        if (flags & entry.flag) {
            if (!text.empty())
                text += '|';
            text += entry.name;
        }
    }
    // When none of the four bits is set the text is "0", so the log line never ends in a bare
    // space.
    return text.empty() ? "0" : text;
}

std::string SettingsText(const DCB& dcb) {
    static const char kParity[] = "NOEMS";
    static const char* const kStop[] = {"1", "1.5", "2"};
    // The parity value indexes "NOEMS", so 0 gives 'N' and 4 gives 'S'; a larger value prints '?'
    // instead of reading past the table, and stop bits above TWOSTOPBITS likewise print "?".
    char parity = dcb.Parity <= SPACEPARITY ? kParity[dcb.Parity] : '?';
    const char* stop = dcb.StopBits <= TWOSTOPBITS ? kStop[dcb.StopBits] : "?";
    // Example: 19200 baud, parity 0, 8 data bits and stop bits 0 give "19200,N,8,1".
    return StrFormat("%u,%c,%u,%s", dcb.BaudRate, parity, static_cast<unsigned>(dcb.ByteSize),
                     stop);
}

}  // namespace

DWORD CFakeSerialPort::Record(std::string call) {
    // The caller holds the lock.
    DWORD error = m_open ? ERROR_SUCCESS : Code(ERROR_INVALID_HANDLE);
    // Rules are checked in the order FailOn added them, and the first whose prefix starts the line
    // wins, overriding the ERROR_INVALID_HANDLE of a closed port; an empty prefix matches every
    // call, and a prefix longer than the line never matches.
    for (const auto& failure : m_failures) {
        if (call.compare(0, failure.first.size(), failure.first) == 0) {
            error = failure.second;
            break;
        }
    }
    // The call is logged whether or not it fails.
    m_calls.push_back(std::move(call));
    return error;
}

DWORD CFakeSerialPort::SetState(const DCB& dcb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record("SetCommState " + SettingsText(dcb));
    if (error == ERROR_SUCCESS) {
        // Settings, DTR and RTS change only when the call succeeds; the line levels follow
        // DcbDtrOn and DcbRtsOn of the new block.
        m_state = dcb;
        m_dtr = DcbDtrOn(dcb);
        m_rts = DcbRtsOn(dcb);
    }
    return error;
}

DWORD CFakeSerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record("SetCommTimeouts");
    if (error == ERROR_SUCCESS)
        m_timeouts = timeouts;
    return error;
}

DWORD CFakeSerialPort::EscapeFunction(DWORD function) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const char* name = EscapeName(function);
    DWORD error = Record(name ? std::string("EscapeCommFunction ") + name
                              : StrFormat("EscapeCommFunction %u", function));
    if (error != ERROR_SUCCESS)
        return error;
    // An unknown code is still logged but answers ERROR_INVALID_PARAMETER; SETXON, SETXOFF and
    // RESETDEV succeed without changing any state.
    switch (function) {
    case SETDTR: m_dtr = true; break;
    case CLRDTR: m_dtr = false; break;
    case SETRTS: m_rts = true; break;
    case CLRRTS: m_rts = false; break;
    case SETBREAK: m_break = true; break;
    case CLRBREAK: m_break = false; break;
    case SETXON:
    case SETXOFF:
    case RESETDEV: break;
    default: return Code(ERROR_INVALID_PARAMETER);
    }
    return ERROR_SUCCESS;
}

DWORD CFakeSerialPort::SetMask(DWORD mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record(StrFormat("SetCommMask 0x%X", mask));
    if (error == ERROR_SUCCESS)
        m_mask = mask;
    return error;
}

DWORD CFakeSerialPort::GetMask(DWORD* mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record("GetCommMask");
    if (error == ERROR_SUCCESS)
        *mask = m_mask;
    return error;
}

DWORD CFakeSerialPort::ClearError(DWORD* errors, COMSTAT* status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // *errors is written even when the call fails, so errors must point somewhere; status may be
    // null.
    DWORD error = Record("ClearCommError");
    *errors = 0;
    if (error != ERROR_SUCCESS)
        return error;
    *errors = m_lineErrors;
    // Injected CE_* bits are reported once and forgotten, so a second call gives 0.
    m_lineErrors = 0;
    if (status) {
        std::memset(status, 0, sizeof(*status));
        // Only the input queue length is filled in; every other COMSTAT field reads zero.
        status->cbInQue = static_cast<DWORD>(m_input.size());
    }
    return ERROR_SUCCESS;
}

DWORD CFakeSerialPort::Purge(DWORD flags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record("PurgeComm " + PurgeNames(flags));
    if (error != ERROR_SUCCESS)
        return error;
    // Only RXCLEAR drops queued input; the abort bits and TXCLEAR leave the input and the
    // transmitted bytes as they are.
    if (flags & PURGE_RXCLEAR)
        m_input.clear();
    return ERROR_SUCCESS;
}

DWORD CFakeSerialPort::Read(void* buffer, DWORD size, DWORD* bytesRead) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *bytesRead = 0;
    DWORD error = Record(StrFormat("ReadFile %u", size));
    if (error != ERROR_SUCCESS)
        return error;
    // Example: 10 bytes pending, a 4096-byte read and a limit of 3 return 3 bytes and leave 7;
    // with nothing pending the read still succeeds with 0 bytes.
    std::size_t n = std::min<std::size_t>(size, m_input.size());
    if (m_readLimit > 0)
        n = std::min<std::size_t>(n, m_readLimit);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::copy_n(m_input.begin(), n, out);
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(n));
    *bytesRead = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
}

DWORD CFakeSerialPort::TransmitChar(std::uint8_t byte) {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record(StrFormat("TransmitCommChar 0x%02X", static_cast<unsigned>(byte)));
    // TransmitChar and Write append to one buffer, so Transmitted shows their bytes in call order.
    if (error == ERROR_SUCCESS)
        m_transmitted.push_back(byte);
    return error;
}

DWORD CFakeSerialPort::Write(const void* buffer, DWORD size, DWORD* written) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *written = 0;
    DWORD error = Record(StrFormat("WriteFile %u", size));
    if (error != ERROR_SUCCESS)
        return error;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    m_transmitted.insert(m_transmitted.end(), bytes, bytes + size);
    *written = size;
    return ERROR_SUCCESS;
}

DWORD CFakeSerialPort::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD error = Record("Close");
    // A close that reports a failure still leaves the port closed.
    if (m_open) {
        m_open = false;
        // A fake opened again starts with DTR, RTS and break low; OpenCount keeps counting across
        // closes.
        m_dtr = m_rts = m_break = false;
    }
    return error;
}

void CFakeSerialPort::Feed(const void* bytes, std::size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_input.insert(m_input.end(), p, p + size);
}

void CFakeSerialPort::SetReadLimit(DWORD limit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readLimit = limit;
}

void CFakeSerialPort::InjectLineErrors(DWORD errors) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bits accumulate across calls until the next successful ClearError.
    m_lineErrors |= errors;
}

void CFakeSerialPort::FailOn(const std::string& prefix, DWORD error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rules are kept in insertion order, so an earlier rule whose prefix matches wins over a
    // later, more specific one.
    m_failures.emplace_back(prefix, error);
}

void CFakeSerialPort::ClearFailures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
}

void CFakeSerialPort::SetOpenError(DWORD error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openError = error;
}

DWORD CFakeSerialPort::OpenForUse() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The open error is checked first and stays in force until SetOpenError(ERROR_SUCCESS); a
    // refused open neither opens nor counts the fake, and OpenForUse never appears in Calls.
    if (m_openError != ERROR_SUCCESS)
        return m_openError;
    if (m_open)
        return Code(ERROR_ACCESS_DENIED);
    m_open = true;
    ++m_openCount;
    return ERROR_SUCCESS;
}

// The getters return copies taken under the lock, so a test may read them while another thread
// drives the port.
std::vector<std::string> CFakeSerialPort::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void CFakeSerialPort::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::vector<std::uint8_t> CFakeSerialPort::Transmitted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transmitted;
}

std::size_t CFakeSerialPort::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_input.size();
}

bool CFakeSerialPort::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

bool CFakeSerialPort::Dtr() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dtr;
}

bool CFakeSerialPort::Rts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rts;
}

bool CFakeSerialPort::Break() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_break;
}

DWORD CFakeSerialPort::Mask() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mask;
}

DCB CFakeSerialPort::State() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

COMMTIMEOUTS CFakeSerialPort::Timeouts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeouts;
}

int CFakeSerialPort::OpenCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openCount;
}

CFakeCommPorts::CFakeCommPorts() : m_shared(std::make_shared<Shared>()) {
    // The opener holds the shared table and the opener it replaced, so it stays
    // valid even if it were called while this object goes away.
    std::shared_ptr<Shared> shared = m_shared;
    // The replaced opener is known only once SetCommPortOpener returns, so the lambda captures
    // this shared holder, which is filled right after installation.
    auto previous = std::make_shared<CommPortOpener>();
    CommPortOpener opener = [shared, previous](int number, std::shared_ptr<ISerialPort>* port) {
        std::shared_ptr<CFakeSerialPort> fake;
        {
            // The table lock is released before OpenForUse takes the fake's own mutex, so the two
            // locks are never held together.
            std::lock_guard<std::mutex> lock(shared->mutex);
            auto it = shared->ports.find(number);
            if (it != shared->ports.end())
                fake = it->second;
        }
        if (!fake)
            return *previous ? (*previous)(number, port) : OpenTerminalCommPort(number, port);
        DWORD error = fake->OpenForUse();
        // The port is handed out only when the open succeeds; a refused open leaves *port
        // untouched.
        if (error == ERROR_SUCCESS)
            *port = fake;
        return error;
    };
    m_previous = SetCommPortOpener(opener);
    *previous = m_previous;
}

// Puts back the opener that was in place; copies of the lambda keep the shared table alive by
// themselves.
CFakeCommPorts::~CFakeCommPorts() { SetCommPortOpener(m_previous); }

std::shared_ptr<CFakeSerialPort> CFakeCommPorts::Add(int number) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    auto& port = m_shared->ports[number];
    // A repeated Add returns the same fake, so anything a test sets up before the open is kept.
    if (!port)
        port = std::make_shared<CFakeSerialPort>();
    return port;
}
