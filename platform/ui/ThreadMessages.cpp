/*
 * Provides per-thread message queues in the manner of Windows thread messages. A
 * CThreadMessageQueue registers a shared Queue under its creating thread's kernel ID.
 * PostThreadMessage looks the ID up, appends under the queue's own lock and wakes one waiter, and
 * the owning thread takes messages in arrival order with GetThreadMessage or PeekThreadMessage.
 * Shared ownership keeps the queue alive if its owner is destroyed between a poster's lookup and
 * its push.
 */
#include "platform/ui/ThreadMessages.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

struct CThreadMessageQueue::Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
};

namespace {

struct QueueRegistry {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<CThreadMessageQueue::Queue>> byThread;
};

// Never destroyed: posters on other threads may still look a thread up while the
// process ends.
QueueRegistry& TheRegistry() {
    static QueueRegistry* registry = new QueueRegistry;
    return *registry;
}

}  // namespace

DWORD GetCurrentThreadId() {
    // The kernel thread ID from gettid, which names one thread across the process, unlike
    // pthread_t.
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<CThreadMessageQueue::Queue> queue;
    {
        QueueRegistry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.byThread.find(threadId);
        if (it == r.byThread.end())
            return false;
        // The queue is copied out and the registry lock dropped, so a poster never holds both
        // locks at once.
        queue = it->second;
    }
    {
        std::lock_guard lock(queue->mutex);
        // Once the queue is full, the post fails and the message is dropped.
        if (queue->messages.size() >= CThreadMessageQueue::kMaxQueuedMessages)
            return false;
        queue->messages.push_back({message, wParam, lParam});
    }
    queue->arrived.notify_one();
    return true;
}

CThreadMessageQueue::CThreadMessageQueue()
    : m_threadId(GetCurrentThreadId()), m_queue(std::make_shared<Queue>()) {
    QueueRegistry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // emplace does not replace an existing entry: a second queue on the same thread stays
    // unregistered, and posts keep going to the first.
    m_registered = r.byThread.emplace(m_threadId, m_queue).second;
}

CThreadMessageQueue::~CThreadMessageQueue() {
    // An unregistered queue must not erase the entry that belongs to the first queue.
    if (!m_registered)
        return;
    QueueRegistry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.byThread.erase(m_threadId);
}

bool CThreadMessageQueue::PeekThreadMessage(ThreadMessage* message) {
    return GetThreadMessage(message, 0);
}

bool CThreadMessageQueue::GetThreadMessage(ThreadMessage* message, DWORD timeoutMs) {
    std::unique_lock lock(m_queue->mutex);
    // The predicate covers spurious wakeups and messages queued before the wait; a timeout of 0
    // only checks once.
    if (!m_queue->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return !m_queue->messages.empty(); }))
        return false;
    *message = m_queue->messages.front();
    m_queue->messages.pop_front();
    return true;
}
