// Widget library figures: filling 20,000 rows of a three-column report list, and
// scrolling page by page through an owner-data list of 100,000 rows whose texts
// are asked for as they are drawn. Runs on Qt's offscreen platform.
#include "bench/BenchSupport.h"
#include "widgets/ListCtrlEx.h"

#include <QTreeView>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Rows filled in each iteration; the same figure scales the items-processed total and feeds the
// rows counter.
const int kReportRows = bench::Size(20000, 1000);
// Virtual row count of the owner-data list; the scroll below wraps back to the top before it
// passes this.
const int kOwnerDataRows = bench::Size(100000, 5000);

// A fresh list is built in every iteration, so each timing covers construction, column setup, the
// first show and one layout-and-paint pass, not only the AddItem calls.
void BM_FillReportRows(benchmark::State& state) {
    // Room for either formatted text with any int value; snprintf truncates rather than overruns.
    char text[32];
    for (auto _ : state) {
        CListCtrlEx list;
        list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        list.AddColumn("Point", 0);
        list.AddColumn("Code", 1);
        list.AddColumn("Notes", 2);
        list.resize(500, 400);
        list.show();
        for (int row = 0; row < kReportRows; ++row) {
            std::snprintf(text, sizeof text, "Point %d", row);
            list.AddItem(row, 0, text, -1, static_cast<UINT>(-1), row);
            std::snprintf(text, sizeof text, "C%05d", row);
            list.AddItem(row, 1, text);
            list.AddItem(row, 2, "notes");
        }
        QApplication::processEvents();  // the view lays out and paints once
        // Reading the count keeps the filled list from being optimised away.
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kReportRows);
    state.counters["rows"] = kReportRows;
}
BENCHMARK(BM_FillReportRows)->Unit(benchmark::kMillisecond);

// Counts text requests, so the benchmark can report how many texts each page repaint really asked
// for.
class OwnerDataList : public CListCtrlEx {
public:
    long asked = 0;

protected:
    // Called for each cell the view needs. It writes the row number into column 0 and "Item name
    // N" into the others, truncated to the buffer size the view supplies.
    void OnGetDispInfo(NMLVDISPINFO* info) override {
        ++asked;
        if ((info->item.mask & LVIF_TEXT) != 0)
            std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax),
                          info->item.iSubItem == 0 ? "%d" : "Item name %d", info->item.iItem);
    }
};

// Setup runs once, outside the timed loop; each iteration moves down one page and repaints at
// once.
void BM_ScrollOwnerDataList(benchmark::State& state) {
    OwnerDataList list;
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL);
    list.AddColumn("IID", 0, 80);
    list.AddColumn("Item Name", 1, 300);
    list.SetItemCountEx(kOwnerDataRows);
    list.resize(420, 600);
    list.show();
    QApplication::processEvents();
    QWidget* viewport = list.findChild<QTreeView*>()->viewport();  // the report view
    // At least 1, so that a list too short to show a whole row still advances.
    const int page = std::max(1, list.GetCountPerPage());
    int top = 0;
    long pages = 0;
    for (auto _ : state) {
        // Wraps to 0 when the next page would start at or past the last row: with 100,000 rows and
        // 30 per page, top runs 30, 60, … 99,990, then 0.
        top = top + page >= kOwnerDataRows ? 0 : top + page;
        // Making the page's last row visible, clamped to the final row, scrolls the view to that
        // page.
        list.EnsureVisible(std::min(top + page - 1, kOwnerDataRows - 1), false);
        viewport->repaint();  // draw the new page now, asking for its texts
        ++pages;
    }
    state.SetItemsProcessed(pages * page);
    // Texts asked per page; with two columns and 30 rows a page, this comes to about 60.
    state.counters["texts_asked_per_page"] = static_cast<double>(list.asked) / std::max(1L, pages);
    state.counters["rows_per_page"] = page;
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    // An inverted rate: the seconds needed to scroll through the whole list once, taken from the
    // fraction of the list covered per second.
    state.counters["full_scroll_s"] =
        benchmark::Counter(static_cast<double>(pages) * page / kOwnerDataRows,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollOwnerDataList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen only when the caller chose no platform; it must be set before QApplication is
    // constructed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::ConsoleReporter reporter;
    if (!bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    return 0;
}
