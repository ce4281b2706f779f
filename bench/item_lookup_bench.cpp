// The item lookup dialog's lists on an item database of 20,000 items, each linked to
// all 30 attribute states (600,000 link rows): filling the attribute list with the
// link count of every attribute, and filling the item list with what a search step
// finds (all 20,000 items) up to its first paint. Each is printed next to the aim
// of 1 s.
#include "bench/BenchApp.h"
#include "platform/base/Result.h"
#include "store/item/ItemDatabase.h"
#include "store/item/tests/ItemFixture.h"
#include "store/itemdlg/LookupListCtrls.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

const int kItems = bench::Size(20000, 1000);
constexpr double kAimMs = 1000.0;

CItemDatabase* g_db = nullptr;
CCharacterListCtrl* g_chars = nullptr;
CItemListCtrl* g_items = nullptr;
std::string g_statement;

void BM_FillAttributeList(benchmark::State& state) {
    for (auto _ : state)
        g_chars->Initialize(g_db);
}

void BM_FillItemList(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        g_items->LoadListItems(std::string());
        QApplication::processEvents();
        state.ResumeTiming();
        g_items->LoadListItems(g_statement);
        QApplication::processEvents();
    }
}

BENCHMARK(BM_FillAttributeList)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5))->UseRealTime();
BENCHMARK(BM_FillItemList)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5))->UseRealTime();

// One more state, then every item linked to every state: 20,000 x 30 rows.
bool LinkEverything(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (42, 30, 'Chronic');"
                           "INSERT OR IGNORE INTO tblDESCR (IID, CID, CSID, X, SEQ) "
                           "SELECT tblITEM.IID, tblCS.CID, tblCS.CSID, 0, 0 FROM tblITEM, tblCS;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("item-lookup-bench", argc, argv);
    if (!program.Ok()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }

    const std::string path = program.Folder().File("item.mdb");
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(path, options)) || !LinkEverything(path)) {
        std::fprintf(stderr, "could not build the item database\n");
        return 1;
    }
    auto db = std::make_unique<CItemDatabase>();
    if (FAILED(db->OpenDatabase(path))) {
        std::fprintf(stderr, "the item database did not open\n");
        return 1;
    }
    g_db = db.get();

    auto chars = std::make_unique<CCharacterListCtrl>();
    chars->resize(400, 300);
    chars->show();
    g_chars = chars.get();
    auto items = std::make_unique<CItemListCtrl>();
    items->resize(400, 600);
    items->Initialize(g_db, 1, std::string());
    items->show();
    g_items = items.get();
    // One step: the meridian Lung, which every item carries.
    g_db->AddCondition(0, itemfixture::kMeridianCID, "UM", itemfixture::kFirstMeridianCSID, "Lung", 0);
    g_statement = g_db->GetSQLStatement();

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;

    long links = 0;
    for (int row = 0; row < g_chars->GetItemCount(); ++row)
        links += std::stol(g_chars->GetItemText(row, 2));
    std::printf("\nItem database: %d items, %ld link rows counted over %d attributes; the search found %d items\n",
                kItems, links, g_chars->GetItemCount(), g_items->GetItemCount());
    std::printf("\n%-44s %12s %12s\n", "Item lookup", "time (ms)", "aim (ms)");
    for (const auto& [what, name] : {std::pair{"Attribute list with counts", "BM_FillAttributeList"},
                                     {"Item list of a search (20,000 items)", "BM_FillItemList"}})
        if (const double* ms = times.Ms(name))
            std::printf("%-44s %12.1f %12.0f  %s\n", what, *ms, kAimMs, *ms <= kAimMs ? "met" : "MISSED");

    g_db->ClearAllCond();
    items.reset();
    chars.reset();
    db.reset();
    return 0;
}
