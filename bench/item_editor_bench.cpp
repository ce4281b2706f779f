// The item editor on an item database of 20,000 items: start-up to the first
// painted master grid (the application object's start-up on the file - the item
// model loads the attributes and items, the frame and the grid over tblITEM -
// until the grid's rows have been painted), and a search for a name prefix among
// the items (the grid then stands on the first match). Prints both against their
// aims.
#include "bench/BenchApp.h"
#include "bench/ItemBenchData.h"
#include "item_editor/MainFrame.h"
#include "item_editor/MainListForm.h"
#include "item_editor/TovcatalogApp.h"
#include "store/item/tests/ItemFixture.h"
#include "widgets/RecordGrid.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const int kItems = bench::Size(20000, 1000);
constexpr double kAimStartMs = 1000;
constexpr double kAimSearchMs = 50;

std::string g_path;
double g_startMs = 0;
double g_searchMs = 0;

double ElapsedMs(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

void BM_StartToFirstPaintedGrid(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<CTovcatalogApp>();
        if (!app->InitInstance(g_path) || !app->GetMainFrame()) {
            state.SkipWithError("the editor did not start");
            return;
        }
        CRecordGrid* grid = app->GetMainFrame()->ListForm()->Grid();
        grid->viewport()->repaint();
        const double ms = ElapsedMs(clock);
        state.PauseTiming();
        if (grid->Model()->rowCount() != kItems + 1) {
            state.SkipWithError("the grid does not show every item");
            return;
        }
        g_startMs = std::max(g_startMs, ms);
        app->GetMainFrame()->close();
        app.reset();   // closes and compacts: not part of the start
        state.ResumeTiming();
    }
    state.counters["start_ms"] = g_startMs;
}

void BM_PrefixSearch(benchmark::State& state) {
    CTovcatalogApp app;
    if (!app.InitInstance(g_path)) {
        state.SkipWithError("the editor did not start");
        return;
    }
    CMainListForm* list = app.GetMainFrame()->ListForm();
    int n = 0;
    for (auto _ : state) {
        // Names near the end of the order as well as the start of it.
        const int item = (n++ * 7919) % kItems + 1;
        const std::string name = itemfixture::GeneratedItemName(item);
        list->SearchEdit()->setText(QString::fromStdString(name.substr(0, std::min<std::size_t>(name.size(), 9))));
        QElapsedTimer clock;
        clock.start();
        list->OnSearch();
        list->Grid()->viewport()->repaint();
        g_searchMs = std::max(g_searchMs, ElapsedMs(clock));
        if (list->CurrentItemId() == 0 && list->GetItemId() == 0) {
            state.SkipWithError("the search found nothing");
            return;
        }
    }
    state.counters["search_ms"] = g_searchMs;
    app.GetMainFrame()->close();
}

}  // namespace

BENCHMARK(BM_StartToFirstPaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_PrefixSearch)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(50));

int main(int argc, char** argv) {
    bench::UiBenchProgram program("item-editor-bench", argc, argv);
    if (!program.Ok())
        return 1;
    g_path = program.Folder().File("item.mdb");
    if (!bench::MakeItemBenchDatabase(g_path, kItems))
        return 1;
    benchmark::ConsoleReporter reporter;
    if (!bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nItem editor on %d items:\n", kItems);
    std::printf("  start-up to the first painted grid: %8.1f ms (aim under %.0f ms)\n", g_startMs, kAimStartMs);
    std::printf("  prefix search, slowest of 50:       %8.1f ms (aim under %.0f ms)\n", g_searchMs, kAimSearchMs);
    return 0;
}
