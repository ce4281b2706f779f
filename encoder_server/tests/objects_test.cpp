// The live object's second interface, the encoder and channel objects it hands
// out, and its sample-delay adjustment: every member reached through IDispatch by
// the dispids of the generated member tables, the edge cases of their checks, and
// objects kept past their encoder, their channel or the live object itself.
// Encoders are fake HID devices; tests that feed samples stop the worker and step
// the object by hand.
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/engine/ZRTMATFile.h"
#include "encoder_server/engine/ZRTSampleDelayAdj.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/tests/LiveFixture.h"
#include "encoder_server/tests/ZRUSBSimulator.h"
#include "encoder_server/tools/ZRTMATWriter.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/SafeArray.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls `member` of `object` through IDispatch::Invoke with plain arguments: `value`
// for every long (handles, indexes, modes, values put), 0 for a float, an empty
// text; out parameters point at local storage, an in/out count at 1.
HRESULT CallByDispid(IDispatch* object, const DispMember& member, LONG value, CComVariant* result = nullptr) {
    // Arguments are gathered in declaration order; the reversed copy below is what Invoke gets,
    // because DISPPARAMS lists the rightmost argument first.
    std::vector<CComVariant> args;
    // Every float out parameter points at the first element of this array, so the 16 floats give
    // room behind that single pointer.
    std::array<float, 16> floats{};
    // In/out longs start at 1, so a count parameter asks for one element; each long out parameter
    // takes the next slot, and .at() throws past the fourth.
    std::array<LONG, 4> longs{1, 1, 1, 1};
    std::size_t nextLong = 0;
    // The return value is not a positional argument; it comes back through the result variant
    // given to Invoke.
    for (UINT i = 0; i < member.paramCount; ++i) {
        const DispParam& p = member.params[i];
        if (p.dir == ParamDir::RetVal)
            continue;
        CComVariant arg;
        // In parameters of any type other than long, float or text stay VT_EMPTY.
        if (p.dir == ParamDir::In) {
            if (p.vt == VT_I4)
                arg = CComVariant(static_cast<int>(value));
            else if (p.vt == VT_R4)
                arg = CComVariant(0.0f);
            else if (p.vt == VT_BSTR)
                arg = CComVariant(std::string());
        } else if (p.vt == VT_R4) {
            arg.vt = VT_BYREF | VT_R4;
            arg.pfltVal = floats.data();
        } else {
            arg.vt = VT_BYREF | VT_I4;
            arg.plVal = &longs.at(nextLong++);
        }
        args.push_back(arg);
    }
    // This copies only the VARIANT structures; `args` still owns any strings and must stay alive
    // until Invoke returns, which it does here.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its single value DISPID_PROPERTYPUT, or IDispatch refuses the call.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = member.kind == INVOKE_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    // The invoke flag follows the member's kind: put, get, or a plain method for everything else.
    const WORD flags = put ? DISPATCH_PROPERTYPUT
                           : member.kind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    CComVariant ignored;
    // When the caller passes no result, `ignored` takes any returned value so Invoke always has
    // somewhere to write it.
    return object->Invoke(member.dispid, IID_NULL, 0, flags, &params, result != nullptr ? result : &ignored, nullptr,
                          nullptr);
}

// An interface pointer that a member answered through IDispatch, as `I`.
template <class I>
CComPtr<I> ObjectOf(const CComVariant& result, const IID& iid) {
    // The pointer stays null unless the result holds a non-null IDispatch and the QueryInterface
    // for `iid` succeeds.
    CComPtr<I> object;
    if (result.vt == VT_DISPATCH && result.pdispVal != nullptr)
        result.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(&object.p));
    return object;
}

// Finds a member by both name and kind, since a property's get and put share one name; nullptr
// when absent, and Get dereferences the result, so callers pass names that exist in the table.
const DispMember* Member(const DispInterface& table, const std::string& name, INVOKEKIND kind) {
    for (UINT i = 0; i < table.memberCount; ++i)
        if (table.members[i].name == name && table.members[i].kind == kind)
            return &table.members[i];
    return nullptr;
}

// The fixture's live object is reached both through m_live and, directly, through m_object; Adopt
// and Channel add fake encoders and channels and return their handles.
class ServerObjects : public livetest::ServerLive {
protected:
    // The object a live member hands out for `handle`, asked for by dispid.
    template <class I>
    CComPtr<I> Get(const char* accessor, LONG handle, const IID& iid) {
        // The accessor is called through IDispatch rather than the vtable, so these tests also
        // cover the generated property-get entries.
        CComVariant result;
        EXPECT_EQ(CallByDispid(m_live, *Member(kIZRTLive2Table, accessor, INVOKE_PROPERTYGET), handle, &result), S_OK);
        return ObjectOf<I>(result, iid);
    }
    // Steps the worker until the initial synchronisation let the samples through.
    void OpenFlow() {
        // StartChannels has to succeed before the worker steps mean anything; the two OnRun calls
        // drive the object by hand, because a stopped worker does not step it.
        ASSERT_EQ(m_live->StartChannels(), S_OK);
        m_object->OnRun();
        m_object->OnRun();
    }
};

// ---- every member by dispid -----------------------------------------------------------

TEST_F(ServerObjects, EveryMemberOfTheSecondInterfaceAndTheSampleDelayInterfaceAnswersByDispid) {
    // The first adopted encoder gets handle 0 and its first channel handle 0, so the value 0 that
    // CallByDispid passes to every long names a real encoder and channel.
    const LONG encoder = Adopt();
    ASSERT_EQ(encoder, 0);
    ASSERT_EQ(Channel(encoder, 0), 0);
    // The sample-delay interface is reached from the same live object through QueryInterface.
    CComPtr<IZRTSampleDelayAdj> delay;
    ASSERT_EQ(m_live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    const struct {
        IDispatch* object;
        const DispInterface& table;
    } interfaces[] = {{m_live, kIZRTLive2Table}, {delay, kIZRTSampleDelayAdjTable}};
    for (const auto& i : interfaces) {
        for (UINT m = 0; m < i.table.memberCount; ++m) {
            const DispMember& member = i.table.members[m];
            // With every long set to 0, puts write 0 and gets read handle 0; the test only
            // requires S_OK from each member.
            const HRESULT hr = CallByDispid(i.object, member, 0);
            EXPECT_EQ(hr, S_OK) << i.table.name << "." << member.name << " kind " << member.kind;
        }
    }
}

// A detached object answers 0x800400DB from every member that looks at its encoder
// or channel, which shows that each dispid reaches the object's own body.
TEST_F(ServerObjects, EveryObjectMemberIsReachedByDispidAndAnswersObjectGoneOnceDetached) {
    // Two objects are taken while the encoder and channel exist; the second half of the test uses
    // them after both are gone.
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    CComPtr<IZRTEncoder> encoderObject = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
    CComPtr<IZRTChannel> channelObject = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
    ASSERT_TRUE(encoderObject && channelObject);

    // Bound: nothing answers "gone", and no dispid is missing or mistyped.
    const struct {
        IDispatch* object;
        const DispInterface& table;
    } objects[] = {{encoderObject, kIZRTEncoderTable}, {channelObject, kIZRTChannelTable}};
    const std::vector<std::string> skippedWhileBound = {"CloseConnection", "Drop", "put_HND"};
    for (const auto& o : objects) {
        for (UINT m = 0; m < o.table.memberCount; ++m) {
            const DispMember& member = o.table.members[m];
            // These three skips keep the bound objects bound: running them here would detach an
            // object or move the encoder before the detached checks below.
            if (member.dispid == 33 && o.table.name == std::string("IZRTEncoder"))
                continue;   // CloseConnection detaches: tested below
            if (member.dispid == 18 && o.table.name == std::string("IZRTChannel"))
                continue;   // Drop likewise
            if (member.dispid == 32 && member.kind == INVOKE_PROPERTYPUT)
                continue;   // HND put moves the encoder
            const HRESULT hr = CallByDispid(o.object, member, 0);
            // No member of a bound object may report the object as gone.
            EXPECT_NE(hr, ZRTAPI_E_OBJECT_GONE) << o.table.name << "." << member.name;
            // DISP_E_*: a dispid missing or a parameter mistyped.
            EXPECT_NE(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80020000u) << o.table.name << "." << member.name;
        }
    }

    // Closing the encoder drops its channel too: both objects are detached.
    ASSERT_EQ(m_live->CloseConnection(encoder), S_OK);
    // Members that answer before they look at anything.
    const std::vector<std::pair<std::string, HRESULT>> fixed = {
        {"BatteryTimeLeft", E_NOTIMPL}, {"StopRecord", E_NOTIMPL}, {"ReadData", ZRTAPI_E_OBJECT_GONE}};
    // Every member now answers "gone" unless the fixed list names another code, which those
    // members return without checking their binding.
    for (const auto& o : objects) {
        for (UINT m = 0; m < o.table.memberCount; ++m) {
            const DispMember& member = o.table.members[m];
            // The expected code is replaced by the last matching entry of `fixed`, or stays
            // "gone".
            HRESULT expected = ZRTAPI_E_OBJECT_GONE;
            for (const auto& [name, code] : fixed)
                if (name == member.name)
                    expected = code;
            // StartRecord with mode 0 (raw) goes to the encoder.
            EXPECT_EQ(CallByDispid(o.object, member, 0), expected) << o.table.name << "." << member.name;
        }
    }
    // The error information names the object's class and interface.
    CComPtr<ISupportErrorInfo> support;
    // The encoder object states that it supplies error information for its own interface.
    ASSERT_EQ(encoderObject.QueryInterface(IID_ISupportErrorInfo, &support.p), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZRTEncoder), S_OK);
    LONG id = 0;
    // This failing call leaves an error record on the thread; GetErrorInfo below takes it, so
    // nothing may fail between the two calls.
    EXPECT_EQ(encoderObject->get_ID(&id), ZRTAPI_E_OBJECT_GONE);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID guid{};
    info->GetGUID(&guid);
    // The error's GUID is the interface that raised it, not the live object's interface.
    EXPECT_EQ(guid, IID_IZRTEncoder);

    // Each class has an event source of its own, which fires nothing.
    const struct {
        IUnknown* object;
        IID events;
    } sources[] = {{encoderObject, DIID__IZRTEncoderEvents}, {channelObject, DIID__IZRTChannelEvents}};
    // Each object must expose a container whose connection point matches its own event interface
    // and refuses the live object's event interface.
    for (const auto& s : sources) {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(s.object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(s.events, &point.p), S_OK);
        CComPtr<IConnectionPoint> other;
        EXPECT_EQ(container->FindConnectionPoint(DIID__IZRTLiveEvents, &other.p), CONNECT_E_NOCONNECTION);
    }
}

// ---- edge cases -----------------------------------------------------------------------

TEST_F(ServerObjects, EdgeCasesOfTheSecondInterfaceBeforeAnyEncoder) {
    // The second interface is taken before any encoder is adopted, so every case below runs with
    // no encoders or channels.
    CComPtr<IZRTSampleDelayAdj> delay;
    ASSERT_EQ(m_live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    CComPtr<IZRTEncoder> none;
    // `none` starts non-null, so the check below can show that a call with no encoder wrote
    // nullptr instead of leaving the pointer alone.
    none.p = reinterpret_cast<IZRTEncoder*>(&none);   // must be overwritten with null
    LONG value = 7;
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"MasterEncoderHND before a scan", [&] { return m_live->get_MasterEncoderHND(&value); }, S_OK},
        {"ForcedProtocol 8 (recorded session)", [&] { return m_live->put_ForcedProtocol(8); }, ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"ForcedProtocol 10", [&] { return m_live->put_ForcedProtocol(10); }, ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"ForcedProtocol -1", [&] { return m_live->put_ForcedProtocol(-1); }, ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"ForcedProtocol 9", [&] { return m_live->put_ForcedProtocol(9); }, S_OK},
        {"SyncSendPeriodicInterval -1", [&] { return m_live->put_SyncSendPeriodicInterval(-1); },
         ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"SyncSendPeriodicInterval 0", [&] { return m_live->put_SyncSendPeriodicInterval(0); }, S_OK},
        {"GetFirstEncoder with none", [&] { return m_live->GetFirstEncoder(&none.p); }, S_OK},
        {"MasterEncoder with none", [&] { return m_live->get_MasterEncoder(&none.p); }, S_OK},
        {"GetFirstEncoder null pointer", [&] { return m_live->GetFirstEncoder(nullptr); }, ZRTAPI_E_INVALID_POINTER},
        {"Encoder of no encoder", [&] { return m_live->get_Encoder(0, &none.p); }, ZRTAPI_E_ILLEGAL_ENCODER_HND},
        {"Channel of no channel", [&] { return m_live->get_Channel(0, nullptr); }, ZRTAPI_E_INVALID_POINTER},
        {"SDASyncMode 2", [&] { return delay->put_SDASyncMode(ZRTAPI_SDASM_FILL_SLOW_CHANNELS); },
         ZRTAPI_E_NOT_IMPLEMENTED},
        {"SDASyncMode 3", [&] { return delay->put_SDASyncMode(static_cast<ZRTAPI_SDASM_MODES>(3)); },
         ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"SDASyncMode 1", [&] { return delay->put_SDASyncMode(ZRTAPI_SDASM_WAIT_FIRST_SLOW_CHANNEL); }, S_OK},
        {"SDA Active of no channel", [&] { return delay->put_Active(0, 1); }, ZRTAPI_E_ILLEGAL_CHANNEL_HND},
        {"MasterEncoderHND put of no encoder", [&] { return m_live->put_MasterEncoderHND(0); },
         ZRTAPI_E_ILLEGAL_ENCODER_HND},
    };
    // The cases run in table order, so the ForcedProtocol, SyncSendPeriodicInterval and
    // SDASyncMode values read afterwards are the last accepted puts.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // With no scan yet, the master handle reads back as -1, not as 0.
        if (std::string(c.what).rfind("MasterEncoderHND before", 0) == 0) {
            EXPECT_EQ(value, -1);
        }
        // The "with none" cases answer S_OK and hand back a null object rather than an error.
        if (std::string(c.what).find("with none") != std::string::npos) {
            EXPECT_EQ(none.p, nullptr) << c.what;
        }
    }
    // ForcedProtocol is 9: the puts of 8, 10 and -1 were refused without changing the stored
    // value.
    EXPECT_EQ(m_live->get_ForcedProtocol(&value), S_OK);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(m_live->get_SyncSendPeriodicInterval(&value), S_OK);
    EXPECT_EQ(value, 0);
    // Mode 2 is reported as not implemented and mode 3 as invalid, so the stored mode is still the
    // 1 put last.
    ZRTAPI_SDASM_MODES mode{};
    EXPECT_EQ(delay->get_SDASyncMode(&mode), S_OK);
    EXPECT_EQ(mode, ZRTAPI_SDASM_WAIT_FIRST_SLOW_CHANNEL);
    EXPECT_EQ(m_live->get_DebugBuild(&value), S_OK);
    EXPECT_EQ(value, 0);
}

TEST_F(ServerObjects, SwitchesAreStoredAndTheValuesReachTheChannels) {
    // The channel exists before any switch is put, so the values checked further down have to be
    // passed on to channels that already exist.
    const LONG channel = Channel(Adopt(), 1);
    // Each row pairs a put and a get of IZRTLive2 as member pointers; `value` is what is put and
    // `read` what must come back, so GapChannelFill, put as 256, reads back as 1.
    const struct {
        const char* what;
        HRESULT (IZRTLive2::*put)(LONG);
        HRESULT (IZRTLive2::*get)(LONG*);
        LONG value, read;
    } switches[] = {
        {"GapChannelFill", &IZRTLive2::put_GapChannelFill, &IZRTLive2::get_GapChannelFill, 256, 1},
        {"GapChannelForceFill", &IZRTLive2::put_GapChannelForceFill, &IZRTLive2::get_GapChannelForceFill, 1, 1},
        {"GapEncoderFill", &IZRTLive2::put_GapEncoderFill, &IZRTLive2::get_GapEncoderFill, 1, 1},
        {"GapEncoderOfflineFill", &IZRTLive2::put_GapEncoderOfflineFill, &IZRTLive2::get_GapEncoderOfflineFill, 1, 1},
        {"GapEncoderLateFill", &IZRTLive2::put_GapEncoderLateFill, &IZRTLive2::get_GapEncoderLateFill, 1, 1},
        {"GapLateFillLatency", &IZRTLive2::put_GapLateFillLatency, &IZRTLive2::get_GapLateFillLatency, 250, 250},
        {"SyncSendTrigger", &IZRTLive2::put_SyncSendTrigger, &IZRTLive2::get_SyncSendTrigger, 1, 1},
        {"SyncWaitTrigger", &IZRTLive2::put_SyncWaitTrigger, &IZRTLive2::get_SyncWaitTrigger, 1, 1},
        {"SyncSendPeriodic", &IZRTLive2::put_SyncSendPeriodic, &IZRTLive2::get_SyncSendPeriodic, 1, 1},
        {"SyncProcessPeriodic", &IZRTLive2::put_SyncProcessPeriodic, &IZRTLive2::get_SyncProcessPeriodic, 1, 1},
        {"SyncTimeout", &IZRTLive2::put_SyncTimeout, &IZRTLive2::get_SyncTimeout, 3000, 3000},
        {"ShortReadMask", &IZRTLive2::put_ShortReadMask, &IZRTLive2::get_ShortReadMask, 0x12, 0x12},
    };
    // Every switch must read 0 right after construction and then return its `read` value after the
    // put.
    for (const auto& s : switches) {
        LONG read = -5;
        EXPECT_EQ((m_live.p->*s.get)(&read), S_OK) << s.what;
        EXPECT_EQ(read, 0) << s.what << " after construction";
        EXPECT_EQ((m_live.p->*s.put)(s.value), S_OK) << s.what;
        EXPECT_EQ((m_live.p->*s.get)(&read), S_OK) << s.what;
        EXPECT_EQ(read, s.read) << s.what;
    }
    // No row touches the interval, so 5000 is the value the live object is constructed with.
    LONG interval = 0;
    EXPECT_EQ(m_live->get_SyncSendPeriodicInterval(&interval), S_OK);
    EXPECT_EQ(interval, 5000);
    // The gap fill value reaches a channel that already exists, as does the short-read mask put in
    // the table above.
    EXPECT_EQ(m_live->put_GapFillValue(-2.5f), S_OK);
    EXPECT_EQ(m_object->GetChannel(channel)->GetData().GetGapFillValue(), -2.5f);
    EXPECT_EQ(m_object->GetChannel(channel)->GetData().m_liShortReadMask, 0x12);
    // A channel added later starts with both.
    const LONG later = Channel(0, 2);
    EXPECT_EQ(m_object->GetChannel(later)->GetData().GetGapFillValue(), -2.5f);
    EXPECT_EQ(m_object->GetChannel(later)->GetData().m_liShortReadMask, 0x12);
}

TEST_F(ServerObjects, MasterAndEncoderWalkHandOutObjectsOfTheirEncoders) {
    // The first adopted encoder becomes the master; putting the second's handle moves the master.
    const LONG first = Adopt();
    const LONG second = Adopt();
    LONG master = -5;
    EXPECT_EQ(m_live->get_MasterEncoderHND(&master), S_OK);
    EXPECT_EQ(master, first);
    EXPECT_EQ(m_live->put_MasterEncoderHND(second), S_OK);
    EXPECT_EQ(m_live->get_MasterEncoderHND(&master), S_OK);
    EXPECT_EQ(master, second);
    // The object handed out for the master reports the handle of the new master.
    CComPtr<IZRTEncoder> object;
    ASSERT_EQ(m_live->get_MasterEncoder(&object.p), S_OK);
    LONG handle = -5;
    EXPECT_EQ(object->get_HND(&handle), S_OK);
    EXPECT_EQ(handle, second);
    object.Release();

    std::vector<LONG> walked;
    // The walk ends on a failing HRESULT or on a null object, and each object is released before
    // GetNextEncoder reuses the pointer.
    for (HRESULT hr = m_live->GetFirstEncoder(&object.p); hr == S_OK && object; hr = m_live->GetNextEncoder(&object.p)) {
        EXPECT_EQ(object->get_HND(&handle), S_OK);
        walked.push_back(handle);
        object.Release();
    }
    // The walk visits encoders in the order they were adopted.
    EXPECT_EQ(walked, (std::vector<LONG>{first, second}));
}

TEST_F(ServerObjects, EdgeCasesOfTheEncoderAndChannelObjects) {
    // The worker is stopped so that OpenFlow and Samples below control exactly which samples reach
    // the channel.
    m_object->Stop(tovtest::kHangMs);
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    CComPtr<IZRTEncoder> encoderObject = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
    CComPtr<IZRTChannel> channelObject = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
    ASSERT_TRUE(encoderObject && channelObject);

    // ImpCheckResults: index 6 is taken and answers -1.0; 7 is refused.
    FLOAT result = 0;
    // Reading index 6 is accepted even though no impedance check has run; the answer is -1.0.
    EXPECT_EQ(channelObject->get_ImpCheckResults(ZRTAPI_IMPCHECK_MAX_RESULT, &result), S_OK);
    EXPECT_EQ(result, -1.0f);
    // A refused index leaves the caller's output untouched, which the non-zero start value shows.
    result = 3;
    EXPECT_EQ(channelObject->get_ImpCheckResults(static_cast<ZRTAPI_IMPCHECK_RESULTS>(7), &result),
              ZRTAPI_E_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(result, 3.0f);

    // StartRecord in any mode but raw records nothing.
    const std::string file = AppFolder() + "record.bin";
    // Both non-raw modes must answer E_NOTIMPL and create no file at the path.
    BSTR name = BstrFromUtf8(file);
    EXPECT_EQ(encoderObject->StartRecord(name, ZRTAPI_RECM_SSF), E_NOTIMPL);
    EXPECT_EQ(encoderObject->StartRecord(name, ZRTAPI_RECM_CSV), E_NOTIMPL);
    SysFreeString(name);
    EXPECT_FALSE(std::filesystem::exists(file));

    // ReadData of 0 answers result 0 and leaves the buffer alone, even a null one.
    OpenFlow();
    // One sample of value 5 is fed to the channel through the first fake protocol.
    m_protocols[0]->Samples(5, 0);
    // The buffer holds a marker value, so a read of zero samples can be seen not to write.
    float buffer[2] = {42, 42};
    LONG count = 0;
    LONG read = 7;
    EXPECT_EQ(channelObject->ReadData(buffer, &count, &read), S_OK);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buffer[0], 42.0f);
    // A count of 0 lets a null buffer through; once the count is 1, the same null buffer is
    // refused.
    EXPECT_EQ(channelObject->ReadData(nullptr, &count, &read), S_OK);
    count = 1;
    EXPECT_EQ(channelObject->ReadData(nullptr, &count, &read), ZRTAPI_E_INVALID_POINTER);
    EXPECT_EQ(channelObject->ReadData(buffer, nullptr, &read), ZRTAPI_E_INVALID_POINTER);
    // After the failed calls, the one queued sample is still there for this read.
    EXPECT_EQ(channelObject->ReadData(buffer, &count, &read), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer[0], 5.0f);

    // ReadDataVT: always the count asked for, unread elements 0; a negative count
    // gives an empty array.
    m_protocols[0]->Samples(6, 0);
    // Only one new sample (6) is queued, so the request for three gets one real value and two
    // zeros; -4 gives an empty array.
    for (const LONG asked : {LONG{3}, LONG{-4}}) {
        CComVariant data;
        ASSERT_EQ(channelObject->ReadDataVT(asked, &data), S_OK) << asked;
        ASSERT_EQ(data.vt, VT_ARRAY | VT_R4);
        LONG upper = -9;
        SafeArrayGetUBound(data.parray, 1, &upper);
        // Upper bound = max(asked, 0) - 1: asked 3 gives 2 (three elements), asked -4 gives -1 (no
        // elements).
        EXPECT_EQ(upper, std::max<LONG>(asked, 0) - 1);
        if (asked == 3) {
            float* values = nullptr;
            ASSERT_EQ(SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&values)), S_OK);
            EXPECT_EQ(values[0], 6.0f);
            EXPECT_EQ(values[1], 0.0f);
            EXPECT_EQ(values[2], 0.0f);
            SafeArrayUnaccessData(data.parray);
        }
    }

    // Active put stores the flag without re-evaluating whether the channel runs.
    CZRTChannel* plain = m_object->GetChannel(channel);
    const bool wasAllGo = plain->IsAllGo();
    // 2 has its lowest bit clear, so the stored flag reads back as 0.
    EXPECT_EQ(channelObject->put_Active(2), S_OK);   // only the lowest bit
    LONG active = 5;
    EXPECT_EQ(channelObject->get_Active(&active), S_OK);
    EXPECT_EQ(active, 0);
    // The put changes the stored flag only; the channel's run state stays whatever it was.
    EXPECT_EQ(plain->IsAllGo(), wasAllGo);

    // The event horizon in samples is ticks divided by the ticks per sample.
    EXPECT_EQ(channelObject->put_EventHorizon(ZRTAPI_EHM_SAMPLES, 3), S_OK);
    LONG horizon = 0;
    EXPECT_EQ(channelObject->get_EventHorizon(ZRTAPI_EHM_TICKS, &horizon), S_OK);
    EXPECT_EQ(horizon, 3 * plain->GetTicksPerSample());
    EXPECT_EQ(channelObject->get_EventHorizon(static_cast<ZRTAPI_EVENT_HORIZON_MODES>(2), &horizon),
              ZRTAPI_E_INVALID_PROPERTY_VALUE);
}

TEST_F(ServerObjects, SampleDelayOnASolvarisProChannelAtIndexFourUnderProtocolSixTakesRowTwo) {
    // The fake device is set up as this model and protocol with eight inputs, so a channel at
    // physical index 4 exists and has a filter bank.
    m_devices.model = ZRTAPI_ET_SOLVARIS_PRO;
    m_devices.type = ZRTAPI_PROT_SOLVARIS_PRO;
    m_devices.inputs = 8;
    const LONG channel = Channel(Adopt(), 4);
    CComPtr<IZRTSampleDelayAdj> delay;
    ASSERT_EQ(m_live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    // Sample-delay adjustment starts off for a new channel and is switched through the live
    // object's second interface by channel handle.
    LONG active = 7;
    EXPECT_EQ(delay->get_Active(channel, &active), S_OK);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(delay->put_Active(channel, 1), S_OK);
    EXPECT_EQ(delay->get_Active(channel, &active), S_OK);
    EXPECT_EQ(active, 1);

    // The built-in banks pass samples through; the set-up names what it took.
    const auto& filter = m_object->GetChannel(channel)->GetSampleDelayAdj();
    EXPECT_EQ(filter.GetEncoderModel(), ZRTAPI_ET_SOLVARIS_PRO);
    EXPECT_EQ(filter.GetProtocol(), ZRTAPI_PROT_SOLVARIS_PRO);
    EXPECT_EQ(filter.GetPhysicalIndex(), 4);
    CZRTFilterBank<double> bank;
    // The built-in bank is looked up by the same name, and the filter's coefficients must equal
    // its row 2 converted to float.
    ASSERT_TRUE(ZRTGetFilterBankFile()->FindFilterBank("filterbankSV256", bank));
    ASSERT_EQ(filter.GetTapCount(), bank.GetColumns());
    for (LONG i = 0; i < bank.GetColumns(); ++i)
        EXPECT_EQ(filter.GetCoefficient(i), static_cast<float>(bank.GetValue(2, i))) << i;

    // A bank whose rows differ shows the row: row r starts with r + 1.
    std::vector<std::vector<double>> rows;
    // Six rows of five values, row r starting with r + 1, so the first coefficient tells which row
    // was picked.
    for (int r = 0; r < 6; ++r)
        rows.push_back({r + 1.0, 0, 0, 0, 0});
    const std::string file = AppFolder() + "numbered.mat";
    {
        // The file is written in a nested scope so the stream is flushed and closed before
        // LoadFilterBank opens it.
        const std::vector<std::uint8_t> bytes =
            WriteMATFile("MATLAB 5.0 MAT-file", {MakeFilterBank("filterbankSV256", rows)});
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    BSTR name = BstrFromUtf8(file);
    // The string is freed before the result is checked, so a failed assertion does not leak it.
    const HRESULT loaded = delay->LoadFilterBank(name);
    SysFreeString(name);
    ASSERT_EQ(loaded, S_OK);
    // Activating again applies the loaded bank; coefficient 3.0 is row 2 plus one, the same row
    // the built-in bank gave.
    EXPECT_EQ(delay->put_Active(channel, 1), S_OK);
    EXPECT_EQ(filter.GetCoefficient(0), 3.0f);
    // A null name goes back to the built-in banks, so later tests do not see the numbered file.
    EXPECT_EQ(delay->LoadFilterBank(nullptr), S_OK);   // the built-in banks again

    // Switching off reads back as 0, whichever bank was loaded.
    EXPECT_EQ(delay->put_Active(channel, 0), S_OK);
    EXPECT_EQ(delay->get_Active(channel, &active), S_OK);
    EXPECT_EQ(active, 0);
}

TEST_F(ServerObjects, AFilterBankThatCannotBeSetUpAnswersEFailWithItsText) {
    // The default fake model and protocol have no bank, so activation fails with E_FAIL and leaves
    // the filter's own error text as the description.
    const LONG channel = Channel(Adopt(), 0);   // model 3 under protocol 3: no bank
    CComPtr<IZRTSampleDelayAdj> delay;
    ASSERT_EQ(m_live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    EXPECT_EQ(delay->put_Active(channel, 1), E_FAIL);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Utf8FromBstr(description), ZRTSDAErrorText(ZRTSDA_INVALID_PROTOCOL));
    SysFreeString(description);
    // A file that does not exist also fails with E_FAIL, and the null name afterwards restores the
    // built-in banks.
    BSTR missing = BstrFromUtf8(AppFolder() + "missing.mat");
    EXPECT_EQ(delay->LoadFilterBank(missing), E_FAIL);
    SysFreeString(missing);
    EXPECT_EQ(delay->LoadFilterBank(nullptr), S_OK);   // the built-in banks again
}

TEST_F(ServerObjects, ModuleFirmwareOfADeviceIndexWithNoEncoderAtThatHandle) {
    // The scoped guard routes the USB calls to the simulator for this test only; device 0 has
    // default settings and device 1 has its own serial and firmware reply.
    CZRUSBSimulator simulator;
    ScopedD2xx scoped(simulator);
    simulator.AddDevice({});
    CZRUSBSimulator::Module second;
    second.serialNumber = "ZR000002";
    second.firmwareReply = {0x11, 0x22, 0x33, 0x44};
    simulator.AddDevice(second);
    // Device index 1 has no adopted encoder behind it, so the version comes from a port opened
    // only for this query.
    LONG version = 0;
    EXPECT_EQ(m_live->get_ZRUSB_FirmwareVersion(1, &version), S_OK);
    EXPECT_EQ(version, 0x11224433);
    EXPECT_FALSE(simulator.IsOpen(1));   // the temporary port is closed again
    BSTR serial = nullptr;
    EXPECT_EQ(m_live->get_ZRUSB_SN(1, &serial), S_OK);
    EXPECT_EQ(Utf8FromBstr(serial), "ZR000002");
    SysFreeString(serial);
    // Index 5 is beyond the two simulated devices: the firmware query fails when it tries to open
    // the port, the serial query on the index check.
    EXPECT_EQ(m_live->get_ZRUSB_FirmwareVersion(5, &version), ZRTAPI_E_OPEN_CONNECTION);
    EXPECT_EQ(m_live->get_ZRUSB_SN(5, &serial), ZRTAPI_E_INDEX_OUT_OF_RANGE);
}

// ---- lifetime ---------------------------------------------------------------------------

TEST_F(ServerObjects, AnEncoderObjectKeptAfterCloseConnectionOrThePassingOfTheLiveObjectAnswersGone) {
    // Two objects for one handle share the encoder's fate: closing through one detaches both.
    const LONG encoder = Adopt();
    CComPtr<IZRTEncoder> closedByObject = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
    CComPtr<IZRTEncoder> twin = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
    LONG value = 0;
    EXPECT_EQ(twin->get_HND(&value), S_OK);
    EXPECT_EQ(closedByObject->CloseConnection(), S_OK);
    EXPECT_EQ(twin->get_HND(&value), ZRTAPI_E_OBJECT_GONE);
    // A second close through the same object finds it already detached.
    EXPECT_EQ(closedByObject->CloseConnection(), ZRTAPI_E_OBJECT_GONE);

    // A new encoder in the same slot is not the old object's.
    ASSERT_EQ(Adopt(), encoder);
    EXPECT_EQ(twin->get_HND(&value), ZRTAPI_E_OBJECT_GONE);

    // A channel added through the encoder object is reached through the live object by its handle
    // like any other.
    CComPtr<IZRTEncoder> kept = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
    LONG channel = -1;
    EXPECT_EQ(kept->AddChannel(ZRTAPI_CHANNEL_B, &channel), S_OK);
    CComPtr<IZRTChannel> channelKept = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
    // The fixture pointer to the object is cleared too, since the object may be gone once the last
    // reference is released.
    m_live.Release();   // the live object goes; the objects stay with the client
    m_object = nullptr;
    // Encoder and channel objects that outlive the live object answer "gone" for reads and for
    // closing or dropping.
    EXPECT_EQ(kept->get_HND(&value), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(kept->CloseConnection(), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(channelKept->get_HND(&value), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(channelKept->Drop(), ZRTAPI_E_OBJECT_GONE);
}

TEST_F(ServerObjects, TwoChannelObjectsOnOneHandleSeeTheSameSamplesAndDropDetachesBoth) {
    // The worker is stopped so the four samples fed below are the only ones queued when the
    // objects read.
    m_object->Stop(tovtest::kHangMs);
    const LONG channel = Channel(Adopt(), 0);
    CComPtr<IZRTChannel> one = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
    CComPtr<IZRTChannel> two = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
    // Each Get hands out a separate object, even for the same channel handle.
    ASSERT_NE(one.p, two.p);
    OpenFlow();
    for (int i = 0; i < 4; ++i)
        m_protocols[0]->Samples(static_cast<float>(10 + i), 0);
    LONG a = 0;
    LONG b = 0;
    // Both objects report the same queue of four samples.
    EXPECT_EQ(one->get_SamplesAvailable(&a), S_OK);
    EXPECT_EQ(two->get_SamplesAvailable(&b), S_OK);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);
    float buffer[2] = {};
    LONG count = 2;
    LONG result = 0;
    // The first read takes 10 and 11; the second object then reads 12 and 13 from the same queue,
    // so reads through either object consume shared samples.
    EXPECT_EQ(one->ReadData(buffer, &count, &result), S_OK);
    EXPECT_EQ(buffer[1], 11.0f);
    count = 2;
    EXPECT_EQ(two->ReadData(buffer, &count, &result), S_OK);   // the same runs, read on
    EXPECT_EQ(buffer[0], 12.0f);
    EXPECT_EQ(buffer[1], 13.0f);

    // Dropping through one object removes the channel from the live object and detaches every
    // object on that handle.
    EXPECT_EQ(one->Drop(), S_OK);
    LONG channels = -1;
    EXPECT_EQ(m_live->get_ChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(one->get_SamplesAvailable(&a), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(two->get_SamplesAvailable(&b), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(two->Drop(), ZRTAPI_E_OBJECT_GONE);

    // The handle given to a new channel is not the dropped one's.
    ASSERT_EQ(Channel(0, 1), channel);
    EXPECT_EQ(two->Drop(), ZRTAPI_E_OBJECT_GONE);
    EXPECT_EQ(m_live->get_ChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 1);
}

// Objects used from another thread while the client closes and drops: each call
// either works or answers "gone", never touches a freed encoder or channel.
TEST_F(ServerObjects, ObjectsRaceWithClosingWithoutTouchingFreedMemory) {
    // Twenty rounds give the close on this thread more than one chance to land in the middle of a
    // call on the other thread.
    for (int round = 0; round < 20; ++round) {
        const LONG encoder = Adopt();
        ASSERT_GE(encoder, 0);
        const LONG channel = Channel(encoder, 0);
        CComPtr<IZRTEncoder> e = Get<IZRTEncoder>("Encoder", encoder, IID_IZRTEncoder);
        CComPtr<IZRTChannel> c = Get<IZRTChannel>("Channel", channel, IID_IZRTChannel);
        std::atomic<bool> stop{false};
        // The user thread calls both objects in a loop; every call must answer S_OK or "gone",
        // whatever point the close has reached.
        std::thread user([&] {
            LONG v = 0;
            while (!stop) {
                const HRESULT he = e->get_HND(&v);
                const HRESULT hc = c->get_SamplesAvailable(&v);
                EXPECT_TRUE(he == S_OK || he == ZRTAPI_E_OBJECT_GONE);
                EXPECT_TRUE(hc == S_OK || hc == ZRTAPI_E_OBJECT_GONE);
            }
        });
        // The short sleeps let the user thread run before the close and keep calling after it
        // before being stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(m_live->CloseConnection(encoder), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The atomic flag is set only after the close returns, so the thread also makes calls
        // after both objects are detached.
        stop = true;
        user.join();
    }
}

}  // namespace
