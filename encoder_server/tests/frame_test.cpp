// The encoder server's frame: the type library as the dump lists it, the four
// exports, registration (with a technician's Settings key kept), the classes
// created through the registry, ZRTLiveText, dispatch by dispid, and one table of
// the edge cases of the errors, settings, texts and dates, callback interface,
// encoder information and timers.
#include "encoder_server/live/ZRTDispatch.h"
#include "encoder_server/engine/ZRTEncoderInfo.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/core/ZRTLiveIntimate.h"
#include "encoder_server/core/ZRTSettings.h"
#include "encoder_server/core/ZRTTexts.h"
#include "encoder_server/core/ZRTTimers.h"
#include "platform/base/Clock.h"
#include "platform/com/Activation.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/tests/ToolRunner.h"
#include "platform/profile/Registry.h"
#include "platform/ui/StringTable.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tovtest::RunTool;

// Checks the encoder server from outside and from inside. It counts the type-library dump against
// the dispatch tables and runs the registration tool on the built library, then reads the keys it
// leaves. It creates objects through the class registry and calls them directly and by dispid,
// then runs a table of small cases. Each library test registers first, because creation by ProgID
// depends on the keys written. The edge-case table deletes the Settings key before every case and
// shares one manual clock, so each timer case sees only the time its own calls add.
const std::string kLiveClassKey = "CLSID\\" + GuidToString(CLSID_ZRTLive);
const std::string kTextClassKey = "CLSID\\" + GuidToString(CLSID_ZRTLiveText);

// ---- The type library ------------------------------------------------------------

// Functions listed under each interface of the dump, in the dump's order, and the
// enumerations it declares.
struct DumpCounts {
    // One entry for each interface line that opens a brace, with the count of [id( lines that
    // follow it until the next such line, kept in file order.
    std::vector<std::pair<std::string, int>> interfaces;
    int enumerations = 0;
};

// Looks only at the first two words of each line. "typedef enum" counts an enumeration. An
// interface or dispinterface line that also holds '{' opens an entry, so declarations without a
// brace are skipped. A line whose first word begins with "[id(" adds one to the latest entry, and
// such a line before any entry is ignored. A missing file gives empty counts, so the comparison
// fails instead of crashing.
DumpCounts CountDump(const std::string& path) {
    DumpCounts counts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, name;
        // A short or blank line leaves first or name empty, which matches none of the branches.
        words >> first >> name;
        if (first == "typedef" && name == "enum")
            ++counts.enumerations;
        else if ((first == "interface" || first == "dispinterface") && line.find('{') != std::string::npos)
            counts.interfaces.emplace_back(name, 0);
        else if (first.rfind("[id(", 0) == 0 && !counts.interfaces.empty())
            ++counts.interfaces.back().second;
    }
    return counts;
}

TEST(ServerFrame, DumpListsTheInterfacesInOrderWithTheirFunctionsAndNineteenEnumerations) {
    const DumpCounts counts = CountDump(TYPELIB_DUMP_PATH);
    // The two event interfaces with 0 show that an entry with no [id( lines still takes its place
    // in the order.
    const std::vector<std::pair<std::string, int>> expected = {
        {"IZRTLive", 89},         {"IZRTLive2", 45},         {"IZRTSampleDelayAdj", 5},
        {"IZRTEncoder", 50},      {"IZRTChannel", 42},       {"IZRTLiveText", 18},
        {"_IZRTLiveEvents", 13},  {"_IZRTLiveInternalEvents", 2}, {"_IZRTChannelEvents", 0},
        {"_IZRTEncoderEvents", 0},
    };
    // Vector equality checks names, counts and order at once, so an extra, missing or moved
    // interface fails here.
    EXPECT_EQ(counts.interfaces, expected);
    EXPECT_EQ(counts.enumerations, 19);

    // The dispatch tables hold the same members as the dump.
    EXPECT_EQ(kIZRTLiveTable.memberCount, 89u);
    // IZRTLive2's table counts only its own 45 members.
    EXPECT_EQ(kIZRTLive2Table.memberCount, 45u);
    // It reaches IZRTLive's 89 members through base, while IZRTEncoder's table has no base.
    EXPECT_EQ(kIZRTLive2Table.base, &kIZRTLiveTable);
    EXPECT_EQ(kIZRTEncoderTable.base, nullptr);
}

TEST(ServerFrame, EnumerationsKeepTheirSharedBitsAndSignedValues) {
    // These checks run at compile time, so a changed enumeration value breaks the build of the
    // test, not a run.
    static_assert(ZRTAPI_OCCMD_SIMULATOR == ZRTAPI_OCCMD_SLV_PELVORN);
    static_assert(ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN < 0);
    // The negative enumerator is the bit pattern 0x90000000, whose top four bits are 9.
    static_assert(static_cast<std::uint32_t>(ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN) == 0x90000000u);
    static_assert(ZRTAPI_ET_SOLVARYS_PRO == ZRTAPI_ET_SOLVARIS_PRO && ZRTAPI_PROT_SOLVARYS_FLEX == ZRTAPI_PROT_SOLVARIS_FLEX);
    // The forced-protocol nibble is the protocol's value.
    const std::pair<ZRTAPI_OPENCONNECTIONS_CMD_BITS, ZRTAPI_PROTOCOL_TYPES> forced[] = {
        {ZRTAPI_OCCMD_FORCE_TOLVANE, ZRTAPI_PROT_TOLVANE},
        {ZRTAPI_OCCMD_FORCE_PELVORN3, ZRTAPI_PROT_PELVORN3},
        {ZRTAPI_OCCMD_FORCE_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_FLEX},
        {ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN, ZRTAPI_PROT_SOLVARIS_PELVORN},
    };
    // The unsigned cast avoids the sign extension that shifting the negative enumerator would
    // bring. Shifting right by 28 keeps the top four bits, so 0x90000000 >> 28 gives 9, which must
    // equal ZRTAPI_PROT_SOLVARIS_PELVORN.
    for (const auto& [bits, protocol] : forced)
        EXPECT_EQ(static_cast<std::uint32_t>(bits) >> 28, static_cast<std::uint32_t>(protocol));

    // Each callback's message is 32868 plus its position (WM_APP + 0x65 on), its mask
    // bit 0x10 shifted by its position, its event the dispid one above its position.
    for (std::size_t i = 0; i < std::size(kZRTCallbacks); ++i) {
        // With the +1, entry 0 must use message 32869, mask bit 0x10 and event 1. Entry 12 must
        // use 32881, 0x10000 and 13.
        EXPECT_EQ(kZRTCallbacks[i].message, 32868 + static_cast<LONG>(i) + 1) << i;
        EXPECT_EQ(kZRTCallbacks[i].maskBit, 0x10 << i) << i;
        EXPECT_EQ(kZRTCallbacks[i].event, static_cast<DISPID>(i + 1)) << i;
    }
    // Thirteen callbacks match the thirteen functions counted for _IZRTLiveEvents in the dump.
    EXPECT_EQ(std::size(kZRTCallbacks), 13u);
    // 0x8000 + 0x65 is 32869, the first callback's message.
    EXPECT_EQ(ZRTAPI_WM_ON_CHANNEL_DATA, 0x8000 + 0x65);
}

// ---- The shared library ----------------------------------------------------------

class ServerLibraryTest : public tovtest::ComTest {
protected:

    // Puts the tool path first and the library path last around the given options. The tool's exit
    // code and output are returned for the caller to check.
    static tovtest::ToolResult Regsvr(std::vector<std::string> options) {
        options.insert(options.begin(), TOVREGSVR_PATH);
        options.push_back(SERVER_PATH);
        return RunTool(options);
    }
    // ASSERT_ in a helper returns only from the helper, so a failed registration is recorded but
    // the calling test goes on.
    static void Register() {
        const auto result = Regsvr({"/s"});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    // The value (null name: the default) of a key, or "<none>" when the key or the
    // value is missing.
    static std::string Value(const std::string& key, const char* name = nullptr) {
        CRegKey reg;
        std::string value;
        if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS)
            return "<none>";
        // A key that exists but lacks the named value gives "<no value>", which is how marker keys
        // such as Programmable read.
        if (reg.QueryStringValue(name, value) != ERROR_SUCCESS)
            return "<no value>";
        return value;
    }
    // Writes DefaultTCPPort as a DWORD under the Settings key, for registration to leave in place.
    static void WriteSettings() {
        CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(settings.SetDWORDValue("DefaultTCPPort", 5120), ERROR_SUCCESS);
    }
};

// Lists the library's defined dynamic symbols and keeps the global ones. The sorted list must be
// exactly the four entry points.
TEST_F(ServerLibraryTest, ExportsExactlyTheFourEntryPoints) {
    const auto result = RunTool({"/usr/bin/nm", "-D", "--defined-only", SERVER_PATH});
    // Exit code 127 is taken to mean the tool is absent, so the test skips instead of failing.
    if (result.exitCode == 127)
        GTEST_SKIP() << "nm is not installed";
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        // Each line is address, type letter and name. With --defined-only every listed symbol has
        // an address, so the three words line up.
        words >> address >> type >> name;
        // A lower-case type is a local symbol: listed in the dynamic table by some
        // builds (the sanitizers'), but bound inside the library, not exported.
        const bool global = type.size() == 1 && (std::isupper(static_cast<unsigned char>(type[0])) ||
                                                 type == "u" || type == "v" || type == "w");
        if (global)
            names.push_back(name);
    }
    // Sorting makes the comparison independent of the order nm prints in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                "DllUnregisterServer"}));
}

// Writes a Settings value, registers twice and reads back each key and value. It then unregisters
// and checks that the class keys are gone while the Settings value survives.
TEST_F(ServerLibraryTest, RegistrationWritesBothScriptsAndKeepsTheSettingsKey) {
    WriteSettings();
    Register();
    // The second registration must still exit 0 and leave exactly the values below.
    Register();   // as the main program does whenever it cannot create ZRTLive
    // The expected InprocServer32 value is the library's canonical absolute path, so links or
    // relative parts in SERVER_PATH do not change it.
    const std::string module = std::filesystem::canonical(SERVER_PATH).string();
    const std::string libid = GuidToString(LIBID_ZRTLiveCtrlLib);
    // Each row names a key, a value name (null for the default value) and the text Value must
    // return.
    const struct {
        std::string key;
        const char* name;
        std::string expected;
    } values[] = {
        {"ZRTLiveCtrl.ZRTLive.2", nullptr, "ZRTLive Class"},
        {"ZRTLiveCtrl.ZRTLive.2\\CLSID", nullptr, GuidToString(CLSID_ZRTLive)},
        {"ZRTLiveCtrl.ZRTLive.2\\Insertable", nullptr, "<no value>"},
        {"ZRTLiveCtrl.ZRTLive", nullptr, "ZRTLive Class"},
        {"ZRTLiveCtrl.ZRTLive\\CLSID", nullptr, GuidToString(CLSID_ZRTLive)},
        {"ZRTLiveCtrl.ZRTLive\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
        {kLiveClassKey, nullptr, "ZRTLive Class"},
        {kLiveClassKey + "\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLive.2"},
        {kLiveClassKey + "\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLive"},
        {kLiveClassKey + "\\Programmable", nullptr, "<no value>"},
        {kLiveClassKey + "\\Control", nullptr, "<no value>"},
        {kLiveClassKey + "\\Insertable", nullptr, "<no value>"},
        {kLiveClassKey + "\\InprocServer32", nullptr, module},
        {kLiveClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kLiveClassKey + "\\ToolboxBitmap32", nullptr, module + ", 101"},
        {kLiveClassKey + "\\MiscStatus", nullptr, "0"},
        {kLiveClassKey + "\\MiscStatus\\1", nullptr, "132497"},
        {kLiveClassKey + "\\TypeLib", nullptr, libid},
        {kLiveClassKey + "\\Version", nullptr, "3.0"},
        {"ZRTLiveCtrl.ZRTLiveText.1", nullptr, "ZRTLiveText Class"},
        {"ZRTLiveCtrl.ZRTLiveText.1\\CLSID", nullptr, GuidToString(CLSID_ZRTLiveText)},
        {"ZRTLiveCtrl.ZRTLiveText", nullptr, "ZRTLiveText Class"},
        {"ZRTLiveCtrl.ZRTLiveText\\CurVer", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
        {kTextClassKey + "\\ProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText.1"},
        {kTextClassKey + "\\VersionIndependentProgID", nullptr, "ZRTLiveCtrl.ZRTLiveText"},
        {kTextClassKey + "\\Programmable", nullptr, "<no value>"},
        {kTextClassKey + "\\InprocServer32", nullptr, module},
        {kTextClassKey + "\\InprocServer32", "ThreadingModel", "<no value>"},
        {kTextClassKey + "\\TypeLib", nullptr, libid},
        {"TypeLib\\" + libid + "\\3.0", nullptr, "ZRTLiveCtrl 3.0 Type Library"},
        {"Interface\\" + GuidToString(IID_IZRTLive2), nullptr, "IZRTLive2"},
        {"Interface\\" + GuidToString(DIID__IZRTLiveEvents) + "\\TypeLib", nullptr, libid},
    };
    // The streamed key and value name show which row failed.
    for (const auto& v : values)
        EXPECT_EQ(Value(v.key, v.name), v.expected) << v.key << " " << (v.name ? v.name : "(default)");
    // After two registrations the settings still read 5120.
    EXPECT_EQ(LoadZRTSettings()->DefaultTCPPort, 5120);

    // /u unregisters, and /s keeps the tool silent.
    ASSERT_EQ(Regsvr({"/u", "/s"}).exitCode, 0);
    // ZRTLiveText's class key is checked whole, but for ZRTLive only its subkeys are. Every listed
    // key must fail to open.
    for (const std::string& gone : {std::string("ZRTLiveCtrl.ZRTLive.2"), std::string("ZRTLiveCtrl.ZRTLive"),
                                    kLiveClassKey + "\\InprocServer32", kLiveClassKey + "\\ProgID",
                                    std::string("ZRTLiveCtrl.ZRTLiveText"), kTextClassKey,
                                    "TypeLib\\" + libid, "Interface\\" + GuidToString(IID_IZRTLive2)})
        EXPECT_EQ(Value(gone), "<none>") << gone;
    EXPECT_EQ(LoadZRTSettings()->DefaultTCPPort, 5120);   // the technician's tuning is still there
    // With the class keys gone, creating ZRTLive must fail with REGDB_E_CLASSNOTREG.
    void* unused = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ZRTLive, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &unused),
              REGDB_E_CLASSNOTREG);
}

// A program that used the server - the USB scan loads the FTDI library - and let it
// go (its thread's last CoUninitialize lets the COM layer unload it) ends normally:
// nothing of the server runs after it is gone, at the end of the program neither.
TEST_F(ServerLibraryTest, AProgramThatUsedTheServerAndLetItGoEndsWithStatus0) {
    Register();
    // The program runs twice, so a failure at exit that does not happen every time is more likely
    // to show. A signal shows up as exit code -1.
    for (int run = 0; run < 2; ++run) {
        const auto result = RunTool({EXIT_PROBE_PATH});
        EXPECT_EQ(result.exitCode, 0) << "-1: killed by a signal\n" << result.output;
    }
}

TEST_F(ServerLibraryTest, LiveObjectIsCreatedByProgIdAndAnswersByDispid) {
    Register();
    CLSID clsid{};
    // The lookup by the version-independent ProgID uses the CLSID subkey written at registration.
    ASSERT_EQ(CLSIDFromProgID(u"ZRTLiveCtrl.ZRTLive", &clsid), S_OK);
    CComPtr<IZRTLive2> live;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZRTLive2, reinterpret_cast<void**>(&live)),
              S_OK);

    // A member without behaviour (BatteryTimeLeft never has any) answers E_NOTIMPL, directly and by
    // dispid; the others answer, by dispid too.
    FLOAT left = 0;
    // The Invoke of dispid 68 below, with a single handle argument 0, must answer the same
    // E_NOTIMPL.
    EXPECT_EQ(live->get_BatteryTimeLeft(0, &left), E_NOTIMPL);
    LONG version = 0;
    EXPECT_EQ(live->get_Version(&version), S_OK);
    // The version is compared as one number. The same number must also come back as VT_I4 through
    // dispid 3.
    EXPECT_EQ(version, 0x030506EB);
    OLECHAR name[] = u"globalTickRate";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    // The name resolves to 77, the dispid invoked below without arguments.
    EXPECT_EQ(live->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 77);
    // No positional and no named arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant result;
    CComVariant encoder(0);
    // One positional argument, the encoder handle 0, and no named ones.
    DISPPARAMS handle{&encoder, nullptr, 1, 0};
    EXPECT_EQ(live->Invoke(68, IID_NULL, 0, DISPATCH_PROPERTYGET, &handle, &result, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(live->Invoke(77, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 1);   // no encoder: the tick rate's neutral value
    // The result variant is reused from the call before, so its type is checked as well as its
    // value.
    EXPECT_EQ(live->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0x030506EB);
    // A null DISPPARAMS is rejected with E_INVALIDARG, not treated as no arguments.
    EXPECT_EQ(live->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &result, nullptr, nullptr), E_INVALIDARG);
    // Dispid 4 with no arguments gives DISP_E_BADPARAMCOUNT, so the argument count is checked
    // against the member's before any call.
    EXPECT_EQ(live->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);

    // The sample-delay interface has a dispatch table of its own.
    CComPtr<IZRTSampleDelayAdj> delay;
    // The same object hands out IZRTSampleDelayAdj.
    ASSERT_EQ(live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    OLECHAR mode[] = u"SDASyncMode";
    names[0] = mode;
    // SDASyncMode resolves to 3 in the sample-delay table but is unknown to IZRTLive2's, so each
    // interface resolves names only in its own table chain.
    EXPECT_EQ(delay->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 3);
    EXPECT_EQ(live->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), DISP_E_UNKNOWNNAME);

    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(live.QueryInterface(IID_ISupportErrorInfo, &support.p), S_OK);
    // The three interfaces of the live object report error information, and IZRTChannel answers
    // S_FALSE.
    for (const IID& iid : {IID_IZRTLive, IID_IZRTLive2, IID_IZRTSampleDelayAdj})
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZRTChannel), S_FALSE);

    // Both outgoing event interfaces are offered through the object's connection-point container.
    for (const IID& events : {DIID__IZRTLiveEvents, DIID__IZRTLiveInternalEvents}) {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(live.QueryInterface(IID_IConnectionPointContainer, &container.p), S_OK);
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(events, &point), S_OK);
    }
}

TEST_F(ServerLibraryTest, LiveTextAnswersSuccessAndAnEmptyTextForAnyValue) {
    Register();
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"ZRTLiveCtrl.ZRTLiveText", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ZRTLiveText);
    CComPtr<IZRTLiveText> text;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZRTLiveText, reinterpret_cast<void**>(&text)),
              S_OK);

    // In automation a null BSTR is the empty string, so S_OK with nullptr is the empty text.
    BSTR value = nullptr;
    EXPECT_EQ(text->GetUnitTypeText(ZRTAPI_UT_COUNT, &value), S_OK);
    EXPECT_EQ(value, nullptr);
    // The value 3, cast into the sensor enumeration, need not be one of its named values.
    EXPECT_EQ(text->GetSensorTypeText(static_cast<ZRTAPI_SENSOR_TYPES>(3), &value), S_OK);
    EXPECT_EQ(value, nullptr);

    // Every method, by its dispid, with values inside and outside its enumeration.
    ASSERT_EQ(kIZRTLiveTextTable.memberCount, 18u);
    // Each of the 18 members is invoked with values inside and outside any enumeration, down to
    // INT_MIN, and every call must succeed.
    for (UINT m = 0; m < kIZRTLiveTextTable.memberCount; ++m) {
        const DispMember& member = kIZRTLiveTextTable.members[m];
        for (const LONG v : {0, 5, -1, 4711, INT_MIN}) {
            CComVariant arg(static_cast<int>(v));
            DISPPARAMS params{&arg, nullptr, 1, 0};
            // The result starts as a non-empty string, so a method that left it untouched would
            // fail the null check below.
            CComVariant result(std::string("stale"));
            EXPECT_EQ(text->Invoke(member.dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
                      S_OK)
                << member.name << " " << v;
            // The result must be replaced by a BSTR variant that holds null.
            EXPECT_EQ(result.vt, VT_BSTR) << member.name;
            EXPECT_EQ(result.bstrVal, nullptr) << member.name;
        }
    }
}

TEST_F(ServerLibraryTest, ErrorInformationNamesTheProgIdTheInterfaceAndTheText) {
    Register();
    // The code passed in comes back unchanged, and an error object is set on the thread.
    EXPECT_EQ(ZRTReportCode(CLSID_ZRTLive, IID_IZRTLive, ZRTAPI_E_ILLEGAL_ENCODER_HND), ZRTAPI_E_ILLEGAL_ENCODER_HND);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo takes the thread's error object and clears it, so each later check reads a
    // fresh report.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR source = nullptr, description = nullptr;
    GUID guid{};
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetGUID(&guid);
    // The source is the versioned ProgID of the CLSID passed in, and the GUID is the interface
    // passed in.
    EXPECT_EQ(Utf8FromBstr(source), "ZRTLiveCtrl.ZRTLive.2");
    EXPECT_EQ(Utf8FromBstr(description), "Illegal encoder handle.");
    EXPECT_EQ(guid, IID_IZRTLive);
    SysFreeString(source);
    SysFreeString(description);

    // 61 is 0x3D. The description gives the code as eight hex digits and keeps only the part of
    // the text before "::".
    EXPECT_EQ(ZRTReportInternalError(61, "CZRTLive::AssignEncoderHND"), ZRTAPI_E_INTERNAL);
    info.Release();
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->GetDescription(&description);
    EXPECT_EQ(Utf8FromBstr(description), "ZRTAPI Internal error 0x0000003D.\nCZRTLive");
    SysFreeString(description);

    // An outside component's error keeps its own text and source, under our class.
    CComPtr<ICreateErrorInfo> outside;
    // This error object is made outside the server, with its own source and description.
    ASSERT_EQ(CreateErrorInfo(&outside), S_OK);
    outside->SetSource(u"Vendor.Converter");
    outside->SetDescription(u"Value out of range");
    CComPtr<IErrorInfo> outsideInfo;
    ASSERT_EQ(outside.QueryInterface(IID_IErrorInfo, &outsideInfo.p), S_OK);
    // The outside source and text are kept, the GUID becomes CLSID_ZRTLive, and the HRESULT passed
    // in is returned.
    EXPECT_EQ(ZRTReportAutomationError(CLSID_ZRTLive, E_ACCESSDENIED, outsideInfo), E_ACCESSDENIED);
    info.Release();
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetGUID(&guid);
    EXPECT_EQ(Utf8FromBstr(source), "Vendor.Converter");
    EXPECT_EQ(Utf8FromBstr(description), "Value out of range");
    EXPECT_EQ(guid, CLSID_ZRTLive);
    SysFreeString(source);
    SysFreeString(description);
}

// ---- Edge cases ------------------------------------------------------------------

class FrameEdgeCases : public tovtest::TovricTest {
protected:
    // Creates the Settings key if needed and writes one raw value of any registry type. The size
    // is passed through as given, so a string can be written without its terminating zero.
    static void SetSetting(const char* name, DWORD type, const void* data, DWORD size) {
        CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(settings.SetValue(name, type, data, size), ERROR_SUCCESS);
    }
    static void SetDword(const char* name, DWORD value) { SetSetting(name, REG_DWORD, &value, sizeof value); }
    static void SetText(const char* name, const std::string& text, DWORD type = REG_SZ) {
        // The size counts the terminating zero. For the REG_MULTI_SZ case the 21-character string
        // already ends in a zero, so 22 bytes end in two.
        SetSetting(name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    // Uses the stream's default six significant digits, so 0.999, 1.5 and -657435 print as
    // written.
    static std::string Str(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    // Prints at least eight upper-case hex digits after 0x, with leading zeros as in 0x02000005.
    static std::string Hex(std::uint64_t value) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%08llX", static_cast<unsigned long long>(value));
        return buffer;
    }
};

TEST_F(FrameEdgeCases, Table) {
    ManualClock clock;
    // The manual clock stays installed for the whole table, so time moves only through the cases'
    // own Advance and Set calls.
    ScopedClock installed(clock);
    // Each case names itself, builds its result as one string and gives the expected text.
    const struct {
        const char* what;
        std::function<std::string()> actual;
        std::string expected;
    } cases[] = {
        // Errors.
        {"illegal encoder handle", [] { return CZRTAPI_Exception(ZRTAPI_E_ILLEGAL_ENCODER_HND).GetDescription(); },
         "Illegal encoder handle."},
        {"0x80040102 is described as unknown",
         [] { return CZRTAPI_Exception(ZRTAPI_E_FTD2XX_INIT).GetDescription(); },
         "ZRTAPI unknown error 0x80040102 in class Unspecified."},
        {"0x80040200 is outside the range",
         [] { return CZRTAPI_Exception("CZRTChannel", "Read", MakeHResult(0x80040200u), 0).GetDescription(); },
         "ZRTAPI unknown error 0x80040200 in class CZRTChannel."},
        {"0x800400ED with error 5",
         [] { return CZRTAPI_Exception("CZRTEncoder", "Record", ZRTAPI_E_FILE_SYSTEM, 5).GetDescription(); },
         "File system error : 0x00000005.\nAccess is denied.\r\n"},
        {"a Win32 error is kept only with 0x800400ED",
         [] { return std::to_string(CZRTAPI_Exception("C", "M", ZRTAPI_E_INVALID_POINTER, 5).m_dwWin32Error); },
         "0"},
        {"internal error 65 of the live object",
         [] { return CZRTAPI_Exception("CZRTLive", 65, "COMZRTChannel::ReadDataVT").GetDescription(); },
         "ZRTAPI Internal error 0x00000041.\nCZRTLive"},
        {"internal error with a text keeps code 59",
         [] { return CZRTAPI_Exception("CZRTLive", "CreateEncoder", "no slot").GetDescription(); },
         "ZRTAPI Internal error 0x0000003B.\nCZRTLive"},
        {"memory error with class and method",
         [] { return CZRTAPI_Exception("CZRTLive", "AddChannel", ZRTAPI_E_OUT_OF_MEMORY, 0).GetDescription(); },
         "Error allocating memory in CZRTLive::AddChannel."},
        {"memory error with a class alone",
         [] { return CZRTAPI_Exception("CZRTLive", "", ZRTAPI_E_OUT_OF_MEMORY, 0).GetDescription(); },
         "Error allocating memory in CZRTLive."},
        {"memory error without a class",
         [] { return CZRTAPI_Exception("", "", ZRTAPI_E_OUT_OF_MEMORY, 0).GetDescription(); },
         "Error allocating memory ."},
        {"a class name is kept to 63 characters",
         [] { return std::to_string(CZRTAPI_Exception(std::string(80, 'C'), "M", 1).m_szClassName.size()); }, "63"},
        // Settings.
        {"no Settings key: the defaults",
         [] {
             // With no key, each field takes its default, and the fields are joined by spaces into
             // one line.
             const auto s = LoadZRTSettings();
             return std::to_string(s->DefaultTCPPort) + " " + std::to_string(s->PortScanCount) + " " +
                    std::to_string(s->DetectTime19200) + " " + s->DefaultConnectionHostname + " " +
                    Str(s->SAE_FudgeFactor);
         },
         "0 8 600 localhost 0.999"},
        {"DefaultTCPPort stored as text is ignored",
         [] {
             // A REG_SZ stored under a DWORD name is ignored and 0 stays. The DWORD written beside
             // it is still read, so one wrong value does not stop the rest.
             SetText("DefaultTCPPort", "4500");
             SetDword("PortScanCount", 3);
             const auto s = LoadZRTSettings();
             return std::to_string(s->DefaultTCPPort) + " " + std::to_string(s->PortScanCount);
         },
         "0 3"},
        {"only the high fudge-factor half keeps 0.999",
         [] {
             // With only the high half present, the factor keeps its default and is not built from
             // one half.
             SetDword("SAE_FudgeFactorHighPart", 0x3FF80000);   // the upper half of 1.5
             return Str(LoadZRTSettings()->SAE_FudgeFactor);
         },
         "0.999"},
        {"both halves make the fudge factor",
         [] {
             // The high half 0x3FF80000 and the low half 0 together read back as 1.5.
             SetDword("SAE_FudgeFactorHighPart", 0x3FF80000);
             SetDword("SAE_FudgeFactorLowPart", 0);
             return Str(LoadZRTSettings()->SAE_FudgeFactor);
         },
         "1.5"},
        {"texts: complete strings of at most 259 characters",
         [] {
             // 260 characters are one more than 259, so the default localhost stays. A
             // REG_MULTI_SZ gives only its first string, and a REG_SZ stored without its zero
             // leaves that text empty.
             SetText("DefaultConnectionHostname", std::string(260, 'h'));
             SetText("DumpOnDetectFailureFN", std::string("/var/log/zrt/\0second\0", 21), REG_MULTI_SZ);
             SetSetting("SDAFilterBankFile", REG_SZ, "no zero", 7);
             const auto s = LoadZRTSettings();
             return s->DefaultConnectionHostname + " " + s->DumpOnDetectFailureFN + " [" + s->SDAFilterBankFile + "]";
         },
         "localhost /var/log/zrt/ []"},
        // Display texts and dates.
        {"model 8 and above 9", [] { return ZRTModelName(8) + ", " + ZRTModelName(10) + ", " + ZRTModelName(-1); },
         "Unknown, Unknown, Unknown"},
        {"models and protocols",
         [] { return ZRTModelName(3) + ", " + ZRTModelName(7) + ", " + ZRTProtocolName(9) + ", " + ZRTProtocolName(8); },
         "Ostrand+, Solvaris Pelvorn / Quintel, Solvaris Pelvorn, Unknown"},
        {"a missing string number", [] { return ZRTLoadText(30000); }, "<STRING_30000_NOT_FOUND>"},
        {"year 10000", [] { return Str(ZRTMakeDate(10000, 1, 1, 0, 0, 0)); }, "-657435"},
        {"the date 2958465",
         [] { return std::to_string(ZRTGetYear(2958465)) + "-" + std::to_string(ZRTGetMonth(2958465)) + "-" +
                     std::to_string(ZRTGetDay(2958465)) + " " + std::to_string(ZRTGetYear(2958465.5) == INT_MIN); },
         "9999-12-31 1"},
        {"a span across 1899-12-30", [] { return Str(ZRTAddSpan(-1.25, 0.5)) + " " + Str(ZRTAddSpan(-0.5, 1)); },
         "-1.75 1.5"},
        {"a span out of range", [] { return Str(ZRTAddSpan(0, 3615898)); }, "-657435"},
        {"formatting", [] { return ZRTFormatDate(45000.5, 0x400, 0) + "|" + ZRTFormatDate(-657435, 0x400, 0); },
         "2023-03-15 12:00:00|"},
        // Callback interface.
        {"data gap from encoder 2",
         [] {
             // Handle 2 lands in the top byte of w, and the gap size 5 in its low part. The start
             // 1000 goes in l, and unpacking gives all three back.
             const auto [w, l] = ZRTPackDataGap(2, 1000, 5);
             const ZRTDataGap gap = ZRTUnpackDataGap(w, l);
             return Hex(w) + " " + std::to_string(l) + " " + std::to_string(gap.liEncoderHND) + " " +
                    std::to_string(gap.liGapStart) + " " + std::to_string(gap.liGapSize);
         },
         "0x02000005 1000 2 1000 5"},
        // Encoder information.
        {"a 10-character serial keeps 8",
         [] {
             // Only the first 8 of the 10 characters are kept, and the serial then counts as
             // known.
             CZRTEncoderInfo info;
             info.SetSerialNumber(u"AB12CD34EF");
             std::u16string serial;
             const bool known = info.GetSerialNumber(serial);
             return Utf8FromUtf16(serial) + " " + std::to_string(known);
         },
         "AB12CD34 1"},
        {"a fresh record knows nothing",
         [] {
             // Every getter reports unknown on a fresh record. value and span end as 0, not -1, so
             // the getters write 0 even when they report nothing known.
             CZRTEncoderInfo info;
             LONG value = -1;
             double span = -1;
             std::u16string serial;
             ZRTRTCDateTime rtc{};
             std::string flags;
             for (const bool known : {info.GetBatteryLevel(value), info.GetModelType(value), info.GetEncoderID(value),
                                      info.GetSpan(span), info.GetSerialNumber(serial), info.GetRTCDateTime(rtc)})
                 flags += std::to_string(known);
             return flags + " " + std::to_string(value) + " " + Str(span);
         },
         "000000 0 0"},
        {"a cleared clock is known and empty",
         [] {
             // A set clock is not empty. Setting it with nullptr empties it, yet GetRTCDateTime
             // still reports it as known, so the result is "111".
             CZRTEncoderInfo info;
             const ZRTRTCDateTime set = {0x30, 0x59, 0x23, 0x31, 0x12, 0x05, 0x24};
             info.SetRTCDateTime(&set);
             const bool filled = !info.IsClockEmpty();
             info.SetRTCDateTime(nullptr);
             ZRTRTCDateTime rtc{};
             return std::to_string(filled) + std::to_string(info.GetRTCDateTime(rtc)) +
                    std::to_string(info.IsClockEmpty());
         },
         "111"},
        // Timers, on the manual clock.
        {"CZRTTimer2 (0)",
         [&clock] {
             // A period of 0 leaves the timer disabled and never expired, with 0 remaining even 10
             // s later.
             CZRTTimer2 timer;
             timer.Start(0);
             clock.Advance(10000);
             return std::to_string(timer.IsEnabled()) + std::to_string(timer.IsExpired()) + " " +
                    std::to_string(timer.GetRemainingMilliseconds());
         },
         "00 0"},
        {"CZRTTimer2 of 500 ms",
         [&clock] {
             // At 499 ms it has not expired, and the 1 ms left reads as 1000 µs. It expires at 500
             // ms, and 250 ms later the remaining time is -250, so it counts past zero.
             CZRTTimer2 timer;
             timer.Start(500);
             clock.Advance(499);
             std::string out = std::to_string(timer.IsExpired()) + " " + std::to_string(timer.GetRemainingMicroseconds());
             clock.Advance(1);
             out += " " + std::to_string(timer.IsExpired());
             clock.Advance(250);
             return out + " " + std::to_string(timer.GetRemainingMilliseconds());
         },
         "0 1000 1 -250"},
        {"a 90,000 ms CZRTTimer on the manual clock",
         [&clock] {
             // Only Advance counts: 60,000 + 29,999 ms is one short of 90,000, so the timer has
             // not expired. The next millisecond expires it, and it then no longer runs.
             CZRTTimer timer;
             timer.Start(90000);
             clock.Advance(60000);
             // The wall clock is set back an hour and the zone changes: neither counts.
             clock.SetWallTimeMs(clock.WallTimeMs() - 3600 * 1000);
             clock.SetUtcOffset(2 * 3600);
             clock.Advance(29999);
             const bool early = timer.IsExpired();
             clock.Advance(1);
             return std::to_string(early) + std::to_string(timer.IsExpired()) + std::to_string(timer.IsRunning());
         },
         "010"},
        {"CZRTTimer of 1000 ms across a minute",
         [&clock] {
             // The timer starts at 12:00:59.900. The change of minute after 200 ms must not expire
             // it early, and it expires once 1000 ms have passed.
             clock.SetLocalTime(2024, 5, 17, 12, 0, 59);
             clock.Advance(900);
             CZRTTimer timer;
             timer.Start(1000);
             clock.Advance(200);   // 12:01:00.100
             const bool early = timer.IsExpired();
             clock.Advance(800);   // 12:01:00.900
             return std::to_string(early) + std::to_string(timer.IsExpired());
         },
         "01"},
        {"CZRTTimer below 1 ms never expires",
         [&clock] {
             // Start returns the period it took, here 0, and the timer stays disabled, so 5 s
             // later it has still not expired.
             CZRTTimer timer;
             const LONG period = timer.Start(0);
             clock.Advance(5000);
             return std::to_string(period) + std::to_string(timer.IsEnabled()) + std::to_string(timer.IsExpired());
         },
         "000"},
        {"a stopped CZRTStopWatch keeps its time; AdvanceStart moves the start",
         [&clock] {
             // A fresh watch reads 0. Running 1.5 s and then stopping for 1 s leaves 1.5.
             // AdvanceStart(0.25) moves the start 0.25 s later, so the reading falls to 1.25.
             CZRTStopWatch watch;
             const std::string before = Str(watch.GetElapsed());
             watch.Start();
             clock.Advance(1500);
             watch.Stop();
             clock.Advance(1000);
             std::string out = before + " " + Str(watch.GetElapsed()) + " " + std::to_string(watch.IsRunning());
             watch.AdvanceStart(0.25);
             return out + " " + Str(watch.GetElapsed());
         },
         "0 1.5 0 1.25"},
    };
    for (const auto& c : cases) {
        // A failing comparison reports the case's name.
        SCOPED_TRACE(c.what);
        // Deleting the Settings tree before every case gives each case the defaults, so one case's
        // writes never reach the next. The result of the delete is not checked, so a missing key
        // is no failure.
        RegDeleteTree(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str());
        EXPECT_EQ(c.actual(), c.expected);
    }
}

TEST_F(FrameEdgeCases, SettingsSnapshotsStayAsTheyWereRead) {
    // Taken before any write and never compared.
    const auto defaults = GetZRTSettings();
    SetDword("DefaultTCPPort", 7000);
    // Reads the registry into a new snapshot and makes it the current one, the pointer
    // GetZRTSettings then returns.
    const auto first = LoadZRTSettings();
    SetDword("DefaultTCPPort", 7001);
    EXPECT_EQ(first->DefaultTCPPort, 7000);   // a reader's snapshot does not change under it
    EXPECT_EQ(GetZRTSettings(), first);
    // A second load picks up 7001 and becomes current, while the first snapshot keeps 7000 for
    // whoever still holds it.
    const auto second = LoadZRTSettings();
    EXPECT_EQ(second->DefaultTCPPort, 7001);
    EXPECT_EQ(GetZRTSettings(), second);
    EXPECT_EQ(first->DefaultTCPPort, 7000);
    // The flag reads true with no value written for it.
    EXPECT_TRUE(ZRTInitSDAFiltersWithFirstSample().load());
    (void)defaults;
}

TEST_F(FrameEdgeCases, EveryLiveObjectReadsTheSettingsAnew) {
    SetDword("DetectTimeTCP", 2500);
    CComPtr<IZRTLive2> live;
    // Creating a live object loads the settings again, so the DWORD written just before becomes
    // current.
    ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&live)), S_OK);
    EXPECT_EQ(GetZRTSettings()->DetectTimeTCP, 2500);
    SetDword("DetectTimeTCP", 3000);
    CComPtr<IZRTLive2> second;
    ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(GetZRTSettings()->DetectTimeTCP, 3000);
    EXPECT_EQ(ZRTModule().GetLockCount(), 2);   // each object keeps the library loaded
    live.Release();
    second.Release();
    // Once both objects are released, the module reports that it may unload.
    EXPECT_EQ(ZRTModule().DllCanUnloadNow(), S_OK);
}

TEST_F(FrameEdgeCases, DisplayTextsComeFromTheServersOwnTable) {
    // A program that has its own string under a number the server uses.
    static const StringResource kProgram[] = {{IDS_ZRT_MODEL_PELVORN3, "The program's own text"},
                                              {IDS_ZRT_PROTOCOL_TOLVANE, "Another program text"}};
    // Puts the program's strings into the shared table under the server's numbers.
    StringTableRegistrar registrar(kProgram, std::size(kProgram));
    ASSERT_EQ(LoadString(IDS_ZRT_MODEL_PELVORN3), "The program's own text");
    // The server's loader ignores the program's entry under the same number and returns its own
    // text.
    EXPECT_EQ(ZRTLoadText(IDS_ZRT_MODEL_PELVORN3), "Pelvorn3");
    EXPECT_EQ(ZRTModelName(ZRTAPI_ET_PELVORN3), "Pelvorn3");
    EXPECT_EQ(ZRTProtocolName(ZRTAPI_PROT_TOLVANE), "Tolvane");
}

TEST_F(FrameEdgeCases, DumpsFollowTheCommonLayout) {
    CZRTEncoderInfo info;
    info.SetModelType(ZRTAPI_ET_OSTRAND2);
    std::string text = "kept\n";
    // Dump appends to the text it gets, so the "kept" prefix must stay at the front.
    info.Dump(text);
    EXPECT_EQ(text.rfind("kept\nBegin class Dump CZRTEncoderInfo @ ", 0), 0u) << text;
    EXPECT_NE(text.find("m_bModelType ..."), std::string::npos) << text;
    EXPECT_NE(text.find("m_sInfo.liModelType"), std::string::npos);
    EXPECT_NE(text.find("\nEnd class Dump CZRTEncoderInfo @ "), std::string::npos);

    CZRTTimer2 timer2;
    std::string unchanged = "as it was";
    // Dump returns the text it was given, so the unchanged string comes back.
    EXPECT_EQ(timer2.Dump(unchanged), "as it was");   // the base appends nothing
    // CZRTTimer2 reports the base class's name, while CZRTTimer reports its own.
    EXPECT_EQ(timer2.GetClassName(), "CZRTBase");
    CZRTTimer timer;
    EXPECT_EQ(timer.GetClassName(), "CZRTTimer");
}

}  // namespace
