// CZRTEncoderDetection: one detection thread of a connection scan. It creates an
// encoder, opens the connection and drives the encoder's state machine until the
// protocol is known (the encoder is then handed to the scan through m_pEncoder)
// or 20 seconds have passed. A failed encoder is closed, which writes its
// failed-detection dump when a dump prefix is set. Started with run-once, so
// OnRun runs exactly once between OnStart and OnStop.
//
// The thread shares nothing with the others but the settings, which it only reads;
// it owns its encoder until the scan takes it.
#pragma once

#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTWorkerThread5.h"

#include <memory>
#include <string>

// The scan's command bit of a connection name (ZRTAPI_OPENCONNECTIONS_CMD_BITS);
// 0 for a name of no scanned kind.
LONG ZRTConnectionCommandBit(const char* connectionName);

// The dump file of a connection: the prefix, then the name with every character
// that could leave the prefix's folder ('.', ':', '\' and '/') made '_', then
// ".log"; empty without a prefix.
std::string ZRTDumpFileName(const std::string& prefix, const std::string& connectionName);

class CZRTEncoderDetection : public CZRTWorkerThread5<CZRTEncoderDetection> {
public:
    static constexpr DWORD kDetectionWindowMs = 20000;

    CZRTEncoderDetection(std::string connectionName, std::string dumpPrefix, LONG forcedProtocol,
                         LONG pollingInterval);
    ~CZRTEncoderDetection() override;

    bool OnStart() override;
    void OnStop() override;
    void OnRun() override;

    LONG GetDetectedBit() const { return m_pEncoder != nullptr ? ZRTConnectionCommandBit(m_szConnectionName.c_str()) : 0; }
    LONG GetScannedBit() const { return m_bOpened ? ZRTConnectionCommandBit(m_szConnectionName.c_str()) : 0; }
    // Hands the detected encoder over; null when none was detected.
    std::unique_ptr<CZRTEncoder> TakeEncoder() { return std::move(m_pEncoder); }

    std::unique_ptr<CZRTEncoder> m_pEncoder;
    std::string m_szConnectionName;
    std::string m_pszDumpPrefix;
    LONG m_liPollingInterval;
    bool m_bOpened = false;
    LONG m_liForcedProtocol;

private:
    bool m_bComInitialised = false;
};
