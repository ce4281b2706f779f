// The multiple item edit dialog on an item database of 20,000 items: with every
// second entry of its list selected (10,000 items, none of them side by side) and
// two states checked, Mark (the links through the one writer of links, one
// statement and transaction a state, then the selection of the used items) and
// Unmark (the links found for its question, answered Yes, then taken in one
// transaction), each timed from the button press to the end of its summary.
// Each is printed next to the aim of 1 s. Mark is set beside its floor too: the
// same links written through the SQLite API alone in the same transactions, one a
// state, with one check of each parent a transaction (the state once, each item
// once), the processor time of both compared (aim: at most 1.1).
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemDatabase.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/ItemStateTree.h"
#include "widgets/ListCtrlEx.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kItems = bench::Size(20000, 1000);
constexpr double kAimMs = 1000.0;
constexpr double kFloorAim = 1.1;
// The two states Mark writes: the user's own attribute's.
constexpr std::pair<const char*, long> kStates[] = {{"Acute", 41L}, {"Often used", 40L}};

CItemDatabase* g_db = nullptr;
std::string g_path;
CItemStateEditDialog* g_dialog = nullptr;

// Keeps the last summary of each and answers Unmark's question Yes; anything else
// would mean the run went wrong.
class SummaryPrompts : public CDismissingPrompter {
public:
    std::string mark;
    std::string unmark;
    int ShowMessageBox(const MessageBoxRequest& r) override {
        // Both states written for every item selected, none there before, no error;
        // Unmark takes them all again.
        const int items = (kItems + 1) / 2;
        const int links = items * static_cast<int>(std::size(kStates));
        const std::string marked = StrFormat("%d items processed.\n\n  %d item links added\n  0 links were there "
                                             "already", items, links);
        const std::string question = StrFormat("Remove %d item links from all %d selected items?", links, items);
        const std::string unmarked = StrFormat("%d items processed.\n\n  %d item links removed from %d items", items,
                                               links, items);
        if (r.text.rfind(question, 0) == 0)
            return IDYES;
        if (r.text.find("item links added") != std::string::npos)
            mark = r.text;
        else if (r.text.find("removed from") != std::string::npos)
            unmark = r.text;
        else
            std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        if (r.text != marked && r.text != unmarked)
            std::fprintf(stderr, "the run did not mark or unmark every item selected: %s\n", r.text.c_str());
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

// Every second entry, so that the selection is 10,000 separate pieces; shown
// before the time starts (its repaint is the selection's, not the button's).
void SelectEverySecond() {
    CListCtrlEx& list = *g_dialog->GetItemList();
    std::vector<int> rows;
    for (int row = 0; row < list.GetItemCount(); row += 2)
        rows.push_back(row);
    list.SetSelectedRows(rows);
    QApplication::processEvents();
}

// The processor time the process has used, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// The items every second entry of the list holds, as Mark takes them: in the
// file's order of the items.
std::vector<long> EverySecondItem() {
    CListCtrlEx& list = *g_dialog->GetItemList();
    std::vector<long> iids;
    for (int row = 0; row < list.GetItemCount(); row += 2)
        iids.push_back(static_cast<long>(list.GetItemData(row)));
    std::sort(iids.begin(), iids.end());
    return iids;
}

void BM_Mark(benchmark::State& state) {
    for (auto _ : state) {
        SelectEverySecond();
        const double start = CpuSeconds();
        g_dialog->OnBtnMark();
        state.SetIterationTime(CpuSeconds() - start);
        SelectEverySecond();
        g_dialog->OnBtnUnmark();
    }
}

// The floor of Mark: each state's links in a transaction of its own, the state
// checked once and each item once in it, each link one insert (a link the item
// carries is the key's conflict).
bool FloorMark(sqlite3* db, const std::vector<long>& iids) {
    sqlite3_stmt* stateThere = nullptr;
    sqlite3_stmt* itemThere = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT 1 FROM tblCS JOIN tblCHAR ON tblCHAR.CID = tblCS.CID "
                                     "WHERE tblCS.CID = ? AND tblCS.CSID = ?;", -1, &stateThere, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "SELECT 1 FROM tblITEM WHERE IID = ?;", -1, &itemThere, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) "
                                     "VALUES (?, ?, ?, NULL, NULL, NULL, 0) ON CONFLICT DO NOTHING;",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (const auto& [name, csid] : kStates) {
        if (!ok || sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            ok = false;
            break;
        }
        sqlite3_bind_int64(stateThere, 1, itemfixture::kFavouritesCID);
        sqlite3_bind_int64(stateThere, 2, csid);
        const bool there = sqlite3_step(stateThere) == SQLITE_ROW;
        sqlite3_reset(stateThere);
        for (auto it = iids.begin(); there && ok && it != iids.end(); ++it) {
            sqlite3_bind_int64(itemThere, 1, *it);
            const bool item = sqlite3_step(itemThere) == SQLITE_ROW;
            sqlite3_reset(itemThere);
            if (!item)
                continue;
            sqlite3_bind_int64(insert, 1, *it);
            sqlite3_bind_int64(insert, 2, itemfixture::kFavouritesCID);
            sqlite3_bind_int64(insert, 3, csid);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        ok = sqlite3_exec(db, ok ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
    sqlite3_finalize(stateThere);
    sqlite3_finalize(itemThere);
    sqlite3_finalize(insert);
    return ok;
}

void BM_MarkFloor(benchmark::State& state) {
    const std::vector<long> iids = EverySecondItem();
    sqlite3* db = nullptr;
    // A connection as the program opens one (one thread, temporary files in memory).
    if (sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("the floor could not open the file");
        return;
    }
    for (auto _ : state) {
        const double start = CpuSeconds();
        const bool ok = FloorMark(db, iids);
        state.SetIterationTime(CpuSeconds() - start);
        if (!ok || sqlite3_exec(db, "DELETE FROM tblDESCR WHERE CID = 30 AND CSID IN (40, 41);", nullptr, nullptr,
                                nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close(db);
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

// Mark and its floor by the processor time they take (the rest of a busy machine
// weighs on neither); Unmark by the time the user waits.
BENCHMARK(BM_Mark)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseManualTime();
BENCHMARK(BM_MarkFloor)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(3))->UseManualTime();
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
    g_path = path;
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(path, options))) {
        std::fprintf(stderr, "could not build the item database\n");
        return 1;
    }
    // The fixture puts every fifth item into "Often used": taken out, so that every
    // Mark writes all its links, as each after the floor's first round does (the
    // floor deletes the two states' links after each of its rounds).
    sqlite3* setup = nullptr;
    const bool cleared = sqlite3_open_v2(path.c_str(), &setup, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                         sqlite3_exec(setup, "DELETE FROM tblDESCR WHERE CID = 30 AND CSID IN (40, 41);", nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(setup);
    if (!cleared) {
        std::fprintf(stderr, "could not take the fixture's favourites out\n");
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
    for (const auto& [name, csid] : kStates) {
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
    if (!bench::RunBenchmarks(argc, argv, times, bench::kSideBySide))
        return 1;
    std::printf("\n%-40s %12s %12s\n", "Multiple item edit, 10,000 items", "time (ms)", "aim (ms)");
    std::printf("(Mark: processor time; Unmark: the time the user waits)\n");
    for (const auto& [what, name] : {std::pair{"Mark of two states", "BM_Mark"}, {"Unmark of two states", "BM_Unmark"}})
        if (const double* ms = times.Ms(name))
            std::printf("%-40s %12.1f %12.0f  %s\n", what, *ms, kAimMs, *ms <= kAimMs ? "met" : "MISSED");
    std::printf("\nMark against its floor (processor time, median of 5 rounds):\n");
    times.PrintAgainstFloor("Mark of two states on 10,000 items", "BM_Mark", "BM_MarkFloor", kFloorAim);
    std::printf("\nMark's summary:\n%s\n\nUnmark's summary:\n%s\n", prompts.mark.c_str(), prompts.unmark.c_str());

    dialog.reset();
    db.reset();
    SetPrompter(nullptr);
    return 0;
}
