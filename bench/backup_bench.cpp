// The database backup on exit: three databases of 200 MB each copied into a backup
// folder as the backup copies them (each file copied by the kernel under a read
// transaction, written beside its target and renamed over it once it is on disk),
// next to `cp` copying the same three files and then syncing each copy, its floor,
// in the same run: five rounds in a random order, compared by their medians. The
// databases are made at run time in a scratch folder.
#include "BenchSupport.h"

#include "platform/base/Result.h"
#include "platform/data/DatabaseFile.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int kDatabaseMegabytes = bench::Size(200, 2);
bench::ScratchFolder* g_folder = nullptr;

std::vector<std::string> Sources() {
    return {g_folder->File("item.mdb"), g_folder->File("protocol.mdb"), g_folder->File("session.mdb")};
}

// A database of about `megabytes` MB: rows of 4000 random bytes.
bool MakeDatabase(const std::string& path, int megabytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return false;
    const std::string sql = "PRAGMA journal_mode=DELETE; CREATE TABLE rows (id INTEGER PRIMARY KEY, data BLOB);"
                            "BEGIN; WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < " +
                            std::to_string(megabytes * 256) + ") INSERT INTO rows (data) SELECT randomblob(4000) FROM r;"
                                                              "COMMIT;";
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BM_BackupThreeDatabases(benchmark::State& state) {
    const std::string target = g_folder->File("backup");
    std::filesystem::create_directories(target);
    for (auto _ : state) {
        for (const std::string& source : Sources())
            if (FAILED(BackupDatabaseFile(source, target + "/" + std::filesystem::path(source).filename().string())))
                state.SkipWithError("the backup failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * kDatabaseMegabytes * 1024 * 1024);
}

// `cp` of the three databases into `target`; false when it failed.
bool RunCp(const std::string& target) {
    std::vector<std::string> args{"cp"};
    for (const std::string& source : Sources())
        args.push_back(source);
    args.push_back(target + "/");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CpThreeFiles(benchmark::State& state) {
    const std::string target = g_folder->File("cp");
    std::filesystem::create_directories(target);
    for (auto _ : state)
        if (!RunCp(target))
            state.SkipWithError("cp failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * kDatabaseMegabytes * 1024 * 1024);
}

// cp, then each copy pushed to disk as the backup does with its own.
void BM_CpThreeFilesAndSync(benchmark::State& state) {
    const std::string target = g_folder->File("cpsync");
    std::filesystem::create_directories(target);
    for (auto _ : state) {
        if (!RunCp(target))
            state.SkipWithError("cp failed");
        for (const std::string& source : Sources()) {
            const int fd = open((target + "/" + std::filesystem::path(source).filename().string()).c_str(), O_RDONLY);
            if (fd < 0 || fsync(fd) != 0)
                state.SkipWithError("fsync failed");
            if (fd >= 0)
                close(fd);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * kDatabaseMegabytes * 1024 * 1024);
}

BENCHMARK(BM_BackupThreeDatabases)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseRealTime();
BENCHMARK(BM_CpThreeFiles)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseRealTime();
BENCHMARK(BM_CpThreeFilesAndSync)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("backup");
    if (!folder.Ok())
        return 1;
    g_folder = &folder;
    for (const std::string& source : Sources())
        if (!MakeDatabase(source, kDatabaseMegabytes)) {
            std::fprintf(stderr, "cannot make %s\n", source.c_str());
            return 1;
        }
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times,
                              {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                               "--benchmark_report_aggregates_only=true"}))
        return 1;
    const double* backup = times.Ms("BM_BackupThreeDatabases");
    const double* cp = times.Ms("BM_CpThreeFiles");
    const double* cpSync = times.Ms("BM_CpThreeFilesAndSync");
    constexpr double kAim = 1.2;
    if (backup && cp && cpSync && *cp > 0 && *cpSync > 0)
        std::printf("\nThree databases of %d MB each (medians of five rounds): backup %.0f ms; cp %.0f ms (ratio "
                    "%.2f); floor: cp with each copy synced to disk, as the backup does, %.0f ms (ratio %.2f, aim "
                    "at most %.2f: %s)\n",
                    kDatabaseMegabytes, *backup, *cp, *backup / *cp, *cpSync, *backup / *cpSync, kAim,
                    *backup / *cpSync <= kAim ? "met" : "missed");
    return 0;
}
