// Opening a protocol database of 2,000 points and 100 protocols of 60 steps with
// CProtocolDatabase::OpenDatabase (validation, every list loaded, labels built,
// sequences renumbered), against reading the same rows with the SQLite API
// directly into plain structs, in the same run, as well as the API can (each
// statement prepared once, one read transaction, no locking inside SQLite). Then
// both again, run by run in turn (bench::RunAlternately), five rounds; prints both
// medians, their ratio and its aim.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/SqlFunctions.h"
#include "store/protocol/ProtocolDatabase.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kPoints = bench::Size(2000, 200);
const int kProtocols = bench::Size(100, 10);
const int kSteps = bench::Size(60, 10);

std::string g_databasePath;

// 10 images (two of them detail images), 14 meridians, 3 modifiers, the points
// spread over them, and protocols whose steps visit points all over the list.
std::string Rows() {
    char sql[4096];
    std::snprintf(sql, sizeof sql, R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
  INSERT INTO tblImages (ImageCode, ImageName, IsDetailImage, Notes, Width, Height, UncompressedSize)
  SELECT 'I' || i, 'Image ' || i, i > 8, 'Notes of image ' || i, 640, 480, 307200 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 14)
  INSERT INTO tblMeridians (MeridianCode, MeridianName, Notes) SELECT 'M' || i, 'Meridian ' || i, NULL FROM n;
INSERT INTO tblPointCodeModifier (Code, Description) VALUES ('CMP', 'Control'), ('SMP', 'Summation'), ('a', 'Alt');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)
  INSERT INTO tblPoints (IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, Notes, X, Y, X2, Y2)
  SELECT i %% 10 + 1, CASE WHEN i %% 7 = 0 THEN 9 END, i %% 14 + 1, CAST(i / 28 + 1 AS TEXT), i %% 4,
         i / 28 + 1, i %% 3, 'Point description ' || i, 'Notes for point ' || i, i %% 640, i %% 480, 5, 5
  FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)
  INSERT INTO tblSeq (SeqName, Notes, ModDate) SELECT 'Protocol ' || i, 'Notes ' || i, 45000 + i FROM n;
WITH RECURSIVE s(sid) AS (SELECT 1 UNION ALL SELECT sid + 1 FROM s WHERE sid < %d),
               k(step) AS (SELECT 0 UNION ALL SELECT step + 1 FROM k WHERE step < %d)
  INSERT INTO tblSeqDescr (SID, PID, SeqOrder) SELECT sid, (sid * 37 + step * 113) %% %d + 1, step FROM s, k;
)SQL",
                  kPoints, kProtocols, kProtocols, kSteps - 1, kPoints);
    return sql;
}

// Both sides: what is loaded is freed outside the timed part.
bool OpenWithTovric(std::unique_ptr<CProtocolDatabase>& db) {
    db = std::make_unique<CProtocolDatabase>();
    if (FAILED(db->OpenDatabase(g_databasePath)) || db->m_nPointCount != kPoints ||
        db->m_nProtocolCount != kProtocols || db->GetProtocolFromIndex(0)->GetPointCount() != kSteps)
        return false;
    benchmark::DoNotOptimize(db->GetPointFromIndex(kPoints - 1));
    return true;
}

void BM_OpenProtocolDatabase(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<CProtocolDatabase> db;
        if (!OpenWithTovric(db)) {
            state.SkipWithError("the protocol database did not load");
            return;
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = kPoints;
    state.counters["steps"] = kProtocols * kSteps;
}
BENCHMARK(BM_OpenProtocolDatabase)->Unit(benchmark::kMillisecond);


// The same rows with the SQLite API: plain structs, the same queries, no labels,
// no lists, no look-ups of the steps' points.
struct RawPoint {
    int pid, iid, siid, mid, modifier, order, symmetry, x, y, x2, y2;
    std::string code, description, notes;
};
struct RawNamed {
    int id;
    std::string a, b, c;
    int n1 = 0, n2 = 0, n3 = 0, n4 = 0;
};
struct RawStep {
    int pid, order;
};

std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// One open's statements, each prepared once and run as often as needed.
class Statements {
public:
    explicit Statements(sqlite3* db) : m_db(db) {}
    ~Statements() {
        for (auto& [sql, stmt] : m_kept)
            sqlite3_finalize(stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    template <class Fn>
    void EachRow(const char* sql, int bind, Fn fn) {
        sqlite3_stmt*& stmt = m_kept[sql];
        if (!stmt)
            sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (bind)
            sqlite3_bind_int(stmt, 1, bind);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            fn(stmt);
        sqlite3_reset(stmt);
    }

private:
    sqlite3* m_db;
    std::map<const char*, sqlite3_stmt*> m_kept;
};

// What the floor reads.
struct RawRows {
    std::vector<RawNamed> images, modifiers, meridians, protocols;
    std::vector<RawPoint> points;
    std::map<int, std::vector<RawStep>> steps;
    void Clear() {
        images.clear();
        modifiers.clear();
        meridians.clear();
        protocols.clear();
        points.clear();
        steps.clear();
    }
};

// The floor: the same rows with the SQLite API doing its best - each statement
// prepared once per open, one read transaction for all of them, and the store's
// locking (none inside SQLite: SQLITE_OPEN_NOMUTEX).
bool ReadWithSqlite(RawRows& rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    RegisterTextFunctions(db);
    auto& [images, modifiers, meridians, protocols, points, steps] = rows;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        Statements statements(db);
        auto EachRow = [&](const char* sql, int bind, auto fn) { statements.EachRow(sql, bind, fn); };
        EachRow("SELECT SID FROM tblSeq", 0, [](sqlite3_stmt*) {});   // validation
        EachRow("SELECT IID, ImageCode, ImageName, IsDetailImage, Notes, Width, Height, UncompressedSize FROM tblImages",
                0, [&](sqlite3_stmt* s) {
                    images.push_back({sqlite3_column_int(s, 0), Text(s, 1), Text(s, 2), Text(s, 4),
                                      sqlite3_column_int(s, 3), sqlite3_column_int(s, 5), sqlite3_column_int(s, 6),
                                      sqlite3_column_int(s, 7)});
                });
        for (RawNamed& image : images)
            EachRow("SELECT Count(*) FROM tblPoints WHERE IID = ?", image.id,
                    [&](sqlite3_stmt* s) { image.n1 = sqlite3_column_int(s, 0); });
        EachRow("SELECT MID, Code, Description, Notes FROM tblPointCodeModifier", 0, [&](sqlite3_stmt* s) {
            modifiers.push_back({sqlite3_column_int(s, 0), Text(s, 1), Text(s, 2), Text(s, 3)});
        });
        EachRow("SELECT MID, MeridianCode, MeridianName, Notes FROM tblMeridians", 0, [&](sqlite3_stmt* s) {
            meridians.push_back({sqlite3_column_int(s, 0), Text(s, 1), Text(s, 2), Text(s, 3)});
        });
        EachRow("SELECT PID, IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, Notes, X, Y, X2, Y2 "
                "FROM tblPoints ORDER BY MID, Symmetry, SeqOrder, PID",
                0, [&](sqlite3_stmt* s) {
                    points.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                                      sqlite3_column_int(s, 3), sqlite3_column_int(s, 5), sqlite3_column_int(s, 6),
                                      sqlite3_column_int(s, 7), sqlite3_column_int(s, 10), sqlite3_column_int(s, 11),
                                      sqlite3_column_int(s, 12), sqlite3_column_int(s, 13), Text(s, 4), Text(s, 8),
                                      Text(s, 9)});
                });
        EachRow("SELECT SID, SeqName, Notes, ModDate FROM tblSeq", 0, [&](sqlite3_stmt* s) {
            protocols.push_back({sqlite3_column_int(s, 0), Text(s, 1), Text(s, 2), {}});
        });
        for (const RawNamed& protocol : protocols)
            EachRow("SELECT SID, PID, SeqOrder, Notes, rowid FROM tblSeqDescr WHERE SID = ? ORDER BY SeqOrder",
                    protocol.id, [&](sqlite3_stmt* s) {
                        steps[protocol.id].push_back({sqlite3_column_int(s, 1), sqlite3_column_int(s, 2)});
                    });
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (points.size() != static_cast<std::size_t>(kPoints) || steps.size() != static_cast<std::size_t>(kProtocols))
        return false;
    benchmark::DoNotOptimize(points.data());
    return true;
}

void BM_ReadRowsWithSqlite(benchmark::State& state) {
    RawRows rows;
    for (auto _ : state) {
        if (!ReadWithSqlite(rows)) {
            state.SkipWithError("the rows were not read");
            return;
        }
        state.PauseTiming();
        rows.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadRowsWithSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Memory freed between runs stays with the process, on both sides alike: the
    // heap handed back to the system and touched again would time the loop, not
    // the open.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    bench::ScratchFolder folder("protocol-bench");
    if (!folder.Ok())
        return 1;
    g_databasePath = folder.File("protocol.mdb");
    if (!bench::MakeDatabase(g_databasePath, "protocol", Rows())) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;

    std::unique_ptr<CProtocolDatabase> db;
    RawRows rows;
    const bench::Comparison open = bench::RunAlternately({{}, [&] { return OpenWithTovric(db); }, [&] { db.reset(); }},
                                                         {{}, [&] { return ReadWithSqlite(rows); }, [&] { rows.Clear(); }},
                                                         21);
    std::printf("\nOpening a protocol database (%d points, %d protocols of %d steps), run by run against the floor,\n"
                "median of 5 rounds:\n",
                kPoints, kProtocols, kSteps);
    bench::PrintComparison("CProtocolDatabase::OpenDatabase", open, 1.15, "SQLite API");
    return 0;
}
