// Direct access to the machine's I/O ports, for the one device of the system that
// is driven that way: the FM synthesis chip of a sound card. A process may use the
// ports only when the kernel grants it (ioperm, which needs the raw-I/O capability
// and a kernel that offers it); elsewhere every port stays closed to it and the
// device is reported absent by its user.
//
// Contract:
//  - Acquire(first, count) asks for ports first .. first + count - 1 and answers
//    whether the process may now read and write all of them; it is asked before any
//    In or Out on those ports, and a refusal means no port is touched. A range
//    outside 0-0xFFFF is refused.
//  - In reads one byte, Out writes one; both only on acquired ports.
//  - GetIoPorts() is the process-wide backend: the system's until SetIoPorts installs
//    another (tests install a fake device). SetIoPorts returns the backend it
//    replaces; null puts the system's back. The installed object is not owned and
//    must outlive its installation.
#pragma once

#include <cstdint>

class IIoPorts {
public:
    virtual ~IIoPorts() = default;

    virtual bool Acquire(unsigned first, unsigned count) = 0;
    virtual std::uint8_t In(unsigned port) = 0;
    virtual void Out(unsigned port, std::uint8_t value) = 0;
};

IIoPorts& GetIoPorts();
IIoPorts* SetIoPorts(IIoPorts* ports);

// Installs a backend for the lifetime of the object, then puts the previous one back.
class ScopedIoPorts {
public:
    explicit ScopedIoPorts(IIoPorts& ports) : m_previous(SetIoPorts(&ports)) {}
    ~ScopedIoPorts() { SetIoPorts(m_previous); }
    ScopedIoPorts(const ScopedIoPorts&) = delete;
    ScopedIoPorts& operator=(const ScopedIoPorts&) = delete;

private:
    IIoPorts* m_previous;
};
