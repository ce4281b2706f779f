// The main window of a practice with 20,000 items and 2,000 points on a machine
// whose serial port COM1 is silent (a pseudo-terminal nobody answers, the only
// serial port the encoder server's scan can open here), without an encoder:
//  - the time from the start of the program to a usable main window: shown, with
//    its event loop answering (aim under 1.5 s, whatever ports the machine has);
//  - how long the search for the encoder then takes, and the longest the event
//    loop waited meanwhile (the scan runs beside it);
//  - the main frame's update pass, which runs at every idle moment: the tool-bar
//    buttons, the six status panes and the accelerators (OnIdleUpdateCmdUI), and
//    every menu entry as each menu is about to open, with 100 hold trays listed
//    three times (microseconds per pass).
// The "not detected" dialog that ends the search is answered with Cancel.
#include "app/device/OstrandDevice.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/TovricApp.h"
#include "bench/BenchApp.h"
#include "bench/LargeDatabases.h"
#include "encoder_server/live/ZRTLive.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/zrt_simulator/SimulatedPorts.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

const int kItems = bench::Size(20000, 1000);
const int kPoints = bench::Size(2000, 200);
const int kTrays = bench::Size(100, 10);
constexpr int kSilentPort = 1;

double MsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The program with the encoder server's own live object, as it makes it once the
// server is registered.
class BenchApp : public CTovricApp {
protected:
    HRESULT CreateLiveObject(IZRTLive2** live) override {
        return CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(live));
    }
};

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

// Until the search has ended: how long it took, and the longest gap between two
// turns of the event loop meanwhile.
struct SearchFigures {
    double searchMs = 0;
    double longestGapMs = 0;
    bool ended = false;
};

SearchFigures AwaitSearch(const COstrandDevice& device, SteadyClock::time_point searchStart) {
    SearchFigures figures;
    SteadyClock::time_point last = SteadyClock::now();
    const SteadyClock::time_point limit = last + std::chrono::seconds(30);
    while (device.IsSearching() && SteadyClock::now() < limit) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        figures.longestGapMs = std::max(figures.longestGapMs, MsSince(last));
        last = SteadyClock::now();
    }
    figures.ended = !device.IsSearching();
    figures.searchMs = MsSince(searchStart);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("mainframe-bench", argc, argv);
    if (!program.Ok())
        return 1;
    if (!bench::MakeLargeDatabases(TOVRIC_SHIPPED_FOLDER, kItems, kPoints)) {
        std::fprintf(stderr, "the databases were not made\n");
        return 1;
    }
    CPseudoTerminal silent;
    zrtsim::CSimulatedComPorts ports;
    if (!silent.IsOpen() || !ports.Map(kSilentPort, silent.SlavePath())) {
        std::fprintf(stderr, "no pseudo-terminal for the silent port\n");
        return 1;
    }
    // Nobody is there to answer "Ostrand encoder was not detected.".
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancel.start(50);

    int status = 1;
    {
        BenchApp app;
        const SteadyClock::time_point start = SteadyClock::now();
        if (!app.InitInstance()) {
            std::fprintf(stderr, "the program did not start\n");
            app.ExitInstance();
            return 1;
        }
        // Usable: shown, and the event loop answers.
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        while (!answered)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double usableMs = MsSince(start);
        const bool shown = app.GetMainFrame() && app.GetMainFrame()->isVisible();
        const std::string pane = app.GetMainFrame() ? app.GetMainFrame()->GetPaneText(0) : std::string();
        const SearchFigures search =
            app.GetOstrandDevice() ? AwaitSearch(*app.GetOstrandDevice(), start) : SearchFigures{};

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
            std::printf("\nStart-up with %d items and %s points, a silent serial port (COM%d), no encoder:\n",
                        kItems, bench::ProtocolPointCount().c_str(), kSilentPort);
            std::printf("  to a usable main window                 %8.1f ms   (aim under 1500 ms)%s\n", usableMs,
                        shown ? "" : "   THE MAIN WINDOW DID NOT SHOW");
            std::printf("  status bar meanwhile                    \"%s\"\n", pane.c_str());
            std::printf("  to the end of the search for an encoder %8.1f ms%s\n", search.searchMs,
                        search.ended ? "" : "   THE SEARCH DID NOT END");
            std::printf("  longest wait of the event loop during it %7.1f ms\n", search.longestGapMs);
            std::printf("\nMain frame update pass (runs at every idle moment):\n");
            if (const double* ms = times.Ms("BM_IdleUpdate"))
                std::printf("  tool bars, six panes, accelerators   %8.1f us per pass\n", *ms * 1000.0);
            if (const double* ms = times.Ms("BM_EveryMenuEntry"))
                std::printf("  every menu entry (%d trays)        %8.1f us per pass\n", kTrays, *ms * 1000.0);
        }
        app.ExitInstance();
    }
    return status;
}
