// Every program started as a process, on the demo databases, in fresh application,
// configuration and runtime folders, and ended as a user ends it: the window
// system's close request to its main window (and SIGTERM where the program takes
// it), with every question on the way answered. Each must end with exit status 0
// and without a sanitizer report. The programs are driven through the smoke driver
// (testing/smoke/SmokeDriver.cpp), which the test asks Qt to load into them.
#include "platform/serial/PortName.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

// Long enough for a loaded machine under the sanitizers; only a hang reaches them.
constexpr int kStartMs = tovtest::kHangMs;
constexpr int kExitMs = tovtest::kHangMs;

// The exit status of `process` within kExitMs as a shell gives it (128 + the
// signal for one killed by a signal: 139 is a segmentation fault), or -1 while it
// still runs.
int ExitStatus(QProcess& process) {
    if (!process.waitForFinished(kExitMs))
        return -1;
    // A crashed process's exit code is the signal that ended it.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
}

// One program as a process, with the smoke driver in it.
class Program {
public:
    Program(const QString& path, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A user's start: the program folder is the build's, holding the demo
        // databases, and the application folder is made afresh in the test's data
        // folder (XDG_DATA_HOME) and filled from it.
        environment.remove("TOVRIC_APP_FOLDER");
        environment.remove("TOVRIC_PROGRAM_FOLDER");
        environment.remove("TOVRIC_TEST_MESSAGES");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_PLUGIN_PATH", SMOKE_PLUGINS);
        environment.insert("QT_QPA_GENERIC_PLUGINS", "tovsmoke");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(path, arguments);
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kExitMs);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next driver line after the last one returned that matches `pattern`
    // (the text after "tovsmoke: "); nothing when the program ends, a bound only a
    // hang reaches passes, or the driver found no window or button for a command.
    std::optional<std::string> WaitFor(const QString& pattern) {
        const QRegularExpression expression(pattern);
        std::optional<std::string> found;
        tovtest::PollUntil([&] {
            Read();
            while (m_next < m_lines.size()) {
                const QString line = m_lines[m_next++];
                if (expression.match(line).hasMatch()) {
                    found = line.toStdString();
                    return true;
                }
                if (line.startsWith("missing ")) {
                    ADD_FAILURE() << "the driver found nothing for: " << line.mid(8).toStdString();
                    return true;
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                return true;
            m_process.waitForReadyRead(20);   // returns as soon as the program writes
            return false;
        });
        return found;
    }

    // Waits for a window of `className` to show and returns its line.
    std::optional<std::string> WaitForWindow(const QString& className) { return WaitFor("^shown " + className + " "); }

    // Answers every message box that shows before a window of `className` does
    // with the button `answer`; the texts of the boxes answered.
    std::vector<std::string> AnswerUntil(const QString& className, const QString& answer = "OK") {
        std::vector<std::string> answered;
        while (const std::optional<std::string> line = WaitFor("^shown (QMessageBox|" + className + ") ")) {
            if (line->rfind("shown QMessageBox ", 0) != 0)
                return answered;
            answered.push_back(*line);
            Send("click QMessageBox " + answer);
        }
        ADD_FAILURE() << "no " << className.toStdString() << " shown";
        return answered;
    }

    void Send(const QString& command) {
        m_process.write((command + "\n").toUtf8());
        m_process.waitForBytesWritten(kStartMs);
    }

    // The exit status within kExitMs as a shell gives it (128 + the signal for a
    // program killed by a signal), or -1 while it still runs.
    int ExitCode() { return ExitStatus(m_process); }

    void Terminate() { ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM); }

    // Everything the program wrote to standard error.
    std::string Log() {
        Read();
        return m_log.toStdString();
    }

private:
    void Read() {
        m_partial += QString::fromUtf8(m_process.readAllStandardError());
        for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
            const QString line = m_partial.left(end);
            m_log += line + "\n";
            if (line.startsWith("tovsmoke: "))
                m_lines.push_back(line.mid(10));
            m_partial.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QString m_partial;
    QString m_log;
    std::vector<QString> m_lines;
    std::size_t m_next = 0;
};

// A sanitizer's report in a program's standard error (the sanitizers also fail the
// exit status, but UndefinedBehaviorSanitizer may be told to go on).
bool HasSanitizerReport(const std::string& log) {
    return log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos;
}

// Ends the program as its File menu's Exit or the window's close button does; the
// exit status (-1 for none).
int CloseWindow(Program& program, const QString& className) {
    program.Send("close " + className);
    return program.ExitCode();
}

using ProgramSmoke = tovtest::TovricTest;

// Starts a simulator and waits for the line it prints once it serves its port.
bool StartSimulator(QProcess& simulator, const char* path, const QStringList& arguments) {
    simulator.setReadChannel(QProcess::StandardOutput);
    simulator.start(path, arguments);
    tovtest::PollUntil([&] {
        if (simulator.canReadLine() || simulator.state() == QProcess::NotRunning)
            return true;
        simulator.waitForReadyRead(20);   // returns as soon as the simulator writes
        return false;
    });
    return simulator.canReadLine();
}

// Asks Tovric to close and goes through its exit questions: the save question
// (answered No) when `unsaved`, the backup (skipped), the reminder to switch the
// encoder off (OK). The exit status (-1 for none).
int ExitTovric(Program& tovric, bool unsaved) {
    tovric.Send("close CMainFrame");
    if (unsaved) {
        const std::optional<std::string> save = tovric.WaitFor("^shown QMessageBox ");
        EXPECT_TRUE(save && save->find("unsaved data") != std::string::npos) << save.value_or("no question");
        tovric.Send("click QMessageBox No");
    }
    EXPECT_TRUE(tovric.WaitFor("^shown \\S+ \"Tovric Database Backup\"")) << tovric.Log();
    tovric.Send("click CDatabaseBackupDialog Skip Backup and Exit Tovric");
    const std::optional<std::string> reminder = tovric.WaitFor("^shown QMessageBox ");
    EXPECT_TRUE(reminder && reminder->find("Remember to turn off device power") != std::string::npos)
        << reminder.value_or("no reminder");
    tovric.Send("click QMessageBox OK");
    return tovric.ExitCode();
}

TEST_F(ProgramSmoke, Tovric) {
    Program tovric(TOVRIC_PROGRAM);
    // A first start registers the encoder server and says so.
    const std::vector<std::string> notices = tovric.AnswerUntil("CMainFrame");
    ASSERT_GE(notices.size(), 2u) << tovric.Log();
    EXPECT_NE(notices[0].find("Registering Ostrand software."), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find("successfully registered"), std::string::npos) << notices[1];
    EXPECT_EQ(ExitTovric(tovric, false), 0) << tovric.Log();
    EXPECT_FALSE(HasSanitizerReport(tovric.Log())) << tovric.Log();
}

TEST_F(ProgramSmoke, TovricWithSimulator) {
    // A probe on skin on COM1, quick contacts so that a trace is stored soon.
    QProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, ZRT_SIMULATOR,
                               {"--com", "1", "--rise-ms", "300", "--plateau-ms", "1200", "--pause-ms", "500"}));
    Program tovric(TOVRIC_PROGRAM);
    tovric.AnswerUntil("CMainFrame");
    // The status bar counts the stored traces.
    tovric.Send("find CMainFrame ^History count: [1-9]");
    EXPECT_TRUE(tovric.WaitFor("^found CMainFrame ")) << tovric.Log();
    EXPECT_EQ(ExitTovric(tovric, true), 0) << tovric.Log();
    EXPECT_FALSE(HasSanitizerReport(tovric.Log())) << tovric.Log();
    ::kill(static_cast<pid_t>(simulator.processId()), SIGTERM);
    EXPECT_EQ(ExitStatus(simulator), 0);
}

// The editors and the monitor: a window, the close request, exit status 0.
void ClosesItsWindow(const char* path, const QString& window) {
    Program program(path);
    ASSERT_TRUE(program.WaitForWindow(window)) << program.Log();
    EXPECT_EQ(CloseWindow(program, window), 0) << program.Log();
    EXPECT_FALSE(HasSanitizerReport(program.Log())) << program.Log();
}

TEST_F(ProgramSmoke, Tovcatalog) { ClosesItsWindow(TOVCATALOG_PROGRAM, "CMainFrame"); }
TEST_F(ProgramSmoke, Tovroute) { ClosesItsWindow(TOVROUTE_PROGRAM, "CMainFrame"); }
TEST_F(ProgramSmoke, Tovsketch) { ClosesItsWindow(TOVSKETCH_PROGRAM, "CMainFrame"); }
TEST_F(ProgramSmoke, Ostwatch) { ClosesItsWindow(OSTWATCH_PROGRAM, "ostwatch::COstwatchWnd"); }

// Tovcatalog also ends on SIGTERM as on the close request.
TEST_F(ProgramSmoke, TovcatalogOnSigterm) {
    Program program(TOVCATALOG_PROGRAM);
    ASSERT_TRUE(program.WaitForWindow("CMainFrame")) << program.Log();
    program.Terminate();
    EXPECT_EQ(program.ExitCode(), 0) << program.Log();
    EXPECT_FALSE(HasSanitizerReport(program.Log())) << program.Log();
}

// The simulators end on SIGTERM with status 0 and take their port mapping back.
void EndsOnSigterm(const char* path) {
    const std::string unmapped = ResolveCommPortDevice(1);
    QProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, path, {"--com", "1"})) << simulator.readAllStandardError().toStdString();
    EXPECT_NE(ResolveCommPortDevice(1), unmapped) << "COM1 names the simulator's terminal while it runs";
    ::kill(static_cast<pid_t>(simulator.processId()), SIGTERM);
    EXPECT_EQ(ExitStatus(simulator), 0);
    const std::string log = simulator.readAllStandardError().toStdString();
    EXPECT_FALSE(HasSanitizerReport(log)) << log;
    EXPECT_EQ(ResolveCommPortDevice(1), unmapped);
}

TEST_F(ProgramSmoke, zrt_simulator) { EndsOnSigterm(ZRT_SIMULATOR); }
TEST_F(ProgramSmoke, serial_simulator) { EndsOnSigterm(SERIAL_SIMULATOR); }

}  // namespace
