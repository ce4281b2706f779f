/*
 * Carries window messages to QObjects as one custom Qt event type. PostMessage hands a heap event
 * to Qt's queue. SendMessage either delivers a stack event on the calling thread, or posts a heap
 * event that shares a Reply with the sender and then waits for it. The event's destructor copies
 * the handler's result into that Reply and wakes the sender. Receivers call Dispatch from their
 * event(), which stores the handler's answer in the event. RegisterWindowMessage keeps a
 * process-wide, mutex-guarded two-way map from lower-cased names to numbers.
 */
#include "platform/ui/WindowMessages.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kRegisteredCount = 0x4000;

std::string AsciiLower(const char* name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// FNV-1a, 32 bits: fixed, fast and well spread for short names.
std::uint32_t Fnv1a(const std::string& s) {
    // The lower-cased name is hashed a byte at a time, so the same name always gives the same hash
    // in every process.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

struct MessageRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, UINT> byName;
    std::unordered_map<UINT, std::string> byNumber;
};

MessageRegistry& TheRegistry() {
    // The registry is never deleted, so registrations made while other statics are being destroyed
    // still find it.
    static MessageRegistry* registry = new MessageRegistry;
    return *registry;
}

}  // namespace

UINT WindowMessageHomeNumber(const char* name) {
    if (name == nullptr || *name == '\0')
        return 0;
    // Taking the hash modulo 0x4000 and adding it to 0xC000 keeps every home number inside
    // 0xC000..0xFFFF.
    return kFirstRegistered + Fnv1a(AsciiLower(name)) % kRegisteredCount;
}

UINT RegisterWindowMessage(const char* name) {
    if (name == nullptr || *name == '\0')
        return 0;
    const std::string key = AsciiLower(name);
    MessageRegistry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // The key is the lower-cased name, so "Foo" and "FOO" get the same number on later calls.
    if (auto it = r.byName.find(key); it != r.byName.end())
        return it->second;
    // Once all 0x4000 numbers are held, 0 is returned; this also guarantees that the probe loop
    // below finds a free number.
    if (r.byNumber.size() >= kRegisteredCount)
        return 0;
    UINT number = WindowMessageHomeNumber(name);
    while (r.byNumber.count(number) != 0)
        number = kFirstRegistered + (number - kFirstRegistered + 1) % kRegisteredCount;
    r.byName.emplace(key, number);
    r.byNumber.emplace(number, key);
    return number;
}

UINT RegisterWindowMessage(const std::string& name) { return RegisterWindowMessage(name.c_str()); }

// What a sender on another thread waits for; signalled when the event is destroyed,
// which Qt does after delivery and also when it drops the event with its receiver.
struct CWindowMessageEvent::Reply {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;
};

CWindowMessageEvent::CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

// Only a cross-thread SendMessage sets m_reply. Posted and same-thread events answer nobody.
// Signalling under the mutex means the sender's wait predicate cannot miss the change.
CWindowMessageEvent::~CWindowMessageEvent() {
    if (m_reply) {
        std::lock_guard lock(m_reply->mutex);
        m_reply->result = m_result;
        m_reply->finished = true;
        m_reply->done.notify_all();
    }
}

CWindowMessageEvent* CWindowMessageEvent::TakeOver() {
    auto* event = new CWindowMessageEvent(m_message, m_wParam, m_lParam);
    event->m_bPosted = m_bPosted;
    // Once the reply has moved to the new event, this event's destructor no longer signals, so the
    // waiting sender is answered only when the new event goes.
    event->m_reply = std::move(m_reply);
    m_reply.reset();
    return event;
}

QEvent::Type CWindowMessageEvent::EventType() {
    // Qt registers the type once, at the first call; the function-local static makes that first
    // call thread-safe.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CWindowMessageEvent::Dispatch(QEvent* event, IMessageTarget& target) {
    if (event == nullptr || event->type() != EventType())
        return false;
    // The type check above makes this cast valid. The result is kept in the event so that
    // SendMessage, or the destructor's copy into Reply, can read it.
    auto* message = static_cast<CWindowMessageEvent*>(event);
    message->m_result =
        target.OnWindowMessage(message->m_message, message->m_wParam, message->m_lParam);
    return true;
}

bool PostMessage(QObject* receiver, UINT message, WPARAM wParam, LPARAM lParam) {
    if (receiver == nullptr)
        return false;
    auto* event = new CWindowMessageEvent(message, wParam, lParam);
    event->m_bPosted = true;
    // Qt takes ownership of the event and deletes it after delivery, or when it drops the event
    // with its receiver.
    QCoreApplication::postEvent(receiver, event);
    return true;
}

LRESULT SendMessage(QObject* receiver, UINT message, WPARAM wParam, LPARAM lParam) {
    if (receiver == nullptr)
        return 0;
    if (receiver->thread() == QThread::currentThread()) {
        // A stack event has no Reply, so its destructor signals nothing. The result is read back
        // from the event before it goes.
        CWindowMessageEvent event(message, wParam, lParam);
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::sendEvent(receiver, &event);
        else
            receiver->event(&event);  // no application object: nothing to filter through
        return event.Result();
    }
    // The Reply is shared between the sender and the event, so whichever is destroyed last, the
    // other's state stays valid.
    auto reply = std::make_shared<CWindowMessageEvent::Reply>();
    auto* event = new CWindowMessageEvent(message, wParam, lParam);
    event->m_bPosted = true;
    event->m_reply = reply;
    QCoreApplication::postEvent(receiver, event);
    std::unique_lock lock(reply->mutex);
    // The wait ends only when the event's destructor runs on the receiver's thread, whether the
    // event was delivered or dropped.
    reply->done.wait(lock, [&] { return reply->finished; });
    return reply->result;
}

CMessageReceiver::CMessageReceiver(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

LRESULT CMessageReceiver::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_handler ? m_handler(message, wParam, lParam) : 0;
}

bool CMessageReceiver::event(QEvent* e) {
    // Window messages are handled here. All other events go on to QObject so that the object's
    // ordinary behaviour stays intact.
    return CWindowMessageEvent::Dispatch(e, *this) || QObject::event(e);
}
