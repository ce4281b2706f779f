// The databases the build ships are plain SQLite files: the standard sqlite3 tool,
// which knows nothing of this program, checks, reads and writes every one of them.
// Each runs on a copy in the test's own folder; the shipped files stay untouched.
#include "resources/tests/ShippedFolder.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kNoProgram = 127;

struct ToolRun {
    int exitCode = -1;
    std::string output;   // standard output and error
};

// Runs "sqlite3 <path> <sql>" (without any start-up file) and waits for it.
ToolRun Sqlite3(const std::string& path, const std::string& sql) {
    ToolRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        execlp("sqlite3", "sqlite3", "-batch", "-bail", "-init", "/dev/null", path.c_str(), sql.c_str(),
               static_cast<char*>(nullptr));
        _exit(kNoProgram);
    }
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// For every table of the file: a count of its rows, an insert of one row with a
// value in every column the table does not number by itself (a text beyond ASCII,
// a number, a few bytes), and a count again. One script, so that the tool starts
// once; its output has the lines "table|count" and "count + 1" per table.
std::string ReadAndWriteEveryTable(const std::string& path, std::size_t& tables) {
    const ToolRun columns = Sqlite3(path, "SELECT m.name, p.name, p.type, p.pk FROM sqlite_master AS m "
                                          "JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table' "
                                          "AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid;");
    EXPECT_EQ(columns.exitCode, 0) << columns.output;
    struct Column {
        std::string name, type;
        bool key;
    };
    std::vector<std::pair<std::string, std::vector<Column>>> all;
    for (const std::string& line : Lines(columns.output)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, '|');)
            fields.push_back(part);
        if (fields.size() != 4)
            continue;
        if (all.empty() || all.back().first != fields[0])
            all.push_back({fields[0], {}});
        all.back().second.push_back({fields[1], fields[2], fields[3] != "0"});
    }
    tables = all.size();
    std::string script = "PRAGMA synchronous = OFF;";   // the copy is thrown away
    for (const auto& [table, cols] : all) {
        int keys = 0;
        for (const Column& c : cols)
            keys += c.key ? 1 : 0;
        std::string names, values;
        for (const Column& c : cols) {
            if (c.key && keys == 1 && c.type == "INTEGER")
                continue;   // the autonumber
            const std::string value = c.type.find("TEXT") != std::string::npos ? "'Äpfel'"
                                      : c.type == "BLOB"                         ? "X'0102'"
                                                                                 : "1";
            names += (names.empty() ? "\"" : ", \"") + c.name + "\"";
            values += (values.empty() ? "" : ", ") + value;
        }
        const std::string quoted = "\"" + table + "\"";
        script += "SELECT '" + table + "', (SELECT count(*) FROM " + quoted + ");";
        // A table of its key alone (a list of ids) takes a row of its defaults.
        script += "INSERT INTO " + quoted +
                  (names.empty() ? std::string(" DEFAULT VALUES;") : " (" + names + ") VALUES (" + values + ");");
        script += "SELECT count(*) FROM " + quoted + ";";
    }
    return script;
}

class ShippedDatabaseTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        const ToolRun version = Sqlite3(":memory:", "SELECT sqlite_version();");
        if (version.exitCode == kNoProgram)
            GTEST_SKIP() << "The sqlite3 program is not installed (scripts/install-deps.sh installs it).";
        ASSERT_EQ(version.exitCode, 0) << version.output;
    }

    std::string Copy(const std::string& name) { return tovtest::CopyShipped(name, Root() + "/"); }
};

TEST_F(ShippedDatabaseTest, TheSqliteToolChecksReadsAndWritesEveryShippedDatabase) {
    for (const char* name : {"session.mdb", "protocol.mdb", "item.mdb", "item_template.mdb"}) {
        SCOPED_TRACE(name);
        const std::string path = Copy(name);
        ASSERT_FALSE(path.empty());

        // No schema object names the program's own collation; the file checks whole.
        EXPECT_EQ(Sqlite3(path, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%NOCASEU%';"
                                "PRAGMA integrity_check;")
                      .output,
                  "0\nok\n");

        std::size_t tables = 0;
        const std::string script = ReadAndWriteEveryTable(path, tables);
        ASSERT_GE(tables, 5u);
        const ToolRun run = Sqlite3(path, script + "PRAGMA integrity_check;");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> lines = Lines(run.output);
        ASSERT_EQ(lines.size(), 2 * tables + 1) << script << "\n" << run.output;
        for (std::size_t i = 0; i < tables; ++i) {
            const std::string& before = lines[2 * i];
            EXPECT_EQ(std::to_string(std::stoi(before.substr(before.find('|') + 1)) + 1), lines[2 * i + 1])
                << before << ": one row more";
        }
        EXPECT_EQ(lines.back(), "ok") << "after the inserts";
    }
}

// Item names stay unique whatever their ASCII letter case for every writer, the
// tool too: the file's own index says so.
TEST_F(ShippedDatabaseTest, TheSqliteToolCannotAddAnItemNameTwiceInAnotherCase) {
    for (const char* name : {"item.mdb", "item_template.mdb"}) {
        SCOPED_TRACE(name);
        const std::string path = Copy(name);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(Sqlite3(path, "INSERT INTO tblITEM (ItemName) VALUES ('Arnica');").exitCode, 0);
        const ToolRun twin = Sqlite3(path, "INSERT INTO tblITEM (ItemName) VALUES ('ARNICA');");
        EXPECT_NE(twin.exitCode, 0);
        EXPECT_NE(twin.output.find("UNIQUE constraint failed: tblITEM.ItemName"), std::string::npos) << twin.output;
    }
}

}  // namespace
