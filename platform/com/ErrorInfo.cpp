/*
 * Implements per-thread error objects. CErrorObject keeps the fields set through ICreateErrorInfo
 * and gives out new BSTR copies through IErrorInfo. SetErrorInfo stores an object in the calling
 * thread's slot. GetErrorInfo detaches it, so each error is read once and the slot is left empty.
 * ReportComError builds an object from a class's ProgID, a description and an interface
 * identifier, installs it, and returns the code it was given, so a failing method can return its
 * result directly.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/Activation.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <new>
#include <string>

namespace {

class CErrorObject final : public ComObject<CErrorObject, ComInterface<IErrorInfo, IID_IErrorInfo>,
                                            ComInterface<ICreateErrorInfo, IID_ICreateErrorInfo>> {
public:
    HRESULT GetGUID(GUID* pGUID) override {
        if (pGUID == nullptr)
            return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return Get(m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return Get(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return Get(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override {
        if (p == nullptr)
            return E_INVALIDARG;
        *p = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(const GUID& rguid) override {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR s) override { return Set(m_source, s); }
    HRESULT SetDescription(LPCOLESTR s) override { return Set(m_description, s); }
    HRESULT SetHelpFile(LPCOLESTR s) override { return Set(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD context) override {
        m_helpContext = context;
        return S_OK;
    }

private:
    // A private destructor means the object cannot live on the stack or be deleted from outside;
    // its lifetime is left to its reference count.
    ~CErrorObject() = default;

    // Each call allocates a new string that the caller owns.
    static HRESULT Get(const std::u16string& text, BSTR* out) {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    static HRESULT Set(std::u16string& text, LPCOLESTR value) {
        // A null value is stored as an empty string.
        text = value != nullptr ? value : u"";
        return S_OK;
    }

    GUID m_guid{};
    std::u16string m_source;
    std::u16string m_description;
    std::u16string m_helpFile;
    DWORD m_helpContext = 0;
};

CComPtr<IErrorInfo>& Current() {
    // Each thread has its own slot, so an error set on one thread is never read on another.
    thread_local CComPtr<IErrorInfo> current;
    return current;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) CErrorObject;
    *pperrinfo = object;
    return object == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
    // Assignment adds a reference to the new object before releasing the old one; a null pointer
    // clears the slot.
    Current() = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr)
        return E_INVALIDARG;
    *pperrinfo = Current().Detach();
    // S_FALSE with a null pointer means the thread had no error object.
    return *pperrinfo != nullptr ? S_OK : S_FALSE;
}

HRESULT ReportComError(const CLSID& clsid, const IID& iid, HRESULT hr, std::string_view description) {
    // The slot is cleared first, so if creation fails no earlier error is left to be read with
    // this code.
    SetErrorInfo(0, nullptr);
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    std::string progId;
    // The source is set only when the class has a ProgID; otherwise it stays empty.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, progId)))
        create->SetSource(Utf16FromUtf8(progId).c_str());
    create->SetDescription(Utf16FromUtf8(description).c_str());
    create->SetGUID(iid);
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.QueryInterface(IID_IErrorInfo, &info.p)))
        SetErrorInfo(0, info);
    return hr;
}
