// The encoder server's channel path: nanoseconds per sample for storing a raw
// value (scaling to raw counts, auto-zero, an 8-tap sample-delay filter, a full
// store that overwrites its oldest sample, an event every 16 samples) and for
// reading it back in chunks of 128 and 4096; then the store's size per channel at
// 2048 samples/s read every 1,000 ms, and the share of one core that the server's
// maximum load (512 channels at 2048 samples/s) takes, against the goal of 5%.
#include "bench/BenchSupport.h"
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/tools/ZRTMATWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 2048;
constexpr LONG kPollingMs = 1000;
constexpr double kMaxChannels = 512;
constexpr double kGoalShare = 0.05;

// Encoder whose current tick is the public tick field, so each Rig::Add moves time on by one. It
// reports kPollingMs as its polling interval, a gain of 1000 and no channel correction.
class Encoder final : public CZRTEncoderIntimate {
public:
    double GetChannelCorrection(LONG) override { return 0; }
    void OnEventSwitch(bool) override {}
    void OnEventOutputFailure(bool) override {}
    double GetEncoderGain() const override { return 1000; }
    LONG GetPollingInterval() const override { return kPollingMs; }
    LONG GetCurrentTick() const override { return tick; }
    LONG tick = 0;
};

// Live side that ignores every notification; the Rig sets its public tick-rate and
// channels-started fields directly.
class Live final : public CZRTLiveIntimate {
public:
    void OnChannelData(LONG, LONG) override {}
    void OnEventSwitch(LONG, LONG) override {}
    void OnSensorStateChange(LONG, LONG) override {}
    void OnEncoderStateChange(LONG, LONG) override {}
    void OnDataOverflow(LONG, LONG) override {}
    void OnDataError(LONG, LONG) override {}
    void OnDataTimeOut(LONG, LONG) override {}
    void OnImpCheckResults(LONG, LONG) override {}
    void OnSyncStateChange(LONG, LONG) override {}
    void OnEventSwitchOff(LONG, LONG) override {}
    void OnDataGap(LONG, LONG, LONG) override {}
    void OnTicksAheadUpdate(LONG, LONG) override {}
    void OnEventOutputFailure(LONG, LONG) override {}
};

// A Solvaris Flex channel under its own protocol, with an 8-tap bank loaded.
struct Rig {
    Encoder encoder;
    Live live;
    CZRTChannel channel;
    LONG counter = 0;

    Rig() {
        // Static, so one scratch folder and one bank file serve every Rig built in the process.
        static bench::ScratchFolder folder("channel-bench");
        const std::string path = folder.File("bank.mat");
        // The eight taps sum to 1.0, and the bank written below repeats them in ten rows under the
        // name filterbank2k.
        const std::vector<double> taps = {0.3, 0.2, 0.15, 0.1, 0.1, 0.05, 0.05, 0.05};
        const std::vector<std::uint8_t> bytes =
            WriteMATFile("MATLAB 5.0 MAT-file, channel benchmark",
                         {MakeFilterBank("filterbank2k", std::vector<std::vector<double>>(10, taps))});
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        // Matches kRate, 2048 samples per second.
        live.m_liGlobalTickRate = 2048;
        channel.Init(kRate, 0, &encoder, &live);
        channel.SetSensorState(ZRTAPI_SENS_ST_NORMAL);
        channel.SetUnitType(ZRTAPI_UT_COUNT);
        channel.SetAutoZero(1.0);
        // A failed load is only reported on stderr; the benchmarks still run on the channel as it
        // stands.
        if (ZRTLoadFilterBank(path.c_str()) != ZRTSDA_OK ||
            channel.GetSampleDelayAdj().Setup(ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_FLEX, 0) != ZRTSDA_OK)
            std::fprintf(stderr, "channel_bench: the 8-tap bank did not load\n");
        // One chained assignment gives both masks the same value.
        channel.GetData().m_liEventInsertionMask = channel.GetData().m_liShortReadMask = 0x20;
        live.m_bChannelsStarted = true;
        // Comes after the channels-started flag is set, as the last step of setup.
        channel.RestartData();
    }

    void Add() {
        ++encoder.tick;
        // The counter starts at 1, so samples 16, 32, 48 and so on each follow an inserted event.
        if (++counter % 16 == 0)
            channel.InsertEvent(ZRTAPI_EVT_EVENT_SWITCH, 1);
        // Values cycle from 0 to 4095, so counter 4097 stores 1.
        channel.AddSample(static_cast<float>(counter % 4096));
    }
    void Fill() {
        // Adds as many samples as the store holds, so a fresh store ends full.
        for (LONG i = 0; i < channel.GetData().GetCapacity(); ++i)
            Add();
    }
};

void BM_AddSample(benchmark::State& state) {
    Rig rig;
    rig.Fill();   // from here on every sample overwrites the oldest
    for (auto _ : state)
        rig.Add();
    // One item per added sample, so the reporter's items_per_second is samples per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadSamples(benchmark::State& state) {
    Rig rig;
    const auto chunk = static_cast<LONG>(state.range(0));
    std::vector<float> buffer(static_cast<std::size_t>(chunk));
    std::int64_t samples = 0;
    for (auto _ : state) {
        // Refilling is left out of the time, so only the reads are counted.
        state.PauseTiming();
        rig.Fill();
        state.ResumeTiming();
        for (;;) {
            LONG count = chunk;
            // count goes in as the room in the buffer and comes back as the number of samples
            // read.
            const bool stopped = rig.channel.ReadSamples(buffer.data(), &count);
            samples += count;
            // The loop ends only on a call that reads nothing and returns false; a zero read that
            // returns true goes round again.
            if (count == 0 && !stopped)
                break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Totals every sample read over all iterations, so the rate is samples per second for this
    // chunk size.
    state.SetItemsProcessed(samples);
}

// The usual table, then the figures: time per sample, store size, core share.
class ChannelReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            // Errored runs and zero rates are left out, which also keeps the division below from
            // dividing by zero.
            if (!run.error_occurred && it != run.counters.end() && it->second.value > 0)
                m_nsPerSample[run.benchmark_name()] = 1e9 / it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nPer sample:\n");
        for (const auto& [name, ns] : m_nsPerSample)
            std::printf("  %-28s %8.1f ns\n", name.c_str(), ns);
        Encoder encoder;
        // Asks for 2048 samples: 2048 samples/s times 1000 ms, over 1000.
        CZRTDataRuns store(static_cast<LONG>(kRate * kPollingMs / 1000), 1, &encoder);
        // Adds the object itself, its float samples and its node pool.
        const double bytes = sizeof(CZRTDataRuns) + store.GetCapacity() * sizeof(float) +
                             store.GetPoolSize() * sizeof(ZRTRunNode);
        std::printf("Store per channel at %.0f samples/s read every %ld ms: %.0f bytes (%ld samples, %ld nodes)\n",
                    static_cast<double>(kRate), static_cast<long>(kPollingMs), bytes,
                    static_cast<long>(store.GetCapacity()), static_cast<long>(store.GetPoolSize()));
        const double add = Find("BM_AddSample");
        const double read = Find("BM_ReadSamples/128");
        // Find returns 0 for a missing run, so the line is skipped when either benchmark was
        // filtered out or failed.
        if (add > 0 && read > 0) {
            // All channels' samples per second times ns per sample: 512 x 2048 = 1,048,576
            // samples/s, and at 20 ns to add plus 5 ns to read that is 0.026 of a core, printed as
            // 2.62%.
            const double share = kMaxChannels * kRate * (add + read) * 1e-9;
            std::printf("Maximum load, %.0f channels x %.0f samples/s (adding, reading in chunks of 128): "
                        "%.2f%% of one core (goal: %.0f%%)\n",
                        kMaxChannels, static_cast<double>(kRate), 100 * share, 100 * kGoalShare);
        }
    }

private:
    double Find(const std::string& name) const {
        auto it = m_nsPerSample.find(name);
        return it == m_nsPerSample.end() ? 0 : it->second;
    }
    std::map<std::string, double> m_nsPerSample;
};

BENCHMARK(BM_AddSample);
// Registers chunk sizes 128 and 4096; the 128 run is the one Finalize finds as BM_ReadSamples/128.
BENCHMARK(BM_ReadSamples)->Arg(128)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
    ChannelReporter reporter;
    // Exit status is 1 when RunBenchmarks reports failure.
    return bench::RunBenchmarks(argc, argv, reporter) ? 0 : 1;
}
