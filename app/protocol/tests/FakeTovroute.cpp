// A stand-in for the protocol editor in the tests of RunTovroute. It appends its
// argument line to "tovroute-arguments" in the application folder; when
// FAKE_TOVROUTE_CREATE is "<id>:<name>" it adds that protocol to the application
// folder's protocol.mdb, as a user of the editor would; and when
// FAKE_TOVROUTE_SELECT names a protocol, it tells the main program to select it over
// the program's socket, as the editor does when its window closes; then it ends.
#include "platform/ipc/LocalMessages.h"

#include <QCoreApplication>

#include <sqlite3.h>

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
    if (const char* create = std::getenv("FAKE_TOVROUTE_CREATE")) {
        const std::string value(create);
        const std::string::size_type colon = value.find(':');
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        const bool stored =
            colon != std::string::npos &&
            sqlite3_open((std::string(folder) + "protocol.mdb").c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO tblSeq (SID, SeqName) VALUES (?, ?);", -1, &insert, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_int(insert, 1, std::atoi(value.substr(0, colon).c_str())) == SQLITE_OK &&
            sqlite3_bind_text(insert, 2, value.c_str() + colon + 1, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        sqlite3_close(db);
        if (!stored)
            return 4;
    }
    if (const char* select = std::getenv("FAKE_TOVROUTE_SELECT"))
        if (!SendMessageLines("TovricMainFrame", {std::string("select-protocol ") + select}))
            return 3;
    return 0;
}
