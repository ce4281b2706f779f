// One measurement tick's work - read the encoder, convert the value, hand the
// reading to the session model - timed tick by tick, its median and 99th
// percentile next to the tick period: on the fake encoder server at 32 samples a
// second (45 ms ticks, the waits on a manual clock) and on the serial simulator
// at 20 packets a second (50 ms ticks, real time between ticks, not counted).
#include "BenchApp.h"

#include "app/device/OstrandDevice.h"
#include "app/device/tests/FakeLiveServer.h"
#include "app/session/SessionModel.h"
#include "platform/base/Clock.h"
#include "platform/serial/PortName.h"
#include "tools/serial_simulator/EncoderSimulator.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One benchmark's tick figures: the median and 99th-percentile time of OnTimer in microseconds,
// and the device's timer interval in milliseconds.
struct Figures {
    double p50Us = 0;
    double p99Us = 0;
    int tickMs = 0;
};
// Filled by TimeTicks under each benchmark's name and printed by main in name order.
std::map<std::string, Figures> g_figures;

// Factory that hands the device the same server on each call, adding a reference each time; the
// benchmark releases its own reference once the device is gone.
ZRTLiveAdapter::CreateLiveObjectFn Serve(devicetest::FakeLiveServer* server) {
    return [server](IZRTLive2** live) {
        server->AddRef();
        *live = server;
        return S_OK;
    };
}

// Times `ticks` calls of OnTimer, running `between` before each.
template <class Between>
void TimeTicks(benchmark::State& state, COstrandDevice& device, const char* name, Between between) {
    std::vector<double> us;
    for (auto _ : state) {
        between();
        // Only OnTimer lies inside the timed span; the between step runs before the clock starts.
        const auto start = std::chrono::steady_clock::now();
        device.OnTimer();
        const auto end = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Sorted so that percentiles are picked by index: with 5000 ticks the median is element 2500
    // and the 99th percentile element 4950.
    std::sort(us.begin(), us.end());
    Figures& f = g_figures[name];
    f.p50Us = us[us.size() / 2];
    // The min keeps the index in range for small runs: 100 ticks give 99, which is also the last
    // element.
    f.p99Us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    f.tickMs = device.GetTimerInterval();
    state.counters["p50_us"] = f.p50Us;
    state.counters["p99_us"] = f.p99Us;
}

void BM_TickOnFakeServer(benchmark::State& state) {
    ManualClock clock;
    ScopedClock scoped(clock);
    auto* server = new devicetest::FakeLiveServer;
    server->sampleF = [](std::int64_t n) { return static_cast<float>(n % 4000 - 1000); };
    {
        CSessionModel model;
        model.m_nTraceSoundOutDev = 0;
        model.m_nTraceMode = 2;
        COstrandDevice device(model, Serve(server));
        if (!device.StartMeasuring(2)) {
            state.SkipWithError("the device did not start");
        } else {
            // Moves the manual clock 45 ms before each tick, so no real time passes between ticks.
            TimeTicks(state, device, "fake server", [&] { clock.Advance(45); });
            if (model.GetContinuousTrace().GetSize() == 0)
                state.SkipWithError("no reading reached the session model");
        }
    }
    server->Release();
}
BENCHMARK(BM_TickOnFakeServer)->Iterations(bench::Rounds(5000))->Unit(benchmark::kMicrosecond);

void BM_TickOnSerialSimulator(benchmark::State& state) {
    encsim::EncoderSettings settings;
    settings.values[5] = 2000;
    settings.battery = 3312;
    encsim::CEncoderSimulator simulator(settings);
    if (!simulator.Start() || !MapCommPort(7, simulator.SlavePath())) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto* server = new devicetest::FakeLiveServer;
    server->rate = 20.0f;
    // Names COM7, the port mapped to the simulator's pseudo-terminal above.
    server->connection = "\\\\.\\COM7";
    {
        CSessionModel model;
        model.m_nTraceSoundOutDev = 0;
        model.m_nTraceMode = 2;
        COstrandDevice device(model, Serve(server));
        if (!device.IsSerialMode() || !device.StartMeasuring(2)) {
            state.SkipWithError("the serial link did not open");
        } else {
            // Sleeps 50 ms of real time before each tick, outside the timed span.
            TimeTicks(state, device, "serial simulator", [] { QThread::msleep(50); });
            if (model.GetContinuousTrace().GetSize() == 0)
                state.SkipWithError("no reading reached the session model");
        }
    }
    server->Release();
}
BENCHMARK(BM_TickOnSerialSimulator)->Iterations(bench::Rounds(100, 20))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("device", argc, argv);
    if (!program.Ok())
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\nOne tick's work (read, convert, AddReading):\n");
    for (const auto& [name, f] : g_figures)
        std::printf("  %-18s p50 %9.2f us   p99 %9.2f us   tick %d ms (%.2f %% of it at p99)\n", name.c_str(),
                    f.p50Us, f.p99Us, f.tickMs, f.p99Us / (f.tickMs * 10.0));
    return 0;
}
