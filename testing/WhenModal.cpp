#include "testing/WhenModal.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/HtmlHelp.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>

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

std::vector<std::string> HelpOpenedBy(const std::function<void()>& action) {
    const std::string guide = ProgramHelpFile();
    std::filesystem::create_directories(std::filesystem::path(guide).parent_path());
    if (!std::filesystem::exists(guide))
        std::ofstream(guide) << "<html></html>";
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

void ClickButton(QWidget* root, int id) {
    auto* button = GetDlgItem<QAbstractButton>(root, id);
    if (button == nullptr) {
        ADD_FAILURE() << "no button with control ID " << id;
        return;
    }
    button->click();
}

}  // namespace tovtest
