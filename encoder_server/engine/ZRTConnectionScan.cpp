/*
 * Turns an OpenConnections command bit pattern into connection names and opens or probes each. It
 * runs detection threads for the probed ones and gathers the encoders found. Candidates builds the
 * ordered list. Scan walks it, opening some names in turn via OpenConnection and starting
 * CZRTEncoderDetection threads for others. It then waits on all threads against one deadline,
 * drops duplicate Bluetooth finds and encoders the caller already holds, and fills the result
 * patterns. Closing goes through CloseEncoder, which never throws, so a failing close cannot abort
 * a scan.
 */
#include "encoder_server/engine/ZRTConnectionScan.h"

#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/engine/ZRTEncoderDetection.h"
#include "encoder_server/core/ZRTErrors.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>

namespace {

// Bits below 4 and from 0x10000000 upward are not candidates; the top four bits carry the forced
// protocol.
constexpr std::uint32_t kFirstCommandBit = 4;
constexpr std::uint32_t kEndCommandBits = 0x10000000u;

// How a candidate is examined.
enum class How {
    ProbeSerial,   // probed as serial port, then a detection thread (or opened in turn)
    ProbeFTDI,     // probed as FTDI device, then a detection thread
    InTurn,        // opened on the calling thread
    Thread,        // a detection thread without probe
};

struct Candidate {
    std::string name;
    How how;
};

std::vector<Candidate> Candidates(LONG command, const CZRTSettings& settings) {
    std::vector<Candidate> candidates;
    const auto bits = static_cast<std::uint32_t>(command);
    // With the autodetect bit set, every bit in the range is a candidate, whether set in the
    // command or not.
    const bool all = (bits & ZRTAPI_OCCMD_AUTODETECT) != 0;
    for (std::uint32_t bit = kFirstCommandBit; bit < kEndCommandBits; bit <<= 1) {
        if (!all && (bits & bit) == 0)
            continue;
        switch (bit) {
        case ZRTAPI_OCCMD_COM1:
        case ZRTAPI_OCCMD_COM2:
        case ZRTAPI_OCCMD_COM3:
        case ZRTAPI_OCCMD_COM4:
        case ZRTAPI_OCCMD_COM5:
        case ZRTAPI_OCCMD_COM6:
        case ZRTAPI_OCCMD_COM7:
        case ZRTAPI_OCCMD_COM8: {
            // The port number is the count of shifts from COM1's bit up to this bit, plus one. If
            // COM3's bit is COM1's shifted twice, the name is "COM3".
            int port = 1;
            for (std::uint32_t b = ZRTAPI_OCCMD_COM1; b != bit; b <<= 1)
                ++port;
            candidates.push_back({StrFormat("COM%d", port), How::ProbeSerial});
            break;
        }
        case ZRTAPI_OCCMD_ZRUSB0:
        case ZRTAPI_OCCMD_ZRUSB1:
        case ZRTAPI_OCCMD_ZRUSB2:
        case ZRTAPI_OCCMD_ZRUSB3: {
            int index = 0;
            for (std::uint32_t b = ZRTAPI_OCCMD_ZRUSB0; b != bit; b <<= 1)
                ++index;
            candidates.push_back({StrFormat("USB:%d", index), How::ProbeFTDI});
            break;
        }
        case ZRTAPI_OCCMD_SLV_PELVORN:
            for (int index = 0; index < 4; ++index)
                candidates.push_back({StrFormat("HID:%d", index), How::InTurn});
            break;
        case ZRTAPI_OCCMD_TCP:
            // With DefaultTCPPort 5000 and PortScanCount 3, the names end in 5000, 5001 and 5002.
            // A port of 0 or below adds no TCP candidates.
            if (settings.DefaultTCPPort > 0)
                for (LONG i = 0; i < settings.PortScanCount; ++i)
                    candidates.push_back({StrFormat("TCP:%s:%ld", settings.DefaultConnectionHostname.c_str(),
                                                    static_cast<long>(settings.DefaultTCPPort) + i),
                                          How::InTurn});
            break;
        case ZRTAPI_OCCMD_HCIBT: candidates.push_back({"HCIBT:AUTO", How::Thread}); break;
        case ZRTAPI_OCCMD_COM9_256:
            // The device-namespace form of the name is used for port numbers 9 and above.
            for (int port = 9; port <= CZRTConnectionScan::kLastComPort; ++port)
                candidates.push_back({StrFormat("\\\\.\\COM%d", port), How::ProbeSerial});
            break;
        default: break;   // UDP and the unused bits name no connection
        }
    }
    return candidates;
}

// The code OpenConnection answers for a failure to open: the transport's system
// error tells a missing port from one in use.
CZRTAPI_Exception OpenConnectionError(const CZRTAPI_Exception& e) {
    // Only file-system errors are remapped; every other server code passes through as thrown.
    if (e.m_hResult != ZRTAPI_E_FILE_SYSTEM)
        return e;
    HRESULT code = ZRTAPI_E_OPEN_CONNECTION;
    switch (e.m_dwWin32Error) {
    // The system error decides the code: 2 gives unknown connection, 5 port in use, 32 already
    // open. Any other error gives the generic open failure, unless it holds the allocation code
    // itself.
    case 2: code = ZRTAPI_E_UNKNOWN_CONNECTION; break;
    case 5: code = ZRTAPI_E_PORT_IN_USE; break;
    case 32: code = ZRTAPI_E_ALREADY_OPEN; break;
    default:
        if (e.m_dwWin32Error == static_cast<DWORD>(ZRTAPI_E_ALLOC_ENCODER))
            code = ZRTAPI_E_ALLOC_ENCODER;
        break;
    }
    return CZRTAPI_Exception(e.m_szClassName, e.m_szMethodName, code, 0);
}

// Swallows any exception from Close, so one failing encoder cannot stop a scan. The encoder is
// destroyed when the parameter leaves scope.
void CloseEncoder(std::unique_ptr<CZRTEncoder> encoder) {
    if (encoder == nullptr)
        return;
    try {
        encoder->Close();
    } catch (...) {
    }
}

bool IsKnown(const ZRTEncoderIdentity& identity, const std::vector<ZRTEncoderIdentity>& known) {
    for (const ZRTEncoderIdentity& other : known)
        if (identity.IsSameEncoder(other))
            return true;
    return false;
}

}  // namespace

LONG ZRTForcedProtocolOfCommand(LONG command, LONG current) {
    const auto bits = static_cast<std::uint32_t>(command);
    // Values above 0x0FFFFFFF select the top four bits: 0x30000000 gives protocol 3. Smaller
    // commands keep the current protocol.
    return bits > 0x0FFFFFFFu ? static_cast<LONG>(bits >> 28) : current;
}

ZRTEncoderIdentity ZRTEncoderIdentity::Of(const CZRTEncoder& encoder) {
    ZRTEncoderIdentity identity;
    identity.serialNumber = encoder.GetSerialNumber();
    // An encoder whose ID cannot be read gets -1, which IsSameEncoder never matches.
    if (!encoder.GetInfo().GetEncoderID(identity.encoderId))
        identity.encoderId = -1;
    return identity;
}

bool ZRTEncoderIdentity::IsSameEncoder(const ZRTEncoderIdentity& other) const {
    // Either field alone is enough for a match, but empty serials and -1 IDs never match.
    return (!serialNumber.empty() && serialNumber == other.serialNumber) ||
           (encoderId != -1 && encoderId == other.encoderId);
}

std::vector<ZRTEncoderIdentity> ZRTEncoderIdentities(const std::vector<const CZRTEncoder*>& encoders) {
    std::vector<ZRTEncoderIdentity> identities;
    for (const CZRTEncoder* encoder : encoders)
        if (encoder != nullptr)
            identities.push_back(ZRTEncoderIdentity::Of(*encoder));
    return identities;
}

CZRTConnectionScan::CZRTConnectionScan(std::shared_ptr<const CZRTSettings> settings)
    : m_Settings(settings != nullptr ? std::move(settings) : GetZRTSettings()) {}

std::vector<std::string> CZRTConnectionScan::CandidateNames(LONG command) const {
    std::vector<std::string> names;
    for (Candidate& candidate : Candidates(command, *m_Settings))
        names.push_back(std::move(candidate.name));
    return names;
}

ZRTScanResult CZRTConnectionScan::Scan(LONG command, LONG pollingInterval, LONG forcedProtocol,
                                       const std::vector<ZRTEncoderIdentity>& existing) const {
    ZRTScanResult result;
    // An encoder from an in-turn open that the caller already holds is closed here. The rest go
    // straight into the result, ahead of every detection thread's encoder.
    auto keep = [&](std::unique_ptr<CZRTEncoder> encoder) {
        if (encoder == nullptr)
            return;
        if (IsKnown(ZRTEncoderIdentity::Of(*encoder), existing))
            CloseEncoder(std::move(encoder));
        else
            result.encoders.push_back(std::move(encoder));
    };
    auto openInTurn = [&](const std::string& name) {
        try {
            // A connection that fails to open only leaves its candidate out.
            keep(OpenConnection(name, pollingInterval, forcedProtocol));
        } catch (...) {
            // OpenConnections answers success whatever a connection did.
        }
    };

    // Each detection thread starts as soon as its candidate passed its probe, so
    // the threads run while the remaining candidates are probed and opened.
    std::vector<std::unique_ptr<CZRTEncoderDetection>> detections;
    auto detect = [&](const std::string& name) {
        // Past 64 detections the candidate is skipped. A detection whose Start fails is destroyed
        // here and leaves no trace.
        if (detections.size() >= kMaxDetections)
            return;
        auto detection = std::make_unique<CZRTEncoderDetection>(name, m_Settings->DumpOnDetectFailureFN,
                                                                forcedProtocol, pollingInterval);
        if (detection->Start(true))
            detections.push_back(std::move(detection));
    };
    const bool sequentialSerial = m_Settings->SequencialCOMPortsScan != 0;
    for (const Candidate& candidate : Candidates(command, *m_Settings)) {
        switch (candidate.how) {
        case How::ProbeSerial:
            if (sequentialSerial)
                openInTurn(candidate.name);
            else if (detections.size() < kMaxDetections && ProbeSerialPort(candidate.name.c_str()))
                detect(candidate.name);
            break;
        case How::ProbeFTDI:
            if (detections.size() < kMaxDetections && ProbeFTDIDevice(candidate.name.c_str()))
                detect(candidate.name);
            break;
        case How::InTurn: openInTurn(candidate.name); break;
        case How::Thread: detect(candidate.name); break;
        }
    }

    // All are awaited together for up to 20 seconds; one still running then (its
    // open took long) is told to stop and awaited, so that no thread still writes
    // its encoder while the encoder is handed on.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(kWaitAllMs);
    for (auto& detection : detections) {
        // All threads share one deadline, so if the first takes 15 s the rest get the remaining 5
        // s together. Time already past is clamped to 0, which only checks whether a thread
        // finished.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (!detection->WaitFinished(static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0))))
            detection->Stop(0xFFFFFFFFu);
    }

    std::vector<std::unique_ptr<CZRTEncoder>> found;
    std::vector<ZRTEncoderIdentity> identities;
    for (auto& detection : detections) {
        found.push_back(detection->TakeEncoder());
        // Identities are taken once, before any drop, so a closed encoder still has its identity
        // compared against later entries.
        identities.push_back(found.back() != nullptr ? ZRTEncoderIdentity::Of(*found.back()) : ZRTEncoderIdentity{});
    }
    // A Bluetooth encoder that another connection also found is the same device
    // seen twice: the other connection keeps it.
    std::vector<bool> dropped(detections.size(), false);
    for (std::size_t i = 0; i < detections.size(); ++i) {
        if (found[i] == nullptr || found[i]->GetConnectionType() != ZRTAPI_CT_HCIBT)
            continue;
        for (std::size_t j = 0; j < detections.size(); ++j) {
            // Skipping already dropped entries means that when two Bluetooth detections find the
            // same device, only the first is dropped. The second then finds no live partner and is
            // kept.
            if (j == i || dropped[j] || found[j] == nullptr || !identities[i].IsSameEncoder(identities[j]))
                continue;
            dropped[i] = true;
            CloseEncoder(std::move(found[i]));
            break;
        }
    }
    for (std::size_t i = 0; i < detections.size(); ++i) {
        if (dropped[i])
            continue;
        if (found[i] != nullptr && IsKnown(identities[i], existing)) {
            CloseEncoder(std::move(found[i]));
            continue;
        }
        // A surviving detection sets its scanned bit even when it found no encoder. Dropped or
        // already-held ones set neither bit.
        result.libmScanned |= detections[i]->GetScannedBit();
        if (found[i] != nullptr) {
            result.libmDetected |= ZRTConnectionCommandBit(detections[i]->m_szConnectionName.c_str());
            result.encoders.push_back(std::move(found[i]));
        }
    }
    return result;
}

std::unique_ptr<CZRTEncoder> CZRTConnectionScan::OpenConnection(const std::string& name, LONG pollingInterval,
                                                                LONG forcedProtocol) const {
    std::unique_ptr<CZRTEncoder> encoder;
    try {
        encoder = std::make_unique<CZRTEncoder>();
        encoder->SetPollingInterval(pollingInterval);
        encoder->m_liForcedProtocol = forcedProtocol;
        if (!encoder->Open(name.c_str()))
            throw CZRTAPI_Exception("CZRTEncoder", "Open(TCHAR*)", ZRTAPI_E_OPEN_CONNECTION, 0);
        // Named only now: a connection that never opened leaves no dump.
        encoder->SetDumpFileName(ZRTDumpFileName(m_Settings->DumpOnDetectFailureFN, name));
        IClock& clock = GetClock();
        // Unsigned tick subtraction stays correct when the 32-bit counter wraps during the window.
        const std::uint32_t start = clock.GetTickCount();
        while (encoder->GetEncoderState() == ZRTAPI_ENC_ST_DETECTING &&
               clock.GetTickCount() - start < CZRTEncoderDetection::kDetectionWindowMs) {
            // Drives the encoder on this thread, waiting up to 10 ms per round, until it leaves
            // the detecting state or the detection window ends.
            encoder->Process();
            encoder->WaitForDetection(10);
        }
    } catch (const CZRTAPI_Exception& e) {
        throw OpenConnectionError(e);
    } catch (const std::bad_alloc&) {
        throw CZRTAPI_Exception(ZRTAPI_E_ALLOC_ENCODER);
    } catch (...) {
        throw CZRTAPI_Exception(E_UNEXPECTED);
    }
    // An encoder still detecting at the window's end, or one that left detection without being
    // detected, is closed and gives null.
    if (encoder->GetEncoderState() != ZRTAPI_ENC_ST_DETECTING && encoder->IsDetected())
        return encoder;
    CloseEncoder(std::move(encoder));
    return nullptr;
}
