// The server's tuning values. There is no settings file and no dialog: an
// installer or a technician may put values under
// HKEY_CLASSES_ROOT\CLSID\{ZRTLive class identifier}\Settings, which registration
// never writes and never removes. Every construction of a live object reads them
// anew (LoadZRTSettings); what it read is one immutable snapshot that all live
// objects of the process share and that a reader keeps for as long as it works
// with it, so no reader ever sees half of an old and half of a new set.
//
// Reading: every value starts at its default. A value is taken only when it is
// there with the right type: a REG_DWORD of 4 bytes for the numbers; for the texts
// a REG_SZ or REG_EXPAND_SZ ending in its zero, or a REG_MULTI_SZ ending in two
// (its first string), of at most 259 characters. The fudge factor is one double
// whose upper and lower 32 bits are the DWORDs SAE_FudgeFactorHighPart and
// SAE_FudgeFactorLowPart: taken only when both are there and the double is a finite
// number. A missing key, a missing or wrong value changes nothing and is not
// reported.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>
#include <memory>
#include <string>

struct CZRTSettings {
    LONG DetectTime19200 = 600;
    LONG DetectTime38400 = 1000;
    LONG DetectTime9600 = 600;
    LONG DetectTimeSolvarysFlex = 500;
    LONG DetectTimeSolvarysPro = 500;
    LONG DetectTimeTCP = 1500;
    LONG DetectTimeUDP = 1000;
    LONG DetectTimeSolvarisPelvorn = 500;   // read and kept; nothing consults it
    LONG DefaultUDPPort = 0;                // read and kept; nothing consults it
    LONG DefaultTCPPort = 0;                // 0 or less: the scan makes no TCP candidates
    LONG PortScanCount = 8;
    std::string DefaultConnectionHostname = "localhost";
    LONG LatencyTimer = 2;
    LONG WTSI = 10;   // read and kept; the worker's period is fixed
    LONG WTP = 0;     // read and kept; the worker's priority is fixed
    LONG ShowTrayIcon = 0;
    std::string DumpOnDetectFailureFN;
    double SAE_FudgeFactor = 0.999;
    LONG DefaultEncoderTimeoutPeriod = 1000;
    LONG SequencialCOMPortsScan = 0;
    std::string SDAFilterBankFile;   // read and kept; filter banks load through LoadFilterBank
};

// The registry key of the settings, below HKEY_CLASSES_ROOT.
std::string ZRTSettingsKey();

// Reads the registry into a new snapshot, makes it the process's current one and
// answers it.
std::shared_ptr<const CZRTSettings> LoadZRTSettings();
// The current snapshot: the defaults until the first load.
std::shared_ptr<const CZRTSettings> GetZRTSettings();

// "Init SDA Filters with first sample it receives.": process-wide, on by default,
// changed only by the control panel, read by the sample-delay filters.
std::atomic<bool>& ZRTInitSDAFiltersWithFirstSample();
