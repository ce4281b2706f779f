/*
 * Captures Qt's log output into one shared text while a CapturedLog lives. The constructor clears
 * the text, then installs Capture and remembers the handler it replaced. Capture appends each
 * message under the lock and forwards it to that handler outside the lock. The destructor puts the
 * handler back before it clears the forward.
 */
#include "testing/CapturedLog.h"

#include <QString>

#include <mutex>

namespace tovtest {
namespace {

std::mutex g_lock;
std::string g_text;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard lock(g_lock);
        // A message with no category is filed under "default".
        g_text += std::string(context.category ? context.category : "default") + ": " + message.toStdString() + "\n";
    }
    if (g_previous)
        g_previous(type, context, message);
}

}  // namespace

CapturedLog::CapturedLog() {
    std::lock_guard lock(g_lock);
    g_text.clear();
    m_previous = qInstallMessageHandler(Capture);
    g_previous = m_previous;
}

CapturedLog::~CapturedLog() {
    // Reinstalled first, so that Capture stops being called before g_previous is cleared.
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(g_lock);
    g_previous = nullptr;
}

std::string CapturedLog::Text() const {
    std::lock_guard lock(g_lock);
    return g_text;
}

}  // namespace tovtest
