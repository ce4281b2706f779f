/*
 * Simulates FM chips behind I/O ports for tests. Place maps address ports to chips, bank 0 at the
 * given port and bank 1 at port+2; an Out to an address port latches a register number, and an Out
 * to the next port writes that register and logs it. Registers 2-4 of bank 0 drive two timers,
 * whose overflow is worked out lazily from the monotonic clock when In reads status. While
 * m_refuse is set every access is also counted as a violation.
 */
#include "serial_encoder/tests/FakeFmChip.h"

#include "platform/base/Clock.h"

// A negative statusBits takes the kind's own default. DualOpl2 makes two separate single-bank
// chips, the second at port+2.
void CFakeFmChip::Place(unsigned port, Kind kind, int statusBits) {
    auto add = [&](unsigned at, int banks, std::uint8_t bits) {
        Chip chip;
        chip.statusBits = statusBits >= 0 ? static_cast<std::uint8_t>(statusBits) : bits;
        m_chips.push_back(chip);
        for (int bank = 0; bank < banks; ++bank)
            m_addressPorts[at + 2 * static_cast<unsigned>(bank)] = {m_chips.size() - 1, bank};
    };
    switch (kind) {
    case Kind::Opl2: add(port, 1, 0x06); break;
    case Kind::Opl3: add(port, 2, 0x00); break;
    case Kind::DualOpl2:
        add(port, 1, 0x06);
        add(port + 2, 1, 0x06);
        break;
    }
}

bool CFakeFmChip::Acquire(unsigned first, unsigned count) {
    // Refused when m_refuse is set, the range is empty, or it runs past port 0xFFFF; e.g. first
    // 0xFFFF with count 1 is accepted.
    return !m_refuse && count > 0 && first + count <= 0x10000;
}

std::uint8_t CFakeFmChip::Status(Chip& chip) {
    // A timer counts from its loaded count up to 256 in 80 µs or 320 µs steps; count 0xFF on timer
    // 0 flags after 80000 ns. A flag stays set until bit 7 of register 4 clears it.
    static const std::int64_t kStepNs[2] = {80000, 320000};
    const std::int64_t now = GetClock().MonotonicNs();
    for (int t = 0; t < 2; ++t)
        if (chip.running[t] && !chip.masked[t] && now - chip.startNs[t] >= (256 - chip.count[t]) * kStepNs[t])
            chip.flag[t] = true;
    std::uint8_t status = chip.statusBits;
    if (chip.flag[0])
        status |= 0x40;
    if (chip.flag[1])
        status |= 0x20;
    if (chip.flag[0] || chip.flag[1])
        status |= 0x80;
    return status;
}

// Bit 7 only clears the flags and leaves masks and run state alone. The start time is taken only
// when a stopped timer starts, so rewriting the run bit does not restart it.
void CFakeFmChip::Control(Chip& chip, int value) {
    if (value & 0x80) {
        chip.flag[0] = chip.flag[1] = false;
        return;
    }
    chip.masked[0] = (value & 0x40) != 0;
    chip.masked[1] = (value & 0x20) != 0;
    for (int t = 0; t < 2; ++t) {
        bool run = (value & (1 << t)) != 0;
        if (run && !chip.running[t])
            chip.startNs[t] = GetClock().MonotonicNs();
        chip.running[t] = run;
    }
}

std::uint8_t CFakeFmChip::In(unsigned port) {
    ++m_accesses;
    if (m_refuse)
        ++m_violations;
    auto it = m_addressPorts.find(port);
    // Unmapped ports and bank 1 addresses read 0xFF.
    if (it == m_addressPorts.end() || it->second.bank != 0)
        return 0xFF;
    return Status(m_chips[it->second.chip]);
}

void CFakeFmChip::Out(unsigned port, std::uint8_t value) {
    ++m_accesses;
    if (m_refuse)
        ++m_violations;
    auto address = m_addressPorts.find(port);
    if (address != m_addressPorts.end()) {
        m_chips[address->second.chip].banks[address->second.bank].latch = value;
        return;
    }
    auto data = m_addressPorts.find(port - 1);
    // The data port is its address port plus one; port 0 is excluded so port-1 cannot wrap. Bank 1
    // writes are stored and logged but never touch the timers.
    if (port == 0 || data == m_addressPorts.end())
        return;
    Chip& chip = m_chips[data->second.chip];
    Bank& bank = chip.banks[data->second.bank];
    bank.regs[static_cast<std::size_t>(bank.latch)] = value;
    m_writes.push_back({port - 1, bank.latch, value});
    if (data->second.bank == 0) {
        if (bank.latch == 2 || bank.latch == 3)
            chip.count[bank.latch - 2] = value;
        else if (bank.latch == 4)
            Control(chip, value);
    }
}

int CFakeFmChip::Register(unsigned bankPort, int reg) const {
    auto it = m_addressPorts.find(bankPort);
    // Gives -1 for an unmapped bank port or a register outside 0-255.
    if (it == m_addressPorts.end() || reg < 0 || reg > 255)
        return -1;
    return m_chips[it->second.chip].banks[it->second.bank].regs[static_cast<std::size_t>(reg)];
}
