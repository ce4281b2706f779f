// Run-and-wait: command-line splitting, program lookup, and a real child process
// while the caller's window repaints but takes no input, timers and messages.
#include "widgets/Wait.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/Session.h"
#include "platform/ui/WindowMessages.h"
#include "testing/EventWaits.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <sqlite3.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void WriteScript(const std::string& path, const std::string& body) {
    tovtest::WriteFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct SplitCase {
    const char* line;
    std::vector<std::string> expected;
};

TEST(SplitCommandLine, FollowsTheFrameworkRules) {
    const SplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"\"/opt/my tools/prog\" \"one arg\" two", {"/opt/my tools/prog", "one arg", "two"}},
        {"prog a\\b c\\\\d", {"prog", "a\\b", "c\\\\d"}},
        {"prog \"a\\\"b\"", {"prog", "a\"b"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog x\"y z\"w", {"prog", "xy zw"}},
        {"\"C:\\dir\\\" arg", {"C:\\dir\\", "arg"}},
        {"   ", {}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

class WaitTest : public tovtest::TovricTest {};

TEST_F(WaitTest, FindsABareNameInTheProgramFolderBeforeThePath) {
    const std::string onPath = FindProgram("true");
    ASSERT_FALSE(onPath.empty());
    EXPECT_NE(onPath.find("/true"), std::string::npos);

    WriteScript(ProgramFile("true"), "exit 0\n");
    EXPECT_EQ(FindProgram("true"), ProgramFile("true"));

    EXPECT_EQ(FindProgram("tovric-no-such-program"), "");
    WriteScript(AppFile("tovric-data-only"), "exit 0\n");   // the user's data folder runs nothing
    EXPECT_EQ(FindProgram("tovric-data-only"), "");
    tovtest::WriteFile(AppFile("plain.txt"), "not a program");
    EXPECT_EQ(FindProgram(AppFile("plain.txt")), "");  // not executable
    EXPECT_EQ(FindProgram(AppFolder()), "");           // a folder
}

TEST_F(WaitTest, AMissingProgramGivesFalseAtOnce) {
    for (const char* line : {"tovric-no-such-program", "/nonexistent/folder/prog arg", "", "\"\""}) {
        // Nothing to wait for: a wait that began would never end.
        EXPECT_FALSE(Wait(line)) << line;
    }
}

class PaintProbe : public QWidget {
public:
    std::string doneMarker;
    std::atomic<int> paints{0};
    bool paintedWhileChildRan = false;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (!doneMarker.empty() && !Exists(doneMarker))
            paintedWhileChildRan = true;
    }
};

// A button, a timer and a message receiver that count what reaches them: what a
// wait holds back and hands on once it is over. PostClick may be called from
// another thread.
class CountingTargets {
public:
    CountingTargets(QWidget* window, const QRect& buttonGeometry)
        : m_button(new QPushButton("Click", window)),
          m_receiver([this](UINT, WPARAM, LPARAM) -> LRESULT {
              ++messages;
              return 0;
          }) {
        m_button->setGeometry(buttonGeometry);
        m_global = m_button->mapToGlobal(m_at);
        // A mouse event made on another thread would otherwise make Qt's default
        // pointing device there, where nothing ever frees it.
        QPointingDevice::primaryPointingDevice();
        QObject::connect(m_button, &QPushButton::clicked, [this]() { ++clicks; });
        QObject::connect(&timer, &QTimer::timeout, [this]() { ++ticks; });
    }

    void PostClick() const {
        QCoreApplication::postEvent(m_button, new QMouseEvent(QEvent::MouseButtonPress, m_at, m_global,
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(m_button, new QMouseEvent(QEvent::MouseButtonRelease, m_at, m_global,
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    void PostWindowMessage() { PostMessage(&m_receiver, WM_APP + 1); }

    int clicks = 0;
    int ticks = 0;
    int messages = 0;
    QTimer timer;

private:
    QPushButton* m_button;
    const QPointF m_at{5, 5};
    QPointF m_global;
    CMessageReceiver m_receiver;
};

TEST_F(WaitTest, BlocksUntilTheChildEndsRepaintingButHoldingBackInputTimersAndMessages) {
    // A program in a folder with blanks, quoted by the caller, that records its
    // arguments and open files, runs half a second and leaves a marker at its end.
    const std::string folder = Root() + "/my tools";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string child = folder + "/child prog";
    const std::string out = Root() + "/out";
    WriteScript(child,
                "out=\"$1\"; shift\n"
                "printf '[%s]\\n' \"$@\" > \"$out\"\n"
                "ls /proc/$$/fd > \"$out.fd\"\n"
                "sleep 0.5\n"
                ": > \"$out.done\"\n");

    // A descriptor that would leak into the child if files were inherited.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);

    QWidget window;
    window.resize(200, 100);
    auto* probe = new PaintProbe;
    probe->setParent(&window);
    probe->setGeometry(0, 0, 100, 100);
    CountingTargets targets(&window, QRect(100, 0, 100, 100));
    ASSERT_TRUE(tovtest::WaitForPaint(probe, [&] { window.show(); }));

    // Input and a message waiting to be handled when the wait begins, from another
    // thread: the repaint the wait does is handled in a pass of the event loop that
    // meets them too, and must leave them.
    std::thread([&] {
        targets.PostClick();
        targets.PostWindowMessage();
    }).join();

    probe->doneMarker = out + ".done";
    probe->paintedWhileChildRan = false;
    targets.timer.start(10);
    probe->update();  // a repaint is due when the wait begins
    const int ticksBefore = targets.ticks;
    const auto start = Clock::now();
    const bool result = Wait("\"" + child + "\" \"" + out + "\" \"one arg\" two");
    const auto elapsed = Clock::now() - start;
    close(leaky);

    EXPECT_TRUE(result);
    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_TRUE(Exists(out + ".done"));
    EXPECT_EQ(tovtest::ReadFile(out), "[one arg]\n[two]\n");
    EXPECT_EQ(tovtest::ReadFile(out + ".fd").find(std::to_string(leaky) + "\n"), std::string::npos)
        << tovtest::ReadFile(out + ".fd");
    EXPECT_TRUE(probe->paintedWhileChildRan);
    EXPECT_EQ(targets.clicks, 0);
    EXPECT_EQ(targets.ticks, ticksBefore);
    EXPECT_EQ(targets.messages, 0);

    // Handed on once the wait is over.
    tovtest::WaitUntil(
        [&] { return targets.clicks >= 1 && targets.ticks > ticksBefore && targets.messages >= 1; });
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(targets.clicks, 1);
    EXPECT_GT(targets.ticks, ticksBefore);
    EXPECT_EQ(targets.messages, 1);
}

// A window the window system shows (or uncovers) while the caller waits is painted
// then, not when the wait is over: the child here ends as soon as the caller has
// painted, or after a time only a hang reaches.
TEST_F(WaitTest, AWindowTheWindowSystemAsksToPaintIsPaintedWhileTheChildRuns) {
    const std::string painted = Root() + "/painted";
    const std::string child = ProgramFile("until-painted");
    WriteScript(child, "i=0\n"
                       "while [ ! -e \"$1\" ] && [ $i -lt " + std::to_string(tovtest::kHangMs / 50) +
                           " ]; do sleep 0.05; i=$((i+1)); done\n"
                           ": > \"$1.done\"\n");
    class MarkingProbe : public PaintProbe {
    public:
        std::string marker;

    protected:
        void paintEvent(QPaintEvent* event) override {
            PaintProbe::paintEvent(event);
            tovtest::WriteFile(marker, "");
        }
    };
    QWidget window;
    window.resize(160, 90);
    auto* probe = new MarkingProbe;
    probe->setParent(&window);
    probe->setGeometry(0, 0, 160, 90);
    probe->marker = painted;
    probe->doneMarker = painted + ".done";
    window.show();   // the window system exposes it: a paint is due
    ASSERT_EQ(probe->paints, 0);
    EXPECT_TRUE(Wait("\"" + child + "\" \"" + painted + "\""));
    EXPECT_TRUE(probe->paintedWhileChildRan);
    EXPECT_TRUE(Exists(painted)) << "the caller painted before the child gave up";
}

TEST_F(WaitTest, AProgramThatFailsStillCountsAsStarted) {
    WriteScript(ProgramFile("fails"), "exit 3\n");
    EXPECT_TRUE(Wait("fails"));
}

}  // namespace

// A statement that waits for another program's lock on the user-interface thread:
// the windows the window system shows meanwhile are painted during the wait, while
// timers, input and posted messages wait until the statement is over and are
// handled then. The other program here ends its lock once the window has painted,
// within the statement's five seconds of waiting.
TEST_F(WaitTest, AStatementWaitingForAnotherProgramsLockRepaintsAndHoldsTheRestBackUntilItIsOver) {
    const std::string path = Root() + "/locked.mdb";
    ASSERT_EQ(CreateDatabaseFromSchema(path, "CREATE TABLE t (x INTEGER);"), S_OK);
    CDataSource source;
    ASSERT_EQ(source.OpenFromFile(path), S_OK);
    CSession session;
    ASSERT_EQ(session.Open(source), S_OK);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    class WaitingProbe : public QWidget {
    public:
        std::atomic<bool> paintedInWait{false};

    protected:
        void paintEvent(QPaintEvent*) override {
            if (IsWaitingForDatabaseLock())
                paintedInWait = true;
        }
    };
    QWidget window;
    window.resize(160, 90);
    auto* probe = new WaitingProbe;
    probe->setParent(&window);
    probe->setGeometry(0, 0, 100, 90);
    CountingTargets targets(&window, QRect(100, 0, 60, 90));
    // A message and input waiting to be handled when the statement begins: the
    // pass of the event loop that paints during the wait meets them too, and must
    // leave them.
    targets.PostWindowMessage();
    targets.PostClick();
    std::thread otherProgram([&]() {
        tovtest::PollUntil([&] { return probe->paintedInWait.load(); });
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });

    RepaintWhileDatabaseWaits();
    targets.timer.start(5);
    window.show();   // the window system exposes it: a paint is due
    const HRESULT hr = CCommand().Execute(session, "INSERT INTO t (x) VALUES (1)");
    otherProgram.join();
    SetDatabaseWaitHook(nullptr);
    sqlite3_close(other);

    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(probe->paintedInWait);
    EXPECT_EQ(targets.ticks, 0);
    EXPECT_EQ(targets.messages, 0);
    EXPECT_EQ(targets.clicks, 0);
    tovtest::WaitUntil([&] { return targets.ticks > 0 && targets.messages >= 1 && targets.clicks >= 1; });
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_GT(targets.ticks, 0);
    EXPECT_EQ(targets.messages, 1);
    EXPECT_EQ(targets.clicks, 1);
}
