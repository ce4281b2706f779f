// Opening a session viewer on a stored session of 1,000 traces of 600 samples: the
// session loaded into the viewer model, one bar graph built per trace, sorted by
// peak, laid out, and the first paint of the graph column - each step on its own
// and all of them as the user meets them (a viewer window opened and the session
// selected in it). Prints the times per step.
#include "app/review/GraphView.h"
#include "app/review/SessionViewer.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "store/session/TraceData.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first value of each bench::Size gives the figures in the file's opening comment: 1,000
// traces of 600 samples.
const int kTraces = bench::Size(1000, 50);
const int kSamples = bench::Size(600, 100);
constexpr int kSessionId = 1;

CSessionModel* g_model = nullptr;

// Opens the file read-write without creating it, so bench::MakeDatabase must have made it first,
// as main does. One transaction inserts a patient, a tester, session 1 and kTraces trace rows. The
// first failure stops the remaining inserts, while the statement is still finalized and the
// database closed.
bool FillDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db,
                           "BEGIN;"
                           "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');"
                           "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Eva', 'Zeller');"
                           "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) "
                           "VALUES (1, 1, 1, 46000.5, 'Long session');",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    // Eight parameters, bound in this order: item text, point text, ItemID, Peak, Hold, Drop,
    // UncompressedSize, TraceData. Drop is quoted because DROP is an SQL keyword.
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO tblTraces (SessionID, ItemString, PointString, ItemID, PointID, "
                                  "PotencyID, DosageID, FilterID, Peak, Hold, \"Drop\", GridX, GridY, "
                                  "UncompressedSize, TraceData) VALUES (1,?,?,?,0,0,0,0,?,?,?,10,100,?,?)",
                                  -1, &insert, nullptr) == SQLITE_OK;
    std::vector<std::int32_t> samples(kSamples);
    for (int t = 0; ok && t < kTraces; ++t) {
        for (int i = 0; i < kSamples; ++i)
            samples[static_cast<std::size_t>(i)] = (i * 37 + t * 11) % 1000;
        const std::string item = "Item " + std::to_string(t) + " of the test run";
        const std::string point = "LI " + std::to_string(t % 20 + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, because item and point are destroyed at the
        // end of each pass.
        sqlite3_bind_text(insert, 1, item.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, point.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, t);
        // Scatters the peaks so that load order is not peak order and the sort has work to do:
        // traces 1, 2 and 3 get 919, 838 and 757.
        sqlite3_bind_int(insert, 4, (t * 7919) % 1000);
        // Hold is 400, except on every third trace (t % 3 == 0), where it is 0.
        sqlite3_bind_int(insert, 5, t % 3 ? 400 : 0);
        sqlite3_bind_int(insert, 6, t % 50);
        const std::vector<std::uint8_t> block = EncodeTraceData(samples.data(), samples.size());
        sqlite3_bind_int(insert, 7, static_cast<int>(block.size()));
        sqlite3_bind_blob(insert, 8, block.data(), static_cast<int>(block.size()), SQLITE_TRANSIENT);
        // Resetting after each row lets the one prepared statement serve every trace. All eight
        // parameters are bound again for each row.
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A viewer model and its bar-graph view, as a viewer window holds them.
struct Viewer {
    // Takes a new viewer model from g_model, so g_model must already be set, which main does
    // before the benchmarks run. Sort index 1 is set on both the model and the view.
    Viewer() : model(g_model->NewViewerModel()) {
        view.SetGraphType(0);
        view.SetModel(model);
        view.resize(900, 700);
        model->m_nSortIndex = 1;   // peak
        view.m_nSortIndex = 1;
    }
    ~Viewer() {
        // The view lets go of the model before the model is removed from g_model.
        view.SetModel(nullptr);
        g_model->RemoveViewerModel(model);
    }
    // Draws into an off-screen image the size of the viewport, so no window has to be shown.
    void Paint() {
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view.OnDraw(&painter, QPoint(0, 0));
    }
    CSessionViewerModel* model;
    CGraphView view;
};

// Each round reloads session 1 into the same model. The counter reports the count after the last
// load.
void BM_Load(benchmark::State& state) {
    Viewer viewer;
    for (auto _ : state)
        if (FAILED(viewer.model->m_Traces.LoadList(g_model, kSessionId, 0, false)))
            state.SkipWithError("the traces were not loaded");
    state.counters["traces"] = viewer.model->m_Traces.GetCount();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Build(benchmark::State& state) {
    Viewer viewer;
    // Loaded once, untimed, so that only building the bar graphs is measured.
    viewer.model->m_Traces.LoadList(g_model, kSessionId, 0, false);
    for (auto _ : state)
        viewer.view.BuildComponents();
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    Viewer viewer;
    viewer.model->m_Traces.LoadList(g_model, kSessionId, 0, false);
    for (auto _ : state) {
        // Rebuilding restores load order, untimed, before each sort. Without it, every round after
        // the first would sort an already sorted list.
        state.PauseTiming();
        viewer.view.BuildComponents();   // in load order again
        state.ResumeTiming();
        viewer.view.SortComponents();
    }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    Viewer viewer;
    viewer.model->m_Traces.LoadList(g_model, kSessionId, 0, false);
    // Build and sort run once, untimed, so that only the layout is measured.
    viewer.view.BuildComponents();
    viewer.view.SortComponents();
    for (auto _ : state)
        viewer.view.LayoutComponents();
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_FirstPaint(benchmark::State& state) {
    Viewer viewer;
    viewer.model->m_Traces.LoadList(g_model, kSessionId, 0, false);
    viewer.view.BuildComponents();
    viewer.view.SortComponents();
    viewer.view.LayoutComponents();
    // Load, build, sort and layout ran once above, so only the paint is timed.
    for (auto _ : state)
        viewer.Paint();
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

// As the user meets it: a viewer window opens, the session is selected in it and
// the graph column is painted once.
void BM_OpenViewer(benchmark::State& state) {
    for (auto _ : state) {
        // Opening the frame, selecting the session and one paint are timed. The check of the graph
        // count and the frame's deletion are paused out.
        auto* frame = CSessionViewerFrame::Open(*g_model);
        if (!frame || !g_model->SelectViewerSession(nullptr, frame->GetViewerId(), kSessionId)) {
            state.SkipWithError("the viewer did not open");
            delete frame;
            return;
        }
        CGraphView* view = frame->GetTabForm()->GetBarGraphForm()->GetView();
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view->OnDraw(&painter, QPoint(0, 0));
        painter.end();
        state.PauseTiming();
        // A wrong count records an error but still lets the frame be deleted.
        if (view->GetComponents().GetCount() != kTraces)
            state.SkipWithError("not every trace has its graph");
        delete frame;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenViewer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("viewer-bench");
    if (!folder.Ok())
        return 1;
    const std::string path = folder.File("session.mdb");
    // The database is made and filled before QApplication exists, so only the session model's own
    // work touches it afterwards.
    if (!bench::MakeDatabase(path, "session") || !FillDatabase(path)) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    QApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    auto model = std::make_unique<CSessionModel>();
    // A failure of either call ends the program before any benchmark runs; the benchmarks make
    // their own viewer models through Viewer.
    if (!model->InitDatabase() || !model->NewViewerModel()) {
        std::fprintf(stderr, "could not open the benchmark database\n");
        return 1;
    }
    g_model = model.get();

    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    // The model is torn down and the prompter cleared before the result of the run is checked, so
    // this teardown happens even when the run failed.
    g_model = nullptr;
    model.reset();
    SetPrompter(nullptr);
    if (!ran)
        return 1;
    std::printf("\nOpening a viewer on a session of %d traces of %d samples:\n", kTraces, kSamples);
    // Pairs benchmark names with the labels printed; a step without a recorded time is left out.
    const char* steps[][2] = {{"BM_Load", "load the traces"},       {"BM_Build", "build the bar graphs"},
                              {"BM_Sort", "sort by peak"},          {"BM_Layout", "lay out"},
                              {"BM_FirstPaint", "first paint"},     {"BM_OpenViewer", "all of it, window included"}};
    for (const auto& step : steps)
        if (const double* ms = times.Ms(step[0]))
            std::printf("  %-28s %9.2f ms\n", step[1], *ms);
    return 0;
}
