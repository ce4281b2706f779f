// The protocol editor on a protocol database of 2,000 points on ten pictures and
// 200 protocols of 20 steps: from the start of the program object (the database
// opened and loaded, model 0, the frame with its lists, the start protocol
// selected) to the first paint of its anatomy view. Prints the figure.
#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "protocol_editor/ProtocolFormView.h"
#include "protocol_editor/TovrouteApp.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/protocol/ProtocolDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <string>

namespace {

// The first value of each bench::Size gives the figures named at the top of the file: 10 pictures
// of 200 points (2,000 points), 200 protocols of 20 steps, pictures of 1200 x 1600.
const int kImages = bench::Size(10, 2);
const int kPointsPerImage = bench::Size(200, 20);
const int kProtocols = bench::Size(200, 10);
const int kSteps = bench::Size(20, 5);
const int kWidth = bench::Size(1200, 300);
const int kHeight = bench::Size(1600, 400);

// Each round builds a fresh CTovrouteApp, starts it and pumps events until its anatomy view has
// drawn once. The program-wide reset runs first and inside the timed part, so a round never
// inherits what the last round's app left behind.
void BM_OpenEditorToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        ResetProtocolModelProgramState();
        CTovrouteApp app({"1"});
        if (!app.InitInstance()) {
            state.SkipWithError("the editor did not start");
            return;
        }
        const CAnatomyView* view = app.GetView()->GetAnatomyView();
        // Ten seconds at most (QDeadlineTimer takes milliseconds), so a view that is never painted
        // ends the benchmark with an error instead of spinning forever.
        const QDeadlineTimer deadline(10000);
        while (view->GetDrawCount() == 0 && !deadline.hasExpired())
            QApplication::processEvents();
        if (view->GetDrawCount() == 0) {
            state.SkipWithError("the anatomy view was never painted");
            return;
        }
        // Closing the editor is paused out of the figure, but it still runs each round before the
        // next app is built.
        state.PauseTiming();
        app.ExitInstance();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditorToFirstPaint)->Unit(benchmark::kMillisecond);

// Builds one SQL script of point, image and protocol rows for bench::MakeDatabase; the pictures
// themselves are stored afterwards, in main.
std::string ProtocolRows() {
    std::string sql = bench::PointRows(1, kImages * kPointsPerImage, kWidth, kHeight);
    // Spreads the points over the pictures in blocks: with 200 points per picture, PIDs 1 to 200
    // get IID 1, PIDs 201 to 400 get IID 2, and PID 2000 gets IID 10.
    sql += "UPDATE tblPoints SET IID = 1 + (PID - 1) / " + std::to_string(kPointsPerImage) + ";\n";
    for (int image = 1; image <= kImages; ++image)
        sql += "INSERT INTO tblImages (IID, ImageCode, ImageName, IsDetailImage, Width, Height, UncompressedSize) "
               "VALUES (" + std::to_string(image) + ", 'I" + std::to_string(image) + "', 'Image " +
               std::to_string(image) + "', 0, 0, 0, 0);\n";
    for (int sid = 1; sid <= kProtocols; ++sid) {
        sql += "INSERT INTO tblSeq (SID, SeqName) VALUES (" + std::to_string(sid) + ", 'Protocol " +
               std::to_string(sid) + "');\n";
        for (int step = 0; step < kSteps; ++step) {
            // Scatters each protocol's steps over all points. For example, protocol 1 gets PID 38
            // at step 0 and PID 139 at step 1. At full size, step * 101 stays under 2,000 for the
            // 20 steps, so no point repeats within one protocol.
            const int pid = 1 + (sid * 37 + step * 101) % (kImages * kPointsPerImage);
            sql += "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (" + std::to_string(sid) + ", " +
                   std::to_string(pid) + ", " + std::to_string(step) + ");\n";
        }
    }
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("tovroute-bench");
    if (!folder.Ok())
        return 1;
    QApplication application(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);

    const std::string path = folder.File("protocol.mdb");
    // The chain of stored flags stops at the first failure. Picture ids 1 to kImages match the
    // IIDs of the image rows inserted above.
    bool stored = bench::MakeDatabase(path, "protocol", ProtocolRows());
    if (stored) {
        CProtocolDatabase db;
        stored = SUCCEEDED(db.OpenDatabase(path));
        for (int image = 1; stored && image <= kImages; ++image) {
            CAnatomyDib2 picture;
            // For the full height of 1600, the last argument is 1600 * 7 / 16 = 700.
            bench::MakeBodyPicture(picture, kWidth, kHeight, kHeight * 7 / 16);
            stored = picture.SaveToOleDB(&db, image) == S_OK;
        }
    }
    if (!stored) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }

    // Ms gives no figure for a benchmark that produced none, and then its line is not printed.
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    SetPrompter(nullptr);

    std::printf("\nProtocol editor on %d points on %d pictures of %d x %d pixels and %d protocols of %d steps:\n",
                kImages * kPointsPerImage, kImages, kWidth, kHeight, kProtocols, kSteps);
    if (const double* ms = times.Ms("BM_OpenEditorToFirstPaint"))
        std::printf("  %-48s %10.3f ms   (aim under 500 ms: %s)\n", "opening the editor to its first paint", *ms,
                    *ms < 500.0 ? "met" : "NOT met");
    return 0;
}
