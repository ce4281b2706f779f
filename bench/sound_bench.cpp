// The latency of a point sound: the time from COleDbWave::PlaySound to the first
// frame at the sink, for a short voice prompt and a long stereo sound stored in a
// protocol database. The sink is the recording device, so what is measured is
// the player's own work (stopping the last sound, the row read, zlib, the copy
// for the worker, waking the worker, the decoder's open and its first block), not
// a sound card's buffering. A sound over a playing one is printed beside its limit
// (2 ms to the first frame). The load alone (row read and zlib) is measured too, to
// show where the time goes.
#include "bench/BenchFixtures.h"
#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/ui/Prompter.h"
#include "store/sound/OleDbWave.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sound {
    long pid;
    const char* name;
    int channels;
    int sampleRate;
    double seconds;
};
const Sound kSounds[] = {
    {1, "1 s mono 22.05 kHz voice prompt", 1, 22050, 1.0},
    {2, "10 s stereo 44.1 kHz sound", 2, 44100, 10.0},
};

constexpr double kOverPlayingLimitUs = 2000;

CDataSource g_dataSource;
CRecordingAudioDevice g_device;
std::map<std::pair<long, bool>, std::vector<double>> g_firstFrameUs;  // per point and case, every play
std::map<long, std::size_t> g_fileBytes;

class BenchWave : public COleDbWave {};

// Success boxes are answered; anything else is reported.
class Answers : public CDismissingPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& r) override {
        if (r.text.find("successfully") == std::string::npos)
            std::fprintf(stderr, "unexpected message: %s\n", r.text.c_str());
        return IDOK;
    }
};

bool WriteWave(const std::string& path, const Sound& sound) {
    SF_INFO info{};
    info.channels = sound.channels;
    info.samplerate = sound.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(sound.seconds * sound.sampleRate);
    std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(sound.channels));
    for (sf_count_t f = 0; f < frames; ++f)
        for (int c = 0; c < sound.channels; ++c)
            samples[static_cast<std::size_t>(f * sound.channels + c)] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 330.0 * (c + 1) * f / sound.sampleRate));
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

// range(0): the sound; range(1): 1 when another sound is playing (in real time)
// as PlaySound is called, so its cancel and join are part of the time.
void BM_PlaySoundToFirstFrame(benchmark::State& state) {
    const Sound& sound = kSounds[state.range(0)];
    const bool overPlaying = state.range(1) != 0;
    BenchWave wave;
    std::vector<double>& samples = g_firstFrameUs[{sound.pid, overPlaying}];
    for (auto _ : state) {
        g_device.Clear();
        if (overPlaying) {
            g_device.SetPace(1.0);
            if (!wave.PlaySoundA(g_dataSource, kSounds[1].pid, true) || !g_device.WaitForFrames(1, 1, 5000)) {
                state.SkipWithError("the first sound did not start");
                return;
            }
            g_device.SetPace(0);
            g_device.Clear();
        }
        const Clock::time_point start = Clock::now();
        if (!wave.PlaySoundA(g_dataSource, sound.pid, true) || !g_device.WaitForFrames(1, 1, 5000)) {
            state.SkipWithError("the sound did not start");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(*g_device.GetRecording(1).firstFrameAt - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        wave.CancelSound();  // outside the measured time
    }
    state.SetLabel(std::string(sound.name) + (overPlaying ? ", over a playing sound" : ""));
}
BENCHMARK(BM_PlaySoundToFirstFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::Rounds(200));

void BM_LoadFromOleDB(benchmark::State& state) {
    const Sound& sound = kSounds[state.range(0)];
    BenchWave wave;
    for (auto _ : state) {
        if (wave.LoadFromOleDB(g_dataSource, sound.pid) != 0 || !wave.m_bLoaded) {
            state.SkipWithError("the sound did not load");
            return;
        }
    }
    state.SetLabel(sound.name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(g_fileBytes[sound.pid]));
}
BENCHMARK(BM_LoadFromOleDB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    bench::ScratchFolder folder("sound-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    Answers answers;
    SetPrompter(&answers);
    SetAudioDevice(&g_device);

    const std::string database = folder.File("protocol.mdb");
    const std::string rows =
        "INSERT INTO tblPoints (PID, MID, PointCode, SeqOrder, Symmetry, UncompressedSize) "
        "VALUES (1, 1, '1', 1, 0, 0), (2, 1, '2', 2, 0, 0);";
    if (!bench::MakeDatabase(database, "protocol", rows) ||
        FAILED(g_dataSource.OpenFromFile(database))) {
        std::fprintf(stderr, "could not make the benchmark database\n");
        return 1;
    }
    {
        BenchWave wave;
        for (const Sound& sound : kSounds) {
            const std::string path = folder.File(std::to_string(sound.pid) + ".wav");
            if (!WriteWave(path, sound) || wave.SaveToOleDB(g_dataSource, sound.pid, path) != S_OK) {
                std::fprintf(stderr, "could not store the sound %s\n", sound.name);
                return 1;
            }
            g_fileBytes[sound.pid] = fs::file_size(path);
        }
    }

    benchmark::ConsoleReporter reporter;
    if (!bench::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nPlaySound to the first frame at the sink (recording device, %zu plays each):\n",
                g_firstFrameUs.empty() ? std::size_t{0} : g_firstFrameUs.begin()->second.size());
    std::printf("  %-34s %-22s %9s %10s %10s %10s %9s\n", "sound", "when", "file KiB", "median us", "p95 us",
                "max us", "limit us");
    for (bool overPlaying : {false, true}) {
        for (const Sound& sound : kSounds) {
            const std::vector<double>& us = g_firstFrameUs[{sound.pid, overPlaying}];
            if (us.empty())
                continue;
            std::printf("  %-34s %-22s %9.1f %10.1f %10.1f %10.1f", sound.name,
                        overPlaying ? "another sound plays" : "nothing plays",
                        static_cast<double>(g_fileBytes[sound.pid]) / 1024.0, Percentile(us, 0.5),
                        Percentile(us, 0.95), *std::max_element(us.begin(), us.end()));
            if (overPlaying)
                std::printf(" %9.0f", kOverPlayingLimitUs);
            std::printf("\n");
        }
    }

    g_dataSource.Close();
    SetAudioDevice(nullptr);
    SetPrompter(nullptr);
    return 0;
}
