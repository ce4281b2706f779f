// Thread message queues: messages posted to a thread rather than to a window. A
// thread that wants them makes a CThreadMessageQueue; from then until the queue
// is destroyed, PostThreadMessage with the thread's id puts (number, WPARAM,
// LPARAM) triples into it, from any thread, and the owner takes them out in order
// with PeekThreadMessage or GetThreadMessage.
//
// Contract:
//  - Thread ids are the kernel's (GetCurrentThreadId), never 0.
//  - PostThreadMessage answers false, and drops the message, for a thread without a
//    queue and when the queue already holds kMaxQueuedMessages (as on Windows: a
//    reader that stopped reading cannot make the poster grow memory without end).
//  - One queue per thread: a second queue on a thread that has one is not
//    registered (IsRegistered answers false) and receives nothing.
//  - A queue is read by its owner thread; posting never blocks beyond a short lock.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <memory>

struct ThreadMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

DWORD GetCurrentThreadId();

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

class CThreadMessageQueue {
public:
    static constexpr std::size_t kMaxQueuedMessages = 10000;

    // Makes the calling thread's queue.
    CThreadMessageQueue();
    ~CThreadMessageQueue();
    CThreadMessageQueue(const CThreadMessageQueue&) = delete;
    CThreadMessageQueue& operator=(const CThreadMessageQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool IsRegistered() const { return m_registered; }

    // Takes the oldest message out; false when there is none.
    bool PeekThreadMessage(ThreadMessage* message);
    // Waits up to `timeoutMs` for a message and takes it out; false on time-out.
    bool GetThreadMessage(ThreadMessage* message, DWORD timeoutMs);

    struct Queue;

private:
    DWORD m_threadId;
    bool m_registered;
    std::shared_ptr<Queue> m_queue;
};
