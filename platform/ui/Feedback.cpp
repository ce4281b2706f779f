/*
 * Beeps go to an installed handler if there is one, otherwise to the application bell. The wait
 * cursor pushes Qt's override cursor and pops as many as it pushed when it dies.
 */
#include "platform/ui/Feedback.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <mutex>

namespace {

std::mutex g_beepMutex;
std::function<void(UINT)> g_beepHandler;

QApplication* WidgetsApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

bool OnGuiThread(const QApplication* app) { return QThread::currentThread() == app->thread(); }

}  // namespace

void MessageBeep(UINT type) {
    std::function<void(UINT)> handler;
    {
        std::lock_guard lock(g_beepMutex);
        // The handler is copied under the lock and called outside it, so a handler that calls
        // MessageBeep or SetBeepHandler does not block on the mutex.
        handler = g_beepHandler;
    }
    if (handler) {
        handler(type);
        return;
    }
    QApplication* app = WidgetsApp();
    if (app == nullptr)
        return;
    // Off the GUI thread, the bell is queued to the application's thread and the call returns
    // without waiting.
    if (OnGuiThread(app))
        QApplication::beep();
    else
        QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

void SetBeepHandler(std::function<void(UINT)> handler) {
    std::lock_guard lock(g_beepMutex);
    g_beepHandler = std::move(handler);
}

CWaitCursor::CWaitCursor() { Restore(); }

CWaitCursor::~CWaitCursor() {
    QApplication* app = WidgetsApp();
    if (app == nullptr || !OnGuiThread(app))
        return;
    // Pops exactly what this object pushed, leaving the cursors of outer wait cursors in place.
    for (; m_pushed > 0; --m_pushed)
        QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore() {
    QApplication* app = WidgetsApp();
    if (app == nullptr || !OnGuiThread(app))
        return;
    const QCursor* current = QApplication::overrideCursor();
    // If the wait cursor is already on top, no second push is made; a different cursor on top, or
    // none, gets a fresh push.
    if (m_pushed > 0 && current != nullptr && current->shape() == Qt::WaitCursor)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_pushed;
}
