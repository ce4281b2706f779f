/*
 * Implements the test server's one creatable class and the library's four exported entry points. A
 * static member table pairs each dispatch identifier and invoke kind with its parameter
 * descriptions and a thunk to an ITestObject method; IDispatchImpl uses that table to route Invoke
 * calls, while CTestObject supplies the methods themselves, error-info support and one connection
 * point for events. The single module object g_module is shared state: every CTestObject holds a
 * CComModuleLock built on it for its whole life, and DllCanUnloadNow and GetClassObject both go
 * through it. Registration and unregistration run the same registry script, with the %CLSID% and
 * %MODULE% tokens filled in at each call.
 */
#include "platform/com/tests/TestServer.h"

#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Server.h"

#include <iterator>
#include <string>

namespace {

// Shared by the class table lookup, DllCanUnloadNow, GetModulePath and the m_lock member of every
// object, so all of them see one count of what keeps the library in use.
CComModule g_module;

class CTestObject;

// Parameters are listed in declaration order, matching the ITestObject signature; the RetVal entry
// is the trailing pointer, so a client passes two arguments and gets the sum back as Invoke's
// result (40 and 2 give 42 in the dispatch test).
constexpr DispParam kAddParams[] = {{VT_I4, ParamDir::In, "a"}, {VT_I4, ParamDir::In, "b"},
                                    {VT_I4, ParamDir::RetVal, "sum"}};
// Two Out entries: a client passes both as by-reference VT_I4 variants, which Divide fills through
// their pointers (17 by 3 leaves 5 and 2).
constexpr DispParam kDivideParams[] = {{VT_I4, ParamDir::In, "dividend"},
                                       {VT_I4, ParamDir::In, "divisor"},
                                       {VT_I4, ParamDir::Out, "quotient"},
                                       {VT_I4, ParamDir::Out, "remainder"}};
constexpr DispParam kGetNameParams[] = {{VT_BSTR, ParamDir::RetVal, "name"}};
constexpr DispParam kPutNameParams[] = {{VT_BSTR, ParamDir::In, "name"}};
// Get and put share the leading index; for the put, the trailing value is what a client supplies
// as the DISPID_PROPERTYPUT named argument.
constexpr DispParam kGetScaleParams[] = {{VT_I4, ParamDir::In, "index"}, {VT_R4, ParamDir::RetVal, "value"}};
constexpr DispParam kPutScaleParams[] = {{VT_I4, ParamDir::In, "index"}, {VT_R4, ParamDir::In, "value"}};
constexpr DispParam kFailParams[] = {{VT_I4, ParamDir::In, "code"}, {VT_BSTR, ParamDir::In, "description"}};
// The VT_VARIANT retval lets Samples fill the result variant itself, here with an array of floats.
constexpr DispParam kSamplesParams[] = {{VT_I4, ParamDir::In, "count"}, {VT_VARIANT, ParamDir::RetVal, "samples"}};
// No RetVal entry, so an Invoke of Ping leaves the result variant empty.
constexpr DispParam kPingParams[] = {{VT_I4, ParamDir::In, "first"}, {VT_I4, ParamDir::In, "second"}};

// std::size(params) counts the elements of the array passed in, so params must be a real array
// rather than a pointer; the thunk is instantiated from the member function pointer.
#define TEST_MEMBER(id, kind, name, params, fn) \
    DispMember { id, kind, name, params, static_cast<UINT>(std::size(params)), &DispThunkOf<&ITestObject::fn> }

// Name and Scale each appear twice with one identifier, told apart only by invoke kind; a lookup
// therefore needs both, and a property get of Add finds no row and gives DISP_E_MEMBERNOTFOUND.
const DispMember kMembers[] = {
    TEST_MEMBER(DISPID_Add, INVOKE_FUNC, "Add", kAddParams, Add),
    TEST_MEMBER(DISPID_Divide, INVOKE_FUNC, "Divide", kDivideParams, Divide),
    TEST_MEMBER(DISPID_Name, INVOKE_PROPERTYGET, "Name", kGetNameParams, get_Name),
    TEST_MEMBER(DISPID_Name, INVOKE_PROPERTYPUT, "Name", kPutNameParams, put_Name),
    TEST_MEMBER(DISPID_Scale, INVOKE_PROPERTYGET, "Scale", kGetScaleParams, get_Scale),
    TEST_MEMBER(DISPID_Scale, INVOKE_PROPERTYPUT, "Scale", kPutScaleParams, put_Scale),
    TEST_MEMBER(DISPID_Fail, INVOKE_FUNC, "Fail", kFailParams, Fail),
    TEST_MEMBER(DISPID_Samples, INVOKE_FUNC, "Samples", kSamplesParams, Samples),
    TEST_MEMBER(DISPID_Ping, INVOKE_FUNC, "Ping", kPingParams, Ping),
};

// The member count is taken from the array, so adding a row to kMembers needs no other change.
const DispInterface kTestObjectTable = {"ITestObject", nullptr, kMembers, static_cast<UINT>(std::size(kMembers))};

// The first entry answers both IID_IDispatch and IID_ITestObject with the same IDispatchImpl
// object.
class CTestObject final
    : public ComObject<CTestObject,
                       ComInterface<IDispatchImpl<ITestObject, kTestObjectTable>, IID_IDispatch, IID_ITestObject>,
                       ComInterface<ISupportErrorInfo, IID_ISupportErrorInfo>,
                       ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>> {
public:

    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override {
        // Only ITestObject reports error information; asked about IDispatch the object answers
        // S_FALSE, as the error test checks.
        return riid == IID_ITestObject ? S_OK : S_FALSE;
    }

    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override {
        if (ppCP == nullptr)
            return E_POINTER;
        // Only the event interface has a connection point; any other identifier clears the out
        // pointer and gives CONNECT_E_NOCONNECTION, which AtlAdvise passes back unchanged.
        if (riid != DIID__ITestObjectEvents) {
            *ppCP = nullptr;
            return CONNECT_E_NOCONNECTION;
        }
        *ppCP = &m_events;
        // The point handed out is the embedded m_events member, so the reference is taken on this
        // object: the CTestObject, and with it m_events, stays alive until the caller releases the
        // point.
        AddRef();
        return S_OK;
    }

    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        if (sum == nullptr)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    HRESULT Divide(LONG dividend, LONG divisor, LONG* quotient, LONG* remainder) override {
        if (quotient == nullptr || remainder == nullptr)
            return E_POINTER;
        // Checked before dividing, since integer division by zero is undefined; ReportComError
        // records error information with the class and interface identifiers and returns the code
        // it was given, so the client sees DISP_E_DIVBYZERO with the ProgID as source.
        if (divisor == 0)
            return ReportComError(CLSID_TovTestObject, IID_ITestObject, DISP_E_DIVBYZERO, "Division by zero.");
        *quotient = dividend / divisor;
        *remainder = dividend % divisor;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override {
        if (name == nullptr)
            return E_POINTER;
        *name = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override {
        // A null BSTR counts as the empty string: SysStringLen(nullptr) is 0 and the u"" fallback
        // keeps assign from reading through a null pointer. The length comes from the BSTR itself
        // rather than a scan for zero.
        m_name.assign(name != nullptr ? name : u"", SysStringLen(name));
        return S_OK;
    }
    HRESULT get_Scale(LONG index, float* value) override {
        if (value == nullptr)
            return E_POINTER;
        // The range 0 to 3 matches the four entries of m_scales; index 9 gives DISP_E_BADINDEX,
        // which reaches an Invoke caller as is, without exception information.
        if (index < 0 || index >= 4)
            return DISP_E_BADINDEX;
        *value = m_scales[index];
        return S_OK;
    }
    HRESULT put_Scale(LONG index, float value) override {
        if (index < 0 || index >= 4)
            return DISP_E_BADINDEX;
        m_scales[index] = value;
        return S_OK;
    }
    HRESULT Fail(LONG code, BSTR description) override {
        // The code is returned unchanged as the result; through Invoke it arrives as
        // DISP_E_EXCEPTION with this code in the exception's scode and the description converted
        // back from UTF-8.
        return ReportComError(CLSID_TovTestObject, IID_ITestObject, code, Utf8FromBstr(description));
    }
    HRESULT Samples(LONG count, VARIANT* samples) override {
        if (samples == nullptr)
            return E_POINTER;
        // A negative count becomes an empty vector instead of wrapping to a huge unsigned size;
        // the lower bound is 0, so count 3 gives upper bound 2 and elements 0, 0.5 and 1.0.
        SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, count < 0 ? 0 : static_cast<ULONG>(count));
        if (array == nullptr)
            return E_OUTOFMEMORY;
        float* data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        // For a count of 0 or less the loop does not run, so the data pointer is never used.
        for (LONG i = 0; i < count; ++i)
            data[i] = 0.5f * static_cast<float>(i);
        SafeArrayUnaccessData(array);
        // VariantInit rather than VariantClear: the incoming variant is treated as empty storage
        // and nothing it held is freed. From here the variant owns the array.
        VariantInit(samples);
        // VT_ARRAY with VT_R4 tells VariantClear on the caller's side to destroy the array.
        samples->vt = VT_ARRAY | VT_R4;
        samples->parray = array;
        return S_OK;
    }
    HRESULT Ping(LONG first, LONG second) override {
        // Arguments are listed in parameter order; the event test shows each sink receiving them
        // last first, with rgvarg[0] holding second. Ping returns S_OK whatever the sinks answer.
        const CComVariant args[] = {CComVariant(static_cast<int>(first)), CComVariant(static_cast<int>(second))};
        m_events.Fire(DISPID_Pinged, args, 2);
        return S_OK;
    }

private:
    // Private, so the object is destroyed only through ComObject's release path, never by delete
    // or scope exit in other code.
    ~CTestObject() override = default;

    // Declared first, so by the language's rules it is constructed before and destroyed after
    // every other member, keeping the module in use across the whole life of m_events.
    CComModuleLock m_lock{g_module};
    // Built with this object and the event interface identifier it serves.
    CConnectionPoint m_events{*this, DIID__ITestObjectEvents};
    std::u16string m_name = u"unnamed";
    // Every scale starts at 1 until a put changes it.
    float m_scales[4] = {1, 1, 1, 1};
};

const ComClassEntry kClasses[] = {{&CLSID_TovTestObject, &CTestObject::Create}};

// Keys owned by the script are removed on unregistration, while the kept Settings sub-key survives
// it, as the registration test checks.
const char* const kOwnedKeys[] = {"TovTest.Object.1", "TovTest.Object", "CLSID\\%CLSID%"};
const char* const kKeptSubKeys[] = {"Settings"};
// Each entry is a key path, a value name (nullptr for the key's default value) and the data;
// %CLSID% and %MODULE% are replaced by the strings from Tokens().
const RegistryScriptEntry kEntries[] = {
    {"TovTest.Object.1", nullptr, "TovTest Object"},
    {"TovTest.Object.1\\CLSID", nullptr, "%CLSID%"},
    {"TovTest.Object", nullptr, "TovTest Object"},
    {"TovTest.Object\\CLSID", nullptr, "%CLSID%"},
    {"TovTest.Object\\CurVer", nullptr, "TovTest.Object.1"},
    {"CLSID\\%CLSID%", nullptr, "TovTest Object"},
    {"CLSID\\%CLSID%\\ProgID", nullptr, "TovTest.Object.1"},
    {"CLSID\\%CLSID%\\VersionIndependentProgID", nullptr, "TovTest.Object"},
    {"CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment"},
};
const RegistryScript kScript = {kOwnedKeys, kKeptSubKeys, kEntries};

// Built at each call, so %MODULE% is the path GetModulePath reports for the library as it is
// loaded now.
RegistryTokens Tokens() {
    return {{"%CLSID%", GuidToString(CLSID_TovTestObject)},
            {"%MODULE%", GetModulePath(&g_module)}};
}

}  // namespace

STDAPI DllCanUnloadNow() {
    // CoFreeUnusedLibraries asks this; the library-loading test shows it unloaded only once no
    // object and no LockServer remain.
    return g_module.DllCanUnloadNow();
}

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    // Searches kClasses for the requested class identifier and asks the class factory for the
    // requested interface.
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    // Registration and unregistration use the same script and tokens, so unregistering removes
    // what registering wrote, except the kept sub-key.
    return RegisterScript(kScript, Tokens());
}

STDAPI DllUnregisterServer() {
    return UnregisterScript(kScript, Tokens());
}
