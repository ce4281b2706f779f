// Sound-card FM chips on a fake I/O bus, for tests of the library's chip code.
//
// A chip answers at its address port: writing there selects a register, writing
// the next port writes it, reading the address port gives the status. A
// two-operator chip (Opl2) has one register bank and status bits 1-2 set; a chip
// with a second bank (Opl3) has that bank at port + 2 and status bits 1-2 clear;
// DualOpl2 is two two-operator chips, the second at port + 2. Register 4 of the
// first bank drives the two timers as on the real chip (bit 7 resets the flags;
// otherwise bits 6 and 5 mask timers 1 and 2 and bits 0 and 1 run them), timer 1
// counting up from register 2 in 80 us steps and timer 2 from register 3 in
// 320 us steps, on the system clock seam; an expired, unmasked timer raises its
// flag (bit 6 or 5) and the interrupt flag (bit 7) in the status. Ports without a
// chip read 0xFF and swallow writes.
//
// Refuse(true) stands for a process that may not use the ports: Acquire answers
// false, and any access made anyway is counted in Violations().
#pragma once

#include "platform/serial/IoPorts.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class CFakeFmChip final : public IIoPorts {
public:
    enum class Kind { Opl2, Opl3, DualOpl2 };

    // statusBits replaces the chip's own low status bits (0x06 or 0x00) when >= 0.
    void Place(unsigned port, Kind kind, int statusBits = -1);
    void Refuse(bool refuse) { m_refuse = refuse; }

    bool Acquire(unsigned first, unsigned count) override;
    std::uint8_t In(unsigned port) override;
    void Out(unsigned port, std::uint8_t value) override;

    struct Write {
        unsigned port;   // the bank's address port
        int reg;
        int value;
        bool operator==(const Write&) const = default;
    };
    // Register writes to chips, in order.
    const std::vector<Write>& Writes() const { return m_writes; }
    void ClearWrites() { m_writes.clear(); }
    // The register as last written, -1 when never.
    int Register(unsigned bankPort, int reg) const;
    int Violations() const { return m_violations; }
    int Accesses() const { return m_accesses; }

private:
    struct Bank {
        int latch = 0;
        std::array<int, 256> regs;
        Bank() { regs.fill(-1); }
    };
    struct Chip {
        std::uint8_t statusBits = 0;
        Bank banks[2];
        bool running[2] = {false, false};
        bool masked[2] = {false, false};
        bool flag[2] = {false, false};
        std::int64_t startNs[2] = {0, 0};
        int count[2] = {0, 0};
    };
    struct Bus {
        std::size_t chip;
        int bank;
    };
    std::uint8_t Status(Chip& chip);
    void Control(Chip& chip, int value);

    std::vector<Chip> m_chips;
    std::map<unsigned, Bus> m_addressPorts;
    std::vector<Write> m_writes;
    bool m_refuse = false;
    int m_violations = 0;
    int m_accesses = 0;
};
