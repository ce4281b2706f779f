// Beeps reach the installed handler from any thread; the wait cursor is shown while
// a CWaitCursor lives and gone after.
#include "platform/ui/Feedback.h"

#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Feedback, BeepsGoToTheHandler) {
    std::mutex mutex;
    std::vector<UINT> beeps;
    SetBeepHandler([&](UINT type) {
        std::lock_guard lock(mutex);
        beeps.push_back(type);
    });
    MessageBeep(MB_ICONEXCLAMATION);
    std::thread([] { MessageBeep(0xFFFFFFFFu); }).join();
    SetBeepHandler(nullptr);
    MessageBeep(MB_OK);  // the bell again: not counted
    EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFFu}));
}

TEST(Feedback, WaitCursorWhileAlive) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor nested;
            wait.Restore();  // still the busy cursor: nothing more pushed
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Feedback, WaitCursorOffTheGuiThreadDoesNothing) {
    std::thread([] { CWaitCursor wait; }).join();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
