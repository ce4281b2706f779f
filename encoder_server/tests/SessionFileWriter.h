// A writer of single session files for the tests, built from the file layout alone
// (nothing in the server writes these files): a 38-byte header, the tuple block and
// the recorded data, with the records of every tick laid out by the descriptors'
// counters. Tests change the tuples or the finished bytes to make damaged files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ssftest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline Bytes Value16(unsigned v) { Bytes b; Put16(b, v); return b; }
inline Bytes Value32(std::uint32_t v) { Bytes b; Put32(b, v); return b; }

struct SsfDescriptor {
    std::uint16_t type = 1;
    std::uint16_t size = 2;
    std::uint16_t divider = 1;
    std::uint16_t phase = 0;
    std::int16_t input = -1;        // data descriptors (types 1, 2, 3, 8) only
    std::uint16_t sensorType = 3;   // data descriptors only
};

struct SsfTuple {
    std::uint16_t id;
    Bytes value;
    int length = -1;   // the length field; -1: 4 + the value's size
};

// The record of descriptor `d` (index i) at tick t: samples carry t * 10 + i, so a
// test can tell every delivered value's tick and descriptor apart.
inline Bytes DefaultRecord(const SsfDescriptor& d, std::size_t i, std::int32_t t) {
    Bytes r(d.size, 0);
    const std::int32_t v = t * 10 + static_cast<std::int32_t>(i);
    switch (d.type) {
    case 8: {   // 14-bit signed, 7 bits a byte, first byte most significant
        const unsigned u = static_cast<unsigned>(-v) & 0x3FFF;   // negative, to test the sign
        if (r.size() >= 2) {
            r[0] = static_cast<std::uint8_t>(u >> 7);
            r[1] = static_cast<std::uint8_t>(u & 0x7F);
        }
        break;
    }
    case 1: case 6: case 7:
        for (std::size_t k = 0; k < r.size() && k < 2; ++k)
            r[k] = static_cast<std::uint8_t>(v >> (8 * k));
        break;
    default:
        for (auto& b : r)
            b = static_cast<std::uint8_t>(v);
    }
    return r;
}

struct SessionFileWriter {
    std::string serial = "SV012345";
    std::uint16_t model = 6;
    std::uint16_t protocol = 8;
    std::int32_t tickRate = 100;
    std::int32_t ticks = 20;
    std::uint16_t sensorCount = 4;
    std::uint16_t sensorStatus = 0x0003;
    std::uint16_t battery = 3100;
    std::int32_t firmware = 0x01020003;
    std::int32_t hardware = 0x00050000;
    std::uint8_t dateTime[8] = {234, 0, 12, 31, 23, 59, 58, 0};
    std::vector<SsfDescriptor> descriptors = {
        {1, 2, 1, 0, 0, 3},   // channel A every tick
        {8, 2, 2, 1, 1, 5},   // channel B, 14-bit, every other tick
        {6, 2, 5, 0},         // sensor status
        {7, 2, 5, 2},         // battery
        {9, 1, 3, 0},         // event byte
        {4, 1, 1, 0},         // receiver status
    };
    bool separateDescriptorTuples = false;   // 0x1019-0x101C instead of 0x1018
    std::uint32_t blocksBefore = 0;           // S
    std::function<Bytes(const SsfDescriptor&, std::size_t, std::int32_t)> record = DefaultRecord;

    // Filled by Tuples() and Build().
    std::size_t dataStart = 0;
    std::vector<std::size_t> tickOffsets;   // file offset of each tick's first record, and the end

    std::vector<SsfTuple> Tuples() const {
        std::vector<SsfTuple> t;
        Bytes text(serial.begin(), serial.end());
        t.push_back({0x100A, text});
        t.push_back({0x1002, Value32(static_cast<std::uint32_t>(firmware))});
        t.push_back({0x1003, Value32(static_cast<std::uint32_t>(hardware))});
        t.push_back({0x1004, Bytes(dateTime, dateTime + 8)});
        t.push_back({0x1007, Value16(protocol)});
        t.push_back({0x1008, Value16(sensorStatus)});
        t.push_back({0x100B, Value16(model)});
        t.push_back({0x100C, Value32(4711)});
        t.push_back({0x100D, Value16(sensorCount)});
        t.push_back({0x100E, Value16(static_cast<unsigned>(descriptors.size()))});
        t.push_back({0x1010, Value32(static_cast<std::uint32_t>(tickRate))});
        t.push_back({0x1011, Value32(0)});   // set by Build
        t.push_back({0x101D, Value32(static_cast<std::uint32_t>(ticks))});
        t.push_back({0x101E, Value16(battery)});
        for (std::size_t i = 0; i < descriptors.size(); ++i)
            t.push_back({0x1013, Value16(static_cast<unsigned>(i))});
        for (const auto& d : descriptors) {
            if (separateDescriptorTuples) {
                t.push_back({0x1019, Value16(d.type)});
                t.push_back({0x101A, Value16(d.size)});
                t.push_back({0x101B, Value16(d.divider)});
                t.push_back({0x101C, Value16(d.phase)});
            } else {
                Bytes v;
                Put16(v, d.type);
                Put16(v, d.size);
                Put16(v, d.divider);
                Put16(v, d.phase);
                t.push_back({0x1018, v});
            }
        }
        for (const auto& d : descriptors) {
            if (d.type == 1 || d.type == 2 || d.type == 3 || d.type == 8) {
                t.push_back({0x1012, Value16(static_cast<std::uint16_t>(d.input))});
                t.push_back({0x1016, Value16(d.sensorType)});
            }
        }
        for (std::uint16_t input = 0; input < sensorCount; ++input) {
            t.push_back({0x1034, Value32(65536u * 2)});       // scale 0.5
            t.push_back({0x1035, Value16(10 + input)});
            t.push_back({0x103D, Value16(100)});
        }
        return t;
    }

    Bytes Data() {
        Bytes data;
        tickOffsets.clear();
        std::vector<unsigned> counters;
        for (const auto& d : descriptors)
            counters.push_back(d.divider != 0 ? d.phase % d.divider : 0);
        for (std::int32_t tick = 0; tick < ticks; ++tick) {
            tickOffsets.push_back(dataStart + data.size());
            for (std::size_t i = 0; i < descriptors.size(); ++i) {
                if (descriptors[i].divider == 0 || ++counters[i] < descriptors[i].divider)
                    continue;
                counters[i] = 0;
                const Bytes r = record(descriptors[i], i, tick);
                data.insert(data.end(), r.begin(), r.end());
            }
        }
        tickOffsets.push_back(dataStart + data.size());
        return data;
    }

    // The whole file from a tuple list (Tuples(), perhaps changed by the test).
    Bytes Build(std::vector<SsfTuple> tuples) {
        Bytes block;
        std::size_t blockSize = 0;
        for (const auto& t : tuples)
            blockSize += 4 + t.value.size();
        dataStart = 512 * blocksBefore + 38 + blockSize;
        for (auto& t : tuples)
            if (t.id == 0x1011 && t.value.size() == 4)
                t.value = Value32(static_cast<std::uint32_t>(38 + blockSize));
        for (const auto& t : tuples) {
            Put16(block, t.id);
            Put16(block, t.length >= 0 ? static_cast<unsigned>(t.length) : static_cast<unsigned>(4 + t.value.size()));
            block.insert(block.end(), t.value.begin(), t.value.end());
        }
        const Bytes data = Data();
        const std::size_t total = dataStart + data.size();
        Bytes header(38, 0);
        std::memcpy(header.data(), "ZRTSSH", 6);
        header.at(15) = 2;
        Set32(header, 20, blocksBefore);
        Set32(header, 24, static_cast<std::uint32_t>((total + 511) / 512));
        Set32(header, 28, static_cast<std::uint32_t>(tuples.size()));
        Set32(header, 32, static_cast<std::uint32_t>(block.size()));
        Bytes file(total, 0);
        std::copy(header.begin(), header.end(), file.begin());
        std::copy(block.begin(), block.end(), file.begin() + 38);
        std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(dataStart));
        return file;
    }
    Bytes Build() { return Build(Tuples()); }
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ssftest
