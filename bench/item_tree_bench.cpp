// The item tree bar's search: with one box of the tree checked, a click on a second
// box runs the two-condition search over 20,000 items until the grid is laid out
// for the view. Prints the time of that click.
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemShortcutBar.h"
#include "bench/BenchApp.h"
#include "bench/ItemBenchData.h"
#include "bench/ItemGridView.h"
#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"

#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const int kItems = bench::Size(20000, 1000);

std::string g_path;

QTreeWidgetItem* Find(const CItemShortcutBar& bar, const char* text) {
    const auto found = bar.GetTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Generated item n carries meridian 20 + n % 14 ("Lung" for multiples of 14) and
// substance 11 + n % 3 ("Herbal" for multiples of 3): both are the multiples of 42.
void BM_SecondBoxSearchedAndLaidOut(benchmark::State& state) {
    CItemDisplayModel model;
    if (!model.InitModel(g_path)) {
        state.SkipWithError("cannot open the item database");
        return;
    }
    BenchItemGridView view(model);
    CItemShortcutBar bar(&model, nullptr, nullptr);
    QTreeWidgetItem* first = Find(bar, "Lung");
    QTreeWidgetItem* second = Find(bar, "Herbal");
    if (first == nullptr || second == nullptr) {
        state.SkipWithError("the fixture's tree lacks its states");
        return;
    }
    int items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.ResetSpeedTest();   // clears every box, unasked
        first->setCheckState(0, Qt::Checked);
        state.ResumeTiming();
        second->setCheckState(0, Qt::Checked);
        items = model.GetItemCount();
    }
    state.counters["items"] = items;
    state.counters["conditions"] = model.GetNumIdentConditions();
    model.CloseDatabase(false);
}

}  // namespace

BENCHMARK(BM_SecondBoxSearchedAndLaidOut)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(10));

int main(int argc, char** argv) {
    bench::UiBenchProgram program("item-tree-bench", argc, argv);
    if (!program.Ok())
        return 1;
    SetBeepHandler([](UINT) {});   // a display of many pages starts with a beep
    g_path = program.Folder().File("item.mdb");
    if (!bench::MakeItemBenchDatabase(g_path, kItems))
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\n%-52s %12s\n", "Item tree", "time (ms)");
    if (const double* ms = times.Ms("BM_SecondBoxSearchedAndLaidOut"))
        std::printf("%-52s %12.1f\n", "second box of 20,000 items: searched and laid out", *ms);
    SetBeepHandler({});
    return 0;
}
