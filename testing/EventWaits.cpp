#include "testing/EventWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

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

}  // namespace

bool PassPostedEvents() {
    CMarker marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return WaitUntil([&] { return marker.seen; });
}

}  // namespace tovtest
