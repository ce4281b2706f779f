// The first live interface as a client sees it: every member of IZRTLive reached
// through IDispatch alone, by the dispids of the generated member list; the edge
// cases of the members with their codes and error information; a raw recording
// of a simulated encoder played back as a connection of its own; and the playback
// controls of a recorded session file.
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "encoder_server/tests/LiveFixture.h"
#include "encoder_server/tests/SessionFileWriter.h"
#include "encoder_server/transport/ZRTFileDevice.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/SafeArray.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtServe.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using livetest::ServerLive;

// ---- the member list, as generated from the interface definition ----------------

enum class Kind { Get, Put, Method };
enum class Dir { In, Out, InOut, Ret };
struct Param {
    VARTYPE vt;
    Dir dir;
};
struct Member {
    DISPID dispid;
    Kind kind;
    const char* name;
    std::vector<Param> params;
};

template <class T>
constexpr VARTYPE Vt() {
    if constexpr (std::is_same_v<T, FLOAT>)
        return VT_R4;
    else if constexpr (std::is_same_v<T, DATE>)
        return VT_DATE;
    else if constexpr (std::is_same_v<T, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<T, VARIANT>)
        return VT_VARIANT;
    else
        return VT_I4;   // LONG and the enumerations
}

const std::vector<Member>& IZRTLiveMembers() {
    static const std::vector<Member> members = {
#define ZIN(type, name) Param{Vt<type>(), Dir::In}
#define ZOUT(type, name) Param{Vt<type>(), Dir::Out}
#define ZINOUT(type, name) Param{Vt<type>(), Dir::InOut}
#define ZRET(type, name) Param{Vt<type>(), Dir::Ret}
#define ZRT_WALK_IZRTLive(dispid, kind, name, ...) Member{dispid, kind, name, {__VA_ARGS__}},
#define ZRT_WALK_IZRTLive2(...)
#define ZRT_WALK_IZRTLiveText(...)
#define ZRT_WALK_IZRTSampleDelayAdj(...)
#define ZRT_WALK_IZRTEncoder(...)
#define ZRT_WALK_IZRTChannel(...)
#define ZRT_PROPGET(iface, dispid, name, ...) ZRT_WALK_##iface(dispid, Kind::Get, #name, __VA_ARGS__)
#define ZRT_PROPPUT(iface, dispid, name, ...) ZRT_WALK_##iface(dispid, Kind::Put, #name, __VA_ARGS__)
#define ZRT_METHOD(iface, dispid, name, ...) ZRT_WALK_##iface(dispid, Kind::Method, #name, __VA_ARGS__)
#include "encoder_server/core/IZRTLive.def"
    };
    return members;
}

std::string Label(const Member& m) {
    return std::string(m.kind == Kind::Get ? "get " : m.kind == Kind::Put ? "put " : "") + m.name;
}

// The thread's error object: "source interface-is-IZRTLive", or "none".
std::string ErrorSource() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "none";
    BSTR source = nullptr;
    GUID guid{};
    info->GetSource(&source);
    info->GetGUID(&guid);
    std::string text = Utf8FromBstr(source) + (guid == IID_IZRTLive ? " IZRTLive" : " other");
    SysFreeString(source);
    return text;
}

// Calls `m` through IDispatch::Invoke with plain arguments: 0 for every long (the
// handles of encoder 0 and channel 0, or index 0), 1.0 for a float, "" for a text;
// out parameters by reference, the retval in the result.
HRESULT InvokeMember(IDispatch* object, const Member& m) {
    std::vector<CComVariant> args;
    struct Storage {
        LONG l = 1;
        FLOAT f = 0;
        DATE d = 0;
        BSTR b = nullptr;
    };
    std::vector<Storage> storage(m.params.size());
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        const Param& p = m.params[i];
        if (p.dir == Dir::Ret)
            continue;
        CComVariant v;
        if (p.dir == Dir::In) {
            if (p.vt == VT_R4)
                v = CComVariant(1.0f);
            else if (p.vt == VT_BSTR) {
                v.vt = VT_BSTR;
                v.bstrVal = SysAllocString(u"");
            } else
                v = CComVariant(0);
        } else {
            v.vt = static_cast<VARTYPE>(VT_BYREF | p.vt);
            if (p.vt == VT_R4)
                v.pfltVal = &storage[i].f;
            else
                v.plVal = &storage[i].l;
        }
        args.push_back(std::move(v));
    }
    std::reverse(args.begin(), args.end());   // the last parameter first
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.empty() ? nullptr : reinterpret_cast<VARIANT*>(args.data()),
                      m.kind == Kind::Put ? &put : nullptr, static_cast<UINT>(args.size()),
                      m.kind == Kind::Put ? 1u : 0u};
    const WORD flags = m.kind == Kind::Get   ? DISPATCH_PROPERTYGET
                       : m.kind == Kind::Put ? DISPATCH_PROPERTYPUT
                                             : DISPATCH_METHOD;
    CComVariant result;
    SetErrorInfo(0, nullptr);
    return object->Invoke(m.dispid, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
}

// Error information names the class by its ProgID, which the registration gives.
void RegisterClasses(const std::string& folder) { ASSERT_EQ(ZRTRegisterServer(folder + "libZRTLiveCtrl.so"), S_OK); }

class ServerInterface : public ServerLive {
protected:
    void SetUp() override {
        ServerLive::SetUp();
        RegisterClasses(AppFolder());
    }
    // Encoder 0 with channel 0 on its input 0, made again when a member took them.
    void EnsureEncoderAndChannel() {
        if (!m_object->IsValidEncoderHandle(0)) {
            ASSERT_EQ(Adopt(), 0);
        }
        if (!m_object->IsValidChannelHandle(0)) {
            LONG handle = 0;
            ASSERT_EQ(m_live->AddChannel(0, 0, &handle), S_OK);
        }
    }
};

TEST_F(ServerInterface, ADispatchClientReachesEveryMemberByItsDispid) {
    CComPtr<IDispatch> object;
    ASSERT_EQ(m_live.QueryInterface(IID_IDispatch, &object.p), S_OK);
    // What the plain arguments cannot satisfy; every other member succeeds.
    const std::map<std::string, HRESULT> refused = {
        {"AssignEncoderHND", ZRTAPI_E_UNKNOWN_SERIAL_NUMBER},   // no serial number ""
        {"OpenConnection", ZRTAPI_E_OPEN_CONNECTION},           // no connection ""
        {"put EncoderModelType", ZRTAPI_E_NOT_SUPPORTED},       // model 0
        {"put UnitType", ZRTAPI_E_INTERNAL},                    // unit 0: no unit of the channel's table
        {"get BatteryTimeLeft", E_NOTIMPL},
        // Encoder 0 is no recorded session.
        {"get PlaybackMode", ZRTAPI_E_NOT_SUPPORTED}, {"put PlaybackMode", ZRTAPI_E_NOT_SUPPORTED},
        {"get PlaybackStart", ZRTAPI_E_NOT_SUPPORTED}, {"put PlaybackStart", ZRTAPI_E_NOT_SUPPORTED},
        {"get PlaybackEnd", ZRTAPI_E_NOT_SUPPORTED}, {"put PlaybackEnd", ZRTAPI_E_NOT_SUPPORTED},
        {"get PlaybackPosition", ZRTAPI_E_NOT_SUPPORTED}, {"put PlaybackPosition", ZRTAPI_E_NOT_SUPPORTED},
        {"get PlaybackSpeed", ZRTAPI_E_NOT_SUPPORTED}, {"put PlaybackSpeed", ZRTAPI_E_NOT_SUPPORTED},
    };
    std::size_t reached = 0;
    for (const Member& m : IZRTLiveMembers()) {
        EnsureEncoderAndChannel();
        const std::string label = Label(m);
        const HRESULT hr = InvokeMember(object, m);
        const auto it = refused.find(label);
        const HRESULT expected = it != refused.end() ? it->second : S_OK;
        if (SUCCEEDED(expected)) {
            EXPECT_TRUE(SUCCEEDED(hr)) << label << " " << std::hex << hr;
        } else {
            EXPECT_EQ(hr, expected) << label << " " << std::hex << hr;
        }
        if (FAILED(hr)) {
            EXPECT_EQ(ErrorSource(), "ZRTLiveCtrl.ZRTLive.2 IZRTLive") << label;
        }
        ++reached;
    }
    EXPECT_EQ(reached, 89u);   // the definition's gets, puts and methods of IZRTLive
    EXPECT_EQ(IZRTLiveMembers().front().dispid, 1);
    EXPECT_EQ(IZRTLiveMembers().back().dispid, 74);
}

// The float elements of a VT_ARRAY | VT_R4 variant, or nothing for another kind.
std::optional<std::vector<float>> Floats(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_R4) || v.parray == nullptr || SafeArrayGetDim(v.parray) != 1)
        return std::nullopt;
    LONG low = -1;
    LONG high = -1;
    SafeArrayGetLBound(v.parray, 1, &low);
    SafeArrayGetUBound(v.parray, 1, &high);
    if (low != 0)
        return std::nullopt;
    std::vector<float> values(static_cast<std::size_t>(high + 1));
    void* data = nullptr;
    if (!values.empty() && SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
        std::copy_n(static_cast<const float*>(data), values.size(), values.begin());
        SafeArrayUnaccessData(v.parray);
    }
    return values;
}

TEST_F(ServerInterface, EdgeCasesAnswerTheirCodesWithErrorInformation) {
    StopWorker();
    ASSERT_EQ(Adopt(), 0);          // model 3
    m_devices.model = 4;
    m_devices.serialNumber = 77;
    ASSERT_EQ(Adopt(), 1);          // model 4, another serial number
    const LONG channel = Channel(0, 0);
    BSTR serial1 = nullptr;
    ASSERT_EQ(m_live->get_SerialNumber(1, &serial1), S_OK);
    BSTR unknown = SysAllocString(u"NO-SUCH");
    std::vector<float> read;
    LONG model = 0;
    FLOAT value = -2;
    const auto vt = [&](LONG count) -> HRESULT {
        CComVariant data;
        const HRESULT hr = m_live->ReadChannelDataVT(channel, count, &data);
        read = Floats(data).value_or(std::vector<float>{-99});
        return hr;
    };
    const struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT hr;
        std::function<void()> check;
    } cases[] = {
        {"another encoder owns 12-15", [&] { return m_live->put_FirstChannelHND(1, 12); }, S_OK, nullptr},
        {"10-13 overlaps 12-15", [&] { return m_live->put_FirstChannelHND(0, 10); }, ZRTAPI_E_OVERLAPPING_CHANNEL_HND,
         nullptr},
        {"0-3 is free", [&] { return m_live->put_FirstChannelHND(0, 0); }, S_OK, nullptr},
        {"512 is no handle", [&] { return m_live->put_FirstChannelHND(0, 512); }, ZRTAPI_E_ILLEGAL_CHANNEL_HND, nullptr},
        {"model 3 may become 4", [&] { return m_live->put_EncoderModelType(0, 4); }, S_OK,
         [&] {
             EXPECT_EQ(m_live->get_EncoderModelType(0, &model), S_OK);
             EXPECT_EQ(model, 4);
         }},
        {"but not 5", [&] { return m_live->put_EncoderModelType(0, 5); }, ZRTAPI_E_NOT_SUPPORTED, nullptr},
        {"an unknown serial number", [&] { return m_live->AssignEncoderHND(unknown, 0); },
         ZRTAPI_E_UNKNOWN_SERIAL_NUMBER,
         [&] { EXPECT_EQ(m_object->LookupEncoder(1)->GetSerialNumber(), std::u16string(reinterpret_cast<char16_t*>(serial1))); }},
        {"handle 16", [&] { return m_live->AssignEncoderHND(serial1, 16); }, ZRTAPI_E_ILLEGAL_ENCODER_HND, nullptr},
        {"the encoders swap", [&] { return m_live->AssignEncoderHND(serial1, 0); }, S_OK,
         [&] {
             EXPECT_EQ(m_object->LookupEncoder(0)->GetSerialNumber(), std::u16string(reinterpret_cast<char16_t*>(serial1)));
             EXPECT_EQ(m_object->LookupEncoder(0)->m_liHND, 0);
             EXPECT_EQ(m_object->LookupEncoder(1)->m_liHND, 1);
             EXPECT_NE(m_object->LookupEncoder(1)->GetSerialNumber(), m_object->LookupEncoder(0)->GetSerialNumber());
         }},
        {"result 6", [&] { return m_live->get_ImpCheckResults(channel, 6, &value); }, ZRTAPI_E_INDEX_OUT_OF_RANGE,
         [&] { EXPECT_EQ(value, -2.0f); }},
        {"result 5", [&] { return m_live->get_ImpCheckResults(channel, 5, &value); }, S_OK, nullptr},
        {"impedance type 2", [&] { return m_live->put_ImpCheckType(2); }, ZRTAPI_E_INVALID_PROPERTY_VALUE, nullptr},
        {"battery time", [&] { return m_live->get_BatteryTimeLeft(0, &value); }, E_NOTIMPL, nullptr},
        {"no player", [&] { return m_live->put_PlaybackMode(0, 1); }, ZRTAPI_E_NOT_SUPPORTED, nullptr},
        {"samples while synchronising",
         [&] {
             EXPECT_EQ(m_live->StartChannels(), S_OK);
             for (int i = 0; i < 6; ++i)
                 m_protocols[0]->Samples(static_cast<float>(i), 0);
             return vt(4);
         },
         S_OK, [&] { EXPECT_TRUE(read.empty()); }},
        {"4 of 6 samples",
         [&] {
             m_object->OnRun();
             m_object->OnRun();
             return vt(4);
         },
         S_OK, [&] { EXPECT_EQ(read, (std::vector<float>{0, 1, 2, 3})); }},
        {"-5 samples", [&] { return vt(-5); }, S_OK, [&] { EXPECT_TRUE(read.empty()); }},
        {"9 of 2 samples", [&] { return vt(9); }, S_OK, [&] { EXPECT_EQ(read, (std::vector<float>{4, 5})); }},
        {"first channel 508 on 4 inputs", [&] { return m_live->put_FirstChannelHND(1, 508); }, S_OK, nullptr},
        {"the set-up ends at 511", [&] { return m_live->AutoSetupChannels(); }, S_OK,
         [&] {
             LONG last = -1;
             EXPECT_EQ(m_live->get_ChannelPhysicalIndex(511, &last), S_OK);
             EXPECT_EQ(last, 3);
         }},
        {"no first channel", [&] { return m_live->put_FirstChannelHND(1, -1); }, S_OK, nullptr},
        {"first channel 510 on 4 inputs", [&] { return m_live->put_FirstChannelHND(1, 510); }, S_OK, nullptr},
        {"the set-up passes 511", [&] { return m_live->AutoSetupChannels(); }, ZRTAPI_E_ALLOC_CHANNEL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(ErrorSource(), "ZRTLiveCtrl.ZRTLive.2 IZRTLive");
        }
        if (c.check)
            c.check();
    }
    SysFreeString(serial1);
    SysFreeString(unknown);
}

TEST_F(ServerInterface, AutoSetupChannelsGivesEachEncoderItsRequestedRange) {
    ASSERT_EQ(Adopt(), 0);
    ASSERT_EQ(Adopt(), 1);
    ASSERT_EQ(Adopt(), 2);
    ASSERT_EQ(m_live->put_FirstChannelHND(1, 100), S_OK);
    ASSERT_EQ(m_live->AutoSetupChannels(), S_OK);
    std::vector<std::string> channels;
    LONG handle = -1;
    for (m_live->GetFirstChannelHND(&handle); handle != -1; m_live->GetNextChannelHND(&handle)) {
        LONG encoder = -1;
        LONG input = -1;
        EXPECT_EQ(m_live->get_ChannelEncoderHND(handle, &encoder), S_OK);
        EXPECT_EQ(m_live->get_ChannelPhysicalIndex(handle, &input), S_OK);
        channels.push_back(std::to_string(handle) + ":" + std::to_string(encoder) + "/" + std::to_string(input));
    }
    // Encoder 2 goes on after encoder 1's range.
    EXPECT_EQ(channels, (std::vector<std::string>{"0:0/0", "1:0/1", "2:0/2", "3:0/3", "100:1/0", "101:1/1", "102:1/2",
                                                  "103:1/3", "104:2/0", "105:2/1", "106:2/2", "107:2/3"}));
    LONG first = -1;
    EXPECT_EQ(m_live->get_FirstChannelHND(1, &first), S_OK);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(m_live->DropChannels(), S_OK);
    LONG count = -1;
    EXPECT_EQ(m_live->get_ChannelCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_live->GetFirstChannelHND(&handle), S_OK);
    EXPECT_EQ(handle, -1);
}

// ---- raw recording ---------------------------------------------------------------

class ServerInterfaceRecording : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        RegisterClasses(AppFolder());
        ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&m_live.p)), S_OK);
        m_stream.protocol = zrtsim::kTessaron;
        m_stream.battery = 2600;
        m_stream.serialNumber = 3021;
        m_stream.sample = [](int ch, std::uint64_t index) {
            return static_cast<int>((index * 7 + static_cast<std::uint64_t>(ch) * 100) % 3000) - 1500;
        };
        m_simulator = std::make_unique<zrtsim::CZrtSimulator>(m_stream, zrtsim::ServeOptions{});
        ASSERT_TRUE(m_simulator->Start());
        ASSERT_TRUE(m_ports.Map(3, m_simulator->SlavePath()));
    }
    void TearDown() override {
        m_live.Release();
        TovricTest::TearDown();
    }
    // Opens `name`, adds input F in raw counts and starts it (recording into
    // `record` when one is named); the channel's handle, or -1 when a step failed
    // (named in m_failedStep).
    LONG Start(const std::string& name, const std::string& record = {}) {
        auto failed = [&](const std::string& step, HRESULT hr) {
            m_failedStep = step + " of " + name + " answered " + std::to_string(hr);
            return -1;
        };
        BSTR connection = BstrFromUtf8(name);
        LONG encoder = -1;
        const HRESULT opened = m_live->OpenConnection(connection, 1000, &encoder);
        SysFreeString(connection);
        if (opened != S_OK || encoder != 0)
            return failed("OpenConnection (encoder " + std::to_string(encoder) + ")", opened);
        if (!record.empty()) {
            BSTR file = BstrFromUtf8(record);
            const HRESULT recording = m_live->StartRecord(encoder, file);
            SysFreeString(file);
            if (recording != S_FALSE)   // 1: recording
                return failed("StartRecord", recording);
        }
        LONG channel = -1;
        if (const HRESULT hr = m_live->AddChannel(encoder, ZRTAPI_CHANNEL_F, &channel); hr != S_OK)
            return failed("AddChannel", hr);
        if (const HRESULT hr = m_live->put_UnitType(channel, ZRTAPI_UT_COUNT); hr != S_OK)
            return failed("put_UnitType", hr);
        if (const HRESULT hr = m_live->put_ForceSensor(channel, 1); hr != S_OK)
            return failed("put_ForceSensor", hr);
        if (const HRESULT hr = m_live->StartChannels(); hr != S_OK)
            return failed("StartChannels", hr);
        return channel;
    }
    // Reads the started channel until `count` samples came (or a hang), ends the
    // recording when there is one and closes the connection.
    std::vector<float> ReadAndClose(LONG channel, std::size_t count, bool recording = false) {
        std::vector<float> read;
        tovtest::PollUntil([&] {
            if (channel == -1)
                return true;   // nothing started, nothing to read
            CComVariant data;
            EXPECT_EQ(m_live->ReadChannelDataVT(channel, 4096, &data), S_OK);
            const std::vector<float> part = Floats(data).value_or(std::vector<float>{});
            read.insert(read.end(), part.begin(), part.end());
            return read.size() >= count;
        });
        if (recording) {
            EXPECT_EQ(m_live->StopRecord(0), S_FALSE);
        }
        EXPECT_EQ(m_live->CloseConnections(), S_OK);
        return read;
    }
    std::vector<float> Read(const std::string& name, std::size_t count, const std::string& record = {}) {
        const LONG channel = Start(name, record);
        EXPECT_NE(channel, -1) << m_failedStep;
        return ReadAndClose(channel, count, !record.empty());
    }

    CComPtr<IZRTLive2> m_live;
    zrtsim::StreamSettings m_stream;
    std::string m_failedStep;
    zrtsim::CSimulatedComPorts m_ports;
    std::unique_ptr<zrtsim::CZrtSimulator> m_simulator;
};

TEST_F(ServerInterfaceRecording, ARawRecordingPlaysBackTheSameChannelSamples) {
    const std::string path = AppFolder() + "tessaron.RAW";
    const std::vector<float> live = Read("COM3", 120, path);
    ASSERT_GE(live.size(), 120u);
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));

    // The player plays the file in real time from its opening, and faster, at the
    // transport's rate for a stream not yet known, until its protocol is set up;
    // what it played before the channel started never reaches the channel, as
    // with a live encoder. So a playback proves something only when its set-up
    // left 24 samples of the file unplayed (and two blocks to spare): one that a
    // busy machine held up is played again. The bound comes from the set-up each
    // playback really had, so no speed of the machine is assumed.
    const std::unique_ptr<CZRTProtocol3> tessaron = ZRTCreateProtocol(ZRTAPI_PROT_TESSARON);
    ASSERT_NE(tessaron, nullptr);
    tessaron->Initialise();
    const double streamBytesPerSecond = tessaron->GetBytesPerSecond();
    const double samplesPerSecond = zrtsim::SampleRate(m_stream, zrtsim::kReadingChannel);
    std::vector<float> played;
    const bool proven = tovtest::PollUntil([&] {
        const auto opened = std::chrono::steady_clock::now();
        const LONG channel = Start(path);
        const std::chrono::duration<double> setUp = std::chrono::steady_clock::now() - opened;
        const double unplayedBytes = fileBytes - CZRTRecordedRawFile::kDefaultPlaybackRate * setUp.count();
        if (unplayedBytes / streamBytesPerSecond * samplesPerSecond < 24 + 6) {
            // Held up too long (the open may even have failed): played again.
            EXPECT_EQ(m_live->CloseConnections(), S_OK);
            return false;
        }
        EXPECT_NE(channel, -1) << m_failedStep;
        played = ReadAndClose(channel, 24);
        return true;
    });
    ASSERT_TRUE(proven) << "no playback's set-up left 24 samples of the file";
    ASSERT_GE(played.size(), 24u);
    // The played samples are a run of the live ones (playback starts once the
    // protocol is detected again, so it may begin later).
    EXPECT_NE(std::search(live.begin(), live.end(), played.begin(), played.begin() + 24), live.end())
        << ::testing::PrintToString(live) << "\n" << ::testing::PrintToString(played);

    // A folder that does not exist: the transport does not record (0).
    BSTR com3 = BstrFromUtf8("COM3");
    LONG encoder = -1;
    ASSERT_EQ(m_live->OpenConnection(com3, 1000, &encoder), S_OK);
    SysFreeString(com3);
    BSTR missing = BstrFromUtf8(AppFolder() + "no/such/folder/x.RAW");
    EXPECT_EQ(m_live->StartRecord(encoder, missing), S_OK);
    EXPECT_EQ(m_live->StopRecord(encoder), S_FALSE);   // nothing to stop is stopped
    SysFreeString(missing);
}

// ---- playback of a recorded session ----------------------------------------------

class ServerInterfacePlayback : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        RegisterClasses(AppFolder());
        ASSERT_EQ(CZRTLive::CreateInstance(IID_IZRTLive2, reinterpret_cast<void**>(&m_live.p)), S_OK);
        ssftest::SessionFileWriter writer;   // 20 ticks, data on inputs 0 and 1 of 4
        const auto bytes = writer.Build();
        const std::string path = AppFolder() + "session.SSF";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        BSTR name = BstrFromUtf8(path);
        ASSERT_EQ(m_live->OpenConnection(name, 1000, &m_encoder), S_OK);
        SysFreeString(name);
        ASSERT_EQ(m_encoder, 0);
    }
    void TearDown() override {
        m_live.Release();
        TovricTest::TearDown();
    }

    CComPtr<IZRTLive2> m_live;
    LONG m_encoder = -1;
};

TEST_F(ServerInterfacePlayback, PlaybackMembersCheckTheirValuesAndThePlayersRange) {
    LONG value = -1;
    FLOAT speed = 0;
    const struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT hr;
    } cases[] = {
        {"end", [&] { return m_live->get_PlaybackEnd(m_encoder, &value); }, S_OK},
        {"mode 3", [&] { return m_live->put_PlaybackMode(m_encoder, 3); }, ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"mode -1", [&] { return m_live->put_PlaybackMode(m_encoder, -1); }, ZRTAPI_E_INVALID_PROPERTY_VALUE},
        {"mode loop", [&] { return m_live->put_PlaybackMode(m_encoder, ZRTAPI_PBM_LOOP); }, S_OK},
        {"start beyond the end", [&] { return m_live->put_PlaybackStart(m_encoder, 20); }, ZRTAPI_E_INVALID_POSITION},
        {"end beyond the file", [&] { return m_live->put_PlaybackEnd(m_encoder, 20); }, ZRTAPI_E_INVALID_POSITION},
        {"start 5", [&] { return m_live->put_PlaybackStart(m_encoder, 5); }, S_OK},
        {"position before the start", [&] { return m_live->put_PlaybackPosition(m_encoder, 4); },
         ZRTAPI_E_INVALID_POSITION},
        {"position 7", [&] { return m_live->put_PlaybackPosition(m_encoder, 7); }, S_OK},
        {"speed", [&] { return m_live->put_PlaybackSpeed(m_encoder, 2.5f); }, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(ErrorSource(), "ZRTLiveCtrl.ZRTLive.2 IZRTLive");
        }
    }
    const struct { HRESULT (IZRTLive2::*get)(LONG, LONG*); LONG expected; } values[] = {
        {&IZRTLive2::get_PlaybackMode, ZRTAPI_PBM_LOOP},
        {&IZRTLive2::get_PlaybackStart, 5},
        {&IZRTLive2::get_PlaybackEnd, 19},
    };
    for (const auto& v : values) {
        EXPECT_EQ((m_live.p->*v.get)(m_encoder, &value), S_OK);
        EXPECT_EQ(value, v.expected);
    }
    EXPECT_EQ(m_live->get_PlaybackSpeed(m_encoder, &speed), S_OK);
    EXPECT_EQ(speed, 2.5f);

    // The automatic set-up gives channels to the inputs the file holds data of.
    EXPECT_EQ(m_live->AutoSetupChannels(), S_OK);
    LONG count = -1;
    EXPECT_EQ(m_live->get_ChannelCount(&count), S_OK);
    EXPECT_EQ(count, 2);
}

// ---- files from outside -----------------------------------------------------------

// A named pipe where the server expects a file: each call fails without waiting
// for a writer, and meanwhile another thread's calls are answered (the encoder lock
// is free). Were a call to wait in the open, it would wait for good: the pipe is
// opened from here after a bound only that reaches, so the test ends and fails.
TEST_F(ServerInterfacePlayback, ANamedPipeForAFileFailsAtOnceWhileOtherCallsAreAnswered) {
    const LONG encoder = m_encoder;
    CComPtr<IZRTSampleDelayAdj> delay;
    ASSERT_EQ(m_live.QueryInterface(IID_IZRTSampleDelayAdj, &delay.p), S_OK);
    LONG opened = -1;
    struct Case {
        const char* fifo;
        std::function<HRESULT(BSTR)> call;
        HRESULT hr;
    } const cases[] = {
        // 0: the transport does not record, and keeps why.
        {"recording.RAW", [&](BSTR f) { return m_live->StartRecord(encoder, f); }, S_OK},
        {"input.RAW", [&](BSTR f) { return m_live->OpenConnection(f, 1000, &opened); }, ZRTAPI_E_OPEN_CONNECTION},
        {"input.SSF", [&](BSTR f) { return m_live->OpenConnection(f, 1000, &opened); }, ZRTAPI_E_OPEN_CONNECTION},
        {"banks.mat", [&](BSTR f) { return delay->LoadFilterBank(f); }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        const std::string path = AppFile(c.fifo);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        BSTR name = BstrFromUtf8(path);
        std::future<HRESULT> answer = std::async(std::launch::async, [&] { return c.call(name); });
        std::atomic<bool> rescued{false};
        std::thread rescue([&] {
            if (answer.wait_for(tovtest::kHang) == std::future_status::ready)
                return;
            rescued = true;
            const int end = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            answer.wait();
            ::close(end);
        });
        do {
            LONG state = -1;
            EXPECT_EQ(m_live->get_EncoderState(encoder, &state), S_OK);
        } while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready);
        rescue.join();
        SysFreeString(name);
        EXPECT_FALSE(rescued) << "the call waited in the open until the pipe had a writer";
        EXPECT_EQ(answer.get(), c.hr);
        EXPECT_EQ(opened, -1);
    }
    const CCommDev* device = static_cast<CZRTLive*>(m_live.p)->LookupEncoder(encoder)->GetDevice();
    EXPECT_FALSE(device->IsRecording());
    EXPECT_EQ(device->GetLastWin32Error(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
    LONG count = 0;
    EXPECT_EQ(m_live->get_EncoderCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(delay->LoadFilterBank(nullptr), S_OK);   // the built-in banks again
}

}  // namespace
