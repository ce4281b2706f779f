// Time to detect each serial protocol of the encoder simulator on a pseudo-terminal:
// one detection thread, as a connection scan starts it, from its start until the
// encoder is handed over, printed next to the time the detection steps allow
// (each step's window counted from its first byte: 19,200 bits/s 600 ms, 38,400
// 1000 ms, 9,600 600 ms, at their default settings, one after the other).
#include "bench/BenchSupport.h"
#include "encoder_server/engine/ZRTEncoderDetection.h"
#include "platform/serial/PortName.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    int protocol;
    double windowMs;   // the windows of the steps up to and including the protocol's
};

constexpr Case kCases[] = {
    {"Tolvane (19,200)", zrtsim::kTolvane, 600},       {"Tessaron (19,200)", zrtsim::kTessaron, 600},
    {"Kestrane (38,400)", zrtsim::kKestrane, 1600},    {"Marbrey (38,400)", zrtsim::kMarbrey, 1600},
    {"Pelvorn3 (9,600)", zrtsim::kPelvorn3, 2200},
};

struct Result {
    const Case* c;
    double meanMs;
    int found;
    int runs;
};
std::vector<Result> g_results;

void BM_Detect(benchmark::State& state, const Case* c) {
    zrtsim::StreamSettings settings;
    settings.protocol = c->protocol;
    settings.battery = 2600;
    settings.serialNumber = 3021;
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Pty, 0, 0});
    if (!simulator.Start() || !MapCommPort(3, simulator.SlavePath())) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double totalMs = 0;
    int found = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CZRTEncoderDetection detection("COM3", "", 0, 1000);
        detection.Start(true);
        detection.WaitFinished(30000);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        ++runs;
        if (auto encoder = detection.TakeEncoder()) {
            found += encoder->GetProtocol()->GetProtocolType() == c->protocol ? 1 : 0;
            encoder->Close();
        }
    }
    g_results.push_back({c, runs > 0 ? totalMs / runs : 0, found, runs});
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder scratch("detection_bench");
    if (!scratch.Ok())
        return 1;
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("detect/") + c.name).c_str(), BM_Detect, &c)
            ->Iterations(bench::Rounds(3))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\nDetection time on a pseudo-terminal against the detection steps' windows:\n");
    for (const Result& r : g_results)
        std::printf("  %-20s %7.0f ms  (windows up to its step: %5.0f ms)  found %d of %d\n", r.c->name, r.meanMs,
                    r.c->windowMs, r.found, r.runs);
    return 0;
}
