// Saving 200 traces of 2,000 samples in one transaction as a session save stores
// them (CSessionTraceWriter: the session's row looked for once), and loading them back with CTraceList::LoadList, against the same
// work done with the SQLite API directly (one prepared statement kept for every
// run, no locking inside SQLite, plain structs), in the same run on the same
// database file, interleaved in five rounds; the load then once more run by run
// against its floor (bench::RunAlternately). Prints the medians and the ratios
// beside their aims.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/Session.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TraceData.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kTraces = bench::Size(200, 20);
const int kSamples = bench::Size(2000, 200);
constexpr long kSaveSession = 1;   // emptied before every timed save
constexpr long kLoadSession = 2;   // filled once, read by every timed load

std::string g_databasePath;

// Builds kTraces copies of the fixture trace for one session, with points cycling through 20
// values: trace 23 gets "LI3", point 3 and item 23.
std::vector<CMeasurementTrace> MakeTraces(long sessionId) {
    std::vector<CMeasurementTrace> traces;
    traces.reserve(kTraces);
    for (int t = 0; t < kTraces; ++t) {
        // The fixture's trace is dereferenced and copied into the vector. The earlier reserve
        // keeps the vector from reallocating while it fills.
        CMeasurementTrace& trace = traces.emplace_back(*bench::MakeTrace(t, kSamples));
        trace.m_SessionID = sessionId;
        trace.m_PointString = "LI" + std::to_string(t % 20);
        trace.m_ItemID = t;
        trace.m_PointID = t % 20;
        trace.m_PotencyID = 1;
        trace.m_DosageID = 2;
        trace.m_FilterID = 0;
    }
    return traces;
}

// The result of sqlite3_exec is ignored, so a failing statement passes silently.
void Exec(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Opens a fresh connection for each call and closes it again. The literal 1 is kSaveSession, so
// the rows of the load session are never touched.
void EmptySaveSession() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Exec(db, "DELETE FROM tblTraces WHERE SessionID = 1");
    sqlite3_close(db);
}

void BM_SaveTraces_Tovric(benchmark::State& state) {
    // Saving again only adds rows: the same traces serve every iteration.
    std::vector<CMeasurementTrace> traces = MakeTraces(kSaveSession);
    CSessionDatabase db;
    if (FAILED(db.m_dataSource.OpenFromFile(g_databasePath))) {
        state.SkipWithError("the database did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        EmptySaveSession();
        state.ResumeTiming();

        CSession session;
        CSessionTraceWriter writer;
        // Each step runs only if the ones before it succeeded, and Begin must return exactly S_OK,
        // so any other success code also counts as a failure.
        bool ok = SUCCEEDED(session.Open(db.m_dataSource)) && SUCCEEDED(session.StartTransaction()) &&
                  writer.Begin(db.m_dataSource, kSaveSession) == S_OK;
        for (CMeasurementTrace& trace : traces)
            ok = ok && writer.Save(trace) == S_OK;
        ok = ok && SUCCEEDED(session.Commit());
        if (!ok) {
            state.SkipWithError("the traces were not saved");
            return;
        }
    }
}
BENCHMARK(BM_SaveTraces_Tovric)->Unit(benchmark::kMillisecond);

void BM_SaveTraces_Sqlite(benchmark::State& state) {
    const std::vector<CMeasurementTrace> traces = MakeTraces(kSaveSession);
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Sets the journal mode on this connection only.
    Exec(db, "PRAGMA journal_mode=DELETE");
    // One statement for every run, as the store keeps its statements.
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblTraces (SessionID, ItemString, PointString, ItemID, PointID, PotencyID, "
                       "DosageID, FilterID, Peak, Hold, \"Drop\", GridX, GridY, UncompressedSize, TraceData) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        EmptySaveSession();
        state.ResumeTiming();

        // IMMEDIATE takes the write lock when the transaction begins rather than at the first
        // insert.
        Exec(db, "BEGIN IMMEDIATE");
        bool ok = insert != nullptr;
        for (const CMeasurementTrace& t : traces) {
            sqlite3_bind_int(insert, 1, static_cast<int>(t.m_SessionID));
            // SQLITE_STATIC means SQLite keeps only the pointer, so the strings and sample buffers
            // must stay unchanged until the step. The const traces vector outlives the whole loop.
            sqlite3_bind_text(insert, 2, t.m_ItemString.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, t.m_PointString.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, static_cast<int>(t.m_ItemID));
            sqlite3_bind_int(insert, 5, static_cast<int>(t.m_PointID));
            sqlite3_bind_int(insert, 6, static_cast<int>(t.m_PotencyID));
            sqlite3_bind_int(insert, 7, static_cast<int>(t.m_DosageID));
            sqlite3_bind_int(insert, 8, static_cast<int>(t.m_FilterID));
            sqlite3_bind_int(insert, 9, static_cast<int>(t.m_Peak));
            sqlite3_bind_int(insert, 10, static_cast<int>(t.m_Hold));
            sqlite3_bind_int(insert, 11, static_cast<int>(t.m_Drop));
            sqlite3_bind_int(insert, 12, static_cast<int>(t.m_GridX));
            sqlite3_bind_int(insert, 13, static_cast<int>(t.m_GridY));
            // UncompressedSize is the sample byte count, taking 4 bytes per sample: 2,000 samples
            // give 8,000.
            sqlite3_bind_int(insert, 14, static_cast<int>(t.m_Samples.size() * 4));
            sqlite3_bind_blob(insert, 15, t.m_Samples.data(), static_cast<int>(t.m_Samples.size() * 4), SQLITE_STATIC);
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            // The reset lets the statement be stepped again. The old bindings stay in place until
            // the next trace's binds overwrite them.
            sqlite3_reset(insert);
        }
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            state.SkipWithError("the traces were not saved");
            // It breaks rather than returns, so the statement is still finalized and the
            // connection closed below.
            break;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_SaveTraces_Sqlite)->Unit(benchmark::kMillisecond);

// One run of each load is a function of its own, so that a profiler can count
// exactly one run's work on each side (valgrind --toggle-collect).
[[gnu::noinline]] bool LoadTovricTraces(CSessionDatabase& db) {
    CTraceList list;
    // A load passes only if it returns S_OK, yields kTraces traces, and its last trace holds
    // kSamples samples.
    if (list.LoadList(&db, kLoadSession, 0, false) != S_OK || list.GetCount() != kTraces ||
        list.GetTail()->GetSize() != kSamples)
        return false;
    // Touching the first trace's samples keeps the compiler from discarding the loaded list.
    benchmark::DoNotOptimize(list.GetHead()->m_Samples.data());
    return true;
}

void BM_LoadTraces_Tovric(benchmark::State& state) {
    // One database object is opened once and reused by every iteration's load.
    CSessionDatabase db;
    if (FAILED(db.m_dataSource.OpenFromFile(g_databasePath))) {
        state.SkipWithError("the database did not open");
        return;
    }
    for (auto _ : state) {
        if (!LoadTovricTraces(db)) {
            state.SkipWithError("the traces were not loaded");
            return;
        }
    }
}
BENCHMARK(BM_LoadTraces_Tovric)->Unit(benchmark::kMillisecond);

// The same columns into plain structs.
struct RawTrace {
    // size holds the stored UncompressedSize in bytes, not a sample count.
    int traceId, sessionId, itemId, pointId, potencyId, dosageId, filterId, peak, hold, drop, gridX, gridY, size;
    std::string item, point;
    std::vector<std::int32_t> samples;
};

std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, read after
    // sqlite3_column_text so it matches the converted text.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

constexpr const char* kLoadQuery =
    "SELECT TraceID, SessionID, ItemString, PointString, ItemID, PointID, PotencyID, DosageID, "
    "FilterID, Peak, Hold, \"Drop\", GridX, GridY, UncompressedSize, TraceData FROM tblTraces "
    "WHERE SessionID = ? ORDER BY TraceID ASC";

[[gnu::noinline]] bool LoadRawTraces(sqlite3_stmt* select) {
    std::vector<RawTrace> traces;
    // The statement is shared across runs, so it is reset before each run. Rebinding parameter 1
    // replaces the old value.
    sqlite3_reset(select);
    sqlite3_bind_int(select, 1, kLoadSession);
    while (sqlite3_step(select) == SQLITE_ROW) {
        RawTrace t{};
        t.traceId = sqlite3_column_int(select, 0);
        t.sessionId = sqlite3_column_int(select, 1);
        t.item = Text(select, 2);
        t.point = Text(select, 3);
        t.itemId = sqlite3_column_int(select, 4);
        t.pointId = sqlite3_column_int(select, 5);
        t.potencyId = sqlite3_column_int(select, 6);
        t.dosageId = sqlite3_column_int(select, 7);
        t.filterId = sqlite3_column_int(select, 8);
        t.peak = sqlite3_column_int(select, 9);
        t.hold = sqlite3_column_int(select, 10);
        t.drop = sqlite3_column_int(select, 11);
        t.gridX = sqlite3_column_int(select, 12);
        t.gridY = sqlite3_column_int(select, 13);
        t.size = sqlite3_column_int(select, 14);
        const void* block = sqlite3_column_blob(select, 15);
        const int bytes = sqlite3_column_bytes(select, 15);
        // Samples are copied only when the blob exists, the declared size is positive and the blob
        // is at least that long. An 8,000-byte size gives 2,000 samples, and any size/4 remainder
        // is dropped. Otherwise the trace keeps an empty sample vector.
        if (block && bytes >= t.size && t.size > 0) {
            t.samples.resize(static_cast<std::size_t>(t.size / 4));
            std::memcpy(t.samples.data(), block, t.samples.size() * 4);
        }
        traces.push_back(std::move(t));
    }
    // When no rows come back, the size test fails first, so back() is never called on an empty
    // vector.
    if (traces.size() != static_cast<std::size_t>(kTraces) ||
        traces.back().samples.size() != static_cast<std::size_t>(kSamples))
        return false;
    benchmark::DoNotOptimize(traces.data());
    return true;
}

void BM_LoadTraces_Sqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // One statement for every run, as a hand-written loader would keep it.
    sqlite3_stmt* select = nullptr;
    // The statement is prepared once here and finalized after the last iteration.
    sqlite3_prepare_v2(db, kLoadQuery, -1, &select, nullptr);
    for (auto _ : state) {
        if (!LoadRawTraces(select)) {
            state.SkipWithError("the traces were not loaded");
            // It breaks rather than returns, so the cleanup below still runs.
            break;
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_LoadTraces_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("session-bench");
    if (!folder.Ok())
        return 1;
    // Every raw SQLite connection opened by the benchmarks reads this path. It must be set before
    // any of them runs.
    g_databasePath = folder.File("session.mdb");
    if (!bench::MakeDatabase(g_databasePath, "session", bench::SessionRows(2))) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }
    {
        // The traces every load reads.
        CSessionDatabase db;
        CSession session;
        // These traces are written to the load session through SaveToOleDB, not through
        // CSessionTraceWriter.
        std::vector<CMeasurementTrace> traces = MakeTraces(kLoadSession);
        bool ok = SUCCEEDED(db.m_dataSource.OpenFromFile(g_databasePath)) && SUCCEEDED(session.Open(db.m_dataSource)) &&
                  SUCCEEDED(session.StartTransaction());
        for (CMeasurementTrace& trace : traces)
            ok = ok && trace.SaveToOleDB(&db) == S_OK;
        // The commit is attempted only when every save succeeded.
        if (!ok || FAILED(session.Commit())) {
            std::fprintf(stderr, "could not fill the benchmark database\n");
            return 1;
        }
    }

    bench::TimeRecorder times;
    // If the benchmarks fail, main exits with 1 before printing anything.
    if (!bench::RunBenchmarks(argc, argv, times, bench::kSideBySide))
        return 1;
    std::printf("\n%d traces of %d samples (medians of 5 rounds):\n", kTraces, kSamples);
    // The medians of the store's save and the raw SQLite save are printed side by side, with 1.2
    // as the aim beside their ratio.
    times.PrintAgainstFloor("saving in one transaction", "BM_SaveTraces_Tovric", "BM_SaveTraces_Sqlite", 1.2,
                            "SQLite API");

    // The load once more, run by run against the floor.
    CSessionDatabase db;
    sqlite3* raw = nullptr;
    sqlite3_stmt* select = nullptr;
    bench::Comparison load;
    // The alternating load runs only if the store database opens, the raw connection opens and the
    // query prepares. Otherwise load stays default-constructed and is still printed.
    if (SUCCEEDED(db.m_dataSource.OpenFromFile(g_databasePath)) &&
        sqlite3_open_v2(g_databasePath.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(raw, kLoadQuery, -1, &select, nullptr) == SQLITE_OK)
        load = bench::RunAlternately({{}, [&] { return LoadTovricTraces(db); }, {}},
                                     {{}, [&] { return LoadRawTraces(select); }, {}}, 21);
    // Both calls accept null, so this cleanup is harmless even when opening or preparing failed.
    sqlite3_finalize(select);
    sqlite3_close(raw);
    // The run-by-run load comparison is printed against an aim of 1.15.
    bench::PrintComparison("loading one session's traces, run by run", load, 1.15, "SQLite API");
    return 0;
}
