// Saving a session: CSessionModel::SaveSession of 200 stored traces of 600 samples
// and 5 hold-tray items, against inserting the same rows - the session row, the
// traces and the tray items in one transaction - with the SQLite API directly, in
// the same run on the same database file, then run by run in turn, five rounds.
// Prints both medians and their ratio beside its limit.
//
// The limit is about the database save path, so SaveSession is timed from the
// user's OK to the end of its commit (SaveClock.h): opening, filling and closing
// the modal dialog is user-interface work the SQLite side has no share in. Between
// runs each side empties the tables through its own connection, as the program
// never has its tables emptied under it; a change made through another connection
// would make SQLite drop the model's page cache, a cost only the timed model would
// pay.
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "bench/SaveClock.h"
#include "bench/SqliteSessionRows.h"
#include "platform/base/Result.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kTraces = bench::Size(200, 20);
const int kSamples = bench::Size(600, 100);
constexpr int kTrayItems = 5;

std::string g_databasePath;
CSessionModel* g_model = nullptr;

// Through the model's own connection, which keeps its page cache.
bool EmptyModelSessions(CSessionModel& model) {
    for (const char* sql : {"DELETE FROM tblSessions;", "DELETE FROM tblTraces;", "DELETE FROM tblTrayItems;"})
        if (FAILED(model.ExecuteSQL(sql, false)))
            return false;
    return true;
}

std::unique_ptr<CMeasurementTrace> MakeTrace(int t) {
    auto trace = bench::MakeTrace(t, kSamples);
    trace->m_ItemID = t;
    trace->m_PointID = t % 20;
    return trace;
}

// Clicks Save in the save dialog once it is open, with the clock armed. The
// timer goes with the run, so an answer never outlives it.
void AnswerSave(QTimer& timer, bench::SaveClock& clock) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&clock] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            if (auto* save = GetDlgItem<QAbstractButton>(dialog, IDOK)) {
                clock.Arm(dialog);
                save->click();
            }
    });
    timer.start(0);
}

bench::SaveClock* g_clock = nullptr;

void BM_SaveSession_Tovric(benchmark::State& state) {
    CSessionModel& model = *g_model;
    for (auto _ : state) {
        if (!EmptyModelSessions(model)) {
            state.SkipWithError("the tables were not emptied");
            return;
        }
        QTimer answer;
        AnswerSave(answer, *g_clock);
        const int saved = model.SaveSession();
        if (saved != 1 || g_clock->Ms() < 0) {
            state.SkipWithError("the session was not saved");
            return;
        }
        state.SetIterationTime(g_clock->Ms() / 1000.0);
    }
}
BENCHMARK(BM_SaveSession_Tovric)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SaveSession_Sqlite(benchmark::State& state) {
    std::vector<std::unique_ptr<CMeasurementTrace>> traces;
    for (int t = 0; t < kTraces; ++t)
        traces.push_back(MakeTrace(t));
    bench::SqliteSessionRows rows(g_databasePath);
    for (auto _ : state) {
        rows.EmptySessions();
        const auto start = std::chrono::steady_clock::now();
        if (!rows.Write(traces, kTrayItems)) {
            state.SkipWithError("the rows were not inserted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SaveSession_Sqlite)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("session-save-bench");
    if (!folder.Ok())
        return 1;
    g_databasePath = folder.File("session.mdb");
    if (!bench::MakeDatabase(g_databasePath, "session", bench::SessionRows(0))) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    QApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    auto model = std::make_unique<CSessionModel>();
    // The clock hears of the saved session before anyone else.
    auto clock = std::make_unique<bench::SaveClock>(*model);
    if (!model->InitDatabase() || !model->NewViewerModel()) {
        std::fprintf(stderr, "could not open the benchmark database\n");
        return 1;
    }
    for (int t = 0; t < kTraces; ++t)
        CAddTraceCmd(*model, MakeTrace(t), true).Execute();
    CHoldTray* tray = model->m_pHoldTrayList->GetItemFromId(1);
    for (int i = 0; tray && i < kTrayItems; ++i) {
        auto* item = new CHoldTrayItem;
        item->m_TrayID = 1;
        item->m_ItemName = "Tray item";
        item->m_ItemID = i;
        tray->m_Items.AddToEnd(item);
    }
    g_model = model.get();
    g_clock = clock.get();

    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    // Both once more, run by run in turn; the save's own figure is the clock's.
    std::unique_ptr<QTimer> answer;
    double saveMs = -1;
    std::vector<std::unique_ptr<CMeasurementTrace>> traces;
    for (int t = 0; t < kTraces; ++t)
        traces.push_back(MakeTrace(t));
    bench::SqliteSessionRows rows(g_databasePath);
    bench::Comparison save;
    if (ran)
        save = bench::RunAlternately(
            {[&] {
                 EmptyModelSessions(*model);
                 answer = std::make_unique<QTimer>();
                 AnswerSave(*answer, *clock);
             },
             [&] {
                 const bool saved = model->SaveSession() == 1 && clock->Ms() >= 0;
                 saveMs = clock->Ms();
                 return saved;
             },
             [&] { answer.reset(); }, &saveMs},
            {[&] { rows.EmptySessions(); }, [&] { return rows.Write(traces, kTrayItems); }, {}}, 5);
    g_model = nullptr;
    g_clock = nullptr;
    clock.reset();
    model.reset();
    SetPrompter(nullptr);
    if (!ran)
        return 1;
    std::printf("\n%d traces of %d samples and %d tray items:\n", kTraces, kSamples, kTrayItems);
    bench::PrintComparison("SaveSession, from OK to the commit", save, 1.5, "SQLite API");
    return 0;
}
