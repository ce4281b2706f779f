// The item information list over 20,000 items: filling it (every item by name with
// its alternate name, columns sized) and one type-ahead step (the first row whose
// name begins with the typed letters, near the end of the list, scrolled into
// view). Prints both times.
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemInfoList.h"
#include "bench/BenchApp.h"
#include "platform/base/Result.h"
#include "store/item/tests/ItemFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kItems = 20000;

std::string g_path;

bool Open(CItemDisplayModel& model, benchmark::State& state) {
    if (model.InitModel(g_path))
        return true;
    state.SkipWithError("cannot open the item database");
    return false;
}

void BM_FillInformationList(benchmark::State& state) {
    CItemDisplayModel model;
    if (!Open(model, state))
        return;
    CItemInfoListCtrl list;
    list.resize(600, 800);
    list.show();
    for (auto _ : state) {
        list.InitList(&model);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.counters["rows"] = list.GetItemCount();
    model.CloseDatabase(false);
}

void BM_TypeAheadStep(benchmark::State& state) {
    CItemDisplayModel model;
    if (!Open(model, state))
        return;
    CItemInfoListCtrl list;
    list.resize(600, 800);
    list.show();
    list.InitList(&model);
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
    model.CloseDatabase(false);
}

}  // namespace

BENCHMARK(BM_FillInformationList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeAheadStep)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    bench::UiBenchProgram program("item-info-bench", argc, argv);
    if (!program.Ok())
        return 1;
    g_path = program.Folder().File("item.mdb");
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(g_path, options))) {
        std::fprintf(stderr, "could not build the item database\n");
        return 1;
    }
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
