// The encoder monitor's poll under a flood: 10,000 complete packets waiting at one
// tick, read by the window's polls (at most kMaxPacketsPerPoll each) until none is
// left, every poll timed, against the aim of every poll under 20 ms and no packet
// lost. No serial line carries such a flood (an Ostrand+ sends 20 packets a
// second), so a stand-in source hands the packets to the poll; the interface box
// is refreshed through the library as usual, on a pseudo-terminal. Beside it, a
// poll reading the most packets the default receive ring holds through the
// library itself, which bounds what a real poll costs.
#include "BenchApp.h"

#include "monitor/OstwatchIds.h"
#include "monitor/OstwatchWnd.h"
#include "platform/serial/IoPorts.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/serial_simulator/EncoderStream.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostwatch;

// No FM chip, and no port of the machine touched.
class NoIoPorts : public IIoPorts {
public:
    bool Acquire(unsigned, unsigned) override { return false; }
    std::uint8_t In(unsigned) override { return 0xFF; }
    void Out(unsigned, std::uint8_t) override {}
};

struct Figures {
    double worstMs = 0;
    double p50Ms = 0;
    int polls = 0;
    long long packets = 0;
    long long lost = 0;
};
std::map<std::string, Figures> g_figures;

void Keep(const char* name, std::vector<double>& ms, int polls, long long packets, long long lost) {
    std::sort(ms.begin(), ms.end());
    Figures& f = g_figures[name];
    f.worstMs = ms.empty() ? 0 : ms.back();
    f.p50Ms = ms.empty() ? 0 : ms[ms.size() / 2];
    f.polls = polls;
    f.packets = packets;
    f.lost = lost;
}

double TimePoll(COstwatchWnd& wnd) {
    const auto start = std::chrono::steady_clock::now();
    wnd.Poll();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The monitor open on COM1, a pseudo-terminal whose far end the benchmark holds.
struct OpenMonitor {
    explicit OpenMonitor(PollCalls calls, UINT encoder) : wnd(std::move(calls)) {
        ok = pty.IsOpen() && MapCommPort(1, pty.SlavePath()) && wnd.Create();
        if (ok && encoder != ID_ENCODER_OSTRAND_PLUS)
            wnd.OnCommand(encoder);
        if (ok)
            wnd.OnCommand(ID_PORT_COM1);
        ok = ok && wnd.IsPolling();
    }
    // The box's control bytes, which the Ostrand interface takes on every refresh.
    void Drain() {
        while (!pty.Read(4096).empty()) {
        }
    }
    CPseudoTerminal pty;
    COstwatchWnd wnd;
    bool ok = false;
};

void Flood(benchmark::State& state, UINT encoder, const char* name) {
    NoIoPorts noPorts;
    ScopedIoPorts ports(noPorts);
    constexpr int kFlood = 10000;
    std::deque<int> waiting;
    long long read = 0;
    PollCalls calls;
    calls.getCommPacket = [&](CommChannelInfo* info, CommPacketRecord* packet) {
        if (waiting.empty())
            return ::GetCommPacket(info, packet);
        const int number = waiting.front();
        waiting.pop_front();
        ++read;
        packet->status = COMM_PACKET_COMPLETE;
        for (int c = 0; c < 8; ++c)
            packet->channelStatus[c] = 1;
        for (int slot = 0; slot < COMM_VALUE_COUNT; ++slot)
            packet->values[slot] = static_cast<std::int16_t>((number + slot) % 4096);
        packet->checksumReceived = packet->checksumComputed = static_cast<std::uint8_t>(number);
        return 0;
    };
    OpenMonitor monitor(std::move(calls), encoder);
    if (!monitor.ok) {
        state.SkipWithError("the monitor could not open its port");
        return;
    }
    std::vector<double> ms;
    int polls = 0;
    long long lost = 0;
    for (auto _ : state) {
        read = 0;
        for (int i = 0; i < kFlood; ++i)
            waiting.push_back(i);
        while (!waiting.empty() && polls < 1000000) {
            monitor.Drain();
            ms.push_back(TimePoll(monitor.wnd));
            ++polls;
        }
        lost += kFlood - read;
    }
    Keep(name, ms, polls / static_cast<int>(state.iterations()), kFlood, lost);
    state.counters["worst_poll_ms"] = g_figures[name].worstMs;
    state.counters["polls"] = g_figures[name].polls;
}

void BM_FloodVarnelInterface(benchmark::State& state) {
    Flood(state, ID_ENCODER_OSTRAND_PLUS, "flood, Ostrand+ on the Varnel box");
}
BENCHMARK(BM_FloodVarnelInterface)->Iterations(bench::Rounds(10))->Unit(benchmark::kMillisecond);

// The Ostrand interface box takes two control bytes 2 ms apart on every refresh,
// and the tone of channel F refreshes it once more.
void BM_FloodOstrandInterface(benchmark::State& state) {
    Flood(state, ID_ENCODER_OSTRAND, "flood, Ostrand on the Ostrand box");
}
BENCHMARK(BM_FloodOstrandInterface)->Iterations(bench::Rounds(2))->Unit(benchmark::kMillisecond);

// As many Ostrand+ packets as the default 4096-byte ring holds, read and decoded
// by the library from the pseudo-terminal in one poll.
void BM_FullRingThroughTheLibrary(benchmark::State& state) {
    NoIoPorts noPorts;
    ScopedIoPorts ports(noPorts);
    long long complete = 0;
    PollCalls calls;
    calls.getCommPacket = [&](CommChannelInfo* info, CommPacketRecord* packet) {
        const int result = ::GetCommPacket(info, packet);
        if (result == 0 && packet->status == COMM_PACKET_COMPLETE)
            ++complete;
        return result;
    };
    OpenMonitor monitor(std::move(calls), ID_ENCODER_OSTRAND_PLUS);
    if (!monitor.ok) {
        state.SkipWithError("the monitor could not open its port");
        return;
    }
    encsim::EncoderSettings settings;
    settings.values = {100, 200, 300, 400, 500, 600, 700, 800};
    encsim::Bytes stream;
    int packets = 0;
    for (std::uint64_t i = 0;; ++i) {
        const encsim::Bytes packet = encsim::EncoderPacket(settings, i);
        if (stream.size() + packet.size() >= 4096)
            break;
        stream.insert(stream.end(), packet.begin(), packet.end());
        ++packets;
    }
    std::vector<double> ms;
    long long lost = 0;
    for (auto _ : state) {
        state.PauseTiming();
        complete = 0;
        monitor.pty.Write(stream);
        QThread::msleep(20);   // the terminal hands the bytes on
        state.ResumeTiming();
        ms.push_back(TimePoll(monitor.wnd));
        lost += packets - complete;
    }
    Keep("4 KB ring of Ostrand+ packets", ms, 1, packets, lost);
    state.counters["packets"] = packets;
    state.counters["poll_ms"] = g_figures["4 KB ring of Ostrand+ packets"].p50Ms;
}
BENCHMARK(BM_FullRingThroughTheLibrary)->Iterations(bench::Rounds(50))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::UiBenchProgram program("ostwatch", argc, argv);
    if (!program.Ok())
        return 1;
    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\nThe monitor's polls (aim: every poll under 20 ms, no packet lost):\n");
    for (const auto& [name, f] : g_figures)
        std::printf("  %-36s %6lld packets  %4d polls each  p50 %7.3f ms  worst %7.3f ms  lost %lld  %s\n",
                    name.c_str(), f.packets, f.polls, f.p50Ms, f.worstMs, f.lost,
                    f.worstMs < 20.0 && f.lost == 0 ? "met" : "MISSED");
    return 0;
}
