// serial_simulator: plays an older serial encoder on a pseudo-terminal until it is
// stopped (Ctrl+C, SIGTERM) or for a number of seconds. With --com N it also maps
// port COMN to the pseudo-terminal in the application folder's ini file, so the
// programs open it as that port, and removes the mapping when it ends.
//
//   serial_simulator [--type 1|2|3] [--baud 19200|38400|...] [--com N]
//                    [--values A,B,...,H] [--aux A,B,...,H] [--battery N]
//                    [--text TEXT] [--flags 0xFF] [--rate PACKETS_PER_SECOND]
//                    [--seconds N]
#include "platform/serial/PortName.h"
#include "tools/serial_simulator/EncoderSimulator.h"

#include <array>
#include <cerrno>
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
                 "                        [--aux A,...,H] [--battery N] [--text TEXT] [--flags N]\n"
                 "                        [--rate N] [--seconds N]\n");
}

bool ParseInt(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = static_cast<int>(v);
    return true;
}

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

}  // namespace

int main(int argc, char** argv) {
    encsim::EncoderSettings settings;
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
        else if (ok && option == "--values")
            ok = ParseChannels(value, &settings.values);
        else if (ok && option == "--aux")
            ok = ParseChannels(value, &settings.aux);
        else if (ok && option == "--battery")
            ok = ParseInt(value, -4096, 4095, &settings.battery);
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

    encsim::CEncoderSimulator simulator(settings);
    if (!simulator.Start()) {
        std::fprintf(stderr, "serial_simulator: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = simulator.SlavePath();
    if (com != 0 && !MapCommPort(com, device)) {
        std::fprintf(stderr, "serial_simulator: cannot map COM%d in the ini file\n", com);
        return 1;
    }
    std::printf("encoder type %d at %d baud on %s", settings.encoderType, settings.baudRate, device.c_str());
    if (com != 0)
        std::printf(" (COM%d)", com);
    std::printf("\n");
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    for (int tenths = 0; !g_stop && (seconds == 0 || tenths < seconds * 10); ++tenths) {
        struct timespec pause = {0, 100000000};
        nanosleep(&pause, nullptr);
    }

    simulator.Stop();
    if (com != 0)
        MapCommPort(com, "");
    return 0;
}
