// The live object's test fixture: a live object made directly (no library), with
// encoders on fake HID devices that a test adopts and feeds by hand, and a sink
// of both event interfaces that keeps what it was called with.
#pragma once

#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "platform/com/ComPtr.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace livetest {

// A sink of _IZRTLiveEvents that keeps "dispid: arguments in parameter order".
class EventSink final : public IDispatch {
public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IZRTLiveEvents ||
            riid == DIID__IZRTLiveInternalEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        std::string call = std::to_string(dispid) + ":";
        for (UINT i = params->cArgs; i-- > 0;)
            call += " " + std::to_string(params->rgvarg[i].lVal);
        calls.push_back(call);
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    std::vector<std::string> calls;
};

// An encoder on a fake HID device with the tick rate, detected and adopted by the
// live object; its handle, or -2 when the detection did not finish.
inline LONG AdoptFakeEncoder(CZRTLive& live, ScopedFakeDevices& devices, float tickRate = 8.0f) {
    devices.baseRate = tickRate;
    auto encoder = std::make_unique<CZRTEncoder>();
    encoder->SetPollingInterval(10000);   // channels keep ten seconds: 80 samples
    if (!encoder->Open("HID:1"))
        return -2;
    if (!tovtest::PollUntil([&] {
            encoder->Process();
            return encoder->GetState() == 2;
        }))
        return -2;
    return live.AddEncoder(std::move(encoder));
}

class ServerLive : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&m_live.p)), S_OK);
        m_object = static_cast<CZRTLive*>(m_live.p);
    }
    void TearDown() override {
        m_live.Release();
        TovricTest::TearDown();
    }

    // An encoder on a fake HID device with the tick rate, detected and adopted.
    LONG Adopt(float tickRate = 8.0f) {
        const LONG handle = AdoptFakeEncoder(*m_object, m_devices, tickRate);
        if (handle >= 0)
            m_protocols.push_back(&m_devices.last->protocol);
        return handle;
    }
    // The worker stopped: the test steps the object with OnRun.
    void StopWorker() { ASSERT_TRUE(m_object->Stop(tovtest::kHangMs)); }
    LONG Channel(LONG encoder, LONG input) {
        LONG handle = -1;
        EXPECT_EQ(m_live->AddChannel(encoder, input, &handle), S_OK);
        EXPECT_EQ(m_live->put_UnitType(handle, ZRTAPI_UT_COUNT), S_OK);
        if (CZRTChannel* channel = m_object->GetChannel(handle))
            channel->m_bForced = true;   // the fake reports no sensor states
        return handle;
    }
    LONG Available(LONG channel) {
        LONG n = -1;
        EXPECT_EQ(m_live->get_SamplesAvailable(channel, &n), S_OK);
        return n;
    }

    ScopedFakeDevices m_devices;
    std::vector<FakeProtocol*> m_protocols;
    CComPtr<IZRTLive2> m_live;
    CZRTLive* m_object = nullptr;
};

}  // namespace livetest
