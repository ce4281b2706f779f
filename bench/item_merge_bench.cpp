// Importing 20,000 items with 30 links each through CItemModel::MergeDatabase: once
// into an empty item database (every item added with its links) and once over a
// database that holds them all already (every item compared with the source's and
// left as it was). The merge commits in batches of up to 100 items or 250 ms with a
// savepoint per item. Each import is set beside its floor (ItemMergeFloor.h: the
// same rows written through the SQLite API alone in the same batches, each parent
// checked once a batch), both by the processor time they take, so that the rest of
// a busy machine weighs on neither (aim: at most 1.1). Prints both, items and links
// per second, what one bare commit costs on this disk (the batches' commits are a
// part of the time that depends on the disk alone), and the merge's own summary.
#include "bench/BenchSupport.h"
#include "bench/ItemMergeFloor.h"
#include "bench/ItemMergeRuns.h"
#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int kItems = bench::Size(20000, 200);
// Every state of the file: 4 of attribute 1, 3 each of 2 and 3, 4 of 5 (one added
// below), 14 of 9 and the 2 folders.
constexpr int kLinksPerItem = 30;
constexpr double kFloorAim = 1.1;
// The thirtieth state, in the source and the destination alike.
constexpr const char* kAddedState =
    "INSERT INTO tblCS (CSID, CID, CharStateName, Implicit, LinkChar, MinValue, MaxValue) "
    "VALUES (14, 5, 'Animal', 0, 0, 0, 0)";

std::string g_root;
std::string g_source;
std::string g_template;

struct Figures {
    double ms = 0;
    double floorMs = 0;
    long links = 0;
    long floorLinks = 0;
    std::string summary;
};
Figures g_add;
Figures g_update;
std::vector<bench::FloorItem> g_sourceItems;

bench::MergeSummaryPrompts* g_prompts = nullptr;

// Runs the statements in one transaction.
HRESULT Exec(const std::string& path, const std::vector<std::string>& statements) {
    CDataSource source;
    CSession session;
    HRESULT hr = source.OpenFromFile(path);
    if (SUCCEEDED(hr))
        hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = session.StartTransaction();
    for (std::size_t i = 0; SUCCEEDED(hr) && i < statements.size(); ++i) {
        CCommand command;
        hr = command.Execute(session, statements[i]);
    }
    if (SUCCEEDED(hr))
        hr = session.Commit();
    return hr;
}

long CountLinks(const std::string& path) {
    CDataSource source;
    CSession session;
    CCommand command;
    std::int64_t count = -1;
    if (SUCCEEDED(source.OpenFromFile(path)) && SUCCEEDED(session.Open(source)) &&
        SUCCEEDED(command.Open(session, "SELECT count(*) FROM tblDESCR")) && command.MoveFirst() == S_OK)
        command.GetInt64(1, count);
    return static_cast<long>(count);
}

// One import of the whole source into a fresh copy of `start`, by the program,
// timed by the processor time it takes.
void RunImport(benchmark::State& state, const std::string& start, Figures& figures) {
    CItemModel source;
    if (!source.InitModel(g_source)) {
        state.SkipWithError("the source did not open");
        return;
    }
    const std::string dest = g_root + "/dest.mdb";
    for (auto _ : state) {
        fs::remove(dest);
        fs::copy_file(start, dest);
        auto model = std::make_unique<CItemModel>();
        if (!model->InitModel(dest)) {
            state.SkipWithError("the destination did not open");
            return;
        }
        g_prompts->expected = kItems;
        const double cpu = bench::ProcessCpuMs();
        CItemModel::MergeDatabase(&source, model.get(), &source.m_ItemList, false, false, true, false);
        state.SetIterationTime((bench::ProcessCpuMs() - cpu) / 1000.0);
        model.reset();
        figures.summary = g_prompts->last;
        figures.links = CountLinks(dest);
    }
    state.counters["items/s"] = benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["links/s"] =
        benchmark::Counter(static_cast<double>(kItems) * kLinksPerItem, benchmark::Counter::kIsIterationInvariantRate);
}

// The source's items for the floor, as the program's source model lists them.
bool ReadSourceItems() {
    CItemModel source;
    return source.InitModel(g_source) && bench::ReadFloorItems(g_source, g_sourceItems, &source.m_ItemList);
}

// The same import on the floor.
void RunFloor(benchmark::State& state, const std::string& start, Figures& figures) {
    const std::string dest = g_root + "/floor.mdb";
    for (auto _ : state) {
        fs::remove(dest);
        fs::copy_file(start, dest);
        bench::FloorImport floor;
        bench::FloorCounts counts;
        const double cpu = bench::ProcessCpuMs();
        const bool ok = floor.Run(g_source, dest, g_sourceItems, counts);
        state.SetIterationTime((bench::ProcessCpuMs() - cpu) / 1000.0);
        if (!ok) {
            state.SkipWithError("the floor failed");
            return;
        }
        figures.floorLinks = CountLinks(dest);
    }
}

void BM_ImportIntoEmptyDatabase(benchmark::State& state) {
    RunImport(state, g_template, g_add);
}

void BM_ImportIntoEmptyDatabaseFloor(benchmark::State& state) {
    RunFloor(state, g_template, g_add);
}

void BM_ImportOverTheSameItems(benchmark::State& state) {
    RunImport(state, g_source, g_update);
}

void BM_ImportOverTheSameItemsFloor(benchmark::State& state) {
    RunFloor(state, g_source, g_update);
}

// What one commit of one small row costs on the benchmark's disk: a busy disk
// makes every batch's commit that much slower.
double MsPerBareCommit() {
    const std::string path = g_root + "/commits.mdb";
    fs::remove(path);
    if (FAILED(itemfixture::MakeItemDatabase(path, {0, 0, false})))
        return 0;
    const int kCommits = bench::Size(200, 10);
    CDataSource source;
    CSession session;
    if (FAILED(source.OpenFromFile(path)) || FAILED(session.Open(source)))
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommits; ++i) {
        CCommand command;
        if (FAILED(session.StartTransaction()) ||
            FAILED(command.Execute(session, "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (?, 1, 1)",
                                   {CDBValue::Integer(i + 1)})) ||
            FAILED(session.Commit()))
            return 0;
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / kCommits;
}

void PrintRow(const char* what, const Figures& f) {
    const double seconds = f.ms / 1000.0;
    const double ratio = f.floorMs > 0 ? f.ms / f.floorMs : 0;
    std::printf("%-34s %10.0f %10.0f %6.2f %-8s %10.0f %10.0f %9.4f %9ld %9ld\n", what, f.ms, f.floorMs, ratio,
                ratio > 0 && ratio <= kFloorAim ? "met" : "NOT MET", seconds > 0 ? kItems / seconds : 0.0,
                seconds > 0 ? kItems * kLinksPerItem / seconds : 0.0, f.ms / kItems, f.links, f.floorLinks);
}

}  // namespace

BENCHMARK(BM_ImportIntoEmptyDatabase)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseManualTime();
BENCHMARK(BM_ImportIntoEmptyDatabaseFloor)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseManualTime();
BENCHMARK(BM_ImportOverTheSameItems)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseManualTime();
BENCHMARK(BM_ImportOverTheSameItemsFloor)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseManualTime();

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-merge-bench");
    if (!folder.Ok())
        return 1;
    g_root = folder.Path();
    QApplication app(argc, argv);
    bench::MergeSummaryPrompts prompts;
    g_prompts = &prompts;
    SetPrompter(&prompts);

    g_source = g_root + "/source.mdb";
    g_template = g_root + "/item_template.mdb";
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    options.notesBytes = 400;
    HRESULT hr = itemfixture::MakeItemDatabase(g_source, options);
    // Every item carries every state of attributes 2, 5 and 9, written state by
    // state and, within a state, item by item in name order: the rows' places in
    // the file are the bench's own choice, not whichever index SQLite's planner
    // happens to walk (a new index on tblITEM would otherwise scatter each
    // item's links differently and change what an import reads).
    if (SUCCEEDED(hr))
        hr = Exec(g_source, {kAddedState, "DELETE FROM tblDESCR",
                             "INSERT INTO tblDESCR (IID, CID, CSID, X, TXT, Notes, SEQ) SELECT i.IID, s.CID, s.CSID, "
                             "0, NULL, NULL, 0 FROM tblITEM AS i, tblCS AS s "
                             "ORDER BY s.CID, s.CSID, i.ItemName"});
    if (SUCCEEDED(hr))
        hr = itemfixture::MakeItemDatabase(g_template, {});
    if (SUCCEEDED(hr))
        hr = Exec(g_template, {kAddedState});
    if (SUCCEEDED(hr) && !(bench::OpenAsTheProgram(g_source) && bench::OpenAsTheProgram(g_template) &&
                           ReadSourceItems()))
        hr = E_FAIL;
    if (FAILED(hr) || CountLinks(g_source) != static_cast<long>(kItems) * kLinksPerItem) {
        std::fprintf(stderr, "could not build the databases (0x%08X)\n", static_cast<unsigned>(hr));
        SetPrompter(nullptr);
        return 1;
    }
    std::printf("Source: %d items with %d links each (%ld links), %.1f MiB, in %s\n", kItems, kLinksPerItem,
                CountLinks(g_source), static_cast<double>(fs::file_size(g_source)) / (1024.0 * 1024.0),
                g_root.c_str());

    const double commitBefore = MsPerBareCommit();
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times, bench::kSideBySide))
        return 1;
    const auto take = [&](const char* name, double& ms) {
        if (const double* found = times.Ms(name))
            ms = *found;
    };
    take("BM_ImportIntoEmptyDatabase", g_add.ms);
    take("BM_ImportIntoEmptyDatabaseFloor", g_add.floorMs);
    take("BM_ImportOverTheSameItems", g_update.ms);
    take("BM_ImportOverTheSameItemsFloor", g_update.floorMs);

    std::printf("\nImporting %d items, %d links each (processor time, median of 5 rounds):\n", kItems, kLinksPerItem);
    std::printf("%-34s %10s %10s %6s %-8s %10s %10s %9s %9s %9s\n", "", "ms", "floor ms", "ratio", "aim 1.1",
                "items/s", "links/s", "ms/item", "links", "floor's");
    PrintRow("into an empty item database", g_add);
    PrintRow("over the same items (left as they were)", g_update);
    std::printf("%-34s %10.3f ms before, %.3f ms after the imports (one per batch of items)\n",
                "one bare one-row commit", commitBefore, MsPerBareCommit());
    std::printf("\nSummary into the empty database:\n%s\n", g_add.summary.c_str());
    std::printf("Summary over the same items:\n%s\n", g_update.summary.c_str());

    SetPrompter(nullptr);
    return 0;
}
