// The program closed while the start-up search for the encoder still runs: the
// search's end comes inside the exit check's questions, and must neither start the
// trace nor say anything there; the status bar stops saying that it looks as soon
// as the scan has ended.
#include "app/shell/tests/AppFixture.h"

#include "app/device/OstrandDevice.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/WindowMessages.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <future>

namespace {

using apptest::AppTest;
using apptest::TestApp;

// Answers like ScriptedPrompter, but first runs the event loop while the exit
// question is on screen, as it runs while a person reads it.
class ReadingPrompter : public tovtest::ScriptedPrompter {
public:
    std::function<void()> whileShown;

    int ShowMessageBox(const MessageBoxRequest& request) override {
        if (whileShown)
            std::exchange(whileShown, nullptr)();
        return ScriptedPrompter::ShowMessageBox(request);
    }
};

// Counts the messages posted to the device once it has handled them: a search's
// end that waits comes round again and again, each time held or taken.
class CPostedMessages : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == CWindowMessageEvent::EventType() && static_cast<CWindowMessageEvent*>(e)->IsPosted())
            ++count;
        return false;
    }
    // Runs the event loop until the next posted message has been handled.
    bool WaitForNext() {
        const int seen = count;
        return tovtest::WaitUntil([&] { return count > seen; });
    }
};

TEST_F(AppTest, ASearchThatEndsDuringTheExitCheckStartsAndSaysNothingUnlessTheExitIsCancelled) {
    struct Case {
        const char* what;
        int encoders;
        int answer;        // to "You are now exiting Tovric..."
        bool measuring;    // afterwards
    };
    const Case cases[] = {
        {"exit goes on, no encoder", 0, IDOK, false},
        {"exit goes on, an encoder", 1, IDOK, false},
        {"exit cancelled, an encoder", 1, IDCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        devicetest::FakeLiveServer& server = app.LiveServer();
        server.encoders = c.encoders;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> scanned{false};
        server.duringScan = [released, &scanned] {
            released.wait();
            scanned = true;
        };
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.GetMainFrame();
        COstrandDevice* device = app.GetOstrandDevice();
        ASSERT_TRUE(device->IsSearching());
        CPostedMessages posted;
        device->installEventFilter(&posted);

        ReadingPrompter prompts;
        prompts.ExpectMessageBox(c.answer, "You are now exiting Tovric");
        // The scan ends while the question is shown, and its end is posted there.
        bool let = false;
        prompts.whileShown = [&] {
            let = true;
            release.set_value();
            EXPECT_TRUE(tovtest::WaitUntil([&] { return scanned.load(); }));
            // The status bar no longer says that it looks, though the end waits.
            EXPECT_TRUE(tovtest::WaitUntil([&] { return frame->GetPaneText(0).empty(); })) << frame->GetPaneText(0);
            // The end comes round again while the question is still open.
            EXPECT_TRUE(posted.WaitForNext());
            EXPECT_TRUE(device->IsSearching()) << "the end waits while the exit check runs";
            EXPECT_FALSE(device->IsTimerRunning());
        };
        const int dialogs = tovtest::CountModalsWhile([&] {
            frame->close();
            if (c.measuring) {
                EXPECT_TRUE(tovtest::WaitUntil([&] { return !device->IsSearching(); }))
                    << "a cancelled exit takes the end";
            } else {
                // The end comes round again once the window has closed.
                EXPECT_TRUE(posted.WaitForNext());
            }
        });
        if (!let)
            release.set_value();   // a failed case still lets the scan end
        EXPECT_EQ(dialogs, 0) << "no encoder dialog";
        EXPECT_EQ(frame->isVisible(), c.answer == IDCANCEL);
        EXPECT_EQ(device->IsTimerRunning(), c.measuring);
        if (c.measuring)
            EXPECT_EQ(frame->GetPaneText(0), "") << "the search's message is gone";
        else
            EXPECT_TRUE(device->IsSearching()) << "never taken once the window has closed";
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

}  // namespace
