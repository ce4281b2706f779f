#include "testing/WhenModal.h"

#include "testing/WindowText.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HtmlHelp.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWhatsThis>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <set>

namespace tovtest {

namespace {

// What makes a modal window scripted: WhenModal actions waiting for one, and running
// CountModalsWhile calls and live ScriptedModals. All of it lives on the GUI thread.
std::set<QTimer*> g_armed;
int g_claims = 0;

void Disarm(QTimer* timer) {
    g_armed.erase(timer);
    timer->stop();
    timer->deleteLater();
}

// Closes a modal window as Cancel or Escape would; one that refuses (an OnCancel
// that keeps it open) is ended all the same, as cancelled.
void CloseModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
        if (dialog->isVisible())
            dialog->QDialog::done(qobject_cast<CDialog*>(dialog) != nullptr ? IDCANCEL : QDialog::Rejected);
        return;
    }
    modal->close();
    if (modal->isVisible())
        modal->hide();
}

class ModalGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A window made modal by running it (exec, DoModal) waits for an answer; a
        // status window shown modally while the work goes on (its modality set
        // beforehand) closes by itself.
        if (!widget->isWindow() || !widget->isModal() || widget->testAttribute(Qt::WA_SetWindowModality))
            return false;
        if (!g_armed.empty() || g_claims > 0)
            return false;
        // Looked at once its own event loop runs: one that has ended itself by then
        // (an end queued while it was being shown) waited for nobody. One still open
        // waits for an answer: the test fails, and the code that opened it goes on.
        QTimer::singleShot(0, widget, [widget] {
            if (!widget->isVisible())
                return;
            ADD_FAILURE() << "a modal window opened that the test did not script: " << DescribeModal(widget);
            CloseModal(widget);
        });
        return false;
    }
};

// A WhenModal action still waiting when its test ends belongs to that test: it fails
// there, and never claims a dialog of the next test.
class ArmedAtTestEnd : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (g_armed.empty())
            return;
        ADD_FAILURE() << g_armed.size() << " WhenModal action(s) still waiting when the test ended: "
                      << "no modal dialog opened for them";
        while (!g_armed.empty())
            Disarm(*g_armed.begin());
    }
};

}  // namespace

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs) {
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, outer, deadline, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != outer.data() && modal->isVisible()) {
            Disarm(timer);
            action(modal);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Disarm(timer);
            ADD_FAILURE() << "no modal dialog opened in time";
        }
    });
    g_armed.insert(timer);
    timer->start();
}

int CountModalsWhile(const std::function<void()>& action) {
    const ScriptedModals counted;
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    int count = 0;
    QPointer<QWidget> last;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == outer.data() || !modal->isVisible() || modal == last.data())
            return;
        last = modal;
        ++count;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer.start();
    action();
    timer.stop();
    return count;
}

ScriptedModals::ScriptedModals() { ++g_claims; }

ScriptedModals::~ScriptedModals() { --g_claims; }

void InstallModalGuard() {
    QCoreApplication::instance()->installEventFilter(new ModalGuard(QCoreApplication::instance()));
    ::testing::UnitTest::GetInstance()->listeners().Append(new ArmedAtTestEnd);
}

std::string DescribeModal(const QWidget* modal) {
    return "\"" + modal->windowTitle().toStdString() + "\": \"" + WindowText(modal).toStdString() + "\"";
}

void InstallUserGuide() {
    const std::filesystem::path guide = std::filesystem::path(ProgramHelpFile()).parent_path();
    std::filesystem::create_directories(guide);
    std::filesystem::copy(TOVRIC_SOURCE_DIR "/resources/help", guide,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}

std::vector<std::string> HelpOpenedBy(const std::function<void()>& action) {
    InstallUserGuide();
    std::vector<std::string> opened;
    SetHelpOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    {
        ScriptedPrompter none;
        action();
    }
    SetHelpOpener({});
    return opened;
}

void ExpectContextHelp(QWidget* window, const std::string& topic, const std::vector<int>& controls) {
    SCOPED_TRACE(topic);
    QAction* help = nullptr;
    QAction* whatsThis = nullptr;
    for (QAction* action : window->actions()) {
        if (action->shortcut() == QKeySequence(Qt::Key_F1))
            help = action;
        if (action->shortcut() == QKeySequence(Qt::SHIFT | Qt::Key_F1))
            whatsThis = action;
    }
    ASSERT_NE(help, nullptr) << "no F1 key";
    ASSERT_NE(whatsThis, nullptr) << "no Shift+F1 key";
    EXPECT_EQ(help->shortcutContext(), Qt::WindowShortcut);
    const std::string guide = std::filesystem::path(ProgramHelpFile()).parent_path().string() + "/";
    EXPECT_EQ(HelpOpenedBy([&] { help->trigger(); }), std::vector<std::string>{guide + topic});
    const std::string::size_type hash = topic.find('#');
    if (hash != std::string::npos) {
        const std::string html = ReadFile(guide + topic.substr(0, hash));
        EXPECT_NE(html.find("id=\"" + topic.substr(hash + 1) + "\""), std::string::npos) << "no such anchor";
    }
    whatsThis->trigger();
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();

    int commands = 0;
    for (QAction* action : window->findChildren<QAction*>()) {
        bool ok = false;
        const UINT id = action->data().toUInt(&ok);
        if (!ok || id == 0 || action->isSeparator())
            continue;
        ++commands;
        EXPECT_FALSE(action->whatsThis().isEmpty()) << "command " << id << " " << action->text().toStdString();
    }
    EXPECT_EQ(commands == 0, window->findChildren<QMenuBar*>().isEmpty()) << "a menu without commands";
    for (int id : controls) {
        const QWidget* control = FindControl(window, id);
        ASSERT_NE(control, nullptr) << "control " << id;
        EXPECT_FALSE(control->whatsThis().isEmpty()) << "control " << id;
    }
}

void ClickButton(QWidget* root, int id) {
    auto* button = GetDlgItem<QAbstractButton>(root, id);
    if (button == nullptr) {
        ADD_FAILURE() << "no button with control ID " << id;
        return;
    }
    button->click();
}

}  // namespace tovtest
