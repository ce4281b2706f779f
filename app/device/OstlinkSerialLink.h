// OstlinkSerialLink: the older serial encoder read through the serial library
// (libOstlink) on the COM port the encoder server named. One Read per measurement
// tick decodes every packet that has arrived and keeps the newest sample of
// channel F, whether any packet showed the probe button (channel G above 4000)
// pressed, and the battery.
//
// Contract:
//  - A spoiled packet (the port joined the stream midway, noise) costs its own
//    bytes only: the packets after it are decoded in the same Read.
//  - Read tolerates 31 failed reads of the port in a row (no value, result 0) and
//    reports the 32nd (result 1); after 30 ticks without a complete packet it reopens the port
//    once, and after 30 more it reports (result 3).
//  - A packet counts only when its checksum matches and it carried samples of
//    channels F and G: any other (another encoder's stream read as packets)
//    brings no value, probe or battery, and counts as no packet.
//  - A tick without a complete packet has no value: Read leaves `value` empty (a
//    real sample is never taken for "nothing"), and the battery keeps the last
//    value a packet brought.
//  - A port that cannot be opened is reported with the serial library's box
//    (ShowCommError). One that fails to close (the encoder went away and the line
//    hung up) is closed all the same; the library's text goes to the log (category
//    "tovric.serial"), as the device tells the user what happened in its own words.
#pragma once

#include "serial_encoder/Ostlink.h"

#include <optional>

class OstlinkSerialLink {
public:
    static constexpr int kMaxFailedReads = 32;
    static constexpr int kMaxEmptyReads = 30;

    OstlinkSerialLink() = default;
    ~OstlinkSerialLink() { Release(); }
    OstlinkSerialLink(const OstlinkSerialLink&) = delete;
    OstlinkSerialLink& operator=(const OstlinkSerialLink&) = delete;

    bool Init();
    bool SetupChannelIndexes();
    bool Open(int com);
    bool Close();
    bool Release();
    // Volts of the battery of the next complete packet (up to 32 tries); -1 when
    // the port is closed or no packet completed.
    float ReadBatteryVolts();
    // 0 fine (value empty when no packet completed), 1 the reads keep failing,
    // 3 no packet even after a reopen.
    int Read(std::optional<int>& value, bool& probe, float& battery);

    bool IsOpen() const { return m_bOpen; }
    int GetComNumber() const { return m_nComNumber; }
    int GetFailedReads() const { return m_nFailedReads; }

    // The battery slot's counts as volts: hundredths, truncated.
    static float BatteryVolts(int counts) { return static_cast<float>(counts * 100 / 460) * 0.01f; }

private:
    // The packet record holds a complete packet of the encoder: its checksum
    // matches and it carried samples of the channels read.
    bool IsEncoderPacket() const;
    // Marks the slots of the channels read as filled by no packet.
    void ForgetSample();

    CommChannelInfo m_Info{};
    CommPacketRecord m_Packet{};
    int m_nSampleIndex = -1;
    int m_nProbeIndex = -1;
    int m_nReopenCount = 0;
    int m_nFailedReads = 0;
    int m_nEmptyReads = 0;
    int m_nComNumber = -1;
    bool m_bOpen = false;
    bool m_bInfoInitialized = false;
};
