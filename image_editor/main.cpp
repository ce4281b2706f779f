// Tovsketch, the anatomy image editor.
#include "image_editor/TovsketchApp.h"
#include "platform/base/FileVersionMark.h"

#include <QApplication>

TOVRIC_FILE_VERSION("4.97.00");

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTovsketchApp app(EditorArguments());
    return app.Run();
}
