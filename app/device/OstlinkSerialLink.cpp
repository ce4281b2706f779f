#include "app/device/OstlinkSerialLink.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstring>

namespace {
constexpr int kProbePressedAbove = 4000;
constexpr int kRingSize = 16000;
constexpr int kBatteryTries = 32;
// Marks a sample slot that no packet has filled: outside the 13-bit values.
constexpr std::int16_t kNoSample = INT16_MIN;
constexpr int kChannelF = 5;   // the measurement channel
constexpr int kChannelG = 6;   // the probe button

Q_LOGGING_CATEGORY(lcSerial, "tovric.serial", QtWarningMsg)

// The serial library's text of the error in `info`, for the log.
void LogCommError(const char* what, const CommChannelInfo& info) {
    char text[512];
    if (GetCommErrorText(text, static_cast<int>(sizeof text), info.errorKind, info.errorCode) != 0)
        text[0] = '\0';
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    qCWarning(lcSerial, "COM%d: %s: %s", info.comNumber, what, text);
}
}  // namespace

bool OstlinkSerialLink::Init() {
    m_nReopenCount = m_nFailedReads = m_nEmptyReads = 0;
    m_bOpen = true;
    std::memset(&m_Info, 0, sizeof m_Info);
    m_Info.size = COMM_CHANNEL_INFO_SIZE;
    std::memset(&m_Packet, 0, sizeof m_Packet);
    m_Packet.size = COMM_PACKET_RECORD_SIZE;
    m_bInfoInitialized = InitCommInfo(&m_Info) == 0;
    return m_bInfoInitialized;
}

bool OstlinkSerialLink::SetupChannelIndexes() {
    switch (m_Info.encoderType) {
    case OSTLINK_ENCODER_OSTRAND_7QZ:
    case OSTLINK_ENCODER_OSTRAND:
        m_nSampleIndex = 5;   // channels F and G of the word frames
        m_nProbeIndex = 6;
        return true;
    case OSTLINK_ENCODER_OSTRAND_PLUS:
        m_nSampleIndex = 23;   // the one-sample slots of channels F and G
        m_nProbeIndex = 24;
        return true;
    default:
        m_nSampleIndex = m_nProbeIndex = -1;
        return false;
    }
}

bool OstlinkSerialLink::Open(int com) {
    if (m_bInfoInitialized) {
        ResetComm(&m_Info);
        ClearComm(&m_Info);
        ResetCommInfo(&m_Info);
        m_bInfoInitialized = false;
    }
    m_nComNumber = com;
    if (!Init() || !SetupChannelIndexes()) {
        ResetComm(&m_Info);
        ClearComm(&m_Info);
        m_bOpen = false;
        return false;
    }
    ForgetSample();
    m_Info.encoderType = OSTLINK_ENCODER_OSTRAND_PLUS;
    m_Info.interfaceType = OSTLINK_INTERFACE_QUORVANE;
    m_Info.comNumber = com;
    m_Info.ringBufferSize = kRingSize;
    if (InitComm(&m_Info) != 0) {
        ShowCommError(m_Info.errorKind, m_Info.errorCode);
        ResetComm(&m_Info);
        ClearComm(&m_Info);
        m_bOpen = false;
        return false;
    }
    std::optional<int> value;
    bool probe = false;
    float battery = 0.0f;
    return Read(value, probe, battery) == 0;
}

bool OstlinkSerialLink::Close() {
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    if (ResetComm(&m_Info) != 0) {
        // The port is let go all the same. Closing fails when the encoder has gone
        // (the line hung up), which the device then tells the user in words of its
        // own; the library's text goes to the log.
        LogCommError("closing the port failed", m_Info);
        return false;
    }
    return true;
}

bool OstlinkSerialLink::Release() {
    const bool closed = Close();
    if (m_bInfoInitialized) {
        ResetCommInfo(&m_Info);
        m_bInfoInitialized = false;
    }
    return closed;
}

bool OstlinkSerialLink::IsEncoderPacket() const {
    // Another encoder's stream on the port decodes into packets too, now and then
    // one whose checksum happens to match; but none of them carries a sample of the
    // channel read, whose slot keeps the mark of a packet without one.
    if (m_Packet.status != COMM_PACKET_COMPLETE || m_Packet.checksumReceived != m_Packet.checksumComputed ||
        m_nSampleIndex < 0 || m_nProbeIndex < 0 || m_Packet.values[m_nSampleIndex] == kNoSample ||
        m_Packet.values[m_nProbeIndex] == kNoSample)
        return false;
    // A sample packet names the channels it carries; the others' slots read 0.
    return m_Info.encoderType != OSTLINK_ENCODER_OSTRAND_PLUS ||
           (m_Packet.channelStatus[kChannelF] != 0 && m_Packet.channelStatus[kChannelG] != 0);
}

void OstlinkSerialLink::ForgetSample() {
    // The record carries its slots from packet to packet: a sample of before must
    // not pass for one of the next packet.
    if (m_nSampleIndex >= 0 && m_nProbeIndex >= 0)
        m_Packet.values[m_nSampleIndex] = m_Packet.values[m_nProbeIndex] = kNoSample;
    m_Packet.channelStatus[kChannelF] = m_Packet.channelStatus[kChannelG] = 0;
}

float OstlinkSerialLink::ReadBatteryVolts() {
    if (!m_bOpen)
        return -1.0f;
    for (int i = 0; i < kBatteryTries; ++i) {
        const bool read = GetCommPacket(&m_Info, &m_Packet) == 0;
        const bool complete = read && IsEncoderPacket();
        const float volts = BatteryVolts(m_Packet.values[COMM_VALUE_BATTERY]);
        if (!read || m_Packet.status == COMM_PACKET_COMPLETE)
            ForgetSample();
        if (complete)
            return volts;
    }
    return -1.0f;
}

int OstlinkSerialLink::Read(std::optional<int>& value, bool& probe, float& battery) {
    value.reset();
    probe = false;
    // Every packet that has arrived is decoded. A spoiled packet (the port opened in
    // the middle of one, or a burst of noise) costs only its own bytes: the decoder
    // looks for the next packet in the same tick, or the reads would fall a packet
    // further behind with every tick. Each spoiled packet takes at least one byte of
    // the ring, so the ring's size bounds the calls. Only a read of the port that
    // fails ends the tick as failed.
    bool read = false;
    for (int call = 0; call < kRingSize; ++call) {
        if (GetCommPacket(&m_Info, &m_Packet) != 0) {
            ForgetSample();
            if (m_Info.errorKind == COMM_ERR_CORRUPT_PACKET || m_Info.errorKind == COMM_ERR_SYNC)
                continue;
            break;
        }
        read = true;
        if (m_Packet.status != COMM_PACKET_COMPLETE)
            break;   // the bytes ran out
        if (IsEncoderPacket()) {
            m_nEmptyReads = 0;
            value = m_Packet.values[m_nSampleIndex];
            battery = BatteryVolts(m_Packet.values[COMM_VALUE_BATTERY]);
            if (m_Packet.values[m_nProbeIndex] > kProbePressedAbove)
                probe = true;
        }
        ForgetSample();
    }
    if (!read) {
        if (++m_nFailedReads < kMaxFailedReads)
            return 0;
        m_nFailedReads = 0;
        return 1;
    }
    m_nFailedReads = 0;
    if (++m_nEmptyReads >= kMaxEmptyReads) {
        m_nEmptyReads = 0;
        if (++m_nReopenCount == 1) {
            // The line went quiet: open the port afresh once before giving up.
            Open(m_nComNumber);
            m_nReopenCount = 1;
            value.reset();
            return 0;
        }
        m_nReopenCount = 0;
        value.reset();
        return 3;
    }
    return 0;
}
