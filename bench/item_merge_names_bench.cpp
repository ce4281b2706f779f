// What matching items by name costs a merge. A re-import (every item of the
// source is held by the destination, so every one is looked up) of 5,000 and of
// 20,000 items: of an unchanged copy, with plain names and with one name in five
// accented (folded beyond ASCII), and of a copy in which every item's notes and
// one of its links changed (plain names), two ways in one run:
//   - CItemModel::MergeDatabase, which finds each item by its folded name in an
//     index of the destination's names, compares its fields and links with the
//     source's and writes what differs (an unchanged item is left as it was; a
//     changed one has its fields updated and the links that differ replaced);
//   - the floor (ItemMergeFloor.h): the same rows read and written through the
//     SQLite API alone, in the same batches of 100 items with a savepoint per item,
//     each batch reading its items' rows and links in one statement each and
//     checking each parent once.
// Both ways run in turn, five rounds; prints the median processor time per item of
// both (the time the process itself spent, so that the rest of a busy machine
// weighs on neither), their
// ratio (aim: at most 1.1), and how the time per item grows from 5,000 to 20,000
// items by name, on the floor (the file's own growth) and the one against the
// other (aim: flat, at most 1.1).
#include "bench/BenchSupport.h"
#include "bench/ItemMergeFloor.h"
#include "bench/ItemMergeRuns.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int kSizes[] = {bench::Size(5000, 200), bench::Size(20000, 400)};
const int kRounds = bench::Rounds(5);

std::string g_root;
std::map<std::string, std::string> g_sources;   // "<items>/<plain|accented|changed>" -> file
std::map<std::string, std::string> g_dests;     // the file each source is merged over a copy of
std::map<std::string, std::string> g_summaries;

bench::MergeSummaryPrompts* g_prompts = nullptr;

HRESULT Exec(const std::string& path, const std::string& sql) {
    CDataSource source;
    CSession session;
    CCommand command;
    HRESULT hr = source.OpenFromFile(path);
    if (SUCCEEDED(hr))
        hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = command.Execute(session, sql);
    return hr;
}

// One re-import of the source over a fresh copy of the destination, by the
// program or on the floor; the time of the merge alone in ms, or a negative number
// when a file did not open or the floor failed.
double Reimport(const std::string& key, bool byName) {
    const std::string& sourcePath = g_sources[key];
    const std::string dest = g_root + "/dest.mdb";
    fs::remove(dest);
    fs::copy_file(g_dests[key], dest);
    CItemModel source;
    if (!source.InitModel(sourcePath))
        return -1;
    if (!byName) {
        // The source's items as the program's source model lists them.
        std::vector<bench::FloorItem> items;
        if (!bench::ReadFloorItems(sourcePath, items, &source.m_ItemList))
            return -1;
        bench::FloorImport floor;
        bench::FloorCounts counts;
        const double start = bench::ProcessCpuMs();
        const bool ok = floor.Run(sourcePath, dest, items, counts);
        const double elapsed = bench::ProcessCpuMs() - start;
        g_summaries[key + "/floor"] = StrFormat("added %d, updated %d, left as they were %d, links written %ld",
                                                counts.added, counts.updated, counts.kept, counts.links);
        if (counts.added + counts.updated + counts.kept != static_cast<int>(items.size()))
            std::fprintf(stderr, "the floor did not store the %zu items set up: %s\n", items.size(),
                         g_summaries[key + "/floor"].c_str());
        return ok ? elapsed : -1;
    }
    auto model = std::make_unique<CItemModel>();
    if (!model->InitModel(dest))
        return -1;
    g_prompts->expected = source.m_ItemList.GetCount();
    const double start = bench::ProcessCpuMs();
    CItemModel::MergeDatabase(&source, model.get(), &source.m_ItemList, false, false, true, false);
    const double elapsed = bench::ProcessCpuMs() - start;
    model.reset();
    g_summaries[key + "/name"] = g_prompts->last;
    return elapsed;
}

constexpr const char* kKinds[] = {"plain", "accented", "changed"};

std::string Key(int items, const char* kind) {
    return StrFormat("%d/%s", items, kind);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("item-merge-names-bench");
    if (!folder.Ok())
        return 1;
    g_root = folder.Path();
    QApplication app(argc, argv);
    bench::MergeSummaryPrompts prompts;
    g_prompts = &prompts;
    SetPrompter(&prompts);

    for (int items : kSizes) {
        for (const char* kind : kKinds) {
            const std::string key = Key(items, kind);
            const std::string path = StrFormat("%s/source-%d-%s.mdb", g_root.c_str(), items, kind);
            const bool accented = std::string(kind) == "accented";
            const bool changed = std::string(kind) == "changed";
            itemfixture::ItemFixtureOptions options;
            options.items = items;
            options.notesBytes = 200;
            HRESULT hr = S_OK;
            if (changed) {
                // The plain source with every item's notes and one link changed.
                std::error_code ec;
                fs::copy_file(g_sources[Key(items, "plain")], path, ec);
                hr = ec ? E_FAIL : Exec(path, "UPDATE tblITEM SET Notes = Notes || ' (revised)';");
                if (SUCCEEDED(hr))
                    hr = Exec(path, "UPDATE tblDESCR SET X = X + 1 WHERE rowid IN (SELECT min(rowid) FROM tblDESCR "
                                    "GROUP BY IID);");
            } else {
                hr = itemfixture::MakeItemDatabase(path, options);
            }
            // One name in five starts with an accented word, in capitals and in small letters.
            if (SUCCEEDED(hr) && accented)
                hr = Exec(path, "UPDATE tblITEM SET ItemName = CASE IID % 10 WHEN 0 THEN 'ÄRGERNIS ' || trim(ItemName) "
                                "WHEN 5 THEN 'échinacée ' || trim(ItemName) ELSE ItemName END;");
            if (FAILED(hr)) {
                std::fprintf(stderr, "could not build %s (0x%08X)\n", path.c_str(), static_cast<unsigned>(hr));
                SetPrompter(nullptr);
                return 1;
            }
            g_sources[key] = path;
            g_dests[key] = changed ? g_sources[Key(items, "plain")] : path;
        }
    }

    // Both ways in turn, the order changing every round, so that a machine that
    // gets busier or quieter meanwhile weighs on both alike; the median round.
    std::map<std::string, std::vector<double>> runs;   // "<key>/id" or "<key>/name" -> ms
    for (int round = 0; round < kRounds; ++round) {
        for (int items : kSizes) {
            for (const char* kind : kKinds) {
                const std::string key = Key(items, kind);
                for (int turn = 0; turn < 2; ++turn) {
                    const bool byName = (turn + round) % 2 == 0;
                    const double ms = Reimport(key, byName);
                    if (ms < 0) {
                        std::fprintf(stderr, "a database of %s did not open\n", key.c_str());
                        SetPrompter(nullptr);
                        return 1;
                    }
                    runs[key + (byName ? "/name" : "/floor")].push_back(ms);
                }
            }
        }
    }

    std::printf("Re-import over the same items (unchanged: left as they were; changed: every item's notes\n"
                "and one link, updated), median of %d rounds, processor ms per item:\n",
                kRounds);
    std::printf("  %-16s %14s %14s %8s %10s\n", "items, names", "floor", "by name", "ratio", "aim 1.1");
    std::map<std::string, double> byId;
    std::map<std::string, double> byName;
    for (int items : kSizes) {
        for (const char* kind : kKinds) {
            const std::string key = Key(items, kind);
            byId[key] = Median(runs[key + "/floor"]) / items;
            byName[key] = Median(runs[key + "/name"]) / items;
            const double ratio = byName[key] / byId[key];
            std::printf("  %-16s %14.4f %14.4f %8.2f %10s\n", key.c_str(), byId[key], byName[key], ratio,
                        ratio <= 1.1 ? "met" : "NOT MET");
        }
    }
    std::printf("\nTime per item at 20,000 items against 5,000: by name, on the floor (the file's own\n"
                "growth: bigger tables), and by name relative to the floor (aim: flat, at most 1.1):\n");
    for (const char* kind : kKinds) {
        const double name = byName[Key(20000, kind)] / byName[Key(5000, kind)];
        const double id = byId[Key(20000, kind)] / byId[Key(5000, kind)];
        std::printf("  %-10s by name %5.2f   floor %5.2f   relative %5.2f   %s\n", kind, name, id, name / id,
                    name / id <= 1.1 ? "met" : "NOT MET");
    }
    std::printf("\nSummaries:\n");
    for (const auto& [key, summary] : g_summaries) {
        std::string flat = summary;
        for (char& c : flat)
            if (c == '\n')
                c = ' ';
        std::printf("  %-28s %s\n", key.c_str(), flat.c_str());
    }
    SetPrompter(nullptr);
    return 0;
}
