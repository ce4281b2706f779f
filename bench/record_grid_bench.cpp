// The editors' record grid over an item database of 50,000 items: opening the
// recordset and the grid, scrolling to the last row (the rows it paints read), and
// editing one cell and storing it, next to the same work with the SQLite API (the
// keys in the grid's order, the last screenful of rows, one UPDATE by key) in the
// same run, then run by run in turn, five rounds (aim: within 1.3x). Then printing
// the whole grid to a PDF file, and the same print with every cell one line (as
// the list printed before cells wrapped), run by run in turn, three rounds (aim:
// within 1.15x: rows of one-line cells cost no layout). Reports the times and the growth of the resident
// set while the grid is open, and the grid's memory beyond the SQLite API's (aim: half the
// 6.3 MiB it was). One grid is opened and closed before the runs, so that neither
// side carries what the process's first window loads once (fonts, style).
#include "bench/BenchSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/data/SqlFunctions.h"
#include "platform/ui/Prompter.h"
#include "store/item/tests/ItemFixture.h"
#include "widgets/RecordGrid.h"
#include "widgets/RecordGridPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kItems = bench::Size(50000, 2000);
constexpr int kScreenRows = 30;
constexpr double kAimToLastMs = 200;
constexpr double kAimResidentMiB = 60;
constexpr double kAimRatio = 1.3;
constexpr double kAimOverheadMiB = 6.3 / 2;
constexpr double kAimPrintRatio = 1.15;

std::string g_path;
std::string g_pdf;

struct Figures {
    double toLastMs = 0;
    double rssMiB = 0;
};
Figures g_grid;
Figures g_direct;
double g_printMs = 0;
int g_printPages = 0;

// The print dialog answers "to this PDF file"; nothing else may ask.
class PrintToFile : public CDismissingPrompter {
public:
    PrintResult ShowPrintDialog(const PrintRequest& request) override {
        if (request.printer != nullptr) {
            request.printer->setOutputFormat(QPrinter::PdfFormat);
            request.printer->setOutputFileName(QString::fromStdString(g_pdf));
        }
        PrintResult result;
        result.ok = true;
        result.outputFile = g_pdf;
        return result;
    }
    int ShowMessageBox(const MessageBoxRequest& r) override {
        std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        return CDismissingPrompter::ShowMessageBox(r);
    }
};

std::vector<GridColumn> ItemColumns() {
    GridColumn notes = GridColumn::Hidden("Notes");
    GridColumn relevance = GridColumn::Hidden("Relevance");
    GridColumn audio = GridColumn::Hidden("AudioRef");
    return {GridColumn::Hidden("IID"), GridColumn::Bound("ItemName", "Item Name", 120),
            GridColumn::Bound("AlternateName", "Alternate Name", 120), notes, relevance,
            GridColumn::Bound("HelpURL", "Help URL", 120), audio, GridColumn::Bound("References")};
}

struct OpenGrid {
    CDataSource source;
    CSession session;
    std::shared_ptr<CKeysetRecordset> rs = std::make_shared<CKeysetRecordset>();
    std::unique_ptr<CRecordGrid> grid;

    bool Open() {
        if (FAILED(source.OpenFromFile(g_path)) || FAILED(session.Open(source)) ||
            FAILED(rs->Open(session, "SELECT * FROM tblITEM ORDER BY ItemName;")))
            return false;
        grid = std::make_unique<CRecordGrid>();
        grid->resize(800, 700);
        grid->SetRecordset(rs, ItemColumns());
        grid->show();
        return true;
    }
    // To the last row, and paint what the grid then shows.
    bool ScrollToLast() {
        if (!grid->MoveLast())
            return false;
        grid->scrollToBottom();
        grid->viewport()->repaint();
        return true;
    }
};

void BM_GridOpenScrollEdit(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = bench::ResidentMiB();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto open = std::make_unique<OpenGrid>();
        if (!open->Open() || !open->ScrollToLast()) {
            state.SkipWithError("the grid did not open on the last row");
            return;
        }
        const double toLast = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        CComVariant help(std::string("https://example.org/item/") + std::to_string(n++));
        if (FAILED(open->grid->SetCellValue("HelpURL", help)) || !open->grid->Update()) {
            state.SkipWithError("the edit was not stored");
            return;
        }
        state.PauseTiming();
        g_grid.toLastMs = std::max(g_grid.toLastMs, toLast);
        g_grid.rssMiB = std::max(g_grid.rssMiB, bench::ResidentMiB() - before);
        open.reset();
        state.ResumeTiming();
    }
    state.counters["to_last_ms"] = g_grid.toLastMs;
    state.counters["rss_MiB"] = g_grid.rssMiB;
}

std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

struct ShownRow {
    long long iid;
    std::string name, alternate, help, references;
};

// The floor's work; `atLast` is called, untimed, once the last screenful is read.
bool SqliteKeysLastRowsUpdate(int n, const std::function<void(double toLastMs)>& atLast) {
    QElapsedTimer clock;
    clock.start();
    sqlite3* db = nullptr;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* update = nullptr;
    bool ok = sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
              RegisterTextFunctions(db) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "SELECT IID FROM tblITEM ORDER BY ItemName", -1, &keys, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "SELECT IID, ItemName, AlternateName, HelpURL, \"References\" FROM tblITEM"
                                     " WHERE IID = ?", -1, &row, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "UPDATE tblITEM SET HelpURL = ? WHERE IID = ?", -1, &update, nullptr) ==
                  SQLITE_OK;
    std::vector<long long> iids;
    while (ok && sqlite3_step(keys) == SQLITE_ROW)
        iids.push_back(sqlite3_column_int64(keys, 0));
    std::vector<ShownRow> shown;
    for (std::size_t i = iids.size() - std::min<std::size_t>(iids.size(), kScreenRows); ok && i < iids.size(); ++i) {
        sqlite3_bind_int64(row, 1, iids[i]);
        if (sqlite3_step(row) == SQLITE_ROW)
            shown.push_back({sqlite3_column_int64(row, 0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4)});
        sqlite3_reset(row);
    }
    if (atLast)
        atLast(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    const std::string help = "https://example.org/direct/" + std::to_string(n);
    ok = ok && !iids.empty();
    if (ok) {
        sqlite3_bind_text(update, 1, help.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, iids.back());
        ok = sqlite3_step(update) == SQLITE_DONE;
    }
    sqlite3_finalize(keys);
    sqlite3_finalize(row);
    sqlite3_finalize(update);
    sqlite3_close(db);
    return ok;
}

void BM_SqliteKeysLastRowsUpdate(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = bench::ResidentMiB();
        state.ResumeTiming();
        const bool ok = SqliteKeysLastRowsUpdate(n++, [&state, before](double toLast) {
            state.PauseTiming();
            g_direct.toLastMs = std::max(g_direct.toLastMs, toLast);
            g_direct.rssMiB = std::max(g_direct.rssMiB, bench::ResidentMiB() - before);
            state.ResumeTiming();
        });
        if (!ok) {
            state.SkipWithError("SQLite could not do the work");
            return;
        }
    }
    state.counters["to_last_ms"] = g_direct.toLastMs;
    state.counters["rss_MiB"] = g_direct.rssMiB;
}

// The grid's work: open, last row, one cell stored.
bool GridOpenScrollEdit(std::unique_ptr<OpenGrid>& open, int n) {
    open = std::make_unique<OpenGrid>();
    if (!open->Open() || !open->ScrollToLast())
        return false;
    CComVariant help(std::string("https://example.org/item/") + std::to_string(n));
    return SUCCEEDED(open->grid->SetCellValue("HelpURL", help)) && open->grid->Update();
}

// The grid's print with every cell cut to one line: the print before wrapping.
class CUnwrappedGridPrint : public CRecordGridPrint {
public:
    CUnwrappedGridPrint() { m_bWrapCells = false; }
};

// The whole grid printed to the PDF file; false when nothing was printed.
bool PrintAllRows(CRecordGrid* grid, bool wrap) {
    CUnwrappedGridPrint unwrapped;
    CRecordGridPrint wrapped;
    CRecordGridPrint& job = wrap ? wrapped : unwrapped;
    job.m_pGrid = grid;
    job.m_strTitle = "Items";
    job.m_strPageHead = "Tovric Item Database -- Item List";
    job.m_strPageFooter = g_path + "\t\tPage \\p";
    job.PrintData(CRecordGridPrint::kAllRows);
    g_printPages = static_cast<int>(job.GetRowsPerPage() > 0 ? kItems / job.GetRowsPerPage() + 1 : 0);
    return g_printPages > 0;
}

void BM_PrintGrid(benchmark::State& state) {
    OpenGrid open;
    if (!open.Open()) {
        state.SkipWithError("the grid did not open");
        return;
    }
    open.grid->SetCaption("Master Item List");
    for (auto _ : state)
        PrintAllRows(open.grid.get(), true);
    state.counters["pages"] = g_printPages;
}

}  // namespace

BENCHMARK(BM_GridOpenScrollEdit)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_SqliteKeysLastRowsUpdate)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5));
BENCHMARK(BM_PrintGrid)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(1))->Repetitions(bench::Rounds(1));

int main(int argc, char** argv) {
    bench::ScratchFolder folder("record-grid-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    PrintToFile prompts;
    SetPrompter(&prompts);

    g_path = folder.File("item.mdb");
    g_pdf = folder.File("items.pdf");
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(g_path, options))) {
        std::fprintf(stderr, "could not build the item database\n");
        return 1;
    }
    std::printf("Item database: %d items, %.1f MiB on disk\n", kItems,
                static_cast<double>(std::filesystem::file_size(g_path)) / (1024.0 * 1024.0));

    // What any first window of the process loads once (the font database, the
    // style) is loaded before the runs: it is neither side's cost.
    {
        OpenGrid warmUp;
        if (!warmUp.Open() || !warmUp.ScrollToLast()) {
            std::fprintf(stderr, "could not open the grid\n");
            return 1;
        }
    }

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Both once more, run by run in turn.
    std::unique_ptr<OpenGrid> open;
    int edits = 1000;
    const auto trim = [] { malloc_trim(0); };
    const bench::Comparison grid = bench::RunAlternately(
        {trim, [&] { return GridOpenScrollEdit(open, edits++); }, [&] { open.reset(); }},
        {trim, [&] { return SqliteKeysLastRowsUpdate(edits++, {}); }, {}}, 5);
    if (const double* ms = times.Ms("BM_PrintGrid"))
        g_printMs = *ms;
    bench::Comparison printing;
    {
        OpenGrid printed;
        if (printed.Open()) {
            printed.grid->SetCaption("Master Item List");
            printing = bench::RunAlternately({{}, [&] { return PrintAllRows(printed.grid.get(), true); }, {}},
                                             {{}, [&] { return PrintAllRows(printed.grid.get(), false); }, {}}, 1, 3);
        }
    }

    std::printf("\n%-40s %14s %16s\n", "Grid of 50,000 items", "to last (ms)", "resident (MiB)");
    std::printf("%-40s %14.1f %16.1f   (aim %.0f ms, %.0f MiB)\n", "CRecordGrid: open, last row", g_grid.toLastMs,
                g_grid.rssMiB, kAimToLastMs, kAimResidentMiB);
    std::printf("%-40s %14.1f %16.1f\n", "SQLite API: keys, last screenful", g_direct.toLastMs, g_direct.rssMiB);
    bench::PrintComparison("open, last row, one cell stored", grid, kAimRatio, "SQLite API");
    const double overhead = g_grid.rssMiB - g_direct.rssMiB;
    std::printf("  %-40s  %9.1f MiB beyond the SQLite API's   aim %.2f MiB: %s\n", "memory of the open grid", overhead,
                kAimOverheadMiB, overhead <= kAimOverheadMiB ? "met" : "NOT MET");
    if (g_printMs > 0)
        std::printf("  %-32s  %.0f ms for about %d pages (%.1f MiB PDF)\n", "printing every row", g_printMs,
                    g_printPages,
                    std::filesystem::exists(g_pdf)
                        ? static_cast<double>(std::filesystem::file_size(g_pdf)) / (1024.0 * 1024.0)
                        : 0.0);
    bench::PrintComparison("printing every row, cells wrapped", printing, kAimPrintRatio, "one line");
    SetPrompter(nullptr);
    return 0;
}
