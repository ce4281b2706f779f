// The shared waits: what was posted before a marker is handled before the wait ends,
// a wait for a state another thread sets ends without an event from it, a wait for
// a paint ends after the paint, and a span of time passed runs the timers due in it.
#include "testing/EventWaits.h"

#include <QMetaObject>
#include <QObject>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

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
    std::atomic<bool> again{false};
    std::thread another([&] { again = true; });
    EXPECT_TRUE(tovtest::PollUntil([&] { return again.load(); }));
    another.join();
    EXPECT_FALSE(tovtest::PollUntil([] { return false; }, std::chrono::milliseconds(1)));
}

namespace {

// Draws what it holds at the paint, and posts a note of it, as a view that reads
// its data when it is drawn.
class CDrawing : public QWidget {
public:
    int drawn = -1;
    int value = 0;
    bool noted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        drawn = value;
        QMetaObject::invokeMethod(this, [this] { noted = true; }, Qt::QueuedConnection);
    }
};

}  // namespace

TEST(EventWaits, AWaitForAPaintEndsOnceThePaintAndWhatItPostedAreDone) {
    CDrawing widget;
    widget.resize(50, 40);
    ASSERT_TRUE(tovtest::WaitForPaint(&widget, [&] { widget.show(); }));
    EXPECT_EQ(widget.drawn, 0);
    EXPECT_TRUE(widget.noted);
    widget.noted = false;
    ASSERT_TRUE(tovtest::WaitForPaint(&widget, [&] {
        widget.value = 7;
        widget.update();
    }));
    EXPECT_EQ(widget.drawn, 7);
    EXPECT_TRUE(widget.noted);
}

TEST(EventWaits, PassingTimeRunsTheTimersDueInIt) {
    QObject receiver;
    bool fired = false;
    QTimer::singleShot(20, &receiver, [&] { fired = true; });
    ASSERT_TRUE(tovtest::PassTime(std::chrono::milliseconds(100)));
    EXPECT_TRUE(fired);
}
