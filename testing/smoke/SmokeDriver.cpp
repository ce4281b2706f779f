// The smoke driver: a Qt generic plugin that a smoke test loads into a program it
// starts as a process (QT_PLUGIN_PATH names the folder holding "generic/", and
// QT_QPA_GENERIC_PLUGINS=tovsmoke asks for it), so that the test sees the
// program's windows and acts on them as a user would, with no hook in the
// programs themselves. Qt loads it while the application object is made.
//
// It writes one line per event to standard error, each beginning "tovsmoke: ":
//   shown <class> "<title>" "<text>"   a window appeared (text: a message box's)
//   found <class> "<text>"             a label of a window matched a `find`
//   closing <class>, clicked <class> "<button>"
//   missing <command>                  no such window or button (nothing done)
// and reads commands from standard input, one a line:
//   close <class>          the window system's close request to that window
//   click <class> <text>   clicks that button ("&" ignored) of that window
//   find <class> <regex>   reports once a label of that window matches
// <class> names a visible top-level window by its class or one it derives from.
// What a command starts runs from the event loop, so a modal dialog it opens
// does not hold up the next command.
#include "testing/WindowText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Quoted(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return "\"" + text.toStdString() + "\"";
}

void Report(const std::string& line) {
    std::fprintf(stderr, "tovsmoke: %s\n", line.c_str());
    std::fflush(stderr);
}

QWidget* FindWindow(const QString& className) {
    const QByteArray name = className.toLatin1();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits(name.constData()))
            return widget;
    return nullptr;
}

class SmokeDriver : public QObject {
public:
    SmokeDriver() {
        qApp->installEventFilter(this);
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { ReadInput(); });
        m_findTimer = new QTimer(this);
        m_findTimer->setInterval(50);
        connect(m_findTimer, &QTimer::timeout, this, [this] { LookForLabels(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip)
            return false;
        Report(std::string("shown ") + widget->metaObject()->className() + " " + Quoted(widget->windowTitle()) +
               " " + Quoted(qobject_cast<QDialog*>(widget) ? tovtest::WindowText(widget) : QString()));
        return false;
    }

private:
    struct Find {
        QString className;
        QRegularExpression pattern;
    };

    void ReadInput() {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test closed its end: no more commands.
            m_input->setEnabled(false);
            return;
        }
        m_pending.append(buffer, static_cast<int>(got));
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                Run(line);
        }
    }

    void Run(const QString& line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString className = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        if (verb == QLatin1String("find")) {
            m_finds.push_back({className, QRegularExpression(rest)});
            m_findTimer->start();
            LookForLabels();
            return;
        }
        QPointer<QWidget> window = FindWindow(className);
        if (!window) {
            Report("missing " + line.toStdString());
            return;
        }
        if (verb == QLatin1String("close")) {
            Report("closing " + className.toStdString());
            // As the window manager asks: the platform window's close request.
            QTimer::singleShot(0, this, [window] {
                if (!window)
                    return;
                if (QWindow* handle = window->windowHandle())
                    handle->close();
                else
                    window->close();
            });
            return;
        }
        if (verb == QLatin1String("click")) {
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (!button->isVisible() || QString(button->text()).remove(QLatin1Char('&')) != rest)
                    continue;
                Report("clicked " + className.toStdString() + " " + Quoted(rest));
                QTimer::singleShot(0, button, [button] { button->click(); });
                return;
            }
        }
        Report("missing " + line.toStdString());
    }

    void LookForLabels() {
        for (auto it = m_finds.begin(); it != m_finds.end();) {
            QString matched;
            if (QWidget* window = FindWindow(it->className))
                for (const QLabel* label : window->findChildren<QLabel*>())
                    if (label->isVisible() && it->pattern.match(label->text()).hasMatch()) {
                        matched = label->text();
                        break;
                    }
            if (matched.isNull()) {
                ++it;
                continue;
            }
            Report("found " + it->className.toStdString() + " " + Quoted(matched));
            it = m_finds.erase(it);
        }
        if (m_finds.empty())
            m_findTimer->stop();
    }

    QSocketNotifier* m_input = nullptr;
    QTimer* m_findTimer = nullptr;
    QByteArray m_pending;
    std::vector<Find> m_finds;
};

}  // namespace

class SmokeDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "tovsmoke.json")

public:
    QObject* create(const QString& key, const QString&) override {
        return key == QLatin1String("tovsmoke") ? new SmokeDriver : nullptr;
    }
};

#include "SmokeDriver.moc"
