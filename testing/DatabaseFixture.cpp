#include "testing/DatabaseFixture.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "testing/TestEnvironment.h"

#include <sqlite3.h>
#include <sys/resource.h>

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
    return records.empty() ? std::string("no error record") : records.front().description;
}

}  // namespace

std::string SchemaPath(DatabaseKind kind) {
    const char* name = kind == DatabaseKind::Session    ? "session.sql"
                       : kind == DatabaseKind::Protocol ? "protocol.sql"
                                                        : "item.sql";
    return std::string(TOVRIC_SOURCE_DIR) + "/resources/" + name;
}

void MakeDatabase(const std::string& path, DatabaseKind kind, const std::string& rowsSql) {
    const std::string schema = ReadFile(SchemaPath(kind));
    ASSERT_FALSE(schema.empty()) << SchemaPath(kind);
    const HRESULT hr = CreateDatabaseFromSchema(path, schema + "\n" + rowsSql);
    ASSERT_TRUE(SUCCEEDED(hr)) << path << ": " << LastErrorText();
}

void ExecOnDatabase(const std::string& path, const std::string& sql) {
    // A whole script may hold many statements; the data layer takes one at a
    // time, so this goes through a connection of the data layer's own kind.
    CDataSource source;
    ASSERT_TRUE(SUCCEEDED(source.OpenFromFile(path))) << path << ": " << LastErrorText();
    char* message = nullptr;
    const int rc = sqlite3_exec(source.Connection()->Handle(), sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << text;
}

void ExecAsAnotherTool(const std::string& path, const std::string& sql) {
    ExecOnDatabase(path, "PRAGMA ignore_check_constraints = ON;" + sql);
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
    if (command.MoveFirst() != S_OK)
        return {};
    std::string value;
    command.GetString(1, value);
    return value;
}

std::string ItemRowsWithoutParent(const std::string& path) {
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
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + static_cast<sqlite3_int64>(sqliteBytes));
#ifndef TOVTEST_SANITIZED
    // VmSize of /proc/self/status, in kB.
    std::size_t used = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            used = static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    if (used == 0)
        return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = used + extraBytes;
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)extraBytes;
#endif
}

}  // namespace tovtest
