// Decoding throughput of the three serial encoder streams, in bytes per second,
// next to the fastest wire rate of these encoders: 38400 baud with 8 data bits,
// no parity and one stop bit is 10 bits a byte, 3840 bytes per second. The
// decoders see the bytes as GetCommPacket hands them over: put into the
// connection's ring as they arrive, then decoded one packet per call.
#include "serial_encoder/PacketDecoder.h"
#include "serial_encoder/tests/StreamBuilder.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ostlink_test;

constexpr double kWireBytesPerSecond = 38400.0 / 10.0;

Bytes Recording(int encoderType) {
    std::mt19937 rng(7);
    auto value = [&] { return static_cast<int>(rng() % 8192) - 4096; };
    if (encoderType == OSTLINK_ENCODER_OSTRAND_PLUS) {
        // What an Ostrand+ sends in use: every channel's samples, an auxiliary
        // value now and then.
        OstrandPlusStream s;
        for (int i = 0; i < 500; ++i) {
            s.Start();
            std::vector<int> samples(26);
            for (int& v : samples)
                v = value();
            s.Samples(0xFF, samples);
            if (i % 4 == 0)
                s.Aux(i % 10, {value()});
            s.Checksum();
        }
        return s.Data();
    }
    WordFrameStream s(encoderType);
    for (int i = 0; i < 500; ++i) {
        std::vector<int> words(static_cast<std::size_t>(s.Words()));
        for (int& v : words)
            v = value();
        s.Frame(words);
    }
    return s.Data();
}

void BM_Decode(benchmark::State& state, int encoderType) {
    const Bytes bytes = Recording(encoderType);
    ostlink::CommRingBuffer ring;
    ostlink::AllocateRing(ring, 4096);
    ostlink::CommDecoderState decoder;
    CommPacketRecord packet = EmptyPacketRecord();
    constexpr std::size_t kArrival = 256;   // bytes that arrive between two calls
    std::int64_t packets = 0;

    for (auto _ : state) {
        for (std::size_t pos = 0; pos < bytes.size(); pos += kArrival) {
            std::int32_t n = static_cast<std::int32_t>(std::min(kArrival, bytes.size() - pos));
            ostlink::PutBytes(ring, bytes.data() + pos, n);
            for (;;) {
                std::int32_t kind = 0;
                int result = encoderType == OSTLINK_ENCODER_OSTRAND_PLUS
                                 ? ostlink::DecodeHeaderDataPacket(decoder, ring, packet, &kind)
                                 : ostlink::DecodeWordFramePacket(encoderType, decoder, ring, packet, &kind);
                if (result != 0) {
                    state.SkipWithError("the recording did not decode");
                    return;
                }
                if (packet.status != COMM_PACKET_COMPLETE)
                    break;
                ++packets;
            }
        }
        benchmark::DoNotOptimize(packet);
    }
    const double total = static_cast<double>(bytes.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.counters["wire_B/s"] = kWireBytesPerSecond;
}

// The usual table, then one line per stream: decoding rate against wire rate.
class WireRateReporter : public benchmark::ConsoleReporter {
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
        std::printf("\nDecoding rate against the fastest wire rate (38400 baud = %.0f bytes/s):\n",
                    kWireBytesPerSecond);
        for (const auto& line : m_lines)
            std::printf("  %-40s %12.0f bytes/s  = %8.0f x the wire rate\n", line.name.c_str(),
                        line.bytesPerSecond, line.bytesPerSecond / kWireBytesPerSecond);
    }

private:
    struct Line {
        std::string name;
        double bytesPerSecond;
    };
    std::vector<Line> m_lines;
};

BENCHMARK_CAPTURE(BM_Decode, ostrand_plus_packets, OSTLINK_ENCODER_OSTRAND_PLUS);
BENCHMARK_CAPTURE(BM_Decode, ostrand_17_word_frames, OSTLINK_ENCODER_OSTRAND);
BENCHMARK_CAPTURE(BM_Decode, ostrand_7qz_12_word_frames, OSTLINK_ENCODER_OSTRAND_7QZ);

}  // namespace

int main(int argc, char** argv) {
    WireRateReporter reporter;
    return bench::RunBenchmarks(argc, argv, reporter) ? 0 : 1;
}
