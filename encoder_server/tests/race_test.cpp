// Client calls racing the live object's worker for ten seconds, and on until every
// kind of call got through: three client threads add, set up, read and drop
// channels, start and stop them, ask and set the encoders' and channels'
// properties, move encoders to other handles, record raw bytes, close connections
// and scan again, while the worker steps every encoder and channel and the scans'
// detection threads open the simulators' ports. Meant for ThreadSanitizer (test.sh
// builds it so in build-tsan); in any build it checks that nothing crashes or hangs
// and that every kind of call got through.
#include "encoder_server/live/ZRTLive.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

class ServerRace : public tovtest::TovricTest {};

TEST_F(ServerRace, ClientCallsRaceTheWorkerForTenSeconds) {
    zrtsim::CSimulatedComPorts ports;
    std::unique_ptr<zrtsim::CZrtSimulator> simulators[2];
    for (int i = 0; i < 2; ++i) {
        zrtsim::StreamSettings stream;
        stream.protocol = zrtsim::kTessaron;
        stream.values = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
        stream.serialNumber = 3021 + i;
        simulators[i] = std::make_unique<zrtsim::CZrtSimulator>(stream, zrtsim::ServeOptions{});
        ASSERT_TRUE(simulators[i]->Start());
        ASSERT_TRUE(ports.Map(3 + i, simulators[i]->SlavePath()));
    }
    CComPtr<IZRTLive2> live;
    ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&live.p)), S_OK);
    const LONG both = ZRTAPI_OCCMD_COM3 | ZRTAPI_OCCMD_COM4;
    ASSERT_EQ(live->OpenConnections(both, 1000, nullptr, nullptr), S_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> samples{0};
    std::atomic<int> scans{0};
    std::atomic<int> drops{0};
    std::atomic<int> properties{0};

    std::thread channels([&] {
        std::mt19937 random(1);
        bool restart = true;
        while (!stop) {
            LONG encoder = -1;
            live->GetFirstEncoderHND(&encoder);
            if (random() % 2 == 0)
                live->GetNextEncoderHND(&encoder);
            LONG opened = 0;
            live->get_ChannelCount(&opened);
            LONG channel = -1;
            if (opened < 10 && SUCCEEDED(live->AddChannel(encoder, static_cast<LONG>(random() % 8), &channel))) {
                LONG sensor = 0;
                live->get_SensorID(channel, &sensor);
                live->put_SensorType(channel, sensor);
                live->put_UnitType(channel, ZRTAPI_UT_COUNT);
                live->put_ChannelActive(channel, 1);
            }
            // Dropping a channel stops the others, as the interface says; the client
            // starts them again, so that samples flow while it reads.
            if (restart || random() % 256 == 0)
                live->StartChannels();
            restart = false;
            if (random() % 128 == 0) {
                live->StopChannels();
                restart = true;
            }
            for (LONG h = 0; h < 32; ++h) {
                LONG available = 0;
                if (SUCCEEDED(live->get_SamplesAvailable(h, &available)) && available > 0) {
                    float buffer[128];
                    LONG count = 128;
                    LONG result = 0;
                    if (SUCCEEDED(live->ReadChannelData(h, buffer, &count, &result)))
                        samples += count;
                    ++reads;
                }
            }
            if (random() % 64 == 0 && SUCCEEDED(live->DropChannel(static_cast<LONG>(random() % 16)))) {
                ++drops;
                restart = true;
            }
            LONG state = 0;
            FLOAT volts = 0;
            live->get_EncoderState(encoder, &state);
            live->get_BatteryLevelVolt(encoder, &volts);
            BSTR text = nullptr;
            if (SUCCEEDED(live->get_ConnectionName(encoder, &text)))
                SysFreeString(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread connections([&] {
        std::mt19937 random(2);
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 500));
            LONG encoder = -1;
            live->GetFirstEncoderHND(&encoder);
            if (random() % 4 == 0)
                live->CloseConnections();
            else
                live->CloseConnection(encoder);
            live->OpenConnections(both | ZRTAPI_OCCMD_KEEPEXISTING, 1000, nullptr, nullptr);
            ++scans;
        }
    });
    std::thread others([&] {
        std::mt19937 random(3);
        const std::string recording = AppFolder() + "race.RAW";
        BSTR recordingName = BstrFromUtf8(recording);
        while (!stop) {
            LONG encoder = -1;
            live->GetFirstEncoderHND(&encoder);
            LONG channel = -1;
            for (live->GetFirstChannelHND(&channel); channel != -1 && random() % 4 != 0;)
                live->GetNextChannelHND(&channel);
            CComVariant data;
            live->ReadChannelDataVT(channel, static_cast<LONG>(random() % 64), &data);
            LONG value = 0;
            FLOAT number = 0;
            live->get_ChannelEncoderHND(channel, &value);
            live->put_Notification(channel, static_cast<LONG>(random() % 8));
            live->put_ForceSensor(channel, 1);
            live->put_ChannelScale(channel, 2.0f);
            live->get_ChannelOffset(channel, &number);
            live->put_EventInsertionMask(channel, 0xFF);
            live->get_TickRate(encoder, &number);
            // The synchronisation switches and the measurement the worker steps with.
            live->put_SyncSendPeriodic(static_cast<LONG>(random() % 2));
            live->put_SyncProcessPeriodic(static_cast<LONG>(random() % 2));
            live->put_SyncSendPeriodicInterval(static_cast<LONG>(random() % 50));
            if (CComPtr<IZRTEncoder> object; SUCCEEDED(live->get_Encoder(encoder, &object)))
                object->get_TicksAhead(&number);
            live->put_SwitchState(encoder, static_cast<LONG>(random() % 2));
            live->get_FirstChannelHND(encoder, &value);
            live->put_FirstChannelHND(encoder, static_cast<LONG>(random() % 64));
            live->put_ImpCheckType(static_cast<LONG>(random() % 2));
            BSTR text = nullptr;
            if (SUCCEEDED(live->get_SerialNumber(encoder, &text))) {
                live->AssignEncoderHND(text, static_cast<LONG>(random() % 2));
                SysFreeString(text);
            }
            if (SUCCEEDED(live->get_ProtocolName(encoder, &text)))
                SysFreeString(text);
            if (random() % 16 == 0)
                live->StartRecord(encoder, recordingName);
            if (random() % 16 == 0)
                live->StopRecord(encoder);
            if (random() % 64 == 0)
                live->AutoSetupChannels();
            if (random() % 128 == 0)
                live->DropChannels();
            ++properties;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        SysFreeString(recordingName);
    });
    // Ten seconds of racing, and on until every kind of call got through: on a
    // loaded machine the threads get few turns in ten seconds.
    const auto start = std::chrono::steady_clock::now();
    const auto everyKind = [&] {
        return properties > 0 && reads > 0 && samples > 0 && scans > 3 && drops > 0;
    };
    for (;;) {
        const auto racing = std::chrono::steady_clock::now() - start;
        if ((racing >= std::chrono::seconds(10) && everyKind()) || racing >= std::chrono::seconds(10) + tovtest::kHang)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    channels.join();
    connections.join();
    others.join();
    std::printf("%d reads (%d samples), %d drops, %d scans, %d property rounds\n", reads.load(), samples.load(),
                drops.load(), scans.load(), properties.load());
    EXPECT_GT(properties.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(samples.load(), 0);
    EXPECT_GT(scans.load(), 3);
    EXPECT_GT(drops.load(), 0);
    EXPECT_EQ(ports.RefusedCount(), 0);
    live->StartChannels();
    live.Release();   // released while started
}

}  // namespace
