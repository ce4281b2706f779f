// The anatomy view of the main program on a protocol database whose second
// picture has 2400 x 3200 pixels in 8 bits with 400 points: switching the view
// from a small picture to it (the model's image change, the picture loaded and
// expanded, the points collected, the layout, the scaled copy and the first paint
// of a 1280 x 1024 view), and a hover over the last point of the list, which the
// model tests against every point as it does on each mouse move. Prints both.
#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/protocol/ProtocolDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const int kWidth = bench::Size(2400, 600);
const int kHeight = bench::Size(3200, 800);
const int kPoints = bench::Size(400, 100);
const QSize kWindow(1280, 1024);

std::string g_databasePath;

// A model and a view on the benchmark database, shown at the window size.
struct Bench {
    CProtocolDatabase database;
    std::unique_ptr<CProtocolModel> model;
    std::unique_ptr<CAnatomyView> view;

    bool Open() {
        if (FAILED(database.OpenDatabase(g_databasePath)))
            return false;
        model = std::make_unique<CProtocolModel>(&database);
        view = std::make_unique<CAnatomyView>();
        view->SetModel(model.get());
        view->resize(kWindow);
        view->show();
        QApplication::processEvents();
        return true;
    }
    ~Bench() {
        view.reset();
        model.reset();
    }
};

void BM_SwitchToLargeImage(benchmark::State& state) {
    Bench bench;
    if (!bench.Open()) {
        state.SkipWithError("the protocol database did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.model->LoadImage(1, true, true, 1);
        bench.view->viewport()->repaint();
        state.ResumeTiming();
        bench.model->LoadImage(2, true, true, 1);
        bench.view->viewport()->repaint();
        if (bench.view->GetImage().GetPointCount() != kPoints) {
            state.SkipWithError("the picture did not load");
            return;
        }
    }
}
BENCHMARK(BM_SwitchToLargeImage)->Unit(benchmark::kMillisecond);

void BM_HoverHitTest(benchmark::State& state) {
    Bench bench;
    if (!bench.Open()) {
        state.SkipWithError("the protocol database did not open");
        return;
    }
    bench.model->LoadImage(2, true, true, 1);
    bench.view->viewport()->repaint();
    CAnatomyDib2& image = bench.view->GetImage();
    // Over the last point of the list: every point is tried.
    QRect rect;
    image.GetPointRect(image.GetPointList().GetTail(), rect);
    const QPoint at = rect.center();
    for (auto _ : state) {
        if (!bench.model->HoverPoint(&image, at)) {
            state.SkipWithError("nothing was hit");
            return;
        }
    }
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("protocol-view-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);

    g_databasePath = folder.File("protocol.mdb");
    bool stored = bench::MakeDatabase(
        g_databasePath, "protocol",
        "INSERT INTO tblImages (IID, ImageCode, ImageName, IsDetailImage, Width, Height, UncompressedSize) "
        "VALUES (1, 'S', 'Small', 0, 0, 0, 0), (2, 'F', 'Front', 0, 0, 0, 0);\n" +
            bench::PointRows(2, kPoints, kWidth, kHeight));
    if (stored) {
        CProtocolDatabase db;
        CAnatomyDib2 small;
        CAnatomyDib2 large;
        bench::MakeBodyPicture(small, 600, 800, 800 * 7 / 16);
        bench::MakeBodyPicture(large, kWidth, kHeight, kHeight * 7 / 16);
        stored = SUCCEEDED(db.OpenDatabase(g_databasePath)) && small.SaveToOleDB(&db, 1) == S_OK &&
                 large.SaveToOleDB(&db, 2) == S_OK;
    }
    if (!stored) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    SetPrompter(nullptr);

    std::printf("\nAnatomy view of %d x %d, picture of %d x %d pixels, 8 bits, %d points:\n", kWindow.width(),
                kWindow.height(), kWidth, kHeight, kPoints);
    const struct {
        const char* name;
        const char* text;
        double aim;
    } figures[] = {
        {"BM_SwitchToLargeImage", "switching to the picture (load, layout, paint)", 100.0},
        {"BM_HoverHitTest", "hover hit test (one mouse move, all points)", 1.0},
    };
    for (const auto& f : figures)
        if (const double* ms = times.Ms(f.name))
            std::printf("  %-48s %10.3f ms   (aim under %g ms: %s)\n", f.text, *ms, f.aim,
                        *ms < f.aim ? "met" : "NOT met");
    return 0;
}
