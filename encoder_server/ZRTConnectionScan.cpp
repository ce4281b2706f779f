/*
 * Identity rules the connection scan uses to compare encoders, plus a scan object whose search
 * methods answer empty here. An identity is the serial number and the encoder ID, with -1 when the
 * info record holds no ID. Two identities match on a shared non-empty serial or a shared ID other
 * than -1.
 */
#include "encoder_server/ZRTConnectionScan.h"

LONG ZRTForcedProtocolOfCommand(LONG command, LONG current) {
    const auto bits = static_cast<std::uint32_t>(command);
    // Only a command above 0x0FFFFFFF carries a protocol, in its top four bits: 0x30000000 gives
    // 3; any smaller command keeps current.
    return bits > 0x0FFFFFFFu ? static_cast<LONG>(bits >> 28) : current;
}

ZRTEncoderIdentity ZRTEncoderIdentity::Of(const CZRTEncoder& encoder) {
    ZRTEncoderIdentity identity;
    identity.serialNumber = encoder.GetSerialNumber();
    if (!encoder.GetInfo().GetEncoderID(identity.encoderId))
        identity.encoderId = -1;
    return identity;
}

bool ZRTEncoderIdentity::IsSameEncoder(const ZRTEncoderIdentity& other) const {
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

std::vector<std::string> CZRTConnectionScan::CandidateNames(LONG) const { return {}; }

ZRTScanResult CZRTConnectionScan::Scan(LONG, LONG, LONG, const std::vector<ZRTEncoderIdentity>&) const { return {}; }

std::unique_ptr<CZRTEncoder> CZRTConnectionScan::OpenConnection(const std::string&, LONG, LONG) const { return nullptr; }
