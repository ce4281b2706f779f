/*
 * Builds what the session tests need: current and pre-6.0 session databases, SQL literals for
 * trace rows and their sample blocks, an open of the data source alone, and a scoped switch to a
 * German locale. The database builders all go through tovtest::MakeDatabase with
 * DatabaseKind::Session and pass the test's rows as SQL. The locale is compiled with localedef at
 * most once per process and cached in the system temporary folder under the user's id, so later
 * runs reuse it.
 */
#include "store/session/tests/SessionFixture.h"

#include "platform/base/Result.h"
#include "platform/data/ErrorInfo.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TraceData.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace sessiontest {

void MakeSessionDatabase(const std::string& path, const std::string& rowsSql) {
    tovtest::MakeDatabase(path, tovtest::DatabaseKind::Session, rowsSql);
}

void MakeOldRevisionDatabase(const std::string& path, const std::string& rowsSql,
                             const std::string& revisionsSql) {
    // "DEFAULT" selects the stock history of two rows. Any other value, even an empty one,
    // replaces it, so a caller can write a history with no rows.
    const std::string revisions =
        revisionsSql == "DEFAULT"
            ? "INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date) "
              "VALUES ('4.0', 'first release', 'Tovric', 36526.0);"
              "INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date) "
              "VALUES ('5.1', 'hold trays', 'Tovric', 37987.0);"
            : revisionsSql;
    // The history rows already present are deleted first, so the file holds only the given
    // revisions and no 6.0 entry. The test's rows run last.
    tovtest::MakeDatabase(path, tovtest::DatabaseKind::Session,
                          "DELETE FROM tblRevisionHistory;" + revisions + rowsSql);
}

// tenths is cast to uint16 first so a negative value cannot sign-extend over the upper half. For
// example, tenths -1 with fraction 0x8001 gives 0xFFFF8001, which reads as -32767 in an int32.
std::int32_t OldScaleSample(std::int16_t tenths, std::uint16_t fraction) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(tenths)) << 16) |
                                     fraction);
}

// Each byte becomes two upper-case hex digits, high nibble first, so {0x1F, 0x02} becomes X'1F02'.
std::string BytesLiteral(const std::vector<std::uint8_t>& bytes) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out = "X'";
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "'";
}

// The samples pass through EncodeTraceData before the hex rendering, so the literal holds exactly
// the bytes that encoder produces.
std::string BlockLiteral(const std::vector<std::int32_t>& samples) {
    return BytesLiteral(EncodeTraceData(samples.data(), samples.size()));
}

std::string TraceRowSql(long traceId, long sessionId, long peak, long hold, long drop,
                        const std::string& size, const std::string& block, const std::string& itemString) {
    // The INSERT fills columns by position, so the values must follow tblTraces' column order.
    // itemString, size and block are pasted in as SQL, so callers quote texts themselves and may
    // pass NULL. The five ids are fixed at 11 to 15, which the load test sums to 65.
    return "INSERT INTO tblTraces VALUES (" + std::to_string(traceId) + ", " + std::to_string(sessionId) +
           ", " + itemString + ", 'point', 11, 12, 13, 14, 15, " + std::to_string(peak) + ", " +
           std::to_string(hold) + ", " + std::to_string(drop) + ", 10, 1000, " + size + ", " + block + ");";
}

void OpenDataSourceOnly(CSessionDatabase& db, const std::string& path) {
    // Only m_dataSource is opened, and no list is loaded. ASSERT_TRUE returns from this helper
    // alone: the test is marked failed, but the caller goes on unless it checks for a fatal
    // failure.
    const HRESULT hr = db.m_dataSource.OpenFromFile(path);
    ASSERT_TRUE(SUCCEEDED(hr)) << path << ": " << GetResultName(hr);
}

namespace {

// A locale of its own for the tests: German numbers, dates and names over the C
// character classes, which is all that matters here and builds in a second.
constexpr const char* kLocaleSource = R"(LC_IDENTIFICATION
copy "de_DE"
END LC_IDENTIFICATION
LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_COLLATE
copy "POSIX"
END LC_COLLATE
LC_NUMERIC
copy "de_DE"
END LC_NUMERIC
LC_TIME
copy "de_DE"
END LC_TIME
LC_MONETARY
copy "de_DE"
END LC_MONETARY
LC_MESSAGES
copy "de_DE"
END LC_MESSAGES
LC_PAPER
copy "de_DE"
END LC_PAPER
LC_NAME
copy "de_DE"
END LC_NAME
LC_ADDRESS
copy "de_DE"
END LC_ADDRESS
LC_TELEPHONE
copy "de_DE"
END LC_TELEPHONE
LC_MEASUREMENT
copy "de_DE"
END LC_MEASUREMENT
)";

// The folder holding de_DE.UTF-8, built on first use and kept for later runs in the
// system's temporary folder (built aside and renamed into place, so runs side by side
// never see half a locale); empty when it cannot be built.
const std::string& GermanLocaleFolder() {
    // path and tried are function statics, so the build is tried once per process. A failed try
    // leaves path empty for every later call.
    static std::string path;
    static bool tried = false;
    if (tried)
        return path;
    tried = true;
    namespace fs = std::filesystem;
    // The folder name carries getuid(), so each user on a machine gets a folder of their own.
    const fs::path folder = fs::temp_directory_path() / ("tovric-test-locale-" + std::to_string(getuid()));
    // LC_TIME is the file taken as the sign of a complete locale, both here and after the build.
    if (fs::exists(folder / "de_DE.UTF-8" / "LC_TIME")) {
        path = folder.string();
        return path;
    }
    tovtest::TempDir work;
    tovtest::WriteFile(work.File("de_min"), kLocaleSource);
    // localedef compiles kLocaleSource from de_min with the UTF-8 charmap and its output silenced.
    // A non-zero status or a missing LC_TIME gives up and returns the empty path.
    const std::string command = "localedef -i '" + work.File("de_min") + "' -f UTF-8 '" +
                                work.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(work.File("de_DE.UTF-8") + "/LC_TIME"))
        return path;
    // Errors from create_directories and rename go into ec instead of being thrown. If another run
    // moved its copy in first, the rename fails, but the existence check still finds a usable
    // locale.
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::rename(work.File("de_DE.UTF-8"), folder / "de_DE.UTF-8", ec);
    if (fs::exists(folder / "de_DE.UTF-8" / "LC_TIME"))
        path = folder.string();
    return path;
}

}  // namespace

ScopedGermanLocale::ScopedGermanLocale() {
    // setlocale with nullptr only queries. The name is kept so the destructor can restore it.
    if (const char* current = std::setlocale(LC_ALL, nullptr))
        m_previous = current;
    // An installed de_DE.UTF-8 is used directly. Only when that fails is the private folder built
    // and LOCPATH pointed at it.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        m_active = true;
        return;
    }
    const std::string& folder = GermanLocaleFolder();
    if (folder.empty())
        return;
    // LOCPATH is set for the whole process and stays set after the destructor, which restores only
    // the locale.
    setenv("LOCPATH", folder.c_str(), 1);
    m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

ScopedGermanLocale::~ScopedGermanLocale() {
    // Restores the saved name, or "C" when the query returned nothing.
    std::setlocale(LC_ALL, m_previous.empty() ? "C" : m_previous.c_str());
}

// Returns the single value that sql yields from the test's database file.
std::string SessionTest::Scalar(const std::string& sql) const {
    return tovtest::QueryScalar(DbPath(), sql);
}

void SessionTest::Exec(const std::string& sql) const {
    tovtest::ExecOnDatabase(DbPath(), sql);
}

}  // namespace sessiontest
