// Events of the live object: the reports of encoders and channels become
// _IZRTLiveEvents on the thread that made the object once it pumps its messages
// (or raw messages to a registered thread), and dropping a channel or closing an
// encoder tells the subscribers of _IZRTLiveInternalEvents on the calling thread,
// once the removal is done and the locks are free. Sinks here are heap objects that go when their
// last reference goes, so a sink released too early shows under AddressSanitizer.
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/tests/LiveFixture.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/ui/ThreadMessages.h"
#include "testing/EventWaits.h"
#include "testing/Waits.h"

#include <QCoreApplication>

#include <functional>
#include <utility>

namespace {

using livetest::ServerLive;

// What the sinks of one test were called with, "name dispid: arguments".
struct CallLog {
    std::vector<std::string> calls;
    std::vector<DWORD> threads;
};

// A sink of both event interfaces that logs each call and then runs its action;
// it deletes itself with its last reference.
class LoggingSink final
    : public ComObject<LoggingSink, ComInterface<IDispatch, IID_IDispatch, DIID__IZRTLiveEvents, DIID__IZRTLiveInternalEvents>> {
public:
    LoggingSink(std::string name, CallLog& log, HRESULT answer = S_OK) :
        m_name(std::move(name)), m_log(log), m_answer(answer) {}

    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        std::string call = m_name + " " + std::to_string(dispid) + ":";
        for (UINT i = params->cArgs; i-- > 0;)
            call += " " + std::to_string(params->rgvarg[i].lVal);
        m_log.calls.push_back(call);
        m_log.threads.push_back(GetCurrentThreadId());
        if (action)
            action(dispid, params->cArgs > 0 ? params->rgvarg[params->cArgs - 1].lVal : -1);
        return m_answer;
    }

    std::function<void(DISPID, LONG)> action;

private:
    ~LoggingSink() override = default;

    std::string m_name;
    CallLog& m_log;
    HRESULT m_answer;
};

class ServerEvents : public ServerLive {
protected:
    // A new sink advised on `iid`; the test's own reference is let go, so the
    // connection point holds the only one.
    LoggingSink* Subscribe(const std::string& name, const IID& iid, DWORD* cookie, HRESULT answer = S_OK) {
        auto* sink = new LoggingSink(name, m_log, answer);
        EXPECT_EQ(AtlAdvise(m_live, sink, iid, cookie), S_OK);
        sink->Release();
        return sink;
    }
    // Pumps the creating thread's messages until `count` calls were logged, and
    // every message posted by then has been handled (the threads that post have
    // ended): nothing more arrives.
    void PumpUntil(std::size_t count) {
        ASSERT_TRUE(tovtest::WaitUntil([&] { return m_log.calls.size() >= count; }));
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    // Calls `f` on a thread of its own, as the worker would.
    static void OnOtherThread(const std::function<void()>& f) { std::thread(f).join(); }

    CallLog m_log;
};

TEST_F(ServerEvents, ChannelDataFiresOnTheCreatingThreadOnceItPumps) {
    DWORD cookie = 0;
    Subscribe("a", DIID__IZRTLiveEvents, &cookie);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_CHANNEL_DATA_ACTIVE), S_OK);
    OnOtherThread([&] {
        for (LONG i = 0; i < 5; ++i)
            m_object->OnChannelData(i, 10 * i);
        m_object->OnDataGap(0, 1, 2);   // its bit is clear
    });
    EXPECT_TRUE(m_log.calls.empty()) << "nothing fires before the creating thread pumps";
    PumpUntil(5);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 1: 0 0", "a 1: 1 10", "a 1: 2 20", "a 1: 3 30", "a 1: 4 40"}));
    for (DWORD thread : m_log.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
}

TEST_F(ServerEvents, ChannelDataOfARunningChannelFiresEveryNotificationCount) {
    StopWorker();
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    DWORD cookie = 0;
    Subscribe("a", DIID__IZRTLiveEvents, &cookie);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_CHANNEL_DATA_ACTIVE), S_OK);
    m_object->GetChannel(channel)->m_liNotification = 3;
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    m_object->OnRun();   // the synchronisation succeeds
    OnOtherThread([&] {
        for (int i = 0; i < 7; ++i)
            m_protocols[0]->Samples(static_cast<float>(i), 0);
        m_object->OnRun();   // 7 of 3: a report with what is waiting
        m_protocols[0]->Samples(7, 0);
        m_protocols[0]->Samples(8, 0);
        m_object->OnRun();   // 2 of 3: none
        m_protocols[0]->Samples(9, 0);
        m_object->OnRun();
    });
    PumpUntil(2);
    const std::string h = std::to_string(channel);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 1: " + h + " 7", "a 1: " + h + " 10"}));
}

TEST_F(ServerEvents, ARegisteredThreadTakesTheMessagesUntilZeroGivesThemBack) {
    DWORD cookie = 0;
    Subscribe("a", DIID__IZRTLiveEvents, &cookie);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_CHANNEL_DATA_ACTIVE), S_OK);
    std::atomic<DWORD> thread{0};
    std::atomic<bool> done{false};
    std::atomic<int> raw{0};
    std::thread client([&] {
        CThreadMessageQueue queue;
        thread = queue.ThreadId();
        ThreadMessage m;
        while (!done || queue.PeekThreadMessage(&m))
            if (queue.GetThreadMessage(&m, 20) && m.message == static_cast<UINT>(ZRTAPI_WM_ON_CHANNEL_DATA))
                ++raw;
    });
    while (thread == 0)
        std::this_thread::yield();
    ASSERT_EQ(m_live->RegisterClientThreadId(static_cast<LONG>(thread.load())), S_OK);
    OnOtherThread([&] { m_object->OnChannelData(1, 1); });

    // A thread without a queue is refused and changes nothing.
    const struct { LONG thread; } refused[] = {{static_cast<LONG>(GetCurrentThreadId())}, {0x7FFFFFF0}, {-1}};
    for (const auto& c : refused)
        EXPECT_EQ(m_live->RegisterClientThreadId(c.thread), ZRTAPI_E_INVALID_PROPERTY_VALUE) << c.thread;
    OnOtherThread([&] { m_object->OnChannelData(2, 2); });
    tovtest::PollUntil([&] { return raw >= 2; });
    EXPECT_EQ(raw, 2);

    ASSERT_EQ(m_live->RegisterClientThreadId(0), S_OK);
    OnOtherThread([&] { m_object->OnChannelData(3, 3); });
    PumpUntil(1);
    done = true;
    client.join();
    EXPECT_EQ(raw, 2);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 1: 3 3"}));
}

TEST_F(ServerEvents, DataTimeOutCarriesTheHandleOfTheEncoderThatTimedOut) {
    StopWorker();
    ASSERT_EQ(Adopt(), 0);
    ASSERT_EQ(Adopt(), 1);
    DWORD cookie = 0;
    Subscribe("a", DIID__IZRTLiveEvents, &cookie);
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_DATA_TIMEOUT_ACTIVE), S_OK);
    OnOtherThread([&] { m_object->LookupEncoder(1)->SetState(101); });   // the encoder's own time-out path
    PumpUntil(1);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 7: 1"}));
}

TEST_F(ServerEvents, AFailingSinkAndOneThatUnsubscribesLeaveTheOthersCalledInOrder) {
    DWORD cookies[4] = {};
    Subscribe("a", DIID__IZRTLiveEvents, &cookies[0]);
    Subscribe("failing", DIID__IZRTLiveEvents, &cookies[1], E_FAIL);
    LoggingSink* leaving = Subscribe("leaving", DIID__IZRTLiveEvents, &cookies[2]);
    Subscribe("d", DIID__IZRTLiveEvents, &cookies[3]);
    // The leaving sink lets go of itself (its last reference) and of the next one,
    // which was already due for this call.
    bool left = false;
    leaving->action = [&](DISPID, LONG) {
        if (std::exchange(left, true))
            return;
        EXPECT_EQ(AtlUnadvise(m_live, DIID__IZRTLiveEvents, cookies[3]), S_OK);
        EXPECT_EQ(AtlUnadvise(m_live, DIID__IZRTLiveEvents, cookies[2]), S_OK);
    };
    ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_CHANNEL_DATA_ACTIVE), S_OK);
    OnOtherThread([&] {
        m_object->OnChannelData(4, 1);
        m_object->OnChannelData(4, 2);
    });
    PumpUntil(6);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 1: 4 1", "failing 1: 4 1", "leaving 1: 4 1", "d 1: 4 1",
                                                     "a 1: 4 2", "failing 1: 4 2"}));
    EXPECT_EQ(AtlUnadvise(m_live, DIID__IZRTLiveEvents, cookies[2]), CONNECT_E_NOCONNECTION);
}

TEST_F(ServerEvents, DestroyedEventsReachSinksAfterTheRemovalWithTheLocksFree) {
    StopWorker();
    const LONG encoder = Adopt();
    const LONG channel = Channel(encoder, 0);
    DWORD cookies[2] = {};
    LoggingSink* first = Subscribe("a", DIID__IZRTLiveInternalEvents, &cookies[0]);
    Subscribe("b", DIID__IZRTLiveInternalEvents, &cookies[1]);
    // The first sink calls back: it asks about what was destroyed, reads the counts
    // here and from another thread (which would wait for ever on a lock this thread
    // held), closes the encoder again (which recursed without end while it was still
    // there) and lets go of itself on EncoderDestroyed.
    std::vector<std::string> answers;
    first->action = [&](DISPID dispid, LONG handle) {
        const bool isChannel = dispid == DISPID__IZRTLiveInternalEvents_ChannelDestroyed;
        LONG active = -1;
        const HRESULT asked = isChannel ? m_live->get_ChannelActive(handle, &active) : m_live->CloseConnection(handle);
        LONG encoders = -1;
        LONG channels = -1;
        EXPECT_EQ(m_live->get_EncoderCount(&encoders), S_OK);
        EXPECT_EQ(m_live->get_ChannelCount(&channels), S_OK);
        LONG elsewhere = -1;
        OnOtherThread([&] { EXPECT_EQ(m_live->get_EncoderCount(&elsewhere), S_OK); });
        answers.push_back(std::string(isChannel ? "channel " : "encoder ") + std::to_string(asked) + " " +
                          std::to_string(encoders) + "/" + std::to_string(channels) + "/" + std::to_string(elsewhere));
        if (!isChannel) {
            EXPECT_EQ(AtlUnadvise(m_live, DIID__IZRTLiveInternalEvents, cookies[0]), S_OK);
        }
    };
    ASSERT_EQ(m_live->CloseConnection(encoder), S_OK);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"a 1: " + std::to_string(channel), "b 1: " + std::to_string(channel),
                                                     "a 2: " + std::to_string(encoder),
                                                     "b 2: " + std::to_string(encoder)}));
    EXPECT_EQ(answers, (std::vector<std::string>{"channel " + std::to_string(ZRTAPI_E_ILLEGAL_CHANNEL_HND) + " 0/0/0",
                                                 "encoder " + std::to_string(ZRTAPI_E_ILLEGAL_ENCODER_HND) + " 0/0/0"}));
    EXPECT_EQ(m_live->DropChannel(channel), ZRTAPI_E_ILLEGAL_CHANNEL_HND);
    EXPECT_EQ(m_log.calls.size(), 4u) << "a failed drop fires nothing";
}

}  // namespace
