// Decoding throughput of the encoder server's protocols, in MB per second, in step
// with a clean stream and while hunting through random bytes (a protocol candidate
// during detection, or a decoder that lost its step), next to the fastest wire rate
// (Solvaris Flex, 51,200 bytes per second) and the goal of 20 MB per second. The
// bytes reach the protocol as the worker hands them over: what arrived in 10 ms of
// a Flex stream at a time, on a clock that moves on as the bytes would arrive, so
// that the Solvaris protocols time their frames as on a live connection.
#include "bench/BenchSupport.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "platform/base/Clock.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kFlexWireBytesPerSecond = 51200.0;
constexpr double kGoalBytesPerSecond = 20e6;
constexpr std::size_t kArrival = 512;   // about 10 ms of the Flex stream

std::unique_ptr<CZRTProtocol3> Make(int protocol) {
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

// Counts what arrives, so that nothing is optimised away.
struct CountingSink : CZRTPacketCallbacks {
    std::int64_t samples = 0;
    void OnStatusComplete() override {}
    void OnSamples(LONG, const float*, LONG, LONG count) override { samples += count; }
    void OnPacketsMissing(LONG) override {}
    void OnReset() override {}
    void OnPacket(CZRTPacket3*) override {}
    void OnPacketError(CZRTPacket3*) override {}
};

zrtsim::Bytes Stream(int protocol, bool garbage) {
    if (garbage) {
        std::mt19937 rng(11);
        zrtsim::Bytes bytes(bench::Size<std::size_t>(1 << 20, 1 << 14));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        return bytes;
    }
    zrtsim::StreamSettings settings;
    settings.protocol = protocol;
    settings.sample = [](int channel, std::uint64_t index) {
        return static_cast<int>((index * 2654435761u + static_cast<unsigned>(channel) * 977u) % 8000) - 4000;
    };
    zrtsim::Bytes bytes;
    zrtsim::CStream stream(settings);
    while (bytes.size() < bench::Size<std::size_t>(1 << 20, 1 << 14)) {
        const auto packet = stream.Next();
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
    }
    return bytes;
}

void BM_Protocol(benchmark::State& state, int protocol, bool garbage) {
    const zrtsim::Bytes bytes = Stream(protocol, garbage);
    ManualClock clock;
    ScopedClock scoped(clock);
    CountingSink sink;
    auto decoder = Make(protocol);
    decoder->SetSink(&sink);
    const auto arrivalNs = static_cast<std::int64_t>(1e9 * kArrival / decoder->GetBytesPerSecond());
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < bytes.size(); pos += kArrival) {
            const auto n = static_cast<LONG>(std::min(kArrival, bytes.size() - pos));
            decoder->Parse(bytes.data() + pos, n);
            clock.AdvanceNs(arrivalNs);
        }
    }
    if (!garbage && sink.samples == 0)
        state.SkipWithError("the stream did not decode");
    if (garbage && decoder->IsDetected())
        state.SkipWithError("random bytes were taken for the protocol");
    benchmark::DoNotOptimize(sink.samples);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * static_cast<std::int64_t>(state.iterations()));
}

// The usual table, then one line per run: MB/s against the wire rate and the goal.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (run.error_occurred || it == run.counters.end())
                continue;
            m_lines.push_back({run.benchmark_name(), it->second.value});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nDecoding rate against the fastest wire rate (Solvaris Flex, %.0f bytes/s) and the goal "
                    "(%.0f MB/s):\n",
                    kFlexWireBytesPerSecond, kGoalBytesPerSecond / 1e6);
        for (const auto& line : m_lines)
            std::printf("  %-42s %8.1f MB/s = %7.0f x the wire rate  %s\n", line.name.c_str(),
                        line.bytesPerSecond / 1e6, line.bytesPerSecond / kFlexWireBytesPerSecond,
                        line.bytesPerSecond >= kGoalBytesPerSecond ? "meets the goal" : "BELOW THE GOAL");
    }

private:
    struct Line {
        std::string name;
        double bytesPerSecond;
    };
    std::vector<Line> m_lines;
};

#define PROTOCOL_BENCH(name, protocol)                             \
    BENCHMARK_CAPTURE(BM_Protocol, name##_in_step, protocol, false); \
    BENCHMARK_CAPTURE(BM_Protocol, name##_hunting, protocol, true)

PROTOCOL_BENCH(tolvane, zrtsim::kTolvane);
PROTOCOL_BENCH(tessaron, zrtsim::kTessaron);
PROTOCOL_BENCH(kestrane, zrtsim::kKestrane);
PROTOCOL_BENCH(marbrey, zrtsim::kMarbrey);
PROTOCOL_BENCH(pelvorn3, zrtsim::kPelvorn3);
PROTOCOL_BENCH(solvaris_pro, zrtsim::kSolvarisPro);
PROTOCOL_BENCH(solvaris_flex, zrtsim::kSolvarisFlex);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder scratch("decoder_bench");   // the conversion component is looked up in its registry
    RateReporter reporter;
    return bench::RunBenchmarks(argc, argv, reporter) ? 0 : 1;
}
