// A stand-in for the encoder maker's value-conversion component, registered by
// the protocol tests: a value becomes raw x 2 + channel / 4, the state is the last
// parameter set plus 10.
#include "encoder_server/ZRTValueConverter.h"
#include "platform/com/Server.h"

#include <atomic>
#include <new>

namespace {

CComModule g_module;

class CFakeConverter final : public IZRTValueConverter {
public:
    static HRESULT Create(const IID& riid, void** ppv) {
        auto* object = new (std::nothrow) CFakeConverter;
        if (object == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IZRTValueConverter) {
            *ppv = static_cast<IZRTValueConverter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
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
    std::atomic<ULONG> m_refs{1};
    LONG m_parameter = 0;
};

const ComClassEntry kClasses[] = {{&CLSID_ZRTValueConverter, &CFakeConverter::Create}};

}  // namespace

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}
