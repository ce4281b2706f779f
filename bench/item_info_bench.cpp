// The item information list over 20,000 items: filling it (every item by name with
// its alternate name, columns sized) and one type-ahead step (the first row whose
// name begins with the typed letters, near the end of the list, scrolled into
// view). Prints both times.
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemInfoList.h"
#include "bench/BenchApp.h"
#include "bench/ItemBenchData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const int kItems = bench::Size(20000, 1000);

std::string g_path;

// The item database open and a list shown at the size of the page's list.
struct ShownList {
    explicit ShownList(benchmark::State& state) : ok(model.InitModel(g_path)) {
        if (!ok)
            state.SkipWithError("cannot open the item database");
        list.resize(600, 800);
        list.show();
    }
    ~ShownList() { model.CloseDatabase(false); }
    CItemDisplayModel model;
    CItemInfoListCtrl list;
    bool ok;
};

void BM_FillInformationList(benchmark::State& state) {
    ShownList shown(state);
    if (!shown.ok)
        return;
    CItemDisplayModel& model = shown.model;
    CItemInfoListCtrl& list = shown.list;
    for (auto _ : state) {
        list.InitList(&model);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.counters["rows"] = list.GetItemCount();
}

void BM_TypeAheadStep(benchmark::State& state) {
    ShownList shown(state);
    if (!shown.ok)
        return;
    CItemInfoListCtrl& list = shown.list;
    list.InitList(&shown.model);
    // The letters of a name near the end: the search walks nearly every row.
    const std::string typed = list.GetItemText(list.GetItemCount() - 3, 0);
    int row = -1;
    for (auto _ : state) {
        state.PauseTiming();
        list.EnsureVisible(0, false);
        state.ResumeTiming();
        row = list.FindRowStartingWith(typed);
        list.EnsureVisible(row, false);
    }
    state.counters["row"] = row;
}

}  // namespace

BENCHMARK(BM_FillInformationList)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_TypeAheadStep)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(20));

int main(int argc, char** argv) {
    bench::UiBenchProgram program("item-info-bench", argc, argv);
    if (!program.Ok())
        return 1;
    g_path = program.Folder().File("item.mdb");
    if (!bench::MakeItemBenchDatabase(g_path, kItems))
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\n%-52s %12s %10s\n", "Item information list", "time (ms)", "aim (ms)");
    if (const double* ms = times.Ms("BM_FillInformationList"))
        std::printf("%-52s %12.1f %10d\n", "filled with 20,000 items", *ms, 1000);
    if (const double* ms = times.Ms("BM_TypeAheadStep"))
        std::printf("%-52s %12.1f %10d\n", "one type-ahead step", *ms, 50);
    return 0;
}
