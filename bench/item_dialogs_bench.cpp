// The multiple item edit dialog on an item database of 20,000 items: with every
// second entry of its list selected (10,000 items, none of them side by side) and
// two states checked, Mark (one insert-or-ignore statement per state over the
// 10,000 items, then the selection of the used items) and Unmark (one delete per
// state), each timed from the button press to the end of its summary. Each is
// printed next to the aim of 1 s.
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemDatabase.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/ItemStateTree.h"
#include "widgets/ListCtrlEx.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kItems = bench::Size(20000, 1000);
constexpr double kAimMs = 1000.0;

CItemDatabase* g_db = nullptr;
CItemStateEditDialog* g_dialog = nullptr;

// Keeps the last summary of each; anything else would mean the run went wrong.
class SummaryPrompts : public CDismissingPrompter {
public:
    std::string mark;
    std::string unmark;
    int ShowMessageBox(const MessageBoxRequest& r) override {
        if (r.text.find("added successfully") != std::string::npos)
            mark = r.text;
        else if (r.text.find("deleted successfully") != std::string::npos)
            unmark = r.text;
        else
            std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        return DismissAnswer(r.type);
    }
};
SummaryPrompts* g_prompts = nullptr;

// The node below the root's children reached by these texts.
HTREEITEM Node(CTreeCtrl& tree, const char* state, const char* child) {
    for (HTREEITEM s = tree.GetChildItem(tree.GetRootItem()); s != nullptr; s = tree.GetNextSiblingItem(s))
        if (tree.GetItemText(s) == state)
            for (HTREEITEM c = tree.GetChildItem(s); c != nullptr; c = tree.GetNextSiblingItem(c))
                if (tree.GetItemText(c) == child)
                    return c;
    return nullptr;
}

// Every second entry, so that the selection is 10,000 separate pieces.
void SelectEverySecond() {
    CListCtrlEx& list = *g_dialog->GetItemList();
    std::vector<int> rows;
    for (int row = 0; row < list.GetItemCount(); row += 2)
        rows.push_back(row);
    list.SetSelectedRows(rows);
}

void BM_Mark(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SelectEverySecond();
        state.ResumeTiming();
        g_dialog->OnBtnMark();
        state.PauseTiming();
        SelectEverySecond();
        g_dialog->OnBtnUnmark();
        state.ResumeTiming();
    }
}

void BM_Unmark(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SelectEverySecond();
        g_dialog->OnBtnMark();
        SelectEverySecond();
        state.ResumeTiming();
        g_dialog->OnBtnUnmark();
    }
}

BENCHMARK(BM_Mark)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();
BENCHMARK(BM_Unmark)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-dialogs-bench");
    if (!folder.Ok()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    QApplication app(argc, argv);
    SummaryPrompts prompts;
    g_prompts = &prompts;
    SetPrompter(&prompts);

    const std::string path = folder.File("item.mdb");
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(path, options))) {
        std::fprintf(stderr, "could not build the item database\n");
        return 1;
    }
    auto db = std::make_unique<CItemDatabase>();
    if (FAILED(db->OpenDatabase(path))) {
        std::fprintf(stderr, "the item database did not open\n");
        return 1;
    }
    g_db = db.get();
    auto dialog = std::make_unique<CItemStateEditDialog>(g_db);
    dialog->show();
    g_dialog = dialog.get();
    // Two states of the user's own attribute, checked and chosen as the user's
    // clicks would leave them (without their ancestors, so two statements run).
    CItemStateTree& tree = *dialog->GetTree();
    CChar* favourites = g_db->m_pCharList->GetCharFromId(itemfixture::kFavouritesCID);
    for (const auto& [name, csid] : {std::pair{"Acute", 41L}, {"Often used", 40L}}) {
        const HTREEITEM node = Node(tree, "Favourites", name);
        if (node == nullptr || favourites == nullptr) {
            std::fprintf(stderr, "no state %s in the tree\n", name);
            return 1;
        }
        tree.SetCheck(node, true);
        favourites->AddState(csid);
    }
    std::printf("Item database: %d items; %d selected, every second one; states Acute and Often used\n", kItems,
                kItems / 2);

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\n%-40s %12s %12s\n", "Multiple item edit, 10,000 items", "time (ms)", "aim (ms)");
    for (const auto& [what, name] : {std::pair{"Mark of two states", "BM_Mark"}, {"Unmark of two states", "BM_Unmark"}})
        if (const double* ms = times.Ms(name))
            std::printf("%-40s %12.1f %12.0f  %s\n", what, *ms, kAimMs, *ms <= kAimMs ? "met" : "MISSED");
    std::printf("\nMark's summary:\n%s\n\nUnmark's summary:\n%s\n", prompts.mark.c_str(), prompts.unmark.c_str());

    dialog.reset();
    db.reset();
    SetPrompter(nullptr);
    return 0;
}
