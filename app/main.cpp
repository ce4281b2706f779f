// Tovric, the main program.
#include "app/shell/TovricApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTovricApp app;
    return app.Run();
}
