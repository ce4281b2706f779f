// The road's figures: the whole program (RoadDriver) measuring from a 32-per-second
// stream through the encoder server's live object on a virtual clock.
//  - readings per second through the whole tick path (the frames put on the
//    line and decoded by the server, the server read, conversion, contact
//    detection, AddReading, live chart drawing, hold detection, storing traces
//    with their history cells), next to the 22 a second the encoder delivers; the per-tick
//    work's p50 and p99 against the 45 ms tick (aim: p99 under 2 ms);
//  - SaveSession of 200 traces of 600 samples through the save dialog, timed from
//    the user's OK to the end of the commit (SaveClock.h), next to the same rows
//    through the SQLite API, interleaved in five rounds, medians;
//  - the report of 200 and 1,000 traces, cold and after one option change, and
//    printing the 200 to PDF as the preview shows them;
//  - resident memory after 1,000 stored traces of 600 samples with their history
//    cells, and per trace;
//  - start-up to the main window with 20,000 items and 2,000 points (aim under
//    1.5 s), the server's connection scan included.
#include "app/review/SessionPrintDialog.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "app/shell/MainFrame.h"
#include "bench/BenchApp.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "bench/LargeDatabases.h"
#include "bench/SaveClock.h"
#include "bench/SqliteSessionRows.h"
#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "testing/DatabaseFixture.h"
#include "testing/road/RoadDriver.h"

#include <QApplication>
#include <QPrinter>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

const int kContacts = bench::Size(60, 5);
const int kSaveTraces = bench::Size(200, 20);
constexpr int kTrayItems = 5;
const int kMemoryTraces = bench::Size(1000, 50);
const int kSamples = bench::Size(600, 100);
const int kItems = bench::Size(20000, 1000);
const int kPoints = bench::Size(2000, 200);

double MsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes the allocator has handed out and not had back.
std::size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<int> Plateaus(int count) {
    std::vector<int> plateaus;
    for (int i = 0; i < count; ++i)
        plateaus.push_back(4000 + (i * 1300) % 4000);
    return plateaus;
}

// --- the tick path --------------------------------------------------------------------------

road::RoadDriver* g_road = nullptr;

void BM_Tick(benchmark::State& state) {
    for (auto _ : state) {
        if (g_road->ScriptMs() >= g_road->Script().DurationMs()) {
            state.SkipWithError("the script ran out");
            break;
        }
        g_road->Tick();
    }
    state.counters["readings/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tick)->Iterations(bench::Rounds(1500))->Unit(benchmark::kMicrosecond);

// Every tick of a road of kContacts contacts, timed one by one.
void PrintTickFigures() {
    bench::ScratchFolder folder("road-ticks");
    road::RoadDriver road(road::SourceKind::Stream32, Plateaus(kContacts));
    if (!road.Start(TOVRIC_SHIPPED_FOLDER)) {
        std::printf("  tick path: the program did not start\n");
        return;
    }
    std::vector<double> ticks;
    const SteadyClock::time_point all = SteadyClock::now();
    while (road.ScriptMs() < road.Script().DurationMs()) {
        const SteadyClock::time_point start = SteadyClock::now();
        road.Tick();
        ticks.push_back(MsSince(start));
    }
    const double totalMs = MsSince(all);
    std::printf("  tick path: %zu ticks, %zu traces stored\n", ticks.size(), road.StoredTraces().size());
    std::printf("  readings per second through the tick path  %10.0f   (the encoder delivers 22)\n",
                static_cast<double>(ticks.size()) * 1000.0 / totalMs);
    std::printf("  per-tick work p50 %8.1f us   p99 %8.1f us   max %8.1f us   (tick 45 ms, aim p99 under 2 ms)\n",
                Percentile(ticks, 0.50) * 1000, Percentile(ticks, 0.99) * 1000, Percentile(ticks, 1.0) * 1000);
}

// --- saving and memory ----------------------------------------------------------------------

// Short names on the lung points, peaks within a band.
std::unique_ptr<CMeasurementTrace> MakeTrace(int t) {
    auto trace = bench::MakeTrace(t, kSamples);
    trace->m_ItemString = "Item " + std::to_string(t);
    trace->m_PointString = "LU " + std::to_string(t % 11 + 1);
    trace->m_Peak = 800 + t % 100;
    return trace;
}

void AddTraces(CSessionModel& model, int count) {
    for (int t = 0; t < count; ++t) {
        CAddTraceCmd add(model, MakeTrace(t), true);
        add.Execute();
    }
}

template <class Work>
double MedianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const SteadyClock::time_point start = SteadyClock::now();
        if (!work(i))
            return -1;
        times.push_back(MsSince(start));
    }
    return Percentile(times, 0.5);
}

void EmptyFolder(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove(entry.path(), ec);
}

// The report of the session in progress (viewer 0) from cold, then after one
// option change that keeps every picture.
void PrintReportFigures(CSessionModel& model, int traces) {
    CSessionViewerModel* viewer = model.FindViewerModel(0);
    if (!viewer || CSessionModel::CreateReportFolders() != 1)
        return;
    const double cold = MedianMs(3, [&](int) {
        EmptyFolder(CSessionModel::GetReportImageFolder());
        return viewer->WriteSessionReport() == 1;
    });
    const double changed = MedianMs(3, [&](int) {
        viewer->m_bPrintNotes = !viewer->m_bPrintNotes;
        return viewer->WriteSessionReport() == 1;
    });
    std::printf("  report of %4d traces: cold %8.1f ms, after an option change %8.1f ms\n", traces, cold, changed);
}

void PrintSaveReportAndMemoryFigures() {
    {
        bench::ScratchFolder folder("road-save");
        road::RoadDriver road(road::SourceKind::Stream32, {});
        if (!road.Start(TOVRIC_SHIPPED_FOLDER)) {
            std::printf("  save: the program did not start\n");
            return;
        }
        const std::string database = GetApplicationFolder() + "session.mdb";
        AddTraces(road.Session(), kSaveTraces);
        CHoldTray* tray = road.Session().m_pHoldTrayList->GetHead();
        for (int i = 0; tray && i < kTrayItems; ++i) {
            auto* item = new CHoldTrayItem;
            item->m_TrayID = tray->GetId();
            item->m_ItemName = "Tray item";
            item->m_ItemID = i;
            tray->m_Items.AddToEnd(item);
        }
        const std::string tester = tovtest::QueryScalar(
            database, "SELECT FirstName || ' ' || LastName FROM tblTesters ORDER BY TesterID LIMIT 1");
        bench::SqliteSessionRows rows(database);
        std::vector<std::unique_ptr<CMeasurementTrace>> traces;
        for (int t = 0; t < kSaveTraces; ++t)
            traces.push_back(MakeTrace(t));
        bench::SaveClock clock(road.Session());
        std::vector<double> ours;
        std::vector<double> raw;
        bool saved = true;
        for (int i = 0; i < 5 && saved; ++i) {
            rows.EmptySessions();
            road.Session().SetModifiedFlag();
            saved = road.Save({i == 0, "Bench", "Client", tester, "bench"},
                              [&clock](QWidget* dialog) { clock.Arm(dialog); }) == 1 &&
                    clock.Ms() >= 0;
            ours.push_back(clock.Ms());
            rows.EmptySessions();
            const SteadyClock::time_point start = SteadyClock::now();
            saved = saved && rows.Write(traces, kTrayItems);
            raw.push_back(MsSince(start));
        }
        if (saved)
            std::printf("  SaveSession of %d traces of %d samples, %d tray items, from OK to the commit %8.2f ms, "
                        "SQLite API %8.2f ms, ratio %5.2f   (medians of 5, interleaved)\n",
                        kSaveTraces, kSamples, kTrayItems, bench::Median(ours), bench::Median(raw),
                        bench::Median(ours) / bench::Median(raw));
        else
            std::printf("  SaveSession: the session was not saved\n");

        PrintReportFigures(road.Session(), kSaveTraces);
        if (CSessionViewerModel* viewer = road.Session().FindViewerModel(0)) {
            CSessionPrintOptionsDialog dialog(*viewer);
            dialog.show();
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(folder.File("road.pdf")));
            const SteadyClock::time_point start = SteadyClock::now();
            dialog.GetPreview()->PrintTo(printer);
            std::printf("  printing the report of %d traces to PDF %8.1f ms\n", kSaveTraces, MsSince(start));
            dialog.close();
        }
        AddTraces(road.Session(), kMemoryTraces - kSaveTraces);
        PrintReportFigures(road.Session(), kMemoryTraces);
    }
    {
        bench::ScratchFolder folder("road-memory");
        road::RoadDriver road(road::SourceKind::Stream32, {});
        if (!road.Start(TOVRIC_SHIPPED_FOLDER))
            return;
        const std::size_t before = HeapBytes();
        AddTraces(road.Session(), kMemoryTraces);
        const std::size_t after = HeapBytes();
        std::printf("  resident memory after %d stored traces with their history cells  %8ld KB   "
                    "(heap %.1f KB a trace, %zu history cells)\n",
                    kMemoryTraces, ResidentKb(), static_cast<double>(after - before) / 1024.0 / kMemoryTraces,
                    road.Session().GetTraceGridComponents().size());
    }
}

// --- start-up -------------------------------------------------------------------------------

void PrintStartupFigure() {
    bench::ScratchFolder folder("road-startup");
    if (!bench::MakeLargeDatabases(TOVRIC_SHIPPED_FOLDER, kItems, kPoints)) {
        std::printf("  start-up: the databases were not made\n");
        return;
    }

    road::RoadDriver road(road::SourceKind::Stream32, {});
    const SteadyClock::time_point start = SteadyClock::now();
    const bool started = road.Start({});
    QApplication::processEvents();
    const double ms = MsSince(start);
    const bool shown = started && road.App().GetMainFrame() && road.App().GetMainFrame()->isVisible();
    std::printf("  start-up to the main window, %d items and %s points  %8.1f ms   (aim under 1500 ms)%s\n", kItems,
                bench::ProtocolPointCount().c_str(), ms,
                shown ? "" : "   THE MAIN WINDOW DID NOT SHOW");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("road-bench", argc, argv);
    if (!program.Ok())
        return 1;

    bench::TimeRecorder times;
    {
        road::RoadDriver road(road::SourceKind::Stream32, Plateaus(kContacts));
        if (!road.Start(TOVRIC_SHIPPED_FOLDER)) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        g_road = &road;
        if (!bench::RunBenchmarks(argc, argv, times))
            return 1;
        g_road = nullptr;
    }

    std::printf("\nThe road (a 32-per-second stream, virtual clock):\n");
    PrintTickFigures();
    PrintSaveReportAndMemoryFigures();
    PrintStartupFigure();
    return 0;
}
