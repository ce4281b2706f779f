// The connection scan behind OpenConnections and OpenConnection: which connection
// names a command bit pattern stands for, which of them exist, the detection of
// their encoders, and what was found. The live object keeps everything else:
// closing its old connections, adopting the encoders handed back here into its
// table (in the order given, which decides the handles), its callbacks, master and
// tick rate, the tray state and the result codes of its members.
//
// Candidates, in the order of the command bits from 4 upward (every bit counts when
// ZRTAPI_OCCMD_AUTODETECT is set):
//   COM1-COM8     "COM1" .. "COM8"          probed, then a detection thread
//   ZRUSB0-3      "USB:0" .. "USB:3"        probed as FTDI device, then a thread
//   SLV_PELVORN   "HID:0" .. "HID:3"        opened in turn on the calling thread
//   UDP           none
//   TCP           "TCP:<DefaultConnectionHostname>:<port>" for DefaultTCPPort
//                 + 0 .. PortScanCount - 1, only with DefaultTCPPort above 0;
//                 opened in turn
//   HCIBT         "HCIBT:AUTO"              a detection thread without probe
//   COM9_256      "\\.\COM9" .. "\\.\COM1023"  probed, then a thread
// With SequencialCOMPortsScan other than 0 the serial names are opened in turn
// instead of probed. At most 64 detection threads are made; later threaded
// candidates are skipped. Each thread starts as soon as its candidate passed its
// probe, so the threads run while the other candidates are probed and opened;
// then all are awaited together for up to 20 seconds (a detection limits itself
// to 20 seconds), and one still running is told to stop and awaited.
//
// Result patterns: a detection thread whose connection opened sets its name's bit
// (ZRTConnectionCommandBit) in the scanned pattern, and in the detected pattern
// when it found an encoder. Connections opened in turn (HID, TCP, sequential
// serial) set no bits: TCP and HID encoders are found but leave both patterns 0.
//
// Duplicates: a Bluetooth encoder that another detection of the same scan also
// found (equal non-empty serial numbers, or equal encoder identifiers other than
// -1) is dropped, so an encoder seen on a serial port and over Bluetooth is kept
// once, on the serial port. Any new encoder equal in that sense to one the caller
// already holds (ZRTAPI_OCCMD_KEEPEXISTING) is dropped as well. A dropped encoder
// is closed and sets no bit.
//
// Threads: everything runs on the caller's thread but the detection threads, each
// of which owns its encoder until the scan takes it. HID connections make their
// outside component on the caller's thread, which must have COM initialised (the
// client's apartment); a detection thread initialises its own. No lock is taken; the scan
// never touches the caller's encoders (it gets their identities instead). Every
// detection thread has ended before Scan returns.
#pragma once

#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTSettings.h"

#include <memory>
#include <string>
#include <vector>

// The forced protocol after a command: the command's top four bits when the
// command, taken as unsigned, is above 0x0FFFFFFF (ZRTAPI_OCCMD_FORCE_...); else
// `current`, which stays in force from an earlier command.
LONG ZRTForcedProtocolOfCommand(LONG command, LONG current);

// What tells two encoders apart when the same device shows up on two connections.
struct ZRTEncoderIdentity {
    std::u16string serialNumber;   // empty: none
    LONG encoderId = -1;           // -1: none

    // Reads the encoder's information record; the caller holds whatever lock
    // guards the encoder (the live object's encoder lock).
    static ZRTEncoderIdentity Of(const CZRTEncoder& encoder);
    // Equal non-empty serial numbers (case counts), or equal identifiers other
    // than -1.
    bool IsSameEncoder(const ZRTEncoderIdentity& other) const;
};

// The identities of the caller's encoders (null entries are passed over), to be
// read under the caller's encoder lock and handed to Scan.
std::vector<ZRTEncoderIdentity> ZRTEncoderIdentities(const std::vector<const CZRTEncoder*>& encoders);

struct ZRTScanResult {
    LONG libmScanned = 0;    // ZRTAPI_OPENCONNECTIONS_CMD_BITS of the connections that opened
    LONG libmDetected = 0;   // ... and of those that held an encoder
    // Detected encoders in adoption order: the ones opened in turn (HID, TCP,
    // sequential serial) as they were found, then the detection threads' in
    // candidate order. An encoder the caller cannot adopt (its table full) is the
    // caller's to close and delete.
    std::vector<std::unique_ptr<CZRTEncoder>> encoders;
};

class CZRTConnectionScan {
public:
    static constexpr std::size_t kMaxDetections = 64;
    static constexpr DWORD kWaitAllMs = 20000;
    static constexpr int kLastComPort = 1023;

    // The settings the scan works with (host, ports, sequential serial scan,
    // dump prefix); by default the process's current snapshot.
    explicit CZRTConnectionScan(std::shared_ptr<const CZRTSettings> settings = GetZRTSettings());

    // The candidate names of a command in scan order, before any probe. The
    // UDP bit, the bits above ZRTAPI_OCCMD_COM9_256 and the top four bits name
    // nothing.
    std::vector<std::string> CandidateNames(LONG command) const;

    // The scan of OpenConnections: probes, detects and answers what it found.
    // `forcedProtocol` is the live object's (ZRTForcedProtocolOfCommand); every
    // encoder detects with it. `existing` are the identities of the encoders the
    // caller keeps (ZRTAPI_OCCMD_KEEPEXISTING); empty otherwise. Never throws for
    // what a connection does (only std::bad_alloc for its own tables); blocks for
    // the in-turn opens plus up to about 20 seconds of detection.
    ZRTScanResult Scan(LONG command, LONG pollingInterval, LONG forcedProtocol,
                       const std::vector<ZRTEncoderIdentity>& existing = {}) const;

    // The single-connection routine of OpenConnection, on the caller's thread:
    // opens `name`, lets the encoder detect its protocol and answers it when it
    // was detected, else null (the failed encoder closed, which writes its
    // failed-detection dump when DumpOnDetectFailureFN is set; the dump's name is
    // ZRTDumpFileName's). A failure to open throws CZRTAPI_Exception with the code
    // OpenConnection answers: a file-system error (0x800400ED) becomes 0x800400E7
    // for system error 2, 0x800400E9 for 5, 0x800400EA for 32, 0x800400F3 when the
    // stored error is 0x800400F3, else 0x800400E8; an allocation failure
    // 0x800400F3; any other code of the server stays; a code from outside the
    // server's range is an outside component's, whose error object is the thread's
    // current one; anything else E_UNEXPECTED.
    std::unique_ptr<CZRTEncoder> OpenConnection(const std::string& name, LONG pollingInterval,
                                                LONG forcedProtocol) const;

    const CZRTSettings& Settings() const { return *m_Settings; }

private:
    std::shared_ptr<const CZRTSettings> m_Settings;
};
