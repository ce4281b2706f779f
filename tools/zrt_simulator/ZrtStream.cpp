/*
 * Builds, packet by packet, the bytes each encoder protocol sends, with their send times and the
 * injected faults. CStream::Next numbers every packet and passes it to the protocol's builder:
 * Tolvane, Pelvorn3, Solvaris, or FrameBlock for Tessaron, Kestrane and Marbrey. It then adds
 * pauses to the packet's time and skips dropped packets. Every builder draws values through
 * Sample, which keeps one index per channel, so an index counts that channel's samples, not
 * packets. FrameBlock and Solvaris keep the current block between calls and rely on Next passing
 * consecutive numbers from 0.
 */
#include "tools/zrt_simulator/ZrtStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zrtsim {

namespace {

// Adds bytes from..to inclusive and keeps the low 8 bits; the i < size bound also stops a wrapped
// `to` (size() - 1 of an empty vector), which then gives 0.
std::uint8_t Sum8(const Bytes& bytes, std::size_t from, std::size_t to) {
    unsigned sum = 0;
    for (std::size_t i = from; i <= to && i < bytes.size(); ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

void Put16(Bytes& out, int value) {
    // Clamps to the 16-bit signed range and writes low byte first: -1 gives FF FF, 40000 is
    // written as 32767, FF 7F.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Packs the last two decimal digits: 59 gives 0x59, 2026 gives 0x26.
std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

// Frames per status block: 30 for Kestrane, 24 for Tessaron and Marbrey.
int BlockFrames(int protocol) { return protocol == kKestrane ? 30 : 24; }

// Whether packet (or block) n has a fault: listed, or the last of every `every`.
bool Hit(const std::set<std::uint64_t>& listed, std::uint64_t every, std::uint64_t n) {
    // With every = 24 the hits are 23, 47, 71 and so on; every = 0 leaves only the listed numbers.
    return listed.count(n) != 0 || (every != 0 && n % every == every - 1);
}

}  // namespace

void PutData(Bytes& out, int value) {
    // Clamps to 13 bits, then the mask keeps the two's complement bits: -1 gives 0x1FFF, written
    // BF 7F, and 4095 gives 9F 7F; v >> 7 is at most 0x3F, so bit 6 of the first byte stays clear.
    const unsigned v = static_cast<unsigned>(std::clamp(value, -4096, 4095)) & 0x1FFF;
    out.push_back(static_cast<std::uint8_t>(0x80 | (v >> 7)));
    out.push_back(static_cast<std::uint8_t>(v & 0x7F));
}

void PutControl(Bytes& out, std::uint8_t base, int value) {
    // No clamp, only the low 8 bits are kept, so 256 goes out as 0; 200 (0xC8) goes out as base |
    // 1, then 0x48.
    const unsigned v = static_cast<unsigned>(value) & 0xFF;
    out.push_back(static_cast<std::uint8_t>(base | (v >> 7)));
    out.push_back(static_cast<std::uint8_t>(v & 0x7F));
}

void PutControl12(Bytes& out, int value) {
    // The low 12 bits, five of them in the first byte: 4095 gives DF 7F.
    const unsigned v = static_cast<unsigned>(value) & 0xFFF;
    out.push_back(static_cast<std::uint8_t>(0xC0 | (v >> 7)));
    out.push_back(static_cast<std::uint8_t>(v & 0x7F));
}

int ChargedBatteryLevel(int protocol) {
    switch (protocol) {
    case kPelvorn3: return 4000;
    case kSolvarisPro:
    case kSolvarisFlex: return 7200;
    default: return 3430;
    }
}

double PacketRate(int protocol) {
    switch (protocol) {
    case kTolvane:
    case kPelvorn3:
        return 20.0;
    case kTessaron:
    case kMarbrey:
        return 256.0;
    case kKestrane:
        return 200.0;
    // Solvaris Pro and Flex take this default.
    default:
        return 2048.0;
    }
}

int LineBaud(int protocol) {
    switch (protocol) {
    case kTolvane:
    case kTessaron:
        return 19200;
    case kKestrane:
    case kMarbrey:
        return 38400;
    case kPelvorn3:
        return 9600;
    // Solvaris Pro and Flex take this default.
    default:
        return 512000;
    }
}

const char* ProtocolName(int protocol) {
    static const char* const kNames[] = {"unknown", "tolvane", "tessaron", "kestrane", "marbrey",
                                         "pelvorn3", "pro",     "flex"};
    // The table follows the Protocol numbers 1-7; anything else, 0 included, is "unknown", and
    // main finds a protocol by matching these names.
    return protocol >= 1 && protocol <= 7 ? kNames[protocol] : kNames[0];
}

int ChannelCount(const StreamSettings& settings) {
    switch (settings.protocol) {
    case kPelvorn3:
        return 2;
    case kSolvarisFlex:
        return 10;
    case kSolvarisPro:
        // A Pro with model 5 has eight channels, so its channels 8 and 9 report rate 0.
        return settings.model == 5 ? 8 : 10;
    default:
        return 8;
    }
}

double SampleRate(const StreamSettings& settings, int channel) {
    if (channel < 0 || channel >= ChannelCount(settings))
        return 0.0;
    // A and B are channels 0 and 1; the other rates follow from how often the builders carry a
    // channel, e.g. Tessaron 3 of 24 frames at 256 a second gives 32, Kestrane 3 of 30 at 200
    // gives 20, the Pro one of eight at 2048 gives 256.
    const bool ab = channel < 2;
    switch (settings.protocol) {
    case kTolvane:
        return ab ? 200.0 : 20.0;
    case kTessaron:
    case kMarbrey:
        return ab ? 256.0 : 32.0;       // three of each 24 frames carry C-H
    case kKestrane:
        return ab ? 200.0 : 20.0;       // three of each 30 frames
    case kPelvorn3:
        return 20.0;
    case kSolvarisPro:
        return ab ? 2048.0 : 256.0;     // the third sample goes round eight channels
    default:
        return 2048.0;
    }
}

void PlayContacts(StreamSettings& settings, const ContactScript& script) {
    const double readingRate = SampleRate(settings, kReadingChannel);
    const double buttonRate = SampleRate(settings, kButtonChannel);
    // The lambda copies the script, both rates and the values as they are now; changing
    // settings.values after this call does not reach the stream.
    settings.sample = [script, readingRate, buttonRate, values = settings.values](int channel, std::uint64_t index) {
        const double rate = channel == kReadingChannel ? readingRate : buttonRate;
        if ((channel != kReadingChannel && channel != kButtonChannel) || rate <= 0)
            return values[static_cast<std::size_t>(channel)];
        // The sample index becomes milliseconds at the channel's rate: on Tessaron, F's sample 64
        // at 32 a second is looked up at 2000 ms.
        const EncoderFrame frame = script.At(static_cast<std::int64_t>(static_cast<double>(index) * 1000.0 / rate));
        if (channel == kReadingChannel)
            return frame.raw;
        return frame.button ? kButtonDownRaw : 0;
    };
}

std::string MeasuringGap(const StreamSettings& settings) {
    const std::string name = ProtocolName(settings.protocol);
    // At most six channels means there is no channel 6 (G); among the shown protocols only
    // Pelvorn3, with two, gets here.
    if (ChannelCount(settings) <= kButtonChannel)
        return name + " has no channel F (the skin's reading) and no channel G (the probe's button): Tovric finds "
                      "the encoder but cannot measure with it";
    if (settings.protocol == kTolvane) {
        const bool f = (settings.tolvaneFlags >> kReadingChannel) & 1;
        const bool g = (settings.tolvaneFlags >> kButtonChannel) & 1;
        if (!f || !g)
            return name + " with these channel flags sends no channel " + (f ? "G (the probe's button)" :
                   g ? "F (the skin's reading)" : "F (the skin's reading) and no channel G (the probe's button)") +
                   ": Tovric cannot measure with it";
    }
    const double rate = SampleRate(settings, kReadingChannel);
    // Tessaron and Marbrey (32 a second) pass, and so does Tolvane with both flags set, although
    // its F comes at 20, because this test comes before the 20-a-second one.
    if (rate == 32.0 || settings.protocol == kTolvane)
        return {};
    // Kestrane is the protocol left at 20.
    if (rate == 20.0)
        return name + " sends channel F at 20 samples a second, which Tovric takes for the older serial encoder: "
                      "it then reads the port itself with the serial library, which does not read this stream";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", rate);
    return name + " sends channel F at " + text + " samples a second; Tovric measures only an encoder whose channel "
                  "F comes at 32 a second (or 20 from the older serial encoder), and the encoder server looks for "
                  "this one on ZR-USB modules, not on COM ports";
}

CStream::CStream(StreamSettings settings) : m_settings(std::move(settings)) {}

int CStream::Sample(int channel) {
    // Post-increment: the first sample of each channel has index 0, whatever packet carries it.
    const std::uint64_t index = m_sampleIndex[static_cast<std::size_t>(channel)]++;
    int value = m_settings.sample ? m_settings.sample(channel, index) : m_settings.values[static_cast<std::size_t>(channel)];
    // The clamp matches the field width: 14 bits unsigned for Pelvorn3, 16 bits signed for
    // Solvaris, 13 bits signed for the word protocols.
    switch (m_settings.protocol) {
    case kPelvorn3:
        return std::clamp(value, 0, 16383);
    case kSolvarisFlex:
    case kSolvarisPro:
        return std::clamp(value, -32768, 32767);
    default:
        return std::clamp(value, -4096, 4095);
    }
}

Packet CStream::Next() {
    for (;;) {
        // The number advances for packets dropped below too, so the builders, and a Solvaris
        // counter, move past them.
        const std::uint64_t n = m_number++;
        Packet packet;
        switch (m_settings.protocol) {
        case kTolvane:
            packet = Tolvane(n);
            break;
        case kPelvorn3:
            packet = Pelvorn3(n);
            break;
        case kSolvarisFlex:
        case kSolvarisPro:
            packet = Solvaris(n);
            break;
        default:
            packet = FrameBlock(n);
            break;
        }
        const Faults& faults = m_settings.faults;
        const auto pause = faults.pauses.find(n);
        // The pause is added before the time is computed, so it delays this packet and every later
        // one; a pause on a dropped packet still shifts the rest.
        if (pause != faults.pauses.end())
            m_pause += pause->second;
        if (Hit({}, faults.pauseEvery, n))
            m_pause += faults.pauseSeconds;
        packet.number = n;
        // Example: Tessaron packet 512, with 0.5 s of pauses so far, is sent at 512 / 256 + 0.5 =
        // 2.5 s.
        packet.time = static_cast<double>(n) / PacketRate(m_settings.protocol) + m_pause;
        if (!Hit(faults.dropped, faults.dropEvery, n))
            return packet;
    }
}

Packet CStream::Tolvane(std::uint64_t n) {
    Packet p;
    Bytes& b = p.bytes;
    const std::string& text = m_settings.text;
    // Cycles through the text and one zero: with "AB", packets 0, 1, 2, 3 carry 'A', 'B', 0, 'A';
    // with empty text every packet carries 0.
    const int character = text.empty() ? 0 : static_cast<std::uint8_t>((text + '\0')[n % (text.size() + 1)]);
    PutControl(b, 0xC0, 0);
    PutControl(b, 0xC2, character);
    PutControl(b, 0xC4, m_settings.tolvaneFlags);
    for (int channel = 0; channel < 8; ++channel) {
        if (!((m_settings.tolvaneFlags >> channel) & 1))
            continue;
        // A flagged A or B gets ten samples, a flagged C-H one.
        for (int i = 0; i < (channel < 2 ? 10 : 1); ++i) {
            const int value = Sample(channel);
            PutData(b, value);
            p.samples.emplace_back(channel, value);
        }
    }
    const int code = static_cast<int>(n % 10);
    PutControl(b, 0xC6, code);
    PutData(b, code == 8 ? m_settings.battery : code == 9 ? m_settings.serialNumber : 0);
    // The sum of every byte before the FE word; PutControl puts its bit 7 into the FE byte.
    std::uint8_t sum = Sum8(b, 0, b.size() - 1);
    if (Hit(m_settings.faults.badChecksum, m_settings.faults.badChecksumEvery, n))
        ++sum;
    PutControl(b, 0xFE, sum);
    return p;
}

// A whole status block is built at its first frame: its checksum covers samples
// of frames that follow.
void CStream::BuildBlock(std::uint64_t block) {
    const int protocol = m_settings.protocol;
    const int frames = BlockFrames(protocol);
    const bool marbrey = protocol == kMarbrey;
    // Every frame is drawn now, so a block's samples are taken frame by frame (A, B, then the
    // frame's channel) before any of its frames is sent.
    m_block.assign(static_cast<std::size_t>(frames), Packet{});
    Bytes all;
    int checksumFrame = protocol == kKestrane ? 28 : 22;
    for (int d = 0; d < frames; ++d) {
        Packet& f = m_block[static_cast<std::size_t>(d)];
        const int a = Sample(0), bValue = Sample(1);
        PutData(f.bytes, a);
        PutData(f.bytes, bValue);
        f.samples = {{0, a}, {1, bValue}};
        int channel = -1;
        if (protocol == kKestrane) {
            // Kestrane: frames 0-5, 10-15 and 20-25 carry C-H, three times each; 6-9 and 16-19
            // carry sensor bits as -4000 or 0; 26 the battery, 27 the serial, 28 the checksum, 29
            // the end marker.
            if (d < 26 && d % 10 <= 5) {
                channel = d % 10 + 2;
            } else if ((d >= 6 && d <= 9) || (d >= 16 && d <= 19)) {
                // d = 6 gives bit 0, d = 16 bit 4, d = 19 bit 7.
                const int bit = d < 10 ? d - 6 : d - 12;
                PutData(f.bytes, ((m_settings.sensors >> bit) & 1) ? -4000 : 0);
            } else if (d == 26) {
                PutData(f.bytes, m_settings.battery);
            } else if (d == 27) {
                PutControl12(f.bytes, m_settings.serialNumber);
            } else if (d == 29) {
                f.bytes.push_back(0xFF);
                f.bytes.push_back(0x00);
            }
        } else {
            // Frames 0-5, 8-13 and 16-21 carry C-H; frames 22 and 23, row positions 6 and 7, carry
            // the checksum and the end marker.
            const int inRow = d % 8;
            if (d < 22 && inRow <= 5) {
                channel = inRow + 2;
            } else if (d == 6) {
                PutData(f.bytes, m_settings.battery);
            } else if (d == 7) {
                PutControl(f.bytes, 0xC0, static_cast<int>(m_settings.sensors & 0xFF));
            } else if (d == 14) {
                PutControl(f.bytes, 0xC2, 0);
            } else if (d == 15) {
                PutControl12(f.bytes, m_settings.serialNumber);
            } else if (d == 23) {
                f.bytes.push_back(0xFF);
                f.bytes.push_back(0x00);
            }
        }
        if (channel >= 0) {
            const int value = Sample(channel);
            PutData(f.bytes, value);
            f.samples.emplace_back(channel, value);
        }
        if (d == checksumFrame) {
            // Sum of every byte of the block before the checksum word.
            std::uint8_t sum = static_cast<std::uint8_t>(Sum8(all, 0, all.size() - 1) + Sum8(f.bytes, 0, 3));
            if (Hit(m_settings.faults.badChecksum, m_settings.faults.badChecksumEvery, block))
                ++sum;
            PutControl(f.bytes, 0xC0, sum);
        }
        if (marbrey) {
            f.bytes.push_back(0x80);
            f.bytes.push_back(0x00);
        }
        all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    }
}

Packet CStream::FrameBlock(std::uint64_t n) {
    const auto frames = static_cast<std::uint64_t>(BlockFrames(m_settings.protocol));
    // m_block.empty() covers the first call; after that a block is built only at its first frame,
    // so numbers must arrive in order.
    if (n % frames == 0 || m_block.empty())
        BuildBlock(n / frames);
    // Returned by value; Next then sets this copy's number and time.
    return m_block[static_cast<std::size_t>(n % frames)];
}

Packet CStream::Pelvorn3(std::uint64_t n) {
    Packet p;
    Bytes& b = p.bytes;
    const int position = static_cast<int>(n % 16);
    // Serial bits go most significant first: position 0 sends bit 15 with the start bit, position
    // 15 sends bit 0, so one number takes 16 frames.
    const bool start = position == 0 && !m_settings.faults.noStartBit;
    const int bit = (m_settings.serialNumber >> (15 - position)) & 1;
    const int modelBits = m_settings.model == 1 ? 1 : 0;
    // Model 1 sets bit 0; any other model leaves bits 0-1 clear.
    b.push_back(static_cast<std::uint8_t>(0x84 | (start ? 0x10 : 0) | (bit << 3) | modelBits));
    const int a = Sample(0), bValue = Sample(1);
    p.samples = {{0, a}, {1, bValue}};
    for (int value : {a, bValue}) {
        // Sample clamps to 0-16383, so value >> 7 fits in seven bits and bit 7 of both bytes stays
        // clear.
        b.push_back(static_cast<std::uint8_t>(value >> 7));
        b.push_back(static_cast<std::uint8_t>(value & 0x7F));
    }
    const int battery = std::clamp(m_settings.battery, 0, 8191);
    b.push_back(static_cast<std::uint8_t>(battery >> 7));
    b.push_back(static_cast<std::uint8_t>(battery & 0x7F));
    b.push_back(0);
    b.push_back(0);
    if (Hit(m_settings.faults.badChecksum, m_settings.faults.badChecksumEvery, n))
        b[1] |= 0x80;
    return p;
}

void CStream::BuildStatus(std::uint32_t counter, std::uint64_t n) {
    auto& s = m_status;
    s.fill(0);
    // Offsets: 2-3 the counter's high 16 bits (the low 16 are in every frame), 8-15 the serial
    // text (shorter text leaves zeros), 16-17 and 20-23 the revisions low byte first, 26-35 one
    // byte per sensor bit, 36-45 the sensor types, 49-50 the battery, 52-58 the clock.
    s[0] = 1;
    s[2] = static_cast<std::uint8_t>(counter >> 16);
    s[3] = static_cast<std::uint8_t>(counter >> 24);
    s[4] = 0x80;
    for (std::size_t i = 0; i < 8 && i < m_settings.serialText.size(); ++i)
        s[8 + i] = static_cast<std::uint8_t>(m_settings.serialText[i]);
    s[16] = static_cast<std::uint8_t>(m_settings.hardwareRevision);
    s[17] = static_cast<std::uint8_t>(m_settings.hardwareRevision >> 8);
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(20 + i)] = static_cast<std::uint8_t>(m_settings.firmwareRevision >> (8 * i));
    for (int k = 0; k < 10; ++k) {
        s[static_cast<std::size_t>(26 + k)] = (m_settings.sensors >> k) & 1;
        s[static_cast<std::size_t>(36 + k)] = static_cast<std::uint8_t>(m_settings.sensorTypes[static_cast<std::size_t>(k)]);
    }
    s[49] = static_cast<std::uint8_t>(m_settings.battery);
    s[50] = static_cast<std::uint8_t>(m_settings.battery >> 8);
    s[51] = static_cast<std::uint8_t>(m_settings.protocol == kSolvarisPro && m_settings.model == 5 ? 5 : 6);
    // The clock at this frame: seconds, minutes, hours, day, month, year in the
    // century, century.
    const auto& c = m_settings.clock;
    // n / 2048 is whole seconds at 2048 frames a second: the default 03:04:05 at n = 122880 gives
    // 11105 s, written as 0x05, 0x05, 0x03.
    long seconds = c[3] * 3600L + c[4] * 60L + c[5] + static_cast<long>(static_cast<double>(n) / 2048.0);
    const int day = c[2] + static_cast<int>(seconds / 86400);   // no month roll-over: runs are short
    seconds %= 86400;
    const int clock[7] = {static_cast<int>(seconds % 60), static_cast<int>(seconds / 60 % 60),
                          static_cast<int>(seconds / 3600), day, c[1], c[0] % 100, c[0] / 100};
    for (int i = 0; i < 7; ++i)
        s[static_cast<std::size_t>(52 + i)] = Bcd(clock[i]);
}

Packet CStream::Solvaris(std::uint64_t n) {
    Packet p;
    Bytes& b = p.bytes;
    // The 32-bit counter wraps, and frames that Next drops still advance it.
    const std::uint32_t counter = m_settings.firstCounter + static_cast<std::uint32_t>(n);
    // n == 0 builds a block even when firstCounter is not a multiple of 128; that block serves
    // until the counter reaches the next multiple.
    if (counter % 128 == 0 || n == 0)
        BuildStatus(counter, n);
    b.push_back(0x00);
    b.push_back(static_cast<std::uint8_t>(counter));
    b.push_back(static_cast<std::uint8_t>(counter >> 8));
    b.push_back(m_status[counter % 128]);
    if (m_settings.protocol == kSolvarisFlex) {
        for (int channel = 0; channel < 10; ++channel) {
            const int value = Sample(channel);
            Put16(b, value);
            p.samples.emplace_back(channel, value);
        }
    } else {
        // counter & 7 cycles through 0-7, giving channels 2-9; on an eight-channel Pro, 8 and 9
        // are not sampled and send 0, with no sample recorded.
        const int third = static_cast<int>(counter & 7) + 2;
        const bool used = third < ChannelCount(m_settings);
        const int values[3] = {Sample(0), Sample(1), used ? Sample(third) : 0};
        for (int i = 0; i < 3; ++i)
            Put16(b, values[i]);
        p.samples = {{0, values[0]}, {1, values[1]}};
        if (used)
            p.samples.emplace_back(third, values[2]);
    }
    // The sum starts at byte 1, so it leaves out the receiver status byte.
    std::uint8_t sum = Sum8(b, 1, b.size() - 1);
    if (Hit(m_settings.faults.badChecksum, m_settings.faults.badChecksumEvery, n))
        ++sum;
    b.push_back(sum);
    return p;
}

std::vector<Packet> Generate(const StreamSettings& settings, double seconds) {
    CStream stream(settings);
    std::vector<Packet> packets;
    for (;;) {
        Packet packet = stream.Next();
        // With non-negative pauses times never go back, so the first packet at or past `seconds`
        // ends the list; seconds <= 0 gives an empty list.
        if (packet.time >= seconds)
            break;
        packets.push_back(std::move(packet));
    }
    return packets;
}

Bytes Join(const std::vector<Packet>& packets) {
    Bytes out;
    for (const auto& p : packets)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

}  // namespace zrtsim
