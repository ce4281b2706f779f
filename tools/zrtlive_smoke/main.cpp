// zrtlive_smoke: the main program's calls to the encoder access server, in its
// order, against a simulated encoder. A Tessaron encoder is served on a
// pseudo-terminal mapped as COM1 (the only serial port the run may open), the live
// object scans every connection kind, and the first encoder found is set up as the
// main program does: channels F and G in raw counts, started, read for a few of
// the program's 45 ms ticks. Prints the model, the serial number, the connection
// name, the nominal rate of F and the values read, and checks them against the
// simulator's. Runs in a temporary application and settings folder, so it neither
// reads nor writes the user's.
//
//   zrtlive_smoke [--no-encoder]
//
// Exit code 0 when everything matched; 1 when no encoder was found (always so
// with --no-encoder); 2 when something else went wrong.
#include "encoder_server/live/ZRTLive.h"
#include "platform/com/Bstr.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr LONG kInputF = 5;
constexpr LONG kInputG = 6;
constexpr int kValueF = 1234;

std::string Text(IZRTLive2* live, HRESULT (IZRTLive::*get)(LONG, BSTR*), LONG encoder) {
    BSTR text = nullptr;
    std::string result = SUCCEEDED((live->*get)(encoder, &text)) ? Utf8FromBstr(text) : "(failed)";
    SysFreeString(text);
    return result;
}

// The main program's wait: up to 100 questions 10 ms apart.
LONG WaitForSamples(IZRTLive2* live, LONG channel) {
    for (int asked = 0; asked < 100; ++asked) {
        LONG count = 0;
        if (FAILED(live->get_SamplesAvailable(channel, &count)))
            return -1;
        if (count > 0)
            return count;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int Run(bool withEncoder) {
    zrtsim::CSimulatedComPorts ports;
    std::unique_ptr<zrtsim::CZrtSimulator> simulator;
    if (withEncoder) {
        zrtsim::StreamSettings stream;
        stream.protocol = zrtsim::kTessaron;
        stream.values = {100, 200, 300, 400, 500, kValueF, 0, 800, 900, 1000};
        stream.battery = 2600;
        stream.serialNumber = 4711;
        simulator = std::make_unique<zrtsim::CZrtSimulator>(stream, zrtsim::ServeOptions{});
        if (!simulator->Start() || !ports.Map(1, simulator->SlavePath())) {
            std::fprintf(stderr, "zrtlive_smoke: the simulator cannot be started\n");
            return 2;
        }
    }

    IZRTLive2* live = nullptr;
    if (FAILED(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&live)))) {
        std::fprintf(stderr, "zrtlive_smoke: the live object cannot be made\n");
        return 2;
    }
    int status = 2;
    LONG version = 0;
    LONG count = 0;
    LONG encoder = -1;
    const auto start = std::chrono::steady_clock::now();
    if (FAILED(live->get_Version(&version)) ||
        FAILED(live->OpenConnections(ZRTAPI_OCCMD_AUTODETECT, 1000, nullptr, nullptr)) ||
        FAILED(live->get_EncoderCount(&count)) || FAILED(live->GetFirstEncoderHND(&encoder))) {
        std::fprintf(stderr, "zrtlive_smoke: the scan failed\n");
    } else if (count <= 0 || encoder == -1) {
        std::printf("no encoder found\n");
        status = 1;
    } else {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("server version: 0x%08X\n", static_cast<unsigned>(version));
        std::printf("scan: %ld encoder(s) in %.2f s\n", static_cast<long>(count), seconds);
        LONG channelF = -1;
        LONG channelG = -1;
        bool ok = SUCCEEDED(live->AddChannel(encoder, kInputF, &channelF)) &&
                  SUCCEEDED(live->AddChannel(encoder, kInputG, &channelG));
        FLOAT rate = 0;
        for (LONG channel : {channelF, channelG}) {
            LONG sensor = 0;
            live->get_SensorID(channel, &sensor);
            live->put_SensorType(channel, sensor);
            live->put_UnitType(channel, ZRTAPI_UT_COUNT);
            live->put_ChannelActive(channel, 1);
            if (channel == channelF)
                live->get_NominalSampleRate(channel, &rate);
        }
        ok = ok && SUCCEEDED(live->StartChannels());
        std::set<int> values;
        int ticks = 0;
        for (int tick = 0; ok && tick < 20; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(45));
            LONG remaining = WaitForSamples(live, channelF);
            if (remaining <= 0)
                continue;
            ++ticks;
            while (remaining > 0) {
                float buffer[128];
                LONG n = std::min<LONG>(remaining, 128);
                LONG result = 0;
                if (FAILED(live->ReadChannelData(channelF, buffer, &n, &result)) || n <= 0)
                    break;
                for (LONG i = 0; i < n; ++i)
                    values.insert(static_cast<int>(buffer[i]));
                remaining -= n;
            }
        }
        FLOAT volts = 0;
        FLOAT percent = 0;
        LONG state = 0;
        live->get_EncoderState(encoder, &state);
        live->get_BatteryLevelVolt(encoder, &volts);
        live->get_BatteryLevelPct(encoder, &percent);
        const std::string connection = Text(live, &IZRTLive::get_ConnectionName, encoder);
        std::printf("model: %s\n", Text(live, &IZRTLive::get_EncoderModelName, encoder).c_str());
        std::printf("serial number: %s\n", Text(live, &IZRTLive::get_SerialNumber, encoder).c_str());
        std::printf("connection: %s\n", connection.c_str());
        std::printf("state: %ld, battery: %.2f V, %.0f %%\n", static_cast<long>(state), static_cast<double>(volts),
                    static_cast<double>(percent));
        std::printf("nominal rate of F: %.1f\n", static_cast<double>(rate));
        std::printf("F values read on %d of 20 ticks:", ticks);
        for (int v : values)
            std::printf(" %d", v);
        std::printf(" (the simulator sends %d)\n", kValueF);
        const bool matched = ok && ticks > 0 && values == std::set<int>{kValueF} && rate == 32.0f &&
                             connection.find("COM1") != std::string::npos;
        std::printf("%s\n", matched ? "matched" : "MISMATCH");
        status = matched ? 0 : 2;
        live->StopChannels();
        live->CloseConnections();
    }
    live->Release();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool withEncoder = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-encoder") == 0) {
            withEncoder = false;
        } else {
            std::fprintf(stderr, "usage: zrtlive_smoke [--no-encoder]\n");
            return 2;
        }
    }
    // A folder of its own for the ini file's port mapping and the server settings.
    char folder[] = "/tmp/zrtlive_smoke.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("zrtlive_smoke");
        return 2;
    }
    const std::string root = folder;
    ::setenv("TOVRIC_APP_FOLDER", (root + "/").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const int status = Run(withEncoder);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return status;
}
