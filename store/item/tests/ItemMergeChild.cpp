// A program that merges one item database into another, for the tests that kill a
// merge half-way: store_item_merge_child <source> <destination> <clearLinks 0|1>
// <killAt>. It writes the number of every item the merge reports to its standard
// output, one per line, and kills itself (SIGKILL, as a crash or a power cut ends a
// program: nothing is cleaned up) when the merge reports item `killAt`, or, with
// `killAt` "die", when a statement of the merge calls the SQL function die() (a
// trigger of the destination on a link of an item: the item is then half written);
// 0 never. It exits 0 after a merge that ran to its end, 1 when
// a database does not open.
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/item/ItemModel.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(long killAt) : m_killAt(killAt) { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType())
            return false;
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        const auto* text = reinterpret_cast<const char*>(message->LParam());
        if (message->Message() != WM_DATALOAD_SETTEXT || message->WParam() != 1 || text == nullptr || *text == '\0')
            return false;
        const long number = std::strtol(text, nullptr, 10);
        std::printf("%ld\n", number);
        std::fflush(stdout);
        if (number == m_killAt)
            ::kill(::getpid(), SIGKILL);
        return false;
    }

private:
    long m_killAt;
};

void Die(sqlite3_context*, int, sqlite3_value**) {
    ::kill(::getpid(), SIGKILL);
}

// Gives every connection the program opens the function die().
int AddDie(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "die", 0, SQLITE_UTF8, nullptr, Die, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <source> <destination> <clearLinks 0|1> <killAt>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string killAt = argv[4];
    if (killAt == "die")
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddDie));
    CItemModel source;
    CItemModel dest;
    CDismissingPrompter opening;
    SetPrompter(&opening);
    if (!source.InitModel(argv[1]) || !dest.InitModel(argv[2]))
        return 1;
    ProgressWatch watch(std::strtol(killAt.c_str(), nullptr, 10));
    CItemModel::MergeDatabase(&source, &dest, &source.m_ItemList, false, false, std::string(argv[3]) == "1", false);
    SetPrompter(nullptr);
    return 0;
}
