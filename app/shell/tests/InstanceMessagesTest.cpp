// Messages from other programs of the user: where each line goes, strict numbers,
// the opt-in of the test messages, and "activate" bringing the program forward.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/RegisteredMessages.h"
#include "app/shell/MainFrame.h"
#include "platform/base/Strings.h"
#include "platform/ui/WindowMessages.h"
#include "testing/EventWaits.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <functional>

namespace {

using apptest::AppTest;
using apptest::TestApp;

// Notes the window messages its object receives.
class MessageSpy : public QObject {
public:
    // The spy is attached by the constructor alone. It keeps noting messages until it is
    // destroyed.
    explicit MessageSpy(QObject* watched) { watched->installEventFilter(this); }
    // The messages are kept in the order they arrived. The test compares whole vectors, so an
    // extra or repeated message fails the case as surely as a missing one.
    std::vector<std::string> seen;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == CWindowMessageEvent::EventType()) {
            const auto* message = static_cast<CWindowMessageEvent*>(event);
            // Only the three registered messages get a name. Any other window message is noted as
            // "other", so a stray message still breaks the comparison.
            const char* name = message->Message() == TovricSelectProtocolMsg ? "select-protocol"
                               : message->Message() == TovricTestSampleMsg   ? "test-sample"
                               : message->Message() == TovricTestSwitchMsg   ? "test-switch"
                                                                             : "other";
            // The word as the signed value it carries.
            seen.push_back(StrFormat("%s w=%ld l=%ld", name, static_cast<long>(message->WParam()),
                                     static_cast<long>(message->LParam())));
        }
        // Returning false passes every event on to the watched object, so the spy only observes.
        return false;
    }
};

// The cases say that "select-protocol" reaches the main frame with its number in the low word. The
// test messages reach the test window with the number in the high word, and only when opted in. A
// number with a sign, a second space, trailing characters or a value outside the 32-bit signed
// range drops the line. So does a missing argument, an extra argument, different letter case or an
// empty line.
TEST_F(AppTest, EachLineGoesWhereItBelongsOrIsDropped) {
    struct Case {
        const char* line;
        bool optedIn;
        // An empty string expects an empty vector, not a message with empty text.
        const char* frame;   // what the main frame receives; "" for nothing
        const char* test;    // what the test message window receives
    };
    const Case cases[] = {
        {"select-protocol 12", false, "select-protocol w=0 l=12", ""},
        {"select-protocol 0", false, "select-protocol w=0 l=0", ""},
        {"select-protocol 12x", false, "", ""},
        {"select-protocol -12", false, "", ""},
        {"select-protocol -0", false, "", ""},
        {"select-protocol  12", false, "", ""},
        {"select-protocol", false, "", ""},
        {"select-protocol 99999999999", false, "", ""},
        {"test-sample 5", false, "", ""},
        {"test-switch", false, "", ""},
        {"test-sample 5", true, "", "test-sample w=5 l=0"},
        {"test-switch", true, "", "test-switch w=0 l=0"},
        {"test-sample -3500", true, "", "test-sample w=-3500 l=0"},
        {"test-sample -2147483648", true, "", "test-sample w=-2147483648 l=0"},
        {"test-sample 2147483647", true, "", "test-sample w=2147483647 l=0"},
        {"test-sample -2147483649", true, "", ""},
        {"test-sample 2147483648", true, "", ""},
        {"test-sample -", true, "", ""},
        {"test-sample +5", true, "", ""},
        {"test-sample --5", true, "", ""},
        {"test-sample -5x", true, "", ""},
        {"test-sample 5x", true, "", ""},
        {"test-sample", true, "", ""},
        {"test-switch 1", true, "", ""},
        {"Select-Protocol 12", true, "", ""},
        {"activate now", true, "", ""},
        {"", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("\"%s\" opted in %d", c.line, c.optedIn));
        // The variable is removed again before InitInstance, so the opted-in cases pass only if
        // the app has taken the setting by then.
        if (c.optedIn)
            setenv("TOVRIC_TEST_MESSAGES", "1", 1);
        else
            setenv("TOVRIC_TEST_MESSAGES", "yes", 1);   // only "1" opts in
        TestApp app;
        // Clearing the variable keeps it from reaching the next case or a later test.
        unsetenv("TOVRIC_TEST_MESSAGES");
        ASSERT_TRUE(app.InitInstance());
        QObject testWindow;
        app.SetTestMessageWindow(&testWindow);
        MessageSpy frameSpy(app.GetMainFrame());
        MessageSpy testSpy(&testWindow);

        app.OnInstanceMessage(c.line);
        // Nothing may have arrived yet. Both messages must wait for the event loop, which the next
        // step runs.
        EXPECT_TRUE(frameSpy.seen.empty() && testSpy.seen.empty()) << "posted, not sent";
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(frameSpy.seen, *c.frame ? std::vector<std::string>{c.frame} : std::vector<std::string>{});
        EXPECT_EQ(testSpy.seen, *c.test ? std::vector<std::string>{c.test} : std::vector<std::string>{});
        // Each case builds and ends its own app, so no case sees the windows or opt-in of the one
        // before.
        app.ExitInstance();
    }
    // Turns off the test keys the app switched on, so the next test starts with them off.
    EnableTestKeys(false);
}

TEST_F(AppTest, ActivateRestoresTheMainWindowAndBringsItsModalWindowForward) {
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.GetMainFrame();
    frame->showMaximized();
    // Maximising first makes "restore" land on maximised, not on the normal size.
    frame->showMinimized();
    // Runs the window-state changes posted by showMaximized and showMinimized before the minimised
    // state is checked.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_TRUE(frame->isMinimized());
    app.OnInstanceMessage("activate");
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isMaximized()) << "restored as it was before";

    bool activated = false;
    {
        // The dialog's parent is the frame, so it is the frame's modal window when "activate"
        // arrives.
        QDialog dialog(frame);
        // Activation comes through the event loop, later on a busy machine: each
        // step is awaited.
        tovtest::WhenModal([&](QWidget* modal) {
            // The frame is activated first, so the later move to the modal window is a change the
            // wait can see.
            QApplication::setActiveWindow(frame);
            if (tovtest::WaitUntil([&] { return QApplication::activeWindow() == frame; })) {
                app.OnInstanceMessage("activate");
                activated = tovtest::WaitUntil([&] { return QApplication::activeWindow() == modal; });
            }
            // The dialog is rejected even when a wait timed out, so exec returns and the test goes
            // on.
            static_cast<QDialog*>(modal)->reject();
        });
        dialog.exec();
    }
    // This stays false if either wait ran out of time.
    EXPECT_TRUE(activated);
    app.ExitInstance();
    EnableTestKeys(false);
}

}  // namespace
