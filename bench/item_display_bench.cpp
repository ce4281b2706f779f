// The item grid of item testing: a search of 20,000 items loaded into the item
// display model and laid out for a view (aim: under 300 ms), and one hover update
// over 10,000 entries (aim: under 5 ms). Prints both against their aims.
#include "app/items/ItemDisplayModel.h"
#include "bench/BenchSupport.h"
#include "bench/ItemBenchData.h"
#include "bench/ItemGridView.h"
#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kItems = bench::Size(20000, 1000);
const int kHoverEntries = bench::Size(10000, 500);
constexpr double kSearchAimMs = 300;
constexpr double kHoverAimMs = 5;

std::string g_path;

class NoPrompts : public CDismissingPrompter {};

void BM_SearchLoadedAndLaidOut(benchmark::State& state) {
    CItemDisplayModel model;
    if (FAILED(model.OpenDatabase(g_path))) {
        state.SkipWithError("cannot open the item database");
        return;
    }
    BenchItemGridView view(model);
    int entries = 0;
    int n = 0;
    for (auto _ : state) {
        // Each run a different text, so none is skipped as a repeat.
        model.LoadSqlItems("SELECT IID, ItemName FROM tblITEM WHERE IID > " + std::to_string(-++n) +
                               " ORDER BY ItemName COLLATE NOCASEU;",
                           nullptr);
        entries = model.GetDisplayItemSet().GetCount();
    }
    state.counters["entries"] = entries;
    model.CloseDatabase(false);
}

void BM_HoverUpdate(benchmark::State& state) {
    CItemDisplayModel model;
    BenchItemGridView view(model);
    std::vector<CItem> items(kHoverEntries);
    std::vector<CItem*> list;
    for (int i = 0; i < kHoverEntries; ++i) {
        items[static_cast<std::size_t>(i)].m_IID = i + 1;
        items[static_cast<std::size_t>(i)].m_ItemName = "Item " + std::to_string(i);
        list.push_back(&items[static_cast<std::size_t>(i)]);
    }
    model.LoadDisplayItems(&list);
    int y = 0;
    for (auto _ : state) {
        y = (y + 7) % 900;
        benchmark::DoNotOptimize(model.UpdateHoverItem(300, y));
    }
}

}  // namespace

BENCHMARK(BM_SearchLoadedAndLaidOut)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_HoverUpdate)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-display-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    NoPrompts prompts;
    SetPrompter(&prompts);
    SetBeepHandler([](UINT) {});  // a new display with many pages starts with a beep

    g_path = folder.File("item.mdb");
    if (!bench::MakeItemBenchDatabase(g_path, kItems))
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\n%-44s %12s %10s\n", "Item grid", "time (ms)", "aim (ms)");
    if (const double* ms = times.Ms("BM_SearchLoadedAndLaidOut"))
        std::printf("%-44s %12.1f %10.0f\n", "search of 20,000 items loaded and laid out", *ms, kSearchAimMs);
    if (const double* ms = times.Ms("BM_HoverUpdate"))
        std::printf("%-44s %12.3f %10.0f\n", "hover update over 10,000 entries", *ms, kHoverAimMs);
    SetBeepHandler({});
    SetPrompter(nullptr);
    return 0;
}
