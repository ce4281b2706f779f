// A stand-in for the encoder maker's value-conversion component, registered by
// the protocol tests: a value becomes raw x 2 + channel / 4, the state is the last
// parameter set plus 10.
#include "encoder_server/protocol/ZRTValueConverter.h"
#include "platform/com/ComObject.h"
#include "platform/com/Server.h"


namespace {

CComModule g_module;

class CFakeConverter final : public ComObject<CFakeConverter, ComInterface<IZRTValueConverter, IID_IZRTValueConverter>> {
public:
    HRESULT Convert(LONG channel, LONG raw, float* value) override {
        *value = static_cast<float>(raw) * 2.0f + static_cast<float>(channel) / 4.0f;
        return S_OK;
    }
    HRESULT SetParameter(LONG value) override {
        m_parameter = value;
        return S_OK;
    }
    HRESULT GetState(LONG* state) override {
        *state = m_parameter + 10;
        return S_OK;
    }

private:
    ~CFakeConverter() override = default;
    CComModuleLock m_lock{g_module};
    LONG m_parameter = 0;
};

const ComClassEntry kClasses[] = {{&CLSID_ZRTValueConverter, &CFakeConverter::Create}};

}  // namespace

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}
