// What the benchmark programs share: a scratch folder that stands in for the
// application and configuration folders (no file of the user is touched and
// nothing is left behind), and a reporter that keeps every benchmark's time so a
// program can print its figures, and how they compare with the same work done
// with the SQLite API directly, after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

// The short form: with TOVRIC_BENCH_SHORT set (to anything but "" or "0") every
// benchmark runs a few rounds of a small size, as CI runs them (bench/CMakeLists.txt
// makes every program of the folder a test), to show that each one still sets up,
// runs and ends clean; its figures then mean nothing. Without it each benchmark runs
// as it always did. A program follows it when it
//  - runs its benchmarks through RunBenchmarks below (never benchmark::Initialize
//    and RunSpecifiedBenchmarks itself), which then runs each one once, and sets
//    sides beside each other through RunAlternately, which then runs one round of
//    one run of each;
//  - keeps each size in one place, as Size(full, small), and gives every count of
//    iterations, repetitions or runs it fixes itself (->Iterations(n), a loop of n
//    runs) as Rounds(n);
//  - says a failure by ending with a status other than 0, by SkipWithError, or by
//    a line saying what "could not" or "did not" happen.
inline bool Short() {
    static const bool on = [] {
        const char* value = std::getenv("TOVRIC_BENCH_SHORT");
        return value && *value && std::string(value) != "0";
    }();
    return on;
}

// `full`, or `small` in the short form.
template <class T>
inline T Size(T full, T small) {
    return Short() ? small : full;
}

// A count of runs: `full`, or in the short form at most `shortMost` (1 by default).
inline int Rounds(int full, int shortMost = 1) {
    return Short() ? std::min(full, shortMost) : full;
}

// "/tmp/tovric-<name>-XXXXXX"; TOVRIC_APP_FOLDER, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point into it and Qt runs offscreen. Removed when it goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        std::string pattern = std::string("/tmp/tovric-") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        setenv("TOVRIC_APP_FOLDER", (m_path + "/").c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The process's resident set now, in MiB.
inline double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A whole text file; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The console table, keeping each benchmark's real time in milliseconds by
// function name: a single run's, or the median of repetitions (one run disturbed by
// the rest of the machine does not move it).
class TimeRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median"))
                m_ms[run.run_name.function_name] =
                    run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    // The time of a benchmark that ran, else null.
    const double* Ms(const std::string& function) const {
        const auto found = m_ms.find(function);
        return found == m_ms.end() ? nullptr : &found->second;
    }

    // One line setting a path beside its floor (the same work done as plainly as it
    // can be: the SQLite API, the system calls alone): both medians, their ratio and
    // whether the ratio is within the aim.
    void PrintAgainstFloor(const char* what, const char* ours, const char* floor, double aim,
                           const char* floorName = "floor") const {
        const double* a = Ms(ours);
        const double* b = Ms(floor);
        if (!a || !b || *b <= 0) {
            std::printf("  %-40s  (not run)\n", what);
            return;
        }
        std::printf("  %-40s  %9.3f ms   %s %9.3f ms   ratio %5.2f   aim %.2f: %s\n", what, *a, floorName, *b,
                    *a / *b, aim, *a / *b <= aim ? "met" : "NOT MET");
    }

    // One line comparing our code with the SQLite API doing the same work, with
    // the ratio's limit when there is one (above 0).
    void PrintAgainstSqlite(const char* what, const char* ours, const char* raw, double limit = 0) const {
        const double* a = Ms(ours);
        const double* b = Ms(raw);
        if (!a || !b || *b <= 0)
            return;
        std::printf("  %-32s  Tovric %8.2f ms   SQLite API %8.2f ms   ratio %5.2f", what, *a, *b, *a / *b);
        if (limit > 0)
            std::printf("   (limit %.2f)", limit);
        std::printf("\n");
    }

private:
    std::map<std::string, double> m_ms;
};

// Runs the benchmarks the command line selects through `reporter`; false when the
// command line holds an argument Google Benchmark does not know. `defaults` are
// flags read before the command line's, which can override them. In the short form
// every benchmark runs one iteration, once, whatever `defaults` ask; the command
// line still has the last word. Every program runs its benchmarks through here (or
// the form below that keeps their times).
inline bool RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                          const std::vector<std::string>& defaults = {}) {
    std::vector<std::string> flags = defaults;
    if (Short())
        flags.insert(flags.end(), {"--benchmark_min_time=0", "--benchmark_repetitions=1"});
    std::vector<char*> args{argv[0]};
    for (std::string& flag : flags)
        args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// The same, keeping every benchmark's time in `times`.
inline bool RunBenchmarks(int argc, char** argv, TimeRecorder& times,
                          const std::vector<std::string>& defaults = {}) {
    return RunBenchmarks(argc, argv, static_cast<benchmark::BenchmarkReporter&>(times), defaults);
}

// Flags for a program that sets our code beside its floor: five rounds, each
// running every benchmark once in a random order, compared by their medians, so
// that neither side gains from running first, and load from the rest of the
// machine falls on both sides alike.
inline const std::vector<std::string> kSideBySide = {
    "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true"};

// The median of a few figures (the middle one, the upper of the two middle ones).
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One side of a comparison: `work` is timed, `prepare` runs before it and `tidy`
// after it, untimed. A false from `work` ends the comparison. Work that times only
// a part of itself leaves that part's milliseconds in *ownMs.
struct Side {
    std::function<void()> prepare;
    std::function<bool()> work;
    std::function<void()> tidy;
    const double* ownMs = nullptr;
};

struct Comparison {
    double oursMs = 0;
    double floorMs = 0;
    bool ok = false;
    double Ratio() const { return floorMs > 0 ? oursMs / floorMs : 0; }
};

// A path and its floor run alternately, one run of each in turn (the side that
// goes first alternating too), so that whatever load the rest of the machine puts
// on a moment falls on both sides alike: five rounds of `runs` runs of each side;
// a round's figure is the median of its runs, a side's figure the median of its
// rounds'.
// In the short form: one round of one run of each side.
inline Comparison RunAlternately(const Side& ours, const Side& floor, int runs, int rounds = 5) {
    using Clock = std::chrono::steady_clock;
    runs = Rounds(runs);
    rounds = Rounds(rounds);
    const auto once = [](const Side& side, double& ms) {
        if (side.prepare)
            side.prepare();
        const Clock::time_point start = Clock::now();
        const bool ok = side.work();
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (side.ownMs)
            ms = *side.ownMs;
        if (side.tidy)
            side.tidy();
        return ok;
    };
    Comparison result;
    std::vector<double> oursRounds;
    std::vector<double> floorRounds;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> oursRuns;
        std::vector<double> floorRuns;
        for (int run = 0; run < runs; ++run) {
            double a = 0;
            double b = 0;
            const bool oursFirst = (round * runs + run) % 2 == 0;
            if (!(oursFirst ? once(ours, a) && once(floor, b) : once(floor, b) && once(ours, a)))
                return result;
            oursRuns.push_back(a);
            floorRuns.push_back(b);
        }
        oursRounds.push_back(Median(oursRuns));
        floorRounds.push_back(Median(floorRuns));
    }
    result.oursMs = Median(oursRounds);
    result.floorMs = Median(floorRounds);
    result.ok = true;
    return result;
}

// One line for a comparison: both figures, their ratio and whether it is within the aim.
inline void PrintComparison(const char* what, const Comparison& c, double aim, const char* floorName = "floor") {
    if (!c.ok) {
        std::printf("  %-40s  (did not run)\n", what);
        return;
    }
    std::printf("  %-40s  %9.3f ms   %s %9.3f ms   ratio %5.2f   aim %.2f: %s\n", what, c.oursMs, floorName,
                c.floorMs, c.Ratio(), aim, c.Ratio() <= aim ? "met" : "NOT MET");
}

}  // namespace bench
