#include "serial_encoder/FmChip.h"

#include "platform/serial/IoPorts.h"
#include "serial_encoder/Ostlink.h"

#include <cctype>
#include <cstdlib>

namespace ostlink {

namespace {

// Where sound cards put the chip, in the order they are tried, and the type a
// chip found there is taken to be when nothing else tells.
const struct { int port; int type; } kUsualPorts[] = {
    {0x220, 3}, {0x240, 3}, {0x260, 3}, {0x280, 3}, {0x388, 2}, {0x228, 2},
    {0x218, 2}, {0x238, 2}, {0x248, 2}, {0x258, 2}, {0x268, 2},
};

// The chip's operator cells of voices 0-8. The modulator of a voice is at the
// offset, its carrier three cells further; voices 3-5 and 6-8 sit after gaps, so
// the voice number itself is not the offset beyond voice 2.
constexpr int kOperatorOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

constexpr int kVoices = 9;

bool ValidVoice(int voice) { return voice >= 0 && voice < kVoices; }

bool MayUse(int port, unsigned count) {
    return port >= 0 && GetIoPorts().Acquire(static_cast<unsigned>(port), count);
}

int CarrierAttenuation(int level) {
    if (level < 0)
        level = 0;
    if (level > 100)
        level = 100;
    return (100 - level) * 36 / 100;
}

}  // namespace

CFmChip& TheFmChip() {
    static CFmChip chip;
    return chip;
}

int ChipFrequencyWord(int toneHz) { return ((toneHz - 600) * 610 / 7400 + 49) | 0x1400; }

void CFmChip::WriteChipRegister(int port, int reg, int value) {
    if (!MayUse(port, 2))
        return;
    IIoPorts& io = GetIoPorts();
    const unsigned p = static_cast<unsigned>(port);
    // The chip needs time after the register number and after the value; reading
    // its status port is how the published drivers let that time pass.
    io.Out(p, static_cast<std::uint8_t>(reg));
    for (int i = 0; i < 6; ++i)
        io.In(p);
    io.Out(p + 1, static_cast<std::uint8_t>(value));
    for (int i = 0; i < 35; ++i)
        io.In(p);
}

int CFmChip::ReadChipStatusKind(int port) {
    if (!MayUse(port, 1))
        return 0;
    IIoPorts& io = GetIoPorts();
    const unsigned p = static_cast<unsigned>(port);
    std::uint8_t first = io.In(p);
    Delay(10);
    std::uint8_t second = io.In(p);
    Delay(10);
    std::uint8_t third = io.In(p);
    if (first != second || second != third)
        return 0;
    // The low status bits tell the chip with a second bank (0) from the
    // two-operator chip (6).
    if (first == 0x00)
        return 3;
    if (first == 0x06)
        return 2;
    return 0;
}

int CFmChip::DetectChipAt(int port) {
    if (!MayUse(port, 2))
        return 0;
    IIoPorts& io = GetIoPorts();
    const unsigned p = static_cast<unsigned>(port);
    // The timer test: with flags reset the status shows none, and a timer started
    // with the shortest period has expired 10 ms later, raising its own flag and
    // the interrupt flag. Timer 1 first, then timer 2.
    const struct { int timerRegister; int start; int expired; } kPasses[] = {
        {2, 0x01, 0xC0},
        {3, 0x02, 0xA0},
    };
    for (const auto& pass : kPasses) {
        WriteChipRegister(port, 4, 0x60);
        WriteChipRegister(port, 4, 0x80);
        std::uint8_t before = io.In(p);
        WriteChipRegister(port, pass.timerRegister, 0xFF);
        WriteChipRegister(port, 4, pass.start);
        Delay(10);
        std::uint8_t after = io.In(p);
        WriteChipRegister(port, 4, 0x60);
        WriteChipRegister(port, 4, 0x80);
        if ((before & 0xE0) != 0 || (after & 0xE0) != pass.expired)
            return 0;
    }
    return 1;
}

void CFmChip::ParseBlasterVariable() {
    const char* text = std::getenv("BLASTER");
    if (!text)
        return;
    long base = -1;
    long cardType = 0;
    bool haveCardType = false;
    for (const char* p = text; *p;) {
        char letter = *p++;
        if (letter == 'A' || letter == 'a') {
            char* end = nullptr;
            long value = std::strtol(p, &end, 16);
            // A port must name one of the machine's I/O ports.
            if (end != p && value >= 0 && value <= 0xFFFF)
                base = value;
            p = end;
        } else if (letter == 'T' || letter == 't') {
            char* end = nullptr;
            long value = std::strtol(p, &end, 10);
            if (end != p) {
                cardType = value;
                haveCardType = true;
            }
            p = end;
        }
    }

    int port = static_cast<int>(base);
    int type = 0;
    if (haveCardType && cardType > 6)
        cardType = 6;
    if (haveCardType && (cardType == 1 || cardType == 3)) {
        type = 2;
        if (base >= 0)
            port = static_cast<int>(base) + 8;   // these cards keep the chip 8 ports up
    } else if (haveCardType && cardType == 2) {
        type = 6;
    } else if (haveCardType && cardType >= 4) {
        type = 3;
    }
    if (m_port == -1 && base >= 0)
        m_port = port;
    if (m_type == 0 && type != 0)
        m_type = type;
}

int CFmChip::FindChip() {
    if (m_port == -1 || !DetectChipAt(m_port)) {
        m_port = -1;
        for (const auto& usual : kUsualPorts) {
            if (DetectChipAt(usual.port)) {
                m_port = usual.port;
                break;
            }
        }
        if (m_port == -1)
            return 0;
    }
    if (m_type != 0)
        return 1;

    m_type = ReadChipStatusKind(m_port);
    if (m_type == 2 && DetectChipAt(m_port + 2) && ReadChipStatusKind(m_port + 2) == 2)
        m_type = 6;
    if (m_type == 0) {
        m_type = 3;
        for (const auto& usual : kUsualPorts) {
            if (usual.port == m_port) {
                m_type = usual.type;
                break;
            }
        }
    }
    return 1;
}

int CFmChip::SelectChip(int port, int type) {
    ResetChip();
    m_port = port < 0 ? -1 : port;
    m_type = type < 0 ? 0 : type;
    ParseBlasterVariable();
    if (!FindChip()) {
        m_port = -1;
        m_type = 0;
        return -1;
    }
    if (m_type == 3 || m_type == 4)
        WriteChipRegister(m_port + 2, 5, 1);
    for (int voice = 0; voice <= 3; ++voice)
        PrepareVoice(voice);
    return 0;
}

int CFmChip::ResetChip() {
    if (!IsSelected())
        return -1;
    for (int voice = 0; voice <= 3; ++voice)
        SilenceVoice(voice);
    const bool newMode = m_type == 3 || m_type == 4;
    if (newMode)
        WriteChipRegister(m_port + 2, 5, 1);
    const int banks = TwoBanks() ? 2 : 1;
    for (int bank = 0; bank < banks; ++bank) {
        for (int reg = 1; reg <= 245; ++reg) {
            if (bank == 1 && reg == 5)
                continue;
            WriteChipRegister(m_port + 2 * bank, reg, 0);
        }
    }
    if (newMode)
        WriteChipRegister(m_port + 2, 5, 0);
    m_port = -1;
    m_type = 0;
    return 0;
}

void CFmChip::PrepareVoice(int voice) {
    if (!IsSelected() || !ValidVoice(voice))
        return;
    SetVoice(voice, 0, 0, false);
    const int modulator = kOperatorOffset[voice];
    const int carrier = modulator + 3;
    // A plain additive voice: carrier with vibrato off and multiple 1, both
    // operators fully attenuated until SetVoice gives the carrier its level,
    // fastest attack, slow release.
    WriteChipRegister(m_port, 0x20 + carrier, 0x21);
    WriteChipRegister(m_port, 0x40 + modulator, 0x3F);
    WriteChipRegister(m_port, 0x40 + carrier, 0x3F);
    WriteChipRegister(m_port, 0x60 + modulator, 0x80);
    WriteChipRegister(m_port, 0x60 + carrier, 0x80);
    WriteChipRegister(m_port, 0x80 + modulator, 0x08);
    WriteChipRegister(m_port, 0x80 + carrier, 0x08);
    if (TwoChips()) {
        WriteChipRegister(m_port, 0xC0 + voice, 0x11);
        WriteChipRegister(m_port + 2, 0xC0 + voice, 0x21);
    } else {
        WriteChipRegister(m_port, 0xC0 + voice, 0x31);
    }
}

void CFmChip::SilenceVoice(int voice) { SetVoice(voice, 0, 0, false); }

void CFmChip::SetVoice(int voice, int level, int word, bool keyOn) {
    if (!IsSelected() || !ValidVoice(voice))
        return;
    const int carrier = kOperatorOffset[voice] + 3;
    WriteChipRegister(m_port, 0x40 + carrier, CarrierAttenuation(level));
    WriteChipRegister(m_port, 0xA0 + voice, word & 0xFF);
    int high = (word >> 8) & 0xFF;
    high = keyOn ? (high | 0x20) : (high & ~0x20);
    WriteChipRegister(m_port, 0xB0 + voice, high);
}

}  // namespace ostlink
