// The server client against the server's real live object: the encoder simulator on
// a pseudo-terminal mapped as COM1 (the only serial port the test lets the scan
// open) is found by the program's scan, set up and read as the program does.
#include "app/device/ZRTLiveAdapter.h"
#include "encoder_server/live/ZRTLive.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <gtest/gtest.h>

namespace {

class AdapterWithTheLiveObject : public tovtest::TovricTest {};

TEST_F(AdapterWithTheLiveObject, FindsTheSimulatedEncoderAndReadsChannelF) {
    zrtsim::StreamSettings stream;
    stream.protocol = zrtsim::kTessaron;
    stream.values = {100, 200, 300, 400, 500, 1234, 0, 800, 900, 1000};
    stream.battery = 2600;
    stream.serialNumber = 3021;
    zrtsim::CZrtSimulator simulator(stream, zrtsim::ServeOptions{});
    ASSERT_TRUE(simulator.Start());
    zrtsim::CSimulatedComPorts ports;
    ASSERT_TRUE(ports.Map(1, simulator.SlavePath()));

    ZRTLiveAdapter adapter(
        [](IZRTLive2** live) { return CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(live)); });
    ASSERT_TRUE(adapter.HasServer());
    ASSERT_TRUE(adapter.OpenEncoder());
    EXPECT_EQ(adapter.m_nEncoderCount, 1);
    EXPECT_EQ(adapter.m_fNominalRate, 32.0f);
    EXPECT_NE(adapter.GetConnectionName().find("COM1"), std::string::npos);
    EXPECT_EQ(adapter.GetModelName(), "Ostrand+");
    EXPECT_EQ(adapter.GetSerialNumber(), "QX+03021");
    float volts = 0;
    EXPECT_TRUE(adapter.GetBatteryVolts(&volts));
    for (int tick = 0; tick < 3; ++tick) {
        std::optional<int> value;
        ASSERT_TRUE(adapter.ReadValue(value));
        EXPECT_EQ(value, 1234);
    }
    EXPECT_FALSE(adapter.ReadProbe());   // G sends 0: not pressed
    adapter.CloseEncoder();
}

// An encoder whose protocol carries no input F is found, named and let go, without
// a box of the server's error.
TEST_F(AdapterWithTheLiveObject, AnEncoderWithoutChannelFIsNamedWithItsPort) {
    zrtsim::StreamSettings stream;
    stream.protocol = zrtsim::kPelvorn3;
    stream.serialNumber = 3021;
    zrtsim::CZrtSimulator simulator(stream, zrtsim::ServeOptions{});
    ASSERT_TRUE(simulator.Start());
    zrtsim::CSimulatedComPorts ports;
    ASSERT_TRUE(ports.Map(1, simulator.SlavePath()));

    tovtest::ScriptedPrompter nothingShown;
    ZRTLiveAdapter adapter(
        [](IZRTLive2** live) { return CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(live)); });
    ASSERT_TRUE(adapter.HasServer());
    EXPECT_FALSE(adapter.OpenEncoder());
    EXPECT_EQ(adapter.m_strMissingChannel, "Found Pelvorn3G on COM1, but it has no measurement channel (channel F).");
    LONG count = -1;
    ASSERT_EQ(adapter.m_pLive->get_EncoderCount(&count), S_OK);
    EXPECT_EQ(count, 0) << "its port is free again";
}

}  // namespace
