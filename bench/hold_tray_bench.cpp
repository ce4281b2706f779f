// Hold trays: copying 10,000 displayed items into a tray through the recorded command
// (what a drop on a tray list does), with the tray's list following, and undoing it.
// Prints the time of each, and the undo against the copy run by run in turn, five
// rounds (aim: within 2x).
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"
#include "app/session/SessionModel.h"
#include "bench/BenchApp.h"
#include "bench/BenchFixtures.h"
#include "platform/base/Result.h"
#include "store/item/tests/ItemFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int kItems = bench::Size(10000, 500);
constexpr double kAimUndoAgainstCopy = 2.0;

CSessionModel* g_session = nullptr;
CItemDisplayModel* g_items = nullptr;

CHoldTray* Tray() { return g_session->m_pHoldTrayList->GetItemFromId(1); }

void BM_CopyDisplayedItemsToTray(benchmark::State& state) {
    for (auto _ : state) {
        g_session->LogAndExecuteCommand(std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*g_items, *g_session, Tray(), false));
        state.PauseTiming();
        g_session->Undo();
        state.ResumeTiming();
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_CopyDisplayedItemsToTray)->Unit(benchmark::kMillisecond);

void BM_UndoTheCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        g_session->LogAndExecuteCommand(std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*g_items, *g_session, Tray(), false));
        state.ResumeTiming();
        g_session->Undo();
    }
}
BENCHMARK(BM_UndoTheCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::UiBenchProgram program("hold-tray-bench", argc, argv);
    if (!program.Ok())
        return 1;
    const bench::ScratchFolder& folder = program.Folder();
    itemfixture::ItemFixtureOptions options;
    options.items = kItems;
    if (FAILED(itemfixture::MakeItemDatabase(folder.File("item.mdb"), options)) ||
        !bench::MakeDatabase(folder.File("session.mdb"), "session",
                             "INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'Tray', 0);")) {
        std::fprintf(stderr, "could not build the databases\n");
        return 1;
    }
    auto session = std::make_unique<CSessionModel>();
    auto items = std::make_unique<CItemDisplayModel>();
    if (session->InitDatabase() != 1 || FAILED(items->OpenDatabase(folder.File("item.mdb")))) {
        std::fprintf(stderr, "could not open the databases\n");
        return 1;
    }
    items->SetHoldTraySession(session.get());
    std::vector<long> ids;
    for (long iid = 1; iid <= kItems; ++iid)
        ids.push_back(iid);
    items->LoadDisplayItemsFromIds(&ids);
    // The tray's list follows every change, as in the bar.
    new CItemHoldListCtrl(*items, *session, 0, 1);
    g_session = session.get();
    g_items = items.get();

    bench::TimeRecorder times;
    const bool ran = bench::RunBenchmarks(argc, argv, times);
    // The undo against the copy, run by run in turn.
    const auto copy = [] {
        g_session->LogAndExecuteCommand(
            std::make_unique<CCopyDisplayItemsToHoldTrayCmd>(*g_items, *g_session, Tray(), false));
        return Tray()->m_Items.GetCount() == kItems;
    };
    const auto undo = [] { return g_session->Undo() && Tray()->m_Items.IsEmpty(); };
    const bench::Comparison undoAgainstCopy =
        ran ? bench::RunAlternately({copy, undo, {}}, {{}, copy, [&undo] { undo(); }}, 3) : bench::Comparison();
    g_session = nullptr;
    g_items = nullptr;
    items.reset();   // deletes the tray list
    session.reset();
    if (!ran)
        return 1;
    std::printf("\nHold trays, %d displayed items:\n", kItems);
    if (const double* ms = times.Ms("BM_CopyDisplayedItemsToTray"))
        std::printf("  copy into a tray (recorded)   %8.2f ms\n", *ms);
    if (const double* ms = times.Ms("BM_UndoTheCopy"))
        std::printf("  undo of the copy              %8.2f ms\n", *ms);
    bench::PrintComparison("undo against the copy, run by run", undoAgainstCopy, kAimUndoAgainstCopy, "copy");
    return 0;
}
