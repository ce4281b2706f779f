// An import while another program commits. Re-import of N items (N = 20,000 and
// 50,000) with every item's notes changed, through CItemModel::MergeDatabase, which
// commits in batches of up to 100 items or 250 ms: once with another connection to
// the file committing between every two batches (a folder's notes, as a Tovric
// beside it editing favourites does), and, in turn with it, the same import alone:
// the floor. Another program's commit is to cost the import only the rows each
// batch meets, never a reading of the whole file. Three rounds of one run each,
// the two in turn; prints the cost of both, their ratio (aim: at most 1.3), and
// how many commits the other program made. The cost judged is the processor time
// the import takes, the other program's commits taken out (they run on the
// import's thread, in its pauses): the work the import does, which a reading of
// every item after each commit made many times the import's. The wall times are
// printed beside, the import's own and with the other program's commits in it,
// which the import waits for: on a busy disk, a commit of theirs costs as much as
// one of the import's batches. The files lie in the scratch folder, on the disk
// of /tmp; a folder given as the one argument (a RAM disk: /dev/shm) takes them
// instead, where a commit costs no disk.
#include "bench/BenchSupport.h"
#include "bench/ItemMergeRuns.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/item/tests/ItemFixture.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kSizes[] = {bench::Size(20000, 400), bench::Size(50000, 1000)};
const int kRounds = bench::Rounds(3);
constexpr double kAim = 1.3;

// The other program: a connection of its own to the import's file. A commit is
// posted whenever the import reports an item, once until it ran; it runs when the
// import next lets the thread's events through, which it does between its batches.
class OtherProgram : public QObject {
public:
    void Open(const std::string& path) {
        m_failed = FAILED(m_file.OpenFromFile(path)) || FAILED(m_session.Open(m_file));
        m_pending = false;
        QCoreApplication::instance()->installEventFilter(this);
    }
    // A commit still posted then is dropped.
    void Close() {
        QCoreApplication::instance()->removeEventFilter(this);
        ++m_run;
        m_session.Close();
        m_file.Close();
    }
    int commits = 0;
    int failures = 0;
    double commitMs = 0;   // the time its commits took, in the import's pauses
    double commitCpuMs = 0;   // and the processor time

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType() ||
            static_cast<CWindowMessageEvent*>(event)->Message() != WM_DATALOAD_SETTEXT || m_pending)
            return false;
        m_pending = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, run = m_run] { Commit(run); }, Qt::QueuedConnection);
        return false;
    }

private:
    void Commit(int run) {
        if (run != m_run)
            return;
        m_pending = false;
        const double cpu = bench::ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        CCommand command;
        if (m_failed || FAILED(command.Execute(m_session, "UPDATE tblCS SET Notes = ? WHERE CSID = 40;",
                                               {CDBValue::Text(StrFormat("edited %d", commits))})))
            ++failures;
        else
            ++commits;
        commitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        commitCpuMs += bench::ProcessCpuMs() - cpu;
    }

    CDataSource m_file;
    CSession m_session;
    bool m_failed = false;
    bool m_pending = false;
    int m_run = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-merge-commits-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    bench::MergeSummaryPrompts prompts;
    SetPrompter(&prompts);
    std::string files = folder.Path();
    if (argc > 1) {
        files = std::string(argv[1]) + "/tovric-item-merge-commits-XXXXXX";
        if (mkdtemp(files.data()) == nullptr) {
            std::fprintf(stderr, "no folder for the files in %s\n", argv[1]);
            return 1;
        }
    }
    // The files' folder goes with the program's end, whichever it is.
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removed{argc > 1 ? files : std::string()};
    const auto file = [&](const std::string& name) { return files + "/" + name; };

    struct Figures {
        bench::Comparison times;   // the import's own time beside the other program, alone
        std::string summary[2];
        double cpuMs[2] = {};      // medians, beside (the other program's commits taken out) and alone
        double wallMs = 0;         // median beside, the other program's commits included
        double otherMs = 0;        // median time of the other program's commits in one import
        int commits = 0;
        int failures = 0;
    };
    std::map<int, Figures> figures;
    for (const int items : kSizes) {
        const std::string dest = file(StrFormat("dest-%d.mdb", items));
        const std::string sourcePath = file(StrFormat("source-%d.mdb", items));
        itemfixture::ItemFixtureOptions options;
        options.items = items;
        options.notesBytes = 200;
        CItemModel source;
        std::error_code ec;
        if (FAILED(itemfixture::MakeItemDatabase(dest, options)) ||
            !bench::RunScript(dest, "UPDATE tblITEM SET ItemName = trim(ItemName);") ||
            !bench::OpenAsTheProgram(dest) || !std::filesystem::copy_file(dest, sourcePath, ec) ||
            !bench::RunScript(sourcePath, "UPDATE tblITEM SET Notes = Notes || ' (revised)';") ||
            !source.InitModel(sourcePath)) {
            std::fprintf(stderr, "could not build the files of %d items\n", items);
            SetPrompter(nullptr);
            return 1;
        }
        Figures& f = figures[items];
        const std::string work = file("work.mdb");
        bench::ImportRun beside(source, dest, work, prompts, f.summary[0]);
        bench::ImportRun alone(source, dest, work, prompts, f.summary[1]);
        OtherProgram other;
        std::vector<double> otherMs;
        std::vector<double> otherCpuMs;
        beside.around = [&](bool before) {
            if (before) {
                other.commits = 0;
                other.failures = 0;
                other.commitMs = 0;
                other.commitCpuMs = 0;
                other.Open(work);
            } else {
                other.Close();
                f.commits = other.commits;
                f.failures += other.failures;
                otherMs.push_back(other.commitMs);
                otherCpuMs.push_back(other.commitCpuMs);
            }
        };
        // The other program's commits run on the import's thread while the import
        // waits for them; that time is the other program's, not the import's.
        beside.excludedMs = [&] { return other.commitMs; };
        f.times = bench::RunAlternately(beside.AsSide(), alone.AsSide(), 1, kRounds);
        for (std::size_t run = 0; run < beside.cpuMs.size() && run < otherCpuMs.size(); ++run)
            beside.cpuMs[run] -= otherCpuMs[run];
        f.cpuMs[0] = bench::Median(beside.cpuMs);
        f.cpuMs[1] = bench::Median(alone.cpuMs);
        f.wallMs = bench::Median(beside.wallMs);
        f.otherMs = bench::Median(otherMs);
    }

    std::printf("Re-import of N items with every item's notes changed, with another connection committing between\n"
                "every two batches (beside), against the same import alone (the floor); median of %d rounds.\n"
                "Processor time of the import (judged), then its wall time less the other program's commits,\n"
                "and with them:\n",
                kRounds);
    std::printf("  %-7s %11s %11s %6s %8s  %12s %12s %6s  %12s %6s  %s\n", "items", "CPU beside", "CPU alone", "ratio",
                "aim 1.3", "wall beside", "wall alone", "ratio", "with theirs", "ratio", "other's commits (ms)");
    for (const int items : kSizes) {
        const Figures& f = figures[items];
        const double ratio = f.cpuMs[1] > 0 ? f.cpuMs[0] / f.cpuMs[1] : 0;
        const double alone = f.times.floorMs;
        std::printf("  %-7d %11.0f %11.0f %6.2f %8s  %12.0f %12.0f %6.2f  %12.0f %6.2f  %d (%d failed), %.0f\n", items,
                    f.cpuMs[0], f.cpuMs[1], ratio, f.times.ok && ratio <= kAim ? "met" : "NOT MET", f.times.oursMs,
                    alone, f.times.Ratio(), f.wallMs, alone > 0 ? f.wallMs / alone : 0.0, f.commits, f.failures,
                    f.otherMs);
    }
    std::printf("Files in %s.\n", files.c_str());
    std::printf("\nSummaries:\n");
    for (const int items : kSizes)
        for (int kind = 0; kind < 2; ++kind)
            std::printf("  %-6d %-7s %s\n", items, kind == 0 ? "beside" : "alone",
                        bench::OneLine(figures[items].summary[kind]).c_str());
    SetPrompter(nullptr);
    return 0;
}
