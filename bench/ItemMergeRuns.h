// What the item import benches share: a prompter that keeps the import's summary,
// scripts run on a file through a connection of their own (another program), and
// one import of a source's whole list into a fresh copy of a destination, set up
// and tidied outside the time, for bench::RunAlternately.
#pragma once

#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The count a summary line gives ("Updated: 12"), 0 when the summary has no such line.
inline int SummaryCount(const std::string& summary, const std::string& label) {
    const std::size_t at = summary.find("\n" + label + ": ");
    return at == std::string::npos ? 0 : std::atoi(summary.c_str() + at + label.size() + 3);
}

// Whether an import's summary says that every item it was asked for was stored:
// the count asked for (`expected`, when not 0) is the one set up, and each item
// was added, updated or left as it was, none failed or refused. Said on stderr
// when not, in words that fail the benchmark's test.
inline bool CheckImportSummary(const std::string& summary, int expected = 0) {
    int asked = -1;
    const std::size_t of = summary.find(" of ");
    if (of != std::string::npos)
        asked = std::atoi(summary.c_str() + of + 4);
    const int stored = SummaryCount(summary, "Items added") + SummaryCount(summary, "Updated") +
                       SummaryCount(summary, "Left as they were");
    if (summary.find(" complete.") != std::string::npos && (expected == 0 || asked == expected) && stored == asked &&
        SummaryCount(summary, "Errors") == 0)
        return true;
    std::string line = summary;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    std::fprintf(stderr, "the import did not store the %d items set up: %s\n", expected != 0 ? expected : asked,
                 line.c_str());
    return false;
}

// Answers every box as dismissed; keeps the import's summary and reports any
// other box on stderr, and a summary that says an item was not stored (or, with
// `expected` set, that another number of items was asked for).
class MergeSummaryPrompts : public CDismissingPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& r) override {
        if (r.text.find("items complete.") == std::string::npos)
            std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        else
            CheckImportSummary(r.text, expected);
        last = r.text;
        return DismissAnswer(r.type);
    }
    int expected = 0;   // the items an import is to be asked for; 0: not checked
    FileDialogResult ShowFileDialog(const FileDialogRequest& r) override {
        std::fprintf(stderr, "unexpected file dialog: %s\n", r.title.c_str());
        return {};
    }
    std::string last;
};

// Runs a script of statements on the file through a connection of its own;
// false, said on stderr, when it fails.
inline bool RunScript(const std::string& path, const std::string& sql) {
    CDataSource file;
    if (FAILED(file.OpenFromFile(path))) {
        std::fprintf(stderr, "could not open %s\n", path.c_str());
        return false;
    }
    char* message = nullptr;
    const bool ok = sqlite3_exec(file.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), message != nullptr ? message : "");
    sqlite3_free(message);
    return ok;
}

// Opens the file as the program opens its item database and closes it again, so
// that it is as the program keeps its files (its names keyed).
inline bool OpenAsTheProgram(const std::string& path) {
    CItemModel model;
    return model.InitModel(path);
}

// The processor time the process has used, in ms.
inline double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Import All of `source` (open) into a fresh copy of the file `start` at `work`:
// the copy is made and opened before the time, and closed and removed after it.
// `around` (when given) runs just before and just after the import, untimed too.
// The import's summary goes to `summary`. The time of a run is the import's own:
// its wall time less what `excludedMs` (when given) says another party's work
// took inside it; the processor time of each run is kept too.
class ImportRun {
public:
    ImportRun(CItemModel& source, std::string start, std::string work, MergeSummaryPrompts& prompts,
              std::string& summary)
        : m_source(source), m_start(std::move(start)), m_work(std::move(work)), m_prompts(prompts),
          m_summary(summary) {}

    std::function<void(bool before)> around;
    std::function<double()> excludedMs;
    std::vector<double> cpuMs;   // per run
    std::vector<double> wallMs;  // per run, all included

    Side AsSide() {
        Side side;
        side.prepare = [this] {
            std::error_code ec;
            std::filesystem::remove(m_work, ec);
            std::filesystem::copy_file(m_start, m_work, ec);
            m_dest = std::make_unique<CItemModel>();
            m_opened = !ec && m_dest->InitModel(m_work);
            if (m_opened && around)
                around(true);
        };
        side.work = [this] {
            if (!m_opened) {
                std::fprintf(stderr, "%s did not open\n", m_work.c_str());
                return false;
            }
            const double cpu = ProcessCpuMs();
            const auto start = std::chrono::steady_clock::now();
            CItemModel::MergeDatabase(&m_source, m_dest.get(), &m_source.m_ItemList, false, false, true, false);
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            cpuMs.push_back(ProcessCpuMs() - cpu);
            wallMs.push_back(wall);
            m_ownMs = wall - (excludedMs ? excludedMs() : 0.0);
            return true;
        };
        side.ownMs = &m_ownMs;
        side.tidy = [this] {
            if (m_opened && around)
                around(false);
            m_summary = m_prompts.last;
            m_dest.reset();
            std::error_code ec;
            std::filesystem::remove(m_work, ec);
        };
        return side;
    }

private:
    CItemModel& m_source;
    std::string m_start;
    std::string m_work;
    MergeSummaryPrompts& m_prompts;
    std::string& m_summary;
    std::unique_ptr<CItemModel> m_dest;
    bool m_opened = false;
    double m_ownMs = 0;
};

// The summary on one line.
inline std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

}  // namespace bench
