// The live object's figures that the main program depends on, each printed next
// to its aim:
//  - an AUTODETECT scan that finds nothing (the program waits for it at start):
//    aim 3 s. Only the serial ports the benchmark maps may open, and it maps none,
//    so the machine's own ports are never touched.
//  - the delay from bytes written to a pseudo-terminal until SamplesAvailable is
//    above 0 (the program ticks every 45 ms): median and 95th percentile, aim 30 ms.
//    A Tessaron encoder on COM3 is detected from a stream fed in real time; then
//    single frames are written, each after a short pause, and channel A is polled.
//  - the idle worker's share of one core (a live object without encoders): aim 1%.
#include "bench/BenchSupport.h"
#include "encoder_server/live/ZRTLive.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

IZRTLive2* MakeLive() {
    IZRTLive2* live = nullptr;
    return SUCCEEDED(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&live))) ? live : nullptr;
}

std::vector<double> g_scanMs;
std::vector<double> g_delayMs;
double g_idleShare = -1;

void BM_EmptyScan(benchmark::State& state) {
    zrtsim::CSimulatedComPorts ports;   // maps nothing: every serial port is "not found"
    IZRTLive2* live = MakeLive();
    if (live == nullptr) {
        state.SkipWithError("no live object");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        live->OpenConnections(ZRTAPI_OCCMD_AUTODETECT, 1000, nullptr, nullptr);
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        g_scanMs.push_back(ms);
    }
    live->Release();
}

void BM_SampleDelay(benchmark::State& state) {
    CPseudoTerminal pty;
    zrtsim::CSimulatedComPorts ports;
    if (!pty.IsOpen() || !ports.Map(3, pty.SlavePath())) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    zrtsim::StreamSettings settings;
    settings.protocol = zrtsim::kTessaron;
    settings.values = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    settings.serialNumber = 3021;
    zrtsim::CStream stream(settings);
    // The stream in real time until the encoder is running and its channel flows.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        const auto start = Clock::now();
        while (feeding) {
            const zrtsim::Packet packet = stream.Next();
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(packet.time)));
            pty.Write(packet.bytes);
        }
    });
    IZRTLive2* live = MakeLive();
    LONG encoder = -1;
    LONG channel = -1;
    if (live != nullptr) {
        live->OpenConnections(ZRTAPI_OCCMD_COM3, 1000, nullptr, nullptr);
        live->GetFirstEncoderHND(&encoder);
        live->AddChannel(encoder, 0, &channel);
        live->put_UnitType(channel, ZRTAPI_UT_COUNT);
        live->StartChannels();
        LONG available = 0;
        for (int i = 0; i < 300 && available == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            live->get_SamplesAvailable(channel, &available);
        }
    }
    feeding = false;
    feeder.join();
    if (live == nullptr || channel < 0) {
        state.SkipWithError("no encoder detected");
        if (live != nullptr)
            live->Release();
        return;
    }
    auto drain = [&] {
        float buffer[256];
        for (LONG count = 256, result = 0; count > 0;) {
            count = 256;
            live->ReadChannelData(channel, buffer, &count, &result);
        }
    };
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));   // within the encoder's time-out
        drain();
        const zrtsim::Packet packet = stream.Next();
        const auto start = Clock::now();
        pty.Write(packet.bytes);
        LONG available = 0;
        while (available == 0 && Ms(Clock::now() - start) < 1000) {
            live->get_SamplesAvailable(channel, &available);
            if (available == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        g_delayMs.push_back(ms);
    }
    live->Release();
}

void BM_IdleWorker(benchmark::State& state) {
    IZRTLive2* live = MakeLive();
    if (live == nullptr) {
        state.SkipWithError("no live object");
        return;
    }
    for (auto _ : state) {
        rusage before{};
        rusage after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        getrusage(RUSAGE_SELF, &after);
        const double wall = Ms(Clock::now() - start);
        auto cpu = [](const rusage& r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
        };
        g_idleShare = (cpu(after) - cpu(before)) / wall;
        state.SetIterationTime(wall / 1000.0);
    }
    live->Release();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder scratch("live_bench");
    if (!scratch.Ok())
        return 1;
    benchmark::RegisterBenchmark("live/empty AUTODETECT scan", BM_EmptyScan)
        ->Iterations(bench::Rounds(3))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("live/bytes to SamplesAvailable", BM_SampleDelay)
        ->Iterations(bench::Rounds(200))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("live/idle worker", BM_IdleWorker)
        ->Iterations(bench::Rounds(1))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\nLive object against its aims:\n");
    std::printf("  empty AUTODETECT scan        %8.0f ms median of %zu  (aim: 3000 ms)\n", Percentile(g_scanMs, 0.5),
                g_scanMs.size());
    std::printf("  bytes to SamplesAvailable>0  %8.1f ms median, %.1f ms 95th percentile of %zu  (aim: 30 ms)\n",
                Percentile(g_delayMs, 0.5), Percentile(g_delayMs, 0.95), g_delayMs.size());
    std::printf("  idle worker                  %8.2f %% of a core  (aim: 1 %%)\n", g_idleShare * 100.0);
    return 0;
}
