// serial_simulator: plays an older serial encoder on a pseudo-terminal until it is
// stopped (Ctrl+C, SIGTERM) or for a number of seconds. With --com N it also maps
// port COMN to the pseudo-terminal for as long as it runs, so the programs open it
// as that port.
//
// Without --values, channels F and G play the same probe on skin as zrt_simulator
// (ContactScript), with the same options: contacts at the levels (readings of the
// main program) in turn, each rising for --rise-ms, held for --plateau-ms while
// drifting down by --drift-permille of its level, then --pause-ms off the skin
// with the probe's button pressed for --press-ms in its middle. With --values
// every channel keeps the value given.
//
//   serial_simulator [--type 1|2|3] [--baud 19200|38400|...] [--com N]
//                    [--values A,B,...,H] [--aux A,B,...,H] [--battery N]
//                    [--serial N] [--text TEXT] [--flags 0xFF]
//                    [--rate PACKETS_PER_SECOND] [--seconds N]
//                    [--levels R1,R2,...] [--rise-ms N] [--plateau-ms N]
//                    [--drift-permille N] [--pause-ms N] [--press-ms N]
#include "platform/serial/PortName.h"
#include "tools/serial_simulator/EncoderSimulator.h"
#include "tools/sim_common/ContactScript.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage() {
    std::fprintf(stderr,
                 "usage: serial_simulator [--type 1|2|3] [--baud N] [--com N] [--values A,...,H]\n"
                 "                        [--aux A,...,H] [--battery N] [--serial N] [--text TEXT]\n"
                 "                        [--flags N] [--rate N] [--seconds N]\n"
                 "                        [--levels R1,R2,...] [--rise-ms N] [--plateau-ms N]\n"
                 "                        [--drift-permille N] [--pause-ms N] [--press-ms N]\n"
                 "%s",
                 zrtsim::ProbeOptions::Usage());
}

using zrtsim::ParseInt;

// Up to eight comma-separated values, -4096 to 4095; channels not given keep theirs.
bool ParseChannels(const char* text, std::array<int, 8>* values) {
    std::string rest = text;
    for (std::size_t channel = 0; channel < 8 && !rest.empty(); ++channel) {
        std::size_t comma = rest.find(',');
        std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (!item.empty() && !ParseInt(item.c_str(), -4096, 4095, &(*values)[channel]))
            return false;
    }
    return rest.empty();
}

constexpr std::size_t kChannelF = 5;
constexpr std::size_t kChannelG = 6;

}  // namespace

int main(int argc, char** argv) {
    encsim::EncoderSettings settings;
    settings.battery = 3312;   // a charged encoder: the program shows 7.20 V
    zrtsim::ProbeOptions contacts;
    bool values = false;
    int com = 0;
    int seconds = 0;
    // Every option takes one value.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        int flags = 0;
        bool ok = value != nullptr;
        if (ok && option == "--type")
            ok = ParseInt(value, 1, 3, &settings.encoderType);
        else if (ok && option == "--baud")
            ok = ParseInt(value, 50, 4000000, &settings.baudRate);
        else if (ok && option == "--com")
            ok = ParseInt(value, 1, kMaxCommPortNumber, &com);
        else if (ok && option == "--values") {
            ok = values = ParseChannels(value, &settings.values);
        } else if (ok && contacts.TakeOption(option, value, &ok)) {
        } else if (ok && option == "--aux")
            ok = ParseChannels(value, &settings.aux);
        else if (ok && option == "--battery")
            ok = ParseInt(value, -4096, 4095, &settings.battery);
        else if (ok && option == "--serial")
            ok = ParseInt(value, 0, 4095, &settings.serialNumber);
        else if (ok && option == "--text")
            settings.text = value;
        else if (ok && option == "--flags" && (ok = ParseInt(value, 0, 255, &flags)))
            settings.channelFlags = static_cast<std::uint8_t>(flags);
        else if (ok && option == "--rate")
            ok = ParseInt(value, 1, 1000, &settings.packetsPerSecond);
        else if (ok && option == "--seconds")
            ok = ParseInt(value, 1, 86400 * 365, &seconds);
        else
            ok = false;
        if (!ok) {
            Usage();
            return 2;
        }
    }
    if (values && contacts.given) {
        std::fprintf(stderr, "serial_simulator: --values plays constant values; the contact options go without it\n");
        Usage();
        return 2;
    }
    const zrtsim::ContactScript script = contacts.Script();
    const auto probeAt = [&](std::int64_t ms) {
        const zrtsim::EncoderFrame frame = script.At(ms);
        settings.values[kChannelF] = frame.raw;
        settings.values[kChannelG] = frame.button ? zrtsim::kButtonDownRaw : 0;
    };
    if (!values)
        probeAt(0);

    // Stopped by a signal, even one that comes as soon as the port is announced,
    // the simulator still takes its port mapping back.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    encsim::CEncoderSimulator simulator(settings);
    if (!simulator.Start()) {
        std::fprintf(stderr, "serial_simulator: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = simulator.SlavePath();
    if (com != 0 && !MapCommPort(com, device)) {
        std::fprintf(stderr, "serial_simulator: cannot map COM%d in the runtime folder\n", com);
        return 1;
    }
    std::printf("encoder type %d at %d baud on %s", settings.encoderType, settings.baudRate, device.c_str());
    if (com != 0)
        std::printf(" (COM%d)", com);
    std::printf("\n");
    if (!values)
        std::printf("%s\n", contacts.Describe().c_str());
    std::fflush(stdout);

    // The probe moves on every 10 ms, finer than the packets carry it.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count();
        if (g_stop || (seconds != 0 && ms >= seconds * 1000LL))
            break;
        if (!values) {
            probeAt(ms);
            simulator.SetSettings(settings);
        }
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }

    simulator.Stop();
    if (com != 0)
        MapCommPort(com, "");
    return 0;
}
