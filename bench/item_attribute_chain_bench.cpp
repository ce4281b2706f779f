// An item file whose attributes lead one to the next: 22 attributes of two states
// each, both states of every level leading to the next level (67 rows, 2^22 paths
// through them), beside the floor, the very same rows with the chain's own states
// leading nowhere (one path). Each is timed
//   - opened and shown: the main program's item model opening the file, its item
//     tree bar and the attribute-state tree of the dialogs and Tovcatalog's
//     attribute page on it;
//   - imported: the file opened as the import's source, merged with its attributes
//     into a copy of the user's file of 20,000 items, and the user's tree rebuilt,
//     as Import Items does.
// The chain must cost what its rows cost, not what its paths would: each figure is
// printed against the floor's with the aim of a ratio of at most 1.25, with the
// nodes, bar items and tree items each side built.
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemShortcutBar.h"
#include "bench/BenchApp.h"
#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/ItemStateTree.h"

#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const int kLevels = bench::Size(22, 6);
const int kUserItems = bench::Size(20000, 1000);
constexpr double kAim = 1.25;

std::string g_user;    // the user's file
std::string g_chain;   // the user's file with the chain
std::string g_floor;   // the same with the chain's states unlinked
std::string g_dest;    // where each import goes

struct Built {
    long nodes = 0;
    long barItems = 0;
    long treeItems = 0;
};
Built g_builtChain;
Built g_builtFloor;

long CountNodes(const CAttributeTreeNode* root) {
    long nodes = 0;
    for (const CAttributeTreeNode* node = root; node != nullptr; node = node->GetNextNode(root))
        ++nodes;
    return nodes;
}

long CountItems(QTreeWidget* tree) {
    long items = 0;
    for (QTreeWidgetItem* item = tree->topLevelItem(0); item != nullptr; item = CItemShortcutBar::NextInTreeOrder(item))
        ++items;
    return items;
}

void OpenAndShow(benchmark::State& state, const std::string& path, Built& built) {
    for (auto _ : state) {
        CItemDisplayModel model;
        if (!model.InitModel(path)) {
            state.SkipWithError("the file did not open");
            return;
        }
        CItemShortcutBar bar(&model, nullptr, nullptr);
        CItemStateTree tree;
        tree.Initialize(&model, nullptr, 0);
        built = {CountNodes(model.GetAttributeTree()), CountItems(bar.GetTree()), static_cast<long>(tree.GetCount())};
        model.CloseDatabase(false);
    }
    state.counters["nodes"] = static_cast<double>(built.nodes);
    state.counters["bar items"] = static_cast<double>(built.barItems);
    state.counters["tree items"] = static_cast<double>(built.treeItems);
}

void Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(g_dest);
        fs::copy_file(g_user, g_dest);
        auto user = std::make_unique<CItemModel>();
        if (!user->InitModel(g_dest)) {
            state.SkipWithError("the user's file did not open");
            return;
        }
        state.ResumeTiming();
        CItemModel source;
        if (!source.InitOutsideModel(path)) {
            state.SkipWithError("the source did not open");
            return;
        }
        CItemModel::MergeDatabase(&source, user.get(), &source.m_ItemList, false, true, true, false);
        user->m_nItemCount = user->GetItemCount();
        user->LoadAttributeTree();
        state.PauseTiming();
        state.counters["nodes"] = static_cast<double>(CountNodes(user->GetAttributeTree()));
        user.reset();
        state.ResumeTiming();
    }
}

void BM_OpenAndShowChain(benchmark::State& state) { OpenAndShow(state, g_chain, g_builtChain); }
void BM_OpenAndShowFloor(benchmark::State& state) { OpenAndShow(state, g_floor, g_builtFloor); }
void BM_ImportChain(benchmark::State& state) { Import(state, g_chain); }
void BM_ImportFloor(benchmark::State& state) { Import(state, g_floor); }

}  // namespace

BENCHMARK(BM_OpenAndShowChain)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();
BENCHMARK(BM_OpenAndShowFloor)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();
BENCHMARK(BM_ImportChain)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();
BENCHMARK(BM_ImportFloor)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();

int main(int argc, char** argv) {
    bench::UiBenchProgram program("item-attribute-chain-bench", argc, argv);
    if (!program.Ok())
        return 1;
    SetBeepHandler([](UINT) {});
    g_user = program.Folder().File("item.mdb");
    g_chain = program.Folder().File("chain.mdb");
    g_floor = program.Folder().File("floor.mdb");
    g_dest = program.Folder().File("dest.mdb");
    // The same items in all three; the chain linked, unlinked, or not there.
    itemfixture::ItemFixtureOptions options;
    options.items = kUserItems;
    HRESULT hr = itemfixture::MakeItemDatabase(g_user, options);
    options.chainLevels = kLevels;
    if (SUCCEEDED(hr))
        hr = itemfixture::MakeItemDatabase(g_chain, options);
    options.chainLinked = false;
    if (SUCCEEDED(hr))
        hr = itemfixture::MakeItemDatabase(g_floor, options);
    if (FAILED(hr)) {
        std::fprintf(stderr, "could not build the item databases (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times, bench::kSideBySide))
        return 1;
    std::printf("\nAttribute chain of %d levels (%d rows, 2^%d paths), a file of %d items, beside the same rows "
                "unlinked:\n",
                kLevels, 3 * kLevels + 1, kLevels, kUserItems);
    times.PrintAgainstFloor("opened and shown", "BM_OpenAndShowChain", "BM_OpenAndShowFloor", kAim);
    times.PrintAgainstFloor("imported, the user's tree rebuilt", "BM_ImportChain", "BM_ImportFloor", kAim);
    std::printf("  built: chain %ld nodes, %ld bar items, %ld tree items; floor %ld nodes, %ld bar items, %ld tree "
                "items\n",
                g_builtChain.nodes, g_builtChain.barItems, g_builtChain.treeItems, g_builtFloor.nodes,
                g_builtFloor.barItems, g_builtFloor.treeItems);
    SetBeepHandler({});
    return 0;
}
