// Tovcatalog, the item database editor: its only argument is the item database.
#include "item_editor/TovcatalogApp.h"
#include "platform/base/FileVersionMark.h"

#include <QApplication>

TOVRIC_FILE_VERSION(TOVCATALOG_VERSION);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    CTovcatalogApp app;
    return app.Run(arguments.size() > 1 ? arguments.at(1).toStdString() : std::string());
}
