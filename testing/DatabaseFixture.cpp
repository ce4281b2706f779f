/*
 * Creates and changes test databases from the shipped schemas, and probes them. Schema-wide
 * scripts run through sqlite3_exec on a data-layer connection, while single queries use the data
 * layer's command. StoredWidth works on a raw SQLite handle and leaves the file as it was.
 * RebuildTable reshapes a table the way another tool might, and LimitChildMemory caps a child's
 * memory.
 */
#include "testing/DatabaseFixture.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

// A sanitizer reserves a shadow of the whole address space: no limit on it then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOVTEST_SANITIZED 1
#endif
#endif

namespace tovtest {

namespace {

std::string LastErrorText() {
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    // Only the first record's description is reported.
    return records.empty() ? std::string("no error record") : records.front().description;
}

}  // namespace

std::string SchemaPath(DatabaseKind kind) {
    const char* name = kind == DatabaseKind::Session    ? "session.sql"
                       : kind == DatabaseKind::Protocol ? "protocol.sql"
                                                        : "item.sql";
    return std::string(TOVRIC_SOURCE_DIR) + "/resources/" + name;
}

void MakeDatabase(const std::string& path, DatabaseKind kind, const std::string& rowsSql,
                  const std::string& encoding) {
    // An empty read means the schema file is missing or empty, and the test stops here.
    const std::string schema = ReadFile(SchemaPath(kind));
    ASSERT_FALSE(schema.empty()) << SchemaPath(kind);
    // Before the first table: the encoding is the new file's from then on.
    const std::string encode = encoding.empty() ? std::string() : "PRAGMA encoding = '" + encoding + "';\n";
    const HRESULT hr = CreateDatabaseFromSchema(path, encode + schema + "\n" + rowsSql);
    ASSERT_TRUE(SUCCEEDED(hr)) << path << ": " << LastErrorText();
}

void ExecOnDatabase(const std::string& path, const std::string& sql) {
    // A whole script may hold many statements; the data layer takes one at a
    // time, so this goes through a connection of the data layer's own kind.
    CDataSource source;
    ASSERT_TRUE(SUCCEEDED(source.OpenFromFile(path))) << path << ": " << LastErrorText();
    char* message = nullptr;
    // sqlite3_exec runs every statement in the script, while the data layer's command takes only
    // one.
    const int rc = sqlite3_exec(source.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << text;
}

void ExecAsAnotherTool(const std::string& path, const std::string& sql) {
    ExecOnDatabase(path, "PRAGMA ignore_check_constraints = ON;" + sql);
}

void RebuildTable(const std::string& path, const std::string& table, const std::string& key, RebuiltKey how) {
    const std::string before = table + "Before";
    const std::string reversed = " SELECT * FROM " + before + " ORDER BY " + key + " DESC;";
    std::string made = "CREATE TABLE " + table + " AS" + reversed;
    if (how == RebuiltKey::Desc) {
        // This is read before the rename, so the stored CREATE statement still names `table` and
        // can be run again after the old table is renamed.
        std::string create = QueryScalar(path, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" +
                                                   table + "'");
        const std::string alias = "INTEGER PRIMARY KEY";
        const std::size_t at = create.find(alias);
        ASSERT_NE(at, std::string::npos) << create;
        // AUTOINCREMENT is allowed only on a rowid alias, so it is dropped with the alias. For
        // example, "ID INTEGER PRIMARY KEY AUTOINCREMENT" becomes "ID INTEGER PRIMARY KEY DESC".
        // Only the first occurrence is changed.
        const std::size_t autoincrement = create.compare(at + alias.size(), 14, " AUTOINCREMENT") == 0 ? 14 : 0;
        create.replace(at, alias.size() + autoincrement, alias + " DESC");
        made = create + "; INSERT INTO " + table + reversed;
    }
    // For AsSelect with table T and key ID this runs "ALTER TABLE T RENAME TO TBefore; CREATE
    // TABLE T AS SELECT * FROM TBefore ORDER BY ID DESC;DROP TABLE TBefore;".
    ExecOnDatabase(path, "ALTER TABLE " + table + " RENAME TO " + before + ";" + made + "DROP TABLE " + before + ";");
}

std::string MixedText(std::size_t chars) {
    std::string text;
    for (std::size_t i = 0; i < chars; ++i)
        text += i % 2 == 0 ? "a" : "\xC3\x84";
    return text;
}

std::string QueryScalar(const std::string& path, const std::string& sql) {
    CDataSource source;
    CSession session;
    CCommand command;
    if (FAILED(source.OpenFromFile(path)) || FAILED(session.Open(source)) ||
        FAILED(command.Open(session, sql))) {
        ADD_FAILURE() << sql << ": " << LastErrorText();
        return {};
    }
    // A query with no rows returns "" without failing the test.
    if (command.MoveFirst() != S_OK)
        return {};
    std::string value;
    // Column 1 is the first column.
    command.GetString(1, value);
    return value;
}

std::size_t StoredWidth(const std::string& path, const std::string& table, const std::string& column) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return 0;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kHangMs);
    // The other columns that must hold something hold 0.
    std::string names = "\"" + column + "\"";
    std::string values = "?";
    sqlite3_stmt* info = nullptr;
    // Of table_info's columns, 1 is the name, 3 is notnull, 4 is the default and 5 is the key
    // position. A column counts as needed when it is NOT NULL, has no default and is not part of
    // the key.
    sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\");").c_str(), -1, &info, nullptr);
    while (info != nullptr && sqlite3_step(info) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
        const bool needed = sqlite3_column_int(info, 3) != 0 && sqlite3_column_type(info, 4) == SQLITE_NULL &&
                            sqlite3_column_int(info, 5) == 0;
        if (needed && name != column) {
            names += ", \"" + name + "\"";
            values += ", 0";
        }
    }
    sqlite3_finalize(info);
    // Every probe sits inside this one transaction, which is rolled back at the end.
    sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    const std::string sql = "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + values + ");";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    }
    bool failed = false;
    const auto takes = [&](std::size_t chars) {
        // Letters no test gives its rows, one- and two-byte ones in turn.
        std::string text;
        for (std::size_t i = 0; i < chars; ++i)
            text += i % 2 == 0 ? "q" : "\xC3\xBF";
        // Each probe is undone at its savepoint, so an earlier row cannot collide with the next
        // one or change its outcome.
        sqlite3_exec(db, "SAVEPOINT probe;", nullptr, nullptr, nullptr);
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "ROLLBACK TO probe; RELEASE probe;", nullptr, nullptr, nullptr);
        // SQLite checks a row's CHECKs before its unique keys: a text refused by a
        // key passed its CHECK.
        const bool passed =
            rc == SQLITE_DONE || rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY;
        if (!passed && rc != SQLITE_CONSTRAINT_CHECK && !failed) {
            failed = true;
            ADD_FAILURE() << sql << " with " << chars << " characters: " << sqlite3_errstr(rc);
        }
        return passed;
    };
    std::size_t width = 0;
    constexpr std::size_t kMillion = 1000000;
    // A million characters is the upper bound of the search; a column that takes it is reported as
    // SIZE_MAX.
    if (takes(kMillion)) {
        width = SIZE_MAX;
    } else {
        // The most it takes lies in [low, high).
        std::size_t low = 0;
        std::size_t high = kMillion;
        // Bisection keeps "high is refused" as its rule. For a column that takes 40 characters,
        // the search narrows to low = 40 and high = 41.
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            (takes(middle) ? low : high) = middle;
        }
        // low is probed only here, because 0 is never tested in the loop. If even that is refused,
        // the result is 0.
        width = takes(low) ? low : 0;
    }
    sqlite3_finalize(insert);
    // Undoes everything, so the file keeps no probe rows.
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return width;
}

std::string ItemRowsWithoutParent(const std::string& path) {
    // Lists every kind of orphan in one UNION ALL and joins the rows with "; ". With no orphans,
    // group_concat gives NULL and ifnull turns it into "".
    return QueryScalar(
        path,
        "SELECT ifnull(group_concat(row, '; '), '') FROM ("
        "SELECT 'link ' || IID || '/' || CID || '/' || CSID || ' without its item' AS row FROM tblDESCR "
        "WHERE IID NOT IN (SELECT IID FROM tblITEM) "
        "UNION ALL SELECT 'link ' || IID || '/' || CID || '/' || CSID || ' without its state' FROM tblDESCR AS d "
        "WHERE NOT EXISTS (SELECT 1 FROM tblCS AS s JOIN tblCHAR AS c ON c.CID = s.CID "
        "WHERE s.CID = d.CID AND s.CSID = d.CSID) "
        "UNION ALL SELECT 'state ' || CSID || ' without its attribute' FROM tblCS "
        "WHERE CID IS NULL OR CID NOT IN (SELECT CID FROM tblCHAR) "
        "UNION ALL SELECT 'state ' || CSID || ' leading to a missing attribute' FROM tblCS "
        "WHERE ifnull(LinkChar, 0) <> 0 AND LinkChar NOT IN (SELECT CID FROM tblCHAR) "
        "UNION ALL SELECT 'attribute ' || CID || ' under a missing attribute' FROM tblCHAR "
        "WHERE ifnull(ParentChar, 0) <> 0 AND ParentChar NOT IN (SELECT CID FROM tblCHAR));");
}

void LimitChildMemory(std::size_t sqliteBytes, std::size_t extraBytes) {
    // The cap is relative: what SQLite holds now plus sqliteBytes.
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + static_cast<sqlite3_int64>(sqliteBytes));
#ifndef TOVTEST_SANITIZED
    // VmSize of /proc/self/status, in kB.
    std::size_t used = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            used = static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    // Without a VmSize line the address space is left unlimited.
    if (used == 0)
        return;
    rlimit limit{};
    // The hard limit is lowered too, so the process cannot raise it again.
    limit.rlim_cur = limit.rlim_max = used + extraBytes;
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)extraBytes;
#endif
}

}  // namespace tovtest
