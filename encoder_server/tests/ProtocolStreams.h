// What the protocol tests share: a sink that records what a protocol delivers,
// a protocol made ready to parse, the simulator's stream settings with samples
// that change from one to the next, and the samples a stream was generated with.
#pragma once

#include "encoder_server/protocol/ZRTProtocol3.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

namespace zrttest {

// Records what a protocol delivers, channel by channel.
struct Sink : CZRTPacketCallbacks {
    std::array<std::vector<float>, 10> samples;
    std::vector<std::tuple<LONG, LONG, LONG>> calls;   // kind, index, count
    std::vector<LONG> gaps;
    int statusCompletes = 0;
    int errors = 0;
    int recordAfterStatus = 0;   // samples count only once this many statuses completed

    void OnStatusComplete() override { ++statusCompletes; }
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        calls.emplace_back(kind, index, count);
        if (statusCompletes < recordAfterStatus)
            return;
        auto put = [&](LONG channel, float value) { samples[static_cast<std::size_t>(channel)].push_back(value); };
        switch (kind) {
        case 0:
            for (LONG i = 0; i < count; ++i)
                put(index, values[i]);
            break;
        case 2:
            put(0, values[0]);
            put(1, values[1]);
            break;
        case 3:
            put(0, values[0]);
            put(1, values[1]);
            put(index, values[2]);
            break;
        case 4:
            for (LONG k = 0; k < 10; ++k)
                put(k, values[k]);
            break;
        default:
            ADD_FAILURE() << "sample kind " << kind;
        }
    }
    void OnPacketsMissing(LONG count) override {
        if (statusCompletes >= recordAfterStatus)
            gaps.push_back(count);
    }
    void OnReset() override {}
    void OnPacket(CZRTPacket3*) override {}
    void OnPacketError(CZRTPacket3*) override { ++errors; }
};

// A protocol of the simulator's kind, ready to parse.
inline std::unique_ptr<CZRTProtocol3> Make(int protocol) {
    std::unique_ptr<CZRTProtocol3> p;
    switch (protocol) {
    case zrtsim::kTolvane: p = std::make_unique<CZRTProtocol3Tolvane>(); break;
    case zrtsim::kTessaron: p = std::make_unique<CZRTProtocol3Tessaron>(); break;
    case zrtsim::kKestrane: p = std::make_unique<CZRTProtocol3Kestrane>(); break;
    case zrtsim::kMarbrey: p = std::make_unique<CZRTProtocol3Marbrey>(); break;
    case zrtsim::kPelvorn3: p = std::make_unique<CZRTProtocol3Pelvorn3>(); break;
    case zrtsim::kSolvarisPro: p = std::make_unique<CZRTProtocol3SolvarisPro>(); break;
    default: p = std::make_unique<CZRTProtocol3SolvarisFlex>(); break;
    }
    p->Initialise();
    p->ResetCounters();
    return p;
}

// Samples that differ from one to the next over the protocol's whole range.
inline int Varied(int protocol, int channel, std::uint64_t index) {
    const std::uint32_t h = static_cast<std::uint32_t>(index * 2654435761u + static_cast<std::uint32_t>(channel) * 40503u) >> 7;
    switch (protocol) {
    case zrtsim::kPelvorn3: return static_cast<int>(h % 16384);
    case zrtsim::kSolvarisFlex:
    case zrtsim::kSolvarisPro: return static_cast<int>(h % 65536) - 32768;
    default: return static_cast<int>(h % 8192) - 4096;
    }
}

inline zrtsim::StreamSettings Settings(int protocol) {
    zrtsim::StreamSettings s;
    s.protocol = protocol;
    s.sample = [protocol](int channel, std::uint64_t index) { return Varied(protocol, channel, index); };
    s.battery = 1234;
    s.serialNumber = protocol == zrtsim::kPelvorn3 ? 40961 : 3021;
    s.sensors = 0x2A5;
    s.text = "HELLO";
    s.tolvaneFlags = 0xFF;
    s.model = protocol == zrtsim::kPelvorn3 ? 1 : 0;
    for (int k = 0; k < 10; ++k)
        s.sensorTypes[static_cast<std::size_t>(k)] = 3 + k;
    return s;
}

inline std::array<std::vector<float>, 10> Generated(const std::vector<zrtsim::Packet>& packets) {
    std::array<std::vector<float>, 10> out;
    for (const auto& p : packets)
        for (const auto& [channel, value] : p.samples)
            out[static_cast<std::size_t>(channel)].push_back(static_cast<float>(value));
    return out;
}

// Where in the generated samples the delivered ones start, when they are exactly
// the generated ones to the end; -1 when they are not.
inline long TailAt(const std::vector<float>& generated, const std::vector<float>& delivered) {
    if (delivered.size() > generated.size())
        return -1;
    const std::size_t k = generated.size() - delivered.size();
    for (std::size_t i = 0; i < delivered.size(); ++i)
        if (delivered[i] != generated[k + i])
            return -1;
    return static_cast<long>(k);
}

}  // namespace zrttest
