// The session report: writing the page and its pictures for 200 and 1,000 stored
// traces of 600 samples from cold (no picture written yet; aim under 1 s for 200)
// and after one option change (every picture reused; aim under 150 ms for 200), and
// printing the report of 200 traces to a PDF file as the preview shows it.
//
// The cold report of 200 traces is also set beside its floor, the same report with
// every fsync and fdatasync of the process made into a no-op (aim: within 1.3x),
// run by run in turn, five rounds; the number of syncs one report makes is printed
// too.
#include "app/review/SessionPrintDialog.h"
#include "app/session/ReportImages.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QPrinter>

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

// The syncs of the whole process come here first: the program's libraries call
// fsync and fdatasync through the dynamic linker, which finds the executable's own
// definitions before the C library's. While g_syncOff is set they do nothing.
namespace {
std::atomic<bool> g_syncOff{false};
std::atomic<long> g_syncs{0};
}  // namespace

extern "C" int fsync(int fd) {
    if (g_syncOff)
        return 0;
    ++g_syncs;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    if (g_syncOff)
        return 0;
    ++g_syncs;
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

const int kSamples = bench::Size(600, 100);
constexpr double kAimAgainstNoSync = 1.3;
long g_syncsPerReport = -1;

CSessionModel* g_model = nullptr;
std::string g_pdfPath;

// Peaks within a band, and every third trace without a hold.
std::unique_ptr<CMeasurementTrace> MakeTrace(int t) {
    auto trace = bench::MakeTrace(t, kSamples);
    trace->m_Peak = 800 + t % 150;
    trace->m_Hold = t % 3 ? 500 : 0;
    return trace;
}

// The session holds exactly `named` traces, the count a run is named by (a
// twentieth of it in the short form).
void HoldTraces(int named) {
    const int count = bench::Size(named, named / 20);
    if (g_model->GetTraces().GetCount() == count)
        return;
    g_model->DeleteAllTraces();
    for (int t = 0; t < count; ++t)
        CAddTraceCmd(*g_model, MakeTrace(t), true).Execute();
}

CSessionViewerModel& Viewer() { return *g_model->FindViewerModel(0); }

void ForgetPictures() {
    std::error_code ec;
    std::filesystem::remove_all(CSessionModel::GetReportImageFolder(), ec);
    ForgetReportImages();
    CSessionModel::CreateReportFolders();
}

void ColdReport(benchmark::State& state, int traces, int format, bool sync) {
    HoldTraces(traces);
    Viewer().m_nPrintTraceFormat = format;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetPictures();
        const long before = g_syncs;
        g_syncOff = !sync;
        state.ResumeTiming();
        const int written = Viewer().WriteSessionReport();
        state.PauseTiming();
        g_syncOff = false;
        if (sync && traces == 200 && format == 0)
            g_syncsPerReport = g_syncs - before;
        state.ResumeTiming();
        if (written != 1) {
            state.SkipWithError("the report was not written");
            return;
        }
    }
}

void BM_Report_Cold(benchmark::State& state, int traces, int format) { ColdReport(state, traces, format, true); }

// The floor: the same report, nothing synced.
void BM_Report_ColdNoSync(benchmark::State& state, int traces, int format) {
    ColdReport(state, traces, format, false);
}

void BM_Report_OptionChange(benchmark::State& state, int traces, int format) {
    HoldTraces(traces);
    Viewer().m_nPrintTraceFormat = format;
    Viewer().WriteSessionReport();
    for (auto _ : state) {
        Viewer().m_bPrintNotes = !Viewer().m_bPrintNotes;
        if (Viewer().WriteSessionReport() != 1) {
            state.SkipWithError("the report was not written");
            return;
        }
    }
}

void BM_PrintPdf(benchmark::State& state, int traces, int format) {
    HoldTraces(traces);
    Viewer().m_nPrintTraceFormat = format;
    CSessionPreviewDialog preview(Viewer());
    preview.OnInitDialog();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(g_pdfPath));
        preview.PrintTo(printer);
    }
}
// Every run under a name of its own ("BM_Report_Cold/200/bar"), so that the figures
// below can pick each one.
void RegisterAll() {
    using Fn = void (*)(benchmark::State&, int, int);
    const std::pair<const char*, Fn> kinds[] = {{"BM_Report_Cold", BM_Report_Cold},
                                                {"BM_Report_ColdNoSync", BM_Report_ColdNoSync},
                                                {"BM_Report_OptionChange", BM_Report_OptionChange},
                                                {"BM_PrintPdf", BM_PrintPdf}};
    for (const auto& [name, fn] : kinds)
        for (const int traces : {200, 1000})
            for (const int format : {0, 1}) {
                if ((fn == BM_PrintPdf || fn == BM_Report_ColdNoSync) && traces != 200)
                    continue;
                const std::string full =
                    std::string(name) + "/" + std::to_string(traces) + (format ? "/xy" : "/bar");
                benchmark::RegisterBenchmark(full.c_str(), fn, traces, format)->Unit(benchmark::kMillisecond);
            }
}

void PrintFigure(const bench::TimeRecorder& times, const char* run, const char* what, double aim) {
    if (const double* ms = times.Ms(run))
        std::printf("  %-46s %9.1f ms%s\n", what, *ms,
                    aim > 0 ? (*ms <= aim ? "  (within the aim)" : "  (ABOVE the aim)") : "");
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("report-bench");
    if (!folder.Ok())
        return 1;
    const std::string database = folder.File("session.mdb");
    if (!bench::MakeDatabase(database, "session")) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }
    g_pdfPath = folder.File("report.pdf");

    QApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    auto model = std::make_unique<CSessionModel>();
    if (!model->InitDatabase() || !model->NewViewerModel()) {
        std::fprintf(stderr, "could not open the benchmark database\n");
        return 1;
    }
    g_model = model.get();
    RegisterAll();
    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    // The cold report of 200 traces against the same work without syncing, run by
    // run in turn.
    bench::Comparison against[2];
    for (const int format : {0, 1}) {
        const auto prepare = [format](bool sync) {
            return [format, sync] {
                HoldTraces(200);
                Viewer().m_nPrintTraceFormat = format;
                ForgetPictures();
                g_syncOff = !sync;
            };
        };
        const auto write = [] { return Viewer().WriteSessionReport() == 1; };
        const auto syncOn = [] { g_syncOff = false; };
        if (ran)
            against[format] = bench::RunAlternately({prepare(true), write, syncOn}, {prepare(false), write, syncOn}, 3);
    }
    g_model = nullptr;
    model.reset();
    SetPrompter(nullptr);
    if (!ran)
        return 1;
    std::printf("\nSession report, traces of %d samples (bar / X/Y pictures):\n", kSamples);
    PrintFigure(times, "BM_Report_Cold/200/bar", "200 traces, cold, bar (aim 1000 ms)", 1000);
    PrintFigure(times, "BM_Report_Cold/200/xy", "200 traces, cold, X/Y (aim 1000 ms)", 1000);
    PrintFigure(times, "BM_Report_OptionChange/200/bar", "200 traces, one option change, bar (aim 150 ms)", 150);
    PrintFigure(times, "BM_Report_OptionChange/200/xy", "200 traces, one option change, X/Y (aim 150 ms)", 150);
    PrintFigure(times, "BM_Report_Cold/1000/bar", "1,000 traces, cold, bar", 0);
    PrintFigure(times, "BM_Report_Cold/1000/xy", "1,000 traces, cold, X/Y", 0);
    PrintFigure(times, "BM_Report_OptionChange/1000/bar", "1,000 traces, one option change, bar", 0);
    PrintFigure(times, "BM_Report_OptionChange/1000/xy", "1,000 traces, one option change, X/Y", 0);
    PrintFigure(times, "BM_PrintPdf/200/bar", "printing 200 traces to PDF, bar", 0);
    PrintFigure(times, "BM_PrintPdf/200/xy", "printing 200 traces to PDF, X/Y", 0);
    std::printf("\nThe cold report of 200 traces beside the same work without syncing, run by run, median of 5 "
                "rounds:\n");
    bench::PrintComparison("bar pictures", against[0], kAimAgainstNoSync, "no sync");
    bench::PrintComparison("X/Y pictures", against[1], kAimAgainstNoSync, "no sync");
    if (g_syncsPerReport >= 0)
        std::printf("  syncs of one cold report of 200 traces: %ld\n", g_syncsPerReport);
    return 0;
}
