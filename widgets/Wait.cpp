#include "widgets/Wait.h"

#include "platform/base/AppFolder.h"
#include "platform/data/Connection.h"
#include "platform/ui/WindowMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How often the waiting thread looks for repaints; the program's end wakes it at once.
constexpr auto kRepaintInterval = std::chrono::milliseconds(15);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Shared by the caller and the worker for the length of one call.
struct WaitBlock {
    std::string path;
    std::vector<std::string> arguments;
    std::mutex mutex;
    std::condition_variable doneEvent;
    bool done = false;
    bool result = false;
};

void RunProgram(WaitBlock* block) {
    bool started = false;
    if (!block->path.empty()) {
        std::vector<char*> argv;
        argv.reserve(block->arguments.size() + 1);
        for (std::string& a : block->arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The program inherits no open files of ours but the standard three.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = 0;
        started = posix_spawn(&pid, block->path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (started) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    {
        std::lock_guard lock(block->mutex);
        block->result = started;
        block->done = true;
    }
    block->doneEvent.notify_all();
}

// What the event loop may do while the caller waits: the window system's events for
// its windows (one uncovered, shown, moved or resized) and the layout and painting
// they bring; what the user does stays in the window system's queue, and timers and
// sockets (messages from other processes) are not looked at.
constexpr QEventLoop::ProcessEventsFlags kRepaintOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Holds back, while it lives, what gets past those flags on the user-interface
// thread: input and window messages posted to the program's objects (posted again,
// in order, when the gate goes), a close asked for through the window system (done
// when the gate goes), timer and socket events (they come again by themselves).
class CRepaintOnlyGate : public QObject {
public:
    CRepaintOnlyGate() { QCoreApplication::instance()->installEventFilter(this); }
    ~CRepaintOnlyGate() override {
        QCoreApplication::instance()->removeEventFilter(this);
        // Delivered once the caller is back in its event loop, as if they had
        // waited in the queue.
        for (Held& held : m_held) {
            if (!held.receiver)
                continue;
            if (!held.event) {
                QObject* window = held.receiver;
                QMetaObject::invokeMethod(
                    window,
                    [window] {
                        if (auto* w = qobject_cast<QWindow*>(window))
                            w->close();
                        else if (auto* widget = qobject_cast<QWidget*>(window))
                            widget->close();
                    },
                    Qt::QueuedConnection);
                continue;
            }
            QCoreApplication::postEvent(held.receiver, held.event.release());
        }
    }
    CRepaintOnlyGate(const CRepaintOnlyGate&) = delete;
    CRepaintOnlyGate& operator=(const CRepaintOnlyGate&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer || type == QEvent::SockAct || type == QEvent::SockClose)
            return true;
        if (IsInput(type)) {
            m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
            return true;
        }
        if (type == CWindowMessageEvent::EventType()) {
            auto* message = static_cast<CWindowMessageEvent*>(event);
            if (!message->IsPosted())
                return false;   // sent on this thread: its sender waits for the answer
            m_held.push_back({receiver, std::unique_ptr<QEvent>(message->TakeOver())});
            return true;
        }
        if (type == QEvent::Close && event->spontaneous()) {
            m_held.push_back({receiver, nullptr});
            event->ignore();
            return true;
        }
        return false;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;   // none: a close to do
    };
    std::vector<Held> m_held;
};

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n && IsBlank(commandLine[i]))
        ++i;
    if (i == n)
        return arguments;

    // The program name: quotes only, no escapes.
    std::string program;
    if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"')
            program += commandLine[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i]))
            program += commandLine[i++];
    }
    arguments.push_back(program);

    while (true) {
        while (i < n && IsBlank(commandLine[i]))
            ++i;
        if (i == n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            if (commandLine[i] == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
            } else if (commandLine[i] == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += commandLine[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::string FindProgram(const std::string& program) {
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : std::string();
    const std::string local = GetProgramFolder() + program;
    if (IsExecutableFile(local))
        return local;
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string folder = end > start ? path.substr(start, end - start) : std::string(1, '.');
        const std::string candidate = folder + "/" + program;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

bool Wait(std::string commandLine) {
    WaitBlock block;
    block.arguments = SplitCommandLine(commandLine);
    if (!block.arguments.empty())
        block.path = FindProgram(block.arguments.front());

    std::thread worker(RunProgram, &block);

    const QCoreApplication* app = QCoreApplication::instance();
    const bool userInterfaceThread = app != nullptr && QThread::currentThread() == app->thread();
    {
        std::unique_ptr<CRepaintOnlyGate> gate;
        std::unique_lock lock(block.mutex);
        // A program that cannot be started ends the wait at once, before the event
        // loop is looked at.
        while (!block.doneEvent.wait_for(lock, kRepaintInterval, [&block] { return block.done; })) {
            if (!userInterfaceThread)
                continue;
            if (!gate)
                gate = std::make_unique<CRepaintOnlyGate>();
            lock.unlock();
            QCoreApplication::processEvents(kRepaintOnly);
            lock.lock();
        }
    }
    worker.join();
    return block.result;
}

namespace {

// A statement of this program waiting for another program's lock on a database
// (platform/data's wait hook) repaints the windows as Wait does. Its gate is made
// at the first repaint of a wait and stays until the program handles an event
// outside the wait, which it can do only once the statement is over: what was
// held back then goes to the queue behind that event.
class CDatabaseWaitGate : public CRepaintOnlyGate {
public:
    static void Repaint() {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() != app->thread())
            return;
        if (s_current == nullptr)
            s_current = new CDatabaseWaitGate;
        QCoreApplication::processEvents(kRepaintOnly);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (IsWaitingForDatabaseLock())
            return CRepaintOnlyGate::eventFilter(receiver, event);
        s_current = nullptr;
        delete this;
        return false;
    }

private:
    CDatabaseWaitGate() = default;

    static CDatabaseWaitGate* s_current;
};

CDatabaseWaitGate* CDatabaseWaitGate::s_current = nullptr;

}  // namespace

void RepaintWhileDatabaseWaits() { SetDatabaseWaitHook(&CDatabaseWaitGate::Repaint); }
