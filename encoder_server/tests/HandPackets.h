// Packets of every decoder class built by hand, one byte at a time, from the wire
// layouts: the decoder tests feed them and the simulator's tests compare its
// output with them, so neither checks itself against its own reading.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hand {

using Bytes = std::vector<std::uint8_t>;
using Values = std::array<int, 10>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Data word: 10 and bits 7-12 of the 13-bit value, then bits 0-6.
inline Bytes Data(int v) {
    const int u = v & 0x1FFF;
    return {static_cast<std::uint8_t>(0x80 | (u >> 7)), static_cast<std::uint8_t>(u & 0x7F)};
}
// Control word with an 8-bit value: its bit 7 goes into the first byte's bit 0.
inline Bytes Ctl(std::uint8_t base, int v) {
    return {static_cast<std::uint8_t>(base | ((v >> 7) & 1)), static_cast<std::uint8_t>(v & 0x7F)};
}
// Control word 0xC0-0xDF with a 12-bit value.
inline Bytes Ctl12(int v) { return {static_cast<std::uint8_t>(0xC0 | ((v >> 7) & 0x1F)), static_cast<std::uint8_t>(v & 0x7F)}; }

inline int Sum(const Bytes& b, std::size_t from, std::size_t to) {
    int s = 0;
    for (std::size_t i = from; i <= to; ++i)
        s += b[i];
    return s & 0xFF;
}

// Tessaron (6-byte frames) or Marbrey (8-byte frames) status block of 24 frames.
inline Bytes TessaronBlock(const Values& v, int battery, int sensors, int serial, bool marbrey = false) {
    const std::size_t fl = marbrey ? 8 : 6;
    Bytes block;
    for (int d = 0; d < 24; ++d) {
        Bytes frame = Data(v[0]) + Data(v[1]);
        if (d == 6)
            frame = frame + Data(battery);
        else if (d == 7)
            frame = frame + Ctl(0xC0, sensors);
        else if (d == 14)
            frame = frame + Ctl(0xC2, 0);
        else if (d == 15)
            frame = frame + Ctl12(serial);
        else if (d == 22)
            frame = frame + Ctl(0xC0, Sum(block + frame, 0, 22 * fl + 3));
        else if (d == 23)
            frame = frame + Bytes{0xFF, 0x00};
        else
            frame = frame + Data(v[static_cast<std::size_t>(d % 8 + 2)]);
        if (marbrey)
            frame = frame + Bytes{0x80, 0x00};
        block = block + frame;
    }
    return block;
}

// Kestrane status block of 30 frames of 6 bytes; sensor words -4000 (connected) or 0.
inline Bytes KestraneBlock(const Values& v, int battery, int sensors, int serial) {
    Bytes block;
    for (int d = 0; d < 30; ++d) {
        Bytes frame = Data(v[0]) + Data(v[1]);
        if ((d >= 6 && d <= 9) || (d >= 16 && d <= 19))
            frame = frame + Data(((sensors >> (d < 10 ? d - 6 : d - 12)) & 1) ? -4000 : 0);
        else if (d == 26)
            frame = frame + Data(battery);
        else if (d == 27)
            frame = frame + Ctl12(serial);
        else if (d == 28)
            frame = frame + Ctl(0xC0, Sum(block + frame, 0, 171));
        else if (d == 29)
            frame = frame + Bytes{0xFF, 0x00};
        else
            frame = frame + Data(v[static_cast<std::size_t>(d % 10 + 2)]);
        block = block + frame;
    }
    return block;
}

// Tolvane packet: C0, C2 (character), C4 (flags), the samples, C6 (code), value, FE (sum).
inline Bytes Tolvane(int flags, const Values& v, int character, int code, int value) {
    Bytes p = Ctl(0xC0, 0) + Ctl(0xC2, character) + Ctl(0xC4, flags);
    for (int ch = 0; ch < 8; ++ch)
        if ((flags >> ch) & 1)
            for (int i = 0; i < (ch < 2 ? 10 : 1); ++i)
                p = p + Data(v[static_cast<std::size_t>(ch)]);
    p = p + Ctl(0xC6, code) + Data(value);
    return p + Ctl(0xFE, Sum(p, 0, p.size() - 1));
}

// Pelvorn3 frame: header, A and B as 14-bit values, battery, two zero bytes.
inline Bytes Pelvorn3(int header, int a, int b, int battery) {
    return {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(a >> 7), static_cast<std::uint8_t>(a & 0x7F),
            static_cast<std::uint8_t>(b >> 7), static_cast<std::uint8_t>(b & 0x7F),
            static_cast<std::uint8_t>(battery >> 7), static_cast<std::uint8_t>(battery & 0x7F), 0, 0};
}

inline Bytes Le16(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}; }

// Solvaris Flex frame (ten samples) or Pro frame (three), sum of bytes 1 to the end.
inline Bytes Solvaris(int sequence, int statusByte, const std::vector<int>& samples) {
    Bytes f = Bytes{0x00} + Le16(sequence) + Bytes{static_cast<std::uint8_t>(statusByte)};
    for (int s : samples)
        f = f + Le16(s);
    return f + Bytes{static_cast<std::uint8_t>(Sum(f, 1, f.size() - 1))};
}

// A Solvaris status block: its fixed words and the values the protocols read.
struct Status {
    int high = 0;
    std::string serial = "SIM00001";
    int hardware = 3;
    unsigned firmware = 0x01030000;
    unsigned sensors = 0x3FF;
    int sensorType = 0;
    int battery = 0;
    int model = 6;
    std::array<int, 7> clock = {0x05, 0x04, 0x03, 0x02, 0x01, 0x26, 0x20};
};

inline Bytes SolvarisStatus(const Status& s) {
    Bytes b(128, 0);
    b[0] = 1;
    b[2] = static_cast<std::uint8_t>(s.high);
    b[3] = static_cast<std::uint8_t>(s.high >> 8);
    b[4] = 0x80;
    for (std::size_t i = 0; i < 8 && i < s.serial.size(); ++i)
        b[8 + i] = static_cast<std::uint8_t>(s.serial[i]);
    b[16] = static_cast<std::uint8_t>(s.hardware);
    b[17] = static_cast<std::uint8_t>(s.hardware >> 8);
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(20 + i)] = static_cast<std::uint8_t>(s.firmware >> (8 * i));
    for (int k = 0; k < 10; ++k) {
        b[static_cast<std::size_t>(26 + k)] = (s.sensors >> k) & 1;
        b[static_cast<std::size_t>(36 + k)] = static_cast<std::uint8_t>(s.sensorType);
    }
    b[49] = static_cast<std::uint8_t>(s.battery);
    b[50] = static_cast<std::uint8_t>(s.battery >> 8);
    b[51] = static_cast<std::uint8_t>(s.model);
    for (int i = 0; i < 7; ++i)
        b[static_cast<std::size_t>(52 + i)] = static_cast<std::uint8_t>(s.clock[static_cast<std::size_t>(i)]);
    return b;
}

}  // namespace hand
