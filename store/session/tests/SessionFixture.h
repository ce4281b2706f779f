// Session database fixtures: a current database with a test's own rows, an old one
// (before revision 6.0, traces in the old scale) for the upgrade, rows of traces with
// their sample blocks written as SQL, and a German locale for tests that must not
// depend on the process locale. Later issues may build on them.
#pragma once

#include "testing/TestEnvironment.h"

#include <cstdint>
#include <string>
#include <vector>

#include "store/session/SessionDatabase.h"

namespace sessiontest {

// A current session database (revision 6.0) at `path` with these rows.
void MakeSessionDatabase(const std::string& path, const std::string& rowsSql = {});

// A session database as written before revision 6.0: the revision history holds
// "4.0" and "5.1" (or `revisionsSql`, INSERT statements of its own, when given) and
// no "6.0" row, then the test's rows. The traces in `rowsSql` are to be in the old
// scale (see OldScaleSample).
void MakeOldRevisionDatabase(const std::string& path, const std::string& rowsSql,
                             const std::string& revisionsSql = "DEFAULT");

// A stored sample of the old scale: `tenths` in the upper 16 bits, `fraction` below.
std::int32_t OldScaleSample(std::int16_t tenths, std::uint16_t fraction = 0x8001);

// The bytes of a sample block as an SQL literal, X'...'.
std::string BlockLiteral(const std::vector<std::int32_t>& samples);
// Bytes as an SQL literal.
std::string BytesLiteral(const std::vector<std::uint8_t>& bytes);

// An INSERT of one tblTraces row. `size` and `block` as stored (the block an SQL
// expression: a literal, NULL, ...).
std::string TraceRowSql(long traceId, long sessionId, long peak, long hold, long drop,
                        const std::string& size, const std::string& block,
                        const std::string& itemString = "'item'");

// Opens the database's data source on the file without loading anything (what a
// record class test needs); fails the test when it cannot.
void OpenDataSourceOnly(CSessionDatabase& db, const std::string& path);

// Switches the process to a German locale (de_DE.UTF-8: decimal comma, German month
// names) while it lives. The locale is built once per process into a folder of its
// own, so the machine needs no installed locale, only glibc's locale sources.
class ScopedGermanLocale {
public:
    ScopedGermanLocale();
    ~ScopedGermanLocale();
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

// A test's session database, "session.mdb" in its application folder.
class SessionTest : public tovtest::TovricTest {
protected:
    std::string DbPath() const { return AppFile("session.mdb"); }
    std::string Scalar(const std::string& sql) const;
    void Exec(const std::string& sql) const;
};

// The same with a fresh current database, its data source open in `db` and no
// lists loaded.
class SessionStoreTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        MakeSessionDatabase(DbPath());
        OpenDataSourceOnly(db, DbPath());
    }
    CSessionDatabase db;
};

}  // namespace sessiontest
