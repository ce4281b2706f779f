// The main window's trace panes: one reading drawn into the live chart of
// 1280 x 800 (the segment and the bar into the backing image), timed reading by
// reading through probe traces that rise, hold, lock and end, its median and 99th
// percentile next to the 45 ms measurement tick; and a full repaint of the trace
// history holding 200 stored traces, at the start of the strip and scrolled to its
// end.
#include "BenchApp.h"

#include "app/live/TraceHistory.h"
#include "app/live/TraceItemListView.h"
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "store/session/MeasurementTrace.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTickMs = 45;

struct Figures {
    double p50Us = 0;
    double p99Us = 0;
    std::size_t readings = 0;
};
std::map<std::string, Figures> g_figures;

Figures Percentiles(std::vector<double> us) {
    Figures f;
    if (us.empty())
        return f;
    std::sort(us.begin(), us.end());
    f.p50Us = us[us.size() / 2];
    f.p99Us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    f.readings = us.size();
    return f;
}

// The reading of step i of a probe trace of 8 seconds: 1.5 s rising to 80, a fall
// to 60 and a hold there, the end; then the next trace.
TraceReading ProbeReading(int i) {
    constexpr int kSteps = 160;
    const int step = i % kSteps;
    const int t = step * 5;
    if (step == 0)
        return {nullptr, 0, 0, RC_TRACE_START};
    if (step == kSteps - 1)
        return {nullptr, 6000, t, RC_TRACE_END};
    const int value = step < 30 ? step * 8000 / 30 : step < 40 ? 8000 - (step - 30) * 200 : 6000;
    return {nullptr, value, t, RC_TRACE_POINT};
}

void BM_DrawReading(benchmark::State& state) {
    CSessionModel model;
    model.m_nTraceSoundOutDev = 0;
    model.m_nTraceTimeActive = 10;
    model.m_nTraceMode = 1;
    CTraceItemListView view(nullptr, model);
    view.resize(1280, 800);
    view.GetBackingImage();
    // The model takes each reading untimed; the view draws it, timed.
    model.SetItemListView(nullptr);
    std::vector<double> all;
    std::vector<double> points;
    int i = 0;
    for (auto _ : state) {
        const TraceReading reading = ProbeReading(i++);
        model.AddReading(reading);
        const int v = reading.value / 10;   // Voll: unscaled
        const auto start = std::chrono::steady_clock::now();
        view.DrawReading(v, reading.time, reading.code);
        const auto end = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        all.push_back(us);
        if (reading.code == RC_TRACE_POINT)
            points.push_back(us);
    }
    g_figures["every reading"] = Percentiles(all);
    g_figures["trace points only"] = Percentiles(points);
    state.counters["p50_us"] = g_figures["every reading"].p50Us;
    state.counters["p99_us"] = g_figures["every reading"].p99Us;
}
BENCHMARK(BM_DrawReading)->Iterations(bench::Rounds(4800))->Unit(benchmark::kMicrosecond);

// A session of 200 stored traces of 8 seconds.
void StoreTraces(CSessionModel& model, int count) {
    for (int n = 0; n < count; ++n) {
        auto trace = std::make_unique<CMeasurementTrace>();
        trace->m_GridX = 10;
        trace->m_GridY = 100;
        for (int i = 0; i < 160; ++i)
            trace->AddPoint(QPoint(i * 5, ProbeReading(i).value / 10 - n % 50));
        trace->m_Peak = 800;
        trace->m_Hold = 600;
        trace->m_Drop = 40;
        trace->m_ItemString = "Item " + std::to_string(n);
        trace->m_PointString = "LI " + std::to_string(n % 20 + 1);
        trace->m_bEnabled = n % 7 ? 1 : 0;
        CAddTraceCmd add(model, std::move(trace), true);
        add.Execute();
    }
}

void HistoryRepaint(benchmark::State& state, bool atEnd) {
    CSessionModel model;
    model.m_nTraceSoundOutDev = 0;
    StoreTraces(model, 200);
    CTraceHistoryView view(nullptr, model);
    view.resize(1280, 160);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.horizontalScrollBar();
    bar->setValue(atEnd ? bar->maximum() : 0);
    QApplication::processEvents();
    for (auto _ : state)
        view.viewport()->repaint();
    state.counters["cells"] = static_cast<double>(model.GetTraceGridComponents().size());
}

void BM_HistoryRepaintAtStart(benchmark::State& state) { HistoryRepaint(state, false); }
BENCHMARK(BM_HistoryRepaintAtStart)->Unit(benchmark::kMillisecond);

void BM_HistoryRepaintAtEnd(benchmark::State& state) { HistoryRepaint(state, true); }
BENCHMARK(BM_HistoryRepaintAtEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("trace-panes", argc, argv);
    if (!program.Ok())
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\nDrawReading on a 1280 x 800 live chart (aim: p99 under 2 ms):\n");
    for (const auto& [name, f] : g_figures)
        std::printf("  %-18s p50 %9.2f us   p99 %9.2f us   %5zu readings   (%.2f %% of the %d ms tick at p99)\n",
                    name.c_str(), f.p50Us, f.p99Us, f.readings, f.p99Us / (kTickMs * 10.0), kTickMs);
    std::printf("\nFull repaint of a 1280 x 160 trace history of 200 cells:\n");
    for (const char* name : {"BM_HistoryRepaintAtStart", "BM_HistoryRepaintAtEnd"})
        if (const double* ms = times.Ms(name))
            std::printf("  %-26s %8.3f ms\n", name + 3, *ms);
    return 0;
}
