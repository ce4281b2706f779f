// zrt_simulator: plays one of the encoder server's encoders until it is stopped
// (Ctrl+C, SIGTERM, SIGHUP) or for a number of seconds, on a pseudo-terminal (the
// default; with --com N also mapped to port COMN for as long as it runs), on a
// loopback TCP port, as UDP datagrams to a loopback port, or writes a raw
// recording and ends.
//
// Without --values it plays a probe on skin on channels F and G, the channels the
// main program measures with: repeated contacts that rise to a plateau, drift
// down slightly, lift, and a press of the probe's button between contacts; the
// levels (readings of the main program, 10000 = full scale) and the timing are
// options. With --values every channel keeps the value given. Without --battery
// the encoder reports a charged battery. The protocol is
// Tessaron unless another is named; one the main program cannot measure with is
// played all the same (the encoder server and its tests use them all), with a
// note saying why.
//
//   zrt_simulator [--protocol tolvane|tessaron|kestrane|marbrey|pelvorn3|pro|flex]
//                 [--tcp PORT | --udp PORT | --raw FILE] [--baud N] [--com N]
//                 [--levels R1,R2,... ] [--rise-ms N] [--plateau-ms N]
//                 [--drift-permille N] [--pause-ms N] [--press-ms N]
//                 [--values A,B,...] [--battery N] [--serial N] [--serial-text TEXT]
//                 [--sensors MASK] [--model N] [--first-counter N] [--text TEXT]
//                 [--flags MASK] [--bad-checksum-every N] [--drop-every N]
//                 [--pause-every N] [--pause-seconds S] [--no-start-bit 1]
//                 [--seconds N]
#include "platform/serial/PortName.h"
#include "tools/sim_common/ContactScript.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage() {
    std::fprintf(stderr,
                 "usage: zrt_simulator [--protocol tolvane|tessaron|kestrane|marbrey|pelvorn3|pro|flex]\n"
                 "                     [--tcp PORT | --udp PORT | --raw FILE] [--baud N] [--com N]\n"
                 "                     [--levels R1,R2,...] [--rise-ms N] [--plateau-ms N]\n"
                 "                     [--drift-permille N] [--pause-ms N] [--press-ms N]\n"
                 "                     [--values A,B,...] [--battery N] [--serial N] [--serial-text TEXT]\n"
                 "                     [--sensors MASK] [--model N] [--first-counter N] [--text TEXT]\n"
                 "                     [--flags MASK] [--bad-checksum-every N] [--drop-every N]\n"
                 "                     [--pause-every N] [--pause-seconds S] [--no-start-bit 1] [--seconds N]\n"
                 "%s",
                 zrtsim::ProbeOptions::Usage());
}

bool ParseLong(const char* text, long long low, long long high, long long* value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

template <typename T>
bool ParseInto(const char* text, long long low, long long high, T* value) {
    long long v = 0;
    if (!ParseLong(text, low, high, &v))
        return false;
    *value = static_cast<T>(v);
    return true;
}

bool ParseSeconds(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0 && v <= 3600))
        return false;
    *value = v;
    return true;
}

// Up to ten comma-separated values; channels not given keep theirs.
bool ParseValues(const char* text, std::array<int, 10>* values) {
    std::string rest = text;
    for (std::size_t channel = 0; channel < values->size() && !rest.empty(); ++channel) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (!item.empty() && !ParseInto(item.c_str(), -32768, 32767, &(*values)[channel]))
            return false;
    }
    return rest.empty();
}

int ProtocolOf(const std::string& name) {
    for (int p = zrtsim::kTolvane; p <= zrtsim::kSolvarisFlex; ++p)
        if (name == zrtsim::ProtocolName(p))
            return p;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zrtsim::StreamSettings settings;
    settings.protocol = zrtsim::kTessaron;
    zrtsim::ServeOptions options;
    zrtsim::ProbeOptions contacts;
    bool values = false;
    bool battery = false;
    std::string raw;
    int com = 0;
    long long seconds = 0;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        auto& faults = settings.faults;
        if (!ok) {
        } else if (option == "--protocol")
            ok = (settings.protocol = ProtocolOf(value)) != 0;
        else if (option == "--tcp" || option == "--udp") {
            options.output = option == "--tcp" ? zrtsim::Output::Tcp : zrtsim::Output::Udp;
            ok = ParseInto(value, option == "--tcp" ? 0 : 1, 65535, &options.port);
        }
        else if (option == "--raw")
            raw = value;
        else if (option == "--baud")
            ok = ParseInto(value, 50, 4000000, &options.baud);
        else if (option == "--com")
            ok = ParseInto(value, 1, kMaxCommPortNumber, &com);
        else if (option == "--values")
            ok = values = ParseValues(value, &settings.values);
        else if (contacts.TakeOption(option, value, &ok)) {
        }
        else if (option == "--battery")
            ok = battery = ParseInto(value, 0, 65535, &settings.battery);
        else if (option == "--serial")
            ok = ParseInto(value, 0, 65535, &settings.serialNumber);
        else if (option == "--serial-text")
            settings.serialText = value;
        else if (option == "--sensors")
            ok = ParseInto(value, 0, 0x3FF, &settings.sensors);
        else if (option == "--model")
            ok = ParseInto(value, 0, 255, &settings.model);
        else if (option == "--first-counter")
            ok = ParseInto(value, 0, 0xFFFFFFFFLL, &settings.firstCounter);
        else if (option == "--text")
            settings.text = value;
        else if (option == "--flags")
            ok = ParseInto(value, 0, 255, &settings.tolvaneFlags);
        else if (option == "--bad-checksum-every")
            ok = ParseInto(value, 1, 1LL << 40, &faults.badChecksumEvery);
        else if (option == "--drop-every")
            ok = ParseInto(value, 1, 1LL << 40, &faults.dropEvery);
        else if (option == "--pause-every")
            ok = ParseInto(value, 1, 1LL << 40, &faults.pauseEvery);
        else if (option == "--pause-seconds")
            ok = ParseSeconds(value, &faults.pauseSeconds);
        else if (option == "--no-start-bit")
            faults.noStartBit = std::strcmp(value, "0") != 0;
        else if (option == "--seconds")
            ok = ParseLong(value, 1, 86400LL * 365, &seconds);
        else
            ok = false;
        if (!ok) {
            Usage();
            return 2;
        }
    }
    if (settings.protocol == 0 || (values && contacts.given)) {
        if (values && contacts.given)
            std::fprintf(stderr, "zrt_simulator: --values plays constant values; the contact options go without it\n");
        Usage();
        return 2;
    }
    if (!battery)
        settings.battery = zrtsim::ChargedBatteryLevel(settings.protocol);
    if (!values)
        zrtsim::PlayContacts(settings, contacts.Script());
    const std::string gap = zrtsim::MeasuringGap(settings);
    if (!gap.empty())
        std::fprintf(stderr, "zrt_simulator: note: %s\n", gap.c_str());
    if (options.output == zrtsim::Output::Udp)
        std::fprintf(stderr, "zrt_simulator: note: the encoder server looks for no UDP encoder: Tovric does not "
                             "find this one\n");

    if (!raw.empty()) {
        const double length = seconds > 0 ? static_cast<double>(seconds) : 10.0;
        if (!zrtsim::WriteRawRecording(settings, length, raw)) {
            std::fprintf(stderr, "zrt_simulator: cannot write %s: %s\n", raw.c_str(), std::strerror(errno));
            return 1;
        }
        std::printf("%s: %.0f seconds of %s\n", raw.c_str(), length, zrtsim::ProtocolName(settings.protocol));
        return 0;
    }

    // Stopped by a signal, the simulator still takes its port mapping back.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    zrtsim::CZrtSimulator simulator(settings, options);
    if (!simulator.Start()) {
        std::fprintf(stderr, "zrt_simulator: cannot open the output: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = simulator.SlavePath();
    if (!device.empty() && com != 0 && !MapCommPort(com, device)) {
        std::fprintf(stderr, "zrt_simulator: cannot map COM%d in the runtime folder\n", com);
        return 1;
    }
    switch (options.output) {
    case zrtsim::Output::Pty:
        std::printf("%s at %d baud on %s", zrtsim::ProtocolName(settings.protocol),
                    options.baud > 0 ? options.baud : zrtsim::LineBaud(settings.protocol), device.c_str());
        if (com != 0)
            std::printf(" (COM%d)", com);
        break;
    case zrtsim::Output::Tcp:
        std::printf("%s on TCP 127.0.0.1:%d", zrtsim::ProtocolName(settings.protocol), simulator.Port());
        break;
    case zrtsim::Output::Udp:
        std::printf("%s to UDP 127.0.0.1:%d", zrtsim::ProtocolName(settings.protocol), simulator.Port());
        break;
    }
    std::printf("\n");
    if (!values)
        std::printf("%s\n", contacts.Describe().c_str());
    std::fflush(stdout);

    for (long long tenths = 0; !g_stop && (seconds == 0 || tenths < seconds * 10); ++tenths) {
        struct timespec pause = {0, 100000000};
        nanosleep(&pause, nullptr);
    }
    simulator.Stop();
    if (!device.empty() && com != 0)
        MapCommPort(com, "");
    return 0;
}
