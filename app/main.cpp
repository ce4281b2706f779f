// Tovric, the main program.
#include "app/shell/TovricApp.h"

#include "platform/base/FileVersionMark.h"

#include <QApplication>

TOVRIC_FILE_VERSION(TOVRIC_PROGRAM_VERSION);

int main(int argc, char** argv) {
    // Qt needs the QApplication before any widget is made; it outlives Run, whose result becomes
    // the exit code.
    QApplication application(argc, argv);
    CTovricApp app;
    return app.Run();
}
