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
//
// Then chains one state wide and 1,000, 10,000 and 100,000 levels deep (each level
// an attribute with one state leading to the next, an item linked to the deepest):
// the file opened by each tree that shows attributes - the main program's item
// model, its item tree bar, the attribute-state tree of the dialogs and of
// Tovcatalog's attribute page - and imported on both roads, the main program's
// Import Items and Tovcatalog's with its tree option (the import dialog run as the
// user runs it, into a small user's file, the user's tree rebuilt). A file must
// cost what its rows cost whatever their shape: each figure per level is printed
// against the 1,000-level chain's with the aim of a ratio of at most 1.3.
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemShortcutBar.h"
#include "bench/BenchApp.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/ItemStoreDialogs.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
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

// --- the deep chains --------------------------------------------------------------

// The depths, in one place: the first is the yardstick the others are held to, so a
// short run keeps it and drops from the end.
const std::array<int, 3> kDepths = {bench::Size(1000, 100), bench::Size(10000, 300), bench::Size(100000, 1000)};
constexpr double kDeepAim = 1.3;
constexpr int kDeepUserItems = 100;

std::string g_deepUser;                // the small user's file the imports go into
std::map<int, std::string> g_deepFiles;   // by depth

std::string DeepName(const char* what, int depth) { return StrFormat("%s %d", what, depth); }

// The user at the import: the file dialog gets the chain, every box OK (the summary
// kept); the import dialog, once it shows, imports everything (with the tree on
// Tovcatalog's road) and closes.
class ImportingUser : public CDismissingPrompter {
public:
    explicit ImportingUser(std::string file) : m_file(std::move(file)) {}
    int ShowMessageBox(const MessageBoxRequest& request) override {
        summary = request.text;
        return IDOK;
    }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override {
        FileDialogResult result;
        result.ok = true;
        result.paths = {m_file};
        return result;
    }
    std::string summary;

private:
    std::string m_file;
};

void RunImportDialog(int showOptions) {
    auto* watch = new QTimer;
    watch->setInterval(1);
    QObject::connect(watch, &QTimer::timeout, [watch, showOptions] {
        auto* dialog = qobject_cast<CItemImportDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        watch->stop();
        watch->deleteLater();
        if (showOptions != 0)
            GetDlgItem<QCheckBox>(dialog, CItemTransferDialog::IDC_TREE_OPTION)->setChecked(true);
        GetDlgItem<QAbstractButton>(dialog, CItemImportDialog::IDC_IMPORT_ALL)->click();
        GetDlgItem<QAbstractButton>(dialog, IDOK)->click();
    });
    watch->start();
}

void DeepModel(benchmark::State& state, int depth) {
    for (auto _ : state) {
        CItemDisplayModel model;
        if (!model.InitModel(g_deepFiles[depth])) {
            state.SkipWithError("the file did not open");
            return;
        }
        state.PauseTiming();
        state.counters["nodes"] = static_cast<double>(CountNodes(model.GetAttributeTree()));
        model.CloseDatabase(false);
        state.ResumeTiming();
    }
}

void DeepBar(benchmark::State& state, int depth) {
    for (auto _ : state) {
        state.PauseTiming();
        CItemDisplayModel model;
        if (!model.InitModel(g_deepFiles[depth])) {
            state.SkipWithError("the file did not open");
            return;
        }
        state.ResumeTiming();
        {
            CItemShortcutBar bar(&model, nullptr, nullptr);
            state.PauseTiming();
            state.counters["bar items"] = static_cast<double>(CountItems(bar.GetTree()));
            state.ResumeTiming();
        }
        state.PauseTiming();
        model.CloseDatabase(false);
        state.ResumeTiming();
    }
}

void DeepStateTree(benchmark::State& state, int depth) {
    for (auto _ : state) {
        state.PauseTiming();
        CItemDisplayModel model;
        if (!model.InitModel(g_deepFiles[depth])) {
            state.SkipWithError("the file did not open");
            return;
        }
        state.ResumeTiming();
        {
            CItemStateTree tree;
            tree.Initialize(&model, nullptr, 0);
            tree.LoadItem(1);
            state.PauseTiming();
            state.counters["tree items"] = static_cast<double>(tree.GetCount());
            state.ResumeTiming();
        }
        state.PauseTiming();
        model.CloseDatabase(false);
        state.ResumeTiming();
    }
}

void DeepImport(benchmark::State& state, int depth, int showOptions) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(g_dest);
        fs::copy_file(g_deepUser, g_dest);
        auto user = std::make_unique<CItemModel>();
        if (!user->InitModel(g_dest)) {
            state.SkipWithError("the user's file did not open");
            return;
        }
        ImportingUser importing(g_deepFiles[depth]);
        IPrompter* before = SetPrompter(&importing);
        state.ResumeTiming();
        RunImportDialog(showOptions);
        const int result = user->ImportItems(showOptions);
        state.PauseTiming();
        SetPrompter(before);
        const std::string added = StrFormat("Attributes added: %d\n", depth);
        if (result != 1 || importing.summary.find(added) == std::string::npos) {
            state.SkipWithError(("the import said: " + importing.summary).c_str());
            return;
        }
        state.counters["nodes"] = static_cast<double>(CountNodes(user->GetAttributeTree()));
        user.reset();
        state.ResumeTiming();
    }
}

void RegisterDeepChains() {
    for (const int depth : kDepths) {
        benchmark::RegisterBenchmark(DeepName("deep model", depth).c_str(), [depth](benchmark::State& s) { DeepModel(s, depth); })
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(DeepName("deep bar", depth).c_str(), [depth](benchmark::State& s) { DeepBar(s, depth); })
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(DeepName("deep state tree", depth).c_str(),
                                     [depth](benchmark::State& s) { DeepStateTree(s, depth); })
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        for (const int road : {0, 1})
            benchmark::RegisterBenchmark(DeepName(road == 0 ? "deep import Tovric" : "deep import Tovcatalog", depth).c_str(),
                                         [depth, road](benchmark::State& s) { DeepImport(s, depth, road); })
                ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
}

// One line per depth after the yardstick: the cost per level against the first
// depth's, and whether it is within the aim.
void PrintPerLevel(const bench::TimeRecorder& times, const char* what, const char* name) {
    const double* base = times.Ms(DeepName(name, kDepths[0]));
    if (base == nullptr) {
        std::printf("  %-36s  (not run)\n", what);
        return;
    }
    const double basePerLevel = *base / kDepths[0];
    std::printf("  %-36s  %6d levels %10.3f ms  %8.3f us a level\n", what, kDepths[0], *base, 1000 * basePerLevel);
    for (std::size_t i = 1; i < kDepths.size(); ++i) {
        const double* ms = times.Ms(DeepName(name, kDepths[i]));
        if (ms == nullptr)
            continue;
        const double perLevel = *ms / kDepths[i];
        const double ratio = perLevel / basePerLevel;
        std::printf("  %-36s  %6d levels %10.3f ms  %8.3f us a level   ratio %5.2f   aim %.2f: %s\n", "", kDepths[i],
                    *ms, 1000 * perLevel, ratio, kDeepAim, ratio <= kDeepAim ? "met" : "NOT MET");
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
    itemfixture::ItemFixtureOptions deep;
    deep.items = kDeepUserItems;
    g_deepUser = program.Folder().File("deep-user.mdb");
    if (SUCCEEDED(hr))
        hr = itemfixture::MakeItemDatabase(g_deepUser, deep);
    for (const int depth : kDepths) {
        // The chain's own items: a few, under names of their own.
        deep.items = 3;
        deep.deepLevels = depth;
        g_deepFiles[depth] = program.Folder().File(StrFormat("deep-%d.mdb", depth));
        if (SUCCEEDED(hr))
            hr = itemfixture::MakeItemDatabase(g_deepFiles[depth], deep);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "could not build the item databases (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    InstallItemStoreDialogs();
    RegisterDeepChains();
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
    std::printf("\nAttribute chains one state wide, each level's cost against the %d-level chain's:\n", kDepths[0]);
    PrintPerLevel(times, "opened by the item model", "deep model");
    PrintPerLevel(times, "shown by the item tree bar", "deep bar");
    PrintPerLevel(times, "shown by the attribute-state tree", "deep state tree");
    PrintPerLevel(times, "imported by Tovric's Import Items", "deep import Tovric");
    PrintPerLevel(times, "imported by Tovcatalog's (with tree)", "deep import Tovcatalog");
    SetBeepHandler({});
    return 0;
}
