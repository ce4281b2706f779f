// Tovroute, the protocol editor.
#include "platform/base/FileVersionMark.h"
#include "protocol_editor/TovrouteApp.h"

#include <QApplication>

TOVRIC_FILE_VERSION(TOVROUTE_VERSION);

int main(int argc, char** argv) {
    // Constructed first, because Qt widgets such as the main frame need an existing QApplication.
    QApplication application(argc, argv);
    CTovrouteApp app(EditorArguments());
    return app.Run();
}
