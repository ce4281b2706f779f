// The program as real processes: a second start, a killed first copy, lines from
// other programs, the opt-in of the test messages, and messages held while Wait runs.
// The programs log what their message socket does (QT_LOGGING_RULES), which is how
// these tests see what a running copy received.
#include "app/shell/tests/AppFixture.h"

#include "app/shell/MainFrame.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/base/Guid.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/profile/Registry.h"
#include "testing/EventWaits.h"
#include "widgets/Wait.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

using apptest::AppTest;

// Registers the fake encoder server in the test's registry in place of the real
// one, so the program finds an encoder and asks nobody about a missing one.
void RegisterFakeEncoderServer() {
    CRegKey key;
    const std::string path = "CLSID\\" + GuidToString(CLSID_ZRTLive) + "\\InprocServer32";
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(nullptr, FAKE_LIVE_SERVER), ERROR_SUCCESS);
}

class Tovric {
public:
    explicit Tovric(const QString& testMessages = {}) {
        RegisterFakeEncoderServer();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "tovric.ipc.debug=true");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (testMessages.isNull())
            environment.remove("TOVRIC_TEST_MESSAGES");
        else
            environment.insert("TOVRIC_TEST_MESSAGES", testMessages);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(TOVRIC_PROGRAM, QStringList{});
    }
    ~Tovric() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(tovtest::kHangMs);
        }
    }
    // Waits until the program's log holds `text`; false when the program ends first
    // (or after a bound only a hang reaches).
    bool WaitForLog(const QString& text) {
        tovtest::PollUntil([&] {
            if (Log().contains(text) || m_process.state() == QProcess::NotRunning)
                return true;
            m_process.waitForReadyRead(20);   // returns as soon as the program writes
            return false;
        });
        return Log().contains(text);
    }
    QString Log() {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    QString m_log;
};

// The second start hands over and ends by itself, before it listens for messages
// of its own; the first comes forward.
TEST_F(AppTest, ASecondStartEndsAndTheFirstIsActivated) {
    Tovric first;
    ASSERT_TRUE(first.WaitForLog("listening on")) << first.Log().toStdString();
    Tovric second;
    ASSERT_TRUE(second.Process().waitForFinished(tovtest::kHangMs)) << "the second start did not end";
    EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.Process().exitCode(), 0);
    EXPECT_FALSE(second.Log().contains("listening on")) << second.Log().toStdString();
    EXPECT_TRUE(first.WaitForLog("received activate")) << first.Log().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST_F(AppTest, AKilledFirstCopyBlocksNoLaterStart) {
    {
        Tovric first;
        ASSERT_TRUE(first.WaitForLog("listening on"));
        ::kill(static_cast<pid_t>(first.Process().processId()), SIGKILL);
        ASSERT_TRUE(first.Process().waitForFinished(tovtest::kHangMs));
    }
    Tovric next;
    ASSERT_TRUE(next.WaitForLog("listening on")) << next.Log().toStdString();
    // The third start hands over and ends.
    Tovric third;
    ASSERT_TRUE(third.Process().waitForFinished(tovtest::kHangMs));
    EXPECT_EQ(third.Process().exitCode(), 0);
    EXPECT_TRUE(next.WaitForLog("received activate")) << next.Log().toStdString();
}

TEST_F(AppTest, MalformedAndOverLongLinesAreDroppedAndTheProgramGoesOn) {
    Tovric first;
    ASSERT_TRUE(first.WaitForLog("listening on"));
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"select-protocol 12x"}));
    {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(MessageSocketPath("TovricMainFrame")));
        ASSERT_TRUE(socket.waitForConnected(tovtest::kHangMs));
        socket.write(QByteArray(300 * 1024, 'x') + "\nselect-protocol 13\n");
        tovtest::PollUntil([&] {
            if (socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState)
                return true;
            socket.waitForBytesWritten(50);   // returns as soon as the program reads
            return false;
        });
    }
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"select-protocol 12"}));
    ASSERT_TRUE(first.WaitForLog("posted select-protocol 12")) << first.Log().toStdString();
    const QString log = first.Log();
    EXPECT_TRUE(log.contains("dropped select-protocol 12x")) << log.toStdString();
    EXPECT_TRUE(log.contains("dropped a connection whose line is longer than 256 bytes")) << log.toStdString();
    EXPECT_FALSE(log.contains("select-protocol 13")) << "what followed the long line went with it";
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST_F(AppTest, TestMessagesCountOnlyWhenTheProgramWasStartedWithThem) {
    struct Case {
        QString variable;   // null: not set
        bool accepted;
    };
    for (const Case& c : {Case{QString(), false}, Case{"0", false}, Case{"true", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.variable.isNull() ? std::string("unset") : c.variable.toStdString());
        Tovric first(c.variable);
        ASSERT_TRUE(first.WaitForLog("listening on"));
        ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"test-sample 5", "test-switch", "activate"}));
        ASSERT_TRUE(first.WaitForLog("received activate")) << first.Log().toStdString();
        const QString log = first.Log();
        EXPECT_EQ(log.contains("ignored test-sample 5"), !c.accepted) << log.toStdString();
        EXPECT_EQ(log.contains("ignored test-switch"), !c.accepted) << log.toStdString();
        // Accepted, they go to the encoder device object's window.
        EXPECT_EQ(log.contains("posted test-sample 5"), c.accepted) << log.toStdString();
        EXPECT_EQ(log.contains("posted test-switch"), c.accepted) << log.toStdString();
        EXPECT_FALSE(log.contains("no window takes")) << log.toStdString();
    }
}

TEST_F(AppTest, MessagesWaitWhileWaitRunsAnotherProgram) {
    apptest::TestApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.GetMainFrame();
    frame->showMinimized();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    // A second start of the program asks this one to come forward while Wait waits
    // for it to end.
    ASSERT_TRUE(Wait(std::string("\"") + TOVRIC_PROGRAM + "\""));
    EXPECT_TRUE(frame->isMinimized()) << "nothing was handled while Wait ran";
    EXPECT_TRUE(tovtest::WaitUntil([&] { return !frame->isMinimized(); })) << "handled once Wait returned";
    app.ExitInstance();
    EnableTestKeys(false);
}

}  // namespace
