// The sound card's FM chip on a fake I/O bus: finding it through BLASTER and the
// usual ports, telling its kind, the registers of each connection's voice, one
// chip shared by several connections, and a process that may not use the ports.
#include "platform/base/Clock.h"
#include "platform/serial/FakeSerialPort.h"
#include "serial_encoder/tests/OstlinkFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace ostlink_test;
using Kind = CFakeFmChip::Kind;

// Sets or removes an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class FmChip : public OstlinkClockFixture {
protected:
    void SetUp() override {
        OstlinkClockFixture::SetUp();
        m_blaster = std::make_unique<ScopedEnv>("BLASTER", nullptr);
        m_chip.Refuse(false);
    }
    void TearDown() override {
        OstlinkClockFixture::TearDown();
        m_blaster.reset();
    }

    CommChannelInfo* OpenVarnel(int com) {
        m_ports.Add(com);
        CommChannelInfo* info = NewRecord(com);
        EXPECT_EQ(InitComm(info), 0);
        return info;
    }

    static InterfaceSoundState Sound(CommChannelInfo* info) {
        InterfaceSoundState s{};
        s.size = INTERFACE_SOUND_STATE_SIZE;
        EXPECT_EQ(GetInterfaceSoundState(info, &s), 0);
        return s;
    }

    std::unique_ptr<ScopedEnv> m_blaster;
    CFakeCommPorts m_ports;
};

TEST_F(FmChip, FoundThroughBlasterOrTheUsualPortsAndItsKindTold) {
    const struct {
        const char* blaster;
        unsigned chipAt;
        Kind kind;
        int statusBits;
        int port;
        int type;
    } cases[] = {
        {"A220 I5 D1 T1", 0x228, Kind::Opl2, -1, 0x228, 2},   // the chip 8 ports up
        {"A240 T6", 0x240, Kind::Opl3, -1, 0x240, 3},
        {"a220 t3", 0x228, Kind::Opl2, -1, 0x228, 2},
        {"A220 T2", 0x220, Kind::DualOpl2, -1, 0x220, 6},
        {"A260 T4", 0x260, Kind::Opl3, -1, 0x260, 3},
        {"A280 T9", 0x280, Kind::Opl3, -1, 0x280, 3},            // above 6 counts as 6
        {"A2A0 T3", 0x2A8, Kind::Opl2, -1, 0x2A8, 2},            // not a usual port
        {"A260", 0x260, Kind::Opl2, -1, 0x260, 2},               // no card type: read from the chip
        {"T4", 0x388, Kind::Opl2, -1, 0x388, 3},                 // no port: the list search
        {"A300 T1", 0x388, Kind::Opl2, -1, 0x388, 2},            // given port empty: the list search
        {nullptr, 0x220, Kind::Opl3, -1, 0x220, 3},
        {nullptr, 0x388, Kind::Opl2, -1, 0x388, 2},
        {nullptr, 0x240, Kind::DualOpl2, -1, 0x240, 6},
        {nullptr, 0x240, Kind::Opl2, 0x02, 0x240, 3},            // kind unclear: the port's default
        {nullptr, 0x248, Kind::Opl2, 0x02, 0x248, 2},
    };
    for (const auto& c : cases) {
        const std::string what = c.blaster ? c.blaster : "(no BLASTER)";
        ScopedEnv blaster("BLASTER", c.blaster);
        CFakeFmChip bus;
        bus.Place(c.chipAt, c.kind, c.statusBits);
        ScopedIoPorts ports(bus);
        CommChannelInfo* info = OpenVarnel(1);
        InterfaceSoundState s = Sound(info);
        EXPECT_EQ(s.type, OSTLINK_SOUND_FM_CHIP) << what;
        EXPECT_EQ(s.chipPort, c.port) << what;
        EXPECT_EQ(s.chipType, c.type) << what;
        // The second bank is switched on for the chip that has one, and off again
        // when the chip is released.
        if (c.kind == Kind::Opl3) {
            EXPECT_EQ(bus.Register(c.chipAt + 2, 5), 1) << what;
        }
        ASSERT_EQ(ResetComm(info), 0) << what;
        EXPECT_EQ(bus.Register(c.port, 0xB1), 0) << what;   // the chip was cleared
        if (c.kind == Kind::Opl3) {
            EXPECT_EQ(bus.Register(c.chipAt + 2, 5), 0) << what;
        }
    }
}

TEST_F(FmChip, EachConnectionPlaysItsOwnVoiceOnTheChipsOperators) {
    m_chip.Place(0x388, Kind::Opl2);
    CommChannelInfo* info[4];
    for (int i = 0; i < 4; ++i) {
        info[i] = OpenVarnel(i + 1);
        ASSERT_EQ(info[i]->channelId, i + 1);
        ASSERT_EQ(Sound(info[i]).type, OSTLINK_SOUND_FM_CHIP);
    }
    // Voices 3 and 4 have their operators after the chip's gap: cells 8/11 and 9/12.
    const struct { int voice; int modulator; int carrier; } voices[] = {
        {1, 0x01, 0x04}, {2, 0x02, 0x05}, {3, 0x08, 0x0B}, {4, 0x09, 0x0C}};
    for (const auto& v : voices) {
        EXPECT_EQ(m_chip.Register(0x388, 0x20 + v.carrier), 0x21) << v.voice;
        EXPECT_EQ(m_chip.Register(0x388, 0x40 + v.modulator), 0x3F) << v.voice;
        EXPECT_EQ(m_chip.Register(0x388, 0x60 + v.carrier), 0x80) << v.voice;
        EXPECT_EQ(m_chip.Register(0x388, 0x80 + v.modulator), 0x08) << v.voice;
        EXPECT_EQ(m_chip.Register(0x388, 0xC0 + v.voice), 0x31) << v.voice;
    }
    // Cells 6 and 7 belong to no operator.
    for (const auto& w : m_chip.Writes()) {
        int cell = w.reg & 0x1F;
        if (w.reg >= 0x20 && w.reg < 0xA0) {
            EXPECT_TRUE(cell != 6 && cell != 7) << std::hex << w.reg;
        }
    }

    // Pitch, level and key of voice 4 follow the sound state.
    const struct { const char* what; std::function<int()> call; int a4; int b4; int level; } steps[] = {
        {"on at 600 Hz", [&] { return TurnOnInterfaceSound(info[3]); }, 0x31, 0x34, 0},
        {"8000 Hz", [&] { return SetInterfaceSoundTone(info[3], 8000); }, 0x93, 0x36, 0},
        {"level 0", [&] { return SetInterfaceSoundLevel(info[3], 0); }, 0x93, 0x36, 36},
        {"level 50", [&] { return SetInterfaceSoundLevel(info[3], 50); }, 0x93, 0x36, 18},
        {"off", [&] { return TurnOffInterfaceSound(info[3]); }, 0x93, 0x16, 18},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(step.call(), 0) << step.what;
        EXPECT_EQ(m_chip.Register(0x388, 0xA4), step.a4) << step.what;
        EXPECT_EQ(m_chip.Register(0x388, 0xB4), step.b4) << step.what;
        EXPECT_EQ(m_chip.Register(0x388, 0x4C), step.level) << step.what;
    }
    // The other voices kept quiet.
    EXPECT_EQ(m_chip.Register(0x388, 0xB1) & 0x20, 0);
    EXPECT_EQ(m_chip.Register(0x388, 0x44), 0);   // voice 1's carrier at its starting level 100
}

TEST_F(FmChip, TheCarrierGetsQuieterAsTheLevelFalls) {
    m_chip.Place(0x220, Kind::Opl3);
    CommChannelInfo* info = OpenVarnel(1);
    ASSERT_EQ(TurnOnInterfaceSound(info), 0);
    int previous = -1;
    for (int level = 100; level >= 0; --level) {
        ASSERT_EQ(SetInterfaceSoundLevel(info, level), 0);
        int attenuation = m_chip.Register(0x220, 0x44);
        EXPECT_GE(attenuation, previous) << level;
        previous = attenuation;
        if (level == 100) {
            EXPECT_EQ(attenuation, 0);
        }
    }
    EXPECT_EQ(previous, 36);
}

TEST_F(FmChip, OneChipServesEveryConnectionUntilTheLastLeaves) {
    m_chip.Place(0x220, Kind::Opl3);
    auto detections = [&] {
        int n = 0;
        for (const auto& w : m_chip.Writes())
            n += w.port == 0x220 && w.reg == 4 && w.value == 0x01;
        return n;
    };
    CommChannelInfo* first = OpenVarnel(1);
    EXPECT_EQ(m_chip.Register(0x222, 5), 1);
    const int found = detections();
    EXPECT_GE(found, 1);
    CommChannelInfo* second = OpenVarnel(2);
    EXPECT_EQ(detections(), found);   // the second only prepares its voice
    EXPECT_EQ(Sound(second).chipPort, 0x220);
    ASSERT_EQ(TurnOnInterfaceSound(first), 0);
    ASSERT_EQ(TurnOnInterfaceSound(second), 0);
    EXPECT_EQ(m_chip.Register(0x220, 0xB1) & 0x20, 0x20);
    EXPECT_EQ(m_chip.Register(0x220, 0xB2) & 0x20, 0x20);

    // A record naming another chip joins the one in use.
    InterfaceSoundState other = Sound(second);
    other.chipPort = 0x388;
    other.chipType = 2;
    ASSERT_EQ(SetInterfaceSoundState(second, &other), 0);
    EXPECT_EQ(Sound(second).chipPort, 0x220);

    // The first leaves: only its voice goes quiet.
    ASSERT_EQ(ResetComm(first), 0);
    EXPECT_EQ(m_chip.Register(0x220, 0xB1) & 0x20, 0);
    EXPECT_EQ(m_chip.Register(0x220, 0xB2) & 0x20, 0x20);
    EXPECT_EQ(Sound(second).chipType, 3);

    // The last leaves: the chip is cleared, both banks, and its second bank off.
    m_chip.ClearWrites();
    ASSERT_EQ(ResetComm(second), 0);
    for (unsigned bank : {0x220u, 0x222u})
        for (int reg = 1; reg <= 245; ++reg)
            ASSERT_EQ(m_chip.Register(bank, reg), 0) << std::hex << bank << " " << reg;
    EXPECT_EQ(m_chip.Writes().back(), (CFakeFmChip::Write{0x222, 5, 0}));
}

TEST_F(FmChip, WithoutPortAccessNothingIsTouchedAndTheConnectionHasNoSound) {
    m_chip.Place(0x220, Kind::Opl3);
    m_chip.Refuse(true);
    std::int64_t slept = m_manual.SleptMs();
    CommChannelInfo* info = OpenVarnel(1);
    EXPECT_EQ(Sound(info).type, OSTLINK_SOUND_NONE);
    EXPECT_EQ(Sound(info).chipPort, -1);
    EXPECT_EQ(m_chip.Accesses(), 0);
    EXPECT_EQ(m_manual.SleptMs() - slept, 50);   // no detection waits

    InterfaceSoundState ask{32, OSTLINK_SOUND_FM_CHIP, 1, 1, 1000, 100, 0x220, 3};
    EXPECT_EQ(SetInterfaceSoundState(info, &ask), 0);
    EXPECT_EQ(Sound(info).type, OSTLINK_SOUND_NONE);
    EXPECT_EQ(m_chip.Violations(), 0);
}

TEST_F(FmChip, NoChipOnTheUsualPortsAfterTenMillisecondsEach) {
    std::int64_t slept = m_manual.SleptMs();
    CommChannelInfo* info = OpenVarnel(1);
    EXPECT_EQ(Sound(info).type, OSTLINK_SOUND_NONE);
    // Eleven ports, each failing its first timer pass.
    EXPECT_EQ(m_manual.SleptMs() - slept, 50 + 11 * 10);
}

}  // namespace
