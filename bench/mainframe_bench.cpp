// The main frame's update pass, which runs at every idle moment: the tool-bar
// buttons, the six status panes and the accelerators (OnIdleUpdateCmdUI), and every
// menu entry as each menu is about to open, with 100 hold trays listed three times.
// Prints microseconds per pass.
#include "app/measure/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/TovricApp.h"
#include "bench/BenchSupport.h"
#include "platform/base/AppFolder.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kTrays = 100;

CMainFrame* g_frame = nullptr;

void BM_IdleUpdate(benchmark::State& state) {
    for (auto _ : state)
        g_frame->OnIdleUpdateCmdUI();
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

void BM_EveryMenuEntry(benchmark::State& state) {
    const QList<QMenu*> menus = g_frame->menuBar()->findChildren<QMenu*>();
    int entries = 0;
    for (QMenu* menu : menus)
        entries += static_cast<int>(menu->actions().size());
    for (auto _ : state)
        for (QMenu* menu : menus)
            g_frame->UpdateMenu(menu);
    state.counters["entries"] = entries;
}
BENCHMARK(BM_EveryMenuEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("mainframe-bench");
    if (!folder.Ok())
        return 1;
    QApplication qtApp(argc, argv);
    for (const std::string& problem : EnsureApplicationFolder(GetApplicationFolder(), GetProgramFolder()))
        std::fprintf(stderr, "%s\n", problem.c_str());
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    int status = 1;
    {
        CTovricApp app;
        if (app.InitInstance()) {
            CSessionModel& model = *app.m_pSessionModel;
            for (int n = model.m_pHoldTrayList->GetCount(); n < kTrays; ++n)
                model.m_pHoldTrayList->AddNewHoldTray(&model, ("Tray " + std::to_string(n)).c_str(), -1);
            g_frame = app.GetMainFrame();
            g_frame->FillHoldTrayMenus();

            bench::TimeRecorder times;
            const bool ran = bench::RunBenchmarks(argc, argv, times);
            g_frame = nullptr;
            if (ran) {
                status = 0;
                std::printf("\nMain frame update pass (runs at every idle moment):\n");
                if (const double* ms = times.Ms("BM_IdleUpdate"))
                    std::printf("  tool bars, six panes, accelerators   %8.1f us per pass\n", *ms * 1000.0);
                if (const double* ms = times.Ms("BM_EveryMenuEntry"))
                    std::printf("  every menu entry (%d trays)        %8.1f us per pass\n", kTrays, *ms * 1000.0);
            }
        }
        app.ExitInstance();
    }
    SetPrompter(nullptr);
    return status;
}
