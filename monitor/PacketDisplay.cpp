/*
 * Turns one decoded packet into the monitor's field texts. LayoutForEncoder gives, for an encoder
 * type, the sample slot each channel reads and the channel where the auxiliary currents begin.
 * DescribePacket walks the eight channels with that layout to fill the voltage, current and
 * battery texts and the interface tone.
 */
#include "monitor/PacketDisplay.h"

#include <cstdlib>

namespace ostwatch {

namespace {

constexpr int kChannelF = 5;

}  // namespace

DisplayLayout LayoutForEncoder(int encoderType) {
    DisplayLayout layout;
    if (encoderType == OSTLINK_ENCODER_OSTRAND_PLUS) {
        layout.firstMultiChannel = 0;
        layout.lastMultiChannel = 1;
        layout.multiSampleStep = 10;
        layout.firstAuxChannel = 0;
    } else {
        // The 7QZ's auxiliary values begin at channel F, so A-E get no current text at all, not
        // even an empty one.
        layout.firstAuxChannel = encoderType == OSTLINK_ENCODER_OSTRAND_7QZ ? 5 : 0;
    }
    return layout;
}

PacketTexts DescribePacket(const CommPacketRecord& packet, const DisplayLayout& layout) {
    PacketTexts texts;
    int slot = 0;
    for (int channel = layout.firstChannel; channel <= layout.lastChannel && channel < 8; ++channel) {
        if (channel < 0 || slot >= COMM_VALUE_AUX_FIRST)
            break;
        const int value = packet.values[slot];
        if (packet.channelStatus[channel] != 0)
            texts.voltage[static_cast<std::size_t>(channel)] = std::to_string(value);
        if (channel == kChannelF)
            texts.tone = std::abs(2 * value + 8000);
        const bool multi = channel >= layout.firstMultiChannel && channel <= layout.lastMultiChannel;
        // Ostrand+ example: A takes slot 0 and steps 10, B takes slot 10 and steps 10, so C-H read
        // slots 20-25.
        slot += multi ? layout.multiSampleStep : layout.sampleStep;
    }
    int aux = COMM_VALUE_AUX_FIRST;
    for (int channel = layout.firstAuxChannel; channel <= layout.lastAuxChannel && channel < 8; ++channel, ++aux) {
        if (channel < 0 || aux >= COMM_VALUE_BATTERY)
            break;
        const auto c = static_cast<std::size_t>(channel);
        texts.current[c] = packet.channelStatus[channel] == 1 ? std::to_string(packet.values[aux]) : std::string();
    }
    texts.battery = std::to_string(packet.values[COMM_VALUE_BATTERY]);
    return texts;
}

}  // namespace ostwatch
