// Ostwatch, the monitor of the older serial encoders. It takes no command line
// and keeps no settings.
#include "monitor/OstwatchWnd.h"
#include "platform/ui/Prompter.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SetAppName(ostwatch::kProgramCaption);
    ostwatch::COstwatchWnd window;
    if (!window.Create())
        return 1;
    window.show();
    return application.exec();
}
