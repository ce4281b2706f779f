// The session report: writing the page and its pictures for 200 and 1,000 stored
// traces of 600 samples from cold (no picture written yet; aim under 1 s for 200)
// and after one option change (every picture reused; aim under 150 ms for 200), and
// printing the report of 200 traces to a PDF file as the preview shows it.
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

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int kSamples = 600;

CSessionModel* g_model = nullptr;
std::string g_pdfPath;

// Peaks within a band, and every third trace without a hold.
std::unique_ptr<CMeasurementTrace> MakeTrace(int t) {
    auto trace = bench::MakeTrace(t, kSamples);
    trace->m_Peak = 800 + t % 150;
    trace->m_Hold = t % 3 ? 500 : 0;
    return trace;
}

// The session holds exactly `count` traces.
void HoldTraces(int count) {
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

void BM_Report_Cold(benchmark::State& state, int traces, int format) {
    HoldTraces(traces);
    Viewer().m_nPrintTraceFormat = format;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetPictures();
        state.ResumeTiming();
        if (Viewer().WriteSessionReport() != 1) {
            state.SkipWithError("the report was not written");
            return;
        }
    }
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
    const std::pair<const char*, Fn> kinds[] = {
        {"BM_Report_Cold", BM_Report_Cold}, {"BM_Report_OptionChange", BM_Report_OptionChange}, {"BM_PrintPdf", BM_PrintPdf}};
    for (const auto& [name, fn] : kinds)
        for (const int traces : {200, 1000})
            for (const int format : {0, 1}) {
                if (fn == BM_PrintPdf && traces != 200)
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
    return 0;
}
