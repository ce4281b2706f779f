#include "testing/WhenModal.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWhatsThis>
#include <QWidget>

#include <chrono>
#include <filesystem>

namespace tovtest {

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs) {
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, outer, deadline, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != outer.data() && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog opened in time";
        }
    });
    timer->start();
}

int CountModalsWhile(const std::function<void()>& action) {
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
