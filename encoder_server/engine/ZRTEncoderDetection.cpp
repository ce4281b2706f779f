/*
 * Runs one connection's detection on a worker thread and writes a text dump of the bytes gathered
 * when detection fails. OnRun opens the connection, then keeps calling the encoder's Process until
 * detection ends, the window passes or a stop is requested. Only a detected encoder is kept, for
 * the scan to take; any other is closed. ZRTConnectionCommandBit gives the bit the object reports
 * as scanned once the connection opened and as detected while it holds an encoder.
 */
#include "encoder_server/engine/ZRTEncoderDetection.h"

#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/transport/ZRUSBPort.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/com/Activation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Prefixes match case-insensitively. USB:0 to USB:3 give 1024 shifted by the number, so USB:2
// gives 0x1000. COM1 to COM8 give 4 shifted by the number less one, so COM3 gives 0x10; higher
// ports give 0x40000. A name without the prefix gives -1 from the lambda and so 0.
LONG ZRTConnectionCommandBit(const char* connectionName) {
    if (connectionName == nullptr)
        return 0;
    const LONG classIndex = ClassifyConnectionName(connectionName);
    auto number = [&](const char* prefix) {
        std::string upper(connectionName);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto at = upper.find(prefix);
        return at == std::string::npos ? -1L : std::strtol(upper.c_str() + at + std::strlen(prefix), nullptr, 10);
    };
    switch (classIndex) {
    case ZRT_DEVICE_TCP: return 0x10000;
    case ZRT_DEVICE_ZRUSB: {
        const long n = number("USB:");
        return n >= 0 && n < 4 ? static_cast<LONG>(1024L << n) : 0;
    }
    case ZRT_DEVICE_HID: return 0x4000;
    case ZRT_DEVICE_VARNEL: {
        const long n = number("COM");
        if (n < 1)
            return 0;
        return n <= 8 ? static_cast<LONG>(4L << (n - 1)) : 0x40000;
    }
    case ZRT_DEVICE_BLUETOOTH: return 0x20000;
    default: return 0;
    }
}

// A prefix of "logs/d_" with "USB:0" gives "logs/d_USB_0.log".
std::string ZRTDumpFileName(const std::string& prefix, const std::string& connectionName) {
    if (prefix.empty())
        return {};
    std::string name = connectionName;
    for (char& c : name)
        if (c == '.' || c == ':' || c == '\\' || c == '/')
            c = '_';
    return prefix + name + ".log";
}

CZRTEncoderDetection::CZRTEncoderDetection(std::string connectionName, std::string dumpPrefix, LONG forcedProtocol,
                                           LONG pollingInterval)
    : m_szConnectionName(std::move(connectionName)),
      m_pszDumpPrefix(std::move(dumpPrefix)),
      m_liPollingInterval(pollingInterval),
      m_liForcedProtocol(forcedProtocol) {
    m_dwPeriod = 10;
}

// Stops the thread before the strings and encoder it reads are destroyed.
CZRTEncoderDetection::~CZRTEncoderDetection() { Stop(0xFFFFFFFFu); }

// OnStop uninitialises only when this call succeeded, so the two stay paired on the thread.
bool CZRTEncoderDetection::OnStart() {
    m_bComInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    return m_bComInitialised;
}

void CZRTEncoderDetection::OnStop() {
    if (m_bComInitialised)
        CoUninitialize();
    m_bComInitialised = false;
}

void CZRTEncoderDetection::OnRun() {
    // Above normal where the system lets us; an ordinary user may not raise a
    // thread's priority on Linux, and the detection then runs at normal priority.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    (void)::setpriority(PRIO_PROCESS, tid, nice - 1);

    std::unique_ptr<CZRTEncoder> encoder;
    try {
        encoder = std::make_unique<CZRTEncoder>();
    } catch (const std::bad_alloc&) {
        return;   // "Error allocating encoder.": the scan sees neither bit
    }
    encoder->SetPollingInterval(m_liPollingInterval);
    const std::string dumpFile = ZRTDumpFileName(m_pszDumpPrefix, m_szConnectionName);
    // Any exception from opening or detecting ends the attempt, and the encoder is closed below.
    try {
        if (!encoder->Open(m_szConnectionName.c_str()))
            throw CZRTAPI_Exception(ZRTAPI_E_OPEN_CONNECTION);
        // Set before detection so GetScannedBit still reports a connection that opened but failed
        // to detect.
        m_bOpened = true;
        encoder->m_liForcedProtocol = m_liForcedProtocol;
        encoder->SetDumpFileName(dumpFile);
        IClock& clock = GetClock();
        const std::uint32_t start = clock.GetTickCount();
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
        while (clock.GetTickCount() - start < kDetectionWindowMs && !IsStopRequested()) {
            encoder->Process();
            // False means not finished yet. True with no detection means it finished and failed,
            // which ends the loop.
            if (!encoder->WaitForDetection(10))
                continue;
            if (encoder->IsDetected()) {
                // Moving the encoder out leaves the local null, so it is not closed below; the
                // scan gets it through TakeEncoder.
                m_pEncoder = std::move(encoder);
                return;
            }
            break;
        }
    } catch (...) {
    }
    // Reached on timeout, stop, failure or exception, always with the encoder still held.
    try {
        encoder->Close();
    } catch (...) {
    }
}

// ---- the failed-detection dump ------------------------------------------------

namespace {

const char* Description(LONG code) {
    switch (code) {
    case 1:
    case 2: return "19200bps Data ( ZRTAPI_PROT_TOLVANE or ZRTAPI_PROT_TESSARON ).";
    case 3:
    case 4: return "38400bps Data ( ZRTAPI_PROT_KESTRANE or ZRTAPI_PROT_MARBREY ).";
    case 5: return "9600bps Data ( ZRTAPI_PROT_PELVORN3 ).";
    case 6: return "512kbps. with Receiver byte inserted each 10 bytes. ( ZRTAPI_PROT_SOLVARIS_PRO ).";
    case 7: return "512kbps. with Receiver byte inserted each 24 bytes. ( ZRTAPI_PROT_SOLVARIS_FLEX ).";
    case 8: return "ZRTAPI_PROT_SOLVARIS_CF_RECORDED.";
    default: return nullptr;
    }
}

// Bytes a line: one frame a line when the stream was aligned.
std::size_t BytesPerLine(LONG code) {
    switch (code) {
    case 5: return 9;
    case 6: return 11;
    case 7: return 25;
    default: return 16;
    }
}

}  // namespace

// Appends one report per detection record, stopping at the first record with an unknown code. Each
// report gives the byte count, the elapsed seconds and the bytes as a C array initialiser. The
// whole text is built first and written in one call.
void CZRTEncoder::WriteFailedDetectionDump() {
    if (m_szDumpFileName.empty())
        return;
    // Only a regular file is written, and opening it never waits (a named pipe
    // there would hold the detection thread until a reader came).
    long error = 0;
    const int file = OpenRegularFile(m_szDumpFileName, O_WRONLY | O_CREAT | O_APPEND, 0666, &error);
    if (file < 0)
        return;   // a failing dump file is ignored
    std::string text;
    const std::tm now = GetClock().LocalTime();
    const DWORD code = GetZRUSBFirmwareVersion();
    text += "\n";
    text += "Begin Failed Detect Buffer : \n";
    text += "\n";
    text += StrFormat("Date & Time       : %04d-%02d-%02d %02d:%02d:%02d\n", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    text += "Connection name   : " + (m_pDev != nullptr ? m_pDev->GetDeviceName() : m_pszConnectionName) + "\n";
    text += "ZR-USB S/N        : " + GetZRUSBSerialNumber() + "\n";
    // The version splits into its top byte, next byte and low 16 bits, so 0x01020003 prints 1.2.3.
    text += StrFormat("ZR-USB Main Code  : %u.%u.%u.\n", code >> 24, (code >> 16) & 0xFF, code & 0xFFFF);
    text += "\n";
    for (const ZRTDetectRecord& record : m_aDetectRecords) {
        const char* description = Description(record.liCode);
        if (description == nullptr)
            break;
        text += std::string(description) + "\n";
        text += StrFormat("%u Byte(s) collected.\n", record.dwCount);
        text += StrFormat("Elapsed time : %.3fSec.\n", record.lfElapsed);
        text += "unsigned char g_byFailedDetectBufferDump[]={\n";
        const std::size_t perLine = BytesPerLine(record.liCode);
        const std::uint8_t* bytes = record.pbyBuffer;
        // A null buffer writes an empty array.
        const std::size_t count = bytes != nullptr ? record.dwCount : 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i % perLine == 0)
                text += "  ";
            text += StrFormat("0x%02x, ", bytes[i]);
            // A line ends every perLine bytes or at the last byte, so 20 bytes at 9 a line give
            // lines of 9, 9 and 2.
            if (i % perLine == perLine - 1 || i + 1 == count)
                text += "\n";
        }
        text += "};\n";
        text += "\n";
    }
    text += "End Detect Buffer Dump.\n";
    zrtfile::WriteAll(file, text.data(), static_cast<DWORD>(text.size()));
    ::close(file);
}
