/*
 * Builds one encoder packet's bytes from EncoderSettings: type 3 gets an Ostrand+ packet of pairs
 * that vary with the sequence number, and any other type gets a word frame of three-byte words
 * that ignores it.
 */
#include "tools/serial_simulator/EncoderStream.h"

namespace encsim {

namespace {

constexpr std::uint8_t kHeaderBit = 0x80;
constexpr std::uint8_t kOpeningBit = 0x40;

enum PacketType { kStart = 0, kText = 1, kSamples = 2, kAuxiliary = 3, kChecksum = 31 };

int Clamp13(int value) { return value < -4096 ? -4096 : value > 4095 ? 4095 : value; }

std::uint8_t Sum(const Bytes& bytes, std::size_t from) {
    unsigned sum = 0;
    for (std::size_t i = from; i < bytes.size(); ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

Bytes OstrandPlusPacket(const EncoderSettings& s, std::uint64_t sequence) {
    Bytes out;
    PutBytePair(out, kStart, true, 0);

    const std::string& text = s.text;
    // Index sequence % (size + 1) walks the text and then its NUL: with "Hi", packets 3, 4, 5 send
    // 'H', 'i', NUL, and an empty text sends NUL every time.
    PutBytePair(out, kText, true, static_cast<std::uint8_t>(text.c_str()[sequence % (text.size() + 1)]));

    PutBytePair(out, kSamples, true, s.channelFlags);
    for (int slot = 0; slot < 26; ++slot) {
        // Slots 0-9 map to A, slots 10-19 to B, and slots 20-25 to C-H (slot - 18), so a flagged A
        // or B repeats its one value ten times.
        const int channel = slot < 10 ? 0 : slot < 20 ? 1 : slot - 18;
        if (s.channelFlags & (1u << channel))
            PutValuePair(out, s.values[static_cast<std::size_t>(channel)]);
    }

    const int index = static_cast<int>(sequence % 10);
    PutBytePair(out, kAuxiliary, true, static_cast<std::uint8_t>(index));
    PutValuePair(out, index < 8 ? s.aux[static_cast<std::size_t>(index)] : index == 8 ? s.battery : s.serialNumber);

    // Sums every byte from the start header on, and the sum's bit 7 goes into the header: a sum of
    // 0x4D gives 0xFE, 0x4D.
    PutBytePair(out, kChecksum, true, Sum(out, 0));
    return out;
}

Bytes WordFrame(const EncoderSettings& s) {
    Bytes out;
    int word = 0;
    for (int v : s.values)
        PutWord(out, word++, v);
    // Type 2 sends 17 words (51 bytes); any other type reaching here sends 12 words (36 bytes),
    // with auxiliary F-H only.
    if (s.encoderType == kOstrand) {
        for (int v : s.aux)
            PutWord(out, word++, v);
    } else {
        for (std::size_t channel = 5; channel < 8; ++channel)
            PutWord(out, word++, s.aux[channel]);
    }
    PutWord(out, word, s.battery);
    return out;
}

}  // namespace

void PutBytePair(Bytes& out, int type, bool opening, std::uint8_t byte) {
    out.push_back(static_cast<std::uint8_t>(kHeaderBit | (opening ? kOpeningBit : 0) | ((type & 0x1F) << 1) |
                                            (byte >> 7)));
    out.push_back(static_cast<std::uint8_t>(byte & 0x7F));
}

void PutValuePair(Bytes& out, int value) {
    const int v = Clamp13(value);
    // A negative value becomes 4096 + v with the sign bit set: -1 gives twelve = 4095, header 0x80
    // | 0x20 | 0x1F = 0xBF, data 0x7F.
    const unsigned twelve = static_cast<unsigned>(v < 0 ? v + 4096 : v);
    const unsigned sign = v < 0 ? 1 : 0;
    out.push_back(static_cast<std::uint8_t>(kHeaderBit | (sign << 5) | ((twelve >> 7) & 0x1F)));
    out.push_back(static_cast<std::uint8_t>(twelve & 0x7F));
}

void PutWord(Bytes& out, int index, int value) {
    const int v = Clamp13(value);
    const unsigned twelve = static_cast<unsigned>(v < 0 ? v + 4096 : v);
    const unsigned sign = v < 0 ? 1 : 0;
    // For example, -3041 at word 8 gives twelve = 1055 and the bytes 0x11, 0x50, 0x9F.
    out.push_back(static_cast<std::uint8_t>(((index & 0x1F) << 1) | sign));
    out.push_back(static_cast<std::uint8_t>(0x40 | ((twelve >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (twelve & 0x3F)));
}

Bytes EncoderPacket(const EncoderSettings& settings, std::uint64_t sequence) {
    if (settings.encoderType == kOstrandPlus)
        return OstrandPlusPacket(settings, sequence);
    return WordFrame(settings);
}

}  // namespace encsim
