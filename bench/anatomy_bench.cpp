// An anatomy picture of 2000 x 3000 pixels in 8 bits with 400 points, stored in a
// protocol database as the programs store it: loading it (the row read, the block
// expanded and checked, the points collected), the first drawing into a window of
// 1280 x 1024 (the picture fitted and its drawing copy made, then every point),
// a repaint of the same window, and a hit test of one window point against all
// 400 points, as a view does on every mouse move. Prints each.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/protocol/ProtocolDatabase.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const int kWidth = bench::Size(2000, 500);
const int kHeight = bench::Size(3000, 750);
const int kPoints = bench::Size(400, 100);
const QSize kWindow(1280, 1024);

std::string g_databasePath;

void OpenOrFail(CProtocolDatabase& db, benchmark::State& state) {
    if (FAILED(db.OpenDatabase(g_databasePath)))
        state.SkipWithError("the protocol database did not open");
}

void Draw(CAnatomyDib2& dib, QImage& window) {
    QPainter painter(&window);
    const QRect dest(QPoint(0, 0), QSize(kWindow.height() * kWidth / kHeight, kWindow.height()));
    dib.Render(&painter, dest, QRect(0, 0, kWidth, kHeight), kFitBest);
    dib.DrawPoints(&painter);
}

void BM_Load(benchmark::State& state) {
    CProtocolDatabase db;
    OpenOrFail(db, state);
    for (auto _ : state) {
        CAnatomyDib2 dib;
        if (!dib.InitImage(&db, 1, false) || dib.GetPointCount() != kPoints) {
            state.SkipWithError("the picture did not load");
            return;
        }
        benchmark::DoNotOptimize(dib.GetBits());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_FirstDraw(benchmark::State& state) {
    CProtocolDatabase db;
    OpenOrFail(db, state);
    QImage window(kWindow, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        auto dib = std::make_unique<CAnatomyDib2>();
        dib->InitImage(&db, 1, false);
        state.ResumeTiming();
        Draw(*dib, window);
        state.PauseTiming();
        dib.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstDraw)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
    CProtocolDatabase db;
    OpenOrFail(db, state);
    CAnatomyDib2 dib;
    dib.InitImage(&db, 1, false);
    QImage window(kWindow, QImage::Format_RGB32);
    Draw(dib, window);
    for (auto _ : state)
        Draw(dib, window);
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state) {
    CProtocolDatabase db;
    OpenOrFail(db, state);
    CAnatomyDib2 dib;
    dib.InitImage(&db, 1, false);
    QImage window(kWindow, QImage::Format_RGB32);
    Draw(dib, window);
    // A window point over the last point of the list: every point is tried.
    CAnatomyPoint* last = dib.GetPointList().GetTail();
    QPoint at = last->m_ptPosition;
    dib.ScalePoint(at);
    for (auto _ : state) {
        const CAnatomyPoint* hit = nullptr;
        for (POSITION p = dib.GetFirstPointPos(); p && !hit;) {
            CAnatomyPoint* point = dib.GetNextPoint(p);
            if (dib.HitTest(point, at))
                hit = point;
        }
        if (!hit) {
            state.SkipWithError("nothing was hit");
            return;
        }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("anatomy-bench");
    if (!folder.Ok())
        return 1;
    QGuiApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);

    g_databasePath = folder.File("protocol.mdb");
    // One picture and its points spread over it.
    bool stored = bench::MakeDatabase(
        g_databasePath, "protocol",
        "INSERT INTO tblImages (IID, ImageCode, ImageName, IsDetailImage, Notes, Width, Height, UncompressedSize) "
        "VALUES (1, 'F', 'Front', 0, NULL, 0, 0, 0);\n" +
            bench::PointRows(1, kPoints, kWidth, kHeight));
    if (stored) {
        CProtocolDatabase db;
        CAnatomyDib2 picture;
        bench::MakeBodyPicture(picture, kWidth, kHeight, 1400);
        stored = SUCCEEDED(db.OpenDatabase(g_databasePath)) && picture.SaveToOleDB(&db, 1) == S_OK;
    }
    if (!stored) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    SetPrompter(nullptr);

    std::printf("\nAnatomy picture of %d x %d pixels, 8 bits, %d points, window %d x %d:\n", kWidth, kHeight,
                kPoints, kWindow.width(), kWindow.height());
    const std::pair<const char*, const char*> figures[] = {
        {"BM_Load", "loading (read, expand, check, points)"},
        {"BM_FirstDraw", "first drawing (fit, drawing copy, points)"},
        {"BM_Repaint", "repaint (picture and points)"},
        {"BM_HitTest", "hit test (one window point, all points)"},
    };
    for (const auto& [name, text] : figures)
        if (const double* ms = times.Ms(name))
            std::printf("  %-44s %10.3f ms\n", text, *ms);
    return 0;
}
