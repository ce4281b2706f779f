// Tovsketch, the anatomy image editor.
#include "image_editor/TovsketchApp.h"
#include "platform/base/FileVersionMark.h"

#include <QApplication>

TOVRIC_FILE_VERSION(TOVSKETCH_VERSION);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Declared after QApplication, so C++ destroys it first, while Qt is still running.
    CTovsketchApp app(EditorArguments());
    return app.Run();
}
