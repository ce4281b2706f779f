// The COM runtime from a client's side: a test server registered by tovregsvr (a
// process of its own) is created here through the registry store, by class
// identifier and by ProgID; its members are called directly and through Invoke;
// its error information and events reach the client; unregistration, a deleted
// library and libraries that are not servers fail with codes; tovregsvr fails
// without touching the store.
#include "platform/com/Activation.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/SafeArray.h"
#include "platform/com/tests/TestServer.h"
#include "platform/com/tests/ToolRunner.h"
#include "platform/profile/Registry.h"
#include "testing/TestEnvironment.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovtest::RunTool;

// Built from GuidToString, the same function the server uses for its %CLSID% token, so this
// matches the class key the script writes.
const std::string kClassKey = "CLSID\\" + GuidToString(CLSID_TovTestObject);

class ComRuntimeTest : public tovtest::ComTest {
protected:

    // The child inherits the test's environment, so it writes the same registry store this process
    // reads; options go before the library path.
    static tovtest::ToolResult Regsvr(const std::vector<std::string>& options, const std::string& library) {
        std::vector<std::string> args = {TOVREGSVR_PATH};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(library);
        return RunTool(args);
    }
    // The ASSERT here returns only from this helper, so a failed registration does not stop the
    // calling test, which then fails on its own checks.
    static void Register(const std::string& library = TEST_SERVER_PATH) {
        const auto result = Regsvr({"/s"}, library);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output, "");   // silent
    }

    static CComPtr<ITestObject> Create() {
        CComPtr<ITestObject> object;
        // EXPECT rather than ASSERT, so a failure returns a null pointer; callers check it with
        // ASSERT_TRUE.
        EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    static bool KeyExists(const std::string& path) {
        CRegKey key;
        // Opened read-only; any failure to open, not only a missing key, counts as absent.
        return key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) == ERROR_SUCCESS;
    }

    // Whether the process has the test server's library loaded.
    static bool ServerLoaded() {
        // RTLD_NOLOAD returns a handle only if the library is already in the process and never
        // loads it; the dlclose drops the reference this probe added, leaving the load count as it
        // was.
        void* handle = dlopen(fs::canonical(TEST_SERVER_PATH).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    }
};

TEST_F(ComRuntimeTest, RegisteredServerIsCreatedByClassIdentifierAndByProgIdUntilUnregistered) {
    void* unused = nullptr;
    // Before any registration the class is unknown, so creation fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject, &unused),
              REGDB_E_CLASSNOTREG);
    Register();

    CComPtr<ITestObject> byClass = Create();
    ASSERT_TRUE(byClass);
    LONG sum = 0;
    EXPECT_EQ(byClass->Add(2, 40, &sum), S_OK);
    EXPECT_EQ(sum, 42);

    // The lower-case spelling also resolves, so ProgID lookup ignores case.
    for (const char16_t* progId : {u"TovTest.Object", u"TovTest.Object.1", u"tovtest.object"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TovTestObject);
        CComPtr<IDispatch> byProgId;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&byProgId)),
                  S_OK);
        EXPECT_TRUE(byProgId);
    }
    std::string progId;
    // The class maps back to the versioned ProgID that the script writes under its ProgID sub-key,
    // not the version-independent one.
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TovTestObject, progId), S_OK);
    EXPECT_EQ(progId, kTestProgId);

    const auto result = Regsvr({"/u"}, TEST_SERVER_PATH);
    EXPECT_EQ(result.exitCode, 0);
    // Without /s the tool prints a message naming the entry point it called.
    EXPECT_NE(result.output.find("DllUnregisterServer"), std::string::npos) << result.output;
    EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject, &unused),
              REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    // A ProgID with no key gives CO_E_CLASSSTRING, not REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CLSIDFromProgID(u"TovTest.Object", &clsid), CO_E_CLASSSTRING);
    EXPECT_FALSE(KeyExists(kClassKey));
    // The object made before keeps working: unregistering unloads nothing.
    EXPECT_EQ(byClass->Add(1, 1, &sum), S_OK);
}

TEST_F(ComRuntimeTest, ThreadMustBeInitialisedAndKeepsItsModel) {
    // The fixture already initialised the thread, so a second apartment call succeeds with S_FALSE
    // and must be balanced, while the multithreaded request fails and adds nothing to balance.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // The first call balances the S_FALSE initialisation.
    CoUninitialize();
    CoUninitialize();   // the fixture's too: the thread is not initialised now
    void* unused = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &unused),
              CO_E_NOTINITIALIZED);
    // With no model in place the thread may now take the other one.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    // Leaves one initialisation in place for the fixture's TearDown to undo.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(ComRuntimeTest, RegistrationKeepsSettingsAndUnregistrationLeavesThem) {
    CRegKey settings;
    // The Settings sub-key and its value exist before the server is ever registered.
    ASSERT_EQ(settings.Create(HKEY_CLASSES_ROOT, (kClassKey + "\\Settings").c_str()), ERROR_SUCCESS);
    ASSERT_EQ(settings.SetDWORDValue("DefaultTCPPort", 4500), ERROR_SUCCESS);
    settings.Close();

    Register();
    // A repeated registration leaves the existing Settings value in place.
    Register();   // again, as a program does whenever it cannot create the class
    EXPECT_TRUE(KeyExists(kClassKey + "\\InprocServer32"));
    DWORD port = 0;
    ASSERT_EQ(settings.Open(HKEY_CLASSES_ROOT, (kClassKey + "\\Settings").c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(settings.QueryDWORDValue("DefaultTCPPort", port), ERROR_SUCCESS);
    EXPECT_EQ(port, 4500u);
    settings.Close();

    // Unregistration removes the owned keys, yet Settings still opens, so its parent class key
    // survives it.
    ASSERT_EQ(Regsvr({"/u", "/s"}, TEST_SERVER_PATH).exitCode, 0);
    EXPECT_FALSE(KeyExists(kClassKey + "\\InprocServer32"));
    EXPECT_FALSE(KeyExists(kClassKey + "\\ProgID"));
    EXPECT_FALSE(KeyExists("TovTest.Object"));
    ASSERT_EQ(settings.Open(HKEY_CLASSES_ROOT, (kClassKey + "\\Settings").c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(settings.QueryDWORDValue("DefaultTCPPort", port), ERROR_SUCCESS);
    void* unused = nullptr;
    // The remaining class key has no InprocServer32, so the class still cannot be created.
    EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &unused),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntimeTest, ErrorInformationReachesTheClientWithTheProgIdAsSource) {
    Register();
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);

    CComPtr<ISupportErrorInfo> support;
    // Fills support.p directly through the smart pointer's QueryInterface.
    ASSERT_EQ(object.QueryInterface(IID_ISupportErrorInfo, &support.p), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestObject), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    LONG quotient = 0, remainder = 0;
    EXPECT_EQ(object->Divide(7, 0, &quotient, &remainder), DISP_E_DIVBYZERO);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands the thread's error object over and clears it, which is why the next call
    // finds none.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR source = nullptr, description = nullptr;
    GUID guid{};
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetGUID(&guid);
    EXPECT_EQ(Utf8FromBstr(source), kTestProgId);
    EXPECT_EQ(Utf8FromBstr(description), "Division by zero.");
    EXPECT_EQ(guid, IID_ITestObject);
    SysFreeString(source);
    SysFreeString(description);
    CComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);   // handed over: the thread has none now

    // Through Invoke the same information arrives as exception information.
    const CComVariant args[] = {CComVariant(u"Kein Gerät"), CComVariant(static_cast<int>(0x80040201))};
    // The array is already in Invoke order: args[0] is the last parameter (the description) and
    // args[1] the code; there are no named arguments.
    DISPPARAMS params{const_cast<VARIANT*>(static_cast<const VARIANT*>(args)), nullptr, 2, 0};
    EXCEPINFO exception{};
    UINT argErr = 0;
    // Error information set by a member reached through Invoke comes back as DISP_E_EXCEPTION,
    // with the member's code in scode rather than as the result.
    EXPECT_EQ(object->Invoke(DISPID_Fail, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, &argErr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, static_cast<SCODE>(0x80040201));
    EXPECT_EQ(Utf8FromBstr(exception.bstrSource), kTestProgId);
    EXPECT_EQ(Utf8FromBstr(exception.bstrDescription), "Kein Gerät");
    // The caller owns the three strings of the exception information; the help file string may be
    // null, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

// Invoke as an automation client calls it: arguments reversed, by-reference outs,
// property puts by the named argument, and the refusals.
TEST_F(ComRuntimeTest, InvokeByDispid) {
    Register();
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);

    OLECHAR name[] = u"DIVIDE";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    // Name lookup ignores case, so "DIVIDE" finds Divide.
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, DISPID_Divide);
    OLECHAR unknown[] = u"Multiply";
    names[0] = unknown;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), DISP_E_UNKNOWNNAME);
    // An unknown name still writes DISPID_UNKNOWN into the identifier array.
    EXPECT_EQ(dispid, DISPID_UNKNOWN);

    LONG quotient = -1, remainder = -1;
    // These variants only point at the local quotient and remainder and own nothing, so the cases
    // may copy them freely.
    VARIANT byref[2];
    byref[0].vt = VT_BYREF | VT_I4;   // remainder: the last parameter comes first
    byref[0].plVal = &remainder;
    byref[1].vt = VT_BYREF | VT_I4;
    byref[1].plVal = &quotient;
    VARIANT wrongRef = byref[0];
    // Points at remainder but claims a 16-bit integer, so Invoke refuses it as the wrong kind of
    // out.
    wrongRef.vt = VT_BYREF | VT_I2;
    // The single named-argument identifier passed with every put case.
    DISPID putId = DISPID_PROPERTYPUT;

    struct Case {
        const char* what;
        DISPID dispid;
        WORD flags;
        std::vector<CComVariant> reversedArgs;   // as Invoke takes them: last parameter first
        bool put;
        std::vector<VARIANT> refs;               // by-reference arguments placed first
        HRESULT expected;
        CComVariant expectedResult;
        UINT expectedArgErr;
    };
    // Cases run in order and share the object: the property and indexed gets read what the puts
    // before them stored. In "arguments converted" rgvarg[0] is b = -5 and rgvarg[1] is a = 2.5,
    // rounded half to even to 2, giving -3; in "text for a number" the text sits at index 1, which
    // is the argErr expected; 1e10 is beyond the 32-bit range and gives DISP_E_OVERFLOW at index
    // 0.
    std::vector<Case> cases = {
        {"method with retval", DISPID_Add, DISPATCH_METHOD, {CComVariant(40), CComVariant(2)}, false, {}, S_OK,
         CComVariant(42), 0},
        {"arguments converted", DISPID_Add, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         {CComVariant(std::int16_t{-5}), CComVariant(2.5)}, false, {}, S_OK, CComVariant(-3), 0},
        {"by-reference outs", DISPID_Divide, DISPATCH_METHOD, {CComVariant(3), CComVariant(17)}, false,
         {byref[0], byref[1]}, S_OK, CComVariant(), 0},
        {"out of the wrong kind", DISPID_Divide, DISPATCH_METHOD, {CComVariant(3), CComVariant(17)}, false,
         {wrongRef, byref[1]}, DISP_E_TYPEMISMATCH, CComVariant(), 0},
        {"property put", DISPID_Name, DISPATCH_PROPERTYPUT, {CComVariant(u"Schulter")}, true, {}, S_OK,
         CComVariant(), 0},
        {"property get", DISPID_Name, DISPATCH_PROPERTYGET, {}, false, {}, S_OK, CComVariant(u"Schulter"), 0},
        {"indexed put", DISPID_Scale, DISPATCH_PROPERTYPUT, {CComVariant(0.25f), CComVariant(2)}, true, {}, S_OK,
         CComVariant(), 0},
        {"indexed get", DISPID_Scale, DISPATCH_PROPERTYGET, {CComVariant(2)}, false, {}, S_OK, CComVariant(0.25f), 0},
        {"too few arguments", DISPID_Add, DISPATCH_METHOD, {CComVariant(1)}, false, {}, DISP_E_BADPARAMCOUNT,
         CComVariant(), 0},
        {"too many arguments", DISPID_Add, DISPATCH_METHOD, {CComVariant(1), CComVariant(2), CComVariant(3)}, false,
         {}, DISP_E_BADPARAMCOUNT, CComVariant(), 0},
        {"put without the named value", DISPID_Name, DISPATCH_PROPERTYPUT, {CComVariant(u"x")}, false, {},
         DISP_E_PARAMNOTOPTIONAL, CComVariant(), 0},
        {"a get of a method", DISPID_Add, DISPATCH_PROPERTYGET, {CComVariant(1), CComVariant(2)}, false, {},
         DISP_E_MEMBERNOTFOUND, CComVariant(), 0},
        {"unknown dispid", 99, DISPATCH_METHOD, {}, false, {}, DISP_E_MEMBERNOTFOUND, CComVariant(), 0},
        {"text for a number", DISPID_Add, DISPATCH_METHOD, {CComVariant(1), CComVariant(u"2")}, false, {},
         DISP_E_TYPEMISMATCH, CComVariant(), 1},
        {"number out of range", DISPID_Add, DISPATCH_METHOD, {CComVariant(1e10), CComVariant(2)}, false, {},
         DISP_E_OVERFLOW, CComVariant(), 0},
        {"member failure without exception information", DISPID_Scale, DISPATCH_PROPERTYGET, {CComVariant(9)},
         false, {}, DISP_E_BADINDEX, CComVariant(), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // By-reference arguments go first because they are the last parameters, and Invoke takes
        // the last parameter first.
        std::vector<VARIANT> args(c.refs.begin(), c.refs.end());
        for (const CComVariant& v : c.reversedArgs)
            args.push_back(v);
        // A named-argument count of 1 only for put cases; without it a put is refused as
        // DISP_E_PARAMNOTOPTIONAL.
        DISPPARAMS params{args.data(), c.put ? &putId : nullptr, static_cast<UINT>(args.size()), c.put ? 1u : 0u};
        CComVariant result;
        // Preset to 77 so the comparison shows Invoke actually wrote the argument index; it is
        // checked only for conversion failures.
        UINT argErr = 77;
        EXPECT_EQ(object->Invoke(c.dispid, IID_NULL, 0, c.flags, &params, &result, nullptr, &argErr), c.expected);
        if (c.expected == S_OK) {
            ASSERT_EQ(result.vt, c.expectedResult.vt);
            if (result.vt == VT_BSTR) {
                EXPECT_EQ(Utf8FromBstr(result.bstrVal), Utf8FromBstr(c.expectedResult.bstrVal));
            } else if (result.vt != VT_EMPTY) {
                EXPECT_EQ(result.llVal, c.expectedResult.llVal);
            }
        } else if (c.expected == DISP_E_TYPEMISMATCH || c.expected == DISP_E_OVERFLOW) {
            EXPECT_EQ(argErr, c.expectedArgErr);
        }
    }
    // Written by the "by-reference outs" case: 17 = 3 × 5 + 2.
    EXPECT_EQ(quotient, 5);
    EXPECT_EQ(remainder, 2);

    // A retval variant holding an array of floats.
    CComVariant count(3);
    // A single argument needs no reversing.
    DISPPARAMS params{&count, nullptr, 1, 0};
    CComVariant samples;
    ASSERT_EQ(object->Invoke(DISPID_Samples, IID_NULL, 0, DISPATCH_METHOD, &params, &samples, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(samples.vt, VT_ARRAY | VT_R4);
    LONG upper = 0;
    // Dimension 1 of three elements has upper bound 2, and the element at index 2 is 0.5 × 2 =
    // 1.0.
    EXPECT_EQ(SafeArrayGetUBound(samples.parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, 2);
    float last = 0;
    EXPECT_EQ(SafeArrayGetElement(samples.parray, &upper, &last), S_OK);
    EXPECT_EQ(last, 1.0f);
}

// An event sink: records every call it receives.
class Sink final : public IDispatch {
public:
    // Answers to the event interface identifier as well as IUnknown and IDispatch, so the
    // connection point accepts it as a sink.
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__ITestObjectEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Release never deletes: the sinks live on the test's stack and refs starts at 1 for that
    // owner, so any count above 1 is a reference held by a connection point.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, const IID&, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // Records the identifier, then the locale and flags Fire passes, then each argument's lVal
        // in rgvarg order; "1:1024:1 9 4" thus shows Pinged with its arguments last first.
        std::string call = std::to_string(dispid) + ":" + std::to_string(lcid) + ":" + std::to_string(flags);
        for (UINT i = 0; i < params->cArgs; ++i)
            call += " " + std::to_string(params->rgvarg[i].lVal);
        calls.push_back(call);
        return E_FAIL;   // a failing sink does not stop the others
    }
    ULONG refs = 1;
    std::vector<std::string> calls;
};

TEST_F(ComRuntimeTest, EventsReachEverySinkInOrderOfSubscription) {
    Register();
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    Sink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    // The connection point keeps one reference on each sink, which raises first.refs to 2.
    ASSERT_EQ(AtlAdvise(object, &first, DIID__ITestObjectEvents, &firstCookie), S_OK);
    ASSERT_EQ(AtlAdvise(object, &second, DIID__ITestObjectEvents, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);
    EXPECT_EQ(first.refs, 2u);
    DWORD cookie = 0;
    // FindConnectionPoint's refusal for any other interface comes back unchanged.
    EXPECT_EQ(AtlAdvise(object, &first, IID_ITestObject, &cookie), CONNECT_E_NOCONNECTION);

    object->Ping(4, 9);
    ASSERT_EQ(first.calls, std::vector<std::string>{"1:1024:1 9 4"});   // the last parameter first
    ASSERT_EQ(second.calls, first.calls);

    EXPECT_EQ(AtlUnadvise(object, DIID__ITestObjectEvents, firstCookie), S_OK);
    // A cookie works once; the second unadvise finds no connection.
    EXPECT_EQ(AtlUnadvise(object, DIID__ITestObjectEvents, firstCookie), CONNECT_E_NOCONNECTION);
    // Unadvising released the point's reference.
    EXPECT_EQ(first.refs, 1u);
    object->Ping(1, 2);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);
    // Releasing the last reference destroys the object and its m_events, which drops the remaining
    // sink's reference.
    object.Release();   // the point lets the remaining sink go with its object
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(ComRuntimeTest, LibraryStaysLoadedWhileItSaysItIsInUse) {
    Register();
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    ASSERT_TRUE(ServerLoaded());
    // A live object keeps DllCanUnloadNow from agreeing, so the library stays loaded.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TovTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock keeps the library loaded after both the factory and the object are released.
    factory->LockServer(true);
    factory.Release();
    object.Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());   // locked by LockServer

    // A new factory from the still-loaded library undoes the lock.
    ASSERT_EQ(CoGetClassObject(CLSID_TovTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(false);
    factory.Release();
    CoFreeUnusedLibraries();
    // No object and no lock remain, so the library is unloaded.
    EXPECT_FALSE(ServerLoaded());
    // Creation loads the library again through the registry.
    object = Create();   // loaded again on demand
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK);
}

TEST_F(ComRuntimeTest, ClassWhoseLibraryIsMissingOrNoServerFailsWithACode) {
    const std::string copy = Root() + "/copy-of-server.so";
    const std::string text = Root() + "/not-a-library.so";
    tovtest::WriteFile(text, "just text\n");
    const struct {
        const char* what;
        std::string registered;   // the library path written into InprocServer32
        bool deleteFirst;
        HRESULT expected;
    } cases[] = {
        {"library deleted after registration", copy, true, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"not a library", text, false, HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
        {"library without DllGetClassObject", NO_ENTRY_LIBRARY_PATH, false, CO_E_ERRORINDLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy and registration, since the first case deletes the
        // copy.
        fs::copy_file(TEST_SERVER_PATH, copy, fs::copy_options::overwrite_existing);
        Register(copy);
        if (c.deleteFirst)
            fs::remove(copy);
        CRegKey server;
        ASSERT_EQ(server.Open(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str()), ERROR_SUCCESS);
        // Overwrites the library path Register wrote, so the case's own path is what activation
        // loads.
        ASSERT_EQ(server.SetStringValue(nullptr, c.registered.c_str()), ERROR_SUCCESS);
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                  c.expected);
        // A failed creation leaves the out pointer null.
        EXPECT_EQ(object, nullptr);
    }
}

// The registry names a library to load into the process: a relative path, or a
// registry file, library or folder that another user may write, is refused with
// a message that names the file.
TEST_F(ComRuntimeTest, ALibraryOrRegistryOthersMayChangeIsRefusedNamingTheFile) {
    Register();
    const std::string registry = RegistryStoreFile(HKEY_CLASSES_ROOT);
    const std::string shared = Root() + "/shared";
    fs::create_directories(shared);
    // perms::all lets others write the folder, so a library inside is refused even when the file
    // itself is not writable by others.
    fs::permissions(shared, fs::perms::all);
    const struct {
        const char* what;
        std::string registered;   // the library path written into InprocServer32
        std::string writable;     // made writable by everyone, then back
        std::string message;
    } cases[] = {
        {"a relative path", "copy-of-server.so", {},
         "The component library \"copy-of-server.so\" is not loaded: its path is not absolute."},
        {"a library others may write", Root() + "/open.so", Root() + "/open.so",
         "The component library \"" + Root() + "/open.so\" is not loaded: it may be written by other users."},
        {"a library in a folder others may write", shared + "/server.so", {},
         "The component library \"" + shared + "/server.so\" is not loaded: its folder \"" + shared +
             "\" may be written by other users."},
        {"a registry others may write", TEST_SERVER_PATH, registry,
         "The registry file \"" + registry + "\" is not used: it may be written by other users."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Absolute paths get a copy of the server, so the refusal comes from permissions rather
        // than a missing file; the relative path is never copied.
        if (c.registered.front() == '/' && !fs::exists(c.registered))
            fs::copy_file(TEST_SERVER_PATH, c.registered);
        CRegKey server;
        ASSERT_EQ(server.Open(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str()), ERROR_SUCCESS);
        ASSERT_EQ(server.SetStringValue(nullptr, c.registered.c_str()), ERROR_SUCCESS);
        if (!c.writable.empty())
            fs::permissions(c.writable, fs::perms::others_write | fs::perms::group_write, fs::perm_options::add);
        void* object = nullptr;
        // Every case is refused with E_ACCESSDENIED; the error information tells the cases apart.
        EXPECT_EQ(CoCreateInstance(CLSID_TovTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                  E_ACCESSDENIED);
        EXPECT_EQ(object, nullptr);
        CComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR description = nullptr;
        info->GetDescription(&description);
        EXPECT_EQ(Utf8FromBstr(description), c.message);
        SysFreeString(description);
        if (!c.writable.empty())
            fs::permissions(c.writable, fs::perms::others_write | fs::perms::group_write, fs::perm_options::remove);
    }
    // The registry as it was is used again.
    EXPECT_TRUE(Create());
}

TEST_F(ComRuntimeTest, TovregsvrFailsWithACodeAndLeavesTheStoreAlone) {
    Register();   // the store file exists and holds a registration
    const std::string store = GetRegistryStoreFile(HKEY_CLASSES_ROOT);
    const std::string before = tovtest::ReadFile(store);
    // A non-empty store makes the later byte-for-byte comparisons meaningful.
    ASSERT_FALSE(before.empty());

    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string library;
        int exitCode;
        const char* printed;
    } cases[] = {
        {"missing file", {"/s"}, Root() + "/no-such-library.so", 3, "0x8007007E"},
        {"missing file, unregistering", {"/u", "/s"}, Root() + "/no-such-library.so", 3, "0x8007007E"},
        {"library without the entry points", {"/s"}, NO_ENTRY_LIBRARY_PATH, 4, "0x8007007F"},
        {"unknown option", {"/x"}, TEST_SERVER_PATH, 1, "Usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each failure kind has its own exit code, and the output contains the text or code that
        // case expects.
        const auto result = Regsvr(c.options, c.library);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.printed), std::string::npos) << result.output;
        // The store is byte-for-byte unchanged after every failing run, including the
        // unregistering one.
        EXPECT_EQ(tovtest::ReadFile(store), before);
    }
    // No library argument at all gives the same exit code as an unknown option.
    EXPECT_EQ(RunTool({TOVREGSVR_PATH}).exitCode, 1);
}

}  // namespace
