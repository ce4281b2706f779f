/*
 * Routes the serial layer's port opening through a table of mapped numbers guarded by one mutex.
 * The constructor installs Open as the opener, Map and Unmap keep the table and the resolver in
 * step, and the destructor puts back the previous opener before clearing each mapping.
 */
#include "tools/zrt_simulator/SimulatedPorts.h"

#include "platform/base/Result.h"
#include "platform/serial/PortName.h"

namespace zrtsim {

CSimulatedComPorts::CSimulatedComPorts() {
    m_previous = SetCommPortOpener([this](int number, std::shared_ptr<ISerialPort>* port) { return Open(number, port); });
}

CSimulatedComPorts::~CSimulatedComPorts() {
    SetCommPortOpener(std::move(m_previous));
    std::lock_guard lock(m_mutex);
    for (const auto& [number, path] : m_ports)
        MapCommPort(number, "");
}

bool CSimulatedComPorts::Map(int number, const std::string& slavePath) {
    // The resolver is written first; the number is recorded only if that succeeds.
    if (!MapCommPort(number, slavePath))
        return false;
    std::lock_guard lock(m_mutex);
    m_ports[number] = slavePath;
    return true;
}

void CSimulatedComPorts::Unmap(int number) {
    std::lock_guard lock(m_mutex);
    if (m_ports.erase(number) != 0)
        MapCommPort(number, "");
}

int CSimulatedComPorts::RefusedCount() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

DWORD CSimulatedComPorts::Open(int number, std::shared_ptr<ISerialPort>* port) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ports.find(number) == m_ports.end()) {
            ++m_refused;
            return static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
        }
    }
    // The lock has been released before the terminal is opened, so a slow open does not block Map,
    // Unmap or other openers.
    return OpenTerminalCommPort(number, port);
}

}  // namespace zrtsim
