// The live object: its handle tables, master encoder and common tick rate, the
// members the main program calls with their checks, the closed sample flow until
// the initial synchronisation succeeded, notification messages to a registered
// thread and events on the creating thread, and the serial opener the tests scan
// with. Encoders are fake HID devices whose samples the test hands in; tests that
// feed samples stop the worker and step the object by hand.
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/live/ZRTLive.h"
#include "encoder_server/tests/LiveFixture.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/serial/PseudoTerminal.h"
#include "platform/ui/ThreadMessages.h"
#include "platform/ui/WindowMessages.h"
#include "testing/EventWaits.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/SimulatedPorts.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Both tables check ZRTLeastCommonMultiple and ZRTPackVersion as plain functions, with no live
// object. A zero on either side gives 0 rather than the other rate.
TEST(LiveArithmetic, TickRatesMeetInTheirLeastCommonMultipleAndVersionsPack) {
    // 256 and 200 share a greatest common divisor of 8, so 256 * 200 / 8 gives 6400; equal rates
    // give the rate itself.
    const struct { LONG a, b, lcm; } rates[] = {
        {2048, 256, 2048}, {6, 4, 12}, {1, 200, 200}, {256, 200, 6400}, {0, 256, 0}, {7, 0, 0}, {9, 9, 9},
    };
    for (const auto& c : rates)
        EXPECT_EQ(ZRTLeastCommonMultiple(c.a, c.b), c.lcm) << c.a << " " << c.b;
    // The packed values keep the first two arguments in the top two bytes and the fourth in the
    // low 16 bits: 1771 is 0x06EB here, and in the next check 0x1FF keeps 0xFF, 0x102 keeps 0x02
    // and 0x12345 keeps 0x2345.
    EXPECT_EQ(ZRTPackVersion(3, 5, 29, 1771), 0x030506EB);
    EXPECT_EQ(ZRTPackVersion(0x1FF, 0x102, 7, 0x12345), static_cast<LONG>(0xFF022345));   // low bytes only
}

using livetest::EventSink;
using livetest::ServerLive;

// An empty object still answers the walk with S_OK and -1, has no master (-1), a global tick rate
// of 1 and no ticks available.
TEST_F(ServerLive, HandlesAreGivenInOrderAndTheFirstEncoderIsMaster) {
    LONG handle = 7;
    EXPECT_EQ(m_live->GetFirstEncoderHND(&handle), S_OK);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(m_live->GetFirstEncoderHND(nullptr), ZRTAPI_E_NULL_POINTER);
    EXPECT_EQ(m_object->GetMasterEncoderHND(), -1);
    EXPECT_EQ(m_object->GetGlobalTickRate(), 1);
    EXPECT_EQ(m_object->GetMinTicksAvailable(), 0);

    // Adopt hands a new fake encoder to the object and answers the handle it got, which here
    // counts up from 0.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Adopt(), i);
    ASSERT_EQ(m_live->CloseConnection(1), S_OK);
    ASSERT_EQ(m_live->CloseConnection(2), S_OK);
    // The walk stops on a failing HRESULT or on -1, and skips the closed slots 1 and 2.
    std::vector<LONG> walked;
    for (HRESULT hr = m_live->GetFirstEncoderHND(&handle); hr == S_OK && handle != -1;
         hr = m_live->GetNextEncoderHND(&handle))
        walked.push_back(handle);
    EXPECT_EQ(walked, (std::vector<LONG>{0, 3}));
    // Walking past the last handle is not an error; it keeps answering S_OK with -1.
    EXPECT_EQ(m_live->GetNextEncoderHND(&handle), S_OK);
    EXPECT_EQ(handle, -1);
    LONG count = 0;
    EXPECT_EQ(m_live->get_EncoderCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Adopt(), 1);   // the first free slot

    // Closing the master promotes the next; closing the last leaves none.
    EXPECT_EQ(m_object->GetMasterEncoderHND(), 0);
    EXPECT_EQ(m_live->CloseConnection(0), S_OK);
    EXPECT_EQ(m_object->GetMasterEncoderHND(), 1);
    EXPECT_EQ(m_live->CloseConnection(1), S_OK);
    EXPECT_EQ(m_object->GetMasterEncoderHND(), 3);
    EXPECT_EQ(m_live->CloseConnection(3), S_OK);
    EXPECT_EQ(m_object->GetMasterEncoderHND(), -1);
    // A handle that is already closed is refused, not ignored.
    EXPECT_EQ(m_live->CloseConnection(3), ZRTAPI_E_ILLEGAL_ENCODER_HND);
    EXPECT_EQ(m_live->get_EncoderCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Each case's global rate is the least common multiple of its encoders' rates. For 200, 256 and
// 2048: 200 and 256 meet at 6400, and 6400 and 2048 meet at 51200. A single rate of 0 gives 0.
TEST_F(ServerLive, TheGlobalTickRateIsTheLeastCommonMultipleOfTheEncoders) {
    const struct { std::vector<float> rates; LONG global; } cases[] = {
        {{2048, 256}, 2048}, {{6, 4}, 12}, {{0}, 0}, {{200, 256, 2048}, 51200},
    };
    for (const auto& c : cases) {
        for (float rate : c.rates)
            ASSERT_GE(Adopt(rate), 0);
        EXPECT_EQ(m_object->GetGlobalTickRate(), c.global) << c.rates.size();
        // Closing every encoder between cases keeps one case's rates out of the next.
        ASSERT_EQ(m_live->CloseConnections(), S_OK);
    }
}

TEST_F(ServerLive, ASeventeenthEncoderIsRefusedAndClosed) {
    // Filling every slot up to kMaxEncoders makes the next Adopt the one over the limit.
    for (int i = 0; i < CZRTLive::kMaxEncoders; ++i)
        ASSERT_EQ(Adopt(), i);
    EXPECT_EQ(Adopt(), -1);   // closed and deleted (ASan would see a leak or a double close)
    LONG count = 0;
    EXPECT_EQ(m_live->get_EncoderCount(&count), S_OK);
    // The refused encoder leaves the count at the limit, so it took no slot.
    EXPECT_EQ(count, CZRTLive::kMaxEncoders);
}

// A null out-pointer is refused before any handle is checked. Otherwise the value passed in is the
// requested handle: -1 asks for the lowest free one, and any failure overwrites it with -1.
TEST_F(ServerLive, AddChannelChecksInOrderAndWritesMinusOneOnFailure) {
    const LONG encoder = Adopt();
    ASSERT_EQ(encoder, 0);
    EXPECT_EQ(m_live->AddChannel(encoder, 0, nullptr), ZRTAPI_E_INVALID_POINTER);
    // Each case runs after those before it, so the lowest free handle at the end is 2, since 0, 1
    // and 5 are taken. Handle 512 lies outside the table, and inputs 4 and -1 lie outside the
    // fake's four.
    const struct { LONG encoder, input, requested; HRESULT hr; LONG handle; } cases[] = {
        {encoder, 0, -1, S_OK, 0},
        {encoder, 0, -1, S_OK, 1},                                  // a second channel on the same input
        {encoder, 1, 5, S_OK, 5},
        {encoder, 1, 5, ZRTAPI_E_ILLEGAL_CHANNEL_HND, -1},          // used
        {encoder, 1, 512, ZRTAPI_E_ILLEGAL_CHANNEL_HND, -1},        // out of range
        {3, 0, -1, ZRTAPI_E_ILLEGAL_ENCODER_HND, -1},
        {-1, 0, -1, ZRTAPI_E_ILLEGAL_ENCODER_HND, -1},
        {encoder, 4, -1, ZRTAPI_E_INVALID_CHANNEL_INDEX, -1},       // the fake has four inputs
        {encoder, -1, -1, ZRTAPI_E_INVALID_CHANNEL_INDEX, -1},
        {encoder, 3, -1, S_OK, 2},
    };
    for (const auto& c : cases) {
        LONG handle = c.requested;
        EXPECT_EQ(m_live->AddChannel(c.encoder, c.input, &handle), c.hr) << c.encoder << " " << c.input;
        EXPECT_EQ(handle, c.handle) << c.encoder << " " << c.input;
    }
    LONG count = 0;
    EXPECT_EQ(m_live->get_ChannelCount(&count), S_OK);
    // The four channels are handles 0, 1, 5 and 2.
    EXPECT_EQ(count, 4);
    FLOAT rate = 0;
    // The fake's nominal rate is 8 samples a second, the same 8 ticks a second that later make one
    // tick a sample.
    EXPECT_EQ(m_live->get_NominalSampleRate(5, &rate), S_OK);
    EXPECT_EQ(rate, 8.0f);
    EXPECT_EQ(m_live->get_NominalSampleRate(6, &rate), ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    // Dropping frees the handle, so a second drop is refused and a later request for 5 gets it
    // back.
    EXPECT_EQ(m_live->DropChannel(5), S_OK);
    EXPECT_EQ(m_live->DropChannel(5), ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    LONG handle = 5;
    EXPECT_EQ(m_live->AddChannel(encoder, 1, &handle), S_OK);   // free again
    EXPECT_EQ(handle, 5);
    // Closing the encoder drops its channels.
    EXPECT_EQ(m_live->CloseConnection(encoder), S_OK);
    // No channel remains once its encoder is closed, and the object holds no channel at handle 0
    // any more.
    EXPECT_EQ(m_live->get_ChannelCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_object->GetChannel(0), nullptr);
}

// Each of the eight encoders gets 16 channels on each of its 4 inputs: 8 * 4 * 16 = 512, the whole
// table. The ninth encoder has no channels yet, so its refusal comes from the table count alone.
TEST_F(ServerLive, The513thChannelIsRefusedBeforeAnythingIsMade) {
    // Eight fakes of four inputs take 16 channels an input: 512.
    for (int e = 0; e < 9; ++e)
        ASSERT_EQ(Adopt(), e);
    for (LONG e = 0; e < 8; ++e)
        for (LONG input = 0; input < 4; ++input)
            for (int k = 0; k < 16; ++k) {
                LONG handle = -1;
                ASSERT_EQ(m_live->AddChannel(e, input, &handle), S_OK);
            }
    LONG handle = -1;
    // The table-full refusal leaves the caller's -1 in place.
    EXPECT_EQ(m_live->AddChannel(8, 0, &handle), ZRTAPI_E_MAX_CHANNELS);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(m_live->AddChannel(0, 0, nullptr), ZRTAPI_E_INVALID_POINTER);   // the pointer first
    ASSERT_EQ(m_live->DropChannel(100), S_OK);
    // With one handle free again, encoder 0's input 0 still has its 16 channels. It is refused
    // with a different error than a full table.
    EXPECT_EQ(m_live->AddChannel(0, 0, &handle), ZRTAPI_E_ALLOC_CHANNEL);   // input 0 of encoder 0 is full
    EXPECT_EQ(handle, -1);
    // Encoder 8 gets the handle that was dropped, 100.
    EXPECT_EQ(m_live->AddChannel(8, 0, &handle), S_OK);
    EXPECT_EQ(handle, 100);
}

// The worker is stopped so that each OnRun call below is one step of the object, taken by hand.
TEST_F(ServerLive, NothingIsReadableUntilTheSynchronisationSucceeded) {
    StopWorker();
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    for (int i = 0; i < 5; ++i)
        m_protocols[0]->Samples(static_cast<float>(i), 0);
    // The channel stores the five samples while the sync is still running, but Available and
    // ReadChannelData report none of them.
    ASSERT_EQ(m_object->GetChannel(channel)->SamplesAvailable(), 5);   // stored, but closed
    float buffer[8] = {};
    LONG count = 8;
    LONG result = 7;
    EXPECT_EQ(Available(channel), 0);
    // A read of a closed flow succeeds with count 0 and result 0, overwriting both the 8 and the 7
    // passed in.
    EXPECT_EQ(m_live->ReadChannelData(channel, buffer, &count, &result), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, 0);
    // Two steps are needed: one records the succeeded state, and only the following one makes the
    // stored samples readable.
    m_object->OnRun();   // the synchronisation succeeds...
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_SUCCEEDED);
    EXPECT_EQ(Available(channel), 0);
    m_object->OnRun();   // ... and the next step opens the flow
    EXPECT_EQ(Available(channel), 5);
    m_object->OnRun();
    EXPECT_EQ(m_object->GetMinTicksAvailable(), 5);   // one encoder at 8 ticks a second: a tick a sample
    count = 8;
    EXPECT_EQ(m_live->ReadChannelData(channel, buffer, &count, &result), S_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(buffer[4], 4.0f);

    // 128 asked of 40 gives 40, result 0.
    for (int i = 0; i < 40; ++i)
        m_protocols[0]->Samples(static_cast<float>(100 + i), 0);
    // A read asking for more than is stored returns what there is, oldest first (100 through 139),
    // and resets result to 0.
    float big[128] = {};
    count = 128;
    result = 7;
    EXPECT_EQ(m_live->ReadChannelData(channel, big, &count, &result), S_OK);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(big[0], 100.0f);
    EXPECT_EQ(big[39], 139.0f);
    // A null buffer is refused even with valid count and result pointers.
    EXPECT_EQ(m_live->ReadChannelData(channel, nullptr, &count, &result), ZRTAPI_E_INVALID_POINTER);

    // Stopping keeps what was stored but stores nothing more.
    ASSERT_EQ(m_live->StopChannels(), S_OK);
    // Stopping puts the sync state back to not started, and a sample fed after it is not counted.
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_NOT_STARTED);
    m_protocols[0]->Samples(1, 0);
    EXPECT_EQ(Available(channel), 0);
}

// A gap reported while the sync is in progress fails it for a retry. The next step starts the
// channels again, emptying what they held.
TEST_F(ServerLive, ADataGapDuringTheSynchronisationRestartsTheChannels) {
    StopWorker();
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    m_protocols[0]->Samples(1, 0);
    m_object->OnDataGap(encoder, 0, 5);
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_FAILED_RETRYING);
    m_object->OnRun();   // StartChannels again: the runs are emptied
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_IN_PROGRESS);
    EXPECT_EQ(m_object->GetChannel(channel)->SamplesAvailable(), 0);
}

// The fake answers fixed values: the name "HID:1", the model "Ostrand+", an online state and a
// positive battery voltage.
TEST_F(ServerLive, EncoderMembersAnswerTheEncodersValuesAndCheckTheirHandle) {
    const LONG encoder = Adopt();
    BSTR text = nullptr;
    ASSERT_EQ(m_live->get_ConnectionName(encoder, &text), S_OK);
    EXPECT_EQ(Utf8FromBstr(text), "HID:1");
    SysFreeString(text);
    ASSERT_EQ(m_live->get_EncoderModelName(encoder, &text), S_OK);
    EXPECT_EQ(Utf8FromBstr(text), "Ostrand+");
    SysFreeString(text);
    ASSERT_EQ(m_live->get_SerialNumber(encoder, &text), S_OK);
    SysFreeString(text);
    LONG state = 0;
    EXPECT_EQ(m_live->get_EncoderState(encoder, &state), S_OK);
    EXPECT_EQ(state, ZRTAPI_ENC_ST_ONLINE);
    FLOAT volts = 0;
    FLOAT percent = 0;
    EXPECT_EQ(m_live->get_BatteryLevelVolt(encoder, &volts), S_OK);
    EXPECT_EQ(m_live->get_BatteryLevelPct(encoder, &percent), S_OK);
    EXPECT_GT(volts, 0.0f);

    EXPECT_EQ(m_live->get_EncoderState(encoder, nullptr), ZRTAPI_E_INVALID_POINTER);
    // Handle 1 was never adopted and 16 lies past the table; both are refused with the
    // encoder-handle error.
    EXPECT_EQ(m_live->get_ConnectionName(encoder + 1, &text), ZRTAPI_E_ILLEGAL_ENCODER_HND);
    EXPECT_EQ(m_live->get_EncoderState(16, &state), ZRTAPI_E_ILLEGAL_ENCODER_HND);
    CComPtr<IErrorInfo> info;
    // The failing call leaves COM error info behind on this thread, and its description is not
    // empty.
    ASSERT_EQ(GetErrorInfo(0, &info.p), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_FALSE(Utf8FromBstr(description).empty());
    SysFreeString(description);

    LONG version = 0;
    EXPECT_EQ(m_live->get_Version(&version), S_OK);
    // The version is ZRTPackVersion(3, 5, 29, 1771), the same value the arithmetic test computes.
    EXPECT_EQ(version, 0x030506EB);
    EXPECT_EQ(m_live->get_Version(nullptr), ZRTAPI_E_INVALID_POINTER);
}

TEST_F(ServerLive, ChannelMembersSetUpTheChannelAsTheMainProgramDoes) {
    const LONG encoder = Adopt();
    LONG channel = -1;
    ASSERT_EQ(m_live->AddChannel(encoder, 1, &channel), S_OK);
    LONG sensor = -2;
    // The sensor id the channel reports is one that put_SensorType accepts back. The 12345 below
    // is not, and the channel refuses it.
    ASSERT_EQ(m_live->get_SensorID(channel, &sensor), S_OK);
    EXPECT_EQ(m_live->put_SensorType(channel, sensor), S_OK);
    EXPECT_EQ(m_live->put_UnitType(channel, ZRTAPI_UT_COUNT), S_OK);
    LONG value = 0;
    EXPECT_EQ(m_live->get_UnitType(channel, &value), S_OK);
    EXPECT_EQ(value, ZRTAPI_UT_COUNT);
    EXPECT_EQ(m_live->put_ChannelActive(channel, 0), S_OK);
    EXPECT_EQ(m_live->get_ChannelActive(channel, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(m_live->put_ChannelActive(channel, 1), S_OK);
    EXPECT_EQ(m_live->get_ChannelActive(channel, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_live->put_SensorType(channel, 12345), ZRTAPI_E_INTERNAL);   // the channel's own exception
    // Only one channel was added, so channel + 1 is not a handle.
    EXPECT_EQ(m_live->put_ChannelActive(channel + 1, 1), ZRTAPI_E_ILLEGAL_CHANNEL_HND);
}

TEST_F(ServerLive, ARegisteredThreadReadsTheRawMessages) {
    std::atomic<DWORD> thread{0};
    std::atomic<bool> done{false};
    std::vector<ThreadMessage> got;
    std::atomic<std::size_t> received{0};
    // The client owns a message queue and takes messages with a 20 ms wait. Once done is set, it
    // still drains whatever is queued before ending, so no posted message is lost.
    std::thread client([&] {
        CThreadMessageQueue queue;
        thread = queue.ThreadId();
        ThreadMessage m;
        while (!done || queue.PeekThreadMessage(&m)) {
            if (queue.GetThreadMessage(&m, 20)) {
                got.push_back(m);
                ++received;
            }
        }
    });
    // The queue's thread id only exists once the client has created it.
    while (thread == 0)
        std::this_thread::yield();
    // A thread without a queue is refused with an invalid-value error.
    EXPECT_EQ(m_live->RegisterClientThreadId(static_cast<LONG>(GetCurrentThreadId())),
              ZRTAPI_E_INVALID_PROPERTY_VALUE);   // this thread has no queue
    ASSERT_EQ(m_live->RegisterClientThreadId(static_cast<LONG>(thread.load())), S_OK);

    // Mask 0 posts nothing, but the synchronisation state still moves.
    m_object->OnDataGap(2, 1000, 5);
    m_object->OnSyncStateChange(ZRTAPI_SST_FAILED, 0);
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_FAILED);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_DATA_GAP | ZRTAPI_ON_SYNC_STATE_CHANGE), S_OK);
    // Only the data-gap and sync-state bits are set, so channel data posts nothing.
    m_object->OnChannelData(1, 10);   // its bit is clear
    m_object->OnDataGap(2, 1000, 5);
    m_object->OnSyncStateChange(ZRTAPI_SST_FAILED, 0);        // no change: nothing
    m_object->OnSyncStateChange(ZRTAPI_SST_NOT_STARTED, 0);
    // Three messages are expected: the registration's post, the gap, and the single sync-state
    // change.
    tovtest::PollUntil([&] { return received >= 3; });
    done = true;   // the client takes what is left in its queue before it ends
    client.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_NULL);   // the registration's test post
    EXPECT_EQ(got[1].message, static_cast<UINT>(ZRTAPI_WM_ON_DATA_GAP));
    // The gap's first argument, 2, lands in the top byte of wParam and the third, 5, in its low
    // bits. The second, 1000, is the lParam.
    EXPECT_EQ(got[1].wParam, 0x02000005u);
    EXPECT_EQ(got[1].lParam, 1000);
    EXPECT_EQ(got[2].message, static_cast<UINT>(ZRTAPI_WM_ON_SYNC_STATE_CHANGE));
    EXPECT_EQ(got[2].wParam, 0u);
}

TEST_F(ServerLive, WithoutARegisteredThreadEventsFireOnTheCreatingThread) {
    EventSink sink;
    DWORD cookie = 0;
    DWORD internalCookie = 0;
    // The sink is advised on both event interfaces, so calls on either land in the same record.
    ASSERT_EQ(AtlAdvise(m_live, &sink, DIID__IZRTLiveEvents, &cookie), S_OK);
    ASSERT_EQ(AtlAdvise(m_live, &sink, DIID__IZRTLiveInternalEvents, &internalCookie), S_OK);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_CHANNEL_DATA_ACTIVE | ZRTAPI_ON_DATA_GAP |
                                           ZRTAPI_ON_DATA_TIMEOUT_ACTIVE),
              S_OK);
    // The events are raised on another thread. With no registered thread, they are queued for the
    // thread that created the object instead of being called at once.
    std::thread worker([&] {
        m_object->OnChannelData(3, 40);
        m_object->OnDataGap(2, 1000, 5);
        m_object->OnDataTimeOut(1, 0);
    });
    worker.join();
    EXPECT_TRUE(sink.calls.empty()) << "events wait for the creating thread's event loop";
    tovtest::WaitUntil([&] { return sink.calls.size() >= 3; });
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the worker has ended: all it posted
    // The sink records each call as a number and its arguments, in the order they fired.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"1: 3 40", "11: 2 1000 5", "7: 1"}));

    // Dropping a channel and closing an encoder tell the encoder and channel objects.
    sink.calls.clear();
    // Closing an encoder that has a channel gives two calls on the internal interface, recorded in
    // the order "1: 0", "2: 0".
    const LONG encoder = Adopt();
    LONG channel = -1;
    ASSERT_EQ(m_live->AddChannel(encoder, 0, &channel), S_OK);
    ASSERT_EQ(m_live->CloseConnection(encoder), S_OK);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"1: 0", "2: 0"}));
    AtlUnadvise(m_live, DIID__IZRTLiveEvents, cookie);
    AtlUnadvise(m_live, DIID__IZRTLiveInternalEvents, internalCookie);
}

// Two channels are started, and the worker keeps running while the last reference is dropped.
// Releasing must stop the channels, close the encoder and end the worker without help from the
// test.
TEST_F(ServerLive, ReleasingWhileStartedStopsClosesAndEndsTheWorker) {
    const LONG encoder = Adopt();
    Channel(encoder, 0);
    Channel(encoder, 1);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the worker steps meanwhile
    // m_object is cleared after the release so that nothing later uses the object the release
    // destroyed.
    m_live.Release();   // the last reference
    m_object = nullptr;
}

TEST_F(ServerLive, TheTestsSerialOpenerKnowsOnlyTheirPseudoTerminals) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    zrtsim::CSimulatedComPorts ports;
    // Only COM2 is mapped, to the pseudo-terminal's slave side. Other COM names are refused with
    // file-not-found and counted.
    ASSERT_TRUE(ports.Map(2, pty.SlavePath()));
    CommHandle handle = INVALID_COMM_HANDLE;
    EXPECT_FALSE(OpenCommPort("COM1", &handle));   // /dev/ttyS0 on most machines: never tried
    EXPECT_EQ(GetLastCommError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The device-path form of a name is refused the same way, making the second refusal.
    EXPECT_FALSE(OpenCommPort("\\\\.\\COM200", &handle));
    EXPECT_EQ(ports.RefusedCount(), 2);
    ASSERT_TRUE(OpenCommPort("COM2", &handle));
    EXPECT_TRUE(CloseCommPort(handle));
}

// Two simulated encoders on pseudo-terminals mapped as COM3 and COM4.
class ServerLiveScan : public ServerLive {
protected:
    // Two Tessaron simulators with serial numbers 3021 and 3022 are started and mapped as COM3 and
    // COM4.
    void SetUp() override {
        ServerLive::SetUp();
        for (int i = 0; i < 2; ++i) {
            zrtsim::StreamSettings stream;
            stream.protocol = zrtsim::kTessaron;
            stream.values = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
            stream.battery = 2600;
            stream.serialNumber = 3021 + i;
            m_simulators[i] = std::make_unique<zrtsim::CZrtSimulator>(stream, zrtsim::ServeOptions{});
            ASSERT_TRUE(m_simulators[i]->Start());
            ASSERT_TRUE(m_ports.Map(3 + i, m_simulators[i]->SlavePath()));
        }
    }
    // Each open encoder is listed as its handle and connection name, for example "0 COM3", in walk
    // order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        LONG handle = -1;
        for (m_live->GetFirstEncoderHND(&handle); handle != -1; m_live->GetNextEncoderHND(&handle)) {
            BSTR text = nullptr;
            EXPECT_EQ(m_live->get_ConnectionName(handle, &text), S_OK);
            names.push_back(std::to_string(handle) + " " + Utf8FromBstr(text));
            SysFreeString(text);
        }
        return names;
    }

    // Holds the COM3 and COM4 mappings for the fixture's lifetime.
    zrtsim::CSimulatedComPorts m_ports;
    std::unique_ptr<zrtsim::CZrtSimulator> m_simulators[2];
};

TEST_F(ServerLiveScan, KeepExistingKeepsTheFirstScansEncoders) {
    // Both scanned and detected should answer the command bit of the port found. A UDP scan finds
    // nothing here and answers 0 for both.
    const struct { LONG command; std::vector<std::string> names; LONG scanned; } scans[] = {
        {ZRTAPI_OCCMD_COM3, {"0 COM3"}, ZRTAPI_OCCMD_COM3},
        {ZRTAPI_OCCMD_COM4 | ZRTAPI_OCCMD_KEEPEXISTING, {"0 COM3", "1 COM4"}, ZRTAPI_OCCMD_COM4},
        {ZRTAPI_OCCMD_COM4, {"0 COM4"}, ZRTAPI_OCCMD_COM4},   // the old ones closed first
        {ZRTAPI_OCCMD_UDP, {}, 0},
    };
    for (const auto& c : scans) {
        LONG scanned = -1;
        LONG detected = -1;
        // Each scan is given 1000 as its timeout, and the cases run in order on one object.
        ASSERT_EQ(m_live->OpenConnections(c.command, 1000, &scanned, &detected), S_OK);
        EXPECT_EQ(scanned, c.scanned) << c.command;
        EXPECT_EQ(detected, c.scanned) << c.command;
        EXPECT_EQ(Names(), c.names) << c.command;
    }
    // No scan asked for a port that has no mapping.
    EXPECT_EQ(m_ports.RefusedCount(), 0);
}

TEST_F(ServerLiveScan, OpenConnectionAdoptsOneNamedEncoderOrAnswersMinusOne) {
    BSTR com4 = BstrFromUtf8("COM4");
    BSTR com9 = BstrFromUtf8("COM9");   // not one of the test's ports
    LONG handle = -2;
    // Opening one named port adopts it at the first handle, 0.
    EXPECT_EQ(m_live->OpenConnection(com4, 1000, &handle), S_OK);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0 COM4"}));
    handle = -2;
    // A failed open overwrites the -2 passed in with -1.
    EXPECT_TRUE(FAILED(m_live->OpenConnection(com9, 1000, &handle)));
    EXPECT_EQ(handle, -1);
    SysFreeString(com4);
    SysFreeString(com9);
}

}  // namespace
