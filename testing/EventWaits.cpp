#include "testing/EventWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovtest {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    // The loop sleeps until an event comes, so a wait takes no CPU from the work it
    // waits for; the tick wakes it for a state that another thread changes without
    // posting an event.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace {

class CMarker : public QObject {
public:
    bool seen = false;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            seen = true;
            return true;
        }
        return QObject::event(e);
    }
};

// Notes a widget's paint. The filter sees the paint before the widget does; a wait
// looks at the note only once the event loop returned, when the paint is done.
class CPaintNote : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

}  // namespace

bool PassPostedEvents() {
    // The first marker comes after the events posted before the call; the pass of
    // the event loop that delivers it also hands over what the window system had
    // queued (a resize, an expose). The second comes after what those posted (the
    // layout a resize asks for).
    for (int round = 0; round < 2; ++round) {
        CMarker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        if (!WaitUntil([&] { return marker.seen; }))
            return false;
    }
    return true;
}

bool WaitForPaint(QWidget* widget, const std::function<void()>& cause) {
    const QPointer<QWidget> alive(widget);
    CPaintNote note;
    widget->installEventFilter(&note);
    cause();
    const bool painted = WaitUntil([&] { return !alive || note.painted; }) && alive;
    if (alive)
        widget->removeEventFilter(&note);
    return painted && PassPostedEvents();
}

bool PassTime(std::chrono::milliseconds span) {
    bool passed = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] { passed = true; });
    timer.start(span);
    return WaitUntil([&] { return passed; }, span + kHang);
}

}  // namespace tovtest
