// The encoder server as a road run meets it: the real live object, on a machine
// whose only encoder connection is the run's serial port. While a RoadServer
// lives, the scan the program asks for tries every kind of connection and none of
// them can reach a device of the machine: the mapped port is the only serial port
// (zrtsim::CSimulatedComPorts), D2XX lists no USB module, and HID and Bluetooth
// connections have no device component to open.
#pragma once

#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/tests/ZRUSBSimulator.h"

#include <memory>
#include <string>

class CZRTLive;

namespace zrtsim {
class CSimulatedComPorts;
}

namespace road {

class RoadServer {
public:
    explicit RoadServer(int comPort);
    ~RoadServer();
    RoadServer(const RoadServer&) = delete;
    RoadServer& operator=(const RoadServer&) = delete;

    // Makes the port the pseudo-terminal's slave; false when that fails.
    bool MapPort(const std::string& slavePath);
    // The port is gone, as an unplugged encoder's.
    void UnmapPort();

    // The live object as the program's device asks for it, made on the first
    // call; with `stepByHand` its worker is stopped, so the caller steps it
    // (CZRTLive::OnRun).
    HRESULT CreateLiveObject(IZRTLive2** live, bool stepByHand);
    // The object made, or null.
    CZRTLive* Live() const { return m_live; }

private:
    const int m_comPort;
    CZRUSBSimulator m_noUsbModules;
    ScopedD2xx m_scopedD2xx{m_noUsbModules};
    ZRTCombinedDeviceFactory m_previousFactory = SetZRTCombinedDeviceFactory({});
    std::unique_ptr<zrtsim::CSimulatedComPorts> m_ports;
    CZRTLive* m_live = nullptr;   // a reference of our own
};

}  // namespace road
