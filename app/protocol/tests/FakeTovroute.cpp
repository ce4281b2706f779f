// A stand-in for the protocol editor in the tests of RunTovroute. It appends its
// argument line to "tovroute-arguments" in the application folder and, when
// FAKE_TOVROUTE_SELECT names a protocol, tells the main program to select it over
// the program's socket, as the editor does when its window closes; then it ends.
#include "platform/ipc/LocalMessages.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const char* folder = std::getenv("TOVRIC_APP_FOLDER");
    if (!folder)
        return 2;
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    if (FILE* file = std::fopen((std::string(folder) + "tovroute-arguments").c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    if (const char* select = std::getenv("FAKE_TOVROUTE_SELECT"))
        if (!SendMessageLines("TovricMainFrame", {std::string("select-protocol ") + select}))
            return 3;
    return 0;
}
