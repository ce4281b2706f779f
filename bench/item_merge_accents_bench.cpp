// Importing items whose names begin with accented letters. Import All of N items
// new to the file into a file of N items (N = 5,000 and 20,000), one name in five
// on both sides beginning "ÄRGERNIS " or "échinacée ", through
// CItemModel::MergeDatabase; and, in turn with it, the same import with those words
// in ASCII ("ARGERNIS ", "echinacee "): the floor, since a name is to be found in
// the same few index seeks whatever its letters. Every new item's name is looked
// up by the import and claimed by its insert. Five rounds of one run each, the
// two in turn; prints the cost per item of both and their ratio (aim: at most
// 1.1), and how the accented import's cost per item grows from 5,000 to 20,000
// items (aim: at most 1.2), beside the ASCII import's own growth (bigger tables).
// The cost judged is the processor time the import takes: the work it does, which
// a scan of every name sharing the letters made grow with the file. Its wall time
// is printed beside: on a disk other programs keep busy, every commit of the
// import waits for theirs, and a few seconds' import swings with that.
#include "bench/BenchSupport.h"
#include "bench/ItemMergeRuns.h"
#include "platform/base/Strings.h"
#include "store/item/tests/ItemFixture.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const int kSizes[] = {bench::Size(5000, 200), bench::Size(20000, 400)};
constexpr double kAimAgainstAscii = 1.1;
constexpr double kAimGrowth = 1.2;

// One name in five begins with an accented word (or its ASCII letters), in
// capitals or in small letters.
std::string Prefixed(bool accented, const std::string& name) {
    return StrFormat("CASE IID %% 10 WHEN 0 THEN '%s' || %s WHEN 5 THEN '%s' || %s ELSE %s END",
                     accented ? "\xC3\x84RGERNIS " : "ARGERNIS ", name.c_str(),
                     accented ? "\xC3\xA9" "chinac\xC3\xA9" "e " : "echinacee ", name.c_str(), name.c_str());
}

// The destination of N items and the source of N others, as the program keeps
// its files; false after a word on stderr.
bool MakeFiles(const std::string& dest, const std::string& source, int items, bool accented) {
    itemfixture::ItemFixtureOptions options;
    options.items = items;
    options.notesBytes = 200;
    return SUCCEEDED(itemfixture::MakeItemDatabase(dest, options)) &&
           SUCCEEDED(itemfixture::MakeItemDatabase(source, options)) &&
           bench::RunScript(dest, "UPDATE tblITEM SET ItemName = " + Prefixed(accented, "trim(ItemName)") + ";") &&
           bench::RunScript(source,
                            "UPDATE tblITEM SET ItemName = " + Prefixed(accented, "trim(ItemName) || ' nova'") + ";") &&
           bench::OpenAsTheProgram(dest);
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-merge-accents-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    bench::MergeSummaryPrompts prompts;
    SetPrompter(&prompts);

    struct Figures {
        bench::Comparison times;   // accented against ASCII, ms per import
        std::string summary[2];    // accented, ASCII
        double cpuMs[2] = {};      // medians of the processor time, accented and ASCII
    };
    std::map<int, Figures> figures;
    for (const int items : kSizes) {
        std::unique_ptr<CItemModel> sources[2];
        std::unique_ptr<bench::ImportRun> runs[2];
        Figures& f = figures[items];
        for (int kind = 0; kind < 2; ++kind) {
            const bool accented = kind == 0;
            const std::string dest = folder.File(StrFormat("dest-%d-%d.mdb", items, kind));
            const std::string source = folder.File(StrFormat("source-%d-%d.mdb", items, kind));
            sources[kind] = std::make_unique<CItemModel>();
            if (!MakeFiles(dest, source, items, accented) || !sources[kind]->InitModel(source)) {
                std::fprintf(stderr, "could not build the files of %d items\n", items);
                SetPrompter(nullptr);
                return 1;
            }
            runs[kind] = std::make_unique<bench::ImportRun>(*sources[kind], dest, folder.File("work.mdb"), prompts,
                                                            f.summary[kind]);
        }
        f.times = bench::RunAlternately(runs[0]->AsSide(), runs[1]->AsSide(), 1);
        for (int kind = 0; kind < 2; ++kind)
            f.cpuMs[kind] = bench::Median(runs[kind]->cpuMs);
    }

    std::printf("Import All of N new items into a file of N items, one name in five beginning with an accented\n"
                "word, against the same import with the word in ASCII (the floor); median of 5 rounds, processor\n"
                "time per item (judged) and wall time per item, in microseconds:\n");
    std::printf("  %-8s %14s %14s %8s %10s   %14s %14s %8s\n", "items", "CPU accented", "CPU ASCII", "ratio",
                "aim 1.1", "wall accented", "wall ASCII", "ratio");
    for (const int items : kSizes) {
        const Figures& f = figures[items];
        const bench::Comparison& c = f.times;
        const double ratio = f.cpuMs[1] > 0 ? f.cpuMs[0] / f.cpuMs[1] : 0;
        std::printf("  %-8d %14.1f %14.1f %8.2f %10s   %14.1f %14.1f %8.2f\n", items, f.cpuMs[0] * 1000 / items,
                    f.cpuMs[1] * 1000 / items, ratio, c.ok && ratio <= kAimAgainstAscii ? "met" : "NOT MET",
                    c.oursMs * 1000 / items, c.floorMs * 1000 / items, c.Ratio());
    }
    const Figures& small = figures[kSizes[0]];
    const Figures& large = figures[kSizes[1]];
    const auto growth = [&](double smallMs, double largeMs) {
        return smallMs > 0 ? (largeMs / kSizes[1]) / (smallMs / kSizes[0]) : 0.0;
    };
    const double perItem = growth(small.cpuMs[0], large.cpuMs[0]);
    std::printf("\nCost per item at %d items against %d, accented: %.2f (aim %.1f: %s); ASCII (floor): %.2f.\n"
                "Wall time per item the same way, accented: %.2f; ASCII: %.2f\n",
                kSizes[1], kSizes[0], perItem, kAimGrowth, perItem <= kAimGrowth ? "met" : "NOT MET",
                growth(small.cpuMs[1], large.cpuMs[1]), growth(small.times.oursMs, large.times.oursMs),
                growth(small.times.floorMs, large.times.floorMs));
    std::printf("\nSummaries:\n");
    for (const int items : kSizes)
        for (int kind = 0; kind < 2; ++kind)
            std::printf("  %-6d %-9s %s\n", items, kind == 0 ? "accented" : "ASCII",
                        bench::OneLine(figures[items].summary[kind]).c_str());
    SetPrompter(nullptr);
    return 0;
}
