// Tovsketch, the anatomy image editor.
#include "image_editor/TovsketchApp.h"
#include "platform/base/FileVersionMark.h"

#include <QApplication>

#include <string>
#include <utility>
#include <vector>

TOVRIC_FILE_VERSION("4.97.00");

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // What Qt left of the command line, the program's name not included.
    std::vector<std::string> arguments;
    const QStringList remaining = QCoreApplication::arguments();
    for (qsizetype i = 1; i < remaining.size(); ++i)
        arguments.push_back(remaining[i].toStdString());
    CTovsketchApp app(std::move(arguments));
    return app.Run();
}
