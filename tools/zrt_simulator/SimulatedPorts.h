// Serial port numbers that stand for simulated encoders, and nothing else. While a
// CSimulatedComPorts lives, the serial layer's opener (SetCommPortOpener) opens only
// the port numbers mapped here, each to a pseudo-terminal; every other number is
// "not found". A program or test that scans serial ports with it can never open a
// serial device of the machine, whoever runs it (CI runs as root).
//
// The mapping is also made for the serial layer's resolver (MapCommPort), for as
// long as the process lives; both are undone when the object goes. Thread-safe: the opener is
// called from detection threads.
#pragma once

#include "platform/serial/CommApi.h"

#include <map>
#include <mutex>
#include <string>

namespace zrtsim {

class CSimulatedComPorts {
public:
    CSimulatedComPorts();
    ~CSimulatedComPorts();
    CSimulatedComPorts(const CSimulatedComPorts&) = delete;
    CSimulatedComPorts& operator=(const CSimulatedComPorts&) = delete;

    // Makes "COM<number>" the pseudo-terminal's slave; false when the ini file
    // cannot be written.
    bool Map(int number, const std::string& slavePath);
    // Takes the number back: it is "not found" again, as a port whose encoder was
    // unplugged, and still never reaches a device of the machine.
    void Unmap(int number);
    // How often a port number not mapped here was asked for.
    int RefusedCount() const;

private:
    DWORD Open(int number, std::shared_ptr<ISerialPort>* port);

    mutable std::mutex m_mutex;
    std::map<int, std::string> m_ports;
    int m_refused = 0;
    CommPortOpener m_previous;
};

}  // namespace zrtsim
