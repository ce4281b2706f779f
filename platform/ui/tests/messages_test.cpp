// Posted and sent window messages: delivered on the receiver's thread, in order,
// with their parameters; sent ones return the handler's result; messages for a
// receiver deleted before delivery are dropped.
#include "platform/ui/WindowMessages.h"

#include "testing/EventWaits.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The number is taken above WM_APP, the range set aside for the program's own messages.
constexpr UINT WM_ON_CHANNEL_DATA = WM_APP + 1;

struct Delivery {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    QThread* thread;
};

TEST(PostMessage, DeliversOnTheReceiversThreadInOrder) {
    std::vector<Delivery> got;
    // The receiver is made on the test thread, so every handler call must happen there, whichever
    // thread posts.
    CMessageReceiver receiver([&](UINT m, WPARAM w, LPARAM l) {
        got.push_back({m, w, l, QThread::currentThread()});
        return LRESULT{0};
    });
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PostMessage(&receiver, WM_ON_CHANNEL_DATA, static_cast<WPARAM>(i), -i - 1));
    });
    worker.join();
    // The worker has finished posting, but nothing has run yet, because delivery happens only when
    // the test thread processes events.
    EXPECT_TRUE(got.empty()) << "a posted message must wait for the receiver's event loop";
    // Deliveries can only happen while the test thread waits here, since the receiver belongs to
    // that thread.
    ASSERT_TRUE(tovtest::WaitUntil([&] { return got.size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].message, WM_ON_CHANNEL_DATA);
        EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[i].lParam, -i - 1);
        EXPECT_EQ(got[i].thread, QCoreApplication::instance()->thread());
    }
}

TEST(PostMessage, NullReceiverFails) { EXPECT_FALSE(PostMessage(nullptr, WM_USER)); }

// Deleting the receiver before any events are processed makes Qt drop its pending event, so the
// handler is never called.
TEST(PostMessage, DroppedWhenReceiverIsDeletedFirst) {
    int calls = 0;
    auto* receiver = new CMessageReceiver([&](UINT, WPARAM, LPARAM) { return LRESULT{++calls}; });
    PostMessage(receiver, WM_USER + 5);
    delete receiver;
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(calls, 0);
}

TEST(SendMessage, SameThreadReturnsHandlerResultAtOnce) {
    CMessageReceiver receiver([](UINT m, WPARAM w, LPARAM l) {
        return static_cast<LRESULT>(m + w) * l;
    });
    // WM_USER + 1 plus wParam 2 gives WM_USER + 3, that is 0x403 or 1027, and multiplied by 10
    // gives 10270. The same thread gets the result directly.
    EXPECT_EQ(SendMessage(&receiver, WM_USER + 1, 2, 10), static_cast<LRESULT>(WM_USER + 3) * 10);
    EXPECT_EQ(SendMessage(nullptr, WM_USER), 0);
}

// The worker stays blocked in SendMessage until the test thread handles the message inside
// WaitUntil. With wParam 21 the handler answers 42.
TEST(SendMessage, FromAnotherThreadWaitsForTheReceiversThread) {
    QThread* handlerThread = nullptr;
    CMessageReceiver receiver([&](UINT, WPARAM w, LPARAM) {
        handlerThread = QThread::currentThread();
        return static_cast<LRESULT>(w * 2);
    });
    std::atomic<bool> finished{false};
    LRESULT result = 0;
    std::thread worker([&] {
        result = SendMessage(&receiver, WM_USER + 2, 21);
        finished = true;
    });
    EXPECT_TRUE(tovtest::WaitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

// The receiver lives on the QThread, so SendMessage from the test thread takes the cross-thread
// path. The handler's answer is its own thread, which must be &thread.
TEST(SendMessage, ToAReceiverOnAWorkerThread) {
    QThread thread;
    auto* receiver = new CMessageReceiver([](UINT, WPARAM, LPARAM) {
        return reinterpret_cast<LRESULT>(QThread::currentThread());
    });
    receiver->moveToThread(&thread);
    // The receiver is deleted on its own thread once that thread's loop finishes.
    QObject::connect(&thread, &QThread::finished, receiver, &QObject::deleteLater);
    thread.start();
    EXPECT_EQ(SendMessage(receiver, WM_USER), reinterpret_cast<LRESULT>(&thread));
    thread.quit();
    thread.wait();
}

// A window that takes messages itself and still handles ordinary events; a Q_OBJECT
// class of its own, as the program's frames are.
class CTestWindow : public CMessageTarget<QWidget> {
    Q_OBJECT
public:
    // The answer is wParam + 1, so sending 6 must return 7.
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM) override {
        lastMessage = message;
        return static_cast<LRESULT>(wParam + 1);
    }
    UINT lastMessage = 0;
};

TEST(CMessageTarget, WindowReceivesMessagesAndOtherEvents) {
    CTestWindow window;
    const UINT selectProtocol = RegisterWindowMessage("TovricSelectProtocolMsg");
    EXPECT_EQ(SendMessage(&window, selectProtocol, 6), 7);
    EXPECT_EQ(window.lastMessage, selectProtocol);
    PostMessage(&window, WM_USER + 9);
    ASSERT_TRUE(tovtest::WaitUntil([&] { return window.lastMessage == WM_USER + 9; }));
    window.setWindowTitle("still a widget");
    EXPECT_EQ(window.windowTitle(), "still a widget");
    // The class name reported by the meta-object shows that CMessageTarget keeps the window's own
    // Q_OBJECT identity.
    EXPECT_STREQ(window.metaObject()->className(), "CTestWindow");
    EXPECT_TRUE(window.inherits("QWidget"));
}

// A plain QObject has no Dispatch in its event(), so the event's result stays at its initial 0.
TEST(SendMessage, PlainObjectIgnoresMessages) {
    QObject plain;
    EXPECT_EQ(SendMessage(&plain, WM_USER, 1, 1), 0);
}

}  // namespace

#include "messages_test.moc"
