// Rich-text figures: showing a 12 KB RTF note in the notes control (reading the RTF,
// loading it, laying it out and painting it once) beside its limit, and, to show
// where the time goes, reading the note alone and writing the shown note back as
// RTF. Runs on Qt's offscreen platform.
#include "bench/BenchSupport.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/rtf/RtfReader.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kNoteBytes = 12 * 1024;
constexpr double kShowLimitMs = 6;

// A note of at least kNoteBytes in the shape notes have: headings, formatted
// sentences with accented characters, colours, sizes and bulleted lists.
std::string MakeNote() {
    std::string note =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f2\\fmodern\\fcharset0 Courier New;}"
        "{\\f3\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;"
        "\\red0\\green0\\blue255;}\r\n\\viewkind4\\uc1";
    char line[512];
    for (int n = 0; note.size() < kNoteBytes - 1; ++n) {
        if (n % 6 == 0) {
            std::snprintf(line, sizeof line, "\\pard\\qc\\f1\\fs28\\b Section %d\\b0\\par\r\n", n / 6 + 1);
        } else if (n % 6 >= 4) {
            std::snprintf(line, sizeof line,
                          "\\pard{\\pntext\\f3\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf3\\pnindent0{\\pntxtb\\'B7}}"
                          "\\fi-200\\li200\\f0\\fs20 Point %d: r\\'e9sum\\'e9 of the \\cf%d finding\\cf0 , "
                          "\\i caf\\'e9\\i0  and na\\'efve notes\\par\r\n",
                          n, 1 + n % 3);
        } else {
            std::snprintf(line, sizeof line,
                          "\\pard\\f0\\fs20 Paragraph %d tells of \\b the remedy\\b0 , its \\ul dosage\\ulnone  and "
                          "the \\cf%d reaction\\cf0  seen with \\f2\\fs18 code %04d\\f0\\fs20 ; the "
                          "pr\\'e9paration \\u8364?%d.\\tab Done\\par\r\n",
                          n, 1 + n % 3, n * 7, n);
        }
        note += line;
    }
    note += "}";
    return note;
}

const std::string& Note() {
    static const std::string note = MakeNote();
    return note;
}

void BM_ShowNote(benchmark::State& state) {
    CAutoRichEditCtrl edit;
    edit.resize(500, 400);
    edit.show();
    QApplication::processEvents();
    for (auto _ : state) {
        edit.SetText(Note());
        edit.viewport()->repaint();  // lay out and paint the shown page now
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Note().size()));
    state.counters["note_bytes"] = static_cast<double>(Note().size());
    state.counters["paragraphs"] = static_cast<double>(edit.document()->blockCount());
}
BENCHMARK(BM_ShowNote)->Unit(benchmark::kMillisecond);

void BM_ReadNote(benchmark::State& state) {
    std::size_t paragraphs = 0;
    for (auto _ : state) {
        rtf::Document doc = rtf::ReadRtf(Note());
        paragraphs = doc.paragraphs.size();
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Note().size()));
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
}
BENCHMARK(BM_ReadNote)->Unit(benchmark::kMicrosecond);

void BM_WriteShownNote(benchmark::State& state) {
    CAutoRichEditCtrl edit;
    edit.SetText(Note());
    std::size_t written = 0;
    for (auto _ : state) {
        std::string rtf = edit.GetRTF(SF_RTF);
        written = rtf.size();
        benchmark::DoNotOptimize(rtf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["written_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_WriteShownNote)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::printf("Note: %zu bytes of RTF\n", Note().size());
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    if (const double* ms = times.Ms("BM_ShowNote"))
        std::printf("\nShowing the note: %.2f ms (limit %.0f ms)\n", *ms, kShowLimitMs);
    return 0;
}
