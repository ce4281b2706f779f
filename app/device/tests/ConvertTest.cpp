// Raw encoder counts into readings: the conversion curve, the five-value average
// that makes a measurement rise over its first ticks, and raw values outside the
// curve's domain.
#include "app/device/tests/DeviceFixture.h"

#include <climits>

namespace {

using devicetest::DeviceTest;

TEST_F(DeviceTest, ConvertReadingAveragesTheLastFiveConvertedValues) {
    struct Case {
        int raw;
        int first;   // the first reading after a start: one fifth
        int fifth;   // five readings of the same raw value
    };
    const Case cases[] = {
        {-3620, 0, 0},       // the curve's pole
        {-6000, 0, 0},       // below the pole: no contact, not full scale
        {-5430, 0, 0},
        {INT_MIN, 0, 0},
        {0, 1579, 7898},
        {-2000, 981, 4906},
        {2000, 1855, 9279},
        {4095, 2000, 10000},   // above full scale
        {INT_MAX, 2000, 10000},
    };
    m_server->encoders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // A fresh average, as StartMeasuring gives.
        for (int i = 0; i < 5; ++i)
            Device().ConvertReading(-3620);
        EXPECT_EQ(Device().ConvertReading(c.raw), c.first);
        for (int i = 0; i < 3; ++i)
            Device().ConvertReading(c.raw);
        EXPECT_EQ(Device().ConvertReading(c.raw), c.fifth);
    }
}

TEST_F(DeviceTest, ComNumberOfConnectionReadsTheNumberAfterCom) {
    struct Case {
        const char* name;
        int com;
    };
    const Case cases[] = {
        {"\\\\.\\COM3", 3}, {"COM12", 12}, {"\\\\.\\com7", 7}, {"USB", -1}, {"COM", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COstrandDevice::ComNumberOfConnection(c.name), c.com) << c.name;
}

}  // namespace
