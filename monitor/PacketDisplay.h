// What the monitor's value rows show of one decoded packet, by encoder type.
//
// The Ostrand+ (type 3) sends ten samples each of channels A and B and one each
// of C-H, so its voltage row shows sample slots 0, 10 and 20-25; the word-frame
// encoders (types 1 and 2) send one sample per channel, slots 0-7. A voltage
// field shows its sample while the channel's status is non-zero. The current row
// takes the auxiliary values (slots 26, 27, ...) in order from the layout's first
// auxiliary channel on, each shown only while its channel's status is exactly 1:
// the Ostrand/7QZ carries auxiliary values for F, G and H alone. The interface
// tone follows channel F's sample whatever its status.
#pragma once

#include "serial_encoder/Ostlink.h"

#include <array>
#include <optional>
#include <string>

namespace ostwatch {

struct DisplayLayout {
    int firstChannel = 0;
    int lastChannel = 7;
    int sampleStep = 1;             // slots a channel outside the multi-sample ones takes
    int firstMultiChannel = -1;     // -1: none
    int lastMultiChannel = -1;
    int multiSampleStep = 0;
    int firstAuxChannel = 0;
    int lastAuxChannel = 7;
};

DisplayLayout LayoutForEncoder(int encoderType);

struct PacketTexts {
    std::array<std::string, 8> voltage;                  // fields 200-207
    std::array<std::optional<std::string>, 8> current;   // fields 210-217; none: left as it is
    std::string battery;                                 // field 220
    int tone = 0;                                        // for SetInterfaceSoundTone
};

PacketTexts DescribePacket(const CommPacketRecord& packet, const DisplayLayout& layout);

}  // namespace ostwatch
