/*
 * Wraps the live object and the simulated COM ports for one run. The live object is made on the
 * first request and keeps its own reference, released on destruction before the ports go and the
 * saved device factory is restored.
 */
#include "testing/road/RoadServer.h"

#include "encoder_server/live/ZRTLive.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/SimulatedPorts.h"

namespace road {

RoadServer::RoadServer(int comPort) : m_comPort(comPort), m_ports(std::make_unique<zrtsim::CSimulatedComPorts>()) {}

RoadServer::~RoadServer() {
    if (m_live)
        m_live->Release();
    m_live = nullptr;
    m_ports.reset();
    SetZRTCombinedDeviceFactory(std::move(m_previousFactory));
}

bool RoadServer::MapPort(const std::string& slavePath) { return m_ports->Map(m_comPort, slavePath); }

void RoadServer::UnmapPort() { m_ports->Unmap(m_comPort); }

HRESULT RoadServer::CreateLiveObject(IZRTLive2** live, bool stepByHand) {
    if (!m_live) {
        IZRTLive2* made = nullptr;
        const HRESULT hr = CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&made));
        if (FAILED(hr))
            return hr;
        m_live = dynamic_cast<CZRTLive*>(made);
        if (!m_live) {
            made->Release();
            return E_NOINTERFACE;
        }
        // The stop happens only when the object is made, so a later call's stepByHand has no
        // effect.
        if (stepByHand)
            m_live->Stop(tovtest::kHangMs);
    }
    // Each caller gets its own reference, so two calls return the same object twice.
    m_live->AddRef();
    *live = m_live;
    return S_OK;
}

}  // namespace road
