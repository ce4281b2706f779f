// A fixture for tests of the exported functions: records prepared with
// InitCommInfo and closed again after the test, so the process-wide channel
// slots are free for the next test. The machine's I/O ports are never touched:
// a fake bus stands in, refusing every port (as where the process may not use
// them) unless a test places a chip on it.
#pragma once

#include "platform/base/Clock.h"
#include "platform/serial/IoPorts.h"
#include "serial_encoder/Ostlink.h"
#include "serial_encoder/tests/FakeFmChip.h"
#include "testing/TestEnvironment.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ostlink_test {

class OstlinkFixture : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        m_chip.Refuse(true);
        m_ports = std::make_unique<ScopedIoPorts>(m_chip);
    }

    void TearDown() override {
        for (auto& record : m_records) {
            ResetComm(record.get());
            ResetCommInfo(record.get());
        }
        m_records.clear();
        m_ports.reset();
        tovtest::TovricTest::TearDown();
    }

    CommChannelInfo* NewRecord(int com, int encoderType = OSTLINK_ENCODER_OSTRAND_PLUS,
                               int interfaceType = OSTLINK_INTERFACE_VARNEL) {
        auto record = std::make_unique<CommChannelInfo>();
        std::memset(record.get(), 0, sizeof(CommChannelInfo));
        record->size = COMM_CHANNEL_INFO_SIZE;
        EXPECT_EQ(InitCommInfo(record.get()), 0);
        record->comNumber = com;
        record->encoderType = encoderType;
        record->interfaceType = interfaceType;
        m_records.push_back(std::move(record));
        return m_records.back().get();
    }

    CFakeFmChip m_chip;

private:
    std::unique_ptr<ScopedIoPorts> m_ports;
    std::vector<std::unique_ptr<CommChannelInfo>> m_records;
};

// The same on a clock of the test's own (m_manual), so the library's settling
// waits pass at once; the clock stays until the records are closed.
class OstlinkClockFixture : public OstlinkFixture {
protected:
    void SetUp() override {
        OstlinkFixture::SetUp();
        m_clock = std::make_unique<ScopedClock>(m_manual);
    }
    void TearDown() override {
        OstlinkFixture::TearDown();
        m_clock.reset();
    }

    ManualClock m_manual;

private:
    std::unique_ptr<ScopedClock> m_clock;
};

}  // namespace ostlink_test
