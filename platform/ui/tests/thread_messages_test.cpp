// Thread message queues: messages posted to a thread id arrive in order on the
// thread that made its queue; a thread without a queue refuses them, and a full
// queue drops what does not fit.
#include "platform/ui/ThreadMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ThreadMessages, PostsArriveInOrderOnlyWhileTheThreadHasAQueue) {
    std::atomic<DWORD> id{0};
    std::atomic<bool> posted{false};
    std::vector<ThreadMessage> got;
    bool sawNothingFirst = false;
    std::thread reader([&] {
        CThreadMessageQueue queue;
        ThreadMessage m;
        sawNothingFirst = !queue.PeekThreadMessage(&m);
        id = queue.ThreadId();
        while (got.size() < 3 && queue.GetThreadMessage(&m, 5000))
            got.push_back(m);
        while (!posted)
            std::this_thread::yield();
    });
    while (id == 0)
        std::this_thread::yield();
    EXPECT_NE(id.load(), GetCurrentThreadId());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PostThreadMessage(id, 0x8065 + static_cast<UINT>(i), static_cast<WPARAM>(i), -i));
    posted = true;
    reader.join();
    EXPECT_TRUE(sawNothingFirst);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].message, 0x8065u + static_cast<UINT>(i));
        EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[i].lParam, -i);
    }
    // The queue went with its thread.
    EXPECT_FALSE(PostThreadMessage(id, 0));
    EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId(), 0));
    EXPECT_FALSE(PostThreadMessage(0, 0));
}

TEST(ThreadMessages, AFullQueueRefusesAndOneThreadHasOneQueue) {
    CThreadMessageQueue queue;
    ASSERT_TRUE(queue.IsRegistered());
    CThreadMessageQueue second;
    EXPECT_FALSE(second.IsRegistered());
    for (std::size_t i = 0; i < CThreadMessageQueue::kMaxQueuedMessages; ++i)
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), 1, i));
    EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId(), 2));
    ThreadMessage m;
    EXPECT_FALSE(second.PeekThreadMessage(&m));
    ASSERT_TRUE(queue.PeekThreadMessage(&m));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), 3));   // room again
}

}  // namespace
