// The session model on the measurement tick and on saving: 10^6 readings of code 4
// through CSessionModel::AddReading into one probe trace that never settles (the
// hold test runs on every reading), against the 45 ms a tick may take; and "Delete
// Superfluous" over 1,000 stored traces of 300 items each tested about three times,
// some without texts and some of a speed test. Prints ns per reading and ms per
// deletion.
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Prompter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const int kReadings = bench::Size(1000000, 10000);
const int kTraces = bench::Size(1000, 50);
constexpr double kTickMs = 45.0;

CSessionModel* g_model = nullptr;

void BM_AddReading(benchmark::State& state) {
    CSessionModel& model = *g_model;
    model.m_bUseVollCal = 0;
    model.m_fSensitivity = 1.5f;
    for (auto _ : state) {
        state.PauseTiming();
        model.AddReading(TraceReading{nullptr, 0, 0, RC_TRACE_START});
        state.ResumeTiming();
        // Alternating far apart: every reading leaves the band, nothing locks.
        for (int i = 1; i <= kReadings; ++i)
            model.AddReading(TraceReading{nullptr, (i & 1) ? 6000 : 4000, 5 * i, RC_TRACE_POINT});
        benchmark::DoNotOptimize(model.GetProbeTrace()->m_Samples.data());
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_AddReading)->Unit(benchmark::kMillisecond);

void FillTraces(CSessionModel& model) {
    for (int i = 0; i < kTraces; ++i) {
        auto trace = std::make_unique<CMeasurementTrace>();
        trace->m_dwCreationTick = static_cast<std::uint32_t>(1000 + 45 * 40 * i);
        if (i % 50 == 7) {
            trace->m_ItemString = "Speed Test";
        } else if (i % 40 != 3) {
            trace->m_ItemString = "Item " + std::to_string(i % 300) + " of the test run";
            trace->m_PointString = "LU " + std::to_string(i % 300 % 11 + 1) + " [R]";
        }
        trace->m_Samples.assign(60, 500);
        CAddTraceCmd(model, std::move(trace), true).Execute();
    }
}

void BM_DeleteSuperfluous(benchmark::State& state) {
    CSessionModel& model = *g_model;
    for (auto _ : state) {
        state.PauseTiming();
        model.GetOwnTransactionModel().Clear();
        CDeleteAllTracesCmd(model).Execute();   // deletes what it removes when it goes
        FillTraces(model);
        state.ResumeTiming();
        model.DeleteSuperfluousTraces();
        benchmark::DoNotOptimize(model.GetTraces().GetCount());
    }
}
BENCHMARK(BM_DeleteSuperfluous)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("session-model-bench");
    if (!folder.Ok())
        return 1;
    QGuiApplication app(argc, argv);   // the history cells make their fonts
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    auto model = std::make_unique<CSessionModel>();
    g_model = model.get();

    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    const int kept = model->GetTraces().GetCount();
    g_model = nullptr;
    model.reset();
    SetPrompter(nullptr);
    if (!ran)
        return 1;

    std::printf("\nSession model:\n");
    if (const double* ms = times.Ms("BM_AddReading")) {
        const double ns = *ms * 1e6 / kReadings;
        std::printf("  AddReading, code 4, %d readings    %8.1f ns per reading (a tick lasts %.0f ms)\n",
                    kReadings, ns, kTickMs);
    }
    if (const double* ms = times.Ms("BM_DeleteSuperfluous"))
        std::printf("  Delete Superfluous, %d traces       %8.3f ms (%d kept)\n", kTraces, *ms, kept);
    return 0;
}
