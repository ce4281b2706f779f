// The shared waits: what was posted before a marker is handled before the wait ends,
// and a wait for a state another thread sets ends without an event from it.
#include "testing/EventWaits.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(EventWaits, PassingPostedEventsDeliversWhatWasPostedBefore) {
    QObject receiver;
    int order = 0, queued = 0, timer = 0;
    QMetaObject::invokeMethod(&receiver, [&] { queued = ++order; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &receiver, [&] { timer = ++order; });
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(timer, 2);
}

TEST(EventWaits, AWaitSeesAStateAnotherThreadSetsWithoutPostingAnEvent) {
    std::atomic<bool> set{false};
    std::thread other([&] { set = true; });
    EXPECT_TRUE(tovtest::WaitUntil([&] { return set.load(); }));
    other.join();
}
