// Opening an item database of 20,000 items with 2 KB notes and its attribute tree:
// CItemDatabase::OpenDatabase (validation, attributes and states, items into the
// map and the name-ordered list, progress window) next to reading the same rows
// with the SQLite API directly into plain structs (the floor). Reports the time per
// open and the resident memory the loaded data holds (growth of the process's
// resident set while the data is held, after handing freed memory back to the
// system between runs, outside the timed part); then both again, run by run in
// turn, five rounds (bench::RunAlternately), with their medians, the ratio and its
// aim.
#include "bench/BenchSupport.h"
#include "bench/ItemBenchData.h"
#include "platform/base/Result.h"
#include "platform/data/SqlFunctions.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemDatabase.h"
#include "store/item/tests/ItemFixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kItems = bench::Size(20000, 1000);
constexpr std::size_t kNotesBytes = 2048;
// The aim for the run-by-run ratio of the store's open time to the direct read's, as printed by
// PrintComparison at the end of main.
constexpr double kAimRatio = 1.15;

// The database both benchmarks read, built once in main before any run, so every iteration opens
// the same file.
std::string g_path;

// One side's results: ms is filled in main from the time recorder after the runs, rssMiB and rows
// by the benchmark itself; g_store is the store's open, g_direct the floor.
struct Figures {
    double ms = 0;
    double rssMiB = 0;
    int rows = 0;
};
Figures g_store;
Figures g_direct;

// malloc_trim(0) hands free heap pages back to the system, so the next resident reading starts
// low. Without it, a run that reuses the last run's freed 50 MiB would show a growth near 0.
void ReleaseFreedMemory() {
    malloc_trim(0);
}

// Every prompt would mean the open went wrong: say so and cancel it.
class NoPrompts : public CDismissingPrompter {
public:
    // Logs the text to stderr, then lets CDismissingPrompter give the answer it would give anyway.
    int ShowMessageBox(const MessageBoxRequest& r) override {
        std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        return CDismissingPrompter::ShowMessageBox(r);
    }
    // Logs the title and returns a value-initialised result.
    FileDialogResult ShowFileDialog(const FileDialogRequest& r) override {
        std::fprintf(stderr, "unexpected file dialog: %s\n", r.title.c_str());
        return {};
    }
};

// Each iteration trims, reads the resident set, opens, and takes the growth while the database is
// still held. The database is destroyed with timing paused, so only the open is timed.
void BM_OpenItemDatabase(benchmark::State& state) {
    double rss = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseFreedMemory();
        const double before = bench::ResidentMiB();
        state.ResumeTiming();
        auto db = std::make_unique<CItemDatabase>();
        if (FAILED(db->OpenDatabase(g_path))) {
            state.SkipWithError("the item database did not open");
            return;
        }
        // The largest growth over all iterations is kept, so a run that happened to reuse resident
        // pages does not lower the figure.
        rss = std::max(rss, bench::ResidentMiB() - before);
        rows = db->GetItemCount();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    // Only reached when every iteration succeeded; a skipped run returns before the counters and
    // g_store are set.
    state.counters["items"] = rows;
    state.counters["rss_MiB"] = rss;
    g_store.rssMiB = rss;
    g_store.rows = rows;
}

// What the direct reader keeps: the rows as plain structs.
struct ItemRow {
    int iid;
    std::string name, alternate, notes, help, audio, references;
    float relevance;
};
struct StateRow {
    int csid, cid;
    std::string name, notes;
    bool implicit;
    int linkChar;
    double minValue, maxValue;
};
struct CharRow {
    int cid;
    std::string name, notes, deltaType, units;
    bool required, tolerancePercent;
    int multistateType, statesUsed, parentChar;
    float availability, reliability, tolerance;
    // Filled per attribute from the second statement, in state-name order.
    std::vector<StateRow> states;
};

// sqlite3_column_text is called before sqlite3_column_bytes, the order in which the byte count is
// that of the UTF-8 text. The copy takes exactly that many bytes; a NULL column gives an empty
// string.
std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

bool ReadDirect(std::vector<CharRow>& chars, std::vector<ItemRow>& items) {
    sqlite3* db = nullptr;
    // The same locking as the store's connections: none inside SQLite.
    if (sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        RegisterTextFunctions(db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_stmt* states = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT * FROM tblCHAR ORDER BY CharName COLLATE NOCASEU", -1, &stmt,
                                 nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "SELECT * FROM tblCS WHERE CID = ? ORDER BY CharStateName COLLATE NOCASEU", -1,
                                 &states, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(stmt) == SQLITE_ROW) {
        // SELECT * yields the table's column order, but the braces follow CharRow's member order.
        // For example, column 4 goes to deltaType, 8 to units and 3 to required.
        CharRow c{sqlite3_column_int(stmt, 0), Text(stmt, 1), Text(stmt, 2), Text(stmt, 4), Text(stmt, 8),
                  sqlite3_column_int(stmt, 3) != 0, sqlite3_column_int(stmt, 10) != 0, sqlite3_column_int(stmt, 5),
                  sqlite3_column_int(stmt, 11), sqlite3_column_int(stmt, 12),
                  static_cast<float>(sqlite3_column_double(stmt, 6)),
                  static_cast<float>(sqlite3_column_double(stmt, 7)),
                  static_cast<float>(sqlite3_column_double(stmt, 9)), {}};
        // One prepared statement serves every attribute: bind, step to the end, then reset.
        // Binding again without the reset would be refused with SQLITE_MISUSE.
        sqlite3_bind_int(states, 1, c.cid);
        while (sqlite3_step(states) == SQLITE_ROW)
            c.states.push_back({sqlite3_column_int(states, 0), sqlite3_column_int(states, 1), Text(states, 2),
                                Text(states, 3), sqlite3_column_int(states, 4) != 0, sqlite3_column_int(states, 5),
                                sqlite3_column_double(states, 6), sqlite3_column_double(states, 7)});
        sqlite3_reset(states);
        chars.push_back(std::move(c));
    }
    sqlite3_finalize(stmt);
    sqlite3_finalize(states);
    // Nulled so that, when ok is already false and the next prepare is skipped, the finalize below
    // gets null rather than the handle already finalized.
    stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "SELECT * FROM tblITEM ORDER BY ItemName COLLATE NOCASEU", -1, &stmt,
                                  nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(stmt) == SQLITE_ROW)
        items.push_back({sqlite3_column_int(stmt, 0), Text(stmt, 1), Text(stmt, 2), Text(stmt, 3), Text(stmt, 5),
                         Text(stmt, 6), Text(stmt, 7), static_cast<float>(sqlite3_column_double(stmt, 4))});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

// Same shape as BM_OpenItemDatabase. The vectors live behind unique_ptr so they can be freed with
// timing paused before the next trim.
void BM_ReadRowsWithSqlite(benchmark::State& state) {
    double rss = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseFreedMemory();
        const double before = bench::ResidentMiB();
        state.ResumeTiming();
        auto chars = std::make_unique<std::vector<CharRow>>();
        auto items = std::make_unique<std::vector<ItemRow>>();
        if (!ReadDirect(*chars, *items)) {
            state.SkipWithError("SQLite could not read the rows");
            return;
        }
        rss = std::max(rss, bench::ResidentMiB() - before);
        rows = static_cast<int>(items->size());
        state.PauseTiming();
        chars.reset();
        items.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = rows;
    state.counters["rss_MiB"] = rss;
    g_direct.rssMiB = rss;
    g_direct.rows = rows;
}

}  // namespace

BENCHMARK(BM_OpenItemDatabase)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_ReadRowsWithSqlite)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));

// Order matters: scratch folder, Qt application, then the prompter, all before the database is
// built or opened.
int main(int argc, char** argv) {
    // Folders of its own, a display-less Qt, and no prompt ever waiting for a person.
    bench::ScratchFolder folder("item-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    NoPrompts prompts;
    // Installed before the database is built and before any run, so any prompt from either is
    // logged instead of waiting.
    SetPrompter(&prompts);

    g_path = folder.File("item.mdb");
    if (!bench::MakeItemBenchDatabase(g_path, kItems, kNotesBytes))
        return 1;
    std::printf("Item database: %d items with %zu-byte notes, %d attributes, %.1f MiB on disk\n", kItems,
                kNotesBytes, itemfixture::kAttributes,
                static_cast<double>(std::filesystem::file_size(g_path)) / (1024.0 * 1024.0));

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Ms gives null for a benchmark that did not run, for instance one left out by a filter; its
    // ms then stays 0.
    if (const double* ms = times.Ms("BM_OpenItemDatabase"))
        g_store.ms = *ms;
    if (const double* ms = times.Ms("BM_ReadRowsWithSqlite"))
        g_direct.ms = *ms;

    std::printf("\n%-36s %12s %16s %8s\n", "Opening the item database", "time (ms)", "resident (MiB)", "items");
    std::printf("%-36s %12.1f %16.1f %8d\n", "CItemDatabase::OpenDatabase", g_store.ms, g_store.rssMiB, g_store.rows);
    std::printf("%-36s %12.1f %16.1f %8d\n", "SQLite API, rows into structs", g_direct.ms, g_direct.rssMiB,
                g_direct.rows);
    // The ratio is printed only when the floor has both figures, which keeps the divisions off
    // zero.
    if (g_direct.ms > 0 && g_direct.rssMiB > 0)
        std::printf("%-36s %12.2fx %15.2fx\n", "ratio", g_store.ms / g_direct.ms, g_store.rssMiB / g_direct.rssMiB);
    // Both once more, run by run in turn, what each loaded freed untimed.
    std::unique_ptr<CItemDatabase> db;
    // Made once and cleared after each run rather than destroyed, so the outer vectors keep their
    // capacity between rounds while their rows are freed.
    auto chars = std::make_unique<std::vector<CharRow>>();
    auto items = std::make_unique<std::vector<ItemRow>>();
    const bench::Comparison open = bench::RunAlternately(
        {ReleaseFreedMemory,
         [&] {
             db = std::make_unique<CItemDatabase>();
             // Success also requires the full item count, so an open that loads fewer items counts
             // as a failure, not a fast run.
             return SUCCEEDED(db->OpenDatabase(g_path)) && db->GetItemCount() == kItems;
         },
         [&] { db.reset(); }},
        {ReleaseFreedMemory, [&] { return ReadDirect(*chars, *items) && items->size() == static_cast<std::size_t>(kItems); },
         [&] {
             chars->clear();
             items->clear();
         }},
        3);
    std::printf("\n");
    bench::PrintComparison("opening 20,000 items, run by run", open, kAimRatio, "SQLite API");

    // Cleared before prompts goes out of scope at the end of main.
    SetPrompter(nullptr);
    return 0;
}
